#include <kodb/database/undo/sys_var_undo.h>

#include "database/undo/object_undo.h"
#include "database/undo/undo_file.h"
#include "undo_support.h"

#include <string>

namespace {

using kodb::test::Counter;

class Undo : public kodb::test::UndoFixture
{
protected:
    void SetUp() override { ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk); }
    void command() { controller().writeControl(KoDbImpUndoController::kCommand); }
};

std::vector<std::uint16_t> controlKinds(kodb::UndoFile& file)
{
    // Walks the trailers from the end, as the playback does.
    std::vector<std::uint16_t> kinds;
    std::int64_t position = file.tell();
    const std::int64_t end = position;
    while (position >= 4) {
        EXPECT_TRUE(file.seek(position - 4));
        std::int32_t start = 0;
        EXPECT_TRUE(file.readValue(start));
        EXPECT_TRUE(file.seek(start));
        std::uint16_t code = 0;
        EXPECT_TRUE(file.readValue(code));
        if ((code & 0xE003) == 3)
            kinds.insert(kinds.begin(), static_cast<std::uint16_t>(code & 0x1FFC));
        position = start;
    }
    EXPECT_TRUE(file.seek(end));
    return kinds;
}

} // namespace

TEST_F(Undo, ACommandUndoRestoresTheChangeAndRedoReplaysIt)
{
    const std::int32_t objects = database.approxNumObjects();
    command();
    const KoDbObjectId id = add(1);
    command();
    set(id, 2);
    set(id, 3);
    EXPECT_EQ(database.approxNumObjects(), objects + 1);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 3);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
    // The undone addition no longer counts among the database's objects; redo counts it once again.
    EXPECT_EQ(database.approxNumObjects(), objects);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_EQ(database.approxNumObjects(), objects + 1);
}

TEST_F(Undo, ErasingAndChangingInOneOpenAreUndoneTogether)
{
    command();
    const KoDbObjectId id = add(5);
    command();
    Counter* object = open(id);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    object->set(6);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(valueOf(id), 5);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
    EXPECT_EQ(valueOf(id), 6);
}

TEST_F(Undo, TwoChangesOfOneOpenRecordTheStateOnce)
{
    const KoDbObjectId id = add(1);
    const std::int64_t before = controller().undoFile()->tell();
    Counter* object = open(id);
    object->set(2);
    const std::int64_t afterOne = static_cast<std::int64_t>(object->imp()->undoFiler()->size());
    object->set(3);
    EXPECT_EQ(static_cast<std::int64_t>(object->imp()->undoFiler()->size()), afterOne);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(object->imp()->undoFiler(), nullptr);
    EXPECT_GT(controller().undoFile()->tell(), before);
}

TEST_F(Undo, ARedoIsRefusedQuietlyOnceSomethingNewWasRecorded)
{
    command();
    const KoDbObjectId id = add(1);
    command();
    set(id, 2);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    command();
    set(id, 7);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 7);
}

