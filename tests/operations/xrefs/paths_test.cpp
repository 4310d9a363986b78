// Reference paths: web addresses built from the host's, their recognition, and the file operations on referenced
// drawings and their local copies.

#include <kodb/formats/zsf/file_handle.h>
#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_copies.h"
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
        {u"part.zsf", u"http://srv", false, u""},
    };
    for (const Case& each : cases) {
        // The text starts filled so that a refused row also shows that the call empties it: the
        // rows that build nothing expect an empty address.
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
        // normalizeUrl completes the text in place, so it works on a copy of the row. A text that
        // is no address must come back as it was given.
        std::u16string text = each.given;
        EXPECT_EQ(normalizeUrl(text), each.address) << narrow(each.given);
        EXPECT_EQ(text, each.completed) << narrow(each.given);
    }
    // The same text serves both calls: the share path is its own universal name, and the refused
    // drive path must then clear what the first call left.
    std::u16string universal;
    EXPECT_TRUE(getUniversalName(u"\\\\srv\\share\\a.zsf", universal));
    EXPECT_EQ(universal, u"\\\\srv\\share\\a.zsf");
    EXPECT_FALSE(getUniversalName(u"C:\\a.zsf", universal));
    EXPECT_TRUE(universal.empty());
    // A server's path and a text too short to name a drive are no local drive's; the machine's own folders are.
    EXPECT_FALSE(isLocalDrivePath(u"\\\\srv\\share\\a.zsf"));
    EXPECT_FALSE(isLocalDrivePath(u"a"));
    const TempFolder folder;
    EXPECT_TRUE(isLocalDrivePath(folder.file("a.zsf")));
    EXPECT_TRUE(xrefIsRelativePath(u"parts\\a.zsf"));
    EXPECT_FALSE(xrefIsRelativePath(u"C:\\parts\\a.zsf"));
    EXPECT_FALSE(xrefIsRelativePath(u"\\\\srv\\a.zsf"));
    EXPECT_FALSE(xrefIsRelativePath(u"/parts/a.zsf"));
    // Quotes are looked through; a second colon and the names of devices are never relative.
    for (const char16_t* notRelative : {u"\"d:\\a.zsf\"", u"D:\\x:y", u"LPT1", u"com1.zsf", u"  ", u"nul"})
        EXPECT_FALSE(xrefIsRelativePath(notRelative)) << narrow(notRelative);
    // A device name has to match the whole name before the dot: com1.zsf is refused above despite
    // its extension, while console.zsf passes although it begins with con.
    for (const char16_t* relative : {u"..\\refs\\a.zsf", u"\"..\\refs\\a.zsf\"", u"console.zsf"})
        EXPECT_TRUE(xrefIsRelativePath(relative)) << narrow(relative);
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
        // The copy of the round before is removed first. Otherwise the check for a left-over file
        // would see that good copy and not what the failed call leaves behind.
        std::filesystem::remove(folder.path("target.bin"));
        {
            // The fault lives in a block of its own, so it has ended before the checks, the next
            // round and the copy of the empty file below.
            const kodb::platform::ScopedFileFault fault(operation, 2, kodb::platform::SystemError::readFault);
            EXPECT_FALSE(kodb::xrefs::copyFileRaw(source.c_str(), target.c_str()));
        }
        EXPECT_FALSE(std::filesystem::exists(folder.path("target.bin"))) << "no cut copy is left to be reused";
    }
    // A source of zero bytes is a whole copy too: reading nothing at once must not be taken for a
    // failed read.
    EXPECT_TRUE(kodb::xrefs::copyFileRaw(folder.write("empty.bin", "").c_str(), target.c_str()));
    EXPECT_EQ(std::filesystem::file_size(folder.path("target.bin")), 0u);
}

