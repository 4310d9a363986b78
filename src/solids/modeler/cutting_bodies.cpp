#include "solids/modeler/cutting_bodies.h"

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/planar_entity.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/surface.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/body_placement.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

KoGePoint3d pointOf(const double p[3])
{
    return {p[0], p[1], p[2]};
}

KoGeVector3d vectorOf(const double v[3])
{
    return {v[0], v[1], v[2]};
}

ENTITY* asEntity(BODY* body)
{
    return reinterpret_cast<ENTITY*>(body);
}

void erase(BODY*& body)
{
    if (body)
        (void)kodb::modelerDeleteEntity(asEntity(body));
    body = nullptr;
}

/// The world box of a body, its diagonal and its centre.
struct Box
{
    KoGePoint3d low;
    KoGePoint3d high;
    double diagonal() const { return low.distanceTo(high); }
    KoGePoint3d centre() const
    {
        return {low.x + (high.x - low.x) / 2, low.y + (high.y - low.y) / 2, low.z + (high.z - low.z) / 2};
    }
};

Box boxOf(BODY* body)
{
    KoGePoint3d corners[2];
    kodb::modelerGetBoundingBox(body, nullptr, nullptr, nullptr, corners);
    return {corners[0], corners[1]};
}

/// A failure of the modeler is eGeneralModelingFailure, but a shortage stays one, so that it is not taken for a cut
/// that cannot be made.
Tarn::ErrorStatus modellingFailure(Tarn::ErrorStatus status)
{
    return status == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus copyOf(BODY* body, BODY*& copy)
{
    ENTITY* made = nullptr;
    const Tarn::ErrorStatus status = kodb::modelerCopyEntity(asEntity(body), made, 1);
    copy = reinterpret_cast<BODY*>(made);
    if (status == Tarn::eOk && copy)
        return Tarn::eOk;
    erase(copy);
    return modellingFailure(status);
}

/// A body made on the way, deleted unless it is handed on.
class HeldBody
{
public:
    explicit HeldBody(BODY* body = nullptr) : mBody(body) {}
    ~HeldBody() { erase(mBody); }
    HeldBody(const HeldBody&) = delete;
    HeldBody& operator=(const HeldBody&) = delete;
    BODY*& get() { return mBody; }
    BODY* release() { return std::exchange(mBody, nullptr); }

private:
    BODY* mBody;
};

} // namespace

Tarn::ErrorStatus makeCubeOnPlane(const double point[3], const double normal[3], double edge, BODY*& cube)
{
    cube = nullptr;
    return makeCubeAlongDirection(pointOf(point), vectorOf(normal), edge, cube);
}

// The 3D solid's section.
Tarn::ErrorStatus sectionBody(const double point[3], const double normal[3], std::int32_t& made, BODY* body,
                              BODY*& section)
{
    if (!body)
        return Tarn::eGeneralModelingFailure;
    made = 0;
    section = nullptr;
    const Box box = boxOf(body);
    const double d = box.diagonal();
    const KoGeVector3d up = vectorOf(normal);
    const KoGePoint3d mid = box.centre();
    const double s = up.dotProduct(pointOf(point) - mid);
    if (std::abs(s) > 2 * d)
        return Tarn::eOk;
    const KoGePoint3d corners[] = {
        {-2 * d, -2 * d, 0}, {2 * d, -2 * d, 0}, {2 * d, 2 * d, 0}, {-2 * d, 2 * d, 0}, {-2 * d, -2 * d, 0}};
    const double bulges[5] = {};
    BODY* square = nullptr;
    if (const Tarn::ErrorStatus status = kodb::makeRegion(5, corners, bulges, square); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = placeBodyInFrame(square, pointAlongVector(mid, up, s), up);
        status != Tarn::eOk) {
        erase(square);
        return status;
    }
    BODY* copy = nullptr;
    if (const Tarn::ErrorStatus status = copyOf(body, copy); status != Tarn::eOk) {
        erase(square);
        return status;
    }
    // The region is the tool: what the copy keeps of it is the section.
    if (const Tarn::ErrorStatus status = kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, square, copy);
        status != Tarn::eOk) {
        erase(square);
        erase(copy);
        return status;
    }
    section = copy;
    if (section) {
        made = 1;
        (void)kodb::modelerRemoveColor(asEntity(section));
    }
    return Tarn::eOk;
}

