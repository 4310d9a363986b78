#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbAnnotationScale;
class KoDbDatabase;
class KoDbObject;

/// The application under which annotative objects keep their flags.
inline constexpr const char16_t* kodbAnnotativeApplication = u"TarnAnnotative";

/// The flags of an annotative object as its extended data keep them: a group "AnnotativeData" of version 1 with
/// the annotative flag and, when it is set, the force-all-visible flag. The mask says which flags a write sets:
/// bit 0 the annotative flag, bit 1 the force flag.
struct KODB_API AnnotativeData
{
    bool annotative = false;
    bool forceAnnoAllVisible = false;
    std::uint8_t mask = 0;

    static constexpr std::uint8_t kWriteAnnotative = 1;
    static constexpr std::uint8_t kWriteForce = 2;

    /// Reads the flags from the object's extended data of the application; both false without such a group.
    void getAnnotativeData(const KoDbObject* object, const char16_t* application);
    /// Writes the flags the mask selects (the object must be open for write): eInvalidInput for a null object,
    /// eOutOfMemory, or the status of registering the application or of setting the extended data. A group left
    /// with neither flag set goes, with the application's data.
    Tarn::ErrorStatus setAnnotativeData(KoDbObject* object, const char16_t* application, KoDbDatabase* database);
};

KODB_API bool kodbAnnotative(const KoDbObject* object, const char16_t* application = kodbAnnotativeApplication);
KODB_API bool kodbForceAnnoAllVisible(const KoDbObject* object,
                                      const char16_t* application = kodbAnnotativeApplication);
KODB_API Tarn::ErrorStatus kodbSetForceAnnoAllVisible(KoDbObject* object, bool force,
                                                      const char16_t* application = kodbAnnotativeApplication);
KODB_API Tarn::ErrorStatus kodbSetAnnotative(KoDbObject* object, bool annotative,
                                             const char16_t* application = kodbAnnotativeApplication,
                                             KoDbDatabase* database = nullptr);

/// Whether an object is annotative and drawn at every scale, asked and set through the extension that its class
/// carries for this class (styles, block definitions and annotative entities).
class KODB_API KoDbAnnotativeObjectPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAnnotativeObjectPE);

public:
    ~KoDbAnnotativeObjectPE() override;

    /// The extension of the object's class, or null.
    static KoDbAnnotativeObjectPE* of(const KoDbObject* object);

    virtual bool annotative(KoDbObject* object) const = 0;
    virtual Tarn::ErrorStatus setAnnotative(KoDbObject* object, bool annotative) const = 0;
    virtual Tarn::ErrorStatus setFromStyle(KoDbObject* object, bool& changed) const = 0;
    virtual bool forceAnnoAllVisible(KoDbObject* object) const = 0;
    virtual Tarn::ErrorStatus setForceAnnoAllVisible(KoDbObject* object, bool force) const = 0;
    virtual Tarn::ErrorStatus resetScaleDependentProperties(KoDbObject* object) const = 0;

protected:
    KoDbAnnotativeObjectPE() = default;
};

/// The extension of style-like objects: text styles, table styles, block definitions and dimension styles. Their
/// folders attach it to their classes.
class KODB_API KoDbAnnoObjectBasePE : public KoDbAnnotativeObjectPE
{
public:
    bool annotative(KoDbObject* object) const override;
    /// Writes the flag; a table style refuses true (eNotImplementedYet).
    Tarn::ErrorStatus setAnnotative(KoDbObject* object, bool annotative) const override;
    Tarn::ErrorStatus setFromStyle(KoDbObject* object, bool& changed) const override;
    bool forceAnnoAllVisible(KoDbObject* object) const override;
    Tarn::ErrorStatus setForceAnnoAllVisible(KoDbObject* object, bool force) const override;
    Tarn::ErrorStatus resetScaleDependentProperties(KoDbObject* object) const override;

    /// The database's list of objects that wait for an annotation update; nothing without a database.
    static void addAnnoUpdateArray(KoDbDatabase* database, const KoDbObjectId& id);
    static void getAnnoUpdateArray(KoDbDatabase* database, KoArray<KoDbObjectId>& ids);
    static void removeAnnoUpdateArray(KoDbDatabase* database, const KoDbObjectId& id);
};

/// The extension of annotative entities: making one annotative adds the current scale to it, making it not
/// annotative removes all its scales. The entity folders attach it to their classes.
class KODB_API KoDbAnnoEntityPE : public KoDbAnnoObjectBasePE
{
public:
    bool annotative(KoDbObject* object) const override;
    Tarn::ErrorStatus setAnnotative(KoDbObject* object, bool annotative) const override;
    Tarn::ErrorStatus setFromStyle(KoDbObject* object, bool& changed) const override;
    bool forceAnnoAllVisible(KoDbObject* object) const override;
    Tarn::ErrorStatus setForceAnnoAllVisible(KoDbObject* object, bool force) const override;
    /// Every other scale's representation takes over the shared values of the current one.
    Tarn::ErrorStatus resetScaleDependentProperties(KoDbObject* object) const override;
    virtual Tarn::ErrorStatus annoScaleChanged(KoDbObject* object, const KoDbAnnotationScale& scale) const;
};

/// The extension of multileader styles, which keep their annotative flag as a field of their own; the rest is as
/// for other styles.
class KODB_API KoDbAnnotativeObjectMLeaderStylePE : public KoDbAnnoObjectBasePE
{
    KORX_DECLARE_MEMBERS(KoDbAnnotativeObjectMLeaderStylePE);

public:
    /// The style's flag; false for any other object.
    bool annotative(KoDbObject* object) const override;
    /// eInvalidInput for any other object.
    Tarn::ErrorStatus setAnnotative(KoDbObject* object, bool annotative) const override;
};

/// Whether the object is drawn at every scale; false without annotative extension.
KODB_API bool forceAnnoAllVisible(KoDbObject* object);

namespace kodb {

/// After an object's scales changed (a recomposition, a clone): those whose scale is gone are removed; an object
/// left without scales is made not annotative.
KODB_API void repairAnnotationScaleContexts(KoDbObject* object);

} // namespace kodb
