/*
 * Files a material in two forms, with a side record for older formats. The zsf methods write and
 * read a binary record in which a field is known only by its position, so writer and reader must
 * keep step field by field. The ztx methods use group codes: ExchangeWriter draws them from the
 * counters in nextZtxGroupCode, and ztxInFields finds the fields again through fixed code tables
 * that must agree with the order of those draws. For versions up to kZsf2007, decomposeForSave
 * puts what the record can't hold into a round-trip section, which zsfInFields merges back once
 * the record is read.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/materials/material.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "database/filers/round_trip.h"
#include "foundation/basics/message.h"
#include "objects/materials/material_chain.h"
#include "objects/materials/material_imp.h"

#include <optional>

namespace {

/// The material's own groups, as the group-code sequence hands them to its writer.
enum Group : std::int16_t {
    kGroupName = 1,
    kGroupDescription = 2,
    // The fifth real drawn: 40 and 41 go to the ambient and diffuse factors, 42 and 43 to the
    // diffuse map's blend factor and matrix, which leaves 44 for the gloss.
    kGroupSpecularGloss = 44,
    // The eleventh real drawn. The first ten use up 40 to 49, and the counter then goes on at 140.
    kGroupOpacity = 140,
    kGroupRefractionIndex = 145,
    kGroupTranslucence = 148,
    kGroupSelfIllumination = 149, // and, in the round-trip record, the reflectivity after it
    // Lies outside the counters: ztxOutFields passes this code to fixedReal, as the real counter
    // would give 150 after the self-illumination's 149.
    kGroupReflectivity = 468,
    // The packed values of the three colours take 90 to 92 from the same counter, so the model and
    // the flags come out as 93 and 94.
    kGroupIlluminationModel = 93,
    kGroupChannelFlags = 94,
    kGroupMode = 282,
    kGroupProceduralKind = 277, // 0 wood, 1 marble, 2 none; a procedural texture's groups follow
};

/// The groups of the procedural textures, in the order in which they come; readers take them by position, as one
/// code stands twice. A colour method is the renderer's, kept as it comes; a colour value is the packed colour,
/// its method byte on top. What the reals measure is the renderer's business: they are kept and filed as they are.
enum ProceduralGroup : std::int16_t {
    kWoodColor1Method = 278,   ///< 16-bit integer
    kWoodColor1Factor = 460,   ///< real
    kWoodColor1Value = 95,     ///< unsigned 32-bit
    kWoodColor2Method = 279,   ///< 16-bit integer
    kWoodColor2Factor = 461,   ///< real
    kWoodColor2Value = 96,     ///< unsigned 32-bit
    kWoodRadialNoise = 462,    ///< real, 1.0 for a new texture
    kWoodAxialNoise = 463,     ///< real, 1.0 for a new texture
    kWoodGrainThickness = 464, ///< real, 7.0 for a new texture
    kMarbleStoneMethod = 280,  ///< 16-bit integer
    kMarbleStoneFactor = 465,  ///< real
    kMarbleStoneValue = 97,    ///< unsigned 32-bit
    kMarbleVeinMethod = 281,   ///< 16-bit integer
    kMarbleVeinFactor = 466,   ///< real
    kMarbleVeinValue = 98,     ///< unsigned 32-bit
    kMarbleVeinSpacing = 466,  ///< real, 70.0 for a new texture; the vein colour's factor code once more
    kMarbleVeinWidth = 467,    ///< real, 0.025 for a new texture
};

KoDbImpMaterial* impOf(const KoDbMaterial* material)
{
    return KoDbImpMaterial::of(material);
}

// The values of the 2007-series formats and later; older files keep none of them in the record.
template <typename Filer>
bool isNewFormat(const Filer* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    // The test is strict: kZsf2007 itself counts as an old format, and so does a filer that can't
    // tell its version. Writers and readers both ask here, so they agree on whether the extra
    // values are in the record.
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version > KoDb::kZsf2007;
}

// readMapGroup pairs this array with kMapCodes index by index, and ztxOutFields draws the group
// codes in this order. Moving a channel here without the table would give its map the codes of
// another one.
constexpr MaterialChannel kChannels[] = {MaterialChannel::kDiffuse,    MaterialChannel::kSpecular,
                                         MaterialChannel::kReflection, MaterialChannel::kOpacity,
                                         MaterialChannel::kBump,       MaterialChannel::kRefraction};

// What the records carry of a map's source: a procedural texture only on the diffuse channel of a new format,
// and never a generic one, which the material keeps in its extension dictionary.
KoGiMaterialMap::Source writtenSource(const KoGiMaterialMap& map, MaterialChannel channel, bool newFormat)
{
    // Tested before the source itself, so a generic texture is filed as an image file whatever
    // source the map names.
    if (KoGiGenericTexture::cast(map.texture()))
        return KoGiMaterialMap::kFile;
    // A wood texture on the bump channel, or on the diffuse channel of an old format, is therefore
    // filed as kFile. For old formats the round-trip section brings the texture back.
    if (map.source() == KoGiMaterialMap::kProcedural && !(newFormat && channel == MaterialChannel::kDiffuse))
        return KoGiMaterialMap::kFile;
    return map.source();
}

// The packed colour follows only for the method kOverride. readColor makes the same test on the
// method byte it has just read, so the two conditions must stay alike, or the fields behind the
// colour shift.
void writeColor(KoDbZsfFiler* filer, const KoGiMaterialColor& color)
{
    (void)filer->writeUInt8(static_cast<std::uint8_t>(color.method()));
    (void)filer->writeDouble(color.factor());
    if (color.method() == KoGiMaterialColor::kOverride)
        (void)filer->writeUInt32(color.color().color());
}

Tarn::ErrorStatus readColor(KoDbZsfFiler* filer, KoGiMaterialColor& color)
{
    std::uint8_t method = 0;
    double factor = 0.0;
    (void)filer->readUInt8(&method);
    (void)filer->readDouble(&factor);
    color.setMethod(method);
    color.setFactor(factor);
    // For another method no value is in the record, and the colour keeps the packed value it came
    // in with.
    if (method == KoGiMaterialColor::kOverride) {
        std::uint32_t value = 0;
        (void)filer->readUInt32(&value);
        KoCmEntityColor packed;
        (void)packed.setColor(value);
        color.setColor(packed);
    }
    return filer->filerStatus();
}

// Writes the blend factor, the mapper, one source byte and then a tail that depends on that byte:
// a file name for kFile, a kind number with the texture's values for kProcedural, nothing for
// another source. readMap relies on this layout.
void writeMap(KoDbZsfFiler* filer, const KoGiMaterialMap& map, MaterialChannel channel, bool newFormat)
{
    (void)filer->writeDouble(map.blendFactor());
    kodb::materials::writeMapper(filer, map.mapper());
    // The tail is chosen by this value and not by map.source(), so that the byte and what follows
    // it agree even where a procedural source is filed as a file.
    const KoGiMaterialMap::Source source = writtenSource(map, channel, newFormat);
    (void)filer->writeUInt8(static_cast<std::uint8_t>(source));
    if (source == KoGiMaterialMap::kFile) {
        (void)filer->writeString(map.sourceFileName());
    } else if (source == KoGiMaterialMap::kProcedural) {
        const KoGiMaterialTexture* texture = map.texture();
        if (const KoGiWoodTexture* wood = KoGiWoodTexture::cast(texture)) {
            (void)filer->writeUInt16(0);
            writeColor(filer, wood->color1());
            writeColor(filer, wood->color2());
            (void)filer->writeDouble(wood->radialNoise());
            (void)filer->writeDouble(wood->axialNoise());
            (void)filer->writeDouble(wood->grainThickness());
        } else if (const KoGiMarbleTexture* marble = KoGiMarbleTexture::cast(texture)) {
            (void)filer->writeUInt16(1);
            writeColor(filer, marble->stoneColor());
            writeColor(filer, marble->veinColor());
            (void)filer->writeDouble(marble->veinSpacing());
            (void)filer->writeDouble(marble->veinWidth());
        } else {
            // The source byte has already gone out as procedural, and without a wood or marble
            // texture there is no tail to follow it, so the filer is put into an error state.
            filer->setFilerStatus(Tarn::eFilerError);
        }
    }
}

// Needs neither the channel nor the format: the source byte alone tells which tail follows. A
// procedural tail is thus accepted on whichever channel it comes.
void readMap(KoDbZsfFiler* filer, KoGiMaterialMap& map)
{
    double blend = 0.0;
    (void)filer->readDouble(&blend);
    map.setBlendFactor(blend);
    kodb::materials::readMapper(filer, map.mapper());
    std::uint8_t source = 0;
    // Without the source byte the shape of the tail is unknown, so reading stops here. zsfInFields
    // picks the failure up from the filer's status at its end.
    if (filer->readUInt8(&source) != Tarn::eOk)
        return;
    switch (source) {
    case KoGiMaterialMap::kNoTexture: map.setSource(KoGiMaterialMap::kNoTexture); break;
    case KoGiMaterialMap::kFile: {
        KoString name;
        if (filer->readString(name) == Tarn::eOk)
            map.setSourceFileName(name);
        break;
    }
    case KoGiMaterialMap::kProcedural: {
        std::uint16_t kind = 0;
        (void)filer->readUInt16(&kind);
        // The order of the reads is that of writeMap: two colours, then radial noise, axial noise
        // and grain thickness. All are doubles without a mark of their own, so a swap would go
        // unnoticed.
        if (kind == 0) {
            KoGiWoodTexture wood;
            KoGiMaterialColor color;
            double value = 0.0;
            (void)readColor(filer, color);
            wood.setColor1(color);
            (void)readColor(filer, color);
            wood.setColor2(color);
            (void)filer->readDouble(&value);
            wood.setRadialNoise(value);
            (void)filer->readDouble(&value);
            wood.setAxialNoise(value);
            (void)filer->readDouble(&value);
            wood.setGrainThickness(value);
            map.setTexture(&wood);
        } else if (kind == 1) {
            KoGiMarbleTexture marble;
            KoGiMaterialColor color;
            double value = 0.0;
            (void)readColor(filer, color);
            marble.setStoneColor(color);
            (void)readColor(filer, color);
            marble.setVeinColor(color);
            (void)filer->readDouble(&value);
            marble.setVeinSpacing(value);
            (void)filer->readDouble(&value);
            marble.setVeinWidth(value);
            map.setTexture(&marble);
        } else {
            // The length of an unknown kind can't be told, so the fields behind it could not be
            // found; the filer's error state reports that. An unknown source below is handled the
            // same way.
            filer->setFilerStatus(Tarn::eFilerError);
        }
        break;
    }
    default: filer->setFilerStatus(Tarn::eFilerError); break;
    }
}

} // namespace

// Writes the base class's fields first and then the material's in a fixed order that zsfInFields
// repeats. The results of the single writes are dropped, as the filer's status is returned at the
// end.
Tarn::ErrorStatus KoDbMaterial::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpMaterial* imp = impOf(this);
    const bool newFormat = isNewFormat(filer);
    (void)filer->writeString(name());
    (void)filer->writeString(imp->description);
    writeColor(filer, imp->ambient);
    writeColor(filer, imp->diffuseColor);
    writeMap(filer, imp->map(MaterialChannel::kDiffuse), MaterialChannel::kDiffuse, newFormat);
    writeColor(filer, imp->specularColor);
    writeMap(filer, imp->map(MaterialChannel::kSpecular), MaterialChannel::kSpecular, newFormat);
    (void)filer->writeDouble(imp->specularGloss);
    writeMap(filer, imp->map(MaterialChannel::kReflection), MaterialChannel::kReflection, newFormat);
    (void)filer->writeDouble(imp->opacityPercentage);
    writeMap(filer, imp->map(MaterialChannel::kOpacity), MaterialChannel::kOpacity, newFormat);
    writeMap(filer, imp->map(MaterialChannel::kBump), MaterialChannel::kBump, newFormat);
    (void)filer->writeDouble(imp->refractionIndex);
    writeMap(filer, imp->map(MaterialChannel::kRefraction), MaterialChannel::kRefraction, newFormat);
    // These six values close the record, so an old format simply ends after the refraction map.
    // There they travel in the round-trip section instead.
    if (newFormat) {
        (void)filer->writeDouble(imp->translucence);
        (void)filer->writeDouble(imp->selfIllumination);
        (void)filer->writeDouble(imp->reflectivity);
        (void)filer->writeUInt32(imp->illuminationModel);
        (void)filer->writeUInt32(imp->channelFlags);
        (void)filer->writeUInt32(imp->mode);
    }
    return filer->filerStatus();
}

namespace kodb {

// The section of the values that files before the 2007 series do not keep in the record.
constexpr const char16_t* kMaterialSection = u"MATERIAL";

// Builds the whole chain before it hands it to putSection, so a map that is turned away or a
// failed allocation leaves no half-written section. The material is taken as non-const because the
// section is put on it.
Tarn::ErrorStatus writeMaterialRoundTrip(KoDbMaterial& material)
{
    const KoDbImpMaterial* imp = impOf(&material);
    MaterialChain chain;
    chain.real(148, imp->translucence);
    // Self-illumination and reflectivity go out under the same code 149. readMaterialRoundTrip
    // tells them apart by their order alone, so these two lines must not be swapped.
    chain.real(149, imp->selfIllumination);
    chain.real(149, imp->reflectivity);
    chain.int32(93, static_cast<std::int32_t>(imp->illuminationModel));
    chain.int32(94, static_cast<std::int32_t>(imp->channelFlags));
    chain.int16(282, static_cast<std::int16_t>(imp->mode));
    // Unlike the record, the section keeps a wood or marble texture on all six channels. Wood on
    // the bump channel gives 179 with the procedural source, then 277 with 0 and the wood items.
    for (const MaterialChannel channel : kChannels) {
        const KoGiMaterialMap& map = imp->map(channel);
        // A procedural source names its texture in the items behind it: without one there is nothing to keep.
        if (map.source() == KoGiMaterialMap::kProcedural && !map.texture())
            return Tarn::eInvalidInput;
        chain.sourceAndTexture(channelKeyCode(channel), map);
    }
    // Six values have been appended by now, so a null head can't mean an empty chain, only a
    // failed allocation.
    if (!chain.head())
        return Tarn::eOutOfMemory;
    return KoXrecRoundTrip::putSection(*chain.head(), &material, kMaterialSection) != KoXrecRoundTrip::eOk
               ? Tarn::eInvalidResBuf
               : Tarn::eOk;
}

namespace {

// The map whose source the round-trip section keeps under the code, or null for a code of no map.
KoGiMaterialMap* roundTripMap(KoDbImpMaterial& imp, std::int16_t code)
{
    // The six key codes differ from the codes of the single values, such as 93, 148 or 282, so an
    // item that finds no map here can go on to the switch in readMaterialRoundTrip.
    for (const MaterialChannel channel : kChannels)
        if (channelKeyCode(channel) == code)
            return &imp.map(channel);
    return nullptr;
}

} // namespace

// Merges the section into a material whose record has already been read. Values are stored item by
// item, so after an error the ones taken before it stay in the material.
Tarn::ErrorStatus readMaterialRoundTrip(KoDbMaterial& material, std::int32_t version)
{
    // Above kZsf2007 the record itself carries these values, so no section is looked for. This is
    // the counterpart of isNewFormat.
    if (version > KoDb::kZsf2007)
        return Tarn::eOk;
    material.assertWriteEnabled();
    resbuf* section = nullptr;
    const KoXrecRoundTrip::ErrorStatus yanked = KoXrecRoundTrip::yankSection(section, &material, kMaterialSection);
    // Not an error: decomposeForSave writes no section for a material whose values are at their
    // defaults and whose maps the record can hold.
    if (yanked == KoXrecRoundTrip::eNoRoundTripData)
        return Tarn::eOk;
    if (yanked != KoXrecRoundTrip::eOk)
        return Tarn::eInvalidResBuf;
    // Holds the yanked chain for the rest of the function, so the error return inside the loop
    // needs no release of its own.
    resbufPointer owned(section);
    KoDbImpMaterial* imp = impOf(&material);
    bool selfIlluminationSeen = false;
    for (const resbuf* item = section; item;) {
        const std::int16_t code = item->restype;
        const KoResbufValue& value = item->resval;
        // The step comes before the item is handled because readProceduralTexture moves the cursor
        // on by itself. Stepping at the end of the loop would skip the item behind a texture.
        item = item->rbnext;
        if (KoGiMaterialMap* map = roundTripMap(*imp, code)) {
            const auto source = static_cast<KoGiMaterialMap::Source>(value.rint);
            // The record read a procedural map as an image file; the texture behind the source replaces it.
            if (source == KoGiMaterialMap::kProcedural) {
                // The texture's items have to be consumed here. A marble's vein width comes under
                // 148, which the switch below would otherwise store as the translucence.
                if (readProceduralTexture(item, *map) != Tarn::eOk)
                    return Tarn::eInvalidInput;
            } else {
                map->setSource(source);
            }
            continue;
        }
        switch (code) {
        case kGroupTranslucence: imp->translucence = value.rreal; break;
        // The first 149 is the self-illumination, a later one the reflectivity: 149 = 0.2 followed
        // by 149 = 0.5 gives 0.2 and 0.5 in that order.
        case kGroupSelfIllumination:
            (selfIlluminationSeen ? imp->reflectivity : imp->selfIllumination) = value.rreal;
            selfIlluminationSeen = true;
            break;
        // Also accepted under its exchange code, although writeMaterialRoundTrip files it as the
        // second 149.
        case kGroupReflectivity: imp->reflectivity = value.rreal; break;
        case kGroupIlluminationModel: imp->illuminationModel = static_cast<std::uint32_t>(value.rlong); break;
        case kGroupChannelFlags: imp->channelFlags = static_cast<std::uint32_t>(value.rlong); break;
        // Read from rint, as the writer stores the mode with int16, while model and flags are
        // stored with int32 and read from rlong. The member read must match the one written.
        case kGroupMode: imp->mode = static_cast<std::uint32_t>(value.rint); break;
        default: break;
        }
    }
    return Tarn::eOk;
}

} // namespace kodb

KoDbObject* KoDbMaterial::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* standIn = KoDbObject::decomposeForSave(version, replaceId, exchangeXData);
    const KoDbImpMaterial* imp = impOf(this);
    // Values at their defaults, and maps that the record carries whole, read back the same without a section.
    bool plain = imp->translucence == 0.0 && imp->selfIllumination == 0.0 && imp->reflectivity == 0.0 &&
                 imp->illuminationModel == 0 && imp->channelFlags == kUseAll && imp->mode == 0;
    // One wood or marble texture on one channel is enough to need the section, even with the
    // values at their defaults. A generic texture does not count, since the section would keep
    // nothing of it but a file source.
    for (const MaterialChannel channel : kChannels) {
        const KoGiMaterialMap& map = imp->map(channel);
        plain = plain && (map.source() != KoGiMaterialMap::kProcedural || KoGiGenericTexture::cast(map.texture()));
    }
    if (static_cast<std::int32_t>(version) <= KoDb::kZsf2007 && !plain)
        (void)kodb::writeMaterialRoundTrip(*this);
    return standIn;
}

// Mirrors zsfOutFields read for read. A field added, moved or made conditional in one method needs
// the same change in the other, as the record holds no codes to find its place again.
Tarn::ErrorStatus KoDbMaterial::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpMaterial* imp = impOf(this);
    (void)filer->readString(imp->name);
    (void)filer->readString(imp->description);
    (void)readColor(filer, imp->ambient);
    (void)readColor(filer, imp->diffuseColor);
    readMap(filer, imp->map(MaterialChannel::kDiffuse));
    (void)readColor(filer, imp->specularColor);
    readMap(filer, imp->map(MaterialChannel::kSpecular));
    (void)filer->readDouble(&imp->specularGloss);
    readMap(filer, imp->map(MaterialChannel::kReflection));
    (void)filer->readDouble(&imp->opacityPercentage);
    readMap(filer, imp->map(MaterialChannel::kOpacity));
    readMap(filer, imp->map(MaterialChannel::kBump));
    (void)filer->readDouble(&imp->refractionIndex);
    readMap(filer, imp->map(MaterialChannel::kRefraction));
    if (isNewFormat(filer)) {
        (void)filer->readDouble(&imp->translucence);
        (void)filer->readDouble(&imp->selfIllumination);
        (void)filer->readDouble(&imp->reflectivity);
        (void)filer->readUInt32(&imp->illuminationModel);
        (void)filer->readUInt32(&imp->channelFlags);
        (void)filer->readUInt32(&imp->mode);
    } else if (filer->filerType() == KoDb::kFileFiler && filer->filerStatus() == Tarn::eOk && database()) {
        // The section comes after the record on purpose: the record has just set such maps to an
        // image file, and the section replaces that source. Only a file filer reads it, only after
        // a fault-free record and only for a material in a database.
        KoDb::KoDbZsfVersion version{};
        KoDb::MaintenanceReleaseVersion maintenance{};
        if (filer->zsfVersion(version, maintenance) == Tarn::eOk)
            (void)kodb::readMaterialRoundTrip(*this, static_cast<std::int32_t>(version));
    }
    return filer->filerStatus();
}

namespace {

/// The exchange codes of a map's fields.
struct MapCodes
{
    // There is one tiling code per map: the U tiling is written under it, and the reader passes it
    // to setTiling. The matrix code is shared by sixteen groups.
    std::int16_t blend, source, file, projection, tiling, autoTransform, matrix;
};

// By channel, as the group-code sequence hands them out.
constexpr MapCodes kMapCodes[] = {
    {42, 72, 3, 73, 74, 75, 43},       {46, 77, 4, 78, 79, 170, 47},      {48, 171, 6, 172, 173, 174, 49},
    {141, 175, 7, 176, 177, 178, 142}, {143, 179, 8, 270, 271, 272, 144}, {146, 273, 9, 274, 275, 276, 147},
};

/// The exchange codes of a colour's fields.
struct ColorCodes
{
    std::int16_t method, factor, value;
};

constexpr ColorCodes kAmbientCodes{70, 40, 90};
constexpr ColorCodes kDiffuseCodes{71, 41, 91};
// The codes jump from 71 to 76 and from 41 to 45 because the diffuse map takes 72 to 75, 42 and
// 43, and the gloss takes 44, before the specular colour's turn. The long counter is not touched
// in between, so 92 follows 91.
constexpr ColorCodes kSpecularCodes{76, 45, 92};

// Writes a value that differs from the default material's, or every value when the filer asks for defaults. Each
// value takes its code from the group-code sequence whether or not it is written, so that every field keeps its
// code (the table above, by which the reader knows them).
class ExchangeWriter
{
public:
    // Restarts the counters, which belong to the thread and not to this object. A second writer
    // made on the same thread before the first is done would reset the codes under it.
    explicit ExchangeWriter(KoDbZtxFiler* filer) : mFiler(filer), mAll(filer->includesDefaultValues())
    {
        (void)kodb::nextZtxGroupCode(kRestart);
    }

    void text(const KoString& value, const KoString& fallback)
    {
        const std::int16_t code = kodb::nextZtxGroupCode(kStrings);
        if (mAll || value.compareNoCase(fallback) != 0)
            (void)mFiler->writeString(code, value);
    }
    void real(double value, double fallback)
    {
        const std::int16_t code = kodb::nextZtxGroupCode(kReals);
        if (mAll || value != fallback)
            (void)mFiler->writeDouble(code, value);
    }
    void int16(std::uint32_t value, std::uint32_t fallback)
    {
        const std::int16_t code = kodb::nextZtxGroupCode(kShorts);
        if (mAll || value != fallback)
            (void)mFiler->writeInt16(code, static_cast<std::int16_t>(value));
    }
    void int32(std::uint32_t value, std::uint32_t fallback)
    {
        const std::int16_t code = kodb::nextZtxGroupCode(kLongs);
        if (mAll || value != fallback)
            (void)mFiler->writeInt32(code, static_cast<std::int32_t>(value));
    }
    void color(const KoGiMaterialColor& value, const KoGiMaterialColor& fallback)
    {
        int16(value.method(), fallback.method());
        real(value.factor(), fallback.factor());
        // Draws from the same counter as int32 but is written unsigned, since a method byte of
        // 0x80 or more at the top of the packed colour would make a signed value negative.
        const std::int16_t code = kodb::nextZtxGroupCode(kLongs);
        if (mAll || value.color().color() != fallback.color().color())
            (void)mFiler->writeUInt32(code, value.color().color());
    }
    // Draws one string, two real and four short codes for each map, whatever is written. Six maps
    // and three colours make 27 shorts, which is 70 to 79, 170 to 179 and 270 to 276, the last one
    // being the refraction map's autoTransform code.
    void map(const KoGiMaterialMap& value, const KoGiMaterialMap& fallback, MaterialChannel channel, bool newFormat)
    {
        real(value.blendFactor(), fallback.blendFactor());
        const KoGiMaterialMap::Source source = writtenSource(value, channel, newFormat);
        // The fallback goes through writtenSource too, so both sides are compared as they would be
        // filed and not as the maps hold them.
        int16(source, writtenSource(fallback, channel, newFormat));
        if (source == KoGiMaterialMap::kProcedural) {
            (void)kodb::nextZtxGroupCode(kStrings); // the file name's code, unused behind a procedural source
            // The items stand directly behind the source group because their codes name no
            // channel: ztxInFields gives them to the map whose source it saw last.
            proceduralItems(value.texture());
        } else {
            text(value.sourceFileName(), fallback.sourceFileName());
        }
        const KoGiMapper& mapper = value.mapper();
        int16(mapper.projection(), fallback.mapper().projection());
        int16(mapper.uTiling(), fallback.mapper().uTiling());
        int16(mapper.autoTransform(), fallback.mapper().autoTransform());
        // One code serves the whole matrix, which is written with all sixteen entries or not at
        // all. readMapGroup counts on an unbroken row.
        const std::int16_t matrix = kodb::nextZtxGroupCode(kReals);
        if (mAll || mapper.transform() != fallback.mapper().transform())
            for (const auto& row : mapper.transform().entry)
                for (const double entry : row)
                    (void)mFiler->writeDouble(matrix, entry);
    }
    // The few values whose codes lie outside the sequence.
    void fixedReal(std::int16_t code, double value, double fallback)
    {
        if (mAll || value != fallback)
            (void)mFiler->writeDouble(code, value);
    }
    // Keeps the low eight bits: a mode of 200 goes out as the signed byte -56, and ztxInFields
    // masks with 0xFF to get 200 back.
    void fixedInt8(std::int16_t code, std::uint32_t value, std::uint32_t fallback)
    {
        if (mAll || value != fallback)
            (void)mFiler->writeInt8(code, static_cast<std::int8_t>(value & 0xFF));
    }

private:
    // These values are the case labels in nextZtxGroupCode and must stay equal to them. Apart from
    // the restart key, each is also the first code its family hands out.
    static constexpr std::int32_t kRestart = -9999;
    static constexpr std::int32_t kStrings = 1;
    static constexpr std::int32_t kReals = 40;
    static constexpr std::int32_t kShorts = 70;
    static constexpr std::int32_t kLongs = 90;

    // Writes the items without comparing them to defaults, because the reader takes them by
    // position and one left out would break the sequence. The codes are fixed, so the counters do
    // not move.
    void proceduralItems(const KoGiMaterialTexture* texture)
    {
        auto colorItems = [this](std::int16_t method, std::int16_t factor, std::int16_t value,
                                 const KoGiMaterialColor& color) {
            (void)mFiler->writeInt16(method, static_cast<std::int16_t>(color.method()));
            (void)mFiler->writeDouble(factor, color.factor());
            (void)mFiler->writeUInt32(value, color.color().color());
        };
        if (const KoGiWoodTexture* wood = KoGiWoodTexture::cast(texture)) {
            (void)mFiler->writeInt16(kGroupProceduralKind, 0);
            colorItems(kWoodColor1Method, kWoodColor1Factor, kWoodColor1Value, wood->color1());
            colorItems(kWoodColor2Method, kWoodColor2Factor, kWoodColor2Value, wood->color2());
            (void)mFiler->writeDouble(kWoodRadialNoise, wood->radialNoise());
            (void)mFiler->writeDouble(kWoodAxialNoise, wood->axialNoise());
            (void)mFiler->writeDouble(kWoodGrainThickness, wood->grainThickness());
        } else if (const KoGiMarbleTexture* marble = KoGiMarbleTexture::cast(texture)) {
            (void)mFiler->writeInt16(kGroupProceduralKind, 1);
            colorItems(kMarbleStoneMethod, kMarbleStoneFactor, kMarbleStoneValue, marble->stoneColor());
            colorItems(kMarbleVeinMethod, kMarbleVeinFactor, kMarbleVeinValue, marble->veinColor());
            (void)mFiler->writeDouble(kMarbleVeinSpacing, marble->veinSpacing());
            (void)mFiler->writeDouble(kMarbleVeinWidth, marble->veinWidth());
        }
    }

    KoDbZtxFiler* mFiler;
    bool mAll;
};

} // namespace

namespace kodb {

// Hands out the next code of a family and advances that family's counter. The result depends on
// how many codes were drawn since the last restart, so a draw added in the middle shifts all later
// codes of the same family away from the tables.
std::int16_t nextZtxGroupCode(std::int32_t family)
{
    // Thread rule: each writer runs on one thread; the counters belong to that thread's current record.
    thread_local std::int32_t strings = 0;
    thread_local std::int32_t reals = 0;
    thread_local std::int32_t shorts = 0;
    thread_local std::int32_t longs = 0;
    switch (family) {
    // Sets all four families back together, so that a new record starts at 1, 40, 70 and 90 again.
    case -9999: strings = reals = shorts = longs = 0; return -9999;
    // Code 5 is left out: the calls give 1, 2, 3, 4 and then, as 4 is replaced by 5 before the
    // step, 6. The third map's file name therefore has 6 and not 5.
    case 1: strings = (strings == 4 ? 5 : strings) + 1; return static_cast<std::int16_t>(strings);
    case 40: {
        const std::int32_t n = reals++;
        // The tenth call, n = 9, gives 49; the eleventh, n = 10, gives 140.
        return static_cast<std::int16_t>(n < 10 ? 40 + n : 130 + n);
    }
    case 70: {
        const std::int32_t n = shorts++;
        // The ranges go on in steps of a hundred: n = 9 gives 79, n = 10 gives 170, n = 19 gives
        // 179 and n = 20 gives 270.
        return static_cast<std::int16_t>(n < 10 ? 70 + n : (n < 20 ? 160 + n : 250 + n));
    }
    case 90: return static_cast<std::int16_t>(90 + longs++);
    // An unknown family moves no counter and gives the restart value.
    default: return -9999;
    }
}

} // namespace kodb

Tarn::ErrorStatus KoDbMaterial::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const bool newFormat = isNewFormat(filer);
    const KoDbImpMaterial* imp = impOf(this);
    // A newly made material supplies the values to compare with. A field left out of the output is
    // one that a newly made material already has when it is read into.
    const KoDbMaterial fresh;
    const KoDbImpMaterial* defaults = impOf(&fresh);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbMaterial");
    // From here on the order of the calls decides the codes. It differs from the order in the zsf
    // record, where the gloss comes after the specular map.
    ExchangeWriter out(filer);
    out.text(name(), defaults->name);
    out.text(imp->description, defaults->description);
    out.color(imp->ambient, defaults->ambient);
    out.color(imp->diffuseColor, defaults->diffuseColor);
    for (const MaterialChannel channel : kChannels) {
        out.map(imp->map(channel), defaults->map(channel), channel, newFormat);
        switch (channel) {
        case MaterialChannel::kDiffuse:
            // Gloss and specular colour must be drawn between the diffuse and the specular map:
            // they take the reals 44 and 45, and the specular map's blend factor then gets 46.
            out.real(imp->specularGloss, defaults->specularGloss);
            out.color(imp->specularColor, defaults->specularColor);
            break;
        case MaterialChannel::kReflection: out.real(imp->opacityPercentage, defaults->opacityPercentage); break;
        case MaterialChannel::kBump: out.real(imp->refractionIndex, defaults->refractionIndex); break;
        default: break;
        }
    }
    // Being drawn last, these values can be skipped for an old format without moving another
    // field's code. Translucence and self-illumination get 148 and 149.
    if (newFormat) {
        out.real(imp->translucence, defaults->translucence);
        out.real(imp->selfIllumination, defaults->selfIllumination);
        out.fixedReal(468, imp->reflectivity, defaults->reflectivity);
        out.int32(imp->illuminationModel, defaults->illuminationModel);
        out.int32(imp->channelFlags, defaults->channelFlags);
        out.fixedInt8(282, imp->mode, defaults->mode);
    }
    return filer->filerStatus();
}

namespace {

// Reads the procedural items behind a map's source, by position; the code of the first missing item is the
// fault's.
std::int16_t readProceduralItems(KoDbZtxFiler* filer, KoGiMaterialMap& map)
{
    // An item that is not the one expected goes back to the filer with the fault.
    resbuf item{};
    // The result is 0 for success, which can't be mistaken for a fault, since none of the expected
    // codes is 0.
    if (filer->readResBuf(&item) != Tarn::eOk)
        return kGroupProceduralKind;
    if (item.restype != kGroupProceduralKind) {
        (void)filer->pushBackItem();
        return kGroupProceduralKind;
    }
    const std::int16_t kind = item.resval.rint;
    // An image-file texture has no items behind its kind, so nothing more is read.
    if (kind == 2) {
        KoGiImageFileTexture empty;
        map.setTexture(&empty);
        return 0;
    }
    if (kind != 0 && kind != 1)
        return kGroupProceduralKind;
    // Both lists repeat the order in which ExchangeWriter::proceduralItems writes. In the marble
    // list 466 stands for the vein colour's factor and again for the vein spacing, which is why
    // the items are matched by index and not looked up by code.
    const std::int16_t wood[] = {kWoodColor1Method, kWoodColor1Factor, kWoodColor1Value,
                                 kWoodColor2Method, kWoodColor2Factor, kWoodColor2Value,
                                 kWoodRadialNoise,  kWoodAxialNoise,   kWoodGrainThickness};
    const std::int16_t marble[] = {kMarbleStoneMethod, kMarbleStoneFactor, kMarbleStoneValue,  kMarbleVeinMethod,
                                   kMarbleVeinFactor,  kMarbleVeinValue,   kMarbleVeinSpacing, kMarbleVeinWidth};
    const std::int16_t* codes = kind == 0 ? wood : marble;
    const int count = kind == 0 ? 9 : 8;
    // Sized for wood, the longer list; marble uses eight of the nine. The map is touched only
    // after the loop, so an incomplete texture leaves it without a new one.
    resbuf values[9]{};
    for (int i = 0; i < count; ++i) {
        if (filer->readResBuf(&values[i]) != Tarn::eOk)
            return codes[i];
        if (values[i].restype != codes[i]) {
            (void)filer->pushBackItem();
            return codes[i];
        }
    }
    // A colour takes three slots in a row: method, factor, packed value. The first colour starts
    // at 0 and the second at 3, so the plain reals begin at 6.
    auto colorAt = [&values](int first) {
        KoGiMaterialColor color;
        color.setMethod(static_cast<std::uint32_t>(values[first].resval.rint));
        color.setFactor(values[first + 1].resval.rreal);
        KoCmEntityColor packed;
        (void)packed.setColor(static_cast<std::uint32_t>(values[first + 2].resval.rlong));
        color.setColor(packed);
        return color;
    };
    if (kind == 0) {
        KoGiWoodTexture texture;
        texture.setColor1(colorAt(0));
        texture.setColor2(colorAt(3));
        texture.setRadialNoise(values[6].resval.rreal);
        texture.setAxialNoise(values[7].resval.rreal);
        texture.setGrainThickness(values[8].resval.rreal);
        map.setTexture(&texture);
    } else {
        KoGiMarbleTexture texture;
        texture.setStoneColor(colorAt(0));
        texture.setVeinColor(colorAt(3));
        texture.setVeinSpacing(values[6].resval.rreal);
        texture.setVeinWidth(values[7].resval.rreal);
        map.setTexture(&texture);
    }
    return 0;
}

// A group of one of the material's maps, which makes its map the current one where it names the map's source;
// false for a group of no map. A matrix comes as 16 groups in a row: where they break off, the group that broke
// them goes back to the filer and `broken` names its code.
bool readMapGroup(KoDbZtxFiler* filer, const resbuf& item, KoDbImpMaterial& imp, KoGiMaterialMap*& current,
                  std::optional<std::int16_t>& broken)
{
    const std::int16_t code = item.restype;
    const KoResbufValue& value = item.resval;
    // No code occurs twice in the table, so the first match decides both the map and the field.
    for (std::size_t i = 0; i < std::size(kMapCodes); ++i) {
        const MapCodes& codes = kMapCodes[i];
        KoGiMaterialMap& map = imp.map(kChannels[i]);
        if (code == codes.file) {
            map.setSourceFileName(value.rstring ? value.rstring : u"");
        } else if (code == codes.blend) {
            map.setBlendFactor(value.rreal);
        } else if (code == codes.source) {
            map.setSource(static_cast<std::uint32_t>(value.rint));
            // Remembers the map for a procedural kind that may follow. The next source group moves
            // it on to another map.
            current = &map;
        } else if (code == codes.projection) {
            map.mapper().setProjection(static_cast<std::uint32_t>(value.rint));
        } else if (code == codes.autoTransform) {
            map.mapper().setAutoTransform(static_cast<std::uint32_t>(value.rint));
        } else if (code == codes.tiling) {
            map.mapper().setTiling(static_cast<std::uint32_t>(value.rint));
        } else if (code == codes.matrix) {
            // The group in hand is entry 0, and the other fifteen are read here. Group n goes to
            // row n / 4 and column n % 4, so n = 6 lands in entry[1][2]. The mapper gets the
            // matrix only when the row is complete.
            KoGeMatrix3d transform;
            transform.entry[0][0] = value.rreal;
            for (int n = 1; n < 16; ++n) {
                resbuf next{};
                if (filer->readResBuf(&next) != Tarn::eOk || next.restype != codes.matrix) {
                    (void)filer->pushBackItem();
                    broken = next.restype;
                    // The group did belong to a map, so the result is still true; the caller has
                    // to look at `broken` to learn of the fault.
                    return true;
                }
                transform.entry[n / 4][n % 4] = next.resval.rreal;
            }
            map.mapper().setTransform(transform);
        } else {
            continue;
        }
        return true;
    }
    return false;
}

} // namespace

Tarn::ErrorStatus KoDbMaterial::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbMaterial"))
        return filer->filerStatus();
    KoDbImpMaterial* imp = impOf(this);
    const bool newFormat = isNewFormat(filer);
    bool named = false;
    // Null until a source group has come, so procedural items ahead of a source find no map and
    // end as an unexpected group.
    KoGiMaterialMap* current = nullptr;
    auto fault = [filer](std::int16_t code) {
        filer->setError(Tarn::eInvalidResBuf, kodb::messageText(kodb::msg::ztxUnexpectedGroup), static_cast<int>(code));
        return Tarn::eInvalidZtxCode;
    };
    while (true) {
        resbuf item{};
        // A read that fails is taken as the end of the groups and not as an error of its own.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const std::int16_t code = item.restype;
        const KoResbufValue& value = item.resval;
        bool known = true;
        // Stores the value and returns true when the code is one of the colour's three. The chain
        // below uses the calls as its condition, which is why that branch has an empty body.
        auto colorField = [&](const ColorCodes& codes, KoGiMaterialColor& color) {
            if (code == codes.method)
                color.setMethod(static_cast<std::uint32_t>(value.rint));
            else if (code == codes.factor)
                color.setFactor(value.rreal);
            else if (code == codes.value) {
                KoCmEntityColor packed;
                (void)packed.setColor(static_cast<std::uint32_t>(value.rlong));
                color.setColor(packed);
            } else
                return false;
            return true;
        };
        if (code == kGroupName) {
            imp->name = value.rstring ? value.rstring : u"";
            named = true;
        } else if (code == kGroupDescription) {
            imp->description = value.rstring ? value.rstring : u"";
        } else if (colorField(kAmbientCodes, imp->ambient) || colorField(kDiffuseCodes, imp->diffuseColor) ||
                   colorField(kSpecularCodes, imp->specularColor)) {
        } else if (code == kGroupSpecularGloss) {
            imp->specularGloss = value.rreal;
        } else if (code == kGroupOpacity) {
            imp->opacityPercentage = value.rreal;
        } else if (code == kGroupRefractionIndex) {
            imp->refractionIndex = value.rreal;
        } else if (code == kGroupTranslucence) {
            imp->translucence = value.rreal;
        } else if (code == kGroupSelfIllumination) {
            imp->selfIllumination = value.rreal;
        } else if (code == kGroupReflectivity) {
            imp->reflectivity = value.rreal;
        } else if (code == kGroupIlluminationModel) {
            imp->illuminationModel = static_cast<std::uint32_t>(value.rlong);
        } else if (code == kGroupChannelFlags) {
            imp->channelFlags = static_cast<std::uint32_t>(value.rlong);
        } else if (code == kGroupMode) {
            // Undoes the signed byte of fixedInt8: -56 masked with 0xFF is 200.
            imp->mode = static_cast<std::uint32_t>(value.rint) & 0xFF;
        } else if (code == kGroupProceduralKind && newFormat && current) {
            (void)filer->pushBackItem();
            // The kind group was pushed back just before, because readProceduralItems reads it
            // again itself. In an old format, or without a current map, 277 goes to readMapGroup
            // instead, which does not know it, and so it is refused.
            const std::int16_t missing = readProceduralItems(filer, *current);
            if (missing != 0)
                return fault(missing);
        } else {
            std::optional<std::int16_t> broken;
            known = readMapGroup(filer, item, *imp, current, broken);
            if (broken)
                return fault(*broken);
        }
        // A group that nobody claims ends the reading with an error instead of being skipped; it
        // goes back to the filer first.
        if (!known) {
            (void)filer->pushBackItem();
            return fault(code);
        }
    }
    // The name may be left out if the material already had one before reading, as the writer
    // leaves out a name equal to the default.
    if (named || !imp->name.isEmpty())
        return Tarn::eOk;
    return kodb::refuseMissingZtxGroup(filer, kGroupName);
}

namespace kodb::materials {

// Writes three bytes and then the sixteen matrix entries row by row, with no count or mark in
// front. readMapper depends on exactly this order.
void writeMapper(KoDbZsfFiler* filer, const KoGiMapper& mapper)
{
    (void)filer->writeUInt8(static_cast<std::uint8_t>(mapper.projection()));
    (void)filer->writeUInt8(static_cast<std::uint8_t>(mapper.uTiling()));
    (void)filer->writeUInt8(static_cast<std::uint8_t>(mapper.autoTransform()));
    for (const auto& row : mapper.transform().entry)
        for (const double value : row)
            (void)filer->writeDouble(value);
}

void readMapper(KoDbZsfFiler* filer, KoGiMapper& mapper)
{
    std::uint8_t value = 0;
    (void)filer->readUInt8(&value);
    mapper.setProjection(value);
    (void)filer->readUInt8(&value);
    // The record holds a single tiling byte, taken from the U tiling, and setTiling receives it
    // here.
    mapper.setTiling(value);
    (void)filer->readUInt8(&value);
    mapper.setAutoTransform(value);
    KoGeMatrix3d transform;
    for (auto& row : transform.entry)
        for (double& entry : row)
            (void)filer->readDouble(&entry);
    // The matrix is handed over as a whole after the last entry. Failed reads are not reported
    // from here; they show in the filer's status, which zsfInFields returns.
    mapper.setTransform(transform);
}

} // namespace kodb::materials
