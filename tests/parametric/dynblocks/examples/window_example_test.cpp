/*
 * Checks a window block whose width, a linear parameter, drives an array action that repeats a
 * pane of four lines in columns. WindowDrawing builds the pane, the graph and a reference at the
 * origin, so block and drawing coordinates agree. The tests change the Distance property or drag
 * the end grip, then count or compare the lines shown, four for each whole ten units. They also
 * follow the panes through undo, reset, files, insertion and references in no drawing.
 * HomeboundLine makes one copy fail on purpose, and its static `home` must be set before the width
 * changes.
 */
#include <kodb/blocks/records/block_content.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include <kodb/database/undo/undo_controller.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kodb::test;

// A line that refuses to be cloned anywhere but from the block named by `home`: its copy in a representation
// cannot be repeated by an array.
class HomeboundLine : public KoDbLine
{
public:
    KORX_DECLARE_MEMBERS(HomeboundLine);
    // Shared by all lines of the class. It can be set only once the block exists, which is after
    // the line itself has been made; while it is null, a line that has an owner refuses to be
    // cloned.
    static inline KoDbObjectId home;
    Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                bool isPrimary) const override
    {
        // The test is on the block that owns this line, not on `owner`, where the clone is to go.
        // Copying the definition's line into a representation passes; repeating that copy fails,
        // because the representation owns it. `clone` is left untouched on refusal.
        if (ownerId() != home)
            return Tarn::eNotApplicable;
        return KoDbLine::deepClone(owner, clone, idMap, isPrimary);
    }
};

} // namespace

KORX_CONS_DEFINE_MEMBERS(HomeboundLine, KoDbLine)

namespace {

// A window pane ten wide and ten high whose width, a linear parameter, arrays the pane in columns ten apart.
struct WindowDrawing
{
    TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId reference;

    // The pane's first edge is `bottom` when given.
    explicit WindowDrawing(KoDbLine* bottom = nullptr)
    {
        host.setWorkingDatabase(&database);
        block = addBlock(database, u"Window");
        KoDbObjectIdArray pane;
        // The edges go round the pane counter-clockwise from the origin. They are appended in this
        // order, so the bottom edge comes first in the block.
        for (const auto& [from, to] : {std::pair{KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)},
                                       std::pair{KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0)},
                                       std::pair{KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)},
                                       std::pair{KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0, 0)}}) {
            // `pane` is empty on the first pass alone, so `bottom` replaces just the first edge,
            // and its end points are overwritten. It must be a new line with no owner, since it is
            // appended like the others.
            KoDbLine* edge = pane.isEmpty() && bottom ? bottom : new KoDbLine;
            EXPECT_EQ(edge->setStartPoint(from), Tarn::eOk);
            EXPECT_EQ(edge->setEndPoint(to), Tarn::eOk);
            pane.append(appendToBlock(block, edge));
        }

        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kDoorGraphKey), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        // The node is added first and set up while still open. Its id is kept for the second pass
        // below, as the pointer is not to be used after close().
        auto* width = new KoDbBlockLinearParameter;
        std::uint32_t widthNode = 0;
        EXPECT_EQ(graph->addNode(width, widthNode), Tarn::eOk);
        EXPECT_EQ(width->setName(u"Width"), Tarn::eOk);
        EXPECT_EQ(width->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        EXPECT_EQ(width->setDefinitionEndPoint(KoGePoint3d(10, 0, 0)), Tarn::eOk);
        const KoDbObjectId widthId = width->objectId();
        EXPECT_EQ(width->close(), Tarn::eOk);
        auto* array = new KoDbBlockArrayAction;
        std::uint32_t arrayNode = 0;
        EXPECT_EQ(graph->addNode(array, arrayNode), Tarn::eOk);
        EXPECT_EQ(array->setName(u"Panes"), Tarn::eOk);
        const KoDbObjectId arrayId = array->objectId();
        EXPECT_EQ(array->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);

        EXPECT_EQ(kodbOpenKoDbObject(width, widthId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(width->setNumberOfGrips(2), Tarn::eOk);
        EXPECT_EQ(width->close(), Tarn::eOk);
        EXPECT_EQ(kodbOpenKoDbObject(array, arrayId, KoDb::kForWrite), Tarn::eOk);
        // The column offset equals the pane's width, so neighbours touch without a gap. The width
        // runs along x, so the row offset adds no panes: a width of 30 gives three columns in one
        // row.
        EXPECT_EQ(array->setColumnOffset(10.0), Tarn::eOk);
        EXPECT_EQ(array->setRowOffset(10.0), Tarn::eOk);
        EXPECT_EQ(array->setSelectionSet(pane), Tarn::eOk);
        for (const char16_t* slot : {u"Base", u"End", u"UpdatedBase", u"UpdatedEnd"})
            EXPECT_EQ(array->connectTo(slot, widthNode, slot), Tarn::eOk);
        EXPECT_EQ(array->close(), Tarn::eOk);
        reference = appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    }
    // Runs before the members are destroyed, so the host lets go of the database while it still
    // exists. `database` then goes before `host`, the reverse of their declaration.
    ~WindowDrawing() { host.setWorkingDatabase(nullptr); }
};

TEST(WindowExample, AWiderWindowHasAPaneForEveryTenUnits)
{
    WindowDrawing window;
    // A pane has four edges, and panes that touch keep their own, so the count is four times the
    // number of panes: 4 at a width of 10, 12 at 30 and 8 at 20.
    EXPECT_EQ(shownLines(window.reference).size(), 4u);
    ASSERT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    EXPECT_EQ(shownLines(window.reference).size(), 12u);
    EXPECT_DOUBLE_EQ(shownWidth(window.reference), 30.0);
    // Narrower again, the copies go.
    ASSERT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(20.0)), Tarn::eOk);
    EXPECT_EQ(shownLines(window.reference).size(), 8u);
    EXPECT_DOUBLE_EQ(shownWidth(window.reference), 20.0);
}

