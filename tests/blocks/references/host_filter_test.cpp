// A filter of the host's own, served by an index of its own, narrows where a block reference lies and what it
// snaps to as it narrows what the reference draws.

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_services.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The walk of the host's index: the entities of a block that have one colour, each asked as the walk reaches it.
class ColourWalk : public KoDbFilteredBlockIterator
{
public:
    ColourWalk(KoDbObjectId block, std::uint16_t colour) : mAll(kodb::test::entityIds(block)), mColour(colour) {}
    Tarn::ErrorStatus start() override
    {
        mAt = 0;
        passOthers();
        return Tarn::eOk;
    }
    KoDbObjectId id() const override { return mAt < mAll.size() ? mAll[mAt] : KoDbObjectId::kNull; }
    Tarn::ErrorStatus next() override
    {
        ++mAt;
        passOthers();
        return Tarn::eOk;
    }
    Tarn::ErrorStatus seek(KoDbObjectId wanted) override
    {
        for ((void)start(); !id().isNull(); (void)next())
            if (id() == wanted)
                return Tarn::eOk;
        return Tarn::eKeyNotFound;
    }
    double estimatedHitFraction() const override { return 0.5; }
    Tarn::ErrorStatus accepts(KoDbObjectId candidate, bool& accepted) const override
    {
        accepted = hasColour(candidate);
        return Tarn::eOk;
    }

private:
    bool hasColour(KoDbObjectId candidate) const
    {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, candidate, KoDb::kForRead) != Tarn::eOk)
            return false;
        const bool has = entity->colorIndex() == mColour;
        (void)entity->close();
        return has;
    }
    void passOthers()
    {
        while (mAt < mAll.size() && !hasColour(mAll[mAt]))
            ++mAt;
    }

    std::vector<KoDbObjectId> mAll;
    std::uint16_t mColour;
    std::size_t mAt = 0;
};

// The host's index: it serves its filter with the entities of its block that have the filter's colour.
class ColourIndex : public KoDbIndex
{
    KORX_DECLARE_MEMBERS(ColourIndex);

public:
    KoDbFilteredBlockIterator* newIterator(const KoDbFilter* filter) const override;
};

class ColourFilter : public KoDbFilter
{
    KORX_DECLARE_MEMBERS(ColourFilter);

public:
    KoRxClass* indexClass() const override { return ColourIndex::desc(); }
    std::uint16_t colour = 1;
};

KoDbFilteredBlockIterator* ColourIndex::newIterator(const KoDbFilter* filter) const
{
    const auto* byColour = ColourFilter::cast(filter);
    return byColour ? new ColourWalk(objectBeingIndexedId(), byColour->colour) : nullptr;
}

} // namespace

KORX_CONS_DEFINE_MEMBERS(ColourIndex, KoDbIndex)
KORX_CONS_DEFINE_MEMBERS(ColourFilter, KoDbFilter)

