// The filing of a viewport in both formats.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/visual_styles/render_modes.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "database/filers/round_trip.h"
#include "database/objects/space_services.h"
#include "database/objects/xdata.h"
#include "entities/curves/curve/messages.h"
#include "entities/viewports/viewport_imp.h"
#include "entities/viewports/wblock_facts.h"
#include "symbols/views/ucs_section_groups.h"

#include <optional>
#include <string>

namespace {

// The code of each piece of the plot style sheet's name in its round-trip section.
constexpr std::int16_t kPlotStyleSheetPiece = 1;

// The record grew with versions 22 (the view data), 24 and 26.
std::int32_t versionOf(const KoDbZsfFiler* filer)
{
    // Both values start at zero because the status of zsfVersion is discarded: if the filer sets
    // nothing, 0 comes back and not an indeterminate number. The maintenance release is dropped.
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

// The same for the exchange filer, so that both formats compare a plain integer with the KoDb
// version constants.
std::int32_t versionOf(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

// The bits of the status word that a version files: before 2007 without the perspective bit.
std::uint32_t filedStatus(std::uint32_t status, std::int32_t version)
{
    // Bits outside kVpFiledBits are dropped for every version. The readers merge the word back
    // under the same mask and keep their own value of those bits.
    const std::uint32_t bits = status & kodb::kVpFiledBits;
    return version >= KoDb::kZsf2010Beta ? bits : bits & ~kodb::kVpPerspective;
}

std::int32_t renderModeOf(const KoDbImpViewport& v, KoDbDatabase* database)
{
    // The mode comes from the visual style alone; v.renderMode is not consulted. A viewport
    // without a style, or without a database to map it in, gives 0.
    std::int32_t mode = 0;
    if (!v.visualStyle.isNull() && database)
        (void)ShareDB::mapVisualStyleToRenderMode(v.visualStyle, database, mode);
    return mode;
}

// A render mode read from an older file brings its visual style along.
void takeRenderMode(KoDbImpViewport& v, std::int32_t mode, KoDbDatabase* database)
{
    // The mode is stored even when no style can be found for it; visualStyle then keeps what it
    // had.
    v.renderMode = mode;
    KoDbObjectId style;
    if (database && ShareDB::mapRenderModeToVisualStyle(mode, database, style) == Tarn::eOk)
        v.visualStyle = style;
}

// Asked by both zsfOutFields and zsfInFields, so that the id is written and expected under one
// condition; changing one side alone would shift every field after it. File, deep clone and wblock
// clone filers go without the scale, while other types, such as undo, carry it.
bool annotationScaleTravels(const KoDbZsfFiler* filer)
{
    const KoDb::FilerType type = filer->filerType();
    return type != KoDb::kFileFiler && type != KoDb::kDeepCloneFiler && type != KoDb::kWblockCloneFiler;
}

// Filers other than a file filer carry the record whatever the version; a file does so only up to
// kZsf2004. Writer and reader share this test too, which keeps the fields after the record in
// step.
bool vxRecordTravels(const KoDbZsfFiler* filer, std::int32_t version)
{
    return filer->filerType() != KoDb::kFileFiler || version <= KoDb::kZsf2004;
}

// The view block that releases 14 and older keep in the extended data of "TARN".
namespace viewblock {

// convertFromViewXData finds the block by this string, and xData uses it to see whether a block is
// already there. Both compare it exactly, case included.
constexpr const char16_t* kMarker = u"MVIEW";

resbuf* item(std::int16_t code)
{
    return koutNewRb(code);
}

// Each of these helpers links a new node behind `tail` and moves `tail` onto it, so calls in a row
// build the list in order. An item that cannot be allocated is left out, and `tail` still names
// the real last node.
void text(resbuf*& tail, std::int16_t code, const char16_t* value)
{
    resbuf* node = item(code);
    if (!node)
        return;
    (void)koutNewString(value, node->resval.rstring);
    tail->rbnext = node;
    tail = node;
}

void real(resbuf*& tail, double value)
{
    if (resbuf* node = item(1040)) {
        node->resval.rreal = value;
        tail->rbnext = node;
        tail = node;
    }
}

void integer(resbuf*& tail, std::int32_t value)
{
    if (resbuf* node = item(1070)) {
        // Narrowed to 16 bits: 40000 circle sides are stored as -25536, and the cast to an
        // unsigned 16-bit value in readViewSettings gives 40000 again.
        node->resval.rint = static_cast<std::int16_t>(value);
        tail->rbnext = node;
        tail = node;
    }
}

void point(resbuf*& tail, double x, double y, double z)
{
    if (resbuf* node = item(1010)) {
        node->resval.rpoint[0] = x;
        node->resval.rpoint[1] = y;
        node->resval.rpoint[2] = z;
        tail->rbnext = node;
        tail = node;
    }
}

// The block appended after `tail`; the frozen layers by name, as the extended data keep layers.
void append(resbuf* tail, const KoDbImpViewport& v)
{
    // The order below is the format. readViewSettings and readFrozenLayers take the items by
    // position, and one of another type ends their reading, so both sides must change together.
    // `tail` is a copy here: the caller has to find the new end of its list itself.
    const std::uint32_t s = v.status;
    text(tail, 1000, kMarker);
    text(tail, 1002, u"{");
    // convertFromViewXData steps over this number without looking at its value.
    integer(tail, 16);
    point(tail, v.viewTarget.x, v.viewTarget.y, v.viewTarget.z);
    point(tail, v.viewDirection.x, v.viewDirection.y, v.viewDirection.z);
    for (const double value :
         {v.twistAngle, v.viewHeight, v.viewCenter.x, v.viewCenter.y, v.lensLength, v.frontClip, v.backClip})
        real(tail, value);
    // The status word goes out in parts. For a status of 0x65 this item holds the low five bits,
    // 5, and the later item for bits 5 and 6 holds 3.
    integer(tail, static_cast<std::int32_t>(s & 0x1F));
    integer(tail, v.circleSides);
    // A fixed value, which the reader takes only to keep its place.
    integer(tail, 1);
    integer(tail, static_cast<std::int32_t>((s >> 5) & 3));
    integer(tail, (s & kodb::kVpSnap) ? 1 : 0);
    integer(tail, (s & kodb::kVpGrid) ? 1 : 0);
    integer(tail, (s & kodb::kVpIsometricSnap) ? 1 : 0);
    integer(tail, static_cast<std::int32_t>((s & kodb::kVpIsoPairMask) >> kodb::kVpIsoPairShift));
    for (const double value : {v.snapAngle, v.snapBase.x, v.snapBase.y, v.snapIncrement.x, v.snapIncrement.y,
                               v.gridIncrement.x, v.gridIncrement.y})
        real(tail, value);
    integer(tail, (s & kodb::kVpHiddenPlot) ? 1 : 0);
    text(tail, 1002, u"{");
    for (const KoDbObjectId layer : v.frozenLayers) {
        // A layer whose record cannot be opened or gives no name is skipped, so the list may be
        // shorter than frozenLayers. The name is put into the list while the record is still open.
        KoDbObjectPointer<KoDbSymbolTableRecord> record(layer, KoDb::kForRead);
        const char16_t* name = nullptr;
        if (record.status() == Tarn::eOk && record->getName(name) == Tarn::eOk && name)
            text(tail, 1003, name);
    }
    // The first brace closes the layer list, the second the whole block. The reader asks for both
    // before it counts the block as whole.
    text(tail, 1002, u"}");
    text(tail, 1002, u"}");
}

} // namespace viewblock

// The values of a file of version 25 or older that its round-trip sections kept. After an exchange read the
// record itself carried the coordinate system, render mode, clip and plot style sheet and the viewport's on, lock
// and transparency bits: those sections are only taken out.
void restoreViewportRoundTrip(KoDbViewport& viewport, std::int32_t version, bool fromExchange = false)
{
    KoDbImpViewport& v = *viewport.viewportImp();
    // Takes a named section off the viewport and hands back its first item. The section is gone
    // even when its code does not match, and the caller's field then stays as it was.
    const auto take = [&viewport](const char16_t* name, std::int16_t code, resbuf& value) {
        resbuf* chain = nullptr;
        if (KoXrecRoundTrip::yankSection(chain, &viewport, name) != KoXrecRoundTrip::eOk)
            return false;
        resbufPointer owned(chain);
        if (!chain || chain->restype != code)
            return false;
        // A shallow copy: the chain is released on return, so a string pointer in `value` would
        // dangle. The calls below ask for numbers only.
        value = *chain;
        return true;
    };
    const auto takeId = [&viewport](const char16_t* name, std::int16_t code, KoDbObjectId& id) {
        resbuf* chain = nullptr;
        if (KoXrecRoundTrip::yankSection(chain, &viewport, name) != KoXrecRoundTrip::eOk)
            return false;
        resbufPointer owned(chain);
        if (!chain || chain->restype != code)
            return false;
        // Looked up into a local first, so that a name that leads to no object leaves the caller's
        // id unchanged.
        KoDbObjectId found;
        if (kodbGetObjectId(found, chain->resval.rlname) != Tarn::eOk)
            return false;
        id = found;
        return true;
    };
    resbuf value{};
    (void)takeId(u"BACKGROUND", 330, v.background);
    (void)takeId(u"VISUALSTYLE", 340, v.visualStyle);
    // The value fills bits 18 to 21: 5 becomes 5 << 18 = 0x140000 once the old four bits are
    // cleared. A value outside 0 to 15 would spill into the neighbouring bits, so it is ignored.
    if (take(u"GRIDDISPLAY", 70, value) && value.resval.rint >= 0 && value.resval.rint <= 15)
        v.status = (v.status & ~(0xFu << 18)) | (static_cast<std::uint32_t>(value.resval.rint) << 18);
    // An out-of-range value, here and in the sections below, leaves the field as it was, although
    // its section has been removed.
    if (take(u"GRIDMAJOR", 70, value) && value.resval.rint >= 1 && value.resval.rint <= 100)
        v.gridMajor = static_cast<std::uint16_t>(value.resval.rint);
    if (take(u"DEFAULTLIGHTING", 280, value))
        v.defaultLightingOn = value.resval.rint != 0;
    if (take(u"DEFAULTLIGHTINGTYPE", 70, value) && (value.resval.rint == 0 || value.resval.rint == 1))
        v.defaultLightingType = value.resval.rint;
    if (take(u"BRIGHTNESS", 141, value) && value.resval.rreal >= -10.0 && value.resval.rreal <= 10.0)
        v.brightness = value.resval.rreal;
    if (take(u"CONTRAST", 142, value) && value.resval.rreal >= -10.0 && value.resval.rreal <= 10.0)
        v.contrast = value.resval.rreal;
    (void)takeId(u"SUNID", 360, v.sun);
    (void)takeId(u"SHADEPLOTID", 330, v.shadePlotId);
    // The sections after this point stand in for fields that newer records hold themselves. The
    // older the version, the further the function runs.
    if (version >= KoDb::kZsf2007Beta)
        return;
    if (take(u"SHADEPLOT", 70, value) && value.resval.rint >= 0 && value.resval.rint <= 5)
        v.shadePlot = value.resval.rint;
    // The hidden-plot bit wins over the section: SHADEPLOT 3 first sets shadePlot to 3, and this
    // puts 2 in its place. The bit must therefore be up to date before this function runs.
    if (v.hasStatus(kodb::kVpHiddenPlot))
        v.shadePlot = 2;
    if (version >= KoDb::kZsf2000)
        return;
    resbuf* chain = nullptr;
    if (fromExchange) {
        for (const char16_t* name : {u"UCS", u"VIEW", u"NONRECTVIEWCLIP", u"PLOTSTYLENAME"})
            if (KoXrecRoundTrip::yankSection(chain, &viewport, name) == KoXrecRoundTrip::eOk)
                resbufPointer owned(chain);
        if (take(u"NEWVIEWCONTROL", 280, value)) {
            v.setStatus(kodb::kVpOff, (value.resval.rint & 1) != 0);
            v.setStatus(kodb::kVpLocked, (value.resval.rint & 2) != 0);
            v.setStatus(kodb::kVpTransparent, (value.resval.rint & 4) != 0);
        }
        return;
    }
    if (KoXrecRoundTrip::yankSection(chain, &viewport, u"UCS") == KoXrecRoundTrip::eOk) {
        resbufPointer owned(chain);
        // The section is laid out as decomposeForSave builds it: the icon flag, the saved flag,
        // then the items of the plane. Both flags are checked by code before either is used, so a
        // list that starts otherwise changes nothing.
        if (chain && chain->restype == kodb::views::kUcsSectionIconFlag && chain->rbnext &&
            chain->rbnext->restype == kodb::views::kUcsSectionSaved) {
            v.ucsIconUnlocked = chain->resval.rint != 0;
            v.ucsSavedWithViewport = chain->rbnext->resval.rint != 0;
            // Read into a local, so that items which do not make a plane leave v.ucs alone, even
            // though the two flags have been taken.
            KoDbUcsPlane plane;
            if (plane.zsfInRoundTrip(chain->rbnext->rbnext) == Tarn::eOk)
                v.ucs = plane;
        }
    }
    // Only the mode changes. The visual style is not mapped from it again, since that would
    // overrule the VISUALSTYLE section taken above.
    if (take(u"VIEW", 281, value) && value.resval.rint >= 0 && value.resval.rint <= 6)
        v.renderMode = value.resval.rint;
    KoDbObjectId clip;
    // An id that is not valid, or whose entity is erased, leaves the clipping as it was.
    if (takeId(u"NONRECTVIEWCLIP", 330, clip) && clip.isValid() && !clip.isErased()) {
        v.clipEntity = clip;
        v.directlySetNonRectClipping(true);
    }
    if (take(u"NEWVIEWCONTROL", 280, value)) {
        // One number packs three flags, as decomposeForSave writes them. 6 is 2 + 4: the off bit
        // is clear, the locked and transparent bits are set.
        v.setStatus(kodb::kVpOff, (value.resval.rint & 1) != 0);
        v.setStatus(kodb::kVpLocked, (value.resval.rint & 2) != 0);
        v.setStatus(kodb::kVpTransparent, (value.resval.rint & 4) != 0);
    } else {
        // Without the section the three bits are set outright and not left as they were: on,
        // unlocked and transparent.
        v.setStatus(kodb::kVpOff | kodb::kVpLocked, false);
        v.setStatus(kodb::kVpTransparent, true);
    }
    if (KoXrecRoundTrip::yankSection(chain, &viewport, u"PLOTSTYLENAME") == KoXrecRoundTrip::eOk) {
        resbufPointer owned(chain);
        std::u16string name;
        // The pieces are joined in list order up to the first item with another code. A piece
        // without a string adds nothing, and a name that stays empty does not replace the present
        // one.
        for (const resbuf* item = chain; item && item->restype == kPlotStyleSheetPiece; item = item->rbnext)
            name += item->resval.rstring ? item->resval.rstring : u"";
        if (!name.empty())
            v.plotStyleSheet = name;
    }
}

} // namespace

// Completes what an older exchange record gave the viewport. The three steps run in an order in
// which a later source overrules an earlier one: the view block, the visual style of the render
// mode, then the round-trip sections. The second parameter has no name because nothing here needs
// it.
Tarn::ErrorStatus KoDbImpViewport::ztxInFromVersion(std::int32_t version, std::int32_t)
{
    if (version >= KoDb::kZsf2010Beta)
        return Tarn::eOk;
    // Releases 14 and older keep the view in the extended data that the record gave the viewport.
    if (version < KoDb::kZsf2000)
        (void)convertFromViewXData();
    // The visual style follows the render mode that the record gave, before the sections may name another.
    (void)setRenderMode(renderMode);
    restoreViewportRoundTrip(*viewport(), version, true);
    return Tarn::eOk;
}

// The fields carry no codes in this format, so only their place and the version tell what they
// are: a new field needs the same condition and the same place in the readers. The results of the
// single writes are dropped because the filer's own status is returned at the end.
Tarn::ErrorStatus KoDbViewport::zsfOutFields(KoDbZsfFiler* filer) const
{
    viewportImp()->updateFromWindow();
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpViewport& v = *viewportImp();
    const std::int32_t version = versionOf(filer);
    if (annotationScaleTravels(filer))
        (void)filer->writeHardPointerId(v.annotationScale);
    (void)filer->writePoint3d(v.center);
    (void)filer->writeDouble(v.width);
    (void)filer->writeDouble(v.height);
    // A record before kZsf2000 has no place for these values. decomposeForSave puts them into the
    // extended data and the round-trip sections instead.
    if (version >= KoDb::kZsf2000) {
        (void)filer->writePoint3d(v.viewTarget);
        (void)filer->writeVector3d(v.viewDirection);
        (void)filer->writeDouble(v.twistAngle);
        (void)filer->writeDouble(v.viewHeight);
        (void)filer->writeDouble(v.lensLength);
        (void)filer->writeDouble(v.frontClip);
        (void)filer->writeDouble(v.backClip);
        (void)filer->writeDouble(v.snapAngle);
        (void)filer->writePoint2d(v.viewCenter);
        (void)filer->writePoint2d(v.snapBase);
        (void)filer->writeVector2d(v.snapIncrement);
        (void)filer->writeVector2d(v.gridIncrement);
        (void)filer->writeUInt16(v.circleSides);
        if (version >= KoDb::kZsf2010Beta)
            (void)filer->writeUInt16(v.gridMajor);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(v.frozenLayers.size()));
        // The count has already gone out, so each layer must follow, null ids included: leaving
        // one out would make the reader take the next field for a layer. readViewFields drops the
        // null ids.
        for (const KoDbObjectId layer : v.frozenLayers) {
            if (version >= KoDb::kZsf2007Beta)
                (void)filer->writeSoftPointerId(layer);
            else
                (void)filer->writeHardPointerId(layer);
        }
        (void)filer->writeUInt32(filedStatus(v.status, version));
        (void)filer->writeHardPointerId(v.clipEntity);
        (void)filer->writeString(v.plotStyleSheet ? v.plotStyleSheet->c_str() : u"");
    }
    if (vxRecordTravels(filer, version)) {
        // A file or a wblock copy of a viewport outside the current paper space carries no record.
        const KoDb::FilerType type = filer->filerType();
        // This only decides between the record's id and a null id. One of them is written either
        // way, so the reader finds the field in its place. A viewport without a database counts as
        // outside the paper space.
        bool carries = true;
        if (type == KoDb::kFileFiler || type == KoDb::kWblockCloneFiler) {
            KoDbDatabase* db = database();
            carries = db && ownerId() == db->imp()->paperSpaceId();
        }
        // A named wblock outside a whole-database wblock carries no record either.
        if (type == KoDb::kWblockCloneFiler && kodb::partialNamedWblockInProgress())
            carries = false;
        (void)filer->writeHardPointerId(carries ? v.vxRecord : KoDbObjectId::kNull);
    }
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeUInt8(static_cast<std::uint8_t>(renderModeOf(v, database())));
        (void)filer->writeBool(v.ucsIconUnlocked);
        (void)filer->writeBool(v.ucsSavedWithViewport);
        (void)v.ucs.zsfOutFields(filer);
    }
    if (version >= KoDb::kZsf2007Beta)
        (void)filer->writeInt16(v.shadePlot);
    if (version >= KoDb::kZsf2010Beta) {
        (void)filer->writeSoftPointerId(v.background);
        (void)filer->writeHardPointerId(v.visualStyle);
        (void)filer->writeSoftPointerId(v.shadePlotId);
        (void)filer->writeBool(v.defaultLightingOn);
        (void)filer->writeUInt8(static_cast<std::uint8_t>(v.defaultLightingType));
        (void)filer->writeDouble(v.brightness);
        (void)filer->writeDouble(v.contrast);
        (void)v.ambientColor.zsfOut(filer);
        (void)filer->writeHardOwnershipId(v.sun);
    }
    return filer->filerStatus();
}