// A window in no drawing repeats its pane among the copies it owns, and a narrower width takes the extra panes
// away again; the definition gains nothing.
TEST(WindowExample, AWindowInNoDrawingArraysItsOwnCopies)
{
    WindowDrawing window;
    // This reference is never appended to a block, so the helpers take the object itself and not
    // an id.
    KoDbBlockReference unplaced(KoGePoint3d(), window.block);
    ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    EXPECT_EQ(shownLines(unplaced).size(), 12u);
    ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(20.0)), Tarn::eOk);
    EXPECT_EQ(shownLines(unplaced).size(), 8u);
    // The placed reference to the same block still shows one pane, so the definition was not
    // changed.
    EXPECT_EQ(shownLines(window.reference).size(), 4u);
    EXPECT_DOUBLE_EQ(shownWidth(window.reference), 10.0);

    // Another window in no drawing takes the kept context; the first then starts again from the definition's
    // pane and shows the panes of the width asked.
    KoDbBlockReference other(KoGePoint3d(), window.block);
    ASSERT_EQ(setProperty(other, u"Distance", KoDbEvalVariant(40.0)), Tarn::eOk);
    ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    EXPECT_EQ(shownLines(unplaced).size(), 12u);
    // `other` is read after `unplaced` was edited again, so its four panes must outlast the loss
    // of the context.
    EXPECT_EQ(shownLines(other).size(), 16u);
}

