#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

class KoGiContext;

/// The traits in force while the library itself runs a draw (exploding, recording proxy graphics), with the
/// values of the block drawn through, which by-block values resolve to.
struct KODB_API KoDbTraitsState
{
    KoDbTraitsState();

    /// The reset values: colour index 7, no layer or linetype, line weight 0, scale 1, no material or mapper,
    /// marker 0, filled, default caps and joins, no thickness; the block's colour index 7 and line weight 0.
    void reset();

    /// Resets, then takes the drawing of the context as the block drawn through: fill from FILLMODE (1 on, 2
    /// off), end caps and joins from ENDCAPS and JOINSTYLE, the block colour by layer on layer "0" with the
    /// continuous linetype and the line weight by layer. eNoDatabase when the context has no drawing.
    Tarn::ErrorStatus preRegenInit(KoGiContext* context);

    // The values as drawn, with by-block values taken from the block and by-layer values from the active layer.

    /// The layer set, unless it is null or layer "0": then the block's layer, else layer "0". eNullObjectId for
    /// none at all.
    Tarn::ErrorStatus activeLayer(KoGiContext* context, KoDbObjectId& layer) const;
    /// The colour set, through the block for by block and through the active layer's colour for by layer (index
    /// 7 without a layer; with the open's status when it cannot be opened).
    Tarn::ErrorStatus activeColor(KoGiContext* context, KoCmEntityColor& color) const;
    /// The linetype set, through the block for by block and through the active layer for by layer (null when
    /// that layer cannot be opened). eNullObjectId for a null answer.
    Tarn::ErrorStatus activeLinetype(KoGiContext* context, KoDbObjectId& linetype) const;
    /// The line weight set, through the block for by block (-1 when the block's is by layer); by layer through
    /// the active layer (0 without one; 0 with the open's status when it cannot be opened).
    Tarn::ErrorStatus activeLineWeight(KoGiContext* context, std::int32_t& weight) const;
    Tarn::ErrorStatus activeLineTypeScale(double& scale) const;
    Tarn::ErrorStatus activeThickness(double& value) const;
    Tarn::ErrorStatus activeFillType(std::uint32_t& value) const;
    Tarn::ErrorStatus activeEndCapStyle(std::uint32_t& value) const;
    Tarn::ErrorStatus activeJoinStyle(std::uint32_t& value) const;
    Tarn::ErrorStatus activeSelectionMarker(std::int64_t& value) const;
    Tarn::ErrorStatus activeMaterial(KoDbObjectId& value) const;

    KoCmEntityColor color;
    KoDbObjectId layer;
    KoDbObjectId linetype;
    std::int32_t lineWeight = 0; // -1 by layer, -2 by block
    double linetypeScale = 1.0;
    KoDbObjectId plotStyleId;
    std::uint32_t plotStyleNameType = 0;
    KoDbObjectId material;
    const KoGiMapper* mapper = nullptr;
    std::int64_t selectionMarker = 0;
    std::uint32_t fillType = kKoGiFillAlways;
    std::uint32_t endCapStyle = 0;
    std::uint32_t joinStyle = 0;
    double thickness = 0.0;
    KoCmEntityColor blockColor;
    KoDbObjectId blockLayer;
    KoDbObjectId blockLinetype;
    std::uint32_t reserved = 1;
    std::int32_t blockLineWeight = 0;
};

/// Converts a 16-bit colour index into an entity colour: 0 by block, 256 by layer, 257 none, -255 to 255 and
/// -32700 the index itself. Any other value leaves the colour unchanged and answers false.
KODB_API bool kodbColorFromIndex(std::int32_t index, KoCmEntityColor& color);

/// The library's own traits: a stack of states whose top is current.
class KODB_API KoDbSubEntityTraits : public KoGiDrawableTraits
{
    KORX_DECLARE_MEMBERS(KoDbSubEntityTraits);

public:
    KoDbSubEntityTraits();
    ~KoDbSubEntityTraits() override;

    void setColor(std::uint16_t colorIndex) override;
    void setTrueColor(const KoCmEntityColor& color) override;
    void setLayer(KoDbObjectId layerId) override;
    void setLineType(KoDbObjectId linetypeId) override;
    void setSelectionMarker(std::int64_t marker) override;
    /// Fill type and line weight are not kept by this class.
    void setFillType(KoGiFillType fillType) override;
    void setLineWeight(std::int32_t lineWeight) override;
    void setLineTypeScale(double scale) override;
    void setThickness(double thickness) override;
    void setPlotStyleName(KoGiPlotStyleNameType type, KoDbObjectId plotStyleId) override;
    void setMaterial(KoDbObjectId materialId) override;
    void setMapper(const KoGiMapper* mapper) override;

    std::uint16_t color() const override;
    KoCmEntityColor trueColor() const override;
    KoDbObjectId layerId() const override;
    KoDbObjectId lineTypeId() const override;
    KoGiFillType fillType() const override;
    std::int32_t lineWeight() const override;
    double lineTypeScale() const override;
    double thickness() const override;
    KoGiPlotStyleNameType plotStyleName(KoDbObjectId& plotStyleId) const override;
    KoDbObjectId materialId() const override;
    const KoGiMapper* mapper() const override;

    KoDbTraitsState& current() { return *mStates.back(); }
    const KoDbTraitsState& current() const { return *mStates.back(); }
    /// States pushed here are the caller's; the first one is the traits' own.
    void push(KoDbTraitsState* state) { mStates.push_back(state); }
    void pop()
    {
        if (mStates.size() > 1)
            mStates.pop_back();
    }

private:
    KoDbTraitsState mOwnState;
    std::vector<KoDbTraitsState*> mStates;
};

/// The traits of a draw that explodes entities into primitives; they answer as KoDbSubEntityTraits does.
class KODB_API ExplodeSubEntityTraitsImp : public KoDbSubEntityTraits
{
    KORX_DECLARE_MEMBERS(ExplodeSubEntityTraitsImp);

public:
    ExplodeSubEntityTraitsImp();
    ~ExplodeSubEntityTraitsImp() override;
};
