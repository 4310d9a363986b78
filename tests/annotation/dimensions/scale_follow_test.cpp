// Annotative dimensions that follow their geometry: every scale's points and its text placed by hand follow the
// measured points, each by its own place, whichever scale is current.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "annotation/dimensions/kinds/aligned_dimension_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "objects/scales/scale_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

class ScaleFollowTest : public ::testing::Test
{
protected:
    std::unique_ptr<KoDbAnnotationScale> scale(const char16_t* name)
    {
        std::unique_ptr<KoDbObjectContext> context(
            database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    }

    KoDbObjectId add(KoDbEntity* entity)
    {
        KoDbBlockTableRecord* space = nullptr;
        KoDbObjectId id;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    }

    static KoDbOsnapPointRef* snap(KoDbPointRef::OsnapType type, KoDbObjectId entity, const KoGePoint3d* pick = nullptr)
    {
        const KoDbFullSubentPath path(entity, KoDb::kSubentNone, 0);
        return new KoDbOsnapPointRef(type, &path, nullptr, pick);
    }

    void associate(KoDbObjectId dimension, std::initializer_list<std::pair<int, KoDbPointRef*>> refs)
    {
        auto* assoc = new KoDbDimAssoc;
        EXPECT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
        for (const auto& [index, ref] : refs)
            EXPECT_EQ(assoc->setPointRef(index, ref), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(kodbPostDimAssoc(dimension, assoc, id), Tarn::eOk);
    }

    // Makes the dimension annotative at 1:1 and 1:2, 1:1 current.
    void twoScales(KoDbObjectId id)
    {
        ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
        ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
        ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
        ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }

    template <class Data>
    Data* data(KoDbDimension* dimension, const KoDbAnnotationScale& at)
    {
        return Data::cast(KoDbObjectContextPE::getObjectContextPE(dimension)->getContextData(dimension, at));
    }

    template <class Entity, class Edit>
    void edit(KoDbObjectId id, Edit change)
    {
        Entity* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
        change(*opened);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    std::unique_ptr<KoDbAnnotationScale> full = scale(u"1:1");
    std::unique_ptr<KoDbAnnotationScale> half = scale(u"1:2");
};

// A linear dimension of a line from (0,0) to (10,0) with a line point and a text placed by hand of its own at each
// scale; the line is stretched to 20. Each scale's line keeps its distance and each text its place: the one beyond
// the second extension line stays 3 beyond it, the one in the middle stays in the middle. Both the aligned and the
// rotated kind, with either scale current.
TEST_F(ScaleFollowTest, EveryScaleOfALinearDimensionFollowsItsLine)
{
    for (const bool rotated : {false, true}) {
        for (const bool halfCurrent : {false, true}) {
            SCOPED_TRACE(std::string(rotated ? "rotated" : "aligned") + (halfCurrent ? ", 1:2 current" : ""));
            const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
            KoDbDimension* made = nullptr;
            if (rotated)
                made =
                    new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0));
            else
                made = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0));
            const KoDbObjectId id = add(made);
            twoScales(id);
            edit<KoDbDimension>(id, [&](KoDbDimension& d) {
                auto* one = data<KoDbAlignedDimensionObjectContextData>(&d, *full);
                auto* two = data<KoDbAlignedDimensionObjectContextData>(&d, *half);
                ASSERT_TRUE(one && two);
                ASSERT_EQ(one->setDimLinePoint(KoGePoint3d(10, 3, 0)), Tarn::eOk);
                ASSERT_EQ(one->setTextLocation(KoGePoint2d(13, 3), true), Tarn::eOk);
                ASSERT_EQ(two->setDimLinePoint(KoGePoint3d(10, 6, 0)), Tarn::eOk);
                ASSERT_EQ(two->setTextLocation(KoGePoint2d(5, 6), true), Tarn::eOk);
            });
            associate(id, {{0, snap(KoDbPointRef::kSnapStart, line)}, {1, snap(KoDbPointRef::kSnapEnd, line)}});
            ASSERT_EQ(database.setCannoscaleId((halfCurrent ? half : full)->imp()->scaleId()), Tarn::eOk);
            edit<KoDbLine>(line, [](KoDbLine& l) { ASSERT_EQ(l.setEndPoint(KoGePoint3d(20, 0, 0)), Tarn::eOk); });
            ASSERT_EQ(kodbUpdateDimension(id), Tarn::eOk);

            KoDbDimension* d = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForRead), Tarn::eOk);
            const auto* one = data<KoDbAlignedDimensionObjectContextData>(d, *full);
            const auto* two = data<KoDbAlignedDimensionObjectContextData>(d, *half);
            ASSERT_TRUE(one && two);
            EXPECT_NEAR(one->dimLinePoint().distanceTo(KoGePoint3d(20, 3, 0)), 0.0, kTol)
                << one->dimLinePoint().x << " " << one->dimLinePoint().y;
            EXPECT_NEAR(two->dimLinePoint().distanceTo(KoGePoint3d(20, 6, 0)), 0.0, kTol)
                << two->dimLinePoint().x << " " << two->dimLinePoint().y;
            EXPECT_NEAR(one->textLocation().distanceTo(KoGePoint2d(23, 3)), 0.0, kTol)
                << one->textLocation().x << " " << one->textLocation().y;
            EXPECT_NEAR(two->textLocation().distanceTo(KoGePoint2d(10, 6)), 0.0, kTol)
                << two->textLocation().x << " " << two->textLocation().y;
            EXPECT_FALSE(one->defTextLocation());
            EXPECT_FALSE(two->defTextLocation());
            ASSERT_EQ(d->close(), Tarn::eOk);
        }
    }
}

