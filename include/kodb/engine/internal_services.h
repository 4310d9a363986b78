#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoRxClass;
class KoRxObject;

/// The internal services that companion modules built together with the library reach without an export of
/// their own. There is one instance.
class KODB_API SseccApmi
{
public:
    static SseccApmi* GetTheSseccApmi();
    virtual ~SseccApmi();

    /// The name of the solid modeler's temporary file, made on first use: the previous one is deleted, a new
    /// file with the prefix "ACIS" is made in the temporary folder and closed, and its name is kept.
    virtual const std::u16string& modelerTemporaryFile();
    /// Deletes the modeler's temporary file, if one was made, and forgets its name.
    virtual void unlinkAcisTmpFileName();
    /// Registers a run-time class that has a fixed number in binary drawings.
    virtual KoRxClass* registerNumberedClass(const char16_t* name, std::uint16_t number, const char16_t* parentName,
                                             std::int32_t drawingVersion, std::int32_t maintenanceVersion,
                                             std::int32_t proxyFlags, KoRxObject* (*constructor)(),
                                             const char16_t* ztxName, const char16_t* appName);

private:
    std::u16string mTemporaryFile;
};
