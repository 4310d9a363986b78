// Pattern lines as sub-entities, and loops traced again from their boundary objects.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/reactors/hatch_xref_reactor.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

namespace {

void appendSquare(KoDbHatch& hatch, std::int32_t type, double x0, double y0, double x1, double y1)
{
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& p :
         {KoGePoint2d(x0, y0), KoGePoint2d(x1, y0), KoGePoint2d(x1, y1), KoGePoint2d(x0, y1), KoGePoint2d(x0, y0)})
        vertices.append(p);
    ASSERT_EQ(hatch.appendLoop(type | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()), Tarn::eOk);
}

// The drawing is the working one while the test lasts.
class WorkingDrawing
{
public:
    WorkingDrawing() { host.setWorkingDatabase(&drawing); }
    ~WorkingDrawing() { host.setWorkingDatabase(nullptr); }
    kodb::test::TestHost host;
    KoDbDatabase drawing;
};

class BreakingProvider : public KoDbGetset
{
public:
    int munchset(KoDbSSet*, munched_set_tag**, int, KoDbSSet*) override { return 117; }
};

} // namespace

TEST(HatchLineQueries, LinesAreRefusedForFillsAndOutsideTheirRange)
{
    KoDbHatch hatch;
    appendSquare(hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
    ASSERT_EQ(hatch.setPatternSpace(1.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const int n = hatch.numHatchLines();
    ASSERT_GT(n, 0);
    KoGePoint2d start, end;
    EXPECT_EQ(hatch.getHatchLineDataAt(-1, start, end), Tarn::eInvalidIndex);
    EXPECT_EQ(hatch.getHatchLineDataAt(n, start, end), Tarn::eInvalidIndex);
    ASSERT_EQ(hatch.getHatchLineDataAt(0, start, end), Tarn::eOk);
    // Edge 1 is the first line; a vertex path names none.
    std::unique_ptr<KoDbEntity> edge(hatch.subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentEdge, 1)));
    auto* line = KoDbLine::cast(edge.get());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->startPoint().isEqualTo(KoGePoint3d(start.x, start.y, 0)));
    EXPECT_TRUE(line->endPoint().isEqualTo(KoGePoint3d(end.x, end.y, 0)));
    EXPECT_EQ(hatch.subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentVertex, 1)), nullptr);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    KoGePoint2dArray starts, ends;
    EXPECT_EQ(hatch.getHatchLinesData(starts, ends), Tarn::eNotApplicable);
    EXPECT_EQ(hatch.getHatchLineDataAt(0, start, end), Tarn::eNotApplicable);
}

