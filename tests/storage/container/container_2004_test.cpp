/*
 * Exercises the 2004 container format through the shared fixture helpers and checks its building
 * blocks directly: the 108-byte header codec, the memory block compressor and salvage. Most tests
 * create a container in a fresh temporary folder, write through the container or one of its
 * streams, commit or close, then inspect statistics, raw file bytes or a reopened container.
 * Damage tests edit the bytes of a closed file and expect either an error or salvaged data. Layout
 * numbers recur throughout: the caller's area fills bytes 0 to 127, the header starts at 128, and
 * pages start at 256.
 */
#include "container_fixture.h"
#include "storage/container/container_2004.h"

#include <kodb/storage/container/memory_compress.h>

#include <cstring>
#include <zlib.h>

using namespace containertest;

namespace {

// Handed to the fixture helpers, which can then build a new container of this format whenever they
// need one.
const Factory make2004 = [] { return createContainer2004(); };
constexpr std::uint32_t kPage = 29696;

} // namespace

TEST(ZsfContainer2004, AgreesWithAPlainModel)
{
    // Small pages make page boundaries frequent, so they get four seeds; the large page size gets
    // a single, shorter run.
    for (unsigned seed = 1; seed <= 4; ++seed)
        runModel(make2004, 1024, seed, 400);
    runModel(make2004, kPage, 9, 150);
}

TEST(ZsfContainer2004, EmptyFileHoldsAnEmptyContainerAndBothHeaderCopiesMatch)
{
    TempFolder folder;
    const auto path = folder.file("empty.zsf");
    ContainerPtr c = openContainer(make2004, path, true, kPage);
    ASSERT_TRUE(c);
    // Starts at 1 so that the zero expected below can only come from getSize itself.
    std::uint64_t size = 1;
    ASSERT_TRUE(ok(c->getSize(&size)));
    EXPECT_EQ(size, 0u);
    const auto data = drawingBytes(5000, 3);
    ASSERT_TRUE(ok(c->write(data.data(), std::uint32_t(data.size()))));
    ASSERT_TRUE(ok(c->close()));
    // The container reports 0 here although the header lies at byte 128 of the file, so this value
    // is not an offset from the start of the file.
    EXPECT_EQ(c->headerOffset(), 0);
    auto bytes = readWholeFile(path);
    // Stops the test if the file is too short for the iterator arithmetic below: 256 bytes before
    // the pages plus a 108-byte header copy at the end.
    ASSERT_GT(bytes.size(), 256u + 108u);
    // The first header fills bytes 128 to 235 (128 + 108 = 236). The copy must match it byte for
    // byte, in its encoded form.
    EXPECT_TRUE(std::equal(bytes.begin() + 128, bytes.begin() + 236, bytes.end() - 108));
    kodb::container::Header2004 header;
    ASSERT_TRUE(ok(kodb::container::decodeHeader2004(bytes.data() + bytes.size() - 108, header)));
    // The stored copy offset counts from the start of the file, unlike page addresses, which count
    // from byte 256.
    EXPECT_EQ(std::uint64_t(header.headerCopyOffset), bytes.size() - 108);

    // Two more commits leave one copy, at the end.
    c = openContainer(make2004, path, true, kPage);
    ASSERT_TRUE(c);
    ASSERT_TRUE(ok(c->write(data.data(), 10)));
    ASSERT_TRUE(ok(c->commit()));
    ASSERT_TRUE(ok(c->write(data.data(), 10)));
    // Close commits what is still pending, so it counts as the second of the two commits.
    ASSERT_TRUE(ok(c->close()));
    bytes = readWholeFile(path);
    ASSERT_TRUE(ok(kodb::container::decodeHeader2004(bytes.data() + bytes.size() - 108, header)));
    EXPECT_EQ(std::uint64_t(header.headerCopyOffset), bytes.size() - 108);

    // A damaged copy at the end does not matter to a normal open; a wrong kind at the start does.
    bytes.back() ^= 0x40;
    writeWholeFile(path, bytes);
    EXPECT_TRUE(openContainer(make2004, path, false, kPage));
    header.pagesEnd += 0;
    std::uint8_t block[108];
    kodb::container::encodeHeader2004(header, block);
    block[20] ^= 0x01 ^ kodb::container::scrambleSequence2004()[20] ^ kodb::container::scrambleSequence2004()[20];
    EXPECT_FALSE(ok(kodb::container::decodeHeader2004(block, header)));
    // A block of another kind or size is refused even when its CRC is right.
    for (auto field : {&kodb::container::Header2004::headerKind, &kodb::container::Header2004::headerSize}) {
        kodb::container::Header2004 other;
        // A default header carries kind 4 and size 108, so these become 5 and 109 in turn.
        // Encoding computes the CRC over the changed value, which leaves the field check as the
        // only thing that can refuse the block.
        other.*field += 1;
        kodb::container::encodeHeader2004(other, block);
        EXPECT_EQ(kodb::container::decodeHeader2004(block, other), SystemError::fileCorrupt);
    }
}

