#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;
class KoDbDatabaseSummaryInfo;

namespace kodb::ztx {

class ZtxOutFiler;
class KoDbZtxinParser;

/// A text of the header section with the code page it belongs to (a code-page id; 0 for none).
struct HeaderText
{
    const char16_t* text = nullptr;
    std::int32_t codePage = 0;
};

/// Writes a header text item: group 9 with the name, then group 1 with the text (empty for none). A text with a
/// code page of its own reaches files before UTF-8 in that code page.
void writeZtxHeaderText(ZtxOutFiler& filer, const char16_t* name, const HeaderText& value);

/// The drawing's summary information as pseudo header variables: each of the seven texts that is not empty, then
/// every custom property whose tag or value is not empty as a tag and a value. Answers the filer's status.
Tarn::ErrorStatus writeZtxSummaryInfo(ZtxOutFiler& filer, const KoDbDatabaseSummaryInfo& info);

/// Reads the summary variables that stand at the parser's place into the database's summary information, up to
/// the first group that is not one of them, which is left to be read next. eInvalidResBuf when a name is not
/// followed by its text, or a tag by its value pair.
Tarn::ErrorStatus readZtxSummaryInfo(KoDbDatabase& database, KoDbZtxinParser& parser);

/// Whether a file of this version carries the summary variables after its $ZSFCODEPAGE: those between the 2000
/// series and the 2004 series do not.
bool ztxCarriesSummaryInfo(std::int32_t version);

} // namespace kodb::ztx
