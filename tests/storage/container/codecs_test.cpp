#include "storage/container/container_checks.h"
#include "storage/container/page_compression.h"
#include "storage/container/reed_solomon.h"

#include <kodb/platform/clock/clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

using namespace kodb::container;

namespace {

std::vector<std::uint8_t> drawingLike(std::size_t n, unsigned seed)
{
    // Records of a few kinds with small numbers, names and doubles: repetitive but not trivially so.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    const char* names[] = {"LAYER0", "CONTINUOUS", "Standard", "ByLayer", "KoDbLine"};
    while (out.size() < n) {
        const char* name = names[random() % 5];
        out.insert(out.end(), name, name + std::strlen(name));
        for (int i = 0; i < 3; ++i) {
            double value = double(random() % 1000) / 8.0;
            auto* bytes = reinterpret_cast<std::uint8_t*>(&value);
            out.insert(out.end(), bytes, bytes + 8);
        }
        out.push_back(std::uint8_t(random() % 7));
    }
    out.resize(n);
    return out;
}

std::vector<std::uint8_t> roundTrip(const std::vector<std::uint8_t>& in, MatchTable& table)
{
    std::vector<std::uint8_t> packed(compressBound(in.size()));
    packed.resize(compress(in.data(), in.size(), packed.data(), table));
    std::vector<std::uint8_t> out(in.size());
    out.resize(decompress(packed.data(), packed.size(), out.data(), out.size()));
    return out;
}

} // namespace

TEST(ContainerChecks, WordOrderShowsInTheChecksums)
{
    const std::uint8_t four[] = {1, 2, 3, 4};
    const std::uint8_t eight[] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The order of a group changes an Adler-32 only through s2, so compare with plain Adler-32 fed by hand.
    auto plainAdler = [](std::uint32_t seed, const std::vector<std::uint8_t>& bytes) {
        std::uint32_t s1 = seed & 0xFFFF, s2 = seed >> 16;
        for (auto b : bytes)
            s1 = (s1 + b) % 65521, s2 = (s2 + s1) % 65521;
        return s2 << 16 | s1;
    };
    EXPECT_EQ(adler32Container(7, four, 4), plainAdler(7, {3, 4, 1, 2}));
    EXPECT_EQ(adler32Container(0, eight, 8), plainAdler(0, {6, 7, 4, 5, 2, 3, 0, 1}));
    EXPECT_EQ(adler32Container(0x12345678, eight, 0), 0x12345678u);
    std::uint8_t swapped[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    EXPECT_NE(crc64Header(1, eight, 8), crc64Header(1, swapped, 8));
}

TEST(ContainerChecks, ContainerCrcIsTheReflectedCrc64OfTheWordOrder)
{
    // A bit at a time from the polynomial, the bytes of each group of eight (and of a last group of four) in the
    // container word order: every length from 0 to 40 and a longer run, from two seeds.
    auto bitwise = [](std::uint64_t crc, const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint8_t> order;
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8)
            for (const int k : {6, 7, 4, 5, 2, 3, 0, 1})
                order.push_back(bytes[i + k]);
        if (bytes.size() - i >= 4) {
            for (const int k : {2, 3, 0, 1})
                order.push_back(bytes[i + k]);
            i += 4;
        }
        order.insert(order.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end());
        for (const std::uint8_t b : order) {
            crc ^= b;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0x95AC9329AC4BC9B5ull : crc >> 1;
        }
        return crc;
    };
    std::mt19937 random(11);
    for (const std::uint64_t seed : {std::uint64_t{0}, containerCrcSeed(24, 5)}) {
        for (std::size_t length = 0; length <= 40; ++length) {
            std::vector<std::uint8_t> bytes(length);
            for (std::uint8_t& b : bytes)
                b = static_cast<std::uint8_t>(random());
            EXPECT_EQ(crc64Container(seed, bytes.data(), length), bitwise(seed, bytes)) << "length " << length;
        }
        const std::vector<std::uint8_t> run = drawingLike(4099, 3);
        EXPECT_EQ(crc64Container(seed, run.data(), run.size()), bitwise(seed, run));
    }
}

