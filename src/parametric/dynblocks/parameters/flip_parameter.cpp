// Flip parameters.

#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockFlipParameter, KoDbBlock2PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKFLIPPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockFlipParameter::KoDbBlockFlipParameter() : KoDbBlock2PtParameter(new KoDbImpBlockFlipParameter(this)) {}

KoDbBlockFlipParameter::~KoDbBlockFlipParameter() = default;
