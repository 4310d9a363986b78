// How the 2D and 3D polylines and their vertices list themselves: the kind, the measures of the outline, and
// every vertex. The printed area and length become the document's last area and perimeter.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/plane.h>

#include "database/core/database_imp.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/old_style/messages.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/polyline3d_imp.h"

#include <cmath>
#include <vector>

namespace {

// Takes a world point and prints it in the current user coordinate system; cvwtu converts a local
// copy in place, so the caller's point stays as it was.
void printPoint(const char16_t* label, const KoGePoint3d& world)
{
    double point[3] = {world.x, world.y, world.z};
    cvwtu(point, point);
    (void)aprintf(u"  %24s X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", label, point[0], point[1], point[2]);
}

// Label and number go out in two calls so that a caller can swap the number's format. Distances
// take the default; the angles of the 2D listing pass "%6.20q2\n" instead.
void printValue(kodb::MessageId label, double value, const char16_t* format = u"%9.16q0\n")
{
    (void)aprintf(u"  %16s ", kodb::messageText(label));
    (void)aprintf(format, value);
}

// The angle of the current user system's x axis, taken off the angles that are printed.
double ucsXAngle()
{
    // The user system's unit x vector is turned into a world vector, and its direction in the
    // world XY plane is the angle. A user system turned 30 degrees about Z gives (0.866, 0.5, 0),
    // hence 30 degrees, in radians.
    double x[3] = {1.0, 0.0, 0.0};
    cvutwv(x, x);
    return std::atan2(x[1], x[0]);
}

// A null result means there is nowhere to store the measures; both list methods then skip the
// store and go on printing.
KoDbGlobals* globalsOf(const KoDbDatabase* database)
{
    KoDbImpDatabase* imp = database ? KoDbImpDatabase::of(database) : nullptr;
    return imp ? imp->handleTable().globals() : nullptr;
}

// A polyline without a sequence end, or with one that cannot be opened, lists nothing here and
// raises no error. A sequence end that was opened must close again, otherwise it would stay open
// for reading after the listing, so that failure is fatal.
void listSequenceEnd(KoDbImpComplexHeader& header)
{
    if (header.sequenceEndId().isNull())
        return;
    KoDbEntity* end = nullptr;
    if (kodbOpenKoDbObject(end, header.sequenceEndId(), KoDb::kForRead, true) != Tarn::eOk)
        return;
    end->list();
    if (end->close() != Tarn::eOk)
        KODB_FATAL(u"a sequence end could not be closed after its listing");
}

} // namespace

// Adds nothing to the base listing, because the point has to be placed through the owning
// polyline. KoDb2dPolyline::list calls this and then prints the position, widths, bulge and
// tangent itself.
void KoDb2dVertex::list() const
{
    KoDbVertex::list();
}

// Unlike the 2D vertex, this one prints its own point: the position is handed to cvwtu as a world
// point, with no plane of the polyline in between.
void KoDb3dPolylineVertex::list() const
{
    KoDbVertex::list();
    (void)aprintf(u"%18s\n", kodb::messageText(kodb::msg::list3dVertex));
    double point[3] = {position().x, position().y, position().z};
    cvwtu(point, point);
    (void)aprintf(u"  %16s %s", kodb::messageText(kodb::msg::list3dAt), kodb::messageText(kodb::msg::list3dPoint));
    (void)aprintf(u" X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", point[0], point[1], point[2]);
    // The raw stored bits are tested one by one and not as alternatives, so a vertex with several
    // of them set prints several remarks.
    const std::uint8_t flags = pointImp()->storedFlags();
    if (flags & 1)
        (void)aprintf(kodb::messageText(kodb::msg::list3dCurveFit), u"");
    if (flags & 8)
        (void)aprintf(kodb::messageText(kodb::msg::list3dFitVertex), u"");
    if (flags & 16)
        (void)aprintf(kodb::messageText(kodb::msg::list3dControlVertex), u"");
    (void)aprintf(u"\n");
}

