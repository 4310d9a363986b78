/*
 * Implements the material object: plain values live in its KoDbImpMaterial, while some texture
 * data, the channel tilings, the advanced settings and the normal map are kept as xrecords in the
 * extension dictionary. Channel setters store the map first and then derive its records from it;
 * channel getters copy the map and merge the records back in. Advanced properties are read from
 * their record at each call, and a setter rewrites that record whole. setAttributes draws on these
 * getters to hand the material to a traits object. Renaming, erasing and cloning take account of
 * the material dictionary and of the standard materials.
 */
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_traits.h>

#include <kodb/database/ids/id_mapping.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "objects/materials/extension_records.h"
#include "objects/materials/material_chain.h"
#include "objects/materials/material_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbMaterial, KoDbObject, .drawingVersion = KoDb::kZsf2004, .maintenanceVersion = 14,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"MATERIAL", .appName = u"Plexibase Classes")

namespace {

// Gives a mutable implementation even for a const material. The const method name() relies on this
// to refresh the stored name.
KoDbImpMaterial* impOf(const KoDbMaterial* material)
{
    return KoDbImpMaterial::of(material);
}

// setName compares these without regard to case, so "GLOBAL" is as reserved as "Global".
constexpr const char16_t* kStandardNames[] = {u"ByLayer", u"ByBlock", u"Global"};

// The codes of a channel's kept records: a procedural texture's record opens with the container's name, and the
// tiling record holds the two tilings and, when set, the filter.
enum ChannelRecordCode : std::int16_t {
    kContainerName = 300,
    // These numbers have a meaning only within the tiling record. setAdvancedData uses 270 for the
    // luminance mode, and setNormalMapData uses 271 both for the method and for the V tiling.
    kUTiling = 270,
    kVTiling = 271,
    kTilingFilter = 274,
};

bool isStandardName(const KoString& name)
{
    for (const char16_t* standard : kStandardNames)
        if (name.compareNoCase(standard) == 0)
            return true;
    return false;
}

// The channel's copy rules: a copy of a map without a texture has source 0; the kept records complete it.
KoGiMaterialMap channelMap(const KoDbMaterial& material, MaterialChannel channel)
{
    const KoDbImpMaterial* imp = impOf(&material);
    // The merge works on this local map, so reading a channel leaves the stored map as the setter
    // left it.
    KoGiMaterialMap map = imp->map(channel);
    imp->mergeChannelData(material, channel, map);
    return map;
}

void storeChannel(KoDbMaterial& material, MaterialChannel channel, const KoGiMaterialMap& map)
{
    KoDbImpMaterial* imp = impOf(&material);
    // The map has to be stored before the two calls below, because both read it back through
    // map(channel) instead of taking it as an argument.
    imp->map(channel) = map;
    // The records follow the map; their faults do not reach the caller, whose setter reports nothing.
    (void)imp->setChannelTexture(material, channel);
    (void)imp->setChannelTiling(material, channel);
}

bool inUnitRange(double value)
{
    // NaN fails both comparisons and so counts as out of range. Both 0 and 1 are accepted.
    return value >= 0.0 && value <= 1.0;
}

bool inScaleRange(double value)
{
    return value >= 0.0 && value <= 1000.0;
}

} // namespace

namespace kodb {

// Maps channel numbers 1 to 7 to the keys of their xrecords, and other numbers to null. Channel 5
// gives kNames[4], "BUMP", and its tiling is then kept under "BUMPTILE". The names are stored in
// drawings as keys, so changing one would leave existing records unfound.
const char16_t* materialChannelName(std::int32_t channel)
{
    static constexpr const char16_t* kNames[] = {u"DIFFUSE", u"SPECULAR",   u"REFLECTION", u"OPACITY",
                                                 u"BUMP",    u"REFRACTION", u"NORMAL"};
    return channel >= 1 && channel <= 7 ? kNames[channel - 1] : nullptr;
}

} // namespace kodb

KoDbImpMaterial::KoDbImpMaterial(KoDbMaterial* owner) : KoDbImpObject(owner)
{
    // The refraction map starts out without a texture source; the other channels keep the default
    // of KoGiMaterialMap.
    map(MaterialChannel::kRefraction).setSource(KoGiMaterialMap::kNoTexture);
}

