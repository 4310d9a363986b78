// The viewport's record in the viewport-entity table: its place, on and off, what a close does to it, and the
// records of paper space that a new drawing, a read and the layouts give.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "symbols/views/side_records.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// An object to read from: opened here, or the one that the caller holds open for write already (a table being
// filled, a record just added).
class ReadAccess
{
public:
    explicit ReadAccess(KoDbObjectId id)
    {
        mStatus = kodbOpenKoDbObject(mObject, id, KoDb::kForRead, true);
        if (mStatus == Tarn::eOk)
            mOpened = true;
        else if (mStatus != Tarn::eWasOpenForWrite || id.stub()->getObject(mObject) != Tarn::eOk)
            mObject = nullptr;
    }
    ~ReadAccess()
    {
        if (mOpened)
            (void)mObject->close();
    }
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;

    KoDbObject* object() const { return mObject; }

private:
    KoDbObject* mObject = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mOpened = false;
};

} // namespace

std::int32_t KoDbImpViewport::vxIndex() const
{
    if (vxRecord.isNull() || !vxRecord.isValid())
        return 0;
    // The table that owns the record numbers it: each layout keeps a table of its own.
    KoDbObjectId tableId;
    {
        const ReadAccess record(vxRecord);
        if (!KoDbVXTableRecord::cast(record.object()))
            return 0;
        tableId = record.object()->ownerId();
    }
    if (tableId.isNull() || !tableId.isValid())
        return 0;
    const ReadAccess access(tableId);
    const auto* table = KoDbVXTable::cast(access.object());
    if (!table)
        return 0;
    KoDbVXTableIterator* iterator = nullptr;
    if (table->newIterator(iterator, true, false) != Tarn::eOk)
        return 0;
    std::int32_t place = 0;
    std::int32_t found = 0;
    for (; !iterator->done(); iterator->step(), ++place) {
        KoDbObjectId id;
        if (iterator->getRecordId(id) == Tarn::eOk && id == vxRecord) {
            found = place;
            break;
        }
    }
    delete iterator;
    return found;
}

void KoDbImpViewport::setVXTableRecordId(KoDbObjectId id)
{
    viewport()->assertWriteEnabled();
    vxRecord = id;
    setStatus(kodb::kVpPaperSpace, vxIndex() == 1);
}

bool KoDbImpViewport::isPaperSpaceViewport() const
{
    return hasStatus(kodb::kVpPaperSpace) || vxIndex() == 1;
}

// Status

bool KoDbViewport::isOn() const
{
    const KoDbObjectId recordId = viewportImp()->vxRecord;
    if (recordId.isNull() || !recordId.isValid() || recordId.isErased())
        return false;
    KoDbObjectPointer<KoDbVXTableRecord> record(recordId, KoDb::kForRead);
    return record.status() == Tarn::eOk && record->isOn();
}

namespace {

// The block of the database's current paper space.
KoDbObjectId currentPaperSpace(const KoDbDatabase* database)
{
    return database ? database->imp()->header().filedObject(KoDbHeader::FiledObject::kPaperSpace) : KoDbObjectId::kNull;
}

// The layout of the viewport's block rebuilds its list of viewports.
void updateLayoutViewportArray(const KoDbViewport& viewport)
{
    // The block is often open for write while its entities close: its layout is read without an open.
    KoDbObject* owner = nullptr;
    const KoDbObjectId ownerId = viewport.ownerId();
    if (ownerId.isNull() || !ownerId.isValid() || ownerId.stub()->getObject(owner) != Tarn::eOk)
        return;
    const auto* block = KoDbBlockTableRecord::cast(owner);
    if (!block || block->getLayoutId().isNull())
        return;
    KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForWrite);
    if (layout.status() != Tarn::eOk)
        return;
    KoDbImpLayout* imp = layout->layoutImp();
    // Only the layout shown on the sheet works with the drawing's own table; another keeps what it has.
    if (imp->getVXTable().isNull() && viewport.database() && ownerId == currentPaperSpace(viewport.database()))
        imp->setVXTable(KoDbVXTable::tableIdIn(*viewport.database()));
    imp->rebuildViewportList();
}

