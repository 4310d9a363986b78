/*
 * Resolves arrowhead names to block ids and back, and folds separate unit and fit settings into
 * combined codes or splits them again. arrowIndex maps a name to a position in kArrows, and the
 * conversions to global and localized names build on it. Id lookups ask a small per-thread cache
 * first and then walk the block table; findArrowId only looks, while getArrowId may also unerase a
 * block or build a predefined one. The cache works only while a KoDbArrowIdCacheEnabler lives on
 * the thread. It keeps misses as well as hits, so making an arrowhead block has to empty it.
 */
#include <kodb/symbols/dim_styles/dim_util.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "database/core/database_imp.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/dim_styles/arrow_blocks.h"
#include "symbols/dim_styles/dim_var_filing.h"
#include "symbols/dim_styles/messages.h"
#include "symbols/tables/symbol_table_imp.h"

#include <array>
#include <string>
#include <string_view>

namespace {

// One predefined arrowhead. The key is the global name in ASCII capitals, so a looked-up name is
// capitalized once and then compared with the whole table; a changed entry must keep the two in
// step.
struct Arrow
{
    const char16_t* globalName;
    const char16_t* key;
    // Read by isZeroLengthArrow, which drops the first character of the key before it compares. An
    // entry with this set needs a key that is not empty, since substr(1) throws on an empty one.
    bool zeroLength;
};

// Index 0 is the default arrowhead, 20 any user block.
constexpr std::array<Arrow, 21> kArrows = {{
    {u"", u"", false},
    {u"_ClosedBlank", u"_CLOSEDBLANK", false},
    {u"_Closed", u"_CLOSED", false},
    {u"_Dot", u"_DOT", false},
    {u"_ArchTick", u"_ARCHTICK", true},
    {u"_Oblique", u"_OBLIQUE", true},
    {u"_Open", u"_OPEN", false},
    {u"_Origin", u"_ORIGIN", false},
    {u"_Origin2", u"_ORIGIN2", false},
    {u"_Open90", u"_OPEN90", false},
    {u"_Open30", u"_OPEN30", false},
    {u"_DotSmall", u"_DOTSMALL", true},
    {u"_DotBlank", u"_DOTBLANK", false},
    {u"_Small", u"_SMALL", true},
    {u"_BoxBlank", u"_BOXBLANK", false},
    {u"_BoxFilled", u"_BOXFILLED", false},
    {u"_DatumBlank", u"_DATUMBLANK", false},
    {u"_DatumFilled", u"_DATUMFILLED", false},
    {u"_Integral", u"_INTEGRAL", true},
    {u"_None", u"_NONE", true},
    {u"_User", u"_USER", false},
}};

// Gives an empty text outside 1 to 19, so neither the default arrowhead nor a user block has a
// localized name. The message ids follow kArrows without its first entry, hence the shift by one:
// index 3, _Dot, reads kNames[2], arrowDot.
const char16_t* localizedArrowName(std::int32_t index)
{
    static constexpr kodb::MessageId kNames[] = {
        kodb::msg::arrowClosedBlank, kodb::msg::arrowClosed,   kodb::msg::arrowDot,       kodb::msg::arrowArchTick,
        kodb::msg::arrowOblique,     kodb::msg::arrowOpen,     kodb::msg::arrowOrigin,    kodb::msg::arrowOrigin2,
        kodb::msg::arrowOpen90,      kodb::msg::arrowOpen30,   kodb::msg::arrowDotSmall,  kodb::msg::arrowDotBlank,
        kodb::msg::arrowSmall,       kodb::msg::arrowBoxBlank, kodb::msg::arrowBoxFilled, kodb::msg::arrowDatumBlank,
        kodb::msg::arrowDatumFilled, kodb::msg::arrowIntegral, kodb::msg::arrowNone,
    };
    return index >= kodb::kArrowClosedBlank && index <= kodb::kArrowNone ? kodb::messageText(kNames[index - 1]) : u"";
}

std::u16string upper(std::u16string_view text)
{
    return kodb::asciiUppercase(text);
}

// Null means that there is no host or that the host has no working database; findArrowId and
// getArrowId turn it into eNoDatabase.
KoDbDatabase* databaseOrWorking(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The block table is a symbol table of a higher folder: it is reached through the generic table, and its records
// are made through their registered class.
Tarn::ErrorStatus openBlockTable(KoDbDatabase& database, KoDb::OpenMode mode, KoDbSymbolTable*& table)
{
    // Cleared first so that the caller holds null after a failure. After eOk the table is open and
    // the caller has to close it.
    table = nullptr;
    const KoDbObjectId tableId = database.blockTableId();
    if (tableId.isNull())
        return Tarn::eNullObjectPointer;
    KoDbSymbolTable* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, tableId, mode);
    if (opened == Tarn::eOk)
        table = object;
    return opened;
}

// The block of a name in the block table, without making anything. Erased blocks and, unless the name asks for
// one with its "*", the anonymous and layout blocks (whose names begin with "*") are passed over; a block of the
// name wins over one of its predefined arrowhead's global name. eWasErased, with the id, when only an erased
// block has the name.
Tarn::ErrorStatus walkForArrowBlock(const char16_t* name, KoDbObjectId& id, KoDbDatabase& database)
{
    id.setNull();
    KoDbSymbolTable* table = nullptr;
    if (const Tarn::ErrorStatus opened = openBlockTable(database, KoDb::kForRead, table); opened != Tarn::eOk)
        return opened;
    KoStringBuf decoded(name);
    const std::u16string_view wanted(decoded.kwszPtr());
    // A predefined arrowhead has its global name as a second key, so a localized name also finds
    // the block stored as _Dot, for instance. The default and user indices leave this key empty.
    const std::int32_t index = KoDmUtil::arrowIndex(name);
    const std::u16string_view global = index > kodb::kArrowDefault && index < kodb::kArrowUser
                                           ? kArrows[static_cast<std::size_t>(index)].globalName
                                           : u"";
    const bool anonymousWanted = !wanted.empty() && wanted[0] == u'*';
    KoDbObjectId byName;
    KoDbObjectId byGlobal;
    KoDbObjectId erased;
    KoDbSymbolTableIterator* iterator = nullptr;
    if (table->newIterator(iterator, true, false) == Tarn::eOk) {
        // The walk ends at the first live block with the wanted name. A match by global name does
        // not end it, because a block with the exact name may still follow and takes precedence.
        for (; !iterator->done() && byName.isNull(); iterator->step(true, false)) {
            KoDbSymbolTableRecord* record = nullptr;
            // Erased records are opened too, as the erased branch below needs them. A record that
            // fails to open is passed over and does not end the walk.
            if (iterator->getRecord(record, KoDb::kForRead, true) != Tarn::eOk)
                continue;
            const char16_t* recordName = nullptr;
            (void)record->getName(recordName);
            const std::u16string_view text = recordName ? recordName : u"";
            // The blocks of the model and paper spaces are no arrowheads, whatever the name asks for.
            std::int32_t number = 0;
            std::int32_t prefix = 0;
            const std::int32_t space =
                KoDbSymbolUtilities::spaceNameKind(recordName ? recordName : u"", number, prefix);
            const bool skipped = (!text.empty() && text[0] == u'*' && !anonymousWanted) || (space >= 2 && space <= 4);
            if (!skipped) {
                if (record->isErased()) {
                    if (erased.isNull() && kodb::equalsAsciiNoCase(text, wanted))
                        erased = record->objectId();
                } else if (kodb::equalsAsciiNoCase(text, wanted)) {
                    byName = record->objectId();
                } else if (!global.empty() && byGlobal.isNull() && kodb::equalsAsciiNoCase(text, global)) {
                    byGlobal = record->objectId();
                }
            }
            (void)record->close();
        }
        delete iterator;
    }
    (void)table->close();
    // The order of preference is a live block by its exact name, then a live one by global name,
    // then the first erased block with the exact name.
    id = !byName.isNull() ? byName : byGlobal;
    if (!id.isNull())
        return Tarn::eOk;
    if (!erased.isNull()) {
        id = erased;
        return Tarn::eWasErased;
    }
    return Tarn::eKeyNotFound;
}

// The names looked up last, for one database at a time, while an enabler is alive.
struct ArrowIdCache
{
    struct Entry
    {
        // Compared exactly, unlike the names in the walk, so _Dot and _DOT take two entries that
        // lead to the same answer.
        std::u16string name;
        // Null stands for a name that was looked up and not found.
        KoDbObjectId id;
        bool used = false;
    };
    std::array<Entry, 5> entries;
    const KoDbDatabase* database = nullptr;
    // The slot to be written next. It wraps at the end of the array, so a sixth name replaces the
    // first.
    std::size_t next = 0;
    // Counts the live enablers of this thread. The cache is in use while this is above zero, and
    // clear() does not touch it.
    std::int32_t enablers = 0;

