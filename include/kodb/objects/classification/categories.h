#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct resbuf;
class KoDbOcCategory;

/// The property categories of one classification table, in order, each owning its sub-categories. They are kept
/// as one record of extended data on the table, under the application "TARN_OCC":
///
///     1001 "TARN_OCC" | 1070 0 | one category group per top-level category
///
/// and a category group is 1002 "{" | 1000 name | one 1071 per property id | the groups of its sub-categories |
/// 1002 "}". A property is named by the index of its value column. Names compare without regard to case.
class KODB_API KoDbOcCateogries
{
public:
    /// An empty list, filled from the record when one is given (as parseCategories does).
    explicit KoDbOcCateogries(const resbuf* record = nullptr);
    ~KoDbOcCateogries();
    KoDbOcCateogries(const KoDbOcCateogries&) = delete;
    KoDbOcCateogries& operator=(const KoDbOcCateogries&) = delete;

    /// Appends the categories of a record. False when it does not start with 1001 and 1070 0, or when a group
    /// does not open with "{" or does not close; the categories read before stay.
    bool parseCategories(const resbuf* record);
    /// The whole record as a new chain that the caller releases; null when a category has an empty slot.
    resbuf* getXData() const;

    int categoryCount() const;
    /// False for an index outside the list.
    bool getCategoryAt(int index, KoDbOcCategory*& category) const;
    /// The first category of the name, compared without regard to case.
    bool getCategory(const char16_t* name, KoDbOcCategory*& category) const;
    /// Appends a category, which the list then owns; the new index.
    int addCategory(KoDbOcCategory* category);
    /// Takes a category out of the list and deletes it; false when there is none there.
    bool removeCategoryAt(int index);
    bool removeCategory(KoDbOcCategory* category);
    /// The first category of this list that holds the id, else the first found in their sub-categories, depth
    /// first.
    bool findCategoryWithProperty(std::uint32_t id, KoDbOcCategory*& category) const;
    /// Appends the id to the category of the name, or to a new category of that name at the end.
    bool addPropertyToCategory(std::uint32_t id, const char16_t* name);
    /// Removes the id from the category that findCategoryWithProperty finds; false when none holds it.
    bool removeProperty(std::uint32_t id);
    /// Adds the difference to every id not below the start id, through every level.
    bool updatePropertyIds(std::uint32_t startId, std::int32_t difference);

private:
    std::vector<std::unique_ptr<KoDbOcCategory>> mCategories;
};

/// One category: its name, its sub-categories and the value-column indexes of its properties (duplicates are not
/// refused).
class KODB_API KoDbOcCategory
{
public:
    /// An empty category, filled from a group that starts at its "{" when one is given.
    explicit KoDbOcCategory(const resbuf* group = nullptr);
    ~KoDbOcCategory();
    KoDbOcCategory(const KoDbOcCategory&) = delete;
    KoDbOcCategory& operator=(const KoDbOcCategory&) = delete;

    /// Reads the name (1000), the ids (1071) and the nested groups up to the group's own "}" or the chain's end;
    /// other groups are passed over.
    bool parseCategory(const resbuf* group);
    /// The category's group as a new chain; null when a sub-category slot is empty or memory runs out.
    resbuf* getXData() const;

    void setName(const char16_t* name);
    const char16_t* getName() const { return mName.c_str(); }

    /// Appends an id; its index.
    int addProperty(std::uint32_t id);
    /// Removes the first occurrence; false when the id is absent.
    bool removeProperty(std::uint32_t id);
    bool hasProperty(std::uint32_t id) const;
    int propertyIdCount() const { return mPropertyIds.length(); }
    std::uint32_t propertyIdAt(int index) const { return mPropertyIds[index]; }
    bool updatePropertyIds(std::uint32_t startId, std::int32_t difference);

    /// The sub-categories, as a list's operations act on them.
    bool getCategory(const char16_t* name, KoDbOcCategory*& category) const;
    int addCategory(KoDbOcCategory* category);
    int categoryCount() const;
    bool getCategoryAt(int index, KoDbOcCategory*& category) const;
    bool removeCategoryAt(int index);
    bool removeCategory(KoDbOcCategory* category);
    bool findCategoryWithProperty(std::uint32_t id, KoDbOcCategory*& category) const;

    /// The "}" that closes the group that starts at its "{", counting nested pairs; null when none does.
    static const resbuf* closingOf(const resbuf* group);

private:
    std::u16string mName;
    std::unique_ptr<KoDbOcCateogries> mSubCategories;
    KoArray<std::uint32_t> mPropertyIds;
};

class KoDbDataTable;
class KoDbObject;

