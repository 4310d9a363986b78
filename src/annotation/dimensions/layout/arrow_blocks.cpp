// The contents of the predefined arrowhead blocks: one row of entities per kind, for a unit arrowhead whose tip is
// the origin and which points along +X, so that a reference scaled by the arrow size draws it.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/polylines/lightweight/polyline_services.h"
#include "symbols/dim_styles/arrow_blocks.h"

#include <memory>
#include <vector>

namespace {

using Row = std::vector<std::unique_ptr<KoDbEntity>>;

// Half the width of a closed arrowhead one unit long: the base runs from +1/6 to -1/6 at x = -1,
// so the head is three times as long as it is wide.
constexpr double kSixth = 1.0 / 6.0;
// The tangent of 15 degrees. A stroke from (-1, 0.26794919) to the tip lies 15 degrees off the
// axis, and with its mirror image it encloses 30.
constexpr double kOpen30 = 0.26794919;
// The tangent of 30 degrees. It makes the datum triangle equilateral: the upright side is 2 *
// 0.57735 = 1.1547 long, and each side to (-1, 0) is sqrt(1 + 0.3333) = 1.1547.
constexpr double kDatum = 0.57735027;

void line(Row& row, double x1, double y1, double x2, double y2)
{
    row.push_back(std::make_unique<KoDbLine>(KoGePoint3d(x1, y1, 0.0), KoGePoint3d(x2, y2, 0.0)));
}

void circle(Row& row, double radius)
{
    row.push_back(std::make_unique<KoDbCircle>(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, radius));
}

// A round dot about the tip. A bulge of 1 is a half circle to the next vertex, so two vertices at
// -half and +half describe a circle of radius half: 0.25 for kArrowDot, 0.0625 for kArrowDotSmall.
void dot(Row& row, KoDbDatabase* drawing, double half)
{
    std::unique_ptr<KoDbPolyline> polyline(kodb::polylines::makeBlockGeometryPolyline(drawing, true, 0.5));
    if (polyline) {
        (void)polyline->addVertexAt(0, KoGePoint2d(-half, 0.0), 1.0);
        (void)polyline->addVertexAt(1, KoGePoint2d(half, 0.0), 1.0);
    }
    // A polyline that could not be made goes into the row as a null on purpose:
    // kodbBuildArrowBlock finds it and reports an error, where leaving it out would give an
    // incomplete arrowhead and eOk.
    row.push_back(std::move(polyline));
}

Row rowOf(std::int32_t index, KoDbDatabase* drawing)
{
    Row row;
    switch (index) {
    case kodb::kArrowClosedBlank:
    case kodb::kArrowClosed:
        line(row, -1.0, kSixth, 0.0, 0.0);
        line(row, 0.0, 0.0, -1.0, -kSixth);
        line(row, -1.0, kSixth, -1.0, -kSixth);
        // Both kinds share the outline; only kArrowClosed adds the stroke along the axis from the
        // tip to the base.
        if (index == kodb::kArrowClosed)
            line(row, 0.0, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowDot:
        dot(row, drawing, 0.25);
        // The shaft starts at x = -0.5, clear of the tip, and ends at x = -1, one arrow size back.
        line(row, -0.5, 0.0, -1.0, 0.0);
        break;
    // The braces are needed: without them the jump to a later case label would pass over the
    // initialization of polyline, which C++ rejects.
    case kodb::kArrowArchTick: {
        std::unique_ptr<KoDbPolyline> polyline(kodb::polylines::makeBlockGeometryPolyline(drawing, false, 0.15));
        if (polyline) {
            (void)polyline->addVertexAt(0, KoGePoint2d(-0.5, -0.5));
            (void)polyline->addVertexAt(1, KoGePoint2d(0.5, 0.5));
        }
        row.push_back(std::move(polyline));
        break;
    }
    case kodb::kArrowOblique: line(row, -0.5, -0.5, 0.5, 0.5); break;
    case kodb::kArrowOpen:
        line(row, -1.0, kSixth, 0.0, 0.0);
        line(row, -1.0, -kSixth, 0.0, 0.0);
        line(row, 0.0, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowOrigin:
        circle(row, 0.5);
        line(row, 0.0, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowOrigin2:
        circle(row, 0.5);
        circle(row, 0.25);
        // The shaft begins on the rim of the outer circle, unlike kArrowOrigin, whose shaft runs
        // on to the centre.
        line(row, -0.5, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowOpen90:
        line(row, -0.5, 0.5, 0.0, 0.0);
        line(row, 0.0, 0.0, -0.5, -0.5);
        line(row, 0.0, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowOpen30:
        line(row, -1.0, kOpen30, 0.0, 0.0);
        line(row, 0.0, 0.0, -1.0, -kOpen30);
        line(row, 0.0, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowDotSmall: dot(row, drawing, 0.0625); break;
    case kodb::kArrowDotBlank:
        circle(row, 0.5);
        line(row, -0.5, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowSmall: circle(row, 0.25); break;
    case kodb::kArrowBoxBlank:
        line(row, -0.5, -0.5, 0.5, -0.5);
        line(row, 0.5, -0.5, 0.5, 0.5);
        line(row, 0.5, 0.5, -0.5, 0.5);
        line(row, -0.5, 0.5, -0.5, -0.5);
        line(row, -0.5, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowBoxFilled:
        // The corners go in zigzag order, the top edge from left to right and then the bottom edge
        // from left to right, as a 2D solid takes them. Listed around the square they would fill a
        // bow tie.
        row.push_back(std::make_unique<KoDbSolid>(KoGePoint3d(-0.5, 0.5, 0.0), KoGePoint3d(0.5, 0.5, 0.0),
                                                  KoGePoint3d(-0.5, -0.5, 0.0), KoGePoint3d(0.5, -0.5, 0.0)));
        line(row, -0.5, 0.0, -1.0, 0.0);
        break;
    case kodb::kArrowDatumBlank:
        line(row, 0.0, kDatum, -1.0, 0.0);
        line(row, -1.0, 0.0, 0.0, -kDatum);
        line(row, 0.0, -kDatum, 0.0, kDatum);
        break;
    case kodb::kArrowDatumFilled:
        row.push_back(std::make_unique<KoDbSolid>(KoGePoint3d(0.0, kDatum, 0.0), KoGePoint3d(-1.0, 0.0, 0.0),
                                                  KoGePoint3d(0.0, -kDatum, 0.0)));
        break;
    case kodb::kArrowIntegral:
        // The second arc is the first turned half a turn about the tip: its centre is negated and
        // its angles are pi greater, as 1.780235837 + pi = 4.921828491. A change to one arc needs
        // the matching change to the other, or the curve loses its symmetry.
        row.push_back(
            std::make_unique<KoDbArc>(KoGePoint3d(0.44488802, -0.09133463, 0.0), 0.45416667, 1.780235837, 2.932153143));
        row.push_back(
            std::make_unique<KoDbArc>(KoGePoint3d(-0.44488802, 0.09133463, 0.0), 0.45416667, 4.921828491, 6.073745797));
        break;
    default: break; // the closed filled arrowhead and "_None" have no entities
    }
    return row;
}

} // namespace

// Fills a block record with the entities of one arrowhead kind. The whole row is built before the
// first append, and the record must already be open for writing. On an error from an append, the
// entities appended before it stay in the block.
Tarn::ErrorStatus kodbBuildArrowBlock(std::int32_t index, KoDbSymbolTableRecord* record)
{
    // Both ends of the range are accepted; a kind without entities gives an empty row, and the
    // block is left as it is with eOk.
    if (index < kodb::kArrowDefault || index > kodb::kArrowNone)
        return Tarn::eInvalidInput;
    auto* block = KoDbBlockTableRecord::cast(record);
    if (!block)
        return Tarn::eNotThatKindOfClass;
    // A block in no drawing yet takes its layer and linetype from the host's working drawing; with neither, its
    // parts keep their own.
    KoDbDatabase* drawing = block->database();
    if (!drawing && kodbHostApplicationServices())
        drawing = kodbHostApplicationServices()->workingDatabase();
    Row row = rowOf(index, drawing);
    // A pass of its own, before the first append, so that a null in the row leaves the block
    // untouched.
    for (const auto& entity : row)
        if (!entity)
            return Tarn::eNullObjectPointer;
    for (auto& entity : row) {
        // An arrowhead draws in the colour and linetype of the reference that shows it, on layer "0" so that no
        // layer of the drawing hides it; its curves take the reference's lineweight, its filled shapes their own.
        entity->setDatabaseDefaults(drawing);
        (void)entity->setColorIndex(0);
        if (drawing) {
            (void)entity->setLayer(drawing->layerZero());
            (void)entity->setLinetype(drawing->byBlockLinetype());
        }
        if (KoDbLine::cast(entity.get()) || KoDbArc::cast(entity.get()) || KoDbCircle::cast(entity.get()))
            (void)entity->setLineWeight(KoDb::kLnWtByBlock);
        // The row still owns the entity here. Only after a successful append does release() give
        // up ownership, so that the unique_ptr does not delete an object the block now holds;
        // close() then ends its open state.
        const Tarn::ErrorStatus appended = block->appendKoDbEntity(entity.get());
        if (appended != Tarn::eOk)
            return appended; // this and the rest are deleted with the row
        (void)entity.release()->close();
    }
    return Tarn::eOk;
}
