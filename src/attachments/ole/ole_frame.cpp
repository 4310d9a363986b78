/*
 * Keeps OLE content in drawing frames: the older kind holds raw bytes in a counted record, the
 * newer one an item that answers for its rectangle, type and bytes. Frame methods work on an
 * implementation object, and geometry flows from the item's rectangle through outline() into
 * extents, explosion and drawing. Binding an item also derives the location and directions, so a
 * changed rectangle needs recomputeDirections() again. Records are shared with the document's
 * list, hence the paired addReference() and release(). One process-wide item host influences where
 * items come from.
 */
#include <kodb/attachments/ole/ole_frame.h>
#include <kodb/attachments/ole/ole_util.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "attachments/ole/ole_frame_imp.h"
#include "database/core/database_imp.h"
#include "database/entities/exploded_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbFrame, KoDbEntity, .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbOleFrame, KoDbFrame, .drawingVersion = KoDb::kZsfR12, .ztxName = u"OLEFRAME",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbOle2Frame, KoDbOleFrame, .drawingVersion = KoDb::kZsfR12, .ztxName = u"OLE2FRAME",
                         .appName = u"Plexibase Classes")

namespace {

// Thread rule: set and read on the host's thread only, as the frames that use it are.
KoDbOleItemHost* gItemHost = nullptr;
// Thread rule: the host's thread only; nothing in the library reads them.
std::int32_t gConvertOle1 = 0;
// Thread rule: as the setting above.
std::int32_t gAskConvertOle1 = 0;

// Cuts the text to fit and always terminates it: with a length of 5, "Static" becomes "Stat" and a
// terminator. A null buffer or a length of 0 or less writes nothing, since there is no room even
// for the terminator.
void copyInto(const std::u16string& text, char16_t* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    const auto count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1));
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = u'\0';
}

KoDbImpOle2Frame* impOf(const KoDbOle2Frame* frame)
{
    return KoDbImpOle2Frame::of(frame);
}

} // namespace

// ---- data records and items

CBlob::CBlob(std::vector<std::uint8_t> bytes, std::int32_t version, const KoDbObjectId& owner)
    : mBytes(std::move(bytes)), mVersion(version), mOwner(owner)
{}

CBlob::~CBlob() = default;

// The record may delete itself here, so a caller must not touch it after giving up its reference.
void CBlob::release()
{
    // Copies and undo records hold the same record: only the last of them may free it.
    if (mReferences > 0 && --mReferences == 0)
        delete this;
}

KoDbOleClientItem::~KoDbOleClientItem() = default;

void KoDbOleClientItem::getLinkName(char16_t* buffer, int length) const
{
    copyInto(u"", buffer, length);
}

void KoDbOleClientItem::getLinkPath(char16_t* buffer, int length) const
{
    copyInto(u"", buffer, length);
}

KoDbOleStandInItem::KoDbOleStandInItem(std::vector<std::uint8_t> bytes, std::u16string userType, std::int32_t itemType)
    : mBytes(std::move(bytes)), mUserType(std::move(userType)), mItemType(itemType)
{}

void KoDbOleStandInItem::getRectangle(CRectangle3d& rectangle) const
{
    rectangle = mRectangle;
}

void KoDbOleStandInItem::setRectangle(const CRectangle3d& rectangle)
{
    mRectangle = rectangle;
}

std::int32_t KoDbOleStandInItem::itemType() const
{
    return mItemType;
}

void KoDbOleStandInItem::getUserType(char16_t* buffer, int length) const
{
    copyInto(mUserType, buffer, length);
}

// Hands back the bytes it was made with, so a copied frame can be written out without a host that
// understands them.
std::vector<std::uint8_t> KoDbOleStandInItem::serialize() const
{
    return mBytes;
}

// The caller owns the new item; setOleClientItem() puts it straight into a unique_ptr.
KoDbOleClientItem* KoDbOleStandInItem::clone() const
{
    return new KoDbOleStandInItem(*this);
}

KoDbOleItemHost::~KoDbOleItemHost() = default;

// The pointer is kept without taking ownership, so the host has to stay alive until another one,
// or null, is set. Setting it also switches itemsComeFromUtility() off.
void kodbSetOleItemHost(KoDbOleItemHost* host)
{
    gItemHost = host;
}

