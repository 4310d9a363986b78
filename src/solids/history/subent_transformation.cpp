// The sub-entity transformation protocol of 3D solids: the faces, edges and vertices that a caller is about to
// transform are tagged with their indexes, found again by them after the transformation, and untagged. A part of a
// history primitive is tagged on the primitive's own body.

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_node.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/history/history_imp.h"

#include <memory>

using namespace kodb::history;

namespace {

// Carries sub-entity paths across a transformation in three calls on one solid: tagSubentPaths
// writes each index onto the modeler entity as a named value, resolveSubentPaths searches for
// these values and rewrites the paths, and finishSubentTransformation strips them. The order
// matters, since resolving needs what tagging left and finishing erases it. A path with a complex
// index is followed through the history to a primitive's body, another through the solid's own
// body. The history's replaced and replacement ids are shared state: tagging and finishing reset
// them, and a replacement set in between redirects the primitive paths.
constexpr KoDb::SubentType kPartTypes[] = {KoDb::kSubentFace, KoDb::kSubentEdge, KoDb::kSubentVertex};

/// The name under which a face, edge or vertex carries its index; null for another kind.
const char* indexNameOf(KoDb::SubentType type)
{
    // Each kind has its own name because the search goes by name and index: under one shared name,
    // face 3 and edge 3 of a body would both answer for 3.
    switch (type) {
    case KoDb::kSubentFace: return "FaceSubentIndex";
    case KoDb::kSubentEdge: return "EdgeSubentIndex";
    case KoDb::kSubentVertex: return "VertexSubentIndex";
    default: return nullptr;
    }
}

void removeIndexNames(ENTITY* body)
{
    // A null body has nothing to untag, so callers may pass on what they got unchecked.
    if (!body)
        return;
    // Each kind in kPartTypes has a name in indexNameOf, so no null name is passed here. A kind
    // added to one needs adding to the other.
    for (const KoDb::SubentType type : kPartTypes)
        (void)kodb::modelerRemoveNamedValuesFromBody(body, indexNameOf(type));
}

using HistoryHandle = std::unique_ptr<KoDbShHistory, void (*)(KoDbShHistory*)>;

/// The solid's history, open for a while; null without one.
HistoryHandle openedHistory(const KoDb3dSolid& solid, KoDb::OpenMode mode, Tarn::ErrorStatus& status)
{
    KoDbShHistory* history = nullptr;
    status = static_cast<KoDbImp3dSolid*>(solid.imp())->openHistory(mode, history, false);
    // A failed opening yields a null handle whatever the pointer holds. unique_ptr does not call
    // its deleter on null, so closeHistory runs only for a history that was opened.
    return HistoryHandle(status == Tarn::eOk ? history : nullptr, &KoDbImp3dSolid::closeHistory);
}

/// The node that stands where a stored body replaced a primitive, as a primitive index: its place in the graph's
/// list of nodes, counted from 1; 0 when no body replaced one.
std::int32_t replacementPosition(const KoDbShHistory& history)
{
    std::int32_t replaced = -1;
    std::int32_t replacement = -1;
    impOf(&history)->getReplacementNodeIds(replaced, replacement);
    KoArray<std::uint32_t> ids;
    // -1 means no node. It is sorted out before the search, where the cast would turn it into
    // 4294967295 and compare it as an id.
    if (replacement == -1 || impOf(&history)->allNodeIds(ids) != Tarn::eOk)
        return 0;
    // An id is not a position: with the ids 4, 7, 9 and replacement 7 the match is at i = 1 and
    // the result is 2.
    for (std::int32_t i = 0; i < ids.length(); ++i)
        if (ids[i] == static_cast<std::uint32_t>(replacement))
            return i + 1;
    // A replacement the graph does not list counts as none, so callers fall back on the index in
    // the path.
    return 0;
}

// Restores the -1 that replacementPosition takes for no replacement. Its callers hold the history
// open for write.
void resetReplacementIds(KoDbShHistory& history)
{
    impOf(&history)->setReplacedNodeId(-1);
    impOf(&history)->setReplacementNodeId(-1);
}

/// The primitive node of a primitive index, open for read until it goes; null for another kind of node.
class PrimitiveAt
{
public:
    PrimitiveAt(const KoDbShHistory& history, std::int32_t index)
    {
        // A node that is no primitive can still give eOk here, and then only get() is null.
        // Callers therefore look at both.
        mStatus = history.getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, index), KoDb::kForRead, mNode);
    }
    // Declare a PrimitiveAt after the history handle: locals are destroyed in reverse order, so
    // the node is closed before its history.
    ~PrimitiveAt() { closeIfResident(mNode); }
    // A copy would close the same node a second time.
    PrimitiveAt(const PrimitiveAt&) = delete;
    PrimitiveAt& operator=(const PrimitiveAt&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    const KoDbShPrimitive* get() const { return KoDbShPrimitive::cast(mNode); }

private:
    KoDbShHistoryNode* mNode = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
};

