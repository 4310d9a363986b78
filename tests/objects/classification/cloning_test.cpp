// Classification rows of clones, of objects that exchange ids, and the purge of tables that no living object uses.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/classification/tags.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/data_table.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Oc = KoDbOcImpDefaultStorageUtil;

namespace {

KoDbObjectId addLine(KoDbDatabase& database)
{
    return kodb::test::appendToBlock(database.currentSpaceId(),
                                     new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
}

// Sets one real property under "Door"/"Fire". The defaults name the property that widthOf reads
// back; a caller passes other names to give the table a different column.
void setWidth(KoDbObjectId id, double width, const char16_t* category = u"Size", const char16_t* name = u"Width")
{
    resbuf* value = koutNewRb(1040);
    value->resval.rreal = width;
    EXPECT_EQ(Oc::addProperty(id, u"Door", u"Fire", category, name, false, value), Tarn::eOk);
    // The buffer still belongs to the caller after addProperty, so it is released here whether or
    // not the property was set.
    koutRelRb(value);
}

// Reads the width back, or gives -1.0 when the object has none. The tests set positive widths
// only, so the mark cannot be taken for a real one. The values are stored and read without
// arithmetic, which is why callers compare them exactly.
double widthOf(KoDbObjectId id)
{
    bool readOnly = false;
    resbuf* value = nullptr;
    if (Oc::getProperty(id, u"Door", u"Fire", u"Size", u"Width", readOnly, value) != Tarn::eOk)
        return -1.0;
    // The number is copied out first, because the buffer is gone after the release.
    const double width = value->resval.rreal;
    koutRelRb(value);
    return width;
}

// Looks up what a key became in the map. The pair goes in with the key alone and compute fills in
// the value; a key that the map does not hold gives a null id.
KoDbObjectId cloneOf(const KoDbIdMapping& map, KoDbObjectId key)
{
    KoDbIdPair pair(key, KoDbObjectId(), false, false, false);
    return map.compute(pair) ? pair.value() : KoDbObjectId();
}

// A drawing with two lines tagged "Door"/"Fire", each with its own width.
struct TaggedDrawing
{
    // Members are built in this order and destroyed in reverse: the host is there before the
    // database and outlives it, and the lines need the database above them.
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbObjectId first = addLine(database);
    KoDbObjectId second = addLine(database);
    TaggedDrawing()
    {
        // The checks here are EXPECT because the fatal ASSERT macros return from the function and
        // do not compile in a constructor.
        EXPECT_TRUE(KoDbOcUtil(first).addTag(u"Door", u"Fire", false));
        EXPECT_TRUE(KoDbOcUtil(second).addTag(u"Door", u"Fire", false));
        setWidth(first, 0.9);
        setWidth(second, 1.2);
    }
    KoArray<KoDbObjectId> both() const
    {
        KoArray<KoDbObjectId> ids;
        ids.append(first);
        ids.append(second);
        return ids;
    }
};

TEST(ClassificationClones, CarryTheirOriginalsRowsIntoAnotherDrawing)
{
    TaggedDrawing drawing;
    KoDbDatabase target;
    KoDbIdMapping map;
    ASSERT_EQ(drawing.database.wblockCloneObjects(drawing.both(), target.currentSpaceId(), map, KoDb::kDupIgnore),
              Tarn::eOk);
    const KoDbObjectId first = cloneOf(map, drawing.first);
    const KoDbObjectId second = cloneOf(map, drawing.second);
    // Makes sure that the clone lives in the target; otherwise the checks below could pass on rows
    // of the source.
    ASSERT_EQ(first.database(), &target);
    EXPECT_TRUE(KoDbOcUtil(first).hasTag(u"Door", u"Fire"));
    EXPECT_TRUE(KoDbOcUtil(second).hasTag(u"Door", u"Fire"));
    EXPECT_EQ(widthOf(first), 0.9) << "the whole row of the first clone";
    EXPECT_EQ(widthOf(second), 1.2) << "the copied cells of the second";
    EXPECT_TRUE(Oc::hasProperty(second, u"Door", u"Fire", u"Size", u"Width")) << "the category came along";
    KoDbDataTable* table = nullptr;
    ASSERT_EQ(Oc::getOCTable(&target, u"Door", u"Fire", false, table), Tarn::eOk);
    // One row for each of the two clones. The column count shows that the second clone reused the
    // columns which the first one brought instead of adding them again.
    EXPECT_EQ(table->numRows(), 2u);
    EXPECT_EQ(table->numColumns(), 4u);
    ASSERT_EQ(table->close(), Tarn::eOk);
    EXPECT_TRUE(KoDbOcUtil(drawing.first).hasTag(u"Door", u"Fire")) << "the originals keep theirs";
}

// A copy of the whole drawing brings the tables with their rows; the clones get no second row beside them.
TEST(ClassificationClones, AWholeDrawingsCopyKeepsOneRowPerObject)
{
    TaggedDrawing drawing;
    KoDbDatabase* made = nullptr;
    ASSERT_EQ(drawing.database.wblock(made), Tarn::eOk);
    // The caller owns the database that wblock makes. Declared after the drawing, it is deleted
    // before the drawing's host goes.
    const std::unique_ptr<KoDbDatabase> copy(made);
    KoDbDataTable* table = nullptr;
    ASSERT_EQ(Oc::getOCTable(copy.get(), u"Door", u"Fire", false, table), Tarn::eOk);
    EXPECT_EQ(table->numRows(), 2u);
    // The table was handed over open, so it is closed before removeTag below works on the same
    // table.
    ASSERT_EQ(table->close(), Tarn::eOk);
    const std::vector<KoDbObjectId> lines = kodb::test::entityIds(copy->currentSpaceId());
    ASSERT_EQ(lines.size(), 2u);
    const KoDbObjectId first = lines[0];
    // The ids come in the order in which the lines were added; the two different widths confirm
    // which line is which.
    EXPECT_EQ(widthOf(first), 0.9);
    EXPECT_EQ(widthOf(lines[1]), 1.2);
    ASSERT_TRUE(KoDbOcUtil(first).removeTag(u"Door"));
    EXPECT_FALSE(KoDbOcUtil(first).hasTag(u"Door", u"Fire")) << "no second row keeps the tag";
}

TEST(ClassificationClones, CopiesInsideOneDrawingGetRowsOfTheirOwn)
{
    TaggedDrawing drawing;
    KoArray<KoDbObjectId> ids;
    ids.append(drawing.first);
    KoDbIdMapping map;
    ASSERT_EQ(drawing.database.deepCloneObjects(ids, drawing.database.currentSpaceId(), map), Tarn::eOk);
    const KoDbObjectId copy = cloneOf(map, drawing.first);
    ASSERT_FALSE(copy.isNull());
    EXPECT_TRUE(KoDbOcUtil(copy).hasTag(u"Door", u"Fire"));
    EXPECT_EQ(widthOf(copy), 0.9);
    // Were the row shared, the new width of 2.0 would show on the original as well.
    setWidth(copy, 2.0);
    EXPECT_EQ(widthOf(drawing.first), 0.9) << "the copy's row is its own";
}

// Counts the transactions begun while it listens.
class StartCounter : public KoTransactionReactor
{
public:
    void transactionStarted(std::int32_t&, KoDbTransactionManager*) override { ++started; }
    int started = 0;
};

// A copy inside a drawing that classifies nothing has no rows to carry: the copy's end begins no transaction for
// them. One that classifies its objects walks its tables inside one.
TEST(ClassificationClones, CopiesInsideADrawingWithoutSchemaBeginNoTransaction)
{
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "plain");
        // Made in the plain pass too, since its host is the only one in this test and the plain
        // database needs it as well.
        TaggedDrawing drawing;
        KoDbDatabase plain;
        KoDbDatabase& database = tagged ? drawing.database : plain;
        KoArray<KoDbObjectId> ids;
        ids.append(tagged ? drawing.first : addLine(plain));
        StartCounter counter;
        // Listening starts after the lines are added and tagged, so that only transactions begun
        // by the copy are counted.
        database.transactionManager()->addReactor(&counter);
        KoDbIdMapping map;
        // EXPECT and not ASSERT: a failure must still reach removeReactor, or the manager would be
        // left with a pointer to a counter that has gone out of scope.
        EXPECT_EQ(database.deepCloneObjects(ids, database.currentSpaceId(), map), Tarn::eOk);
        database.transactionManager()->removeReactor(&counter);
        EXPECT_FALSE(cloneOf(map, ids[0]).isNull());
        // Only none or some matters here; how many transactions a tagged copy begins is left open.
        EXPECT_EQ(counter.started > 0, tagged);
    }
}

