#include <kodb/database/entities/alignment.h>
#include <kodb/runtime/classes/rx_registration.h>

// The alignments of curves, of entities taken apart into curves and of block references are defined with the
// curves and the block references, whose classes they read.

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAlignment, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbCurveAlignment, KoDbAlignment)
KORX_CONS_DEFINE_MEMBERS(KoDbEntAlignment, KoDbAlignment)
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRefAlignment, KoDbAlignment)

KoDbAlignment::~KoDbAlignment() = default;
