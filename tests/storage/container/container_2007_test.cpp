/*
 * Exercises the 2007 container end to end, mostly by writing streams to a temporary file or a
 * caller's stream, closing, often changing raw bytes, then reopening and comparing what comes back
 * with a model kept in memory. The later tests go below the public interface: they cast to the
 * concrete container, take its lock, write maps and header blocks by hand and talk to the file
 * workers directly. File writes are carried out by workers, so a test that looks at the bytes of a
 * container still open calls flushIo first. A test that edits bytes on disk closes its container
 * before the edit, or clears mModified afterwards so that closing does not write over the result.
 */
#include "container_fixture.h"
#include "storage/container/container_2007.h"
#include "storage/container/page_compression.h"
#include "storage/container/reed_solomon.h"
#include "storage/container/worker_queues.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

using namespace containertest;

namespace {

// A fresh container on each call, not yet opened. The fixture helpers take the factory rather than
// a container because they open more than one over a test.
const Factory make2007 = [] { return createContainer2007(); };
// The large page size, 62 * 1024 bytes; the other tests mostly use 1024 or 4096 so that little
// data already fills many pages.
constexpr std::uint32_t kPage = 63488;

} // namespace

TEST(ZsfContainer2007, AgreesWithAPlainModel)
{
    // Four different seeds on small pages, then one run on large pages, so that both many-page and
    // few-page streams are covered.
    for (unsigned seed = 1; seed <= 4; ++seed)
        runModel(make2007, 1024, seed, 400);
    runModel(make2007, kPage, 9, 150);
}

// Random writes to a stored stream are mirrored in a plain vector, and the two are compared each
// time the file has been closed and opened again.
TEST(ZsfContainer2007, StoredStreamsAgreeWithAPlainModel)
{
    const Factory stored = [] {
        ZsfPagedContainer* c = createContainer2007();
        return c;
    };
    TempFolder folder;
    ContainerPtr c = openContainer(stored, folder.file("stored.zsf"), true, 1024);
    ASSERT_TRUE(c);
    ZsfContainerStream* stream = nullptr;
    std::uint32_t id = 0;
    ASSERT_TRUE(ok(c->openStream(u"Plain", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 1, 0, 0)));
    std::vector<std::uint8_t> model;
    std::mt19937 random(4);
    for (int step = 0; step < 200; ++step) {
        // The position may lie up to 2999 bytes past the end, so some writes leave a hole. With
        // 1000 bytes in the model, a write of 100 bytes at 3500 makes it 3600 long, and bytes 1000
        // to 3499 must read back as zero.
        const std::uint64_t at = random() % (model.size() + 3000);
        const auto data = drawingBytes(random() % 2500, random());
        ASSERT_TRUE(ok(stream->seek(std::int64_t(at), 0)));
        ASSERT_TRUE(ok(stream->write(data.data(), std::uint32_t(data.size()))));
        // The model grows before the copy, and the growth is filled with zeros; the copy itself
        // needs the room to be there.
        if (model.size() < at + data.size())
            model.resize(at + data.size(), 0);
        std::copy(data.begin(), data.end(), model.begin() + std::ptrdiff_t(at));
        // True at steps 49, 99, 149 and 199, so the last step is followed by a comparison and no
        // write goes unchecked.
        if (step % 50 == 49) {
            ASSERT_TRUE(ok(c->close()));
            c = openContainer(stored, folder.file("stored.zsf"), true, 1024);
            ASSERT_TRUE(c);
            // The old stream pointer belonged to the container just closed, so the stream has to
            // be looked up again by name before it is used.
            ASSERT_TRUE(ok(c->findStream(u"Plain", 0, &stream)));
            std::vector<std::uint8_t> got;
            ASSERT_TRUE(ok(readStream(stream, got)));
            ASSERT_EQ(got, model);
        }
    }
}

TEST(ZsfContainer2007, Settings)
{
    ContainerPtr c(createContainer2007());
    // Page sizes are rounded up and never below 128: 1 gives 128, 129 gives 256, and 65536 is kept
    // as it is.
    c->setPageSize(1);
    EXPECT_EQ(c->pageSize(), 128u);
    c->setPageSize(129);
    EXPECT_EQ(c->pageSize(), 256u);
    c->setPageSize(65536);
    EXPECT_EQ(c->pageSize(), 65536u);
    // An odd value is not stored as given: 3 reads back as 4, 5 leaves 4 in place, and 1 is
    // accepted.
    c->setCompression(3);
    EXPECT_EQ(c->compression(), 4u);
    c->setCompression(5);
    EXPECT_EQ(c->compression(), 4u);
    c->setCompression(1);
    EXPECT_EQ(c->compression(), 1u);
    EXPECT_EQ(c->openOnHandle(nullptr, kZsfRead), SystemError::invalidParameter);

    TempFolder folder;
    c = openContainer(make2007, folder.file("settings.zsf"), true, kPage);
    ASSERT_TRUE(c);
    // On an open container the compression no longer changes: the call returns nothing, and the
    // value stays 4.
    c->setCompression(1);
    EXPECT_EQ(c->compression(), 4u);
    // Both ways of opening answer busy while the container is open, before the path or the handle
    // matters.
    EXPECT_EQ(c->open(u"/nowhere", kZsfRead, 0, 3, 0), SystemError::busy);
    kodb::platform::File other;
    EXPECT_EQ(c->openOnHandle(&other, kZsfRead), SystemError::busy);
    // A seek from the start to a negative position and a seek with an unknown origin give
    // different errors.
    EXPECT_EQ(c->seek(-1, 0), SystemError::negativeSeek);
    EXPECT_EQ(c->seek(0, 3), SystemError::invalidParameter);
    std::uint8_t raw[40] = {};
    EXPECT_EQ(c->writeRaw(raw, 40, 100), SystemError::invalidParameter);

    // Stream names: the id is the hash of the name, and the empty name is the default stream.
    ZsfContainerStream* a = nullptr;
    std::uint32_t id = 0;
    ASSERT_TRUE(ok(c->openStream(u"A", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &a, 0, 0, 0)));
    // The name A as UTF-16 in little-endian order, followed by its two-byte terminator; the hash
    // covers the terminator too and is seeded with 2.
    const std::uint8_t bytes[] = {0x41, 0, 0, 0};
    EXPECT_EQ(id, kodb::container::adler32Container(2, bytes, 4));
    ZsfContainerStream* found = nullptr;
    // The name decides, not the id: an empty name with A's id does not find A, and the name B with
    // A's id finds nothing. A failed lookup also sets the out pointer to null, so a pointer from
    // an earlier call does not survive it.
    ASSERT_TRUE(ok(c->findStream(u"", id, &found)));
    EXPECT_NE(found, a);
    EXPECT_EQ(c->findStream(u"B", id, &found), SystemError::notFound);
    EXPECT_EQ(found, nullptr);
    ZsfStatistics statistics;
    ASSERT_TRUE(ok(c->getStatistics(&statistics)));
    // The default stream counts as well, so one named stream makes two.
    EXPECT_EQ(statistics.streamCount, 2u);
    // Reading at the size gives nothing and the end; truncating past the size raises it.
    std::uint8_t buffer[4];
    // The length is both request and result: 4 bytes are asked for, and the call sets it to 0
    // along with the end-of-file status.
    std::uint32_t length = 4;
    EXPECT_EQ(a->read(buffer, length), SystemError::handleEof);
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(ok(a->seek(5000, 0)));
    ASSERT_TRUE(ok(a->truncate()));
    std::uint64_t size = 0;
    ASSERT_TRUE(ok(a->getSize(&size)));
    EXPECT_EQ(size, 5000u);
    // In goes a position in the stream, out comes a place in the file. Position 10 lies within the
    // 5000 bytes, but no data was written there, so there is no page to point to and the result is
    // set to 0.
    std::uint64_t position = 10;
    EXPECT_EQ(a->pageFileOffset(&position), SystemError::noData);
    EXPECT_EQ(position, 0u);
}