TEST(XrefPaths, FileNamesArePartedAndCompared)
{
    // The folder starts filled because a bare file name has none to give: the split must clear the
    // text, not leave it untouched. The extension keeps its dot, so part.zsf parts into an empty
    // folder, part and .zsf.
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

// A host that fetched the drawing it works on from a server.
class FetchedDrawingHost : public TestHost
{
public:
    // Matched as exact text in isRemoteFile, so the test fills it with the very path under which
    // it saves the drawing.
    std::u16string local;
    // The call passes no length, so the caller's buffer must take the 25 units of the address and
    // a closing zero. The zero is written by hand because the view's range does not include it.
    // For a path that does not match, the buffer stays untouched and the answer is 0.
    std::int32_t isRemoteFile(const char16_t* localPath, char16_t* remoteName) override
    {
        const std::u16string_view address = u"http://srv/plans/Site.zsf";
        if (!localPath || local != localPath)
            return 0;
        std::copy(address.begin(), address.end(), remoteName);
        remoteName[address.size()] = 0;
        return 1;
    }
};

// A text names a drawing by its file's stem, case ignored, or by the address its file was fetched from; the
// drawing's own name, given for a reference, is told to its host.
TEST(XrefPaths, ATextNamesADrawingByItsStemOrTheAddressItCameFrom)
{
    FetchedDrawingHost host;
    TempFolder folder;
    KoDbDatabase drawing;
    host.local = folder.file("site.zsf");
    saveAsHost(drawing, host.local);
    // Folder and extension do not count: SITE.old in another folder still has the stem of
    // site.zsf. The next line matches through the address that isRemoteFile gives, again with case
    // ignored, as HTTP and site differ from http and Site.
    EXPECT_TRUE(kodb::xrefs::namesDatabaseDrawing(u"C:\\elsewhere\\SITE.old", &drawing));
    EXPECT_TRUE(kodb::xrefs::namesDatabaseDrawing(u"HTTP://srv/plans/site.zsf", &drawing));
    EXPECT_FALSE(kodb::xrefs::namesDatabaseDrawing(u"http://srv/plans/other.zsf", &drawing));
    EXPECT_FALSE(kodb::xrefs::namesDatabaseDrawing(u"plan.zsf", &drawing));
    host.setWorkingDatabase(&drawing);
    EXPECT_TRUE(kodb::xrefs::isSameDrawingName(u"plans\\Site.zsf", &drawing));
    // The drawing is destroyed before the host, as it was declared later, so the host must let go
    // of it first.
    host.setWorkingDatabase(nullptr);
    EXPECT_NE(host.output().find(u"names the host drawing"), std::u16string::npos) << narrow(host.output());
}

TEST(XrefPaths, TheHostsCopyFolderServesUpToDateCopies)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbHostPreferences* preferences = getPrefsVariable();
    ASSERT_NE(preferences, nullptr);
    // getPrefsVariable hands out preferences that outlast the test, so the whole object is copied
    // here and put back at the end. Without that the copy folder and mode would carry over into
    // later tests.
    const KoDbHostPreferences saved = *preferences;
    // Mode 2 reads references through local copies in xrefCopyFolder; mode 1, used in a later
    // test, opens them in place.
    preferences->demandLoadMode = 2;
    const std::u16string copies = folder.file("copies");
    std::copy(copies.begin(), copies.end(), preferences->xrefCopyFolder);
    // std::copy brings no closing zero, so it is set by hand. The field needs room for the path
    // and one unit more.
    preferences->xrefCopyFolder[copies.size()] = 0;

    KoDbDatabase drawing;
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});
    // A copy is named by the stem of its file, a number between dollar signs and its own
    // extension, so the first copy of part.zsf is part$0$.ko$.
    EXPECT_TRUE(std::filesystem::exists(folder.path("copies/part$0$.ko$")));
    std::u16string copy;
    EXPECT_EQ(kodb::xrefs::findXrefCopyName(copy, copies + u"/", u"part", path.c_str()), 1) << "up to date";
    *preferences = saved;
}

