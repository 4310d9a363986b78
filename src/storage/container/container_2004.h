#pragma once

#include "foundation/basics/little_endian.h"
#include "storage/container/container_common.h"
#include "storage/container/page_space.h"

#include <kodb/platform/files/file.h>
#include <kodb/storage/container/paged_container.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kodb::container {

using kodb::platform::SystemError;

/// A page or gap of the 2004 layout. Its list in file order and its tree of gaps by size are those of the other
/// layout's page table: the node's offset is the page's address in the page area, its number the page's id.
using ZsfPageNode2004 = ZsfPageNode;

/// The fields of the 2004 header block, unscrambled.
struct Header2004
{
    std::uint32_t headerSize = 108; ///< the block's size; nothing else is read
    std::uint32_t headerKind = 4;   ///< the layout's kind; nothing else is read
    std::int32_t rootGapId = 0, largestGapId = 0, smallestGapId = 0, firstNodeId = 0, lastNodeId = 0;
    std::int64_t pagesEnd = 0, headerCopyOffset = 0;
    std::uint32_t gapCount = 0, pageCount = 0, pageAlignment = 32, pageAreaOffset = 128, minGapSize = 64;
    std::int32_t pageMapId = 0;
    std::int64_t pageMapAddress = 0;
    std::int32_t sectionMapId = 0, maxPageId = 0, maxGapId = 0;
};

inline constexpr std::size_t kHeader2004Size = 108;

/// The scramble sequence of the header and the filler of holes.
const std::array<std::uint8_t, 256>& scrambleSequence2004();

/// Packs and scrambles a header block; the reverse checks magic, size, kind and CRC (fileCorrupt otherwise).
void encodeHeader2004(const Header2004& header, std::uint8_t* block);
SystemError decodeHeader2004(const std::uint8_t* block, Header2004& header);
/// The range checks of a header that is about to be used (fileCorrupt when one fails).
SystemError checkHeaderRanges2004(const Header2004& header);

/// The file under a 2004-layout container: its handle, end and the page space.
class ZsfFile2004
{
public:
    kodb::platform::File* file = nullptr;
    std::unique_ptr<kodb::platform::File> owned;
    std::uint64_t headerPosition = 0; ///< H
    std::uint64_t fileEnd = 0;
    bool writable = false;
    SystemError lastError = SystemError::success;
    std::uint32_t errorCount = 0;
    ZsfPageTable space;
    ZsfPageNode2004* pageMapNode = nullptr;
    ZsfPageNode2004* sectionMapNode = nullptr;
    Header2004 header;
    std::unordered_map<std::int32_t, ZsfPageNode2004*> pagesById; ///< while the maps are loaded
    std::unordered_set<std::int32_t> pagesClaimed;

    std::uint64_t pageAreaStart() const { return headerPosition + 128; }
    SystemError readAt(std::uint64_t offset, void* buffer, std::size_t size);
    /// Reads and checks the header block at a position, or at H when it is 0, with the range checks of its fields:
    /// handleEof (and the template) when the file ends first, fileCorrupt when the block is damaged.
    SystemError readHeader(std::uint64_t position);
    SystemError writeAt(std::uint64_t offset, const void* data, std::size_t size);
};

class ZsfContainer2004;

struct PageSlot2004
{
    ZsfPageNode2004* node = nullptr;
    std::uint32_t storedSize = 0;
    std::unique_ptr<std::uint8_t[]> buffer;
    PageSlot2004* newer = nullptr;
    PageSlot2004* older = nullptr;
    bool dirty = false;
    std::uint64_t streamOffset = 0;
};

class ZsfStream2004 final : public ZsfContainerStream
{
public:
    explicit ZsfStream2004(ZsfContainer2004& container) : mContainer(container) {}
    ~ZsfStream2004() override;