TEST(ZsfContainer2007, EmptyAndShortFiles)
{
    TempFolder folder;
    const auto path = folder.file("short.zsf");
    // The container begins at byte 128, so a file of exactly 128 bytes holds nothing of it and is
    // taken as a new, empty one when opened for writing, whatever those bytes are.
    writeWholeFile(path, std::vector<std::uint8_t>(128, 7));
    ContainerPtr c = openContainer(make2007, path, true, kPage);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->verifyOrigin());
    ASSERT_TRUE(ok(c->close()));
    // A file whose header block would not fit is refused.
    writeWholeFile(path, std::vector<std::uint8_t>(128 + 500, 7));
    ZsfStatus status = SystemError::success;
    EXPECT_FALSE(openContainer(make2007, path, false, kPage, &status));
    EXPECT_EQ(status, SystemError::fileCorrupt);
}

// The header block is stored twice, behind the first 128 bytes and in the last 1024 bytes of the
// file. With the first one ruined, the copy must lead to the same data.
TEST(ZsfContainer2007, OpensFromTheHeaderCopyAtTheEnd)
{
    TempFolder folder;
    const auto path = folder.file("copy.zsf");
    const Model model = writeSample(make2007, path, 4096);
    auto bytes = readWholeFile(path);
    // XOR with a value that is not zero changes every byte of the 1024, so the code has nothing
    // intact to mend the block from.
    for (std::size_t i = 128; i < 128 + 1024; ++i)
        bytes[i] ^= 0xA5;
    writeWholeFile(path, bytes);
    ContainerPtr c = openContainer(make2007, path, false, 4096);
    ASSERT_TRUE(c);
    bool same = false;
    ASSERT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same);
    EXPECT_TRUE(c->verifyOrigin());
}

TEST(ZsfContainer2007, CorrectsDamageWithinTheCode)
{
    TempFolder folder;
    const auto path = folder.file("rs.zsf");
    const Model model = writeSample(make2007, path, 4096);
    auto bytes = readWholeFile(path);
    // Eight bytes in each of the three blocks of the header block, at positions of that block only.
    for (std::size_t block = 0; block < 3; ++block)
        for (std::size_t j = 0; j < 8; ++j)
            bytes[128 + (j * 17) * 3 + block] ^= 0x3C;
    writeWholeFile(path, bytes);
    ContainerPtr c = openContainer(make2007, path, false, 4096);
    ASSERT_TRUE(c);
    bool same = false;
    ASSERT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same);
}

TEST(ZsfContainer2007, PageKeyChangesTheBytesNotTheData)
{
    TempFolder folder;
    const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The key is set before the container is opened, and each container that the factory makes
    // gets the same one, so the reader can undo what the writer did.
    const Factory keyed = [&] {
        ZsfPagedContainer* c = createContainer2007();
        c->setKey(key);
        return c;
    };
    const Model model = writeSample(keyed, folder.file("keyed.zsf"), 4096);
    ContainerPtr c = openContainer(keyed, folder.file("keyed.zsf"), false, 4096);
    ASSERT_TRUE(c);
    bool same = false;
    ASSERT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same);
    // The keyed container lets go of the file before the same file is tried without a key.
    c.reset();
    // Without the key nothing opens.
    EXPECT_FALSE(openContainer(make2007, folder.file("keyed.zsf"), false, 4096));
}

TEST(ZsfContainer2007, FlippedBytesGiveTheRightDataOrAnError)
{
    // One flipped byte is always within what the code corrects.
    flipEveryWhere(make2007, 4096, 128, 400, 0);
}

TEST(ZsfContainer2007, EveryFailedWriteIsReported)
{
    // Writes and flushes are made to fail in separate passes, since an error from either means
    // that data may not have reached the file.
    failEachWrite(make2007, 4096, kodb::platform::FileOperation::write);
    failEachWrite(make2007, 4096, kodb::platform::FileOperation::flush);
}

// A damaged page must fail the same way each time it is read. A first failure that left a
// half-read page behind as if it were good would let the second attempt succeed with wrong data.
TEST(ZsfContainer2007, DamagedPagesFailEveryRead)
{
    TempFolder folder;
    const auto path = folder.file("page.zsf");
    const Model model = writeSample(make2007, path, 4096);
    auto bytes = readWholeFile(path);
    // Wreck a stretch in the middle of the page area: far more than the code corrects.
    for (std::size_t i = 0; i < 3000; ++i)
        bytes[bytes.size() / 2 + i] ^= 0x5A;
    writeWholeFile(path, bytes);
    ContainerPtr c = openContainer(make2007, path, false, 4096);
    if (!c)
        return; // the damage hit a map: refused as a whole, also right
    // Zero failures are accepted, for damage that hit nothing the streams need, and so are two.
    // Exactly one would mean that the two attempts disagreed about the same bytes.
    int failures = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool same = false;
        const ZsfStatus s = readAll(*c, model, same);
        failures += !ok(s);
        // A read that reports success must also have delivered the right data, even in a damaged
        // file.
        if (ok(s)) {
            EXPECT_TRUE(same);
        }
    }
    EXPECT_NE(failures, 1);
}

TEST(ZsfContainer2007, DeterministicModeRepeatsItself)
{
    // Set before either run creates its container, so that both run in the same mode, and removed
    // after the runs so that later tests are not affected.
    setenv("TARNCOMPRESSIONMODE", "1", 1);
    TempFolder folder;
    std::vector<ZsfStreamInfo> infos[2];
    for (int run = 0; run < 2; ++run) {
        const auto path = folder.file("det" + std::to_string(run) + ".zsf");
        writeSample(make2007, path, 4096);
        ContainerPtr c = openContainer(make2007, path, false, 4096);
        ASSERT_TRUE(c);
        ZsfStatistics statistics;
        ASSERT_TRUE(ok(c->getStatistics(&statistics)));
        // The streams are taken by index, so the comparison below also needs both runs to list
        // them in the same order.
        for (std::uint32_t i = 0; i < statistics.streamCount; ++i) {
            ZsfStreamInfo info;
            ASSERT_TRUE(ok(c->getStreamInfo(std::int32_t(i), &info)));
            infos[run].push_back(info);
        }
    }
    unsetenv("TARNCOMPRESSIONMODE");
    // The sizes must match before the loop, which uses the count of the first run to index both
    // lists.
    ASSERT_EQ(infos[0].size(), infos[1].size());
    for (std::size_t i = 0; i < infos[0].size(); ++i) {
        EXPECT_EQ(infos[0][i].fileBytes, infos[1][i].fileBytes);
        EXPECT_EQ(infos[0][i].dataBytes, infos[1][i].dataBytes);
    }
}

