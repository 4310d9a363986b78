// The persistent sub-entity protocol of entities that stand at one place: points, texts and block references.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/entities/planar/point.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "parametric/assoc/protocols/protocol_support.h"

using namespace kodb::assoc;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAssocPointBasedPersSubentIdPE, KoDbAssocPersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocPointSubentIdPE, KoDbAssocPointBasedPersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocTextPersSubentIdPE, KoDbAssocPointBasedPersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocMTextPersSubentIdPE, KoDbAssocPointBasedPersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocBlockReferncePersSubentIdPE, KoDbAssocPointBasedPersSubentIdPE)

KoDbAssocPersSubentId* KoDbAssocPointBasedPersSubentIdPE::createNewPersSubent(KoDbEntity*, const KoDbSubentId& subentId)
{
    return subentId.type() == KoDb::kSubentVertex ? new KoDbAssocSimplePersSubentId(subentId) : nullptr;
}

Tarn::ErrorStatus KoDbAssocPointBasedPersSubentIdPE::getAllSubentities(const KoDbEntity*, KoDb::SubentType subentType,
                                                                       KoArray<KoDbSubentId>& allSubentIds)
{
    SubentIdListing listed;
    if (subentType == KoDb::kSubentVertex)
        listed.add(vertexId(kStartVertex));
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus
KoDbAssocPointBasedPersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity*, const KoArray<int>& indices,
                                                                const KoGeVector3d& offset,
                                                                KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    appendMove(transInfos, vertexId(kStartVertex), KoGeMatrix3d::translation(offset));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocPointBasedPersSubentIdPE::getSubentTransFromGripPoints(
    const KoDbEntity* entity, const KoArray<void*>& gripAppData, const KoGeVector3d& offset,
    KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    return getSubentTransFromGripPoints(entity, gripKinds(gripAppData), offset, transInfos);
}

Tarn::ErrorStatus KoDbAssocPointBasedPersSubentIdPE::getSubentTransFromStretchPoints(
    const KoDbEntity* entity, const KoArray<int>& indices, const KoGeVector3d& offset,
    KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    return getSubentTransFromGripPoints(entity, indices, offset, transInfos);
}

// The point of each class, for any vertex id.
#define KODB_ASSOC_POINT_ACCESS(PROTOCOL, ENTITY, GETTER, SETTER)                                         \
    Tarn::ErrorStatus PROTOCOL::getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId&, \
                                                           KoGePoint3d& vertexPosition)                   \
    {                                                                                                     \
        const ENTITY* typed = ENTITY::cast(entity);                                                       \
        if (!typed)                                                                                       \
            return Tarn::eNotThatKindOfClass;                                                             \
        vertexPosition = typed->GETTER();                                                                 \
        return Tarn::eOk;                                                                                 \
    }                                                                                                     \
    Tarn::ErrorStatus PROTOCOL::setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId&,       \
                                                           const KoGePoint3d& newVertexPosition)          \
    {                                                                                                     \
        ENTITY* typed = ENTITY::cast(entity);                                                             \
        return typed ? typed->SETTER(newVertexPosition) : Tarn::eNotThatKindOfClass;                      \
    }

KODB_ASSOC_POINT_ACCESS(KoDbAssocPointSubentIdPE, KoDbPoint, position, setPosition)
KODB_ASSOC_POINT_ACCESS(KoDbAssocTextPersSubentIdPE, KoDbText, position, setPosition)
KODB_ASSOC_POINT_ACCESS(KoDbAssocMTextPersSubentIdPE, KoDbMText, location, setLocation)
KODB_ASSOC_POINT_ACCESS(KoDbAssocBlockReferncePersSubentIdPE, KoDbBlockReference, position, setPosition)

#undef KODB_ASSOC_POINT_ACCESS