// A drawing read through its local copy still is the file it copies: the relative references it places are
// found beside that file, not beside the copy.
TEST(XrefPaths, ADrawingReadThroughItsCopyFindsItsReferencesBesideItsFile)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    std::filesystem::create_directory(folder.path("plans"));
    ASSERT_EQ(drawingWithLine(u"Inner", 1.0)->saveAs(folder.file("plans/inner.zsf").c_str()), Tarn::eOk);
    {
        auto outer = drawingWithLine(u"Outer", 2.0);
        // The drawing gets its place in plans before the attach, so that the relative inner.zsf is
        // looked for there. The second save below then writes the placed reference into the file.
        saveAsHost(*outer, folder.file("plans/outer.zsf"));
        KoDbObjectId inner;
        ASSERT_EQ(kodbAttachXref(outer.get(), u"inner.zsf", nullptr, inner), Tarn::eOk);
        place(*outer, inner);
        ASSERT_EQ(outer->saveAs(folder.file("plans/outer.zsf").c_str()), Tarn::eOk);
    }
    KoDbHostPreferences* preferences = getPrefsVariable();
    ASSERT_NE(preferences, nullptr);
    const KoDbHostPreferences saved = *preferences;
    preferences->demandLoadMode = 2;
    const std::u16string copies = folder.file("copies");
    std::copy(copies.begin(), copies.end(), preferences->xrefCopyFolder);
    preferences->xrefCopyFolder[copies.size()] = 0;
    KoDbDatabase drawing;
    KoDbObjectId block;
    // The status is kept and checked only after the preferences are back, because a failed ASSERT
    // leaves the test at once and would skip the restoring line.
    const Tarn::ErrorStatus attached = kodbAttachXref(&drawing, folder.file("plans/outer.zsf").c_str(), nullptr, block);
    *preferences = saved;
    ASSERT_EQ(attached, Tarn::eOk);
    EXPECT_TRUE(std::filesystem::exists(folder.path("copies/outer$0$.ko$")));
    EXPECT_EQ(lineLengths(block), std::vector<double>{2.0});
    // The folder copies has no inner.zsf of its own, so the nested reference can resolve only if
    // outer.zsf still counts as lying in plans. Its line of length 1.0 shows that the right
    // drawing was read.
    EXPECT_EQ(statusOf(blockNamed(drawing, u"inner")), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(blockNamed(drawing, u"inner")), std::vector<double>{1.0});
}

// What the host's function for a drawing that is locked or does not open in place heard.
struct UnavailableSeen
{
    // The three lists grow together, one entry for each call, so the same position in each belongs
    // to one call. Requests are kept as addresses, which lets the test check that the caller's own
    // object is handed on and not a copy of it.
    std::vector<std::u16string> paths;
    std::vector<const KoMTEXRefInfo*> requests;
    std::vector<KoZsfFileHandle*> handles;
};
// The host function is a plain function with no object to keep state in, so it reaches the test's
// record through this pointer. It must be set before a drawing can be reported, as the function
// does not check it for null.
UnavailableSeen* gUnavailable = nullptr;

void xrefUnavailable(KoZsfFileHandle* handle, const KoMTEXRefInfo* request, const char16_t* path)
{
    gUnavailable->handles.push_back(handle);
    gUnavailable->requests.push_back(request);
    gUnavailable->paths.emplace_back(path);
}

class UnavailableHost : public TarnInternalServices
{
public:
    // The table is filled from this object while its constructor runs. That works because the call
    // stands in this class's own constructor, where hostFunction already resolves to the override
    // below.
    explicit UnavailableHost(TestHost& host) : mHost(host)
    {
        mHost.setInternalServices(this);
        kodbFillHostCallbackTable(this);
    }
    ~UnavailableHost() override
    {
        // Undone in the reverse order of the constructor: the callback table drops this object
        // first, then the host does.
        kodbFillHostCallbackTable(nullptr);
        mHost.setInternalServices(nullptr);
    }
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // Null means that the host offers no function under that number. The cast hides the
        // signature, so xrefUnavailable must keep exactly the parameters with which the library
        // calls number 113.
        return number == 113 ? reinterpret_cast<TarnHostFunction>(&xrefUnavailable) : nullptr;
    }

private:
    // Held by reference and used again in the destructor, so the host must outlive this object;
    // the test declares the host first.
    TestHost& mHost;
};