namespace {

// The view, snap, grid, frozen layers, status, clip and plot style sheet that files from 2000 on hold. False where
// the filer fails before the frozen layers end.
bool readViewFields(KoDbZsfFiler* filer, KoDbImpViewport& v, std::int32_t version)
{
    (void)filer->readPoint3d(&v.viewTarget);
    (void)filer->readVector3d(&v.viewDirection);
    (void)filer->readDouble(&v.twistAngle);
    (void)filer->readDouble(&v.viewHeight);
    (void)filer->readDouble(&v.lensLength);
    (void)filer->readDouble(&v.frontClip);
    (void)filer->readDouble(&v.backClip);
    if (version != KoDb::kZsf2010Beta)
        (void)filer->readDouble(&v.snapAngle);
    (void)filer->readPoint2d(&v.viewCenter);
    if (version != KoDb::kZsf2010Beta)
        (void)filer->readPoint2d(&v.snapBase);
    (void)filer->readVector2d(&v.snapIncrement);
    (void)filer->readVector2d(&v.gridIncrement);
    (void)filer->readUInt16(&v.circleSides);
    if (version >= KoDb::kZsf2010Beta)
        (void)filer->readUInt16(&v.gridMajor);
    // Emptied first because an undo reads into a viewport that may already have frozen layers, and
    // the loop below only inserts.
    v.frozenLayers.clear();
    std::uint32_t count = 0;
    // Without the count nothing after it can be placed, so the caller stops here too.
    if (filer->readUInt32(&count) != Tarn::eOk)
        return false;
    // The filer's status is tested on each pass, so that a count larger than the data does not
    // keep the loop running once the filer has failed.
    for (std::uint32_t at = 0; at < count && filer->filerStatus() == Tarn::eOk; ++at) {
        KoDbObjectId layer;
        Tarn::ErrorStatus read = Tarn::eOk;
        // The kind of pointer follows the writer: soft from kZsf2007Beta on, hard before. Both end
        // in the same plain id.
        if (version >= KoDb::kZsf2007Beta) {
            KoDbSoftPointerId soft;
            read = filer->readSoftPointerId(&soft);
            layer = soft;
        } else {
            KoDbHardPointerId hard;
            read = filer->readHardPointerId(&hard);
            layer = hard;
        }
        if (read == Tarn::eOk && !layer.isNull())
            v.frozenLayers.insert(layer);
    }
    std::uint32_t filed = 0;
    (void)filer->readUInt32(&filed);
    // Only the filed bits are replaced. The others describe this object in memory and keep their
    // value through the read.
    v.status = (v.status & ~kodb::kVpFiledBits) | (filed & kodb::kVpFiledBits);
    KoDbHardPointerId clip;
    (void)filer->readHardPointerId(&clip);
    v.clipEntity = clip;
    KoString sheet;
    (void)filer->readString(sheet);
    // A string without characters stands for no plot style sheet and clears a name that the
    // viewport had.
    if (sheet.kwszPtr() && sheet.kwszPtr()[0] != 0)
        v.plotStyleSheet = std::u16string(sheet.kwszPtr());
    else
        v.plotStyleSheet.reset();
    return true;
}

// The render mode, the UCS and, from 2004 and 2007 on, the shade plot, background, visual style and lighting.
void readShadingFields(KoDbZsfFiler* filer, KoDbImpViewport& v, std::int32_t version, KoDbDatabase* database)
{
    // Files before kZsf2000 hold none of these fields: nothing is read, and the viewport gets
    // fixed starting values. The UCS and VIEW sections may replace them later in
    // restoreViewportRoundTrip.
    if (version < KoDb::kZsf2000) {
        v.ucsIconUnlocked = false;
        v.ucsSavedWithViewport = true;
        takeRenderMode(v, 0, database);
        v.ucs = kodb::currentUcsOf(database, false);
    } else {
        std::uint8_t mode = 0;
        (void)filer->readUInt8(&mode);
        // From this version on the visual style is read by itself further down, so a style mapped
        // from the mode would only be overwritten. In older files the mode is the only sign of the
        // style among the fields.
        if (version >= KoDb::kZsf2010Beta)
            v.renderMode = mode;
        else
            takeRenderMode(v, mode, database);
        (void)filer->readBool(&v.ucsIconUnlocked);
        (void)filer->readBool(&v.ucsSavedWithViewport);
        (void)v.ucs.zsfInFields(filer);
    }
    if (version >= KoDb::kZsf2007Beta)
        (void)filer->readInt16(&v.shadePlot);
    if (version >= KoDb::kZsf2010Beta) {
        // The pointer kinds match those in zsfOutFields: soft for the background and the shade
        // plot, hard for the visual style, hard ownership for the sun. The plain ids are filled
        // once all reads are done.
        KoDbSoftPointerId background;
        KoDbHardPointerId style;
        KoDbSoftPointerId shadePlot;
        KoDbHardOwnershipId sun;
        std::uint8_t lighting = 0;
        (void)filer->readSoftPointerId(&background);
        (void)filer->readHardPointerId(&style);
        (void)filer->readSoftPointerId(&shadePlot);
        (void)filer->readBool(&v.defaultLightingOn);
        (void)filer->readUInt8(&lighting);
        (void)filer->readDouble(&v.brightness);
        (void)filer->readDouble(&v.contrast);
        (void)v.ambientColor.zsfIn(filer);
        (void)filer->readHardOwnershipId(&sun);
        v.background = background;
        v.visualStyle = style;
        v.shadePlotId = shadePlot;
        v.defaultLightingType = lighting;
        v.sun = sun;
    }
}

} // namespace

