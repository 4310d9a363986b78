#include <kodb/symbols/tables/sym_util.h>

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/wildcard.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "symbols/tables/messages.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kodb {

// The one place where the kinds of these utilities meet those of the legacy interface.
SMIO_ENUM_TYPE legacyKindOf(SymUtil::symEnumType kind)
{
    switch (kind) {
    case SymUtil::kBlockTable: return kSmioBlock;
    case SymUtil::kLayerTable: return kSmioLayer;
    case SymUtil::kLinetypeTable: return kSmioLinetype;
    case SymUtil::kTextStyleTable: return kSmioTextStyle;
    case SymUtil::kViewTable: return kSmioView;
    case SymUtil::kViewportTable: return kSmioViewport;
    case SymUtil::kRegAppTable: return kSmioRegApp;
    case SymUtil::kDimStyleTable: return kSmioDimStyle;
    case SymUtil::kUcsTable: return kSmioUcs;
    case SymUtil::kViewportEntityTable: return kSmioViewportEntity;
    case SymUtil::kDictionary: break;
    }
    return static_cast<SMIO_ENUM_TYPE>(0);
}

} // namespace kodb

namespace SymUtil {
namespace {

// The class a table of the kind must have; the block and dimension style classes are found by name, as their
// folders build on this one.
const KoRxClass* tableClassOf(symEnumType kind)
{
    switch (kind) {
    case kLayerTable: return KoDbLayerTable::desc();
    case kLinetypeTable: return KoDbLinetypeTable::desc();
    case kTextStyleTable: return KoDbTextStyleTable::desc();
    case kViewTable: return KoDbViewTable::desc();
    case kViewportTable: return KoDbViewportTable::desc();
    case kRegAppTable: return KoDbRegAppTable::desc();
    case kUcsTable: return KoDbUCSTable::desc();
    case kViewportEntityTable: return KoDbVXTable::desc();
    case kBlockTable:
    case kDimStyleTable: {
        KoRxDictionary* classes = korxSysClasses();
        const char16_t* name = kind == kBlockTable ? u"KoDbBlockTable" : u"KoDbDimStyleTable";
        return classes ? KoRxClass::cast(classes->getAt(name)) : nullptr;
    }
    case kDictionary: break;
    }
    return nullptr;
}

bool validKind(symEnumType kind, bool withViewportEntities)
{
    return (kind >= kBlockTable && kind <= kUcsTable) || (withViewportEntities && kind == kViewportEntityTable);
}

} // namespace

Tarn::ErrorStatus getTableId(symEnumType kind, KoDbObjectId& id, const KoDbDatabase* database)
{
    id.setNull();
    if (!validKind(kind, false))
        return Tarn::eInvalidInput;
    if (!database)
        return Tarn::eNullObjectPointer;
    id = kodb::tableIdOfLegacyKind(*database, kodb::legacyKindOf(kind));
    return Tarn::eOk;
}

Tarn::ErrorStatus openTable(symEnumType kind, KoDbSymbolTable*& table, const KoDbDatabase* database,
                            KoDb::OpenMode mode)
{
    table = nullptr;
    if (!validKind(kind, true))
        return Tarn::eInvalidInput;
    if (!database)
        return Tarn::eNullObjectPointer;
    const KoRxClass* requiredClass = tableClassOf(kind);
    if (!requiredClass)
        return Tarn::eNotThatKindOfClass;
    // The table of the kind's own class, which derives from the symbol table.
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened =
        kodbOpenKoDbObject(object, kodb::tableIdOfLegacyKind(*database, kodb::legacyKindOf(kind)), mode, requiredClass);
    if (opened == Tarn::eOk)
        table = static_cast<KoDbSymbolTable*>(object);
    return opened;
}

KoDbSymbolTableRecord* getNewRecord(symEnumType kind)
{
    switch (kind) {
    case kLayerTable: return new KoDbLayerTableRecord;
    case kLinetypeTable: return new KoDbLinetypeTableRecord;
    case kTextStyleTable: return new KoDbTextStyleTableRecord;
    case kViewTable: return new KoDbViewTableRecord;
    case kViewportTable: return new KoDbViewportTableRecord;
    case kRegAppTable: return new KoDbRegAppTableRecord;
    case kUcsTable: return new KoDbUCSTableRecord;
    case kBlockTable:
    case kDimStyleTable: {
        // Made through the class system: their classes belong to folders built on this one.
        KoRxDictionary* classes = korxSysClasses();
        const char16_t* name = kind == kBlockTable ? u"KoDbBlockTableRecord" : u"KoDbDimStyleTableRecord";
        KoRxClass* recordClass = classes ? KoRxClass::cast(classes->getAt(name)) : nullptr;
        KoRxObject* made = recordClass ? recordClass->create() : nullptr;
        if (made && !made->isKindOf(KoDbSymbolTableRecord::desc())) {
            delete made;
            return nullptr;
        }
        return static_cast<KoDbSymbolTableRecord*>(made);
    }
    case kViewportEntityTable:
    case kDictionary: break;
    }
    return nullptr;
}

Tarn::ErrorStatus getSymbolId(symEnumType kind, const char16_t* name, KoDbObjectId& id, const KoDbDatabase* database,
                              std::uint32_t flags)
{
    id.setNull();
    const std::uint32_t styleFlags = flags & (kShapeFilesOnly | kFontStylesOnly);
    if (styleFlags != 0 && (kind != kTextStyleTable || styleFlags == (kShapeFilesOnly | kFontStylesOnly)))
        return Tarn::eInvalidInput;
    KoDbSymbolTable* opened = nullptr;
    const Tarn::ErrorStatus status = openTable(kind, opened, database, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbSymbolTable> table;
    (void)table.acquire(opened);
    KoDbObjectId found;
    const Tarn::ErrorStatus looked = table->getAt(name, found, (flags & kIncludeErased) != 0);
    if (looked != Tarn::eOk)
        return looked;
    if (styleFlags != 0) {
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(found, KoDb::kForRead, true);
        if (style.status() != Tarn::eOk)
            return style.status();
        if (style->isShapeFile() != ((styleFlags & kShapeFilesOnly) != 0))
            return Tarn::eKeyNotFound;
    }
    id = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus getTableSize(const KoDbSymbolTable* table, std::int32_t& size, std::uint32_t)
{
    size = 0;
    if (!table)
        return Tarn::eNullObjectPointer;
    const KoDbImpSymbolTable& imp = *table->tableImp();
    size = imp.count() + imp.specialCount();
    return Tarn::eOk;
}

Tarn::ErrorStatus getTableSize(symEnumType kind, std::int32_t& size, const KoDbDatabase* database, std::uint32_t flags)
{
    size = 0;
    KoDbSymbolTable* opened = nullptr;
    const Tarn::ErrorStatus status = openTable(kind, opened, database, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbSymbolTable> table;
    (void)table.acquire(opened);
    return getTableSize(table.object(), size, flags);
}

const char16_t* tableTypeName(std::int32_t kind, bool plural, bool noDefault, bool capitalised)
{
    // Thread rule: each thread's own, valid until its next call.
    thread_local std::u16string text;
    if (kind < 0 || kind > 11) {
        if (noDefault)
            return nullptr;
        kind = kBlockTable;
    }
    // Each kind has four texts from 7101 on (singular, singular capitalised, plural, plural capitalised); the
    // block kind has the two singular ones only.
    std::int32_t number = 7101 + kind * 4 - (kind > kBlockTable ? 2 : 0);
    if (kind == kBlockTable)
        plural = false;
    number += (plural ? 2 : 0) + (capitalised ? 1 : 0);
    text = kodb::messageText(static_cast<kodb::MessageId>(number));
    return text.c_str();
}

Tarn::ErrorStatus openFontByFilename(const char16_t* fileName, KoDbFontTableRecord*& record,
                                     const KoDbDatabase* database)
{
    record = nullptr;
    if (!fileName || !database)
        return Tarn::eInvalidInput;
    KoDbObjectPointer<KoDbFontTable> table(kodb::tableIdOfLegacyKind(*database, kSmioFont), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return table.status();
    for (KoDbObjectId id : table->tableImp()->records()) {
        KoDbObjectPointer<KoDbFontTableRecord> font(id, KoDb::kForRead);
        if (font.status() != Tarn::eOk)
            continue;
        // A font record is named by its file.
        const char16_t* name = nullptr;
        if (font->getName(name) == Tarn::eOk && name && kodb::compareNames(name, fileName) == 0)
            return font.release(record);
    }
    return Tarn::eKeyNotFound;
}

// The iterator

class IteratorState
{
public:
    struct Entry
    {
        KoDbObjectId id;
        std::u16string name;
    };

    symEnumType kind = kBlockTable;
    std::uint32_t flags = 0;
    std::u16string pattern;
    bool hasPattern = false;
    KoTransaction* transaction = nullptr;
    KoDbObjectId ownerId;
    bool keepOpen = false;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbSymbolTable* table = nullptr;
    bool ownsTable = false;
    std::vector<KoDbObjectId> ids;
    std::int32_t position = 0;
    bool collected = false;
    std::vector<Entry> entries;
    KoDbSymbolTableRecord* kept = nullptr;
    KoDb::OpenMode keptMode = KoDb::kForRead;

    void open(const KoDbDatabase* database)
    {
        if (transaction) {
            KoDbObjectId tableId;
            status = getTableId(kind, tableId, database);
            KoDbObject* object = nullptr;
            if (status == Tarn::eOk)
                status = transaction->getObject(object, tableId, KoDb::kForRead);
            if (status == Tarn::eOk && !object->isKindOf(KoDbSymbolTable::desc()))
                status = Tarn::eNotThatKindOfClass;
            if (status == Tarn::eOk)
                table = static_cast<KoDbSymbolTable*>(object);
        } else {
            status = openTable(kind, table, database, KoDb::kForRead);
            ownsTable = status == Tarn::eOk;
        }
        if (status != Tarn::eOk) {
            table = nullptr;
            return;
        }
        ids = table->tableImp()->records();
        skipErased();
        if (flags & (kSortByName | kSortWithinLimit | kCollectUnsorted))
            collect();
    }

    // Erased places are passed over unless they are asked for.
    void skipErased()
    {
        if (flags & kIncludeErased)
            return;
        while (position < static_cast<std::int32_t>(ids.size()) && ids[static_cast<std::size_t>(position)].isErased())
            ++position;
    }

    Tarn::ErrorStatus openRecord(KoDbObjectId id, KoDb::OpenMode mode, KoDbSymbolTableRecord*& record,
                                 KoTransaction* through) const
    {
        record = nullptr;
        const bool erased = (flags & kIncludeErased) != 0;
        if (!through)
            return kodbOpenKoDbObject(record, id, mode, erased);
        // The transaction keeps what it opened, also an object of another class.
        KoDbObject* object = nullptr;
        if (const Tarn::ErrorStatus opened = through->getObject(object, id, mode, erased); opened != Tarn::eOk)
            return opened;
        record = KoDbSymbolTableRecord::cast(object);
        return record ? Tarn::eOk : Tarn::eNotThatKindOfClass;
    }

    void release(KoDbSymbolTableRecord* record) const
    {
        if (record && !transaction)
            (void)record->close();
    }

    void dropKept()
    {
        release(kept);
        kept = nullptr;
    }

    bool nameMatches(const char16_t* name) const
    {
        if (!hasPattern)
            return true;
        if (!name)
            return false;
        if (kind == kLayerTable && !(flags & kIncludeHiddenLayers) && name[0] == u'*')
            return false;
        if (flags & kWildcard)
            return wcmatch(name, pattern.c_str(), true, false);
        if (flags & kWildcardVariant)
            return wcmatch(name, pattern.c_str(), true, true);
        if (flags & kExactName)
            return pattern == name;
        return koutCompareStringLocale(name, pattern.c_str()) == 0;
    }

    bool passes(const KoDbSymbolTableRecord& record, std::int32_t place) const
    {
        const KoDbImpSymbolTableRecord& state = *record.recordImp();
        // Hidden layers stay out of a plain walk, as they do from the layer table's own iterator.
        if (kind == kLayerTable && !hasPattern && !(flags & kIncludeHiddenLayers) && place > 0 &&
            state.name()[0] == u'*')
            return false;
        if (flags & kXrefDependentOnly) {
            if (!state.isDependent() || (!ownerId.isNull() && state.xrefBlockId() != ownerId))
                return false;
        }
        if (!nameMatches(state.name()))
            return false;
        if (kind == kTextStyleTable && record.isKindOf(KoDbTextStyleTableRecord::desc())) {
            const bool shape = static_cast<const KoDbTextStyleTableRecord&>(record).isShapeFile();
            if ((shape && (flags & kFontStylesOnly)) || (!shape && (flags & kShapeFilesOnly)))
                return false;
        }
        if (kind == kBlockTable && (flags & kExternalReferencesOnly)) {
            return state.isExternalReference();
        }
        return true;
    }

    bool quick() const
    {
        return !hasPattern && !(flags & kXrefDependentOnly) && kind != kBlockTable && kind != kTextStyleTable &&
               kind != kLayerTable;
    }

    // From the current place on, to the first record that passes.
    bool seekMatch()
    {
        if (!table)
            return true;
        for (; position < static_cast<std::int32_t>(ids.size()); ++position) {
            const KoDbObjectId id = ids[static_cast<std::size_t>(position)];
            if (id.isNull() || (!(flags & kIncludeErased) && id.isErased()))
                continue;
            if (quick())
                return false;
            KoDbSymbolTableRecord* record = nullptr;
            if (openRecord(id, KoDb::kForRead, record, transaction) != Tarn::eOk)
                continue;
            const bool match = passes(*record, position);
            if (match && keepOpen) {
                dropKept();
                kept = record;
                keptMode = KoDb::kForRead;
                return false;
            }
            release(record);
            if (match)
                return false;
        }
        return true;
    }

    void collect()
    {
        collected = true;
        for (; !seekMatch(); ++position) {
            const KoDbObjectId id = ids[static_cast<std::size_t>(position)];
            bool erased = false;
            entries.push_back({id, kodb::recordNameOf(id, erased)});
        }
        dropKept();
        // The host's preferences say up to how many records a walk that may sort does so.
        const KoDbHostPreferences* preferences = getPrefsVariable();
        const std::int32_t limit = preferences ? preferences->symbolSortLimit : 0;
        const bool sort =
            (flags & kSortByName) || ((flags & kSortWithinLimit) && static_cast<std::int32_t>(entries.size()) <= limit);
        if (sort) {
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return koutCompareStringLocale(a.name.c_str(), b.name.c_str()) < 0;
            });
        }
        position = 0;
        closeTable();
    }

    void closeTable()
    {
        if (table && ownsTable)
            (void)table->close();
        table = nullptr;
        ownsTable = false;
    }
};

namespace {

IteratorState* makeState(symEnumType kind, const KoDbDatabase* database, KoTransaction* transaction,
                         std::uint32_t flags, const char16_t* pattern, bool keepOpen)
{
    auto* state = new IteratorState;
    state->kind = kind;
    state->flags = flags;
    state->transaction = transaction;
    state->keepOpen = keepOpen;
    state->hasPattern = pattern != nullptr;
    if (pattern)
        state->pattern = pattern;
    if ((flags & kWildcard) && !pattern) {
        state->status = Tarn::eInvalidInput;
        return state;
    }
    state->open(database);
    return state;
}

IteratorState* makeOwnerState(symEnumType kind, const KoDbDatabase* database, KoTransaction* transaction,
                              std::uint32_t flags, KoDbObjectId ownerId)
{
    auto* state = new IteratorState;
    state->kind = kind;
    state->flags = flags;
    state->transaction = transaction;
    state->ownerId = ownerId;
    if (!(flags & kXrefDependentOnly)) {
        state->status = Tarn::eInvalidInput;
        return state;
    }
    state->open(database);
    return state;
}

} // namespace

Iterator::Iterator(symEnumType kind, const KoDbDatabase* database, std::uint32_t flags, const char16_t* pattern,
                   bool keepOpen)
    : mState(makeState(kind, database, nullptr, flags, pattern, keepOpen))
{}

Iterator::Iterator(symEnumType kind, const KoDbDatabase* database, std::uint32_t flags, KoDbObjectId ownerId)
    : mState(makeOwnerState(kind, database, nullptr, flags, ownerId))
{}

Iterator::Iterator(symEnumType kind, const KoDbDatabase* database, KoTransaction* transaction, std::uint32_t flags,
                   const char16_t* pattern)
    : mState(makeState(kind, database, transaction, flags, pattern, false))
{}

Iterator::Iterator(symEnumType kind, const KoDbDatabase* database, KoTransaction* transaction, std::uint32_t flags,
                   KoDbObjectId ownerId)
    : mState(makeOwnerState(kind, database, transaction, flags, ownerId))
{}

Iterator::~Iterator()
{
    close();
    delete mState;
}

Tarn::ErrorStatus Iterator::status() const
{
    return mState->status;
}

bool Iterator::done()
{
    IteratorState& state = *mState;
    if (state.collected)
        return state.position >= static_cast<std::int32_t>(state.entries.size());
    return state.seekMatch();
}

void Iterator::step()
{
    IteratorState& state = *mState;
    if (!state.collected)
        state.dropKept();
    ++state.position;
    if (!state.collected)
        state.skipErased();
}

Tarn::ErrorStatus Iterator::getRecordId(KoDbObjectId& id) const
{
    id.setNull();
    const IteratorState& state = *mState;
    if (state.collected) {
        if (state.position >= static_cast<std::int32_t>(state.entries.size()))
            return Tarn::eIteratorDone;
        id = state.entries[static_cast<std::size_t>(state.position)].id;
        return Tarn::eOk;
    }
    if (!state.table)
        return Tarn::eInvalidOpenState;
    if (state.position >= static_cast<std::int32_t>(state.ids.size()))
        return Tarn::eIteratorDone;
    id = state.ids[static_cast<std::size_t>(state.position)];
    return id.isNull() ? Tarn::eInvalidIndex : Tarn::eOk;
}

Tarn::ErrorStatus Iterator::getRecord(KoDbSymbolTableRecord*& record, KoDb::OpenMode mode)
{
    return getRecord(record, mState->transaction, mode);
}

Tarn::ErrorStatus Iterator::getRecord(KoDbSymbolTableRecord*& record, KoTransaction* transaction, KoDb::OpenMode mode)
{
    record = nullptr;
    IteratorState& state = *mState;
    if (state.kept && !state.collected) {
        // The kept record is upgraded once when it is asked for write.
        if (mode == KoDb::kForWrite && state.keptMode != KoDb::kForWrite) {
            const Tarn::ErrorStatus upgraded = state.kept->upgradeOpen();
            if (upgraded != Tarn::eOk)
                return upgraded;
            state.keptMode = KoDb::kForWrite;
        }
        record = state.kept;
        return Tarn::eOk;
    }
    KoDbObjectId id;
    const Tarn::ErrorStatus found = getRecordId(id);
    if (found != Tarn::eOk)
        return found;
    return state.openRecord(id, mode, record, transaction);
}

KoDbObjectId Iterator::recordId() const
{
    const IteratorState& state = *mState;
    if (!state.collected || state.position >= static_cast<std::int32_t>(state.entries.size()))
        return KoDbObjectId::kNull;
    return state.entries[static_cast<std::size_t>(state.position)].id;
}

const char16_t* Iterator::recordName() const
{
    const IteratorState& state = *mState;
    if (!state.collected || state.position >= static_cast<std::int32_t>(state.entries.size()))
        return nullptr;
    return state.entries[static_cast<std::size_t>(state.position)].name.c_str();
}

void Iterator::close()
{
    IteratorState& state = *mState;
    state.dropKept();
    state.closeTable();
    state.ids.clear();
    state.entries.clear();
    state.collected = true;
    state.position = 0;
}

} // namespace SymUtil

bool buildXdepList(const char16_t* xrefName, SymUtil::symEnumType kind, KoArray<KoDbObjectId>& ids,
                   const KoDbDatabase* database)
{
    SymUtil::Iterator iterator(
        kind, database, SymUtil::kSortByName | SymUtil::kXrefDependentOnly | SymUtil::kWildcardVariant, xrefName);
    for (; !iterator.done(); iterator.step())
        ids.append(iterator.recordId());
    return !ids.isEmpty();
}

void addDependentRecords(KoArray<KoDbObjectId>& ids, const KoDbDatabase* database)
{
    if (!database)
        return;
    KoDbObjectPointer<KoDbSymbolTable> blocks(kodb::tableIdOfLegacyKind(*database, kSmioBlock), KoDb::kForRead);
    if (blocks.status() != Tarn::eOk)
        return;
    for (KoDbObjectId id : blocks->tableImp()->records()) {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        if (record.status() != Tarn::eOk || !record->isDependent() || ids.contains(id))
            continue;
        if (ids.contains(record->recordImp()->xrefBlockId()))
            ids.append(id);
    }
}
