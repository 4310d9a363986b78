#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <string>

class KoDbEntity;

namespace kodb {

/// What a recorded text says of its look beyond its placement.
struct RecordedTextLook
{
    double height = 0.0;
    double widthFactor = 1.0;
    double oblique = 0.0;
    double tracking = 1.0;
    bool styled = false; ///< a text with a style, which becomes an MText when it reads forwards on one line
    bool backward = false;
    bool upsideDown = false;
    bool vertical = false;
    bool underlined = false;
    bool overlined = false;
};

/// Defined with the text entities: a text, or an MText for a styled one, at the position along the direction in
/// the plane of the normal; null for a text it cannot make.
KoDbEntity* makeRecordedText(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                             const std::u16string& text, const RecordedTextLook& look);

} // namespace kodb