TEST(ZsfContainer2004, InterfaceRules)
{
    TempFolder folder;
    ContainerPtr c = openContainer(make2004, folder.file("rules.zsf"), true, kPage);
    ASSERT_TRUE(c);
    // The second argument picks the origin: 0 is the start and 2, used further down, is the end. 3
    // is outside the range.
    EXPECT_EQ(c->seek(0, 3), SystemError::invalidParameter);
    EXPECT_EQ(c->seek(-1, 0), SystemError::negativeSeek);
    std::uint8_t raw[40] = {};
    // Raw writes must end within the caller's area of 128 bytes. 100 + 40 = 140 would run into the
    // header, while 100 + 28 = 128 just fits.
    EXPECT_EQ(c->writeRaw(raw, 40, 100), SystemError::invalidParameter);
    EXPECT_TRUE(ok(c->writeRaw(raw, 28, 100)));
    // An open container refuses a second open before the path matters, so the answer is busy and
    // not a complaint about the missing file.
    EXPECT_EQ(c->open(u"/nowhere", kZsfRead, 0, 3, 0), SystemError::busy);

    ZsfContainerStream* stream = nullptr;
    std::uint32_t id = 0;
    ASSERT_TRUE(ok(c->openStream(u"A", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
    const std::uint32_t first = id;
    // A wrong number on purpose: when the name is taken, the call must overwrite it with the id of
    // the stream that already has that name.
    id = 99;
    EXPECT_EQ(c->openStream(u"A", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0),
              SystemError::alreadyExists);
    EXPECT_EQ(id, first);
    // No stream B exists, yet asking for read access alone gives accessDenied. The access check
    // therefore comes before the lookup, and only the next call, with both rights, gets as far as
    // notFound.
    EXPECT_EQ(c->openStream(u"B", &id, kZsfRead, ZsfDisposition::openExisting, &stream, 0, 0, 0),
              SystemError::accessDenied);
    EXPECT_EQ(c->openStream(u"B", &id, kZsfRead | kZsfWrite, ZsfDisposition::openExisting, &stream, 0, 0, 0),
              SystemError::notFound);
    // The id is an input as well as an output when a stream is created. The 7 set here shows up in
    // the name the stream reports.
    id = 7;
    ASSERT_TRUE(ok(c->openStream(u"", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
    EXPECT_EQ(std::u16string(stream->name()), u"STREAM7");
    ASSERT_TRUE(ok(c->openStream(u"C", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
    // The call for C went in with an id that was already in use, so it has to come back with a
    // higher one instead of sharing 7.
    EXPECT_GE(id, 8u);
    stream->setLevel(5);
    // A level out of range is ignored without an error and the earlier 5 stays in force.
    stream->setLevel(10);
    EXPECT_EQ(stream->level(), 5u);
    EXPECT_EQ(c->openStream(u"D", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0x2000000, 0),
              SystemError::invalidParameter);
    // 64 characters is already too long for a stream name, and creation is refused rather than the
    // name cut.
    const std::u16string longName(64, u'x');
    EXPECT_EQ(c->openStream(longName.c_str(), &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0),
              SystemError::invalidParameter);
    // One byte far out: the size follows it, the rest reads as zeros, one page is stored.
    ASSERT_TRUE(ok(c->openStream(u"Sparse", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
    // Seeking past the end is allowed and does not change the size by itself; the write does. One
    // byte at offset 1000000 gives a size of 1000001.
    ASSERT_TRUE(ok(stream->seek(1000000, 0)));
    const std::uint8_t one = 0x5A;
    ASSERT_TRUE(ok(stream->write(&one, 1)));
    std::uint64_t size = 0;
    ASSERT_TRUE(ok(stream->getSize(&size)));
    EXPECT_EQ(size, 1000001u);
    // The space taken in the file is asked for after the commit, when the page has been written.
    ASSERT_TRUE(ok(c->commit()));
    ZsfStreamInfo info;
    ASSERT_TRUE(ok(stream->getInfo(&info)));
    EXPECT_GT(info.fileBytes, 0u);
    // 29696 / 8 = 3712 bytes: a page holding a single nonzero byte must shrink well below its full
    // size, and the empty stretch before it must cost nothing.
    EXPECT_LT(info.fileBytes, kPage / 8);
    // A read across the end gives what there is and the end.
    ASSERT_TRUE(ok(stream->seek(-10, 2)));
    std::uint8_t buffer[100];
    // In: the room in the buffer. Out: the number of bytes delivered, which is valid even though
    // the status is handleEof.
    std::uint32_t length = 100;
    EXPECT_EQ(stream->read(buffer, length), SystemError::handleEof);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(buffer[9], one);
}

TEST(ZsfContainer2004, ZeroPagesTakeNoSpaceAndRewritesKeepTheirPlace)
{
    TempFolder folder;
    const auto path = folder.file("zero.zsf");
    ContainerPtr c = openContainer(make2004, path, true, 4096);
    ASSERT_TRUE(c);
    std::vector<std::uint8_t> zeros(4096 * 4, 0);
    ASSERT_TRUE(ok(c->write(zeros.data(), std::uint32_t(zeros.size()))));
    ASSERT_TRUE(ok(c->commit()));
    ZsfStatistics statistics;
    ASSERT_TRUE(ok(c->getStatistics(&statistics)));
    // The stream size still counts all four zero pages, 16384 bytes, although none of them is
    // stored.
    EXPECT_EQ(statistics.streamBytes, zeros.size());
    // Baseline for the next step: with only zero pages written, the pages counted here are those
    // of the container's own maps.
    const std::uint32_t mapPagesOnly = statistics.pageCount;
    auto data = drawingBytes(4096, 5);
    ASSERT_TRUE(ok(c->seek(0, 0)));
    ASSERT_TRUE(ok(c->write(data.data(), 4096)));
    ASSERT_TRUE(ok(c->commit()));
    ASSERT_TRUE(ok(c->getStatistics(&statistics)));
    EXPECT_EQ(statistics.pageCount, mapPagesOnly + 2); // the page and the section map
    ZsfStreamInfo before, after;
    ASSERT_TRUE(ok(c->getStreamInfo(0, &before)));
    // A single changed bit forces the page to be written again. Equal fileBytes before and after
    // shows that the new version took no additional room.
    data[100] ^= 1;
    ASSERT_TRUE(ok(c->seek(0, 0)));
    ASSERT_TRUE(ok(c->write(data.data(), 4096)));
    ASSERT_TRUE(ok(c->commit()));
    ASSERT_TRUE(ok(c->getStreamInfo(0, &after)));
    EXPECT_EQ(before.fileBytes, after.fileBytes);
    EXPECT_EQ(c->getStreamInfo(5, &after), SystemError::invalidParameter);
}

TEST(ZsfContainer2004, TheSameWritesGiveTheSameFile)
{
    expectRepeatableFiles(make2004, 4096);
}

TEST(ZsfContainer2004, FlippedBytesGiveTheRightDataOrAnError)
{
    // In the pages and maps every flip is seen; only slack and filler bytes go unnoticed.
    flipEveryWhere(make2004, 4096, 128, 600, 150);
}

TEST(ZsfContainer2004, EveryFailedWriteIsReported)
{
    failEachWrite(make2004, 4096, kodb::platform::FileOperation::write);
    // A flush can fail after every write has succeeded, so it needs a run of its own.
    failEachWrite(make2004, 4096, kodb::platform::FileOperation::flush);
}

TEST(ZsfContainer2004, FailedPagesAreNotCached)
{
    TempFolder folder;
    const auto path = folder.file("page.zsf");
    const Model model = writeSample(make2004, path, 4096);
    auto bytes = readWholeFile(path);
    // Damage the middle of the first data page (the pages start at 256).
    bytes[256 + 32 + 40] ^= 0xFF;
    writeWholeFile(path, bytes);
    // Opening still works because the damage is inside a data page, which is checked when it is
    // read and not at open.
    ContainerPtr c = openContainer(make2004, path, false, 4096);
    ASSERT_TRUE(c);
    int failures = 0;
    // Both reads go through the same open container. If the bad page stayed in the cache after the
    // first failure, the second read would be served from there and the count would be 1 instead
    // of 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool same = false;
        failures += !ok(readAll(*c, model, same));
    }
    EXPECT_EQ(failures, 2);
}

TEST(ZsfContainer2004, SalvageCopiesFromTheHeaderCopy)
{
    TempFolder folder;
    const auto path = folder.file("broken.zsf"), out = folder.file("salvaged.zsf");
    const Model model = writeSample(make2004, path, 4096);
    auto bytes = readWholeFile(path);
    // Byte 50 of the header lies inside the 64-bit pagesEnd field at 44 to 51, so the CRC no
    // longer fits. The copy at the end of the file is left alone, which is what salvage needs.
    bytes[128 + 50] ^= 0x10; // the header at H
    writeWholeFile(path, bytes);
    // A normal open looks at the first header only and does not fall back on the copy; that is
    // left to salvage.
    ASSERT_FALSE(openContainer(make2004, path, false, 4096));

    kodb::platform::File source, output;
    ASSERT_TRUE(ok(source.open(wide(path), kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                               kodb::platform::FileDisposition::openExisting)));
    ASSERT_TRUE(ok(output.open(wide(out), kodb::platform::FileAccess::readWrite, kodb::platform::FileShare::none,
                               kodb::platform::FileDisposition::createAlways)));
    std::vector<std::int32_t> codes;
    // The lambda captures nothing so that it can be passed as a plain callback; the list of codes
    // reaches it through the context pointer. Returning 0 lets the salvage run on.
    auto callback = [](void* context, std::int32_t code, std::int32_t) -> std::int32_t {
        static_cast<std::vector<std::int32_t>*>(context)->push_back(code);
        return 0;
    };
    // 128 tells salvage where the header belongs in the source. A return of 0 is success, and
    // -1028 must be the one code reported when the first header is bad and the copy is used.
    ASSERT_EQ(salvageContainer(&source, &output, 128, callback, &codes), 0);
    EXPECT_EQ(codes, std::vector<std::int32_t>{-1028});
    // The output was opened with no sharing, so it has to be closed before the container can open
    // the same file.
    ASSERT_TRUE(ok(output.close()));
    ContainerPtr c = openContainer(make2004, out, false, 4096);
    ASSERT_TRUE(c);
    bool same = false;
    ASSERT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same);
    // The caller's area came along.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 128, readWholeFile(out).begin()));
}

TEST(ZsfContainer2004, SalvageRefusesWhatItCannotUse)
{
    TempFolder folder;
    const auto path = folder.file("maps.zsf"), out = folder.file("out.zsf");
    writeSample(make2004, path, 4096);
    auto bytes = readWholeFile(path);
    kodb::container::Header2004 header;
    ASSERT_TRUE(ok(kodb::container::decodeHeader2004(bytes.data() + 128, header)));
    // The header is sound but its page map is not: nothing to salvage from.
    bytes[256 + header.pageMapAddress + 25] ^= 0xFF;
    writeWholeFile(path, bytes);
    kodb::platform::File source, output;
    ASSERT_TRUE(ok(source.open(wide(path), kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                               kodb::platform::FileDisposition::openExisting)));
    ASSERT_TRUE(ok(output.open(wide(out), kodb::platform::FileAccess::readWrite, kodb::platform::FileShare::none,
                               kodb::platform::FileDisposition::createAlways)));
    // The callback may be null, in which case only the return value tells the outcome.
    EXPECT_EQ(salvageContainer(&source, &output, 128, nullptr, nullptr), 1392);
}

TEST(ZsfContainer2004, OutOfRangePageNumbersAreRefused)
{
    TempFolder folder;
    const auto path = folder.file("ids.zsf");
    writeSample(make2004, path, 4096);
    auto bytes = readWholeFile(path);
    kodb::container::Header2004 header;
    ASSERT_TRUE(ok(kodb::container::decodeHeader2004(bytes.data() + 128, header)));
    // Both values are too small for the pages the header claims. With a pageCount of 12, a
    // maxPageId of 11 would be refused, and so would -1.
    for (std::int32_t maxPageId : {std::int32_t(header.pageCount) - 1, -1}) {
        kodb::container::Header2004 changed = header;
        changed.maxPageId = maxPageId;
        std::uint8_t block[108];
        kodb::container::encodeHeader2004(changed, block);
        // Encoding gave the block a matching CRC, so the open can only fail on the range of the
        // page number. The untouched copy at the end does not rescue it.
        std::copy(block, block + 108, bytes.begin() + 128);
        writeWholeFile(path, bytes);
        // Starts as success so that fileCorrupt can only have been put there by the failed open.
        ZsfStatus status = SystemError::success;
        EXPECT_FALSE(openContainer(make2004, path, false, 4096, &status));
        EXPECT_EQ(status, SystemError::fileCorrupt);
    }
}

TEST(MemoryCompress, BlocksRoundTripAndRejectDamage)
{
    const char text[] = "0123456789";
    std::uint32_t size = 0;
    // With a null destination the call only reports the size needed: 10 bytes of text plus 16
    // bytes in front of them make 26.
    KoDbMemoryCompress(text, 10, nullptr, size);
    EXPECT_EQ(size, 26u);
    std::vector<std::uint8_t> block(26);
    KoDbMemoryCompress(text, 10, block.data(), size);
    EXPECT_EQ(size, 26u);
    EXPECT_EQ(block[12], 0); // stored, compression would not pay

    const auto data = drawingBytes(20000, 6);
    KoDbMemoryCompress(data.data(), std::uint32_t(data.size()), nullptr, size);
    block.resize(size);
    KoDbMemoryCompress(data.data(), std::uint32_t(data.size()), block.data(), size);
    ASSERT_LT(size, data.size());
    std::uint32_t full = 0;
    // Decompression follows the same two-step pattern: a null destination yields the full size,
    // here 20000, and the second call fills the buffer.
    KoDbMemoryDecompress(block.data(), size, nullptr, full);
    EXPECT_EQ(full, data.size());
    std::vector<std::uint8_t> back(full);
    KoDbMemoryDecompress(block.data(), size, back.data(), full);
    EXPECT_EQ(back, data);
    auto damaged = block;
    damaged[0] ^= 1;
    // Failure is signalled through the size, which comes back as 0 both for a changed byte and for
    // a block cut short by 100 bytes.
    KoDbMemoryDecompress(damaged.data(), size, back.data(), full);
    EXPECT_EQ(full, 0u);
    KoDbMemoryDecompress(block.data(), size - 100, back.data(), full);
    EXPECT_EQ(full, 0u);
}

TEST(Container2004, PageTransformsRoundTrip)
{
    transformRoundTrip(make2004);
}

TEST(Container2004, RawPagesAndDirectAddressing)
{
    TempFolder folder;
    ContainerPtr c = openContainer(make2004, folder.file("raw.zsf"), true, 1024);
    ASSERT_TRUE(c);
    ZsfContainerStream* stream = nullptr;
    std::uint32_t id = 0;
    // The 1 after the stream pointer asks for a stored stream, whose pages lie in the file
    // uncompressed. That is why the raw page can be compared directly with the data below.
    ASSERT_TRUE(ok(c->openStream(u"Plain", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 1, 0, 0)));
    const auto data = drawingBytes(3000, 4);
    ASSERT_TRUE(ok(stream->write(data.data(), std::uint32_t(data.size()))));
    ASSERT_TRUE(ok(c->commit()));
    const std::uint8_t* raw = nullptr;
    std::uint32_t size = 0;
    // nextPage takes the stream offset of the page wanted, and it must fall on a page boundary: 0
    // is accepted, 1 is refused.
    std::uint64_t offset = 0;
    ASSERT_TRUE(ok(stream->nextPage(&raw, &size, &offset)));
    ASSERT_EQ(size, 1024u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1024, raw));
    offset = 1;
    EXPECT_EQ(stream->nextPage(&raw, &size, &offset), SystemError::invalidParameter);
    // In: a position in the stream, here inside the first page. Out: the matching offset in the
    // file. Salvage tests below use the result to damage a chosen page.
    std::uint64_t position = 10;
    ASSERT_TRUE(ok(stream->pageFileOffset(&position)));
    // A page of a stored stream, addressed directly, is rewritten in its place.
    std::vector<std::uint8_t> zeros(1024, 0);
    ASSERT_TRUE(ok(stream->seek(0, 0)));
    ASSERT_TRUE(ok(stream->write(zeros.data(), 1024)));
    EXPECT_TRUE(ok(c->commit()));
}

TEST(Container2004, FarWritesStaySmall)
{
    TempFolder folder;
    ContainerPtr c = openContainer(make2004, folder.file("far.zsf"), true, 4096);
    ASSERT_TRUE(c);
    // The cast comes before the shift because 1 << 40 does not fit an int. The offset lies
    // 268435456 pages of 4096 bytes into the stream, so the test is only practical if the gap
    // costs no work or memory per page.
    ASSERT_TRUE(ok(c->seek(std::int64_t(1) << 40, 0)));
    const std::uint8_t byte = 0x42;
    ASSERT_TRUE(ok(c->write(&byte, 1)));
    ASSERT_TRUE(ok(c->seek(5, 0)));
    // Truncate cuts at the current position, so the far page goes away and the size becomes 5,
    // although bytes 0 to 4 were never written.
    ASSERT_TRUE(ok(c->truncate()));
    std::uint64_t size = 0;
    ASSERT_TRUE(ok(c->getSize(&size)));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(ok(c->close()));
}

namespace {

// Opens both files, salvages from a header expected at byte 128 and appends each reported code to
// the caller's list. The list is not cleared here, so callers that reuse it do that first. The
// File objects end with the function, before the caller opens the output again.
std::int32_t salvageFile(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::vector<std::int32_t>& codes)
{
    kodb::platform::File source, output;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a number.
    EXPECT_TRUE(ok(source.open(wide(from), kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                               kodb::platform::FileDisposition::openExisting)));
    EXPECT_TRUE(ok(output.open(wide(to), kodb::platform::FileAccess::readWrite, kodb::platform::FileShare::none,
                               kodb::platform::FileDisposition::createAlways)));
    auto callback = [](void* context, std::int32_t code, std::int32_t) -> std::int32_t {
        static_cast<std::vector<std::int32_t>*>(context)->push_back(code);
        return 0;
    };
    return salvageContainer(&source, &output, 128, callback, &codes);
}

} // namespace

TEST(Container2004, SalvageCodes)
{
    TempFolder folder;
    const auto path = folder.file("source.zsf"), out = folder.file("copy.zsf");
    // A container marked as not to be copied.
    {
        ContainerPtr c = openContainer(make2004, path, true, 4096);
        ASSERT_TRUE(c);
        ASSERT_TRUE(ok(c->write("abc", 3)));
        (void)c->setFlags(1, 1);
        ASSERT_TRUE(ok(c->close()));
    }
    std::vector<std::int32_t> codes;
    // A refusal for the mark comes back as the return value itself, unlike the codes that go
    // through the callback.
    EXPECT_EQ(salvageFile(path, out, codes), -1026);

    // A stream with one damaged page comes out with zeros over the pieces of that page only.
    std::filesystem::remove(path);
    const Model model = writeSample(make2004, path, 4096);
    auto bytes = readWholeFile(path);
    // Opened only to learn where the second page of the stream lies in the file.
    ContainerPtr probe = openContainer(make2004, path, false, 4096);
    ZsfContainerStream* objects = nullptr;
    ASSERT_TRUE(ok(probe->findStream(u"KoDb:Objects", 0, &objects)));
    std::uint64_t place = 4096; // the second page
    ASSERT_TRUE(ok(objects->pageFileOffset(&place)));
    // Lets go of the file before it is rewritten. The stream pointer came from this container, so
    // it is not used again until findStream on the salvaged one sets it.
    probe.reset();
    bytes[place + 5] ^= 0xFF;
    writeWholeFile(path, bytes);
    codes.clear();
    ASSERT_EQ(salvageFile(path, out, codes), 0);
    // One damaged page gives one code, and the salvage as a whole still returns 0.
    EXPECT_EQ(codes, std::vector<std::int32_t>{-1037});
    ContainerPtr c = openContainer(make2004, out, false, 4096);
    ASSERT_TRUE(c);
    ASSERT_TRUE(ok(c->findStream(u"KoDb:Objects", 0, &objects)));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(ok(readStream(objects, got)));
    const auto& want = model.at(u"KoDb:Objects");
    // The lost page must not shorten the stream. Equal sizes also keep the range comparisons below
    // within both buffers.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 4096, got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 4096, got.begin() + 8192, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(want.begin() + 8192, want.end(), got.begin() + 8192));

    // A header found one step away from where it belongs is reported and not used.
    c.reset();
    bytes = readWholeFile(path);
    // Builds a file of 128 bytes of caller's area, 128 zeros and then the header at 256 instead of
    // 128, filled with zeros up to 1024. Its last 108 bytes are zeros too, so no copy at the end
    // can step in.
    std::vector<std::uint8_t> moved(bytes.begin(), bytes.begin() + 128);
    moved.insert(moved.end(), 128, 0);
    moved.insert(moved.end(), bytes.begin() + 128, bytes.begin() + 236);
    moved.resize(1024, 0);
    writeWholeFile(path, moved);
    codes.clear();
    EXPECT_EQ(salvageFile(path, out, codes), 1392);
    ASSERT_FALSE(codes.empty());
    // Only the first code is fixed by this test; others may follow it.
    EXPECT_EQ(codes.front(), -1027);
}

TEST(ZsfContainer2004, HeaderFieldsStandWhereTheFileKeepsThem)
{
    kodb::container::Header2004 h;
    // Each field gets a value of its own, so two swapped fields would show. The 64-bit ones need
    // more than 32 bits and have different bytes, which also reveals a cut-off half or a wrong
    // byte order.
    h.rootGapId = -3, h.largestGapId = -4, h.smallestGapId = -5, h.firstNodeId = 6, h.lastNodeId = 7;
    h.pagesEnd = 0x0102030405LL, h.headerCopyOffset = 0x0A0B0C0D0ELL;
    h.gapCount = 11, h.pageCount = 12, h.pageMapId = 13, h.pageMapAddress = 0x1415161718LL;
    h.sectionMapId = 19, h.maxPageId = 20, h.maxGapId = 21;
    std::uint8_t block[108];
    kodb::container::encodeHeader2004(h, block);
    // The encoded block is XORed with this fixed sequence, and applying it a second time restores
    // the plain bytes.
    const auto& scramble = kodb::container::scrambleSequence2004();
    for (std::size_t i = 0; i < 108; ++i)
        block[i] ^= scramble[i];
    const auto at32 = [&](std::size_t at) { return kodb::loadLe32(block + at); };
    const auto at64 = [&](std::size_t at) { return kodb::loadLe64(block + at); };
    // Eleven characters and the closing zero make up the 12 bytes compared.
    EXPECT_EQ(std::memcmp(block, "KoFssFcAJMB", 12), 0);
    // Pairs of byte offset and expected 32-bit value. The offsets missing from the list, 44, 52
    // and 84, hold the 64-bit fields, and 104 holds the CRC, so together with the opening text all
    // 108 bytes are covered.
    const std::pair<std::size_t, std::uint32_t> words[] = {{12, 0},
                                                           {16, 108},
                                                           {20, 4},
                                                           {24, std::uint32_t(-3)},
                                                           {28, std::uint32_t(-4)},
                                                           {32, std::uint32_t(-5)},
                                                           {36, 6},
                                                           {40, 7},
                                                           {60, 11},
                                                           {64, 12},
                                                           {68, 32},
                                                           {72, 128},
                                                           {76, 64},
                                                           {80, 13},
                                                           {92, 19},
                                                           {96, 20},
                                                           {100, 21}};
    for (const auto& [at, value] : words)
        EXPECT_EQ(at32(at), value) << "at " << at;
    EXPECT_EQ(at64(44), 0x0102030405u);
    EXPECT_EQ(at64(52), 0x0A0B0C0D0Eu);
    EXPECT_EQ(at64(84), 0x1415161718u);
    const std::uint32_t crc = at32(104);
    // The CRC is computed with its own four bytes set to zero and over the plain block, before
    // scrambling. It therefore has to be read out first and then cleared.
    std::memset(block + 104, 0, 4);
    EXPECT_EQ(crc, std::uint32_t(crc32(0, block, 108)));
}

// Stream names are kept in the system code page (1252 unless set): a name with the euro sign reads back as it
// was, and a narrow name with a byte that stands for no character is refused.
TEST(ZsfContainer2004, StreamNamesTravelInTheSystemCodePage)
{
    TempFolder folder;
    const auto path = folder.file("names.zsf");
    const char16_t* name = u"Caf\u00E9 \u20AC";
    {
        ContainerPtr c = openContainer(make2004, path, true, kPage);
        ASSERT_TRUE(c);
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        ASSERT_TRUE(ok(c->openStream(name, &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
        const std::uint8_t byte = 7;
        ASSERT_TRUE(ok(stream->write(&byte, 1)));
        ASSERT_TRUE(ok(c->close()));
    }
    // Opened again so that the name has to come from the file and not from the memory of the
    // container that created it.
    ContainerPtr c = openContainer(make2004, path, false, kPage);
    ASSERT_TRUE(c);
    ZsfContainerStream* found = nullptr;
    ASSERT_TRUE(ok(c->findStream(name, 0, &found)));
    EXPECT_EQ(std::u16string(found->name()), name);
    ZsfContainerStream* narrow = nullptr;
    // In code page 1252 the bytes E9 and 80 are the accented e and the euro sign, so this narrow
    // name must lead to the very same stream object.
    ASSERT_TRUE(ok(c->findStreamA("Caf\xE9 \x80", 0, &narrow)));
    EXPECT_EQ(narrow, found);
    EXPECT_EQ(c->findStreamA("Caf\x81", 0, &narrow), SystemError::noUnicodeTranslation);
    // A name that translates but belongs to no stream gives notFound, a different answer from one
    // that cannot be translated.
    EXPECT_EQ(c->findStreamA("Absent", 0, &narrow), SystemError::notFound);
}

TEST(ZsfContainer2004, NamesTheCodePageLacksAreRefused)
{
    TempFolder folder;
    ContainerPtr c = openContainer(make2004, folder.file("refused.zsf"), true, kPage);
    ASSERT_TRUE(c);
    ZsfContainerStream* stream = nullptr;
    std::uint32_t id = 0;
    // U+0416 is a Cyrillic letter with no place in code page 1252. The name is refused when the
    // stream is created, before anything could be stored under a changed name.
    EXPECT_EQ(c->openStream(u"\u0416", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0),
              SystemError::invalidParameter);
}

namespace {

/// A transform that stores more than it is given (a trailer of its own), as a sealing transform would.
class TrailerTransform final : public KoFsStreamCallBack
{
public:
    // More than twice the page size of 4096 used below, so even a short last page becomes larger
    // than a full page once encoded.
    static constexpr std::size_t kTrailer = 9000;
    ZsfStatus encode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                     std::size_t& outSize) override
    {
        // Copies the input before adding the trailer, leaving the caller's page unchanged. The
        // pointer handed out refers to mBuffer and holds until the next encode or decode on this
        // object.
        mBuffer.assign(data, data + size);
        mBuffer.resize(size + kTrailer, 0xA5);
        out = mBuffer.data();
        outSize = mBuffer.size();
        return SystemError::success;
    }
    ZsfStatus decode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                     std::size_t& outSize) override
    {
        // Must come before the subtraction, which would wrap around for a shorter input. Exactly
        // 9000 bytes is valid and decodes to nothing.
        if (size < kTrailer)
            return SystemError::fileCorrupt;
        mBuffer.assign(data, data + size - kTrailer);
        out = mBuffer.data();
        outSize = mBuffer.size();
        return SystemError::success;
    }
    // Encode and decode each deliver their whole result at once, so nothing is left to finish.
    ZsfStatus finish() override { return SystemError::success; }

private:
    // Holds the latest result of either direction, so each call overwrites the one before.
    std::vector<std::uint8_t> mBuffer;
};

} // namespace

TEST(Container2004, PagesATransformEnlargesReadBack)
{
    TempFolder folder;
    const auto path = folder.file("sealed.zsf");
    // 10000 bytes give pages of 4096, 4096 and 1808 bytes, which the transform turns into 13096,
    // 13096 and 10808.
    const auto data = drawingBytes(10000, 6);
    // Declared ahead of both containers so that it outlives them, since they are given only its
    // address.
    TrailerTransform transform;
    {
        ContainerPtr c = openContainer(make2004, path, true, 4096);
        ASSERT_TRUE(c);
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        ASSERT_TRUE(ok(c->openStream(u"S", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 1, 0, 0)));
        // Set before the first write so that no page is stored without the trailer.
        stream->setTransform(&transform);
        ASSERT_TRUE(ok(stream->write(data.data(), std::uint32_t(data.size()))));
        ASSERT_TRUE(ok(c->close()));
    }
    ContainerPtr c = openContainer(make2004, path, false, 4096);
    ASSERT_TRUE(c);
    ZsfContainerStream* stream = nullptr;
    ASSERT_TRUE(ok(c->findStream(u"S", 0, &stream)));
    // The transform has to be attached again after opening and before the first read; otherwise
    // the enlarged pages would not be decoded.
    stream->setTransform(&transform);
    std::vector<std::uint8_t> back;
    const ZsfStatus read = readStream(stream, back);
    ASSERT_TRUE(ok(read)) << errorText(read);
    EXPECT_EQ(back, data);
}

// With no room for cached pages each load gives up the page before it, written first when it was changed.
TEST(ZsfContainer2004, ACacheLimitOfZeroStillWorks)
{
    TempFolder folder;
    const auto path = folder.file("nocache.zsf");
    constexpr std::uint32_t kSmall = 1024;
    // 5 * 1024 + 300 = 5420 bytes: five full pages and a sixth holding 300, so the page kept at
    // the end is a partial one.
    const auto data = drawingBytes(5 * kSmall + 300, 6);
    {
        ContainerPtr c = openContainer(make2004, path, true, kSmall);
        ASSERT_TRUE(c);
        c->setCacheLimit(0);
        ASSERT_TRUE(ok(c->write(data.data(), std::uint32_t(data.size()))));
        // Back over every page, changing a byte in each.
        for (std::uint32_t page = 0; page < 6; ++page) {
            // Offset 7 exists in every page, the short sixth included: 5 * 1024 + 7 = 5127 is
            // below 5420. Coming back to earlier pages means loading them from the file again
            // before changing them.
            ASSERT_TRUE(ok(c->seek(std::int64_t(page) * kSmall + 7, 0)));
            const std::uint8_t mark = std::uint8_t(page + 1);
            ASSERT_TRUE(ok(c->write(&mark, 1)));
        }
        ASSERT_TRUE(ok(c->close()));
    }
    auto expected = data;
    for (std::uint32_t page = 0; page < 6; ++page)
        expected[page * kSmall + 7] = std::uint8_t(page + 1);
    ContainerPtr c = openContainer(make2004, path, false, kSmall);
    ASSERT_TRUE(c);
    // The limit belongs to the container object and is set again here, so the single read below
    // crosses all six pages without a cache as well.
    c->setCacheLimit(0);
    std::vector<std::uint8_t> back(expected.size());
    std::uint32_t length = std::uint32_t(back.size());
    ASSERT_TRUE(ok(c->read(back.data(), length)));
    EXPECT_EQ(back, expected);
}
