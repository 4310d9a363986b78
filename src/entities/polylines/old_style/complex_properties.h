#pragma once

#include "blocks/records/entity_lists/complex_header.h"
#include "database/entities/colors/complex_property_setter.h"

namespace kodb::polylines {

/// Passes a header's property change on to what its list holds and to its sequence end.
Tarn::ErrorStatus passOn(KoDbEntity& header, Tarn::ErrorStatus own, bool doSubents,
                         const AbstractComplexEntityPropertySetter& setter);

} // namespace kodb::polylines

// The setters of complex_property_overrides.inc for one class.
#define KODB_COMPLEX_PROPERTY_SETTERS(CLASS)                                                                         \
    Tarn::ErrorStatus CLASS::setColor(const KoCmColor& color, bool doSubents)                                        \
    {                                                                                                                \
        return kodb::polylines::passOn(*this, KoDbEntity::setColor(color, doSubents), doSubents,                     \
                                       ComplexEntityPropertySetter<const KoCmColor&>(color, &KoDbEntity::setColor)); \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setColorIndex(std::uint16_t colorIndex, bool doSubents)                                 \
    {                                                                                                                \
        return kodb::polylines::passOn(                                                                              \
            *this, KoDbEntity::setColorIndex(colorIndex, doSubents), doSubents,                                      \
            ComplexEntityPropertySetter<std::uint16_t>(colorIndex, &KoDbEntity::setColorIndex));                     \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setTransparency(const KoCmTransparency& transparency, bool doSubents)                   \
    {                                                                                                                \
        return kodb::polylines::passOn(                                                                              \
            *this, KoDbEntity::setTransparency(transparency, doSubents), doSubents,                                  \
            ComplexEntityPropertySetter<const KoCmTransparency&>(transparency, &KoDbEntity::setTransparency));       \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setLayer(KoDbObjectId layerId, bool doSubents, bool allowHiddenLayer)                   \
    {                                                                                                                \
        return kodb::polylines::passOn(                                                                              \
            *this, KoDbEntity::setLayer(layerId, doSubents, allowHiddenLayer), doSubents,                            \
            ComplexEntityLayerSetter<KoDbObjectId>(layerId, &KoDbEntity::setLayer, allowHiddenLayer));               \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setLinetype(KoDbObjectId linetypeId, bool doSubents)                                    \
    {                                                                                                                \
        return kodb::polylines::passOn(                                                                              \
            *this, KoDbEntity::setLinetype(linetypeId, doSubents), doSubents,                                        \
            ComplexEntityPropertySetter<KoDbObjectId>(linetypeId, &KoDbEntity::setLinetype));                        \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setLinetypeScale(double scale, bool doSubents)                                          \
    {                                                                                                                \
        return kodb::polylines::passOn(*this, KoDbEntity::setLinetypeScale(scale, doSubents), doSubents,             \
                                       ComplexEntityPropertySetter<double>(scale, &KoDbEntity::setLinetypeScale));   \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setMaterial(KoDbObjectId materialId, bool doSubents)                                    \
    {                                                                                                                \
        return kodb::polylines::passOn(                                                                              \
            *this, KoDbEntity::setMaterial(materialId, doSubents), doSubents,                                        \
            ComplexEntityPropertySetter<KoDbObjectId>(materialId, &KoDbEntity::setMaterial));                        \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setLineWeight(KoDb::LineWeight weight, bool doSubents)                                  \
    {                                                                                                                \
        return kodb::polylines::passOn(                                                                              \
            *this, KoDbEntity::setLineWeight(weight, doSubents), doSubents,                                          \
            ComplexEntityPropertySetter<KoDb::LineWeight>(weight, &KoDbEntity::setLineWeight));                      \
    }                                                                                                                \
    Tarn::ErrorStatus CLASS::setVisibility(KoDb::Visibility visibility, bool doSubents)                              \
    {                                                                                                                \
        return kodb::polylines::passOn(                                                                              \
            *this, KoDbEntity::setVisibility(visibility, doSubents), doSubents,                                      \
            ComplexEntityPropertySetter<KoDb::Visibility>(visibility, &KoDbEntity::setVisibility));                  \
    }
