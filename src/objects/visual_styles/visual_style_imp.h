#pragma once

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/visual_styles/visual_style.h>

#include "database/objects/object_imp.h"

#include <cstdint>

/// The state of a KoDbVisualStyle.
class KoDbImpVisualStyle : public KoDbImpObject
{
public:
    explicit KoDbImpVisualStyle(KoDbVisualStyle* owner) : KoDbImpObject(owner) {}

    static KoDbImpVisualStyle* of(const KoDbVisualStyle* style)
    {
        return static_cast<KoDbImpVisualStyle*>(style->imp());
    }

    /// Takes the marker "KoDbSavedByObjectVersion" out of the style's "TARN" extended data; the value behind it
    /// becomes savedByObjectVersion when it is a 16-bit integer.
    void takeSavedByVersion(KoDbVisualStyle& style);
    /// Whether a binary record of this version carries the fields that older writers left out.
    bool readsNewestFaceFields(std::int32_t version) const;

    KoString description;
    KoGiVisualStyle::Type type = KoGiVisualStyle::kCustom;
    KoGiVisualStyle settings;
    bool internalUseOnly = false;
    double reservedReal = 0.0;
    /// Set by the binary read: the next faceStyle recovers a quality above 2 from the extension dictionary.
    bool lightingQualityReload = false;
    std::int32_t savedByObjectVersion = -1;
    KoGsNode* graphicsNode = nullptr;
};

namespace kodb {

/// The key of the xrecord that keeps the full lighting quality.
inline constexpr const char16_t* kLightingQualityKey = u"LightingQuality";
/// The marker that a save into an older format leaves in a style's extended data.
inline constexpr const char16_t* kSavedByObjectVersionMarker = u"KoDbSavedByObjectVersion";
/// The registered application under which the marker is kept.
inline constexpr const char16_t* kProductApplication = u"TARN";

} // namespace kodb