// Gives a viewport of the current paper space its record in the viewport-entity table, with its status word as
// the flags of the paper-space viewport's creation. The first record of an empty table is the place that no
// viewport takes; the next belongs to the layout's own viewport, which is made when the table was empty and the
// viewport is not that one itself.
Tarn::ErrorStatus addRecordFor(KoDbViewport& viewport, std::uint32_t flags)
{
    KoDbDatabase* database = viewport.database();
    // A drawing without a viewport-entity table numbers no viewports.
    const KoDbObjectId tableId = KoDbVXTable::tableIdIn(*database);
    if (tableId.isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbVXTable> table(tableId, KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    KoDbVXTableIterator* iterator = nullptr;
    if (table->newIterator(iterator, true, false) != Tarn::eOk)
        return Tarn::eNullIterator;
    const bool empty = iterator->done();
    delete iterator;
    if (empty) {
        auto* first = new KoDbVXTableRecord;
        first->setIsOn(false);
        const Tarn::ErrorStatus added = table->add(first);
        if (added != Tarn::eOk) {
            delete first;
            return added;
        }
        (void)first->close();
    }
    const bool layoutsOwn = (flags & kodb::kVpPaperSpace) != 0;
    if (layoutsOwn || empty) {
        const Tarn::ErrorStatus made =
            kodb::createPSVport(database, layoutsOwn ? &viewport : nullptr, table.object(), flags);
        if (made != Tarn::eOk || layoutsOwn)
            return made;
    }
    KoDbImpViewport& v = *viewport.viewportImp();
    auto* record = new KoDbVXTableRecord;
    record->setViewportId(viewport.objectId());
    record->setIsOn(!v.hasStatus(kodb::kVpOff));
    KoDbObjectId id;
    const Tarn::ErrorStatus added = table->add(id, record);
    if (added != Tarn::eOk) {
        delete record;
        return added;
    }
    (void)record->close();
    v.vxRecord = id;
    return Tarn::eOk;
}

// The database's current paper-space block for appending, also when it is open for write already.
class PaperSpaceForAppend
{
public:
    explicit PaperSpaceForAppend(KoDbDatabase& database)
    {
        const KoDbObjectId id = currentPaperSpace(&database);
        mStatus = kodbOpenKoDbObject(mBlock, id, KoDb::kForWrite);
        KoDbObject* held = nullptr;
        if (mStatus == Tarn::eWasOpenForWrite && id.stub()->getObject(held) == Tarn::eOk) {
            // Borrowed from the caller that holds it for write.
            mBlock = KoDbBlockTableRecord::cast(held);
            mStatus = mBlock ? Tarn::eOk : Tarn::eNotThatKindOfClass;
        } else if (mStatus == Tarn::eOk) {
            mOpened = true;
        }
    }
    ~PaperSpaceForAppend()
    {
        if (mOpened)
            (void)static_cast<KoDbObject*>(mBlock)->close();
    }
    PaperSpaceForAppend(const PaperSpaceForAppend&) = delete;
    PaperSpaceForAppend& operator=(const PaperSpaceForAppend&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    KoDbBlockTableRecord* block() const { return mBlock; }

private:
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDbBlockTableRecord* mBlock = nullptr;
    bool mOpened = false;
};

// A record made before the viewport it stands for, while a drawing is read, and the drawing it belongs to: the
// next creation gives it its viewport. One such creation waits at a time.
struct PendingPaperSpaceRecord
{
    KoDbObjectId record;
    KoDbDatabase* database = nullptr;
};
// Thread rule: each thread's own, as the read that leaves a record waiting gives it its viewport on its thread.
thread_local PendingPaperSpaceRecord gPendingPaperSpaceRecord;

// The layout's own viewport shows the whole sheet: the limits of paper space, with a view tall enough for the
// document window's proportions.
KoDbViewport* newSheetViewport(KoDbDatabase& database)
{
    const KoGePoint2d low = database.plimmin();
    const KoGePoint2d high = database.plimmax();
    const double width = high.x - low.x;
    const double height = high.y - low.y;
    const double ratio = getGlobalsOf(&database)->paperSpaceViewRatio();
    auto* sheet = new KoDbViewport;
    sheet->setDatabaseDefaults(&database);
    KoDbImpViewport& v = *sheet->viewportImp();
    const KoGePoint2d middle((low.x + high.x) / 2.0, (low.y + high.y) / 2.0);
    v.center = KoGePoint3d(middle.x, middle.y, 0.0);
    v.width = width;
    v.height = height;
    v.setStatus(kodb::kVpPerspective | kodb::kVpFrontClip | kodb::kVpBackClip | kodb::kVpUcsFollow |
                    kodb::kVpFrontClipNotAtEye | kodb::kVpGrid,
                false);
    v.setStatus(kodb::kVpUcsIconVisible, true);
    v.lensLength = 50.0;
    v.twistAngle = 0.0;
    v.frontClip = 0.0;
    v.backClip = 0.0;
    v.viewTarget = KoGePoint3d::kOrigin;
    v.viewDirection = KoGeVector3d::kZAxis;
    v.viewHeight = ratio > 0.0 ? std::max(width / ratio, height) : height;
    v.viewCenter = middle;
    (void)sheet->setLayer(database.layerZero());
    return sheet;
}

Tarn::ErrorStatus switchOn(KoDbViewport& viewport, bool on)
{
    KoDbImpViewport* v = viewport.viewportImp();
    if (!on && v->isPaperSpaceViewport())
        return Tarn::eNotApplicable;
    viewport.assertWriteEnabled();
    v->setStatus(kodb::kVpOff, !on);
    if (v->vxRecord.isNull()) {
        KoDbDatabase* database = viewport.database();
        if (!database)
            return Tarn::eNotInDatabase;
        if (viewport.ownerId() != currentPaperSpace(database))
            return Tarn::eNotInPaperspace;
        const Tarn::ErrorStatus made = addRecordFor(viewport, viewport.viewportImp()->status);
        if (made != Tarn::eOk)
            KODB_FATAL(made);
    }
    KoDbObjectPointer<KoDbVXTableRecord> record(v->vxRecord, KoDb::kForWrite);
    if (record.status() != Tarn::eOk)
        return record.status();
    if (record->isOn() == on)
        return Tarn::eOk;
    record->setIsOn(on);
    (void)record.close();
    // The host shows a viewport that is on and hides one that is off.
    (void)(on ? v->updateActiveStatus() : v->removeWindow());
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbViewport::setOn()
{
    return switchOn(*this, true);
}

Tarn::ErrorStatus KoDbViewport::setOff()
{
    return switchOn(*this, false);
}

namespace {

// A new viewport of a layout that is not the current one is numbered by that layout's own viewport-entity table,
// when the layout has one, and joins that layout's list of viewports.
void addRecordInOwnLayout(KoDbViewport& viewport)
{
    KoDbObject* owner = nullptr;
    const KoDbObjectId ownerId = viewport.ownerId();
    if (ownerId.isNull() || !ownerId.isValid() || ownerId.stub()->getObject(owner) != Tarn::eOk)
        return;
    const auto* block = KoDbBlockTableRecord::cast(owner);
    if (!block || block->getLayoutId().isNull())
        return;
    KoDbObjectId tableId;
    {
        KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForRead);
        if (layout.status() != Tarn::eOk)
            return;
        tableId = layout->layoutImp()->getVXTable();
    }
    if (tableId.isNull())
        return;
    KoDbObjectPointer<KoDbVXTable> table(tableId, KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return;
    KoDbImpViewport& v = *viewport.viewportImp();
    auto* record = new KoDbVXTableRecord;
    record->setViewportId(viewport.objectId());
    record->setIsOn(!v.hasStatus(kodb::kVpOff));
    KoDbObjectId id;
    if (table->add(id, record) != Tarn::eOk) {
        delete record;
        return;
    }
    (void)record->close();
    (void)table.close();
    v.vxRecord = id;
    updateLayoutViewportArray(viewport);
}

// What the close of a viewport does to the records, the clip entity and the window beside it.
void closeAlongside(KoDbViewport& viewport)
{
    KoDbImpViewport& v = *viewport.viewportImp();
    if (v.isUndoingErased()) {
        kodb::dropViewAssociations(viewport);
        // Its backgrounds, current and previous, leave the drawing's background dictionary.
        (void)v.previousBackgrounds.load(viewport);
        for (const KoDbObjectId background :
             {v.background, v.previousBackgrounds.slots[0], v.previousBackgrounds.slots[1],
              v.previousBackgrounds.slots[2], v.previousBackgrounds.slots[3]})
            if (background.isValid())
                kodb::removeFromBackgroundDictionary(viewport.database(), background);
        // The number is the record's place in its table, which it loses when it is erased.
        const std::int32_t number = v.vxRecord.isNull() ? 0 : v.vxIndex();
        if (!v.vxRecord.isNull() && v.vxRecord.isValid() && !v.vxRecord.isErased()) {
            KoDbObjectPointer<KoDbVXTableRecord> record(v.vxRecord, KoDb::kForWrite);
            if (record.status() != Tarn::eOk || record->erase() != Tarn::eOk)
                KODB_FATAL(u"the record of an erased viewport cannot be erased");
        }
        updateLayoutViewportArray(viewport);
        if (number > 0)
            v.handOverWindow(number);
        // The entity that clipped the viewport goes with it, unless it was given to another viewport meanwhile.
        if (!v.clipEntity.isNull() && v.clipEntity.isValid() && !v.clipEntity.isErased()) {
            KoDbObjectPointer<KoDbEntity> clip(v.clipEntity, KoDb::kForWrite);
            if (clip.status() == Tarn::eOk && clip->hasPersistentReactor(viewport.objectId()))
                (void)clip->erase(true);
        }
        return;
    }
    if (v.isUndoingLive()) {
        if (!v.vxRecord.isNull() && v.vxRecord.isValid() && v.vxRecord.isErased()) {
            KoDbObjectPointer<KoDbVXTableRecord> record(v.vxRecord, KoDb::kForWrite, true);
            if (record.status() == Tarn::eOk)
                (void)record->erase(false);
        }
        updateLayoutViewportArray(viewport);
        if (!v.clipEntity.isNull() && v.clipEntity.isValid() && v.clipEntity.isErased()) {
            KoDbObjectPointer<KoDbEntity> clip(v.clipEntity, KoDb::kForWrite, true);
            if (clip.status() == Tarn::eOk)
                (void)clip->erase(false);
        }
        return;
    }
    if (viewport.isWriteEnabled() && v.isNewObject() && viewport.ownerId() == currentPaperSpace(viewport.database())) {
        if (v.vxRecord.isNull() && addRecordFor(viewport, v.status) != Tarn::eOk)
            KODB_FATAL(u"a new viewport of paper space gets no record");
        if (v.hasStatus(kodb::kVpOnLater)) {
            v.setOnForLater(false);
            KoDbObjectPointer<KoDbVXTableRecord> record(v.vxRecord, KoDb::kForWrite);
            if (record.status() == Tarn::eOk)
                record->setIsOn(true);
        }
        v.setPaperSpace(false);
        if (v.hasStatus(kodb::kVpActive)) {
            v.setIsActive(false);
            viewport.database()->imp()->header().setFiledObject(KoDbHeader::FiledObject::kTopViewport, v.vxRecord);
        }
        v.setFilingInProgress(false);
        updateLayoutViewportArray(viewport);
    } else if (viewport.isWriteEnabled() && v.isNewObject() && v.vxRecord.isNull()) {
        addRecordInOwnLayout(viewport);
    }
    // A rectangle that moved or changed size goes to the host's window.
    if (v.hasStatus(kodb::kVpSheetChanged))
        (void)v.updateActiveStatus();
}

} // namespace

Tarn::ErrorStatus KoDbViewport::subClose()
{
    KoDbImpViewport& v = *viewportImp();
    v.keepNewAnnotationScale();
    // The registration of the clip entity is renewed; an erased viewport or clip entity has let go of it.
    if (!v.clipEntity.isNull() && !v.clipEntity.isErased() && !isErased())
        v.registerClip();
    // A viewport of a layout that is not shown has nothing for the host to redraw.
    if (database() && isWriteEnabled() && ownerId() != currentPaperSpace(database()) && !ownerId().isNull()) {
        KoDbObject* owner = nullptr;
        const auto* block =
            ownerId().stub()->getObject(owner) == Tarn::eOk ? KoDbBlockTableRecord::cast(owner) : nullptr;
        if (block && block->isLayout())
            recordGraphicsModified(false);
    }
    const Tarn::ErrorStatus status = KoDbEntity::subClose();
    (void)viewportImp()->processClose();
    if (status != Tarn::eOk || isNotifyEnabled() || !database())
        return status;
    closeAlongside(*this);
    v.announceAnnotationScale();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpViewport::xlateReferences(const KoDbIdMapping&)
{
    if (vxRecord.isNull())
        return Tarn::eOk;
    // An id that names an object of another class is no record of this viewport either.
    KoDbVXTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, vxRecord, KoDb::kForRead, true);
    if (opened != Tarn::eOk && opened != Tarn::eNotThatKindOfClass)
        return Tarn::eOk;
    const bool namesThis = record && record->viewportId() == viewport()->objectId();
    const bool recordOn = record && record->isOn();
    if (record && record->close() != Tarn::eOk)
        KODB_FATAL(u"a record of the viewport-entity table does not close");
    if (namesThis)
        return Tarn::eOk;
    vxRecord = KoDbObjectId::kNull;
    // Turning on outside the current paper space fails; the clone then simply has no record yet.
    if (recordOn)
        (void)viewport()->setOn();
    return Tarn::eOk;
}

namespace kodb {

Tarn::ErrorStatus createPSVport(KoDbDatabase* database, KoDbViewport* viewport, KoDbVXTable* table, std::uint32_t flags)
{
    PendingPaperSpaceRecord& pending = gPendingPaperSpaceRecord;
    if ((flags & kPsvResetPending) != 0) {
        pending = {};
        return Tarn::eOk;
    }
    const bool completesPending = !pending.record.isNull();
    if (!database) {
        if (!completesPending)
            return Tarn::eOk;
        database = pending.database;
    }
    // While a drawing is read, its sheet viewport comes later: only the record is made now.
    const bool deferred = !viewport && !completesPending && (flags & kVpFiling) != 0;
    KoDbViewport* made = nullptr;
    if (!viewport && !deferred) {
        made = newSheetViewport(*database);
        PaperSpaceForAppend paperSpace(*database);
        KoDbObjectId madeId;
        Tarn::ErrorStatus appended = paperSpace.status();
        if (appended == Tarn::eOk)
            appended = paperSpace.block()->appendKoDbEntity(madeId, made);
        if (appended != Tarn::eOk) {
            delete made;
            pending = {};
            return appended;
        }
        viewport = made;
    }
    KoDbObjectId recordId;
    KoDbVXTableRecord* record = nullptr;
    if (!completesPending) {
        std::unique_ptr<KoDbObjectPointer<KoDbVXTable>> opened;
        if (!table) {
            opened =
                std::make_unique<KoDbObjectPointer<KoDbVXTable>>(KoDbVXTable::tableIdIn(*database), KoDb::kForWrite);
            if (opened->status() != Tarn::eOk)
                return opened->status();
            table = opened->object();
        }
        record = new KoDbVXTableRecord;
        record->setViewportId(viewport ? viewport->objectId() : KoDbObjectId::kNull);
        record->setIsOn(true);
        const Tarn::ErrorStatus added = table->add(recordId, record);
        if (added != Tarn::eOk) {
            delete record;
            return added;
        }
        if (deferred)
            pending = {recordId, database};
    } else {
        KoDbVXTableRecord* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, pending.record, KoDb::kForWrite);
        record = opened == Tarn::eOk ? object : nullptr;
        if (!record) {
            if (opened == Tarn::eOk)
                (void)object->close();
            pending = {};
            return opened == Tarn::eOk ? Tarn::eNotThatKindOfClass : opened;
        }
        record->setViewportId(viewport ? viewport->objectId() : KoDbObjectId::kNull);
        recordId = pending.record;
        pending = {};
    }
    if (record->close() != Tarn::eOk)
        KODB_FATAL(u"a record of the viewport-entity table does not close");
    if (viewport)
        viewport->viewportImp()->setVXTableRecordId(recordId);
    if (made)
        return made->close();
    return Tarn::eOk;
}

Tarn::ErrorStatus makePaperSpaceViewport(KoDbDatabase& database, KoDbObjectId block, KoDbObjectId vxRecord,
                                         KoDbObjectId& viewportId)
{
    viewportId = KoDbObjectId::kNull;
    auto* viewport = new KoDbViewport;
    viewport->setDatabaseDefaults(&database);
    KoDbImpViewport& v = *viewport->viewportImp();
    v.status = 0;
    v.vxRecord = vxRecord;
    v.center = KoGePoint3d(6.0, 4.5, 0.0);
    v.width = 12.0;
    v.height = 9.0;
    KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
    if (owner.status() != Tarn::eOk) {
        delete viewport;
        return owner.status();
    }
    const Tarn::ErrorStatus appended = owner->appendKoDbEntity(viewportId, viewport);
    if (appended != Tarn::eOk) {
        delete viewport;
        return appended;
    }
    if (const KoDbObjectId scale = database.cannoscaleId(); !scale.isNull())
        (void)viewport->setAnnotationScale(scale);
    return viewport->close();
}

} // namespace kodb

namespace kodb {

Tarn::ErrorStatus viewportsOf(KoDbDatabase& database, bool includeSheets, KoArray<KoDbObjectId>& ids)
{
    const int before = ids.length();
    std::vector<KoDbObjectId> blocks;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
        if (layouts.status() != Tarn::eOk)
            return Tarn::eOk;
        std::unique_ptr<KoDbDictionaryIterator> entries(layouts->newIterator());
        for (; entries && !entries->done(); entries->next()) {
            KoDbObjectPointer<KoDbLayout> layout(entries->objectId(), KoDb::kForRead);
            if (layout.status() == Tarn::eOk)
                blocks.push_back(layout->getBlockTableRecordId());
        }
    }
    for (const KoDbObjectId blockId : blocks) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            continue;
        KoDbBlockTableRecordIterator* iterator = nullptr;
        if (const Tarn::ErrorStatus walked = block->newIterator(iterator); walked != Tarn::eOk) {
            // A layout that cannot be walked for want of memory would go missing from the list.
            if (walked != Tarn::eOutOfMemory)
                continue;
            ids.setLogicalLength(before);
            return walked;
        }
        std::unique_ptr<KoDbBlockTableRecordIterator> walk(iterator);
        // The first viewport of a layout is its sheet.
        bool first = true;
        for (; !walk->done(); walk->step()) {
            KoDbObjectId id;
            if (walk->getEntityId(id) != Tarn::eOk || !id.isValid() ||
                !id.objectClass()->isDerivedFrom(KoDbViewport::desc()))
                continue;
            if ((!first || includeSheets) && ids.append(id) < 0) {
                ids.setLogicalLength(before);
                return Tarn::eOutOfMemory;
            }
            first = false;
        }
    }
    return Tarn::eOk;
}

} // namespace kodb

namespace kodb {

namespace {

// Each record of the table that names a viewport tells the viewport which record is its own.
void linkViewportsToRecords(KoDbObjectId tableId)
{
    std::vector<std::pair<KoDbObjectId, KoDbObjectId>> links;
    {
        KoDbObjectPointer<KoDbVXTable> table(tableId, KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return;
        KoDbVXTableIterator* iterator = nullptr;
        if (table->newIterator(iterator) != Tarn::eOk)
            return;
        for (; !iterator->done(); iterator->step()) {
            KoDbVXTableRecord* record = nullptr;
            if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            links.emplace_back(record->viewportId(), record->objectId());
            (void)record->close();
        }
        delete iterator;
    }
    std::int32_t place = 0;
    for (const auto& [viewportId, recordId] : links) {
        ++place;
        if (viewportId.isNull() || !viewportId.isValid())
            continue;
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        if (viewport.status() != Tarn::eOk)
            continue;
        KoDbImpViewport& v = *viewport->viewportImp();
        v.vxRecord = recordId;
        v.setStatus(kVpPaperSpace, place == 2);
    }
}

// A record for a viewport at the end of the table.
void addRecord(KoDbVXTable& table, KoDbObjectId viewportId, bool on)
{
    auto* record = new KoDbVXTableRecord;
    record->setViewportId(viewportId);
    record->setIsOn(on);
    if (table.add(record) != Tarn::eOk) {
        delete record;
        return;
    }
    (void)record->close();
}

// The viewport-entity table that a drawing file holds without naming it in its header (files from version 24 on
// do not), found by its class; the file keeps its objects' classes, so nothing is read for the search. Of several
// (as files of earlier saves may hold) the newest, the one last in handle order, is the one that was in use.
KoDbObjectId filedVXTable(KoDbDatabase& database)
{
    KoDbObjectId found;
    // Objects of one class mostly follow one another: the answer for the class last asked about is kept.
    const KoRxClass* asked = nullptr;
    bool isTable = false;
    KoDbHandleTableIterator iterator(database.imp()->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step()) {
        const KoDbObjectId id(iterator.stub());
        if (id.isErased())
            continue;
        if (const KoRxClass* objectClass = id.objectClass(); objectClass != asked) {
            asked = objectClass;
            isTable = objectClass->isDerivedFrom(KoDbVXTable::desc());
        }
        if (isTable)
            found = id;
    }
    return found;
}

} // namespace

namespace {

/// The viewports of a paper space, or only those that no record of a table numbers yet.
std::vector<KoDbObjectId> paperViewports(KoDbObjectId paper, bool unnumberedOnly)
{
    std::vector<KoDbObjectId> found;
    KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (block.status() != Tarn::eOk || block->newIterator(iterator) != Tarn::eOk)
        return found;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) != Tarn::eOk || !id.isValid() ||
            !id.objectClass()->isDerivedFrom(KoDbViewport::desc()))
            continue;
        if (unnumberedOnly) {
            KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
            if (viewport.status() != Tarn::eOk || !viewport->viewportImp()->vxTableRecord().isNull())
                continue;
        }
        found.push_back(id);
    }
    delete iterator;
    return found;
}

/// The table that a drawing brought numbers its viewports again; viewports that it does not name (as after an
/// exchange read) get records behind the others.
void renumberWithTable(KoDbObjectId paper, KoDbObjectId tableId, KoDbObjectId layoutId)
{
    linkViewportsToRecords(tableId);
    const std::vector<KoDbObjectId> unnumbered = paperViewports(paper, true);
    if (!unnumbered.empty()) {
        KoDbObjectPointer<KoDbVXTable> table(tableId, KoDb::kForWrite);
        if (table.status() == Tarn::eOk) {
            KoDbVXTableIterator* iterator = nullptr;
            bool empty = true;
            if (table->newIterator(iterator) == Tarn::eOk) {
                empty = iterator->done();
                delete iterator;
            }
            if (empty)
                addRecord(*table.object(), KoDbObjectId::kNull, false);
            for (const KoDbObjectId id : unnumbered) {
                KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
                if (viewport.status() == Tarn::eOk)
                    addRecord(*table.object(), id, !viewport->viewportImp()->hasStatus(kVpOff));
            }
        }
        (void)table.close();
        linkViewportsToRecords(tableId);
    }
    KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForWrite);
    if (layout.status() == Tarn::eOk) {
        layout->layoutImp()->setVXTable(tableId);
        layout->layoutImp()->rebuildViewportList();
    }
}

