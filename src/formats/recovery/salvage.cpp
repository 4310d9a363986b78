// The recover of a damaged drawing: section by section, rebuilding what cannot be read from what can.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/layouts/plot_settings.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>
#include <kodb/tables/styles/table_style.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/audit/audit_info_imp.h"
#include "database/core/database_imp.h"
#include "database/core/default_drawing.h"
#include "database/core/properties/summary_info_imp.h"
#include "database/objects/read_report.h"
#include "database/proxies/class_map.h"
#include "formats/recovery/messages.h"
#include "formats/recovery/recovery_state.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/aux_header.h"
#include "formats/zsf/sections/classes_section.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_records.h"
#include "formats/zsf/sections/older_versions.h"
#include "formats/zsf/sections/sections.h"
#include "formats/zsf/sections/summary_section.h"
#include "formats/zsf/sections/template_section.h"
#include "foundation/basics/little_endian.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/audit_tables.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace kodb::recovery {
namespace {

using Filed = KoDbHeader::FiledObject;

std::u16string handleText(KoDbObjectId id)
{
    char16_t text[KoDbHandle::kTextCapacity];
    id.nonForwardedHandle().getIntoAsciiBuffer(text);
    return text;
}

// Whether an id names an object that reads as one of the class. An object that lacked the memory to be read is not
// lost, and is not made again: the recovery ends with the failed allocation.
bool opensAs(KoDbObjectId id, const KoRxClass* required)
{
    if (!id.isValid())
        return false;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, required, true);
    if (opened == Tarn::eOutOfMemory)
        throw std::bad_alloc();
    if (opened != Tarn::eOk)
        return false;
    (void)object->close();
    return true;
}

std::u16string nameOf(KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead, true);
    std::u16string name;
    if (object.status() != Tarn::eOk)
        return name;
    if (const auto* record = KoDbSymbolTableRecord::cast(object.object()))
        name = record->recordImp()->name();
    return name;
}

KoDbObjectId recordNamed(const std::vector<KoDbObjectId>& records, const char16_t* name)
{
    for (KoDbObjectId id : records)
        if (kodb::compareNames(nameOf(id).c_str(), name) == 0)
            return id;
    return KoDbObjectId::kNull;
}

// A header id that does not name what it should is replaced by the one found among the objects.
void settleHeaderId(RecoveryState& state, Filed slot, KoDbObjectId found, const KoRxClass* required,
                    const char16_t* what)
{
    KoDbHeader& header = KoDbImpDatabase::of(&state.database)->header();
    const KoDbObjectId recorded = header.filedObject(slot);
    if (opensAs(recorded, required))
        return;
    // Ids that this version's header does not carry are taken from the objects as the normal read takes them; a
    // damage is an id that names nothing, or a header that could not be read.
    const bool damage = state.headerLost || !recorded.isNull();
    if (damage)
        state.info.errorsFound(1);
    if (found.isNull() || !opensAs(found, required)) {
        if (damage)
            printMessage(msg::recoverObjectNotFound, what);
        return;
    }
    header.setFiledObject(slot, found);
    if (damage) {
        printMessage(msg::recoverTableFound, what);
        state.info.errorsFixed(1);
    }
}

// The named-objects dictionary is the one dictionary that no object owns.
KoDbObjectId findNamedObjects(RecoveryState& state)
{
    for (KoDbObjectId id : state.dictionaries) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead, KoDbDictionary::desc()) != Tarn::eOk)
            continue;
        const bool root = object->ownerId().isNull();
        (void)object->close();
        if (root)
            return id;
    }
    return KoDbObjectId::kNull;
}

// The makers of the standard dictionaries that recovery makes anew, with their default contents.
template <Tarn::ErrorStatus (KoDbImpDatabase::*Create)()>
Tarn::ErrorStatus makeWith(KoDbDatabase& database)
{
    return (KoDbImpDatabase::of(&database)->*Create)();
}

Tarn::ErrorStatus makeGroupDictionary(KoDbDatabase& database)
{
    return kodb::createNamedDictionary(*KoDbImpDatabase::of(&database), kGroupDictionaryKey,
                                       &KoDbHeader::setGroupDictionary);
}

Tarn::ErrorStatus makePlotSettingsDictionary(KoDbDatabase& database)
{
    return kodb::createNamedDictionary(*KoDbImpDatabase::of(&database), kPlotSettingsDictionaryKey,
                                       &KoDbHeader::setPlotSettingsDictionary);
}

// The default scales enter the new list while annotative objects do not follow the current scale.
Tarn::ErrorStatus makeScaleList(KoDbDatabase& database)
{
    KoDbDisableAnnoAutoScale suspended;
    return makeWith<&KoDbImpDatabase::createDefaultScaleListTable>(database);
}

// A standard dictionary of the drawing: its key, its slot in the header, the class its entries must have and the
// maker of its default contents.
struct StandardDictionary
{
    const char16_t* key;
    Filed slot;
    const KoRxClass* entryClass;
    KoDbDictionaryMaker maker;
};

const std::vector<StandardDictionary>& standardDictionaries()
{
    static const std::vector<StandardDictionary> dictionaries = {
        {kGroupDictionaryKey, Filed::kGroupDictionary, KoDbGroup::desc(), &makeGroupDictionary},
        {kLayoutDictionaryKey, Filed::kLayoutDictionary, KoDbLayout::desc(),
         &makeWith<&KoDbImpDatabase::createDefaultLayoutTable>},
        {kPlotSettingsDictionaryKey, Filed::kPlotSettingsDictionary, KoDbPlotSettings::desc(),
         &makePlotSettingsDictionary},
        {kPlotStyleNameDictionaryKey, Filed::kPlotStyleNameDictionary, KoDbPlaceHolder::desc(),
         &makeWith<&KoDbImpDatabase::createDefaultPlotStyleNameTable>},
        {kMaterialDictionaryKey, Filed::kMaterialDictionary, KoDbMaterial::desc(),
         &makeWith<&KoDbImpDatabase::createDefaultMaterialTable>},
        {kVisualStyleDictionaryKey, Filed::kVisualStyleDictionary, KoDbVisualStyle::desc(),
         &makeWith<&KoDbImpDatabase::createDefaultVisualStyleTable>},
        {kColorDictionaryKey, Filed::kColorDictionary, nullptr, &makeWith<&KoDbImpDatabase::createDefaultColorTable>},
        {kTableStyleDictionaryKey, Filed::kTableStyleDictionary, KoDbTableStyle::desc(),
         &makeWith<&KoDbImpDatabase::createDefaultTableStyleTable>},
        {kMlineStyleDictionaryKey, Filed::kMlineStyleDictionary, KoDbMlineStyle::desc(),
         &makeWith<&KoDbImpDatabase::createDefaultMlineTable>},
        {kScaleListDictionaryKey, Filed::kScaleListDictionary, nullptr, &makeScaleList},
        {kMLeaderStyleDictionaryKey, Filed::kMLeaderStyleDictionary, nullptr,
         &makeWith<&KoDbImpDatabase::createDefaultMLeaderStyleTable>},
    };
    return dictionaries;
}

