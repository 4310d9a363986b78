// The registered-application table: the application of every drawing, registration by name, iteration and
// lookups that stay fast for large tables.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table_pointer.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

// Checks the registered-application table from opening and registration to renaming, erasing,
// iteration and cost at size. Most tests reach it through a Table handle whose deleter closes the
// object, so the end of a scope decides when the table is free to be opened in another mode. The
// helpers open records by id, and those that meet erased records ask for them explicitly. The
// order of records matters throughout: a new drawing starts with TARN, TarnAnnotative and
// TARN_MLEADERVER, and added applications follow them.
struct Closer
{
    // An open object belongs to its drawing, so it is closed and not deleted. unique_ptr does not
    // call its deleter for a null pointer, so a failed open needs no case here.
    void operator()(KoDbObject* object) const { EXPECT_EQ(object->close(), Tarn::eOk); }
};
using Table = std::unique_ptr<KoDbRegAppTable, Closer>;

// Passing the class descriptor makes the open fail for an object of another class, which is what
// justifies the static_cast. After a failed open the handle is empty.
Table openTable(KoDbDatabase& database, KoDb::OpenMode mode)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.regAppTableId(), mode, KoDbRegAppTable::desc()), Tarn::eOk);
    return Table(static_cast<KoDbRegAppTable*>(object));
}

// Opens erased records too, and copies the name while the record is open, as the pointer from
// getName is not used past the close.
std::u16string nameOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
    const char16_t* name = nullptr;
    EXPECT_EQ(static_cast<KoDbSymbolTableRecord*>(object)->getName(name), Tarn::eOk);
    std::u16string copy = name;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return copy;
}

// Adds a record and checks the status against the expected one, so tests can also provoke a
// refusal. The returned id is meant for use only after a success.
KoDbObjectId addApp(KoDbRegAppTable& table, const char16_t* name, Tarn::ErrorStatus expected = Tarn::eOk)
{
    auto* record = new KoDbRegAppTableRecord;
    EXPECT_EQ(record->setName(name), Tarn::eOk);
    KoDbObjectId id;
    const Tarn::ErrorStatus status = table.add(id, record);
    EXPECT_EQ(status, expected);
    // A null object id means that the table did not take the record: it is still owned here and
    // must be deleted. Once it has an id, the drawing owns it and it is only closed.
    if (record->objectId().isNull())
        delete record;
    else
        EXPECT_EQ(record->close(), Tarn::eOk);
    return id;
}

// With erasing false this brings a record back, which is why it opens erased records as well. A
// failed ASSERT leaves only this helper, and the calling test runs on.
void eraseRecord(KoDbObjectId id, bool erasing = true)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite, true), Tarn::eOk);
    ASSERT_EQ(object->erase(erasing), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

TEST(RegAppTable, ANewDrawingHoldsTheReservedApplicationFirst)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    Table table = openTable(database, KoDb::kForRead);
    ASSERT_TRUE(table);
    KoDbObjectId id;
    // Asked for in lower case, while the stored spelling checked below is TARN.
    ASSERT_EQ(table->getAt(u"tarn", id), Tarn::eOk);
    KoDbRegAppTableIterator* raw = nullptr;
    ASSERT_EQ(table->newIterator(raw), Tarn::eOk);
    // newIterator hands over an iterator that the caller must delete.
    std::unique_ptr<KoDbRegAppTableIterator> iterator(raw);
    KoDbObjectId first;
    ASSERT_EQ(iterator->getRecordId(first), Tarn::eOk);
    EXPECT_EQ(first, id);
    EXPECT_EQ(nameOf(first), u"TARN");
    EXPECT_FALSE(first.isEffectivelyErased()); // the table is the root of its records
    iterator->step();
    // A new drawing registers the applications of its annotative styles and of its multileader style.
    ASSERT_EQ(iterator->getRecordId(first), Tarn::eOk);
    EXPECT_EQ(nameOf(first), u"TarnAnnotative");
    iterator->step();
    ASSERT_EQ(iterator->getRecordId(first), Tarn::eOk);
    EXPECT_EQ(nameOf(first), u"TARN_MLEADERVER");
    iterator->step();
    EXPECT_TRUE(iterator->done());
    // Past the end the iterator reports a status of its own and does not repeat the last id.
    EXPECT_EQ(iterator->getRecordId(first), Tarn::eIteratorDone);

    // A drawing made without its default contents has no application table at all, so the id is
    // null.
    KoDbDatabase bare(false, true);
    EXPECT_TRUE(bare.regAppTableId().isNull());
}

