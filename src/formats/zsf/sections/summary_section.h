#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;

namespace kodb::zsf {

class ZsfFileInt;

/// The drawing properties: the seven texts, the hyperlink base, the editing time and the two dates, and the
/// custom properties. A database without summary information writes empty texts.
Tarn::ErrorStatus writeSummarySection(KoDbDatabase& database, ZsfFileInt& file, std::vector<std::uint8_t>& section);
/// Reads them into the database's summary information, made when it has none. Every count is bounded by the
/// bytes there.
Tarn::ErrorStatus readSummarySection(KoDbDatabase& database, ZsfFileInt& file,
                                     const std::vector<std::uint8_t>& section);

} // namespace kodb::zsf
