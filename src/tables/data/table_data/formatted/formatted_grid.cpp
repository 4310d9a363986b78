/*
 * Manages the grid lines of cells, rows, columns and the table, where the two sides of an edge can
 * refer to one KoGridFormat object. One side owns the line and the other borrows it, recorded in
 * gridBorrowed; sharing, unsharing and moving the owner all work on that flag and on the two
 * references. Setters pass through setGrid, which checks, records undo, notifies, shares the edge
 * and then stores. Getters walk the parent formats to find who gives a property. Range operations
 * are built from the single-cell ones.
 */
#include "tables/data/table_data/formatted/formatted_table_data_imp.h"

#include <cmath>

using Imp = KoDbImpFormattedTableData;
using namespace KoCellRanges;

namespace {

// Only these four lines lie between a cell and a neighbour. The inside types have no opposite side
// and are never shared.
constexpr std::uint32_t kOuterEdges = KoDb::kHorzTop | KoDb::kHorzBottom | KoDb::kVertLeft | KoDb::kVertRight;

std::uint32_t oppositeOf(std::uint32_t type)
{
    switch (type) {
    case KoDb::kHorzTop: return KoDb::kHorzBottom;
    case KoDb::kHorzBottom: return KoDb::kHorzTop;
    case KoDb::kVertLeft: return KoDb::kVertRight;
    case KoDb::kVertRight: return KoDb::kVertLeft;
    default: return 0;
    }
}

// Splits a mask into its single bits, lowest first, since the maps of grid formats are keyed by
// one type at a time. Bits outside allowed are left out. The loop ends at kVertRight, so a line
// type with a higher bit would not be listed.
std::vector<std::uint32_t> singleTypes(std::uint32_t types, std::uint32_t allowed = KoDb::kAllGridLines)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t bit = 1; bit <= KoDb::kVertRight; bit <<= 1)
        if ((types & bit & allowed) != 0)
            out.push_back(bit);
    return out;
}

// The grid format that a format refers to for a line type, shared or its own.
std::shared_ptr<KoGridFormat> gridRef(const KoTableFormat* format, std::uint32_t type)
{
    if (!format || !format->data())
        return nullptr;
    const auto found = format->data()->gridFormats.find(type);
    return found == format->data()->gridFormats.end() ? nullptr : found->second;
}

// A side with no line owns nothing, even though its borrowed bit is clear; the reference has to be
// tested along with the bit.
bool owns(const KoTableFormat* format, std::uint32_t type)
{
    return gridRef(format, type) && (format->data()->gridBorrowed & type) == 0;
}

// Drops the side's reference and its owner flag. Callers drop both sides of a shared edge, or only the side that
// does not own it, so that no side is left borrowing a grid format that nobody owns.
void drop(KoTableFormat* format, std::uint32_t type)
{
    if (!format || !format->data())
        return;
    KoTableFormatData& data = format->formatData();
    data.gridFormats.erase(type);
    data.gridBorrowed &= ~type;
}

// Points the side at the given line and settles its owner flag in the same step. The flag has to
// be written in both cases, because the side may carry the opposite state from the line it held
// before.
void refer(KoTableFormat* format, std::uint32_t type, const std::shared_ptr<KoGridFormat>& grid, bool owner)
{
    KoTableFormatData& data = format->formatData();
    data.gridFormats[type] = grid;
    data.gridTypes |= type;
    if (owner)
        data.gridBorrowed &= ~type;
    else
        data.gridBorrowed |= type;
}

// Changes only the flag and leaves the reference alone. A side without a line is skipped, so no
// borrowed bit is set for a line that does not exist.
void setOwner(KoTableFormat* format, std::uint32_t type, bool owner)
{
    if (!gridRef(format, type))
        return;
    KoTableFormatData& data = format->formatData();
    if (owner)
        data.gridBorrowed &= ~type;
    else
        data.gridBorrowed |= type;
}

