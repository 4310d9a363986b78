/*
 * Checks the buffer that keeps drawing calls as binary records and replays them. Helpers build the
 * records byte by byte; they enter one at a time through addRecord or as a packed block through
 * setCommandBuffer, and drawIt sends them to a RecordingDraw, whose text lines are compared.
 * Filing a buffer and reading it back must reproduce the same bytes. The other tests hand in
 * damaged blocks and streams, where a refusal has to leave the buffer without records.
 */
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>

#include "database/filers/in_process/copy_filer.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using kodb::test::RecordingDraw;

namespace {

// Builds one record: fields are appended as they come, the size is written at the end.
class RecordBuilder
{
public:
    // Every record starts with its size and its opcode, four bytes each, so the payload begins at
    // offset 8. The size is a placeholder until bytes() fills it in.
    explicit RecordBuilder(std::uint32_t opcode)
    {
        put(std::uint32_t{0});
        put(opcode);
    }
    // Appends the raw bytes of the value, so the type of the argument decides the width of the
    // field: 2.0 takes eight bytes and std::uint32_t{3} takes four. Callers spell the type out for
    // that reason.
    template <typename T>
    RecordBuilder& put(const T& value)
    {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
        mBytes.insert(mBytes.end(), b, b + sizeof(T));
        return *this;
    }
    RecordBuilder& point(double x, double y, double z) { return put(x).put(y).put(z); }
    // Writes the text with a terminating zero and fills up to a multiple of four. "xy" takes six
    // bytes with its terminator and gets two more; "abc" takes eight and gets none.
    RecordBuilder& wide(const std::u16string& text)
    {
        for (char16_t c : text)
            put(c);
        put(char16_t{0});
        while (mBytes.size() % 4)
            mBytes.push_back(0);
        return *this;
    }
    // The size goes into a copy and counts the eight bytes of the head as well. The builder keeps
    // its placeholder and could take more fields afterwards.
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out = mBytes;
        const auto size = static_cast<std::uint32_t>(out.size());
        std::memcpy(out.data(), &size, 4);
        return out;
    }

private:
    std::vector<std::uint8_t> mBytes;
};

// The record is 8 + 24 + 8 + 24 = 64 bytes long; the offsets in RefusesMalformedBlocks count on
// that.
std::vector<std::uint8_t> circle(double radius)
{
    return RecordBuilder(kKoGiRecordCircle).point(1, 2, 0).put(radius).point(0, 0, 1).bytes();
}

std::vector<std::uint8_t> polyline(std::vector<std::array<double, 3>> points)
{
    RecordBuilder r(kKoGiRecordPolyline);
    r.put(static_cast<std::uint32_t>(points.size()));
    for (const auto& p : points)
        r.point(p[0], p[1], p[2]);
    return r.bytes();
}

// A shell: a triangle over vertices 0 1 2 with edge colours, face normals and a vertex block of the given flags.
std::vector<std::uint8_t> shell(std::uint32_t vertexFlags)
{
    RecordBuilder r(kKoGiRecordShell);
    r.put(std::uint32_t{3}).point(0, 0, 0).point(1, 0, 0).point(0, 1, 0);
    // The first number counts the entries of the face list, not the faces: four entries, namely
    // the loop length 3 and the indices 0, 1 and 2.
    r.put(std::uint32_t{4}).put(std::int32_t{3}).put(std::int32_t{0}).put(std::int32_t{1}).put(std::int32_t{2});
    // Three data blocks follow, for edges, faces and vertices in this order. Each starts with a
    // word of flags that says which arrays come after it.
    r.put(std::uint32_t{kKoGiBlockColors}).put(std::uint16_t{1}).put(std::uint16_t{2}).put(std::uint16_t{3});
    r.put(std::uint16_t{0}); // padding of three 16-bit colours
    r.put(std::uint32_t{kKoGiBlockNormals}).point(0, 0, 1);
    r.put(vertexFlags);
    // Vertex normals come once per vertex, the orientation once per shell. The normals have to
    // stand first.
    if (vertexFlags & kKoGiBlockNormals)
        r.point(0, 0, 1).point(0, 0, 1).point(0, 0, 1);
    if (vertexFlags & kKoGiBlockOrientation)
        r.put(std::uint32_t{1});
    return r.bytes();
}

