// Alignment parameters: the line by which a reference turns to align with the geometry under its grip.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/grips/grip_imp.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <memory>
#include <numbers>

using namespace kodb::dynblocks;

// Keeps an alignment parameter, a two-point line with a perpendicular flag, in step with the
// single grip that may stand at its base point. The points and the flag live in the implementation
// object; the setters change them first and then open the grip to move or turn it. Adding a grip
// makes it a graph node tied to the parameter's own node, so the parameter needs a node id
// beforehand. When the grip is erased, the parameter leaves the graph and is erased as well.
// Filing puts the flag after the base class's fields and takes perpendicular for data older than
// the flag.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockAlignmentParameter, KoDbBlock2PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKALIGNMENTPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

// The cast holds because the default constructor, to which the other one delegates, installs this
// implementation type. A const parameter still yields a writable implementation, and access is not
// checked here.
KoDbImpBlockAlignmentParameter* alignmentOf(const KoDbBlockAlignmentParameter* parameter)
{
    return static_cast<KoDbImpBlockAlignmentParameter*>(parameter->imp());
}

// The flag came with this maintenance release of version 25.
constexpr std::int32_t kFlagFrom = 63;
// The history of an alignment keeps only what its grip last did.
constexpr auto kAlignmentHistory = static_cast<KoDbBlockElement::HistoryCompression>(3);

// An unknown version or release counts as not filed, so the readers fall back to perpendicular.
// The two unknown markers are ruled out before isFrom gets the numbers as signed values.
bool flagFiled(const KoDbBlockElement* element)
{
    const auto version = static_cast<std::uint32_t>(element->elementVersion());
    const auto release = static_cast<std::uint32_t>(element->elementMaintenanceVersion());
    if (version == KoDbImpBlockElement::kUnknownVersion || release == KoDbImpBlockElement::kUnknownMaintenance)
        return false;
    return isFrom(static_cast<std::int32_t>(version), static_cast<std::int32_t>(release), kFlagFrom);
}

// The orientation is derived from both points and the flag, so this has to run after a change to
// one of them. Without a grip that opens for write it does nothing and reports nothing. It opens
// the grip itself, so a caller closes its own pointer first.
void orientGrip(const KoDbBlockAlignmentParameter* parameter)
{
    KoDbBlockAlignmentGrip* grip = nullptr;
    if (parameter->getAssociatedAlignmentGrip(&grip, KoDb::kForWrite) != Tarn::eOk)
        return;
    KoGeVector3d direction = parameter->definitionEndPoint() - parameter->definitionBasePoint();
    // A perpendicular alignment takes the line itself as direction; otherwise the line is turned a
    // quarter clockwise about Z. A line from (0, 0) to (2, 0) gives (2, 0) with the flag set and
    // (0, -2) without it. A zero-length line is passed on unturned.
    if (!parameter->alignPerpendicular() && !direction.isZeroLength())
        direction.rotateBy(-std::numbers::pi / 2, KoGeVector3d::kZAxis);
    (void)grip->setOrientation(direction);
    closeResident(grip);
}

} // namespace

KoDbBlockAlignmentParameter::KoDbBlockAlignmentParameter()
    : KoDbBlock2PtParameter(new KoDbImpBlockAlignmentParameter(this))
{}

// Delegating first puts the implementation object in place before the points are set.
KoDbBlockAlignmentParameter::KoDbBlockAlignmentParameter(const KoString& name, const KoGePoint3d& basePoint,
                                                         const KoGePoint3d& endPoint)
    : KoDbBlockAlignmentParameter()
{
    placeTwoPoints(this, name, basePoint, endPoint);
}

KoDbBlockAlignmentParameter::~KoDbBlockAlignmentParameter() = default;

