// Visibility parameters.

#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockVisibilityParameter, KoDbBlock1PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKVISIBILITYPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockVisibilityParameter::KoDbBlockVisibilityParameter()
    : KoDbBlock1PtParameter(new KoDbImpBlockVisibilityParameter(this))
{}

KoDbBlockVisibilityParameter::~KoDbBlockVisibilityParameter() = default;