// A line of the pattern snaps as a line from its start to its end, picked by its marker; a fill has no lines to snap
// to.
TEST(HatchLineQueries, TheLineOfAMarkerSnapsAsALine)
{
    KoDbHatch hatch;
    appendSquare(hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
    ASSERT_EQ(hatch.setPatternSpace(1.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    KoGePoint2d start, end;
    ASSERT_EQ(hatch.getHatchLineDataAt(2, start, end), Tarn::eOk);
    const KoDbLine line(KoGePoint3d(start.x, start.y, 0), KoGePoint3d(end.x, end.y, 0));
    const KoGePoint3d pick = line.startPoint() + (line.endPoint() - line.startPoint()) * 0.3 + KoGeVector3d(0, 0, 2);
    const KoGePoint3d last(-4, 7, 0);
    const KoGeMatrix3d view;
    for (const std::int32_t mode : {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}) {
        SCOPED_TRACE(mode);
        KoGePoint3dArray expected;
        KoGePoint3dArray found;
        KoArray<std::int32_t> ids;
        ASSERT_EQ(line.getOsnapPoints(mode, 0, pick, last, view, expected, ids), Tarn::eOk);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(hatch.getOsnapPoints(mode, 3, pick, last, view, found, ids), Tarn::eOk);
        EXPECT_TRUE(found == expected) << found.length() << " points for " << expected.length();
    }
    KoGePoint3dArray found;
    KoArray<std::int32_t> ids;
    EXPECT_EQ(hatch.getOsnapPoints(KoDb::kOsModeEnd, 0, pick, last, view, found, ids), Tarn::eOk);
    EXPECT_TRUE(found.isEmpty());
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    EXPECT_EQ(hatch.getOsnapPoints(KoDb::kOsModeEnd, 3, pick, last, view, found, ids), Tarn::eNotApplicable);
    EXPECT_TRUE(found.isEmpty());
}

// A loop traced from a seed follows its objects as they are now; one whose objects are all left out loses its seed.
TEST(HatchRetrace, DerivedLoopsAreTracedAgainFromTheirSeeds)
{
    WorkingDrawing working;
    const KoDbObjectId space = working.drawing.currentSpaceId();
    KoArray<KoDbObjectId> square;
    for (const auto& [a, b] : {std::pair{KoGePoint3d(-1, 0, 0), KoGePoint3d(11, 0, 0)},
                               std::pair{KoGePoint3d(-1, 10, 0), KoGePoint3d(11, 10, 0)},
                               std::pair{KoGePoint3d(0, -1, 0), KoGePoint3d(0, 11, 0)},
                               std::pair{KoGePoint3d(10, -1, 0), KoGePoint3d(10, 11, 0)}})
        square.append(kodb::test::appendToBlock(space, new KoDbLine(a, b)));
    KoArray<KoDbObjectId> island;
    island.append(kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(5, 5, 0), KoGeVector3d::kZAxis, 2)));

    auto* made = new KoDbHatch;
    appendSquare(*made, KoDbHatch::kExternal | KoDbHatch::kDerived, 0, 0, 10, 10);
    appendSquare(*made, KoDbHatch::kDerived, 3, 3, 7, 7);
    ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
    ASSERT_EQ(made->hatchImp()->setAssocObjIdsAt(0, square), Tarn::eOk);
    ASSERT_EQ(made->hatchImp()->setAssocObjIdsAt(1, island), Tarn::eOk);
    KoGePoint2dArray seeds;
    seeds.append(KoGePoint2d(1, 1));
    ASSERT_EQ(made->setHatchSeedPoints(seeds), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);

    {
        KoDbObjectPointer<KoDbLine> right(square[3], KoDb::kForWrite);
        ASSERT_EQ(right.status(), Tarn::eOk);
        ASSERT_EQ(right->setStartPoint(KoGePoint3d(10.5, -1, 0)), Tarn::eOk);
        ASSERT_EQ(right->setEndPoint(KoGePoint3d(10.5, 11, 0)), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
    ASSERT_EQ(hatch.status(), Tarn::eOk);
    const KoDbImpHatch& h = *hatch->hatchImp();
    std::vector<KoHatchBoundaryLoop> loops;
    KoGePoint2dArray kept;
    KoArray<KoDbObjectId> traced, handed;
    ASSERT_EQ(h.traceHatchBoundary(loops, KoArray<KoDbObjectId>(), kept, traced, handed), Tarn::eOk);
    // Both derived loops take the one seed: the square now reaches to the moved line, while the circle alone
    // encloses nothing around that seed, so its loop drops out and the seed, which the square still uses, stays.
    ASSERT_EQ(loops.size(), 1u);
    KoGePoint2d min, max;
    ASSERT_TRUE(KoDbImpHatch::loopBox(loops[0], min, max));
    EXPECT_NEAR(max.x, 10.5, 1e-9);
    EXPECT_NE(loops[0].type() & KoDbHatch::kExternal, 0);
    EXPECT_EQ(traced.length(), square.length());
    EXPECT_TRUE(handed.isEmpty()) << "the lines stick out of the square, not into it";
    EXPECT_EQ(kept.length(), 1);

    // With the square's lines left out its loop is gone with its seed, and the island's trace finds nothing.
    loops.clear();
    ASSERT_EQ(h.traceHatchBoundary(loops, square, kept, traced, handed), Tarn::eInvalidInput);
    EXPECT_TRUE(loops.empty());
    EXPECT_EQ(kept.length(), 0);

    // A provider that breaks off ends the trace with no loops.
    EXPECT_EQ(h.traceHatchBoundary(loops, KoArray<KoDbObjectId>(), kept, traced, handed,
                                   std::make_unique<BreakingProvider>()),
              Tarn::eUserBreak);
    EXPECT_TRUE(loops.empty());
    // A view of a hatch whose objects are not annotative has nothing to trace.
    KoDbHatchViewContextData view;
    EXPECT_EQ(view.traceHatchBoundary(hatch.object()), Tarn::eOk);
}

namespace {

class RecordingServices : public TarnInternalServices
{
public:
    struct Notice
    {
        KoDbObjectId hatch;
        std::int32_t event;
        KoDbObjectId object;
        std::int32_t kind;
        bool pending;
    };
    void hatchChanged(const KoDbObjectId& hatch, std::int32_t event, const KoDbObjectId& object, std::int32_t kind,
                      bool pending) override
    {
        notices.push_back({hatch, event, object, kind, pending});
    }
    std::vector<Notice> notices;
};

} // namespace

// The host hears of a change of the hatch itself and of a boundary object that moved it; and, for a hatch whose
// lines follow the view, that its drawing goes.
TEST(HatchHostNotices, TheHostHearsOfChangesOfTheHatchAndItsBoundary)
{
    RecordingServices services;
    KoDbObjectId hatchId;
    {
        WorkingDrawing working;
        working.host.setInternalServices(&services);
        const KoDbObjectId space = working.drawing.currentSpaceId();
        auto* circle = new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2);
        KoArray<KoDbObjectId> ids;
        ids.append(kodb::test::appendToBlock(space, circle));
        auto* hatch = new KoDbHatch;
        ASSERT_EQ(hatch->appendLoop(KoDbHatch::kExternal | KoDbHatch::kOrientToPaper, ids), Tarn::eOk);
        hatchId = kodb::test::appendToBlock(space, hatch);
        {
            KoDbObjectPointer<KoDbHatch> opened(hatchId, KoDb::kForWrite);
            ASSERT_EQ(opened->setAssociative(true), Tarn::eOk);
        }
        ASSERT_FALSE(services.notices.empty());
        EXPECT_EQ(services.notices.back().hatch, hatchId);
        EXPECT_EQ(services.notices.back().kind, 1);
        services.notices.clear();
        {
            KoDbObjectPointer<KoDbCircle> moved(ids[0], KoDb::kForWrite);
            ASSERT_EQ(moved.status(), Tarn::eOk);
            ASSERT_EQ(moved->setRadius(3), Tarn::eOk);
        }
        const auto boundary = std::find_if(services.notices.begin(), services.notices.end(),
                                           [&](const RecordingServices::Notice& n) { return n.kind == 2; });
        ASSERT_NE(boundary, services.notices.end());
        EXPECT_EQ(boundary->hatch, hatchId);
        EXPECT_EQ(boundary->object, ids[0]);
        EXPECT_EQ(boundary->event, 1);
        services.notices.clear();
        working.host.setInternalServices(&services);
    }
    const auto goes = std::find_if(services.notices.begin(), services.notices.end(),
                                   [](const RecordingServices::Notice& n) { return n.event == 4; });
    ASSERT_NE(goes, services.notices.end());
    EXPECT_EQ(goes->hatch, hatchId);
    EXPECT_TRUE(goes->pending);
}

// The attach records one host and each drawing attached to it once, and forgets them at the end of the attach.
TEST(HatchXrefReactor, AnAttachRecordsItsHostAndEachAttachedDrawingOnce)
{
    KoDbResolveHatchXrefReactor reactor;
    KoDbDatabase host(false, true), other(false, true), attached(false, true);
    reactor.beginAttach(&host, u"a.zsf", nullptr);
    EXPECT_EQ(reactor.hostDatabase(), nullptr);
    reactor.beginAttach(&host, u"a.zsf", &attached);
    reactor.beginAttach(&host, u"a.zsf", &attached);
    EXPECT_EQ(reactor.hostDatabase(), &host);
    EXPECT_EQ(reactor.attached().size(), 1u);
    reactor.databaseToBeDestroyed(&attached);
    EXPECT_TRUE(reactor.attached().empty());
    reactor.beginAttach(&host, u"a.zsf", &attached);
    reactor.endAttach(&other);
    EXPECT_EQ(reactor.hostDatabase(), nullptr);
    EXPECT_TRUE(reactor.attached().empty());
    reactor.beginAttach(&host, u"a.zsf", &attached);
    reactor.endAttach(&host);
    EXPECT_EQ(reactor.hostDatabase(), nullptr);
}

// New loops take the bits of their nesting and give the lines of the current view; none ends the associativity.
TEST(HatchRetrace, NewLoopsReplaceTheOldOnesWithTheirNesting)
{
    KoDbHatch hatch;
    appendSquare(hatch, KoDbHatch::kExternal, 0, 0, 2, 2);
    ASSERT_EQ(hatch.setPatternSpace(1.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    ASSERT_EQ(hatch.setAssociative(true), Tarn::eOk);
    KoHatchBoundaryLoop outer, inner;
    KoDbHatch source;
    appendSquare(source, 0, 0, 0, 10, 10);
    appendSquare(source, 0, 4, 4, 6, 6);
    ASSERT_EQ(source.getLoopAt(0, outer), Tarn::eOk);
    ASSERT_EQ(source.getLoopAt(1, inner), Tarn::eOk);
    ASSERT_EQ(hatch.hatchImp()->updateHatchBoundary({outer, inner}), Tarn::eOk);
    ASSERT_EQ(hatch.numLoops(), 2);
    EXPECT_NE(hatch.loopTypeAt(0) & KoDbHatch::kExternal, 0);
    EXPECT_EQ(hatch.loopTypeAt(1) & KoDbHatch::kExternal, 0);
    EXPECT_GT(hatch.numHatchLines(), 9);
    EXPECT_EQ(hatch.hatchImp()->updateHatchBoundary({}), Tarn::eInvalidInput);
    EXPECT_FALSE(hatch.associative());
}

// How each kind of entity can bound a hatch.
TEST(HatchGeometryClass, EachKindOfEntityHasItsClass)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    const struct
    {
        KoDbEntity* entity;
        kodb::HatchGeometryClass kind;
    } cases[] = {
        {new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)), kodb::HatchGeometryClass::kOpenCurve},
        {new KoDbLine(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0)), kodb::HatchGeometryClass::kPointLine},
        {new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1), kodb::HatchGeometryClass::kClosedCurve},
        {new KoDbHatch, kodb::HatchGeometryClass::kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kodb::getGeomType(kodb::test::appendToBlock(space, c.entity)), c.kind);
    EXPECT_EQ(kodb::getGeomType(KoDbObjectId()), kodb::HatchGeometryClass::kNone);
}

