// The multiline style: its values and its ordered elements.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "entities/multilines/mline_style_imp.h"
#include "foundation/strings/ascii_case.h"

KORX_CONS_DEFINE_MEMBERS(KoDbMlineStyle, KoDbObject, .drawingVersion = KoDb::kZsfR12, .ztxName = u"MLINESTYLE",
                         .appName = u"Plexibase Classes")

namespace {

constexpr double kRightAngle = 1.5707963267948966;

// Both limits are allowed. A NaN fails both comparisons and is therefore refused as well.
bool angleInRange(double angle)
{
    return angle >= KoDbMlineStyle::kMinAngle && angle <= KoDbMlineStyle::kMaxAngle;
}

} // namespace

// Puts each value back to its default: no names, no flags, no elements, fill colour by layer, and
// both end angles at a right angle, so that the ends are square to the line.
void KoDbImpMlineStyle::reset()
{
    name.clear();
    longName.clear();
    description.clear();
    flags = 0;
    fillColor = KoCmColor();
    (void)fillColor.setColorMethod(KoCmEntityColor::kByLayer);
    startAngle = endAngle = kRightAngle;
    elements.clear();
}

// Keeps at most `length` characters, in upper case, and stops at the terminator. A null text
// leaves the name empty. "Standard" is stored as "STANDARD", so the stored name can differ in case
// from the dictionary key under which the style was filed.
void KoDbImpMlineStyle::storeName(const char16_t* text, std::size_t length)
{
    name.clear();
    for (std::size_t i = 0; text && text[i] && i < length; ++i) {
        const char16_t c = text[i];
        name.push_back(c >= u'a' && c <= u'z' ? kodb::asciiUpper(c) : koutToUpper(c));
    }
}

// Elements are kept in order of falling offset, and this finds where a new one keeps that order.
// `behindEqual` decides ties: among 0.5, 0 and -0.5, an offset of 0 gets place 1 (before its
// equal) when it is false and place 2 (behind it) when it is true.
std::size_t KoDbImpMlineStyle::placeFor(double offset, bool behindEqual) const
{
    std::size_t index = 0;
    while (index < elements.size() &&
           (behindEqual ? offset <= elements[index].offset : offset < elements[index].offset))
        ++index;
    return index;
}

// The style's values live in the imp object handed to the base class here; the methods below reach
// it through KoDbImpMlineStyle::of.
KoDbMlineStyle::KoDbMlineStyle() : KoDbObject(new KoDbImpMlineStyle(this)) {}

KoDbMlineStyle::~KoDbMlineStyle() = default;

void KoDbMlineStyle::initMlineStyle()
{
    assertWriteEnabled();
    KoDbImpMlineStyle::of(this)->reset();
}

void KoDbMlineStyle::set(const KoDbMlineStyle& source, bool checkIfReferenced)
{
    const KoDbImpMlineStyle* from = KoDbImpMlineStyle::of(&source);
    // Each element finds its place by offset, so the source's elements are merged with those this
    // style already holds. A target fresh from initMlineStyle ends up with the source's elements
    // alone.
    for (const KoDbMlineStyleElement& element : from->elements) {
        int index = 0;
        (void)addElement(index, element.offset, element.color, element.linetypeId, checkIfReferenced);
    }
    (void)setDescription(from->description.c_str());
    (void)setName(from->name.c_str());
    setShowMiters(source.showMiters());
    setStartSquareCap(source.startSquareCap());
    setStartRoundCap(source.startRoundCap());
    setStartInnerArcs(source.startInnerArcs());
    setEndSquareCap(source.endSquareCap());
    setEndRoundCap(source.endRoundCap());
    setEndInnerArcs(source.endInnerArcs());
    (void)setFillColor(from->fillColor);
    setFilled(source.filled());
    (void)setStartAngle(from->startAngle);
    (void)setEndAngle(from->endAngle);
}

// Points into the stored string, so the result must not be kept across a call that changes the
// name.
const char16_t* KoDbMlineStyle::name() const
{
    return KoDbImpMlineStyle::of(this)->name.c_str();
}

