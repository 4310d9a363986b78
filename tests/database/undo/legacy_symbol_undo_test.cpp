/*
 * Checks that legacy variables living in the caller's own memory can be recorded with writeSysVar,
 * put back by undo and changed again by redo. The value is recorded before the caller alters it,
 * and the variables must outlive the playback, which writes straight into them.
 */
#include <kodb/database/legacy/legacy_symbol.h>

#include "undo_support.h"

#include <string>

namespace {

class LegacySymbolUndo : public kodb::test::UndoFixture
{
protected:
    void SetUp() override { ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk); }
    void command() { controller().writeControl(KoDbImpUndoController::kCommand); }
};

// Each kind of legacy variable comes back: one that keeps its value, one handed its value with the record, a
// text, and a point kept as two pointers to its coordinates.
TEST_F(LegacySymbolUndo, VariablesOfEachKindComeBackAndRedoAgain)
{
    double real = 1.5;
    asymb own{u"OWNREAL", 1, &real};
    std::int16_t flag = 7;
    asymb handed{u"HANDED", 3, nullptr};
    char16_t text[8] = u"old";
    asymb named{u"NAMED", 5, text};
    double x = 1.0, y = 2.0;
    double* coordinates[2] = {&x, &y};
    asymb point{u"POINT", 2, coordinates};

    command();
    ASSERT_TRUE(controller().writeSysVar(&own, nullptr, 0));
    // This variable has no value pointer of its own, so the address of flag comes with the call.
    ASSERT_TRUE(controller().writeSysVar(&handed, &flag, 0));
    ASSERT_TRUE(controller().writeSysVar(&named, nullptr, 0));
    ASSERT_TRUE(controller().writeSysVar(&point, nullptr, 0));
    // No record is written for the new values, so they must be picked up before undo overwrites
    // them, or redo could not bring back 9.0.
    real = 9.0;
    flag = -1;
    // The copy writes no terminator, so the four characters are ended by hand.
    std::u16string(u"new!").copy(text, 4);
    text[4] = 0;
    x = 30.0;
    y = 40.0;

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(std::u16string(text), u"old");
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);

    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(real, 9.0);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(std::u16string(text), u"new!");
    EXPECT_EQ(x, 30.0);
    EXPECT_EQ(y, 40.0);
}

TEST_F(LegacySymbolUndo, NothingIsRecordedWithoutAValue)
{
    command();
    asymb handed{u"HANDED", 1, nullptr};
    // With neither an own pointer nor a handed one there is nothing to save, and the call answers
    // false, as it does for a null variable.
    EXPECT_FALSE(controller().writeSysVar(&handed, nullptr, 0));
    EXPECT_FALSE(controller().writeSysVar(static_cast<const asymb*>(nullptr), nullptr, 0));
    EXPECT_FALSE(controller().writeRTPOINT(&handed, nullptr, nullptr, 0));
}

} // namespace
