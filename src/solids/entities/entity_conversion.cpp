// The way back from the modeler: the database entity that stands for a modeler curve, edge, face or body. The
// way there is the bodies that entities give the modeler (solids/modeler/entity_bodies).

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/tolerance.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "entities/splines/nurbs_data.h"
#include "runtime/classes/class_table.h"
#include "solids/modeler/stored_bodies.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// An entity of the modeler that the conversion took over and no new entity keeps.
void release(ENTITY* entity, bool consume)
{
    if (consume && entity)
        (void)kodb::modelerDeleteEntity(entity);
}

// The entity to hand to a new holder: the caller's own when it is consumed, else a copy; null when the copy fails.
ENTITY* heldForm(ENTITY* entity, bool consume)
{
    if (consume)
        return entity;
    ENTITY* copy = nullptr;
    return kodb::modelerCopyEntity(entity, copy, true) == Tarn::eOk ? copy : nullptr;
}

bool against(const KoGeVector3d& own, const KoGeVector3d* normal)
{
    return normal && own.dotProduct(*normal) < 0.0;
}

// The curve kinds: a new entity for the curve, or null when it is of none of them.
std::unique_ptr<KoDbEntity> curveEntity(ENTITY* curve, const KoGeVector3d* normal)
{
    KoGePoint3d center;
    KoGeVector3d axis;
    double radius = 0.0;
    if (kodb::modelerIsLineCurve(curve)) {
        KoGePoint3d start;
        KoGePoint3d end;
        if (kodb::modelerGetLineSegmentEndPoints(curve, start, end) != Tarn::eOk)
            return nullptr;
        auto line = std::make_unique<KoDbLine>(start, end);
        (void)line->setNormal(normal ? *normal : KoGeVector3d::kZAxis);
        return line;
    }
    if (kodb::modelerIsCircleCurve(curve)) {
        if (kodb::modelerGetCircleData(curve, center, axis, radius) != Tarn::eOk)
            return nullptr;
        return std::make_unique<KoDbCircle>(center, against(axis, normal) ? -axis : axis, radius);
    }
    if (kodb::modelerIsArcCurve(curve)) {
        double start = 0.0;
        double end = 0.0;
        if (kodb::modelerGetArcData(curve, center, axis, radius, start, end) != Tarn::eOk)
            return nullptr;
        if (against(axis, normal)) {
            // Seen from the other side the arc runs the other way: its angles are mirrored.
            const double sweep = end - start;
            double mirrored = std::fmod(std::numbers::pi - end, kTwoPi);
            if (mirrored < 0.0)
                mirrored += kTwoPi;
            axis = -axis;
            start = mirrored;
            end = mirrored + sweep;
        }
        return std::make_unique<KoDbArc>(center, axis, radius, start, end);
    }
    if (kodb::modelerIsEllipseCurve(curve)) {
        KoGeVector3d major;
        double ratio = 0.0;
        double start = 0.0;
        double end = 0.0;
        if (kodb::modelerGetEllipseData(curve, center, axis, major, ratio, start, end) != Tarn::eOk)
            return nullptr;
        if (against(axis, normal)) {
            axis = -axis;
            const double oldStart = start;
            start = kTwoPi - end;
            end = kTwoPi - oldStart;
        }
        // The modeler gives parameters, not angles: the ellipse is built full and then takes them.
        auto ellipse = std::make_unique<KoDbEllipse>(center, axis, major, ratio, 0.0, kTwoPi);
        if (ellipse->isNull() || ellipse->setStartParam(start) != Tarn::eOk || ellipse->setEndParam(end) != Tarn::eOk)
            return nullptr;
        return ellipse;
    }
    return nullptr;
}

