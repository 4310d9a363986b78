/*
 * Four tests share one fixture drawing, which they build in memory, save with kodbZtxOutAsR12 and,
 * in three of them, load into a fresh database with ztxIn. The checks look only at that second
 * database, so a value passes only if it survived both the writer and the reader. Helpers find a
 * block by name and narrow its entity ids to one class, which lets a test open an entity without
 * knowing its place in the block. The precision argument picks the form of the file: 6 or 16 gives
 * text, -1 gives binary. The last test writes files only, and only when an environment variable
 * names a folder.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/text/entities/text.h>

#include "support/drawing_helpers.h"
#include "support/shape_font_builder.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

// Release 12 exchange files written from drawings made through the classes, read back through the reader of
// those files: the same geometry, with what release 12 lacks made of what it has.

namespace {

using kodb::test::appendToBlock;
using kodb::test::entityIds;

// The table is open only while this function runs, and the id outlives it. The lookup status is
// dropped, so a caller can tell a failed lookup only by the id it gets.
KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId id;
    (void)table->getAt(u"*Model_Space", id);
    return id;
}

// Ids belong to one database, so the same block name gives different ids in the written and the
// read drawing. Callers pass the database whose entities they compare against.
KoDbObjectId blockOf(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId id;
    (void)table->getAt(name, id);
    return id;
}

// The class test is the open itself: a KoDbObjectPointer<T> reports eOk only for an object that is
// a T, and other ids are skipped without a failure. Objects of derived classes count too, so
// asking for KoDbDimension also finds a KoDbRotatedDimension. The order of the input is kept, so
// front() is the first match in the block.
template <class T>
std::vector<KoDbObjectId> idsOf(const std::vector<KoDbObjectId>& ids)
{
    std::vector<KoDbObjectId> kept;
    for (KoDbObjectId id : ids) {
        KoDbObjectPointer<T> entity(id, KoDb::kForRead);
        if (entity.status() == Tarn::eOk)
            kept.push_back(id);
    }
    return kept;
}

// The fixture puts eight entities in model space: a line, circle, arc, text, 2D polyline, face,
// ellipse and block reference. The tests depend on that count and on these exact coordinates, so a
// change here needs a matching change in the checks.
struct Drawing
{
    // Checks in here are EXPECT_ ones because the fatal ASSERT_ macros return from the function,
    // which does not compile in a constructor. A failed step is therefore reported while the
    // construction goes on.
    Drawing()
    {
        // The text styles' font is one of the test's own, which the host finds in its folder.
        kodb::test::ShapeFontBuilder::write(folder.path("txt.shx"), kodb::test::ShapeFontBuilder::shapeFile(
                                                                        kodb::test::ShapeFontBuilder::knownTextFont()));
        host.addSearchFolder(folder.path(""));
        const KoDbObjectId model = modelSpaceOf(database);
        auto* line = new KoDbLine(KoGePoint3d(1, 2, 3), KoGePoint3d(4, 5, 6));
        appendToBlock(model, line);
        {
            // The application name has to be registered in this database before the line can carry
            // extended data under it, so this comes ahead of setXData.
            KoDbRegAppTableRecord* application = nullptr;
            EXPECT_EQ(regAppNameAddSymbol(application, u"WALLS_APP", &database), Tarn::eOk);
            (void)application->close();
            // The line is already in the database, so it is changed by opening its id for write,
            // and the inner scope closes it again before the drawing is used further.
            KoDbObjectPointer<KoDbLine> open(line->objectId(), KoDb::kForWrite);
            const double where[3] = {1, 2, 3};
            // The list is pairs of group code and value, ended by the 0. The value 70000 does not
            // fit in 16 bits (the limit is 32767), so it goes under 1071, the 32-bit code, while 7
            // goes under the 16-bit 1070. The list stays with this code after setXData and is
            // released below.
            resbuf* data = koutBuildList(1001, u"WALLS_APP", 1000, u"load bearing", 1070, 7, 1071, 70000, 1040, 2.5,
                                         1010, where, 0);
            EXPECT_EQ(open->setXData(data), Tarn::eOk);
            (void)koutRelRb(data);
        }
        auto* circle = new KoDbCircle(KoGePoint3d(10, 20, 2.5), KoGeVector3d(0, 0, 1), 5.0);
        appendToBlock(model, circle);
        appendToBlock(model, new KoDbArc(KoGePoint3d(0, 0, 0), 2.0, 0.5, 1.5));
        appendToBlock(model, new KoDbText(KoGePoint3d(3, 4, 0), u"HELLO"));
        // A bulge is the tangent of a quarter of the arc's angle, so 1.0 makes the first segment a
        // half circle (tan 45° = 1) from (0,0) to (4,0), with radius 2. The bulge of 0.0 makes the
        // closing segment straight.
        KoArray<KoGePoint3d> points;
        points.append(KoGePoint3d(0, 0, 0));
        points.append(KoGePoint3d(4, 0, 0));
        KoArray<double> bulges;
        bulges.append(1.0);
        bulges.append(0.0);
        appendToBlock(model, new KoDb2dPolyline(KoDb::k2dSimplePoly, points, 0.0, true, 0.0, 0.0, &bulges));
        appendToBlock(model, new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 1),
                                          KoGePoint3d(0, 1, 1)));
        // The major axis vector is (4,0,0) and the ratio 0.5, so the half axes are 4 and 2 and the
        // curve starts at (4,0,0), the point the read-back test looks for.
        appendToBlock(model, new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(4, 0, 0), 0.5));
        {
            KoDbObjectPointer<KoDbViewTable> views(database.viewTableId(), KoDb::kForWrite);
            // A new record belongs to the table once add succeeds, but it stays open until close()
            // is called on it. The style and the coordinate system below follow the same pattern.
            auto* view = new KoDbViewTableRecord;
            EXPECT_EQ(view->setName(u"FRONT"), Tarn::eOk);
            view->setHeight(12.5);
            view->setCenterPoint(KoGePoint2d(3, 4));
            EXPECT_EQ(views->add(view), Tarn::eOk);
            (void)view->close();
            KoDbObjectPointer<KoDbDimStyleTable> styles(database.dimStyleTableId(), KoDb::kForWrite);
            auto* style = new KoDbDimStyleTableRecord;
            EXPECT_EQ(style->setName(u"ARCH"), Tarn::eOk);
            EXPECT_EQ(style->setDimscale(2.5), Tarn::eOk);
            EXPECT_EQ(styles->add(style), Tarn::eOk);
            (void)style->close();
            KoDbObjectPointer<KoDbUCSTable> systems(database.UCSTableId(), KoDb::kForWrite);
            auto* ucs = new KoDbUCSTableRecord;
            EXPECT_EQ(ucs->setName(u"TILTED"), Tarn::eOk);
            EXPECT_EQ(ucs->setOrigin(KoGePoint3d(1, 2, 3)), Tarn::eOk);
            // The axes are the world ones turned by 90 degrees about Z: unit length, at right
            // angles, and with X cross Y still giving (0,0,1).
            EXPECT_EQ(ucs->setXAxis(KoGeVector3d(0, 1, 0)), Tarn::eOk);
            EXPECT_EQ(ucs->setYAxis(KoGeVector3d(-1, 0, 0)), Tarn::eOk);
            EXPECT_EQ(systems->add(ucs), Tarn::eOk);
            (void)ucs->close();
        }
        // The block must exist before the reference is made, since the reference is built from its
        // id. Its line lives in the block and does not add to the model space count.
        door = kodb::test::addBlock(database, u"DOOR");
        appendToBlock(door, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0)));
        appendToBlock(model, new KoDbBlockReference(KoGePoint3d(7, 8, 0), door));
    }

    // Members are built in this order and destroyed in reverse, so the host exists before the
    // database and outlives it, and the temporary folder also remains until the database is gone.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database;
    KoDbObjectId door;
};

} // namespace

TEST(Release12Exchange, EveryClassReadsBackWithItsGeometry)
{
    // Both forms of the file must give the same results. The trace adds the precision to each
    // failure message, and a failed ASSERT_ leaves the whole test, so a fatal failure in the text
    // pass means the binary pass does not run.
    for (const std::int32_t precision : {16, -1}) {
        SCOPED_TRACE(precision);
        Drawing drawing;
        const std::u16string name = drawing.folder.file("old.ztx");
        ASSERT_EQ(kodbZtxOutAsR12(&drawing.database, name.c_str(), precision), Tarn::eOk);
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        const std::vector<KoDbObjectId> model = entityIds(modelSpaceOf(read));

        const std::vector<KoDbObjectId> lines = idsOf<KoDbLine>(model);
        ASSERT_FALSE(lines.empty());
        KoDbObjectPointer<KoDbLine> line(lines.front(), KoDb::kForRead);
        EXPECT_EQ(line->startPoint(), KoGePoint3d(1, 2, 3));
        EXPECT_EQ(line->endPoint(), KoGePoint3d(4, 5, 6));
        {
            // Its extended data comes back item by item.
            resbuf* data = line->xData(u"WALLS_APP");
            ASSERT_NE(data, nullptr);
            std::vector<std::int16_t> codes;
            // The codes are compared as a whole list, so a lost, extra or reordered item fails.
            // That also makes the fourth node the 1071 item, whose value is read from rlong.
            for (const resbuf* node = data; node; node = node->rbnext)
                codes.push_back(node->restype);
            EXPECT_EQ(codes, (std::vector<std::int16_t>{1001, 1000, 1070, 1071, 1040, 1010}));
            EXPECT_EQ(data->rbnext->rbnext->rbnext->resval.rlong, 70000);
            (void)koutRelRb(data);
        }

        const std::vector<KoDbObjectId> circles = idsOf<KoDbCircle>(model);
        ASSERT_EQ(circles.size(), 1u);
        KoDbObjectPointer<KoDbCircle> circle(circles.front(), KoDb::kForRead);
        EXPECT_EQ(circle->center(), KoGePoint3d(10, 20, 2.5));
        EXPECT_DOUBLE_EQ(circle->radius(), 5.0);

        const std::vector<KoDbObjectId> arcs = idsOf<KoDbArc>(model);
        ASSERT_FALSE(arcs.empty());
        KoDbObjectPointer<KoDbArc> arc(arcs.front(), KoDb::kForRead);
        EXPECT_NEAR(arc->startAngle(), 0.5, 1e-12);
        EXPECT_NEAR(arc->endAngle(), 1.5, 1e-12);

        const std::vector<KoDbObjectId> texts = idsOf<KoDbText>(model);
        ASSERT_EQ(texts.size(), 1u);
        KoDbObjectPointer<KoDbText> text(texts.front(), KoDb::kForRead);
        EXPECT_EQ(std::u16string(text->textStringConst()), u"HELLO");

        const std::vector<KoDbObjectId> polylines = idsOf<KoDb2dPolyline>(model);
        ASSERT_GE(polylines.size(), 1u);
        {
            KoDbObjectPointer<KoDb2dPolyline> polyline(polylines.front(), KoDb::kForRead);
            EXPECT_TRUE(polyline->isClosed());
            std::unique_ptr<KoDbObjectIterator> it(polyline->vertexIterator());
            std::vector<double> bulges;
            // A null iterator simply leaves the list empty, and the size check after the loop then
            // fails before bulges[0] is touched.
            for (; it && !it->done(); it->step()) {
                KoDbObjectPointer<KoDb2dVertex> vertex(it->objectId(), KoDb::kForRead);
                bulges.push_back(vertex->bulge());
            }
            ASSERT_EQ(bulges.size(), 2u);
            EXPECT_DOUBLE_EQ(bulges[0], 1.0);
        }

        const std::vector<KoDbObjectId> faces = idsOf<KoDbFace>(model);
        ASSERT_EQ(faces.size(), 1u);
        KoDbObjectPointer<KoDbFace> face(faces.front(), KoDb::kForRead);
        KoGePoint3d corner;
        // Vertex indexes start at 0, so 2 is the third corner, (1,1,1), one of the two that lie
        // off the XY plane.
        ASSERT_EQ(face->getVertexAt(2, corner), Tarn::eOk);
        EXPECT_EQ(corner, KoGePoint3d(1, 1, 1));

        // The ellipse, which release 12 lacks, comes back as a 3D polyline through points on it.
        EXPECT_TRUE(idsOf<KoDbEllipse>(model).empty());
        const std::vector<KoDbObjectId> along = idsOf<KoDb3dPolyline>(model);
        ASSERT_EQ(along.size(), 1u);
        {
            KoDbObjectPointer<KoDb3dPolyline> polyline(along.front(), KoDb::kForRead);
            EXPECT_TRUE(polyline->isClosed());
            std::unique_ptr<KoDbObjectIterator> it(polyline->vertexIterator());
            ASSERT_TRUE(it && !it->done());
            KoDbObjectPointer<KoDb3dPolylineVertex> first(it->objectId(), KoDb::kForRead);
            EXPECT_NEAR(first->position().distanceTo(KoGePoint3d(4, 0, 0)), 0.0, 1e-9);
        }
        // Eight entities went in and eight come back, because the ellipse is replaced by exactly
        // one polyline. A writer that split it into several pieces would fail here.
        EXPECT_EQ(model.size(), 8u);

        const std::vector<KoDbObjectId> inserts = idsOf<KoDbBlockReference>(model);
        ASSERT_EQ(inserts.size(), 1u);
        KoDbObjectPointer<KoDbBlockReference> insert(inserts.front(), KoDb::kForRead);
        EXPECT_EQ(insert->position(), KoGePoint3d(7, 8, 0));
        // The expected id is looked up in the read database, since drawing.door is an id of the
        // other one.
        EXPECT_EQ(insert->blockTableRecord(), blockOf(read, u"DOOR"));
        EXPECT_EQ(entityIds(blockOf(read, u"DOOR")).size(), 1u);

        // The named view and coordinate system come back too.
        KoDbObjectPointer<KoDbViewTable> views(read.viewTableId(), KoDb::kForRead);
        KoDbObjectId viewId;
        ASSERT_EQ(views->getAt(u"FRONT", viewId), Tarn::eOk);
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForRead);
        EXPECT_DOUBLE_EQ(view->height(), 12.5);
        EXPECT_EQ(view->centerPoint(), KoGePoint2d(3, 4));
        KoDbObjectPointer<KoDbUCSTable> systems(read.UCSTableId(), KoDb::kForRead);
        KoDbObjectId ucsId;
        ASSERT_EQ(systems->getAt(u"TILTED", ucsId), Tarn::eOk);
        KoDbObjectPointer<KoDbUCSTableRecord> ucs(ucsId, KoDb::kForRead);
        EXPECT_EQ(ucs->origin(), KoGePoint3d(1, 2, 3));
        EXPECT_EQ(ucs->xAxis(), KoGeVector3d(0, 1, 0));
        KoDbObjectPointer<KoDbDimStyleTable> styles(read.dimStyleTableId(), KoDb::kForRead);
        KoDbObjectId styleId;
        ASSERT_EQ(styles->getAt(u"ARCH", styleId), Tarn::eOk);
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(styleId, KoDb::kForRead);
        EXPECT_DOUBLE_EQ(style->dimscale(), 2.5);
    }
}

// Release 12 knows the dimensions up to the ordinate one: a rotated dimension reads back as itself, an arc length
// and a jogged radial dimension as what they explode into.
TEST(Release12Exchange, DimensionsOfLaterReleasesAreWrittenAsTheirPieces)
{
    // The fixture's own entities are erased first. If they stayed, the final check for more than
    // one entity would pass even when the two later dimensions were dropped.
    Drawing drawing;
    const KoDbObjectId model = modelSpaceOf(drawing.database);
    for (KoDbObjectId id : entityIds(model)) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(entity->erase(), Tarn::eOk);
    }
    appendToBlock(model,
                  new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    appendToBlock(model, new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 5, 0),
                                              KoGePoint3d(4, 4, 0)));
    appendToBlock(model, new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0),
                                                      KoGePoint3d(-6, -8, 0), KoGePoint3d(1, 1, 0), 0.8));
    const std::u16string name = drawing.folder.file("dimensions.ztx");
    ASSERT_EQ(kodbZtxOutAsR12(&drawing.database, name.c_str(), 16), Tarn::eOk);
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const std::vector<KoDbObjectId> back = entityIds(modelSpaceOf(read));
    const std::vector<KoDbObjectId> rotated = idsOf<KoDbRotatedDimension>(back);
    ASSERT_EQ(rotated.size(), 1u);
    KoDbObjectPointer<KoDbRotatedDimension> dimension(rotated.front(), KoDb::kForRead);
    EXPECT_EQ(dimension->xLine2Point(), KoGePoint3d(10, 0, 0));
    // Together these two checks show the conversion: only the rotated dimension is still a
    // dimension of any class, and the other entities are the pieces of the arc length and jogged
    // ones.
    EXPECT_EQ(idsOf<KoDbDimension>(back).size(), 1u);
    EXPECT_GT(back.size(), 1u);
}

// The message names the font, and the line of a text file or the byte of a binary one where the read stopped.
TEST(Release12Exchange, AFontThatCanBeNeitherLoadedNorReplacedFailsTheRead)
{
    Drawing drawing;
    const std::u16string text = drawing.folder.file("old.ztx");
    const std::u16string binary = drawing.folder.file("old_binary.ztx");
    ASSERT_EQ(kodbZtxOutAsR12(&drawing.database, text.c_str(), 6), Tarn::eOk);
    ASSERT_EQ(kodbZtxOutAsR12(&drawing.database, binary.c_str(), -1), Tarn::eOk);
    // The font goes only after both files are written, so the failure can come only from the
    // reads.
    std::filesystem::remove(drawing.folder.path("txt.shx"));
    for (const auto& [name, where] : {std::pair{&text, "txt can be neither loaded nor replaced, line [1-9]"},
                                      std::pair{&binary, "txt can be neither loaded nor replaced, at byte [1-9]"}}) {
        // Each read gets its own database, so nothing left by the failed text read can affect the
        // binary one.
        KoDbDatabase read(false, true);
        EXPECT_EQ(read.ztxIn(name->c_str()), Tarn::eInvalidSymbolTableName);
        EXPECT_THAT(kodb::test::narrow(kodbLastZtxReadMessage()), testing::ContainsRegex(where));
    }
}

// The seeds of the exchange fuzz target are files of this writer; with KODB_WRITE_RELEASE12_SEEDS naming a folder
// they are written there.
TEST(Release12Exchange, WritesTheFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("KODB_WRITE_RELEASE12_SEEDS");
    // Skipping returns from the test at once, so an ordinary run builds no drawing and writes
    // nothing here.
    if (!folder)
        GTEST_SKIP() << "KODB_WRITE_RELEASE12_SEEDS is not set";
    Drawing drawing;
    // One seed is made for each form of the file, text at precision 6 and binary at -1, both from
    // the same drawing. The output goes to the named folder rather than the fixture's temporary
    // one, so it remains after the test.
    for (const auto& [precision, name] : {std::pair{6, "sample_text.ztx"}, std::pair{-1, "sample_binary.ztx"}}) {
        const std::u16string path = kodb::test::widen(std::string(folder) + "/" + name);
        EXPECT_EQ(kodbZtxOutAsR12(&drawing.database, path.c_str(), precision), Tarn::eOk);
    }
}
