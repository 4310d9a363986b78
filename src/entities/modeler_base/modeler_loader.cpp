// The solid modeler module: loading it on demand, the uses that keep it loaded, the switches it reads and the
// routines it calls back.

#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/modules/demand_loader.h>

#include "entities/modeler_base/messages.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_files.h"

#include <cstdarg>
#include <memory>
#include <string>

namespace kodb {
namespace {

constexpr std::int16_t kEntryCount = 580;
constexpr std::int32_t kTerminate = 34;
constexpr std::int32_t kInitialize = 36;
constexpr std::int32_t kDeleteAllBulletins = 33;
constexpr std::int32_t kRegisterFiles = 600;
constexpr std::size_t kErrorTextLength = 260;

// What the modeler reads while it works; the addresses are handed to it, so they stay put.
// Thread rule for this file: the modeler module works for one thread at a time, which loads it, starts and ends
// its library and hands it these; none is locked.
std::int32_t gReceivedCtrlC = 0;

bool gDisabled = false;
bool gLibraryStarted = false;
bool gLibraryEnded = false;
std::int32_t gRequestedSaveVersion = 0;
std::u16string gTemporaryFile;
std::unique_ptr<platform::File> gTemporaryHandle;
std::uint32_t gTemporaryFileMaker = 0; // the process that made the file

// The text-form file goes when the process ends, whether or not the host cleaned up first; a process forked from
// the one that made it leaves it to its maker.
struct TemporaryFileAtExit
{
    ~TemporaryFileAtExit()
    {
        if (!gTemporaryFile.empty() && gTemporaryFileMaker == platform::processId())
            unlinkAcisTmpFileName();
    }
} gTemporaryFileAtExit;

KoDbHostApplicationServices* host()
{
    return kodbHostApplicationServices();
}

// The routines that the modeler calls back.

std::int32_t printForModeler(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char16_t text[1024] = {};
    const std::int32_t count = avsprintf(text, format, arguments);
    va_end(arguments);
    (void)aprintf(u"%s", text);
    return count;
}

void failForModeler(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char16_t text[kErrorTextLength] = {};
    KoBoundedStore store{text, static_cast<std::uint32_t>(kErrorTextLength)};
    (void)_fmtout(alib_store_s, &store, format, arguments);
    va_end(arguments);
    if (KoDbHostApplicationServices* services = host())
        services->fatalError(text);
}

std::int32_t breakForModeler()
{
    KoDbHostApplicationServices* services = host();
    return services ? services->userBreak(true) : 0;
}

// A new temporary file for the modeler's text form, named with "ACIS"; the one before goes first.
platform::File* kodbCreateAcisTempFile()
{
    unlinkAcisTmpFileName();
    auto file = std::make_unique<platform::File>();
    std::u16string path;
    if (file->createTemporary(platform::temporaryFolder(), u"ACIS", u".tmp", path) != platform::SystemError::success)
        return nullptr;
    gTemporaryFile = path;
    gTemporaryFileMaker = platform::processId();
    gTemporaryHandle = std::move(file);
    return gTemporaryHandle.get();
}

// One entity's modeler data goes to or comes from a binary filer through these two, one block of bytes a call.
Tarn::ErrorStatus writeForModeler(KoDbZsfFiler* filer, const void* bytes, std::uint32_t count);
Tarn::ErrorStatus readForModeler(KoDbZsfFiler* filer, void* bytes, std::uint32_t count);

struct Callback
{
    std::int32_t number;
    const char* name;
    void* routine;
};

/// The modeler's module. A failed load leaves the modeler unloaded; entries then give their answers for a
/// missing entry. A lookup after a failure does not try again until a caller takes a use of the modeler.
class modlrDllDemandLoader : public DllDemandLoader
{
public:
    modlrDllDemandLoader() : DllDemandLoader(nullptr, kEntryCount) {}

