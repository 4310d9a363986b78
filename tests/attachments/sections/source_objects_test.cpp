// The sources a section's settings keep, and the geometry a section cuts from bodies, given to lists that cannot
// grow. This program counts every allocation.

#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/system/machine.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>

#include "attachments/sections/section_generation.h"
#include "database/filers/binary/memory_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/modeler_use.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// The chosen sources, a line and a null id among them, come back as the references alone after the caller's own; a
// list that cannot take them answers eOutOfMemory with the caller's ids as they came, where sources were left out
// with eOk.
TEST(SectionSources, TheSourcesAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId block = kodb::test::addBlock(database, u"PART");
    const auto reference = [&] {
        return kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    };
    const KoDbObjectId own = reference();
    KoArray<KoDbObjectId> chosen;
    for (int at = 0; at < 4; ++at)
        chosen.append(reference());
    chosen.append(
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(), KoGePoint3d(1, 0, 0))));
    chosen.append(KoDbObjectId::kNull);
    KoDbSectionSettings settings;
    ASSERT_EQ(settings.setSourceObjects(KoDbSectionSettings::kType2d, chosen), Tarn::eOk);
    KoArray<KoDbObjectId> held;
    held.append(own);
    KoArray<KoDbObjectId> whole = held;
    ASSERT_EQ(settings.getSourceObjects(KoDbSectionSettings::kType2d, whole), Tarn::eOk);
    ASSERT_EQ(whole.length(), 5);
    for (int at = 0; at < 4; ++at)
        EXPECT_EQ(whole[at + 1], chosen[at]);
    EXPECT_GT(kodb::test::sweepListFill(held,
                                        [&](KoArray<KoDbObjectId>& ids) {
                                            return settings.getSourceObjects(KoDbSectionSettings::kType2d, ids);
                                        }),
              0);
}

// Sources chosen again in place of four kept ones, and a 3D list chosen where the 3D kind has no record yet, while
// each allocation in turn throws: the settings keep the new sources, or the old ones and no record of the 3D kind,
// and the settings still file; before, a throw left a part of the new list in place of the old one, or the 3D kind
// with an empty record that the filing read through.
TEST(SectionSources, AThrowLeavesTheSourcesAsTheyWere)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId block = kodb::test::addBlock(database, u"PART");
    const auto references = [&](int count) {
        KoArray<KoDbObjectId> ids;
        for (int at = 0; at < count; ++at)
            ids.append(
                kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block)));
        return ids;
    };
    const KoArray<KoDbObjectId> old = references(4);
    const KoArray<KoDbObjectId> chosen = references(9);
    std::unique_ptr<KoDbSectionSettings> settings;
    const auto sources = [&](KoDbSectionSettings::SectionType type) {
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(settings->getSourceObjects(type, ids), Tarn::eOk);
        return ids;
    };
    for (const auto type : {KoDbSectionSettings::kType2d, KoDbSectionSettings::kType3d}) {
        SCOPED_TRACE(type);
        const KoArray<KoDbObjectId> before = type == KoDbSectionSettings::kType2d ? old : KoArray<KoDbObjectId>();
        bool thrown = false;
        int throws = 0;
        kodb::test::sweepAllocations(
            false,
            [&] {
                settings = std::make_unique<KoDbSectionSettings>();
                ASSERT_EQ(settings->setSourceObjects(KoDbSectionSettings::kType2d, old), Tarn::eOk);
            },
            [&] {
                thrown = false;
                try {
                    EXPECT_EQ(settings->setSourceObjects(type, chosen), Tarn::eOk);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            },
            [&](bool fired) {
                EXPECT_TRUE(sources(type) == (thrown ? before : chosen));
                if (!thrown)
                    return;
                ++throws;
                EXPECT_TRUE(fired);
                KoDbMemoryZsfFiler filer(&database);
                EXPECT_EQ(settings->zsfOutFields(&filer), Tarn::eOk);
            });
        EXPECT_GT(throws, 0);
    }
}

