/*
 * Reads, writes, counts and finds symbol table records for callers that name a table by a legacy
 * kind and a record by its position. The calls turn the kind into a table id through
 * tableIdOfLegacyKind, open that table, work on its implementation object and close it again.
 * getsm and putsm answer with a status, where a failure of the work goes before a failure to
 * close. smct and smsrc answer with a number, -1 for no result, and smsrc treats some failures as
 * fatal. A few string helpers, the index control getter and the step that passes on layer table
 * changes stand beside them.
 */
#include <kodb/symbols/tables/legacy_record.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "objects/dictionaries/dictionary_imp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

#include <memory>

namespace kodb {

// The one place where the legacy kinds meet the database's tables.
KoDbObjectId tableIdOfLegacyKind(const KoDbDatabase& database, SMIO_ENUM_TYPE kind)
{
    using Filed = KoDbHeader::FiledObject;
    const KoDbHeader& header = headerOf(&database);
    switch (kind) {
    // This kind and the linetypes have accessors of their own; the other kinds read the id that
    // the header has on file.
    case kSmioRegApp: return database.regAppTableId();
    case kSmioBlock: return header.filedObject(Filed::kBlockTable);
    case kSmioLayer: return header.filedObject(Filed::kLayerTable);
    case kSmioTextStyle: return header.filedObject(Filed::kTextStyleTable);
    case kSmioFont: return header.filedObject(Filed::kFontTable);
    case kSmioLinetype: return linetypeTableId(&database);
    case kSmioView: return header.filedObject(Filed::kViewTable);
    case kSmioUcs: return header.filedObject(Filed::kUcsTable);
    case kSmioViewport: return header.filedObject(Filed::kViewportTable);
    case kSmioDimStyle: return header.filedObject(Filed::kDimStyleTable);
    case kSmioViewportEntity: return header.filedObject(Filed::kViewportEntityTable);
    // An unlisted kind gives the null id, which getsm and putsm report as eNotInDatabase and smsrc
    // as -1.
    default: return KoDbObjectId::kNull;
    }
}

// Answers two questions: the result says whether the object is a symbol table at all,
// databaseTable whether it is the very one its database files under that kind. A table object
// without a database gives true with databaseTable false.
bool isSymbolTable(const KoDbObject& object, bool& databaseTable)
{
    databaseTable = false;
    if (!object.isKindOf(KoDbSymbolTable::desc()))
        return false;
    const KoDbDatabase* database = object.database();
    // The cast is valid only because isKindOf was asked first.
    const auto kind = static_cast<SMIO_ENUM_TYPE>(static_cast<const KoDbSymbolTable&>(object).tableImp()->tableKind());
    databaseTable = database && tableIdOfLegacyKind(*database, kind) == object.objectId();
    return true;
}

} // namespace kodb

namespace {

// Reads one record of an open table into the legacy record.
Tarn::ErrorStatus readLegacyRecord(const KoDbSymbolTable& table, std::int32_t index, s_hdr& record)
{
    const KoDbImpSymbolTable& imp = *table.tableImp();
    // A position without a record gives a null id, reported as eInvalidIndex with the legacy
    // record left untouched.
    const KoDbObjectId id = imp.idAtPosition(index);
    if (id.isNull())
        return Tarn::eInvalidIndex;
    KoDbSymbolTableRecord* object = nullptr;
    // The last argument lets an erased record open too, so that it can be read and flagged instead
    // of failing here.
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, true);
    if (opened != Tarn::eOk) {
        // A record that cannot be opened is marked as erased besides the status, and its other
        // fields stay as the caller passed them.
        record.flags |= kLegacyErased;
        return opened;
    }
    // From here the record is open, so each way out has to close it.
    if (!object->isKindOf(KoDbSymbolTableRecord::desc())) {
        (void)object->close();
        return Tarn::eNotThatKindOfClass;
    }
    const Tarn::ErrorStatus filled = object->recordImp()->getLegacyRecord(record);
    // Added after the filling, so the mark stands whatever getLegacyRecord wrote to the flags, and
    // also when the filling failed.
    if (id.isErased())
        record.flags |= kLegacyErased;
    const Tarn::ErrorStatus closed = object->close();
    // A failure to close is reported only when the filling went well, as the first failure says
    // more.
    return filled != Tarn::eOk ? filled : closed;
}

} // namespace

Tarn::ErrorStatus getsm(KoDbDatabase* database, SMIO_ENUM_TYPE kind, std::int32_t index, s_hdr* record)
{
    if (!database)
        return Tarn::eNoDatabase;
    if (index < 0 || !record)
        return Tarn::eInvalidInput;
    // A kind whose table is missing or does not open is answered with a status; nothing is read.
    KoDbSymbolTable* object = nullptr;
    const KoDbObjectId tableId = kodb::tableIdOfLegacyKind(*database, kind);
    if (tableId.isNull())
        return Tarn::eNotInDatabase;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, tableId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The record is opened and closed inside this call while the table stays open around it.
    const Tarn::ErrorStatus read = readLegacyRecord(*object, index, *record);
    const Tarn::ErrorStatus closed = object->close();
    return read != Tarn::eOk ? read : closed;
}