Tarn::ErrorStatus KoDbViewport::zsfInFields(KoDbZsfFiler* filer)
{
    // Comes before the base class reads, while the viewport is still unchanged.
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpViewport& v = *viewportImp();
    const std::int32_t version = versionOf(filer);
    if (annotationScaleTravels(filer)) {
        KoDbHardPointerId scale;
        (void)filer->readHardPointerId(&scale);
        v.annotationScale = scale;
    }
    (void)filer->readPoint3d(&v.center);
    (void)filer->readDouble(&v.width);
    // The status of this read is tested because what follows depends on the fields being in step:
    // if the filer has failed here, the view and shading fields are not touched.
    if (filer->readDouble(&v.height) != Tarn::eOk)
        return filer->filerStatus();
    if (version >= KoDb::kZsf2000 && !readViewFields(filer, v, version))
        return filer->filerStatus();
    if (vxRecordTravels(filer, version)) {
        KoDbHardPointerId record;
        (void)filer->readHardPointerId(&record);
        // Stored before the undo branch below, because vxIndex gives the place of the record that
        // the viewport holds at that moment.
        v.vxRecord = record;
        // The mark of the layout's own viewport is not filed: an undo that brings an earlier record back takes
        // the mark from that record's place.
        if (filer->filerType() == KoDb::kUndoFiler)
            v.setStatus(kodb::kVpPaperSpace, v.vxIndex() == 1);
    }
    readShadingFields(filer, v, version, database());
    // Only a file of an older version needs its sections and view block brought back, and only
    // after a read without errors. An undo or a copy leaves them where they are.
    if (filer->filerStatus() == Tarn::eOk && filer->filerType() == KoDb::kFileFiler && version < KoDb::kZsf2010Beta) {
        // In the files the extended data come before the fields: the view block of older files is there now.
        if (version < KoDb::kZsf2000)
            (void)v.convertFromViewXData();
        // Runs after the fields and the view block because the sections overrule both. For a file
        // before kZsf2000, for example, readShadingFields has set render mode 0, and a VIEW
        // section now puts the saved mode in its place.
        restoreViewportRoundTrip(*this, version);
    }
    // What the viewport reads back (an undo too) registers its clip entity again.
    if (filer->filerStatus() == Tarn::eOk && !v.clipEntity.isNull() && filer->filerType() != KoDb::kIdFiler)
        v.registerClip();
    return filer->filerStatus();
}

