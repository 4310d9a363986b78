#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>

#include <cstdint>

/// What the geometry that a section plane makes looks like: for each kind of section (live, 2D, 3D) and each kind
/// of generated geometry, its visibility, colour, layer, linetype, plot style, line weight, transparencies and
/// hatch; for the 2D and 3D kinds also the generation options, the source objects and the destination block or
/// file. Every section owns one. Records are made by the first setter of a pair (or by reset of a type); a getter
/// of a pair that has none answers with the pair's defaults and makes nothing.
///
/// Setters check their arguments, then assert write access, then refuse a property that the pair does not have
/// (kodbGetSupportedProperties) with eInvalidInput; refused values leave the object unchanged.
class KODB_API KoDbSectionSettings : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbSectionSettings);

public:
    enum SectionType : std::int32_t {
        kTypeLive = 1,
        kType2d = 2,
        kType3d = 4,
    };
    enum Geometry : std::int32_t {
        kGeomBoundary = 1,
        kGeomFill = 2,
        kGeomBackground = 4,
        kGeomForeground = 8,
        kGeomTangency = 16,
    };
    enum Generation : std::int32_t {
        kGenSourceAll = 1,
        kGenSourceSelected = 2,
        kGenNewBlock = 16,
        kGenReplaceBlock = 32,
        kGenFile = 64,
    };
    /// The bits of kodbGetSupportedProperties.
    enum Property : std::uint32_t {
        kPropVisibility = 1,
        kPropColor = 2,
        kPropLayer = 4,
        kPropLinetype = 8,
        kPropLinetypeScale = 16,
        kPropPlotStyle = 32,
        kPropLineWeight = 64,
        kPropFaceTransparency = 128,
        kPropEdgeTransparency = 256,
        kPropHatchVisibility = 512,
        kPropHatchPattern = 1024,
        kPropHatchAngle = 2048,
        kPropHatchScale = 4096,
        kPropHatchSpacing = 8192,
        kPropHiddenLine = 16384,
        kPropDivisionLines = 32768,
    };

    /// Current type 2D and no records.
    KoDbSectionSettings();
    ~KoDbSectionSettings() override;

    SectionType currentSectionType() const;
    /// 1, 2 or 4, else eInvalidInput.
    Tarn::ErrorStatus setCurrentSectionType(SectionType type);
    /// The current type becomes 2D and every existing record returns to its defaults; none is made.
    Tarn::ErrorStatus reset();
    /// Makes the type's record when missing and returns it to its defaults; eInvalidInput for another type.
    Tarn::ErrorStatus reset(SectionType type);

    // Per section type: 2D and 3D only.

    /// 17 (all objects, new block) without a record.
    std::uint32_t generationOptions(SectionType type) const;
    /// The low two bits exactly 1 or 2 and the destination bits exactly 16, 32 or 64, else eInvalidInput.
    Tarn::ErrorStatus setGenerationOptions(SectionType type, std::uint32_t options);
    /// Appends the stored ids to ids, then keeps in ids only solids, surfaces, bodies, regions and block
    /// references. eInvalidInput for the live type; eOutOfMemory, with ids as they came, when they cannot take them.
    Tarn::ErrorStatus getSourceObjects(SectionType type, KoArray<KoDbObjectId>& ids) const;
    Tarn::ErrorStatus setSourceObjects(SectionType type, const KoArray<KoDbObjectId>& ids);
    /// The null id unless the stored one is valid and not erased.
    KoDbObjectId destinationBlock(SectionType type) const;
    /// A block reference (exactly that class), valid and not erased, else eInvalidInput.
    Tarn::ErrorStatus setDestinationBlock(SectionType type, const KoDbObjectId& id);
    const char16_t* destinationFile(SectionType type) const;
    Tarn::ErrorStatus setDestinationFile(SectionType type, const char16_t* fileName);

    // Per section type and geometry.

    bool visibility(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setVisibility(SectionType type, Geometry geometry, bool visible);
    KoCmColor color(SectionType type, Geometry geometry) const;
    /// The live type refuses a colour by layer or by block.
    Tarn::ErrorStatus setColor(SectionType type, Geometry geometry, const KoCmColor& color);
    /// Valid until the next change of the object.
    const char16_t* layer(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setLayer(SectionType type, Geometry geometry, const char16_t* name);
    const char16_t* linetype(SectionType type, Geometry geometry) const;
    /// The live type refuses the by-layer and by-block names.
    Tarn::ErrorStatus setLinetype(SectionType type, Geometry geometry, const char16_t* name);
    double linetypeScale(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setLinetypeScale(SectionType type, Geometry geometry, double scale);
    const char16_t* plotStyleName(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setPlotStyleName(SectionType type, Geometry geometry, const char16_t* name);
    KoDb::LineWeight lineWeight(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setLineWeight(SectionType type, Geometry geometry, KoDb::LineWeight weight);
    std::int32_t faceTransparency(SectionType type, Geometry geometry) const;
    /// 0 to 100. A change of the live foreground or fill also goes to the live-section visual styles.
    Tarn::ErrorStatus setFaceTransparency(SectionType type, Geometry geometry, std::int32_t transparency);
    std::int32_t edgeTransparency(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setEdgeTransparency(SectionType type, Geometry geometry, std::int32_t transparency);
    bool hatchVisibility(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setHatchVisibility(SectionType type, Geometry geometry, bool visible);
    /// Always eOk; name points into the object.
    Tarn::ErrorStatus getHatchPattern(SectionType type, Geometry geometry, std::int32_t& patternType,
                                      const char16_t*& name) const;
    /// Stores a pattern for any pair; a null name gives eInvalidInput.
    Tarn::ErrorStatus setHatchPattern(SectionType type, Geometry geometry, std::int32_t patternType,
                                      const char16_t* name);
    double hatchAngle(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setHatchAngle(SectionType type, Geometry geometry, double angle);
    double hatchScale(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setHatchScale(SectionType type, Geometry geometry, double scale);
    double hatchSpacing(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setHatchSpacing(SectionType type, Geometry geometry, double spacing);
    bool hiddenLine(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setHiddenLine(SectionType type, Geometry geometry, bool visible);
    bool divisionLines(SectionType type, Geometry geometry) const;
    Tarn::ErrorStatus setDivisionLines(SectionType type, Geometry geometry, bool visible);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// The properties (KoDbSectionSettings::Property bits) that a type and geometry have; 0 for any other value.
KODB_API std::uint32_t kodbGetSupportedProperties(KoDbSectionSettings::SectionType type,
                                                  KoDbSectionSettings::Geometry geometry);
/// Copies the records of the types in the mask (2D, 3D, live in that order) from source to destination, which
/// must be open for write. eInvalidInput for a null object; eOk at once when both are the same.
KODB_API Tarn::ErrorStatus kodbCopySectionSettings(const KoDbSectionSettings* source, KoDbSectionSettings* destination,
                                                   std::uint32_t types);
