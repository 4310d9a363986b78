#pragma once

#include "storage/container/container_checks.h"
#include "storage/container/container_common.h"
#include "storage/container/page_compression.h"
#include "storage/container/page_space.h"
#include "storage/container/worker_queues.h"

#include <kodb/platform/files/file.h>
#include <kodb/storage/container/paged_container.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kodb::container {

inline constexpr std::uint32_t kVersion2007 = 0x60100;
inline constexpr std::uint32_t kVersion2007Old = 0x60000;
inline constexpr std::uint64_t kHeaderBlock = 1024;

/// One record of a stream: it covers [streamOffset, streamOffset + capacity).
struct ZsfStreamPage
{
    std::uint64_t check = 0;
    std::uint64_t dataSize = 0;
    std::unique_ptr<std::uint8_t[]> data; ///< capacity bytes when loaded
    ZsfPageNode* fileNode = nullptr;
    std::shared_ptr<Event> event; ///< set when its pending job ends
    std::uint64_t storedSize = 0;
    std::uint32_t adler = 0;
    bool queued = false; ///< its job waits in the page-job ring (guarded by the ring's lock)
    bool dirty = false;
    bool inRing = false;
    /// Why the page could not be loaded; kept until the page is written again.
    SystemError failure = SystemError::success;
    ZsfStreamPage* next = nullptr;
    ZsfStreamPage* prev = nullptr;
    std::uint64_t streamOffset = 0;
    std::uint64_t capacity = 0;

    std::uint64_t end() const { return streamOffset + capacity; }
};

/// Takes a record out of a stream's ring of loaded records (oldest first); false when it is not there.
bool leaveRing(std::deque<ZsfStreamPage*>& ring, ZsfStreamPage* page);

/// The stored length of a page's bytes in the file.
std::uint64_t storedLength2007(std::uint64_t storedSize, bool uncompressed, bool protect, std::uint32_t version);

class ZsfStream2007 final : public ZsfContainerStream
{
public:
    explicit ZsfStream2007(ZsfContainer2007& container) : mContainer(container) {}
    ~ZsfStream2007() override;

    ZsfStatus write(const void* buffer, std::uint32_t length) override;
    ZsfStatus read(void* buffer, std::uint32_t& length) override;
    ZsfStatus seek(std::int64_t offset, std::uint32_t origin) override;
    ZsfStatus truncate() override;
    ZsfStatus discardRange(std::uint64_t from, std::uint64_t to) override;
    ZsfStatus tell(std::uint64_t* position) override;
    ZsfStatus getSize(std::uint64_t* size) override;
    std::uint32_t pageSize() const override { return mPageSize; }
    void setLevel(std::uint32_t level) override
    {
        if (level <= 9)
            mLevel = level;
    }
    std::uint32_t level() const override { return mLevel; }
    ZsfStatus getInfo(ZsfStreamInfo* info) override;
    void setOption(bool option) override { mOption = option; }
    void setCacheLimit(std::int64_t) override {}
    ZsfStatus flush(bool drop) override;
    const char16_t* name() const override { return mName.c_str(); }
    std::uint32_t id() const override { return mHash; }
    ZsfStatus nextPage(const std::uint8_t** data, std::uint32_t* size, std::uint64_t* offset) override;
    ZsfStatus pageFileOffset(std::uint64_t* position) override;
    void setTransform(KoFsStreamCallBack* transform) override { mTransform = transform; }
    std::uint32_t setFlags(std::uint32_t mask, std::uint32_t value) override
    {
        mFlags = (mFlags & ~mask) | (value & mask);
        return mFlags;
    }
    std::uint32_t flags() const override { return mFlags; }
    void setAccess(std::uint32_t mask) override;

    // For the container and its maps.
    std::u16string mName;
    std::uint32_t mHash = 0;
    std::uint64_t mPosition = 0;
    std::uint64_t mSize = 0;
    std::uint32_t mMethod = 4;
    std::uint32_t mLevel = 0;
    std::uint32_t mPageSize = 65536;
    std::uint32_t mAccess = 0;
    std::uint32_t mFlags = 0;
    bool mOption = true;
    bool mDirectAddressing = false;
    KoFsStreamCallBack* mTransform = nullptr;
    ZsfStreamPage* mHead = nullptr;
    ZsfStreamPage* mTail = nullptr;
    std::uint64_t mRecordCount = 0;

    bool stored() const { return mMethod == 1; }
    /// Appends a record read from the section map (or a hole); throws std::bad_alloc.
    ZsfStreamPage* appendRecord(std::uint64_t capacity);
    /// Waits for every pending job of the stream.
    void waitAll();
    /// Submits a discard job for every stored record and drops them all.
    void discardAll();

private:
    ZsfStreamPage* recordFor(std::uint64_t position);
    void extendTo(std::uint64_t position);
    std::uint64_t baseCapacity();
    ZsfStatus load(ZsfStreamPage& page, bool readAhead);
    void enterRing(ZsfStreamPage& page);
    void leaveRing(ZsfStreamPage& page);
    void evictOne();
    void evict(ZsfStreamPage& page);
    void submit(ZsfStreamPage& page, ZsfPageJob::Kind kind, bool freeData);
    void removeRecord(ZsfStreamPage* page);
    ZsfStatus prepareForWrite(ZsfStreamPage*& page);

