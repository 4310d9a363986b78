#include <kodb/runtime/modules/pe_file.h>
#include <kodb/runtime/modules/string_resources.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A small 64-bit image: headers in the first 0x200 bytes, one section at virtual address 0x1000 and file offset
// 0x200 that holds an export table with one real export and one forwarder, and an import table.
class Image
{
public:
    Image() : mBytes(0x600, 0)
    {
        put16(0, 0x5A4D);
        put32(60, 0x40);
        put32(0x40, 0x00004550);
        const std::size_t file = 0x44;
        put16(file, 0x8664);   // machine
        put16(file + 2, 1);    // sections
        put16(file + 16, 240); // optional header size
        const std::size_t optional = file + 20;
        put16(optional, 0x20B);
        put64(optional + 24, 0x180000000ull); // image base
        put32(optional + 60, 0x200);          // size of headers
        put32(optional + 108, 16);            // directories
        directory(0, 0x1000, 0x100);          // exports
        directory(1, 0x1200, 0x28);           // imports
        const std::size_t section = optional + 240;
        std::memcpy(&mBytes[section], ".text\0\0\0", 8);
        put32(section + 8, 0x400);   // virtual size
        put32(section + 12, 0x1000); // virtual address
        put32(section + 16, 0x400);  // raw size
        put32(section + 20, 0x200);  // raw offset

        // Export directory at 0x1000: base 1, two functions, two names.
        put32(raw(0x1000) + 16, 1);
        put32(raw(0x1000) + 20, 2);
        put32(raw(0x1000) + 24, 2);
        put32(raw(0x1000) + 28, 0x1040); // functions
        put32(raw(0x1000) + 32, 0x1050); // names
        put32(raw(0x1000) + 36, 0x1060); // name ordinals
        put32(raw(0x1040), 0x1180);      // ordinal 1: code outside the directory
        put32(raw(0x1044), 0x10A0);      // ordinal 2: inside the directory, a forwarder
        put32(raw(0x1050), 0x1070);
        put32(raw(0x1054), 0x1080);
        put16(raw(0x1060), 1); // "korxEntryPoint" is ordinal 2, the forwarder
        put16(raw(0x1062), 0); // "korxGetApiVersion" is ordinal 1
        text(0x1070, "korxEntryPoint");
        text(0x1080, "korxGetApiVersion");
        text(0x10A0, "other.korxEntryPoint");
        mBytes[raw(0x1180)] = 0xEB;

        // One import descriptor for "kodb.dll" with one named import and one by ordinal.
        put32(raw(0x1200), 0x1240);      // names
        put32(raw(0x1200) + 12, 0x1260); // module name
        put32(raw(0x1200) + 16, 0x1240); // addresses
        put64(raw(0x1240), 0x1270);
        put64(raw(0x1248), 0x8000000000000007ull);
        text(0x1260, "KODB.dll");
        put16(raw(0x1270), 42);
        text(0x1272, "kodbOpen");
    }

    std::vector<std::uint8_t>& bytes() { return mBytes; }

    // A resource directory at 0x1300: one resource type (3) whose entry leads to a directory of one language, whose
    // data lies at 0x1390; a second type entry leads straight to that data entry, a third one outside.
    void addResources()
    {
        directory(2, 0x1300, 0x80);
        put16(raw(0x1300) + 14, 3);             // three entries by number
        put32(raw(0x1310), 3);                  // type 3
        put32(raw(0x1314), 0x80000000u | 0x28); // leads to the directory at 0x1328
        put32(raw(0x1318), 7);                  // type 7
        put32(raw(0x131C), 0x48);               // leads straight to the data entry
        put32(raw(0x1320), 8);                  // type 8
        put32(raw(0x1324), 0x80000000u | 0x7C); // a directory that does not fit
        put16(raw(0x1328) + 14, 1);             // one language
        put32(raw(0x1338), 1033);
        put32(raw(0x133C), 0x48);   // its data entry at 0x1348
        put32(raw(0x1348), 0x1390); // the data's relative address
        put32(raw(0x1348) + 4, 4);
    }
    const std::uint8_t* at(std::uint32_t address) const { return &mBytes[raw(address)]; }

