// References loaded through copies made in the background, when the host asks for that way of loading.

#include <kodb/platform/files/file_faults.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/internal_services.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "formats/zsf/sections/file_state.h"
#include "operations/xrefs/project_host.h"
#include "operations/xrefs/xref_copies.h"
#include "operations/xrefs/xref_fixture.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test::xrefs;
using kodb::test::TempFolder;
using kodb::test::TestHost;

// Asks for background loading through copies in a folder, for the time of a test.
class BackgroundLoading
{
public:
    // The copy of the preferences is taken in the initializer, before the body changes them. The
    // folder goes into a plain character array that needs room for folder.size() characters and
    // the closing zero.
    explicit BackgroundLoading(const std::u16string& folder) : mSaved(*getPrefsVariable())
    {
        KoDbHostPreferences& preferences = *getPrefsVariable();
        preferences.xrefLoadingMode = 2;
        preferences.demandLoadMode = 2;
        std::copy(folder.begin(), folder.end(), preferences.xrefCopyFolder);
        preferences.xrefCopyFolder[folder.size()] = 0;
    }
    // Puts back the preferences as a whole, so the next test finds what this one found, also when
    // a failed ASSERT left the test early.
    ~BackgroundLoading() { *getPrefsVariable() = mSaved; }

private:
    KoDbHostPreferences mSaved;
};

// Builds a host drawing that attaches and places the given files in their order, saves it and
// returns its path. Callers make their BackgroundLoading after this call, so these attaches run
// with the ordinary preferences. EXPECT is used because ASSERT cannot stand in a function that
// returns a value.
std::u16string hostPlacing(const TempFolder& folder, const std::vector<std::u16string>& parts, const std::string& name)
{
    KoDbDatabase drawing;
    for (const std::u16string& part : parts) {
        KoDbObjectId block;
        EXPECT_EQ(kodbAttachXref(&drawing, part.c_str(), nullptr, block), Tarn::eOk);
        place(drawing, block);
    }
    const std::u16string path = folder.file(name);
    EXPECT_EQ(drawing.saveAs(path.c_str()), Tarn::eOk);
    return path;
}

// The host file places outer.zsf, which places inner.zsf. Resolving must bring in both levels, and
// the copies left in the folder show that both went through a copy and were not read from their
// sources.
TEST(XrefBackground, NestedReferencesLoadThroughStampedCopies)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string inner = folder.file("inner.zsf");
    ASSERT_EQ(drawingWithLine(u"Inner", 1.0)->saveAs(inner.c_str()), Tarn::eOk);
    const std::u16string outer = folder.file("outer.zsf");
    {
        auto drawing = drawingWithLine(u"Outer", 2.0);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(drawing.get(), inner.c_str(), nullptr, block), Tarn::eOk);
        place(*drawing, block);
        ASSERT_EQ(drawing->saveAs(outer.c_str()), Tarn::eOk);
    }
    const std::u16string hostPath = hostPlacing(folder, {outer}, "host.zsf");

    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    // Reading the host by itself sets no marks, so the marks checked below come from resolving.
    ASSERT_EQ(read.xrefChangeFlags(), 0);
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    // Each drawing inserted from its copy leaves the host its change marks.
    EXPECT_EQ(read.xrefChangeFlags(), KoDbDatabase::kXrefsInserted | KoDbDatabase::kXrefsToRedraw);
    EXPECT_EQ(lineLengths(blockNamed(read, u"outer")), std::vector<double>{2.0});
    EXPECT_EQ(lineLengths(blockNamed(read, u"inner")), std::vector<double>{1.0});
    // The nested drawing's layer is named after its own block, inner|Inner, with no part of the
    // name of the drawing between.
    EXPECT_TRUE(hasLayer(read, u"inner|Inner"));
    // The copy keeps the stem of its source and gets a new ending: outer.zsf becomes outer$0$.ko$.
    EXPECT_TRUE(std::filesystem::exists(folder.path("copies/outer$0$.ko$")));
    EXPECT_TRUE(std::filesystem::exists(folder.path("copies/inner$0$.ko$")));
}