KoDbObject* KoDbViewport::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* standIn = KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
    if (version >= KoDb::kZsf2010Beta)
        return standIn;
    const KoDbImpViewport& v = *viewportImp();
    // Owns the chain from the start, so a caller can pass a freshly built list straight in. A null
    // list, as from a failed allocation, writes no section.
    const auto put = [this](const char16_t* name, resbuf* chain) {
        resbufPointer owned(chain);
        if (owned.get())
            (void)KoXrecRoundTrip::putSection(*owned.get(), this, name);
    };
    // A null id gets no section, and takeId then leaves the field alone on reading. The item
    // belongs to `put` once it is handed over; when no name is found for the id, it is released
    // here.
    const auto putId = [&put](const char16_t* name, std::int16_t code, KoDbObjectId id) {
        if (id.isNull())
            return;
        resbuf* item = koutNewRb(code);
        if (item && kodbGetKdsName(item->resval.rlname, id) == Tarn::eOk)
            put(name, item);
        else
            (void)koutRelRb(item);
    };
    if (version < KoDb::kZsf2000) {
        // The view goes into the extended data, for the time of the save only: the save's changes are undone.
        resbufPointer own(KoDbEntity::xData(kodbReservedAppName));
        // Held until the end, so that a failed allocation while the view is appended or set loses nothing.
        const resbufPointer heldHead(koutNewRb(kodb::ztx::kXDataAppName));
        resbuf* head = heldHead.get();
        if (head && koutNewString(kodbReservedAppName, head->resval.rstring) == Tarn::eOk) {
            resbuf* tail = head;
            // The application's present data go between the new head and the view block. They are
            // cut from `own`, which then releases only its old head; otherwise both owners would
            // free the same nodes. The walk puts `tail` on the last item, where the block has to
            // start.
            if (own.get() && own.get()->rbnext) {
                kds_catrb(&head, own.get()->rbnext);
                own.get()->rbnext = nullptr;
                while (tail->rbnext)
                    tail = tail->rbnext;
            }
            // The base class's setXData is named in the call that follows. The viewport's own
            // would take the block straight back into the fields and cut it out again.
            viewblock::append(tail, v);
            (void)KoDbEntity::setXData(head);
        }
        put(u"VIEW", koutBuildList(281, v.renderMode, 0));
        put(u"NEWVIEWCONTROL",
            koutBuildList(280,
                          (v.hasStatus(kodb::kVpOff) ? 1 : 0) | (v.hasStatus(kodb::kVpLocked) ? 2 : 0) |
                              (v.hasStatus(kodb::kVpTransparent) ? 4 : 0),
                          0));
        if (v.plotStyleSheet && !v.plotStyleSheet->empty()) {
            // A string group of the older versions holds at most 255 characters: the name goes in pieces, which
            // the reader joins again.
            constexpr std::size_t kPiece = 255;
            resbuf* pieces = nullptr;
            const std::u16string& name = *v.plotStyleSheet;
            // A name of 600 characters gives pieces that start at 0, 255 and 510, with 255, 255
            // and 90 characters. They are linked in that order, on which the reader depends.
            for (std::size_t at = 0; at < name.size(); at += kPiece)
                kds_catrb(&pieces, koutBuildList(kPlotStyleSheetPiece, name.substr(at, kPiece).c_str(), 0));
            put(u"PLOTSTYLENAME", pieces);
        }
        // The two flags lead the section because the reader checks their codes first and then
        // gives the rest of the list to the plane.
        resbuf* ucs = koutBuildList(kodb::views::kUcsSectionIconFlag, v.ucsIconUnlocked ? 1 : 0,
                                    kodb::views::kUcsSectionSaved, v.ucsSavedWithViewport ? 1 : 0, 0);
        if (ucs) {
            kds_catrb(&ucs, v.ucs.decomposeForSave());
            put(u"UCS", ucs);
        }
        putId(u"NONRECTVIEWCLIP", 330, v.clipEntity);
    }
    // Later versions have shadePlot as a field of the record, so they need no section for it.
    if (version <= KoDb::kZsf2004)
        put(u"SHADEPLOT", koutBuildList(70, static_cast<std::int32_t>(v.shadePlot), 0));
    putId(u"BACKGROUND", 330, v.background);
    putId(u"VISUALSTYLE", 340, v.visualStyle);
    // What a window that shows the viewport holds is what is saved.
    put(u"GRIDDISPLAY", koutBuildList(70, static_cast<std::int32_t>(gridDisplay()), 0));
    put(u"GRIDMAJOR", koutBuildList(70, static_cast<std::int32_t>(gridMajor()), 0));
    put(u"DEFAULTLIGHTING", koutBuildList(280, v.defaultLightingOn ? 1 : 0, 0));
    put(u"DEFAULTLIGHTINGTYPE", koutBuildList(70, v.defaultLightingType, 0));
    put(u"BRIGHTNESS", koutBuildList(141, v.brightness, 0));
    put(u"CONTRAST", koutBuildList(142, v.contrast, 0));
    putId(u"SUNID", 360, v.sun);
    putId(u"SHADEPLOTID", 330, v.shadePlotId);
    return standIn;
}

