/*
 * Saves a drawing with a known line-type scale as text, derives three edited copies from that text
 * and reads each into a fresh database. The read must return the status listed for its copy, and
 * then either the scale or a message that mentions a line is checked. One offset, found in the
 * saved text, serves every edit.
 */
#include <kodb/database/core/database.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "formats/ztx/ztx_reader.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The position just past the line that holds the value of the header variable at `name`.
std::size_t pastValue(const std::string& text, std::size_t name)
{
    // Three line ends must follow `name`: they close the name, the group code and the value. In
    // "$LTSCALE\n 40\n2.5\n  9\n" the result is the offset of "  9".
    std::size_t at = text.find('\n', name);
    at = text.find('\n', at + 1);
    return text.find('\n', at + 1) + 1;
}

} // namespace

// Header variable names are found whatever their case; where a name is due, any other group fails the read.
TEST(ZtxHeaderNames, NamesInAnyCaseAndGroupsWhereANameIsDue)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-ztx-header-names";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "drawing.ztx";
    {
        KoDbDatabase drawing;
        ASSERT_EQ(drawing.setLtscale(2.5), Tarn::eOk);
        ASSERT_EQ(drawing.ztxOut(kodb::test::widen(file.string()).c_str()), Tarn::eOk);
    }
    const std::string written = contentOf(file);
    const std::size_t name = written.find("$LTSCALE");
    ASSERT_NE(name, std::string::npos);
    // Inserted groups take the line ending the writer used, so they differ from their surroundings
    // only in content.
    const std::string lineEnd = written.find("\r\n") != std::string::npos ? "\r\n" : "\n";

    struct Case
    {
        const char* what;
        std::string text;
        Tarn::ErrorStatus status;
    };
    std::string lower = written;
    // Both spellings have eight characters, so `name` and all that follows keep their offsets in
    // the copy.
    lower.replace(name, 8, "$ltscale");
    std::string stray = lower;
    stray.insert(pastValue(stray, name), " 40" + lineEnd + "3.0" + lineEnd);
    std::string section = written;
    section.insert(pastValue(section, name), "  0" + lineEnd + "SECTION" + lineEnd);
    const Case cases[] = {
        {"lower-case name", lower, Tarn::eOk},
        {"a value where a name is due", stray, Tarn::eNotZtxHeaderGroupCode},
        {"a new section inside the header", section, Tarn::eNotZtxHeaderGroupCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the read opens the file.
        std::ofstream(file, std::ios::binary) << c.text;
        KoDbDatabase database(false, true);
        std::u16string message;
        EXPECT_EQ(kodb::ztx::readZtxFile(database, kodb::test::widen(file.string()), message, nullptr, false, nullptr),
                  c.status)
            << kodb::test::narrow(message);
        if (c.status == Tarn::eOk) {
            EXPECT_DOUBLE_EQ(database.ltscale(), 2.5);
        } else {
            EXPECT_NE(message.find(u"line"), std::u16string::npos) << kodb::test::narrow(message);
        }
    }
    std::filesystem::remove_all(folder);
}
