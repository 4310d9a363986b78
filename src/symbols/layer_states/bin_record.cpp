#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/layer_states/bin_record.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/strings/host_alert.h"

#include <algorithm>
#include <array>
#include <new>

KORX_CONS_DEFINE_MEMBERS(KoYbqBinRecord, KoDbObject, .drawingVersion = KoDb::kZsfR14,
                         .proxyFlags = KoDbProxyFlags::kAllObjectEdits, .ztxName = u"BINRECORD", .appName = u"NULL")

namespace {

// The groups of the "KoYbqBinRecord" subclass: a word kept as 0, the block's size, whether it is packed, then the
// block in chunks.
enum Group : std::int16_t {
    kGroupReserved = 90,
    kGroupSize = 91,
    kGroupPacked = 70,
    kGroupChunk = 310,
};

constexpr std::uint32_t kTableSize = 4096;
constexpr std::uint16_t kNoPrefix = 65535;
constexpr std::uint32_t kChunk = 127;

// The string table of the 12-bit codes: each entry is a prefix code and a last byte, and chains the entries of
// one hash through `next`.
class CodeTable
{
public:
    CodeTable()
    {
        for (std::uint32_t c = 0; c < 256; ++c)
            (void)add(kNoPrefix, static_cast<std::uint8_t>(c));
    }

    struct Entry
    {
        bool used = false;
        std::uint16_t next = 0;
        std::uint16_t prefix = kNoPrefix;
        std::uint8_t suffix = 0;
    };

    const Entry& at(std::uint32_t code) const { return mEntries[code & (kTableSize - 1)]; }

    // The index that the new string (prefix, suffix) gets; kTableSize when the table is full.
    std::uint32_t add(std::uint16_t prefix, std::uint8_t suffix)
    {
        const std::uint32_t h = (static_cast<std::uint32_t>(prefix) + suffix) | 2048u;
        std::uint32_t index = ((h * h) >> 6) & (kTableSize - 1);
        if (mEntries[index].used) {
            std::uint32_t last = index;
            // The chain visits each entry at most once, so its length is bounded by the table.
            for (std::uint32_t steps = 0; mEntries[last].next != 0 && steps < kTableSize; ++steps)
                last = mEntries[last].next;
            std::uint32_t probe = (last + 101) & (kTableSize - 1);
            std::uint32_t tries = 0;
            while (mEntries[probe].used && tries < kTableSize) {
                probe = (probe + 1) & (kTableSize - 1);
                ++tries;
            }
            if (mEntries[probe].used)
                return kTableSize;
            mEntries[last].next = static_cast<std::uint16_t>(probe);
            index = probe;
        }
        mEntries[index] = Entry{true, 0, prefix, suffix};
        return index;
    }

private:
    std::array<Entry, kTableSize> mEntries{};
};

// Reads 12-bit codes, two from three bytes.
class CodeReader
{
public:
    explicit CodeReader(std::span<const std::uint8_t> in) : mIn(in) {}
    bool next(std::uint32_t& code)
    {
        if (mPending < 0) {
            if (mAt + 2 > mIn.size())
                return false;
            code = (static_cast<std::uint32_t>(mIn[mAt]) << 4) | (mIn[mAt + 1] >> 4);
            mPending = mIn[mAt + 1] & 0x0F;
            mAt += 2;
        } else {
            if (mAt >= mIn.size())
                return false;
            code = (static_cast<std::uint32_t>(mPending) << 8) | mIn[mAt];
            mPending = -1;
            ++mAt;
        }
        return true;
    }

private:
    std::span<const std::uint8_t> mIn;
    std::size_t mAt = 0;
    int mPending = -1;
};

} // namespace

namespace kodb {

bool expandBinRecordBlock(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out)
{
    out.clear();
    CodeTable table;
    CodeReader reader(in);
    std::uint32_t old = 0;
    if (!reader.next(old) || !table.at(old).used) {
        out.clear();
        return false;
    }
    out.push_back(table.at(old).suffix);
    std::uint8_t first = table.at(old).suffix;
    std::uint32_t room = 3840;
    std::vector<std::uint8_t> stack;
    stack.reserve(kTableSize);
    std::uint32_t code = 0;
    while (reader.next(code)) {
        std::uint32_t walk = code;
        bool unknown = false;
        if (!table.at(code).used) {
            // The string not yet in the table: the old one followed by its first byte.
            walk = old;
            unknown = true;
        }
        const std::uint8_t oldFirst = first;
        stack.clear();
        while (table.at(walk).prefix != kNoPrefix) {
            // A chain through an entry not in use comes from damage. One longer than the stack holds cannot be
            // built from the entries a block may add; should it come, the user is told and the block refused.
            if (!table.at(walk).used) {
                out.clear();
                return false;
            }
            if (stack.size() >= kTableSize - 1) {
                kodb::hostAlert(u"Stack Overflow");
                out.clear();
                return false;
            }
            stack.push_back(table.at(walk).suffix);
            walk = table.at(walk).prefix;
        }
        if (!table.at(walk).used) {
            out.clear();
            return false;
        }
        first = table.at(walk).suffix;
        out.push_back(first);
        while (!stack.empty()) {
            out.push_back(stack.back());
            stack.pop_back();
        }
        if (unknown)
            out.push_back(oldFirst);
        if (room > 0) {
            (void)table.add(static_cast<std::uint16_t>(old), unknown ? oldFirst : first);
            --room;
        }
        old = code;
    }
    return true;
}

} // namespace kodb

