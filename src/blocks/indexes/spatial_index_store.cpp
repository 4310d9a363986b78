// The byte stream in which a spatial index keeps its tree in files: node records with their item lists in
// coded chunks.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>

#include "blocks/indexes/spatial_index_imp.h"

#include <algorithm>

namespace kodb::indexes {
namespace {

// A record is a start mark, a code, sometimes a box, the item chunks, the child records nested
// whole, and an end mark. One kStoreEnd follows the root's record. An empty tree takes 18 bytes:
// start, code, 12 for the box, two zeros for no items, end and store end.
enum Mark : std::uint8_t {
    kStoreEnd = 0,
    kNodeStart = 1,
    kNodeEnd = 2,
};
// The root has no parent to derive a box from, so its code lies above kLargestCellCode, which
// makes putNode write its box out.
constexpr std::uint8_t kRootCode = 255;
// Cell codes fill six bits, the ones childBox takes apart; a higher code gives no cell, so its
// record carries its box.
constexpr std::uint8_t kLargestCellCode = 63;
// A chunk's room, by how many items are still to be coded; a chunk takes items while the room minus this keeps
// them.
constexpr std::size_t kChunkReserve = 17;
// Cells stop shrinking long before a tree is this deep; deeper nesting is damage.
constexpr int kDeepestNode = 64;

void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putBox(std::vector<std::uint8_t>& out, const QuantizedBox& box)
{
    for (int axis = 0; axis < 3; ++axis) {
        put16(out, box.min[axis]);
        put16(out, box.max[axis]);
    }
}

// Seven bits to a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
// codedUnsigned is the inverse.
void putUnsigned(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// With kChunkReserve taken off, a chunk may grow to 15 bytes for up to 12 items left, 47 for 13 to
// 28, and 239 beyond that, its two length bytes included.
std::size_t roomFor(std::size_t remaining)
{
    if (remaining < 13)
        return 32;
    return remaining > 28 ? 256 : 64;
}

// The items of a node, by handle, in chunks; then the two zero bytes that end them.
void putItems(std::vector<std::uint8_t>& out, std::vector<std::uint64_t> handles)
{
    // Only differences between neighbours are coded, and they are unsigned, so the handles must
    // ascend; a duplicate simply codes as 0.
    std::sort(handles.begin(), handles.end());
    std::size_t next = 0;
    while (next < handles.size()) {
        const std::size_t room = roomFor(handles.size() - next);
        std::vector<std::uint8_t> coded;
        // Each chunk starts again from zero, so its first item is the full handle and the chunk
        // decodes without the one before it. readItems resets its running handle in the same way.
        std::uint64_t previous = 0;
        std::uint16_t count = 0;
        while (next < handles.size() && count < 0xFFFF) {
            std::vector<std::uint8_t> item;
            putUnsigned(item, handles[next] - previous);
            item.push_back(0); // the value difference: the index keeps 0 for every item
            // The first item goes in untested, because a chunk without items would write count 0
            // and be read as the end of the list.
            if (count > 0 && 2 + coded.size() + item.size() > room - kChunkReserve)
                break;
            coded.insert(coded.end(), item.begin(), item.end());
            previous = handles[next];
            ++next;
            ++count;
        }
        // The count is written low byte first but the length high byte first, and the length
        // counts its own two bytes. Handles 10, 11 and 12 hex give 03 00, 00 08, 10 00 01 00 01
        // 00, then the filler.
        put16(out, count);
        const auto length = static_cast<std::uint16_t>(2 + coded.size());
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length & 0xFF));
        out.insert(out.end(), coded.begin(), coded.end());
        put16(out, 0); // filler
    }
    put16(out, 0);
}

// Writes what the node holds in memory and does not look at `stored`. A node still waiting for
// loadNode would go out without its items and children, so loadSubtree has to come first.
void putNode(std::vector<std::uint8_t>& out, const TreeNode& node, std::uint8_t code, bool oldEncoding)
{
    out.push_back(kNodeStart);
    out.push_back(code);
    // The reader makes the same choice in readHeader; if the two tests differ, every byte after
    // the code is misread.
    if (code > kLargestCellCode || oldEncoding)
        putBox(out, node.box);
    std::vector<std::uint64_t> handles;
    handles.reserve(node.items.size());
    for (const auto& item : node.items)
        handles.push_back(KoDbHandleTable::handleOf(item.second.stub()).value());
    putItems(out, std::move(handles));
    for (const auto& child : node.children)
        putNode(out, *child, child->code, oldEncoding);
    out.push_back(kNodeEnd);
}

// Reads the stream from a position; every read is checked against what is left.
class StoreReader
{
public:
    // Keeps a view and no copy, so the bytes must outlive the reader. The encoding is not marked
    // in the stream and must be the one given to encodeTree.
    StoreReader(std::span<const std::uint8_t> bytes, bool oldEncoding) : mBytes(bytes), mOld(oldEncoding) {}

private:
    bool byte(std::uint8_t& value)
    {
        if (mAt >= mBytes.size())
            return false;
        value = mBytes[mAt++];
        return true;
    }
    bool little16(std::uint16_t& value)
    {
        std::uint8_t low = 0, high = 0;
        if (!byte(low) || !byte(high))
            return false;
        value = static_cast<std::uint16_t>(low | (high << 8));
        return true;
    }
    // Used for the chunk length alone; the other 16-bit values of the stream are low byte first.
    bool big16(std::uint16_t& value)
    {
        std::uint8_t low = 0, high = 0;
        if (!byte(high) || !byte(low))
            return false;
        value = static_cast<std::uint16_t>(low | (high << 8));
        return true;
    }
    bool peek(std::uint8_t& value) const
    {
        if (mAt >= mBytes.size())
            return false;
        value = mBytes[mAt];
        return true;
    }