TEST(RegAppTable, RegistersEachNameOnceIgnoringCase)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    EXPECT_TRUE(registerAppID(&database, u"Survey"));
    // For registerAppID a name that is already there counts as success, whereas registerAppDim
    // below reports the duplicate.
    EXPECT_TRUE(registerAppID(&database, u"SURVEY"));
    EXPECT_TRUE(regAppName(u"survey", &database));
    EXPECT_FALSE(registerAppID(&database, u"A*B"));
    EXPECT_FALSE(registerAppID(&database, u"Bound|Name"));
    EXPECT_EQ(registerAppDim(&database, u"survey"), Tarn::eDuplicateRecordName);
    EXPECT_EQ(registerAppDim(&database, u"Roads|X"), Tarn::eInvalidInput);
    EXPECT_EQ(registerAppDim(&database, u"Roads"), Tarn::eOk);
    // A new drawing already holds this application, so the call succeeds without adding one, as
    // the list of names confirms.
    EXPECT_TRUE(ensureMultileaderVersionApp(&database));

    Table table = openTable(database, KoDb::kForRead);
    KoDbSymbolTableIterator* raw = nullptr;
    ASSERT_EQ(table->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbSymbolTableIterator> iterator(raw);
    // One joined string checks number, order and spelling together: SURVEY neither added a record
    // nor changed the spelling Survey.
    std::u16string names;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
        names += nameOf(id) + u";";
    }
    EXPECT_EQ(names, u"TARN;TarnAnnotative;TARN_MLEADERVER;Survey;Roads;");

    KoDbRegAppTableRecord* record = nullptr;
    EXPECT_EQ(openRegAppRecord(record, u"ROADS", &database, KoDb::kForRead), Tarn::eOk);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(openRegAppRecord(record, u"ROADS", nullptr, KoDb::kForRead), Tarn::eNullObjectPointer);
    EXPECT_EQ(openRegAppRecord(record, u"Absent", &database, KoDb::kForRead), Tarn::eKeyNotFound);
}

TEST(RegAppTable, LookupsAndRenamesKeepTheNameIndex)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    Table table = openTable(database, KoDb::kForWrite);
    const KoDbObjectId alpha = addApp(*table, u"Alpha");
    const KoDbObjectId beta = addApp(*table, u"Beta");
    // The refused record goes through the deleting branch of addApp.
    addApp(*table, u"ALPHA", Tarn::eDuplicateRecordName);

    KoDbObjectId id;
    EXPECT_EQ(table->getAt(nullptr, id), Tarn::eInvalidKey);
    EXPECT_EQ(table->getAt(u"Gamma", id), Tarn::eKeyNotFound);
    ASSERT_EQ(table->getAt(u"beta", id), Tarn::eOk);
    EXPECT_EQ(id, beta);
    EXPECT_TRUE(table->has(alpha));
    EXPECT_FALSE(table->has(KoDbObjectId::kNull));

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, beta, KoDb::kForWrite), Tarn::eOk);
    auto* record = static_cast<KoDbSymbolTableRecord*>(object);
    // The name belongs to the other record apart from case, so the rename is refused and the
    // record stays Beta.
    EXPECT_EQ(record->setName(u"alpha"), Tarn::eDuplicateRecordName);
    EXPECT_EQ(record->setName(u"Bar|Name"), Tarn::eInvalidInput);
    // The check for duplicates must leave out the record itself, or a mere change of case would
    // fail.
    EXPECT_EQ(record->setName(u"BETA"), Tarn::eOk); // its own name in another case
    EXPECT_EQ(record->setName(u"Gamma"), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    // The index has to drop the old name as well as gain the new one; a stale entry would still
    // find the record under Beta.
    EXPECT_FALSE(table->has(u"Beta"));
    ASSERT_EQ(table->getAt(u"GAMMA", id), Tarn::eOk);
    EXPECT_EQ(id, beta);
}