    bool ensureLoaded(const char16_t* path = nullptr) override
    {
        if (gDisabled)
            return false;
        if (isLoaded())
            return true;
        if (mFailed)
            return false;
        KoDbHostApplicationServices* services = host();
        KoDbGlobals* globals = kodbCurrentGlobals(services);
        TarnInternalServices* internal = services ? services->tarnInternalServices() : nullptr;
        const bool quiet = globals && globals->isQuiet();
        // A host of its own shows the load on its status line; otherwise, or when quiet, the text output has it.
        if (!internal || quiet)
            (void)aprintf(messageText(msg::modelerLoading));
        else
            internal->showStatusText(messageText(msg::modelerLoadingStatus));
        const char16_t* name = path;
        switch (services ? services->modelerKind() : 0) {
        case 0: name = u"modlr17"; break;
        case 1: name = u"modlrrgn17"; break;
        case 2: name = u"modlrobj17"; break;
        default: break;
        }
        if (!DllDemandLoader::ensureLoaded(name)) {
            mFailed = true;
            (void)aprintf(messageText(msg::modelerNotLoaded));
            if (internal && !quiet)
                internal->endStatusText();
            return false;
        }
        if (!internal)
            (void)aprintf(messageText(msg::modelerLoaded));
        else if (!quiet)
            internal->endStatusText();
        if (!registerCallbacks() || !initialize()) {
            // A modeler that could not be started is not handed out: callers get the missing-entry answers.
            (void)aprintf(messageText(msg::modelerNotInitialized));
            (void)unload();
            mFailed = true;
            return false;
        }
        if (globals)
            globals->setModelerResolution(modelerResabs());
        return true;
    }

    /// A caller's explicit use may try a load that failed before.
    void allowRetry() { mFailed = false; }

    std::int32_t users = 0;

private:
    bool registerCallbacks()
    {
        const Callback callbacks[] = {
            {209, "modelerRegisterPrint", reinterpret_cast<void*>(&printForModeler)},
            {210, "modelerRegisterError", reinterpret_cast<void*>(&failForModeler)},
            {211, "modelerRegisterBreak", reinterpret_cast<void*>(&breakForModeler)},
            {212, "modelerRegisterTemporaryFile", reinterpret_cast<void*>(&kodbCreateAcisTempFile)},
            {213, "modelerRegisterWrite", reinterpret_cast<void*>(&writeForModeler)},
            {214, "modelerRegisterRead", reinterpret_cast<void*>(&readForModeler)},
            {217, "modelerRegisterSaveList", reinterpret_cast<void*>(&kodbAcisSaveEntityListToZsfFiler)},
            {218, "modelerRegisterRestoreList", reinterpret_cast<void*>(&kodbAcisRestoreEntityListFromZsfFiler)},
        };
        for (const Callback& callback : callbacks)
            if (!registerCallback(callback))
                return false;
        using RegisterFlags = Tarn::ErrorStatus (*)(std::int32_t*, std::int32_t*);
        const auto flags = reinterpret_cast<RegisterFlags>(getEntry(215, "modelerRegisterFlags"));
        if (!flags || flags(isGoingToShutDownTarnkitFlag(), &gReceivedCtrlC) != Tarn::eOk)
            return false;
        // Last, the table of file routines through which the modeler reads and writes every file of its own. The
        // modeler only reads the table.
        return registerCallback(
            {kRegisterFiles, "modelerRegisterFiles", const_cast<ModelerFileRoutines*>(&modelerFileRoutines())});
    }

    bool registerCallback(const Callback& callback)
    {
        using Register = Tarn::ErrorStatus (*)(void*);
        const auto entry = reinterpret_cast<Register>(getEntry(callback.number, callback.name));
        return entry && entry(callback.routine) == Tarn::eOk;
    }

    bool initialize()
    {
        using Initialize = void (*)();
        const auto entry = reinterpret_cast<Initialize>(getEntry(kInitialize, "modelerInitialize"));
        if (!entry)
            return false;
        entry();
        return true;
    }