// A spline keeps a NURBS form of the modeler's curve or edge, made by the modeler. With the spline flag the spline
// is the geometry library's instead: it holds the definition of that form, and the modeler's goes.
std::unique_ptr<KoDbEntity> splineEntity(ENTITY* curve, bool splineFlag)
{
    ENTITY* spline = kodb::modelerConvertCurve(curve, 0, splineFlag ? 1 : 0, -1.0);
    if (!spline)
        return nullptr;
    // The modeler's spline goes back to it when the entity to hold it cannot be made.
    std::unique_ptr<KoDbEntity> made;
    try {
        made = std::make_unique<KoDbSpline>();
        static_cast<KoDbImpModelerGeometry*>(made->imp())->takeMode(true);
    } catch (...) {
        (void)kodb::modelerDeleteEntity(spline);
        throw;
    }
    auto* held = static_cast<KoDbImpModelerGeometry*>(made->imp());
    held->setEntity(spline);
    if (!splineFlag)
        return made;
    KoGeCurve3d* definition = nullptr;
    if (kodbConvertKoDbCurveToGelibCurve(KoDbSpline::cast(made.get()), definition, KoGeContext::gTol) != Tarn::eOk ||
        !definition)
        return nullptr;
    const std::unique_ptr<KoGeCurve3d> owned(definition);
    auto plain = std::make_unique<KoDbSpline>();
    static_cast<KoDbImpModelerGeometry*>(plain->imp())->takeMode(false);
    if (kodbAssignGelibCurveToKoDbCurve(*definition, plain.get(), nullptr, KoGeContext::gTol) != Tarn::eOk)
        return nullptr;
    return plain;
}

// A planar spline as the spline-fit 2D polyline over its control points, in the spline's plane and of its degree,
// when that polyline runs through the spline at its start, its quarters and its end; null otherwise.
std::unique_ptr<KoDbEntity> fittedPolylineOf(const KoDbSpline& spline)
{
    kodb::SplineNurbs nurbs;
    if (kodb::readSplineNurbs(spline, nurbs) != Tarn::eOk || nurbs.points.length() < 2)
        return nullptr;
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    if (spline.getPlane(plane, planarity) != Tarn::eOk || planarity != KoDb::kPlanar)
        return nullptr;
    KoGeVector3d normal = plane.normal();
    if (normal.isZeroLength())
        return nullptr;
    normal.normalize();
    const double elevation = plane.pointOnPlane().asVector().dotProduct(normal);
    auto polyline = std::make_unique<KoDb2dPolyline>();
    if (polyline->setNormal(normal) != Tarn::eOk || polyline->setElevation(elevation) != Tarn::eOk)
        return nullptr;
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    for (KoGePoint3d point : nurbs.points) {
        point.transformBy(toPlane);
        if (polyline->appendVertex(new KoDb2dVertex(KoGePoint3d(point.x, point.y, elevation))) != Tarn::eOk)
            return nullptr;
    }
    if (polyline->convertToPolyType(nurbs.degree == 2 ? KoDb::k2dQuadSplinePoly : KoDb::k2dCubicSplinePoly) !=
        Tarn::eOk)
        return nullptr;
    double first = 0.0;
    double last = 0.0;
    if (polyline->getStartParam(first) != Tarn::eOk || polyline->getEndParam(last) != Tarn::eOk)
        return nullptr;
    for (const double share : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        KoGePoint3d sample;
        KoGePoint3d nearest;
        if (polyline->getPointAtParam(first + share * (last - first), sample) != Tarn::eOk ||
            spline.getClosestPointTo(sample, nearest) != Tarn::eOk || !sample.isEqualTo(nearest))
            return nullptr;
    }
    return polyline;
}

template <class Holder>
KoDbEntity* holding(ENTITY* entity, bool consume)
{
    ENTITY* held = heldForm(entity, consume);
    if (!held)
        return nullptr;
    Holder* made = nullptr;
    try {
        made = new Holder;
    } catch (...) {
        // The caller's own entity is the caller's conversion's to release.
        if (!consume)
            (void)kodb::modelerDeleteEntity(held);
        throw;
    }
    if (made->setBody(held) != Tarn::eOk) {
        delete made;
        (void)kodb::modelerDeleteEntity(held);
        return nullptr;
    }
    return made;
}

} // namespace

