// The loft node: a solid lofted through cross sections, optionally steered by guides or a path, rebuilt through
// the loft builder whenever the node is evaluated without a current body.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/swept_nodes.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/messages.h"
#include "solids/history/swept/swept_nodes_imp.h"
#include "solids/modeler/embedded_entities.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace kodb::history;

// Keeps private copies of the sections, guides and path together with the loft options, and turns
// them into a modeler body on evaluation. The curves are held in their placed position, while the
// placement matrix is held beside them; transformBy must move all of them together, because
// buildLoft takes the placement off again before lofting. evaluate checks the curves, builds the
// body and hands it to the node, and setLoftOptions goes through an evaluation to accept or reject
// new options. Both file formats store sections, guides, path and options in that order, whereas a
// clone receives them through the setters.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShLoft, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_LOFT_CLASS",
                                           .appName = u"Plexibase Classes")

namespace {

using kodb::messageText;
namespace msg = kodb::msg;

// Each list has three codes: its count, the code that opens a record, and the one for the record's
// bits. The chunk code is shared by the sections, the guides and the path.
enum Group : std::int16_t {
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupSectionCount = 92,
    kGroupSection = 93,
    kGroupSectionBits = 94,
    kGroupGuideCount = 95,
    kGroupGuide = 96,
    kGroupGuideBits = 97,
    kGroupPath = 98,
    kGroupPathBits = 99,
    kGroupChunk = 310,
};

KoDbImpShLoft& loftImp(const KoDbShLoft* node)
{
    return *impAs<KoDbImpShLoft>(node);
}

// The list owns its entities, so pointers handed out earlier by getCrossSection or getGuideCurve
// are dead after this. Null entries are harmless to delete.
void clearEntities(KoArray<KoDbEntity*>& entities)
{
    for (KoDbEntity* entity : entities)
        delete entity;
    entities.setLogicalLength(0);
}

Tarn::ErrorStatus setCopies(KoDbShLoft& node, KoArray<KoDbEntity*>& slot, const KoArray<KoDbEntity*>& entities)
{
    node.assertWriteEnabled();
    // The old curves go before the new ones are copied, so entities must not be the node's own
    // list: it would be empty by the time the loop starts.
    clearEntities(slot);
    for (const KoDbEntity* entity : entities) {
        if (!entity)
            return Tarn::eInvalidInput;
        // Held until the list takes it: a copy the list has no room for, or a shortage let out, takes it with it.
        std::unique_ptr<KoDbEntity> copy(privateCopy(entity, node));
        // A curve left out would make a loft through fewer curves.
        if (!copy || slot.append(copy.get()) < 0) {
            clearEntities(slot);
            return Tarn::eOutOfMemory;
        }
        (void)copy.release();
    }
    return Tarn::eOk;
}

// Clones that the caller owns, each moved by the matrix.
struct MovedClones
{
    KoArray<KoDbEntity*> sections;
    KoArray<KoDbEntity*> guides;
    std::unique_ptr<KoDbEntity> path;
    ~MovedClones()
    {
        clearEntities(sections);
        clearEntities(guides);
    }
};

// A curve left out would make a loft through fewer curves: a clone that could not be made, or that finds no room in
// the list, is a shortage.
Tarn::ErrorStatus cloneMoved(const KoArray<KoDbEntity*>& from, KoArray<KoDbEntity*>& to, const KoGeMatrix3d& matrix)
{
    for (const KoDbEntity* entity : from) {
        std::unique_ptr<KoDbEntity> copy(cloneEntity(entity));
        if (!copy)
            return Tarn::eOutOfMemory;
        (void)copy->transformBy(matrix);
        // The list owns the clone only once append has succeeded; until then copy frees it on the
        // early return.
        if (to.append(copy.get()) < 0)
            return Tarn::eOutOfMemory;
        (void)copy.release();
    }
    return Tarn::eOk;
}

// Builds the loft in the node's own frame and moves the result to its placement. With a placement
// of 10 along x, a section at x = 10 is cloned to x = 0, lofted there, and the body is moved back
// by 10. On failure body may still be set, and the caller has to delete it.
Tarn::ErrorStatus buildLoft(KoDbImpShLoft& imp, bool gripEditOutsideDatabase, BODY*& body)
{
    // This case lofts the curves where they stand and returns at once: no face naming, no
    // finishing and no placement step.
    if (gripEditOutsideDatabase)
        return kodb::buildLoftedBody(imp.options, imp.crossSections, imp.guides, imp.path, body);
    auto& node = *static_cast<KoDbShPrimitive*>(imp.publicObject());
    // Held in an optional so that it can be ended before the function returns: it spans the
    // lofting, but not the naming and finishing.
    std::optional<MergeSwitchedOff> merge(std::in_place);
    const KoGeMatrix3d placement = imp.transform;
    const bool identity = isIdentityTransform(placement);
    std::vector<ENTITY*> wires;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (identity) {
        status = kodb::buildLoftedBody(imp.options, imp.crossSections, imp.guides, imp.path, body, &wires);
    } else {
        const KoGeMatrix3d inverse = placement.inverse();
        KoDbImpLoftOptions options;
        // A copy is moved, since the snapshot in the node's own options has to stay in the placed
        // position.
        options = imp.options;
        (void)options.transformSnapshotBy(inverse);
        MovedClones clones;
        status = cloneMoved(imp.crossSections, clones.sections, inverse);
        if (status == Tarn::eOk)
            status = cloneMoved(imp.guides, clones.guides, inverse);
        if (status == Tarn::eOk && imp.path) {
            clones.path.reset(cloneEntity(imp.path));
            if (clones.path)
                (void)clones.path->transformBy(inverse);
            else
                status = Tarn::eOutOfMemory;
        }
        // Reached only with the complete set of curves; any clone that failed has set the status
        // already.
        if (status == Tarn::eOk)
            status = kodb::buildLoftedBody(options, clones.sections, clones.guides, clones.path.get(), body, &wires);
    }
    merge.reset();
    if (status == Tarn::eOk && body) {
        // The node holds the body just while it is being named. It is taken back afterwards
        // because the body leaves through the parameter, and evaluate stores it.
        imp.body = body;
        (void)nameLoftedBody(node, body, wires, imp.options.closed, imp.options.ruled);
        imp.body = nullptr;
        (void)kodb::modelerFinishBody(body);
        // The counterpart of the inverse used above. With an identity placement the curves were
        // never moved, so there is nothing to put back.
        if (!identity)
            status = kodb::modelerTransformBody(body, placement);
    }
    // The wires belong to this function and are deleted after a failed build as well as after a
    // good one.
    for (ENTITY*& wire : wires)
        kodb::deleteModelerEntity(wire);
    return status;
}

// A list as filed: a count, then the records. Read into the entities held when there are as many, else into a
// fresh list.
Tarn::ErrorStatus writeList(KoDbZsfFiler* filer, const KoArray<KoDbEntity*>& entities)
{
    if (const Tarn::ErrorStatus status = filer->writeUInt32(static_cast<std::uint32_t>(entities.length()));
        status != Tarn::eOk)
        return status;
    for (const KoDbEntity* entity : entities)
        if (const Tarn::ErrorStatus status = writeEmbeddedEntity(entity, filer); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

// Leaves the list either empty or with exactly count entities. With three held, a count of 3 keeps
// them to be read over, while a count of 2 or 0 deletes all three.
void prepareList(KoArray<KoDbEntity*>& entities, std::uint32_t count)
{
    if (!entities.isEmpty() && static_cast<std::uint32_t>(entities.length()) != count)
        clearEntities(entities);
}

// One record into the list: in place while the list keeps its length, appended otherwise.
Tarn::ErrorStatus readInto(KoArray<KoDbEntity*>& entities, std::uint32_t at, bool inPlace,
                           const std::function<Tarn::ErrorStatus(KoDbEntity*&)>& read)
{
    // at is a valid index here, because prepareList kept the list only if its length equals the
    // count.
    if (inPlace)
        return read(entities[static_cast<std::int32_t>(at)]);
    KoDbEntity* entity = nullptr;
    const Tarn::ErrorStatus status = read(entity);
    // A record the list has no room for would leave the loft a curve short.
    if (entity && entities.append(entity) < 0) {
        delete entity;
        return Tarn::eOutOfMemory;
    }
    return status;
}

Tarn::ErrorStatus readList(KoDbZsfFiler* filer, KoArray<KoDbEntity*>& entities)
{
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // Nothing is made ahead of the records: a count the file cannot hold ends at the first record it lacks.
    prepareList(entities, count);
    // Settled once before the loop: after the first append the list is no longer empty, and asking
    // again would index entries that do not exist yet.
    const bool inPlace = !entities.isEmpty();
    for (std::uint32_t i = 0; i < count; ++i)
        if (const Tarn::ErrorStatus status =
                readInto(entities, i, inPlace, [&](KoDbEntity*& slot) { return readEmbeddedEntity(slot, filer); });
            status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

Tarn::ErrorStatus writeList(KoDbZtxFiler* filer, const KoArray<KoDbEntity*>& entities, std::int16_t countGroup,
                            std::int16_t typeGroup, std::int16_t bitsGroup)
{
    (void)filer->writeInt32(countGroup, entities.length());
    for (const KoDbEntity* entity : entities)
        if (const Tarn::ErrorStatus status = writeEmbeddedEntity(entity, filer, typeGroup, kGroupChunk, bitsGroup);
            status != Tarn::eOk)
            return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus readList(KoDbZtxFiler* filer, const resbuf& countItem, KoArray<KoDbEntity*>& entities,
                           std::int16_t typeGroup, std::int16_t bitsGroup)
{
    // The count arrives signed. Without this test -1 would become 4294967295 records in the cast
    // below.
    if (countItem.resval.rlong < 0)
        return kodb::refuseZtxGroup(filer, countItem.restype);
    const auto count = static_cast<std::uint32_t>(countItem.resval.rlong);
    prepareList(entities, count);
    // As in the binary reader, this must be settled before the first append.
    const bool inPlace = !entities.isEmpty();
    for (std::uint32_t i = 0; i < count; ++i) {
        resbuf item{};
        // Every record has to open with its type group. An item of another group is pushed back
        // before the refusal, so it is not consumed as part of this list.
        if (filer->readResBuf(&item) != Tarn::eOk || item.restype != typeGroup) {
            (void)filer->pushBackItem();
            return kodb::refuseMissingZtxGroup(filer, typeGroup);
        }
        // The opening item has been consumed by now, so its value is passed on for
        // readEmbeddedEntity to continue from.
        const auto typeCode = static_cast<std::uint32_t>(item.resval.rlong);
        if (const Tarn::ErrorStatus status = readInto(
                entities, i, inPlace,
                [&](KoDbEntity*& slot) { return readEmbeddedEntity(slot, filer, typeCode, kGroupChunk, bitsGroup); });
            status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

KoDbShLoft::KoDbShLoft() : KoDbShPrimitive(new KoDbImpShLoft(this)) {}

KoDbShLoft::~KoDbShLoft() = default;

std::int32_t KoDbShLoft::numCrossSections() const
{
    return loftImp(this).crossSections.length();
}

std::int32_t KoDbShLoft::numGuideCurves() const
{
    return loftImp(this).guides.length();
}

// The entity returned is the node's own, not a copy, so the caller must not delete it. The index
// is not checked here and has to lie between 0 and numCrossSections() - 1.
KoDbEntity* KoDbShLoft::getCrossSection(std::int32_t index) const
{
    return loftImp(this).crossSections[index];
}

// The same terms as for getCrossSection: the node keeps ownership, and the index must be below
// numGuideCurves().
KoDbEntity* KoDbShLoft::getGuideCurve(std::int32_t index) const
{
    return loftImp(this).guides[index];
}

KoDbEntity* KoDbShLoft::getPathEntity() const
{
    return loftImp(this).path;
}

Tarn::ErrorStatus KoDbShLoft::setCrossSectionCurves(const KoArray<KoDbEntity*>& entities)
{
    return setCopies(*this, loftImp(this).crossSections, entities);
}

Tarn::ErrorStatus KoDbShLoft::setGuideCurves(const KoArray<KoDbEntity*>& entities)
{
    return setCopies(*this, loftImp(this).guides, entities);
}

Tarn::ErrorStatus KoDbShLoft::setPathCurve(const KoDbEntity* entity)
{
    assertWriteEnabled();
    // Copied before the held path is touched, so that a failure changes nothing. A null entity is
    // no error; clone relies on that for a loft without a path.
    KoDbEntity* copy = privateCopy(entity, *this);
    // A path that cannot be copied leaves the one held.
    if (entity && !copy)
        return Tarn::eOutOfMemory;
    replaceEntity(loftImp(this).path, copy);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShLoft::getLoftOptions(KoDbLoftOptions& options) const
{
    loftImp(this).options.assignTo(options);
    return Tarn::eOk;
}

// The new options stay only if the node can be evaluated with them.
Tarn::ErrorStatus KoDbShLoft::setLoftOptions(const KoDbLoftOptions& options)
{
    assertWriteEnabled();
    KoDbImpShLoft& imp = loftImp(this);
    // Saved before assignFrom overwrites them, to be put back when the evaluation fails.
    KoDbImpLoftOptions old;
    old = imp.options;
    imp.options.assignFrom(options);
    KoDbEvalContext context;
    const Tarn::ErrorStatus status = evaluateAgain(*this, context);
    if (status != Tarn::eOk)
        imp.options = old;
    return status;
}

Tarn::ErrorStatus KoDbShLoft::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    KoDbImpShLoft& imp = loftImp(this);
    SolidHistoryEvalScope scope(this, context);
    // A cancelled evaluation is no error, but it leaves without marking the scope as successful.
    if (scope.cancelled())
        return Tarn::eOk;
    // Nothing is rebuilt while the body is current; the scope still has to be told of the success.
    if (bodyIsCurrent(*this)) {
        scope.setSuccess();
        return Tarn::eOk;
    }
    deleteBody();
    // The check is a method of the public options class, so the stored options are first copied
    // into one.
    KoDbLoftOptions check;
    imp.options.assignTo(check);
    bool allOpen = false;
    bool allClosed = false;
    bool allPlanar = false;
    if (const Tarn::ErrorStatus status =
            check.checkLoftCurves(imp.crossSections, imp.guides, imp.path, allOpen, allClosed, allPlanar, false);
        status != Tarn::eOk) {
        scope.setStatus(Tarn::eProfileCheckFailed);
        scope.setStatus(status);
        return status;
    }
    // The flag has three states. Absent or true takes the full build with naming and placement;
    // only a flag that is present and false selects the short one.
    const auto* gripEdit = static_cast<const bool*>(contextValue(context, kGripEditKey));
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = buildLoft(imp, gripEdit && !*gripEdit, body);
    // A build that reports eOk without a body counts as a failure too and is returned as
    // eGeneralModelingFailure. Whatever body came out of a failed build is deleted here, since
    // buildLoft leaves that to its caller.
    if (status != Tarn::eOk || !body) {
        deleteModelerBody(body);
        const Tarn::ErrorStatus failure = status != Tarn::eOk ? status : Tarn::eGeneralModelingFailure;
        scope.setStatus(failure);
        return failure;
    }
    // From here on the node holds the body; every failure has returned before this point.
    imp.body = body;
    modified();
    scope.setSuccess();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShLoft::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    KoDbImpShLoft& imp = loftImp(this);
    // A list read in place may hold an empty record; the curve check refuses it when the node is built.
    for (KoDbEntity* entity : imp.crossSections)
        if (const Tarn::ErrorStatus status = entity ? entity->transformBy(transform) : Tarn::eOk; status != Tarn::eOk)
            return status;
    for (KoDbEntity* entity : imp.guides)
        if (const Tarn::ErrorStatus status = entity ? entity->transformBy(transform) : Tarn::eOk; status != Tarn::eOk)
            return status;
    if (imp.path)
        (void)imp.path->transformBy(transform);
    // The new matrix goes on the left, so it acts after the placement already held: a move
    // followed by a rotation is stored as rotation * move.
    imp.transform = transform * imp.transform;
    // The snapshot in the options moves with the curves, because buildLoft applies the same
    // inverse to both.
    return imp.options.transformSnapshotBy(transform);
}

KoRxObject* KoDbShLoft::clone() const
{
    std::unique_ptr<KoRxObject> copy(KoDbShPrimitive::clone());
    auto* theirs = KoDbShLoft::cast(copy.get());
    // Returns whatever the base class made, null included, when it is not a loft to fill.
    if (!theirs)
        return copy.release();
    const KoDbImpShLoft& mine = loftImp(this);
    // A copy that cannot take every curve is none: an empty section refuses the copy as it refuses a loft.
    if (theirs->setCrossSectionCurves(mine.crossSections) != Tarn::eOk ||
        theirs->setGuideCurves(mine.guides) != Tarn::eOk || theirs->setPathCurve(mine.path) != Tarn::eOk)
        return nullptr;
    // Assigned directly, since setLoftOptions would evaluate the copy.
    loftImp(theirs).options = mine.options;
    return copy.release();
}

Tarn::ErrorStatus KoDbShLoft::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // A copy gets its curves and options from the clone, not through the filer.
    if (filer->filerType() == KoDb::kCopyFiler)
        return Tarn::eOk;
    const KoDbImpShLoft& imp = loftImp(this);
    // The order written here, sections, guides, path, options, is the order zsfInFields reads.
    // These fields carry no codes, so a change on one side needs the same change on the other.
    if (const Tarn::ErrorStatus status = writeList(filer, imp.crossSections); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeList(filer, imp.guides); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.path, filer); status != Tarn::eOk)
        return status;
    return imp.options.zsfOut(filer);
}

Tarn::ErrorStatus KoDbShLoft::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    // Has to match the early return in zsfOutFields: a copy filer holds none of the fields below.
    if (filer->filerType() == KoDb::kCopyFiler)
        return Tarn::eOk;
    KoDbImpShLoft& imp = loftImp(this);
    // A node that is read again may already hold curves; readList overwrites them in place when
    // the counts agree and replaces them otherwise.
    if (const Tarn::ErrorStatus status = readList(filer, imp.crossSections); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readList(filer, imp.guides); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readEmbeddedEntity(imp.path, filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = imp.options.zsfIn(filer); status != Tarn::eOk)
        return status;
    if (filer->isUndoFiler())
        (void)synch();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShLoft::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShLoft& imp = loftImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShLoft");
    (void)filer->writeUInt32(kGroupMajor, kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, kFilingMinor);
    // The count is written for an empty list as well, and ztxInFields needs it: a loft without
    // guides still files group 95 with 0.
    if (const Tarn::ErrorStatus status =
            writeList(filer, imp.crossSections, kGroupSectionCount, kGroupSection, kGroupSectionBits);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeList(filer, imp.guides, kGroupGuideCount, kGroupGuide, kGroupGuideBits);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.path, filer, kGroupPath, kGroupChunk, kGroupPathBits);
        status != Tarn::eOk)
        return status;
    return imp.options.ztxOut(filer);
}

Tarn::ErrorStatus KoDbShLoft::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShLoft"))
        return filer->filerStatus();
    KoDbImpShLoft& imp = loftImp(this);
    // One flag for each required group, in the order of the table at the end.
    bool seen[5] = {};
    const Tarn::ErrorStatus read = readNodeGroups(
        filer,
        [&](const resbuf& item, bool& known) {
            // Assumed for each group and withdrawn in the default case, so a new case needs no
            // line of its own for it.
            known = true;
            switch (item.restype) {
            // Only the presence of the two version groups is noted; their values are not looked
            // at.
            case kGroupMajor: seen[0] = true; return Tarn::eOk;
            case kGroupMinor: seen[1] = true; return Tarn::eOk;
            case kGroupSectionCount:
                seen[2] = true;
                // The count item has been read already, so it is handed over, and readList
                // consumes the records that follow it.
                return readList(filer, item, imp.crossSections, kGroupSection, kGroupSectionBits);
            case kGroupGuideCount:
                seen[3] = true;
                return readList(filer, item, imp.guides, kGroupGuide, kGroupGuideBits);
            case kGroupPath:
                seen[4] = true;
                return readEmbeddedEntity(imp.path, filer, static_cast<std::uint32_t>(item.resval.rlong), kGroupChunk,
                                          kGroupPathBits);
            default: known = false; return Tarn::eOk;
            }
        },
        [&] { return imp.options.ztxIn(filer); });
    if (read != Tarn::eOk)
        return read;
    // Checked only after a clean read, so an error met on the way is reported ahead of a missing
    // group. The table is in filing order.
    return refuseFirstMissing(filer, {{kGroupMajor, seen[0]},
                                      {kGroupMinor, seen[1]},
                                      {kGroupSectionCount, seen[2]},
                                      {kGroupGuideCount, seen[3]},
                                      {kGroupPath, seen[4]}});
}

// Prints the base class's part first, then the numbers of curves; the path is shown as 1 or 0, as
// there is at most one.
void KoDbShLoft::list() const
{
    KoDbShPrimitive::list();
    const KoDbImpShLoft& imp = loftImp(this);
    (void)aprintf(messageText(msg::historyListFormat), messageText(msg::listPrimitive), messageText(msg::listLoft));
    (void)aprintf(messageText(msg::listSurfaceCrossSections), u"", imp.crossSections.length());
    (void)aprintf(messageText(msg::listSurfacePath), u"", imp.path ? 1 : 0);
    (void)aprintf(messageText(msg::listSurfaceGuides), u"", imp.guides.length());
}
