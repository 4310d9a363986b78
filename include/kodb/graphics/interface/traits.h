#pragma once

#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoCmEntityColor;
class KoDbEntity;
class KoDbObjectId;
class KoGiMapper;

/// The traits that the primitives drawn next take: colour, layer, linetype, line weight, linetype scale,
/// thickness, fill, plot style, material, mapper and the selection marker that names the sub-entity. A drawable
/// sets them on the traits object that its draw hands it; the drawing side implements them. Ids name records of
/// the drawable's database. Setting a trait changes nothing drawn before.
class KODB_API KoGiSubEntityTraits : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiSubEntityTraits);

    /// A colour index: 0 by block, 256 by layer, 257 none, 1 to 255 the index colours.
    virtual void setColor(std::uint16_t colorIndex) = 0;
    virtual void setTrueColor(const KoCmEntityColor& color) = 0;
    virtual void setLayer(KoDbObjectId layerId) = 0;
    virtual void setLineType(KoDbObjectId linetypeId) = 0;
    /// Names the sub-entity of the primitives to come, for picking; 0 for none.
    virtual void setSelectionMarker(std::int64_t marker) = 0;
    virtual void setFillType(KoGiFillType fillType) = 0;
    /// A line weight in hundredths of a millimetre, or -1 by layer, -2 by block, -3 the default.
    virtual void setLineWeight(std::int32_t lineWeight) = 0;
    virtual void setLineTypeScale(double scale = 1.0) = 0;
    virtual void setThickness(double thickness) = 0;

    virtual void setVisualStyle(KoDbObjectId visualStyleId);
    /// eNotImplementedYet unless the drawing side supports edge style overrides.
    virtual Tarn::ErrorStatus setEdgeStyleOverride(std::uint32_t overrides);
    virtual void setPlotStyleName(KoGiPlotStyleNameType type, KoDbObjectId plotStyleId);
    virtual void setMaterial(KoDbObjectId materialId);
    /// The mapper is not owned and must live while drawing goes on.
    virtual void setMapper(const KoGiMapper* mapper);
    virtual void setSectionable(bool sectionable);
    /// eNotImplementedYet unless the drawing side supports draw and shadow flags.
    virtual Tarn::ErrorStatus setDrawFlags(std::uint32_t flags);
    virtual Tarn::ErrorStatus setShadowFlags(std::uint32_t flags);
    virtual void setSelectionGeom(bool selectionGeometry);
    /// The state of the layer whose defaults a layer sets: 1 off, 2 frozen, 4 layer "0", 8 locked. The default
    /// ignores it.
    virtual void setLayerFlags(std::uint32_t flags);

    virtual std::uint16_t color() const = 0;
    virtual KoCmEntityColor trueColor() const = 0;
    virtual KoDbObjectId layerId() const = 0;
    virtual KoDbObjectId lineTypeId() const = 0;
    virtual KoGiFillType fillType() const = 0;
    virtual std::int32_t lineWeight() const = 0;
    virtual double lineTypeScale() const = 0;
    virtual double thickness() const = 0;

    virtual KoDbObjectId visualStyle() const;
    virtual Tarn::ErrorStatus edgeStyleOverride(std::uint32_t& overrides) const;
    /// The type, and the id through the argument when the type is by id.
    virtual KoGiPlotStyleNameType plotStyleName(KoDbObjectId& plotStyleId) const;
    virtual KoDbObjectId materialId() const;
    virtual const KoGiMapper* mapper() const;
    virtual bool sectionable() const;
    virtual std::uint32_t drawFlags() const;
    virtual std::uint32_t shadowFlags() const;
    virtual bool selectionGeom() const;
    /// 0 by default.
    virtual std::uint32_t layerFlags() const;

protected:
    KoGiSubEntityTraits() = default;
};

/// The traits a drawable sets in setAttributes, with the step that fills them from an entity's properties.
class KODB_API KoGiDrawableTraits : public KoGiSubEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiDrawableTraits);

    /// Takes colour, layer, linetype, scale, line weight, plot style, material and visual style from the entity.
    virtual void setupForEntity(KoDbEntity* entity);
    /// A light in the drawing that lights what follows; the default ignores it.
    virtual void addLight(KoDbObjectId lightId);
    /// Whether the drawable wants lights of its own; the default ignores it.
    virtual void setLightsInBlocksEnabled(bool enabled);

protected:
    KoGiDrawableTraits() = default;
};

/// The traits of drawables that are not entities (lights, backgrounds, render environments).
class KODB_API KoGiNonEntityTraits : public KoGiDrawableTraits
{
    KORX_DECLARE_MEMBERS(KoGiNonEntityTraits);

protected:
    KoGiNonEntityTraits() = default;
};

/// Fills drawable traits from an entity's properties; what KoGiDrawableTraits::setupForEntity does.
KODB_API void kodbSetupDrawableTraits(KoGiDrawableTraits* traits, KoDbEntity* entity);
