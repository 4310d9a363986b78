// The grips of the surfaces that remember how they were made: they edit the profile, path, vector, axis or
// cross sections, and the body is built again from the changed inputs.

#include <kodb/database/entities/grip_data.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/procedural_surfaces.h>

#include "solids/entities/surfaces/procedural_surfaces_imp.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_grips.h"

namespace {

/// Grips that edit the inputs need the full modeler; with another the host shows the plain grip points.
bool fullModeler()
{
    // A missing host counts as the full modeler, so the grips are offered then too. With a host,
    // only kind 0 passes.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return !host || host->modelerKind() == 0;
}

/// A grip builder's failure lets the host fall back to the plain grip points, but for a shortage, which it would
/// meet again there.
Tarn::ErrorStatus builderAnswer(Tarn::ErrorStatus built)
{
    // For instance, eInvalidInput from a builder leaves here as eNotImplementedYet, while
    // eOutOfMemory keeps its own code.
    return built == Tarn::eOk || built == Tarn::eOutOfMemory ? built : Tarn::eNotImplementedYet;
}

const ShPrimitiveAppData* gripOf(const void* appData)
{
    // The cast is unchecked: the pointer must be the app data of a grip made by these builders.
    // Null stays null, which is why the callers test the result before they dereference it.
    return static_cast<const ShPrimitiveAppData*>(appData);
}

/// The body built for a move replaces the old one; a body the surface refuses is deleted.
Tarn::ErrorStatus adoptBuilt(KoDbSurface& surface, Tarn::ErrorStatus built, BODY* body)
{
    // A failed build may still have left a body behind. It is deleted here, and the builder's own
    // status goes back, so the surface keeps the body it had.
    if (built != Tarn::eOk) {
        ENTITY* doomed = reinterpret_cast<ENTITY*>(body);
        kodb::deleteModelerEntity(doomed);
        return built;
    }
    return kodb::installSurfaceBody(surface, body);
}

/// Moves the sweep grips of an extruded or swept surface and builds its body again; on failure the inputs and
/// the options' frames come back from the snapshot taken before the move.
Tarn::ErrorStatus moveSweptGrips(KoDbSurface& surface, KoDbImpSweepOptions& options, KoDbEntity*& profile,
                                 KoDbEntity*& path, KoGeVector3d& vector, bool swept, const KoArray<void*>& appData,
                                 const KoGeVector3d& offset, std::int32_t flags)
{
    surface.assertWriteEnabled();
    const bool inDatabase = surface.database() != nullptr;
    // The copy has to come first, because moveSweepGrips gets the profile and path themselves and
    // changes them. Unlike getGripPoints, a move takes it outside a database too, since a failure
    // below needs something to go back to.
    options.takeSnapshot(profile, path, vector);
    // The vector is moved in a working copy and written back only once the new body is installed.
    // A swept surface passes no vector to move, so the copy then stays equal to the input.
    KoGeVector3d moved = vector;
    Tarn::ErrorStatus status = options.moveSweepGrips(appData, offset, flags, profile, path, swept ? nullptr : &moved);
    if (status == Tarn::eOk) {
        // Null from the start, so that a build which fails before making a body does not hand
        // adoptBuilt an unset pointer to delete.
        BODY* body = nullptr;
        status = kodb::buildSweptBody(options, profile, path, moved, body, inDatabase, 0.0, swept && inDatabase);
        status = adoptBuilt(surface, status, body);
    }
    if (status != Tarn::eOk) {
        // Reached from a failed move, build or installation alike. The inputs must match the body
        // the surface still has, or the next rebuild would start from a half-done edit.
        options.restoreSnapshot(profile, path, vector);
        return status;
    }
    vector = moved;
    return Tarn::eOk;
}

} // namespace

// Extruded surface.

Tarn::ErrorStatus KoDbExtrudedSurface::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                                     std::int32_t gripSize, const KoGeVector3d& viewDirection,
                                                     std::int32_t flags) const
{
    if (!fullModeler())
        return Tarn::eNotImplementedYet;
    KoDbImpExtrudedSurface& imp = *extrudedImp();
    // Only a surface in a database renews its snapshot when grips are asked for; one outside gets
    // its grips and keeps the snapshot it had. The method is const, yet the options behind the imp
    // pointer do change.
    if (database())
        imp.options.takeSnapshot(imp.profile, nullptr, imp.sweepVector);
    return builderAnswer(kodb::buildSweepGrips(imp.options, grips, viewUnitSize, gripSize, viewDirection, flags,
                                               imp.profile, nullptr, imp.sweepVector, 0));
}

