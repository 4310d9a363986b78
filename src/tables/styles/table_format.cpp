/*
 * Stores the formatting of a table cell and works out which values it inherits. A KoTableFormat
 * holds an optional record: reads without one use shared defaults, and writes make one through
 * formatData. Getters ask resolve for the format that overrides a property. Setters compare the
 * new value with the inherited one, keep it in the record and mark an override when the two differ
 * and the format has parents. changeMask gathers what was written until resetChangeMask. Copying
 * either takes the masks as they are or goes through the setters, which work the overrides out
 * anew.
 */
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/tables/styles/table_format.h>

#include "tables/styles/table_format_imp.h"

#include <cmath>

KORX_CONS_DEFINE_MEMBERS(KoTableFormat, KoRxObject)

namespace kodb {

bool nearlyEqual(double a, double b)
{
    const double difference = a - b;
    return difference > -1e-6 && difference < 1e-6;
}

KoCmColor colorOfMethod(KoCmEntityColor::ColorMethod method)
{
    KoCmColor color;
    (void)color.setColorMethod(method);
    return color;
}

// Splits a mask into its set bits, lowest first: 0x14 gives 0x4 and 0x10. All 32 bits are scanned
// only if something above the low 16 is set.
std::vector<std::uint32_t> singleBits(std::uint32_t mask)
{
    std::vector<std::uint32_t> bits;
    const int width = mask > 65535 ? 32 : 16;
    for (int bit = 0; bit < width; ++bit)
        if ((mask & (1u << bit)) != 0)
            bits.push_back(1u << bit);
    return bits;
}

} // namespace kodb

using kodb::nearlyEqual;

namespace {

// Data type and format are one property: asking about either means both.
std::uint32_t widened(std::uint32_t property)
{
    // Either bit brings in the other: 1 and 2 both become 3, while 0x10 stays as it is. Storing
    // and looking up must widen alike, or the pair could come apart.
    return (property & 3u) != 0 ? property | 3u : property;
}

// The properties kept as bits in the record's switches; getProperty answers false for a property
// outside this set.
constexpr std::uint32_t kSwitches = KoDb::kCellPropAutoScale | KoDb::kCellPropMergeAll | KoDb::kCellPropFlowDirBtoT;

} // namespace

// The content format

KoContentFormat::KoContentFormat() : color(kodb::colorOfMethod(KoCmEntityColor::kByBlock)) {}

// Expects a single property bit: several at once fall to the default case and give false. A data
// type is the same only if its unit matches too, and format texts compare without regard to case.
bool KoContentFormat::isSamePropertyAs(std::uint32_t property, const KoContentFormat* other) const
{
    if (!other)
        return false;
    switch (property) {
    case KoDb::kCellPropDataType: return dataType == other->dataType && unitType == other->unitType;
    case KoDb::kCellPropDataFormat: return format.compareNoCase(other->format) == 0;
    case KoDb::kCellPropRotation: return nearlyEqual(rotation, other->rotation);
    case KoDb::kCellPropScale: return nearlyEqual(scale, other->scale);
    case KoDb::kCellPropAlignment: return alignment == other->alignment;
    case KoDb::kCellPropContentColor: return color == other->color;
    case KoDb::kCellPropTextStyle: return textStyle == other->textStyle;
    case KoDb::kCellPropTextHeight: return nearlyEqual(textHeight, other->textHeight);
    case KoDb::kCellPropAutoScale:
        return (switches & KoDb::kCellPropAutoScale) == (other->switches & KoDb::kCellPropAutoScale);
    default: return false;
    }
}

// Adds override bits and takes none away, so a property that equals the other's keeps the mark it
// had. A bit that the comparison does not know counts as different and is marked.
Tarn::ErrorStatus KoContentFormat::markDifferences(std::uint32_t mask, const KoContentFormat* other)
{
    if (!other)
        return Tarn::eInvalidInput;
    for (const std::uint32_t bit : kodb::singleBits(mask))
        if (!isSamePropertyAs(bit, other))
            overrideMask |= bit;
    return Tarn::eOk;
}

// The record

KoTableFormatData::KoTableFormatData() : backgroundColor(kodb::colorOfMethod(KoCmEntityColor::kNone)) {}

