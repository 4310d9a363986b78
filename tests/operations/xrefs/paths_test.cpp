// Reference paths: web addresses built from the host's, their recognition, and the file operations on referenced
// drawings and their local copies.

#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/runtime/host/host_preferences.h>

#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_fixture.h"
#include "operations/xrefs/xref_internal.h"

#include <filesystem>

namespace {

using namespace kodb::test::xrefs;
using kodb::test::narrow;
using kodb::test::TempFolder;
using kodb::test::TestHost;

TEST(XrefPaths, AddressesAreBuiltFromTheHostsAddressOneStepAtATime)
{
    struct Case
    {
        const char16_t* saved;
        const char16_t* host;
        bool built;
        const char16_t* address;
    };
    const Case cases[] = {
        {u"..\\part.zsf", u"http://srv/plans/host.zsf", true, u"http://srv/part.zsf"},
        {u"\\part.zsf", u"http://srv/plans/host.zsf", true, u"http://srv/part.zsf"},
        {u"sub\\part.zsf", u"http://srv/plans/host.zsf", true, u"http://srv/plans/sub/part.zsf"},
        {u"a\\..\\part.zsf", u"http://srv/plans/host.zsf", true, u"http://srv/plans/part.zsf"},
        {u"..\\..\\other\\part.zsf", u"http://srv/plans/host.zsf", false, u""},
        {u"\\\\server\\share\\part.zsf", u"http://srv/plans/host.zsf", false, u""},
        {u"part.zsf", u"host.zsf", false, u""},
    };
    for (const Case& each : cases) {
        std::u16string address = u"left over";
        EXPECT_EQ(ConstructXrefURL(address, each.saved, each.host), each.built) << narrow(each.saved);
        EXPECT_EQ(address, each.address) << narrow(each.saved);
    }
}

TEST(XrefPaths, AddressesAreRecognisedAndCompleted)
{
    struct Case
    {
        const char16_t* given;
        bool address;
        const char16_t* completed;
    };
    const Case cases[] = {
        {u"  HTTPS://srv/a.zsf ", true, u"HTTPS://srv/a.zsf"}, {u"www.example.org", true, u"http://www.example.org"},
        {u"ftp.example.org", true, u"ftp://ftp.example.org"},  {u"www.abc", false, u"www.abc"},
        {u"mailto:someone", true, u"mailto:someone"},          {u"parts\\a.zsf", false, u"parts\\a.zsf"},
    };
    for (const Case& each : cases) {
        std::u16string text = each.given;
        EXPECT_EQ(normalizeUrl(text), each.address) << narrow(each.given);
        EXPECT_EQ(text, each.completed) << narrow(each.given);
    }
    std::u16string universal;
    EXPECT_TRUE(getUniversalName(u"\\\\srv\\share\\a.zsf", universal));
    EXPECT_EQ(universal, u"\\\\srv\\share\\a.zsf");
    EXPECT_FALSE(getUniversalName(u"C:\\a.zsf", universal));
    EXPECT_TRUE(universal.empty());
    EXPECT_TRUE(xrefIsRelativePath(u"parts\\a.zsf"));
    EXPECT_FALSE(xrefIsRelativePath(u"C:\\parts\\a.zsf"));
    EXPECT_FALSE(xrefIsRelativePath(u"\\\\srv\\a.zsf"));
    EXPECT_FALSE(xrefIsRelativePath(u"/parts/a.zsf"));
}

TEST(XrefPaths, ACopyThatCannotBeReadOrWrittenWholeIsNoCopy)
{
    TestHost host;
    TempFolder folder;
    const std::u16string source = folder.write("source.bin", std::string(70000, 'x'));
    const std::u16string target = folder.file("target.bin");
    EXPECT_TRUE(kodb::xrefs::copyFileRaw(source.c_str(), target.c_str()));
    EXPECT_EQ(std::filesystem::file_size(folder.path("target.bin")), 70000u);
    for (const auto operation : {kodb::platform::FileOperation::read, kodb::platform::FileOperation::write}) {
        std::filesystem::remove(folder.path("target.bin"));
        {
            const kodb::platform::ScopedFileFault fault(operation, 2, kodb::platform::SystemError::readFault);
            EXPECT_FALSE(kodb::xrefs::copyFileRaw(source.c_str(), target.c_str()));
        }
        EXPECT_FALSE(std::filesystem::exists(folder.path("target.bin"))) << "no cut copy is left to be reused";
    }
    EXPECT_TRUE(kodb::xrefs::copyFileRaw(folder.write("empty.bin", "").c_str(), target.c_str()));
    EXPECT_EQ(std::filesystem::file_size(folder.path("target.bin")), 0u);
}

TEST(XrefPaths, FileNamesArePartedAndCompared)
{
    std::u16string folder = u"x";
    std::u16string stem;
    std::u16string extension;
    EXPECT_EQ(kodb::xrefs::splitFilePath(u"part.zsf", &folder, &stem, &extension), 1);
    EXPECT_TRUE(folder.empty());
    EXPECT_EQ(stem, u"part");
    EXPECT_EQ(extension, u".zsf");
    std::u16string name;
    EXPECT_EQ(kodb::xrefs::getPathBaseName(u"/plans/part.zsf", name), kPathOk);
    EXPECT_EQ(name, u"part.zsf");
    EXPECT_TRUE(kodb::xrefs::isRelativeFolderPath(u"plans\\part.zsf"));
    EXPECT_FALSE(kodb::xrefs::isRelativeFolderPath(u"/plans/part.zsf"));
}

TEST(XrefPaths, TheHostsCopyFolderServesUpToDateCopies)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbHostPreferences* preferences = kodbHostPreferences();
    ASSERT_NE(preferences, nullptr);
    const KoDbHostPreferences saved = *preferences;
    preferences->demandLoadMode = 2;
    const std::u16string copies = folder.file("copies");
    std::copy(copies.begin(), copies.end(), preferences->xrefCopyFolder);
    preferences->xrefCopyFolder[copies.size()] = 0;

