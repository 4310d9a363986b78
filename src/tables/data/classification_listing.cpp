// The listing of the classification properties set for one object, walked over the classification tables of its
// drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_data.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/data_table.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The bit of a flags cell that makes its property read-only. Whether a property is set is judged
// here by the whole cell being non-zero, so 1 is set and not read-only, 3 is set and read-only.
constexpr std::uint32_t kReadOnlyBit = 2;
// Column 0 holds the ids, column 1 whether the row is tagged; the property pairs follow.
constexpr std::uint32_t kFirstValueColumn = 2;

// A named object of a dictionary, used for class dictionaries and for their tables. The name is a
// copy, so it stays usable once the iterator and the dictionary it came from are gone.
struct Entry
{
    std::u16string name;
    KoDbObjectId id;
};

// The entries of a dictionary in its order; a dictionary that does not open gives its status.
Tarn::ErrorStatus entriesOf(KoDbObjectId dictionaryId, std::vector<Entry>& entries)
{
    // Emptied before the open is checked, so that a failure leaves no entries of the dictionary
    // read before.
    entries.clear();
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    const std::unique_ptr<KoDbDictionaryIterator> walk(dictionary->newIterator());
    if (!walk)
        return Tarn::eNullIterator;
    for (; !walk->done(); walk->next())
        entries.push_back({walk->name() ? walk->name() : u"", walk->objectId()});
    return Tarn::eOk;
}

// An unreadable cell or one of another type counts as 0, which in a flags column reads as a
// property that is not set.
int intCell(const KoDbDataTable& table, std::uint32_t row, std::uint32_t column)
{
    KoDbDataCell cell;
    if (table.getCellAt(row, column, cell) != Tarn::eOk || cell.type() != KoDbDataCell::kCellInt)
        return 0;
    return static_cast<int>(cell);
}

// The first value column from `from` on whose flag in the row is set; false when the row has none.
bool setColumnFrom(const KoDbDataTable& table, std::uint32_t row, std::uint32_t from, std::uint32_t& column)
{
    // A value column counts only with its flags column beside it: with six columns, values 2 and 4
    // are tried against flags 3 and 5; with five, column 4 has no flags and is left out.
    for (std::uint32_t value = from; value + 1 < table.numColumns(); value += 2)
        if (intCell(table, row, value + 1) != 0) {
            column = value;
            return true;
        }
    return false;
}

// The one group of a cell, released with the pointer; null for a cell that no group stands for.
std::unique_ptr<resbuf, std::int32_t (*)(resbuf*)> groupOf(const KoDbDataCell& cell)
{
    resbuf* group = nullptr;
    (void)KoDbOcImpDefaultStorageUtil::convertCellToResbuf(cell, group);
    return {group, &koutRelRb};
}

// start() and next() return nothing, so a failed step leaves them as a thrown status, which
// getPropertyInfo turns back into its return value.
void throwOnFailure(Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk)
        throw status;
}

} // namespace

KoDbOcPropertyData::KoDbOcPropertyData(const char16_t* name, bool readOnly, const KoDbDataCell& value)
    : KoDbOcPropertyData(name, readOnly, groupOf(value).get())
{}

// The place of the walk: class dictionary, table, row and value column, with the property loaded
// from there. classDictionaries is read once at construction, while tables holds just the current
// class dictionary's entries and is replaced when the walk moves to the next. done begins as true,
// so an iterator that was not started has no property.
struct KoDbOcPropIterator::Imp
{
    KoDbObjectId object;
    KoDbObjectId schema;
    std::vector<Entry> classDictionaries;
    std::vector<Entry> tables;
    std::size_t classDictionary = 0;
    std::size_t table = 0;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::u16string category;
    std::unique_ptr<KoDbOcPropertyData> property;
    bool done = true;

    // Searches from the current place on (the value column `from` of the current table) for a set property and
    // loads it; done when there is none left.
    void seek(std::uint32_t from);
    void load(const KoDbDataTable& table);
};

// Resumes where the walk stands and stops at the first set property, leaving the position on it so
// that next() can go on from there. Each table is opened anew and closed again before the return,
// so the walk holds none open between steps.
void KoDbOcPropIterator::Imp::seek(std::uint32_t from)
{
    property.reset();
    while (classDictionary < classDictionaries.size()) {
        while (table < tables.size()) {
            KoDbObjectPointer<KoDbDataTable> opened(tables[table].id, KoDb::kForRead);
            throwOnFailure(opened.status());
            std::uint32_t found = 0;
            if (KoDbOcImpDefaultStorageUtil::searchTableForId(opened.object(), object, row) == Tarn::eOk &&
                setColumnFrom(*opened, row, from, found)) {
                column = found;
                load(*opened);
                return;
            }
            ++table;
            // Only the table the walk resumes in starts past its first pair: after a property in
            // column 6 the search goes on at 8 there, but at 2 in the next table.
            from = kFirstValueColumn;
        }
        if (++classDictionary < classDictionaries.size())
            throwOnFailure(entriesOf(classDictionaries[classDictionary].id, tables));
        table = 0;
    }
    done = true;
}

void KoDbOcPropIterator::Imp::load(const KoDbDataTable& opened)
{
    KoDbDataCell value;
    throwOnFailure(opened.getCellAt(row, column, value));
    const bool readOnly = (static_cast<std::uint32_t>(intCell(opened, row, column + 1)) & kReadOnlyBit) != 0;
    char16_t* name = nullptr;
    throwOnFailure(opened.getColumnNameAt(column, name));
    // Takes the name over at once, since the calls below can throw.
    const std::unique_ptr<char16_t[]> ownedName(name);
    property = std::make_unique<KoDbOcPropertyData>(name ? name : u"", readOnly, value);
    char16_t* categoryName = nullptr;
    // A value column filed under no category gives eKeyNotFound here, which ends the walk with
    // that status.
    throwOnFailure(KoDbOcImpDefaultStorageUtil::getCategoryOfProperty(&opened, column, categoryName));
    category = categoryName ? categoryName : u"";
    koutDelBuffer(reinterpret_cast<void*&>(categoryName));
}

