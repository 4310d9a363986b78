#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/colors/color.h>

#include "database/objects/object_imp.h"

#include <cstdint>
#include <string>
#include <vector>

/// One element of a multiline style: where it runs beside the justification line, and how it looks.
struct KoDbMlineStyleElement
{
    KoDbObjectId linetypeId;
    KoCmColor color;
    double offset = 0.0;
};

/// The state of a KoDbMlineStyle.
class KoDbImpMlineStyle : public KoDbImpObject
{
public:
    /// The flag bits as the style keeps them; files use another order.
    enum Flag : std::uint16_t {
        kShowMiters = 0x1,
        kFilled = 0x2,
        kStartSquareCap = 0x10,
        kStartRoundCap = 0x20,
        kStartInnerArcs = 0x40,
        kEndSquareCap = 0x100,
        kEndRoundCap = 0x200,
        kEndInnerArcs = 0x400,
    };
    static constexpr std::uint16_t kAllFlags = 0x773;
    static constexpr std::size_t kNameLength = 31;
    static constexpr std::size_t kDescriptionLength = 255;

    explicit KoDbImpMlineStyle(KoDbMlineStyle* owner) : KoDbImpObject(owner) {}

    static KoDbImpMlineStyle* of(const KoDbMlineStyle* style) { return static_cast<KoDbImpMlineStyle*>(style->imp()); }

    std::uint16_t flags = 0;
    KoCmColor fillColor;
    double startAngle = 1.5707963267948966;
    double endAngle = 1.5707963267948966;
    std::u16string name;
    std::u16string longName;
    std::u16string description;
    std::vector<KoDbMlineStyleElement> elements;

    void reset();
    void setFlag(std::uint16_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    /// Stores at most `length` characters of the name, upper-cased.
    void storeName(const char16_t* text, std::size_t length);
    /// The element's place by falling offset: in front of equal offsets, or behind them.
    std::size_t placeFor(double offset, bool behindEqual) const;
};

namespace kodb {

/// Whether multilines of the style's drawing use its name; a style outside a drawing is used by nothing.
bool isMlineStyleInUse(const KoDbMlineStyle& style);
/// Whether the style and another count as the same when styles are merged: flags, fill colour, angles and every
/// element's offset, colour and linetype name. Under the duplicate-record rule 5 this style's linetype names lose
/// a leading "$n$". False when the other does not open as a style.
bool sameMlineStyle(const KoDbMlineStyle& style, KoDbObjectId otherId, int duplicateRule);
/// The name without a leading dollar sign, digits and dollar sign, when something follows them.
std::u16string stripDollarNumberPrefix(const std::u16string& name);

} // namespace kodb
