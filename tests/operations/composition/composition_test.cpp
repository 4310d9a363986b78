// The composition manager on the save and read paths.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/operations/composition/composition_manager.h>

#include "database/core/database_imp.h"
#include "operations/composition/class_filtered_reactor.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shortens every line for the file and asks for it to be recomposed; recomposition lengthens it again.
class Shortener : public KoDbCompositionReactor
{
public:
    // Returns eOk for anything that is not a line, since another status would report a failure for
    // an object this reactor merely ignores.
    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>&) override
    {
        auto* line = KoDbLine::cast(object);
        if (!line)
            return Tarn::eOk;
        // The object has to arrive open for read: it is upgraded just for the change and
        // downgraded again, so the caller gets it back in the mode it handed over.
        EXPECT_EQ(line->upgradeOpen(), Tarn::eOk);
        EXPECT_EQ(line->setEndPoint(KoGePoint3d(1, 0, 0)), Tarn::eOk);
        EXPECT_EQ(line->downgradeOpen(), Tarn::eOk);
        // Two reactors of this class are registered in the fixture and both ask for the same line,
        // so an id that the set already holds is not added a second time.
        if (!set.has(line->objectId()))
            (void)set.add(line->objectId());
        ++decomposed;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus endDecompose(KoDbDatabase*, KoDbRecompositionSet&, KoArray<KoDbObjectId>&) override
    {
        // The veto comes only at the end, when the lines have already been shortened, so it
        // exercises undoing a pass that has done its work.
        return failEnd ? Tarn::eVetoed : Tarn::eOk;
    }
    Tarn::ErrorStatus beginRecompose(KoDbDatabase*, KoDbRecompositionSet&) override
    {
        order.push_back(name + " begin");
        return Tarn::eOk;
    }
    // Logs the call and leaves the geometry alone, so a line that was written shortened still
    // measures 1.0 after the read.
    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        order.push_back(name + " object");
        // These ids belong to the database being read, so a test may open them only while that
        // database exists.
        recomposed.push_back(object->objectId());
        return Tarn::eOk;
    }

    std::string name;
    bool failEnd = false;
    int decomposed = 0;
    std::vector<KoDbObjectId> recomposed;
    // One log shared by all instances, which makes the interleaving of the two reactors visible.
    // It outlives a single test, so the fixture clears it.
    static inline std::vector<std::string> order;
};

// Opens the object for read, measures from start to end point and closes it again, so a later open
// for write is not blocked. The id must name a line, because the result of the cast is used
// unchecked.
double lengthOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const double length = KoDbLine::cast(object)->startPoint().distanceTo(KoDbLine::cast(object)->endPoint());
    EXPECT_EQ(object->close(), Tarn::eOk);
    return length;
}

// Looks for the recomposition entry in the named objects dictionary. Its presence tells a file
// written in decomposed form from one written as it stood in memory.
bool hasRecord(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
    const bool has = KoDbDictionary::cast(object)->has(u"KODB_RECOMPOSE_DATA");
    EXPECT_EQ(object->close(), Tarn::eOk);
    return has;
}

class CompositionTest : public ::testing::Test
{
protected:
    // Uses EXPECT throughout, because the ASSERT macros return from the function and cannot be
    // used in a constructor.
    CompositionTest()
    {
        // The seed is the same for the whole run, so the tests of one run use the same folder one
        // after another; the destructor removes it with its files.
        folder = std::filesystem::temp_directory_path() /
                 ("kodb-composition-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(folder);
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite),
                  Tarn::eOk);
        // The length tells the two forms apart: 5.0 is the untouched line, 1.0 the one a Shortener
        // has changed.
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0));
        // The append fills lineId. The line and then the block are closed, since the decomposition
        // has to open the line itself and upgrade it for write.
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(lineId, line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        first.name = "first";
        second.name = "second";
        // The order of these two registrations matters: the first test expects recomposition to
        // call second before first.
        EXPECT_EQ(kodbCompositionManager()->registerReactor(&first), Tarn::eOk);
        EXPECT_EQ(kodbCompositionManager()->registerReactor(&second), Tarn::eOk);
        Shortener::order.clear();
    }
    // The manager was given pointers to the two members, so they are unregistered here, before the
    // members are destroyed after this body.
    ~CompositionTest() override
    {
        (void)kodbCompositionManager()->unregisterReactor(&second);
        (void)kodbCompositionManager()->unregisterReactor(&first);
        std::filesystem::remove_all(folder);
    }
    std::u16string file(const char* name) const { return kodb::test::widen((folder / name).string()); }

    // Members are built in this order and destroyed in reverse, so the host exists before the
    // database and outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId lineId;
    Shortener first;
    Shortener second;
    std::filesystem::path folder;
};