// The members start at their defaults and the assignment makes the deep copy, so the copying rules
// stand in one place.
KoTableFormatData::KoTableFormatData(const KoTableFormatData& other)
{
    *this = other;
}

KoTableFormatData& KoTableFormatData::operator=(const KoTableFormatData& other)
{
    // Without this test gridFormats.clear() would empty the very map that the loop then reads.
    if (this == &other)
        return *this;
    overrideMask = other.overrideMask;
    gridTypes = other.gridTypes;
    switches = other.switches;
    backgroundColor = other.backgroundColor;
    contentLayout = other.contentLayout;
    content = other.content;
    // Margins and grids are copied as objects, not as pointers, so that a later write to one
    // record does not show in the other.
    margins = other.margins ? std::make_unique<KoCellMargin>(*other.margins) : nullptr;
    gridFormats.clear();
    // Each grid below is a new object made for this record, so none is borrowed. The loop
    // dereferences the pointers without a test: the map must hold no null grid.
    gridBorrowed = 0;
    for (const auto& [type, grid] : other.gridFormats)
        gridFormats[type] = std::make_shared<KoGridFormat>(*grid);
    changeMask = other.changeMask;
    return *this;
}

KoTableFormatData::~KoTableFormatData() = default;

// The format

const KoTableFormatData& KoTableFormat::defaultFormatData()
{
    // One record, built at the first call, serves all formats that have none. It is const because
    // a write to it would show in all of them.
    static const KoTableFormatData defaults;
    return defaults;
}

KoTableFormat::KoTableFormat() = default;

KoTableFormat::~KoTableFormat() = default;

// Makes the record on first use. Code that just reads should go through dataOrDefault, which
// leaves a format without a record as it is.
KoTableFormatData& KoTableFormat::formatData()
{
    if (!mData)
        mData = std::make_unique<KoTableFormatData>();
    return *mData;
}

// Takes over the whole record, with grid formats, override mask and change mask, and compares
// nothing with the parents, which stay as they are. A source without a record leaves this format
// without one.
void KoTableFormat::copyDataFrom(const KoTableFormat& source)
{
    mData = source.mData ? std::make_unique<KoTableFormatData>(*source.mData) : nullptr;
}

std::uint32_t KoTableFormat::overrideMask() const
{
    return dataOrDefault().overrideMask;
}

std::uint32_t KoTableFormat::changeMask() const
{
    return dataOrDefault().changeMask;
}

void KoTableFormat::resetChangeMask()
{
    if (!mData)
        return;
    mData->changeMask = 0;
    // Grid formats have change masks of their own; clearing the record's alone would leave their
    // changes standing.
    for (auto& [type, grid] : mData->gridFormats)
        grid->changeMask = 0;
}

// Finds the format that supplies a property, by handing formatThatSets a test of each format's own
// override bits. The getters dereference the result at once, so it must not be null even when no
// format overrides the property.
const KoTableFormat* KoTableFormat::resolve(std::uint32_t property) const
{
    const std::uint32_t bit = widened(property);
    return kodb::formatThatSets(
        this, [bit](const KoTableFormat& format) { return (format.dataOrDefault().overrideMask & bit) != 0; });
}

