// Each kind of change of the door, made through its properties, shows the right lines, is undone and redone as one
// command, and a reset gives the definition's door back.

#include <kodb/database/undo/undo_controller.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kodb::test;

using Segment = std::tuple<double, double, double, double>;

// The shown lines as a sorted list of segments, each with its ends in order and rounded so that equal lines compare
// equal.
std::vector<Segment> segments(const std::vector<std::pair<KoGePoint3d, KoGePoint3d>>& lines)
{
    const auto round = [](double v) {
        const double r = std::round(v * 1e6) / 1e6;
        return r == 0 ? 0.0 : r;
    };
    std::vector<Segment> out;
    for (const auto& [start, end] : lines) {
        EXPECT_NEAR(start.z, 0.0, 1e-9);
        EXPECT_NEAR(end.z, 0.0, 1e-9);
        Segment a{round(start.x), round(start.y), round(end.x), round(end.y)};
        Segment b{round(end.x), round(end.y), round(start.x), round(start.y)};
        out.push_back(std::min(a, b));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Segment> segments(std::vector<std::pair<KoGePoint3d, KoGePoint3d>> lines, bool mirrored)
{
    if (mirrored) {
        for (auto& [start, end] : lines) {
            start.x = -start.x;
            end.x = -end.x;
        }
    }
    return segments(lines);
}

// The door's leaf w wide, and its swing unless closed.
std::vector<std::pair<KoGePoint3d, KoGePoint3d>> doorLines(double w, bool open)
{
    std::vector<std::pair<KoGePoint3d, KoGePoint3d>> lines{
        {{0, 0, 0}, {w, 0, 0}}, {{w, 0, 0}, {w, 20, 0}}, {{w, 20, 0}, {0, 20, 0}}, {{0, 20, 0}, {0, 0, 0}}};
    if (open)
        lines.push_back({{0, 0, 0}, {0, -10, 0}});
    return lines;
}

struct StateCase
{
    const char* name;
    std::vector<std::pair<const char16_t*, KoDbEvalVariant>> sets;
    std::vector<Segment> expected;
};

std::vector<StateCase> stateCases()
{
    return {
        {"width", {{u"Distance", KoDbEvalVariant(15.0)}}, segments(doorLines(15, true))},
        {"closed", {{u"Visibility state", KoDbEvalVariant(u"Closed")}}, segments(doorLines(10, false))},
        {"flipped", {{u"Flip state", KoDbEvalVariant(std::int16_t{1})}}, segments(doorLines(10, true), true)},
        {"flipped, closed and wide",
         {{u"Flip state", KoDbEvalVariant(std::int16_t{1})},
          {u"Visibility state", KoDbEvalVariant(u"Closed")},
          {u"Distance", KoDbEvalVariant(18.0)}},
         segments(doorLines(18, false), true)},
    };
}

// The properties that a reset gives back to the definition's values.
void expectDefinitionValues(KoDbObjectId reference)
{
    EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 10.0);
    EXPECT_EQ(propertyValue(reference, u"Visibility state").text(), KoString(u"Open"));
    EXPECT_EQ(propertyValue(reference, u"Flip state").int16(), 0);
}

TEST(DoorStates, EachChangeShowsItsLinesIsUndoneAndRedoneAndResetGivesTheDefinitionBack)
{
    const std::vector<Segment> definition = segments(doorLines(10, true));
    for (const StateCase& c : stateCases()) {
        SCOPED_TRACE(c.name);
        DoorDrawing door;
        ASSERT_EQ(segments(shownLines(door.reference)), definition);
        ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
        auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
        // Each set is one command.
        std::vector<std::vector<Segment>> after;
        for (const auto& [name, value] : c.sets) {
            controller.writeControl(KoDbImpUndoController::kCommand);
            ASSERT_EQ(setProperty(door.reference, name, value), Tarn::eOk);
            after.push_back(segments(shownLines(door.reference)));
        }
        EXPECT_EQ(after.back(), c.expected);

        // Each command undone goes back to the state before it, and redone gives its own state again.
        for (std::size_t i = c.sets.size(); i-- > 0;) {
            const std::vector<Segment>& before = i == 0 ? definition : after[i - 1];
            ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
            EXPECT_EQ(segments(shownLines(door.reference)), before) << i;
            ASSERT_EQ(controller.redo(), Tarn::eOk);
            EXPECT_EQ(segments(shownLines(door.reference)), after[i]) << i;
            ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
            EXPECT_EQ(segments(shownLines(door.reference)), before) << i;
        }
        expectDefinitionValues(door.reference);

        // Set again, then reset: the reference shows the definition's door with its values.
        for (const auto& [name, value] : c.sets) {
            controller.writeControl(KoDbImpUndoController::kCommand);
            ASSERT_EQ(setProperty(door.reference, name, value), Tarn::eOk);
        }
        ASSERT_EQ(segments(shownLines(door.reference)), c.expected);
        controller.writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(KoDbDynBlockReference(door.reference).resetBlock(), Tarn::eOk);
        EXPECT_EQ(segments(shownLines(door.reference)), definition);
        expectDefinitionValues(door.reference);
        EXPECT_EQ(shownBlock(door.reference), door.block);
    }
}

// A reset is a change like any other: undo gives back the values and the lines that it took away, and redo resets
// again.
TEST(DoorStates, AResetIsUndoneAndRedone)
{
    DoorDrawing door;
    ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    const KoDbObjectId edited = shownBlock(door.reference);
    ASSERT_NE(edited, door.block);
    ASSERT_EQ(KoDbDynBlockReference(door.reference).resetBlock(), Tarn::eOk);
    ASSERT_DOUBLE_EQ(door.shownWidth(), 10.0);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(shownBlock(door.reference), edited);
    EXPECT_EQ(segments(shownLines(door.reference)), segments(doorLines(15, true)));
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 15.0);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(segments(shownLines(door.reference)), segments(doorLines(10, true)));
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 10.0);
}

