/*
 * Checks how paths written with either separator and in any letter case are matched to the entries
 * of a case-sensitive file system. It also covers the conversion of names between UTF-8 and
 * UTF-16, folder searches and patterns, file operations by name, links, and the universal names of
 * mounted shares. The tests on PathTest work on real entries in a scratch folder, made through the
 * standard library under real() and looked up through at(). The plain TEST cases mostly work on
 * text alone.
 */
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>

#include "scratch_folder.h"
#include <kodb/platform/interop/utf8.h>

#include <fstream>

using namespace kodb::platform;

namespace {

class PathTest : public ScratchFolder
{};

TEST_F(PathTest, EitherSeparatorAndAnyCaseFindTheFile)
{
    std::filesystem::create_directories(real("sub"));
    std::ofstream(real("sub/file.zsf")) << "x";
    const std::u16string stored = at(u"Sub\\FILE.ZSF");
    // The result carries the spelling found on disk and forward slashes, not the text that was
    // asked for.
    EXPECT_EQ(resolvePath(stored), at(u"sub/file.zsf"));
    File file;
    EXPECT_EQ(file.open(stored, FileAccess::read, FileShare::read, FileDisposition::openExisting),
              SystemError::success);
    EXPECT_TRUE(pathExists(stored));
}

// Needs a file system that keeps "Name" and "name" apart. The exact spelling wins although the
// other sorts first; when neither spelling is exact, the first in order is taken, so the answer
// does not depend on the order in which the folder lists its entries.
TEST_F(PathTest, AnExactNameWinsAndAmbiguityIsSettledByOrder)
{
    std::ofstream(real("Name")) << "upper";
    std::ofstream(real("name")) << "lower";
    EXPECT_EQ(resolvePath(at(u"name")), at(u"name"));
    EXPECT_EQ(resolvePath(at(u"NAME")), at(u"Name")) << "'N' sorts before 'n'";
}

// A name of ASCII letters still finds an entry written with signs or ligatures that fold onto them, and only that.
TEST_F(PathTest, AnAsciiNameFindsWhatFoldsOntoIt)
{
    const std::string kelvin = "\xE2\x84\xAA";   // folds to 'k'
    const std::string ligature = "\xEF\xAC\x80"; // folds to "ff"
    std::ofstream(real((kelvin + "ey.txt").c_str())) << "kelvin sign";
    std::ofstream(real((ligature + "ix.txt").c_str())) << "ligature";
    std::ofstream(real("keys.txt")) << "longer";
    // The lengths differ between the two spellings: the name asked for has 7 bytes, the entry 9 in
    // UTF-8, because the sign takes three. Entries can therefore not be ruled out by comparing
    // lengths.
    EXPECT_EQ(resolvePath(at(u"KEY.TXT")), at(u"\u212Aey.txt"));
    // Here one character of the entry stands for two of the name, so 8 characters match 7.
    EXPECT_EQ(resolvePath(at(u"FFIX.txt")), at(u"\uFB00ix.txt"));
    // No entry folds to this name, so the text comes back unchanged. A mere beginning of an entry
    // is no match, and neither is a longer name as in KEYSS.TXT below.
    EXPECT_EQ(resolvePath(at(u"KE.TXT")), at(u"KE.TXT"));
    EXPECT_EQ(resolvePath(at(u"KEYS.TXT")), at(u"keys.txt"));
    EXPECT_EQ(resolvePath(at(u"KEYSS.TXT")), at(u"KEYSS.TXT"));
}

// Resolving goes part by part: "DIR" is found as "dir", and from the first missing part on the
// text keeps its case while its separators still become slashes. That lets a new file be created
// in a folder whose name was given in another case.
TEST_F(PathTest, MissingPartsKeepTheirText)
{
    std::filesystem::create_directories(real("dir"));
    EXPECT_EQ(resolvePath(at(u"DIR\\New\\Thing.zsf")), at(u"dir/New/Thing.zsf"));
    File file;
    ASSERT_EQ(file.open(at(u"DIR\\made.zsf"), FileAccess::write, FileShare::none, FileDisposition::createNew),
              SystemError::success);
    EXPECT_TRUE(std::filesystem::exists(real("dir/made.zsf")));
}

TEST(PathTextTest, PartsAndForms)
{
    EXPECT_TRUE(isAbsolutePath(u"/a/b"));
    EXPECT_TRUE(isAbsolutePath(u"\\\\server\\share"));
    EXPECT_FALSE(isAbsolutePath(u"a/b"));
    EXPECT_FALSE(isAbsolutePath(u""));
    EXPECT_EQ(withSlashes(u"a\\\\b//c\\"), u"a/b/c/");
    // Runs of separators shrink to one, except at the start, where two mark a server name and must
    // both stay.
    EXPECT_EQ(withSlashes(u"\\\\server\\share"), u"//server/share");
    EXPECT_EQ(fileNamePart(u"a\\b/c.zsf"), u"c.zsf");
    // The separators inside the result stay as they were written; just the last one is cut off.
    EXPECT_EQ(folderPart(u"a\\b/c.zsf"), u"a\\b");
    // The folder of an entry in the root is the root itself. Cutting at the separator would leave
    // an empty text, which is the answer for a bare name.
    EXPECT_EQ(folderPart(u"/c.zsf"), u"/");
    EXPECT_EQ(folderPart(u"c.zsf"), u"");
    EXPECT_EQ(joinPath(u"a/", u"b"), u"a/b");
    EXPECT_EQ(joinPath(u"a", u"b"), u"a/b");
    EXPECT_EQ(absolutePath(u"/a/./b/../c"), u"/a/c");
    EXPECT_TRUE(isAbsolutePath(absolutePath(u"relative")));
    EXPECT_FALSE(temporaryFolder().empty());
}

TEST(NativeNameTest, EveryNameSurvivesTheWayThereAndBack)
{
    // Linux allows nearly any bytes in a name, so the last three are not valid UTF-8: stray bytes,
    // an overlong zero and an encoded surrogate. They must come back byte for byte, or such a file
    // could be listed but not opened.
    const std::string names[] = {"plain", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "bad\xFF\xFE", "\xC0\x80", "\xED\xA0\x80"};
    for (const std::string& name : names)
        EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(name)), name);
    EXPECT_EQ(utf16FromUtf8("caf\xC3\xA9"), u"caf\u00E9");
    // A lone surrogate that did not come from a name has no bytes to return to and becomes U+FFFD,
    // which is EF BF BD in UTF-8.
    EXPECT_EQ(utf8FromUtf16(u"\xD800x"), "\xEF\xBF\xBDx") << "a lone surrogate of the caller's own";
}

