#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>

#include "database/filers/binary/memory_filer.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/sections.h"

#include <algorithm>

using namespace zsftest;

// The header hands the filer it is written for what it refers to; a file's writer takes only the non-null
// ownership references, in the order the header filed them: the tables and dictionaries that the save writes
// first. What the header only points at, such as the current layer, stays behind.
TEST(ZsfHeaderSection, HandsTheFileOnlyWhatTheHeaderOwns)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    for (const int number : {21, 23, 25, 27}) {
        SCOPED_TRACE(number);
        KoDbMemoryZsfFiler file(&database);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(kodb::zsf::writeHeaderSection(database, version(number), 0, bytes, &file), Tarn::eOk);
        std::vector<KoDbObjectId> handed;
        for (const KoDbIdRefQueue::Reference& reference : file.addedReferences().references()) {
            EXPECT_TRUE(reference.kind == KoDbReferenceKind::kHardOwnership ||
                        reference.kind == KoDbReferenceKind::kSoftOwnership);
            EXPECT_FALSE(reference.id.isNull());
            handed.push_back(reference.id);
        }
        const auto has = [&](KoDbObjectId id) { return std::find(handed.begin(), handed.end(), id) != handed.end(); };
        EXPECT_TRUE(has(database.blockTableId()));
        EXPECT_TRUE(has(database.layerTableId()));
        EXPECT_TRUE(has(database.namedObjectsDictionaryId()));
        EXPECT_FALSE(has(database.clayer()));
        // In the order filed: the block table comes before the layer table.
        EXPECT_LT(std::find(handed.begin(), handed.end(), database.blockTableId()),
                  std::find(handed.begin(), handed.end(), database.layerTableId()));
    }
}

#include "formats/zsf/sections/file_state.h"

// The header's extension data close its section from the 2007 pre-release on and come back with it; an older
// section carries none.
TEST(ZsfHeaderSection, TheExtensionDataEndTheSectionFromThe2007PreRelease)
{
    kodb::test::TestHost host;
    for (const int number : {23, 24, 25, 27}) {
        SCOPED_TRACE(number);
        KoDbDatabase written;
        std::vector<std::uint8_t> plainBytes;
        ASSERT_EQ(kodb::zsf::writeHeaderSection(written, version(number), 0, plainBytes, nullptr), Tarn::eOk);
        kodb::zsf::SectionExtensionData& extension = kodb::zsf::fileStateOf(written).headerExtension;
        ASSERT_EQ(extension.addInt32(7, 42), Tarn::eOk);
        ASSERT_EQ(extension.addString(8, u"kept"), Tarn::eOk);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(kodb::zsf::writeHeaderSection(written, version(number), 0, bytes, nullptr), Tarn::eOk);

        KoDbDatabase read(false, true);
        ASSERT_EQ(kodb::zsf::readHeaderSection(read, version(number), 0, bytes, true), Tarn::eOk);
        const auto& items = kodb::zsf::fileStateOf(read).headerExtension.items();
        if (number < 24) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].key, 7u);
        EXPECT_EQ(items[0].integer, 42u);
        EXPECT_EQ(items[1].text, u"kept");

        // They stand behind everything else, the stamp too: a section without them differs only at its end.
        std::vector<std::uint8_t> withData;
        std::vector<std::uint8_t> withoutData;
        ASSERT_EQ(kodb::zsf::unframeSection(kodb::zsf::kHeaderSentinel, bytes, true, withData), Tarn::eOk);
        ASSERT_EQ(kodb::zsf::unframeSection(kodb::zsf::kHeaderSentinel, plainBytes, true, withoutData), Tarn::eOk);
        // The empty record takes 64 bits or fewer.
        ASSERT_GT(withoutData.size(), 9u);
        const std::size_t shared = withoutData.size() - 9;
        ASSERT_GT(withData.size(), shared);
        EXPECT_TRUE(std::equal(withoutData.begin(), withoutData.begin() + static_cast<std::ptrdiff_t>(shared),
                               withData.begin()));
    }
}
