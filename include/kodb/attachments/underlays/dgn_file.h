#pragma once

#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/strings/ko_string.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbDatabase;
class KoDbExtents;

/// The reader's record of one file that a design file references; the library only hands arrays of them between
/// the reader and its callers.
class KoDbDgnRefFileData;

/// What a conversion of a design model into a drawing is asked to do.
struct KoDbDgnConvertOptions
{
    std::uint8_t useMasterUnits = 1;
    std::uint8_t showRasterRef = 1;
    std::uint8_t reserved = 0;
    /// The levels of referenced files to follow; -1 sets no limit.
    std::int32_t xrefDepth = -1;
};

/// A message of the reader while it converts: kinds 0 and 1 are shown to the user, others are not.
struct KoDbDgnMessage
{
    std::int32_t kind = 0;
    KoString text;
};

/// The binding of the design-file reader module "kodgnio.pbx", which the library loads through its dynamic linker
/// on first need. Each wrapper calls one entry of the module; a missing module or entry is never called: status
/// operations then give eNullPtr, handle and count queries -1, and the others do nothing.
///
/// The module's entries (C linkage, by these names):
/// - "DGNLoadFile"(name, password, access, share mode, reason out) → a file handle, -1 on failure with the reason
///   -5 not found, -3 no access, -2 not a design file, other values any other failure;
/// - "DGNCloseFile"(file); "DGNGetReferenceFiles"(file, records out); "DGNGetItemCount"(file) → count;
/// - "DGNGetItem"(file, index) → an item handle, -1 on failure; "DGNGetItemName"(item, name out) → 0 on success;
/// - "DGNCloseItem"(item); "DGNConvertItem" (looked up, never called);
/// - "DGNConvertItem2"(item, 1, database, options, message callback, context) → 0 on success;
/// - "DGNScanDgnEx"(item, 1, flags out) → 0 on success; "DGNGetItemUnits"(item, use master units, units out) and
///   "DGNGetItemExtents"(item, use master units, extents out) → 0 on success;
/// - "DGNChangeRefFilePaths"(file, ids, paths) → 0 on success.
class KODB_API KoDbDgnIO
{
public:
    using MessageCallback = bool (*)(const KoDbDgnMessage* message, void* context);

    /// Loads the module and looks its entries up; a module without some entries is used as far as it goes.
    KoDbDgnIO();
    KoDbDgnIO(const KoDbDgnIO&) = delete;
    KoDbDgnIO& operator=(const KoDbDgnIO&) = delete;

    /// Opens a file: eInvalidInput for a null name, eNullPtr without the entry, else eOk or the reason of the
    /// failure (eFileNotFound, eFileAccessErr, eInvalidZsfVersion, eFileInternalErr) with the handle 0.
    Tarn::ErrorStatus loadFile(const char16_t* fileName, const char16_t* password, std::uint32_t access,
                               std::uint32_t shareMode, std::uint64_t& file) const;
    Tarn::ErrorStatus closeFile(std::uint64_t file) const;
    void getReferenceFiles(std::uint64_t file, KoArray<KoDbDgnRefFileData*>& references) const;
    std::int32_t getItemCount(std::uint64_t file) const;
    std::int64_t getItem(std::uint64_t file, std::int32_t index) const;
    Tarn::ErrorStatus getItemName(std::uint64_t item, KoString& name) const;
    Tarn::ErrorStatus closeItem(std::uint64_t item) const;
    Tarn::ErrorStatus convertItem(std::uint64_t item, KoDbDatabase* database, const KoDbDgnConvertOptions& options,
                                  MessageCallback callback, void* context) const;
    Tarn::ErrorStatus scanItem(std::uint64_t item, std::int32_t& flags) const;
    Tarn::ErrorStatus getItemUnits(std::uint64_t item, bool useMasterUnits, KoDb::UnitsValue& units) const;
    Tarn::ErrorStatus getItemExtents(std::uint64_t item, bool useMasterUnits, KoDbExtents& extents) const;
    Tarn::ErrorStatus changeRefFilePaths(std::uint64_t file, const KoArray<std::uint64_t>& ids,
                                         const KoArray<KoString>& paths) const;

    /// Whether the module was found.
    bool isBound() const { return mBound; }

    /// The access and share modes of the reads for underlays and of the repath service.
    static constexpr std::uint32_t kReadAccess = 0x80000000u;
    static constexpr std::uint32_t kReadWriteAccess = 0xC0000000u;
    static constexpr std::uint32_t kShareReadWrite = 3;
    static constexpr std::uint32_t kShareRead = 1;

private:
    bool mBound = false;
    void* mEntries[13] = {};
};

