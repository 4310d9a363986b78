// What an exchange file may leave out and a database must hold: its tables, their required records, and the
// dictionaries of the named-objects dictionary.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/proxies/proxy_records.h"
#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_cleanup.h"

#include <cstdarg>
#include <memory>
#include <vector>

namespace kodb::ztx {

namespace {

// Lets a unique_ptr hold an open database object: the end of the holder closes the object instead
// of deleting it, because the object belongs to its database. Pointers got by cast from an Opened
// are borrowed and end with it.
struct Closer
{
    void operator()(KoDbObject* object) const
    {
        if (object)
            (void)object->close();
    }
};
using Opened = std::unique_ptr<KoDbObject, Closer>;

// A null id and a refused open both give an empty holder, and the status is dropped. Callers
// therefore treat a table that cannot be opened just like one that is not there.
Opened open(KoDbObjectId id, KoDb::OpenMode mode)
{
    KoDbObject* object = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(object, id, mode) != Tarn::eOk)
        return Opened();
    return Opened(object);
}

// _fmtout takes a va_list, so this wrapper gathers the variable arguments for it. The count is
// kept in a local because va_end has to run before the return.
std::int32_t formatText(KoFmtSink sink, void* context, const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::int32_t count = _fmtout(sink, context, format, arguments);
    va_end(arguments);
    return count;
}

// False also when the table itself is absent or cannot be opened. The table is closed again on
// return, which lets a caller open the same table for write straight afterwards.
bool holds(KoDbObjectId tableId, const char16_t* name)
{
    Opened table = open(tableId, KoDb::kForRead);
    KoDbObjectId id;
    auto* symbols = table ? KoDbSymbolTable::cast(table.get()) : nullptr;
    return symbols && symbols->getAt(name, id) == Tarn::eOk;
}

} // namespace

// A note names what the file gave, of any length: it is formatted into a text that grows.
void Notes::add(kodb::MessageId id, const std::u16string& first, const std::u16string& second)
{
    std::u16string line;
    // The lambda captures nothing, so that it converts to the plain function pointer the formatter
    // wants; the string to grow travels through the context pointer instead.
    const auto append = [](void* context, const char16_t* text, std::uint32_t count) -> std::int32_t {
        static_cast<std::u16string*>(context)->append(text, count);
        return 0;
    };
    // Both strings are passed whatever the message, and a text with a single %s simply leaves the
    // second unread. When formatting reports a negative count, the line is dropped and the caller
    // is not told.
    if (formatText(append, &line, kodb::messageText(id), first.c_str(), second.c_str()) >= 0)
        mLines.push_back(std::move(line));
}

namespace {

using TableLink = Tarn::ErrorStatus (KoDbHeader::*)(KoDbObjectId&, KoDbObject*);

// A table of the class given to the header, when the header names none; the table's id either way.
template <class Table>
Tarn::ErrorStatus ensureTable(KoDbDatabase& database, KoDbHeader::FiledObject which, TableLink link, KoDbObjectId& id)
{
    // The header is the only place asked: a table it already names is taken as it stands, without
    // being opened. Otherwise `link` is the header's setter for this kind of table, which both
    // files the new table and fills in its id.
    KoDbHeader& header = kodb::headerOf(&database);
    id = header.filedObject(which);
    if (!id.isNull())
        return Tarn::eOk;
    auto* table = new Table;
    if (const Tarn::ErrorStatus status = (header.*link)(id, table); status != Tarn::eOk) {
        // Only a table that never received an object id still belongs to this function and may be
        // deleted; one with an id is the database's.
        if (table->objectId().isNull())
            delete table;
        return status;
    }
    return table->close();
}

// A record of the name in a table that lacks one; `made` is the record's id when it was made here, else null.
template <class Record>
Tarn::ErrorStatus ensureRecord(KoDbObjectId tableId, const char16_t* name, KoDbObjectId& made,
                               void (*prepare)(Record&, KoDbDatabase&) = nullptr)
{
    // Cleared before the look-up, so that eOk with a null `made` tells the caller that the record
    // was already there and its defaults were not touched.
    made = KoDbObjectId::kNull;
    if (holds(tableId, name))
        return Tarn::eOk;
    Opened table = open(tableId, KoDb::kForWrite);
    auto* symbols = table ? KoDbSymbolTable::cast(table.get()) : nullptr;
    if (!symbols)
        return Tarn::eMissingSymbolTable;
    // The name and the defaults are set while the record is still outside the table. The database
    // for `prepare` therefore comes from the table, since the new record is in none yet.
    auto* record = new Record;
    Tarn::ErrorStatus status = record->setName(name);
    if (status == Tarn::eOk && prepare)
        prepare(*record, *symbols->database());
    if (status == Tarn::eOk)
        status = symbols->add(made, record);
    if (status != Tarn::eOk) {
        if (record->objectId().isNull())
            delete record;
        // The failed call to add may already have written an id here; resetting it keeps callers
        // from filing a record that did not make it.
        made = KoDbObjectId::kNull;
        return status;
    }
    return record->close();
}

} // namespace