// Copies the value of one property bit. A mask of several bits matches no case and leaves the
// target unchanged, so callers loop over the bits.
void copyValue(std::uint32_t property, const KoGridFormat& from, KoGridProperty& to)
{
    switch (property) {
    case KoDb::kGridPropLineStyle: to.lineStyle = from.lineStyle; break;
    case KoDb::kGridPropLineWeight: to.lineWeight = from.lineWeight; break;
    case KoDb::kGridPropLinetype: to.linetype = from.linetype; break;
    case KoDb::kGridPropColor: to.color = from.color; break;
    case KoDb::kGridPropVisibility: to.visibility = from.visibility; break;
    case KoDb::kGridPropDoubleLineSpacing: to.doubleLineSpacing = from.doubleLineSpacing; break;
    default: break;
    }
}

// An unknown or combined bit counts as different, which makes the range getter drop it from its
// mask.
bool sameProperty(std::uint32_t property, const KoGridProperty& a, const KoGridProperty& b)
{
    switch (property) {
    case KoDb::kGridPropLineStyle: return a.lineStyle == b.lineStyle;
    case KoDb::kGridPropLineWeight: return a.lineWeight == b.lineWeight;
    case KoDb::kGridPropLinetype: return a.linetype == b.linetype;
    case KoDb::kGridPropColor: return a.color == b.color;
    case KoDb::kGridPropVisibility: return a.visibility == b.visibility;
    case KoDb::kGridPropDoubleLineSpacing: return a.doubleLineSpacing == b.doubleLineSpacing;
    default: return false;
    }
}

// Every bit of property must be overridden. The callers pass one bit at a time, so that each
// property can come from a different format.
bool overrides(const KoTableFormat* format, std::uint32_t property, std::uint32_t type)
{
    const std::shared_ptr<KoGridFormat> grid = gridRef(format, type);
    return grid && (grid->overrideMask & property) == property;
}

// The format whose grid format gives the property: one that overrides it, else along the parents.
const KoTableFormat* gridHolder(const KoTableFormat* format, std::uint32_t property, std::uint32_t type, int depth = 0)
{
    // The depth limit ends the walk even if the parents form a loop. The format reached is
    // returned whether or not it overrides the property.
    if (!format || overrides(format, property, type) || format->parents().empty() || depth > 16)
        return format;
    // All direct parents are tried before going deeper, in list order. With parents A, B and C
    // where only B overrides the property, B is returned without looking at the parents of A.
    for (const KoTableFormat* parent : format->parents())
        if (overrides(parent, property, type))
            return parent;
    // Only the first parent that has parents of its own is followed; the others are not tried
    // afterwards.
    for (const KoTableFormat* parent : format->parents())
        if (!parent->parents().empty())
            return gridHolder(parent, property, type, depth + 1);
    // No parent overrides the property and none has parents, so the last one in the list acts as
    // the root and the next call returns it at once.
    return gridHolder(format->parents().back(), property, type, depth + 1);
}

} // namespace

// Finds the format across the edge. An index of -1 stands for a whole line: (row, -1) is a row's
// format, (-1, column) a column's. Rows have neighbours only above and below, columns only left
// and right, and (-1, -1) has none. The type must be a single bit, because a combination matches
// no case and gives null.
KoTableFormat* Imp::getNeighbourFormat(std::int32_t row, std::int32_t column, std::uint32_t type) const
{
    if (row >= 0 && column >= 0) {
        switch (type) {
        // Row 0 must be stopped here: row - 1 would be -1, and getFormat would be asked for the
        // column's format instead of a cell's.
        case KoDb::kHorzTop: return row > 0 ? getFormat(row - 1, column) : nullptr;
        case KoDb::kHorzBottom: return getFormat(row + 1, column);
        case KoDb::kVertLeft: return column > 0 ? getFormat(row, column - 1) : nullptr;
        case KoDb::kVertRight: return getFormat(row, column + 1);
        default: return nullptr;
        }
    }
    if (row >= 0) {
        if (type == KoDb::kHorzTop)
            return row > 0 ? getFormat(row - 1, -1) : nullptr;
        if (type == KoDb::kHorzBottom)
            return getFormat(row + 1, -1);
        return nullptr;
    }
    if (column >= 0) {
        if (type == KoDb::kVertLeft)
            return column > 0 ? getFormat(-1, column - 1) : nullptr;
        if (type == KoDb::kVertRight)
            return getFormat(-1, column + 1);
    }
    return nullptr;
}