namespace {

/// The colour that a modeler entity carries, given to the entity made from it.
void takeCarriedColor(ENTITY* entity, KoDbEntity& made)
{
    KoCmEntityColor carried;
    if (kodb::modelerGetColor(entity, carried) != Tarn::eOk)
        return;
    KoCmColor color;
    if (color.setColor(carried.color()) == Tarn::eOk)
        (void)made.setColor(color, true);
}

/// The pieces of a chain of straight and circular curves, each run on from the one before (turned round where it
/// runs back); false for any other curve, or pieces that do not chain.
bool chainPieces(std::vector<std::unique_ptr<KoGeCurve3d>>& pieces)
{
    const auto ends = [](const KoGeCurve3d& curve, KoGePoint3d& start, KoGePoint3d& end) {
        return curve.hasStartPoint(start) && curve.hasEndPoint(end);
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        KoGeCurve3d& piece = *pieces[i];
        if (piece.type() != KoGe::kLineSeg3d && piece.type() != KoGe::kCircArc3d)
            return false;
        if (i == 0)
            continue;
        KoGePoint3d start;
        KoGePoint3d end;
        KoGePoint3d lastStart;
        KoGePoint3d lastEnd;
        if (!ends(piece, start, end) || !ends(*pieces[i - 1], lastStart, lastEnd))
            return false;
        if (lastEnd.isEqualTo(start))
            continue;
        if (lastEnd.isEqualTo(end)) {
            piece.reverseParam();
        } else if (i == 1 && lastStart.isEqualTo(start)) {
            pieces[0]->reverseParam();
        } else if (i == 1 && lastStart.isEqualTo(end)) {
            pieces[0]->reverseParam();
            piece.reverseParam();
        } else {
            return false;
        }
    }
    return !pieces.empty();
}

/// Straight pieces out of one plane make a 3D polyline through their corners.
KoDbEntity* spatialPolyline(const std::vector<std::unique_ptr<KoGeCurve3d>>& pieces)
{
    KoArray<KoGePoint3d> points;
    KoGePoint3d start;
    KoGePoint3d end;
    for (const std::unique_ptr<KoGeCurve3d>& piece : pieces) {
        // A corner without room would cut the polyline short.
        if (piece->type() != KoGe::kLineSeg3d || !piece->hasStartPoint(start) || points.append(start) < 0)
            return nullptr;
    }
    KoGePoint3d first;
    if (!pieces.back()->hasEndPoint(end) || !pieces.front()->hasStartPoint(first))
        return nullptr;
    const bool closed = first.isEqualTo(end);
    if (!closed && points.append(end) < 0)
        return nullptr;
    return new KoDb3dPolyline(KoDb::k3dSimplePoly, points, closed);
}

} // namespace

