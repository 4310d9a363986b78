// The openers of a database's tables and named dictionaries, and the ids that are looked up rather than kept.
// They live with the engine because they hand out the typed classes of the folders above the database.

#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/engine/setup.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/reserved_names.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "database/core/default_drawing.h"
#include "database/objects/in_place_reader.h"
#include "database/objects/object_imp.h"
#include "runtime/host/host_state.h"

#include <memory>

namespace {

using Filed = KoDbHeader::FiledObject;

// Opens the object whose id the header files under the given entry. T may be the object's own
// class or a base of it, while requiredClass names the class that the object must have. The result
// is null after a failure; after eOk the object is open and the caller has to close it.
template <class T>
Tarn::ErrorStatus openFiled(const KoDbDatabase* database, Filed which, const KoRxClass* requiredClass, T*& opened,
                            KoDb::OpenMode mode)
{
    opened = nullptr;
    const KoDbObjectId id = kodb::headerOf(database).filedObject(which);
    if (id.isNull())
        return Tarn::eNullObjectId;
    // A class that is not registered has no objects to open.
    if (!requiredClass)
        return Tarn::eNotThatKindOfClass;
    KoDbObject* object = nullptr;
    // The open call checks the object against requiredClass, and the static_cast below relies on
    // that check.
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode, requiredClass);
    if (status == Tarn::eOk)
        opened = static_cast<T*>(object);
    return status;
}

// The tables whose classes other folders register: found by name, as the drawing files name them.
const KoRxClass* registeredClass(const char16_t* name)
{
    // A missing class dictionary or an unknown name gives null, which openFiled answers with
    // eNotThatKindOfClass.
    KoRxDictionary* classes = korxSysClasses();
    return classes ? KoRxClass::cast(classes->getAt(name)) : nullptr;
}

// While the ids of an object are being exchanged its entries are not to be trusted.
bool idsInFlux(const KoDbObject* object)
{
    return object->imp()->hasFlag(KoDbImpObject::kIdsInFlux);
}