TEST(ContainerChecks, SeedsFollowTheirFormulas)
{
    const std::uint64_t x = 10 * 214013ull + 2531011ull;
    const std::uint64_t y = (x * 214013ull + 2531011ull) & 0xFFFFFFFFull;
    EXPECT_EQ(containerCrcSeed(7, 3), ~((y << 32) | x));
    const std::uint64_t l = 272, xl = l * 214013 + 2531011;
    EXPECT_EQ(headerCrcSeed(272), ~((xl << 32) + xl * 214013 + 2531011 + l));
    EXPECT_EQ(pageAdlerSeed(100, 5), std::uint32_t(105u * 214013u + 2531011u));

    // A fresh seed mixes in the high-resolution counter, whose low half moves the clock value on.
    const std::uint64_t counter = 0x0000'0012'8000'0003ull;
    kodb::platform::ScopedTestClock still{kodb::platform::FileTime{133'500'000'000'000'000}, 0};
    kodb::platform::setTestCounter(counter);
    std::uint32_t clock = 0xFFFF'FFF0u;
    const std::uint64_t xc = 0xFFFF'FFF0ull * 214013 + 2531011;
    const std::uint64_t fresh = ((((xc * 214013 + 2531011) & 0xFFFFFFFFull) << 32) | xc) + counter;
    EXPECT_EQ(freshContainerSeed(clock), fresh);
    EXPECT_EQ(clock, std::uint32_t(0xFFFF'FFF0u + 0x8000'0003u));
    EXPECT_NE(freshContainerSeed(clock), fresh);
}

TEST(ContainerChecks, CipherRoundTripsAndDependsOnTheLength)
{
    PageKey key{0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0x00C0FFEE};
    std::vector<std::uint8_t> plain = drawingLike(40, 1), bytes = plain;
    encipherPage(PageKey{}, bytes.data(), 37);
    EXPECT_EQ(bytes, plain);
    encipherPage(key, bytes.data(), 37);
    EXPECT_NE(bytes, plain);
    std::vector<std::uint8_t> other = plain;
    encipherPage(key, other.data(), 40);
    EXPECT_NE(bytes, other);
    decipherPage(key, bytes.data(), 37);
    EXPECT_EQ(bytes, plain);

    // The first group of a 16-byte page, worked by hand: the rotation comes from the length, the rounds are the
    // six half-rounds with their key words.
    std::uint32_t r = ((16u * 214013u + 2531011u)) >> 16;
    const auto rotate = [&](std::uint32_t v) { return r % 32 == 0 ? v : (v << (r % 32)) | (v >> (32 - r % 32)); };
    const std::uint32_t k0 = rotate(key[0]), k1 = rotate(key[1]), k2 = rotate(key[2]), k3 = rotate(key[3]);
    const auto f = [](std::uint32_t x) { return ((x << 4) ^ (x >> 5)) + x; };
    const std::uint32_t delta = 0x9E3779B9u;
    std::uint32_t w0 = 0x04030201u, w1 = 0x08070605u;
    w0 += f(w1) ^ k0, w1 += f(w0) ^ (delta + k3), w0 += f(w1) ^ (delta + k1);
    w1 += f(w0) ^ (2 * delta + k2), w0 += f(w1) ^ (2 * delta + k2), w1 += f(w0) ^ (3 * delta + k1);
    std::uint8_t page[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    encipherPage(key, page, 16);
    std::uint32_t got0, got1;
    std::memcpy(&got0, page, 4), std::memcpy(&got1, page + 4, 4);
    EXPECT_EQ(got0, w0);
    EXPECT_EQ(got1, w1);
}

TEST(ContainerChecks, RandomSourceIsUntemperedMersenneTwister)
{
    RandomSource a, b;
    a.seedRandom(42), b.seedRandom(42);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.nextRandom(), b.nextRandom());
    // After one refill the first word is the raw twist of state words 0, 1 and 397.
    RandomSource c;
    c.seedRandom(0);
    std::uint32_t w[625];
    w[0] = 2531011u;
    w[1] = 2531011u;
    for (std::uint32_t i = 2; i < 624; ++i)
        w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + i;
    const std::uint32_t y = (w[0] & 0x80000000u) | (w[1] & 0x7FFFFFFFu);
    EXPECT_EQ(c.nextRandom(), w[397] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0));
}

TEST(ReedSolomon, CorrectsUpToTErrorsPerBlock)
{
    std::mt19937 random(3);
    for (const ZsfRsCodec* codec : {&systemCodec(), &dataCodec()}) {
        const int k = codec->dataCount(), t = codec->checkCount() / 2;
        std::uint8_t zero[255] = {};
        EXPECT_EQ(codec->decodeBlock(zero), 0);
        for (int round = 0; round < 50; ++round) {
            std::uint8_t block[255];
            for (int i = 0; i < k; ++i)
                block[i] = std::uint8_t(random());
            codec->encodeBlock(block, block + k);
            std::uint8_t damaged[255];
            std::memcpy(damaged, block, 255);
            EXPECT_EQ(codec->decodeBlock(damaged), 0);
            const int errors = 1 + round % t;
            std::vector<int> positions(255);
            std::iota(positions.begin(), positions.end(), 0);
            std::shuffle(positions.begin(), positions.end(), random);
            for (int e = 0; e < errors; ++e)
                damaged[positions[e]] ^= std::uint8_t(1 + random() % 255);
            ASSERT_EQ(codec->decodeBlock(damaged), errors);
            ASSERT_EQ(std::memcmp(damaged, block, 255), 0);
            // One error too many is refused or miscorrected, never a fault.
            for (int e = 0; e <= t; ++e)
                damaged[positions[e]] ^= std::uint8_t(1 + random() % 255);
            const int result = codec->decodeBlock(damaged);
            EXPECT_TRUE(result == -1 || result > 0);
        }
    }
}

// The stored bytes, not only their round trip: each block is a code word of its own field with the roots alpha^1 ..
// alpha^2t (evaluated here by plain shift-and-add arithmetic), and the framings place data, pool and check bytes where
// a file reader looks for them.
TEST(ReedSolomon, StoredBlocksAreCodeWordsOfTheirFieldsAndFramingsPlaceEachByte)
{
    const auto evaluate = [](const std::uint8_t* c, unsigned field, int root) {
        const auto times = [field](unsigned a, unsigned b) {
            unsigned r = 0;
            for (; b != 0; b >>= 1, a = (a & 0x80) ? ((a << 1) ^ field) & 0xFF : a << 1)
                if (b & 1)
                    r ^= a;
            return r;
        };
        unsigned x = 1; // alpha^root
        for (int i = 0; i < root; ++i)
            x = times(x, 2);
        unsigned sum = 0; // Horner's rule over c_254 .. c_0
        for (int j = 254; j >= 0; --j)
            sum = times(sum, x) ^ c[j];
        return sum;
    };
    std::mt19937 random(5);
    for (const auto& [codec, field] : {std::pair{&systemCodec(), 0x169u}, std::pair{&dataCodec(), 0x11Du}}) {
        std::uint8_t block[255];
        for (int i = 0; i < codec->dataCount(); ++i)
            block[i] = std::uint8_t(random());
        codec->encodeBlock(block, block + codec->dataCount());
        for (int root = 1; root <= codec->checkCount(); ++root)
            EXPECT_EQ(evaluate(block, field, root), 0u) << field << " root " << root;
        EXPECT_NE(evaluate(block, field, codec->checkCount() + 1), 0u);
        // A block that cannot be corrected is left as read.
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::uint8_t damaged[255];
            std::memcpy(damaged, block, 255);
            for (int e = 0; e < 40; ++e)
                damaged[random() % 255] ^= std::uint8_t(1 + random() % 255);
            std::uint8_t before[255];
            std::memcpy(before, damaged, 255);
            if (codec->decodeBlock(damaged) == -1) {
                EXPECT_EQ(std::memcmp(damaged, before, 255), 0);
            }
        }
    }

    PaddingPool pool;
    RandomSource source;
    source.seedRandom(11);
    fillPaddingPool(source, pool);
    const ZsfRsCodec& system = systemCodec();
    const std::size_t k = 239, n = 300, blocks = 2; // the second block takes 178 pool bytes
    const auto data = drawingLike(n, 4);
    std::vector<std::uint8_t> coded(interleavedSize(system, n));
    encodeInterleaved(system, pool, data.data(), n, coded.data());
    std::uint8_t block[255];
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t j = 0; j < 255; ++j)
            block[j] = coded[j * blocks + b];
        for (std::size_t j = 0; j < k; ++j)
            ASSERT_EQ(block[j], b * k + j < n ? data[b * k + j] : pool[b * k + j - n]) << b << " " << j;
        std::uint8_t check[16];
        system.encodeBlock(block, check);
        EXPECT_EQ(std::memcmp(check, block + k, 16), 0);
    }
    // Appended: data, then the completion from the pool (padded only), then check group 0, group 1, ...
    const std::size_t m = 260; // two blocks of the data codec
    const auto small = drawingLike(m, 6);
    for (const bool padded : {true, false}) {
        std::vector<std::uint8_t> out(appendedSize(dataCodec(), m, padded));
        encodeAppended(dataCodec(), pool, small.data(), m, padded, out.data());
        EXPECT_TRUE(std::equal(small.begin(), small.end(), out.begin()));
        const std::size_t checks = padded ? 2 * 251 : m;
        if (padded) {
            EXPECT_TRUE(std::equal(pool.begin(), pool.begin() + (502 - m), out.begin() + m));
        }
        for (std::size_t b = 0; b < 2; ++b) {
            std::uint8_t whole[251];
            for (std::size_t j = 0; j < 251; ++j)
                whole[j] = b * 251 + j < m ? small[b * 251 + j] : pool[b * 251 + j - m];
            std::uint8_t check[4];
            dataCodec().encodeBlock(whole, check);
            EXPECT_EQ(std::memcmp(check, out.data() + checks + 4 * b, 4), 0) << padded << " " << b;
        }
    }
}

