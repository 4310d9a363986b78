/*
 * Exercises viewports through their setters, undo, drawing and exchange files, layouts, clip
 * entities, host windows, display updates and memory shortage. The usual setup is a TestHost, then
 * a database, then addViewport, whose first viewport on a sheet becomes the layout's own and whose
 * later ones are ordinary. Much of the tested work happens when a viewport closes, so inner braces
 * around object pointers decide when records, reactors, windows and redraws can be checked. Undo
 * tests switch undo on, write a command mark, change an object in its own scope and undo one
 * command. Objects are found again in a read drawing by handle, since ids belong to one database.
 * The host structs record what the library asks of them, and the closing tests repeat calls while
 * allocations fail.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/annotation_scale_reactor.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/ids/xref_object_id.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/draw_hook.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/materials/light_parameters.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/platform/interop/bitmap_header.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/round_trip.h"
#include "database/undo/undo_controller_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "objects/layouts/plot_settings_imp.h"
#include "objects/scales/scale_imp.h"
#include "support/drawing_helpers.h"
#include "support/null_traits.h"
#include "support/recording_draw.h"
#include "support/redraw_watch.h"
#include "support/test_host.h"
#include "symbols/views/side_records.h"
#include "symbols/views/viewport_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <vector>

namespace {

TEST(Viewports, SettersRefuseWhatTheyCannotHold)
{
    kodb::test::TestHost host;
    KoDbViewport viewport;
    // The fresh values are checked before the table below, because its accepted rows change two of
    // them: circle sides go from 100 to 20000 and grid major from 5 to 100.
    EXPECT_EQ(viewport.viewHeight(), -1.0);
    EXPECT_TRUE(viewport.isTransparent());
    EXPECT_EQ(viewport.circleSides(), 100);
    EXPECT_EQ(viewport.gridMajor(), 5);
    EXPECT_EQ(viewport.number(), -1);
    EXPECT_EQ(viewport.ambientLightColor().red(), 51);
    struct Case
    {
        const char* what;
        Tarn::ErrorStatus status;
        Tarn::ErrorStatus expected;
    };
    // The setters run while this array is initialised, in row order, since braced initialisers are
    // evaluated from left to right. One viewport therefore sees all the calls in sequence. An
    // accepted row stays in force for the checks after the loop, and moving a row can change what
    // a later one meets: the snap switch is tried before any increment has been stored.
    const Case cases[] = {
        {"width 0", viewport.setWidth(0.0), Tarn::eInvalidInput},
        {"height -1", viewport.setHeight(-1.0), Tarn::eInvalidInput},
        {"view height 0", viewport.setViewHeight(0.0), Tarn::eInvalidInput},
        {"snap on without increment", viewport.setSnapOn(), Tarn::eInvalidContext},
        {"snap increment 0", viewport.setSnapIncrement(KoGeVector2d(0.0, 1.0)), Tarn::eInvalidInput},
        {"grid increment -1", viewport.setGridIncrement(KoGeVector2d(-1.0, 1.0)), Tarn::eInvalidInput},
        {"grid major 0", viewport.setGridMajor(0), Tarn::eInvalidInput},
        {"grid major 101", viewport.setGridMajor(101), Tarn::eInvalidInput},
        {"grid major 100", viewport.setGridMajor(100), Tarn::eOk},
        {"circle sides 20001", viewport.setCircleSides(20001), Tarn::eInvalidInput},
        {"circle sides 20000", viewport.setCircleSides(20000), Tarn::eOk},
        {"iso pair 3", viewport.setSnapIsoPair(3), Tarn::eInvalidInput},
        {"brightness 11", viewport.setBrightness(11.0), Tarn::eOutOfRange},
        {"contrast -10", viewport.setContrast(-10.0), Tarn::eOk},
        {"shade plot 4 without id", viewport.setShadePlot(4), Tarn::eInvalidInput},
        {"shade plot 6", viewport.setShadePlot(6), Tarn::eInvalidInput},
        {"custom scale -1", viewport.setCustomScale(-1.0), Tarn::eInvalidInput},
        {"grid display 16", viewport.setGridDisplay(16), Tarn::eInvalidInput},
        {"grid display 15", viewport.setGridDisplay(15), Tarn::eOk},
    };
    // The loop compares statuses that were already collected, so nothing is set here. The text of
    // a row is printed on failure, as the loop itself would not tell which setter was meant.
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    // The switch was refused for want of an increment, and the increment of 0 by 1 offered right
    // after it was refused too, so snap must still be off.
    EXPECT_FALSE(viewport.isSnapOn());
    EXPECT_EQ(viewport.gridMajor(), 100);
    // The grid display value is the four grid switches at once.
    EXPECT_EQ(viewport.gridDisplay(), 15);
    // Two of the four switches read the other way round. With all bits set, 15, the grid is
    // neither bound to the limits nor restricted in its subdivision; with 2 alone it is both.
    // Adaptive stays on in both cases because 2 is its bit, while follow reads straight and is off
    // with 2.
    EXPECT_FALSE(viewport.isGridBoundToLimits());
    EXPECT_TRUE(viewport.isGridAdaptive());
    EXPECT_FALSE(viewport.isGridSubdivisionRestricted());
    EXPECT_TRUE(viewport.isGridFollow());
    ASSERT_EQ(viewport.setGridDisplay(2), Tarn::eOk);
    EXPECT_TRUE(viewport.isGridBoundToLimits());
    EXPECT_TRUE(viewport.isGridAdaptive());
    EXPECT_TRUE(viewport.isGridSubdivisionRestricted());
    EXPECT_FALSE(viewport.isGridFollow());
    // An angle outside a quarter turn is brought back by half turns. 2.0 becomes 2.0 - pi, about
    // -1.14; -2.0 first gains a full turn, about 4.28, and then loses half a turn, about 1.14. The
    // expected value repeats these steps so that the rounding agrees. A small angle such as the
    // 0.5 of changeEverything comes back as given.
    ASSERT_EQ(viewport.setSnapAngle(2.0), Tarn::eOk);
    EXPECT_DOUBLE_EQ(viewport.snapAngle(), 2.0 - std::numbers::pi);
    ASSERT_EQ(viewport.setSnapAngle(-2.0), Tarn::eOk);
    EXPECT_DOUBLE_EQ(viewport.snapAngle(), (2.0 * std::numbers::pi - 2.0) - std::numbers::pi);
    // Hidden-line removal has no store of its own here: it reads as true while the shade plot is
    // 2, and showHiddenLines moves the shade plot to 1, not to 0.
    ASSERT_EQ(viewport.setShadePlot(2), Tarn::eOk);
    EXPECT_TRUE(viewport.hiddenLinesRemoved());
    ASSERT_EQ(viewport.showHiddenLines(), Tarn::eOk);
    EXPECT_EQ(viewport.shadePlot(), 1);
    ASSERT_EQ(viewport.setHeight(9.0), Tarn::eOk);
    ASSERT_EQ(viewport.setViewHeight(3.0), Tarn::eOk);
    // The scale is the height over the view height, whatever the width.
    ASSERT_EQ(viewport.setWidth(30.0), Tarn::eOk);
    EXPECT_EQ(viewport.customScale(), 3.0);
    // Setting a scale keeps the rectangle on the sheet and works out the view height from it: 9 /
    // 0.5 = 18. The earlier reading went the other way, 9 / 3 = 3.
    ASSERT_EQ(viewport.setCustomScale(0.5), Tarn::eOk);
    EXPECT_EQ(viewport.viewHeight(), 18.0);
}

TEST(Viewports, TheRectangleMovesByItsCornersAndRefusesSkewedTransforms)
{
    kodb::test::TestHost host;
    KoDbViewport viewport;
    ASSERT_EQ(viewport.setWidth(10.0), Tarn::eOk);
    ASSERT_EQ(viewport.setHeight(10.0), Tarn::eOk);
    KoArray<std::int32_t> grip;
    grip.append(1);
    // The rectangle starts around the origin with corners at -5 and 5. Grip 1 takes the corner (5,
    // 5) to (7, 7) while the opposite corner stays at (-5, -5), so the size grows to 12 by 12 and
    // the centre moves by half the step, to (1, 1).
    ASSERT_EQ(viewport.moveGripPointsAt(grip, KoGeVector3d(2.0, 2.0, 0.0)), Tarn::eOk);
    EXPECT_EQ(viewport.centerPoint(), KoGePoint3d(1.0, 1.0, 0.0));
    EXPECT_EQ(viewport.width(), 12.0);
    EXPECT_EQ(viewport.height(), 12.0);
    KoArray<std::int32_t> first;
    first.append(0);
    // A step of 12 is as long as the rectangle is wide: a left corner would go from x = -5 to x =
    // 7, onto the opposite side, and no width would be left. The call still answers eOk and the
    // width stays 12.
    ASSERT_EQ(viewport.moveGripPointsAt(first, KoGeVector3d(12.0, 0.0, 0.0)), Tarn::eOk);
    EXPECT_EQ(viewport.width(), 12.0);

    // A default matrix is the identity, so doubling one diagonal entry stretches x alone. A
    // rectangle with one scale cannot follow that; the transform is refused before anything
    // changes, while the uniform scaling after it doubles 12 to 24.
    KoGeMatrix3d skew;
    skew(0, 0) = 2.0;
    EXPECT_EQ(viewport.transformBy(skew), Tarn::eCannotScaleNonUniformly);
    EXPECT_EQ(viewport.width(), 12.0);
    ASSERT_EQ(viewport.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_EQ(viewport.width(), 24.0);

    KoDbViewport small;
    ASSERT_EQ(small.setWidth(10.0), Tarn::eOk);
    ASSERT_EQ(small.setHeight(4.0), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    // The middles of the sides lie half a side away from the centre: 10 / 2 = 5 to the right for
    // the first point and 4 / 2 = 2 below for the last. Checking the first and the last pins the
    // order in which the sides are given.
    ASSERT_EQ(small.getOsnapPoints(KoDb::kOsModeMid, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, ids),
              Tarn::eOk);
    ASSERT_EQ(points.length(), 4);
    EXPECT_EQ(points[0], KoGePoint3d(5.0, 0.0, 0.0));
    EXPECT_EQ(points[3], KoGePoint3d(0.0, -2.0, 0.0));
    // Clipped by an entity, the rectangle has no grips of its own.
    small.viewportImp()->directlySetNonRectClipping(true);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    EXPECT_EQ(small.getGripPoints(grips, modes, ids), Tarn::eNotApplicable);
}

TEST(Viewports, FrozenLayersStopAtANullIdAndSkipErasedOnes)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbViewport viewport;
    const KoDbObjectId zero = database.layerZero();
    KoArray<KoDbObjectId> layers;
    layers.append(zero);
    layers.append(KoDbObjectId::kNull);
    layers.append(database.layerTableId());
    // The list is worked in order. Layer zero is frozen, the null id ends the call with an error,
    // and the id behind it is not reached. What was frozen before the stop stays frozen, so a
    // caller that gets this status cannot take the viewport for unchanged.
    EXPECT_EQ(viewport.freezeLayersInViewport(layers), Tarn::eNullObjectId);
    EXPECT_TRUE(viewport.isLayerFrozenInViewport(zero));
    EXPECT_FALSE(viewport.isLayerFrozenInViewport(database.layerTableId()));
    KoArray<KoDbObjectId> frozen;
    ASSERT_EQ(viewport.getFrozenLayerList(frozen), Tarn::eOk);
    EXPECT_EQ(frozen.length(), 1);
    ASSERT_EQ(viewport.thawAllLayersInViewport(), Tarn::eOk);
    EXPECT_FALSE(viewport.isLayerFrozenInViewport(zero));
}

TEST(Viewports, ALayoutsPaperSpaceGetsItsSheetViewport)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId paper;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paper = table->paperSpaceId();
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForRead);
    KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForWrite);
    // The block is closed before the layout is initialised, because the sheet viewport is appended
    // to this very block, as the owner check at the end shows.
    ASSERT_EQ(block.close(), Tarn::eOk);
    KoDbObjectId sheet;
    ASSERT_EQ(layout->initialize(&sheet), Tarn::eOk);
    // A layout is initialised once. The second call is refused, and the list checked next still
    // holds the one viewport of the first call.
    EXPECT_EQ(layout->initialize(), Tarn::eInvalidContext);
    ASSERT_EQ(layout->getViewportArray().length(), 1);
    EXPECT_EQ(layout->getViewportArray()[0], sheet);
    ASSERT_EQ(layout.close(), Tarn::eOk);
    KoDbObjectPointer<KoDbViewport> viewport(sheet, KoDb::kForRead);
    ASSERT_EQ(viewport.status(), Tarn::eOk);
    // The sheet viewport spans the paper from its origin: half of the width 12 gives the centre x
    // of 6, and the centre y of 4.5 is half of a height of 9.
    EXPECT_EQ(viewport->centerPoint(), KoGePoint3d(6.0, 4.5, 0.0));
    EXPECT_EQ(viewport->width(), 12.0);
    EXPECT_TRUE(viewport->viewportImp()->isPaperSpaceViewport());
    EXPECT_TRUE(viewport->isOn());
    EXPECT_EQ(viewport->ownerId(), paper);
}

} // namespace

namespace {

// Gives a viewport a full set of values that differ from the defaults; expectChanged is its
// counterpart, so a value changed here must be changed there as well. An ASSERT in a helper leaves
// only the helper: the caller goes on after a failure and may then report follow-up failures.
void changeEverything(KoDbViewport& viewport, KoDbObjectId layer)
{
    ASSERT_EQ(viewport.setCenterPoint(KoGePoint3d(4.0, 5.0, 0.0)), Tarn::eOk);
    ASSERT_EQ(viewport.setWidth(8.0), Tarn::eOk);
    ASSERT_EQ(viewport.setHeight(6.0), Tarn::eOk);
    ASSERT_EQ(viewport.setViewTarget(KoGePoint3d(1.0, 2.0, 3.0)), Tarn::eOk);
    ASSERT_EQ(viewport.setViewDirection(KoGeVector3d(0.0, 0.0, 2.0)), Tarn::eOk);
    ASSERT_EQ(viewport.setTwistAngle(0.25), Tarn::eOk);
    ASSERT_EQ(viewport.setViewHeight(12.0), Tarn::eOk);
    ASSERT_EQ(viewport.setViewCenter(KoGePoint2d(7.0, 8.0)), Tarn::eOk);
    ASSERT_EQ(viewport.setLensLength(35.0), Tarn::eOk);
    ASSERT_EQ(viewport.setFrontClipDistance(1.5), Tarn::eOk);
    ASSERT_EQ(viewport.setBackClipDistance(-1.5), Tarn::eOk);
    // The increment has to come before the switch. Without a stored increment setSnapOn answers
    // eInvalidContext, as the table in the first test shows.
    ASSERT_EQ(viewport.setSnapIncrement(KoGeVector2d(0.5, 0.5)), Tarn::eOk);
    ASSERT_EQ(viewport.setSnapOn(), Tarn::eOk);
    ASSERT_EQ(viewport.setSnapAngle(0.5), Tarn::eOk);
    ASSERT_EQ(viewport.setSnapBasePoint(KoGePoint2d(1.0, 1.0)), Tarn::eOk);
    ASSERT_EQ(viewport.setGridIncrement(KoGeVector2d(2.0, 2.0)), Tarn::eOk);
    ASSERT_EQ(viewport.setGridOn(), Tarn::eOk);
    ASSERT_EQ(viewport.setGridMajor(10), Tarn::eOk);
    ASSERT_EQ(viewport.setGridAdaptive(true), Tarn::eOk);
    ASSERT_EQ(viewport.setSnapIsoPair(2), Tarn::eOk);
    ASSERT_EQ(viewport.setCircleSides(500), Tarn::eOk);
    ASSERT_EQ(viewport.setUcsIconVisible(), Tarn::eOk);
    ASSERT_EQ(viewport.setLocked(), Tarn::eOk);
    ASSERT_EQ(viewport.setPlotStyleSheet(u"mono.ctb"), Tarn::eOk);
    ASSERT_EQ(viewport.setShadePlot(2), Tarn::eOk);
    ASSERT_EQ(viewport.setDefaultLightingOn(false), Tarn::eOk);
    ASSERT_EQ(viewport.setDefaultLightingType(0), Tarn::eOk);
    ASSERT_EQ(viewport.setBrightness(3.0), Tarn::eOk);
    ASSERT_EQ(viewport.setContrast(-4.0), Tarn::eOk);
    // Black is chosen because a fresh viewport has an ambient red of 51, so a red of 0 after
    // reading proves that the colour travelled and was not just left at its default.
    KoCmColor black;
    ASSERT_EQ(black.setRGB(0, 0, 0), Tarn::eOk);
    ASSERT_EQ(viewport.setAmbientLightColor(black), Tarn::eOk);
    // The axes are a quarter turn about Z: x points along the old Y, and y along the old negative
    // X. The origin of (1, 0, 0) is the part that expectChanged compares.
    ASSERT_EQ(viewport.setUcs(KoGePoint3d(1.0, 0.0, 0.0), KoGeVector3d(0.0, 1.0, 0.0), KoGeVector3d(-1.0, 0.0, 0.0)),
              Tarn::eOk);
    ASSERT_EQ(viewport.setUcsPerViewport(false), Tarn::eOk);
    KoArray<KoDbObjectId> layers;
    layers.append(layer);
    ASSERT_EQ(viewport.freezeLayersInViewport(layers), Tarn::eOk);
}

// What a version keeps: the view data came with 2000, the shade plot with 2004, lighting and grid major with
// 2007; a drawing file of an older version keeps the newer values in its round-trip sections.
void expectChanged(const KoDbViewport& viewport, KoDbObjectId layer, std::int32_t version, bool sections = false)
{
    // The sections keep everything but the ambient colour.
    const std::int32_t filed = version;
    // 27 lies above both limits used below, 24 and 26, so with sections the shade plot, grid major
    // and lighting are checked whatever the file's version was. The version of the file itself
    // stays in filed for the one value that the sections do not hold.
    if (sections)
        version = 27;
    EXPECT_EQ(viewport.centerPoint(), KoGePoint3d(4.0, 5.0, 0.0));
    EXPECT_EQ(viewport.width(), 8.0);
    EXPECT_EQ(viewport.height(), 6.0);
    EXPECT_EQ(viewport.viewTarget(), KoGePoint3d(1.0, 2.0, 3.0));
    EXPECT_EQ(viewport.twistAngle(), 0.25);
    EXPECT_EQ(viewport.viewHeight(), 12.0);
    EXPECT_EQ(viewport.viewCenter(), KoGePoint2d(7.0, 8.0));
    EXPECT_EQ(viewport.lensLength(), 35.0);
    EXPECT_EQ(viewport.backClipDistance(), -1.5);
    EXPECT_TRUE(viewport.isSnapOn());
    EXPECT_EQ(viewport.snapAngle(), 0.5);
    EXPECT_TRUE(viewport.isGridOn());
    EXPECT_TRUE(viewport.isGridAdaptive());
    EXPECT_EQ(viewport.snapIsoPair(), 2);
    EXPECT_EQ(viewport.circleSides(), 500);
    EXPECT_TRUE(viewport.isUcsIconVisible());
    EXPECT_TRUE(viewport.isLocked());
    EXPECT_EQ(std::u16string(viewport.plotStyleSheet()), u"mono.ctb");
    EXPECT_FALSE(viewport.isUcsSavedWithViewport());
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    ASSERT_EQ(viewport.getUcs(origin, x, y), Tarn::eOk);
    EXPECT_EQ(origin, KoGePoint3d(1.0, 0.0, 0.0));
    EXPECT_TRUE(viewport.isLayerFrozenInViewport(layer));
    // Without sections the version decides. An exchange file of 2004 passes this limit but not the
    // next one, so its shade plot is compared and its lighting is not.
    if (version >= 24) {
        EXPECT_EQ(viewport.shadePlot(), 2);
    }
    if (version < 26)
        return;
    EXPECT_EQ(viewport.gridMajor(), 10);
    EXPECT_FALSE(viewport.isDefaultLightingOn());
    EXPECT_EQ(viewport.defaultLightingType(), 0);
    EXPECT_EQ(viewport.brightness(), 3.0);
    EXPECT_EQ(viewport.contrast(), -4.0);
    // This test uses the version of the file, not the raised one. A 2004 drawing file with
    // sections has come this far with brightness 3 and contrast -4 intact, and stops here because
    // its ambient colour is not kept.
    if (filed < 26)
        return;
    EXPECT_EQ(viewport.ambientLightColor().red(), 0);
    EXPECT_EQ(viewport.ambientLightColor().green(), 0);
}

// Appends a default viewport to the current paper space and returns its id with everything closed
// again. The checks are EXPECTs because the ASSERT macros of gtest can stand only in functions
// that return void.
KoDbObjectId addViewport(KoDbDatabase& database)
{
    KoDbObjectId paper;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paper = table->paperSpaceId();
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForWrite);
    // The first viewport of a sheet is made as the layout's own.
    bool first = false;
    {
        // The list must be looked at before the append, because the new viewport will be entered
        // in it. The scope closes the layout again so that it is free when the viewport enters
        // itself.
        KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForRead);
        first = layout.status() == Tarn::eOk && layout->getViewportArray().isEmpty();
    }
    auto* viewport = new KoDbViewport;
    KoDbObjectId id;
    // After the append the block owns the viewport, which is still open; it must be closed and not
    // deleted.
    EXPECT_EQ(block->appendKoDbEntity(id, viewport), Tarn::eOk);
    // The mark has to be set while the viewport is still open. An unmarked first viewport makes
    // the sheet bring a viewport of its own, so the layout would end with two viewports after one
    // call, as TheFirstViewportOfASheetBringsTheSheetsOwn shows.
    if (first)
        viewport->viewportImp()->setPaperSpace(true);
    EXPECT_EQ(viewport->close(), Tarn::eOk);
    return id;
}

} // namespace

TEST(Viewports, AChangedViewportSurvivesUndoCopiesAndBothFormats)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId layer = database.layerZero();
    const KoDbObjectId id = addViewport(database);
    // Undo is switched on after the viewport was added, so the undo below has only the property
    // changes to take back and not the viewport itself.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // The mark opens a command, and undoCommand(1) goes back to it. The change sits in its own
    // scope after the mark, so the viewport is closed again before the undo runs.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        changeEverything(*viewport, layer);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        // Width 0, snap off and 100 circle sides are the values of a fresh viewport. One undone
        // command has to take back the whole series of setters, not just the last of them. The
        // changes are then made again for the copies and files below.
        EXPECT_EQ(viewport->width(), 0.0);
        EXPECT_FALSE(viewport->isSnapOn());
        EXPECT_EQ(viewport->circleSides(), 100);
        changeEverything(*viewport, layer);
        // The clone belongs to no database, so the caller owns it and the smart pointer deletes
        // it. It is compared as version 27 because a copy in memory loses nothing, the ambient
        // colour included.
        std::unique_ptr<KoRxObject> copy(viewport->clone());
        ASSERT_NE(KoDbViewport::cast(copy.get()), nullptr);
        expectChanged(*KoDbViewport::cast(copy.get()), layer, 27);
    }
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // Handles are written to the file and stay the same, while object ids belong to one
        // database. The viewport and its frozen layer are therefore looked up again by handle, and
        // expectChanged gets the layer id of the database that was read.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectId backLayer;
        ASSERT_EQ(back.getKoDbObjectId(backLayer, false, layer.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbViewport> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        expectChanged(*read, backLayer, version, true);
    }
    {
        // A name longer than a string group of the older versions travels in pieces and comes back whole.
        const std::u16string longName = std::u16string(300, u'a') + std::u16string(300, u'b') + u".ctb";
        {
            // The name has 300 + 300 + 4 = 604 characters. In pieces of 255, the size that the
            // test of the parked name shows, that makes 255, 255 and 94. The change from a to b in
            // the middle would betray pieces that came back in the wrong order.
            KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
            ASSERT_EQ(viewport->setPlotStyleSheet(longName.c_str()), Tarn::eOk);
        }
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfR14, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbViewport> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(std::u16string(read->plotStyleSheet()), longName);
        // The short name is put back because the exchange files below are written from the same
        // database, and expectChanged compares the name with mono.ctb.
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        ASSERT_EQ(viewport->setPlotStyleSheet(u"mono.ctb"), Tarn::eOk);
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        const std::u16string exchange = folder.file("viewports" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, exchange.c_str(), 16, version,
                                      version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent
                                                                   : static_cast<KoDb::MaintenanceReleaseVersion>(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk);
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectId backLayer;
        ASSERT_EQ(back.getKoDbObjectId(backLayer, false, layer.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbViewport> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        // An exchange file is compared without the help of sections, so each version is held to
        // what it has groups for. Release 14 is checked by hand instead, since expectChanged asks
        // every version for values such as the lock and the plot style sheet, which the list below
        // leaves out.
        if (version != KoDb::kZsfR14) {
            expectChanged(*read, backLayer, version);
            continue;
        }
        // Release 14 keeps the view in extended data, from which it comes back; the rest is newer.
        EXPECT_EQ(read->centerPoint(), KoGePoint3d(4.0, 5.0, 0.0));
        EXPECT_EQ(read->width(), 8.0);
        EXPECT_EQ(read->viewTarget(), KoGePoint3d(1.0, 2.0, 3.0));
        EXPECT_EQ(read->twistAngle(), 0.25);
        EXPECT_EQ(read->viewHeight(), 12.0);
        EXPECT_EQ(read->viewCenter(), KoGePoint2d(7.0, 8.0));
        EXPECT_EQ(read->lensLength(), 35.0);
        EXPECT_EQ(read->backClipDistance(), -1.5);
        EXPECT_TRUE(read->isSnapOn());
        EXPECT_EQ(read->snapAngle(), 0.5);
        EXPECT_TRUE(read->isGridOn());
        EXPECT_EQ(read->snapIsoPair(), 2);
        EXPECT_EQ(read->circleSides(), 500);
        EXPECT_TRUE(read->isUcsIconVisible());
        EXPECT_TRUE(read->isLayerFrozenInViewport(backLayer));
        // The view block itself is not kept as extended data.
        resbufPointer stored(read->KoDbEntity::xData());
        // The stored data are read with a call qualified by KoDbEntity because the viewport's own
        // xData can build a view block on request. Only group 1000 items are compared as text,
        // since the string member of the value holds nothing meaningful for other groups.
        for (const resbuf* item = stored.get(); item; item = item->rbnext)
            EXPECT_FALSE(item->restype == 1000 && std::u16string_view(item->resval.rstring) == u"MVIEW");
    }
}

TEST(Viewports, AnExchangeRecordNeedsItsNumber)
{
    kodb::test::TestHost host;
    KoDbViewport source;
    ASSERT_EQ(source.setWidth(4.0), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* written = out.getResBufChain();
    resbuf* chain = written;
    // Reading starts at the first class marker, group 100; the groups before it are passed over.
    // chain is only a place inside the list, which is why the head is kept in written and released
    // at the end.
    while (chain && chain->restype != 100)
        chain = chain->rbnext;
    ASSERT_NE(chain, nullptr);
    // Group 69 taken out.
    for (resbuf* item = chain; item && item->rbnext; item = item->rbnext) {
        if (item->rbnext->restype == 69) {
            // The item is unlinked first and its own link is cleared, so that the release frees
            // this one item. With the link left in place the release would run on and take the
            // rest of the chain, which the filer is about to read.
            resbuf* dropped = item->rbnext;
            item->rbnext = dropped->rbnext;
            dropped->rbnext = nullptr;
            koutRelRb(dropped);
            break;
        }
    }
    KoDbViewport read;
    BagInFiler in(chain, nullptr);
    // The record as it stands would be read in full; with group 69 gone the read has to fail, and
    // with a status that names the cause instead of a default number being put in.
    in.haltAtClassBoundries(true);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eMissingZtxField);
    koutRelRb(written);
}

TEST(Viewports, ANewViewportOfPaperSpaceGetsItsRecordAndGivesItBackWhenErased)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId sheet = addViewport(database);
    const KoDbObjectId second = addViewport(database);
    KoDbObjectId record;
    {
        KoDbObjectPointer<KoDbViewport> first(sheet, KoDb::kForWrite);
        EXPECT_TRUE(first->viewportImp()->isPaperSpaceViewport());
        // The layout's own viewport stands for the sheet and cannot be turned off. The other
        // viewport takes the same call with eOk, so the refusal depends on the mark and not on the
        // method.
        EXPECT_EQ(first->setOff(), Tarn::eNotApplicable);
        KoDbObjectPointer<KoDbViewport> other(second, KoDb::kForWrite);
        // Numbers follow the order of entry: the sheet's own viewport holds 1, so the next one
        // gets 2.
        EXPECT_EQ(other->viewportImp()->vxIndex(), 2);
        EXPECT_TRUE(other->isOn());
        ASSERT_EQ(other->setOff(), Tarn::eOk);
        EXPECT_FALSE(other->isOn());
        // The record's id is noted while the viewport is open, since the check after the erasure
        // is about the record itself: it must be erased along with its viewport.
        record = other->viewportImp()->vxTableRecord();
    }
    KoDbObjectId layoutId;
    {
        KoDbObjectPointer<KoDbViewport> other(second, KoDb::kForRead);
        // A viewport does not name its layout directly here; the way goes from the viewport to the
        // owning block, and from the block to the layout.
        KoDbObjectPointer<KoDbBlockTableRecord> block(other->ownerId(), KoDb::kForRead);
        layoutId = block->getLayoutId();
    }
    {
        KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForRead);
        EXPECT_EQ(layout->getViewportArray().length(), 2);
    }
    {
        KoDbObjectPointer<KoDbViewport> other(second, KoDb::kForWrite);
        ASSERT_EQ(other->erase(), Tarn::eOk);
    }
    EXPECT_TRUE(record.isErased());
    KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForRead);
    // Erasing takes the viewport out of the layout's list as well, so the count falls from 2 to
    // the sheet's own viewport alone.
    EXPECT_EQ(layout->getViewportArray().length(), 1);
}

TEST(Viewports, AReadDrawingGivesItsViewportsTheirRecordsAgain)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId sheet = addViewport(database);
    const KoDbObjectId second = addViewport(database);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId sheetBack;
        KoDbObjectId secondBack;
        ASSERT_EQ(back.getKoDbObjectId(sheetBack, false, sheet.handle()), Tarn::eOk);
        ASSERT_EQ(back.getKoDbObjectId(secondBack, false, second.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbViewport> first(sheetBack, KoDb::kForRead);
        KoDbObjectPointer<KoDbViewport> other(secondBack, KoDb::kForRead);
        ASSERT_EQ(other.status(), Tarn::eOk);
        // The mark of the sheet's own viewport and the number 2 of the other one must come out of
        // the file as they were before saving, together with the layout's list of two.
        EXPECT_TRUE(first->viewportImp()->isPaperSpaceViewport());
        EXPECT_EQ(other->viewportImp()->vxIndex(), 2);
        EXPECT_TRUE(other->isOn());
        KoDbObjectPointer<KoDbBlockTableRecord> block(other->ownerId(), KoDb::kForRead);
        KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForRead);
        EXPECT_EQ(layout->getViewportArray().length(), 2);
    }
}

namespace {

// The live objects of a database, and how many of them are viewport-entity tables.
std::pair<std::size_t, std::size_t> liveObjectsAndVXTables(KoDbDatabase& database)
{
    std::size_t objects = 0;
    std::size_t tables = 0;
    KoDbHandleTableIterator iterator(database.imp()->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step()) {
        // Erased objects stay in the handle table with their stubs, so they are passed over here.
        // Counting them would make the totals depend on what was deleted on the way.
        if (iterator.stub()->isErased())
            continue;
        // The count rises before the object is opened, so an object that cannot be opened still
        // counts as live. Only the table count needs an open object to ask for its class.
        ++objects;
        KoDbObjectId id(iterator.stub());
        KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
        if (object.status() == Tarn::eOk && object->isKindOf(KoDbVXTable::desc()))
            ++tables;
    }
    return {objects, tables};
}

} // namespace

// Reading a drawing with viewports and saving it again, over and over, keeps one viewport-entity table and the
// same objects, in the formats that name the table in their header and in those that do not.
TEST(Viewports, ReadAndSaveAgainKeepsOneVXTable)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-viewport-passes";
    std::filesystem::create_directories(folder);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        // Pass 0 is the freshly made drawing. Pass n reads file n - 1 and writes file n, so three
        // passes leave four files for each version.
        const auto name = [&](int pass) {
            return (folder / ("pass" + std::to_string(version) + "-" + std::to_string(pass) + ".zsf")).u16string();
        };
        {
            KoDbDatabase database(true, true);
            addViewport(database);
            addViewport(database);
            ASSERT_EQ(database.saveAs(name(0).c_str(), true, version), Tarn::eOk);
        }
        std::vector<std::pair<std::size_t, std::size_t>> counts;
        for (int pass = 1; pass <= 3; ++pass) {
            // Each pass starts from an empty database, so whatever is counted came out of the file
            // or was made while reading it.
            KoDbDatabase database(false, true);
            ASSERT_EQ(database.readZsfFile(name(pass - 1).c_str()), Tarn::eOk);
            counts.push_back(liveObjectsAndVXTables(database));
            ASSERT_EQ(database.saveAs(name(pass).c_str(), true, version), Tarn::eOk);
        }
        for (const auto& [objects, tables] : counts) {
            EXPECT_EQ(tables, 1u);
            // The counts are compared with the first reading and not with the drawing that was
            // built. Objects that a first read adds once are accepted; a growth from pass to pass
            // is what must not happen.
            EXPECT_EQ(objects, counts[0].first);
        }
    }
    std::filesystem::remove_all(folder);
}

#include <kodb/operations/audit/audit_info.h>

TEST(Viewports, TheAuditRepairsFlatSheetsBlindViewsAndStrangeFrozenLayers)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    addViewport(database); // the sheet
    const KoDbObjectId id = addViewport(database);
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        // The members are written directly because the setters would refuse some of these values;
        // setGridIncrement, for one, answers eInvalidInput to a negative x. The layer table is put
        // among the frozen layers as an id that is no layer.
        KoDbImpViewport& v = *viewport->viewportImp();
        v.width = 10.0;
        v.height = 1e-12;
        v.gridIncrement = KoGeVector2d(-1.0, 2.0);
        v.frozenLayers.insert(database.layerZero());
        v.frozenLayers.insert(database.layerTableId());
    }
    {
        KoDbAuditInfo info;
        // The first audit may report but not repair, so the negative increment must still be there
        // afterwards. The viewport is opened only for reading here, and for writing in the
        // repairing audit below.
        info.setFixErrors(false);
        info.setAuditPass(KoDbAuditInfo::PASS2);
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
        EXPECT_EQ(viewport->audit(&info), Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(viewport->gridIncrement().x, -1.0);
    }
    KoDbAuditInfo info;
    info.setFixErrors(true);
    info.setAuditPass(KoDbAuditInfo::PASS2);
    KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
    EXPECT_EQ(viewport->audit(&info), Tarn::eFixedAllErrors);
    // The height of 1e-12 counts as flat. Width and height are replaced together: the width of 10,
    // though usable by itself, also becomes 1.
    EXPECT_EQ(viewport->width(), 1.0);
    EXPECT_EQ(viewport->height(), 1.0);
    EXPECT_EQ(viewport->viewDirection(), KoGeVector3d(0.0, 0.0, 1.0));
    EXPECT_EQ(viewport->gridIncrement().x, 0.0);
    // The repair of the frozen layers is selective: the true layer stays frozen and only the id of
    // the table is taken out.
    EXPECT_TRUE(viewport->isLayerFrozenInViewport(database.layerZero()));
    EXPECT_FALSE(viewport->isLayerFrozenInViewport(database.layerTableId()));
    EXPECT_GE(info.numErrors(), 4);
}

#include <kodb/symbols/layers/layer_table.h>

TEST(Viewports, LayerOverridesAreCopiedFromAnotherViewport)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    addViewport(database); // the sheet
    const KoDbObjectId source = addViewport(database);
    const KoDbObjectId target = addViewport(database);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(database.layerZero(), KoDb::kForWrite);
        // The layer gets two overrides for two different viewports: a colour for the source and a
        // line weight for the target. The copy below is meant to bring the first over and to
        // remove the second.
        ASSERT_EQ(layer->setColor(red, source), Tarn::eOk);
        ASSERT_EQ(layer->setLineWeight(KoDb::kLnWt050, target), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbViewport> viewport(target, KoDb::kForWrite);
        KoDbImpViewport& v = *viewport->viewportImp();
        // A null source is refused before anything is touched, so the copy in the next line starts
        // from the target's own overrides.
        EXPECT_EQ(v.copyLayerOverrides(KoDbObjectId::kNull), Tarn::eNullObjectId);
        ASSERT_EQ(v.copyLayerOverrides(source), Tarn::eOk);
        // The single-layer calls are strict where the list call is not: adding a layer that is
        // already frozen answers eDuplicateKey, and removing an id that is not in the list answers
        // eKeyNotFound.
        EXPECT_EQ(v.addLayerToFreezeList(database.layerZero()), Tarn::eOk);
        EXPECT_EQ(v.addLayerToFreezeList(database.layerZero()), Tarn::eDuplicateKey);
        EXPECT_EQ(v.removeLayerFromFreezeList(database.layerTableId()), Tarn::eKeyNotFound);
        ASSERT_EQ(viewport->setHeight(1.0), Tarn::eOk);
        // Standard scale 12 with a height of 1 gives a view height of 100, so it stands for 1 to
        // 100. The height stays and the view height follows, as with a custom scale.
        ASSERT_EQ(viewport->setStandardScale(12), Tarn::eOk);
        EXPECT_EQ(viewport->viewHeight(), 100.0);
        EXPECT_EQ(viewport->standardScale(), 12);
        EXPECT_EQ(viewport->setStandardScale(1), Tarn::eInvalidInput);
    }
    KoDbObjectPointer<KoDbLayerTableRecord> layer(database.layerZero(), KoDb::kForRead);
    bool overridden = false;
    // Colour index 1 is the one set for the source. The line weight that the target had of its own
    // is no longer an override, so the copy replaces the target's overrides and does not merge the
    // two sets.
    EXPECT_EQ(layer->color(target, overridden).colorIndex(), 1);
    EXPECT_TRUE(overridden);
    (void)layer->lineWeight(target, overridden);
    EXPECT_FALSE(overridden);
}

#include <kodb/objects/layouts/layout_manager.h>

TEST(Viewports, EachLayoutNumbersItsViewportsInATableOfItsOwn)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    addViewport(database); // the sheet of Layout1
    const KoDbObjectId first = addViewport(database);
    // The table that a database names is that of its current layout. It changes when another
    // layout becomes current and must be the same again after the way back.
    const KoDbObjectId firstTable = KoDbVXTable::tableIdIn(database);
    KoDbLayoutManager& manager = *kodbLayoutManager();
    KoDbObjectId second;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
        // The dictionary is open only within this scope, so it is closed again before the current
        // layout is switched.
        ASSERT_EQ(layouts->getAt(u"Layout2", second), Tarn::eOk);
    }
    ASSERT_EQ(manager.setCurrentLayoutId(second, &database), Tarn::eOk);
    EXPECT_NE(KoDbVXTable::tableIdIn(database), firstTable);
    // The layout that has just become current has no viewports yet, so addViewport marks this one
    // as the sheet's own, although the drawing already holds two on the other sheet.
    const KoDbObjectId other = addViewport(database);
    {
        KoDbObjectPointer<KoDbViewport> viewport(other, KoDb::kForRead);
        EXPECT_TRUE(viewport->viewportImp()->isPaperSpaceViewport());
    }
    KoDbObjectId firstLayout;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
        ASSERT_EQ(layouts->getAt(u"Layout1", firstLayout), Tarn::eOk);
    }
    ASSERT_EQ(manager.setCurrentLayoutId(firstLayout, &database), Tarn::eOk);
    EXPECT_EQ(KoDbVXTable::tableIdIn(database), firstTable);
    KoDbObjectPointer<KoDbViewport> viewport(first, KoDb::kForRead);
    // Switching away and back must not number the viewports afresh: the second one of Layout1
    // still has number 2.
    EXPECT_EQ(viewport->viewportImp()->vxIndex(), 2);
}

#include <kodb/symbols/views/view_table.h>

TEST(Viewports, ViewsAreMadeFromViewports)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    addViewport(database); // the sheet
    const KoDbObjectId id = addViewport(database);
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        ASSERT_EQ(viewport->setCenterPoint(KoGePoint3d(10.0, 5.0, 0.0)), Tarn::eOk);
        ASSERT_EQ(viewport->setWidth(20.0), Tarn::eOk);
        ASSERT_EQ(viewport->setHeight(10.0), Tarn::eOk);
        ASSERT_EQ(viewport->setViewHeight(5.0), Tarn::eOk);
    }
    KoDbObjectId first;
    // The same name is asked for twice. The first view keeps it, and the second is stored as
    // Detail(2) instead of being refused or replacing the first.
    ASSERT_EQ(kodbCreateViewByViewport(&database, id, u"Detail", u"Sheets", KoDbObjectId::kNull, first), Tarn::eOk);
    KoDbObjectId second;
    ASSERT_EQ(kodbCreateViewByViewport(&database, id, u"Detail", nullptr, KoDbObjectId::kNull, second), Tarn::eOk);
    KoDbObjectPointer<KoDbViewTableRecord> framed(second, KoDb::kForWrite);
    const char16_t* name = nullptr;
    ASSERT_EQ(framed->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Detail(2)");
    // A view made from a viewport frames the viewport's rectangle on the sheet: 20 wide around
    // (10, 5).
    EXPECT_EQ(framed->width(), 20.0);
    EXPECT_EQ(framed->centerPoint(), KoGePoint2d(10.0, 5.0));
    ASSERT_EQ(framed->setParametersFromViewport(id), Tarn::eOk);
    // Taking the parameters from the viewport gives what is seen through it instead. The height is
    // the view height, 5, and the width keeps the proportions of the rectangle: 5 * 20 / 10 = 10.
    EXPECT_EQ(framed->width(), 10.0);
    EXPECT_EQ(framed->height(), 5.0);
}

TEST(Viewports, AViewportPlotsWithItsLayoutsStyleSheetUnlessToldOtherwise)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(viewport->ownerId(), KoDb::kForRead);
        KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForWrite);
        ASSERT_EQ(layout->plotSettingsImp()->setCurrentStyleSheet(u"grey.ctb"), Tarn::eOk);
    }
    const char16_t* name = nullptr;
    // The viewport has no style sheet of its own, so the layout's name is the answer. A name given
    // as the third argument comes before it, and a null viewport is reported with a status.
    ASSERT_EQ(kodbEffectivePlotStyleSheet(viewport.object(), name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"grey.ctb");
    ASSERT_EQ(kodbEffectivePlotStyleSheet(viewport.object(), name, u"mono.ctb"), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"mono.ctb");
    EXPECT_EQ(kodbEffectivePlotStyleSheet(nullptr, name), Tarn::eNullObjectPointer);
}

TEST(Viewports, AViewBlockInExtendedDataBecomesTheView)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
    const double target[3] = {1.0, 2.0, 3.0};
    const double direction[3] = {0.0, 0.0, 1.0};
    // koutBuildList takes pairs of a group and a value until the closing 0, and points are handed
    // over as arrays of three doubles. The list stops after the twist of 0.5 and the view height
    // of 7, without the brace that would end the block, to show how a short block is treated.
    resbufPointer block(koutBuildList(1001, u"TARN", 1000, u"MVIEW", 1002, u"{", 1070, 16, 1010, target, 1010,
                                      direction, 1040, 0.5, 1040, 7.0, 0));
    ASSERT_NE(block.get(), nullptr);
    ASSERT_EQ(viewport->setXData(block.get()), Tarn::eOk);
    // The block ends after the view height: what it holds is taken, the rest keeps its value.
    EXPECT_EQ(viewport->viewTarget(), KoGePoint3d(1.0, 2.0, 3.0));
    EXPECT_EQ(viewport->twistAngle(), 0.5);
    EXPECT_EQ(viewport->viewHeight(), 7.0);
    // The lens length would come later in the block, so it keeps the 0 of a fresh viewport.
    EXPECT_EQ(viewport->lensLength(), 0.0);
    resbufPointer left(viewport->KoDbEntity::xData(u"TARN"));
    // A block that was taken over is not stored as well. What is left is nothing at all or the
    // application's name alone, a single item without a successor.
    EXPECT_TRUE(!left.get() || !left.get()->rbnext);
}

TEST(Viewports, AnExchangeFileGivesEachViewportOneRecord)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId sheet = addViewport(database);
    const KoDbObjectId second = addViewport(database);
    const std::u16string name = (std::filesystem::temp_directory_path() / "kodb-viewport-records.ztx").u16string();
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    std::filesystem::remove(std::filesystem::path(name));
    std::int32_t withViewports = 0;
    {
        KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(back), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        KoDbVXTableIterator* iterator = nullptr;
        // The iterator is allocated for the caller, who deletes it below, before the table goes
        // out of scope.
        ASSERT_EQ(table->newIterator(iterator), Tarn::eOk);
        for (; !iterator->done(); iterator->step()) {
            // getRecord hands out an opened record, so each turn of the loop has to close the one
            // it received.
            KoDbVXTableRecord* record = nullptr;
            if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            // A table can also hold a record that belongs to no viewport, so only records that
            // name one are counted.
            if (!record->viewportId().isNull())
                ++withViewports;
            (void)record->close();
        }
        delete iterator;
    }
    // Two viewports must give two such records. More would mean that the read made new records
    // beside those that came with the file.
    EXPECT_EQ(withViewports, 2);
    KoDbObjectId backSheet;
    KoDbObjectId backSecond;
    ASSERT_EQ(back.getKoDbObjectId(backSheet, false, sheet.handle()), Tarn::eOk);
    ASSERT_EQ(back.getKoDbObjectId(backSecond, false, second.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbViewport> first(backSheet, KoDb::kForRead);
    KoDbObjectPointer<KoDbViewport> other(backSecond, KoDb::kForRead);
    EXPECT_TRUE(first->viewportImp()->isPaperSpaceViewport());
    EXPECT_EQ(other->viewportImp()->vxIndex(), 2);
}

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>

TEST(Viewports, TheViewsOfTheAnnotationScalesNameTheViewportsWithScales)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    addViewport(database); // the sheet
    const KoDbObjectId id = addViewport(database);
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        // The views of the scales follow from the viewports that carry a scale; only this viewport
        // has been given one here, and its id is what the loop looks for.
        ASSERT_EQ(viewport->setAnnotationScale(database.cannoscaleId()), Tarn::eOk);
    }
    KoDbObjectContextCollection* views =
        database.objectContextManager()->contextCollection(KoString(u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION"));
    ASSERT_NE(views, nullptr);
    std::unique_ptr<KoDbObjectContextCollectionIterator> iterator(views->newIterator());
    ASSERT_EQ(iterator->start(), Tarn::eOk);
    bool found = false;
    for (; !iterator->done(); iterator->next()) {
        KoDbObjectContext* context = nullptr;
        ASSERT_EQ(iterator->getContext(context), Tarn::eOk);
        // Each context that the iterator gives out belongs to the caller. Holding it in a smart
        // pointer inside the loop frees it at the end of every turn, whether or not it is a view
        // of a scale.
        std::unique_ptr<KoDbObjectContext> owned(context);
        // The cast leaves other kinds of context aside, and found is only ever raised, so a later
        // view of another viewport does not undo a hit.
        if (const auto* view = KoDbAnnotationScaleView::cast(context))
            found = found || view->viewportId() == id;
    }
    EXPECT_TRUE(found);
}

TEST(Viewports, TheUcsResetAndARefusedVisualStyleAreUndoneOrLeaveNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        ASSERT_EQ(
            viewport->setUcs(KoGePoint3d(5.0, 0.0, 0.0), KoGeVector3d(0.0, 1.0, 0.0), KoGeVector3d(-1.0, 0.0, 0.0)),
            Tarn::eOk);
        const KoDbObjectId style = viewport->visualStyle();
        // A layer is no visual style, so the call is refused by class. The style that was set
        // before must still be there, since a refused call may not leave a null or half-set value.
        EXPECT_EQ(viewport->setVisualStyle(database.layerZero()), Tarn::eNotThatKindOfClass);
        EXPECT_EQ(viewport->visualStyle(), style);
    }
    // Undo starts after the coordinate system was set, so taking back the reset has to lead to the
    // origin (5, 0, 0) and not to the world origin.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        ASSERT_EQ(viewport->setUcsToWorld(), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    ASSERT_EQ(viewport->getUcs(origin, x, y), Tarn::eOk);
    EXPECT_EQ(origin, KoGePoint3d(5.0, 0.0, 0.0));
}

// Hears which scale a viewport reported, and whether as newly set.
class ScaleListener : public KoDbAnnotationScaleReactor
{
public:
    void annotationScaleChanged(const KoDbDatabase*, const KoDbViewport* viewport, const KoDbAnnotationScale* scale,
                                bool initializing) override
    {
        // A report without a viewport or a scale is left out, so the list holds only reports that
        // name a scale set on a viewport. The entries stay in the order in which they were heard.
        if (viewport && scale)
            heard.emplace_back(scale->imp()->scaleId(), initializing);
    }
    std::vector<std::pair<KoDbObjectId, bool>> heard;
};

// A viewport tells the annotation-scale reactors of a scale set on it when it closes: as newly set the first
// time, as changed later, not at all when the scale stays; an undo tells them of the scale it brought back. A
// record of the scale that cannot be read is refused.
TEST(Viewports, TheReactorsHearOfTheScaleWhenTheViewportCloses)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId id = addViewport(database);
    const KoDbObjectId first = database.cannoscaleId();
    KoDbObjectId second;
    {
        KoDbObjectPointer<KoDbDictionary> scales(database.scaleListDictionaryId(), KoDb::kForRead);
        ASSERT_EQ(scales.status(), Tarn::eOk);
        std::unique_ptr<KoDbDictionaryIterator> walk(scales->newIterator());
        // The walk goes on while the scale found is null or equal to the first one, so it stops at
        // the first entry that differs. If the list held a single scale, second would end up equal
        // to first and the check below would stop the test.
        for (; !walk->done() && (second.isNull() || second == first); walk->next())
            second = walk->objectId();
    }
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_NE(first, second);
    ScaleListener listener;
    ASSERT_TRUE(kodbAddAnnotationScaleReactor(&listener));
    // The list of reports must be empty before each call, because the lambda checks that nothing
    // is heard while the viewport is still open. The report comes when the object pointer closes
    // the viewport at the end of the lambda.
    const auto setScale = [&](KoDbObjectId scale) {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        EXPECT_EQ(viewport->setAnnotationScale(scale), Tarn::eOk);
        EXPECT_TRUE(listener.heard.empty());
    };
    using Heard = std::vector<std::pair<KoDbObjectId, bool>>;
    // The flag tells a first scale from a change: true here, where the viewport had none, and
    // false for the second scale. Setting the same scale again gives no report at all.
    setScale(first);
    EXPECT_EQ(listener.heard, (Heard{{first, true}}));
    listener.heard.clear();
    setScale(second);
    EXPECT_EQ(listener.heard, (Heard{{second, false}}));
    listener.heard.clear();
    setScale(second);
    EXPECT_TRUE(listener.heard.empty());

    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    setScale(first);
    // The report of the change itself is cleared away so that what remains comes from the undo.
    // Only the last entry is compared, which leaves room for further reports on the way.
    listener.heard.clear();
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    ASSERT_FALSE(listener.heard.empty());
    EXPECT_EQ(listener.heard.back(), std::make_pair(second, false));
    listener.heard.clear();

    // Three records that cannot be read: the first begins with another group than 90, the second
    // gives the version 2, and the third has the accepted version 1 but nothing after it, so no
    // scale can be found. The second gets a status of its own because the record is well formed
    // and only of another version.
    const struct
    {
        std::vector<std::pair<short, std::int32_t>> groups;
        Tarn::ErrorStatus expected;
    } records[] = {
        {{{70, 1}}, Tarn::eInvalidResBuf},
        {{{90, 2}}, Tarn::eInvalidZsfVersion},
        {{{90, 1}}, Tarn::eInvalidResBuf},
    };
    for (const auto& record : records) {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        resbuf* chain = nullptr;
        // tail points at the link that has to be filled next. The first item therefore goes into
        // chain itself and each later one into the link of its predecessor, without a special case
        // for an empty list.
        resbuf** tail = &chain;
        for (const auto& [code, value] : record.groups) {
            *tail = koutNewRb(code);
            (*tail)->resval.rlong = value;
            tail = &(*tail)->rbnext;
        }
        // The record is written from the chain, which stays the property of the test and is
        // released right after.
        ASSERT_EQ(kodb::writeSideRecord(*viewport, u"QSDK_XREC_ANNOTATION_SCALE_INFO", *chain), Tarn::eOk);
        (void)koutRelRb(chain);
        EXPECT_EQ(viewport->setAnnotationScale(first), record.expected);
    }
    // Each refused call leaves the scale as it was, so closing the viewport three times gave no
    // report.
    EXPECT_TRUE(listener.heard.empty());

    // A copy of a viewport takes its scale as a set scale: into its record, and the reactors hear of it.
    const KoDbObjectId copyId = addViewport(database);
    // This viewport is in no database and serves only as the source of copyFrom. The list is
    // cleared after its scale was set, so that only the closing of the copy is heard below.
    KoDbViewport source;
    ASSERT_EQ(source.setAnnotationScale(second), Tarn::eOk);
    listener.heard.clear();
    {
        KoDbObjectPointer<KoDbViewport> copy(copyId, KoDb::kForWrite);
        const KoDbCircle circle;
        // An object of another class is refused, and the copy is then made into the same open
        // viewport, which shows that the refusal left it usable.
        EXPECT_EQ(copy->copyFrom(&circle), Tarn::eWrongObjectType);
        ASSERT_EQ(copy->copyFrom(&source), Tarn::eOk);
        resbuf* chain = nullptr;
        // The scale must have been written to the copy's own side record and not only held in
        // memory. readSideRecord hands over a chain that the test releases.
        EXPECT_EQ(kodb::readSideRecord(*copy, u"QSDK_XREC_ANNOTATION_SCALE_INFO", chain), Tarn::eOk);
        (void)koutRelRb(chain);
    }
    // The copy had no scale before, so it reports the scale as newly set, once, when its scope
    // ends.
    EXPECT_EQ(listener.heard, (Heard{{second, true}}));
    // The listener is a local object, so it has to be taken off the list of reactors before it
    // goes away; otherwise the next scale change would call an object that no longer exists.
    ASSERT_TRUE(kodbRemoveAnnotationScaleReactor(&listener));
}

TEST(Viewports, TheAnnotationScaleOutlivesADrawingFile)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    const KoDbObjectId scale = database.cannoscaleId();
    ASSERT_FALSE(scale.isNull());
    {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        // A scale cannot be cleared by giving a null id: the call is refused, and the one after it
        // sets the scale as usual.
        EXPECT_EQ(viewport->setAnnotationScale(KoDbObjectId::kNull), Tarn::eNullObjectId);
        ASSERT_EQ(viewport->setAnnotationScale(scale), Tarn::eOk);
    }
    const std::u16string name = (std::filesystem::temp_directory_path() / "kodb-viewport-scale.zsf").u16string();
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbViewport> read(backId, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    // The scale is compared by handle, as the ids on both sides belong to different databases.
    EXPECT_EQ(read->annotationScale().handle(), scale.handle());
    ASSERT_EQ(read.close(), Tarn::eOk);
    std::filesystem::remove(std::filesystem::path(name));
}

namespace {

// Puts a circle on the current paper space and returns its id with the circle closed, so that it
// can serve as a clip entity there. The circle lies flat on the sheet, with Z as its normal.
KoDbObjectId addCircle(KoDbDatabase& database, const KoGePoint3d& center, double radius)
{
    KoDbObjectId paper;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paper = table->paperSpaceId();
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForWrite);
    auto* circle = new KoDbCircle(center, KoGeVector3d::kZAxis, radius);
    KoDbObjectId id;
    EXPECT_EQ(block->appendKoDbEntity(id, circle), Tarn::eOk);
    EXPECT_EQ(circle->close(), Tarn::eOk);
    return id;
}

TEST(Viewports, AClipEntityIsRegisteredFollowedAndTakesItsViewportWithItWhenErased)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    const KoDbObjectId circleId = addCircle(database, KoGePoint3d(0.0, 0.0, 0.0), 2.0);
    KoDbLayoutManager* manager = kodbLayoutManager();
    kodbHostApplicationServices()->setWorkingDatabase(&database);
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        // Clipping cannot be turned on before an entity is named; the same call succeeds once the
        // circle has been set.
        EXPECT_EQ(viewport->setNonRectClipOn(), Tarn::eInvalidInput);
        ASSERT_EQ(viewport->setWidth(4.0), Tarn::eOk);
        ASSERT_EQ(viewport->setHeight(4.0), Tarn::eOk);
        ASSERT_EQ(viewport->setViewHeight(8.0), Tarn::eOk);
        ASSERT_EQ(viewport->setNonRectClipEntityId(circleId), Tarn::eOk);
        ASSERT_EQ(viewport->setNonRectClipOn(), Tarn::eOk);
    }
    EXPECT_EQ(manager->viewportOfClipEntity(circleId), viewportId);
    // The layout manager keeps the pair of viewport and clip entity and can also be asked by
    // viewport number, which is 2 for the second viewport of the sheet.
    EXPECT_TRUE(manager->isViewportNumberClipped(2));
    // A clip entity counted as frozen does not clip, though the registration remains. Setting the
    // count back to 0 leaves the pair in place for the steps that follow.
    manager->setFrozenClipId(circleId, 1);
    EXPECT_FALSE(manager->isViewportNumberClipped(2));
    manager->setFrozenClipId(circleId, 0);
    // A registration that went astray comes back when the viewport closes.
    kodb::registerViewportClip(database, viewportId, KoDbObjectId::kNull, 2);
    ASSERT_TRUE(manager->viewportOfClipEntity(circleId).isNull());
    {
        // Opening for writing and closing without a change is enough to bring the registration
        // back, so the work hangs on the close and not on a setter.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
    }
    EXPECT_EQ(manager->viewportOfClipEntity(circleId), viewportId);

    // Moving the clip circle to (100, 50) with radius 5 fits the viewport around it, keeping its scale.
    {
        KoDbObjectPointer<KoDbCircle> circle(circleId, KoDb::kForWrite);
        ASSERT_EQ(circle->setCenter(KoGePoint3d(100.0, 50.0, 0.0)), Tarn::eOk);
        ASSERT_EQ(circle->setRadius(5.0), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        EXPECT_EQ(viewport->centerPoint(), KoGePoint3d(100.0, 50.0, 0.0));
        // The circle's radius of 5 makes a box of 10 by 10. The scale was 4 / 8 = 0.5 before, and
        // keeping it needs a view height of 10 / 0.5 = 20. The numbers are compared with a
        // tolerance because the box is computed from a curve.
        EXPECT_NEAR(viewport->width(), 10.0, 1e-9);
        EXPECT_NEAR(viewport->height(), 10.0, 1e-9);
        EXPECT_NEAR(viewport->viewHeight(), 20.0, 1e-9);
    }
    {
        KoDbObjectPointer<KoDbCircle> circle(circleId, KoDb::kForWrite);
        // The bond works in both directions: erasing the circle erases the viewport, and the
        // manager drops the pair. AnErasedViewportTakesItsClipEntityAlongAndBringsItBack covers
        // the other way.
        ASSERT_EQ(circle->erase(), Tarn::eOk);
    }
    EXPECT_TRUE(viewportId.isErased());
    EXPECT_TRUE(manager->viewportOfClipEntity(circleId).isNull());
    // The database is a local declared after the host, so it is destroyed first. Taking it out as
    // the working database keeps the host from pointing at a database that is gone.
    kodbHostApplicationServices()->setWorkingDatabase(nullptr);
}

// A changed viewport of the shown sheet is redrawn when it closes; one of a layout that is not shown is not.
TEST(Viewports, OnlyAViewportOfTheShownSheetIsRedrawn)
{
    kodb::test::TestHost host;
    kodb::test::RedrawRecorder graphics;
    host.setGraphicsServices(&graphics);
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    (void)addViewport(database);
    const KoDbObjectId shown = addViewport(database);
    KoDbObjectId layout;
    KoDbObjectId block;
    // The new layout is made but not switched to, so its viewport exists in the drawing while
    // another sheet is shown.
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Hidden", layout, block, &database), Tarn::eOk);
    KoDbObjectId hidden;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(record->appendKoDbEntity(hidden, viewport), Tarn::eOk);
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    for (const KoDbObjectId id : {shown, hidden}) {
        // The record of redraws is emptied for each viewport, so a redraw of the first cannot
        // count for the second.
        graphics.redrawn.clear();
        {
            KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
            ASSERT_EQ(viewport->setWidth(7.0), Tarn::eOk);
            // The width change and the graphics flag are given alike to both viewports; only the
            // layout they lie on may make the difference.
            viewport->recordGraphicsModified(true);
        }
        // The list may hold other entities that were redrawn, so the test looks for the one id and
        // does not compare the whole list.
        const bool redrawn = std::any_of(graphics.redrawn.begin(), graphics.redrawn.end(),
                                         [id](const KoDbEntity* entity) { return entity->objectId() == id; });
        EXPECT_EQ(redrawn, id == shown);
    }
    // A viewport of the hidden layout that goes leaves that layout without the shown sheet's viewports.
    {
        KoDbObjectPointer<KoDbViewport> viewport(hidden, KoDb::kForWrite);
        ASSERT_EQ(viewport->erase(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbLayout> other(layout, KoDb::kForRead);
        ASSERT_EQ(other.status(), Tarn::eOk);
        const KoArray<KoDbObjectId> listed = other->getViewportArray();
        // When a viewport is erased, its layout's list is made up again. That list must come from
        // the layout's own block and not from the sheet that happens to be shown.
        EXPECT_FALSE(listed.contains(shown));
    }
    host.setWorkingDatabase(nullptr);
    host.setGraphicsServices(nullptr);
}

// A new viewport of a layout that is not current takes its number from that layout's own table, and joins that
// layout's list; the current layout's table is left alone.
TEST(Viewports, ANewViewportOfAnotherLayoutIsNumberedByThatLayoutsTable)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    (void)addViewport(database);
    ASSERT_EQ(kodbLayoutManager()->setCurrentLayout(u"Layout1"), Tarn::eOk);
    const KoDbObjectId firstLayout = kodbCurrentLayoutId(&database);
    KoDbObjectId other;
    KoDbObjectId otherBlock;
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Other", other, otherBlock, &database), Tarn::eOk);
    // Once shown, the layout keeps a table of its own.
    ASSERT_EQ(kodbLayoutManager()->setCurrentLayoutId(other, &database), Tarn::eOk);
    ASSERT_EQ(kodbLayoutManager()->setCurrentLayoutId(firstLayout, &database), Tarn::eOk);
    KoDbObjectId ownTable;
    {
        KoDbObjectPointer<KoDbLayout> layout(other, KoDb::kForRead);
        // The table is read from the layout and not through tableIdIn, which would name the table
        // of the current layout, and Layout1 is current again by now.
        ownTable = layout->layoutImp()->getVXTable();
    }
    ASSERT_FALSE(ownTable.isNull());
    const KoDbObjectId currentTable = KoDbVXTable::tableIdIn(database);
    ASSERT_NE(ownTable, currentTable);
    // Counts all records of a table, those without a viewport included. The totals say little by
    // themselves, so only the difference between before and after is compared.
    const auto countRecords = [](KoDbObjectId tableId) {
        KoDbObjectPointer<KoDbVXTable> table(tableId, KoDb::kForRead);
        KoDbVXTableIterator* iterator = nullptr;
        EXPECT_EQ(table->newIterator(iterator), Tarn::eOk);
        int count = 0;
        for (; !iterator->done(); iterator->step())
            ++count;
        delete iterator;
        return count;
    };
    const int ownBefore = countRecords(ownTable);
    const int currentBefore = countRecords(currentTable);

    KoDbObjectId added;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(otherBlock, KoDb::kForWrite);
        ASSERT_EQ(block.status(), Tarn::eOk);
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(block->appendKoDbEntity(added, viewport), Tarn::eOk);
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    // Exactly one more record in the layout's own table: none for a further sheet viewport, and
    // none by mistake in the table of the current layout.
    EXPECT_EQ(countRecords(ownTable), ownBefore + 1);
    EXPECT_EQ(countRecords(currentTable), currentBefore);
    {
        KoDbObjectPointer<KoDbViewport> viewport(added, KoDb::kForRead);
        const KoDbObjectId record = viewport->viewportImp()->vxRecord;
        ASSERT_FALSE(record.isNull());
        KoDbObjectPointer<KoDbVXTableRecord> entry(record, KoDb::kForRead);
        ASSERT_EQ(entry.status(), Tarn::eOk);
        EXPECT_EQ(entry->viewportId(), added);
        // The link is checked from both ends: the viewport names the record, the record names the
        // viewport, and the record is owned by the other layout's table.
        EXPECT_EQ(entry->ownerId(), ownTable);
    }
    {
        KoDbObjectPointer<KoDbLayout> layout(other, KoDb::kForRead);
        EXPECT_TRUE(layout->getViewportArray().contains(added));
    }
    host.setWorkingDatabase(nullptr);
}

// Erasing a clipped viewport erases its clip entity, and bringing the viewport back brings the entity back; an
// undo of the erasure does the same.
TEST(Viewports, AnErasedViewportTakesItsClipEntityAlongAndBringsItBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    const KoDbObjectId circleId = addCircle(database, KoGePoint3d(0.0, 0.0, 0.0), 2.0);
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setNonRectClipEntityId(circleId), Tarn::eOk);
        ASSERT_EQ(viewport->setNonRectClipOn(), Tarn::eOk);
    }
    const auto eraseViewport = [&](bool erasing) {
        // The third argument lets an erased object be opened. Without it the viewport could not be
        // opened again to be brought back.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite, true);
        ASSERT_EQ(viewport.status(), Tarn::eOk);
        ASSERT_EQ(viewport->erase(erasing), Tarn::eOk);
    };
    eraseViewport(true);
    EXPECT_TRUE(viewportId.isErased());
    EXPECT_TRUE(circleId.isErased());
    // Erasing with false takes the erasure back, and the clip entity must return with the
    // viewport. Otherwise a clipped viewport would come back without its outline.
    eraseViewport(false);
    EXPECT_FALSE(viewportId.isErased());
    EXPECT_FALSE(circleId.isErased());

    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    // The same pair is erased once more, now with undo recording. Here the undo itself has to
    // restore both objects, without a call to erase.
    eraseViewport(true);
    EXPECT_TRUE(circleId.isErased());
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(viewportId.isErased());
    EXPECT_FALSE(circleId.isErased());

    // A clip entity that was given to another viewport stays when this one goes.
    {
        KoDbObjectPointer<KoDbCircle> circle(circleId, KoDb::kForWrite);
        // The circle's tie to the viewport is its persistent reactor. With that removed the circle
        // no longer counts as this viewport's clip, although the viewport was not told, so it must
        // outlive the erasure.
        ASSERT_EQ(circle->removePersistentReactor(viewportId), Tarn::eOk);
    }
    eraseViewport(true);
    EXPECT_FALSE(circleId.isErased());
}

} // namespace

namespace {

// A host that shows the viewports of one drawing's current layout in windows of its own.
struct WindowHost : TarnInternalServices
{
    const KoDbDatabase* shown = nullptr;
    KoViewport* windows = nullptr;
    int viewChanges = 0;
    int memberWrites = 0;
    int updates = 0;
    KoViewport lastView;

    // Windows are given out only for the drawing that is shown. Any other drawing gets a null
    // pointer, and its viewports then answer from their stored fields.
    KoViewport* layoutWindows(const KoDbDatabase* database) override { return database == shown ? windows : nullptr; }
    void recordViewChange(void*, const KoViewport& view, KoViewport*) override
    {
        ++viewChanges;
        // The view is kept as a copy, so a test can look at what was reported even after the
        // window has changed again.
        lastView = view;
    }
    void recordWindowMember(KoViewport*, const void*, std::int32_t) override { ++memberWrites; }
    std::int32_t current = 0;
    bool currentViewportNumber(std::int32_t& number) override
    {
        // A current number of 0 stands for no answer: the number is written, but the result is
        // false and the library has to decide by itself.
        number = current;
        return current != 0;
    }
    bool updateViewportFromWindow(KoDbViewport* viewport, KoViewport* window) override
    {
        ++updates;
        // Brings what the window shows into the stored fields, which is what the library relies on
        // before it files a viewport. The counter lets a test see that it asked once.
        viewport->viewportImp()->copyViewDataFromKoViewport(*window);
        return true;
    }
};

TEST(Viewports, AShownViewportReadsAndWritesItsWindowFirst)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    WindowHost services;
    host.setInternalServices(&services);
    // Two windows form a list, with number 1 at its head and number 2 behind it. The second
    // viewport has to be matched by its number along the links; taking the first window would be
    // wrong.
    KoViewport other;
    other.number = 1;
    KoViewport window;
    window.number = 2;
    window.viewHeight = 40.0;
    window.snapIncrement = KoGeVector2d(0.5, 0.5);
    window.gridMajor = 7;
    other.next = &window;
    services.windows = &other;
    {
        // Another drawing's windows show nothing of this one.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        // The viewport reports -1, the number of a viewport without a window, since the host shows
        // no drawing yet.
        EXPECT_EQ(viewport->number(), -1);
    }
    services.shown = &database;
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        EXPECT_EQ(viewport->number(), 2);
        // The viewport has a view height of its own in its fields, yet the answer is the 40 of the
        // window: while a window exists, the getters read it first.
        EXPECT_EQ(viewport->viewHeight(), 40.0);
        EXPECT_EQ(viewport->gridMajor(), 7);
        // The stored increment is none: the window's serves.
        ASSERT_EQ(viewport->setSnapOn(), Tarn::eOk);
        // The setter reaches the window as well as the stored field. The last checks, made without
        // a window, find snap still on.
        EXPECT_EQ(window.snapOn, 1);
        ASSERT_EQ(viewport->setViewHeight(12.0), Tarn::eOk);
        EXPECT_EQ(window.viewHeight, 12.0);
        // The view height is a change of the view and is reported once, with the new value of 12.
        // Snap, just before it, was not reported as such a change.
        EXPECT_EQ(services.viewChanges, 1);
        EXPECT_EQ(services.lastView.viewHeight, 12.0);
        ASSERT_EQ(viewport->setPerspectiveOn(), Tarn::eOk);
        // Perspective is bit 1 of the window's view mode; masking it leaves the other bits out of
        // the comparison.
        EXPECT_EQ(window.viewMode & 1, 1);
        EXPECT_TRUE(viewport->isPerspectiveOn());
        ASSERT_EQ(viewport->setSnapIsoPair(2), Tarn::eOk);
        EXPECT_EQ(window.isometricPlane, 2);
        ASSERT_EQ(viewport->setGridAdaptive(true), Tarn::eOk);
        EXPECT_EQ(window.gridDisplay & 2, 2);
        EXPECT_GE(services.memberWrites, 3);
        // The count is taken so that the four grid switches can be seen to go out as one write: 9
        // raises it by one, and giving the same 9 again raises it no further.
        const int writes = services.memberWrites;
        ASSERT_EQ(viewport->setGridDisplay(9), Tarn::eOk);
        EXPECT_EQ(window.gridDisplay, 9);
        EXPECT_EQ(viewport->gridDisplay(), 9);
        EXPECT_EQ(services.memberWrites, writes + 1);
        ASSERT_EQ(viewport->setGridDisplay(9), Tarn::eOk);
        EXPECT_EQ(services.memberWrites, writes + 1);
        const KoDbImpViewport* imp = viewport->viewportImp();
        ASSERT_NE(imp->pendingView, nullptr);
        // The pending view keeps the state before the first change and the state after it, 40 and
        // 12, so that a later update can tell what has to be shown anew.
        EXPECT_EQ(imp->pendingView->before.viewHeight, 40.0);
        EXPECT_EQ(imp->pendingView->after.viewHeight, 12.0);
        EXPECT_EQ(imp->pendingView->changeKind, 1);
        EXPECT_TRUE(imp->hasStatus(kodb::kVpViewChanged | kodb::kVpAidsChanged));
    }
    // What the window changed on its own reaches the stored fields before they are filed.
    window.twistAngle = 0.25;
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        BagOutFiler out;
        ASSERT_EQ(viewport->ztxOutFields(&out), Tarn::eOk);
    }
    // Filing is done with the viewport open only for reading, yet the host was asked once to bring
    // the window's view over. That is how the twist of 0.25, set on the window alone, reaches the
    // stored fields.
    EXPECT_EQ(services.updates, 1);
    // An older format keeps the grid values that the window shows, not those last stored.
    window.gridDisplay = 5;
    window.gridMajor = 11;
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        KoDbObjectId replaceId;
        bool exchangeXData = false;
        (void)viewport->decomposeForSave(KoDb::kZsf2004, replaceId, exchangeXData);
        for (const auto& [section, value] : {std::pair{u"GRIDDISPLAY", 5}, std::pair{u"GRIDMAJOR", 11}}) {
            resbuf* chain = nullptr;
            // The values that an older format has no place for are parked in named sections by
            // decomposeForSave. yankSection takes a section out of the object and hands over the
            // chain, which the test releases in each turn.
            ASSERT_EQ(KoXrecRoundTrip::yankSection(chain, viewport.object(), section), KoXrecRoundTrip::eOk);
            ASSERT_NE(chain, nullptr);
            EXPECT_EQ(chain->resval.rint, value);
            (void)koutRelRb(chain);
        }
    }
    // The window is given back its earlier grid values before it is taken away, so the 5 and 11
    // serve the older format's check alone.
    window.gridDisplay = 9;
    window.gridMajor = 7;
    // With no window left, the getters fall back on the stored fields. Everything set through the
    // window, and the twist carried over when filing, must be found there.
    services.windows = nullptr;
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        EXPECT_EQ(viewport->number(), -1);
        EXPECT_EQ(viewport->twistAngle(), 0.25);
        EXPECT_EQ(viewport->viewHeight(), 12.0);
        EXPECT_TRUE(viewport->isSnapOn());
        EXPECT_EQ(viewport->snapIsoPair(), 2);
        // The copy back gives a window the stored values.
        KoViewport fresh;
        viewport->copyViewDataToKoViewport(fresh);
        EXPECT_EQ(fresh.viewHeight, 12.0);
        // Perspective, the view height and the iso pair go out to a new window in the members they
        // were read from, bit 1 of the view mode included.
        EXPECT_EQ(fresh.viewMode & 1, 1);
        EXPECT_EQ(fresh.isometricPlane, 2);
    }
    // In paper space the host's current viewport says which space is current.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    host.setWorkingDatabase(&database);
    const KoDbObjectId paper = database.currentSpaceId();
    // Number 1 is the sheet itself, so the current space is the paper; a number of another
    // viewport, here 2, means that the user works in the model through it.
    services.current = 2;
    EXPECT_EQ(database.currentSpaceId(), database.imp()->modelSpaceId());
    services.current = 1;
    EXPECT_EQ(database.currentSpaceId(), paper);
    // The host's current viewport names a viewport of the layout, or the sheet's own.
    bool named = false;
    // Null alone does not tell two cases apart, so named does. With 1 the result is null but
    // named, the sheet's own viewport; with 2 it is the viewport's id; with 7 it is null and not
    // named, as no viewport has that number.
    EXPECT_TRUE(kodb::hostCurrentViewport(database, named).isNull());
    EXPECT_TRUE(named);
    services.current = 2;
    EXPECT_EQ(kodb::hostCurrentViewport(database, named), viewportId);
    services.current = 7;
    EXPECT_TRUE(kodb::hostCurrentViewport(database, named).isNull());
    EXPECT_FALSE(named);
    // A change of the current viewport makes its annotation scale current; one without takes CANNOSCALE.
    services.current = 2;
    database.imp()->setCurrentViewportChanged(true);
    KoDbObjectContextCollection* scales = database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    // The change is only flagged; it is carried out when the current scale is asked for, and
    // asking clears the flag. The viewport had no scale of its own, so it ends with that of
    // CANNOSCALE.
    std::unique_ptr<KoDbObjectContext> current(scales->currentContext(nullptr));
    EXPECT_FALSE(database.imp()->currentViewportChanged());
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        EXPECT_EQ(viewport->annotationScale(), database.cannoscaleId());
    }
    host.setWorkingDatabase(nullptr);
    // services is a local that is destroyed before the database and the host, so it must be taken
    // out before the end of the test; later calls would reach an object that is gone.
    host.setInternalServices(nullptr);
}

} // namespace

namespace {

// A view record for a viewport to show as its sheet view.
KoDbObjectId addSheetView(KoDbDatabase& database)
{
    // getSymbolTable hands over an open table, which has to be closed by hand here, as no object
    // pointer holds it.
    KoDbViewTable* views = nullptr;
    EXPECT_EQ(database.getSymbolTable(views, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId id = kodb::test::addNamedRecord<KoDbViewTableRecord>(*views, u"Sheet");
    EXPECT_EQ(views->close(), Tarn::eOk);
    return id;
}

TEST(Viewports, SheetSetAssociationsLiveInTheExtensionDictionary)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    const KoDbObjectId viewId = addSheetView(database);
    ASSERT_FALSE(viewId.isNull());
    KoDbObjectId labelId;
    {
        KoDbBlockTable* blocks = nullptr;
        ASSERT_EQ(database.getSymbolTable(blocks, KoDb::kForWrite), Tarn::eOk);
        auto* block = new KoDbBlockTableRecord;
        ASSERT_EQ(block->setName(u"Label"), Tarn::eOk);
        // Adding the block gives it to the table but leaves it open, so the block and the table
        // are both closed before the viewport uses the label.
        ASSERT_EQ(blocks->add(labelId, block), Tarn::eOk);
        ASSERT_EQ(block->close(), Tarn::eOk);
        ASSERT_EQ(blocks->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
    ASSERT_EQ(viewport->setWidth(10.0), Tarn::eOk);
    ASSERT_EQ(viewport->setHeight(10.0), Tarn::eOk);
    KoDbObjectId got;
    // Each association has its own status when nothing is set, so a caller can tell an absent
    // label from an absent view without looking at the id.
    EXPECT_EQ(viewport->getLabelBlock(got), Tarn::eNoLabelBlock);
    EXPECT_EQ(viewport->getSheetView(got), Tarn::eNoViewAssociation);
    // A block is no view, so it is refused as a sheet view. The association stays empty and the
    // next call sets the proper view.
    EXPECT_EQ(viewport->setSheetView(labelId), Tarn::eInvalidObjectId);
    ASSERT_EQ(viewport->setSheetView(viewId), Tarn::eOk);
    // An empty label block: the sheet view covers the viewport with 6 % on every side.
    ASSERT_EQ(viewport->setLabelBlock(labelId), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForRead);
        // The margin is 6 % of 10, that is 0.6, and it counts on both sides: 10 + 2 * 0.6 = 11.2.
        EXPECT_NEAR(view->width(), 11.2, 1e-9);
        EXPECT_NEAR(view->height(), 11.2, 1e-9);
    }
    ASSERT_EQ(viewport->getSheetView(got), Tarn::eOk);
    EXPECT_EQ(got, viewId);
    // The associations are separate entries: taking the sheet view out leaves the label block in
    // place.
    ASSERT_EQ(viewport->removeSheetView(), Tarn::eOk);
    EXPECT_EQ(viewport->getSheetView(got), Tarn::eNoViewAssociation);
    ASSERT_EQ(viewport->getLabelBlock(got), Tarn::eOk);
    EXPECT_EQ(got, labelId);

    KoDbXrefObjectId model;
    ASSERT_EQ(model.setLocalId(viewId), Tarn::eOk);
    ASSERT_EQ(viewport->setModelView(model), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        // The view is changed after it was tied to the viewport, and within a scope that closes
        // it. The viewport takes the new values only on syncModelView; the height of the view
        // becomes the view height.
        view->setHeight(33.0);
        view->setTarget(KoGePoint3d(1.0, 2.0, 3.0));
    }
    ASSERT_EQ(viewport->syncModelView(), Tarn::eOk);
    EXPECT_EQ(viewport->viewHeight(), 33.0);
    EXPECT_EQ(viewport->viewTarget(), KoGePoint3d(1.0, 2.0, 3.0));
    KoDbXrefObjectId back;
    ASSERT_EQ(viewport->getModelView(back), Tarn::eOk);
    EXPECT_TRUE(back == model);
    ASSERT_EQ(viewport->removeModelView(), Tarn::eOk);
    // Without an association there is nothing to follow, so the call answers with a status. The
    // values taken before are not checked again here.
    EXPECT_EQ(viewport->syncModelView(), Tarn::eNoViewAssociation);

    KoGiToneOperatorParameters tone;
    tone.setChromaticAdaptation(true);
    ASSERT_EQ(viewport->setToneOperatorParameters(tone), Tarn::eOk);
    KoGiToneOperatorParameters read;
    // read is a second object with values of its own, so the flag found in it can only have come
    // out of the viewport.
    ASSERT_EQ(viewport->toneOperatorParameters(read), Tarn::eOk);
    EXPECT_TRUE(read.chromaticAdaptation());
}

// An erased label block or sheet view leaves the viewport's associations, and comes back into them unerased.
TEST(Viewports, AnErasedLabelBlockOrSheetViewLeavesTheAssociations)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    const KoDbObjectId viewId = addSheetView(database);
    ASSERT_FALSE(viewId.isNull());
    const KoDbObjectId labelId = kodb::test::addBlock(database, u"Label");
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setSheetView(viewId), Tarn::eOk);
        ASSERT_EQ(viewport->setLabelBlock(labelId), Tarn::eOk);
    }
    // Erases an object or brings it back. The flag for opening erased objects is needed for the
    // second use, and the general object type lets it serve for the label block, the view and the
    // viewports alike.
    const auto erase = [](KoDbObjectId id, bool erasing) {
        KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite, true);
        ASSERT_EQ(object.status(), Tarn::eOk);
        ASSERT_EQ(object->erase(erasing), Tarn::eOk);
    };
    const auto associations = [&] {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        KoDbObjectId label;
        KoDbObjectId sheet;
        // An association counts only if the call succeeds and gives the very id that was set, so
        // an entry that points at something else reads as false.
        const bool hasLabel = viewport->getLabelBlock(label) == Tarn::eOk && label == labelId;
        const bool hasSheet = viewport->getSheetView(sheet) == Tarn::eOk && sheet == viewId;
        return std::make_pair(hasLabel, hasSheet);
    };
    EXPECT_EQ(associations(), std::make_pair(true, true));
    erase(labelId, true);
    EXPECT_EQ(associations(), std::make_pair(false, true));
    erase(viewId, true);
    EXPECT_EQ(associations(), std::make_pair(false, false));
    erase(labelId, false);
    EXPECT_EQ(associations(), std::make_pair(true, false));
    erase(viewId, false);
    EXPECT_EQ(associations(), std::make_pair(true, true));

    // An erased viewport lets go of both; the sheet view goes with it unless another viewport shows it.
    const KoDbObjectId otherId = addViewport(database);
    {
        KoDbObjectPointer<KoDbViewport> other(otherId, KoDb::kForWrite);
        ASSERT_EQ(other->setSheetView(viewId), Tarn::eOk);
    }
    erase(viewportId, true);
    // Two viewports show the view at this point. Erasing one of them may not take the view from
    // the other.
    EXPECT_FALSE(viewId.isErased());
    erase(viewportId, false);
    // Bringing a viewport back does not bring its associations back, unlike the label block and
    // the view, which return to a viewport that stayed. Both have to be set again below.
    EXPECT_EQ(associations(), std::make_pair(false, false));
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setSheetView(viewId), Tarn::eOk);
        ASSERT_EQ(viewport->setLabelBlock(labelId), Tarn::eOk);
    }
    erase(otherId, true);
    EXPECT_FALSE(viewId.isErased());
    erase(viewportId, true);
    // The view goes only with the last viewport that shows it: it outlived otherId because
    // viewportId still showed it, and now nobody does. The label block is never taken along.
    EXPECT_TRUE(viewId.isErased());
    EXPECT_FALSE(labelId.isErased());
}

} // namespace

namespace {

// A 2 x 2 bitmap of 24 bits: two rows padded to 8 bytes each behind the 40-byte header.
std::vector<std::uint8_t> smallBitmap()
{
    kodb::platform::BitmapInfoHeader header;
    header.width = 2;
    header.height = 2;
    header.bitCount = 24;
    const auto stored = header.toBytes();
    std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
    // A row of 2 pixels takes 2 * 3 = 6 bytes and is padded to 8, so two rows are 16 bytes, and
    // the bitmap has 40 + 16 = 56. The bytes count from 0 to 15, so a shifted or shortened copy
    // would show.
    for (std::uint8_t i = 0; i < 16; ++i)
        bytes.push_back(i);
    return bytes;
}

TEST(Viewports, AThumbnailKeepsTheBytesItsHeaderGives)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId viewportId = addViewport(database);
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
    // The pointer starts out as something other than null, so the check proves that getThumbnail
    // sets it when there is no thumbnail, while still answering eOk.
    const void* read = &database;
    ASSERT_EQ(viewport->getThumbnail(read), Tarn::eOk);
    EXPECT_EQ(read, nullptr);

    std::vector<std::uint8_t> bitmap = smallBitmap();
    const std::vector<std::uint8_t> expected = bitmap;
    bitmap.push_back(0xEE); // past what the header gives: not stored
    ASSERT_EQ(viewport->setThumbnail(bitmap.data()), Tarn::eOk);
    std::int32_t size = 0;
    char* stored = nullptr;
    ASSERT_EQ(viewport->getBinaryData(u"CRVX_XREC_VPTHUMBNAIL", size, stored), Tarn::eOk);
    // The size is worked out from the header: 57 bytes are in the buffer, but only 56 belong to
    // the bitmap. A raw pointer carries no length, so the header is the sole source for it.
    EXPECT_EQ(size, static_cast<std::int32_t>(expected.size()));
    // getBinaryData allocates the buffer for the caller, who frees it with the array form of
    // delete.
    delete[] stored;
    ASSERT_EQ(viewport->getThumbnail(read), Tarn::eOk);
    ASSERT_NE(read, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(read);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + expected.size()), expected);

    std::vector<std::uint8_t> broken = smallBitmap();
    // Byte 14 is the low byte of the bit count: it follows the header's size, width and height of
    // four bytes each and the two bytes for the planes. The 24 becomes 7 and the size can no
    // longer be worked out.
    broken[14] = 7; // a bit count no bitmap has
    EXPECT_EQ(viewport->setThumbnail(broken.data()), Tarn::eInvalidInput);
    // Stored bytes cut short of what their header claims are refused on reading.
    ASSERT_EQ(viewport->setBinaryData(u"CRVX_XREC_VPTHUMBNAIL", 50, reinterpret_cast<const char*>(expected.data())),
              Tarn::eOk);
    // 50 bytes hold the whole 40-byte header but only 10 of the 16 pixel bytes. The header still
    // promises 56, so the read is refused and the pointer is set back to null instead of leading
    // to a short buffer.
    EXPECT_EQ(viewport->getThumbnail(read), Tarn::eInvalidInput);
    EXPECT_EQ(read, nullptr);

    // A null pointer removes the thumbnail, after which the viewport reads as one that never had
    // any.
    ASSERT_EQ(viewport->setThumbnail(nullptr), Tarn::eOk);
    ASSERT_EQ(viewport->getThumbnail(read), Tarn::eOk);
    EXPECT_EQ(read, nullptr);
}

struct ViewportTraits : kodb::test::NullTraits<KoGiViewportTraits2>
{
    // The three overrides keep what they are given; the base takes the place of the other calls.
    // The starting values, a null style, brightness 0 and false, differ from what the test
    // expects, so a call that does not come is noticed.
    void setVisualStyle(KoDbObjectId id) override { style = id; }
    void setBrightness(double value) override { brightness = value; }
    void setToneOperatorParameters(const KoGiToneOperatorParameters& params) override
    {
        chromatic = params.chromaticAdaptation();
    }
    KoDbObjectId style;
    double brightness = 0.0;
    bool chromatic = false;
};

TEST(Viewports, ViewportTraitsTakeWhatTheModelIsShownWith)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
    ASSERT_EQ(viewport->setBrightness(3.0), Tarn::eOk);
    KoGiToneOperatorParameters tone;
    tone.setChromaticAdaptation(true);
    ASSERT_EQ(viewport->setToneOperatorParameters(tone), Tarn::eOk);
    ViewportTraits traits;
    (void)viewport->setAttributes(&traits);
    EXPECT_EQ(traits.style, viewport->visualStyle());
    // The style is also checked against null, since the comparison before it would hold if both
    // sides were null.
    EXPECT_FALSE(traits.style.isNull());
    EXPECT_EQ(traits.brightness, 3.0);
    EXPECT_TRUE(traits.chromatic);
}

} // namespace

namespace {

// A host that shows the current layout and keeps one window per viewport it is asked to show.
struct ShowingHost : TarnInternalServices
{
    const KoDbDatabase* shown = nullptr;
    bool visible = true;
    int created = 0;
    int removed = 0;
    int redraws = 0;
    KoViewport window;
    bool hasWindow = false;

    bool showsLayout(const KoDbDatabase* database) override { return database == shown; }
    KoViewport* layoutWindows(const KoDbDatabase* database) override
    {
        // The single window is given out only once the library has asked for one, so the host
        // behaves as one that has not shown the viewport yet.
        return database == shown && hasWindow ? &window : nullptr;
    }
    bool isSheetAreaVisible(const KoDbDatabase*, const double*, const double*) override { return visible; }
    void createViewportWindow(const KoDbObjectId&) override
    {
        // The window gets the number 2 because the tests that use this host add the sheet's own
        // viewport first and the shown one second. A window with another number would not be
        // matched to it.
        ++created;
        hasWindow = true;
        window.number = 2;
    }
    void removeViewportWindow(KoViewport*) override
    {
        ++removed;
        hasWindow = false;
    }
    void redrawDocument() override { ++redraws; }
};

TEST(Viewports, TheHostShowsAViewportThatIsOnAndOnTheSheet)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    ShowingHost services;
    host.setInternalServices(&services);
    host.setWorkingDatabase(&database);
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        // Model space current: nothing is shown.
        EXPECT_EQ(viewport->viewportImp()->updateActiveStatus(), Tarn::eNotInPaperspace);
    }
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    services.shown = &database;
    {
        // A changed rectangle reaches the host when the viewport closes: it gets a window.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setWidth(4.0), Tarn::eOk);
        ASSERT_EQ(viewport->setHeight(2.0), Tarn::eOk);
    }
    // The rectangle was set by two calls, yet one window is made, since the host is told when the
    // viewport closes.
    EXPECT_EQ(services.created, 1);
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setCenterPoint(KoGePoint3d(10.0, 5.0, 0.0)), Tarn::eOk);
    }
    // The centre (10, 5) with a size of 4 by 2 puts the left edge at 10 - 2 = 8 and the upper edge
    // at 5 + 1 = 6. The window existed already, so it is moved and no new one is made.
    EXPECT_EQ(services.window.sheetMinX, 8.0);
    EXPECT_EQ(services.window.sheetMaxY, 6.0);
    {
        // Turned off, it loses its window.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setOff(), Tarn::eOk);
    }
    EXPECT_EQ(services.removed, 1);
    EXPECT_FALSE(services.hasWindow);
    // A lower bound, because showing, moving and hiding each need a redraw while further ones do
    // no harm.
    EXPECT_GE(services.redraws, 3);
    host.setWorkingDatabase(nullptr);
    host.setInternalServices(nullptr);
}

} // namespace

namespace {

// A host that tells which of its windows is active and records what the library asks of them.
struct HandOverHost : ShowingHost
{
    std::int32_t active = 0;
    std::vector<std::string> calls;

    KoViewport* findViewportWindow(const KoDbDatabase* database, std::int32_t number) override
    {
        // The call is noted before the answer is known, so a search that finds nothing also
        // appears in the list.
        calls.push_back("find " + std::to_string(number));
        return database == shown && window.number == number ? &window : nullptr;
    }
    bool currentViewportNumber(std::int32_t& number) override
    {
        // As in WindowHost, 0 means that the host names no current viewport.
        number = active;
        return active != 0;
    }
    // The list says whether the library passed this host's own window; a question mark stands for
    // any other pointer. Comparing the list of calls then checks the order and the arguments at
    // once.
    void makeWindowCurrent(KoViewport* made) override { calls.push_back(made == &window ? "current" : "current?"); }
    void switchActiveWindow(KoViewport* made) override { calls.push_back(made == &window ? "switch" : "switch?"); }
    void switchActiveWindowBack() override { calls.push_back("back"); }
    void keepActiveWindow(KoViewport* kept) override { calls.push_back(kept == &window ? "keep" : "keep?"); }
};

// When an undo takes a shown viewport away, its window becomes the document's current one and the viewport takes
// the window's view; a window that is not the active one is switched to and back, and the current one restored.
TEST(Viewports, AnUndoneViewportHandsItsWindowToTheDocument)
{
    for (const bool isActive : {false, true}) {
        kodb::test::TestHost host;
        KoDbDatabase database(true, true);
        (void)addViewport(database);
        const KoDbObjectId viewportId = addViewport(database);
        ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
        HandOverHost services;
        host.setInternalServices(&services);
        host.setWorkingDatabase(&database);
        services.shown = &database;
        services.hasWindow = true;
        services.window.number = 2;
        services.window.viewHeight = 33.0;
        services.active = isActive ? 2 : 1;
        KoDbGlobals* globals = kodbCurrentGlobals(&host);
        KoViewport before;
        globals->SetCurrentViewport(&before);
        {
            KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
            // The viewport is erased before undo is switched on and brought back as the recorded
            // command. Undoing that command takes the viewport away, which is the case under test.
            ASSERT_EQ(viewport->erase(), Tarn::eOk);
        }
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
        controller.writeControl(KoDbImpUndoController::kCommand);
        {
            KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite, true);
            ASSERT_EQ(viewport->erase(false), Tarn::eOk);
        }
        // Bringing the viewport back may have called the host as well; only the calls made by the
        // undo are wanted.
        services.calls.clear();
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_TRUE(viewportId.isErased());
        // An active window is made current and kept. One that is not active must also be switched
        // to, and the host is switched back afterwards.
        const std::vector<std::string> expected = isActive
                                                      ? std::vector<std::string>{"find 2", "current", "keep"}
                                                      : std::vector<std::string>{"find 2", "current", "switch", "back"};
        EXPECT_EQ(services.calls, expected) << isActive;
        // The document keeps the new window as its current one if it was active. Otherwise the
        // viewport that was current before has to stand there again.
        EXPECT_EQ(globals->currentViewport(), isActive ? &services.window : &before);
        {
            KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead, true);
            ASSERT_EQ(viewport.status(), Tarn::eOk);
            // The member is read directly and the viewport is opened although erased: the 33 must
            // have been copied from the window into the stored field before the viewport went.
            EXPECT_EQ(viewport->viewportImp()->viewHeight, 33.0);
        }
        // The globals still point at a window or viewport that lives only within this turn of the
        // loop, so the pointer is cleared before they go out of scope, and the services with it.
        globals->SetCurrentViewport(nullptr);
        host.setWorkingDatabase(nullptr);
        host.setInternalServices(nullptr);
    }
}

// Arcs drawn for a document follow the circle zoom of its current viewport; without the host's services the
// installed routine decides.
TEST(Viewports, TheCurrentViewportsCircleZoomSetsTheArcResolution)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbGlobals* globals = getGlobalsOf(&database);
    ASSERT_NE(globals, nullptr);
    KoViewport current;
    globals->SetCurrentViewport(&current);
    const auto fullCircle = [&globals]() {
        KoArray<KoGePoint2d> points;
        // Samples a whole circle of radius 1 around the origin, so the number of points depends
        // only on the resolution in force. The globals are passed along because they name the
        // current viewport.
        EXPECT_EQ(getArcSamplePoints(0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi, false, points, globals), Tarn::eOk);
        return points.length();
    };
    // Without internal services the viewport is not asked: the built-in routine's 36.
    EXPECT_EQ(fullCircle(), 36);
    TarnInternalServices services;
    host.setInternalServices(&services);
    const struct
    {
        std::int16_t circleSides;
        int points;
    } rows[] = {{100, 32}, {400, 64}, {1, 8}, {0, 8}};
    // Four times the circle sides give twice the points, 32 and 64. Very small values end at a
    // floor of 8, so that a circle stays recognisable even with 0.
    for (const auto& row : rows) {
        current.circleSides = row.circleSides;
        EXPECT_EQ(fullCircle(), row.points) << row.circleSides;
    }
    // Without globals there is no document to ask, and the answer is null; with them it is the
    // viewport that was set.
    EXPECT_EQ(services.koGetDocsCurVP(nullptr), nullptr);
    EXPECT_EQ(services.koGetDocsCurVP(globals), &current);
    globals->SetCurrentViewport(nullptr);
    // With no current viewport the built-in count returns, although the internal services are
    // still installed.
    EXPECT_EQ(fullCircle(), 36);
    host.setInternalServices(nullptr);
}

TEST(Viewports, DeviationFollowsTheViewportsDisplay)
{
    KoViewport viewport;
    viewport.displaySize = 2.0;
    viewport.circleSides = 100;
    const KoGePoint3d at(0.0, 0.0, -3.0);
    // The display size of 2 times the given 0.5 makes 1.0, the value from which the cases below
    // start.
    EXPECT_DOUBLE_EQ(kodbViewportDeviation(viewport, kKoGiMaxDevForCurve, at, 0.5), 1.0);
    // Facets divide by the facet resolution.
    EXPECT_DOUBLE_EQ(kodbViewportDeviation(viewport, kKoGiMaxDevForFacet, at, 0.5), 2.0);
    // A finer circle zoom asks for less deviation.
    viewport.circleSides = 400;
    // 400 circle sides against 100 before make the deviation a quarter: 1.0 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(kodbViewportDeviation(viewport, kKoGiMaxDevForCircle, at, 0.5), 0.25);
    // In perspective the distance from the eye along the view axis over the lens scales it.
    viewport.circleSides = 0;
    viewport.viewMode = 1;
    viewport.lensLength = 2.0;
    viewport.eyeDepth = 5.0;
    // The eye is at depth 5 and the point at z = -3, so the distance is 8; over the lens length of
    // 2 that is a factor of 4 on the 1.0. Circle sides of 0 leave the result unscaled.
    EXPECT_DOUBLE_EQ(kodbViewportDeviation(viewport, kKoGiMaxDevForCurve, at, 0.5), 4.0);
    viewport.viewTransform = KoGeMatrix3d::translation(KoGeVector3d(0.0, 0.0, 4.0));
    // The view transform lifts the point from -3 to 1. The distance to the eye falls to 4, and 4 /
    // 2 gives the factor 2. So the depth is measured after the transform.
    EXPECT_DOUBLE_EQ(kodbViewportDeviation(viewport, kKoGiMaxDevForCurve, at, 0.5), 2.0);
    // Never below the minimum.
    viewport.minimumDeviation = 3.0;
    // The same case as before would give 2.0, and the minimum of 3.0 takes its place.
    EXPECT_DOUBLE_EQ(kodbViewportDeviation(viewport, kKoGiMaxDevForCurve, at, 0.5), 3.0);
}

} // namespace

namespace {

// Where the circle sides stand in a chain: the item after the view mode of a "MVIEW" block; -1 without one.
int viewBlockCircleSides(const resbuf* chain)
{
    for (const resbuf* item = chain; item; item = item->rbnext) {
        if (item->restype != 1000 || !item->resval.rstring || std::u16string_view(item->resval.rstring) != u"MVIEW")
            continue;
        const resbuf* at = item;
        // Counted from the name itself, the circle sides are the 13th item after it. The loop
        // stops early at the end of the chain, so a short block leaves a null pointer and no read
        // past the end.
        for (int skip = 0; skip < 13 && at; ++skip)
            at = at->rbnext;
        // -2 means that a block was found but has no group 1070 in that place, which a failing
        // test can tell from -1, no block at all.
        return at && at->restype == 1070 ? at->resval.rint : -2;
    }
    return -1;
}

TEST(Viewports, OlderFormatsAndEntityListsCarryTheViewAsExtendedData)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
    ASSERT_EQ(viewport.status(), Tarn::eOk);
    ASSERT_EQ(viewport->setCircleSides(250), Tarn::eOk);

    // Asked for its "TARN" data, a viewport without any gives exactly the view block; another application's
    // data stay its own, and nothing is stored.
    {
        // The block is built for the answer and begins with group 1001, the application's name.
        // The qualified call further down reads the store itself and finds it empty, so asking has
        // no effect on the viewport.
        resbufPointer reserved(viewport->xData(u"TARN"));
        ASSERT_NE(reserved.get(), nullptr);
        EXPECT_EQ(reserved.get()->restype, 1001);
        EXPECT_EQ(viewBlockCircleSides(reserved.get()), 250);
        resbufPointer other(viewport->xData(u"ACME_NOT_REGISTERED"));
        EXPECT_EQ(other.get(), nullptr);
        resbufPointer stored(viewport->KoDbEntity::xData());
        EXPECT_EQ(stored.get(), nullptr);
    }

    // An entity list carries the block after the viewport's own groups.
    {
        BagOutFiler out;
        ASSERT_EQ(viewport->ztxOut(&out), Tarn::eOk);
        // The smart pointer takes the chain, so the whole list is released at the end of the
        // scope.
        resbufPointer written(out.getResBufChain());
        EXPECT_EQ(viewBlockCircleSides(written.get()), 250);
    }

    // An exchange file of release 14 carries it, a current one does not; the viewport is unchanged by either.
    ASSERT_EQ(viewport.close(), Tarn::eOk);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-viewport-xdata";
    std::filesystem::create_directories(folder);
    for (const auto& [version, carries] : {std::pair{KoDb::kZsfR14, true}, std::pair{KoDb::kZsfCurrent, false}}) {
        SCOPED_TRACE(version);
        const std::filesystem::path path = folder / ("view" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, path.u16string().c_str(), 16, version,
                                      version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent
                                                                   : static_cast<KoDb::MaintenanceReleaseVersion>(0)),
                  Tarn::eOk);
        std::ifstream file(path);
        // The exchange file is read as plain text, so the name of the block can be searched for
        // directly, without the reader turning it back into view fields.
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("MVIEW") != std::string::npos, carries);
        // The block is written once, though the save keeps it in the extended data for its time.
        std::size_t blocks = 0;
        // The search goes on one character after the last hit until none is left. A second block
        // would appear if the one kept for the time of the save were written beside the one built
        // on request.
        for (std::size_t at = text.find("MVIEW"); at != std::string::npos; at = text.find("MVIEW", at + 1))
            ++blocks;
        EXPECT_EQ(blocks, carries ? 1u : 0u);
    }
    std::filesystem::remove_all(folder);
    KoDbObjectPointer<KoDbViewport> after(id, KoDb::kForRead);
    resbufPointer stored(after->KoDbEntity::xData());
    // What the save put into the extended data must have been taken out again, so the store is as
    // empty as before.
    EXPECT_EQ(stored.get(), nullptr);
}

} // namespace

#include <kodb/database/ids/id_mapping.h>

namespace {

KoDbObjectId currentPaperSpaceOf(KoDbDatabase& database)
{
    // Asks the block table each time, because the current paper space changes with the current
    // layout.
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    return table->paperSpaceId();
}

KoArray<KoDbObjectId> viewportsOfSheet(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(currentPaperSpaceOf(database), KoDb::kForRead);
    KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForRead);
    // The list is returned by value, so it stays usable after the layout and the block are closed,
    // and it shows the state at the time of the call.
    return layout->getViewportArray();
}

// The first viewport that a sheet gets, not made as the layout's own, brings the layout's own viewport with it:
// the whole sheet, with a view tall enough for the window's proportions.
TEST(Viewports, TheFirstViewportOfASheetBringsTheSheetsOwn)
{
    kodb::test::TestHost host;
    for (const double ratio : {0.0, 1.0}) {
        SCOPED_TRACE(ratio);
        KoDbDatabase database(true, true);
        (void)database.setPlimmin(KoGePoint2d(2.0, 1.0));
        (void)database.setPlimmax(KoGePoint2d(14.0, 10.0));
        getGlobalsOf(&database)->setPaperSpaceViewRatio(ratio);
        KoDbObjectPointer<KoDbBlockTableRecord> block(currentPaperSpaceOf(database), KoDb::kForWrite);
        auto* detail = new KoDbViewport;
        KoDbObjectId detailId;
        ASSERT_EQ(block->appendKoDbEntity(detailId, detail), Tarn::eOk);
        ASSERT_EQ(detail->close(), Tarn::eOk);
        (void)block.close();
        const KoArray<KoDbObjectId> viewports = viewportsOfSheet(database);
        ASSERT_EQ(viewports.length(), 2);
        // The order of the list is not taken for granted: the sheet's own viewport is whichever of
        // the two is not the one appended here.
        const KoDbObjectId sheetId = viewports[0] == detailId ? viewports[1] : viewports[0];
        KoDbObjectPointer<KoDbViewport> sheet(sheetId, KoDb::kForRead);
        EXPECT_TRUE(sheet->viewportImp()->isPaperSpaceViewport());
        // The sheet's own viewport gets number 1 although it came second, and the appended one
        // gets 2.
        EXPECT_EQ(sheet->viewportImp()->vxIndex(), 1);
        // The limits run from 2 to 14 and from 1 to 10, which gives a size of 12 by 9 and a centre
        // of (8, 5.5).
        EXPECT_EQ(sheet->centerPoint(), KoGePoint3d(8.0, 5.5, 0.0));
        EXPECT_EQ(sheet->width(), 12.0);
        EXPECT_EQ(sheet->height(), 9.0);
        // A ratio of 1 describes a square window. To show the full width of 12 in it the view must
        // be 12 high, more than the sheet's 9. With a ratio of 0 there is nothing to adapt to, and
        // the height of the sheet serves.
        EXPECT_EQ(sheet->viewHeight(), ratio > 0.0 ? 12.0 : 9.0);
        EXPECT_EQ(sheet->viewCenter(), KoGePoint2d(8.0, 5.5));
        EXPECT_EQ(sheet->lensLength(), 50.0);
        EXPECT_EQ(sheet->layerId(), database.layerZero());
        EXPECT_TRUE(sheet->isOn());
        KoDbObjectPointer<KoDbViewport> other(detailId, KoDb::kForRead);
        EXPECT_EQ(other->viewportImp()->vxIndex(), 2);
        EXPECT_FALSE(other->viewportImp()->isPaperSpaceViewport());
        getGlobalsOf(&database)->setPaperSpaceViewRatio(0.0);
    }
}

// While a drawing is read, the sheet's own viewport waits: its record comes first, and a later call, which may
// name no drawing, makes the viewport for it. A reset forgets the waiting record.
TEST(Viewports, ASheetViewportMadeWhileReadingWaitsForItsViewport)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const std::int32_t before = viewportsOfSheet(database).length();
    ASSERT_EQ(kodb::createPSVport(&database, nullptr, nullptr, kodb::kVpFiling), Tarn::eOk);
    // The call has made a record but no viewport yet, so the layout's list has not grown.
    EXPECT_EQ(viewportsOfSheet(database).length(), before);
    // No database is named, so the viewport can only go to the drawing of the waiting record.
    ASSERT_EQ(kodb::createPSVport(nullptr, nullptr, nullptr, kodb::kPsvEndOfRead), Tarn::eOk);
    const KoArray<KoDbObjectId> viewports = viewportsOfSheet(database);
    ASSERT_EQ(viewports.length(), before + 1);
    KoDbObjectPointer<KoDbViewport> made(viewports[viewports.length() - 1], KoDb::kForRead);
    ASSERT_EQ(made.status(), Tarn::eOk);
    KoDbObjectPointer<KoDbVXTableRecord> record(made->viewportImp()->vxTableRecord(), KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    // The viewport takes the record that was waiting and does not get a second one: the record
    // named by the viewport names that viewport in return.
    EXPECT_EQ(record->viewportId(), made->objectId());
    EXPECT_TRUE(record->isOn());
    (void)record.close();
    (void)made.close();

    // An exchange read leaves nothing waiting once it ends.
    ASSERT_EQ(kodb::createPSVport(&database, nullptr, nullptr, kodb::kVpFiling), Tarn::eOk);
    const std::u16string name = (std::filesystem::temp_directory_path() / "kodb-sheet-wait.ztx").u16string();
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    }
    std::filesystem::remove(std::filesystem::path(name));
    // The list has grown by the record left waiting before the exchange, though the file was read
    // into another database. So the end of a read settles what is waiting wherever it belongs.
    EXPECT_EQ(viewportsOfSheet(database).length(), before + 2);

    ASSERT_EQ(kodb::createPSVport(&database, nullptr, nullptr, kodb::kVpFiling), Tarn::eOk);
    ASSERT_EQ(kodb::createPSVport(nullptr, nullptr, nullptr, kodb::kPsvResetPending), Tarn::eOk);
    // After the reset there is nothing to complete. The call still answers eOk, and the list stays
    // at the earlier count plus two.
    ASSERT_EQ(kodb::createPSVport(nullptr, nullptr, nullptr, 0), Tarn::eOk);
    EXPECT_EQ(viewportsOfSheet(database).length(), before + 2);
}

// A copy of a viewport takes a record of its own; the source keeps its record, which still names it.
TEST(Viewports, ACopiedViewportGetsARecordOfItsOwn)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId source = addViewport(database);
    KoDbObjectId sourceRecord;
    {
        KoDbObjectPointer<KoDbViewport> viewport(source, KoDb::kForRead);
        sourceRecord = viewport->viewportImp()->vxTableRecord();
    }
    KoArray<KoDbObjectId> ids;
    ids.append(source);
    KoDbIdMapping map;
    ASSERT_EQ(database.deepCloneObjects(ids, currentPaperSpaceOf(database), map), Tarn::eOk);
    // The pair goes in with only its key, the source's id; compute looks it up in the map and
    // fills in the id of the copy.
    KoDbIdPair pair(source, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map.compute(pair));
    KoDbObjectPointer<KoDbViewport> copy(pair.value(), KoDb::kForRead);
    ASSERT_EQ(copy.status(), Tarn::eOk);
    const KoDbObjectId copyRecord = copy->viewportImp()->vxTableRecord();
    ASSERT_FALSE(copyRecord.isNull());
    EXPECT_NE(copyRecord, sourceRecord);
    EXPECT_TRUE(copy->isOn());
    KoDbObjectPointer<KoDbVXTableRecord> kept(sourceRecord, KoDb::kForRead);
    // The source's record is checked after the copy, because a copy that shared the record could
    // have left its own id there.
    EXPECT_EQ(kept->viewportId(), source);
    KoDbObjectPointer<KoDbVXTableRecord> own(copyRecord, KoDb::kForRead);
    EXPECT_EQ(own->viewportId(), copy->objectId());
}

// The record is set like any other property: undone with the command that set it. The record after the table's
// placeholder marks the layout's own viewport; a copied layout numbers its viewports afresh once it is shown.
TEST(Viewports, TheRecordIsSetUndoablyAndMarksTheLayoutsOwnViewport)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId sheet = addViewport(database);
    const KoDbObjectId second = addViewport(database);
    const auto recordOf = [](KoDbObjectId id) {
        // The viewport is opened and closed within the call, so the lambdas can be used between
        // edits and undo without leaving anything open.
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
        return viewport->viewportImp()->vxTableRecord();
    };
    const auto marked = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
        return viewport->viewportImp()->hasStatus(kodb::kVpPaperSpace);
    };
    const KoDbObjectId sheetRecord = recordOf(sheet);
    const KoDbObjectId ownRecord = recordOf(second);
    ASSERT_FALSE(ownRecord.isNull());
    EXPECT_FALSE(marked(second));

    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbViewport> viewport(second, KoDb::kForWrite);
        // The mark follows from the record: with the sheet's record the viewport counts as the
        // layout's own, and with null the mark is gone and the index is 0.
        viewport->viewportImp()->setVXTableRecordId(sheetRecord);
        EXPECT_TRUE(viewport->viewportImp()->hasStatus(kodb::kVpPaperSpace));
        viewport->viewportImp()->setVXTableRecordId(KoDbObjectId::kNull);
        EXPECT_FALSE(viewport->viewportImp()->hasStatus(kodb::kVpPaperSpace));
        EXPECT_EQ(viewport->viewportImp()->vxIndex(), 0);
        // The sheet's record is set once more so that the command ends in a state that differs
        // from the start. If the undo did nothing, the two checks after it would fail.
        viewport->viewportImp()->setVXTableRecordId(sheetRecord);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(recordOf(second), ownRecord);
    EXPECT_FALSE(marked(second));

    KoDbLayoutManager& manager = *kodbLayoutManager();
    ASSERT_EQ(manager.copyLayout(u"Layout1", u"Copy", &database), Tarn::eOk);
    KoDbObjectId copyId;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
        ASSERT_EQ(layouts->getAt(u"Copy", copyId), Tarn::eOk);
    }
    KoArray<KoDbObjectId> copied;
    {
        KoDbObjectPointer<KoDbLayout> copy(copyId, KoDb::kForRead);
        copied = copy->getViewportArray();
    }
    ASSERT_EQ(copied.length(), 2);
    for (const KoDbObjectId id : copied) {
        // A copied layout starts without records. Keeping those of the source would make two
        // viewports claim one record.
        EXPECT_TRUE(recordOf(id).isNull());
        EXPECT_FALSE(marked(id));
    }
    ASSERT_EQ(manager.setCurrentLayoutId(copyId, &database), Tarn::eOk);
    // Showing the layout gives out the records in the order of its list: the first copy gets 1 and
    // the mark of the layout's own viewport, the second gets 2.
    EXPECT_TRUE(marked(copied[0]));
    EXPECT_FALSE(marked(copied[1]));
    KoDbObjectPointer<KoDbViewport> first(copied[0], KoDb::kForRead);
    EXPECT_EQ(first->viewportImp()->vxIndex(), 1);
    KoDbObjectPointer<KoDbViewport> next(copied[1], KoDb::kForRead);
    EXPECT_EQ(next->viewportImp()->vxIndex(), 2);
    EXPECT_NE(next->viewportImp()->vxTableRecord(), ownRecord);
}

// A viewport that an insert places on the current sheet is numbered there, after the viewports it has already.
TEST(Viewports, AnInsertedViewportIsNumberedOnTheSheet)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    // The paper space has to be current, because the insert places the entities of the source's
    // model space on the current space.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    KoDbDatabase source(true, true);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> model(source.imp()->modelSpaceId(), KoDb::kForWrite);
        KoDbObjectId id;
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(model->appendKoDbEntity(id, viewport), Tarn::eOk);
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    ASSERT_EQ(database.insert(KoGeMatrix3d::kIdentity, &source, true), Tarn::eOk);
    std::vector<KoDbObjectId> sheet;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(currentPaperSpaceOf(database), KoDb::kForRead);
        KoDbBlockTableRecordIterator* iterator = nullptr;
        ASSERT_EQ(paper->newIterator(iterator), Tarn::eOk);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getEntityId(id) == Tarn::eOk)
                sheet.push_back(id);
        }
        delete iterator;
    }
    // The sheet holds its own viewport first and the inserted one behind it. The block is walked
    // here and not the layout's list, so the test does not rely on the numbering it is about to
    // check.
    ASSERT_EQ(sheet.size(), 2u);
    KoDbObjectPointer<KoDbViewport> inserted(sheet[1], KoDb::kForRead);
    EXPECT_FALSE(inserted->viewportImp()->vxTableRecord().isNull());
    EXPECT_EQ(inserted->viewportImp()->vxIndex(), 2);
    // The inserted viewport must not become a second viewport of the layout's own.
    EXPECT_FALSE(inserted->viewportImp()->hasStatus(kodb::kVpPaperSpace));
}
} // namespace

#include <kodb/runtime/host/host_callbacks.h>

namespace {

// A host whose display functions write what they were called with, in order.
std::vector<std::string> gDisplayCalls;
// Only the address matters: it stands for a display that the functions below can hand out. It is
// global like the list of calls, since the functions are plain pointers and their lambdas can
// capture nothing.
int gDisplay = 0;

struct DisplayHost : WindowHost
{
    std::vector<const KoDbViewport*> viewUpdates;
    bool withFunctions = true;

    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // Without functions every number gets a null pointer, which stands for a host that has no
        // display functions to offer.
        if (!withFunctions)
            return nullptr;
        using namespace KoDbHostCallback;
        // Each lambda is first cast to the exact type of its callback, which turns it into a
        // function pointer, and then to the common type. The caller has to cast back to that same
        // type, so a case under the wrong number would be called with the wrong arguments.
        switch (number) {
        case kCurrentDisplay:
            return reinterpret_cast<TarnHostFunction>(static_cast<CurrentDisplay>([]() -> void* {
                gDisplayCalls.push_back("current");
                return &gDisplay;
            }));
        case kDisplayOfGlobals:
            return reinterpret_cast<TarnHostFunction>(static_cast<DisplayOfGlobals>([](KoDbGlobals*) -> void* {
                gDisplayCalls.push_back("of globals");
                return &gDisplay;
            }));
        case kSelectDisplay:
            return reinterpret_cast<TarnHostFunction>(static_cast<SelectDisplay>(
                [](void*, std::int32_t, std::int32_t) { gDisplayCalls.push_back("select"); }));
        case kRedrawWindow:
            // The text holds the window's grid values at the moment of the call, so a test can see
            // that the grid was off during the redraw although it is on again afterwards.
            return reinterpret_cast<TarnHostFunction>(static_cast<RedrawWindow>([](std::int32_t, KoViewport* window) {
                gDisplayCalls.push_back("redraw grid " + std::to_string(window->gridOn) + " " +
                                        std::to_string(window->gridDisplayCache));
            }));
        case kChangeWindowView:
            return reinterpret_cast<TarnHostFunction>(
                static_cast<ChangeWindowView>([](const KoViewport* view, std::int32_t) {
                    gDisplayCalls.push_back("view " + std::to_string(view->viewHeight));
                }));
        case kReleaseGraphicsView:
            return reinterpret_cast<TarnHostFunction>(static_cast<ReleaseGraphicsView>(
                [](void* view) { gDisplayCalls.push_back(view ? "release" : "release none"); }));
        case kGridSwitched:
            return reinterpret_cast<TarnHostFunction>(
                static_cast<GridSwitched>([](bool off) { gDisplayCalls.push_back(off ? "grid off" : "grid on"); }));
        case kBeginWindowViewChange:
        case kShowUcsIcon:
        case kHideUcsIcon: {
            // Three notices share one signature and one table. The index below picks 0 for the
            // start of a view change, 1 for showing the icon and 2 for hiding it.
            static const WindowNotice notices[] = {[](KoViewport*) { gDisplayCalls.push_back("begin view"); },
                                                   [](KoViewport*) { gDisplayCalls.push_back("show icon"); },
                                                   [](KoViewport*) { gDisplayCalls.push_back("hide icon"); }};
            return reinterpret_cast<TarnHostFunction>(
                notices[number == kBeginWindowViewChange ? 0 : (number == kShowUcsIcon ? 1 : 2)]);
        }
        case kEraseGrid:
            return reinterpret_cast<TarnHostFunction>(
                static_cast<Notice>([]() { gDisplayCalls.push_back("erase grid"); }));
        case kDrawGrid:
            return reinterpret_cast<TarnHostFunction>(
                static_cast<Notice>([]() { gDisplayCalls.push_back("draw grid"); }));
        case kSnapStyleChanged:
            return reinterpret_cast<TarnHostFunction>(
                static_cast<Notice>([]() { gDisplayCalls.push_back("snap style"); }));
        case kGraphicsViewReleased:
            return reinterpret_cast<TarnHostFunction>(
                static_cast<Notice>([]() { gDisplayCalls.push_back("released"); }));
        default: return nullptr;
        }
    }
    void viewportViewUpdated(KoDbViewport* viewport) override { viewUpdates.push_back(viewport); }
};

// The display work that edits leave goes to the host in one update: changed drawing aids redraw the grid, a
// changed view is handed over, a regeneration lets the graphics go; a host without display functions only sees
// the work cleared.
TEST(Viewports, AnUpdateOfTheDisplayCarriesOutWhatEditsLeftPending)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    DisplayHost services;
    host.setInternalServices(&services);
    // The callback table is filled from the services at this moment. After withFunctions changes
    // it has to be filled again, as is done below, or the earlier functions would still be called.
    kodbFillHostCallbackTable(&services);
    KoViewport window;
    window.number = 2;
    window.gridOn = 1;
    window.ucsIconFlags = 1;
    window.viewHeight = 40.0;
    window.snapIncrement = KoGeVector2d(0.5, 0.5);
    services.windows = &window;
    services.shown = &database;
    const auto pending = [&]() {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        return viewport->viewportImp()->hasStatus(kodb::kVpRegenNeeded | kodb::kVpViewChanged | kodb::kVpAidsChanged);
    };
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setSnapOn(), Tarn::eOk);
        KoDbImpViewport& imp = *viewport->viewportImp();
        // Setting the snap may have left other work pending. The flags are put by hand to the one
        // case under test, changed drawing aids, so that the list of calls shows nothing else.
        imp.setStatus(kodb::kVpViewChanged | kodb::kVpRegenNeeded, false);
        imp.setStatus(kodb::kVpAidsChanged, true);
        gDisplayCalls.clear();
        ASSERT_EQ(viewport->updateDisplay(), Tarn::eOk);
        EXPECT_EQ(imp.pendingView, nullptr);
        EXPECT_FALSE(imp.hasStatus(kodb::kVpAidsChanged));
        // The grid is off only while the window is redrawn, as the 0 in the expected call shows,
        // and must be on again after the update.
        EXPECT_EQ(window.gridOn, 1);
        EXPECT_EQ(window.gridDisplayCache, -1.0);
        // Two selections enclose the work: the first selects the window's display, the second goes
        // back. The grid is erased, the window redrawn without it, and the grid drawn anew. The
        // icon is hidden and shown because the window has its flag set.
        EXPECT_EQ(gDisplayCalls,
                  std::vector<std::string>({"current", "of globals", "select", "erase grid", "redraw grid 0 -1.000000",
                                            "draw grid", "hide icon", "show icon", "select"}));

        // A changed view is handed over with the globals marked, and the host hears of the viewport.
        ASSERT_EQ(viewport->setViewHeight(12.0), Tarn::eOk);
        gDisplayCalls.clear();
        ASSERT_EQ(viewport->updateDisplay(), Tarn::eOk);
        // The 12 appears with six decimals because std::to_string writes doubles that way. No grid
        // calls come with it, since only the view was pending.
        EXPECT_EQ(gDisplayCalls, std::vector<std::string>(
                                     {"current", "of globals", "select", "begin view", "view 12.000000", "select"}));
        ASSERT_EQ(services.viewUpdates.size(), 1u);
        EXPECT_EQ(services.viewUpdates[0], viewport.object());
        // The globals are marked only while the view is handed over; a mark left behind would make
        // later calls believe that a change is still going on.
        EXPECT_EQ(getGlobalsOf(&database)->windowViewChanging(), 0);

        // A regeneration lets the window's graphics go.
        int graphics = 0;
        // Any address other than null will do for the graphics view, as the host function only
        // notes whether it got one.
        window.graphicsView = &graphics;
        imp.setStatus(kodb::kVpRegenNeeded, true);
        gDisplayCalls.clear();
        ASSERT_EQ(viewport->updateDisplay(), Tarn::eOk);
        EXPECT_EQ(gDisplayCalls,
                  std::vector<std::string>({"current", "of globals", "select", "release", "released", "select"}));
        // The pointer is cleared after the release, so a second update cannot release the same
        // graphics again.
        EXPECT_EQ(window.graphicsView, nullptr);
    }
    EXPECT_FALSE(pending());

    services.withFunctions = false;
    kodbFillHostCallbackTable(&services);
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setViewHeight(20.0), Tarn::eOk);
        gDisplayCalls.clear();
        ASSERT_EQ(viewport->updateDisplay(), Tarn::eOk);
        // The update still answers eOk and clears the pending view, but nothing is called.
        // Otherwise the work would pile up in a host that cannot show it.
        EXPECT_TRUE(gDisplayCalls.empty());
        EXPECT_EQ(viewport->viewportImp()->pendingView, nullptr);
    }
    EXPECT_FALSE(pending());
    // The callback table and the services both lead to a local object, so both are emptied before
    // it is destroyed.
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
}

} // namespace

TEST(Viewports, APathThroughAViewportIsTransSpatial)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId viewport = addViewport(database);
    const KoDbObjectId layer = database.layerZero();
    auto path = [](std::initializer_list<KoDbObjectId> ids) {
        KoArray<KoDbObjectId> array;
        for (const KoDbObjectId& id : ids)
            array.append(id);
        return KoDbFullSubentPath(array, KoDbSubentId());
    };
    // A path crosses from the sheet into the model only if it enters through a viewport and leads
    // on to something behind it. The viewport by itself, or at the end of a path, is an object of
    // the sheet, and an empty path or a null id is accepted and answered with false.
    EXPECT_TRUE(kodbIsTransSpatial(path({viewport, layer})));
    EXPECT_FALSE(kodbIsTransSpatial(path({viewport})));
    EXPECT_FALSE(kodbIsTransSpatial(path({layer, viewport})));
    EXPECT_FALSE(kodbIsTransSpatial(path({})));
    EXPECT_FALSE(kodbIsTransSpatial(path({KoDbObjectId(), viewport})));
}

namespace {

// A draw whose context names a drawing, as a host's graphics system hands one to objects outside a database.
class DrawingContext : public KoGiContext
{
public:
    explicit DrawingContext(KoDbDatabase* database) : mDatabase(database) {}
    KoDbDatabase* database() const override { return mDatabase; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }

private:
    KoDbDatabase* mDatabase;
};

// A recording draw that answers with a context of its own, which lives as a member as long as the
// draw does. It holds the drawing only by pointer, so the database must outlive it.
class ContextDraw : public kodb::test::RecordingDraw
{
public:
    explicit ContextDraw(KoDbDatabase* database) : mContext(database) {}
    KoGiContext* context() override { return &mContext; }

private:
    DrawingContext mContext;
};

TEST(Viewports, AViewportOutsideADrawingTakesItsDrawingFromTheDrawContext)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // No working database is set, so the context is the only place from which the viewport can
    // learn of a drawing.
    kodbHostApplicationServices()->setWorkingDatabase(nullptr);
    KoDbViewport viewport;
    ASSERT_EQ(viewport.setCenterPoint(KoGePoint3d(5.0, 4.0, 3.0)), Tarn::eOk);
    ASSERT_EQ(viewport.setWidth(4.0), Tarn::eOk);
    ASSERT_EQ(viewport.setHeight(2.0), Tarn::eOk);
    const auto polygons = [](const kodb::test::RecordingDraw& draw) {
        std::vector<std::string> found;
        for (const std::string& line : draw.lines())
            if (line.rfind("polygon", 0) == 0)
                found.push_back(line);
        return found;
    };
    // Without any drawing there is no linetype to draw the border with.
    kodb::test::RecordingDraw bare;
    // Drawing answers true in both cases; that nothing could be drawn shows only in the list of
    // polygons.
    EXPECT_TRUE(viewport.worldDraw(&bare));
    EXPECT_TRUE(polygons(bare).empty());
    ContextDraw draw(&database);
    EXPECT_TRUE(viewport.worldDraw(&draw));
    ASSERT_EQ(polygons(draw).size(), 1u);
    // The centre (5, 4) with a size of 4 by 2 gives x from 3 to 7 and y from 3 to 5. The centre
    // has z = 3, but the border and the extents below lie at z = 0, in the plane of the sheet.
    EXPECT_EQ(polygons(draw)[0], "polygon 3,3,0 7,3,0 7,5,0 3,5,0");
    KoDbExtents extents;
    ASSERT_EQ(viewport.getGeomExtents(extents), Tarn::eOk);
    EXPECT_EQ(extents.minPoint(), KoGePoint3d(3.0, 3.0, 0.0));
    EXPECT_EQ(extents.maxPoint(), KoGePoint3d(7.0, 5.0, 0.0));
}

TEST(Viewports, ALongPlotStyleSheetNameIsParkedInPiecesOfAStringGroup)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
    ASSERT_EQ(viewport->setPlotStyleSheet(std::u16string(600, u'p').c_str()), Tarn::eOk);
    KoDbObjectId replaceId;
    bool exchangeXData = false;
    KoDbObject* standIn = viewport->decomposeForSave(KoDb::kZsfR14, replaceId, exchangeXData);
    // No other object takes the place of the viewport in the file; it is saved as itself, and the
    // name it cannot hold there is parked in a section.
    EXPECT_EQ(standIn, nullptr);
    resbuf* chain = nullptr;
    ASSERT_EQ(KoXrecRoundTrip::yankSection(chain, viewport.object(), u"PLOTSTYLENAME"), KoXrecRoundTrip::eOk);
    std::vector<std::size_t> pieces;
    for (const resbuf* item = chain; item; item = item->rbnext) {
        EXPECT_EQ(item->restype, 1);
        pieces.push_back(std::u16string(item->resval.rstring).size());
    }
    (void)koutRelRb(chain);
    // 600 characters in pieces of at most 255: 255 + 255 + 90. Each piece is a group 1 of its own,
    // and the order of the chain is the order in which the name is put together again.
    EXPECT_EQ(pieces, (std::vector<std::size_t>{255, 255, 90}));
}

} // namespace

#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"

namespace {

// A viewport's frozen layers given to a list that cannot grow: eOutOfMemory with the list as it was, or eOk with
// every layer; before, layers were left out with eOk.
TEST(Viewports, FrozenLayersAreAllGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbViewport viewport;
    KoArray<KoDbObjectId> layers;
    layers.append(database.layerZero());
    ASSERT_EQ(viewport.freezeLayersInViewport(layers), Tarn::eOk);
    // The list already holds an id before the call, so a failure can be told apart: the list must
    // come back with that one entry and nothing added.
    KoArray<KoDbObjectId> held;
    held.append(database.layerTableId());
    // The sweep has to count at least one run that failed. Without it the test could pass although
    // no allocation was ever refused.
    EXPECT_GT(
        kodb::test::sweepListFill(held, [&](KoArray<KoDbObjectId>& list) { return viewport.getFrozenLayerList(list); }),
        0);
}

// Layers thawed and frozen in an open viewport whose lists cannot grow: eOk with every change made, or eOutOfMemory
// with the viewport as it was; before, a layer that found no room was passed over with the others changed.
TEST(Viewports, LayersThawedAndFrozenTogetherAreAllChangedOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId thawed = database.layerZero();
    // The ids of tables serve as layers here. The list takes ids as they come, and three of them
    // make it need room.
    const std::vector<KoDbObjectId> frozen{database.layerTableId(), database.blockTableId(),
                                           database.linetypeTableId()};
    KoDbViewport viewport;
    int failures = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    kodb::test::sweepNothrowAllocations(
        [&] {
            // Every run starts from the same state, with only the one layer frozen, because the
            // run before may have succeeded or failed.
            ASSERT_EQ(viewport.thawAllLayersInViewport(), Tarn::eOk);
            KoArray<KoDbObjectId> start;
            start.append(thawed);
            ASSERT_EQ(viewport.freezeLayersInViewport(start), Tarn::eOk);
        },
        [&] { status = kodb::thawAndFreezeInOpenViewport(viewport, {thawed}, frozen); },
        [&](bool fired) {
            // The thawed layer tells whether the change took place, and all the others must agree
            // with it. A single one that differs means that the change was made in part.
            const bool changed = !viewport.isLayerFrozenInViewport(thawed);
            for (const KoDbObjectId id : frozen)
                EXPECT_EQ(viewport.isLayerFrozenInViewport(id), changed);
            EXPECT_EQ(changed, status == Tarn::eOk);
            if (status != Tarn::eOk) {
                ++failures;
                // A failure is accepted only in a run in which an allocation was in fact refused,
                // and only with the status for lack of memory.
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
        });
    EXPECT_GT(failures, 0);
}

// A layer state restored into a viewport while memory runs out: eOk with the state's layers frozen and thawed in it,
// or a failure with the viewport's frozen layers as they were, the restore aborted.
TEST(Viewports, ALayerStateRestoredIntoAViewportUnderShortageIsWholeOrAborted)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId frozen;
    KoDbObjectId thawed;
    {
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForWrite);
        frozen = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers.object(), u"Frozen");
        thawed = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers.object(), u"Thawed");
    }
    const KoDbObjectId viewportId = kodb::test::appendToBlock(currentPaperSpaceOf(database), new KoDbViewport);
    const auto freezeOnly = [&](KoDbObjectId layer) {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport.status(), Tarn::eOk);
        ASSERT_EQ(viewport->thawAllLayersInViewport(), Tarn::eOk);
        KoArray<KoDbObjectId> layers;
        layers.append(layer);
        ASSERT_EQ(viewport->freezeLayersInViewport(layers), Tarn::eOk);
    };
    const auto frozenIn = [&](KoDbObjectId layer) {
        return KoDbObjectPointer<KoDbViewport>(viewportId, KoDb::kForRead)->isLayerFrozenInViewport(layer);
    };
    KoDbLayerStateManager& states = *database.getLayerStateManager();
    freezeOnly(frozen);
    // The state is saved with one layer frozen, and then the viewport is put into the opposite
    // state. A restore thus has to freeze one layer and thaw another. It is tried once with enough
    // memory before the sweep begins.
    ASSERT_EQ(states.saveLayerState(u"Sheet", KoDbLayerStateManager::kAll, viewportId), Tarn::eOk);
    freezeOnly(thawed);
    ASSERT_EQ(states.restoreLayerState(u"Sheet", viewportId), Tarn::eOk);
    ASSERT_TRUE(frozenIn(frozen));
    ASSERT_FALSE(frozenIn(thawed));

    int failures = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    kodb::test::sweepNothrowAllocations([&] { freezeOnly(thawed); },
                                        [&] { status = states.restoreLayerState(u"Sheet", viewportId); },
                                        [&](bool fired) {
                                            const bool restored = status == Tarn::eOk;
                                            // The two layers are in opposite states in both
                                            // outcomes. Both frozen or both thawed would be a
                                            // restore that stopped halfway.
                                            EXPECT_EQ(frozenIn(frozen), restored);
                                            EXPECT_EQ(frozenIn(thawed), !restored);
                                            if (!restored) {
                                                ++failures;
                                                EXPECT_TRUE(fired);
                                            }
                                        });
    EXPECT_GT(failures, 0);
}

// A viewport erased while memory runs out leaves the sheet view that another viewport shows; before, a viewport list
// that came out short took the view with it.
TEST(Viewports, AnErasedViewportUnderShortageLeavesASheetViewAnotherShows)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    const KoDbObjectId otherId = addViewport(database);
    const KoDbObjectId viewportId = addViewport(database);
    const KoDbObjectId viewId = addSheetView(database);
    ASSERT_FALSE(viewId.isNull());
    {
        KoDbObjectPointer<KoDbViewport> other(otherId, KoDb::kForWrite);
        ASSERT_EQ(other->setSheetView(viewId), Tarn::eOk);
    }
    const auto setup = [&] {
        // A run may have erased the viewport, so it is brought back for the next one. Its sheet
        // view is then set again, because an erased viewport lets go of its associations and does
        // not regain them.
        for (const KoDbObjectId id : {viewportId, viewId})
            if (id.isErased()) {
                KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite, true);
                ASSERT_EQ(object->erase(false), Tarn::eOk);
            }
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        ASSERT_EQ(viewport->setSheetView(viewId), Tarn::eOk);
    };
    kodb::test::sweepNothrowAllocations(
        setup,
        [&] {
            KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
            // Opening may fail as well while allocations are refused; nothing is erased in such a
            // run. Whether the erasure succeeds does not matter, only that the view remains.
            if (viewport.status() == Tarn::eOk)
                (void)viewport->erase(true);
        },
        [&](bool) { EXPECT_FALSE(viewId.isErased()); });
}

// A viewport's corner grips, stretch points and snaps into a list that cannot grow: eOk with all four, or
// eOutOfMemory with the list as it came; before, a point that found no room was left out with eOk.
TEST(Viewports, EveryGripAndSnapIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbViewport viewport;
    ASSERT_EQ(viewport.setWidth(10.0), Tarn::eOk);
    ASSERT_EQ(viewport.setHeight(4.0), Tarn::eOk);
    EXPECT_GT(kodb::test::sweepGripPoints(viewport), 0);
    // The point lies off the plane of the sheet and inside the rectangle, 10 by 4 around the
    // origin, and is used for all four snap modes.
    const kodb::test::SnapAt at{0, KoGePoint3d(1, 1, 3), KoGePoint3d(), KoGeMatrix3d()};
    EXPECT_GT(kodb::test::sweepSnaps(viewport,
                                     {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}, at),
              0);
}

} // namespace

// A layout whose viewports lie on a locked layer copies as one whose viewports lie elsewhere: each copy is listed
// by the new layout and leaves the source's view record. Before, the copy answered eOk with none of them listed.
TEST(Viewports, ACopiedLayoutListsItsViewportsOnALockedLayer)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    (void)addViewport(database);
    (void)addViewport(database);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(database.layerZero(), KoDb::kForWrite);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        // The layer is locked only after the viewports were added, so the lock meets the copying
        // alone. The pointer's scope closes the layer before the copy begins.
        layer->setIsLocked(true);
    }
    ASSERT_EQ(kodbLayoutManager()->copyLayout(u"Layout1", u"Copy", &database), Tarn::eOk);
    KoDbObjectId copyId;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
        ASSERT_EQ(layouts->getAt(u"Copy", copyId), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLayout> copy(copyId, KoDb::kForRead);
    const KoArray<KoDbObjectId> copied = copy->getViewportArray();
    ASSERT_EQ(copied.length(), 2);
    for (const KoDbObjectId id : copied) {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
        // The copies are listed but have no record until the layout is shown. A record here could
        // only be that of the source.
        EXPECT_TRUE(viewport->viewportImp()->vxTableRecord().isNull());
    }
}