// Works through the tables in a fixed order, and nearly every step first tests what the database
// already holds, so existing tables and records stay as they are. A failure returns at once and
// leaves in place what was made before it; nothing is rolled back.
Tarn::ErrorStatus buildMissingTables(KoDbDatabase& database)
{
    using Filed = KoDbHeader::FiledObject;
    KoDbHeader& header = kodb::headerOf(&database);
    KoDbObjectId made;
    // Linetypes come before layers because the layer "0" made below looks up the drawing's
    // continuous linetype. With the order turned round, that id could still be null and the layer
    // would go without it.
    if (database.linetypeTableId().isNull()) {
        if (const Tarn::ErrorStatus status = kodb::createDefaultLinetypeTable(database); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = kodb::createStandardLinetypes(database); status != Tarn::eOk)
            return status;
    }
    if (const Tarn::ErrorStatus status = kodb::createDefaultSpaceBlocks(database); status != Tarn::eOk)
        return status;
    KoDbObjectId tableId;
    if (const Tarn::ErrorStatus status =
            ensureTable<KoDbLayerTable>(database, Filed::kLayerTable, &KoDbHeader::setLayerTable, tableId);
        status != Tarn::eOk)
        return status;
    // The leading plus turns the lambda into the plain function pointer that ensureRecord takes.
    // It can capture nothing, so the database arrives as a parameter.
    const auto layerZero = +[](KoDbLayerTableRecord& layer, KoDbDatabase& owner) {
        if (!owner.continuousLinetype().isNull())
            (void)layer.setLinetypeObjectId(owner.continuousLinetype());
        KoCmColor white;
        if (white.setColorIndex(7) == Tarn::eOk)
            layer.setColor(white);
    };
    if (const Tarn::ErrorStatus status = ensureRecord<KoDbLayerTableRecord>(tableId, u"0", made, layerZero);
        status != Tarn::eOk)
        return status;
    // `made` is null when the file's own layer "0" was found, and then the header keeps the layer
    // it already names.
    if (!made.isNull())
        (void)header.setLayerZero(made);
    if (const Tarn::ErrorStatus status =
            ensureTable<KoDbTextStyleTable>(database, Filed::kTextStyleTable, &KoDbHeader::setTextStyleTable, tableId);
        status != Tarn::eOk)
        return status;
    // Runs only for a style made here. The text height last used is taken from the drawing's
    // current text size, so the new style agrees with the header values already read.
    const auto standardStyle = +[](KoDbTextStyleTableRecord& style, KoDbDatabase& owner) {
        (void)style.setPriorSize(owner.textsize());
        (void)style.setXScale(1.0);
        (void)style.setFileName(u"txt");
    };
    if (const Tarn::ErrorStatus status =
            ensureRecord<KoDbTextStyleTableRecord>(tableId, u"Standard", made, standardStyle);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status =
            ensureTable<KoDbRegAppTable>(database, Filed::kRegAppTable, &KoDbHeader::setRegAppTable, tableId);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = ensureRecord<KoDbRegAppTableRecord>(tableId, kodbReservedAppName, made);
        status != Tarn::eOk)
        return status;
    if (database.viewTableId().isNull())
        if (const Tarn::ErrorStatus status = kodb::createDefaultViewTable(database); status != Tarn::eOk)
            return status;
    if (database.UCSTableId().isNull())
        if (const Tarn::ErrorStatus status = kodb::createDefaultUcsTable(database); status != Tarn::eOk)
            return status;
    if (database.viewportTableId().isNull())
        if (const Tarn::ErrorStatus status = kodb::createDefaultViewportTable(database, true); status != Tarn::eOk)
            return status;
    // The dimension style made here also becomes the drawing's current one. When the table exists,
    // neither its records nor the current style is looked at.
    if (database.dimStyleTableId().isNull()) {
        if (const Tarn::ErrorStatus status = kodb::createDefaultDimStyleTable(database); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = kodb::createDefaultDimStyle(database, made); status != Tarn::eOk)
            return status;
        (void)database.setDimstyle(made);
    }
    return Tarn::eOk;
}

