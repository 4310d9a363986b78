// Looking records up by name: which spellings find a record, and the name index kept in step with renames, their
// undo and redo, and a drawing read back from its file.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KoDbObjectId addApp(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForWrite);
    auto* record = new KoDbRegAppTableRecord;
    EXPECT_EQ(record->setName(name), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(table->add(id, record), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return id;
}

KoDbObjectId found(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
    KoDbObjectId id;
    (void)table->getAt(name, id);
    return id;
}

void rename(KoDbObjectId id, const char16_t* name)
{
    KoDbObjectPointer<KoDbRegAppTableRecord> record(id, KoDb::kForWrite);
    ASSERT_EQ(record->setName(name), Tarn::eOk);
}

} // namespace

// Case is folded, letters, accents and length count, and escapes stand for what they encode. Among the records
// whose hashes of the folded name agree, only the one that the collation holds equal is taken.
TEST(NameLookup, TheSpellingsThatFindARecordAreThoseTheCollationHoldsEqual)
{
    struct Case
    {
        const char16_t* stored;
        const char16_t* asked;
        bool finds;
    };
    const Case cases[] = {
        {u"Door", u"Door", true},
        {u"Door", u"DOOR", true},
        {u"Door", u"dOOr", true},
        {u"Door", u"Doors", false},
        {u"Door", u"Doo", false},
        {u"Door", u"D00r", false},
        {u"Door_1", u"DOOR_1", true},
        {u"Door-1", u"Door_1", false},
        {u"Door 1", u"Door  1", false},
        {u"\u00C9tage", u"\u00E9TAGE", true},
        {u"\u00C9tage", u"Etage", false},
        {u"\u00C9tage", u"\\U+00E9tage", true},
        {u"\u00C9t\u00E9", u"E\u0301t\u00E9", false},
        {u"Stra\u00DFe", u"STRASSE", false},
        {u"F\u0131le", u"FILE", false},
        {u"\u0394elta", u"\u03B4ELTA", true},
        {u"\u0416\u0443\u043A", u"\u0436\u0423\u041A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << KoString(c.stored).kszPtr() << ", asked "
                                        << KoString(c.asked).kszPtr());
        kodb::test::TestHost host;
        KoDbDatabase database(true, true);
        const KoDbObjectId stored = addApp(database, c.stored);
        ASSERT_FALSE(stored.isNull());
        EXPECT_EQ(found(database, c.asked), c.finds ? stored : KoDbObjectId::kNull);
        EXPECT_EQ(found(database, c.stored), stored);
    }
}

// Two records whose folded names agree but which the collation keeps apart are both found, each by its own name.
TEST(NameLookup, RecordsThatFoldAlikeButDifferAreEachFoundByTheirOwnName)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId dotless = addApp(database, u"F\u0131le");
    const KoDbObjectId dotted = addApp(database, u"File");
    EXPECT_NE(dotless, dotted);
    EXPECT_EQ(found(database, u"F\u0131LE"), dotless);
    EXPECT_EQ(found(database, u"FILE"), dotted);
    EXPECT_EQ(found(database, u"file"), dotted);
}

// A rename moves the record to its new name; undo gives it its old name back and redo the new one again.
TEST(NameLookup, RenamesTheirUndoAndARereadDrawingKeepTheIndex)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    const KoDbObjectId site = addApp(database, u"Site");
    controller.writeControl(KoDbImpUndoController::kCommand);
    rename(site, u"Plot");
    EXPECT_EQ(found(database, u"PLOT"), site);
    EXPECT_TRUE(found(database, u"site").isNull());
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(found(database, u"SITE"), site);
        EXPECT_TRUE(found(database, u"plot").isNull());
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_EQ(found(database, u"plot"), site);
        EXPECT_TRUE(found(database, u"Site").isNull());
    }

    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    const KoDbObjectId reread = found(back, u"pLOT");
    ASSERT_FALSE(reread.isNull());
    EXPECT_EQ(reread.handle(), site.handle());
    EXPECT_TRUE(found(back, u"Site").isNull());
    rename(reread, u"Field");
    EXPECT_EQ(found(back, u"FIELD"), reread);
    EXPECT_TRUE(found(back, u"Plot").isNull());
}
