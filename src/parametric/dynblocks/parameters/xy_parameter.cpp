// XY parameters.

#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockXYParameter, KoDbBlock2PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKXYPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockXYParameter::KoDbBlockXYParameter() : KoDbBlock2PtParameter(new KoDbImpBlockXYParameter(this)) {}

KoDbBlockXYParameter::~KoDbBlockXYParameter() = default;
