/*
 * Draws primitives into the recorded graphics of a proxy entity and checks the entities that come
 * out when those graphics are exploded. A test passes a drawing function to record, which wraps it
 * in a drawable and has a recording context run it into the proxy's graphics. After that, explode
 * reads the records back and fills a Pieces list, which owns the entities. Pieces come out in
 * drawing order, so the checks address them by index. The host, database and proxy serve both
 * steps and are built anew for each test.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "support/shape_font_builder.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A drawable that draws what a test gives it.
class Drawn : public KoGiDrawable
{
public:
    explicit Drawn(std::function<void(KoGiWorldDraw&)> draw) : mDraw(std::move(draw)) {}
    bool worldDraw(KoGiWorldDraw* draw) override
    {
        mDraw(*draw);
        return true;
    }

private:
    std::function<void(KoGiWorldDraw&)> mDraw;
};

// The pieces of an explode, deleted with the list.
struct Pieces
{
    // Explode fills in raw pointers. The tests never add these entities to a database, so the
    // destructor here is what frees them.
    KoArray<KoDbEntity*> list;
    ~Pieces()
    {
        for (int i = 0; i < list.length(); ++i)
            delete list[i];
    }
    int length() const { return list.length(); }
    KoDbEntity* operator[](int i) const { return list[i]; }
    template <class T>
    int count() const
    {
        int n = 0;
        for (int i = 0; i < list.length(); ++i)
            n += T::cast(list[i]) != nullptr;
        return n;
    }
};

class RecordedExplode : public ::testing::Test
{
protected:
    // Records what the function draws into the proxy's graphics.
    void record(std::function<void(KoGiWorldDraw&)> draw)
    {
        // The drawable and the context die when record returns, so the drawing function has to run
        // inside this call. That is also why tests can pass lambdas that capture their locals by
        // reference.
        Drawn drawable(std::move(draw));
        ProxyContextImp context;
        // ASSERT_EQ returns from the function it stands in, so record has to return void. A
        // failure here ends record but not the test that called it.
        ASSERT_EQ(context.record(&drawable, &proxy.graphics(), &database), Tarn::eOk);
    }
    Tarn::ErrorStatus explode(Pieces& pieces) { return proxy.graphics().explode(&proxy, pieces.list); }

    // Members are built in this order and destroyed in reverse, so the host is there before the
    // database and the proxy and outlives both.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbZombieEntity proxy;
};

// The six pieces are three visible shell edges, the mesh, the xline and the circle. All but the
// circle are drawn under a translation by 10 along x, so their coordinates show whether the
// transform was applied.
TEST_F(RecordedExplode, ShellsMeshesAndUnboundedLinesComeApartThroughTheirTransforms)
{
    record([](KoGiWorldDraw& draw) {
        KoGiWorldGeometry& geometry = draw.geometry();
        (void)geometry.pushModelTransform(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0)));
        const KoGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // A vertex count of 4, then the four vertex indexes; shell is given the length of the
        // whole list, 5.
        const std::int32_t face[5] = {4, 0, 1, 2, 3};
        // Entry i belongs to the edge that leaves the face's vertex i. Entry 1 hides the edge from
        // (1, 0) to (1, 1), which leaves three lines of the four.
        const std::uint8_t visibility[4] = {kKoGiVisible, kKoGiInvisible, kKoGiVisible, kKoGiVisible};
        KoGiEdgeData edges;
        edges.setVisibility(visibility);
        (void)geometry.shell(4, square, 5, face, &edges);
        (void)geometry.mesh(3, 4, std::vector<KoGePoint3d>(12, KoGePoint3d(0, 0, 0)).data());
        (void)geometry.xline(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 2, 0));
        (void)geometry.popModelTransform();
        (void)geometry.circle(KoGePoint3d(0, 0, 0), 1.0, KoGeVector3d::kZAxis);
    });
    Pieces pieces;
    ASSERT_EQ(explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 6);
    for (int i = 0; i < 3; ++i) {
        const auto* line = KoDbLine::cast(pieces[i]);
        ASSERT_NE(line, nullptr);
        // Untranslated edges would start at x = 0 or 1. The visible ones start at (10, 0), (11, 1)
        // and (10, 1), so a start at (11, 0) could only be the hidden edge.
        EXPECT_GE(line->startPoint().x, 10.0);
        // The hidden edge runs from (11, 0) to (11, 1).
        EXPECT_FALSE(line->startPoint().isEqualTo(KoGePoint3d(11, 0, 0)));
    }
    const auto* mesh = KoDbPolygonMesh::cast(pieces[3]);
    ASSERT_NE(mesh, nullptr);
    // The mesh points all coincide, so only the sizes passed to the call, 3 by 4, and the open
    // ends are checked.
    EXPECT_EQ(mesh->mSize(), 3);
    EXPECT_EQ(mesh->nSize(), 4);
    EXPECT_FALSE(mesh->isMClosed() || mesh->isNClosed());
    const auto* xline = KoDbXline::cast(pieces[4]);
    ASSERT_NE(xline, nullptr);
    EXPECT_TRUE(xline->basePoint().isEqualTo(KoGePoint3d(10, 0, 0)));
    // After the pop nothing is moved.
    const auto* circle = KoDbCircle::cast(pieces[5]);
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->center().isEqualTo(KoGePoint3d(0, 0, 0)));
}

// The pieces take the proxy's properties, then the traits recorded before them, which last until replaced; the
// edges of a shell keep the colour that their own data gives them.
TEST_F(RecordedExplode, RecordedTraitsOverrideTheProxysPropertiesAndShellEdgesKeepTheirOwn)
{
    // The proxy's colour is set before recording, and the first circle is drawn before any trait,
    // so that circle has to show 5.
    ASSERT_EQ(proxy.setColorIndex(5), Tarn::eOk);
    record([](KoGiWorldDraw& draw) {
        KoGiWorldGeometry& geometry = draw.geometry();
        (void)geometry.circle(KoGePoint3d(0, 0, 0), 1.0, KoGeVector3d::kZAxis);
        draw.subEntityTraits().setColor(1);
        (void)geometry.circle(KoGePoint3d(3, 0, 0), 1.0, KoGeVector3d::kZAxis);
        (void)geometry.circle(KoGePoint3d(6, 0, 0), 1.0, KoGeVector3d::kZAxis);
        KoCmEntityColor teal;
        // Inside the lambda a failed assertion leaves only the lambda, and the rest of the test
        // still runs.
        ASSERT_EQ(teal.setRGB(0, 128, 128), Tarn::eOk);
        draw.subEntityTraits().setTrueColor(teal);
        const KoGePoint3d triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const std::int32_t face[4] = {3, 0, 1, 2};
        // One colour per edge, in the order of the face's vertices. They differ from the proxy's
        // 5, the earlier trait's 1 and teal, so a mix-up of sources would show.
        const std::uint16_t colors[3] = {2, 3, 4};
        KoGiEdgeData edges;
        edges.setColors(colors);
        (void)geometry.shell(3, triangle, 4, face, &edges);
        (void)geometry.circle(KoGePoint3d(9, 0, 0), 1.0, KoGeVector3d::kZAxis);
    });
    Pieces pieces;
    ASSERT_EQ(explode(pieces), Tarn::eOk);
    // Three circles, three shell edges and a last circle: 3 + 3 + 1.
    ASSERT_EQ(pieces.length(), 7);
    EXPECT_EQ(pieces[0]->colorIndex(), 5);
    EXPECT_EQ(pieces[1]->colorIndex(), 1);
    EXPECT_EQ(pieces[2]->colorIndex(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pieces[3 + i]->colorIndex(), 2 + i) << "edge " << i;
    // The circle after the shell is teal again: the edge colours 2, 3 and 4 applied to the shell
    // alone and did not replace the current trait.
    EXPECT_TRUE(pieces[6]->entityColor().isByColor());
    EXPECT_EQ(pieces[6]->entityColor().green(), 128);
}

// What a run becomes depends on its points and on whether a normal comes with it. Without a
// normal, flat runs give KoDbPolyline and a twisted one gives KoDb3dPolyline; with a normal, three
// points give KoDb2dPolyline and two give a line.
TEST_F(RecordedExplode, PolylinesBecomeLightweightPolylinesInTheirPlaneAnd3dPolylinesOutOfIt)
{
    const KoGeVector3d tilted = KoGeVector3d(0, 1, 1).normal();
    record([&](KoGiWorldDraw& draw) {
        KoGiWorldGeometry& geometry = draw.geometry();
        const KoGePoint3d square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
        (void)geometry.polygon(4, square);
        const KoGePoint3d bent[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        // The first three points lie in z = 0 and the fourth is lifted to z = 1, so no single
        // plane holds all four.
        const KoGePoint3d twisted[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
        (void)geometry.polyline(3, bent);
        (void)geometry.polyline(4, twisted);
        // A run in a tilted plane, drawn with that plane's normal, two units above the origin along it.
        const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(tilted);
        // Plane coordinates, with z measured along the normal. The shared z of 2 should come back
        // as the elevation of the 2d polyline.
        KoGePoint3d inPlane[3] = {{0, 0, 2}, {3, 0, 2}, {3, 1, 2}};
        for (KoGePoint3d& p : inPlane)
            p.transformBy(toWorld);
        (void)geometry.polyline(3, inPlane, &tilted);
        (void)geometry.polyline(2, inPlane, &tilted);
    });
    Pieces pieces;
    ASSERT_EQ(explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 5);
    const auto* square = KoDbPolyline::cast(pieces[0]);
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->isClosed());
    EXPECT_EQ(square->numVerts(), 4u);
    EXPECT_NE(KoDbPolyline::cast(pieces[1]), nullptr);
    const auto* twisted = KoDb3dPolyline::cast(pieces[2]);
    ASSERT_NE(twisted, nullptr);
    const auto* planar = KoDb2dPolyline::cast(pieces[3]);
    ASSERT_NE(planar, nullptr);
    EXPECT_TRUE(planar->normal().isEqualTo(tilted));
    EXPECT_NEAR(planar->elevation(), 2.0, 1e-9);
    KoGePoint3d start;
    ASSERT_EQ(planar->getStartPoint(start), Tarn::eOk);
    // The plane point (0, 0, 2) lies on the normal through the origin, so in world coordinates it
    // is twice the unit normal, about (0, 1.414, 1.414).
    EXPECT_TRUE(start.isEqualTo(KoGePoint3d(0, 0, 2).transformBy(KoGeMatrix3d::planeToWorld(tilted))));
    const auto* line = KoDbLine::cast(pieces[4]);
    ASSERT_NE(line, nullptr);
    // Two points alone do not fix a plane, so the line's normal can only come from the one passed
    // with the run.
    EXPECT_TRUE(line->normal().isEqualTo(tilted));
}

// A sector or chord arc yields one plain arc, without lines for the radii or the chord, hence two
// pieces for two calls. The first is given by centre, start direction and sweep, the second by
// three points.
TEST_F(RecordedExplode, ArcsExplodeAloneWhateverTheirType)
{
    record([](KoGiWorldDraw& draw) {
        (void)draw.geometry().circularArc(KoGePoint3d(0, 0, 0), 2.0, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0,
                                          kKoGiArcSector);
        (void)draw.geometry().circularArc(KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(-1, 0, 0),
                                          kKoGiArcChord);
    });
    Pieces pieces;
    ASSERT_EQ(explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 2);
    const auto* sector = KoDbArc::cast(pieces[0]);
    ASSERT_NE(sector, nullptr);
    EXPECT_NEAR(sector->startAngle(), 0.0, 1e-12);
    // The sweep of 1.0 radian starts on the x axis, so the angles run from 0 to 1.
    EXPECT_NEAR(sector->endAngle(), 1.0, 1e-12);
    const auto* half = KoDbArc::cast(pieces[1]);
    ASSERT_NE(half, nullptr);
    // The points (1, 0), (0, 1) and (-1, 0) lie on the unit circle about the origin, so the arc
    // runs from 0 to pi.
    EXPECT_TRUE(half->center().isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_NEAR(half->startAngle(), 0.0, 1e-9);
    EXPECT_NEAR(half->endAngle(), 3.14159265358979, 1e-9);
}

// A styled text that reads forwards on one line becomes an MText whose codes carry the style.
TEST_F(RecordedExplode, StyledTextBecomesMTextWithTheStylesCodes)
{
    struct Case
    {
        const char16_t* text;
        // A length of -1 takes the string up to its terminator; a positive length takes that many
        // characters, so 2 turns ABC into AB.
        std::int32_t length;
        bool backward;
        const char* kind;
        std::u16string ending;
    };
    // Endings are compared with the tail of the contents, so the first row spells out more codes
    // than the others need. Braces are escaped because MText uses them for grouping. The string
    // with a line break stays a text when its length is given as 3 but becomes an MText with -1,
    // and backward text stays a text.
    const Case cases[] = {
        {u"ABC", -1, false, "mtext", u"\\W1.0000000000;\\T1.0000000000;\\o\\LABC"},
        {u"ABC", 2, false, "mtext", u"\\LAB"},
        {u"C{D}", -1, false, "mtext", u"\\LC\\{D\\}"},
        {u"A\nB", 3, false, "text", u"A\nB"},
        {u"A\nB", -1, false, "mtext", u"\\LA\nB"},
        {u"AB", -1, true, "text", u"AB"},
    };
    for (const Case& c : cases) {
        (void)proxy.graphics().reset();
        record([&](KoGiWorldDraw& draw) {
            KoGiTextStyle style;
            style.setTextSize(2.5);
            // The underline is what puts \L in front of the characters in the MText rows.
            style.setUnderlined(true);
            style.setBackward(c.backward);
            (void)style.setFont(u"Arial", false, false, 0, 34);
            (void)draw.geometry().text(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, c.text,
                                       c.length, false, style);
        });
        Pieces pieces;
        ASSERT_EQ(explode(pieces), Tarn::eOk);
        ASSERT_EQ(pieces.length(), 1) << c.kind;
        if (std::string(c.kind) == "mtext") {
            const auto* mtext = KoDbMText::cast(pieces[0]);
            ASSERT_NE(mtext, nullptr);
            // The caller owns this buffer, so it is copied into a string and freed before any
            // check can leave the test.
            char16_t* contents = mtext->contents();
            const std::u16string text(contents);
            delete[] contents;
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. The code repeats the setFont arguments: Arial, not bold, not italic, 0
            // and 34.
            EXPECT_EQ(text.rfind(u"\\fArial|b0|i0|c0|p34;", 0), 0u);
            // The sizes are unsigned; if the contents were shorter than the ending, the
            // subtraction below would wrap and substr would throw.
            ASSERT_GE(text.size(), c.ending.size());
            EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending);
            EXPECT_DOUBLE_EQ(mtext->textHeight(), 2.5);
            EXPECT_EQ(mtext->attachment(), KoDbMText::kTopLeft);
        } else {
            // A text that no MText can show keeps the style's size and mirroring.
            const auto* text = KoDbText::cast(pieces[0]);
            ASSERT_NE(text, nullptr);
            char16_t* string = text->textString();
            EXPECT_EQ(std::u16string(string), c.ending);
            delete[] string;
            EXPECT_DOUBLE_EQ(text->height(), 2.5);
            EXPECT_EQ(text->isMirroredInX(), c.backward);
        }
    }
}

// A plain text takes the first text style of the drawing worked on, and turns in the plane of its normal.
TEST_F(RecordedExplode, PlainTextTakesTheFirstStyleOfTheWorkingDrawing)
{
    record([](KoGiWorldDraw& draw) {
        (void)draw.geometry().text(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, KoGeVector3d(0, 1, 0), 2.0, 1.0, 0.0,
                                   u"AB");
    });
    {
        // Without a working drawing there is no style to take. The explode still succeeds but
        // yields no piece.
        host.setWorkingDatabase(nullptr);
        Pieces pieces;
        ASSERT_EQ(explode(pieces), Tarn::eOk);
        EXPECT_EQ(pieces.length(), 0);
    }
    host.setWorkingDatabase(&database);
    Pieces pieces;
    ASSERT_EQ(explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 1);
    const auto* text = KoDbText::cast(pieces[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"AB");
    EXPECT_DOUBLE_EQ(text->height(), 2.0);
    // The text runs along (0, 1, 0) in the plane of the z axis, a quarter turn from x.
    EXPECT_NEAR(text->rotation(), 3.14159265358979 / 2, 1e-12);
    KoDbObjectId first;
    // Index 0 in the text style table is the style that the explode should have chosen.
    ASSERT_EQ(indexToObjectId(first, 0, kMemberTextStyle, &database), Tarn::eOk);
    EXPECT_EQ(text->textStyle(), first);
}

TEST_F(RecordedExplode, ExtentsHoldEveryPrimitiveAndNoneForUnboundedLines)
{
    KoDbExtents extents;
    // Nothing is recorded yet, so there is nothing to measure. A null entity is reported as a
    // different error.
    EXPECT_EQ(proxy.graphics().getGeomExtents(&proxy, extents), Tarn::eInvalidExtents);
    EXPECT_EQ(proxy.graphics().getGeomExtents(nullptr, extents), Tarn::eInvalidInput);

    // A long styled text one unit high in a font of known metrics: its box is as high as the text, not as wide.
    kodb::test::TempFolder folder;
    kodb::test::ShapeFontBuilder::write(folder.path("known.shx"), kodb::test::ShapeFontBuilder::shapeFile(
                                                                      kodb::test::ShapeFontBuilder::knownTextFont()));
    // The style names the font without a path, so the host needs the folder to find it.
    host.addSearchFolder(folder.path(""));
    host.setWorkingDatabase(&database);
    record([](KoGiWorldDraw& draw) {
        KoGiTextStyle style;
        style.setFileName(u"known.shx");
        style.setTextSize(1.0);
        (void)draw.geometry().text(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis,
                                   u"WWWWWWWWWWWWWWWW", -1, false, style);
        (void)draw.geometry().circle(KoGePoint3d(0, -10, 0), 1.0, KoGeVector3d::kZAxis);
    });
    ASSERT_EQ(proxy.getGeomExtents(extents), Tarn::eOk);
    // The circle at y = -10 with radius 1 sets the lower bound, -11. The sixteen characters make
    // the box wider than 8, while its top has to stay below 3.
    EXPECT_NEAR(extents.minPoint().y, -11.0, 1e-9);
    EXPECT_GT(extents.maxPoint().x, 8.0);
    EXPECT_LT(extents.maxPoint().y, 3.0);

    // Recording again replaces the earlier records. Had the text or the circle remained, the
    // extents would still be valid.
    record([](KoGiWorldDraw& draw) { (void)draw.geometry().ray(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)); });
    EXPECT_EQ(proxy.getGeomExtents(extents), Tarn::eInvalidExtents);
}

// A move that the proxy has not yet drawn is taken into the records once: the pieces are moved, and so is what
// the graphics draw afterwards.
TEST_F(RecordedExplode, APendingMoveMovesThePiecesOnce)
{
    record([](KoGiWorldDraw& draw) { (void)draw.geometry().circle(KoGePoint3d(1, 0, 0), 1.0, KoGeVector3d::kZAxis); });
    proxy.graphics().setTransform(KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0)));
    // The second round catches a move applied twice: the centre would then be at (1, 10, 0)
    // instead of (1, 5, 0).
    for (int round = 0; round < 2; ++round) {
        Pieces pieces;
        ASSERT_EQ(explode(pieces), Tarn::eOk);
        ASSERT_EQ(pieces.length(), 1);
        EXPECT_TRUE(KoDbCircle::cast(pieces[0])->center().isEqualTo(KoGePoint3d(1, 5, 0))) << round;
    }
    Pieces none;
    EXPECT_EQ(proxy.graphics().explode(nullptr, none.list), Tarn::eInvalidInput);
}

} // namespace
