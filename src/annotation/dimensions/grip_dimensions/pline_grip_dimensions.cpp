// The dimensions that a lightweight polyline shows at a grip: the lengths of the segments that meet at the vertex
// and the radii of the arcs among them. The plain set is shown; the editable set follows a dragged grip (the length,
// the change of length and the change of direction of a straight neighbour) and takes a typed value, which moves the
// vertex.
//
// The two sets number their dimensions apart. Plain: 1 the length before, 3 and 4 the radius before to its far end and
// to the vertex, 2 the length after, 5 and 6 the radius after to the vertex and to its far end, 7 an arc's middle
// grip. Editable: 2, 3, 4 the length, direction and change of length before; 9 and 10 the radius before; 6, 7, 8 the
// same after; 11 and 12 the radius after; 13 an arc's middle grip.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/grip_dimensions/angular_dynamic_dimension.h"
#include "annotation/dimensions/working_database.h"
#include "database/header/dimension_variable_codes.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr double kStraightBulge = 1e-6;
constexpr std::int32_t kMaskLength = 0x20;
constexpr std::int32_t kMaskLengthChange = 0x40;
constexpr std::int32_t kMaskAngle = 0x100;
constexpr std::int32_t kMaskRadius = 0x200;

// The kinds of the grip dimensions that only show lengths and radii, and of those that the user can edit.
#include "annotation/dimensions/grip_dimensions/pline_grip_plain_kinds.h"

#include "annotation/dimensions/grip_dimensions/pline_grip_editable_kinds.h"

// Which point of an arc segment a radius dimension starts from.
enum class RadiusFrom { kStart, kMiddle, kEnd };

KoGeVector3d unit(const KoGeVector3d& v)
{
    return v.isZeroLength() ? v : v.normal();
}

KoGePoint3d middle(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return a + (b - a) * 0.5;
}

KoGePoint3d vertex(const KoDbPolyline& pline, unsigned int index)
{
    KoGePoint3d point;
    (void)pline.getPointAt(index, point);
    return point;
}

bool straight(const KoDbPolyline& pline, unsigned int index)
{
    double bulge = 0.0;
    (void)pline.getBulgeAt(index, bulge);
    return std::abs(bulge) < kStraightBulge;
}

std::optional<KoGePoint3d> arcCenter(const KoDbPolyline& pline, unsigned int segment)
{
    KoGeCircArc3d arc;
    if (pline.getArcSegAt(segment, arc) != Tarn::eOk)
        return std::nullopt;
    return arc.center();
}

void takeLengthUnits(KoDbDimension* dimension, const KoDbDatabase* database)
{
    if (!database)
        return;
    (void)kodb::setOverride(dimension, kodb::dimvar::kDimdec, kodb::HeaderValue::ofInt(database->luprec()));
    (void)kodb::setOverride(dimension, kodb::dimvar::kDimlunit, kodb::HeaderValue::ofInt(database->lunits()));
}

// The neighbours of vertex i: the previous and next index, the same vertex at an open end.
struct Neighbours
{
    unsigned int p = 0;
    unsigned int q = 0;
};

Neighbours neighboursOf(unsigned int i, unsigned int n, bool closed)
{
    Neighbours result;
    result.p = i > 0 ? i - 1 : (closed ? n - 1 : 0);
    result.q = i + 1 < n ? i + 1 : (closed ? 0 : n - 1);
    return result;
}

// The directions along both neighbouring segments from the vertex and, across them, the sides away from the other
// segment.
struct Directions
{
    KoGeVector3d u1;
    KoGeVector3d u2;
    KoGeVector3d w1;
    KoGeVector3d w2;
};

Directions directionsAt(const KoGePoint3d& pp, const KoGePoint3d& pi, const KoGePoint3d& pq, const KoGeVector3d& n)
{
    Directions d;
    d.u1 = unit(pp - pi);
    d.u2 = unit(pq - pi);
    d.w1 = n.crossProduct(d.u1);
    if (d.w1.dotProduct(d.u2) > 0.0)
        d.w1 = -d.w1;
    d.w2 = n.crossProduct(d.u2);
    if (d.w2.dotProduct(d.u1) > 0.0)
        d.w2 = -d.w2;
    return d;
}