// A mesh of 2 x 3 vertices: 7 edge colours (padded to 8 slots), markers and visibility for its 2 faces, and no
// vertex data.
std::vector<std::uint8_t> mesh()
{
    RecordBuilder r(kKoGiRecordMesh);
    r.put(std::uint32_t{2}).put(std::uint32_t{3});
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            r.point(column, row, 0);
    // Two rows of two edges and three columns of one edge make the seven colours.
    r.put(std::uint32_t{kKoGiBlockColors});
    for (std::uint16_t colour = 1; colour <= 7; ++colour)
        r.put(colour);
    r.put(std::uint16_t{0});
    // With several flags set, the arrays follow one after the other: both markers first, then both
    // visibilities.
    r.put(std::uint32_t{kKoGiBlockMarkers | kKoGiBlockVisibility});
    r.put(std::uint32_t{11}).put(std::uint32_t{12}).put(std::uint32_t{1}).put(std::uint32_t{0});
    // A block without data still needs its word of zero flags.
    r.put(std::uint32_t{0});
    return r.bytes();
}

// A shell of a square with a triangular hole: 7 edges with visibility, one face without data.
std::vector<std::uint8_t> shellWithHole()
{
    RecordBuilder r(kKoGiRecordShell);
    r.put(std::uint32_t{7});
    for (int i = 0; i < 7; ++i)
        r.point(i, i % 2, 0);
    r.put(std::uint32_t{9});
    // A negative length marks a loop as a hole in the face before it. Lengths count as entries
    // too: 1 + 4 + 1 + 3 = 9.
    for (const std::int32_t entry : {4, 0, 1, 2, 3, -3, 4, 5, 6})
        r.put(entry);
    // The edges are counted over both loops, 4 + 3 = 7, and each has a word here.
    r.put(std::uint32_t{kKoGiBlockVisibility});
    for (std::uint32_t i = 0; i < 7; ++i)
        r.put(i % 2);
    r.put(std::uint32_t{0}).put(std::uint32_t{0});
    return r.bytes();
}

// Joins records into the form that setCommandBuffer takes: the total size with these eight bytes
// included, the number of records, then the records without gaps.
std::vector<std::uint8_t> pack(const std::vector<std::vector<std::uint8_t>>& records)
{
    std::vector<std::uint8_t> block(8);
    for (const auto& r : records)
        block.insert(block.end(), r.begin(), r.end());
    const auto total = static_cast<std::uint32_t>(block.size());
    const auto count = static_cast<std::uint32_t>(records.size());
    std::memcpy(block.data(), &total, 4);
    std::memcpy(block.data() + 4, &count, 4);
    return block;
}

// Uses a fresh drawing target each time, so the lines of two replays can be compared directly.
std::vector<std::string> replay(KoGiCommandBuffer& buffer)
{
    RecordingDraw draw;
    EXPECT_TRUE(buffer.drawIt(&draw, nullptr));
    return draw.lines();
}

// ASSERT_EQ needs a function that returns void. On failure it leaves this helper, while the
// calling test runs on.
void add(KoGiCommandBuffer& buffer, const std::vector<std::uint8_t>& record)
{
    ASSERT_EQ(buffer.addRecord(record.data(), static_cast<std::uint32_t>(record.size())), Tarn::eOk);
}

} // namespace

TEST(CommandBuffer, PacksEmptyAndBoundingBoxBuffers)
{
    KoGiCommandBuffer buffer;
    const std::uint8_t* empty = buffer.commandBuffer(nullptr);
    ASSERT_NE(empty, nullptr);
    // An empty buffer still packs to a head: total 8 and count 0, low byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(empty, empty + 8), (std::vector<std::uint8_t>{8, 0, 0, 0, 0, 0, 0, 0}));

    buffer.recordBoundingBoxSave();
    // Recording the call does not set the flag; it is set when the buffer is asked to look through
    // its records.
    EXPECT_FALSE(buffer.isBoundingBoxSave());
    buffer.setBoundingBoxSaveFromBuffer();
    EXPECT_TRUE(buffer.isBoundingBoxSave());
    const std::uint8_t* packed = buffer.commandBuffer(nullptr);
    // Total 16 and count 1, then a record of 8 bytes with opcode 21 and no payload.
    EXPECT_EQ(std::vector<std::uint8_t>(packed, packed + 16),
              (std::vector<std::uint8_t>{16, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 21, 0, 0, 0}));

    KoGiCommandBuffer copy;
    ASSERT_EQ(copy.setCommandBuffer(packed, buffer.totalSize(), nullptr), Tarn::eOk);
    EXPECT_EQ(copy.recordCount(), 1u);
}

