#pragma once

#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/visual_styles/visual_style_values.h>
#include <kodb/platform/export.h>

/// The traits through which the host's graphics system takes a whole visual style: a visual style object's
/// setAttributes hands its settings over when the traits are of this kind.
class KODB_API KoGiVisualStyleTraits : public KoGiDrawableTraits
{
    KORX_DECLARE_MEMBERS(KoGiVisualStyleTraits);

public:
    using KoGiDrawableTraits::setVisualStyle;
    virtual void setVisualStyle(const KoGiVisualStyle& visualStyle) = 0;

protected:
    KoGiVisualStyleTraits() = default;
};
