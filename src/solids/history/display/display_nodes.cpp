// The sub-entity colour and material nodes: a face or edge of the operand's body, found again by its persistent
// name, given its own colour or material on every evaluation; and the display bookkeeping they report to.

#include <kodb/database/core/database.h>
#include <kodb/database/core/share_database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "objects/materials/material_imp.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/modeler/modeler_wrappers.h"
#include "solids/modeler/pers_subent_manager_imp.h"

#include <algorithm>
#include <vector>

using namespace kodb::history;

// Both registrations share the class version and the proxy flags and differ in the class and its
// exchange name.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShSubentColor, KoDbShHistoryNode, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_SUBENT_COLOR_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShSubentMaterial, KoDbShHistoryNode, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_SUBENT_MATERIAL_CLASS", .appName = u"Plexibase Classes")

/// What both nodes keep: the persistent id of the sub-entity and the operand.
class KoDbImpShSubentDisplay : public KoDbImpShHistoryNode
{
public:
    using KoDbImpShHistoryNode::KoDbImpShHistoryNode;
    // Id under which the database's persistent sub-entity manager knows the face or edge. 0 means
    // that nothing is named: nameSubent then has no old name to delete, and cloneSubent and
    // releaseSubent return at once.
    std::uint32_t persSubentId = 0;
    // Node id of the operand in the evaluation graph. connect sets it once the graph has taken the
    // edge, remapOperand renews it when node ids change, and takeOperand opens the node it names.
    std::uint32_t operandId = 0;
};

class KoDbImpShSubentColor : public KoDbImpShSubentDisplay
{
public:
    using KoDbImpShSubentDisplay::KoDbImpShSubentDisplay;
    // When set, applyColorToBody treats each named part as a face and colours its edges as well.
    bool edgesToo = false;
    KoCmColor colorValue;
};

// The mapper is not a field here: it sits in the node's extended data, and where one is present
// the material id is not stamped.
class KoDbImpShSubentMaterial : public KoDbImpShSubentDisplay
{
public:
    using KoDbImpShSubentDisplay::KoDbImpShSubentDisplay;
    // Null means that no material has been chosen. evaluate then only looks its part up, while
    // materialId() answers with the drawing's by-layer material instead.
    KoDbObjectId materialId;
};

