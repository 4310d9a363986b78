#include "storage/container/page_compression.h"

#include "foundation/basics/little_endian.h"

#include <algorithm>
#include <cstring>

// The stream. It opens with a literal run and then alternates: a match, followed by the literals that come before
// the next match. Every match ends with a byte whose low three bits count the literals that follow it (0 to 7), so
// that short runs cost no byte of their own; a longer run, or one after a match that said 0, takes a length code
// of its own, a byte 0x00..0x0F. The first byte of a stream is such a length code, or 0x20 0 0 n for a first run
// of n bytes up to 7 (the far-match form with nothing to copy).
//
// Length codes: 0x00..0x0E are runs of 8 to 22 bytes; 0x0F is followed by a byte e, the run being e + 23, unless e
// is 0xFF, when 16-bit words follow that add to it while they are 0xFFFF.
//
// Matches, by their first byte (m is the length, d the distance back):
//   0x30..0xFF  short: m = the high nibble (3..15), d - 1 = the low nibble and bits 3..7 of the next byte shifted
//               to 4..8 (d up to 512)
//   0x10..0x1F  medium: m - 3 = the low nibble, then the low byte of d - 1, and its bits 8..12 in bits
//               3..7 of the last (d up to 8192)
//   0x00..0x0F  right after literals, or 0xF0..0xFF right after a match: long near, m 19 to 50, d up to 4096;
//               m - 19 = the low nibble plus 16 when bit 7 of the last byte is set
//   0x20..0x27  far: m & 7 here and m & 0xF8 in the last byte, d in 16 bits (m up to 255)
//   0x28..0x2F  far and long: m & 7 here, bits 3..10 of m - 256 in a byte and bits 11..15
//               in the last, d - 1 in 16 bits
// A match may overlap what it produces: it copies byte by byte.
//
// Literal bytes go in chunks of up to 32, and within a chunk in pieces of 1, 4 and 8 bytes in reverse order
// (kPieces), as the format fixes them.

namespace kodb::container {

namespace {

constexpr std::size_t kMaxMatch = 65791;
constexpr std::size_t kMaxDistance = 65535;

// How a literal run of 1..32 bytes is cut into pieces, in stored order; the output takes them in reverse.
struct PieceList
{
    std::uint8_t count;
    std::uint8_t sizes[7];
};

constexpr PieceList kPieces[33] = {
    {0, {}},
    {1, {1}},
    {2, {1, 1}},
    {3, {1, 1, 1}},
    {1, {4}},
    {2, {4, 1}},
    {3, {1, 4, 1}},
    {4, {1, 4, 1, 1}},
    {1, {8}},
    {2, {8, 1}},
    {3, {1, 8, 1}},
    {4, {1, 8, 1, 1}},
    {2, {8, 4}},
    {3, {8, 4, 1}},
    {4, {1, 8, 4, 1}},
    {5, {1, 8, 4, 1, 1}},
    {2, {8, 8}},
    {3, {8, 1, 8}},
    {4, {1, 8, 8, 1}},
    {5, {8, 8, 1, 1, 1}},
    {3, {8, 8, 4}},
    {4, {8, 8, 4, 1}},
    {5, {8, 8, 4, 1, 1}},
    {6, {8, 8, 4, 1, 1, 1}},
    {3, {8, 8, 8}},
    {4, {8, 8, 1, 8}},
    {5, {8, 8, 1, 8, 1}},
    {6, {8, 8, 1, 8, 1, 1}},
    {4, {8, 8, 8, 4}},
    {5, {8, 8, 8, 4, 1}},
    {6, {8, 8, 8, 4, 1, 1}},
    {7, {1, 1, 8, 8, 8, 4, 1}},
    {4, {8, 8, 8, 8}},
};

// Stores one chunk of output bytes (plain order) as pieces, or the reverse.
void storeChunk(const std::uint8_t* plain, std::size_t n, std::uint8_t* stored)
{
    const PieceList& list = kPieces[n];
    // The last stored piece is the first of the output.
    std::size_t plainAt = 0, storedEnd = n;
    for (int i = list.count - 1; i >= 0; --i) {
        const std::size_t size = list.sizes[i];
        storedEnd -= size;
        std::memcpy(stored + storedEnd, plain + plainAt, size);
        plainAt += size;
    }
}

void loadChunk(const std::uint8_t* stored, std::size_t n, std::uint8_t* plain)
{
    const PieceList& list = kPieces[n];
    std::size_t plainAt = 0, storedEnd = n;
    for (int i = list.count - 1; i >= 0; --i) {
        const std::size_t size = list.sizes[i];
        storedEnd -= size;
        std::memcpy(plain + plainAt, stored + storedEnd, size);
        plainAt += size;
    }
}

class Writer
{
public:
    explicit Writer(std::uint8_t* out) : mOut(out) {}