// Sets an aligned dimension from a to b, its line beside them at half the scale along w.
void updateGripLengthDimension(KoDbDimension* dimension, const KoDbDatabase* database, const KoGePoint3d& a,
                               const KoGePoint3d& b, const KoGeVector3d& w, double s)
{
    auto* aligned = KoDbAlignedDimension::cast(dimension);
    if (!aligned)
        return;
    (void)aligned->setXLine1Point(a);
    (void)aligned->setXLine2Point(b);
    (void)aligned->setDimLinePoint(middle(a, b) + w * (s / 2.0));
    takeLengthUnits(aligned, database);
}

// Sets an aligned dimension from the vertex v to where it would lie on its segment's line at its distance d from
// b before the drag: the change of the segment's length, close to the segment when it shrank.
void updateGripLengthChangeDimension(KoDbDimension* dimension, const KoDbDatabase* database, const KoGePoint3d& v,
                                     const KoGePoint3d& b, const KoGeVector3d& w, double d, double s)
{
    auto* aligned = KoDbAlignedDimension::cast(dimension);
    if (!aligned)
        return;
    const KoGePoint3d x = b - unit(b - v) * d;
    const double k = v.distanceTo(b) > d ? 0.25 : 0.025;
    (void)aligned->setXLine1Point(v);
    (void)aligned->setXLine2Point(x);
    (void)aligned->setDimLinePoint(middle(v, x) + w * (k * s));
    takeLengthUnits(aligned, database);
}

// Sets an aligned dimension to the radius of an arc segment, from its start, its middle or its end to the centre,
// with both extension lines suppressed. False, changing nothing, for a straight segment or another dimension.
bool updateGripRadiusDimension(KoDbDimension* dimension, const KoDbPolyline& pline, unsigned int segment,
                               RadiusFrom from, const KoDbDatabase* database)
{
    auto* aligned = KoDbAlignedDimension::cast(dimension);
    if (!aligned || straight(pline, segment))
        return false;
    KoGeCircArc3d arc;
    if (pline.getArcSegAt(segment, arc) != Tarn::eOk)
        return false;
    const KoGePoint3d center = arc.center();
    KoGePoint3d first;
    switch (from) {
    case RadiusFrom::kStart: first = vertex(pline, segment); break;
    case RadiusFrom::kMiddle: {
        KoGeVector3d half = unit(unit(arc.startPoint() - center) + unit(arc.endPoint() - center));
        if (arc.endAng() - arc.startAng() > std::numbers::pi)
            half = -half;
        first = center + half * arc.radius();
        break;
    }
    case RadiusFrom::kEnd: first = vertex(pline, segment + 1 < pline.numVerts() ? segment + 1 : 0); break;
    }
    (void)aligned->setXLine1Point(first);
    (void)aligned->setXLine2Point(center);
    (void)aligned->setDimLinePoint(middle(first, center));
    (void)kodb::setOverride(aligned, kodb::dimvar::kDimse1, kodb::HeaderValue::ofInt(1));
    (void)kodb::setOverride(aligned, kodb::dimvar::kDimse2, kodb::HeaderValue::ofInt(1));
    takeLengthUnits(aligned, database);
    return true;
}

KoGeVector3d setPlineGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                        const KoGeVector3d& offset);

// What a grip's dimensions are made from: the vertex, its neighbours, the arcs beside it.
struct GripGeometry
{
    unsigned int i = 0;
    KoGePoint3d pp;
    KoGePoint3d pi;
    KoGePoint3d pq;
    std::optional<KoGePoint3d> cp;
    std::optional<KoGePoint3d> cq;
    bool straightBefore = true;
    bool straightAfter = true;
    Directions dir;
    KoGePoint3d d1;
    KoGePoint3d d2;
    bool before = false;
    bool after = false;
    bool middleGrip = false;
};