// The scan searches every file, nested ones too, in one project context of the host's, which ends before the
// post-processing.
TEST(XrefBackground, TheScanSearchesInOneProjectContextOfTheHosts)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string inner = folder.file("inner.zsf");
    ASSERT_EQ(drawingWithLine(u"Inner", 1.0)->saveAs(inner.c_str()), Tarn::eOk);
    const std::u16string outer = folder.file("outer.zsf");
    {
        auto drawing = drawingWithLine(u"Outer", 2.0);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(drawing.get(), inner.c_str(), nullptr, block), Tarn::eOk);
        place(*drawing, block);
        ASSERT_EQ(drawing->saveAs(outer.c_str()), Tarn::eOk);
    }
    const std::u16string hostPath = hostPlacing(folder, {outer}, "host.zsf");
    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    ProjectsSeen seen;
    // The folder has to be known to the record of what was seen before the services that use it
    // are asked anything.
    seen.folder = folder.path("");
    ProjectHost services(seen);
    host.setInternalServices(&services);
    // Set after the host file has been read, so what is seen comes from resolving and not from
    // preparing the files.
    kodbFillHostCallbackTable(&services);
    const Tarn::ErrorStatus resolved = kodbResolveCurrentXRefs(&read);
    // The table and the services are released before the ASSERT on the status, which could leave
    // the test while they still point to a local object.
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
    ASSERT_EQ(resolved, Tarn::eOk);
    EXPECT_EQ(lineLengths(blockNamed(read, u"inner")), std::vector<double>{1.0});
    // Exactly one context is begun, and it is for the host drawing. Checking the size with ASSERT
    // guards the use of the first element in the lines that follow.
    ASSERT_EQ(seen.begun.size(), 1u);
    EXPECT_EQ(seen.begun[0]->drawing, &read);
    EXPECT_EQ(seen.ended, seen.begun);
    // Two searches, one for outer.zsf and one for the nested inner.zsf, and both were made in the
    // context begun first.
    EXPECT_EQ(seen.searchedIn, (std::vector<KoProjectInfo*>(2, seen.begun[0])));
}

// The host reads part.zsf under its own name before outer.zsf, which nests the same file under another name:
// the nested reference finds the drawing read already and must still be read itself.
TEST(XrefBackground, ANestedReferenceToAFileReadAlreadyIsReadToo)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Part", 3.0)->saveAs(part.c_str()), Tarn::eOk);
    const std::u16string outer = folder.file("outer.zsf");
    {
        auto drawing = drawingWithLine(u"Outer", 2.0);
        KoDbObjectId block;
        // The same file gets the name "again" here, so in the end the host has two blocks, "part"
        // and "again", that show one file.
        ASSERT_EQ(kodbAttachXref(drawing.get(), part.c_str(), u"again", block), Tarn::eOk);
        place(*drawing, block);
        ASSERT_EQ(drawing->saveAs(outer.c_str()), Tarn::eOk);
    }
    // The order matters: part comes before outer, so the file has been read under its own name by
    // the time the nested reference to it turns up.
    const std::u16string hostPath = hostPlacing(folder, {part, outer}, "host.zsf");

    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    EXPECT_EQ(lineLengths(blockNamed(read, u"part")), std::vector<double>{3.0});
    EXPECT_EQ(lineLengths(blockNamed(read, u"outer")), std::vector<double>{2.0});
    const KoDbObjectId again = blockNamed(read, u"again");
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(statusOf(again), KoDb::kXrefStatusResolved);
    // The length 3.0 is that of part.zsf. An empty list here would mean that the nested block was
    // resolved in name only.
    EXPECT_EQ(lineLengths(again), std::vector<double>{3.0});
}

