// Linear parameters.

#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockLinearParameter, KoDbBlock2PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKLINEARPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockLinearParameter::KoDbBlockLinearParameter() : KoDbBlock2PtParameter(new KoDbImpBlockLinearParameter(this)) {}

KoDbBlockLinearParameter::~KoDbBlockLinearParameter() = default;