KoDbOleItemHost* kodbOleItemHost()
{
    return gItemHost;
}

// ---- implementation objects

KoDbImpOleFrame::KoDbImpOleFrame(KoDbOleFrame* frame, std::uint32_t version) : KoDbImpEntity(frame), version(version) {}

// Gives up the frame's own reference and leaves the document's list alone, so a listed record can
// outlast the frame. deleteRecord() is the way to take it off the list as well.
KoDbImpOleFrame::~KoDbImpOleFrame()
{
    if (oleData)
        oleData->release();
}

void KoDbImpOleFrame::deleteRecord()
{
    CBlob* record = oleData;
    if (!record)
        return;
    // Cleared before the list is touched, so the frame no longer points at a record that is on its
    // way out.
    oleData = nullptr;
    if (KoDbGlobals* list = record->list()) {
        const std::int32_t position = list->findOleRecord(record);
        // A negative position means that the list does not hold the record, and there is then
        // nothing to remove.
        if (position >= 0)
            list->removeOleRecordAt(position);
    }
    record->release();
}

// Shares the record instead of taking over the caller's reference. Null unbinds the present one.
// The document's list is not changed here.
void KoDbImpOleFrame::bindRecord(CBlob* record)
{
    if (record == oleData)
        return;
    // The new record is secured before the old one is let go, so nothing that the old one's
    // release sets off can free it.
    if (record)
        record->addReference();
    if (oleData)
        oleData->release();
    oleData = record;
}

// Wraps the bytes in a new record, enters it in the document's list when there is a database, and
// binds it to this frame.
void KoDbImpOleFrame::keepBytes(std::vector<std::uint8_t> bytes)
{
    auto* record = new CBlob(std::move(bytes), static_cast<std::int32_t>(version), publicObject()->objectId());
    // This first reference belongs to the list when there is one; bindRecord() adds a second for
    // the frame.
    record->addReference();
    KoDbGlobals* list = getGlobalsOf(publicObject()->database());
    if (list) {
        (void)list->appendOleRecord(record);
        record->setList(list);
    }
    bindRecord(record);
    // Without a list nobody owns the first reference, so it is returned and the frame's own is the
    // one that remains. Doing this before bindRecord() could free the record too early.
    if (!list)
        record->release();
}

namespace kodb {

void releaseOleRecord(CBlob* record)
{
    if (!record)
        return;
    // The link back to the list is cut first, because a frame may still hold the record and would
    // otherwise look for it in that list from deleteRecord().
    record->setList(nullptr);
    record->release();
}

void releaseOleRecords(std::vector<CBlob*>& records)
{
    // The vector is emptied before any record is released, so code reached from a release finds no
    // half-released entries in it.
    std::vector<CBlob*> held;
    held.swap(records);
    for (CBlob* record : held)
        releaseOleRecord(record);
}

} // namespace kodb

KoDbImpOle2Frame::KoDbImpOle2Frame(KoDbOle2Frame* frame) : KoDbImpOleFrame(frame, 2) {}

KoDbImpOle2Frame::~KoDbImpOle2Frame() = default;

// The stored position is the starting value and the item overwrites it, so the item's word counts
// whenever there is one.
CRectangle3d KoDbImpOle2Frame::workingRectangle() const
{
    CRectangle3d rectangle = storedPosition;
    if (clientItem)
        clientItem->getRectangle(rectangle);
    return rectangle;
}

// Gives either no corners or exactly four. They run around the border from the lower left, so
// neighbours in the list form an edge and the last joins the first; explode() and
// subViewportDraw() rely on that order.
std::vector<KoGePoint3d> KoDbImpOle2Frame::outline() const
{
    if (!clientItem)
        return {};
    const CRectangle3d r = workingRectangle();
    return {r.lowLeft, r.upLeft, r.upRight, r.lowRight};
}

namespace kodb {

// True when no item host is registered and the application offers no internal services of its own,
// or there is no application host at all.
bool itemsComeFromUtility()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return !kodbOleItemHost() && !(host && host->tarnInternalServices());
}

} // namespace kodb