bool anyPrimitivePath(const KoArray<KoDbFullSubentPath>& paths, std::int32_t& first)
{
    for (std::int32_t i = 0; i < paths.length(); ++i)
        if (KoDbShHistory::isComplexIndex(paths[i].subentId())) {
            first = i;
            return true;
        }
    return false;
}

} // namespace

Tarn::ErrorStatus KoDb3dSolidSubentXformationPE::tagSubentPaths(KoDbEntity* entity,
                                                                const KoArray<KoDbFullSubentPath>& paths)
{
    KoDb3dSolid* solid = KoDb3dSolid::cast(entity);
    if (!solid)
        return Tarn::eInvalidInput;
    solid->assertWriteEnabled();
    const auto* imp = static_cast<const KoDbImp3dSolid*>(solid->imp());
    Tarn::ErrorStatus opened = Tarn::eOk;
    const HistoryHandle history = openedHistory(*solid, KoDb::kForWrite, opened);
    // A replacement left from an earlier transformation would send resolveSubentPaths to the wrong
    // node.
    if (history)
        resetReplacementIds(*history);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::int32_t i = 0; i < paths.length(); ++i) {
        const KoDbSubentId id = paths[i].subentId();
        const char* name = indexNameOf(id.type());
        if (!name)
            break;
        ENTITY* part = nullptr;
        if (KoDbShHistory::isComplexIndex(id)) {
            if (!history) {
                status = opened;
                break;
            }
            // No replacement is consulted here, since the ids have just been reset: the index in
            // the path names the node itself.
            const PrimitiveAt node(*history, KoDbShHistory::primitiveIndex(id));
            if ((status = node.status()) != Tarn::eOk)
                break;
            part = node.get() ? node.get()->acisSubentPtr(id) : nullptr;
        } else {
            part = imp->acisSubentPtr(id);
        }
        // The index is written whole, primitive part included, because resolveSubentPaths searches
        // with the same id.index().
        status = part ? kodb::modelerAddNamedValue(part, name, static_cast<std::int32_t>(id.index()))
                      : Tarn::eNullObjectPointer;
    }
    return status;
}

