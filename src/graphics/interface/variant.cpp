/*
 * Implements a variant that holds nothing, a boolean, an integer, a double, a string, a color or a
 * table of named variants. The value lives in an ImpVariant that the variant owns, and its type
 * tag decides which field the getters read. Table elements are stored under integer keys from one
 * name table shared by the whole process, so a name is first turned into a key and then looked up
 * in the variant's own map.
 */
#include <kodb/graphics/interface/variant.h>

#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoGiVariant, KoRxObject)

namespace kodb {
namespace {

// The process's keys of element names: the first name seen gets key 1. Names compare without regard to case,
// and a key keeps the spelling under which its name was first seen.
class VariantKeys
{
public:
    // Searches in order and appends a name not seen before: after "Red" and "Blue", "BLUE" gives 2
    // and "Green" gives 3. A null name counts as the empty one. Names are not removed, so a key
    // keeps its meaning while the process runs.
    std::int32_t keyOf(const char16_t* name)
    {
        const KoString text(name ? name : u"");
        for (std::size_t i = 0; i < mNames.size(); ++i)
            if (mNames[i].compareNoCase(text) == 0)
                return static_cast<std::int32_t>(i + 1);
        mNames.push_back(text);
        return static_cast<std::int32_t>(mNames.size());
    }
    // The key must come from keyOf; key 1 reads slot 0. The reference points into the vector, so
    // it must not be held while new names are added.
    const KoString& nameOf(std::int32_t key) const { return mNames[static_cast<std::size_t>(key - 1)]; }

private:
    std::vector<KoString> mNames;
};

// Thread rule: keys are named while the library and its modules start, one thread at a time; any thread reads
// them after.
VariantKeys& keys()
{
    static VariantKeys table;
    return table;
}

} // namespace

// `color` and `text` are non-null just when `type` is kColor or kString, and copying and comparing
// dereference them on that strength. A new setter has to keep this pairing.
struct ImpVariant
{
    KoGiVariant::VariantType type = KoGiVariant::kUndefined;
    bool boolean = false;
    std::int32_t integer = 0;
    double real = 0.0;
    std::unique_ptr<KoCmColor> color;
    std::unique_ptr<KoString> text;
    std::map<std::int32_t, KoGiVariant> elements;

    // The plain numbers keep their old values; with the type reset, no getter reads them.
    void clear()
    {
        type = KoGiVariant::kUndefined;
        color.reset();
        text.reset();
        elements.clear();
    }
};

} // namespace kodb

KoGiVariant::KoGiVariant() : mImp(std::make_unique<kodb::ImpVariant>()) {}

KoGiVariant::KoGiVariant(bool value) : KoGiVariant()
{
    set(value);
}

KoGiVariant::KoGiVariant(std::int32_t value) : KoGiVariant()
{
    set(value);
}

KoGiVariant::KoGiVariant(double value) : KoGiVariant()
{
    set(value);
}

KoGiVariant::KoGiVariant(const KoString& value) : KoGiVariant()
{
    set(value);
}

KoGiVariant::KoGiVariant(const KoCmColor& value) : KoGiVariant()
{
    set(value);
}

// Delegates first so that mImp exists before the assignment clears and fills it.
KoGiVariant::KoGiVariant(const KoGiVariant& other) : KoGiVariant()
{
    *this = other;
}

KoGiVariant::~KoGiVariant() = default;

KoGiVariant& KoGiVariant::operator=(const KoGiVariant& other)
{
    if (this != &other)
        (void)copyFrom(&other);
    return *this;
}

