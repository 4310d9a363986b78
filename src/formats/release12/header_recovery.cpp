// Recovery of the locators of a release 12 drawing whose header is damaged. The file is searched for the
// sentinels that open and close its sections; the header record (the copy of the locators near the end of the
// file) is read where its sentinel was found, and checked against the sentinels; when it cannot be read either,
// the sections and tables are rebuilt from the sentinels alone.

#include "formats/release12/messages.h"
#include "formats/release12/read_context.h"
#include "formats/release12/release12_file.h"
#include "formats/release12/sentinels.h"

#include "runtime/host/fatal.h"

#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kodb::release12 {

namespace {

constexpr std::int64_t kNoAddress = -1;
constexpr std::uint32_t kSentinelBytes = 16;
// The step of the recovery that the message of giving up names: the search for the sections.
constexpr std::int32_t kSectionSearchStep = 21;

// Two slots a section: the address chosen for its begin sentinel (even slot) and its end sentinel (odd slot), and
// where else the search found each.
struct SentinelSlot
{
    std::int64_t address = kNoAddress;
    std::vector<std::uint32_t> candidates;
};

struct SentinelSlots
{
    SentinelSlot slots[2 * kSentinelSections];

    SentinelSlot& begin(int section) { return slots[2 * section]; }
    SentinelSlot& end(int section) { return slots[2 * section + 1]; }

