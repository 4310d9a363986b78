/*
 * Keeps the state of named views and carries it between memory, binary filers and side records.
 * The public methods reach the implementation object through `stateOf`, and those that change it
 * assert write access. Flags, live section and coordinate system are filed with the record itself,
 * whereas category, layer state, layout and viewport tie share one side record, which
 * `readViewInfo` and `writeViewInfo` translate. Thumbnail and annotation scale have records of
 * their own. `closeHook` then brings dependent objects into line when a changed or erased view is
 * closed.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/system/machine.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/views/view_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "foundation/strings/text_copy.h"
#include "objects/scales/scale_imp.h"
#include "symbols/views/messages.h"
#include "symbols/views/side_records.h"
#include "symbols/views/view_records_imp.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbViewTableRecord, KoDbAbstractViewTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"VIEW", .appName = u"Plexibase Classes")

namespace {

// The groups of a view's side records: the view-info record, in its order, each value or the group that says it
// has none; and the record of the view's annotation scale.
enum SideGroup : std::int16_t {
    // For category, layer state, layout and sun, the code found in the chain tells whether a value
    // is present, so the reader decides by the code and ignores the content of a "none" group.
    kInfoCategory = 300,
    kInfoNoCategory = 290,
    kInfoLayerState = 302,
    kInfoNoLayerState = 292,
    kInfoLayout = 330,
    kInfoNoLayout = 293,
    kInfoTiedToViewport = 294,
    kInfoSun = 360,
    kInfoNoSun = 295,
    kScaleId = 340,
};

// The keys under which the side data are stored and looked up. Data already saved under a key are
// no longer found if its text changes.
constexpr const char16_t* kViewInfoKey = u"CRVX_XREC_VTRVIEWINFO";
constexpr const char16_t* kAnnotationScaleKey = u"CRVX_XREC_VTR_ANNOSCALE_DATA";
constexpr const char16_t* kThumbnailKey = u"CRVX_XREC_VTRTHUMBNAIL";

// The cast holds because the constructor of `KoDbViewTableRecord` creates exactly this
// implementation class. The result is mutable even for a const record, so const methods must take
// care not to change it.
KoDbImpViewTableRecord& stateOf(const KoDbViewTableRecord& record)
{
    return *static_cast<KoDbImpViewTableRecord*>(record.recordImp());
}

// Empty text becomes a null pointer, not an empty string. Otherwise the copy belongs to the
// caller; `closeHook` frees one with `delete[]`.
char16_t* newText(const std::u16string& text)
{
    return text.empty() ? nullptr : kodb::newTextCopy(text);
}

} // namespace

// The implementation

KoDbImpViewTableRecord::KoDbImpViewTableRecord(KoDbViewTableRecord* owner) : KoDbImpAbstractViewTableRecord(owner) {}

KoDbImpViewTableRecord::~KoDbImpViewTableRecord() = default;

// Adds one to the base class's number when the new name breaks the naming rules, and writes a line
// for it to the audit.
std::int32_t KoDbImpViewTableRecord::reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                                      const char16_t* newName) const
{
    std::int32_t reported = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
    if (kodb::validateSymbolName(newName, nameRules()) != Tarn::eOk) {
        KoString line;
        kodb::reportAuditLine(audit, line.format(kodb::messageText(kodb::msg::invalidViewName), newName).kwszPtr());
        ++reported;
    }
    return reported;
}

// Without an associated coordinate system the answer is `eBadUCS` and the three output values stay
// as they were, even though `ucs` still holds a plane.
Tarn::ErrorStatus KoDbImpViewTableRecord::getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const
{
    if (!ucsAssociated)
        return Tarn::eBadUCS;
    (void)ucs.getUcs(origin, xAxis, yAxis);
    return Tarn::eOk;
}

// The plane does not know which space its view belongs to, so the paper-space flag is passed
// along.
bool KoDbImpViewTableRecord::isUcsOrthographic(KoDb::OrthographicView& view) const
{
    return ucsAssociated && ucs.isOrthographic(paperspaceView, view);
}

KoDbObjectId KoDbImpViewTableRecord::ucsName() const
{
    if (!ucsAssociated)
        return KoDbObjectId::kNull;
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    // The plane's `getUcs` returns the id of the named UCS; origin and axes are fetched only
    // because the call demands them.
    return ucs.getUcs(origin, xAxis, yAxis);
}

double KoDbImpViewTableRecord::elevation() const
{
    return ucsAssociated ? ucs.elevation() : 0.0;
}

// The view counts as having a coordinate system only once the plane has accepted it. After a
// failure the flag keeps its former value; the two overloads below follow the same rule.
Tarn::ErrorStatus KoDbImpViewTableRecord::setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis,
                                                 const KoGeVector3d& yAxis)
{
    const Tarn::ErrorStatus status = ucs.setUcs(origin, xAxis, yAxis);
    if (status == Tarn::eOk)
        ucsAssociated = true;
    return status;
}

Tarn::ErrorStatus KoDbImpViewTableRecord::setUcs(KoDb::OrthographicView view)
{
    const Tarn::ErrorStatus status = ucs.setOrthographic(paperspaceView, view);
    if (status == Tarn::eOk)
        ucsAssociated = true;
    return status;
}

Tarn::ErrorStatus KoDbImpViewTableRecord::setUcs(KoDbObjectId ucsId)
{
    const Tarn::ErrorStatus status = ucs.setUcs(ucsId);
    if (status == Tarn::eOk)
        ucsAssociated = true;
    return status;
}

// Leaves the view associated with the world system. That differs from `disassociateUcsFromView`,
// which also resets the plane but clears the flag, after which `getUcs` fails.
Tarn::ErrorStatus KoDbImpViewTableRecord::setUcsToWorld()
{
    assertWriteEnabled(1, 1);
    ucs.setIdentity();
    ucsAssociated = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpViewTableRecord::setElevation(double elevation)
{
    if (!ucsAssociated)
        return Tarn::eBadUCS;
    ucs.setElevation(elevation);
    return Tarn::eOk;
}

// The view-info xrecord: 300 category or 290 false, 302 layer state or 292 false, 330 layout or 293 false, 294
// tied to a viewport, and an optional 360 sun or 295 false.
Tarn::ErrorStatus KoDbImpViewTableRecord::readViewInfo(ViewInfo& info) const
{
    // Reset first, so that a view without the side record yields empty info and nothing left over
    // from the caller.
    info = ViewInfo();
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus read = kodb::readSideRecord(*publicObject(), kViewInfoKey, chain);
    if (read != Tarn::eOk)
        return read;
    // Takes over the chain, which is thereby released on each of the returns below.
    resbufPointer owned(chain);
    const resbuf* at = chain;
    const auto text = [](const resbuf* item) {
        return std::u16string(item->resval.rstring ? item->resval.rstring : u"");
    };
    // The order of the groups is fixed, and a gap or a foreign code ends the reading with
    // `eBadZtxSequence`. The chain 300 "Plans", 292, 293, 294 with 1 reads as the category
    // "Plans", no layer state, no layout, tied to a viewport. After an error `info` may be filled
    // in part, so callers use it only on `eOk`.
    if (!at || (at->restype != kInfoCategory && at->restype != kInfoNoCategory))
        return Tarn::eBadZtxSequence;
    if (at->restype == kInfoCategory)
        info.category = text(at);
    at = at->rbnext;
    if (!at || (at->restype != kInfoLayerState && at->restype != kInfoNoLayerState))
        return Tarn::eBadZtxSequence;
    if (at->restype == kInfoLayerState)
        info.layerState = text(at);
    at = at->rbnext;
    if (!at || (at->restype != kInfoLayout && at->restype != kInfoNoLayout))
        return Tarn::eBadZtxSequence;
    if (at->restype == kInfoLayout)
        (void)kodbGetObjectId(info.layout, at->resval.rlname);
    at = at->rbnext;
    if (!at || at->restype != kInfoTiedToViewport)
        return Tarn::eBadZtxSequence;
    info.associatedToViewport = at->resval.rint != 0;
    at = at->rbnext;
    // The sun group may be absent, but if a fifth group exists it must be one of the two sun codes
    // and the last in the chain.
    if (at) {
        if (at->restype == kInfoSun)
            (void)kodbGetObjectId(info.sun, at->resval.rlname);
        else if (at->restype != kInfoNoSun)
            return Tarn::eBadZtxSequence;
        if (at->rbnext)
            return Tarn::eBadZtxSequence;
    }
    return Tarn::eOk;
}

// Builds a chain of four groups in the order that `readViewInfo` demands and stores it. The sun is
// not among them, so rewriting the info drops a sun group that was there before.
Tarn::ErrorStatus KoDbImpViewTableRecord::writeViewInfo(const ViewInfo& info)
{
    assertWriteEnabled(1, 1);
    resbuf* head = nullptr;
    // Points to the link where the next group is hung in, so the first one lands in `head`.
    resbuf** tail = &head;
    struct ChainGuard
    {
        // A reference to `head`, not a copy: the guard is made while the chain is still empty and
        // must release what has been added by the time the function returns, on success as well as
        // on failure.
        resbuf*& chain;
        ~ChainGuard() { (void)koutRelRb(chain); }
    } guard{head};
    const auto add = [&](short code) { return kodb::appendGroup(tail, code); };
    const auto addText = [&](short textCode, short noneCode, const std::u16string& text) -> bool {
        // An empty text is written as its "none" code with the value 0, so a category that is
        // cleared and one that was never set read back alike.
        resbuf* item = add(text.empty() ? noneCode : textCode);
        if (!item)
            return false;
        if (text.empty())
            item->resval.rint = 0;
        else if (koutNewString(text.c_str(), item->resval.rstring) != Tarn::eOk)
            return false;
        return true;
    };
    if (!addText(kInfoCategory, kInfoNoCategory, info.category) ||
        !addText(kInfoLayerState, kInfoNoLayerState, info.layerState))
        return Tarn::eOutOfMemory;
    resbuf* layout = add(info.layout.isNull() ? kInfoNoLayout : kInfoLayout);
    if (!layout)
        return Tarn::eOutOfMemory;
    if (!info.layout.isNull()) {
        // The layout goes into the group as an entity name, and a failed conversion ends the
        // writing before the stored record is touched.
        const Tarn::ErrorStatus named = kodbGetKdsName(layout->resval.rlname, info.layout);
        if (named != Tarn::eOk)
            return named;
    }
    resbuf* tied = add(kInfoTiedToViewport);
    if (!tied)
        return Tarn::eOutOfMemory;
    tied->resval.rint = info.associatedToViewport ? 1 : 0;
    return kodb::writeSideRecord(*publicObject(), kViewInfoKey, *head);
}

// The public record

KoDbViewTableRecord::KoDbViewTableRecord() : KoDbAbstractViewTableRecord(new KoDbImpViewTableRecord(this)) {}

KoDbViewTableRecord::~KoDbViewTableRecord() = default;

bool KoDbViewTableRecord::isPaperspaceView() const
{
    return stateOf(*this).paperspaceView;
}

void KoDbViewTableRecord::setIsPaperspaceView(bool paperSpace)
{
    assertWriteEnabled();
    stateOf(*this).paperspaceView = paperSpace;
}

bool KoDbViewTableRecord::isCameraPlottable() const
{
    return stateOf(*this).cameraPlottable;
}

Tarn::ErrorStatus KoDbViewTableRecord::setIsCameraPlottable(bool plottable)
{
    assertWriteEnabled();
    stateOf(*this).cameraPlottable = plottable;
    return Tarn::eOk;
}

KoDbObjectId KoDbViewTableRecord::camera() const
{
    return stateOf(*this).camera;
}

Tarn::ErrorStatus KoDbViewTableRecord::setCamera(KoDbObjectId cameraId)
{
    assertWriteEnabled();
    stateOf(*this).camera = cameraId;
    return Tarn::eOk;
}

KoDbObjectId KoDbViewTableRecord::liveSection() const
{
    return stateOf(*this).liveSection;
}

Tarn::ErrorStatus KoDbViewTableRecord::setLiveSection(KoDbObjectId sectionId)
{
    assertWriteEnabled();
    stateOf(*this).liveSection = sectionId;
    return Tarn::eOk;
}

bool KoDbViewTableRecord::isUcsAssociatedToView() const
{
    return stateOf(*this).ucsAssociated;
}

// Resets the plane along with the flag, so that the old coordinate system does not come back if
// the flag alone is set again.
Tarn::ErrorStatus KoDbViewTableRecord::disassociateUcsFromView()
{
    assertWriteEnabled();
    KoDbImpViewTableRecord& state = stateOf(*this);
    state.ucs.setIdentity();
    state.ucsAssociated = false;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewTableRecord::getUcsPlane(KoDbUcsPlane& plane) const
{
    const KoDbImpViewTableRecord& state = stateOf(*this);
    if (!state.ucsAssociated)
        return Tarn::eBadUCS;
    plane = state.ucs;
    return Tarn::eOk;
}

// Storing a plane also associates it with the view; `saveWithView` relies on this.
void KoDbViewTableRecord::setUcsPlane(const KoDbUcsPlane& plane)
{
    assertWriteEnabled();
    KoDbImpViewTableRecord& state = stateOf(*this);
    state.ucs = plane;
    state.ucsAssociated = true;
}

// The plane's exchange with a view record.

void KoDbUcsPlane::setFromView(const KoDbViewTableRecord& view)
{
    mLockCount = 0;
    *this = stateOf(view).ucs;
}

void KoDbUcsPlane::saveWithView(KoDbViewTableRecord& view) const
{
    view.setUcsPlane(*this);
}

void KoDbUcsPlane::disassociateUcsFromView(KoDbViewTableRecord& view)
{
    (void)view.disassociateUcsFromView();
}

// The name is set to null first, so the caller gets null both on an error and for a view without a
// category; only the status tells the two apart. The same goes for `getLayerState`.
Tarn::ErrorStatus KoDbViewTableRecord::getCategoryName(char16_t*& name) const
{
    name = nullptr;
    KoDbImpViewTableRecord::ViewInfo info;
    const Tarn::ErrorStatus read = stateOf(*this).readViewInfo(info);
    if (read != Tarn::eOk)
        return read;
    name = newText(info.category);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewTableRecord::getLayerState(char16_t*& name) const
{
    name = nullptr;
    KoDbImpViewTableRecord::ViewInfo info;
    const Tarn::ErrorStatus read = stateOf(*this).readViewInfo(info);
    if (read != Tarn::eOk)
        return read;
    name = newText(info.layerState);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewTableRecord::getLayout(KoDbObjectId& layoutId) const
{
    KoDbImpViewTableRecord::ViewInfo info;
    const Tarn::ErrorStatus read = stateOf(*this).readViewInfo(info);
    // `layoutId` is written only on success and otherwise keeps the caller's value.
    if (read == Tarn::eOk)
        layoutId = info.layout;
    return read;
}

bool KoDbViewTableRecord::isViewAssociatedToViewport() const
{
    KoDbImpViewTableRecord::ViewInfo info;
    // A view whose info is missing or malformed counts as not associated.
    return stateOf(*this).readViewInfo(info) == Tarn::eOk && info.associatedToViewport;
}

namespace {

// Reads the view info, lets `change` alter it and writes it back. A view without the xrecord starts empty.
template <class Change>
Tarn::ErrorStatus changeViewInfo(KoDbViewTableRecord& record, Change change)
{
    record.assertWriteEnabled();
    KoDbImpViewTableRecord& state = stateOf(record);
    KoDbImpViewTableRecord::ViewInfo info;
    const Tarn::ErrorStatus read = state.readViewInfo(info);
    // The last two statuses mean that nothing is stored yet, and the change starts from empty
    // info. Others, such as `eBadZtxSequence` for a malformed chain, are returned, so a record
    // that could not be understood is not overwritten.
    if (read != Tarn::eOk && read != Tarn::eNullObjectId && read != Tarn::eKeyNotFound)
        return read;
    change(info);
    return state.writeViewInfo(info);
}

} // namespace

Tarn::ErrorStatus KoDbViewTableRecord::setCategoryName(const char16_t* name)
{
    return changeViewInfo(*this, [name](auto& info) { info.category = name ? name : u""; });
}

Tarn::ErrorStatus KoDbViewTableRecord::setLayerState(const char16_t* name)
{
    return changeViewInfo(*this, [name](auto& info) { info.layerState = name ? name : u""; });
}

Tarn::ErrorStatus KoDbViewTableRecord::setLayout(KoDbObjectId layoutId)
{
    return changeViewInfo(*this, [layoutId](auto& info) { info.layout = layoutId; });
}

Tarn::ErrorStatus KoDbViewTableRecord::setViewAssociatedToViewport(bool associated)
{
    return changeViewInfo(*this, [associated](auto& info) { info.associatedToViewport = associated; });
}

namespace {

// The header of a device-independent bitmap, as it lies in memory.
struct BitmapHeader
{
    std::uint32_t size;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t planes;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::uint32_t imageSize;
    std::int32_t xPelsPerMeter;
    std::int32_t yPelsPerMeter;
    std::uint32_t colorsUsed;
    std::uint32_t colorsImportant;
};
// `setThumbnail` copies these bytes straight from the bitmap, so the struct must have no padding.
static_assert(sizeof(BitmapHeader) == 40);

// The bytes of a bitmap: header, colour table and rows. Rows are padded to four bytes; a bitmap without an image
// size is measured from its rows. -1 for a header that describes no bitmap whose size can be computed.
std::int64_t bitmapSize(const BitmapHeader& header)
{
    if (header.size < sizeof(BitmapHeader) || header.width < 0 || header.bitCount == 0 || header.bitCount > 32)
        return -1;
    std::int64_t size = header.size;
    if (header.imageSize != 0) {
        size += header.imageSize;
    } else {
        // Rounds up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
        // units, 32 bytes. Five such rows and a header of 40 bytes make 200. The width is widened
        // first because its product with the bit count can exceed 32 bits.
        const std::int64_t rowBytes = (static_cast<std::int64_t>(header.width) * header.bitCount + 31) / 32 * 4;
        // A negative height marks a bitmap stored from the top row down; its amount is the number
        // of rows. It is widened before the sign changes, since the smallest 32-bit value has no
        // positive counterpart.
        const std::int64_t rows = header.height < 0 ? -static_cast<std::int64_t>(header.height) : header.height;
        size += rowBytes * rows;
    }
    // Up to 8 bits per pixel a colour table of four-byte entries is added: 4 bits give 16 entries,
    // 64 bytes.
    if (header.bitCount <= 8)
        size += 4 * (std::int64_t{1} << header.bitCount);
    return size;
}

} // namespace

// No length is passed in, so the header decides how many bytes are taken, and the caller's memory
// must hold the header, table and rows it describes. A null bitmap stores zero bytes under the
// key.
Tarn::ErrorStatus KoDbViewTableRecord::setThumbnail(const void* bitmap)
{
    assertWriteEnabled();
    if (!bitmap)
        return setBinaryData(kThumbnailKey, 0, nullptr);
    BitmapHeader header{};
    // Copied out, not read through a cast pointer, because the caller's memory need not be aligned
    // for the header.
    std::memcpy(&header, bitmap, sizeof header);
    const std::int64_t size = bitmapSize(header);
    // The upper limit, 2^30 − 1, also keeps the narrowing to 32 bits below free of loss.
    if (size < 0 || size > 0x3FFFFFFF)
        return Tarn::eInvalidInput;
    return setBinaryData(kThumbnailKey, static_cast<std::int32_t>(size), static_cast<const char*>(bitmap));
}

Tarn::ErrorStatus KoDbViewTableRecord::getThumbnail(char*& bitmap, std::int32_t& size) const
{
    bitmap = nullptr;
    size = 0;
    return getBinaryData(kThumbnailKey, size, bitmap);
}

// Looks in three places, and the first that has an answer wins: the id held in memory, the side
// record, and the current annotation scale of the database. A view without a scale of its own thus
// follows the database.
Tarn::ErrorStatus KoDbViewTableRecord::annotationScaleId(KoDbObjectId& scaleId) const
{
    scaleId.setNull();
    const KoDbImpViewTableRecord& state = stateOf(*this);
    if (!state.annotationScaleId.isNull()) {
        scaleId = state.annotationScaleId;
        return Tarn::eOk;
    }
    if (!extensionDictionary().isNull()) {
        resbuf* chain = nullptr;
        const Tarn::ErrorStatus read = kodb::readSideRecord(*this, kAnnotationScaleKey, chain);
        resbufPointer owned(chain);
        if (read == Tarn::eOk) {
            if (!chain || chain->restype != kScaleId)
                return Tarn::eInvalidResBuf;
            return kodbGetObjectId(scaleId, chain->resval.rlname);
        }
        // Only a missing key leads on to the database's scale; other read errors are returned, so
        // they are not hidden behind a default.
        if (read != Tarn::eKeyNotFound)
            return read;
    }
    KoDbDatabase* source = database();
    if (!source) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        // A view outside a database falls back on the host's working database.
        source = host ? host->workingDatabase() : nullptr;
    }
    if (!source)
        return Tarn::eNoDatabase;
    scaleId = source->cannoscaleId();
    return scaleId.isNull() ? Tarn::eKeyNotFound : Tarn::eOk;
}

// Null, invalid and foreign ids are refused before anything is changed; a view that is in a
// database takes only scales of that same database. The id is kept in memory and, for a view in a
// database, also in the side record.
Tarn::ErrorStatus KoDbViewTableRecord::setAnnotationScaleId(KoDbObjectId scaleId)
{
    if (scaleId.isNull())
        return Tarn::eNullObjectId;
    if (!scaleId.isValid() || (database() && scaleId.database() != database()))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    stateOf(*this).annotationScaleId = scaleId;
    // A view outside a database keeps the id until it is closed there for the first time.
    if (!database())
        return Tarn::eOk;
    resbufPointer chain(koutNewRb(kScaleId));
    if (!chain.get())
        return Tarn::eOutOfMemory;
    (void)kodbGetKdsName(chain.get()->resval.rlname, scaleId);
    // The close hook, which the side record's closes reach, must not store the scale meanwhile.
    KoDbImpViewTableRecord& state = stateOf(*this);
    state.mStoringScale = true;
    const Tarn::ErrorStatus written = kodb::writeSideRecord(*this, kAnnotationScaleKey, *chain.get());
    state.mStoringScale = false;
    return written;
}

// Returns a new object that nothing here keeps hold of, so the caller has to release it. Null
// means that no scale could be determined.
KoDbAnnotationScale* KoDbViewTableRecord::annotationScale() const
{
    KoDbObjectId id;
    if (annotationScaleId(id) != Tarn::eOk || id.isNull())
        return nullptr;
    auto* scale = new KoDbAnnotationScale;
    scale->imp()->setScaleId(id);
    return scale;
}

Tarn::ErrorStatus KoDbViewTableRecord::setAnnotationScale(const KoDbAnnotationScale* scale)
{
    if (!scale)
        return Tarn::eInvalidInput;
    return setAnnotationScaleId(scale->imp()->scaleId());
}

Tarn::ErrorStatus KoDbViewTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x5D08E7A4, 0x41C3, 0x4B6E, {0xA5, 0x92, 0x18, 0x7B, 0xD0, 0x6F, 0x3E, 0x29}};
    return Tarn::eOk;
}

// Binary filing

Tarn::ErrorStatus KoDbViewTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAbstractViewTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpViewTableRecord& state = stateOf(*this);
    const KoDb::KoDbZsfVersion version = kodb::zsfVersionOf(filer);
    (void)filer->writeBool(state.paperspaceView);
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeBool(state.ucsAssociated);
        // The plane is filed only behind a true flag. `zsfInFields` reads by the same conditions
        // and in the same order, so a field or version test changed here must change there too, or
        // all later values shift.
        if (state.ucsAssociated)
            (void)state.ucs.zsfOutFields(filer);
    }
    if (version >= KoDb::kZsf2010Beta) {
        (void)filer->writeBool(state.cameraPlottable);
        (void)filer->writeSoftPointerId(state.liveSection);
    }
    // Cloning translates the scale's id through this filer only.
    if (filer->translatesIds())
        (void)filer->writeSoftPointerId(state.annotationScaleId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbViewTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    // Each read is tested before its value decides what follows, because a wrong flag would make
    // the plane be read from the bytes of other fields.
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbAbstractViewTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpViewTableRecord& state = stateOf(*this);
    const KoDb::KoDbZsfVersion version = kodb::zsfVersionOf(filer);
    if (filer->readBool(&state.paperspaceView) != Tarn::eOk)
        return filer->filerStatus();
    if (version >= KoDb::kZsf2000) {
        if (filer->readBool(&state.ucsAssociated) != Tarn::eOk)
            return filer->filerStatus();
        if (state.ucsAssociated && state.ucs.zsfInFields(filer) != Tarn::eOk)
            return filer->filerStatus();
    }
    if (version >= KoDb::kZsf2010Beta) {
        KoDbSoftPointerId section;
        if (filer->readBool(&state.cameraPlottable) != Tarn::eOk || filer->readSoftPointerId(&section) != Tarn::eOk)
            return filer->filerStatus();
        state.liveSection = section;
    }
    if (filer->translatesIds()) {
        KoDbSoftPointerId scale;
        if (filer->readSoftPointerId(&scale) != Tarn::eOk)
            return filer->filerStatus();
        state.annotationScaleId = scale;
    }
    // The view info is brought to its four-item form.
    KoDbImpViewTableRecord::ViewInfo info;
    // Done after all fields of the record are read. A malformed chain is left as it is, since only
    // a successful read leads to the rewriting, which also drops a sun group.
    if (!extensionDictionary().isNull() && state.readViewInfo(info) == Tarn::eOk)
        (void)state.writeViewInfo(info);
    // Applies only to files of versions up to `kZsf2007`; other filers, and files of later
    // versions, skip it.
    if (filer->isFileFiler() && version <= KoDb::kZsf2007)
        takeViewRoundTrip(*this, version, true);
    return filer->filerStatus();
}

// The close hook

namespace {

// A paper-space view is always a plain plan view of the sheet.
bool isPlainPlanView(const KoDbViewDefinition& view)
{
    // Direction and target are compared within the tolerance; twist, clip distances and lens
    // length must match exactly. Centre, height and width are free, so a sheet view may still pan
    // and zoom.
    const KoGeTol& tol = KoGeContext::gTol;
    return view.viewDirection.isEqualTo(KoGeVector3d(0.0, 0.0, 1.0), tol) &&
           view.target.isEqualTo(KoGePoint3d(0.0, 0.0, 0.0), tol) && view.viewTwist == 0.0 &&
           view.frontClipDistance == 0.0 && view.backClipDistance == 0.0 && view.lensLength == 50.0;
}

} // namespace

// Runs when the record closes. Without write access nothing can have changed and only the base
// hook runs. An erased view takes its layer state and camera with it; a live one is checked, has
// its camera redrawn and stores a scale that so far existed only in memory.
Tarn::ErrorStatus KoDbImpViewTableRecord::closeHook()
{
    if (!isWriteEnabled())
        return KoDbImpAbstractViewTableRecord::closeHook();
    auto* record = static_cast<KoDbViewTableRecord*>(publicObject());
    if (objectId().isErased()) {
        char16_t* layerState = nullptr;
        if (record->getLayerState(layerState) == Tarn::eOk && layerState) {
            // The view's own layer state goes with it; the name is cleared once the state is gone.
            KoDbLayerStateManager* states = kodbLayerStateManager(database());
            const Tarn::ErrorStatus deleted = states ? states->deleteLayerState(layerState) : Tarn::eKeyNotFound;
            // A state that is already gone counts like one just deleted. After any other failure
            // the name stays, so the view still points to the state that remains.
            if (deleted == Tarn::eOk || deleted == Tarn::eKeyNotFound)
                (void)record->setLayerState(u"");
            // The name came from `getLayerState` as an array copy that belongs to this function.
            delete[] layerState;
        }
        // Only model-space views take their camera with them.
        if (!paperspaceView && !camera.isNull()) {
            KoDbObjectPointer<KoDbObject> cameraObject(camera, KoDb::kForWrite);
            if (cameraObject.status() == Tarn::eOk)
                (void)cameraObject->erase(true);
        }
        if (!view.background.isNull() && isUndoingErased()) {
            KoDbObjectPointer<KoDbObject> background(view.background, KoDb::kForWrite);
            if (background.status() == Tarn::eOk)
                (void)background->erase(true);
        }
        return KoDbImpAbstractViewTableRecord::closeHook();
    }
    // Returns before the base hook, so a sheet view with, say, a lens length of 35 is refused with
    // an error and not silently corrected.
    if (paperspaceView && !isPlainPlanView(view))
        return Tarn::eBadPaperspaceView;
    if (!paperspaceView && !isTransactionResident() && camera.isValid() && !camera.isErased()) {
        // The camera draws what the view shows: it is regenerated with it.
        KoDbSmartObjectPointer<KoDbEntity> cameraEntity(camera, KoDb::kForWrite);
        if (cameraEntity.status() == Tarn::eOk)
            cameraEntity->recordGraphicsModified(true);
    }
    // A view made outside the drawing keeps its scale in its extension dictionary now that it can. Closing the
    // side record tells the view again, which must not store it a second time.
    if (isNewObject() && !paperspaceView && !isTransactionResident() && !annotationScaleId.isNull() && database() &&
        !mStoringScale) {
        resbuf* stored = nullptr;
        const bool present = kodb::readSideRecord(*record, kAnnotationScaleKey, stored) == Tarn::eOk;
        resbufPointer storedChain(stored);
        KoDbObjectId storedId;
        // Writes only if the stored record is missing, has another group code or names another
        // scale; a matching one is left alone, which spares a needless change to the extension
        // dictionary.
        if (!present || !stored || stored->restype != kScaleId ||
            kodbGetObjectId(storedId, stored->resval.rlname) != Tarn::eOk || storedId != annotationScaleId) {
            resbufPointer chain(koutNewRb(kScaleId));
            if (chain.get() && kodbGetKdsName(chain.get()->resval.rlname, annotationScaleId) == Tarn::eOk) {
                // Writing the side record closes it, which reaches this hook again; the flag makes
                // that inner call skip the block and must be cleared afterwards, or later closes
                // would not store the scale.
                mStoringScale = true;
                (void)kodb::writeSideRecord(*record, kAnnotationScaleKey, *chain.get());
                mStoringScale = false;
            }
        }
    }
    return KoDbImpAbstractViewTableRecord::closeHook();
}