    void clear()
    {
        for (Entry& entry : entries)
            entry = Entry{};
        database = nullptr;
        next = 0;
    }
};

// Thread rule: each thread's own: an enabler opens the cache for the looks that follow on its thread, for the one
// drawing that thread works on, and clears it again.
ArrowIdCache& arrowIdCache()
{
    thread_local ArrowIdCache cache;
    return cache;
}

// Answers from the cache or walks the table. An eWasErased result is not stored: an entry can only
// say found or not found, and getArrowId has to learn of the erased block to bring it back.
Tarn::ErrorStatus lookUpArrowBlock(const char16_t* name, KoDbObjectId& id, KoDbDatabase& database)
{
    ArrowIdCache& cache = arrowIdCache();
    const bool enabled = cache.enablers > 0;
    if (enabled && cache.database == &database) {
        for (const ArrowIdCache::Entry& entry : cache.entries) {
            if (entry.used && entry.name == name) {
                id = entry.id;
                return id.isNull() ? Tarn::eKeyNotFound : Tarn::eOk;
            }
        }
    }
    const Tarn::ErrorStatus status = walkForArrowBlock(name, id, database);
    if (enabled && (status == Tarn::eOk || status == Tarn::eKeyNotFound)) {
        // Entries do not say which database they belong to, so a change of database drops them all
        // before the first new one is written.
        if (cache.database != &database) {
            cache.clear();
            cache.database = &database;
        }
        cache.entries[cache.next] = {name, status == Tarn::eOk ? id : KoDbObjectId(), true};
        cache.next = (cache.next + 1) % cache.entries.size();
    }
    return status;
}

// Drops the names but keeps the count, so the cache goes on filling for enablers that are still
// alive.
void emptyArrowIdCache()
{
    ArrowIdCache& cache = arrowIdCache();
    const std::int32_t enablers = cache.enablers;
    cache.clear();
    cache.enablers = enablers;
}

// Makes the block of a predefined arrowhead (index 1 to 19) under its global name.
Tarn::ErrorStatus makeArrowBlock(std::int32_t index, KoDbObjectId& id, KoDbDatabase& database)
{
    id.setNull();
    if (index < kodb::kArrowClosedBlank || index >= kodb::kArrowUser)
        return Tarn::eInvalidKey;
    KoRxDictionary* classes = korxSysClasses();
    KoRxClass* recordClass = classes ? KoRxClass::cast(classes->getAt(u"KoDbBlockTableRecord")) : nullptr;
    // Tested before the table is opened, so a failure here leaves nothing to close.
    if (!recordClass)
        return Tarn::eNotThatKindOfClass;
    KoDbSymbolTable* table = nullptr;
    if (const Tarn::ErrorStatus opened = openBlockTable(database, KoDb::kForWrite, table); opened != Tarn::eOk)
        return opened;
    auto* record = KoDbSymbolTableRecord::cast(recordClass->create());
    if (!record) {
        (void)table->close();
        return Tarn::eOutOfMemory;
    }
    // A symbol table finds its records by name, so the name is set before the record is added.
    Tarn::ErrorStatus status = record->setName(kArrows[static_cast<std::size_t>(index)].globalName);
    if (status == Tarn::eOk)
        status = table->add(id, record);
    // What was not found before may be found now.
    emptyArrowIdCache();
    if (status != Tarn::eOk) {
        id.setNull();
        // The table did not take the record, so it still belongs to this function.
        delete record;
    } else {
        // The block is filled once it is in the table and has its id. An error from building takes
        // precedence over one from closing.
        status = kodbBuildArrowBlock(index, record);
        const Tarn::ErrorStatus closed = record->close();
        if (status == Tarn::eOk)
            status = closed;
        // A block that could not be filled is no arrowhead to draw with.
        if (status != Tarn::eOk)
            id.setNull();
    }
    (void)table->close();
    return status;
}

} // namespace