// Brings the channel's texture record in line with its stored map. A generic texture is written as
// the container name followed by its definition, a wood or marble texture as the container name
// followed by the channel's source and texture items. In the remaining cases an existing record is
// erased, since mergeChannelData would otherwise put the former texture back over the new map.
Tarn::ErrorStatus KoDbImpMaterial::setChannelTexture(KoDbMaterial& material, MaterialChannel channel)
{
    const char16_t* key = kodb::materialChannelName(static_cast<std::int32_t>(channel));
    const KoGiMaterialTexture* texture = map(channel).texture();
    if (const KoGiGenericTexture* generic = KoGiGenericTexture::cast(texture)) {
        // No file format carries a generic texture: its definition is kept as a variant's items.
        resbuf* head = koutNewRb(kContainerName);
        if (!head || koutNewString(u"Container", head->resval.rstring) != Tarn::eOk) {
            koutRelRb(head);
            return Tarn::eOutOfMemory;
        }
        resbuf* definition = nullptr;
        // An empty definition is refused as well, because mergeChannelData ignores a container
        // name with nothing behind it.
        if (kogiVariantToResbuf(generic->definition(), definition) != Tarn::eOk || !definition) {
            koutRelRb(definition);
            koutRelRb(head);
            return Tarn::eNotApplicable;
        }
        // From here head owns the definition too, and the single release below frees both.
        // Releasing the definition separately would free it twice.
        head->rbnext = definition;
        const Tarn::ErrorStatus written = kodb::writeExtensionRecord(material, key, *head);
        koutRelRb(head);
        return written;
    }
    const bool procedural = KoGiWoodTexture::cast(texture) || KoGiMarbleTexture::cast(texture);
    // Procedural textures in the diffuse channel get no record of their own, so this channel takes
    // the removal path unless its texture is generic.
    if (!procedural || channel == MaterialChannel::kDiffuse)
        return kodb::removeExtensionRecord(material, key);
    kodb::MaterialChain chain;
    chain.text(kContainerName, u"Container");
    // The first item added here carries the channel's key code. mergeChannelData looks for that
    // code right behind the container name to tell a procedural texture from a generic one.
    chain.sourceAndTexture(kodb::channelKeyCode(channel), map(channel));
    if (!chain.head())
        return Tarn::eOutOfMemory;
    return kodb::writeExtensionRecord(material, key, *chain.head());
}

// Writes the channel's tilings under its name with "TILE" appended. Unlike the texture record this
// one is written for plain maps too, so storing a channel can create the extension dictionary. A U
// tiling of 1, a V tiling of 2 and no filter give the items 270: 1 and 271: 2.
Tarn::ErrorStatus KoDbImpMaterial::setChannelTiling(KoDbMaterial& material, MaterialChannel channel)
{
    const char16_t* name = kodb::materialChannelName(static_cast<std::int32_t>(channel));
    // The name is needed to build the key, so a channel without one is refused before a record is
    // touched.
    if (!name)
        return Tarn::eInvalidInput;
    const KoGiMaterialMap& channelMap = map(channel);
    kodb::MaterialChain chain;
    chain.int16(kUTiling, static_cast<std::int16_t>(channelMap.mapper().uTiling()));
    chain.int16(kVTiling, static_cast<std::int16_t>(channelMap.mapper().vTiling()));
    // A filter of 0 is left out, and mergeChannelData takes the missing item as 0 again.
    if (channelMap.filter() != 0)
        chain.int16(kTilingFilter, static_cast<std::int16_t>(channelMap.filter()));
    if (!chain.head())
        return Tarn::eOutOfMemory;
    KoString key;
    key.format(u"%sTILE", name);
    return kodb::writeExtensionRecord(material, key.kwszPtr(), *chain.head());
}

