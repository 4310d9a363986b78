#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// A named surface finish that entities, layers and faces refer to by id. Every material is an entry of the
/// material dictionary ("TARN_MATERIAL"); the three standard materials "ByLayer", "ByBlock" and "Global" cannot be
/// renamed or erased, nor can the current material.
///
/// Values that the file records cannot carry live as xrecords of the material's extension dictionary, which the
/// first channel setter creates: per channel its tiling ("DIFFUSETILE" ...), a texture the records cannot hold
/// ("SPECULAR" ...), the advanced values ("ADVMATERIAL") and the normal map ("NORMAL").
class KODB_API KoDbMaterial : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbMaterial);

public:
    using IlluminationModel = std::uint32_t;
    using ChannelFlags = std::uint32_t;
    using Mode = std::uint32_t;
    using LuminanceMode = std::uint32_t;
    using GlobalIlluminationMode = std::uint32_t;
    using FinalGatherMode = std::uint32_t;
    using NormalMapMethod = std::uint32_t;
    /// The channel bits: a cleared bit hands the null map to the graphics system instead of the channel's own.
    static constexpr ChannelFlags kUseDiffuse = 1;
    static constexpr ChannelFlags kUseSpecular = 2;
    static constexpr ChannelFlags kUseReflection = 4;
    static constexpr ChannelFlags kUseOpacity = 8;
    static constexpr ChannelFlags kUseBump = 16;
    static constexpr ChannelFlags kUseRefraction = 32;
    static constexpr ChannelFlags kUseAll = 127;

    /// Unnamed, gloss 0.5, opacity 1, refraction index 1, channel flags 127; every map without a texture.
    KoDbMaterial();
    ~KoDbMaterial() override;

    /// In a database, the key under which the material dictionary holds the material.
    KoString name() const;
    /// eInvalidKey for a standard material or a standard name, eDuplicateKey for a taken one, or the status of
    /// the name check or of opening the dictionary.
    Tarn::ErrorStatus setName(const KoString& name);
    KoString description() const;
    Tarn::ErrorStatus setDescription(const KoString& description);

    void setAmbient(const KoGiMaterialColor& color);
    void ambient(KoGiMaterialColor& color) const;
    void setDiffuse(const KoGiMaterialColor& color, const KoGiMaterialMap& map);
    void diffuse(KoGiMaterialColor& color, KoGiMaterialMap& map) const;
    void setSpecular(const KoGiMaterialColor& color, const KoGiMaterialMap& map, double gloss);
    void specular(KoGiMaterialColor& color, KoGiMaterialMap& map, double& gloss) const;
    void setReflection(const KoGiMaterialMap& map);
    void reflection(KoGiMaterialMap& map) const;
    void setOpacity(double percentage, const KoGiMaterialMap& map);
    void opacity(double& percentage, KoGiMaterialMap& map) const;
    void setBump(const KoGiMaterialMap& map);
    void bump(KoGiMaterialMap& map) const;
    void setRefraction(double index, const KoGiMaterialMap& map);
    void refraction(double& index, KoGiMaterialMap& map) const;

    /// The three factors lie within 0 and 1, else eInvalidInput and no change.
    double translucence() const;
    Tarn::ErrorStatus setTranslucence(double value);
    double selfIllumination() const;
    Tarn::ErrorStatus setSelfIllumination(double value);
    double reflectivity() const;
    Tarn::ErrorStatus setReflectivity(double value);
    IlluminationModel illuminationModel() const;
    /// 0 or 1.
    Tarn::ErrorStatus setIlluminationModel(IlluminationModel model);
    ChannelFlags channelFlags() const;
    /// No bit above the low seven.
    Tarn::ErrorStatus setChannelFlags(ChannelFlags flags);
    Mode mode() const;
    Tarn::ErrorStatus setMode(Mode mode);
    double shininess() const;
    Tarn::ErrorStatus setShininess(double gloss);

    /// The advanced values; the getters answer the defaults while there is no record.
    double colorBleedScale() const;
    Tarn::ErrorStatus setColorBleedScale(double scale);
    double indirectBumpScale() const;
    Tarn::ErrorStatus setIndirectBumpScale(double scale);
    double reflectanceScale() const;
    Tarn::ErrorStatus setReflectanceScale(double scale);
    double transmittanceScale() const;
    Tarn::ErrorStatus setTransmittanceScale(double scale);
    int twoSided() const;
    Tarn::ErrorStatus setTwoSided(int twoSided);
    LuminanceMode luminanceMode() const;
    Tarn::ErrorStatus setLuminanceMode(LuminanceMode mode);
    double luminance() const;
    Tarn::ErrorStatus setLuminance(double luminance);
    int isAnonymous() const;
    Tarn::ErrorStatus setAnonymous(int anonymous);
    GlobalIlluminationMode globalIllumination() const;
    /// A mode of 4 or more is ignored.
    void setGlobalIllumination(GlobalIlluminationMode mode);
    FinalGatherMode finalGather() const;
    void setFinalGather(FinalGatherMode mode);
    /// Written only when the record reads.
    Tarn::ErrorStatus normalMap(KoGiMaterialMap& map, NormalMapMethod& method, double& strength) const;
    /// eInvalidInput for a strength outside 0 to 1.
    Tarn::ErrorStatus setNormalMap(const KoGiMaterialMap& map, NormalMapMethod method, double strength);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// Material traits take the channels (the null map for a channel whose flag is clear) and the values, the
    /// second version also the advanced ones; 0 answered. Other traits get nothing and 16.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;
    /// The graphics system's cache node of the material, which it stores only: neither filed nor copied.
    KoGsNode* gsNode() const override;
    void setGsNode(KoGsNode* node) override;
    /// A save to a format before the 2007 series keeps the values it leaves out in a round-trip section.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

protected:
    /// The current and the standard materials refuse erasing.
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// Opens an object as a material; eNotThatKindOfClass for any other object.
KODB_API Tarn::ErrorStatus kodbOpenMaterial(KoDbMaterial*& material, KoDbObjectId id, KoDb::OpenMode mode);