// Checks go from the tables to their records, and the first thing missing ends the call with one
// note. Records made on the way stay even if a later check fails: a "Continuous" linetype added
// here remains when the text style table then proves to be missing.
Tarn::ErrorStatus cleanupAfterZtxInTables(KoDbDatabase& database, Notes& notes)
{
    const std::pair<const char16_t*, KoDbObjectId> tables[] = {
        {u"VIEW", database.viewTableId()},          {u"UCS", database.UCSTableId()},
        {u"BLOCK_RECORD", database.blockTableId()}, {u"LTYPE", database.linetypeTableId()},
        {u"VPORT", database.viewportTableId()},     {u"DIM", database.dimStyleTableId()},
        {u"APPID", database.regAppTableId()},       {u"LAYER", database.layerTableId()},
    };
    // Missing means that the id is null or does not open for read. The holder is a temporary that
    // closes the table as soon as the condition is evaluated, so the later opens for write do not
    // meet it.
    const auto missingTable = [&](const char16_t* name, KoDbObjectId id) {
        if (open(id, KoDb::kForRead))
            return false;
        notes.add(kodb::msg::ztxMissingTable, name);
        return true;
    };
    for (const auto& [name, id] : tables)
        if (missingTable(name, id))
            return Tarn::eMissingSymbolTable;
    // For example, a drawing whose layer table lacks "0" passes the loop above, fails at the
    // second row here, gets the note "The record 0 is missing from the table LAYER." and returns
    // eMissingSymbolTableRec.
    const std::pair<const char16_t*, const char16_t*> required[] = {
        {u"TARN", u"APPID"}, {u"0", u"LAYER"}, {u"ByLayer", u"LTYPE"}, {u"ByBlock", u"LTYPE"}};
    for (const auto& [record, table] : required) {
        // Every table name other than APPID and LAYER falls through to the linetype table. A
        // required record of a further table needs its own branch here, or it would be looked for
        // among the linetypes.
        const KoDbObjectId tableId = std::u16string_view(table) == u"APPID"   ? database.regAppTableId()
                                     : std::u16string_view(table) == u"LAYER" ? database.layerTableId()
                                                                              : database.linetypeTableId();
        if (!holds(tableId, record)) {
            notes.add(kodb::msg::ztxMissingRecord, record, table);
            return Tarn::eMissingSymbolTableRec;
        }
    }
    // The two records that a file may lack are made.
    if (!holds(database.linetypeTableId(), u"Continuous")) {
        Opened table = open(database.linetypeTableId(), KoDb::kForWrite);
        auto* symbols = table ? KoDbSymbolTable::cast(table.get()) : nullptr;
        auto* record = new KoDbLinetypeTableRecord;
        Tarn::ErrorStatus status = record->setName(u"Continuous");
        if (status == Tarn::eOk)
            status = record->setComments(u"Solid line");
        record->setIsScaledToFit(false);
        // When the table could not be opened, the add is skipped and the status is still eOk. The
        // test that follows must therefore look at `symbols` too, or a record in no table would
        // pass for a success.
        if (status == Tarn::eOk && symbols)
            status = symbols->add(record);
        if (status != Tarn::eOk || !symbols) {
            delete record;
            return status != Tarn::eOk ? status : Tarn::eMissingSymbolTable;
        }
        (void)record->close();
    }
    // The text style table is checked apart from the list above, directly before its "Standard"
    // record is needed. That record gets only its name here, while buildMissingTables also sets
    // its size, width factor and font file.
    if (missingTable(u"TEXT", database.textStyleTableId()))
        return Tarn::eMissingSymbolTable;
    if (!holds(database.textStyleTableId(), u"Standard")) {
        Opened table = open(database.textStyleTableId(), KoDb::kForWrite);
        auto* symbols = table ? KoDbSymbolTable::cast(table.get()) : nullptr;
        auto* record = new KoDbTextStyleTableRecord;
        Tarn::ErrorStatus status = record->setName(u"Standard");
        if (status == Tarn::eOk && symbols)
            status = symbols->add(record);
        if (status != Tarn::eOk || !symbols) {
            delete record;
            return status != Tarn::eOk ? status : Tarn::eMissingSymbolTable;
        }
        (void)record->close();
    }
    // The two space blocks are only looked for, never made here; buildMissingTables is the
    // function that creates them.
    for (const char16_t* space : {kodbModelSpaceName, kodbPaperSpaceName})
        if (!holds(database.blockTableId(), space)) {
            notes.add(kodb::msg::ztxMissingRecord, space, u"BLOCK_RECORD");
            return Tarn::eMissingSymbolTableRec;
        }
    const KoDbHeader& header = kodb::headerOf(&database);
    // The second table is not examined once the first is missing, so at most one of the two is
    // noted.
    if (missingTable(u"FONT", header.filedObject(KoDbHeader::FiledObject::kFontTable)) ||
        missingTable(u"VX", header.filedObject(KoDbHeader::FiledObject::kViewportEntityTable)))
        return Tarn::eMissingSymbolTable;
    return Tarn::eOk;
}

