// What the classification reads of its tables, which are data tables of an id column and a flag column.

#include <kodb/tables/data/data_table.h>

#include "objects/classification/tag_index.h"

namespace kodb::classification {

Tarn::ErrorStatus taggedObjectsOfTable(const KoDbObject& object, std::vector<KoDbObjectId>& objects)
{
    const KoDbDataTable* table = KoDbDataTable::cast(&object);
    if (!table)
        return Tarn::eNotThatKindOfClass;
    KoDbDataCell::CellType ids = KoDbDataCell::kCellUnknown;
    KoDbDataCell::CellType flags = KoDbDataCell::kCellUnknown;
    if (table->getColumnTypeAt(0, ids) != Tarn::eOk || table->getColumnTypeAt(1, flags) != Tarn::eOk ||
        ids != KoDbDataCell::kCellSoftPointerId || flags != KoDbDataCell::kCellBool)
        return Tarn::eInvalidInput;
    for (std::uint32_t row = 0; row < table->numRows(); ++row) {
        KoDbDataCell id;
        KoDbDataCell tagged;
        if (table->getCellAt(row, 0, id) != Tarn::eOk || table->getCellAt(row, 1, tagged) != Tarn::eOk)
            continue;
        const KoDbObjectId objectId = static_cast<KoDbObjectId&>(id);
        if (static_cast<bool>(tagged) && !objectId.isNull())
            objects.push_back(objectId);
    }
    return Tarn::eOk;
}

} // namespace kodb::classification