    bool mFailed = false;
};

modlrDllDemandLoader& loader()
{
    static modlrDllDemandLoader instance;
    return instance;
}

Tarn::ErrorStatus writeForModeler(KoDbZsfFiler* filer, const void* bytes, std::uint32_t count)
{
    return filer ? filer->writeBytes(bytes, count) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus readForModeler(KoDbZsfFiler* filer, void* bytes, std::uint32_t count)
{
    return filer ? filer->readBytes(bytes, count) : Tarn::eInvalidInput;
}

std::uint32_t acquireUse()
{
    modlrDllDemandLoader& modeler = loader();
    if (modeler.users == 0) {
        modeler.allowRetry();
        if (!modeler.ensureLoaded())
            return 0;
    }
    return static_cast<std::uint32_t>(++modeler.users);
}

std::uint32_t releaseUse()
{
    modlrDllDemandLoader& modeler = loader();
    if (modeler.users <= 0)
        return 0;
    if (--modeler.users > 0)
        return static_cast<std::uint32_t>(modeler.users);
    using Terminate = void (*)();
    if (const auto entry = reinterpret_cast<Terminate>(modeler.getEntry(kTerminate, "modelerTerminate"))) {
        entry();
        (void)modeler.unload();
    } else {
        (void)aprintf(messageText(msg::modelerNotInitialized));
    }
    return 0;
}

} // namespace

DllDemandLoader& modelerLoader()
{
    return loader();
}

void* modelerEntry(std::int32_t number, const char* name)
{
    return loader().getEntry(number, name);
}

void modelerStart()
{
    if (gLibraryStarted)
        return;
    gLibraryEnded = false;
    gLibraryStarted = true;
    (void)acquireUse();
}

void modelerEnd(bool)
{
    if (!gLibraryStarted || gLibraryEnded)
        return;
    (void)releaseUse();
    gLibraryStarted = false;
    gLibraryEnded = true;
}

bool modelerIsLoaded()
{
    return loader().isLoaded();
}

std::int32_t requestedModelerSaveVersion()
{
    return gRequestedSaveVersion;
}

void clearRequestedModelerSaveVersion()
{
    gRequestedSaveVersion = 0;
}

const char16_t* ensureModelerTemporaryFile()
{
    if (gTemporaryFile.empty() && !kodbCreateAcisTempFile())
        return nullptr;
    // The modeler and the library open the file by name each time; the handle of the maker is not kept open.
    gTemporaryHandle.reset();
    return gTemporaryFile.c_str();
}

void modelerDeleteAllAcisBulletins()
{
    if (!modelerIsLoaded())
        return;
    using Procedure = void (*)();
    if (const auto entry = reinterpret_cast<Procedure>(modelerEntry(kDeleteAllBulletins, "modelerDeleteAllBulletins")))
        entry();
}

} // namespace kodb

std::uint32_t kodbModelerStart()
{
    return kodb::acquireUse();
}

std::uint32_t kodbModelerEnd()
{
    return kodb::releaseUse();
}

bool kodbIsModelerStarted()
{
    return kodb::modelerIsLoaded();
}

bool kodbDisableModeler(bool disable)
{
    const bool before = kodb::gDisabled;
    kodb::gDisabled = disable;
    return before;
}

void setAcisReceivedCtrlC(std::int32_t received)
{
    kodb::gReceivedCtrlC = received;
}

void unlinkAcisTmpFileName()
{
    if (kodb::gTemporaryFile.empty())
        return;
    kodb::gTemporaryHandle.reset();
    (void)kodb::platform::removeFile(kodb::gTemporaryFile);
    kodb::gTemporaryFile.clear();
}

bool kodbSetAcisZsfVer(std::int32_t version)
{
    if (kodb::modelerCheckSaveVersion(version) == 0)
        return false;
    kodb::gRequestedSaveVersion = version;
    return true;
}

void kodbAcisDeleteModelerBulletins()
{
    kodb::modelerDeleteAllAcisBulletins();
}

void kodbModlerDisableVertexMarkersForPqt()
{
    if (kodb::modelerIsLoaded())
        kodb::modelerDisableVertexMarkersEntry();
}

std::int32_t kodbModelerEnablePqtOptimizations()
{
    return kodb::modelerIsLoaded() ? kodb::modelerEnablePqtOptimizationsEntry() : 0;
}

Tarn::ErrorStatus kodbModelerGetColor(ENTITY* entity, KoCmEntityColor& color)
{
    if (!kodb::modelerIsLoaded() || !entity)
        return Tarn::eGeneralModelingFailure;
    return kodb::modelerGetColor(entity, color);
}

Tarn::ErrorStatus kodbModelerSetColor(ENTITY* entity, const KoCmEntityColor& color, bool flag)
{
    if (!kodb::modelerIsLoaded() || !entity)
        return Tarn::eGeneralModelingFailure;
    return kodb::modelerSetColorEntry(entity, color, flag ? 1 : 0);
}

bool kodbModelerHasColor(ENTITY* entity)
{
    if (!kodb::modelerIsLoaded() || !entity)
        return true;
    return kodb::modelerHasColor(entity) == 1;
}

Tarn::ErrorStatus kodbModelerRemoveColor(ENTITY* entity)
{
    if (!kodb::modelerIsLoaded() || !entity)
        return Tarn::eGeneralModelingFailure;
    return kodb::modelerRemoveColor(entity);
}

std::int32_t kodbAcisGetDeleteBulletins()
{
    return kodb::modelerGetDeleteBulletins();
}

std::int32_t kodbAcisSetDeleteBulletins(std::int32_t on)
{
    return kodb::modelerSetDeleteBulletins(on);
}
