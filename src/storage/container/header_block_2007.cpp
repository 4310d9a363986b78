#include "storage/container/container_2007.h"
#include "storage/container/reed_solomon.h"

#include <cstring>
#include <new>

namespace kodb::container {

namespace {

constexpr std::size_t kRecordBytes = 272;
constexpr std::size_t kOldRecordBytes = 232;
constexpr std::size_t kCodedData = 717; // three blocks of the system code
constexpr std::size_t kCheckUnit = 32;
constexpr std::size_t kOriginAt = 984;
constexpr std::size_t kOldOriginAt = 1008;

// Words 0..33 of the record as stored.
void storeWords(const std::uint64_t* words, std::size_t count, std::uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b)
            out[8 * i + b] = std::uint8_t(words[i] >> (8 * b));
}

void loadWords(const std::uint8_t* in, std::size_t count, std::uint64_t* words)
{
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = 0;
        for (int b = 0; b < 8; ++b)
            words[i] |= std::uint64_t(in[8 * i + b]) << (8 * b);
    }
}

std::uint64_t rotateLeft64(std::uint64_t v, unsigned bits)
{
    bits &= 63;
    return bits == 0 ? v : (v << bits) | (v >> (64 - bits));
}

std::uint64_t copySeedCheck(std::uint64_t seed)
{
    const std::uint64_t words[2] = {seed, rotateLeft64(seed, unsigned(seed % 32))};
    std::uint8_t bytes[16];
    storeWords(words, 2, bytes);
    return crc64Header(containerCrcSeed(16, 0), bytes, 16);
}

// The 32 bytes in front of each stored copy of the record.
struct ZsfHeaderCheck
{
    std::uint64_t seedCheck = 0;   ///< copySeedCheck of copySeed
    std::uint64_t copySeed = 0;    ///< two fresh draws of the generator
    std::uint64_t storedCheck = 0; ///< of the stored record bytes, before encipherment
    std::int64_t storedLength = 0; ///< the compressed length, or minus the record size when stored as it is

    void store(std::uint8_t* out) const
    {
        const std::uint64_t words[4] = {seedCheck, copySeed, storedCheck, std::uint64_t(storedLength)};
        storeWords(words, 4, out);
    }
    static ZsfHeaderCheck load(const std::uint8_t* in)
    {
        std::uint64_t words[4];
        loadWords(in, 4, words);
        return {words[0], words[1], words[2], std::int64_t(words[3])};
    }
};

std::uint64_t recordCheck(const std::uint8_t* record, std::size_t size, std::size_t checkWord, std::uint64_t initial,
                          bool headerForm)
{
    std::uint8_t copy[kRecordBytes];
    std::memcpy(copy, record, size);
    std::memset(copy + 8 * checkWord, 0, 8);
    return headerForm ? crc64Header(initial, copy, size) : crc64Container(initial, copy, size);
}

// Our construction of the origin record: two random words, a check of each kind over them, and a random word that
// carries the stamp.
void makeOrigin(ZsfContainer2007& c)
{
    auto& o = c.mOriginRecord;
    o[2] = c.randomWord();
    o[3] = c.randomWord();
    std::uint8_t bytes[24];
    storeWords(&o[2], 2, bytes);
    o[4] = crc64Header(headerCrcSeed(16), bytes, 16);
    storeWords(&o[2], 3, bytes);
    o[5] = crc64Container(containerCrcSeed(24, 0), bytes, 24);
    o[6] = embedStamp(c.randomWord(), c.mStamp);
}

bool originPasses(const ZsfContainer2007& c)
{
    const auto& o = c.mOriginRecord;
    if (c.mVersion == kVersion2007Old) {
        // The older files keep the accepted copy's stored check and one more word; only the first can be tested.
        return o[0] != 0;
    }
    std::uint8_t bytes[24];
    storeWords(&o[2], 2, bytes);
    if (crc64Header(headerCrcSeed(16), bytes, 16) != o[4])
        return false;
    storeWords(&o[2], 3, bytes);
    if (crc64Container(containerCrcSeed(24, 0), bytes, 24) != o[5])
        return false;
    return c.mStamp == 0 || stampOf(o[6]) == c.mStamp;
}

} // namespace

