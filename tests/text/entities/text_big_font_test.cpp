// Texts of old drawings in a double-byte code page, drawn with a big font: the second half of an escape becomes
// the code that the shape engine draws.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/text/entities/text.h>

#include "support/shape_font_builder.h"
#include "text/entities/text_imp.h"
#include "text_fixture.h"

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

TEST_F(TextTest, BigFontEscapesOfOldDoubleByteDrawingsAreRepaired)
{
    // Escapes from 0xA1, which the Japanese code page does not lead with.
    B::write(mFolder / "kojpn.shx",
             B::bigFont({B::description(8, 0, 0, {8}), ShapeDefinition{0x82A0, "", {0x10, 0}}}, 8, {{0xA1, 0xA1}}));
    {
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(mStyle, KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        ASSERT_EQ(style->setBigFontFileName(u"kojpn.shx"), Tarn::eOk);
    }
    struct Case
    {
        std::u16string read;
        std::u16string repaired;
    };
    // A double-byte code that the code page lacks was read as a user-defined character.
    char16_t userDefined = 0;
    ASSERT_TRUE(KoCodePage::UnicodeForUserDefinedDBCS(userDefined, 0xF040, 932));
    // After the escape: a character of the code page becomes its code, of two bytes or one; a user-defined
    // character its double-byte code; a byte stays; a character that follows no escape stays.
    for (const Case& c : {Case{u"A\u00A1\u3042", u"A\u00A1\u82A0"}, Case{u"\u00A1\uFF71", u"\u00A1\u00B1"},
                          Case{std::u16string(u"\u00A1") + userDefined, u"\u00A1\uF040"}, Case{u"\u00A1B", u"\u00A1B"},
                          Case{u"\u3042", u"\u3042"}}) {
        auto text = makeText(c.read.c_str());
        const KoDbObjectId id = add(text.release());
        KoDbObjectPointer<KoDbText> open(id, KoDb::kForWrite);
        ASSERT_EQ(open.status(), Tarn::eOk);
        open->textImp()->repairBigFontEscapes(932);
        EXPECT_EQ(open->textImp()->string, c.repaired);
    }
}

} // namespace
} // namespace kodb::test
