#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_text.h"
#include "support/test_host.h"

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/platform/files/path.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The same host as the other modeler tests: the modeler module, once chosen, stays the one.
class ObjectModelerHost : public kodb::test::TestHost
{
public:
    std::int32_t modelerKind() override { return 2; }
};

std::string fileText(const char16_t* path)
{
    const std::u16string wide(path);
    std::ifstream in(std::string(wide.begin(), wide.end()));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the modeler's text-form files in the temporary folder.
std::set<std::string> modelerScratchFiles()
{
    const std::u16string folder = kodb::platform::temporaryFolder();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(folder.begin(), folder.end()))) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("ACIS") && name.ends_with(".tmp"))
            names.insert(name);
    }
    return names;
}

TEST(ModelerText, TheTextFormsFileGoesWhenTheProcessEndsAndOnlyThen)
{
    // A process that made the file and ends without cleaning up takes it with it.
    unlinkAcisTmpFileName();
    const std::set<std::string> before = modelerScratchFiles();
    EXPECT_EXIT(
        {
            const char16_t* path = kodb::ensureModelerTemporaryFile();
            std::exit(path && modelerScratchFiles().size() == before.size() + 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(modelerScratchFiles(), before);
    // A process forked from the maker leaves the maker's file alone.
    ASSERT_NE(kodb::ensureModelerTemporaryFile(), nullptr);
    const std::set<std::string> made = modelerScratchFiles();
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
    EXPECT_EQ(modelerScratchFiles(), made);
}

TEST(ModelerText, TheScrambleIsItsOwnInverseAndLeavesSpaces)
{
    std::u16string text = u"106 0 1 0\t~!";
    const std::u16string original = text;
    kodb::scrambleModelerText(text.data());
    EXPECT_NE(text, original);
    EXPECT_EQ(text[3], u' ');
    EXPECT_EQ(text[text.size() - 1], u'~');
    kodb::scrambleModelerText(text.data());
    EXPECT_EQ(text, original);
    kodb::tabsToSpaces(text.data());
    EXPECT_EQ(text[9], u' ');
    std::u16string numbers = u",1,5 a,b 2,";
    kodb::decimalCommasToPoints(numbers.data(), static_cast<std::int32_t>(numbers.size()));
    EXPECT_EQ(numbers, u",1.5 a,b 2,");
}

// The text reaches the modeler's file unscrambled, its lines joined and its decimal commas made points; without
// a modeler that can restore it, the read says so.
TEST(ModelerText, ReadingTheTextFillsTheModelersFile)
{
    ObjectModelerHost host;
    std::u16string first = u"106 0 1,5";
    std::u16string last = u"end";
    kodb::scrambleModelerText(first.data());
    kodb::scrambleModelerText(last.data());
    resbuf* chain = koutBuildList(70, 1, 3, first.c_str(), 1, u"", 1, last.c_str(), 0, u"NEXT", RTNONE);
    ASSERT_NE(chain, nullptr);
    BagInFiler in(chain, nullptr);
    ENTITY* body = reinterpret_cast<ENTITY*>(&host);
    EXPECT_EQ(kodb::ztxInModelerText(&in, body), Tarn::eCannotRestoreFromAcisFile);
    EXPECT_EQ(body, nullptr);
    const char16_t* kept = kodb::ensureModelerTemporaryFile();
    ASSERT_NE(kept, nullptr);
    const std::u16string file(kept);
    EXPECT_EQ(fileText(file.c_str()), "106 0 1.5\nend\n");
    (void)koutRelRb(chain);

    resbuf* wrong = koutBuildList(70, 5, RTNONE);
    BagInFiler bad(wrong, nullptr);
    EXPECT_EQ(kodb::ztxInModelerText(&bad, body), Tarn::eGeneralModelingFailure);
    (void)koutRelRb(wrong);
    unlinkAcisTmpFileName();
    EXPECT_FALSE(kodb::platform::pathExists(file));
}

TEST(ModelerText, WritingAsksTheModelerFirst)
{
    ObjectModelerHost host;
    BagOutFiler out;
    EXPECT_EQ(kodb::ztxOutModelerText(&out, nullptr, nullptr), Tarn::eGeneralModelingFailure);
    resbuf* chain = out.getResBufChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->restype, 70);
    EXPECT_EQ(chain->rbnext, nullptr);
    (void)koutRelRb(chain);
}

} // namespace