// The header and the named-objects dictionary agree on each standard dictionary. Ids that this version's header
// does not carry are taken from the named-objects dictionary without a word, as a normal read takes them. The
// dictionaries that could not be recovered are answered; the table styles, which come after the tables, never are.
std::vector<const StandardDictionary*> reconcileDictionaries(RecoveryState& state)
{
    std::vector<const StandardDictionary*> lost;
    KoDbHeader& header = KoDbImpDatabase::of(&state.database)->header();
    KoDbImpDatabase::of(&state.database)
        ->setNamedObjectsDictionaryId(header.filedObject(Filed::kNamedObjectsDictionary));
    {
        const KoDbObjectPointer<KoDbDictionary> named(header.filedObject(Filed::kNamedObjectsDictionary),
                                                      KoDb::kForRead);
        if (named.status() != Tarn::eOk)
            return lost;
        for (const StandardDictionary& entry : standardDictionaries()) {
            KoDbObjectId inNamed;
            if (!state.headerLost && header.filedObject(entry.slot).isNull() &&
                named->getAt(entry.key, inNamed) == Tarn::eOk)
                header.setFiledObject(entry.slot, inNamed);
        }
    }
    for (const StandardDictionary& entry : standardDictionaries()) {
        KoDbObjectId id = header.filedObject(entry.slot);
        if (id.isNull() && !state.headerLost)
            continue;
        // A dictionary is recovered only when one stands under the key and in the header afterwards.
        bool inPlace = false;
        const Tarn::ErrorStatus status = kodbiReconcileDictionaryId(&state.database, entry.key, id, &state.info, false,
                                                                    inPlace, entry.entryClass, entry.maker);
        if (status == Tarn::eOk && inPlace)
            header.setFiledObject(entry.slot, id);
        else if (entry.slot != Filed::kTableStyleDictionary)
            lost.push_back(&entry);
    }
    return lost;
}

KoRxClass* tableClassOf(AuditTableKind kind)
{
    switch (kind) {
    case AuditTableKind::kBlock: return KoDbBlockTable::desc();
    case AuditTableKind::kLayer: return KoDbLayerTable::desc();
    case AuditTableKind::kTextStyle: return KoDbTextStyleTable::desc();
    case AuditTableKind::kLinetype: return KoDbLinetypeTable::desc();
    case AuditTableKind::kView: return KoDbViewTable::desc();
    case AuditTableKind::kUcs: return KoDbUCSTable::desc();
    case AuditTableKind::kViewport: return KoDbViewportTable::desc();
    case AuditTableKind::kRegApp: return KoDbRegAppTable::desc();
    case AuditTableKind::kDimStyle: return KoDbDimStyleTable::desc();
    case AuditTableKind::kVx: return KoDbVXTable::desc();
    case AuditTableKind::kNone: break;
    }
    return nullptr;
}

// A table that the header names only counts as one of its class. Otherwise the second file header's table of
// the class, then one met among the objects, else a new empty one.
// A table made anew gets the records that every drawing has in it.
void giveStandardRecords(KoDbDatabase& database, KoDbObjectId tableId, AuditTableKind kind)
{
    if (kind == AuditTableKind::kLinetype) {
        // Standard records that went back keep their places; the ones still missing are made afterwards.
        KoDbLinetypeTable* table = nullptr;
        if (kodbOpenKoDbObject(table, tableId, KoDb::kForRead) != Tarn::eOk)
            return;
        KoDbImpSymbolTable& held = *table->tableImp();
        const bool empty = held.count() == 0 && held.getSpecialId(KoDbLinetypeTable::kByLayerIndex).isNull() &&
                           held.getSpecialId(KoDbLinetypeTable::kByBlockIndex).isNull();
        (void)table->close();
        if (empty)
            (void)kodb::createStandardLinetypes(database);
        return;
    }
    if (kind != AuditTableKind::kLayer && kind != AuditTableKind::kTextStyle)
        return;
    // Held, so that a record whose making finds no memory leaves the table closed.
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return;
    KoDbObjectId there;
    if (table->getAt(kind == AuditTableKind::kLayer ? u"0" : u"Standard", there) == Tarn::eOk) {
        if (kind == AuditTableKind::kLayer)
            (void)kodb::headerOf(&database).setLayerZero(there);
        return;
    }
    // Held from its making: deleted while the drawing does not hold it, closed once it does.
    KoDbObjectPointer<KoDbSymbolTableRecord> record;
    if (kind == AuditTableKind::kLayer) {
        KoDbSymbolTableRecord* made = new KoDbLayerTableRecord;
        (void)record.acquire(made);
        if (!database.continuousLinetype().isNull())
            (void)KoDbLayerTableRecord::cast(record.object())->setLinetypeObjectId(database.continuousLinetype());
    } else {
        KoDbSymbolTableRecord* made = new KoDbTextStyleTableRecord;
        (void)record.acquire(made);
    }
    KoDbObjectId id;
    if (record->setName(kind == AuditTableKind::kLayer ? u"0" : u"Standard") == Tarn::eOk &&
        table->add(id, record) == Tarn::eOk && kind == AuditTableKind::kLayer)
        (void)kodb::headerOf(&database).setLayerZero(id);
}

void recoverTable(RecoveryState& state, Filed slot, AuditTableKind kind, KoDbObjectId contingencyId,
                  KoDbObjectId orphanId, KoRxClass* tableClass)
{
    KoDbHeader& header = KoDbImpDatabase::of(&state.database)->header();
    const KoDbObjectId recorded = header.filedObject(slot);
    if (opensAs(recorded, tableClass))
        return;
    const char16_t* className = tableClass->name();
    state.info.errorsFound(1);
    KoDbObjectId found;
    const bool secondHeader = state.contingency.found;
    if (secondHeader && contingencyId != recorded && opensAs(contingencyId, tableClass)) {
        printMessage(msg::recoverUsingContingencyTable, className);
        found = contingencyId;
    } else if (orphanId != recorded && orphanId != contingencyId && opensAs(orphanId, tableClass)) {
        // A table met among the objects is taken in every layout: without the second header it is all that keeps
        // the records of a paged file whose header was lost.
        printMessage(msg::recoverUsingOrphanedTable, className);
        found = orphanId;
    }
    if (!found.isNull()) {
        const KoDbHandle handle = recorded.nonForwardedHandle();
        if (!handle.isNull())
            (void)state.info.updateObject(handle, false, false, false, false, true, false, false, nullptr, nullptr,
                                          found);
    } else {
        printMessage(msg::recoverMissingTable, className);
        // Held from its making: deleted while the drawing does not hold it, closed once it does.
        KoDbObjectPointer<KoDbObject> table;
        KoDbObject* made = KoDbObject::cast(tableClass->create());
        if (table.acquire(made) != Tarn::eOk || state.database.addKoDbObject(found, table) != Tarn::eOk)
            return;
        (void)table.close();
        state.madeTables[static_cast<std::size_t>(kind)] = true;
    }
    header.setFiledObject(slot, found);
    state.info.errorsFixed(1);
}

// The names that a table keeps in places of their own; those records are settled with the standard records.
bool isSpecialName(AuditTableKind kind, const char16_t* name)
{
    if (kind == AuditTableKind::kLinetype)
        return kodb::compareNames(name, u"ByLayer") == 0 || kodb::compareNames(name, u"ByBlock") == 0;
    if (kind == AuditTableKind::kBlock)
        return kodb::compareNames(name, u"*Model_Space") == 0 || kodb::compareNames(name, u"*Paper_Space") == 0;
    return false;
}

// A record whose owner is another table that lists it is taken out of that table, its place left empty.
void removeFromWrongTable(KoDbSymbolTableRecord& record, KoDbObjectId rightTable, const std::u16string& name)
{
    const KoDbObjectId owner = record.ownerId();
    if (owner.isNull() || owner == rightTable)
        return;
    const KoDbObjectPointer<KoDbSymbolTable> other(owner, KoDb::kForWrite);
    if (other.status() != Tarn::eOk)
        return;
    std::int32_t index = 0;
    if (other->tableImp()->getIndex(record.objectId(), index) == Tarn::eOk &&
        other->tableImp()->clearRecordId(&record) == Tarn::eOk)
        printMessage(msg::recoverRemovedFromWrongTable, record.isA()->name(), name.c_str());
}

