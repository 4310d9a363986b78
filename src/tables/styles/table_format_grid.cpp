/*
 * Holds the margin and grid line settings of a table format and answers what applies once parent
 * formats are considered. Getters first find the format that sets a property, through resolve or
 * resolveGrid, and then read its value or a shared default. Setters write to this format's own
 * data, note the change and keep the override masks that the lookup relies on. Grid formats sit in
 * a map keyed by grid type, and ownGrid creates missing entries and keeps gridTypes in step.
 * Setters split a mask into single types, while getters use the type they are given as the key.
 */
#include <kodb/tables/styles/table_format.h>

#include "tables/styles/table_format_imp.h"

using kodb::nearlyEqual;

namespace {

// Margin kinds by index, with the property bit of each.
constexpr std::uint32_t kMarginProperties[6] = {
    KoDb::kCellPropMarginTop,   KoDb::kCellPropMarginLeft,        KoDb::kCellPropMarginBottom,
    KoDb::kCellPropMarginRight, KoDb::kCellPropMarginHorzSpacing, KoDb::kCellPropMarginVertSpacing,
};

// The grid types that markGridOverrides walks, combined there with every property in the table
// below.
constexpr std::uint32_t kGridTypes[6] = {KoDb::kHorzTop,  KoDb::kHorzInside, KoDb::kHorzBottom,
                                         KoDb::kVertLeft, KoDb::kVertInside, KoDb::kVertRight};
constexpr std::uint32_t kGridProperties[6] = {KoDb::kGridPropLineStyle,  KoDb::kGridPropLineWeight,
                                              KoDb::kGridPropLinetype,   KoDb::kGridPropColor,
                                              KoDb::kGridPropVisibility, KoDb::kGridPropDoubleLineSpacing};

// Compares one property at a time. A mask of two properties matches no case and gives false, even
// for equal grids. The spacing is compared with a tolerance, the others exactly.
bool sameGridProperty(std::uint32_t property, const KoGridFormat& a, const KoGridFormat& b)
{
    switch (property) {
    case KoDb::kGridPropLineStyle: return a.lineStyle == b.lineStyle;
    case KoDb::kGridPropLineWeight: return a.lineWeight == b.lineWeight;
    case KoDb::kGridPropLinetype: return a.linetype == b.linetype;
    case KoDb::kGridPropColor: return a.color == b.color;
    case KoDb::kGridPropVisibility: return a.visibility == b.visibility;
    case KoDb::kGridPropDoubleLineSpacing: return nearlyEqual(a.doubleLineSpacing, b.doubleLineSpacing);
    default: return false;
    }
}

} // namespace

namespace kodb {

// Kinds are single bits and the table goes by bit position: kind 4 has index 2, which gives the
// bottom margin's property. A kind that indexOf does not know ends up at index 0, the top margin.
std::uint32_t propertyOfMarginKind(std::uint32_t kind)
{
    return kMarginProperties[KoCellMargin::indexOf(kind)];
}

// The inverse of propertyOfMarginKind: the property found at index 2 gives 1u << 2, which is 4. A
// property that is no margin property gives the top margin's kind.
std::uint32_t marginKindOfProperty(std::uint32_t property)
{
    for (int index = 0; index < 6; ++index)
        if (kMarginProperties[index] == property)
            return 1u << index;
    return KoDb::kCellMarginTop;
}

} // namespace kodb

// Accepts exactly one of the bits 1, 2, 4, 8, 16 and 32, giving 0 to 5. Anything else, such as 0
// or the combination 3, gives 0, so the result can always index the six margins.
int KoCellMargin::indexOf(std::uint32_t kind)
{
    for (int index = 0; index < 6; ++index)
        if (kind == (1u << index))
            return index;
    return 0;
}

// A grid starts out with its colour by block, both when ownGrid creates it and in the shared
// default.
KoGridFormat::KoGridFormat() : color(kodb::colorOfMethod(KoCmEntityColor::kByBlock)) {}

// One object is built on first use and shared by all formats, so the reference stays valid and
// margin() can return from it without allocating data.
const KoCellMargin& KoTableFormat::defaultCellMargin()
{
    static const KoCellMargin defaults;
    return defaults;
}

