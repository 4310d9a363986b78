/*
 * Keeps a viewport's links to a sheet view, a label block and a model view in one record of its
 * extension dictionary, and gives access to its thumbnail and tone operator settings. A change to
 * a link reads the record into a ViewAssociations value, alters one flag and its id, and writes
 * the whole record anew. After storing a sheet view or label block, the setters make the viewport
 * a persistent reactor of it, and the record can then follow its erasure and return. A missing
 * record reads as no links, while a record of another shape is left as it is. The viewport must be
 * open for write, or be upgraded to it, before a link is stored.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/xref_object_id.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/materials/tone_operator_record.h>
#include <kodb/platform/interop/bitmap_header.h>
#include <kodb/symbols/views/view_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/viewports/viewport_imp.h"
#include "symbols/views/side_records.h"

#include <algorithm>
#include <memory>

// The views record of a viewport's extension dictionary ties it to a sheet view, a label block and a model
// view of the sheet-set tools.

namespace {

constexpr const char16_t* kViewsRecord = u"QSDK_XREC_VIEWS";
// Marks the start of the model view's group. parse compares the whole string, and write ends the
// group with another one that holds a lone closing brace.
constexpr const char16_t* kXrefIdOpen = u"{KoDbXrefObjectId";

// The groups of the views record: whether each view is set, the sheet view and the label block, and the model view
// as an id of another drawing in a group of its own.
enum ViewsGroup : std::int16_t {
    // These three flags lead the record in this order. write puts them in even when they are off,
    // because parse takes any other beginning for a foreign record.
    kGroupModelSet = 290,
    kGroupSheetSet = 291,
    kGroupLabelSet = 292,
    kGroupSheetView = 330,
    kGroupLabelBlock = 331,
};

// The record in memory. An id counts only while its flag is set, so clearing the flag is enough to
// drop a link: write then leaves the id out.
struct ViewAssociations
{
    bool modelSet = false;
    bool sheetSet = false;
    bool labelSet = false;
    KoDbObjectId sheetView;
    KoDbObjectId labelBlock;
    KoDbXrefObjectId modelView;
};

// Accepts a null item, which lets parse run into the end of a short chain without a test of its
// own.
bool isFlag(const resbuf* item, std::int16_t code)
{
    return item && item->restype == code;
}

// The record as read; false for one that is not a views record.
bool parse(const resbuf* chain, ViewAssociations& views)
{
    // The tests run left to right and stop at the first miss, so rbnext is followed only from an
    // item known to exist. An empty chain fails the first test and counts as no views record.
    if (!isFlag(chain, kGroupModelSet) || !isFlag(chain->rbnext, kGroupSheetSet) ||
        !isFlag(chain->rbnext->rbnext, kGroupLabelSet))
        return false;
    views.modelSet = chain->resval.rint != 0;
    views.sheetSet = chain->rbnext->resval.rint != 0;
    views.labelSet = chain->rbnext->rbnext->resval.rint != 0;
    // Behind the flags the order is free and unknown groups are passed over. A name that yields no
    // object id leaves its field as it was, and a repeated id group replaces the earlier one.
    for (const resbuf* item = chain->rbnext->rbnext->rbnext; item; item = item->rbnext) {
        if (item->restype == kGroupSheetView || item->restype == kGroupLabelBlock) {
            KoDbObjectId id;
            if (kodbGetObjectId(id, item->resval.rlname) == Tarn::eOk)
                (item->restype == kGroupSheetView ? views.sheetView : views.labelBlock) = id;
        } else if (item->restype == kodb::ztx::kAppGroup && item->resval.rstring &&
                   std::u16string_view(item->resval.rstring) == kXrefIdOpen) {
            // rest receives the place from which the scan goes on. If the model id cannot be read
            // the whole record is refused, although the flags are already filled in, so callers
            // must not use views after a false result.
            const resbuf* rest = nullptr;
            if (views.modelView.serializeFromResbuf(item->rbnext, rest) != Tarn::eOk)
                return false;
            // Skips what the id left unread up to the closing group, so that the loop's own step
            // lands behind that group.
            while (rest && rest->restype != kodb::ztx::kAppGroup)
                rest = rest->rbnext;
            // A chain that ends without the closing group is still accepted, with everything read
            // so far.
            if (!rest)
                return true;
            item = rest;
        }
    }
    return true;
}

// Gives two answers: the status tells whether a record could be read, isViews whether it has the
// right shape. On an error status isViews stays true, so the status has to be tested first.
Tarn::ErrorStatus read(const KoDbViewport& viewport, ViewAssociations& views, bool& isViews)
{
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus status = kodb::readSideRecord(viewport, kViewsRecord, chain);
    // Takes the chain over before the status is looked at, so it is freed on each way out.
    resbufPointer owned(chain);
    isViews = true;
    if (status != Tarn::eOk)
        return status;
    isViews = parse(chain, views);
    return Tarn::eOk;
}

Tarn::ErrorStatus write(KoDbViewport& viewport, const ViewAssociations& views)
{
    resbuf* chain = nullptr;
    // tail is the address of the link that takes the next group. It begins at chain itself, so the
    // first group needs no special case.
    resbuf** tail = &chain;
    auto flag = [&](std::int16_t code, bool on) {
        if (resbuf* item = kodb::appendGroup(tail, code))
            item->resval.rint = on ? 1 : 0;
    };
    auto id = [&](std::int16_t code, KoDbObjectId value) {
        if (resbuf* item = kodb::appendGroup(tail, code))
            (void)kodbGetKdsName(item->resval.rlname, value);
    };
    flag(kGroupModelSet, views.modelSet);
    flag(kGroupSheetSet, views.sheetSet);
    flag(kGroupLabelSet, views.labelSet);
    // With only a label block set the record reads 290 = 0, 291 = 0, 292 = 1, then 331 with the
    // block's name.
    if (views.sheetSet)
        id(kGroupSheetView, views.sheetView);
    if (views.labelSet)
        id(kGroupLabelBlock, views.labelBlock);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (views.modelSet) {
        if (resbuf* open = kodb::appendGroup(tail, kodb::ztx::kAppGroup))
            (void)koutNewString(kXrefIdOpen, open->resval.rstring);
        resbuf* first = nullptr;
        resbuf* last = nullptr;
        status = views.modelView.serializeToResbuf(first, last);
        // The id brings a chain of its own. It is hooked in where tail points, and tail moves
        // behind its last item; otherwise the closing brace would overwrite the link to it.
        if (status == Tarn::eOk && first) {
            *tail = first;
            tail = &last->rbnext;
        }
        if (resbuf* close = kodb::appendGroup(tail, kodb::ztx::kAppGroup))
            (void)koutNewString(u"}", close->resval.rstring);
    }
    // Frees the chain at the end, also when the model id could not be written out and nothing is
    // stored. writeSideRecord only borrows it.
    resbufPointer owned(chain);
    if (status != Tarn::eOk || !chain)
        return status != Tarn::eOk ? status : Tarn::eOutOfMemory;
    return kodb::writeSideRecord(viewport, kViewsRecord, *chain);
}

// Makes the viewport a persistent reactor of an object, or takes it away; an erased object is passed over.
void link(KoDbObjectId target, KoDbObjectId viewport, bool attach)
{
    // removeAssociation may pass an id that is null or whose object is gone, so this is settled
    // before anything is opened.
    if (target.isNull() || !target.isValid() || target.isErased())
        return;
    KoDbObjectPointer<KoDbObject> object(target, KoDb::kForWrite);
    if (object.status() != Tarn::eOk)
        return;
    if (attach)
        object->addPersistentReactor(viewport);
    else
        (void)object->removePersistentReactor(viewport);
}

} // namespace

// A missing record, a cleared flag and an invalid id all give eNoLabelBlock; a record of the wrong
// shape gives eUnableToGetLabelBlock. On failure id keeps the caller's value.
Tarn::ErrorStatus KoDbViewport::getLabelBlock(KoDbObjectId& id) const
{
    ViewAssociations views;
    bool isViews = true;
    if (read(*this, views, isViews) != Tarn::eOk)
        return Tarn::eNoLabelBlock;
    if (!isViews)
        return Tarn::eUnableToGetLabelBlock;
    if (!views.labelSet || !views.labelBlock.isValid())
        return Tarn::eNoLabelBlock;
    id = views.labelBlock;
    return Tarn::eOk;
}

// Works as getLabelBlock does. dropViewAssociations also asks it of the other viewports, to learn
// whether one of them still shows a sheet view.
Tarn::ErrorStatus KoDbViewport::getSheetView(KoDbObjectId& id) const
{
    ViewAssociations views;
    bool isViews = true;
    if (read(*this, views, isViews) != Tarn::eOk)
        return Tarn::eNoViewAssociation;
    if (!isViews)
        return Tarn::eUnableToGetViewAssociation;
    if (!views.sheetSet || !views.sheetView.isValid())
        return Tarn::eNoViewAssociation;
    id = views.sheetView;
    return Tarn::eOk;
}

// Hands out the stored id without testing it, unlike the other two getters. The id can name an
// object of another drawing, so syncModelView checks and resolves it before use.
Tarn::ErrorStatus KoDbViewport::getModelView(KoDbXrefObjectId& id) const
{
    ViewAssociations views;
    bool isViews = true;
    if (read(*this, views, isViews) != Tarn::eOk)
        return Tarn::eNoViewAssociation;
    if (!isViews)
        return Tarn::eUnableToSetViewAssociation;
    if (!views.modelSet)
        return Tarn::eNoViewAssociation;
    id = views.modelView;
    return Tarn::eOk;
}

namespace {

// What a viewport holds of its views record, or a new one.
ViewAssociations currentOrNew(const KoDbViewport& viewport, bool& isViews)
{
    // A failed read counts as an empty record, which the setter then fills and writes. If isViews
    // comes back false the setter has to stop, or it would overwrite content that is not its own.
    ViewAssociations views;
    isViews = true;
    if (read(viewport, views, isViews) != Tarn::eOk)
        views = ViewAssociations();
    return views;
}

// A sheet view that covers the viewport and its label block with a margin of 6 % of the larger side.
void fitSheetView(const KoDbViewport& viewport, KoDbObjectId sheetView, KoDbObjectId labelBlock)
{
    // Without extents of its own the viewport gives nothing to fit, and the sheet view keeps its
    // frame. A label block that cannot be opened is merely left out of the box.
    KoDbExtents box;
    if (viewport.getGeomExtents(box) != Tarn::eOk)
        return;
    KoDbObjectPointer<KoDbBlockTableRecord> block(labelBlock, KoDb::kForRead);
    if (block.status() == Tarn::eOk) {
        KoDbBlockTableRecordIterator* iterator = nullptr;
        // The iterator belongs to the caller and is deleted below. Each entity it opens has to be
        // closed again, even if it has no extents.
        if (block->newIterator(iterator) == Tarn::eOk && iterator) {
            for (; !iterator->done(); iterator->step()) {
                KoDbEntity* entity = nullptr;
                if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                    continue;
                KoDbExtents extents;
                if (entity->getGeomExtents(extents) == Tarn::eOk)
                    box.addExt(extents);
                (void)entity->close();
            }
            delete iterator;
        }
    }
    const KoGePoint3d low = box.minPoint();
    const KoGePoint3d high = box.maxPoint();
    // The margin is added on both sides. A box from (0, 0) to (10, 5) gives grow = 0.06 * 10 =
    // 0.6, so the view is centred on (5, 2.5) and measures 11.2 by 6.2.
    const double grow = 0.06 * std::max(high.x - low.x, high.y - low.y);
    KoDbObjectPointer<KoDbViewTableRecord> view(sheetView, KoDb::kForWrite);
    if (view.status() != Tarn::eOk)
        return;
    view->setCenterPoint(KoGePoint2d((low.x + high.x) / 2.0, (low.y + high.y) / 2.0));
    view->setWidth(high.x - low.x + 2.0 * grow);
    view->setHeight(high.y - low.y + 2.0 * grow);
}

} // namespace

// Stores the block, links the viewport to it and refits a sheet view that is already set. The fit
// happens only here: setSheetView leaves the frame of its view alone.
Tarn::ErrorStatus KoDbViewport::setLabelBlock(const KoDbObjectId& id)
{
    assertWriteEnabled();
    {
        // The inner scope closes the block again before link opens the same object for write.
        // Opening it as a block table record also proves its type.
        KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
        if (!id.isValid() || block.status() != Tarn::eOk)
            return Tarn::eInvalidObjectId;
    }
    bool isViews = true;
    ViewAssociations views = currentOrNew(*this, isViews);
    if (!isViews)
        return Tarn::eUnableToSetLabelBlock;
    views.labelSet = true;
    views.labelBlock = id;
    if (write(*this, views) != Tarn::eOk)
        return Tarn::eUnableToSetLabelBlock;
    // Linked only after the record is stored, so a failed write leaves no reactor behind.
    link(id, objectId(), true);
    if (views.sheetSet && views.sheetView.isValid())
        fitSheetView(*this, views.sheetView, id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::setSheetView(const KoDbObjectId& id)
{
    assertWriteEnabled();
    {
        // As in setLabelBlock, the scope ends the read access before link asks for write access to
        // the same view.
        KoDbObjectPointer<KoDbViewTableRecord> view(id, KoDb::kForRead);
        if (!id.isValid() || view.status() != Tarn::eOk)
            return Tarn::eInvalidObjectId;
    }
    bool isViews = true;
    ViewAssociations views = currentOrNew(*this, isViews);
    if (!isViews)
        return Tarn::eUnableToSetViewAssociation;
    views.sheetSet = true;
    views.sheetView = id;
    if (write(*this, views) != Tarn::eOk)
        return Tarn::eUnableToSetViewAssociation;
    link(id, objectId(), true);
    return Tarn::eOk;
}

// The id must resolve to an object now, though the record keeps the id itself and not the resolved
// object. No reactor is added for a model view.
Tarn::ErrorStatus KoDbViewport::setModelView(const KoDbXrefObjectId& id)
{
    assertWriteEnabled();
    KoDbObjectId resolved;
    if (id.resolveObjectId(resolved) != Tarn::eOk || !resolved.isValid())
        return Tarn::eInvalidXrefObjectId;
    bool isViews = true;
    ViewAssociations views = currentOrNew(*this, isViews);
    if (!isViews)
        return Tarn::eUnableToSetViewAssociation;
    views.modelSet = true;
    views.modelView = id;
    return write(*this, views) == Tarn::eOk ? Tarn::eOk : Tarn::eUnableToSetViewAssociation;
}

namespace {

enum class Association { kLabel, kSheet, kModel };

// Removing a link that is not there succeeds without a write; so does a call on a viewport with no
// record or a foreign one. Otherwise the flag is cleared, the record stored and the reactor taken
// away, in that order.
Tarn::ErrorStatus removeAssociation(KoDbViewport& viewport, Association which)
{
    viewport.assertWriteEnabled();
    ViewAssociations views;
    bool isViews = true;
    if (read(viewport, views, isViews) != Tarn::eOk || !isViews)
        return Tarn::eOk;
    KoDbObjectId unlinked;
    switch (which) {
    case Association::kLabel:
        if (!views.labelSet)
            return Tarn::eOk;
        views.labelSet = false;
        unlinked = views.labelBlock;
        break;
    case Association::kSheet:
        if (!views.sheetSet)
            return Tarn::eOk;
        views.sheetSet = false;
        unlinked = views.sheetView;
        break;
    case Association::kModel:
        if (!views.modelSet)
            return Tarn::eOk;
        // The record holds no plain object id for the model view, so it is resolved here. If that
        // leaves unlinked null, link returns at once.
        views.modelSet = false;
        (void)views.modelView.resolveObjectId(unlinked);
        break;
    }
    if (write(viewport, views) != Tarn::eOk)
        return Tarn::eUnableToRemoveAssociation;
    link(unlinked, viewport.objectId(), false);
    return Tarn::eOk;
}

} // namespace

namespace kodb {

// Brings the record in line when a block or view table record is erased or comes back. Objects of
// other classes and viewports with a foreign record are passed over.
void followViewAssociationErased(KoDbViewport& viewport, const KoDbObject& object, bool erasing)
{
    const bool label = KoDbBlockTableRecord::cast(&object) != nullptr;
    const bool sheet = KoDbViewTableRecord::cast(&object) != nullptr;
    if (!label && !sheet)
        return;
    const KoDbObjectId id = object.objectId();
    ViewAssociations views;
    bool isViews = true;
    const bool found = read(viewport, views, isViews) == Tarn::eOk;
    if (found && !isViews)
        return;
    // With no record there is nothing to clear on an erase. On an unerase a new record is begun,
    // because the object may have been its only content.
    if (!found) {
        if (erasing)
            return;
        views = ViewAssociations();
    }
    // Both names refer into views, so the lines below serve either kind and write sees their
    // changes.
    bool& set = label ? views.labelSet : views.sheetSet;
    KoDbObjectId& held = label ? views.labelBlock : views.sheetView;
    // An erased label block or sheet view leaves the record; the viewport stays its reactor, so that it takes the
    // object back when it is unerased.
    if (erasing ? !(set && held == id) : (set && held == id))
        return;
    set = !erasing;
    held = erasing ? KoDbObjectId::kNull : id;
    // The viewport may be open only for notification and must be raised to write access first.
    // wasWritable carries its former state to the downgrade, which restores it.
    bool wasWritable = false;
    if (viewport.upgradeFromNotify(wasWritable) != Tarn::eOk && !viewport.isWriteEnabled())
        return;
    (void)write(viewport, views);
    (void)viewport.downgradeToNotify(wasWritable);
}

void dropViewAssociations(KoDbViewport& viewport)
{
    ViewAssociations views;
    bool isViews = true;
    if (read(viewport, views, isViews) != Tarn::eOk || !isViews)
        return;
    // Noted before the removals, since removeSheetView takes the id out of the record.
    const KoDbObjectId sheet = views.sheetSet ? views.sheetView : KoDbObjectId::kNull;
    (void)viewport.removeSheetView();
    (void)viewport.removeModelView();
    (void)viewport.removeLabelBlock();
    KoDbDatabase* database = viewport.database();
    if (!database || sheet.isNull() || !sheet.isValid() || sheet.isErased())
        return;
    // The sheet view goes too, unless another viewport of the drawing still shows it; it stays when the viewports
    // cannot all be listed.
    KoArray<KoDbObjectId> viewports;
    if (viewportsOf(*database, true, viewports) != Tarn::eOk)
        return;
    for (const KoDbObjectId other : viewports) {
        // This viewport no longer counts, and an erased one shows nothing.
        if (other == viewport.objectId() || other.isErased())
            continue;
        KoDbObjectPointer<KoDbViewport> shown(other, KoDb::kForRead);
        KoDbObjectId otherSheet;
        if (shown.status() == Tarn::eOk && shown->getSheetView(otherSheet) == Tarn::eOk && otherSheet == sheet)
            return;
    }
    KoDbObjectPointer<KoDbViewTableRecord> view(sheet, KoDb::kForWrite);
    if (view.status() == Tarn::eOk)
        (void)view->erase(true);
}

} // namespace kodb

Tarn::ErrorStatus KoDbViewport::removeLabelBlock()
{
    return removeAssociation(*this, Association::kLabel);
}

Tarn::ErrorStatus KoDbViewport::removeSheetView()
{
    return removeAssociation(*this, Association::kSheet);
}

Tarn::ErrorStatus KoDbViewport::removeModelView()
{
    return removeAssociation(*this, Association::kModel);
}

// Copies the view's settings one after another and ignores each setter's result, so one refused
// value does not hold up the rest. The render mode goes through the implementation object, which
// also selects the matching visual style.
Tarn::ErrorStatus KoDbViewport::syncModelView()
{
    assertWriteEnabled();
    KoDbXrefObjectId model;
    if (const Tarn::ErrorStatus status = getModelView(model); status != Tarn::eOk)
        return status;
    if (!model.isValid())
        return Tarn::eNoViewAssociation;
    KoDbObjectId viewId;
    if (model.resolveObjectId(viewId) != Tarn::eOk)
        return Tarn::eUnableToSyncModelView;
    KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForRead);
    if (view.status() != Tarn::eOk)
        return Tarn::eUnableToSyncModelView;
    (void)setBackClipDistance(view->backClipDistance());
    (void)setFrontClipDistance(view->frontClipDistance());
    (void)(view->backClipEnabled() ? setBackClipOn() : setBackClipOff());
    (void)(view->frontClipEnabled() ? setFrontClipOn() : setFrontClipOff());
    (void)setViewCenter(view->centerPoint());
    (void)setViewHeight(view->height());
    (void)setElevation(view->elevation());
    (void)setLensLength(view->lensLength());
    (void)setViewTarget(view->target());
    (void)setViewDirection(view->viewDirection());
    (void)setTwistAngle(view->viewTwist());
    (void)(view->perspectiveEnabled() ? setPerspectiveOn() : setPerspectiveOff());
    (void)viewportImp()->setRenderMode(static_cast<std::int32_t>(view->renderMode()));
    // The coordinate system is copied only if the view has one; otherwise the viewport keeps its
    // own.
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    if (view->getUcs(origin, xAxis, yAxis) == Tarn::eOk)
        (void)setUcs(origin, xAxis, yAxis);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::toneOperatorParameters(KoGiToneOperatorParameters& params) const
{
    return kodbReadToneOperatorRecord(*this, params);
}

// Refused for a viewport outside a database, before anything is written.
Tarn::ErrorStatus KoDbViewport::setToneOperatorParameters(const KoGiToneOperatorParameters& params)
{
    assertWriteEnabled();
    if (!database())
        return Tarn::eNullObjectId;
    return kodbWriteToneOperatorRecord(*this, params);
}

namespace {

constexpr const char16_t* kThumbnailKey = u"CRVX_XREC_VPTHUMBNAIL";

} // namespace

// The pointer leads into a buffer kept with the viewport, so it holds only until the next call for
// the same viewport. A null pointer with eOk means that there is no thumbnail.
Tarn::ErrorStatus KoDbViewport::getThumbnail(const void*& bitmap) const
{
    bitmap = nullptr;
    std::vector<std::uint8_t>& kept = viewportImp()->thumbnail;
    kept.clear();
    if (extensionDictionary().isNull())
        return Tarn::eOk;
    std::int32_t size = 0;
    char* data = nullptr;
    const Tarn::ErrorStatus read = getBinaryData(kThumbnailKey, size, data);
    const std::unique_ptr<char[]> owned(data);
    // Zero bytes read with eOk are what setThumbnail leaves when it clears the picture, so this is
    // a success with bitmap still null.
    if (read != Tarn::eOk || size == 0)
        return read;
    // The bytes come from a file: the header must be there and must not claim more than was stored.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    kodb::platform::BitmapInfoHeader header;
    std::uint64_t needed = 0;
    if (!kodb::platform::BitmapInfoHeader::fromBytes({bytes, static_cast<std::size_t>(size)}, header) ||
        !header.byteCount(needed) || needed > static_cast<std::uint64_t>(size))
        return Tarn::eInvalidInput;
    // Only the bytes the header accounts for are kept. Of 1000 stored bytes with a header that
    // needs 900, the last 100 are dropped; a header that needs 1200 has been refused above.
    kept.assign(bytes, bytes + needed);
    bitmap = kept.data();
    return Tarn::eOk;
}

// The pointer comes without a length, so the caller must supply a complete bitmap: as many bytes
// as its header adds up to are read from it.
Tarn::ErrorStatus KoDbViewport::setThumbnail(const void* bitmap)
{
    assertWriteEnabled();
    if (!bitmap) {
        // With no extension dictionary there is nothing to clear, and none is created for the
        // purpose.
        if (extensionDictionary().isNull())
            return Tarn::eOk;
        return setBinaryData(kThumbnailKey, 0, nullptr);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(bitmap);
    kodb::platform::BitmapInfoHeader header;
    std::uint64_t size = 0;
    if (!kodb::platform::BitmapInfoHeader::fromBytes({bytes, kodb::platform::BitmapInfoHeader::kStoredSize}, header) ||
        !header.byteCount(size))
        return Tarn::eInvalidInput;
    return setBinaryData(kThumbnailKey, static_cast<std::int32_t>(size), static_cast<const char*>(bitmap));
}
