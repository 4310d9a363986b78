/*
 * Checks that editing one of two references that show the same block leaves that block alone while
 * the other is erased. Two references are set to 12 and share a block, and a third set to 14 shows
 * another. One sharer is erased, the remaining one is edited to 14, and the erased one is brought
 * back and must still show 12. The loop runs this twice on a fresh drawing, bringing it back by
 * un-erasing or by undo.
 */
#include <kodb/database/undo/undo_controller.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test;

Tarn::ErrorStatus erase(KoDbObjectId reference, bool erasing)
{
    KoDbBlockReference* opened = nullptr;
    // The last argument lets an erased reference be opened; without it the call that puts the
    // reference back would fail here.
    Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, reference, KoDb::kForWrite, true);
    if (status != Tarn::eOk)
        return status;
    status = opened->erase(erasing);
    (void)opened->close();
    return status;
}

// An erased reference still holds the block it shared: an edit of the reference it shared with changes a copy of
// its own, so that the erased one, put back, shows what its values say.
TEST(ErasedSharer, AReferenceErasedAndPutBackShowsItsOwnValues)
{
    for (const bool undoing : {false, true}) {
        SCOPED_TRACE(undoing);
        DoorDrawing door;
        ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
        auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
        const KoDbObjectId erased =
            appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30, 0, 0), door.block));
        const KoDbObjectId other =
            appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(60, 0, 0), door.block));
        ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        ASSERT_EQ(setProperty(erased, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        ASSERT_EQ(setProperty(other, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
        // Kept from before the erase, so that later checks can tell whether the erased reference
        // still points at this same block.
        const KoDbObjectId shared = shownBlock(door.reference, true);
        ASSERT_EQ(shownBlock(erased, true), shared);

        // Each mark starts a separate command, so the erase and the edit can be undone one at a
        // time.
        controller.writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(erase(erased, true), Tarn::eOk);
        controller.writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
        // At 14 the edited reference shows the block that the third one already shows.
        EXPECT_EQ(shownBlock(door.reference, true), shownBlock(other, true));
        EXPECT_EQ(shownBlock(erased, true), shared);
        EXPECT_DOUBLE_EQ(shownWidth(door.reference), 14.0);

        // Put back by hand, or by undoing the erase after the edit was undone.
        if (undoing) {
            // Undo runs newest first: this takes back the edit from 12 to 14, the next call the
            // erase.
            ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
            ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
            EXPECT_DOUBLE_EQ(shownWidth(door.reference), 12.0);
        } else {
            controller.writeControl(KoDbImpUndoController::kCommand);
            ASSERT_EQ(erase(erased, false), Tarn::eOk);
        }
        EXPECT_DOUBLE_EQ(propertyValue(erased, u"Distance").real(), 12.0);
        EXPECT_DOUBLE_EQ(shownWidth(erased), 12.0);
        EXPECT_DOUBLE_EQ(shownWidth(other), 14.0);
    }
}

} // namespace
