#include <kodb/objects/layouts/layout.h>
#include <kodb/storage/container/format_versions.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/interop/bitmap_header.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/views/ucs_plane.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "foundation/strings/text_copy.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "operations/cloning/id_mapping_imp.h"
#include <kodb/database/header/header.h>

#include <limits>

KORX_CONS_DEFINE_MEMBERS(KoDbLayout, KoDbPlotSettings, .drawingVersion = KoDb::kZsf2000, .maintenanceVersion = 42,
                         .proxyFlags = 0, .ztxName = u"LAYOUT", .appName = u"Plexibase Classes")

namespace kodb {

UcsValue::UcsValue() : mPlane(std::make_unique<KoDbUcsPlane>()) {}

UcsValue::UcsValue(const UcsValue& other) : mPlane(std::make_unique<KoDbUcsPlane>(*other.mPlane)) {}

UcsValue& UcsValue::operator=(const UcsValue& other)
{
    *mPlane = *other.mPlane;
    return *this;
}

UcsValue::~UcsValue() = default;

spstuff psps;
spstuff msps;

bool isModelSpaceBlock(KoDbObjectId block)
{
    KoDbDatabase* database = block.database();
    return database && !block.isNull() &&
           database->imp()->header().filedObject(KoDbHeader::FiledObject::kModelSpace) == block;
}

} // namespace kodb

kodb::spstuff* KoDbGlobals::GetModelPaperStateAlias() const
{
    return mModelPaperState ? mModelPaperState : &kodb::msps;
}

namespace {} // namespace

KoDbImpLayout::KoDbImpLayout(KoDbLayout* owner) : KoDbImpPlotSettings(owner, false) {}

KoDbLayout* KoDbImpLayout::layout() const
{
    return static_cast<KoDbLayout*>(publicObject());
}

KoDbLayout::KoDbLayout() : KoDbPlotSettings(new KoDbImpLayout(this)) {}

KoDbLayout::~KoDbLayout() = default;

KoDbImpLayout* KoDbLayout::layoutImp() const
{
    return static_cast<KoDbImpLayout*>(imp());
}

Tarn::ErrorStatus KoDbLayout::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kLayout{
        0x4A756F5F, 0xCBA4, 0x428B, {0xB1, 0x7F, 0xAF, 0x80, 0xC0, 0xC8, 0x50, 0x2D}};
    if (!classId)
        return Tarn::eNullPtr;
    *classId = kLayout;
    return Tarn::eOk;
}

// Identity and place

KoDbObjectId KoDbLayout::getBlockTableRecordId() const
{
    return layoutImp()->block;
}

Tarn::ErrorStatus KoDbLayout::setBlockTableRecordId(KoDbObjectId id)
{
    assertWriteEnabled();
    layoutImp()->block = id;
    return Tarn::eOk;
}

const char16_t* KoDbLayout::getLayoutName() const
{
    return kodb::textOrNull(layoutImp()->name);
}

Tarn::ErrorStatus KoDbLayout::getLayoutName(char16_t*& name) const
{
    name = kodb::newTextCopy(getLayoutName());
    return Tarn::eOk;
}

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
    while (!normalised.empty() && normalised.back() == u' ')
        normalised.pop_back();
    std::size_t first = 0;
    while (first < normalised.size() && normalised[first] == u' ')
        ++first;
    normalised.erase(0, first);
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(normalised.c_str(), 0);
    if (valid != Tarn::eOk)
        return valid;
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

std::int32_t KoDbLayout::getTabOrder() const
{
    return layoutImp()->tabOrder;
}

void KoDbLayout::setTabOrder(std::int32_t order)
{
    assertWriteEnabled();
    layoutImp()->tabOrder = order;
}

bool KoDbLayout::getTabSelected() const
{
    return layoutImp()->tabSelected;
}

void KoDbLayout::setTabSelected(bool selected)
{
    layoutImp()->tabSelected = selected;
}

void KoDbImpLayout::setVXTable(KoDbObjectId id)
{
    layout()->assertWriteEnabled();
    vxTable = id;
}

void KoDbImpLayout::setActiveViewport(KoDbObjectId id)
{
    layout()->assertWriteEnabled();
    activeViewport = id;
}