// A closed loop from boundary objects on an associative hatch with one traced loop takes the second seed point.
TEST(HatchRetrace, AppendedTracedLoopsTakeTheirSeedPoint)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> circle;
    circle.append(kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(5, 5, 0), KoGeVector3d::kZAxis, 2)));
    KoArray<KoDbObjectId> open;
    open.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0))));
    auto* made = new KoDbHatch;
    appendSquare(*made, KoDbHatch::kExternal | KoDbHatch::kDerived, 0, 0, 10, 10);
    KoGePoint2dArray seeds;
    seeds.append(KoGePoint2d(1, 1));
    ASSERT_EQ(made->setHatchSeedPoints(seeds), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    ASSERT_EQ(hatch->setAssociative(true), Tarn::eOk);
    KoDbImpHatch& h = *hatch->hatchImp();
    ASSERT_EQ(h.appendLoop2(KoDbHatch::kDefault, circle, open, -1, KoGePoint2d(5, 5), false, false), Tarn::eOk);
    ASSERT_EQ(hatch->numLoops(), 2);
    EXPECT_NE(hatch->loopTypeAt(1) & KoDbHatch::kDerived, 0);
    KoGePoint2d seed;
    ASSERT_TRUE(hatch->getSeedPoint(1, seed));
    EXPECT_TRUE(seed.isEqualTo(KoGePoint2d(5, 5)));
    KoArray<KoDbObjectId> ids;
    ASSERT_EQ(hatch->getAssocObjIdsAt(1, ids), Tarn::eOk);
    EXPECT_EQ(ids.length(), 1);
    // A line that closes nothing adds no loop.
    ASSERT_EQ(h.appendLoop2(KoDbHatch::kDefault, open, KoArray<KoDbObjectId>(), -1, KoGePoint2d(), false, false),
              Tarn::eOk);
    EXPECT_EQ(hatch->numLoops(), 2);
}

