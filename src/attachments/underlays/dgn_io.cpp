// The binding of the design-file reader module, the library's own design-file hosts and files, and the service
// that reads and changes the paths of a design file's references.

#include <kodb/attachments/underlays/dgn_file.h>
#include <kodb/attachments/underlays/dgn_item.h>
#include <kodb/database/entities/extents.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/runtime/modules/rx_gen_hand.h>

#include <new>
#include <typeinfo>

namespace {

// Binds the functions of a reader module by name and wraps them in calls that return the library's
// status codes. A host owns one such binding and uses it to open files; a file lists the reader's
// usable items and makes item objects from them, and the repath service works on a file's
// references through the same binding. Files and items keep a bare pointer to the binding, so the
// host that owns it has to outlive them. Reader handles are plain numbers, and whichever object or
// function holds one has to close it.
constexpr char16_t kReaderModule[] = u"kodgnio.pbx";

// The reader's entries, in the order the binding keeps them.
enum Entry : std::size_t {
    // The values index both kEntryNames and mEntries, so a new entry must go into the enum and the
    // name table at the same position.
    kLoadFile,
    kCloseFile,
    kGetReferenceFiles,
    kGetItemCount,
    kGetItem,
    kGetItemName,
    kCloseItem,
    kConvertItem,
    kConvertItem2,
    kScanDgnEx,
    kGetItemUnits,
    kGetItemExtents,
    kChangeRefFilePaths,
};

// Kept in the order of Entry: kGetItemUnits is 10, and the name at index 10 is DGNGetItemUnits. A
// name out of place would make a call through the wrong function type.
constexpr const char* kEntryNames[] = {
    "DGNLoadFile",     "DGNCloseFile",      "DGNGetReferenceFiles",  "DGNGetItemCount", "DGNGetItem",
    "DGNGetItemName",  "DGNCloseItem",      "DGNConvertItem",        "DGNConvertItem2", "DGNScanDgnEx",
    "DGNGetItemUnits", "DGNGetItemExtents", "DGNChangeRefFilePaths",
};

using LoadFile = std::uint64_t (*)(const char16_t*, const char16_t*, std::uint32_t, std::uint32_t, std::int32_t*);
using CloseFile = std::int32_t (*)(std::uint64_t);
using GetReferenceFiles = void (*)(std::uint64_t, KoArray<KoDbDgnRefFileData*>*);
using GetItemCount = std::int32_t (*)(std::uint64_t);
using GetItem = std::uint64_t (*)(std::uint64_t, std::int32_t);
using GetItemName = std::int32_t (*)(std::uint64_t, KoString*);
using CloseItem = std::int32_t (*)(std::uint64_t);
using ConvertItem2 = std::int32_t (*)(std::uint64_t, std::int32_t, KoDbDatabase*, const KoDbDgnConvertOptions*,
                                      KoDbDgnIO::MessageCallback, void*);
using ScanDgnEx = std::int32_t (*)(std::uint64_t, std::int32_t, std::int32_t*);
using GetItemUnits = std::int32_t (*)(std::uint64_t, std::uint8_t, KoDb::UnitsValue*);
using GetItemExtents = std::int32_t (*)(std::uint64_t, std::uint8_t, KoDbExtents*);
using ChangeRefFilePaths = std::int32_t (*)(std::uint64_t, const KoArray<std::uint64_t>*, const KoArray<KoString>*);

// The handle with all bits set means failure. Read as a signed 64-bit number it is -1, which is
// why the callers of getItem test for -1.
constexpr std::uint64_t kNoHandle = ~std::uint64_t{0};

// The reader's number is taken over unchanged as an error status; no table stands between the two.
Tarn::ErrorStatus readerStatus(std::int32_t status)
{
    return static_cast<Tarn::ErrorStatus>(status);
}

} // namespace

// ---- the reader binding