TEST_F(Undo, PartialStepsOfPersistentReactorsAreUndone)
{
    command();
    const KoDbObjectId id = add(1);
    const KoDbObjectId reactor = add(2);
    command();
    Counter* object = open(id);
    object->addPersistentReactor(reactor);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    object = open(id, KoDb::kForRead);
    EXPECT_FALSE(object->imp()->hasPersistentReactor(reactor));
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    object = open(id, KoDb::kForRead);
    EXPECT_TRUE(object->imp()->hasPersistentReactor(reactor));
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(Undo, GroupsAndMarksWriteTheirControlRecords)
{
    ASSERT_EQ(controller().beginGroup(), Tarn::eOk);
    ASSERT_EQ(controller().beginGroup(), Tarn::eOk);
    ASSERT_EQ(controller().endGroup(), Tarn::eOk);
    ASSERT_EQ(controller().setMark(), Tarn::eOk);
    EXPECT_EQ(controller().markCount(), 1);
    EXPECT_EQ(controlKinds(*controller().undoFile()), (std::vector<std::uint16_t>{256, 512, 8, 256, 512, 16}));
    EXPECT_EQ(controller().writeBoundary(KoDbUndoController::kCommandBoundary, nullptr), Tarn::eNotImplementedYet);
}

TEST_F(Undo, GoingBackToAMarkStopsThereAndASubCommandStopsAtACommand)
{
    const KoDbObjectId id = add(1);
    ASSERT_EQ(controller().setMark(), Tarn::eOk);
    set(id, 2);
    command();
    set(id, 3);
    ASSERT_EQ(controller().writeBoundary(KoDbUndoController::kSubCommandBoundary, nullptr), Tarn::eOk);
    set(id, 4);
    ASSERT_EQ(controller().undoSubCommand(0), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 3);
    ASSERT_EQ(controller().undoSubCommand(5), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 2); // the command boundary stops it
    ASSERT_EQ(controller().goBackToMark(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(controller().markCount(), 0);
}

TEST_F(Undo, ControlStatesRefuseOrDiscard)
{
    command();
    const KoDbObjectId id = add(1);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_NE(controller().redoFile(), nullptr);
    ASSERT_EQ(controller().setControlFlag(KoDbUndoController::kUndoOneStep), Tarn::eOk);
    EXPECT_EQ(controller().undoFile(), nullptr);
    EXPECT_EQ(controller().redoFile(), nullptr);
    EXPECT_EQ(controller().setMark(), Tarn::eUndoOperationNotAvailable);
    ASSERT_EQ(controller().setControlFlag(KoDbUndoController::kUndoOff), Tarn::eOk);
    EXPECT_EQ(controller().undoCommand(1), Tarn::eNotApplicable);
    EXPECT_EQ(controller().undoSubCommand(1), Tarn::eUndoOperationNotAvailable);
    EXPECT_EQ(controller().setUndoRequiresRegen(), Tarn::eUndoOperationNotAvailable);
    EXPECT_FALSE(isLive(id));
    EXPECT_EQ(kodbiForceUndo(nullptr), Tarn::eInvalidInput);
}

namespace {

std::u16string gHeaderText;

Tarn::ErrorStatus restoreText(KoDbDatabase* database, const SysVarUndoDescriptor* descriptor, const void* bytes,
                              std::uint32_t size);

const SysVarUndoDescriptor kTextVariable{SysVarUndoDescriptor::kTag, u"TESTTEXT", 0, 5, restoreText};

void setText(KoDbDatabase* database, std::u16string text)
{
    KoDbUndoController* controller = database->undoController();
    (void)controller->writeHdrVar(&kTextVariable, database, gHeaderText.c_str(), 0);
    gHeaderText = std::move(text);
}

Tarn::ErrorStatus restoreText(KoDbDatabase* database, const SysVarUndoDescriptor*, const void* bytes,
                              std::uint32_t size)
{
    setText(database, std::u16string(static_cast<const char16_t*>(bytes), size / 2 - 1));
    return Tarn::eOk;
}

} // namespace

TEST_F(Undo, HeaderTextsOfAnyLengthComeBackWhole)
{
    const std::u16string longText(70000, u'x');
    gHeaderText = longText;
    controller().writeControl(KoDbImpUndoController::kCommand);
    setText(&database, u"short");
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(gHeaderText, longText);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(gHeaderText, u"short");
}

TEST_F(Undo, HostVariablesAndStringsAreRestoredAtTheirAddresses)
{
    static const SysVarUndoDescriptor number{SysVarUndoDescriptor::kTag, u"TESTNUMBER", 4, 2};
    std::int32_t value = 10;
    char16_t* text = new char16_t[4]{u'a', u'b', u'c', 0};
    command();
    ASSERT_TRUE(controller().writeSysVar(&number, &value, 0));
    value = 20;
    controller().writeString(&text);
    delete[] text;
    text = nullptr;
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(value, 10);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"abc");
    delete[] text;
}

TEST(UndoFiler, ItsBufferEndsWithTheLastItemAndTheWidthOfThatOffset)
{
    for (const auto& [last, tail] :
         {std::pair<std::int32_t, std::vector<std::uint8_t>>{300, {255, 0x2C, 0x01, 0, 0, 5}}, {40, {40, 1}}}) {
        KoDbZsfUndoFiler filer;
        ASSERT_EQ(filer.writeItemHead(KoDbImpObject::kUndoModify, nullptr), Tarn::eOk);
        filer.setPreviousItemOffset(last);
        ASSERT_EQ(filer.writeEnd(), Tarn::eOk);
        const std::vector<std::uint8_t> end(filer.data() + filer.size() - tail.size(), filer.data() + filer.size());
        EXPECT_EQ(end, tail);
    }
    // A link that does not lead backwards is refused.
    KoDbZsfUndoFiler filer;
    ASSERT_EQ(filer.writeItemHead(KoDbImpObject::kUndoModify, nullptr), Tarn::eOk);
    filer.setPreviousItemOffset(90);
    ASSERT_EQ(filer.writeItemHead(KoDbImpObject::kUndoModify, nullptr), Tarn::eOk);
    std::int32_t previous = 0;
    std::uint16_t code = 0;
    KoRxClass* recorded = nullptr;
    EXPECT_EQ(filer.readItemHead(static_cast<std::int32_t>(filer.previousItemOffset()), previous, code, recorded),
              Tarn::eFilerError);
}

// A controller of another kind makes the manager of its own kind, once, on the first request.
TEST(UndoControllerKinds, MakeTheirOwnTransactionManagerOnce)
{
    kodb::test::TestHost host;
    struct CountingManager : KoDbImpTransactionManager
    {
        using KoDbImpTransactionManager::KoDbImpTransactionManager;
    };
    struct Counting : KoDbImpUndoController
    {
        using KoDbImpUndoController::KoDbImpUndoController;
        int made = 0;
        KoDbImpTransactionManager* createTransactionManager() override
        {
            ++made;
            return new CountingManager(*this);
        }
    };
    Counting controller(nullptr);
    KoDbTransactionManager* first = controller.transactionManager();
    EXPECT_NE(dynamic_cast<CountingManager*>(first), nullptr);
    EXPECT_EQ(controller.transactionManager(), first);
    EXPECT_EQ(controller.made, 1);
}

// A run of opens of one object records into one filer, which goes to the undo file as one record when the cache
// lets go of it: undo then goes back to the state before the run.
TEST_F(Undo, ARunOfOpensSharesTheCachedFiler)
{
    command();
    const KoDbObjectId id = add(1);
    const KoDbObjectId other = add(10);
    command();
    kodb::UndoFile* file = controller().currentFile();
    ASSERT_NE(file, nullptr);

    Counter* object = open(id);
    KoDbImpObject::cacheUndoFilerPtr(object);
    EXPECT_TRUE(kodb::undo::isCachedStub(id.stub()));
    Counter* second = open(other);
    KoDbImpObject::cacheUndoFilerPtr(second); // the cache is taken
    EXPECT_FALSE(kodb::undo::isCachedStub(other.stub()));
    EXPECT_EQ(second->close(), Tarn::eOk);
    object->set(2);
    KoDbImpObject::clearUndoFilerPtrCache(id.stub()); // still open for write: kept
    EXPECT_TRUE(kodb::undo::isCachedStub(id.stub()));
    const std::int64_t before = file->tell();
    EXPECT_EQ(object->close(), Tarn::eOk);
    set(id, 3);
    EXPECT_EQ(file->tell(), before) << "the closes keep the record";

    KoDbImpObject::clearUndoFilerPtrCache(other.stub()); // not the cached stub
    EXPECT_TRUE(kodb::undo::isCachedStub(id.stub()));
    KoDbImpObject::clearUndoFilerPtrCache(id.stub());
    EXPECT_FALSE(kodb::undo::isCachedStub(id.stub()));
    EXPECT_GT(controller().currentFile()->tell(), before);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_EQ(valueOf(other), 10);
}
