// The tries of the drawing history and their breadth-first filing.

#include "formats/history/trie.h"

#include <algorithm>
#include <deque>

namespace kodb::history {

namespace {

// A label is one byte, so a node has at most 256 distinct children; readNodes refuses a larger
// count before it reads any label.
constexpr std::int32_t kMostChildren = 256;

} // namespace

// The root exists from the start, so an empty key leads to node 0 and writeNodes has a node to
// begin with.
KoHsTrieBase::KoHsTrieBase(bool keepIds, bool keepParents) : mNodes(1), mKeepIds(keepIds), mKeepParents(keepParents) {}

std::int32_t KoHsTrieBase::child(std::int32_t node, std::uint8_t label) const
{
    if (node < 0 || node >= nodeCount())
        return -1;
    const auto& list = mNodes[static_cast<std::size_t>(node)].children;
    // The search relies on the ascending order that addChild keeps. It gives the first label not
    // below the wanted one, hence the equality test: among labels 3 and 9, a search for 5 lands on
    // 9 and yields -1.
    const auto at = std::lower_bound(list.begin(), list.end(), label,
                                     [](const auto& entry, std::uint8_t wanted) { return entry.first < wanted; });
    return at != list.end() && at->first == label ? at->second : -1;
}

std::int32_t KoHsTrieBase::addChild(std::int32_t node, std::uint8_t label)
{
    // The node must exist: child answers -1 for a bad node number as well as for a missing label,
    // and the code below indexes mNodes unchecked.
    if (const std::int32_t found = child(node, label); found >= 0)
        return found;
    const std::int32_t made = nodeCount();
    mNodes.emplace_back();
    mNodes.back().parent = node;
    // Taken only after emplace_back, which may move the nodes and would leave an earlier reference
    // dangling.
    auto& list = mNodes[static_cast<std::size_t>(node)].children;
    const auto at = std::lower_bound(list.begin(), list.end(), label,
                                     [](const auto& entry, std::uint8_t wanted) { return entry.first < wanted; });
    list.insert(at, {label, made});
    return made;
}

std::int32_t KoHsTrieBase::find(const std::uint8_t* key, std::size_t length) const
{
    std::int32_t node = 0;
    for (std::size_t i = 0; i < length && node >= 0; ++i)
        node = child(node, key[i]);
    return node;
}

std::int32_t KoHsTrieBase::insertKey(const std::uint8_t* key, std::size_t length, bool& existed)
{
    // Tells of the path, not of a value: once "abc" is in, inserting "ab" reports true even if
    // that node holds none.
    existed = true;
    std::int32_t node = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::int32_t next = child(node, key[i]);
        if (next < 0) {
            existed = false;
            next = addChild(node, key[i]);
        }
        node = next;
    }
    return node;
}

const std::vector<std::pair<std::uint8_t, std::int32_t>>& KoHsTrieBase::children(std::int32_t node) const
{
    static const std::vector<std::pair<std::uint8_t, std::int32_t>> none;
    if (node < 0 || node >= nodeCount())
        return none;
    return mNodes[static_cast<std::size_t>(node)].children;
}

std::int32_t KoHsTrieBase::parent(std::int32_t node) const
{
    if (!mKeepParents || node <= 0 || node >= nodeCount())
        return -1;
    return mNodes[static_cast<std::size_t>(node)].parent;
}

bool KoHsTrieBase::hasValue(std::int32_t node) const
{
    return node >= 0 && node < nodeCount() && mNodes[static_cast<std::size_t>(node)].hasValue;
}

void KoHsTrieBase::setHasValue(std::int32_t node, bool has)
{
    if (node >= 0 && node < nodeCount())
        mNodes[static_cast<std::size_t>(node)].hasValue = has;
}

void KoHsTrieBase::writeValue(KoHsOutFiler&, std::int32_t) const {}

void KoHsTrieBase::readValue(KoHsInFiler&, std::int32_t) {}

void KoHsTrieBase::write(KoHsOutFiler& out) const
{
    (void)out.writeComment("\n\nKoHsTrieBase::write()\n");
    (void)out.writeInt32(mParameter);
    (void)out.writeUInt8(mKeepParents ? 1 : 0);
    writeNodes(out);
}

void KoHsTrieBase::read(KoHsInFiler& in)
{
    // Mirrors the order in write. mKeepIds is not filed, so the reading trie must be constructed
    // with the writer's setting, or the stream falls out of step.
    mParameter = in.readInt32();
    mKeepParents = in.readUInt8() != 0;
    readNodes(in);
}

void KoHsTrieBase::writeNodes(KoHsOutFiler& out) const
{
    // The root has no parent to file its value, so it goes first. A root with children 97 and 98
    // then gives 2, 97, 98, their two values, their node numbers if kept, and later each child's
    // own count.
    writeValue(out, 0);
    std::deque<std::int32_t> queue{0};
    while (!queue.empty()) {
        const std::int32_t node = queue.front();
        queue.pop_front();
        const auto& list = children(node);
        (void)out.writeInt32(static_cast<std::int32_t>(list.size()));
        for (const auto& [label, child] : list)
            (void)out.writeInt32(label);
        for (const auto& [label, child] : list) {
            queue.push_back(child);
            writeValue(out, child);
        }
        if (mKeepIds)
            for (const auto& [label, child] : list)
                (void)out.writeInt32(child);
    }
}

void KoHsTrieBase::readNodes(KoHsInFiler& in)
{
    // Numbering restarts at 0, so the id map and values go with the old nodes. A throw further
    // down leaves the trie partly filled.
    mNodes.assign(1, Node{});
    mIdMap = KoHsLargeArray<std::int32_t>(-1);
    clearValues();
    readValue(in, 0);
    std::deque<std::int32_t> queue{0};
    std::vector<std::uint8_t> labels;
    while (!queue.empty()) {
        const std::int32_t node = queue.front();
        queue.pop_front();
        const std::int32_t count = in.readInt32();
        if (count < 0 || count > kMostChildren)
            throw KoHsException(20);
        // Tested before the children are made, which also bounds the queue, since each queued node
        // can announce more.
        if (nodeCount() + count > kMostNodes)
            throw KoHsException(20);
        labels.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t label = in.readInt32();
            if (label < 0 || label > 255)
                throw KoHsException(20);
            labels.push_back(static_cast<std::uint8_t>(label));
        }
        std::vector<std::int32_t> made;
        for (const std::uint8_t label : labels) {
            // Each label once: a repeated one would make two nodes for one key.
            if (child(node, label) >= 0)
                throw KoHsException(20);
            const std::int32_t child = addChild(node, label);
            made.push_back(child);
            queue.push_back(child);
            readValue(in, child);
        }
        if (mKeepIds)
            for (const std::int32_t child : made) {
                // Filed numbers follow insertion, new ones breadth-first order. Inserting "ab"
                // then "c" numbers c as 3, but it is read back as 2, so the map takes 3 to 2.
                const std::int32_t number = in.readInt32();
                // The root is nobody's child, so 0 is refused; an entry already at 0 or above
                // means the number was filed twice.
                if (number < 1 || number >= kMostNodes || mIdMap.at(number) >= 0)
                    throw KoHsException(20);
                mIdMap.set(number, child);
            }
    }
}

} // namespace kodb::history