// Tells whether a name is found; the id itself is dropped. A null table holds nothing, so the
// answer is false.
bool kodbSymbolTableHas(const KoDbSymbolTable* table, const char16_t* name, bool openErasedRecord)
{
    KoDbObjectId id;
    return table && table->getAt(name, id, openErasedRecord) == Tarn::eOk;
}

namespace {

// A new record of a table kind, or null for a kind whose records are not made here.
KoDbSymbolTableRecord* newRecordOfKind(SMIO_ENUM_TYPE kind)
{
    switch (kind) {
    case kSmioRegApp: return new KoDbRegAppTableRecord;
    case kSmioBlock: {
        // The block records are a higher folder's: the class is made through its registration.
        // Thread rule: a class slot's (rx_registration.h).
        static KoRxClass* blockRecordClass = nullptr;
        KoRxClass* made = kodb::keptClass(blockRecordClass, u"KoDbBlockTableRecord");
        KoRxObject* object = made ? made->create() : nullptr;
        // A class that is not registered, or an object that is no table record, ends as null,
        // which putsm reports as eNotImplementedYet.
        return object ? KoDbSymbolTableRecord::cast(object) : nullptr;
    }
    case kSmioLayer: return new KoDbLayerTableRecord;
    case kSmioTextStyle: return new KoDbTextStyleTableRecord;
    case kSmioFont: return new KoDbFontTableRecord;
    case kSmioLinetype: return new KoDbLinetypeTableRecord;
    case kSmioView: return new KoDbViewTableRecord;
    case kSmioUcs: return new KoDbUCSTableRecord;
    case kSmioViewport: return new KoDbViewportTableRecord;
    case kSmioViewportEntity: return new KoDbVXTableRecord;
    case kSmioDimStyle: return new KoDbDimStyleTableRecord;
    default: return nullptr;
    }
}

// Makes a unique_ptr close an open database object where it would otherwise delete it. The status
// of the close is dropped.
struct Closer
{
    void operator()(KoDbObject* object) const { (void)object->close(); }
};

} // namespace

// The index chooses between three ways. In a table with a count of 3, index 1 rewrites the record
// there, or puts a new one there if the slot is empty, while index 7 adds a new record through
// addRecord, which is not told the index. The record is then filled from the legacy record, and id
// names it.
Tarn::ErrorStatus putsm(KoDbDatabase* database, SMIO_ENUM_TYPE kind, std::int32_t index, const s_hdr* record,
                        KoDbObjectId& id)
{
    // Cleared first, so that a return before the record is ready leaves a null id.
    id.setNull();
    if (!database)
        return Tarn::eNoDatabase;
    if (index < 0 || !record)
        return Tarn::eInvalidInput;
    const KoDbObjectId tableId = kodb::tableIdOfLegacyKind(*database, kind);
    if (tableId.isNull())
        return Tarn::eNotInDatabase;
    KoDbSymbolTable* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, tableId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // Closes the table on each early return below; imp and object are used only while it is open.
    std::unique_ptr<KoDbObject, Closer> table(object);
    KoDbImpSymbolTable& imp = *object->tableImp();
    KoDbSymbolTableRecord* target = nullptr;
    // A slot that was opened for a record of a file is filled by a new one.
    const bool emptySlot = index < imp.count() && imp.idAt(index).isNull();
    if (index < imp.count() && !emptySlot) {
        KoDbSymbolTableRecord* existing = nullptr;
        // An erased record opens as well, since writing may be meant to bring it back or to keep
        // it erased.
        status = kodbOpenKoDbObject(existing, imp.idAt(index), KoDb::kForWrite, true);
        if (status != Tarn::eOk)
            return status;
        target = existing;
    } else {
        target = newRecordOfKind(kind);
        if (!target)
            return Tarn::eNotImplementedYet;
        KoDbObjectId added;
        status = emptySlot ? imp.setAtIndex(index, added, target, false) : imp.addRecord(added, target, true);
        if (status != Tarn::eOk) {
            // A null id means the record did not enter the database and is still owned here, so it
            // is deleted. With an id it belongs to the database and may only be closed.
            if (target->objectId().isNull())
                delete target;
            else
                (void)target->close();
            return status;
        }
    }
    // Closes the table before the record is filled and its erased state set; imp and object must
    // not be used after this.
    table.reset();
    status = target->recordImp()->setFromLegacyRecord(*record);
    if (status == Tarn::eOk)
        status = target->erase((record->flags & kLegacyErased) != 0);
    // Taken before the close and also after a failed filling, because the record is in the table
    // by then.
    id = target->objectId();
    const Tarn::ErrorStatus closed = target->close();
    return status != Tarn::eOk ? status : closed;
}