// The records of a kind met while reading that the table of the kind lost go back into it: an erased one is
// brought back, and one whose name the table holds already takes a new one.
void putBackRecords(RecoveryState& state, AuditTableKind kind, KoDbObjectId tableId)
{
    const std::vector<KoDbObjectId>& met = state.recordsByTable[static_cast<std::size_t>(kind)];
    if (met.empty())
        return;
    const KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return;
    KoDbImpSymbolTable& held = *table->tableImp();
    for (const KoDbObjectId id : met) {
        std::int32_t index = 0;
        if (held.getIndex(id, index) == Tarn::eOk)
            continue;
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite, true);
        if (record.status() != Tarn::eOk)
            continue;
        const std::u16string name = record->recordImp()->name();
        // A record that another table holds leaves it first: one record is never in two tables.
        removeFromWrongTable(*record, tableId, name);
        // A standard linetype takes its own place while the table has none there; the spaces are settled apart.
        if (kind == AuditTableKind::kLinetype && isSpecialName(kind, name.c_str()) && !record->isDependent()) {
            const std::int32_t place = kodb::compareNames(name.c_str(), u"ByLayer") == 0
                                           ? KoDbLinetypeTable::kByLayerIndex
                                           : KoDbLinetypeTable::kByBlockIndex;
            if (held.getSpecialId(place).isNull()) {
                state.info.errorsFound(1);
                if (record->isErased())
                    (void)record->erase(false);
                KoDbObjectId placed;
                if (KoDbLinetypeTable::cast(table.object())
                        ->setAtIndex(place, placed, KoDbLinetypeTableRecord::cast(record.object())) == Tarn::eOk) {
                    state.info.errorsFixed(1);
                    printMessage(msg::recoverSalvagedRecord, record->isA()->name(), name.c_str());
                }
            }
            continue;
        }
        if (isSpecialName(kind, name.c_str()) || record->isDependent())
            continue;
        state.info.errorsFound(1);
        if (record->isErased())
            (void)record->erase(false);
        KoDbObjectId placed;
        Tarn::ErrorStatus added = held.addRecord(placed, record, true, true);
        for (int tries = 0; added == Tarn::eDuplicateRecordName && tries < 4; ++tries) {
            std::unique_ptr<char16_t[]> unique(KoDbImpSymbolTableRecord::getUniqueName(u"AUDIT_E"));
            if (!unique || record->setName(unique.get()) != Tarn::eOk)
                break;
            added = held.addRecord(placed, record, true, true);
        }
        if (added == Tarn::eOk) {
            state.info.errorsFixed(1);
            printMessage(msg::recoverRecordPutBack, name.c_str(), table->isA()->name());
        }
    }
}

// A standard linetype or layer "0" that the header cannot name: the record of its name in its table, else a new one
// (ByLayer and ByBlock in their own places of the linetype table).
void ensureStandardRecord(RecoveryState& state, Filed slot, const char16_t* name, std::int32_t place)
{
    KoDbHeader& header = KoDbImpDatabase::of(&state.database)->header();
    const bool layer = slot == Filed::kLayerZero;
    KoRxClass* recordClass = layer ? KoDbLayerTableRecord::desc() : KoDbLinetypeTableRecord::desc();
    if (opensAs(header.filedObject(slot), recordClass))
        return;
    const KoDbObjectId tableId = header.filedObject(layer ? Filed::kLayerTable : Filed::kLinetypeTable);
    // Held, so that a record whose making finds no memory leaves the table closed.
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return;
    KoDbObjectId id;
    if (table->getAt(name, id) == Tarn::eOk && opensAs(id, recordClass)) {
        header.setFiledObject(slot, id);
        return;
    }
    // Held from its making: deleted while the drawing does not hold it, closed once it does.
    KoDbObjectPointer<KoDbSymbolTableRecord> record;
    if (layer) {
        KoDbSymbolTableRecord* made = new KoDbLayerTableRecord;
        (void)record.acquire(made);
        if (const KoDbObjectId continuous = header.filedObject(Filed::kContinuousLinetype); !continuous.isNull())
            (void)KoDbLayerTableRecord::cast(record.object())->setLinetypeObjectId(continuous);
    } else {
        KoDbSymbolTableRecord* made = new KoDbLinetypeTableRecord;
        (void)record.acquire(made);
        auto* linetype = KoDbLinetypeTableRecord::cast(record.object());
        linetype->setIsScaledToFit(false);
        if (place < 0)
            (void)linetype->setComments(u"Solid line");
    }
    Tarn::ErrorStatus status = record->setName(name);
    if (status == Tarn::eOk)
        status = place >= 0 ? KoDbLinetypeTable::cast(table.object())
                                  ->setAtIndex(place, id, KoDbLinetypeTableRecord::cast(record.object()))
                            : table->add(id, record);
    if (status != Tarn::eOk || record->objectId().isNull())
        return;
    (void)record.close();
    (void)table.close();
    header.setFiledObject(slot, id);
    state.info.errorsFound(1);
    state.info.errorsFixed(1);
    printMessage(msg::recoverMissingObject, layer ? u"layer 0" : name);
}

// The block of a space: an erased one is brought back, one whose layout cannot be opened loses its layout id, and
// a missing one is made; the header then names the block of that name.
void recoverSpaceBlock(RecoveryState& state, const char16_t* name, Filed slot)
{
    KoDbHeader& header = KoDbImpDatabase::of(&state.database)->header();
    for (int round = 0; round < 2; ++round) {
        KoDbObjectId id;
        bool found = false;
        {
            const KoDbObjectPointer<KoDbSymbolTable> table(header.filedObject(Filed::kBlockTable), KoDb::kForRead);
            if (table.status() != Tarn::eOk)
                return;
            found = table->getAt(name, id, true) == Tarn::eOk && !id.isNull();
        }
        if (!found) {
            printMessage(msg::recoverCreatingSpace, name);
            if (kodb::createDefaultSpaceBlocks(state.database) != Tarn::eOk)
                return;
            continue;
        }
        KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForWrite, true);
        if (block.status() != Tarn::eOk)
            return;
        if (block->isErased()) {
            state.info.errorsFound(1);
            printMessage(msg::recoverUnerasingSpace, name);
            if (block->erase(false) == Tarn::eOk)
                state.info.errorsFixed(1);
        }
        if (const KoDbObjectId layout = block->getLayoutId(); !layout.isNull()) {
            KoDbObject* opened = nullptr;
            if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, layout, KoDb::kForRead);
                status != Tarn::eOk) {
                printMessage(msg::recoverSpaceLayoutUnread, static_cast<int>(status), name);
                state.info.errorsFound(1);
                state.info.errorsFixed(1);
                printMessage(msg::recoverSpaceLayoutCleared);
                (void)block->setLayoutId(KoDbObjectId::kNull);
            } else {
                (void)opened->close();
            }
        }
        (void)block.close();
        if (header.filedObject(slot) != id)
            header.setFiledObject(slot, id);
        return;
    }
}

