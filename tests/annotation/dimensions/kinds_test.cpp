// The kinds beyond the linear ones: what each keeps, how it is filed, transformed and copied. One table of kinds
// serves every behaviour.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/xdata.h"
#include "objects/scales/scale_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTol = 1e-9;

// What a kind is made of, as points and numbers, in a fixed order.
struct State
{
    std::vector<KoGePoint3d> points;
    std::vector<double> values;
};

void expectSame(const State& actual, const State& expected)
{
    ASSERT_EQ(actual.points.size(), expected.points.size());
    for (std::size_t i = 0; i < actual.points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual.points[i].x, expected.points[i].x, kTol);
        EXPECT_NEAR(actual.points[i].y, expected.points[i].y, kTol);
        EXPECT_NEAR(actual.points[i].z, expected.points[i].z, kTol);
    }
    ASSERT_EQ(actual.values.size(), expected.values.size());
    for (std::size_t i = 0; i < actual.values.size(); ++i)
        EXPECT_NEAR(actual.values[i], expected.values[i], kTol) << "value " << i;
}

struct Kind
{
    const char* name;
    std::function<KoDbDimension*()> make;
    std::function<State(const KoDbDimension&)> state;
    /// Whether a point of the state is kept in the plane and so keeps the elevation as height.
    double measured;
};

template <class T>
const T& as(const KoDbDimension& d)
{
    return *T::cast(&d);
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> table = {
        {"ordinate",
         [] {
             auto* d = new KoDbOrdinateDimension(0, KoGePoint3d(7, 5, 0), KoGePoint3d(7, 9, 0), u"<>");
             (void)d->setOrigin(KoGePoint3d(1, 2, 0));
             return d;
         },
         [](const KoDbDimension& d) {
             const auto& o = as<KoDbOrdinateDimension>(d);
             return State{{o.definingPoint(), o.origin(), o.leaderEndPoint()}, {double(o.isUsingXAxis())}};
         },
         3.0},
        {"three-point angular",
         [] {
             return new KoDb3PointAngularDimension(KoGePoint3d(1, 1, 0), KoGePoint3d(5, 1, 0), KoGePoint3d(1, 6, 0),
                                                   KoGePoint3d(3, 3, 0));
         },
         [](const KoDbDimension& d) {
             const auto& a = as<KoDb3PointAngularDimension>(d);
             return State{{a.centerPoint(), a.xLine1Point(), a.xLine2Point(), a.arcPoint()}, {}};
         },
         kPi / 2},
        {"two-line angular",
         [] {
             return new KoDb2LineAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(0, 1, 0),
                                                  KoGePoint3d(4, 5, 0), KoGePoint3d(6, 2, 0));
         },
         [](const KoDbDimension& d) {
             const auto& a = as<KoDb2LineAngularDimension>(d);
             return State{{a.xLine1Start(), a.xLine1End(), a.xLine2Start(), a.xLine2End(), a.arcPoint()}, {}};
         },
         kPi / 4},
        {"arc length",
         [] {
             auto* d = new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0),
                                            KoGePoint3d(2, 2, 0));
             (void)d->setHasLeader(true);
             (void)d->setLeader2Point(KoGePoint3d(5, 5, 0));
             return d;
         },
         [](const KoDbDimension& d) {
             const auto& a = as<KoDbArcDimension>(d);
             return State{
                 {a.centerPoint(), a.xLine1Point(), a.xLine2Point(), a.arcPoint(), a.leader1Point(), a.leader2Point()},
                 {double(a.isPartial()), a.arcStartParam(), a.arcEndParam(), double(a.hasLeader())}};
         },
         kPi},
        {"radial", [] { return new KoDbRadialDimension(KoGePoint3d(1, 1, 0), KoGePoint3d(4, 5, 0), 2.5); },
         [](const KoDbDimension& d) {
             const auto& r = as<KoDbRadialDimension>(d);
             return State{{r.center(), r.chordPoint()}, {r.leaderLength()}};
         },
         5.0},
        {"diametric", [] { return new KoDbDiametricDimension(KoGePoint3d(4, 5, 0), KoGePoint3d(-2, -3, 0), 1.5); },
         [](const KoDbDimension& d) {
             const auto& r = as<KoDbDiametricDimension>(d);
             return State{{r.chordPoint(), r.farChordPoint()}, {r.leaderLength()}};
         },
         10.0},
        {"jogged radial",
         [] {
             return new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), KoGePoint3d(30, 40, 0), KoGePoint3d(24, 30, 0),
                                                 KoGePoint3d(27, 34, 0), kPi / 3);
         },
         [](const KoDbDimension& d) {
             const auto& r = as<KoDbRadialDimensionLarge>(d);
             return State{{r.center(), r.chordPoint(), r.overrideCenter(), r.jogPoint()}, {r.jogAngle()}};
         },
         50.0},
    };
    return table;
}

class KindsTest : public ::testing::TestWithParam<std::size_t>
{
protected:
    const Kind& kind() const { return kinds()[GetParam()]; }

    KoDbObjectId add(KoDbDatabase& drawing, KoDbEntity* entity)
    {
        KoDbBlockTableRecord* space = nullptr;
        KoDbObjectId id;
        EXPECT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

std::string kindName(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name = kinds()[info.param].name;
    for (char& c : name)
        if (c == ' ' || c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindsTest, ::testing::Range<std::size_t>(0, 7), kindName);

// What the constructor from geometry was given is what the accessors give back, and the kind measures it.
TEST_P(KindsTest, MadeFromGeometryItMeasuresWhatItWasGiven)
{
    std::unique_ptr<KoDbDimension> made(kind().make());
    double value = -1.0;
    ASSERT_EQ(made->measurement(value), Tarn::eOk);
    EXPECT_NEAR(value, kind().measured, kTol);
    kodb::platform::Guid id{};
    EXPECT_EQ(made->getClassID(&id), Tarn::eOk);
    EXPECT_NE(id.data1, 0u);
}

// Every version of the drawing format and the exchange format bring the kind back whole.
TEST_P(KindsTest, ItRoundTripsThroughEveryVersionAndBothFormats)
{
    KoDbDimension* made = kind().make();
    (void)made->setElevation(2.0);
    const State expected = kind().state(*made);
    const bool newerKind = KoDbArcDimension::cast(made) || KoDbRadialDimensionLarge::cast(made);
    kodb::test::TempFolder folder;
    KoDbDimension* copy = KoDbDimension::cast(made->clone());
    ASSERT_NE(copy, nullptr);
    const KoDbObjectId id = add(database, made);
    const KoDbHandle handle = id.handle();
    // Laying the dimension out as it first closes in a drawing places its default text and turns an old radial
    // leader length into a placed text, once.
    State stored = expected;
    {
        KoDbDimension* inDrawing = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(inDrawing, id, KoDb::kForRead), Tarn::eOk);
        stored = kind().state(*inDrawing);
        ASSERT_EQ(inDrawing->close(), Tarn::eOk);
    }
    {
        KoDbDatabase back(false, true);
        auto* read = KoDbDimension::cast(
            kodb::test::throughFile(copy, kodb::test::FileForm::kExchange, folder.file("kind.ztx"), back));
        ASSERT_NE(read, nullptr);
        expectSame(kind().state(*read), stored);
        ASSERT_EQ(read->close(), Tarn::eOk);
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        // Formats before 2007 lack the arc-length and jogged kinds: they hold the exploded dimension as a block.
        if (newerKind && static_cast<int>(version) < static_cast<int>(KoDb::kZsf2007)) {
            KoDbBlockReference* reference = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(reference, readId, KoDb::kForRead), Tarn::eOk);
            KoDbBlockTableRecord* block = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead), Tarn::eOk);
            EXPECT_TRUE(block->isAnonymous());
            KoDbBlockTableRecordIterator* entities = nullptr;
            ASSERT_EQ(block->newIterator(entities), Tarn::eOk);
            EXPECT_FALSE(entities->done());
            delete entities;
            EXPECT_EQ(block->close(), Tarn::eOk);
            EXPECT_EQ(reference->close(), Tarn::eOk);
            continue;
        }
        KoDbDimension* read = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(read, readId, KoDb::kForRead), Tarn::eOk);
        expectSame(kind().state(*read), stored);
        ASSERT_EQ(read->close(), Tarn::eOk);
    }
    // The save left the drawing as it was.
    KoDbDimension* kept = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(kept, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(kept->close(), Tarn::eOk);
}

