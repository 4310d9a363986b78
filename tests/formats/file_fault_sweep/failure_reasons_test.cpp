// A read or save that fails says why in words, and the same fault gives the same status in both formats.

#include <kodb/database/core/database.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "support/temp_folder.h"
#include "support/test_host.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using kodb::test::TempFolder;

namespace {

// Makes reads and saves fail on missing paths, damaged files and names that are folders, then
// checks the returned status and, for reads, the text of the last read message. The damaged inputs
// are mostly cut from a good file that the same test has just saved, so their expected reasons
// follow from its size. The messages come from free functions, not from the database, so each must
// be fetched before another read of the same format replaces it.
class FailureReasons : public ::testing::Test
{
protected:
    kodb::test::TestHost host;
    TempFolder folder;
};

// The text must end in a zero and not be null, since the view measures its length. An empty part
// is found in every text, so such an expectation would prove nothing.
bool contains(const char16_t* text, std::u16string_view part)
{
    return std::u16string_view(text).find(part) != std::u16string_view::npos;
}

} // namespace

TEST_F(FailureReasons, AMissingFileOrFolderGivesOneStatusInBothFormats)
{
    struct Case
    {
        const char* fault;
        std::string zsf, ztx;
    };
    const Case cases[] = {
        {"a missing file", "none.zsf", "none.ztx"},
        {"a missing folder", "missing/none.zsf", "missing/none.ztx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        KoDbDatabase drawing(false, true), exchange(false, true);
        EXPECT_EQ(drawing.readZsfFile(folder.file(c.zsf).c_str()), Tarn::eFileNotFound);
        EXPECT_EQ(exchange.ztxIn(folder.file(c.ztx).c_str()), Tarn::eFileNotFound);
        // Both messages are fetched after both reads, so this also needs the exchange read to
        // leave the drawing format's message standing.
        for (const char16_t* message : {kodbLastZsfReadMessage(), kodbLastZtxReadMessage()}) {
            EXPECT_TRUE(contains(message, u"eFileNotFound (the file or its folder does not exist)"))
                << std::string(message, message + std::char_traits<char16_t>::length(message));
            // The shared start of "none.zsf" and "none.ztx", so one check serves both formats.
            EXPECT_TRUE(contains(message, u"none.z"));
        }
    }
    // A save into a folder that is not there fails alike, and leaves nothing behind.
    KoDbDatabase drawing;
    EXPECT_EQ(drawing.saveAs(folder.file("missing/new.zsf").c_str()), Tarn::eFileNotFound);
    EXPECT_EQ(drawing.ztxOut(folder.file("missing/new.ztx").c_str()), Tarn::eFileNotFound);
    // A writer that created the missing parent folder would fail here even if it answered
    // eFileNotFound.
    EXPECT_FALSE(std::filesystem::exists(folder.path("missing")));
}

TEST_F(FailureReasons, ADrawingFileThatIsNoneSaysWhereTheReadStoppedAndWhy)
{
    KoDbDatabase drawing;
    const std::u16string good = folder.file("good.zsf");
    ASSERT_EQ(drawing.saveAs(good.c_str()), Tarn::eOk);
    std::ifstream in(folder.path("good.zsf"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string third = whole.substr(0, whole.size() / 3);
    struct Case
    {
        const char* fault;
        std::string bytes;
        std::string why;
    };
    // All three give the same status, so only the reason tells them apart. The short inputs are
    // prefixes of a good file: substr(0, 6) must be reported as 6 bytes, and the third is reported
    // by its computed size.
    const Case cases[] = {
        {"no drawing file", std::string(4096, 'x'), "Its first bytes name no release of a drawing file"},
        {"fewer bytes than an opening", whole.substr(0, 6), "The file holds 6 bytes, fewer than the opening"},
        {"a file cut short", third,
         "The file holds " + std::to_string(third.size()) +
             " bytes, from which the maps its opening names cannot be "
             "read: it is cut short or damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::u16string name = folder.write("bad.zsf", c.bytes);
        // Made anew for each case and gone before the next one writes bad.zsf again.
        KoDbDatabase back(false, true);
        const Tarn::ErrorStatus status = back.readZsfFile(name.c_str());
        EXPECT_EQ(status, Tarn::eBadZsfHeader);
        const char16_t* message = kodbLastZsfReadMessage();
        const std::string shown(message, message + std::char_traits<char16_t>::length(message));
        EXPECT_TRUE(contains(message, u"bad.zsf")) << shown;
        EXPECT_TRUE(contains(message, tarnErrorStatusText(status))) << shown;
        EXPECT_TRUE(contains(message, u"at its opening")) << shown;
        EXPECT_NE(shown.find(c.why), std::string::npos) << shown;
    }

    // The next read that succeeds forgets the reason.
    KoDbDatabase again(false, true);
    // Has to follow the loop, whose last failed read left a reason to forget.
    ASSERT_EQ(again.readZsfFile(good.c_str()), Tarn::eOk);
    // EXPECT_STREQ takes no char16_t text, so it is viewed as bytes: an empty message starts with
    // a zero byte and equals "".
    EXPECT_STREQ(reinterpret_cast<const char*>(kodbLastZsfReadMessage()), "");
}

TEST_F(FailureReasons, AnExchangeFileThatIsNoneNamesItsStatusAndWhereTheReadStopped)
{
    KoDbDatabase drawing;
    const std::u16string good = folder.file("good.ztx");
    ASSERT_EQ(drawing.ztxOut(good.c_str()), Tarn::eOk);
    std::ifstream in(folder.path("good.ztx"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case
    {
        const char* fault;
        std::string bytes;
        std::u16string where;
    };
    const Case cases[] = {
        {"no exchange file", "this is no drawing\n", u"on line 1"},
        {"a file cut short", whole.substr(0, whole.size() / 2), u"on line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::u16string name = folder.write("bad.ztx", c.bytes);
        KoDbDatabase back(false, true);
        const Tarn::ErrorStatus status = back.ztxIn(name.c_str());
        // Any failure will do, but the message must name the very status returned.
        ASSERT_NE(status, Tarn::eOk);
        const char16_t* message = kodbLastZtxReadMessage();
        const std::string shown(message, message + std::char_traits<char16_t>::length(message));
        EXPECT_TRUE(contains(message, u"bad.ztx")) << shown;
        EXPECT_TRUE(contains(message, tarnErrorStatusText(status))) << shown;
        EXPECT_TRUE(contains(message, c.where)) << shown;
    }
}

// A name that names no file that can be written is refused alike by both formats, however it is spelt, and the
// folder it names is left as it was.
TEST_F(FailureReasons, ASaveToANameThatIsAFolderIsRefusedAlikeInBothFormats)
{
    std::filesystem::create_directory(folder.path("taken"));
    struct Case
    {
        const char* fault;
        std::string name;
        Tarn::ErrorStatus status;
    };
    const Case cases[] = {
        {"a folder", "taken", Tarn::eFileAccessErr},
        {"a folder, ending in a separator", "taken/", Tarn::eFileAccessErr},
        {"a folder not there, ending in a separator", "absent/", Tarn::eFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        KoDbDatabase drawing;
        const std::u16string name = folder.file(c.name);
        EXPECT_EQ(drawing.saveAs(name.c_str()), c.status);
        EXPECT_EQ(drawing.ztxOut(name.c_str()), c.status);
        // is_empty throws when the folder is gone, so this also catches a save that removed or
        // replaced it.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path("taken")));
        EXPECT_FALSE(std::filesystem::exists(folder.path("absent")));
    }
}