    static bool codedUnsigned(std::span<const std::uint8_t> coded, std::size_t& at, std::uint64_t& value)
    {
        value = 0;
        // Ten bytes at most, with shifts 0 to 63; a tenth byte that still asks for more is
        // refused. AC 02 gives 44 + (2 << 7) = 300.
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= coded.size())
                return false;
            const std::uint8_t b = coded[at++];
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

    // Sign and magnitude: the last byte holds six bits of magnitude and the sign in bit 6.
    static bool codedSigned(std::span<const std::uint8_t> coded, std::size_t& at, std::int64_t& value)
    {
        // Examples: 45 hex has bit 6 set and magnitude 5, so it reads as -5; C8 01 reads as 72 +
        // (1 << 7) = 200.
        std::uint64_t magnitude = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= coded.size())
                return false;
            const std::uint8_t b = coded[at++];
            if ((b & 0x80) != 0) {
                magnitude |= static_cast<std::uint64_t>(b & 0x7F) << shift;
                continue;
            }
            magnitude |= static_cast<std::uint64_t>(b & 0x3F) << shift;
            value = (b & 0x40) != 0 ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
            return true;
        }
        return false;
    }

public:
    // The chunks of a node's items up to the two zero bytes that end them: each handle into `handles` when given,
    // else only counted.
    Tarn::ErrorStatus readItems(std::vector<std::uint64_t>* handles, std::int32_t& counted)
    {
        for (;;) {
            std::uint16_t count = 0;
            if (!little16(count))
                return Tarn::eInvalidInput;
            if (count == 0)
                return Tarn::eOk;
            std::uint16_t length = 0;
            // Length 8 means six coded bytes, and with the filler eight bytes must be left. A
            // length below 2 is refused first, as taking 2 from it would wrap around in the
            // subspan below.
            if (!big16(length) || length < 2 || mBytes.size() - mAt < length - 2u + 2u)
                return Tarn::eInvalidInput;
            const std::span<const std::uint8_t> coded = mBytes.subspan(mAt, length - 2u);
            // The position moves by the stated length and not by what decoding uses up, so the
            // next chunk is found even when the items are only counted.
            mAt += length - 2u + 2u; // the coded items and the filler
            counted += count;
            if (!handles)
                continue;
            std::size_t at = 0;
            std::uint64_t handle = 0;
            for (std::uint16_t i = 0; i < count; ++i) {
                std::uint64_t step = 0;
                std::int64_t value = 0;
                // The second number is read to get past it and then dropped; the handles come from
                // the steps alone.
                if (!codedUnsigned(coded, at, step) || !codedSigned(coded, at, value))
                    return Tarn::eInvalidInput;
                handle += step;
                handles->push_back(handle);
            }
        }
    }

    // The start mark, the code and the box of a node record; the box of a child that the code gives comes from its
    // parent's.
    Tarn::ErrorStatus readHeader(const QuantizedBox& parent, bool root, std::uint8_t& code, QuantizedBox& box)
    {
        std::uint8_t mark = 0;
        if (!byte(mark) || mark != kNodeStart || !byte(code))
            return Tarn::eInvalidInput;
        // In the old encoding the root's code byte may hold anything; it is replaced so that the
        // check below and the caller see one root code.
        if (root && mOld)
            code = kRootCode;
        // Refuses both a root with a cell code and a root code on a nested record.
        if (root != (code == kRootCode))
            return Tarn::eInvalidInput;
        if (code > kLargestCellCode || mOld) {
            for (int axis = 0; axis < 3; ++axis)
                if (!little16(box.min[axis]) || !little16(box.max[axis]))
                    return Tarn::eInvalidInput;
        } else
            box = childBox(parent, code);
        return box.isValid() ? Tarn::eOk : Tarn::eInvalidInput;
    }

    // A whole node record, its children with it. The survey counts the items and notes every record's extent.
    Tarn::ErrorStatus readNode(const QuantizedBox& parent, bool root, int depth, TreeSurvey& survey)
    {
        // Nesting is recursion here, so the limit also bounds the stack that a damaged stream can
        // use. The root is at depth 0.
        if (depth > kDeepestNode)
            return Tarn::eInvalidInput;
        const auto start = static_cast<std::uint32_t>(mAt);
        std::uint8_t code = 0;
        QuantizedBox box;
        Tarn::ErrorStatus status = readHeader(parent, root, code, box);
        if (status != Tarn::eOk)
            return status;
        if (root)
            survey.rootBox = box;
        // The survey decodes the items too, so that a stream whose chunks do not read is refused whole.
        std::vector<std::uint64_t> handles;
        std::int32_t counted = 0;
        status = readItems(&handles, counted);
        if (status != Tarn::eOk)
            return status;
        // A node without items adds nothing to the reach, however large its box.
        if (counted > 0) {
            survey.items += counted;
            survey.reach.unite(box);
        }
        // The mark is only peeked at, so a child's extent begins at its own start mark. A byte
        // that is neither mark fails in the child's readHeader.
        for (;;) {
            std::uint8_t next = 0;
            if (!peek(next))
                return Tarn::eInvalidInput;
            if (next == kNodeEnd) {
                ++mAt;
                // The extent runs from the start mark to one past the end mark. Children are noted
                // before their parent, so the list is not yet in order of position.
                survey.records.emplace_back(start, static_cast<std::uint32_t>(mAt));
                return Tarn::eOk;
            }
            status = readNode(box, false, depth + 1, survey);
            if (status != Tarn::eOk)
                return status;
        }
    }

    Tarn::ErrorStatus readTree(TreeSurvey& survey)
    {
        // Stands in as the parent's box and is never used, since a root always brings its own.
        QuantizedBox none;
        const Tarn::ErrorStatus status = readNode(none, true, 0, survey);
        if (status != Tarn::eOk)
            return status;
        std::uint8_t end = 0;
        return byte(end) && end == kStoreEnd ? Tarn::eOk : Tarn::eInvalidInput;
    }

    // Takes any position unchecked; one past the end makes the next read fail.
    void seek(std::size_t at) { mAt = at; }
    std::size_t tell() const { return mAt; }
    bool peekMark(std::uint8_t& value) const { return peek(value); }
    void skip() { ++mAt; }