// A radial dimension of a circle of radius 5 about the origin with its chord point at (5,0) at 1:1 (text at its
// default place) and at (0,5) at 1:2 (text placed by hand at (0,7)). Enlarging the circle to 8 moves both chord
// points out along their own directions, the text with its own; moving the circle moves everything by the move.
// Each scale keeps whether its text was placed by hand.
TEST_F(ScaleFollowTest, EveryScaleOfARadialDimensionFollowsItsCircle)
{
    const auto centerOf = [](const KoDbDimension* d) {
        if (const auto* radial = KoDbRadialDimension::cast(d))
            return radial->center();
        return KoDbRadialDimensionLarge::cast(d)->center();
    };
    for (const bool jogged : {false, true})
        for (const bool chordRef : {false, true}) {
            SCOPED_TRACE(std::string(jogged ? "jogged, " : "") +
                         (chordRef ? "chord and centre referenced" : "centre referenced"));
            const KoDbObjectId circle = add(new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 5.0));
            KoDbDimension* made = nullptr;
            if (jogged)
                made = new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(2, 1, 0),
                                                    KoGePoint3d(3, 0.5, 0), 0.8);
            else
                made = new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0);
            const KoDbObjectId id = add(made);
            twoScales(id);
            KoGePoint2d text;
            edit<KoDbDimension>(id, [&](KoDbDimension& d) {
                auto* one = data<KoDbRadialDimensionObjectContextData>(&d, *full);
                auto* two = data<KoDbRadialDimensionObjectContextData>(&d, *half);
                ASSERT_TRUE(one && two);
                ASSERT_EQ(one->setChordPoint(KoGePoint3d(5, 0, 0)), Tarn::eOk);
                ASSERT_TRUE(one->defTextLocation());
                ASSERT_EQ(two->setChordPoint(KoGePoint3d(0, 5, 0)), Tarn::eOk);
                ASSERT_EQ(two->setTextLocation(KoGePoint2d(0, 7), true), Tarn::eOk);
                if (auto* large = KoDbRadialDimensionLargeObjectContextData::cast(two)) {
                    ASSERT_EQ(large->setOverrideCenter(KoGePoint3d(1, 2, 0)), Tarn::eOk);
                    ASSERT_EQ(large->setJogPoint(KoGePoint3d(0.5, 3, 0)), Tarn::eOk);
                }
            });
            {
                KoDbDimension* d = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForRead), Tarn::eOk);
                ASSERT_NEAR(
                    data<KoDbRadialDimensionObjectContextData>(d, *half)->chordPoint().distanceTo(KoGePoint3d(0, 5, 0)),
                    0.0, kTol);
                text = data<KoDbRadialDimensionObjectContextData>(d, *half)->textLocation();
                ASSERT_EQ(d->close(), Tarn::eOk);
            }
            const KoGePoint3d pick(5, 0, 0);
            if (chordRef)
                associate(id, {{0, snap(KoDbPointRef::kSnapNearest, circle, &pick)},
                               {1, snap(KoDbPointRef::kSnapCenter, circle)}});
            else
                associate(id, {{1, snap(KoDbPointRef::kSnapCenter, circle)}});
            edit<KoDbCircle>(circle, [](KoDbCircle& c) { ASSERT_EQ(c.setRadius(8.0), Tarn::eOk); });
            ASSERT_EQ(kodbUpdateDimension(id), Tarn::eOk);
            {
                KoDbDimension* d = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForRead), Tarn::eOk);
                const auto* one = data<KoDbRadialDimensionObjectContextData>(d, *full);
                const auto* two = data<KoDbRadialDimensionObjectContextData>(d, *half);
                ASSERT_TRUE(one && two);
                EXPECT_NEAR(one->chordPoint().distanceTo(KoGePoint3d(8, 0, 0)), 0.0, kTol)
                    << one->chordPoint().x << " " << one->chordPoint().y;
                EXPECT_NEAR(two->chordPoint().distanceTo(KoGePoint3d(0, 8, 0)), 0.0, kTol)
                    << two->chordPoint().x << " " << two->chordPoint().y;
                EXPECT_NEAR(two->textLocation().distanceTo(KoGePoint2d(text.x, text.y + 3)), 0.0, kTol)
                    << two->textLocation().x << " " << two->textLocation().y;
                EXPECT_TRUE(one->defTextLocation());
                EXPECT_FALSE(two->defTextLocation());
                ASSERT_EQ(d->close(), Tarn::eOk);
            }
            edit<KoDbCircle>(circle, [](KoDbCircle& c) {
                ASSERT_EQ(c.transformBy(KoGeMatrix3d::translation(KoGeVector3d(2, 1, 0))), Tarn::eOk);
            });
            ASSERT_EQ(kodbUpdateDimension(id), Tarn::eOk);
            KoDbDimension* d = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForRead), Tarn::eOk);
            const auto* one = data<KoDbRadialDimensionObjectContextData>(d, *full);
            const auto* two = data<KoDbRadialDimensionObjectContextData>(d, *half);
            EXPECT_NEAR(centerOf(d).distanceTo(KoGePoint3d(2, 1, 0)), 0.0, kTol);
            EXPECT_NEAR(one->chordPoint().distanceTo(KoGePoint3d(10, 1, 0)), 0.0, kTol)
                << one->chordPoint().x << " " << one->chordPoint().y;
            EXPECT_NEAR(two->chordPoint().distanceTo(KoGePoint3d(2, 9, 0)), 0.0, kTol)
                << two->chordPoint().x << " " << two->chordPoint().y;
            EXPECT_NEAR(two->textLocation().distanceTo(KoGePoint2d(text.x + 2, text.y + 4)), 0.0, kTol)
                << two->textLocation().x << " " << two->textLocation().y;
            EXPECT_TRUE(one->defTextLocation());
            EXPECT_FALSE(two->defTextLocation());
            ASSERT_EQ(d->close(), Tarn::eOk);
        }
}

