#pragma once

// What a hatch becomes in the formats before KO1014, which hold no hatches.

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbEntity;
class KoDbHatch;
class KoDbObject;

namespace kodb {

/// Makes the anonymous block of the hatch's pattern lines (or of the entities its solid fill draws) and gives the
/// hatch its extended data for the format: the reference to the block that stands for the hatch, not yet in the
/// drawing, or null when the hatch has no drawing or cannot be written. Its boundary objects that cannot be listed
/// for want of memory let std::bad_alloc out before anything is made, so that the save fails rather than write the
/// hatch as it stands. The version is the format's.
KoDbObject* hatchForOlderFormat(KoDbHatch& hatch, std::int32_t version);

/// The entities that the hatch's solid fill draws, new and in no drawing, appended to `entities`. Defined with the
/// explode of drawn graphics.
void hatchFillEntities(KoDbHatch& hatch, KoDbDatabase& database, std::vector<KoDbEntity*>& entities);

} // namespace kodb
