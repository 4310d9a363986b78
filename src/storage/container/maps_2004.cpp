#include "storage/container/container_2004.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace kodb::container {

namespace {

constexpr std::uint32_t kPageMapType = 0x4B6F0E3B;
constexpr std::uint32_t kSectionMapType = 0x4B6F003B;
constexpr std::size_t kSystemHeader = 20;
constexpr std::size_t kDescriptor = 96;
constexpr std::size_t kPageEntry = 16;

std::size_t lzoBound(std::size_t n)
{
    return n + n / 8 + 256;
}

struct SystemPage
{
    std::uint32_t pageType = 0, dataSize = 0, storedSize = 0, method = 0, checksum = 0;
};

// Reads and checks a system page at a node: its type, that it fits the node and the file, and its checksum;
// then decodes its data to exactly dataSize bytes.
ZsfStatus readSystemPage(ZsfFile2004& f, const ZsfPageNode2004& node, std::uint32_t type,
                         std::vector<std::uint8_t>& data)
{
    std::uint8_t head[kSystemHeader];
    const std::uint64_t at = f.pageAreaStart() + node.offset;
    if (auto error = f.readAt(at, head, sizeof head); !platform::succeeded(error))
        return error == SystemError::handleEof ? SystemError::fileCorrupt : error;
    SystemPage page{loadLe32(head), loadLe32(head + 4), loadLe32(head + 8), loadLe32(head + 12), loadLe32(head + 16)};
    if (page.pageType != type || std::uint64_t(page.storedSize) + 2 * kSystemHeader > node.size ||
        std::uint64_t(page.dataSize) > std::uint64_t(page.storedSize) * 256 + 4096)
        return SystemError::fileCorrupt;
    std::vector<std::uint8_t> stored;
    try {
        stored.resize(page.storedSize);
        data.assign(page.dataSize, 0);
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    if (auto error = f.readAt(at + kSystemHeader, stored.data(), stored.size()); !platform::succeeded(error))
        return error == SystemError::handleEof ? SystemError::fileCorrupt : error;
    storeLe32(head + 16, 0);
    if (adler2004(adler2004(0, head, sizeof head), stored.data(), stored.size()) != page.checksum)
        return SystemError::fileCorrupt;
    std::size_t produced = data.size();
    const std::uint32_t result = decompressPage(data.data(), produced, stored.data(), stored.size(), page.method);
    if (result != 0 || produced != data.size())
        return SystemError::fileCorrupt;
    return SystemError::success;
}

// Writes a system page into a node: header, data and trailer.
ZsfStatus writeSystemPage(ZsfFile2004& f, const ZsfPageNode2004& node, std::uint32_t type, std::uint32_t dataSize,
                          std::uint32_t method, const std::uint8_t* stored, std::uint32_t storedSize)
{
    std::vector<std::uint8_t> page(kSystemHeader * 2 + storedSize);
    storeLe32(page.data(), type);
    storeLe32(page.data() + 4, dataSize);
    storeLe32(page.data() + 8, storedSize);
    storeLe32(page.data() + 12, method);
    std::memcpy(page.data() + kSystemHeader, stored, storedSize);
    storeLe32(page.data() + 16, adler2004(adler2004(0, page.data(), kSystemHeader), stored, storedSize));
    std::uint8_t* trailer = page.data() + kSystemHeader + storedSize;
    storeLe32(trailer, type);
    storeLe32(trailer + 12, 2);
    return f.writeAt(f.pageAreaStart() + node.offset, page.data(), page.size());
}

ZsfPageNode2004* claimPage(ZsfFile2004& f, std::int32_t id)
{
    const auto found = f.pagesById.find(id);
    if (found == f.pagesById.end() || !f.pagesClaimed.insert(id).second)
        return nullptr;
    return found->second;
}

} // namespace

// Builds the page list from the stored map. Every id and link is checked against the header's counters; the gap
// tree is built afresh from the gaps rather than trusted from the file.
ZsfStatus ZsfContainer2004::loadPageMap()
{
    ZsfFile2004& f = *mFile;
    const Header2004& h = f.header;
    if (h.pageCount == 0 && h.gapCount == 0)
        return SystemError::success;
    std::unordered_set<std::int32_t> gapsSeen;
    // The map's node is not known before the map is read: it may take what the file holds from its address on,
    // and no more, so that a size it claims is measured against the file before anything is allocated for it.
    std::uint64_t end = 0;
    if (auto error = f.file->size(end); !platform::succeeded(error))
        return error;
    ZsfPageNode2004 probe;
    probe.offset = std::uint64_t(h.pageMapAddress);
    if (probe.offset > end || f.pageAreaStart() > end - probe.offset)
        return SystemError::fileCorrupt;
    probe.size = end - f.pageAreaStart() - probe.offset;
    std::vector<std::uint8_t> data;
    if (auto error = readSystemPage(f, probe, kPageMapType, data); !platform::succeeded(error))
        return error;
    std::size_t at = 0;
    const std::uint64_t total = std::uint64_t(h.pageCount) + h.gapCount;
    try {
        for (std::uint64_t n = 0; n < total; ++n) {
            if (at + 8 > data.size())
                return SystemError::fileCorrupt;
            const std::int32_t id = std::int32_t(loadLe32(data.data() + at));
            const std::int32_t size = std::int32_t(loadLe32(data.data() + at + 4));
            if (size <= 0 || std::uint32_t(size) % f.space.alignment != 0)
                return SystemError::fileCorrupt;
            if (id > 0 && id <= h.maxPageId && !f.pagesById.count(id)) {
                f.pagesById[id] = f.space.appendLoaded(std::uint64_t(size), id);
                at += 8;
            } else if (id < 0 && -std::int64_t(id) <= h.maxGapId && !gapsSeen.count(id)) {
                if (at + 24 > data.size())
                    return SystemError::fileCorrupt;
                for (int link = 0; link < 4; ++link) {
                    const std::int32_t linked = std::int32_t(loadLe32(data.data() + at + 8 + 4 * link));
                    if (linked > 0 || -std::int64_t(linked) > h.maxGapId)
                        return SystemError::fileCorrupt;
                }
                gapsSeen.insert(id);
                f.space.appendLoaded(std::uint64_t(size), id);
                at += 24;
            } else {
                return SystemError::fileCorrupt;
            }
        }
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    if (f.space.end != std::uint64_t(h.pagesEnd) || f.space.pageCount != h.pageCount ||
        (f.space.last() && f.space.last()->isGap()))
        return SystemError::fileCorrupt;
    f.space.lastPageNumber = h.maxPageId;
    f.space.lastGapNumber = h.maxGapId;
    f.space.rebuild();
    if (h.pageMapId != 0) {
        f.pageMapNode = claimPage(f, h.pageMapId);
        if (!f.pageMapNode || f.pageMapNode->offset != std::uint64_t(h.pageMapAddress))
            return SystemError::fileCorrupt;
    }
    if (h.sectionMapId != 0 && !(f.sectionMapNode = claimPage(f, h.sectionMapId)))
        return SystemError::fileCorrupt;
    return SystemError::success;
}

ZsfStatus ZsfContainer2004::loadSectionMap()
{
    ZsfFile2004& f = *mFile;
    mDefault.mPageSize = mDefaultPageSize;
    mDefault.mAccess = mAccess;
    if (!f.sectionMapNode)
        return SystemError::success;
    std::vector<std::uint8_t> data;
    if (auto error = readSystemPage(f, *f.sectionMapNode, kSectionMapType, data); !platform::succeeded(error))
        return error;
    if (data.size() < 20)
        return SystemError::fileCorrupt;
    const std::uint32_t streamCount = loadLe32(data.data());
    const std::uint32_t method = loadLe32(data.data() + 4), pageSize = loadLe32(data.data() + 8);
    if (streamCount == 0 || streamCount > (data.size() - 20) / kDescriptor || pageSize < 128 || pageSize > 0x1000000 ||
        pageSize % 128 != 0)
        return SystemError::fileCorrupt;
    mDefaultMethod = method;
    mDefaultPageSize = pageSize;
    mFlags = loadLe32(data.data() + 12);
    mNextStreamId = loadLe32(data.data() + 16);
    std::size_t at = 20;
    try {
        for (std::uint32_t s = 0; s < streamCount; ++s) {
            if (at + kDescriptor > data.size())
                return SystemError::fileCorrupt;
            const std::uint8_t* d = data.data() + at;
            const std::uint64_t size = loadLe64(d);
            const std::uint32_t entries = loadLe32(d + 8), streamPageSize = loadLe32(d + 12);
            if (streamPageSize < 128 || streamPageSize > 0x1000000 || size > (1ull << 48) ||
                entries > (data.size() - at - kDescriptor) / kPageEntry)
                return SystemError::fileCorrupt;
            ZsfStream2004* stream = &mDefault;
            if (s > 0) {
                mStreams.push_back(std::make_unique<ZsfStream2004>(*this));
                stream = mStreams.back().get();
            }
            stream->mSize = size;
            stream->mPageSize = streamPageSize;
            stream->mLevel = loadLe32(d + 16);
            stream->mMethod = loadLe32(d + 20);
            stream->mId = loadLe32(d + 24);
            stream->mFlags = loadLe32(d + 28);
            stream->mName = widenStoredName(d + 32, 64);
            stream->mAccess = mAccess;
            stream->mCacheLimit = std::uint64_t(std::max<std::int64_t>(mCacheLimit, 0));
            at += kDescriptor;
            std::uint64_t lastOffset = 0;
            for (std::uint32_t e = 0; e < entries; ++e, at += kPageEntry) {
                const std::uint8_t* entry = data.data() + at;
                const std::int32_t id = std::int32_t(loadLe32(entry));
                const std::uint32_t storedSize = loadLe32(entry + 4);
                const std::uint64_t offset = loadLe64(entry + 8);
                if (offset % streamPageSize != 0 || offset >= size || (e > 0 && offset <= lastOffset))
                    return SystemError::fileCorrupt;
                lastOffset = offset;
                if (id == 0)
                    continue;
                ZsfPageNode2004* node = claimPage(f, id);
                if (!node || std::uint64_t(storedSize) + 32 > node->size)
                    return SystemError::fileCorrupt;
                PageSlot2004& slot = stream->slot(offset / streamPageSize);
                slot.node = node;
                slot.storedSize = storedSize;
                slot.streamOffset = offset;
            }
            sizeWorkBuffers(streamPageSize);
        }
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    sizeWorkBuffers(mDefaultPageSize);
    return SystemError::success;
}

// The section map, then the page map (which lists its own page), both framed as system pages.
ZsfStatus ZsfContainer2004::writeMaps()
{
    ZsfFile2004& f = *mFile;
    ZsfPageTable& space = f.space;
    try {
        if (f.pageMapNode)
            space.releasePage(std::exchange(f.pageMapNode, nullptr));
        if (f.sectionMapNode)
            space.releasePage(std::exchange(f.sectionMapNode, nullptr));
        space.renumber();
        const std::vector<ZsfStream2004*> streams = streamsInOrder();
        std::size_t storedPages = 0;
        for (ZsfStream2004* stream : streams)
            stream->forEachSlot([&](std::uint64_t, const PageSlot2004& slot) { storedPages += slot.node != nullptr; });
        if (storedPages > 0 || streams.size() > 1) {
            std::vector<std::uint8_t> data(20 + streams.size() * kDescriptor + storedPages * kPageEntry);
            storeLe32(data.data(), std::uint32_t(streams.size()));
            storeLe32(data.data() + 4, mDefaultMethod);
            storeLe32(data.data() + 8, mDefaultPageSize);
            storeLe32(data.data() + 12, mFlags);
            storeLe32(data.data() + 16, mNextStreamId);
            std::size_t at = 20;
            for (ZsfStream2004* stream : streams) {
                std::uint8_t* d = data.data() + at;
                std::uint32_t entries = 0;
                stream->forEachSlot([&](std::uint64_t, const PageSlot2004& slot) { entries += slot.node != nullptr; });
                storeLe64(d, stream->mSize);
                storeLe32(d + 8, entries);
                storeLe32(d + 12, stream->mPageSize);
                storeLe32(d + 16, stream->mLevel);
                storeLe32(d + 20, stream->mMethod);
                storeLe32(d + 24, stream->mId);
                storeLe32(d + 28, stream->mFlags);
                narrowName(stream->mName, d + 32, 64);
                at += kDescriptor;
                stream->forEachSlot([&](std::uint64_t index, const PageSlot2004& slot) {
                    if (!slot.node)
                        return;
                    storeLe32(data.data() + at, std::uint32_t(slot.node->number));
                    storeLe32(data.data() + at + 4, slot.storedSize);
                    storeLe64(data.data() + at + 8, index * stream->mPageSize);
                    at += kPageEntry;
                });
            }
            std::vector<std::uint8_t> packed(lzoBound(data.size()));
            std::size_t packedSize = 0;
            const std::uint32_t result =
                compressPage(mDictionary, packed.data(), packedSize, data.data(), data.size(), mDefaultMethod);
            if (result != 0)
                return ZsfStatus(result);
            f.sectionMapNode = space.allocatePage(packedSize + 2 * kSystemHeader);
            if (auto error = writeSystemPage(f, *f.sectionMapNode, kSectionMapType, std::uint32_t(data.size()),
                                             mDefaultMethod, packed.data(), std::uint32_t(packedSize));
                !platform::succeeded(error))
                return error;
        }
        // The page map's own page must be listed in it, so it is placed before the list is made.
        const std::uint64_t estimate = 8 * (space.pageCount + 3 * space.gapCount) + 64;
        f.pageMapNode = space.allocatePage(estimate + estimate / 8 + 256 + 2 * kSystemHeader);
        std::vector<std::uint8_t> list;
        list.reserve(8 * space.pageCount + 24 * space.gapCount);
        auto put = [&](std::int64_t v) {
            const std::size_t at = list.size();
            list.resize(at + 4);
            storeLe32(list.data() + at, std::uint32_t(std::int32_t(v)));
        };
        auto idOf = [](const ZsfPageNode2004* node) { return node ? node->number : 0; };
        for (const ZsfPageNode2004* node = space.first(); node; node = node->next) {
            put(node->number);
            put(std::int64_t(node->size));
            if (node->isGap()) {
                put(idOf(node->parent));
                put(idOf(node->left));
                put(idOf(node->right));
                put(idOf(node->sameSize));
            }
        }
        std::vector<std::uint8_t> packed(lzoBound(list.size()));
        std::size_t packedSize = 0;
        if (auto result = compressPage(mDictionary, packed.data(), packedSize, list.data(), list.size(), 2))
            return ZsfStatus(result);
        if (packedSize + 2 * kSystemHeader > f.pageMapNode->size)
            return SystemError::notEnoughMemory;
        return writeSystemPage(f, *f.pageMapNode, kPageMapType, std::uint32_t(list.size()), 2, packed.data(),
                               std::uint32_t(packedSize));
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
}

} // namespace kodb::container
