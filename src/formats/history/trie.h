#pragma once

#include "formats/history/history_filers.h"
#include "formats/history/large_array.h"
#include "foundation/basics/little_endian.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kodb::history {

/// A trie over byte keys. Nodes are numbered (the root is 0) and keep their numbers while the trie lives; the
/// children of a node are kept in ascending label order, so that walks run through keys in ascending byte order.
/// It files itself breadth first; a trie made to keep ids also files the node numbers, so that values elsewhere
/// that name its nodes can be translated after a read.
class KoHsTrieBase
{
public:
    /// The most nodes a trie read from a file may have.
    static constexpr std::int32_t kMostNodes = 1 << 24;

    explicit KoHsTrieBase(bool keepIds = false, bool keepParents = false);
    virtual ~KoHsTrieBase() = default;
    KoHsTrieBase(const KoHsTrieBase&) = default;
    KoHsTrieBase& operator=(const KoHsTrieBase&) = default;

    virtual void write(KoHsOutFiler& out) const;
    /// Replaces the trie by the one read. A damaged trie throws KoHsException.
    virtual void read(KoHsInFiler& in);

    /// The child of a node by its label; -1 when there is none.
    std::int32_t child(std::int32_t node, std::uint8_t label) const;
    /// The child, made when missing.
    std::int32_t addChild(std::int32_t node, std::uint8_t label);
    /// The node a key leads to from the root; -1 when a step is missing.
    std::int32_t find(const std::uint8_t* key, std::size_t length) const;
    /// The node of the key, made with every missing step; existed tells that no step had to be made.
    std::int32_t insertKey(const std::uint8_t* key, std::size_t length, bool& existed);
    /// (label, child) in ascending label order.
    const std::vector<std::pair<std::uint8_t, std::int32_t>>& children(std::int32_t node) const;
    /// The parent, for a trie that keeps parents; -1 for the root or without them.
    std::int32_t parent(std::int32_t node) const;
    std::int32_t nodeCount() const { return static_cast<std::int32_t>(mNodes.size()); }
    bool hasValue(std::int32_t node) const;
    /// The node made in the last read for a node number that the file gave; -1 when there was none.
    std::int32_t nodeForFiledNumber(std::int32_t number) const { return mIdMap.at(number); }
    std::int32_t parameter() const { return mParameter; }

protected:
    virtual void writeValue(KoHsOutFiler& out, std::int32_t node) const;
    virtual void readValue(KoHsInFiler& in, std::int32_t node);
    /// Drops every value; the nodes are dropped by read.
    virtual void clearValues() {}
    void setHasValue(std::int32_t node, bool has);
    void writeNodes(KoHsOutFiler& out) const;
    void readNodes(KoHsInFiler& in);

private:
    struct Node
    {
        std::vector<std::pair<std::uint8_t, std::int32_t>> children;
        std::int32_t parent = -1;
        bool hasValue = false;
    };
    std::vector<Node> mNodes;
    bool mKeepIds;
    bool mKeepParents;
    std::int32_t mParameter = 8;
    KoHsLargeArray<std::int32_t> mIdMap{-1};
};

/// How a trie files its values of a type.
template <typename T>
struct KoHsTrieValueFiling;

/// A trie with one value of T per node.
template <typename T>
class KoHsTrie : public KoHsTrieBase
{
public:
    explicit KoHsTrie(T defaultValue = T(), bool keepIds = false, bool keepParents = false)
        : KoHsTrieBase(keepIds, keepParents), mValues(std::move(defaultValue))
    {}

