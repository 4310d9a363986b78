// Rotation parameters.

#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockRotationParameter, KoDbBlock2PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKROTATIONPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockRotationParameter::KoDbBlockRotationParameter()
    : KoDbBlock2PtParameter(new KoDbImpBlockRotationParameter(this))
{}

KoDbBlockRotationParameter::~KoDbBlockRotationParameter() = default;
