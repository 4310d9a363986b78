// The property columns of classification tables and the categories that their extended data files them under.

#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/tables/data/data_table.h>

#include "objects/classification/chains.h"

#include <memory>
#include <string>

namespace KoDbOcImpDefaultStorageUtil {

namespace {

using kodb::classification::kCategoryApplication;

// The categories of the table, from its record; an empty list without one. False when there is no record.
bool readCategories(const KoDbDataTable& table, std::unique_ptr<KoDbOcCateogries>& categories)
{
    // Held until the end, so that a failed allocation while the list is made loses nothing.
    const resbufPointer record(getXData(kCategoryApplication, &table));
    categories = std::make_unique<KoDbOcCateogries>(record.get());
    return record.get() != nullptr;
}

// A list from readCategories is detached from the table, so a change to it is kept only once it is
// written back here.
Tarn::ErrorStatus writeCategories(KoDbDataTable& table, const KoDbOcCateogries& categories)
{
    const resbufPointer record(categories.getXData());
    if (!record.get())
        return Tarn::eOutOfMemory;
    return setXData(&table, record.get());
}

} // namespace

// Reads the categories, files the column under the name and writes the whole list back. The
// application is registered first, as extended data is accepted only under a registered
// application name.
Tarn::ErrorStatus addPropertyToCategory(KoDbDataTable* table, std::uint32_t valueColumn, const char16_t* categoryName)
{
    if (!table)
        return Tarn::eInvalidInput;
    (void)registerAppID(table->database(), kCategoryApplication);
    std::unique_ptr<KoDbOcCateogries> categories;
    (void)readCategories(*table, categories);
    (void)categories->addPropertyToCategory(valueColumn, categoryName);
    return writeCategories(*table, *categories);
}

// Adds a property as two neighbouring columns, the value and then an integer column for its flags,
// and files the value column under the category. The pair must stay together, since the flags are
// looked up at the value column plus one. In a table that has just the id and tagged columns, the
// first property gets value column 2 and flags column 3.
Tarn::ErrorStatus addPropertyToTable(const char16_t* categoryName, const char16_t* propertyName, std::uint32_t cellType,
                                     KoDbDataTable* table, std::uint32_t& valueColumn)
{
    if (!table || !propertyName)
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status =
            table->appendColumn(static_cast<KoDbDataCell::CellType>(cellType), propertyName);
        status != Tarn::eOk)
        return status;
    // Taken before the flags column is appended, while the value column is still the last one.
    valueColumn = table->numColumns() - 1;
    const std::u16string flags = std::u16string(propertyName) + u".flags";
    if (const Tarn::ErrorStatus status = table->appendColumn(KoDbDataCell::kCellInt, flags.c_str());
        status != Tarn::eOk)
        return status;
    return addPropertyToCategory(table, valueColumn, categoryName);
}

// On success name is a new string that the caller frees with koutDelBuffer; the category itself
// goes with the list read here. A table without a record and a column under no category both give
// eKeyNotFound.
Tarn::ErrorStatus getCategoryOfProperty(const KoDbDataTable* table, std::uint32_t valueColumn, char16_t*& name)
{
    if (!table)
        return Tarn::eInvalidInput;
    std::unique_ptr<KoDbOcCateogries> categories;
    KoDbOcCategory* category = nullptr;
    if (!readCategories(*table, categories) || !categories->findCategoryWithProperty(valueColumn, category))
        return Tarn::eKeyNotFound;
    return koutNewString(category->getName(), name);
}

// Looks for a column whose name matches exactly and whose category matches with case ignored. One
// property name can stand in several categories, so a column of the right name in another category
// does not end the search.
bool searchTableForProperty(const KoDbDataTable* table, const char16_t* categoryName, const char16_t* propertyName,
                            std::uint32_t& valueColumn)
{
    if (!table || !categoryName || !propertyName)
        return false;
    for (std::uint32_t column = 0; column < table->numColumns(); ++column) {
        const KoDbDataColumn* found = nullptr;
        if (table->getColumnAt(column, found) != Tarn::eOk || std::u16string_view(found->columnName()) != propertyName)
            continue;
        char16_t* category = nullptr;
        if (getCategoryOfProperty(table, column, category) != Tarn::eOk)
            continue;
        const bool same = kodb::classification::sameIgnoringCase(category, categoryName);
        koutDelBuffer(reinterpret_cast<void*&>(category));
        if (same) {
            valueColumn = column;
            return true;
        }
    }
    return false;
}