// A current record of the header that names no live record of its table becomes the given standard one.
void settleCurrentRecord(KoDbObjectId current, KoDbObjectId standard, KoRxClass* recordClass, const char16_t* what,
                         const char16_t* standardName, Tarn::ErrorStatus (KoDbDatabase::*set)(KoDbObjectId),
                         RecoveryState& state)
{
    if (standard.isNull() || current == standard || opensAs(current, recordClass))
        return;
    if ((state.database.*set)(standard) != Tarn::eOk)
        return;
    printMessage(msg::recoverBadCurrentRecord, what, standardName);
    state.info.errorsFound(1);
    state.info.errorsFixed(1);
}

KoDbObjectId recordInTable(KoDbObjectId tableId, const char16_t* name)
{
    const KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() != Tarn::eOk)
        return id;
    if (table->getAt(name, id) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    return id;
}

// CELTYPE, CLAYER, TEXTSTYLE and DIMSTYLE name live records of their tables, or the standard ones.
void settleCurrentRecords(RecoveryState& state)
{
    KoDbDatabase& database = state.database;
    settleCurrentRecord(database.celtype(), database.byLayerLinetype(), KoDbLinetypeTableRecord::desc(),
                        u"linetype (CELTYPE)", u"ByLayer", &KoDbDatabase::setCeltype, state);
    settleCurrentRecord(database.clayer(), database.layerZero(), KoDbLayerTableRecord::desc(), u"layer (CLAYER)", u"0",
                        &KoDbDatabase::setClayer, state);
    settleCurrentRecord(database.textstyle(), recordInTable(database.textStyleTableId(), u"Standard"),
                        KoDbTextStyleTableRecord::desc(), u"text style (TEXTSTYLE)", u"Standard",
                        &KoDbDatabase::setTextstyle, state);
    settleCurrentRecord(database.dimstyle(), recordInTable(database.dimStyleTableId(), u"Standard"),
                        KoDbDimStyleTableRecord::desc(), u"dimension style (DIMSTYLE)", u"Standard",
                        &KoDbDatabase::setDimstyle, state);
}

// The named-objects dictionary that the header names, else the second file header's, else the root dictionary met
// among the objects, else a new one.
void recoverNamedObjects(RecoveryState& state, KoDbObjectId contingencyId)
{
    KoDbHeader& header = KoDbImpDatabase::of(&state.database)->header();
    const KoDbObjectId recorded = header.filedObject(Filed::kNamedObjectsDictionary);
    KoDbObject* named = nullptr;
    const Tarn::ErrorStatus opened = recorded.isNull()
                                         ? Tarn::eNullObjectPointer
                                         : kodbOpenKoDbObject(named, recorded, KoDb::kForRead, KoDbDictionary::desc());
    if (opened == Tarn::eOk) {
        (void)named->close();
        return;
    }
    printMessage(msg::recoverNamedObjectsOpenError, static_cast<int>(opened));
    state.info.errorsFound(1);
    KoDbObjectId found;
    if (state.contingency.found && opensAs(contingencyId, KoDbDictionary::desc())) {
        printMessage(msg::recoverUsedContingencyNamedObjects);
        found = contingencyId;
    } else if (const KoDbObjectId root = findNamedObjects(state); !root.isNull()) {
        printMessage(msg::recoverTableFound, u"named objects dictionary");
        found = root;
    } else {
        // Held from its making: deleted while the drawing does not hold it, closed once it does.
        KoDbObjectPointer<KoDbDictionary> dictionary;
        KoDbDictionary* made = new KoDbDictionary;
        (void)dictionary.acquire(made);
        if (state.database.addKoDbObject(found, dictionary) != Tarn::eOk)
            return;
        (void)dictionary.close();
        printMessage(msg::recoverCreatedNamedObjects);
    }
    header.setFiledObject(Filed::kNamedObjectsDictionary, found);
    state.info.errorsFixed(1);
}

// The object that the second file header names in a slot (the tables by their index, 11 the named objects), or
// null without one.
KoDbObjectId contingentId(RecoveryState& state, std::size_t slot)
{
    if (!state.contingency.found || state.contingency.handles[slot] == 0)
        return KoDbObjectId::kNull;
    KoDbHandleTable& handles = KoDbImpDatabase::of(&state.database)->handleTable();
    return KoDbObjectId(handles.find(KoDbHandle(state.contingency.handles[slot])));
}

// A dimension style table without "Standard" gets the default one; the current style is settled afterwards.
void ensureStandardDimStyle(RecoveryState& state)
{
    const KoDbObjectId tableId = KoDbImpDatabase::of(&state.database)->header().filedObject(Filed::kDimStyleTable);
    bool present = false;
    {
        const KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return;
        KoDbObjectId there;
        present = table->getAt(u"Standard", there) == Tarn::eOk && opensAs(there, KoDbDimStyleTableRecord::desc());
    }
    if (present)
        return;
    KoDbObjectId made;
    if (createDefaultDimStyle(state.database, made) != Tarn::eOk)
        return;
    printMessage(msg::recoverMissingObject, u"dimension style Standard");
    state.info.errorsFound(1);
    state.info.errorsFixed(1);
}

// The materials "ByLayer", "ByBlock" and "Global" that entities name by their kind: one that the material
// dictionary lost, or holds only as an object that does not open, is made again under its name.
void ensureStandardMaterials(RecoveryState& state)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&state.database);
    const char16_t* const names[] = {u"ByLayer", u"ByBlock", u"Global"};
    for (int index = 0; index < 3; ++index) {
        KoDbDictionary* opened = nullptr;
        if (state.database.getMaterialDictionary(opened, KoDb::kForWrite) != Tarn::eOk)
            return;
        KoDbObjectPointer<KoDbDictionary> materials;
        (void)materials.acquire(opened);
        KoDbObjectId id;
        const bool missing = materials->getAt(names[index], id) != Tarn::eOk || !opensAs(id, KoDbMaterial::desc());
        if (missing) {
            (void)materials->remove(names[index]);
            // Held from its making: deleted while the drawing does not hold it, closed once it does.
            KoDbObjectPointer<KoDbMaterial> material;
            KoDbMaterial* made = new KoDbMaterial;
            (void)material.acquire(made);
            if (material->setName(names[index]) != Tarn::eOk ||
                materials->setAt(names[index], material, id) != Tarn::eOk)
                continue;
            (void)material.close();
            printMessage(msg::recoverMissingObject, (u"material " + std::u16string(names[index])).c_str());
            state.info.errorsFound(1);
            state.info.errorsFixed(1);
        }
        (void)materials.close();
        imp->standardMaterial(index) = id;
    }
}