// Looks the item up by the handle of the frame, so a frame without an id has nothing to ask for.
// An item already present is kept, which makes repeated calls from drawing and closing cheap.
void KoDbImpOle2Frame::loadItemOnDemand()
{
    if (clientItem || !kodb::itemsComeFromUtility())
        return;
    const KoDbObjectId id = publicObject()->objectId();
    if (id.isNull())
        return;
    if (KoDbOleClientItem* found = OleUtil::instance().oleFindByDbId(id.handle().value())) {
        bindItem(std::unique_ptr<KoDbOleClientItem>(found));
        // Marks the item as the utility module's, which sends itemBytes() to that module instead
        // of to serialize().
        itemFromHost = 0;
    }
}

// Produces the content for filing by the route the item came from. The value is handed on to the
// utility module and plays no part for a host's item. A failed or empty write gives no bytes.
std::vector<std::uint8_t> KoDbImpOle2Frame::itemBytes(std::uint64_t value) const
{
    if (!clientItem)
        return {};
    if (itemFromHost)
        return clientItem->serialize();
    KoDbOleBytes written;
    std::int32_t count = 0;
    std::vector<std::uint8_t> bytes;
    if (OleUtil::instance().oleItemWrite(clientItem.get(), value, written, count) && written.bytes && count > 0)
        bytes.assign(written.bytes, written.bytes + count);
    // The buffer is freed here after its bytes have been copied, whether or not the write
    // succeeded.
    std::free(written.bytes);
    return bytes;
}

// Takes ownership and replaces the former item. The directions are derived last because they are
// read from the item just stored.
void KoDbImpOle2Frame::bindItem(std::unique_ptr<KoDbOleClientItem> item)
{
    clientItem = std::move(item);
    itemBound = clientItem ? 1 : 0;
    recomputeDirections();
}

// Rebuilds the location and both pairs of directions from the item's rectangle. Corners at (0, 0),
// (4, 0) and (0, 3) give unit directions along x and y and scaled ones of length 4 and 3.
void KoDbImpOle2Frame::recomputeDirections()
{
    if (!clientItem)
        return;
    const CRectangle3d r = workingRectangle();
    location = r.lowLeft;
    // An all-zero rectangle has no direction to normalize, so the unit directions keep their
    // earlier values.
    if (!r.isAllZero()) {
        widthDirection = (r.lowRight - r.lowLeft).normal();
        heightDirection = (r.upLeft - r.lowLeft).normal();
    }
    scaledWidthDirection = r.lowRight - r.lowLeft;
    scaledHeightDirection = r.upLeft - r.lowLeft;
    RECT pixels{0, 0, 0, 0};
    clientItem->getRectangle(pixels);
    // With a pixel rectangle of some extent the scaled directions take its size instead: 200 by
    // 150 pixels turn the lengths 4 and 3 into 200 and 150. This needs the unit directions from
    // above.
    if (pixels.right != pixels.left && pixels.bottom != pixels.top) {
        scaledWidthDirection = widthDirection * static_cast<double>(pixels.right - pixels.left);
        scaledHeightDirection = heightDirection * static_cast<double>(pixels.bottom - pixels.top);
    }
    // Remembered so that workingRectangle() still has a position when there is no item.
    storedPosition = r;
}

// ---- frames

KoDbFrame::KoDbFrame(KoDbImpEntity* imp) : KoDbEntity(imp) {}

KoDbFrame::~KoDbFrame() = default;

// The number is the version that the implementation object starts with: 1 here, 2 for the second
// kind.
KoDbOleFrame::KoDbOleFrame() : KoDbFrame(new KoDbImpOleFrame(this, 1)) {}

KoDbOleFrame::KoDbOleFrame(KoDbImpEntity* imp) : KoDbFrame(imp) {}

KoDbOleFrame::~KoDbOleFrame() = default;

CBlob* KoDbOleFrame::getOleObject() const
{
    return KoDbImpOleFrame::of(this)->oleData;
}

// The old record leaves the document's list as well as the frame, whereas the new one is merely
// bound: putting it on a list is up to the caller. Passing the present record returns early, which
// keeps it from being deleted and bound again.
Tarn::ErrorStatus KoDbOleFrame::setOleObject(CBlob* record)
{
    assertWriteEnabled();
    KoDbImpOleFrame* imp = KoDbImpOleFrame::of(this);
    if (record == imp->oleData)
        return Tarn::eOk;
    imp->deleteRecord();
    imp->bindRecord(record);
    return Tarn::eOk;
}

