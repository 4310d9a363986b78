// Alignment parameters.

#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockAlignmentParameter, KoDbBlock2PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKALIGNMENTPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockAlignmentParameter::KoDbBlockAlignmentParameter()
    : KoDbBlock2PtParameter(new KoDbImpBlockAlignmentParameter(this))
{}

KoDbBlockAlignmentParameter::~KoDbBlockAlignmentParameter() = default;