KoDbEntity* wireChainToPolyline(bool usesModeler, ENTITY* entity, const KoGeVector3d* normal)
{
    if (!entity)
        return nullptr;
    std::vector<std::unique_ptr<KoGeCurve3d>> pieces;
    if (usesModeler) {
        if (!kodb::modelerIsBody(entity))
            return nullptr;
        Darray faces;
        if (kodb::getAllFaces(reinterpret_cast<BODY*>(entity), faces, 0) == Tarn::eOk && faces.length() > 0)
            return nullptr;
        Darray edges;
        if (kodb::modelerGetWireEdges(reinterpret_cast<BODY*>(entity), edges, 0) != Tarn::eOk || edges.length() == 0)
            return nullptr;
        // Each edge as the curve of the entity it converts to.
        for (std::int32_t i = 0; i < edges.length(); ++i) {
            const std::unique_ptr<KoDbEntity> made(
                acisEntity2KoDbEntity2(true, static_cast<ENTITY*>(edges[i]), false, false, normal, false, false));
            const auto* curve = KoDbCurve::cast(made.get());
            KoGeCurve3d* geometry = nullptr;
            if (!curve || kodbConvertKoDbCurveToGelibCurve(curve, geometry, KoGeContext::gTol) != Tarn::eOk ||
                !geometry)
                return nullptr;
            // Held before the list grows, which may throw.
            std::unique_ptr<KoGeCurve3d> held(geometry);
            pieces.push_back(std::move(held));
        }
    } else {
        // Without the modeler the entity is a curve of the geometry library, converted as it is.
        const auto* geometry = reinterpret_cast<const KoGeEntity3d*>(entity);
        KoDbEntity* made = nullptr;
        if (convertGeCurveToEntity(geometry, made, normal, KoGeContext::gTol) == Tarn::eOk)
            return made;
        if (geometry->type() != KoGe::kCompositeCrv3d)
            return nullptr;
        const auto* composite = static_cast<const KoGeCompositeCurve3d*>(geometry);
        KoGeCurve3dArray list;
        composite->getCurveList(list);
        // A list that memory cut short would chain without its last pieces.
        if (list.length() != composite->numCurves())
            return nullptr;
        for (std::int32_t i = 0; i < list.length(); ++i) {
            std::unique_ptr<KoGeCurve3d> copy(static_cast<KoGeCurve3d*>(list[i]->copy()));
            if (!copy)
                return nullptr;
            pieces.push_back(std::move(copy));
        }
    }
    if (!chainPieces(pieces))
        return nullptr;
    KoGeCompositeCurve3d chain;
    for (std::unique_ptr<KoGeCurve3d>& piece : pieces)
        if (chain.append(piece->copy()) != Tarn::eOk)
            return nullptr;
    KoDbEntity* made = nullptr;
    const Tarn::ErrorStatus status = convertGeCurveToEntity(&chain, made, normal, KoGeContext::gTol);
    if (status == Tarn::eOk)
        return made;
    return status == Tarn::eNonPlanarEntity ? spatialPolyline(pieces) : nullptr;
}

