/*
 * Drives one path object through parsing, file access, editing and shortening, and checks the
 * volume's own name rules beneath it. The parsing, editing and shortening tests work on text
 * alone, with drives and shares that need not exist. The test of files works in a temporary
 * folder, where the order of steps matters: each answer depends on whether the step before created
 * or removed the file.
 */
#include <kodb/platform/files/file.h>
#include <kodb/storage/files/pathname.h>
#include <kodb/storage/files/volume_descriptor.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(Pathname, ParsesDriveNetworkAndThisSystemsPaths)
{
    KoDbPathname p;
    // A null full path marks a text that must be refused; its path is then not looked at.
    struct Case
    {
        const char16_t* text;
        PathErr result;
        const char16_t* full;
    } cases[] = {
        {u"c:\\Drawings\\plan.zsf", kPathOk, u"C:\\Drawings\\plan.zsf"},
        {u"\"C:/a/b.zsf\"", kPathOk, u"C:\\a\\b.zsf"},
        {u"\\\\server\\share", kPathOk, u"\\\\server\\share\\"},
        {u"//server/share/x.zsf", kPathOk, u"\\\\server\\share\\x.zsf"},
        {u"\\\\server", kPathInvalid, nullptr},
        {u"\\\\server\\", kPathInvalid, nullptr},
        {u"C:\\a:b", kPathInvalid, nullptr},
        {u"   ", kPathInvalid, nullptr},
        {u"/usr/share/x.zsf", kPathOk, u"\\usr\\share\\x.zsf"},
        {u"C:\\a<b", kPathInvalid, nullptr},
    };
    // The same object takes every text, so a refused one must leave nothing behind that spoils the
    // next: the path under /usr is parsed right after two refusals.
    for (const auto& c : cases) {
        EXPECT_EQ(p.Parse(c.text), c.result)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.full) {
            EXPECT_EQ(p.GetFullPath(), c.full);
            EXPECT_TRUE(p.WasAbsolute());
        }
    }
    EXPECT_EQ(p.Parse(nullptr), kPathInvalid);
    // Devices: reserved names and texts ending in a colon.
    ASSERT_EQ(p.Parse(u"C:\\folder\\lpt1.txt"), kPathOk);
    EXPECT_EQ(p.GetPathType(), kPathTypeDevice);
    // A device's path string comes back in capitals, whereas the drawing's path in the table keeps
    // its case apart from the drive letter.
    EXPECT_EQ(std::u16string(p.GetPathString()), u"C:\\FOLDER\\LPT1.TXT");
    ASSERT_EQ(p.Parse(u"abc:"), kPathOk);
    EXPECT_EQ(p.GetPathType(), kPathTypeDevice);
    // A relative text needs a base; with one it is read against it.
    KoDbPathname base, relative;
    ASSERT_EQ(base.Parse(u"C:\\work\\"), kPathOk);
    EXPECT_EQ(relative.ParseRelative(u"sub\\a.zsf", nullptr), kPathInvalid);
    ASSERT_EQ(relative.ParseRelative(u"sub\\a.zsf", &base), kPathOk);
    EXPECT_EQ(relative.GetFullPath(), u"C:\\work\\sub\\a.zsf");
    ASSERT_EQ(relative.ParseRelative(u"\\other\\b.zsf", &base), kPathOk);
    EXPECT_EQ(relative.GetFullPath(), u"C:\\other\\b.zsf");
    EXPECT_EQ(relative.ParseRelative(u"sub:y", &base), kPathInvalid);
    // A long joined text is judged by its expanded full path, which is also what the object reports.
    const std::u16string deep = u"C:\\" + std::u16string(250, u'd') + u"\\";
    ASSERT_EQ(base.Parse(deep.c_str()), kPathOk);
    ASSERT_EQ(relative.ParseRelative(u"..\\.\\up.zsf", &base), kPathOk);
    EXPECT_EQ(relative.GetFullPath(), u"C:\\up.zsf");
    EXPECT_EQ(relative.ParseRelative((u"..\\" + std::u16string(260, u'e')).c_str(), &base), kPathInvalid);
}

