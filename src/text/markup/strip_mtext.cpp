#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/markup/scanner.h>
#include <kodb/text/markup/strip_mtext.h>

namespace {

/// Scans contents only as far as the first object that shows a character.
class LeadingCodes : public CMScanner
{
public:
    // The codes and group braces before the first character; a code the scanner does not know ends them too.
    std::size_t length(const char16_t* text)
    {
        std::size_t at = 0;
        for (;;) {
            const std::int32_t before = Count();
            std::int32_t consumed = ScanToken(text + at);
            if (consumed == 0)
                consumed = ScanText(text + at);
            if (consumed == 0 || Count() == before || showsCharacter(Obj(Count() - 1)))
                return at;
            at += static_cast<std::size_t>(consumed);
        }
    }

private:
    static bool showsCharacter(CMObject* object)
    {
        if (MObjectAsText(object) || MObjectAsStack(object) || MObjectAsMIF(object))
            return true;
        const CMToken* token = MObjectAsToken(object);
        return token && (token->Token() == Token_NonDisplayChar || token->Token() == Token_Paragraph);
    }
};

} // namespace

bool stripMText(const char16_t* text, const KoDbObjectId* /*textStyle*/, std::u16string& plainText,
                std::u16string* leadingFormat)
{
    plainText.clear();
    if (leadingFormat)
        leadingFormat->clear();
    if (!text)
        return false;
    plainText = kodb::text::plainText(text);
    if (leadingFormat)
        leadingFormat->assign(text, LeadingCodes().length(text));
    return true;
}