namespace {

// Group codes of the exchange records. The writers and readers below share them, so changing a
// value makes records already written unreadable.
enum Group : std::int16_t {
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupOperand = 92,
    kGroupSubent = 93,
    kGroupColor = 63,
    kGroupEdgesToo = 290,
    kGroupMaterial = 331,
};

// Passed to both ztxOut and ztxIn of the colour. The two calls must agree, and kGroupColor must
// remain the code by which ztxInFields recognises where the colour begins.
constexpr int kColorGroupOffset = 1;
// From this stored minor version on a colour node files its colour.
constexpr std::int32_t kColorFiledMinor = 11;
// From this one on an exchange record without colour groups keeps the colour it has.
constexpr std::int32_t kColorGroupsMinor = 12;

// Works for both node classes because each constructor hands the base an implementation object
// derived from KoDbImpShSubentDisplay. A node of another class must not be passed in.
KoDbImpShSubentDisplay& displayImp(const KoDbShHistoryNode* node)
{
    return *impAs<KoDbImpShSubentDisplay>(node);
}

KoDbImpShSubentColor& colorImp(const KoDbShSubentColor* node)
{
    return *impAs<KoDbImpShSubentColor>(node);
}

KoDbImpShSubentMaterial& materialImp(const KoDbShSubentMaterial* node)
{
    return *impAs<KoDbImpShSubentMaterial>(node);
}

// Gives null without a database or without the full modeler, so callers have to test the result
// before using it.
KoDbPersSubentManager* managerOf(KoDbDatabase* database)
{
    return database && fullModeler() ? kodbGetPersSubentManager(database, KoDb::kForWrite, true) : nullptr;
}

// Takes the working database rather than the node's own database(), which materialId() below
// treats as possibly null.
KoDbDatabase* databaseOf(const KoDbShHistoryNode& node)
{
    return impOf(&node)->workingDatabase();
}

// Gives the node a new name for subent. An id held already is deleted from the manager first, so
// that naming a node twice leaves no orphaned entry behind; the field is zeroed between the two
// steps so that it does not hold a deleted id while the new one is made.
Tarn::ErrorStatus nameSubent(KoDbShHistoryNode& node, KoDbDatabase* database, const BODY* body, const ENTITY* subent)
{
    node.assertWriteEnabled();
    ManagerAccess manager(managerOf(database));
    if (!manager.get())
        return Tarn::eNullObjectPointer;
    std::uint32_t& id = displayImp(&node).persSubentId;
    if (id != 0) {
        manager->deletePersSubent(id);
        id = 0;
    }
    id = manager->createNewPersSubent(body, subent);
    return Tarn::eOk;
}

// Adds the graph edge from the operand to this node and records the operand only when the edge was
// accepted, so operandId does not name a node that the graph refused to link.
Tarn::ErrorStatus connect(KoDbShHistoryNode& node, std::uint32_t operandId)
{
    node.assertWriteEnabled();
    KoDbEvalGraph* graph = nullptr;
    if (const Tarn::ErrorStatus status = node.getGraph(graph, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus added = Tarn::eOk;
    try {
        added = graph->addEdge(operandId, node.nodeId(), false);
    } catch (...) {
        // The graph was opened for write above and has to be closed on the throwing path too, or
        // it would stay open after the exception leaves.
        closeIfResident(graph);
        throw;
    }
    closeIfResident(graph);
    if (added == Tarn::eOk)
        displayImp(&node).operandId = operandId;
    return added;
}

// The parts of the body that the node's persistent id names; eNoBlendEntities when it names none, eOutOfMemory when
// they could not be listed.
Tarn::ErrorStatus namedParts(const KoDbShHistoryNode& node, const BODY* body, KoArray<ENTITY*>& parts)
{
    // Read access is enough, as the lookup changes no names. This is a different way in from
    // managerOf, starting from the node instead of from a database.
    ManagerAccess manager(openPersSubentManager(&node, KoDb::kForRead));
    if (!manager.get())
        return Tarn::eNullObjectPointer;
    const Tarn::ErrorStatus status =
        kodb::findEntitiesFromPersSubentId(*manager.get(), displayImp(&node).persSubentId, body, parts);
    (void)manager.close();
    if (status != Tarn::eOk)
        return status;
    // Finding nothing is reported as a status of its own, because the callers differ: the colour
    // node treats it as a failure, while applyMaterialToBody tells the scope and returns eOk.
    return parts.isEmpty() ? Tarn::eNoBlendEntities : Tarn::eOk;
}

// Takes the operand's body, colour and material; the body becomes the node's. false when the evaluation ends here
// (a failure, told to the scope, or no step to stamp for).
bool takeOperand(KoDbShHistoryNode& node, SolidHistoryEvalScope& scope)
{
    KoDbEvalGraph* graph = nullptr;
    if (const Tarn::ErrorStatus status = node.getGraph(graph, KoDb::kForRead); status != Tarn::eOk) {
        scope.setStatus(status);
        return false;
    }
    BODY* body = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The inner block ends the access to the operand before the graph is closed below; status
        // is kept outside it so that the graph is closed on failure as well.
        NodeAccess<KoDbShHistoryNode> operand(*graph, displayImp(&node).operandId, KoDb::kForRead);
        status = operand.status();
        if (status == Tarn::eOk) {
            // The body is taken over, not copied here: from this point it is this node's to hold,
            // which the assignment to impOf(&node)->body below completes.
            body = operand->bodyForTaking();
            (void)node.setColor(operand->color());
            (void)node.setNodeMaterialId(operand->nodeMaterialId());
        }
    }
    closeIfResident(graph);
    if (status != Tarn::eOk) {
        scope.setStatus(status);
        return false;
    }
    // The operand opened properly but has no body to give, for instance because its own evaluation
    // produced none. The scope is told, and the node stays without a body.
    if (!body) {
        scope.setStatus(Tarn::eNoEvaluatedBody);
        return false;
    }
    impOf(&node)->body = body;
    // A node without a step still passes the operand's body on, unstamped. That counts as a
    // success, although false is returned so that the caller goes no further.
    if (node.stepId() == 0) {
        scope.setSuccess();
        return false;
    }
    return true;
}

// A part left off the list of those changed would take no mark, and a later change of it would not be seen: a list
// that cannot grow tells the scope of the shortage.
bool listChanged(KoArray<ENTITY*>& changed, ENTITY* part, SolidHistoryEvalScope& scope)
{
    // append gives the index of the new element, so a negative result means that the array could
    // not grow.
    if (changed.append(part) >= 0)
        return true;
    scope.setStatus(Tarn::eOutOfMemory);
    return false;
}

// Colours the named parts and, with edgesToo, the edges of those faces. Each failure is both told
// to the scope and returned. The caller gets the touched entities in changed and the count of
// those the node names itself in named.
Tarn::ErrorStatus applyColorToBody(const KoDbShSubentColor& node, BODY* body, SolidHistoryEvalScope& scope,
                                   KoArray<ENTITY*>& changed, std::int32_t& named)
{
    KoArray<ENTITY*> parts;
    if (const Tarn::ErrorStatus status = namedParts(node, body, parts); status != Tarn::eOk) {
        scope.setStatus(status);
        return status;
    }
    const KoCmEntityColor color = colorImp(&node).colorValue.entityColor();
    // The named parts lead the list, the edges that a face's colour reaches follow them.
    for (ENTITY* part : parts) {
        // Listed before it is coloured, so a shortage of memory leaves this part uncoloured rather
        // than coloured but unlisted.
        if (!listChanged(changed, part, scope))
            return Tarn::eOutOfMemory;
        if (const Tarn::ErrorStatus status = kodb::modelerSetColorEntry(part, color, 1); status != Tarn::eOk) {
            scope.setStatus(status);
            return status;
        }
    }
    // Must be read before the edges are added. For one named face with four edges and edgesToo
    // set, named is 1 while changed ends with 5 entries.
    named = changed.length();
    for (ENTITY* part : parts) {
        if (!colorImp(&node).edgesToo)
            continue;
        // Two named faces that share an edge both bring it here, so changed may hold an edge
        // twice; updateDisplayTables drops the repeats.
        Darray edges;
        if (const Tarn::ErrorStatus status = kodb::getAllFaceEdges(reinterpret_cast<FACE*>(part), edges, 0);
            status != Tarn::eOk) {
            scope.setStatus(status);
            return status;
        }
        for (std::int32_t i = 0; i < edges.length(); ++i) {
            auto* edge = static_cast<ENTITY*>(edges[i]);
            if (const Tarn::ErrorStatus status = kodb::modelerSetColorEntry(edge, color, 1); status != Tarn::eOk) {
                scope.setStatus(status);
                return status;
            }
            if (!listChanged(changed, edge, scope))
                return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

// Stamps either the mapper or the material key on the named parts, not both in one run. Unlike the
// colour, it does not reach out to edges, so what it lists in changed are named parts alone.
Tarn::ErrorStatus applyMaterialToBody(KoDbShSubentMaterial& node, BODY* body, SolidHistoryEvalScope& scope,
                                      KoArray<ENTITY*>& changed)
{
    KoArray<ENTITY*> parts;
    if (const Tarn::ErrorStatus status = namedParts(node, body, parts); status != Tarn::eOk) {
        scope.setStatus(status);
        return status == Tarn::eNoBlendEntities ? Tarn::eOk : status;
    }
    // A node that holds a mapper stamps the mapper and nothing else.
    KoGiMapper mapper;
    // eDeletedEntry is the answer for a node without a mapper; another status sends the node down
    // the mapper path. evaluate makes the same test to choose the kind of its display record, so
    // the two tests have to stay alike.
    if (kodb::materials::getMapperXData(node, mapper) != Tarn::eDeletedEntry) {
        Tarn::ErrorStatus last = Tarn::eOk;
        // A part that refuses the mapper does not stop the loop: the others are still stamped and
        // listed, and the last failure is what the caller gets.
        for (ENTITY* part : parts) {
            const Tarn::ErrorStatus status = kodb::modelerSetEntityMapper(reinterpret_cast<FACE*>(part), mapper, 1);
            if (status != Tarn::eOk) {
                scope.setStatus(status);
                last = status;
            }
            if (!listChanged(changed, part, scope))
                return Tarn::eOutOfMemory;
        }
        return last;
    }
    // A reference into the node, not a copy: setting it to null below changes the stored material.
    KoDbObjectId& material = materialImp(&node).materialId;
    // Stays 0 for a null material. evaluate does not come here with one unless a mapper is held,
    // but evaluateOnOperand can, and then key 0 is stamped on the parts.
    std::uint64_t key = 0;
    if (!material.isNull()) {
        // Validated on each run because the material may have been erased or replaced since it was
        // set.
        const Tarn::ErrorStatus valid = DbUtil::validateId(material, KoDbMaterial::desc(), DbUtil::kRejectErased);
        if (valid == Tarn::eWasErased) {
            // A material erased since stamps nothing more.
            material = KoDbObjectId::kNull;
            return Tarn::eOk;
        }
        if (valid != Tarn::eOk) {
            scope.setStatus(valid);
            return valid;
        }
        // The body carries the material as the numeric value of its handle, not as an object id,
        // since the modeler call takes a plain key.
        key = material.handle().value();
    }
    Tarn::ErrorStatus last = Tarn::eOk;
    for (ENTITY* part : parts) {
        last = kodb::modelerSetFaceMaterialKey(reinterpret_cast<FACE*>(part), key, 1);
        if (last != Tarn::eOk)
            scope.setStatus(last);
        if (!listChanged(changed, part, scope))
            return Tarn::eOutOfMemory;
    }
    return last;
}

// The bookkeeping of display changes. Of the parts changed, the first named are those the node names: only they
// tell, in an inserted table, that a later change is covered by the new one; a neighbouring face's colour reaches
// the edge it shares with the new one's face, and is not covered for that.
void updateDisplayTables(const ShSubentDisplayRecord& record, const KoDbEvalContext* context,
                         const KoArray<ENTITY*>& entities, std::int32_t named)
{
    auto* cleanup = static_cast<std::vector<ShSubentDisplayRecord>*>(contextValue(context, kCleanupDisplayKey));
    // The inserted table is looked up only when there is no cleanup table, so one call does not
    // serve both.
    auto* inserted = cleanup
                         ? nullptr
                         : static_cast<std::vector<ShSubentDisplayRecord>*>(contextValue(context, kInsertedDisplayKey));
    // An evaluation whose context carries neither table does no bookkeeping, and the parts keep
    // the marks they have.
    if (!cleanup && !inserted)
        return;
    // Each part is handled once, even if it was listed by two faces, and the order of first
    // appearance is kept.
    std::vector<ENTITY*> parts;
    for (ENTITY* entity : entities)
        if (entity && std::find(parts.begin(), parts.end(), entity) == parts.end())
            parts.push_back(entity);
    // Marks come from the body and may point outside the table; such an index yields kind 0
    // instead of reading past the end.
    const auto kindAt = [](const std::vector<ShSubentDisplayRecord>& table, std::int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < table.size() ? table[index].kind : 0u;
    };
    // Marks that memory leaves off a part would read as a change covered: the evaluation hears of the shortage.
    const auto shortOfMemory = [] {
        if (SolidHistoryEvalScope* scope = SolidHistoryEvalScope::current())
            scope->setStatus(Tarn::eOutOfMemory);
    };
    // With the cleanup table, the newest change of a kind replaces the earlier ones of that kind
    // on each part. Say record 0 is a colour, record 1 a material and a part is marked {0, 1}: a
    // new colour becomes record 2, mark 0 is dropped, and the part ends with {1, 2}.
    if (cleanup) {
        cleanup->push_back(record);
        // Taken after push_back, so it is the index of the record just added.
        const auto index = static_cast<std::int32_t>(cleanup->size() - 1);
        for (ENTITY* part : parts) {
            KoArray<std::int32_t> values;
            if (kodb::getCleanDisplayValues(part, values) < 0) {
                shortOfMemory();
                // Only this part is passed over; the remaining ones still get their marks.
                continue;
            }
            KoArray<std::int32_t> kept;
            bool whole = true;
            // Marks of other kinds survive, as a later colour does not undo a material. whole
            // remembers a failed append even when later ones succeed.
            for (std::int32_t i = 0; i < values.length(); ++i)
                if (kindAt(*cleanup, values[i]) != record.kind)
                    whole = kept.append(values[i]) >= 0 && whole;
            whole = kept.append(index) >= 0 && whole;
            // An incomplete list is not written back: the part then keeps its old marks instead of
            // losing some of them.
            if (!whole || kodb::setCleanDisplayValues(part, kept) != Tarn::eOk)
                shortOfMemory();
        }
        return;
    }
    // A node meets the inserted table in two steps. Its first call adds a record without marking a
    // part; a later call finds the record by node id and marks the parts with its index.
    const auto found = std::find_if(inserted->begin(), inserted->end(),
                                    [&](const ShSubentDisplayRecord& each) { return each.nodeId == record.nodeId; });
    if (found == inserted->end()) {
        ShSubentDisplayRecord added = record;
        const auto namedBegin = entities.begin();
        // Clamped so that the range stays inside the array whatever count the caller passes: with
        // five entities, 2 selects the first two and 9 selects all five.
        const auto namedEnd = entities.begin() + std::clamp(named, 0, entities.length());
        for (ENTITY* part : parts) {
            if (std::find(namedBegin, namedEnd, part) == namedEnd)
                continue;
            KoArray<std::int32_t> values;
            if (kodb::getCleanDisplayValues(part, values) < 0) {
                shortOfMemory();
                continue;
            }
            // True when the part already bears a mark of the same kind, left by another record of
            // this table. One such part is enough to select the record and end the search.
            bool sameKind = false;
            for (std::int32_t i = 0; i < values.length(); ++i)
                sameKind = sameKind || kindAt(*inserted, values[i]) == record.kind;
            if (sameKind) {
                added.selected = true;
                break;
            }
        }
        inserted->push_back(added);
        return;
    }
    // The position in the table is the mark. If the node's record stands third, each part gets the
    // value 2 beside those it already has.
    const auto index = static_cast<std::int32_t>(found - inserted->begin());
    for (ENTITY* part : parts)
        if (kodb::addCleanDisplayValue(part, index) != Tarn::eOk)
            shortOfMemory();
}

// named counts the changed parts, from the first, that the node names itself.
void registerSubentDisplay(const KoDbShHistoryNode& node, std::uint32_t kind, const KoDbEvalContext* context,
                           const KoArray<ENTITY*>& changed, std::int32_t named)
{
    ShSubentDisplayRecord record;
    record.nodeId = node.nodeId();
    record.persSubentId = displayImp(&node).persSubentId;
    record.kind = kind;
    updateDisplayTables(record, context, changed, named);
}

// Node ids change when a graph is copied or merged, and the operand is held by id, so it must
// follow the map or takeOperand would open the wrong node.
void remapOperand(KoDbShHistoryNode& node, const KoDbEvalIdMap& idMap)
{
    node.assertWriteEnabled();
    displayImp(&node).operandId = idMap.find(displayImp(&node).operandId);
}

// A copy in another drawing names its sub-entity by the cloner's image of the id.
void cloneSubent(KoDbShHistoryNode& node, KoDbPersSubentManager::KoCloner* cloner)
{
    std::uint32_t& id = displayImp(&node).persSubentId;
    if (!cloner || id == 0)
        return;
    node.assertWriteEnabled();
    id = cloner->clonePersSubent(id, KoDbObjectId::kNull);
}

// Deletes the name from the manager and then clears the field. If the full modeler is absent or
// the manager cannot be opened, the id is kept, since the entry it refers to has not been deleted.
void releaseSubent(KoDbShHistoryNode& node)
{
    std::uint32_t& id = displayImp(&node).persSubentId;
    if (id == 0 || !fullModeler())
        return;
    {
        ManagerAccess manager(openPersSubentManager(&node, KoDb::kForWrite));
        if (!manager.get())
            return;
        manager->deletePersSubent(id);
    }
    node.assertWriteEnabled();
    id = 0;
}

// The order of the four values is the file format: major, minor, operand, sub-entity, exactly as
// zsfInShared reads them. The single writes are not checked because the filer's status is asked
// once at the end.
Tarn::ErrorStatus zsfOutShared(const KoDbShHistoryNode& node, KoDbZsfFiler* filer)
{
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMinor);
    (void)filer->writeUInt32(displayImp(&node).operandId);
    (void)filer->writeUInt32(displayImp(&node).persSubentId);
    return filer->filerStatus();
}

Tarn::ErrorStatus zsfInShared(KoDbShHistoryNode& node, KoDbZsfFiler* filer)
{
    std::uint32_t version = 0;
    KoDbImpShSubentDisplay& imp = displayImp(&node);
    // The two version numbers are read to move past them and are not kept; the decisions by
    // version further down go through filedAtLeast. The chain stops at the first failed read.
    if (filer->readUInt32(&version) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk ||
        filer->readUInt32(&imp.operandId) != Tarn::eOk || filer->readUInt32(&imp.persSubentId) != Tarn::eOk)
        return filer->filerStatus();
    // An id that came from a stream is reported, together with whether that stream is a file. 0
    // names nothing and is passed over.
    if (imp.persSubentId != 0)
        noteFiledId(node, imp.persSubentId, filer->isFileFiler());
    return Tarn::eOk;
}

// Tested by the writers and the readers alike, after the base class has filed its part. Both sides
// must skip for the same filers, or the reader would look for values that were not written.
bool skipsFields(const KoDbZsfFiler* filer)
{
    return filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler;
}

void ztxOutShared(const KoDbShHistoryNode& node, KoDbZtxFiler* filer, const char16_t* marker)
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, marker);
    (void)filer->writeUInt32(kGroupMajor, KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, KoDbShHistoryNode::kFilingMinor);
    (void)filer->writeUInt32(kGroupOperand, displayImp(&node).operandId);
    (void)filer->writeUInt32(kGroupSubent, displayImp(&node).persSubentId);
}

// Takes a group both nodes file; false for another.
bool takeShared(KoDbShHistoryNode& node, const resbuf& item, bool seen[4])
{
    KoDbImpShSubentDisplay& imp = displayImp(&node);
    switch (item.restype) {
    case kGroupMajor: seen[0] = true; return true;
    case kGroupMinor: seen[1] = true; return true;
    case kGroupOperand:
        imp.operandId = static_cast<std::uint32_t>(item.resval.rlong);
        seen[2] = true;
        return true;
    case kGroupSubent:
        imp.persSubentId = static_cast<std::uint32_t>(item.resval.rlong);
        // The flag is fixed to true here, where the binary reader asks its filer whether it is a
        // file.
        if (imp.persSubentId != 0)
            noteFiledId(node, imp.persSubentId, true);
        seen[3] = true;
        return true;
    default: return false;
    }
}

} // namespace

// The bookkeeping of display changes, shared by every node.

void KoDbShHistoryNode::updateSubentDisplay(const ShSubentDisplayRecord& record, const KoDbEvalContext* context,
                                            const KoArray<ENTITY*>& entities) const
{
    // Callers of this method have no neighbouring edges to set apart, so the entire list counts as
    // named.
    updateDisplayTables(record, context, entities, entities.length());
}

// The colour node.

KoDbShSubentColor::KoDbShSubentColor() : KoDbShHistoryNode(new KoDbImpShSubentColor(this)) {}

KoDbShSubentColor::~KoDbShSubentColor() = default;

std::uint32_t KoDbShSubentColor::persSubentId() const
{
    return colorImp(this).persSubentId;
}

bool KoDbShSubentColor::edgesToo() const
{
    return colorImp(this).edgesToo;
}

std::uint32_t KoDbShSubentColor::operandId() const
{
    return colorImp(this).operandId;
}

// The overload for a node that already has a working database; the one below takes the database
// explicitly, for a node that is not in one yet.
Tarn::ErrorStatus KoDbShSubentColor::setSubent(const BODY* body, const ENTITY* subent, bool edgesToo)
{
    return setSubent(databaseOf(*this), body, subent, edgesToo);
}

Tarn::ErrorStatus KoDbShSubentColor::setSubent(KoDbDatabase* database, const BODY* body, const ENTITY* subent,
                                               bool edgesToo)
{
    if (const Tarn::ErrorStatus status = nameSubent(*this, database, body, subent); status != Tarn::eOk)
        return status;
    // Stored only after the naming succeeded, so a failed call leaves the flag as it was.
    colorImp(this).edgesToo = edgesToo;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShSubentColor::connectOperand(std::uint32_t operandId)
{
    return connect(*this, operandId);
}

// Stamps a body that the caller supplies, outside a graph evaluation: no operand is taken, no
// display record is registered, and the status comes back directly instead of through the scope
// alone.
Tarn::ErrorStatus KoDbShSubentColor::evaluateOnOperand(BODY* body)
{
    KoDbEvalContext context;
    SolidHistoryEvalScope scope(this, &context, true);
    KoArray<ENTITY*> changed;
    std::int32_t named = 0;
    return applyColorToBody(*this, body, scope, changed, named);
}

KoCmColor KoDbShSubentColor::colorValue() const
{
    return colorImp(this).colorValue;
}

Tarn::ErrorStatus KoDbShSubentColor::setColorValue(const KoCmColor& color)
{
    assertWriteEnabled();
    colorImp(this).colorValue = color;
    return Tarn::eOk;
}

// Runs in a fixed order: drop the old body, take the operand's, colour the parts, register the
// change, report success. Failures are told to the scope and the method itself returns eOk, so a
// caller must not read that as proof that the colour was applied.
Tarn::ErrorStatus KoDbShSubentColor::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    SolidHistoryEvalScope scope(this, context);
    // The previous result goes first, so a cancelled or failed evaluation leaves no outdated body
    // behind.
    deleteBody();
    if (scope.cancelled() || !takeOperand(*this, scope))
        return Tarn::eOk;
    KoArray<ENTITY*> changed;
    std::int32_t named = 0;
    // Registered only after all the colouring succeeded. The count in named lets the display
    // tables tell the node's own parts from the edges reached through edgesToo.
    if (applyColorToBody(*this, bodyForSharing(), scope, changed, named) == Tarn::eOk) {
        registerSubentDisplay(*this, KoDbShSubentDisplayData::kColor, context, changed, named);
        scope.setSuccess();
    }
    return Tarn::eOk;
}

void KoDbShSubentColor::remappedNodeIds(const KoDbEvalIdMap& idMap)
{
    remapOperand(*this, idMap);
}

// The base adds its own ids, and the sub-entity's id joins the second list, as it is not a step
// id. It is appended even when it is 0.
void KoDbShSubentColor::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds,
                                                    KoArray<std::uint32_t>& otherIds) const
{
    KoDbShHistoryNode::collectPersSubentNamingData(stepIds, otherIds);
    (void)otherIds.append(persSubentId());
}