/// The library's own host of design files, over the reader module. One serves drawings, one (with the document
/// flag) the documents of the host; both are installed at start-up.
class KODB_API KoDbDgnHost : public KoDbUnderlayHost
{
public:
    explicit KoDbDgnHost(bool forDocuments);
    ~KoDbDgnHost() override;

    Tarn::ErrorStatus getFile(const char16_t* fileName, const char16_t* password,
                              KoDbUnderlayFile*& file) const override;
    /// The host's reader binding, made on first need.
    const KoDbDgnIO& io() const;
    bool forDocuments() const { return mForDocuments; }
    /// Puts the host into its slot, keeping what the slot held, and takes it out again.
    void install();
    void uninstall();

private:
    KoDbUnderlayHost* mPrevious = nullptr;
    mutable std::unique_ptr<KoDbDgnIO> mIo;
    bool mForDocuments;
    bool mInstalled = false;
};

/// The library's two design-file hosts, for drawings and for the host's documents; the engine installs them.
/// Thread rule: installed and taken out by the engine's set-up and clean-up on the host's thread.
KODB_API extern KoDbDgnHost g_theDgnHost;
KODB_API extern KoDbDgnHost g_theDgnDocHost;

/// The reader binding of the current design-file host; null when that host is not the library's own.
KODB_API const KoDbDgnIO* kodbCurrentDgnIO();

/// An open design file: its usable models (those the reader says can be shown) are its items.
class KODB_API KoDbDgnFile : public KoDbUnderlayFile
{
public:
    KoDbDgnFile(std::uint64_t handle, bool forDocuments, const KoString& fileName, const KoString& password,
                const KoDbDgnIO* io);
    ~KoDbDgnFile() override;

    /// The number of usable items, collected on the first call.
    int getItemCount() const override;
    Tarn::ErrorStatus getItem(const char16_t* name, KoDbUnderlayItem*& item) const override;
    Tarn::ErrorStatus getItem(int index, KoDbUnderlayItem*& item) const override;
    /// The first item whose name matches without regard to case, in the reader's order: eInvalidInput when there
    /// is none or it cannot be shown, the scan's failure, eOutOfMemory.
    Tarn::ErrorStatus getItem(const char16_t* name, KoDbUnderlayItem*& item, bool useMasterUnits,
                              std::int32_t xrefDepth, bool showRasterRef) const;
    /// The usable item at the index: eInvalidInput outside 0 to getItemCount() - 1, eFilerError when the reader
    /// gives no item, eOutOfMemory.
    Tarn::ErrorStatus getItem(int index, KoDbUnderlayItem*& item, bool useMasterUnits, std::int32_t xrefDepth,
                              bool showRasterRef) const;

private:
    Tarn::ErrorStatus makeItem(std::uint64_t handle, std::int32_t flags, std::int32_t readerIndex, bool useMasterUnits,
                               std::int32_t xrefDepth, bool showRasterRef, KoDbUnderlayItem*& item) const;

    std::uint64_t mHandle;
    const KoDbDgnIO* mIo;
    mutable bool mCollected = false;
    mutable std::vector<std::int32_t> mIndexes;
    mutable std::vector<std::int32_t> mFlags;
    bool mForDocuments;
    KoString mFileName;
    KoString mPassword;
};

/// Reads and changes the paths of the files that a design file references, through the current design-file host.
class KODB_API KoDbDgnRefFileRepath
{
public:
    KoDbDgnRefFileRepath() = default;
    KoDbDgnRefFileRepath(const KoDbDgnRefFileRepath&) = delete;
    KoDbDgnRefFileRepath& operator=(const KoDbDgnRefFileRepath&) = delete;
    /// Closes the file it holds.
    ~KoDbDgnRefFileRepath();

    /// Opens the file for reading and writing, closing one held before; eNullPtr without the library's own host.
    Tarn::ErrorStatus setFile(const KoString& fileName, const char16_t* password);
    /// eInvalidContext without a file.
    Tarn::ErrorStatus getReferenceFilePaths(KoArray<KoDbDgnRefFileData*>& references);
    /// eInvalidContext without a file, eInvalidInput for arrays of different lengths, else the reader's answer.
    Tarn::ErrorStatus rePath(const KoArray<std::uint64_t>& ids, const KoArray<KoString>& paths);

private:
    std::uint64_t mHandle = 0;
    const KoDbDgnIO* mIo = nullptr;
};

/// The files that a design file references, through the current design-file host.
KODB_API Tarn::ErrorStatus kodbGetDgnFileReferences(const char16_t* fileName, const char16_t* password,
                                                    KoArray<KoDbDgnRefFileData*>& references);

/// Whether an item is a design-file item of the library's own.
KODB_API bool isDgnItem(const KoDbUnderlayItem* item);
