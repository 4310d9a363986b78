#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;

namespace kodb::zsf {

/// Takes back the auxiliary header's values that a save for a format before 22, which has no auxiliary header,
/// left in the xrecord "AuxHdrRndTripData" of the named-objects dictionary, and removes the entry. A block
/// shorter than its 100 bytes is passed over; its flag word counts only when its checksum matches.
void processAuxHeaderRoundTripData(KoDbDatabase& database);

} // namespace kodb::zsf