void KoDbShSubentColor::clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner)
{
    KoDbShHistoryNode::clonePersSubentNamingData(cloner);
    cloneSubent(*this, cloner);
}

// Besides the step, the node gives up the name of its sub-entity, which would otherwise stay in
// the manager with no node using it.
void KoDbShSubentColor::releaseStepId()
{
    KoDbShHistoryNode::releaseStepId();
    releaseSubent(*this);
}

Tarn::ErrorStatus KoDbShSubentColor::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (skipsFields(filer))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = zsfOutShared(*this, filer); status != Tarn::eOk)
        return status;
    (void)filer->writeBool(colorImp(this).edgesToo);
    // Checked before the colour is filed, so that a failure of the writes above is returned and
    // nothing more is written.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    return colorImp(this).colorValue.zsfOut(filer);
}

Tarn::ErrorStatus KoDbShSubentColor::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (skipsFields(filer))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = zsfInShared(*this, filer); status != Tarn::eOk)
        return status;
    KoDbImpShSubentColor& imp = colorImp(this);
    if (filer->readBool(&imp.edgesToo) != Tarn::eOk)
        return filer->filerStatus();
    // For example, data of minor version 10 hold no colour and take the one from the drawing,
    // while from 11 on the colour is read from the stream. Reading it from older data would
    // consume the values that follow.
    if (filedAtLeast(kColorFiledMinor))
        return imp.colorValue.zsfIn(filer);
    // Older data carry no colour: the drawing's current one stands in.
    if (const KoDbDatabase* database = databaseOf(*this))
        imp.colorValue = database->cecolor();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShSubentColor::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    ztxOutShared(*this, filer, u"KoDbShSubentColor");
    (void)filer->writeBool(kGroupEdgesToo, colorImp(this).edgesToo);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The colour's groups follow one above the node base's own.
    const Tarn::ErrorStatus color = colorImp(this).colorValue.ztxOut(filer, kColorGroupOffset);
    // A colour that cannot write itself through this filer is reduced to its index in the one
    // group kGroupColor, which ztxInFields still recognises.
    if (color == Tarn::eNotImplementedYet)
        (void)filer->writeInt16(kGroupColor, static_cast<std::int16_t>(colorImp(this).colorValue.colorIndex()));
    else if (color != Tarn::eOk)
        return color;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShSubentColor::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // An unsuccessful base read, or a record without this class's marker, ends here with the
    // filer's own status, and the fields keep their values.
    if (KoDbShHistoryNode::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShSubentColor"))
        return filer->filerStatus();
    KoDbImpShSubentColor& imp = colorImp(this);
    bool seen[4] = {};
    bool edgesSeen = false;
    bool colorSeen = false;
    // Groups are accepted in whatever order they come. The loop ends when the filer has no more to
    // give or at the first group that is not this class's, which is pushed back for the next
    // reader.
    for (;;) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (takeShared(*this, item, seen))
            continue;
        if (item.restype == kGroupEdgesToo) {
            imp.edgesToo = item.resval.rint != 0;
            edgesSeen = true;
        } else if (item.restype == kGroupColor) {
            (void)filer->pushBackItem();
            // The group was pushed back just before, because the colour reads its own groups from
            // the filer and needs the first one again.
            if (imp.colorValue.ztxIn(filer, kColorGroupOffset) != Tarn::eOk)
                return Tarn::eInvalidResBuf;
            colorSeen = true;
        } else {
            (void)filer->pushBackItem();
            break;
        }
    }
    // A record of a version that filed no colour takes the drawing's current one.
    if (!colorSeen && !filedAtLeast(kColorGroupsMinor))
        if (const KoDbDatabase* database = databaseOf(*this))
            imp.colorValue = database->cecolor();
    // The colour is not among the required groups, so a record without it is accepted. With minor
    // version 11 it takes the drawing's colour, with 12 it keeps the colour the node already had.
    return refuseFirstMissing(filer, {{kGroupMajor, seen[0]},
                                      {kGroupMinor, seen[1]},
                                      {kGroupOperand, seen[2]},
                                      {kGroupSubent, seen[3]},
                                      {kGroupEdgesToo, edgesSeen}});
}

