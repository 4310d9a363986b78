// The sources a section's settings keep, given to a list that cannot grow. This program counts every allocation.

#include <kodb/attachments/sections/section_settings.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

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

} // namespace