namespace KoDbOcImpDefaultStorageUtil {

/// Appends a property's value column of the type and its flag column ("NAME.flags") to the table, and files the
/// value column under the category. The value column is then the last but one. Defined with the data tables.
KODB_API Tarn::ErrorStatus addPropertyToTable(const char16_t* categoryName, const char16_t* propertyName,
                                              std::uint32_t cellType, KoDbDataTable* table, std::uint32_t& valueColumn);
/// Files the value column under the category of the name, made when the table has none.
KODB_API Tarn::ErrorStatus addPropertyToCategory(KoDbDataTable* table, std::uint32_t valueColumn,
                                                 const char16_t* categoryName);
/// The name of the value column's category, as a copy (koutNewString) that the caller frees; eKeyNotFound when
/// no category holds the column.
KODB_API Tarn::ErrorStatus getCategoryOfProperty(const KoDbDataTable* table, std::uint32_t valueColumn,
                                                 char16_t*& name);
/// The first column of the property name (with case) whose category has the category name (without).
KODB_API bool searchTableForProperty(const KoDbDataTable* table, const char16_t* categoryName,
                                     const char16_t* propertyName, std::uint32_t& valueColumn);
/// Removes the property's two columns and renumbers the columns of the categories after them. eNotOpenForWrite
/// for a table not open for write, eKeyNotFound when no category holds it, eInvalidInput when another category
/// does; nothing then changes.
KODB_API Tarn::ErrorStatus removePropertyFromTable(KoDbDataTable* table, const char16_t* propertyName,
                                                   const char16_t* categoryName);

} // namespace KoDbOcImpDefaultStorageUtil

namespace KoDbOcImpDefaultStorageUtil {

/// Sets a property of the object: the table, its row and the property's column pair are made when missing. The
/// value is one extended-data group. The object, when given, is the one the caller holds open. Defined with the
/// data tables.
KODB_API Tarn::ErrorStatus addProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                                       const char16_t* categoryName, const char16_t* propertyName, bool readOnly,
                                       const resbuf* value, KoDbObject* object = nullptr);
/// Unsets it, the value back to its default; the last object's removal takes the columns away. Every failure is
/// eKeyNotFound.
KODB_API Tarn::ErrorStatus removeProperty(KoDbObjectId id, const char16_t* classDictionaryName,
                                          const char16_t* tableName, const char16_t* categoryName,
                                          const char16_t* propertyName, KoDbObject* object = nullptr);
/// A new value and read-only bit; a null value changes only the bit. eKeyNotFound for a property that is not there.
KODB_API Tarn::ErrorStatus updateProperty(KoDbObjectId id, const char16_t* classDictionaryName,
                                          const char16_t* tableName, const char16_t* categoryName,
                                          const char16_t* propertyName, bool readOnly, const resbuf* value,
                                          KoDbObject* object = nullptr);
/// The value as a one-group chain that the caller releases, and the read-only bit. An object with a row whose
/// property is unset gets the default value.
KODB_API Tarn::ErrorStatus getProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                                       const char16_t* categoryName, const char16_t* propertyName, bool& readOnly,
                                       resbuf*& value);
/// Whether the property of the category is set for the object. Nothing is made.
KODB_API bool hasProperty(KoDbObjectId id, const char16_t* classDictionaryName, const char16_t* tableName,
                          const char16_t* categoryName, const char16_t* propertyName);
/// Lists every property set for the object, in the order of the schema dictionary, its class dictionaries and
/// their tables' columns: per property a copy (koutNewString, the caller frees each) of its class-dictionary,
/// table, category and property name, the group code of its value and its read-only flag, appended to the
/// parallel arrays. eInvalidInput for the null id, eKeyNotFound (nothing appended) when no property is set, or
/// the failure met on the way.
KODB_API Tarn::ErrorStatus getPropertyInfo(KoDbObjectId id, KoArray<char16_t*>& classDictionaryNames,
                                           KoArray<char16_t*>& tableNames, KoArray<char16_t*>& categoryNames,
                                           KoArray<char16_t*>& propertyNames, KoArray<std::int16_t>& groupCodes,
                                           KoArray<bool>& readOnlyFlags);

} // namespace KoDbOcImpDefaultStorageUtil

class KoDbOcPropertyData;

/// Walks the properties set for one object: every class dictionary of its drawing's schema, in order, every table
/// in it, and the value columns of the object's row whose flag is not 0. The operations that read tables throw
/// the Tarn::ErrorStatus of a failure (the constructor too, when the schema dictionary does not open); an object
/// of a drawing without schema gives an empty walk.
class KODB_API KoDbOcPropIterator
{
public:
    explicit KoDbOcPropIterator(KoDbObjectId id);
    ~KoDbOcPropIterator();
    KoDbOcPropIterator(const KoDbOcPropIterator&) = delete;
    KoDbOcPropIterator& operator=(const KoDbOcPropIterator&) = delete;

    /// How many properties are set for the object; the position stays where it was. A failure ends the count.
    int propertyCount() const;
    /// Moves to the first set property; done when there is none.
    void start();
    /// Moves to the next set property; done after the last.
    void next();
    bool done() const;
    /// The current property, owned by the iterator until it moves; null before start and when done.
    const KoDbOcPropertyData* property() const;
    const char16_t* categoryName() const;
    const char16_t* tableName() const;
    const char16_t* classDictionaryName() const;

    struct Imp;

private:
    std::unique_ptr<Imp> mImp;
};
