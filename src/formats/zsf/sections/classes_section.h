#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <map>
#include <span>
#include <vector>

class KoDbDatabase;
class KoDbStub;

namespace kodb::zsf {

/// The numbers under which objects of built-in classes are written into a file of an older format, where those
/// classes did not have fixed numbers yet: fixed number to file number.
using ClassRenumbering = std::map<std::int32_t, std::int32_t>;

/// Gives every class of the objects in memory its number in the drawing and counts their instances, so that the
/// classes section can list them before the objects are written. `stubs`, when not empty, are every stub of the
/// database's handle table in handle order, taken since its last addition; otherwise the table is walked.
void numberClassesForSave(KoDbDatabase& database, std::span<KoDbStub* const> stubs = {});

/// The classes section for a format version, framed. noInputFile tells that the database was not read from a
/// file. For versions 21 and 23 the built-in classes that those formats number like other classes get numbers
/// from the next free one on; renumbering receives them. `stubs` as for numberClassesForSave.
Tarn::ErrorStatus writeClassesSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                      bool noInputFile, std::vector<std::uint8_t>& section,
                                      ClassRenumbering& renumbering, std::span<KoDbStub* const> stubs = {});

/// Reads the classes section into the database's class numbers: each class is bound to its run-time class by
/// name, or kept as a placeholder for a class that no module defines. Numbers below 500 and numbers taken
/// already are passed over.
Tarn::ErrorStatus readClassesSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                     const std::vector<std::uint8_t>& section, bool checkCrc);

} // namespace kodb::zsf
