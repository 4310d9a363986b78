// The leaders of a multileader's per-scale data and their lines in the binary form, of the present layout, of the
// records without indexes, and damaged.

#include <kodb/foundation/basics/format_versions.h>

#include "annotation/leaders/mleader_records.h"
#include "database/filers/binary/memory_filer.h"

#include <gtest/gtest.h>

namespace {

// Builds one leader that fills the point, the dog-leg, both indexes and breaks on the leader as
// well as on its line, so that the round trip below has a distinct value to look for in each.
MLeaderLeader sampleLeader()
{
    MLeaderLeader leader;
    leader.pointSet = true;
    leader.point = KoGePoint3d(1, 2, 0);
    leader.doglegDirection = KoGeVector3d(1, 0, 0);
    leader.doglegLength = 0.36;
    leader.leaderIndex = 4;
    leader.breaks.push_back({KoGePoint3d(5, 5, 0), KoGePoint3d(6, 5, 0)});
    auto line = std::make_unique<MLeaderLeaderLine>(&leader);
    line->vertices = {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)};
    // Key 3 is filled before key 1, and with two breaks under it. The reading test expects key 1
    // first and both breaks still under 3, so neither the order of filling nor a single break per
    // key would pass.
    line->breaks[3] = {{KoGePoint3d(0.1, 0.1, 0), KoGePoint3d(0.2, 0.2, 0)},
                       {KoGePoint3d(0.3, 0.3, 0), KoGePoint3d(0.4, 0.4, 0)}};
    line->breaks[1] = {{KoGePoint3d(0.5, 0.5, 0), KoGePoint3d(0.6, 0.6, 0)}};
    line->lineIndex = 7;
    leader.lines.push_back(std::move(line));
    return leader;
}

TEST(MLeaderRecordsTest, KeepTheirIndexesAndBreaksInOrder)
{
    // Release 21 is the first after the range 16 to 20 that has no indexes, so the loop covers the
    // lower edge of the indexed layout as well as the current release.
    for (const KoDb::MaintenanceReleaseVersion maintenance :
         {KoDb::kMReleaseCurrent, static_cast<KoDb::MaintenanceReleaseVersion>(21)}) {
        SCOPED_TRACE(maintenance);
        KoDbMemoryZsfFiler filer;
        filer.setVersion(KoDb::kZsf2010, maintenance);
        const MLeaderLeader written = sampleLeader();
        ASSERT_EQ(written.zsfOut(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        MLeaderLeader read;
        ASSERT_EQ(read.zsfIn(&filer, true), Tarn::eOk);
        EXPECT_EQ(read.leaderIndex, 4);
        EXPECT_DOUBLE_EQ(read.doglegLength, 0.36);
        ASSERT_EQ(read.lines.size(), 1u);
        const MLeaderLeaderLine& line = *read.lines[0];
        // The line must point to the leader that was read into, not to the one that was written.
        EXPECT_EQ(line.leader, &read);
        EXPECT_EQ(line.lineIndex, 7);
        ASSERT_EQ(line.breaks.size(), 2u);
        EXPECT_EQ(line.breaks.begin()->first, 1);
        EXPECT_EQ(line.breaks.at(3).size(), 2u);
        ASSERT_EQ(read.breaks.size(), 1u);
        EXPECT_TRUE(read.breaks[0].second.isEqualTo(KoGePoint3d(6, 5, 0)));
    }
}

// Records of the 2010 format's releases 16 to 20 keep the dog-leg's length in its vector.
TEST(MLeaderRecordsTest, RecordsWithoutIndexesTakeTheLengthFromTheDogleg)
{
    // The vector is (3, 4, 0) in the first pass, which gives length 5 and direction (0.6, 0.8, 0).
    // In the second it is zero, and the direction must stay zero instead of being divided by a
    // length of 0.
    for (const double y : {4.0, 0.0}) {
        KoDbMemoryZsfFiler filer;
        filer.setVersion(KoDb::kZsf2010, static_cast<KoDb::MaintenanceReleaseVersion>(18));
        (void)filer.writeBool(true);
        (void)filer.writeBool(true);
        (void)filer.writePoint3d(KoGePoint3d(1, 2, 0));
        (void)filer.writeVector3d(KoGeVector3d(y == 0.0 ? 0.0 : 3.0, y, 0));
        (void)filer.writeUInt32(0);
        (void)filer.writeUInt32(1);
        (void)filer.writeUInt32(1);
        (void)filer.writePoint3d(KoGePoint3d(9, 9, 0));
        (void)filer.writeUInt32(0);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        MLeaderLeader read;
        // With false no indexes are expected, so the zero count of the line's breaks is the last
        // value of the record.
        ASSERT_EQ(read.zsfIn(&filer, false), Tarn::eOk);
        ASSERT_EQ(read.lines.size(), 1u);
        EXPECT_EQ(read.lines[0]->vertices.size(), 1u);
        if (y == 0.0) {
            EXPECT_DOUBLE_EQ(read.doglegLength, 0.0);
            EXPECT_TRUE(read.doglegDirection.isZeroLength());
        } else {
            EXPECT_DOUBLE_EQ(read.doglegLength, 5.0);
            EXPECT_TRUE(read.doglegDirection.isEqualTo(KoGeVector3d(0.6, 0.8, 0)));
        }
    }
}

// A count that the record cannot hold ends the read at the first point that is not there, with a failure.
TEST(MLeaderRecordsTest, DamagedCountsStopAtTheData)
{
    struct Case
    {
        const char* what;
        std::uint32_t vertices;
        std::uint32_t breakEntries;
    };
    // In the first case one point follows a count of 0xFFFFFFFF, so the second point is missing.
    // In the second case the single vertex is complete, but the break entries end after the index
    // 2.
    for (const Case& c : {Case{"vertices", 0xFFFFFFFFu, 0}, Case{"breaks", 1, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.what);
        KoDbMemoryZsfFiler filer;
        (void)filer.writeUInt32(c.vertices);
        (void)filer.writePoint3d(KoGePoint3d(1, 1, 0));
        if (c.vertices == 1) {
            (void)filer.writeUInt32(c.breakEntries);
            (void)filer.writeInt32(2);
        }
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        MLeaderLeader leader;
        MLeaderLeaderLine line(&leader);
        EXPECT_NE(line.zsfIn(&filer, false), Tarn::eOk);
        // One vertex in both cases: the list holds what was read, not what the count announced.
        EXPECT_EQ(line.vertices.size(), 1u);
    }
}

} // namespace