// Opening a reference's drawing as the host asks: in place unless it is locked (the host hears of a drawing it
// cannot have in place), or through an up-to-date local copy that reports the file it copies, made once; four
// outdated copies leave no name and give no handle.
TEST(XrefPaths, DrawingsOpenInPlaceOrThroughTheirCopiesAsTheHostAsks)
{
    TestHost host;
    UnavailableSeen seen;
    gUnavailable = &seen;
    UnavailableHost functions(host);
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    KoMTEXRefInfo request;
    request.foundPath = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(request.foundPath.c_str()), Tarn::eOk);
    KoDbHostPreferences* preferences = getPrefsVariable();
    ASSERT_NE(preferences, nullptr);
    const KoDbHostPreferences saved = *preferences;
    const std::u16string copies = folder.file("copies");
    std::copy(copies.begin(), copies.end(), preferences->xrefCopyFolder);
    preferences->xrefCopyFolder[copies.size()] = 0;
    KoZsfFileHandle* handle = nullptr;

    preferences->demandLoadMode = 1;
    // The reset follows each change of the preference in this test, the restoring one at the end
    // included, so that the opens after it go by the new value.
    kodb::xrefs::resetDemandLoadMode();
    EXPECT_TRUE(kodb::xrefs::openXrefForDemandLoad(handle, request));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(std::u16string(handle->fileName()), request.foundPath);
    EXPECT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);
    EXPECT_TRUE(seen.paths.empty());
    // The lock is a file beside the drawing with the same stem and the extension zsk. An empty one
    // is enough, as its being there is what counts.
    folder.write("part.zsk", "");
    EXPECT_FALSE(kodb::xrefs::openXrefForDemandLoad(handle, request)) << "locked";
    EXPECT_EQ(handle, nullptr);
    std::filesystem::remove(folder.path("part.zsk"));
    KoMTEXRefInfo notADrawing;
    notADrawing.foundPath = folder.file("notes.zsf");
    folder.write("notes.zsf", "not a drawing");
    EXPECT_FALSE(kodb::xrefs::openXrefForDemandLoad(handle, notADrawing));
    EXPECT_EQ(seen.paths, (std::vector<std::u16string>{request.foundPath, notADrawing.foundPath}));
    EXPECT_EQ(seen.requests, (std::vector<const KoMTEXRefInfo*>{&request, &notADrawing}));
    // Neither the locked file nor the one that is no drawing was opened, so the host gets the
    // request and path with a null handle both times.
    EXPECT_EQ(seen.handles, (std::vector<KoZsfFileHandle*>{nullptr, nullptr}));

    preferences->demandLoadMode = 2;
    kodb::xrefs::resetDemandLoadMode();
    // The first round makes part$0$.ko$ and the second must find it still up to date. Were the
    // copy made anew, it would take the next number and part$1$.ko$ would appear.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(kodb::xrefs::openXrefForDemandLoad(handle, request)) << round;
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(std::u16string(handle->fileName()), request.foundPath) << "the copy stands for its file";
        EXPECT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);
        EXPECT_TRUE(std::filesystem::exists(folder.path("copies/part$0$.ko$")));
        EXPECT_FALSE(std::filesystem::exists(folder.path("copies/part$1$.ko$"))) << "the copy is made once";
    }
    // Fills the names $0$ to $3$, the good copy of the rounds above included, with content that
    // does not match part.zsf. With all four taken by outdated copies the open has to fail, even
    // though part.zsf itself is readable.
    for (int n = 0; n < 4; ++n)
        folder.write("copies/part$" + std::to_string(n) + "$.ko$", "an older copy of something else");
    EXPECT_FALSE(kodb::xrefs::openXrefForDemandLoad(handle, request));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(seen.paths.size(), 2U) << "only a drawing opened in place is the host's to hear of";
    *preferences = saved;
    kodb::xrefs::resetDemandLoadMode();
    gUnavailable = nullptr;
}

} // namespace

