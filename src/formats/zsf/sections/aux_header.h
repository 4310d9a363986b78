#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;

namespace kodb::zsf {

struct SaveRecord;

/// Counts a save in the record: the save count, the first-save values at a first save, the saves-at-kind entry.
/// Returns the product kind of this save (0 to 5).
std::int32_t countSave(SaveRecord& record, KoDb::KoDbZsfVersion version, std::int32_t maintenance);

/// The auxiliary header of a save: how often and by which kind of product the drawing was saved.
Tarn::ErrorStatus writeAuxHeader(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                 bool fullSave, bool callerFlag, std::vector<std::uint8_t>& section);

/// Fills the save record from the auxiliary header section, or from defaults when the file has none (bytes
/// empty).
void readAuxHeader(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                   const std::vector<std::uint8_t>& section);

/// The product kind the host reports, cached for the process; resetProductCode asks the host again next time.
void resetProductCode();

} // namespace kodb::zsf