// A transform maps every point, of every scale; the transform and its inverse cancel.
TEST_P(KindsTest, ATransformMapsEveryScaleAndItsInverseCancels)
{
    const auto scaleNamed = [&](const char16_t* name) {
        std::unique_ptr<KoDbObjectContext> context(
            database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    };
    const auto full = scaleNamed(u"1:1");
    const auto half = scaleNamed(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = add(database, kind().make());
    KoDbDimension* d = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(d);
    ASSERT_EQ(pe->addContext(d, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(d, *half), Tarn::eOk);
    const State before = kind().state(*d);

    const KoGeMatrix3d move = KoGeMatrix3d::rotation(kPi / 3, KoGeVector3d::kZAxis, KoGePoint3d(1, 2, 0)) *
                              KoGeMatrix3d::translation(KoGeVector3d(3, -1, 0));
    ASSERT_EQ(d->transformBy(move), Tarn::eOk);
    State mapped = before;
    for (KoGePoint3d& point : mapped.points)
        point = move * point;
    expectSame(kind().state(*d), mapped);

    // The other scale took the same transform: switch to it and undo the move there.
    ASSERT_EQ(database.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    expectSame(kind().state(*d), mapped);
    ASSERT_EQ(d->transformBy(move.inverse()), Tarn::eOk);
    expectSame(kind().state(*d), before);
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// A transformed copy takes any matrix, also one that scales unevenly, and leaves the original alone.
TEST_P(KindsTest, ATransformedCopyTakesAnUnevenScaling)
{
    std::unique_ptr<KoDbDimension> made(kind().make());
    const State before = kind().state(*made);
    KoGeMatrix3d stretch = KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0));
    stretch(0, 0) = 2.0;
    EXPECT_EQ(made->transformBy(stretch), Tarn::eCannotScaleNonUniformly);
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(made->getTransformedCopy(stretch, copy), Tarn::eOk);
    std::unique_ptr<KoDbDimension> transformed(KoDbDimension::cast(copy));
    ASSERT_NE(transformed, nullptr);
    State mapped = before;
    for (KoGePoint3d& point : mapped.points)
        point = stretch * point;
    expectSame(kind().state(*transformed), mapped);
    expectSame(kind().state(*made), before);
}

// Dragging every grip of a kind moves the whole dimension, with the points and the text of every scale.
TEST_P(KindsTest, MovingEveryGripMovesEveryScale)
{
    const auto scaleNamed = [&](const char16_t* name) {
        std::unique_ptr<KoDbObjectContext> context(
            database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    };
    const auto full = scaleNamed(u"1:1");
    const auto half = scaleNamed(u"1:2");
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = add(database, kind().make());
    KoDbDimension* d = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(d);
    ASSERT_EQ(pe->addContext(d, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(d, *half), Tarn::eOk);
    const State before = kind().state(*d);
    const KoGePoint3d textBefore = d->textPosition();

    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(d->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_GE(grips.length(), 3);
    KoArray<std::int32_t> every;
    for (int i = 0; i < grips.length(); ++i)
        every.append(i);
    const KoGeVector3d offset(1, 2, 0);
    ASSERT_EQ(d->moveGripPointsAt(every, offset), Tarn::eOk);
    State moved = before;
    for (KoGePoint3d& point : moved.points)
        point += offset;
    expectSame(kind().state(*d), moved);
    EXPECT_TRUE(d->textPosition().isEqualTo(textBefore + offset));
    ASSERT_EQ(database.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    expectSame(kind().state(*d), moved);
    EXPECT_TRUE(d->textPosition().isEqualTo(textBefore + offset));

    KoArray<std::int32_t> pastTheEnd;
    pastTheEnd.append(grips.length() + 3);
    EXPECT_EQ(d->moveGripPointsAt(pastTheEnd, offset), Tarn::eInvalidInput);
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// A node snap finds points of the kind and then the text; the extents are those of the block's graphics, and
// there are none before the block exists.
TEST_P(KindsTest, NodeSnapsAndExtents)
{
    KoDbDimension* d = kind().make();
    (void)d->setTextPosition(KoGePoint3d(9, 9, 0));
    const State state = kind().state(*d);
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(d->getOsnapPoints(KoDb::kOsModeNode, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, ids),
              Tarn::eOk);
    ASSERT_GE(points.length(), 3);
    EXPECT_TRUE(points[points.length() - 1].isEqualTo(d->textPosition()));
    for (int i = 0; i + 1 < points.length(); ++i) {
        bool known = false;
        for (const KoGePoint3d& point : state.points)
            known = known || points[i].isEqualTo(point);
        EXPECT_TRUE(known) << i;
    }
    KoDbExtents extents;
    EXPECT_EQ(d->getGeomExtents(extents), Tarn::eInvalidExtents);

    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* block = new KoDbBlockTableRecord;
    ASSERT_EQ(block->setName(u"*D"), Tarn::eOk);
    KoDbObjectId blockId;
    ASSERT_EQ(table->add(blockId, block), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    KoDbObjectId lineId;
    auto* line = new KoDbLine(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 6, 0));
    ASSERT_EQ(block->appendKoDbEntity(lineId, line), Tarn::eOk);
    ASSERT_EQ(line->close(), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
    ASSERT_EQ(d->setDimBlockId(blockId), Tarn::eOk);
    ASSERT_EQ(d->getGeomExtents(extents), Tarn::eOk);
    EXPECT_TRUE(extents.minPoint().isEqualTo(KoGePoint3d(1, 2, 0)));
    EXPECT_TRUE(extents.maxPoint().isEqualTo(KoGePoint3d(4, 6, 0)));
    delete d;
}

// A copy through the copy filer keeps the kind's points.
TEST_P(KindsTest, ACloneKeepsTheKindsPoints)
{
    std::unique_ptr<KoDbDimension> made(kind().make());
    std::unique_ptr<KoDbDimension> copy(KoDbDimension::cast(made->clone()));
    ASSERT_NE(copy, nullptr);
    expectSame(kind().state(*copy), kind().state(*made));
}

class KindSettingsTest : public ::testing::Test
{
protected:
    // Extended data need a drawing: the dimension is added to the model space and opened for write.
    template <class T>
    T* inDrawing(T* entity)
    {
        KoDbBlockTableRecord* space = nullptr;
        KoDbObjectId id;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return entity;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// The edits of a jogged radial dimension's points keep its jog valid: on the circle of radius 10 about the origin,
// chord point (10, 0), displayed centre (2, -5) inside the circle, jog point (6, -2), jog angle 45 degrees. An edit
// that would break the jog, or that has nothing to do, leaves every point where it was.
TEST_F(KindSettingsTest, TheJogEditsKeepTheJogValid)
{
    const KoGePoint3d chord(10, 0, 0);
    const KoGePoint3d shown(2, -5, 0);
    const KoGePoint3d jog(6, -2, 0);
    auto* d = inDrawing(new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), chord, shown, jog, kPi / 4));
    ASSERT_EQ(d->setTextPosition(KoGePoint3d(7, 1, 0)), Tarn::eOk);
    const KoGePoint3d text = d->textPosition();
    const auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(d->chordPoint().isEqualTo(chord));
        EXPECT_TRUE(d->overrideCenter().isEqualTo(shown));
        EXPECT_TRUE(d->jogPoint().isEqualTo(jog));
        EXPECT_TRUE(d->textPosition().isEqualTo(text));
    };
    ASSERT_EQ(d->setOverrideCenterPP(chord), Tarn::eOk);
    unchanged("the displayed centre onto the chord point");
    // Text beyond the circle would take the chord point round to the far side of the displayed centre.
    ASSERT_EQ(d->setTextPositionPP(KoGePoint3d(15, 3, 0)), Tarn::eOk);
    unchanged("the text out of the circle");
    ASSERT_EQ(d->setJogPointPP(KoGePoint3d(40, -2, 0)), Tarn::eOk);
    unchanged("the jog point past an end of the jog");
    // Within the jog's ends the jog point slides along its line, parallel to the chord.
    ASSERT_EQ(d->setJogPointPP(KoGePoint3d(6.5, -1.5, 0)), Tarn::eOk);
    EXPECT_NEAR(d->jogPoint().y, -2.0, kTol);
    EXPECT_FALSE(d->jogPoint().isEqualTo(jog));
    // Text inside the circle turns the chord point towards it, on the circle.
    ASSERT_EQ(d->setTextPositionPP(KoGePoint3d(6, 3, 0)), Tarn::eOk);
    EXPECT_NEAR(d->chordPoint().distanceTo(KoGePoint3d(0, 0, 0)), 10.0, kTol);
    EXPECT_NEAR(std::atan2(d->chordPoint().y, d->chordPoint().x), std::atan2(3.0, 6.0), kTol);
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// The settings kept in extended data or as dimension variables, with the checks each setter makes.
TEST_F(KindSettingsTest, SettingsKeptOutsideTheFields)
{
    auto* jogged = inDrawing(new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0),
                                                          KoGePoint3d(2, 2, 0), KoGePoint3d(2.5, 3, 0), kPi / 4));
    ASSERT_EQ(jogged->setJogAngle(kPi / 4), Tarn::eOk);
    EXPECT_NEAR(jogged->jogAngle(), kPi / 4, kTol);
    const double fiveDegrees = 5.0 * kPi / 180.0;
    for (const auto& [angle, kept] : std::vector<std::pair<double, double>>{{fiveDegrees, fiveDegrees},
                                                                            {kPi / 2, kPi / 2},
                                                                            {fiveDegrees - 1e-4, kPi / 2},
                                                                            {kPi / 2 + 1e-4, kPi / 2}}) {
        EXPECT_EQ(jogged->setJogAngle(angle), Tarn::eOk);
        EXPECT_NEAR(jogged->jogAngle(), kept, kTol) << angle;
    }
    EXPECT_EQ(jogged->extArcStartAngle(), 0.0);
    EXPECT_EQ(jogged->setExtArcEndAngle(1.0), Tarn::eOk);
    EXPECT_EQ(jogged->extArcStartAngle(), 0.0);
    EXPECT_EQ(jogged->extArcEndAngle(), 1.0);
    EXPECT_EQ(jogged->setExtArcStartAngle(0.5), Tarn::eOk);
    EXPECT_EQ(jogged->extArcEndAngle(), 1.0);
    EXPECT_EQ(jogged->extArcStartAngle(), 0.5);
    ASSERT_EQ(jogged->close(), Tarn::eOk);

    auto* arc = inDrawing(
        new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0)));
    EXPECT_EQ(arc->setArcSymbolType(3), Tarn::eInvalidInput);
    EXPECT_EQ(arc->setArcSymbolType(2), Tarn::eOk);
    EXPECT_EQ(arc->arcSymbolType(), 2);
    EXPECT_FALSE(arc->isPartial());
    EXPECT_TRUE(arc->leader1Point().isEqualTo(KoGePoint3d(1, 0, 0)));
    ASSERT_EQ(arc->close(), Tarn::eOk);

    auto* angular = inDrawing(new KoDb3PointAngularDimension);
    EXPECT_FALSE(angular->extArcOn());
    EXPECT_EQ(angular->setExtArcOn(true), Tarn::eOk);
    EXPECT_TRUE(angular->extArcOn());
    EXPECT_EQ(angular->setExtArcOn(false), Tarn::eOk);
    EXPECT_FALSE(angular->extArcOn());
    ASSERT_EQ(angular->close(), Tarn::eOk);

    auto* rotated = inDrawing(new KoDbRotatedDimension);
    ASSERT_EQ(rotated->setJogSymbolPosition(KoGePoint3d(2, 3, 0)), Tarn::eOk);
    EXPECT_FALSE(rotated->jogSymbolOn());
    EXPECT_TRUE(rotated->jogSymbolPosition().isEqualTo(KoGePoint3d(2, 3, 0)));
    ASSERT_EQ(rotated->setJogSymbolOn(true), Tarn::eOk);
    EXPECT_TRUE(rotated->jogSymbolOn());
    EXPECT_TRUE(rotated->jogSymbolPosition().isEqualTo(KoGePoint3d(2, 3, 0)));
    ASSERT_EQ(rotated->close(), Tarn::eOk);

    KoDbOrdinateDimension ordinate(0, KoGePoint3d(1, 1, 0), KoGePoint3d(1, 4, 0));
    EXPECT_EQ(ordinate.isUsingXAxis(), 0);
    EXPECT_EQ(ordinate.isUsingYAxis(), 1);
    EXPECT_TRUE(ordinate.origin().isEqualTo(KoGePoint3d::kOrigin));
}

// Single grips: the chord points turn about their centre and keep the radius; the text follows at 0.9 of its
// distance; the ordinate kind stops at an index it does not have, keeping what came before.
TEST_F(KindSettingsTest, SingleGripsKeepTheMeasuredCircle)
{
    const auto indices = [](std::initializer_list<std::int32_t> list) {
        KoArray<std::int32_t> all;
        for (const std::int32_t i : list)
            all.append(i);
        return all;
    };
    KoDbDiametricDimension diametric(KoGePoint3d(5, 0, 0), KoGePoint3d(-5, 0, 0), 0.0);
    ASSERT_EQ(diametric.setTextPosition(KoGePoint3d(8, 0, 0)), Tarn::eOk);
    ASSERT_EQ(diametric.moveGripPointsAt(indices({0}), KoGeVector3d(-10, 1, 0)), Tarn::eOk);
    EXPECT_NEAR(diametric.chordPoint().distanceTo(diametric.farChordPoint()), 10.0, kTol);
    EXPECT_LT(diametric.chordPoint().x, 0.0);
    EXPECT_NEAR(diametric.textPosition().distanceTo(KoGePoint3d::kOrigin), 0.9 * 8.0, kTol);
    EXPECT_LT(diametric.textPosition().x, 0.0);

    KoDbRadialDimension radial(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), 0.0);
    ASSERT_EQ(radial.setTextPosition(KoGePoint3d(0, 10, 0)), Tarn::eOk);
    ASSERT_EQ(radial.moveGripPointsAt(indices({2}), KoGeVector3d(10, -10, 0)), Tarn::eOk);
    EXPECT_TRUE(radial.chordPoint().isEqualTo(KoGePoint3d(5, 0, 0)));

    // A whole move of a tilted radial dimension keeps its plane: the elevation is the centre's height along it.
    ASSERT_EQ(radial.setNormal(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(radial.moveGripPointsAt(indices({0, 1}), KoGeVector3d(2, 0, 0)), Tarn::eOk);
    EXPECT_NEAR(radial.elevation(), 2.0, kTol);
    EXPECT_TRUE(radial.center().isEqualTo(KoGePoint3d(2, 0, 0)));

    KoDbOrdinateDimension ordinate(1, KoGePoint3d(1, 1, 0), KoGePoint3d(1, 5, 0));
    EXPECT_EQ(ordinate.moveGripPointsAt(indices({0, 7}), KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    EXPECT_TRUE(ordinate.definingPoint().isEqualTo(KoGePoint3d(2, 1, 0)));
}

// The angular kinds move single grips one at a time: a grip other than the text's puts a placed text back at its
// default place, and an index past the kind's last grip is refused after the grips before it have moved.
TEST_F(KindSettingsTest, AngularGripsMoveOneAtATime)
{
    struct Case
    {
        const char* name;
        std::function<KoDbDimension*()> make;
        std::function<KoGePoint3d(const KoDbDimension&)> firstPoint;
        std::int32_t lastGrip;
    };
    const Case cases[] = {
        {"three-point angular",
         [] {
             return new KoDb3PointAngularDimension(KoGePoint3d(1, 1, 0), KoGePoint3d(5, 1, 0), KoGePoint3d(1, 6, 0),
                                                   KoGePoint3d(3, 3, 0));
         },
         [](const KoDbDimension& d) { return static_cast<const KoDb3PointAngularDimension&>(d).xLine1Point(); }, 4},
        {"two-line angular",
         [] {
             return new KoDb2LineAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(0, 1, 0),
                                                  KoGePoint3d(4, 5, 0), KoGePoint3d(6, 2, 0));
         },
         [](const KoDbDimension& d) { return static_cast<const KoDb2LineAngularDimension&>(d).xLine1Start(); }, 5},
        {"arc length",
         [] {
             return new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0),
                                         KoGePoint3d(2, 2, 0));
         },
         [](const KoDbDimension& d) { return static_cast<const KoDbArcDimension&>(d).xLine1Point(); }, 3},
    };
    const auto indices = [](std::initializer_list<std::int32_t> list) {
        KoArray<std::int32_t> all;
        for (const std::int32_t i : list)
            all.append(i);
        return all;
    };
    const KoGeVector3d offset(0.5, 0.25, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KoDbDimension> d(c.make());
        ASSERT_EQ(d->setTextPosition(KoGePoint3d(20, 20, 0)), Tarn::eOk);
        ASSERT_FALSE(d->isUsingDefaultTextPosition());
        const KoGePoint3d before = c.firstPoint(*d);
        EXPECT_EQ(d->moveGripPointsAt(indices({0, c.lastGrip + 1}), offset), Tarn::eInvalidInput);
        EXPECT_TRUE(c.firstPoint(*d).isEqualTo(before + offset));
        EXPECT_TRUE(d->isUsingDefaultTextPosition());
        EXPECT_EQ(d->moveGripPointsAt(indices({c.lastGrip}), offset), Tarn::eOk);
        EXPECT_TRUE(c.firstPoint(*d).isEqualTo(before + offset));
    }
}

// A scale that names something other than a block record is reported, and when fixing loses the name.
TEST_F(KindSettingsTest, AnAuditDropsABlockThatIsNoBlock)
{
    auto* radial = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    ASSERT_EQ(radial->setDimBlockId(database.layerTableId()), Tarn::eOk);
    // A drawing's audit visits the dimension in both passes: the block is counted once.
    KoDbAuditInfo passes;
    for (const KoDbAuditInfo::AuditPass pass : {KoDbAuditInfo::PASS1, KoDbAuditInfo::PASS2}) {
        passes.setAuditPass(pass);
        (void)radial->audit(&passes);
    }
    EXPECT_EQ(passes.numErrors(), 1);
    for (const bool fix : {false, true}) {
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        (void)radial->audit(&info);
        EXPECT_EQ(info.numErrors(), 1);
        EXPECT_EQ(info.numFixes(), fix ? 1 : 0);
    }
    EXPECT_TRUE(radial->dimBlockId().isNull());
    EXPECT_TRUE(radial->isRecomputePending());
    KoDbAuditInfo again;
    (void)radial->audit(&again);
    EXPECT_EQ(again.numErrors(), 0);
    ASSERT_EQ(radial->close(), Tarn::eOk);
}

// Each kind lists its own lines: a rotated one at 0 is horizontal, a negative leader runs inwards, the arc-length
// kind lists as an angle at its centre.
TEST_F(KindSettingsTest, EachKindListsItsLines)
{
    const auto listed = [&](const KoDbDimension& d) {
        const std::size_t from = host.output().size();
        d.list();
        return host.output().substr(from);
    };
    KoDbRotatedDimension level(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0));
    EXPECT_NE(listed(level).find(u"horizontal"), std::u16string::npos);
    KoDbRotatedDimension upright(kPi / 2, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0));
    EXPECT_NE(listed(upright).find(u"vertical"), std::u16string::npos);
    // A hair below a full turn is still level.
    KoDbRotatedDimension almostRound(2 * kPi - 1e-7, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0));
    EXPECT_NE(listed(almostRound).find(u"horizontal"), std::u16string::npos);
    KoDbRadialDimension radial(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), -2.5);
    const std::u16string radialLines = listed(radial);
    EXPECT_NE(radialLines.find(u"inwards"), std::u16string::npos);
    EXPECT_NE(radialLines.find(u"leader length 2.5"), std::u16string::npos);
    EXPECT_NE(radialLines.find(u"associative: no"), std::u16string::npos);
    KoDbArcDimension arc(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
    EXPECT_NE(listed(arc).find(u"vertex of the angle"), std::u16string::npos);
    KoDbOrdinateDimension ordinate(0, KoGePoint3d(1, 1, 0), KoGePoint3d(1, 4, 0));
    const std::u16string ordinateLines = listed(ordinate);
    EXPECT_NE(ordinateLines.find(u"measures: Y"), std::u16string::npos);
    EXPECT_EQ(ordinateLines.find(u"normal relative"), std::u16string::npos);

    // Every kind ends with its text, its style and overrides, and whether it is annotative.
    const std::u16string plain = listed(level);
    for (const char16_t* line :
         {u"text at its default place", u"text: the measurement", u"dimension style \"\"", u"annotative: no"})
        EXPECT_NE(plain.find(line), std::u16string::npos);
    EXPECT_EQ(plain.find(u"text rotation"), std::u16string::npos);
    EXPECT_EQ(plain.find(u"overrides of the style"), std::u16string::npos);
    auto* styled = inDrawing(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0),
                                                      KoGePoint3d(2, 2, 0), nullptr, database.dimstyle()));
    ASSERT_EQ(kodb::setOverride(styled, 41, kodb::HeaderValue::ofReal(0.5)), Tarn::eOk);
    ASSERT_EQ(styled->setTextPosition(KoGePoint3d(1, 5, 0)), Tarn::eOk);
    ASSERT_EQ(styled->setTextRotation(kPi / 2), Tarn::eOk);
    for (const auto& [text, line] : {std::pair{u" ", u"text suppressed"}, std::pair{u"<> mm", u"text \"<> mm\""}}) {
        ASSERT_EQ(styled->setDimensionText(text), Tarn::eOk);
        const std::u16string lines = listed(*styled);
        for (const char16_t* expected : {line, u"text placed by the user", u"text rotation",
                                         u"dimension style \"Standard\"", u"overrides of the style:", u"DIMASZ"})
            EXPECT_NE(lines.find(expected), std::u16string::npos);
    }
    EXPECT_EQ(styled->close(), Tarn::eOk);
}