// The repeated panes keep the extended data of the pane they repeat, in a drawing and in none.
TEST(WindowExample, RepeatedPanesKeepTheExtendedDataOfTheirPane)
{
    WindowDrawing window;
    KoDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, window.block, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(record->newIterator(raw), Tarn::eOk);
    KoDbObjectId first;
    ASSERT_EQ(raw->getEntityId(first), Tarn::eOk);
    delete raw;
    ASSERT_EQ(record->close(), Tarn::eOk);
    ASSERT_EQ(addRegisteredApplication(u"PANE", &window.database), Tarn::eOk);
    // The definition's edge is marked before the width is changed, so the panes are repeated from
    // an edge that already carries the data.
    KoDbEntity* edge = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(edge, first, KoDb::kForWrite), Tarn::eOk);
    resbuf* chain = koutBuildList(1001, u"PANE", 1000, u"glass", RTNONE);
    ASSERT_EQ(edge->setXData(chain), Tarn::eOk);
    koutRelRb(chain);
    ASSERT_EQ(edge->close(), Tarn::eOk);
    const auto count = [](const KoDbBlockReference& reference) {
        int marked = 0;
        KoDbBlockReferenceEntityIterator* walk = nullptr;
        // -1 can never pass for a count, so a walk that could not be started fails the comparison
        // with 3.
        if (KoDbBlockReferenceEntityIterator::create(&reference, walk) != Tarn::eOk)
            return -1;
        for (walk->start(); !walk->done(); walk->step()) {
            KoDbEntity* entity = nullptr;
            if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            if (resbuf* x = entity->xData(u"PANE")) {
                ++marked;
                koutRelRb(x);
            }
            // An entity of a reference in no drawing has a null id and was not opened through a
            // database, so it is not closed.
            if (!entity->objectId().isNull())
                (void)entity->close();
        }
        delete walk;
        return marked;
    };
    ASSERT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    KoDbBlockReference* placed = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(placed, window.reference, KoDb::kForRead), Tarn::eOk);
    // One edge of the four carries the data, so three panes give 3 marked edges among 12.
    EXPECT_EQ(count(*placed), 3);
    ASSERT_EQ(placed->close(), Tarn::eOk);
    KoDbBlockReference unplaced(KoGePoint3d(), window.block);
    ASSERT_EQ(setProperty(unplaced, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    EXPECT_EQ(count(unplaced), 3);
}

TEST(WindowExample, ACopyThatCannotBeMadeFailsTheArrayEvenWhenLaterCopiesSucceed)
{
    // The class is registered before a line of it is made, and the hierarchy is built after that
    // so that it takes the class in.
    HomeboundLine::rxInit();
    korxBuildClassHierarchy();
    {
        // The window lives in this inner block, so its lines are gone before their class is
        // removed from the dictionary.
        WindowDrawing window(new HomeboundLine);
        HomeboundLine::home = window.block;
        // The refused edge comes first in draw order; the three edges after it are copied.
        EXPECT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(30.0)), Tarn::eNotApplicable);
        // The other edges are repeated in both new cells all the same.
        EXPECT_EQ(shownLines(window.reference).size(), 10u);
        HomeboundLine::home = KoDbObjectId::kNull;
    }
    (void)korxSysClasses()->remove(u"HomeboundLine");
}

TEST(WindowExample, AnArrayedWindowIsSavedAndReadBack)
{
    TempFolder folder;
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange);
        const std::u16string name = folder.path(exchange ? "window.ztx" : "window.zsf").u16string();
        {
            WindowDrawing window;
            ASSERT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
            ASSERT_EQ(exchange ? window.database.ztxOut(name.c_str(), 16) : window.database.saveAs(name.c_str()),
                      Tarn::eOk);
        }
        TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        host.setWorkingDatabase(&read);
        const KoDbObjectId reference = firstReference(read);
        EXPECT_EQ(shownLines(reference).size(), 12u);
        EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 30.0);
        // Widening on from the state read back needs the array and its links from the file, not
        // just the twelve lines.
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(40.0)), Tarn::eOk);
        EXPECT_EQ(shownLines(reference).size(), 16u);
        host.setWorkingDatabase(nullptr);
    }
}