KoDbOcPropIterator::KoDbOcPropIterator(KoDbObjectId id) : mImp(std::make_unique<Imp>())
{
    mImp->object = id;
    KoDbObjectId schema;
    // Without a schema dictionary the list stays empty: propertyCount() is 0 and start() is done
    // at once.
    if (KoDbOcImpDefaultStorageUtil::getOCSchemaDictionaryId(id.database(), schema, false) != Tarn::eOk)
        return;
    mImp->schema = schema;
    throwOnFailure(entriesOf(schema, mImp->classDictionaries));
}

KoDbOcPropIterator::~KoDbOcPropIterator() = default;

// Counts with its own table lists and leaves the walk's position alone, so it can be called in the
// middle of a walk. A dictionary or table that does not open ends the count with what was found so
// far, where the walk would throw.
int KoDbOcPropIterator::propertyCount() const
{
    int count = 0;
    for (const Entry& classDictionary : mImp->classDictionaries) {
        std::vector<Entry> tables;
        if (entriesOf(classDictionary.id, tables) != Tarn::eOk)
            return count;
        for (const Entry& table : tables) {
            KoDbObjectPointer<KoDbDataTable> opened(table.id, KoDb::kForRead);
            if (opened.status() != Tarn::eOk)
                return count;
            std::uint32_t row = 0;
            if (KoDbOcImpDefaultStorageUtil::searchTableForId(opened.object(), mImp->object, row) != Tarn::eOk)
                continue;
            for (std::uint32_t flags = kFirstValueColumn + 1; flags < opened->numColumns(); flags += 2)
                if (intCell(*opened, row, flags) != 0)
                    ++count;
        }
    }
    return count;
}

void KoDbOcPropIterator::start()
{
    Imp& imp = *mImp;
    imp.done = false;
    imp.column = 0;
    imp.classDictionary = 0;
    imp.table = 0;
    imp.tables.clear();
    if (imp.classDictionaries.empty()) {
        imp.done = true;
        return;
    }
    // seek() reads the tables of a class dictionary only on moving on to it, so those of the first
    // are read here.
    throwOnFailure(entriesOf(imp.classDictionaries.front().id, imp.tables));
    imp.seek(kFirstValueColumn);
}

void KoDbOcPropIterator::next()
{
    if (mImp->done)
        return;
    // Two on, past the flags column of the current property.
    mImp->seek(mImp->column + 2);
}

bool KoDbOcPropIterator::done() const
{
    return mImp->done;
}

const KoDbOcPropertyData* KoDbOcPropIterator::property() const
{
    return mImp->done ? nullptr : mImp->property.get();
}

const char16_t* KoDbOcPropIterator::categoryName() const
{
    return mImp->category.c_str();
}

const char16_t* KoDbOcPropIterator::tableName() const
{
    const Imp& imp = *mImp;
    return !imp.done && imp.table < imp.tables.size() ? imp.tables[imp.table].name.c_str() : u"";
}

const char16_t* KoDbOcPropIterator::classDictionaryName() const
{
    const Imp& imp = *mImp;
    return !imp.done && imp.classDictionary < imp.classDictionaries.size()
               ? imp.classDictionaries[imp.classDictionary].name.c_str()
               : u"";
}

namespace KoDbOcImpDefaultStorageUtil {

namespace {

char16_t* copyOf(const char16_t* text)
{
    char16_t* copy = nullptr;
    (void)koutNewString(text, copy);
    return copy;
}

} // namespace

// Appends one entry to each of the six arrays per property, so that the entries of one property
// line up across them. The strings are new copies for the caller, as the iterator's own change
// with its next step.
Tarn::ErrorStatus getPropertyInfo(KoDbObjectId id, KoArray<char16_t*>& classDictionaryNames,
                                  KoArray<char16_t*>& tableNames, KoArray<char16_t*>& categoryNames,
                                  KoArray<char16_t*>& propertyNames, KoArray<std::int16_t>& groupCodes,
                                  KoArray<bool>& readOnlyFlags)
{
    if (id.isNull())
        return Tarn::eInvalidInput;
    try {
        KoDbOcPropIterator properties(id);
        if (properties.propertyCount() == 0)
            return Tarn::eKeyNotFound;
        for (properties.start(); !properties.done(); properties.next()) {
            const KoDbOcPropertyData* property = properties.property();
            if (!property || !property->valueChain())
                return Tarn::eInvalidInput;
            // The value is the fourth group of the property's chain: name, "{", read-only flag, value.
            const resbuf* fourth = property->valueChain();
            for (int i = 0; i < 3 && fourth; ++i)
                fourth = fourth->rbnext;
            classDictionaryNames.append(copyOf(properties.classDictionaryName()));
            tableNames.append(copyOf(properties.tableName()));
            categoryNames.append(copyOf(properties.categoryName()));
            propertyNames.append(copyOf(property->name().c_str()));
            groupCodes.append(fourth ? fourth->restype : std::int16_t{0});
            readOnlyFlags.append(property->readOnly());
        }
    } catch (Tarn::ErrorStatus status) {
        return status;
    }
    return Tarn::eOk;
}

} // namespace KoDbOcImpDefaultStorageUtil