KoYbqBinRecord::KoYbqBinRecord() = default;
KoYbqBinRecord::~KoYbqBinRecord() = default;

Tarn::ErrorStatus KoYbqBinRecord::setBytes(const std::uint8_t* bytes, std::uint32_t count)
{
    if (count > 0 && !bytes)
        return Tarn::eOutOfMemory;
    assertWriteEnabled();
    mBytes.assign(bytes, bytes + count);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoYbqBinRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(0);
    (void)filer->writeInt32(static_cast<std::int32_t>(mBytes.size()));
    (void)filer->writeInt16(0);
    if (!mBytes.empty())
        (void)filer->writeBytes(mBytes.data(), static_cast<std::uint32_t>(mBytes.size()));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoYbqBinRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) == Tarn::eOk)
        mVersion = version;
    mBytes.clear();
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    std::int16_t compressed = 0;
    if (count == 0) {
        if (filer->readInt32(&count) != Tarn::eOk || filer->readInt16(&compressed) != Tarn::eOk)
            return filer->filerStatus();
    }
    if (count < 0) {
        filer->setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    std::vector<std::uint8_t> bytes;
    // The bytes are read in pieces, so that a count beyond the data fails the read, not the allocation.
    constexpr std::uint32_t kPiece = 65536;
    for (std::uint32_t done = 0; done < static_cast<std::uint32_t>(count);) {
        const std::uint32_t take = std::min(kPiece, static_cast<std::uint32_t>(count) - done);
        const std::size_t at = bytes.size();
        bytes.resize(at + take);
        if (filer->readBytes(bytes.data() + at, take) != Tarn::eOk)
            return filer->filerStatus();
        done += take;
    }
    if (compressed == 1) {
        std::vector<std::uint8_t> expanded;
        if (!kodb::expandBinRecordBlock(bytes, expanded)) {
            filer->setFilerStatus(Tarn::eFilerError);
            return Tarn::eFilerError;
        }
        bytes = std::move(expanded);
    }
    mBytes = std::move(bytes);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoYbqBinRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoYbqBinRecord");
    (void)filer->writeInt32(kGroupReserved, 0);
    (void)filer->writeInt32(kGroupSize, static_cast<std::int32_t>(mBytes.size()));
    (void)filer->writeInt16(kGroupPacked, 0);
    for (std::size_t at = 0; at < mBytes.size(); at += kChunk) {
        const auto length = static_cast<std::int16_t>(std::min<std::size_t>(kChunk, mBytes.size() - at));
        kds_binary chunk{length, reinterpret_cast<char*>(const_cast<std::uint8_t*>(mBytes.data() + at))};
        (void)filer->writeBChunk(kGroupChunk, chunk);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoYbqBinRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoYbqBinRecord"))
        return Tarn::eBadZtxSequence;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) == Tarn::eOk)
        mVersion = version;
    std::int32_t values[3] = {0, 0, 0};
    const std::int16_t expected[3] = {kGroupReserved, kGroupSize, kGroupPacked};
    for (int i = 0; i < 3; ++i) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk || item.restype != expected[i]) {
            (void)filer->pushBackItem();
            filer->setError(Tarn::eInvalidZtxCode, u"Unexpectect group code %d", expected[i]);
            return filer->filerStatus();
        }
        values[i] = i == 2 ? item.resval.rint : item.resval.rlong;
    }
    if (values[1] < 0)
        return Tarn::eMissingZtxField;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t remaining = static_cast<std::uint32_t>(values[1]); remaining > 0;) {
        const std::uint32_t wanted = std::min(remaining, kChunk);
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupChunk ||
            item.resval.rbinary.clen != static_cast<std::int16_t>(wanted) || !item.resval.rbinary.buf)
            return Tarn::eMissingZtxField;
        const auto* data = reinterpret_cast<const std::uint8_t*>(item.resval.rbinary.buf);
        bytes.insert(bytes.end(), data, data + wanted);
        remaining -= wanted;
    }
    mBytes.clear();
    if (values[2] == 1) {
        // A block that cannot be expanded is a damaged record, not an empty one.
        std::vector<std::uint8_t> expanded;
        if (!kodb::expandBinRecordBlock(bytes, expanded)) {
            filer->setError(Tarn::eFilerError, u"The compressed block of a binary record cannot be expanded.");
            return Tarn::eFilerError;
        }
        bytes = std::move(expanded);
    }
    mBytes = std::move(bytes);
    return Tarn::eOk;
}