    std::size_t size() const { return mAt; }

    // The literal run before a match or at the end of the input: a run of up to 7 rides in the last byte of the
    // match before it (or in the opening form of the stream), a longer one takes a length code.
    void literals(const std::uint8_t* bytes, std::size_t n)
    {
        if (n == 0)
            return;
        if (mAt == 0 && n <= 7) {
            put(0x20), put(0), put(0), put(std::uint8_t(n));
        } else if (n <= 7) {
            mOut[mLastMatchByte] |= std::uint8_t(n);
        } else {
            literalLength(n);
        }
        for (std::size_t done = 0; done < n;) {
            const std::size_t chunk = std::min<std::size_t>(32, n - done);
            storeChunk(bytes + done, chunk, mOut + mAt);
            mAt += chunk, done += chunk;
        }
        mAfterLiterals = true;
    }

    // The shortest form that holds the match. A match of 15 that follows a match cannot be short: its first byte,
    // 0xF0 and up, reads as long near there.
    void match(std::size_t m, std::size_t d)
    {
        const bool afterLiterals = mAfterLiterals;
        if ((m >= 15 && (!afterLiterals || m > 15)) || d >= 513) {
            if (m > 18 || d >= 8193) {
                if (m <= 50 && d <= 4096)
                    longNear(m, d, afterLiterals);
                else if (m <= 255)
                    far(m, d);
                else
                    farLong(m, d);
            } else {
                medium(m, d);
            }
        } else {
            shortMatch(m, d);
        }
        mAfterLiterals = false;
    }

private:
    void put(std::uint8_t b) { mOut[mAt++] = b; }
    void putLast(std::uint8_t b)
    {
        mLastMatchByte = mAt;
        put(b);
    }

    void literalLength(std::size_t n)
    {
        if (n <= 22) {
            put(std::uint8_t(n - 8));
            return;
        }
        put(0x0F);
        std::size_t e = n - 23;
        if (e < 255) {
            put(std::uint8_t(e));
            return;
        }
        put(0xFF);
        e -= 255;
        for (; e >= 65535; e -= 65535)
            put(0xFF), put(0xFF);
        put(std::uint8_t(e)), put(std::uint8_t(e >> 8));
    }

    void shortMatch(std::size_t m, std::size_t d)
    {
        put(std::uint8_t(m << 4 | ((d - 1) & 0x0F)));
        putLast(std::uint8_t(((d - 1) >> 1) & 0xF8));
    }
    void medium(std::size_t m, std::size_t d)
    {
        put(std::uint8_t(0x10 | (m - 3)));
        put(std::uint8_t(d - 1));
        putLast(std::uint8_t(((d - 1) >> 5) & 0xF8));
    }
    void longNear(std::size_t m, std::size_t d, bool afterLiterals)
    {
        const std::size_t extra = m - 19;
        put(std::uint8_t((afterLiterals ? 0x00 : 0xF0) | (extra & 0x0F)));
        put(std::uint8_t(d - 1));
        putLast(std::uint8_t((((d - 1) >> 5) & 0x78) | (extra >= 16 ? 0x80 : 0)));
    }
    void far(std::size_t m, std::size_t d)
    {
        put(std::uint8_t(0x20 | (m & 7)));
        put(std::uint8_t(d)), put(std::uint8_t(d >> 8));
        putLast(std::uint8_t(m & 0xF8));
    }
    void farLong(std::size_t m, std::size_t d)
    {
        const std::size_t extra = m - 256;
        put(std::uint8_t(0x28 | (m & 7)));
        put(std::uint8_t(d - 1)), put(std::uint8_t((d - 1) >> 8));
        put(std::uint8_t(extra >> 3));
        putLast(std::uint8_t((extra >> 8) & 0xF8));
    }

