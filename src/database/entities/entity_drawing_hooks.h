#pragma once

class KoDbEntity;
class KoGiDrawableTraits;

namespace kodb {

/// Sets up the traits of an entity of an underlay's converted content while that content is drawn, and answers
/// true; false, touching nothing, for any other entity. Defined with the underlays.
bool setUpUnderlayContentTraits(KoGiDrawableTraits* traits, KoDbEntity* entity);

} // namespace kodb