// A jogged radial dimension keeps its displayed centre and jog at every scale: a transform moves those of both
// scales, the old record fills and reads those of the current scale only and leaves it without a rebuild, and a
// node snap answers the current scale's four points.
TEST_F(ScaleFollowTest, EveryScaleOfAJoggedRadialDimensionKeepsItsJog)
{
    const KoDbObjectId id = add(new KoDbRadialDimensionLarge(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0),
                                                             KoGePoint3d(2, 1, 0), KoGePoint3d(3, 0.5, 0), 0.8));
    twoScales(id);
    edit<KoDbRadialDimensionLarge>(id, [&](KoDbRadialDimensionLarge& d) {
        auto* two = data<KoDbRadialDimensionLargeObjectContextData>(&d, *half);
        ASSERT_EQ(two->setOverrideCenter(KoGePoint3d(2, 2, 0)), Tarn::eOk);
        ASSERT_EQ(two->setJogPoint(KoGePoint3d(3, 1.5, 0)), Tarn::eOk);
        ASSERT_EQ(d.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0))), Tarn::eOk);
        const auto* one = data<KoDbRadialDimensionLargeObjectContextData>(&d, *full);
        EXPECT_NEAR(one->overrideCenter().distanceTo(KoGePoint3d(3, 3, 0)), 0.0, kTol);
        EXPECT_NEAR(one->jogPoint().distanceTo(KoGePoint3d(4, 2.5, 0)), 0.0, kTol);
        EXPECT_NEAR(two->overrideCenter().distanceTo(KoGePoint3d(3, 4, 0)), 0.0, kTol);
        EXPECT_NEAR(two->jogPoint().distanceTo(KoGePoint3d(4, 3.5, 0)), 0.0, kTol);

        KoGePoint3dArray points;
        KoArray<std::int32_t> geometry;
        ASSERT_EQ(
            d.getOsnapPoints(KoDb::kOsModeNode, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, geometry),
            Tarn::eOk);
        ASSERT_GE(points.length(), 3);
        EXPECT_NEAR(points[0].distanceTo(one->chordPoint()), 0.0, kTol);
        EXPECT_NEAR(points[1].distanceTo(one->overrideCenter()), 0.0, kTol);
        EXPECT_NEAR(points[2].distanceTo(one->jogPoint()), 0.0, kTol);

        erstruc record;
        ASSERT_EQ(d.fillLegacyRecord(record), Tarn::eOk);
        KoDbRadialDimensionLarge back;
        (void)back.setDatabaseDefaults(&database);
        ASSERT_EQ(back.setFromLegacyRecord(record), Tarn::eOk);
        EXPECT_NEAR(back.overrideCenter().distanceTo(KoGePoint3d(3, 3, 0)), 0.0, kTol);
        EXPECT_NEAR(back.jogPoint().distanceTo(KoGePoint3d(4, 2.5, 0)), 0.0, kTol);
        const auto* read =
            KoDbDimensionObjectContextData::cast(KoDbObjectContextPE::getObjectContextPE(&back)->getCurrentContextData(
                &back, u"KODB_ANNOTATIONSCALES", true));
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->recomputeDimBlock());
    });
}