// Pages still being written when their stream is cut short give their places back: none is left in the file
// without a stream that holds it.
TEST(ZsfContainer2007, CuttingAStreamWhileItsPagesAreWrittenFreesThem)
{
    TempFolder folder;
    // Returns the number of pages in the finished file, with or without a write that is then cut
    // to nothing. The checks in here are EXPECT and not ASSERT because a fatal gtest assertion
    // returns without a value, which a lambda with a result does not allow.
    const auto pagesAfter = [&](bool written, const std::string& name) {
        const auto path = folder.file(name);
        ContainerPtr c = openContainer(make2007, path, true, 4096);
        EXPECT_TRUE(c);
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        EXPECT_TRUE(
            ok(c->openStream(u"KoDb:Objects", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
        if (written) {
            const auto data = drawingBytes(4096 * 100, 3);
            EXPECT_TRUE(ok(stream->write(data.data(), std::uint32_t(data.size()))));
            // The cut follows directly, with no flushIo between, so some of the 100 pages may
            // still be on their way through the workers when the stream drops them.
            EXPECT_TRUE(ok(stream->flush(false)));
            EXPECT_TRUE(ok(stream->seek(0, 0)));
            EXPECT_TRUE(ok(stream->truncate()));
        }
        EXPECT_TRUE(ok(c->close()));
        // The count is taken from a reopened file, so it tells what was stored and not what the
        // first container still held in memory.
        c = openContainer(make2007, path, false, 4096);
        EXPECT_TRUE(c);
        ZsfStatistics statistics;
        EXPECT_TRUE(ok(c->getStatistics(&statistics)));
        return statistics.pageCount;
    };
    // The baseline creates the same stream but never writes to it; a page left behind by a cut
    // shows up as a higher count.
    const std::uint32_t empty = pagesAfter(false, "empty.zsf");
    // How far the workers have got at the moment of the cut differs from run to run, hence several
    // rounds.
    for (int round = 0; round < 10; ++round)
        EXPECT_EQ(pagesAfter(true, "cut" + std::to_string(round) + ".zsf"), empty) << "round " << round;
}

// However the page workers are scheduled, pages land in the same places with the same bytes.
TEST(ZsfContainer2007, TheSameWritesGiveTheSameFile)
{
    expectRepeatableFiles(make2007, 4096);
}

// Containers in one process share the workers, so three threads each write and read a file of
// their own at once to show that their requests do not mix.
TEST(ZsfContainer2007, ContainersOnSeveralThreads)
{
    TempFolder folder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            const auto path = folder.file("thread" + std::to_string(t) + ".zsf");
            const Model model = writeSample(make2007, path, 2048);
            ContainerPtr c = openContainer(make2007, path, false, 2048);
            // In a thread a failed ASSERT leaves only this lambda, not the test; the join below
            // still finds the thread finished.
            ASSERT_TRUE(c);
            bool same = false;
            ASSERT_TRUE(ok(readAll(*c, model, same)));
            EXPECT_TRUE(same);
        });
    for (auto& thread : threads)
        thread.join();
}

namespace {

// A caller's file in memory.
class MemoryStream final : public ZsfClientStream
{
public:
    std::vector<std::uint8_t> bytes;
    std::uint64_t at = 0;
    bool released = false;
    ZsfStatus seek(std::uint64_t position) override
    {
        at = position;
        return SystemError::success;
    }
    ZsfStatus read(void* buffer, std::size_t size) override
    {
        // A read is all or nothing. With 10 bytes held and the position at 8, a read of 4 returns
        // end of file, copies nothing and leaves the position at 8.
        if (at + size > bytes.size())
            return SystemError::handleEof;
        std::memcpy(buffer, bytes.data() + at, size);
        at += size;
        return SystemError::success;
    }
    ZsfStatus write(const void* data, std::size_t size) override
    {
        // Writing past the end fills the hole with zeros: 10 bytes held and 4 written at 20 give
        // 24 bytes, with 10 to 19 zero.
        if (bytes.size() < at + size)
            bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
        at += size;
        return SystemError::success;
    }
    ZsfStatus truncateHere() override
    {
        // Cuts the data at the current position, or extends it with zeros when the position lies
        // past the end.
        bytes.resize(at);
        return SystemError::success;
    }
    ZsfStatus size(std::uint64_t& out) override
    {
        out = bytes.size();
        return SystemError::success;
    }
    ZsfStatus flush() override { return SystemError::success; }
    void release() override { released = true; }
};

} // namespace

TEST(Container2007, LivesInACallersStream)
{
    // Declared before the containers so that it outlives them; they keep using it until they are
    // closed.
    MemoryStream memory;
    const auto data = drawingBytes(50000, 8);
    {
        ContainerPtr c(createContainer2007());
        c->setHeaderOffset(128);
        c->setPageSize(4096);
        ASSERT_TRUE(ok(c->openOnStream(&memory, kZsfRead | kZsfWrite)));
        // A second open on the same container is refused even with the same stream.
        EXPECT_EQ(c->openOnStream(&memory, kZsfRead), SystemError::busy);
        ASSERT_TRUE(ok(c->write(data.data(), std::uint32_t(data.size()))));
        ASSERT_TRUE(ok(c->close()));
        EXPECT_TRUE(memory.released);
    }
    memory.released = false;
    // The header offset has to be given again, as it says where in the stream to look. The page
    // size is not set this time, and the data must still come back right.
    ContainerPtr c(createContainer2007());
    c->setHeaderOffset(128);
    ASSERT_TRUE(ok(c->openOnStream(&memory, kZsfRead)));
    std::vector<std::uint8_t> back(data.size());
    std::uint32_t length = std::uint32_t(back.size());
    ASSERT_TRUE(ok(c->read(back.data(), length)));
    EXPECT_EQ(back, data);
}

// A file that takes its writes slowly holds the writer back: pages coded ahead of it wait for their turn in
// bounded numbers, not the whole stream in memory.
TEST(Container2007, ASlowFileHoldsTheWriterBack)
{
    // Writes block until the test opens the gate, while the other calls go straight through. So
    // nothing that the container writes is finished before then, and the coded pages pile up
    // behind the first write.
    struct GatedStream final : public ZsfClientStream
    {
        MemoryStream memory;
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        ZsfStatus seek(std::uint64_t position) override { return memory.seek(position); }
        ZsfStatus read(void* buffer, std::size_t size) override { return memory.read(buffer, size); }
        ZsfStatus write(const void* data, std::size_t size) override
        {
            std::unique_lock held(lock);
            // The flag is checked under the lock, and the test sets it under the same lock, so the
            // wake-up cannot fall between the check and the wait.
            opened.wait(held, [&] { return open; });
            return memory.write(data, size);
        }
        ZsfStatus truncateHere() override { return memory.truncateHere(); }
        ZsfStatus size(std::uint64_t& out) override { return memory.size(out); }
        ZsfStatus flush() override { return SystemError::success; }
        void release() override {}
    } file;
    constexpr std::uint32_t kSmallPage = 4096;
    constexpr int kSmallPages = 3000;
    const auto data = drawingBytes(std::size_t(kSmallPage) * kSmallPages, 4);
    ContainerPtr c(createContainer2007());
    c->setHeaderOffset(128);
    c->setPageSize(kSmallPage);
    // This must return while the gate is shut, so opening a new container may not wait for a write
    // to finish.
    ASSERT_TRUE(ok(c->openOnStream(&file, kZsfRead | kZsfWrite)));
    std::atomic<int> written{0};
    // The writes run on a thread of their own because they are expected to block; the main thread
    // has to stay free to open the gate.
    std::thread writer([&] {
        for (int i = 0; i < kSmallPages; ++i) {
            EXPECT_TRUE(ok(c->write(data.data() + std::size_t(i) * kSmallPage, kSmallPage)));
            ++written;
        }
        EXPECT_TRUE(ok(c->close()));
    });
    // The sleep gives the writer time to run into the limit. A slow machine only lowers the count,
    // so the check against the upper bound does not fail for lack of speed.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int whileClosed = written.load();
    {
        std::lock_guard held(file.lock);
        file.open = true;
        file.opened.notify_all();
    }
    writer.join();
    // The two rings of the workers, the changes in flight and the stream's own ring of pages.
    EXPECT_LT(whileClosed, 1200);
    c.reset(createContainer2007());
    c->setHeaderOffset(128);
    // Opened on the inner memory and not on the gate: by now the writer has closed its container,
    // and all 3000 pages must be there and in order.
    ASSERT_TRUE(ok(c->openOnStream(&file.memory, kZsfRead)));
    std::vector<std::uint8_t> back(data.size());
    std::uint32_t length = std::uint32_t(back.size());
    ASSERT_TRUE(ok(c->read(back.data(), length)));
    EXPECT_TRUE(back == data);
}

TEST(Container2007, PageTransformsRoundTrip)
{
    transformRoundTrip(make2007);
}

namespace {

// Writes each word with its lowest byte first, whatever the byte order of the machine: 0x0102
// becomes 02 01 and six zero bytes.
void storeWords(const std::uint64_t* words, std::size_t count, std::uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b)
            out[8 * i + b] = std::uint8_t(words[i] >> (8 * b));
}

// The reverse of storeWords. Each word starts at zero because its bytes are combined into it with
// OR.
void loadWords(const std::uint8_t* in, std::size_t count, std::uint64_t* words)
{
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = 0;
        for (int b = 0; b < 8; ++b)
            words[i] |= std::uint64_t(in[8 * i + b]) << (8 * b);
    }
}

} // namespace

