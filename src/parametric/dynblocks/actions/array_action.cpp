// Array actions.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockArrayAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKARRAYACTION",
                         .appName = u"Plexibase Classes")

KoDbBlockArrayAction::KoDbBlockArrayAction() : KoDbBlockAction(new KoDbImpBlockArrayAction(this)) {}

KoDbBlockArrayAction::KoDbBlockArrayAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockArrayAction()
{
    (void)name;
    (void)displayLocation;
}

KoDbBlockArrayAction::~KoDbBlockArrayAction() = default;
