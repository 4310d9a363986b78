// The recording of an attach: objects that transactions hold are given back for its time and taken again after,
// and the drawing's changes go to a controller of its own.

#include <kodb/database/core/globals.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/xrefs/xref_open_objects.h"
#include "xref_fixture.h"

#include <algorithm>

namespace kodb::test::xrefs {
namespace {

// A drawing with one closed layer that no transaction holds yet. Each test takes the layer through
// the manager in its own way and then watches its open state.
struct HeldLayer
{
    KoDbDatabase drawing;
    KoDbObjectId layer;
    KoDbTransactionManager* manager = nullptr;

    HeldLayer()
    {
        KoDbLayerTable* layers = nullptr;
        EXPECT_EQ(drawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
        layer = addNamedRecord<KoDbLayerTableRecord>(*layers, u"Walls");
        // The table is closed here so that the tests begin with nothing open but what their
        // transactions take.
        EXPECT_EQ(layers->close(), Tarn::eOk);
        manager = drawing.transactionManager();
    }

    // Reads the state through the stub without opening the layer, because an open would change the
    // very state under test. The layer must be in memory for this.
    const KoDbImpObject& layerState() const { return *layer.stub()->residentObject()->imp(); }
};

TEST(XrefOpenObjects, WithoutTransactionsNothingIsSaved)
{
    // The host is declared first, so it is destroyed last and is still there while the drawing
    // goes away.
    TestHost host;
    HeldLayer held;
    const KoDbXrefOpenObjectSaver saver(&held.drawing);
    EXPECT_EQ(saver.status(), Tarn::eOk);
    EXPECT_EQ(saver.states().length(), 0);
}

// The layer is taken for writing by the inner of two transactions. Making the saver gives it up,
// reopen takes it back, and the checks on either side of the scope compare the state before and
// after.
TEST(XrefOpenObjects, AWrittenRecordIsGivenUpAndTakenAgainAsItWas)
{
    TestHost host;
    HeldLayer held;
    ASSERT_NE(held.manager, nullptr);
    held.manager->startTransaction();
    held.manager->startTransaction();
    KoDbObject* object = nullptr;
    ASSERT_EQ(held.manager->getObject(object, held.layer, KoDb::kForWrite, false), Tarn::eOk);
    ASSERT_TRUE(held.layerState().isTransactionResident());
    {
        KoDbXrefOpenObjectSaver saver(&held.drawing);
        EXPECT_EQ(saver.status(), Tarn::eOk);
        // The list is asserted and not just expected, since the next line reads its first entry.
        ASSERT_EQ(saver.states().length(), 1);
        EXPECT_EQ(saver.states()[0]->id, held.layer);
        EXPECT_FALSE(held.layerState().isTransactionResident());
        EXPECT_EQ(held.layerState().openState(), 0) << "closed for the attach";
        saver.reopen();
        // Taking the objects again empties the list, so nothing is left in the saver to restore a
        // second time.
        EXPECT_EQ(saver.states().length(), 0);
    }
    EXPECT_TRUE(held.layerState().isTransactionResident());
    EXPECT_TRUE(held.layerState().hasOpenState(KoDbImpObject::kOpenForWrite));
    // The inner transaction ends first, then the outer one. The layer must come out fully closed,
    // which shows that the reopening left no extra open behind.
    EXPECT_EQ(held.manager->endTransaction(), Tarn::eOk);
    EXPECT_EQ(held.manager->endTransaction(), Tarn::eOk);
    EXPECT_EQ(held.layerState().openState(), 0);
}

// Both transactions read the same layer, yet a single state is saved for it. If each holder gave
// it up separately, the list would have two entries.
TEST(XrefOpenObjects, AnObjectThatTwoTransactionsHoldIsGivenUpByTheNewerOnce)
{
    TestHost host;
    HeldLayer held;
    held.manager->startTransaction();
    KoDbObject* object = nullptr;
    ASSERT_EQ(held.manager->getObject(object, held.layer, KoDb::kForRead, false), Tarn::eOk);
    held.manager->startTransaction();
    ASSERT_EQ(held.manager->getObject(object, held.layer, KoDb::kForRead, false), Tarn::eOk);
    {
        KoDbXrefOpenObjectSaver saver(&held.drawing);
        EXPECT_EQ(saver.status(), Tarn::eOk);
        EXPECT_EQ(saver.states().length(), 1);
        EXPECT_FALSE(held.layerState().hasOpenState(KoDbImpObject::kOpenForRead)) << "its reads are closed";
        saver.reopen();
    }
    EXPECT_TRUE(held.layerState().isTransactionResident());
    // Both transactions must still be able to end after the reopening, and together they must
    // bring the open state back to 0.
    EXPECT_EQ(held.manager->endTransaction(), Tarn::eOk);
    EXPECT_EQ(held.manager->endTransaction(), Tarn::eOk);
    EXPECT_EQ(held.layerState().openState(), 0);
}

TEST(XrefOpenObjects, AnObjectInTheMiddleOfANoticeStopsTheRelease)
{
    TestHost host;
    HeldLayer held;
    held.manager->startTransaction();
    KoDbObject* object = nullptr;
    ASSERT_EQ(held.manager->getObject(object, held.layer, KoDb::kForRead, false), Tarn::eOk);
    // The bit is set by hand, which puts the layer into a state that the saver refuses without any
    // real undo going on.
    object->imp()->setOpenStateBits(KoDbImpObject::kOpenForUndo, true);
    {
        const KoDbXrefOpenObjectSaver saver(&held.drawing);
        EXPECT_EQ(saver.status(), Tarn::eInvalidOpenState);
        // The refusal is all or nothing: the list is empty, the transaction still has the layer,
        // and so no reopen is needed.
        EXPECT_EQ(saver.states().length(), 0);
        EXPECT_TRUE(held.layerState().isTransactionResident()) << "nothing is touched";
    }
    // The bit is taken off again before the transaction ends, so that it closes the layer from an
    // ordinary open state.
    object->imp()->setOpenStateBits(KoDbImpObject::kOpenForUndo, false);
    EXPECT_EQ(held.manager->endTransaction(), Tarn::eOk);
}

// Walks through the allowed and refused calls in order, and each step relies on the state the one
// before it left. A start is refused for a drawing with undo recording on, and an end is refused
// without a start or without an xref block.
TEST(XrefAttachRecording, StartAndEndFollowTheDatabasesState)
{
    TestHost host;
    {
        KoDbDatabase recording;
        // Passing false turns the recording on, which is the condition for the refusal below.
        recording.disableUndoRecording(false);
        KoDbImpDatabase& imp = *KoDbImpDatabase::of(&recording);
        EXPECT_EQ(imp.recordXrefAttach(true), Tarn::eInvalidInput) << "a drawing that records its own undo";
        EXPECT_EQ(imp.xrefUndoController(), nullptr);
        EXPECT_EQ(imp.recordXrefAttach(false), Tarn::eInvalidInput) << "the snapshot goes, the end refuses";
    }
    KoDbDatabase read(false, true);
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&read);
    EXPECT_EQ(imp.recordXrefAttach(false), Tarn::eInvalidInput) << "no start";
    ASSERT_EQ(imp.recordXrefAttach(true), Tarn::eOk);
    auto* controller = static_cast<KoDbImpXrefUndoController*>(imp.xrefUndoController());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(imp.usesXrefUndoController());
    // While the attach is recorded, the xref controller is the one the database hands out as its
    // current undo controller.
    EXPECT_EQ(read.undoController(), controller);
    EXPECT_TRUE(controller->isRecording());
    // This refused end leaves the recording open: the same call succeeds below once a block id is
    // set, with no new start between them.
    EXPECT_EQ(imp.recordXrefAttach(false), Tarn::eInvalidInput) << "not attached to a block";
    KoDbDatabase hostDrawing;
    // The id is that of another drawing's block table and not of a block record. It is enough here
    // to mark the drawing as attached.
    imp.setXrefBlockId(hostDrawing.blockTableId());
    EXPECT_EQ(imp.recordXrefAttach(false), Tarn::eOk);
    EXPECT_FALSE(imp.usesXrefUndoController());
    EXPECT_FALSE(imp.undoRecording());
    EXPECT_EQ(imp.xrefUndoController(), controller) << "kept for a later undo or redo of the attach";
    EXPECT_NE(controller->undoFile(), nullptr);
    ASSERT_EQ(imp.recordXrefAttach(true), Tarn::eOk) << "a second attach reuses the controller";
    EXPECT_EQ(imp.xrefUndoController(), controller);
    EXPECT_EQ(imp.recordXrefAttach(false), Tarn::eOk);
    // The other drawing is declared later and so is destroyed first. Clearing the id keeps this
    // one from holding an id into a database that is gone.
    imp.setXrefBlockId(KoDbObjectId());
}

// Checks the end state of a real attach, where the start and end of the recording are not called
// by the test: the controller is there but is no longer current, and undo recording is off.
TEST(XrefAttachRecording, AnAttachedDrawingKeepsItsRecordingClosed)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    // Declared after the drawing, so the block record is closed before the database that holds it
    // is destroyed.
    const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    KoDbDatabase* xref = record->xrefDatabase();
    ASSERT_NE(xref, nullptr);
    const KoDbImpDatabase& imp = *KoDbImpDatabase::of(xref);
    EXPECT_NE(imp.xrefUndoController(), nullptr);
    EXPECT_FALSE(imp.usesXrefUndoController());
    EXPECT_FALSE(imp.undoRecording());
}

} // namespace
} // namespace kodb::test::xrefs

