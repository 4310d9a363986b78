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