// Gives the line that supplies one property, or the default line when the holder has none for this
// type. The reference points into an object held by the format, so it is to be used before the
// edge is changed; the callers here copy the value out at once.
const KoGridFormat& Imp::plainGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                         std::uint32_t type) const
{
    const KoTableFormat* holder = gridHolder(getFormat(row, column), property, type);
    const std::shared_ptr<KoGridFormat> grid = gridRef(holder, type);
    return grid ? *grid : KoTableFormat::defaultGridFormat();
}

const KoGridFormat& Imp::getGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                       std::uint32_t type) const
{
    return plainGridFormat(row, column, property, type);
}

// Makes both sides of each outer edge refer to one line with exactly one owner. With create set,
// an edge that has no line gets a new one; otherwise such an edge stays bare. Calling it again
// changes nothing, since equal references keep their owner.
void Imp::shareGridEdge(std::int32_t row, std::int32_t column, std::uint32_t types, bool create)
{
    KoTableFormat* own = getFormat(row, column);
    if (!own)
        return;
    for (const std::uint32_t type : singleTypes(types, kOuterEdges)) {
        const std::uint32_t opposite = oppositeOf(type);
        KoTableFormat* neighbour = getNeighbourFormat(row, column, type);
        std::shared_ptr<KoGridFormat> mine = gridRef(own, type);
        // At the border of the table there is nobody to share with, so the side simply owns its
        // line. An existing line keeps its flag.
        if (!neighbour) {
            if (!mine && create)
                refer(own, type, std::make_shared<KoGridFormat>(), true);
            continue;
        }
        std::shared_ptr<KoGridFormat> theirs = gridRef(neighbour, opposite);
        if (!mine && !theirs) {
            if (!create)
                continue;
            // One object is given to both sides, so a later change through either of them is seen
            // by the other.
            auto made = std::make_shared<KoGridFormat>();
            refer(own, type, made, true);
            refer(neighbour, opposite, made, false);
            continue;
        }
        // Of two different lines the owned one wins, the own side's when both or neither are owned. A side left
        // borrowing a line that its neighbour no longer holds (a copied or replaced format) takes it over.
        std::shared_ptr<KoGridFormat> shared = mine;
        // If cell (1, 1) borrows line A on its right while cell (1, 2) owns line B on its left, B
        // is taken, theirsOwns is true and ownerHere false. Both sides then refer to B, and (1, 2)
        // stays its owner.
        if (!mine || (mine != theirs && theirs && !owns(own, type) && owns(neighbour, opposite)))
            shared = theirs;
        const bool ownOwns = shared == mine && owns(own, type);
        const bool theirsOwns = shared == theirs && owns(neighbour, opposite);
        // An owner of the chosen line keeps it, this side first if both claim it. If nobody owns
        // it, this side takes it when the line was its own reference; otherwise the neighbour
        // does.
        const bool ownerHere = ownOwns || (!theirsOwns && shared == mine);
        refer(own, type, shared, ownerHere);
        refer(neighbour, opposite, shared, !ownerHere);
    }
}

// Leaves a shared line with its owner and removes the borrower's reference, so the two sides can
// part. Sides with different lines, or a line that neither side owns, are left as they are.
void Imp::unshareGridEdge(std::int32_t row, std::int32_t column, std::uint32_t types)
{
    KoTableFormat* own = getFormat(row, column);
    if (!own)
        return;
    for (const std::uint32_t type : singleTypes(types, kOuterEdges)) {
        KoTableFormat* neighbour = getNeighbourFormat(row, column, type);
        if (!neighbour)
            continue;
        const std::uint32_t opposite = oppositeOf(type);
        const std::shared_ptr<KoGridFormat> mine = gridRef(own, type);
        const std::shared_ptr<KoGridFormat> theirs = gridRef(neighbour, opposite);
        // The borrower is dropped only when it refers to the very same object; a different line on
        // that side is not part of this sharing.
        if (mine && owns(own, type)) {
            if (theirs == mine)
                drop(neighbour, opposite);
        } else if (theirs && owns(neighbour, opposite)) {
            if (mine == theirs)
                drop(own, type);
        }
    }
}