// The common path of the single-value setters: same tells whether the value in force already
// equals the new one, store writes the new one to the record. The value is stored and marked as
// changed even if it turns out to be no override.
template <typename Same, typename Store>
Tarn::ErrorStatus KoTableFormat::setValue(std::uint32_t property, Same same, Store store)
{
    const std::uint32_t bit = widened(property);
    // The format's own override goes first, so that same sees the inherited value and not one set
    // here earlier. With a parent height of 0.18 and an own one of 0.25, setting 0.18 finds no
    // difference and leaves the height inherited; setting 0.3 marks it again.
    if (mData)
        mData->overrideMask &= ~bit;
    // Has to run before store, since resolve may end at this very format and the new value would
    // then be compared with itself.
    const bool differs = !same();
    KoTableFormatData& data = formatData();
    // Without parents there is nothing to override: the value is kept and the bit stays clear.
    if (differs && !mParents.empty())
        data.overrideMask |= bit;
    store(data);
    data.changeMask |= bit;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoTableFormat::copyFrom(const KoRxObject* other)
{
    const KoTableFormat* source = KoTableFormat::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    return copyFrom(source, 0);
}

// Replaces the contents and keeps the parents. With kCopyThroughSetters and parents, values are
// set one by one so that the override bits fit this format's own parents. The setters' answers are
// ignored there: a value they refuse, such as a null text style, is left out and the copy goes on.
Tarn::ErrorStatus KoTableFormat::copyFrom(const KoTableFormat* source, std::uint32_t options)
{
    if (!source)
        return Tarn::eInvalidInput;
    // The test for self must come before the reset, which would destroy the record about to be
    // read. kCopySkip leaves this format untouched and still answers eOk.
    if (source == this || (options & kCopySkip) != 0)
        return Tarn::eOk;
    mData.reset();
    if (!source->mData)
        return Tarn::eOk;
    const KoTableFormatData& from = *source->mData;
    // Without parents the setters would mark no overrides, so the source's masks are taken
    // directly in that case too.
    if ((options & kCopyThroughSetters) == 0 || mParents.empty()) {
        KoTableFormatData& data = formatData();
        data.overrideMask = from.overrideMask;
        data.switches = from.switches;
        data.backgroundColor = from.backgroundColor;
        data.contentLayout = from.contentLayout;
        data.content = from.content;
        data.changeMask = from.changeMask;
        data.margins = from.margins ? std::make_unique<KoCellMargin>(*from.margins) : nullptr;
        // The grid formats are not part of the assignments above; copyGridFormats brings them over
        // under the same options.
        return copyGridFormats(source, options);
    }
    // Through the setters only what differs from the inherited values becomes an override.
    const KoContentFormat& content = from.content;
    (void)setRotation(content.rotation);
    (void)setScale(content.scale);
    (void)setAlignment(content.alignment);
    (void)setColor(content.color);
    (void)setContentLayout(from.contentLayout);
    (void)setTextStyle(content.textStyle);
    (void)setTextHeight(content.textHeight);
    (void)setDataType(content.dataType, content.unitType);
    (void)setFormat(content.format.kwszPtr());
    (void)setBackgroundColor(from.backgroundColor);
    // The switches are the record's: the content format's own word would undo merge-all and flow direction.
    for (const std::uint32_t bit : {KoDb::kCellPropAutoScale, KoDb::kCellPropMergeAll, KoDb::kCellPropFlowDirBtoT})
        (void)setProperty(bit, (from.switches & bit) != 0);
    if (from.margins) {
        // The margin kinds are single bits in the order of the values: index 0 is kind 1, index 5
        // is kind 32.
        for (int index = 0; index < 6; ++index)
            (void)setMargin(1u << index, from.margins->values[index]);
    } else if (mData) {
        // No margins in the source stand for the default ones, so none are kept here either.
        mData->margins.reset();
    }
    return copyGridFormats(source, options);
}

Tarn::ErrorStatus KoTableFormat::getDataTypeAndFormat(KoValue::DataType* dataType, KoValue::UnitType* unitType,
                                                      KoString* format) const
{
    if (!dataType && !unitType && !format)
        return Tarn::eInvalidInput;
    // One lookup serves all three values, because type and format share their override and so come
    // from the same format.
    const KoContentFormat& content = resolve(KoDb::kCellPropDataType)->dataOrDefault().content;
    if (dataType)
        *dataType = content.dataType;
    if (unitType)
        *unitType = content.unitType;
    if (format)
        *format = content.format;
    return Tarn::eOk;
}

// Does for three values what setValue does for one. A null argument leaves what the record holds,
// which in a record just made is the default and not the inherited value.
Tarn::ErrorStatus KoTableFormat::setDataTypeAndFormat(const KoValue::DataType* dataType,
                                                      const KoValue::UnitType* unitType, const char16_t* format)
{
    const bool typeGiven = dataType || unitType;
    if (!typeGiven && !format)
        return Tarn::eInvalidInput;
    constexpr std::uint32_t bits = KoDb::kCellPropDataType | KoDb::kCellPropDataFormat;
    if (mData)
        mData->overrideMask &= ~bits;
    KoValue::DataType inheritedType = KoValue::kTypeGeneral;
    KoValue::UnitType inheritedUnit = KoValue::kUnitNone;
    KoString inheritedFormat;
    // Copied before anything is stored, as resolve may end at this format, whose record is about
    // to change.
    if (!mParents.empty()) {
        const KoContentFormat& typeSource = resolve(KoDb::kCellPropDataType)->dataOrDefault().content;
        inheritedType = typeSource.dataType;
        inheritedUnit = typeSource.unitType;
        inheritedFormat = resolve(KoDb::kCellPropDataFormat)->dataOrDefault().content.format;
    }
    KoTableFormatData& data = formatData();
    if (dataType)
        data.content.dataType = *dataType;
    if (unitType)
        data.content.unitType = *unitType;
    if (format)
        data.content.format = format;
    // One difference among the three marks both bits: a new format text with the parent's type and
    // unit still overrides type and format together.
    if (!mParents.empty() && (data.content.dataType != inheritedType || data.content.unitType != inheritedUnit ||
                              data.content.format.compareNoCase(inheritedFormat) != 0))
        data.overrideMask |= bits;
    data.changeMask |= bits;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoTableFormat::getDataType(KoValue::DataType& dataType, KoValue::UnitType& unitType) const
{
    return getDataTypeAndFormat(&dataType, &unitType, nullptr);
}

Tarn::ErrorStatus KoTableFormat::setDataType(KoValue::DataType dataType, KoValue::UnitType unitType)
{
    return setDataTypeAndFormat(&dataType, &unitType, nullptr);
}

// Gives this format's own text without looking at the parents, unlike the overload that fills a
// KoString. The text belongs to the record, so setting the format or copying over this object ends
// the pointer.
const char16_t* KoTableFormat::format() const
{
    return mData ? mData->content.format.kwszPtr() : u"";
}

Tarn::ErrorStatus KoTableFormat::format(KoString& format) const
{
    format = resolve(KoDb::kCellPropDataFormat)->dataOrDefault().content.format;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoTableFormat::setFormat(const char16_t* format)
{
    if (!format)
        return Tarn::eInvalidInput;
    return setDataTypeAndFormat(nullptr, nullptr, format);
}

double KoTableFormat::rotation() const
{
    return resolve(KoDb::kCellPropRotation)->dataOrDefault().content.rotation;
}

Tarn::ErrorStatus KoTableFormat::setRotation(double rotation)
{
    return setValue(
        KoDb::kCellPropRotation, [&] { return nearlyEqual(this->rotation(), rotation); },
        [&](KoTableFormatData& data) { data.content.rotation = rotation; });
}

double KoTableFormat::scale() const
{
    return resolve(KoDb::kCellPropScale)->dataOrDefault().content.scale;
}

Tarn::ErrorStatus KoTableFormat::setScale(double scale)
{
    // Input is checked before setValue, which begins by dropping the override: a refused value
    // must leave the format as it was.
    if (scale == 0.0)
        return Tarn::eInvalidInput;
    return setValue(
        KoDb::kCellPropScale, [&] { return nearlyEqual(this->scale(), scale); },
        [&](KoTableFormatData& data) { data.content.scale = scale; });
}

bool KoTableFormat::isAutoScale() const
{
    return getProperty(KoDb::kCellPropAutoScale);
}

Tarn::ErrorStatus KoTableFormat::setAutoScale(bool autoScale)
{
    return setProperty(KoDb::kCellPropAutoScale, autoScale);
}

KoDb::CellAlignment KoTableFormat::alignment() const
{
    return static_cast<KoDb::CellAlignment>(resolve(KoDb::kCellPropAlignment)->dataOrDefault().content.alignment);
}

Tarn::ErrorStatus KoTableFormat::setAlignment(std::int32_t alignment)
{
    // Both ends are allowed, and so is each integer between them.
    if (alignment < KoDb::kTopLeft || alignment > KoDb::kBottomRight)
        return Tarn::eInvalidInput;
    return setValue(
        KoDb::kCellPropAlignment, [&] { return this->alignment() == alignment; },
        [&](KoTableFormatData& data) { data.content.alignment = alignment; });
}

KoCmColor KoTableFormat::color() const
{
    return resolve(KoDb::kCellPropContentColor)->dataOrDefault().content.color;
}

Tarn::ErrorStatus KoTableFormat::setColor(const KoCmColor& color)
{
    return setValue(
        KoDb::kCellPropContentColor, [&] { return this->color() == color; },
        [&](KoTableFormatData& data) { data.content.color = color; });
}

KoCmColor KoTableFormat::backgroundColor() const
{
    return resolve(KoDb::kCellPropBackgroundColor)->dataOrDefault().backgroundColor;
}

Tarn::ErrorStatus KoTableFormat::setBackgroundColor(const KoCmColor& color)
{
    return setValue(
        KoDb::kCellPropBackgroundColor, [&] { return backgroundColor() == color; },
        [&](KoTableFormatData& data) { data.backgroundColor = color; });
}

KoDb::CellContentLayout KoTableFormat::contentLayout() const
{
    return static_cast<KoDb::CellContentLayout>(resolve(KoDb::kCellPropContentLayout)->dataOrDefault().contentLayout);
}

Tarn::ErrorStatus KoTableFormat::setContentLayout(std::int32_t layout)
{
    return setValue(
        KoDb::kCellPropContentLayout, [&] { return contentLayout() == layout; },
        [&](KoTableFormatData& data) { data.contentLayout = layout; });
}

KoDb::FlowDirection KoTableFormat::flowDirection() const
{
    return getProperty(KoDb::kCellPropFlowDirBtoT) ? KoDb::kBtoT : KoDb::kTtoB;
}

Tarn::ErrorStatus KoTableFormat::setFlowDirection(std::int32_t direction)
{
    // Any value other than kBtoT clears the switch and reads back as kTtoB.
    return setProperty(KoDb::kCellPropFlowDirBtoT, direction == KoDb::kBtoT);
}

bool KoTableFormat::isMergeAllEnabled() const
{
    return getProperty(KoDb::kCellPropMergeAll);
}

Tarn::ErrorStatus KoTableFormat::enableMergeAll(bool enable)
{
    return setProperty(KoDb::kCellPropMergeAll, enable);
}

KoDbObjectId KoTableFormat::textStyle() const
{
    return resolve(KoDb::kCellPropTextStyle)->dataOrDefault().content.textStyle;
}

Tarn::ErrorStatus KoTableFormat::setTextStyle(const KoDbObjectId& id)
{
    // A null id does not mean "inherit again"; for that the override is dropped with setOverride.
    if (id.isNull())
        return Tarn::eInvalidInput;
    return setValue(
        KoDb::kCellPropTextStyle, [&] { return textStyle() == id; },
        [&](KoTableFormatData& data) { data.content.textStyle = id; });
}

double KoTableFormat::textHeight() const
{
    return resolve(KoDb::kCellPropTextHeight)->ownTextHeight();
}

double KoTableFormat::ownTextHeight() const
{
    return dataOrDefault().content.textHeight;
}

Tarn::ErrorStatus KoTableFormat::setTextHeight(double height)
{
    // Written as a negated comparison so that NaN is refused along with 0 and negative heights;
    // height <= 0.0 would let it pass.
    if (!(height > 0.0))
        return Tarn::eInvalidInput;
    return setValue(
        KoDb::kCellPropTextHeight, [&] { return nearlyEqual(textHeight(), height); },
        [&](KoTableFormatData& data) { data.content.textHeight = height; });
}

bool KoTableFormat::getProperty(std::uint32_t property) const
{
    if ((property & kSwitches) == 0)
        return false;
    // Meant for one switch at a time: with several bits, a single one that is on would give true.
    return (resolve(property)->dataOrDefault().switches & property) != 0;
}

// Follows setValue for one switch bit. If the parent has merge-all on and this format has no
// record, enableMergeAll(false) reads true, sees a difference and makes a record with the override
// set and the switch clear; from then on the format reads false.
Tarn::ErrorStatus KoTableFormat::setProperty(std::uint32_t property, bool on)
{
    if (mData)
        mData->overrideMask &= ~property;
    const bool differs = getProperty(property) != on;
    const bool overrides = differs && !mParents.empty();
    // Clearing a switch of a format without a record changes nothing it holds.
    if (!on && !mData && !overrides)
        return Tarn::eOk;
    KoTableFormatData& data = formatData();
    if (overrides)
        data.overrideMask |= property;
    if (on)
        data.switches |= property;
    else
        data.switches &= ~property;
    data.changeMask |= property;
    return Tarn::eOk;
}

// Replaces the mask as given, without comparing values. A mask of 0 makes no record, since there
// is nothing to clear in a format without one.
Tarn::ErrorStatus KoTableFormat::setOverrideMask(std::uint32_t mask)
{
    mask = widened(mask);
    if (mask == 0) {
        if (mData)
            mData->overrideMask = 0;
        return Tarn::eOk;
    }
    formatData().overrideMask = mask;
    return Tarn::eOk;
}

// Changes the given bits and leaves the others. Because of the widening, dropping the data type's
// override drops the format's as well. The values stay in the record, so turning an override back
// on brings the stored value into force again.
Tarn::ErrorStatus KoTableFormat::setOverride(std::uint32_t mask, bool on)
{
    mask = widened(mask);
    if (on)
        formatData().overrideMask |= mask;
    else if (mData)
        mData->overrideMask &= ~mask;
    return Tarn::eOk;
}

// Translates old flags into property bits and drops those it has no test for: 0x21 gives alignment
// and text height.
std::uint32_t KoTableFormat::overridesFromOldFlags(std::uint32_t flags)
{
    std::uint32_t bits = 0;
    if (flags & 1u)
        bits |= KoDb::kCellPropAlignment;
    // Flags 2 and 4 both lead to the background color, so either one is enough.
    if (flags & 6u)
        bits |= KoDb::kCellPropBackgroundColor;
    if (flags & 8u)
        bits |= KoDb::kCellPropContentColor;
    if (flags & 16u)
        bits |= KoDb::kCellPropTextStyle;
    if (flags & 32u)
        bits |= KoDb::kCellPropTextHeight;
    // One old flag yields both bits, in keeping with the rule that type and format go together.
    if (flags & 0x40000u)
        bits |= KoDb::kCellPropDataType | KoDb::kCellPropDataFormat;
    return bits;
}

Tarn::ErrorStatus KoTableFormat::setOverridesFromOldFlags(std::uint32_t flags)
{
    const std::uint32_t bits = overridesFromOldFlags(flags);
    KoTableFormatData& data = formatData();
    // Bits inside kCellPropContentMask go to the content format's mask and the rest to the
    // record's. Both masks are replaced, not added to.
    data.overrideMask = bits & ~std::uint32_t(KoDb::kCellPropContentMask);
    data.content.overrideMask = bits & KoDb::kCellPropContentMask;
    return Tarn::eOk;
}

// Compares what the two formats hold themselves, not what they inherit: the records are read
// without resolve, and a missing one counts as the defaults. Two formats that show the same value
// through their parents can therefore differ here.
bool KoTableFormat::isSamePropertyAs(std::uint32_t property, const KoTableFormat* other) const
{
    if (!other)
        return false;
    const KoTableFormatData& mine = dataOrDefault();
    const KoTableFormatData& theirs = other->dataOrDefault();
    switch (property) {
    case KoDb::kCellPropDataType:
    case KoDb::kCellPropDataFormat:
    case KoDb::kCellPropRotation:
    case KoDb::kCellPropScale:
    case KoDb::kCellPropAlignment:
    case KoDb::kCellPropContentColor:
    case KoDb::kCellPropTextStyle:
    case KoDb::kCellPropTextHeight:
    case KoDb::kCellPropAutoScale: return mine.content.isSamePropertyAs(property, &theirs.content);
    case KoDb::kCellPropBackgroundColor: return mine.backgroundColor == theirs.backgroundColor;
    case KoDb::kCellPropContentLayout: return mine.contentLayout == theirs.contentLayout;
    case KoDb::kCellPropMergeAll:
    case KoDb::kCellPropFlowDirBtoT: return (mine.switches & property) == (theirs.switches & property);
    case KoDb::kCellPropMarginLeft:
    case KoDb::kCellPropMarginTop:
    case KoDb::kCellPropMarginRight:
    case KoDb::kCellPropMarginBottom:
    case KoDb::kCellPropMarginHorzSpacing:
    case KoDb::kCellPropMarginVertSpacing: {
        const std::uint32_t kind = kodb::marginKindOfProperty(property);
        // Missing margins stand for the default ones, so a record without margins equals one that
        // holds the default values itself.
        const KoCellMargin& a = mine.margins ? *mine.margins : defaultCellMargin();
        const KoCellMargin& b = theirs.margins ? *theirs.margins : defaultCellMargin();
        return nearlyEqual(a.margin(kind), b.margin(kind));
    }
    // An unlisted property, or several bits at once, counts as not the same.
    default: return false;
    }
}