Tarn::ErrorStatus KoDbLayout::addToLayoutDict(KoDbDatabase* database, KoDbObjectId blockTableRecordId)
{
    assertWriteEnabled();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = database->getLayoutDictionary(dictionary, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbImpLayout* imp = layoutImp();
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
    (void)dictionary->close();
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    (void)setBlockTableRecordId(blockTableRecordId);
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockTableRecordId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    return block->setLayoutId(id);
}

// Paper-space values

void KoDbLayout::getLimits(KoGePoint2d& lowerLeft, KoGePoint2d& upperRight) const
{
    lowerLeft = layoutImp()->limitsMin;
    upperRight = layoutImp()->limitsMax;
}

void KoDbLayout::getExtents(KoGePoint3d& minimum, KoGePoint3d& maximum) const
{
    minimum = layoutImp()->extentsMin;
    maximum = layoutImp()->extentsMax;
}

void KoDbImpLayout::saveLayoutSetvars()
{
    KoDbLayout* self = layout();
    KoDbDatabase* database = self->database();
    if (!database)
        return;
    self->assertWriteEnabled();
    psltscale = database->psltscale();
    plimcheck = database->plimcheck();
    insertionBase = database->pinsbase();
    limitsMin = database->plimmin();
    limitsMax = database->plimmax();
    *ucs = kodb::currentUcsOf(database, true);
    extentsMin = database->pextmin();
    extentsMax = database->pextmax();
}

void KoDbImpLayout::restoreLayoutSetvars() const
{
    KoDbDatabase* database = layout()->database();
    if (!database)
        return;
    (void)database->setPsltscale(psltscale);
    (void)database->setPlimcheck(plimcheck);
    (void)database->setPinsbase(insertionBase);
    (void)database->setPlimmin(limitsMin);
    (void)database->setPlimmax(limitsMax);
    (void)database->setPextmin(extentsMin);
    (void)database->setPextmax(extentsMax);
    (void)database->setPucsorg(ucs->origin());
    (void)database->setPucsxdir(ucs->xAxis());
    (void)database->setPucsydir(ucs->yAxis());
    (void)database->setPucsname(ucs->getUcsId());
    (void)database->setPelevation(ucs->elevation());
}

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
        if (!viewport.isNull() && viewport.isValid())
            found.push_back(viewport);
    }
    delete iterator;
    if (found != viewports) {
        layout()->assertWriteEnabled();
        viewports = std::move(found);
    }
}

KoArray<KoDbObjectId> KoDbLayout::getViewportArray() const
{
    KoArray<KoDbObjectId> ids;
    for (const KoDbObjectId id : layoutImp()->viewports)
        ids.append(id);
    return ids;
}

// Annotation visibility

bool KoDbLayout::annoAllVisible() const
{
    if (!database())
        return false;
    resbufPointer chain(xData(kodb::kAnnoAllVisibleApp));
    const resbuf* head = chain.get();
    return head && head->restype == 1001 && head->rbnext && head->rbnext->restype == 1070 &&
           head->rbnext->resval.rint != 0;
}

Tarn::ErrorStatus KoDbLayout::setAnnoAllVisible(bool on)
{
    assertWriteEnabled();
    if (!database())
        return Tarn::eOk;
    (void)registerAppID(database(), kodb::kAnnoAllVisibleApp);
    resbufPointer chain(on ? koutBuildList(1001, kodb::kAnnoAllVisibleApp, 1070, 1, 0)
                           : koutBuildList(1001, kodb::kAnnoAllVisibleApp, 0));
    return setXData(chain.get());
}

// Thumbnail