    // A resource directory at 0x1300 with the string table of ids 16 to 31, in one language, whose id 17 is
    // "Hello" and whose other places are empty.
    void addStringTable()
    {
        directory(2, 0x1300, 0xA0);
        put16(raw(0x1300) + 14, 1);
        put32(raw(0x1310), 6);
        put32(raw(0x1314), 0x80000000u | 0x18);
        put16(raw(0x1318) + 14, 1);
        put32(raw(0x1328), 2);
        put32(raw(0x132C), 0x80000000u | 0x30);
        put16(raw(0x1330) + 14, 1);
        put32(raw(0x1340), 1033);
        put32(raw(0x1344), 0x50);
        put32(raw(0x1350), 0x1380);
        put32(raw(0x1354), 0x40);
        put16(raw(0x1382), 5);
        const char16_t hello[] = u"Hello";
        std::memcpy(&mBytes[raw(0x1384)], hello, 10);
    }

private:
    static std::size_t raw(std::uint32_t address) { return address - 0x1000 + 0x200; }
    void put16(std::size_t at, std::uint16_t v) { std::memcpy(&mBytes[at], &v, 2); }
    void put32(std::size_t at, std::uint32_t v) { std::memcpy(&mBytes[at], &v, 4); }
    void put64(std::size_t at, std::uint64_t v) { std::memcpy(&mBytes[at], &v, 8); }
    void directory(int index, std::uint32_t address, std::uint32_t size)
    {
        put32(0x44 + 20 + 112 + index * 8, address);
        put32(0x44 + 20 + 112 + index * 8 + 4, size);
    }
    void text(std::uint32_t address, const char* value)
    {
        std::strcpy(reinterpret_cast<char*>(&mBytes[raw(address)]), value);
    }

    std::vector<std::uint8_t> mBytes;
};

TEST(PeFile, ReadsExportsAndTellsForwardersApart)
{
    Image image;
    const PeFile pe(image.bytes().data(), image.bytes().size(), false);
    ASSERT_EQ(pe.status(), PeFile::kImage);
    EXPECT_FALSE(pe.is32BitLayout());
    EXPECT_EQ(pe.sectionName(0), ".text");
    EXPECT_EQ(pe.sectionName(1), "");
    EXPECT_EQ(pe.sectionVirtualData(1), PeFile::kNone);

    const std::int32_t version = pe.getNamedExportHint("korxGetApiVersion");
    ASSERT_EQ(version, 1);
    EXPECT_EQ(pe.getNamedExportOrdinal(version), 1);
    ASSERT_NE(pe.getProcAddress("korxGetApiVersion"), nullptr);
    EXPECT_EQ(*pe.getProcAddress("korxGetApiVersion"), 0xEB);
    EXPECT_EQ(pe.getNamedExportHint("korxF"), -1); // sorts between the two names
    EXPECT_EQ(pe.getNamedExportHint(""), -1);

    // A forwarded export is no address, but its text is there.
    EXPECT_EQ(pe.getProcAddress("korxEntryPoint"), nullptr);
    EXPECT_STREQ(pe.getOrdinalExportForward(2), "other.korxEntryPoint");
    EXPECT_EQ(pe.getOrdinalExportForward(1), nullptr);
    EXPECT_EQ(pe.getProcAddress(std::uint32_t{0}), nullptr);
    EXPECT_EQ(pe.getProcAddress(std::uint32_t{3}), nullptr);
    EXPECT_TRUE(pe.isOrdinalExport(2));

    // Addresses in the headers map to themselves; one behind every section maps to nothing.
    EXPECT_EQ(pe.virtToOffs(0x40), image.bytes().data() + 0x40);
    EXPECT_EQ(pe.virtToOffs(0x9000), nullptr);
    EXPECT_EQ(pe.virtToOffs(0x180001000ull, true), image.bytes().data() + 0x200);
    EXPECT_EQ(pe.virtToOffs(0x1000, true), nullptr);
}

TEST(PeFile, FindsTheDataOfAResourcesFirstLanguage)
{
    Image image;
    image.addResources();
    const PeFile pe(image.bytes().data(), image.bytes().size(), false);
    EXPECT_EQ(GetOffsetToDataFromResEntry(pe, image.at(0x1310)), 0x1390u);
    EXPECT_EQ(GetOffsetToDataFromResEntry(pe, image.at(0x1318)), 0u); // no directory behind it
    EXPECT_EQ(GetOffsetToDataFromResEntry(pe, image.at(0x1320)), 0u); // lies outside the resources
    EXPECT_EQ(GetOffsetToDataFromResEntry(pe, image.at(0x1200)), 0u); // not a resource entry

    Image bare;
    const PeFile none(bare.bytes().data(), bare.bytes().size(), false);
    EXPECT_EQ(GetOffsetToDataFromResEntry(none, bare.at(0x1310)), 0u);
}

