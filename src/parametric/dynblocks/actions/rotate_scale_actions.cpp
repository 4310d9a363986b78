// Rotate and Scale actions.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockRotateAction, KoDbBlockActionWithBasePt, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKROTATEACTION",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockScaleAction, KoDbBlockActionWithBasePt, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKSCALEACTION",
                         .appName = u"Plexibase Classes")

KoDbBlockRotateAction::KoDbBlockRotateAction() : KoDbBlockActionWithBasePt(new KoDbImpBlockRotateAction(this)) {}

KoDbBlockRotateAction::KoDbBlockRotateAction(const KoString& name, const KoGePoint3d& displayLocation,
                                             const KoGePoint3d& basePoint)
    : KoDbBlockRotateAction()
{
    (void)name;
    (void)displayLocation;
    (void)basePoint;
}

KoDbBlockRotateAction::~KoDbBlockRotateAction() = default;

KoDbBlockScaleAction::KoDbBlockScaleAction() : KoDbBlockActionWithBasePt(new KoDbImpBlockScaleAction(this)) {}

KoDbBlockScaleAction::KoDbBlockScaleAction(const KoString& name, const KoGePoint3d& displayLocation,
                                           const KoGePoint3d& basePoint)
    : KoDbBlockScaleAction()
{
    (void)name;
    (void)displayLocation;
    (void)basePoint;
}

KoDbBlockScaleAction::~KoDbBlockScaleAction() = default;
