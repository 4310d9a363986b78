// Solids from profiles under option objects: extruded, swept, revolved and lofted through the sweep builders, from
// entities or from the planar face of a modeler entity.

#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/solids/entities/sweep_options.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/profile_conversion.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

#include <cmath>
#include <memory>

namespace {

// The modeler's absolute resolution when it is positive, else 1e-6, so a modeler that reports zero
// or less still leaves a usable tolerance.
double resolution()
{
    const double resabs = kodb::modelerResabs();
    return resabs > 0.0 ? resabs : 1e-6;
}

/// The entity a profile or path stands in as: the first that the profile conversion gives, else a clone; with
/// no thickness of its own, which would sweep it into a thickened shape.
std::unique_ptr<KoDbEntity> prepared(const KoDbEntity* entity)
{
    // A null entity gives a null result, which the callers turn into eInvalidInput.
    if (!entity)
        return nullptr;
    KoArray<KoDbEntity*> made;
    std::unique_ptr<KoDbEntity> result;
    // The entities in made belong to this function. The first passes to result, but only when the
    // conversion answers eOk and gave at least one.
    if (kodb::convertProfileEntity(entity, false, made) == Tarn::eOk && made.length() > 0)
        result.reset(made[0]);
    // Starts at 1 because entry 0 is the one result takes. With three entities made, entries 1 and
    // 2 are deleted here.
    for (std::int32_t i = 1; i < made.length(); ++i)
        delete made[i];
    if (!result)
        result.reset(KoDbEntity::cast(entity->clone()));
    if (result)
        (void)kodbSetEntityThickness(result.get(), 0.0);
    return result;
}

/// The planar face of a modeler entity as a region of its own. eInvalidInput for an entity that holds no modeler
/// body; else as the face's copy answers.
Tarn::ErrorStatus faceRegion(const KoDbEntity* entity, const KoDbSubentId& faceId, std::unique_ptr<KoDbRegion>& region)
{
    const bool modeler =
        KoDb3dSolid::cast(entity) || KoDbSurface::cast(entity) || KoDbBody::cast(entity) || KoDbRegion::cast(entity);
    // Both tests must hold: the entity is one of the four modeler classes, and its implementation
    // object is modeler geometry, since the face is read through that object.
    const auto* geometry = entity ? dynamic_cast<const KoDbImpModelerGeometry*>(entity->imp()) : nullptr;
    if (!modeler || !geometry)
        return Tarn::eInvalidInput;
    ENTITY* face = nullptr;
    KoDbRegion* made = nullptr;
    const Tarn::ErrorStatus status = geometry->faceRegionAtSubent(faceId, face, made);
    // Ownership is taken before the status is looked at, so a region handed back along with a
    // failure is still freed. When none was made, region ends up null.
    region.reset(made);
    return status;
}

// Options whose implementation found no memory read as the defaults, as their accessors answer: the creation runs
// with default options of its own, or answers the shortage when those find none either.
template <class Options, class Create>
Tarn::ErrorStatus withDefaults(Create create)
{
    // The defaults live on the stack just as long as create runs. Since create is called only with
    // an implementation present, the creation it re-enters passes its own test for one, and the
    // recursion stops after one level.
    Options defaults;
    return defaults.imp() ? create(defaults) : Tarn::eOutOfMemory;
}

} // namespace

// A solid that records its history starts it again with a node of the creation and installs the body the node
// hands back.
Tarn::ErrorStatus KoDb3dSolid::createExtrudedSolid(const KoDbEntity* profile, const KoGeVector3d& direction,
                                                   KoDbSweepOptions& options)
{
    if (!options.imp())
        return withDefaults<KoDbSweepOptions>(
            [&](KoDbSweepOptions& defaults) { return createExtrudedSolid(profile, direction, defaults); });
    // Set on the caller's own options, not on the working copy, because recordSweep below is given
    // these options. The flag stays set after the call, even when the call fails.
    options.imp()->solid = true;
    if (!profile)
        return Tarn::eInvalidInput;
    if (solidImp()->recordsSteps())
        return solidImp()->recordSweep(profile, nullptr, direction, options);
    // The check and the builder run on a separate implementation object filled from the options,
    // so what they set in it is not written to the caller's.
    KoDbImpSweepOptions working;
    working.assignFrom(options);
    const std::unique_ptr<KoDbEntity> shape = prepared(profile);
    if (!shape)
        return Tarn::eInvalidInput;
    // These five receive what checkSweepCurve finds out about the profile. Only its status decides
    // whether the extrusion goes on.
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    KoGePoint3d point;
    KoGeVector3d vector;
    bool closed = false;
    double length = 0.0;
    if (const Tarn::ErrorStatus status =
            working.checkSweepCurve(shape.get(), planarity, point, vector, closed, length, false);
        status != Tarn::eOk)
        return status;
    BODY* body = nullptr;
    if (const Tarn::ErrorStatus status =
            kodb::buildSweptBody(working, shape.get(), nullptr, direction, body, true, 0.0, false);
        status != Tarn::eOk)
        return status;
    return solidImp()->installBody(body);
}