namespace {

TEST(XrefPaths, LockFilesEscapedNamesAndChangedFiles)
{
    TestHost host;
    TempFolder folder;
    folder.write("plan.zsk", "");
    EXPECT_TRUE(kodbZskFileExists(folder.file("plan.zsf").c_str()));
    // A name with an extension has it replaced and a name without one has it added, so plan.zsf
    // and plan both lead to plan.zsk.
    EXPECT_TRUE(kodbZskFileExists(folder.file("plan").c_str()));
    EXPECT_FALSE(kodbZskFileExists(folder.file("other.zsf").c_str()));
    std::u16string name = u"a|b `c";
    // A backquote goes before each bar and before each backquote already there, so a|b `c becomes
    // a`|b ``c. Doubling the old backquote keeps it apart from one that escapes a bar.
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
    // Two saves may fall so close together that the file times look alike. Moving the time on by
    // an hour makes the change certain to show.
    std::filesystem::last_write_time(folder.path("part.zsf"),
                                     std::filesystem::last_write_time(folder.path("part.zsf")) + std::chrono::hours(1));
    EXPECT_TRUE(koedHasXrefChanged(record.object(), true, changed));
    EXPECT_TRUE(changed);
    KoDbObjectPointer<KoDbBlockTableRecord> space(drawing.currentSpaceId(), KoDb::kForRead);
    // The current space is no reference, so the call fails and leaves the flag as it was: still
    // true from the check before. Callers must look at the answer before they read the flag.
    EXPECT_FALSE(koedHasXrefChanged(space.object(), true, changed));
    EXPECT_TRUE(changed);
    KoDbObjectId terminator;
    EXPECT_EQ(kodbiGetTerminatorBlockId(nullptr, terminator), Tarn::eNoDatabase);
    EXPECT_EQ(kodbiGetTerminatorBlockId(&drawing, terminator), Tarn::eOk);
    EXPECT_FALSE(terminator.isNull());

    // The drawing lets an erased terminator block go and takes it back when it comes back while it keeps none.
    const KoDbObjectId& kept = KoDbImpDatabase::of(&drawing)->xrefTerminatorBlock();
    // The third argument lets an erased block be opened, which bringing it back needs. A failed
    // open is returned as the status, so the assertions below catch it as well.
    auto eraseBlock = [](KoDbObjectId id, bool erase) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForWrite, true);
        return block.status() == Tarn::eOk ? block->erase(erase) : block.status();
    };
    ASSERT_EQ(eraseBlock(terminator, true), Tarn::eOk);
    // The name kept refers to the drawing's own field and is no copy, so it follows each erase and
    // return without being fetched again.
    EXPECT_TRUE(kept.isNull());
    ASSERT_EQ(eraseBlock(terminator, false), Tarn::eOk);
    EXPECT_EQ(kept, terminator);
    ASSERT_EQ(eraseBlock(terminator, true), Tarn::eOk);
    KoDbObjectId next;
    // With the old block erased, asking again makes a new block and does not revive the old one,
    // and the drawing keeps the new one from then on.
    ASSERT_EQ(kodbiGetTerminatorBlockId(&drawing, next), Tarn::eOk);
    EXPECT_NE(next, terminator);
    EXPECT_EQ(kept, next);
}

// The message function answers each set's numbers that have a text, the same text each time, and the empty text
// for every other set or number.
TEST(XrefPaths, TheMessageFunctionAnswersTheTextsOfItsTwoSets)
{
    TestHost host;
    const KoDbXrefMessageFunction message = getXmsgFuncPtr();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::u16string(message(377, 5)), kodb::messageText(kodb::msg::xrefAlreadyLoaded));
    // This compares the two pointers and not the characters: the function must answer with the
    // same storage for the same number, so a caller may hold on to the text across calls.
    EXPECT_EQ(message(377, 5), message(377, 5));
    EXPECT_EQ(std::u16string(message(57, 1)), kodb::messageText(static_cast<kodb::MessageId>(7101)));
    EXPECT_NE(std::u16string(message(57, 46)), u"");
    struct Case
    {
        std::int32_t set;
        std::int32_t number;
    };
    // The rows sit at the edges of what has a text: in set 377 number 5 has one and 6 has none, in
    // set 57 number 46 has one and 47 has none. Number 0 is empty in both sets, and set 1 is
    // unknown.
    for (const Case c : {Case{377, 80}, Case{377, 0}, Case{377, 6}, Case{57, 47}, Case{57, 0}, Case{1, 5}})
        EXPECT_EQ(std::u16string(message(c.set, c.number)), u"") << c.set << " " << c.number;
}

} // namespace