namespace {

// A spline that the caller asks to have as a 2D polyline comes back as one where a spline fit reproduces it.
KoDbEntity* splineOrPolyline(std::unique_ptr<KoDbEntity> spline, std::uint16_t objectType)
{
    if (spline && objectType != 0 && objectType == kodb::objectTypeOf(KoDb2dPolyline::desc()))
        if (std::unique_ptr<KoDbEntity> polyline = fittedPolylineOf(*KoDbSpline::cast(spline.get())))
            return polyline.release();
    return spline.release();
}

/// An entity handed over to a conversion that a throw meets before the conversion released it or a holder took it:
/// the throw takes it along, as its caller gave it up.
class ConsumedOnThrow
{
public:
    ConsumedOnThrow(ENTITY* entity, bool consume) : mEntity(consume ? entity : nullptr) {}
    ~ConsumedOnThrow() { release(mEntity, true); }
    ConsumedOnThrow(const ConsumedOnThrow&) = delete;
    ConsumedOnThrow& operator=(const ConsumedOnThrow&) = delete;
    /// From here on the conversion answers for it.
    void handOn() { mEntity = nullptr; }

private:
    ENTITY* mEntity;
};

// The conversion with every input; the object type is that of the entity the caller wants, 0 for any.
KoDbEntity* convertModelerEntity(ENTITY* entity, std::uint16_t objectType, bool consume, bool allowSolid,
                                 const KoGeVector3d* normal, bool splineFlag, bool applyColor)
{
    if (!entity)
        return nullptr;
    ConsumedOnThrow given(entity, consume);
    if (std::unique_ptr<KoDbEntity> curve = curveEntity(entity, normal)) {
        if (applyColor)
            takeCarriedColor(entity, *curve);
        given.handOn();
        release(entity, consume);
        return curve.release();
    }
    // A free curve of none of the round or straight kinds is a spline.
    if (kodb::modelerIsSplineCurve(entity) && !kodb::isFace(entity)) {
        std::unique_ptr<KoDbEntity> spline = splineEntity(entity, splineFlag);
        given.handOn();
        release(entity, consume);
        return splineOrPolyline(std::move(spline), objectType);
    }
    if (!kodb::modelerIsBody(entity)) {
        if (kodb::isFace(entity)) {
            // A face stands for the body of its own that it makes.
            BODY* faceBody = nullptr;
            const Tarn::ErrorStatus made = kodb::modelerBodyFromSubentity(entity, faceBody);
            given.handOn();
            release(entity, consume);
            if (made != Tarn::eOk || !faceBody)
                return nullptr;
            return convertModelerEntity(reinterpret_cast<ENTITY*>(faceBody), objectType, true, allowSolid, normal,
                                        splineFlag, applyColor);
        }
        // A curve or edge of none of the round or straight kinds is a spline.
        std::unique_ptr<KoDbEntity> spline = splineEntity(entity, splineFlag);
        given.handOn();
        release(entity, consume);
        return splineOrPolyline(std::move(spline), objectType);
    }
    // A holder that cannot be made leaves the entity to the guard; one that was made answers for it.
    const auto held = [&given](KoDbEntity* made) {
        given.handOn();
        return made;
    };
    if (kodb::isRegion(entity))
        return held(holding<KoDbRegion>(entity, consume));
    if (allowSolid && kodb::isSolid(entity, 1))
        return held(holding<KoDb3dSolid>(entity, consume));
    // A body of faces is a surface; a wire of straight and circular edges in one chain a polyline; anything else a
    // body.
    Darray faces;
    if (kodb::getAllFaces(reinterpret_cast<BODY*>(entity), faces, 0) == Tarn::eOk && faces.length() > 0)
        return held(holding<KoDbSurface>(entity, consume));
    if (KoDbEntity* polyline = wireChainToPolyline(true, entity, normal)) {
        if (applyColor)
            takeCarriedColor(entity, *polyline);
        given.handOn();
        release(entity, consume);
        return polyline;
    }
    return held(holding<KoDbBody>(entity, consume));
}

} // namespace

