// The extrusion and sweep nodes: a profile extruded along a direction or swept along a path, rebuilt through the
// sweep builder whenever the node is evaluated without a current body.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/tolerance.h>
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

// Registers the extrusion and sweep node classes and gives them one shared implementation: the
// public methods are thin wrappers over free functions working on the same profile, path,
// direction, options and placement. Setting a direction or options runs through setExtrudeOf,
// which evaluates the node again and restores both values on failure, while setting a profile or
// path changes the slot alone. evaluateSweep guards the evaluation and owns the outcome, and
// buildSweep makes, names and places the body. Curves, direction and options are kept in placed
// coordinates, with the placement beside them, so transforming must move all of them together.
// Filing writes the base class first, then the shared part, in an order the readers mirror.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShExtrusion, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_EXTRUSION_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShSweep, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_SWEEP_CLASS",
                                           .appName = u"Plexibase Classes")

namespace {

using kodb::messageText;
namespace msg = kodb::msg;

// Code 90 serves twice: as the node's major number, and as the bit count code handed to the reader
// and writer of embedded entities. The two are told apart by who reads the group, so an embedded
// record must be read whole before the node's own groups go on.
enum Group : std::int16_t {
    kGroupDirection = 10,
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupProfile = 92,
    kGroupPath = 93,
    kGroupChunk = 310,
    kGroupBitCount = 90,
};

// From this stored minor version on, a profile record that cannot be read is passed over.
constexpr std::uint32_t kSkipsUnreadableProfile = 12;

// Takes a const node but gives back a mutable implementation, which lets const getters such as
// sweepEntity() return a non-const pointer. The cast fits both node classes, whose constructors
// create the implementations.
KoDbImpShSweepBase& sweepImp(const KoDbShPrimitive* node)
{
    return *impAs<KoDbImpShSweepBase>(node);
}

// The shared part of the two nodes' operations.

Tarn::ErrorStatus setEntity(KoDbShPrimitive& node, KoDbEntity*& slot, KoDbEntity* entity)
{
    // The slot is a reference to the pointer inside the implementation, so the node is changed in
    // place and takes over the entity. No evaluation starts here, unlike in the setters of
    // direction and options.
    node.assertWriteEnabled();
    replaceEntity(slot, entity);
    return Tarn::eOk;
}

// Builds the body from the node's inputs by one of two routes and hands it out through the
// reference. The caller must pass a null body and a node with a profile, and must delete whatever
// body comes back beside a failure.
Tarn::ErrorStatus buildSweep(KoDbImpShSweepBase& imp, const KoDbEvalContext* context, BODY*& body)
{
    // Only a key that holds false takes the short route below. A missing key and a key that holds
    // true both lead to the full build with checks and names.
    const auto* gripEdit = static_cast<const bool*>(contextValue(context, kGripEditKey));
    const auto* alignChange = static_cast<const double*>(contextValue(context, kAlignAngleKey));
    // This is the difference between the new and old align angle, not the angle itself. A context
    // without the key counts as no change, so the profile is not turned again on an ordinary
    // evaluation.
    const double change = alignChange ? *alignChange : 0.0;
    // A grip edit of a node outside a database wants the shape fast: no checks, no names.
    if (gripEdit && !*gripEdit)
        return kodb::buildSweptBody(imp.options, imp.profile, imp.path, imp.direction, body, false, change, false);

    KoDbShPrimitive& node = *static_cast<KoDbShPrimitive*>(imp.publicObject());
    // An optional lets the switch end by hand before the naming starts, while an early return or
    // an exception during the build still ends it.
    std::optional<MergeSwitchedOff> merge(std::in_place);
    const KoGeMatrix3d placement = imp.transform;
    const bool identity = isIdentityTransform(placement);
    ENTITY* profileWire = nullptr;
    ENTITY* pathWire = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    // With no placement the own frame and the placed frame are the same, so the builder gets the
    // node's own curves and nothing has to be cloned or carried back.
    if (identity) {
        status = kodb::buildSweptBody(imp.options, imp.profile, imp.path, imp.direction, body, true, change, true,
                                      &profileWire, &pathWire);
    } else {
        // Built in the node's own frame, then placed.
        const KoGeMatrix3d inverse = placement.inverse();
        // Options and direction are copied because the inverse must not reach the node's stored
        // values, which stay in placed coordinates. With a placement that scales by 2, a stored
        // direction of (0, 0, 10) becomes (0, 0, 5) here, and placing the finished body brings the
        // height back to 10.
        KoDbImpSweepOptions options;
        options = imp.options;
        (void)options.transformBy(inverse);
        KoGeVector3d direction = imp.direction;
        direction.transformBy(inverse);
        std::unique_ptr<KoDbEntity> profile(cloneEntity(imp.profile));
        // A node without a path leaves this null, which the check below accepts; a null clone
        // counts as a shortage only when there was a path to copy. The profile has no such
        // allowance, as evaluateSweep has already refused a node without one.
        const std::unique_ptr<KoDbEntity> path(cloneEntity(imp.path));
        if (!profile || (imp.path && !path))
            return Tarn::eOutOfMemory;
        (void)profile->transformBy(inverse);
        if (path)
            (void)path->transformBy(inverse);
        status = kodb::buildSweptBody(options, profile.get(), path.get(), direction, body, true, change, true,
                                      &profileWire, &pathWire);
        // A change of align angle turned the clone: the node keeps the turned profile.
        if (std::abs(change) > kodb::modelerResabs() && profile->transformBy(placement) == Tarn::eOk)
            replaceEntity(imp.profile, profile.release());
    }
    // The wires go however the naming ends.
    const kodb::OwnedModelerEntity profileWireGoes(profileWire);
    // The guards are made after the build because it fills in the pointers they hold. The early
    // return above comes before any wire exists.
    const kodb::OwnedModelerEntity pathWireGoes(pathWire);
    merge.reset();
    if (status == Tarn::eOk && body) {
        // The node holds the body only for the time it is being named. Both ways out of the naming
        // clear the pointer again, and evaluateSweep stores it for good once the placement has
        // succeeded too.
        imp.body = body;
        try {
            (void)(pathWire ? nameSweptBody(node, body, profileWire, pathWire)
                            : nameExtrudedBody(node, body, profileWire));
        } catch (...) {
            // A shortage let out while the body is named takes the body with it.
            imp.body = nullptr;
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
            // The reference belongs to the caller, which would otherwise be left with a pointer to
            // the deleted body.
            body = nullptr;
            throw;
        }
        // From here the body is the caller's alone. If the placement below fails, evaluateSweep
        // deletes the body, and the node must not still point at it.
        imp.body = nullptr;
        (void)kodb::modelerFinishBody(body);
        // The placement comes last, so the names are given while body and wires still share the
        // node's own frame.
        if (!identity)
            status = kodb::modelerTransformBody(body, placement);
    }
    return status;
}

// Brings the node's body up to date, or reports why it could not. Both node classes evaluate
// through here, and the status returned is also given to the scope, except after a cancellation,
// which returns eOk without a new body.
Tarn::ErrorStatus evaluateSweep(KoDbShPrimitive& node, const KoDbEvalContext* context)
{
    node.assertWriteEnabled(0, 1);
    KoDbImpShSweepBase& imp = sweepImp(&node);
    SolidHistoryEvalScope scope(&node, context);
    if (scope.cancelled())
        return Tarn::eOk;
    // The profile is the one input required here, since buildSweep clones it without asking
    // whether it exists. A missing path is left to the builder.
    if (!imp.profile) {
        scope.setStatus(Tarn::eInvalidInput);
        return Tarn::eInvalidInput;
    }
    // A body that still counts as current is kept and reported as a success, with nothing built or
    // marked as modified.
    if (bodyIsCurrent(node)) {
        scope.setSuccess();
        return Tarn::eOk;
    }
    // The old body goes before the new one is built, so a failed build leaves this function with
    // no body to fall back on. Callers that need the old one back go through evaluateAgain.
    node.deleteBody();
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = buildSweep(imp, context, body);
    // Success without a body is a failure as well and is answered with eGeneralModelingFailure. A
    // body that came with an error, for example from a failed placement, is deleted here because
    // the node never took it.
    if (status != Tarn::eOk || !body) {
        deleteModelerBody(body);
        const Tarn::ErrorStatus failure = status != Tarn::eOk ? status : Tarn::eGeneralModelingFailure;
        scope.setStatus(failure);
        return failure;
    }
    imp.body = body;
    node.modified();
    scope.setSuccess();
    return Tarn::eOk;
}

// The node's options and direction change together; the body is built anew, or all stays as it was.
Tarn::ErrorStatus setExtrudeOf(KoDbShPrimitive& node, const KoGeVector3d& direction, const KoDbSweepOptions& options)
{
    KoDbImpShSweepBase& imp = sweepImp(&node);
    // The old values are copied before anything is overwritten, as they are what the failure
    // branch puts back.
    KoDbImpSweepOptions oldOptions;
    oldOptions = imp.options;
    const KoGeVector3d oldDirection = imp.direction;
    // The difference must be taken before assignFrom overwrites the old angle; taken afterwards it
    // would be 0 and the profile would not turn. Going from 0.5 to 0.8 gives 0.3, which buildSweep
    // hands to the builder.
    double alignChange = options.alignAngle() - imp.options.alignAngle;
    node.assertWriteEnabled();
    imp.options.assignFrom(options);
    imp.direction = direction;
    KoDbEvalContext context;
    // The context is given the address of this local, and buildSweep reads it back as a const
    // double. The variable must therefore stay a double and outlive the evaluation.
    context.insertAt(KoDbEvalContextPair(kAlignAngleKey, &alignChange));
    const Tarn::ErrorStatus status = evaluateAgain(node, context);
    // Direction and options go back as a pair, so a refused change does not leave a new direction
    // beside old options.
    if (status != Tarn::eOk) {
        imp.direction = oldDirection;
        imp.options = oldOptions;
    }
    return status;
}

Tarn::ErrorStatus transformSweep(KoDbShPrimitive& node, const KoGeMatrix3d& transform)
{
    // The qualified name calls the base class directly. Virtual dispatch would lead back through
    // the node's own transformBy into this function without end.
    if (const Tarn::ErrorStatus status = node.KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    KoDbImpShSweepBase& imp = sweepImp(&node);
    imp.direction.transformBy(transform);
    if (const Tarn::ErrorStatus status = imp.options.transformBy(transform); status != Tarn::eOk)
        return status;
    if (imp.profile)
        if (const Tarn::ErrorStatus status = imp.profile->transformBy(transform); status != Tarn::eOk)
            return status;
    // The new transform goes on the left, so it acts after those already gathered. A scaling by 2
    // followed by a move of 10 along x takes x = 1 to 12, while the reverse order would give 22.
    // Curves, direction and options get the same transform here, which is why the inverse of the
    // stored placement leads them back to the own frame in buildSweep.
    imp.transform = transform * imp.transform;
    // A node without a path is complete at this point, so the missing path counts as success.
    return imp.path ? imp.path->transformBy(transform) : Tarn::eOk;
}

// Gives a copy that the primitive's clone made clones of the node's profile and path and its options, and answers
// it; null, the copy deleted, when a curve cannot be copied.
KoRxObject* cloneSweepInto(const KoDbShPrimitive& node, KoRxObject* made)
{
    // The copy is owned from the first line on, so the return of null further down deletes it. An
    // object that does not cast to a primitive is handed back as it came.
    std::unique_ptr<KoRxObject> copy(made);
    auto* theirs = KoDbShPrimitive::cast(copy.get());
    if (!theirs)
        return copy.release();
    const KoDbImpShSweepBase& mine = sweepImp(&node);
    KoDbImpShSweepBase& other = sweepImp(theirs);
    // Both curves are cloned before either is put into the copy. The clones are needed because
    // each node owns its curves and replaces them on its own.
    std::unique_ptr<KoDbEntity> profile(cloneEntity(mine.profile));
    std::unique_ptr<KoDbEntity> path(cloneEntity(mine.path));
    // A profile or path that cannot be copied fails the copy.
    if ((mine.profile && !profile) || (mine.path && !path))
        return nullptr;
    replaceEntity(other.profile, profile.release());
    replaceEntity(other.path, path.release());
    other.options = mine.options;
    return copy.release();
}

// Prepares a node for saving in a format older than kZsf2010 by adding a marker to it. It always
// answers null with a null replacement id, so the node itself is what gets saved.
KoDbObject* markOlderSave(KoDbShPrimitive& node, KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                          bool& exchangeXData)
{
    replaceId = KoDbObjectId::kNull;
    exchangeXData = false;
    if (version >= KoDb::kZsf2010)
        return nullptr;
    // Adding the marker needs write access, so a node open for reading is upgraded for the moment
    // and then put back. One that was already open for writing is left so. If the upgrade fails,
    // the save goes on without the marker.
    const bool wasReadOnly = !node.isWriteEnabled();
    if (wasReadOnly && node.upgradeOpen() != Tarn::eOk)
        return nullptr;
    KoDbImpSweepOptions::addSavedByVersionMarker(node);
    if (wasReadOnly)
        (void)node.downgradeOpen();
    return nullptr;
}

// The order here is the format: major, minor, direction, options, profile, path. Nothing in this
// part labels the fields, so zsfInSweep must read them in the same order, and a change to one
// needs the same change in the other.
Tarn::ErrorStatus zsfOutSweep(const KoDbShPrimitive& node, KoDbZsfFiler* filer)
{
    // These two filers get nothing from this part; the base class has already filed its own fields
    // by then.
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return Tarn::eOk;
    const KoDbImpShSweepBase& imp = sweepImp(&node);
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMinor);
    (void)filer->writeVector3d(imp.direction);
    // One look at the filer's status covers the three writes above, whose own results are dropped.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = imp.options.zsfOut(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.profile, filer); status != Tarn::eOk)
        return status;
    return writeEmbeddedEntity(imp.path, filer);
}

Tarn::ErrorStatus zsfInSweep(KoDbShPrimitive& node, KoDbZsfFiler* filer)
{
    KoDbImpShSweepBase& imp = sweepImp(&node);
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    if (filer->readUInt32(&major) != Tarn::eOk || filer->readUInt32(&minor) != Tarn::eOk ||
        filer->readVector3d(&imp.direction) != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = imp.options.zsfIn(filer, &node); status != Tarn::eOk)
        return status;
    // A profile answering eIncompleteComplexObject is passed over whatever the minor number is.
    // Other errors depend on it: a record stored with minor 11 stops here, while one with minor 12
    // goes on to the path. The path has no such allowance.
    if (const Tarn::ErrorStatus status = readEmbeddedEntity(imp.profile, filer);
        status != Tarn::eOk && status != Tarn::eIncompleteComplexObject && minor < kSkipsUnreadableProfile)
        return status;
    if (const Tarn::ErrorStatus status = readEmbeddedEntity(imp.path, filer); status != Tarn::eOk)
        return status;
    // Synchronising waits until the last field is in, so it never sees a half-restored node.
    if (filer->isUndoFiler())
        (void)node.synch();
    return Tarn::eOk;
}

Tarn::ErrorStatus ztxOutSweep(const KoDbShPrimitive& node, KoDbZtxFiler* filer)
{
    const KoDbImpShSweepBase& imp = sweepImp(&node);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShSweepBase");
    (void)filer->writeUInt32(kGroupMajor, KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, KoDbShHistoryNode::kFilingMinor);
    (void)filer->writeVector3d(kGroupDirection, imp.direction);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The profile gets the node as its owner before it is written, but only when the node has an
    // id to give.
    if (imp.profile && !node.objectId().isNull())
        (void)imp.profile->setOwnerId(node.objectId());
    // Here the curves come before the options, the reverse of zsfOutSweep. Reading copes with that
    // because the groups carry codes and are sorted by them.
    if (const Tarn::ErrorStatus status =
            writeEmbeddedEntity(imp.profile, filer, kGroupProfile, kGroupChunk, kGroupBitCount);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.path, filer, kGroupPath, kGroupChunk, kGroupBitCount);
        status != Tarn::eOk)
        return status;
    // A failure to write the options is the answer as much as one of the records before them.
    return imp.options.ztxOut(filer);
}