TEST_F(PathTest, FolderSearchMatchesIgnoringCaseInNameOrder)
{
    for (const char* name : {"b.SHX", "a.shx", "c.shp", "d.shx.bak"})
        std::ofstream(real(name)) << "12345";
    // A folder whose name fits the pattern is listed too, with size 0. The pattern has to cover
    // the whole name, which leaves out "d.shx.bak".
    std::filesystem::create_directories(real("z.shx"));
    FolderSearch search;
    ASSERT_EQ(search.start(at(u"*.shx")), SystemError::success);
    std::vector<std::u16string> found;
    for (FolderEntry entry; search.next(entry);) {
        found.push_back(entry.name);
        EXPECT_EQ(entry.attributes.isFolder, entry.name == u"z.shx");
        EXPECT_EQ(entry.attributes.size, entry.attributes.isFolder ? 0u : 5u);
    }
    EXPECT_EQ(found, (std::vector<std::u16string>{u"a.shx", u"b.SHX", u"z.shx"}));
    // The same object can be started again after a search has run to its end.
    EXPECT_EQ(search.start(at(u"none/*")), SystemError::pathNotFound);
}

TEST(PatternTest, StarsAndQuestionMarks)
{
    const struct
    {
        const char16_t* name;
        const char16_t* pattern;
        // A star may take no characters or many, a question mark takes exactly one, and nothing
        // may be left over: for "abcd" and "a*c" the star can take the b, but the d remains, so
        // there is no match. Case is ignored beyond ASCII as well.
        bool matches;
    } cases[] = {{u"abc", u"*", true},
                 {u"", u"*", true},
                 {u"abc", u"a?c", true},
                 {u"abc", u"a?", false},
                 {u"ABC.zsf", u"*.ZSF", true},
                 {u"a.b.c", u"*.c", true},
                 {u"aXbXc", u"a*b*c", true},
                 {u"abcd", u"a*c", false},
                 {u"\u00C9t\u00E9", u"\u00E9T\u00C9", true}};
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches)
            << std::filesystem::path(c.name) << " ~ " << std::filesystem::path(c.pattern);
}