    /// The value of a node, or null when it holds the default.
    const T* valueAt(std::int32_t node) const
    {
        if (node < 0 || node >= nodeCount() || mValues.at(node) == mValues.defaultValue())
            return nullptr;
        return &mValues.at(node);
    }
    const T& value(std::int32_t node) const { return mValues.at(node); }
    void setValue(std::int32_t node, T value)
    {
        setHasValue(node, !(value == mValues.defaultValue()));
        mValues.set(node, std::move(value));
    }
    /// Stores the value under the key; true when the key was there already.
    bool insert(const std::uint8_t* key, std::size_t length, T value)
    {
        bool existed = false;
        const std::int32_t node = insertKey(key, length, existed);
        setValue(node, std::move(value));
        return existed;
    }
    const T* find(const std::uint8_t* key, std::size_t length) const
    {
        return valueAt(KoHsTrieBase::find(key, length));
    }
    const T& defaultValue() const { return mValues.defaultValue(); }

protected:
    void writeValue(KoHsOutFiler& out, std::int32_t node) const override
    {
        KoHsTrieValueFiling<T>::write(out, mValues.at(node));
    }
    void readValue(KoHsInFiler& in, std::int32_t node) override
    {
        T value = mValues.defaultValue();
        KoHsTrieValueFiling<T>::read(in, value);
        setValue(node, std::move(value));
    }
    void clearValues() override { mValues = KoHsLargeArray<T>(mValues.defaultValue()); }

private:
    KoHsLargeArray<T> mValues;
};

template <>
struct KoHsTrieValueFiling<std::int32_t>
{
    static void write(KoHsOutFiler& out, std::int32_t value) { (void)out.writeInt32(value); }
    static void read(KoHsInFiler& in, std::int32_t& value) { value = in.readInt32(); }
};

template <>
struct KoHsTrieValueFiling<std::u16string>
{
    static void write(KoHsOutFiler& out, const std::u16string& value) { (void)out.writeString(value); }
    static void read(KoHsInFiler& in, std::u16string& value) { value = in.readString(); }
};

template <>
struct KoHsTrieValueFiling<std::uint32_t>
{
    static void write(KoHsOutFiler& out, std::uint32_t value)
    {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        (void)out.writeBytes(bytes, 4);
    }
    static void read(KoHsInFiler& in, std::uint32_t& value)
    {
        const std::vector<std::uint8_t> bytes = in.readBytes();
        if (bytes.size() != 4)
            throw KoHsException(20);
        value = kodb::loadLe32(bytes.data());
    }
};

/// Walks the nodes that hold values, depth first, parent before children, children by ascending label.
template <typename T>
class KoHsTrieIterator
{
public:
    explicit KoHsTrieIterator(const KoHsTrie<T>& trie) : mTrie(trie) { begin(); }

    void begin()
    {
        mStack.assign(1, {0, 0});
        mKey.clear();
        if (!mTrie.hasValue(0))
            next();
    }
    void next()
    {
        while (!mStack.empty()) {
            // Descend to the next child of the top node, or climb when it has none left.
            auto& [node, index] = mStack.back();
            const auto& children = mTrie.children(node);
            if (index < static_cast<std::int32_t>(children.size())) {
                const auto [label, child] = children[static_cast<std::size_t>(index)];
                ++index;
                mKey.push_back(label);
                mStack.push_back({child, 0});
                if (mTrie.hasValue(child))
                    return;
                continue;
            }
            mStack.pop_back();
            if (!mKey.empty())
                mKey.pop_back();
        }
    }
    bool done() const { return mStack.empty(); }
    std::int32_t node() const { return mStack.back().first; }
    const std::vector<std::uint8_t>& key() const { return mKey; }
    /// The first 8 bytes of the key as a number, most significant first.
    std::uint64_t keyAsNumber() const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8 && i < mKey.size(); ++i)
            value = value << 8 | mKey[i];
        return value;
    }
    const T& value() const { return mTrie.value(node()); }

private:
    const KoHsTrie<T>& mTrie;
    std::vector<std::pair<std::int32_t, std::int32_t>> mStack;
    std::vector<std::uint8_t> mKey;
};

/// The 8 bytes of a handle, most significant first: the key of the tries of objects.
inline void handleKey(std::uint64_t handle, std::uint8_t (&key)[8])
{
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<std::uint8_t>(handle >> (8 * (7 - i)));
}

} // namespace kodb::history