GripGeometry geometryAt(const KoDbPolyline& pline, const KoGripPlineAppData& data, const KoGePoint3d& gripPoint,
                        double s)
{
    GripGeometry g;
    const unsigned int n = pline.numVerts();
    const bool closed = pline.isClosed();
    g.i = data.vertexIndex;
    g.middleGrip = data.middle;
    const Neighbours nb = neighboursOf(g.i, n, closed);
    g.pp = vertex(pline, nb.p);
    g.pi = g.middleGrip ? gripPoint : vertex(pline, g.i);
    g.pq = vertex(pline, nb.q);
    g.straightBefore = straight(pline, nb.p);
    g.straightAfter = straight(pline, g.i);
    if (!g.straightBefore && nb.p != g.i)
        g.cp = arcCenter(pline, nb.p);
    if (!g.straightAfter && nb.q != g.i)
        g.cq = arcCenter(pline, g.i);
    g.dir = directionsAt(g.pp, g.pi, g.pq, pline.normal());
    g.d1 = middle(g.pp, g.pi) + g.dir.w1 * (s / 2.0);
    g.d2 = middle(g.pi, g.pq) + g.dir.w2 * (s / 2.0);
    if (!g.middleGrip) {
        const bool first = g.i == 0;
        const bool last = n > 1 && g.i == n - 1;
        g.before = first ? closed : true;
        g.after = last ? closed : true;
    }
    return g;
}

// One dimension to make: aligned from first to second with its line through the third point, or angular.
struct Row
{
    std::int32_t kind;
    bool angular;
    KoGePoint3d first;
    KoGePoint3d second;
    KoGePoint3d line;
    KoGeVector3d along; // of an angular row: the direction of its legs from the vertex
    bool focal;
    bool editable;
    std::int32_t mask;
};

std::vector<Row> plainRows(const GripGeometry& g)
{
    std::vector<Row> rows;
    const auto aligned = [&](std::int32_t kind, const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& l) {
        rows.push_back({kind, false, a, b, l, {}, false, false, 0});
    };
    if (g.before && g.straightBefore)
        aligned(kPlainLengthBefore, g.pi, g.pp, g.d1);
    if (g.before && g.cp) {
        aligned(kPlainRadiusBeforeFar, g.pp, *g.cp, middle(*g.cp, g.pp));
        aligned(kPlainRadiusBeforeNear, g.pi, *g.cp, middle(*g.cp, g.pi));
    }
    if (g.after && g.straightAfter)
        aligned(kPlainLengthAfter, g.pq, g.pi, g.d2);
    if (g.after && g.cq) {
        aligned(kPlainRadiusAfterNear, *g.cq, g.pi, middle(*g.cq, g.pi));
        aligned(kPlainRadiusAfterFar, *g.cq, g.pq, middle(*g.cq, g.pq));
    }
    if (g.middleGrip && g.cq)
        aligned(kPlainRadiusMiddle, *g.cq, g.pi, middle(*g.cq, g.pi));
    return rows;
}

std::vector<Row> editableRows(const GripGeometry& g, double s)
{
    std::vector<Row> rows;
    const auto aligned = [&](std::int32_t kind, const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& l,
                             bool focal, bool editable, std::int32_t mask) {
        rows.push_back({kind, false, a, b, l, {}, focal, editable, mask});
    };
    const auto angle = [&](std::int32_t kind, const KoGeVector3d& u) {
        rows.push_back({kind, true, g.pi, g.pi + u * (s / 16.0), g.pi, u, false, true, kMaskAngle});
    };
    if (g.before && g.straightBefore) {
        aligned(kLengthBefore, g.pi, g.pp, g.d1, true, true, kMaskLength);
        angle(kAngleBefore, g.dir.u1);
        aligned(kLengthChangeBefore, g.pi, g.pi, g.pi, false, true, kMaskLengthChange);
    }
    if (g.before && g.cp) {
        aligned(kRadiusBeforeStart, g.pp, *g.cp, middle(*g.cp, g.pp), false, false, kMaskRadius);
        aligned(kRadiusBeforeEnd, g.pi, *g.cp, middle(*g.cp, g.pi), false, false, kMaskRadius);
    }
    if (g.after && g.straightAfter) {
        aligned(kLengthAfter, g.pq, g.pi, g.d2, true, true, kMaskLength);
        angle(kAngleAfter, g.dir.u2);
        aligned(kLengthChangeAfter, g.pi, g.pi, g.d2, false, true, kMaskLengthChange);
    }
    if (g.after && g.cq) {
        aligned(kRadiusAfterStart, *g.cq, g.pi, middle(*g.cq, g.pi), false, false, kMaskRadius);
        aligned(kRadiusAfterEnd, *g.cq, g.pq, middle(*g.cq, g.pq), false, false, kMaskRadius);
    }
    if (g.middleGrip && g.cq)
        aligned(kRadiusMiddle, *g.cq, g.pi, middle(*g.cq, g.pi), false, false, kMaskRadius);
    return rows;
}

