#include <kodb/graphics/interface/variant.h>

#include <kodb/database/resbuf/resbuf.h>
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

namespace {

/// The process-wide keys of element names. Names compare without regard to case; a name keeps the key, and the
/// spelling, under which it was first seen.
class VariantKeys
{
public:
    std::int32_t keyOf(const char16_t* name)
    {
        std::u16string folded = fold(name);
        auto found = mKeys.find(folded);
        if (found != mKeys.end())
            return found->second;
        const std::int32_t key = ++mLast;
        mKeys.emplace(std::move(folded), key);
        mNames.emplace(key, name ? name : u"");
        return key;
    }

    const std::u16string& nameOf(std::int32_t key) const { return mNames.at(key); }

private:
    static std::u16string fold(const char16_t* name)
    {
        std::u16string folded = name ? name : u"";
        for (char16_t& c : folded)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return folded;
    }

    std::map<std::u16string, std::int32_t> mKeys;
    std::map<std::int32_t, std::u16string> mNames;
    std::int32_t mLast = 0;
};

VariantKeys& keys()
{
    static auto* instance = new VariantKeys; // keys are never removed
    return *instance;
}

char16_t* newText(const std::u16string& text)
{
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (copy)
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

} // namespace

class KoGiImpVariant
{
public:
    void clear()
    {
        type = KoGiVariant::kUndefined;
        color.reset();
        text.reset();
        elements.clear();
    }

