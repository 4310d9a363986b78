// The sources a section's settings keep, given to a list that cannot grow. This program counts every allocation.

#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>

#include "database/filers/binary/memory_filer.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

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
