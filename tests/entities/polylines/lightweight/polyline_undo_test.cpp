/*
 * Tests that editing a lightweight polyline can be undone and redone, and that single recorded
 * steps replay correctly. The fixture tests place a polyline in a database, force undo on, write a
 * command mark, edit, and then let the undo controller play the command back and forward. The step
 * tests bypass the controller: they write a step code and its operands into a copy filer, rewind
 * it and hand it to applyPartialUndo. Most results are compared as text, because one string covers
 * flags, elevation, thickness, normal, widths and vertices together. An undo command only reaches
 * back to the last mark, so setup has to come before that mark.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/// Everything the editing operations change, for comparing a polyline before and after.
std::string stateOf(const KoDbPolyline& polyline)
{
    // Numbers go through std::to_string, which prints six decimals, so the expected strings in the
    // tests must spell out values like "0.000000". Only the z of the normal is included: a flip
    // from 1 to -1 shows, a tilt within the same z would not.
    std::string text = std::to_string(polyline.numVerts()) + (polyline.isClosed() ? " closed" : " open") +
                       (polyline.hasPlinegen() ? " gen" : "") + " e" + std::to_string(polyline.elevation()) + " t" +
                       std::to_string(polyline.thickness()) + " n" + std::to_string(polyline.normal().z);
    // The " w" part appears only when getConstantWidth succeeds. A string without it therefore
    // states that the vertices have differing widths, which the expected strings for differing
    // widths rely on.
    double width = -1.0;
    if (polyline.getConstantWidth(width) == Tarn::eOk)
        text += " w" + std::to_string(width);
    for (unsigned int i = 0; i < polyline.numVerts(); ++i) {
        KoGePoint2d point;
        double bulge = 0.0;
        double start = 0.0;
        double end = 0.0;
        (void)polyline.getPointAt(i, point);
        (void)polyline.getBulgeAt(i, bulge);
        (void)polyline.getWidthsAt(i, start, end);
        text += " (" + std::to_string(point.x) + "," + std::to_string(point.y) + " b" + std::to_string(bulge) + " " +
                std::to_string(start) + "/" + std::to_string(end) + ")";
    }
    return text;
}

// Gives each test a fresh database and helpers that open and close by id. The tests keep the id
// instead of a pointer, since after close() the polyline has to be opened again to be used.
class PolylineUndo : public testing::Test
{
protected:
    // Hands a heap-allocated polyline to the database, which owns it from then on, and closes it
    // so that later opens by id can succeed. The EXPECT macros let the helper return a value,
    // which an ASSERT could not do here.
    KoDbObjectId add(KoDbPolyline* polyline)
    {
        KoDbObjectId id;
        EXPECT_EQ(database.imp()->addKoDbObject(id, polyline), Tarn::eOk);
        EXPECT_EQ(polyline->close(), Tarn::eOk);
        return id;
    }
    // Opens for write unless told otherwise. The caller must close the result, or the next stateAt
    // on the same id would find it still open for write.
    KoDbPolyline* open(KoDbObjectId id, KoDb::OpenMode mode = KoDb::kForWrite)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode, false), Tarn::eOk);
        return KoDbPolyline::cast(object);
    }
    // Opens for read, takes the text and closes again, so it leaves nothing open between an undo
    // and a redo. Call it only once the writer has closed the polyline.
    std::string stateAt(KoDbObjectId id)
    {
        KoDbPolyline* polyline = open(id, KoDb::kForRead);
        const std::string state = stateOf(*polyline);
        EXPECT_EQ(polyline->close(), Tarn::eOk);
        return state;
    }
    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }

    // Declared before the database so that it is constructed first and destroyed last; members are
    // destroyed in reverse order of declaration.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// Each edit records its own step, not the whole polyline, and the steps played back in reverse give the state
// before the command; the redo gives the state after it.
TEST_F(PolylineUndo, EveryEditIsTakenBackStepByStepAndRedone)
{
    auto* made = new KoDbPolyline;
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 3)})
        ASSERT_EQ(made->addVertexAt(made->numVerts(), point), Tarn::eOk);
    // A uniform width other than zero makes the later width edits visible: the state before the
    // command contains w2.000000, and the undo has to bring it back after vertices have had widths
    // of their own.
    ASSERT_EQ(made->setConstantWidth(2.0), Tarn::eOk);
    const KoDbObjectId id = add(made);
    const std::string before = stateAt(id);

    // Undo is switched on and the command mark written after the polyline was added and its state
    // taken. The creation therefore lies before the mark, and undoCommand(1) takes back the edits
    // but not the polyline.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller().writeControl(KoDbImpUndoController::kCommand);
    KoDbPolyline* polyline = open(id);
    // The order matters because the indices refer to the list as the earlier edits left it. The
    // vertex given bulge 0.5 at index 2 moves to index 3 through the insertion at 1, and
    // removeVertexAt(3) then takes it out, so the undo must restore a vertex with its bulge. The
    // count runs 3, 4, 3, 4.
    const std::vector<std::function<void()>> edits = {
        [&] { polyline->setClosed(true); },
        [&] { polyline->setPlinegen(true); },
        [&] { polyline->setElevation(3.0); },
        [&] { EXPECT_EQ(polyline->setThickness(1.5), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->setNormal(KoGeVector3d(0, 0, -1)), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->setPointAt(1, KoGePoint2d(5, 1)), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->setBulgeAt(2, 0.5), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->addVertexAt(1, KoGePoint2d(2, -1), 0.25, 1.0, 3.0), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->setWidthsAt(0, 0.5, 0.75), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->removeVertexAt(3), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->setConstantWidth(0.0), Tarn::eOk); },
        [&] { EXPECT_EQ(polyline->addVertexAt(0, KoGePoint2d(-1, -1)), Tarn::eOk); },
    };
    for (const auto& edit : edits)
        edit();
    // If the flag were set, the whole polyline would have been recorded and the undo could succeed
    // without a single step being right. It has to be read while the polyline is still open.
    EXPECT_FALSE(static_cast<KoDbImpObject*>(polyline->imp())->hasFlag(KoDbImpObject::kWholeStateRecorded));
    const std::string after = stateOf(*polyline);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
    // Guards the comparisons below: if the edits cancelled out, the undo and redo checks would
    // pass without proving anything.
    ASSERT_NE(after, before);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(stateAt(id), before);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(stateAt(id), after);
}

// The first vertex added to an emptied polyline goes again with the undo, although removeVertexAt keeps a last
// vertex.
TEST_F(PolylineUndo, TheFirstVertexOfAnEmptyPolylineIsTakenBack)
{
    const KoDbObjectId id = add(new KoDbPolyline);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller().writeControl(KoDbImpUndoController::kCommand);
    KoDbPolyline* polyline = open(id);
    ASSERT_EQ(polyline->addVertexAt(0, KoGePoint2d(1, 2), 0.0, 1.0, 1.0), Tarn::eOk);
    ASSERT_EQ(polyline->close(), Tarn::eOk);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    // The undo has to take back two things: the vertex and the constant width, which adding a
    // 1.0/1.0 vertex to an empty polyline changed from 0 to 1. The redo brings both again.
    EXPECT_EQ(stateAt(id), "0 open e0.000000 t0.000000 n1.000000 w0.000000");
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(stateAt(id),
              "1 open e0.000000 t0.000000 n1.000000 w1.000000 (1.000000,2.000000 b0.000000 1.000000/1.000000)");
}

// A world point in the polyline's extended data moves with it.
TEST_F(PolylineUndo, ATransformMovesTheExtendedData)
{
    ASSERT_TRUE(kodb::registerApplication(&database, u"PXAPP"));
    auto* made = new KoDbPolyline;
    ASSERT_EQ(made->addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
    ASSERT_EQ(made->addVertexAt(1, KoGePoint2d(4, 0)), Tarn::eOk);
    const KoDbObjectId id = add(made);
    KoDbPolyline* polyline = open(id);
    // The chain is one application name followed by one point. Only the x of the point is set, to
    // 1, and the check looks at y, which the translation by (0, 5, 0) is to take to 5.
    resbuf* data = koutNewRb(1001);
    (void)koutNewString(u"PXAPP", data->resval.rstring);
    data->rbnext = koutNewRb(1011);
    data->rbnext->resval.rpoint[0] = 1.0;
    ASSERT_EQ(polyline->setXData(data), Tarn::eOk);
    (void)koutRelRb(data);
    ASSERT_EQ(polyline->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0))), Tarn::eOk);
    // xData hands out a chain that the caller must release, just as the chain given to setXData
    // stays with the caller and is released right after the call.
    resbuf* moved = polyline->xData(u"PXAPP");
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->rbnext, nullptr);
    EXPECT_EQ(moved->rbnext->resval.rpoint[1], 5.0);
    (void)koutRelRb(moved);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
}

// A step read from a filer: the class, then what the step holds; a step of an unknown code is skipped.
TEST(PolylineSteps, EachStepReplaysItsOperation)
{
    kodb::test::TestHost host;
    struct Case
    {
        std::int16_t step;
        // Kept as doubles for a uniform table. With leadingIndex set, the first is written as an
        // unsigned 32-bit integer, so it must be a whole number that is not negative.
        std::vector<double> operands; // an index where the step holds one comes first
        bool leadingIndex;
        std::string expected;
    };
    // The part of the text that stays the same in the cases that touch neither elevation nor
    // thickness; those two cases spell it out instead.
    const std::string base = " e0.000000 t0.000000 n1.000000";
    const std::string vertices = " (0.000000,0.000000 b0.000000 0.000000/0.000000) (4.000000,0.000000 b0.000000 "
                                 "0.000000/0.000000)";
    // The expected texts start from an open polyline (0,0) (4,0) of width 0. Setting the widths of
    // vertex 1 alone to 2/3 drops the " w" part, because the widths no longer agree. The operands
    // for an added vertex are index, x, y, bulge, start width and end width.
    const std::vector<Case> cases = {
        {KoDbImpPolyline::kStepCloseAgain, {}, false, "2 closed" + base + " w0.000000" + vertices},
        {KoDbImpPolyline::kStepPlinegenOn, {}, false, "2 open gen" + base + " w0.000000" + vertices},
        {KoDbImpPolyline::kStepElevation, {2.5}, false, "2 open e2.500000 t0.000000 n1.000000 w0.000000" + vertices},
        {KoDbImpPolyline::kStepThickness, {4.0}, false, "2 open e0.000000 t4.000000 n1.000000 w0.000000" + vertices},
        {KoDbImpPolyline::kStepConstantWidth,
         {1.0},
         false,
         "2 open" + base +
             " w1.000000 (0.000000,0.000000 b0.000000 1.000000/1.000000) (4.000000,0.000000 b0.000000 "
             "1.000000/1.000000)"},
        {KoDbImpPolyline::kStepVertexWidths,
         {1, 2.0, 3.0},
         true,
         "2 open" + base +
             " (0.000000,0.000000 b0.000000 0.000000/0.000000) (4.000000,0.000000 b0.000000 2.000000/3.000000)"},
        {KoDbImpPolyline::kStepRemoveVertex,
         {1},
         true,
         "1 open" + base + " w0.000000 (0.000000,0.000000 b0.000000 0.000000/0.000000)"},
        {KoDbImpPolyline::kStepPoint,
         {0, 7.0, 8.0},
         true,
         "2 open" + base +
             " w0.000000 (7.000000,8.000000 b0.000000 0.000000/0.000000) (4.000000,0.000000 b0.000000 "
             "0.000000/0.000000)"},
        {KoDbImpPolyline::kStepBulge,
         {0, 1.0},
         true,
         "2 open" + base +
             " w0.000000 (0.000000,0.000000 b1.000000 0.000000/0.000000) (4.000000,0.000000 b0.000000 "
             "0.000000/0.000000)"},
        {KoDbImpPolyline::kStepAddVertex,
         {1, 2.0, 2.0, 0.5, 1.0, 1.0},
         true,
         "3 open" + base +
             " (0.000000,0.000000 b0.000000 0.000000/0.000000) (2.000000,2.000000 b0.500000 1.000000/1.000000) "
             "(4.000000,0.000000 b0.000000 0.000000/0.000000)"},
        {99, {}, false, "2 open" + base + " w0.000000" + vertices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        KoDbPolyline polyline;
        ASSERT_EQ(polyline.addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
        ASSERT_EQ(polyline.addVertexAt(1, KoGePoint2d(4, 0)), Tarn::eOk);
        KoDbZsfCopyFiler filer;
        (void)filer.writeInt16(c.step);
        for (std::size_t i = 0; i < c.operands.size(); ++i) {
            // The type written must match the type read back: an index sent as a double would be
            // read as something else and shift what follows.
            if (i == 0 && c.leadingIndex)
                (void)filer.writeUInt32(static_cast<std::uint32_t>(c.operands[i]));
            else
                (void)filer.writeDouble(c.operands[i]);
        }
        // Writing leaves the filer at its end; without the rewind the replay would start reading
        // there.
        filer.rewind();
        EXPECT_EQ(polyline.applyPartialUndo(&filer, KoDbPolyline::desc()), Tarn::eOk);
        EXPECT_EQ(stateOf(polyline), c.expected);
    }
}

// The normal, the widths of every vertex, and the constant width given back before an added vertex goes.
TEST(PolylineSteps, StepsOfSeveralValues)
{
    kodb::test::TestHost host;
    KoDbPolyline polyline;
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(polyline.addVertexAt(i, KoGePoint2d(i, 0)), Tarn::eOk);

    KoDbZsfCopyFiler normal;
    (void)normal.writeInt16(KoDbImpPolyline::kStepNormal);
    (void)normal.writeVector3d(KoGeVector3d(0, 0, -2));
    normal.rewind();
    ASSERT_EQ(polyline.applyPartialUndo(&normal, KoDbPolyline::desc()), Tarn::eOk);
    // The step held (0, 0, -2), so replaying a normal also brings it to unit length.
    EXPECT_EQ(polyline.normal(), KoGeVector3d(0, 0, -1));

    // The step holds a vertex count and then a start and end width per vertex. Three vertices take
    // six values: 1/2, 3/4 and 5/6, which is why vertex 2 is checked for 5 and 6.
    KoDbZsfCopyFiler widths;
    (void)widths.writeInt16(KoDbImpPolyline::kStepAllWidths);
    (void)widths.writeUInt32(3);
    for (double w : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        (void)widths.writeDouble(w);
    widths.rewind();
    ASSERT_EQ(polyline.applyPartialUndo(&widths, KoDbPolyline::desc()), Tarn::eOk);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(polyline.getWidthsAt(2, start, end), Tarn::eOk);
    EXPECT_EQ(start, 5.0);
    EXPECT_EQ(end, 6.0);

    // The width comes first and the index of the vertex to remove second. The widths were 1 to 6
    // before, so a constant width of 0.5 on the two remaining vertices shows that the replay set
    // it and did not just remove vertex 1.
    KoDbZsfCopyFiler restore;
    (void)restore.writeInt16(KoDbImpPolyline::kStepWidthAndRemove);
    (void)restore.writeDouble(0.5);
    (void)restore.writeUInt32(1);
    restore.rewind();
    ASSERT_EQ(polyline.applyPartialUndo(&restore, KoDbPolyline::desc()), Tarn::eOk);
    EXPECT_EQ(polyline.numVerts(), 2u);
    double width = 0.0;
    ASSERT_EQ(polyline.getConstantWidth(width), Tarn::eOk);
    EXPECT_EQ(width, 0.5);
}

} // namespace
