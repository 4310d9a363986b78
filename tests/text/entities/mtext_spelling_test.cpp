// The spelling check of MText contents: only runs of plain characters reach the host's check, format codes and
// the look of each run stay as they stand; and the test of contents that are one field alone.

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/text/entities/mtext.h>

#include "fonts/shape_font_fixture.h"
#include "text/entities/mtext/mtext_field_finder.h"
#include "text/entities/mtext/mtext_imp.h"

#include <string>
#include <vector>

namespace kodb::test {
namespace {

class SpellingHost : public FontTestHost
{
public:
    bool hasSpellCheck(const KoDbDatabase*) override { return available; }
    std::int32_t checkSpelling(const KoDbDatabase*, KoString& run) override
    {
        runs.emplace_back(run.kwszPtr());
        if (giveUp)
            return -1;
        std::u16string text = run.kwszPtr();
        if (const std::size_t at = text.find(u"wrod"); at != std::u16string::npos) {
            run = text.replace(at, 4, u"word").c_str();
            return 1;
        }
        return 0;
    }
    bool available = true;
    bool giveUp = false;
    std::vector<std::u16string> runs;
};

std::u16string contentsOf(const KoDbMText& m)
{
    char16_t* text = m.contents();
    std::u16string copy = text;
    delete[] text;
    return copy;
}

TEST(MTextSpelling, RunsOfOneLookAreCheckedAndTheCodesStay)
{
    SpellingHost host;
    KoDbMText m;
    EXPECT_EQ(m.correctSpelling(), 0); // nothing to check
    EXPECT_TRUE(host.runs.empty());
    ASSERT_EQ(m.setContents(u"a wrod {\\Lwrod}\\Pend"), 0);
    EXPECT_EQ(m.correctSpelling(), 0);
    // The underlined run and the next paragraph are runs of their own.
    EXPECT_EQ(host.runs, (std::vector<std::u16string>{u"a wrod ", u"wrod", u"end"}));
    EXPECT_EQ(contentsOf(m), u"a word {\\Lword}\\Pend");
    // A check that gives up changes nothing, nor does a document without one.
    ASSERT_EQ(m.setContents(u"wrod"), 0);
    host.giveUp = true;
    EXPECT_EQ(m.correctSpelling(), 1);
    EXPECT_EQ(contentsOf(m), u"wrod");
    host.giveUp = false;
    host.available = false;
    EXPECT_EQ(m.correctSpelling(), 1);
    EXPECT_EQ(contentsOf(m), u"wrod");
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST(MTextFieldFinder, FindsContentsThatAreOneFieldAlone)
{
    FontTestHost host;
    MTextFieldFinder finder;
    EXPECT_TRUE(finder.target().isNull());
    struct Case
    {
        const char16_t* contents;
        bool single;
    };
    for (const Case c : {Case{u"%<\\KoVar Date>%", true}, Case{u"on %<\\KoVar Date>%", false},
                         Case{u"%<\\KoVar Date>% %<\\KoVar Time>%", false}, Case{u"Date", false}, Case{u"", false}})
        EXPECT_EQ(finder.singleField(c.contents), c.single) << std::string(c.contents, c.contents + 3);
}

} // namespace
} // namespace kodb::test
