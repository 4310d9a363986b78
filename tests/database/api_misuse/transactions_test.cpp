// Mistakes a host makes with transactions, undo and the end of a database's life.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/api_misuse/misuse_support.h"
#include "database/undo/undo_controller_imp.h"
#include "support/temp_folder.h"

#include <functional>
#include <stdexcept>

namespace {

using kodb::test::Misuse;
using kodb::test::MisuseDrawing;

KoDbTransactionManager& managerOf(MisuseDrawing& drawing)
{
    return *drawing.database->transactionManager();
}

KoDbImpUndoController& undoOf(MisuseDrawing& drawing)
{
    return *static_cast<KoDbImpUndoController*>(drawing.database->undoController());
}

/// Sets the line's start through the top transaction.
void setStartInTransaction(MisuseDrawing& drawing, const KoGePoint3d& point)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(managerOf(drawing).getObject(object, drawing.line, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->setStartPoint(point), Tarn::eOk);
}

/// Hears whether goodbye came.
class Farewell : public KoDbObjectReactor
{
public:
    void goodbye(const KoDbObject*) override { ++goodbyes; }
    int goodbyes = 0;
};

class DatabaseFarewell : public KoDbDatabaseReactor
{
public:
    void goodbye(const KoDbDatabase*) override { ++goodbyes; }
    int goodbyes = 0;
};

const Misuse kTransactions[] = {
    {"EndATransactionNeverStarted",
     [](MisuseDrawing& drawing) {
         EXPECT_EQ(managerOf(drawing).endTransaction(), Tarn::eNoActiveTransactions);
         EXPECT_EQ(managerOf(drawing).abortTransaction(), Tarn::eNoActiveTransactions);
         EXPECT_EQ(managerOf(drawing).numActiveTransactions(), 0);
     }},
    {"AbortTheOuterWhileAnInnerIsOpen",
     [](MisuseDrawing& drawing) {
         // An abort always ends the innermost transaction: the first takes back the inner change only, the second
         // the outer one.
         KoTransaction* outer = managerOf(drawing).startTransaction();
         ASSERT_NE(outer, nullptr);
         setStartInTransaction(drawing, KoGePoint3d(2, 0, 0));
         ASSERT_NE(managerOf(drawing).startTransaction(), nullptr);
         setStartInTransaction(drawing, KoGePoint3d(3, 0, 0));
         KoDbObject* throughOuter = nullptr;
         EXPECT_EQ(outer->getObject(throughOuter, drawing.line, KoDb::kForWrite), Tarn::eNotTopTransaction);
         EXPECT_EQ(managerOf(drawing).abortTransaction(), Tarn::eOk);
         EXPECT_EQ(managerOf(drawing).numActiveTransactions(), 1);
         KoDbObject* object = nullptr;
         ASSERT_EQ(managerOf(drawing).getObject(object, drawing.line, KoDb::kForRead), Tarn::eOk);
         EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(2, 0, 0));
         EXPECT_EQ(managerOf(drawing).abortTransaction(), Tarn::eOk);
         EXPECT_EQ(managerOf(drawing).numActiveTransactions(), 0);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(0, 0, 0));
     }},
    {"SaveWithAnUndoGroupLeftOpen",
     [](MisuseDrawing& drawing) {
         ASSERT_EQ(kodbiForceUndo(drawing.database.get()), Tarn::eOk);
         undoOf(drawing).writeControl(KoDbImpUndoController::kCommand);
         ASSERT_EQ(undoOf(drawing).beginGroup(), Tarn::eOk);
         drawing.setLineStart(KoGePoint3d(4, 0, 0));
         kodb::test::TempFolder folder;
         KoDbDatabase back(false, true);
         ASSERT_TRUE(kodb::test::saveAndReadBack(*drawing.database, KoDb::kZsfCurrent, folder, back));
         kodb::test::expectWhole(back);
         EXPECT_EQ(undoOf(drawing).undoCommand(1), Tarn::eOk);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(0, 0, 0));
     }},
    {"UndoWithNothingToUndo",
     [](MisuseDrawing& drawing) {
         EXPECT_EQ(undoOf(drawing).undoCommand(1), Tarn::eNotApplicable);
         ASSERT_EQ(kodbiForceUndo(drawing.database.get()), Tarn::eOk);
         EXPECT_EQ(undoOf(drawing).undoCommand(1), Tarn::eOk);
         EXPECT_EQ(undoOf(drawing).undoCommand(-1), Tarn::eOk);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(0, 0, 0));
     }},
    // An undo would play back over objects that the open transaction holds, and its end would then record over
    // the history that the undo had taken back: while a transaction is open, undo and redo are refused.
    {"UndoDuringATransaction",
     [](MisuseDrawing& drawing) {
         ASSERT_EQ(kodbiForceUndo(drawing.database.get()), Tarn::eOk);
         undoOf(drawing).writeControl(KoDbImpUndoController::kCommand);
         drawing.setLineStart(KoGePoint3d(5, 0, 0));
         undoOf(drawing).writeControl(KoDbImpUndoController::kCommand);
         ASSERT_NE(managerOf(drawing).startTransaction(), nullptr);
         setStartInTransaction(drawing, KoGePoint3d(6, 0, 0));
         EXPECT_EQ(undoOf(drawing).undoCommand(1), Tarn::eTransactionOpenWhileCommandEnded);
         EXPECT_EQ(undoOf(drawing).undoSubCommand(1), Tarn::eTransactionOpenWhileCommandEnded);
         EXPECT_EQ(undoOf(drawing).goBackToMark(1), Tarn::eTransactionOpenWhileCommandEnded);
         EXPECT_EQ(undoOf(drawing).redo(), Tarn::eTransactionOpenWhileCommandEnded);
         EXPECT_EQ(managerOf(drawing).endTransaction(), Tarn::eOk);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(6, 0, 0));
         EXPECT_EQ(undoOf(drawing).undoCommand(1), Tarn::eOk);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(5, 0, 0));
         EXPECT_EQ(undoOf(drawing).undoCommand(1), Tarn::eOk);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(0, 0, 0));
     }},
    {"DestroyADatabaseWithAnObjectOpen",
     [](MisuseDrawing& drawing) {
         auto* line = drawing.open<KoDbLine>(drawing.line, KoDb::kForWrite);
         EXPECT_EQ(line->setStartPoint(KoGePoint3d(8, 0, 0)), Tarn::eOk);
         KoDbObject* reader = drawing.open(drawing.database->layerZero(), KoDb::kForRead);
         (void)reader;
         drawing.database.reset();
     }},
    {"DestroyADatabaseWithTransactionsOpen",
     [](MisuseDrawing& drawing) {
         ASSERT_NE(managerOf(drawing).startTransaction(), nullptr);
         setStartInTransaction(drawing, KoGePoint3d(2, 0, 0));
         ASSERT_NE(managerOf(drawing).startTransaction(), nullptr);
         setStartInTransaction(drawing, KoGePoint3d(3, 0, 0));
         drawing.database.reset();
     }},
    {"DestroyADatabaseWithReactorsAttached",
     [](MisuseDrawing& drawing) {
         Farewell transient;
         DatabaseFarewell watcher;
         {
             KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForWrite);
             line->addReactor(&transient);
         }
         drawing.database->addReactor(&watcher);
         drawing.database.reset();
         EXPECT_EQ(transient.goodbyes, 1);
         EXPECT_EQ(watcher.goodbyes, 1);
     }},
    // An id outlives its database as a value only: it answers that it is no longer valid, and that is all a
    // host may ask of it.
    {"KeepAnIdOfADestroyedDatabase",
     [](MisuseDrawing& drawing) {
         const KoDbObjectId line = drawing.line;
         const KoDbObjectId space = drawing.database->currentSpaceId();
         EXPECT_TRUE(line.isValid());
         drawing.database.reset();
         EXPECT_FALSE(line.isValid());
         EXPECT_FALSE(space.isValid());
         // A new database made in the place of the old one does not take the old ids for its own.
         drawing.database = std::make_unique<KoDbDatabase>(true, true);
         EXPECT_FALSE(line.isValid());
     }},
    // A drawing is read into an empty database; one that holds a drawing already keeps it, and the read is
    // refused at the first handle that one of its objects holds, as the exchange reader refuses it.
    {"ReadIntoADatabaseThatHoldsADrawing",
     [](MisuseDrawing& drawing) {
         kodb::test::TempFolder folder;
         const std::u16string path = folder.file("other.zsf");
         {
             MisuseDrawing other;
             ASSERT_EQ(other.database->saveAs(path.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
         }
         EXPECT_EQ(drawing.database->readZsfFile(path.c_str()), Tarn::eHandleInUse);
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(0, 0, 0));
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(2, 0, 0));
     }},
};