TEST(ReedSolomon, FramingsRoundTripAndHaveTheirSizes)
{
    PaddingPool pool;
    RandomSource random;
    random.seedRandom(9);
    fillPaddingPool(random, pool);
    struct Case
    {
        std::size_t n, interleaved, padded, unpadded;
    } cases[] = {{248, 255, 255, 252}, {256, 510, 510, 264}, {1, 255, 255, 5}, {251, 255, 255, 255}};
    for (const auto& c : cases) {
        const auto data = drawingLike(c.n, unsigned(c.n));
        EXPECT_EQ(interleavedSize(dataCodec(), c.n), c.interleaved);
        EXPECT_EQ(appendedSize(dataCodec(), c.n, true), c.padded);
        EXPECT_EQ(appendedSize(dataCodec(), c.n, false), c.unpadded);
        for (int framing = 0; framing < 3; ++framing) {
            std::vector<std::uint8_t> coded(framing == 0 ? c.interleaved : framing == 1 ? c.padded : c.unpadded);
            if (framing == 0)
                encodeInterleaved(dataCodec(), pool, data.data(), c.n, coded.data());
            else
                encodeAppended(dataCodec(), pool, data.data(), c.n, framing == 1, coded.data());
            coded[coded.size() / 2] ^= 0x5A;
            std::vector<std::uint8_t> back(c.n);
            const RsOutcome outcome =
                framing == 0 ? decodeInterleaved(dataCodec(), pool, coded.data(), c.n, back.data())
                             : decodeAppended(dataCodec(), pool, coded.data(), c.n, framing == 1, back.data());
            EXPECT_FALSE(outcome.failed);
            EXPECT_EQ(outcome.corrected, 1);
            EXPECT_EQ(back, data) << c.n << " framing " << framing;
        }
    }
}

