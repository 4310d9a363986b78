/*
 * Checks what reads, saves and file handles report, and what they leave on disk, when a drawing
 * file is cut, altered, moved or stopped halfway. Most tests start from Saved, whose byte snapshot
 * is both the source of damaged copies and the expected content of a file that had to stay
 * untouched. The later tests also work below the database, on the container, the handle table and
 * the open file handles. The checksum preference, the event reactors and the progress meter are
 * shared by the whole process, so a test that changes one has to set it back. The killed saves
 * need POSIX processes and signals.
 */
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/storage/container/paged_container.h>

#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/object_map.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace zsftest;
using kodb::platform::FileOperation;
using kodb::platform::SystemError;

namespace {

/// A drawing saved in a version, its bytes, and a read of changed bytes into a fresh database.
struct Saved
{
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed save
    // is only recorded and the test goes on. The bytes are taken once, straight after the save,
    // and later comparisons rely on nothing refreshing them.
    explicit Saved(int number)
    {
        name = folder.file("drawing.zsf");
        EXPECT_EQ(drawing.database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        bytes = bytesOf(folder.path("drawing.zsf"));
    }
    // Writes to a name of its own, so drawing.zsf keeps its content, and reads into a local
    // database, so nothing of a failed read reaches the next one. It leaves changed.zsf behind,
    // which matters to a test that counts the files in the folder.
    Tarn::ErrorStatus readChanged(const std::vector<std::uint8_t>& changed)
    {
        writeBytes(folder.path("changed.zsf"), changed);
        KoDbDatabase target(false, true);
        return target.readZsfFile(folder.file("changed.zsf").c_str());
    }
    // Declared first and so destroyed last: the folder is still there when the drawing's database
    // goes.
    Folder folder;
    Drawing drawing;
    std::u16string name;
    std::vector<std::uint8_t> bytes;
};

// Refuses each save as it begins. The callback returns nothing, so the refusal goes through the
// global event object; without that object the save would simply proceed.
class Veto : public KoRxEventReactor
{
public:
    void beginSave(KoDbDatabase*, const char16_t*) override
    {
        if (KoDbEventImp::koDbEventObj())
            (void)KoDbEventImp::koDbEventObj()->vetoSave();
    }
};

} // namespace

TEST(ZsfDamagedFiles, EachDamageGivesItsStatus)
{
    for (const int number : {27, 23}) {
        SCOPED_TRACE(number);
        Saved saved(number);
        // Forty bytes end inside the header, so the file is refused before its content matters.
        EXPECT_EQ(saved.readChanged(std::vector<std::uint8_t>(saved.bytes.begin(), saved.bytes.begin() + 40)),
                  Tarn::eBadZsfHeader);
        std::vector<std::uint8_t> later = saved.bytes;
        // Only the six bytes of the version tag change, so the status comes from the tag and not
        // from the rest of the file. This tag and the unknown one below must give different
        // statuses.
        std::memcpy(later.data(), "KO1040", 6);
        EXPECT_EQ(saved.readChanged(later), Tarn::eNotImplementedYet);
        std::vector<std::uint8_t> unknown = saved.bytes;
        std::memcpy(unknown.data(), "KO1\x41\x42\x43", 6);
        EXPECT_EQ(saved.readChanged(unknown), Tarn::eBadZsfHeader);
        std::vector<std::uint8_t> old = saved.bytes;
        std::memcpy(old.data(), "KO1009", 6);
        // A file that names release 12 goes to that release's reader, which finds no trailer at its end.
        EXPECT_EQ(saved.readChanged(old), Tarn::eZsfNeedsRecovery);
        // Half the file: something past the headers is missing, whatever it is.
        const std::vector<std::uint8_t> half(saved.bytes.begin(), saved.bytes.begin() + saved.bytes.size() / 2);
        // Where the cut falls depends on the layout and the size of the file, so only the failure
        // is fixed and not its status.
        EXPECT_NE(saved.readChanged(half), Tarn::eOk);
    }
}

TEST(ZsfDamagedFiles, ProtectedAndUnfinishedFilesAreRefused)
{
    Saved saved(27);
    std::vector<std::uint8_t> protectedFile = saved.bytes;
    protectedFile[0x18] = 1;
    // Marked as protected, but with no security stream to prove a password against.
    EXPECT_EQ(saved.readChanged(protectedFile), Tarn::eSecErrorDecryptingData);
    std::vector<std::uint8_t> unfinished = saved.bytes;
    // The same byte and value that an emergency save leaves in its file, as
    // AnEmergencySaveMarksItsFileAndWritesByHandle checks.
    unfinished[0x15] = 0xCC;
    EXPECT_EQ(saved.readChanged(unfinished), Tarn::eZsfNeedsRecovery);
}

TEST(ZsfDamagedFiles, ChecksumsAreCheckedUnlessTheHostTurnsThemOff)
{
    Saved saved(23);
    // The last byte of the stream layout's header checksum, before its sentinel.
    std::vector<std::uint8_t> changed = saved.bytes;
    // The index is 80: the sixteen sentinel bytes take 81 to 96, and the checksum ends just before
    // them. The XOR flips every bit, so the byte differs whatever it held.
    changed[97 - 16 - 1] ^= 0xFF;
    EXPECT_EQ(saved.readChanged(changed), Tarn::eZsfCRCDoesNotMatch);
    KoDbHostPreferences* prefs = getPrefsVariable();
    // The same bytes are read again with only the preference changed, so success here shows that
    // the checksum was the sole obstacle.
    prefs->checkCrcs = false;
    EXPECT_EQ(saved.readChanged(changed), Tarn::eOk);
    // Set back before the next read, and for the tests that run later in this process.
    prefs->checkCrcs = true;
    std::vector<std::uint8_t> sentinel = saved.bytes;
    // Index 96 is the last byte of the sentinel. One flipped bit is enough, and the status differs
    // from that of a bad checksum.
    sentinel[96] ^= 0x01;
    EXPECT_EQ(saved.readChanged(sentinel), Tarn::eZsfSentinelDoesNotMatch);
}

TEST(ZsfDamagedFiles, AFailedSaveLeavesTheFileThatWasThere)
{
    Saved saved(27);
    for (const FileOperation operation : {FileOperation::write, FileOperation::flush, FileOperation::rename}) {
        for (std::uint32_t nth : {1u, 3u}) {
            // Only writes are also failed at the third call, which leaves four rounds: write 1,
            // write 3, flush 1 and rename 1.
            if (operation != FileOperation::write && nth > 1)
                continue;
            // The fault lasts for this scope, so it has to be made before the save, and each round
            // starts without the one before.
            kodb::platform::ScopedFileFault fault(operation, nth, SystemError::diskFull);
            // Saves in another version than the file on disk, so that a target replaced in spite
            // of the error would show in its bytes.
            EXPECT_NE(saved.drawing.database.saveAs(saved.name.c_str(), true, version(25)), Tarn::eOk);
            EXPECT_EQ(bytesOf(saved.folder.path("drawing.zsf")), saved.bytes);
            // One entry means that only the target is left: a save that fails, unlike one that is
            // killed, removes what it was writing.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved.folder.path("")),
                                    std::filesystem::directory_iterator()),
                      1);
        }
    }
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.readZsfFile(saved.name.c_str()), Tarn::eOk);
}