TEST_F(CompositionTest, RegistrationIsCheckedBothWays)
{
    KoDbCompositionManager& manager = *kodbCompositionManager();
    EXPECT_EQ(manager.registerReactor(nullptr), Tarn::eInvalidInput);
    // The constructor has already registered this reactor, so a second registration is refused as
    // a duplicate.
    EXPECT_EQ(manager.registerReactor(&first), Tarn::eAlreadyActive);
    Shortener stranger;
    EXPECT_EQ(manager.unregisterReactor(&stranger), Tarn::eAlreadyInactive);
    EXPECT_EQ(manager.unregisterReactor(nullptr), Tarn::eInvalidInput);
}

TEST_F(CompositionTest, ASaveWritesTheDecomposedFormAndKeepsTheLiveOne)
{
    const std::u16string name = file("decomposed.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    // The drawing holds a single line, so a count of 1 means that one save offered it to the
    // reactor exactly once.
    EXPECT_EQ(first.decomposed, 1);
    EXPECT_EQ(lengthOf(lineId), 5.0) << "the drawing in memory is rolled back";
    EXPECT_FALSE(hasRecord(database));

    KoDbDatabase read(false, true);
    // Reading runs the recomposition by itself: the fixture's reactors are still registered, and
    // their lists are filled during this call.
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_TRUE(hasRecord(read));
    // Has to be an ASSERT, because the first element is used below and an empty list would be
    // indexed out of range.
    ASSERT_EQ(first.recomposed.size(), 1u);
    EXPECT_EQ(first.recomposed, second.recomposed);
    // The line came from the file with length 1.0 while the one in memory is back at 5.0, which
    // shows that the shortened form was what got written.
    EXPECT_EQ(lengthOf(first.recomposed[0]), 1.0);
    // Recomposition runs the reactors in the reverse order of their registration.
    EXPECT_EQ(Shortener::order,
              (std::vector<std::string>{"second begin", "first begin", "second object", "first object"}));
}

TEST_F(CompositionTest, AFailedDecompositionIsWrittenUndecomposed)
{
    // Only the second reactor vetoes. The first one ends normally, so one refusal is enough to
    // drop the decomposition, yet the save itself must still return eOk.
    second.failEnd = true;
    const std::u16string name = file("undecomposed.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_EQ(lengthOf(lineId), 5.0);

    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_FALSE(hasRecord(read));
    EXPECT_TRUE(first.recomposed.empty());
    // The line was written as it is in memory, not in the half-decomposed form.
    KoDbObject* object = nullptr;
    // lineId belongs to the saved database and nothing was recomposed, so the line has to be found
    // through the model space of the database that was read.
    ASSERT_EQ(kodbOpenKoDbObject(object, KoDbImpDatabase::of(&read)->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
    KoDbObjectId readLine;
    // The fixture put one entity into the model space, so the iterator's starting position is
    // already the line.
    ASSERT_EQ(iterator->getEntityId(readLine), Tarn::eOk);
    // The iterator belongs to the caller and is deleted before the block it walks is closed.
    delete iterator;
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(lengthOf(readLine), 5.0);
}

// Adds an object that nothing owns once the pass is over, as a reactor may.
class Adder : public KoDbCompositionReactor
{
public:
    Tarn::ErrorStatus endDecompose(KoDbDatabase* database, KoDbRecompositionSet&, KoArray<KoDbObjectId>&) override
    {
        auto* record = new KoDbXrecord;
        KoDbObjectId id;
        EXPECT_EQ(database->addKoDbObject(id, record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        // Keeps the handle instead of the id: the id is tied to the database being saved, while
        // the handle can be looked up in another database that reads the file.
        added = id.handle();
        return Tarn::eOk;
    }
    KoDbHandle added;
};

// Reads the file into a fresh database and looks the handle up there, so the answer depends on
// what was written and not on what is in memory.
bool holdsRecord(const std::u16string& name, KoDbHandle handle)
{
    KoDbDatabase read(false, true);
    EXPECT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId id;
    KoDbObject* object = nullptr;
    // The open is tried only if the lookup succeeded, and any status other than eOk counts as
    // true, so either failure gives false.
    if (read.getKoDbObjectId(id, false, handle) != Tarn::eOk || kodbOpenKoDbObject(object, id, KoDb::kForRead))
        return false;
    // An object of another class at this handle does not count as the record.
    const bool found = KoDbXrecord::cast(object) != nullptr;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return found;
}

TEST_F(CompositionTest, WhatAReactorAddsAfterThePassWalkedTheTableIsWritten)
{
    // Once past the last handle in use; once below an object that a reader placed above the handle seed.
    for (const bool belowTheLast : {false, true}) {
        SCOPED_TRACE(belowTheLast ? "below the last handle" : "past the last handle");
        KoDbHandle placed;
        if (belowTheLast) {
            KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
            // Leaves a gap above the seed for the reactor's own object. With a seed of 80 the
            // record is placed at 96, and a record added during the save at 80 would lie below it.
            placed = KoDbHandle(imp->handseed().value() + 16);
            auto* record = new KoDbXrecord;
            ASSERT_EQ(imp->addKoDbObjectAtKoDbHandle(nullptr, record, placed, true), Tarn::eOk);
            ASSERT_EQ(record->close(), Tarn::eOk);
        }
        Adder adder;
        ASSERT_EQ(kodbCompositionManager()->registerReactor(&adder), Tarn::eOk);
        const std::u16string name = file(belowTheLast ? "below.zsf" : "past.zsf");
        // The status is kept and checked only after the reactor is unregistered, because a failing
        // ASSERT would leave the function and destroy a reactor still registered.
        const Tarn::ErrorStatus saved = database.saveAs(name.c_str(), true, KoDb::kZsfCurrent);
        (void)kodbCompositionManager()->unregisterReactor(&adder);
        ASSERT_EQ(saved, Tarn::eOk);
        ASSERT_FALSE(adder.added.isNull());
        EXPECT_TRUE(holdsRecord(name, adder.added));
        if (belowTheLast) {
            // Confirms that this round really tested the case it is meant for, with the added
            // object below the placed one.
            EXPECT_LT(adder.added.value(), placed.value());
            EXPECT_TRUE(holdsRecord(name, placed));
        }
    }
}

// Marks the drawing modified while it decomposes, as a host's reactor would, and lets another thread mark another
// drawing without a document (whose flags are the same shared ones) meanwhile.
class Marker : public KoDbCompositionReactor
{
public:
    explicit Marker(KoDbDatabase& other) : mOther(other) {}
    Tarn::ErrorStatus beginDecompose(KoDbDatabase* database, KoDbRecompositionSet&, KoArray<KoDbObjectId>&) override
    {
        (void)kodbSetDbmod(database, kodbGetDbmod(database) | kOwn);
        // The join makes the other thread's mark land before this call returns, so it falls within
        // the save and does not race with the checks.
        std::thread([this] { (void)kodbSetDbmod(&mOther, kodbGetDbmod(&mOther) | kOthers); }).join();
        return Tarn::eOk;
    }
    // The two marks are separate bits, so the test can tell which of them the save took back.
    static constexpr std::int32_t kOwn = 0x10;
    static constexpr std::int32_t kOthers = 0x20;

private:
    // Only a reference, so the other database must outlive the reactor; the test declares it
    // first.
    KoDbDatabase& mOther;
};

// A save takes back the modification marks that its own decomposition made, and only those: an edit that another
// thread marked meanwhile stays marked.
TEST_F(CompositionTest, ASaveTakesBackOnlyTheModificationMarksOfItsOwnDecomposition)
{
    KoDbDatabase other(true, true);
    ASSERT_EQ(getGlobalsOf(&other), getGlobalsOf(&database)) << "the two drawings share their flags";
    // The call returns the previous flags, which are put back at the end of the test.
    const std::int32_t before = kodbSetDbmod(&database, 0x1);
    Marker marker(other);
    ASSERT_EQ(kodbCompositionManager()->registerReactor(&marker), Tarn::eOk);
    const Tarn::ErrorStatus saved = database.saveAs(file("marked.zsf").c_str(), true, KoDb::kZsf2004);
    (void)kodbCompositionManager()->unregisterReactor(&marker);
    EXPECT_EQ(saved, Tarn::eOk);
    // The flags go from 0x1 to 0x11 with the reactor's own mark and to 0x31 with the other
    // thread's. Taking back 0x10 leaves 0x21; restoring the value from before the save would give
    // 0x1 and lose the other mark.
    EXPECT_EQ(kodbGetDbmod(&database), 0x1 | Marker::kOthers);
    (void)kodbSetDbmod(&database, before);
}

} // namespace

namespace {

// Counts the objects it is offered; it takes only the objects of one class.
class ClassCounter : public kodb::ClassFilteredCompositionReactor
{
public:
    explicit ClassCounter(const KoRxClass* taken) : mTaken(taken) {}
    // Compares the class descriptors themselves, so an object of a derived class is not taken.
    bool decomposesClass(KoRxClass* objectClass) const override { return objectClass == mTaken; }
    // Only records the id and changes nothing, so the test can run several passes over the same
    // drawing.
    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&,
                                      KoArray<KoDbObjectId>&) override
    {
        offered.push_back(object->objectId());
        return Tarn::eOk;
    }
    bool wasOffered(KoDbObjectId id) const { return std::find(offered.begin(), offered.end(), id) != offered.end(); }
    std::vector<KoDbObjectId> offered;

private:
    const KoRxClass* mTaken;
};

// While only the library's kind of reactor is registered, the pass leaves out resting objects of classes none of
// them takes, and offers each object it opens to the reactors that take its class alone; beside a reactor of
// another kind every object goes to every reactor.
TEST(CompositionPass, OffersAnObjectToTheReactorsThatTakeItsClass)
{
    // The fixture is not used here, because it registers two Shorteners, and those are reactors of
    // the other kind that switch the filtering off.
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* space = KoDbBlockTableRecord::cast(object);
    // Appends through the open block and closes the entity at once, so that it is at rest for the
    // pass. The block must stay open until the last append.
    const auto append = [&](KoDbEntity* entity) {
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    };
    const KoDbObjectId line = append(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    const KoDbObjectId circle = append(new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0));
    const KoDbObjectId heldCircle = append(new KoDbCircle(KoGePoint3d(5, 0, 0), KoGeVector3d::kZAxis, 1.0));
    EXPECT_EQ(object->close(), Tarn::eOk);

    ClassCounter lines(KoDbLine::desc());
    ClassCounter circles(KoDbCircle::desc());
    ASSERT_EQ(kodbCompositionManager()->registerReactor(&lines), Tarn::eOk);
    // A circle held open for read is not at rest: its close is the pass's to judge, so it is opened, but only a
    // reactor that takes circles is offered it.
    KoDbObject* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(held, heldCircle, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(kodbCompositionManager()->decompose(&database), Tarn::eOk);
    EXPECT_TRUE(lines.wasOffered(line));
    // Both circles end up not offered, but by different routes: this one is left out by the pass,
    // while the held one is opened and then filtered by class.
    EXPECT_FALSE(lines.wasOffered(circle));
    EXPECT_FALSE(lines.wasOffered(heldCircle));

    // The lists only grow, so they are cleared between passes; otherwise an offer from an earlier
    // pass would satisfy the checks.
    lines.offered.clear();
    ASSERT_EQ(kodbCompositionManager()->registerReactor(&circles), Tarn::eOk);
    EXPECT_EQ(kodbCompositionManager()->decompose(&database), Tarn::eOk);
    EXPECT_TRUE(lines.wasOffered(line));
    EXPECT_FALSE(lines.wasOffered(heldCircle));
    EXPECT_FALSE(circles.wasOffered(line));
    EXPECT_TRUE(circles.wasOffered(circle));
    EXPECT_TRUE(circles.wasOffered(heldCircle));
    EXPECT_EQ(held->close(), Tarn::eOk);

    // Beside a reactor of another kind, which may act on anything, every object is offered to every reactor.
    lines.offered.clear();
    circles.offered.clear();
    // Derives directly from the general reactor class and not from the filtered one. The line
    // already ends at (1, 0, 0), so shortening it leaves its length as it was.
    Shortener other;
    ASSERT_EQ(kodbCompositionManager()->registerReactor(&other), Tarn::eOk);
    EXPECT_EQ(kodbCompositionManager()->decompose(&database), Tarn::eOk);
    for (const KoDbObjectId id : {line, circle, heldCircle}) {
        EXPECT_TRUE(lines.wasOffered(id));
        EXPECT_TRUE(circles.wasOffered(id));
    }
    // All three reactors are locals, so they are unregistered before the function ends and their
    // pointers become invalid.
    EXPECT_EQ(kodbCompositionManager()->unregisterReactor(&other), Tarn::eOk);
    EXPECT_EQ(kodbCompositionManager()->unregisterReactor(&circles), Tarn::eOk);
    EXPECT_EQ(kodbCompositionManager()->unregisterReactor(&lines), Tarn::eOk);
}

} // namespace