// The symbol tables the header names, else those that the second file header or the objects give, else new ones;
// then the records met while reading go back into them, and the standard styles that a table lacks are made.
void recoverSymbolTables(RecoveryState& state)
{
    struct TableSlot
    {
        Filed slot;
        AuditTableKind kind;
    };
    static constexpr TableSlot kTables[] = {
        {Filed::kBlockTable, AuditTableKind::kBlock},         {Filed::kLayerTable, AuditTableKind::kLayer},
        {Filed::kTextStyleTable, AuditTableKind::kTextStyle}, {Filed::kLinetypeTable, AuditTableKind::kLinetype},
        {Filed::kViewTable, AuditTableKind::kView},           {Filed::kUcsTable, AuditTableKind::kUcs},
        {Filed::kViewportTable, AuditTableKind::kViewport},   {Filed::kRegAppTable, AuditTableKind::kRegApp},
        {Filed::kDimStyleTable, AuditTableKind::kDimStyle},   {Filed::kViewportEntityTable, AuditTableKind::kVx},
    };
    // The application table first, then the others in the order that the records' repairs need them.
    const AuditTableKind order[] = {AuditTableKind::kRegApp, AuditTableKind::kLinetype,  AuditTableKind::kLayer,
                                    AuditTableKind::kBlock,  AuditTableKind::kTextStyle, AuditTableKind::kView,
                                    AuditTableKind::kUcs,    AuditTableKind::kViewport,  AuditTableKind::kDimStyle,
                                    AuditTableKind::kVx};
    for (const AuditTableKind kind : order) {
        // The paged layout's header names no viewport entity table: the one among the objects is taken, as the
        // normal read takes it.
        if (kind == AuditTableKind::kVx && state.file.layoutKind() == 3) {
            KoDbHeader& header = KoDbImpDatabase::of(&state.database)->header();
            const KoDbObjectId orphan = state.orphanTables[static_cast<std::size_t>(kind)];
            if (!opensAs(header.filedObject(Filed::kViewportEntityTable), KoDbVXTable::desc()) &&
                opensAs(orphan, KoDbVXTable::desc()))
                header.setFiledObject(Filed::kViewportEntityTable, orphan);
            continue;
        }
        for (const TableSlot& table : kTables)
            if (table.kind == kind)
                recoverTable(state, table.slot, kind, contingentId(state, static_cast<std::size_t>(kind)),
                             state.orphanTables[static_cast<std::size_t>(kind)], tableClassOf(kind));
    }
    // The records met while reading go back first; a table made anew then gets the standard records it lacks.
    for (const AuditTableKind kind : order)
        for (const TableSlot& table : kTables)
            if (table.kind == kind) {
                const KoDbObjectId tableId = KoDbImpDatabase::of(&state.database)->header().filedObject(table.slot);
                putBackRecords(state, kind, tableId);
                if (state.madeTables[static_cast<std::size_t>(kind)])
                    giveStandardRecords(state.database, tableId, kind);
            }
    // A table that kept its place may still have lost its standard style.
    giveStandardRecords(state.database,
                        KoDbImpDatabase::of(&state.database)->header().filedObject(Filed::kTextStyleTable),
                        AuditTableKind::kTextStyle);
    ensureStandardDimStyle(state);
}

} // namespace

void giveDefaultTablesAgain(RecoveryState& state, const std::vector<const char16_t*>& lostKeys)
{
    std::vector<const StandardDictionary*> lost;
    for (const char16_t* key : lostKeys)
        for (const StandardDictionary& entry : standardDictionaries())
            if (key && std::u16string_view(key) == entry.key)
                lost.push_back(&entry);
    printMessage(msg::recoverDictionaryLost);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&state.database);
    if (imp->handseed() <= KoDbHandle(state.largestHandle))
        imp->setHandseed(KoDbHandle(state.largestHandle + 1));
    KoDbHeader& header = imp->header();
    const KoDbObjectId namedId = header.filedObject(Filed::kNamedObjectsDictionary);
    for (const StandardDictionary* entry : lost) {
        KoDbObjectId inNamed;
        {
            KoDbObjectPointer<KoDbDictionary> named(namedId, KoDb::kForWrite);
            if (named.status() != Tarn::eOk)
                return;
            (void)named->getAt(entry->key, inNamed);
            if (inNamed != namedId && opensAs(inNamed, KoDbDictionary::desc())) {
                header.setFiledObject(entry->slot, inNamed);
                state.info.errorsFixed(1);
                continue;
            }
            if (!inNamed.isNull())
                (void)named->remove(entry->key);
        }
        KoDbObjectId made;
        bool inPlace = false;
        if (kodbiReconcileDictionaryId(&state.database, entry->key, made, &state.info, true, inPlace, entry->entryClass,
                                       entry->maker) == Tarn::eOk &&
            inPlace) {
            header.setFiledObject(entry->slot, made);
            state.info.errorsFixed(1);
        }
    }
    const KoDbObjectId spaces[2] = {header.filedObject(Filed::kModelSpace), header.filedObject(Filed::kPaperSpace)};
    printMessage(msg::recoverDefaultTablesRebuilt);
    recoverSymbolTables(state);
    if (opensAs(spaces[0], KoDbBlockTableRecord::desc()))
        header.setFiledObject(Filed::kModelSpace, spaces[0]);
    if (opensAs(spaces[1], KoDbBlockTableRecord::desc()))
        header.setFiledObject(Filed::kPaperSpace, spaces[1]);
}

