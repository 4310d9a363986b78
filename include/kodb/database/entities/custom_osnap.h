#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/runtime/classes/rx_object.h>

/// The base of the protocol extensions through which entities answer the snap points of an application's own
/// object-snap mode. The application derives one class per mode and attaches it to the entity classes it serves.
class KODB_API KoDbCustomOsnapInfo : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbCustomOsnapInfo);

public:
    ~KoDbCustomOsnapInfo() override;
};

/// An object-snap mode of an application. The application owns it; the manager only lists it.
class KODB_API KoDbCustomOsnapMode
{
public:
    virtual ~KoDbCustomOsnapMode() = default;
    /// The keyword in the user's language, and the language-independent one; leading capitals must be typed.
    virtual const char16_t* localKeyword() = 0;
    virtual const char16_t* globalKeyword() = 0;
    /// The class, derived from KoDbCustomOsnapInfo, through which entities answer this mode.
    virtual KoRxClass* osnapInfoClass() = 0;
};

/// The registry of the applications' object-snap modes and of those active now. A typed keyword with a leading
/// underscore is matched against the global keywords, any other against the local ones, in registration order;
/// the first match wins.
class KODB_API KoDbCustomOsnapManager
{
public:
    /// eInvalidKey without both keywords, eInvalidInput without a class, eDuplicateKey when a registered mode has
    /// the same local or global keyword (letter case aside).
    virtual Tarn::ErrorStatus addMode(KoDbCustomOsnapMode* mode) = 0;
    /// eKeyNotFound for a mode not registered; an active mode is deactivated too.
    virtual Tarn::ErrorStatus removeMode(KoDbCustomOsnapMode* mode) = 0;
    /// eInvalidKey for no keyword, eKeyNotFound, eAlreadyActive.
    virtual Tarn::ErrorStatus activateMode(const char16_t* keyword) = 0;
    /// eInvalidKey for no keyword, eKeyNotFound, eAlreadyInactive.
    virtual Tarn::ErrorStatus deactivateMode(const char16_t* keyword) = 0;
    virtual bool isModeActive(const char16_t* keyword) = 0;
    /// The size of a snap marker in pixels: twice the half size of the host's preferences.
    virtual std::int32_t glyphSize() = 0;
    /// The first registered mode that matches, or null.
    virtual KoDbCustomOsnapMode* findOsnapMode(const char16_t* keyword) = 0;

protected:
    ~KoDbCustomOsnapManager() = default;
};

/// The one manager of the process.
KODB_API KoDbCustomOsnapManager* kodbCustomOsnapManager();