namespace {

class HostFilterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ColourIndex::rxInit();
        ColourFilter::rxInit();
        korxBuildClassHierarchy();
    }
    static void TearDownTestSuite()
    {
        (void)korxSysClasses()->remove(u"ColourFilter");
        (void)korxSysClasses()->remove(u"ColourIndex");
    }

    // A block of a red line along x and a green one up y, indexed by colour, and a reference to it at (10, 0, 0).
    void SetUp() override
    {
        block = kodb::test::addBlock(database, u"PAINTED");
        auto* red = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0));
        (void)red->setColorIndex(1);
        auto* green = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 6, 0));
        (void)green->setColorIndex(3);
        lines = {kodb::test::appendToBlock(block, red), kodb::test::appendToBlock(block, green)};
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        auto* index = new ColourIndex;
        index->setLastUpdatedAtU(database.tduupdate());
        ASSERT_EQ(KoDbIndexFilterManager::addIndex(record, index), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        // The index answers for the entities as they are now.
        for (const KoDbObjectId id : lines)
            id.stub()->setFlag(KoDbStub::kTouched, false);
        reference =
            kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(10, 0, 0), block));
    }

    static void filterBy(KoDbObjectId id, std::uint16_t colour)
    {
        KoDbBlockReference* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
        auto* filter = new ColourFilter;
        filter->colour = colour;
        ASSERT_EQ(KoDbIndexFilterManager::addFilter(opened, filter), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }

    KoDbExtents extents(Tarn::ErrorStatus expected = Tarn::eOk) const
    {
        KoDbBlockReference* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, reference, KoDb::kForRead), Tarn::eOk);
        KoDbExtents box;
        EXPECT_EQ(opened->getGeomExtents(box), expected);
        EXPECT_EQ(opened->close(), Tarn::eOk);
        return box;
    }

    // The lines that the reference draws, as a graphics system that descends into the block draws them.
    std::size_t drawnLines() const
    {
        KoDbBlockReference* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, reference, KoDb::kForRead), Tarn::eOk);
        kodb::test::RecordingDraw draw;
        draw.setDrawsNested(true);
        (void)opened->worldDraw(&draw);
        EXPECT_EQ(opened->close(), Tarn::eOk);
        return static_cast<std::size_t>(std::count_if(draw.lines().begin(), draw.lines().end(),
                                                      [](const auto& line) { return line.rfind("polyline", 0) == 0; }));
    }

    // The end points that the reference snaps to.
    std::vector<KoGePoint3d> ends() const
    {
        KoDbBlockReference* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, reference, KoDb::kForRead), Tarn::eOk);
        KoGePoint3dArray snaps;
        KoArray<std::int32_t> ids;
        EXPECT_EQ(opened->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
                  Tarn::eOk);
        EXPECT_EQ(opened->close(), Tarn::eOk);
        std::vector<KoGePoint3d> points(snaps.begin(), snaps.end());
        std::sort(points.begin(), points.end(),
                  [](const KoGePoint3d& a, const KoGePoint3d& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        return points;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId reference;
    std::vector<KoDbObjectId> lines;
};

bool same(const KoDbExtents& box, const KoGePoint3d& min, const KoGePoint3d& max)
{
    return box.minPoint().isEqualTo(min) && box.maxPoint().isEqualTo(max);
}

TEST_F(HostFilterTest, TheExtentsHoldOnlyWhatTheFilterLetsThroughAsTheDrawingDoes)
{
    EXPECT_TRUE(same(extents(), KoGePoint3d(10, 0, 0), KoGePoint3d(14, 6, 0)));
    EXPECT_EQ(drawnLines(), 2u);
    EXPECT_EQ(ends(), (std::vector<KoGePoint3d>{{10, 0, 0}, {10, 6, 0}, {14, 0, 0}}));

    filterBy(reference, 1);
    EXPECT_EQ(drawnLines(), 1u);
    EXPECT_TRUE(same(extents(), KoGePoint3d(10, 0, 0), KoGePoint3d(14, 0, 0)));
    // The snaps come from what the reference shows.
    EXPECT_EQ(ends(), (std::vector<KoGePoint3d>{{10, 0, 0}, {14, 0, 0}}));
    // A filter that lets nothing through (it takes the place of the first) leaves the reference without extents.
    filterBy(reference, 5);
    EXPECT_EQ(drawnLines(), 0u);
    (void)extents(Tarn::eNullExtents);
    EXPECT_TRUE(ends().empty());
}

// A block that holds a filtered reference measures it through the filter, with frozen and off layers and invisible
// entities left out as well as without.
TEST_F(HostFilterTest, ABlockMeasuresTheReferencesItHoldsThroughTheirFilters)
{
    const KoDbObjectId outer = kodb::test::addBlock(database, u"OUTER");
    const KoDbObjectId held = kodb::test::appendToBlock(outer, new KoDbBlockReference(KoGePoint3d(0, 5, 0), block));
    filterBy(held, 3);
    KoDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, outer, KoDb::kForRead), Tarn::eOk);
    for (const bool flagged : {false, true}) {
        KoDbExtents box;
        EXPECT_EQ(kodbiAddBlockExtents(box, record, flagged, flagged, flagged, false), Tarn::eOk);
        EXPECT_TRUE(same(box, KoGePoint3d(0, 5, 0), KoGePoint3d(0, 11, 0))) << "flagged " << flagged;
    }
    ASSERT_EQ(record->close(), Tarn::eOk);
}

// An index that no longer answers for its block serves no filter: the reference lies where its whole block does,
// and draws all of it.
TEST_F(HostFilterTest, AnIndexThatIsNotUpToDateLeavesTheWholeBlock)
{
    filterBy(reference, 1);
    lines[1].stub()->setFlag(KoDbStub::kTouched, true);
    EXPECT_EQ(drawnLines(), 2u);
    EXPECT_TRUE(same(extents(), KoGePoint3d(10, 0, 0), KoGePoint3d(14, 6, 0)));
    EXPECT_EQ(ends().size(), 3u);
}

} // namespace