void KoDbOleFrame::setConvertOle1(std::int32_t value)
{
    gConvertOle1 = value;
}

std::int32_t KoDbOleFrame::getConvertOle1()
{
    return gConvertOle1;
}

void KoDbOleFrame::setAskConvertOle1(std::int32_t value)
{
    gAskConvertOle1 = value;
}

std::int32_t KoDbOleFrame::getAskConvertOle1()
{
    return gAskConvertOle1;
}

// Reports the drawing as finished, so no viewport draw is asked for; this kind shows nothing.
bool KoDbOleFrame::subWorldDraw(KoGiWorldDraw*)
{
    return true;
}

void KoDbOleFrame::subViewportDraw(KoGiViewportDraw*) {}

Tarn::ErrorStatus KoDbOleFrame::subClose()
{
    // A record made before its frame had an id carries none, so the owner is brought up to date
    // whenever the frame closes.
    if (CBlob* record = KoDbImpOleFrame::of(this)->oleData)
        record->setOwner(objectId());
    return KoDbFrame::subClose();
}

KoDbOle2Frame::KoDbOle2Frame() : KoDbOleFrame(new KoDbImpOle2Frame(this)) {}

KoDbOle2Frame::~KoDbOle2Frame()
{
    // A host of the database alone keeps no items of its own, so the record goes off the document's list with
    // the frame; any other host may still need it there.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->prodcode() == KoDbHostApplicationServices::kDatabaseOnlyProductCode)
        KoDbImpOle2Frame::of(this)->deleteRecord();
}

Tarn::ErrorStatus KoDbOle2Frame::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted and simply receives nothing.
    if (classId)
        *classId = kodb::platform::Guid{0x475C7B4A, 0x6964, 0x4F9E, {0x97, 0x08, 0x05, 0xA1, 0x6E, 0xAC, 0x31, 0xD0}};
    return Tarn::eOk;
}

KoDbOleClientItem* KoDbOle2Frame::getOleClientItem() const
{
    return impOf(this)->clientItem.get();
}

// Stores a clone, so the caller keeps its own item. The frame must already have an owner, a
// database and a layer, and must not hold an item yet; an existing item is not replaced.
Tarn::ErrorStatus KoDbOle2Frame::setOleClientItem(const KoDbOleClientItem* item)
{
    KoDbImpOle2Frame* imp = impOf(this);
    if (ownerId().isNull() || !database() || layerId().isNull() || imp->clientItem || !item)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    setOleFlag();
    std::unique_ptr<KoDbOleClientItem> copy(item->clone());
    if (!copy)
        return Tarn::eNotImplementedYet;
    // Recorded on the clone before binding, so the caller's item keeps the id it had.
    copy->setRecordedObjectId(objectId());
    imp->bindItem(std::move(copy));
    return Tarn::eOk;
}

COleClientItem* KoDbOle2Frame::getOleClientItemOfHost() const
{
    const KoDbImpOle2Frame* imp = impOf(this);
    // Items from an item host are unknown to the utility module, so it is not asked about them.
    if (!imp->clientItem || imp->itemFromHost)
        return nullptr;
    return OleUtil::instance().oleGetOleClient(imp->clientItem.get());
}

std::int32_t KoDbOle2Frame::oleFlag() const
{
    return impOf(this)->oleFlag;
}

// The flag word of our stubs has no bit to spare for frames that embed items (its bit 0x800000 marks an object
// being freed, which reactors then skip), so the mark lives with the frame alone.
void KoDbOle2Frame::setOleFlag()
{
    impOf(this)->oleFlag = database() ? 1 : 0;
}