// Hands a shared line from one side to the other by swapping flags only, without touching the
// references. Done before unshareGridEdge, it decides which side keeps the line.
void Imp::moveGridOwner(std::int32_t row, std::int32_t column, std::uint32_t types, bool towardsNeighbour)
{
    KoTableFormat* own = getFormat(row, column);
    if (!own)
        return;
    for (const std::uint32_t type : singleTypes(types, kOuterEdges)) {
        KoTableFormat* neighbour = getNeighbourFormat(row, column, type);
        if (!neighbour)
            continue;
        const std::uint32_t opposite = oppositeOf(type);
        KoTableFormat* from = towardsNeighbour ? own : neighbour;
        KoTableFormat* to = towardsNeighbour ? neighbour : own;
        const std::uint32_t fromType = towardsNeighbour ? type : opposite;
        const std::uint32_t toType = towardsNeighbour ? opposite : type;
        // Ownership moves only if the giving side has it and both refer to the same object.
        // Otherwise the receiver would be marked as owner of another line or of none.
        if (!owns(from, fromType) || gridRef(to, toType) != gridRef(from, fromType))
            continue;
        setOwner(from, fromType, false);
        setOwner(to, toType, true);
    }
}

// Removes lines of any type, including the inside ones. For outer edges both sides go together
// whoever owns them, because a reference left on one side would bring the line back at the next
// sharing.
void Imp::removeGridFormats(std::int32_t row, std::int32_t column, std::uint32_t types)
{
    KoTableFormat* own = getFormat(row, column);
    if (!own)
        return;
    for (const std::uint32_t type : singleTypes(types)) {
        drop(own, type);
        if ((type & kOuterEdges) != 0)
            if (KoTableFormat* neighbour = getNeighbourFormat(row, column, type))
                drop(neighbour, oppositeOf(type));
    }
}

namespace {

// Visits every cell of a row or column and then the format of that line itself, under index -1.
// With three columns, row 2 gives (2, 0), (2, 1), (2, 2) and (2, -1).
template <typename Each>
void forLine(const Imp& imp, std::int32_t index, bool rowLine, Each each)
{
    if (rowLine) {
        for (std::int32_t column = 0; column < imp.numColumns(); ++column)
            each(index, column);
        each(index, -1);
    } else {
        for (std::int32_t row = 0; row < imp.numRows(); ++row)
            each(row, index);
        each(-1, index);
    }
}

// Top and bottom edges run along a row, so the index is a row for them and a column otherwise. A
// mask that mixes both directions is taken as a row.
bool isRowLine(std::uint32_t type)
{
    return (type & (KoDb::kHorzTop | KoDb::kHorzBottom)) != 0;
}

} // namespace

void Imp::shareGridEdgesOfLine(std::int32_t index, std::uint32_t types)
{
    // Create is off: joining a line's edges only links lines that exist and adds none to bare
    // edges.
    forLine(*this, index, isRowLine(types),
            [&](std::int32_t row, std::int32_t column) { shareGridEdge(row, column, types, false); });
}

void Imp::unshareGridEdgesOfLine(std::int32_t index, std::uint32_t type)
{
    forLine(*this, index, isRowLine(type),
            [&](std::int32_t row, std::int32_t column) { unshareGridEdge(row, column, type); });
}

void Imp::moveGridOwnersOfLine(std::int32_t index, std::uint32_t type, bool towardsNeighbour)
{
    forLine(*this, index, isRowLine(type),
            [&](std::int32_t row, std::int32_t column) { moveGridOwner(row, column, type, towardsNeighbour); });
}

