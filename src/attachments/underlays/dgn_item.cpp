// The design-file item: the conversion of its model into a drawing of its own, its extents, units and preview,
// its drawing with adjusted colours and placeholder layers, and the placeholder layers themselves.

#include <kodb/attachments/underlays/dgn_item.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "attachments/underlays/dgn_drawing.h"
#include "attachments/underlays/messages.h"
#include "foundation/basics/message.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Turns one model of a design file into a drawing database on demand and answers questions about
// it. Extents and units come straight from the reader while its handle is open and nothing is
// converted yet; otherwise they come from the converted drawing. draw shows that drawing under a
// DrawingDgnContent guard, which sends each entity back to resolveEntityTraits for its colour,
// line weight, material and layer. The drawing state, such as mContext, mAverage and
// mCurrentLayer, lives in mutable members shared by draw and the resolve methods, so these depend
// on the order in which draw sets it.
constexpr char16_t kNormalLayer[] = u"DgnUnderlayNormalLayer";
constexpr char16_t kFrozenLayer[] = u"DgnUnderlayFrozenLayer";
// The lock mode under which a model is converted into a drawing of a document.
constexpr std::int32_t kConversionLockMode = 4;

// Null when no host services are set, so each caller has to test the result.
TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

/// Shows the reader's messages of kinds 0 and 1 on the host, when it can show messages.
bool showReaderMessage(const KoDbDgnMessage* message, void*)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // Returns true on the silent paths as well, so the reader gets the same answer whether or not
    // the text was shown.
    if (!message || (message->kind != 0 && message->kind != 1) || !host || !host->readyToDisplayMessages())
        return true;
    KoString line;
    (void)line.format(u"%s:%s\n", kodb::messageText(kodb::msg::underlayNotLoaded), message->text.kwszPtr());
    const std::u16string text(line.kwszPtr());
    // At most 2048 characters are announced to the host, whatever the length of the text.
    host->displayString(text.c_str(), static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 2048)));
    return true;
}

KoGeVector3d rgbOf(std::uint32_t packed)
{
    // Red is in bits 16 to 23 here, unlike the host's background colour in draw: 0xFF0080 gives
    // 1.0, 0.0 and about 0.502.
    return KoGeVector3d(((packed >> 16) & 0xFF) / 255.0, ((packed >> 8) & 0xFF) / 255.0, (packed & 0xFF) / 255.0);
}

KoDbObjectId modelSpaceOf(const KoDbDatabase& database)
{
    KoDbSymbolTable* blocks = nullptr;
    KoDbObjectId id;
    // The id is still null here, so a caller that opens it gets a bad status instead of a model.
    if (database.getBlockTable(blocks, KoDb::kForRead) != Tarn::eOk || !blocks)
        return id;
    (void)blocks->getAt(kodbModelSpaceName, id);
    (void)blocks->close();
    return id;
}

/// The layer a layer id names, open for read, or null.
KoDbObjectPointer<KoDbLayerTableRecord> layerOf(const KoDbObjectId& id)
{
    return KoDbObjectPointer<KoDbLayerTableRecord>(id, KoDb::kForRead);
}

} // namespace

// ---- the document lock of a conversion

DgnDbDocLock::~DgnDbDocLock()
{
    TarnInternalServices* internal = internalServices();
    TarnDocumentManager* manager = internal ? internal->documentManager() : nullptr;
    // Unlocks only what setLock really locked. The manager is looked up again because the lock
    // keeps nothing but the document.
    if (mDocument && manager)
        (void)manager->unlockDocument(mDocument);
}

Tarn::ErrorStatus DgnDbDocLock::setLock(KoDbDatabase* database)
{
    TarnInternalServices* internal = internalServices();
    TarnDocumentManager* manager = internal ? internal->documentManager() : nullptr;
    // A missing manager, database or document ends in the same null and is reported as a lock
    // conflict.
    void* document = manager && database ? manager->document(database) : nullptr;
    if (!document)
        return Tarn::eLockConflict;
    const Tarn::ErrorStatus status = manager->lockDocument(document, kConversionLockMode, nullptr, nullptr, true);
    // Remembered only on success, so that the destructor does not release a lock that was not
    // obtained.
    if (status == Tarn::eOk)
        mDocument = document;
    return status;
}

// ---- the item