// Completes a copy of the channel's map from the two records that setChannelTexture and
// setChannelTiling write. Nothing is reported: a record that is absent or does not have the
// expected form is passed over, and that part of the target stays as the stored map had it.
void KoDbImpMaterial::mergeChannelData(const KoDbMaterial& material, MaterialChannel channel,
                                       KoGiMaterialMap& target) const
{
    const char16_t* name = kodb::materialChannelName(static_cast<std::int32_t>(channel));
    resbuf* kept = nullptr;
    // The order of the conditions matters. The chain may be dereferenced only after eOk, which
    // readExtensionRecord returns only with a chain that is not null.
    if (kodb::readExtensionRecord(material, name, kept) == Tarn::eOk && kept->restype == kContainerName &&
        kept->rbnext) {
        if (kept->rbnext->restype == kodb::channelKeyCode(channel)) {
            const resbuf* item = kept->rbnext->rbnext; // behind the channel's source
            (void)kodb::readProceduralTexture(item, target);
        } else {
            const resbuf* item = kept->rbnext;
            KoGiGenericTexture generic;
            KoGiVariant definition;
            // The texture is replaced only when the whole definition converts; otherwise the
            // target keeps the one it came with.
            if (kogiVariantFromResbuf(item, definition) == Tarn::eOk) {
                generic.setDefinition(definition);
                target.setTexture(&generic);
            }
        }
    }
    // The item pointers above point into this chain, so it can be released only after both
    // branches have finished parsing.
    koutRelRb(kept);
    KoString key;
    key.format(u"%sTILE", name);
    resbuf* tiling = nullptr;
    // The U tiling must come first and the V tiling directly behind it, as setChannelTiling writes
    // them. In another order neither the tilings nor the filter are taken over.
    if (kodb::readExtensionRecord(material, key.kwszPtr(), tiling) == Tarn::eOk && tiling->restype == kUTiling &&
        tiling->rbnext && tiling->rbnext->restype == kVTiling) {
        target.mapper().setUTiling(static_cast<std::uint32_t>(tiling->resval.rint));
        target.mapper().setVTiling(static_cast<std::uint32_t>(tiling->rbnext->resval.rint));
        const resbuf* filter = tiling->rbnext->rbnext;
        (void)target.setFilter(
            filter && filter->restype == kTilingFilter ? static_cast<std::uint32_t>(filter->resval.rint) : 0);
    }
    koutRelRb(tiling);
}