TEST(ZsfDamagedFiles, OnlyTheFormatsOfTheWriterAreSavedAndAVetoTouchesNothing)
{
    Saved saved(27);
    // The refusal must come before any file is created, which the check after the loop confirms
    // for all five numbers at once.
    for (const int number : {19, 22, 24, 26, 28})
        EXPECT_EQ(saved.drawing.database.saveAs(saved.folder.file("other.zsf").c_str(), true, version(number)),
                  Tarn::eInvalidInput);
    EXPECT_FALSE(std::filesystem::exists(saved.folder.path("other.zsf")));

    Veto veto;
    // The reactor is a local object registered by its address, so it has to be removed before the
    // test ends.
    KoDbEventImp::koDbEventObj()->addReactor(&veto);
    // Both ways to save have to ask the reactors, the global function as well as the database's
    // own method.
    EXPECT_EQ(kodbSaveAsCurrent(&saved.drawing.database, saved.name.c_str()), Tarn::eVetoed);
    EXPECT_EQ(saved.drawing.database.saveAs(saved.name.c_str()), Tarn::eVetoed);
    KoDbEventImp::koDbEventObj()->removeReactor(&veto);
    EXPECT_EQ(bytesOf(saved.folder.path("drawing.zsf")), saved.bytes);
}

TEST(ZsfDamagedFiles, StreamsThatNoSectionNamesAreCarriedThrough)
{
    Saved saved(27);
    {
        ZsfPagedContainer* container = createContainer2007();
        // Set before the container is opened, here and for the copy below, since opening has to
        // find the header at this offset.
        container->setHeaderOffset(128);
        ASSERT_EQ(container->open(saved.name.c_str(), kZsfRead | kZsfWrite, 0, 3, 0), SystemError::success);
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        // Adds a stream that the drawing code knows nothing of, working on the container directly
        // and not through a database.
        ASSERT_EQ(container->openStream(u"Extra:Notes", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream,
                                        1, 0, 0),
                  SystemError::success);
        ASSERT_EQ(stream->write("0123456789", 10), SystemError::success);
        // Closed before the database reads the file, so that the new stream is on disk. Closing
        // does not free the container, which is released separately.
        ASSERT_EQ(container->close(), SystemError::success);
        releaseContainer(container);
    }
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(saved.name.c_str()), Tarn::eOk);
    const std::u16string copy = saved.folder.file("copy.zsf");
    // The stream has to pass from the file that was read into a new file, although no object of
    // the drawing refers to it.
    ASSERT_EQ(back.saveAs(copy.c_str()), Tarn::eOk);

    ZsfPagedContainer* container = createContainer2007();
    container->setHeaderOffset(128);
    ASSERT_EQ(container->open(copy.c_str(), kZsfRead, 0, 3, 0), SystemError::success);
    ZsfContainerStream* stream = nullptr;
    ASSERT_EQ(container->findStream(u"Extra:Notes", 0, &stream), SystemError::success);
    ASSERT_NE(stream, nullptr);
    char bytes[16] = {};
    // Goes in as the size of the buffer, 16, and has to come back as the number of bytes read, 10,
    // for the comparison below to hold.
    std::uint32_t length = sizeof bytes;
    (void)stream->read(bytes, length);
    EXPECT_EQ(std::string(bytes, length), "0123456789");
    EXPECT_EQ(container->close(), SystemError::success);
    releaseContainer(container);
}

