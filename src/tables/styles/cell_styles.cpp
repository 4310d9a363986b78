/*
 * Keeps the named cell styles of a table style. Names are looked up without regard to case, first
 * among the style's own cell styles and then in a process-wide table of the standard names 1 to 3.
 * The methods that change the registry check their input, turn names into ids with resolve, call
 * assertWriteEnabled and then set kChanged. New entries come from create, and uniqueName finds a
 * free name where the caller gives none. The standard names are known through the table only
 * between a successful initStandardCellStyleNamesOnce and clearStandardCellStyleNames.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/runtime/host/language.h>
#include <kodb/symbols/tables/reserved_names.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/tables/styles/table_style.h>

#include "database/objects/reactor_list.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/styles/messages.h"
#include "tables/styles/table_style_imp.h"

#include <string>
#include <string_view>

KODB_API const char16_t* kodbGetReservedString(std::int32_t index, bool localised);

namespace kodb {

namespace {

// Thread rule: the standard names are filled by the thread that makes table styles and emptied by the engine's
// teardown; they belong to the thread that works in documents, one at a time.
std::vector<StandardCellStyleName>& namesTable()
{
    // Never destroyed with the statics: the engine's teardown, which runs after them, empties it.
    static auto* const table = new std::vector<StandardCellStyleName>;
    return *table;
}

// Whether a fill of the table succeeded; until one does, every new table style tries again.
bool gStandardNamesFilled = false;

} // namespace

Tarn::ErrorStatus initStandardCellStyleNames()
{
    std::vector<StandardCellStyleName>& names = namesTable();
    // Another fill would append the numbers 1 to 3 a second time, so a table with entries counts
    // as done.
    if (!names.empty())
        return Tarn::eOk;
    // The localized forms come from the language resource module: without it the table stays empty.
    if (!kodbResourceHandle())
        return Tarn::eInvalidContext;
    // Cell styles 1 to 3 take the reserved strings of the title, header and data rows.
    const std::int32_t reserved[] = {KoDb::kTitle, KoDb::kHeader, KoDb::kData};
    // The number is one more than the array index: number 2 takes reserved[1], the header row.
    for (std::uint32_t number = 1; number <= 3; ++number) {
        const char16_t* stored = kodbGetReservedString(reserved[number - 1], false);
        const char16_t* local = kodbGetReservedString(reserved[number - 1], true);
        // A null string is stored as empty text, so each number still gets its entry.
        names.push_back({number, KoString(stored ? stored : u""), KoString(local ? local : u"")});
    }
    return Tarn::eOk;
}

void initStandardCellStyleNamesOnce()
{
    if (!gStandardNamesFilled)
        gStandardNamesFilled = initStandardCellStyleNames() == Tarn::eOk;
}

void clearStandardCellStyleNames()
{
    // Swapping with an empty vector gives back the storage too, which clear() would keep.
    std::vector<StandardCellStyleName>().swap(namesTable());
    // With the flag down, the next table style fills the table again.
    gStandardNamesFilled = false;
}

// Hands out the live table: it is empty until a fill has succeeded, and its entries are gone after
// clearStandardCellStyleNames.
const std::vector<StandardCellStyleName>& standardCellStyleNames()
{
    return namesTable();
}

} // namespace kodb

namespace {

KoDbImpTableStyle* impOf(const KoDbTableStyle* style)
{
    return KoDbImpTableStyle::of(style);
}

bool isStandard(std::int32_t id)
{
    return id >= 1 && id <= 3;
}

// The naming rule of a cell style that is to take a name.
Tarn::ErrorStatus checkCellStyleName(std::int32_t id, const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    // Cell styles 1 to 3 keep their names, so this refuses to rename them. It would also refuse
    // create if the counter gave out such an id.
    if (isStandard(id))
        return Tarn::eNotApplicable;
    return kodb::validateSymbolName(name, 0);
}

// Copies the formatting of one cell style into another, which keeps its id and name.
Tarn::ErrorStatus copyFormatting(KoCellStyle& target, const KoCellStyle& source)
{
    return target.copyFrom(&source, 0);
}

// The integer value of a text, as far as it reads as one (leading blanks and a sign allowed); 0 for none.
std::int64_t leadingNumber(const KoString& text)
{
    const char16_t* p = text.kwszPtr();
    while (*p == u' ' || *p == u'\t')
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    std::int64_t value = 0;
    // The bound keeps the value to ten significant digits, at most 9999999999, far inside 64 bits.
    // " 12b" gives 12 and "b12" gives 0.
    for (; *p >= u'0' && *p <= u'9' && value < 1000000000; ++p)
        value = value * 10 + (*p - u'0');
    return negative ? -value : value;
}

// The number must not be negative, since the remainders would then be negative too. Digits go in
// front, last one first: 120 grows as "0", "20", "120".
std::u16string numberText(std::int64_t number)
{
    std::u16string text;
    // The body runs before the test, so that 0 gives "0" and not an empty text.
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number > 0);
    return text;
}

// Standard names count as well, so uniqueName passes over one even if this table style has no such
// cell style.
bool exists(const KoDbImpTableStyle* imp, const KoString& name)
{
    return imp->resolve(name.kwszPtr()) != 0;
}

} // namespace

// Turns a name into an id, with 0 for a null or unknown name. A standard entry matches by either
// of its two forms, so cell style 1, stored under one of them, is found by the other too. The id
// need not be present in cellStyles, which is why callers look it up there instead of indexing
// with it.
std::int32_t KoDbImpTableStyle::resolve(const char16_t* name) const
{
    if (!name)
        return 0;
    for (const auto& [id, cell] : cellStyles)
        if (cell->name().compareNoCase(name) == 0)
            return id;
    for (const kodb::StandardCellStyleName& entry : kodb::standardCellStyleNames())
        if (entry.cellStyleName.compareNoCase(name) == 0 || entry.otherCellStyleName.compareNoCase(name) == 0)
            return static_cast<std::int32_t>(entry.cellStyleNumber);
    return 0;
}

// Returns the new id, or 0 with the reason in status. It does not look for duplicates: callers ask
// resolve or uniqueName first, as otherwise two cell styles could share a name and resolve would
// find just one.
std::int32_t KoDbImpTableStyle::create(const char16_t* name, Tarn::ErrorStatus& status)
{
    // The id is drawn even when the name is refused.
    const std::int32_t id = nextCellStyleId++;
    if ((status = checkCellStyleName(id, name)) != Tarn::eOk)
        return 0;
    cellStyles[id] = std::make_unique<KoCellStyle>(id, name);
    return id;
}

// Returns the first free name: the base itself, then a variant, then numbered ones. With "Row"
// taken, plain mode offers "Row (2)" and then "Row (3)"; copy mode offers "Copy of Row" and then
// "Another copy of Row". The result is empty on failure. It is emptied before baseName is read, so
// baseName must not point into it.
Tarn::ErrorStatus KoDbImpTableStyle::uniqueName(const char16_t* baseName, KoString& name, bool copyMode) const
{
    name.setEmpty();
    KoString base;
    if (baseName && baseName[0] != 0) {
        base = baseName;
    } else {
        base = kodb::messageText(kodb::msg::cellStyleBaseName);
        // A name made from the default text copies nothing, so the copy prefixes do not apply.
        copyMode = false;
    }
    if (!exists(this, base)) {
        name = base;
        return Tarn::eOk;
    }
    KoString candidate;
    // A base with parentheses stays as it is and has its number counted up below: outside copy
    // mode "Row (2)" leads to "Row (3)", not to "Row (2) (2)".
    if (base.find(u'(') >= 0 && base.find(u')') >= 0) {
        candidate = base;
    } else if (!copyMode) {
        candidate = base.concat(u" (2)");
    } else {
        const KoString first = kodb::messageText(kodb::msg::cellStyleCopyPrefix);
        // With one argument substr takes that many characters from the start, so this asks whether
        // the base already begins with the prefix.
        if (base.substr(first.length()).compareNoCase(first) != 0) {
            candidate = first.concat(u' ').concat(base);
        } else {
            candidate = base;
            // Prefixes do not pile up. For "Copy of Row" start goes from 7 to 8 over the blank and
            // base becomes "Row"; the candidate is the taken name itself, so the next try is
            // "Another copy of Row".
            std::int32_t start = first.length();
            while (start < base.length() && base.kwszPtr()[start] == u' ')
                ++start;
            base = base.substr(start, base.length() - start);
        }
    }
    if (copyMode && exists(this, candidate))
        candidate = KoString(kodb::messageText(kodb::msg::cellStyleSecondCopyPrefix)).concat(u' ').concat(base);
    if (!exists(this, candidate)) {
        name = candidate;
        return Tarn::eOk;
    }
    KoString prefix;
    KoString suffix;
    std::int64_t number = 2;
    const std::int32_t open = candidate.find(u'(');
    const std::int32_t close = candidate.find(u')');
    // For "Row (7)" open is 4 and close is 6: the prefix becomes "Row (", the suffix ")" and
    // counting starts at 7. Text without a positive number, as in "Row (b)", gets the number at
    // its end: "Row (b)2".
    if (open >= 0 && close > open + 1) {
        const std::int64_t value = leadingNumber(candidate.substr(open + 1, close - open - 1));
        if (value > 0) {
            prefix = candidate.substr(open + 1);
            suffix = candidate.substr(close, candidate.length() - close);
            number = value;
        } else {
            prefix = candidate;
        }
    }
    // The limit is tested after the try, so 10000 is the last number reached by counting, while a
    // start above it still gets one try.
    do {
        const KoString next = prefix.concat(numberText(number).c_str()).concat(suffix);
        ++number;
        if (!exists(this, next)) {
            name = next;
            return Tarn::eOk;
        }
    } while (number <= 10000);
    return Tarn::eOutOfRange;
}

// Null covers an unknown name and also a standard name whose cell style this table style lacks.
// The pointer belongs to the registry and ends with its entry.
const KoCellStyle* KoDbImpTableStyle::find(const char16_t* name) const
{
    const auto found = cellStyles.find(resolve(name));
    return found == cellStyles.end() ? nullptr : found->second.get();
}

Tarn::ErrorStatus KoDbTableStyle::createCellStyle(const char16_t* name)
{
    KoDbImpTableStyle* imp = impOf(this);
    if (!name)
        return Tarn::eInvalidInput;
    // Null and taken names are answered before write access is asked for.
    if (imp->resolve(name) != 0)
        return Tarn::eDuplicateKey;
    assertWriteEnabled();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (imp->create(name, status) == 0)
        return status;
    imp->flags |= kChanged;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTableStyle::createCellStyle(const char16_t* name, const char16_t* fromName)
{
    KoDbImpTableStyle* imp = impOf(this);
    if (!name || !fromName)
        return Tarn::eInvalidInput;
    if (imp->resolve(name) != 0)
        return Tarn::eDuplicateKey;
    assertWriteEnabled();
    // Looked up before create, so an unknown fromName draws no id and leaves no empty entry
    // behind.
    const KoCellStyle* source = imp->find(fromName);
    if (!source)
        return Tarn::eKeyNotFound;
    const KoCellStyle from(*source);
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::int32_t id = imp->create(name, status);
    if (id == 0)
        return status;
    status = copyFormatting(*imp->cellStyles[id], from);
    // The new entry exists by now, so the style has changed whatever copyFormatting answered.
    imp->flags |= kChanged;
    return status;
}

const char16_t* KoDbTableStyle::createCellStyle()
{
    assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(this);
    KoString name;
    if (imp->uniqueName(nullptr, name, false) != Tarn::eOk || name.isEmpty())
        return nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::int32_t id = imp->create(name.kwszPtr(), status);
    if (id == 0)
        return nullptr;
    imp->flags |= kChanged;
    // The text is the cell style's own, so the pointer lasts no longer than that name: a rename or
    // a delete ends it.
    return imp->cellStyles[id]->name().kwszPtr();
}

// Copies into a new cell style or over an existing one, which then keeps its id and name and takes
// the formatting. A null source means this style. Without newName a name still free here is used
// unchanged, as when "Row" comes from another table style.
Tarn::ErrorStatus KoDbTableStyle::copyCellStyle(const KoDbTableStyle* source, const char16_t* sourceName,
                                                const char16_t* newName)
{
    if (!sourceName)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    if (!source)
        source = this;
    KoDbImpTableStyle* imp = impOf(this);
    const bool named = newName && newName[0] != 0;
    // Within one table style this would copy a cell style onto itself; between two styles the same
    // name is allowed.
    if (source == this && named && KoString(newName).compareNoCase(sourceName) == 0)
        return Tarn::eInvalidInput;
    const KoCellStyle* found = impOf(source)->find(sourceName);
    if (!found)
        return Tarn::eKeyNotFound;
    // Taken before the registry changes: the source may be one of this style's own cell styles.
    const KoCellStyle from(*found);
    KoString target;
    if (named) {
        target = newName;
    } else {
        const Tarn::ErrorStatus status = imp->uniqueName(from.name().kwszPtr(), target, true);
        if (status != Tarn::eOk)
            return status;
    }
    std::int32_t id = imp->resolve(target.kwszPtr());
    if (id == 0) {
        Tarn::ErrorStatus status = Tarn::eOk;
        if ((id = imp->create(target.kwszPtr(), status)) == 0)
            return status;
    }
    // The id may be a standard number for which this style has no cell style; such a target is
    // refused.
    const auto entry = imp->cellStyles.find(id);
    if (entry == imp->cellStyles.end())
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = copyFormatting(*entry->second, from);
    imp->flags |= kChanged;
    return status;
}

Tarn::ErrorStatus KoDbTableStyle::copyCellStyle(const char16_t* sourceName, const char16_t* newName)
{
    return copyCellStyle(this, sourceName, newName);
}

Tarn::ErrorStatus KoDbTableStyle::renameCellStyle(const char16_t* oldName, const char16_t* newName)
{
    KoDbImpTableStyle* imp = impOf(this);
    if (!oldName || !newName)
        return Tarn::eInvalidInput;
    // Names compare without case, so turning "row" into "Row" also counts as a duplicate.
    if (imp->resolve(newName) != 0)
        return Tarn::eDuplicateKey;
    assertWriteEnabled();
    KoCellStyle* cell = imp->find(oldName);
    if (!cell)
        return Tarn::eKeyNotFound;
    imp->flags |= kChanged;
    const Tarn::ErrorStatus status = checkCellStyleName(cell->id(), newName);
    if (status == Tarn::eOk)
        cell->setName(newName);
    return status;
}

Tarn::ErrorStatus KoDbTableStyle::deleteCellStyle(const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    if (isCellStyleInUse(name))
        return Tarn::eCannotBeErasedByCaller;
    assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(this);
    const auto found = imp->cellStyles.find(imp->resolve(name));
    if (found == imp->cellStyles.end())
        return Tarn::eKeyNotFound;
    // The use test above comes first, so a standard cell style gives eInvalidInput here only when
    // no use of it was found.
    if (isStandard(found->first))
        return Tarn::eInvalidInput;
    imp->cellStyles.erase(found);
    imp->flags |= kChanged;
    return Tarn::eOk;
}

// Opens the style's persistent reactors for reading, one by one, and asks about the id until a use
// is found. Tables that are not among those reactors are not seen, and a reactor that cannot be
// opened counts as no use.
bool KoDbTableStyle::isCellStyleInUse(const char16_t* name) const
{
    const KoDbImpTableStyle* imp = impOf(this);
    if (!name || imp->cellStyles.count(imp->resolve(name)) == 0)
        return false;
    const KoArray<void*>* list = reactors();
    if (!list)
        return false;
    for (int i = 0; i < list->length(); ++i) {
        const void* entry = list->at(i);
        if (!KoDbReactorList::isPersistent(entry))
            continue;
        KoDbObjectPointer<KoDbObject> reactor(KoDbReactorList::persistentId(entry), KoDb::kForRead);
        if (reactor.status() != Tarn::eOk)
            continue;
        if (kodbTableUsesCellStyle(reactor.object(), static_cast<std::uint32_t>(imp->resolve(name))))
            return true;
    }
    return false;
}

Tarn::ErrorStatus KoDbTableStyle::getUniqueCellStyleName(const char16_t* baseName, KoString& name) const
{
    return impOf(this)->uniqueName(baseName, name, false);
}

Tarn::ErrorStatus kodbIsValidCellStyleName(const KoDbTableStyle* style, const char16_t* name)
{
    if (!style || !name || name[0] == 0)
        return Tarn::eInvalidInput;
    const KoDbImpTableStyle* imp = impOf(style);
    if (!imp)
        return Tarn::eNullObjectId;
    // The length is counted in UTF-16 units: 255 pass, 256 do not.
    if (std::u16string_view(name).size() > 255 || kodb::validateSymbolName(name, 0) != Tarn::eOk)
        return Tarn::eInvalidSymbolTableName;
    return imp->resolve(name) != 0 ? Tarn::eDuplicateKey : Tarn::eOk;
}

// Appends to names without clearing it and returns how many were added, which is not the vector's
// size if it held something before.
int kodbGetStandardCellStyles(const KoDbTableStyle* style, std::vector<KoString>& names)
{
    const KoDbImpTableStyle* imp = style ? impOf(style) : nullptr;
    if (!imp)
        return 0;
    int count = 0;
    for (const auto& [id, cell] : imp->cellStyles)
        if (isStandard(id)) {
            names.push_back(cell->name());
            ++count;
        }
    return count;
}

Tarn::ErrorStatus kodbGetCommonGridProperty(const KoDbTableStyle* style, const char16_t* cellStyle,
                                            std::int32_t gridType, KoGridProperty& property)
{
    if (!style || !impOf(style))
        return Tarn::eInvalidInput;
    // A null cellStyle needs no test of its own: resolve gives 0 for it and find then returns
    // null.
    const KoCellStyle* cell = impOf(style)->find(cellStyle);
    if (!cell)
        return Tarn::eInvalidInput;
    return kodb::tabledata::commonGridProperty(*cell, static_cast<std::uint32_t>(gridType), property);
}