    ZsfContainer2007& mContainer;
    ZsfStreamPage* mCurrent = nullptr;
    std::deque<ZsfStreamPage*> mRing; ///< loaded records, oldest first
    std::vector<std::uint8_t> mRawPage;
};

/// The page map descriptor. The header record keeps all but the two nodes, as words 2 to 15 in this order.
struct ZsfPageMapInfo
{
    ZsfPageNode* firstPage = nullptr;  ///< in memory only
    std::uint64_t firstOffset = 0;     ///< from the data origin
    ZsfPageNode* secondPage = nullptr; ///< in memory only
    std::uint64_t secondOffset = 0;
    std::uint64_t end = 0;
    std::uint64_t storedCheck = 0;
    std::uint64_t dataCheck = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t storedSize = 0;
    std::uint64_t entryCount = 0;
    std::uint64_t lastNumber = 0;
    std::uint64_t origin = 0;
    std::uint64_t alignment = 0;
    std::uint64_t minGap = 0;
    std::uint64_t copies = 0;
    std::uint64_t seed = 0;

    static constexpr std::size_t kStoredWords = 14;
    void store(std::uint64_t* words) const;
    static ZsfPageMapInfo load(const std::uint64_t* words);
    std::uint64_t offset(int copy) const { return copy == 0 ? firstOffset : secondOffset; }
};

/// The file header record: 34 words, each stored little-endian; word 33 checks the others.
using ZsfFileHeader2007 = std::array<std::uint64_t, 34>;

/// What the error report of a container is told of a page whose damage the error-correcting code mended.
constexpr SystemError kPageCorrected = SystemError(23);

class ZsfContainer2007 final : public ZsfNarrowEntries
{
public:
    ZsfContainer2007();
    ~ZsfContainer2007() override;

    ZSF_CONTAINER_FILE_OVERRIDES;
    bool isOpen() const override { return mOpen; }
    void setCompression(std::uint32_t method) override;
    std::uint32_t compression() const override { return mDefaultMethod; }
    void setLevel(std::uint32_t level) override;
    std::uint32_t level() const override { return mDefaultLevel; }
    void setPageSize(std::uint64_t bytes) override;
    void setCacheLimit(std::int64_t) override {}
    void setAlignment(std::uint32_t bytes) override;
    std::uint32_t alignment() const override { return mAlignment; }
    void setDefaultStreamOption(bool) override {}
    std::uint64_t pageSize() const override { return mDefaultPageSize; }
    void setHeaderOffset(std::int64_t bytes) override;
    std::int64_t headerOffset() const override { return mHeaderOffset; }
    ZsfStatus getStatistics(ZsfStatistics* statistics) override;
    ZsfStatus getStatisticsLong(ZsfStatisticsLong* statistics) override;
    ZsfStatus getStreamInfo(std::int32_t index, ZsfStreamInfo* info) override;
    void invalidatePosition() override;
    ZsfStatus writeRaw(const void* buffer, std::int32_t length, std::int32_t offset) override;
    ZsfStatus readRaw(void* buffer, std::int32_t length, std::int32_t offset) override;
    ZsfStatus findStream(const char16_t* name, std::uint32_t id, ZsfContainerStream** stream) override;
    ZsfStatus openStream(const char16_t* name, std::uint32_t* id, std::uint32_t access, ZsfDisposition disposition,
                         ZsfContainerStream** stream, std::uint32_t method, std::uint32_t pageSize,
                         std::uint32_t flags) override;
    ZsfStatus deleteStream(const char16_t* name, std::uint32_t id) override;
    void setObserver(ZsfContainerObserver* observer) override;
    std::uint32_t setFlags(std::uint32_t mask, std::uint32_t value) override;
    std::uint32_t flags() const override { return mFlags; }
    void setKey(const std::uint8_t* key) override;
    bool verifyOrigin() override;
    void enableStreamTransforms(bool enable) override { mTransforms = enable; }
    ZsfStatus lastError() const override { return mLastError.load(); }
    std::uint32_t errorCount() const override { return mErrorCount.load(); }

    // The file, for the I/O worker: touched by it alone while requests are in flight.
    kodb::platform::File* mFile = nullptr;
    std::unique_ptr<kodb::platform::File> mOwnedFile;
    ZsfClientStream* mClient = nullptr;
    std::uint64_t mFileEnd = 0;
    /// Records a failed write (or a page that could not be encoded) for the next commit or close.
    void noteFailure(SystemError error);
    std::atomic<std::uint32_t> mErrorCount{0};
    std::atomic<SystemError> mLastError{SystemError::success};
    std::atomic<SystemError> mPendingFailure{SystemError::success};

