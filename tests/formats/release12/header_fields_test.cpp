#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/viewport_table.h>

#include "sample_drawing.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>

// The header of release 12 drawings: the fields a file holds, what they fill, and what the header's indexes
// name once the tables are read.

using namespace r12test;

namespace {

using kodb::HeaderKey;

struct Read
{
    explicit Read(const Writer& writer)
    {
        kodb::test::writeBytes(folder.path("old.zsf"), writer.build());
        status = database.readZsfFile(folder.file("old.zsf").c_str());
    }
    const kodb::HeaderValue& value(HeaderKey key) { return kodb::headerOf(&database).value(key); }

    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database{false, true};
    Tarn::ErrorStatus status = Tarn::eOk;
};

Writer minimal(int version = 16, const char* magic = "KO1009")
{
    Writer writer(version, magic);
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    writer.addTableRecord(1, layerRecord(writer, "WALLS", 3));
    return writer;
}

KoDbObjectId recordNamed(KoDbObjectId tableId, const char16_t* name)
{
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() == Tarn::eOk)
        (void)table->getAt(name, id);
    return id;
}

} // namespace

TEST(Release12Header, FieldsFillTheirVariables)
{
    Writer writer = minimal();
    writer.patchDouble(314, 0.3);   // TEXTSIZE
    writer.patchShort(344, 0);      // TREEDEPTH 0 reads as 3020
    writer.patchDouble(1639, 10.0); // PLIMMIN (10, 10)
    writer.patchDouble(1647, 10.0);
    writer.patchDouble(1655, 5.0); // PLIMMAX (5, 20): its x is not above the minimum's
    writer.patchDouble(1663, 20.0);
    writer.patchShort(1705, 80);     // MAXACTVP beyond 64
    writer.patchShort(330, 1);       // the current layer is WALLS
    writer.patchShort(1147, 16);     // view mode: the front clip is not at the eye
    writer.patchDouble(1123, 35.0);  // lens length
    writer.handseed = 0;             // a null seed gives 1
    writer.patchDouble(1671, 1e200); // PINSBASE: an x out of any drawing's range, a sound y
    writer.patchDouble(1679, 4.0);
    Read read(writer);
    ASSERT_EQ(read.status, Tarn::eOk);
    EXPECT_DOUBLE_EQ(read.value(HeaderKey::kTextsize).real[0], 0.3);
    EXPECT_EQ(read.value(HeaderKey::kTreedepth).integer, 3020);
    EXPECT_EQ(read.value(HeaderKey::kPlimmax).point2d(), KoGePoint2d(22.0, 20.0));
    EXPECT_EQ(read.value(HeaderKey::kMaxactvp).integer, 64);
    EXPECT_EQ(read.value(HeaderKey::kClayer).id, recordNamed(read.database.layerTableId(), u"WALLS"));
    EXPECT_GE(read.database.handseed().value(), 1u);
    EXPECT_EQ(read.value(HeaderKey::kPinsbase).point3d(), KoGePoint3d(0.0, 4.0, 0.0));
    const KoDbObjectId active = recordNamed(read.database.viewportTableId(), u"*Active");
    KoDbObjectPointer<KoDbViewportTableRecord> viewport(active, KoDb::kForRead);
    ASSERT_EQ(viewport.status(), Tarn::eOk);
    EXPECT_FALSE(viewport->frontClipAtEye());
    EXPECT_DOUBLE_EQ(viewport->lensLength(), 35.0);
}

TEST(Release12Header, TheActiveViewportIsAsWideAsTheHostsDrawingArea)
{
    // The file keeps no aspect ratio: the one of the host's drawing area gives the active viewport its width.
    struct WideGlobals : KoDbGlobals
    {
        double GetAspectRatio() const override { return 2.0; }
    } wide;
    kodb::test::TestHost host;
    host.setWorkingGlobals(&wide);
    kodb::test::TempFolder folder;
    Writer writer = minimal();
    writer.patchDouble(224, 6.0); // the view height
    kodb::test::writeBytes(folder.path("old.zsf"), writer.build());
    {
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(folder.file("old.zsf").c_str()), Tarn::eOk);
        KoDbObjectPointer<KoDbViewportTableRecord> active(recordNamed(database.viewportTableId(), u"*Active"),
                                                          KoDb::kForRead);
        ASSERT_EQ(active.status(), Tarn::eOk);
        EXPECT_DOUBLE_EQ(active->height(), 6.0);
        EXPECT_DOUBLE_EQ(active->width(), 12.0);
    }
    host.setWorkingGlobals(nullptr);
}

