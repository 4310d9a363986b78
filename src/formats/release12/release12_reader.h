#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;

namespace kodb::zsf {
class ZsfFileInt;
}

namespace kodb::release12 {

/// Reads a drawing of release 12 or older from its open file into a database made without defaults. In recover
/// mode damaged entity records are skipped and illegal sequences repaired: eFixedAllErrors, with the number of
/// repairs added to fixedCount. eInvalidInput for no database or a file of another layout.
Tarn::ErrorStatus readR12Drawing(KoDbDatabase* database, kodb::zsf::ZsfFileInt* file, bool recover,
                                 std::int32_t& fixedCount);

} // namespace kodb::release12
