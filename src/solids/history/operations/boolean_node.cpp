// The boolean node: the body of its second operand united with, intersected with or taken from its first's.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/history/operation_nodes.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"

using namespace kodb::history;

// Keeps the operation and the graph ids of two operand nodes, and builds the node's body from
// theirs. The ids come from connectOperands, which also adds the graph edges, or from filing in,
// and evaluate looks the operands up by them. It takes both bodies, marks them with colour and
// material, lets the modeler combine them and leaves the result in the node. When the graph's
// nodes get new ids, remappedNodeIds has to bring the two kept ids along. Both filing pairs carry
// the same five values, one pair by position, the other by group code.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShBoolean, KoDbShHistoryNode, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_BOOLEAN_CLASS", .appName = u"Plexibase Classes")

namespace {

// The writer files groups 90 to 93 as 32-bit values and group 280 as a 16-bit one, and the reader
// takes rlong or rint to match. A code changed here has to stay in the range of its value's type.
enum Group : std::int16_t {
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupFirst = 92,
    kGroupSecond = 93,
    kGroupOperation = 280,
};

KoDbImpShBoolean* booleanImp(const KoDbShBoolean* node)
{
    return impAs<KoDbImpShBoolean>(node);
}

} // namespace

KoDbShBoolean::KoDbShBoolean() : KoDbShHistoryNode(new KoDbImpShBoolean(this)) {}

KoDbShBoolean::~KoDbShBoolean() = default;

KoDb::BoolOperType KoDbShBoolean::operation() const
{
    return static_cast<KoDb::BoolOperType>(booleanImp(this)->operation);
}

Tarn::ErrorStatus KoDbShBoolean::setOperation(KoDb::BoolOperType operation)
{
    assertWriteEnabled();
    booleanImp(this)->operation = operation;
    return Tarn::eOk;
}

std::uint32_t KoDbShBoolean::firstOperandId() const
{
    return booleanImp(this)->firstOperandId;
}

std::uint32_t KoDbShBoolean::secondOperandId() const
{
    return booleanImp(this)->secondOperandId;
}

