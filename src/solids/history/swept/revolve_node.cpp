// The revolve node: a profile turned about an axis, rebuilt through the revolve builder whenever the node is
// evaluated without a current body.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/swept_nodes.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/messages.h"
#include "solids/history/swept/swept_nodes_imp.h"
#include "solids/modeler/embedded_entities.h"

#include <cmath>
#include <memory>
#include <optional>

using namespace kodb::history;

// Keeps the inputs of a revolved solid (profile, axis point and direction, two angles, options,
// placement) in a KoDbImpShRevolve and turns them into a modeler body on demand. The setters that
// reshape the solid all pass through setRevolve, which evaluates the node at once and puts the old
// inputs back on failure. evaluate checks the profile against the axis, lets buildRevolve make,
// name and place the body, and stores it in the node only after all of that has succeeded. Both
// file formats save the inputs, and each reader depends on the order or group codes of its writer,
// so the two sides must change together.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShRevolve, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_REVOLVE_CLASS", .appName = u"Plexibase Classes")

namespace {

using kodb::messageText;
namespace msg = kodb::msg;

// Two enumerators share the value 90. kGroupMajor is matched by the switch in ztxInFields, while
// kGroupBitCount is only handed to the embedded entity helpers, for use with the profile that
// group 92 starts.
enum Group : std::int16_t {
    kGroupAxisPoint = 10,
    kGroupAxisDirection = 11,
    kGroupRevolveAngle = 40,
    kGroupStartAngle = 41,
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupProfile = 92,
    kGroupChunk = 310,
    kGroupBitCount = 90,
};

// A turn this close to a whole one makes a body without end faces.
constexpr double kFullTurn = 6.283175307179587;

// Gives a mutable implementation object even for a const node, so the compiler will not stop a
// const method from changing fields through it.
KoDbImpShRevolve& revolveImp(const KoDbShRevolve* node)
{
    return *impAs<KoDbImpShRevolve>(node);
}

// On success body holds the new body and the caller owns it. It can also be set when the status is
// a failure, for instance when the final placement fails, so the caller has to dispose of it in
// that case too.
Tarn::ErrorStatus buildRevolve(KoDbImpShRevolve& imp, bool gripEditOutsideDatabase, BODY*& body)
{
    // This path builds straight from the stored inputs: no names are given, no profile wire is
    // asked for, and the placement is not taken out and put back.
    if (gripEditOutsideDatabase)
        return kodb::buildRevolvedBody(imp.options, imp.profile, imp.axisPoint, imp.axisDirection, imp.revolveAngle,
                                       body);
    auto& node = *static_cast<KoDbShPrimitive*>(imp.publicObject());
    // Held in an optional so that it can end before this function does: merging is off while the
    // builder runs and is released by the reset below, before naming starts.
    std::optional<MergeSwitchedOff> merge(std::in_place);
    const KoGeMatrix3d placement = imp.transform;
    const bool identity = isIdentityTransform(placement);
    ENTITY* profileWire = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    // With an identity placement the stored inputs already are the local ones, so nothing needs to
    // be copied or moved.
    if (identity) {
        status = kodb::buildRevolvedBody(imp.options, imp.profile, imp.axisPoint, imp.axisDirection, imp.revolveAngle,
                                         body, &profileWire);
    } else {
        // The stored inputs include the placement, so they are taken back to the node's own frame,
        // built there, and the finished body is moved out again. With a placement that shifts by
        // 10 along X, an axis point at (12, 0, 0) is built at (2, 0, 0) and the body then moves by
        // 10.
        const KoGeMatrix3d inverse = placement.inverse();
        KoDbImpRevolveOptions options;
        options = imp.options;
        (void)options.transformSnapshotBy(inverse);
        KoGePoint3d axisPoint = imp.axisPoint;
        axisPoint.transformBy(inverse);
        KoGeVector3d axisDirection = imp.axisDirection;
        axisDirection.transformBy(inverse);
        // The inverse is applied to a clone because the node's own profile must stay where it is.
        // The clone lives until the builder has returned.
        const std::unique_ptr<KoDbEntity> profile(cloneEntity(imp.profile));
        if (!profile)
            return Tarn::eOutOfMemory;
        (void)profile->transformBy(inverse);
        status = kodb::buildRevolvedBody(options, profile.get(), axisPoint, axisDirection, imp.revolveAngle, body,
                                         &profileWire);
    }
    // The wire goes however the naming ends.
    const kodb::OwnedModelerEntity profileWireGoes(profileWire);
    merge.reset();
    // A turn counts as whole when its size exceeds kFullTurn, which lies about 0.00001 below two
    // pi. So 6.2831853 and -6.2831853 both count as whole, while 6.28 does not. The sign only
    // gives the sense of the turn, hence the absolute value.
    if (status == Tarn::eOk && body) {
        // The node holds the body only while it is being named. The pointer is cleared on both
        // ways out, and evaluate sets it for good later, so a failure never leaves the node
        // pointing at a deleted body.
        imp.body = body;
        try {
            (void)nameRevolvedBody(node, body, profileWire, std::abs(imp.revolveAngle) > kFullTurn);
        } catch (...) {
            // A shortage let out while the body is named takes the body with it.
            imp.body = nullptr;
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
            // The caller's reference is cleared as well, so that nobody deletes the body a second
            // time while the exception travels up.
            body = nullptr;
            throw;
        }
        imp.body = nullptr;
        (void)kodb::modelerFinishBody(body);
        // Placement comes last, after naming and finishing were done in the node's own frame. Its
        // status becomes the result of the whole build.
        if (!identity)
            status = kodb::modelerTransformBody(body, placement);
    }
    return status;
}

} // namespace

