// PolarStretch actions.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockPolarStretchAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKPOLARSTRETCHACTION",
                         .appName = u"Plexibase Classes")

KoDbBlockPolarStretchAction::KoDbBlockPolarStretchAction() : KoDbBlockAction(new KoDbImpBlockPolarStretchAction(this))
{}

KoDbBlockPolarStretchAction::KoDbBlockPolarStretchAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockPolarStretchAction()
{
    (void)name;
    (void)displayLocation;
}

KoDbBlockPolarStretchAction::~KoDbBlockPolarStretchAction() = default;

KoGePoint2dArray KoDbBlockPolarStretchAction::stretchFrame() const
{
    return KoGePoint2dArray();
}

Tarn::ErrorStatus KoDbBlockPolarStretchAction::setStretchFrame(const KoGePoint2dArray& frame)
{
    (void)frame;
    return Tarn::eNotImplementedYet;
}

KoDbObjectIdArray KoDbBlockPolarStretchAction::rotateOnlySelectionSet() const
{
    return KoDbObjectIdArray();
}

Tarn::ErrorStatus KoDbBlockPolarStretchAction::setRotateOnlySelectionSet(const KoDbObjectIdArray& selection)
{
    (void)selection;
    return Tarn::eNotImplementedYet;
}

KoArray<std::uint32_t> KoDbBlockPolarStretchAction::rotateOnlyElementSelectionSet() const
{
    return KoArray<std::uint32_t>();
}