// The material node.

KoDbShSubentMaterial::KoDbShSubentMaterial() : KoDbShHistoryNode(new KoDbImpShSubentMaterial(this)) {}

KoDbShSubentMaterial::~KoDbShSubentMaterial() = default;

std::uint32_t KoDbShSubentMaterial::persSubentId() const
{
    return materialImp(this).persSubentId;
}

std::uint32_t KoDbShSubentMaterial::operandId() const
{
    return materialImp(this).operandId;
}

Tarn::ErrorStatus KoDbShSubentMaterial::setSubent(const BODY* body, const ENTITY* subent)
{
    return setSubent(databaseOf(*this), body, subent);
}

Tarn::ErrorStatus KoDbShSubentMaterial::setSubent(KoDbDatabase* database, const BODY* body, const ENTITY* subent)
{
    return nameSubent(*this, database, body, subent);
}

Tarn::ErrorStatus KoDbShSubentMaterial::connectOperand(std::uint32_t operandId)
{
    return connect(*this, operandId);
}

// As with the colour node, this stamps the supplied body only; the list of changed parts is
// dropped and no display record is made.
Tarn::ErrorStatus KoDbShSubentMaterial::evaluateOnOperand(BODY* body)
{
    KoDbEvalContext context;
    SolidHistoryEvalScope scope(this, &context, true);
    KoArray<ENTITY*> changed;
    return applyMaterialToBody(*this, body, scope, changed);
}