namespace {

// An ellipse or spline that keeps a curve of the geometry library, filled from the curve.
template <class Curve>
std::unique_ptr<KoDbEntity> geometryModeCurve(const KoGeCurve3d& curve, const KoGeVector3d* normal)
{
    auto made = std::make_unique<Curve>();
    static_cast<KoDbImpModelerGeometry*>(made->imp())->takeMode(false);
    if (kodbAssignGelibCurveToKoDbCurve(curve, made.get(), normal, KoGeContext::gTol) != Tarn::eOk)
        return nullptr;
    return made;
}

// Without the modeler the entity is a curve of the geometry library: a segment, circular or elliptical arc or
// NURBS curve becomes the entity of its kind, an offset curve a spline within 0.001; nothing else converts. The
// ellipses and splines made keep curves of the geometry library.
KoDbEntity* convertGeometryCurve(ENTITY* entity, bool consume, const KoGeVector3d* normal)
{
    std::unique_ptr<KoGeCurve3d> owned(consume ? reinterpret_cast<KoGeCurve3d*>(entity) : nullptr);
    const auto* curve = reinterpret_cast<const KoGeCurve3d*>(entity);
    if (!curve || !curve->isKindOf(KoGe::kCurve3d))
        return nullptr;
    std::unique_ptr<KoDbEntity> made;
    const KoGeTol closing(1e-7, 1e-10);
    if (curve->isKindOf(KoGe::kCircArc3d) && curve->isClosed(closing)) {
        // An arc whose ends meet is a circle.
        const auto& arc = static_cast<const KoGeCircArc3d&>(*curve);
        const KoGeCircArc3d full(arc.center(), arc.normal(), arc.radius());
        KoDbEntity* converted = nullptr;
        (void)convertGeCurveToEntity(&full, converted, normal, KoGeContext::gTol);
        made.reset(converted);
    } else if (curve->type() == KoGe::kLineSeg3d || curve->isKindOf(KoGe::kCircArc3d)) {
        KoDbEntity* converted = nullptr;
        (void)convertGeCurveToEntity(curve, converted, normal, KoGeContext::gTol);
        made.reset(converted);
    } else if (curve->isKindOf(KoGe::kEllipArc3d)) {
        made = geometryModeCurve<KoDbEllipse>(*curve, normal);
    } else if (curve->isKindOf(KoGe::kSplineEnt3d)) {
        // Every kind of spline (a cubic spline, a polyline) stands as the NURBS form of its curve.
        const bool nurbs = curve->type() == KoGe::kNurbCurve3d || curve->type() == KoGe::kCubicSplineCurve3d;
        const KoGeNurbCurve3d form =
            nurbs ? KoGeNurbCurve3d(static_cast<const KoGeNurbCurve3d&>(*curve)) : KoGeNurbCurve3d(*curve);
        if (form.isValid())
            made = geometryModeCurve<KoDbSpline>(form, nullptr);
    } else if (curve->isKindOf(KoGe::kOffsetCurve3d)) {
        const KoGeNurbCurve3d approximation(*curve, 0.001);
        if (approximation.isValid())
            made = geometryModeCurve<KoDbSpline>(approximation, nullptr);
    }
    return made.release();
}

} // namespace

KoDbEntity* acisEntity2KoDbEntity2(bool usesModeler, ENTITY* entity, bool consume, bool allowSolid,
                                   const KoGeVector3d* normal, bool splineFlag, bool applyColor)
{
    if (!usesModeler)
        return convertGeometryCurve(entity, consume, normal);
    return convertModelerEntity(entity, 0, consume, allowSolid, normal, splineFlag, applyColor);
}

KoDbEntity* acisEntity2KoDbEntity(bool usesModeler, ENTITY* entity, bool consume, bool allowSolid,
                                  const KoGeVector3d* normal, bool splineFlag)
{
    return acisEntity2KoDbEntity2(usesModeler, entity, consume, allowSolid, normal, splineFlag, false);
}

Tarn::ErrorStatus convertEntityFromZsfFiler(KoDbZsfFiler* filer, std::uint16_t objectType, KoDbEntity*& entity)
{
    entity = nullptr;
    ENTITY* restored = nullptr;
    if (const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZsfFiler(filer, restored); status != Tarn::eOk)
        return status;
    if (!restored)
        return Tarn::eIncompleteComplexObject;
    entity = convertModelerEntity(restored, objectType, true, true, nullptr, false, false);
    return entity ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus convertEntityFromZtxFiler(KoDbZtxFiler* filer, std::uint16_t objectType, KoDbEntity*& entity)
{
    entity = nullptr;
    ENTITY* restored = nullptr;
    if (const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZtxFiler(filer, restored); status != Tarn::eOk)
        return status;
    if (!restored)
        return Tarn::eInvalidInput;
    entity = convertModelerEntity(restored, objectType, true, true, nullptr, false, false);
    return entity ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus convertGeCurveToEntity(const KoGeEntity3d* curve, KoDbEntity*& entity, const KoGeVector3d* normal,
                                         const KoGeTol& tolerance)
{
    entity = nullptr;
    if (!curve || !curve->isKindOf(KoGe::kCurve3d))
        return Tarn::eInvalidInput;
    KoDbCurve* made = nullptr;
    const Tarn::ErrorStatus status =
        kodbConvertGelibCurveToKoDbCurve(*static_cast<const KoGeCurve3d*>(curve), made, normal, tolerance);
    entity = made;
    return status;
}