private:
    std::span<const std::uint8_t> mBytes;
    std::size_t mAt = 0;
    bool mOld;
};

} // namespace

QuantizedBox childBox(const QuantizedBox& parent, std::uint8_t code)
{
    QuantizedBox child = parent;
    // Bits 4 and 5 name an axis that stays undivided, 1 to 3 for axes 0 to 2; with 0 all three are
    // halved.
    const std::uint32_t keptAxis = (code >> 4) & 3;
    for (int axis = 0; axis < 3; ++axis) {
        if (keptAxis == static_cast<std::uint32_t>(axis + 1))
            continue;
        const std::uint32_t low = parent.min[axis];
        const std::uint32_t high = parent.max[axis];
        // Bit 3 widens each half past the middle by a sixteenth of the side. For a parent of 0 to
        // 65535 on every axis and code 9, axis 0 runs from 32767 - 4095 = 28672 to 65535, and the
        // other two from 0 to 36862.
        const std::uint32_t overlap = (code & 8) != 0 ? (high - low) >> 4 : 0;
        const std::uint32_t middle = (low + high) >> 1;
        if ((code & (1u << axis)) != 0)
            child.min[axis] = static_cast<std::uint16_t>(middle - overlap);
        else
            child.max[axis] = static_cast<std::uint16_t>(middle + overlap);
    }
    return child;
}

std::vector<std::uint8_t> encodeTree(const TreeNode* root, bool oldEncoding)
{
    std::vector<std::uint8_t> out;
    // Without a root the stream still gets a valid root record, empty and covering the whole
    // range.
    TreeNode empty;
    empty.box.min = {0, 0, 0};
    empty.box.max = {0xFFFF, 0xFFFF, 0xFFFF};
    putNode(out, root ? *root : empty, kRootCode, oldEncoding);
    out.push_back(kStoreEnd);
    return out;
}