TEST(RegAppTable, ErasedRecordsArePassedOverUnlessAskedFor)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The three built-in applications are erased too, so that the only live record in the end is
    // the last one. The order is then four erased records, with the older Site fourth, followed by
    // the live site.
    KoDbObjectId reserved;
    KoDbObjectId annotative;
    KoDbObjectId multileaders;
    KoDbObjectId older;
    {
        Table table = openTable(database, KoDb::kForWrite);
        ASSERT_EQ(table->getAt(u"TARN", reserved), Tarn::eOk);
        ASSERT_EQ(table->getAt(u"TarnAnnotative", annotative), Tarn::eOk);
        ASSERT_EQ(table->getAt(u"TARN_MLEADERVER", multileaders), Tarn::eOk);
        older = addApp(*table, u"Site");
    }
    eraseRecord(reserved);
    eraseRecord(annotative);
    eraseRecord(multileaders);
    eraseRecord(older);
    KoDbObjectId newer;
    {
        Table table = openTable(database, KoDb::kForWrite);
        newer = addApp(*table, u"site"); // the erased one does not count as a duplicate
    }
    Table table = openTable(database, KoDb::kForRead);
    KoDbObjectId id;
    ASSERT_EQ(table->getAt(u"SITE", id), Tarn::eOk);
    EXPECT_EQ(id, newer);
    // With erased records admitted, the older of the two that share the name is the one found.
    ASSERT_EQ(table->getAt(u"SITE", id, true), Tarn::eOk);
    EXPECT_EQ(id, older);
    EXPECT_EQ(table->getAt(u"TARN", id), Tarn::eKeyNotFound);

    KoDbSymbolTableIterator* raw = nullptr;
    // Starts at the front but skips erased records, so it passes four of them and stands on the
    // live one at once.
    ASSERT_EQ(table->newIterator(raw, true, true), Tarn::eOk);
    std::unique_ptr<KoDbSymbolTableIterator> iterator(raw);
    ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
    EXPECT_EQ(id, newer);
    // The first argument picks the end to start from and the second whether erased records are
    // skipped. From the front without skipping, that is the erased TARN.
    iterator->start(true, false);
    ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
    EXPECT_EQ(id, reserved);
    iterator->start(false, true);
    ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
    EXPECT_EQ(id, newer);
    // Going backwards from the live record there are only erased ones, so skipping them runs off
    // the front and ends the iteration.
    iterator->step(false, true);
    EXPECT_TRUE(iterator->done());

    KoDbSymbolTableRecord* record = nullptr;
    iterator->start(true, false);
    // Standing on an erased record is allowed, but opening it needs the extra argument.
    EXPECT_EQ(iterator->getRecord(record, KoDb::kForRead), Tarn::eWasErased);
    ASSERT_EQ(iterator->getRecord(record, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    iterator->step(true, false);
    ASSERT_EQ(iterator->getRecord(record, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    // seek moves straight to a record by its id, wherever the iterator stood before.
    ASSERT_EQ(iterator->seek(newer), Tarn::eOk);
    ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
    EXPECT_EQ(id, newer);
}

TEST(RegAppTable, SeekRefusesARecordOfAnotherTable)
{
    kodb::test::TestHost host;
    KoDbDatabase first(true, true);
    KoDbDatabase second(true, true);
    KoDbObjectId foreign;
    {
        Table table = openTable(second, KoDb::kForRead);
        // Both drawings hold a TARN, so the name cannot tell the two records apart; only the table
        // they belong to does.
        ASSERT_EQ(table->getAt(u"TARN", foreign), Tarn::eOk);
    }
    Table table = openTable(first, KoDb::kForRead);
    KoDbSymbolTableIterator* raw = nullptr;
    ASSERT_EQ(table->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbSymbolTableIterator> iterator(raw);
    EXPECT_EQ(iterator->seek(foreign), Tarn::eRecordNotInTable);
    // A refused seek does not end the iteration.
    EXPECT_FALSE(iterator->done());
}

// The base table takes a record of any kind; the typed iterator and lookup must not hand one out as an application.
TEST(RegAppTable, TypedAccessRefusesARecordOfAnotherKind)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    Table table = openTable(database, KoDb::kForWrite);
    ASSERT_TRUE(table);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"NOT_AN_APP"), Tarn::eOk);
    KoDbObjectId layerId;
    // The cast to the base class selects the add that accepts any kind of record.
    ASSERT_EQ(static_cast<KoDbSymbolTable&>(*table).add(layerId, layer), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);

    KoDbRegAppTableRecord* record = nullptr;
    // The name is found, but the record is not of the application class, so the status differs
    // from eKeyNotFound and the pointer stays null.
    EXPECT_EQ(table->getAt(u"NOT_AN_APP", record, KoDb::kForRead), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(record, nullptr);

    KoDbRegAppTableIterator* raw = nullptr;
    ASSERT_EQ(table->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbRegAppTableIterator> iterator(raw);
    // The three built-in applications should open and the one layer record should be refused
    // without stopping the loop.
    int applications = 0;
    int refused = 0;
    for (; !iterator->done(); iterator->step()) {
        record = nullptr;
        const Tarn::ErrorStatus status = iterator->getRecord(record, KoDb::kForRead);
        if (status == Tarn::eOk) {
            ++applications;
            EXPECT_EQ(record->close(), Tarn::eOk);
        } else {
            EXPECT_EQ(status, Tarn::eNotThatKindOfClass);
            EXPECT_EQ(record, nullptr);
            ++refused;
        }
    }
    EXPECT_EQ(applications, 3);
    EXPECT_EQ(refused, 1);
    // The refused record was closed again: it opens for write.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, layerId, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

namespace {

// Adds that many records to a new table, finds every seventh by a name of other case, and answers the seconds taken.
double addAndFindRecords(int count)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Processor time rather than wall time, so that time spent waiting for a busy machine's cores is not counted.
    const std::clock_t started = std::clock();
    std::vector<KoDbObjectId> ids;
    ids.reserve(static_cast<std::size_t>(count));
    {
        Table table = openTable(database, KoDb::kForWrite);
        KoDbObjectId id;
        EXPECT_EQ(table->getAt(u"TARN", id), Tarn::eOk); // builds the name index before the additions
        // The letter cycles through the alphabet and the number keeps names unique: index 28 gives
        // 28 % 26 = 2 and so AppC28, which the search below asks for as APPc28.
        for (int index = 0; index < count; ++index) {
            const std::u16string name =
                u"App" + std::u16string(1, u'A' + index % 26) + KoString().format(u"%d", index).kwszPtr();
            auto* record = new KoDbRegAppTableRecord;
            EXPECT_EQ(record->setName(name.c_str()), Tarn::eOk);
            EXPECT_EQ(table->add(id, record), Tarn::eOk);
            EXPECT_EQ(record->close(), Tarn::eOk);
            ids.push_back(id);
        }
    }
    // The scope above has closed the handle open for write before this one opens the table for
    // read.
    Table table = openTable(database, KoDb::kForRead);
    for (int index = 0; index < count; index += 7) {
        const std::u16string name =
            u"APP" + std::u16string(1, u'a' + index % 26) + KoString().format(u"%d", index).kwszPtr();
        KoDbObjectId id;
        EXPECT_EQ(table->getAt(name.c_str(), id), Tarn::eOk);
        // Comparing ids, and not just the status, catches an index that finds the wrong record.
        EXPECT_EQ(id, ids[static_cast<std::size_t>(index)]);
    }
    return static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
}

} // namespace

TEST(RegAppTable, AHundredThousandRecordsAreAddedAndFoundWithoutQuadraticCost)
{
    // Five times the records take about five times as long with a logarithmic index and twenty-five times with a
    // quadratic one (shifting or rescanning per addition); comparing two sizes keeps a busy machine out of it.
    const double few = addAndFindRecords(20000);
    // A run with failed additions would give a meaningless time, so the ratio is not judged after
    // one.
    ASSERT_FALSE(HasFailure());
    const double many = addAndFindRecords(100000);
    ASSERT_FALSE(HasFailure());
    // The bound of 12 lies between the fivefold time expected of a good index and the
    // twenty-five-fold time of a quadratic one, with room for noise on both sides.
    EXPECT_LT(many, 12.0 * few) << few << " s for 20,000 records, " << many << " s for 100,000";
}

TEST(RegAppTable, ScopedPointersOpenTablesAndMakeRecords)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    {
        // A null database does not throw: the pointer is built empty and its status tells why, so
        // callers check openStatus before using it.
        KoDbSymbolTablePointer<KoDbRegAppTable> none(nullptr, KoDb::kForRead);
        EXPECT_EQ(none.openStatus(), Tarn::eNullObjectPointer);
        EXPECT_EQ(none.object(), nullptr);
    }
    KoDbObjectId reserved;
    {
        KoDbSymbolTablePointer<KoDbRegAppTable> table(&database, KoDb::kForWrite);
        ASSERT_EQ(table.openStatus(), Tarn::eOk);
        ASSERT_EQ(table->getAt(u"TARN", reserved), Tarn::eOk);
        // Declared after the table pointer, so it is destroyed first and the record is closed
        // before its table.
        KoDbSymbolTableRecordPointer<KoDbRegAppTableRecord> record(reserved, KoDb::kForRead);
        ASSERT_EQ(record.openStatus(), Tarn::eOk);
        ASSERT_EQ(record.create(), Tarn::eOk); // closes the reserved record first
        // The new record is in no drawing until the table takes it below, so it has no id yet.
        EXPECT_TRUE(record->objectId().isNull());
        ASSERT_EQ(record->setName(u"Made"), Tarn::eOk);
        ASSERT_EQ(table->add(record.object()), Tarn::eOk);
    }
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, reserved, KoDb::kForWrite), Tarn::eOk); // nothing holds it any more
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(isAppIDRegistered(&database, u"made"));
}