    std::uint8_t* mOut;
    std::size_t mAt = 0;
    std::size_t mLastMatchByte = 0;
    bool mAfterLiterals = false;
};

std::uint32_t hashAt(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2] & 1) << 16;
}

class Reader
{
public:
    Reader(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t capacity)
        : mIn(in), mEnd(in + n), mOut(out), mCapacity(capacity)
    {}

    std::size_t run()
    {
        if (mIn == mEnd)
            return 0;
        std::size_t literalCount = 0;
        const std::uint8_t first = *mIn++;
        if ((first >> 4) == 0x2) {
            if (mEnd - mIn < 3)
                return 0;
            literalCount = mIn[2] & 7;
            mIn += 3;
        } else if (first <= 0x0F) {
            if (!literalLength(first, literalCount))
                return 0;
        } else {
            return 0;
        }
        for (;;) {
            if (!copyLiterals(literalCount))
                return 0;
            if (mIn == mEnd)
                return mProduced;
            // Directly after a literal run.
            if (!decodeMatch(true, literalCount))
                return 0;
            while (literalCount == 0) {
                if (mIn == mEnd)
                    return mProduced;
                const std::uint8_t next = *mIn;
                if (next <= 0x0F) {
                    ++mIn;
                    if (!literalLength(next, literalCount))
                        return 0;
                    break;
                }
                if (!decodeMatch(false, literalCount))
                    return 0;
            }
        }
    }

private:
    bool take(std::size_t count) const { return std::size_t(mEnd - mIn) >= count; }

    bool literalLength(std::uint8_t code, std::size_t& n)
    {
        if (code < 0x0F) {
            n = std::size_t(code) + 8;
            return true;
        }
        if (!take(1))
            return false;
        std::size_t e = *mIn++;
        if (e == 0xFF) {
            for (;;) {
                if (!take(2))
                    return false;
                const std::size_t word = loadLe16(mIn);
                mIn += 2;
                e += word;
                if (word != 0xFFFF)
                    break;
                if (e > mCapacity)
                    return false;
            }
        }
        n = e + 23;
        return true;
    }

    bool copyLiterals(std::size_t n)
    {
        if (!take(n) || mCapacity - mProduced < n)
            return false;
        for (std::size_t done = 0; done < n;) {
            const std::size_t chunk = std::min<std::size_t>(32, n - done);
            loadChunk(mIn, chunk, mOut + mProduced);
            mIn += chunk, mProduced += chunk, done += chunk;
        }
        return true;
    }

    // Reads one match code and copies the match; literalCount receives the count of literals that follow.
    bool decodeMatch(bool afterLiterals, std::size_t& literalCount)
    {
        if (!take(1))
            return false;
        const std::uint8_t op = *mIn++;
        std::size_t m = 0, d = 0;
        std::uint8_t last = 0;
        const bool longNear = afterLiterals ? op <= 0x0F : op >= 0xF0;
        if (longNear) {
            if (!take(2))
                return false;
            const std::uint8_t b1 = mIn[0], b2 = mIn[1];
            mIn += 2;
            m = (op & 0x0F) + 19 + ((b2 & 0x80) ? 16 : 0);
            d = b1 + (std::size_t(b2 & 0x78) << 5) + 1;
            last = b2;
        } else if (op >= 0x10 && op <= 0x1F) {
            if (!take(2))
                return false;
            const std::uint8_t b1 = mIn[0], b2 = mIn[1];
            mIn += 2;
            m = (op & 0x0F) + 3;
            d = b1 + (std::size_t(b2 & 0xF8) << 5) + 1;
            last = b2;
        } else if (op >= 0x20 && op <= 0x27) {
            if (!take(3))
                return false;
            d = loadLe16(mIn);
            const std::uint8_t b3 = mIn[2];
            mIn += 3;
            m = (op & 7) + (b3 & 0xF8);
            last = b3;
        } else if (op >= 0x28 && op <= 0x2F) {
            if (!take(4))
                return false;
            d = std::size_t{loadLe16(mIn)} + 1;
            const std::uint8_t b3 = mIn[2], b4 = mIn[3];
            mIn += 4;
            m = (op & 7) + std::size_t(b3) * 8 + (std::size_t(b4 & 0xF8) << 8) + 256;
            last = b4;
        } else if (op >= 0x30) {
            if (!take(1))
                return false;
            const std::uint8_t b = *mIn++;
            m = op >> 4;
            d = (op & 0x0F) + (std::size_t(b & 0xF8) << 1) + 1;
            last = b;
        } else {
            return false;
        }
        if (d == 0 || d > mProduced || m > mCapacity - mProduced)
            return false;
        // A match that starts at least a word back takes whole words, each of bytes already there; a nearer one
        // repeats its few bytes one at a time.
        std::uint8_t* to = mOut + mProduced;
        const std::uint8_t* from = to - d;
        std::size_t i = 0;
        if (d >= 8)
            for (; i + 8 <= m; i += 8)
                std::memcpy(to + i, from + i, 8);
        for (; i < m; ++i)
            to[i] = from[i];
        mProduced += m;
        literalCount = last & 7;
        return true;
    }

