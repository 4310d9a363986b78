/*
 * Keeps the traits an entity sets while it draws, such as colour, layer and linetype, and resolves
 * them to the values in force. The setters and getters of KoDbSubEntityTraits work on the state
 * that current() gives. preRegenInit fills a state from the drawing; after that, activeColor,
 * activeLinetype and activeLineWeight replace by-block values with the block's and by-layer values
 * with those of the layer that activeLayer picks. Before preRegenInit the block layer and block
 * linetype are null, so by-block values have little to resolve to.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/traits_state.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/graphics/interface/draw.h>

#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/layer_facts.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbSubEntityTraits, KoGiSubEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(ExplodeSubEntityTraitsImp, KoDbSubEntityTraits)

namespace {

constexpr std::int16_t kDefaultColorIndex = 7;
// Lies outside -255 to 255, yet kodbColorFromIndex accepts it as an index.
constexpr std::int32_t kSpecialIndex = -32700;

KoCmEntityColor indexColor(std::int16_t index)
{
    KoCmEntityColor color;
    (void)color.setColorIndex(index);
    return color;
}

} // namespace

KoDbTraitsState::KoDbTraitsState()
{
    reset();
}

// Runs from the constructor and again at the start of preRegenInit, so values set for an earlier
// drawing pass do not carry over into the next.
void KoDbTraitsState::reset()
{
    color = indexColor(kDefaultColorIndex);
    layer.setNull();
    linetype.setNull();
    lineWeight = 0;
    linetypeScale = 1.0;
    material.setNull();
    mapper = nullptr;
    selectionMarker = 0;
    fillType = kKoGiFillAlways;
    endCapStyle = 0;
    joinStyle = 0;
    thickness = 0.0;
    blockColor = indexColor(kDefaultColorIndex);
    blockLayer.setNull();
    blockLinetype.setNull();
    reserved = 1;
    blockLineWeight = 0;
}

// Turns a colour index into a colour; false when the index stands for none, in which case the
// colour passed in is not touched. The by-block, by-layer and none indexes become colour methods
// and must be tested first, before the range check could take one of them for a plain index.
bool kodbColorFromIndex(std::int32_t index, KoCmEntityColor& color)
{
    switch (index) {
    case KoCmEntityColor::kACIbyBlock: return color.setColorMethod(KoCmEntityColor::kByBlock) == Tarn::eOk;
    case KoCmEntityColor::kACIbyLayer: return color.setColorMethod(KoCmEntityColor::kByLayer) == Tarn::eOk;
    case KoCmEntityColor::kACInone: return color.setColorMethod(KoCmEntityColor::kNone) == Tarn::eOk;
    default: break;
    }
    if ((index >= -255 && index <= 255) || index == kSpecialIndex) {
        // The colour method goes in the top byte and the index in the low 16 bits. The mask keeps
        // the sign bits of a negative index out of the method byte: -7 gives 0xFFF9 there, not
        // 0xFFFFFFF9.
        const std::uint32_t word =
            (std::uint32_t{KoCmEntityColor::kByTCI} << 24) | (static_cast<std::uint32_t>(index) & 0xFFFF);
        return color.setColor(word) == Tarn::eOk;
    }
    return false;
}

KoDbSubEntityTraits::KoDbSubEntityTraits()
{
    // The list points into this object itself, so there is a state to write to from the start and
    // the list does not own it.
    mStates.push_back(&mOwnState);
}

KoDbSubEntityTraits::~KoDbSubEntityTraits() = default;

// The unsigned argument is read as signed, so 65529 means index -7. An index that
// kodbColorFromIndex does not know leaves the current colour as it was.
void KoDbSubEntityTraits::setColor(std::uint16_t colorIndex)
{
    (void)kodbColorFromIndex(static_cast<std::int16_t>(colorIndex), current().color);
}

void KoDbSubEntityTraits::setTrueColor(const KoCmEntityColor& color)
{
    current().color = color;
}

void KoDbSubEntityTraits::setLayer(KoDbObjectId layerId)
{
    current().layer = layerId;
}

void KoDbSubEntityTraits::setLineType(KoDbObjectId linetypeId)
{
    current().linetype = linetypeId;
}

void KoDbSubEntityTraits::setSelectionMarker(std::int64_t marker)
{
    current().selectionMarker = marker;
}

void KoDbSubEntityTraits::setFillType(KoGiFillType) {}

void KoDbSubEntityTraits::setLineWeight(std::int32_t) {}

void KoDbSubEntityTraits::setLineTypeScale(double scale)
{
    current().linetypeScale = scale;
}

void KoDbSubEntityTraits::setThickness(double thickness)
{
    current().thickness = thickness;
}

void KoDbSubEntityTraits::setPlotStyleName(KoGiPlotStyleNameType type, KoDbObjectId plotStyleId)
{
    current().plotStyleNameType = type;
    current().plotStyleId = plotStyleId;
}

void KoDbSubEntityTraits::setMaterial(KoDbObjectId materialId)
{
    current().material = materialId;
}

// Keeps the pointer, not a copy: the mapper must live as long as the state may be asked for it.
void KoDbSubEntityTraits::setMapper(const KoGiMapper* mapper)
{
    current().mapper = mapper;
}

std::uint16_t KoDbSubEntityTraits::color() const
{
    return static_cast<std::uint16_t>(current().color.colorIndex());
}

KoCmEntityColor KoDbSubEntityTraits::trueColor() const
{
    return current().color;
}

KoDbObjectId KoDbSubEntityTraits::layerId() const
{
    return current().layer;
}

KoDbObjectId KoDbSubEntityTraits::lineTypeId() const
{
    return current().linetype;
}

KoGiFillType KoDbSubEntityTraits::fillType() const
{
    return static_cast<KoGiFillType>(current().fillType);
}

std::int32_t KoDbSubEntityTraits::lineWeight() const
{
    return current().lineWeight;
}

double KoDbSubEntityTraits::lineTypeScale() const
{
    return current().linetypeScale;
}

double KoDbSubEntityTraits::thickness() const
{
    return current().thickness;
}

KoGiPlotStyleNameType KoDbSubEntityTraits::plotStyleName(KoDbObjectId& plotStyleId) const
{
    plotStyleId = current().plotStyleId;
    return static_cast<KoGiPlotStyleNameType>(current().plotStyleNameType);
}

KoDbObjectId KoDbSubEntityTraits::materialId() const
{
    return current().material;
}

const KoGiMapper* KoDbSubEntityTraits::mapper() const
{
    return current().mapper;
}

ExplodeSubEntityTraitsImp::ExplodeSubEntityTraitsImp() = default;
ExplodeSubEntityTraitsImp::~ExplodeSubEntityTraitsImp() = default;

namespace {

KoDbDatabase* databaseOf(KoGiContext* context)
{
    // A null context counts as having no database, so callers test one pointer only.
    return context ? context->database() : nullptr;
}

KoCmEntityColor colorIndexSeven()
{
    KoCmEntityColor seven;
    (void)kodbColorFromIndex(7, seven);
    return seven;
}

} // namespace

// Prepares the state for drawing. Without a database it answers eNoDatabase, but the state has
// been reset by then and holds plain defaults.
Tarn::ErrorStatus KoDbTraitsState::preRegenInit(KoGiContext* context)
{
    reset();
    KoDbDatabase* database = databaseOf(context);
    if (!database)
        return Tarn::eNoDatabase;
    fillType = database->fillmode() ? kKoGiFillAlways : kKoGiFillNever;
    endCapStyle = static_cast<std::uint32_t>(database->endCaps());
    joinStyle = static_cast<std::uint32_t>(database->joinStyle());
    (void)blockColor.setColorMethod(KoCmEntityColor::kByLayer);
    // Block values for an entity drawn outside a block: layer zero, the continuous linetype, and
    // colour and weight by layer (-1). A by-block colour at this level thus ends up as its layer's
    // colour.
    blockLayer = database->layerZero();
    blockLinetype = database->continuousLinetype();
    blockLineWeight = -1;
    return Tarn::eOk;
}

// Picks the layer whose traits count. An entity on layer zero, or with no layer set, takes the
// block's layer; one on another layer keeps its own. In a block inserted on layer A, a line on
// layer zero resolves to A and a line on layer B to B.
Tarn::ErrorStatus KoDbTraitsState::activeLayer(KoGiContext* context, KoDbObjectId& result) const
{
    KoDbDatabase* database = databaseOf(context);
    const KoDbObjectId zero = database ? database->layerZero() : KoDbObjectId::kNull;
    if (!layer.isNull() && layer != zero)
        result = layer;
    else if (!blockLayer.isNull())
        result = blockLayer;
    else
        result = zero;
    return result.isNull() ? Tarn::eNullObjectId : Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeColor(KoGiContext* context, KoCmEntityColor& result) const
{
    // The by-layer test comes after this choice, so a by-block colour whose block is by layer goes
    // on to the layer as well.
    result = color.isByBlock() ? blockColor : color;
    if (!result.isByLayer())
        return Tarn::eOk;
    KoDbObjectId layerId;
    // With no layer to ask, colour 7 is a proper answer and the status is eOk. A layer that fails
    // to open gives colour 7 too, but with its error status.
    if (activeLayer(context, layerId) != Tarn::eOk) {
        result = colorIndexSeven();
        return Tarn::eOk;
    }
    // This local hides the member of the same name; activeLayer above still reads the member.
    kodb::LayerTraits layer;
    if (const Tarn::ErrorStatus status = kodb::layerTraits(layerId, layer); status != Tarn::eOk) {
        result = colorIndexSeven();
        return status;
    }
    (void)kodbColorFromIndex(layer.colorIndex, result);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeLinetype(KoGiContext* context, KoDbObjectId& result) const
{
    KoDbDatabase* database = databaseOf(context);
    result = linetype;
    // Two separate tests rather than an else: a by-block linetype may become by layer here and is
    // then resolved below. Without a database neither marker can be recognised, and the id comes
    // back as stored.
    if (database && result == database->byBlockLinetype())
        result = blockLinetype;
    if (database && result == database->byLayerLinetype()) {
        KoDbObjectId layerId;
        // Cleared first, so that a layer that cannot be found or opened gives eNullObjectId rather
        // than the by-layer marker.
        result = KoDbObjectId::kNull;
        if (activeLayer(context, layerId) == Tarn::eOk) {
            kodb::LayerTraits layer;
            if (kodb::layerTraits(layerId, layer) == Tarn::eOk)
                result = layer.linetype;
        }
    }
    return result.isNull() ? Tarn::eNullObjectId : Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeLineWeight(KoGiContext* context, std::int32_t& result) const
{
    // -2 means by block and -1 by layer. With a stored -2 and a block weight of -1, the caller
    // gets -1 with eOk and must be ready for it.
    result = lineWeight == -2 ? blockLineWeight : lineWeight;
    // Only a weight set by layer asks the layer; one by block whose block is by layer stays by layer.
    if (lineWeight != -1)
        return Tarn::eOk;
    KoDbObjectId layerId;
    // Follows activeColor: weight 0 with eOk when there is no layer, weight 0 with the error when
    // the layer does not open.
    if (activeLayer(context, layerId) != Tarn::eOk) {
        result = 0;
        return Tarn::eOk;
    }
    kodb::LayerTraits layer;
    if (const Tarn::ErrorStatus status = kodb::layerTraits(layerId, layer); status != Tarn::eOk) {
        result = 0;
        return status;
    }
    result = layer.lineWeight;
    return Tarn::eOk;
}

// This trait and those below have no by-block or by-layer form here: the stored value is handed
// over as it is, and the status is eOk.
Tarn::ErrorStatus KoDbTraitsState::activeLineTypeScale(double& value) const
{
    value = linetypeScale;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeThickness(double& value) const
{
    value = thickness;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeFillType(std::uint32_t& value) const
{
    value = fillType;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeEndCapStyle(std::uint32_t& value) const
{
    value = endCapStyle;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeJoinStyle(std::uint32_t& value) const
{
    value = joinStyle;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeSelectionMarker(std::int64_t& value) const
{
    value = selectionMarker;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTraitsState::activeMaterial(KoDbObjectId& value) const
{
    // May be null, which is still answered with eOk, unlike a null layer or linetype.
    value = material;
    return Tarn::eOk;
}
