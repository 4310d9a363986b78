// The text a single-line text shows, and the field that may give it.

#include <kodb/text/entities/text.h>

#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

namespace kodb {

bool holdsFieldCode(const std::u16string& text)
{
    const std::size_t open = text.find(u"%<");
    return open != std::u16string::npos && text.find(u">%", open + 2) != std::u16string::npos;
}

const std::u16string& displayedText(const KoDbImpText& text)
{
    // TODO(fields/objects): a string that is empty, or for which holdsFieldCode holds, is taken from the evaluated
    // text of the text's "TEXT" field, which then becomes the stored string; without the field it is shown as
    // it stands.
    return text.string;
}

Tarn::ErrorStatus storeTextString(KoDbImpText& text, std::u16string string)
{
    if (string.empty()) {
        text.string.clear();
        // The object's field store answers whether there was a field to remove; either way there is none now.
        (void)text.text()->removeField(u"TEXT");
        return Tarn::eOk;
    }
    // TODO(fields/objects): a text with a "TEXT" field keeps the field's evaluated text when the new string is
    // the same text (compared as strings, not by checksum), else sets the field's code from the string and
    // converts a field without child fields to text; a string that holds a complete field code becomes a new
    // "TEXT" field. Until fields exist the string is kept as it stands.
    text.string = std::move(string);
    return Tarn::eOk;
}

} // namespace kodb

Tarn::ErrorStatus KoDbText::convertFieldToText()
{
    const std::u16string shown = kodb::displayedText(*textImp());
    const Tarn::ErrorStatus removed = removeField(u"TEXT");
    if (removed == Tarn::eOk)
        (void)setTextString(shown.c_str());
    return removed;
}

// Without fields on either side the characters decide.
bool KoDbText::hasSameText(const KoDbText& other) const
{
    // TODO(fields/objects): two texts with "TEXT" fields compare the checksums of their field codes with field
    // markers; a text with a field never has the same text as one without.
    return kodb::displayedText(*textImp()) == kodb::displayedText(*other.textImp());
}
