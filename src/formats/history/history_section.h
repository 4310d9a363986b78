#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbStub;

namespace kodb::history {

/// What the drawing file's saves and reads tell the drawing's history. Each does nothing for a drawing that
/// keeps no history.

/// A save begins: its record is opened.
void beginSave(KoDbDatabase& database);
/// The save wrote an object's record.
void noteWrittenRecord(KoDbDatabase& database, const KoDbStub& stub, const std::uint8_t* bytes, std::size_t size);
/// A read took an object's record from the file.
void noteReadRecord(KoDbDatabase& database, const KoDbStub& stub, const std::uint8_t* bytes, std::size_t size);
/// Every object is written: the change records of the save are added.
void recordObjectsOfSave(KoDbDatabase& database);
/// The revision history section: three leading values, the control word and, while kept, the history.
Tarn::ErrorStatus writeSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                               std::vector<std::uint8_t>& bytes);
/// Reads the section; a damaged history is dropped and the drawing read without it.
void readSection(KoDbDatabase& database, const std::vector<std::uint8_t>& bytes);
/// The save is over, whatever its outcome.
void endSave(KoDbDatabase& database);

} // namespace kodb::history
