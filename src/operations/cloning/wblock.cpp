// Wblock: a whole database, the contents of one block, or a list of entities written out as a drawing.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/header/header_variable.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/parametric/dynblocks/block_clone_reactor.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/views/abstract_view_record.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "entities/viewports/wblock_facts.h"
#include "foundation/basics/held_exception.h"
#include "operations/cloning/clone_filers.h"
#include "operations/cloning/clone_session.h"
#include "operations/cloning/draw_order.h"
#include "operations/cloning/fixed_objects.h"
#include "operations/cloning/id_mapping_imp.h"
#include "operations/cloning/wblock.h"
#include "symbols/tables/symbol_table_imp.h"

#include <kodb/operations/cloning/cloning.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kodb::cloning {
namespace {

using Filed = KoDbHeader::FiledObject;

// The clone of an id: its pair's value, or the object wblock-cloned into the output now.
Tarn::ErrorStatus cloneId(KoDbDatabase& output, KoDbObjectId& cloneId, KoDbIdMapping& idMap, KoDbObjectId sourceId)
{
    cloneId.setNull();
    if (sourceId.isNull())
        return Tarn::eNullObjectId;
    KoDbIdPair pair(sourceId, KoDbObjectId(), false, false, false);
    if (idMap.compute(pair) && !pair.value().isNull()) {
        cloneId = pair.value();
        return Tarn::eOk;
    }
    // The source is held while it is cloned, so that a failed allocation on the way leaves it closed.
    KoDbObjectPointer<KoDbObject> object(sourceId, KoDb::kForRead);
    Tarn::ErrorStatus status = object.status();
    if (status != Tarn::eOk)
        return status;
    KoDbObject* clone = nullptr;
    status = object->wblockClone(&output, clone, idMap, false);
    const KoDbObject* const source = object.object();
    (void)object.close();
    if (clone) {
        cloneId = clone->objectId();
        if (clone != source)
            status = clone->close();
    } else if (status == Tarn::eOk && idMap.compute(pair)) {
        cloneId = pair.value();
    }
    return status;
}

// One entity wblock-cloned into a space of the output. The entity and the clone are closed again, also when a
// failed allocation ends the clone. A clone that found no owner (a drawing whose spaces are damaged) answers
// eOwnerNotSet, which ends the wblock, and the wblock takes it back.
Tarn::ErrorStatus cloneEntityInto(KoDbObject& space, KoDbObjectId entityId, KoDbIdMapping& idMap)
{
    KoDbObjectPointer<KoDbObject> entity(entityId, KoDb::kForRead);
    if (entity.status() != Tarn::eOk)
        return entity.status();
    KoDbObject* made = nullptr;
    Tarn::ErrorStatus status = entity->wblockClone(&space, made, idMap, true);
    (void)entity.close();
    if (made) {
        if (made->ownerId().isNull() && status == Tarn::eOk)
            status = Tarn::eOwnerNotSet;
        (void)made->close();
    }
    return status;
}

// A marker of a space copied into the copy of its record.
Tarn::ErrorStatus cloneMarker(KoDbBlockTableRecord& owner, KoDbIdMapping& idMap, KoDbObjectId markerId)
{
    // Held, so that a failed allocation on the way leaves the marker closed.
    KoDbObjectPointer<KoDbObject> marker(markerId, KoDb::kForRead);
    if (marker.status() != Tarn::eOk)
        return marker.status();
    KoDbObject* clone = nullptr;
    const Tarn::ErrorStatus status = marker->wblockClone(&owner, clone, idMap, false);
    const KoDbObject* const source = marker.object();
    (void)marker.close();
    if (clone && clone != source)
        (void)clone->close();
    return status;
}

// A space record without its entities: the record and its frame are copied, and the entities it lists are cut
// from the copy when the clone ends. The frame comes along because a copy without one would make its own when it
// is closed after its translation, on the layer that its drawing's layer table then names for "0": a record of
// the source while that table waits for its own translation.
Tarn::ErrorStatus cloneBareSpace(KoDbDatabase& output, KoDbIdMapping& idMap, KoDbObjectId spaceId)
{
    if (spaceId.isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbObject> space(spaceId, KoDb::kForRead);
    Tarn::ErrorStatus status = space.status();
    if (status != Tarn::eOk)
        return status;
    std::vector<KoDbObjectId> markers;
    if (auto* record = KoDbBlockTableRecord::cast(space.object())) {
        const auto& frame = *static_cast<const KoDbImpBlockTableRecord*>(record->imp());
        markers = {frame.blockBeginId(), frame.blockEndId()};
    }
    std::unique_ptr<KoDbDeepCloneFiler> filer = takeWblockCloneFiler();
    KoDbObject* clone = nullptr;
    status = kodbCloneObjectGuts(&output, clone, idMap, *filer, space.object(), false, false);
    (void)space.close();
    if (clone) {
        // The copy read the source's list as it was; it starts empty instead.
        if (auto* record = KoDbBlockTableRecord::cast(clone)) {
            static_cast<KoDbImpBlockTableRecord*>(record->imp())->entities().wipe();
            for (const KoDbObjectId marker : markers)
                if (status == Tarn::eOk && !marker.isNull())
                    status = cloneMarker(*record, idMap, marker);
        }
        (void)clone->close();
    }
    return releaseCloneFiler(std::move(filer), status);
}

} // namespace

Tarn::ErrorStatus clonePlotSettingsOf(KoDbDatabase& source, KoDbDatabase& output, KoDbIdMapping& idMap,
                                      KoDbObjectId layoutId)
{
    // Everything opened here is held, so that a failed allocation on the way leaves nothing open.
    std::u16string name;
    if (const KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForRead); layout.status() == Tarn::eOk)
        name = layout->getPlotSettingsName() ? layout->getPlotSettingsName() : u"";
    if (name.empty())
        return Tarn::eOk;
    KoDbObjectId settings;
    if (const KoDbObjectPointer<KoDbDictionary> named(source.plotSettingsDictionaryId(), KoDb::kForRead);
        named.status() == Tarn::eOk)
        (void)named->getAt(name.c_str(), settings);
    if (settings.isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbObject> dictionary(output.plotSettingsDictionaryId(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectPointer<KoDbObject> object(settings, KoDb::kForRead);
    Tarn::ErrorStatus status = object.status();
    if (status == Tarn::eOk) {
        KoDbObject* clone = nullptr;
        status = object->wblockClone(dictionary.object(), clone, idMap, false);
        const KoDbObject* const original = object.object();
        (void)object.close();
        if (clone) {
            if (clone->ownerId().isNull())
                (void)clone->setOwnerId(dictionary->objectId());
            if (clone != original)
                (void)clone->close();
        }
    }
    return status;
}

// The spaces: with their entities for the whole database (the block of each layout), empty for a block or a list
// of entities.
Tarn::ErrorStatus cloneSpaces(KoDbDatabase& source, KoDbDatabase& output, KoDbIdMapping& idMap, bool whole)
{
    KoDbImpDatabase& from = *KoDbImpDatabase::of(&source);
    if (!whole) {
        Tarn::ErrorStatus status = cloneBareSpace(output, idMap, from.modelSpaceId());
        if (status == Tarn::eOk)
            status = cloneBareSpace(output, idMap, from.paperSpaceId());
        return status;
    }
    std::vector<KoDbObjectId> layoutBlocks;
    // Held, so that a failed allocation on the way leaves nothing open.
    if (const KoDbObjectPointer<KoDbDictionary> layouts(source.layoutDictionaryId(), KoDb::kForRead);
        layouts.status() == Tarn::eOk) {
        const std::unique_ptr<KoDbDictionaryIterator> iterator(layouts->newIterator());
        for (; iterator && !iterator->done(); iterator->next()) {
            const KoDbObjectPointer<KoDbLayout> layout(iterator->objectId(), KoDb::kForRead);
            if (layout.status() == Tarn::eOk)
                layoutBlocks.push_back(layout->getBlockTableRecordId());
        }
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId clone;
    for (const KoDbObjectId block : layoutBlocks)
        if (status == Tarn::eOk && !block.isNull())
            status = cloneId(output, clone, idMap, block);
    if (status == Tarn::eOk)
        status = cloneId(output, clone, idMap, from.modelSpaceId());
    if (status == Tarn::eOk && !from.paperSpaceId().isNull())
        status = cloneId(output, clone, idMap, from.paperSpaceId());
    return status;
}

// The tables and dictionaries the database keeps, then the header, its ids pointing at clones (an id that cannot
// be cloned becomes null), as a new drawing of its own. The top viewport comes last, once the tables are there.
Tarn::ErrorStatus cloneFiledObjectsAndHeader(KoDbHeader& header, KoDbHeader& target, KoDbDatabase& output,
                                             KoDbIdMapping& idMap, bool whole)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId clone;
    for (std::size_t index = 0; status == Tarn::eOk && index < static_cast<std::size_t>(Filed::kCount); ++index) {
        const auto which = static_cast<Filed>(index);
        const KoDbObjectId id = header.filedObject(which);
        if (id.isNull() || which == Filed::kTopViewport)
            continue;
        status = cloneId(output, clone, idMap, id);
        target.setFiledObject(which, clone);
    }
    if (status != Tarn::eOk)
        return status;
    for (std::size_t index = 0; index < kHeaderVariableCount; ++index) {
        const auto key = static_cast<HeaderKey>(index);
        HeaderValue value = header.value(key);
        if (headerVariable(key).type == HeaderType::kObjectId && !value.id.isNull())
            if (cloneId(output, value.id, idMap, header.value(key).id) != Tarn::eOk)
                value.id.setNull();
        target.storeValue(key, value);
    }
    // A part of a drawing opens in model space, whatever space the drawing itself was in.
    if (!whole) {
        target.storeValue(HeaderKey::kTilemode, HeaderValue::ofInt(1));
    } else if (!header.filedObject(Filed::kTopViewport).isNull()) {
        if (cloneId(output, clone, idMap, header.filedObject(Filed::kTopViewport)) == Tarn::eOk)
            target.setFiledObject(Filed::kTopViewport, clone);
    }
    (void)target.newFingerprintGuid();
    return Tarn::eOk;
}

// The "Standard" record of a symbol table; null when there is none.
KoDbObjectId standardRecordOf(KoDbObjectId tableId)
{
    KoDbObjectId standard;
    if (const KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
        table.status() != Tarn::eOk || table->getAt(u"Standard", standard) != Tarn::eOk)
        standard.setNull();
    return standard;
}

// The entries of a dictionary, all of them.
std::vector<KoDbObjectId> dictionaryEntries(KoDbObjectId dictionaryId)
{
    std::vector<KoDbObjectId> entries;
    if (const KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        dictionary.status() == Tarn::eOk) {
        const std::unique_ptr<KoDbDictionaryIterator> iterator(dictionary->newIterator());
        for (; iterator && !iterator->done(); iterator->next())
            entries.push_back(iterator->objectId());
    }
    return entries;
}

// What every drawing holds whether anything uses it or not: the viewport configurations, the registered
// applications, the standard text and dimension styles, the three materials, the entries that travel with the
// drawing's dictionary and the scales of the scale list.
Tarn::ErrorStatus cloneWhatEveryDrawingHolds(KoDbDatabase& source, KoDbDatabase& output, KoDbIdMapping& idMap)
{
    std::vector<KoDbObjectId> records = kodb::liveRecordIds(source.viewportTableId());
    for (const KoDbObjectId id : kodb::liveRecordIds(source.regAppTableId()))
        records.push_back(id);
    records.push_back(standardRecordOf(source.textStyleTableId()));
    records.push_back(standardRecordOf(source.dimStyleTableId()));
    records.push_back(source.globalMaterial());
    records.push_back(source.byLayerMaterial());
    records.push_back(source.byBlockMaterial());
    KoDbObjectId clone;
    for (const KoDbObjectId id : records)
        if (!id.isNull())
            if (const Tarn::ErrorStatus status = cloneId(output, clone, idMap, id); status != Tarn::eOk)
                return status;

    std::vector<KoDbObjectId> entries;
    KoDbObjectPointer<KoDbDictionary> dictionary(source.namedObjectsDictionaryId(), KoDb::kForRead);
    if (dictionary.status() == Tarn::eOk) {
        KoDbObjectId entry;
        for (const char16_t* key : {u"KODB_RECOMPOSE_DATA", u"KoDbVariableDictionary"})
            if (dictionary->getAt(key, entry) == Tarn::eOk)
                entries.push_back(entry);
        (void)dictionary.close();
        for (const KoDbObjectId id : entries)
            if (const Tarn::ErrorStatus status = cloneId(output, clone, idMap, id); status != Tarn::eOk)
                return status;
    }

    for (const KoDbObjectId id : dictionaryEntries(source.scaleListDictionaryId()))
        if (const Tarn::ErrorStatus status = cloneId(output, clone, idMap, id); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

// A whole drawing carries its classification schema: the schema's dictionaries hold their entries hard for the
// time of the clone, and the copy keeps only what a living object uses.
Tarn::ErrorStatus cloneClassificationSchema(KoDbDatabase& source, KoDbDatabase& output, KoDbIdMapping& idMap)
{
    KoDbObjectId schemaId;
    if (KoDbOcImpDefaultStorageUtil::getOCSchemaDictionaryId(&source, schemaId, false) != Tarn::eOk)
        return Tarn::eOk;
    (void)KoDbOcImpDefaultStorageUtil::setOCTreatElementsAsHard(&source, true);
    KoDbObjectId clone;
    const Tarn::ErrorStatus cloned = cloneId(output, clone, idMap, schemaId);
    (void)KoDbOcImpDefaultStorageUtil::setOCTreatElementsAsHard(&source, false);
    if (cloned != Tarn::eOk)
        return cloned;
    (void)KoDbOcImpDefaultStorageUtil::purgeClassTables(clone);
    return Tarn::eOk;
}

// The output names its dictionary, registered applications and spaces by their clones.
void settleOutputIds(KoDbImpDatabase& from, KoDbImpDatabase& to, KoDbIdMapping& idMap)
{
    KoDbHeader& target = to.header();
    to.setNamedObjectsDictionaryId(target.filedObject(Filed::kNamedObjectsDictionary));
    to.setRegAppTableId(target.filedObject(Filed::kRegAppTable));
    KoDbIdPair model(from.modelSpaceId(), KoDbObjectId(), false, false, false);
    KoDbIdPair paper(from.paperSpaceId(), KoDbObjectId(), false, false, false);
    (void)idMap.compute(model);
    if (!from.paperSpaceId().isNull())
        (void)idMap.compute(paper);
    to.setSpaceIds(model.value(), from.paperSpaceId().isNull() ? KoDbObjectId() : paper.value());
}

Tarn::ErrorStatus runWblockEngine(KoDbDatabase& source, KoDbIdMapping& idMap, KoDbDatabase*& output, bool whole,
                                  bool outputExists, bool noticeSent)
{
    KoDbImpDatabase& from = *KoDbImpDatabase::of(&source);
    if (!noticeSent) {
        from.setForcesWblockCopy(false);
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->sendWblockNotice(&source);
        if (kodb::HeldForOperation::anyHeld())
            return Tarn::eVetoed;
    }
    if (!outputExists) {
        output = new KoDbDatabase(false, true);
        KoDbImpDatabase& to = *KoDbImpDatabase::of(output);
        to.setMarkerFlags((to.markerFlags() & ~1u) | (from.markerFlags() & 1u));
    }
    KoDbImpDatabase& to = *KoDbImpDatabase::of(output);
    // The variables that the header carries only in dictionary variables are brought up to date, as for a save.
    from.header().writeDictionaryVariables(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    Tarn::ErrorStatus status = from.beginDeepClone(idMap, KoDb::kCloneWblock, &source, output);
    if (status != Tarn::eOk)
        return status;
    // Into an existing drawing only its fixed objects are mapped; a new one gets all that a drawing holds.
    if (outputExists) {
        status = kodbiMapFixedObjects(from, idMap, nullptr, nullptr);
        return status == Tarn::eOk && kodb::HeldForOperation::anyHeld() ? Tarn::eVetoed : status;
    }

    status = cloneSpaces(source, *output, idMap, whole);
    // The drawing the user works in keeps some of its values with the host's document: the copy takes them as
    // they are now.
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices();
        status == Tarn::eOk && host && host->workingDatabase() == &source)
        (void)from.header().fromGlobals();
    if (status == Tarn::eOk)
        status = cloneFiledObjectsAndHeader(from.header(), to.header(), *output, idMap, whole);
    if (status == Tarn::eOk)
        status = cloneWhatEveryDrawingHolds(source, *output, idMap);
    if (status == Tarn::eOk && whole)
        status = cloneClassificationSchema(source, *output, idMap);
    settleOutputIds(from, to, idMap);
    return status == Tarn::eOk && kodb::HeldForOperation::anyHeld() ? Tarn::eVetoed : status;
}

namespace {

// A listed entity of a block that another clone reached first (the header or a dimension naming the block as an
// arrowhead) was copied with the block's copy, and one map gives it one copy: once translated, that copy moves to
// the space that receives the list, which holds what was written; the block's copy keeps its other entities. eOk,
// or the failure to open the space.
Tarn::ErrorStatus bringListedEntitiesToSpace(KoDbIdMapping& idMap, const KoArray<KoDbObjectId>& ids, KoDbObjectId space)
{
    KoDbObjectPointer<KoDbBlockTableRecord> target(space, KoDb::kForWrite);
    if (target.status() != Tarn::eOk)
        return target.status();
    KoDbSpace* to = kodb::space::ownedSpaceOf(target.object());
    if (!to)
        return Tarn::eOk;
    for (int at = 0; at < ids.length(); ++at) {
        KoDbIdPair pair(ids[at], KoDbObjectId(), false, false, false);
        if (!idMap.compute(pair) || !pair.isCloned() || pair.value().isNull())
            continue;
        KoDbObjectPointer<KoDbEntity> clone(pair.value(), KoDb::kForWrite, true);
        if (clone.status() != Tarn::eOk || clone->ownerId() == space)
            continue;
        const KoDbObjectId holderId = clone->ownerId();
        if (holderId.isNull() || holderId.database() != space.database())
            continue;
        // An owner that is not a block (a damaged drawing) is left as it is.
        KoDbObjectPointer<KoDbBlockTableRecord> holder(holderId, KoDb::kForWrite);
        if (holder.status() != Tarn::eOk)
            continue;
        KoDbSpace* from = kodb::space::ownedSpaceOf(holder.object());
        KoDbStub* stub = pair.value().stub();
        if (!from || from == to || from->remove(stub, true) != Tarn::eOk)
            continue;
        (void)to->appendStubs(&stub, 1);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus endWblockClone(KoDbDatabase& source, KoDbIdMapping& idMap, KoDbDatabase& output, bool transformModel,
                                 const KoGePoint3d& basePoint, bool useModelUcs, const KoArray<KoDbObjectId>* listed,
                                 KoDbObjectId space)
{
    KoDbImpDatabase& from = *KoDbImpDatabase::of(&source);
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    if (events)
        events->sendOtherWblock(&output, idMap, &source);
    Tarn::ErrorStatus status = Tarn::eVetoed;
    if (kodb::HeldForOperation::anyHeld())
        from.abortDeepClone(idMap);
    else
        status = from.endDeepClone(idMap, true);
    if (status != Tarn::eOk) {
        if (events)
            events->sendAbortWblock(&output);
        return status;
    }
    // The clone stands: what its end could not complete is answered once the wblock is done.
    const Tarn::ErrorStatus incomplete = takeDrcReplaceFailure(idMap);
    // A failure after the clone has ended still ends the wblock for its reactors, which heard it begin.
    const auto failed = [&](Tarn::ErrorStatus failure) {
        if (events)
            events->sendAbortWblock(&output);
        return failure;
    };
    // The listed entities come to their space before the UCS is taken out, so that they are moved with the others.
    if (listed)
        if (const Tarn::ErrorStatus brought = bringListedEntitiesToSpace(idMap, *listed, space); brought != Tarn::eOk)
            return failed(brought);
    KoDbImpDatabase& to = *KoDbImpDatabase::of(&output);
    // What the wblock did not bring, the output gets as a drawing read from a file would.
    (void)to.ensureDefaultDictionaries();
    to.fixupHeaderData();
    if (transformModel) {
        const KoGePoint3d origin = useModelUcs ? output.ucsorg() : output.pucsorg();
        const KoGeVector3d x = useModelUcs ? output.ucsxdir() : output.pucsxdir();
        const KoGeVector3d y = useModelUcs ? output.ucsydir() : output.pucsydir();
        KoGeMatrix3d ucs;
        ucs.setCoordSystem(origin, x, y, x.crossProduct(y));
        if (!ucs.isEqualTo(KoGeMatrix3d::kIdentity)) {
            if (ucs.isSingular())
                return failed(Tarn::eBadUCS);
            // Only what this wblock cloned is moved: an existing output keeps its own entities where they are.
            const KoGeMatrix3d toWorld = ucs.inverse();
            for (const auto& [order, entry] : idMap.imp()->table()) {
                if (entry.deleted || !(entry.flags & KoDbIdPair::kCloned) || entry.value.isNull())
                    continue;
                KoDbObject* object = nullptr;
                if (kodbOpenObjectOnLockedLayerForWrite(object, entry.value, KoDbEntity::desc()) != Tarn::eOk)
                    continue;
                auto* entity = static_cast<KoDbEntity*>(object);
                if (entity->ownerId() == to.modelSpaceId())
                    (void)entity->transformBy(toWorld);
                (void)object->close();
            }
        }
    }
    (void)output.setUcsorg(KoGePoint3d(0, 0, 0));
    (void)output.setUcsxdir(KoGeVector3d(1, 0, 0));
    (void)output.setUcsydir(KoGeVector3d(0, 1, 0));
    (void)output.setPucsorg(KoGePoint3d(0, 0, 0));
    (void)output.setPucsxdir(KoGeVector3d(1, 0, 0));
    (void)output.setPucsydir(KoGeVector3d(0, 1, 0));
    for (const KoDbObjectId id : kodb::liveRecordIds(output.viewportTableId())) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (auto* view = KoDbAbstractViewTableRecord::cast(object))
            (void)view->setUcsToWorld();
        (void)object->close();
    }
    (void)output.setInsbase(basePoint);
    if (events)
        events->sendEndWblock(&output);
    return incomplete;
}

} // namespace kodb::cloning

using namespace kodb::cloning;

namespace {

// Thread rule: each thread's own, set around the wblock that runs on it.
thread_local bool gWholeWblock = false;

// The wblock state of a database: while its map is set, a wblock of it is under way.
bool wblockRunning(const KoDbDatabase& database)
{
    return activeWblockMap(&database) != nullptr;
}

void dropOutput(KoDbDatabase*& output, const KoDbDatabase* keep)
{
    if (output && output != keep) {
        setActiveWblockMap(output, nullptr);
        delete output;
    }
    output = nullptr;
}

// While a wblock runs, its source names the wblock's map. When the wblock ends by an exception (a failed
// allocation), the guard takes the clone back, lets the source and the output name no map and, for an output that
// the wblock made, lets the output go, before the exception goes on: the source can be written out again. The
// other ways out do the same themselves.
class WblockUnderWay
{
public:
    WblockUnderWay(KoDbDatabase& source, KoDbIdMapping& idMap, KoDbDatabase*& output, bool madeOutput)
        : mSource(source), mIdMap(idMap), mOutput(output), mMadeOutput(madeOutput),
          mExceptions(std::uncaught_exceptions())
    {
        setActiveWblockMap(&source, &idMap);
    }
    ~WblockUnderWay()
    {
        if (mDismissed || std::uncaught_exceptions() <= mExceptions)
            return;
        try {
            if (mIdMap.imp()->inUse)
                KoDbImpDatabase::of(&mSource)->abortDeepClone(mIdMap);
        } catch (...) {
            // The exception that ends the wblock goes on; one of the abort is dropped.
        }
        setActiveWblockMap(&mSource, nullptr);
        if (mOutput)
            setActiveWblockMap(mOutput, nullptr);
        if (mMadeOutput)
            dropOutput(mOutput, &mSource);
    }
    WblockUnderWay(const WblockUnderWay&) = delete;
    WblockUnderWay& operator=(const WblockUnderWay&) = delete;
    /// The wblock came to its own end, which took care of all this; what it throws afterwards is the host's.
    void dismiss() { mDismissed = true; }

private:
    KoDbDatabase& mSource;
    KoDbIdMapping& mIdMap;
    KoDbDatabase*& mOutput;
    bool mMadeOutput;
    int mExceptions;
    bool mDismissed = false;
};

// The whole database copied into a new one; noticeSent when the wblock notice went out already.
Tarn::ErrorStatus copyWholeDatabase(KoDbDatabase& source, KoDbDatabase*& output, bool noticeSent)
{
    KoDbImpDatabase& from = *KoDbImpDatabase::of(&source);
    output = nullptr;
    struct Whole
    {
        bool previous = gWholeWblock;
        Whole() { gWholeWblock = true; }
        ~Whole() { gWholeWblock = previous; }
    } whole;
    // An exception of the host's leaves no output: the source is as it was, and the exception goes on.
    kodb::HeldForOperation held;
    KoDbIdMapping idMap;
    WblockUnderWay underWay(source, idMap, output, true);
    Tarn::ErrorStatus status = runWblockEngine(source, idMap, output, true, false, noticeSent);
    if (status == Tarn::eOk) {
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->sendBeginWblock(output, &source);
        if (held.holds())
            status = Tarn::eVetoed;
    }
    if (status == Tarn::eOk) {
        // The insertion base, in the coordinates of the current UCS.
        const bool paper = !source.tilemode() && !from.paperSpaceId().isNull();
        KoGeMatrix3d ucs;
        const KoGeVector3d x = paper ? source.pucsxdir() : source.ucsxdir();
        const KoGeVector3d y = paper ? source.pucsydir() : source.ucsydir();
        ucs.setCoordSystem(paper ? source.pucsorg() : source.ucsorg(), x, y, x.crossProduct(y));
        const KoGePoint3d base = ucs.isSingular() ? source.insbase() : source.insbase().transformBy(ucs.inverse());
        status = endWblockClone(source, idMap, *output, true, base, true);
        // The drawing order follows once every clone refers to clones.
        if (status == Tarn::eOk)
            status = copyDrawOrder(source, from.modelSpaceId(), idMap);
    } else {
        from.abortDeepClone(idMap);
    }
    underWay.dismiss();
    setActiveWblockMap(&source, nullptr);
    if (output)
        setActiveWblockMap(output, nullptr);
    if (status == Tarn::eOk && held.holds())
        status = Tarn::eVetoed;
    if (status != Tarn::eOk)
        dropOutput(output, &source);
    held.rethrow();
    return status;
}

// The in-place wblocks whose output, their source, waits for its save: the map that marks the wblock as under way,
// and what the wblock changed about undo.
struct InPlaceWblock
{
    std::unique_ptr<KoDbIdMapping> idMap;
    bool transactionStarted = false;
    bool undoWasOn = false;
    KoDbUndoController::UndoControl control = KoDbUndoController::kUndoFull;
};

// Thread rule: keyed by database, for two threads that each write out a block of their own drawing in place;
// every look and change holds the lock, and a state is moved out before it is worked on.
std::mutex& inPlaceWblocksLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<const KoDbDatabase*, InPlaceWblock>& inPlaceWblocks()
{
    static std::unordered_map<const KoDbDatabase*, InPlaceWblock> pending;
    return pending;
}

// The pending state of a database, taken out of the map; false when there is none.
bool takeInPlaceWblock(const KoDbDatabase* database, InPlaceWblock& state)
{
    const std::lock_guard<std::mutex> hold(inPlaceWblocksLock());
    const auto found = inPlaceWblocks().find(database);
    if (found == inPlaceWblocks().end())
        return false;
    state = std::move(found->second);
    inPlaceWblocks().erase(found);
    return true;
}

bool isWorldUcs(const KoDbDatabase& database)
{
    // A negative zero counts as zero: the comparisons below do not see its sign.
    const KoGePoint3d origin = database.ucsorg();
    const KoGeVector3d x = database.ucsxdir();
    const KoGeVector3d y = database.ucsydir();
    return origin.x == 0.0 && origin.y == 0.0 && origin.z == 0.0 && x.x == 1.0 && x.y == 0.0 && x.z == 0.0 &&
           y.x == 0.0 && y.y == 1.0 && y.z == 0.0;
}

// Ends the in-place state: the transaction that the wblock opened is aborted, so that the source is as it was
// before the wblock, and the undo settings come back.
void endInPlaceState(KoDbDatabase& database, InPlaceWblock& state)
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&database);
    if (state.transactionStarted)
        if (KoDbTransactionManager* transactions = database.transactionManager())
            (void)transactions->abortTransaction();
    if (KoDbUndoController* controller = imp.activeUndoController())
        (void)controller->setControlFlag(state.control);
    database.disableUndoRecording(!state.undoWasOn);
    setActiveWblockMap(&database, nullptr);
}

} // namespace

namespace kodb::cloning {

bool inPlaceWblockPending(const KoDbDatabase& database)
{
    const std::lock_guard<std::mutex> hold(inPlaceWblocksLock());
    return inPlaceWblocks().count(&database) != 0;
}

Tarn::ErrorStatus takeInPlaceWblockOutput(KoDbDatabase& source, std::unique_ptr<KoDbDatabase>& copy)
{
    copy.reset();
    InPlaceWblock state;
    if (!takeInPlaceWblock(&source, state))
        return Tarn::eInvalidInput;
    // The drawing as it is now, edits since the wblock included, is what the output holds.
    setActiveWblockMap(&source, nullptr);
    KoDbDatabase* made = nullptr;
    const Tarn::ErrorStatus status = copyWholeDatabase(source, made, true);
    copy.reset(made);
    endInPlaceState(source, state);
    return status;
}

void forgetInPlaceWblock(const KoDbDatabase* database)
{
    InPlaceWblock state;
    if (takeInPlaceWblock(database, state))
        setActiveWblockMap(database, nullptr);
}

} // namespace kodb::cloning

void KoDbImpDatabase::clearWblockData()
{
    kodb::cloning::forgetInPlaceWblock(mPublic);
}

Tarn::ErrorStatus KoDbImpDatabase::wblock(KoDbDatabase*& outputDb, bool allowInPlace)
{
    outputDb = nullptr;
    if (wblockRunning(*mPublic))
        return Tarn::eInvalidInput;
    if (!allowInPlace || !isWorldUcs(*mPublic))
        return ::copyWholeDatabase(*mPublic, outputDb, false);
    // Only when no reactor asks for a copy during the notice is the database itself handed over.
    setForcesWblockCopy(false);
    // An exception of the host's takes the wblock back: the database is handed over as nothing, and the exception
    // goes on.
    kodb::HeldForOperation held;
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    if (events)
        events->sendWblockNotice(mPublic);
    if (held.holds()) {
        setForcesWblockCopy(false);
        held.rethrow();
        return Tarn::eVetoed;
    }
    if (forcesWblockCopy()) {
        setForcesWblockCopy(false);
        // The copy hands what its callbacks threw to this operation, which throws it.
        const Tarn::ErrorStatus copied = ::copyWholeDatabase(*mPublic, outputDb, true);
        held.rethrow();
        return copied;
    }
    InPlaceWblock state;
    state.undoWasOn = mPublic->undoRecording();
    if (KoDbUndoController* controller = activeUndoController())
        state.control = controller->controlFlag();
    mPublic->disableUndoRecording(true);
    KoDbIdMapping* made = nullptr;
    // A step that finds no memory takes back what the steps before it set up, as the end of the in-place state
    // does, so that the drawing keeps no transaction open and its recording as it was.
    try {
        if (KoDbUndoController* controller = activeUndoController())
            (void)controller->setControlFlag(KoDbUndoController::kUndoFull);
        if (KoDbTransactionManager* transactions = mPublic->transactionManager())
            state.transactionStarted = transactions->startTransaction() != nullptr;
        state.idMap = std::make_unique<KoDbIdMapping>();
        made = state.idMap.get();
        setActiveWblockMap(mPublic, made);
        const std::lock_guard<std::mutex> hold(inPlaceWblocksLock());
        inPlaceWblocks()[mPublic] = std::move(state);
    } catch (...) {
        endInPlaceState(*mPublic, state);
        throw;
    }
    KoDbIdMapping& idMap = *made;
    outputDb = mPublic;
    // The source is the output: no clone runs, and the notices of its end go out here.
    if (events) {
        events->sendBeginWblock(outputDb, mPublic);
        events->sendOtherWblock(outputDb, idMap, mPublic);
        Tarn::ErrorStatus translated = Tarn::eOk;
        events->sendBeginDeepCloneXlation(idMap, &translated);
        if (translated == Tarn::eOk && held.holds())
            translated = Tarn::eVetoed;
        if (translated != Tarn::eOk) {
            events->sendAbortDeepClone(idMap);
            events->sendAbortWblock(outputDb);
        } else {
            events->sendEndDeepClone(idMap);
            events->sendEndWblock(outputDb);
            if (held.holds())
                translated = Tarn::eVetoed;
        }
        if (translated != Tarn::eOk) {
            InPlaceWblock undone;
            (void)takeInPlaceWblock(mPublic, undone);
            endInPlaceState(*mPublic, undone);
            outputDb = nullptr;
            held.rethrow();
            return translated;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbWblockDatabase(KoDbDatabase* source, KoDbDatabase*& output, bool allowInPlace)
{
    output = nullptr;
    if (!source)
        return Tarn::eInvalidInput;
    return source->imp()->wblock(output, allowInPlace);
}

Tarn::ErrorStatus KoDbDatabase::wblock(KoDbDatabase*& output)
{
    output = nullptr;
    if (wblockRunning(*this))
        return Tarn::eInvalidInput;
    return ::copyWholeDatabase(*this, output, false);
}

namespace {

// Writes a block's contents into the output's space: the model space's, or the paper space's for a layout other
// than model space, which takes the first viewport entity record along; a layout takes its plot settings. Each
// entity is wblock-cloned into the space; the first that fails ends the copy with its status.
Tarn::ErrorStatus wblockBlockContents(KoDbDatabase& source, KoDbDatabase& output, KoDbIdMapping& idMap, bool paper,
                                      KoDbObjectId layoutId, const std::vector<KoDbObjectId>& entities,
                                      KoDbObjectId& space)
{
    KoDbImpDatabase& from = *KoDbImpDatabase::of(&source);
    KoDbIdPair pair(paper ? from.paperSpaceId() : from.modelSpaceId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(pair) || pair.value().isNull())
        return Tarn::eNullObjectId;
    space = pair.value();
    kodbiAddBlockInfo(pair.key(), space);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (paper) {
        if (const std::vector<KoDbObjectId> vx =
                kodb::liveRecordIds(from.header().filedObject(KoDbHeader::FiledObject::kViewportEntityTable));
            !vx.empty()) {
            KoDbObjectId vxClone;
            status = cloneId(output, vxClone, idMap, vx.front());
        }
    }
    if (status == Tarn::eOk && !layoutId.isNull())
        status = clonePlotSettingsOf(source, output, idMap, layoutId);
    KoDbObjectPointer<KoDbBlockTableRecord> target;
    if (status == Tarn::eOk)
        status = target.open(space, KoDb::kForWrite);
    for (std::size_t at = 0; status == Tarn::eOk && !kodb::HeldForOperation::anyHeld() && at < entities.size(); ++at)
        status = cloneEntityInto(*target, entities[at], idMap);
    return status;
}

// A clone that reaches the written block through a hard pointer (an arrowhead, a style) copies its record too,
// and one map gives each entity one copy: the space that receives the contents keeps them all, and the record's
// copy keeps its name for those references and lists no entity. eOk, or the failure to open either record.
Tarn::ErrorStatus keepContentsInSpace(KoDbIdMapping& idMap, KoDbObjectId blockId, KoDbObjectId space)
{
    KoDbIdPair pair(blockId, KoDbObjectId(), false, false, false);
    if (!idMap.compute(pair) || pair.value().isNull() || pair.value() == space)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbBlockTableRecord> copy(pair.value(), KoDb::kForWrite);
    if (copy.status() != Tarn::eOk)
        return copy.status();
    KoDbObjectPointer<KoDbBlockTableRecord> target(space, KoDb::kForWrite);
    if (target.status() != Tarn::eOk)
        return target.status();
    KoDbSpace* from = kodb::space::ownedSpaceOf(copy.object());
    KoDbSpace* to = kodb::space::ownedSpaceOf(target.object());
    if (from && to && from != to)
        from->handListedEntitiesTo(*to);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::wblock(KoDbDatabase*& output, KoDbObjectId blockId)
{
    output = nullptr;
    if (wblockRunning(*this))
        return Tarn::eInvalidInput;
    // Held, so that a failed allocation while the entities are listed leaves the block closed.
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    Tarn::ErrorStatus status = block.status();
    if (status != Tarn::eOk)
        return status;
    const bool paper = block->isLayout() && blockId != mImp->modelSpaceId();
    const KoDbObjectId layoutId = block->isLayout() ? block->getLayoutId() : KoDbObjectId();
    const KoGePoint3d origin = block->origin();
    std::vector<KoDbObjectId> entities;
    {
        KoDbBlockTableRecordIterator* made = nullptr;
        if (block->newIterator(made) == Tarn::eOk && made) {
            const std::unique_ptr<KoDbBlockTableRecordIterator> iterator(made);
            for (; !iterator->done(); iterator->step()) {
                KoDbObjectId id;
                if (iterator->getEntityId(id) == Tarn::eOk)
                    entities.push_back(id);
            }
        }
    }
    (void)block.close();

    const KoDbBlockCloneReactorScope blockReactors;
    // An exception of the host's leaves no output: the source is as it was, and the exception goes on.
    kodb::HeldForOperation held;
    KoDbIdMapping idMap;
    WblockUnderWay underWay(*this, idMap, output, true);
    status = runWblockEngine(*this, idMap, output, false, false);
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    KoDbObjectId space;
    if (status == Tarn::eOk) {
        if (events)
            events->sendBeginWblock(output, this, blockId);
        status = wblockBlockContents(*this, *output, idMap, paper, layoutId, entities, space);
        if (status == Tarn::eOk && held.holds())
            status = Tarn::eVetoed;
    }
    if (status == Tarn::eOk) {
        status = endWblockClone(*this, idMap, *output, false, origin, true);
        if (status == Tarn::eOk)
            status = keepContentsInSpace(idMap, blockId, space);
        if (status == Tarn::eOk)
            status = copyDrawOrder(*this, blockId, idMap, space);
    } else {
        if (events && output)
            events->sendAbortWblock(output);
        mImp->abortDeepClone(idMap);
    }
    underWay.dismiss();
    setActiveWblockMap(this, nullptr);
    if (output)
        setActiveWblockMap(output, nullptr);
    if (status == Tarn::eOk && held.holds())
        status = Tarn::eVetoed;
    if (status != Tarn::eOk)
        dropOutput(output, this);
    held.rethrow();
    return status;
}

namespace {

// The host's control of modules loaded on demand: its bit 0 is off while the engine of an entity-list wblock runs.
// Thread rule: two threads may each write blocks out of drawings of their own at once, so the pauses are counted
// under a lock: the first keeps the host's value and clears the bit, the last puts the value back. The control is
// written and read atomically, since the readers of other threads take no lock.
class ModuleLoadingPaused
{
public:
    ModuleLoadingPaused()
    {
        static std::int32_t* const control = [] {
            KoDbHostApplicationServices* host = kodbHostApplicationServices();
            return host ? static_cast<std::int32_t*>(host->tarnInternalGetvar(u"krxalctl")) : nullptr;
        }();
        mControl = control;
        if (!mControl)
            return;
        const std::lock_guard lock(pauses().mutex);
        if (pauses().count++ == 0) {
            std::atomic_ref<std::int32_t> value(*mControl);
            pauses().kept = value.load();
            value.fetch_and(~1);
        }
    }
    ~ModuleLoadingPaused()
    {
        if (!mControl)
            return;
        const std::lock_guard lock(pauses().mutex);
        if (--pauses().count == 0)
            std::atomic_ref<std::int32_t>(*mControl).store(pauses().kept);
    }
    ModuleLoadingPaused(const ModuleLoadingPaused&) = delete;
    ModuleLoadingPaused& operator=(const ModuleLoadingPaused&) = delete;

private:
    struct Pauses
    {
        std::mutex mutex;
        int count = 0;
        std::int32_t kept = 0;
    };
    static Pauses& pauses()
    {
        static Pauses shared;
        return shared;
    }

    std::int32_t* mControl = nullptr;
};

Tarn::ErrorStatus wblockObjects(KoDbDatabase& source, KoDbDatabase*& output, const KoArray<KoDbObjectId>& ids,
                                const KoGePoint3d& basePoint, bool outputExists, KoDb::DuplicateRecordCloning rule)
{
    KoDbImpDatabase& from = *KoDbImpDatabase::of(&source);
    if (wblockRunning(source))
        return Tarn::eInvalidInput;
    if (ids.length() > 0 && ids[0].database() != &source)
        return Tarn::eWrongDatabase;
    KoDbIdMapping idMap;
    if (outputExists) {
        if (rule != KoDb::kDupIgnore && rule != KoDb::kDupReplace && rule != KoDb::kDupMangleName &&
            rule != KoDb::kDupUnmangleName)
            return Tarn::eInvalidInput;
        idMap.imp()->rule = rule;
    }
    // An exception of the host's before the clone is translated takes the clone back, and a new output is not
    // made; one after leaves an existing output with the objects. Either goes on afterwards.
    kodb::HeldForOperation held;
    KoDbDatabase* created = nullptr;
    KoDbDatabase* target = outputExists ? output : nullptr;
    WblockUnderWay underWay(source, idMap, target, !outputExists);
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        const ModuleLoadingPaused paused;
        status = runWblockEngine(source, idMap, target, false, outputExists);
    }
    if (!outputExists)
        created = target;
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    KoDbObjectId space;
    if (status == Tarn::eOk) {
        if (events)
            events->sendBeginWblock(target, &source, basePoint);
        KoDbIdPair pair(from.modelSpaceId(), KoDbObjectId(), false, false, false);
        if (!idMap.compute(pair) || pair.value().isNull())
            status = Tarn::eNullObjectId;
        space = pair.value();
    }
    {
        KoDbObjectPointer<KoDbObject> model;
        if (status == Tarn::eOk)
            status = model.open(space, KoDb::kForWrite, true);
        for (int at = 0; status == Tarn::eOk && !held.holds() && at < ids.length(); ++at) {
            // A viewport keeps no window data of its own here: its window and number are the host's.
            status = ids[at].database() != &source ? Tarn::eWrongDatabase : cloneEntityInto(*model, ids[at], idMap);
        }
    }
    if (status == Tarn::eOk && held.holds())
        status = Tarn::eVetoed;
    if (status == Tarn::eOk) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const bool paper =
            host && host->workingDatabase() == &source && !source.tilemode() && !from.paperSpaceId().isNull();
        status = endWblockClone(source, idMap, *target, true, basePoint, !paper, &ids, space);
        if (status == Tarn::eOk)
            status = copyDrawOrder(source, from.modelSpaceId(), idMap, space);
    } else {
        if (events && target)
            events->sendAbortWblock(target);
        from.abortDeepClone(idMap);
    }
    underWay.dismiss();
    setActiveWblockMap(&source, nullptr);
    if (target)
        setActiveWblockMap(target, nullptr);
    if (!outputExists) {
        if (status == Tarn::eOk && held.holds())
            status = Tarn::eVetoed;
        output = status == Tarn::eOk ? created : nullptr;
        if (status != Tarn::eOk)
            delete created;
    }
    held.rethrow();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::wblock(KoDbDatabase*& output, const KoArray<KoDbObjectId>& ids,
                                       const KoGePoint3d& basePoint)
{
    output = nullptr;
    return wblockObjects(*this, output, ids, basePoint, false, KoDb::kDupNotApplicable);
}

Tarn::ErrorStatus KoDbDatabase::wblock(KoDbDatabase* output, const KoArray<KoDbObjectId>& ids,
                                       const KoGePoint3d& basePoint, KoDb::DuplicateRecordCloning rule)
{
    if (!output || output == this)
        return Tarn::eInvalidInput;
    return wblockObjects(*this, output, ids, basePoint, true, rule);
}

bool kodbWholeDatabaseWblockInProgress()
{
    return gWholeWblock;
}

bool kodb::partialNamedWblockInProgress()
{
    return kodbNamedWblockInProgress() && !kodbWholeDatabaseWblockInProgress();
}