// Drawings of the newest format before its maintenance version 20 kept one arc point for every scale: reading such
// a drawing gives every scale the filed point, with no rebuild pending. From maintenance 20 on, and in a copy, only
// the default scale takes it and the other keeps its own.
TEST_F(ScaleFollowTest, EveryScaleTakesTheFiledArcPointOfAnEarlyNewestFormatDrawing)
{
    const KoGePoint3d own(1.5, 3.5, 0);
    const std::vector<std::pair<const char*, KoDbDimension* (*)()>> kinds = {
        {"three-point angular",
         [] {
             return static_cast<KoDbDimension*>(new KoDb3PointAngularDimension(
                 KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(0, 4, 0), KoGePoint3d(2, 2, 0)));
         }},
        {"two-line angular",
         [] {
             return static_cast<KoDbDimension*>(
                 new KoDb2LineAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(0, 0, 0),
                                               KoGePoint3d(0, 4, 0), KoGePoint3d(2, 2, 0)));
         }},
        {"arc length",
         [] {
             return static_cast<KoDbDimension*>(new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0),
                                                                     KoGePoint3d(0, 4, 0), KoGePoint3d(4, 4, 0)));
         }},
    };
    struct Read
    {
        KoDb::MaintenanceReleaseVersion maintenance;
        bool copy;
        bool everyScale;
    };
    const Read reads[] = {{static_cast<KoDb::MaintenanceReleaseVersion>(19), false, true},
                          {static_cast<KoDb::MaintenanceReleaseVersion>(20), false, false},
                          {static_cast<KoDb::MaintenanceReleaseVersion>(19), true, false}};
    class CopyFiler : public KoDbMemoryZsfFiler
    {
    public:
        using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
        KoDb::FilerType filerType() const override { return KoDb::kCopyFiler; }
    };
    for (const auto& [name, make] : kinds)
        for (const Read& read : reads) {
            SCOPED_TRACE(::testing::Message() << name << " maintenance " << read.maintenance << " copy " << read.copy);
            const KoDbObjectId id = add(make());
            twoScales(id);
            edit<KoDbDimension>(id, [&](KoDbDimension& d) {
                auto* one = data<KoDbAngularDimensionObjectContextData>(&d, *full);
                auto* two = data<KoDbAngularDimensionObjectContextData>(&d, *half);
                ASSERT_NE(one, nullptr);
                ASSERT_NE(two, nullptr);
                ASSERT_EQ(two->setArcPoint(own), Tarn::eOk);
                ASSERT_EQ(two->setRecomputeDimBlock(true), Tarn::eOk);
                const KoGePoint3d filed = one->arcPoint();
                ASSERT_GT(filed.distanceTo(own), 0.1);

                std::unique_ptr<KoDbMemoryZsfFiler> filer(read.copy ? new CopyFiler(&database)
                                                                    : new KoDbMemoryZsfFiler(&database));
                filer->setVersion(KoDb::kZsf2010, read.maintenance);
                ASSERT_EQ(d.zsfOutFields(filer.get()), Tarn::eOk);
                ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
                ASSERT_EQ(d.zsfInFields(filer.get()), Tarn::eOk);
                EXPECT_NEAR(one->arcPoint().distanceTo(filed), 0.0, kTol);
                EXPECT_NEAR(two->arcPoint().distanceTo(read.everyScale ? filed : own), 0.0, kTol);
                if (!read.copy) {
                    EXPECT_EQ(two->recomputeDimBlock(), !read.everyScale);
                }
            });
        }
}