// Reads only and repairs nothing. For the two entries it is enough that the key is found: the ids
// they lead to are not opened.
Tarn::ErrorStatus cleanupAfterZtxIn(KoDbDatabase& database, Notes& notes)
{
    Opened named = open(database.namedObjectsDictionaryId(), KoDb::kForRead);
    if (!named) {
        notes.add(kodb::msg::ztxNoNamedObjects, u"");
        return Tarn::eMissingSymbolTable;
    }
    // The cast pointer is borrowed from `named`, which keeps the dictionary open for read until
    // the function returns.
    auto* dictionary = KoDbDictionary::cast(named.get());
    if (!dictionary) {
        notes.add(kodb::msg::ztxNamedObjectsNoDictionary, u"");
        return Tarn::eMissingSymbolTable;
    }
    const std::pair<const char16_t*, kodb::MessageId> entries[] = {
        {u"TARN_GROUP", kodb::msg::ztxNoGroupDictionary}, {u"TARN_MLINESTYLE", kodb::msg::ztxNoMlineDictionary}};
    // Each key carries its own message, and the key also fills that message's placeholder. The
    // first missing key ends the loop, so a drawing that lacks both is reported for TARN_GROUP
    // alone.
    for (const auto& [key, message] : entries) {
        KoDbObjectId id;
        if (dictionary->getAt(key, id) != Tarn::eOk) {
            notes.add(message, key);
            return Tarn::eMissingSymbolTable;
        }
    }
    // The material and visual style dictionaries with their defaults are made, when missing, by the agreement
    // of the standard dictionaries that runs before this.
    return Tarn::eOk;
}

