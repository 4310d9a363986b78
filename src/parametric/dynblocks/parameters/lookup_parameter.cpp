// Lookup parameters.

#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockLookupParameter, KoDbBlock1PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKLOOKUPPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockLookupParameter::KoDbBlockLookupParameter() : KoDbBlock1PtParameter(new KoDbImpBlockLookupParameter(this)) {}

KoDbBlockLookupParameter::~KoDbBlockLookupParameter() = default;