namespace {

// Each space has a layout that points at it: a drawing whose layouts all point at one space gets a paper space
// layout under the first free name, or its layout "Model" back for model space.
void recoverLayouts(RecoveryState& state)
{
    KoDbDatabase& database = state.database;
    const KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
    const KoDbObjectId spaces[2] = {header.filedObject(Filed::kModelSpace), header.filedObject(Filed::kPaperSpace)};
    bool pointedAt[2] = {false, false};
    std::vector<std::u16string> names;
    KoDbObjectId modelLayout;
    {
        KoDbDictionary* opened = nullptr;
        if (database.getLayoutDictionary(opened, KoDb::kForRead) != Tarn::eOk)
            return;
        KoDbObjectPointer<KoDbDictionary> layouts;
        (void)layouts.acquire(opened);
        std::unique_ptr<KoDbDictionaryIterator> walk(layouts->newIterator());
        for (; walk && !walk->done(); walk->next()) {
            names.emplace_back(walk->name() ? walk->name() : u"");
            KoDbObjectPointer<KoDbLayout> layout(walk->objectId(), KoDb::kForRead);
            // A layout that lacked the memory to be read still points at its space: none is made in its place.
            if (layout.status() == Tarn::eOutOfMemory)
                throw std::bad_alloc();
            if (layout.status() != Tarn::eOk)
                continue;
            for (int space = 0; space < 2; ++space)
                pointedAt[space] = pointedAt[space] || layout->getBlockTableRecordId() == spaces[space];
        }
        (void)layouts->getAt(u"Model", modelLayout);
    }
    const auto taken = [&](const std::u16string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (int space = 0; space < 2; ++space) {
        if (pointedAt[space] || spaces[space].isNull())
            continue;
        state.info.errorsFound(1);
        if (space == 0 && !modelLayout.isNull()) {
            KoDbObjectPointer<KoDbLayout> layout(modelLayout, KoDb::kForWrite);
            if (layout.status() != Tarn::eOk || layout->setBlockTableRecordId(spaces[0]) != Tarn::eOk)
                continue;
        } else {
            std::u16string name = u"Model";
            for (int number = 1; space == 1 && (number == 1 || taken(name)); ++number) {
                const std::string digits = std::to_string(number);
                name = u"Layout" + std::u16string(digits.begin(), digits.end());
            }
            // Held from its making: deleted while the drawing does not hold it, closed once it does.
            KoDbObjectPointer<KoDbLayout> layout;
            KoDbLayout* made = new KoDbLayout;
            (void)layout.acquire(made);
            if (layout->setLayoutName(name.c_str()) != Tarn::eOk)
                continue;
            (void)layout->addToLayoutDict(&database, spaces[space]);
            if (layout->objectId().isNull())
                continue;
            (void)layout.close();
            names.push_back(name);
        }
        printMessage(msg::recoverMissingObject, space == 0 ? u"layout of model space" : u"layout of paper space");
        state.info.errorsFixed(1);
    }
}

// After the header: every table, the named objects, the spaces and the reserved records are where the header
// says, taken from the objects where it does not.
void recoverWellKnownObjects(RecoveryState& state)
{
    recoverSymbolTables(state);
    recoverNamedObjects(state, contingentId(state, 11));
    const auto& blocks = state.recordsByTable[static_cast<std::size_t>(AuditTableKind::kBlock)];
    settleHeaderId(state, Filed::kModelSpace, recordNamed(blocks, u"*Model_Space"), nullptr, u"model space");
    settleHeaderId(state, Filed::kPaperSpace, recordNamed(blocks, u"*Paper_Space"), nullptr, u"paper space");
    const auto& linetypes = state.recordsByTable[static_cast<std::size_t>(AuditTableKind::kLinetype)];
    settleHeaderId(state, Filed::kByLayerLinetype, recordNamed(linetypes, u"ByLayer"), nullptr, u"linetype ByLayer");
    settleHeaderId(state, Filed::kByBlockLinetype, recordNamed(linetypes, u"ByBlock"), nullptr, u"linetype ByBlock");
    settleHeaderId(state, Filed::kContinuousLinetype, recordNamed(linetypes, u"Continuous"), nullptr,
                   u"linetype Continuous");
    const auto& layers = state.recordsByTable[static_cast<std::size_t>(AuditTableKind::kLayer)];
    settleHeaderId(state, Filed::kLayerZero, recordNamed(layers, u"0"), nullptr, u"layer 0");
    recoverSpaceBlock(state, u"*Model_Space", Filed::kModelSpace);
    recoverSpaceBlock(state, u"*Paper_Space", Filed::kPaperSpace);
    // What neither the header nor the objects gave is found in its table by name, or made.
    ensureStandardRecord(state, Filed::kByLayerLinetype, u"ByLayer", KoDbLinetypeTable::kByLayerIndex);
    ensureStandardRecord(state, Filed::kByBlockLinetype, u"ByBlock", KoDbLinetypeTable::kByBlockIndex);
    ensureStandardRecord(state, Filed::kContinuousLinetype, u"Continuous", -1);
    ensureStandardRecord(state, Filed::kLayerZero, u"0", -1);
    if (const std::vector<const StandardDictionary*> lost = reconcileDictionaries(state); !lost.empty()) {
        std::vector<const char16_t*> keys;
        for (const StandardDictionary* entry : lost)
            keys.push_back(entry->key);
        giveDefaultTablesAgain(state, keys);
    }
    ensureStandardMaterials(state);

    KoDbImpDatabase* imp = KoDbImpDatabase::of(&state.database);
    const KoDbHeader& header = imp->header();
    imp->setNamedObjectsDictionaryId(header.filedObject(Filed::kNamedObjectsDictionary));
    imp->setRegAppTableId(header.filedObject(Filed::kRegAppTable));
    imp->setSpaceIds(header.filedObject(Filed::kModelSpace), header.filedObject(Filed::kPaperSpace));
    recoverLayouts(state);
    settleCurrentRecords(state);
}

// An object that cannot be read leaves the drawing: its stub holds nothing from now on.
void dropObject(RecoveryState& state, KoDbStub* stub, Tarn::ErrorStatus status)
{
    ++state.droppedObjects;
    if (space::slotOf(stub))
        ++state.unreadEntitiesRemoved;
    state.info.errorsFound(1);
    state.info.errorsFixed(1);
    // The type is read from the record's head while the stub still knows where the record lies.
    std::uint16_t type = 0;
    const bool typed = zsf::peekObjectType(state.file, stub->targetWord(), type) == Tarn::eOk;
    kodb::reportUnreadableObject(state.info, status, stub->ownHandle(), typed ? type : -1,
                                 &kodb::classMapOf(state.database), true);
    stub->setTargetWord(0);
    stub->setFlag(KoDbStub::kInFile, false);
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    stub->setErased(true);
}

// An object that lacked memory is not damaged: the recovery ends there, with eOutOfMemory.
Tarn::ErrorStatus loadEverything(RecoveryState& state)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&state.database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    for (KoDbStub* stub : stubs) {
        if (stub->isForwarding() || stub->residentObject() || !stub->hasFlag(KoDbStub::kInFile) ||
            stub->targetWord() == 0)
            continue;
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus status = stub->getObject(object);
        if (status == Tarn::eOutOfMemory)
            return status;
        if (status != Tarn::eOk || !object)
            dropObject(state, stub, status);
    }
    return Tarn::eOk;
}

// Entities that the lists of their blocks lost (a chain broken by a lost neighbour) go back to the end of them.
void relinkEntities(RecoveryState& state)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&state.database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    for (KoDbStub* stub : stubs) {
        KoDbObject* object = stub->isForwarding() ? nullptr : stub->residentObject();
        if (!object || stub->isErased() || !object->isKindOf(KoDbEntity::desc()) || space::slotOf(stub))
            continue;
        // The markers of a block are kept by the block itself, outside its list.
        if (object->isKindOf(KoDbBlockBegin::desc()) || object->isKindOf(KoDbBlockEnd::desc()) ||
            object->isKindOf(KoDbSequenceEnd::desc()))
            continue;
        KoDbObject* owner = nullptr;
        if (object->ownerId().stub() == nullptr || object->ownerId().stub()->getObject(owner) != Tarn::eOk || !owner ||
            !owner->isKindOf(KoDbBlockTableRecord::desc()))
            continue;
        KoDbSpace* list = space::ownedSpaceOf(owner);
        if (!list)
            continue;
        KoDbStub* const entities[] = {stub};
        // An entity that names a block as its owner, but that the block's list lacks.
        if (list->appendStubs(entities, 1) == Tarn::eOk)
            ++state.ownershipMismatchesFixed;
    }
}

// The stream layout frames its header and classes between sentinels: when the file header's locator of a section
// is lost or wrong, the section is sought by its sentinel among the bytes of the file.
bool sectionBySentinel(RecoveryState& state, const std::uint8_t (&sentinel)[16], std::vector<std::uint8_t>& section)
{
    if (state.file.layoutKind() == 3)
        return false;
    const std::vector<std::uint8_t>& file = state.fileBytes;
    // Where the scan last met the sentinel comes first; any other place where it stands is tried after.
    for (std::size_t which = 0; which < SentinelScan::kCount / 2; ++which) {
        const std::int64_t at = state.sentinels.positions[which];
        if (at < 0 || static_cast<std::size_t>(at) + 16 > file.size() || !equal16(file.data() + at, sentinel))
            continue;
        section.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
        std::vector<std::uint8_t> data;
        if (zsf::unframeSection(sentinel, section, true, data) == Tarn::eOk)
            return true;
    }
    for (std::size_t at = 0; at + 16 <= file.size(); ++at) {
        if (!equal16(file.data() + at, sentinel))
            continue;
        section.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
        std::vector<std::uint8_t> data;
        if (zsf::unframeSection(sentinel, section, true, data) == Tarn::eOk)
            return true;
    }
    section.clear();
    return false;
}

// A section that the file's map names, that the contingency copy holds as its entry, or that its sentinel
// finds among the file's bytes, and the reader that takes it into the database.
struct SalvagedSection
{
    zsf::Section section;
    const char16_t* name;
    int contingencyEntry;
    const std::uint8_t (&sentinel)[16];
    Tarn::ErrorStatus (*read)(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                              const std::vector<std::uint8_t>& section, bool checkCrc);
};