// The 3D solid's slice.
Tarn::ErrorStatus sliceBody(const double point[3], const double normal[3], std::int32_t keepBoth, std::int32_t& done,
                            BODY*& body, BODY*& otherHalf)
{
    if (!body)
        return Tarn::eGeneralModelingFailure;
    otherHalf = nullptr;
    done = 0;
    const Box box = boxOf(body);
    const double d = box.diagonal();
    const KoGeVector3d up = vectorOf(normal);
    const KoGePoint3d mid = box.centre();
    const double s = up.dotProduct(pointOf(point) - mid);
    if (std::abs(s) > d / 2)
        return Tarn::eOk;
    const KoGePoint3d q = pointAlongVector(mid, up, s);
    const double at[3] = {q.x, q.y, q.z};
    BODY* copy = nullptr;
    if (const Tarn::ErrorStatus status = copyOf(body, copy); status != Tarn::eOk)
        return status;
    BODY* above = nullptr;
    if (const Tarn::ErrorStatus status = makeCubeOnPlane(at, normal, pointOf(point).distanceTo(mid) + 2 * d, above);
        status != Tarn::eOk) {
        erase(copy);
        return status;
    }
    BODY* below = nullptr;
    if (keepBoth) {
        const double down[3] = {-normal[0], -normal[1], -normal[2]};
        if (const Tarn::ErrorStatus status = makeCubeOnPlane(at, down, 2 * d + up.length(), below);
            status != Tarn::eOk) {
            erase(copy);
            erase(above);
            return status;
        }
    }
    // The first cube keeps the part on the normal's side.
    const Tarn::ErrorStatus kept = kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, above, copy);
    if (kept != Tarn::eOk || !copy) {
        erase(above);
        erase(copy);
        erase(below);
        return kept;
    }
    if (!keepBoth) {
        erase(body);
        body = copy;
        done = 1;
        return Tarn::eOk;
    }
    BODY* given = body;
    body = copy;
    BODY* rest = nullptr;
    if (const Tarn::ErrorStatus status = copyOf(given, rest); status != Tarn::eOk) {
        erase(below);
        erase(body);
        body = given;
        return status;
    }
    if (const Tarn::ErrorStatus status = kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, below, rest);
        status != Tarn::eOk) {
        erase(below);
        erase(rest);
        erase(body);
        body = given;
        return status;
    }
    erase(given);
    if (rest) {
        otherHalf = rest;
        done = 1;
    }
    return Tarn::eOk;
}

// The 3D solid's interference check.
Tarn::ErrorStatus interferenceBody(BODY* first, BODY* second, BODY*& common)
{
    common = nullptr;
    BODY* one = nullptr;
    if (copyOf(first, one) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    BODY* other = nullptr;
    if (copyOf(second, other) != Tarn::eOk) {
        erase(one);
        return Tarn::eGeneralModelingFailure;
    }
    if (kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, one, other) != Tarn::eOk) {
        erase(one);
        erase(other);
        return Tarn::eGeneralModelingFailure;
    }
    common = other;
    return Tarn::eOk;
}

// What the 3D solid's offsets check first.
Tarn::ErrorStatus checkOffsetDistance(double distance, BODY* body)
{
    if (!body)
        return Tarn::eInvalidInput;
    const KoGePoint3d origin;
    const KoGeVector3d xAxis(1, 0, 0);
    const KoGeVector3d yAxis(0, 1, 0);
    KoGePoint3d corners[2];
    kodb::modelerGetBoundingBox(body, &origin, &xAxis, &yAxis, corners);
    const double h =
        std::max({corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z}) / 2.0;
    if (distance >= 0.0)
        return Tarn::eOk;
    // An inward offset of about half the extent would leave nothing of the body.
    if (std::abs(distance) > h || kodb::modelerResabs() > std::abs(std::abs(distance) - h))
        return Tarn::eInvalidInput;
    return Tarn::eOk;
}

