// Short prefixes for the records of external references, before a save to a file version of short names.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/filers/round_trip.h"
#include "symbols/tables/short_xref_names.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>

namespace kodb {
namespace {

// Old file versions keep names of at most this many characters.
constexpr std::size_t kShortNameLimit = 31;
// Four characters, the '|' and a suffix of 26 make exactly 31, which is where the limit of 26 in
// planEntry comes from.
constexpr std::size_t kShortestPrefix = 4;
// A ceiling on the steps of one generator, apart from the other end of the search, when the base
// has no characters left to give up.
constexpr std::uint64_t kMostCandidates = 4294967294u;
// The pieces of a long name kept for the round trip.
constexpr std::size_t kRoundTripPiece = 249;

// Names that differ only in case count as the same name, so they must not be given out side by
// side.
bool equalIgnoringCase(const std::u16string& left, const std::u16string& right)
{
    return compareNames(left.c_str(), right.c_str()) == 0;
}

// Steps a counter of digits and capital letters; true when it grew by a character.
bool increment(std::u16string& counter)
{
    // Works from the last character and carries to the left: "9" becomes "A", "AZ" becomes "B0"
    // and "ZZ" becomes "000", the last of which returns true.
    for (std::size_t at = counter.size(); at-- > 0;) {
        char16_t& c = counter[at];
        if (c == u'9') {
            c = u'A';
            return false;
        }
        if (c != u'Z') {
            ++c;
            return false;
        }
        c = u'0';
    }
    counter.insert(counter.begin(), u'0');
    return true;
}

// One entry for each external reference block, shared by its records in all tables, so that they
// all get the same new prefix.
DependentPrefixEntry& findOrAddPrefixEntry(DependentPrefixPlan& plan, KoDbObjectId xrefBlock)
{
    const auto found = std::find_if(plan.begin(), plan.end(), [xrefBlock](const DependentPrefixEntry& entry) {
        return entry.xrefBlockId == xrefBlock;
    });
    if (found != plan.end())
        return *found;
    DependentPrefixEntry entry;
    entry.xrefBlockId = xrefBlock;
    plan.push_back(entry);
    return plan.back();
}

// The kind of a table, as the name rules of dependent names need it.
void symbolTableKind(KoDbObjectId tableId, bool& isBlockTable, bool& isTextStyleTable)
{
    // Both answers stay false when the table does not open; callers open it again themselves and
    // stop there.
    isBlockTable = false;
    isTextStyleTable = false;
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return;
    isBlockTable = table->tableImp()->kind() == KoDbTableKind::kBlock;
    isTextStyleTable = !isBlockTable && table->isKindOf(KoDbTextStyleTable::desc());
}

// The tables whose dependent records are renamed, block table first.
std::vector<KoDbObjectId> renamedTables(const KoDbDatabase& database)
{
    // planDependentNamePrefixes takes the first id for the block table, so block must stay at the
    // head of this list.
    std::vector<KoDbObjectId> ids;
    for (const SMIO_ENUM_TYPE kind : {kSmioBlock, kSmioDimStyle, kSmioLayer, kSmioLinetype, kSmioRegApp, kSmioTextStyle,
                                      kSmioUcs, kSmioView, kSmioViewport})
        ids.push_back(tableIdOfLegacyKind(database, kind));
    return ids;
}

// Works out the new prefix of one reference.
void planEntry(DependentPrefixEntry& entry, ReservedNameMap& blockNames)
{
    // Leaves newPrefix empty where the old prefix can stay; renameTableForOldVersion then keeps
    // it. Otherwise the prefix must be free among the block names, since it stands for the name of
    // the reference's block.
    KoDbObjectPointer<KoDbSymbolTableRecord> block(entry.xrefBlockId, KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return;
    const char16_t* ownName = nullptr;
    (void)block->getName(ownName);
    const std::u16string prefix = ownName ? ownName : u"";
    const std::uint64_t total = prefix.size() + entry.longestSuffix;
    char16_t* repairedText = nullptr;
    (void)KoDbSymbolUtilities::servicesPtr106()->repairPreExtendedSymbolName(repairedText, prefix.c_str(), false);
    const bool repaired = repairedText != nullptr;
    // When no repaired text comes back, "XREF" serves as the base for a prefix that has to change
    // merely for its length.
    std::u16string base = repaired ? std::u16string(repairedText).substr(0, kShortNameLimit) : u"XREF";
    delete[] repairedText;

    std::size_t width = kShortestPrefix;
    // The total leaves out the '|', so a sum of 30 still fits into 31 characters. A fitting name
    // whose prefix needs no repair is left alone.
    if (total < kShortNameLimit) {
        if (!repaired)
            return;
        // What remains for the prefix beside the '|' and the longest suffix. A suffix of 20 leaves
        // 10 characters; one of 28 leaves 2, too few, so the prefix gets four and the suffix is
        // cut.
        const std::int64_t room = 30 - static_cast<std::int64_t>(entry.longestSuffix);
        if (room < static_cast<std::int64_t>(kShortestPrefix)) {
            entry.cutSuffix = true;
        } else {
            width = static_cast<std::size_t>(room);
        }
    } else if (entry.longestSuffix > 26) {
        entry.cutSuffix = true;
        // Such a prefix is as short as a new one would be, so cutting the suffix is enough.
        if (prefix.size() <= kShortestPrefix && !repaired)
            return;
    }
    const std::u16string* own = blockNames.contains(prefix) ? &prefix : nullptr;
    ShortNameGenerator names(base, width);
    // Used when the generator runs out before it meets a free name.
    std::u16string chosen = u"$$$$";
    do {
        if (blockNames.isFree(names.current(), own)) {
            chosen = names.current();
            break;
        }
    } while (names.next());
    entry.newPrefix = chosen;
    // Recorded at once, so that the next reference planned cannot be given the same prefix.
    blockNames.reserve(prefix, chosen);
}

// The full name comes back when the file is read again: the short name, then the long one in pieces.
void keepLongName(KoDbSymbolTableRecord& record, const std::u16string& shortName, const std::u16string& longName)
{
    // The chain is built, handed to putSection and released here. A long name of 600 characters
    // goes into pieces of 249, 249 and 102.
    resbuf* head = koutNewRb(KoXrecRoundTrip::kNameGroup);
    if (!head || koutNewString(shortName.c_str(), head->resval.rstring) != Tarn::eOk) {
        (void)koutRelRb(head);
        return;
    }
    resbuf** tail = &head->rbnext;
    for (std::size_t at = 0; at < longName.size(); at += kRoundTripPiece) {
        resbuf* piece = koutNewRb(KoXrecRoundTrip::kNamedTextGroup);
        if (!piece)
            break;
        *tail = piece;
        tail = &piece->rbnext;
        (void)koutNewString(longName.substr(at, kRoundTripPiece).c_str(), piece->resval.rstring);
    }
    (void)KoXrecRoundTrip::putSection(*head, &record, u"EXTNAMES");
    (void)koutRelRb(head);
}

} // namespace

// Compares the candidate with all names held. The record's own entry, given by its exact spelling,
// is passed over once, so a name may be kept by its holder but not taken by another.
bool ReservedNameMap::isFree(const std::u16string& candidate, const std::u16string* own) const
{
    bool sawOwn = false;
    for (const auto& [key, value] : mNames) {
        if (!equalIgnoringCase(key, candidate))
            continue;
        if (own && key == *own && !sawOwn) {
            sawOwn = true;
            continue;
        }
        return false;
    }
    return true;
}

void ReservedNameMap::reserve(const std::u16string& oldName, const std::u16string& newName)
{
    // The old name stays in the map beside the new one, so it is not handed to a different record
    // during the same run.
    mNames[oldName] = newName;
    mNames[newName] = newName;
}

ShortNameGenerator::ShortNameGenerator(std::u16string base, std::size_t width)
    : mBase(std::move(base)), mWidth(width), mCurrent(mBase.substr(0, width))
{}

// Appends a counter to the base and shortens the base when the counter grows. From "XREF" at width
// 4 come "XRE0" to "XRE9", "XREA" to "XREZ", then "XR00". Where there is room, as with "WALL" at
// width 31, the base stays whole and gives "WALL0".
bool ShortNameGenerator::next()
{
    if (mCount >= kMostCandidates)
        return false;
    bool grew = true;
    if (mCounter.empty())
        mCounter = u"0";
    else
        grew = increment(mCounter);
    // A longer counter takes a character of the base, unless both fit the width with room to spare.
    if (grew && !(mCounter.size() + mBase.size() + 1 < mWidth)) {
        if (mBase.empty())
            return false;
        mBase.resize(std::min(mBase.size(), mWidth) - 1);
    }
    mCurrent = mBase + mCounter;
    ++mCount;
    return true;
}

// Splits at the first '|': "REF|WALL" gives length 3 and the suffix "WALL". The suffix points into
// the caller's text, which must outlive it. On false neither output is set.
bool splitDependentName(std::size_t& prefixLength, const char16_t*& suffix, const KoDbSymbolTableRecord& record,
                        const char16_t* name, bool isBlockTable, bool isTextStyleTable)
{
    if (!name || !name[0])
        return false;
    const std::u16string_view text(name);
    const std::size_t bar = text.find(u'|');
    // A bar at the very start or end leaves an empty prefix or suffix, so such a name is not
    // treated as dependent.
    if (bar == std::u16string_view::npos || bar == 0 || bar + 1 == text.size())
        return false;
    if (!record.isDependent())
        return false;
    // Anonymous blocks and shape files keep their names.
    if (isBlockTable && name[0] == u'*')
        return false;
    if (isTextStyleTable && record.isKindOf(KoDbTextStyleTableRecord::desc()) &&
        static_cast<const KoDbTextStyleTableRecord&>(record).isShapeFile())
        return false;
    prefixLength = bar;
    suffix = name + bar + 1;
    return true;
}

// Raises each reference's longest suffix by the dependent names of one table. Called for table
// after table with the same plan, it ends with the maximum over them all. The names themselves are
// gathered only when a map is passed.
void collectDependentNameLengths(DependentPrefixPlan& plan, KoDbObjectId tableId, ReservedNameMap* blockNames)
{
    bool isBlockTable = false;
    bool isTextStyleTable = false;
    symbolTableKind(tableId, isBlockTable, isTextStyleTable);
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return;
    for (KoDbObjectId id : table->tableImp()->records()) {
        if (id.isNull() || id.isErased())
            continue;
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        if (record.status() != Tarn::eOk)
            continue;
        const char16_t* name = nullptr;
        (void)record->getName(name);
        std::size_t prefixLength = 0;
        const char16_t* suffix = nullptr;
        if (splitDependentName(prefixLength, suffix, *record.object(), name, isBlockTable, isTextStyleTable)) {
            DependentPrefixEntry& entry = findOrAddPrefixEntry(plan, record->recordImp()->xrefBlockId());
            entry.longestSuffix = std::max<std::uint64_t>(entry.longestSuffix, std::u16string_view(suffix).size());
        }
        if (blockNames && name && name[0])
            (*blockNames)[name] = u"";
    }
}

DependentPrefixPlan planDependentNamePrefixes(KoDbDatabase* database)
{
    DependentPrefixPlan plan;
    if (!database)
        return plan;
    ReservedNameMap blockNames;
    const std::vector<KoDbObjectId> tables = renamedTables(*database);
    for (std::size_t at = 0; at < tables.size(); ++at)
        collectDependentNameLengths(plan, tables[at], at == 0 ? &blockNames : nullptr);
    // Must follow the loop over all tables: a prefix chosen earlier could be too long for a suffix
    // in a later table.
    for (DependentPrefixEntry& entry : plan)
        planEntry(entry, blockNames);
    return plan;
}

Tarn::ErrorStatus renameTableForOldVersion(KoDbObjectId tableId, const DependentPrefixPlan& plan, bool keepRoundTrip)
{
    bool isBlockTable = false;
    bool isTextStyleTable = false;
    symbolTableKind(tableId, isBlockTable, isTextStyleTable);
    std::vector<KoDbObjectId> ids;
    {
        KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        // The ids are copied and the table is closed before any record is opened for write, so the
        // renaming does not walk a list that it may affect.
        ids = table->tableImp()->records();
    }
    for (KoDbObjectId id : ids) {
        if (id.isNull() || id.isErased())
            continue;
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk)
            continue;
        const char16_t* current = nullptr;
        (void)record->getName(current);
        // A copy, because the old name is still needed after assignName and the suffix points into
        // it.
        const std::u16string name = current ? current : u"";
        std::size_t prefixLength = 0;
        const char16_t* suffix = nullptr;
        if (!splitDependentName(prefixLength, suffix, *record.object(), name.c_str(), isBlockTable, isTextStyleTable))
            continue;
        const KoDbObjectId block = record->recordImp()->xrefBlockId();
        const auto entry = std::find_if(plan.begin(), plan.end(), [block](const DependentPrefixEntry& planned) {
            return planned.xrefBlockId == block;
        });
        if (entry == plan.end())
            continue;
        const std::u16string prefix = entry->newPrefix.empty() ? name.substr(0, prefixLength) : entry->newPrefix;
        std::u16string rest = suffix;
        // With the prefix "XRE0" the suffix is cut to 31 - 4 - 1 = 26 characters. The test keeps
        // the subtraction from wrapping around or leaving nothing of the suffix.
        if (entry->cutSuffix && prefix.size() + 1 < kShortNameLimit)
            rest = rest.substr(0, kShortNameLimit - prefix.size() - 1);
        const std::u16string shorter = prefix + u"|" + rest;
        // Records whose name already fits are not written to, so they get neither an undo entry
        // nor round-trip data.
        if (shorter == name)
            continue;
        // Through the undo record: the save that asked for the short names takes them back when it ends.
        record->assertWriteEnabled();
        record->recordImp()->assignName(shorter.c_str());
        if (keepRoundTrip)
            keepLongName(*record.object(), shorter, name);
    }
    return Tarn::eOk;
}

// Gives each remaining name that needs repair a form of at most 31 characters that is free in its
// own table. Records that cannot be opened for write are skipped and keep their names.
Tarn::ErrorStatus convertToShortNames(KoDbObjectId tableId, bool keepRoundTrip)
{
    std::vector<KoDbObjectId> ids;
    ReservedNameMap names;
    bool isBlockTable = false;
    bool isTextStyleTable = false;
    symbolTableKind(tableId, isBlockTable, isTextStyleTable);
    {
        KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        ids = table->tableImp()->records();
        // All names are gathered before the first rename, so a new name cannot collide with one
        // that a later record still bears.
        for (KoDbObjectId id : ids) {
            bool erased = false;
            const char16_t* name = recordNameOf(id, erased);
            if (name && name[0])
                names[name] = u"";
        }
    }
    for (KoDbObjectId id : ids) {
        if (id.isNull() || id.isErased())
            continue;
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk)
            continue;
        // Blocks with a dynamic-block graph keep their names.
        if (isBlockTable && !record->extensionDictionary().isNull()) {
            KoDbObjectPointer<KoDbDictionary> extension(record->extensionDictionary(), KoDb::kForRead);
            if (extension.status() == Tarn::eOk && extension->has(u"TARN_ENHANCEDBLOCK"))
                continue;
        }
        const char16_t* current = nullptr;
        (void)record->getName(current);
        const std::u16string name = current ? current : u"";
        // Reserved and anonymous names begin with '*', which every release reads as it stands.
        if (name.empty() || name[0] == u'*')
            continue;
        char16_t* repaired = nullptr;
        (void)KoDbSymbolUtilities::servicesPtr106()->repairPreExtendedSymbolName(repaired, name.c_str(), true);
        // No repaired text means that the name stays as it is.
        if (!repaired)
            continue;
        const std::u16string base = std::u16string(repaired).substr(0, kShortNameLimit);
        delete[] repaired;
        ShortNameGenerator candidates(base, kShortNameLimit);
        std::u16string chosen;
        do {
            // The record's own name is passed along so that it does not block itself.
            if (names.isFree(candidates.current(), &name)) {
                chosen = candidates.current();
                break;
            }
        } while (candidates.next());
        // Either no candidate was free or the name came out unchanged; both leave the record
        // untouched.
        if (chosen.empty() || chosen == name)
            continue;
        names.reserve(name, chosen);
        record->assertWriteEnabled();
        record->recordImp()->assignName(chosen.c_str());
        if (keepRoundTrip)
            keepLongName(*record.object(), chosen, name);
    }
    return Tarn::eOk;
}

// Plans the prefixes over all tables before the first rename, since afterwards the old names could
// no longer be measured. In each table dependent names come first, then the general repair. A
// table that fails does not stop the others, and the result is eOk even so.
Tarn::ErrorStatus shortenSymbolNames(KoDbDatabase* database, bool keepRoundTrip)
{
    if (!database)
        return Tarn::eOk;
    const DependentPrefixPlan plan = planDependentNamePrefixes(database);
    for (KoDbObjectId table : renamedTables(*database)) {
        (void)renameTableForOldVersion(table, plan, keepRoundTrip);
        (void)convertToShortNames(table, keepRoundTrip);
    }
    return Tarn::eOk;
}

} // namespace kodb
