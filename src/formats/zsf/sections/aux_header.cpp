// The auxiliary header: the save counters of a drawing.

#include "formats/zsf/sections/aux_header.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/sections/file_state.h"
#include "foundation/basics/little_endian.h"

#include <atomic>
#include <cstring>

namespace kodb::zsf {

namespace {

// The two markers open the section, ahead of one flags byte and two 16-bit version fields.
// Together that is 2 + 1 + 2 + 2 = 7 bytes, the offset at which readAuxHeader starts, so a field
// added among them has to move that seek too.
constexpr std::uint8_t kAuxMarker1 = 255;
constexpr std::uint8_t kAuxMarker2 = 119;
constexpr std::uint8_t kFullSaveBit = 0x1;
constexpr std::uint8_t kCallerFlagBit = 0x2;
constexpr std::uint8_t kPartialOpenBit = 0x4;

// Thread rule: atomic; asked of the host by the first save after start-up or after resetProductCode, and two saves
// on two threads that ask at once store the same answer.
std::atomic<bool> gProductCodeKnown{false};
std::atomic<std::int32_t> gProductCode{0};

// Asks the host once and answers from the cache afterwards. Without a host the code is 0, and that
// answer is cached as well until resetProductCode.
std::int32_t productCode()
{
    if (!gProductCodeKnown.load(std::memory_order_acquire)) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        gProductCode.store(host ? host->prodcode() : 0, std::memory_order_relaxed);
        // The flag is set after the code, with release order against the acquire load above, so a
        // thread that sees the flag set also sees the code. Storing the flag first could hand out
        // a code not yet asked for.
        gProductCodeKnown.store(true, std::memory_order_release);
    }
    return gProductCode.load(std::memory_order_relaxed);
}

// The operating system's version number as the section records it: this library runs on one system family,
// whose version it does not track, so the number stays the same everywhere.
std::uint32_t systemVersion()
{
    return 0;
}

// The date variables as the section keeps them: Julian day, then milliseconds.
void writeDate(KoDbFastZsfFiler& out, const KoDbHeader& header, kodb::HeaderKey key)
{
    const kodb::HeaderValue& value = header.value(key);
    (void)out.writeUInt32(static_cast<std::uint32_t>(value.integer));
    (void)out.writeUInt32(static_cast<std::uint32_t>(value.milliseconds));
}

} // namespace

// Clears the flag alone: the old code stays stored until the next productCode call replaces it.
void resetProductCode()
{
    gProductCodeKnown.store(false, std::memory_order_release);
}

// Changes the record in place and writes nothing. The save count goes up first because the
// saves-at-kind entry below stores the new count, not the one before it.
std::int32_t countSave(SaveRecord& record, KoDb::KoDbZsfVersion version, std::int32_t maintenance)
{
    ++record.saveCount;
    const std::int32_t code = productCode();
    // A first-save version of 0 means that no first save is recorded yet. Once it is set, by an
    // earlier save or by readAuxHeader, later saves leave the four first-save values alone.
    if (record.firstSaveVersion == 0) {
        record.firstSaveVersion = static_cast<std::uint32_t>(version);
        record.firstSaveMaintenance = static_cast<std::uint32_t>(maintenance);
        record.firstSaveSystemVersion = systemVersion();
        record.firstSaveProductCode = static_cast<std::uint16_t>(code);
    }
    // The vertical products that had the drawing in hand leave their marks, one save after the other.
    record.verticalFlags |= kodbVertVer()->verticalFlags();
    // The kind indexes arrays of six, so a code outside 0 to 5 falls into the last slot: 3 stays
    // 3, while 7 and -1 both become 5.
    const std::int32_t kind = code >= 0 && code < 6 ? code : 5;
    record.savesAtKind[kind] = record.saveCount;
    return kind;
}