// A radial dimension of an arc keeps every scale's chord point on the arc: a point the arc left takes the opposite
// one through the centre, and where that is off the arc too, a dimension that shows an extension arc takes the
// point a quarter of the way along the arc, wherever the arc starts; a point still on the arc stays. The arc of
// radius 5 runs from 0 to a half turn; the scales' chord points stand at an eighth and at three eighths of a turn.
TEST_F(ScaleFollowTest, EveryScaleOfARadialDimensionStaysOnItsArc)
{
    const double pi = std::numbers::pi;
    const auto at = [](double angle) { return KoGePoint3d(5 * std::cos(angle), 5 * std::sin(angle), 0); };
    struct Case
    {
        const char* name;
        double start;
        double end;
        double first;
        double second;
    };
    const Case cases[] = {
        {"turned a half turn", pi, 2 * pi, pi + pi / 4, pi + 3 * pi / 4},
        {"shortened to its second quarter", pi / 2 + 0.2, pi, pi / 2 + 0.2 + (pi / 2 - 0.2) / 4, 3 * pi / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId arc = add(new KoDbArc(KoGePoint3d(0, 0, 0), 5.0, 0.0, pi));
        const KoDbObjectId id = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), at(pi / 4), 0.0));
        twoScales(id);
        edit<KoDbRadialDimension>(id, [&](KoDbRadialDimension& d) {
            ASSERT_EQ(d.setExtArcStartAngle(0.0), Tarn::eOk);
            ASSERT_EQ(d.setExtArcEndAngle(pi), Tarn::eOk);
            ASSERT_EQ(data<KoDbRadialDimensionObjectContextData>(&d, *full)->setChordPoint(at(pi / 4)), Tarn::eOk);
            ASSERT_EQ(data<KoDbRadialDimensionObjectContextData>(&d, *half)->setChordPoint(at(3 * pi / 4)), Tarn::eOk);
        });
        associate(id, {{1, snap(KoDbPointRef::kSnapCenter, arc)}});
        edit<KoDbArc>(arc, [&](KoDbArc& a) {
            ASSERT_EQ(a.setStartAngle(c.start), Tarn::eOk);
            ASSERT_EQ(a.setEndAngle(c.end), Tarn::eOk);
        });
        ASSERT_EQ(kodbUpdateDimension(id), Tarn::eOk);
        KoDbDimension* d = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForRead), Tarn::eOk);
        const KoGePoint3d one = data<KoDbRadialDimensionObjectContextData>(d, *full)->chordPoint();
        const KoGePoint3d two = data<KoDbRadialDimensionObjectContextData>(d, *half)->chordPoint();
        EXPECT_NEAR(one.distanceTo(at(c.first)), 0.0, 1e-9) << one.x << " " << one.y;
        EXPECT_NEAR(two.distanceTo(at(c.second)), 0.0, 1e-9) << two.x << " " << two.y;
        ASSERT_EQ(d->close(), Tarn::eOk);
    }
}