// What the host was asked to show and to draw again.
class Highlighter : public TarnInternalServices
{
public:
    Tarn::ErrorStatus highlightEntity(bool, const KoDbObjectId& id, std::int64_t) override
    {
        shown.push_back(id);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus highlightMarkers(bool, std::int32_t count, const KoDbObjectId* ids, std::int32_t,
                                       const std::int64_t* markers, std::int64_t) override
    {
        paths.emplace_back(ids, ids + count);
        marker = markers[0];
        return Tarn::eOk;
    }
    bool isHighlightActive() override { return true; }
    std::int32_t queueForRegen(const KoDbObjectId* ids, std::int32_t count) override
    {
        queued.insert(queued.end(), ids, ids + count);
        return count;
    }
    // A flush records how many highlights were shown before it.
    void flushGraphics() override { flushedBefore.push_back(shown.size() + paths.size()); }
    std::vector<std::size_t> flushedBefore;

    std::vector<KoDbObjectId> shown;
    std::vector<std::vector<KoDbObjectId>> paths;
    std::int64_t marker = 0;
    std::vector<KoDbObjectId> queued;
};

// An annotative dimension is drawn again once before its first highlight; a plain one never is.
TEST_F(KindSettingsTest, AnAnnotativeDimensionIsDrawnAgainForItsFirstHighlight)
{
    auto* d =
        inDrawing(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0)));
    EXPECT_EQ(d->highlight(), Tarn::eNotSupportedInZsfApi);
    Highlighter host2;
    host.setInternalServices(&host2);
    ASSERT_EQ(d->highlight(), Tarn::eOk);
    EXPECT_TRUE(host2.queued.empty());
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(d)->setAnnotative(d, true), Tarn::eOk);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(d->highlight(), Tarn::eOk);
    EXPECT_EQ(host2.queued, std::vector<KoDbObjectId>{d->objectId()});
    EXPECT_EQ(host2.shown, std::vector<KoDbObjectId>(3, d->objectId()));
    KoArray<KoDbObjectId> ids;
    ids.append(d->objectId());
    ASSERT_EQ(d->highlight(KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, 3))), Tarn::eOk);
    ASSERT_EQ(host2.paths.size(), 1u);
    EXPECT_EQ(host2.marker, 3);
    EXPECT_EQ(host2.flushedBefore, (std::vector<std::size_t>{0, 1, 2, 3}));
    host.setInternalServices(nullptr);
    EXPECT_EQ(d->close(), Tarn::eOk);
}

