/*
 * Checks that adding a record to a symbol table can be undone and redone, seen both in the list of
 * names and in the lookup by name. Undo is switched on first, a command mark is written, and one
 * registered application is added inside that command. The names read before and after the
 * addition then serve as the two states that undo and redo must switch between.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> namesIn(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
    return kodb::test::recordNames(table.object());
}

// An added record is taken off the list by undo and put back by redo; the name lookup follows.
TEST(SymbolTableUndo, AnAddedRecordGoesAndComesBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    const std::vector<std::u16string> before = namesIn(database);

    // The mark opens a command, so undoing one command takes back just the addition that follows.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForWrite);
        auto* record = new KoDbRegAppTableRecord;
        ASSERT_EQ(record->setName(u"ADDED"), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(table->add(id, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    std::vector<std::u16string> after = before;
    after.push_back(u"ADDED");
    ASSERT_EQ(namesIn(database), after);

    // The second round shows that redo leaves the addition undoable again. Tables are opened in
    // short scopes, so none is open while undo or redo runs.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(namesIn(database), before);
        {
            KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
            EXPECT_FALSE(table->has(u"ADDED"));
        }
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_EQ(namesIn(database), after);
        KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
        EXPECT_TRUE(table->has(u"ADDED"));
    }
}

} // namespace