// Not a plain getter: in a database, a node without a material takes the by-layer material and
// stores it, so later evaluations have a material to stamp. Outside one, the working database's
// by-layer material is returned without being stored, or null if there is no such database.
KoDbObjectId KoDbShSubentMaterial::materialId()
{
    KoDbObjectId& id = materialImp(this).materialId;
    if (!id.isNull())
        return id;
    if (const KoDbDatabase* own = database()) {
        assertWriteEnabled(0, 1);
        id = own->byLayerMaterial();
        return id;
    }
    const KoDbDatabase* working = databaseOf(*this);
    return working ? working->byLayerMaterial() : KoDbObjectId::kNull;
}

// Stores the id without the validation that setMaterial makes. While the node holds a mapper the
// id is not stamped, as applyMaterialToBody returns before it looks at the material.
void kodb::history::setMapperOnlyMaterial(KoDbShSubentMaterial& node, const KoDbObjectId& id)
{
    node.assertWriteEnabled();
    materialImp(&node).materialId = id;
}

Tarn::ErrorStatus KoDbShSubentMaterial::setMaterial(KoDbObjectId materialId)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus valid = DbUtil::validateId(materialId, KoDbMaterial::desc(), DbUtil::kRejectErased);
    // During undo an erased material is accepted, because the undo may put back an id whose
    // material is erased at that moment. Outside undo the call is refused and the old material
    // stays.
    if (valid != Tarn::eOk && !(valid == Tarn::eWasErased && isUndoing()))
        return valid;
    materialImp(this).materialId = materialId;
    return Tarn::eOk;
}

