// Move actions.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockMoveAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKMOVEACTION",
                         .appName = u"Plexibase Classes")

KoDbBlockMoveAction::KoDbBlockMoveAction() : KoDbBlockAction(new KoDbImpBlockMoveAction(this)) {}

KoDbBlockMoveAction::KoDbBlockMoveAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockMoveAction()
{
    (void)name;
    (void)displayLocation;
}

KoDbBlockMoveAction::~KoDbBlockMoveAction() = default;