// Counts the save, then writes the fields in a fixed order that readAuxHeader follows by position;
// a change of width or order here needs the same change there. The section is replaced only when
// the whole write succeeds.
Tarn::ErrorStatus writeAuxHeader(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                 bool fullSave, bool callerFlag, std::vector<std::uint8_t>& section)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    SaveRecord& record = fileStateOf(database).saveRecord;
    // Has to come before the filer writes anything: the save count, the first-save values and the
    // kind written below are those that this call leaves in the record.
    const std::int32_t kind = countSave(record, version, maintenance);
    // Vertical flags only gather here: bits from earlier saves stay set beside those of the host
    // and of this database.
    record.verticalFlags |= imp->verticalFlags();
    const bool partial = imp->isPartiallyOpened();

    KoDbFastZsfFiler out;
    out.setVersion(version, maintenance);
    (void)out.writeUInt8(kAuxMarker1);
    (void)out.writeUInt8(kAuxMarker2);
    (void)out.writeUInt8(static_cast<std::uint8_t>((fullSave ? kFullSaveBit : 0) | (callerFlag ? kCallerFlagBit : 0) |
                                                   (partial ? kPartialOpenBit : 0)));
    (void)out.writeInt16(static_cast<std::int16_t>(KoDb::kZsf2010));
    (void)out.writeInt16(static_cast<std::int16_t>(KoDb::kMReleaseCurrent));
    (void)out.writeInt32(record.saveCount);
    (void)out.writeInt32(-1);
    (void)out.writeUInt16(static_cast<std::uint16_t>(record.fullSaves + (fullSave ? 1 : 0)));
    (void)out.writeUInt16(static_cast<std::uint16_t>(record.incrementalSaves + (fullSave ? 0 : 1)));
    (void)out.writeUInt16(static_cast<std::uint16_t>(record.callerFlagSaves + (callerFlag ? 1 : 0)));
    (void)out.writeUInt16(static_cast<std::uint16_t>(record.partialOpenSaves + (partial ? 1 : 0)));
    (void)out.writeUInt16(static_cast<std::uint16_t>(record.firstSaveVersion));
    (void)out.writeUInt16(static_cast<std::uint16_t>(record.firstSaveMaintenance));
    (void)out.writeUInt16(static_cast<std::uint16_t>(KoDb::kZsf2010));
    (void)out.writeUInt16(static_cast<std::uint16_t>(KoDb::kMReleaseCurrent));
    (void)out.writeUInt32(record.firstSaveSystemVersion);
    (void)out.writeUInt32(systemVersion());
    (void)out.writeUInt16(static_cast<std::uint16_t>(record.furtherCounter + (record.furtherCounterFlag ? 1 : 0)));
    (void)out.writeUInt16(record.firstSaveProductCode);
    (void)out.writeUInt32(0);
    (void)out.writeUInt32(0);
    (void)out.writeUInt32(record.keptValue);
    // In this byte the lowest bit marks a save that is not full, the reverse of the flags byte at
    // the start of the section. A full save with the caller flag gives 0x3 there and 0x2 here.
    const auto flags = static_cast<std::uint8_t>((fullSave ? 0 : kFullSaveBit) | (callerFlag ? kCallerFlagBit : 0) |
                                                 (partial ? kPartialOpenBit : 0));
    (void)out.writeUInt8(flags);
    (void)out.writeUInt8(static_cast<std::uint8_t>(kind));
    // Describes the run of like saves: the flags and kind in force before the run began, and its
    // length. After flags 1 and kind 5 with a run of 3, another such save keeps the earlier pair
    // and writes 4, while a save that differs writes 1 and 5 as the pair before it and starts a
    // run of 1. The length stays at 0xFFFF once there.
    std::uint8_t beforeFlags = record.lastFlags;
    std::uint8_t beforeKind = record.lastKind;
    std::uint16_t run = 1;
    if (record.lastFlags == flags && record.lastKind == kind) {
        beforeFlags = record.flagsBeforeChange;
        beforeKind = record.kindBeforeChange;
        run = record.runLength == 0xFFFF ? record.runLength : static_cast<std::uint16_t>(record.runLength + 1);
    }
    (void)out.writeUInt8(beforeFlags);
    (void)out.writeUInt8(beforeKind);
    (void)out.writeUInt16(run);
    // Stops at 0xFFFF instead of wrapping to 0.
    if (record.saveSequence < 0xFFFF)
        ++record.saveSequence;
    (void)out.writeUInt16(record.saveSequence);
    const KoDbHeader& header = imp->header();
    (void)writeDate(out, header, kodb::HeaderKey::kTducreate);
    (void)writeDate(out, header, kodb::HeaderKey::kTduupdate);
    // The field has 32 bits but a handle value can have 64. A seed of 0x2A5 is written as it is;
    // 0x100000000 or more is written as 0xFFFFFFFF.
    const std::uint64_t seed = database.handseed().value();
    (void)out.writeUInt32((seed >> 32) == 0 ? static_cast<std::uint32_t>(seed) : 0xFFFFFFFFu);
    (void)out.writeUInt32(record.verticalFlags);
    // Six 16-bit counts, low byte first. Only the slot of this save's kind is written one higher;
    // the record's own array is not changed here.
    std::uint8_t counters[12];
    for (int i = 0; i < 6; ++i) {
        const std::uint16_t value = static_cast<std::uint16_t>(record.savesByKind[i] + (i == kind ? 1 : 0));
        counters[2 * i] = static_cast<std::uint8_t>(value);
        counters[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    (void)out.writeBytes(counters, sizeof counters);
    // Six 32-bit save counts, low byte first: 300, which is 0x12C, becomes 2C 01 00 00.
    std::uint8_t atKind[24];
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b)
            atKind[4 * i + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(record.savesAtKind[i]) >> (8 * b));
    (void)out.writeBytes(atKind, sizeof atKind);
    // The results of the single writes are dropped above, so this check is where a failure comes
    // out. It stands before the run fields are stored, so a failed write leaves the last flags,
    // kind and run as they were.
    if (out.filerStatus() != Tarn::eOk)
        return out.filerStatus();
    // What this save wrote is what the next one starts from.
    record.lastFlags = flags;
    record.lastKind = static_cast<std::uint8_t>(kind);
    record.flagsBeforeChange = beforeFlags;
    record.kindBeforeChange = beforeKind;
    record.runLength = run;
    section = std::move(out.bytes());
    return Tarn::eOk;
}