// A file whose header blocks are of the older form (a 232-byte record, no stamps) still opens.
TEST(Container2007, ReadsTheOlderHeaderBlock)
{
    using namespace kodb::container;
    TempFolder folder;
    const auto path = folder.file("older.zsf");
    const Model model = writeSample(make2007, path, 4096);
    auto bytes = readWholeFile(path);
    std::uint8_t data[717];
    ASSERT_FALSE(decodeInterleaved(systemCodec(), PaddingPool{}, bytes.data() + 128, 717, data).failed);
    std::uint64_t unit[4];
    loadWords(data, 4, unit);
    // The fourth word of the unit is a signed length: negative means that the record follows as it
    // is, positive gives the size of its compressed form.
    const std::int64_t length = std::int64_t(unit[3]);
    std::uint8_t plain[272];
    if (length < 0)
        std::memcpy(plain, data + 32, 272);
    else
        ASSERT_EQ(decompress(data + 32, std::size_t(length), plain, 272), 272u);
    std::uint64_t record[34];
    loadWords(plain, 34, record);

    // The older record has 29 words. Words 0 to 5 stay in place, word 6 is its checksum, and words
    // 6 to 27 of the newer record move up by one to 7 to 28. The newer record's last six words,
    // among them the version and the stamp, have no place in it.
    std::uint64_t old[29] = {};
    std::copy(record, record + 6, old);
    std::copy(record + 6, record + 28, old + 7);
    std::uint8_t oldBytes[232];
    storeWords(old, 29, oldBytes);
    // The checksum is taken while word 6 is still zero, so the record is turned into bytes twice:
    // once to compute it and once to include it.
    old[6] = crc64Header(containerCrcSeed(232, 0), oldBytes, 232);
    storeWords(old, 29, oldBytes);
    const std::uint64_t seed = 0x1234567890ABCDEFull;
    std::uint8_t seeds[16];
    // In the older form the seed is simply repeated for its checksum; the newer form made by hand
    // further down uses a rotated second word.
    const std::uint64_t pair[2] = {seed, seed};
    storeWords(pair, 2, seeds);
    // The words of the older unit are seed, checksum of the seed pair, length and checksum of the
    // record. The last one covers the record with word 6 already filled in, so it has to come
    // after the second storeWords.
    const std::uint64_t oldUnit[4] = {seed, crc64Container(containerCrcSeed(16, 0), seeds, 16), 232,
                                      crc64Header(containerCrcSeed(232, 0), oldBytes, 232)};
    std::uint8_t oldData[717] = {};
    // A unit is 32 + 232 = 264 bytes, and as many whole ones as fit are stored: at 0 and at 264. A
    // third would end at 792, past 717, so the last 189 bytes stay zero.
    for (std::size_t at = 0; at + 264 <= 717; at += 264) {
        storeWords(oldUnit, 4, oldData + at);
        std::memcpy(oldData + at + 32, oldBytes, 232);
    }
    std::uint8_t block[765];
    encodeInterleaved(systemCodec(), PaddingPool{}, oldData, 717, block);
    std::copy(block, block + 765, bytes.begin() + 128);
    // The copy begins 1024 bytes before the end of the file. Only its first 765 bytes are
    // replaced, which is all that the code covers.
    std::copy(block, block + 765, bytes.end() - 1024);
    writeWholeFile(path, bytes);

    ContainerPtr c = openContainer(make2007, path, false, 4096);
    ASSERT_TRUE(c);
    bool same = false;
    ASSERT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same);
    EXPECT_TRUE(c->verifyOrigin());
}

TEST(Container2007, RawPagesAndTheirPlaces)
{
    TempFolder folder;
    ContainerPtr c = openContainer(make2007, folder.file("raw.zsf"), true, 1024);
    ASSERT_TRUE(c);
    ZsfContainerStream* stream = nullptr;
    std::uint32_t id = 0;
    ASSERT_TRUE(ok(c->openStream(u"Plain", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 1, 0, 0)));
    const auto data = drawingBytes(3000, 4);
    ASSERT_TRUE(ok(stream->write(data.data(), std::uint32_t(data.size()))));
    // Position 1500 lies in the second page of 1024 bytes. Its place in the file must be behind
    // the first 128 bytes and the header block of 1024.
    std::uint64_t position = 1500;
    ASSERT_TRUE(ok(stream->pageFileOffset(&position)));
    EXPECT_GT(position, 128u + 1024u);
    // Position 3000 is the size itself, one past the last byte, and counts as the end.
    std::uint64_t past = 3000;
    EXPECT_EQ(stream->pageFileOffset(&past), SystemError::handleEof);
    // The pages must have been written out before their raw bytes are asked for.
    ASSERT_TRUE(ok(c->commit()));
    // The raw stored bytes of a stored stream's page begin with its data.
    const std::uint8_t* raw = nullptr;
    std::uint32_t size = 0;
    // The offset goes in as a position in the stream and comes back as the start of the next page,
    // here 1024, so that it can be passed in again to walk the stream.
    std::uint64_t offset = 0;
    ASSERT_TRUE(ok(stream->nextPage(&raw, &size, &offset)));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(offset, 1024u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1024, raw));
    // Past the end the call still succeeds; the null pointer and the size of 0 are what tell a
    // caller to stop.
    offset = 5000;
    ASSERT_TRUE(ok(stream->nextPage(&raw, &size, &offset)));
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(Container2007, FarWritesOnStoredStreamsStaySmall)
{
    TempFolder folder;
    const auto path = folder.file("far.zsf");
    {
        ContainerPtr c = openContainer(make2007, path, true, 1024);
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        ASSERT_TRUE(ok(c->openStream(u"Far", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 1, 0, 0)));
        // One byte is written at 2^36, or 64 GiB, with nothing before it. The shift is done on a
        // 64-bit value because it would overflow an int.
        ASSERT_TRUE(ok(stream->seek(std::int64_t(1) << 36, 0)));
        const std::uint8_t byte = 0x42;
        ASSERT_TRUE(ok(stream->write(&byte, 1)));
        ASSERT_TRUE(ok(c->close()));
    }
    ContainerPtr c = openContainer(make2007, path, false, 1024);
    ASSERT_TRUE(c);
    ZsfContainerStream* stream = nullptr;
    ASSERT_TRUE(ok(c->findStream(u"Far", 0, &stream)));
    // Reads the last byte of the hole together with the written one. The buffer starts as 9, 9, so
    // the expected 0 can only come from the read.
    ASSERT_TRUE(ok(stream->seek((std::int64_t(1) << 36) - 1, 0)));
    std::uint8_t two[2] = {9, 9};
    std::uint32_t length = 2;
    ASSERT_TRUE(ok(stream->read(two, length)));
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 0x42);
}