KoDbDgnItem::KoDbDgnItem(std::uint64_t handle, std::int32_t scanFlags, bool useMasterUnits, std::int32_t xrefDepth,
                         bool showRasterRef, bool forDocuments, const KoString& fileName, const KoString& password,
                         std::int32_t readerIndex, const KoDbDgnIO* io)
    : mIo(io), mHandle(handle), mResolvedColor(KoCmEntityColor::kByColor), mScanFlags(scanFlags),
      mUseMasterUnits(useMasterUnits), mXrefDepth(xrefDepth), mShowRasterRef(showRasterRef),
      mForDocuments(forDocuments), mName(u"Model"), mFileName(fileName), mPassword(password), mReaderIndex(readerIndex)
{
    (void)mResolvedColor.setColorIndex(7);
    // The name is read now, while the handle is open, since convert gives the handle back. If the
    // reader has no name to give, "Model" stays.
    KoString name;
    if (mHandle && mIo && mIo->getItemName(mHandle, name) == Tarn::eOk)
        mName = name;
}

KoDbDgnItem::~KoDbDgnItem()
{
    // After a conversion the handle is 0, so the reader's item is not closed a second time.
    if (mHandle && mIo)
        (void)mIo->closeItem(mHandle);
}

KoString KoDbDgnItem::getName() const
{
    return mName;
}

bool KoDbDgnItem::usingPartialContent() const
{
    // The partial-content bit counts only together with the usable bit.
    return (mScanFlags & kUsable) && (mScanFlags & kPartialContent);
}

bool KoDbDgnItem::useMasterUnits() const
{
    return mUseMasterUnits;
}

void KoDbDgnItem::setUseMasterUnits(bool use)
{
    // Setting the same value must not throw away a finished conversion.
    if (use == mUseMasterUnits)
        return;
    mUseMasterUnits = use;
    // The drawing was built in the old units. The next convert makes a new one, opening the file
    // again if the handle is already used up, and the extents are measured anew.
    mDatabase.reset();
    mExtentsValid = false;
}

bool KoDbDgnItem::showRasterRef() const
{
    return mShowRasterRef;
}

void KoDbDgnItem::setShowRasterRef(bool show)
{
    // Just stores the value; convert reads it when it builds a drawing.
    mShowRasterRef = show;
}

