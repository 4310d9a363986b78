// Block grips and their location components.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"

#include "parametric/dynblocks/grips/grip_imp.h"
#include "parametric/dynblocks/whole_lists.h"

#include <cmath>
#include <functional>
#include <span>
#include <vector>

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockGripExpr, KoDbEvalExpr, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 20, .proxyFlags = 1153,
                                           .ztxName = u"BLOCKGRIPLOCATIONCOMPONENT", .appName = u"Plexibase Classes")
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockGrip, KoDbBlockElement)

using namespace kodb::dynblocks;

namespace {

// The code of the states that flip and alignment grips keep in instance data.
constexpr std::int16_t kInstanceState = 70;

} // namespace

KoDbBlockGripExpr::KoDbBlockGripExpr() = default;

KoDbBlockGripExpr::KoDbBlockGripExpr(std::uint32_t parameterNodeId, const KoString& connectionName)
    : mParameterNodeId(parameterNodeId), mConnectionName(connectionName)
{}

KoDbBlockGripExpr::~KoDbBlockGripExpr() = default;

std::uint32_t KoDbBlockGripExpr::parameterNodeId() const
{
    assertReadEnabled();
    return mParameterNodeId;
}

KoString KoDbBlockGripExpr::connectionName() const
{
    assertReadEnabled();
    return mConnectionName;
}

Tarn::ErrorStatus KoDbBlockGripExpr::setConnection(std::uint32_t parameterNodeId, const KoString& connectionName)
{
    assertWriteEnabled();
    mParameterNodeId = parameterNodeId;
    mConnectionName = connectionName;
    return Tarn::eOk;
}

void KoDbBlockGripExpr::setValue(std::int16_t value)
{
    KoDbEvalExpr::setValue(KoDbEvalVariant());
    KoDbEvalExpr::setValue(KoDbEvalVariant(value));
}

void KoDbBlockGripExpr::setValue(double value)
{
    KoDbEvalExpr::setValue(KoDbEvalVariant());
    KoDbEvalExpr::setValue(KoDbEvalVariant(value));
}

Tarn::ErrorStatus KoDbBlockGripExpr::evaluate(const KoDbEvalContext*)
{
    if (nodeId() == 0 || mParameterNodeId == 0)
        return Tarn::eNullNodeId;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(this, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    OpenedNode node;
    status = node.open(graph.get(), mParameterNodeId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const auto* parameter = node.as<KoDbBlockParameter>();
    if (!parameter)
        return Tarn::eWrongObjectType;
    KoDbEvalVariant value;
    status = parameter->getConnectionValue(mConnectionName, value);
    if (status == Tarn::eOk)
        KoDbEvalExpr::setValue(value);
    return status;
}

Tarn::ErrorStatus KoDbBlockGripExpr::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbEvalExpr::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->readUInt32(&mParameterNodeId);
    (void)filer->readString(mConnectionName);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockGripExpr::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (KoDbEvalExpr::zsfOutFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->writeUInt32(mParameterNodeId);
    (void)filer->writeString(mConnectionName);
    return filer->filerStatus();
}

namespace {

enum GripExprGroup : std::int16_t {
    kGroupExprNode = 91,
    kGroupExprConnection = 300,
};

} // namespace

Tarn::ErrorStatus KoDbBlockGripExpr::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus base = KoDbEvalExpr::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockGripExpr"))
        return filer->filerStatus();
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readZtxGroups(
        filer,
        {
            {kGroupExprNode, 1,
             [&](const resbuf& item) { mParameterNodeId = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupExprConnection, 2,
             [&](const resbuf& item) { mConnectionName = item.resval.rstring ? item.resval.rstring : u""; }},
        },
        met);
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met, {{kGroupExprNode, 1, true}, {kGroupExprConnection, 2, true}});
}

Tarn::ErrorStatus KoDbBlockGripExpr::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEvalExpr::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockGripExpr");
    (void)filer->writeUInt32(kGroupExprNode, mParameterNodeId);
    (void)filer->writeString(kGroupExprConnection, mConnectionName);
    return filer->filerStatus();
}

// Grips

namespace {

KoDbImpBlockGrip* gripImp(const KoDbBlockGrip* grip)
{
    return static_cast<KoDbImpBlockGrip*>(grip->imp());
}

// The value of a grip expression of the graph: its real, or 0 when it cannot be had.
double expressionCoordinate(const KoDbEvalGraph* graph, std::uint32_t nodeId)
{
    OpenedNode node;
    if (!graph || node.open(graph, nodeId, KoDb::kForRead) != Tarn::eOk)
        return 0.0;
    const auto* expression = node.as<KoDbEvalExpr>();
    const KoDbEvalVariant value = expression ? expression->value() : KoDbEvalVariant();
    return value.type() == KoDbEvalVariant::kReal ? value.real() : 0.0;
}

bool isDisplacement(const KoString& name, bool& isX)
{
    isX = name.compareNoCase(u"DisplacementX") == 0;
    return isX || name.compareNoCase(u"DisplacementY") == 0;
}

} // namespace

KoDbBlockGrip::KoDbBlockGrip(KoDbImpObject* imp) : KoDbBlockElement(imp) {}

KoDbBlockGrip::~KoDbBlockGrip() = default;