// Widening is one command: undo takes the panes back to one, redo brings all three again.
TEST(WindowExample, AWideningIsUndoneAndRedone)
{
    WindowDrawing window;
    ASSERT_EQ(kodbiForceUndo(&window.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(window.database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    ASSERT_EQ(shownLines(window.reference).size(), 12u);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(shownLines(window.reference).size(), 4u);
    EXPECT_DOUBLE_EQ(propertyValue(window.reference, u"Distance").real(), 10.0);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(shownLines(window.reference).size(), 12u);
    EXPECT_DOUBLE_EQ(shownWidth(window.reference), 30.0);
}

// An arrayed window inserted into another drawing and written out whole keeps its panes and arrays on.
TEST(WindowExample, AnArrayedWindowTravelsWithInsertAndWblock)
{
    WindowDrawing window;
    ASSERT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    KoDbDatabase inserted{true, true};
    // A default matrix is the identity, so the window keeps its coordinates.
    ASSERT_EQ(inserted.insert(KoGeMatrix3d(), &window.database), Tarn::eOk);
    KoDbDatabase* written = nullptr;
    ASSERT_EQ(window.database.wblock(written), Tarn::eOk);
    // wblock hands over a new database, which the test has to delete.
    std::unique_ptr<KoDbDatabase> owned(written);
    for (KoDbDatabase* copy : {&inserted, written}) {
        SCOPED_TRACE(copy == written ? "written" : "inserted");
        window.host.setWorkingDatabase(copy);
        const KoDbObjectId reference = firstReference(*copy);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(shownLines(reference).size(), 12u);
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(20.0)), Tarn::eOk);
        EXPECT_EQ(shownLines(reference).size(), 8u);
        EXPECT_DOUBLE_EQ(shownWidth(reference), 20.0);
    }
    // The host is pointed back before `owned` and `inserted` are destroyed; otherwise it would
    // still hold the last copy.
    window.host.setWorkingDatabase(&window.database);
}

// The panes of a window n panes wide, each edge with its ends in order, sorted.
std::vector<std::tuple<double, double, double, double>> paneEdges(int n)
{
    std::vector<std::tuple<double, double, double, double>> edges;
    // For n = 3, x is 0, 10 and 20. The edge at x = 10 is listed twice, as the right side of one
    // pane and the left side of the next, which matches the 12 lines shown.
    for (int i = 0; i < n; ++i) {
        const double x = 10.0 * i;
        edges.insert(edges.end(), {{x, 0, x + 10, 0}, {x + 10, 0, x + 10, 10}, {x, 10, x + 10, 10}, {x, 0, x, 10}});
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

std::vector<std::tuple<double, double, double, double>> shownEdges(KoDbObjectId reference)
{
    std::vector<std::tuple<double, double, double, double>> edges;
    for (const auto& [start, end] : shownLines(reference)) {
        // Rounding to six decimals lets nearly equal coordinates compare equal, and adding 0.0
        // turns -0.0 into 0.0.
        const auto round = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
        std::tuple<double, double, double, double> a{round(start.x), round(start.y), round(end.x), round(end.y)};
        std::tuple<double, double, double, double> b{round(end.x), round(end.y), round(start.x), round(start.y)};
        // The smaller order of the two ends is kept, so direction does not matter. The top edge,
        // drawn from (10, 10) to (0, 10), becomes (0, 10, 10, 10), as paneEdges writes it.
        edges.push_back(std::min(a, b));
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

// The copies of the pane stand one column offset apart, whether the width is set as a property or by dragging its
// end grip; a reset takes the window back to its one pane.
TEST(WindowExample, ThePanesStandTenApartThroughThePropertyAndTheGripAndAResetLeavesOne)
{
    WindowDrawing window;
    ASSERT_EQ(shownEdges(window.reference), paneEdges(1));
    ASSERT_EQ(setProperty(window.reference, u"Distance", KoDbEvalVariant(30.0)), Tarn::eOk);
    EXPECT_EQ(shownEdges(window.reference), paneEdges(3));

    ASSERT_EQ(KoDbDynBlockReference(window.reference).resetBlock(), Tarn::eOk);
    EXPECT_EQ(shownEdges(window.reference), paneEdges(1));
    EXPECT_DOUBLE_EQ(propertyValue(window.reference, u"Distance").real(), 10.0);
    EXPECT_EQ(shownBlock(window.reference), window.block);

    // The width's end grip dragged 25 to the right leaves room for three whole panes.
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, window.reference, KoDb::kForWrite), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(reference->getGripPoints(grips, 1.0, 8, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    KoArray<void*> moving;
    for (int i = 0; i < grips.length(); ++i) {
        // The reset above has put the width back to 10, which is why its end grip is looked for at
        // (10, 0, 0).
        if ((grips[i]->flags() & 4) != 0 && grips[i]->gripPoint().isEqualTo(KoGePoint3d(10, 0, 0)))
            moving.append(grips[i]->appData());
    }
    ASSERT_EQ(moving.length(), 1);
    // The end goes from x = 10 to 35. The property keeps 35, but three whole panes fill only 30 of
    // it, so the last five units stay empty.
    EXPECT_EQ(reference->moveGripPointsAt(moving, KoGeVector3d(25, 0, 0), 0), Tarn::eOk);
    reference->gripStatus(2);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];
    EXPECT_DOUBLE_EQ(propertyValue(window.reference, u"Distance").real(), 35.0);
    EXPECT_EQ(shownEdges(window.reference), paneEdges(3));
}

} // namespace
