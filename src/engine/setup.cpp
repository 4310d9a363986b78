#include "database/filers/in_process/copy_filer.h"
#include "engine/startup.h"

#include "runtime/host/fatal.h"
#include "runtime/host/language_module.h"
#include "runtime/host/messages.h"
#include "runtime/modules/imp_dynamic_linker.h"
#include "solids/history/history_reevaluation.h"
#include "solids/modeler/pers_subent_manager_imp.h"

#include <kodb/attachments/underlays/dgn_file.h>
#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/engine/internal_services.h>
#include <kodb/engine/setup.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/modules/managed_host.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kodb {
namespace {

// The indexes of the values that a full host's internal services hand the engine at set-up.
constexpr std::int32_t kInternalValueCount = 145;

struct SetupTables
{
    std::uint32_t savedLocale = 0;
    std::u16string outOfMemory;
    std::vector<std::u16string> reserved; // 0 to 19 localised, 20 to 39 the fixed names
    void* internalValues[kInternalValueCount] = {};
    std::unique_ptr<KoDbZsfShallowCloneFiler> shallowCloneFiler;
};

// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
// Thread rule for this file: the set-up tables are filled as the library starts and emptied as it ends, while no
// other thread uses it; the product extensions are looked for on first ask, and load modules, so they are the
// module loader's, one thread at a time.
SetupTables* gTables = nullptr;

SetupTables& tables()
{
    if (!gTables)
        gTables = new SetupTables;
    return *gTables;
}

// The locales for which a language module may exist, by the three letters of its name.
struct Language
{
    std::uint32_t locale;
    const char16_t* letters;
};
constexpr Language kLanguages[] = {
    {0x0404, u"cht"}, {0x0405, u"csy"}, {0x0407, u"deu"}, {0x0409, u"enu"}, {0x040A, u"esp"}, {0x040C, u"fra"},
    {0x040E, u"hun"}, {0x0410, u"ita"}, {0x0411, u"jpn"}, {0x0412, u"kor"}, {0x0415, u"plk"}, {0x0416, u"ptb"},
    {0x0419, u"rus"}, {0x0804, u"chs"}, {0x0809, u"eng"}, {0x0C0A, u"esn"},
};

std::vector<std::u16string> split(std::u16string_view text, char16_t separator, std::size_t most)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= text.size() && parts.size() < most) {
        std::size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos)
            end = text.size();
        if (end > start)
            parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

constexpr const char16_t* kFixedReservedNames =
    u"ByLayer;ByBlock;None;Continuous;Standard;Normal;Defpoints;Default;missing;ByColor;Model;Global;2dWireframe;"
    u"3dWireframe;3D Hidden;Realistic;Conceptual;_TITLE;_HEADER;_DATA";

} // namespace

void releaseShallowCloneFiler()
{
    if (gTables)
        gTables->shallowCloneFiler.reset();
}

void releaseSetup()
{
    delete gTables;
    gTables = nullptr;
}

} // namespace kodb

Tarn::ErrorStatus kodbValidateSetup(std::uint32_t localeId)
{
    using namespace kodb;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return Tarn::eNullObjectPointer;
    SetupTables& setup = tables();
    bool loaded = false;
    for (const Language& language : kLanguages) {
        if (language.locale != localeId)
            continue;
        setup.savedLocale = localeId;
        loaded = loadLanguageModule(u"kodb17" + std::u16string(language.letters) + u"res.dll");
    }
    if (!loaded && !loadLanguageModule(kDefaultLanguageModule))
        hostFatalError({u"Unable to load KoDb resource file."});

    setStandardColorNames(0, messageText(msg::localColorNames));
    setStandardColorNames(1, messageText(msg::globalColorNames));
    std::u16string reserved = messageText(msg::localReservedNames);
    reserved += u";";
    reserved += messageText(msg::localVisualStyleNames);
    reserved += u";";
    reserved += messageText(msg::localTableStyleNames);
    reserved += u";";
    reserved += kFixedReservedNames;
    setup.reserved = split(reserved, u';', 40);
    setup.outOfMemory = messageText(msg::outOfMemory);
    init_erstruc();
    kodbFillHostCallbackTable(host->tarnInternalServices());
    // Design files are read through the library's own hosts unless the host installs others later.
    g_theDgnHost.install();
    g_theDgnDocHost.install();
    kodbFillInternalServicesTable(host->tarnInternalServices());
    if (!setup.shallowCloneFiler)
        setup.shallowCloneFiler = std::make_unique<KoDbZsfShallowCloneFiler>();
    return Tarn::eOk;
}

void kodbFillInternalServicesTable(TarnInternalServices* internal)
{
    kodb::SetupTables& setup = kodb::tables();
    for (std::int32_t index = 0; index < kodb::kInternalValueCount; ++index)
        setup.internalValues[index] = internal ? internal->internalValue(index) : nullptr;
}

void* kodbInternalServicesValue(std::int32_t index)
{
    if (index < 0 || index >= kodb::kInternalValueCount)
        return nullptr;
    return kodb::tables().internalValues[index];
}