// Follows the same path as the colour node's evaluate, with one more case: a node that has nothing
// to stamp still finds its parts and registers them.
Tarn::ErrorStatus KoDbShSubentMaterial::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    SolidHistoryEvalScope scope(this, context);
    deleteBody();
    if (scope.cancelled() || !takeOperand(*this, scope))
        return Tarn::eOk;
    KoArray<ENTITY*> changed;
    KoGiMapper mapper;
    const bool holdsMapper = kodb::materials::getMapperXData(*this, mapper) != Tarn::eDeletedEntry;
    // Which value decides depends on the node: with a mapper it is whether the mapper equals a
    // default one, otherwise whether the material is null. A default mapper therefore stamps
    // nothing, even if a material id is set.
    if (holdsMapper ? mapper == KoGiMapper() : materialImp(this).materialId.isNull()) {
        // Nothing to stamp: the node only finds its part again.
        if (const Tarn::ErrorStatus status = namedParts(*this, bodyForSharing(), changed); status != Tarn::eOk) {
            scope.setStatus(status);
            return status == Tarn::eNoBlendEntities ? Tarn::eOk : status;
        }
    } else if (applyMaterialToBody(*this, bodyForSharing(), scope, changed) != Tarn::eOk) {
        return Tarn::eOk;
    }
    // The kind keeps mapper and material changes apart, so neither replaces the other's marks. All
    // the changed parts count as named, since no edges are added here.
    registerSubentDisplay(*this,
                          holdsMapper ? KoDbShSubentDisplayData::kMaterialMapper : KoDbShSubentDisplayData::kMaterial,
                          context, changed, changed.length());
    scope.setSuccess();
    return Tarn::eOk;
}

