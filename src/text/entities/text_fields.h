#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>

class KoDbField;
class KoDbObject;

class KoDbImpText;

namespace kodb {

// A text whose string holds field codes shows the text of its field, stored under "TEXT".

/// Whether the string holds "%<" with ">%" after it.
bool holdsFieldCode(const std::u16string& text);
/// The text a text shows: its stored string, or, while the string is empty or holds field codes, the evaluated text
/// of its field, which becomes the string. A field that stands for a definition's text ("KOFD_FIELDTEXT_ATTDEF")
/// is passed over. With `shownField`, the field whose text is shown stays open for read there (null when none);
/// the caller closes it through the text field link.
const std::u16string& displayedText(const KoDbImpText& text, KoDbField** shownField = nullptr);
/// Stores a string whose escapes are resolved already, keeping the field in step: an empty string removes the
/// field, a string with field codes becomes the field's code. The field update's status, else eOk.
Tarn::ErrorStatus storeTextString(KoDbImpText& text, std::u16string string);
/// A "TEXT" field without child fields is removed and its evaluated text kept as the string: the removal's status,
/// eOk when there is no such field.
Tarn::ErrorStatus dissolveTextField(KoDbImpText& text);
/// Whether two field-text checksums are the same, within the rounding of their sums.
bool sameFieldChecksum(double a, double b);
/// Before a text is written to a file: a text with a "TEXT" field records on the field the checksum of the string
/// written (of its code-page form in a binary file before wide characters).
void recordFieldChecksum(const KoDbImpText& text, std::int32_t version, bool binaryFile);
/// After a text was read from a file: a stored string whose checksum is neither the recorded one nor that of the
/// field's text was edited by a program that does not know fields; it becomes the field's code, and a field
/// without child fields then goes. The recorded checksum is taken off the field either way.
void checkFieldChecksum(KoDbImpText& text, std::int32_t version, bool binaryFile);
/// The Windows code page that the object's "TarnStringInfo" extended data names under "MIFCodePage": the page a
/// file before wide characters gave its texts in. 0 without the mark or for a page that is not supported.
std::int32_t recordedCodePage(const KoDbObject& object);
/// Turns the "\U+" and "\M+" escapes of a text into the characters they stand for.
void resolveFieldEscapes(std::u16string& text);

} // namespace kodb