TEST(PageCompression, KnownStreams)
{
    MatchTable table;
    std::vector<std::uint8_t> out(512);
    const std::uint8_t three[] = {'a', 'b', 'c'};
    ASSERT_EQ(compress(three, 3, out.data(), table), 7u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), (std::vector<std::uint8_t>{0x20, 0, 0, 3}));

    std::vector<std::uint8_t> same(300, 'x');
    ASSERT_EQ(compress(same.data(), same.size(), out.data(), table), 10u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 10),
              (std::vector<std::uint8_t>{0x20, 0, 0, 1, 'x', 0x2B, 0, 0, 5, 0}));

    // A run of 23 distinct literals: the length code 0F 00, then the bytes with their pieces reversed.
    std::vector<std::uint8_t> distinct(23);
    std::iota(distinct.begin(), distinct.end(), 100);
    ASSERT_EQ(compress(distinct.data(), distinct.size(), out.data(), table), 25u);
    EXPECT_EQ(out[0], 0x0F);
    EXPECT_EQ(out[1], 0x00);
    std::vector<std::uint8_t> longRun(278);
    std::mt19937 random(11);
    for (auto& b : longRun)
        b = std::uint8_t(random());
    compress(longRun.data(), longRun.size(), out.data(), table);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), (std::vector<std::uint8_t>{0x0F, 0xFF, 0, 0}));
}