// An unloaded reference stays unloaded and is told under its name and stored path.
TEST(XrefBackground, TheScanTellsAnUnloadedReferenceByNameAndPath)
{
    TestHost host;
    TempFolder folder;
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Part", 3.0)->saveAs(part.c_str()), Tarn::eOk);
    const std::u16string hostPath = folder.file("host.zsf");
    {
        KoDbDatabase drawing;
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), nullptr, block), Tarn::eOk);
        place(drawing, block);
        KoArray<KoDbObjectId> blocks;
        blocks.append(block);
        // Unloading comes before the save, so the state is written to the host file and is met
        // again when that file is read.
        ASSERT_EQ(kodbUnloadXrefs(&drawing, blocks), Tarn::eOk);
        ASSERT_EQ(drawing.saveAs(hostPath.c_str()), Tarn::eOk);
    }
    std::filesystem::create_directory(folder.path("copies"));
    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    host.setWorkingDatabase(&read);
    // Drops what was told up to here, so the text checked below comes from resolving.
    host.clearOutput();
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    // Resolving succeeds as a whole although this reference is left as it was: being unloaded is a
    // state and not a failure.
    EXPECT_EQ(statusOf(blockNamed(read, u"part")), KoDb::kXrefStatusUnloaded);
    EXPECT_EQ(read.xrefChangeFlags(), 0) << "nothing was inserted";
    const std::u16string told = host.output();
    // The text is checked in two pieces, because the path in front of part.zsf depends on the
    // temporary folder. The second piece runs across the line break, which ties the end of the
    // path to the message that follows it.
    EXPECT_NE(told.find(u"\nReference \"part\": "), std::u16string::npos) << kodb::test::narrow(told);
    EXPECT_NE(told.find(u"part.zsf\nReference \"part\" is unloaded."), std::u16string::npos)
        << kodb::test::narrow(told);
    // The drawing is a local and is destroyed before the host, which must not be left with a
    // pointer to it.
    host.setWorkingDatabase(nullptr);
}

// plan.zsf places other.zsf under the name "plan": nested, it gets a name of its own and is read.
TEST(XrefBackground, ANestedReferenceOfItsParentsNameIsRenamedAndRead)
{
    // The file plan.zsf is saved twice. The first version has no reference and serves to build the
    // host file; the second takes its place and nests other.zsf as "plan". The host file therefore
    // knows nothing of the nested reference, and resolving meets the clash of names for the first
    // time.
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string other = folder.file("other.zsf");
    ASSERT_EQ(drawingWithLine(u"Other", 5.0)->saveAs(other.c_str()), Tarn::eOk);
    const std::u16string plan = folder.file("plan.zsf");
    ASSERT_EQ(drawingWithLine(u"Plan", 2.0)->saveAs(plan.c_str()), Tarn::eOk);
    const std::u16string hostPath = hostPlacing(folder, {plan}, "host.zsf");
    {
        auto drawing = drawingWithLine(u"Plan", 2.0);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(drawing.get(), other.c_str(), u"plan", block), Tarn::eOk);
        place(*drawing, block);
        ASSERT_EQ(drawing->saveAs(plan.c_str()), Tarn::eOk);
    }

    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    EXPECT_EQ(lineLengths(blockNamed(read, u"plan")), std::vector<double>{2.0});
    // The nested block gets a digit after its name, plan0. The lengths tell the two apart: 2.0 is
    // the line of plan.zsf and 5.0 that of other.zsf, so neither drawing has taken the other's
    // place.
    EXPECT_EQ(lineLengths(blockNamed(read, u"plan0")), std::vector<double>{5.0});
}