// Folds a unit format and a fraction style into one code. Only frac 2 makes a difference, and only
// for lunit 4 and 5: dimunit(4, 2) is 6, while dimunit(4, 0) and dimunit(4, 1) are both 4. Out of
// range input gives 2.
std::int32_t KoDmUtil::dimunit(std::int32_t lunit, std::int32_t frac)
{
    static constexpr std::int32_t kPlain[] = {1, 2, 3, 4, 5, 8};
    static constexpr std::int32_t kStacked[] = {1, 2, 3, 6, 7, 8};
    if (lunit < 1 || lunit > 6 || frac < 0 || frac > 2)
        return 2;
    return frac == 2 ? kStacked[lunit - 1] : kPlain[lunit - 1];
}

// Codes 6 and 7 give 2 and the others 0, so a frac of 1 folded by dimunit comes back as 0.
std::int32_t KoDmUtil::dimfrac(std::int32_t unit)
{
    static constexpr std::int32_t kFrac[] = {0, 0, 0, 0, 0, 2, 2, 0};
    return unit >= 1 && unit <= 8 ? kFrac[unit - 1] : 0;
}

// Undoes dimunit for the unit format: 6 goes back to 4, 7 to 5 and 8 to 6. Other codes out of
// range give 2, as in dimunit.
std::int32_t KoDmUtil::dimlunit(std::int32_t unit)
{
    static constexpr std::int32_t kUnit[] = {1, 2, 3, 4, 5, 4, 5, 6};
    return unit >= 1 && unit <= 8 ? kUnit[unit - 1] : 2;
}

