/*
 * Builds the sample drawing in memory, breaks chosen bytes, writes the result to a temporary
 * folder and reads it back through kodbReadDrawing. A case passes when the read succeeds or fails
 * as expected and the host printed the expected fragments; a recovered database is then checked
 * for its entities, its block and its layers. Damage falls on finished bytes, so the writer's
 * check values are not renewed after it.
 */
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "formats/release12/sentinels.h"
#include "sample_drawing.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A release 12 drawing whose header is damaged is recovered from the copy of its locators near the end of the
// file, found where its sentinel stands, or, when that copy is damaged too, from the sentinels of its sections.

using namespace r12test;
using kodb::release12::endSentinelOf;
using kodb::release12::kBlocksSentinels;
using kodb::release12::kFirstTableSentinels;
using kodb::release12::kSectionSentinels;

namespace {

// Distance from the end of the file to the trailer's version: 138 bytes of trailer (32 up to the
// table count, 100 for ten tables, 4 for its address, 2 for the check value) and the 16 of the
// closing sentinel.
constexpr std::size_t kTrailerFromEnd = 154;
constexpr int kLayerTable = 1;

// The locators at offsets 20 to 43 stay intact; only the check value over the run stops matching.
void damageHeader(Bytes& bytes)
{
    bytes[314] ^= 0x55; // TEXTSIZE, under the header's check value
}

// The check value is the last two bytes before the 16-byte closing sentinel, so its low byte
// stands 18 from the end. The locators it covers keep their values.
void damageTrailerCheck(Bytes& bytes)
{
    bytes[bytes.size() - 18] ^= 0x01;
}

// Gives the first match, or bytes.size() when there is none, so a caller may index with the result
// only for a sentinel that the writer laid down.
std::size_t find(const Bytes& bytes, const kodb::release12::Sentinel& sentinel)
{
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), sentinel.begin(), sentinel.end()) -
                                    bytes.begin());
}

struct Case
{
    const char* what;
    std::function<void(Bytes&)> damage;
    bool recovers;
    // Fragments looked for in the host's whole output, in no set order, for failed reads too.
    std::vector<std::u16string> printed;
};

} // namespace

TEST(Release12HeaderRecovery, LocatorsComeFromTheHeaderRecordOrTheSentinels)
{
    const Case cases[] = {
        {"the header only",
         damageHeader,
         true,
         {u"The locators at the end of the file can be read.", u"Version 16, 0.",
          u"Entities carry no handles, handle seed 00 00 00 00 00 00 01 00",
          u"Every sentinel stands where the locators say."}},
        {"the header and the trailer's check value",
         [](Bytes& b) {
             damageHeader(b);
             damageTrailerCheck(b);
         },
         true,
         {u"the sentinels stand in for them"}},
        {"a trailer of version 13",
         [](Bytes& b) {
             damageHeader(b);
             // The version's low byte goes from 16 to 13. It lies under the trailer's check value,
             // which then no longer matches either.
             b[b.size() - kTrailerFromEnd] = 13;
         },
         true,
         {u"the sentinels stand in for them"}},
        {"a layer table whose end sentinel is lost",
         [](Bytes& b) {
             damageHeader(b);
             b[find(b, endSentinelOf(kFirstTableSentinels + kLayerTable))] ^= 0x01;
         },
         true,
         {u"1 sentinels do not stand where the locators say."}},
        {"the blocks' sentinels found in front of the entities",
         [](Bytes& b) {
             // Into the header's run, which the header's check value no longer covers then.
             std::copy(kSectionSentinels[kBlocksSentinels].begin(), kSectionSentinels[kBlocksSentinels].end(),
                       b.begin() + 400);
             // Placed at 416, right behind the 16 bytes at 400, so the pair encloses an empty
             // section well before the entities begin.
             const kodb::release12::Sentinel end = endSentinelOf(kBlocksSentinels);
             std::copy(end.begin(), end.end(), b.begin() + 416);
             damageTrailerCheck(b);
         },
         false,
         {u"The sections found do not follow each other.", u"The sections of the drawing cannot be found."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kodb::test::TestHost host;
        TarnInternalServices internal;
        host.setInternalServices(&internal);
        kodb::test::TempFolder folder;
        // Built anew for each case, so no damage carries over to the next.
        SampleFile sample;
        Bytes bytes = sample.writer.build();
        c.damage(bytes);
        kodb::test::writeBytes(folder.path("damaged.zsf"), bytes);

        Tarn::ErrorStatus status = Tarn::eOk;
        KoZsfFileHandle* file =
            KoZsfFileHandle::open(folder.file("damaged.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
        ASSERT_NE(file, nullptr);
        KoDbAuditInfo info;
        info.setFixErrors(true);
        KoDbDatabase* raw = nullptr;
        const bool read = kodbReadDrawing(&raw, file, &info, false, false, true, false, nullptr) == 0;
        // Who deletes the handle depends on the result: the test does so only after a failed read.
        if (!read)
            delete file;
        std::unique_ptr<KoDbDatabase> database(raw);
        host.setInternalServices(nullptr);
        for (const std::u16string& text : c.printed)
            EXPECT_NE(host.output().find(text), std::u16string::npos) << std::string(text.begin(), text.end());
        ASSERT_EQ(read, c.recovers);
        if (!read)
            continue;
        // Every section and table is found: the entities, the block, the layers.
        EXPECT_EQ(entitiesOf(blockNamed(*database, u"*Model_Space")).size(), 8u);
        // The block's section holds three records, but BLOCK and ENDBLK only frame the line.
        // Likewise the 8 above come from 11 records: two vertices and the sequence end belong to
        // the polyline.
        EXPECT_EQ(entitiesOf(blockNamed(*database, u"DOOR")).size(), 1u);
        KoDbObjectPointer<KoDbLayerTable> layers(database->layerTableId(), KoDb::kForRead);
        EXPECT_TRUE(layers->has(u"WALLS"));
    }
}
