// Block representations.

#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/references/reference_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentation, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationContext, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationEquivalence, KoRxProtocolReactor)

KoDbBlockRepresentation::KoDbBlockRepresentation() : mImp(new KoDbImpBlockRepresentation(this)) {}

KoDbBlockRepresentation::~KoDbBlockRepresentation()
{
    delete mImp;
}

KoDbBlockRepresentationContext::KoDbBlockRepresentationContext() : mImp(new KoDbImpBlockRepresentationContext(this)) {}

KoDbBlockRepresentationContext::KoDbBlockRepresentationContext(KoDbBlockReference* reference)
    : KoDbBlockRepresentationContext()
{
    (void)reference;
}

KoDbBlockRepresentationContext::~KoDbBlockRepresentationContext()
{
    delete mImp;
}

KoDbBlockRepresentationEquivalence::~KoDbBlockRepresentationEquivalence() = default;

KoDbBlockRepresentationEquivalence::KoDbBlockRepresentationEquivalence() = default;

Tarn::ErrorStatus KoDbBlockRepresentationContext::getEntitiesForObject(KoDbObjectId originalId, KoDb::OpenMode mode,
                                                                       bool openErased, KoArray<KoDbEntity*>& entities)
{
    (void)originalId;
    (void)mode;
    (void)openErased;
    (void)entities;
    return Tarn::eNotImplementedYet;
}
