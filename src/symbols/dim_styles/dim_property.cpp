// Single dimension variables with a value, and the sets they form.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "runtime/host/fatal.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/dim_styles/dim_style_imp.h"
#include "symbols/dim_styles/dim_var_filing.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

using kodb::HeaderKey;
using kodb::HeaderType;
using kodb::HeaderValue;

namespace {

// The legacy variables that a data set computes: their own small rows.
struct LegacyRow
{
    // Group code of the variable, the key by which legacyRow finds the row.
    std::int16_t code;
    const char16_t* name;
    // Value given to a new property and restored by setToDefault.
    std::int32_t initial;
    // Both limits are inclusive, so DIMUNIT accepts 1 and 8 themselves.
    std::int32_t low;
    std::int32_t high;
    // Status that validate returns for a value outside the limits; each row has its own because
    // the ranges differ.
    Tarn::ErrorStatus failure;
};
constexpr LegacyRow kLegacyRows[] = {
    {270, u"DIMUNIT", 2, 1, 8, Tarn::eMustBe1to8},
    {287, u"DIMFIT", 3, 0, 5, Tarn::eMustBe0to5},
};

// Null means that the code is not a legacy one, and callers use the result as that test as well as
// for the data.
const LegacyRow* legacyRow(std::int32_t code)
{
    for (const LegacyRow& row : kLegacyRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The caller's database takes precedence over the host's working one. The result can still be
// null, when there is no host or it has no working database.
KoDbDatabase* databaseOrWorking(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Variables with a header key take their initial value from the header table, the two legacy ones
// from their row. An unknown code gives an empty HeaderValue rather than an error, so codeIsKnown
// has to tell the cases apart.
HeaderValue initialOf(std::int32_t code)
{
    if (const auto key = kodb::dimVarOfCode(code))
        return kodb::initialHeaderValue(*key);
    if (const LegacyRow* row = legacyRow(code))
        return HeaderValue::ofInt(row->initial);
    return {};
}

} // namespace

KoDmProperty::KoDmProperty(std::int32_t code) : mCode(static_cast<std::int16_t>(code)), mValue(initialOf(code)) {}

// The value is stored unchecked; validate reports whether it suits the code.
KoDmProperty::KoDmProperty(std::int32_t code, const HeaderValue& value)
    : mCode(static_cast<std::int16_t>(code)), mValue(value)
{}

// True for header variables and legacy ones alike. The set's zsfIn relies on this before it reads
// a value.
bool KoDmProperty::codeIsKnown() const
{
    return kodb::dimVarOfCode(mCode).has_value() || legacyRow(mCode);
}

const char16_t* KoDmProperty::name() const
{
    if (const auto key = kodb::dimVarOfCode(mCode))
        return kodb::headerVariable(*key).name;
    if (const LegacyRow* row = legacyRow(mCode))
        return row->name;
    return u"";
}

namespace {

// The place of each variable in the alphabetical order of the names, by group code. The arrowhead names of the
// older formats (5 and 6) share the places of the blocks they name; 56 to 58 belong to no variable.
struct IndexRow
{
    std::int16_t code;
    // Places count from 1, which leaves 0 free to mean that a code has no place.
    std::int16_t index;
};
constexpr IndexRow kIndexes[] = {
    {3, 28},   {4, 8},    {5, 11},   {6, 12},   {40, 31},  {41, 9},   {42, 22},  {43, 20},  {44, 21},  {45, 29},
    {46, 19},  {47, 47},  {48, 42},  {49, 70},  {50, 75},  {69, 73},  {70, 74},  {71, 45},  {72, 27},  {73, 40},
    {74, 44},  {75, 34},  {76, 35},  {77, 37},  {78, 55},  {79, 61},  {90, 72},  {140, 51}, {141, 14}, {142, 48},
    {143, 3},  {144, 26}, {145, 49}, {146, 39}, {147, 24}, {148, 60}, {170, 1},  {171, 2},  {172, 43}, {173, 30},
    {174, 41}, {175, 36}, {176, 15}, {177, 16}, {178, 17}, {179, 59}, {270, 53}, {271, 18}, {272, 38}, {273, 6},
    {274, 4},  {275, 10}, {276, 64}, {277, 66}, {278, 62}, {279, 69}, {280, 25}, {281, 32}, {282, 33}, {283, 46},
    {284, 52}, {285, 7},  {286, 5},  {287, 23}, {288, 54}, {289, 63}, {290, 71}, {340, 50}, {341, 65}, {342, 11},
    {343, 12}, {344, 13}, {345, 78}, {346, 76}, {347, 77}, {371, 67}, {372, 68},
};

// The texts of a place: the local name, the description and the label. The first 69 places have three runs of
// their own; the later ones keep their three texts side by side.
enum class VariableText { kLocalName, kDescription, kLabel };

const char16_t* variableText(std::int16_t index, VariableText which)
{
    // Index 0, the answer for a code without a row, ends here as an empty text, so label, describe
    // and localName need no check of their own.
    if (index < 1 || index > 78)
        return u"";
    // The order of the enumerators is part of the message numbering: reordering them would swap
    // the texts.
    const std::int32_t kind = static_cast<std::int32_t>(which);
    // Place 28 with kDescription gives 7426 + 69 + 28 = 7523, in the second run of 69. Place 70
    // with kLabel gives 9500 + 0 + 2 = 9502, the third text of the first group of three.
    const std::int32_t number = index <= 69 ? 7426 + 69 * kind + index : 9500 + 3 * (index - 70) + kind;
    return kodb::messageText(static_cast<kodb::MessageId>(number));
}

} // namespace

std::int16_t KoDmProperty::index() const
{
    for (const IndexRow& row : kIndexes)
        if (row.code == mCode)
            return row.index;
    return 0;
}

const char16_t* KoDmProperty::label() const
{
    return variableText(index(), VariableText::kLabel);
}

const char16_t* KoDmProperty::describe() const
{
    return variableText(index(), VariableText::kDescription);
}

const char16_t* KoDmProperty::localName() const
{
    return variableText(index(), VariableText::kLocalName);
}

// Anything without a header key counts as an integer, which is what the legacy variables hold.
// Comparisons depend on this type to know how to read the value.
HeaderType KoDmProperty::type() const
{
    if (const auto key = kodb::dimVarOfCode(mCode))
        return kodb::headerVariable(*key).type;
    return HeaderType::kInt;
}

bool KoDmProperty::operator==(const KoDmProperty& other) const
{
    return mCode == other.mCode && mValue.equals(other.mValue, type());
}

// Copies the value only between properties of the same code; on a mismatch this one stays as it
// was. The value is not validated.
Tarn::ErrorStatus KoDmProperty::assign(const KoDmProperty& other)
{
    if (other.mCode != mCode)
        return Tarn::eInvalidKey;
    mValue = other.mValue;
    return Tarn::eOk;
}

// Legacy values are checked against their row: a DIMFIT of 6 gives eMustBe0to5, while 0 and 5
// pass. A code that is neither kind gives eInvalidKey whatever the value.
Tarn::ErrorStatus KoDmProperty::validate() const
{
    if (const auto key = kodb::dimVarOfCode(mCode))
        return kodb::checkDimVarValue(*key, mValue);
    if (const LegacyRow* row = legacyRow(mCode))
        return mValue.integer >= row->low && mValue.integer <= row->high ? Tarn::eOk : row->failure;
    return Tarn::eInvalidKey;
}

Tarn::ErrorStatus KoDmProperty::setValue(const HeaderValue& value)
{
    // validate looks at mValue, so the new value has to be in place before the check and the old
    // one is kept to put back. Setting DIMUNIT to 9 returns eMustBe1to8 and leaves the earlier
    // number.
    const HeaderValue old = mValue;
    mValue = value;
    const Tarn::ErrorStatus status = validate();
    if (status != Tarn::eOk)
        mValue = old;
    return status;
}

void KoDmProperty::setToDefault()
{
    mValue = initialOf(mCode);
}

bool KoDmProperty::isDefault() const
{
    return mValue.equals(initialOf(mCode), type());
}

// Falls back to the initial value, which is enough for every code but 340. That one needs the id
// of a text style in a database, so it fails with eInvalidTextStyle if none is found, and the
// property then holds the invalid id.
Tarn::ErrorStatus KoDmProperty::repair(KoDbDatabase* database)
{
    setToDefault();
    if (mCode != 340)
        return Tarn::eOk;
    mValue.id = kodb::firstTextStyleOf(databaseOrWorking(database));
    return mValue.id.isValid() ? Tarn::eOk : Tarn::eInvalidTextStyle;
}

std::u16string KoDmProperty::valueString(KoDbDatabase* database) const
{
    if (const auto key = kodb::dimVarOfCode(mCode))
        return kodb::dimVarValueString(*key, mValue, database);
    // A legacy variable has no header key to pass, so its number is formatted under the key of
    // DIMDEC.
    return kodb::dimVarValueString(HeaderKey::kDimdec, mValue, database);
}

// Gives a chain of two items, the group code and then the value, without the section that
// surrounds them in an object's data. The result is null when no section could be built.
resbuf* KoDmProperty::xdataResbuf() const
{
    KoDmPropertyBaseSet one;
    // A set of one lets overrideChain choose the item type for the value. If the set refuses the
    // code, the pair is built by hand: DIMUNIT at 2 becomes the 16-bit integers 270 and 2.
    if (one.put(mCode, mValue) != Tarn::eOk) {
        // The legacy variables are integers.
        kodb::ChainBuilder chain;
        chain.integer(kodb::ztx::kXDataInteger16, mCode);
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(mValue.integer));
        return chain.take();
    }
    kodb::ChainGuard section{kodb::overrideChain(one, true)};
    if (!section.chain)
        return nullptr;
    // The section is "DSTYLE", "{", the pair and "}": the pair alone is wanted.
    kodb::ChainBuilder pair;
    // Two steps pass over "DSTYLE" and "{" to the code; the value follows it.
    const resbuf* code = section.chain->rbnext->rbnext;
    pair.copyOf(*code);
    pair.copyOf(*code->rbnext);
    return pair.take();
}

// Returns false, with the value unchanged, when the item cannot be read as a value of this
// variable. An id variable always returns true, if need be with the null id.
bool KoDmProperty::getFromRb(const resbuf& item, KoDbDatabase* database)
{
    // An id comes only from the entity name of an id value item; any other item stands for the null id. Handle texts
    // are the business of the override readers, which resolve them in the object's database.
    if (kodb::dimVarOfCode(mCode) && type() == HeaderType::kObjectId) {
        KoDbObjectId id;
        if (item.restype != kodb::kIdValueGroup || kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
            id.setNull();
        mValue.id = id;
        return true;
    }
    // The lone item is wrapped as a complete override section with this code, so that the same
    // reader interprets it as for an object's overrides.
    kodb::ChainBuilder section;
    section.text(kodb::ztx::kXDataString, u"DSTYLE");
    section.text(kodb::ztx::kXDataControlString, u"{");
    section.integer(kodb::ztx::kXDataInteger16, mCode);
    section.copyOf(item);
    section.text(kodb::ztx::kXDataControlString, u"}");
    kodb::ChainGuard chain{section.take()};
    KoDmPropertyBaseSet read;
    kodb::readOverrideChain(chain.chain, read, database);
    const HeaderValue* value = read.find(mCode);
    if (!value) {
        // The reader may yield nothing under a legacy code, so the integer is then taken from the
        // item directly. The remainder lets both 70 and 1070 through.
        if (legacyRow(mCode) && item.restype % 1000 == 70) {
            mValue.integer = item.resval.rint;
            return true;
        }
        return false;
    }
    mValue = *value;
    return true;
}

Tarn::ErrorStatus KoDmProperty::zsfOut(KoDbZsfFiler* filer) const
{
    if (const auto key = kodb::dimVarOfCode(mCode))
        return kodb::writeDimValue(filer, *key, mValue);
    // Legacy values are kept in the integer member but filed in 16 bits, matching the read in
    // zsfIn.
    return filer->writeInt16(static_cast<std::int16_t>(mValue.integer));
}

Tarn::ErrorStatus KoDmProperty::zsfIn(KoDbZsfFiler* filer)
{
    if (const auto key = kodb::dimVarOfCode(mCode))
        return kodb::readDimValue(filer, *key, mValue);
    // Read into a local first, so a failed read leaves the old value standing.
    std::int16_t value = 0;
    if (filer->readInt16(&value) == Tarn::eOk)
        mValue.integer = value;
    return filer->filerStatus();
}

// The override found for this code goes straight into mValue, and the code itself stays. No
// validate follows here.
Tarn::ErrorStatus KoDmProperty::getFrom(const KoDbObject* object)
{
    return kodb::getOverride(object, mCode, mValue, true);
}

Tarn::ErrorStatus KoDmProperty::setTo(KoDbObject* object) const
{
    return kodb::setOverride(object, mCode, mValue, true);
}

// The sets

Tarn::ErrorStatus KoDmPropertyBaseSet::get(std::int32_t code, KoDmProperty& property) const
{
    // On eKeyNotFound the caller's property is untouched; otherwise it is replaced whole, its code
    // included.
    const HeaderValue* value = find(code);
    if (!value)
        return Tarn::eKeyNotFound;
    property = KoDmProperty(code, *value);
    return Tarn::eOk;
}

// Replaces the value of a code that the set already has and never adds one; put alone would not
// make that distinction.
Tarn::ErrorStatus KoDmPropertyBaseSet::set(const KoDmProperty& property)
{
    if (!has(property.code()))
        return Tarn::eKeyNotFound;
    return put(property.code(), property.value());
}

// Goes through all of the other set even after a failure, so the result can be a partial update.
// With 40 and 41 here and 41 and 42 there, 41 is updated, 42 is skipped and eKeyNotFound comes
// back.
Tarn::ErrorStatus KoDmPropertyBaseSet::set(const KoDmPropertyBaseSet& other)
{
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const auto& [code, value] : other.values()) {
        if (set(KoDmProperty(code, value)) != Tarn::eOk)
            result = Tarn::eKeyNotFound;
    }
    return result;
}

// Files a 16-bit count, then each code followed by its value, in ascending order of code. Codes 40
// and 271 give 2, 40, value, 271, value. zsfIn reads this same sequence, so the two must change
// together.
Tarn::ErrorStatus KoDmPropertyBaseSet::zsfOut(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = filer->writeInt16(static_cast<std::int16_t>(mValues.size()));
        status != Tarn::eOk)
        return status;
    for (const auto& [code, value] : mValues) {
        if (const Tarn::ErrorStatus status = filer->writeInt16(code); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = KoDmProperty(code, value).zsfOut(filer); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// Adds to what the set already holds, without clearing it first. Pairs read before a failure
// remain in the set.
Tarn::ErrorStatus KoDmPropertyBaseSet::zsfIn(KoDbZsfFiler* filer)
{
    std::int16_t count = 0;
    Tarn::ErrorStatus status = filer->readInt16(&count);
    // A count of zero or less is an empty set and returns the status of the read, eOk.
    if (status != Tarn::eOk || count < 1)
        return status;
    for (std::int16_t i = 0; i < count && status == Tarn::eOk; ++i) {
        std::int16_t code = 0;
        status = filer->readInt16(&code);
        if (status != Tarn::eOk)
            break;
        // The code has to come first because it decides how the value after it is read.
        KoDmProperty property(code);
        // A code that names no variable cannot be read past: its value's size is unknown.
        if (!property.codeIsKnown())
            return Tarn::eNullObjectPointer;
        if (!kodb::dimVarOfCode(code)) {
            // The legacy DIMUNIT and DIMFIT are 16-bit numbers held as their successors.
            status = property.zsfIn(filer);
            if (status == Tarn::eOk)
                kodb::putLegacyValue(*this, code, property.value().integer);
            continue;
        }
        // A failed read or a refused add ends the loop through its condition, and that status is
        // returned.
        status = property.zsfIn(filer);
        if (status == Tarn::eOk)
            status = add(property);
    }
    return status;
}

namespace {

// The properties of a set by local name, each with its value text; a later one of the same local name wins.
std::map<std::u16string, std::pair<std::u16string, std::u16string>>
byLocalName(const std::map<std::int16_t, HeaderValue>& values, KoDbDatabase* database)
{
    // Keying by local name makes the printed lines come out sorted by name instead of by group
    // code.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> lines;
    for (const auto& [code, value] : values) {
        const KoDmProperty property(code, value);
        lines[property.localName()] = {property.valueString(database), property.describe()};
    }
    return lines;
}

// Only ever lengthens: a text already at the width or beyond is returned whole, so it shifts the
// columns after it instead of being cut.
std::u16string padTo(std::u16string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), u' ');
    return text;
}

} // namespace

// Prints one line per local name with the value only; describe prints the description too.
void KoDmPropertyBaseSet::list(KoDbDatabase* database) const
{
    for (const auto& [name, texts] : byLocalName(mValues, database))
        kodb::hostPrint(u"\t" + padTo(name, 12) + padTo(texts.first, 20) + u"\n");
}

void KoDmPropertyBaseSet::describe(KoDbDatabase* database) const
{
    for (const auto& [name, texts] : byLocalName(mValues, database))
        kodb::hostPrint(padTo(name, 12) + padTo(texts.first, 20) + u" " + texts.second + u"\n");
}