Tarn::ErrorStatus ztxInSweep(KoDbShPrimitive& node, KoDbZtxFiler* filer)
{
    if (!filer->atSubclassData(u"KoDbShSweepBase"))
        return filer->filerStatus();
    KoDbImpShSweepBase& imp = sweepImp(&node);
    // One flag for each group the node cannot do without. They are set when the group is seen, and
    // judged together after the reading has ended.
    bool major = false;
    bool minor = false;
    bool direction = false;
    bool profile = false;
    bool path = false;
    const Tarn::ErrorStatus read = readNodeGroups(
        filer,
        [&](const resbuf& item, bool& known) {
            // Each group is taken as known until the default case says otherwise. The options have
            // their own reader, passed as the last argument.
            known = true;
            switch (item.restype) {
            case kGroupDirection:
                imp.direction = KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
                direction = true;
                return Tarn::eOk;
            // The version numbers are only noted as present; their values play no part in this
            // reader, unlike the minor number in zsfInSweep.
            case kGroupMajor: major = true; return Tarn::eOk;
            case kGroupMinor: minor = true; return Tarn::eOk;
            case kGroupProfile:
                profile = true;
                // The group's value goes on to the embedded reader, which then reads the record's
                // chunks from the same filer. The status is returned so that a broken record ends
                // the loop.
                return readEmbeddedEntity(imp.profile, filer, static_cast<std::uint32_t>(item.resval.rlong),
                                          kGroupChunk, kGroupBitCount);
            case kGroupPath:
                path = true;
                return readEmbeddedEntity(imp.path, filer, static_cast<std::uint32_t>(item.resval.rlong), kGroupChunk,
                                          kGroupBitCount);
            default: known = false; return Tarn::eOk;
            }
        },
        [&] { return imp.options.ztxIn(filer); });
    if (read != Tarn::eOk)
        return read;
    // The path group is required of an extrusion too, even one that has no path. That is why
    // ztxOutSweep passes the path to the writer without first testing it for null.
    return refuseFirstMissing(filer, {{kGroupMajor, major},
                                      {kGroupMinor, minor},
                                      {kGroupDirection, direction},
                                      {kGroupProfile, profile},
                                      {kGroupPath, path}});
}