// A database without a block table passes here with eOk, where checkBlockDefinitions fails the
// read. Records are cleaned one after another, and the first that fails stops the walk with those
// before it already changed.
Tarn::ErrorStatus cleanUpBlockRecords(KoDbDatabase& database, Notes& notes)
{
    Opened table = open(database.blockTableId(), KoDb::kForRead);
    auto* blocks = table ? KoDbBlockTable::cast(table.get()) : nullptr;
    if (!blocks)
        return Tarn::eOk;
    KoDbBlockTableIterator* raw = nullptr;
    if (const Tarn::ErrorStatus status = blocks->newIterator(raw); status != Tarn::eOk)
        return status;
    // The iterator comes back as a raw pointer for the caller to delete; holding it at once covers
    // the early returns inside the loop.
    std::unique_ptr<KoDbBlockTableIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbBlockTableRecord* record = nullptr;
        // A record that does not open for write is passed over without a note, so its markers go
        // unchecked.
        if (walk->getRecord(record, KoDb::kForWrite) != Tarn::eOk)
            continue;
        Opened opened(record);
        if (record->blockImp()->cleanupAfterExchangeRead() != Tarn::eOk) {
            notes.add(kodb::msg::ztxBlockWithoutBegin, record->blockImp()->name());
            return Tarn::eZtxReadAborted;
        }
    }
    return Tarn::eOk;
}

// Does the same marker clean-up as cleanUpBlockRecords and then also settles the names of
// anonymous blocks. The order within a turn matters: the name is read, the markers are checked,
// external references are left out, the name is read again, and only then may it change.
Tarn::ErrorStatus checkBlockDefinitions(KoDbDatabase& database, Notes& notes)
{
    Opened table = open(database.blockTableId(), KoDb::kForRead);
    auto* blocks = table ? KoDbBlockTable::cast(table.get()) : nullptr;
    if (!blocks) {
        notes.add(kodb::msg::ztxMissingTable, u"BLOCK_RECORD");
        return Tarn::eZtxReadAborted;
    }
    KoDbBlockTableIterator* raw = nullptr;
    if (const Tarn::ErrorStatus status = blocks->newIterator(raw); status != Tarn::eOk)
        return status;
    std::unique_ptr<KoDbBlockTableIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbBlockTableRecord* record = nullptr;
        if (walk->getRecord(record, KoDb::kForWrite) != Tarn::eOk)
            continue;
        Opened opened(record);
        // Kept from before the clean-up, which can take the number off a name, so that a note
        // about a failure shows the name as the file gave it.
        std::u16string name;
        if (const char16_t* text = nullptr; record->getName(text) == Tarn::eOk && text)
            name = text;
        // A block of the file must have come with its markers; the number of an anonymous or layout name goes.
        if (record->blockImp()->cleanupAfterExchangeRead() != Tarn::eOk) {
            notes.add(kodb::msg::ztxBlockWithoutBegin, name);
            return Tarn::eZtxReadAborted;
        }
        // Stands after the marker check, so a block of an external reference must have its markers
        // as well; it is only spared the renaming.
        if (record->isDependent() || record->isFromExternalReference())
            continue;
        // Read anew because the clean-up above may just have changed the name. If the second read
        // fails, the earlier name still serves.
        if (const char16_t* text = nullptr; record->getName(text) == Tarn::eOk && text)
            name = text;
        // The table gives a name of "*U" the next free number of its kind.
        const char16_t kind = name.size() >= 2 && name[0] == u'*' ? static_cast<char16_t>(name[1] & ~0x20) : 0;
        // `kind` is the letter after the star with its lower-case bit cleared: "*d" gives 0x64 &
        // ~0x20 = 0x44, which is 'D', and the block keeps its name. An anonymous "*E" gives 'E'
        // and becomes "*U". A name shorter than two characters or without the star gives 0, so an
        // anonymous block of that name is renamed too.
        if (record->isAnonymous() && kind != u'D' && kind != u'U' && kind != u'X')
            (void)record->setName(u"*U");
    }
    return Tarn::eOk;
}

void settleViewportEntities(KoDbDatabase& database)
{
    // The records are tidied before the table is set up, so that the set-up starts from what the
    // tidying leaves. Its status is dropped, as this function has none to give.
    kodb::tidyVXTableAfterExchangeRead(&database);
    (void)kodbSetupVXTable(&database);
}

void applyDeferredTransforms(const std::vector<KoDbObjectId>& entities)
{
    // The ids were gathered earlier, and an entity may have been erased since; such ids and null
    // ones are passed over. Each entity is closed before the next one opens.
    for (const KoDbObjectId id : entities) {
        if (id.isNull() || id.isErased())
            continue;
        Opened entity = open(id, KoDb::kForWrite);
        if (entity)
            kodb::applyProxyEntityData(*entity);
    }
}