// An annotative dimension hands out the grips of the current scale in model space and of every scale in a layout;
// moving them moves the current scale's points only.
TEST_F(KindSettingsTest, AnAnnotativeDimensionHandsOutGripsPerScale)
{
    const auto scaleNamed = [&](const char16_t* name) {
        std::unique_ptr<KoDbObjectContext> context(
            database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    };
    const auto full = scaleNamed(u"1:1");
    const auto half = scaleNamed(u"1:2");
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    auto* d =
        inDrawing(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0)));
    KoArray<KoDbGripData*> grips;
    EXPECT_EQ(d->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eNotImplementedYet);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(d)->setAnnotative(d, true), Tarn::eOk);
    ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(d)->addContext(d, *half), Tarn::eOk);
    const auto gripsAt = [&](bool modelSpace) {
        EXPECT_EQ(database.setTilemode(modelSpace), Tarn::eOk);
        for (KoDbGripData* grip : grips)
            delete grip;
        grips.setLogicalLength(0);
        EXPECT_EQ(d->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eOk);
        return grips.length();
    };
    EXPECT_EQ(gripsAt(false), 10);
    EXPECT_EQ(gripsAt(true), 5);
    KoArray<void*> line;
    line.append(grips[3]->appData());
    ASSERT_EQ(d->moveGripPointsAt(line, KoGeVector3d(0, 1, 0), 0), Tarn::eOk);
    EXPECT_TRUE(d->dimLinePoint().isEqualTo(KoGePoint3d(2, 3, 0)));
    ASSERT_EQ(database.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    EXPECT_TRUE(d->dimLinePoint().isEqualTo(KoGePoint3d(2, 2, 0)));
    d->gripStatus(1);
    for (KoDbGripData* grip : grips)
        delete grip;
    EXPECT_EQ(d->close(), Tarn::eOk);
}

