#include <kodb/formats/zsf/file_handle.h>
#include <kodb/runtime/host/internal_services.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>

#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/preview_section.h"

#include <algorithm>
#include <iterator>
#include <vector>

using namespace zsftest;

namespace {

/// An object that notes which drawing the host calls the working one while it is read from a file.
class WorkingWitness : public KoDbObject
{
    KORX_DECLARE_MEMBERS(WorkingWitness);

public:
    static inline KoDbDatabase* seen = nullptr;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        if (filer->filerType() == KoDb::kFileFiler)
            seen = kodbHostApplicationServices()->workingDatabase();
        return KoDbObject::zsfInFields(filer);
    }
};

/// An object that, as it is read from the file, asks its drawing to let the file go.
class EagerCloser : public KoDbObject
{
    KORX_DECLARE_MEMBERS(EagerCloser);

public:
    static inline std::vector<Tarn::ErrorStatus> answers;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        if (filer->filerType() == KoDb::kFileFiler)
            answers.push_back(database()->closeInput(true));
        return KoDbObject::zsfInFields(filer);
    }
};

} // namespace

KORX_CONS_DEFINE_MEMBERS(WorkingWitness, KoDbObject, .ztxName = u"WORKINGWITNESS", .appName = u"KoDbTests")
KORX_CONS_DEFINE_MEMBERS(EagerCloser, KoDbObject, .ztxName = u"EAGERCLOSER", .appName = u"KoDbTests")

// A drawing read from a file keeps the file as its input, which can be let go without closing it and given back.
TEST(ZsfInputFile, IsKeptLetGoAndGivenBack)
{
    Folder folder;
    kodb::test::TestHost host;
    const std::u16string name = folder.file("input.zsf");
    {
        KoDbDatabase source(true, true);
        ASSERT_EQ(source.saveAs(name.c_str()), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoZsfFileHandle* file = imp->inputFiler();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->database(), &database);
    EXPECT_FALSE(imp->databaseReflectsFile(name.c_str())) << "the question needs the host's internal services";

    struct Services : TarnInternalServices
    {
    } services;
    host.setInternalServices(&services);
    EXPECT_TRUE(imp->databaseReflectsFile(name.c_str()));
    EXPECT_FALSE(imp->databaseReflectsFile(folder.file("other.zsf").c_str()));

    imp->detachInputFile();
    EXPECT_EQ(imp->inputFiler(), nullptr);
    EXPECT_EQ(file->database(), nullptr);
    EXPECT_EQ(imp->objectReader(), nullptr);
    EXPECT_FALSE(imp->databaseReflectsFile(name.c_str()));

    ASSERT_EQ(imp->attachInputFile(file), Tarn::eOk);
    EXPECT_EQ(imp->inputFiler(), file);
    EXPECT_EQ(file->database(), &database);
    EXPECT_NE(imp->objectReader(), nullptr);
    EXPECT_TRUE(imp->databaseReflectsFile(name.c_str()));
    host.setInternalServices(nullptr);
}

namespace {

// The stubs of a database whose objects the file still holds.
std::vector<KoDbStub*> stubsInFile(KoDbDatabase& database)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&database)->handleTable());
    for (walk.start(); !walk.done(); walk.step())
        if (KoDbStub* stub = walk.stub(); !stub->isForwarding() && !stub->hasFlag(KoDbStub::kResident) &&
                                          stub->hasFlag(KoDbStub::kInFile) && stub->targetWord() != 0)
            stubs.push_back(stub);
    return stubs;
}

} // namespace

