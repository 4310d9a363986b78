#include "support/test_host.h"

#include "database/core/database_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/runtime/host/internal_services.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using kodb::test::TestHost;

struct Listener : KoRxEventReactor
{
    std::vector<std::pair<char, KoDbDatabase*>> heard;
    void databaseConstructed(KoDbDatabase* database) override { heard.emplace_back('+', database); }
    void databaseToBeDestroyed(KoDbDatabase* database) override { heard.emplace_back('-', database); }
};

struct Farewells : KoDbDatabaseReactor
{
    int goodbyes = 0;
    void goodbye(const KoDbDatabase*) override { ++goodbyes; }
};

bool isLive(const KoDbDatabase* database)
{
    int index = 0;
    return kodbActiveDatabaseArray().find(const_cast<KoDbDatabase*>(database), index);
}

TEST(Database, IsLiveFromTheEndOfItsConstructorToTheStartOfItsDestructor)
{
    TestHost host;
    Listener listener;
    KoDbEventImp::koDbEventObj()->addReactor(&listener);
    const std::int32_t before = kodb::liveDatabaseCount();
    auto first = std::make_unique<KoDbDatabase>(false, true);
    auto second = std::make_unique<KoDbDatabase>(false, true);
    EXPECT_EQ(kodbRuntimeId(second.get()), kodbRuntimeId(first.get()) + 1);
    EXPECT_EQ(kodb::liveDatabaseCount(), before + 2);
    EXPECT_TRUE(isLive(first.get()));

    // An address used again gets another run-time id.
    const std::uint64_t oldId = kodbRuntimeId(first.get());
    KoDbDatabase* address = first.get();
    first.reset();
    EXPECT_FALSE(isLive(address));
    first = std::make_unique<KoDbDatabase>(false, true);
    EXPECT_NE(kodbRuntimeId(first.get()), oldId);
    EXPECT_EQ(kodbRuntimeId(nullptr), 0u);

    KoDbDatabase* secondAddress = second.get();
    second.reset();
    KoDbEventImp::koDbEventObj()->removeReactor(&listener);
    const std::vector<std::pair<char, KoDbDatabase*>> expected = {
        {'+', address}, {'+', secondAddress}, {'-', address}, {'+', first.get()}, {'-', secondAddress}};
    EXPECT_EQ(listener.heard, expected);
    first.reset();
    EXPECT_EQ(kodb::liveDatabaseCount(), before);
}

TEST(Database, ANewDrawingKnowsNoFileAndIsOfThisRelease)
{
    TestHost host;
    KoDbDate start;
    start.getUniversalTime();
    KoDbDatabase database(false, true);
    const char16_t* name = u"x";
    EXPECT_EQ(database.getFilename(name), Tarn::eNotApplicable);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(database.originalFileName(), nullptr);
    EXPECT_EQ(database.originalFileVersion(), KoDb::kZsf2010);
    EXPECT_EQ(database.originalFileMaintenanceVersion(), 53);
    EXPECT_EQ(database.maintenanceReleaseVersion(), 53);
    EXPECT_EQ(database.numberOfSaves(), 0);
    EXPECT_TRUE(database.zsfFileWasSavedByCorvanexSoftware());
    EXPECT_FALSE(database.retainOriginalThumbnailBitmap());
    EXPECT_EQ(database.handseed(), KoDbHandle(1)); // a bare database has used no handle
    // Creation and update are stamped at construction.
    EXPECT_FALSE(database.tducreate() < start);
    EXPECT_FALSE(database.tduupdate() < start);
}

TEST(Database, DeletingTheWorkingDatabaseLeavesTheHostWithoutOne)
{
    TestHost host;
    auto database = std::make_unique<KoDbDatabase>(false, true);
    host.setWorkingDatabase(database.get());
    database.reset();
    EXPECT_EQ(host.workingDatabase(), nullptr);
}

TEST(Database, SuppressedNotificationsSendNoGoodbye)
{
    TestHost host;
    for (const bool suppressed : {false, true}) {
        Farewells reactor;
        auto database = std::make_unique<KoDbDatabase>(false, true);
        database->addReactor(&reactor);
        if (suppressed)
            database->imp()->suppressNotification();
        database.reset();
        EXPECT_EQ(reactor.goodbyes, suppressed ? 0 : 1);
    }
}

} // namespace

namespace {

TEST(Database, DatabasesOfDocumentsShareTheHostsUndoController)
{
    TestHost host;
    KoDbDatabase first(false, false);
    KoDbDatabase second(false, false);
    ASSERT_NE(first.undoController(), nullptr);
    EXPECT_EQ(first.undoController(), second.undoController());
    EXPECT_EQ(host.defaultUndoController(), first.undoController());
    KoDbDatabase alone(false, true);
    EXPECT_NE(alone.undoController(), first.undoController());

    // A host whose internal services keep no documents gives every database its own.
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    KoDbDatabase third(false, false);
    EXPECT_NE(third.undoController(), first.undoController());
    EXPECT_TRUE(third.imp()->hasNoDocument());
    host.setInternalServices(nullptr);
}

} // namespace