    KoGiVariant::VariantType type = KoGiVariant::kUndefined;
    bool boolean = false;
    std::int32_t integer = 0;
    double real = 0.0;
    std::unique_ptr<KoCmColor> color;
    std::unique_ptr<KoString> text;
    std::map<std::int32_t, std::unique_ptr<KoGiVariant>> elements;
};

KoGiVariant::KoGiVariant() : mImp(new KoGiImpVariant) {}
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
KoGiVariant::KoGiVariant(const KoGiVariant& other) : KoGiVariant()
{
    *this = other;
}

KoGiVariant& KoGiVariant::operator=(const KoGiVariant& other)
{
    if (this != &other)
        (void)copyFrom(&other);
    return *this;
}

KoGiVariant::~KoGiVariant()
{
    delete mImp;
}

KoGiVariant::VariantType KoGiVariant::type() const
{
    return mImp->type;
}

void KoGiVariant::set(bool value)
{
    mImp->clear();
    mImp->boolean = value;
    mImp->type = kBoolean;
}

void KoGiVariant::set(std::int32_t value)
{
    mImp->clear();
    mImp->integer = value;
    mImp->type = kInt;
}

void KoGiVariant::set(double value)
{
    mImp->clear();
    mImp->real = value;
    mImp->type = kDouble;
}

void KoGiVariant::set(const KoString& value)
{
    mImp->clear();
    mImp->text = std::make_unique<KoString>(value);
    mImp->type = kString;
}

void KoGiVariant::set(const KoCmColor& value)
{
    mImp->clear();
    mImp->color = std::make_unique<KoCmColor>(value);
    mImp->type = kColor;
}

bool KoGiVariant::asBoolean() const
{
    return mImp->type == kBoolean ? mImp->boolean : mImp->type == kInt ? mImp->integer != 0 : false;
}

std::int32_t KoGiVariant::asInt() const
{
    return mImp->type == kInt ? mImp->integer : 0;
}

double KoGiVariant::asDouble() const
{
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

Tarn::ErrorStatus KoGiVariant::getElem(const char16_t* name, KoGiVariant& value) const
{
    if (mImp->type != kTable)
        return Tarn::eNotApplicable;
    const KoGiVariant* element = getElem(name);
    if (!element)
        return Tarn::eKeyNotFound;
    value = *element;
    return Tarn::eOk;
}

const KoGiVariant* KoGiVariant::getElem(const char16_t* name) const
{
    const std::int32_t key = keys().keyOf(name);
    if (mImp->type != kTable)
        return nullptr;
    const auto found = mImp->elements.find(key);
    return found == mImp->elements.end() ? nullptr : found->second.get();
}

void KoGiVariant::setElem(const char16_t* name, const KoGiVariant& value)
{
    const std::int32_t key = keys().keyOf(name);
    if (mImp->type != kTable)
        mImp->clear();
    auto& element = mImp->elements[key];
    if (!element)
        element = std::make_unique<KoGiVariant>();
    *element = value;
    mImp->type = kTable;
}

void KoGiVariant::deleteElem(const char16_t* name)
{
    mImp->elements.erase(keys().keyOf(name));
}

std::int32_t KoGiVariant::getElemCount() const
{
    return mImp->type == kTable ? static_cast<std::int32_t>(mImp->elements.size()) : 0;
}

KoGiVariant* KoGiVariant::getElemAt(std::int32_t index, char16_t*& name)
{
    name = nullptr;
    if (mImp->type != kTable)
        return nullptr;
    if (index < 0)
        index = 0;
    if (index >= static_cast<std::int32_t>(mImp->elements.size()))
        return nullptr;
    auto element = mImp->elements.begin();
    std::advance(element, index);
    name = newText(keys().nameOf(element->first));
    return element->second.get();
}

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

Tarn::ErrorStatus KoGiVariant::copyFrom(const KoRxObject* other)
{
    const KoGiVariant* source = KoGiVariant::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    switch (source->type()) {
    case kUndefined: mImp->clear(); return Tarn::eOk;
    case kBoolean: set(source->mImp->boolean); return Tarn::eOk;
    case kInt: set(source->mImp->integer); return Tarn::eOk;
    case kDouble: set(source->mImp->real); return Tarn::eOk;
    case kColor: set(*source->mImp->color); return Tarn::eOk;
    case kString: set(*source->mImp->text); return Tarn::eOk;
    case kTable:
        mImp->clear();
        mImp->type = kTable;
        for (const auto& [key, element] : source->mImp->elements)
            mImp->elements[key] = std::make_unique<KoGiVariant>(*element);
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

bool KoGiVariant::operator==(const KoGiVariant& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    switch (type()) {
    case kUndefined: return true;
    case kBoolean: return mImp->boolean == other.mImp->boolean;
    case kInt: return mImp->integer == other.mImp->integer;
    case kDouble: return mImp->real == other.mImp->real;
    case kColor: return *mImp->color == *other.mImp->color;
    case kString: return *mImp->text == *other.mImp->text;
    case kTable:
        if (mImp->elements.size() != other.mImp->elements.size())
            return false;
        for (const auto& [key, element] : mImp->elements) {
            const auto found = other.mImp->elements.find(key);
            if (found == other.mImp->elements.end() || !(*element == *found->second))
                return false;
        }
        return true;
    }
    return false;
}

namespace {

bool append(resbuf*& first, resbuf*& last, resbuf* item)
{
    if (!item)
        return false;
    (last ? last->rbnext : first) = item;
    last = item;
    while (last->rbnext)
        last = last->rbnext;
    return true;
}

} // namespace

Tarn::ErrorStatus KoGiVariant::toResbuf(resbuf*& first, resbuf*& last) const
{
    switch (type()) {
    case kUndefined: return Tarn::eOutOfRange;
    case kBoolean:
        return append(first, last, koutBuildList(291, mImp->boolean ? 1 : 0, 0)) ? Tarn::eOk : Tarn::eOutOfMemory;
    case kInt: {
        // The whole 32-bit value travels in the long member, though 271 is a 16-bit group elsewhere.
        resbuf* item = koutNewRb(271);
        if (item)
            item->resval.rlong = mImp->integer;
        return append(first, last, item) ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    case kDouble: return append(first, last, koutBuildList(469, mImp->real, 0)) ? Tarn::eOk : Tarn::eOutOfMemory;
    case kString:
        return append(first, last, koutBuildList(301, mImp->text->kwszPtr(), 0)) ? Tarn::eOk : Tarn::eOutOfMemory;
    case kColor: {
        const KoCmColor& color = *mImp->color;
        const bool none = color.colorMethod() == KoCmEntityColor::kNone;
        const auto method = color.colorMethod();
        const bool rgb = method == KoCmEntityColor::kByColor || method == KoCmEntityColor::kLayerOff ||
                         method == KoCmEntityColor::kLayerFrozen;
        resbuf* items = koutBuildList(62, none ? 257 : static_cast<int>(color.colorIndex()), 0);
        if (!append(first, last, items))
            return Tarn::eOutOfMemory;
        const std::int32_t value = static_cast<std::int32_t>(color.color() & 0xFFFFFF);
        if (!append(first, last, rgb ? koutBuildList(420, value, 0) : koutBuildList(290, 0, 0)))
            return Tarn::eOutOfMemory;
        const int keyLength = color.hasColorName() ? color.dictionaryKeyLength() : 0;
        if (keyLength >= 1) {
            std::u16string key(static_cast<std::size_t>(keyLength) + 1, u'\0');
            color.getDictionaryKey(key.data(), key.size());
            return append(first, last, koutBuildList(430, key.c_str(), 0)) ? Tarn::eOk : Tarn::eOutOfMemory;
        }
        return append(first, last, koutBuildList(291, 0, 0)) ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    case kTable:
        for (const auto& [key, element] : mImp->elements) {
            if (!append(first, last, koutBuildList(300, keys().nameOf(key).c_str(), 0)))
                return Tarn::eOutOfMemory;
            if (const Tarn::ErrorStatus status = element->toResbuf(first, last); status != Tarn::eOk)
                return status;
        }
        return append(first, last, koutBuildList(292, 0, 0)) ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    return Tarn::eOutOfRange;
}

namespace {

Tarn::ErrorStatus readTable(KoGiVariant& table, const resbuf*& item, int depth)
{
    if (depth > KoGiVariant::kMaxDepth)
        return Tarn::eBadZtxSequence;
    std::u16string pending;
    bool named = false;
    // A nested table starts at the name item that names its first element.
    while (item) {
        const resbuf* current = item;
        if (current->restype == 292) {
            item = current->rbnext;
            if (named) {
                // A name with nothing behind it but the end: an empty nested table.
                table.setElem(pending.c_str(), [] {
                    KoGiVariant empty;
                    empty.setElem(u"", KoGiVariant());
                    empty.deleteElem(u"");
                    return empty;
                }());
                named = false;
                continue;
            }
            return Tarn::eOk;
        }
        if (current->restype == 300) {
            if (!named) {
                pending = current->resval.rstring ? current->resval.rstring : u"";
                named = true;
                item = current->rbnext;
                continue;
            }
            KoGiVariant nested;
            const Tarn::ErrorStatus status = readTable(nested, item, depth + 1);
            if (status != Tarn::eOk)
                return status;
            table.setElem(pending.c_str(), nested);
            named = false;
            continue;
        }
        if (!named)
            return Tarn::eBadZtxSequence;
        KoGiVariant value;
        switch (current->restype) {
        case 271: value.set(current->resval.rlong); break;
        case 401: value.set(static_cast<std::int32_t>(current->resval.rint)); break;
        case 291: value.set(current->resval.rint != 0); break;
        case 301: value.set(KoString(current->resval.rstring ? current->resval.rstring : u"")); break;
        case 469: value.set(current->resval.rreal); break;
        case 62: {
            const resbuf* rgb = current->rbnext;
            const resbuf* key = rgb ? rgb->rbnext : nullptr;
            if (!rgb || (rgb->restype != 420 && rgb->restype != 290) || !key ||
                (key->restype != 430 && key->restype != 291))
                return Tarn::eBadZtxSequence;
            KoCmColor color;
            if (current->resval.rint == 257)
                (void)color.setColorMethod(KoCmEntityColor::kNone);
            else
                (void)color.setColorIndex(static_cast<std::uint16_t>(current->resval.rint));
            if (rgb->restype == 420) {
                const auto word = static_cast<std::uint32_t>(rgb->resval.rlong);
                (void)color.setRGB(static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                                   static_cast<std::uint8_t>(word));
            }
            if (key->restype == 430 && key->resval.rstring)
                (void)color.setNamesFromDictionaryKey(key->resval.rstring);
            value.set(color);
            current = key;
            break;
        }
        default: return Tarn::eBadZtxSequence;
        }
        table.setElem(pending.c_str(), value);
        named = false;
        item = current->rbnext;
    }
    return Tarn::eBadZtxSequence;
}

} // namespace

Tarn::ErrorStatus KoGiVariant::fromResbuf(const resbuf*& chain)
{
    return readTable(*this, chain, 0);
}