KoDbDgnIO::KoDbDgnIO()
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    // A failure here or below ends the binding early without an error. It shows later, when a
    // method finds its entry null and reports that itself.
    if (!linker || !linker->loadModule(kReaderModule, false, true))
        return;
    const KoRxGenHand* record = linker->moduleHandlePtr(kReaderModule);
    const kodb::platform::Module* module = record ? record->module() : nullptr;
    if (!module)
        return;
    mBound = true;
    for (std::size_t i = 0; i < std::size(kEntryNames); ++i)
        mEntries[i] = module->entry(kEntryNames[i]);
}

Tarn::ErrorStatus KoDbDgnIO::loadFile(const char16_t* fileName, const char16_t* password, std::uint32_t access,
                                      std::uint32_t shareMode, std::uint64_t& file) const
{
    // With no name or no entry the caller's handle is left as it was; once the reader has been
    // called, a failure sets it to 0.
    if (!fileName)
        return Tarn::eInvalidInput;
    const auto entry = reinterpret_cast<LoadFile>(mEntries[kLoadFile]);
    if (!entry)
        return Tarn::eNullPtr;
    std::int32_t reason = 0;
    const std::uint64_t handle = entry(fileName, password, access, shareMode, &reason);
    if (handle != kNoHandle) {
        file = handle;
        return Tarn::eOk;
    }
    file = 0;
    // The reader gives its reason as a negative number. Reasons without a case here, 0 among them,
    // become an internal file error.
    switch (reason) {
    case -5: return Tarn::eFileNotFound;
    case -3: return Tarn::eFileAccessErr;
    case -2: return Tarn::eInvalidZsfVersion;
    default: return Tarn::eFileInternalErr;
    }
}

Tarn::ErrorStatus KoDbDgnIO::closeFile(std::uint64_t file) const
{
    // The reader's own result is dropped, so eOk says that the call was made, not that the reader
    // reported success.
    const auto entry = reinterpret_cast<CloseFile>(mEntries[kCloseFile]);
    if (!entry)
        return Tarn::eNullPtr;
    (void)entry(file);
    return Tarn::eOk;
}

void KoDbDgnIO::getReferenceFiles(std::uint64_t file, KoArray<KoDbDgnRefFileData*>& references) const
{
    if (const auto entry = reinterpret_cast<GetReferenceFiles>(mEntries[kGetReferenceFiles]))
        entry(file, &references);
}

std::int32_t KoDbDgnIO::getItemCount(std::uint64_t file) const
{
    const auto entry = reinterpret_cast<GetItemCount>(mEntries[kGetItemCount]);
    // Without the entry the count is -1, so a caller's loop from 0 up to the count does not run.
    return entry ? entry(file) : -1;
}

std::int64_t KoDbDgnIO::getItem(std::uint64_t file, std::int32_t index) const
{
    const auto entry = reinterpret_cast<GetItem>(mEntries[kGetItem]);
    // A missing entry and an all-ones handle both come out as -1, so callers need a single test.
    return entry ? static_cast<std::int64_t>(entry(file, index)) : -1;
}

Tarn::ErrorStatus KoDbDgnIO::getItemName(std::uint64_t item, KoString& name) const
{
    const auto entry = reinterpret_cast<GetItemName>(mEntries[kGetItemName]);
    return entry ? readerStatus(entry(item, &name)) : Tarn::eNullPtr;
}