#include "database/undo/undo_controller_imp.h"

#include <kodb/database/core/globals.h>

namespace {

TEST(Database, TakesOnlyAnUndoControllerOfItsOwnGlobals)
{
    TestHost host;
    KoDbDatabase database(false, true);
    KoDbGlobals other;
    KoDbImpUndoController foreign(&other);
    KoDbUndoController* before = database.undoController();
    EXPECT_EQ(database.imp()->setUndoController(&foreign), Tarn::eNotFromThisDocument);
    EXPECT_EQ(database.undoController(), before);

    KoDbImpUndoController shared(getGlobalsOf(&database));
    EXPECT_EQ(database.imp()->setUndoController(&shared), Tarn::eOk);
    EXPECT_EQ(database.undoController(), &shared);
    EXPECT_TRUE(shared.editorReactor().serves(&database));
    EXPECT_EQ(database.imp()->setUndoController(nullptr), Tarn::eOk);

    database.disablePartialOpen();
    EXPECT_FALSE(database.imp()->partialOpenAllowed());
    database.forceWblockDatabaseCopy();
    EXPECT_TRUE(database.imp()->forcesWblockCopy());
}

// A database of a document records its undo with the host's controller, and only with one made for the globals of
// that document: undo recorded under other globals would play back into another document.
TEST(Database, OfADocumentTakesTheHostsUndoControllerOnlyWhenItServesTheDocument)
{
    TestHost host;
    KoDbImpUndoController own(kodbCurrentGlobals(&host));
    host.setDefaultUndoController(&own);
    {
        KoDbDatabase database(false, false);
        EXPECT_EQ(database.undoController(), &own);
        EXPECT_TRUE(own.editorReactor().serves(&database));
    }
    KoDbGlobals other;
    KoDbImpUndoController foreign(&other);
    host.setDefaultUndoController(&foreign);
    EXPECT_THROW(KoDbDatabase(false, false), kodb::test::FatalError);
    host.setDefaultUndoController(nullptr);
}

// A database that goes leaves the list of every controller that lists it: the one it uses, one that it used before
// and another database still shares, and one that it left for another, so that none takes a later database at the
// same address for it.
TEST(Database, LeavesTheListOfEveryUndoControllerThatServedItWhenItGoes)
{
    TestHost host;
    auto leaving = std::make_unique<KoDbDatabase>(false, true);
    KoDbDatabase staying(false, true);
    KoDbGlobals* globals = getGlobalsOf(leaving.get());
    KoDbImpUndoController shared(globals);
    KoDbImpUndoController earlier(globals);
    KoDbImpUndoController current(globals);
    EXPECT_EQ(leaving->imp()->setUndoController(&shared), Tarn::eOk);
    EXPECT_EQ(staying.imp()->setUndoController(&shared), Tarn::eOk);
    EXPECT_EQ(leaving->imp()->setUndoController(&earlier), Tarn::eOk);
    EXPECT_EQ(leaving->imp()->setUndoController(&current), Tarn::eOk);

    const KoDbDatabase* address = leaving.get();
    leaving.reset();
    for (const KoDbImpUndoController* controller : {&shared, &earlier, &current})
        EXPECT_FALSE(controller->isValidDatabase(address));
    EXPECT_TRUE(shared.isValidDatabase(&staying));
    EXPECT_EQ(staying.imp()->setUndoController(nullptr), Tarn::eOk);
}

// The databases of a document share the host's controller. One that goes leaves its list, told by the broadcaster
// or, when there is none (before start-up, after tear-down), by the database itself; the others stay listed.
TEST(Database, LeavesTheListOfTheControllerOfItsDocumentAlsoWithoutABroadcaster)
{
    TestHost host;
    for (const bool broadcasting : {true, false}) {
        KoDbDatabase staying(false, false);
        auto leaving = std::make_unique<KoDbDatabase>(false, false);
        auto* shared = dynamic_cast<KoDbImpUndoController*>(leaving->undoController());
        ASSERT_NE(shared, nullptr);
        ASSERT_EQ(shared, staying.undoController());
        const KoDbDatabase* address = leaving.get();
        KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj();
        if (!broadcasting)
            KoDbEventImp::setKoDbEventObj(nullptr);
        leaving.reset();
        KoDbEventImp::setKoDbEventObj(broadcaster);
        EXPECT_FALSE(shared->isValidDatabase(address)) << (broadcasting ? "with" : "without") << " a broadcaster";
        EXPECT_TRUE(shared->isValidDatabase(&staying));
    }
}

// Databases that a program leaves in statics end when it exits, before the library is torn down: those of a
// document, one with its own controller and one on a controller that is itself a static.
TEST(Database, DatabasesLeftInStaticsEndWithTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static TestHost host;
            static KoDbDatabase document(false, false);
            static KoDbDatabase alone(false, true);
            static KoDbImpUndoController shared(getGlobalsOf(&alone));
            static KoDbDatabase sharing(false, true);
            (void)sharing.imp()->setUndoController(&shared);
            static KoDbDatabase other(false, false);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A controller that ends leaves the broadcaster: a database that goes after it is not announced to it (the
// sanitizers see the use of the freed controller that this would be).
TEST(Database, AnUndoControllerThatEndsHearsNoMoreDatabasesGo)
{
    TestHost host;
    auto database = std::make_unique<KoDbDatabase>(false, true);
    auto* gone = new KoDbImpUndoController(getGlobalsOf(database.get()));
    EXPECT_EQ(database->imp()->setUndoController(gone), Tarn::eOk);
    EXPECT_EQ(database->imp()->setUndoController(nullptr), Tarn::eOk);
    delete gone;
    database.reset();
}

} // namespace

TEST(DatabaseWblock, ClearingTheWblockDataLetsTheDatabaseBeWrittenOutAgain)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(imp->wblock(output, true), Tarn::eOk);
    ASSERT_EQ(output, &database); // handed out in place
    KoDbDatabase* again = nullptr;
    EXPECT_EQ(imp->wblock(again, true), Tarn::eInvalidInput);
    imp->clearWblockData();
    ASSERT_EQ(imp->wblock(again, true), Tarn::eOk);
    EXPECT_EQ(again, &database);
    imp->clearWblockData();
    // The transactions that the two wblocks opened are the caller's to end once their data is dropped.
    while (database.transactionManager()->numActiveTransactions() > 0)
        ASSERT_EQ(database.transactionManager()->abortTransaction(), Tarn::eOk);
}

namespace {

class Plain : public KoDbObject
{};

TEST(Database, ADeletedDrawingLeavesNoObjectInATransactionOfASharedController)
{
    TestHost host;
    KoDbDatabase first(false, false);
    auto second = std::make_unique<KoDbDatabase>(false, false);
    ASSERT_EQ(first.undoController(), second->undoController());
    KoDbTransactionManager* manager = first.transactionManager();
    ASSERT_NE(manager, nullptr);

    KoDbObjectId id;
    auto* object = new Plain;
    ASSERT_EQ(second->addKoDbObject(id, object), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_NE(manager->startTransaction(), nullptr);
    KoDbObject* held = nullptr;
    ASSERT_EQ(manager->getObject(held, id, KoDb::kForWrite), Tarn::eOk);

    second.reset();
    KoArray<KoDbObject*> objects;
    ASSERT_EQ(manager->getAllObjects(objects), Tarn::eOk);
    EXPECT_EQ(objects.length(), 0) << "the transaction still names an object of the deleted drawing";
    EXPECT_EQ(manager->abortTransaction(), Tarn::eOk);
}

} // namespace

#include <kodb/database/objects/open.h>

#include <string>

namespace {

// Notes the objects it hears opened for a change, under its own letter; it can add another reactor while it hears.
struct ChangeListener : KoDbDatabaseReactor
{
    ChangeListener(char name, std::vector<char>& log) : name(name), log(log) {}
    void objectOpenedForModify(const KoDbDatabase* database, const KoDbObject*) override
    {
        log.push_back(name);
        if (addWhileHearing) {
            database->addReactor(addWhileHearing);
            addWhileHearing = nullptr;
        }
    }
    char name;
    std::vector<char>& log;
    KoDbDatabaseReactor* addWhileHearing = nullptr;
};

} // namespace

// Every reactor of a database hears the first change of an open, in list order, once each. A removed one hears no
// more and leaves its place to the next one added; one added while the others hear waits for the next change.
TEST(Database, ItsReactorsHearAChangeInListOrder)
{
    TestHost host;
    KoDbDatabase database(true, true);
    std::vector<char> log;
    const auto change = [&] {
        log.clear();
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        object->assertWriteEnabled();
        object->assertWriteEnabled(); // a second change of the same open is not heard again
        EXPECT_EQ(object->close(), Tarn::eOk);
        return std::string(log.begin(), log.end());
    };
    ChangeListener a('a', log), b('b', log), c('c', log), d('d', log);
    database.addReactor(&a);
    database.addReactor(&b);
    database.addReactor(&a);
    EXPECT_EQ(change(), "ab");

    database.removeReactor(&a);
    EXPECT_EQ(change(), "b");
    database.addReactor(&c);
    EXPECT_EQ(change(), "cb");

    b.addWhileHearing = &d;
    EXPECT_EQ(change(), "cb");
    EXPECT_EQ(change(), "cbd");

    database.imp()->suppressNotification();
    EXPECT_EQ(change(), "");
    database.imp()->reenableNotification();
    for (KoDbDatabaseReactor* reactor : {static_cast<KoDbDatabaseReactor*>(&b), static_cast<KoDbDatabaseReactor*>(&c),
                                         static_cast<KoDbDatabaseReactor*>(&d)})
        database.removeReactor(reactor);
    EXPECT_EQ(change(), "");
}