// A table that served other pages compresses a page exactly as a table just made: the page workers each keep
// their own table, and which of them takes a page must not show in the file.
// Streams written by hand, one of each match form in each position where it may stand, and the piece order of
// a literal run: what a reader of another writer's file meets.
TEST(PageCompression, DecodesEveryCodeWhereItMayStand)
{
    std::vector<std::uint8_t> expected = {'f', 'b', 'c', 'd', 'e', 'a'}; // pieces 1, 4, 1 stored as a, bcde, f
    const auto copy = [&](std::size_t m, std::size_t d) {
        for (std::size_t i = 0; i < m; ++i)
            expected.push_back(expected[expected.size() - d]);
    };
    const std::vector<std::uint8_t> stream = {
        0x20, 0,    0,    6,        'a', 'b', 'c', 'd', 'e', 'f', // a first run of 6
        0x12, 3,    0,              // medium after literals: 5 from 4 back, no literals follow
        0xF1, 3,    0x80,           // long near after a match: 19 + 1 + 16 from 4 back
        0x31, 0x00,                 // short after a match: 3 from 2 back
        0x22, 4,    0,    0x08 | 2, // far: 10 from 4 back, then 2 literals
        'x',  'y',                  //
        0x01, 0x1F, 0x20,           // long near after literals: 20 from 1056 back, before the start
    };
    copy(5, 4), copy(36, 4), copy(3, 2), copy(10, 4);
    expected.push_back('y'), expected.push_back('x'); // two pieces of 1, reversed
    // The last code reaches before the start of the output: the whole stream fails.
    std::vector<std::uint8_t> out(512);
    EXPECT_EQ(decompress(stream.data(), stream.size(), out.data(), out.size()), 0u);
    const std::vector<std::uint8_t> good(stream.begin(), stream.end() - 3);
    ASSERT_EQ(decompress(good.data(), good.size(), out.data(), out.size()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    // The same long near code with a distance that lies inside the output, a far long match, and a long near
    // match that overlaps itself from a word and a half back.
    std::vector<std::uint8_t> more = good;
    more.insert(more.end(), {0x01, 0x1F, 0x00, 0x28, 2, 0, 0x02, 0x00, 0xF1, 11, 0x80});
    copy(20, 32), copy(256 + 16, 3), copy(36, 12);
    ASSERT_EQ(decompress(more.data(), more.size(), out.data(), out.size()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    // More output than room: refused, not written past the end.
    EXPECT_EQ(decompress(more.data(), more.size(), out.data(), expected.size() - 1), 0u);
}

// Three equal bytes make a match only up to 8192 bytes back; farther needs four.
TEST(PageCompression, FarMatchesNeedFourEqualBytes)
{
    struct Case
    {
        std::size_t distance, equal;
        bool match;
    } cases[] = {{8192, 3, true}, {8193, 3, false}, {8193, 4, true}, {9000, 3, false}, {9000, 4, true}};
    MatchTable table;
    for (const auto& c : cases) {
        std::mt19937 random(21);
        std::vector<std::uint8_t> in(9300);
        for (auto& b : in)
            b = std::uint8_t(random());
        const std::size_t q = 100, p = q + c.distance;
        for (std::size_t i = 0; i < c.equal; ++i)
            in[p + i] = in[q + i];
        in[p + c.equal] = std::uint8_t(in[q + c.equal] ^ 1);
        // Beside the same input without the planted bytes, a match shows as another size.
        std::vector<std::uint8_t> plain = in;
        plain[p] = std::uint8_t(in[q] ^ 1);
        std::vector<std::uint8_t> out(compressBound(in.size()));
        const std::size_t plainSize = compress(plain.data(), plain.size(), out.data(), table);
        const std::size_t size = compress(in.data(), in.size(), out.data(), table);
        EXPECT_EQ(size != plainSize, c.match) << c.distance << " " << c.equal;
        std::vector<std::uint8_t> back(in.size());
        EXPECT_EQ(decompress(out.data(), size, back.data(), back.size()), in.size());
        EXPECT_EQ(back, in);
    }
}

TEST(PageCompression, APageCompressesAloneWhateverTheTableServedBefore)
{
    std::vector<std::vector<std::uint8_t>> pages;
    for (unsigned seed = 1; seed <= 6; ++seed)
        pages.push_back(drawingLike(20000 + 7000 * seed, seed));
    const auto packed = [](const std::vector<std::uint8_t>& in, MatchTable& table) {
        std::vector<std::uint8_t> out(compressBound(in.size()));
        out.resize(compress(in.data(), in.size(), out.data(), table));
        return out;
    };
    MatchTable used;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Longer pages first, so that the earlier pages' positions lie in range of the later ones.
        const auto& page = pages[pages.size() - 1 - i];
        MatchTable fresh;
        EXPECT_EQ(packed(page, used), packed(page, fresh)) << "page " << i;
    }
}

TEST(PageCompression, RoundTripsEveryKindOfInput)
{
    MatchTable table;
    std::mt19937 random(5);
    std::vector<std::vector<std::uint8_t>> inputs;
    inputs.push_back(drawingLike(70000, 1));
    inputs.push_back(drawingLike(200000, 2));
    std::vector<std::uint8_t> noise(5000);
    for (auto& b : noise)
        b = std::uint8_t(random());
    inputs.push_back(noise);
    // Far matches: a block repeated 9,000 and 40,000 bytes later, and a long run.
    std::vector<std::uint8_t> far(60000);
    for (auto& b : far)
        b = std::uint8_t(random());
    std::copy(far.begin(), far.begin() + 500, far.begin() + 9000);
    std::copy(far.begin() + 100, far.begin() + 2000, far.begin() + 40000);
    std::fill(far.begin() + 50000, far.end(), 0);
    inputs.push_back(far);
    for (std::size_t n = 1; n < 80; ++n)
        inputs.push_back(drawingLike(n, unsigned(n)));
    for (const auto& in : inputs)
        ASSERT_EQ(roundTrip(in, table), in) << in.size();
}

TEST(PageCompression, DamagedStreamsFailCleanly)
{
    MatchTable table;
    const auto in = drawingLike(20000, 4);
    std::vector<std::uint8_t> packed(compressBound(in.size()));
    packed.resize(compress(in.data(), in.size(), packed.data(), table));
    std::vector<std::uint8_t> out(in.size());
    std::mt19937 random(8);
    int failures = 0;
    for (int round = 0; round < 2000; ++round) {
        auto damaged = packed;
        damaged[random() % damaged.size()] ^= std::uint8_t(1 + random() % 255);
        if (decompress(damaged.data(), damaged.size(), out.data(), out.size()) != in.size())
            ++failures;
        // Truncated streams as well.
        decompress(damaged.data(), random() % damaged.size(), out.data(), out.size());
    }
    EXPECT_GT(failures, 0);
    // A match reaching before the start: the start run of one byte then a short match 8 bytes back.
    const std::uint8_t before[] = {0x20, 0, 0, 1, 'a', 0x37, 0};
    EXPECT_EQ(decompress(before, sizeof before, out.data(), out.size()), 0u);
}