void KoDbShSubentMaterial::remappedNodeIds(const KoDbEvalIdMap& idMap)
{
    remapOperand(*this, idMap);
}

// Collected for the same reason as in the colour node: the id must be known to whoever gathers the
// names this node depends on.
void KoDbShSubentMaterial::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds,
                                                       KoArray<std::uint32_t>& otherIds) const
{
    KoDbShHistoryNode::collectPersSubentNamingData(stepIds, otherIds);
    (void)otherIds.append(persSubentId());
}

void KoDbShSubentMaterial::clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner)
{
    KoDbShHistoryNode::clonePersSubentNamingData(cloner);
    cloneSubent(*this, cloner);
}

void KoDbShSubentMaterial::releaseStepId()
{
    KoDbShHistoryNode::releaseStepId();
    releaseSubent(*this);
}

Tarn::ErrorStatus KoDbShSubentMaterial::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (skipsFields(filer))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = zsfOutShared(*this, filer); status != Tarn::eOk)
        return status;
    (void)filer->writeSoftPointerId(materialImp(this).materialId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShSubentMaterial::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (skipsFields(filer))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = zsfInShared(*this, filer); status != Tarn::eOk)
        return status;
    // Read into a local first, so a failed read leaves the node's material untouched. The id is a
    // soft pointer: it refers to the material without owning it, which is why the evaluation
    // validates it again.
    KoDbSoftPointerId material;
    if (filer->readSoftPointerId(&material) != Tarn::eOk)
        return filer->filerStatus();
    materialImp(this).materialId = material;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShSubentMaterial::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    ztxOutShared(*this, filer, u"KoDbShSubentMaterial");
    (void)filer->writeObjectId(kGroupMaterial, materialImp(this).materialId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShSubentMaterial::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShHistoryNode::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShSubentMaterial"))
        return filer->filerStatus();
    bool seen[4] = {};
    bool materialSeen = false;
    for (;;) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (takeShared(*this, item, seen))
            continue;
        // takeShared has already had its turn, so the material is the one group left that belongs
        // to this class; another one goes back to the filer and ends the loop.
        if (item.restype != kGroupMaterial) {
            (void)filer->pushBackItem();
            break;
        }
        KoDbObjectId id;
        (void)kodbGetObjectId(id, item.resval.rlname);
        materialImp(this).materialId = id;
        materialSeen = true;
    }
    // Unlike the colour, the material group is required: a record without it is refused.
    // ztxOutFields writes it even when the node has no material.
    return refuseFirstMissing(filer, {{kGroupMajor, seen[0]},
                                      {kGroupMinor, seen[1]},
                                      {kGroupOperand, seen[2]},
                                      {kGroupSubent, seen[3]},
                                      {kGroupMaterial, materialSeen}});
}