void deleteModelerEntities(KoArray<ENTITY*>& first, KoArray<ENTITY*>& second, ENTITY** single)
{
    for (KoArray<ENTITY*>* list : {&first, &second})
        for (int i = 0; i < list->length(); ++i)
            if ((*list)[i])
                (void)kodb::modelerDeleteEntity((*list)[i]);
    if (single && *single)
        (void)kodb::modelerDeleteEntity(*single);
}

namespace {

enum class Side { kOff, kOn, kNeither };

constexpr double kOnPlane = 1e-6;

Side sideOf(const KoDbEntity& curve, const KoGePlanarEnt& plane)
{
    const auto on = [&plane](const KoGePoint3d& p) { return std::abs(plane.signedDistanceTo(p)) < kOnPlane; };
    if (const KoDbLine* line = KoDbLine::cast(&curve)) {
        if (!on(line->startPoint()))
            return Side::kOff;
        return on(line->endPoint()) ? Side::kOn : Side::kOff;
    }
    if (const KoDbCircle* circle = KoDbCircle::cast(&curve))
        return on(circle->center()) ? Side::kOn : Side::kOff;
    if (const KoDbArc* arc = KoDbArc::cast(&curve))
        return on(arc->center()) ? Side::kOn : Side::kOff;
    if (const KoDbEllipse* ellipse = KoDbEllipse::cast(&curve))
        return on(ellipse->center()) ? Side::kOn : Side::kOff;
    if (const KoDbSpline* spline = KoDbSpline::cast(&curve)) {
        for (int i = 0; i < spline->numControlPoints(); ++i) {
            KoGePoint3d point;
            if (spline->getControlPointAt(i, point) == Tarn::eOk && !on(point))
                return Side::kOff;
        }
        return Side::kOn;
    }
    return Side::kNeither;
}

} // namespace

std::int32_t removeCurvesByPlane(KoArray<KoDbEntity*>& curves, const KoGePlanarEnt* plane, bool removeOnPlane)
{
    if (!plane || curves.length() == 0)
        return 0;
    const Side removed = removeOnPlane ? Side::kOn : Side::kOff;
    std::int32_t count = 0;
    // From the last to the first, so that removing keeps the indexes still to come.
    for (int i = curves.length() - 1; i >= 0; --i) {
        KoDbEntity* curve = curves[i];
        if (!curve || sideOf(*curve, *plane) != removed)
            continue;
        delete curve;
        curves.removeAt(i);
        ++count;
    }
    return count;
}

Tarn::ErrorStatus extrudePointLoop(const KoGePoint3dArray& points, const KoGeVector3d& direction, double distance,
                                   BODY*& body)
{
    if (points.length() < 2)
        return Tarn::eInvalidInput;
    // The wire reads a bulge for every point.
    KoArray<double> bulges(points.length(), 8);
    for (int i = 0; i < points.length(); ++i)
        if (bulges.append(0.0) < 0)
            return Tarn::eOutOfMemory;
    HeldBody wire;
    if (const Tarn::ErrorStatus status =
            kodb::modelerMakeWire(points.length(), points.asArrayPtr(), bulges.asArrayPtr(), wire.get());
        status != Tarn::eOk)
        return status;
    if (!wire.get())
        return Tarn::eGeneralModelingFailure;
    // The wire becomes a face and then a solid in place.
    if (const Tarn::ErrorStatus status = kodb::modelerMakeRegionFromWire(wire.get(), 0); status != Tarn::eOk)
        return modellingFailure(status);
    if (const Tarn::ErrorStatus status = kodb::modelerExtrudeRegion(wire.get(), distance, direction, 0.0);
        status != Tarn::eOk)
        return modellingFailure(status);
    body = wire.release();
    return Tarn::eOk;
}