// Deletes the value and flags columns for all objects and takes the property off the category
// list. The column is found by its name alone, so its category must match before anything is
// removed.
Tarn::ErrorStatus removePropertyFromTable(KoDbDataTable* table, const char16_t* propertyName,
                                          const char16_t* categoryName)
{
    if (!table || !propertyName)
        return Tarn::eInvalidInput;
    std::uint32_t column = 0;
    if (const Tarn::ErrorStatus status = table->getColumnIndexAtName(propertyName, column); status != Tarn::eOk)
        return status;
    if (!table->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    std::unique_ptr<KoDbOcCateogries> categories;
    KoDbOcCategory* category = nullptr;
    if (!readCategories(*table, categories) || !categories->findCategoryWithProperty(column, category))
        return Tarn::eKeyNotFound;
    if (!categoryName || !kodb::classification::sameIgnoringCase(category->getName(), categoryName))
        return Tarn::eInvalidInput;
    // The flags column goes first: taking out the value column first would move the flags to
    // column and leave column + 1 naming whatever stood behind the pair.
    if (const Tarn::ErrorStatus status = table->removeColumnAt(column + 1); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = table->removeColumnAt(column); status != Tarn::eOk)
        return status;
    (void)categories->removeProperty(column);
    (void)categories->updatePropertyIds(column, -2);
    // The columns behind the pair have moved two places to the left, and the ids kept in the
    // categories have to follow: with 4 and 5 gone, the value column 6 is now 4. With the old ids
    // a later lookup by column would find no category or a wrong one.
    return writeCategories(*table, *categories);
}

} // namespace KoDbOcImpDefaultStorageUtil

namespace KoDbOcImpDefaultStorageUtil {

namespace {

// Bits of a flags cell: 0 is unset, 1 is set, 3 is set and read-only.
constexpr std::uint32_t kPropertySetBit = 1;
constexpr std::uint32_t kReadOnlyBit = 2;

// The table that getOCTable handed out, closed on every path.
struct HeldTable
{
    KoDbDataTable* table = nullptr;
    ~HeldTable()
    {
        if (table)
            (void)table->close();
    }
};

Tarn::ErrorStatus markModified(KoDbObjectId id, KoDbObject* object)
{
    return object ? setSendModify(object) : setSendModify(id);
}

// A flags cell that cannot be read or holds no integer counts as neither set nor read-only.
int flagsAt(const KoDbDataTable& table, std::uint32_t row, std::uint32_t flagColumn)
{
    KoDbDataCell flags;
    if (table.getCellAt(row, flagColumn, flags) != Tarn::eOk || flags.type() != KoDbDataCell::kCellInt)
        return 0;
    return static_cast<int>(flags);
}

// The table, the property's value column and the object's row, for the operations on a property that exists.
Tarn::ErrorStatus findProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                               const char16_t* categoryName, const char16_t* propertyName, HeldTable& held,
                               std::uint32_t& column, std::uint32_t& row)
{
    // The table goes into the caller's holder, so it stays open for the caller's work and is
    // closed when the caller returns, also when the property or the row is not found.
    if (const Tarn::ErrorStatus status = getOCTable(id.database(), classDictionaryName, tableName, false, held.table);
        status != Tarn::eOk)
        return status;
    if (!searchTableForProperty(held.table, categoryName, propertyName, column))
        return Tarn::eKeyNotFound;
    return searchTableForId(held.table, id, row);
}

} // namespace

// Sets a property on the object, making what is missing on the way: the column pair if the
// category has no such property, then the object's row. The columns come first, so a new row is
// made with the pair already in the table.
Tarn::ErrorStatus addProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                              const char16_t* categoryName, const char16_t* propertyName, bool readOnly,
                              const resbuf* value, KoDbObject* object)
{
    HeldTable held;
    if (const Tarn::ErrorStatus status = getOCTable(id.database(), classDictionaryName, tableName, true, held.table);
        status != Tarn::eOk)
        return status;
    KoDbDataTable& table = *held.table;
    if (const Tarn::ErrorStatus status = table.upgradeOpen(); status != Tarn::eOk)
        return status;
    // Converted before the columns are looked at, because the type of this cell becomes the type
    // of a new value column. A value that does not convert adds no column and no row.
    KoDbDataCell cell;
    if (const Tarn::ErrorStatus status = convertResbufToCell(table.database(), value, cell); status != Tarn::eOk)
        return status;
    std::uint32_t column = 0;
    if (!searchTableForProperty(&table, categoryName, propertyName, column))
        if (const Tarn::ErrorStatus status =
                addPropertyToTable(categoryName, propertyName, cell.type(), &table, column);
            status != Tarn::eOk)
            return status;
    std::uint32_t row = 0;
    const Tarn::ErrorStatus search = searchTableForId(&table, id, row);
    if (search == Tarn::eKeyNotFound) {
        if (const Tarn::ErrorStatus status = addDefaultRowToTable(&table, id, object); status != Tarn::eOk)
            return status;
        // The new row is the last one: with five rows before, its index is 5.
        row = table.numRows() - 1;
    } else if (search != Tarn::eOk) {
        return search;
    }
    if (const Tarn::ErrorStatus status = setPropertyAndReadOnlyFlagInTable(row, column, &table, cell, readOnly);
        status != Tarn::eOk)
        return status;
    return markModified(id, object);
}