Tarn::ErrorStatus KoDbExtrudedSurface::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                        std::int32_t flags)
{
    KoDbImpExtrudedSurface& imp = *extrudedImp();
    // An extrusion has no path, but moveSweptGrips takes the path by reference because it may
    // restore it, so a null variable stands in.
    KoDbEntity* noPath = nullptr;
    return moveSweptGrips(*this, imp.options, imp.profile, noPath, imp.sweepVector, false, appData, offset, flags);
}

Tarn::ErrorStatus KoDbExtrudedSurface::getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal,
                                                        KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    const ShPrimitiveAppData* grip = gripOf(gripAppData);
    // The frame depends on the single grip, so without app data there is nothing to compute it
    // from.
    if (!grip)
        return Tarn::eInvalidInput;
    return extrudedImp()->options.gripFrame(*grip, nullptr, normal, origin, xAxis);
}

void KoDbExtrudedSurface::gripStatus(std::int32_t status)
{
    extrudedImp()->options.gripStatus(status);
}

// Swept surface.

Tarn::ErrorStatus KoDbSweptSurface::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                                  std::int32_t gripSize, const KoGeVector3d& viewDirection,
                                                  std::int32_t flags) const
{
    if (!fullModeler())
        return Tarn::eNotImplementedYet;
    KoDbImpSweptSurface& imp = *sweptImp();
    // The snapshot takes a path and a vector for both kinds of sweep. A swept surface fills the
    // vector with a default one, as an extruded surface fills the path with null.
    if (database())
        imp.options.takeSnapshot(imp.profile, imp.path, KoGeVector3d());
    return builderAnswer(kodb::buildSweepGrips(imp.options, grips, viewUnitSize, gripSize, viewDirection, flags,
                                               imp.profile, imp.path, KoGeVector3d(), 0));
}

Tarn::ErrorStatus KoDbSweptSurface::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                     std::int32_t flags)
{
    KoDbImpSweptSurface& imp = *sweptImp();
    // A placeholder for the reference parameter. Whatever moveSweptGrips writes to it, on success
    // or on restoring, is dropped with this local.
    KoGeVector3d noVector;
    return moveSweptGrips(*this, imp.options, imp.profile, imp.path, noVector, true, appData, offset, flags);
}

Tarn::ErrorStatus KoDbSweptSurface::getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                                     KoGeVector3d& xAxis) const
{
    const ShPrimitiveAppData* grip = gripOf(gripAppData);
    if (!grip)
        return Tarn::eInvalidInput;
    return sweptImp()->options.gripFrame(*grip, sweptImp()->path, normal, origin, xAxis);
}

void KoDbSweptSurface::gripStatus(std::int32_t status)
{
    sweptImp()->options.gripStatus(status);
}

// Revolved surface.

Tarn::ErrorStatus KoDbRevolvedSurface::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                                     const KoGeVector3d&, std::int32_t) const
{
    if (!fullModeler())
        return Tarn::eNotImplementedYet;
    KoDbImpRevolvedSurface& imp = *revolvedImp();
    // The snapshot holds the whole definition of the revolution, axis and angle included, because
    // moveGripPointsAt restores all four values together.
    if (database())
        imp.options.takeSnapshot(imp.profile, imp.axisPoint, imp.axisVector, imp.revolveAngle);
    return builderAnswer(
        kodb::buildRevolveGrips(imp.options, grips, imp.profile, imp.axisPoint, imp.axisVector, 0, database()));
}

// Follows the order of moveSweptGrips: snapshot, move the inputs, build, install, and restore on
// failure at any of those steps. It has its own body because the inputs are an axis and an angle
// instead of a path and a vector.
Tarn::ErrorStatus KoDbRevolvedSurface::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                        std::int32_t)
{
    assertWriteEnabled();
    KoDbImpRevolvedSurface& imp = *revolvedImp();
    const bool inDatabase = database() != nullptr;
    imp.options.takeSnapshot(imp.profile, imp.axisPoint, imp.axisVector, imp.revolveAngle);
    // The profile is edited in place, but the axis point only in this copy. The stored point
    // therefore changes only after the new body is in the surface. The axis direction and the
    // angle are not touched by a move.
    KoGePoint3d axisPoint = imp.axisPoint;
    Tarn::ErrorStatus status = kodb::moveProfileGrips(KoGeVector3d(), appData, offset, 0, imp.profile, axisPoint);
    if (status == Tarn::eOk) {
        BODY* body = nullptr;
        status = kodb::buildRevolvedBody(imp.options, imp.profile, axisPoint, imp.axisVector, imp.revolveAngle, body);
        status = adoptBuilt(*this, status, body);
    }
    if (status != Tarn::eOk) {
        imp.options.restoreSnapshot(imp.profile, imp.axisPoint, imp.axisVector, imp.revolveAngle);
        return status;
    }
    // In a database the stored point is worked out anew from the moved profile and the axis;
    // outside one, the moved point is kept as it is. This runs after the build, so the body itself
    // is made from the moved point.
    imp.axisPoint = inDatabase ? kodb::axisFootOfProfile(imp.profile, axisPoint, imp.axisVector) : axisPoint;
    return Tarn::eOk;
}