// Clips are restored as far as possible: without a block table or an iterator nothing happens, and
// no failure is reported to the caller.
void restoreClipsOfReferences(KoDbDatabase& database)
{
    Opened table = open(database.blockTableId(), KoDb::kForRead);
    auto* blocks = table ? KoDbBlockTable::cast(table.get()) : nullptr;
    KoDbBlockTableIterator* raw = nullptr;
    if (!blocks || blocks->newIterator(raw) != Tarn::eOk)
        return;
    std::unique_ptr<KoDbBlockTableIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        // Declared inside the loop so that the references of one block do not carry over to the
        // next. The inner scope closes the block record before any reference is opened.
        KoArray<KoDbObjectId> references;
        {
            KoDbBlockTableRecord* record = nullptr;
            if (walk->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            Opened opened(record);
            if (record->isAnonymous() || record->getBlockReferenceIds(references, true) != Tarn::eOk)
                continue;
        }
        for (const KoDbObjectId id : references) {
            Opened object = open(id, KoDb::kForRead);
            if (auto* reference = object ? KoDbBlockReference::cast(object.get()) : nullptr)
                (void)reference->restoreClipRoundTrip();
        }
    }
}

} // namespace kodb::ztx

// Gives every live object of the drawing a chance to convert what it read, according to the
// version the file was written in. What a single object answers is ignored; the result tells only
// whether the transaction could start and how it ended.
Tarn::ErrorStatus KoDbImpDatabase::postZtxInObjectsFromVersion(KoDbZtxFiler* filer)
{
    // Without a filer these current values stand, and the objects are then treated as read from a
    // file of the present format.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer)
        (void)filer->zsfVersion(version, maintenance);
    KoDbDatabase* database = publicDatabase();
    KoDbTransactionManager* transactions = database ? database->transactionManager() : nullptr;
    if (!transactions)
        return Tarn::eNoActiveTransactions;
    // The objects are gathered first: an object that takes back its data may add others.
    std::vector<KoDbObjectId> objects;
    KoDbHandleTableIterator walk(handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        KoDbStub* stub = walk.stub();
        // A stub may be forwarded to another one, and whether the object is erased is asked of the
        // stub at the end. Stubs that lead nowhere or are flagged as unappended are left out.
        const KoDbStub* end = stub ? stub->forwarded() : nullptr;
        if (end && !stub->hasFlag(KoDbStub::kUnappended) && !end->isErased())
            objects.push_back(stub);
    }
    // The drawing is the host's working database while its objects convert. The earlier one is
    // remembered here and put back on both ways out below, after a refused start and after the
    // transaction has ended.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (host)
        host->setWorkingDatabase(database);
    // The objects take back their data in a transaction of their own. While the drawing's transaction is taken down
    // none can start, and the read is refused before an object changes, rather than changing them in the
    // transaction that is going.
    if (!transactions->startTransaction()) {
        if (host)
            host->setWorkingDatabase(working);
        return Tarn::eInProcessOfCommitting;
    }
    for (const KoDbObjectId id : objects) {
        KoDbObject* object = nullptr;
        // Objects are opened through the transaction, which therefore closes them when it ends;
        // nothing in this loop closes one itself.
        if (transactions->getObject(object, id, KoDb::kForRead) != Tarn::eOk || !object)
            continue;
        // An object that cannot be raised to write is skipped and stays as read. The others hold
        // write access only for their own turn and go back to read before the next object is
        // taken.
        if (object->upgradeOpen() != Tarn::eOk)
            continue;
        (void)object->imp()->ztxInFromVersion(static_cast<std::int32_t>(version),
                                              static_cast<std::int32_t>(maintenance));
        (void)object->downgradeOpen();
    }
    // Ended before the working database is put back, so that whatever runs as the transaction
    // closes still finds this drawing current.
    const Tarn::ErrorStatus ended = transactions->endTransaction();
    if (host)
        host->setWorkingDatabase(working);
    return ended;
}
