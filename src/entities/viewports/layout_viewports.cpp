// What a layout does with the blocks, symbol tables and viewports of its space: its name as a symbol name, its
// entry in the layout dictionary with its block, and the viewport-entity table that numbers its viewports. The
// layout declares these; they live here, above what they use.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"

#include <memory>
#include <string>
#include <vector>

// Gives the layout its symbol name and keeps the key of its entry in the owning dictionary in
// step. The new name is stored last, so each refusal leaves the old one in place. A layout without
// a name takes its first one even when its block is model space; once named, such a layout is
// refused any further change.
Tarn::ErrorStatus KoDbLayout::setLayoutName(const char16_t* name)
{
    assertWriteEnabled();
    KoDbImpLayout* imp = layoutImp();
    if (imp->name && kodb::isModelSpaceBlock(imp->block))
        return Tarn::eRenameIsModelSpace;
    if (!name)
        return Tarn::eInvalidInput;
    if (imp->name && *imp->name == name)
        return Tarn::eOk;
    // Blanks around the name are not part of it.
    std::u16string normalised(name);
    // Only the space character is trimmed, from the end first and then from the front: "  A B "
    // becomes "  A B" and then "A B". A name of nothing but blanks reaches the validation below as
    // an empty string.
    while (!normalised.empty() && normalised.back() == u' ')
        normalised.pop_back();
    std::size_t first = 0;
    while (first < normalised.size() && normalised[first] == u' ')
        ++first;
    normalised.erase(0, first);
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(normalised.c_str(), 0);
    if (valid != Tarn::eOk)
        return valid;
    // A layout with no owner yet has no key to change; addToLayoutDict enters it under its name
    // later. For an owned one the key changes before the stored name, so a key that the dictionary
    // refuses ends the rename with both unchanged.
    if (!ownerId().isNull()) {
        KoDbObjectPointer<KoDbDictionary> owner(ownerId(), KoDb::kForWrite);
        if (owner.status() != Tarn::eOk)
            return owner.status();
        KoString key;
        if (owner->nameAt(objectId(), key) == Tarn::eOk && !owner->setName(key.kwszPtr(), normalised.c_str()))
            return Tarn::eRenameLayoutAlreadyExists;
    }
    imp->name = normalised;
    return Tarn::eOk;
}