Tarn::ErrorStatus surveyTree(std::span<const std::uint8_t> bytes, bool oldEncoding, TreeSurvey& survey)
{
    survey = TreeSurvey();
    const Tarn::ErrorStatus status = StoreReader(bytes, oldEncoding).readTree(survey);
    // readNodeRecord finds children by binary search on the start position, so the records must be
    // sorted.
    std::sort(survey.records.begin(), survey.records.end());
    return status;
}

// Reads one record without going down into its children. The store's records must be surveyTree's
// for these same bytes; `box` is the node's own box, which its children's codes refer to. On
// failure the lists may be partly filled.
Tarn::ErrorStatus readNodeRecord(const TreeStore& store, std::uint32_t position, const QuantizedBox& box,
                                 std::vector<std::uint64_t>& handles, std::vector<StoredChild>& children)
{
    StoreReader reader(store.bytes, store.oldEncoding);
    reader.seek(position);
    std::uint8_t code = 0;
    QuantizedBox own;
    // The root's record opens the stream, so no other node can have position 0.
    const bool root = position == 0;
    if (reader.readHeader(box, root, code, own) != Tarn::eOk)
        return Tarn::eInvalidInput;
    std::int32_t counted = 0;
    if (reader.readItems(&handles, counted) != Tarn::eOk)
        return Tarn::eInvalidInput;
    for (;;) {
        std::uint8_t next = 0;
        if (!reader.peekMark(next))
            return Tarn::eInvalidInput;
        if (next == kNodeEnd)
            return Tarn::eOk;
        StoredChild child;
        child.position = static_cast<std::uint32_t>(reader.tell());
        if (reader.readHeader(box, false, child.code, child.box) != Tarn::eOk)
            return Tarn::eInvalidInput;
        // The 0 sorts before any real end, so the search lands on the record that starts at this
        // position, if there is one.
        const auto record = std::lower_bound(store.records.begin(), store.records.end(),
                                             std::pair<std::uint32_t, std::uint32_t>(child.position, 0));
        if (record == store.records.end() || record->first != child.position)
            return Tarn::eInvalidInput;
        children.push_back(child);
        // Jumps over the child with everything below it, to the next sibling or this node's end
        // mark.
        reader.seek(record->second);
    }
}

namespace {

// Makes a placeholder: code, box and position are known, while items and children wait until
// loadNode finds `stored` set.
std::unique_ptr<TreeNode> storedNode(TreeNode& parent, const StoredChild& child)
{
    auto node = std::make_unique<TreeNode>();
    node->parent = &parent;
    node->code = child.code;
    node->box = child.box;
    node->reach = child.box;
    node->stored = child.position;
    return node;
}

} // namespace

void loadNode(TreeStore& store, TreeNode& node)
{
    if (node.stored < 0)
        return;
    const auto position = static_cast<std::uint32_t>(node.stored);
    // Cleared before reading, so a record that fails is not tried again and a second call cannot
    // add the items twice.
    node.stored = -1;
    store.touched = true;
    std::vector<std::uint64_t> handles;
    std::vector<StoredChild> children;
    // Damage is flagged, but whatever was read before the failure is still put into the node.
    if (readNodeRecord(store, position, node.box, handles, children) != Tarn::eOk)
        store.damaged = true;
    for (const std::uint64_t handle : handles) {
        KoDbObjectId id;
        if (!store.database || store.database->getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk ||
            id.isNull()) {
            store.damaged = true;
            continue;
        }
        // The stream holds no box for a single item, so each gets the whole box of its node, and
        // boxesFromStore records that.
        node.items.emplace_back(node.box, id);
        node.boxesFromStore = true;
    }
    // The children keep the order of their codes; of two with one code, a box goes into the first.
    for (const StoredChild& child : children) {
        // upper_bound lands behind equal codes: children read as 5, 2, 5 end up as 2, 5, 5, the
        // first-read 5 in front.
        auto at = std::upper_bound(node.children.begin(), node.children.end(), child.code,
                                   [](std::uint8_t code, const auto& held) { return code < held->code; });
        node.children.insert(at, storedNode(node, child));
    }
}

// Loads everything below the node. Loaded nodes return at once from loadNode, but their children
// are still visited, as some may be waiting.
void loadSubtree(TreeStore& store, TreeNode& node)
{
    loadNode(store, node);
    for (auto& child : node.children)
        if (child)
            loadSubtree(store, *child);
}

} // namespace kodb::indexes