const KoGridFormat& KoTableFormat::defaultGridFormat()
{
    static const KoGridFormat defaults;
    return defaults;
}

// Margins

double KoTableFormat::margin(std::uint32_t kind) const
{
    // The format found may be this one or another, and it may have no data or no margins of its
    // own. Both cases lead to the default margins.
    const KoTableFormat* format = resolve(kodb::propertyOfMarginKind(kind));
    const KoTableFormatData* data = format->data();
    const KoCellMargin& margins = data && data->margins ? *data->margins : defaultCellMargin();
    return margins.margin(kind);
}

// Works in two passes: the first settles overrides against the margins still in force, the second
// stores the value. Storing earlier would make the comparison see the new number.
Tarn::ErrorStatus KoTableFormat::setMargin(std::uint32_t kinds, double value)
{
    const std::vector<std::uint32_t> bits = kodb::singleBits(kinds);
    for (const std::uint32_t kind : bits) {
        const std::uint32_t property = kodb::propertyOfMarginKind(kind);
        // This format's own override is dropped before margin() looks the property up, so the
        // comparison does not rest on a bit left by an earlier call.
        if (mData)
            mData->overrideMask &= ~property;
        // If margin(kind) gives 1.5, setting 1.5 leaves the override clear, while setting 2.0
        // marks it when the format has parents. Without parents the bit stays clear in either
        // case.
        const bool differs = !nearlyEqual(margin(kind), value);
        KoTableFormatData& data = formatData();
        if (differs && !mParents.empty())
            data.overrideMask |= property;
        data.changeMask |= property;
    }
    // With no kind named there is nothing to store, and returning here avoids creating a margin
    // object for it.
    if (bits.empty())
        return Tarn::eOk;
    KoTableFormatData& data = formatData();
    // The new object starts from KoCellMargin's defaults, so the margins not named in kinds hold
    // default numbers, not those of a parent.
    if (!data.margins)
        data.margins = std::make_unique<KoCellMargin>();
    for (const std::uint32_t kind : bits)
        data.margins->values[KoCellMargin::indexOf(kind)] = value;
    return Tarn::eOk;
}

// Grid lines

const KoGridFormat& KoTableFormat::gridOrDefault(std::uint32_t type) const
{
    // Looks at this format alone and does not follow parents; callers that want the value in force
    // go through resolveGrid first. It never creates an entry, so reading leaves the format
    // unchanged.
    if (mData)
        if (const auto found = mData->gridFormats.find(type); found != mData->gridFormats.end())
            return *found->second;
    return defaultGridFormat();
}

// The way to a writable grid: creates the entry if it is missing and marks its type as present,
// without which the filing code would skip it. An existing object is returned as it is, with its
// borrowed bit untouched.
KoGridFormat& KoTableFormat::ownGrid(std::uint32_t type)
{
    KoTableFormatData& data = formatData();
    std::shared_ptr<KoGridFormat>& grid = data.gridFormats[type];
    if (!grid) {
        grid = std::make_shared<KoGridFormat>();
        data.gridBorrowed &= ~type;
    }
    data.gridTypes |= type;
    return *grid;
}

// Hands the search to formatThatSets, with isGridOverridden as the test for a format that sets the
// property. The getters dereference the result without a check, so the search must return a format
// even when none overrides the property.
const KoTableFormat* KoTableFormat::resolveGrid(std::uint32_t property, std::uint32_t type) const
{
    return kodb::formatThatSets(
        this, [property, type](const KoTableFormat& format) { return format.isGridOverridden(property, type); });
}

// Shared body of the grid setters: store assigns the one member that property stands for, and the
// two must match, or the masks would describe a different member. Types with no single bit change
// nothing and still return eOk.
template <typename Store>
Tarn::ErrorStatus KoTableFormat::setGrid(std::uint32_t types, std::uint32_t property, Store store)
{
    for (const std::uint32_t type : kodb::singleBits(types)) {
        KoGridFormat& grid = ownGrid(type);
        // On a format with parents every grid setting counts as an override.
        if (mParents.empty())
            grid.overrideMask &= ~property;
        else
            grid.overrideMask |= property;
        store(grid);
        grid.changeMask |= property;
    }
    return Tarn::eOk;
}

