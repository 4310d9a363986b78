/*
 * Public entry points for the data links of a linked table: setting, finding, collecting, removing
 * and refreshing them. A link is read from the anchor cell of its range, so a lookup by row and
 * column first maps the cell to its anchor. The remove and update calls that take no cell walk the
 * whole table and hand each cell that holds a link to the implementation object. Erasing or
 * restoring the object also changes its registration with the data links.
 */
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>

#include "tables/data/table_data/linked/linked_table_data_imp.h"

using Imp = KoDbImpLinkedTableData;
using namespace KoCellRanges;

Tarn::ErrorStatus KoDbLinkedTableData::setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId,
                                                   bool updateNow)
{
    return Imp::of(this)->setDataLink(range, dataLinkId, updateNow);
}

Tarn::ErrorStatus KoDbLinkedTableData::setDataLink(std::int32_t row, std::int32_t column,
                                                   const KoDbObjectId& dataLinkId, bool updateNow)
{
    return setDataLink(KoCellRange{row, column, row, column}, dataLinkId, updateNow);
}

KoDbObjectId KoDbLinkedTableData::getDataLink(std::int32_t row, std::int32_t column) const
{
    const Imp* data = Imp::of(this);
    const KoCell anchor = data->anchorOf(row, column);
    const KoLinkedTableDataCell* cell = data->cellAt(anchor.row, anchor.column);
    return cell && cell->link ? cell->link->dataLinkId : KoDbObjectId::kNull;
}

// The out pointer is cleared first and set only when the open succeeds, so it never carries a
// stale value. A cell without a link gives eKeyNotFound before any open is tried.
Tarn::ErrorStatus KoDbLinkedTableData::getDataLink(std::int32_t row, std::int32_t column, KoDbDataLink*& dataLink,
                                                   KoDb::OpenMode mode) const
{
    dataLink = nullptr;
    const KoDbObjectId id = getDataLink(row, column);
    if (id.isNull())
        return Tarn::eKeyNotFound;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode, KoDbDataLink::desc());
    dataLink = status == Tarn::eOk ? static_cast<KoDbDataLink*>(object) : nullptr;
    return status;
}

// Appends to the array without emptying it and returns how many ids this call added. A null range
// takes the links of the whole table. Otherwise a linked range counts only if it lies wholly
// inside: asking for rows 0 to 2 leaves out a link over rows 2 to 4.
std::int32_t KoDbLinkedTableData::getDataLink(const KoCellRange* range, KoDbObjectIdArray& dataLinkIds) const
{
    const Imp* data = Imp::of(this);
    std::vector<KoCellRange> ranges;
    std::vector<KoCell> anchors;
    // The two vectors run in step: anchors[i] is the cell that holds the link of ranges[i].
    data->linkedRanges(ranges, &anchors);
    std::int32_t added = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (range && !contains(expand(this, orderCorners(*range)), ranges[i]))
            continue;
        const KoLinkedTableDataCell* cell = data->cellAt(anchors[i].row, anchors[i].column);
        dataLinkIds.append(cell->link->dataLinkId);
        ++added;
    }
    return added;
}

KoCellRange KoDbLinkedTableData::getDataLinkRange(std::int32_t row, std::int32_t column) const
{
    const Imp* data = Imp::of(this);
    const KoCell anchor = data->anchorOf(row, column);
    // A cell without a valid anchor yields a default range, not an error, so callers have to test
    // the result.
    return anchor.isValid() ? data->linkRangeOf(anchor) : KoCellRange{};
}

Tarn::ErrorStatus KoDbLinkedTableData::removeDataLink(std::int32_t row, std::int32_t column)
{
    return Imp::of(this)->removeDataLink(row, column);
}

Tarn::ErrorStatus KoDbLinkedTableData::removeDataLink()
{
    Imp* data = Imp::of(this);
    // A failure does not end the walk: later links are still removed, and the first error is the
    // one returned.
    Tarn::ErrorStatus first = Tarn::eOk;
    for (std::int32_t row = 0; row < data->numRows(); ++row)
        for (std::int32_t column = 0; column < data->numColumns(); ++column) {
            const KoLinkedTableDataCell* cell = data->cellAt(row, column);
            if (!cell || !cell->holdsLink())
                continue;
            const Tarn::ErrorStatus status = data->removeDataLink(row, column);
            if (status != Tarn::eOk && first == Tarn::eOk)
                first = status;
        }
    return first;
}

Tarn::ErrorStatus KoDbLinkedTableData::updateDataLink(std::int32_t row, std::int32_t column,
                                                      KoDb::UpdateDirection direction, KoDb::UpdateOption option)
{
    return Imp::of(this)->updateDataLink(row, column, direction, option);
}

Tarn::ErrorStatus KoDbLinkedTableData::updateDataLink(KoDb::UpdateDirection direction, KoDb::UpdateOption option)
{
    Imp* data = Imp::of(this);
    Tarn::ErrorStatus first = Tarn::eOk;
    // The row and column counts are read again on each pass, so the loop bounds follow a table
    // whose size changes during an update.
    for (std::int32_t row = 0; row < data->numRows(); ++row)
        for (std::int32_t column = 0; column < data->numColumns(); ++column) {
            const KoLinkedTableDataCell* cell = data->cellAt(row, column);
            if (!cell || !cell->holdsLink())
                continue;
            const Tarn::ErrorStatus status = data->updateDataLink(row, column, direction, option);
            if (status != Tarn::eOk && first == Tarn::eOk)
                first = status;
        }
    return first;
}

Tarn::ErrorStatus KoDbLinkedTableData::subErase(bool erasing)
{
    // The base class decides first; if it refuses, the registration stays as it was. Erasing then
    // passes false and restoring passes true.
    if (const Tarn::ErrorStatus status = KoDbLinkedData::subErase(erasing); status != Tarn::eOk)
        return status;
    (void)Imp::of(this)->registerWithDataLinks(!erasing);
    return Tarn::eOk;
}