// Null means that the name fitted into kNameLength and name() gives all of it, though in upper
// case.
const char16_t* KoDbMlineStyle::longName() const
{
    const KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    return imp->longName.empty() ? nullptr : imp->longName.c_str();
}

// The short name is cut and put in upper case by storeName. The whole text, in its own case, is
// kept beside it only when it is longer than kNameLength; setting a shorter name later empties
// longName again.
Tarn::ErrorStatus KoDbMlineStyle::setName(const char16_t* name)
{
    assertWriteEnabled();
    KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    imp->storeName(name, KoDbImpMlineStyle::kNameLength);
    const std::u16string whole = name ? name : u"";
    imp->longName = whole.size() > KoDbImpMlineStyle::kNameLength ? whole : std::u16string();
    return Tarn::eOk;
}

const char16_t* KoDbMlineStyle::description() const
{
    return KoDbImpMlineStyle::of(this)->description.c_str();
}

// A null description becomes an empty one. A text that is too long is cut to kDescriptionLength,
// and the call still returns eOk.
Tarn::ErrorStatus KoDbMlineStyle::setDescription(const char16_t* description)
{
    assertWriteEnabled();
    std::u16string text = description ? description : u"";
    if (text.size() > KoDbImpMlineStyle::kDescriptionLength)
        text.resize(KoDbImpMlineStyle::kDescriptionLength);
    KoDbImpMlineStyle::of(this)->description = std::move(text);
    return Tarn::eOk;
}

KoCmColor KoDbMlineStyle::fillColor() const
{
    return KoDbImpMlineStyle::of(this)->fillColor;
}

Tarn::ErrorStatus KoDbMlineStyle::setFillColor(const KoCmColor& color)
{
    assertWriteEnabled();
    KoDbImpMlineStyle::of(this)->fillColor = color;
    return Tarn::eOk;
}

// Writes a getter and a setter for one bit of the shared `flags` word. The setter changes its own
// bit through setFlag, so a new yes-or-no property needs a bit in KoDbImpMlineStyle and one line
// below.
#define KODB_MLSTYLE_FLAG(getter, setter, bit)                                     \
    bool KoDbMlineStyle::getter() const                                            \
    {                                                                              \
        return (KoDbImpMlineStyle::of(this)->flags & KoDbImpMlineStyle::bit) != 0; \
    }                                                                              \
    void KoDbMlineStyle::setter(bool on)                                           \
    {                                                                              \
        assertWriteEnabled();                                                      \
        KoDbImpMlineStyle::of(this)->setFlag(KoDbImpMlineStyle::bit, on);          \
    }

KODB_MLSTYLE_FLAG(filled, setFilled, kFilled)
KODB_MLSTYLE_FLAG(showMiters, setShowMiters, kShowMiters)
KODB_MLSTYLE_FLAG(startSquareCap, setStartSquareCap, kStartSquareCap)
KODB_MLSTYLE_FLAG(startRoundCap, setStartRoundCap, kStartRoundCap)
KODB_MLSTYLE_FLAG(startInnerArcs, setStartInnerArcs, kStartInnerArcs)
KODB_MLSTYLE_FLAG(endSquareCap, setEndSquareCap, kEndSquareCap)
KODB_MLSTYLE_FLAG(endRoundCap, setEndRoundCap, kEndRoundCap)
KODB_MLSTYLE_FLAG(endInnerArcs, setEndInnerArcs, kEndInnerArcs)

#undef KODB_MLSTYLE_FLAG

double KoDbMlineStyle::startAngle() const
{
    return KoDbImpMlineStyle::of(this)->startAngle;
}

Tarn::ErrorStatus KoDbMlineStyle::setStartAngle(double angle)
{
    // Checked ahead of assertWriteEnabled, so a refused angle leaves the style as it was and does
    // not ask for write access.
    if (!angleInRange(angle))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpMlineStyle::of(this)->startAngle = angle;
    return Tarn::eOk;
}