// The face becomes a region that serves as an ordinary profile. The direction is used as given and
// is not tied to the face normal. The region is freed on return, once the profile overload is done
// with it.
Tarn::ErrorStatus KoDb3dSolid::createExtrudedSolid(const KoDbEntity* entity, const KoDbSubentId& faceId,
                                                   const KoGeVector3d& direction, KoDbSweepOptions& options)
{
    std::unique_ptr<KoDbRegion> region;
    if (const Tarn::ErrorStatus status = faceRegion(entity, faceId, region); status != Tarn::eOk)
        return status;
    return createExtrudedSolid(region.get(), direction, options);
}

Tarn::ErrorStatus KoDb3dSolid::createExtrudedSolid(const KoDbEntity* entity, const KoDbSubentId& faceId, double height,
                                                   KoDbSweepOptions& options)
{
    std::unique_ptr<KoDbRegion> region;
    if (const Tarn::ErrorStatus status = faceRegion(entity, faceId, region); status != Tarn::eOk)
        return status;
    // The height is measured along the region's normal, so the normal's length must not count. A
    // normal of (0, 0, 2) with height 5 gives the direction (0, 0, 5), and height -5 gives (0, 0,
    // -5), to the other side of the face.
    KoGeVector3d normal;
    if (const Tarn::ErrorStatus status = region->getNormal(normal); status != Tarn::eOk)
        return status;
    // A zero vector has no direction to normalize, so it is turned away before the division by its
    // length.
    if (normal.isZeroLength())
        return Tarn::eNonPlanarEntity;
    return createExtrudedSolid(region.get(), normal.normalize() * height, options);
}

Tarn::ErrorStatus KoDb3dSolid::createSweptSolid(const KoDbEntity* profile, const KoDbEntity* path,
                                                KoDbSweepOptions& options)
{
    if (!options.imp())
        return withDefaults<KoDbSweepOptions>(
            [&](KoDbSweepOptions& defaults) { return createSweptSolid(profile, path, defaults); });
    options.imp()->solid = true;
    if (!profile || !path)
        return Tarn::eInvalidInput;
    if (solidImp()->recordsSteps())
        return solidImp()->recordSweep(profile, path, KoGeVector3d(), options);
    KoDbImpSweepOptions working;
    working.assignFrom(options);
    const std::unique_ptr<KoDbEntity> shape = prepared(profile);
    const std::unique_ptr<KoDbEntity> along = prepared(path);
    if (!shape || !along)
        return Tarn::eInvalidInput;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    KoGePoint3d point;
    KoGeVector3d vector;
    bool closed = false;
    double length = 0.0;
    if (const Tarn::ErrorStatus status =
            working.checkSweepCurve(shape.get(), planarity, point, vector, closed, length, false);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = working.checkPathCurve(along.get(), false); status != Tarn::eOk)
        return status;
    // A path that sets off within the profile's plane would sweep it flat.
    if (const Tarn::ErrorStatus status = working.checkStartVector(shape.get(), along.get()); status != Tarn::eOk)
        return status;
    // The profile is brought to the path as the options place it.
    KoGeMatrix3d placing;
    // eInvalidInput from the placing does not end the sweep: the build goes on with the shape as
    // it is then. Any other failure is returned. The matrix itself is not read afterwards.
    if (const Tarn::ErrorStatus status = working.prepareSweep(shape.get(), along.get(), placing);
        status != Tarn::eOk && status != Tarn::eInvalidInput)
        return status;
    // Cleared after prepareSweep and before the build, so the builder starts with neither
    // transform marked as computed.
    working.sweepTransformComputed = false;
    working.pathTransformComputed = false;
    BODY* body = nullptr;
    if (const Tarn::ErrorStatus status =
            kodb::buildSweptBody(working, shape.get(), along.get(), KoGeVector3d(), body, true, 0.0, true);
        status != Tarn::eOk)
        return status;
    return solidImp()->installBody(body);
}

Tarn::ErrorStatus KoDb3dSolid::createSweptSolid(const KoDbEntity* entity, const KoDbSubentId& faceId,
                                                const KoDbEntity* path, KoDbSweepOptions& options)
{
    std::unique_ptr<KoDbRegion> region;
    if (const Tarn::ErrorStatus status = faceRegion(entity, faceId, region); status != Tarn::eOk)
        return status;
    return createSweptSolid(region.get(), path, options);
}

