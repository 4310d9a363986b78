#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/entities/match_properties.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbEcsPE, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbEntityEcsPE, KoDbEcsPE)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbSubentXformationPE, KoRxObject)

KoDbEcsPE::~KoDbEcsPE() = default;
KoDbSubentXformationPE::~KoDbSubentXformationPE() = default;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbPropertyFilterCustomizationPE, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbMatchProperties, KoRxObject)

KoDbMatchProperties::~KoDbMatchProperties() = default;

KoDbPropertyFilterCustomizationPE::~KoDbPropertyFilterCustomizationPE() = default;

// The entity system of an entity, which reads the classes of curves, references and texts, is defined with the
// texts.

Tarn::ErrorStatus KoDbEntityEcsPE::getSubentEcs(KoDbEntity*, const KoDbFullSubentPath&, KoGePoint3d&, KoGeMatrix3d&)
{
    return Tarn::eNotImplementedYet;
}