// A dimension takes the annotative state of its style when asked, and tells whether it changed.
TEST_F(KindSettingsTest, ADimensionTakesTheAnnotativeStateOfItsStyle)
{
    auto* style = new KoDbDimStyleTableRecord;
    ASSERT_EQ(style->setName(u"Scaled"), Tarn::eOk);
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId styleId;
    ASSERT_EQ(table->add(styleId, style), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(style)->setAnnotative(style, true), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    auto* d = inDrawing(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0),
                                                 nullptr, styleId));
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(d);
    bool changed = false;
    ASSERT_EQ(pe->setFromStyle(d, changed), Tarn::eOk);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(pe->annotative(d));
    ASSERT_EQ(pe->setFromStyle(d, changed), Tarn::eOk);
    EXPECT_FALSE(changed);
    EXPECT_EQ(d->close(), Tarn::eOk);

    // Under 1:50, a dimension that follows its style out of being annotative keeps the scale's size in DIMSCALE.
    std::unique_ptr<KoDbObjectContext> fifty(
        database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:50"));
    ASSERT_EQ(database.setCannoscaleId(KoDbAnnotationScale::cast(fifty.get())->imp()->scaleId()), Tarn::eOk);
    auto* e = inDrawing(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0),
                                                 nullptr, styleId));
    ASSERT_EQ(pe->setFromStyle(e, changed), Tarn::eOk);
    EXPECT_TRUE(pe->annotative(e));
    ASSERT_EQ(e->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(style, styleId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(style)->setAnnotative(style, false), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(e, e->objectId(), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(pe->setFromStyle(e, changed), Tarn::eOk);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(pe->annotative(e));
    EXPECT_NEAR(e->dimscale(), 50.0, 1e-9);
    ASSERT_EQ(e->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(e, e->objectId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_NEAR(e->dimscale(), 50.0, 1e-9);
    ASSERT_EQ(e->close(), Tarn::eOk);
}

// The dimensions of a dragged grip take the working drawing's units; without a working drawing, the defaults.
TEST_F(KindSettingsTest, GripDimensionsTakeTheUnitsOfTheWorkingDrawing)
{
    const auto overrideOf = [](KoDbDimension* d, std::int16_t code) {
        kodb::HeaderValue value;
        return kodb::getOverride(d, code, value) == Tarn::eOk ? value.integer : -1;
    };
    KoDbDatabase* working = host.workingDatabase();
    host.setWorkingDatabase(nullptr);
    std::unique_ptr<KoDbDimData> bare(kodbCreateDynamicAlignedDimension(
        3, KoDbObjectId::kNull, KoGePoint3d(4, 0, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(2, 1, 0), KoGeVector3d::kZAxis,
        KoDbObjectId::kNull, 0.0, 2.5, true, false, nullptr, KoDbDimData::kFirstOfPair));
    EXPECT_EQ(overrideOf(bare->dimension(), 271), -1);
    EXPECT_EQ(bare->bitFlags(), KoDbDimData::kFocal | KoDbDimData::kFirstOfPair);
    EXPECT_EQ(bare->appData()->kind(), 3);
    EXPECT_EQ(bare->appData()->value(), 2.5);
    EXPECT_TRUE(bare->dimension()->isDynamicDimension());
    EXPECT_TRUE(KoDbAlignedDimension::cast(bare->dimension())->xLine2Point().isEqualTo(KoGePoint3d(4, 0, 0)));

    host.setWorkingDatabase(&database);
    ASSERT_EQ(database.setLuprec(2), Tarn::eOk);
    ASSERT_EQ(database.setAunits(4), Tarn::eOk);
    ASSERT_EQ(database.setAuprec(3), Tarn::eOk);
    std::unique_ptr<KoDbDimData> angle(kodbCreateDynamic3PointAngularDimension(
        1, KoDbObjectId::kNull, KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(), KoGePoint3d(0, 1, 0),
        KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoDbObjectId::kNull, 0.0, 1.0, false, true, nullptr));
    EXPECT_EQ(overrideOf(angle->dimension(), 275), 0) << "surveyor's units become degrees";
    EXPECT_EQ(overrideOf(angle->dimension(), 179), 3);
    EXPECT_EQ(angle->bitFlags(), KoDbDimData::kEditable);
    std::unique_ptr<KoDbDimData> length(kodbCreateDynamicAlignedDimension(
        1, KoDbObjectId::kNull, KoGePoint3d(4, 0, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(2, 1, 0), KoGeVector3d::kZAxis,
        KoDbObjectId::kNull, 0.0, 1.0, false, false, nullptr));
    EXPECT_EQ(overrideOf(length->dimension(), 271), 2);
    std::vector<KoDbDimData*> grip;
    for (KoDbDimData* record : {length.get(), angle.get(), length.get()})
        kodbAddGripDimension(grip, record);
    EXPECT_EQ(grip, (std::vector<KoDbDimData*>{length.get(), angle.get()}));
    host.setWorkingDatabase(working);
}

// What older files keep in extended data comes into its current place on reading: the older DIMFIT of files before
// version 22 and the arrow flips of files before version 26.
TEST_F(KindSettingsTest, OlderFilesSettingsComeIntoTheirPlace)
{
    ASSERT_TRUE(kodb::registerApplication(&database, u"Tarn"));
    auto* radial = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    resbuf* legacy = koutBuildList(1001, u"Tarn", 1000, u"DSTYLE", 1002, u"{", 1070, 287, 1070, 5, 1002, u"}", RTNONE);
    ASSERT_EQ(radial->setXData(legacy), Tarn::eOk);
    koutRelRb(legacy);
    ASSERT_TRUE(kodbSetDimFlipArrow(radial, 1, false));
    ASSERT_TRUE(kodbSetDimFlipArrowWhich(radial, 2, false));
    const KoDbHandle handle = radial->objectId().handle();
    ASSERT_EQ(radial->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfR14, folder, back));
    KoDbObjectId id;
    ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbRadialDimension* read = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(read, id, KoDb::kForRead), Tarn::eOk);
    kodb::HeaderValue value;
    ASSERT_EQ(kodb::getOverride(read, 289, value, true), Tarn::eOk);
    EXPECT_EQ(value.integer, KoDmUtil::dimatfit(5));
    ASSERT_EQ(kodb::getOverride(read, 279, value, true), Tarn::eOk);
    EXPECT_EQ(value.integer, 2);
    EXPECT_FALSE(read->getArrowFirstIsFlipped());
    EXPECT_TRUE(read->getArrowSecondIsFlipped());
    std::int32_t left = 0;
    EXPECT_FALSE(kodbGetDimFlipArrowWhich(read, left));
    ASSERT_EQ(read->close(), Tarn::eOk);
}

// A scale's DIMATFIT or DIMTMOVE above 1, which the formats keep as 0 or 1 only, travels for an older release as an
// override in the extended data of the scale's data, and comes back into the value when read.
TEST_F(KindSettingsTest, FitValuesAboveOneTravelAsOverridesOfTheScale)
{
    ASSERT_TRUE(kodb::registerApplication(&database, u"Tarn"));
    // The scale's data are copies outside the drawing: the working drawing names their applications.
    KoDbDatabase* working = host.workingDatabase();
    host.setWorkingDatabase(&database);
    auto* radial = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    auto* imp = static_cast<KoDbImpDimension*>(radial->imp());
    ASSERT_FALSE(imp->everyScale().empty());
    KoDbDimensionObjectContextData& data = *imp->everyScale().front();
    EXPECT_FALSE(kodb::keepFitOverridesForOlderRelease(*radial));
    ASSERT_EQ(data.setDimatfit(3), Tarn::eOk);
    ASSERT_EQ(data.setDimtmove(1), Tarn::eOk);
    ASSERT_TRUE(data.hasOverride(289));
    EXPECT_TRUE(kodb::keepFitOverridesForOlderRelease(*radial));
    kodb::HeaderValue value;
    ASSERT_EQ(kodb::getOverride(&data, 289, value), Tarn::eOk);
    EXPECT_EQ(value.integer, 3);
    EXPECT_NE(kodb::getOverride(&data, 279, value), Tarn::eOk); // 1 fits the file
    EXPECT_TRUE(data.recomputeDimBlock());

    ASSERT_EQ(data.setDimatfit(1), Tarn::eOk); // as a file would give it back
    EXPECT_TRUE(kodb::takeFitOverridesBack(data));
    EXPECT_EQ(data.dimatfit(), 3);
    EXPECT_FALSE(kodb::hasOverride(&data, 289));
    EXPECT_FALSE(kodb::takeFitOverridesBack(data));
    ASSERT_EQ(radial->close(), Tarn::eOk);
    host.setWorkingDatabase(working);
}

// A save in a format before 2010 keeps the arrow flips of the current scale in the extended settings, where the
// read finds them; the drawing saved keeps none.
TEST_F(KindSettingsTest, OlderFilesKeepTheArrowFlips)
{
    auto* radial = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    ASSERT_EQ(radial->setArrowSecondIsFlipped(true), Tarn::eOk);
    const KoDbObjectId id = radial->objectId();
    const KoDbHandle handle = id.handle();
    ASSERT_EQ(radial->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbRadialDimension* read = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(read, readId, KoDb::kForRead), Tarn::eOk);
        EXPECT_FALSE(read->getArrowFirstIsFlipped());
        EXPECT_TRUE(read->getArrowSecondIsFlipped());
        // No flip was pending: one read back would turn an arrow over at the next layout.
        const KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(read);
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->isFlipArrow());
        ASSERT_EQ(read->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbOpenKoDbObject(radial, id, KoDb::kForRead), Tarn::eOk);
    std::int32_t which = 0;
    EXPECT_FALSE(kodbGetDimFlipArrowWhich(radial, which));
    ASSERT_EQ(radial->close(), Tarn::eOk);
}

// For a format before 2007 an arc-length dimension becomes a reference at the origin to a new dimension block of
// its exploded pieces, which takes over its extended data when asked; newer formats keep it.
TEST_F(KindSettingsTest, AnArcLengthDimensionBecomesABlockForOlderFormats)
{
    ASSERT_TRUE(kodb::registerApplication(&database, u"KEPT"));
    auto* arc = inDrawing(
        new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0), KoGePoint3d(3, 3, 0)));
    resbuf* xdata = koutBuildList(1001, u"KEPT", 1070, 7, RTNONE);
    ASSERT_EQ(arc->setXData(xdata), Tarn::eOk);
    koutRelRb(xdata);
    // Closed, the dimension has its block of pieces.
    const KoDbObjectId id = arc->objectId();
    ASSERT_EQ(arc->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(arc, id, KoDb::kForRead), Tarn::eOk);
    // The reference is in no drawing yet: its application names are those of the working one.
    KoDbDatabase* working = host.workingDatabase();
    host.setWorkingDatabase(&database);
    KoDbObjectId replaceId;
    bool handOver = true;
    EXPECT_EQ(arc->decomposeForSave(KoDb::kZsf2007, replaceId, handOver), nullptr);
    for (const bool withXData : {true, false}) {
        SCOPED_TRACE(withXData);
        handOver = withXData;
        std::unique_ptr<KoDbObject> replacement(arc->decomposeForSave(KoDb::kZsf2004, replaceId, handOver));
        EXPECT_TRUE(replaceId.isNull());
        auto* reference = KoDbBlockReference::cast(replacement.get());
        ASSERT_NE(reference, nullptr);
        EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(0, 0, 0)));
        resbuf* kept = reference->xData(u"KEPT");
        EXPECT_EQ(kept != nullptr, withXData);
        koutRelRb(kept);
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(block->isAnonymous());
        KoDbBlockTableRecordIterator* entities = nullptr;
        ASSERT_EQ(block->newIterator(entities), Tarn::eOk);
        int count = 0;
        for (; !entities->done(); entities->step())
            ++count;
        delete entities;
        EXPECT_GT(count, 2); // the lines, the arrowheads and the text
        EXPECT_EQ(block->close(), Tarn::eOk);
    }
    host.setWorkingDatabase(working);
    ASSERT_EQ(arc->close(), Tarn::eOk);
}

