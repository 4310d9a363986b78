#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <string>
#include <vector>

class KoDbDatabase;

namespace kodb {
class HeldException;
} // namespace kodb

namespace kodb::ztx {

/// Reads an exchange file into a database that holds nothing yet. On failure `message` says what went wrong and
/// where (the line of a text file, the offset of a binary one); what was read before stays in the database.
///
/// A file whose entities come before any header holds entities alone: they are read into a new drawing's
/// contents under new handles, references between them following. With otherDatabase the tables of blocks,
/// linetypes, layers, text and dimension styles and applications of that database are first merged into the one
/// read; with replaceDatabase as well, the entities are read into otherDatabase itself, and a read that fails
/// takes them out of it again. Both matter only for such files. `notes` receives the messages of things the read
/// passed over or mended without stopping. withProgressMeter asks the host for a meter of its own for this read, a
/// step for each record. An event listener that throws does not stop the read: its exception is kept in `held`
/// for the caller to pass on once its own work after the read is done, or without one goes on when the read ends.
Tarn::ErrorStatus readZtxFile(KoDbDatabase& database, const std::u16string& fileName, std::u16string& message,
                              KoDbDatabase* otherDatabase = nullptr, bool replaceDatabase = false,
                              std::vector<std::u16string>* notes = nullptr, bool withProgressMeter = false,
                              HeldException* held = nullptr);

} // namespace kodb::ztx