    KoDbDatabase drawing;
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});
    EXPECT_TRUE(std::filesystem::exists(folder.path("copies/part$0$.ko$")));
    std::u16string copy;
    EXPECT_EQ(kodb::xrefs::findXrefCopyName(copy, copies + u"/", u"part", path.c_str()), 1) << "up to date";
    *preferences = saved;
}

} // namespace

namespace {

TEST(XrefPaths, LockFilesEscapedNamesAndChangedFiles)
{
    TestHost host;
    TempFolder folder;
    folder.write("plan.zsk", "");
    EXPECT_TRUE(kodbZskFileExists(folder.file("plan.zsf").c_str()));
    EXPECT_TRUE(kodbZskFileExists(folder.file("plan").c_str()));
    EXPECT_FALSE(kodbZskFileExists(folder.file("other.zsf").c_str()));
    std::u16string name = u"a|b `c";
    kodbIntMungeXrefName(name);
    EXPECT_EQ(name, u"a`|b ``c");

    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    bool changed = false;
    EXPECT_TRUE(koedHasXrefChanged(record.object(), true, changed));
    EXPECT_FALSE(changed);
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(path.c_str()), Tarn::eOk);
    std::filesystem::last_write_time(folder.path("part.zsf"),
                                     std::filesystem::last_write_time(folder.path("part.zsf")) + std::chrono::hours(1));
    EXPECT_TRUE(koedHasXrefChanged(record.object(), true, changed));
    EXPECT_TRUE(changed);
    KoDbObjectPointer<KoDbBlockTableRecord> space(drawing.currentSpaceId(), KoDb::kForRead);
    EXPECT_FALSE(koedHasXrefChanged(space.object(), true, changed));
    EXPECT_TRUE(changed);
    KoDbObjectId terminator;
    EXPECT_EQ(kodbiGetTerminatorBlockId(nullptr, terminator), Tarn::eNoDatabase);
    EXPECT_EQ(kodbiGetTerminatorBlockId(&drawing, terminator), Tarn::eOk);
    EXPECT_FALSE(terminator.isNull());
}

} // namespace

namespace {

TEST(XrefPaths, TheProbeOpensAndClosesADrawingFile)
{
    TestHost host;
    TempFolder folder;
    const std::u16string drawing = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(drawing.c_str()), Tarn::eOk);
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    EXPECT_TRUE(probeDrawingFile(nullptr, drawing.c_str(), status));
    EXPECT_EQ(status, Tarn::eOk);
    status = Tarn::eOk;
    EXPECT_TRUE(probeDrawingFile(nullptr, folder.write("junk.zsf", "not a drawing").c_str(), status))
        << "without a message function of the host the load meets the failure";
    EXPECT_NE(status, Tarn::eOk);
    status = Tarn::eInvalidInput;
    EXPECT_FALSE(probeDrawingFile(nullptr, nullptr, status));
    EXPECT_EQ(status, Tarn::eInvalidInput);
}

} // namespace