// With tmove 0 the code is atfit itself, 0 to 3. A tmove of 1 or 2 gives 4 or 5 and atfit is
// dropped: dimfit(1, 2) is 5, which dimtmove reads as 2 and dimatfit as 3.
std::int32_t KoDmUtil::dimfit(std::int32_t atfit, std::int32_t tmove)
{
    if (atfit < 0 || atfit > 3 || tmove < 0 || tmove > 2)
        return 3;
    return tmove == 0 ? atfit : 3 + tmove;
}

std::int32_t KoDmUtil::dimtmove(std::int32_t fit)
{
    static constexpr std::int32_t kMove[] = {0, 0, 0, 0, 1, 2};
    return fit >= 0 && fit <= 5 ? kMove[fit] : 0;
}

std::int32_t KoDmUtil::dimatfit(std::int32_t fit)
{
    static constexpr std::int32_t kFit[] = {0, 1, 2, 3, 3, 3};
    return fit >= 0 && fit <= 5 ? kFit[fit] : 3;
}

// Returns -1 for null, 0 for an empty name, 1 to 19 for a predefined arrowhead and 20 for other
// names. Global names are tried before localized ones. The keys include the underscore, so Dot
// without it can match only as a localized name.
std::int32_t KoDmUtil::arrowIndex(const char16_t* name)
{
    if (!name)
        return -1;
    if (!*name)
        return 0;
    // Names compare with their escapes decoded and in capitals.
    KoStringBuf normalized(name);
    const std::u16string key = upper(normalized.kwszNormalized());
    for (std::int32_t i = 0; i < kodb::kArrowUser; ++i)
        if (key == kArrows[static_cast<std::size_t>(i)].key)
            return i;
    for (std::int32_t i = kodb::kArrowClosedBlank; i < kodb::kArrowUser; ++i)
        if (key == upper(localizedArrowName(i)))
            return i;
    return kodb::kArrowUser;
}

