#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbEntity;
class KoDbText;
class KoGiTextStyle;

// The entities that both explodes make of primitives.

namespace kodb::explode {

/// The drawing that the host works on; null without one.
KoDbDatabase* workingDatabase();

/// Gives an entity the thickness of the traits; entities without one ignore it.
void setPieceThickness(KoDbEntity& entity, double thickness);

/// A text at the position with the string, its height, width factor and slant, turned in the plane of the normal
/// to the direction, in the first text style of the drawing; null without the drawing or its style.
KoDbText* plainText(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                    double height, double width, double oblique, const char16_t* string, KoDbDatabase* database);

/// A polyline of the points for recorded graphics: in their plane a lightweight polyline (closed for a
/// polygon), else a 3D polyline, for a polygon with the first point again at its end. Null for fewer than two
/// points.
KoDbEntity* planarOrSpacePolyline(const KoGePoint3d* points, std::uint32_t count, bool polygon);

/// The MText contents of a styled text run: the font part, the width, slant and tracking codes, the overline and
/// underline switches, then the run with the characters that MText reads as codes escaped.
std::u16string styledTextContents(const KoGiTextStyle& style, const std::u16string& run);

/// A construction line or ray from the first point through the second; null when they coincide.
template <class Unbounded>
Unbounded* unboundedLine(const KoGePoint3d& first, const KoGePoint3d& second)
{
    if (first == second)
        return nullptr;
    auto* made = new Unbounded;
    (void)made->setBasePoint(first);
    (void)made->setUnitDir((second - first).normal());
    return made;
}

} // namespace kodb::explode