TEST(ZsfDamagedFiles, ACopiedFileReplacesALongerTargetWhole)
{
    Saved saved(27);
    const std::filesystem::path target = saved.folder.path("target.zsf");
    // Longer than the source by 5000 bytes: a copy that only wrote over the front would leave a
    // tail of 0xAB and fail the comparison.
    writeBytes(target, std::vector<std::uint8_t>(saved.bytes.size() + 5000, 0xAB));
    KoZsfFileHandle* handle = nullptr;
    ASSERT_EQ(KoZsfFileHandle::open(saved.name.c_str(), handle, 0), Tarn::eOk);
    // The call takes the handle over: it closes it, sets the caller's pointer to null and deletes
    // the source file.
    ASSERT_EQ(KoZsfFileHandle::copyCloseAndDelete(handle, saved.folder.file("target.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(bytesOf(target), saved.bytes);
    EXPECT_FALSE(std::filesystem::exists(saved.folder.path("drawing.zsf")));
}

TEST(ZsfDamagedFiles, ACopyIsTakenFromTheFileThatIsOpenWhenItsNameNowNamesAnother)
{
    for (const int number : {21, 27}) {
        SCOPED_TRACE(number);
        Saved saved(number);
        KoZsfFileHandle* handle = nullptr;
        ASSERT_EQ(KoZsfFileHandle::open(saved.name.c_str(), handle, 0), Tarn::eOk);
        writeBytes(saved.folder.path("other.zsf"), std::vector<std::uint8_t>(300, 0x5A));
        // The rename replaces the name, while the open handle still reaches the first file's data,
        // which now has no name at all. Copying by name would yield the 300 filler bytes.
        std::filesystem::rename(saved.folder.path("other.zsf"), saved.folder.path("drawing.zsf"));
        // Succeeds because the handle's file has no name left to delete, unlike in the next test,
        // where it has one.
        ASSERT_EQ(KoZsfFileHandle::copyCloseAndDelete(handle, saved.folder.file("target.zsf").c_str()), Tarn::eOk);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(bytesOf(saved.folder.path("target.zsf")), saved.bytes);
        // The file that took the name is not the handle's to delete.
        EXPECT_EQ(bytesOf(saved.folder.path("drawing.zsf")), std::vector<std::uint8_t>(300, 0x5A));
    }
}

// A handle's file moved to another name, with a file put in its place, is copied but cannot be deleted: the name
// it had now names the other, which stays.
TEST(ZsfDamagedFiles, AFileStillNamedElsewhereIsCopiedAndNotDeletedNorTheOneInItsPlace)
{
    Saved saved(27);
    KoZsfFileHandle* handle = nullptr;
    ASSERT_EQ(KoZsfFileHandle::open(saved.name.c_str(), handle, 0), Tarn::eOk);
    std::filesystem::rename(saved.folder.path("drawing.zsf"), saved.folder.path("moved.zsf"));
    writeBytes(saved.folder.path("drawing.zsf"), std::vector<std::uint8_t>(300, 0x5A));
    // The error concerns the deletion alone: the target is complete and the handle is gone all the
    // same, so a caller must not close it again.
    EXPECT_EQ(KoZsfFileHandle::copyCloseAndDelete(handle, saved.folder.file("target.zsf").c_str()), Tarn::eFilerError);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(bytesOf(saved.folder.path("target.zsf")), saved.bytes);
    EXPECT_EQ(bytesOf(saved.folder.path("moved.zsf")), saved.bytes);
    EXPECT_EQ(bytesOf(saved.folder.path("drawing.zsf")), std::vector<std::uint8_t>(300, 0x5A));
}

namespace {

// Notes which file the library names as the one being opened when the read starts its meter.
struct NamingMeter : KoDbHostApplicationProgressMeter
{
    // Copies the name, since it is withdrawn once the read is over. A null name becomes a text of
    // its own, because a string cannot be built from null, and it stays distinct from the empty
    // string of a meter that was never started.
    void start(const char16_t*) override { named = curOpenSaveFilename() ? curOpenSaveFilename() : u"<none>"; }
    std::u16string named;
};

} // namespace

TEST(ZsfDamagedFiles, ReadingAHandleIntoANewDatabase)
{
    Saved saved(27);
    KoZsfFileHandle* handle = KoZsfFileHandle::open(saved.name.c_str(), 0, nullptr);
    ASSERT_NE(handle, nullptr);
    KoDbDatabase* read = nullptr;
    NamingMeter meter;
    kodbCurrentGlobals(kodbHostApplicationServices())->setWorkingProgressMeter(&meter);
    ASSERT_EQ(kodbReadDrawing(&read, handle, nullptr, false, false, true, false, nullptr), 0);
    // The meter is a local object, so the host must let go of it before the test ends.
    kodbCurrentGlobals(kodbHostApplicationServices())->setWorkingProgressMeter(nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(meter.named, saved.name) << "the file is named while it is read";
    EXPECT_EQ(curOpenSaveFilename(), nullptr) << "and no longer afterwards";
    EXPECT_FALSE(entryOf(*read, u"NOTES").isNull());
    delete read; // the database owned the file

    std::vector<std::uint8_t> later = saved.bytes;
    std::memcpy(later.data(), "KO1040", 6);
    writeBytes(saved.folder.path("later.zsf"), later);
    Tarn::ErrorStatus status = Tarn::eOk;
    // With this flag a file whose version is refused still yields a handle, and the status carries
    // the reason.
    handle = KoZsfFileHandle::open(saved.folder.file("later.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
    EXPECT_EQ(status, Tarn::eNotImplementedYet);
    ASSERT_NE(handle, nullptr);
    // The pointer still holds the address of the deleted database, so the null checked next has to
    // come from this call.
    EXPECT_EQ(kodbReadDrawing(&read, handle, nullptr, false, false, true, false, nullptr), 2);
    EXPECT_EQ(read, nullptr);
    // After a failed read the handle still belongs to the caller, whereas a successful read passes
    // it to the database.
    EXPECT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);
}

TEST(ZsfDamagedFiles, AnEmergencySaveMarksItsFileAndWritesByHandle)
{
    Saved saved(27);
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::u16string name = saved.folder.file("emergency.zsf");
    // The version is fixed as the handle is opened; the save that follows is given only the
    // handle.
    KoZsfFileHandle* handle = kodb::zsf::ZsfFileInt::openForWrite(name.c_str(), version(27), status);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(saved.drawing.database.saveAs(handle, nullptr, true), Tarn::eOk);
    ASSERT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);
    EXPECT_EQ(bytesOf(saved.folder.path("emergency.zsf"))[0x15], 0xCC);
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.readZsfFile(name.c_str()), Tarn::eZsfNeedsRecovery);
    {
        // The objects lie in the order of their handles, whatever owns them.
        KoZsfFileHandle* opened = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
        ASSERT_NE(opened, nullptr);
        // The pointer now owns the handle and deletes it at the end of the block, so it must not
        // be closed by hand as well.
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(static_cast<kodb::zsf::ZsfFileInt*>(opened));
        std::vector<std::uint8_t> map;
        ASSERT_EQ(file->readSection(kodb::zsf::Section::handles, map), Tarn::eOk);
        KoDbHandleTable table;
        std::vector<kodb::zsf::ObjectMapBlock> blocks;
        bool duplicate = false;
        ASSERT_EQ(kodb::zsf::readObjectMap(map, table, true, blocks, duplicate), Tarn::eOk);
        KoDbHandleTableIterator walk(table);
        std::uint64_t last = 0;
        int objects = 0;
        for (walk.start(); !walk.done(); walk.step(), ++objects) {
            // Positions have to rise strictly from one handle to the next. Starting from 0 also
            // demands that the first object has a position.
            EXPECT_GT(walk.stub()->targetWord(), last) << walk.stub()->ownHandle().value();
            last = walk.stub()->targetWord();
        }
        // Keeps an empty or nearly empty walk from passing without having compared anything.
        EXPECT_GT(objects, 10);
    }

    // A drawing file opened for an external reference says so.
    KoZsfFileHandle* xref = kodb::zsf::ZsfFileInt::openDemandLoadXref(saved.name.c_str(), status);
    ASSERT_NE(xref, nullptr);
    EXPECT_TRUE(xref->isXrefFile());
    EXPECT_FALSE(xref->isOpenForWrite());
    EXPECT_EQ(KoZsfFileHandle::close(xref), Tarn::eOk);
}

TEST(ZsfDamagedFiles, AStreamFileEndingInTheUnfinishedSaveMarkNeedsRecovery)
{
    Saved saved(23);
    std::vector<std::uint8_t> unfinished = saved.bytes;
    const std::uint8_t mark[16] = {0x51, 0x19, 0xEE, 0xD3, 0x53, 0x5E, 0x69, 0x75,
                                   0xAD, 0x87, 0xEA, 0xFE, 0xF3, 0xA8, 0x39, 0x94};
    unfinished.insert(unfinished.end(), std::begin(mark), std::end(mark));
    // The complement follows the mark, 32 bytes in all: 0x51 is answered by 0xAE. The operator
    // widens the byte to int, hence the cast back.
    for (const std::uint8_t byte : mark)
        unfinished.push_back(static_cast<std::uint8_t>(~byte));
    EXPECT_EQ(saved.readChanged(unfinished), Tarn::eZsfNeedsRecovery);

    // A failed save of the stream layout leaves the file that was there too.
    for (const FileOperation operation : {FileOperation::write, FileOperation::rename}) {
        kodb::platform::ScopedFileFault fault(operation, 1, SystemError::diskFull);
        EXPECT_NE(saved.drawing.database.saveAs(saved.name.c_str(), true, version(21)), Tarn::eOk);
        EXPECT_EQ(bytesOf(saved.folder.path("drawing.zsf")), saved.bytes);
    }
}

// A save that the system stops at any moment, before it could clean up, leaves a file that opens: the new drawing
// is written beside the target and takes its place in one rename.
TEST(ZsfDamagedFiles, ASaveKilledAtAnyMomentLeavesAFileThatOpens)
{
    Folder folder;
    Drawing drawing(5000);
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    const auto started = std::chrono::steady_clock::now();
    // The second save is the one timed, because it replaces an existing file just as the child's
    // saves do.
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    const auto oneSave = std::chrono::steady_clock::now() - started;
    // The kill falls after a quarter of a save in step 1 and after one and a half in step 6, so
    // first and repeated saves are both hit. Odd steps write version 27, even ones 25.
    for (int step = 1; step <= 6; ++step) {
        // The child works on its own copy of the database, so its saves never change the parent's
        // objects. It does not leave its loop, so it runs none of the checks or destructors below.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves over and over until it is killed.
            for (;;)
                (void)drawing.database.saveAs(name.c_str(), true, version(step % 2 ? 27 : 25));
        }
        std::this_thread::sleep_for(oneSave * step / 4);
        // This signal cannot be caught, so the child gets no chance to tidy up.
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        // Waits until the child is really gone, so that nothing writes to the folder during the
        // read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk) << "killed after " << step << " quarters of a save";
        KoDbObjectId id;
        EXPECT_EQ(back.getKoDbObjectId(id, false, drawing.xrecordId.handle()), Tarn::eOk);
        // Letting the input go loads the objects that the read left in the file, so more than the
        // headers is put to use.
        ASSERT_EQ(back.closeInput(true), Tarn::eOk);
    }
    // A result of 1 means the target alone; what a killed save left behind raises it.
    const auto filesInFolder = [&] {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path("")))
            ++files;
        return files;
    };
    // Where no stop above fell while the copy was being written, one more save is stopped the moment its copy
    // shows beside the target.
    if (filesInFolder() == 1) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                (void)drawing.database.saveAs(name.c_str(), true, version(27));
        }
        // Keeps the test from hanging if no copy ever shows: with a save of 200 ms the wait ends
        // after 14 seconds.
        const auto deadline = std::chrono::steady_clock::now() + oneSave * 20 + std::chrono::seconds(10);
        while (filesInFolder() == 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk) << "killed while its copy was being written";
        ASSERT_EQ(back.closeInput(true), Tarn::eOk);
    }
    // The saves were stopped in the middle: what they were writing was left beside the target.
    EXPECT_GT(filesInFolder(), 1u);
}