KoDbShRevolve::KoDbShRevolve() : KoDbShPrimitive(new KoDbImpShRevolve(this)) {}

KoDbShRevolve::~KoDbShRevolve() = default;

// Returns the node's own profile, not a copy. The pointer is replaced by setSweepEntity and by
// reading, so do not keep it across those calls. It is null when no profile is set.
KoDbEntity* KoDbShRevolve::sweepEntity() const
{
    return revolveImp(this).profile;
}

// Hands the pointer over without cloning it and does not evaluate, so unlike setRevolve it neither
// checks the new profile nor rebuilds the body here.
Tarn::ErrorStatus KoDbShRevolve::setSweepEntity(KoDbEntity* entity)
{
    assertWriteEnabled();
    replaceEntity(revolveImp(this).profile, entity);
    return Tarn::eOk;
}

KoGePoint3d KoDbShRevolve::axisPoint() const
{
    return revolveImp(this).axisPoint;
}

KoGeVector3d KoDbShRevolve::direction() const
{
    return revolveImp(this).axisDirection;
}

double KoDbShRevolve::revolveAngle() const
{
    return revolveImp(this).revolveAngle;
}

double KoDbShRevolve::startAngle() const
{
    return revolveImp(this).startAngle;
}

Tarn::ErrorStatus KoDbShRevolve::getRevolveOptions(KoDbRevolveOptions& options) const
{
    revolveImp(this).options.assignTo(options);
    return Tarn::eOk;
}

// Takes over all four inputs together and evaluates the node once. The start angle is not among
// them and stays as it was.
Tarn::ErrorStatus KoDbShRevolve::setRevolve(const KoGePoint3d& axisPoint, const KoGeVector3d& direction,
                                            double revolveAngle, const KoDbRevolveOptions& options)
{
    KoDbImpShRevolve& imp = revolveImp(this);
    // The old values are copied before anything is assigned, so a failed evaluation can be
    // answered by restoring them. This covers the options too, where evaluate may itself switch on
    // closeToAxis.
    KoDbImpRevolveOptions oldOptions;
    oldOptions = imp.options;
    const KoGePoint3d oldPoint = imp.axisPoint;
    const KoGeVector3d oldDirection = imp.axisDirection;
    const double oldAngle = imp.revolveAngle;
    assertWriteEnabled();
    imp.options.assignFrom(options);
    imp.axisPoint = axisPoint;
    imp.axisDirection = direction;
    imp.revolveAngle = revolveAngle;
    KoDbEvalContext context;
    const Tarn::ErrorStatus status = evaluateAgain(*this, context);
    if (status != Tarn::eOk) {
        imp.options = oldOptions;
        imp.axisPoint = oldPoint;
        imp.axisDirection = oldDirection;
        imp.revolveAngle = oldAngle;
    }
    return status;
}