namespace {

/// The cut of the body by a slab, which it takes, as the curves of the cut that lie on the plane, appended to curves
/// all or none. eNoIntersections when nothing of the body lies in the slab.
Tarn::ErrorStatus curvesOfSlab(BODY* slab, BODY* body, const KoGePlane& plane, bool asSurface,
                               KoArray<KoDbEntity*>& curves)
{
    HeldBody tool(slab);
    HeldBody copy;
    if (const Tarn::ErrorStatus status = copyOf(body, copy.get()); status != Tarn::eOk)
        return status;
    // The boolean consumes the slab.
    const Tarn::ErrorStatus status = kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, tool.get(), copy.get());
    erase(tool.get());
    if (status != Tarn::eOk)
        return status;
    if (!copy.get())
        return Tarn::eNoIntersections;
    std::unique_ptr<KoDbEntity> holder;
    if (asSurface) {
        auto surface = std::make_unique<KoDbSurface>();
        if (surface->setBody(copy.get()) == Tarn::eOk)
            holder = std::move(surface);
    } else {
        auto region = std::make_unique<KoDbRegion>();
        if (region->setBody(copy.get()) == Tarn::eOk)
            holder = std::move(region);
    }
    if (!holder)
        return Tarn::eGeneralModelingFailure;
    // The entity holds the cut now.
    (void)copy.release();
    KoArray<KoDbEntity*> pieces;
    const auto dropPieces = [&pieces] {
        for (KoDbEntity* piece : pieces)
            delete piece;
        pieces.setLogicalLength(0);
    };
    try {
        const Tarn::ErrorStatus exploded = holder->explode(pieces);
        (void)removeCurvesByPlane(pieces, &plane, false);
        if (exploded != Tarn::eOk) {
            dropPieces();
            return exploded;
        }
    } catch (...) {
        dropPieces();
        throw;
    }
    const int before = curves.length();
    curves.append(pieces);
    if (curves.length() != before + pieces.length()) {
        dropPieces();
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

/// The slab of one segment of the line, moved by the shift: eOk with it, eOutOfMemory, or another failure for a
/// segment whose slab cannot be made.
Tarn::ErrorStatus segmentSlab(const KoGePoint3d& first, const KoGePoint3d& second, const KoGeVector3d& up,
                              double height, const KoGeVector3d& normal, const KoGeMatrix3d& shift, BODY*& slab)
{
    slab = nullptr;
    KoGePoint3dArray quad(5);
    for (const KoGePoint3d& corner : {first, second, second + up * height, first + up * height, first})
        if (quad.append(corner) < 0)
            return Tarn::eOutOfMemory;
    HeldBody made;
    if (const Tarn::ErrorStatus status = extrudePointLoop(quad, normal, 1.0, made.get()); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = kodb::modelerTransformBody(made.get(), shift); status != Tarn::eOk)
        return modellingFailure(status);
    slab = made.release();
    return Tarn::eOk;
}

/// The slab of the top or bottom plane: the whole line taken as a closed outline, extruded by 1.0 along the
/// direction and moved by the shift.
Tarn::ErrorStatus capSlab(const KoGePoint3dArray& outline, const KoGeVector3d& direction, const KoGeMatrix3d& shift,
                          HeldBody& slab)
{
    if (const Tarn::ErrorStatus status = extrudePointLoop(outline, direction, 1.0, slab.get()); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = kodb::modelerTransformBody(slab.get(), shift); status != Tarn::eOk) {
        erase(slab.get());
        return modellingFailure(status);
    }
    return Tarn::eOk;
}

/// Deletes the curves appended after the first `held` and shortens the list to them.
void dropCurvesAfter(KoArray<KoDbEntity*>& curves, int held)
{
    for (int i = held; i < curves.length(); ++i)
        delete curves[i];
    curves.setLogicalLength(held);
}

Tarn::ErrorStatus cutAlongLine(const KoGePoint3dArray& linePoints, const KoGeVector3d& up,
                               const KoGeVector3d& viewDirection, double top, double bottom, std::uint32_t flags,
                               BODY* body, KoArray<KoDbEntity*>& curves)
{
    const std::vector<KoGePoint3d> line(linePoints.asArrayPtr(), linePoints.asArrayPtr() + linePoints.length());
    KoGePoint3d centre;
    double depth = 1.0;
    if (sectionLineBodyTest(body, line, up, viewDirection, top, bottom, flags, centre, depth) != 0)
        return Tarn::eNoIntersections;
    const bool heights = (flags & 4) != 0;
    const double height = heights ? top + bottom : depth;
    const double offset = heights ? -bottom : (centre - line[0]).dotProduct(up) - depth / 2;
    const KoGeMatrix3d shift = KoGeMatrix3d::translation(up * offset);
    const bool asSurface = (flags & 8) != 0;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        KoGeVector3d normal = up.crossProduct(line[i + 1] - line[i]);
        if (!normal.isZeroLength())
            normal.normalize();
        KoGePoint3d first = line[i];
        KoGePoint3d second = line[i + 1];
        if (flags & 2) {
            if (i == 0)
                first = line[0] + (line[0] - line[1]).normal() * (centre.distanceTo(line[0]) + depth);
            if (i + 2 == n)
                second = line[n - 1] + (line[n - 1] - line[n - 2]).normal() * (centre.distanceTo(line[n - 2]) + depth);
        }
        // A segment whose cut cannot be made adds nothing; a shortage is no such segment.
        BODY* slab = nullptr;
        Tarn::ErrorStatus status = segmentSlab(first, second, up, height, normal, shift, slab);
        if (status == Tarn::eOk)
            status = curvesOfSlab(slab, body, KoGePlane(line[i], normal), asSurface, curves);
        if (status == Tarn::eOutOfMemory)
            return status;
    }
    if (!heights || (flags & 16))
        return Tarn::eOk;
    KoGePoint3dArray outline(linePoints);
    if (outline.length() != linePoints.length())
        return Tarn::eOutOfMemory;
    if (!outline.first().isEqualTo(outline.last()) && outline.append(outline.first()) < 0)
        return Tarn::eOutOfMemory;
    HeldBody above;
    if (const Tarn::ErrorStatus status = capSlab(outline, up, KoGeMatrix3d::translation(up * top), above);
        status != Tarn::eOk)
        return status;
    HeldBody below;
    if (const Tarn::ErrorStatus status = capSlab(outline, -up, KoGeMatrix3d::translation(up * -bottom), below);
        status != Tarn::eOk)
        return status;
    // A cap plane that misses the body adds nothing; the other one is still cut.
    const Tarn::ErrorStatus topCut =
        curvesOfSlab(above.release(), body, KoGePlane(line[0] + up * top, up), asSurface, curves);
    if (topCut != Tarn::eOk && topCut != Tarn::eNoIntersections)
        return topCut;
    const Tarn::ErrorStatus bottomCut =
        curvesOfSlab(below.release(), body, KoGePlane(line[0] - up * bottom, -up), asSurface, curves);
    if (bottomCut != Tarn::eOk && bottomCut != Tarn::eNoIntersections)
        return bottomCut;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus sectionCurvesAlongLine(const KoGePoint3dArray& linePoints, const KoGeVector3d& up,
                                         const KoGeVector3d& viewDirection, double top, double bottom,
                                         std::uint32_t flags, BODY** body, KoArray<KoDbEntity*>& curves)
{
    if (!body || !*body || linePoints.length() < 2)
        return Tarn::eInvalidInput;
    // What a failure answers, it answers with the caller's list as it came.
    const int held = curves.length();
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = cutAlongLine(linePoints, up, viewDirection, top, bottom, flags, *body, curves);
    } catch (...) {
        dropCurvesAfter(curves, held);
        throw;
    }
    if (status != Tarn::eOk)
        dropCurvesAfter(curves, held);
    return status;
}