// The app data is ignored and may be null: the frame comes from the profile and axis alone, so
// every grip of the surface shares it.
Tarn::ErrorStatus KoDbRevolvedSurface::getGripEntityUCS(const void*, KoGeVector3d& normal, KoGePoint3d& origin,
                                                        KoGeVector3d& xAxis) const
{
    const KoDbImpRevolvedSurface& imp = *revolvedImp();
    return kodb::revolveGripFrame(imp.profile, imp.axisPoint, imp.axisVector, normal, origin, xAxis);
}

void KoDbRevolvedSurface::gripStatus(std::int32_t status)
{
    revolvedImp()->options.gripStatus(status);
}

// Lofted surface.

Tarn::ErrorStatus KoDbLoftedSurface::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                                   const KoGeVector3d&, std::int32_t) const
{
    if (!fullModeler())
        return Tarn::eNotImplementedYet;
    KoDbImpLoftedSurface& imp = *loftedImp();
    // A loft snapshot copies whole lists and can run out of memory, so its status is checked. It
    // goes back directly, as builderAnswer would pass a shortage through unchanged anyway.
    if (database())
        if (const Tarn::ErrorStatus status = imp.options.takeSnapshot(imp.crossSections, imp.guides, imp.path);
            status != Tarn::eOk)
            return status;
    return builderAnswer(
        kodb::buildLoftGrips(imp.options, grips, imp.crossSections, imp.guides, imp.path, 0, database()));
}

// With guides the whole surface moves; without, the grips move on their curves and the body is lofted again. The
// curves as they were are kept in the options' snapshot and come back from it when the move fails.
Tarn::ErrorStatus KoDbLoftedSurface::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                      std::int32_t)
{
    assertWriteEnabled();
    KoDbImpLoftedSurface& imp = *loftedImp();
    // This branch leaves before any snapshot or loft, and which grips were picked plays no part in
    // it. Past it the guide list is empty, though it is still passed along with the sections and
    // the path.
    if (!imp.guides.isEmpty()) {
        (void)transformBy(KoGeMatrix3d::translation(offset));
        return Tarn::eOk;
    }
    // Without a snapshot nothing could bring the curves back.
    if (const Tarn::ErrorStatus status = imp.options.takeSnapshot(imp.crossSections, imp.guides, imp.path);
        status != Tarn::eOk)
        return status;
    // The sections and path are changed in place, with no working copy, so from here on each
    // failure must reach the restoring step at the end.
    Tarn::ErrorStatus status = kodb::moveLoftGrips(appData, offset, imp.crossSections, imp.guides, imp.path);
    if (status == Tarn::eOk) {
        BODY* body = nullptr;
        status = kodb::buildLoftedBody(imp.options, imp.crossSections, imp.guides, imp.path, body);
        status = adoptBuilt(*this, status, body);
    }
    // Deletes the edited curves and moves the snapshot's own curves back in instead of copying
    // them, so it needs no new clones. The snapshot is empty afterwards, which is harmless because
    // the next move takes a fresh one before it edits anything.
    if (status != Tarn::eOk)
        kodb::takeLoftInputs(imp.options, imp.crossSections, imp.guides, imp.path);
    return status;
}

Tarn::ErrorStatus KoDbLoftedSurface::getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal,
                                                      KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    const ShPrimitiveAppData* grip = gripOf(gripAppData);
    if (!grip)
        return Tarn::eInvalidInput;
    // The frame is computed from the curves as they stand now, so it follows a completed move.
    const KoDbImpLoftedSurface& imp = *loftedImp();
    return kodb::loftGripFrame(*grip, imp.crossSections, imp.guides, imp.path, normal, origin, xAxis);
}

void KoDbLoftedSurface::gripStatus(std::int32_t status)
{
    loftedImp()->options.gripStatus(status);
}
