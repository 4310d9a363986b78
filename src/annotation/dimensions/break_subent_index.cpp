// The piece of a dimension that a pick for a new break lands on: the layout is run to collect the lines that breaks
// may cut, each with the index of the part it draws, and the nearest of them seen along the view wins.

#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/layout/dim_layout.h"
#include "annotation/leaders/mleader/mleader_imp.h"

#include <memory>
#include <vector>

namespace {

// A collected line or arc of the layout's frame as a world curve; null for one without length.
std::unique_ptr<KoDbCurve> worldPiece(const KoDbDimLayout::LineRecord& record, const KoGeMatrix3d& frameToWorld)
{
    std::unique_ptr<KoDbCurve> curve;
    if (record.isArc) {
        if (record.radius <= 0.0)
            return nullptr;
        curve = std::make_unique<KoDbArc>(record.start, record.radius, record.startAngle, record.endAngle);
    } else {
        if (record.start.isEqualTo(record.end))
            return nullptr;
        curve = std::make_unique<KoDbLine>(record.start, record.end);
    }
    if (curve->transformBy(frameToWorld) != Tarn::eOk)
        return nullptr;
    return curve;
}

} // namespace

Tarn::ErrorStatus kodbGetBreakSubentIndex(KoDbEntity* entity, const KoGePoint3d& point, const KoGeVector3d& direction,
                                          std::int32_t& index, KoGePoint3d& closest, const KoGeTol&)
{
    if (!entity)
        return Tarn::eInvalidInput;
    index = -1;
    if (const KoDbMLeader* mleader = KoDbMLeader::cast(entity))
        return kodbNearestMLeaderLine(*mleader, point, direction, index, closest);
    KoDbDimension* dimension = KoDbDimension::cast(entity);
    if (!dimension)
        return Tarn::eNotImplementedYet;
    auto* imp = static_cast<KoDbImpDimension*>(dimension->imp());
    if (!imp)
        return Tarn::eNullEntityPointer;
    std::unique_ptr<KoDbDimLayout> layout = imp->createLayout();
    if (!layout)
        return Tarn::eNullEntityPointer;
    std::vector<KoDbDimLayout::LineRecord> lines;
    if (const Tarn::ErrorStatus collected = layout->collectLines(lines); collected != Tarn::eOk)
        return collected;
    const KoGeMatrix3d toWorld = layout->frameToWorld();
    double best = 1e50;
    for (const KoDbDimLayout::LineRecord& record : lines) {
        const std::unique_ptr<KoDbCurve> piece = worldPiece(record, toWorld);
        KoGePoint3d projected;
        if (!piece || piece->getClosestPointTo(point, direction, projected, false) != Tarn::eOk)
            continue;
        const double distance = point.distanceTo(projected);
        if (distance < best) {
            best = distance;
            index = record.index;
            closest = projected;
        }
    }
    return Tarn::eOk;
}
