#pragma once

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/materials/material.h>

#include "database/objects/object_imp.h"

#include <array>
#include <cstdint>

class KoDbZsfFiler;
struct resbuf;

/// The channels of a material by number; the extension records are keyed by their names.
enum class MaterialChannel : std::int32_t {
    kDiffuse = 1,
    kSpecular = 2,
    kReflection = 3,
    kOpacity = 4,
    kBump = 5,
    kRefraction = 6,
    kNormal = 7,
};

/// The values of the "ADVMATERIAL" record, with their defaults.
struct AdvancedMaterialData
{
    double colorBleedScale = 100.0;
    double indirectBumpScale = 100.0;
    double reflectanceScale = 100.0;
    double transmittanceScale = 100.0;
    bool twoSided = false;
    std::uint32_t luminanceMode = 0;
    double luminance = 0.0;
    bool anonymous = false;
    std::uint32_t globalIllumination = 3;
    std::uint32_t finalGather = 3;
};

/// The values of the "NORMAL" record.
struct NormalMapData
{
    std::uint32_t method = 0;
    double strength = 1.0;
    KoGiMaterialMap map;
};

/// The state of a KoDbMaterial.
class KoDbImpMaterial : public KoDbImpObject
{
public:
    explicit KoDbImpMaterial(KoDbMaterial* owner);

    static KoDbImpMaterial* of(const KoDbMaterial* material) { return static_cast<KoDbImpMaterial*>(material->imp()); }

    /// The map of a channel from 1 (diffuse) to 6 (refraction).
    KoGiMaterialMap& map(MaterialChannel channel) { return maps[static_cast<std::size_t>(channel) - 1]; }
    const KoGiMaterialMap& map(MaterialChannel channel) const { return maps[static_cast<std::size_t>(channel) - 1]; }

    /// Keeps in the extension dictionary a texture of the channel that the file records cannot carry, and
    /// removes a record that no longer applies.
    Tarn::ErrorStatus setChannelTexture(KoDbMaterial& material, MaterialChannel channel);
    /// Keeps both tilings and the filter of the channel's map.
    Tarn::ErrorStatus setChannelTiling(KoDbMaterial& material, MaterialChannel channel);
    /// Completes a copied map of the channel with what its extension records keep.
    void mergeChannelData(const KoDbMaterial& material, MaterialChannel channel, KoGiMaterialMap& map) const;
    Tarn::ErrorStatus getAdvancedData(const KoDbMaterial& material, AdvancedMaterialData& data) const;
    Tarn::ErrorStatus setAdvancedData(KoDbMaterial& material, const AdvancedMaterialData& data);
    Tarn::ErrorStatus getNormalMapData(const KoDbMaterial& material, NormalMapData& data) const;
    Tarn::ErrorStatus setNormalMapData(KoDbMaterial& material, const NormalMapData& data);

    KoString name;
    KoString description;
    KoGiMaterialColor ambient;
    KoGiMaterialColor diffuseColor;
    double specularGloss = 0.5;
    KoGiMaterialColor specularColor;
    double opacityPercentage = 1.0;
    double refractionIndex = 1.0;
    std::array<KoGiMaterialMap, 6> maps;
    double translucence = 0.0;
    double selfIllumination = 0.0;
    double reflectivity = 0.0;
    std::uint32_t illuminationModel = 0;
    std::uint32_t channelFlags = KoDbMaterial::kUseAll;
    std::uint32_t mode = 0;
    KoGsNode* graphicsNode = nullptr;
};

namespace kodb {

/// The record key of a channel ("DIFFUSE" ... "NORMAL"), null for another number.
const char16_t* materialChannelName(std::int32_t channel);
/// Hands out the exchange group codes of a material's fields in order, per value family (1 strings, 40 reals,
/// 70 16-bit, 90 32-bit); -9999 restarts every family.
std::int16_t nextZtxGroupCode(std::int32_t family);

} // namespace kodb

namespace kodb::materials {

/// A mapper in the binary form of materials and recorded graphics: projection, tiling and automatic transform as
/// one byte each, then the sixteen entries of the transform.
void writeMapper(KoDbZsfFiler* filer, const KoGiMapper& mapper);
void readMapper(KoDbZsfFiler* filer, KoGiMapper& mapper);

/// An object's material mapper as its extended data of "TARN_MATERIAL_MAPPER" (and "TARN_MATERIAL_MAPPER_2" for
/// the tilings): written in the object's database, or the given one for an object outside any; read back as the
/// identity mapper with eDeletedEntry when the object has none, eInvalidZtxCode when the data fall short.
Tarn::ErrorStatus setMapperXData(KoDbObject& object, const KoGiMapper& mapper, KoDbDatabase* given);
Tarn::ErrorStatus setMapperTilingXData(KoDbObject& object, const KoGiMapper& mapper, KoDbDatabase* given);
Tarn::ErrorStatus getMapperXData(const KoDbObject& object, KoGiMapper& mapper);

} // namespace kodb::materials