    const std::uint8_t* mIn;
    const std::uint8_t* mEnd;
    std::uint8_t* mOut;
    std::size_t mCapacity;
    std::size_t mProduced = 0;
};

} // namespace

std::size_t compressBound(std::size_t n)
{
    return n + n / 8 + 64;
}

std::size_t compress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, MatchTable& table)
{
    Writer writer(out);
    if (n < 4) {
        writer.literals(in, n);
        return writer.size();
    }
    const std::uint32_t base = table.beginCall(n);
    table.bucket(hashAt(in))[0] = base;
    std::size_t p = 1, pending = 1;
    while (p + 3 <= n) {
        // The table is far larger than the caches: ask early for the buckets of the next positions.
        if (p + 12 + 4 <= n)
            __builtin_prefetch(table.bucket(hashAt(in + p + 12)));
        std::uint32_t* bucket = table.bucket(hashAt(in + p));
        std::size_t bestLength = 0, bestDistance = 0;
        int firstUnusable = -1;
        for (int e = 0; e < 4; ++e) {
            const std::size_t q = bucket[e] >= base ? bucket[e] - base : 0;
            if (q >= p || p - q > kMaxDistance) {
                if (firstUnusable < 0)
                    firstUnusable = e;
                continue;
            }
            const std::size_t distance = p - q;
            if (in[q] != in[p] || in[q + 1] != in[p + 1] || in[q + 2] != in[p + 2])
                continue;
            if (distance >= 8193 && (p + 3 >= n || in[q + 3] != in[p + 3]))
                continue;
            const std::size_t limit = std::min(kMaxMatch, n - p);
            std::size_t length = 3;
            while (length + 8 <= limit) {
                std::uint64_t a, b;
                std::memcpy(&a, in + q + length, 8);
                std::memcpy(&b, in + p + length, 8);
                if (a != b) {
                    length += std::size_t(__builtin_ctzll(a ^ b) / 8);
                    break;
                }
                length += 8;
            }
            if (length + 8 > limit)
                while (length < limit && in[q + length] == in[p + length])
                    ++length;
            if (length > bestLength) {
                bestLength = length;
                bestDistance = distance;
            }
            if (length >= 16)
                break;
        }
        if (bestLength > 0 || firstUnusable < 0) {
            bucket[3] = bucket[2], bucket[2] = bucket[1], bucket[1] = bucket[0];
            bucket[0] = base + std::uint32_t(p);
        } else {
            bucket[firstUnusable] = base + std::uint32_t(p);
        }
        if (bestLength == 0) {
            ++p, ++pending;
            continue;
        }
        writer.literals(in + p - pending, pending);
        writer.match(bestLength, bestDistance);
        p += bestLength;
        pending = 0;
    }
    writer.literals(in + p - pending, n - (p - pending));
    return writer.size();
}

std::size_t decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t capacity)
{
    return Reader(in, n, out, capacity).run();
}

} // namespace kodb::container