// Gives _Dot as Dot. A user name or null comes back as the caller's own pointer, so the result may
// live no longer than the argument.
const char16_t* KoDmUtil::globalArrowName(const char16_t* name)
{
    const std::int32_t index = arrowIndex(name);
    if (index < 0 || index == kodb::kArrowUser)
        return name;
    const char16_t* global = kArrows[static_cast<std::size_t>(index)].globalName;
    return global[0] == u'_' ? global + 1 : global;
}

const char16_t* KoDmUtil::arrowName(const char16_t* name)
{
    const std::int32_t index = arrowIndex(name);
    if (index < 0 || index == kodb::kArrowUser)
        return name;
    return localizedArrowName(index);
}

namespace {

// The record name of an arrowhead block, kept per thread for the callers of the id forms.
const char16_t* blockNameOf(KoDbObjectId id, std::u16string& held)
{
    held.clear();
    if (!id.isValid())
        return held.c_str();
    bool erased = false;
    held = kodb::recordNameOf(id, erased);
    return held.c_str();
}

} // namespace

// Thread rule for the names below: each thread's own, valid until its next call.
const char16_t* KoDmUtil::globalArrowName(KoDbObjectId id)
{
    thread_local std::u16string name;
    thread_local std::u16string result;
    // The text may point into name or into a constant table; the copy in result gives callers one
    // lifetime to rely on.
    const char16_t* text = globalArrowName(blockNameOf(id, name));
    result = text ? text : u"";
    return result.c_str();
}

const char16_t* KoDmUtil::arrowName(KoDbObjectId id)
{
    thread_local std::u16string name;
    thread_local std::u16string result;
    const char16_t* text = arrowName(blockNameOf(id, name));
    result = text ? text : u"";
    return result.c_str();
}

// Takes a global name with or without its underscore, or a localized name. The empty default and
// _User do not count, as the loop covers 1 to 19.
bool KoDmUtil::isBuiltInArrow(const char16_t* name)
{
    if (!name || !*name)
        return false;
    const std::u16string key = upper(name);
    for (std::int32_t i = kodb::kArrowClosedBlank; i < kodb::kArrowUser; ++i) {
        const std::u16string_view full = kArrows[static_cast<std::size_t>(i)].key;
        if (key == full || key == full.substr(1) || key == upper(localizedArrowName(i)))
            return true;
    }
    return false;
}

// Cuts a prefix off before comparing: up to the first bar or, without a bar, up to the last dollar
// sign. Plan|_Oblique and Plan$0$_Oblique both become _Oblique and then OBLIQUE, which the table
// marks as zero length.
bool KoDmUtil::isZeroLengthArrow(const char16_t* name)
{
    if (!name)
        return false;
    std::u16string_view part(name);
    if (const auto bar = part.find(u'|'); bar != std::u16string_view::npos)
        part.remove_prefix(bar + 1);
    else if (const auto dollar = part.rfind(u'$'); dollar != std::u16string_view::npos)
        part.remove_prefix(dollar + 1);
    std::u16string text(part);
    if (!text.empty() && text[0] == u'_' && isBuiltInArrow(text.c_str()))
        text.erase(0, 1);
    const std::u16string key = upper(text);
    for (const Arrow& arrow : kArrows)
        if (arrow.zeroLength && key == std::u16string_view(arrow.key).substr(1))
            return true;
    return false;
}