// Exchange groups

namespace {

// The group codes of a viewport entity in the exchange format.
namespace group {
// Shared by the writer and the readers. kOlderClipEntityId is only read, and both frozen-layer
// codes are read whatever the version, while the writer picks one by version. A code not claimed
// here is offered to the coordinate system, so a new entry takes that code away from it.
enum : std::int16_t {
    kCenter = 10,
    kWidth = 40,
    kHeight = 41,
    kOnOrder = 68, // 0 off, 1 the active viewport, more: on
    kNumber = 69,  // 1 for the paper-space viewport
    kViewCenter = 12,
    kSnapBase = 13,
    kSnapSpacing = 14,
    kGridSpacing = 15,
    kViewDirection = 16,
    kViewTarget = 17,
    kLensLength = 42,
    kFrontClip = 43,
    kBackClip = 44,
    kViewHeight = 45,
    kSnapAngle = 50,
    kTwistAngle = 51,
    kCircleSides = 72,
    kFrozenLayerId = 331,
    kOlderFrozenLayerId = 341, // before version 23
    kStatus = 90,
    kClipEntityId = 340,
    kOlderClipEntityId = 330, // read as the clip entity
    kPlotStyleSheet = 1,
    kRenderMode = 281,
    kUcsSaved = 71,
    kUcsIconUnlocked = 74,
    kShadePlot = 170,
    kGridMajor = 61,
    kBackgroundId = 332,
    kShadePlotId = 333,
    kVisualStyleId = 348,
    kDefaultLightingOn = 292,
    kDefaultLightingType = 282,
    kBrightness = 141,
    kContrast = 142,
    kAmbientColor = 63, // the first of the ambient colour's groups
    kSunId = 361,
};
} // namespace group

KoGePoint3d point3dOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

KoGePoint2d point2dOf(const resbuf& item)
{
    return KoGePoint2d(item.resval.rpoint[0], item.resval.rpoint[1]);
}

KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    // A name that leads to no object gives a null id and not an error. A field with a single id
    // then becomes null, and readShadingGroup leaves such a layer out of the frozen ones.
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

} // namespace

