// Texts of exchange files before UTF-8: written in the system's code page with escapes for what it lacks, and read
// in the code page that the header names.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/symbols/layers/layer_table.h>

#include "formats/ztx/ztx_parser.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Folder = kodb::test::TempFolder;

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the system code page of a test and gives the earlier one back.
class SystemCodePage
{
public:
    explicit SystemCodePage(std::uint32_t codePage) : mBefore(kodb::systemCodePage())
    {
        mSet = kodb::setSystemCodePage(codePage);
    }
    ~SystemCodePage() { (void)kodb::setSystemCodePage(mBefore); }
    bool set() const { return mSet; }

private:
    std::uint32_t mBefore;
    bool mSet = false;
};

} // namespace

TEST(ZtxCodePage, TextsOfOlderFilesReadInTheCodePageTheHeaderNames)
{
    SystemCodePage system(1252);
    ASSERT_TRUE(system.set());
    struct Case
    {
        const char* codePage; // the header's name, or null for none
        std::uint32_t windows;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"ANSI_1251", 1251, "\xC0\xE1", u"\u0410\u0431"},
        {"ANSI_1252", 1252, "caf\xE9", u"caf\u00E9"},
        {nullptr, 1252, "caf\xE9", u"caf\u00E9"},
        // A trail byte that is a backslash or a caret belongs to its character.
        {"ANSI_932", 932, "\x82\xA0\x95\x5C\x83\x5E", u"\u3042\u8868\u30BF"},
        {"ANSI_1251", 1251, "\\U+8868\xC0", u"\u8868\u0410"},
    };
    Folder folder;
    for (const Case& c : cases) {
        if (!kodb::isSupportedCodePage(c.windows))
            continue;
        std::string file = "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$TARNVER\r\n1\r\nKO1015\r\n";
        if (c.codePage)
            file += std::string("9\r\n$ZSFCODEPAGE\r\n3\r\n") + c.codePage + "\r\n";
        file += "9\r\n$PROJECTNAME\r\n1\r\n" + c.bytes + "\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
        kodb::ztx::KoDbZtxinParser parser;
        ASSERT_EQ(parser.create(folder.write("page.ztx", file)), Tarn::eOk);
        ASSERT_EQ(parser.readInPreHeader(), Tarn::eOk) << kodb::test::narrow(parser.failure());
        kodb::ztx::RawGroup group;
        std::u16string read;
        bool named = false;
        while (parser.readGroup(group)) {
            if (named && group.code == 1) {
                read = group.text;
                break;
            }
            named = group.code == 9 && group.text == u"$PROJECTNAME";
        }
        EXPECT_EQ(read, c.text) << (c.codePage ? c.codePage : "no code page");
    }
}

TEST(ZtxCodePage, OlderFilesKeepNamesInTheSystemCodePageAndEscapeTheRest)
{
    struct Case
    {
        std::uint32_t system;
        std::u16string name;
        std::string written; // how the name stands in the file
        const char* header;  // the code page the header names
    };
    const Case cases[] = {
        {1252, u"Caf\u00E9\u8868", "Caf\xE9\\U+8868", "ANSI_1252"},
        {1251, u"\u0414\u043E\u043C", "\xC4\xEE\xEC", "ANSI_1251"},
    };
    for (const Case& c : cases) {
        if (!kodb::isSupportedCodePage(c.system))
            continue;
        SystemCodePage system(c.system);
        ASSERT_TRUE(system.set());
        kodb::test::TestHost host;
        Folder folder;
        {
            KoDbDatabase database(true, true);
            auto* layer = new KoDbLayerTableRecord;
            ASSERT_EQ(layer->setName(c.name.c_str()), Tarn::eOk);
            KoDbObject* table = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(KoDbLayerTable::cast(table)->add(layer), Tarn::eOk);
            EXPECT_EQ(layer->close(), Tarn::eOk);
            EXPECT_EQ(table->close(), Tarn::eOk);
            const std::u16string name = kodb::test::widen(folder.path("names.ztx").string());
            ASSERT_EQ(kodbZtxOutAs2000(&database, name.c_str(), 6), Tarn::eOk);
        }
        const std::string bytes = bytesOf(folder.path("names.ztx"));
        EXPECT_NE(bytes.find("\n" + c.written + "\r\n"), std::string::npos) << c.system;
        EXPECT_NE(bytes.find(std::string("\n") + c.header + "\r\n"), std::string::npos) << c.system;

        KoDbDatabase read(false, true);
        const std::u16string name = kodb::test::widen(folder.path("names.ztx").string());
        ASSERT_EQ(read.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, read.layerTableId(), KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(KoDbLayerTable::cast(table)->has(c.name.c_str())) << c.system;
        EXPECT_EQ(table->close(), Tarn::eOk);
    }
}
