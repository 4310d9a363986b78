#pragma once

class KoDbDatabase;
class KoDbObjectId;

namespace kodb::audit {

/// The layer that takes what lost its layer.
inline constexpr const char16_t* kBadLayerName = u"$AUDIT-BAD-LAYER";

/// The drawing's layer of that name, made (on the continuous linetype) when missing; null when it cannot be.
KoDbObjectId badLayerOf(KoDbDatabase* database);

} // namespace kodb::audit