TEST(RegAppTable, AnErasedRecordComesBackOnlyWhileItsNameIsFree)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId older;
    KoDbObjectId alone;
    {
        Table table = openTable(database, KoDb::kForWrite);
        older = addApp(*table, u"Site");
        alone = addApp(*table, u"Survey");
    }
    eraseRecord(older);
    eraseRecord(alone);
    KoDbObjectId newer;
    {
        Table table = openTable(database, KoDb::kForWrite);
        // The older Site is erased, so its name is free and SITE is accepted.
        newer = addApp(*table, u"SITE");
    }
    KoDbObject* object = nullptr;
    // Opened here directly, because eraseRecord asserts success and this call has to fail.
    ASSERT_EQ(kodbOpenKoDbObject(object, older, KoDb::kForWrite, true), Tarn::eOk);
    // Bringing the record back would give two live records one name. The refusal has its own
    // status, eDuplicateKey, and leaves the record erased.
    EXPECT_EQ(object->erase(false), Tarn::eDuplicateKey);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(older.isErased());
    // The counterpart: nobody took the name Survey meanwhile, so this record returns.
    eraseRecord(alone, false);
    EXPECT_FALSE(alone.isErased());
    // Once the other record of the name is gone, the first one may come back.
    eraseRecord(newer);
    eraseRecord(older, false);
    EXPECT_FALSE(older.isErased());
}