TEST(CommandBuffer, ReplaysPrimitivesAndSkipsBadOnes)
{
    KoGiCommandBuffer buffer;
    // addRecord accepts the negative and the infinite radius, and the replay leaves them out. A
    // radius of zero is drawn.
    add(buffer, circle(-1.0));
    add(buffer, circle(std::numeric_limits<double>::infinity()));
    add(buffer, circle(0.0));
    const double nan = std::nan("");
    // A NaN in y drops the whole polyline, whereas the infinite z of the next one is replaced by
    // 0.
    add(buffer, polyline({{0, 0, 0}, {1, nan, 0}}));
    add(buffer, polyline({{0, 0, 0}, {1, 1, std::numeric_limits<double>::infinity()}}));
    // The replay passes on just the low 16 bits of the colour, here 5.
    add(buffer, RecordBuilder(kKoGiRecordColor).put(std::uint32_t{0x10005}).bytes());
    add(buffer, RecordBuilder(kKoGiRecordText)
                    .point(0, 0, 0)
                    .point(0, 0, 1)
                    .point(1, 0, 0)
                    .put(2.0)
                    .put(1.0)
                    .put(0.0)
                    .wide(u"abc")
                    .bytes());
    add(buffer, shell(kKoGiBlockOrientation));
    // Eight records give five lines, since two circles and one polyline are left out.
    const std::vector<std::string> expected = {
        "circle 1,2,0 0 0,0,1",
        "polyline 0,0,0 1,1,0",
        "color 5",
        "text 0,0,0 0,0,1 1,0,0 2 1 0 abc",
        "shell 0,0,0 1,0,0 0,1,0 faces 3 0 1 2 edges colors faces-data normals vertices orientation 1",
    };
    EXPECT_EQ(replay(buffer), expected);
    // The infinite z stays 0 in the record.
    EXPECT_EQ(replay(buffer)[1], "polyline 0,0,0 1,1,0");
}

TEST(CommandBuffer, AppliesTheReplayTransformOnceAndKeepsIt)
{
    KoGiCommandBuffer buffer;
    add(buffer, circle(2.0));
    KoGeMatrix3d inner;
    // The translation sits in the last column, so this matrix moves by 10 along x.
    inner.entry[0][3] = 10.0;
    RecordBuilder push(kKoGiRecordPushMatrix);
    push.put(inner.entry);
    add(buffer, push.bytes());
    add(buffer, circle(1.0));
    add(buffer, RecordBuilder(kKoGiRecordPopTransform).bytes());

    KoGeMatrix3d scale;
    // A uniform scale, so that a circle stays a circle and its radius can be scaled with it.
    scale.entry[0][0] = scale.entry[1][1] = scale.entry[2][2] = 3.0;
    buffer.setTransform(scale);
    const std::vector<std::string> first = replay(buffer);
    ASSERT_EQ(first.size(), 4u);
    // The centre (1, 2, 0) and the radius 2 are multiplied by 3. The pushed matrix gets the scale
    // in front of it, which turns its shift of 10 into 30.
    EXPECT_EQ(first[0], "circle 3,6,0 6 0,0,1");
    EXPECT_EQ(first[1], "pushMatrix 3,0,0,30,0,3,0,0,0,0,3,0,0,0,0,1");
    // Inside the pushed transform the circle is moved by it alone.
    EXPECT_EQ(first[2], "circle 1,2,0 1 0,0,1");
    // The first replay has worked the transform into the records and reset it. If it stayed set, a
    // second replay would scale the circle by 9.
    EXPECT_TRUE(buffer.transform().isEqualTo(KoGeMatrix3d::kIdentity));
    EXPECT_EQ(replay(buffer), first);
}

