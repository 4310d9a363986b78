// The grips of the extrusion, sweep, revolve and loft nodes: made from the inputs they keep, and moved by
// changing those inputs and evaluating the node again.

#include <kodb/database/entities/grip_data.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/history/swept_nodes.h>

#include "solids/entities/sweeps/sweep_grips.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/swept/swept_nodes_imp.h"

namespace kodb::history {
namespace {

const ShPrimitiveAppData* firstGripOf(const KoArray<void*>* appData)
{
    if (!appData || appData->isEmpty())
        return nullptr;
    return static_cast<const ShPrimitiveAppData*>((*appData)[0]);
}

/// Evaluates a node after its inputs moved, in the context of a grip edit: a node outside a database is built
/// the short way. The old body comes back when the evaluation fails.
Tarn::ErrorStatus evaluateAfterGripMove(KoDbShPrimitive& node, bool inDatabase)
{
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(kGripEditKey, &inDatabase));
    return evaluateAgain(node, context);
}

Tarn::ErrorStatus sweepGripPoints(const KoDbShPrimitive& node, KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                  std::int32_t gripSize, const KoGeVector3d& viewDirection, std::int32_t flags)
{
    auto& imp = *impAs<KoDbImpShSweepBase>(&node);
    if (node.database())
        imp.options.takeSnapshot(imp.profile, imp.path, imp.direction);
    return kodb::buildSweepGrips(imp.options, grips, viewUnitSize, gripSize, viewDirection, flags, imp.profile,
                                 imp.path, imp.direction, node.nodeId());
}

/// The sweep options move the grips (an extrusion's height grip changes the direction, a sweep keeps it) and
/// the node is evaluated again; on failure the inputs and frames come back from the snapshot taken first.
Tarn::ErrorStatus moveSweepNodeGrips(KoDbShPrimitive& node, const KoArray<void*>& appData, const KoGeVector3d& offset,
                                     std::int32_t flags, bool extrusion)
{
    node.assertWriteEnabled();
    auto& imp = *impAs<KoDbImpShSweepBase>(&node);
    const bool inDatabase = node.database() != nullptr;
    imp.options.checkIntersections = inDatabase;
    imp.options.takeSnapshot(imp.profile, imp.path, imp.direction);
    KoGeVector3d scratch = imp.direction;
    Tarn::ErrorStatus status = imp.options.moveSweepGrips(appData, offset, flags, imp.profile, imp.path,
                                                          extrusion ? &imp.direction : &scratch);
    if (status == Tarn::eOk)
        status = evaluateAfterGripMove(node, inDatabase);
    if (status != Tarn::eOk)
        imp.options.restoreSnapshot(imp.profile, imp.path, imp.direction);
    return status;
}

Tarn::ErrorStatus sweepGripFrame(const KoDbShPrimitive& node, const KoArray<void*>* appData, KoGeVector3d& normal,
                                 KoGePoint3d& origin, KoGeVector3d& xAxis)
{
    const ShPrimitiveAppData* grip = firstGripOf(appData);
    if (!grip)
        return Tarn::eInvalidInput;
    auto& imp = *impAs<KoDbImpShSweepBase>(&node);
    return imp.options.gripFrame(*grip, imp.path, normal, origin, xAxis);
}

} // namespace
} // namespace kodb::history

using namespace kodb::history;

// Extrusion.

Tarn::ErrorStatus KoDbShExtrusion::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                                 std::int32_t gripSize, const KoGeVector3d& viewDirection,
                                                 std::int32_t flags) const
{
    return sweepGripPoints(*this, grips, viewUnitSize, gripSize, viewDirection, flags);
}

Tarn::ErrorStatus KoDbShExtrusion::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                    std::int32_t flags)
{
    return moveSweepNodeGrips(*this, appData, offset, flags, true);
}

Tarn::ErrorStatus KoDbShExtrusion::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal,
                                                    KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    return sweepGripFrame(*this, appData, normal, origin, xAxis);
}

void KoDbShExtrusion::gripStatus(std::int32_t status)
{
    impAs<KoDbImpShSweepBase>(this)->options.gripStatus(status);
}

// Sweep.

Tarn::ErrorStatus KoDbShSweep::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                             const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    return sweepGripPoints(*this, grips, viewUnitSize, gripSize, viewDirection, flags);
}

Tarn::ErrorStatus KoDbShSweep::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                std::int32_t flags)
{
    return moveSweepNodeGrips(*this, appData, offset, flags, false);
}

Tarn::ErrorStatus KoDbShSweep::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal,
                                                KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    return sweepGripFrame(*this, appData, normal, origin, xAxis);
}