// The steps build on each other: "one" is copied to "two", then renamed over it, so from there on
// just "two" exists, and it is made read-only and removed.
TEST_F(PathTest, FileOperationsByName)
{
    std::ofstream(real("one")) << "abc";
    FileAttributes attributes;
    ASSERT_EQ(fileAttributes(at(u"ONE"), attributes), SystemError::success);
    EXPECT_EQ(attributes.size, 3u);
    EXPECT_FALSE(attributes.readOnly);
    EXPECT_TRUE(attributes.writable);
    EXPECT_EQ(fileAttributes(at(u"missing"), attributes), SystemError::fileNotFound);
    EXPECT_EQ(fileAttributes(at(u"missing/x"), attributes), SystemError::pathNotFound);

    ASSERT_EQ(copyFile(at(u"one"), at(u"two"), true), SystemError::success);
    // The last argument of copyFile refuses an existing target when true, while that of renameFile
    // allows replacing it when true. The refusals differ too: fileExists here, alreadyExists for
    // the rename.
    EXPECT_EQ(copyFile(at(u"one"), at(u"two"), true), SystemError::fileExists);
    ASSERT_EQ(fileAttributes(at(u"two"), attributes), SystemError::success);
    EXPECT_EQ(attributes.size, 3u);

    EXPECT_EQ(renameFile(at(u"one"), at(u"two"), false), SystemError::alreadyExists);
    ASSERT_EQ(renameFile(at(u"one"), at(u"two"), true), SystemError::success);
    EXPECT_FALSE(std::filesystem::exists(real("one")));
    EXPECT_EQ(renameFile(at(u"one"), at(u"three"), true), SystemError::fileNotFound);

    ASSERT_EQ(setReadOnly(at(u"two"), true), SystemError::success);
    ASSERT_EQ(fileAttributes(at(u"two"), attributes), SystemError::success);
    EXPECT_TRUE(attributes.readOnly);
    EXPECT_EQ(removeFile(at(u"two")), SystemError::success) << "read-only files can be removed";
    EXPECT_EQ(removeFile(at(u"two")), SystemError::fileNotFound);

    ASSERT_EQ(createFolder(at(u"dir")), SystemError::success);
    EXPECT_EQ(createFolder(at(u"dir")), SystemError::alreadyExists);
    EXPECT_EQ(removeFile(at(u"dir")), SystemError::accessDenied);
    std::ofstream(real("dir/inner")) << "";
    // A folder is removed just when it is empty, so the file inside has to go first.
    EXPECT_EQ(removeFolder(at(u"dir")), SystemError::directoryNotEmpty);
    ASSERT_EQ(removeFile(at(u"dir/inner")), SystemError::success);
    EXPECT_EQ(removeFolder(at(u"dir")), SystemError::success);

    std::uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_EQ(volumeSpace(at(u""), freeBytes, totalBytes), SystemError::success);
    EXPECT_GT(totalBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
}

} // namespace