// Letting the file go reads every object still in it. Objects that do not load are counted and the walk goes on
// past them, so that all the others are in memory; while lost objects still name their records the file stays, and
// a save passes over them.
TEST(ZsfInputFile, LettingItGoReadsAllThatLoadsAndCountsTheRest)
{
    Folder folder;
    Drawing drawing(4);
    const std::u16string name = folder.file("lazy.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&back);
    auto* file = static_cast<kodb::zsf::ZsfFileInt*>(imp->inputFiler());
    ASSERT_NE(file, nullptr);
    ASSERT_GE(stubsInFile(back).size(), 4u);

    KoDbObjectId notes;
    KoDbObjectId inner;
    ASSERT_EQ(back.getKoDbObjectId(notes, false, drawing.xrecordId.handle()), Tarn::eOk);
    ASSERT_EQ(back.getKoDbObjectId(inner, false, drawing.innerId.handle()), Tarn::eOk);
    for (const KoDbObjectId& damaged : {notes, inner}) {
        ASSERT_FALSE(damaged.stub()->hasFlag(KoDbStub::kResident));
        damaged.stub()->setTargetWord(file->objectsSectionSize() - 1);
    }
    const kodb::zsf::DrawingFileState& state = kodb::zsf::fileStateOf(back);
    const std::uint32_t failuresBefore = state.loadFailures;

    ASSERT_EQ(back.closeInput(true), Tarn::eOk);
    EXPECT_EQ(imp->inputFiler(), file);
    EXPECT_EQ(state.lostObjects.size(), 2u);
    EXPECT_EQ(state.loadFailures, failuresBefore + 2);
    const std::vector<KoDbStub*> left = stubsInFile(back);
    EXPECT_EQ(left.size(), 2u);
    for (const KoDbStub* stub : left)
        EXPECT_TRUE(stub == notes.stub() || stub == inner.stub()) << stub->ownHandle().value();
    KoDbObject* object = nullptr;
    EXPECT_NE(kodbOpenKoDbObject(object, notes, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(back.saveAs(folder.file("lost.zsf").c_str(), true, version(27)), Tarn::eOk);
    KoDbDatabase saved(false, true);
    ASSERT_EQ(saved.readZsfFile(folder.file("lost.zsf").c_str()), Tarn::eOk);
    KoDbObjectId gone;
    EXPECT_NE(saved.getKoDbObjectId(gone, false, drawing.xrecordId.handle()), Tarn::eOk);
}

// The preview block's frame is checked as the file is let go: a sound frame leaves its record with the drawing, a
// broken one none, and the file goes all the same.
TEST(ZsfInputFile, LettingItGoChecksThePreviewFrame)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("framed.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(21)), Tarn::eOk);
    std::vector<std::uint8_t> bytes = bytesOf(folder.path("framed.zsf"));
    std::uint8_t end[16];
    for (int i = 0; i < 16; ++i)
        end[i] = static_cast<std::uint8_t>(~kodb::zsf::kPreviewSentinel[i]);
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(end), std::end(end));
    ASSERT_NE(found, bytes.end());

    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "sound");
        const std::u16string copy = folder.file(broken ? "broken.zsf" : "sound.zsf");
        std::vector<std::uint8_t> written = bytes;
        if (broken)
            written[static_cast<std::size_t>(found - bytes.begin()) + 15] ^= 0xFF;
        writeBytes(folder.path(broken ? "broken.zsf" : "sound.zsf"), written);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(copy.c_str()), Tarn::eOk);
        kodb::zsf::fileStateOf(back).framedPreview = std::make_unique<kodb::zsf::FramedBlockRecord>();
        ASSERT_EQ(back.closeInput(true), Tarn::eOk);
        EXPECT_EQ(back.imp()->inputFiler(), nullptr);
        EXPECT_EQ(kodb::zsf::fileStateOf(back).framedPreview == nullptr, broken);
    }
}

// The objects read as the file is let go see their drawing as the working one when the host has none, which their
// readers may consult; the host has none again afterwards. A working drawing the host has stays.
TEST(ZsfInputFile, LettingItGoReadsWithItsDrawingAsTheWorkingOne)
{
    WorkingWitness::rxInit();
    korxBuildClassHierarchy();
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("witness.zsf");
    KoDbObjectId witnessId;
    {
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, drawing.namedId, KoDb::kForWrite), Tarn::eOk);
        auto* witness = new WorkingWitness;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"WITNESS", witness, witnessId), Tarn::eOk);
        ASSERT_EQ(witness->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    KoDbDatabase other(false, true);
    for (KoDbDatabase* working : {static_cast<KoDbDatabase*>(nullptr), &other}) {
        SCOPED_TRACE(working ? "another working drawing" : "no working drawing");
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId witness;
        ASSERT_EQ(back.getKoDbObjectId(witness, false, witnessId.handle()), Tarn::eOk);
        ASSERT_FALSE(witness.stub()->hasFlag(KoDbStub::kResident));

        drawing.host.setWorkingDatabase(working);
        WorkingWitness::seen = nullptr;
        ASSERT_EQ(back.closeInput(true), Tarn::eOk);
        EXPECT_TRUE(witness.stub()->hasFlag(KoDbStub::kResident));
        EXPECT_EQ(WorkingWitness::seen, working ? working : &back);
        EXPECT_EQ(drawing.host.workingDatabase(), working);
        drawing.host.setWorkingDatabase(nullptr);
    }
}

// An object read while the file is let go that asks for the same again is told the read is under way, and the
// first call reads everything and lets the file go; two objects asking changes nothing. The same holds for a read
// that loads everything as it opens the file.
TEST(ZsfInputFile, ASecondLettingGoDuringTheFirstIsHarmless)
{
    EagerCloser::rxInit();
    korxBuildClassHierarchy();
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("eager.zsf");
    for (const char16_t* key : {u"FIRST", u"SECOND"}) {
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, drawing.namedId, KoDb::kForWrite), Tarn::eOk);
        auto* closer = new EagerCloser;
        KoDbObjectId id;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(key, closer, id), Tarn::eOk);
        ASSERT_EQ(closer->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "read whole" : "let go later");
        EagerCloser::answers.clear();
        KoDbDatabase back(false, true);
        if (whole) {
            ASSERT_EQ(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        } else {
            ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
            ASSERT_EQ(back.closeInput(true), Tarn::eOk);
        }
        EXPECT_EQ(EagerCloser::answers, std::vector<Tarn::ErrorStatus>(2, Tarn::eIsReading));
        EXPECT_EQ(back.imp()->inputFiler(), nullptr);
        EXPECT_TRUE(stubsInFile(back).empty());
        EXPECT_EQ(back.closeInput(true), Tarn::eOk) << "nothing is left to let go";
    }
}