TEST(ClassificationClones, FailWhenTheDestinationsColumnsConflict)
{
    TaggedDrawing drawing;
    KoDbDatabase target;
    const KoDbObjectId there = addLine(target);
    // The destination's table has another property where the source has Width.
    ASSERT_TRUE(KoDbOcUtil(there).addTag(u"Door", u"Fire", false));
    // The column that follows from this is named Height where the source's table has Width, so the
    // two schemas cannot be matched column by column.
    setWidth(there, 3.0, u"Size", u"Height");
    KoDbIdMapping map;
    EXPECT_EQ(drawing.database.wblockCloneObjects(drawing.both(), target.currentSpaceId(), map, KoDb::kDupIgnore),
              Tarn::eWrongCellType);
    KoDbDataTable* table = nullptr;
    ASSERT_EQ(Oc::getOCTable(&target, u"Door", u"Fire", false, table), Tarn::eOk);
    // The single row belongs to the line that was in the target before the call.
    EXPECT_EQ(table->numRows(), 1u) << "no row of the failed clone";
    ASSERT_EQ(table->close(), Tarn::eOk);
}

TEST(ClassificationClones, TableSchemasAreCopiedOrRefused)
{
    kodb::test::TestHost host;
    KoDbDataTable source;
    KoDbDataTable destination;
    ASSERT_EQ(source.appendColumn(KoDbDataCell::kCellSoftPointerId, u"id"), Tarn::eOk);
    ASSERT_EQ(source.appendColumn(KoDbDataCell::kCellBool, u"isTagged"), Tarn::eOk);
    EXPECT_EQ(Oc::copyClassTableSchema(nullptr, &destination), Tarn::eNullObjectPointer);
    // Copying a table onto itself is accepted, while a null source is an error.
    EXPECT_EQ(Oc::copyClassTableSchema(&source, &source), Tarn::eOk);
    ASSERT_EQ(Oc::copyClassTableSchema(&source, &destination), Tarn::eOk);
    EXPECT_EQ(destination.numColumns(), 2u);
    // The second copy finds both columns in place, so the count stays 2 and does not grow to 4.
    ASSERT_EQ(Oc::copyClassTableSchema(&source, &destination), Tarn::eOk) << "matching columns stay";
    EXPECT_EQ(destination.numColumns(), 2u);
    KoDbDataTable renamed;
    ASSERT_EQ(renamed.appendColumn(KoDbDataCell::kCellSoftPointerId, u"ID"), Tarn::eOk);
    EXPECT_EQ(Oc::copyClassTableSchema(&source, &renamed), Tarn::eWrongCellType) << "names compare with case";
    KoDbDataTable retyped;
    // The first column differs in type, an integer in place of the soft pointer, and it has no
    // name either.
    ASSERT_EQ(retyped.appendColumn(KoDbDataCell::kCellInt, nullptr), Tarn::eOk);
    EXPECT_EQ(Oc::copyClassTableSchema(&source, &retyped), Tarn::eWrongCellType);
}