// Ten bit positions, six apart, starting at bit 3.
std::uint64_t embedStamp(std::uint64_t word, std::uint32_t stamp)
{
    for (int i = 0; i < 10; ++i) {
        const int bit = 3 + 6 * i;
        word &= ~(1ull << bit);
        word |= std::uint64_t((stamp >> i) & 1) << bit;
    }
    return word;
}

std::uint32_t stampOf(std::uint64_t word)
{
    std::uint32_t stamp = 0;
    for (int i = 0; i < 10; ++i)
        stamp |= std::uint32_t((word >> (3 + 6 * i)) & 1) << i;
    return stamp;
}

ZsfStatus ZsfContainer2007::writeHeaderBlock(ZsfFileHeader2007& record)
{
    try {
        record[0] = 112;
        record[1] = mOrigin + mSpace.end + kHeaderBlock;
        record[17] = mDefaultPageSize;
        record[18] = mDefaultMethod;
        record[19] = 1;
        record[29] = mVersion;
        record[30] = mStamp;
        record[31] = embedStamp(randomWord(), mStamp);
        record[32] = mSeed;
        record[33] = 0;
        std::uint8_t plain[kRecordBytes];
        storeWords(record.data(), 34, plain);
        record[33] = crc64Header(headerCrcSeed(kRecordBytes), plain, kRecordBytes);
        storeWords(&record[33], 1, plain + 8 * 33);

        std::uint8_t stored[512] = {};
        std::size_t packed = compress(plain, kRecordBytes, stored, matchTable());
        std::int64_t length = std::int64_t(packed);
        if (packed > kRecordBytes) {
            std::memcpy(stored, plain, kRecordBytes);
            std::memset(stored + kRecordBytes, 0, sizeof stored - kRecordBytes);
            packed = kRecordBytes;
            length = -std::int64_t(kRecordBytes);
        }
        const std::uint64_t storedCheck = crc64Header(headerCrcSeed(packed), stored, packed);
        encipherPage(mKey, stored, packed);
        const std::uint64_t copySeed = randomWord();
        const ZsfHeaderCheck check{copySeedCheck(copySeed), copySeed, storedCheck, length};
        const std::size_t unit = kCheckUnit + (packed + 7) / 8 * 8;
        std::uint8_t data[kCodedData];
        std::memcpy(data, mPadPool.data(), kCodedData);
        for (std::size_t at = 0; at + unit <= kCodedData; at += unit) {
            check.store(data + at);
            std::memcpy(data + at + kCheckUnit, stored, unit - kCheckUnit);
        }
        std::uint8_t block[kHeaderBlock];
        encodeInterleaved(systemCodec(), mPadPool, data, kCodedData, block);
        std::memcpy(block + 765, mPadPool.data(), kHeaderBlock - 765);
        makeOrigin(*this);
        storeWords(&mOriginRecord[2], 5, block + kOriginAt);
        if (auto error = writeAsync(*this, std::uint64_t(mHeaderOffset), block, sizeof block);
            !platform::succeeded(error))
            return error;
        if (auto error = writeAsync(*this, mOrigin + mSpace.end, block, sizeof block, true);
            !platform::succeeded(error))
            return error;
        flushIo();
        return SystemError::success;
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
}

ZsfStatus ZsfContainer2007::readHeaderBlock(std::uint64_t offset, ZsfFileHeader2007& record)
{
    std::uint8_t block[kHeaderBlock];
    if (auto error = readSync(*this, offset, block, sizeof block); !platform::succeeded(error))
        return error == SystemError::handleEof ? SystemError::fileCorrupt : error;
    std::uint8_t data[kCodedData];
    if (decodeInterleaved(systemCodec(), mPadPool, block, kCodedData, data).failed)
        return SystemError::fileCorrupt;
    for (std::size_t at = 0; at + kCheckUnit <= kCodedData; at += 8) {
        const ZsfHeaderCheck check = ZsfHeaderCheck::load(data + at);
        if (check.seedCheck != copySeedCheck(check.copySeed))
            continue;
        const std::int64_t length = check.storedLength;
        if (!(length >= 0 && length <= std::int64_t(kRecordBytes)) && length != -std::int64_t(kRecordBytes))
            continue;
        const std::size_t size = std::size_t(length < 0 ? -length : length);
        const std::size_t padded = (size + 7) / 8 * 8;
        if (at + kCheckUnit + padded > kCodedData)
            continue;
        std::uint8_t stored[kRecordBytes + 8];
        std::memcpy(stored, data + at + kCheckUnit, padded);
        decipherPage(mKey, stored, size);
        if (crc64Header(headerCrcSeed(size), stored, size) != check.storedCheck)
            continue;
        std::uint8_t plain[kRecordBytes];
        if (length < 0)
            std::memcpy(plain, stored, kRecordBytes);
        else if (decompress(stored, size, plain, kRecordBytes) != kRecordBytes)
            continue;
        loadWords(plain, 34, record.data());
        if (recordCheck(plain, kRecordBytes, 33, headerCrcSeed(kRecordBytes), true) != record[33])
            continue;
        if (record[30] != 0 && stampOf(record[31]) != std::uint32_t(record[30]))
            continue;
        loadWords(block + kOriginAt, 5, &mOriginRecord[2]);
        return SystemError::success;
    }
    return SystemError::fileCorrupt;
}

// The older block: units of (seed, check, length, stored check) and a 232-byte record whose word 6 is its check.
ZsfStatus ZsfContainer2007::readOldHeaderBlock(std::uint64_t offset, std::array<std::uint64_t, 29>& record)
{
    std::uint8_t block[kHeaderBlock];
    if (auto error = readSync(*this, offset, block, sizeof block); !platform::succeeded(error))
        return error == SystemError::handleEof ? SystemError::fileCorrupt : error;
    std::uint8_t data[kCodedData];
    if (decodeInterleaved(systemCodec(), mPadPool, block, kCodedData, data).failed)
        return SystemError::fileCorrupt;
    for (std::size_t at = 0; at + kCheckUnit <= kCodedData; at += 8) {
        std::uint64_t unit[4];
        loadWords(data + at, 4, unit);
        std::uint8_t seeds[16];
        const std::uint64_t pair[2] = {unit[0], unit[0]};
        storeWords(pair, 2, seeds);
        if (unit[1] != crc64Container(containerCrcSeed(16, 0), seeds, 16) || unit[2] > kOldRecordBytes)
            continue;
        const std::size_t size = std::size_t(unit[2]), padded = (size + 7) / 8 * 8;
        if (at + kCheckUnit + padded > kCodedData)
            continue;
        std::uint8_t stored[kOldRecordBytes + 8];
        std::memcpy(stored, data + at + kCheckUnit, padded);
        decipherPage(mKey, stored, size);
        if (crc64Header(containerCrcSeed(size, 0), stored, size) != unit[3])
            continue;
        std::uint8_t plain[kOldRecordBytes];
        if (size == kOldRecordBytes)
            std::memcpy(plain, stored, kOldRecordBytes);
        else if (decompress(stored, size, plain, kOldRecordBytes) != kOldRecordBytes)
            continue;
        loadWords(plain, 29, record.data());
        if (recordCheck(plain, kOldRecordBytes, 6, containerCrcSeed(kOldRecordBytes, 0), true) != record[6])
            continue;
        mOriginRecord = {};
        mOriginRecord[0] = unit[3];
        loadWords(block + kOldOriginAt, 1, &mOriginRecord[1]);
        return SystemError::success;
    }
    return SystemError::fileCorrupt;
}

bool ZsfContainer2007::verifyOrigin()
{
    std::lock_guard lock(mLock);
    if (mOriginState == 0)
        mOriginState = originPasses(*this) ? 2 : 1;
    return mOriginState == 2;
}

} // namespace kodb::container