namespace kodb::dynblocks {

KoGePoint3d gripExpressionPoint(const KoDbBlockGrip* grip)
{
    const KoDbImpBlockGrip* imp = gripImp(grip);
    if (imp->xNode == 0 || imp->yNode == 0)
        return imp->storedLocation;
    OpenedGraph graph;
    if (graph.open(grip, KoDb::kForRead) != Tarn::eOk)
        return KoGePoint3d();
    return {expressionCoordinate(graph.get(), imp->xNode), expressionCoordinate(graph.get(), imp->yNode), 0.0};
}

void initGrip(KoDbBlockGrip* grip, const KoString& name, const KoGePoint3d& location, bool insertionCycling)
{
    KoDbImpBlockGrip* imp = gripImp(grip);
    imp->name = name;
    imp->updatedLocation = location;
    imp->storedLocation = location;
    imp->displayLocation = location;
    imp->insertionCycling = insertionCycling;
}

} // namespace kodb::dynblocks

KoGePoint3d KoDbBlockGrip::location() const
{
    assertReadEnabled();
    return gripExpressionPoint(this) + gripOffset();
}

KoGePoint3d KoDbBlockGrip::updatedLocation() const
{
    assertReadEnabled();
    return gripImp(this)->updatedLocation;
}

Tarn::ErrorStatus KoDbBlockGrip::setUpdatedLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    gripImp(this)->updatedLocation = location;
    return Tarn::eOk;
}

KoGeVector3d KoDbBlockGrip::definitionGripOffset() const
{
    assertReadEnabled();
    return gripImp(this)->displayLocation - paramBasePoint();
}

namespace {

// The angle that turns the first vector onto the second about +Z.
double turnAboutZ(const KoGeVector3d& from, const KoGeVector3d& to)
{
    return std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
}

} // namespace

// Linear, rotation, polar and flip grips follow their parameter's present direction; the flip grip then reverses
// with its instance value and mirrors with its state.
KoGeVector3d KoDbBlockGrip::gripOffset() const
{
    KoGeVector3d offset = definitionGripOffset();
    const auto* flip = KoDbBlockFlipGrip::cast(this);
    if (!flip && !KoDbBlockLinearGrip::cast(this) && !KoDbBlockRotationGrip::cast(this) &&
        !KoDbBlockPolarGrip::cast(this))
        return offset;
    KoDbBlockParameter* parameter = nullptr;
    if (getAssociatedParameter(&parameter, KoDb::kForRead) != Tarn::eOk)
        return offset;
    if (const auto* two = KoDbBlock2PtParameter::cast(parameter)) {
        const double angle =
            turnAboutZ(two->basePoint() - two->endPoint(), two->definitionBasePoint() - two->definitionEndPoint());
        if (!offset.isZeroLength())
            offset.rotateBy(-angle, KoGeVector3d::kZAxis);
        if (flip) {
            if (static_cast<const KoDbImpBlockFlipGrip*>(imp())->instanceFlip != 0)
                offset = -offset;
            const KoGeVector3d normal = (two->endPoint() - two->basePoint()).crossProduct(KoGeVector3d::kZAxis);
            if (flip->flipState() == 1 && !normal.isZeroLength())
                offset.mirror(normal.normal());
        }
    }
    closeResident(parameter);
    return offset;
}

KoGePoint3d KoDbBlockGrip::displayLocation() const
{
    assertReadEnabled();
    return gripImp(this)->displayLocation;
}

Tarn::ErrorStatus KoDbBlockGrip::setDisplayLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    gripImp(this)->displayLocation = location;
    return Tarn::eOk;
}

bool KoDbBlockGrip::insertionCycling() const
{
    assertReadEnabled();
    return gripImp(this)->insertionCycling;
}

Tarn::ErrorStatus KoDbBlockGrip::setInsertionCycling(bool cycling)
{
    assertWriteEnabled();
    gripImp(this)->insertionCycling = cycling;
    return Tarn::eOk;
}

std::int32_t KoDbBlockGrip::insertionCyclingWeight() const
{
    assertReadEnabled();
    return gripImp(this)->insertionCyclingWeight;
}

Tarn::ErrorStatus KoDbBlockGrip::setInsertionCyclingWeight(std::int32_t weight)
{
    assertWriteEnabled();
    gripImp(this)->insertionCyclingWeight = weight;
    return Tarn::eOk;
}