bool listed(const KoArray<void*>& records, const void* record)
{
    for (int i = 0; i < records.length(); ++i)
        if (records[i] == record)
            return true;
    return false;
}

void makePlineGripDimensions(KoDbGripData* grip, const KoDbObjectId& plineId, double s, KoArray<void*>& dimensionData,
                             bool plain)
{
    if (!grip || !grip->appData())
        return;
    KoDbEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, plineId, KoDb::kForRead) != Tarn::eOk)
        return;
    const auto* pline = KoDbPolyline::cast(entity);
    if (!pline || pline->numVerts() == 0) {
        (void)entity->close();
        return;
    }
    auto* data = static_cast<KoGripPlineAppData*>(grip->appData());
    const GripGeometry g = geometryAt(*pline, *data, grip->gripPoint(), s);
    const KoGeVector3d normal = pline->normal();
    const KoDbObjectId layer = pline->layerId();
    const double elevation = pline->elevation();
    if (!plain && (g.before || g.after || g.middleGrip))
        data->makeDimensionData().removeAll();
    for (const Row& row : plain ? plainRows(g) : editableRows(g, s)) {
        KoDbDimData* record =
            row.angular
                ? kodbCreateDynamic3PointAngularDimension(row.kind, plineId, row.first, row.second, row.second,
                                                          row.second, row.line, normal, layer, elevation, s, row.focal,
                                                          row.editable, data, row.mask)
                : kodbCreateDynamicAlignedDimension(row.kind, plineId, row.second, row.first, row.line, normal, layer,
                                                    elevation, s, row.focal, row.editable, data, row.mask);
        if (!record)
            continue;
        dimensionData.append(record);
        if (plain)
            continue;
        record->setSetValueFunc(setPlineGripDimensionValue);
        KoArray<void*>& own = data->makeDimensionData();
        if (!listed(own, record))
            own.append(record);
    }
    (void)entity->close();
}

// Reshapes the editable dimensions of a grip after its vertex moved by the offset; false when there are none.
bool updatePlineGripDimensions(const KoDbPolyline* pline, const KoGeVector3d& offset, const KoGripPlineAppData* data)
{
    if (!pline || !data || !data->dimensionData() || data->dimensionData()->isEmpty() || pline->numVerts() == 0)
        return false;
    const unsigned int i = data->vertexIndex;
    const Neighbours nb = neighboursOf(i, pline->numVerts(), pline->isClosed());
    const KoGePoint3d pp = vertex(*pline, nb.p);
    const KoGePoint3d pi = vertex(*pline, i);
    const KoGePoint3d pq = vertex(*pline, nb.q);
    const KoGePoint3d o = pi - offset;
    const double d1 = pp.distanceTo(o);
    const double d2 = pq.distanceTo(o);
    const Directions dir = directionsAt(pp, pi, pq, pline->normal());
    const KoDbDatabase* database = kodb::dimensions::workingDatabase();
    const KoDbObjectId id = pline->objectId();
    const KoArray<void*>& records = *data->dimensionData();
    for (int r = 0; r < records.length(); ++r) {
        auto* record = static_cast<KoDbDimData*>(records[r]);
        if (!record || !record->appData() || (!id.isNull() && record->ownerId() != id))
            continue;
        const double s = record->appData()->value();
        KoDbDimension* dimension = record->dimension();
        switch (record->appData()->kind()) {
        case kLengthBefore: updateGripLengthDimension(dimension, database, pp, pi, dir.w1, s); break;
        case kLengthAfter: updateGripLengthDimension(dimension, database, pi, pq, dir.w2, s); break;
        case kAngleBefore: (void)kodb::setupAngularDynamicDimension(dimension, database, pp, pi, o, d1, s); break;
        case kAngleAfter: (void)kodb::setupAngularDynamicDimension(dimension, database, pq, pi, o, d2, s); break;
        case kLengthChangeBefore: updateGripLengthChangeDimension(dimension, database, pi, pp, dir.w1, d1, s); break;
        case kLengthChangeAfter: updateGripLengthChangeDimension(dimension, database, pi, pq, dir.w2, d2, s); break;
        case kRadiusBeforeStart:
            (void)updateGripRadiusDimension(dimension, *pline, nb.p, RadiusFrom::kStart, database);
            break;
        case kRadiusBeforeEnd:
            (void)updateGripRadiusDimension(dimension, *pline, nb.p, RadiusFrom::kEnd, database);
            break;
        case kRadiusAfterStart:
            (void)updateGripRadiusDimension(dimension, *pline, i, RadiusFrom::kStart, database);
            break;
        case kRadiusAfterEnd: (void)updateGripRadiusDimension(dimension, *pline, i, RadiusFrom::kEnd, database); break;
        case kRadiusMiddle: (void)updateGripRadiusDimension(dimension, *pline, i, RadiusFrom::kMiddle, database); break;
        default: break;
        }
    }
    return true;
}

