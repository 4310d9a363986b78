#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstdint>

class Darray;
class KoDb3dSolid;
class KoDbShHistory;
class KoDbSubentId;

/// The sub-entities of a solid that a history operation works on. Ids that carry a primitive index name parts of
/// that history node's body; plain ids name parts of the solid's own body, through its sub-entity map. The ids
/// are the caller's and must outlive the set.
class KODB_API KoDbShSubents
{
public:
    KoDbShSubents(BODY* body, void* subentMap, KoDbSubentId* first, bool edgesToo);
    KoDbShSubents(BODY* body, void* subentMap, const KoArray<KoDbSubentId*>& ids, bool edgesToo = false);
    KoDbShSubents(const KoDbShSubents&) = delete;
    KoDbShSubents& operator=(const KoDbShSubents&) = delete;

    void append(KoDbSubentId* id) { (void)mIds.append(id); }
    std::int32_t length() const { return mIds.length(); }
    void setHistory(KoDbShHistory* history) { mHistory = history; }

    /// Finds the body and map of the ids: eInvalidInput when they mix plain and complex indices, carry different
    /// primitive indices, or name a node that has none.
    Tarn::ErrorStatus resolve();
    BODY* resolvedBody();
    void* resolvedMap() { return resolve() == Tarn::eOk ? mResolvedMap : nullptr; }
    bool isComplex() const;
    bool edgesToo();
    /// The modeler's part at a position; null when the set does not resolve or the position is outside it.
    ENTITY* entityAt(std::int32_t index);
    /// Appends the part of every id, in order; the failure of the resolution, appending nothing.
    Tarn::ErrorStatus entities(Darray& entities);

    /// For the node that the set resolves to.
    void setResolved(BODY* body, void* subentMap);
    void setNode(std::uint32_t nodeId, std::uint32_t stepId, bool brep);
    std::uint32_t nodeId() const { return mNodeId; }
    /// Whether the set resolved to a stored-body node.
    bool resolvedToBrep() const { return mBrep; }
    /// The solid's body the set was made with.
    BODY* ownerBody() const { return mBody; }
    std::uint32_t stepId() const { return mStepId; }

private:
    BODY* mBody;
    void* mSubentMap;
    KoArray<KoDbSubentId*> mIds;
    bool mEdgesToo;
    BODY* mResolvedBody = nullptr;
    void* mResolvedMap = nullptr;
    KoDbShHistory* mHistory = nullptr;
    bool mBrep = false;
    std::uint32_t mNodeId = 0;
    std::uint32_t mStepId = 0;
};

/// Appends the modeler part of every sub-entity of a set, in order, when the set resolves and is not empty; otherwise
/// appends nothing and tells nothing.
KODB_API void collectSubentEntities(KoDbShSubents& set, Darray& entities);

/// The sub-entity id of a solid that a modeler entity of its body stands for. A solid with a history answers through
/// it, with the id of the part of the primitive that named the entity (its primitive index folded in), and the null
/// id when the history does not open or no primitive named it; any other solid answers its own internalSubentId.
KODB_API KoDbSubentId internalSubentId(const KoDb3dSolid* solid, void* entity);
