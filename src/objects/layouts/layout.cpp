/*
 * Implements the layout object: its values, their exchange with the database's paper-space
 * variables, its thumbnail, its audit and the remembered values of editing commands. KoDbLayout is
 * the public face and keeps its data in a KoDbImpLayout, which it creates and reaches through
 * layoutImp(). saveLayoutSetvars and restoreLayoutSetvars form a pair that moves paper-space
 * settings from the database into the layout and back. Most setters call assertWriteEnabled before
 * they change a value, and that order must be kept.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/layouts/layout.h>

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/interop/bitmap_header.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/views/ucs_plane.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/ids/reference_check.h"
#include "foundation/strings/text_copy.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include <kodb/database/header/header.h>

#include <limits>

KORX_CONS_DEFINE_MEMBERS(KoDbLayout, KoDbPlotSettings, .drawingVersion = KoDb::kZsf2000, .maintenanceVersion = 42,
                         .proxyFlags = 0, .ztxName = u"LAYOUT", .appName = u"Plexibase Classes")

namespace kodb {

// A UcsValue owns a plane from the start, which is why the other members dereference the pointer
// without a test.
UcsValue::UcsValue() : mPlane(std::make_unique<KoDbUcsPlane>()) {}

// Copies the plane itself, so that two values never share one.
UcsValue::UcsValue(const UcsValue& other) : mPlane(std::make_unique<KoDbUcsPlane>(*other.mPlane)) {}

// Assigns into the plane already owned, so pointers to it stay valid and self-assignment does no
// harm.
UcsValue& UcsValue::operator=(const UcsValue& other)
{
    *mPlane = *other.mPlane;
    return *this;
}

UcsValue::~UcsValue() = default;

// Thread rule: the model and paper state of globals that keep none of their own; they belong to the thread that
// works in documents, one at a time.
spstuff psps;
spstuff msps;

// True if the block is the one its own database's header records as model space. A null id or one
// without a database gives false, so two null ids never count as a match.
bool isModelSpaceBlock(KoDbObjectId block)
{
    KoDbDatabase* database = block.database();
    return database && !block.isNull() &&
           database->imp()->header().filedObject(KoDbHeader::FiledObject::kModelSpace) == block;
}

} // namespace kodb

kodb::spstuff* KoDbGlobals::GetModelPaperStateAlias() const
{
    // Globals without a state of their own share kodb::msps, so a change made through this pointer
    // is seen by all of them.
    return mModelPaperState ? mModelPaperState : &kodb::msps;
}

namespace {} // namespace

KoDbImpLayout::KoDbImpLayout(KoDbLayout* owner) : KoDbImpPlotSettings(owner, false) {}

// The cast holds because the constructor accepts nothing but a KoDbLayout as owner.
KoDbLayout* KoDbImpLayout::layout() const
{
    return static_cast<KoDbLayout*>(publicObject());
}

// The public object passes itself to its implementation, which is how KoDbImpLayout::layout()
// finds the way back.
KoDbLayout::KoDbLayout() : KoDbPlotSettings(new KoDbImpLayout(this)) {}

KoDbLayout::~KoDbLayout() = default;

// Relies on the constructor above, which gives the base class a KoDbImpLayout.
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
    // The reference is checked before the write notification, so a refused id leaves the layout
    // and its undo state alone.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), id); own != Tarn::eOk)
        return own;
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

// Implementation setters have no write check of their own and so go through the public object.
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

// Copies the database's current paper-space settings into this layout. A layout outside a database
// has nothing to copy and stays unchanged.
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

// Writes the values back that saveLayoutSetvars took. A value added to one of the two methods must
// be added to the other, or it will leak from one layout to the next.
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

// Returns a copy, so changes to the array do not reach the layout's own list.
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
    // The flag lives in extended data: an application name followed by a 16-bit integer. A missing
    // or differently shaped chain reads as false. The resbufPointer owns the chain and frees it on
    // return.
    resbufPointer chain(xData(kodb::kAnnoAllVisibleApp));
    const resbuf* head = chain.get();
    return head && head->restype == kodb::ztx::kXDataAppName && head->rbnext &&
           head->rbnext->restype == kodb::ztx::kXDataInteger16 && head->rbnext->resval.rint != 0;
}

Tarn::ErrorStatus KoDbLayout::setAnnoAllVisible(bool on)
{
    assertWriteEnabled();
    // Outside a database there is nowhere to register the application name; the request is dropped
    // and still counts as success.
    if (!database())
        return Tarn::eOk;
    (void)registerAppID(database(), kodb::kAnnoAllVisibleApp);
    // Switching on stores the name with the value 1. Switching off passes the name with no value
    // after it, which annoAllVisible reads as false.
    resbufPointer chain(
        on ? koutBuildList(kodb::ztx::kXDataAppName, kodb::kAnnoAllVisibleApp, kodb::ztx::kXDataInteger16, 1, 0)
           : koutBuildList(kodb::ztx::kXDataAppName, kodb::kAnnoAllVisibleApp, 0));
    return setXData(chain.get());
}

// Thumbnail

namespace {

// The bytes that a device-independent bitmap takes: header, colour table and image. False when the header is
// damaged or the size does not fit 32 bits.
bool bitmapSize(const kodb::platform::BitmapInfoHeader& header, std::uint64_t& size)
{
    // The depth must be 1 to 32 bits, which also bounds the colour-table shift below. A negative
    // width is damage, whereas a negative height is allowed.
    if (header.size < kodb::platform::BitmapInfoHeader::kStoredSize || header.bitCount == 0 || header.bitCount > 32 ||
        header.width < 0)
        return false;
    // A size given in the header is taken as it stands; zero means that it has to be worked out
    // from the dimensions.
    std::uint64_t image = header.imageSize;
    if (image == 0) {
        // Rows are padded to whole 32-bit words; a negative height stores them from the top down.
        const std::uint64_t rowBits = static_cast<std::uint64_t>(header.width) * header.bitCount;
        // A row of 10 pixels at 24 bits has 240 bits, and (240 + 31) / 32 * 4 gives 32 bytes.
        const std::uint64_t row = (rowBits + 31) / 32 * 4;
        const std::int64_t height = header.height;
        // The height was widened to 64 bits so that even the smallest 32-bit value can be negated.
        image = row * static_cast<std::uint64_t>(height < 0 ? -height : height);
    }
    // Depths up to 8 bits carry a table of 4-byte colours, 2 to the power of the depth: 1024 bytes
    // at 8 bits. Together with a 40-byte header and ten rows of 12 bytes that makes 1184.
    const std::uint64_t colours = header.bitCount <= 8 ? 4ull << header.bitCount : 0;
    size = header.size + colours + image;
    // The limit is that of a signed 32-bit number, because setThumbnail passes the size on as one.
    return size <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

} // namespace

// Stores exactly the bytes that the header accounts for. Extra bytes after the bitmap are left
// out, and a span shorter than the computed size is refused.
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
    // getBinaryData hands over a buffer that has to be freed with delete[]. On failure the
    // caller's vector keeps its contents.
    const Tarn::ErrorStatus status = getBinaryData(kodb::kThumbnailKey, size, data);
    if (status != Tarn::eOk)
        return status;
    bitmap.assign(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
    delete[] data;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayout::copyFrom(const KoRxObject* other)
{
    // A layout takes a whole layout; from a page set-up only the plot values.
    if (KoDbLayout::cast(other))
        return KoDbObject::copyFrom(other);
    return KoDbPlotSettings::copyFrom(other);
}

// Adds two checks to the audit of the base class, made in the second pass and for layouts in a
// database: the block id must be valid, and the name must agree with the layout dictionary.
Tarn::ErrorStatus KoDbLayout::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbPlotSettings::audit(auditInfo);
    if (!auditInfo || auditInfo->auditPass() != KoDbAuditInfo::PASS2 || !database())
        return base;
    KoDbImpLayout* imp = layoutImp();
    // A layout without a valid block cannot be repaired here. An error from the base class is
    // still reported in preference.
    if (!imp->block.isValid())
        return base != Tarn::eOk ? base : Tarn::eUnrecoverableErrors;
    if (base != Tarn::eOk)
        return base;
    KoDbHeader& header = database()->imp()->header();
    // The layouts of the two blocks filed in the header are exempt from the name check.
    if (imp->block == header.filedObject(KoDbHeader::FiledObject::kModelSpace) ||
        imp->block == header.filedObject(KoDbHeader::FiledObject::kPaperSpace))
        return Tarn::eOk;
    KoDbObjectPointer<KoDbDictionary> layouts(database()->layoutDictionaryId(), KoDb::kForRead);
    if (layouts.status() != Tarn::eOk)
        return Tarn::eInvalidObjectId;
    // The layout's name must be the key under which its dictionary holds it.
    KoString key;
    // A layout that its dictionary does not list has no key to compare with, and this is not
    // counted as an error.
    if (layouts->nameAt(objectId(), key) != Tarn::eOk)
        return Tarn::eOk;
    const std::u16string entry = key.kwszPtr() ? key.kwszPtr() : u"";
    // A layout with no name at all fails this test even if the key is empty.
    if (imp->name && *imp->name == entry)
        return Tarn::eOk;
    auditInfo->errorsFound(1);
    auditInfo->printError(this, getLayoutName() ? getLayoutName() : u"", u"Layout name", entry.c_str());
    // The error is counted and printed in any case, but the dictionary key replaces the name only
    // if fixing is on and the layout is open for writing.
    if (auditInfo->fixErrors() && isWriteEnabled()) {
        assertWriteEnabled();
        imp->name = entry;
        auditInfo->errorsFixed(1);
    }
    return Tarn::eOk;
}

// The values of the last editing commands

namespace {

// Returns null for a null layout, and the getters then answer with their fallback.
kodb::LayoutLastData* lastOf(const KoDbLayout* layout)
{
    return layout ? &layout->layoutImp()->last : nullptr;
}

// Makes the write check before the pointer is handed out, so a setter can store through it
// directly. For a null layout the setters do nothing.
kodb::LayoutLastData* writableLastOf(KoDbLayout* layout)
{
    if (!layout)
        return nullptr;
    layout->assertWriteEnabled();
    return &layout->layoutImp()->last;
}

} // namespace

// Expands to a whole getter and to the head of a setter; the braces after each use are the body of
// that setter, so they cannot be left out.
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
// Scale and the two reference lengths fall back to 1.0, the neutral factor, where the angles fall
// back to 0.0.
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

// Here the macro holds both bodies, getter and setter, so its uses take no braces. A null layout
// reads as a zero vector.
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
