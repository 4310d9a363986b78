/*
 * Checks how annotation grips are made, shown or hidden by scale, and drawn as squares or
 * triangles. The fixture puts one label with two scales in a fresh database and keeps one grip and
 * one record per scale. The tests mostly call a grip's draw function with a sink that stores
 * polygons, polylines and traits, then compare the stored shapes with numbers worked out by hand.
 * Visibility depends on state shared through the database: the current scale, the layout
 * viewport's scale, and the show-all settings of database, layout and label. Tests that install
 * host services or globals take them down again before their local objects end.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include "note.h"
#include "support/viewport_sink.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using kodb::test::boundScale;
using kodb::test::scaleNamed;

// A draw of the viewport entity given.
struct DrawnViewport : kodb::test::ViewportSink
{
    // Tests set this to null to play a draw that has no viewport entity behind it.
    KoDbObjectId drawn;
    KoDbObjectId viewportObjectId() const override { return drawn; }
};

// The host's orientation of grip glyphs, as the test sets it.
struct Orientation
{
    // With this default, a value-initialised Orientation stands for a host that gives no
    // orientation.
    TarnGripOrientation told = TarnGripOrientation::kNone;
    KoGeVector3d normal;
    double xAngle = 0.0;
    double yAngle = 0.0;
};
// Kept at namespace scope because the callback is a plain function with no argument that could
// carry test state. It outlives each test, so a test that changes it has to reset it.
Orientation gOrientation;

// Fills the three outputs even when the answer is kNone; the returned value tells the caller
// whether they count.
TarnGripOrientation orientationOfTest(const KoDbObjectId&, KoGeVector3d& normal, double& xAngle, double& yAngle)
{
    normal = gOrientation.normal;
    xAngle = gOrientation.xAngle;
    yAngle = gOrientation.yAngle;
    return gOrientation.told;
}

struct OrientingHost : TarnInternalServices
{
    // Only the grip orientation number gets a function, every other request gets null. The cast
    // drops the signature, so orientationOfTest must keep exactly the parameters its caller
    // expects, as the compiler can no longer check them.
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == KoDbHostCallback::kGripOrientation ? reinterpret_cast<TarnHostFunction>(&orientationOfTest)
                                                            : nullptr;
    }
};

// A label that carries 1:50 (its default representation, the first made) and 1:100, with one grip for each.
class AnnotationGrips : public testing::Test
{
protected:
    // A fatal assertion here skips the test body, but TearDown still runs, so it must cope with
    // arrays that are only partly filled.
    void SetUp() override
    {
        host.setWorkingDatabase(&database);
        fifty = scaleNamed(database, u"1:50");
        hundred = scaleNamed(database, u"1:100");
        twenty = scaleNamed(database, u"1:20");
        ASSERT_FALSE(fifty.isNull() || hundred.isNull() || twenty.isNull());
        auto* label = new Label;
        {
            // The inner scope releases the block table and model space before the scales are
            // added. The label itself stays open until the close at the end.
            KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
            KoDbObjectPointer<KoDbBlockTableRecord> model(table->modelSpaceId(), KoDb::kForWrite);
            ASSERT_EQ(model->appendKoDbEntity(labelId, label), Tarn::eOk);
        }
        KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(label);
        std::int32_t index = 0;
        // The order matters: 1:50 goes first and so becomes the default representation, and it
        // gets index 0. Tests rely on grips[0] being 1:50 and grips[1] being 1:100.
        for (const KoDbObjectId scale : {fifty, hundred}) {
            ASSERT_EQ(pe->addContext(label, *boundScale(scale)), Tarn::eOk);
            const KoDbObjectContextData* data = pe->getContextData(label, *boundScale(scale));
            ASSERT_NE(data, nullptr);
            // This context is freed at the end of each turn, while the tests read the record's
            // scale much later, so the record must not depend on this object staying alive.
            const std::unique_ptr<KoDbObjectContext> context(data->context());
            // Fills both arrays in step, so grips[i] and records[i] belong together. The grip
            // points are (0, 0, 0) and (10, 0, 0).
            appendToAnnoArrays(
                records, grips,
                createAnnoAppData(index, KoGePoint3d(10.0 * index, 0, 0), context.get(), data->isDefaultContextData()));
            ++index;
        }
        ASSERT_EQ(label->close(), Tarn::eOk);
    }
    void TearDown() override
    {
        // The fixture owns grips and records alike. Grips go first because each one still points
        // to its record through appData.
        for (KoDbGripData* grip : grips)
            delete grip;
        for (AnnotationGripAppData* record : records)
            delete record;
        // Runs before the database member is destroyed, so the host isn't left with a pointer to a
        // dead database.
        host.setWorkingDatabase(nullptr);
    }

    // Which of the label's grips draw something.
    std::vector<bool> drawn(KoGiViewportDraw& draw)
    {
        std::vector<bool> result;
        // The result has one entry per grip in array order: {true, false} means that only the 1:50
        // grip drew.
        for (KoDbGripData* grip : grips) {
            // The downcast is unchecked, so each draw passed in must really derive from
            // ViewportSink.
            kodb::test::ViewportSink& sink = static_cast<kodb::test::ViewportSink&>(draw);
            // A sink keeps its polygons from call to call, so a grip counts as drawn only if the
            // number grew during its own call.
            const std::size_t before = sink.lines.polygons.size();
            grip->viewportDraw()(grip, &draw, labelId, 0, grip->gripPoint(), 5);
            result.push_back(sink.lines.polygons.size() > before);
        }
        return result;
    }

    // Adds a viewport to paper space and also stores that space's layout in layoutId. A null scale
    // leaves the viewport without an annotation scale. The checks are EXPECT because a fatal
    // assertion can't be used in a function that returns a value.
    KoDbObjectId addLayoutViewport(KoDbObjectId scale)
    {
        KoDbObjectId paperId;
        {
            KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
            paperId = table->paperSpaceId();
        }
        KoDbObjectPointer<KoDbBlockTableRecord> paper(paperId, KoDb::kForWrite);
        auto* viewport = new KoDbViewport;
        KoDbObjectId id;
        EXPECT_EQ(paper->appendKoDbEntity(id, viewport), Tarn::eOk);
        if (!scale.isNull()) {
            EXPECT_EQ(viewport->setAnnotationScale(scale), Tarn::eOk);
        }
        // Closed before returning, so that callers can open the viewport again, for instance to
        // change its scale.
        EXPECT_EQ(viewport->close(), Tarn::eOk);
        layoutId = paper->getLayoutId();
        return id;
    }
    // Needs an earlier addLayoutViewport call, which is what sets layoutId.
    void showAllInLayout(bool on)
    {
        KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForWrite);
        ASSERT_EQ(layout.status(), Tarn::eOk);
        ASSERT_EQ(layout->setAnnoAllVisible(on), Tarn::eOk);
    }
    // Sets the show-all choice of the label alone; the layout and the database have their own.
    void setForced(bool on)
    {
        KoDbObjectPointer<Label> label(labelId, KoDb::kForWrite);
        ASSERT_EQ(kodbSetForceAnnoAllVisible(label, on), Tarn::eOk);
    }
    void makeAnnotative()
    {
        KoDbObjectPointer<Label> label(labelId, KoDb::kForWrite);
        ASSERT_EQ(kodbSetAnnotative(label, true), Tarn::eOk);
    }

    // Members are destroyed in reverse order, so the host and the registered classes outlive the
    // database declared after them.
    kodb::test::TestHost host;
    kodb::test::NoteClasses classes;
    KoDbDatabase database{true, true};
    KoDbObjectId fifty, hundred, twenty, labelId, layoutId;
    // Parallel to grips, and freed in TearDown.
    KoArray<AnnotationGripAppData*> records;
    KoArray<KoDbGripData*> grips;
};

TEST_F(AnnotationGrips, EachGripIsHandedOutWithItsRecordAndDrawnPerScale)
{
    ASSERT_EQ(grips.length(), 2);
    ASSERT_EQ(records.length(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(grips[i]->appData(), records[i]);
        // Masked, so the grip may carry other flags as well.
        EXPECT_EQ(grips[i]->flags() & 0x100u, 0x100u);
        EXPECT_EQ(grips[i]->viewportDraw(), &kodbDrawAnnotationGripSquare);
        EXPECT_TRUE(grips[i]->gripPoint().isEqualTo(records[i]->point));
        ASSERT_NE(records[i]->scale, nullptr);
    }
    // The identifier of a scale is the numeric value of its object id, which ties each record to
    // the scale it was made from.
    EXPECT_EQ(records[0]->scale->uniqueIdentifier(), static_cast<std::int64_t>(fifty.asValue()));
    EXPECT_EQ(records[1]->scale->uniqueIdentifier(), static_cast<std::int64_t>(hundred.asValue()));
    EXPECT_TRUE(records[0]->isDefault);
    EXPECT_FALSE(records[1]->isDefault);
    // A context that is no annotation scale gives a record without scale, whose grip always shows.
    std::unique_ptr<AnnotationGripAppData> bare(createAnnoAppData(7, KoGePoint3d(1, 2, 3), nullptr, false));
    EXPECT_EQ(bare->scale, nullptr);
    EXPECT_EQ(bare->index, 7);
}

TEST_F(AnnotationGrips, ALayoutViewportShowsOnlyTheGripsOfItsScale)
{
    // Leaves model space, so that the scale of the layout viewport decides rather than the
    // database's current scale.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    makeAnnotative();
    DrawnViewport draw;
    draw.drawn = addLayoutViewport(fifty);
    EXPECT_EQ(drawn(draw), (std::vector<bool>{true, false}));
    {
        // The scope closes the viewport before the next draw looks at its scale.
        KoDbObjectPointer<KoDbViewport> viewport(draw.drawn, KoDb::kForWrite);
        ASSERT_EQ(viewport->setAnnotationScale(hundred), Tarn::eOk);
    }
    EXPECT_EQ(drawn(draw), (std::vector<bool>{false, true}));

    // At a scale the label lacks, its default representation stands in, but only where everything annotative
    // is shown: by the layout or by the label itself.
    {
        KoDbObjectPointer<KoDbViewport> viewport(draw.drawn, KoDb::kForWrite);
        ASSERT_EQ(viewport->setAnnotationScale(twenty), Tarn::eOk);
    }
    EXPECT_EQ(drawn(draw), (std::vector<bool>{false, false}));
    showAllInLayout(true);
    EXPECT_EQ(drawn(draw), (std::vector<bool>{true, false}));
    showAllInLayout(false);
    // The layout setting is off again by now, so the same result comes from the label's flag
    // alone.
    setForced(true);
    EXPECT_EQ(drawn(draw), (std::vector<bool>{true, false}));

    // A viewport without scale, or none at all, leaves the label's own setting to decide.
    draw.drawn = KoDbObjectId::kNull;
    EXPECT_EQ(drawn(draw), (std::vector<bool>{true, true}));
    setForced(false);
    EXPECT_EQ(drawn(draw), (std::vector<bool>{false, false}));
}

TEST_F(AnnotationGrips, ModelSpaceShowsTheGripsOfTheCurrentScaleUnlessAllAreShown)
{
    makeAnnotative();
    // A plain sink in model space: the current scale of the database takes the place of a
    // viewport's scale.
    kodb::test::ViewportSink draw;
    ASSERT_EQ(database.setAnnoAllVisible(false), Tarn::eOk);
    ASSERT_EQ(database.setCannoscaleId(hundred), Tarn::eOk);
    EXPECT_EQ(drawn(draw), (std::vector<bool>{false, true}));
    ASSERT_EQ(database.setCannoscaleId(twenty), Tarn::eOk);
    // The label has no 1:20 representation, and without show-all its default doesn't step in.
    EXPECT_EQ(drawn(draw), (std::vector<bool>{false, false}));
    ASSERT_EQ(database.setAnnoAllVisible(true), Tarn::eOk);
    // Unlike in a layout, show-all in model space brings out both grips, not just the default one.
    EXPECT_EQ(drawn(draw), (std::vector<bool>{true, true}));
    ASSERT_EQ(database.setAnnoAllVisible(false), Tarn::eOk);
    setForced(true);
    EXPECT_EQ(drawn(draw), (std::vector<bool>{true, true}));
}

// Five pixels at four pixels a unit: a square reaching 1.25 units from the grip, facing the view.
TEST_F(AnnotationGrips, TheSquareIsFilledAndOutlinedOnlyForAPlainDrawWithFillsShown)
{
    // Keeps the visibility rules out of the way, so that the grip draws in each row.
    ASSERT_EQ(database.setAnnoAllVisible(true), Tarn::eOk);
    KoDbGripData* grip = grips[1];
    const KoGePoint3d at = grip->gripPoint();
    // The grip is at (10, 0, 0), so the first corner is (8.75, -1.25, 0). The corners run
    // counterclockwise from the lower left, and the order matters because they are compared one by
    // one.
    const std::vector<KoGePoint3d> square{at + KoGeVector3d(-1.25, -1.25, 0), at + KoGeVector3d(1.25, -1.25, 0),
                                          at + KoGeVector3d(1.25, 1.25, 0), at + KoGeVector3d(-1.25, 1.25, 0)};
    struct Row
    {
        bool fills;
        std::int32_t drawType;
        bool outlined;
    };
    // The first row is the only one with both fills on and draw type 0, so it alone expects an
    // outline. The others each change one condition, and still expect the filled square.
    for (const Row row : {Row{true, 0, true}, Row{false, 0, false}, Row{true, 2, false}}) {
        ASSERT_EQ(database.setFillmode(row.fills), Tarn::eOk);
        // A new sink for each row, so the counts below start at zero.
        kodb::test::ViewportSink sink;
        grip->viewportDraw()(grip, &sink, labelId, row.drawType, at, 5);
        ASSERT_EQ(sink.lines.polygons.size(), 1u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(sink.lines.polygons[0][i].isEqualTo(square[i])) << i;
        ASSERT_EQ(sink.lines.polylines.size(), row.outlined ? 1u : 0u) << row.fills << row.drawType;
        const std::vector<std::string>& traits = sink.traitsSink.lines();
        // The fill trait has to be set before anything else, and is expected even with the
        // database's fill mode off.
        EXPECT_EQ(traits.front(), "fill " + std::to_string(kKoGiFillAlways));
        if (row.outlined) {
            // The outline's colour is the last trait set, after those of the filled square.
            EXPECT_EQ(traits.back(), "color 251");
            // The outline closes itself by repeating its first corner, hence five points for four
            // sides.
            ASSERT_EQ(sink.lines.polylines[0].size(), 5u);
            EXPECT_TRUE(sink.lines.polylines[0][4].isEqualTo(square[0]));
        }
    }
}

// The host may lay an entity's grips in the entity's plane; they stay there while the view looks at that plane
// from within 80 degrees, and face the viewer otherwise.
TEST_F(AnnotationGrips, TheHostsOrientationLaysTheSquareInTheEntitysPlane)
{
    ASSERT_EQ(database.setAnnoAllVisible(true), Tarn::eOk);
    OrientingHost services;
    host.setInternalServices(&services);
    // The callback table is filled from the services object, so both registrations have to be
    // undone before that local object ends.
    kodbFillHostCallbackTable(&services);
    KoDbGripData* grip = grips[0];
    const KoGePoint3d at = grip->gripPoint();
    // Draws with a size of 4 pixels, which at four pixels a unit gives a half-side of 1 and a side
    // of 2. Returns the vector from the first corner to the second, or a zero vector if nothing
    // was drawn, since the EXPECT doesn't stop the test.
    const auto firstSide = [&] {
        kodb::test::ViewportSink sink;
        grip->viewportDraw()(grip, &sink, labelId, 1, at, 4);
        EXPECT_EQ(sink.lines.polygons.size(), 1u);
        return sink.lines.polygons.empty() ? KoGeVector3d() : sink.lines.polygons[0][1] - sink.lines.polygons[0][0];
    };
    // Seen from 60 degrees off the normal of a tilted plane: the square lies in the plane.
    const KoGeVector3d tilted(0.0, std::sin(std::numbers::pi / 3.0), std::cos(std::numbers::pi / 3.0));
    gOrientation = {TarnGripOrientation::kNormal, tilted, 0.0, 0.0};
    KoGeVector3d side = firstSide();
    // A side at right angles to the normal lies in the plane; the length shows that the tilt
    // doesn't shrink the square.
    EXPECT_NEAR(side.dotProduct(tilted), 0.0, 1e-12);
    EXPECT_NEAR(side.length(), 2.0, 1e-12);
    // Turned by a quarter about the normal, the first side turns with it.
    gOrientation = {TarnGripOrientation::kNormalAndAngles, tilted, std::numbers::pi / 2.0, std::numbers::pi / 2.0};
    const KoGeVector3d turned = firstSide();
    EXPECT_NEAR(turned.dotProduct(side), 0.0, 1e-12);
    EXPECT_NEAR(turned.dotProduct(tilted), 0.0, 1e-12);
    // A plane seen almost edge on (85 degrees) leaves the square facing the viewer, as does a host that says
    // nothing.
    const double steep = 85.0 * std::numbers::pi / 180.0;
    // At 85 degrees the normal is about (0, 0.996, 0.087), past the limit of 80. Both cases must
    // give the same unrotated side along x.
    for (const Orientation& told :
         {Orientation{TarnGripOrientation::kNormal, KoGeVector3d(0.0, std::sin(steep), std::cos(steep)), 0.0, 0.0},
          Orientation{}}) {
        gOrientation = told;
        side = firstSide();
        EXPECT_TRUE(side.isEqualTo(KoGeVector3d(2.0, 0, 0))) << side.x << " " << side.y << " " << side.z;
    }
    // Only non-fatal checks stand between installing the services and this point, so a failed
    // check still reaches the cleanup. An ASSERT added above would skip it.
    gOrientation = {};
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
}

// The host's record of its current viewport gives the axes of the square and, in a perspective view, the size
// of a pixel; its depth against the camera distance scales that.
TEST_F(AnnotationGrips, TheHostsViewportRecordGivesTheAxesAndThePerspectiveSize)
{
    ASSERT_EQ(database.setAnnoAllVisible(true), Tarn::eOk);
    struct Perspective final : DrawnViewport
    {
        // A fixed perspective camera with just enough answers for the size calculation.
        struct View final : KoGiViewport
        {
            void getModelToEyeTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::kIdentity; }
            void getEyeToModelTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::kIdentity; }
            // The grip lies 5 units in front of the target, the camera 10 units away from it.
            void getWorldToEyeTransform(KoGeMatrix3d& m) const override
            {
                // Puts the grip at (0, 0, 0) at eye depth 5. The inverse below has to undo exactly
                // this shift.
                m = KoGeMatrix3d::translation(KoGeVector3d(0, 0, 5));
            }
            void getEyeToWorldTransform(KoGeMatrix3d& m) const override
            {
                m = KoGeMatrix3d::translation(KoGeVector3d(0, 0, -5));
            }
            bool isPerspective() const override { return true; }
            // Reports success but leaves the point as it is, so no perspective distortion enters
            // the expected corners.
            bool doPerspective(KoGePoint3d&) const override { return true; }
            bool doInversePerspective(KoGePoint3d&) const override { return true; }
            void getNumPixelsInUnitSquare(const KoGePoint3d&, KoGePoint2d& area, bool) const override
            {
                // Differs from the record on purpose for the check: 4 pixels a unit would give
                // half-sides of 1.5, so the expected 2 and 1 can only come from the record's pixel
                // sizes.
                area.set(4.0, 4.0);
            }
            void getCameraLocation(KoGePoint3d& p) const override { p = KoGePoint3d(0, 0, 10); }
            void getCameraTarget(KoGePoint3d& p) const override { p = KoGePoint3d::kOrigin; }
            void getCameraUpVector(KoGeVector3d& v) const override { v = KoGeVector3d::kYAxis; }
            bool getFrontAndBackClipValues(bool&, bool&, double&, double&) const override { return false; }
            KoDbObjectId viewportObjectId() const override { return KoDbObjectId(); }
            std::int32_t windowId() const override { return 1; }
            void getViewportDcCorners(KoGePoint2d& lower, KoGePoint2d& upper) const override
            {
                lower.set(0, 0);
                upper.set(100, 100);
            }
            double linetypeScaleMultiplier() const override { return 1.0; }
        };
        // Mutable because viewport() is const but hands out a non-const reference.
        mutable View view;
        KoGiViewport& viewport() const override { return view; }
    };
    TarnInternalServices services;
    host.setInternalServices(&services);
    KoViewport record;
    // Three units long, yet the expected corners don't grow with it: only the direction counts,
    // not the length.
    record.screenXDirection = KoGeVector3d(0, 3, 0);
    record.screenYDirection = KoGeVector3d(-1, 0, 0);
    record.viewDirection = KoGeVector3d::kZAxis;
    record.pixelSizeX = 0.5;
    record.pixelSizeY = 0.25;
    KoDbGlobals* globals = getGlobalsOf(&database);
    globals->SetCurrentViewport(&record);
    KoDbGripData* grip = grips[0];
    Perspective draw;
    grip->viewportDraw()(grip, &draw, labelId, 1, grip->gripPoint(), 6);
    // The globals are cleared before the fatal assertion below, which could otherwise leave the
    // function with them still pointing at the local record.
    globals->SetCurrentViewport(nullptr);
    host.setInternalServices(nullptr);
    // (5 / 10 + 1) / 0.5 = 3 pixels a unit along x, 6 along y: half-sides of 2 and 1.
    ASSERT_EQ(draw.lines.polygons.size(), 1u);
    const std::vector<KoGePoint3d>& square = draw.lines.polygons[0];
    // From the centre, two units back along the record's x direction (0, 1, 0) and one back along
    // its y direction (-1, 0, 0): (0, -2, 0) + (1, 0, 0) = (1, -2, 0).
    EXPECT_TRUE(square[0].isEqualTo(KoGePoint3d(1, -2, 0)));
    EXPECT_TRUE(square[2].isEqualTo(KoGePoint3d(-1, 2, 0)));
}

// The triangle points along its direction in the plane of its block; in model space every scale shows it.
TEST_F(AnnotationGrips, TheTriangleLiesInItsBlocksPlaneAndIsChosenByScaleOnlyInLayouts)
{
    makeAnnotative();
    // The current scale is 1:20 and the arrow's is 1:100, so a model space draw that filtered by
    // scale would show nothing.
    ASSERT_EQ(database.setCannoscaleId(twenty), Tarn::eOk);
    AnnotationArrowGripAppData arrow;
    arrow.point = KoGePoint3d(1, 1, 0);
    arrow.scale = boundScale(hundred);
    arrow.direction = KoGeVector3d(0, 1, 0);
    // The block stands upright: its y axis is the world's z.
    arrow.blockTransform = KoGeMatrix3d::rotation(std::numbers::pi / 2.0, KoGeVector3d::kXAxis);
    // The grip refers to the local record, so later changes to arrow take effect at the next draw.
    KoDbGripData grip(arrow.point, &arrow);
    grip.setViewportDraw(&kodbDrawAnnotationGripTriangle);
    // Returns all polygons the sink has gathered so far, not just those of this call.
    const auto draw = [&](KoGiViewportDraw& into) {
        grip.viewportDraw()(&grip, &into, labelId, 0, arrow.point, 4);
        return static_cast<kodb::test::ViewportSink&>(into).lines.polygons;
    };
    kodb::test::ViewportSink model;
    const auto triangles = draw(model);
    ASSERT_EQ(triangles.size(), 1u);
    ASSERT_EQ(triangles[0].size(), 3u);
    // Size 4 at four pixels a unit is 1 unit. The quarter turn about x takes the direction (0, 1,
    // 0) to (0, 0, 1), and the tip lies two units along it from (1, 1, 0).
    EXPECT_TRUE(triangles[0][1].isEqualTo(KoGePoint3d(1, 1, 2)));
    EXPECT_NEAR(triangles[0][0].distanceTo(triangles[0][2]), 2.0, 1e-12);
    // The base passes through the height of the grip point, so only the tip rises above it.
    EXPECT_NEAR((triangles[0][0] - arrow.point).dotProduct(KoGeVector3d::kZAxis), 0.0, 1e-12);

    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    DrawnViewport layout;
    layout.drawn = addLayoutViewport(twenty);
    EXPECT_TRUE(draw(layout).empty());
    // Its own flag lets it stand in for a scale the label lacks, where all annotative objects are shown.
    arrow.showWithoutViewportScale = true;
    showAllInLayout(true);
    // The earlier draw added nothing to this sink, so the single polygon comes from this call.
    EXPECT_EQ(draw(layout).size(), 1u);
}

TEST_F(AnnotationGrips, TheVisibilityOfASelectGripInAViewport)
{
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    makeAnnotative();
    DrawnViewport draw;
    draw.drawn = addLayoutViewport(hundred);
    // Held open for reading until the test ends, which is why makeAnnotative, which opens the
    // label for writing, comes first.
    KoDbObjectPointer<Label> label(labelId, KoDb::kForRead);
    // Captures draw by reference, so each call sees the viewport id set last.
    const auto visible = [&](int grip) { return kodbIsAnnotationGripVisibleInViewport(label, &draw, records[grip]); };
    EXPECT_FALSE(visible(0));
    EXPECT_TRUE(visible(1));
    {
        KoDbObjectPointer<KoDbViewport> viewport(draw.drawn, KoDb::kForWrite);
        ASSERT_EQ(viewport->setAnnotationScale(twenty), Tarn::eOk);
    }
    EXPECT_FALSE(visible(0));
    showAllInLayout(true);
    // The viewport is at 1:20, which the label lacks, so the default 1:50 record stands in and the
    // 1:100 record stays hidden.
    EXPECT_TRUE(visible(0));
    EXPECT_FALSE(visible(1));
    // Without a viewport scale, a viewport or a record nothing shows.
    draw.drawn = addLayoutViewport(KoDbObjectId::kNull);
    EXPECT_FALSE(visible(0));
    draw.drawn = KoDbObjectId::kNull;
    EXPECT_FALSE(visible(1));
    EXPECT_FALSE(kodbIsAnnotationGripVisibleInViewport(label, &draw, nullptr));
}

} // namespace
