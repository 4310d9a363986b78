#pragma once

// A small writer of release 12 drawings, byte by byte, for the reader's tests; the library writes no such files.
// It lays a file out as the reader expects it: the prologue and the header's field run (all 239 fields, their
// positions fixed), its check value and sentinel, the entities, the tables, the block entities, the extra entities
// and the trailer that repeats the locators, each section between the sentinels that open and close it. Entity
// records are built field by field in the order of their kind's description.

#include <kodb/storage/files/checksums.h>

#include "formats/release12/sentinels.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace r12test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::int32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void putReal(Bytes& out, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
inline void putText(Bytes& out, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() && i + 1 < width ? static_cast<std::uint8_t>(text[i]) : 0);
}
inline std::uint16_t crcOf(const std::uint8_t* bytes, std::size_t n)
{
    crcinit();
    crcadd(bytes, n);
    return crcend();
}
inline void patch16(Bytes& out, std::size_t at, std::int32_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void patch32(Bytes& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void patchReal(Bytes& out, std::size_t at, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

/// One entity record: its kind, flags and the fields of its data in order.
struct Record
{
    std::uint8_t kind = 1;
    bool erased = false;
    bool follows = false;
    std::uint8_t flags = 0; // 0x01 colour, 0x02 linetype, 0x04 elevation, 0x08 thickness, 0x20 handle
    std::uint8_t extra = 0; // the extra flags byte; 0x08 paper space
    bool hasExtra = false;
    std::int16_t layer = 0;
    std::uint16_t optional = 0;
    Bytes data; // colour, linetype, elevation, thickness, handle, then the kind's fields
    std::uint32_t jumpTarget = 0;
};

class Writer
{
public:
    /// version: the format number (16 for release 12); its magic is given with it.
    Writer(int version, const char* magic) : mVersion(version), mMagic(magic) {}

    bool withChecks() const { return mVersion >= 14; }

    /// The bytes of a record as the file holds them.
    Bytes record(const Record& r) const
    {
        Bytes out;
        out.push_back(static_cast<std::uint8_t>(r.kind | (r.erased ? 0x80 : 0)));
        out.push_back(static_cast<std::uint8_t>(r.flags | (r.follows ? 0x80 : 0) | (r.hasExtra ? 0x40 : 0)));
        put16(out, 0); // the length, patched below
        if (r.kind == 18) {
            put32(out, r.jumpTarget);
        } else {
            put16(out, r.layer);
            put16(out, r.optional);
        }
        if (r.hasExtra && r.kind != 18)
            out.push_back(r.extra);
        if (r.kind != 18)
            out.insert(out.end(), r.data.begin(), r.data.end());
        const std::size_t length = out.size() + (withChecks() ? 2 : 0);
        patch16(out, 2, static_cast<std::int32_t>(length));
        if (withChecks())
            put16(out, crcOf(out.data(), out.size()));
        return out;
    }

    Bytes entities;
    Bytes blocks;
    Bytes extra;
    /// Table records by slot (block, layer, style, linetype, view, UCS, viewport, appid, dimstyle, VX): each
    /// record's bytes without its check value, and the record size.
    struct Table
    {
        std::vector<Bytes> records;
        std::uint16_t size = 0;
    };
    Table tables[10];
    /// Header fields: byte patches into the run, by file offset.
    std::vector<std::pair<std::size_t, Bytes>> patches;
    bool hasHandles = false;
    std::uint64_t handseed = 0x100;
    std::int32_t fieldCount = 239;
    /// Where the run of a file that holds fewer fields ends (the start of the first field it lacks, or of the
    /// coordinate where a point is cut); 0 for the whole run.
    std::size_t runEnd = 0;

    void patchShort(std::size_t at, std::int32_t value)
    {
        Bytes bytes;
        put16(bytes, value);
        patches.emplace_back(at, bytes);
    }
    void patchDouble(std::size_t at, double value)
    {
        Bytes bytes;
        putReal(bytes, value);
        patches.emplace_back(at, bytes);
    }

    /// The common head of a table record: flag, name, used count.
    Bytes tableHead(std::uint8_t flag, const std::string& name) const
    {
        Bytes out;
        out.push_back(flag);
        putText(out, name, 32);
        if (mVersion >= 15)
            put16(out, 0);
        return out;
    }
    void addTableRecord(int slot, Bytes bytes) { tables[slot].records.push_back(std::move(bytes)); }

    Bytes build() const;

private:
    int mVersion;
    const char* mMagic;
};

// The offsets of the run's table descriptors, by slot.
constexpr std::size_t kDescriptorOffsets[10] = {44, 54, 64, 74, 84, 1007, 1280, 1298, 1314, 1695};
constexpr std::size_t kRunEnd = 1788;

inline Bytes Writer::build() const
{
    Bytes out(kRunEnd, 0);
    std::memcpy(out.data(), mMagic, std::strlen(mMagic));
    out[12] = 1;
    // The field count is twice the first length plus the second plus the third.
    patch16(out, 13, fieldCount / 2);
    patch16(out, 15, fieldCount % 2);
    patch16(out, 17, 0);
    for (const auto& [at, bytes] : patches)
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
    patch16(out, 1260, hasHandles ? 1 : 0);
    for (int i = 0; i < 8; ++i)
        out[1262 + i] = static_cast<std::uint8_t>(handseed >> (56 - 8 * i));
    const std::size_t headerEnd = runEnd ? runEnd : kRunEnd;
    out.resize(headerEnd);
    const std::size_t checksAt = out.size();
    if (withChecks())
        out.resize(out.size() + 18);
    using namespace kodb::release12;
    auto opens = [&](int section) {
        out.insert(out.end(), kSectionSentinels[section].begin(), kSectionSentinels[section].end());
    };
    auto closes = [&](int section) {
        const Sentinel end = endSentinelOf(section);
        out.insert(out.end(), end.begin(), end.end());
    };
    // The header's sentinel, behind its check value, opens the entities.
    const std::uint32_t entitiesStart = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), entities.begin(), entities.end());
    const std::uint32_t entitiesEnd = static_cast<std::uint32_t>(out.size());
    closes(kEntitiesSentinels);
    std::uint32_t addresses[10] = {};
    std::uint16_t sizes[10] = {};
    for (int slot = 0; slot < 10; ++slot) {
        opens(kFirstTableSentinels + slot);
        addresses[slot] = static_cast<std::uint32_t>(out.size());
        std::size_t size = 0;
        for (const Bytes& record : tables[slot].records)
            size = std::max(size, record.size());
        sizes[slot] = static_cast<std::uint16_t>(size + (withChecks() ? 2 : 0));
        if (tables[slot].size)
            sizes[slot] = tables[slot].size;
        for (const Bytes& record : tables[slot].records) {
            Bytes padded = record;
            padded.resize(sizes[slot] - (withChecks() ? 2 : 0), 0);
            if (withChecks())
                put16(padded, crcOf(padded.data(), padded.size()));
            out.insert(out.end(), padded.begin(), padded.end());
        }
        closes(kFirstTableSentinels + slot);
    }
    opens(kBlocksSentinels);
    const std::uint32_t blocksStart = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), blocks.begin(), blocks.end());
    closes(kBlocksSentinels);
    opens(kExtraSentinels);
    const std::uint32_t extraStart = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), extra.begin(), extra.end());
    closes(kExtraSentinels);
    // The locators, in the header and again in the trailer.
    patch32(out, 20, entitiesStart);
    patch32(out, 24, entitiesEnd);
    patch32(out, 28, blocksStart);
    patch32(out, 32, static_cast<std::uint32_t>(blocks.size()));
    patch32(out, 36, extraStart);
    patch32(out, 40, static_cast<std::uint32_t>(extra.size()));
    for (int slot = 0; slot < 10; ++slot) {
        if (kDescriptorOffsets[slot] + 10 > headerEnd)
            continue;
        patch16(out, kDescriptorOffsets[slot], sizes[slot]);
        patch16(out, kDescriptorOffsets[slot] + 2, static_cast<std::int32_t>(tables[slot].records.size()));
        patch32(out, kDescriptorOffsets[slot] + 6, addresses[slot]);
    }
    if (withChecks()) {
        patch16(out, checksAt, crcOf(out.data(), checksAt));
        std::memcpy(out.data() + checksAt + 2, kSectionSentinels[kEntitiesSentinels].data(), 16);
    }
    // The trailer: the locators under a check value, between its sentinels.
    opens(kHeaderRecordSentinels);
    const std::size_t trailer = out.size();
    put16(out, mVersion);
    put16(out, 0);
    put32(out, entitiesStart);
    put32(out, entitiesEnd);
    put32(out, blocksStart);
    put32(out, extraStart);
    put16(out, hasHandles ? 1 : 0);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(handseed >> (56 - 8 * i)));
    put16(out, 10);
    const std::int16_t types[10] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    for (int slot = 0; slot < 10; ++slot) {
        put16(out, types[slot]);
        put16(out, sizes[slot]);
        put16(out, static_cast<std::int32_t>(tables[slot].records.size()));
        put32(out, addresses[slot]);
    }
    put32(out, static_cast<std::uint32_t>(trailer - 16));
    put16(out, crcOf(out.data() + trailer, out.size() - trailer));
    closes(kHeaderRecordSentinels);
    return out;
}

} // namespace r12test
