// Insertion points of dynamic blocks.

#include <kodb/parametric/dynblocks/insertion_points.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockInsertionPoints, KoRxProtocolReactor)

KoDbBlockInsertionPoints::KoDbBlockInsertionPoints() = default;

KoDbBlockInsertionPoints::~KoDbBlockInsertionPoints() = default;