// The opener: a device is no drawing file, a file shorter than a header is refused, a refused flag is refused at once,
// and each handle counts among the open drawing files until it is closed.
TEST(ZsfDamagedFiles, TheOpenerRefusesDevicesShortFilesAndItsReservedFlag)
{
    Saved saved(27);
    Tarn::ErrorStatus status = Tarn::eOk;
    EXPECT_EQ(KoZsfFileHandle::open(u"/dev/null", 0, &status), nullptr);
    EXPECT_EQ(status, Tarn::eFileSystemErr);
    writeBytes(saved.folder.path("short.zsf"),
               std::vector<std::uint8_t>(saved.bytes.begin(), saved.bytes.begin() + 63));
    EXPECT_EQ(KoZsfFileHandle::open(saved.folder.file("short.zsf").c_str(), 0, &status), nullptr);
    EXPECT_EQ(status, Tarn::eBadZsfHeader);
    EXPECT_EQ(KoZsfFileHandle::open(saved.name.c_str(), KoZsfFileHandle::kRefused, &status), nullptr);
    EXPECT_EQ(status, Tarn::eInvalidInput);

    // Other handles may be open in the process, so the counts are compared with this one and not
    // with zero.
    const std::int32_t before = KoZsfFileHandle::numberOfOpenZsfFiles();
    KoZsfFileHandle* first = KoZsfFileHandle::open(saved.name.c_str(), 0, &status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KoZsfFileHandle::numberOfOpenZsfFiles(), before + 1);
    // The same file opened twice gives two handles, and each is counted.
    KoZsfFileHandle* second = KoZsfFileHandle::open(saved.name.c_str(), 0, &status);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(KoZsfFileHandle::numberOfOpenZsfFiles(), before + 2);
    EXPECT_EQ(KoZsfFileHandle::close(first), Tarn::eOk);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(KoZsfFileHandle::close(second), Tarn::eOk);
    EXPECT_EQ(KoZsfFileHandle::numberOfOpenZsfFiles(), before);
}

