#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/runtime_state.h"
#include "runtime/host/fatal.h"
#include "runtime/host/find_file.h"
#include "runtime/modules/app_info.h"
#include "runtime/modules/imp_dynamic_linker.h"
#include "runtime/modules/managed_host.h"
#include "runtime/modules/messages.h"
#include "runtime/modules/module_image.h"

#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/modules/demand_loader.h>
#include <kodb/runtime/modules/rx_gen_hand.h>
#include <kodb/runtime/modules/rx_module.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using kodb::platform::SystemError;

enum class LoadFailure {
    none,
    noEntryPoint,
    noVersionFunction,
    wrongVersion,
    missingDependency,
    missingEntry,
    refused,
    other,
};

bool endsWithIgnoringCase(std::u16string_view text, std::u16string_view tail)
{
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char16_t a, char16_t b) { return kodb::text::toLower(a) == kodb::text::toLower(b); });
}

bool isLibraryModule(std::u16string_view path, std::int32_t productCode)
{
    const std::u16string_view name = kodb::platform::fileNamePart(path);
    return name.size() >= 5 &&
           (endsWithIgnoringCase(path, u".pbx") || (productCode == 4 && endsWithIgnoringCase(path, u".dll")));
}

// A bare name, and a relative path such as a loader setting may hold, are looked for from the library's folder; an
// absolute path is taken as it stands. Never the current folder.
std::u16string findModuleFile(const char16_t* name)
{
    const std::u16string_view text(name);
    std::u16string path =
        kodb::platform::isAbsolutePath(text)
            ? kodb::platform::resolvePath(text)
            : kodb::platform::resolvePath(kodb::platform::joinPath(kodb::platform::libraryFolder(), text));
    if (kodb::platform::pathExists(path))
        return path;
    // A name of the other system's libraries is also looked for as a library of this one.
    if (endsWithIgnoringCase(path, u".dll")) {
        const std::u16string shared = path.substr(0, path.size() - 4) + u".so";
        if (kodb::platform::pathExists(shared))
            return shared;
    }
    // A name without an extension names an extension module.
    if (kodb::platform::fileNamePart(text).find(u'.') == std::u16string_view::npos) {
        path += u".krx";
        if (kodb::platform::pathExists(path))
            return path;
    }
    return {};
}

// The module's version, read from its file: the stamp beside the version function holds a short jump over the
// version of this release, at one of the first four offsets.
bool stampHoldsVersion(const kodb::ModuleImage& image, const kodb::ModuleImage::Symbol& stamp)
{
    const auto bytes = image.bytesAt(stamp.address, std::max<std::uint64_t>(stamp.size, sizeof KoRx::kApiVersionStamp));
    if (!bytes)
        return false;
    for (std::size_t offset = 0; offset < 4 && offset + sizeof KoRx::kApiVersionStamp <= bytes->size(); ++offset)
        if (std::memcmp(bytes->data() + offset, KoRx::kApiVersionStamp, sizeof KoRx::kApiVersionStamp) == 0)
            return true;
    return false;
}

// What can be told from the file before anything of it runs.
LoadFailure checkImage(const std::u16string& path)
{
    const std::optional<kodb::ModuleImage> image = kodb::ModuleImage::read(path);
    // What cannot be read as an image is never handed to the system's loader, which would run its code first.
    if (!image)
        return LoadFailure::other;
    const auto version = image->definedExport("korxGetApiVersion");
    if (!version || version->kind != kodb::ModuleImage::SymbolKind::function)
        return LoadFailure::noVersionFunction;
    if (!image->definedExport(KORX_ENTRY_POINT))
        return LoadFailure::noEntryPoint;
    const auto stamp = image->definedExport("korxApiVersionStamp");
    if (!stamp || !stampHoldsVersion(*image, *stamp))
        return LoadFailure::wrongVersion;
    return LoadFailure::none;
}