void listHeading(kodb::MessageId kind)
{
    (void)aprintf(messageText(msg::historyListFormat), messageText(msg::listPrimitive), messageText(kind));
}

} // namespace

// The extrusion.

KoDbShExtrusion::KoDbShExtrusion() : KoDbShPrimitive(new KoDbImpShExtrusion(this)) {}

KoDbShExtrusion::~KoDbShExtrusion() = default;

// Gives out the node's own profile, not a copy. The caller must not delete it, and the pointer
// goes stale once the profile is replaced.
KoDbEntity* KoDbShExtrusion::sweepEntity() const
{
    return sweepImp(this).profile;
}

Tarn::ErrorStatus KoDbShExtrusion::setSweepEntity(KoDbEntity* entity)
{
    return setEntity(*this, sweepImp(this).profile, entity);
}

KoDbEntity* KoDbShExtrusion::pathEntity() const
{
    return sweepImp(this).path;
}

Tarn::ErrorStatus KoDbShExtrusion::setPathEntity(KoDbEntity* entity)
{
    return setEntity(*this, sweepImp(this).path, entity);
}

KoGeVector3d KoDbShExtrusion::direction() const
{
    return sweepImp(this).direction;
}

// The current options are read out and passed back unchanged, so the align angle difference comes
// to 0 and only the direction is new.
Tarn::ErrorStatus KoDbShExtrusion::setDirection(const KoGeVector3d& direction)
{
    KoDbSweepOptions options;
    sweepImp(this).options.assignTo(options);
    return setExtrude(direction, options);
}