Tarn::ErrorStatus KoDbOle2Frame::copyFrom(const KoRxObject* other)
{
    const KoDbOle2Frame* source = KoDbOle2Frame::cast(other);
    if (!source || !source->imp())
        return Tarn::eInvalidInput;
    // Exceptions from the base copy stop here and turn into a status, since callers of this method
    // look at its return value.
    try {
        if (const Tarn::ErrorStatus status = KoDbOleFrame::copyFrom(other); status != Tarn::eOk)
            return status;
    } catch (...) {
        return Tarn::eOutOfMemory;
    }
    // lockAspect() refreshes the source's value before returning it, which reading the field
    // directly would not do. The property block is rewritten afterwards so that it matches.
    impOf(this)->lockAspect = source->lockAspect();
    kodb::rewriteOlePropertyBlock(*this);
    return Tarn::eOk;
}

std::uint8_t KoDbOle2Frame::outputQuality() const
{
    return impOf(this)->outputQuality;
}

// Changes the value alone: the automatic mark and the property block stay as they are, unlike in
// setAutoOutputQuality().
void KoDbOle2Frame::setOutputQuality(std::uint8_t quality)
{
    impOf(this)->outputQuality = quality;
}

int KoDbOle2Frame::autoOutputQuality() const
{
    // The refresh has to precede the read of the field; code that reads the field directly skips
    // it.
    kodb::refreshOleProperty(*this, 70);
    return impOf(this)->autoOutputQuality;
}

void KoDbOle2Frame::setAutoOutputQuality(std::uint8_t quality)
{
    KoDbImpOle2Frame* imp = impOf(this);
    // Value 3 asks for an automatic choice. Any other value is a fixed quality that also switches
    // the automatic one off.
    if (quality != 3) {
        imp->autoOutputQuality = 0;
        imp->outputQuality = quality;
        kodb::rewriteOlePropertyBlock(*this);
        return;
    }
    imp->autoOutputQuality = 1;
    char16_t type[129] = {};
    getUserType(type, 129);
    const std::u16string_view name(type);
    // The names are compared whole, so a longer variant of one does not match. A worksheet gets 0,
    // the two kinds of text document get 1, and other types get 2.
    if (name == u"Microsoft Excel Worksheet")
        imp->outputQuality = 0;
    else if (name == u"Microsoft Word Document" || name == u"WordPad Document")
        imp->outputQuality = 1;
    else
        imp->outputQuality = 2;
    kodb::rewriteOlePropertyBlock(*this);
}

int KoDbOle2Frame::lockAspect() const
{
    kodb::refreshOleProperty(*this, 71);
    return impOf(this)->lockAspect;
}

Tarn::ErrorStatus KoDbOle2Frame::setLockAspect(int lock)
{
    assertWriteEnabled();
    impOf(this)->lockAspect = lock;
    kodb::rewriteOlePropertyBlock(*this);
    return Tarn::eOk;
}

// Gives 0 without an item, a value that zsfInFields() also reads as no type.
std::int32_t KoDbOle2Frame::getType() const
{
    const KoDbOleClientItem* item = impOf(this)->clientItem.get();
    return item ? item->itemType() : 0;
}

// Leaves the buffer as it was when there is no item, so callers pass one that is already zeroed.
void KoDbOle2Frame::getUserType(char16_t* buffer, int length) const
{
    if (const KoDbOleClientItem* item = impOf(this)->clientItem.get())
        item->getUserType(buffer, length);
}

void KoDbOle2Frame::getLinkName(char16_t* buffer, int length) const
{
    if (const KoDbOleClientItem* item = impOf(this)->clientItem.get())
        item->getLinkName(buffer, length);
}

void KoDbOle2Frame::getLinkPath(char16_t* buffer, int length) const
{
    if (const KoDbOleClientItem* item = impOf(this)->clientItem.get())
        item->getLinkPath(buffer, length);
}

