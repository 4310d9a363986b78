/*
 * Turns scanned markup into short text that tests can compare as plain strings, and prepares the
 * database and font mapping for tests that need a shape-font style. The list writer walks the
 * objects in order and asks a helper for the argument of a token. The fixture writes its mapping
 * file first and then drops the loaded font lists, which are shared beyond one test, so that later
 * lookups read this file.
 */
#include "markup_test_support.h"

#include "text/markup/mapped_fonts.h"

#include <kodb/symbols/text_styles/text_style_table.h>

#include <sstream>

namespace kodb::test {

namespace {

// The token code decides which class the token is cast to, so a code listed under the wrong case
// would read the object as another type. A code not listed gives an empty string.
std::string tokenArgument(CMToken& token)
{
    std::ostringstream out;
    switch (token.Token()) {
    case Token_Alignment:
    case Token_ColorChange:
    case Token_TrueColorChange: out << static_cast<CMTokenInt&>(token).Value(); break;
    case Token_Height:
    case Token_HeightMultiplier:
    case Token_ObliqueAngle:
    case Token_Tracking:
    case Token_Width: out << static_cast<CMTokenReal&>(token).Value(); break;
    case Token_FontName: {
        auto& font = static_cast<CMTokenFontName&>(token);
        out << narrow(font.Text()) << ",b" << font.IsBold() << ",i" << font.IsItalic() << ",c" << font.CharSet() << ",p"
            << font.PitchAndFamily();
        break;
    }
    case Token_FontFile: {
        auto& font = static_cast<CMTokenFontFile&>(token);
        out << narrow(font.Text());
        if (font.hasCharSet())
            out << ",c" << font.CharSet();
        break;
    }
    case Token_Stack: {
        auto& stack = static_cast<CMTokenStack&>(token);
        out << narrow(stack.Text()) << "," << stack.Scale();
        break;
    }
    case Token_NonDisplayChar: out << narrow(static_cast<CMTokenText&>(token).Text()); break;
    case Token_MIF: out << narrow(static_cast<CMTokenMIF&>(token).Text()); break;
    // Parts follow each other without a separator: first indent -1.5, left indent 2 and tabs 3 and
    // 6 give "i-1.5l2t2/3/6", where the 2 after "t" is the tab count.
    case Token_ParaChange: {
        auto& change = static_cast<CMTokenParaChange&>(token);
        if (change.hasFirstIndent())
            out << "i" << change.FirstIndent();
        if (change.hasLeftIndent())
            out << "l" << change.LeftIndent();
        if (change.hasTabs()) {
            out << "t" << change.TabCount();
            for (std::int32_t i = 0; i < change.TabCount(); ++i)
                out << "/" << change.tab(i);
        }
        break;
    }
    default: break;
    }
    return out.str();
}

} // namespace

std::string describeMarkup(const CMObArray& list)
{
    std::string out;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        if (!out.empty())
            out += ' ';
        CMObject* object = list.Obj(i);
        if (!object) {
            out += "null";
        } else if (MObjectAsGroupStart(object)) {
            out += '{';
        } else if (MObjectAsGroupStop(object)) {
            out += '}';
        } else if (CMText* text = MObjectAsText(object)) {
            out += "T:" + narrow(text->Text());
        } else if (CMToken* token = MObjectAsToken(object)) {
            std::string name = narrow(CMToken::TokenName(token->Token()));
            // Cuts the six characters of "Token_" off the name; substr would throw on a name
            // shorter than that.
            out += name.substr(6);
            const std::string argument = tokenArgument(*token);
            if (!argument.empty())
                out += ":" + argument;
        }
    }
    return out;
}

void RtfStyleTest::SetUp()
{
    host.addSearchFolder(folder.path(""));
    (void)folder.write("MTEXTMAP.INI", "[SHX Map]\ntxt.shx=Arial,0,0,0,32\n");
    dbmtexti::UnloadMappedFonts();
    auto* style = new KoDbTextStyleTableRecord;
    ASSERT_EQ(style->setFileName(u"txt"), Tarn::eOk);
    styleId = add(style);
}

// Drops the lists read from this test's folder, so the next test does not map fonts by them.
void RtfStyleTest::TearDown()
{
    dbmtexti::UnloadMappedFonts();
}

} // namespace kodb::test
