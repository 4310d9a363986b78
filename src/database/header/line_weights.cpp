#include "database/header/unit_tables.h"

#include <array>

namespace kodb {

namespace {

// Hundredths of a millimetre; 24 to 27 are unused, 28 and 29 both mean by layer, 30 by block, 31 the default.
constexpr std::array<std::int32_t, 32> kLineWeights = {0,   5,   9,  13, 15, 18, 20,  25,  30,  35,  40,
                                                       50,  53,  60, 70, 80, 90, 100, 106, 120, 140, 158,
                                                       200, 211, 0,  0,  0,  0,  -1,  -1,  -2,  -3};
constexpr std::uint8_t kByLayerIndex = 29;
constexpr std::uint8_t kNoIndex = 255;
constexpr std::int32_t kLowestWeight = -3;
constexpr std::int32_t kHighestWeight = 211;

// The first index of every weight from the lowest to the highest, so that finding one takes a single step.
constexpr auto kFirstIndexOfWeight = [] {
    std::array<std::uint8_t, kHighestWeight - kLowestWeight + 1> indexes{};
    indexes.fill(kNoIndex);
    for (std::size_t i = kLineWeights.size(); i-- > 0;)
        indexes[static_cast<std::size_t>(kLineWeights[i] - kLowestWeight)] = static_cast<std::uint8_t>(i);
    return indexes;
}();

} // namespace

std::uint8_t lineWeightIndex(std::int32_t weight)
{
    if (weight == -1)
        return kByLayerIndex;
    if (weight < kLowestWeight || weight > kHighestWeight)
        return kNoIndex;
    return kFirstIndexOfWeight[static_cast<std::size_t>(weight - kLowestWeight)];
}

std::int32_t lineWeightAt(std::uint32_t index)
{
    return index < kLineWeights.size() ? kLineWeights[index] : 0;
}

std::int32_t nearestLineWeight(std::int32_t weight)
{
    if (weight < 1)
        return 0;
    if (weight >= 211)
        return 211;
    std::size_t i = 1;
    while (kLineWeights[i] < weight)
        ++i;
    const std::int32_t higher = kLineWeights[i];
    if (higher == weight)
        return higher;
    const std::int32_t lower = kLineWeights[i - 1];
    return higher - weight <= weight - lower ? higher : lower;
}

} // namespace kodb
