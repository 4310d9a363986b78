#include <kodb/database/core/layer_cache.h>

namespace {

constexpr std::int32_t kGrowth = 512;

} // namespace

void KoDbLayerCache::resize(std::int32_t count)
{
    if (count > this->count())
        mRecords.resize(static_cast<std::size_t>(count));
}

void KoDbLayerCache::setLineWeightIndex(std::int32_t layerIndex, std::uint8_t value)
{
    if (layerIndex < 0)
        return;
    while (layerIndex >= count())
        resize(count() + kGrowth);
    mRecords[static_cast<std::size_t>(layerIndex)].lineWeight = value;
}

const KoDbLayerCache::Record* KoDbLayerCache::record(std::int32_t layerIndex) const
{
    if (layerIndex < 0 || layerIndex >= count())
        return nullptr;
    return &mRecords[static_cast<std::size_t>(layerIndex)];
}

KoDbLayerIndexUpdater::~KoDbLayerIndexUpdater() = default;