// Takes one copy task by hand through its steps, startXrefCopy, begin, execute and complete, so
// that a read error can be put into the middle step.
TEST(XrefBackground, ACopyThatFailsPartWayIsDroppedAndTheSourceRead)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(part.c_str()), Tarn::eOk);
    KoMTEXRefInfo record;
    record.name = u"part";
    // Two paths are kept apart in the record: foundPath is the source that was found, and loadPath
    // is the file to read in the end. The task sets the second, to the copy or back to the source.
    record.foundPath = part;
    KoMTEXRefLocalFileCopyTask task;
    ASSERT_TRUE(task.startXrefCopy(&record, folder.file("copies/").c_str()));
    // The separators are made alike before comparing, since the path may have been put together
    // with the other kind.
    EXPECT_EQ(kodb::platform::withSlashes(record.loadPath), folder.file("copies/part$0$.ko$"));
    ASSERT_TRUE(task.begin());
    {
        // The fault makes the first read fail and lasts for this scope, so complete and the checks
        // after it work on files that behave normally.
        const kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::read, 1,
                                                    kodb::platform::SystemError::readFault);
        // The result is 0 in spite of the failed read. The failure shows in the record once the
        // task is completed, not in this number.
        EXPECT_EQ(task.execute(), 0);
    }
    task.complete(0);
    // A failed copy still makes the record ready: what waits for it can go on, with the source in
    // place of the copy.
    EXPECT_TRUE(record.ready);
    EXPECT_TRUE(record.originalInUse);
    EXPECT_EQ(record.loadPath, part) << "the source is read instead of a cut copy";
    EXPECT_FALSE(std::filesystem::exists(folder.path("copies/part$0$.ko$")));
}

// A source of exactly one block is read once more to find its end: a failure of that empty read cuts the copy
// too. A copy of a source that does not open is not prepared, and its record has no file to load.
TEST(XrefBackground, ACopyReadsToTheEndAndASourceThatDoesNotOpenIsNoJob)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    // The content is no drawing, which does not matter here, because the task copies bytes. The
    // size is what counts: 32768 bytes fill one block exactly.
    const std::u16string source = folder.write("block.zsf", std::string(32768, 'x'));
    for (const bool failEmptyRead : {false, true}) {
        // Removes the copy of the round before, so that finding a copy after the task says
        // something about this round.
        std::filesystem::remove(folder.path("copies/block$0$.ko$"));
        KoMTEXRefInfo record;
        record.name = u"block";
        record.foundPath = source;
        KoMTEXRefFileCopyTask task;
        ASSERT_TRUE(task.startXrefCopy(&record, folder.file("copies/").c_str()));
        ASSERT_TRUE(task.begin());
        std::int32_t status = 0;
        {
            // Held in an optional so that the round without a failure has no fault at all. The
            // scope ends the fault before the task is completed.
            std::optional<kodb::platform::ScopedFileFault> fault;
            // The first read takes the 32768 bytes and the second finds nothing more. The fault is
            // set on the second, when the whole content has already been copied.
            if (failEmptyRead)
                fault.emplace(kodb::platform::FileOperation::read, 2, kodb::platform::SystemError::readFault);
            status = task.execute();
        }
        task.complete(status);
        EXPECT_EQ(status, 0);
        // The status is the same in both rounds, so this mark and the copy on disk are what tells
        // a whole copy from a cut one.
        EXPECT_EQ(record.originalInUse, failEmptyRead);
        EXPECT_EQ(std::filesystem::exists(folder.path("copies/block$0$.ko$")), !failEmptyRead);
        if (!failEmptyRead) {
            EXPECT_GT(std::filesystem::file_size(folder.path("copies/block$0$.ko$")), 32768u) << "the stamp follows";
        }
    }
    KoMTEXRefInfo missing;
    missing.name = u"gone";
    missing.foundPath = folder.file("gone.zsf");
    // Filled beforehand to show that a failed start empties it; otherwise a path from an earlier
    // use could be taken for a copy.
    missing.loadPath = u"left over";
    KoMTEXRefFileCopyTask task;
    EXPECT_FALSE(task.startXrefCopy(&missing, folder.file("copies/").c_str()));
    EXPECT_TRUE(missing.loadPath.empty());
    // A task whose start failed must also refuse to begin, so that it never runs without a source.
    EXPECT_FALSE(task.begin());
}