// Each value has its own group code here, unlike in the binary format, so a group may be missing:
// null ids are left out, and the reader then keeps what the viewport had.
Tarn::ErrorStatus KoDbViewport::ztxOutFields(KoDbZtxFiler* filer) const
{
    viewportImp()->updateFromWindow();
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpViewport& v = *viewportImp();
    const std::int32_t version = versionOf(filer);
    // A bag filer gets the view groups even for a version before kZsf2000. The other version tests
    // apply to it as to a file.
    const bool bag = filer->filerType() == KoDb::kBagFiler;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbViewport");
    (void)filer->writePoint3d(group::kCenter, v.center);
    (void)filer->writeDouble(group::kWidth, v.width);
    (void)filer->writeDouble(group::kHeight, v.height);
    // The stacking place of the viewport for the entity lists, and for files when it sits in a paper space.
    if (filer->includesDefaultValues() || (!objectId().isNull() && kodb::isPaperSpaceBlock(ownerId())))
        (void)filer->writeInt16(group::kOnOrder, v.getVportGroup68Value());
    (void)filer->writeInt16(group::kNumber, static_cast<std::int16_t>(v.isPaperSpaceViewport() ? 1 : v.vxIndex()));
    if (version >= KoDb::kZsf2000 || bag) {
        (void)filer->writePoint2d(group::kViewCenter, v.viewCenter);
        (void)filer->writePoint2d(group::kSnapBase, v.snapBase);
        (void)filer->writeVector2d(group::kSnapSpacing, v.snapIncrement);
        (void)filer->writeVector2d(group::kGridSpacing, v.gridIncrement);
        (void)filer->writeVector3d(group::kViewDirection, v.viewDirection);
        (void)filer->writePoint3d(group::kViewTarget, v.viewTarget);
        (void)filer->writeDouble(group::kLensLength, v.lensLength);
        (void)filer->writeDouble(group::kFrontClip, v.frontClip);
        (void)filer->writeDouble(group::kBackClip, v.backClip);
        (void)filer->writeDouble(group::kViewHeight, v.viewHeight);
        (void)filer->writeDouble(group::kSnapAngle, v.snapAngle);
        (void)filer->writeDouble(group::kTwistAngle, v.twistAngle);
        (void)filer->writeInt16(group::kCircleSides, static_cast<std::int16_t>(v.circleSides));
        // No count goes with these groups, so null and erased layers can be left out, which the
        // binary writer cannot do.
        for (const KoDbObjectId layer : v.frozenLayers)
            if (!layer.isNull() && !layer.isErased())
                (void)filer->writeObjectId(
                    version >= KoDb::kZsf2007Beta ? group::kFrozenLayerId : group::kOlderFrozenLayerId, layer);
    }
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeInt32(group::kStatus, static_cast<std::int32_t>(filedStatus(v.status, version)));
        if (!v.clipEntity.isNull())
            (void)filer->writeObjectId(group::kClipEntityId, v.clipEntity);
        (void)filer->writeString(group::kPlotStyleSheet, v.plotStyleSheet ? v.plotStyleSheet->c_str() : u"");
        (void)filer->writeInt8(group::kRenderMode, static_cast<std::int8_t>(renderModeOf(v, database())));
        (void)filer->writeInt16(group::kUcsSaved, static_cast<std::int16_t>(v.ucsSavedWithViewport ? 1 : 0));
        (void)filer->writeInt16(group::kUcsIconUnlocked, static_cast<std::int16_t>(v.ucsIconUnlocked ? 1 : 0));
        (void)v.ucs.ztxOutFields(filer);
    }
    if (version >= KoDb::kZsf2007Beta)
        (void)filer->writeInt16(group::kShadePlot, v.shadePlot);
    if (version >= KoDb::kZsf2010Beta) {
        (void)filer->writeInt16(group::kGridMajor, static_cast<std::int16_t>(v.gridMajor));
        if (!v.background.isNull())
            (void)filer->writeObjectId(group::kBackgroundId, v.background);
        if (!v.shadePlotId.isNull())
            (void)filer->writeObjectId(group::kShadePlotId, v.shadePlotId);
        if (!v.visualStyle.isNull())
            (void)filer->writeObjectId(group::kVisualStyleId, v.visualStyle);
        (void)filer->writeBool(group::kDefaultLightingOn, v.defaultLightingOn);
        (void)filer->writeInt8(group::kDefaultLightingType, static_cast<std::int8_t>(v.defaultLightingType));
        (void)filer->writeDouble(group::kBrightness, v.brightness);
        (void)filer->writeDouble(group::kContrast, v.contrast);
        // Black is a colour like any other: only the absence of a colour is left out.
        const KoCmColor& ambient = v.ambientColor;
        if (!ambient.isNone())
            (void)ambient.ztxOut(filer, 1);
        if (!v.sun.isNull())
            (void)filer->writeObjectId(group::kSunId, v.sun);
    }
    return filer->filerStatus();
}

