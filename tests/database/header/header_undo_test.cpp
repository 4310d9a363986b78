/*
 * Changes five header variables within one command and has the database's own undo controller take
 * them all back and then bring them in again.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/colors/color.h>

#include "database/undo/undo_controller_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

// The database's own undo controller records header changes and plays them back through the variables' setters.
TEST(HeaderUndo, TheDatabasesControllerUndoesAndRedoesVariables)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    // Gives the database its own controller with undo on; it has to come before the cast below,
    // which relies on the class of that controller.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());

    KoCmColor blue;
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    // Marks the start of a command, so that undoCommand(1) takes back the five changes together.
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(database.setLtscale(3.0), Tarn::eOk);
    ASSERT_EQ(database.setProjectName(u"pier"), Tarn::eOk);
    ASSERT_EQ(database.setCecolor(blue), Tarn::eOk);
    ASSERT_EQ(database.setLightsInBlocks(false), Tarn::eOk);
    ASSERT_EQ(database.setDimfit(4), Tarn::eOk);

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    // Undo must give back the initial values: LTSCALE 1.0, an empty project name, a colour by
    // layer, lights on and DIMFIT 3.
    EXPECT_EQ(database.ltscale(), 1.0);
    char16_t* name = nullptr;
    ASSERT_EQ(database.getProjectName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"");
    void* buffer = name;
    koutDelBuffer(buffer);
    EXPECT_TRUE(database.cecolor().isByLayer());
    EXPECT_TRUE(database.lightsInBlocks());
    EXPECT_EQ(database.dimfit(), 3);

    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(database.ltscale(), 3.0);
    EXPECT_EQ(database.cecolor().colorIndex(), 5);
    EXPECT_FALSE(database.lightsInBlocks());
    EXPECT_EQ(database.dimfit(), 4);
}