// Becoming annotative takes the current scale into the sizes; leaving it keeps the fit settings in force and puts
// the scale's size into DIMSCALE.
TEST_F(KindSettingsTest, TheAnnotativeStateMovesSizesAndSettings)
{
    std::unique_ptr<KoDbObjectContext> context(
        database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
    auto* half = KoDbAnnotationScale::cast(context.get());
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(database.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    auto* d = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    kodb::HeaderValue value;
    ASSERT_EQ(kodb::getOverride(d, 140, value, true), Tarn::eOk);
    const double text = value.real[0];
    const double factor = getCurrentAnnoScaleFactor(&database, d);
    ASSERT_NE(factor, 1.0);
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(d);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->setAnnotative(d, true), Tarn::eOk);
    ASSERT_EQ(kodb::getOverride(d, 140, value, true), Tarn::eOk);
    EXPECT_NEAR(value.real[0], text * factor, kTol);

    const double zero = getDimensionAnnoScaleCurrentContextData(d)->calcZeroDimScale();
    ASSERT_EQ(pe->setAnnotative(d, false), Tarn::eOk);
    ASSERT_EQ(kodb::getOverride(d, 40, value, true), Tarn::eOk);
    EXPECT_NEAR(value.real[0], zero, kTol);
    EXPECT_NEAR(value.real[0], 2.0, kTol);
    EXPECT_NEAR(d->dimscale(), 2.0, kTol);
    ASSERT_EQ(d->close(), Tarn::eOk);

    // Under 1:50 an annotative dimension that stops being so keeps the scale's size: DIMSCALE 50.
    std::unique_ptr<KoDbObjectContext> fifty(
        database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:50"));
    ASSERT_NE(KoDbAnnotationScale::cast(fifty.get()), nullptr);
    ASSERT_EQ(database.setCannoscaleId(KoDbAnnotationScale::cast(fifty.get())->imp()->scaleId()), Tarn::eOk);
    auto* other = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    ASSERT_EQ(pe->setAnnotative(other, true), Tarn::eOk);
    ASSERT_EQ(other->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(other, other->objectId(), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(pe->setAnnotative(other, false), Tarn::eOk);
    EXPECT_NEAR(other->dimscale(), 50.0, kTol);
    ASSERT_EQ(other->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(other, other->objectId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_NEAR(other->dimscale(), 50.0, kTol);
    ASSERT_EQ(other->close(), Tarn::eOk);

    // Made annotative at 1:1, given the scale 1:50 and left while 1:50 is current.
    std::unique_ptr<KoDbObjectContext> one(
        database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:1"));
    ASSERT_EQ(database.setCannoscaleId(KoDbAnnotationScale::cast(one.get())->imp()->scaleId()), Tarn::eOk);
    auto* third = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    ASSERT_EQ(pe->setAnnotative(third, true), Tarn::eOk);
    ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(third)->addContext(third, *fifty), Tarn::eOk);
    ASSERT_EQ(third->close(), Tarn::eOk);
    ASSERT_EQ(database.setCannoscaleId(KoDbAnnotationScale::cast(fifty.get())->imp()->scaleId()), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(third, third->objectId(), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(pe->setAnnotative(third, false), Tarn::eOk);
    EXPECT_NEAR(third->dimscale(), 50.0, kTol);
    ASSERT_EQ(third->close(), Tarn::eOk);

    // Read back from a drawing file, an annotative dimension under 1:50 leaves the scale the same way.
    auto* fourth = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    ASSERT_EQ(pe->setAnnotative(fourth, true), Tarn::eOk);
    const KoDbHandle handle = fourth->objectId().handle();
    ASSERT_EQ(fourth->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId id;
    ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbDimension* read = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(read, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_TRUE(pe->annotative(read));
    ASSERT_EQ(pe->setAnnotative(read, false), Tarn::eOk);
    EXPECT_NEAR(read->dimscale(), 50.0, kTol);
    ASSERT_EQ(read->close(), Tarn::eOk);
}

// A fit setting answers the current scale's override where it has one; a change of a dimension that is not
// annotative goes to the scale and to the dimension's own override.
TEST_F(KindSettingsTest, FitSettingsFollowTheCurrentScale)
{
    auto* d = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0));
    EXPECT_EQ(d->dimtmove(), 0);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(d);
    ASSERT_EQ(data->setDimtmove(2), Tarn::eOk);
    EXPECT_EQ(d->dimtmove(), 2);
    ASSERT_EQ(data->setOverride(279, false), Tarn::eOk);
    EXPECT_EQ(d->dimtmove(), 0);
    ASSERT_EQ(d->setDimtix(true), Tarn::eOk);
    EXPECT_TRUE(data->hasOverride(174));
    EXPECT_TRUE(kodb::hasOverride(d, 174));
    EXPECT_TRUE(d->dimtix());

    // A line's linetype is the dimension's override of its variable, read back and drawn from there, and every
    // scale is rebuilt.
    ASSERT_EQ(data->setRecomputeDimBlock(false), Tarn::eOk);
    ASSERT_EQ(d->setDimExt2Linetype(database.continuousLinetype()), Tarn::eOk);
    EXPECT_EQ(d->dimltex2(), database.continuousLinetype());
    EXPECT_EQ(d->dimExt2Linetype(), database.continuousLinetype());
    EXPECT_TRUE(d->isRecomputePending());
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// A dimension draws as a compound object whose transform places its block, the identity while it has none.
TEST_F(KindSettingsTest, ADimensionDrawsAsACompoundObject)
{
    KoDbRadialDimension radial(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 0.0);
    EXPECT_EQ(radial.setAttributes(nullptr), 133u);
    ASSERT_EQ(radial.setVisibility(KoDb::kInvisible), Tarn::eOk);
    EXPECT_EQ(radial.setAttributes(nullptr), 149u);
    KoGeMatrix3d transform = KoGeMatrix3d::translation(KoGeVector3d(1, 1, 1));
    ASSERT_EQ(radial.getCompoundObjectTransform(transform), Tarn::eOk);
    EXPECT_TRUE(transform.isEqualTo(KoGeMatrix3d()));
}

// The two-line kind keeps its arc point in the plane: the height given is replaced by the elevation.
// A scaling in place scales the leader; a transformed copy keeps its length.
TEST_F(KindSettingsTest, OnlyAnInPlaceScalingScalesTheLeader)
{
    KoDbRadialDimension radial(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), 2.5);
    const KoGeMatrix3d twice = KoGeMatrix3d::scaling(2.0);
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(radial.getTransformedCopy(twice, copy), Tarn::eOk);
    std::unique_ptr<KoDbRadialDimension> scaled(KoDbRadialDimension::cast(copy));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->leaderLength(), 2.5);
    EXPECT_TRUE(scaled->chordPoint().isEqualTo(KoGePoint3d(6, 8, 0)));
    ASSERT_EQ(radial.transformBy(twice), Tarn::eOk);
    EXPECT_EQ(radial.leaderLength(), 5.0);
}

TEST_F(KindSettingsTest, TheTwoLineArcPointLiesAtTheElevation)
{
    KoDb2LineAngularDimension d;
    ASSERT_EQ(d.setElevation(5.0), Tarn::eOk);
    ASSERT_EQ(d.setArcPoint(KoGePoint3d(1, 2, 7)), Tarn::eOk);
    EXPECT_TRUE(d.arcPoint().isEqualTo(KoGePoint3d(1, 2, 5)));
}

// Data copied from data of their own class take every point of their kind, those of the parent kind included.
TEST_F(KindSettingsTest, ScaleDataCopyEveryPointOfTheirKind)
{
    const KoGePoint3d a(1, 2, 3);
    const KoGePoint3d b(4, 5, 6);
    const KoGePoint3d c(7, 8, 9);

    KoDbAngularDimensionObjectContextData angular;
    KoDbAngularDimensionObjectContextData angularCopy;
    ASSERT_EQ(angular.setArcPoint(a), Tarn::eOk);
    ASSERT_EQ(angularCopy.copyFrom(&angular), Tarn::eOk);
    EXPECT_TRUE(angularCopy.arcPoint().isEqualTo(a));

    KoDbRadialDimensionLargeObjectContextData large;
    KoDbRadialDimensionLargeObjectContextData largeCopy;
    ASSERT_EQ(large.setChordPoint(a), Tarn::eOk);
    ASSERT_EQ(large.setOverrideCenter(b), Tarn::eOk);
    ASSERT_EQ(large.setJogPoint(c), Tarn::eOk);
    ASSERT_EQ(largeCopy.copyFrom(&large), Tarn::eOk);
    EXPECT_TRUE(largeCopy.chordPoint().isEqualTo(a));
    EXPECT_TRUE(largeCopy.overrideCenter().isEqualTo(b));
    EXPECT_TRUE(largeCopy.jogPoint().isEqualTo(c));

    KoDbDiametricDimensionObjectContextData diametric;
    KoDbDiametricDimensionObjectContextData diametricCopy;
    ASSERT_EQ(diametric.setChordPoint(a), Tarn::eOk);
    ASSERT_EQ(diametric.setFarChordPoint(b), Tarn::eOk);
    ASSERT_EQ(diametricCopy.copyFrom(&diametric), Tarn::eOk);
    EXPECT_TRUE(diametricCopy.chordPoint().isEqualTo(a));
    EXPECT_TRUE(diametricCopy.farChordPoint().isEqualTo(b));

    KoDbOrdinateDimensionObjectContextData ordinate;
    KoDbOrdinateDimensionObjectContextData ordinateCopy;
    ASSERT_EQ(ordinate.setOrigin(a), Tarn::eOk);
    ASSERT_EQ(ordinate.setLeaderEndPoint(b), Tarn::eOk);
    ASSERT_EQ(ordinateCopy.copyFrom(&ordinate), Tarn::eOk);
    EXPECT_TRUE(ordinateCopy.origin().isEqualTo(a));
    EXPECT_TRUE(ordinateCopy.leaderEndPoint().isEqualTo(b));
}

// Each kind's data copy from their own class and from their ancestors, and refuse the data of another kind.
TEST_F(KindSettingsTest, ScaleDataCopyWithinTheirLine)
{
    KoDbRadialDimensionObjectContextData radial;
    ASSERT_EQ(radial.setChordPoint(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    KoDbRadialDimensionLargeObjectContextData large;
    ASSERT_EQ(large.setJogPoint(KoGePoint3d(4, 5, 6)), Tarn::eOk);
    ASSERT_EQ(large.copyFrom(&radial), Tarn::eOk);
    EXPECT_TRUE(large.chordPoint().isEqualTo(KoGePoint3d(1, 2, 3)));
    EXPECT_TRUE(large.jogPoint().isEqualTo(KoGePoint3d(4, 5, 6)));

    KoDbOrdinateDimensionObjectContextData ordinate;
    ASSERT_EQ(ordinate.setOrigin(KoGePoint3d(7, 7, 7)), Tarn::eOk);
    KoDbDimensionObjectContextData plain;
    ASSERT_EQ(plain.setTextRotation(0.5), Tarn::eOk);
    ASSERT_EQ(ordinate.copyFrom(&plain), Tarn::eOk);
    EXPECT_EQ(ordinate.textRotation(), 0.5);
    EXPECT_TRUE(ordinate.origin().isEqualTo(KoGePoint3d(7, 7, 7)));

    KoDbDiametricDimensionObjectContextData diametric;
    EXPECT_EQ(ordinate.copyFrom(&diametric), Tarn::eIllegalEntityType);

    // The default data as a kind's class: the jogged radial data are radial ones too, not the other way round.
    KoDbRadialDimensionLarge jogged;
    KoDbRadialDimension plainRadial;
    EXPECT_NE(getRadialDimensionAnnoScaleDefaultContextData(&jogged), nullptr);
    EXPECT_EQ(getRadialDimensionLargeAnnoScaleDefaultContextData(&plainRadial), nullptr);
    EXPECT_EQ(getOrdinateDimensionAnnoScaleDefaultContextData(&plainRadial), nullptr);
    EXPECT_EQ(radial.copyFrom(&large), Tarn::eOk);
    EXPECT_EQ(large.copyFrom(&ordinate), Tarn::eIllegalEntityType);
}

} // namespace

namespace {

// The formats before version 22 know arrowhead overrides by block name, and the fit, the units and an angular
// dimension's precision only in their legacy forms: a dimension whose own differ from its style's says so there.
TEST_F(KindSettingsTest, OlderFormatsGetArrowheadNamesAndTheLegacyOverrides)
{
    KoDbObjectId arrow;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Dot", arrow, &database), Tarn::eOk);
    struct Case
    {
        const char* kind;
        KoDbDimension* dimension;
        std::vector<std::int16_t> firstCodes;
    };
    auto* rotated =
        inDrawing(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
    ASSERT_EQ(rotated->setDimlunit(4), Tarn::eOk);
    ASSERT_EQ(rotated->setDimatfit(1), Tarn::eOk);
    ASSERT_EQ(rotated->setDimblk(arrow), Tarn::eOk);
    auto* angular = inDrawing(new KoDb2LineAngularDimension(
        KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(0, 4, 0), KoGePoint3d(2, 2, 0)));
    ASSERT_EQ(angular->setDimadec(2), Tarn::eOk);
    ASSERT_EQ(angular->setDimblk(arrow), Tarn::eOk);
    // The last pair added stands first: DIMFIT, then DIMUNIT (or DIMDEC for an angular dimension).
    for (const Case& c : {Case{"rotated", rotated, {287, 270}}, Case{"angular", angular, {271}}}) {
        SCOPED_TRACE(c.kind);
        KoDbObjectId replaceId;
        bool handOver = true;
        EXPECT_EQ(c.dimension->decomposeForSave(KoDb::kZsfR14, replaceId, handOver), nullptr);
        std::vector<std::int16_t> codes;
        std::u16string arrowName;
        resbuf* xdata = c.dimension->xData(u"Tarn");
        ASSERT_NE(xdata, nullptr);
        const resbuf* open = xdata;
        while (open && !(open->restype == 1002 && std::u16string(open->resval.rstring) == u"{"))
            open = open->rbnext;
        ASSERT_NE(open, nullptr);
        for (const resbuf* item = open->rbnext; item && item->restype == 1070 && item->rbnext;
             item = item->rbnext->rbnext) {
            codes.push_back(item->resval.rint);
            if (item->resval.rint == 5)
                arrowName = item->rbnext->resval.rstring;
        }
        koutRelRb(xdata);
        ASSERT_GE(codes.size(), c.firstCodes.size());
        EXPECT_TRUE(std::equal(c.firstCodes.begin(), c.firstCodes.end(), codes.begin()));
        EXPECT_EQ(std::count(codes.begin(), codes.end(), std::int16_t{342}), 0);
        EXPECT_EQ(arrowName, u"Dot");
        ASSERT_EQ(c.dimension->close(), Tarn::eOk);
    }
}

} // namespace

namespace {

// Through a version-21 file the overrides in their older form come back as they were, and the drawing that was
// saved keeps them in the current form.
TEST(OlderFormatOverrides, ComeBackThroughAVersion21File)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    KoDbObjectId arrow;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Dot", arrow, &drawing), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(
        drawing.currentSpaceId(),
        new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
    {
        KoDbObjectPointer<KoDbRotatedDimension> dimension(id, KoDb::kForWrite);
        ASSERT_EQ(dimension->setDimlunit(4), Tarn::eOk);
        ASSERT_EQ(dimension->setDimatfit(1), Tarn::eOk);
        ASSERT_EQ(dimension->setDimblk(arrow), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfR14, folder, back));
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbRotatedDimension> read(readId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(read->dimlunit(), 4);
        EXPECT_EQ(read->dimatfit(), 1);
        ASSERT_FALSE(read->dimblk().isNull());
        EXPECT_EQ(KoDmUtil::arrowName(read->dimblk()), KoDmUtil::arrowName(arrow));
    }
    KoDbObjectPointer<KoDbRotatedDimension> kept(id, KoDb::kForRead);
    EXPECT_EQ(kept->dimblk(), arrow);
    resbuf* xdata = kept->xData(u"Tarn");
    bool byHandle = false;
    for (const resbuf* item = xdata; item; item = item->rbnext)
        byHandle = byHandle || (item->restype == 1070 && item->resval.rint == 342);
    koutRelRb(xdata);
    EXPECT_TRUE(byHandle);
}

// The rebuild of a linear dimension is refused exactly when one of its grips is not a finite point: a value that is
// not a number or infinite in any of what the grips are made of, and finite values so large that a grip made of
// them overflows (the origins 3e308 apart), are refused; large values whose grips stay finite are laid out.
template <class Dimension>
void checkRefusedExactlyForNonFiniteGrips(KoDbDatabase& database, [[maybe_unused]] double rotation)
{
    using Edit = std::function<void(Dimension&, double)>;
    const std::pair<const char*, Edit> edits[] = {
        {"first origin", [](Dimension& d, double v) { (void)d.setXLine1Point(KoGePoint3d(v, 0, 0)); }},
        {"second origin", [](Dimension& d, double v) { (void)d.setXLine2Point(KoGePoint3d(0, v, 0)); }},
        {"origins apart",
         [](Dimension& d, double v) {
             (void)d.setXLine1Point(KoGePoint3d(v, 0, 0));
             (void)d.setXLine2Point(KoGePoint3d(-v, 0, 0));
         }},
        {"dimension line", [](Dimension& d, double v) { (void)d.setDimLinePoint(KoGePoint3d(5, v, 0)); }},
        {"text", [](Dimension& d, double v) { (void)d.setTextPosition(KoGePoint3d(v, 4, 0)); }},
        {"elevation", [](Dimension& d, double v) { (void)d.setElevation(v); }},
        {"jog",
         [](Dimension& d, double v) {
             (void)d.setJogSymbolOn(true);
             (void)d.setJogSymbolPosition(KoGePoint3d(5, v, 0));
         }},
        {"rotation",
         [](Dimension& d, double v) {
             if constexpr (std::is_same_v<Dimension, KoDbRotatedDimension>)
                 (void)d.setRotation(v);
         }},
    };
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.5e308,
                             1e200, 1e140};
    for (const auto& [name, edit] : edits) {
        for (const double value : values) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(value));
            KoDbObjectId id;
            {
                const KoGePoint3d first(0, 0, 0), second(10, 0, 0), line(5, 3, 0);
                Dimension* d = nullptr;
                if constexpr (std::is_same_v<Dimension, KoDbRotatedDimension>)
                    d = new Dimension(rotation, first, second, line);
                else
                    d = new Dimension(first, second, line);
                KoDbBlockTableRecord* space = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
                ASSERT_EQ(space->appendKoDbEntity(id, d), Tarn::eOk);
                ASSERT_EQ(space->close(), Tarn::eOk);
                edit(*d, value);
                ASSERT_EQ(d->close(), Tarn::eOk);
            }
            KoDbObjectPointer<Dimension> d(id, KoDb::kForWrite);
            ASSERT_EQ(d.status(), Tarn::eOk);
            KoGePoint3dArray grips;
            KoArray<std::int32_t> modes, ids;
            ASSERT_EQ(d->getGripPoints(grips, modes, ids), Tarn::eOk);
            bool finite = true;
            for (int i = 0; i < grips.length(); ++i)
                finite = finite && std::isfinite(grips[i].x) && std::isfinite(grips[i].y) && std::isfinite(grips[i].z);
            const Tarn::ErrorStatus rebuilt = d->recomputeDimBlock(true);
            if (finite)
                EXPECT_NE(rebuilt, Tarn::eInvalidInput);
            else
                EXPECT_EQ(rebuilt, Tarn::eInvalidInput);
        }
    }
}

TEST_F(KindSettingsTest, ALinearRebuildIsRefusedExactlyWhenAGripIsNotFinite)
{
    checkRefusedExactlyForNonFiniteGrips<KoDbRotatedDimension>(database, 0.3);
    checkRefusedExactlyForNonFiniteGrips<KoDbAlignedDimension>(database, 0.0);
}

// A defining point that is not a number gives no block of such lines: the rebuild refuses it, of every kind.
TEST_F(KindSettingsTest, ANonFinitePointIsRefusedByTheRebuild)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const KoGePoint3d o(0, 0, 0);
    for (const double bad : {nan, inf}) {
        const KoGePoint3d p(bad, 1, 0);
        const std::pair<const char*, KoDbDimension*> cases[] = {
            {"rotated", new KoDbRotatedDimension(0.0, o, p, KoGePoint3d(5, 2, 0))},
            {"aligned", new KoDbAlignedDimension(o, p, KoGePoint3d(5, 2, 0))},
            {"angular", new KoDb2LineAngularDimension(o, KoGePoint3d(10, 0, 0), o, p, KoGePoint3d(3, 3, 0))},
            {"three-point angular", new KoDb3PointAngularDimension(o, KoGePoint3d(10, 0, 0), p, KoGePoint3d(3, 3, 0))},
            {"radial", new KoDbRadialDimension(o, p, 1.0)},
            {"diametric", new KoDbDiametricDimension(KoGePoint3d(-5, 0, 0), p, 1.0)},
            {"jogged radius", new KoDbRadialDimensionLarge(o, p, KoGePoint3d(8, 8, 0), KoGePoint3d(6, 6, 0), 0.8)},
            {"ordinate", new KoDbOrdinateDimension(1, p, KoGePoint3d(5, 5, 0))},
            {"arc length", new KoDbArcDimension(o, KoGePoint3d(5, 0, 0), p, KoGePoint3d(3, 3, 0))},
        };
        for (const auto& [name, dimension] : cases) {
            SCOPED_TRACE(name);
            inDrawing(dimension);
            EXPECT_NE(dimension->recomputeDimBlock(true), Tarn::eOk);
            EXPECT_EQ(dimension->close(), Tarn::eOk);
        }
    }
}

// Formats before version 22 keep an angular dimension's precision as DIMDEC: read back, it is DIMADEC again, and the
// dimension gains no DIMDEC of its own, from a drawing file or an exchange file.
TEST_F(KindSettingsTest, AnAngularPrecisionComesBackFromOlderFormatsAsItWas)
{
    const std::pair<bool, KoDb::KoDbZsfVersion> forms[] = {{false, KoDb::kZsfR14},
                                                           {true, KoDb::kZsfR11},
                                                           {true, KoDb::kZsfR12},
                                                           {true, KoDb::kZsfR13},
                                                           {true, KoDb::kZsfR14}};
    for (const auto& [exchange, version] : forms) {
        {
            SCOPED_TRACE(std::to_string(version) + (exchange ? " exchange" : " drawing"));
            KoDbDatabase drawing;
            auto* angle =
                new KoDb2LineAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(0, 0, 0),
                                              KoGePoint3d(0, 10, 0), KoGePoint3d(5, 5, 0));
            const KoDbHandle handle = kodb::test::appendToBlock(drawing.currentSpaceId(), angle).handle();
            kodb::test::TempFolder folder;
            const std::u16string name = folder.file(exchange ? "old.ztx" : "old.zsf");
            ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, name.c_str(), 16, version,
                                                     static_cast<KoDb::MaintenanceReleaseVersion>(0))
                               : drawing.saveAs(name.c_str(), true, version),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
            KoDbObjectPointer<KoDbDimension> read(id, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            EXPECT_FALSE(kodb::hasOverride(read.object(), 271));
            EXPECT_EQ(read->dimadec(), 0);
        }
    }
}

} // namespace

// The old entity record carries a jogged radial dimension's displayed centre and jog as its points 13 and 14, and
// its type 9 in place of the radial type in the low bits of its flags.
TEST_F(KindSettingsTest, AJoggedRadialDimensionFillsTheOldRecordWithItsJog)
{
    auto* jogged = inDrawing(new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0),
                                                          KoGePoint3d(-6, -8, 0), KoGePoint3d(1, 1, 0), 0.8));
    erstruc record;
    ASSERT_EQ(jogged->fillLegacyRecord(record), Tarn::eOk);
    constexpr int kFlags = 14;
    EXPECT_EQ(*record.erInt(kFlags) & 0x0F, 9);
    auto point = [&](int slot) {
        return KoGePoint3d(*record.er3dPoint(slot), *record.er3dPoint(slot + 1), *record.er3dPoint(slot + 2));
    };
    EXPECT_EQ(point(12), jogged->overrideCenter());
    EXPECT_EQ(point(15), jogged->jogPoint());
    ASSERT_EQ(jogged->close(), Tarn::eOk);

    auto* back = inDrawing(new KoDbRadialDimensionLarge);
    ASSERT_EQ(back->setFromLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(back->center(), KoGePoint3d(0, 0, 0));
    EXPECT_EQ(back->chordPoint(), KoGePoint3d(3, 4, 0));
    EXPECT_EQ(back->overrideCenter(), jogged->overrideCenter());
    EXPECT_EQ(back->jogPoint(), jogged->jogPoint());
    ASSERT_EQ(back->close(), Tarn::eOk);
}

// A record that our own copy of a jogged radial or arc-length dimension fills makes a new dimension of that kind
// with the same points, as it updates one that exists.
TEST_F(KindSettingsTest, TheOldRecordOfTheNewerKindsMakesTheirDimension)
{
    auto* jogged = inDrawing(new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0),
                                                          KoGePoint3d(-6, -8, 0), KoGePoint3d(1, 1, 0), 0.8));
    erstruc joggedRecord;
    ASSERT_EQ(jogged->fillLegacyRecord(joggedRecord), Tarn::eOk);
    auto* arc = inDrawing(
        new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0), KoGePoint3d(2, 2, 0)));
    erstruc arcRecord;
    ASSERT_EQ(arc->fillLegacyRecord(arcRecord), Tarn::eOk);

    KoDbEntity* made = nullptr;
    ASSERT_EQ(KoDbSystemInternals::newKoDbEntityFromErstruc(made, joggedRecord), Tarn::eOk);
    std::unique_ptr<KoDbEntity> madeJogged(made);
    const auto* j = KoDbRadialDimensionLarge::cast(made);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->center(), jogged->center());
    EXPECT_EQ(j->chordPoint(), jogged->chordPoint());
    EXPECT_EQ(j->overrideCenter(), jogged->overrideCenter());
    EXPECT_EQ(j->jogPoint(), jogged->jogPoint());

    made = nullptr;
    ASSERT_EQ(KoDbSystemInternals::newKoDbEntityFromErstruc(made, arcRecord), Tarn::eOk);
    std::unique_ptr<KoDbEntity> madeArc(made);
    const auto* a = KoDbArcDimension::cast(made);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->centerPoint(), arc->centerPoint());
    EXPECT_EQ(a->xLine1Point(), arc->xLine1Point());
    EXPECT_EQ(a->xLine2Point(), arc->xLine2Point());
    EXPECT_EQ(a->arcPoint(), arc->arcPoint());
    ASSERT_EQ(jogged->close(), Tarn::eOk);
    ASSERT_EQ(arc->close(), Tarn::eOk);
}

