#pragma once

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include <kodb/database/entities/entity.h>

#include "objects/scales/context_data_imp.h"
#include "text/entities/mtext/mtext_size.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

/// The values of a dimension at one scale, copied as one.
struct KoDbDimensionScaleValues
{
    KoGePoint2d textLocation;
    bool defTextLocation = true;
    double textRotation = 0.0;
    KoDbObjectId blockIndex;
    bool dimtofl = false;
    bool dimsoxd = false;
    std::int32_t dimatfit = 0;
    bool dimtix = false;
    std::int32_t dimtmove = 0;
    std::uint8_t overrideMask = 0;
    KoGePoint3d flipArrowPickPoint;
    bool flipArrow = false;
    bool arrowFirstIsFlipped = false;
    bool arrowSecondIsFlipped = false;
};

/// A dimension text as a layout wrote it, with all it was written from: the stamp of the variables it read, the kind,
/// the measurement, the nominal text height and the user text.
struct KoDbDimensionFormattedText
{
    std::uint64_t styleStamp = 0;
    std::int32_t kind = 0;
    double measurement = 0.0;
    double textHeight = 0.0;
    std::u16string userText;
    /// Whether the text below was written for these.
    bool made = false;
    std::u16string text;
    bool alternateShown = false;
    /// Whether the text holds neither a null character nor a field code, as found when it was written.
    bool plain = false;
};

class KoDbImpDimensionObjectContextData : public KoDbImpAnnotScaleObjectContextData
{
public:
    explicit KoDbImpDimensionObjectContextData(KoDbDimensionObjectContextData* owner)
        : KoDbImpAnnotScaleObjectContextData(owner)
    {}

    KoDbDimensionScaleValues values;
    bool toBeRemoved = false;
    bool recomputeDimBlock = false;
    bool ownDimBlock = false;
    /// Set by a rebuild for the erase of the block's parts that follows at once, when it asked for their lines as
    /// it started: the erase then does not ask again. The erase clears it.
    bool partsAskedFor = false;
    /// What the last layout made and the block has not taken yet.
    std::vector<std::unique_ptr<KoDbEntity>> geometry;
    /// The size of the dimension text as last measured, with all it was measured for: a rebuild that makes the
    /// same text again takes the size instead of laying the text out once more.
    struct MeasuredText
    {
        kodb::MTextSizeKey key;
        double width = 0.0;
        double height = 0.0;
    };
    std::optional<MeasuredText> measuredText;
    /// The dimension text as the last layout of this scale wrote it.
    std::optional<KoDbDimensionFormattedText> formattedText;
};

class KoDbImpAlignedDimensionObjectContextData : public KoDbImpDimensionObjectContextData
{
public:
    using KoDbImpDimensionObjectContextData::KoDbImpDimensionObjectContextData;

    KoGePoint3d dimLinePoint;
};

class KoDbImpAngularDimensionObjectContextData : public KoDbImpDimensionObjectContextData
{
public:
    using KoDbImpDimensionObjectContextData::KoDbImpDimensionObjectContextData;

    KoGePoint3d arcPoint;
    /// The points this kind adds to its parent's, as one value to copy.
    auto kindPoints() { return std::tie(arcPoint); }
};

class KoDbImpRadialDimensionObjectContextData : public KoDbImpDimensionObjectContextData
{
public:
    using KoDbImpDimensionObjectContextData::KoDbImpDimensionObjectContextData;

    KoGePoint3d chordPoint;
    /// The points this kind adds to its parent's, as one value to copy.
    auto kindPoints() { return std::tie(chordPoint); }
};

class KoDbImpRadialDimensionLargeObjectContextData : public KoDbImpRadialDimensionObjectContextData
{
public:
    using KoDbImpRadialDimensionObjectContextData::KoDbImpRadialDimensionObjectContextData;

    KoGePoint3d overrideCenter;
    KoGePoint3d jogPoint;
    /// The points this kind adds to its parent's, as one value to copy.
    auto kindPoints() { return std::tie(overrideCenter, jogPoint); }
};

class KoDbImpDiametricDimensionObjectContextData : public KoDbImpDimensionObjectContextData
{
public:
    using KoDbImpDimensionObjectContextData::KoDbImpDimensionObjectContextData;

    KoGePoint3d chordPoint;
    KoGePoint3d farChordPoint;
    /// The points this kind adds to its parent's, as one value to copy.
    auto kindPoints() { return std::tie(chordPoint, farChordPoint); }
};

class KoDbImpOrdinateDimensionObjectContextData : public KoDbImpDimensionObjectContextData
{
public:
    using KoDbImpDimensionObjectContextData::KoDbImpDimensionObjectContextData;

    KoGePoint3d origin;
    KoGePoint3d leaderEndPoint;
    /// The points this kind adds to its parent's, as one value to copy.
    auto kindPoints() { return std::tie(origin, leaderEndPoint); }
};

namespace kodb {

/// Asks for the lines of one scale's state together, only reading, so that a rebuild of that scale finds them at
/// hand. Answers the lines asked for: none for data that holds no state.
std::size_t prefetchScaleState(const KoDbDimensionObjectContextData& data);

/// Asks for the key of the size that the scale's text was last measured at, with the texts the key keeps outside
/// the state, which the next measurement compares. It reads where they lie from the state: called a while after the
/// state was asked for and a while before the text is measured, neither waits. Answers the lines asked for: none
/// when the scale kept no size.
std::size_t prefetchMeasuredText(const KoDbDimensionObjectContextData& data);

} // namespace kodb