// Each inner edge is met twice, once from either cell, and the second visit keeps the owner chosen
// by the first. When both cells own different lines, the upper or left one wins because it is
// visited first. Row and column formats share edges only among themselves, so they are handled in
// their own loops.
void Imp::shareAllEdges()
{
    for (std::int32_t row = 0; row < numRows(); ++row)
        for (std::int32_t column = 0; column < numColumns(); ++column)
            shareGridEdge(row, column, kOuterEdges, false);
    for (std::int32_t row = 0; row < numRows(); ++row)
        shareGridEdge(row, -1, kOuterEdges, false);
    for (std::int32_t column = 0; column < numColumns(); ++column)
        shareGridEdge(-1, column, kOuterEdges, false);
}

// Every edge is reached from both sides here too. After the first visit only the owner still
// refers to the line, so the second finds nothing to drop.
void Imp::unshareAllEdges()
{
    for (std::int32_t row = 0; row < numRows(); ++row)
        for (std::int32_t column = 0; column < numColumns(); ++column)
            unshareGridEdge(row, column, kOuterEdges);
    for (std::int32_t row = 0; row < numRows(); ++row)
        unshareGridEdge(row, -1, kOuterEdges);
    for (std::int32_t column = 0; column < numColumns(); ++column)
        unshareGridEdge(-1, column, kOuterEdges);
}

// Copies one line type from the source cell to each cell of the range. Corners may come in any
// order and parts outside the table are cut off; it fails only if nothing remains or the source
// has no format.
Tarn::ErrorStatus Imp::copyGridFormats(const KoCell& source, const KoCellRange& range, std::uint32_t type)
{
    const KoTableFormat* from = getFormat(source.row, source.column);
    const KoCellRange cells = intersection(orderCorners(range), wholeTable(KoDbLinkedTableData::cast(publicObject())));
    if (!from || !isCellRange(cells))
        return Tarn::eInvalidInput;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column) {
            KoTableFormat* format = getFormat(row, column);
            // The source may lie inside the range and is skipped, so it is not copied onto itself.
            if (!format || format == from)
                continue;
            (void)format->copyGridFormat(from, type, type);
            // The copy replaced just one side of the edge, so the two sides are joined again. If
            // the source had no line, the neighbour's side is cleared as well and the edge becomes
            // bare on both sides.
            if (gridRef(format, type))
                shareGridEdge(row, column, type, false);
            else if (KoTableFormat* neighbour = getNeighbourFormat(row, column, type))
                drop(neighbour, oppositeOf(type));
        }
    return Tarn::eOk;
}