// A section's grip data and snaps into lists that cannot grow: eOk with every grip and point, or eOutOfMemory with
// none handed out and the list as it came; before, a grip data that found no room leaked and the section answered eOk
// without it, and an edge whose snaps found no room was left out with eOk. A volume snaps on its top and bottom and on
// the lines between them too.
TEST(SectionGrips, TheGripsAndSnapsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoGePoint3dArray vertices;
    for (const KoGePoint3d& at : {KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 5, 0)})
        vertices.append(at);
    KoDbSection section(vertices, KoGeVector3d::kZAxis);
    EXPECT_GT(kodb::test::sweepGripData(section), 0);
    // Its vertices too, where one that found no room was left out with eOk.
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    EXPECT_GT(kodb::test::sweepListFill(held, [&](KoGePoint3dArray& points) { return section.getVertices(points); }),
              0);
    const kodb::test::SnapAt at{0, KoGePoint3d(4, 1, 0), KoGePoint3d(3, -2, 0), KoGeMatrix3d()};
    const std::initializer_list<std::int32_t> modes = {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp,
                                                       KoDb::kOsModeNear};
    EXPECT_GT(kodb::test::sweepSnaps(section, modes, at), 0);
    ASSERT_EQ(section.setState(KoDbSection::kStateVolume), Tarn::eOk);
    EXPECT_GT(kodb::test::sweepSnaps(section, modes, at), 0);
}

} // namespace

namespace {

class SectionGenerationShortage : public kodb::test::ModelerUseTest
{
protected:
    void SetUp() override
    {
        if (!kodb::test::kCountsAllocations)
            GTEST_SKIP() << "allocations are not counted in this build";
        ModelerUseTest::SetUp();
    }

    /// A 10 x 10 x 10 box centred on the given point.
    static KoDb3dSolid* box(const KoGePoint3d& centre = KoGePoint3d::kOrigin)
    {
        BODY* body = nullptr;
        EXPECT_EQ(kodb::modelerMakeBox(10, 10, 10, body), Tarn::eOk);
        EXPECT_EQ(kodb::modelerTransformBody(body, KoGeMatrix3d::translation(centre - KoGePoint3d::kOrigin)),
                  Tarn::eOk);
        auto* solid = new KoDb3dSolid;
        EXPECT_EQ(solid->setBody(body), Tarn::eOk);
        return solid;
    }

    /// The same box with every edge rounded, so that its faces meet smoothly along the rounds' edges, turned 45
    /// degrees about z and centred at y = 3, so that the section sees some of them beyond its cut face.
    static KoDb3dSolid* roundedBox()
    {
        BODY* body = nullptr;
        EXPECT_EQ(kodb::modelerMakeBox(10, 10, 10, body), Tarn::eOk);
        Darray edges;
        EXPECT_EQ(kodb::getAllEdges(body, edges, 0), Tarn::eOk);
        EXPECT_EQ(kodb::modelerSetEntityRounds(edges, 1.0, 0.0, 0.0), Tarn::eOk);
        Darray changed;
        EXPECT_EQ(kodb::modelerPerformBlend(edges, changed), Tarn::eOk);
        const KoGeMatrix3d placed =
            KoGeMatrix3d::translation(KoGeVector3d(0, 3, 0)) *
            KoGeMatrix3d::rotation(0.7853981633974483, KoGeVector3d::kZAxis, KoGePoint3d::kOrigin);
        EXPECT_EQ(kodb::modelerTransformBody(body, placed), Tarn::eOk);
        auto* solid = new KoDb3dSolid;
        EXPECT_EQ(solid->setBody(body), Tarn::eOk);
        return solid;
    }

    /// A square sheet across the section line, in the plane x = 0 from -5 to 5 in y and z.
    static KoDbRegion* sheet()
    {
        const KoGePoint3d corners[] = {{0, -5, -5}, {0, 5, -5}, {0, 5, 5}, {0, -5, 5}, {0, -5, -5}};
        const double bulges[5] = {};
        BODY* body = nullptr;
        EXPECT_EQ(kodb::makeRegion(5, corners, bulges, body), Tarn::eOk);
        auto* region = new KoDbRegion;
        EXPECT_EQ(region->setBody(body), Tarn::eOk);
        return region;
    }

