#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbMlineStyle;

namespace kodb {

// What the records of a multiline style share: the exchange record and the multiline style file carry the same
// groups.

/// The flag word in the bit order of files, and back.
std::uint16_t toFileFlags(std::uint16_t flags);
std::uint16_t fromFileFlags(std::uint16_t fileFlags);
/// The style's own database, else the given one, else the host's working database.
KoDbDatabase* styleDatabase(const KoDbMlineStyle& style, KoDbDatabase* fallback);
/// The name an element's linetype goes by in a record: the by-block and by-layer names, the record's name, or
/// the continuous linetype's name when the record cannot be read.
std::u16string linetypeName(KoDbDatabase* database, KoDbObjectId id);
/// The linetype of a name in the database, loaded from the host's linetype file when the drawing lacks it.
Tarn::ErrorStatus findLinetype(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id);

} // namespace kodb