TEST(DirectStringResource, ReadsAndOverwritesStringsInPlace)
{
    Image image;
    image.addStringTable();
    DirectStringResource strings;
    ASSERT_EQ(strings.Load(image.bytes(), false), 0u);
    char16_t text[8] = {};
    ASSERT_EQ(strings.LoadStringW(17, text, 8), 5);
    EXPECT_EQ(std::u16string(text, 5), u"Hello");
    EXPECT_EQ(strings.LoadStringW(17, text, 3), 3);
    EXPECT_EQ(strings.LoadStringW(16, text, 8), 0); // an empty place
    EXPECT_EQ(strings.LoadStringW(40, text, 8), 0); // a table that is not there
    std::int32_t length = 0;
    EXPECT_EQ(strings.GetStringLen(17, length), 0u);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(strings.GetStringLen(18, length), 1168u);

    EXPECT_EQ(strings.UpdateString(17, u"Longer", 6), 111u);
    EXPECT_EQ(strings.LoadStringW(17, text, 8), 5);
    EXPECT_EQ(std::u16string(text, 5), u"Hello");
    EXPECT_EQ(strings.UpdateString(17, u"Hi", 2), 0u);
    EXPECT_EQ(strings.LoadStringW(17, text, 8), 5); // the place keeps its room
    EXPECT_EQ(std::u16string(text, 5), std::u16string(u"Hi\0\0\0", 5));
    EXPECT_EQ(strings.UpdateString(18, u"x", 1), 1168u);

    // The same from a file.
    Image fresh;
    fresh.addStringTable();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "strings.dll";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(fresh.bytes().data()), std::streamsize(fresh.bytes().size()));
    EXPECT_EQ(DirectStringResource::LoadStringW(file.u16string().c_str(), 17, text, 8), 5);
    EXPECT_EQ(std::u16string(text, 5), u"Hello");
    std::filesystem::remove(file);
}

TEST(DirectStringResource, NeedsAnImageWithStringTables)
{
    DirectStringResource strings;
    EXPECT_EQ(strings.UpdateString(17, u"x", 1), 5u);
    EXPECT_EQ(strings.Load(u"no such module.dll"), 6u);
    Image bare;
    EXPECT_EQ(strings.Load(bare.bytes(), false), 6u); // no resources at all
    Image other;
    other.addResources(); // resources, but no string tables
    EXPECT_EQ(strings.Load(other.bytes(), false), 1168u);
    std::int32_t length = 0;
    EXPECT_EQ(strings.GetStringLen(17, length), 1168u);
    std::vector<std::uint8_t> junk(64, 0xCC);
    EXPECT_EQ(strings.Load(junk, false), 6u);
}

TEST(PeFile, ReadsImports)
{
    Image image;
    const PeFile pe(image.bytes().data(), image.bytes().size(), false);
    EXPECT_EQ(pe.numImportModules(), 1);
    EXPECT_STREQ(pe.getImportModuleName(0), "KODB.dll");
    EXPECT_TRUE(pe.usesImportModule("kodb.DLL"));
    EXPECT_FALSE(pe.usesImportModule("other.dll"));
    EXPECT_EQ(pe.getImportHint("kodb.dll", "kodbOpen"), 42);
    EXPECT_EQ(pe.getImportHint("kodb.dll", "kodbClose"), -1);
    EXPECT_EQ(pe.numImports(), 2);
    const char* name = nullptr;
    const char* module = nullptr;
    std::int32_t hint = 0;
    ASSERT_TRUE(pe.getImportInfo(1, name, hint, module));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(hint, 7);
    EXPECT_FALSE(pe.getImportInfo(2, name, hint, module));
    EXPECT_EQ(module, nullptr);
}

TEST(PeFile, DamagedImagesAreRefusedWithoutReadingOutside)
{
    Image image;
    const std::vector<std::uint8_t> good = image.bytes();
    // Every prefix, and every header word set to a hostile value, must be read safely.
    for (std::size_t length = 0; length < good.size(); length += 7) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        const PeFile pe(cut.data(), cut.size(), false);
        (void)pe.getProcAddress("korxGetApiVersion");
        (void)pe.numImports();
        (void)pe.containsDebugInfo();
        (void)pe.getSymNames();
    }
    for (std::size_t at = 0; at < 0x200; at += 2) {
        std::vector<std::uint8_t> bad = good;
        bad[at] = 0xFF;
        bad[at + 1] = 0x7F;
        const PeFile pe(bad.data(), bad.size(), false);
        (void)pe.getProcAddress("korxGetApiVersion");
        (void)pe.getOrdinalExportForward(2);
        const char* name;
        const char* module;
        std::int32_t hint;
        (void)pe.getImportInfo(0, name, hint, module);
    }
    const std::uint8_t junk[] = {'M', 'Z'};
    EXPECT_EQ(PeFile(junk, sizeof junk, false).status(), PeFile::kNotRecognised);
    const std::uint8_t object[] = {0x4C, 0x01, 0, 0};
    EXPECT_EQ(PeFile(object, sizeof object, false).status(), PeFile::kObjectFile);
    std::vector<std::uint8_t> unsigned_ = good;
    unsigned_[0x40] = 'X';
    EXPECT_EQ(PeFile(unsigned_.data(), unsigned_.size(), false).status(), PeFile::kNoSignature);
}

TEST(PeFileWrapper, ReadsAFileOrKeepsTheError)
{
    const PeFileWrapper missing(u"/nonexistent/module.dll", 0);
    EXPECT_EQ(missing.file(), nullptr);
    EXPECT_NE(missing.lastError(), 0u);
}

} // namespace