TEST(Pathname, FindsFilesOnThisSystem)
{
    const auto folder = std::filesystem::temp_directory_path() / "kodb-path-test";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "there.zsf") << "x";
    KoDbPathname p;
    ASSERT_EQ(p.Parse(wide((folder / "there.zsf").string()).c_str()), kPathOk);
    EXPECT_EQ(p.GetPathType(), kPathTypeFile);
    EXPECT_EQ(p.Exists(), 1);
    ASSERT_EQ(p.Parse(wide(folder.string()).c_str()), kPathOk);
    EXPECT_EQ(p.GetPathType(), kPathTypeFolder);
    ASSERT_EQ(p.AppendComponent(u"missing.zsf"), kPathOk);
    EXPECT_EQ(p.Exists(), 0);
    std::unique_ptr<kodb::platform::File> file;
    // Opening to read must not create the file; opening to write does, which is what the access
    // check below relies on.
    EXPECT_EQ(p.OpenReadOnly(file), 0);
    ASSERT_EQ(p.OpenWriteOnly(file), 1);
    file.reset();
    // The bits 1, 2 and 4 go when the file is removed, while 8 stays for a name that has no file.
    EXPECT_EQ(p.GetAccess(), 1 | 2 | 4 | 8);
    ASSERT_EQ(p.Remove(), 1);
    EXPECT_EQ(p.GetAccess(), 8);
    KoDbPathname unique;
    ASSERT_EQ(p.GetUniqueName(unique, true), 1);
    EXPECT_EQ(unique.Exists(), 0);
    EXPECT_NE(unique.GetFullPath(), p.GetFullPath());
    // The same path as a C stream: written, read back, and refused for an object that names nothing.
    std::FILE* stream = nullptr;
    ASSERT_EQ(p.Open(&stream, "w"), 1);
    std::fputs("drawing", stream);
    std::fclose(stream);
    ASSERT_EQ(p.Open(&stream, "r"), 1);
    // Eight zeroed bytes for a read of seven leave the terminator that the string comparison
    // needs.
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, 7, stream), 7u);
    std::fclose(stream);
    EXPECT_STREQ(back, "drawing");
    KoDbPathname empty;
    // A pointer that is not null, and is never used as a stream, shows that a refused open sets
    // the result to null rather than leaving it as it was.
    stream = reinterpret_cast<std::FILE*>(&empty);
    EXPECT_EQ(empty.Open(&stream, "r"), 0);
    EXPECT_EQ(stream, nullptr);
    std::filesystem::remove_all(folder);
}