// The old record says whether the text stands where the user put it, and keeps the angle of group 52 and the block
// scale of every kind.
TEST_F(KindSettingsTest, TheOldRecordKeepsTheTextPlaceTheAngleAndTheBlockScale)
{
    constexpr int kFlags = 14;
    constexpr int kAngle = 26;
    constexpr int kScale = 13;
    constexpr int kUserPlaced = 128;
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed);
        auto* radial = inDrawing(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), 1.0));
        if (placed) {
            ASSERT_EQ(radial->setTextPosition(KoGePoint3d(6, 6, 0)), Tarn::eOk);
        }
        erstruc record;
        ASSERT_EQ(radial->fillLegacyRecord(record), Tarn::eOk);
        EXPECT_EQ((*record.erInt(kFlags) & kUserPlaced) != 0, placed);
        ASSERT_EQ(radial->close(), Tarn::eOk);

        *record.erReal(kAngle) = 0.3;
        *record.erReal(kScale) = 2.0;
        auto* back = inDrawing(new KoDbRadialDimension);
        ASSERT_EQ(back->setFromLegacyRecord(record), Tarn::eOk);
        EXPECT_EQ(back->isUsingDefaultTextPosition() != 0, !placed);
        erstruc again;
        ASSERT_EQ(back->fillLegacyRecord(again), Tarn::eOk);
        EXPECT_EQ(*again.erReal(kAngle), 0.3);
        EXPECT_EQ(*again.erReal(kScale), 2.0);
        EXPECT_EQ(*again.erInt(kFlags) & kUserPlaced, *record.erInt(kFlags) & kUserPlaced);
        ASSERT_EQ(back->close(), Tarn::eOk);
    }
}