Tarn::ErrorStatus KoDbShExtrusion::getSweepOptions(KoDbSweepOptions& options) const
{
    sweepImp(this).options.assignTo(options);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShExtrusion::setSweepOptions(const KoDbSweepOptions& options)
{
    return setExtrude(direction(), options);
}

Tarn::ErrorStatus KoDbShExtrusion::setExtrude(const KoGeVector3d& direction, const KoDbSweepOptions& options)
{
    return setExtrudeOf(*this, direction, options);
}

// The height is not stored but read as the length of the direction, so it never comes out
// negative.
double KoDbShExtrusion::height() const
{
    return sweepImp(this).direction.length();
}

Tarn::ErrorStatus KoDbShExtrusion::setHeight(double height)
{
    KoDbSweepOptions options;
    sweepImp(this).options.assignTo(options);
    // The direction is reduced to unit length and then scaled, which keeps where it points: (0, 0,
    // 5) with a height of 12 becomes (0, 0, 12). A negative height turns the extrusion round: -3
    // gives (0, 0, -3), and height() then answers 3.
    return setExtrude(direction().normal(KoGeContext::gTol) * height, options);
}

Tarn::ErrorStatus KoDbShExtrusion::evaluate(const KoDbEvalContext* context)
{
    return evaluateSweep(*this, context);
}

Tarn::ErrorStatus KoDbShExtrusion::transformBy(const KoGeMatrix3d& transform)
{
    return transformSweep(*this, transform);
}

KoRxObject* KoDbShExtrusion::clone() const
{
    // The base class makes the object first; cloneSweepInto then gives it curves of its own.
    return cloneSweepInto(*this, KoDbShPrimitive::clone());
}

KoDbObject* KoDbShExtrusion::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                              bool& exchangeXData)
{
    return markOlderSave(*this, version, replaceId, exchangeXData);
}