namespace {

using kodb::container::ZsfContainer2007;

// A global, because the report hook is a plain function. Each test clears it before the read whose
// reports it wants to see.
std::vector<SystemError> gReports;

void keepReport(void*, SystemError report)
{
    gReports.push_back(report);
}

// Where the first stored page of a stream begins in the file, found through a container open for reading.
std::uint64_t firstPageAt(const std::filesystem::path& path, const char16_t* name)
{
    ContainerPtr c = openContainer(make2007, path, false, 4096);
    auto& container = static_cast<ZsfContainer2007&>(*c);
    ZsfContainerStream* found = nullptr;
    EXPECT_TRUE(ok(container.findStream(name, 0, &found)));
    const auto* page = static_cast<kodb::container::ZsfStream2007*>(found)->mHead;
    return container.mOrigin + page->fileNode->offset;
}

} // namespace

// The section map's checks are seeded with the stamp its own record carries, which a writer may have chosen
// apart from the container's: such a file opens, and counts as written elsewhere.
TEST(Container2007, SectionMapChecksFollowTheRecordsStamp)
{
    TempFolder folder;
    const auto path = folder.file("stamped.zsf");
    const Model model = writeSample(make2007, path, 4096);
    {
        ContainerPtr c = openContainer(make2007, path, true, 4096);
        ASSERT_TRUE(c);
        auto& container = static_cast<ZsfContainer2007&>(*c);
        // The functions called here work on the container's shared tables, so the lock is held
        // throughout. It is declared after the container and therefore released before the
        // container closes.
        std::lock_guard lock(container.mLock);
        kodb::container::ZsfFileHeader2007 record{};
        std::array<std::uint64_t, 9> sectionMap{};
        kodb::container::ZsfPageMapInfo pageMap;
        // The section map is written under one stamp and everything after it under 0. It goes
        // first because writing it takes up pages, which the page map has to list.
        container.mStamp = 0x2A5;
        ASSERT_TRUE(ok(container.writeSectionMap(sectionMap)));
        container.mStamp = 0;
        ASSERT_TRUE(ok(container.writePageMap(pageMap)));
        // The page map's fields start at word 2 of the header record, and the nine words of the
        // section map fill 20 to 28.
        pageMap.store(record.data() + 2);
        std::copy(sectionMap.begin(), sectionMap.end(), record.begin() + 20);
        // Both maps must have reached the file before the header that points to them is written.
        kodb::container::flushIo();
        ASSERT_TRUE(ok(container.writeHeaderBlock(record)));
        kodb::container::flushIo();
        // Keeps the close from writing maps and a header of its own, which would replace the ones
        // made here.
        container.mModified = false;
    }
    ZsfStatus opened = SystemError::success;
    ContainerPtr c = openContainer(make2007, path, false, 4096, &opened);
    ASSERT_TRUE(c) << errorText(opened);
    bool same = false;
    ASSERT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same);
    // The data is readable, yet the stamp found in the file is not the one a container of this
    // program would have given it.
    EXPECT_FALSE(c->verifyOrigin());
}

// A page whose damage the code mends is delivered and reported as corrected; one beyond mending fails its read
// and is reported as damaged.
TEST(Container2007, PageDamageReachesTheErrorReport)
{
    TempFolder folder;
    const auto path = folder.file("report.zsf");
    const Model model = writeSample(make2007, path, 4096);
    const auto original = readWholeFile(path);
    // The place is looked up while the file is still intact. Each case then damages a new copy of
    // the original bytes at that place, so the damage of one case does not add to the next.
    const std::uint64_t at = firstPageAt(path, u"KoDb:Objects");
    struct Case
    {
        std::size_t damaged;
        bool readable;
        SystemError report;
    } cases[] = {{3, true, kodb::container::kPageCorrected}, {600, false, SystemError::fileCorrupt}};
    // Three wrong bytes can be mended and 600 cannot. In both cases no wrong data may be handed
    // out, so the comparison must hold even when the read fails.
    for (const Case& test : cases) {
        auto bytes = original;
        for (std::size_t i = 0; i < test.damaged; ++i)
            bytes[at + i] ^= 0x5A;
        writeWholeFile(path, bytes);
        ContainerPtr c = openContainer(make2007, path, false, 4096);
        ASSERT_TRUE(c);
        gReports.clear();
        static_cast<ZsfContainer2007&>(*c).setErrorReport(keepReport, nullptr);
        bool same = false;
        EXPECT_EQ(ok(readAll(*c, model, same)), test.readable) << test.damaged;
        EXPECT_TRUE(same);
        EXPECT_NE(std::find(gReports.begin(), gReports.end(), test.report), gReports.end()) << test.damaged;
        // The hook is taken out before the container closes, so nothing is reported after the case
        // is over.
        static_cast<ZsfContainer2007&>(*c).setErrorReport(nullptr, nullptr);
    }
    // Without a hook the same damage goes unreported and the read is mended all the same.
    auto bytes = original;
    bytes[at] ^= 0x5A;
    writeWholeFile(path, bytes);
    gReports.clear();
    ContainerPtr c = openContainer(make2007, path, false, 4096);
    bool same = false;
    EXPECT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same && gReports.empty());
}

// The file worker: a write past the end fills the hole from the padding pool, a cutting write leaves the file
// ending right after it, and a read that runs past the end fails with end of file.
TEST(Container2007, FileWorkerFillsHolesCutsAndReportsTheEnd)
{
    using namespace kodb::container;
    TempFolder folder;
    const auto path = folder.file("worker.zsf");
    ContainerPtr c = openContainer(make2007, path, true, kPage);
    ASSERT_TRUE(c);
    auto& container = static_cast<ZsfContainer2007&>(*c);
    // Waits until all that the new container wrote is in the file; only then does the size on disk
    // agree with mFileEnd.
    flushIo();
    const std::uint64_t end = readWholeFile(path).size();
    ASSERT_EQ(container.mFileEnd, end);
    const std::vector<std::uint8_t> data(16, 0xAB);
    // Offsets for the worker count from the start of the file. The 16 bytes at end + 1000 leave a
    // hole of 1000 and a file that ends at end + 1016.
    ASSERT_EQ(writeAsync(container, end + 1000, data.data(), data.size()), SystemError::success);
    flushIo();
    auto bytes = readWholeFile(path);
    ASSERT_EQ(bytes.size(), end + 1016);
    // The filler repeats the pool's 512 bytes from its beginning: byte 600 of the hole is byte 88
    // of the pool.
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(bytes[end + i], container.mPadPool[i % 512]) << i;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + std::ptrdiff_t(end + 1000)));

    // The last argument makes this a cutting write: 16 bytes at end + 100, and the file ends right
    // behind them at end + 116.
    ASSERT_EQ(writeAsync(container, end + 100, data.data(), data.size(), true), SystemError::success);
    flushIo();
    EXPECT_EQ(readWholeFile(path).size(), end + 116);
    EXPECT_EQ(container.mFileEnd, end + 116);
    std::uint8_t back[16];
    EXPECT_EQ(readSync(container, end + 100, back, 16), SystemError::success);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 16), data);
    // The file ends at end + 116 and this read would go on to end + 126, so it fails as a whole.
    // An empty read succeeds even when it starts past the end.
    EXPECT_EQ(readSync(container, end + 110, back, 16), SystemError::handleEof);
    EXPECT_EQ(readSync(container, end + 200, back, 0), SystemError::success);
    // Put the file back as the container left it, so that closing it finds what it wrote.
    ASSERT_EQ(writeAsync(container, end, data.data(), 0, true), SystemError::success);
    flushIo();
    EXPECT_EQ(readWholeFile(path).size(), end);
}