class TransactionMisuse : public kodb::test::MisuseTest
{};

TEST_P(TransactionMisuse, EndsSoundly)
{
    runRow();
}

INSTANTIATE_TEST_SUITE_P(Rows, TransactionMisuse, testing::ValuesIn(kTransactions), kodb::test::misuseName);

/// Asks, while it hears that a transaction is about to end or abort, for one more end, abort or start.
class AboutToMeddler : public KoTransactionReactor
{
public:
    enum Call { kEnd, kAbort, kStart };
    explicit AboutToMeddler(Call call) : mCall(call) {}
    void transactionAboutToEnd(std::int32_t&, KoDbTransactionManager* manager) override { meddle(*manager); }
    void transactionAboutToAbort(std::int32_t&, KoDbTransactionManager* manager) override { meddle(*manager); }
    int refused = 0;

private:
    void meddle(KoDbTransactionManager& manager)
    {
        if (mCall == kStart)
            refused += manager.startTransaction() == nullptr;
        else
            refused +=
                (mCall == kEnd ? manager.endTransaction() : manager.abortTransaction()) == Tarn::eInProcessOfCommitting;
    }
    Call mCall;
};

// The notice that a transaction is about to end or abort already belongs to its taking down: an end, abort or start
// that a reactor asks for then is refused, and the host's own end or abort takes down the transaction it meant,
// at one level and inside another.
TEST(TransactionNotices, AnEndAbortOrStartAskedForInAnAboutToNoticeIsRefused)
{
    for (const bool aborting : {false, true})
        for (const AboutToMeddler::Call call : {AboutToMeddler::kEnd, AboutToMeddler::kAbort, AboutToMeddler::kStart})
            for (const int levels : {1, 2}) {
                SCOPED_TRACE(testing::Message() << "abort " << aborting << " call " << call << " levels " << levels);
                MisuseDrawing drawing;
                KoDbTransactionManager& manager = managerOf(drawing);
                for (int i = 0; i < levels; ++i)
                    ASSERT_NE(manager.startTransaction(), nullptr);
                setStartInTransaction(drawing, KoGePoint3d(2, 0, 0));
                AboutToMeddler meddler(call);
                manager.addReactor(&meddler);
                EXPECT_EQ(aborting ? manager.abortTransaction() : manager.endTransaction(), Tarn::eOk);
                manager.removeReactor(&meddler);
                EXPECT_EQ(meddler.refused, 1);
                EXPECT_EQ(manager.numActiveTransactions(), levels - 1);
                if (levels == 2) {
                    EXPECT_EQ(aborting ? manager.abortTransaction() : manager.endTransaction(), Tarn::eOk);
                }
                EXPECT_EQ(drawing.lineStart(), aborting ? KoGePoint3d(0, 0, 0) : KoGePoint3d(2, 0, 0));
                kodb::test::expectWhole(*drawing.database);
            }
}

