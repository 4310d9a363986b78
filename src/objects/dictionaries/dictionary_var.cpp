/*
 * Stores a drawing's named settings as text objects in one dictionary, which is itself an entry of
 * the database's named-objects dictionary. A call goes from the database to that dictionary, then
 * to a variable under its upper-case key, and last to the variable's text; integers, reals and
 * points are turned into text first. The finding functions hand back objects still open, so the
 * code here puts them at once into an object pointer that closes them at the end of its scope.
 * SORTENTS goes another way, straight to the database. The last part serves the header: it applies
 * a list of writes, and lets the header look up and remove variables after a read.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary_var.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/dictionary_variables.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/variable_dictionary_hooks.h"
#include "foundation/strings/text_copy.h"
#include "objects/dictionaries/dictionary_var_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbDictionaryVar, KoDbObject, .drawingVersion = KoDb::kZsfR13, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"DICTIONARYVAR", .appName = u"Plexibase Classes")

namespace {

// The groups of the "DictionaryVariables" subclass.
enum Group : std::int16_t {
    // The schema is written before the value, but reading takes the two groups in either order.
    kGroupSchema = 280,
    kGroupValue = 1,
};

constexpr const char16_t* kVariableDictionary = u"KoDbVariableDictionary";

// Widens byte by byte, which is right for ASCII only; the callers pass the digits and sign of
// std::to_string.
std::u16string asWide(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

/// Reads a whole decimal number the way the header takes it: one number, nothing but blanks after it.
bool readNumber(const char16_t* text, int& number)
{
    // A null text is no number. Neither is an empty one, since the scan then converts nothing, and
    // `number` keeps the caller's value.
    if (!text)
        return false;
    std::string narrow;
    for (const char16_t* at = text; *at; ++at) {
        // A unit above 0x7F would lose bits in the cast to char and could turn into a digit, so
        // the whole text is refused.
        if (*at > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(*at));
    }
    return std::sscanf(narrow.c_str(), "%d", &number) == 1;
}

} // namespace

// The state object made here is what KoDbImpDictionaryVar::of later casts to without a check, so
// every variable must be built with this type.
KoDbDictionaryVar::KoDbDictionaryVar() : KoDbObject(new KoDbImpDictionaryVar(this)) {}

KoDbDictionaryVar::~KoDbDictionaryVar() = default;

std::uint8_t KoDbDictionaryVar::schema() const
{
    return KoDbImpDictionaryVar::of(this)->schema;
}

Tarn::ErrorStatus KoDbDictionaryVar::setSchema(std::uint8_t schema)
{
    // Unlike setValue, this does not upgrade an object open for read: the caller must already have
    // it open for write.
    assertWriteEnabled();
    KoDbImpDictionaryVar::of(this)->schema = schema;
    return Tarn::eOk;
}

// Null means that the variable has no value, which differs from an empty text. The pointer leads
// into the variable's own string, so copy the text before the value changes or the variable is
// closed.
const char16_t* KoDbDictionaryVar::value() const
{
    const KoDbImpDictionaryVar* imp = KoDbImpDictionaryVar::of(this);
    return imp->hasValue ? imp->value.c_str() : nullptr;
}

bool KoDbDictionaryVar::setValue(const char16_t* value)
{
    KoDbImpDictionaryVar* imp = KoDbImpDictionaryVar::of(this);
    // The text is copied before anything changes, so the argument may point into the string that
    // is about to be replaced.
    const std::u16string text = value ? value : u"";
    // Both the flag and the text must agree, because null and empty leave the same empty string:
    // going from null to u"" is a change. An equal value succeeds without write access.
    if (imp->hasValue == (value != nullptr) && imp->value == text)
        return true;
    bool upgraded = false;
    if (!isWriteEnabled()) {
        if (upgradeOpen() != Tarn::eOk)
            return false;
        upgraded = true;
    }
    assertWriteEnabled();
    imp->value = text;
    imp->hasValue = value != nullptr;
    // Only an upgrade made here is taken back; an object that came in open for write stays so.
    if (upgraded)
        (void)downgradeOpen();
    return true;
}

bool KoDbDictionaryVar::setValue(std::int32_t value)
{
    // The number is kept as decimal text, so -5 becomes "-5". The temporary strings live until the
    // call returns, and setValue copies what it gets.
    return setValue(asWide(std::to_string(value).c_str()).c_str());
}

bool KoDbDictionaryVar::setValue(double value)
{
    return setRealValue(value);
}

// The texts grow with the value: a very large real has hundreds of digits before its point.
bool KoDbDictionaryVar::setRealValue(double value)
{
    return setValue(kodb::dictionaryRealText(value).c_str());
}

bool KoDbDictionaryVar::setPointValue(const KoGePoint2d& point)
{
    return setValue(kodb::dictionaryPointText(point).c_str());
}

Tarn::ErrorStatus KoDbDictionaryVar::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)KoDbObject::zsfOutFields(filer);
    (void)filer->writeUInt8(schema());
    // A missing value is written as an empty text. The order of base fields, schema byte and text
    // must stay that of zsfInFields, since nothing in the data marks which is which.
    return filer->writeString(value() ? value() : u"");
}

Tarn::ErrorStatus KoDbDictionaryVar::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    KoDbImpDictionaryVar* imp = KoDbImpDictionaryVar::of(this);
    (void)KoDbObject::zsfInFields(filer);
    (void)filer->readUInt8(&imp->schema);
    KoString text;
    const Tarn::ErrorStatus status = filer->readString(text);
    // The value changes only when the text was read; after a failure the former text and flag
    // remain. A null pointer from the string read means no value.
    if (status == Tarn::eOk) {
        imp->hasValue = text.kwszPtr() != nullptr;
        imp->value = imp->hasValue ? text.kwszPtr() : u"";
    }
    return status;
}

Tarn::ErrorStatus KoDbDictionaryVar::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"DictionaryVariables");
    (void)filer->writeUInt8(kGroupSchema, schema());
    (void)filer->writeString(kGroupValue, value() ? value() : u"");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDictionaryVar::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Without the subclass marker there is nothing to take: the variable keeps its state and the
    // read still succeeds.
    if (!filer->atSubclassData(u"DictionaryVariables"))
        return Tarn::eOk;
    KoDbImpDictionaryVar* imp = KoDbImpDictionaryVar::of(this);
    // The value and the schema, up to the first group that is neither: it is left for what follows.
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kGroupValue) {
            imp->hasValue = true;
            imp->value = item.resval.rstring ? item.resval.rstring : u"";
        } else if (item.restype == kGroupSchema) {
            // Only the low byte is kept, as the schema is eight bits wide: 257 is stored as 1.
            imp->schema = static_cast<std::uint8_t>(item.resval.rint & 0xFF);
        } else {
            break;
        }
    }
    (void)filer->pushBackItem();
    return filer->filerStatus();
}

bool KoDbImpDictionaryVar::openVariableDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary, bool create)
{
    dictionary = nullptr;
    if (!database)
        return false;
    // Every object opened here is held, so that a failed allocation on the way leaves none open.
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    if (named.status() != Tarn::eOk)
        return false;
    KoDbObject* found = nullptr;
    Tarn::ErrorStatus status = named->getAt(kVariableDictionary, found, KoDb::kForRead);
    // An entry of another class is closed and reported by a status that none of the branches below
    // handle. It is therefore neither removed nor replaced, even with create, and the answer is
    // false.
    if (status == Tarn::eOk && !KoDbDictionary::cast(found)) {
        (void)found->close();
        found = nullptr;
        status = Tarn::eNotThatKindOfClass;
    }
    if (status == Tarn::eOk) {
        dictionary = KoDbDictionary::cast(found);
    } else if (status == Tarn::ePermanentlyErased && !create) {
        if (named->upgradeOpen() == Tarn::eOk)
            (void)named->remove(kVariableDictionary);
    } else if ((status == Tarn::eKeyNotFound || status == Tarn::ePermanentlyErased) && create &&
               named->upgradeOpen() == Tarn::eOk) {
        auto* fresh = new KoDbDictionary;
        // The pointer holds the new dictionary from the start, so that it is not lost if entering
        // it fails.
        KoDbObjectPointer<KoDbDictionary> made;
        (void)made.acquire(fresh);
        KoDbObjectId id;
        if (named->setAt(kVariableDictionary, made, id) == Tarn::eOk) {
            (void)made.close();
            // The new dictionary was closed and is opened again by name, so the caller gets it
            // open for read just as one that was already there.
            if (named->getAt(kVariableDictionary, found, KoDb::kForRead) == Tarn::eOk)
                dictionary = KoDbDictionary::cast(found);
        }
    }
    return dictionary != nullptr;
}

bool KoDbImpDictionaryVar::findOrCreate(KoDbDictionary* dictionary, const char16_t* name, KoDbDictionaryVar*& variable,
                                        bool create)
{
    variable = nullptr;
    if (!dictionary || !name)
        return false;
    // Keys are folded to upper case on a copy, so "cannoscale" and "CANNOSCALE" reach the same
    // entry and a new one is stored as "CANNOSCALE".
    std::u16string key(name);
    for (char16_t& c : key)
        c = kodb::text::toUpperSlow(c);
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = dictionary->getAt(key.c_str(), object, KoDb::kForRead);
    if (status == Tarn::eOk) {
        // An object of another class under the name is closed here, since the caller gets no
        // pointer through which to close it.
        variable = KoDbDictionaryVar::cast(object);
        if (!variable)
            (void)object->close();
        return variable != nullptr;
    }
    // Only a missing key leads to a new variable; any other failure of the lookup is final, even
    // with create.
    if (status != Tarn::eKeyNotFound || !create)
        return false;
    // The dictionary is not downgraded afterwards, so it may come back to the caller open for
    // write.
    if (!dictionary->isWriteEnabled() && dictionary->upgradeOpen() != Tarn::eOk)
        return false;
    auto* fresh = new KoDbDictionaryVar;
    KoDbObjectPointer<KoDbDictionaryVar> made;
    (void)made.acquire(fresh);
    KoDbObjectId id;
    // On failure the object pointer still holds the new variable and disposes of it; on success
    // release hands it over open, and closing it falls to the caller.
    if (dictionary->setAt(key.c_str(), made, id) != Tarn::eOk)
        return false;
    (void)made.release(variable);
    return true;
}

bool KoDbImpDictionaryVar::findOrCreate(KoDbDatabase* database, const char16_t* name, KoDbDictionaryVar*& variable,
                                        bool create)
{
    variable = nullptr;
    KoDbDictionary* opened = nullptr;
    // The name is checked before the dictionary is opened, so a null name with create does not
    // leave a new, empty dictionary behind.
    if (!name || !openVariableDictionary(database, opened, create))
        return false;
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(opened);
    // The dictionary closes as this returns, while the variable found stays open for the caller.
    return findOrCreate(dictionary, name, variable, create);
}

namespace kodb {

bool openVariableDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary, bool create)
{
    return KoDbImpDictionaryVar::openVariableDictionary(database, dictionary, create);
}

bool findOrCreateVariable(KoDbDictionary* dictionary, const char16_t* name, KoDbDictionaryVar*& variable, bool create)
{
    return KoDbImpDictionaryVar::findOrCreate(dictionary, name, variable, create);
}

} // namespace kodb

int setDictionaryVariable(KoDbDatabase* database, const char16_t* name, const char16_t* value)
{
    if (!database || !name)
        return 0;
    // This setting is kept by the database as one byte, not in the dictionary. "127" is passed on;
    // "256", "-1" and a null value give 0 and change nothing.
    if (koStricmp(name, u"SORTENTS") == 0) {
        int number = 0;
        if (!readNumber(value, number) || number < 0 || number > 255)
            return 0;
        return database->setSortEnts(static_cast<std::uint8_t>(number)) == Tarn::eOk ? 1 : 0;
    }
    KoDbDictionary* opened = nullptr;
    // From here on a missing dictionary and a missing variable are both made. A null value is
    // accepted and leaves the variable without a value.
    if (!kodb::openVariableDictionary(database, opened, true))
        return 0;
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(opened);
    KoDbDictionaryVar* found = nullptr;
    if (!kodb::findOrCreateVariable(dictionary, name, found, true))
        return 0;
    KoDbObjectPointer<KoDbDictionaryVar> variable;
    (void)variable.acquire(found);
    // Only a value that really reached the variable counts as stored.
    return variable->setValue(value) ? 1 : 0;
}

// The dictionary remains the caller's to close, and may have been upgraded to write if the
// variable had to be made.
void setRealDictionaryVariable(KoDbDictionary* dictionary, const char16_t* name, double value)
{
    KoDbDictionaryVar* found = nullptr;
    if (!dictionary || !name || !kodb::findOrCreateVariable(dictionary, name, found, true))
        return;
    KoDbObjectPointer<KoDbDictionaryVar> variable;
    (void)variable.acquire(found);
    (void)variable->setRealValue(value);
}

// Returns 1 with a new array that the caller must free with delete[], or 0 with a null value. A
// variable that exists but has no value counts as not found, while one with an empty text is
// found.
int getDictionaryVariable(KoDbDatabase* database, const char16_t* name, char16_t*& value)
{
    value = nullptr;
    if (!database || !name)
        return 0;
    std::u16string text;
    bool found = false;
    if (koStricmp(name, u"SORTENTS") == 0) {
        text = asWide(std::to_string(database->sortEnts()).c_str());
        found = true;
    } else {
        KoDbDictionaryVar* opened = nullptr;
        if (!KoDbImpDictionaryVar::findOrCreate(database, name, opened, false))
            return 0;
        KoDbObjectPointer<KoDbDictionaryVar> variable;
        (void)variable.acquire(opened);
        if (variable->value()) {
            // Copied while the variable is open, as the text belongs to it and the pointer closes
            // it at the end of this block.
            text = variable->value();
            found = true;
        }
    }
    if (!found)
        return 0;
    value = kodb::newTextCopy(text);
    return 1;
}

KoDbObjectId kodbStyleNamedByVariable(KoDbDatabase* database, const char16_t* name, const KoDbDictionary& styles)
{
    char16_t* named = nullptr;
    std::u16string wanted = u"Standard";
    // A missing variable and an empty text both leave "Standard" as the name to look for. The
    // array is freed in every case, since delete[] accepts null.
    if (getDictionaryVariable(database, name, named) && named && *named)
        wanted = named;
    delete[] named;
    KoDbObjectId id;
    // A name that the style dictionary does not hold falls back to "Standard" as well.
    if (styles.getAt(wanted.c_str(), id) != Tarn::eOk)
        (void)styles.getAt(u"Standard", id);
    return id;
}

// The header's side of the variables

namespace {

/// The variables of a drawing's variable dictionary, as the header takes them after a read.
class VariableDictionarySource : public kodb::DictionaryVariableSource
{
public:
    explicit VariableDictionarySource(KoDbDatabase* database) : mDatabase(database) {}

    bool find(const char16_t* name, std::u16string& text) override
    {
        char16_t* value = nullptr;
        if (!getDictionaryVariable(mDatabase, name, value))
            return false;
        text = value ? value : u"";
        delete[] value;
        return true;
    }

    void remove(const char16_t* name) override
    {
        KoDbDictionary* opened = nullptr;
        if (!kodb::openVariableDictionary(mDatabase, opened, false))
            return;
        KoDbObjectPointer<KoDbDictionary> dictionary;
        (void)dictionary.acquire(opened);
        std::u16string key(name);
        for (char16_t& c : key)
            c = kodb::text::toUpperSlow(c);
        // The entry is looked for first, so the dictionary is upgraded to write only when there is
        // something to remove.
        if (dictionary->has(key.c_str()) && dictionary->upgradeOpen() == Tarn::eOk) {
            KoDbObjectId id;
            // The entry goes before the object: its id comes from the removal, and the variable is
            // then opened by that id to be erased.
            if (dictionary->remove(key.c_str(), id) == Tarn::eOk) {
                KoDbObjectPointer<KoDbObject> variable(id, KoDb::kForWrite);
                if (variable.status() == Tarn::eOk)
                    (void)variable->erase();
            }
        }
    }

private:
    KoDbDatabase* mDatabase;
};

/// Gives the variable the text unless it holds it already.
void writeVariable(KoDbDictionary* dictionary, const kodb::DictionaryVariableWrite& write)
{
    KoDbDictionaryVar* found = nullptr;
    if (!kodb::findOrCreateVariable(dictionary, write.name, found, write.createWhenMissing))
        return;
    KoDbObjectPointer<KoDbDictionaryVar> variable;
    (void)variable.acquire(found);
    const char16_t* present = variable->value();
    // A variable without a value is always written, even with an empty text, so that it then holds
    // one. Equal texts skip the write, and with it the upgrade.
    if (!present || write.text != present) {
        if (variable->isWriteEnabled() || variable->upgradeOpen() == Tarn::eOk)
            (void)variable->setValue(write.text.c_str());
    }
}

} // namespace

namespace kodb {

void applyDictionaryVariableWrites(KoDbDatabase* database, const std::vector<DictionaryVariableWrite>& writes)
{
    if (!database)
        return;
    {
        // The inner block closes the dictionary before setDictionaryVariable opens it again for
        // the annotation scale.
        KoDbObjectPointer<KoDbDictionary> dictionary;
        KoDbDictionary* opened = nullptr;
        if (openVariableDictionary(database, opened, false))
            (void)dictionary.acquire(opened);
        for (const DictionaryVariableWrite& write : writes) {
            // The order of the list matters. With no dictionary yet and only the second of three
            // writes allowed to make it, the first is dropped, while the second and third find it
            // open.
            if (!dictionary && write.makesDictionary && openVariableDictionary(database, opened, true))
                (void)dictionary.acquire(opened);
            if (dictionary)
                writeVariable(dictionary, write);
        }
    }
    // The current annotation scale is kept by name.
    if (database->cannoscaleId().isNull())
        return;
    std::u16string name;
    {
        const KoDbObjectPointer<KoDbScale> asScale(database->cannoscaleId(), KoDb::kForRead);
        if (asScale.status() != Tarn::eOk)
            return;
        // The name is copied out so that the scale can be closed before the variable is written.
        name = asScale->scaleName().kwszPtr() ? asScale->scaleName().kwszPtr() : u"";
    }
    if (!name.empty())
        (void)setDictionaryVariable(database, u"CANNOSCALE", name.c_str());
}

void writeStyleVariable(KoDbDatabase* database, const char16_t* variable, KoDbObjectId style,
                        KoDbObjectId styleDictionary, std::int32_t version)
{
    if (!database)
        return;
    // No style at all is recorded as "STANDARD", and this comes before the check of the style
    // dictionary, which is not needed for it.
    if (style.isNull()) {
        (void)setDictionaryVariable(database, variable, u"STANDARD");
        return;
    }
    if (styleDictionary.isNull())
        return;
    {
        // Opened only to see that the style can be reached, and closed at once; otherwise the
        // variable keeps what it had.
        KoDbObjectPointer<KoDbObject> opened(style, KoDb::kForRead);
        if (opened.status() != Tarn::eOk)
            return;
    }
    KoDbObjectPointer<KoDbDictionary> styles(styleDictionary, KoDb::kForRead);
    KoString key;
    if (styles.status() != Tarn::eOk || styles->nameAt(style, key) != Tarn::eOk || !key.kwszPtr())
        return;
    std::u16string name = key.kwszPtr();
    // Any casing of the standard name is written in capitals, and it never goes through the short
    // names below.
    if (koStricmp(name.c_str(), u"STANDARD") == 0) {
        name = u"STANDARD";
    } else if (KoDb::isPre2000Version(version)) {
        // Formats before 2000 get the short name of the key; an empty answer means that the key
        // needs none, and the full name stays.
        if (std::u16string shortName = shortDictionaryName(*styles, name); !shortName.empty())
            name = std::move(shortName);
    }
    (void)setDictionaryVariable(database, variable, name.c_str());
}

void takeVariablesFromDictionary(KoDbHeader& header, std::int32_t version)
{
    // The source lives only for this call, in which the header asks it for variables by name.
    VariableDictionarySource source(header.database());
    takeDictionaryVariables(header, source, version);
}

} // namespace kodb

bool readDictionaryVarReal(KoDbDatabase* database, const char16_t* name, double& value)
{
    KoDbDictionaryVar* opened = nullptr;
    if (!KoDbImpDictionaryVar::findOrCreate(database, name, opened, false))
        return false;
    std::string narrow;
    // Keeps a variable without a value apart from one with an empty text, though both end in
    // false: the first is not scanned, the second yields no number.
    bool hasText = false;
    {
        KoDbObjectPointer<KoDbDictionaryVar> variable;
        (void)variable.acquire(opened);
        const char16_t* text = variable->value();
        hasText = text != nullptr;
        // A number is written in ASCII: any other character ends it, as it ends a scan.
        for (const char16_t* c = text; c && *c; ++c)
            narrow.push_back(*c < 0x80 ? static_cast<char>(*c) : '\x7f');
    }
    double read = 0.0;
    // Text after the number is ignored, so "2.5m" reads as 2.5. The result goes through a local,
    // so a failure leaves the caller's value untouched.
    if (!hasText || std::sscanf(narrow.c_str(), "%lf", &read) != 1)
        return false;
    value = read;
    return true;
}