Tarn::ErrorStatus KoDbShExtrusion::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    return zsfOutSweep(*this, filer);
}

Tarn::ErrorStatus KoDbShExtrusion::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    // The base class comes first here because zsfOutFields writes its part first.
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    return zsfInSweep(*this, filer);
}

Tarn::ErrorStatus KoDbShExtrusion::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = ztxOutSweep(*this, filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShExtrusion");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShExtrusion::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = ztxInSweep(*this, filer); status != Tarn::eOk)
        return status;
    // The class's own marker closes the record and has no groups after it. It must match the
    // string ztxOutFields writes, or the node is not read back.
    return filer->atSubclassData(u"KoDbShExtrusion") ? Tarn::eOk : filer->filerStatus();
}

void KoDbShExtrusion::list() const
{
    KoDbShPrimitive::list();
    listHeading(msg::listExtrusion);
    (void)aprintf(messageText(msg::listLengthFormat), messageText(msg::listExtrusionHeight), height());
    (void)aprintf(messageText(msg::listAngleFormat), messageText(msg::listDraftAngle),
                  sweepImp(this).options.draftAngle);
}

// The sweep.

KoDbShSweep::KoDbShSweep() : KoDbShPrimitive(new KoDbImpShSweep(this)) {}

KoDbShSweep::~KoDbShSweep() = default;