// One page and no gap: the map lists it and its own two pages, each of 1024 bytes with as many copies as fit, and
// a first map page damaged beyond mending leaves the second to read from.
TEST(Container2007, PageMapOfOnePageAndItsSecondCopy)
{
    using namespace kodb::container;
    TempFolder folder;
    const auto path = folder.file("map.zsf");
    ContainerPtr c = openContainer(make2007, path, true, kPage);
    ASSERT_TRUE(c);
    auto& container = static_cast<ZsfContainer2007&>(*c);
    std::lock_guard lock(container.mLock);
    flushIo();
    // A table of one page alone: the maps' pages of the new file go with the nodes.
    container.mSpace.clear();
    container.mPageMapPages[0] = container.mPageMapPages[1] = nullptr;
    container.mSectionMapPages[0] = container.mSectionMapPages[1] = nullptr;
    ASSERT_TRUE(container.mSpace.appendPage(64));
    ZsfPageMapInfo map;
    ASSERT_TRUE(ok(container.writePageMap(map)));
    flushIo();
    // Three entries of 16 bytes each: the page of 64 bytes at offset 0 and the two pages of the
    // map itself, which start at 64 and 1088 and end at 2112.
    EXPECT_EQ(map.entryCount, 3u);
    EXPECT_EQ(map.dataSize, 48u);
    ASSERT_TRUE(map.firstPage && map.secondPage);
    EXPECT_EQ(map.firstPage->size, 1024u);
    EXPECT_EQ(map.secondPage->size, 1024u);
    EXPECT_EQ(map.firstOffset, 64u);
    EXPECT_EQ(map.secondOffset, 64u + 1024u);
    // Each copy takes its stored size rounded up to a multiple of 8. A page of 1024 bytes holds
    // four coded blocks with 4 * 239 = 956 data bytes, so a stored size of 41 would take 48 and
    // fit 19 times.
    const std::uint64_t a = (map.storedSize + 7) / 8 * 8;
    EXPECT_EQ(map.copies, 4u * 239u / a);
    EXPECT_EQ(map.end, 64u + 2048u);

    auto bytes = readWholeFile(path);
    ASSERT_GE(bytes.size(), map.origin + map.firstOffset + 1024);
    std::fill_n(bytes.begin() + std::ptrdiff_t(map.origin + map.firstOffset), 1024, std::uint8_t(0x5A));
    writeWholeFile(path, bytes);
    // The last argument chooses the copy to read. The first has been overwritten in full and is
    // refused; the second must rebuild the whole table alone.
    EXPECT_EQ(container.readPageMap(map, bytes.size(), 0), SystemError::fileCorrupt);
    ASSERT_TRUE(ok(container.readPageMap(map, bytes.size(), 1)));
    EXPECT_EQ(container.mSpace.pageCount, 3u);
    EXPECT_EQ(container.mSpace.gapCount, 0u);
    ASSERT_TRUE(container.mSpace.first());
    EXPECT_EQ(container.mSpace.first()->size, 64u);
    EXPECT_EQ(container.mSpace.end, map.end);
    // Reading made new nodes: the map's pages are found again at their offsets, as an open does.
    container.mPageMapPages[0] = container.mSpace.nodeAt(map.firstOffset);
    container.mPageMapPages[1] = container.mSpace.nodeAt(map.secondOffset);
    EXPECT_FALSE(container.mPageMapPages[0]->isGap());
    // The table no longer lists what the new container had, so closing must not store it.
    container.mModified = false;
}

// The front is the oldest. To take out r2, the front entry r0 is put in its slot and the front is
// dropped: r0 r1 r2 r3 becomes r1 r0 r3. This avoids shifting the rest, at the price of their
// exact order.
TEST(Container2007, LeavingTheRingMovesTheOldestIntoTheGap)
{
    using kodb::container::ZsfStreamPage;
    ZsfStreamPage r[4];
    std::deque<ZsfStreamPage*> ring{&r[0], &r[1], &r[2], &r[3]};
    EXPECT_TRUE(kodb::container::leaveRing(ring, &r[2]));
    EXPECT_EQ(ring, (std::deque<ZsfStreamPage*>{&r[1], &r[0], &r[3]}));
    EXPECT_TRUE(kodb::container::leaveRing(ring, &r[1]));
    EXPECT_EQ(ring, (std::deque<ZsfStreamPage*>{&r[0], &r[3]}));
    // A page that is not in the ring leaves it unchanged and is answered with false.
    EXPECT_FALSE(kodb::container::leaveRing(ring, &r[2]));
    EXPECT_EQ(ring.size(), 2u);
}

// A job that a reader waits for goes to the front of the ring and is taken next; the others keep their order.
TEST(Container2007, AWaitedJobIsTakenNext)
{
    using namespace kodb::container;
    // Two fillings: one with plenty of room, and one just below the capacity, where moving a job
    // has hardly any slot to work with.
    for (const std::size_t queued : {std::size_t(12), Ring<ZsfPageJob>::kCapacity - 1}) {
        // Created at its full size, so that the pointers kept in the jobs stay valid.
        std::vector<ZsfStreamPage> pages(queued);
        Ring<ZsfPageJob> ring;
        for (ZsfStreamPage& page : pages) {
            ZsfPageJob job;
            job.kind = ZsfPageJob::encode;
            job.page = &page;
            ring.push(std::move(job));
        }
        // The argument is a slot and not a distance from the front, so the head is added and the
        // sum wrapped at the capacity.
        ring.moveToFront((ring.head() + 9) % Ring<ZsfPageJob>::kCapacity);
        EXPECT_EQ(ring.pop().page, &pages[9]);
        std::vector<ZsfStreamPage*> rest;
        // Moving a job may leave an entry without a page behind; those are skipped, and the count
        // below shows that no real job was lost or doubled.
        while (!ring.empty())
            if (ZsfPageJob job = ring.pop(); job.page)
                rest.push_back(job.page);
        ASSERT_EQ(rest.size(), queued - 1);
        EXPECT_EQ(std::count(rest.begin(), rest.end(), &pages[9]), 0);
        if (queued == 12) { // with room in the ring the others keep their order too
            for (std::size_t i = 0; i < rest.size(); ++i) {
                // With page 9 gone, the pages after it move up by one: rest[8] is page 8 and
                // rest[9] is page 10.
                EXPECT_EQ(rest[i], &pages[i < 9 ? i : i + 1]);
            }
        }
    }
}