// A read of the formats that load every object with the drawing checks each object's record against its checksum
// as the host says at that read: turned off and on between reads of one damaged file, each read follows it.
TEST(ZsfDamagedFiles, EachReadFollowsTheHostOnRecordChecksums)
{
    for (const int number : {21, 23}) {
        SCOPED_TRACE(number);
        Saved saved(number);
        // A letter of the xrecord's text: the record still reads, but no longer matches its checksum.
        const std::string text = "kept through the file";
        // Finds the text as plain bytes in the file. The check below has to stop the test if it is
        // missing, since the index would then lie past the end.
        const auto at = std::search(saved.bytes.begin(), saved.bytes.end(), text.begin(), text.end());
        ASSERT_NE(at, saved.bytes.end());
        std::vector<std::uint8_t> changed = saved.bytes;
        // Replaces the small k by a capital, so the length and all that follows stay as they were.
        changed[static_cast<std::size_t>(at - saved.bytes.begin())] = 'K';
        KoDbHostPreferences* prefs = getPrefsVariable();
        // Goes back and forth twice, so a preference remembered from an earlier read would fail a
        // later round.
        for (const bool checked : {true, false, true, false}) {
            prefs->checkCrcs = checked;
            // A damaged record asks for recovery, while the damaged header checksum in
            // ChecksumsAreCheckedUnlessTheHostTurnsThemOff is reported as a mismatch.
            EXPECT_EQ(saved.readChanged(changed), checked ? Tarn::eZsfNeedsRecovery : Tarn::eOk) << checked;
        }
        prefs->checkCrcs = true;
    }
}
