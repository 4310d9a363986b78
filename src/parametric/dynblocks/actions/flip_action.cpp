// Flip actions.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockFlipAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKFLIPACTION",
                         .appName = u"Plexibase Classes")

KoDbBlockFlipAction::KoDbBlockFlipAction() : KoDbBlockAction(new KoDbImpBlockFlipAction(this)) {}

KoDbBlockFlipAction::KoDbBlockFlipAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockFlipAction()
{
    (void)name;
    (void)displayLocation;
}

KoDbBlockFlipAction::~KoDbBlockFlipAction() = default;
