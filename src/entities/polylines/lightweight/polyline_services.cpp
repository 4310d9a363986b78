// Lightweight polylines for the geometry of blocks, and points aligned to their segments.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>

#include "entities/polylines/lightweight/polyline_services.h"

#include <memory>

namespace kodb::polylines {

// Prepares empty polylines for use in block geometry and aligns a point to the segments of an
// existing polyline. The alignment opens the polyline for reading, tries one or two segments named
// by markers that count from 1, and keeps the nearer hit. A segment qualifies only if it runs at
// right angles to the given direction where it is closest to the point.
KoDbPolyline* makeBlockGeometryPolyline(KoDbDatabase* database, bool closed, double width)
{
    auto polyline = std::make_unique<KoDbPolyline>();
    // The defaults come first because the settings below replace some of them, such as the colour.
    polyline->setDatabaseDefaults(database);
    KoCmColor byBlock;
    (void)byBlock.setColorMethod(KoCmEntityColor::kByBlock);
    (void)polyline->setColor(byBlock, true);
    polyline->setClosed(closed);
    if (polyline->setConstantWidth(width) != Tarn::eOk)
        return nullptr;
    polyline->setElevation(0.0);
    (void)polyline->setThickness(0.0);
    (void)polyline->setNormal(KoGeVector3d::kZAxis);
    // The polyline has no vertices yet and is not added to the database here; the caller owns it.
    return polyline.release();
}

bool alignmentOnPlineSegment(const KoDbPolyline& polyline, unsigned int segment, const KoGeVector3d& direction,
                             const KoGePoint3d& point, KoGePoint3d& alignedPoint, KoGeVector3d& alignedVector,
                             bool mustLieOn)
{
    // Both shapes are declared outside the switch because curve points to one of them until the
    // end of the function.
    KoGeLineSeg3d line;
    KoGeCircArc3d arc;
    const KoGeCurve3d* curve = nullptr;
    switch (polyline.segType(segment)) {
    case KoDbPolyline::kLineSegment:
        if (polyline.getLineSegAt(segment, line) != Tarn::eOk)
            return false;
        curve = &line;
        break;
    case KoDbPolyline::kArcSegment:
        if (polyline.getArcSegAt(segment, arc) != Tarn::eOk)
            return false;
        curve = &arc;
        break;
    default: return false;
    }
    double param = 0.0;
    const KoGePoint3d nearest = curve->closestPointTo(point, param);
    // Without mustLieOn the nearest point on the segment is accepted at any distance.
    if (mustLieOn && !nearest.isEqualTo(point))
        return false;
    KoGeVector3dArray derivatives;
    (void)curve->evalPoint(param, 1, derivatives);
    if (derivatives.isEmpty())
        return false;
    // Only a segment that runs in the plane of the direction aligns.
    const KoGeVector3d& tangent = derivatives[0];
    // With both vectors at unit length this is the cosine of the angle between them, so the limit
    // does not depend on the segment's size.
    const double lean = tangent.normal().dotProduct(direction.normal());
    if (lean <= -1e-6 || lean >= 1e-6)
        return false;
    alignedPoint = nearest;
    // At right angles to both the direction and the segment: direction (0,0,1) and tangent (5,0,0)
    // give (0,5,0). Its length follows the tangent and is not 1 in general.
    alignedVector = direction.crossProduct(tangent);
    return true;
}

// On success marker2 names the segment that was used; the aligned point and vector are written
// only then. A marker1 of 0 means that marker2 is the only candidate.
bool alignToPlineSegments(const KoDbObjectId& polylineId, std::int64_t marker1, std::int64_t& marker2,
                          const KoGeVector3d& direction, const KoGePoint3d& point, bool mustLieOn,
                          KoGePoint3d& alignedPoint, KoGeVector3d& alignedVector)
{
    if (polylineId.isNull() || marker2 == 0 || direction.isZeroLength())
        return false;
    const KoGeVector3d unit = direction.isUnitLength() ? direction : direction.normal();
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, polylineId, KoDb::kForRead, false) != Tarn::eOk)
        return false;
    bool aligned = false;
    if (const KoDbPolyline* polyline = KoDbPolyline::cast(object)) {
        std::int64_t first = marker1;
        // Equal markers name one segment, which is then tried once.
        const bool twoSegments = marker1 != 0 && marker1 != marker2;
        if (marker1 == 0)
            first = marker2;
        KoGePoint3d firstPoint;
        KoGeVector3d firstVector;
        const bool firstFound = first >= 1 && alignmentOnPlineSegment(*polyline, static_cast<unsigned int>(first - 1),
                                                                      unit, point, firstPoint, firstVector, mustLieOn);
        KoGePoint3d secondPoint;
        KoGeVector3d secondVector;
        const bool secondFound = twoSegments && marker2 >= 1 &&
                                 alignmentOnPlineSegment(*polyline, static_cast<unsigned int>(marker2 - 1), unit, point,
                                                         secondPoint, secondVector, mustLieOn);
        // The first segment wins a tie within 1e-6. At a vertex shared by both segments the two
        // distances are equal, and without the margin rounding could pick either one.
        const bool firstWins =
            firstFound && (!secondFound || point.distanceTo(firstPoint) <= point.distanceTo(secondPoint) + 1e-6);
        if (firstWins) {
            alignedPoint = firstPoint;
            alignedVector = firstVector;
            marker2 = first;
            aligned = true;
        } else if (secondFound) {
            // marker2 already names this segment and stays as it is.
            alignedPoint = secondPoint;
            alignedVector = secondVector;
            aligned = true;
        }
    }
    (void)object->close();
    return aligned;
}

} // namespace kodb::polylines