Tarn::ErrorStatus KoDb3dSolid::createRevolvedSolid(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                                   const KoGeVector3d& axisDir, double revolveAngle, double startAngle,
                                                   KoDbRevolveOptions& options)
{
    if (!options.imp())
        return withDefaults<KoDbRevolveOptions>([&](KoDbRevolveOptions& defaults) {
            return createRevolvedSolid(profile, axisPoint, axisDir, revolveAngle, startAngle, defaults);
        });
    options.imp()->firstFlag = true;
    // The sign is ignored, so a negative angle may turn the other way. With a tolerance of 1e-6,
    // an angle of -1.5 passes and 1e-7 is refused.
    if (std::abs(revolveAngle) < resolution())
        return Tarn::eInvalidInput;
    bool closed = false;
    bool onAxis = false;
    bool planar = false;
    // Runs on the caller's profile and ahead of the recording branch, unlike in the extrusion and
    // the sweep, so a recorded revolution has passed it too. A null profile is left to this check.
    // Of the three results, closed alone is used later.
    if (const Tarn::ErrorStatus status =
            options.checkRevolveCurve(profile, axisPoint, axisDir, closed, onAxis, planar, false);
        status != Tarn::eOk)
        return status;
    if (solidImp()->recordsSteps())
        return solidImp()->recordRevolve(profile, axisPoint, axisDir, revolveAngle, startAngle, options);
    KoDbImpRevolveOptions working;
    working.assignFrom(options);
    const std::unique_ptr<KoDbEntity> shape = prepared(profile);
    if (!shape)
        return Tarn::eInvalidInput;
    KoGeMatrix3d start;
    // Taken from the shape before it is turned. The foot then replaces axisPoint both for the turn
    // and for the build, so the two share one axis.
    const KoGePoint3d foot = kodb::axisFootOfProfile(shape.get(), axisPoint, axisDir);
    // The start angle is spent by turning the shape, which is why the builder gets the revolve
    // angle alone. A start of 0.5 and a revolve angle of 1.0 give a body from 0.5 to 1.5 about the
    // axis.
    if (const Tarn::ErrorStatus status = kodb::rotateProfileToStartAngle(shape.get(), foot, axisDir, startAngle, start);
        status != Tarn::eOk)
        return status;
    // An open profile has to be closed to the axis to bound a solid. This is set on the working
    // options only, and a closed profile keeps the setting the caller chose.
    if (!closed)
        working.closeToAxis = true;
    BODY* body = nullptr;
    if (const Tarn::ErrorStatus status =
            kodb::buildRevolvedBody(working, shape.get(), foot, axisDir, revolveAngle, body);
        status != Tarn::eOk)
        return status;
    return solidImp()->installBody(body);
}

Tarn::ErrorStatus KoDb3dSolid::createRevolvedSolid(const KoDbEntity* entity, const KoDbSubentId& faceId,
                                                   const KoGePoint3d& axisPoint, const KoGeVector3d& axisDir,
                                                   double revolveAngle, double startAngle, KoDbRevolveOptions& options)
{
    std::unique_ptr<KoDbRegion> region;
    if (const Tarn::ErrorStatus status = faceRegion(entity, faceId, region); status != Tarn::eOk)
        return status;
    return createRevolvedSolid(region.get(), axisPoint, axisDir, revolveAngle, startAngle, options);
}

Tarn::ErrorStatus KoDb3dSolid::createLoftedSolid(const KoArray<KoDbEntity*>& crossSections,
                                                 const KoArray<KoDbEntity*>& guides, const KoDbEntity* path,
                                                 KoDbLoftOptions& options)
{
    if (!options.imp())
        return withDefaults<KoDbLoftOptions>(
            [&](KoDbLoftOptions& defaults) { return createLoftedSolid(crossSections, guides, path, defaults); });
    options.imp()->closedSections = true;
    bool allOpen = false;
    bool allClosed = false;
    bool allPlanar = false;
    // The status alone decides, as the three flags are not read again. The check comes before the
    // recording branch, so recorded lofts pass it as well.
    if (const Tarn::ErrorStatus status =
            options.checkLoftCurves(crossSections, guides, path, allOpen, allClosed, allPlanar, false);
        status != Tarn::eOk)
        return status;
    if (solidImp()->recordsSteps())
        return solidImp()->recordLoft(crossSections, guides, path, options);
    KoDbImpLoftOptions working;
    working.assignFrom(options);
    BODY* body = nullptr;
    if (const Tarn::ErrorStatus status = kodb::buildLoftedBody(working, crossSections, guides, path, body);
        status != Tarn::eOk)
        return status;
    // The installed body's status is the answer of the whole creation.
    return solidImp()->installBody(body);
}
