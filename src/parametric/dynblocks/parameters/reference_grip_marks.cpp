// The value-set marks beside the grips of XY and polar parameters of a dynamic block reference.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

#include <cmath>
#include <numbers>

using namespace kodb::dynblocks;

namespace {

// Opens the parameter of the grip through a context of the reference; null when the reference is no dynamic
// block or the grip or its parameter cannot be opened. The caller closes the parameter.
KoDbBlockParameter* openGripParameter(KoDbBlockRefContext& context, const GripMarkData& grip,
                                      const KoRxClass* gripClass)
{
    if (!context.isEnhancedBlock())
        return nullptr;
    KoDbObject* node = nullptr;
    if (context.getNodeObject(grip.gripNodeId, KoDb::kForRead, node) != Tarn::eOk)
        return nullptr;
    KoDbBlockParameter* parameter = nullptr;
    const auto* blockGrip = KoDbBlockGrip::cast(node);
    // The tests run from left to right, so the parameter is asked for only once the node is known
    // to be a grip of the wanted class.
    if (!blockGrip || !blockGrip->isKindOf(gripClass) ||
        blockGrip->getAssociatedParameter(&parameter, KoDb::kForRead) != Tarn::eOk)
        parameter = nullptr;
    // The grip node was needed just to reach its parameter, so it is closed on both outcomes; the
    // parameter alone stays open.
    closeResident(node);
    return parameter;
}

} // namespace

/// The side of the line from the origin along the direction, on the plane of the normal: the y axis along x,
/// the negated x axis along y, else normal x direction turned away from the x axis.
KoGeVector3d lineSideDirection(const KoGeVector3d& direction, const KoGeVector3d& normal)
{
    const KoGeVector3d& d = direction;
    const KoGeVector3d x = KoGeVector3d::kXAxis;
    const KoGeVector3d y = KoGeVector3d::kYAxis;
    // Parallel includes the opposite direction, so a line along negative x also gets the y axis.
    if (d.isParallelTo(x))
        return y;
    if (d.isParallelTo(y))
        return -x;
    // With the z axis as normal, (0.6, 0.8) gives (-0.8, 0.6), which stays. For (0.6, -0.8) the
    // product is (0.8, 0.6), which points toward positive x and is turned to (-0.8, -0.6).
    KoGeVector3d side = normal.crossProduct(d).normal();
    if (side.dotProduct(x) > 0.0)
        side = -side;
    return side;
}

void drawXYGripValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw, const GripMarkData& grip,
                             double sizeX, double sizeY)
{
    if (!reference || !draw)
        return;
    KoDbBlockRefContext context(const_cast<KoDbBlockReference*>(reference), u"TARN_ENHANCEDBLOCK");
    KoDbBlockParameter* opened = openGripParameter(context, grip, KoDbBlockXYGrip::desc());
    const auto* xy = KoDbBlockXYParameter::cast(opened);
    // The range test leaves a single component for the default branch of the switch.
    if (xy && grip.component >= 0 && grip.component <= 3) {
        const KoGePoint3d b = xy->basePoint();
        const KoGePoint3d e = xy->endPoint();
        KoGePoint3d s;
        KoGeVector3d xAlong, xSide, yAlong, ySide;
        // The start s is the corner diagonally opposite the grip, which stands still while the
        // grip moves. The along vectors lead from s toward the grip in x and y, and the side
        // vectors tell on which side of each line the rectangle lies. With b (0, 0), e (4, 3) and
        // the base grip, s is (4, 3), xAlong (-4, 0), xSide (0, -3), yAlong (0, -3) and ySide (-4,
        // 0).
        switch (grip.component) {
        case KoDbBlockParameter::kBase:
            s = e;
            xAlong = KoGePoint3d(b.x, e.y, b.z) - e;
            xSide = b - KoGePoint3d(b.x, e.y, b.z);
            yAlong = KoGePoint3d(e.x, b.y, b.z) - e;
            ySide = b - KoGePoint3d(e.x, b.y, b.z);
            break;
        case KoDbBlockParameter::kEnd:
            s = b;
            xAlong = KoGePoint3d(e.x, b.y, e.z) - b;
            xSide = e - KoGePoint3d(e.x, b.y, e.z);
            yAlong = KoGePoint3d(b.x, e.y, e.z) - b;
            ySide = e - KoGePoint3d(b.x, e.y, e.z);
            break;
        case KoDbBlockParameter::kBaseXEndY:
            s = KoGePoint3d(e.x, b.y, b.z);
            xAlong = b - s;
            xSide = e - s;
            yAlong = e - s;
            ySide = b - s;
            break;
        default:
            s = KoGePoint3d(b.x, e.y, b.z);
            xAlong = e - s;
            xSide = b - s;
            yAlong = b - s;
            ySide = e - s;
            break;
        }
        drawGripLinearValueSetMarks(reference, draw, xy->xValueSet(), s, xAlong, xSide, sizeX, sizeY,
                                    xy->definitionHorzDistance(), grip, false);
        drawGripLinearValueSetMarks(reference, draw, xy->yValueSet(), s, yAlong, ySide, sizeX, sizeY,
                                    xy->definitionVertDistance(), grip, false);
    }
    // Closes the pointer as opened, not the cast one, so a parameter of another type is closed
    // too.
    closeResident(opened);
}

void drawPolarGripValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw, const GripMarkData& grip,
                                double sizeX, double sizeY)
{
    if (!reference || !draw)
        return;
    KoDbBlockRefContext context(const_cast<KoDbBlockReference*>(reference), u"TARN_ENHANCEDBLOCK");
    // The general grip class is enough here, since the cast below sorts out parameters that are
    // not polar.
    KoDbBlockParameter* opened = openGripParameter(context, grip, KoDbBlockGrip::desc());
    const auto* polar = KoDbBlockPolarParameter::cast(opened);
    if (polar) {
        const KoGePoint3d b = polar->basePoint();
        const KoGePoint3d e = polar->endPoint();
        const bool atBase = grip.component == KoDbBlockParameter::kBase;
        // Distance and angle are measured from the end that stands still, so s is the end opposite
        // the grip and q the one at the grip.
        KoGePoint3d s = atBase ? e : b;
        const KoGePoint3d q = atBase ? b : e;
        // Coincident points give no direction for the marks, so nothing is drawn.
        if (!s.isEqualTo(q)) {
            const KoGeVector3d d = (q - s).normal();
            const bool symmetric = polar->baseLocation() == KoDbBlock2PtParameter::kBaseLocationMiddle;
            // With the base location in the middle, both ends move about the midpoint, so the
            // marks start there: (0, 0) and (10, 0) give (5, 0).
            if (symmetric)
                s = b + (e - b) * 0.5;
            drawGripLinearValueSetMarks(reference, draw, polar->distanceValueSet(), s, d,
                                        lineSideDirection(d, KoGeVector3d::kZAxis), sizeX, sizeY,
                                        polar->definitionDistance(), grip, symmetric);
            const KoGeVector3d toBaseAngle = polar->baseAnglePoint() - b;
            const KoGeVector3d flat(toBaseAngle.x, toBaseAngle.y, 0.0);
            // The angle is taken in the xy plane with z dropped; a base-angle point directly over
            // the base has no direction there and counts as zero.
            double baseAngle = flat.isZeroLength() ? 0.0 : std::atan2(flat.y, flat.x);
            // Seen from the end point, the base lies in the opposite direction, so the zero line
            // is turned by half a turn: 30 degrees become 210.
            if (atBase)
                baseAngle = fixangle(baseAngle + std::numbers::pi);
            // True when the normal has a positive z component: for (0, 0, 1) the product is -1.
            const bool reversed = polar->normal().dotProduct(KoGeVector3d(0.0, 0.0, -1.0)) < 0.0;
            drawGripAngularValueSetMarks(reference, draw, polar->angleValueSet(), s, q, sizeX, polar->definitionAngle(),
                                         baseAngle, grip, reversed);
        }
    }
    closeResident(opened);
}
