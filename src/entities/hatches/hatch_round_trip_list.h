#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbHatch;
struct resbuf;

namespace kodb {

/// The hatch as the round-trip list "R14_HATCH_DATA" of extended-data items (the caller's, freed with koutRelRb):
/// eOk, or eOutOfMemory when the list reached the 16384 bytes that extended data may hold (the list then ends where
/// it reached them).
Tarn::ErrorStatus hatchRoundTripList(const KoDbHatch& hatch, resbuf*& chain);

} // namespace kodb