/// A new table for the layout's viewports: the first place belongs to no viewport, and the first viewport that
/// opens becomes the active one where the layout has none.
Tarn::ErrorStatus newVXTable(KoDbHeader& header, KoDbObjectId layoutId, const std::vector<KoDbObjectId>& viewports,
                             KoDbObjectId active)
{
    auto* table = new KoDbVXTable;
    KoDbObjectId tableId;
    Tarn::ErrorStatus status = header.setVXTable(tableId, table);
    if (status != Tarn::eOk) {
        if (table->objectId().isNull())
            delete table;
        return status;
    }
    KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForWrite);
    if (layout.status() != Tarn::eOk) {
        (void)table->close();
        return layout.status();
    }
    KoDbImpLayout& imp = *layout->layoutImp();
    imp.setVXTable(tableId);
    if (!active.isValid())
        active = KoDbObjectId::kNull;
    addRecord(*table, KoDbObjectId::kNull, false);
    for (const KoDbObjectId id : viewports) {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
        if (viewport.status() != Tarn::eOk)
            continue;
        if (active.isNull()) {
            active = id;
            imp.setActiveViewport(id);
        }
        addRecord(*table, id, !viewport->viewportImp()->hasStatus(kVpOff));
    }
    (void)table->close();
    imp.rebuildViewportList();
    (void)layout.close();
    linkViewportsToRecords(tableId);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus setupPaperSpaceVXTable(KoDbDatabase& database)
{
    KoDbHeader& header = database.imp()->header();
    const KoDbObjectId paper = header.filedObject(KoDbHeader::FiledObject::kPaperSpace);
    KoDbObjectId layoutId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return Tarn::eOk;
        layoutId = block->getLayoutId();
    }
    if (layoutId.isNull())
        return Tarn::eOk;
    KoDbObjectId existing = header.filedObject(KoDbHeader::FiledObject::kViewportEntityTable);
    // The table read with the drawing numbers its viewports again; another one would leave it behind unowned.
    if (existing.isNull()) {
        if (KoDbObjectId filed = filedVXTable(database); !filed.isNull() && header.setVXTable(filed) == Tarn::eOk)
            existing = filed;
    }
    if (!existing.isNull()) {
        renumberWithTable(paper, existing, layoutId);
        return Tarn::eOk;
    }
    std::vector<KoDbObjectId> viewports;
    KoDbObjectId active;
    {
        KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForRead);
        if (layout.status() != Tarn::eOk)
            return layout.status();
        viewports = layout->layoutImp()->viewports;
        active = layout->layoutImp()->getActiveViewport();
    }
    if (viewports.empty())
        viewports = paperViewports(paper, false);
    // A paper space without viewports needs no table to number them.
    if (viewports.empty())
        return Tarn::eOk;
    return newVXTable(header, layoutId, viewports, active);
}

} // namespace kodb
