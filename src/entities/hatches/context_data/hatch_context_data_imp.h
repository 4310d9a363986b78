#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "objects/scales/context_data_imp.h"

#include <vector>

class KoGeMatrix2d;

namespace kodb {

/// The most lines one view of a hatch may hold: the host's figure, 1,000,000 without one.
std::int32_t hatchLineLimit();

} // namespace kodb

/// The lines of one view, 32 bytes a line: the first line's two points, then each next line as the differences
/// from the one before, so that runs of parallel lines compress well in the drawing's memory records.
class KoCompressedHatch
{
public:
    void encode(const std::vector<KoGePoint2d>& starts, const std::vector<KoGePoint2d>& ends);
    void decode(std::vector<KoGePoint2d>& starts, std::vector<KoGePoint2d>& ends) const;
    /// Line i, decoded by running sums up to it.
    bool lineAt(int index, KoGePoint2d& start, KoGePoint2d& end) const;
    int numLines() const { return static_cast<int>(mBlock.size() / 4); }
    void clear() { mBlock.clear(); }

private:
    std::vector<double> mBlock;
};

class KoDbImpHatchScaleContextData : public KoDbImpAnnotScaleObjectContextData
{
public:
    explicit KoDbImpHatchScaleContextData(KoDbHatchScaleContextData* owner) : KoDbImpAnnotScaleObjectContextData(owner)
    {}

    /// Whether a loop keeps its geometry in this kind of data.
    virtual bool keepsGeometry(std::int32_t type) const;

    std::vector<KoHatchBoundaryLoop> loops;
    double patternScale = 1.0;
    KoHatchPattern pattern;
    /// The direction of pattern angle 0; shorter than 0.5 when not set.
    KoGeVector3d angleReference{0.0, 0.0, 0.0};
};

class KoDbImpHatchViewContextData : public KoDbImpHatchScaleContextData
{
public:
    explicit KoDbImpHatchViewContextData(KoDbHatchViewContextData* owner) : KoDbImpHatchScaleContextData(owner) {}

    bool keepsGeometry(std::int32_t type) const override;
    /// Computes the lines when they are pending.
    void refresh(const KoDbHatch* hatch);
    /// Takes the lines out of the block into the open arrays, to be changed there; nothing when they are out.
    void open();
    /// The lines as they stand: in the open arrays while they are out, else in the block.
    int numLines() const;
    bool lineAt(int index, KoGePoint2d& start, KoGePoint2d& end) const;
    void allLines(std::vector<KoGePoint2d>& starts, std::vector<KoGePoint2d>& ends) const;

    KoDbObjectId viewportId;
    KoGeVector3d viewDirection = KoGeVector3d::kZAxis;
    double twist = 0.0;
    bool pending = true;
    bool evaluationFlag = false;
    KoCompressedHatch lines;
    /// The lines taken out of the block while they are made or changed line by line; the block is filled from them
    /// when they are compressed.
    bool opened = false;
    std::vector<KoGePoint2d> openStarts;
    std::vector<KoGePoint2d> openEnds;
    /// The most lines this data may hold.
    std::int32_t lineLimit = kodb::hatchLineLimit();
    /// How the last evaluation ended.
    Tarn::ErrorStatus lastStatus = Tarn::eOk;
    /// The scale whose pattern the lines were made from: a data that shows every scale makes them anew when the
    /// current scale changes.
    const KoDbHatchScaleContextData* madeFrom = nullptr;
};

namespace kodb {

/// A copy of the pattern with every line family and dash; std::bad_alloc when there is no room for all of it, so
/// that a shortage never passes for a pattern of fewer lines or dashes.
KoHatchPattern wholePattern(const KoHatchPattern& pattern);
/// Maps every line family: the directions, base points and offsets, and the dashes by the change of length.
void transformPattern(KoHatchPattern& pattern, const KoGeMatrix2d& transform);
/// Whether the data's pattern turns to keep its place on paper: the hatch is annotative and seen along its normal
/// in the data's viewport.
bool turnsForPaper(const KoDbHatch* hatch, const KoDbImpHatchViewContextData& data);
/// Turns the data's pattern by the hatch's pattern angle less `angle` and the viewport's twist.
void turnPatternForPaper(const KoDbHatch& hatch, KoDbImpHatchViewContextData& data, double angle);

} // namespace kodb
