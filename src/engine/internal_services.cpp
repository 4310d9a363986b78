// Of the internal services, those whose subsystems are here. The others (bit buffers of binary drawings, the
// modeler's numbered services, memory filers, header linetype arrays, class maps, proxy contexts and the filing of
// common entity data) join as their folders arrive.

#include "entities/modeler_base/modeler_calls.h"
#include "runtime/classes/imp_class.h"

#include <kodb/engine/internal_services.h>
#include <kodb/entities/modeler_base/modeler.h>

// Thread rule: made once on first use; its settings belong to the thread that starts the library and the modeler.
SseccApmi* SseccApmi::GetTheSseccApmi()
{
    static SseccApmi instance;
    return &instance;
}

SseccApmi::~SseccApmi() = default;

// The modeler keeps one temporary file for all its text transfers; these two reach that same file.
const std::u16string& SseccApmi::modelerTemporaryFile()
{
    const char16_t* name = kodb::ensureModelerTemporaryFile();
    mTemporaryFile = name ? name : u"";
    return mTemporaryFile;
}

void SseccApmi::unlinkAcisTmpFileName()
{
    ::unlinkAcisTmpFileName();
    mTemporaryFile.clear();
}

KoRxClass* SseccApmi::registerNumberedClass(const char16_t* name, std::uint16_t number, const char16_t* parentName,
                                            std::int32_t drawingVersion, std::int32_t maintenanceVersion,
                                            std::int32_t proxyFlags, KoRxObject* (*constructor)(),
                                            const char16_t* ztxName, const char16_t* appName)
{
    KoRxClass* registered = newKoRxClass(name, parentName, drawingVersion, maintenanceVersion, proxyFlags, constructor,
                                         ztxName, appName, nullptr);
    if (registered && number != 0)
        kodb::impOf(registered)->setFixedObjectType(number);
    return registered;
}