std::int32_t smct(KoDbDatabase* database, SMIO_ENUM_TYPE kind)
{
    if (!database)
        return -1;
    KoDbSymbolTable* object = nullptr;
    if (kodbOpenKoDbObject(object, kodb::tableIdOfLegacyKind(*database, kind), KoDb::kForRead) != Tarn::eOk)
        return -1;
    // Empty slots count too: putsm can find a null id at an index below this number. It is
    // therefore a bound for positions, not the number of readable records.
    const std::int32_t count = object->tableImp()->count();
    (void)object->close();
    return count;
}

std::int32_t smsrc(KoDbDatabase* database, SMIO_ENUM_TYPE kind, const char16_t* name, s_hdr* record)
{
    if (!database || !name || !record)
        return -1;
    const KoDbObjectId tableId = kodb::tableIdOfLegacyKind(*database, kind);
    if (tableId.isNull())
        return -1;
    KoDbSymbolTable* object = nullptr;
    // A missing table is a plain -1 above, but a table that has an id and does not open is fatal.
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, tableId, KoDb::kForRead); opened != Tarn::eOk)
        KODB_FATAL(opened);
    const auto& table = *object;
    KoDbObjectId id;
    std::int32_t index = -1;
    // The name is looked up among erased records as well; the id that is found is then turned into
    // the position that readLegacyRecord needs.
    if (table.getAt(name, id, true) == Tarn::eOk && table.tableImp()->getIndex(id, index) == Tarn::eOk) {
        if (const Tarn::ErrorStatus read = readLegacyRecord(table, index, *record); read != Tarn::eOk)
            KODB_FATAL(read);
        // An erased match answers -1 like no match, yet the caller's record has been filled and
        // carries the erased flag.
        if (record->flags & kLegacyErased)
            index = -1;
    } else {
        index = -1;
    }
    if (const Tarn::ErrorStatus closed = object->close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
    return index;
}

void kodbUpdString(const char16_t* source, char16_t*& target)
{
    // The old string is freed before the copy is made, so source must not point into it, and
    // target must be null or come from new[]. The new copy is the caller's to free in the same
    // way; a null source leaves target null.
    delete[] target;
    target = nullptr;
    if (source)
        target = kodb::copyName(source).release();
}

char16_t* kodbXStrSave(const char16_t* source, char16_t** target)
{
    return xstring_save_ex(source, target, nullptr);
}

std::int32_t kodbXStrCase(char16_t* text)
{
    if (text) {
        // The text is copied into a buffer, normalised there and written back over the original,
        // so text must have room for the normalised form and its terminator. A null text is
        // skipped and gives the same return value.
        KoStringBuf buffer(text);
        const char16_t* normal = buffer.kwszNormalized();
        std::size_t at = 0;
        for (; normal[at]; ++at)
            text[at] = normal[at];
        text[at] = 0;
    }
    return 5100;
}

std::int32_t getIndexctl()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    // Keeps the two lowest bits, so the result lies between 0 and 3; a setting of 6 gives 2.
    // Without a host or a working database it is 0.
    return database ? database->indexctl() & 3 : 0;
}

Tarn::ErrorStatus applyCurZsfLayerTableChanges()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    if (!services)
        return Tarn::eOk;
    KoDbGlobals* globals = kodbCurrentGlobals(host);
    if (!globals || globals->changedLayerTable() == 0)
        return Tarn::eOk;
    // While layer work runs, the change is applied when it ends.
    if (globals->layerOperationCount() > 0) {
        // The mark is set again so that the change is still pending when the layer work ends; the
        // caller gets eOk, as waiting is no failure.
        globals->setChangedLayerTable(1);
        return Tarn::eOk;
    }
    KoDbDatabase* database = host->workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbSymbolTable* object = nullptr;
    const Tarn::ErrorStatus opened =
        kodbOpenKoDbObject(object, kodb::tableIdOfLegacyKind(*database, kSmioLayer), KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    Tarn::ErrorStatus status = Tarn::eOk;
    // All records are checked before the services hear of the change: one null or invalid id stops
    // the scan and nothing is applied.
    for (KoDbObjectId id : object->tableImp()->records()) {
        if (id.isNull() || !id.isValid()) {
            status = Tarn::eInvalidOpenState;
            break;
        }
    }
    // The table is closed before the services are called, so they do not run while this function
    // holds it open for reading.
    const Tarn::ErrorStatus closed = object->close();
    if (status != Tarn::eOk)
        return status;
    if (closed != Tarn::eOk)
        return closed;
    services->applyLayerTableChanges();
    return Tarn::eOk;
}