void KoDbShSweep::gripStatus(std::int32_t status)
{
    impAs<KoDbImpShSweepBase>(this)->options.gripStatus(status);
}

// Revolve.

Tarn::ErrorStatus KoDbShRevolve::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                               std::int32_t) const
{
    auto& imp = *impAs<KoDbImpShRevolve>(this);
    if (database())
        imp.options.takeSnapshot(imp.profile, imp.axisPoint, imp.axisDirection, imp.revolveAngle);
    return kodb::buildRevolveGrips(imp.options, grips, imp.profile, imp.axisPoint, imp.axisDirection, nodeId(),
                                   database());
}

// The profile grips move across the axis direction, the axis grip moves the axis point; after a move in a
// database the axis point goes to the foot of the moved profile's centre.
Tarn::ErrorStatus KoDbShRevolve::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t flags)
{
    assertWriteEnabled();
    auto& imp = *impAs<KoDbImpShRevolve>(this);
    const bool inDatabase = database() != nullptr;
    imp.options.takeSnapshot(imp.profile, imp.axisPoint, imp.axisDirection, imp.revolveAngle);
    Tarn::ErrorStatus status =
        kodb::moveProfileGrips(imp.axisDirection, appData, offset, flags, imp.profile, imp.axisPoint);
    if (status == Tarn::eOk)
        status = evaluateAfterGripMove(*this, inDatabase);
    if (status != Tarn::eOk) {
        imp.options.restoreSnapshot(imp.profile, imp.axisPoint, imp.axisDirection, imp.revolveAngle);
        return status;
    }
    if (inDatabase)
        imp.axisPoint = kodb::axisFootOfProfile(imp.profile, imp.axisPoint, imp.axisDirection);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShRevolve::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal,
                                                  KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    if (!firstGripOf(appData))
        return Tarn::eInvalidInput;
    const auto& imp = *impAs<KoDbImpShRevolve>(this);
    return kodb::revolveGripFrame(imp.profile, imp.axisPoint, imp.axisDirection, normal, origin, xAxis);
}

void KoDbShRevolve::gripStatus(std::int32_t status)
{
    impAs<KoDbImpShRevolve>(this)->options.gripStatus(status);
}

// Loft.

Tarn::ErrorStatus KoDbShLoft::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                            std::int32_t) const
{
    auto& imp = *impAs<KoDbImpShLoft>(this);
    if (database())
        if (const Tarn::ErrorStatus status = imp.options.takeSnapshot(imp.crossSections, imp.guides, imp.path);
            status != Tarn::eOk)
            return status;
    return kodb::buildLoftGrips(imp.options, grips, imp.crossSections, imp.guides, imp.path, nodeId(), database());
}

// Without guides the grips move on their curves; with guides the whole node moves. The curves come back when
// the evaluation fails, in either case.
Tarn::ErrorStatus KoDbShLoft::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    auto& imp = *impAs<KoDbImpShLoft>(this);
    const bool inDatabase = database() != nullptr;
    if (!imp.guides.isEmpty()) {
        if (const Tarn::ErrorStatus status = transformBy(KoGeMatrix3d::translation(offset)); status != Tarn::eOk)
            return status;
        const Tarn::ErrorStatus status = evaluateAfterGripMove(*this, inDatabase);
        // The old body came back where the curves went; both return to where they were.
        if (status != Tarn::eOk)
            (void)transformBy(KoGeMatrix3d::translation(-offset));
        return status;
    }
    // Without a snapshot nothing could bring the curves back.
    if (const Tarn::ErrorStatus status = imp.options.takeSnapshot(imp.crossSections, imp.guides, imp.path);
        status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus status = kodb::moveLoftGrips(appData, offset, imp.crossSections, imp.guides, imp.path);
    if (status == Tarn::eOk)
        status = evaluateAfterGripMove(*this, inDatabase);
    // The curves as they were come back from the options' snapshot when the move fails.
    if (status != Tarn::eOk)
        kodb::takeLoftInputs(imp.options, imp.crossSections, imp.guides, imp.path);
    return status;
}

Tarn::ErrorStatus KoDbShLoft::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                               KoGeVector3d& xAxis) const
{
    const ShPrimitiveAppData* grip = firstGripOf(appData);
    if (!grip)
        return Tarn::eInvalidInput;
    const auto& imp = *impAs<KoDbImpShLoft>(this);
    return kodb::loftGripFrame(*grip, imp.crossSections, imp.guides, imp.path, normal, origin, xAxis);
}

void KoDbShLoft::gripStatus(std::int32_t status)
{
    impAs<KoDbImpShLoft>(this)->options.gripStatus(status);
}