    /// A plane section along x through the origin, looking along +y, of the given type.
    static std::unique_ptr<KoDbSection> section(KoDbSectionSettings::SectionType type)
    {
        KoGePoint3dArray points;
        (void)points.append(KoGePoint3d(-2, 0, 0));
        (void)points.append(KoGePoint3d(2, 0, 0));
        auto made = std::make_unique<KoDbSection>(points, KoGeVector3d::kZAxis);
        KoDbSectionSettings* settings = nullptr;
        EXPECT_EQ(made->getSettings(settings, KoDb::kForWrite), Tarn::eOk);
        if (settings) {
            EXPECT_EQ(settings->setCurrentSectionType(type), Tarn::eOk);
        }
        return made;
    }
};

/// The five lists a generation fills, each growing one entity at a time so that every append asks for memory.
struct Generated
{
    std::array<KoArray<KoDbEntity*>, 5> lists;

    void fresh()
    {
        for (auto& list : lists) {
            list = KoArray<KoDbEntity*>();
            list.setGrowLength(1);
        }
    }
    void drop()
    {
        for (auto& list : lists) {
            for (KoDbEntity* entity : list)
                delete entity;
            list = KoArray<KoDbEntity*>();
        }
    }
    std::array<int, 5> counts() const
    {
        std::array<int, 5> counts{};
        for (std::size_t i = 0; i < lists.size(); ++i)
            counts[i] = lists[i].length();
        return counts;
    }
    Tarn::ErrorStatus of(const KoDbSection& section, KoDbEntity* entity)
    {
        return section.generateSectionGeometry(entity, lists[0], lists[1], lists[2], lists[3], lists[4]);
    }
    Tarn::ErrorStatus of(const KoDbSection& section, const KoArray<KoDbEntity*>& entities)
    {
        return section.generateSectionGeometry(entities, lists[0], lists[1], lists[2], lists[3], lists[4]);
    }
};

/// Generates with each growth of a list failing in turn: every run answers eOk with all that a run with memory
/// gives, or eOutOfMemory, and no entity made is left behind once the caller deletes what it was given. Answers how
/// many runs failed.
int sweepGeneration(const std::function<Tarn::ErrorStatus(Generated&)>& generate)
{
    Generated out;
    out.fresh();
    EXPECT_EQ(generate(out), Tarn::eOk);
    const std::array<int, 5> whole = out.counts();
    EXPECT_GT(whole[0] + whole[2], 0);
    out.drop();
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int64_t before = 0;
    int failures = 0;
    kodb::test::sweepNothrowAllocations(
        [&] {
            out.fresh();
            before = kodb::test::threadLiveBlocks();
        },
        [&] {
            try {
                status = generate(out);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "a shortage let out as a throw";
                status = Tarn::eOk;
            }
        },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_EQ(out.counts(), whole);
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
            out.drop();
            EXPECT_EQ(kodb::test::threadLiveBlocks(), before) << "left behind";
        });
    return failures;
}

/// The stride of the throwing sweeps: every allocation when KODB_SECTION_THROW_SWEEP=all asks for the long run, else
/// some sixty of them spread over the generation.
std::int64_t throwingStride(std::int64_t allocations)
{
    const std::optional<std::string> all = kodb::platform::environmentValue("KODB_SECTION_THROW_SWEEP");
    if (all && *all == "all")
        return 1;
    return std::max<std::int64_t>(1, allocations / 60);
}