// The pattern lines meet another entity, one line by its marker or all of them; a fill has none.
TEST(HatchLineQueries, TheLinesMeetOtherEntities)
{
    KoDbHatch hatch;
    appendSquare(hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
    ASSERT_EQ(hatch.setPatternSpace(1.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPatternAngle(std::numbers::pi / 2), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const KoDbLine across(KoGePoint3d(-1, 5, 0), KoGePoint3d(11, 5, 0));
    KoGePoint3dArray points;
    ASSERT_EQ(hatch.intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), hatch.numHatchLines());
    KoGePoint2d start, end;
    ASSERT_EQ(hatch.getHatchLineDataAt(2, start, end), Tarn::eOk);
    KoGePoint3dArray one;
    ASSERT_EQ(hatch.intersectWith(&across, KoDb::kOnBothOperands, one, 3), Tarn::eOk);
    ASSERT_EQ(one.length(), 1);
    EXPECT_NEAR(one[0].x, start.x, 1e-9);
    EXPECT_EQ(hatch.intersectWith(&across, KoDb::kOnBothOperands, one, -1), Tarn::eInvalidIndex);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    EXPECT_EQ(hatch.intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eNotApplicable);
}

TEST(HatchPlantBlocker, NestedGuardsGiveBackTheFirstValue)
{
    KoDbGlobals globals;
    EXPECT_EQ(globals.plantBlocked(), 0);
    {
        PlantBlocker outer(&globals);
        EXPECT_EQ(globals.plantBlocked(), 1);
        {
            PlantBlocker inner(&globals);
            EXPECT_EQ(globals.plantBlocked(), 1);
        }
        EXPECT_EQ(globals.plantBlocked(), 1);
    }
    EXPECT_EQ(globals.plantBlocked(), 0);
}

namespace {

std::vector<KoDbObjectId> persistentReactorsOf(KoDbObjectId id)
{
    std::vector<KoDbObjectId> found;
    KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
    if (const KoArray<void*>* entries = entity->reactors())
        for (int i = 0; i < entries->length(); ++i)
            if (kodbIsPersistentReactor((*entries)[i]))
                found.push_back(kodbPersistentReactorObjectId((*entries)[i]));
    return found;
}

} // namespace

// Two hatches that swap their ids keep their boundary objects naming the hatch that follows them.
TEST(HatchIdentity, SwappedIdsKeepEachBoundaryWithItsHatch)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoDbObjectId circles[2], hatches[2];
    for (int i = 0; i < 2; ++i) {
        circles[i] = kodb::test::appendToBlock(
            space, new KoDbCircle(KoGePoint3d(10.0 * i, 0, 0), KoGeVector3d::kZAxis, 1.0 + i));
        auto* made = new KoDbHatch;
        KoArray<KoDbObjectId> ids;
        ids.append(circles[i]);
        ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
        hatches[i] = kodb::test::appendToBlock(space, made);
        KoDbObjectPointer<KoDbHatch> hatch(hatches[i], KoDb::kForWrite);
        ASSERT_EQ(hatch->setAssociative(true), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbHatch> first(hatches[0], KoDb::kForWrite);
        ASSERT_EQ(first->swapIdWith(hatches[1]), Tarn::eOk);
    }
    // The hatch of the first circle now answers to the second id.
    EXPECT_EQ(persistentReactorsOf(circles[0]), std::vector<KoDbObjectId>{hatches[1]});
    EXPECT_EQ(persistentReactorsOf(circles[1]), std::vector<KoDbObjectId>{hatches[0]});
    KoDbObjectPointer<KoDbHatch> moved(hatches[1], KoDb::kForWrite);
    KoArray<KoDbObjectId> boundary;
    ASSERT_EQ(moved->getAssocObjIds(boundary), Tarn::eOk);
    ASSERT_EQ(boundary.length(), 1);
    EXPECT_EQ(boundary[0], circles[0]);
    const KoDbLine line;
    EXPECT_EQ(moved->copyFrom(&line), Tarn::eInvalidInput);
}

// A loop of an annotative boundary object is hatched where the current scale's data keeps it, or from the hatch's own
// loop where no data keep its geometry.
TEST(HatchRawLoops, AnnotativeLoopsComeFromTheCurrentData)
{
    KoDbHatch hatch;
    appendSquare(hatch, KoDbHatch::kExternal | KoDbHatch::kIsAnnotative, 0, 0, 10, 10);
    ASSERT_EQ(hatch.setPatternSpace(1.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    KoDbHatchScaleContextData* data = hatch.hatchImp()->currentScaleData();
    ASSERT_NE(data, nullptr);
    KoDbHatch other;
    appendSquare(other, KoDbHatch::kExternal | KoDbHatch::kIsAnnotative, 0, 0, 4, 4);
    KoHatchBoundaryLoop smaller;
    ASSERT_EQ(other.getLoopAt(0, smaller), Tarn::eOk);
    ASSERT_EQ(data->setLoopAt(0, smaller), Tarn::eOk);
    std::int32_t type = 0;
    const KoHatchBoundaryLoop* raw = hatch.hatchImp()->getRawLoopDataAt(0, type);
    ASSERT_NE(raw, nullptr);
    KoGePoint2d min, max;
    ASSERT_TRUE(KoDbImpHatch::loopBox(*raw, min, max));
    EXPECT_NEAR(max.x, 4, 1e-9);
    EXPECT_NE(type & KoDbHatch::kExternal, 0);
    EXPECT_EQ(hatch.hatchImp()->getRawLoopDataAt(1, type), nullptr);
    ASSERT_EQ(hatch.evaluateHatch(), Tarn::eOk);
    EXPECT_LE(hatch.numHatchLines(), 5);

    // Where the current data keep the loop's kind but no geometry, and no other data keep any, the geometry is the
    // hatch's own; the kind stays the current data's.
    KoHatchBoundaryLoop bare;
    bare.setType(KoDbHatch::kExternal | KoDbHatch::kIsAnnotative | KoDbHatch::kTextbox);
    ASSERT_EQ(data->setLoopAt(0, bare), Tarn::eOk);
    raw = hatch.hatchImp()->getRawLoopDataAt(0, type);
    EXPECT_EQ(raw, &hatch.hatchImp()->loops[0]);
    EXPECT_NE(type & KoDbHatch::kTextbox, 0);
}

namespace {

// A host whose one document shows the drawing, and which hears of the hatches' boundary links.
class DocumentServices : public TarnInternalServices
{
public:
    class Documents : public TarnDocumentManager
    {
    public:
        KoDbDatabase* shown = nullptr;
        void* curDocument() override { return &shown; }
        void* document(const KoDbDatabase* database) override
        {
            return database && database == shown ? &shown : nullptr;
        }
        Tarn::ErrorStatus lockDocument(void*, std::int32_t, const char16_t*, const char16_t*, bool) override
        {
            return Tarn::eOk;
        }
        Tarn::ErrorStatus unlockDocument(void*) override { return Tarn::eOk; }
        Tarn::ErrorStatus setCurDocument(void*, std::int32_t, bool) override { return Tarn::eOk; }
    };
    TarnDocumentManager* documentManager() override { return &documents; }
    void hatchChanged(const KoDbObjectId& hatch, std::int32_t event, const KoDbObjectId& object, std::int32_t,
                      bool) override
    {
        if (event != 1)
            notices.emplace_back(hatch, event, object);
    }
    void releaseReaders(const KoDbObjectId& object) override { released.push_back(object); }
    Documents documents;
    std::vector<std::tuple<KoDbObjectId, std::int32_t, KoDbObjectId>> notices;
    std::vector<KoDbObjectId> released;
};

// An associative hatch of a circle, in the space given.
KoDbObjectId hatchOfCircle(KoDbObjectId space, KoDbObjectId& circle, double x)
{
    circle = kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(x, 0, 0), KoGeVector3d::kZAxis, 1.0));
    auto* made = new KoDbHatch;
    KoArray<KoDbObjectId> ids;
    ids.append(circle);
    EXPECT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
    EXPECT_EQ(made->setAssociative(true), Tarn::eOk);
    return kodb::test::appendToBlock(space, made);
}

} // namespace

// The host of the drawing's document hears that a hatch let its boundary go, translated its references or traded
// its id; the user is told only when the host asks for it, and the host is asked to let go of its readers.
TEST(HatchHostNotices, TheDocumentHearsOfTheBoundaryLink)
{
    DocumentServices services;
    WorkingDrawing working;
    working.host.setInternalServices(&services);
    const KoDbObjectId space = working.drawing.currentSpaceId();
    KoDbObjectId circles[3];
    const KoDbObjectId first = hatchOfCircle(space, circles[0], 0);
    const KoDbObjectId second = hatchOfCircle(space, circles[1], 10);
    const KoDbObjectId third = hatchOfCircle(space, circles[2], 20);
    using Notice = std::tuple<KoDbObjectId, std::int32_t, KoDbObjectId>;

    // No document shows the drawing: nothing is told.
    {
        KoDbObjectPointer<KoDbHatch> hatch(first, KoDb::kForWrite);
        ASSERT_EQ(hatch->hatchImp()->removeAssociativity(false), Tarn::eOk);
    }
    EXPECT_TRUE(services.notices.empty());

    services.documents.shown = &working.drawing;
    {
        KoDbObjectPointer<KoDbHatch> hatch(first, KoDb::kForWrite);
        ASSERT_EQ(hatch->swapIdWith(second), Tarn::eOk);
    }
    EXPECT_EQ(services.notices, (std::vector<Notice>{{first, 2, second}, {second, 2, first}}));
    EXPECT_EQ(persistentReactorsOf(circles[1]), std::vector<KoDbObjectId>{first});

    // The hatch leaves the circle its reference named and joins the one it now names.
    services.notices.clear();
    KoDbObjectId spare;
    (void)hatchOfCircle(space, spare, 30);
    {
        KoDbObjectPointer<KoDbHatch> hatch(third, KoDb::kForWrite);
        KoDbIdMapping map;
        ASSERT_EQ(map.assign(KoDbIdPair(circles[2], spare, true, false, false)), Tarn::eOk);
        ASSERT_EQ(hatch->swapReferences(map), Tarn::eOk);
    }
    EXPECT_EQ(services.notices, (std::vector<Notice>{{third, 3, KoDbObjectId::kNull}}));
    EXPECT_TRUE(persistentReactorsOf(circles[2]).empty());
    const std::vector<KoDbObjectId> joined = persistentReactorsOf(spare);
    EXPECT_NE(std::find(joined.begin(), joined.end(), third), joined.end());
    circles[2] = spare;

    // Letting go: the notice, the host's readers asked to go, and the user told once the host asks for it.
    KoDbGlobals* globals = getGlobalsOf(&working.drawing);
    ASSERT_NE(globals, nullptr);
    for (const bool tell : {false, true}) {
        services.notices.clear();
        globals->setTellsOfLostHatchBoundary(tell);
        const std::size_t before = working.host.output().size();
        const KoDbObjectId hatchId = tell ? third : second;
        const KoDbObjectId circle = tell ? circles[2] : circles[0];
        {
            KoDbObjectPointer<KoDbCircle> held(circle, KoDb::kForRead);
            KoDbObjectPointer<KoDbHatch> hatch(hatchId, KoDb::kForWrite);
            ASSERT_EQ(hatch->setAssociative(false), Tarn::eOk);
            EXPECT_FALSE(held->hasPersistentReactor(hatchId));
        }
        EXPECT_EQ(services.notices, (std::vector<Notice>{{hatchId, 3, KoDbObjectId::kNull}})) << tell;
        ASSERT_FALSE(services.released.empty());
        EXPECT_EQ(services.released.back(), circle);
        const std::u16string out = working.host.output().substr(before);
        EXPECT_EQ(out.find(u"no longer follows its boundary") != std::u16string::npos, tell) << kodb::test::narrow(out);
    }
    globals->setTellsOfLostHatchBoundary(false);
    working.host.setInternalServices(nullptr);
}
