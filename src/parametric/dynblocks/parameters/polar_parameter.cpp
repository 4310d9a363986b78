// Polar parameters.

#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockPolarParameter, KoDbBlock2PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKPOLARPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockPolarParameter::KoDbBlockPolarParameter() : KoDbBlock2PtParameter(new KoDbImpBlockPolarParameter(this)) {}

KoDbBlockPolarParameter::~KoDbBlockPolarParameter() = default;
