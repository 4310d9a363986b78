#pragma once

#include <kodb/symbols/text_styles/font_table.h>

#include "fonts/font_record.h"

namespace kodb {

/// Fills a font record, open for write, from a loaded font: its name is the entry's file.
Tarn::ErrorStatus setFontRecordFromEntry(KoDbFontTableRecord& record, const fs_ent& entry);
/// Fills a loaded-font entry from a font record.
void fontEntryFromRecord(const KoDbFontTableRecord& record, fs_ent& entry);

} // namespace kodb
