/*
 * Checks which entities kodbGenerateEntitiesFromGraphics makes from drawn primitives. A test hands
 * a lambda to the fixture's explode, which wraps it in a drawable, lets the generator play it and
 * collects the results in a Pieces that deletes them at the end of its scope. The drawable sets
 * colour 3 before it draws, so the pieces can be told from entities with default traits. The last
 * test passes real entities instead and compares a recording of their drawing with a recording of
 * their pieces.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/fonts/text_style.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/operations/explode/entities_from_graphics.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns a lambda into a drawable, so that a test can write its drawing calls in place.
class Drawn : public KoGiDrawable
{
public:
    explicit Drawn(std::function<void(KoGiWorldDraw&)> draw) : mDraw(std::move(draw)) {}
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override
    {
        // Set before the lambda draws and therefore in force for its primitives unless they bring
        // colours of their own. The checks for colour index 3 rely on this value.
        traits->setColor(3);
        return 0;
    }
    bool worldDraw(KoGiWorldDraw* draw) override
    {
        mDraw(*draw);
        // True says that the drawing is complete, so no separate drawing per viewport is asked
        // for.
        return true;
    }

private:
    std::function<void(KoGiWorldDraw&)> mDraw;
};

// Owns the entities that the generator appends to list. It is handed on by reference throughout,
// because a copy would delete the same entities a second time.
struct Pieces
{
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
        // cast gives null for an entity of another class, so each match adds 1. Entities of
        // classes derived from T count as well.
        int n = 0;
        for (int i = 0; i < list.length(); ++i)
            n += T::cast(list[i]) != nullptr;
        return n;
    }
};

class GraphicsExplode : public ::testing::Test
{
protected:
    // The fatal check returns from this helper alone. The calling test goes on with the pieces
    // there are, so it should check their number or class before using them.
    void explode(Pieces& pieces, std::function<void(KoGiWorldDraw&)> draw)
    {
        Drawn drawable(std::move(draw));
        ASSERT_EQ(kodbGenerateEntitiesFromGraphics(&drawable, &pieces.list, &database, kKoGiForExplode), Tarn::eOk);
    }

    // The host comes first because members are built in order and destroyed in reverse: it is
    // there before the database is made and until after it is gone.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

TEST_F(GraphicsExplode, NullArgumentsDrawNothing)
{
    // The lambda fails the test if it is run at all, so a missing list or database has to be
    // refused before anything is drawn.
    Drawn drawable([](KoGiWorldDraw&) { ADD_FAILURE() << "drawn"; });
    KoArray<KoDbEntity*> pieces;
    EXPECT_EQ(kodbGenerateEntitiesFromGraphics(nullptr, &pieces, &database, 0), Tarn::eNullObjectPointer);
    EXPECT_EQ(kodbGenerateEntitiesFromGraphics(&drawable, nullptr, &database, 0), Tarn::eNullObjectPointer);
    EXPECT_EQ(kodbGenerateEntitiesFromGraphics(&drawable, &pieces, nullptr, 0), Tarn::eNullObjectPointer);
}

// What each primitive comes apart into, in the traits that the drawable set.
TEST_F(GraphicsExplode, EachPrimitiveMakesItsEntities)
{
    // The runs differ in one property each: closedRun repeats its first point at the end, and
    // twisted also lifts its third point to z = 1, so that no plane holds the four corners.
    const KoGePoint3d square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const KoGePoint3d closedRun[5] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    const KoGePoint3d twisted[5] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 0}, {0, 0, 0}};
    const KoGePoint3d triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The 12 points of a mesh of 3 by 4, all at the origin: the mesh cases look at counts, flags
    // and colours and not at positions.
    const std::vector<KoGePoint3d> grid(12, KoGePoint3d(0, 0, 0));
    struct Case
    {
        const char* name;
        std::function<void(KoGiWorldGeometry&)> draw;
        std::function<void(const Pieces&)> check;
    };
    const Case cases[] = {
        {"two-point polyline", [&](auto& g) { (void)g.polyline(2, square); },
         [](const Pieces& p) { EXPECT_EQ(p.count<KoDbLine>(), 1); }},
        {"one-point polyline", [&](auto& g) { (void)g.polyline(1, square); },
         [](const Pieces& p) { EXPECT_EQ(p.length(), 0); }},
        {"closed planar run", [&](auto& g) { (void)g.polyline(5, closedRun); },
         [](const Pieces& p) {
             // Five points of which the last equals the first become four vertices and the closed
             // flag; the repeated point is not kept.
             const auto* polyline = KoDbPolyline::cast(p[0]);
             ASSERT_NE(polyline, nullptr);
             EXPECT_TRUE(polyline->isClosed());
             EXPECT_EQ(polyline->numVerts(), 4u);
         }},
        {"closed twisted run", [&](auto& g) { (void)g.polyline(5, twisted); },
         [](const Pieces& p) {
             const auto* polyline = KoDb3dPolyline::cast(p[0]);
             ASSERT_NE(polyline, nullptr);
             EXPECT_TRUE(polyline->isClosed());
         }},
        {"convex polygon", [&](auto& g) { (void)g.polygon(4, square); },
         [](const Pieces& p) { EXPECT_EQ(p.count<KoDbSolid>(), 2); }},
        {"triangle", [&](auto& g) { (void)g.polygon(3, triangle); },
         [](const Pieces& p) {
             const auto* solid = KoDbSolid::cast(p[0]);
             ASSERT_NE(solid, nullptr);
             // A solid has four corners, so a triangle repeats its third at index 3. The points
             // run counterclockwise seen from above, (1, 0) then (0, 1), which gives the normal
             // +Z.
             KoGePoint3d third, fourth;
             ASSERT_EQ(solid->getPointAt(2, third), Tarn::eOk);
             ASSERT_EQ(solid->getPointAt(3, fourth), Tarn::eOk);
             EXPECT_EQ(third, fourth);
             EXPECT_TRUE(solid->normal().isEqualTo(KoGeVector3d::kZAxis));
         }},
        {"plain mesh", [&](auto& g) { (void)g.mesh(3, 4, grid.data()); },
         [](const Pieces& p) {
             const auto* mesh = KoDbPolygonMesh::cast(p[0]);
             ASSERT_NE(mesh, nullptr);
             // The product is compared, so the check holds whichever of the two directions has 3
             // vertices and whichever has 4.
             EXPECT_EQ(mesh->mSize() * mesh->nSize(), 12);
             EXPECT_FALSE(mesh->isMClosed() || mesh->isNClosed());
         }},
        {"mesh with faces",
         [&](auto& g) {
             KoGiFaceData faces;
             // A mesh of 3 by 4 vertices has (3 - 1) * (4 - 1) = 6 faces, hence six colours. The
             // last piece must have the last colour, 6, which shows that the faces keep their
             // order.
             const std::uint16_t colors[6] = {1, 2, 3, 4, 5, 6};
             faces.setColors(colors);
             (void)g.mesh(3, 4, grid.data(), nullptr, &faces);
         },
         [](const Pieces& p) {
             ASSERT_EQ(p.count<KoDbFace>(), 6);
             EXPECT_EQ(p[5]->colorIndex(), 6);
         }},
        {"mesh with edges",
         [&](auto& g) {
             KoGiEdgeData edges;
             // The mesh has 3 rows of 3 edges and 4 columns of 2, 9 + 8 = 17 in all, and the array
             // needs an entry for each. With the first one hidden, 16 lines are expected.
             std::vector<std::uint8_t> visible(17, kKoGiVisible);
             visible[0] = kKoGiInvisible;
             edges.setVisibility(visible.data());
             (void)g.mesh(3, 4, grid.data(), &edges);
         },
         [](const Pieces& p) { EXPECT_EQ(p.count<KoDbLine>(), 3 * 3 + 4 * 2 - 1); }},
        {"shell of a square and a triangle",
         [&](auto& g) {
             // Each face is a count followed by that many vertex indices: 4 with 0 1 2 3, then 3
             // with 0 1 2, which makes 5 + 4 = 9 numbers. The square gives two solids and the
             // triangle one, three together.
             const std::int32_t faces[9] = {4, 0, 1, 2, 3, 3, 0, 1, 2};
             (void)g.shell(4, square, 9, faces);
         },
         [](const Pieces& p) { EXPECT_EQ(p.count<KoDbSolid>(), 3); }},
        {"shell whose count of 1 ends the faces",
         [&](auto& g) {
             // No face has a single vertex, so reading stops at the count of 1. The well-formed
             // triangle behind it yields nothing either.
             const std::int32_t faces[6] = {1, 0, 3, 0, 1, 2};
             (void)g.shell(4, square, 6, faces);
         },
         [](const Pieces& p) { EXPECT_EQ(p.length(), 0); }},
        {"sector arc",
         [&](auto& g) {
             (void)g.circularArc(KoGePoint3d(0, 0, 0), 1.0, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0,
                                 kKoGiArcSector);
         },
         [](const Pieces& p) {
             // A sector is bounded by its arc and the two radii at the arc's ends.
             EXPECT_EQ(p.count<KoDbArc>(), 1);
             EXPECT_EQ(p.count<KoDbLine>(), 2);
         }},
        {"chord arc through points",
         [&](auto& g) {
             (void)g.circularArc(KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(-1, 0, 0), kKoGiArcChord);
         },
         [](const Pieces& p) {
             // The arc comes first and the chord second. The chord runs from the first to the last
             // of the three points given, (1, 0, 0) to (-1, 0, 0).
             ASSERT_EQ(p.length(), 2);
             const auto* chord = KoDbLine::cast(p[1]);
             ASSERT_NE(chord, nullptr);
             EXPECT_TRUE(chord->startPoint().isEqualTo(KoGePoint3d(1, 0, 0)));
             EXPECT_TRUE(chord->endPoint().isEqualTo(KoGePoint3d(-1, 0, 0)));
         }},
        {"collinear circle", [&](auto& g) { (void)g.circle(square[0], square[1], KoGePoint3d(4, 0, 0)); },
         [](const Pieces& p) { EXPECT_EQ(p.length(), 0); }},
        {"ray", [&](auto& g) { (void)g.ray(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 3, 0)); },
         [](const Pieces& p) {
             const auto* ray = KoDbRay::cast(p[0]);
             ASSERT_NE(ray, nullptr);
             // The second point is a point on the ray, not a direction: (1, 3, 0) less the base
             // (1, 1, 0) is (0, 2, 0), which becomes the unit vector along Y.
             EXPECT_TRUE(ray->unitDir().isEqualTo(KoGeVector3d::kYAxis));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so that indices such as p[0] count from the case's own first piece
        // and the entities go before the next case.
        Pieces pieces;
        explode(pieces, [&](KoGiWorldDraw& draw) { c.draw(draw.geometry()); });
        c.check(pieces);
        // The faces of a mesh take their own colours; everything else the drawable's.
        for (int i = 0; i < pieces.length(); ++i)
            if (!KoDbFace::cast(pieces[i])) {
                EXPECT_EQ(pieces[i]->colorIndex(), 3);
            }
    }
}

// An outline drawn unfilled stays an outline, and the pieces keep the line weight drawn with, or their own.
// The vertices of a 3D polyline or a mesh carry the drawing traits themselves, and mesh vertices the
// Continuous linetype, so that a vertex drawn or listed on its own looks like its owner.
TEST_F(GraphicsExplode, VerticesTakeTheTraitsOfTheirOwner)
{
    // Unlike the closed runs above, these four points do not return to the start. The polyline
    // thus has 4 vertices, as many as the mesh of 2 by 2, and one check with n equal to 4 serves
    // both.
    const KoGePoint3d twisted[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 0}};
    const KoGePoint3d grid[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    Pieces pieces;
    explode(pieces, [&](KoGiWorldDraw& draw) {
        (void)draw.geometry().polyline(4, twisted);
        (void)draw.geometry().mesh(2, 2, grid);
    });
    ASSERT_EQ(pieces.length(), 2);
    const auto* polyline = KoDb3dPolyline::cast(pieces[0]);
    const auto* mesh = KoDbPolygonMesh::cast(pieces[1]);
    ASSERT_NE(polyline, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->mSize(), 2);
    EXPECT_EQ(mesh->nSize(), 2);
    // Takes over the iterator, which the caller has to delete. The flag is set for the mesh alone,
    // whose vertices must have the Continuous linetype; for the polyline just the colour is
    // compared.
    const auto check = [&](KoDbObjectIterator* iterator, bool continuous) {
        std::unique_ptr<KoDbObjectIterator> walk(iterator);
        int n = 0;
        for (; !walk->done(); walk->step(), ++n) {
            const KoDbEntity* vertex = walk->entity();
            ASSERT_NE(vertex, nullptr);
            EXPECT_EQ(vertex->colorIndex(), 3) << n;
            if (continuous) {
                EXPECT_EQ(vertex->linetypeId(), database.continuousLinetype()) << n;
            }
        }
        EXPECT_EQ(n, 4);
    };
    check(polyline->vertexIterator(), false);
    check(mesh->vertexIterator(), true);
}

TEST_F(GraphicsExplode, UnfilledPolygonsStayOutlinesAndLineWeightsCarryOver)
{
    const KoGePoint3d square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    Pieces outline;
    explode(outline, [&](KoGiWorldDraw& draw) {
        // Traits apply to what is drawn after them, so they are set before the polygon.
        draw.subEntityTraits().setFillType(kKoGiFillNever);
        draw.subEntityTraits().setLineWeight(30);
        (void)draw.geometry().polygon(4, square);
    });
    EXPECT_EQ(outline.count<KoDbSolid>(), 0);
    // An unfilled polygon comes back as two pieces in a fixed order, a polyline and then a line,
    // and not as one closed polyline.
    ASSERT_EQ(outline.length(), 2);
    EXPECT_NE(KoDbPolyline::cast(outline[0]), nullptr);
    EXPECT_NE(KoDbLine::cast(outline[1]), nullptr);
    EXPECT_EQ(outline[0]->lineWeight(), 30);
    Pieces filled;
    explode(filled, [&](KoGiWorldDraw& draw) { (void)draw.geometry().polygon(4, square); });
    EXPECT_EQ(filled.count<KoDbSolid>(), 2);
    // The weight is compared with that of a newly made solid and not with a number, so the check
    // follows the default of the class.
    EXPECT_EQ(filled[0]->lineWeight(), KoDbSolid().lineWeight()) << "no weight drawn: the piece keeps its own";
}

TEST_F(GraphicsExplode, PushedTransformsMoveWhatTheyEnclose)
{
    Pieces pieces;
    // The same circle is drawn twice, inside the pushed transform and after the pop. The first
    // centre moves from (0, 0, 0) to (5, 0, 0); the second must stay, which shows that the pop
    // took the transform away.
    explode(pieces, [](KoGiWorldDraw& draw) {
        (void)draw.geometry().pushModelTransform(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)));
        (void)draw.geometry().circle(KoGePoint3d(0, 0, 0), 1.0, KoGeVector3d::kZAxis);
        (void)draw.geometry().popModelTransform();
        (void)draw.geometry().circle(KoGePoint3d(0, 0, 0), 1.0, KoGeVector3d::kZAxis);
    });
    ASSERT_EQ(pieces.length(), 2);
    EXPECT_TRUE(KoDbCircle::cast(pieces[0])->center().isEqualTo(KoGePoint3d(5, 0, 0)));
    EXPECT_TRUE(KoDbCircle::cast(pieces[1])->center().isEqualTo(KoGePoint3d(0, 0, 0)));
}

TEST_F(GraphicsExplode, StyledTextFindsItsStyleAndKeepsItsSwitches)
{
    KoDbObjectId symbols;
    {
        KoDbTextStyleTable* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, database.textStyleTableId(), KoDb::kForWrite), Tarn::eOk);
        // The record gets a name and no font file, while the style drawn with below gets a file
        // name and no record. The text must still end up with this record, so the name is what
        // ties the two together.
        auto* record = new KoDbTextStyleTableRecord;
        ASSERT_EQ(record->setName(u"R12GDTR12xyz"), Tarn::eOk);
        ASSERT_EQ(table->add(symbols, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        // The table was opened for write and has to be closed before the text is drawn, because
        // the generator must be able to open it to look for the style.
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    Pieces pieces;
    explode(pieces, [](KoGiWorldDraw& draw) {
        KoGiTextStyle style;
        style.setFileName(u"gdt");
        style.setTextSize(2.0);
        style.setUnderlined(true);
        style.setOverlined(true);
        (void)draw.geometry().text(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, u"ABC", 2, false,
                                   style);
    });
    ASSERT_EQ(pieces.length(), 1);
    const auto* text = KoDbText::cast(pieces[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textStyle(), symbols);
    // The text call passes a length of 2, so AB is taken from ABC. The underline and overline
    // switches turn into the control codes %%u and %%o in front of it.
    EXPECT_EQ(std::u16string(text->textStringConst()), u"%%u%%oAB");
    EXPECT_DOUBLE_EQ(text->height(), 2.0);
    // The text runs along +Y, a quarter turn from the X axis, so its rotation is half of pi.
    EXPECT_NEAR(text->rotation(), 3.14159265358979 / 2, 1e-12);
}

// What a sink was given, without the traits that an entity sets before it draws (fill, thickness and the like):
// the primitives alone.
std::vector<std::string> primitivesOf(const kodb::test::RecordingDraw& draw)
{
    // A recorded line is kept if it begins with one of the names followed by a space; the space
    // prevents a name from matching a longer word that starts with it. The order of the recording
    // is kept, so comparing two results compares the sequence of drawing too.
    std::vector<std::string> kept;
    for (const std::string& line : draw.lines())
        for (const char* primitive :
             {"polyline", "polygon", "circle", "arc", "text", "styledText", "xline", "ray", "mesh", "shell", "pline"})
            if (line.starts_with(std::string(primitive) + " ")) {
                kept.push_back(line);
                break;
            }
    return kept;
}

// Entities that draw themselves give pieces that draw the same.
TEST_F(GraphicsExplode, PiecesDrawAsTheEntityDid)
{
    // Entities outside a drawing draw by the host's working drawing.
    host.setWorkingDatabase(&database);
    // The bulge of 0.5 at the second vertex makes the segment from (4, 0) to (4, 3) an arc, so the
    // polyline mixes straight and curved segments.
    auto* polyline = new KoDbPolyline;
    (void)polyline->addVertexAt(0, KoGePoint2d(0, 0));
    (void)polyline->addVertexAt(1, KoGePoint2d(4, 0), 0.5);
    (void)polyline->addVertexAt(2, KoGePoint2d(4, 3));
    KoArray<KoGePoint3d> triangle;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 2, 0)})
        triangle.append(p);
    auto* ray = new KoDbRay;
    (void)ray->setBasePoint(KoGePoint3d(1, 1, 0));
    (void)ray->setUnitDir(KoGeVector3d::kXAxis);
    auto* xline = new KoDbXline;
    (void)xline->setBasePoint(KoGePoint3d(1, 1, 0));
    (void)xline->setUnitDir(KoGeVector3d::kYAxis);
    // The entities are never added to the database, so the test owns them, and the loop deletes
    // each one after comparing it.
    KoDbEntity* entities[] = {
        new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 5)),
        new KoDbCircle(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 1, 1).normal(), 2.0),
        new KoDbArc(KoGePoint3d(1, 2, 0), 2.0, 0.5, 2.0),
        polyline,
        new KoDb2dPolyline(KoDb::k2dSimplePoly, triangle, 0.0, true),
        ray,
        xline,
    };
    // The loop variable is a reference to the array's element, so its address less the start of
    // the array is the index, 0 to 6, that the trace shows.
    for (KoDbEntity* const& entity : entities) {
        SCOPED_TRACE(&entity - entities);
        (void)entity->setDatabaseDefaults(&database);
        kodb::test::RecordingDraw original;
        (void)entity->worldDraw(&original);
        Pieces pieces;
        ASSERT_EQ(kodbGenerateEntitiesFromGraphics(entity, &pieces.list, &database, kKoGiForExplode), Tarn::eOk);
        // One recording takes the drawing of all pieces in turn, since an entity may come apart
        // into several pieces that together have to match its own drawing.
        kodb::test::RecordingDraw exploded;
        for (int i = 0; i < pieces.length(); ++i)
            (void)pieces[i]->worldDraw(&exploded);
        // Two empty lists would be equal, so this makes sure that the entity drew something before
        // the lists are compared.
        EXPECT_FALSE(primitivesOf(original).empty());
        EXPECT_EQ(primitivesOf(exploded), primitivesOf(original));
        delete entity;
    }
}

} // namespace