// Makes this node depend on both operands. An edge that is already there counts as success, so
// connecting the same operands again does no harm.
Tarn::ErrorStatus KoDbShBoolean::connectOperands(std::uint32_t firstId, std::uint32_t secondId)
{
    assertWriteEnabled();
    KoDbEvalGraph* graph = nullptr;
    if (const Tarn::ErrorStatus status = getGraph(graph, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus status = graph->addEdge(firstId, nodeId());
    if (status == Tarn::eOk || status == Tarn::eGraphEdgeAlreadyExists)
        status = graph->addEdge(secondId, nodeId());
    // The graph is closed before the status is tested, so the failing path releases it too.
    closeIfResident(graph);
    if (status != Tarn::eOk && status != Tarn::eGraphEdgeAlreadyExists)
        return status;
    // The ids are stored only once both edges are in the graph; after a failure the node still
    // names its former operands.
    booleanImp(this)->firstOperandId = firstId;
    booleanImp(this)->secondOperandId = secondId;
    return Tarn::eOk;
}

// The ids are plain numbers inside this node, so a renumbered graph does not reach them by itself.
// Without this step evaluate would look up the operands under their old ids.
void KoDbShBoolean::remappedNodeIds(const KoDbEvalIdMap& idMap)
{
    assertWriteEnabled();
    KoDbImpShBoolean* imp = booleanImp(this);
    imp->firstOperandId = idMap.find(imp->firstOperandId);
    imp->secondOperandId = idMap.find(imp->secondOperandId);
}

namespace {

// An operand's body (taken: a copy from a primitive), its colour and its material.
struct Operand
{
    // Starts null, so that evaluate can clean up both operands alike, whichever of them failed.
    BODY* body = nullptr;
    KoCmColor color;
    KoDbObjectId material;
};

// Hands the operand's body over to the caller, who must store or delete it. A node that opens but
// has no body gives eNoEvaluatedBody, with its colour and material already filled in.
Tarn::ErrorStatus takeOperand(const KoDbEvalGraph& graph, std::uint32_t nodeId, Operand& operand)
{
    NodeAccess<KoDbShHistoryNode> node(graph, nodeId, KoDb::kForRead);
    if (node.status() != Tarn::eOk)
        return node.status();
    operand.body = node->bodyForTaking();
    operand.color = node->color();
    operand.material = node->nodeMaterialId();
    return operand.body ? Tarn::eOk : Tarn::eNoEvaluatedBody;
}

} // namespace

// Returns eOk on every path; failures are told through the scope's status, and only a boolean that
// worked marks the scope as successful. The old body goes first, so a cancelled, skipped or failed
// evaluation never leaves a stale one behind.
Tarn::ErrorStatus KoDbShBoolean::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    SolidHistoryEvalScope scope(this, context);
    deleteBody();
    // A node the callback skips stays without a body, as a cancelled one does.
    if (scope.cancelled() || scope.skipped())
        return Tarn::eOk;
    Operand first;
    Operand second;
    {
        KoDbEvalGraph* graph = nullptr;
        if (const Tarn::ErrorStatus status = getGraph(graph, KoDb::kForRead); status != Tarn::eOk) {
            scope.setStatus(status);
            return Tarn::eOk;
        }
        // The order of the operands matters: for a subtraction the second body is taken from the
        // first, so swapping them would give a different solid.
        Tarn::ErrorStatus status = takeOperand(*graph, firstOperandId(), first);
        if (status == Tarn::eOk)
            status = takeOperand(*graph, secondOperandId(), second);
        closeIfResident(graph);
        if (status != Tarn::eOk) {
            // When the second operand fails, the first body has already been taken and belongs to
            // this method, so it has to be deleted here.
            deleteModelerBody(first.body);
            deleteModelerBody(second.body);
            scope.setStatus(status);
            return Tarn::eOk;
        }
    }
    const KoCmColor own = color();
    const KoDbObjectId material = nodeMaterialId();
    (void)kodb::addColor(second.body, second.color, own);
    (void)kodb::addColor(first.body, first.color, own);
    (void)kodb::addMaterial(second.body, second.material, material);
    (void)kodb::addMaterial(first.body, first.material, material);
    // The second body is the tool and is consumed; the first receives the result.
    const Tarn::ErrorStatus combined = kodb::modelerBoolOperBodies(operation(), second.body, first.body);
    // A boolean that fails leaves the tool unconsumed: it is this node's copy and goes with the failure.
    deleteModelerBody(second.body);
    // The node becomes the owner of the first body whether or not the boolean worked; the next
    // evaluation deletes it through deleteBody.
    impOf(this)->body = first.body;
    if (combined == Tarn::eOk)
        scope.setSuccess();
    else
        scope.setStatus(combined);
    return Tarn::eOk;
}

// The order is major version, minor version, operation, first id, second id, and zsfInFields must
// read the same sequence. The operation is narrowed to one byte, so its values have to stay within
// 0 to 255.
Tarn::ErrorStatus KoDbShBoolean::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // Id and purge filers collect references to database objects. The operands are node numbers
    // within the graph, not object ids, so this class has nothing to add to what the base class
    // gave them.
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return filer->filerStatus();
    const KoDbImpShBoolean* imp = booleanImp(this);
    (void)filer->writeUInt32(kFilingMajor);
    (void)filer->writeUInt32(kFilingMinor);
    (void)filer->writeUInt8(static_cast<std::uint8_t>(imp->operation));
    (void)filer->writeUInt32(imp->firstOperandId);
    (void)filer->writeUInt32(imp->secondOperandId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShBoolean::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return filer->filerStatus();
    KoDbImpShBoolean* imp = booleanImp(this);
    std::uint32_t version = 0;
    std::uint8_t operation = 0;
    // The chain stops at the first read that fails, so nothing is read past an error. The two ids
    // go straight into the node.
    if (filer->readUInt32(&version) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk ||
        filer->readUInt8(&operation) != Tarn::eOk || filer->readUInt32(&imp->firstOperandId) != Tarn::eOk ||
        filer->readUInt32(&imp->secondOperandId) != Tarn::eOk)
        return filer->filerStatus();
    // Reached only when all five reads worked; until then the operation keeps its former value.
    imp->operation = operation;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShBoolean::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShBoolean* imp = booleanImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShBoolean");
    (void)filer->writeUInt32(kGroupMajor, kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, kFilingMinor);
    (void)filer->writeInt16(kGroupOperation, static_cast<std::int16_t>(imp->operation));
    (void)filer->writeUInt32(kGroupFirst, imp->firstOperandId);
    (void)filer->writeUInt32(kGroupSecond, imp->secondOperandId);
    return filer->filerStatus();
}

// Accepts the five groups in any order and insists that each one turns up. The base class reads
// its own part first, and the filer must then stand at this class's subclass marker.
Tarn::ErrorStatus KoDbShBoolean::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShHistoryNode::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShBoolean"))
        return filer->filerStatus();
    KoDbImpShBoolean* imp = booleanImp(this);
    // Runs parallel to met: entry i names the group whose arrival sets met[i]. A new group needs a
    // place in both arrays, a case in the switch and a higher bound in the last loop.
    constexpr std::int16_t kRequired[] = {kGroupMajor, kGroupMinor, kGroupFirst, kGroupSecond, kGroupOperation};
    bool met[5] = {};
    bool reading = true;
    while (reading) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kGroupMajor: met[0] = true; break;
        case kGroupMinor: met[1] = true; break;
        case kGroupFirst:
            // The cast brings back ids above the signed 32-bit range: 4294967295 read as -1
            // becomes 4294967295 again.
            imp->firstOperandId = static_cast<std::uint32_t>(item.resval.rlong);
            met[2] = true;
            break;
        case kGroupSecond:
            imp->secondOperandId = static_cast<std::uint32_t>(item.resval.rlong);
            met[3] = true;
            break;
        case kGroupOperation:
            imp->operation = item.resval.rint;
            met[4] = true;
            break;
        // A group of another kind ends this class's data. It is pushed back so that the next
        // reader still finds it.
        default:
            (void)filer->pushBackItem();
            reading = false;
            break;
        }
    }
    // Names the first missing group in the order of kRequired, not in file order. If only 280 is
    // absent, met[4] alone is false and 280 is reported.
    for (int i = 0; i < 5; ++i)
        if (!met[i])
            return kodb::refuseMissingZtxGroup(filer, kRequired[i]);
    return Tarn::eOk;
}