    // The first place a sentinel is found is its slot's address; every later one is a candidate.
    void found(int slot, std::uint32_t at)
    {
        SentinelSlot& s = slots[slot];
        if (s.address == kNoAddress)
            s.address = at;
        else
            s.candidates.push_back(at);
    }
};

// Searches the whole file, a block at a time, for every begin and end sentinel; false when it cannot be read.
bool scanForSentinels(AFILE* stream, std::uint32_t fileSize, SentinelSlots& out)
{
    Sentinel patterns[2 * kSentinelSections];
    for (int section = 0; section < kSentinelSections; ++section) {
        patterns[2 * section] = kSectionSentinels[section];
        patterns[2 * section + 1] = endSentinelOf(section);
    }
    // The slots whose sentinel starts with each byte, so that most positions are passed with one look.
    std::vector<int> byFirst[256];
    for (int slot = 0; slot < 2 * kSentinelSections; ++slot)
        byFirst[patterns[slot][0]].push_back(slot);
    constexpr std::uint32_t kBlock = 64 * 1024;
    std::vector<std::uint8_t> buffer(kBlock + kSentinelBytes);
    std::uint32_t kept = 0; // bytes of the last block in which a sentinel may still start
    std::uint32_t base = 0; // the file position of buffer[0]
    if (!stream->seek(0, 0))
        return false;
    for (std::uint32_t position = 0; position < fileSize;) {
        const std::uint32_t n = std::min(kBlock, fileSize - position);
        if (!stream->readAll(buffer.data() + kept, n))
            return false;
        position += n;
        const std::uint32_t have = kept + n;
        const std::uint32_t last = have >= kSentinelBytes ? have - kSentinelBytes + 1 : 0;
        for (std::uint32_t i = 0; i < last; ++i)
            for (const int slot : byFirst[buffer[i]])
                if (std::memcmp(buffer.data() + i, patterns[slot].data(), kSentinelBytes) == 0)
                    out.found(slot, base + i);
        // The bytes from which no whole sentinel could be compared go in front of the next block.
        kept = have - last;
        std::memmove(buffer.data(), buffer.data() + last, kept);
        base += last;
    }
    return true;
}

// A slot found more than once, whose partner was found once, takes the candidate that fits the partner: an end
// sentinel the first after its begin, a begin sentinel the last before its end.
void chooseAddresses(SentinelSlots& s)
{
    for (int slot = 0; slot < 2 * kSentinelSections; ++slot) {
        SentinelSlot& own = s.slots[slot];
        const SentinelSlot& partner = s.slots[slot ^ 1];
        if (own.candidates.empty() || partner.address == kNoAddress || !partner.candidates.empty())
            continue;
        const bool isEnd = (slot & 1) != 0;
        if (isEnd) {
            if (own.address > partner.address)
                continue;
            for (const std::uint32_t at : own.candidates)
                if (at > partner.address) {
                    own.address = at;
                    break;
                }
        } else {
            for (const std::uint32_t at : own.candidates)
                if (at < partner.address)
                    own.address = at;
        }
    }
}

// Whether a slot's sentinel stands at the address; a candidate that does becomes the slot's address.
bool sentinelAt(SentinelSlot& slot, std::int64_t expected)
{
    if (slot.address == expected)
        return true;
    for (const std::uint32_t at : slot.candidates)
        if (at == expected) {
            slot.address = at;
            return true;
        }
    return false;
}

int tableSection(int tableSlot)
{
    return kFirstTableSentinels + tableSlot;
}

void printHeaderSummary(const R12Trailer& record)
{
    kodb::printMessage(kodb::msg::r12HeaderRecordVersion, static_cast<std::int32_t>(record.versionCode),
                       static_cast<std::int32_t>(record.second));
    const std::u16string handles = kodb::formatMessage(record.hasHandles ? kodb::msg::r12HeaderRecordHasHandles
                                                                         : kodb::msg::r12HeaderRecordNoHandles);
    kodb::printMessage(kodb::msg::r12HeaderRecordHandles, handles.c_str());
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string seed;
    for (const std::uint8_t byte : record.handseed) {
        seed += u' ';
        seed += kDigits[byte >> 4];
        seed += kDigits[byte & 0xF];
    }
    kodb::hostPrint(seed);
}

// The header record could be read: its locators, shifted when the file moved under them, and a check of every
// sentinel that they place. False, after the message, when its sections do not follow each other inside the file.
bool takeHeaderRecord(R12ReadContext& context, R12Trailer& record, std::int64_t headerAddress, SentinelSlots& slots)
{
    kodb::printMessage(kodb::msg::r12HeaderRecordFound);
    const std::int64_t offset = std::int64_t(record.sentinelAt) - headerAddress;
    if (offset != 0) {
        for (std::uint32_t* address :
             {&record.entitiesStart, &record.entitiesEnd, &record.blocksStart, &record.extraStart})
            *address = static_cast<std::uint32_t>(*address + offset);
        for (int i = 0; i < record.entryCount; ++i)
            record.entries[i].address = static_cast<std::uint32_t>(record.entries[i].address + offset);
    }
    printHeaderSummary(record);
    if (!(record.entitiesStart <= record.entitiesEnd && record.entitiesEnd <= record.blocksStart &&
          record.blocksStart <= record.extraStart && record.extraStart <= context.fileSize)) {
        kodb::printMessage(kodb::msg::r12SectionsOutOfOrder);
        return false;
    }
    SectionValues& s = context.sections;
    s.entitiesStart = record.entitiesStart;
    s.entitiesEnd = record.entitiesEnd;
    s.blocksStart = record.blocksStart;
    s.extraStart = record.extraStart;
    // The sizes are not repeated: each section reaches to the one after it.
    s.blocksSize = record.extraStart - record.blocksStart;
    s.extraSize = 0;

    std::int32_t failed = 0;
    const std::pair<int, std::uint32_t> starts[] = {{kEntitiesSentinels, record.entitiesStart},
                                                    {kBlocksSentinels, record.blocksStart},
                                                    {kExtraSentinels, record.extraStart}};
    for (const auto& [section, start] : starts)
        if (!sentinelAt(slots.begin(section), std::int64_t(start) - kSentinelBytes))
            ++failed;
    for (int i = 0; i < record.entryCount; ++i) {
        const R12Trailer::Entry& entry = record.entries[i];
        const int slot = slotOfTableType(entry.type);
        if (slot < 0)
            continue;
        const std::int64_t end = std::int64_t(entry.address) + std::int64_t(entry.count) * entry.recordSize;
        if (!sentinelAt(slots.begin(tableSection(slot)), std::int64_t(entry.address) - kSentinelBytes))
            ++failed;
        if (!sentinelAt(slots.end(tableSection(slot)), end))
            ++failed;
        old_smdsc& table = context.tables[static_cast<std::size_t>(slot)];
        table.count = entry.count;
        table.recordSize = entry.recordSize;
        table.address = entry.address;
        table.type = tableDefaults(slot).type;
        table.context = context.stream;
    }
    if (failed > 0)
        kodb::printMessage(kodb::msg::r12SentinelsMissing, failed);
    else
        kodb::printMessage(kodb::msg::r12SentinelsAllFound);
    return true;
}

// The header record cannot be read: the sections and tables where their sentinels stand. 0, or -1 when a section
// has no sentinel or they do not follow each other.
int rebuildFromSentinels(R12ReadContext& context, SentinelSlots& slots)
{
    kodb::printMessage(kodb::msg::r12HeaderRecordUnreadable);
    for (const int section : {kEntitiesSentinels, kBlocksSentinels, kExtraSentinels})
        if (slots.begin(section).address == kNoAddress || slots.end(section).address == kNoAddress)
            return -1;
    const std::int64_t entitiesStart = slots.begin(kEntitiesSentinels).address + kSentinelBytes;
    const std::int64_t entitiesEnd = slots.end(kEntitiesSentinels).address;
    const std::int64_t blocksStart = slots.begin(kBlocksSentinels).address + kSentinelBytes;
    const std::int64_t blocksEnd = slots.end(kBlocksSentinels).address;
    const std::int64_t extraStart = slots.begin(kExtraSentinels).address + kSentinelBytes;
    const std::int64_t extraEnd = slots.end(kExtraSentinels).address;
    if (!(entitiesStart < entitiesEnd && entitiesEnd < blocksStart && blocksStart < extraStart) ||
        blocksEnd < blocksStart || extraEnd < extraStart) {
        kodb::printMessage(kodb::msg::r12SectionsOutOfOrder);
        return -1;
    }
    SectionValues& s = context.sections;
    s.entitiesStart = static_cast<std::uint32_t>(entitiesStart);
    s.entitiesEnd = static_cast<std::uint32_t>(entitiesEnd);
    s.blocksStart = static_cast<std::uint32_t>(blocksStart);
    s.blocksSize = static_cast<std::uint32_t>(blocksEnd - blocksStart);
    s.extraStart = static_cast<std::uint32_t>(extraStart);
    s.extraSize = static_cast<std::uint32_t>(extraEnd - extraStart);
    for (int slot = 0; slot < kTableSlots; ++slot) {
        const SentinelSlot& begin = slots.begin(tableSection(slot));
        const SentinelSlot& end = slots.end(tableSection(slot));
        if (begin.address == kNoAddress || end.address == kNoAddress || begin.address >= end.address)
            continue;
        // Records of the kind's size, each with its check value, fill the table up to its end sentinel.
        const TableDefaults& kind = tableDefaults(slot);
        old_smdsc& table = context.tables[static_cast<std::size_t>(slot)];
        table.address = static_cast<std::uint32_t>(begin.address + kSentinelBytes);
        table.recordSize = kind.recordSize;
        table.type = kind.type;
        table.count = static_cast<std::uint16_t>(std::min<std::int64_t>(
            (end.address - std::int64_t(table.address)) / kind.recordSize, std::numeric_limits<std::uint16_t>::max()));
        table.context = context.stream;
    }
    return 0;
}

} // namespace

int recoverR12Header(R12ReadContext& context, bool& hasHandles, std::uint8_t (&handseed)[8])
{
    SentinelSlots slots;
    int answer = -1;
    if (!scanForSentinels(context.stream, context.fileSize, slots)) {
        kodb::printMessage(kodb::msg::r12SentinelScanFailed);
    } else {
        chooseAddresses(slots);
        R12Trailer record;
        const std::int64_t headerAddress = slots.begin(kHeaderRecordSentinels).address;
        if (headerAddress != kNoAddress &&
            readR12HeaderRecord(context.stream, static_cast<std::uint32_t>(headerAddress + kSentinelBytes), record)) {
            if (takeHeaderRecord(context, record, headerAddress, slots)) {
                hasHandles = record.hasHandles;
                std::memcpy(handseed, record.handseed, 8);
                answer = 0;
            }
        } else {
            answer = rebuildFromSentinels(context, slots);
        }
    }
    if (answer != 0) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        kodb::printMessage(kodb::msg::r12RecoveryGaveUp);
        kodb::printMessage(kodb::msg::r12RecoveryGaveUpCode, kSectionSearchStep, host ? host->prodcode() : 0);
    }
    return answer;
}

} // namespace kodb::release12