Tarn::ErrorStatus KoDbShRevolve::setRevolveOptions(const KoDbRevolveOptions& options)
{
    return setRevolve(axisPoint(), direction(), revolveAngle(), options);
}

// Changes one input and passes the current values for the rest, so it gets the same evaluation and
// the same restore on failure as setRevolve. The options go through a public KoDbRevolveOptions
// because setRevolve takes that type. setDirection and setAxisPoint work the same way.
Tarn::ErrorStatus KoDbShRevolve::setRevolveAngle(double angle)
{
    KoDbRevolveOptions options;
    revolveImp(this).options.assignTo(options);
    return setRevolve(axisPoint(), direction(), angle, options);
}

Tarn::ErrorStatus KoDbShRevolve::setDirection(const KoGeVector3d& direction)
{
    KoDbRevolveOptions options;
    revolveImp(this).options.assignTo(options);
    return setRevolve(axisPoint(), direction, revolveAngle(), options);
}

Tarn::ErrorStatus KoDbShRevolve::setAxisPoint(const KoGePoint3d& point)
{
    KoDbRevolveOptions options;
    revolveImp(this).options.assignTo(options);
    return setRevolve(point, direction(), revolveAngle(), options);
}

// The start angle is filed, so it changes as any filed field does: open for write, recorded for undo.
Tarn::ErrorStatus KoDbShRevolve::setStartAngle(double angle)
{
    assertWriteEnabled();
    // buildRevolve does not pass this angle to the builder, so no evaluation follows the change.
    revolveImp(this).startAngle = angle;
    return Tarn::eOk;
}

// Each exit after the cancel test reports its outcome to the scope as well as to the caller, and a
// new exit must do both.
Tarn::ErrorStatus KoDbShRevolve::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    KoDbImpShRevolve& imp = revolveImp(this);
    SolidHistoryEvalScope scope(this, context);
    // A cancelled evaluation counts as success and leaves the node as it is, so eOk does not prove
    // that a body was built.
    if (scope.cancelled())
        return Tarn::eOk;
    if (!imp.profile) {
        scope.setStatus(Tarn::eInvalidInput);
        return Tarn::eInvalidInput;
    }
    // This test comes before deleteBody, so a current body is kept and the costly rebuild is
    // skipped.
    if (bodyIsCurrent(*this)) {
        scope.setSuccess();
        return Tarn::eOk;
    }
    // The old body goes before the profile is checked, so any failure from here on leaves the node
    // without one.
    deleteBody();
    KoDbRevolveOptions check;
    imp.options.assignTo(check);
    bool closed = false;
    bool endsOnAxis = false;
    bool planar = false;
    if (const Tarn::ErrorStatus status =
            check.checkRevolveCurve(imp.profile, imp.axisPoint, imp.axisDirection, closed, endsOnAxis, planar, false);
        status != Tarn::eOk) {
        // The scope is given the general failure first and the exact reason after it, while the
        // caller gets only the exact reason.
        scope.setStatus(Tarn::eProfileCheckFailed);
        scope.setStatus(status);
        return status;
    }
    // The flag counts only when the context carries it and it is false. A missing value leads to
    // the full build with names and placement.
    const auto* gripEdit = static_cast<const bool*>(contextValue(context, kGripEditKey));
    // An open profile is closed to the axis, whatever the options said.
    if (!closed)
        imp.options.closeToAxis = true;
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = buildRevolve(imp, gripEdit && !*gripEdit, body);
    // A build that reports success without giving a body is also a failure, and is returned as
    // eGeneralMeaningFailure.
    if (status != Tarn::eOk || !body) {
        deleteModelerBody(body);
        const Tarn::ErrorStatus failure = status != Tarn::eOk ? status : Tarn::eGeneralModelingFailure;
        scope.setStatus(failure);
        return failure;
    }
    imp.body = body;
    modified();
    scope.setSuccess();
    return Tarn::eOk;
}

