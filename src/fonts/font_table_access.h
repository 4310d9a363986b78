#pragma once

#include "fonts/font_record.h"
#include "fonts/font_resolution.h"

#include <cstdint>
#include <string>
#include <vector>

class KoDbDatabase;

namespace kodb {

// What the fonts ask of a drawing's font table and text style table. Defined with the text styles.

/// The index of the font record of that file name (letter case aside) in the database's font table, with the
/// record's entry; the cached font index is tried first and follows a hit. -1 when there is none.
std::int32_t findFontRecord(const std::u16string& fileName, fs_ent& entry, KoDbDatabase* database);
/// Appends a loaded font to the database's font table, with the name that was asked for (none when empty).
void recordFontInTable(KoDbDatabase* database, const fs_ent& entry, const std::u16string& requestedName);
/// The file under which a font was loaded that was asked for by one of the names (letter case aside); empty when
/// no record of the database's font table was asked for by any of them.
std::u16string fileLoadedForRequest(KoDbDatabase* database, const std::vector<std::u16string>& names);
/// Reads text style number index of the database into the legacy text-style record; false when there is none.
bool readTextStyle(KoDbDatabase* database, std::int32_t index, ts_rec_struc& style);

} // namespace kodb
