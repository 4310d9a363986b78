/*
 * Reads and writes visual styles in two forms: an untagged binary record, where position alone
 * identifies a field, and the exchange format, where group codes do. For the binary form,
 * zsfInFields() removes the save marker from the extended data, works out a record layout from the
 * filer's version, the saving release and that marker, and then runs the face, edge and display
 * readers in turn. The writer and readers have to agree on order, width and optional fields, so a
 * change to one side needs the same change on the other. The exchange reader accepts its groups in
 * any order and applies the modifiers and colour mode last.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/visual_styles/visual_style.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/visual_styles/visual_style_imp.h"

#include <cmath>
#include <cstring>

namespace {

// As the settings come back writable from a const style, the writers below must take care to only
// read them.
KoDbImpVisualStyle* impOf(const KoDbVisualStyle* style)
{
    return KoDbImpVisualStyle::of(style);
}

// The last exchange version that writes colours as bare indexes.
constexpr std::int32_t kLastIndexColorVersion = KoDb::kZsf2004;

// The defaults describe the current release, which is what a filer that cannot report its version
// is taken for.
struct FilerVersion
{
    std::int32_t version = KoDb::kZsfCurrent;
    std::int32_t maintenance = KoDb::kMReleaseCurrent;
};

template <typename Filer>
FilerVersion versionOf(const Filer* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    // On failure the half-filled locals are dropped in favour of the defaults.
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return {};
    return {version, maintenance};
}

// The maintenance releases of the pre-release of version 27 that gave the records a reserved real, and that
// retired the colour and integer fields and brought the style's apply flags.
constexpr std::int32_t kFirstReservedRealMaintenance = 11;
// Under kZsf2010Beta, maintenance 10 has the retired fields but no reserved real, 12 has both, and
// 13 has the reserved real and the apply flags but no retired fields.
constexpr std::int32_t kFirstCurrentLayoutMaintenance = 13;

// Older writers left a colour in the face record and an integer in the display record that nothing reads.
bool carriesRetiredFields(const FilerVersion& v, std::int32_t savedBy, std::int32_t savedByMaintenance, bool marked)
{
    // A record in the pre-release format is judged by its own maintenance release; who saved the
    // drawing does not matter.
    if (v.version == KoDb::kZsf2010Beta)
        return v.maintenance < kFirstCurrentLayoutMaintenance;
    if (v.version > KoDb::kZsf2010Beta)
        return false;
    // An older format cannot tell by itself, so the saving release decides. Without a marker, any
    // release before the pre-release means the fields are there; a drawing saved by the
    // pre-release below maintenance 13 has them even with a marker.
    return (!marked && savedBy < KoDb::kZsf2010Beta) ||
           (savedBy == KoDb::kZsf2010Beta && savedByMaintenance < kFirstCurrentLayoutMaintenance);
}

bool carriesStyleApply(const FilerVersion& v, std::int32_t savedBy, bool marked)
{
    // For formats before the pre-release, either the marker or a saving release of at least
    // kZsf2010 is enough to expect the two extra integers at the end of the edge part.
    return v.version >= KoDb::kZsf2010 ||
           (v.version == KoDb::kZsf2010Beta && v.maintenance >= kFirstCurrentLayoutMaintenance) || marked ||
           (v.version < KoDb::kZsf2010Beta && savedBy >= KoDb::kZsf2010);
}

bool carriesReservedReal(const FilerVersion& v)
{
    // zsfOutFields() and readDisplayStyle() both ask this function, so the two sides cannot
    // disagree about the field.
    return v.version > KoDb::kZsf2010Beta ||
           (v.version == KoDb::kZsf2010Beta && v.maintenance >= kFirstReservedRealMaintenance);
}

// A signed value whose sign says whether its face modifier applies.
double signedByModifier(double value, const KoGiFaceStyle& face, std::uint32_t modifier)
{
    // An opacity of 0.6 is written as 0.6 when its modifier is set and as -0.6 when it is not.
    // Readers take the absolute value as the level and a result above zero as "applies", so a
    // level of zero reads as not applying.
    return face.isFaceModifierFlagSet(modifier) ? std::fabs(value) : -std::fabs(value);
}

// The group code serves only the index form and the offset only the full form, so a caller has to
// pass a matching pair: the code's distance from kFixedColor is the offset.
Tarn::ErrorStatus writeColor(KoDbZtxFiler* filer, std::int16_t indexGroup, int offset, const KoCmColor& color,
                             std::int32_t version)
{
    if (version <= kLastIndexColorVersion)
        return filer->writeInt16(indexGroup, static_cast<std::int16_t>(color.colorIndex()));
    return color.ztxOut(filer, offset);
}

// The group codes of a visual style in the exchange format.
namespace group {
// The ranges follow the value types used by the writer: 40 to 45 are reals, 70 to 79 and 170 to
// 175 are 16-bit integers, 90 to 93 are 32-bit words, and 290 and 291 are booleans.
enum : std::int16_t {
    kDescription = 2,
    kType = 70,
    // The colour codes must stay consecutive from here, because ztxInFields() subtracts this one
    // to get a colour's offset. The edge colour gives 66 - 62 = 4, the offset that ztxOutFields()
    // passes for it.
    kFixedColor = 62, // the first of the colours, always blue
    kFaceMonoColor = 63,
    kIntersectionColor = 64,
    kObscuredColor = 65,
    kEdgeColor = 66,
    kSilhouetteColor = 67,
    kLightingModel = 71,
    kLightingQuality = 72,
    kFaceColorMode = 73,
    kFaceModifiers = 90,
    kFaceOpacity = 40,    // negative when the opacity modifier is off
    kSpecularAmount = 41, // negative when the specular modifier is off
    kEdgeModel = 74,
    kEdgeStyles = 91,
    kObscuredLinetype = 75,
    kIntersectionLinetype = 175,
    kCreaseAngle = 42,
    kEdgeModifiers = 92,
    kEdgeOpacity = 43,
    kEdgeWidth = 76,
    kOverhang = 77,
    kJitter = 78,
    kSilhouetteWidth = 79,
    kHaloGap = 170,
    kIsolines = 171,
    kHidePrecision = 290,
    kEdgeStyleApply = 174,
    kDisplaySettings = 93,
    kBrightness = 44,
    kShadowType = 173,
    kInternalUseOnly = 291,
    kReservedReal = 45,
};
} // namespace group

// Tells zsfOutFields() whether decomposeForSave() has marked the style. It only looks, while
// takeSavedByVersion() also removes the marker.
bool carriesSaveMarker(const KoDbVisualStyle& style)
{
    resbuf* data = style.xData(kodb::kProductApplication);
    bool found = false;
    for (const resbuf* item = data; item && !found; item = item->rbnext)
        found = item->restype == kodb::ztx::kXDataString && item->resval.rstring &&
                std::u16string_view(item->resval.rstring) == kodb::kSavedByObjectVersionMarker;
    // The chain is released here on both outcomes, and also when it is null.
    koutRelRb(data);
    return found;
}

} // namespace

// Cuts the marker and the value behind it out of the extended data and keeps the value. A chain of
// name, A, marker, 0, B becomes name, A, B, and savedByObjectVersion becomes 0. Without a marker
// the field stays as the caller set it.
void KoDbImpVisualStyle::takeSavedByVersion(KoDbVisualStyle& style)
{
    // Held until the end, so that a failed allocation while the rest is set back loses nothing.
    const resbufPointer held(style.xData(kodb::kProductApplication));
    resbuf* data = held.get();
    if (!data)
        return;
    // The walk keeps the item before the candidate, which is needed for unlinking. The head is
    // therefore never tested itself; it is the application name.
    for (resbuf* before = data; before->rbnext; before = before->rbnext) {
        resbuf* marker = before->rbnext;
        if (marker->restype != kodb::ztx::kXDataString || !marker->resval.rstring ||
            std::u16string_view(marker->resval.rstring) != kodb::kSavedByObjectVersionMarker)
            continue;
        resbuf* value = marker->rbnext;
        resbuf* rest = value ? value->rbnext : nullptr;
        // A value of another type is still removed with the marker, but leaves the version unset.
        if (value && value->restype == kodb::ztx::kXDataInteger16)
            savedByObjectVersion = value->resval.rint;
        // The pair is ended before it is released; otherwise the release would run on into the
        // items that stay in the chain.
        if (value)
            value->rbnext = nullptr;
        else
            marker->rbnext = nullptr;
        // With the marker at the end of the chain, rest is null and the item before it becomes the
        // last one.
        before->rbnext = rest;
        koutRelRb(marker);
        break;
    }
    (void)style.setXData(data);
}

Tarn::ErrorStatus KoDbVisualStyle::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The base class's data comes first in the record, just as zsfInFields() reads it first.
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpVisualStyle* imp = impOf(this);
    // faceStyle() is used, not the raw settings, so that a quality waiting in the extension record
    // is recovered. The record below still holds at most 2: a quality of 3 goes out as 2, and the
    // extension record carries the 3.
    const KoGiFaceStyle& face = faceStyle();
    const KoGiEdgeStyle& edge = imp->settings.edgeStyle();
    const KoGiDisplayStyle& display = imp->settings.displayStyle();
    // The values that follow carry no tags, so their order and widths must match the three part
    // readers below. Results of single writes are dropped, and the filer's status at the end
    // stands for all of them.
    const FilerVersion v = versionOf(filer);
    (void)filer->writeString(imp->description);
    (void)filer->writeInt32(imp->type);
    (void)filer->writeInt32(static_cast<std::int32_t>(face.lightingModel()));
    (void)filer->writeInt32(static_cast<std::int32_t>(face.lightingQuality() < 2 ? face.lightingQuality() : 2));
    (void)filer->writeUInt32(face.faceColorMode());
    (void)filer->writeDouble(signedByModifier(face.opacityLevel(), face, KoGiFaceStyle::kOpacity));
    (void)filer->writeDouble(signedByModifier(face.specularAmount(), face, KoGiFaceStyle::kSpecular));
    (void)face.monoColor().zsfOut(filer);
    // A reader of an older format takes the face modifiers only behind the save marker; until the save leaves
    // the marker on every style, the writer leaves them out where the reader will not look for them.
    if (v.version > KoDb::kZsf2010Beta || carriesSaveMarker(*this))
        (void)filer->writeUInt32(face.faceModifiers());
    (void)filer->writeInt32(static_cast<std::int32_t>(edge.edgeModel()));
    (void)filer->writeUInt32(edge.edgeStyles());
    (void)edge.intersectionColor().zsfOut(filer);
    (void)edge.obscuredColor().zsfOut(filer);
    (void)filer->writeInt32(static_cast<std::int32_t>(edge.obscuredLinetype()));
    (void)filer->writeDouble(edge.creaseAngle());
    (void)filer->writeUInt32(edge.edgeModifiers());
    (void)edge.edgeColor().zsfOut(filer);
    (void)filer->writeDouble(edge.opacityLevel());
    (void)filer->writeInt16(static_cast<std::int16_t>(edge.edgeWidth()));
    (void)filer->writeInt16(static_cast<std::int16_t>(edge.overhangAmount()));
    (void)filer->writeInt32(static_cast<std::int32_t>(edge.jitterAmount()));
    (void)edge.silhouetteColor().zsfOut(filer);
    (void)filer->writeInt16(edge.silhouetteWidth());
    (void)filer->writeUInt8(static_cast<std::uint8_t>(edge.haloGap() & 0xFF));
    (void)filer->writeInt16(static_cast<std::int16_t>(edge.isolines()));
    (void)filer->writeBool(edge.hidePrecision());
    (void)filer->writeInt16(static_cast<std::int16_t>(edge.edgeStyleApply()));
    (void)filer->writeInt16(static_cast<std::int16_t>(edge.intersectionLinetype()));
    (void)filer->writeUInt32(display.displaySettings());
    (void)filer->writeInt32(static_cast<std::int32_t>(display.brightness()));
    (void)filer->writeInt32(static_cast<std::int32_t>(display.shadowType()));
    // The real sits between the shadow type and the internal-use flag; writing it where the reader
    // does not expect it would shift the flag.
    if (carriesReservedReal(v))
        (void)filer->writeDouble(imp->reservedReal);
    (void)filer->writeBool(imp->internalUseOnly);
    return filer->filerStatus();
}

namespace {

// What decides which of its fields a record carries: the filer's version, the release that saved the drawing, and
// whether the record itself names the version that saved it.
struct RecordLayout
{
    FilerVersion version;
    // The release that saved the drawing, which can be newer than the format the record is written
    // in.
    std::int32_t savedBy;
    // True once takeSavedByVersion() has found a version: it starts at -1, and the marker's 0
    // already counts.
    bool marked;
    // Filled in after the other members, since it is derived from them. When set, the face part
    // has one more colour and the display part one more integer.
    bool retired;
};

// Each value goes to its setter as soon as it is read; the first failed read ends the record.
#define KODB_READ(call)                 \
    if ((status = (call)) != Tarn::eOk) \
        return status;

// Takes the face part in the order zsfOutFields() wrote it. Values read before a failure stay in
// the settings; nothing is rolled back.
Tarn::ErrorStatus readFaceStyle(KoDbZsfFiler* filer, const RecordLayout& layout, KoDbImpVisualStyle& imp)
{
    KoGiFaceStyle& face = imp.settings.faceStyle();
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    double real = 0.0;
    KoCmColor color;
    KODB_READ(filer->readInt32(&i32));
    face.setLightingModel(static_cast<std::uint32_t>(i32));
    KODB_READ(filer->readInt32(&i32));
    face.setLightingQuality(static_cast<std::uint32_t>(i32));
    // A 2 read here may be a capped value, so the next call of faceStyle() has to look at the
    // extension record.
    imp.lightingQualityReload = true;
    // Held back until the modifiers are in place.
    std::uint32_t colorMode = 0;
    KODB_READ(filer->readUInt32(&colorMode));
    KODB_READ(filer->readDouble(&real));
    // The false leaves the modifier flag alone; whether the opacity applies is settled further
    // down, from the modifier word or from the sign.
    face.setOpacityLevel(std::fabs(real), false);
    const bool opacityApplies = real > 0.0;
    KODB_READ(filer->readDouble(&real));
    face.setSpecularAmount(std::fabs(real), false);
    const bool specularApplies = real > 0.0;
    // The retired colour comes just before the mono colour. It has to be read to keep the position
    // right, and the next read overwrites it.
    if (layout.retired)
        KODB_READ(color.zsfIn(filer));
    KODB_READ(color.zsfIn(filer));
    face.setMonoColor(color, false);
    // This condition mirrors the one in zsfOutFields(). If the two differed, a word would be
    // skipped or taken from the edge part, and every later field would be misread.
    if (layout.version.version > KoDb::kZsf2010Beta || layout.marked) {
        KODB_READ(filer->readUInt32(&u32));
        face.setFaceModifiers(u32);
    } else {
        // A record without the modifiers still tells by the signs whether the opacity and specular apply.
        face.setFaceModifierFlag(KoGiFaceStyle::kOpacity, opacityApplies);
        // Only these two flags can be rebuilt. A stored specular of -0.4 gives the level 0.4 with
        // its flag off.
        face.setFaceModifierFlag(KoGiFaceStyle::kSpecular, specularApplies);
    }
    face.setFaceColorMode(colorMode);
    return Tarn::eOk;
}

// Takes the edge part, whose optional fields all lie at its end, so that everything before them is
// read the same way for each layout.
Tarn::ErrorStatus readEdgeStyle(KoDbZsfFiler* filer, const RecordLayout& layout, KoGiEdgeStyle& edge)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int16_t i16 = 0;
    std::uint8_t u8 = 0;
    double real = 0.0;
    bool flag = false;
    KoCmColor color;
    KODB_READ(filer->readInt32(&i32));
    edge.setEdgeModel(static_cast<std::uint32_t>(i32));
    KODB_READ(filer->readUInt32(&u32));
    edge.setEdgeStyles(u32);
    KODB_READ(color.zsfIn(filer));
    edge.setIntersectionColor(color);
    KODB_READ(color.zsfIn(filer));
    edge.setObscuredColor(color);
    KODB_READ(filer->readInt32(&i32));
    edge.setObscuredLinetype(static_cast<std::uint32_t>(i32));
    KODB_READ(filer->readDouble(&real));
    edge.setCreaseAngle(real);
    std::uint32_t edgeModifiers = 0;
    // Kept aside until the values it governs are set; those setters are called with false, and the
    // word then sets all the flags at once.
    KODB_READ(filer->readUInt32(&edgeModifiers));
    KODB_READ(color.zsfIn(filer));
    edge.setEdgeColor(color, false);
    KODB_READ(filer->readDouble(&real));
    edge.setOpacityLevel(real, false);
    KODB_READ(filer->readInt16(&i16));
    edge.setEdgeWidth(i16, false);
    KODB_READ(filer->readInt16(&i16));
    edge.setOverhangAmount(i16, false);
    KODB_READ(filer->readUInt32(&u32));
    edge.setJitterAmount(u32, false);
    KODB_READ(color.zsfIn(filer));
    edge.setSilhouetteColor(color);
    KODB_READ(filer->readInt16(&i16));
    edge.setSilhouetteWidth(i16);
    KODB_READ(filer->readUInt8(&u8));
    edge.setHaloGap(u8, false);
    KODB_READ(filer->readInt16(&i16));
    edge.setIsolines(static_cast<std::uint16_t>(i16));
    KODB_READ(filer->readBool(&flag));
    edge.setHidePrecision(flag);
    edge.setEdgeModifiers(edgeModifiers);
    // The writer puts these two integers in every record, while older writers may have left them
    // out, so the layout decides whether to expect them.
    if (carriesStyleApply(layout.version, layout.savedBy, layout.marked)) {
        KODB_READ(filer->readInt16(&i16));
        edge.setEdgeStyleApply(static_cast<std::uint32_t>(i16));
        KODB_READ(filer->readInt16(&i16));
        edge.setIntersectionLinetype(static_cast<std::uint32_t>(i16));
    }
    return Tarn::eOk;
}

// The display style and what ends the record.
Tarn::ErrorStatus readDisplayStyle(KoDbZsfFiler* filer, const RecordLayout& layout, KoDbImpVisualStyle& imp)
{
    KoGiDisplayStyle& display = imp.settings.displayStyle();
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    KODB_READ(filer->readUInt32(&u32));
    display.setDisplaySettings(u32);
    // The retired integer lies before the brightness; it is read into the same variable and
    // overwritten by the next read.
    if (layout.retired)
        KODB_READ(filer->readInt32(&i32));
    KODB_READ(filer->readInt32(&i32));
    // The binary record holds the brightness as a whole number, whereas the exchange format
    // carries it as a real: 12.5 comes back as 12 from here.
    display.setBrightness(i32);
    KODB_READ(filer->readInt32(&i32));
    display.setShadowType(static_cast<std::uint32_t>(i32));
    if (carriesReservedReal(layout.version))
        KODB_READ(filer->readDouble(&imp.reservedReal));
    // The internal-use flag closes the record in every layout.
    KODB_READ(filer->readBool(&imp.internalUseOnly));
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbVisualStyle::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    KoDbImpVisualStyle* imp = impOf(this);
    // Reset before each read, so that a version left by an earlier read cannot make this record
    // look marked.
    imp->savedByObjectVersion = -1;
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Has to come after the base read and before the layout is set up, because the layout depends
    // on whether the marker was there.
    imp->takeSavedByVersion(*this);
    const KoDbDatabase* db = database();
    // A style without a database counts as saved by the current release.
    const std::int32_t savedByMaintenance = db ? db->originalFileSavedByMaintenanceVersion() : KoDb::kMReleaseCurrent;
    RecordLayout layout{versionOf(filer), db ? db->originalFileSavedByVersion() : KoDb::kZsfCurrent,
                        imp->savedByObjectVersion >= 0, false};
    // Needs the other layout members, so it replaces the placeholder false only now.
    layout.retired = carriesRetiredFields(layout.version, layout.savedBy, savedByMaintenance, layout.marked);
    std::int32_t type = 0;
    KODB_READ(filer->readString(imp->description));
    KODB_READ(filer->readInt32(&type));
    imp->type = static_cast<KoGiVisualStyle::Type>(type);
    // The three parts follow one another without separators, so each reader must stop exactly
    // where the next one starts.
    KODB_READ(readFaceStyle(filer, layout, *imp));
    KODB_READ(readEdgeStyle(filer, layout, imp->settings.edgeStyle()));
    KODB_READ(readDisplayStyle(filer, layout, *imp));
    return filer->filerStatus();
}

#undef KODB_READ

// Writes each field under its group code whatever the version; only the form of the colours
// depends on it. The lighting quality is not capped here, so a recovered 3 goes out as 3.
Tarn::ErrorStatus KoDbVisualStyle::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpVisualStyle* imp = impOf(this);
    const KoGiFaceStyle& face = faceStyle();
    const KoGiEdgeStyle& edge = imp->settings.edgeStyle();
    const KoGiDisplayStyle& display = imp->settings.displayStyle();
    // Up to kLastIndexColorVersion the colours are written as bare indexes, afterwards in their
    // full form.
    const std::int32_t version = versionOf(filer).version;
    // This colour does not come from the style. It fills the first colour slot, offset 0, and
    // ztxInFields() reads it and drops it.
    KoCmColor fixedBlue;
    (void)fixedBlue.setColorIndex(5);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbVisualStyle");
    (void)filer->writeString(group::kDescription, imp->description);
    (void)filer->writeInt16(group::kType, static_cast<std::int16_t>(imp->type));
    (void)filer->writeInt16(group::kLightingModel, static_cast<std::int16_t>(face.lightingModel()));
    (void)filer->writeInt16(group::kLightingQuality, static_cast<std::int16_t>(face.lightingQuality()));
    (void)filer->writeInt16(group::kFaceColorMode, static_cast<std::int16_t>(face.faceColorMode()));
    (void)filer->writeUInt32(group::kFaceModifiers, face.faceModifiers());
    (void)filer->writeDouble(group::kFaceOpacity, signedByModifier(face.opacityLevel(), face, KoGiFaceStyle::kOpacity));
    (void)filer->writeDouble(group::kSpecularAmount,
                             signedByModifier(face.specularAmount(), face, KoGiFaceStyle::kSpecular));
    (void)writeColor(filer, group::kFixedColor, 0, fixedBlue, version);
    (void)writeColor(filer, group::kFaceMonoColor, 1, face.monoColor(), version);
    (void)filer->writeInt16(group::kEdgeModel, static_cast<std::int16_t>(edge.edgeModel()));
    (void)filer->writeUInt32(group::kEdgeStyles, edge.edgeStyles());
    (void)writeColor(filer, group::kIntersectionColor, 2, edge.intersectionColor(), version);
    (void)writeColor(filer, group::kObscuredColor, 3, edge.obscuredColor(), version);
    (void)filer->writeInt16(group::kObscuredLinetype, static_cast<std::int16_t>(edge.obscuredLinetype()));
    (void)filer->writeInt16(group::kIntersectionLinetype, static_cast<std::int16_t>(edge.intersectionLinetype()));
    (void)filer->writeDouble(group::kCreaseAngle, edge.creaseAngle());
    (void)filer->writeUInt32(group::kEdgeModifiers, edge.edgeModifiers());
    (void)writeColor(filer, group::kEdgeColor, 4, edge.edgeColor(), version);
    (void)filer->writeDouble(group::kEdgeOpacity, edge.opacityLevel());
    (void)filer->writeInt16(group::kEdgeWidth, static_cast<std::int16_t>(edge.edgeWidth()));
    (void)filer->writeInt16(group::kOverhang, static_cast<std::int16_t>(edge.overhangAmount()));
    (void)filer->writeInt16(group::kJitter, static_cast<std::int16_t>(edge.jitterAmount()));
    (void)writeColor(filer, group::kSilhouetteColor, 5, edge.silhouetteColor(), version);
    (void)filer->writeInt16(group::kSilhouetteWidth, edge.silhouetteWidth());
    (void)filer->writeInt16(group::kHaloGap, static_cast<std::int16_t>(edge.haloGap()));
    (void)filer->writeInt16(group::kIsolines, static_cast<std::int16_t>(edge.isolines()));
    (void)filer->writeBool(group::kHidePrecision, edge.hidePrecision());
    (void)filer->writeInt16(group::kEdgeStyleApply, static_cast<std::int16_t>(edge.edgeStyleApply()));
    (void)filer->writeUInt32(group::kDisplaySettings, display.displaySettings());
    (void)filer->writeDouble(group::kBrightness, display.brightness());
    (void)filer->writeInt16(group::kShadowType, static_cast<std::int16_t>(display.shadowType()));
    (void)filer->writeBool(group::kInternalUseOnly, imp->internalUseOnly);
    (void)filer->writeDouble(group::kReservedReal, imp->reservedReal);
    // As in the binary writer, this one status answers for all the writes above.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbVisualStyle::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    // A failed base read, or data that does not start with this class's subclass marker, leaves
    // the style's own fields untouched.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbVisualStyle"))
        return filer->filerStatus();
    KoDbImpVisualStyle* imp = impOf(this);
    KoGiFaceStyle& face = imp->settings.faceStyle();
    KoGiEdgeStyle& edge = imp->settings.edgeStyle();
    KoGiDisplayStyle& display = imp->settings.displayStyle();
    const std::int32_t version = versionOf(filer).version;
    // These three apply last and fall back to fixed values when absent.
    std::uint32_t colorMode = 3;
    // A record without the modifier groups ends up with all modifiers cleared, whatever the style
    // held before; other absent groups leave their values as they were.
    std::uint32_t faceModifiers = 0;
    std::uint32_t edgeModifiers = 0;
    bool ended = false;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk) {
            // Reading stops at the first failure, so the reason has to be noted here: running out
            // of data is the normal end, anything else is an error.
            ended = filer->filerStatus() == Tarn::eEndOfFile || filer->atEOF();
            break;
        }
        const KoResbufValue& value = item.resval;
        // Unsigned view of the 16-bit value, so that an isolines count above 32767 does not turn
        // negative.
        const auto u16 = static_cast<std::uint16_t>(value.rint);
        switch (item.restype) {
        case group::kDescription: imp->description = value.rstring ? value.rstring : u""; break;
        case group::kType: imp->type = static_cast<KoGiVisualStyle::Type>(value.rint); break;
        case group::kLightingModel: face.setLightingModel(static_cast<std::uint32_t>(value.rint)); break;
        case group::kLightingQuality: face.setLightingQuality(static_cast<std::uint32_t>(value.rint)); break;
        case group::kFaceColorMode: colorMode = static_cast<std::uint32_t>(value.rint); break;
        case group::kFaceModifiers: faceModifiers = static_cast<std::uint32_t>(value.rlong); break;
        case group::kEdgeModifiers: edgeModifiers = static_cast<std::uint32_t>(value.rlong); break;
        // The sign sets the modifier flag for now; the modifier word applied after the loop has
        // the last say.
        case group::kFaceOpacity: face.setOpacityLevel(std::fabs(value.rreal), value.rreal > 0.0); break;
        case group::kSpecularAmount: face.setSpecularAmount(std::fabs(value.rreal), value.rreal > 0.0); break;
        case group::kEdgeModel: edge.setEdgeModel(static_cast<std::uint32_t>(value.rint)); break;
        case group::kObscuredLinetype: edge.setObscuredLinetype(static_cast<std::uint32_t>(value.rint)); break;
        case group::kIntersectionLinetype: edge.setIntersectionLinetype(static_cast<std::uint32_t>(value.rint)); break;
        case group::kEdgeStyles: edge.setEdgeStyles(static_cast<std::uint32_t>(value.rlong)); break;
        case group::kDisplaySettings: display.setDisplaySettings(static_cast<std::uint32_t>(value.rlong)); break;
        case group::kShadowType: display.setShadowType(static_cast<std::uint32_t>(value.rint)); break;
        case group::kEdgeStyleApply: edge.setEdgeStyleApply(static_cast<std::uint32_t>(value.rint)); break;
        case group::kSilhouetteWidth: edge.setSilhouetteWidth(static_cast<std::int16_t>(u16)); break;
        case group::kIsolines: edge.setIsolines(u16); break;
        case group::kCreaseAngle: edge.setCreaseAngle(value.rreal); break;
        case group::kBrightness: display.setBrightness(value.rreal); break;
        case group::kReservedReal: imp->reservedReal = value.rreal; break;
        // The false leaves the edge modifier flags alone, here and in the width, overhang, jitter
        // and halo gap cases; the modifier word settles them after the loop.
        case group::kEdgeOpacity: edge.setOpacityLevel(value.rreal, false); break;
        case group::kEdgeWidth: edge.setEdgeWidth(value.rint, false); break;
        case group::kOverhang: edge.setOverhangAmount(value.rint, false); break;
        case group::kJitter: edge.setJitterAmount(static_cast<std::uint32_t>(value.rint), false); break;
        case group::kHaloGap: edge.setHaloGap(value.rint, false); break;
        // Only a 1 counts as true.
        case group::kHidePrecision: edge.setHidePrecision(value.rint == 1); break;
        case group::kInternalUseOnly: imp->internalUseOnly = value.rint == 1; break;
        case group::kFixedColor:
        case group::kFaceMonoColor:
        case group::kIntersectionColor:
        case group::kObscuredColor:
        case group::kEdgeColor:
        case group::kSilhouetteColor: {
            KoCmColor color;
            // A full colour is read by ztxIn() itself, so the item already taken must go back to
            // the filer first. In the index form this item is the whole colour.
            if (version > kLastIndexColorVersion) {
                (void)filer->pushBackItem();
                if ((status = color.ztxIn(filer, item.restype - group::kFixedColor)) != Tarn::eOk)
                    return status;
            } else {
                (void)color.setColorIndex(static_cast<std::uint16_t>(value.rint));
            }
            // Sorts the colour into its place by group code. The fixed colour falls to the
            // default: it had to be read so that the filer moves past it, but is not kept.
            switch (item.restype) {
            case group::kFaceMonoColor: face.setMonoColor(color, false); break;
            case group::kIntersectionColor: edge.setIntersectionColor(color); break;
            case group::kObscuredColor: edge.setObscuredColor(color); break;
            case group::kEdgeColor: edge.setEdgeColor(color, false); break;
            case group::kSilhouetteColor: edge.setSilhouetteColor(color); break;
            default: break;
            }
            break;
        }
        // Groups this class does not know are skipped and do not end the read.
        default: break;
        }
    }
    // Applied once all groups are in, so the outcome does not depend on the order in which the
    // file lists them. The face modifiers come before the colour mode, as in readFaceStyle().
    edge.setEdgeModifiers(edgeModifiers);
    face.setFaceModifiers(faceModifiers);
    face.setFaceColorMode(colorMode);
    // The end of the data is reported as success, although the filer's own status may then be
    // eEndOfFile.
    return ended ? Tarn::eOk : filer->filerStatus();
}