namespace {

// The search takes a stored path as it stands, then against the reference path, then by its file name in the
// referencing drawing's folder; a folder is never what it finds.
TEST(XrefPaths, TheSearchFindsFilesAndNeverAFolder)
{
    TestHost host;
    TempFolder folder;
    // A folder that bears a drawing's extension: the search must look at what the path is and not
    // just at its name. The call makes refs on the way.
    std::filesystem::create_directories(folder.path("refs/nested.zsf"));
    std::filesystem::create_directories(folder.path("work"));
    ASSERT_EQ(drawingWithLine(u"A", 1.0)->saveAs(folder.file("refs/a.zsf").c_str()), Tarn::eOk);
    ASSERT_EQ(drawingWithLine(u"B", 1.0)->saveAs(folder.file("work/b.zsf").c_str()), Tarn::eOk);
    const std::u16string reference = folder.file("work/host.zsf");
    ASSERT_EQ(KoDbDatabase().saveAs(reference.c_str()), Tarn::eOk);
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(reference.c_str()), Tarn::eOk);
    struct Case
    {
        std::u16string path;
        const char* found; // null when nothing is found
    };
    // From work/host.zsf, ..\refs\a.zsf leads to refs/a.zsf. There is no folder elsewhere, so for
    // ..\elsewhere\b.zsf the file name alone is tried in work and b.zsf is found there. The last
    // two rows name folders, one by a closing slash and one by nested.zsf.
    const Case cases[] = {
        {folder.file("refs/a.zsf"), "refs/a.zsf"}, {u"..\\refs\\a.zsf", "refs/a.zsf"},
        {u"..\\elsewhere\\b.zsf", "work/b.zsf"},   {folder.file("refs") + u"/", nullptr},
        {folder.file("refs/nested.zsf"), nullptr},
    };
    for (const Case& c : cases) {
        // The buffer starts with a letter so that a failed search can be seen to empty it.
        char16_t found[520] = {u'x'};
        const bool ok = kodbFindXrefFile(&drawing, c.path.c_str(), reference.c_str(), found, 520);
        EXPECT_EQ(ok, c.found != nullptr) << narrow(c.path);
        if (ok && c.found) {
            // Asks whether both paths lead to the same file, since the found path may be spelt
            // with other slashes or with steps up. It is asked only after a successful search, as
            // equivalent needs files that exist.
            EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(narrow(found)), folder.path(c.found)))
                << narrow(found);
        }
        if (!ok) {
            EXPECT_EQ(found[0], u'\0');
        }
    }
}

TEST(XrefPaths, TheProbeOpensAndClosesADrawingFile)
{
    TestHost host;
    TempFolder folder;
    const std::u16string drawing = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(drawing.c_str()), Tarn::eOk);
    // The status starts at a value other than the expected one, so a probe that never sets it
    // fails the check. The junk file below starts from eOk for the same reason.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    EXPECT_TRUE(probeDrawingFile(nullptr, drawing.c_str(), status));
    EXPECT_EQ(status, Tarn::eOk);
    status = Tarn::eOk;
    // The answer tells whether the load may go on, not whether the file is good: here it is true
    // while the status carries the failure. A caller has to look at both.
    EXPECT_TRUE(probeDrawingFile(nullptr, folder.write("junk.zsf", "not a drawing").c_str(), status))
        << "without a message function of the host the load meets the failure";
    EXPECT_NE(status, Tarn::eOk);
    status = Tarn::eInvalidInput;
    EXPECT_FALSE(probeDrawingFile(nullptr, nullptr, status));
    EXPECT_EQ(status, Tarn::eInvalidInput);
}

} // namespace