// A drawing loaded in the background is the file as it stands: it is not told or marked as changed since it was
// loaded, as the same drawing resolved in the foreground is not.
TEST(XrefBackground, ADrawingLoadedInTheBackgroundIsNotTakenForAChangedOne)
{
    // The same drawing is resolved once in the foreground and once in the background, and both
    // rounds must pass the same checks. The foreground round gives the measure for the other.
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background);
        TestHost host;
        TempFolder folder;
        std::filesystem::create_directory(folder.path("copies"));
        const std::u16string part = folder.file("part.zsf");
        ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(part.c_str()), Tarn::eOk);
        const std::u16string hostPath = hostPlacing(folder, {part}, "host.zsf");
        // Empty in the foreground round. It is filled after the host file has been made, and it
        // ends with its round, which puts the preferences back.
        std::optional<BackgroundLoading> loading;
        if (background)
            loading.emplace(folder.file("copies"));
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
        host.setWorkingDatabase(&read);
        ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
        host.setWorkingDatabase(nullptr);
        const KoDbObjectId block = blockNamed(read, u"part");
        EXPECT_EQ(lineLengths(block), std::vector<double>{4.0});
        EXPECT_EQ(host.output().find(u"has changed"), std::u16string::npos) << kodb::test::narrow(host.output());
        const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        // The mark on the block is checked as well as the text, since a drawing could be marked as
        // changed without a word to the user.
        EXPECT_FALSE(record->blockImp()->hasXrefFlag(KoDbImpBlockTableRecord::kXrefFileChanged));
    }
}

// The missing file is the first of the two, so the second can be loaded only if the scan goes on
// after it.
TEST(XrefBackground, TheScanMarksMissingFilesAndGoesOn)
{
    TestHost host;
    TempFolder folder;
    const std::u16string first = folder.file("first.zsf");
    const std::u16string second = folder.file("second.zsf");
    ASSERT_EQ(drawingWithLine(u"A", 1.0)->saveAs(first.c_str()), Tarn::eOk);
    ASSERT_EQ(drawingWithLine(u"B", 2.0)->saveAs(second.c_str()), Tarn::eOk);
    const std::u16string hostPath = hostPlacing(folder, {first, second}, "host.zsf");
    // Removed after the host was saved, because attaching needed the file to be there.
    std::filesystem::remove(folder.path("first.zsf"));

    std::filesystem::create_directory(folder.path("copies"));
    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    // A missing file does not make resolving fail; it is shown by the status of its own block.
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    EXPECT_EQ(statusOf(blockNamed(read, u"first")), KoDb::kXrefStatusNotFound);
    EXPECT_EQ(lineLengths(blockNamed(read, u"second")), std::vector<double>{2.0});
}