// The type serves as a map key and is not split, so pass a single grid type. A combined mask would
// be looked up as a key of its own and normally end in the default.
std::int32_t KoTableFormat::gridLineStyle(std::uint32_t type) const
{
    return resolveGrid(KoDb::kGridPropLineStyle, type)->gridOrDefault(type).lineStyle;
}

Tarn::ErrorStatus KoTableFormat::setGridLineStyle(std::uint32_t types, std::int32_t style)
{
    return setGrid(types, KoDb::kGridPropLineStyle, [&](KoGridFormat& grid) { grid.lineStyle = style; });
}

// Each property is resolved separately, so one grid line may take its weight from this format and
// its colour from a parent.
std::int32_t KoTableFormat::gridLineWeight(std::uint32_t type) const
{
    return resolveGrid(KoDb::kGridPropLineWeight, type)->gridOrDefault(type).lineWeight;
}

Tarn::ErrorStatus KoTableFormat::setGridLineWeight(std::uint32_t types, std::int32_t weight)
{
    return setGrid(types, KoDb::kGridPropLineWeight, [&](KoGridFormat& grid) { grid.lineWeight = weight; });
}

KoDbObjectId KoTableFormat::gridLinetype(std::uint32_t type) const
{
    return resolveGrid(KoDb::kGridPropLinetype, type)->gridOrDefault(type).linetype;
}

Tarn::ErrorStatus KoTableFormat::setGridLinetype(std::uint32_t types, const KoDbObjectId& linetype)
{
    return setGrid(types, KoDb::kGridPropLinetype, [&](KoGridFormat& grid) { grid.linetype = linetype; });
}

KoCmColor KoTableFormat::gridColor(std::uint32_t type) const
{
    return resolveGrid(KoDb::kGridPropColor, type)->gridOrDefault(type).color;
}

Tarn::ErrorStatus KoTableFormat::setGridColor(std::uint32_t types, const KoCmColor& color)
{
    return setGrid(types, KoDb::kGridPropColor, [&](KoGridFormat& grid) { grid.color = color; });
}

std::int32_t KoTableFormat::gridVisibility(std::uint32_t type) const
{
    return resolveGrid(KoDb::kGridPropVisibility, type)->gridOrDefault(type).visibility;
}

Tarn::ErrorStatus KoTableFormat::setGridVisibility(std::uint32_t types, std::int32_t visibility)
{
    return setGrid(types, KoDb::kGridPropVisibility, [&](KoGridFormat& grid) { grid.visibility = visibility; });
}

double KoTableFormat::gridDoubleLineSpacing(std::uint32_t type) const
{
    return resolveGrid(KoDb::kGridPropDoubleLineSpacing, type)->gridOrDefault(type).doubleLineSpacing;
}

Tarn::ErrorStatus KoTableFormat::setGridDoubleLineSpacing(std::uint32_t types, double spacing)
{
    return setGrid(types, KoDb::kGridPropDoubleLineSpacing,
                   [&](KoGridFormat& grid) { grid.doubleLineSpacing = spacing; });
}