TEST(CommandBuffer, RefusesMalformedBlocks)
{
    kodb::test::TestHost host;
    const std::vector<std::uint8_t> good = pack({circle(1.0), shell(kKoGiBlockNormals)});
    // Overwrites one 32-bit word in a fresh copy of the good block, so a case made with it has a
    // single defect.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> block = good;
        std::memcpy(block.data() + at, &value, 4);
        return block;
    };
    // The shell follows the 8 bytes of the block head and the 64 of the circle. Inside it, the
    // vertex count is at 8, the size of the face list at 84, the entries from 88 on and the edge
    // flags at 104. A change to the record layout or to either record moves these offsets.
    const std::size_t shellAt = 8 + 64;
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> block;
    };
    std::vector<std::uint8_t> cachedIds = good;
    cachedIds[shellAt + 8 + 4 + 72 + 4 + 16] = 0; // edge flags: colours become cached layer ids
    // The length is given because the bytes contain zeros. Read with the low byte first, they form
    // the flag word 0x100.
    std::memcpy(cachedIds.data() + shellAt + 8 + 4 + 72 + 4 + 16, "\x00\x01\x00\x00", 4);
    // Several values sit just past a limit: index 3 follows the last vertex 2, and a total of 4 is
    // less than the head. A count of 1 is refused because the second record would be left over as
    // unexplained bytes.
    const Case cases[] = {
        {"total beyond the block", patched(0, static_cast<std::uint32_t>(good.size() + 4))},
        {"total below the head", patched(0, 4)},
        {"more records than bytes", patched(4, 1000)},
        {"one record too few", patched(4, 1)},
        {"record size below the head", patched(8, 4)},
        {"record past the total", patched(8, 0x7FFFFFF0)},
        {"opcode 0", patched(12, 0)},
        {"opcode 46", patched(12, 46)},
        {"vertex count past the record", patched(shellAt + 8, 1000)},
        {"face-list size past the record", patched(shellAt + 8 + 4 + 72, 0x40000000)},
        {"vertex index outside the shell", patched(shellAt + 8 + 4 + 72 + 4 + 4, 3)},
        {"face loop longer than the list", patched(shellAt + 8 + 4 + 72 + 4, 7)},
        {"negative vertex index", patched(shellAt + 8 + 4 + 72 + 4 + 8, 0xFFFFFFFF)},
        {"unknown block bit", patched(shellAt + 8 + 4 + 72 + 4 + 16, 0x8)},
        {"cached ids from outside", cachedIds},
    };
    for (const Case& c : cases) {
        KoGiCommandBuffer buffer;
        EXPECT_EQ(buffer.setCommandBuffer(c.block.data(), static_cast<std::uint32_t>(c.block.size()), nullptr),
                  Tarn::eOutOfRange)
            << c.what;
        // Loading is all or nothing: the intact circle in front of a damaged shell is not kept.
        EXPECT_EQ(buffer.recordCount(), 0u) << c.what;
    }
    // The unpatched block has to load, which shows that the refusals above come from the patches.
    KoGiCommandBuffer buffer;
    EXPECT_EQ(buffer.setCommandBuffer(good.data(), static_cast<std::uint32_t>(good.size()), nullptr), Tarn::eOk);

    // Two characters fill the four bytes exactly and leave no room for a terminator.
    const std::vector<std::uint8_t> noTerminator =
        RecordBuilder(kKoGiRecordLayerName).put(char16_t{'a'}).put(char16_t{'b'}).bytes();
    EXPECT_EQ(buffer.addRecord(noTerminator.data(), static_cast<std::uint32_t>(noTerminator.size())),
              Tarn::eInvalidInput);
}

// Any damage to a good block is refused or replayed within its bytes; under the sanitizers this also shows that
// nothing is read out of bounds.
TEST(CommandBuffer, SurvivesRandomDamage)
{
    const std::vector<std::uint8_t> good = pack({circle(1.0), shell(kKoGiBlockNormals | kKoGiBlockOrientation),
                                                 RecordBuilder(kKoGiRecordText)
                                                     .point(0, 0, 0)
                                                     .point(0, 0, 1)
                                                     .point(1, 0, 0)
                                                     .put(1.0)
                                                     .put(1.0)
                                                     .put(0.0)
                                                     .wide(u"xy")
                                                     .bytes(),
                                                 polyline({{0, 0, 0}, {1, 0, 0}})});
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> block = good;
        // Replaces one to three bytes at random places, depending on the round.
        for (int flips = 1 + round % 3; flips > 0; --flips)
            block[random() % block.size()] = static_cast<std::uint8_t>(random());
        // Every fifth round also cuts up to 15 bytes off the end, so the stored total may exceed
        // what is handed over.
        block.resize(block.size() - (round % 5 == 0 ? random() % 16 : 0));
        KoGiCommandBuffer buffer;
        if (buffer.setCommandBuffer(block.data(), static_cast<std::uint32_t>(block.size()), nullptr) == Tarn::eOk) {
            ++accepted;
            RecordingDraw draw;
            // A block that passed the checks on loading must replay to its end, whatever the
            // damaged values are.
            EXPECT_TRUE(buffer.drawIt(&draw, nullptr));
        }
    }
    // If every block were refused, the replay above would not have run at all.
    EXPECT_GT(accepted, 0);
}