TEST(Pathname, EditsKeepTheVolumesRules)
{
    KoDbPathname p;
    ASSERT_EQ(p.Parse(u"C:\\Drawings\\Plan.old.zsf"), kPathOk);
    std::u16string part;
    p.GetExtension(part);
    EXPECT_EQ(part, u"zsf");
    p.GetFilename(part);
    EXPECT_EQ(part, u"Plan.old");
    // The list is split at semicolons and compared without regard to case, so ZSF matches zsf.
    EXPECT_TRUE(p.VerifyExtension(u"ztx;ZSF"));
    EXPECT_FALSE(p.VerifyExtension(u""));
    // Only the text after the last dot is an extension: Plan.old.zsf becomes Plan.old.bak, and old
    // stays part of the name.
    ASSERT_EQ(p.ReplaceExtensionAlways(u"bak"), kPathOk);
    EXPECT_EQ(std::u16string(p.GetPathString()), u"C:\\Drawings\\Plan.old.bak");
    EXPECT_EQ(p.AddExtensionAlways(u"a<b"), kPathInvalid);
    EXPECT_EQ(p.AppendComponent(u"x<y"), kPathInvalid);
    // Both refused edits must leave the path as it was before them.
    EXPECT_EQ(std::u16string(p.GetPathString()), u"C:\\Drawings\\Plan.old.bak");
    ASSERT_EQ(p.TrimComponent(), kPathOk);
    EXPECT_EQ(std::u16string(p.GetPathString()), u"C:\\Drawings");
    ASSERT_EQ(p.TrimComponent(), kPathOk);
    EXPECT_EQ(std::u16string(p.GetPathString()), u"C:\\");
    // At a drive's root a trim succeeds and changes nothing, but at a share's root, below, it
    // answers kPathAtRoot. A loop that trims until an error would therefore not end on a drive.
    EXPECT_EQ(p.TrimComponent(), kPathOk);
    EXPECT_EQ(std::u16string(p.GetPathString()), u"C:\\");
    EXPECT_EQ(p.TrimSlash(), kPathAtRoot);
    ASSERT_EQ(p.Parse(u"\\\\srv\\share\\a"), kPathOk);
    ASSERT_EQ(p.TrimComponent(), kPathOk);
    EXPECT_EQ(p.TrimComponent(), kPathAtRoot);
    KoDbPathname parent;
    ASSERT_EQ(p.Parse(u"C:\\a\\b\\c.zsf"), kPathOk);
    p.GetParent(parent);
    // The parent keeps its closing backslash, unlike the result of TrimComponent, which keeps one
    // only at the drive's root.
    EXPECT_EQ(parent.GetFullPath(), u"C:\\a\\b\\");
    EXPECT_TRUE(p.PathMatch(u"c:\\A\\B\\C.ZSF"));
    char16_t small[8];
    // The path has 12 units and needs 13 with its terminator. A buffer too small gets an empty
    // string, not a cut one.
    EXPECT_EQ(p.GetFullPath(small, 8), 0);
    EXPECT_EQ(small[0], 0);
    char16_t enough[32];
    EXPECT_EQ(p.GetFullPath(enough, 32), 1);
}

TEST(Pathname, DisplayNamesShorten)
{
    KoDbPathname p;
    const std::u16string name = u"C:\\" + std::u16string(40, u'n') + u".zsf";
    ASSERT_EQ(p.Parse(name.c_str()), kPathOk);
    // The extension stays whole and the tilde marks the cut: 15 + 1 + 4 units make the 20 allowed.
    EXPECT_EQ(p.GetDisplayName(20), std::u16string(15, u'n') + u"~.zsf");
    ASSERT_EQ(p.Parse(u"C:\\one\\two\\three\\four\\file.zsf"), kPathOk);
    const std::u16string shown = p.GetDisplayName(20);
    // The checked start and end take 6 + 9 = 15 of the 20 units; which folders fill the rest is
    // left open.
    EXPECT_LE(shown.size(), 20u);
    EXPECT_EQ(shown.substr(0, 6), u"C:\\...");
    EXPECT_EQ(shown.substr(shown.size() - 9), u"\\file.zsf");
}

TEST(VolumeDescriptor, FatNameRules)
{
    KoDbPathname p;
    ASSERT_EQ(p.Parse(u"C:\\x"), kPathOk);
    const CQvUiVolumeDescriptor* drive = p.volume();
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(CQvUiVolumeDescriptor::GetVolumeDescriptor(u"C:"), drive);
    // The lookup does not fold case itself; a path typed with c: reaches the shared descriptor
    // because parsing capitalizes the drive letter first.
    EXPECT_NE(CQvUiVolumeDescriptor::GetVolumeDescriptor(u"c:"), drive);
    EXPECT_FALSE(drive->IsValidPath(u"C:\\a\\\\b", false));
    // The flag lets wildcards through, as for a search pattern; without it the same text is
    // refused.
    EXPECT_TRUE(drive->IsValidPath(u"C:\\a\\*.zsf", true));
    EXPECT_FALSE(drive->IsValidPath(u"C:\\a\\*.zsf", false));
}