// Unsets the property for this object and drops its columns once no row uses them. Failures of the
// search, the open and the writes all come back as eKeyNotFound.
Tarn::ErrorStatus removeProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                                 const char16_t* categoryName, const char16_t* propertyName, KoDbObject* object)
{
    HeldTable held;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    if (findProperty(id, classDictionaryName, tableName, categoryName, propertyName, held, column, row) != Tarn::eOk ||
        held.table->upgradeOpen() != Tarn::eOk)
        return Tarn::eKeyNotFound;
    KoDbDataTable& table = *held.table;
    // Read only for its type, so that the value is reset to the default of that type.
    KoDbDataCell current;
    if (table.getCellAt(row, column, current) != Tarn::eOk ||
        table.setCellAt(row, column, getDefaultCell(current.type())) != Tarn::eOk ||
        setPropertyFlagsInTable(row, column + 1, &table, KoDbDataCell(0)) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    // The columns are shared by all objects of the table, so they go only when the flags of every
    // row are 0; this object's own were cleared just above. With flags 0, 1, 0 the loop ends after
    // row 1 and the columns stay.
    bool stillSet = false;
    for (std::uint32_t other = 0; other < table.numRows() && !stillSet; ++other)
        stillSet = flagsAt(table, other, column + 1) != 0;
    if (!stillSet)
        (void)removePropertyFromTable(&table, propertyName, categoryName);
    return markModified(id, object) == Tarn::eOk ? Tarn::eOk : Tarn::eKeyNotFound;
}

// Unlike addProperty, this adds no column and no row: a missing property or row ends it with the
// status of findProperty.
Tarn::ErrorStatus updateProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                                 const char16_t* categoryName, const char16_t* propertyName, bool readOnly,
                                 const resbuf* value, KoDbObject* object)
{
    HeldTable held;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    if (const Tarn::ErrorStatus status =
            findProperty(id, classDictionaryName, tableName, categoryName, propertyName, held, column, row);
        status != Tarn::eOk)
        return status;
    KoDbDataTable& table = *held.table;
    if (const Tarn::ErrorStatus status = table.upgradeOpen(); status != Tarn::eOk)
        return status;
    // Without a value only the read-only flag changes. The call for that takes the flags column,
    // while the one that writes value and flag together takes the value column.
    if (!value) {
        if (const Tarn::ErrorStatus status = setPropertyReadOnlyFlagInTable(row, column + 1, &table, readOnly);
            status != Tarn::eOk)
            return status;
    } else {
        KoDbDataCell cell;
        if (const Tarn::ErrorStatus status = convertResbufToCell(table.database(), value, cell); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = setPropertyAndReadOnlyFlagInTable(row, column, &table, cell, readOnly);
            status != Tarn::eOk)
            return status;
    }
    return markModified(id, object);
}

// On success value is a new chain for the caller to release with koutRelRb. readOnly is written
// last, so a failure leaves it as it was.
Tarn::ErrorStatus getProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                              const char16_t* categoryName, const char16_t* propertyName, bool& readOnly,
                              resbuf*& value)
{
    HeldTable held;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    if (const Tarn::ErrorStatus status =
            findProperty(id, classDictionaryName, tableName, categoryName, propertyName, held, column, row);
        status != Tarn::eOk)
        return status;
    KoDbDataCell cell;
    if (const Tarn::ErrorStatus status = held.table->getCellAt(row, column, cell); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = convertCellToResbuf(cell, value); status != Tarn::eOk)
        return status;
    readOnly = (flagsAt(*held.table, row, column + 1) & kReadOnlyBit) != 0;
    return Tarn::eOk;
}

// Only a property of that category whose set bit is on for the object counts: a column of the name alone, or a
// row whose flags say unset or removed, does not.
bool hasProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                 const char16_t* categoryName, const char16_t* propertyName)
{
    HeldTable held;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    if (findProperty(id, classDictionaryName, tableName, categoryName, propertyName, held, column, row) != Tarn::eOk)
        return false;
    // Tests the one bit, so flags of 1 and 3 give true while 0 and 2 give false.
    return (flagsAt(*held.table, row, column + 1) & kPropertySetBit) != 0;
}

} // namespace KoDbOcImpDefaultStorageUtil
