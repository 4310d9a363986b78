#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <vector>

/// An array that grows by whole pages of 1024 elements, each filled with the default value. Reading an index that
/// no page holds gives the default and makes nothing.
template <class T>
class KoHsLargeArray
{
public:
    static constexpr int kPageShift = 10;
    static constexpr int kPageSize = 1 << kPageShift;

    explicit KoHsLargeArray(const T& defaultValue = T()) : mDefault(defaultValue) {}

    /// The element, or the default for an index no page holds (a negative one among them).
    const T& get(std::int32_t index) const
    {
        if (index < 0)
            return mDefault;
        const auto page = static_cast<std::size_t>(index >> kPageShift);
        return page < mPages.size() ? mPages[page][index & (kPageSize - 1)] : mDefault;
    }

    /// Stores the value, adding pages up to the index's; the index must not be negative.
    void set(std::int32_t index, const T& value)
    {
        const auto page = static_cast<std::size_t>(index >> kPageShift);
        while (mPages.size() <= page)
            mPages.emplace_back(kPageSize, mDefault);
        mPages[page][index & (kPageSize - 1)] = value;
        if (index > mHighest)
            mHighest = index;
    }

    /// The highest index written so far, or -1.
    std::int32_t highestIndex() const { return mHighest; }
    const T& defaultValue() const { return mDefault; }

private:
    std::vector<std::vector<T>> mPages;
    T mDefault;
    std::int32_t mHighest = -1;
};

/// A map from byte strings to node numbers, kept as a double-array trie: the child of node n under label k sits
/// in cell base(n) + k, so a lookup takes one step per key byte. Node numbers never change once given; adding a
/// child may move the cells of its siblings to a new base, never the nodes. The root is node 0.
class KODB_API KoHsTrieBase
{
public:
    static constexpr std::int32_t kRoot = 0;
    /// Node numbers and cells that mean none.
    static constexpr std::int32_t kNone = -1;

    /// keepParents keeps each node's parent, for walking up; auxiliary sets up the second-level array that the
    /// drawing-file code uses.
    explicit KoHsTrieBase(bool keepParents = false, bool auxiliary = false);
    KoHsTrieBase(const KoHsTrieBase& other);
    KoHsTrieBase& operator=(const KoHsTrieBase& other);
    virtual ~KoHsTrieBase();

    /// The child of node under label, found or made.
    std::int32_t addChild(std::int32_t node, std::uint8_t label);
    /// Adds the children of node under each label; their node numbers go to nodes, in the same order.
    void addChildren(std::int32_t node, const std::uint8_t* labels, int count, std::int32_t* nodes);
    /// The child of node under label, or kNone.
    std::int32_t child(std::int32_t node, std::uint8_t label) const;
    /// The node that a key leads to from the root, or kNone.
    std::int32_t findNode(const std::uint8_t* key, int length) const;

    bool hasChildren(std::int32_t node) const;
    /// The smallest label among a node's children, which must have some; the next larger after a label, or -1
    /// after the largest.
    int firstLabel(std::int32_t node) const;
    int nextLabel(std::int32_t node, int label) const;
    /// The parent of a node when the trie keeps parents, else kNone.
    std::int32_t parent(std::int32_t node) const;
    /// Whether a node holds a value.
    bool hasValue(std::int32_t node) const { return node >= 0 && (mValueFlags.get(node) & kNoValue) == 0; }

    struct Statistics
    {
        std::int32_t largestProbes = 0;
        std::int32_t longestLabelList = 0;
        std::int32_t childrenFound = 0;
        std::int32_t cellsClaimed = 0;
        std::int32_t totalProbes = 0;
    };
    const Statistics& statistics() const { return mStatistics; }
    std::int32_t highWaterMark() const { return mHighWater; }

    /// With 1, every addChild reports its search on the standard output. A process-wide switch.
    static void setDiagnostics(int level);

protected:
    static constexpr std::uint8_t kNoValue = 1;

    /// Walks the key from the root, adding the nodes it lacks; true when it added none.
    bool walk(const std::uint8_t* key, int length, std::int32_t& node);
    void markValue(std::int32_t node) { mValueFlags.set(node, mValueFlags.get(node) & ~kNoValue); }

private:
    static constexpr std::int32_t kUnused = -2;
    static constexpr std::int32_t kFirstHighWater = 256;
    static constexpr int kMaxLabels = 257;

    int collectLabels(std::int32_t node, std::int32_t base, std::uint8_t label,
                      std::uint8_t (&labels)[kMaxLabels]) const;
    std::int32_t relocate(std::int32_t node, std::int32_t base, std::uint8_t label, int& labelCount, int& probes);
    void linkSibling(std::int32_t node, std::int32_t base, std::uint8_t label);
    void report(std::int32_t node, int probes, int labels);

