// The sub-entities that a history operation works on, and the node they resolve to.

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "entities/modeler_base/modeler_calls.h"

// Keeps the sub-entity ids an operation was given, with the body and map they came from, and turns
// them into modeler entities on demand. The accessors that need a body or an entity go through
// resolve() first, which leaves its outcome in mResolvedBody and mResolvedMap so that later calls
// need no new lookup. Plain ids resolve to the body and map given at construction; complex ids
// lead to a node of mHistory, which is handed the set to resolve.
KoDbShSubents::KoDbShSubents(BODY* body, void* subentMap, KoDbSubentId* first, bool edgesToo)
    : mBody(body), mSubentMap(subentMap), mIds(0, 8), mEdgesToo(edgesToo)
{
    if (first)
        (void)mIds.append(first);
}

KoDbShSubents::KoDbShSubents(BODY* body, void* subentMap, const KoArray<KoDbSubentId*>& ids, bool edgesToo)
    : mBody(body), mSubentMap(subentMap), mIds(ids), mEdgesToo(edgesToo)
{}

bool KoDbShSubents::isComplex() const
{
    return !mIds.isEmpty() && mIds[0] && KoDbShHistory::isComplexIndex(*mIds[0]);
}

void KoDbShSubents::setResolved(BODY* body, void* subentMap)
{
    mResolvedBody = body;
    mResolvedMap = subentMap;
}

void KoDbShSubents::setNode(std::uint32_t nodeId, std::uint32_t stepId, bool brep)
{
    mNodeId = nodeId;
    mStepId = stepId;
    mBrep = brep;
}

// One body and one map serve the whole set, so the ids must agree in kind and in primitive index:
// indices 2 and 2 pass, 2 and 3 give eInvalidInput. An empty set succeeds with nothing looked up.
Tarn::ErrorStatus KoDbShSubents::resolve()
{
    if (mIds.isEmpty() || (mResolvedBody && mResolvedMap))
        return Tarn::eOk;
    const bool complex = isComplex();
    const std::int32_t primitive = complex ? KoDbShHistory::primitiveIndex(*mIds[0]) : 0;
    for (std::int32_t i = 0; i < mIds.length(); ++i) {
        if (!mIds[i] || KoDbShHistory::isComplexIndex(*mIds[i]) != complex ||
            KoDbShHistory::primitiveIndex(*mIds[i]) != primitive)
            return Tarn::eInvalidInput;
    }
    if (!complex) {
        mResolvedBody = mBody;
        mResolvedMap = mSubentMap;
        return Tarn::eOk;
    }
    if (!mHistory)
        return Tarn::eInvalidInput;
    KoDbShHistoryNode* node = nullptr;
    const KoDbSubentId nodeId(KoDb::kSubentOfClass, primitive);
    if (primitive < 1 || mHistory->getNodeAtSubentPath(nodeId, KoDb::kForRead, node) != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (auto* primitive = KoDbShPrimitive::cast(node)) {
        primitive->resolve(*this);
        setNode(node->nodeId(), node->stepId(), KoDbShBrep::cast(node) != nullptr);
    }
    // A node with a null object id is not resident in a database, so there is no open to undo.
    if (!node->objectId().isNull())
        (void)node->close();
    return mResolvedBody && mResolvedMap ? Tarn::eOk : Tarn::eInvalidInput;
}

BODY* KoDbShSubents::resolvedBody()
{
    return resolve() == Tarn::eOk ? mResolvedBody : nullptr;
}

bool KoDbShSubents::edgesToo()
{
    return resolve() == Tarn::eOk && !mIds.isEmpty() && mEdgesToo;
}

ENTITY* KoDbShSubents::entityAt(std::int32_t index)
{
    if (resolve() != Tarn::eOk || index < 0 || index >= mIds.length() || !mResolvedMap)
        return nullptr;
    // Works on a copy: the stored id keeps its primitive index, which resolve() reads, while the
    // node's map is asked without it.
    KoDbSubentId id = *mIds[index];
    KoDbShHistory::stripPrimitiveIndex(id);
    return kodb::modelerSubentOfId(mResolvedMap, reinterpret_cast<ENTITY*>(mResolvedBody), id);
}

Tarn::ErrorStatus KoDbShSubents::entities(Darray& entities)
{
    if (const Tarn::ErrorStatus status = resolve(); status != Tarn::eOk)
        return status;
    collectSubentEntities(*this, entities);
    return Tarn::eOk;
}

void collectSubentEntities(KoDbShSubents& set, Darray& entities)
{
    if (set.length() == 0 || set.resolve() != Tarn::eOk)
        return;
    // Ids that find nothing are passed over, so the list can be shorter than the set.
    for (std::int32_t i = 0; i < set.length(); ++i)
        if (ENTITY* entity = set.entityAt(i))
            (void)entities.add(entity);
}