/// Generates with allocations of every form failing in turn, each stride-th of them (those that throw let
/// std::bad_alloc out): every run answers eOk with all that a run with memory gives, or eOutOfMemory, or lets the
/// throw out, or answers a failure of the modeler (eGeneralModelingFailure); whatever a run handed out stays with
/// the caller, and once it is deleted no block of the run is left behind. The kernel under the modeler does not give
/// back all it took when a shortage is thrown through it, so a run whose shortage the modeler met, or that it
/// answered as a failure of its own, is not counted for what it leaves. Answers how many runs failed.
int sweepThrownGeneration(const std::function<Tarn::ErrorStatus(Generated&)>& generate)
{
    Generated out;
    out.fresh();
    const std::int64_t start = kodb::test::threadAllocationCount();
    EXPECT_EQ(generate(out), Tarn::eOk);
    const std::int64_t allocations = kodb::test::threadAllocationCount() - start;
    const std::array<int, 5> whole = out.counts();
    out.drop();
    const std::int64_t stride = throwingStride(allocations);
    int failures = 0;
    for (std::int64_t nth = 1; nth <= allocations && !testing::Test::HasFatalFailure(); nth += stride) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << nth << " of " << allocations);
        out.fresh();
        const std::int64_t before = kodb::test::threadLiveBlocks();
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        bool fired = false;
        const std::uint32_t metBefore = kodb::modelerShortagesMet();
        {
            kodb::test::ScopedAllocationFault fault(nth);
            try {
                status = generate(out);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            fired = fault.failed();
        }
        if (!threw && status == Tarn::eOk) {
            EXPECT_EQ(out.counts(), whole);
        } else {
            ++failures;
            EXPECT_TRUE(fired);
            if (!threw && status != Tarn::eGeneralModelingFailure) {
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
        }
        out.drop();
        const bool inKernel = kodb::modelerShortagesMet() != metBefore || status == Tarn::eGeneralModelingFailure;
        if (!inKernel) {
            EXPECT_EQ(kodb::test::threadLiveBlocks(), before) << "left behind";
        }
    }
    return failures;
}