Tarn::ErrorStatus KoDbDgnIO::closeItem(std::uint64_t item) const
{
    const auto entry = reinterpret_cast<CloseItem>(mEntries[kCloseItem]);
    if (!entry)
        return Tarn::eNullPtr;
    (void)entry(item);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDgnIO::convertItem(std::uint64_t item, KoDbDatabase* database,
                                         const KoDbDgnConvertOptions& options, MessageCallback callback,
                                         void* context) const
{
    // Uses the second conversion entry, the one whose type takes a callback and its context. The
    // options are passed by address and belong to the caller.
    const auto entry = reinterpret_cast<ConvertItem2>(mEntries[kConvertItem2]);
    return entry ? readerStatus(entry(item, 1, database, &options, callback, context)) : Tarn::eNullPtr;
}

Tarn::ErrorStatus KoDbDgnIO::scanItem(std::uint64_t item, std::int32_t& flags) const
{
    const auto entry = reinterpret_cast<ScanDgnEx>(mEntries[kScanDgnEx]);
    return entry ? readerStatus(entry(item, 1, &flags)) : Tarn::eNullPtr;
}

Tarn::ErrorStatus KoDbDgnIO::getItemUnits(std::uint64_t item, bool useMasterUnits, KoDb::UnitsValue& units) const
{
    const auto entry = reinterpret_cast<GetItemUnits>(mEntries[kGetItemUnits]);
    // The reader takes the flag as one byte, so the bool is turned into 1 or 0.
    return entry ? readerStatus(entry(item, useMasterUnits ? 1 : 0, &units)) : Tarn::eNullPtr;
}

Tarn::ErrorStatus KoDbDgnIO::getItemExtents(std::uint64_t item, bool useMasterUnits, KoDbExtents& extents) const
{
    const auto entry = reinterpret_cast<GetItemExtents>(mEntries[kGetItemExtents]);
    return entry ? readerStatus(entry(item, useMasterUnits ? 1 : 0, &extents)) : Tarn::eNullPtr;
}

Tarn::ErrorStatus KoDbDgnIO::changeRefFilePaths(std::uint64_t file, const KoArray<std::uint64_t>& ids,
                                                const KoArray<KoString>& paths) const
{
    const auto entry = reinterpret_cast<ChangeRefFilePaths>(mEntries[kChangeRefFilePaths]);
    if (!entry)
        return Tarn::eNullPtr;
    const KoArray<std::uint64_t> copy = ids;
    return readerStatus(entry(file, &copy, &paths));
}

// ---- the hosts

// Thread rule: installed and taken out by the engine's set-up and clean-up on the host's thread; the files they
// open are used on the thread that works on the drawing.
KoDbDgnHost g_theDgnHost(false);
// Files from this host carry the document flag on to their items, which then lock a document while
// they convert.
KoDbDgnHost g_theDgnDocHost(true);

KoDbDgnHost::KoDbDgnHost(bool forDocuments) : mForDocuments(forDocuments) {}

KoDbDgnHost::~KoDbDgnHost()
{
    uninstall();
}

const KoDbDgnIO& KoDbDgnHost::io() const
{
    // The binding is made at the first use, so the reader module is not loaded merely because the
    // global hosts exist.
    if (!mIo)
        mIo = std::make_unique<KoDbDgnIO>();
    return *mIo;
}

void KoDbDgnHost::install()
{
    // A second install would read this host back from the slot as its own predecessor, and
    // uninstall could then not restore the earlier one.
    if (mInstalled)
        return;
    mPrevious = mForDocuments ? kodbSetCurrentDgnDocHost(this) : kodbSetCurrentDgnHost(this);
    mInstalled = true;
}

void KoDbDgnHost::uninstall()
{
    // Makes a second call harmless: the destructor calls this too, and mPrevious has been cleared
    // by then.
    if (!mInstalled)
        return;
    (void)(mForDocuments ? kodbSetCurrentDgnDocHost(mPrevious) : kodbSetCurrentDgnHost(mPrevious));
    mPrevious = nullptr;
    mInstalled = false;
}

Tarn::ErrorStatus KoDbDgnHost::getFile(const char16_t* fileName, const char16_t* password,
                                       KoDbUnderlayFile*& file) const
{
    const KoDbDgnIO& reader = io();
    std::uint64_t handle = 0;
    if (const Tarn::ErrorStatus status =
            reader.loadFile(fileName, password, KoDbDgnIO::kReadAccess, KoDbDgnIO::kShareReadWrite, handle);
        status != Tarn::eOk)
        return status;
    // From here the file object owns the handle and closes it in its destructor. A null password
    // is kept as an empty text.
    file = new (std::nothrow)
        KoDbDgnFile(handle, mForDocuments, KoString(fileName), KoString(password ? password : u""), &reader);
    // No object took the handle over, so it is closed here.
    if (!file) {
        (void)reader.closeFile(handle);
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

const KoDbDgnIO* kodbCurrentDgnIO()
{
    // Only the library's own host has a reader binding; another host set in the slot has none to lend.
    const auto* host = dynamic_cast<const KoDbDgnHost*>(kodbGetCurrentDgnHost());
    // dynamic_cast gives null for an empty slot as well, so callers test one pointer for both
    // cases. Calling io() may load the reader.
    return host ? &host->io() : nullptr;
}

// ---- files

KoDbDgnFile::KoDbDgnFile(std::uint64_t handle, bool forDocuments, const KoString& fileName, const KoString& password,
                         const KoDbDgnIO* io)
    : mHandle(handle), mIo(io), mForDocuments(forDocuments), mFileName(fileName), mPassword(password)
{}

KoDbDgnFile::~KoDbDgnFile()
{
    if (mIo)
        (void)mIo->closeFile(mHandle);
}

int KoDbDgnFile::getItemCount() const
{
    if (mCollected)
        return static_cast<int>(mIndexes.size());
    // Set before the reader is asked, so a failed count is not tried again and the file then
    // counts as empty.
    mCollected = true;
    const std::int32_t count = mIo ? mIo->getItemCount(mHandle) : -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t item = mIo->getItem(mHandle, i);
        if (item == -1)
            continue;
        std::int32_t flags = 0;
        const Tarn::ErrorStatus scanned = mIo->scanItem(static_cast<std::uint64_t>(item), flags);
        (void)mIo->closeItem(static_cast<std::uint64_t>(item));
        // mIndexes maps the public index to the reader's index, and mFlags runs parallel to it. If
        // the reader has items 0, 1 and 2 and item 1 is not usable, mIndexes holds 0 and 2 and the
        // count is 2.
        if (scanned == Tarn::eOk && (flags & KoDbDgnItem::kUsable)) {
            mIndexes.push_back(i);
            mFlags.push_back(flags);
        }
    }
    return static_cast<int>(mIndexes.size());
}

Tarn::ErrorStatus KoDbDgnFile::getItem(const char16_t* name, KoDbUnderlayItem*& item) const
{
    // The short forms use master units, depth -1 and visible raster references, the same values a
    // definition without markers gives.
    return getItem(name, item, true, -1, true);
}

Tarn::ErrorStatus KoDbDgnFile::getItem(int index, KoDbUnderlayItem*& item) const
{
    return getItem(index, item, true, -1, true);
}

Tarn::ErrorStatus KoDbDgnFile::makeItem(std::uint64_t handle, std::int32_t flags, std::int32_t readerIndex,
                                        bool useMasterUnits, std::int32_t xrefDepth, bool showRasterRef,
                                        KoDbUnderlayItem*& item) const
{
    item = new (std::nothrow) KoDbDgnItem(handle, flags, useMasterUnits, xrefDepth, showRasterRef, mForDocuments,
                                          mFileName, mPassword, readerIndex, mIo);
    // Takes over the handle in both outcomes: the new item closes it later, or it is closed here
    // when there is no item.
    if (!item) {
        (void)mIo->closeItem(handle);
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDgnFile::getItem(const char16_t* name, KoDbUnderlayItem*& item, bool useMasterUnits,
                                       std::int32_t xrefDepth, bool showRasterRef) const
{
    const std::int32_t count = mIo ? mIo->getItemCount(mHandle) : -1;
    if (count < 1)
        return Tarn::eInvalidInput;
    // Walks the reader's own indexes, not the filtered list, and closes each handle that does not
    // become an item.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t found = mIo->getItem(mHandle, i);
        if (found == -1)
            continue;
        const auto handle = static_cast<std::uint64_t>(found);
        KoString itemName;
        // An item whose name cannot be read is treated as unnamed, so it matches a null or empty
        // name.
        if (mIo->getItemName(handle, itemName) != Tarn::eOk)
            itemName = KoString();
        if (itemName.compareNoCase(name ? name : u"") != 0) {
            (void)mIo->closeItem(handle);
            continue;
        }
        std::int32_t flags = 0;
        if (const Tarn::ErrorStatus status = mIo->scanItem(handle, flags); status != Tarn::eOk) {
            (void)mIo->closeItem(handle);
            return status;
        }
        // The first item with the name decides. If it is not usable the search ends, even if a
        // later item has the same name.
        if (!(flags & KoDbDgnItem::kUsable)) {
            (void)mIo->closeItem(handle);
            return Tarn::eInvalidInput;
        }
        return makeItem(handle, flags, i, useMasterUnits, xrefDepth, showRasterRef, item);
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbDgnFile::getItem(int index, KoDbUnderlayItem*& item, bool useMasterUnits, std::int32_t xrefDepth,
                                       bool showRasterRef) const
{
    // getItemCount also fills mIndexes and mFlags, so it has to run before they are read. Without
    // a binding it gives 0, and the call through mIo below is not reached.
    if (index < 0 || index >= getItemCount())
        return Tarn::eInvalidInput;
    const auto at = static_cast<std::size_t>(index);
    // Translates the public index: with mIndexes holding 0 and 2, index 1 opens the reader's item
    // 2.
    const std::int64_t found = mIo->getItem(mHandle, mIndexes[at]);
    if (found == -1)
        return Tarn::eFilerError;
    return makeItem(static_cast<std::uint64_t>(found), mFlags[at], mIndexes[at], useMasterUnits, xrefDepth,
                    showRasterRef, item);
}

bool isDgnItem(const KoDbUnderlayItem* item)
{
    // The exact type is compared, so a class derived from KoDbDgnItem does not count. Callers rely
    // on this for their static_cast.
    return item && typeid(*item) == typeid(KoDbDgnItem);
}

// ---- references

KoDbDgnRefFileRepath::~KoDbDgnRefFileRepath()
{
    if (mHandle && mIo)
        (void)mIo->closeFile(mHandle);
}

// The file is worked on through the binding that opened it, whichever host is current later.
Tarn::ErrorStatus KoDbDgnRefFileRepath::setFile(const KoString& fileName, const char16_t* password)
{
    if (mHandle && mIo)
        (void)mIo->closeFile(mHandle);
    // Cleared before the new binding is looked up, so a failure below leaves no closed handle for
    // the destructor to close again.
    mHandle = 0;
    mIo = kodbCurrentDgnIO();
    if (!mIo)
        return Tarn::eNullPtr;
    // Opened for writing while others may still read, because rePath changes the file.
    return mIo->loadFile(fileName.kwszPtr(), password, KoDbDgnIO::kReadWriteAccess, KoDbDgnIO::kShareRead, mHandle);
}

Tarn::ErrorStatus KoDbDgnRefFileRepath::getReferenceFilePaths(KoArray<KoDbDgnRefFileData*>& references)
{
    // Holds until setFile has succeeded, as a failed load leaves the handle at 0.
    if (!mHandle || !mIo)
        return Tarn::eInvalidContext;
    mIo->getReferenceFiles(mHandle, references);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDgnRefFileRepath::rePath(const KoArray<std::uint64_t>& ids, const KoArray<KoString>& paths)
{
    if (!mHandle || !mIo)
        return Tarn::eInvalidContext;
    // The two arrays are read as pairs, the path at a position belonging to the id at the same
    // position.
    if (ids.length() != paths.length())
        return Tarn::eInvalidInput;
    return mIo->changeRefFilePaths(mHandle, ids, paths);
}

Tarn::ErrorStatus kodbGetDgnFileReferences(const char16_t* fileName, const char16_t* password,
                                           KoArray<KoDbDgnRefFileData*>& references)
{
    const KoDbDgnIO* io = kodbCurrentDgnIO();
    if (!fileName)
        return Tarn::eInvalidInput;
    if (!io)
        return Tarn::eNullPtr;
    std::uint64_t handle = 0;
    if (const Tarn::ErrorStatus status =
            io->loadFile(fileName, password, KoDbDgnIO::kReadAccess, KoDbDgnIO::kShareReadWrite, handle);
        status != Tarn::eOk)
        return status;
    // The references stay in the caller's array after the handle is closed on the next line.
    io->getReferenceFiles(handle, references);
    (void)io->closeFile(handle);
    return Tarn::eOk;
}
