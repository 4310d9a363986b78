// The protocol of grips that an application adds to the entities of a class.

#include <kodb/database/entities/app_entity_grips.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAppEntityGrips, KoRxProtocolReactor)

KoDbAppEntityGrips::KoDbAppEntityGrips() = default;

KoDbAppEntityGrips::~KoDbAppEntityGrips() = default;