    KoHsLargeArray<std::int32_t> mBase{kUnused};
    KoHsLargeArray<std::int32_t> mCellNode{kNone};
    KoHsLargeArray<std::int32_t> mCellParent{kNone};
    KoHsLargeArray<std::uint8_t> mLastChild{0};
    KoHsLargeArray<std::uint8_t> mNextSibling{0};
    KoHsLargeArray<std::uint8_t> mValueFlags{kNoValue};
    std::unique_ptr<KoHsLargeArray<std::int32_t>> mParents;
    std::int32_t mHighWater = kFirstHighWater;
    std::int32_t mNextNode = 1;
    std::int32_t mSetting = 8;
    std::int32_t mAuxiliarySetting = 0;
    std::unique_ptr<KoHsLargeArray<std::int32_t>> mAuxiliary;
    Statistics mStatistics;
};

/// A trie with a value at each node. Storing the value type's default leaves a node without a value unless it
/// had one.
template <class V>
class KoHsTrie : public KoHsTrieBase
{
public:
    explicit KoHsTrie(bool keepParents = false, bool auxiliary = false, const V& defaultValue = V())
        : KoHsTrieBase(keepParents, auxiliary), mValues(defaultValue)
    {}

    /// Stores the value at the key's node, adding the path it lacks; true when the whole path was there. A key
    /// of length 0 stores at the root.
    bool insert(const std::uint8_t* key, int length, const V& value)
    {
        std::int32_t node = kRoot;
        const bool existed = walk(key, length, node);
        store(node, value);
        return existed;
    }
    /// True with the value when the key leads to a node that holds one.
    bool find(const std::uint8_t* key, int length, V& value) const
    {
        const std::int32_t node = findNode(key, length);
        if (!hasValue(node))
            return false;
        value = mValues.get(node);
        return true;
    }
    /// The value of a node, or the default for the root and for nodes beyond the values.
    const V& value(std::int32_t node) const { return node == kRoot ? mValues.defaultValue() : mValues.get(node); }

    /// Adds under node the child labelled with the low byte of first and stores first there; then the four low
    /// bytes of second below it, least significant first, storing second at each. Gives the last node. The
    /// nodes' value flags stay as they were.
    std::int32_t addNumbers(std::int32_t node, std::uint32_t first, std::uint32_t second)
    {
        std::int32_t at = addChild(node, static_cast<std::uint8_t>(first));
        mValues.set(at, static_cast<V>(first));
        for (int byte = 0; byte < 4; ++byte) {
            at = addChild(at, static_cast<std::uint8_t>(second >> (8 * byte)));
            mValues.set(at, static_cast<V>(second));
        }
        return at;
    }

private:
    void store(std::int32_t node, const V& value)
    {
        mValues.set(node, value);
        if (!(value == mValues.defaultValue()))
            markValue(node);
    }

    KoHsLargeArray<V> mValues;
};

/// Walks the nodes of a trie that hold values, depth first, children in label order.
template <class V>
class KoHsTrieIterator
{
public:
    explicit KoHsTrieIterator(const KoHsTrie<V>& trie) : mTrie(&trie) {}

    /// Goes to the first node that holds a value.
    void start()
    {
        mPath.assign(1, Step{KoHsTrieBase::kRoot, -1});
        do
            advance();
        while (!done() && !mTrie->hasValue(mPath.back().node));
    }
    void next()
    {
        if (done())
            return;
        do
            advance();
        while (!done() && !mTrie->hasValue(mPath.back().node));
    }
    bool done() const { return mPath.empty(); }

    /// The labels of the path to the current node.
    std::vector<std::uint8_t> key() const
    {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < mPath.size(); ++i)
            bytes.push_back(static_cast<std::uint8_t>(mPath[i].label));
        return bytes;
    }
    const V& value() const { return mTrie->value(mPath.back().node); }
    std::int32_t node() const { return mPath.back().node; }

private:
    struct Step
    {
        std::int32_t node;
        int label; // of the child the walk went down to
    };

    void advance()
    {
        Step& last = mPath.back();
        if (mTrie->hasChildren(last.node)) {
            last.label = mTrie->firstLabel(last.node);
            mPath.push_back(Step{mTrie->child(last.node, static_cast<std::uint8_t>(last.label)), -1});
            return;
        }
        for (;;) {
            mPath.pop_back();
            if (mPath.empty())
                return;
            Step& up = mPath.back();
            const int label = mTrie->nextLabel(up.node, up.label);
            if (label < 0)
                continue;
            up.label = label;
            mPath.push_back(Step{mTrie->child(up.node, static_cast<std::uint8_t>(label)), -1});
            return;
        }
    }

    const KoHsTrie<V>* mTrie;
    std::vector<Step> mPath;
};