// Enters the layout in the dictionary and then ties it and its block to each other. The layout
// must be open for write. A caller learns who owns the layout from its object id, not from the
// status alone: while the id is null the layout is still the caller's to delete.
Tarn::ErrorStatus KoDbLayout::addToLayoutDict(KoDbDatabase* database, KoDbObjectId blockTableRecordId)
{
    assertWriteEnabled();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbDictionary* opened = nullptr;
    Tarn::ErrorStatus status = database->getLayoutDictionary(opened, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // Closed however the entry ends, a thrown shortage among the ways.
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(opened);
    KoDbImpLayout* imp = layoutImp();
    // A tab order of -1 means none was chosen, so the layout goes after the highest order found.
    // Orders 0, 1 and 3 give 4, and an empty dictionary gives 0. Gaps are not filled, and layouts
    // that do not open are not counted.
    if (imp->tabOrder == -1) {
        std::int32_t largest = -1;
        std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
        for (; entries && !entries->done(); entries->next()) {
            KoDbObjectPointer<KoDbLayout> other(entries->objectId(), KoDb::kForRead);
            if (other.status() == Tarn::eOk && other->getTabOrder() > largest)
                largest = other->getTabOrder();
        }
        imp->tabOrder = largest + 1;
    }
    KoDbObjectId id;
    status = dictionary->setAt(getLayoutName() ? getLayoutName() : u"", this, id);
    (void)dictionary.close();
    // A layout that finds no memory to be entered is refused; any other failure is the dictionary's inconsistency.
    if (status == Tarn::eOutOfMemory)
        return status;
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    (void)setBlockTableRecordId(blockTableRecordId);
    // A failure from here on comes after the layout has entered the dictionary, so the caller has
    // to erase or close it instead of deleting it.
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockTableRecordId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    return block->setLayoutId(id);
}

// Reads the viewport ids afresh from the table's records, in the order the iterator gives them.
// When the table or its iterator cannot be had, the list stays as it was.
void KoDbImpLayout::rebuildViewportList()
{
    if (vxTable.isNull() || !vxTable.isValid())
        return;
    KoDbObjectPointer<KoDbVXTable> table(vxTable, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return;
    KoDbVXTableIterator* iterator = nullptr;
    if (table->newIterator(iterator) != Tarn::eOk)
        return;
    std::vector<KoDbObjectId> found;
    for (; !iterator->done(); iterator->step()) {
        KoDbVXTableRecord* record = nullptr;
        if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbObjectId viewport = record->viewportId();
        (void)record->close();
        // A record that names no viewport, such as the first one initialize adds, does not get
        // into the list.
        if (!viewport.isNull() && viewport.isValid())
            found.push_back(viewport);
    }
    delete iterator;
    // Write access is demanded only when the list really changes, so a layout open for read can
    // pass through here if its list is already right.
    if (found != viewports) {
        layout()->assertWriteEnabled();
        viewports = std::move(found);
    }
}

// Paper space

namespace {

// A record of the viewport-entity table, added at its end.
Tarn::ErrorStatus addVXRecord(KoDbVXTable& table, const char16_t* name, bool on, KoDbObjectId& id)
{
    auto* record = new KoDbVXTableRecord;
    Tarn::ErrorStatus status = name[0] != 0 ? record->setName(name) : Tarn::eOk;
    record->setIsOn(on);
    if (status == Tarn::eOk)
        status = table.add(id, record);
    // A null object id shows that the table did not take the record, which is then still owned
    // here. Otherwise it is open in the database and has to be closed.
    if (record->objectId().isNull()) {
        delete record;
        return status;
    }
    const Tarn::ErrorStatus closed = record->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace

// Sets up the viewport table and the sheet viewport of a layout, once: a table that already holds
// records is refused with eInvalidContext.
Tarn::ErrorStatus KoDbLayout::initialize(KoDbObjectId* paperViewportId)
{
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eNoDatabase;
    KoDbImpLayout* imp = layoutImp();
    // The layout on the header's paper-space block adopts the database's own table; another layout
    // without a table gets a new one below.
    if (imp->vxTable.isNull() && imp->block == db->imp()->header().filedObject(KoDbHeader::FiledObject::kPaperSpace))
        imp->vxTable = KoDbVXTable::tableIdIn(*db);
    KoDbVXTable* table = nullptr;
    std::unique_ptr<KoDbObjectPointer<KoDbVXTable>> opened;
    if (!imp->vxTable.isNull()) {
        opened = std::make_unique<KoDbObjectPointer<KoDbVXTable>>(imp->vxTable, KoDb::kForWrite);
        if (opened->status() != Tarn::eOk)
            return opened->status();
        KoDbVXTableIterator* iterator = nullptr;
        if ((*opened)->newIterator(iterator) != Tarn::eOk)
            return Tarn::eInvalidContext;
        const bool empty = iterator->done();
        delete iterator;
        if (!empty)
            return Tarn::eInvalidContext;
        table = opened->object();
    }
    assertWriteEnabled();
    // Remembers a table made here, which has to be closed by hand, while an existing one is closed
    // when its pointer is reset.
    KoDbVXTable* made = nullptr;
    if (!table) {
        made = new KoDbVXTable;
        KoDbObjectId id;
        const Tarn::ErrorStatus added = db->addKoDbObject(id, made);
        if (added != Tarn::eOk) {
            delete made;
            return added;
        }
        imp->vxTable = id;
        table = made;
    }
    KoDbObjectId none;
    KoDbObjectId sheet;
    // The order matters: the first record is off and gets no viewport, and the second, named "1"
    // and on, stands for the sheet.
    Tarn::ErrorStatus status = addVXRecord(*table, u"", false, none);
    if (status == Tarn::eOk)
        status = addVXRecord(*table, u"1", true, sheet);
    if (made)
        (void)made->close();
    // The table must be closed by now, because rebuildViewportList opens it again for read.
    opened.reset();
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId viewport;
    status = kodb::makePaperSpaceViewport(*db, imp->block, sheet, viewport);
    if (status != Tarn::eOk)
        return status;
    {
        // The sheet's record has to name the viewport before the list is rebuilt, since the list
        // is drawn from the records alone.
        KoDbObjectPointer<KoDbVXTableRecord> record(sheet, KoDb::kForWrite);
        if (record.status() == Tarn::eOk)
            record->setViewportId(viewport);
    }
    if (paperViewportId)
        *paperViewportId = viewport;
    imp->rebuildViewportList();
    return Tarn::eOk;
}

// Closing: an erased layout takes its block and its viewport table with it.

Tarn::ErrorStatus KoDbLayout::subClose()
{
    // The base class closes first, and its failure leaves the block and table untouched.
    const Tarn::ErrorStatus status = KoDbPlotSettings::subClose();
    if (status != Tarn::eOk)
        return status;
    KoDbImpLayout* imp = layoutImp();
    if (!imp->hasFlag(KoDbImpObject::kEraseToggled) || !database())
        return Tarn::eOk;
    // A copy from another drawing whose ids were not translated (a clone taken back) names that drawing's block and
    // table, which stay.
    const auto eraseTable = [this](KoDbObjectId tableId, bool erasing) {
        // A table already in the wanted state is left alone, so nothing is toggled twice.
        if (tableId.isNull() || !tableId.isValid() || tableId.isErased() == erasing || tableId.database() != database())
            return;
        // Erased objects are opened too, since un-erasing starts from an erased table and erased
        // records.
        KoDbObjectPointer<KoDbVXTable> table(tableId, KoDb::kForWrite, true);
        if (table.status() != Tarn::eOk)
            return;
        KoDbVXTableIterator* iterator = nullptr;
        if (table->newIterator(iterator, true, false) != Tarn::eOk)
            KODB_FATAL(u"the viewport table of a layout cannot be walked");
        for (; !iterator->done(); iterator->step()) {
            KoDbVXTableRecord* record = nullptr;
            if (iterator->getRecord(record, KoDb::kForWrite, true) != Tarn::eOk)
                continue;
            if (record->isErased() != erasing)
                (void)record->erase(erasing);
            (void)record->close();
        }
        delete iterator;
        (void)table->erase(erasing);
    };
    if (isErased()) {
        KoDbObjectId block = imp->block;
        if (!block.isNull() && block.isValid() && block.database() == database()) {
            KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
            if (record.status() == Tarn::eOk) {
                (void)record->setLayoutId(KoDbObjectId::kNull);
                // The block lets go of the layout before it is erased. A block that opens but
                // refuses to be erased is fatal.
                const Tarn::ErrorStatus erased = record->erase();
                if (erased != Tarn::eOk)
                    KODB_FATAL(erased);
            }
        }
        // The block id is cleared even if the block was not erased here, while the table id stays
        // and lets the other branch find the table again.
        imp->block = KoDbObjectId::kNull;
        eraseTable(imp->vxTable, true);
    } else {
        eraseTable(imp->vxTable, false);
    }
    return Tarn::eOk;
}