bool KoDbBlockAlignmentParameter::alignPerpendicular() const
{
    assertReadEnabled();
    return alignmentOf(this)->alignPerpendicular;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::setAlignPerpendicular(bool perpendicular)
{
    assertWriteEnabled();
    alignmentOf(this)->alignPerpendicular = perpendicular;
    // The flag decides which way the grip points, so the grip is turned again at once. A grip that
    // cannot be opened does not make the setter fail.
    orientGrip(this);
    return Tarn::eOk;
}

// On eOk the caller holds an open grip and has to close it, as the methods here do with
// closeResident.
Tarn::ErrorStatus KoDbBlockAlignmentParameter::getAssociatedAlignmentGrip(KoDbBlockAlignmentGrip** grip,
                                                                          KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(kBase, &opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockAlignmentGrip::cast(opened);
    // A base grip of another class was opened all the same, so it is closed before the error goes
    // back; the caller then finds a null pointer.
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::setDefinitionBasePoint(const KoGePoint3d& point)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::setDefinitionBasePoint(point);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockAlignmentGrip* grip = nullptr;
    // The grip stands on the base point and moves with it. The location is read back from the
    // parameter rather than taken from the argument, so the grip gets what the base class stored.
    if (getAssociatedAlignmentGrip(&grip, KoDb::kForWrite) == Tarn::eOk) {
        (void)grip->setDisplayLocation(definitionBasePoint());
        // Closed here because orientGrip opens the same grip for write again.
        closeResident(grip);
    }
    orientGrip(this);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::setDefinitionEndPoint(const KoGePoint3d& point)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::setDefinitionEndPoint(point);
    // The grip stays at the base point, so a new end point changes its direction but not its
    // place.
    if (status == Tarn::eOk)
        orientGrip(this);
    return status;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::transformBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::transformBy(transform);
    if (transform.isMirroring()) {
        KoDbBlockAlignmentGrip* grip = nullptr;
        if (getAssociatedAlignmentGrip(&grip, KoDb::kForWrite) == Tarn::eOk) {
            auto* gripImp = static_cast<KoDbImpBlockAlignmentGrip*>(grip->imp());
            // A mirroring swaps the grip's alignment between 0 and 1, so two mirrorings bring it
            // back: 0, 1, 0. A value other than 0 becomes 0.
            gripImp->instanceAlignment = gripImp->instanceAlignment == 0 ? 1 : 0;
            closeResident(grip);
        }
    }
    return status;
}

// The grip

Tarn::ErrorStatus KoDbBlockAlignmentParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    if (component != kBase)
        return Tarn::eInvalidInput;
    KoDbImpBlockAlignmentParameter* imp = alignmentOf(this);
    // Id 0 stands for no grip; a second one at the base is refused.
    if (imp->gripIds[kBase] != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    // The new grip gets a name and a place but no orientation; setNumberOfGrips sees to that after
    // adding it.
    auto* grip = new KoDbBlockAlignmentGrip(kodb::messageText(kodb::msg::pointGripName), imp->definitionBasePoint);
    std::unique_ptr<KoDbBlockAlignmentGrip> owned(grip);
    std::uint32_t id = 0;
    {
        // The graph is held open in this block alone and is let go before the grip is connected.
        // Until addNode succeeds the grip belongs to the unique pointer, which deletes it on an
        // early return; afterwards it must not, as the graph has the node.
        OpenedGraph graph;
        Tarn::ErrorStatus status = graph.open(this, KoDb::kForWrite);
        if (status == Tarn::eOk)
            status = graph->addNode(grip, id);
        if (status != Tarn::eOk)
            return status;
        (void)owned.release();
        // The edge runs from the grip's node to the parameter's. One that exists already serves as
        // well.
        status = graph->addEdge(id, nodeId());
        if (status != Tarn::eOk && status != Tarn::eGraphEdgeAlreadyExists) {
            closeResident(grip);
            return status;
        }
    }
    // Decided once, before the loop: asked again after the downgrade, isWriteEnabled would say no
    // and the parameter would not be raised back to write.
    const bool resident = !objectId().isNull() && isWriteEnabled();
    Tarn::ErrorStatus status = Tarn::eOk;
    // The grip's X and Y inputs are fed by the parameter's updated base point, so the grip follows
    // it on evaluation.
    for (const auto& [input, own] : {std::pair{u"X", u"UpdatedBaseX"}, std::pair{u"Y", u"UpdatedBaseY"}}) {
        if (resident)
            (void)downgradeOpen();
        status = grip->connectTo(input, nodeId(), own);
        if (resident)
            (void)upgradeOpen();
        if (status != Tarn::eOk)
            break;
    }
    if (status == Tarn::eOk)
        status = handOverGrip(grip);
    if (status == Tarn::eOk) {
        // Recorded last, so that a failed connection or hand-over leaves both the parameter's grip
        // id and the caller's variable as they were.
        imp->gripIds[kBase] = id;
        gripNodeId = id;
    }
    closeResident(grip);
    return status;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    if (component != kBase)
        return Tarn::eInvalidInput;
    return KoDbBlock2PtParameter::removeGripFromGraph(graph, component);
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::setNumberOfGrips(std::int32_t count)
{
    assertWriteEnabled();
    KoDbImpBlockAlignmentParameter* imp = alignmentOf(this);
    // The count can be 0 or 1; 2 or -1 is invalid. Asking for 0 without a grip succeeds, and
    // asking for 1 with a grip there just turns it again.
    if (count == 0)
        return imp->gripIds[kBase] != 0 ? removeGrip(kBase) : Tarn::eOk;
    if (count != 1)
        return Tarn::eInvalidInput;
    if (imp->gripIds[kBase] == 0) {
        std::uint32_t id = 0;
        const Tarn::ErrorStatus status = addGrip(kBase, id);
        if (status != Tarn::eOk)
            return status;
    }
    orientGrip(this);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::gripErased(ParameterComponent component)
{
    if (component != kBase)
        return Tarn::eInvalidInput;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The graph is released at the end of this block, before the parameter erases itself.
        OpenedGraph graph;
        status = graph.open(this, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        KoDbImpBlockAlignmentParameter* imp = alignmentOf(this);
        // Set just around removeNode, whatever its result, so that removedFromGraph can tell this
        // removal from an ordinary one and does not go after the erased grip.
        imp->erasingForGrip = true;
        status = graph->removeNode(nodeId());
        imp->erasingForGrip = false;
    }
    if (status == Tarn::eOk && !objectId().isNull())
        status = erase();
    return status;
}

void KoDbBlockAlignmentParameter::removedFromGraph(KoDbEvalGraph* graph)
{
    if (alignmentOf(this)->erasingForGrip) {
        // The grip is gone already: only the tie to the graph is cut.
        alignmentOf(this)->gripIds = {};
        KoDbBlockElement::removedFromGraph(graph);
        return;
    }
    KoDbBlock2PtParameter::removedFromGraph(graph);
}

// No properties

void KoDbBlockAlignmentParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>&) const {}

// The parameter lists no properties, so the getters and setters refuse every name.
Tarn::ErrorStatus KoDbBlockAlignmentParameter::getPropertyValue(const KoString&, KoDbEvalVariant&) const
{
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::getPropertyValue(const KoString&, const KoGeMatrix3d&,
                                                                KoDbEvalVariant&) const
{
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::setPropertyValue(const KoString&, const KoDbEvalVariant&)
{
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::setPropertyValue(const KoString&, const KoGeMatrix3d&,
                                                                const KoDbEvalVariant&)
{
    return Tarn::eInvalidInput;
}

bool KoDbBlockAlignmentParameter::historyRequired() const
{
    return false;
}

KoDbBlockElement::HistoryCompression KoDbBlockAlignmentParameter::historyCompression() const
{
    return kAlignmentHistory;
}

void KoDbBlockAlignmentParameter::auditAlertState()
{
    // Goes straight to the element's version, past that of the two-point parameter.
    KoDbBlockElement::auditAlertState();
}

KoString KoDbBlockAlignmentParameter::toolTipText() const
{
    // The text is looked up on the first call and kept for the later ones.
    static const KoString text(kodb::messageText(kodb::msg::alignmentToolTip));
    return text;
}

KoRxClass* KoDbBlockAlignmentParameter::getRxEntity() const
{
    return KoDbBlockAlignmentParameterEntity::desc();
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* alignment = KoDbBlockAlignmentParameterEntity::cast(entity);
    if (!alignment)
        return Tarn::eInvalidInput;
    // The base class's part is taken over first; the flag then goes through the setter, which also
    // turns the grip.
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::sync(entity);
    return status == Tarn::eOk ? setAlignPerpendicular(alignment->alignPerpendicular()) : status;
}

// Filing

Tarn::ErrorStatus KoDbBlockAlignmentParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    (void)filer->writeBool(alignmentOf(this)->alignPerpendicular);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockAlignmentParameter* imp = alignmentOf(this);
    // Set before the version test, so that older data yields perpendicular and not whatever the
    // object held before.
    imp->alignPerpendicular = true;
    if (flagFiled(this))
        (void)filer->readBool(&imp->alignPerpendicular);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockAlignmentParameter");
    (void)filer->writeBool(280, alignmentOf(this)->alignPerpendicular);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockAlignmentParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock2PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockAlignmentParameter"))
        return filer->filerStatus();
    KoDbImpBlockAlignmentParameter* imp = alignmentOf(this);
    // Any value other than 0 means perpendicular.
    const auto take = [imp](const resbuf& item) { imp->alignPerpendicular = item.resval.rint != 0; };
    std::uint32_t met = 0;
    // The flag is accepted under 280, which ztxOutFields writes, and under 290.
    const Tarn::ErrorStatus read = readZtxGroups(filer, {{280, 1, take}, {290, 1, take}}, met);
    if (read != Tarn::eOk)
        return read;
    if (met == 0) {
        // With neither group met, data new enough to carry the flag is put to checkRequired for
        // 280, while older data gets perpendicular.
        if (flagFiled(this))
            return checkRequired(filer, met, {{280, 1, true}});
        imp->alignPerpendicular = true;
    }
    return Tarn::eOk;
}