namespace kodb::test::xrefs {
namespace {

TEST(XrefAttachRecording, ADrawingStillReadingItsFileLetsItGoOnRequest)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(path.c_str()), Tarn::eOk);
    const KoDbImpDatabase& imp = *KoDbImpDatabase::of(&read);
    // Reading the file leaves its filer in place, which is the starting point of this test: the
    // file is still in use by the drawing.
    ASSERT_NE(imp.inputFiler(), nullptr);
    EXPECT_EQ(imp.releaseLockIfDemandLoadingOriginal(), Tarn::eOk);
    EXPECT_EQ(imp.inputFiler(), nullptr);
    // The filer is gone by now, so the line of length 4 can only come from memory. This fails if
    // the file were let go before its objects were loaded.
    EXPECT_EQ(lineLengths(imp.modelSpaceId()), std::vector<double>{4.0}) << "everything was loaded first";
    EXPECT_EQ(imp.releaseLockIfDemandLoadingOriginal(), Tarn::eOk) << "without a file there is nothing to do";

    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    // The result is 1 for the path of the attached file. A path that no reference uses and a null
    // drawing both give 0.
    EXPECT_EQ(kodbReleaseXrefFileLockForFile(&drawing, path.c_str()), 1);
    EXPECT_EQ(kodbReleaseXrefFileLockForFile(&drawing, folder.file("other.zsf").c_str()), 0);
    EXPECT_EQ(kodbReleaseXrefFileLockForFile(nullptr, path.c_str()), 0);
}

