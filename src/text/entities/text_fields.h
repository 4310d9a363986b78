#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <string>

class KoDbImpText;

namespace kodb {

// A text whose string holds field codes shows the text of its field, stored under "TEXT".

/// Whether the string holds "%<" with ">%" after it.
bool holdsFieldCode(const std::u16string& text);
/// The text a text shows: its stored string, or the evaluated text of its field.
const std::u16string& displayedText(const KoDbImpText& text);
/// Stores a string whose escapes are resolved already, keeping the field in step: an empty string removes the
/// field, a string with field codes becomes the field's code. The field update's status, else eOk.
Tarn::ErrorStatus storeTextString(KoDbImpText& text, std::u16string string);

} // namespace kodb