// Copies by going through the setter of the source's type. A source that does not cast to a
// variant is refused before the clear, so the target keeps its value.
Tarn::ErrorStatus KoGiVariant::copyFrom(const KoRxObject* other)
{
    const KoGiVariant* source = KoGiVariant::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    // Has to come before the clear, which would wipe the very value to be copied.
    if (source == this)
        return Tarn::eOk;
    mImp->clear();
    const kodb::ImpVariant& from = *source->mImp;
    switch (from.type) {
    case kUndefined: return Tarn::eOk;
    case kBoolean: set(from.boolean); return Tarn::eOk;
    case kInt: set(from.integer); return Tarn::eOk;
    case kDouble: set(from.real); return Tarn::eOk;
    case kColor: set(*from.color); return Tarn::eOk;
    case kString: set(*from.text); return Tarn::eOk;
    case kTable:
        mImp->type = kTable;
        // Each element is assigned in turn, which recurses for nested tables and makes the copy a
        // deep one. Keys carry over unchanged because all variants share the name table.
        for (const auto& [key, element] : from.elements)
            mImp->elements[key] = element;
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

// Types must match first, so the integer 1 differs from the double 1.0 even though asDouble gives
// 1.0 for both. Doubles compare exactly.
bool KoGiVariant::operator==(const KoGiVariant& other) const
{
    if (this == &other)
        return true;
    const kodb::ImpVariant& a = *mImp;
    const kodb::ImpVariant& b = *other.mImp;
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case kUndefined: return true;
    case kBoolean: return a.boolean == b.boolean;
    case kInt: return a.integer == b.integer;
    case kDouble: return a.real == b.real;
    case kColor: return *a.color == *b.color;
    case kString: return *a.text == *b.text;
    case kTable:
        if (a.elements.size() != b.elements.size())
            return false;
        // With equal sizes, finding each key of one table in the other is enough; no second pass
        // is needed.
        for (const auto& [key, element] : a.elements) {
            const auto found = b.elements.find(key);
            if (found == b.elements.end() || !(element == found->second))
                return false;
        }
        return true;
    }
    return false;
}

KoGiVariant::VariantType KoGiVariant::type() const
{
    return mImp->type;
}

void KoGiVariant::set(bool value)
{
    mImp->clear();
    mImp->type = kBoolean;
    mImp->boolean = value;
}

void KoGiVariant::set(std::int32_t value)
{
    mImp->clear();
    mImp->type = kInt;
    mImp->integer = value;
}

void KoGiVariant::set(double value)
{
    mImp->clear();
    mImp->type = kDouble;
    mImp->real = value;
}

void KoGiVariant::set(const KoString& value)
{
    // Copied before the clear, because the value may be this variant's own text, and so that a
    // failed allocation leaves the old value in place.
    auto copy = std::make_unique<KoString>(value);
    mImp->clear();
    mImp->type = kString;
    mImp->text = std::move(copy);
}

void KoGiVariant::set(const KoCmColor& value)
{
    // Copied before the clear for the same reasons as a string.
    auto copy = std::make_unique<KoCmColor>(value);
    mImp->clear();
    mImp->type = kColor;
    mImp->color = std::move(copy);
}

bool KoGiVariant::asBoolean() const
{
    // An integer converts, so 5 gives true; a double such as 2.5 is not converted and gives false.
    return mImp->type == kBoolean ? mImp->boolean : mImp->type == kInt && mImp->integer != 0;
}

// Does not convert: a double of 2.7 gives 0, not 2.
std::int32_t KoGiVariant::asInt() const
{
    return mImp->type == kInt ? mImp->integer : 0;
}

double KoGiVariant::asDouble() const
{
    // An integer 3 widens to 3.0; a boolean gives 0.0.
    return mImp->type == kInt ? mImp->integer : mImp->type == kDouble ? mImp->real : 0.0;
}

KoCmColor KoGiVariant::asColor() const
{
    return mImp->type == kColor ? *mImp->color : KoCmColor();
}

KoString KoGiVariant::asString() const
{
    return mImp->type == kString ? *mImp->text : KoString();
}

std::int32_t KoGiVariant::getElemCount() const
{
    return mImp->type == kTable ? static_cast<std::int32_t>(mImp->elements.size()) : 0;
}

Tarn::ErrorStatus KoGiVariant::getElem(const char16_t* name, KoGiVariant& value) const
{
    const std::int32_t key = kodb::keys().keyOf(name);
    if (mImp->type != kTable)
        return Tarn::eNotApplicable;
    const auto found = mImp->elements.find(key);
    if (found == mImp->elements.end())
        return Tarn::eKeyNotFound;
    value = found->second;
    return Tarn::eOk;
}

// The pointer leads into this variant's map. It holds until that element is deleted or the variant
// is given another value; adding other elements does not disturb it.
const KoGiVariant* KoGiVariant::getElem(const char16_t* name) const
{
    const std::int32_t key = kodb::keys().keyOf(name);
    if (mImp->type != kTable)
        return nullptr;
    const auto found = mImp->elements.find(key);
    return found == mImp->elements.end() ? nullptr : &found->second;
}

// A variant of another type loses its value and becomes a table. An element already under the
// name, in whatever case, is replaced.
void KoGiVariant::setElem(const char16_t* name, const KoGiVariant& value)
{
    const std::int32_t key = kodb::keys().keyOf(name);
    // The value may be an element of this very table, or the table itself: copy it first.
    const KoGiVariant copy(value);
    if (mImp->type != kTable) {
        mImp->clear();
        mImp->type = kTable;
    }
    mImp->elements[key] = copy;
}

void KoGiVariant::deleteElem(const char16_t* name)
{
    const std::int32_t key = kodb::keys().keyOf(name);
    if (mImp->type == kTable)
        mImp->elements.erase(key);
}

// Elements come in key order, which is the order their names were first seen in the process, not
// the order they were set: with keys 2 and 5, index 0 gives key 2 and index 1 key 5. A negative
// index reads as 0. The name is a malloc copy that the caller must free; it is untouched when no
// element is found and null when its allocation fails.
KoGiVariant* KoGiVariant::getElemAt(std::int32_t index, char16_t*& name)
{
    if (mImp->type != kTable)
        return nullptr;
    const std::size_t position = index < 0 ? 0 : static_cast<std::size_t>(index);
    if (position >= mImp->elements.size())
        return nullptr;
    auto element = std::next(mImp->elements.begin(), static_cast<std::ptrdiff_t>(position));
    const std::u16string text(kodb::keys().nameOf(element->first).kwszPtr());
    name = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (name)
        std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return &element->second;
}

// Here too the caller frees the name. On either failure both outputs stay as they were.
Tarn::ErrorStatus KoGiVariant::getElemAt(std::int32_t index, char16_t*& name, KoGiVariant& value)
{
    if (mImp->type != kTable)
        return Tarn::eNotApplicable;
    KoGiVariant* element = getElemAt(index, name);
    if (!element)
        return Tarn::eOutOfRange;
    value = *element;
    return Tarn::eOk;
}
