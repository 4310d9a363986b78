#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kodb::history {

/// An array that grows by blocks of 1024 elements and answers its default value wherever nothing was stored.
/// Growing never moves what is stored.
template <typename T>
class KoHsLargeArray
{
public:
    static constexpr std::int32_t kBlockSize = 1024;

    explicit KoHsLargeArray(T defaultValue = T()) : mDefault(std::move(defaultValue)) {}
    KoHsLargeArray(const KoHsLargeArray& other) : mDefault(other.mDefault), mHighest(other.mHighest)
    {
        for (const auto& block : other.mBlocks)
            mBlocks.push_back(std::make_unique<Block>(*block));
    }
    KoHsLargeArray& operator=(const KoHsLargeArray& other)
    {
        if (this != &other) {
            KoHsLargeArray copy(other);
            std::swap(mBlocks, copy.mBlocks);
            std::swap(mDefault, copy.mDefault);
            mHighest = copy.mHighest;
        }
        return *this;
    }
    KoHsLargeArray(KoHsLargeArray&&) noexcept = default;
    KoHsLargeArray& operator=(KoHsLargeArray&&) noexcept = default;

    /// The element at the index; the default for a negative index, one above the highest or in no block.
    const T& at(std::int32_t index) const
    {
        if (index < 0 || index > mHighest)
            return mDefault;
        const auto block = static_cast<std::size_t>(index >> 10);
        if (block >= mBlocks.size())
            return mDefault;
        return (*mBlocks[block])[static_cast<std::size_t>(index & (kBlockSize - 1))];
    }
    /// The element for writing, making every block up to it.
    T& slot(std::int32_t index)
    {
        const auto block = static_cast<std::size_t>(index >> 10);
        while (mBlocks.size() <= block)
            mBlocks.push_back(std::make_unique<Block>(kBlockSize, mDefault));
        if (index > mHighest)
            mHighest = index;
        return (*mBlocks[block])[static_cast<std::size_t>(index & (kBlockSize - 1))];
    }
    void set(std::int32_t index, T value) { slot(index) = std::move(value); }

    const T& defaultValue() const { return mDefault; }
    std::int32_t highestIndex() const { return mHighest; }
    std::size_t blockCount() const { return mBlocks.size(); }

private:
    using Block = std::vector<T>;
    std::vector<std::unique_ptr<Block>> mBlocks;
    T mDefault;
    std::int32_t mHighest = -1;
};

} // namespace kodb::history