// Common path of the setters; store writes the value into the format. The checks come first, so a
// refused call leaves no undo record, no notification and no new line.
template <typename Store>
Tarn::ErrorStatus Imp::setGrid(std::int32_t row, std::int32_t column, std::uint32_t types, bool share, Store store)
{
    if (!isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    // Undo has to be recorded before shareGridEdge, which may already create a line or change
    // references and owners.
    recordGridUndo(row, column, types);
    notifyCellsChanged(row, column, kChangeGrid);
    // Sharing before the store means that the value goes into a line that the neighbour refers to
    // as well.
    if (share)
        shareGridEdge(row, column, types, true);
    return store(*format);
}

Tarn::ErrorStatus Imp::getGridProperty(std::int32_t row, std::int32_t column, std::uint32_t type,
                                       KoGridProperty& property) const
{
    // An empty mask on input asks for all properties, and the mask that was used is written back
    // for the caller.
    std::uint32_t mask = property.propertyMask & KoDb::kGridPropAll;
    if (mask == 0)
        mask = KoDb::kGridPropAll;
    property.propertyMask = mask;
    // Every bit is looked up separately, as the colour may come from the cell's own format and the
    // line weight from a parent.
    for (std::uint32_t bit = 1; bit <= KoDb::kGridPropDoubleLineSpacing; bit <<= 1)
        if ((mask & bit) != 0)
            copyValue(bit, getGridFormat(row, column, bit, type), property);
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::setGridProperty(std::int32_t row, std::int32_t column, std::uint32_t types,
                                       const KoGridProperty& property)
{
    return setGrid(row, column, types, true,
                   [&](KoTableFormat& format) { return format.setGridProperty(types, property); });
}

// The outer lines go on the range's edges, the inside lines on the edges between its cells.
Tarn::ErrorStatus Imp::setGridProperty(const KoCellRange& range, std::uint32_t types, const KoGridProperty& property)
{
    // The range is first widened by expand and only then ordered and checked. Unlike the range
    // getter, a range reaching outside the table is refused and not cut off.
    const KoCellRange cells = orderCorners(expand(KoDbLinkedTableData::cast(publicObject()), range));
    if (!isCellRange(cells) || !isInside(KoDbLinkedTableData::cast(publicObject()), cells))
        return Tarn::eInvalidInput;
    // A single cell has no edges between cells, so the types go on unchanged and inside types are
    // stored on the cell itself.
    if (cells.topRow == cells.bottomRow && cells.leftColumn == cells.rightColumn)
        return setGridProperty(cells.topRow, cells.leftColumn, types, property);
    // This value remains when no edge is touched, for instance when kHorzInside is asked for on a
    // range of one row, where the loop over the rows does not run.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    auto setOn = [&](std::int32_t row, std::int32_t column, std::uint32_t type) {
        status = setGridProperty(row, column, type, property);
    };
    if ((types & KoDb::kHorzTop) != 0)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            setOn(cells.topRow, column, KoDb::kHorzTop);
    if ((types & KoDb::kHorzBottom) != 0)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            setOn(cells.bottomRow, column, KoDb::kHorzBottom);
    if ((types & KoDb::kVertLeft) != 0)
        for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
            setOn(row, cells.leftColumn, KoDb::kVertLeft);
    if ((types & KoDb::kVertRight) != 0)
        for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
            setOn(row, cells.rightColumn, KoDb::kVertRight);
    // Inside lines are set from one side only, since sharing carries them to the other. For rows 1
    // to 3 the bottoms of rows 1 and 2 are set, which are also the tops of rows 2 and 3; the
    // bottom of row 3 is an outer edge and is left out.
    if ((types & KoDb::kHorzInside) != 0)
        for (std::int32_t row = cells.topRow; row < cells.bottomRow; ++row)
            for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
                setOn(row, column, KoDb::kHorzBottom);
    if ((types & KoDb::kVertInside) != 0)
        for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
            for (std::int32_t column = cells.leftColumn; column < cells.rightColumn; ++column)
                setOn(row, column, KoDb::kVertRight);
    return status;
}

// Reads the properties that are the same throughout the range. The first cell and type give the
// values, and each further one removes from the mask the bits that differ. If two cells agree in
// colour but not in line weight, the colour bit stays and the weight bit goes.
Tarn::ErrorStatus Imp::getGridProperty(const KoCellRange& range, std::uint32_t types, KoGridProperty& property) const
{
    const KoCellRange cells = intersection(orderCorners(expand(KoDbLinkedTableData::cast(publicObject()), range)),
                                           wholeTable(KoDbLinkedTableData::cast(publicObject())));
    const std::vector<std::uint32_t> lines = singleTypes(types);
    if (!isCellRange(cells) || lines.empty())
        return Tarn::eInvalidInput;
    std::uint32_t mask = property.propertyMask & KoDb::kGridPropAll;
    if (mask == 0)
        mask = KoDb::kGridPropAll;
    bool first = true;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow && mask != 0; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn && mask != 0; ++column)
            for (const std::uint32_t type : lines) {
                KoGridProperty read;
                // Only the properties still in agreement are read, so the work shrinks as the mask
                // does.
                read.propertyMask = mask;
                status = getGridProperty(row, column, type, read);
                if (first) {
                    property = read;
                    first = false;
                    continue;
                }
                for (std::uint32_t bit = 1; bit <= KoDb::kGridPropDoubleLineSpacing; bit <<= 1)
                    if ((mask & bit) != 0 && !sameProperty(bit, read, property))
                        mask &= ~bit;
                // Must stop here, because an empty mask passed to the single-cell getter would
                // mean all properties. The loop conditions end the two outer loops for the same
                // reason.
                if (mask == 0)
                    break;
            }
    // The values came from the first read with its full mask, so the caller may rely only on the
    // bits that are left here.
    property.propertyMask = mask;
    return status;
}