// A drawing whose file another holds in a way that refuses the shared open is read through a plain open; a file
// that may not be opened at all is no drawing, and the host is told so.
TEST(XrefBackground, ASharingViolationIsReadThroughAPlainOpen)
{
    TestHost host;
    TempFolder folder;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    // The manager and the record are set up by hand and handed straight to loadXrefDrawing,
    // without a scan or a job before it.
    KoMTEXRefManager manager(&drawing);
    KoMTEXRefInfo record;
    // Both paths name the source, so it is the file itself that is read here and not a copy.
    record.foundPath = record.loadPath = folder.file("part.zsf");
    record.storedPath = u"part.zsf";
    record.originalInUse = true;
    record.handedOn = true; // a job had it already: what does not open now is not handed on again
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(record.loadPath.c_str()), Tarn::eOk);
    for (const auto error :
         {kodb::platform::SystemError::sharingViolation, kodb::platform::SystemError::accessDenied}) {
        const bool shared = error == kodb::platform::SystemError::sharingViolation;
        SCOPED_TRACE(shared);
        host.clearOutput();
        std::unique_ptr<KoDbDatabase> read;
        // Starts as true to show that the call sets it to false in both cases, also when nothing
        // could be read.
        bool keptOpen = true;
        // The first open fails in both rounds, with a different error. After a sharing violation
        // the drawing is still read, but access denied ends the attempt, although the file on disk
        // is the same and whole.
        const kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::open, 1, error);
        EXPECT_EQ(kodb::xrefs::loadXrefDrawing(manager, &record, read, keptOpen), shared);
        EXPECT_FALSE(keptOpen);
        EXPECT_EQ(read != nullptr, shared);
        if (read) {
            EXPECT_EQ(lineLengths(read->currentSpaceId()), std::vector<double>{1.0});
            // The drawing remembers the path that was found for it, even though its first open was
            // refused.
            EXPECT_EQ(std::u16string(read->imp()->originalXrefFullPath()), record.foundPath);
        }
        // The user is told just when there is no drawing. A sharing violation that was got round
        // stays untold.
        EXPECT_EQ(host.output().find(u"cannot be opened") != std::u16string::npos, !shared);
        // Because handedOn was set from the start, the failure does not lead to another job.
        EXPECT_FALSE(record.awaitingLoadTask);
    }
    host.setWorkingDatabase(nullptr);
}

// A source that does not open when it is to be read goes to the task manager once as a new job, untold: the job
// copies it, and the record, ready again, reads the copy.
TEST(XrefBackground, ASourceThatDoesNotOpenIsHandedOnOnceAndReadFromItsCopy)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const BackgroundLoading loading(folder.file("copies"));
    KoMTEXRefManager manager(&drawing);
    KoMTEXRefInfo record;
    record.name = u"part";
    record.foundPath = record.loadPath = folder.file("part.zsf");
    record.storedPath = u"part.zsf";
    // The record is in the state that a failed copy leaves: ready, with the source as the file to
    // load. Unlike in the test before, handedOn is left at its default, so one more job may be
    // started.
    record.originalInUse = true;
    record.ready = true;
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(record.loadPath.c_str()), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> read;
    bool keptOpen = false;
    {
        const kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::open, 1,
                                                    kodb::platform::SystemError::accessDenied);
        // False means that there is no drawing yet. That this is not final shows in
        // awaitingLoadTask, which is set along with handedOn.
        EXPECT_FALSE(kodb::xrefs::loadXrefDrawing(manager, &record, read, keptOpen));
    }
    EXPECT_TRUE(record.handedOn);
    EXPECT_TRUE(record.awaitingLoadTask);
    EXPECT_EQ(host.output().find(u"cannot be opened"), std::u16string::npos);
    // The job runs on its own and sets ready when it is done. The loop sleeps a millisecond at a
    // time and gives up after 20000 rounds, some 20 seconds or more, so a job that never ends
    // fails the test and does not hang it.
    for (int wait = 0; wait < 20000 && !record.ready; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(record.ready);
    // The job has moved loadPath from the source to the copy, so the second call with the same
    // record opens another file than the first did.
    EXPECT_EQ(kodb::platform::withSlashes(record.loadPath), folder.file("copies/part$0$.ko$"));
    EXPECT_TRUE(kodb::xrefs::loadXrefDrawing(manager, &record, read, keptOpen));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(lineLengths(read->currentSpaceId()), std::vector<double>{1.0});
    EXPECT_TRUE(keptOpen) << "a copy of this release stays with its drawing";
    host.setWorkingDatabase(nullptr);
}