void printFailure(LoadFailure failure, bool print, bool library, const std::u16string& path)
{
    using namespace kodb;
    const std::u16string fileName(platform::fileNamePart(path));
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* product = host ? host->product() : u"";
    switch (failure) {
    case LoadFailure::none: return;
    case LoadFailure::noEntryPoint:
        if (print)
            printMessage(msg::moduleNoEntryPoint, u"" KORX_ENTRY_POINT, fileName.c_str());
        return;
    case LoadFailure::noVersionFunction:
        if (print)
            printMessage(msg::moduleNoVersionFunction, u"korxGetApiVersion", path.c_str());
        return;
    case LoadFailure::wrongVersion:
        if (print)
            printMessage(msg::moduleWrongVersion, fileName.c_str(), 21, product);
        return;
    case LoadFailure::missingDependency: printMessage(msg::moduleDependencyMissing, path.c_str()); return;
    case LoadFailure::missingEntry: printMessage(msg::moduleEntryMissing, path.c_str()); return;
    case LoadFailure::refused: return;
    case LoadFailure::other:
        printMessage(library ? msg::libraryModuleNotLoaded : msg::moduleNotLoaded, path.c_str());
        return;
    }
}

// Finds, checks and maps one module file. A file that fails a check of its image is never mapped.
std::unique_ptr<kodb::platform::Module> mapModule(const char16_t* name, bool print, bool& library)
{
    library = false;
    const std::u16string path = findModuleFile(name);
    if (path.empty()) {
        if (print)
            reportSystemError(kodb::platform::errorNumber(SystemError::fileNotFound), name);
        return nullptr;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const std::int32_t productCode = host ? host->prodcode() : 0;
    // A library named for the other system keeps its kind under this system's name.
    library = isLibraryModule(path, productCode) || isLibraryModule(name, productCode);
    LoadFailure failure = productCode == 4 && !library ? LoadFailure::other : checkImage(path);

    auto module = std::make_unique<kodb::platform::Module>();
    if (failure == LoadFailure::none) {
        const SystemError error = module->load(path);
        if (error == SystemError::moduleNotFound)
            failure = LoadFailure::missingDependency;
        else if (error == SystemError::procedureNotFound)
            failure = LoadFailure::missingEntry;
        else if (error != SystemError::success)
            failure = LoadFailure::other;
    }
    if (failure == LoadFailure::none) {
        auto version = reinterpret_cast<KoRxGetApiVersion>(module->entry("korxGetApiVersion"));
        if (!version)
            failure = LoadFailure::noVersionFunction;
        else if (version(0) != KoRx::kApiVersion)
            failure = LoadFailure::wrongVersion;
        else if (!module->entry(KORX_ENTRY_POINT))
            failure = LoadFailure::noEntryPoint;
    }
    printFailure(failure, print, library, path);
    if (failure != LoadFailure::none)
        return nullptr;
    return module;
}

} // namespace

bool kodbValidVersion(const char16_t* path)
{
    const std::optional<kodb::ModuleImage> image = kodb::ModuleImage::read(path ? path : u"");
    if (!image)
        return true;
    const auto version = image->definedExport("korxGetApiVersion");
    if (!version || version->kind != kodb::ModuleImage::SymbolKind::function)
        return true;
    const auto stamp = image->definedExport("korxApiVersionStamp");
    if (stamp && stampHoldsVersion(*image, *stamp))
        return true;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    kodb::printMessage(kodb::msg::moduleWrongVersion, path, 21, host ? host->product() : u"");
    return false;
}

bool KoRxImpDynamicLinker::convertName(const char16_t* name, std::u16string& local) const
{
    local = name ? name : u"";
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !name || !host->isURL(name))
        return true;
    char16_t fetched[260] = {};
    const Tarn::ErrorStatus status = host->getRemoteFile(name, fetched, false);
    if (status != Tarn::eInetOk && status != Tarn::eInetInCache)
        return false;
    // A fetched module runs code from outside: only the host can vouch for where it came from.
    if (!host->approveRemoteModule(name, fetched)) {
        kodb::printMessage(kodb::msg::remoteModuleRefused, name);
        return false;
    }
    local = fetched;
    return true;
}