// Every stored input has to move together with the body, or the next rebuild would put the solid
// back in its old place.
Tarn::ErrorStatus KoDbShRevolve::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    KoDbImpShRevolve& imp = revolveImp(this);
    imp.axisPoint.transformBy(transform);
    imp.axisDirection.transformBy(transform);
    if (const Tarn::ErrorStatus status = imp.options.transformSnapshotBy(transform); status != Tarn::eOk)
        return status;
    // The new transform goes on the left, so it acts after the earlier ones. A shift of 10 along X
    // followed by a quarter turn about Z takes the origin to (10, 0, 0) and then to (0, 10, 0).
    // buildRevolve relies on this product matching the moves made to the axis and profile.
    imp.transform = transform * imp.transform;
    return imp.profile ? imp.profile->transformBy(transform) : Tarn::eOk;
}

KoRxObject* KoDbShRevolve::clone() const
{
    std::unique_ptr<KoRxObject> copy(KoDbShPrimitive::clone());
    // The copy gets a profile of its own, so that moving or replacing it in one node does not
    // touch the other. A node without a profile copies normally.
    if (auto* theirs = KoDbShRevolve::cast(copy.get())) {
        const KoDbEntity* profile = revolveImp(this).profile;
        KoDbEntity* cloned = cloneEntity(profile);
        // A profile that cannot be copied fails the copy.
        if (profile && !cloned)
            return nullptr;
        replaceEntity(revolveImp(theirs).profile, cloned);
        revolveImp(theirs).options = revolveImp(this).options;
    }
    return copy.release();
}

Tarn::ErrorStatus KoDbShRevolve::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // Id and purge filers get only the base class data. zsfInFields stops at the same point, and
    // the two tests must stay alike.
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return Tarn::eOk;
    const KoDbImpShRevolve& imp = revolveImp(this);
    (void)filer->writeUInt32(kFilingMajor);
    (void)filer->writeUInt32(kFilingMinor);
    (void)filer->writePoint3d(imp.axisPoint);
    (void)filer->writeVector3d(imp.axisDirection);
    (void)filer->writeDouble(imp.revolveAngle);
    (void)filer->writeDouble(imp.startAngle);
    if (const Tarn::ErrorStatus status = imp.options.zsfOut(filer); status != Tarn::eOk)
        return status;
    return writeEmbeddedEntity(imp.profile, filer);
}

Tarn::ErrorStatus KoDbShRevolve::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return Tarn::eOk;
    KoDbImpShRevolve& imp = revolveImp(this);
    std::uint32_t version = 0;
    // The fields come in the order zsfOutFields wrote them, and the chain stops at the first
    // failed read. Both version numbers land in the same variable and nothing depends on them, so
    // a changed layout would need a test here.
    if (filer->readUInt32(&version) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk ||
        filer->readPoint3d(&imp.axisPoint) != Tarn::eOk || filer->readVector3d(&imp.axisDirection) != Tarn::eOk ||
        filer->readDouble(&imp.revolveAngle) != Tarn::eOk || filer->readDouble(&imp.startAngle) != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = imp.options.zsfIn(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readEmbeddedEntity(imp.profile, filer); status != Tarn::eOk)
        return status;
    // Done last, once the options and the profile have been read back, and only for an undo filer.
    if (filer->isUndoFiler())
        (void)synch();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShRevolve::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShRevolve& imp = revolveImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShRevolve");
    (void)filer->writeUInt32(kGroupMajor, kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, kFilingMinor);
    (void)filer->writePoint3d(kGroupAxisPoint, imp.axisPoint);
    (void)filer->writeVector3d(kGroupAxisDirection, imp.axisDirection);
    (void)filer->writeDouble(kGroupRevolveAngle, imp.revolveAngle);
    (void)filer->writeDouble(kGroupStartAngle, imp.startAngle);
    // The writes above are not checked one by one. The filer's status is tested once here, before
    // the profile is written.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status =
            writeEmbeddedEntity(imp.profile, filer, kGroupProfile, kGroupChunk, kGroupBitCount);
        status != Tarn::eOk)
        return status;
    // The options' failure is the answer too.
    return imp.options.ztxOut(filer);
}