// Both objects start with a row in the same class but in different tables: the key in "Fire" with
// width 0.9, the value in "Smoke". After the swap the value has the "Fire" row with its width, and
// the key has none.
TEST(ClassificationSwaps, HandTheKeysRowsToTheirValues)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId key = addLine(database);
    const KoDbObjectId value = addLine(database);
    ASSERT_TRUE(KoDbOcUtil(key).addTag(u"Door", u"Fire", false));
    setWidth(key, 0.9);
    ASSERT_TRUE(KoDbOcUtil(value).addTag(u"Door", u"Smoke", false));
    KoDbIdMapping map;
    ASSERT_EQ(map.setDestDb(&database), Tarn::eOk);
    ASSERT_EQ(map.assign(KoDbIdPair(key, value, true, true, true)), Tarn::eOk);
    // Stays empty: the only pair to exchange is in the first map.
    KoDbIdMapping second;
    ASSERT_EQ(Oc::swapAndXlateTags(map, second), Tarn::eOk);
    EXPECT_TRUE(KoDbOcUtil(value).hasTag(u"Door", u"Fire"));
    EXPECT_FALSE(KoDbOcUtil(value).hasTag(u"Door", u"Smoke")) << "the value's own row went";
    EXPECT_EQ(widthOf(value), 0.9);
    EXPECT_FALSE(KoDbOcUtil(key).hasTag(u"Door", u"Fire"));
}