KoDbEntity* KoDbShSweep::sweepEntity() const
{
    return sweepImp(this).profile;
}

Tarn::ErrorStatus KoDbShSweep::setSweepEntity(KoDbEntity* entity)
{
    return setEntity(*this, sweepImp(this).profile, entity);
}

KoDbEntity* KoDbShSweep::pathEntity() const
{
    return sweepImp(this).path;
}

Tarn::ErrorStatus KoDbShSweep::setPathEntity(KoDbEntity* entity)
{
    return setEntity(*this, sweepImp(this).path, entity);
}

KoGeVector3d KoDbShSweep::direction() const
{
    return sweepImp(this).direction;
}

Tarn::ErrorStatus KoDbShSweep::setDirection(const KoGeVector3d& direction)
{
    KoDbSweepOptions options;
    sweepImp(this).options.assignTo(options);
    // The options go round unchanged here as well, so the whole evaluation and its way back on
    // failure are those of the extrusion.
    return setExtrudeOf(*this, direction, options);
}

Tarn::ErrorStatus KoDbShSweep::getSweepOptions(KoDbSweepOptions& options) const
{
    sweepImp(this).options.assignTo(options);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShSweep::setSweepOptions(const KoDbSweepOptions& options)
{
    return setExtrudeOf(*this, direction(), options);
}

Tarn::ErrorStatus KoDbShSweep::getPathLength(double& length) const
{
    // The length is cleared first, so a caller that ignores the status finds 0 and not a leftover
    // value.
    length = 0.0;
    const KoDbCurve* path = KoDbCurve::cast(sweepImp(this).path);
    double start = 0.0;
    double end = 0.0;
    double atStart = 0.0;
    double atEnd = 0.0;
    // The tests run from left to right, so a missing path, or one that is not a curve, stops
    // before any call is made through the pointer.
    if (!path || path->getStartParam(start) != Tarn::eOk || path->getEndParam(end) != Tarn::eOk ||
        path->getDistAtParam(start, atStart) != Tarn::eOk || path->getDistAtParam(end, atEnd) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    // The distance at the start is taken off because it need not be 0: 2.5 at the start and 10 at
    // the end give a length of 7.5.
    length = atEnd - atStart;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShSweep::evaluate(const KoDbEvalContext* context)
{
    return evaluateSweep(*this, context);
}

Tarn::ErrorStatus KoDbShSweep::transformBy(const KoGeMatrix3d& transform)
{
    return transformSweep(*this, transform);
}

KoRxObject* KoDbShSweep::clone() const
{
    return cloneSweepInto(*this, KoDbShPrimitive::clone());
}

KoDbObject* KoDbShSweep::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    return markOlderSave(*this, version, replaceId, exchangeXData);
}

Tarn::ErrorStatus KoDbShSweep::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    return zsfOutSweep(*this, filer);
}

Tarn::ErrorStatus KoDbShSweep::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    return zsfInSweep(*this, filer);
}

