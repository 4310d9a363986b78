#pragma once

class KoDbEntity;
class KoDbExtents;

namespace kodb {

// What the blocks need to know of curves; the curves answer.

/// For a construction line or ray, the box of its base point and the point one unit along it, in place of the
/// extents that it has none of; false, with the box as it was, for any other entity or a line that does not
/// answer.
bool constructionLineBox(const KoDbEntity& entity, KoDbExtents& box);

} // namespace kodb
