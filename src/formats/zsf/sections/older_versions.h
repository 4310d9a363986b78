#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;

namespace kodb::zsf {

/// Before a save to a version older than the current one: every object may hand its place to what the older
/// release can read, and the values the older format has no place for are parked in the drawing (the header's,
/// and, before 22, the auxiliary header's in the xrecord "AuxHdrRndTripData"). Runs inside the save's
/// transaction, which undoes all of it when the save ends. A failure on one object leaves it as it was. An exchange
/// write keeps the dictionaries' long keys in no round-trip data. Fails, and the write must not go on, when the
/// classification tables cannot be carried onto their objects.
Tarn::ErrorStatus prepareForOlderVersion(KoDbDatabase& database, KoDb::KoDbZsfVersion version, bool exchange = false);
void createAuxHeaderRoundTripData(KoDbDatabase& database, KoDb::KoDbZsfVersion version);

/// Takes back the auxiliary header's values that a save for a format before 22, which has no auxiliary header,
/// left in the xrecord "AuxHdrRndTripData" of the named-objects dictionary, and removes the entry. A block
/// shorter than its 100 bytes is passed over; its flag word counts only when its checksum matches.
void processAuxHeaderRoundTripData(KoDbDatabase& database);

/// After a read of a drawing older than the 2000 format, with every object in memory: the dictionaries take the
/// long keys that their round-trip data kept back.
void restoreLongDictionaryNames(KoDbDatabase& database);

} // namespace kodb::zsf