namespace {

// The groups that every viewport's exchange data must hold.
struct RequiredGroups
{
    // These flags record that a group came, whatever its value: a width of 0 still counts as
    // present. ztxInFields looks at them once the groups have ended.
    bool center = false;
    bool width = false;
    bool height = false;
    bool number = false;
};

// The groups that place the viewport on its sheet and say whether it is on; false for another group.
bool readPlacementGroup(const resbuf& item, KoDbImpViewport& v, RequiredGroups& seen)
{
    const KoResbufValue& value = item.resval;
    switch (item.restype) {
    case group::kCenter:
        v.center = point3dOf(item);
        seen.center = true;
        return true;
    case group::kWidth:
        v.width = value.rreal;
        seen.width = true;
        return true;
    case group::kHeight:
        v.height = value.rreal;
        seen.height = true;
        return true;
    case group::kOnOrder:
        // A value of 0 changes nothing. 3 only turns the viewport on for later, while 1 does that
        // and makes it active as well.
        if (value.rint != 0)
            v.setOnForLater(true);
        if (value.rint == 1)
            v.setIsActive(true);
        return true;
    case group::kNumber:
        seen.number = true;
        // Other numbers count as seen but are not stored.
        if (value.rint == 1)
            v.setStatus(kodb::kVpPaperSpace, true);
        return true;
    case group::kStatus:
        v.status = (v.status & ~kodb::kVpFiledBits) | (static_cast<std::uint32_t>(value.rlong) & kodb::kVpFiledBits);
        return true;
    default: return false;
    }
}

// The groups of the view that the viewport shows, its snap and its grid; false for another group.
bool readViewGroup(const resbuf& item, KoDbImpViewport& v)
{
    const KoResbufValue& value = item.resval;
    // A case that breaks reaches the shared `return true`. Only an unknown code returns false,
    // which lets ztxInFields offer the item to the next reader.
    switch (item.restype) {
    case group::kViewCenter: v.viewCenter = point2dOf(item); break;
    case group::kSnapBase: v.snapBase = point2dOf(item); break;
    case group::kSnapSpacing: v.snapIncrement = KoGeVector2d(value.rpoint[0], value.rpoint[1]); break;
    case group::kGridSpacing: v.gridIncrement = KoGeVector2d(value.rpoint[0], value.rpoint[1]); break;
    case group::kViewDirection:
        v.viewDirection = KoGeVector3d(value.rpoint[0], value.rpoint[1], value.rpoint[2]);
        break;
    case group::kViewTarget: v.viewTarget = point3dOf(item); break;
    case group::kLensLength: v.lensLength = value.rreal; break;
    case group::kFrontClip: v.frontClip = value.rreal; break;
    case group::kBackClip: v.backClip = value.rreal; break;
    case group::kViewHeight: v.viewHeight = value.rreal; break;
    case group::kSnapAngle: v.snapAngle = value.rreal; break;
    case group::kTwistAngle: v.twistAngle = value.rreal; break;
    // The writer sends this through a signed 16-bit group, so the cast brings back counts above
    // 32767.
    case group::kCircleSides: v.circleSides = static_cast<std::uint16_t>(value.rint); break;
    case group::kGridMajor: v.gridMajor = static_cast<std::uint16_t>(value.rint); break;
    case group::kUcsSaved: v.ucsSavedWithViewport = value.rint != 0; break;
    case group::kUcsIconUnlocked: v.ucsIconUnlocked = value.rint != 0; break;
    default: return false;
    }
    return true;
}

// The groups of what the viewport leaves out and how it shades and lights what it shows: no group of these, or
// eInvalidInput for a render mode or lighting type out of its range, else eOk.
std::optional<Tarn::ErrorStatus> readShadingGroup(KoDbZtxFiler* filer, const resbuf& item, KoDbImpViewport& v)
{
    const KoResbufValue& value = item.resval;
    switch (item.restype) {
    // Both codes set the same field in every version; if a record has both, the later group wins.
    case group::kOlderClipEntityId:
    case group::kClipEntityId: v.clipEntity = idOf(item); break;
    case group::kFrozenLayerId:
    case group::kOlderFrozenLayerId:
        if (const KoDbObjectId layer = idOf(item); !layer.isNull())
            v.frozenLayers.insert(layer);
        break;
    case group::kPlotStyleSheet:
        if (value.rstring && value.rstring[0] != 0)
            v.plotStyleSheet = std::u16string(value.rstring);
        else
            v.plotStyleSheet.reset();
        break;
    case group::kRenderMode:
        // The bounds are those of the VIEW section in restoreViewportRoundTrip, but there a value
        // outside them is ignored, while here it ends the read.
        if (value.rint < 0 || value.rint > 6)
            return Tarn::eInvalidInput;
        v.renderMode = value.rint;
        break;
    case group::kShadePlot: v.shadePlot = value.rint; break;
    case group::kBackgroundId: v.background = idOf(item); break;
    case group::kShadePlotId: v.shadePlotId = idOf(item); break;
    case group::kVisualStyleId: v.visualStyle = idOf(item); break;
    case group::kDefaultLightingOn: v.defaultLightingOn = value.rint != 0; break;
    case group::kDefaultLightingType:
        if (value.rint < 0 || value.rint > 1)
            return Tarn::eInvalidInput;
        v.defaultLightingType = value.rint;
        break;
    case group::kBrightness: v.brightness = value.rreal; break;
    case group::kContrast: v.contrast = value.rreal; break;
    // The colour may span several groups and reads them from the filer itself. The first one has
    // already been taken, so it goes back for the colour to start on.
    case group::kAmbientColor:
        (void)filer->pushBackItem();
        (void)v.ambientColor.ztxIn(filer, 1);
        break;
    case group::kSunId: v.sun = idOf(item); break;
    default: return std::nullopt;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbViewport::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    // Set before any group is read, because the record may leave these groups out. They are the
    // values that readShadingFields gives to binary files before kZsf2000.
    v.ucsIconUnlocked = false;
    v.ucsSavedWithViewport = true;
    v.renderMode = 0;
    v.ucs = kodb::currentUcsOf(database(), false);
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbViewport"))
        return filer->filerStatus();
    RequiredGroups seen;
    resbuf item{};
    Tarn::ErrorStatus read = Tarn::eOk;
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        // The readers are asked in turn, and the first that knows the code takes the item. The
        // second is asked only when the first has refused.
        if (readPlacementGroup(item, v, seen) || readViewGroup(item, v))
            continue;
        if (const std::optional<Tarn::ErrorStatus> shading = readShadingGroup(filer, item, v)) {
            if (*shading != Tarn::eOk)
                return *shading;
            continue;
        }
        // The coordinate system is asked last, so a group that it refuses is unknown to the whole
        // viewport. The item goes back to the filer and the read ends with an error that names its
        // code.
        if (v.ucs.ztxInFields(filer, item) != Tarn::eOk) {
            (void)filer->pushBackItem();
            filer->setError(Tarn::eInvalidZtxCode, kodb::messageText(kodb::msg::ztxUnexpectedGroup),
                            static_cast<std::int32_t>(item.restype));
            return Tarn::eInvalidZtxCode;
        }
    }
    // The first missing group in this order is the one reported: data without a width and a number
    // are refused for group 40.
    for (const auto& [present, code] :
         {std::pair{seen.center, group::kCenter}, std::pair{seen.width, group::kWidth},
          std::pair{seen.height, group::kHeight}, std::pair{seen.number, group::kNumber}}) {
        if (!present)
            return kodb::refuseMissingZtxGroup(filer, code);
    }
    v.setFilingInProgress(true);
    // The loop ends only on a status other than eOk. The end of the data is the normal one and
    // becomes success; other statuses are passed on.
    return read == Tarn::eEndOfFile ? Tarn::eOk : read;
}

// Gives the stored extended data with a view block made from the present fields on each call. The
// block goes into the returned list only, not into the viewport, and the list is the caller's to
// release.
resbuf* KoDbViewport::xData(const char16_t* appName) const
{
    KoDbDatabase* naming = database();
    // A viewport outside a database has no table in which to look up application names, so the
    // host's working database serves instead.
    if (!naming) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        naming = host ? host->workingDatabase() : nullptr;
    }
    KoDbObjectId reserved;
    if (kodb::findRegisteredApplication(naming, kodbReservedAppName, reserved) != Tarn::eOk)
        return nullptr;
    if (appName) {
        // The applications are compared by id and not by spelling. Data asked for another
        // application come back as stored, without a view block.
        KoDbObjectId asked;
        if (kodb::findRegisteredApplication(naming, appName, asked) != Tarn::eOk)
            return nullptr;
        if (asked != reserved)
            return KoDbEntity::xData(appName);
    }
    resbuf* chain = KoDbEntity::xData(appName ? kodbReservedAppName : nullptr);
    const auto isReserved = [](const resbuf* item) {
        return item->restype == kodb::ztx::kXDataAppName && item->resval.rstring &&
               kodb::compareNames(item->resval.rstring, kodbReservedAppName) == 0;
    };
    // The last item of the viewport's own "TARN" data, after which the block goes. A save in an older format
    // keeps the block there for its time: it is not given twice.
    resbuf* end = nullptr;
    bool holdsBlock = false;
    // The outer loop stops at the first section of the reserved application, and the inner one
    // walks to that section's last item. In TARN, a, b, OTHER, c `end` stops on b.
    for (resbuf* item = chain; item && !end; item = item->rbnext)
        if (isReserved(item)) {
            end = item;
            while (end->rbnext && end->rbnext->restype != kodb::ztx::kXDataAppName) {
                end = end->rbnext;
                holdsBlock = holdsBlock || (end->restype == kodb::ztx::kXDataString && end->resval.rstring &&
                                            std::u16string_view(end->resval.rstring) == viewblock::kMarker);
            }
        }
    if (holdsBlock)
        return chain;
    resbuf* head = nullptr;
    // A viewport with no such data still gets a block: a new application item goes in front of the
    // whole list.
    if (!end) {
        head = koutNewRb(kodb::ztx::kXDataAppName);
        // Neither list has another owner at this point, so both are released before giving up.
        if (!head || koutNewString(kodbReservedAppName, head->resval.rstring) != Tarn::eOk) {
            (void)koutRelRb(head);
            (void)koutRelRb(chain);
            return nullptr;
        }
        head->rbnext = chain;
        chain = head;
        end = head;
    }
    // The block is spliced into the middle of the list. For TARN, a, OTHER, b the list is cut
    // after a, the block is appended there, and OTHER, b is linked on again behind it, so that the
    // block stays under its own application.
    resbuf* rest = end->rbnext;
    end->rbnext = nullptr;
    viewblock::append(end, *viewportImp());
    // append moved only its own copy of the tail, so the new end has to be walked to.
    while (end->rbnext)
        end = end->rbnext;
    end->rbnext = rest;
    return chain;
}