Tarn::ErrorStatus KoDbImpMaterial::getAdvancedData(const KoDbMaterial& material, AdvancedMaterialData& data) const
{
    // Resetting first makes a material without the record report the default values together with
    // eOk.
    data = AdvancedMaterialData();
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus read = kodb::readExtensionRecord(material, u"ADVMATERIAL", chain);
    // Only a missing dictionary or a missing key counts as "nothing stored". Other failures, such
    // as an xrecord without data, are returned, which keeps changeAdvanced from overwriting a
    // record it could not read.
    if (read == Tarn::eNullObjectId || read == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (read != Tarn::eOk) {
        koutRelRb(chain);
        return read;
    }
    const Tarn::ErrorStatus parsed = kodb::readAdvancedItems(chain, data);
    koutRelRb(chain);
    return parsed;
}

// Replaces the whole record with all ten values, so the caller must pass a complete set.
// Properties are changed singly through changeAdvanced, which reads the present values first.
Tarn::ErrorStatus KoDbImpMaterial::setAdvancedData(KoDbMaterial& material, const AdvancedMaterialData& data)
{
    kodb::MaterialChain chain;
    chain.real(460, data.colorBleedScale);
    chain.real(461, data.indirectBumpScale);
    chain.real(462, data.reflectanceScale);
    chain.real(463, data.transmittanceScale);
    // Flags are stored as 16-bit integers, 1 for true and 0 for false.
    chain.int16(290, data.twoSided ? 1 : 0);
    chain.int16(270, static_cast<std::int16_t>(data.luminanceMode));
    chain.real(464, data.luminance);
    chain.int16(293, data.anonymous ? 1 : 0);
    chain.int16(272, static_cast<std::int16_t>(data.globalIllumination));
    chain.int16(273, static_cast<std::int16_t>(data.finalGather));
    if (!chain.head())
        return Tarn::eOutOfMemory;
    return kodb::writeExtensionRecord(material, u"ADVMATERIAL", *chain.head());
}

Tarn::ErrorStatus KoDbImpMaterial::getNormalMapData(const KoDbMaterial& material, NormalMapData& data) const
{
    // As in getAdvancedData, the defaults are set first, and a missing record leaves them standing
    // with eOk.
    data = NormalMapData();
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus read = kodb::readExtensionRecord(material, u"NORMAL", chain);
    if (read == Tarn::eNullObjectId || read == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (read != Tarn::eOk) {
        koutRelRb(chain);
        return read;
    }
    const Tarn::ErrorStatus parsed = kodb::readNormalMapItems(chain, data);
    koutRelRb(chain);
    return parsed;
}

// Writes the method and strength, followed by the description of the map. Code 271 occurs twice,
// first for the method and at the end for the V tiling, so the two can be told apart only by
// position and the order of the items must not change.
Tarn::ErrorStatus KoDbImpMaterial::setNormalMapData(KoDbMaterial& material, const NormalMapData& data)
{
    kodb::MaterialChain chain;
    chain.int16(271, static_cast<std::int16_t>(data.method));
    chain.real(465, data.strength);
    chain.int16(72, static_cast<std::int16_t>(data.map.source()));
    chain.text(3, data.map.sourceFileName().kwszPtr());
    chain.real(42, data.map.blendFactor());
    chain.int16(73, static_cast<std::int16_t>(data.map.mapper().projection()));
    chain.int16(75, static_cast<std::int16_t>(data.map.mapper().autoTransform()));
    // The sixteen matrix entries share one code and are told apart by position, row by row. Entry
    // [1][2] is the seventh of them: 1 * 4 + 2 entries come before it.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            chain.real(43, data.map.mapper().transform().entry[row][column]);
    chain.int16(270, static_cast<std::int16_t>(data.map.mapper().uTiling()));
    chain.int16(271, static_cast<std::int16_t>(data.map.mapper().vTiling()));
    if (!chain.head())
        return Tarn::eOutOfMemory;
    return kodb::writeExtensionRecord(material, u"NORMAL", *chain.head());
}

KoDbMaterial::KoDbMaterial() : KoDbObject(new KoDbImpMaterial(this)) {}

KoDbMaterial::~KoDbMaterial() = default;

// For a material in a database the key in the owning dictionary is the name, and the stored string
// is only a copy refreshed here. When the owner cannot be opened or holds no such entry, the last
// known name is returned.
KoString KoDbMaterial::name() const
{
    KoDbImpMaterial* imp = impOf(this);
    if (objectId().isNull())
        return imp->name;
    KoDbObjectPointer<KoDbDictionary> owner(ownerId(), KoDb::kForRead);
    KoString key;
    if (owner.status() == Tarn::eOk && owner->nameAt(objectId(), key) == Tarn::eOk)
        imp->name = key;
    return imp->name;
}

Tarn::ErrorStatus KoDbMaterial::setName(const KoString& newName)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(newName.kwszPtr(), 0);
    if (valid != Tarn::eOk)
        return valid;
    KoDbImpMaterial* imp = impOf(this);
    // Taken through name() instead of from the stored string, so that the comparison and the
    // rename use the key the dictionary holds now.
    const KoString current = name();
    // Coming before the test for standard names, this lets a standard material be "renamed" to the
    // name it already has.
    if (current == newName)
        return Tarn::eOk;
    KoDbDatabase* db = database();
    // Without a database there is no dictionary entry to rename and no clash to look for. The name
    // is simply stored, and the standard names are not refused here.
    if (!db) {
        imp->name = newName;
        return Tarn::eOk;
    }
    // Protects in both directions: a standard material keeps its name, and no other material can
    // take one of these names.
    if ((!current.isEmpty() && isStandardName(current)) || isStandardName(newName))
        return Tarn::eInvalidKey;
    KoDbDictionary* materials = nullptr;
    const Tarn::ErrorStatus opened = db->getMaterialDictionary(materials, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    // The result is held back until the dictionary has been closed, so that it is closed on
    // failure too. A refused rename is reported as eDuplicateKey, and the stored name then stays
    // unchanged.
    const bool renamed = materials->setName(current.kwszPtr(), newName.kwszPtr());
    (void)materials->close();
    if (!renamed)
        return Tarn::eDuplicateKey;
    imp->name = newName;
    return Tarn::eOk;
}

KoString KoDbMaterial::description() const
{
    return impOf(this)->description;
}

Tarn::ErrorStatus KoDbMaterial::setDescription(const KoString& description)
{
    assertWriteEnabled();
    impOf(this)->description = description;
    return Tarn::eOk;
}

void KoDbMaterial::setAmbient(const KoGiMaterialColor& color)
{
    assertWriteEnabled();
    impOf(this)->ambient = color;
}

void KoDbMaterial::ambient(KoGiMaterialColor& color) const
{
    color = impOf(this)->ambient;
}

// Besides the stored values this updates the channel's xrecords. A failure there is not visible to
// the caller, as the method returns nothing.
void KoDbMaterial::setDiffuse(const KoGiMaterialColor& color, const KoGiMaterialMap& map)
{
    assertWriteEnabled();
    impOf(this)->diffuseColor = color;
    storeChannel(*this, MaterialChannel::kDiffuse, map);
}

void KoDbMaterial::diffuse(KoGiMaterialColor& color, KoGiMaterialMap& map) const
{
    color = impOf(this)->diffuseColor;
    // Reads the channel's xrecords at each call, so code that needs the map repeatedly does better
    // to keep its copy.
    map = channelMap(*this, MaterialChannel::kDiffuse);
}

void KoDbMaterial::setSpecular(const KoGiMaterialColor& color, const KoGiMaterialMap& map, double gloss)
{
    assertWriteEnabled();
    impOf(this)->specularColor = color;
    // This is the same field that setShininess writes and shininess() returns, so the later of the
    // two calls decides the gloss.
    impOf(this)->specularGloss = gloss;
    storeChannel(*this, MaterialChannel::kSpecular, map);
}

void KoDbMaterial::specular(KoGiMaterialColor& color, KoGiMaterialMap& map, double& gloss) const
{
    color = impOf(this)->specularColor;
    gloss = impOf(this)->specularGloss;
    map = channelMap(*this, MaterialChannel::kSpecular);
}

void KoDbMaterial::setReflection(const KoGiMaterialMap& map)
{
    assertWriteEnabled();
    storeChannel(*this, MaterialChannel::kReflection, map);
}

void KoDbMaterial::reflection(KoGiMaterialMap& map) const
{
    map = channelMap(*this, MaterialChannel::kReflection);
}

void KoDbMaterial::setOpacity(double percentage, const KoGiMaterialMap& map)
{
    assertWriteEnabled();
    impOf(this)->opacityPercentage = percentage;
    storeChannel(*this, MaterialChannel::kOpacity, map);
}

void KoDbMaterial::opacity(double& percentage, KoGiMaterialMap& map) const
{
    percentage = impOf(this)->opacityPercentage;
    map = channelMap(*this, MaterialChannel::kOpacity);
}

void KoDbMaterial::setBump(const KoGiMaterialMap& map)
{
    assertWriteEnabled();
    storeChannel(*this, MaterialChannel::kBump, map);
}

void KoDbMaterial::bump(KoGiMaterialMap& map) const
{
    map = channelMap(*this, MaterialChannel::kBump);
}

void KoDbMaterial::setRefraction(double index, const KoGiMaterialMap& map)
{
    assertWriteEnabled();
    impOf(this)->refractionIndex = index;
    storeChannel(*this, MaterialChannel::kRefraction, map);
}

void KoDbMaterial::refraction(double& index, KoGiMaterialMap& map) const
{
    index = impOf(this)->refractionIndex;
    map = channelMap(*this, MaterialChannel::kRefraction);
}

double KoDbMaterial::translucence() const
{
    return impOf(this)->translucence;
}

Tarn::ErrorStatus KoDbMaterial::setTranslucence(double value)
{
    assertWriteEnabled();
    // Out of range values are refused, not clamped: 1.2 returns eInvalidInput and the previous
    // value stays.
    if (!inUnitRange(value))
        return Tarn::eInvalidInput;
    impOf(this)->translucence = value;
    return Tarn::eOk;
}

double KoDbMaterial::selfIllumination() const
{
    return impOf(this)->selfIllumination;
}

Tarn::ErrorStatus KoDbMaterial::setSelfIllumination(double value)
{
    assertWriteEnabled();
    if (!inUnitRange(value))
        return Tarn::eInvalidInput;
    impOf(this)->selfIllumination = value;
    return Tarn::eOk;
}

double KoDbMaterial::reflectivity() const
{
    return impOf(this)->reflectivity;
}

Tarn::ErrorStatus KoDbMaterial::setReflectivity(double value)
{
    assertWriteEnabled();
    if (!inUnitRange(value))
        return Tarn::eInvalidInput;
    impOf(this)->reflectivity = value;
    return Tarn::eOk;
}

KoDbMaterial::IlluminationModel KoDbMaterial::illuminationModel() const
{
    return impOf(this)->illuminationModel;
}

Tarn::ErrorStatus KoDbMaterial::setIlluminationModel(IlluminationModel model)
{
    assertWriteEnabled();
    // The two accepted models are the numbers 0 and 1.
    if (model > 1)
        return Tarn::eInvalidInput;
    impOf(this)->illuminationModel = model;
    return Tarn::eOk;
}

KoDbMaterial::ChannelFlags KoDbMaterial::channelFlags() const
{
    return impOf(this)->channelFlags;
}

Tarn::ErrorStatus KoDbMaterial::setChannelFlags(ChannelFlags flags)
{
    assertWriteEnabled();
    // A single bit outside kUseAll refuses the whole value; unknown bits are not masked off
    // silently.
    if ((flags & ~kUseAll) != 0)
        return Tarn::eInvalidInput;
    impOf(this)->channelFlags = flags;
    return Tarn::eOk;
}

KoDbMaterial::Mode KoDbMaterial::mode() const
{
    return impOf(this)->mode;
}

Tarn::ErrorStatus KoDbMaterial::setMode(Mode mode)
{
    assertWriteEnabled();
    impOf(this)->mode = mode;
    return Tarn::eOk;
}

double KoDbMaterial::shininess() const
{
    return impOf(this)->specularGloss;
}

Tarn::ErrorStatus KoDbMaterial::setShininess(double gloss)
{
    assertWriteEnabled();
    impOf(this)->specularGloss = gloss;
    return Tarn::eOk;
}

namespace {

// Reads the advanced record, changes one value and writes it back; a record that does not read is left alone.
template <typename Change>
Tarn::ErrorStatus changeAdvanced(KoDbMaterial& material, Change change)
{
    AdvancedMaterialData data;
    KoDbImpMaterial* imp = KoDbImpMaterial::of(&material);
    const Tarn::ErrorStatus read = imp->getAdvancedData(material, data);
    // A missing record is not a failure here, because getAdvancedData answers it with defaults and
    // eOk. The first change therefore creates the record with the defaults for the nine other
    // values.
    if (read != Tarn::eOk)
        return read;
    change(data);
    return imp->setAdvancedData(material, data);
}

// Serves the getters, which have no way to report an error: when the record does not read, they
// return defaults. Nothing is cached, so each getter call reads and parses the record anew.
AdvancedMaterialData advancedOf(const KoDbMaterial& material)
{
    AdvancedMaterialData data;
    // Assigning a fresh object drops whatever a failed parse has already filled in.
    if (KoDbImpMaterial::of(&material)->getAdvancedData(material, data) != Tarn::eOk)
        data = AdvancedMaterialData();
    return data;
}

} // namespace

double KoDbMaterial::colorBleedScale() const
{
    return advancedOf(*this).colorBleedScale;
}

Tarn::ErrorStatus KoDbMaterial::setColorBleedScale(double scale)
{
    assertWriteEnabled();
    // The four scales share the range 0 to 1000 with both ends included, so 1000.0 is stored and
    // 1000.5 gives eInvalidInput. The check comes before the record is read, and a refused value
    // leaves it untouched.
    if (!inScaleRange(scale))
        return Tarn::eInvalidInput;
    return changeAdvanced(*this, [scale](AdvancedMaterialData& data) { data.colorBleedScale = scale; });
}

double KoDbMaterial::indirectBumpScale() const
{
    return advancedOf(*this).indirectBumpScale;
}

Tarn::ErrorStatus KoDbMaterial::setIndirectBumpScale(double scale)
{
    assertWriteEnabled();
    if (!inScaleRange(scale))
        return Tarn::eInvalidInput;
    return changeAdvanced(*this, [scale](AdvancedMaterialData& data) { data.indirectBumpScale = scale; });
}

double KoDbMaterial::reflectanceScale() const
{
    return advancedOf(*this).reflectanceScale;
}

Tarn::ErrorStatus KoDbMaterial::setReflectanceScale(double scale)
{
    assertWriteEnabled();
    if (!inScaleRange(scale))
        return Tarn::eInvalidInput;
    return changeAdvanced(*this, [scale](AdvancedMaterialData& data) { data.reflectanceScale = scale; });
}

double KoDbMaterial::transmittanceScale() const
{
    return advancedOf(*this).transmittanceScale;
}

Tarn::ErrorStatus KoDbMaterial::setTransmittanceScale(double scale)
{
    assertWriteEnabled();
    if (!inScaleRange(scale))
        return Tarn::eInvalidInput;
    return changeAdvanced(*this, [scale](AdvancedMaterialData& data) { data.transmittanceScale = scale; });
}

int KoDbMaterial::twoSided() const
{
    return advancedOf(*this).twoSided ? 1 : 0;
}

Tarn::ErrorStatus KoDbMaterial::setTwoSided(int twoSided)
{
    assertWriteEnabled();
    // Every number other than 0 means true, so a value set as 5 is read back as 1.
    return changeAdvanced(*this, [twoSided](AdvancedMaterialData& data) { data.twoSided = twoSided != 0; });
}

KoDbMaterial::LuminanceMode KoDbMaterial::luminanceMode() const
{
    return advancedOf(*this).luminanceMode;
}

Tarn::ErrorStatus KoDbMaterial::setLuminanceMode(LuminanceMode mode)
{
    assertWriteEnabled();
    if (mode > 1)
        return Tarn::eInvalidInput;
    return changeAdvanced(*this, [mode](AdvancedMaterialData& data) { data.luminanceMode = mode; });
}

double KoDbMaterial::luminance() const
{
    return advancedOf(*this).luminance;
}

Tarn::ErrorStatus KoDbMaterial::setLuminance(double luminance)
{
    assertWriteEnabled();
    // Only negative values are refused here. Luminance has no upper limit, unlike the scales
    // above.
    if (luminance < 0.0)
        return Tarn::eInvalidInput;
    return changeAdvanced(*this, [luminance](AdvancedMaterialData& data) { data.luminance = luminance; });
}

int KoDbMaterial::isAnonymous() const
{
    return advancedOf(*this).anonymous ? 1 : 0;
}

Tarn::ErrorStatus KoDbMaterial::setAnonymous(int anonymous)
{
    assertWriteEnabled();
    return changeAdvanced(*this, [anonymous](AdvancedMaterialData& data) { data.anonymous = anonymous != 0; });
}

KoDbMaterial::GlobalIlluminationMode KoDbMaterial::globalIllumination() const
{
    return advancedOf(*this).globalIllumination;
}

void KoDbMaterial::setGlobalIllumination(GlobalIlluminationMode mode)
{
    assertWriteEnabled();
    // The method returns nothing, so a mode of 4 or more is dropped without notice, and so is a
    // failure to rewrite the record.
    if (mode < 4)
        (void)changeAdvanced(*this, [mode](AdvancedMaterialData& data) { data.globalIllumination = mode; });
}

KoDbMaterial::FinalGatherMode KoDbMaterial::finalGather() const
{
    return advancedOf(*this).finalGather;
}

void KoDbMaterial::setFinalGather(FinalGatherMode mode)
{
    assertWriteEnabled();
    if (mode < 4)
        (void)changeAdvanced(*this, [mode](AdvancedMaterialData& data) { data.finalGather = mode; });
}

Tarn::ErrorStatus KoDbMaterial::normalMap(KoGiMaterialMap& map, NormalMapMethod& method, double& strength) const
{
    NormalMapData data;
    const Tarn::ErrorStatus read = impOf(this)->getNormalMapData(*this, data);
    // The three results are assigned only after a successful read, so on failure the caller's
    // variables keep their values. A material without the record succeeds and yields the defaults.
    if (read != Tarn::eOk)
        return read;
    map = data.map;
    method = data.method;
    strength = data.strength;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMaterial::setNormalMap(const KoGiMaterialMap& map, NormalMapMethod method, double strength)
{
    if (!inUnitRange(strength))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    NormalMapData data;
    KoDbImpMaterial* imp = impOf(this);
    // Reading first works as a gate: when an existing record cannot be read or parsed, its status
    // is returned and the record is not replaced.
    const Tarn::ErrorStatus read = imp->getNormalMapData(*this, data);
    if (read != Tarn::eOk)
        return read;
    data.map = map;
    data.method = method;
    data.strength = strength;
    return imp->setNormalMapData(*this, data);
}

KoGsNode* KoDbMaterial::gsNode() const
{
    return impOf(this)->graphicsNode;
}

// Does not ask for write access, unlike the property setters, so a node can be attached while the
// material is open for reading. Only the pointer is stored.
void KoDbMaterial::setGsNode(KoGsNode* node)
{
    impOf(this)->graphicsNode = node;
}

// Passes the material on to a traits object, channel by channel. The map is withheld for a channel
// whose flag is off, but its colour, gloss, opacity or refraction index is still passed. Traits of
// another kind get nothing, and the method returns 16 instead of 0.
std::uint32_t KoDbMaterial::setAttributes(KoGiDrawableTraits* traits)
{
    auto* materialTraits = KoGiMaterialTraits::cast(traits);
    if (!materialTraits)
        return 16;
    const ChannelFlags flags = channelFlags();
    // The explicit reference return type avoids copying a map for each channel. The result refers
    // to the local map below, so it has to be used before the next getter overwrites that map.
    auto mapOf = [flags](const KoGiMaterialMap& map, ChannelFlags bit) -> const KoGiMaterialMap& {
        return (flags & bit) != 0 ? map : KoGiMaterialMap::kNull;
    };
    KoGiMaterialColor color;
    KoGiMaterialMap map;
    // Reused in turn for the gloss, the opacity percentage and the refraction index. Each getter
    // must run directly before the call that passes its value on.
    double value = 0.0;
    diffuse(color, map);
    materialTraits->setDiffuse(color, mapOf(map, kUseDiffuse));
    specular(color, map, value);
    materialTraits->setSpecular(color, mapOf(map, kUseSpecular), value);
    reflection(map);
    materialTraits->setReflection(mapOf(map, kUseReflection));
    opacity(value, map);
    materialTraits->setOpacity(value, mapOf(map, kUseOpacity));
    bump(map);
    materialTraits->setBump(mapOf(map, kUseBump));
    refraction(value, map);
    materialTraits->setRefraction(value, mapOf(map, kUseRefraction));
    ambient(color);
    materialTraits->setAmbient(color);
    materialTraits->setTranslucence(translucence());
    materialTraits->setSelfIllumination(selfIllumination());
    materialTraits->setReflectivity(reflectivity());
    materialTraits->setIlluminationModel(illuminationModel());
    materialTraits->setChannelFlags(flags);
    materialTraits->setMode(mode());
    // The advanced values go only to traits that support the extended interface. The nine advanced
    // getters used here each read the record again.
    if (auto* second = KoGiMaterialTraits2::cast(traits)) {
        second->setColorBleedScale(colorBleedScale());
        second->setIndirectBumpScale(indirectBumpScale());
        second->setReflectanceScale(reflectanceScale());
        second->setTransmittanceScale(transmittanceScale());
        second->setTwoSided(twoSided() != 0);
        second->setLuminanceMode(luminanceMode());
        second->setLuminance(luminance());
        NormalMapMethod method = 0;
        double strength = 1.0;
        // The normal map is not subject to the channel flags. If its record does not read, the
        // null map with method 0 and strength 1.0 is passed, so that the traits do not keep the
        // normal map of an earlier material.
        if (normalMap(map, method, strength) == Tarn::eOk)
            second->setNormalMap(map, method, strength);
        else
            second->setNormalMap(KoGiMaterialMap::kNull, 0, 1.0);
        second->setGlobalIllumination(globalIllumination());
        second->setFinalGather(finalGather());
    }
    return 0;
}

Tarn::ErrorStatus KoDbMaterial::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kMaterial{
        0x76193B93, 0xA799, 0x44D6, {0x96, 0xF2, 0x76, 0x74, 0x24, 0x37, 0xE0, 0x97}};
    // A null pointer is accepted; the call then does nothing and still returns eOk.
    if (classId)
        *classId = kMaterial;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMaterial::subErase(bool erasing)
{
    KoDbDatabase* db = database();
    // The current material and the three standard ones must not disappear while the database
    // refers to them. Undoing an erase is not restricted, and neither is a material outside a
    // database.
    if (erasing && db) {
        const KoDbObjectId id = objectId();
        if (id == db->cmaterial() || id == db->byLayerMaterial() || id == db->byBlockMaterial() ||
            id == db->globalMaterial())
            return Tarn::eCannotBeErasedByCaller;
    }
    return KoDbObject::subErase(erasing);
}

Tarn::ErrorStatus KoDbMaterial::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                            bool isPrimary) const
{
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    // In these two contexts the material is not cloned here. The null clone together with eOk
    // tells the caller that this is not an error.
    if (context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert) {
        clone = nullptr;
        return Tarn::eOk;
    }
    // When entries are not to be merged into the destination's dictionary, the general cloning of
    // the base class is enough.
    if (!kodbMergesDictionaryEntries(idMap))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    // The standard materials stand for the destination's of the same role.
    if (KoDbDatabase* from = database()) {
        KoDbDatabase* to = nullptr;
        if (idMap.destDb(to) == Tarn::eOk && to) {
            // The role is found by comparing ids, not names. If the source's ByLayer material is
            // met, the destination's ByLayer material is its counterpart; an ordinary material
            // gets a null id and goes on to the merge below.
            const KoDbObjectId id = objectId();
            const KoDbObjectId counterpart = id == from->globalMaterial()    ? to->globalMaterial()
                                             : id == from->byLayerMaterial() ? to->byLayerMaterial()
                                             : id == from->byBlockMaterial() ? to->byBlockMaterial()
                                                                             : KoDbObjectId();
            if (!counterpart.isNull()) {
                clone = nullptr;
                // Mapping the id makes references to the source's standard material end at the
                // destination's, without a second copy. eHandleExists means that the id was mapped
                // before, as when the material is reached twice, and counts as success.
                const Tarn::ErrorStatus status = idMap.assign(KoDbIdPair(id, counterpart, false, false, true));
                return status == Tarn::eHandleExists ? Tarn::eOk : status;
            }
        }
    }
    KoDbDictionaryEntryMerge rules;
    // The prefix comes from the database this material belongs to, the source of the cloning, not
    // from the destination.
    rules.bindPrefix = kodbXrefBindPrefix(database());
    return kodbWblockCloneDictionaryEntry(*this, owner, clone, idMap, isPrimary, rules);
}

Tarn::ErrorStatus kodbOpenMaterial(KoDbMaterial*& material, KoDbObjectId id, KoDb::OpenMode mode)
{
    // Cleared before the open, so that a caller finds null after a failure and not a pointer left
    // from earlier use.
    material = nullptr;
    KoDbMaterial* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode);
    if (opened == Tarn::eOk)
        material = object;
    return opened;
}