double KoDbMlineStyle::endAngle() const
{
    return KoDbImpMlineStyle::of(this)->endAngle;
}

Tarn::ErrorStatus KoDbMlineStyle::setEndAngle(double angle)
{
    if (!angleInRange(angle))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpMlineStyle::of(this)->endAngle = angle;
    return Tarn::eOk;
}

int KoDbMlineStyle::numElements() const
{
    return static_cast<int>(KoDbImpMlineStyle::of(this)->elements.size());
}

Tarn::ErrorStatus KoDbMlineStyle::getElementAt(int index, double& offset, KoCmColor& color,
                                               KoDbObjectId& linetypeId) const
{
    const KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    // A bad index also resets the three outputs, so a caller that ignores the status does not go
    // on with values from an earlier call.
    if (index < 0 || index >= numElements()) {
        offset = 0.0;
        color = KoCmColor();
        linetypeId = KoDbObjectId::kNull;
        return Tarn::eInvalidInput;
    }
    const KoDbMlineStyleElement& element = imp->elements[static_cast<std::size_t>(index)];
    offset = element.offset;
    color = element.color;
    linetypeId = element.linetypeId;
    return Tarn::eOk;
}

// `index` is output only: the offset alone decides the place, and a new element goes in front of
// others with the same offset. Adding 0 to a style with 0.5 and -0.5 returns 1 and moves -0.5 from
// 1 to 2, so indexes that a caller noted earlier may no longer hold.
Tarn::ErrorStatus KoDbMlineStyle::addElement(int& index, double offset, const KoCmColor& color, KoDbObjectId linetypeId,
                                             bool checkIfReferenced)
{
    if (checkIfReferenced && kodb::isMlineStyleInUse(*this))
        return Tarn::eObjectIsReferenced;
    // The element count is filed in one byte: a style never holds more than it can carry.
    if (numElements() >= kMaxElements)
        return Tarn::eOutOfRange;
    assertWriteEnabled();
    KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    const std::size_t place = imp->placeFor(offset, false);
    imp->elements.insert(imp->elements.begin() + static_cast<std::ptrdiff_t>(place),
                         KoDbMlineStyleElement{linetypeId, color, offset});
    index = static_cast<int>(place);
    return Tarn::eOk;
}

// `index` goes in as the element to change and comes back as its place afterwards. With offsets 1,
// 0 and -1, giving element 0 the offset -0.5 yields 0, -0.5, -1 and sets `index` to 1.
Tarn::ErrorStatus KoDbMlineStyle::setElement(int& index, double offset, const KoCmColor& color, KoDbObjectId linetypeId)
{
    if (index < 0 || index >= numElements())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    KoDbMlineStyleElement element = imp->elements[static_cast<std::size_t>(index)];
    // An exact comparison: with the same offset the element stays where it is, even among others
    // of equal offset.
    const bool moved = element.offset != offset;
    element = KoDbMlineStyleElement{linetypeId, color, offset};
    if (!moved) {
        imp->elements[static_cast<std::size_t>(index)] = element;
        return Tarn::eOk;
    }
    // The old entry has to go before the search, or it would be counted too: in the example of 1,
    // 0, -1 the place would come out as 2 instead of 1. `element` is a copy and so outlives the
    // erase.
    imp->elements.erase(imp->elements.begin() + index);
    const std::size_t place = imp->placeFor(offset, true);
    imp->elements.insert(imp->elements.begin() + static_cast<std::ptrdiff_t>(place), element);
    index = static_cast<int>(place);
    return Tarn::eOk;
}

// A style in use is refused before the index is looked at, so eObjectIsReferenced can come back
// for a bad index too. Taking an element out keeps the falling order, and those behind it move
// down by one.
Tarn::ErrorStatus KoDbMlineStyle::removeElementAt(int index)
{
    if (kodb::isMlineStyleInUse(*this))
        return Tarn::eObjectIsReferenced;
    if (index < 0 || index >= numElements())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(this);
    imp->elements.erase(imp->elements.begin() + index);
    return Tarn::eOk;
}