// Prints the heading and default widths, then measures the outline from a collected path, stores
// the measures in the globals, and lastly walks the vertices. The path is needed twice: for area
// and length, and again for the arc data beside the vertices.
void KoDb2dPolyline::list() const
{
    KoDbCurve::list();
    const KoDbImp2dPolyline* p = poly2dImp();
    (void)aprintf(u"%18s", kodb::messageText(p->closed() ? kodb::msg::list2dClosed : kodb::msg::list2dOpen));
    if (p->flags & KoDbImp2dPolyline::kSplineFit)
        (void)aprintf(u"%s", kodb::messageText(kodb::msg::list2dSplineFit));
    (void)aprintf(u"\n");
    printValue(kodb::msg::list2dDefaultStart, p->defaultStartWidth);
    printValue(kodb::msg::list2dDefaultEnd, p->defaultEndWidth);
    const KoGeVector3d n = p->normalValue();
    double normal[3] = {n.x, n.y, n.z};
    cvwtuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The normal has been brought into the user system first, so flat means that the polyline's
    // plane matches the current user system's XY plane, not the world's. The same flag decides
    // below how arc angles are printed.
    const bool flat = sameplane(normal, plusZ);
    if (!flat) {
        (void)aprintf(kodb::messageText(kodb::msg::list2dExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }

    kodb::polylines::Path2d path;
    // Without a path there is nothing to measure, so the listing stops after its heading and the
    // stored area and perimeter keep their former values.
    if (p->collectPath(path) != Tarn::eOk)
        return;
    // The area closes the outline in every case, the length only for a closed polyline.
    double area = 0.0;
    double length = 0.0;
    const std::size_t count = path.vertices.size();
    // Shoelace sum over the chords, plus the piece between chord and arc for bulged segments. The
    // square (0,0), (2,0), (2,2), (0,2) adds 0 + 2 + 2 + 0 = 4. An empty path skips the loop, so
    // the modulo by count is never evaluated with zero.
    for (std::size_t i = 0; i < count; ++i) {
        const kodb::polylines::PathVertex& a = path.vertices[i];
        const kodb::polylines::PathVertex& b = path.vertices[(i + 1) % count];
        const bool closing = i + 1 == count;
        area += (a.point.x * b.point.y - a.point.y * b.point.x) / 2.0;
        // On an open path the edge back to the first vertex is a plain chord, so a bulge stored on
        // the last vertex must not add area.
        const double bulge = closing && !path.closed ? 0.0 : a.bulge;
        area += kodb::polylines::bulgeSegmentArea(a.point, b.point, bulge, kodb::polylines::kBulgeZero2d);
        // An open path of four vertices has three segments; the edge that closes it counts for the
        // area and not for the length.
        if (!closing || path.closed)
            length += kodb::polylines::segmentLength(a.point, b.point, a.bulge, kodb::polylines::kBulgeZero2d);
    }
    // Clockwise outlines sum to a negative value. The sign is dropped after the last term, since
    // chord and arc terms have to be added with their signs.
    area = std::fabs(area);
    // The area conversion takes its mode word ahead of the value: the area-units flag.
    constexpr std::int32_t kAreaUnits = 16384;
    (void)aprintf(kodb::messageText(kodb::msg::list2dArea), u"", kAreaUnits, area);
    const KoDbDatabase* drawing = database();
    // The second figure is in square feet with the drawing unit taken as an inch: 288 square units
    // print as 2. The stored area stays in square drawing units.
    if (drawing && (drawing->lunits() == 3 || drawing->lunits() == 4))
        (void)aprintf(kodb::messageText(kodb::msg::list2dAreaFeet), kAreaUnits, area / 144.0);
    (void)aprintf(u"\n");
    (void)aprintf(kodb::messageText(p->closed() ? kodb::msg::list2dPerimeter : kodb::msg::list2dLength), u"", length);
    (void)aprintf(u"\n");
    if (KoDbGlobals* globals = globalsOf(drawing)) {
        globals->SetArea(area);
        globals->SetPerimeter(length);
    }

    // Every vertex where it stands in the list, with the arc of the segment that starts at it.
    const double xAngle = ucsXAngle();
    // Counts the vertices that are not spline control vertices, and serves as the index into path.
    // Advancing it for a control vertex would pair later vertices with the wrong segment.
    std::size_t pathIndex = 0;
    (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
        const KoDb2dVertex* v = KoDb2dVertex::cast(&entity);
        if (!v)
            return true;
        const bool control = v->vertexType() == KoDb::k2dSplineCtlVertex;
        (void)aprintf(u"\n");
        v->list();
        printPoint(kodb::messageText(kodb::msg::list2dAtPoint), vertexPosition(*v));
        printValue(kodb::msg::list2dStartWidth, v->startWidth());
        printValue(kodb::msg::list2dEndWidth, v->endWidth());
        switch (v->vertexType()) {
        case KoDb::k2dCurveFitVertex: (void)aprintf(kodb::messageText(kodb::msg::list2dCurveFitVertex), u""); break;
        case KoDb::k2dSplineFitVertex: (void)aprintf(kodb::messageText(kodb::msg::list2dSplineFitVertex), u""); break;
        case KoDb::k2dSplineCtlVertex: (void)aprintf(kodb::messageText(kodb::msg::list2dControlVertex), u""); break;
        default: break;
        }
        if (std::fabs(v->bulge()) > kodb::polylines::kBulgeZero2d)
            printValue(kodb::msg::list2dBulge, v->bulge());
        if (!control) {
            const std::size_t k = pathIndex++;
            kodb::polylines::BulgeArc arc;
            // The last vertex of an open path starts no segment. With three vertices, k = 2 has
            // one only when the path is closed, and a single vertex has none either way.
            const bool hasSegment = k + 1 < count || (path.closed && count > 1);
            if (hasSegment && std::fabs(v->bulge()) > kodb::polylines::kBulgeZero2d &&
                kodb::polylines::arcOfBulge(path.from(k).point, path.to(k).point, path.from(k).bulge, arc,
                                            kodb::polylines::kBulgeZero2d) == Tarn::eOk) {
                // The centre is computed in the polyline's plane and must be taken to world
                // coordinates before printPoint converts it to the user system.
                printPoint(kodb::messageText(kodb::msg::list2dCenter), path.toWorld(arc.centre));
                printValue(kodb::msg::list2dRadius, arc.radius);
                const double start = v->bulge() > 0.0 ? arc.startAngle : arc.endAngle;
                const double end = v->bulge() > 0.0 ? arc.endAngle : arc.startAngle;
                // Arc angles are measured in the polyline's plane, so taking off the user system's
                // x angle makes sense only when the two planes agree: 90 degrees prints as 60
                // under a system turned by 30. In other planes a single included angle is printed.
                if (flat) {
                    printValue(kodb::msg::list2dStartAngle, fixangle(start - xAngle), u"%6.20q2\n");
                    printValue(kodb::msg::list2dEndAngle, fixangle(end - xAngle), u"%6.20q2\n");
                } else {
                    printValue(kodb::msg::list2dIncludedAngle, fixangle(end - start), u"%6.20q2\n");
                }
            }
        }
        // On a spline-fit polyline tangents are shown for the control vertices alone; on other
        // polylines any vertex may show one. Angles within 1e-10 of zero are left out.
        if ((control || !(p->flags & KoDbImp2dPolyline::kSplineFit)) && std::fabs(v->tangent()) > 1e-10)
            printValue(kodb::msg::list2dTangent, fixangle(v->tangent() - xAngle), u"%6.20q2\n");
        return true;
    });
    (void)aprintf(u"\n");
    listSequenceEnd(*const_cast<KoDbImp2dPolyline*>(p));
    (void)aprintf(u"\n");
}

// Walks the vertices twice: first to collect the points that are measured, then to let every
// entity list itself.
void KoDb3dPolyline::list() const
{
    KoDbCurve::list();
    const KoDbImp3dPolyline* p = poly3dImp();
    (void)aprintf(u"%18s", kodb::messageText(p->closed ? kodb::msg::list3dClosed : kodb::msg::list3dOpen));
    if (p->polyType != KoDb::k3dSimplePoly)
        (void)aprintf(u"%s", kodb::messageText(kodb::msg::list3dSplineFit));
    (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::list3dPolyline));
    std::vector<KoGePoint3d> points;
    (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
        if (const auto* v = KoDb3dPolylineVertex::cast(&entity))
            if (v->vertexType() != KoDb::k3dControlVertex)
                points.push_back(v->position());
        return true;
    });
    // Sums the open chain only; the closing edge is added further down. A closed square of side 2
    // reaches 6 here and 8 there.
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i].distanceTo(points[i - 1]);
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    double area = 0.0;
    const bool planar = getPlane(plane, planarity) == Tarn::eOk && planarity == KoDb::kPlanar;
    // From three points on, anything but a kPlanar answer prints the notice, and area stays 0. Two
    // points go to the area branch whatever getPlane said; fewer than two print neither.
    if (points.size() >= 3 && !planar) {
        (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::list3dNotPlanar));
    } else if (points.size() >= 2) {
        (void)getArea(area);
        (void)aprintf(kodb::messageText(kodb::msg::list3dArea), area);
        const KoDbDatabase* drawing = database();
        if (drawing && (drawing->lunits() == 3 || drawing->lunits() == 4))
            (void)aprintf(kodb::messageText(kodb::msg::list3dAreaFeet), area / 144.0);
        (void)aprintf(u"\n");
    }
    if (p->closed && points.size() >= 2)
        length += points.back().distanceTo(points.front());
    (void)aprintf(kodb::messageText(p->closed ? kodb::msg::list3dPerimeter : kodb::msg::list3dLength), length);
    (void)aprintf(u"\n");
    // For a polyline that is not planar this stores an area of 0 beside the true length, replacing
    // the values of an earlier listing.
    if (KoDbGlobals* globals = globalsOf(database())) {
        globals->SetArea(area);
        globals->SetPerimeter(length);
    }
    (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
        entity.list();
        return true;
    });
    listSequenceEnd(*const_cast<KoDbImp3dPolyline*>(p));
}
