#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/text/entities/mtext.h>

#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

bool drew(const kodb::test::RecordingDraw& draw, const std::string& line)
{
    return std::find(draw.lines().begin(), draw.lines().end(), line) != draw.lines().end();
}

std::size_t countStarting(const kodb::test::RecordingDraw& draw, const std::string& prefix)
{
    return static_cast<std::size_t>(std::count_if(draw.lines().begin(), draw.lines().end(), [&](const std::string& l) {
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Each test draws into the working drawing of a test host, where the hidden authoring styles are made.
struct WorkingDrawing
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    WorkingDrawing() { host.setWorkingDatabase(&database); }
    ~WorkingDrawing() { host.setWorkingDatabase(nullptr); }
};

const KoDbOrdinateDimension& ordinateOf(const KoDbBlockPointParameterEntity& entity)
{
    return *static_cast<const KoDbImpBlockPointParameterEntity*>(entity.imp())->drawn.dimension;
}

// The dimension reads the coordinate in which the label stands farther from the point: x for a label above or
// below, y beside it and on the diagonal; a grip drag across the diagonal turns it.
TEST(PointParameterEntity, ItsOrdinateDimensionReadsTheCoordinateItsLabelStandsAlong)
{
    struct Case
    {
        KoGePoint3d label;
        bool xAxis;
    };
    for (const Case& c : {Case{{3, 10, 0}, true}, Case{{10, 3, 0}, false}, Case{{4, 4, 0}, false}}) {
        KoDbBlockPointParameterEntity entity;
        ASSERT_EQ(entity.setDefinitionLabelPoint(c.label), Tarn::eOk);
        EXPECT_EQ(ordinateOf(entity).isUsingXAxis() == 1, c.xAxis) << c.label.x << "," << c.label.y;
    }
    KoDbBlockPointParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionLabelPoint({10, 3, 0}), Tarn::eOk);
    KoArray<std::int32_t> label;
    label.append(1);
    ASSERT_EQ(entity.moveGripPointsAt(label, KoGeVector3d(-7, 7, 0)), Tarn::eOk);
    EXPECT_EQ(ordinateOf(entity).isUsingXAxis(), 1);
}

TEST(PointParameterEntity, ItDrawsAnOrdinateDimensionToItsLabelAndADotAtItsPoint)
{
    WorkingDrawing drawing;
    KoDbBlockPointParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionPoint({1, 2, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionLabelPoint({1, 12, 0}), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(entity.worldDraw(&draw));
    EXPECT_TRUE(drew(draw, "polyline 1,2,0 1,2,0"));
    // The dimension follows the entity's points and draws itself beside the dot.
    EXPECT_EQ(ordinateOf(entity).definingPoint(), KoGePoint3d(1, 2, 0));
    EXPECT_EQ(ordinateOf(entity).leaderEndPoint(), KoGePoint3d(1, 12, 0));
    EXPECT_TRUE(drew(draw, "draw"));
}

// The circle is as large as an authoring grip (eight units without a view) and the cross reaches twice as far.
TEST(BasepointParameterEntity, ItDrawsACircleWithACrossTwiceItsRadius)
{
    WorkingDrawing drawing;
    KoDbBlockBasepointParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionPoint({1, 1, 0}), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(entity.worldDraw(&draw));
    EXPECT_TRUE(drew(draw, "circle 1,1,0 8 0,0,1"));
    EXPECT_TRUE(drew(draw, "polyline -15,1,0 17,1,0"));
    EXPECT_TRUE(drew(draw, "polyline 1,-15,0 1,17,0"));

    KoDbHostPreferences* preferences = getPrefsVariable();
    const std::int16_t saved = preferences->authoringGripSize;
    preferences->authoringGripSize = 4;
    draw.clear();
    (void)entity.worldDraw(&draw);
    preferences->authoringGripSize = saved;
    EXPECT_TRUE(drew(draw, "circle 1,1,0 4 0,0,1"));
}

// A rotation entity draws its angle as an angular dimension whose arc passes halfway between the base-angle line
// and the end, on the side the set's direction gives, over the circle of its radius and an x at its base.
TEST(RotationParameterEntity, ItDrawsTheAngleOverTheCircleOfItsRadius)
{
    WorkingDrawing drawing;
    KoDbBlockRotationParameterEntity entity;
    ASSERT_EQ(entity.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionEndPoint({0, 5, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setDefinitionBaseAnglePoint({5, 0, 0}), Tarn::eOk);
    ASSERT_EQ(entity.setOffset(1), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(entity.worldDraw(&draw));
    EXPECT_TRUE(drew(draw, "circle 0,0,0 5 0,0,1"));
    EXPECT_TRUE(drew(draw, "polyline -0.5,0.5,0 0.5,-0.5,0"));
    // The arc passes between the legs counter-clockwise; with the set's direction reversed, round the other way.
    const auto& dimension = *static_cast<const KoDbImpBlockRotationParameterEntity*>(entity.imp())->drawn.dimension;
    EXPECT_EQ(dimension.centerPoint(), KoGePoint3d(0, 0, 0));
    EXPECT_EQ(dimension.xLine1Point(), KoGePoint3d(5, 0, 0));
    EXPECT_EQ(dimension.xLine2Point(), KoGePoint3d(0, 5, 0));
    const auto arcAngle = [&dimension] { return std::atan2(dimension.arcPoint().y, dimension.arcPoint().x); };
    EXPECT_GT(arcAngle(), 0.0);
    EXPECT_LT(arcAngle(), M_PI / 2);

    KoDbBlockParamValueSet clockwise = entity.valueSet();
    clockwise.setAngDir(true);
    ASSERT_EQ(entity.setValueSet(clockwise), Tarn::eOk);
    draw.clear();
    (void)entity.worldDraw(&draw);
    EXPECT_TRUE(arcAngle() < 0.0 || arcAngle() > M_PI / 2) << arcAngle();

    // With the host's switch the allowed angles are marked too.
    const std::size_t plain = draw.lines().size();
    KoDbBlockParamValueSet steps = entity.valueSet();
    steps.setIncrement(M_PI / 4);
    ASSERT_EQ(entity.setValueSet(steps), Tarn::eOk);
    KoDbHostPreferences* preferences = getPrefsVariable();
    const std::int16_t saved = preferences->showParameterValueSets;
    preferences->showParameterValueSets = 1;
    draw.clear();
    (void)entity.worldDraw(&draw);
    preferences->showParameterValueSets = saved;
    EXPECT_GT(draw.lines().size(), plain);
}

// Flip and alignment lines run from the end point's mirror image to the end point; the flip's label is drawn even
// when the line has no length, the alignment marks its base with an x.
TEST(FlipAndAlignmentParameterEntities, TheyDrawTheirLineSymmetricAboutTheBase)
{
    WorkingDrawing drawing;
    KoDbBlockFlipParameterEntity flip;
    ASSERT_EQ(flip.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(flip.setDefinitionEndPoint({5, 0, 0}), Tarn::eOk);
    ASSERT_EQ(flip.setDefinitionLabelPoint({0, 3, 0}), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(flip.worldDraw(&draw));
    EXPECT_TRUE(drew(draw, "polyline -5,0,0 5,0,0"));
    const std::size_t withLine = draw.lines().size();
    const auto* label = static_cast<const KoDbImpBlockFlipParameterEntity*>(flip.imp())->label.text.get();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->location(), KoGePoint3d(0, 3, 0));

    KoDbBlockFlipParameterEntity point;
    ASSERT_EQ(point.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    static_cast<KoDbImpBlockFlipParameterEntity*>(point.imp())->definitionEndPoint = KoGePoint3d(0, 0, 0);
    kodb::test::RecordingDraw pointDraw;
    (void)point.worldDraw(&pointDraw);
    EXPECT_EQ(countStarting(pointDraw, "polyline"), countStarting(draw, "polyline") - 1);
    EXPECT_LT(pointDraw.lines().size(), withLine);

    KoDbBlockAlignmentParameterEntity alignment;
    ASSERT_EQ(alignment.setDefinitionBasePoint({1, 1, 0}), Tarn::eOk);
    ASSERT_EQ(alignment.setDefinitionEndPoint({1, 4, 0}), Tarn::eOk);
    kodb::test::RecordingDraw aligned;
    EXPECT_TRUE(alignment.worldDraw(&aligned));
    EXPECT_TRUE(drew(aligned, "polyline 1,4,0 1,-2,0"));
    EXPECT_TRUE(drew(aligned, "polyline 0.5,1.5,0 1.5,0.5,0"));
}

// Visibility and lookup entities write their label twelve authoring units right of a dot at their point; the
// hidden style is made once however often they draw.
TEST(VisibilityAndLookupParameterEntities, TheyDrawTheirLabelBesideADot)
{
    WorkingDrawing drawing;
    KoDbBlockVisibilityParameterEntity visibility;
    ASSERT_EQ(visibility.setDefinitionPoint({2, 2, 0}), Tarn::eOk);
    KoDbBlockLookupParameterEntity lookup;
    ASSERT_EQ(lookup.setDefinitionPoint({2, 2, 0}), Tarn::eOk);
    EXPECT_FALSE(lookup.lookupName().isEmpty());

    const auto check = [](KoDbBlock1PtParameterEntity& entity, const LabelText& label, const KoString& name) {
        kodb::test::RecordingDraw draw;
        EXPECT_TRUE(entity.worldDraw(&draw));
        EXPECT_TRUE(drew(draw, "polyline 2,2,0 2,2,0"));
        EXPECT_TRUE(drew(draw, "color 7"));
        ASSERT_NE(label.text, nullptr);
        EXPECT_EQ(label.text->location(), KoGePoint3d(3, 2, 0));
        const std::unique_ptr<char16_t[]> contents(label.text->contents());
        EXPECT_EQ(KoString(contents.get()), name);
        const KoAeTextStyleUtil* style = label.style.get();
        ASSERT_NE(style, nullptr);
        (void)entity.worldDraw(&draw);
        EXPECT_EQ(label.style.get(), style);
    };
    check(visibility, static_cast<const KoDbImpBlockVisibilityParameterEntity*>(visibility.imp())->label,
          visibility.visibilityName());
    check(lookup, static_cast<const KoDbImpBlockLookupParameterEntity*>(lookup.imp())->label, lookup.lookupName());
}

} // namespace