KoDbZsfShallowCloneFiler* kodbShallowCloneFiler()
{
    return kodb::tables().shallowCloneFiler.get();
}

std::uint32_t getSavedAppLcid()
{
    return kodb::tables().savedLocale;
}

const char16_t* kodbGetReservedString(std::int32_t index, bool localised)
{
    const std::vector<std::u16string>& names = kodb::tables().reserved;
    if (index < 0 || index >= 20)
        return nullptr;
    if (names.size() == 40)
        return names[static_cast<std::size_t>(localised ? index : index + 20)].c_str();
    // Before set-up the fixed names serve both ways.
    static const std::vector<std::u16string> fixed = kodb::split(kodb::kFixedReservedNames, u';', 20);
    return fixed[static_cast<std::size_t>(index)].c_str();
}

const char16_t* getOutOfMemoryMessage()
{
    return kodb::tables().outOfMemory.c_str();
}

const char16_t* dpvVersionInfo()
{
    static const std::u16string text = u"Release: 17.2, Build: C.711.0\nDate: Apr 13 2009 Time: 20:52:53";
    return text.c_str();
}

const char16_t* get_korx_rc_string(std::uint32_t id)
{
    // Each thread's own, valid until its next call: messages may be looked up on any thread.
    thread_local std::array<char16_t, 512> buffer;
    const std::u16string_view text(kodb::messageText(static_cast<kodb::MessageId>(id)));
    const std::size_t length = std::min<std::size_t>(text.size(), 510);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin());
    buffer[length] = 0;
    return buffer.data();
}

std::uint32_t kodbProductIdentityRootKey(char16_t* buffer, std::uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    const std::u16string folder = kodb::platform::libraryFolder();
    if (folder.empty())
        return 0;
    kodb::platform::IniFile identity;
    std::u16string key;
    if (identity.load(kodb::platform::joinPath(folder, u"identity.ini")) != kodb::platform::SystemError::success ||
        !identity.read(u"ProductIdentity", u"ProductRegistryRootKey", key))
        return 0;
    const std::size_t length = std::min<std::size_t>(key.size(), size - 1);
    std::copy(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(length), buffer);
    buffer[length] = 0;
    return static_cast<std::uint32_t>(length);
}

namespace {

enum class ExtensionState {
    unknown,
    absent,
    installed,
};

struct ProductExtension
{
    std::int32_t id;
    const char16_t* valueName;
    const char16_t* resourceModule;
    ExtensionState state = ExtensionState::unknown;
    std::unique_ptr<kodb::platform::Module> module;
};

std::array<ProductExtension, 6>& productExtensions()
{
    // The id 202 stands twice; the second record is never the one found.
    static std::array<ProductExtension, 6> extensions = {{
        {101, u"TARN2009X1", u"tarn2009X1Res.dll"},
        {102, u"TARN2009X2", u"tarn2009X2Res.dll"},
        {103, u"TARN2009X3", u"tarn2009X3Res.dll"},
        {201, u"TARN2010X1", nullptr},
        {202, u"TARN2010X2", nullptr},
        {202, u"TARN2010X3", nullptr},
    }};
    return extensions;
}

} // namespace

bool kodbProductExtensionInstalled(std::int32_t extensionId)
{
    using namespace kodb::platform;
    for (ProductExtension& extension : productExtensions()) {
        if (extension.id != extensionId)
            continue;
        if (extension.state != ExtensionState::unknown)
            return extension.state == ExtensionState::installed;
        extension.state = ExtensionState::absent;
        char16_t root[260];
        if (kodbProductIdentityRootKey(root, 260) == 0)
            return false;
        SettingsKey key;
        SettingValue value;
        if (SettingsKey::open(SettingsRoot::localMachine, std::u16string(root) + u"/Extension", key) !=
                SystemError::success ||
            key.read(extension.valueName, value) != SystemError::success || value.type != SettingType::number32 ||
            value.number == 0)
            return false;
        if (extension.resourceModule) {
            auto module = std::make_unique<Module>();
            const std::u16string path = joinPath(libraryFolder(), extension.resourceModule);
            if (!pathExists(path) || module->load(path) != SystemError::success)
                return false;
            extension.module = std::move(module);
        }
        extension.state = ExtensionState::installed;
        return true;
    }
    return false;
}

Tarn::ErrorStatus kodbCleanUp()
{
    SseccApmi::GetTheSseccApmi()->unlinkAcisTmpFileName();
    removePersSubentManagerReactor();
    kodb::history::removeReevaluationReactor();
    kodb::emptyScratchDimStylePool();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->tarnInternalServices()) {
        if (KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current())
            linker->unloadAllModules(true);
        (void)kodbTerminateManagedLayer();
    }
    // The hosts belong to whoever set them; the library lets go of them, so that none is used after clean-up.
    g_theDgnHost.uninstall();
    g_theDgnDocHost.uninstall();
    (void)kodbSetCurrentDgnHost(nullptr);
    (void)kodbSetCurrentDgnDocHost(nullptr);
    (void)kodbSetCurrentZpfHost(nullptr);
    (void)kodbSetCurrentPdfHost(nullptr);
    return Tarn::eOk;
}