// The mask is both request and answer. Zero asks for all properties; otherwise only the low six
// bits count, so 70 (64 + 4 + 2) becomes 6. A mask of 64 alone becomes 0 and reads nothing.
// Members not asked for keep their values.
Tarn::ErrorStatus KoTableFormat::getGridProperty(std::uint32_t type, KoGridProperty& property) const
{
    const std::uint32_t mask = property.propertyMask == 0 ? KoDb::kGridPropAll : property.propertyMask & 63u;
    property.propertyMask = mask;
    if (mask & KoDb::kGridPropLineStyle)
        property.lineStyle = gridLineStyle(type);
    if (mask & KoDb::kGridPropLineWeight)
        property.lineWeight = gridLineWeight(type);
    if (mask & KoDb::kGridPropLinetype)
        property.linetype = gridLinetype(type);
    if (mask & KoDb::kGridPropColor)
        property.color = gridColor(type);
    if (mask & KoDb::kGridPropVisibility)
        property.visibility = gridVisibility(type);
    if (mask & KoDb::kGridPropDoubleLineSpacing)
        property.doubleLineSpacing = gridDoubleLineSpacing(type);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoTableFormat::setGridProperty(std::uint32_t types, const KoGridProperty& property)
{
    const std::uint32_t mask = property.propertyMask;
    // Remains the result when the mask names no known property. Unlike in getGridProperty, a zero
    // mask does not mean all.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    if (mask & KoDb::kGridPropLineStyle)
        status = setGridLineStyle(types, property.lineStyle);
    if (mask & KoDb::kGridPropLineWeight)
        status = setGridLineWeight(types, property.lineWeight);
    if (mask & KoDb::kGridPropLinetype)
        status = setGridLinetype(types, property.linetype);
    if (mask & KoDb::kGridPropColor)
        status = setGridColor(types, property.color);
    if (mask & KoDb::kGridPropVisibility)
        status = setGridVisibility(types, property.visibility);
    if (mask & KoDb::kGridPropDoubleLineSpacing)
        status = setGridDoubleLineSpacing(types, property.doubleLineSpacing);
    return status;
}

// Replaces one grid with the source's own grid, overrides and change marks included; parents of
// the source are not consulted. If the source has no grid of that type, this format loses its own,
// so the two agree.
Tarn::ErrorStatus KoTableFormat::copyGridFormat(const KoTableFormat* source, std::uint32_t sourceType,
                                                std::uint32_t type)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (const KoTableFormatData* from = source->data())
        if (const auto found = from->gridFormats.find(sourceType); found != from->gridFormats.end()) {
            // Copied by value before ownGrid may add an entry, because the source can be this same
            // format and the map the same map.
            const KoGridFormat copy = *found->second;
            ownGrid(type) = copy;
            return Tarn::eOk;
        }
    (void)removeGridFormat(type);
    return Tarn::eOk;
}

// Takes over the grids that the source marks as present in gridTypes. This format's own entries
// are cleared first, so types the source lacks do not stay behind in the map.
Tarn::ErrorStatus KoTableFormat::copyGridFormats(const KoTableFormat* source, std::uint32_t options)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (mData) {
        mData->gridFormats.clear();
        mData->gridBorrowed = 0;
    }
    const KoTableFormatData* from = source->data();
    if (!from || source == this)
        return Tarn::eOk;
    // Going through the setters marks every copied property as an override of this format's
    // parents. Without parents the setters would clear those bits, so the plain copy is used,
    // which keeps the source's override masks.
    const bool throughSetters = (options & kCopyThroughSetters) != 0 && !mParents.empty();
    for (const auto& [type, grid] : from->gridFormats) {
        if ((from->gridTypes & type) == 0)
            continue;
        if (throughSetters) {
            (void)setGridLineStyle(type, grid->lineStyle);
            (void)setGridLineWeight(type, grid->lineWeight);
            (void)setGridLinetype(type, grid->linetype);
            (void)setGridColor(type, grid->color);
            (void)setGridVisibility(type, grid->visibility);
            (void)setGridDoubleLineSpacing(type, grid->doubleLineSpacing);
        } else {
            ownGrid(type) = *grid;
        }
    }
    return Tarn::eOk;
}

bool KoTableFormat::isGridOverridden(std::uint32_t property, std::uint32_t type) const
{
    if (!mData)
        return false;
    const auto found = mData->gridFormats.find(type);
    // All bits asked for must be set: with an override mask of 2, asking for 6 gives false. A type
    // without an entry is not overridden.
    return found != mData->gridFormats.end() && (found->second->overrideMask & property) == property;
}

bool KoTableFormat::isSameGridPropertyAs(std::uint32_t property, std::uint32_t type, const KoTableFormat* other) const
{
    if (!other)
        return false;
    auto has = [type](const KoTableFormat& format) {
        return format.mData && format.mData->gridFormats.count(type) != 0;
    };
    // Two formats without this grid both stand for the default and count as the same, whatever the
    // property. If just one has it, its value is compared with the default.
    if (!has(*this) && !has(*other))
        return true;
    return sameGridProperty(property, gridOrDefault(type), other->gridOrDefault(type));
}

Tarn::ErrorStatus KoTableFormat::removeGridFormat(std::uint32_t type)
{
    if (mData) {
        mData->gridFormats.erase(type);
        mData->gridBorrowed &= ~type;
    }
    return Tarn::eOk;
}

