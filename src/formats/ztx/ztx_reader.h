#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <string>

class KoDbDatabase;

namespace kodb::ztx {

/// Reads an exchange file into a database that holds nothing yet. On failure `message` says what went wrong and
/// where (the line of a text file, the offset of a binary one); what was read before stays in the database.
Tarn::ErrorStatus readZtxFile(KoDbDatabase& database, const std::u16string& fileName, std::u16string& message);

} // namespace kodb::ztx