// A reference of a drawing read afresh whose path names that drawing itself is dropped by the scan, told by the
// name of the reference.
TEST(XrefBackground, AReferenceToTheHostItselfIsToldAndDropped)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(part.c_str()), Tarn::eOk);
    // The path is fixed before the file exists, as it has to be written into the reference first
    // and then be the name under which the drawing is saved.
    const std::u16string hostPath = folder.file("host.zsf");
    {
        KoDbDatabase drawing;
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), nullptr, block), Tarn::eOk);
        place(drawing, block);
        {
            const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
            // The block keeps the name "part" while its path now leads to host.zsf, so the message
            // below can be seen to use the name of the reference and not that of the file. The
            // scope closes the record before the drawing is saved.
            ASSERT_EQ(record->setPathName(hostPath.c_str()), Tarn::eOk);
        }
        ASSERT_EQ(drawing.saveAs(hostPath.c_str()), Tarn::eOk);
    }
    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    host.setWorkingDatabase(&read);
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
    EXPECT_NE(host.output().find(u"The drawing \"part\" places itself"), std::u16string::npos)
        << kodb::test::narrow(host.output());
    // The file part.zsf with its line of 4.0 still exists, but the reference no longer names it,
    // so the block stays empty.
    EXPECT_TRUE(lineLengths(blockNamed(read, u"part")).empty());
}

// A host that does not take a mix of drawings marked as not to be mixed (its function 49), whose user says no
// (47), and that hears the answer (117).
std::vector<std::int32_t> gMixQuestions;
// Holds the answers heard through function 117; the questions asked through 47 are kept apart, so
// that asking and hearing can be checked one by one. The test clears both lists before it
// resolves.
std::vector<std::int32_t> gMixAnswers;

bool takesNoMix()
{
    return false;
}

// Notes the number of the question and refuses, whatever is asked. The text that comes with it is
// not looked at.
bool userSaysNo(std::int32_t question, const char16_t*)
{
    gMixQuestions.push_back(question);
    return false;
}

void hearMixAnswer(std::int32_t answer)
{
    gMixAnswers.push_back(answer);
}

// Answers for the three functions that the question passes through; for any other number it
// returns null.
class MixRefusingHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case 47: return reinterpret_cast<TarnHostFunction>(&userSaysNo);
        case 49: return reinterpret_cast<TarnHostFunction>(&takesNoMix);
        case 117: return reinterpret_cast<TarnHostFunction>(&hearMixAnswer);
        default: return nullptr;
        }
    }
};

// Refusing the drawing is not an error: resolving succeeds, and the block gets something that
// stands for the drawing in place of its content.
TEST(XrefBackground, ADrawingTheUserDoesNotTakeIntoTheHostIsNamedInItsBlockInstead)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 2.0)->saveAs(part.c_str()), Tarn::eOk);
    const std::u16string hostPath = hostPlacing(folder, {part}, "host.zsf");
    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    // Marks the host drawing after it has been read, so the mark is on it in memory when its
    // reference is resolved and the question comes up.
    read.setXrefIncompatible(true);
    MixRefusingHost services;
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    gMixQuestions.clear();
    gMixAnswers.clear();
    const Tarn::ErrorStatus resolved = kodbResolveCurrentXRefs(&read);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
    ASSERT_EQ(resolved, Tarn::eOk);
    // The user is asked once for the one reference, and the 0 heard afterwards agrees with the
    // false that userSaysNo returned.
    EXPECT_EQ(gMixQuestions, std::vector<std::int32_t>{20118});
    EXPECT_EQ(gMixAnswers, std::vector<std::int32_t>{0});
    const KoDbObjectId block = blockNamed(read, u"part");
    EXPECT_TRUE(lineLengths(block).empty()) << "the drawing's line is not there";
    const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    // The list of line lengths is empty for a block without lines even if it holds other entities,
    // so an iterator is needed to see that something is there.
    KoDbBlockTableRecordIterator* walk = nullptr;
    ASSERT_EQ(record->newIterator(walk), Tarn::eOk);
    EXPECT_FALSE(walk->done()) << "a text names the file";
    // The iterator was made for the caller, who has to delete it.
    delete walk;
}

} // namespace

