#include <kodb/database/core/database.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/undo/undo_controller_imp.h"
#include "support/small_drawing.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

bool hasLayer(KoDbDatabase& database, const char16_t* name)
{
    KoDbLayerTable* layers = nullptr;
    EXPECT_EQ(database.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
    const bool has = layers->has(name);
    EXPECT_EQ(layers->close(), Tarn::eOk);
    return has;
}

} // namespace

// The insert's copies are recorded before their references are translated; the undo of the insert puts such a
// state back on a layer it brought in while the source drawing is gone, and must not follow its references.
TEST(InsertUndo, AnInsertIsUndoneAndRedoneAfterItsSourceIsGone)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());

    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        auto source = std::make_unique<KoDbDatabase>(true, true);
        kodb::test::fillSmallDrawing(*source);
        KoGeMatrix3d shift;
        shift.setToTranslation(KoGeVector3d(10, 0, 0));
        ASSERT_EQ(database.insert(shift, source.get()), Tarn::eOk);
    }
    ASSERT_TRUE(hasLayer(database, u"Walls"));
    const int inserted = kodb::test::entityCount(database.currentSpaceId());
    EXPECT_EQ(inserted, 5);

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(hasLayer(database, u"Walls"));
    EXPECT_EQ(kodb::test::entityCount(database.currentSpaceId()), 0);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_TRUE(hasLayer(database, u"Walls"));
    EXPECT_EQ(kodb::test::entityCount(database.currentSpaceId()), inserted);
}