/// Moves the line into a block of its own while it hears that a transaction is about to end or abort.
class MoverOnNotice : public KoTransactionReactor
{
public:
    MoverOnNotice(KoDbObjectId block, KoDbObjectId line) : mBlock(block), mLine(line) {}
    void transactionAboutToEnd(std::int32_t&, KoDbTransactionManager*) override { move(); }
    void transactionAboutToAbort(std::int32_t&, KoDbTransactionManager*) override { move(); }
    Tarn::ErrorStatus moved = Tarn::eOk;

private:
    void move()
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(mBlock, KoDb::kForWrite);
        ASSERT_EQ(block.status(), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        ids.append(mLine);
        moved = block->assumeOwnershipOf(ids);
    }
    KoDbObjectId mBlock;
    KoDbObjectId mLine;
};

// A move of entities between blocks runs in a transaction of its own; while a transaction is taken down none can
// start, and the move is refused before anything moves, rather than done in the transaction that is going.
TEST(TransactionNotices, AMoveIntoABlockAskedForInAnAboutToNoticeIsRefused)
{
    for (const bool aborting : {false, true}) {
        SCOPED_TRACE(testing::Message() << "abort " << aborting);
        MisuseDrawing drawing;
        const KoDbObjectId block = kodb::test::addBlock(*drawing.database, u"Target");
        const KoDbObjectId space = drawing.database->currentSpaceId();
        KoDbTransactionManager& manager = managerOf(drawing);
        ASSERT_NE(manager.startTransaction(), nullptr);
        setStartInTransaction(drawing, KoGePoint3d(2, 0, 0));
        MoverOnNotice mover(block, drawing.line);
        manager.addReactor(&mover);
        EXPECT_EQ(aborting ? manager.abortTransaction() : manager.endTransaction(), Tarn::eOk);
        manager.removeReactor(&mover);
        EXPECT_EQ(mover.moved, Tarn::eInProcessOfCommitting);
        EXPECT_EQ(manager.numActiveTransactions(), 0);
        EXPECT_EQ(KoDbObjectPointer<KoDbLine>(drawing.line, KoDb::kForRead)->ownerId(), space);
        EXPECT_EQ(drawing.lineStart(), aborting ? KoGePoint3d(0, 0, 0) : KoGePoint3d(2, 0, 0));
        kodb::test::expectWhole(*drawing.database);
    }
}