Tarn::ErrorStatus
KoDbBlockGrip::getAssociatedParameterComponent(KoDbBlockParameter::ParameterComponent& component) const
{
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    KoDbBlockParameter* parameter = nullptr;
    const Tarn::ErrorStatus status = getAssociatedParameter(&parameter, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus found = parameter->getComponentForGrip(nodeId(), component);
    closeResident(parameter);
    return found;
}

Tarn::ErrorStatus KoDbBlockGrip::getAssociatedParameter(KoDbBlockParameter** parameter, KoDb::OpenMode mode) const
{
    if (!parameter)
        return Tarn::eInvalidInput;
    *parameter = nullptr;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(this, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const std::uint32_t xNode = gripImp(this)->xNode;
    if (xNode == 0)
        return Tarn::eGraphNodeNotFound;
    std::uint32_t source = 0;
    {
        OpenedNode expression;
        status = expression.open(graph.get(), xNode, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        const auto* component = expression.as<KoDbBlockGripExpr>();
        source = component ? component->parameterNodeId() : 0;
    }
    KoDbObject* node = nullptr;
    status = graph->getNode(source, mode, node);
    if (status != Tarn::eOk)
        return status;
    *parameter = KoDbBlockParameter::cast(node);
    if (!*parameter) {
        closeResident(node);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockGrip::paramBasePoint() const
{
    KoDbBlockParameter* parameter = nullptr;
    if (getAssociatedParameter(&parameter, KoDb::kForRead) != Tarn::eOk)
        return KoGePoint3d();
    KoDbBlockParameter::ParameterComponent component{};
    KoGePoint3d point;
    if (parameter->getComponentForGrip(nodeId(), component) == Tarn::eOk) {
        if (const auto* two = KoDbBlock2PtParameter::cast(parameter)) {
            const KoGePoint3d base = two->definitionBasePoint();
            const KoGePoint3d end = two->definitionEndPoint();
            switch (static_cast<int>(component)) {
            case 0: point = base; break;
            case 1: point = end; break;
            case 2: point.set(base.x, end.y, end.z); break;
            case 3: point.set(end.x, base.y, end.z); break;
            default: break;
            }
        } else if (const auto* one = KoDbBlock1PtParameter::cast(parameter)) {
            if (static_cast<int>(component) == 0)
                point = one->definitionPoint();
        }
    }
    closeResident(parameter);
    return point;
}

KoString KoDbBlockGrip::toolTipString() const
{
    KoDbBlockParameter* parameter = nullptr;
    if (getAssociatedParameter(&parameter, KoDb::kForRead) != Tarn::eOk)
        return KoString();
    const KoString tip = parameter->toolTipString();
    closeResident(parameter);
    return tip;
}

namespace {

// Adds a new grip expression with the value to the graph; 0 when the graph does not take it.
template <class Value>
std::uint32_t addExpression(KoDbEvalGraph* graph, Value value)
{
    auto* expression = new KoDbBlockGripExpr;
    expression->setValue(value);
    std::uint32_t id = 0;
    // A graph in a database posts its nodes open: they are closed again here.
    if (graph->addNode(expression, id) != Tarn::eOk) {
        delete expression;
        return 0;
    }
    closeResident(expression);
    return id;
}

// Removes a grip expression from the graph and erases it; its last value is handed back first.
void removeExpression(KoDbEvalGraph* graph, std::uint32_t& nodeId,
                      const std::function<void(const KoDbEvalVariant&)>& keep)
{
    if (nodeId == 0)
        return;
    KoDbObject* node = nullptr;
    const bool opened = graph->getNode(nodeId, KoDb::kForWrite, node) == Tarn::eOk;
    if (opened) {
        const auto* expression = KoDbEvalExpr::cast(node);
        keep(expression ? expression->value() : KoDbEvalVariant());
    } else {
        keep(KoDbEvalVariant());
    }
    const bool removed = graph->removeNode(nodeId) == Tarn::eOk;
    nodeId = 0;
    if (!opened)
        return;
    // Outside a database the graph owned the expression only while it held it.
    if (removed && node->objectId().isNull()) {
        delete node;
        return;
    }
    if (removed)
        (void)node->erase();
    closeResident(node);
}

} // namespace

void KoDbBlockGrip::addedToGraph(KoDbEvalGraph* graph)
{
    KoDbImpBlockGrip* imp = gripImp(this);
    if (graph && KoDbBlockFlipGrip::cast(this)) {
        auto* flipImp = static_cast<KoDbImpBlockFlipGrip*>(imp);
        if (flipImp->flipNode == 0)
            flipImp->flipNode = addExpression(graph, static_cast<std::int16_t>(flipImp->flipState));
    }
    if (graph && imp->xNode == 0 && imp->yNode == 0) {
        imp->xNode = addExpression(graph, imp->storedLocation.x);
        imp->yNode = addExpression(graph, imp->storedLocation.y);
    }
    KoDbBlockElement::addedToGraph(graph);
}

void KoDbBlockGrip::removedFromGraph(KoDbEvalGraph* graph)
{
    KoDbImpBlockGrip* imp = gripImp(this);
    if (graph) {
        // The last values of the expressions become the stored state and location.
        if (KoDbBlockFlipGrip::cast(this)) {
            auto* flipImp = static_cast<KoDbImpBlockFlipGrip*>(imp);
            removeExpression(graph, flipImp->flipNode, [&](const KoDbEvalVariant& value) {
                flipImp->flipState =
                    value.type() == KoDbEvalVariant::kInt16 ? static_cast<std::uint32_t>(value.int16()) : 0;
            });
        }
        const auto coordinate = [](double& into) {
            return [&into](const KoDbEvalVariant& value) {
                into = value.type() == KoDbEvalVariant::kReal ? value.real() : 0.0;
            };
        };
        removeExpression(graph, imp->xNode, coordinate(imp->storedLocation.x));
        removeExpression(graph, imp->yNode, coordinate(imp->storedLocation.y));
    }
    KoDbBlockElement::removedFromGraph(graph);
}

// Connections: "X", "Y", "DisplacementX" and "DisplacementY", reals all; the flip grip puts the 16-bit "Flip" and
// "UpdatedFlip" in front of them.

namespace {

bool isFlipName(const KoDbBlockGrip* grip, const KoString& name)
{
    return KoDbBlockFlipGrip::cast(grip) &&
           (name.compareNoCase(u"Flip") == 0 || name.compareNoCase(u"UpdatedFlip") == 0);
}

} // namespace

Tarn::ErrorStatus KoDbBlockGrip::getConnectionNames(KoArray<KoString>& names) const
{
    kodb::dynblocks::WholeAppend add(names);
    if (KoDbBlockFlipGrip::cast(this) && (!add.add(KoString(u"Flip")) || !add.add(KoString(u"UpdatedFlip"))))
        return Tarn::eOutOfMemory;
    for (const char16_t* name : {u"X", u"Y", u"DisplacementX", u"DisplacementY"})
        if (!add.add(KoString(name)))
            break;
    return add.status();
}

bool KoDbBlockGrip::hasConnectionNamed(const KoString& name) const
{
    bool isX = false;
    return name.compareNoCase(u"X") == 0 || name.compareNoCase(u"Y") == 0 || isDisplacement(name, isX) ||
           isFlipName(this, name);
}

Tarn::ErrorStatus KoDbBlockGrip::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    if (isFlipName(this, name)) {
        type = KoDbEvalVariant::kInt16;
        return Tarn::eOk;
    }
    const bool known = KoDbBlockGrip::hasConnectionNamed(name);
    type = known ? KoDbEvalVariant::kReal : KoDbEvalVariant::kNone;
    return known ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlockGrip::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    bool isX = false;
    if (name.compareNoCase(u"X") == 0 || name.compareNoCase(u"Y") == 0) {
        const KoGePoint3d at = location();
        value = name.compareNoCase(u"X") == 0 ? at.x : at.y;
        return Tarn::eOk;
    }
    if (isDisplacement(name, isX)) {
        const KoGePoint3d component = gripExpressionPoint(this);
        const KoGePoint3d updated = updatedLocation();
        value = isX ? updated.x - component.x : updated.y - component.y;
        return Tarn::eOk;
    }
    if (isFlipName(this, name)) {
        const auto* flip = KoDbBlockFlipGrip::cast(this);
        const std::uint32_t state = name.compareNoCase(u"Flip") == 0 ? flip->flipState() : flip->updatedFlipState();
        value = KoDbEvalVariant(static_cast<std::int16_t>(state));
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

namespace {

// The grip expression of a connection that one connects to ("X", "Y", and the flip grip's "Flip"), and the type
// that feeds it; null for another name.
std::uint32_t* expressionFor(const KoDbBlockGrip* grip, const KoString& name, KoDbEvalVariant::Type& type)
{
    KoDbImpBlockGrip* imp = gripImp(grip);
    type = KoDbEvalVariant::kReal;
    if (name.compareNoCase(u"X") == 0)
        return &imp->xNode;
    if (name.compareNoCase(u"Y") == 0)
        return &imp->yNode;
    if (KoDbBlockFlipGrip::cast(grip) && name.compareNoCase(u"Flip") == 0) {
        type = KoDbEvalVariant::kInt16;
        return &static_cast<KoDbImpBlockFlipGrip*>(imp)->flipNode;
    }
    return nullptr;
}

// The grip kind takes its connections from a parameter of this class.
bool acceptsParameter(const KoDbBlockGrip* grip, const KoDbObject* node)
{
    if (!KoDbBlockParameter::cast(node))
        return false;
    if (KoDbBlockXYGrip::cast(grip))
        return KoDbBlockXYParameter::cast(node) || KoDbBlockPointParameter::cast(node);
    if (KoDbBlockLinearGrip::cast(grip))
        return KoDbBlockLinearParameter::cast(node) != nullptr;
    if (KoDbBlockPolarGrip::cast(grip))
        return KoDbBlockPolarParameter::cast(node) != nullptr;
    if (KoDbBlockRotationGrip::cast(grip))
        return KoDbBlockRotationParameter::cast(node) != nullptr;
    if (KoDbBlockFlipGrip::cast(grip))
        return KoDbBlockFlipParameter::cast(node) != nullptr;
    if (KoDbBlockAlignmentGrip::cast(grip))
        return KoDbBlockAlignmentParameter::cast(node) != nullptr;
    if (KoDbBlockLookupGrip::cast(grip))
        return KoDbBlockLookupParameter::cast(node) != nullptr;
    if (KoDbBlockVisibilityGrip::cast(grip))
        return KoDbBlockVisibilityParameter::cast(node) != nullptr;
    return true;
}

// The other node of a connection is a parameter of the grip's kind.
bool feedsKind(const KoDbBlockGrip* grip, const KoDbEvalGraph* graph, std::uint32_t otherNodeId)
{
    OpenedNode other;
    return other.open(graph, otherNodeId, KoDb::kForRead) == Tarn::eOk && acceptsParameter(grip, other.get());
}

} // namespace

Tarn::ErrorStatus KoDbBlockGrip::connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName)
{
    assertWriteEnabled();
    if (nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    KoDbEvalVariant::Type type = KoDbEvalVariant::kReal;
    std::uint32_t* expressionNode = expressionFor(this, name, type);
    {
        OpenedGraph graph;
        if (otherName.isEmpty() || graph.open(this, KoDb::kForRead) != Tarn::eOk ||
            !offersConnection(graph.get(), otherNodeId, otherName, type) || !feedsKind(this, graph.get(), otherNodeId))
            return Tarn::eInvalidInput;
    }
    if (!expressionNode || *expressionNode == 0)
        return Tarn::eInvalidInput;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(this, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    OpenedNode expression;
    status = expression.open(graph.get(), *expressionNode, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    auto* component = expression.as<KoDbBlockGripExpr>();
    if (!component)
        return Tarn::eWrongObjectType;
    if (component->parameterNodeId() != 0 || !component->connectionName().isEmpty())
        return Tarn::eIllegalReplacement;
    (void)component->setConnection(otherNodeId, otherName);
    const Tarn::ErrorStatus added = graph->addEdge(otherNodeId, *expressionNode);
    return added == Tarn::eGraphEdgeAlreadyExists ? Tarn::eOk : added;
}

Tarn::ErrorStatus KoDbBlockGrip::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                const KoString& otherName)
{
    assertWriteEnabled();
    if (nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    KoDbEvalVariant::Type type = KoDbEvalVariant::kReal;
    std::uint32_t* expressionNode = expressionFor(this, name, type);
    if (otherName.isEmpty() || !expressionNode || *expressionNode == 0)
        return Tarn::eInvalidInput;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(this, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (!feedsKind(this, graph.get(), otherNodeId))
        return Tarn::eInvalidInput;
    OpenedNode expression;
    status = expression.open(graph.get(), *expressionNode, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    auto* component = expression.as<KoDbBlockGripExpr>();
    if (!component || component->parameterNodeId() != otherNodeId ||
        component->connectionName().compare(otherName) != 0)
        return Tarn::eInvalidInput;
    (void)component->setConnection(0, KoString());
    return graph->removeEdge(otherNodeId, *expressionNode);
}

bool KoDbBlockGrip::connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const
{
    if (nodeId() == 0 || otherNodeId == 0 || otherName.isEmpty())
        return false;
    KoDbEvalVariant::Type type = KoDbEvalVariant::kReal;
    const std::uint32_t* expressionNode = expressionFor(this, name, type);
    if (!expressionNode || *expressionNode == 0)
        return false;
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk || !offersConnection(graph.get(), otherNodeId, otherName, type) ||
        !feedsKind(this, graph.get(), otherNodeId))
        return false;
    OpenedNode expression;
    if (expression.open(graph.get(), *expressionNode, KoDb::kForRead) != Tarn::eOk)
        return false;
    const auto* component = expression.as<KoDbBlockGripExpr>();
    return component && component->parameterNodeId() == 0 && component->connectionName().isEmpty();
}

// Evaluation: an XY grip keeps the drag relative to its expression point, a linear grip keeps it on its
// parameter's line and a rotation grip turns it about the parameter's base point.

namespace {

constexpr double kShortVector = 1e-10;
constexpr double kCoincident = 1e-20;

KoGeVector3d lineDirection(const KoDbBlock2PtParameter& parameter)
{
    KoGeVector3d direction = parameter.updatedEndPoint() - parameter.updatedBasePoint();
    if (direction.length() <= kShortVector)
        direction = parameter.definitionEndPoint() - parameter.definitionBasePoint();
    if (direction.length() <= kShortVector)
        return KoGeVector3d::kXAxis;
    return direction.normalize();
}

} // namespace

Tarn::ErrorStatus KoDbBlockGrip::evaluate(const KoDbEvalContext* context)
{
    if (context && kodbHasEvalMode(*context, kEvalModeReload))
        return Tarn::eOk;
    const bool xy = KoDbBlockXYGrip::cast(this) != nullptr;
    const bool linear = KoDbBlockLinearGrip::cast(this) != nullptr;
    const bool rotation = KoDbBlockRotationGrip::cast(this) != nullptr;
    const bool polar = KoDbBlockPolarGrip::cast(this) != nullptr;
    if (!xy && !linear && !rotation && !polar)
        return Tarn::eOk;
    assertWriteEnabled();
    KoDbImpBlockGrip* imp = gripImp(this);
    const KoGePoint3d expressionPoint = gripExpressionPoint(this);
    const KoGePoint3d at = location();
    if (xy) {
        imp->updatedLocation = expressionPoint + (imp->updatedLocation - at);
        imp->offsetTaken = true;
        return Tarn::eOk;
    }
    KoDbBlockParameter* parameter = nullptr;
    const Tarn::ErrorStatus opened = getAssociatedParameter(&parameter, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const auto* twoPoint = KoDbBlock2PtParameter::cast(parameter);
    if (twoPoint && linear) {
        const KoGeVector3d direction = lineDirection(*twoPoint);
        imp->updatedLocation = expressionPoint + direction * (imp->updatedLocation - at).dotProduct(direction);
        imp->offsetTaken = true;
    } else if (twoPoint && rotation) {
        const KoGePoint3d centre = twoPoint->basePoint();
        const KoGeVector3d toUpdated = centre - imp->updatedLocation;
        const KoGeVector3d toGrip = centre - at;
        if (toUpdated.dotProduct(toUpdated) >= kCoincident && toGrip.dotProduct(toGrip) >= kCoincident) {
            const double turn = turnAboutZ(toUpdated, toGrip);
            KoGePoint3d turned = expressionPoint;
            turned.transformBy(KoGeMatrix3d::rotation(-turn, KoGeVector3d::kZAxis, centre));
            imp->updatedLocation = turned;
            imp->offsetTaken = true;
        }
    } else if (twoPoint && polar) {
        // The base grip measures against the end point, the end grip against the base point.
        KoDbBlockParameter::ParameterComponent component{};
        const bool known = parameter->getComponentForGrip(nodeId(), component) == Tarn::eOk;
        const int which = known ? static_cast<int>(component) : -1;
        if (which == 0 || which == 1) {
            const KoGeVector3d a =
                (which == 0 ? twoPoint->definitionEndPoint() : twoPoint->definitionBasePoint()) - imp->displayLocation;
            const KoGeVector3d b = (which == 0 ? twoPoint->endPoint() : twoPoint->basePoint()) - imp->updatedLocation;
            if (a.dotProduct(a) >= kCoincident && b.dotProduct(b) >= kCoincident) {
                KoGeVector3d offset = imp->displayLocation - paramBasePoint();
                if (!offset.isZeroLength())
                    offset.rotateBy(-turnAboutZ(b, a), KoGeVector3d::kZAxis);
                imp->updatedLocation -= offset;
                imp->offsetTaken = true;
            }
        }
    }
    closeResident(parameter);
    return Tarn::eOk;
}

// An evaluation that measured the grip without its offset gives it back at the end.
void KoDbBlockGrip::graphEvalEnd(bool wasActive)
{
    KoDbBlockElement::graphEvalEnd(wasActive);
    KoDbImpBlockGrip* imp = gripImp(this);
    if (!imp->offsetTaken)
        return;
    imp->offsetTaken = false;
    imp->updatedLocation += gripOffset();
}

void KoDbBlockGrip::graphEvalAbort(bool wasActive)
{
    KoDbBlockElement::graphEvalAbort(wasActive);
    gripImp(this)->offsetTaken = false;
}

// The typed forms of the associated parameter: a parameter of another class is closed again.

namespace {

template <class Parameter>
Tarn::ErrorStatus associatedAs(const KoDbBlockGrip* grip, Parameter** parameter, KoDb::OpenMode mode,
                               bool (*accepts)(const KoDbBlockParameter*))
{
    if (!parameter)
        return Tarn::eInvalidInput;
    *parameter = nullptr;
    KoDbBlockParameter* opened = nullptr;
    const Tarn::ErrorStatus status = grip->getAssociatedParameter(&opened, mode);
    if (status != Tarn::eOk)
        return status;
    if (!accepts(opened)) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    *parameter = static_cast<Parameter*>(opened);
    return Tarn::eOk;
}

template <class Parameter>
bool ofClass(const KoDbBlockParameter* parameter)
{
    return Parameter::cast(parameter) != nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbBlockXYGrip::getAssociatedXYParameter(KoDbBlockXYParameter** parameter, KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockXYParameter>);
}

Tarn::ErrorStatus KoDbBlockXYGrip::getAssociatedPointParameter(KoDbBlockPointParameter** parameter,
                                                               KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockPointParameter>);
}

Tarn::ErrorStatus KoDbBlockLinearGrip::getAssociatedLinearParameter(KoDbBlockLinearParameter** parameter,
                                                                    KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockLinearParameter>);
}

Tarn::ErrorStatus KoDbBlockPolarGrip::getAssociatedPolarParameter(KoDbBlockPolarParameter** parameter,
                                                                  KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockPolarParameter>);
}

Tarn::ErrorStatus KoDbBlockRotationGrip::getAssociatedRotationParameter(KoDbBlockRotationParameter** parameter,
                                                                        KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockRotationParameter>);
}

Tarn::ErrorStatus KoDbBlockFlipGrip::getAssociatedFlipParameter(KoDbBlockFlipParameter** parameter,
                                                                KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockFlipParameter>);
}

Tarn::ErrorStatus KoDbBlockAlignmentGrip::getAssociatedAlignmentParameter(KoDbBlockAlignmentParameter** parameter,
                                                                          KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockAlignmentParameter>);
}

Tarn::ErrorStatus KoDbBlockLookupGrip::getAssociatedLookupParameter(KoDbBlockLookupParameter** parameter,
                                                                    KoDb::OpenMode mode) const
{
    return associatedAs(this, parameter, mode, ofClass<KoDbBlockLookupParameter>);
}

Tarn::ErrorStatus KoDbBlockFlipGrip::cycleFlipState()
{
    assertWriteEnabled();
    const std::uint32_t state = flipState();
    if (state > 1)
        return Tarn::eInvalidKey;
    return setUpdatedFlipState(state == 0 ? 1 : 0);
}

// Instance data: the flip grip keeps its instance flip value and state, the alignment grip its alignment value.

bool KoDbBlockGrip::hasInstanceData() const
{
    return KoDbBlockFlipGrip::cast(this) || KoDbBlockAlignmentGrip::cast(this);
}

Tarn::ErrorStatus KoDbBlockGrip::saveInstanceData(resbuf*& chain) const
{
    Tarn::ErrorStatus status = KoDbBlockElement::saveInstanceData(chain);
    if (status != Tarn::eOk)
        return status;
    if (const auto* flip = KoDbBlockFlipGrip::cast(this)) {
        const auto* flipImp = static_cast<const KoDbImpBlockFlipGrip*>(this->imp());
        status = appendInt16(chain, kInstanceState, static_cast<std::int16_t>(flipImp->instanceFlip));
        if (status == Tarn::eOk)
            status = appendInt16(chain, kInstanceState, static_cast<std::int16_t>(flip->flipState()));
    } else if (KoDbBlockAlignmentGrip::cast(this)) {
        const auto* alignImp = static_cast<const KoDbImpBlockAlignmentGrip*>(this->imp());
        status = appendInt16(chain, kInstanceState, static_cast<std::int16_t>(alignImp->instanceAlignment));
    }
    return status;
}

Tarn::ErrorStatus KoDbBlockGrip::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    Tarn::ErrorStatus status = KoDbBlockElement::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    std::int16_t value = 0;
    if (KoDbBlockFlipGrip::cast(this)) {
        auto* imp = static_cast<KoDbImpBlockFlipGrip*>(this->imp());
        status = takeInt16(chain, kInstanceState, value);
        if (status != Tarn::eOk)
            return status;
        imp->instanceFlip = static_cast<std::uint32_t>(value);
        // Records of version 25, maintenance 67, hold the instance value alone.
        const bool single = getInstanceVersion() == KoDb::kZsf2007 && getInstanceMaintenanceVersion() == 67;
        if (single)
            return Tarn::eOk;
        status = takeInt16(chain, kInstanceState, value);
        if (status == Tarn::eOk)
            imp->updatedFlipState = static_cast<std::uint32_t>(value);
        return status;
    }
    if (KoDbBlockAlignmentGrip::cast(this)) {
        status = takeInt16(chain, kInstanceState, value);
        if (status == Tarn::eOk)
            static_cast<KoDbImpBlockAlignmentGrip*>(imp())->instanceAlignment = static_cast<std::uint32_t>(value);
    }
    return status;
}

// Filing

namespace {

enum GripGroup : std::int16_t {
    kGroupXNode = 91,
    kGroupYNode = 92,
    kGroupCyclingWeight = 93,
    kGroupDisplayLocation = 1010,
    kGroupCycling = 280,
    kGroupCyclingOld = 290,
};

// Insertion cycling is filed from maintenance 61 on and before 55.
template <class Filer>
bool filesCycling(Filer* filer)
{
    std::int32_t version = 0;
    std::int32_t maintenance = 0;
    filerRelease(filer, version, maintenance);
    return isBefore55(version, maintenance) || isFrom(version, maintenance, 61);
}

// The weight came with maintenance 63 of version 25.
bool filesWeight(const KoDbBlockElement* element)
{
    return kodb::dynblocks::instanceVersionAfter(element, 62);
}

enum GripKindGroup : std::int16_t {
    kGroupOrientationX = 140,
    kGroupOrientationY = 141,
    kGroupOrientationZ = 142,
    kGroupFlipNode = 93,
};

// The exchange marker of the grip's kind; the lookup grip's is spelt as stored files have it.
const char16_t* kindMarker(const KoDbBlockGrip* grip)
{
    if (KoDbBlockXYGrip::cast(grip))
        return u"KoDbBlockXYGrip";
    if (KoDbBlockLinearGrip::cast(grip))
        return u"KoDbBlockLinearGrip";
    if (KoDbBlockPolarGrip::cast(grip))
        return u"KoDbBlockPolarGrip";
    if (KoDbBlockRotationGrip::cast(grip))
        return u"KoDbBlockRotationGrip";
    if (KoDbBlockFlipGrip::cast(grip))
        return u"KoDbBlockFlipGrip";
    if (KoDbBlockAlignmentGrip::cast(grip))
        return u"KoDbBlockAlignmentGrip";
    if (KoDbBlockVisibilityGrip::cast(grip))
        return u"KoDbBlockVisibilityGrip";
    if (KoDbBlockLookupGrip::cast(grip))
        return u"KoDbBlockLookUpGrip";
    return nullptr;
}

// The orientation that linear, alignment and flip grips file; null for the other kinds.
KoGeVector3d* filedOrientation(const KoDbBlockGrip* grip)
{
    if (KoDbBlockLinearGrip::cast(grip))
        return &static_cast<KoDbImpBlockLinearGrip*>(grip->imp())->orientation;
    if (KoDbBlockAlignmentGrip::cast(grip))
        return &static_cast<KoDbImpBlockAlignmentGrip*>(grip->imp())->orientation;
    if (KoDbBlockFlipGrip::cast(grip))
        return &static_cast<KoDbImpBlockFlipGrip*>(grip->imp())->orientation;
    return nullptr;
}

std::uint32_t* filedFlipNode(const KoDbBlockGrip* grip)
{
    return KoDbBlockFlipGrip::cast(grip) ? &static_cast<KoDbImpBlockFlipGrip*>(grip->imp())->flipNode : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbBlockGrip::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElement::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlockGrip* imp = gripImp(this);
    (void)filer->writeUInt32(imp->xNode);
    (void)filer->writeUInt32(imp->yNode);
    (void)filer->writePoint3d(imp->displayLocation);
    (void)filer->writeBool(imp->insertionCycling);
    (void)filer->writeInt32(imp->insertionCyclingWeight);
    if (const std::uint32_t* flipNode = filedFlipNode(this))
        (void)filer->writeUInt32(*flipNode);
    if (const KoGeVector3d* orientation = filedOrientation(this))
        (void)filer->writeVector3d(*orientation);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockGrip::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockElement::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlockGrip* imp = gripImp(this);
    (void)filer->readUInt32(&imp->xNode);
    (void)filer->readUInt32(&imp->yNode);
    (void)filer->readPoint3d(&imp->displayLocation);
    imp->insertionCycling = true;
    if (filesCycling(filer))
        (void)filer->readBool(&imp->insertionCycling);
    imp->insertionCyclingWeight = 0;
    if (filesWeight(this))
        (void)filer->readInt32(&imp->insertionCyclingWeight);
    if (std::uint32_t* flipNode = filedFlipNode(this)) {
        if (const Tarn::ErrorStatus read = filer->readUInt32(flipNode); read != Tarn::eOk)
            return read;
    }
    if (KoGeVector3d* orientation = filedOrientation(this))
        (void)filer->readVector3d(orientation);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockGrip::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElement::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockGrip* imp = gripImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockGrip");
    (void)filer->writeUInt32(kGroupXNode, imp->xNode);
    (void)filer->writeUInt32(kGroupYNode, imp->yNode);
    (void)filer->writePoint3d(kGroupDisplayLocation, imp->displayLocation);
    (void)filer->writeBool(kGroupCycling, imp->insertionCycling);
    (void)filer->writeInt32(kGroupCyclingWeight, imp->insertionCyclingWeight);
    if (const char16_t* marker = kindMarker(this))
        (void)filer->writeString(kodb::ztx::kSubclassMarker, marker);
    if (const KoGeVector3d* orientation = filedOrientation(this)) {
        (void)filer->writeDouble(kGroupOrientationX, orientation->x);
        (void)filer->writeDouble(kGroupOrientationY, orientation->y);
        (void)filer->writeDouble(kGroupOrientationZ, orientation->z);
    }
    if (const std::uint32_t* flipNode = filedFlipNode(this))
        (void)filer->writeUInt32(kGroupFlipNode, *flipNode);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockGrip::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockElement::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockGrip"))
        return filer->filerStatus();
    KoDbImpBlockGrip* imp = gripImp(this);
    const auto cycling = [&](const resbuf& item) { imp->insertionCycling = item.resval.rint != 0; };
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readZtxGroups(
        filer,
        {
            {kGroupXNode, 1, [&](const resbuf& item) { imp->xNode = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupYNode, 2, [&](const resbuf& item) { imp->yNode = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupDisplayLocation, 4,
             [&](const resbuf& item) {
                 imp->displayLocation.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
             }},
            {kGroupCycling, 8, cycling},
            {kGroupCyclingOld, 8, cycling},
            {kGroupCyclingWeight, 16, [&](const resbuf& item) { imp->insertionCyclingWeight = item.resval.rlong; }},
        },
        met);
    if (read != Tarn::eOk)
        return read;
    const Tarn::ErrorStatus base = checkRequired(filer, met,
                                                 {
                                                     {kGroupXNode, 1, true},
                                                     {kGroupYNode, 2, true},
                                                     {kGroupDisplayLocation, 4, true},
                                                     {kGroupCycling, 8, filesCycling(filer)},
                                                     {kGroupCyclingWeight, 16, filesWeight(this)},
                                                 });
    if (base != Tarn::eOk)
        return base;
    return ztxInKindFields(filer);
}

// The kind's own record: its marker, the orientation of the oriented kinds and the flip grip's flip expression.
Tarn::ErrorStatus KoDbBlockGrip::ztxInKindFields(KoDbZtxFiler* filer)
{
    const char16_t* marker = kindMarker(this);
    if (!marker)
        return Tarn::eOk;
    if (!filer->atSubclassData(marker))
        return filer->filerStatus();
    KoGeVector3d* orientation = filedOrientation(this);
    std::uint32_t* flipNode = filedFlipNode(this);
    if (!orientation && !flipNode)
        return filer->filerStatus();
    KoGeVector3d read = orientation ? *orientation : KoGeVector3d();
    std::uint32_t node = flipNode ? *flipNode : 0;
    std::vector<ZtxGroup> groups;
    if (orientation) {
        groups.push_back({kGroupOrientationX, 1, [&](const resbuf& item) { read.x = item.resval.rreal; }});
        groups.push_back({kGroupOrientationY, 2, [&](const resbuf& item) { read.y = item.resval.rreal; }});
        groups.push_back({kGroupOrientationZ, 4, [&](const resbuf& item) { read.z = item.resval.rreal; }});
    }
    if (flipNode)
        groups.push_back(
            {kGroupFlipNode, 8, [&](const resbuf& item) { node = static_cast<std::uint32_t>(item.resval.rlong); }});
    std::uint32_t met = 0;
    const Tarn::ErrorStatus status = readZtxGroups(filer, std::span<const ZtxGroup>(groups), met);
    if (orientation)
        *orientation = read;
    if (flipNode)
        *flipNode = node;
    if (status != Tarn::eOk)
        return status;
    return checkRequired(filer, met,
                         {
                             {kGroupOrientationX, 1, orientation != nullptr},
                             {kGroupOrientationY, 2, orientation != nullptr},
                             {kGroupOrientationZ, 4, orientation != nullptr},
                             {kGroupFlipNode, 8, flipNode != nullptr},
                         });
}