// The id of a key of the named-objects dictionary; null when it does not open or lacks the key.
KoDbObjectId namedEntry(const KoDbDatabase* database, const char16_t* key)
{
    KoDbDictionary* named = nullptr;
    if (database->getNamedObjectsDictionary(named, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // The id starts out null and stays so when the dictionary is in flux or getAt finds nothing,
    // so callers get one answer for these cases.
    KoDbObjectId id;
    if (!idsInFlux(named))
        (void)named->getAt(key, id);
    (void)named->close();
    return id;
}

// The dictionaries whose header id is filled on first use.
KoDbObjectId lazilyFiled(const KoDbDatabase* database, Filed which, const char16_t* key)
{
    // The header is filled even through a const database. When the key is missing, a null id is
    // filed, so the next call searches again and finds a dictionary that was added in between.
    KoDbHeader& header = kodb::headerOf(database);
    if (header.filedObject(which).isNull())
        header.setFiledObject(which, namedEntry(database, key));
    return header.filedObject(which);
}

} // namespace

// A table's two openers: as its own class, and as a symbol table.
#define KODB_TABLE_OPENERS(TABLE, GETTER, WHICH)                                               \
    Tarn::ErrorStatus KoDbDatabase::getSymbolTable(TABLE*& table, KoDb::OpenMode mode) const   \
    {                                                                                          \
        return openFiled(this, Filed::WHICH, TABLE::desc(), table, mode);                      \
    }                                                                                          \
    Tarn::ErrorStatus KoDbDatabase::GETTER(KoDbSymbolTable*& table, KoDb::OpenMode mode) const \
    {                                                                                          \
        return openFiled(this, Filed::WHICH, TABLE::desc(), table, mode);                      \
    }

// Both functions of a pair pass the table's own class, so the one that hands out a plain
// KoDbSymbolTable refuses a table of another kind just as the typed one does.
KODB_TABLE_OPENERS(KoDbLayerTable, getLayerTable, kLayerTable)
KODB_TABLE_OPENERS(KoDbTextStyleTable, getTextStyleTable, kTextStyleTable)
KODB_TABLE_OPENERS(KoDbLinetypeTable, getLinetypeTable, kLinetypeTable)
KODB_TABLE_OPENERS(KoDbRegAppTable, getRegAppTable, kRegAppTable)
KODB_TABLE_OPENERS(KoDbBlockTable, getBlockTable, kBlockTable)
KODB_TABLE_OPENERS(KoDbViewTable, getViewTable, kViewTable)
KODB_TABLE_OPENERS(KoDbUCSTable, getUCSTable, kUcsTable)
KODB_TABLE_OPENERS(KoDbViewportTable, getViewportTable, kViewportTable)
KODB_TABLE_OPENERS(KoDbDimStyleTable, getDimStyleTable, kDimStyleTable)
#undef KODB_TABLE_OPENERS

Tarn::ErrorStatus KoDbImpDatabase::getFontTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const
{
    return openFiled(mPublic, Filed::kFontTable, KoDbFontTable::desc(), table, mode);
}

// The class comes from the registry by name. Until it is registered there, a filed table id still
// gives eNotThatKindOfClass.
Tarn::ErrorStatus KoDbImpDatabase::getVXTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const
{
    return openFiled(mPublic, Filed::kViewportEntityTable, registeredClass(u"KoDbVXTable"), table, mode);
}

// These openers go by the id already in the header and don't search the named-objects dictionary.
// A dictionary whose id may still have to be looked up needs its own function, as the table styles
// and multileader styles have below.
#define KODB_DICTIONARY_OPENER(opener, which)                                                      \
    Tarn::ErrorStatus KoDbDatabase::opener(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const \
    {                                                                                              \
        return openFiled(this, Filed::which, KoDbDictionary::desc(), dictionary, mode);            \
    }
KODB_DICTIONARY_OPENER(getNamedObjectsDictionary, kNamedObjectsDictionary)
KODB_DICTIONARY_OPENER(getGroupDictionary, kGroupDictionary)
KODB_DICTIONARY_OPENER(getMLStyleDictionary, kMlineStyleDictionary)
KODB_DICTIONARY_OPENER(getLayoutDictionary, kLayoutDictionary)
KODB_DICTIONARY_OPENER(getPlotSettingsDictionary, kPlotSettingsDictionary)
KODB_DICTIONARY_OPENER(getColorDictionary, kColorDictionary)
KODB_DICTIONARY_OPENER(getMaterialDictionary, kMaterialDictionary)
KODB_DICTIONARY_OPENER(getVisualStyleDictionary, kVisualStyleDictionary)
KODB_DICTIONARY_OPENER(getScaleListDictionary, kScaleListDictionary)
#undef KODB_DICTIONARY_OPENER

Tarn::ErrorStatus KoDbDatabase::getPlotStyleNameDictionary(KoDbDictionaryWithDefault*& dictionary,
                                                           KoDb::OpenMode mode) const
{
    return openFiled(this, Filed::kPlotStyleNameDictionary, KoDbDictionaryWithDefault::desc(), dictionary, mode);
}

// Asking for the id first fills the header's entry, which openFiled then reads. Without that call,
// a drawing that has the dictionary but not yet its header id would answer eNullObjectId.
Tarn::ErrorStatus KoDbDatabase::getTableStyleDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const
{
    (void)tableStyleDictionaryId();
    return openFiled(this, Filed::kTableStyleDictionary, KoDbDictionary::desc(), dictionary, mode);
}

// Relies on the same filling of the header entry as getTableStyleDictionary.
Tarn::ErrorStatus KoDbDatabase::getMLeaderStyleDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const
{
    (void)mleaderStyleDictionaryId();
    return openFiled(this, Filed::kMLeaderStyleDictionary, KoDbDictionary::desc(), dictionary, mode);
}

KoDbObjectId KoDbDatabase::tableStyleDictionaryId() const
{
    return lazilyFiled(this, Filed::kTableStyleDictionary, kodb::kTableStyleDictionaryKey);
}

KoDbObjectId KoDbDatabase::mleaderStyleDictionaryId() const
{
    return lazilyFiled(this, Filed::kMLeaderStyleDictionary, kodb::kMLeaderStyleDictionaryKey);
}

// This id has no header entry here: it is searched for in the named-objects dictionary on each
// call.
KoDbObjectId KoDbDatabase::dataLinkDictionaryId() const
{
    return namedEntry(this, kodb::kDataLinkDictionaryKey);
}

// Finds the data link dictionary by its key and, unless the mode is kForRead, creates it when the
// key is missing. The work has two stages: the named-objects dictionary is opened, perhaps
// extended, and closed; then the links dictionary is opened by its id in the caller's mode.
Tarn::ErrorStatus KoDbDatabase::getDataLinkDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode)
{
    dictionary = nullptr;
    KoDbDictionary* named = nullptr;
    Tarn::ErrorStatus status = getNamedObjectsDictionary(named, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    // In flux, a lookup could miss an existing key and lead to a second dictionary being made, so
    // the call stops here.
    if (idsInFlux(named)) {
        (void)named->close();
        return Tarn::eInvalidContext;
    }
    KoDbObjectId id;
    if (named->getAt(kodb::kDataLinkDictionaryKey, id) != Tarn::eOk) {
        if (mode == KoDb::kForRead) {
            (void)named->close();
            return Tarn::eKeyNotFound;
        }
        // The named-objects dictionary was opened for read, which is enough for a lookup. Write
        // access is taken just for the case where an entry has to be added.
        status = named->upgradeOpen();
        if (status == Tarn::eOk) {
            // The data links belong to their dictionary: erasing it takes them along.
            auto* links = new KoDbDictionary;
            links->setTreatElementsAsHard(true);
            status = named->setAt(kodb::kDataLinkDictionaryKey, links, id);
            // Ownership follows the id: while the new dictionary has none, the database hasn't
            // taken it and it must be deleted here. Once added, it is closed instead, so that it
            // can be opened again below in the mode asked for.
            if (status != Tarn::eOk && links->objectId().isNull())
                delete links;
            else if (status == Tarn::eOk)
                status = links->close();
        }
    }
    // The close runs whether or not the creation worked, and its own error is reported just when
    // nothing failed before it.
    const Tarn::ErrorStatus closed = named->close();
    if (status == Tarn::eOk)
        status = closed;
    if (status != Tarn::eOk)
        return status;
    KoDbDictionary* object = nullptr;
    status = kodbOpenKoDbObject(object, id, mode);
    if (status == Tarn::eOk)
        dictionary = object;
    return status;
}

KoDbObjectId KoDbDatabase::getSectionManager() const
{
    return namedEntry(this, u"TARN_SECTION_MANAGER");
}

KoDbObjectId KoDbDatabase::layerZero() const
{
    // Asked for each new block's markers and often besides: the table, which does nothing of its own when opened
    // for read or closed, is read in place when it rests in memory.
    const KoDbObjectId tableId = kodb::headerOf(this).filedObject(Filed::kLayerTable);
    // Without a table id or a registered layer table class there is nothing to read, and the
    // answer is a null id.
    if (tableId.isNull() || !KoDbLayerTable::desc())
        return KoDbObjectId::kNull;
    kodb::InPlaceReader<KoDbLayerTable> layers;
    if (layers.read(tableId) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    (void)layers->getAt(kodb::kLayerZeroName, id);
    return id;
}

// Looks up the paper space and model space blocks by name and hands their ids to the database's
// globals. When the block table doesn't open, the globals keep what they had.
void kodb::rememberWorkingSpaces(KoDbDatabase* database)
{
    KoDbSymbolTable* blocks = nullptr;
    if (!database || database->getBlockTable(blocks, KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbObjectId paperSpace;
    KoDbObjectId modelSpace;
    (void)blocks->getAt(u"*Paper_Space", paperSpace);
    (void)blocks->getAt(u"*Model_Space", modelSpace);
    (void)blocks->close();
    if (KoDbGlobals* globals = getGlobalsOf(database))
        globals->setSpaceBlockIds(paperSpace, modelSpace);
}

Tarn::ErrorStatus groupTableNbrOfElements(std::int32_t* count)
{
    // The count is zeroed before the first thing that can fail, so an error leaves 0 and no stale
    // number. A null count is allowed; the status then tells whether the group dictionary opens.
    if (count)
        *count = 0;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (!working)
        return Tarn::eNoDatabase;
    KoDbDictionary* groups = nullptr;
    const Tarn::ErrorStatus status = working->getGroupDictionary(groups, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    if (count)
        *count = static_cast<std::int32_t>(groups->numEntries());
    (void)groups->close();
    return Tarn::eOk;
}

namespace {

// For objects opened a moment before: a failed close goes to KODB_FATAL and isn't passed to the
// caller.
void closeOrFatal(KoDbObject* object)
{
    if (const Tarn::ErrorStatus closed = object->close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
}

// The record at the second place of the viewport-entity table: that of the layout's paper space.
KoDbObjectId paperSpaceRecord(const KoDbSymbolTable* table)
{
    KoDbSymbolTableIterator* iterator = nullptr;
    if (table->newIterator(iterator, true, false) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    // The end is tested both before and after the step, so a table with no record or just one
    // gives a null id. With records A, B and C the walk starts at A, steps to B and returns B's
    // id.
    if (!iterator->done())
        iterator->step(true, false);
    if (!iterator->done())
        (void)iterator->getRecordId(id);
    // The caller of newIterator owns the iterator, so it is deleted here.
    delete iterator;
    return id;
}

// The viewport entity of a viewport-entity record; null when the record does not open.
KoDbObjectId viewportOfRecord(KoDbObjectId recordId)
{
    KoDbVXTableRecord* object = nullptr;
    if (kodbOpenKoDbObject(object, recordId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // The id is copied out while the record is still open, since the pointer must not be used
    // after the close.
    const KoDbObjectId viewport = object->viewportId();
    closeOrFatal(object);
    return viewport;
}

} // namespace

// Decides between model space and paper space from the cheapest evidence to the dearest: the tile
// mode, then the host's current viewport, then the records of the viewport-entity table. If none
// of them points to model space, the answer is the block that owns the paper space viewport, or a
// null id when that viewport can't be opened.
KoDbObjectId KoDbDatabase::currentSpaceId() const
{
    if (tilemode())
        return mImp->modelSpaceId();
    // A host that shows the drawing knows its current viewport: any but the sheet's own (1) looks into model space.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The host's viewport number speaks for its working database alone. For another database, or
    // when the host gives no number or gives 1, the table decides.
    if (TarnInternalServices* services =
            host && host->workingDatabase() == this ? host->tarnInternalServices() : nullptr) {
        std::int32_t number = 0;
        if (services->currentViewportNumber(number) && number != 1)
            return mImp->modelSpaceId();
    }
    KoDbSymbolTable* table = nullptr;
    if (mImp->getVXTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbObjectId paperRecord = paperSpaceRecord(table);
    // A record that follows the paper-space record is a viewport of the layout that was made active.
    bool modelSpaceActive = false;
    KoDbSymbolTableIterator* iterator = nullptr;
    // A null paper record must skip the walk: a record whose previous id is null would compare
    // equal to it and wrongly report model space.
    if (!paperRecord.isNull() && table->newIterator(iterator) == Tarn::eOk) {
        // A record that doesn't open is passed over, since continue still runs the step. The walk
        // ends at the first record whose previous id is the paper record: with P in second place
        // and a record Q whose previous id is P, model space is active.
        for (; !iterator->done() && !modelSpaceActive; iterator->step()) {
            KoDbSymbolTableRecord* record = nullptr;
            if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            modelSpaceActive = static_cast<KoDbVXTableRecord*>(record)->prevVXId() == paperRecord;
            closeOrFatal(record);
        }
        delete iterator;
    }
    closeOrFatal(table);
    if (modelSpaceActive)
        return mImp->modelSpaceId();
    KoDbObject* viewport = nullptr;
    if (kodbOpenKoDbObject(viewport, viewportOfRecord(paperRecord), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // An entity's owner is the block that holds it, so the owner of the paper space viewport is
    // the paper space block.
    const KoDbObjectId owner = viewport->ownerId();
    closeOrFatal(viewport);
    return owner;
}

// Gives the viewport entity of the layout's paper space, or a null id when the table doesn't open
// or has fewer than two records. The table is closed before the record is opened by its id.
KoDbObjectId KoDbDatabase::paperSpaceVportId() const
{
    KoDbSymbolTable* table = nullptr;
    if (mImp->getVXTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbObjectId paperRecord = paperSpaceRecord(table);
    closeOrFatal(table);
    return paperRecord.isNull() ? KoDbObjectId::kNull : viewportOfRecord(paperRecord);
}

namespace {

// A material found once is kept; one not found is looked for again on the next call. So is one of another
// drawing: a dictionary that a copy is filling names the source's materials until the copy's references are
// translated, and a drawing must not keep an id that dies with its source.
KoDbObjectId standardMaterial(const KoDbDatabase& database, int index, const char16_t* name)
{
    // This is a reference to the database's own slot, so the assignment further down fills the
    // cache, though the database is const here.
    KoDbObjectId& cached = database.imp()->standardMaterial(index);
    if (!cached.isNull())
        return cached;
    KoDbDictionary* materials = nullptr;
    if (database.getMaterialDictionary(materials, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId found;
    (void)materials->getAt(name, found);
    closeOrFatal(materials);
    // An id that belongs to another database is still returned, but the slot stays null.
    if (!found.isNull() && found.database() == &database)
        cached = found;
    return found;
}

} // namespace

// The numbers 0, 1 and 2 in these three functions pick the cache slot. Two materials sharing a
// number would get whichever id was found first.
KoDbObjectId KoDbDatabase::byLayerMaterial() const
{
    return standardMaterial(*this, 0, u"ByLayer");
}

KoDbObjectId KoDbDatabase::byBlockMaterial() const
{
    return standardMaterial(*this, 1, u"ByBlock");
}

KoDbObjectId KoDbDatabase::globalMaterial() const
{
    return standardMaterial(*this, 2, u"Global");
}

namespace {

// The stored style, or the one of the name, which the header then keeps. Recording it is no change of the drawing
// that undo or the header's listeners must hear of: the variable only stood for that style.
KoDbObjectId interferenceStyle(const KoDbDatabase& database, KoDbObjectId stored, kodb::HeaderKey key,
                               const char16_t* name)
{
    // A stored id wins and the dictionary isn't opened.
    if (!stored.isNull())
        return stored;
    KoDbDictionary* styles = nullptr;
    if (database.getVisualStyleDictionary(styles, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId found;
    (void)styles->getAt(name, found);
    closeOrFatal(styles);
    if (!found.isNull())
        database.imp()->header().storeValue(key, kodb::HeaderValue::ofId(found));
    return found;
}

} // namespace

// The getter and the key must name the same header variable. Otherwise the style found would be
// kept under another variable, and the search would be repeated on the next call.
KoDbObjectId KoDbDatabase::interfereObjVisStyle() const
{
    return interferenceStyle(*this, storedInterfereObjVisStyle(), kodb::HeaderKey::kInterfereobjvs, u"Realistic");
}

KoDbObjectId KoDbDatabase::interfereVpVisStyle() const
{
    return interferenceStyle(*this, storedInterfereVpVisStyle(), kodb::HeaderKey::kInterferevpvs, u"3dWireframe");
}

// Gives the id of the xrecord under the key in the object's extension dictionary, making the
// dictionary and the record as needed. The id is null unless the call succeeds. An object without
// an extension dictionary is itself changed, so it has to be open in a way that allows this.
Tarn::ErrorStatus getOrCreateExtDictXrecord(KoDbObject* object, const char16_t* key, KoDbObjectId& xrecordId)
{
    xrecordId.setNull();
    if (!object)
        return Tarn::eNullObjectPointer;
    if (!key)
        return Tarn::eInvalidInput;
    if (object->extensionDictionary().isNull())
        if (const Tarn::ErrorStatus made = object->createExtensionDictionary(); made != Tarn::eOk)
            return made;
    KoDbDictionary* dictionary = nullptr;
    // Opened for write from the start, because a missing key leads to setAt.
    Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, object->extensionDictionary(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId found;
    KoDbObject* xrecord = nullptr;
    if (dictionary->getAt(key, found) == Tarn::eOk && !found.isNull()) {
        // Nothing is written to an existing record: opening it confirms its class. An entry of
        // another class makes the call fail and is not replaced.
        status = kodbOpenKoDbObject(xrecord, found, KoDb::kForWrite, KoDbXrecord::desc());
    } else {
        auto* made = new KoDbXrecord;
        // On success setAt puts the new record's id into found and the dictionary owns the record,
        // which is then closed below like an existing one. A record left without an id still
        // belongs to this function and is deleted.
        status = dictionary->setAt(key, made, found);
        if (status == Tarn::eOk)
            xrecord = made;
        else if (made->objectId().isNull())
            delete made;
    }
    if (status == Tarn::eOk) {
        xrecordId = found;
        (void)xrecord->close();
    }
    (void)dictionary->close();
    return status;
}

// Appends the names of the visual styles meant for users. The array isn't cleared first, it takes
// pointers and not copies of the text, and after an error it keeps the names gathered up to then.
Tarn::ErrorStatus KoDbDatabase::getVisualStyleList(KoArray<const char16_t*>& names) const
{
    KoDbDictionary* styles = nullptr;
    if (const Tarn::ErrorStatus status = getVisualStyleDictionary(styles, KoDb::kForRead); status != Tarn::eOk)
        return status;
    std::unique_ptr<KoDbDictionaryIterator> walk(styles->newIterator());
    Tarn::ErrorStatus status = Tarn::eOk;
    for (; walk && !walk->done(); walk->next()) {
        KoDbObject* style = nullptr;
        // A style that doesn't open is left out and the walk goes on, whereas an entry without a
        // name ends it with eInvalidInput.
        if (walk->getObject(style, KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbVisualStyle* visualStyle = KoDbVisualStyle::cast(style);
        const bool internal = visualStyle && visualStyle->isInternalUseOnly();
        (void)style->close();
        if (internal)
            continue;
        const char16_t* name = walk->name();
        if (!name || !*name) {
            status = Tarn::eInvalidInput;
            break;
        }
        if (*name == u'*')
            continue;
        // Runs over the predefined kinds from k2DWireframe to kConceptual, both included, so their
        // enum values must stay consecutive. When there is no local name, the dictionary's own
        // name is used.
        for (std::int32_t kind = KoDb::k2DWireframe; kind <= KoDb::kConceptual; ++kind)
            if (kodbIsReservedString(name, static_cast<KoDb::reservedStringEnumType>(kind))) {
                // Users see the predefined styles under the names of their language.
                if (const char16_t* local = kodbGetReservedString(kind, true))
                    name = local;
                break;
            }
        names.append(name);
    }
    // The iterator works on the dictionary, so it has to go before the dictionary is closed.
    walk.reset();
    closeOrFatal(styles);
    return status;
}

namespace {

// A standard linetype: the header's record of it, else the record of its name, which the header keeps then.
Tarn::ErrorStatus standardLinetype(KoDbHeader& header, Filed which, std::int32_t slot, const char16_t* name,
                                   KoDbObjectId& id)
{
    // The answer comes from the header when it has one, so the linetype table is opened just while
    // the entry is null.
    id = header.filedObject(which);
    if (!id.isNull())
        return Tarn::eOk;
    KoDbSymbolTable* linetypes = nullptr;
    if (!header.database())
        return Tarn::eNoDatabase;
    if (const Tarn::ErrorStatus opened = header.database()->getLinetypeTable(linetypes, KoDb::kForRead);
        opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus found = linetypes->getAt(name, id);
    closeOrFatal(linetypes);
    if (found != Tarn::eOk) {
        // Clears the id so that a failed search can't hand back a partial result.
        id.setNull();
        return found;
    }
    // Filing the id spares later calls the search. The status is that of the filing, so the id can
    // be set even though the call reports an error.
    return header.setLinetypeArray(slot, id);
}

} // namespace

// The header entry and the slot number must belong together: 0 goes with by layer and 1 with by
// block. With a wrong pair the id would be filed where the next call doesn't look.
Tarn::ErrorStatus KoDbHeader::byLayerLinetypeId(KoDbObjectId& id)
{
    return standardLinetype(*this, Filed::kByLayerLinetype, 0, u"ByLayer", id);
}

Tarn::ErrorStatus KoDbHeader::byBlockLinetypeId(KoDbObjectId& id)
{
    return standardLinetype(*this, Filed::kByBlockLinetype, 1, u"ByBlock", id);
}

// The status is dropped: a linetype that can't be found shows as a null id, which callers have to
// expect.
KoDbObjectId KoDbImpDatabase::byLayerLinetype() const
{
    KoDbObjectId id;
    (void)header().byLayerLinetypeId(id);
    return id;
}

KoDbObjectId KoDbImpDatabase::byBlockLinetype() const
{
    KoDbObjectId id;
    (void)header().byBlockLinetypeId(id);
    return id;
}
