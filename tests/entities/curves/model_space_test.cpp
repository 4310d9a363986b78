// Curves in the model space of a drawing: appended, opened, changed, undone and redone.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/undo/undo_controller_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Holds a database and the steps for working on entities in its model space. The host is declared
// before the database, so it exists before the database is built and outlives it.
class ModelSpace : public ::testing::Test
{
protected:
    // Hands the entity over to the database and returns its id. The entity stays open after the
    // append, so it is closed here before a case can open it again by that id. The block's id is
    // kept in spaceId for later checks.
    KoDbObjectId append(KoDbEntity* entity)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId space = table->modelSpaceId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, space, KoDb::kForWrite), Tarn::eOk);
        KoDbBlockTableRecord* record = KoDbBlockTableRecord::cast(object);
        entity->setDatabaseDefaults(&database);
        KoDbObjectId id;
        EXPECT_EQ(record->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        spaceId = space;
        return id;
    }
    // Gives null when the object is not a Curve. The caller must close what it gets, or a later
    // open for writing would meet an object still in use.
    template <typename Curve>
    Curve* open(KoDbObjectId id, KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode), Tarn::eOk);
        return Curve::cast(object);
    }
    // The cast reaches the implementation's own calls for marking, undoing and redoing commands.
    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId spaceId;
};

TEST_F(ModelSpace, ALineChangedThenUndoneAndRedone)
{
    const KoDbObjectId id = append(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    KoDbLine* line = open<KoDbLine>(id, KoDb::kForRead);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->blockId(), spaceId);
    EXPECT_FALSE(line->layerId().isNull());
    ASSERT_EQ(line->close(), Tarn::eOk);

    // Undo is forced on only after the append, and the command mark follows it. One undo step then
    // takes back both changes below together, while the line itself stays in the drawing.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller().writeControl(KoDbImpUndoController::kCommand);
    line = open<KoDbLine>(id, KoDb::kForWrite);
    ASSERT_EQ(line->setEndPoint(KoGePoint3d(3, 4, 0)), Tarn::eOk);
    ASSERT_EQ(line->setThickness(2.0), Tarn::eOk);
    ASSERT_EQ(line->close(), Tarn::eOk);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    line = open<KoDbLine>(id, KoDb::kForRead);
    EXPECT_EQ(line->endPoint().x, 10.0);
    EXPECT_EQ(line->thickness(), 0.0);
    ASSERT_EQ(line->close(), Tarn::eOk);

    ASSERT_EQ(controller().redo(), Tarn::eOk);
    line = open<KoDbLine>(id, KoDb::kForRead);
    EXPECT_EQ(line->endPoint().y, 4.0);
    EXPECT_EQ(line->thickness(), 2.0);
    ASSERT_EQ(line->close(), Tarn::eOk);
}

TEST_F(ModelSpace, AnArcMirroredAndUndone)
{
    const double quarter = std::numbers::pi / 2.0;
    const KoDbObjectId id = append(new KoDbArc(KoGePoint3d(1, 1, 0), 2.0, 0.0, quarter));
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller().writeControl(KoDbImpUndoController::kCommand);
    KoDbArc* arc = open<KoDbArc>(id, KoDb::kForWrite);
    // A scale of -1 about the origin would carry the center from (1, 1, 0) to (-1, -1, 0). The
    // checks after the undo are exact, so the old values must come back as they were and not
    // through an inverse transform that rounds.
    ASSERT_EQ(arc->transformBy(KoGeMatrix3d::scaling(-1.0)), Tarn::eOk);
    ASSERT_EQ(arc->close(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    arc = open<KoDbArc>(id, KoDb::kForRead);
    EXPECT_EQ(arc->center().x, 1.0);
    EXPECT_EQ(arc->startAngle(), 0.0);
    EXPECT_EQ(arc->endAngle(), quarter);
    ASSERT_EQ(arc->close(), Tarn::eOk);
}

} // namespace