TEST(Container2007, NewStreamsStartAtLevelZero)
{
    TempFolder folder;
    ContainerPtr c = openContainer(make2007, folder.file("levels.zsf"), true, kPage);
    ASSERT_TRUE(c);
    // The container's own level is that of the default stream, and a stream opened by name does
    // not take it over.
    c->setLevel(7);
    EXPECT_EQ(c->level(), 7u);
    ZsfContainerStream* byDefault = nullptr;
    ASSERT_TRUE(ok(c->findStream(nullptr, 0, &byDefault)));
    EXPECT_EQ(byDefault->level(), 7u);
    ZsfContainerStream* named = nullptr;
    ASSERT_TRUE(ok(c->openStream(u"Named", nullptr, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &named, 0, 0, 0)));
    EXPECT_EQ(named->level(), 0u);
    // A level of 10 is not accepted, and the stream keeps the one it had.
    named->setLevel(10);
    EXPECT_EQ(named->level(), 0u);
    // An unnamed open by the id that no stream may have is refused.
    std::uint32_t none = 0xFFFFFFFFu;
    ZsfContainerStream* refused = nullptr;
    EXPECT_EQ(c->openStream(u"", &none, kZsfRead, ZsfDisposition::openExisting, &refused, 0, 0, 0),
              SystemError::invalidParameter);
    // The id 0 with an empty name is the default stream, the same object that the lookup without a
    // name gave.
    none = 0;
    EXPECT_TRUE(ok(c->openStream(u"", &none, kZsfRead, ZsfDisposition::openExisting, &refused, 0, 0, 0)));
    EXPECT_EQ(refused, byDefault);
}

// Stopping the workers does not wait long for a transfer that hangs on its file: the worker is let go, what was
// still queued is dropped, and workers started afterwards serve new requests while the old one still hangs.
TEST(Container2007, StoppingTheWorkersWaitsBrieflyForAHangingTransfer)
{
    using namespace kodb::container;
    // Unlike a plain gate, this one locks in each call that touches the memory, since the old
    // worker and the new ones may use it at the same time. The two counters tell the test how far
    // a write has come: entered rises before the wait, writes after it.
    struct GatedStream final : public ZsfClientStream
    {
        MemoryStream memory;
        std::mutex lock;
        std::condition_variable changed;
        bool open = true;
        int entered = 0;
        int writes = 0;
        ZsfStatus seek(std::uint64_t position) override
        {
            std::lock_guard held(lock);
            return memory.seek(position);
        }
        ZsfStatus read(void* buffer, std::size_t size) override
        {
            std::lock_guard held(lock);
            return memory.read(buffer, size);
        }
        ZsfStatus write(const void* data, std::size_t size) override
        {
            std::unique_lock held(lock);
            ++entered;
            changed.notify_all();
            // Waiting gives up the lock, so other calls go on meanwhile. The position is shared,
            // so the hanging write lands where its own seek put it only as long as no other
            // transfer moves it; the test starts none until it has ended.
            changed.wait(held, [&] { return open; });
            ++writes;
            changed.notify_all();
            return memory.write(data, size);
        }
        ZsfStatus truncateHere() override
        {
            std::lock_guard held(lock);
            return memory.truncateHere();
        }
        ZsfStatus size(std::uint64_t& out) override
        {
            std::lock_guard held(lock);
            return memory.size(out);
        }
        ZsfStatus flush() override { return SystemError::success; }
        void release() override {}
        void setOpen(bool value)
        {
            std::lock_guard held(lock);
            open = value;
            changed.notify_all();
        }
    } file;
    ContainerPtr c(createContainer2007());
    c->setHeaderOffset(128);
    ASSERT_TRUE(ok(c->openOnStream(&file, kZsfRead | kZsfWrite)));
    auto& container = static_cast<ZsfContainer2007&>(*c);
    // The writes of the open must be finished first; otherwise one of them could be the write that
    // hangs, and the counts taken next would not hold.
    flushIo();
    int before = 0, enteredBefore = 0;
    {
        std::lock_guard held(file.lock);
        before = file.writes;
        enteredBefore = file.entered;
        file.open = false;
    }
    const std::uint8_t bytes[16] = {1, 2, 3};
    // The first write tells when its worker is done with the container, so that the container outlives it.
    auto firstDone = std::make_shared<Event>();
    {
        ZsfIoRequest first;
        first.kind = ZsfIoRequest::write;
        first.container = &container;
        first.offset = 128;
        // The request shares ownership of its data, so the bytes stay valid for the hanging worker
        // however long it takes.
        first.writeData = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + sizeof bytes);
        first.doneEvent = firstDone;
        postIo(std::move(first));
    }
    // Were this one carried out, the memory would grow to 4096 + 16 bytes; the size check at the
    // end relies on that.
    ASSERT_TRUE(ok(writeAsync(container, 4096, bytes, sizeof bytes))); // still queued when the workers stop
    {
        // The worker has begun the first write and hangs in it.
        std::unique_lock held(file.lock);
        ASSERT_TRUE(file.changed.wait_for(held, std::chrono::seconds(5), [&] { return file.entered > enteredBefore; }));
    }
    // Run on another thread so that the time it takes can be measured.
    auto stopping = std::async(std::launch::async, [] { detachWorkers(); });
    const bool stoppedSoon = stopping.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // If stopping does wait for the transfer, the gate is opened so that the next line can return;
    // the test then fails instead of hanging.
    if (!stoppedSoon)
        file.setOpen(true);
    stopping.wait();
    EXPECT_TRUE(stoppedSoon);
    // New workers serve requests while the old one still hangs.
    ASSERT_TRUE(ok(attachWorkers()));
    flushIo();
    file.setOpen(true);
    {
        std::unique_lock held(file.lock);
        ASSERT_TRUE(file.changed.wait_for(held, std::chrono::seconds(5), [&] { return file.writes > before; }));
    }
    flushIo();
    // The old worker still uses the container after its write. Only when the event is set may the
    // container be destroyed.
    firstDone->wait();
    {
        std::lock_guard held(file.lock);
        EXPECT_EQ(file.memory.bytes.size(), 128u + sizeof bytes); // the queued write was dropped
    }
    c.reset();
}

