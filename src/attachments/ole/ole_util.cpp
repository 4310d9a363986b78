#include <kodb/attachments/ole/ole_util.h>

#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/host_services.h>

namespace {

// Thread rule: the folder is set by the host at start-up, before any frame asks for the module.
std::u16string gModuleFolder;

// The loader also takes the name with the ending of this system's libraries.
constexpr char16_t kModuleFile[] = u"ravirore17.dll";

} // namespace

struct OleUtil::Module
{
    kodb::platform::Module module;
};

OleUtil::OleUtil() = default;

OleUtil::~OleUtil() = default;

OleUtil& OleUtil::instance()
{
    // Thread rule: made on first use and used on the host's thread only, as the frames that need it are.
    static OleUtil binding;
    return binding;
}

void OleUtil::setModuleFolder(const std::u16string& folder)
{
    gModuleFolder = folder;
}

void OleUtil::ensureLoaded()
{
    if (mLoadAttempted)
        return;
    mLoadAttempted = 1;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->tarnInternalServices())
        return;
    // The module runs in the process, so it comes from the one folder that was configured, by its full path:
    // a library of the same name planted on a search path or in the current folder is never taken.
    const std::u16string folder = gModuleFolder.empty() ? kodb::platform::libraryFolder() : gModuleFolder;
    auto module = std::make_unique<Module>();
    if (module->module.load(kodb::platform::joinPath(folder, kModuleFile)) != kodb::platform::SystemError::success)
        return;
    const kodb::platform::Module& loaded = module->module;
    mItemRead = reinterpret_cast<ItemRead>(loaded.entry("oleItemRead"));
    mItemWrite = reinterpret_cast<ItemWrite>(loaded.entry("oleItemWrite"));
    mFindByDbId = reinterpret_cast<FindByDbId>(loaded.entry("oleFindByDbId"));
    mGetOleClient = reinterpret_cast<GetOleClient>(loaded.entry("oleGetOleClient"));
    mCreateItemWrapper = reinterpret_cast<CreateItemWrapper>(loaded.entry("oleCreateItemWrapper"));
    mModule = std::move(module);
}

bool OleUtil::isLoaded()
{
    ensureLoaded();
    return mModule != nullptr;
}

KoDbOleClientItem* OleUtil::oleItemRead(COleClientItem* item, std::uint64_t objectId, const KoDbOleBytes* bytes,
                                        std::int32_t count, std::int32_t version)
{
    ensureLoaded();
    return mItemRead ? mItemRead(item, objectId, bytes, count, version) : nullptr;
}

KoDbOleClientItem* OleUtil::oleItemWrite(KoDbOleClientItem* item, std::uint64_t value, KoDbOleBytes& bytes,
                                         std::int32_t& count)
{
    ensureLoaded();
    return mItemWrite ? mItemWrite(item, value, &bytes, &count) : nullptr;
}

KoDbOleClientItem* OleUtil::oleFindByDbId(std::uint64_t objectId)
{
    ensureLoaded();
    return mFindByDbId ? mFindByDbId(objectId, 1) : nullptr;
}

COleClientItem* OleUtil::oleGetOleClient(KoDbOleClientItem* item)
{
    ensureLoaded();
    return mGetOleClient ? mGetOleClient(item) : nullptr;
}

KoDbOleClientItem* OleUtil::oleCreateItemWrapper(COleClientItem* item)
{
    ensureLoaded();
    return mCreateItemWrapper ? mCreateItemWrapper(item) : nullptr;
}