// Public grid operations

#define KODB_GRID_PROPERTY(GETTER, SETTER, TYPE, PARAM, BIT, FIELD, STORE)                                       \
    TYPE KoDbFormattedTableData::GETTER(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const    \
    {                                                                                                            \
        return Imp::of(this)->getGridFormat(row, column, BIT, type).FIELD;                                       \
    }                                                                                                            \
    Tarn::ErrorStatus KoDbFormattedTableData::SETTER(std::int32_t row, std::int32_t column, std::uint32_t types, \
                                                     PARAM value)                                                \
    {                                                                                                            \
        return Imp::of(this)->setGrid(row, column, types, true,                                                  \
                                      [&](KoTableFormat& format) { return format.STORE(types, value); });        \
    }

// Each use defines a getter and a setter for one property. The getter looks up the format for that
// property's bit alone, so inherited values are included. The setter goes through setGrid with
// sharing on, which creates a missing outer line before the value is stored.
KODB_GRID_PROPERTY(gridLineStyle, setGridLineStyle, std::int32_t, std::int32_t, KoDb::kGridPropLineStyle, lineStyle,
                   setGridLineStyle)
KODB_GRID_PROPERTY(gridLineWeight, setGridLineWeight, std::int32_t, std::int32_t, KoDb::kGridPropLineWeight, lineWeight,
                   setGridLineWeight)
KODB_GRID_PROPERTY(gridLinetype, setGridLinetype, KoDbObjectId, const KoDbObjectId&, KoDb::kGridPropLinetype, linetype,
                   setGridLinetype)
KODB_GRID_PROPERTY(gridColor, setGridColor, KoCmColor, const KoCmColor&, KoDb::kGridPropColor, color, setGridColor)
KODB_GRID_PROPERTY(gridVisibility, setGridVisibility, std::int32_t, std::int32_t, KoDb::kGridPropVisibility, visibility,
                   setGridVisibility)
KODB_GRID_PROPERTY(gridDoubleLineSpacing, setGridDoubleLineSpacing, double, double, KoDb::kGridPropDoubleLineSpacing,
                   doubleLineSpacing, setGridDoubleLineSpacing)

#undef KODB_GRID_PROPERTY

Tarn::ErrorStatus KoDbFormattedTableData::getGridProperty(std::int32_t row, std::int32_t column,
                                                          KoDb::GridLineType type, KoGridProperty& property) const
{
    return Imp::of(this)->getGridProperty(row, column, type, property);
}

Tarn::ErrorStatus KoDbFormattedTableData::setGridProperty(std::int32_t row, std::int32_t column, std::uint32_t types,
                                                          const KoGridProperty& property)
{
    return Imp::of(this)->setGridProperty(row, column, types, property);
}

Tarn::ErrorStatus KoDbFormattedTableData::setGridProperty(const KoCellRange& range, std::uint32_t types,
                                                          const KoGridProperty& property)
{
    return Imp::of(this)->setGridProperty(range, types, property);
}

Tarn::ErrorStatus KoDbFormattedTableData::getGridProperty(const KoCellRange& range, std::uint32_t types,
                                                          KoGridProperty& property) const
{
    return Imp::of(this)->getGridProperty(range, types, property);
}

// Looks only at the format at this position, not at its parents. Without a line there is nothing
// overridden, so the result is 0.
std::uint32_t KoDbFormattedTableData::getOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    const std::shared_ptr<KoGridFormat> grid = gridRef(Imp::of(this)->getFormat(row, column), type);
    return grid ? grid->overrideMask : 0;
}

Tarn::ErrorStatus KoDbFormattedTableData::setOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type,
                                                      std::uint32_t mask)
{
    // Sharing is off, so no line is created or joined before the mask is set; the editable check,
    // undo record and notification still apply.
    return Imp::of(this)->setGrid(row, column, type, false,
                                  [&](KoTableFormat& format) { return format.setGridOverrideMask(type, mask); });
}