namespace {

// The bytes that a device-independent bitmap takes: header, colour table and image. False when the header is
// damaged or the size does not fit 32 bits.
bool bitmapSize(const kodb::platform::BitmapInfoHeader& header, std::uint64_t& size)
{
    if (header.size < kodb::platform::BitmapInfoHeader::kStoredSize || header.bitCount == 0 || header.bitCount > 32 ||
        header.width < 0)
        return false;
    std::uint64_t image = header.imageSize;
    if (image == 0) {
        // Rows are padded to whole 32-bit words; a negative height stores them from the top down.
        const std::uint64_t rowBits = static_cast<std::uint64_t>(header.width) * header.bitCount;
        const std::uint64_t row = (rowBits + 31) / 32 * 4;
        const std::int64_t height = header.height;
        image = row * static_cast<std::uint64_t>(height < 0 ? -height : height);
    }
    const std::uint64_t colours = header.bitCount <= 8 ? 4ull << header.bitCount : 0;
    size = header.size + colours + image;
    return size <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

} // namespace

Tarn::ErrorStatus KoDbLayout::setThumbnail(std::span<const std::uint8_t> bitmap)
{
    assertWriteEnabled();
    kodb::platform::BitmapInfoHeader header;
    std::uint64_t size = 0;
    if (!kodb::platform::BitmapInfoHeader::fromBytes(bitmap, header) || !bitmapSize(header, size) ||
        size > bitmap.size())
        return Tarn::eInvalidInput;
    return setBinaryData(kodb::kThumbnailKey, static_cast<std::int32_t>(size),
                         reinterpret_cast<const char*>(bitmap.data()));
}

Tarn::ErrorStatus KoDbLayout::getThumbnail(std::vector<std::uint8_t>& bitmap) const
{
    std::int32_t size = 0;
    char* data = nullptr;
    const Tarn::ErrorStatus status = getBinaryData(kodb::kThumbnailKey, size, data);
    if (status != Tarn::eOk)
        return status;
    bitmap.assign(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
    delete[] data;
    return Tarn::eOk;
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
    if (record->objectId().isNull()) {
        delete record;
        return status;
    }
    const Tarn::ErrorStatus closed = record->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace

Tarn::ErrorStatus KoDbLayout::initialize(KoDbObjectId* paperViewportId)
{
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eNoDatabase;
    KoDbImpLayout* imp = layoutImp();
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
    Tarn::ErrorStatus status = addVXRecord(*table, u"", false, none);
    if (status == Tarn::eOk)
        status = addVXRecord(*table, u"1", true, sheet);
    if (made)
        (void)made->close();
    opened.reset();
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId viewport;
    status = kodb::makePaperSpaceViewport(*db, imp->block, sheet, viewport);
    if (status != Tarn::eOk)
        return status;
    {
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
    const Tarn::ErrorStatus status = KoDbPlotSettings::subClose();
    if (status != Tarn::eOk)
        return status;
    KoDbImpLayout* imp = layoutImp();
    if (!imp->hasFlag(KoDbImpObject::kEraseToggled) || !database())
        return Tarn::eOk;
    const auto eraseTable = [](KoDbObjectId tableId, bool erasing) {
        if (tableId.isNull() || !tableId.isValid() || tableId.isErased() == erasing)
            return;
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
        if (!block.isNull() && block.isValid()) {
            KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
            if (record.status() == Tarn::eOk) {
                (void)record->setLayoutId(KoDbObjectId::kNull);
                const Tarn::ErrorStatus erased = record->erase();
                if (erased != Tarn::eOk)
                    KODB_FATAL(erased);
            }
        }
        imp->block = KoDbObjectId::kNull;
        eraseTable(imp->vxTable, true);
    } else {
        eraseTable(imp->vxTable, false);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayout::copyFrom(const KoRxObject* other)
{
    // A layout takes a whole layout; from a page set-up only the plot values.
    if (KoDbLayout::cast(other))
        return KoDbObject::copyFrom(other);
    return KoDbPlotSettings::copyFrom(other);
}

Tarn::ErrorStatus KoDbLayout::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                          bool isPrimary) const
{
    const Tarn::ErrorStatus status = KoDbPlotSettings::wblockClone(owner, clone, idMap, isPrimary);
    if (status != Tarn::eOk || !isPrimary)
        return status;
    const KoDbImpIdMapping& map = *idMap.imp();
    if (auto* copy = KoDbLayout::cast(clone);
        copy && copy != this && map.hasNamedCloneName && map.namedCloneId == objectId())
        copy->layoutImp()->name = map.namedCloneName;
    return status;
}

Tarn::ErrorStatus KoDbLayout::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbPlotSettings::audit(auditInfo);
    if (!auditInfo || auditInfo->auditPass() != KoDbAuditInfo::PASS2 || !database())
        return base;
    KoDbImpLayout* imp = layoutImp();
    if (!imp->block.isValid())
        return base != Tarn::eOk ? base : Tarn::eUnrecoverableErrors;
    if (base != Tarn::eOk)
        return base;
    KoDbHeader& header = database()->imp()->header();
    if (imp->block == header.filedObject(KoDbHeader::FiledObject::kModelSpace) ||
        imp->block == header.filedObject(KoDbHeader::FiledObject::kPaperSpace))
        return Tarn::eOk;
    KoDbObjectPointer<KoDbDictionary> layouts(database()->layoutDictionaryId(), KoDb::kForRead);
    if (layouts.status() != Tarn::eOk)
        return Tarn::eInvalidObjectId;
    // The layout's name must be the key under which its dictionary holds it.
    KoString key;
    if (layouts->nameAt(objectId(), key) != Tarn::eOk)
        return Tarn::eOk;
    const std::u16string entry = key.kwszPtr() ? key.kwszPtr() : u"";
    if (imp->name && *imp->name == entry)
        return Tarn::eOk;
    auditInfo->errorsFound(1);
    auditInfo->printError(this, getLayoutName() ? getLayoutName() : u"", u"Layout name", entry.c_str());
    if (auditInfo->fixErrors() && isWriteEnabled()) {
        assertWriteEnabled();
        imp->name = entry;
        auditInfo->errorsFixed(1);
    }
    return Tarn::eOk;
}

// The values of the last editing commands

namespace {

kodb::LayoutLastData* lastOf(const KoDbLayout* layout)
{
    return layout ? &layout->layoutImp()->last : nullptr;
}

kodb::LayoutLastData* writableLastOf(KoDbLayout* layout)
{
    if (!layout)
        return nullptr;
    layout->assertWriteEnabled();
    return &layout->layoutImp()->last;
}

} // namespace

#define KODB_LAST_VALUE(type, getter, setter, field, fallback) \
    type KoDbLayoutLastData::getter(const KoDbLayout* layout)  \
    {                                                          \
        const kodb::LayoutLastData* last = lastOf(layout);     \
        return last ? last->field : fallback;                  \
    }                                                          \
    void KoDbLayoutLastData::setter(KoDbLayout* layout, type value)
KODB_LAST_VALUE(double, lastRotationAngle, setLastRotationAngle, rotationAngle, 0.0)
{
    if (kodb::LayoutLastData* last = writableLastOf(layout))
        last->rotationAngle = value;
}
KODB_LAST_VALUE(double, lastReferenceAngle, setLastReferenceAngle, referenceAngle, 0.0)
{
    if (kodb::LayoutLastData* last = writableLastOf(layout))
        last->referenceAngle = value;
}
KODB_LAST_VALUE(double, lastReferenceNewAngle, setLastReferenceNewAngle, referenceNewAngle, 0.0)
{
    if (kodb::LayoutLastData* last = writableLastOf(layout))
        last->referenceNewAngle = value;
}
KODB_LAST_VALUE(double, lastScale, setLastScale, scale, 1.0)
{
    if (kodb::LayoutLastData* last = writableLastOf(layout))
        last->scale = value;
}
KODB_LAST_VALUE(double, lastReferenceLength, setLastReferenceLength, referenceLength, 1.0)
{
    if (kodb::LayoutLastData* last = writableLastOf(layout))
        last->referenceLength = value;
}
KODB_LAST_VALUE(double, lastReferenceNewLength, setLastReferenceNewLength, referenceNewLength, 1.0)
{
    if (kodb::LayoutLastData* last = writableLastOf(layout))
        last->referenceNewLength = value;
}
#undef KODB_LAST_VALUE

#define KODB_LAST_VECTOR(getter, setter, field)                                    \
    KoGeVector3d KoDbLayoutLastData::getter(const KoDbLayout* layout)              \
    {                                                                              \
        const kodb::LayoutLastData* last = lastOf(layout);                         \
        return last ? last->field : KoGeVector3d();                                \
    }                                                                              \
    void KoDbLayoutLastData::setter(KoDbLayout* layout, const KoGeVector3d& value) \
    {                                                                              \
        if (kodb::LayoutLastData* last = writableLastOf(layout))                   \
            last->field = value;                                                   \
    }
KODB_LAST_VECTOR(lastCopyDisp, setLastCopyDisp, copyDisp)
KODB_LAST_VECTOR(lastMoveDisp, setLastMoveDisp, moveDisp)
KODB_LAST_VECTOR(lastStretchDisp, setLastStretchDisp, stretchDisp)
#undef KODB_LAST_VECTOR