// A stored stream's pages at 0 and three pages on read back with a hole record for each page between them; a
// section map whose first page is wrecked is read from its second.
TEST(Container2007, SectionMapKeepsHolesAndHasASecondCopy)
{
    using namespace kodb::container;
    TempFolder folder;
    const auto path = folder.file("sections.zsf");
    constexpr std::uint32_t kSmall = 4096;
    const auto data = drawingBytes(100, 3);
    {
        ContainerPtr c = openContainer(make2007, path, true, kSmall);
        ASSERT_TRUE(c);
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        ASSERT_TRUE(
            ok(c->openStream(u"Stored", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 1, kSmall, 0)));
        // The stream gets 100 bytes in page 0 and 100 at 3 * 4096 = 12288, which makes it 12388
        // bytes long with pages 1 and 2 never written.
        ASSERT_TRUE(ok(stream->write(data.data(), 100)));
        ASSERT_TRUE(ok(stream->seek(3 * kSmall, 0)));
        ASSERT_TRUE(ok(stream->write(data.data(), 100)));
        ASSERT_TRUE(ok(c->close()));
    }
    std::uint64_t firstCopy = 0, secondCopy = 0, copySize = 0;
    {
        ContainerPtr c = openContainer(make2007, path, false, kSmall);
        ASSERT_TRUE(c);
        ZsfContainerStream* found = nullptr;
        ASSERT_TRUE(ok(c->findStream(u"Stored", 0, &found)));
        const auto& stream = static_cast<const ZsfStream2007&>(*found);
        // A page record without a file node is a hole. The list still has one entry for each page,
        // so a page's index follows from its place in the list.
        std::vector<bool> stored;
        for (const ZsfStreamPage* page = stream.mHead; page; page = page->next)
            stored.push_back(page->fileNode != nullptr);
        EXPECT_EQ(stored, (std::vector<bool>{true, false, false, true}));
        auto& container = static_cast<ZsfContainer2007&>(*c);
        ASSERT_TRUE(container.mSectionMapPages[0]);
        ASSERT_TRUE(container.mSectionMapPages[1]);
        // The places are noted here, and the container closes at the end of the block before the
        // file is changed.
        firstCopy = container.mOrigin + container.mSectionMapPages[0]->offset;
        secondCopy = container.mOrigin + container.mSectionMapPages[1]->offset;
        copySize = container.mSectionMapPages[0]->size;
    }
    auto bytes = readWholeFile(path);
    ASSERT_GE(bytes.size(), firstCopy + copySize);
    std::fill_n(bytes.begin() + std::ptrdiff_t(firstCopy), copySize, std::uint8_t(0xA5));
    writeWholeFile(path, bytes);
    ContainerPtr c = openContainer(make2007, path, false, kSmall);
    ASSERT_TRUE(c);
    ZsfContainerStream* found = nullptr;
    ASSERT_TRUE(ok(c->findStream(u"Stored", 0, &found)));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(ok(readStream(found, back)));
    ASSERT_EQ(back.size(), 3 * kSmall + 100);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin() + 3 * kSmall));
    EXPECT_TRUE(std::all_of(back.begin() + 100, back.begin() + 3 * kSmall, [](std::uint8_t b) { return b == 0; }));
    // Closed before the file is rewritten. The bytes in memory still contain the wrecked first
    // copy, so wrecking the second leaves none.
    c.reset();
    // With both copies wrecked nothing opens.
    std::fill_n(bytes.begin() + std::ptrdiff_t(secondCopy), copySize, std::uint8_t(0xA5));
    writeWholeFile(path, bytes);
    ZsfStatus status = SystemError::success;
    EXPECT_FALSE(openContainer(make2007, path, false, kSmall, &status));
    EXPECT_EQ(status, SystemError::fileCorrupt);
}

namespace {

// Lowest byte first, like storeWords, but for one word at any byte position.
void putWord(std::uint8_t* at, std::uint64_t v)
{
    for (int b = 0; b < 8; ++b)
        at[b] = std::uint8_t(v >> (8 * b));
}

// A header block made from the format's description: the record stored as it is (-272), two units in the 717 coded
// bytes. The record's own stamp is W; word 31 carries the stamp given apart.
std::vector<std::uint8_t> handMadeHeaderBlock(const kodb::container::ZsfContainer2007& c, std::uint32_t w,
                                              std::uint32_t carried)
{
    using namespace kodb::container;
    std::uint8_t record[272] = {};
    putWord(record, 112);
    putWord(record + 8 * 29, kVersion2007);
    putWord(record + 8 * 30, w);
    putWord(record + 8 * 31, embedStamp(0x0123456789ABCDEFull, carried));
    // Word 33 is still zero when the checksum is computed, because the call is evaluated before
    // its result is stored.
    putWord(record + 8 * 33, crc64Header(headerCrcSeed(272), record, 272));
    const std::uint64_t seed = 0x1122334455667788ull;
    std::uint8_t pair[16];
    putWord(pair, seed);
    // The seed rotated left by its value modulo 32. Here that is 8, giving 0x2233445566778811. A
    // seed that is a multiple of 32 must not be used: the right shift would then be by 64, which
    // is undefined.
    putWord(pair + 8, (seed << (seed % 32)) | (seed >> (64 - seed % 32)));
    std::uint8_t unit[32 + 272];
    putWord(unit, crc64Header(containerCrcSeed(16, 0), pair, 16));
    putWord(unit + 8, seed);
    // Covers the finished record with its own checksum in word 33, so it has to be computed after
    // that word is set.
    putWord(unit + 16, crc64Header(headerCrcSeed(272), record, 272));
    putWord(unit + 24, std::uint64_t(-272));
    std::memcpy(unit + 32, record, 272);
    std::uint8_t data[717] = {};
    // Two units of 304 bytes fill 608 of the 717; a third would need 912.
    std::memcpy(data, unit, sizeof unit);
    std::memcpy(data + sizeof unit, unit, sizeof unit);
    std::vector<std::uint8_t> block(1024, 0);
    encodeInterleaved(systemCodec(), c.mPadPool, data, sizeof data, block.data());
    return block;
}

} // namespace

// A record whose stamp is not the one that its random word carries is refused; with a stamp of 0 the word is not
// asked.
TEST(Container2007, HeaderRecordsStampMustMatchItsRandomWord)
{
    using namespace kodb::container;
    MemoryStream memory;
    ContainerPtr c(createContainer2007());
    c->setHeaderOffset(128);
    ASSERT_TRUE(ok(c->openOnStream(&memory, kZsfRead | kZsfWrite)));
    auto& container = static_cast<ZsfContainer2007&>(*c);
    std::lock_guard lock(container.mLock);
    // No worker may be writing to the memory while the test resizes and fills the vector directly.
    flushIo();
    struct Case
    {
        std::uint32_t w, carried;
        // The stamps agree, differ in the lowest bit, and differ with the record's own stamp at 0;
        // only the second is refused.
        bool reads;
    } cases[] = {{0x2A5, 0x2A5, true}, {0x2A5, 0x2A4, false}, {0, 0x155, true}};
    for (const Case& k : cases) {
        const auto block = handMadeHeaderBlock(container, k.w, k.carried);
        // The block is placed at 8192, away from the header at 128. Taking the larger size keeps
        // later rounds from shrinking the memory.
        memory.bytes.resize(std::max<std::size_t>(memory.bytes.size(), 8192 + block.size()));
        std::copy(block.begin(), block.end(), memory.bytes.begin() + 8192);
        ZsfFileHeader2007 record{};
        const ZsfStatus read = container.readHeaderBlock(8192, record);
        EXPECT_EQ(ok(read), k.reads) << k.w << " " << k.carried;
        if (k.reads) {
            EXPECT_EQ(record[30], k.w);
        }
    }
    memory.bytes.resize(0);
    // With the memory emptied, the close must not try to store anything.
    container.mModified = false;
}

// A new container's section map holds the default stream alone: one descriptor, its empty name, no entries.
TEST(Container2007, AnEmptyContainersSectionMapHoldsOneDescriptor)
{
    using namespace kodb::container;
    TempFolder folder;
    const auto path = folder.file("empty-map.zsf");
    {
        ContainerPtr c = openContainer(make2007, path, true, kPage);
        ASSERT_TRUE(c);
        auto& container = static_cast<ZsfContainer2007&>(*c);
        // Held for this block only; it is released before the container closes and writes its maps
        // in the normal way.
        std::lock_guard lock(container.mLock);
        std::array<std::uint64_t, 9> record{};
        ASSERT_TRUE(ok(container.writeSectionMap(record)));
        flushIo();
        EXPECT_EQ(record[0], 1u);       // streams
        EXPECT_EQ(record[5], 64u + 2u); // the descriptor and the name's terminator
    }
    ContainerPtr c = openContainer(make2007, path, false, kPage);
    ASSERT_TRUE(c);
    ZsfStatistics statistics;
    ASSERT_TRUE(ok(c->getStatistics(&statistics)));
    EXPECT_EQ(statistics.streamCount, 1u);
    // Starts at 1 so that the expected 0 has to come from the call.
    std::uint64_t size = 1;
    ASSERT_TRUE(ok(c->getSize(&size)));
    EXPECT_EQ(size, 0u);
}
