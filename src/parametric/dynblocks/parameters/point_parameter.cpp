// Point parameters.

#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockPointParameter, KoDbBlock1PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKPOINTPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockPointParameter::KoDbBlockPointParameter() : KoDbBlock1PtParameter(new KoDbImpBlockPointParameter(this)) {}

KoDbBlockPointParameter::~KoDbBlockPointParameter() = default;