std::uint32_t KoRxImpDynamicLinker::loadCore(const char16_t* name, bool print, bool asCmd)
{
    const std::u16string key = moduleKey(name);
    if (KoRxGenHand* loaded = recordByKey(key)) {
        if (!asCmd) {
            loaded->apiAddRef();
            return loaded->uiValue() + loaded->apiCount();
        }
        if (print)
            kodb::printMessage(kodb::msg::moduleAlreadyLoaded, name);
        return 2;
    }
    bool library = false;
    std::unique_ptr<kodb::platform::Module> module = mapModule(name, print, library);
    if (!module) {
        if (print)
            kodb::printMessage(kodb::msg::moduleLoadFailed, name, ErrorString());
        return 0;
    }
    auto record = std::make_unique<KoRxGenHand>();
    // The version function's address tells one mapped library from another.
    record->setVal(module->entry("korxGetApiVersion"));
    record->adoptModule(std::move(module));
    record->appStatusFlags(library ? KoRxGenHand::kLibraryModule : KoRxGenHand::kExtensionModule, 0x7);

    for (std::uint32_t id = 1; id <= mModules->highestId(); ++id) {
        KoRxGenHand* existing = KoRxGenHand::cast(mModules->getAt(id));
        if (!existing || !existing->isEqualTo(record.get()))
            continue;
        // The same library under another key: the extra mapping goes with the record.
        record.reset();
        if (!asCmd)
            return existing->apiAddRef();
        if (print)
            kodb::printMessage(kodb::msg::moduleAlreadyLoaded, name);
        return 2;
    }
    KoRxGenHand* added = record.release();
    (void)mModules->setAt(key.c_str(), added);
    if (asCmd) {
        added->uiAddRef();
        return 1;
    }
    return added->apiAddRef();
}

bool KoRxImpDynamicLinker::loadModule(const char16_t* name, bool print, bool asCmd)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    std::u16string local;
    if (!convertName(name, local))
        return false;
    const std::uint32_t core = loadCore(local.c_str(), print, asCmd);
    if (core == 0)
        return false;
    if (core != 1)
        return true;

    kodb::RuntimeState& state = kodb::runtimeState();
    ++state.loadDepth;
    mFlags &= static_cast<std::uint8_t>(~0x4);
    notify(Receivers::all, &KoRxDLinkerReactor::rxAppWillBeLoaded, local.c_str());
    const std::u16string key = moduleKey(local.c_str());
    KoRxGenHand* record = recordByKey(key);
    state.modulesUnderLoad.push_back(record);
    const bool initialised = sendAppMessage(local.c_str(), KoRx::kInitialise, nullptr, record);
    state.modulesUnderLoad.pop_back();

    if (!initialised) {
        // The unload clears the flags; whether the module asked for it must be read first.
        const bool unloadAfterInit = (mFlags & 0x4) != 0;
        if ((record = recordByKey(key)) != nullptr) {
            record->setLocked(false);
            record->uiRelease();
            record->setApiCount(1);
        }
        (void)unloadModuleEx(local.c_str(), true, false, false);
        notify(Receivers::all, &KoRxDLinkerReactor::rxAppLoadAborted, local.c_str());
        leaveLoad();
        return unloadAfterInit;
    }
    record = recordByKey(key);
    if (!record) {
        leaveLoad();
        return false;
    }
    if (internal && !record->isMDIAware()) {
        kodb::hostPrint(u"\nKRX application : " + std::u16string(record->FileName() ? record->FileName() : u"") +
                        u" is NOT MDI aware.\n");
        const std::int32_t mode = internal->documentMode();
        if (mode == 0) {
            if (internal->documentCount() > 1) {
                kodb::printMessage(kodb::msg::moduleNotMdiAware, record->FileName());
                record->setLocked(false);
                record->uiRelease();
                record->setApiCount(1);
                const std::u16string fileName = record->FileName() ? record->FileName() : u"";
                (void)unloadModule(fileName.c_str(), false);
                leaveLoad();
                return false;
            }
            internal->setDocumentMode(2, 1);
        } else {
            internal->setDocumentMode(mode == 2 ? 2 : 3, 1);
        }
    }
    // Put back under its key, so that a walk by id meets modules in the order their initialisation finished.
    (void)mModules->remove(key.c_str());
    (void)mModules->setAt(key.c_str(), record);
    korxBuildClassHierarchy();
    announceLoaded(record->FileName());
    leaveLoad();
    return true;
}

