// The property columns of classification tables and the categories that their extended data files them under.

#include <kodb/database/objects/app_registration.h>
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
    resbuf* record = getXData(kCategoryApplication, &table);
    categories = std::make_unique<KoDbOcCateogries>(record);
    koutRelRb(record);
    return record != nullptr;
}

Tarn::ErrorStatus writeCategories(KoDbDataTable& table, const KoDbOcCateogries& categories)
{
    resbuf* record = categories.getXData();
    if (!record)
        return Tarn::eOutOfMemory;
    const Tarn::ErrorStatus status = setXData(&table, record);
    koutRelRb(record);
    return status;
}

} // namespace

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

Tarn::ErrorStatus addPropertyToTable(const char16_t* categoryName, const char16_t* propertyName, std::uint32_t cellType,
                                     KoDbDataTable* table, std::uint32_t& valueColumn)
{
    if (!table || !propertyName)
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status =
            table->appendColumn(static_cast<KoDbDataCell::CellType>(cellType), propertyName);
        status != Tarn::eOk)
        return status;
    valueColumn = table->numColumns() - 1;
    const std::u16string flags = std::u16string(propertyName) + u".flags";
    if (const Tarn::ErrorStatus status = table->appendColumn(KoDbDataCell::kCellInt, flags.c_str());
        status != Tarn::eOk)
        return status;
    return addPropertyToCategory(table, valueColumn, categoryName);
}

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
    if (const Tarn::ErrorStatus status = table->removeColumnAt(column + 1); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = table->removeColumnAt(column); status != Tarn::eOk)
        return status;
    (void)categories->removeProperty(column);
    (void)categories->updatePropertyIds(column, -2);
    return writeCategories(*table, *categories);
}

} // namespace KoDbOcImpDefaultStorageUtil