// Values that no drawing may hold, as a file of zeros gives them, keep their initial values: the active viewport's
// height, lens length and view direction, and the axes of either space's coordinate system, which take the world
// axes both when one has no length. Sound values are kept, the axes as unit vectors.
TEST(Release12Header, ViewportValuesAndAxesThatNoDrawingMayHoldKeepTheirInitialValues)
{
    struct Case
    {
        const char* what;
        double height, lens;
        KoGeVector3d direction, xAxis, yAxis;
        double heightRead, lensRead;
        KoGeVector3d directionRead, xRead, yRead;
    };
    const KoGeVector3d none(0, 0, 0);
    const Case cases[] = {
        {"zeros", 0.0, 0.0, none, none, none, 9.0, 50.0, KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0),
         KoGeVector3d(0, 1, 0)},
        {"below zero, one axis of no length", -2.0, -1.0, KoGeVector3d(0, 0, 1e-9), KoGeVector3d(0, 3, 0), none, 9.0,
         50.0, KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0)},
        {"sound", 6.0, 35.0, KoGeVector3d(1, 1, 1), KoGeVector3d(0, 2, 0), KoGeVector3d(-3, 0, 0), 6.0, 35.0,
         KoGeVector3d(1, 1, 1), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0)},
    };
    const auto patchVector = [](Writer& writer, std::size_t at, const KoGeVector3d& v) {
        writer.patchDouble(at, v.x);
        writer.patchDouble(at + 8, v.y);
        writer.patchDouble(at + 16, v.z);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer writer = minimal();
        writer.patchDouble(224, c.height);
        writer.patchDouble(1123, c.lens);
        patchVector(writer, 569, c.direction);
        for (const std::size_t ucs : {1019u, 1511u}) { // the model-space and the paper-space UCS
            patchVector(writer, ucs + 24, c.xAxis);
            patchVector(writer, ucs + 48, c.yAxis);
        }
        Read read(writer);
        ASSERT_EQ(read.status, Tarn::eOk);
        for (const auto& [x, y] : {std::pair{HeaderKey::kUcsxdir, HeaderKey::kUcsydir},
                                   std::pair{HeaderKey::kPucsxdir, HeaderKey::kPucsydir}}) {
            EXPECT_TRUE(read.value(x).vector3d().isEqualTo(c.xRead));
            EXPECT_TRUE(read.value(y).vector3d().isEqualTo(c.yRead));
        }
        KoDbObjectPointer<KoDbViewportTableRecord> active(recordNamed(read.database.viewportTableId(), u"*Active"),
                                                          KoDb::kForRead);
        ASSERT_EQ(active.status(), Tarn::eOk);
        EXPECT_DOUBLE_EQ(active->height(), c.heightRead);
        EXPECT_GT(active->width(), 0.0);
        EXPECT_DOUBLE_EQ(active->lensLength(), c.lensRead);
        EXPECT_EQ(active->viewDirection(), c.directionRead);
    }
}

TEST(Release12Header, ShorterRunsStopWhereTheirCountEnds)
{
    struct Case
    {
        std::int32_t count;
        std::size_t end;
        std::function<void(Read&)> check;
    };
    const Case cases[] = {
        // The count ends inside INSBASE: its x and y are read, its z keeps its initial value.
        {13, 110, [](Read& read) { EXPECT_EQ(read.value(HeaderKey::kInsbase).point3d(), KoGePoint3d(1.0, 2.0, 0.0)); }},
        // The count ends before the model-space UCS: what follows keeps its initial value.
        {142, 1019,
         [](Read& read) {
             EXPECT_EQ(read.value(HeaderKey::kInsbase).point3d(), KoGePoint3d(1.0, 2.0, 3.0));
             EXPECT_EQ(read.value(HeaderKey::kUcsorg).point3d(), KoGePoint3d(0.0, 0.0, 0.0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Writer writer = minimal();
        writer.fieldCount = c.count;
        writer.runEnd = c.end;
        writer.patchDouble(94, 1.0);
        writer.patchDouble(102, 2.0);
        writer.patchDouble(110, 3.0);
        writer.patchDouble(1019, 7.0); // the model-space UCS origin's x
        Read read(writer);
        ASSERT_EQ(read.status, Tarn::eOk);
        c.check(read);
    }
}

TEST(Release12Header, OldestVersionsTakeTheUnitsOfTheirRelease)
{
    Read read(minimal(13, "KO1006"));
    ASSERT_EQ(read.status, Tarn::eOk);
    EXPECT_EQ(read.value(HeaderKey::kUnzsf).text, u"meter");
    EXPECT_DOUBLE_EQ(read.value(HeaderKey::kUxleno).real[0], 412148564080.0 / 0.0254);
}

TEST(Release12Header, IndexesNameTheirRecordsOrTheFallbacks)
{
    struct Case
    {
        const char* what;
        std::size_t at;
        std::int32_t value;
        HeaderKey key;
        std::function<KoDbObjectId(KoDbDatabase&)> expected;
    };
    const Case cases[] = {
        {"a layer index past the table gives layer 0", 330, 9, HeaderKey::kClayer,
         [](KoDbDatabase& d) { return recordNamed(d.layerTableId(), u"0"); }},
        {"the linetype index by layer", 797, 32767, HeaderKey::kCeltype,
         [](KoDbDatabase& d) { return d.byLayerLinetype(); }},
        {"the linetype index by block", 797, 32766, HeaderKey::kCeltype,
         [](KoDbDatabase& d) { return d.byBlockLinetype(); }},
        {"a text style index past the table gives the first", 398, 5, HeaderKey::kTextstyle,
         [](KoDbDatabase& d) { return recordNamed(d.textStyleTableId(), u"Standard"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer writer = minimal();
        writer.patchShort(c.at, c.value);
        Read read(writer);
        ASSERT_EQ(read.status, Tarn::eOk);
        EXPECT_EQ(read.value(c.key).id, c.expected(read.database));
    }
}

TEST(Release12Header, StandardRecordsAreAddedWhenTheFileLacksThem)
{
    Writer writer(16, "KO1009");
    writer.addTableRecord(1, layerRecord(writer, "WALLS", 3));
    Read read(writer);
    ASSERT_EQ(read.status, Tarn::eOk);
    EXPECT_FALSE(recordNamed(read.database.linetypeTableId(), u"Continuous").isNull());
    EXPECT_FALSE(recordNamed(read.database.textStyleTableId(), u"Standard").isNull());
    EXPECT_FALSE(recordNamed(read.database.viewportTableId(), u"*Active").isNull());
}