TEST(XrefAttachRecording, TheFilesOfReferenceDrawingsAreFlushedWithoutTouchingThoseOnlyRead)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_EQ(kodbFlushXrefFileBuffers(nullptr), Tarn::eNullObjectPointer);
    // The count is taken after the save and the attach, so flushes made by those do not enter the
    // comparison.
    const std::uint64_t flushes = kodb::platform::fileOperationCount(kodb::platform::FileOperation::flush);
    // The fault is in force until the end of the test, so a flush would be noticed by its failure
    // as well as by the count.
    const kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::flush, 1,
                                                kodb::platform::SystemError::writeFault);
    EXPECT_EQ(kodbFlushXrefFileBuffers(&drawing), Tarn::eOk);
    EXPECT_EQ(kodb::platform::fileOperationCount(kodb::platform::FileOperation::flush), flushes);
}

// A host message output of its own (function 46) says that the host releases its drawings itself.
class OwnOutputHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // Only number 46 has a function. The null pointer for the other numbers tells that this
        // host does not supply them.
        return number == 46 ? reinterpret_cast<TarnHostFunction>(&print) : nullptr;
    }

private:
    // It is static because its address is passed as a plain function pointer, which has no room
    // for an object.
    static void print(const char16_t*, ...) {}
};

// The same release is tried with no drawing, with a host that has no output of its own and with
// one that has. The three file words tell whether the cleanup took place.
TEST(XrefAttachRecording, AHostWithoutItsOwnOutputHasItsDrawingReleasedAndItsFileWordsCleared)
{
    TestHost host;
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    ASSERT_NE(globals, nullptr);
    // The value 7 is just something other than zero, so that a clearing can be seen. The words are
    // set again before the second half, because the first half clears them.
    const auto setWords = [&] { std::fill_n(globals->hostFileWords(), 3, std::uint64_t{7}); };
    const auto wordsCleared = [&] {
        return std::all_of(globals->hostFileWords(), globals->hostFileWords() + 3,
                           [](std::uint64_t word) { return word == 0; });
    };

    setWords();
    kodbReleaseHostZsf(nullptr);
    EXPECT_FALSE(wordsCleared());
    // The drawing is handed over for good: the test keeps no pointer to it and does not delete it.
    kodbReleaseHostZsf(new KoDbDatabase);
    EXPECT_TRUE(wordsCleared());
    EXPECT_EQ(host.workingDatabase(), nullptr);

    OwnOutputHost services;
    host.setInternalServices(&services);
    // The callback table is filled from the services, and this is what makes the function for 46
    // visible to the release below.
    kodbFillHostCallbackTable(&services);
    setWords();
    // This drawing lives on the stack, so the release must leave it alone. The checks below show
    // that it stays the working database and that the words stay at 7.
    KoDbDatabase kept;
    host.setWorkingDatabase(&kept);
    kodbReleaseHostZsf(&kept);
    // The table and the services are reset before the checks, since the table is not tied to this
    // host and would otherwise go on referring to a local object after the test.
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
    EXPECT_FALSE(wordsCleared());
    EXPECT_EQ(host.workingDatabase(), &kept);
    // The drawing is destroyed before the host, so the host must let go of it first or it would be
    // left with a dangling working database.
    host.setWorkingDatabase(nullptr);
}

} // namespace
} // namespace kodb::test::xrefs
