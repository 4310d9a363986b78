// The builders of swept, revolved and lofted bodies: profile, path and guide wires, the preparation of a sweep's
// profile (with mitring at the corner of a closed path) and the calls of the modeler's makers.

#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/surface.h>

#include "solids/entities/curve_evaluation.h"
#include "solids/entities/profile_conversion.h"
#include "solids/entities/regions/region_imp.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"
#include "solids/modeler/entity_bodies.h"

#include <cmath>
#include <memory>
#include <new>

namespace kodb {
namespace {

double resolution()
{
    const double resabs = modelerResabs();
    return resabs > 0.0 ? resabs : 1e-6;
}

void deleteWires(std::vector<ENTITY*>& wires)
{
    for (ENTITY*& wire : wires)
        deleteModelerEntity(wire);
    wires.clear();
}

ENTITY* copyOf(ENTITY* entity)
{
    ENTITY* copy = nullptr;
    if (entity && modelerCopyEntity(entity, copy, true) != Tarn::eOk)
        return nullptr;
    return copy;
}

/// The entity run the other way, new and the caller's; null for an entity that cannot be reversed. Arcs, circles
/// and ellipses run backwards as splines.
KoDbEntity* reversedCopy(const KoDbEntity* entity)
{
    KoDbEntity* copy = nullptr;
    if (KoDbArc::cast(entity) || KoDbCircle::cast(entity) || KoDbEllipse::cast(entity)) {
        KoDbSpline* spline = nullptr;
        if (static_cast<const KoDbCurve*>(entity)->getSpline(spline) != Tarn::eOk || !spline)
            return nullptr;
        copy = spline;
    } else {
        copy = KoDbEntity::cast(entity->clone());
    }
    if (!copy)
        return nullptr;
    Tarn::ErrorStatus status = Tarn::eNotApplicable;
    if (KoDbSpline* spline = KoDbSpline::cast(copy))
        status = spline->reverseCurve();
    else if (KoDbLine* line = KoDbLine::cast(copy))
        status = line->reverseCurve();
    else if (KoDbPolyline* polyline = KoDbPolyline::cast(copy))
        status = polyline->reverseCurve();
    else if (KoDb2dPolyline* polyline2d = KoDb2dPolyline::cast(copy))
        status = polyline2d->reverseCurve();
    else if (KoDb3dPolyline* polyline3d = KoDb3dPolyline::cast(copy))
        status = polyline3d->reverseCurve();
    if (status != Tarn::eOk) {
        delete copy;
        return nullptr;
    }
    return copy;
}

/// The curve entities of a sweep that are polylines.
bool isPolylinePath(const KoDbEntity* path)
{
    return KoDbPolyline::cast(path) || KoDb2dPolyline::cast(path) || KoDb3dPolyline::cast(path);
}

/// A spline, or a 2D or 3D polyline of a type other than simple: input whose size the loft reduces.
bool isCurvedInput(const KoDbEntity* entity)
{
    if (KoDbSpline::cast(entity))
        return true;
    if (const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity))
        return polyline->polyType() != KoDb::k2dSimplePoly;
    if (const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(entity))
        return polyline->polyType() != KoDb::k3dSimplePoly;
    return false;
}

/// The geometry curve of a profile: for a region the outer boundary of its one face, found in the region's own
/// plane and mapped back; null for a region of several faces or with holes, or a profile without such a curve.
/// eOutOfMemory, with no curve, when the region's boundaries find no memory.
Tarn::ErrorStatus profileCurve(const KoDbEntity* profile, std::unique_ptr<KoGeCurve3d>& outline)
{
    outline.reset();
    if (const KoDbRegion* region = KoDbRegion::cast(profile)) {
        KoGePlane plane;
        if (region->getPlane(plane) != Tarn::eOk)
            return Tarn::eOk;
        const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(plane);
        KoArray<void*> curves;
        bool loopsDropped = false;
        const Tarn::ErrorStatus status = getRegionBoundaryCurves(*region, toWorld.inverse(), curves, loopsDropped);
        if (status == Tarn::eOk && curves.length() == 1 && !loopsDropped) {
            outline.reset(static_cast<KoGeCurve3d*>(curves[0]));
            (void)outline->transformBy(toWorld);
        } else {
            for (std::int32_t i = 0; i < curves.length(); ++i)
                delete static_cast<KoGeCurve3d*>(curves[i]);
        }
        return status == Tarn::eOutOfMemory ? status : Tarn::eOk;
    }
    KoGeCurve3d* curve = nullptr;
    if (KoDbCurve::cast(profile) &&
        kodbConvertKoDbCurveToGelibCurve(KoDbCurve::cast(profile), curve, KoGeContext::gTol) == Tarn::eOk)
        outline.reset(curve);
    return Tarn::eOk;
}

/// The wire of the profile projected into the plane that halves the corner of a closed path: its curve, placed as
/// the sweep will place it, projected along the path's tangent, each piece made a curve entity and a wire, and the
/// edges of those wires joined into one, then taken back to where the profile lies. Null with eOk when the profile
/// gives no curve or a curve that does not project, or a closed one that projects open.
Tarn::ErrorStatus mitredProfile(const KoDbEntity* profile, bool closed, const KoGePlane& plane,
                                const KoGeVector3d& along, const KoGeMatrix3d& placing, ENTITY*& wire)
{
    wire = nullptr;
    std::unique_ptr<KoGeCurve3d> curve;
    if (const Tarn::ErrorStatus status = profileCurve(profile, curve); status != Tarn::eOk)
        return status;
    if (!curve || curve->transformBy(placing) != Tarn::eOk)
        return Tarn::eOk;
    // A closed profile seen edge-on along the path projects to no outline at all.
    const std::unique_ptr<KoGeCurve3d> projected(curve->project(plane, along));
    if (!projected || (closed && !projected->isClosed()))
        return Tarn::eOk;
    // The projection's pieces, which it keeps, or the projection itself.
    std::vector<const KoGeCurve3d*> parts;
    if (projected->type() == KoGe::kCompositeCrv3d) {
        const auto& composite = static_cast<const KoGeCompositeCurve3d&>(*projected);
        for (int i = 0; i < composite.numCurves(); ++i)
            parts.push_back(composite.curveAt(i));
    }
    if (parts.empty())
        parts.push_back(projected.get());
    // The pieces' wires hold the edges that are joined: they stay until the joined wire is made.
    std::vector<OwnedModelerEntity> pieces;
    pieces.reserve(parts.size());
    Darray edges;
    for (const KoGeCurve3d* part : parts) {
        KoDbEntity* made = nullptr;
        (void)convertGeCurveToEntity(part, made, nullptr, KoGeContext::gTol);
        const std::unique_ptr<KoDbEntity> entity(made);
        OwnedModelerEntity piece(entity ? convertEntityToWire(entity.get()) : nullptr);
        Darray pieceEdges;
        if (!piece || modelerGetWireEdges(reinterpret_cast<BODY*>(piece.get()), pieceEdges, 0) != Tarn::eOk ||
            pieceEdges.length() == 0)
            return Tarn::eGeneralModelingFailure;
        pieces.push_back(std::move(piece));
        for (std::int32_t j = 0; j < pieceEdges.length(); ++j)
            if (edges.at(edges.add(pieceEdges[j])) != pieceEdges[j])
                return Tarn::eOutOfMemory;
    }
    BODY* made = nullptr;
    Tarn::ErrorStatus status = modelerWireFromEdges(edges, made);
    OwnedModelerEntity joined(reinterpret_cast<ENTITY*>(made));
    pieces.clear();
    if (status == Tarn::eOk && !joined)
        status = Tarn::eGeneralModelingFailure;
    // The wire goes back to where the profile lies; the placement brings it to the corner again.
    if (status == Tarn::eOk && !placing.isEqualTo(KoGeMatrix3d()))
        status = modelerTransformBody(made, placing.inverse());
    if (status != Tarn::eOk)
        return status;
    wire = joined.release();
    return Tarn::eOk;
}

/// How the profile's wire comes to where the sweep starts on the path, or the path's wire to the profile when the
/// options move the path.
SweepPlacement placementOf(KoDbImpSweepOptions& options, const KoDbEntity* path)
{
    SweepPlacement placement;
    if (!path || !options.sweepTransformComputed || !options.pathTransformComputed)
        return placement;
    KoGeMatrix3d placing;
    bool inferred = false;
    if (options.alignmentTransform(placing, path, inferred) != Tarn::eOk || placing.isEqualTo(KoGeMatrix3d()))
        return placement;
    if (options.align == KoDbSweepOptions::kTranslatePathToSweepEntity && !inferred)
        placement.path = placing.inverse();
    else
        placement.profile = placing;
    return placement;
}

/// Moves the wires as the placement says; the path's is moved only once.
void placeOnPath(const SweepPlacement& placement, ENTITY* profileWire, ENTITY* pathWire, bool mayMovePath)
{
    if (!placement.profile.isEqualTo(KoGeMatrix3d()))
        (void)modelerTransformBody(reinterpret_cast<BODY*>(profileWire), placement.profile);
    if (mayMovePath && pathWire && !placement.path.isEqualTo(KoGeMatrix3d()))
        (void)modelerTransformBody(reinterpret_cast<BODY*>(pathWire), placement.path);
}

} // namespace