// Reads the section where the file's map puts it, else from the contingency copy, else where its sentinel stands;
// a copy found elsewhere is reported as an error found and fixed. Answers the status of the last attempt.
Tarn::ErrorStatus readSalvagedSection(RecoveryState& state, const SalvagedSection& wanted,
                                      Tarn::ErrorStatus* inPlace = nullptr)
{
    const auto read = [&](const std::vector<std::uint8_t>& bytes) {
        return wanted.read(state.database, state.file.version(), state.file.maintenance(), bytes, true);
    };
    const auto foundElsewhere = [&](MessageId message) {
        printMessage(message, wanted.name);
        state.info.errorsFound(1);
        state.info.errorsFixed(1);
        return Tarn::eOk;
    };
    std::vector<std::uint8_t> bytes;
    Tarn::ErrorStatus status = Tarn::eNoInputFiler;
    if (state.file.hasSection(wanted.section) && (status = state.file.readSection(wanted.section, bytes)) == Tarn::eOk)
        status = read(bytes);
    if (inPlace)
        *inPlace = status;
    // A section that found no memory is not damaged: the recovery ends, rather than seek it elsewhere or lose it.
    if (status == Tarn::eOutOfMemory)
        return status;
    if (status != Tarn::eOk && contingencySection(state.contingency, state.fileBytes, wanted.contingencyEntry, bytes) &&
        read(bytes) == Tarn::eOk)
        status = foundElsewhere(msg::recoverSectionByContingency);
    if (status != Tarn::eOk && sectionBySentinel(state, wanted.sentinel, bytes) && read(bytes) == Tarn::eOk)
        status = foundElsewhere(msg::recoverSectionBySentinel);
    return status;
}

} // namespace

Tarn::ErrorStatus recoverClasses(RecoveryState& state)
{
    // The paged layout finds its sections by name: one that is not there is not sought elsewhere.
    if (state.file.layoutKind() == 3 && !state.file.hasSection(zsf::Section::classes)) {
        printMessage(msg::recoverNoClassSection);
        return Tarn::eOk;
    }
    // The classes reader reports the numbers that the section gives twice or leaves out to the recovery's audit.
    KoRxClassDictionary& classes = kodb::classMapOf(state.database);
    classes.setRecoveryAudit(&state.info);
    const Tarn::ErrorStatus status = readSalvagedSection(
        state, {zsf::Section::classes, u"classes", 1, zsf::kClassesSentinel, &zsf::readClassesSection});
    classes.setRecoveryAudit(nullptr);
    if (status == Tarn::eOutOfMemory)
        return status;
    if (status != Tarn::eOk) {
        // The built-in classes keep their fixed numbers: only the objects of module classes are lost with them.
        printMessage(msg::recoverClassesLost, tarnErrorStatusText(status));
        state.info.errorsFound(1);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus recoverHeader(RecoveryState& state)
{
    Tarn::ErrorStatus inPlace = Tarn::eOk;
    const Tarn::ErrorStatus status = readSalvagedSection(
        state, {zsf::Section::header, u"header", 0, zsf::kHeaderSentinel, &zsf::readHeaderSection}, &inPlace);
    if (status == Tarn::eOutOfMemory)
        return status;
    // A stream-layout file whose header locator points past its end cannot even be positioned there.
    if (inPlace == Tarn::eEndOfFile && state.file.layoutKind() == 2)
        printMessage(msg::recoverHeaderSeekError, tarnErrorStatusText(inPlace));
    if (status != Tarn::eOk) {
        state.headerLost = true;
        if (state.file.layoutKind() == 3 && !state.file.hasSection(zsf::Section::header))
            printMessage(msg::recoverNoHeaderSection);
        else
            printMessage(msg::recoverHeaderReadError, tarnErrorStatusText(status));
        printMessage(msg::recoverHeaderLost, tarnErrorStatusText(status));
        state.info.errorsFound(1);
        state.info.errorsFixed(1);
    }
    recoverWellKnownObjects(state);
    return Tarn::eOk;
}

namespace {

// A block whose begin or end record was lost gets a new one, as a block made now would.
void ensureBlockMarkers(RecoveryState& state)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&state.database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    for (KoDbStub* stub : stubs) {
        KoDbObject* object = stub->isForwarding() || stub->isErased() ? nullptr : stub->residentObject();
        auto* block = object ? KoDbBlockTableRecord::cast(object) : nullptr;
        if (!block || block->ownerId().isNull())
            continue;
        const KoDbObjectPointer<KoDbBlockTableRecord> opened(KoDbObjectId(stub), KoDb::kForWrite);
        if (opened.status() != Tarn::eOk)
            continue;
        auto* imp = static_cast<KoDbImpBlockTableRecord*>(block->imp());
        for (const bool begin : {true, false}) {
            KoDbBlockBegin* beginMarker = nullptr;
            KoDbBlockEnd* endMarker = nullptr;
            const Tarn::ErrorStatus found = begin ? block->openBlockBegin(beginMarker, KoDb::kForRead)
                                                  : block->openBlockEnd(endMarker, KoDb::kForRead);
            if (found == Tarn::eOk) {
                (void)(begin ? beginMarker->close() : endMarker->close());
                continue;
            }
            // The record names a marker that cannot be read: it takes a new one.
            if (begin)
                imp->setBlockBegin(nullptr);
            else
                imp->setBlockEnd(nullptr);
            const Tarn::ErrorStatus made = begin ? block->openBlockBegin(beginMarker, KoDb::kForRead)
                                                 : block->openBlockEnd(endMarker, KoDb::kForRead);
            if (made != Tarn::eOk)
                continue;
            (void)(begin ? beginMarker->close() : endMarker->close());
            state.info.errorsFound(1);
            state.info.errorsFixed(1);
            printMessage(msg::recoverBlockMarkerMade, begin ? u"begin" : u"end",
                         handleText(KoDbObjectId(stub)).c_str());
        }
    }
}

// A block reference whose block was lost could be neither drawn nor saved: it goes, with its attributes.
void eraseReferencesToLostBlocks(RecoveryState& state)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&state.database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    for (KoDbStub* stub : stubs) {
        KoDbObject* object = stub->isForwarding() || stub->isErased() ? nullptr : stub->residentObject();
        const auto* reference = object ? KoDbBlockReference::cast(object) : nullptr;
        if (!reference || opensAs(reference->blockTableRecord(), KoDbBlockTableRecord::desc()))
            continue;
        const KoDbObjectPointer<KoDbBlockReference> opened(KoDbObjectId(stub), KoDb::kForWrite);
        if (opened.status() != Tarn::eOk)
            continue;
        state.info.errorsFound(1);
        if (opened->erase(true) == Tarn::eOk) {
            state.info.errorsFixed(1);
            printMessage(msg::recoverReferenceToLostBlock, handleText(KoDbObjectId(stub)).c_str());
        }
    }
}

} // namespace

Tarn::ErrorStatus recoverObjects(RecoveryState& state)
{
    KoDbDatabase& database = state.database;
    const bool chains = static_cast<std::int32_t>(state.file.version()) < kodb::space::kFirstVersionWithEntityLists;
    if (chains)
        space::beginEntityLinks(database);
    if (const Tarn::ErrorStatus loaded = loadEverything(state); loaded != Tarn::eOk) {
        if (chains)
            space::endEntityLinks(database);
        return loaded;
    }
    if (chains && (getPrefsVariable()->diagnostics & KoDbHostPreferences::kDumpHandles) != 0)
        dumpBlockChains(database, u"handles.txt");
    if (chains) {
        repairEntityChains(state);
        space::convertEntityChains(database);
        space::endEntityLinks(database);
    }
    relinkEntities(state);
    ensureBlockMarkers(state);
    eraseReferencesToLostBlocks(state);
    if (state.droppedObjects > 0)
        printMessage(msg::recoverObjectsLost, state.droppedObjects);
    return Tarn::eOk;
}