    ZsfStatus write(const void* buffer, std::uint32_t length) override;
    ZsfStatus read(void* buffer, std::uint32_t& length) override;
    ZsfStatus seek(std::int64_t offset, std::uint32_t origin) override;
    ZsfStatus truncate() override;
    ZsfStatus discardRange(std::uint64_t from, std::uint64_t to) override;
    ZsfStatus tell(std::uint64_t* position) override;
    ZsfStatus getSize(std::uint64_t* size) override;
    std::uint32_t pageSize() const override { return mPageSize; }
    void setLevel(std::uint32_t level) override;
    std::uint32_t level() const override { return mLevel; }
    ZsfStatus getInfo(ZsfStreamInfo* info) override;
    void setOption(bool option) override { mOption = option; }
    void setCacheLimit(std::int64_t bytes) override { mCacheLimit = bytes < 0 ? 0 : std::uint64_t(bytes); }
    ZsfStatus flush(bool drop) override;
    const char16_t* name() const override { return mName.c_str(); }
    std::uint32_t id() const override { return mId; }
    ZsfStatus nextPage(const std::uint8_t** data, std::uint32_t* size, std::uint64_t* offset) override;
    ZsfStatus pageFileOffset(std::uint64_t* position) override;
    void setTransform(KoFsStreamCallBack* transform) override { mTransform = transform; }
    std::uint32_t setFlags(std::uint32_t mask, std::uint32_t value) override;
    std::uint32_t flags() const override { return mFlags; }
    void setAccess(std::uint32_t mask) override;

    // For the container and its maps.
    std::u16string mName;
    std::uint32_t mId = 0;
    std::uint64_t mSize = 0;
    std::uint64_t mPosition = 0;
    std::uint32_t mPageSize = 29696;
    std::uint32_t mLevel = 1;
    std::uint32_t mMethod = 2;
    std::uint32_t mAccess = kZsfRead | kZsfWrite;
    std::uint32_t mFlags = 0;
    std::uint64_t mCacheLimit = 0x200000;
    bool mOption = true;
    bool mDirectAddressing = false;

    PageSlot2004& slot(std::uint64_t index);
    PageSlot2004* findSlot(std::uint64_t index) const;
    template <typename Visit>
    void forEachSlot(Visit&& visit) const
    {
        for (const auto& [b, block] : mBlocks)
            for (std::size_t i = 0; i < 256; ++i)
                visit(std::uint64_t(b) * 256 + i, (*block)[i]);
    }
    /// Frees every stored page and cached buffer: the stream becomes empty.
    void releaseAll();
    /// Drops cached buffers without writing them (a close after a failure).
    void dropCache();

private:
    ZsfStatus loadForRead(std::uint64_t index, PageSlot2004*& out, bool& hole);
    ZsfStatus loadForWrite(std::uint64_t index, PageSlot2004*& out);
    ZsfStatus obtainBuffer(PageSlot2004& slot);
    void makeNewest(PageSlot2004& slot);
    void unlinkCache(PageSlot2004& slot);
    void releaseSlot(PageSlot2004& slot);
    ZsfStatus zeroRange(std::uint64_t from, std::uint64_t to);

    ZsfContainer2004& mContainer;
    KoFsStreamCallBack* mTransform = nullptr;
    /// Blocks of 256 slots by block number, made on first use, so that sparse streams stay small.
    std::map<std::uint64_t, std::unique_ptr<std::array<PageSlot2004, 256>>> mBlocks;
    PageSlot2004* mNewest = nullptr;
    PageSlot2004* mOldest = nullptr;
    std::uint64_t mCachedBytes = 0;
    std::vector<std::uint8_t> mRawPage;

    friend class ZsfContainer2004;
};

class ZsfContainer2004 final : public ZsfNarrowEntries
{
public:
    ZsfContainer2004();
    ~ZsfContainer2004() override;

