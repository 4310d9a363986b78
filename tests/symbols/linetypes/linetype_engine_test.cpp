// The linetype engine without a host's own drawing: dashes of the pattern along segments and polylines, and the
// widths of a segment as quadrilaterals.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/symbols/linetypes/linetype_engine.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/core/database_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct LinetypeEngine : ::testing::Test
{
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(false, true);
    KoDbObjectId dashed;
    KoDbObjectId continuous;
    kodb::test::RecordingDraw draw;
    KoGiLinetypeEngine engine;

    void SetUp() override
    {
        ASSERT_EQ(kodb::createDefaultLinetypeTable(*database), Tarn::eOk);
        ASSERT_EQ(kodb::createStandardLinetypes(*database), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, kodb::linetypeTableId(database.get()), KoDb::kForWrite), Tarn::eOk);
        auto* table = KoDbLinetypeTable::cast(object);
        auto* record = new KoDbLinetypeTableRecord;
        ASSERT_EQ(record->setName(u"Dashed"), Tarn::eOk);
        ASSERT_EQ(record->setNumDashes(2), Tarn::eOk);
        record->setDashLengthAt(0, 0.5);
        record->setDashLengthAt(1, -0.25);
        record->setPatternLength(0.75);
        ASSERT_EQ(table->add(dashed, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        ASSERT_EQ(table->getAt(u"Continuous", continuous), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }

    std::string drawn() const
    {
        std::string all;
        for (const std::string& line : draw.lines())
            all += line + "\n";
        return all;
    }
};

TEST_F(LinetypeEngine, DashesFollowThePatternAlongASegment)
{
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    ASSERT_EQ(engine.tessellate(segment, KoGeMatrix3d::kIdentity, 0.0, 0.0, &draw, dashed, 1.0), Tarn::eOk);
    EXPECT_EQ(drawn(), "polyline 0,0,0 0.5,0,0\npolyline 0.75,0,0 1.25,0,0\npolyline 1.5,0,0 2,0,0\n");
    draw.clear();
    // Twice the scale: one whole pattern of 1.5 fits, and the aligned line opens and closes with dashes of
    // 0.75 that share out what is left.
    ASSERT_EQ(engine.tessellate(segment, KoGeMatrix3d::kIdentity, 0.0, 0.0, &draw, dashed, 2.0), Tarn::eOk);
    EXPECT_EQ(drawn(), "polyline 0,0,0 0.75,0,0\npolyline 1.25,0,0 2,0,0\n");
    draw.clear();
    ASSERT_EQ(engine.tessellate(segment, KoGeMatrix3d::kIdentity, 0.0, 0.0, &draw, continuous, 1.0), Tarn::eOk);
    EXPECT_EQ(drawn(), "polyline 0,0,0 2,0,0\n");
}

TEST_F(LinetypeEngine, APolylineRunsThePatternOnOrStartsItAnew)
{
    const KoGePoint3d points[3] = {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)};
    ASSERT_EQ(engine.tessellate(true, false, 3, points, &draw, dashed, 1.0, nullptr), Tarn::eOk);
    // Running on, the dash that begins at 0.75 goes on past the vertex; started anew, the second segment is
    // fitted on its own: one pattern between an opening and a closing dash of 0.375.
    EXPECT_EQ(drawn(), "polyline 0,0,0 0.5,0,0\npolyline 0.75,0,0 1,0,0\npolyline 1,0,0 1,0.25,0\n"
                       "polyline 1,0.5,0 1,1,0\n");
    draw.clear();
    ASSERT_EQ(engine.tessellate(false, false, 3, points, &draw, dashed, 1.0, nullptr), Tarn::eOk);
    EXPECT_EQ(drawn(), "polyline 0,0,0 0.5,0,0\npolyline 0.75,0,0 1,0,0\npolyline 1,0,0 1,0.375,0\n"
                       "polyline 1,0.625,0 1,1,0\n");

    draw.clear();
    EXPECT_EQ(engine.tessellate(true, false, 1, points, &draw, dashed, 1.0, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(engine.tessellate(true, false, 3, points, &draw, KoDbObjectId::kNull, 1.0, nullptr), Tarn::eNullObjectId);
    const KoGeCircArc3d arc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    EXPECT_EQ(engine.tessellate(arc, KoGeMatrix3d::kIdentity, 0.0, 0.0, &draw, dashed, 1.0, 0.0), Tarn::eOk);
    EXPECT_EQ(engine.tessellate(arc, KoGeMatrix3d::kIdentity, 0.0, 0.0, &draw, KoDbObjectId::kNull, 1.0, 0.0),
              Tarn::eNullObjectId);
    EXPECT_EQ(drawn(), "");
}

TEST_F(LinetypeEngine, WidthsMakeQuadrilateralsAndASegmentWithoutPlanExtentDrawsNothing)
{
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    ASSERT_EQ(engine.tessellate(segment, KoGeMatrix3d::kIdentity, 1.0, 1.0000001, &draw, continuous, 1.0), Tarn::eOk);
    EXPECT_EQ(drawn(), "mesh 2x2 0,0.5,0 0,-0.5,0 2,0.50000005,0 2,-0.50000005,0\n");
    draw.clear();
    // A taper from 0 to 2: the first dash is narrow at its start and wider at its end.
    ASSERT_EQ(engine.tessellate(segment, KoGeMatrix3d::kIdentity, 0.0, 2.0, &draw, dashed, 1.0), Tarn::eOk);
    ASSERT_FALSE(draw.lines().empty());
    EXPECT_EQ(draw.lines().front(), "mesh 2x2 0,0,0 0,0,0 0.5,0.25,0 0.5,-0.25,0");
    draw.clear();
    const KoGeLineSeg3d upright(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 5));
    ASSERT_EQ(engine.tessellate(upright, KoGeMatrix3d::kIdentity, 0.5, 0.5, &draw, dashed, 1.0), Tarn::eOk);
    EXPECT_EQ(drawn(), "");
    EXPECT_EQ(engine.tessellate(upright, KoGeMatrix3d::kIdentity, 0.5, 0.5, &draw, KoDbObjectId::kNull, 1.0),
              Tarn::eNullObjectId);
}

} // namespace