// Without an item this succeeds and leaves the extents unchanged.
Tarn::ErrorStatus KoDbOle2Frame::getGeomExtents(KoDbExtents& extents) const
{
    for (const KoGePoint3d& point : impOf(this)->outline())
        extents.addPoint(point);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOle2Frame::explode(KoArray<KoDbEntity*>& pieces) const
{
    const std::vector<KoGePoint3d> outline = impOf(this)->outline();
    if (outline.empty())
        return Tarn::eOk;
    // The lines take the frame's normal, so they lie in its plane even when the frame is not
    // parallel to the world's xy plane.
    const KoGeVector3d normal = impOf(this)->widthDirection.crossProduct(impOf(this)->heightDirection).normal();
    for (std::size_t i = 0; i < 4; ++i) {
        // The remainder closes the loop: at i = 3 the line runs from the lower right corner back
        // to corner 0.
        auto* line = new KoDbLine(outline[i], outline[(i + 1) % 4]);
        (void)line->setNormal(normal);
        if (!kodb::appendPiece(pieces, line))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

bool KoDbOle2Frame::subWorldDraw(KoGiWorldDraw* draw)
{
    // Returning true ends the drawing here, and subViewportDraw() is then not asked for.
    if (!draw || draw->regenAbort() || static_cast<int>(draw->regenType()) == 6)
        return true;
    // Without an item nothing is shown; with one, the viewport draw follows.
    return false;
}

// Works out what this viewport may show and draws the border. The two marks it leaves in the
// implementation object outlive the call, and kodbOleHitTest() reads drawContent, so they are set
// even when no border is drawn.
void KoDbOle2Frame::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpOle2Frame* imp = impOf(this);
    if (draw)
        imp->loadItemOnDemand();
    if (!draw || !imp->clientItem || !imp->itemBound)
        return;
    imp->drawBorder = 1;
    imp->drawContent = 1;
    if (const KoDbDatabase* db = database()) {
        const int shown = db->oleFrame();
        const bool plotting = draw->context() && draw->context()->isPlotGeneration();
        // Setting 1 shows the border everywhere and 2 shows it except when plotting; with 0 it
        // stays hidden.
        imp->drawBorder = shown == 1 || (shown == 2 && !plotting) ? 1 : 0;
    }
    // The content shows only on a frame that faces the viewer with an edge along the screen's x axis.
    KoGeMatrix3d toEye;
    draw->viewport().getModelToEyeTransform(toEye);
    // The directions are taken to eye space because the test concerns the screen, not the
    // drawing's own axes.
    const KoGeVector3d normal = toEye * imp->widthDirection.crossProduct(imp->heightDirection).normal();
    const KoGeVector3d width = toEye * imp->widthDirection;
    const KoGeVector3d height = toEye * imp->heightDirection;
    const bool facing = normal.isParallelTo(KoGeVector3d::kZAxis) &&
                        (width.isParallelTo(KoGeVector3d::kXAxis) || height.isParallelTo(KoGeVector3d::kXAxis));
    if (!facing || draw->isDragging())
        imp->drawContent = 0;
    // The content itself needs a live host; the frame's border shows where it lies.
    if (!imp->drawBorder)
        return;
    const std::vector<KoGePoint3d> outline = imp->outline();
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const KoGePoint3d edge[2] = {outline[i], outline[(i + 1) % 4]};
        // The edges carry markers 1 to 4, counted from the left edge in the order of outline(), so
        // a selection can tell which one was picked.
        draw->subEntityTraits().setSelectionMarker(static_cast<std::int64_t>(i + 1));
        (void)draw->geometry().polyline(2, edge);
    }
}

// The item hears of the change before the base class carries it out, and is told of an undone
// erase as well, with false.
Tarn::ErrorStatus KoDbOle2Frame::subErase(bool erasing)
{
    if (KoDbOleClientItem* item = impOf(this)->clientItem.get())
        item->frameErased(erasing);
    return KoDbOleFrame::subErase(erasing);
}

Tarn::ErrorStatus KoDbOle2Frame::subClose()
{
    KoDbImpOle2Frame* imp = impOf(this);
    // Loaded first, so that an item found just now can still receive its frame's id below.
    imp->loadItemOnDemand();
    // Only an item of a drawing that is worked on, itself or as an attached reference, learns its frame's id.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* drawing = database();
    const bool workedOn = drawing && ((host && drawing == host->workingDatabase()) || drawing->isAnActiveXref());
    if (imp->clientItem && workedOn &&
        (imp->readFromExchange || (imp->unavailable && imp->clientItem->recordedObjectId().isNull())))
        imp->clientItem->setRecordedObjectId(objectId());
    // Cleared after the test above has used it, so a later close does not treat the frame as
    // freshly read.
    imp->readFromExchange = 0;
    if (imp->oleFlag == 0)
        setOleFlag();
    return KoDbOleFrame::subClose();
}