namespace kodb::test::xrefs {
namespace {

// A host that sends every reference to one drawing of its choosing, and keeps what it was asked.
class RedirectingHost : public TestHost
{
public:
    Tarn::ErrorStatus redirectPathName(const char16_t* request, std::int32_t mode, char16_t*& redirected) override
    {
        // Noted before the choice is made, so that requests the host declines are kept as well.
        requests.emplace_back(request);
        modes.push_back(mode);
        if (target.empty())
            return KoDbHostApplicationServices::redirectPathName(request, mode, redirected);
        // The array is made with new[] and no pointer to it is kept here, so it passes to the
        // caller to free. It has one unit more than the path, for the closing zero.
        redirected = new char16_t[target.size() + 1];
        std::copy(target.begin(), target.end(), redirected);
        redirected[target.size()] = 0;
        return Tarn::eOk;
    }
    std::u16string target;
    std::vector<std::u16string> requests;
    std::vector<std::int32_t> modes;
};

// Thread rule: set and read by the test below on its own thread.
std::u16string gRedirectedTo;

bool redirectToChosen(const char16_t*, const char16_t*, char16_t* buffer, std::int32_t length, const char16_t*,
                      std::int32_t kind)
{
    // The length has to cover the closing zero, so a path of 10 units needs a buffer of at least
    // 11 and equal sizes are refused. On false the buffer is left as it was.
    if (kind != 1 || gRedirectedTo.empty() || static_cast<std::int32_t>(gRedirectedTo.size()) >= length)
        return false;
    std::copy(gRedirectedTo.begin(), gRedirectedTo.end(), buffer);
    buffer[gRedirectedTo.size()] = 0;
    return true;
}

TEST(XrefPaths, TheHostOrARegisteredRedirectorMayPointAReferenceElsewhere)
{
    RedirectingHost host;
    TempFolder folder;
    const std::u16string stored = folder.file("plan.zsf");
    const std::u16string moved = folder.file("moved.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(stored.c_str()), Tarn::eOk);
    ASSERT_EQ(drawingWithLine(u"Walls", 5.0)->saveAs(moved.c_str()), Tarn::eOk);

    std::u16string result = u"unchanged";
    EXPECT_FALSE(getRedirectedXrefPathName(result, u"a.zsf", u"host.zsf", u"found.zsf", 1));
    EXPECT_EQ(result, u"unchanged") << "a host that does not redirect keeps the path";
    ASSERT_EQ(host.requests.size(), 1u);
    // The request is one text of three parts joined by bars: the reference's path, its parent and,
    // last, the found file or the reference's name.
    EXPECT_EQ(host.requests[0], u"a.zsf|host.zsf|found.zsf");
    EXPECT_EQ(host.modes[0], 1);

    host.target = moved;
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, stored.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{5.0}) << "the host's choice is read";
    // Before any search the host is asked to resolve the reference by its path, its parent and its name.
    EXPECT_EQ(host.modes.back(), 1);
    // The drawing was never saved and has no path, so the part for the parent is empty and two
    // bars meet. The last part is the stem of plan.zsf.
    EXPECT_EQ(host.requests.back(), stored + u"||plan");

    // A relative path is asked for as the file beside the drawing that references it, and the file a search found
    // is asked for with the same drawing and name.
    host.target.clear();
    {
        KoDbDatabase beside;
        saveAsHost(beside, folder.file("host.zsf"));
        KoDbObjectId besideBlock;
        // Both lists are emptied just before the attach, so that position 0 is the first request
        // the attach itself makes.
        host.requests.clear();
        host.modes.clear();
        ASSERT_EQ(kodbAttachXref(&beside, u"plan.zsf", nullptr, besideBlock), Tarn::eOk);
        const std::u16string asked = kodb::platform::withSlashes(stored) + u"|" + folder.file("host.zsf") + u"|plan";
        ASSERT_GE(host.requests.size(), 2u);
        EXPECT_EQ(host.modes[0], 1);
        EXPECT_EQ(kodb::platform::withSlashes(host.requests[0]), asked);
        // Mode 1 asks before the search and mode 3 asks about the file that the search found. As
        // the host declines both, the two requests carry the same text, compared with slashes made
        // alike.
        EXPECT_EQ(host.modes[1], 3);
        EXPECT_EQ(kodb::platform::withSlashes(host.requests[1]), asked);
    }
    // The redirector points the other way this time, from moved.zsf with its line of 5.0 to
    // plan.zsf with 3.0, so the length read tells which file was opened.
    gRedirectedTo = stored;
    kodbSetXrefPathRedirector(&redirectToChosen);
    KoDbDatabase other;
    KoDbObjectId otherBlock;
    const std::size_t asked = host.requests.size();
    ASSERT_EQ(kodbAttachXref(&other, moved.c_str(), nullptr, otherBlock), Tarn::eOk);
    // The registration is global, so it is taken back as soon as the attach is done; otherwise
    // later attaches would still pass through this function.
    kodbSetXrefPathRedirector(nullptr);
    EXPECT_EQ(lineLengths(otherBlock), std::vector<double>{3.0}) << "the registered redirector comes first";
    EXPECT_EQ(host.requests.size(), asked) << "and the host is not asked then";
}

} // namespace
} // namespace kodb::test::xrefs