TEST(CommandBuffer, FilesRecordsAndReadsThemBack)
{
    kodb::test::TestHost host;
    KoGiCommandBuffer buffer;
    add(buffer, circle(2.0));
    add(buffer, polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    add(buffer, shell(kKoGiBlockOrientation));
    // This shell and the one before differ in their vertex data, so the orientation is filed both
    // with and without normals ahead of it.
    add(buffer, shell(kKoGiBlockNormals | kKoGiBlockOrientation));
    add(buffer, mesh());
    add(buffer, shellWithHole());
    add(buffer, RecordBuilder(kKoGiRecordText)
                    .point(0, 0, 0)
                    .point(0, 0, 1)
                    .point(1, 0, 0)
                    .put(2.0)
                    .put(1.0)
                    .put(0.0)
                    .wide(u"abc")
                    .bytes());
    add(buffer, RecordBuilder(kKoGiRecordLineWeight).put(std::uint32_t{25}).bytes());

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(buffer.writeFields(&filer, nullptr), Tarn::eOk);
    // Writing leaves the position at the end of the data, and reading has to start from the front.
    filer.rewind();
    KoGiCommandBuffer copy;
    ASSERT_EQ(copy.readFields(&filer, nullptr), Tarn::eOk);
    ASSERT_EQ(copy.recordCount(), buffer.recordCount());
    for (std::uint32_t i = 0; i < buffer.recordCount(); ++i) {
        std::uint32_t size = 0, copySize = 0;
        const std::uint8_t* a = buffer.record(i, &size);
        const std::uint8_t* b = copy.record(i, &copySize);
        // Compares whole records, head and padding included, so the reader has to restore the fill
        // bytes as well.
        EXPECT_EQ(std::vector<std::uint8_t>(a, a + size), std::vector<std::uint8_t>(b, b + copySize)) << i;
    }
    EXPECT_EQ(replay(copy), replay(buffer));

    // A stream cut short leaves the buffer empty with the filer's error.
    KoDbZsfCopyFiler shortFiler;
    ASSERT_EQ(buffer.writeFields(&shortFiler, nullptr), Tarn::eOk);
    // Takes the first half of a complete stream, so the data runs out while records are still
    // expected.
    KoDbZsfCopyFiler cut;
    (void)cut.writeBytes(shortFiler.data(), static_cast<std::uint32_t>(shortFiler.size() / 2));
    cut.rewind();
    KoGiCommandBuffer failed;
    EXPECT_NE(failed.readFields(&cut, nullptr), Tarn::eOk);
    EXPECT_EQ(failed.recordCount(), 0u);

    // The second-version records exist only in memory.
    add(buffer, RecordBuilder(kKoGiRecordPushOrientation).put(std::uint32_t{1}).bytes());
    KoDbZsfCopyFiler refused;
    // One such record is enough to refuse the whole buffer, although the records before it can be
    // filed.
    EXPECT_EQ(buffer.writeFields(&refused, nullptr), Tarn::eOutOfRange);
}

TEST(CommandBuffer, ReadingRefusesCountsBeyondTheRecord)
{
    // Collects what the reads print over all the cases, for the check at the end.
    kodb::test::TestHost host;
    struct Case
    {
        const char* what;
        // The counts are large enough to overflow 32 bits: 0x20000000 vertices of 24 bytes make 3
        // * 2^32 bytes, which wraps to 0 and would seem to fit. A comparison with the record size
        // has to avoid that product.
        std::vector<std::uint32_t> words;
    };
    // total, count, then one record: size, opcode, payload words.
    const Case cases[] = {
        {"polyline count past its size", {8 + 12 + 24, 1, 12 + 24, kKoGiRecordPolyline, 0x10000000}},
        {"shell vertices past its size", {8 + 40, 1, 40, kKoGiRecordShell, 0x20000000}},
        {"mesh without rows", {8 + 40, 1, 40, kKoGiRecordMesh, 0, 3}},
        {"opcode of the second version", {8 + 12, 1, 12, kKoGiRecordPushOrientation, 1}},
        {"record past the total", {8 + 12, 1, 64, kKoGiRecordColor, 1}},
        {"record smaller than its payload", {8 + 8, 1, 8, kKoGiRecordColor, 1}},
        {"record far larger than its fields", {8 + 0x7FFFFF00, 1, 0x7FFFFF00, kKoGiRecordBoundingBoxSave}},
        {"opcode 0", {8 + 12, 1, 12, 0, 1}},
    };
    for (const Case& c : cases) {
        KoDbZsfCopyFiler filer;
        // The stream holds these words and nothing else, so most of what the sizes and counts
        // announce is not there to be read.
        for (std::uint32_t word : c.words)
            (void)filer.writeUInt32(word);
        filer.rewind();
        KoGiCommandBuffer buffer;
        EXPECT_NE(buffer.readFields(&filer, nullptr), Tarn::eOk) << c.what;
        EXPECT_EQ(buffer.recordCount(), 0u) << c.what;
    }
    // Only the opcode that no record has is named on the host's output.
    EXPECT_EQ(host.output(), u"\nBAD OPCODE: \n");
}