    ZSF_CONTAINER_FILE_OVERRIDES;
    bool isOpen() const override { return mFile != nullptr; }
    void setCompression(std::uint32_t method) override;
    std::uint32_t compression() const override { return mDefaultMethod; }
    void setLevel(std::uint32_t level) override { mDefault.setLevel(level); }
    std::uint32_t level() const override { return mDefault.level(); }
    void setPageSize(std::uint64_t bytes) override;
    void setCacheLimit(std::int64_t bytes) override;
    void setAlignment(std::uint32_t bytes) override;
    std::uint32_t alignment() const override { return mAlignment; }
    void setDefaultStreamOption(bool option) override { mDefault.setOption(option); }
    std::uint64_t pageSize() const override { return mDefaultPageSize; }
    void setHeaderOffset(std::int64_t bytes) override;
    std::int64_t headerOffset() const override { return mHeaderOffset; }
    ZsfStatus getStatistics(ZsfStatistics* statistics) override;
    ZsfStatus getStatisticsLong(ZsfStatisticsLong* statistics) override;
    ZsfStatus getStreamInfo(std::int32_t index, ZsfStreamInfo* info) override;
    void invalidatePosition() override {}
    ZsfStatus writeRaw(const void* buffer, std::int32_t length, std::int32_t offset) override;
    ZsfStatus readRaw(void* buffer, std::int32_t length, std::int32_t offset) override;
    ZsfStatus findStream(const char16_t* name, std::uint32_t id, ZsfContainerStream** stream) override;
    ZsfStatus openStream(const char16_t* name, std::uint32_t* id, std::uint32_t access, ZsfDisposition disposition,
                         ZsfContainerStream** stream, std::uint32_t method, std::uint32_t pageSize,
                         std::uint32_t flags) override;
    ZsfStatus deleteStream(const char16_t* name, std::uint32_t id) override;
    void setObserver(ZsfContainerObserver* observer) override { mObserver = observer; }
    std::uint32_t setFlags(std::uint32_t mask, std::uint32_t value) override;
    std::uint32_t flags() const override { return mFlags; }
    void setKey(const std::uint8_t*) override {}
    bool verifyOrigin() override { return true; }
    void enableStreamTransforms(bool) override {}
    ZsfStatus lastError() const override;
    std::uint32_t errorCount() const override;

    /// Opens over the file with the header read at an explicit position (0: at H). Used by salvage.
    ZsfStatus openAt(kodb::platform::File* file, std::unique_ptr<kodb::platform::File> owned, std::uint32_t access,
                     std::uint64_t headerPosition);

    // For the streams and maps.
    std::recursive_mutex mLock;
    std::unique_ptr<ZsfFile2004> mFile;
    ZsfStream2004 mDefault;
    std::vector<std::unique_ptr<ZsfStream2004>> mStreams; ///< behind the default stream, in order
    std::uint32_t mDefaultMethod = 2;
    std::uint32_t mDefaultPageSize = 29696;
    std::uint32_t mAlignment = 32;
    std::int64_t mCacheLimit = 0x200000;
    std::int64_t mHeaderOffset = 0;
    std::uint32_t mAccess = 0;
    bool mModified = false;
    ZsfContainerObserver* mObserver = nullptr;
    std::uint32_t mFlags = 0;
    std::uint32_t mNextStreamId = 1;
    std::vector<std::uint8_t> mZeroPage;
    std::vector<std::uint8_t> mWork;
    std::vector<std::uint8_t> mDictionary;

    bool writable() const { return (mAccess & kZsfWrite) != 0; }
    std::vector<ZsfStream2004*> streamsInOrder();
    ZsfStream2004* lookup(const char16_t* name, std::uint32_t id);
    void sizeWorkBuffers(std::uint32_t pageSize);

    ZsfStatus writeDataPage(ZsfStream2004& stream, PageSlot2004& slot, std::uint64_t index);
    ZsfStatus readDataPage(ZsfStream2004& stream, PageSlot2004& slot, std::uint8_t* into);

    ZsfStatus loadPageMap();
    ZsfStatus loadSectionMap();
    ZsfStatus writeMaps();
    ZsfStatus writeHeader();

private:
    ZsfStatus flushAll();
    void reset();
};

/// Compression of the 2004 layout by method: 1 stored, 2 LZO1Y, 3 refused (0xFFFFFFFF), others stored.
std::uint32_t compressPage(std::vector<std::uint8_t>& dictionary, std::uint8_t* out, std::size_t& outSize,
                           const std::uint8_t* in, std::size_t inSize, std::uint32_t method);
std::uint32_t decompressPage(std::uint8_t* out, std::size_t& outSize, const std::uint8_t* in, std::size_t inSize,
                             std::uint32_t method);
/// Adler-32 started from a value (0 for the layout's checks).
std::uint32_t adler2004(std::uint32_t start, const std::uint8_t* bytes, std::size_t size);

} // namespace kodb::container