    // State shared with the page worker, fixed while the container is open.
    std::recursive_mutex mLock;
    bool mOpen = false;
    std::uint32_t mAccess = 0;
    std::int64_t mHeaderOffset = 0;
    ZsfPageTable mSpace{SpaceRules{true, true, true}};
    std::uint64_t mOrigin = kHeaderBlock;
    std::uint32_t mVersion = kVersion2007;
    std::uint32_t mStamp = 0; ///< W: the page seed and the seed of the maps' checks
    PageKey mKey{};
    PaddingPool mPadPool{};
    RandomSource mRandom;
    std::uint64_t mSeed = 0;
    std::uint32_t mClock = 0;
    bool mDeterministic = false;
    bool mTransforms = true;
    bool mModified = false;
    int mOriginState = 0;
    std::array<std::uint64_t, 7> mOriginRecord{};
    std::unique_ptr<MatchTable> mMatchTable;
    /// The page workers' changes of the page table, made one at a time in ticket order (see placeInTurn): the
    /// lock guards the tickets, the changes waiting for their turn and whether a worker is making changes; that
    /// worker alone touches the page table meanwhile. A submitter that finds too many changes in flight waits for
    /// room (see drawTicket).
    std::mutex mSpaceLock;
    std::uint64_t mNextTicket = 1;
    std::uint64_t mServingTicket = 1;
    ZsfPagePlacement* mWaitingPlacements = nullptr;
    bool mPlacing = false;
    bool mAwaitingRoom = false;
    std::condition_variable mPlacementRoom;

    std::uint32_t mDefaultMethod = 2;
    std::uint32_t mDefaultLevel = 0;
    std::uint32_t mDefaultPageSize = 65536;
    std::uint32_t mAlignment = 32;
    std::uint32_t mMinGap = 64;
    std::uint32_t mFlags = 0;
    ZsfContainerObserver* mObserver = nullptr;

    /// Told of what the page workers meet: fileCorrupt for a page that fails its checks, kPageCorrected for one
    /// whose damage the code mended, notEnoughMemory when memory ran out and allottedSpaceExceeded when a page kept in
    /// place had to move. No operation of the container interface installs it, and a reset clears it; without one the
    /// reports go nowhere. A reader learns of a damaged page from its read, which fails, not from here.
    using ErrorReport = void (*)(void* context, SystemError report);
    void setErrorReport(ErrorReport hook, void* context);
    void reportError(SystemError report) const;
    ErrorReport mReportHook = nullptr;
    void* mReportContext = nullptr;

    std::vector<std::unique_ptr<ZsfStream2007>> mStreams; ///< most recent first
    ZsfStream2007* mDefault = nullptr;
    ZsfPageNode* mPageMapPages[2] = {};
    ZsfPageNode* mSectionMapPages[2] = {};

    bool writable() const { return (mAccess & kZsfWrite) != 0; }
    MatchTable& matchTable();
    ZsfStream2007* lookup(const char16_t* name);
    ZsfStatus createStream(const std::u16string& name, std::uint32_t method, std::uint32_t pageSize,
                           std::uint32_t flags, std::uint32_t access, ZsfStream2007** out);
    std::uint64_t randomWord() { return mRandom.nextWord(); }
    std::uint32_t randomNext() { return mRandom.nextRandom(); }

    /// Destroys every stream, the default one included.
    void clearStreams();

    // The file's structure, by part.
    ZsfStatus readStructure(bool older);
    ZsfStatus writeStructure();
    ZsfStatus writeSectionMap(std::array<std::uint64_t, 9>& record);
    ZsfStatus readSectionMap(const std::array<std::uint64_t, 9>& record, int copy);
    ZsfStatus writePageMap(ZsfPageMapInfo& descriptor);
    ZsfStatus readPageMap(const ZsfPageMapInfo& descriptor, std::uint64_t fileSize, int copy);
    ZsfStatus writeHeaderBlock(ZsfFileHeader2007& record);
    ZsfStatus readHeaderBlock(std::uint64_t offset, ZsfFileHeader2007& record);
    ZsfStatus readOldHeaderBlock(std::uint64_t offset, std::array<std::uint64_t, 29>& record);

private:
    /// The steps of reading the structure: the header record from either copy of the header block, the page map
    /// with its own pages, and the section map.
    ZsfStatus readHeaderRecord(bool older, std::uint64_t size, ZsfFileHeader2007& record);
    ZsfStatus readPageMapOf(const ZsfFileHeader2007& record, std::uint64_t size,
                            std::array<std::uint64_t, 9>& sectionMap);
    ZsfStatus readSectionMapOf(const std::array<std::uint64_t, 9>& sectionMap);
    ZsfStatus openFile(kodb::platform::File* file, std::unique_ptr<kodb::platform::File> owned, ZsfClientStream* client,
                       std::uint32_t access);
    ZsfStatus finishWrites(bool drop);
    void resetToDefaults();
    void releaseFile();
    bool mAttached = false;
};

/// The ten bit positions of the stamp in random header fields.
std::uint64_t embedStamp(std::uint64_t word, std::uint32_t stamp);
std::uint32_t stampOf(std::uint64_t word);

/// The system-section form (page map and section map): copies of the stored bytes, coded, and read back.
struct SystemSection
{
    std::uint64_t dataCheck = 0, storedCheck = 0, dataSize = 0, storedSize = 0, copies = 0;
};

} // namespace kodb::container