// Switching on creates the grid where it is missing, switching off touches existing ones only.
// Values stay as they are; what changes is whether resolveGrid stops at this format.
Tarn::ErrorStatus KoTableFormat::setGridOverride(std::uint32_t properties, std::uint32_t types, bool on)
{
    for (const std::uint32_t type : kodb::singleBits(types)) {
        if (on) {
            ownGrid(type).overrideMask |= properties;
        } else if (mData) {
            if (const auto found = mData->gridFormats.find(type); found != mData->gridFormats.end())
                found->second->overrideMask &= ~properties;
        }
    }
    return Tarn::eOk;
}

// Replaces the whole mask, where setGridOverride adds or removes bits. A zero mask creates no
// grid, since a missing one has no overrides anyway.
Tarn::ErrorStatus KoTableFormat::setGridOverrideMask(std::uint32_t types, std::uint32_t mask)
{
    for (const std::uint32_t type : kodb::singleBits(types)) {
        if (mask != 0) {
            ownGrid(type).overrideMask = mask;
        } else if (mData) {
            if (const auto found = mData->gridFormats.find(type); found != mData->gridFormats.end())
                found->second->overrideMask = 0;
        }
    }
    return Tarn::eOk;
}

// Translates the edge flags of one side into grid property bits. For kHorzTop, flags of 1088 (64 +
// 1024) give colour and line weight. The same flags for kHorzBottom give 0, as that edge looks at
// 256, 4096 and 65536. Types outside the table, such as the inside lines, give 0.
std::uint32_t KoTableFormat::gridOverridesFromEdgeFlags(std::uint32_t type, std::uint32_t oldEdgeFlags)
{
    struct EdgeBits
    {
        std::uint32_t type, color, weight, visibility;
    };
    static constexpr EdgeBits kEdges[] = {
        {KoDb::kHorzTop, 64, 1024, 16384},
        {KoDb::kHorzBottom, 256, 4096, 65536},
        {KoDb::kVertLeft, 512, 8192, 131072},
        {KoDb::kVertRight, 128, 2048, 32768},
    };
    for (const EdgeBits& edge : kEdges) {
        if (edge.type != type)
            continue;
        std::uint32_t bits = 0;
        if (oldEdgeFlags & edge.color)
            bits |= KoDb::kGridPropColor;
        if (oldEdgeFlags & edge.weight)
            bits |= KoDb::kGridPropLineWeight;
        if (oldEdgeFlags & edge.visibility)
            bits |= KoDb::kGridPropVisibility;
        return bits;
    }
    return 0;
}

// Writes the members directly instead of using the setters, since those would decide the overrides
// by whether the format has parents. Here the old flags decide, and the assignment replaces any
// earlier mask. Line style, linetype and spacing keep their values.
Tarn::ErrorStatus KoTableFormat::setGridFormatFromEdge(std::uint32_t type, std::uint32_t oldEdgeFlags,
                                                       const KoTableCellEdge* edge)
{
    if (!edge)
        return Tarn::eInvalidInput;
    KoGridFormat& grid = ownGrid(type);
    grid.color = edge->color;
    grid.lineWeight = edge->lineWeight;
    grid.visibility = edge->visibility;
    grid.overrideMask = gridOverridesFromEdgeFlags(type, oldEdgeFlags);
    return Tarn::eOk;
}

// Marks as overrides the grid values that differ from those in force. If the lookup settles on
// this format itself, the comparison is with itself and nothing changes. A type without its own
// grid gets no mark and no entry. formatData() comes first because the loop dereferences mData.
Tarn::ErrorStatus KoTableFormat::markGridOverrides()
{
    (void)formatData();
    for (const std::uint32_t type : kGridTypes) {
        for (const std::uint32_t property : kGridProperties) {
            const KoTableFormat* applies = resolveGrid(property, type);
            if (isSameGridPropertyAs(property, type, applies))
                continue;
            if (const auto found = mData->gridFormats.find(type); found != mData->gridFormats.end())
                found->second->overrideMask |= property;
        }
    }
    return Tarn::eOk;
}