// Each kind the generation cuts, in 3D and in 2D, alone and together, while an allocation of any form fails: the
// generation answers whole, or a shortage, or lets the throw out, and leaves nothing behind.
TEST_F(SectionGenerationShortage, AThrowInTheGenerationLeavesNothingBehind)
{
    const std::unique_ptr<KoDb3dSolid> first(box());
    const std::unique_ptr<KoDb3dSolid> second(box(KoGePoint3d(3, 3, 0)));
    const std::unique_ptr<KoDbRegion> region(sheet());
    KoArray<KoDbEntity*> both;
    (void)both.append(first.get());
    (void)both.append(second.get());
    for (const auto type : {KoDbSectionSettings::kType3d, KoDbSectionSettings::kType2d}) {
        SCOPED_TRACE(type);
        const auto cutter = section(type);
        if (type == KoDbSectionSettings::kType2d) {
            KoDbSectionSettings* settings = nullptr;
            ASSERT_EQ(cutter->getSettings(settings, KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(settings->setVisibility(type, KoDbSectionSettings::kGeomTangency, true), Tarn::eOk);
        }
        const std::unique_ptr<KoDb3dSolid> rounded(roundedBox());
        EXPECT_GT(sweepThrownGeneration([&](Generated& out) { return out.of(*cutter, first.get()); }), 0);
        EXPECT_GT(sweepThrownGeneration([&](Generated& out) { return out.of(*cutter, region.get()); }), 0);
        EXPECT_GT(sweepThrownGeneration([&](Generated& out) { return out.of(*cutter, both); }), 0);
        if (type == KoDbSectionSettings::kType2d) {
            EXPECT_GT(sweepThrownGeneration([&](Generated& out) { return out.of(*cutter, rounded.get()); }), 0);
        }
    }
}

// Before, the boundary curves, fill hatches, flat background and foreground curves, tangency lines and solids that
// found no room in the caller's lists were dropped and leaked, and the generation answered eOk; a cutter whose
// outline lost a point answered a modeling failure, and a fill hatch whose loop found no room threw and leaked the
// cut's curves.
TEST_F(SectionGenerationShortage, ASolidsGeometryIsGivenWholeOrAShortage)
{
    for (const auto type : {KoDbSectionSettings::kType3d, KoDbSectionSettings::kType2d}) {
        SCOPED_TRACE(type);
        const auto cutter = section(type);
        const std::unique_ptr<KoDb3dSolid> solid(box());
        EXPECT_GT(sweepGeneration([&](Generated& out) { return out.of(*cutter, solid.get()); }), 0);
    }
}

TEST_F(SectionGenerationShortage, ASheetsGeometryIsGivenWholeOrAShortage)
{
    for (const auto type : {KoDbSectionSettings::kType3d, KoDbSectionSettings::kType2d}) {
        SCOPED_TRACE(type);
        const auto cutter = section(type);
        const std::unique_ptr<KoDbRegion> region(sheet());
        EXPECT_GT(sweepGeneration([&](Generated& out) { return out.of(*cutter, region.get()); }), 0);
    }
}

// A 2D section of a solid with rounded edges draws the edges where its faces meet smoothly as tangency lines; before,
// a shortage while the modeler listed them gave no tangency lines with eOk.
TEST_F(SectionGenerationShortage, TheTangencyLinesAreGivenWholeOrAShortage)
{
    const auto cutter = section(KoDbSectionSettings::kType2d);
    KoDbSectionSettings* settings = nullptr;
    ASSERT_EQ(cutter->getSettings(settings, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(settings->setVisibility(KoDbSectionSettings::kType2d, KoDbSectionSettings::kGeomTangency, true),
              Tarn::eOk);
    const std::unique_ptr<KoDb3dSolid> solid(roundedBox());
    Generated out;
    out.fresh();
    ASSERT_EQ(out.of(*cutter, solid.get()), Tarn::eOk);
    EXPECT_GT(out.counts()[4], 4);
    out.drop();
    EXPECT_GT(sweepGeneration([&](Generated& generated) { return generated.of(*cutter, solid.get()); }), 0);
}

// Two overlapping solids: in 3D their parts go to the caller's lists from lists of their own, in 2D they are
// flattened together.
TEST_F(SectionGenerationShortage, SeveralSolidsGiveTheirGeometryWholeOrAShortage)
{
    const std::unique_ptr<KoDb3dSolid> first(box());
    const std::unique_ptr<KoDb3dSolid> second(box(KoGePoint3d(3, 3, 0)));
    KoArray<KoDbEntity*> entities;
    (void)entities.append(first.get());
    (void)entities.append(second.get());
    for (const auto type : {KoDbSectionSettings::kType3d, KoDbSectionSettings::kType2d}) {
        SCOPED_TRACE(type);
        const auto cutter = section(type);
        EXPECT_GT(sweepGeneration([&](Generated& out) { return out.of(*cutter, entities); }), 0);
    }
}

// More bodies than the hidden-line list holds before it grows: before, one it had no room for was left out of the
// view and the flattening answered eOk without its lines.
TEST_F(SectionGenerationShortage, EveryBodyFlattenedTogetherIsSeenOrAShortage)
{
    const auto cutter = section(KoDbSectionSettings::kType2d);
    std::vector<std::unique_ptr<KoDb3dSolid>> solids;
    KoArray<KoDbEntity*> entities;
    for (int i = 0; i < 11; ++i) {
        solids.emplace_back(box(KoGePoint3d(12.0 * i, 20, 0)));
        (void)entities.append(solids.back().get());
    }
    KoArray<KoDbEntity*> curves;
    auto flatten = [&](KoArray<KoDbEntity*>& into) {
        return kodb::section::flattenEntities(cutter.get(), entities, true, false, into, 0);
    };
    ASSERT_EQ(flatten(curves), Tarn::eOk);
    const int whole = curves.length();
    EXPECT_GE(whole, 11 * 4);
    auto drop = [](KoArray<KoDbEntity*>& list) {
        for (KoDbEntity* curve : list)
            delete curve;
    };
    drop(curves);
    EXPECT_GT(kodb::test::sweepPieceLists(curves, whole, flatten, drop), 0);
}

} // namespace