// A diametric dimension of a circle or an arc of radius 5 about the origin, its chord points at an eighth and five
// eighths of a turn at 1:1 and at three and seven eighths at 1:2, bound by its chord points or its first one
// alone. The curve enlarged to 8, every scale's chord points lie on it along their own directions, the far one
// through the curve's centre: the far end of an arc's diameter lies off the arc, so its reference cannot say
// where the centre went.
TEST_F(ScaleFollowTest, EveryScaleOfADiametricDimensionFollowsItsCurve)
{
    const double pi = std::numbers::pi;
    const auto at = [](double r, double angle) { return KoGePoint3d(r * std::cos(angle), r * std::sin(angle), 0); };
    for (const bool isArc : {false, true}) {
        for (const bool bothReferenced : {true, false}) {
            SCOPED_TRACE(std::string(isArc ? "arc" : "circle") + (bothReferenced ? ", both chord points" : ""));
            const KoDbObjectId curve = isArc ? add(new KoDbArc(KoGePoint3d(0, 0, 0), 5.0, 0.0, pi))
                                             : add(new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 5.0));
            const KoDbObjectId id = add(new KoDbDiametricDimension(at(5, pi / 4), at(5, 5 * pi / 4), 0.0));
            twoScales(id);
            edit<KoDbDimension>(id, [&](KoDbDimension& d) {
                auto* two = data<KoDbDiametricDimensionObjectContextData>(&d, *half);
                ASSERT_EQ(two->setChordPoint(at(5, 3 * pi / 4)), Tarn::eOk);
                ASSERT_EQ(two->setFarChordPoint(at(5, 7 * pi / 4)), Tarn::eOk);
            });
            const KoGePoint3d near = at(5, pi / 4);
            const KoGePoint3d far = at(5, 5 * pi / 4);
            if (bothReferenced)
                associate(id, {{0, snap(KoDbPointRef::kSnapNearest, curve, &near)},
                               {1, snap(KoDbPointRef::kSnapNearest, curve, &far)}});
            else
                associate(id, {{0, snap(KoDbPointRef::kSnapNearest, curve, &near)}});
            if (isArc)
                edit<KoDbArc>(curve, [](KoDbArc& a) { ASSERT_EQ(a.setRadius(8.0), Tarn::eOk); });
            else
                edit<KoDbCircle>(curve, [](KoDbCircle& c) { ASSERT_EQ(c.setRadius(8.0), Tarn::eOk); });
            ASSERT_EQ(kodbUpdateDimension(id), Tarn::eOk);
            KoDbDimension* d = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForRead), Tarn::eOk);
            const auto* one = data<KoDbDiametricDimensionObjectContextData>(d, *full);
            const auto* two = data<KoDbDiametricDimensionObjectContextData>(d, *half);
            EXPECT_NEAR(one->chordPoint().distanceTo(at(8, pi / 4)), 0.0, kTol);
            EXPECT_NEAR(one->farChordPoint().distanceTo(at(8, 5 * pi / 4)), 0.0, kTol);
            EXPECT_NEAR(two->chordPoint().distanceTo(at(8, 3 * pi / 4)), 0.0, kTol);
            EXPECT_NEAR(two->farChordPoint().distanceTo(at(8, 7 * pi / 4)), 0.0, kTol);
            ASSERT_EQ(d->close(), Tarn::eOk);
        }
    }
}

} // namespace