// Returns no status. The file versions are set and the record is cleared whether or not there is a
// section.
void readAuxHeader(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                   const std::vector<std::uint8_t>& section)
{
    // The drawing remembers the format it was read from: readers of older formats and the listeners of the read
    // compare with it.
    KoDbImpDatabase::FileVersions& versions = KoDbImpDatabase::of(&database)->fileVersions();
    versions.original = version;
    versions.originalMaintenance = static_cast<KoDb::MaintenanceReleaseVersion>(maintenance);
    SaveRecord& record = fileStateOf(database).saveRecord;
    // Clears the values of any earlier read first, so that fields which this format does not carry
    // do not keep old counts.
    record = {};
    record.lastSaveVersion = static_cast<std::int32_t>(version);
    record.lastSaveMaintenance = maintenance;
    // Without a section the file itself counts as the first save, made in its own version. The
    // next countSave then raises the count to 2.
    if (section.empty()) {
        record.saveCount = 1;
        record.firstSaveVersion = static_cast<std::uint32_t>(version);
        record.firstSaveMaintenance = static_cast<std::uint32_t>(maintenance);
        record.firstSaveSystemVersion = systemVersion();
        return;
    }
    KoDbFastZsfFiler in(section);
    in.setVersion(version, maintenance);
    (void)in.seek(7, 0);
    // Takes the 32-bit field that the writer fills with -1, to keep the position right.
    std::int32_t unused = 0;
    (void)in.readInt32(&record.saveCount);
    (void)in.readInt32(&unused);
    (void)in.readUInt16(&record.fullSaves);
    (void)in.readUInt16(&record.incrementalSaves);
    (void)in.readUInt16(&record.callerFlagSaves);
    (void)in.readUInt16(&record.partialOpenSaves);
    // The first two values are the first-save version and maintenance; the other two, written from
    // the current release constants, are read only to move past them.
    std::uint16_t pair[4] = {};
    for (std::uint16_t& value : pair)
        (void)in.readUInt16(&value);
    record.firstSaveVersion = pair[0];
    record.firstSaveMaintenance = pair[1];
    std::uint32_t current = 0;
    (void)in.readUInt32(&record.firstSaveSystemVersion);
    (void)in.readUInt32(&current);
    const auto v = static_cast<std::int32_t>(version);
    // The shorter layout, for the first of these versions and the early maintenance releases of
    // the second, ends its reading here. Every other version takes the long branch, whose order
    // matches writeAuxHeader.
    if (v != KoDb::kZsf2000 && !(v == KoDb::kZsf2004 && maintenance < KoDb::kMRelease2004Fourth)) {
        (void)in.readUInt16(&record.furtherCounter);
        (void)in.readUInt16(&record.firstSaveProductCode);
        std::uint32_t zero = 0;
        (void)in.readUInt32(&zero);
        (void)in.readUInt32(&zero);
        (void)in.readUInt32(&record.keptValue);
        (void)in.readUInt8(&record.lastFlags);
        (void)in.readUInt8(&record.lastKind);
        (void)in.readUInt8(&record.flagsBeforeChange);
        (void)in.readUInt8(&record.kindBeforeChange);
        (void)in.readUInt16(&record.runLength);
        // The save sequence counts the saves since the drawing was read: the file's value is not taken up.
        std::uint16_t sequence = 0;
        (void)in.readUInt16(&sequence);
        // The two dates at 8 bytes each and the 4-byte handle seed make these 20 bytes; the save
        // record does not take them up.
        std::uint8_t skipped[20];
        (void)in.readBytes(skipped, sizeof skipped);
        (void)in.readUInt32(&record.verticalFlags);
        std::uint8_t counters[12];
        (void)in.readBytes(counters, sizeof counters);
        for (int i = 0; i < 6; ++i)
            record.savesByKind[i] = kodb::loadLe16(counters + 2 * i);
        std::uint8_t atKind[24];
        (void)in.readBytes(atKind, sizeof atKind);
        for (int i = 0; i < 6; ++i) {
            std::uint32_t value = 0;
            // Puts the bytes together low byte first, the reverse of the loop in writeAuxHeader.
            // The work is done unsigned so that the shift by 24 cannot overflow a signed value.
            for (int b = 0; b < 4; ++b)
                value |= std::uint32_t{atKind[4 * i + b]} << (8 * b);
            record.savesAtKind[i] = static_cast<std::int32_t>(value);
        }
    } else {
        // Files of these versions do not record the product that first saved them: the host's stands in.
        record.firstSaveProductCode = static_cast<std::uint16_t>(productCode());
    }
    // A short section keeps what was read; the rest stays at its defaults.
}

} // namespace kodb::zsf