// A typed value: moves the vertex so that the dimension shows it, and answers how far the grip point moved.
KoGeVector3d setPlineGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                        const KoGeVector3d& offset)
{
    if (!record || !entity)
        return {};
    entity->assertWriteEnabled();
    auto* pline = KoDbPolyline::cast(entity);
    const auto* data = record->appData() ? static_cast<const KoGripPlineAppData*>(record->appData()->data()) : nullptr;
    if (!data || !pline || pline->numVerts() == 0)
        return {};
    const unsigned int n = pline->numVerts();
    const unsigned int i = data->vertexIndex;
    if (i >= n)
        return {};
    const KoGePoint3d pp = vertex(*pline, i == 0 ? n - 1 : i - 1);
    const KoGePoint3d pi = vertex(*pline, i);
    const KoGePoint3d pq = vertex(*pline, i == n - 1 ? 0 : i + 1);
    const KoGeVector3d normal = pline->normal();
    const KoGeVector3d u1 = unit(pp - pi);
    const KoGeVector3d u2 = unit(pq - pi);
    const auto lengthChange = [&](const KoGePoint3d& b) {
        const KoGeVector3d u = unit(b - pi);
        if (offset.isZeroLength())
            return pi - u * value;
        return (pi + offset).distanceTo(b) <= pi.distanceTo(b) ? pi + u * value : pi - u * value;
    };
    const auto turn = [&](const KoGePoint3d& k, const KoGeVector3d& perpendicular) {
        const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
        const KoGeVector3d radial = (pi - k).transformBy(toPlane);
        const double a = radial.isZeroLength() ? 0.0 : std::atan2(radial.y, radial.x);
        const double turned = (pi + offset - k).dotProduct(perpendicular) > 0.0 ? a - value : a + value;
        const double r = k.distanceTo(pi);
        return k + KoGeVector3d(r * std::cos(turned), r * std::sin(turned), 0.0)
                       .transformBy(KoGeMatrix3d::planeToWorld(normal));
    };
    KoGePoint3d q;
    switch (record->appData()->kind()) {
    case kLengthBefore: q = pp - u1 * value; break;
    case kLengthAfter: q = pq - u2 * value; break;
    case kLengthChangeBefore: q = lengthChange(pp); break;
    case kLengthChangeAfter: q = lengthChange(pq); break;
    case kAngleBefore: q = turn(pp, normal.crossProduct(u1)); break;
    case kAngleAfter: q = turn(pq, normal.crossProduct(u2)); break;
    default: return {};
    }
    const KoGePoint3d inPlane = KoGeMatrix3d::worldToPlane(normal) * q;
    (void)pline->setPointAt(i, KoGePoint2d(inPlane.x, inPlane.y));
    return q - pi;
}

} // namespace

void kodb::plineGripDimensionsPlain(KoDbGripData* grip, const KoDbObjectId& plineId, double dimensionScale,
                                    KoArray<void*>& dimensionData)
{
    makePlineGripDimensions(grip, plineId, dimensionScale, dimensionData, true);
}

void kodb::plineGripDimensionsEditable(KoDbGripData* grip, const KoDbObjectId& plineId, double dimensionScale,
                                       KoArray<void*>& dimensionData)
{
    makePlineGripDimensions(grip, plineId, dimensionScale, dimensionData, false);
}

void KoDbImpPolyline::updateGripDimensions(const KoArray<void*>& appData)
{
    if (appData.length() != 1 || !appData[0])
        return;
    const auto* data = static_cast<const KoGripPlineAppData*>(appData[0]);
    (void)updatePlineGripDimensions(KoDbPolyline::cast(publicObject()), data->offset, data);
}