void reportSources(const RecoveryState& state)
{
    if (state.contingency.used)
        printMessage(msg::recoverUsedSecondHeader);
    else if (state.contingency.unusable)
        printMessage(msg::recoverSecondHeaderUnusable);
}

std::int32_t reportFixes(const RecoveryState& state)
{
    const std::pair<std::int32_t, MessageId> counted[] = {
        {state.nullOwnersFixed + state.linksAdopted, msg::recoverNullOwnersFixed},
        {state.crossLinksFixed + state.loopsMet + state.foreignEntitiesMet, msg::recoverCrossLinksFixed},
        {state.ownershipMismatchesFixed, msg::recoverOwnershipMismatchesFixed},
        {state.unreadEntitiesRemoved, msg::recoverUnreadEntitiesRemoved}};
    std::int32_t fixes = 0;
    for (const auto& [count, message] : counted) {
        if (count != 0)
            printMessage(message, count);
        fixes += count;
    }
    return fixes;
}

} // namespace kodb::recovery

namespace kodb::recovery {

namespace {

// The preview lies where both its sentinels were met, when the size that follows its start sentinel fills the
// room between them; otherwise the file is taken to have none, whatever its header said.
void locatePreview(RecoveryState& state)
{
    constexpr std::size_t kPreviewStart = 3;
    constexpr std::size_t kPreviewEnd = kPreviewStart + 5;
    const std::int64_t start = state.sentinels.positions[kPreviewStart];
    const std::int64_t end = state.sentinels.positions[kPreviewEnd];
    if (start < 0 || end < 0)
        return;
    const std::int64_t room = end - start - 20;
    std::uint64_t position = 0;
    if (room >= 1 && static_cast<std::uint64_t>(start) + 20 <= state.fileBytes.size() &&
        kodb::loadLe32(state.fileBytes.data() + start + 16) == static_cast<std::uint64_t>(room))
        position = static_cast<std::uint64_t>(start);
    state.file.adoptPreviewPosition(position);
}

} // namespace

Tarn::ErrorStatus locateSections(RecoveryState& state)
{
    zsf::ZsfFileInt& file = state.file;
    if (file.layoutKind() == 3)
        return Tarn::eOk;
    state.fileBytes = readObjectsArea(file);
    // A file that its header does not make a drawing of is one only if its sentinels say so.
    if (!file.headerRecognised() && !hasR13Sentinels(state.fileBytes))
        return Tarn::eZsfNotRecoverable;
    state.sentinels = scanSentinels(state.fileBytes, false);
    if (!state.sentinels.completed)
        return Tarn::eZsfNotRecoverable;
    locatePreview(state);
    state.contingency = readContingencyHeader(state.fileBytes);
    // A file whose own header is destroyed tells its version through the copy.
    if (!file.headerRecognised() && state.contingency.found &&
        file.adoptVersionText(state.contingency.versionText, state.contingency.codePage)) {
        state.contingency.used = true;
        printMessage(msg::recoverVersionFromSecondHeader, static_cast<int>(file.version()));
    }
    if (state.contingency.found && state.contingency.shift != 0)
        printMessage(msg::recoverFileMoved, static_cast<int>(state.contingency.shift));
    return Tarn::eOk;
}

} // namespace kodb::recovery

Tarn::ErrorStatus KoDbImpDatabase::salvage(KoZsfFileHandle* handle, KoDbAuditInfo* info, const char16_t*)
{
    using namespace kodb;
    if (!handle || !info)
        return Tarn::eInvalidInput;
    auto& file = *static_cast<zsf::ZsfFileInt*>(handle);
    // The password serves the signature only: an encrypted drawing cannot be recovered.
    if (file.hasSecurity())
        return Tarn::eSecErrorDecryptingData;
    KoDbDatabase& database = *publicDatabase();
    zsf::DrawingFileState& fileState = zsf::fileStateOf(database);
    fileState.readStarted = true;
    fileState.fileName = file.fileName();
    KoDbImpAuditInfo* auditImp = KoDbImpAuditInfo::getImp(info);
    if (!auditImp->getIOT())
        (void)auditImp->createIOT(&database);
    info->setFixErrors(true);
    if (const Tarn::ErrorStatus attached = attachInputFile(&file); attached != Tarn::eOk)
        return attached;

    recovery::RecoveryState state(database, file, *info);
    if (recovery::locateSections(state) != Tarn::eOk) {
        detachInputFile();
        printMessage(msg::recoverFailed);
        return Tarn::eZsfNotRecoverable;
    }
    std::vector<std::uint8_t> bytes;
    if (file.hasSection(zsf::Section::auxHeader) && file.readSection(zsf::Section::auxHeader, bytes) == Tarn::eOk)
        (void)zsf::readAuxHeader(database, file.version(), file.maintenance(), bytes);
    // What the steps find damaged they mend or leave out; lack of memory ends the recovery, and so does a step
    // that cannot go on, such as one the host broke off.
    for (Tarn::ErrorStatus (*step)(recovery::RecoveryState&) :
         {recovery::recoverClasses, recovery::recoverObjectMap, recovery::recoverHeader}) {
        const Tarn::ErrorStatus status = step(state);
        if (status == Tarn::eOutOfMemory || status == Tarn::eZsfNotRecoverable) {
            detachInputFile();
            if (status == Tarn::eZsfNotRecoverable)
                printMessage(msg::recoverFailed);
            return status;
        }
    }
    // The document properties are taken from the template section whatever became of the rest.
    if (file.hasSection(zsf::Section::templateData) && file.readSection(zsf::Section::templateData, bytes) == Tarn::eOk)
        (void)zsf::readTemplateSection(database, file, bytes);
    const bool usable = !namedObjectsDictionaryId().isNull() && !modelSpaceId().isNull();
    if (usable)
        recovery::reportSources(state);
    printMessage(usable ? msg::recoverDone : msg::recoverFailed);
    if (!usable) {
        detachInputFile();
        return Tarn::eZsfNotRecoverable;
    }
    // The fonts loaded for the recovered drawing are recorded in the file's font table, or in a new one, as for a
    // drawing read whole.
    if (kodbiFontTableId(&database).isNull() && zsf::takeFontTable(database, file) == Tarn::eOutOfMemory) {
        detachInputFile();
        return Tarn::eOutOfMemory;
    }
    if (recovery::recoverObjects(state) == Tarn::eOutOfMemory) {
        detachInputFile();
        return Tarn::eOutOfMemory;
    }
    // The unread objects were counted as they were dropped; the other repairs of the lists count here.
    const std::int32_t listFixes = recovery::reportFixes(state) - state.unreadEntitiesRemoved;
    info->errorsFound(listFixes);
    info->errorsFixed(listFixes);
    if (file.version() != KoDb::kZsf2010 || file.maintenance() != KoDb::kMReleaseCurrent) {
        header().processRoundTripData(static_cast<std::int32_t>(file.version()));
        zsf::processAuxHeaderRoundTripData(database);
    }
    if (file.layoutKind() != 3)
        (void)kodb::takeSummaryInfoRecord(database);
    else if (file.hasSection(zsf::Section::summaryInfo) &&
             file.readSection(zsf::Section::summaryInfo, bytes) == Tarn::eOk)
        (void)zsf::readSummarySection(database, file, bytes);
    (void)runPostReadFixups(static_cast<std::int32_t>(file.version()), file.maintenance());
    fixupHeaderData();
    fileState.lastFile = file.fileName();
    fileState.needsFullSave = true;
    (void)kodbCompositionManager()->recompose(&database);
    return Tarn::eOk;
}