/// Points everything that points at layer "0" at another layer while it hears that a transaction is about to end or
/// abort.
class RedirectorOnNotice : public KoTransactionReactor
{
public:
    RedirectorOnNotice(KoDbDatabase& database, KoDbObjectId from, KoDbObjectId to)
        : mDatabase(database), mFrom(from), mTo(to)
    {}
    void transactionAboutToEnd(std::int32_t&, KoDbTransactionManager*) override { redirect(); }
    void transactionAboutToAbort(std::int32_t&, KoDbTransactionManager*) override { redirect(); }
    Tarn::ErrorStatus redirected = Tarn::eOk;

private:
    void redirect()
    {
        KoDbIdMapping map;
        ASSERT_EQ(map.setDestDb(&mDatabase), Tarn::eOk);
        ASSERT_EQ(map.assign(KoDbIdPair(mFrom, mTo, false, false, true)), Tarn::eOk);
        redirected = kodbXlatePointerIds(&mDatabase, map, true, false);
    }
    KoDbDatabase& mDatabase;
    KoDbObjectId mFrom;
    KoDbObjectId mTo;
};

// The redirection of pointers runs in a transaction of its own; while a transaction is taken down it is refused
// before any pointer changes, rather than done in the transaction that is going.
TEST(TransactionNotices, ARedirectionOfPointersAskedForInAnAboutToNoticeIsRefused)
{
    for (const bool aborting : {false, true}) {
        SCOPED_TRACE(testing::Message() << "abort " << aborting);
        MisuseDrawing drawing;
        const KoDbObjectId zero = drawing.database->layerZero();
        KoDbObjectId other;
        {
            KoDbObjectPointer<KoDbLayerTable> layers(drawing.database->layerTableId(), KoDb::kForWrite);
            ASSERT_EQ(layers.status(), Tarn::eOk);
            other = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Other");
        }
        KoDbTransactionManager& manager = managerOf(drawing);
        ASSERT_NE(manager.startTransaction(), nullptr);
        setStartInTransaction(drawing, KoGePoint3d(2, 0, 0));
        RedirectorOnNotice redirector(*drawing.database, zero, other);
        manager.addReactor(&redirector);
        EXPECT_EQ(aborting ? manager.abortTransaction() : manager.endTransaction(), Tarn::eOk);
        manager.removeReactor(&redirector);
        EXPECT_EQ(redirector.redirected, Tarn::eInProcessOfCommitting);
        EXPECT_EQ(manager.numActiveTransactions(), 0);
        EXPECT_EQ(KoDbObjectPointer<KoDbLine>(drawing.line, KoDb::kForRead)->layerId(), zero);
        EXPECT_EQ(drawing.database->clayer(), zero);
        EXPECT_EQ(drawing.lineStart(), aborting ? KoGePoint3d(0, 0, 0) : KoGePoint3d(2, 0, 0));
        kodb::test::expectWhole(*drawing.database);
    }
}

/// Runs a piece of work while it hears that a transaction is about to end or abort, and keeps its answer.
class WorkOnNotice : public KoTransactionReactor
{
public:
    explicit WorkOnNotice(std::function<Tarn::ErrorStatus()> work) : mWork(std::move(work)) {}
    void transactionAboutToEnd(std::int32_t&, KoDbTransactionManager*) override { answer = mWork(); }
    void transactionAboutToAbort(std::int32_t&, KoDbTransactionManager*) override { answer = mWork(); }
    Tarn::ErrorStatus answer = Tarn::eOk;

private:
    std::function<Tarn::ErrorStatus()> mWork;
};

