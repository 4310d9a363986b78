#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <string>

class COleClientItem;
class KoDbOleClientItem;

/// Bytes of an embedded item that the utility module hands over or takes: allocated with std::malloc; whoever
/// receives them frees them with std::free.
struct KoDbOleBytes
{
    std::uint8_t* bytes = nullptr;
    std::int32_t count = 0;
};

/// The binding of the OLE utility module, which makes live items of embedded documents where the host offers no
/// internal services of its own. The module is "ravirore17" and is loaded from one trusted folder only (the
/// library's own folder unless a caller configured another before the first use), on first use, once; it is never
/// looked for on a search path. Every entry answers null when the module or the entry is missing.
///
/// The module's entries, by name (items that the module hands out pass to the caller):
/// - "oleItemRead"(host item, object id, bytes, byte count, version) → an item of the bytes, filling the host item;
/// - "oleItemWrite"(item, value, bytes out, byte count out) → the item, its bytes written;
/// - "oleFindByDbId"(object id, 1) → the item that the module keeps for a frame;
/// - "oleGetOleClient"(item) → the host item that the item wraps;
/// - "oleCreateItemWrapper"(host item) → an item that wraps the host item.
class KODB_API OleUtil
{
public:
    using ItemRead = KoDbOleClientItem* (*)(COleClientItem* item, std::uint64_t objectId, const KoDbOleBytes* bytes,
                                            std::int32_t count, std::int32_t version);
    using ItemWrite = KoDbOleClientItem* (*)(KoDbOleClientItem* item, std::uint64_t value, KoDbOleBytes* bytes,
                                             std::int32_t* count);
    using FindByDbId = KoDbOleClientItem* (*)(std::uint64_t objectId, std::int32_t flag);
    using GetOleClient = COleClientItem* (*)(KoDbOleClientItem* item);
    using CreateItemWrapper = KoDbOleClientItem* (*)(COleClientItem* item);

    OleUtil();
    ~OleUtil();
    OleUtil(const OleUtil&) = delete;
    OleUtil& operator=(const OleUtil&) = delete;

    /// The process's binding. Its first use loads the module, unless the host offers internal services.
    static OleUtil& instance();
    /// The folder from which the module is loaded; the library's folder when empty. Takes effect only before the
    /// first use.
    static void setModuleFolder(const std::u16string& folder);

    KoDbOleClientItem* oleItemRead(COleClientItem* item, std::uint64_t objectId, const KoDbOleBytes* bytes,
                                   std::int32_t count, std::int32_t version);
    KoDbOleClientItem* oleItemWrite(KoDbOleClientItem* item, std::uint64_t value, KoDbOleBytes& bytes,
                                    std::int32_t& count);
    KoDbOleClientItem* oleFindByDbId(std::uint64_t objectId);
    COleClientItem* oleGetOleClient(KoDbOleClientItem* item);
    KoDbOleClientItem* oleCreateItemWrapper(COleClientItem* item);

    /// Whether the module was loaded with all its entries looked up (those it lacks stay null).
    bool isLoaded();

private:
    void ensureLoaded();

    struct Module;
    std::unique_ptr<Module> mModule;
    std::uint8_t mLoadAttempted = 0;
    ItemRead mItemRead = nullptr;
    ItemWrite mItemWrite = nullptr;
    FindByDbId mFindByDbId = nullptr;
    GetOleClient mGetOleClient = nullptr;
    CreateItemWrapper mCreateItemWrapper = nullptr;
};