Tarn::ErrorStatus KoDb3dSolidSubentXformationPE::finishSubentTransformation(KoDbEntity* entity,
                                                                            const KoArray<KoDbFullSubentPath>& paths)
{
    KoDb3dSolid* solid = KoDb3dSolid::cast(entity);
    if (!solid)
        return Tarn::eInvalidInput;
    solid->assertWriteEnabled();
    std::int32_t first = 0;
    if (anyPrimitivePath(paths, first)) {
        Tarn::ErrorStatus status = Tarn::eOk;
        const HistoryHandle history = openedHistory(*solid, KoDb::kForRead, status);
        if (!history)
            return status;
        // Read before the reset further down, which would erase it. When a body replaced the
        // primitive, the tags are looked for on the replacing node.
        const std::int32_t replacement = replacementPosition(*history);
        const PrimitiveAt node(*history,
                               replacement != 0 ? replacement : KoDbShHistory::primitiveIndex(paths[first].subentId()));
        if (node.get())
            removeIndexNames(reinterpret_cast<ENTITY*>(node.get()->bodyForSharing()));
    }
    {
        // The handle opened for read has closed at the end of the block above, so the history is
        // not held twice when it is opened for write.
        Tarn::ErrorStatus status = Tarn::eOk;
        if (const HistoryHandle history = openedHistory(*solid, KoDb::kForWrite, status))
            resetReplacementIds(*history);
    }
    removeIndexNames(static_cast<ENTITY*>(solid->body()));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolidSubentXformationPE::resolveSubentPaths(KoDbEntity* entity,
                                                                    KoArray<KoDbFullSubentPath>& paths)
{
    const KoDb3dSolid* solid = KoDb3dSolid::cast(entity);
    if (!solid)
        return Tarn::eInvalidInput;
    const auto* imp = static_cast<const KoDbImp3dSolid*>(solid->imp());
    auto* body = static_cast<ENTITY*>(solid->body());
    Tarn::ErrorStatus opened = Tarn::eOk;
    const HistoryHandle history = openedHistory(*solid, KoDb::kForRead, opened);
    const std::int32_t nodes = history ? history->numNodes() : 0;
    const std::int32_t replacement = history ? replacementPosition(*history) : 0;
    KoArray<KoDbFullSubentPath> extra;
    for (std::int32_t i = 0; i < paths.length(); ++i) {
        const KoDbSubentId id = paths[i].subentId();
        // A path to a whole node was never tagged, as indexNameOf has no name for it, so it stays
        // as it is.
        if (id.type() == KoDb::kSubentOfClass)
            continue;
        const char* name = indexNameOf(id.type());
        const bool ofPrimitive = KoDbShHistory::isComplexIndex(id);
        // nodes is 0 also when there is no history, so the dereference of history below is reached
        // only with one open. The path becomes a null id.
        if (ofPrimitive && nodes == 0) {
            paths[i].subentId() = KoDbSubentId();
            continue;
        }
        const std::int32_t primitive = replacement != 0 ? replacement : KoDbShHistory::primitiveIndex(id);
        std::unique_ptr<PrimitiveAt> node;
        ENTITY* searched = body;
        if (ofPrimitive) {
            // Kept in a pointer outside the inner block because idOf still needs the open node
            // after the search.
            node = std::make_unique<PrimitiveAt>(*history, primitive);
            if (node->status() != Tarn::eOk)
                return node->status();
            searched = node->get() ? reinterpret_cast<ENTITY*>(node->get()->bodyForSharing()) : nullptr;
        }
        Darray found;
        if (name && searched)
            kodb::modelerSetSubentName(searched, name, static_cast<std::int32_t>(id.index()), found);
        const auto idOf = [&](void* part) {
            if (!ofPrimitive)
                return imp->acisSubentId(static_cast<ENTITY*>(part));
            // get() is not null here: idOf runs only for found parts, and a null primitive leaves
            // nothing to search.
            KoDbSubentId made = node->get()->acisSubentId(static_cast<ENTITY*>(part));
            // The new id carries the index of the node that was searched, so after a replacement
            // the path names the replacing node.
            KoDbShHistory::addPrimitiveIndex(made, primitive);
            return made;
        };
        if (found.length() == 0) {
            paths[i].subentId() = KoDbSubentId();
            continue;
        }
        // The first part found takes the place of the old path, which keeps the caller's order.
        paths[i].subentId() = idOf(found[0]);
        // One tag can turn up on several parts: with three parts for one path, the first
        // overwrites it and two go into extra.
        for (std::int32_t j = 1; j < found.length(); ++j)
            extra.append(KoDbFullSubentPath(solid->objectId(), idOf(found[j])));
    }
    // Appended only after the loop, which runs to paths.length() and would otherwise try to
    // resolve the new paths too.
    for (std::int32_t i = 0; i < extra.length(); ++i)
        paths.append(extra[i]);
    return Tarn::eOk;
}
