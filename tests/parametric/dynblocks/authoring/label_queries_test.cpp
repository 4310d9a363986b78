#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>

#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The entities draw into the working drawing of a test host, where the hidden authoring styles are made.
struct WorkingDrawing
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    WorkingDrawing() { host.setWorkingDatabase(&database); }
    ~WorkingDrawing() { host.setWorkingDatabase(nullptr); }
};

struct Answers
{
    Tarn::ErrorStatus points;
    KoGePoint3dArray at;
    Tarn::ErrorStatus styles;
    KoDbObjectIdArray ids;
};

// Both queries of an entity, into lists that already hold something.
Answers ask(const KoDbBlockElementEntity& entity)
{
    Answers answers;
    answers.at.append(KoGePoint3d(-99, -99, -99));
    answers.ids.append(KoDbObjectId::kNull);
    answers.points = entity.getLabelPoints(answers.at);
    answers.styles = entity.getStyleRecordIds(answers.ids);
    return answers;
}

void draw(KoDbBlockElementEntity& entity)
{
    kodb::test::RecordingDraw recording;
    (void)entity.worldDraw(&recording);
}

// Where the labels stand comes from what the entity shows them by; their style only once the first drawing has made
// it, before which the list is left as it was.
TEST(LabelQueries, EachKindTellsWhereItsLabelsStandAndTheirStyleOnceDrawn)
{
    WorkingDrawing drawing;
    struct Case
    {
        const char* kind;
        std::unique_ptr<KoDbBlockElementEntity> entity;
        std::vector<KoGePoint3d> labels;
        // Whether the kind names a style of its own once drawn; a base point keeps the base's answer.
        bool styled = true;
    };
    auto flip = std::make_unique<KoDbBlockFlipParameterEntity>(u"Flip", KoGePoint3d(0, 0, 0), KoGePoint3d(0, 10, 0));
    EXPECT_EQ(flip->setDefinitionLabelPoint({4, 5, 0}), Tarn::eOk);
    auto visibility = std::make_unique<KoDbBlockVisibilityParameterEntity>();
    EXPECT_EQ(visibility->setDefinitionPoint({1, 2, 0}), Tarn::eOk);
    auto lookup = std::make_unique<KoDbBlockLookupParameterEntity>(u"Sizes", KoGePoint3d(-3, 1, 0));
    auto basepoint = std::make_unique<KoDbBlockBasepointParameterEntity>();
    EXPECT_EQ(basepoint->setDefinitionPoint({2, 0, 0}), Tarn::eOk);
    const double label = kodbGetParamScale(12.0);
    Case cases[] = {
        {"flip", std::move(flip), {{4, 5, 0}}},
        {"visibility", std::move(visibility), {{1 + label, 2, 0}}},
        {"lookup", std::move(lookup), {{-3 + label, 1, 0}}},
        {"point",
         std::make_unique<KoDbBlockPointParameterEntity>(u"Position", KoGePoint3d(1, 1, 0), KoGePoint3d(6, 8, 0)),
         {{6, 8, 0}}},
        {"base point", std::move(basepoint), {{2 + label, 0, 0}}, false},
        {"move action",
         std::make_unique<KoDbBlockMoveActionEntity>(u"Move", KoGePoint3d(3, 4, 0)),
         {{3 + kodbGetParamScale(12.0), 4, 0}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Answers before = ask(*c.entity);
        EXPECT_EQ(before.styles, Tarn::eNotApplicable);
        EXPECT_EQ(before.ids.length(), 1);
        draw(*c.entity);
        Answers after = ask(*c.entity);
        ASSERT_EQ(after.points, Tarn::eOk);
        ASSERT_EQ(after.at.length(), static_cast<int>(c.labels.size()));
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_TRUE(after.at[static_cast<int>(i)].isEqualTo(c.labels[i])) << i;
        if (!c.styled) {
            EXPECT_EQ(after.styles, Tarn::eNotApplicable);
            EXPECT_EQ(after.ids.length(), 1);
            continue;
        }
        ASSERT_EQ(after.styles, Tarn::eOk);
        ASSERT_EQ(after.ids.length(), 1);
        EXPECT_TRUE(after.ids[0].isValid());
    }
}

// A rotation entity's label is its angular dimension's text, made with the entity; its style exists once the
// entity has been drawn.
TEST(LabelQueries, ARotationEntityAnswersItsAngularDimensionsText)
{
    WorkingDrawing drawing;
    KoDbBlockRotationParameterEntity rotation(u"Angle", {0, 0, 0}, {10, 0, 0}, {10, 10, 0});
    Answers answers = ask(rotation);
    EXPECT_EQ(answers.points, Tarn::eOk);
    EXPECT_EQ(answers.at.length(), 1);
    EXPECT_EQ(answers.styles, Tarn::eNotApplicable);
    EXPECT_EQ(answers.ids.length(), 1);
    draw(rotation);
    answers = ask(rotation);
    ASSERT_EQ(answers.points, Tarn::eOk);
    ASSERT_EQ(answers.at.length(), 1);
    const auto* imp = static_cast<const KoDbImpBlockRotationParameterEntity*>(rotation.imp());
    ASSERT_NE(imp->drawn.dimension, nullptr);
    EXPECT_TRUE(answers.at[0].isEqualTo(imp->drawn.dimension->textPosition()));
    ASSERT_EQ(answers.styles, Tarn::eOk);
    ASSERT_EQ(answers.ids.length(), 1);
    EXPECT_TRUE(answers.ids[0].isValid());
    EXPECT_EQ(imp->drawn.dimension->dimtxsty(), answers.ids[0]);
}

// A distance entity's labels are its dimensions' texts: one halfway along a linear entity, two for an XY entity.
TEST(LabelQueries, DistanceEntitiesAnswerTheirDimensionTexts)
{
    WorkingDrawing drawing;
    KoDbBlockLinearParameterEntity linear(u"Width", {0, 0, 0}, {10, 0, 0});
    ASSERT_EQ(linear.setOffset(2.0), Tarn::eOk);
    draw(linear);
    Answers answers = ask(linear);
    ASSERT_EQ(answers.points, Tarn::eOk);
    ASSERT_EQ(answers.at.length(), 1);
    EXPECT_NEAR(answers.at[0].x, 5.0, 1e-9);
    EXPECT_GT(answers.at[0].y, 0.0);
    ASSERT_EQ(answers.styles, Tarn::eOk);
    EXPECT_TRUE(answers.ids[0].isValid());
    // The dimension's text is written in that hidden style.
    EXPECT_EQ(static_cast<const KoDbImpBlockLinearParameterEntity*>(linear.imp())->drawn.dimension->dimtxsty(),
              answers.ids[0]);

    KoDbBlockXYParameterEntity xy(u"Size", {0, 0, 0}, {10, 6, 0});
    draw(xy);
    answers = ask(xy);
    ASSERT_EQ(answers.points, Tarn::eOk);
    EXPECT_EQ(answers.at.length(), 2);
    EXPECT_EQ(answers.styles, Tarn::eOk);
}

// A kind that writes no label answers neither query and leaves both lists alone.
TEST(LabelQueries, AnEntityWithoutLabelsAnswersNeither)
{
    WorkingDrawing drawing;
    KoDbBlockAlignmentParameterEntity alignment;
    draw(alignment);
    const Answers answers = ask(alignment);
    EXPECT_EQ(answers.points, Tarn::eNotApplicable);
    EXPECT_EQ(answers.at.length(), 1);
    EXPECT_EQ(answers.styles, Tarn::eNotApplicable);
    EXPECT_EQ(answers.ids.length(), 1);
}

} // namespace
