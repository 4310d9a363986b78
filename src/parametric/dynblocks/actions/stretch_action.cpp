// Stretch actions.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockStretchAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKSTRETCHACTION",
                         .appName = u"Plexibase Classes")

KoDbBlockStretchAction::KoDbBlockStretchAction() : KoDbBlockAction(new KoDbImpBlockStretchAction(this)) {}

KoDbBlockStretchAction::KoDbBlockStretchAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockStretchAction()
{
    (void)name;
    (void)displayLocation;
}

KoDbBlockStretchAction::~KoDbBlockStretchAction() = default;

KoGePoint2dArray KoDbBlockStretchAction::stretchFrame() const
{
    return KoGePoint2dArray();
}

Tarn::ErrorStatus KoDbBlockStretchAction::setStretchFrame(const KoGePoint2dArray& frame)
{
    (void)frame;
    return Tarn::eNotImplementedYet;
}