Tarn::ErrorStatus KoDbShSweep::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = ztxOutSweep(*this, filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShSweep");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShSweep::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    // The shared part is read before the class's own marker is looked for, matching the order in
    // ztxOutFields.
    if (const Tarn::ErrorStatus status = ztxInSweep(*this, filer); status != Tarn::eOk)
        return status;
    return filer->atSubclassData(u"KoDbShSweep") ? Tarn::eOk : filer->filerStatus();
}

void KoDbShSweep::list() const
{
    KoDbShPrimitive::list();
    listHeading(msg::listSweep);
    const KoDbImpSweepOptions& options = sweepImp(this).options;
    KoGePoint3d start;
    KoGePoint3d end;
    const KoDbCurve* path = KoDbCurve::cast(sweepImp(this).path);
    double length = 0.0;
    // The two end points are not printed; asking for them is a test, so a path that cannot give
    // them gets no length line. The option lines below are printed either way.
    if (path && path->getStartPoint(start) == Tarn::eOk && path->getEndPoint(end) == Tarn::eOk &&
        getPathLength(length) == Tarn::eOk)
        (void)aprintf(messageText(msg::listSurfacePathLength), u"", length);
    (void)aprintf(messageText(msg::listSurfaceAlignAngle), u"", options.alignAngle);
    (void)aprintf(messageText(msg::listSurfaceScale), u"", options.scaleFactor);
    (void)aprintf(messageText(msg::listSurfaceTwist), u"", options.twistAngle);
    (void)aprintf(messageText(msg::listSurfaceBank), u"", messageText(options.bank ? msg::listYes : msg::listNo));
}