void deleteModelerEntity(ENTITY*& entity)
{
    if (entity)
        (void)modelerDeleteEntity(entity);
    entity = nullptr;
}

void ModelerEntityDeleter::operator()(ENTITY* entity) const
{
    deleteModelerEntity(entity);
}

bool profileCrossesItself(const KoDbEntity* entity, bool closed)
{
    ENTITY* made = nullptr;
    if (makeProfileWire(entity, made, false) != Tarn::eOk || !made)
        return false;
    const OwnedModelerEntity wire(made);
    return wireCrossesItself(wire.get(), closed);
}

Tarn::ErrorStatus makeProfileWire(const KoDbEntity* entity, ENTITY*& wire, bool reverse)
{
    wire = nullptr;
    if (!entity)
        return Tarn::eInvalidInput;
    // A surface whose body is a region of one face is taken as that region; any other surface makes no wire.
    std::unique_ptr<KoDbEntity> region;
    if (const KoDbSurface* surface = KoDbSurface::cast(entity)) {
        KoArray<KoDbEntity*> regions;
        (void)surface->convertToRegion(regions);
        if (regions.length() == 1)
            region.reset(regions[0]);
        else
            for (std::int32_t i = 0; i < regions.length(); ++i)
                delete regions[i];
        if (region)
            entity = region.get();
    }
    if (const KoDbRegion* asRegion = KoDbRegion::cast(entity)) {
        if (!asRegion->isNull() && static_cast<const KoDbImpRegion*>(asRegion->imp())->holdsRegion())
            wire = copyOf(static_cast<ENTITY*>(asRegion->body()));
        return wire ? Tarn::eOk : Tarn::eInvalidInput;
    }
    std::unique_ptr<KoDbEntity> reversed;
    if (reverse && KoDbCurve::cast(entity)) {
        reversed.reset(reversedCopy(entity));
        if (reversed)
            entity = reversed.get();
    }
    wire = convertEntityToWire(entity);
    return wire ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus buildRevolvedBody(const KoDbImpRevolveOptions& options, const KoDbEntity* profile,
                                    const KoGePoint3d& axisPoint, const KoGeVector3d& axisVector, double angle,
                                    BODY*& body, ENTITY** profileWireCopy)
{
    body = nullptr;
    if (profileWireCopy)
        *profileWireCopy = nullptr;
    if (!profile || std::abs(angle) < resolution() || axisVector.length() < resolution() ||
        KoDbImpRevolveOptions::isMultiFaceRegion(profile))
        return Tarn::eInvalidInput;
    ENTITY* made = nullptr;
    if (makeProfileWire(profile, made, false) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const OwnedModelerEntity wire(made);
    OwnedModelerEntity wireCopy(profileWireCopy ? copyOf(wire.get()) : nullptr);
    KoDbRevolveOptions publicOptions;
    options.assignTo(publicOptions);
    BODY* revolved = nullptr;
    const Tarn::ErrorStatus status = modelerMakeRevolvedBody(wire.get(), axisPoint, axisVector, angle, 0,
                                                             options.firstFlag ? 1 : 0, publicOptions, revolved);
    OwnedModelerEntity result(reinterpret_cast<ENTITY*>(revolved));
    if (status != Tarn::eOk)
        return status;
    body = reinterpret_cast<BODY*>(result.release());
    if (profileWireCopy)
        *profileWireCopy = wireCopy.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus prepareSweepProfile(KoDbImpSweepOptions& options, const KoDbEntity* profile, const KoDbEntity* path,
                                      ENTITY*& wire, ModelerSweepInfo& info, const SweepPlacement& placement)
{
    wire = nullptr;
    info = ModelerSweepInfo{};
    if (!profile)
        return Tarn::eInvalidInput;
    if (path) {
        KoGePoint3d start;
        KoGePoint3d end;
        KoGeVector3d startTangent;
        KoGeVector3d endTangent;
        if (const Tarn::ErrorStatus status = kodb::pathEnds(path, start, end, startTangent, endTangent);
            status != Tarn::eOk)
            return status;
        info.pathClosed = start.isEqualTo(end);
        info.pathClosedWithCorner = info.pathClosed && !startTangent.isEqualTo(endTangent);
        if (KoDbRegion::cast(profile)) {
            info.profileClosed = true;
        } else if (const KoDbCurve* curve = KoDbCurve::cast(profile)) {
            KoGePoint3d first;
            KoGePoint3d last;
            info.profileClosed = curve->getStartPoint(first) == Tarn::eOk && curve->getEndPoint(last) == Tarn::eOk &&
                                 first.isEqualTo(last);
        }
        KoDbExtents extents;
        if (profile->getGeomExtents(extents) == Tarn::eOk) {
            info.profileMinimum = extents.minPoint();
            info.profileMaximum = extents.maxPoint();
        }
        info.basePoint = options.alignStart ? start : end;
        if (info.pathClosedWithCorner && !info.profileClosed)
            options.miter = static_cast<KoDbSweepOptions::MiterOption>(1);
        if (info.pathClosedWithCorner && options.miter == 1) {
            // The corner as it will stand once the path is placed.
            KoGePoint3d at = start;
            at.transformBy(placement.path);
            KoGeVector3d halving = startTangent + endTangent;
            KoGeVector3d along = options.alignStart ? startTangent : endTangent;
            halving.transformBy(placement.path);
            along.transformBy(placement.path);
            const KoGePlane corner(at, halving);
            ENTITY* mitred = nullptr;
            if (const Tarn::ErrorStatus status =
                    mitredProfile(profile, info.profileClosed, corner, along, placement.profile, mitred);
                status != Tarn::eOk)
                return status;
            if (!mitred) {
                if (!info.profileClosed)
                    return Tarn::eGeneralModelingFailure;
                options.miter = static_cast<KoDbSweepOptions::MiterOption>(2);
            }
            wire = mitred;
        }
    }
    if (!wire)
        return makeProfileWire(profile, wire, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus buildSweptBody(KoDbImpSweepOptions& options, KoDbEntity* profile, const KoDbEntity* path,
                                 const KoGeVector3d& vector, BODY*& body, bool checkIntersections,
                                 double alignAngleChange, bool checkPath, ENTITY** profileWireCopy, ENTITY** pathWire)
{
    body = nullptr;
    if (profileWireCopy)
        *profileWireCopy = nullptr;
    if (pathWire)
        *pathWire = nullptr;
    if (!profile || (!path && vector.length() < resolution()) || KoDbImpRevolveOptions::isMultiFaceRegion(profile))
        return Tarn::eInvalidInput;
    if (checkPath && path) {
        KoDbSweepOptions check;
        options.assignTo(check);
        if (const Tarn::ErrorStatus status = check.checkPathCurve(path, true); status != Tarn::eOk)
            return status;
    }
    // A changed align angle turns the profile about the z axis of the frame that places it; a sweep that fails, or
    // a shortage let out, turns it back.
    KoGeMatrix3d turn;
    struct Turned
    {
        KoDbEntity* profile = nullptr;
        KoGeMatrix3d back;
        ~Turned()
        {
            if (profile)
                (void)profile->transformBy(back);
        }
    } turned;
    if (options.pathTransformComputed && alignAngleChange != 0.0) {
        const KoGeMatrix3d& frame =
            options.align == KoDbSweepOptions::kAlignSweepEntityToPath ? options.pathTransform : options.sweepTransform;
        KoGePoint3d origin;
        KoGeVector3d xAxis;
        KoGeVector3d yAxis;
        KoGeVector3d zAxis;
        frame.getCoordSystem(origin, xAxis, yAxis, zAxis);
        turn = KoGeMatrix3d::rotation(alignAngleChange, zAxis, origin);
        if (profile->transformBy(turn) == Tarn::eOk) {
            turned.profile = profile;
            turned.back = turn.inverse();
        }
    }
    ModelerSweepInfo info;
    const SweepPlacement placement = placementOf(options, path);
    ENTITY* made = nullptr;
    const Tarn::ErrorStatus prepared = prepareSweepProfile(options, profile, path, made, info, placement);
    OwnedModelerEntity profileWire(made);
    if (prepared != Tarn::eOk || !profileWire)
        return prepared == Tarn::eOutOfMemory ? prepared : Tarn::eInvalidInput;
    made = nullptr;
    const bool pathMade = !path || makeProfileWire(path, made, !options.alignStart) == Tarn::eOk;
    OwnedModelerEntity along(made);
    if (!pathMade)
        return Tarn::eInvalidInput;
    placeOnPath(placement, profileWire.get(), along.get(), true);
    KoDbSweepOptions publicOptions;
    options.assignTo(publicOptions);
    publicOptions.setCheckIntersections(checkIntersections);
    // The modeler is told how the profile turns along the path; a path in a plane gives no room to bank.
    if (path && options.pathReferenceDirection(path, info))
        publicOptions.setBank(false);
    OwnedModelerEntity wireCopy(profileWireCopy ? copyOf(profileWire.get()) : nullptr);
    const std::int32_t solid = options.solid ? 1 : 0;
    BODY* swept = nullptr;
    Tarn::ErrorStatus status =
        modelerMakeSweptBody(profileWire.get(), along.get(), vector, info, solid, publicOptions, swept);
    OwnedModelerEntity result(reinterpret_cast<ENTITY*>(swept));
    // A closed profile that will not sweep mitred around a corner is swept rounded; one that memory did not let the
    // modeler sweep is not.
    if (status != Tarn::eOk && status != Tarn::eOutOfMemory && info.profileClosed && options.miter == 1 &&
        (info.pathClosedWithCorner || isPolylinePath(path))) {
        result.reset();
        options.miter = static_cast<KoDbSweepOptions::MiterOption>(2);
        publicOptions.setMiterOption(options.miter);
        profileWire.reset();
        wireCopy.reset();
        made = nullptr;
        status = prepareSweepProfile(options, profile, path, made, info, placement);
        profileWire.reset(made);
        if (status == Tarn::eOk && !profileWire)
            status = Tarn::eInvalidInput;
        else if (status != Tarn::eOk && status != Tarn::eOutOfMemory)
            status = Tarn::eInvalidInput;
        if (status == Tarn::eOk) {
            if (path)
                (void)options.pathReferenceDirection(path, info);
            placeOnPath(placement, profileWire.get(), along.get(), false);
            if (profileWireCopy)
                wireCopy.reset(copyOf(profileWire.get()));
            swept = nullptr;
            status = modelerMakeSweptBody(profileWire.get(), along.get(), vector, info, solid, publicOptions, swept);
            result.reset(reinterpret_cast<ENTITY*>(swept));
        }
    }
    if (status != Tarn::eOk)
        return status;
    // Made: the profile keeps its turn.
    turned.profile = nullptr;
    body = reinterpret_cast<BODY*>(result.release());
    if (profileWireCopy)
        *profileWireCopy = wireCopy.release();
    if (pathWire)
        *pathWire = along.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus makeLoftWires(const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                const KoDbEntity* path, std::vector<ENTITY*>& crossSectionWires,
                                std::vector<ENTITY*>& guideWires, ENTITY*& pathWire)
{
    pathWire = nullptr;
    auto wiresOf = [](const KoArray<KoDbEntity*>& entities, std::vector<ENTITY*>& wires) {
        for (std::int32_t i = 0; i < entities.length(); ++i) {
            ENTITY* wire = nullptr;
            if (!entities[i])
                return Tarn::eInvalidInput;
            if (const KoDbRegion* region = KoDbRegion::cast(entities[i])) {
                // A region gives the wire of its first outer boundary.
                KoArray<void*> boundaries;
                bool dropped = false;
                const Tarn::ErrorStatus status = getRegionBoundaryWires(*region, KoGeMatrix3d(), boundaries, dropped);
                for (std::int32_t k = 0; k < boundaries.length(); ++k) {
                    auto* boundary = static_cast<ENTITY*>(boundaries[k]);
                    if (!wire && status == Tarn::eOk)
                        wire = boundary;
                    else
                        deleteModelerEntity(boundary);
                }
                if (status == Tarn::eOutOfMemory)
                    return status;
            } else if (makeProfileWire(entities[i], wire, false) != Tarn::eOk) {
                wire = nullptr;
            }
            if (!wire)
                return Tarn::eInvalidInput;
            try {
                wires.push_back(wire);
            } catch (const std::bad_alloc&) {
                deleteModelerEntity(wire);
                throw;
            }
        }
        return Tarn::eOk;
    };
    if (const Tarn::ErrorStatus status = wiresOf(crossSections, crossSectionWires); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = wiresOf(guides, guideWires); status != Tarn::eOk)
        return status;
    if (path)
        return makeProfileWire(path, pathWire, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus buildLoftedBody(const KoDbImpLoftOptions& options, const KoArray<KoDbEntity*>& crossSections,
                                  const KoArray<KoDbEntity*>& guides, const KoDbEntity* path, BODY*& body,
                                  std::vector<ENTITY*>* crossSectionWires)
{
    body = nullptr;
    if (crossSectionWires)
        crossSectionWires->clear();
    if (crossSections.length() < 2)
        return Tarn::eInvalidInput;
    std::vector<ENTITY*> sectionWires;
    std::vector<ENTITY*> guideWires;
    ENTITY* pathWire = nullptr;
    // The wires go however the loft ends, but those handed out.
    struct Wires
    {
        std::vector<ENTITY*>& sections;
        std::vector<ENTITY*>& guides;
        ENTITY*& path;
        ~Wires()
        {
            deleteWires(sections);
            deleteWires(guides);
            deleteModelerEntity(path);
        }
    } const wiresGo{sectionWires, guideWires, pathWire};
    if (const Tarn::ErrorStatus status = makeLoftWires(crossSections, guides, path, sectionWires, guideWires, pathWire);
        status != Tarn::eOk)
        return status;
    // Far from the origin, or large and curved, the loft is built near the origin at a moderate size.
    KoGePoint3d low(HUGE_VAL, HUGE_VAL, HUGE_VAL);
    KoGePoint3d high(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    bool curved = path && isCurvedInput(path);
    for (std::int32_t i = 0; i < crossSections.length(); ++i) {
        KoDbExtents extents;
        if (crossSections[i]->getGeomExtents(extents) == Tarn::eOk)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], extents.minPoint()[k]);
                high[k] = std::max(high[k], extents.maxPoint()[k]);
            }
        curved = curved || isCurvedInput(crossSections[i]);
    }
    for (std::int32_t i = 0; i < guides.length(); ++i)
        curved = curved || isCurvedInput(guides[i]);
    KoGeMatrix3d normalise;
    if (low.x <= high.x) {
        const KoGePoint3d centre = low + (high - low) / 2.0;
        const double size = (high - low).length();
        const KoGeVector3d toOrigin = KoGePoint3d() - centre;
        if (curved && size > 100.0)
            normalise = KoGeMatrix3d::scaling(100.0 / size) * KoGeMatrix3d::translation(toOrigin);
        else if (toOrigin.length() + size / 2.0 > 5000.0)
            normalise = KoGeMatrix3d::translation(toOrigin);
    }
    const bool moved = !normalise.isEqualTo(KoGeMatrix3d());
    auto transformAll = [&](const KoGeMatrix3d& transform) {
        for (ENTITY* wire : sectionWires)
            (void)modelerTransformBody(reinterpret_cast<BODY*>(wire), transform);
        for (ENTITY* wire : guideWires)
            (void)modelerTransformBody(reinterpret_cast<BODY*>(wire), transform);
        if (pathWire)
            (void)modelerTransformBody(reinterpret_cast<BODY*>(pathWire), transform);
    };
    if (moved)
        transformAll(normalise);
    // A wire left out of the lists for want of room would loft fewer sections or guides.
    Darray sectionList;
    Darray guideList;
    for (const auto& [wires, list] : {std::pair{&sectionWires, &sectionList}, {&guideWires, &guideList}})
        for (ENTITY* wire : *wires)
            if (list->at(list->add(wire)) != wire)
                return Tarn::eOutOfMemory;
    KoDbLoftOptions publicOptions;
    options.assignTo(publicOptions);
    BODY* lofted = nullptr;
    const Tarn::ErrorStatus status =
        modelerMakeLoftedBody(sectionList, guideList, pathWire, options.closedSections ? 1 : 0, publicOptions, lofted);
    OwnedModelerEntity result(reinterpret_cast<ENTITY*>(lofted));
    if (status != Tarn::eOk)
        return status;
    if (lofted && moved) {
        const KoGeMatrix3d back = normalise.inverse();
        (void)modelerTransformBody(lofted, back);
        transformAll(back);
    }
    if (crossSectionWires)
        crossSectionWires->swap(sectionWires);
    body = reinterpret_cast<BODY*>(result.release());
    return Tarn::eOk;
}

} // namespace kodb
