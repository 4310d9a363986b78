// Lookup actions.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockLookupAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKLOOKUPACTION",
                         .appName = u"Plexibase Classes")

KoDbBlockLookupAction::KoDbBlockLookupAction() : KoDbBlockAction(new KoDbImpBlockLookupAction(this)) {}

KoDbBlockLookupAction::KoDbBlockLookupAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockLookupAction()
{
    (void)name;
    (void)displayLocation;
}

KoDbBlockLookupAction::~KoDbBlockLookupAction() = default;