namespace {

// A link is followed to the file it names, relative to its own folder, through a chain of links; what is no link,
// a link to nothing and a loop answer where the walk stopped.
TEST_F(PathTest, LinksAreFollowedToTheFileTheyName)
{
    std::filesystem::create_directory(real("sub"));
    std::ofstream(real("sub/drawing")) << "abc";
    std::filesystem::create_symlink("sub/drawing", real("near"));
    std::filesystem::create_symlink(real("near"), real("far"));
    // The target is taken relative to "sub", the folder of the link, so following it ends at
    // "sub/gone" although nothing is there.
    std::filesystem::create_symlink("gone", real("sub/dangling"));
    std::filesystem::create_symlink("loop", real("loop"));
    EXPECT_EQ(followLinks(at(u"sub/drawing")), at(u"sub/drawing"));
    EXPECT_EQ(followLinks(at(u"near")), at(u"sub/drawing"));
    // Two steps and a change of case: "FAR" is found as "far", which holds the full path of
    // "near", which leads on to "sub/drawing".
    EXPECT_EQ(followLinks(at(u"FAR")), at(u"sub/drawing"));
    EXPECT_EQ(followLinks(at(u"sub/dangling")), at(u"sub/gone"));
    // A link to itself must end the walk instead of turning for ever.
    EXPECT_EQ(followLinks(at(u"loop")), at(u"loop"));
    EXPECT_EQ(followLinks(at(u"missing")), at(u"missing"));
}

TEST_F(PathTest, VolumesAreDescribed)
{
    VolumeInformation volume;
    ASSERT_EQ(volumeInformation(at(u""), volume), SystemError::success);
    EXPECT_FALSE(volume.fileSystemName.empty());
    EXPECT_GT(volume.maximumNameLength, 0u);
    EXPECT_NE(volume.drive, DriveKind::unknown);
    EXPECT_EQ(volumeInformation(at(u"none/such"), volume), SystemError::pathNotFound);
    // The failed call overwrites the drive kind from the successful one, so a reused struct does
    // not keep the old answer.
    EXPECT_EQ(volume.drive, DriveKind::noRootFolder);
}

} // namespace

namespace {

// A path on a mounted share has the universal name of the server's share; the nearest mount decides, and a path
// on a volume of this machine has none.
TEST(UniversalNameTest, ASharedMountNamesItsServerAndShare)
{
    // Lines in the form of Linux mountinfo. The fourth field is the folder within the share that
    // is mounted, the fifth the mount point, with a space written as \040. Optional fields such as
    // shared:7 may stand before the lone dash, so the type and source have to be looked for after
    // it and not at a fixed place.
    const std::string mounts = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                               "30 22 0:40 / /mnt rw - ext4 /dev/sdb1 rw\n"
                               "31 30 0:41 / /mnt/plans rw - cifs //srv/drawings rw,vers=3.0\n"
                               "32 22 0:42 /cad /net/fs1 rw shared:7 - nfs4 fs1:/export rw\n"
                               "33 22 0:43 / /mnt/old\\040plans rw - smb3 //nas/old rw\n";
    struct Case
    {
        const char16_t* path;
        SystemError status;
        const char16_t* name;
    };
    // For "/net/fs1/p.zsf" the source fs1:/export, the mounted folder /cad and the rest p.zsf join
    // to \\fs1\export\cad\p.zsf. "/mnt/plansX" merely begins like "/mnt/plans"; mount points match
    // by whole parts, so it falls to the local /mnt. A name already in server form is returned as
    // it is.
    const Case cases[] = {
        {u"/mnt/plans/site/a.zsf", SystemError::success, u"\\\\srv\\drawings\\site\\a.zsf"},
        {u"\\mnt\\plans\\a.zsf", SystemError::success, u"\\\\srv\\drawings\\a.zsf"},
        {u"/mnt/plans", SystemError::success, u"\\\\srv\\drawings"},
        {u"/net/fs1/p.zsf", SystemError::success, u"\\\\fs1\\export\\cad\\p.zsf"},
        {u"/mnt/old plans/b.zsf", SystemError::success, u"\\\\nas\\old\\b.zsf"},
        {u"/mnt/plansX/a.zsf", SystemError::notFound, u""},
        {u"/home/a.zsf", SystemError::notFound, u""},
        {u"\\\\srv\\drawings\\a.zsf", SystemError::success, u"\\\\srv\\drawings\\a.zsf"},
        {u"relative\\a.zsf", SystemError::invalidParameter, u""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that a failing call empties the name and does not leave old
        // text behind.
        std::u16string name = u"stale";
        EXPECT_EQ(universalNameIn(c.path, mounts, name), c.status) << utf8FromUtf16(c.path);
        EXPECT_EQ(name, c.name) << utf8FromUtf16(c.path);
    }
    std::u16string local;
    // This one asks the mounts of the running machine, so it expects the root folder not to lie on
    // a network share.
    EXPECT_EQ(universalName(u"/", local), SystemError::notFound);
    EXPECT_TRUE(local.empty());
}

} // namespace