Tarn::ErrorStatus KoDbViewport::setXData(const resbuf* xdata)
{
    // The base class stores the list first, because convertFromViewXData reads the block from the
    // stored data. A changed block that is given back here thus changes the view itself.
    const Tarn::ErrorStatus status = KoDbEntity::setXData(xdata);
    if (status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus converted = viewportImp()->convertFromViewXData();
    // Having no data under the reserved application only means that there is no block to convert.
    return converted == Tarn::eRegappIdNotFound ? Tarn::eOk : converted;
}

namespace {

/// Reads the items of a view block in their order: the first item out of place marks the block as not whole, and
/// every read after it finds nothing.
struct ViewBlockReader
{
    // The next item to take. The reader does not own the list: convertFromViewXData releases it,
    // so this pointer must not outlive that call.
    resbuf* at = nullptr;
    // Nothing sets this back to true, so that after one item out of place no later item can land
    // in the wrong field.
    bool whole = true;

    resbuf* next(std::int16_t code)
    {
        // The end of the list counts as an item out of place too.
        if (!whole || !at || at->restype != code) {
            whole = false;
            return nullptr;
        }
        resbuf* taken = at;
        at = at->rbnext;
        return taken;
    }
    void real(double& field)
    {
        // When no item is taken, the field keeps its value.
        if (resbuf* item = next(1040))
            field = item->resval.rreal;
    }
    /// A short, or -1 where the block has none.
    std::int32_t shortValue()
    {
        // An item may hold -1 itself, so callers test `whole` and not the number.
        resbuf* item = next(1070);
        return item ? std::int32_t{item->resval.rint} : -1;
    }
};

/// The view settings of a block in their fixed order; each is taken only while the block is whole.
void readViewSettings(KoDbImpViewport& v, ViewBlockReader& in)
{
    // Nothing is rolled back: if the block breaks off, the fields already read keep their new
    // values and the rest keep their old ones. The order must stay that of viewblock::append.
    if (resbuf* item = in.next(1010))
        v.viewTarget = KoGePoint3d(item->resval.rpoint[0], item->resval.rpoint[1], item->resval.rpoint[2]);
    if (resbuf* item = in.next(1010))
        v.viewDirection = KoGeVector3d(item->resval.rpoint[0], item->resval.rpoint[1], item->resval.rpoint[2]);
    in.real(v.twistAngle);
    in.real(v.viewHeight);
    in.real(v.viewCenter.x);
    in.real(v.viewCenter.y);
    in.real(v.lensLength);
    in.real(v.frontClip);
    in.real(v.backClip);
    std::int32_t value = in.shortValue();
    if (in.whole)
        v.status = (v.status & ~0x1Fu) | (static_cast<std::uint32_t>(value) & 0x1F);
    value = in.shortValue();
    if (in.whole)
        v.circleSides = static_cast<std::uint16_t>(value);
    (void)in.shortValue();
    // Bits 5 and 6 of the status word: a value of 3 becomes 0x60 after the old pair is cleared.
    value = in.shortValue();
    if (in.whole)
        v.status = (v.status & ~(3u << 5)) | ((static_cast<std::uint32_t>(value) & 3) << 5);
    value = in.shortValue();
    if (in.whole)
        v.setStatus(kodb::kVpSnap, value != 0);
    value = in.shortValue();
    if (in.whole)
        v.setStatus(kodb::kVpGrid, value != 0);
    value = in.shortValue();
    if (in.whole)
        v.setStatus(kodb::kVpIsometricSnap, value != 0);
    // A value outside 0 to 2 leaves the pair as it was, but the block still counts as whole and
    // reading goes on.
    value = in.shortValue();
    if (in.whole && value >= 0 && value <= 2)
        v.status = (v.status & ~kodb::kVpIsoPairMask) | (static_cast<std::uint32_t>(value) << kodb::kVpIsoPairShift);
    in.real(v.snapAngle);
    in.real(v.snapBase.x);
    in.real(v.snapBase.y);
    in.real(v.snapIncrement.x);
    in.real(v.snapIncrement.y);
    in.real(v.gridIncrement.x);
    in.real(v.gridIncrement.y);
    value = in.shortValue();
    // The bit and shadePlot are set together. 1 sets the bit and gives shadePlot 2, the pairing
    // that restoreViewportRoundTrip enforces as well; 0 clears the bit and gives 1.
    if (in.whole) {
        v.setStatus(kodb::kVpHiddenPlot, value != 0);
        v.shadePlot = value != 0 ? 2 : 1;
    }
}

/// The layers that the block names as frozen in the viewport, by name in the drawing's layer table.
void readFrozenLayers(KoDbImpViewport& v, KoDbDatabase* database, ViewBlockReader& in)
{
    // A block without the opening brace is not whole, and no layer is taken from it.
    if (!in.next(1002))
        return;
    KoDbLayerTable* layers = nullptr;
    if (database && database->getSymbolTable(layers, KoDb::kForRead) != Tarn::eOk)
        layers = nullptr;
    // The names are walked even without a layer table, so that the reader still reaches the
    // closing braces and the block can be cut out. A name that the table does not know is dropped.
    // Layers found are added to those already frozen.
    while (in.at && in.at->restype == kodb::ztx::kXDataLayerName) {
        KoDbObjectId layer;
        if (layers && in.at->resval.rstring && layers->getAt(in.at->resval.rstring, layer) == Tarn::eOk)
            v.frozenLayers.insert(layer);
        in.at = in.at->rbnext;
    }
    if (layers)
        (void)layers->close();
    (void)in.next(1002);
    (void)in.next(1002);
}

} // namespace

Tarn::ErrorStatus KoDbImpViewport::convertFromViewXData()
{
    KoDbViewport& self = *viewport();
    // The base class is named on purpose: the viewport's own xData would add a block made from the
    // present fields, which would then be read back in place of the stored one.
    resbufPointer chain(self.KoDbEntity::xData(kodbReservedAppName));
    if (!chain.get())
        return Tarn::eRegappIdNotFound;
    // The item before the marker, so that the block can be cut out.
    resbuf* before = chain.get();
    // The string is searched for from the second item on, since the first names the application.
    // If it is not found, `before` ends on the last item.
    while (before->rbnext && !(before->rbnext->restype == kodb::ztx::kXDataString && before->rbnext->resval.rstring &&
                               std::u16string_view(before->rbnext->resval.rstring) == viewblock::kMarker))
        before = before->rbnext;
    resbuf* at = before->rbnext;
    // Data without a view block are left exactly as they are.
    if (!at)
        return Tarn::eOk;
    // Past the marker, the opening brace and the block's version.
    at = at->rbnext ? at->rbnext->rbnext : nullptr;
    ViewBlockReader in;
    // In MVIEW, {, 16, point the pointer `at` now stands on 16, and the reader starts at the
    // point. If the list ends sooner the reader starts at null, and its first read marks the block
    // as not whole.
    in.at = at ? at->rbnext : nullptr;
    readViewSettings(*this, in);
    readFrozenLayers(*this, self.database(), in);
    // The block goes from the extended data: cut at the marker, keeping what follows a whole block.
    resbuf* rest = in.whole ? in.at : nullptr;
    // The chain is joined around the block before anything is released, so it stays a valid list
    // that `chain` still owns.
    resbuf* cut = before->rbnext;
    before->rbnext = rest;
    // The walk finds the block's last item, the one before `rest`, and ends the cut list there.
    // Without that end the release would run on into `rest`, which is linked behind `before`
    // again.
    resbuf* last = cut;
    while (last && last->rbnext != rest)
        last = last->rbnext;
    if (last)
        last->rbnext = nullptr;
    (void)koutRelRb(cut);
    if (!chain.get()->rbnext) {
        // Nothing but the application is left: its data go.
        resbufPointer empty(koutBuildList(kodb::ztx::kXDataAppName, kodbReservedAppName, 0));
        return self.KoDbEntity::setXData(empty.get());
    }
    // Stored through the base class again, because the viewport's own setXData would call this
    // method once more. A failure is returned although the fields have already been changed.
    return self.KoDbEntity::setXData(chain.get());
}
