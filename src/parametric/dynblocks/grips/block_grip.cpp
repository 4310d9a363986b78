// Block grips and their location components.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"

#include "parametric/dynblocks/grips/grip_imp.h"

#include <cmath>

KORX_CONS_DEFINE_MEMBERS(KoDbBlockGripExpr, KoDbEvalExpr, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 20,
                         .proxyFlags = 1153, .ztxName = u"BLOCKGRIPLOCATIONCOMPONENT", .appName = u"Plexibase Classes")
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

KoGeVector3d KoDbBlockGrip::gripOffset() const
{
    return definitionGripOffset();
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

void KoDbBlockGrip::addedToGraph(KoDbEvalGraph* graph)
{
    KoDbImpBlockGrip* imp = gripImp(this);
    if (graph && imp->xNode == 0 && imp->yNode == 0) {
        auto* x = new KoDbBlockGripExpr;
        auto* y = new KoDbBlockGripExpr;
        x->setValue(imp->storedLocation.x);
        y->setValue(imp->storedLocation.y);
        // A graph in a database posts its nodes open: they are closed again here.
        if (graph->addNode(x, imp->xNode) == Tarn::eOk) {
            closeResident(x);
        } else {
            delete x;
            imp->xNode = 0;
        }
        if (graph->addNode(y, imp->yNode) == Tarn::eOk) {
            closeResident(y);
        } else {
            delete y;
            imp->yNode = 0;
        }
    }
    KoDbBlockElement::addedToGraph(graph);
}

void KoDbBlockGrip::removedFromGraph(KoDbEvalGraph* graph)
{
    KoDbImpBlockGrip* imp = gripImp(this);
    if (graph) {
        // The last values of the expressions become the stored location.
        const auto takeBack = [&](std::uint32_t& nodeId, double& coordinate) {
            if (nodeId == 0)
                return;
            coordinate = expressionCoordinate(graph, nodeId);
            KoDbObject* node = nullptr;
            const bool opened = graph->getNode(nodeId, KoDb::kForWrite, node) == Tarn::eOk;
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
        };
        takeBack(imp->xNode, imp->storedLocation.x);
        takeBack(imp->yNode, imp->storedLocation.y);
    }
    KoDbBlockElement::removedFromGraph(graph);
}

// Connections: "X", "Y", "DisplacementX" and "DisplacementY", reals all.

Tarn::ErrorStatus KoDbBlockGrip::getConnectionNames(KoArray<KoString>& names) const
{
    for (const char16_t* name : {u"X", u"Y", u"DisplacementX", u"DisplacementY"})
        names.append(KoString(name));
    return Tarn::eOk;
}

bool KoDbBlockGrip::hasConnectionNamed(const KoString& name) const
{
    bool isX = false;
    return name.compareNoCase(u"X") == 0 || name.compareNoCase(u"Y") == 0 || isDisplacement(name, isX);
}

Tarn::ErrorStatus KoDbBlockGrip::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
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
    return Tarn::eInvalidInput;
}

namespace {

// The grip expression of a coordinate connection; 0 for another name.
std::uint32_t* expressionFor(KoDbImpBlockGrip* imp, const KoString& name)
{
    if (name.compareNoCase(u"X") == 0)
        return &imp->xNode;
    if (name.compareNoCase(u"Y") == 0)
        return &imp->yNode;
    return nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbBlockGrip::connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName)
{
    assertWriteEnabled();
    if (nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    {
        OpenedGraph graph;
        if (otherName.isEmpty() || graph.open(this, KoDb::kForRead) != Tarn::eOk ||
            !offersConnection(graph.get(), otherNodeId, otherName, KoDbEvalVariant::kReal))
            return Tarn::eInvalidInput;
    }
    std::uint32_t* expressionNode = expressionFor(gripImp(this), name);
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
    std::uint32_t* expressionNode = expressionFor(gripImp(this), name);
    if (otherName.isEmpty() || !expressionNode || *expressionNode == 0)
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
    const std::uint32_t* expressionNode = expressionFor(gripImp(this), name);
    if (!expressionNode || *expressionNode == 0)
        return false;
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk ||
        !offersConnection(graph.get(), otherNodeId, otherName, KoDbEvalVariant::kReal))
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

// The angle that turns the first vector onto the second about +Z.
double turnAboutZ(const KoGeVector3d& from, const KoGeVector3d& to)
{
    return std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
}

} // namespace

Tarn::ErrorStatus KoDbBlockGrip::evaluate(const KoDbEvalContext* context)
{
    if (context && kodbHasEvalMode(*context, kEvalModeReload))
        return Tarn::eOk;
    const bool xy = KoDbBlockXYGrip::cast(this) != nullptr;
    const bool linear = KoDbBlockLinearGrip::cast(this) != nullptr;
    const bool rotation = KoDbBlockRotationGrip::cast(this) != nullptr;
    if (!xy && !linear && !rotation)
        return Tarn::eOk;
    assertWriteEnabled();
    KoDbImpBlockGrip* imp = gripImp(this);
    const KoGePoint3d expressionPoint = gripExpressionPoint(this);
    const KoGePoint3d at = location();
    if (xy) {
        imp->updatedLocation = expressionPoint + (imp->updatedLocation - at);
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
    } else if (twoPoint && rotation) {
        const KoGePoint3d centre = twoPoint->basePoint();
        const KoGeVector3d toUpdated = centre - imp->updatedLocation;
        const KoGeVector3d toGrip = centre - at;
        if (toUpdated.dotProduct(toUpdated) >= kCoincident && toGrip.dotProduct(toGrip) >= kCoincident) {
            const double turn = turnAboutZ(toUpdated, toGrip);
            KoGePoint3d turned = expressionPoint;
            turned.transformBy(KoGeMatrix3d::rotation(-turn, KoGeVector3d::kZAxis, centre));
            imp->updatedLocation = turned;
        }
    }
    closeResident(parameter);
    return Tarn::eOk;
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
    return checkRequired(filer, met,
                         {
                             {kGroupXNode, 1, true},
                             {kGroupYNode, 2, true},
                             {kGroupDisplayLocation, 4, true},
                             {kGroupCycling, 8, filesCycling(filer)},
                             {kGroupCyclingWeight, 16, filesWeight(this)},
                         });
}