Tarn::ErrorStatus KoDmUtil::findArrowId(const char16_t* name, KoDbObjectId& id, KoDbDatabase* database)
{
    id.setNull();
    // The default arrowhead is no block: it needs no database.
    if (!name || !*name || std::u16string_view(name) == u".")
        return Tarn::eOk;
    database = databaseOrWorking(database);
    if (!database)
        return Tarn::eNoDatabase;
    Tarn::ErrorStatus status = lookUpArrowBlock(name, id, *database);
    // An erased block is not found.
    if (status == Tarn::eWasErased)
        status = Tarn::eKeyNotFound;
    // A name such as Dot may be no key for arrowIndex, in which case the first look did not try
    // _Dot. This second look does.
    if (status == Tarn::eKeyNotFound && name[0] != u'_' && isBuiltInArrow(name)) {
        const std::u16string prefixed = u"_" + std::u16string(name);
        status = lookUpArrowBlock(prefixed.c_str(), id, *database);
        if (status == Tarn::eWasErased)
            status = Tarn::eKeyNotFound;
    }
    if (status != Tarn::eOk)
        id.setNull();
    return status;
}

Tarn::ErrorStatus KoDmUtil::getArrowId(const char16_t* name, KoDbObjectId& id, KoDbDatabase* database)
{
    id.setNull();
    // The default arrowhead is no block: it needs no database.
    if (!name || !*name || std::u16string_view(name) == u".")
        return Tarn::eOk;
    database = databaseOrWorking(database);
    if (!database)
        return Tarn::eNoDatabase;
    const Tarn::ErrorStatus status = lookUpArrowBlock(name, id, *database);
    if (status == Tarn::eOk)
        return status;
    if (status == Tarn::eWasErased) {
        // The block is there but erased: it comes back.
        KoDbObject* block = nullptr;
        // The walk left the id of the erased block in id. erase(false) takes the mark off; if that
        // fails, id is nulled so that no erased block is handed out.
        Tarn::ErrorStatus unerased = kodbOpenKoDbObject(block, id, KoDb::kForWrite, true);
        if (unerased == Tarn::eOk) {
            unerased = block->erase(false);
            (void)block->close();
        }
        if (unerased != Tarn::eOk)
            id.setNull();
        return unerased;
    }
    id.setNull();
    // An unknown name ends here, as there is no shape to build for it. A predefined one is made
    // under its global name, even when the caller gave the localized one.
    const std::int32_t index = arrowIndex(name);
    if (status == Tarn::eKeyNotFound && index == kodb::kArrowUser)
        return Tarn::eKeyNotFound;
    if (status == Tarn::eKeyNotFound || status == Tarn::ePermanentlyErased)
        return makeArrowBlock(index, id, *database);
    return status;
}

// Starts with an empty cache, so answers from before this scope are not reused. Enablers nest by
// count: when an inner one ends, the cache is emptied but stays in use for the outer one.
KoDbArrowIdCacheEnabler::KoDbArrowIdCacheEnabler()
{
    ArrowIdCache& cache = arrowIdCache();
    const std::int32_t enablers = cache.enablers + 1;
    cache.clear();
    cache.enablers = enablers;
}

// Has to run on the thread that ran the constructor, because the count it lowers is that thread's
// own.
KoDbArrowIdCacheEnabler::~KoDbArrowIdCacheEnabler()
{
    ArrowIdCache& cache = arrowIdCache();
    const std::int32_t enablers = cache.enablers - 1;
    cache.clear();
    cache.enablers = enablers;
}

namespace kodb {

// Reaches the calling thread's cache only; what other threads remember stays.
void clearArrowIdCache()
{
    emptyArrowIdCache();
}

// False also when the block cannot be opened or has no annotative extension. The extension is
// asked while the block is still open.
bool isAnnotativeBlock(KoDbObjectId id)
{
    if (!id.isValid())
        return false;
    KoDbObject* block = nullptr;
    if (kodbOpenKoDbObject(block, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(block);
    const bool answer = annotative && annotative->annotative(block);
    (void)block->close();
    return answer;
}

} // namespace kodb