/// Recomposes one line by giving it colour 3; registered with the process's composition manager while it lives.
class Recolourer : public KoDbCompositionReactor
{
public:
    explicit Recolourer(KoDbObjectId line) : mLine(line)
    {
        EXPECT_EQ(kodbCompositionManager()->registerReactor(this), Tarn::eOk);
    }
    ~Recolourer() override { EXPECT_EQ(kodbCompositionManager()->unregisterReactor(this), Tarn::eOk); }
    Tarn::ErrorStatus beginRecompose(KoDbDatabase*, KoDbRecompositionSet& set) override
    {
        ++begun;
        return set.add(mLine);
    }
    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        auto* line = KoDbLine::cast(object);
        if (!line || line->upgradeOpen() != Tarn::eOk)
            return Tarn::eOk;
        const Tarn::ErrorStatus status = line->setColorIndex(3);
        (void)line->downgradeOpen();
        return status;
    }
    int begun = 0;

private:
    KoDbObjectId mLine;
};

// Recomposition takes a transaction of its own for each object, and a writer's decomposition one for the whole
// drawing. While the drawing's transaction is taken down neither can start: the recomposition is refused before a
// reactor is asked to do anything, and the decomposition says why it did not decompose.
TEST(TransactionNotices, ARecompositionOrDecompositionAskedForInAnAboutToNoticeIsRefused)
{
    for (const bool aborting : {false, true}) {
        SCOPED_TRACE(testing::Message() << "abort " << aborting);
        MisuseDrawing drawing;
        Recolourer recolourer(drawing.line);
        KoDbTransactionManager& manager = managerOf(drawing);
        ASSERT_NE(manager.startTransaction(), nullptr);
        setStartInTransaction(drawing, KoGePoint3d(2, 0, 0));
        Tarn::ErrorStatus decomposition = Tarn::eOk;
        WorkOnNotice work([&] {
            decomposition = KoDbDecompositionBracket(*drawing.database).decomposeStatus();
            return kodbCompositionManager()->recompose(drawing.database.get());
        });
        manager.addReactor(&work);
        EXPECT_EQ(aborting ? manager.abortTransaction() : manager.endTransaction(), Tarn::eOk);
        manager.removeReactor(&work);
        EXPECT_EQ(work.answer, Tarn::eInProcessOfCommitting);
        EXPECT_EQ(decomposition, Tarn::eInProcessOfCommitting);
        EXPECT_EQ(recolourer.begun, 0);
        EXPECT_EQ(manager.numActiveTransactions(), 0);
        EXPECT_EQ(KoDbObjectPointer<KoDbLine>(drawing.line, KoDb::kForRead)->colorIndex(), 256);
        EXPECT_EQ(drawing.lineStart(), aborting ? KoGePoint3d(0, 0, 0) : KoGePoint3d(2, 0, 0));
        kodb::test::expectWhole(*drawing.database);

        // Asked for at another time, the same pass recomposes the line.
        EXPECT_EQ(kodbCompositionManager()->recompose(drawing.database.get()), Tarn::eOk);
        EXPECT_EQ(KoDbObjectPointer<KoDbLine>(drawing.line, KoDb::kForRead)->colorIndex(), 3);
    }
}

// A transaction reactor that throws: the end or abort is done all the same and the exception goes on to the host,
// so that the next transaction starts as usual.
TEST(TransactionNotices, AReactorThatThrowsLeavesTheEndOrAbortDone)
{
    for (const bool aborting : {false, true}) {
        SCOPED_TRACE(testing::Message() << "abort " << aborting);
        MisuseDrawing drawing;
        KoDbTransactionManager& manager = managerOf(drawing);
        ASSERT_NE(manager.startTransaction(), nullptr);
        setStartInTransaction(drawing, KoGePoint3d(2, 0, 0));
        WorkOnNotice thrower([]() -> Tarn::ErrorStatus { throw std::runtime_error("about to"); });
        manager.addReactor(&thrower);
        EXPECT_THROW((void)(aborting ? manager.abortTransaction() : manager.endTransaction()), std::runtime_error);
        manager.removeReactor(&thrower);
        EXPECT_EQ(manager.numActiveTransactions(), 0);
        EXPECT_EQ(drawing.lineStart(), aborting ? KoGePoint3d(0, 0, 0) : KoGePoint3d(2, 0, 0));
        ASSERT_NE(manager.startTransaction(), nullptr);
        setStartInTransaction(drawing, KoGePoint3d(5, 0, 0));
        EXPECT_EQ(manager.endTransaction(), Tarn::eOk);
        EXPECT_EQ(drawing.lineStart(), KoGePoint3d(5, 0, 0));
        drawing.setLineStart(KoGePoint3d(6, 0, 0));
        kodb::test::expectWhole(*drawing.database);
    }
}