Tarn::ErrorStatus KoDbDgnItem::convert() const
{
    // One conversion serves later calls until setUseMasterUnits drops the drawing.
    if (mDatabase)
        return Tarn::eOk;
    if (!mIo)
        return Tarn::eNullPtr;
    // The handle is gone after an earlier attempt, so the item is fetched again from the file by
    // name, password and the reader's own index.
    if (!mHandle) {
        if (mFileName.isEmpty())
            return Tarn::eInvalidInput;
        std::uint64_t file = 0;
        if (const Tarn::ErrorStatus status = mIo->loadFile(mFileName.kwszPtr(), mPassword.kwszPtr(),
                                                           KoDbDgnIO::kReadAccess, KoDbDgnIO::kShareReadWrite, file);
            status != Tarn::eOk)
            return status;
        // The item is used after its file is closed on the next line, so the item handle alone
        // carries the conversion.
        const std::int64_t item = mIo->getItem(file, mReaderIndex);
        (void)mIo->closeFile(file);
        if (item == -1)
            return Tarn::eFilerError;
        mHandle = static_cast<std::uint64_t>(item);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<KoDbDatabase> database(new (std::nothrow) KoDbDatabase(true, !mForDocuments));
    if (!database) {
        status = Tarn::eOutOfMemory;
    } else {
        database->disableUndoRecording(true);
        // Declared after the database, so the document is unlocked before a drawing that failed to
        // convert is destroyed.
        DgnDbDocLock lock;
        // Only drawings that belong to a document need the lock; for the others the status is
        // still eOk and the conversion goes on.
        if (mForDocuments)
            status = lock.setLock(database.get());
        if (status == Tarn::eOk) {
            KoDbDgnConvertOptions options;
            options.useMasterUnits = mUseMasterUnits ? 1 : 0;
            options.showRasterRef = mShowRasterRef ? 1 : 0;
            options.xrefDepth = mXrefDepth;
            status =
                mIo->convertItem(mHandle, database.get(), options, showReaderMessage, const_cast<KoDbDgnItem*>(this));
            if (status == Tarn::eOk) {
                // Kept only after success, so mDatabase is either null or a finished drawing.
                mDatabase = std::move(database);
                // Extents taken from the reader used another offset than the one derived from a
                // converted drawing, so they are worked out again.
                mExtentsValid = false;
            }
        }
    }
    // Every attempt gives the reader's item back; the next one opens the file again.
    (void)mIo->closeItem(mHandle);
    // Cleared so that the destructor does not close it again and the next convert knows to reopen
    // the file.
    mHandle = 0;
    return status;
}

Tarn::ErrorStatus KoDbDgnItem::computeExtents() const
{
    if (mExtentsValid)
        return Tarn::eOk;
    // Asking the reader avoids a conversion. If it cannot answer, the code goes on to convert.
    if (!mDatabase && mHandle && mIo) {
        KoDbExtents box;
        if (mIo->getItemExtents(mHandle, mUseMasterUnits, box) == Tarn::eOk) {
            // Moves the lower corner to the origin. A box from (10, 20) to (110, 70) gives the
            // offset (-10, -20), the minimum (0, 0) and the maximum (100, 50).
            mOffset = KoGePoint3d::kOrigin - box.minPoint();
            mMin = KoGePoint2d(0, 0);
            mMax = KoGePoint2d(box.maxPoint().x + mOffset.x, box.maxPoint().y + mOffset.y);
            mExtentsValid = true;
            return Tarn::eOk;
        }
    }
    if (const Tarn::ErrorStatus status = convert(); status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbBlockTableRecord> model(modelSpaceOf(*mDatabase), KoDb::kForRead);
    KoDbExtents box(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 0));
    Tarn::ErrorStatus status = model.status();
    if (status == Tarn::eOk)
        status = box.addBlockExt(model.object());
    if (status == Tarn::eAmbiguousOutput) {
        const KoGePoint3d low = box.minPoint();
        const KoGePoint3d high = box.maxPoint();
        // A low corner above the high one marks a box that nothing was added to; a unit cube takes
        // its place so that the extents have a size.
        if (low.x > high.x || low.y > high.y || low.z > high.z)
            box = KoDbExtents(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 1));
        status = Tarn::eOk;
    }
    // A model without extents is no failure: the box is used as it stands.
    if (status != Tarn::eOk && status != Tarn::eNullExtents)
        return status;
    // Here the offset comes from the drawing's insertion base, not from the box. With the base at
    // (5, 5), a box from (10, 20) to (110, 70) becomes (5, 15) to (105, 65).
    mOffset = KoGePoint3d::kOrigin - mDatabase->insbase();
    mMin = KoGePoint2d(box.minPoint().x + mOffset.x, box.minPoint().y + mOffset.y);
    mMax = KoGePoint2d(box.maxPoint().x + mOffset.x, box.maxPoint().y + mOffset.y);
    mExtentsValid = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDgnItem::getExtents(KoGePoint2d& min, KoGePoint2d& max) const
{
    // On failure the caller's two points are left untouched.
    if (const Tarn::ErrorStatus status = computeExtents(); status != Tarn::eOk)
        return status;
    min = mMin;
    max = mMax;
    return Tarn::eOk;
}

KoGeMatrix3d KoDbDgnItem::modelTransform() const
{
    (void)computeExtents();
    // mOffset is set by computeExtents, which is why that runs first, even when the caller has no
    // use for the extents.
    return KoGeMatrix3d::translation(mOffset);
}

KoDb::UnitsValue KoDbDgnItem::getUnits() const
{
    // While the reader's item is open its units are asked for directly; if that fails the value
    // stays undefined and no conversion is tried.
    if (!mDatabase && mHandle && mIo) {
        KoDb::UnitsValue units = KoDb::kUnitsUndefined;
        (void)mIo->getItemUnits(mHandle, mUseMasterUnits, units);
        return units;
    }
    if (convert() != Tarn::eOk)
        return KoDb::kUnitsUndefined;
    // After a conversion the handle is closed, so the units are read from the drawing.
    return static_cast<KoDb::UnitsValue>(mDatabase->insunits());
}

Tarn::ErrorStatus KoDbDgnItem::getThumbnail(const void*& bitmap) const
{
    bitmap = nullptr;
    if (const Tarn::ErrorStatus status = convert(); status != Tarn::eOk)
        return status;
    // The library renders no preview of a drawing of its own: the converted drawing's stored one is all there is.
    bitmap = mDatabase->thumbnailBitmap();
    return bitmap ? Tarn::eOk : Tarn::eNoThumbnailBitmap;
}

Tarn::ErrorStatus KoDbDgnItem::getOsnapPoints(const KoGeMatrix3d&, std::int32_t, std::int64_t, const KoGePoint3d&,
                                              const KoGePoint3d&, const KoGeMatrix3d&, KoGePoint3dArray&,
                                              KoArray<std::int32_t>&) const
{
    // Design content offers no snap points, and the output arrays stay as they were.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbDgnItem::intersectWith(const KoGeMatrix3d&, const KoDbEntity*, KoDb::Intersect, const KoGePlane*,
                                             KoGePoint3dArray&, std::int64_t, std::int64_t) const
{
    return Tarn::eNotImplementedYet;
}

// The layers of design content reach references through their definition, not through the item.
std::uint32_t KoDbDgnItem::underlayLayerCount() const
{
    return 0;
}

Tarn::ErrorStatus KoDbDgnItem::getUnderlayLayer(int, KoUnderlayLayer&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbDgnItem::draw(KoGiWorldDraw* worldDraw, KoGiViewportDraw*,
                                    const KoDbUnderlayDrawContext& context) const
{
    if (const Tarn::ErrorStatus status = convert(); status != Tarn::eOk)
        return status;
    if (!worldDraw)
        return Tarn::eInvalidInput;
    // Nothing is drawn during a drag, and this is reported as success.
    if (worldDraw->isDragging())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbBlockTableRecord> model(modelSpaceOf(*mDatabase), KoDb::kForRead);
    if (model.status() != Tarn::eOk)
        return Tarn::eOk;
    // May be null when there is no context; resolveLayer then gives null layer ids.
    KoDbDatabase* drawing = worldDraw->context() ? worldDraw->context()->database() : nullptr;
    const KoGeMatrix3d transform = modelTransform();
    (void)worldDraw->geometry().pushModelTransform(transform);
    // The resolve methods read this pointer during the draw calls below. It refers to the caller's
    // object, so it is cleared before draw returns.
    mContext = &context;
    const auto background =
        reinterpret_cast<KoDbHostCallback::BackgroundColor>(kodbHostCallback(KoDbHostCallback::kBackgroundColor));
    // Without a host callback the background is taken as 0, which is black.
    const std::uint32_t packed = background ? background() : 0;
    // The host gives red in the lowest byte.
    mBackground =
        KoGeVector3d((packed & 0xFF) / 255.0, ((packed >> 8) & 0xFF) / 255.0, ((packed >> 16) & 0xFF) / 255.0);
    {
        // Limits the guard to the two draw calls, so entities set up afterwards no longer take
        // their traits from this item.
        const kodb::underlays::DrawingDgnContent drawingContent(this, mDatabase.get(), drawing);
        // The first draw of the item makes an extra pass in which adjust only sums up colours, so
        // that the second pass has an average to adjust against.
        if (mAveragingPending) {
            mAverage = KoGeVector3d(0, 0, 0);
            mColorCount = 0;
            (void)worldDraw->geometry().draw(model.object());
            // With no colour measured the content is taken to be as dark or light as the background.
            mAverage = mColorCount > 0 ? mAverage / static_cast<double>(mColorCount) : mBackground;
            // Fading moves the average towards the background: with an average of 0.2, a
            // background of 1.0 and a fade of 50 a component becomes 0.6.
            mAverage += (mBackground - mAverage) * (context.fade / 100.0);
            // Must be cleared before the draw below, or adjust would go on measuring and leave the
            // colours unchanged.
            mAveragingPending = false;
        }
        (void)worldDraw->geometry().draw(model.object());
    }
    if (context.layers)
        for (KoUnderlayLayer** slot = context.layers; *slot; ++slot) {
            // The draw uses up the layers in the context's null-terminated list. Each slot is set
            // to null, so resolveLayer or the caller cannot reach a deleted layer.
            delete *slot;
            *slot = nullptr;
        }
    mContext = nullptr;
    (void)worldDraw->geometry().popModelTransform();
    return Tarn::eOk;
}

// ---- resolving the traits of the content

void KoDbDgnItem::adjust(KoCmEntityColor& color) const
{
    TarnInternalServices* internal = internalServices();
    if (!internal)
        return;
    // An index colour is looked up in the palette, so both kinds of colour end up as components
    // from 0 to 1.
    const KoGeVector3d rgb = color.isByColor()
                                 ? KoGeVector3d(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0)
                                 : rgbOf(internal->paletteColor(color.colorIndex()));
    // During the measuring pass the colour is counted and handed back unchanged.
    if (mAveragingPending) {
        mAverage += rgb;
        ++mColorCount;
        return;
    }
    if (!mContext)
        return;
    KoGeVector3d adjusted;
    KoDbUnderlayHost::getAdjustedColor(adjusted, rgb, mBackground, mAverage, *mContext);
    // Values outside the range are clamped and the fraction is dropped: 0.5 gives 127, and 1.2
    // gives 255.
    auto component = [](double value) { return static_cast<std::uint8_t>(std::clamp(value * 255.0, 0.0, 255.0)); };
    (void)color.setRGB(component(adjusted.x), component(adjusted.y), component(adjusted.z));
}

void KoDbDgnItem::resolveEntityTraits(KoDbEntity* entity, KoGiDrawableTraits* traits, KoDbDatabase* drawing) const
{
    if (!entity || !traits)
        return;
    KoCmEntityColor color = entity->entityColor();
    std::int32_t lineWeight = entity->lineWeight();
    KoDbObjectId material = entity->materialId();
    // Remembered for the sub-entity methods, which get no layer of their own and resolve their
    // by-layer values against this one.
    mCurrentLayer = entity->layerId();
    const KoDbDatabase* content = entity->database();
    // Noted before material is overwritten by the layer's own below.
    const bool materialByLayer = content && material == content->byLayerMaterial();
    // The layer is opened only when at least one of the three traits depends on it.
    if (color.isByLayer() || lineWeight == KoDb::kLnWtByLayer || materialByLayer) {
        if (auto layer = layerOf(mCurrentLayer); layer.status() == Tarn::eOk) {
            if (color.isByLayer())
                color = layer->color().entityColor();
            if (lineWeight == KoDb::kLnWtByLayer)
                lineWeight = layer->lineWeight();
            if (materialByLayer)
                material = layer->materialId();
        }
    }
    // Covers by-block colours and layers that could not be opened. adjust needs a real colour, so
    // this comes before it.
    if (color.isByLayer() || color.isByBlock())
        (void)color.setColorIndex(7);
    if (lineWeight == KoDb::kLnWtByLayer || lineWeight == KoDb::kLnWtByBlock)
        lineWeight = 0;
    // A by-layer or by-block material that is still unresolved belongs to the content's database,
    // so null is passed on instead.
    if (content && (material == content->byLayerMaterial() || material == content->byBlockMaterial()))
        material = KoDbObjectId::kNull;
    adjust(color);
    // Stored after the adjustment, because resolveSubEntityColor hands it out without adjusting it
    // again.
    mResolvedColor = color;
    traits->setTrueColor(color);
    traits->setLineWeight(static_cast<KoDb::LineWeight>(lineWeight));
    traits->setMaterial(material);
    traits->setLayer(resolveLayer(drawing, mCurrentLayer));
}

void KoDbDgnItem::resolveSubEntityColor(KoCmEntityColor& color) const
{
    if (color.isByLayer() && !mCurrentLayer.isNull())
        if (auto layer = layerOf(mCurrentLayer); layer.status() == Tarn::eOk)
            color = layer->color().entityColor();
    // By-block parts take the entity's colour. It is already adjusted, so the method returns
    // before the adjustment below.
    if (color.isByLayer() || color.isByBlock()) {
        color = mResolvedColor;
        return;
    }
    adjust(color);
}

void KoDbDgnItem::resolveSubEntityLineWeight(KoDb::LineWeight& lineWeight) const
{
    if (lineWeight == KoDb::kLnWtByLayer && !mCurrentLayer.isNull())
        if (auto layer = layerOf(mCurrentLayer); layer.status() == Tarn::eOk)
            lineWeight = layer->lineWeight();
    if (lineWeight == KoDb::kLnWtByLayer || lineWeight == KoDb::kLnWtByBlock)
        lineWeight = KoDb::kLnWt000;
}

void KoDbDgnItem::resolveSubEntityMaterial(KoDbObjectId& material) const
{
    const KoDbDatabase* content = mDatabase.get();
    // Needs the converted drawing, since the by-layer material is recognised by comparing ids
    // within that database.
    if (content && material == content->byLayerMaterial() && !mCurrentLayer.isNull())
        if (auto layer = layerOf(mCurrentLayer); layer.status() == Tarn::eOk)
            material = layer->materialId();
    if (content && (material == content->byLayerMaterial() || material == content->byBlockMaterial()))
        material = KoDbObjectId::kNull;
}

KoDbObjectId KoDbDgnItem::resolveLayer(KoDbDatabase* database, const KoDbObjectId& layerId) const
{
    // Set before the early return, so the sub-entity methods have their layer even when there is
    // no drawing to show it in.
    mCurrentLayer = layerId;
    bool visible = true;
    if (auto layer = layerOf(layerId); layer.status() == Tarn::eOk) {
        // When the context brings a layer list, the list alone decides, and the record's frozen
        // and off states are not looked at. A name missing from the list stays visible, and names
        // are compared with case.
        if (mContext && mContext->layers) {
            KoString name;
            (void)layer->getName(name);
            for (KoUnderlayLayer** slot = mContext->layers; *slot; ++slot)
                if (KoString((*slot)->name()).compare(name.kwszPtr()) == 0) {
                    visible = (*slot)->state() == KoUnderlayLayer::kOn;
                    break;
                }
        } else {
            visible = !layer->isFrozen() && !layer->isOff();
        }
    }
    if (!database)
        return KoDbObjectId::kNull;
    // The cached ids belong to the drawing they were made in.
    if (database != mPlaceholderDatabase) {
        mFrozenLayer = KoDbObjectId::kNull;
        mNormalLayer = KoDbObjectId::kNull;
        mPlaceholderDatabase = database;
    }
    // A reference, so that the lookup writes the id straight into the cache. An id that is still
    // null is looked up again next time.
    KoDbObjectId& cached = visible ? mNormalLayer : mFrozenLayer;
    if (cached.isNull())
        (void)findOrCreateDgnPlaceholderLayer(database, visible ? kNormalLayer : kFrozenLayer, !visible, cached);
    return cached;
}

// ---- placeholder layers

namespace {

/// Adds a hidden layer of that name, kept out of the drawing's saves; false when it cannot be added.
bool addPlaceholderLayer(KoDbSymbolTable& table, const char16_t* name, bool frozen, KoDbObjectId& id)
{
    auto* record = new KoDbLayerTableRecord;
    // The record is fully set up before it is added. If one of the steps fails, the table did not
    // take it and it is deleted here; after a successful add it is closed instead.
    if (record->setName(name) != Tarn::eOk || record->setIsHidden(true) != Tarn::eOk ||
        record->setIsFrozen(frozen) != Tarn::eOk || table.add(id, record) != Tarn::eOk) {
        delete record;
        return false;
    }
    (void)KoDbDatabase::markObjectNonPersistent(id, true);
    (void)record->close();
    return true;
}

} // namespace

Tarn::ErrorStatus findOrCreateDgnPlaceholderLayer(KoDbDatabase* database, const char16_t* name, bool frozen,
                                                  KoDbObjectId& id)
{
    if (!database || !name)
        return Tarn::eInvalidInput;
    KoDbSymbolTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database->getLayerTable(table, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    // Hidden layers are looked up with a star in front of the name, while addPlaceholderLayer sets
    // the plain name and marks the record hidden.
    const std::u16string hidden = std::u16string(u"*") + name;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The lookup comes first, so a layer that exists is reused and its id returned; a new one is
    // added only when there is none.
    if (table->getAt(hidden.c_str(), id) != Tarn::eOk && !addPlaceholderLayer(*table, name, frozen, id))
        status = Tarn::eInvalidInput;
    (void)table->close();
    return status;
}

void ensureDgnPlaceholderLayers(KoDbDatabase* database, bool notify)
{
    if (!database)
        return;
    KoDbSymbolTable* table = nullptr;
    if (database->getLayerTable(table, KoDb::kForWrite) != Tarn::eOk || !table)
        return;
    bool added = false;
    KoDbObjectId id;
    for (const auto& [name, frozen] : {std::pair{kNormalLayer, false}, std::pair{kFrozenLayer, true}}) {
        const std::u16string hidden = std::u16string(u"*") + name;
        // Only a layer really added here counts, so calling this again on the same drawing changes
        // nothing and sends no notice.
        if (table->getAt(hidden.c_str(), id) != Tarn::eOk && addPlaceholderLayer(*table, name, frozen, id))
            added = true;
    }
    (void)table->close();
    // One notice covers both layers, and it goes out after the table is closed, so whoever reacts
    // can open the table.
    if (added && notify)
        if (TarnInternalServices* internal = internalServices())
            internal->objectsWblockedIn();
}