bool KoRxImpDynamicLinker::initListedModules(const char16_t* listFile)
{
    (void)loadApps(TarnApp::kStartUp);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !listFile)
        return false;
    char16_t found[260] = {};
    if (kodb::findHostFile(*host, found, 260, listFile, nullptr, KoDb::kModuleFile) != Tarn::eOk)
        return false;
    kodb::platform::File file;
    std::uint64_t size = 0;
    if (file.open(found, kodb::platform::FileAccess::read, kodb::platform::FileShare::readWrite,
                  kodb::platform::FileDisposition::openExisting) != SystemError::success ||
        file.size(size) != SystemError::success)
        return false;
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 24)), '\0');
    std::size_t got = 0;
    if (file.readAt(0, bytes.data(), bytes.size(), got) != SystemError::success)
        return false;
    bytes.resize(got);
    // The list is a text file of the system code page.
    std::u16string text(bytes.size(), u'\0');
    if (!bytes.empty()) {
        const std::int32_t units =
            MultiByteVUDToWideChar(kodb::systemCodePage(), 0, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                   text.data(), static_cast<std::int32_t>(text.size()));
        text.resize(static_cast<std::size_t>(std::max(units, 0)));
    }
    if (text.find_first_not_of(u" \t\r\n") == std::u16string::npos)
        return false;

    std::u16string programName = host->program() ? host->program() : u"";
    for (char16_t& unit : programName)
        unit = kodb::text::toUpper(unit);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(start, std::min<std::size_t>(end - start, 256));
        start = end + 1;
        const std::size_t first = line.find_first_not_of(u" \t\r");
        if (first == std::u16string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(u" \t\r") - first + 1);
        if (line.starts_with(u";") || line.starts_with(u"//"))
            continue;
        char16_t modulePath[260] = {};
        if (kodb::findHostFile(*host, modulePath, 260, line.c_str(), nullptr, KoDb::kModuleFile) == Tarn::eOk)
            (void)loadModule(modulePath, true, false);
        else
            kodb::printMessage(kodb::msg::listedModuleMissing, 9, programName.c_str(), line.c_str());
    }
    return true;
}

bool KoRxImpDynamicLinker::loadApp(const char16_t* appName, std::uint32_t reason, bool print, bool asCmd)
{
    std::u16string name = appName ? appName : u"";
    name = name.substr(0, name.find(u'|'));
    TarnAppInfoImp record;
    record.setAppName(name.c_str());
    if (record.readFromRegistry() != TarnApp::eOk) {
        if (print)
            kodb::printMessage(kodb::msg::applicationUnknown, name.c_str());
        return false;
    }
    return loadApp(&record, reason, print, asCmd);
}

bool KoRxImpDynamicLinker::loadApp(TarnAppInfoImp* appInfo, std::uint32_t reason, bool print, bool asCmd)
{
    if (!appInfo)
        return false;
    if ((appInfo->loadReason() & TarnApp::kNeverLoad) || !(appInfo->loadReason() & reason)) {
        if (print)
            kodb::printMessage(kodb::msg::applicationNotForThisReason,
                               appInfo->moduleName() ? appInfo->moduleName() : u"");
        return false;
    }
    if (appInfo->managed())
        return kodbGetManagedHost()->loadModule(appInfo->moduleName()) == Tarn::eOk;
    if (!loadModule(appInfo->moduleName(), print, asCmd))
        return false;
    if (KoRxGenHand* record = moduleHandlePtr(appInfo->moduleName())) {
        record->addLogicalAppName(appInfo->appName());
        record->loadReason(reason);
    }
    return true;
}

bool KoRxImpDynamicLinker::loadApps(std::uint32_t reason)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnAppRegistry registry;
    for (const char16_t* name = registry.nextKeyName(true); name; name = registry.nextKeyName(false)) {
        TarnAppInfoImp record;
        record.setAppName(name);
        if (record.readFromRegistry() != TarnApp::eOk || (record.loadReason() & TarnApp::kNeverLoad) ||
            !(record.loadReason() & reason) || !record.moduleName() || !host)
            continue;
        char16_t found[260] = {};
        if (kodb::findHostFile(*host, found, 260, record.moduleName(), nullptr, KoDb::kModuleFile) != Tarn::eOk)
            continue;
        record.setModuleName(found);
        (void)loadApp(&record, reason, false, false);
    }
    return true;
}

bool korxProcessInitFile()
{
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!linker || !host || !host->program())
        return false;
    const std::u16string listFile = std::u16string(host->program()).substr(0, 9) + u".rx";
    return linker->initListedModules(listFile.c_str());
}