// The origins of an aligned dimension from (0,0) to (10,0) move apart to 20 while its text is placed by hand; the
// scale is rebuilt at once, and the text moves by what the rebuild moved the line point. A line point set beyond the
// line's end, which the rebuild takes back to the end, takes the text placed 3 beyond the second extension line
// with it, so that it stays 3 beyond. A text off the line under DIMTMOVE 0 draws the line to itself: it stays where
// the update put it (moved with the line's change it would leave the line again), also on oblique extension lines;
// under DIMTMOVE 2 the line stays.
TEST_F(ScaleFollowTest, AnAlignedScaleRebuiltAfterItsTextMovedKeepsTheTextWithItsLine)
{
    constexpr double kPi = std::numbers::pi;
    const double kRoot3 = std::sqrt(3.0);
    struct Case
    {
        const char* name;
        std::int32_t dimtmove;
        KoGePoint3d line;
        KoGePoint2d text;
        KoGePoint3d lineAfter;
        KoGePoint2d textAfter;
        double oblique = 0.0;
    };
    const Case cases[] = {
        {"line point beyond the end", 2, {13, 3, 0}, {16, 3}, {20, 3, 0}, {23, 3}},
        {"line point beyond the end, DIMTMOVE 0", 0, {13, 3, 0}, {16, 3}, {20, 3, 0}, {23, 3}},
        {"text off the line", 2, {10, 3, 0}, {5, 5}, {20, 3, 0}, {10, 5}},
        {"text off the line, DIMTMOVE 0", 0, {10, 3, 0}, {5, 5}, {20, 5, 0}, {10, 5}},
        // Extension lines leaning by 30 degrees: the line's end lies its height over the square root of 3 further on.
        {"oblique, text off the line", 2, {10, 3, 0}, {5, 5}, {20 + 3 / kRoot3, 3, 0}, {10 + 3 / kRoot3, 5}, kPi / 3},
        {"oblique, text off the line, DIMTMOVE 0",
         0,
         {10, 3, 0},
         {5, 5},
         {20 + 5 / kRoot3, 5, 0},
         {10 + 3 / kRoot3, 5},
         kPi / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        edit<KoDbAlignedDimension>(id, [&](KoDbAlignedDimension& d) {
            ASSERT_EQ(d.setDimtmove(c.dimtmove), Tarn::eOk);
            ASSERT_EQ(d.setOblique(c.oblique), Tarn::eOk);
            auto* data = KoDbAlignedDimensionObjectContextData::cast(getDimensionAnnoScaleCurrentContextData(&d));
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(data->setDimLinePoint(c.line), Tarn::eOk);
            ASSERT_EQ(data->setTextLocation(c.text, true), Tarn::eOk);
            const KoGePoint3d before[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), {}, {}};
            const KoGePoint3d after[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(20, 0, 0), {}, {}};
            ASSERT_EQ(d.setXLine2Point(after[1]), Tarn::eOk);
            auto& imp = *static_cast<KoDbImpAlignedDimension*>(d.imp());
            ASSERT_EQ(imp.updateContextPoints(before, after), Tarn::eOk);
            EXPECT_NEAR(data->dimLinePoint().distanceTo(c.lineAfter), 0.0, kTol)
                << data->dimLinePoint().x << " " << data->dimLinePoint().y;
            EXPECT_NEAR(data->textLocation().distanceTo(c.textAfter), 0.0, kTol)
                << data->textLocation().x << " " << data->textLocation().y;
            EXPECT_FALSE(data->defTextLocation());
        });
    }
}