// A reset whose view of the reference is still alive when it is undone and redone gives what it gives with the view
// gone: the edited copy with its distance back, then the definition's lines and distance.
TEST(DoorStates, AResetIsUndoneAndRedoneWhileItsViewIsAlive)
{
    DoorDrawing door;
    ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    const KoDbObjectId edited = shownBlock(door.reference);
    ASSERT_NE(edited, door.block);
    KoDbDynBlockReference dynamic(door.reference);
    ASSERT_EQ(dynamic.resetBlock(), Tarn::eOk);
    ASSERT_DOUBLE_EQ(door.shownWidth(), 10.0);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(shownBlock(door.reference), edited);
    EXPECT_EQ(segments(shownLines(door.reference)), segments(doorLines(15, true)));
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 15.0);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(shownBlock(door.reference), door.block);
    EXPECT_EQ(segments(shownLines(door.reference)), segments(doorLines(10, true)));
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 10.0);
}

// A flipped, closed and widened door keeps its three values and its lines through a drawing file of every version and
// the exchange file, and is edited on from them.
TEST(DoorStates, AllThreeStatesAreReadBackFromEveryVersion)
{
    const StateCase all = stateCases().back();
    TempFolder folder;
    for (const int version : {21, 23, 25, 27, 0}) {
        SCOPED_TRACE(version);
        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "door.ztx" : "door.zsf").u16string();
        {
            DoorDrawing door;
            for (const auto& [property, value] : all.sets)
                ASSERT_EQ(setProperty(door.reference, property, value), Tarn::eOk);
            ASSERT_EQ(exchange ? door.database.ztxOut(name.c_str(), 16)
                               : door.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
        }
        TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        host.setWorkingDatabase(&read);
        const KoDbObjectId reference = firstReference(read);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(segments(shownLines(reference)), segments(doorLines(18, false), true));
        EXPECT_EQ(propertyValue(reference, u"Flip state").int16(), 1);
        EXPECT_EQ(propertyValue(reference, u"Visibility state").text(), KoString(u"Closed"));
        EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 18.0);
        // Opened and flipped back, it is the definition's door stretched to its width.
        ASSERT_EQ(setProperty(reference, u"Visibility state", KoDbEvalVariant(u"Open")), Tarn::eOk);
        ASSERT_EQ(setProperty(reference, u"Flip state", KoDbEvalVariant(std::int16_t{0})), Tarn::eOk);
        EXPECT_EQ(segments(shownLines(reference)), segments(doorLines(18, true)));
        host.setWorkingDatabase(nullptr);
    }
}

} // namespace