// The objects that a read adds would go with the transaction that an end or abort takes down, and the objects of an
// exchange file of an earlier release take back their data in a transaction of their own: a read into a drawing
// whose transaction is taken down is refused before it begins, and the drawing is left as it was.
TEST(TransactionNotices, ReadsAskedForInAnAboutToNoticeAreRefused)
{
    kodb::test::TempFolder folder;
    std::u16string file = folder.file("drawing.ztx");
    const std::u16string binaryFile = folder.file("drawing.zsf");
    {
        MisuseDrawing drawing;
        ASSERT_EQ(drawing.database->ztxOut(file.c_str()), Tarn::eOk);
        ASSERT_EQ(drawing.database->saveAs(binaryFile.c_str()), Tarn::eOk);
    }
    // Only the objects of a file of an earlier release take back their data after the read: the maintenance
    // release is set back to 0.
    {
        const std::vector<std::uint8_t> bytes = kodb::test::bytesOf(folder.path("drawing.ztx"));
        std::string text(bytes.begin(), bytes.end());
        const std::size_t name = text.find("$TARNMAINTVER");
        ASSERT_NE(name, std::string::npos);
        const std::size_t value = text.find('\n', text.find('\n', name) + 1) + 1;
        text.replace(value, text.find('\n', value) - value, "0");
        file = folder.write("earlier.ztx", text);
    }
    for (const bool aborting : {false, true}) {
        SCOPED_TRACE(testing::Message() << "abort " << aborting);
        kodb::test::TestHost host;
        auto database = std::make_unique<KoDbDatabase>(false, true);
        KoDbTransactionManager& manager = *database->transactionManager();
        ASSERT_NE(manager.startTransaction(), nullptr);
        Tarn::ErrorStatus binary = Tarn::eOk;
        WorkOnNotice work([&] {
            binary = database->readZsfFile(binaryFile.c_str());
            return database->ztxIn(file.c_str());
        });
        manager.addReactor(&work);
        EXPECT_EQ(aborting ? manager.abortTransaction() : manager.endTransaction(), Tarn::eOk);
        manager.removeReactor(&work);
        EXPECT_EQ(work.answer, Tarn::eInProcessOfCommitting);
        EXPECT_EQ(binary, Tarn::eInProcessOfCommitting);
        EXPECT_EQ(manager.numActiveTransactions(), 0);
        EXPECT_EQ(host.workingDatabase(), nullptr);
        EXPECT_EQ(database->blockTableId(), KoDbObjectId::kNull);
        kodb::test::expectWhole(*database);
    }
    // The same files read at another time are read whole.
    kodb::test::TestHost host;
    KoDbDatabase exchange(false, true);
    EXPECT_EQ(exchange.ztxIn(file.c_str()), Tarn::eOk);
    KoDbDatabase drawing(false, true);
    EXPECT_EQ(drawing.readZsfFile(binaryFile.c_str()), Tarn::eOk);
    kodb::test::expectWhole(drawing);
}

} // namespace

namespace {

// A transaction reactor that throws as a transaction starts: the host's start answers the exception, and no
// transaction is left open that the host never got.
TEST(TransactionNotices, AReactorThatThrowsAsATransactionStartsLeavesNoneOpen)
{
    struct Thrower : KoTransactionReactor
    {
        explicit Thrower(bool early) : early(early) {}
        void transactionAboutToStart(std::int32_t&, KoDbTransactionManager*) override
        {
            if (early)
                throw std::runtime_error("about to start");
        }
        void transactionStarted(std::int32_t&, KoDbTransactionManager*) override
        {
            if (!early)
                throw std::runtime_error("started");
        }
        bool early;
    };
    for (const bool early : {true, false}) {
        SCOPED_TRACE(testing::Message() << (early ? "about to start" : "started"));
        MisuseDrawing drawing;
        KoDbTransactionManager& manager = managerOf(drawing);
        Thrower thrower(early);
        manager.addReactor(&thrower);
        EXPECT_THROW((void)manager.startTransaction(), std::runtime_error);
        manager.removeReactor(&thrower);
        EXPECT_EQ(manager.numActiveTransactions(), 0);
        drawing.setLineStart(KoGePoint3d(6, 0, 0));
        EXPECT_EQ(drawing.lineStart(), KoGePoint3d(6, 0, 0));
        kodb::test::expectWhole(*drawing.database);
    }
}

} // namespace