TEST(ClassificationPurge, RemovesTablesThatNoLivingObjectUses)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    // Nothing has been tagged yet, so there is no schema to purge.
    EXPECT_EQ(Oc::purgeClassTables(&database), Tarn::eKeyNotFound);
    const KoDbObjectId gone = addLine(database);
    const KoDbObjectId kept = addLine(database);
    ASSERT_TRUE(KoDbOcUtil(gone).addTag(u"Door", u"Fire", false));
    ASSERT_TRUE(KoDbOcUtil(gone).addTag(u"Window", u"Glass", false));
    ASSERT_TRUE(KoDbOcUtil(kept).addTag(u"Window", u"Frame", false));
    {
        // The block closes the line, so the erase is complete before the purge looks for living
        // objects.
        KoDbObjectPointer<KoDbLine> line(gone, KoDb::kForWrite);
        ASSERT_EQ(line->erase(), Tarn::eOk);
    }
    ASSERT_EQ(Oc::purgeClassTables(&database), Tarn::eOk);
    KoDbObjectId id;
    // The last argument false means look only. With true the call would create the missing
    // dictionary and the check would prove nothing.
    EXPECT_EQ(Oc::getOCClassDictionaryId(&database, u"Door", id, false), Tarn::eKeyNotFound)
        << "a class dictionary left empty goes";
    ASSERT_EQ(Oc::getOCClassDictionaryId(&database, u"Window", id, false), Tarn::eOk);
    // "Glass" was used by the erased line alone and goes; "Frame" has a living user, and keeps the
    // "Window" dictionary in place too.
    EXPECT_FALSE(Oc::hasOCTable(id, u"Glass"));
    EXPECT_TRUE(Oc::hasOCTable(id, u"Frame"));
    EXPECT_TRUE(KoDbOcUtil(kept).hasTag(u"Window", u"Frame"));
}

// The listing of an entity shows its tag of the key that the schema's file names.
TEST(ClassificationListings, ShowTheTagOfTheSchemasKey)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId door = addLine(database);
    ASSERT_TRUE(KoDbOcUtil(door).addTag(u"doors", u"Fire", false));
    const auto listing = [&] {
        // The host's output keeps growing, so only the text added by this call is returned and the
        // two listings are judged apart.
        const std::size_t before = host.output().size();
        KoDbObjectPointer<KoDbLine> line(door, KoDb::kForRead);
        line->list();
        return host.output().substr(before);
    };
    EXPECT_EQ(listing().find(u"Tag:"), std::u16string::npos) << "a schema without file";
    // The key comes from the file's name without folder and extension: "doors" here, which is the
    // key of the tag added above.
    ASSERT_EQ(Oc::setSchemaFilename(&database, u"C:\\schemas\\doors.xml"), Tarn::eOk);
    EXPECT_NE(listing().find(u"Tag: Fire\n"), std::u16string::npos);
}

} // namespace