namespace {

using kodb::test::TempFolder;
using kodb::test::TestHost;
using namespace kodb::test::xrefs;

// What the host heard of drawings read whole for a reference (its function 56).
std::vector<std::pair<KoDbDatabase*, std::int32_t>> gReadWhole;

// Keeps the drawing together with the flag that says whether its version was the reason. The
// number between them is not recorded.
void drawingReadWhole(KoDbDatabase* xref, std::int32_t, std::int32_t becauseOfVersion)
{
    gReadWhole.emplace_back(xref, becauseOfVersion);
}

class ReadWholeHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // One function is enough here, so any number but 56 gets null.
        return number == 56 ? reinterpret_cast<TarnHostFunction>(&drawingReadWhole) : nullptr;
    }
};

// Tells whether a drawing still has the file it was read from as its input. A null drawing and a
// drawing without a file state both count as no.
bool readsItsFile(const KoDbDatabase* drawing)
{
    const kodb::zsf::DrawingFileState* state = drawing ? kodb::zsf::existingFileStateOf(*drawing) : nullptr;
    return state && state->input;
}

// A copy of a drawing of a release read page by page stays with the drawing, which reads its objects as they are
// needed; a drawing of an older release is read whole from its copy, and the host hears that its version was why.
TEST(XrefBackground, ACopyOfAPagedReleaseStaysWithItsDrawingAndAnOlderOneIsReadWhole)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("copies"));
    const std::u16string paged = folder.file("paged.zsf");
    ASSERT_EQ(drawingWithLine(u"Paged", 2.0)->saveAs(paged.c_str()), Tarn::eOk);
    const std::u16string older = folder.file("older.zsf");
    // Saved in an older format, while paged.zsf is saved with the default one. The format is what
    // makes the two copies be treated differently.
    ASSERT_EQ(drawingWithLine(u"Older", 3.0)->saveAs(older.c_str(), false, KoDb::kZsf2004), Tarn::eOk);
    const std::u16string hostPath = hostPlacing(folder, {paged, older}, "host.zsf");
    const BackgroundLoading loading(folder.file("copies"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    ReadWholeHost services;
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    // Cleared right before resolving, so that the list holds just what this run told the host.
    gReadWhole.clear();
    const Tarn::ErrorStatus resolved = kodbResolveCurrentXRefs(&read);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
    ASSERT_EQ(resolved, Tarn::eOk);
    const KoDbObjectId pagedBlock = blockNamed(read, u"paged");
    const KoDbObjectId olderBlock = blockNamed(read, u"older");
    EXPECT_EQ(lineLengths(pagedBlock), std::vector<double>{2.0});
    EXPECT_EQ(lineLengths(olderBlock), std::vector<double>{3.0});
    // The pointer object is a temporary, so the record is closed again at the end of the
    // statement, and only the address of the drawing is kept.
    KoDbDatabase* pagedDrawing = KoDbObjectPointer<KoDbBlockTableRecord>(pagedBlock, KoDb::kForRead)->xrefDatabase();
    KoDbDatabase* olderDrawing = KoDbObjectPointer<KoDbBlockTableRecord>(olderBlock, KoDb::kForRead)->xrefDatabase();
    // The drawing of the newer format still has its copy as input after resolving, whereas the
    // older one has been read in full and has let go of its file.
    EXPECT_TRUE(readsItsFile(pagedDrawing));
    EXPECT_FALSE(readsItsFile(olderDrawing));
    // The list has one pair, the older drawing with 1 for its version. That the paged drawing is
    // missing from it shows that the host is not told of drawings that stay with their copy.
    EXPECT_EQ(gReadWhole, (std::vector<std::pair<KoDbDatabase*, std::int32_t>>{{olderDrawing, 1}}));
}

} // namespace