Tarn::ErrorStatus KoDbShRevolve::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShRevolve"))
        return filer->filerStatus();
    KoDbImpShRevolve& imp = revolveImp(this);
    // One flag for each required group, in the order of the list given to refuseFirstMissing
    // below. The groups may arrive in any order, since each is recognised by its code alone.
    bool seen[7] = {};
    const Tarn::ErrorStatus read = readNodeGroups(
        filer,
        [&](const resbuf& item, bool& known) {
            known = true;
            switch (item.restype) {
            case kGroupMajor: seen[0] = true; return Tarn::eOk;
            case kGroupMinor: seen[1] = true; return Tarn::eOk;
            case kGroupAxisPoint:
                imp.axisPoint = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
                seen[2] = true;
                return Tarn::eOk;
            case kGroupAxisDirection:
                imp.axisDirection = KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
                seen[3] = true;
                return Tarn::eOk;
            case kGroupRevolveAngle:
                imp.revolveAngle = item.resval.rreal;
                seen[4] = true;
                return Tarn::eOk;
            case kGroupStartAngle:
                imp.startAngle = item.resval.rreal;
                seen[5] = true;
                return Tarn::eOk;
            case kGroupProfile:
                seen[6] = true;
                // The value of group 92 is passed on as the size of the embedded data, along with
                // the codes of the groups that carry it.
                return readEmbeddedEntity(imp.profile, filer, static_cast<std::uint32_t>(item.resval.rlong),
                                          kGroupChunk, kGroupBitCount);
            // Any other group is offered to the options. If they refuse it, it is reported as
            // unknown through the flag, while the status stays eOk so that this alone does not end
            // the reading.
            default: known = imp.options.ztxInItem(item) == Tarn::eOk; return Tarn::eOk;
            }
        },
        [] { return Tarn::eOk; });
    if (read != Tarn::eOk)
        return read;
    // Only the node's own groups are required. Groups belonging to the options are not listed, so
    // a file without them is not refused here.
    return refuseFirstMissing(filer, {{kGroupMajor, seen[0]},
                                      {kGroupMinor, seen[1]},
                                      {kGroupAxisPoint, seen[2]},
                                      {kGroupAxisDirection, seen[3]},
                                      {kGroupRevolveAngle, seen[4]},
                                      {kGroupStartAngle, seen[5]},
                                      {kGroupProfile, seen[6]}});
}

void KoDbShRevolve::list() const
{
    KoDbShPrimitive::list();
    const KoDbImpShRevolve& imp = revolveImp(this);
    (void)aprintf(messageText(msg::historyListFormat), messageText(msg::listPrimitive), messageText(msg::listRevolve));
    (void)aprintf(messageText(msg::listSurfaceStartAngle), u"", imp.startAngle);
    (void)aprintf(messageText(msg::listSurfaceRevolveAngle), u"", imp.revolveAngle);
    // The axis is stored in world coordinates but shown in the user's, so the printed numbers can
    // differ from what direction() returns.
    const double in[3] = {imp.axisDirection.x, imp.axisDirection.y, imp.axisDirection.z};
    double user[3] = {};
    cvwtuv(in, user);
    (void)aprintf(messageText(msg::listSurfaceAxis), u"", user[0], user[1], user[2]);
}
