// Base-point parameters.

#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockBasepointParameter, KoDbBlock1PtParameter, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKBASEPOINTPARAMETER",
                         .appName = u"Plexibase Classes")

KoDbBlockBasepointParameter::KoDbBlockBasepointParameter()
    : KoDbBlock1PtParameter(new KoDbImpBlockBasepointParameter(this))
{}

KoDbBlockBasepointParameter::~KoDbBlockBasepointParameter() = default;
