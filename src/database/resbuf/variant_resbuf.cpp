// The result-buffer form of graphics variants, in which xrecords keep the definitions of procedural textures.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/interface/variant.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kodb {
namespace {

// The restype of each node, which decides the member of resval that holds its value. Code 401 is
// read but never written; 291 serves both as a boolean value and as the last node of a colour
// without a key.
enum VariantGroup : std::int16_t {
    kColorIndexGroup = 62,
    kIntegerGroup = 271,
    kNoTrueColorGroup = 290,
    kBooleanGroup = 291, // also: no colour-book key
    kTableEndGroup = 292,
    kNameGroup = 300,
    kTextGroup = 301,
    kLongIntegerGroup = 401,
    kTrueColorGroup = 420,
    kColorKeyGroup = 430,
    kRealGroup = 469,
};

// Appends nodes to the end of a chain, remembering its last node.
class ChainWriter
{
public:
    // The walk to the last node lets a chain that already has nodes be extended; with a null head,
    // the first add sets the caller's head pointer itself.
    explicit ChainWriter(resbuf*& head) : mHead(head)
    {
        for (mLast = head; mLast && mLast->rbnext; mLast = mLast->rbnext) {
        }
    }
    resbuf* add(std::int16_t code)
    {
        resbuf* node = koutNewRb(code);
        if (!node)
            return nullptr;
        (mLast ? mLast->rbnext : mHead) = node;
        mLast = node;
        return node;
    }
    bool addShort(std::int16_t code, std::int16_t value)
    {
        resbuf* node = add(code);
        return node && ((node->resval.rint = value), true);
    }
    // The node is linked before its string is made, so a failure here leaves it in the caller's
    // chain. A null text is stored as an empty string.
    bool addText(std::int16_t code, const char16_t* text)
    {
        resbuf* node = add(code);
        return node && koutNewString(text ? text : u"", node->resval.rstring) == Tarn::eOk;
    }

private:
    resbuf*& mHead;
    resbuf* mLast;
};

// Appends a scalar as one node, a colour as three, and a table as name and value pairs closed by
// an end marker. {a: 1, b: {c: 2}} becomes 300 a, 271 1, 300 b, 300 c, 271 2, 292, 292: only the
// two names in a row show that an inner table begins. On failure the nodes appended so far stay in
// the chain.
Tarn::ErrorStatus writeVariant(const KoGiVariant& variant, ChainWriter& out)
{
    switch (variant.type()) {
    case KoGiVariant::kBoolean:
        return out.addShort(kBooleanGroup, variant.asBoolean() ? 1 : 0) ? Tarn::eOk : Tarn::eOutOfMemory;
    case KoGiVariant::kInt: {
        resbuf* node = out.add(kIntegerGroup);
        if (!node)
            return Tarn::eOutOfMemory;
        node->resval.rlong = variant.asInt();
        return Tarn::eOk;
    }
    case KoGiVariant::kDouble: {
        resbuf* node = out.add(kRealGroup);
        if (!node)
            return Tarn::eOutOfMemory;
        node->resval.rreal = variant.asDouble();
        return Tarn::eOk;
    }
    case KoGiVariant::kString:
        return out.addText(kTextGroup, variant.asString().kwszPtr()) ? Tarn::eOk : Tarn::eOutOfMemory;
    case KoGiVariant::kColor: {
        const KoCmColor color = variant.asColor();
        const KoCmEntityColor::ColorMethod method = color.colorMethod();
        // 257 marks a colour whose method is kNone; readColor turns it back.
        const auto index = static_cast<std::int16_t>(method == KoCmEntityColor::kNone ? 257 : color.colorIndex());
        if (!out.addShort(kColorIndexGroup, index))
            return Tarn::eOutOfMemory;
        // Either branch adds exactly one node, because readColor expects the second node of a
        // colour to be 420 or 290.
        if (method == KoCmEntityColor::kByColor || method == KoCmEntityColor::kLayerOff ||
            method == KoCmEntityColor::kLayerFrozen) {
            resbuf* node = out.add(kTrueColorGroup);
            if (!node)
                return Tarn::eOutOfMemory;
            // Red 18, green 52 and blue 86 pack to 0x123456, which is 1193046.
            node->resval.rlong = static_cast<std::int32_t>((color.red() << 16) | (color.green() << 8) | color.blue());
        } else if (!out.addShort(kNoTrueColorGroup, 0)) {
            return Tarn::eOutOfMemory;
        }
        // The key is as long as the names make it.
        const int length = color.dictionaryKeyLength();
        if (color.hasColorName() && length > 0) {
            std::vector<char16_t> key(static_cast<std::size_t>(length) + 1);
            color.getDictionaryKey(key.data(), key.size());
            return out.addText(kColorKeyGroup, key.data()) ? Tarn::eOk : Tarn::eOutOfMemory;
        }
        // Stands where the key would, so that the colour still has three nodes; readColor tells it
        // from a boolean value by its place.
        return out.addShort(kBooleanGroup, 0) ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    case KoGiVariant::kTable: {
        KoGiVariant table(variant);
        for (std::int32_t i = 0; i < table.getElemCount(); ++i) {
            char16_t* name = nullptr;
            const KoGiVariant* element = table.getElemAt(i, name);
            const bool named = name && out.addText(kNameGroup, name);
            // Freed before the result is checked, so that the early return does not leak the name.
            std::free(name);
            if (!named)
                return Tarn::eOutOfMemory;
            if (const Tarn::ErrorStatus status = writeVariant(*element, out); status != Tarn::eOk)
                return status;
        }
        return out.addShort(kTableEndGroup, 0) ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    case KoGiVariant::kUndefined: break;
    }
    return Tarn::eOutOfRange;
}

// Expects at on the index node and takes the two nodes after it. Both are checked before anything
// is set, and at moves only at the end, so a refused colour leaves at and value untouched.
Tarn::ErrorStatus readColor(const resbuf*& at, KoGiVariant& value)
{
    KoCmColor color;
    const std::int16_t index = at->resval.rint;
    const resbuf* trueColor = at->rbnext;
    if (!trueColor || (trueColor->restype != kTrueColorGroup && trueColor->restype != kNoTrueColorGroup))
        return Tarn::eBadZtxSequence;
    const resbuf* key = trueColor->rbnext;
    if (!key || (key->restype != kColorKeyGroup && key->restype != kBooleanGroup))
        return Tarn::eBadZtxSequence;
    if (index == 257)
        (void)color.setColorMethod(KoCmEntityColor::kNone);
    else
        (void)color.setColorIndex(static_cast<std::uint16_t>(index));
    if (trueColor->restype == kTrueColorGroup) {
        const auto rgb = static_cast<std::uint32_t>(trueColor->resval.rlong);
        (void)color.setRGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb));
    }
    if (key->restype == kColorKeyGroup && key->resval.rstring)
        (void)color.setNamesFromDictionaryKey(key->resval.rstring);
    value.set(color);
    at = key->rbnext;
    return Tarn::eOk;
}

// Reads pairs up to this table's end marker and leaves at on the node after it. A name waits in
// pending until the next node shows whether its value is a scalar, a colour or a nested table.
// Elements set before a failure stay in table.
Tarn::ErrorStatus readTable(const resbuf*& at, KoGiVariant& table, std::int32_t depth)
{
    // The nesting comes from the data, so this bounds the recursion; the outermost table has depth
    // 0.
    if (depth > kogiVariantMaxDepth)
        return Tarn::eBadZtxSequence;
    std::u16string pending;
    bool named = false;
    while (at) {
        const resbuf* item = at;
        KoGiVariant value;
        switch (item->restype) {
        case kTableEndGroup:
            at = item->rbnext;
            if (!named)
                return Tarn::eOk;
            // The name waited for a value that is a table without elements.
            value.setElem(u"", KoGiVariant());
            // Setting and then removing an element leaves value a table with nothing in it instead
            // of undefined.
            value.deleteElem(u"");
            table.setElem(pending.c_str(), value);
            named = false;
            continue;
        case kNameGroup:
            if (!named) {
                pending = item->resval.rstring ? item->resval.rstring : u"";
                named = true;
                at = item->rbnext;
                continue;
            }
            // A second name: a nested table begins, whose first element this name is.
            if (const Tarn::ErrorStatus status = readTable(at, value, depth + 1); status != Tarn::eOk)
                return status;
            // The nested call started on the second name, which at had not passed, and has
            // consumed its own end marker.
            table.setElem(pending.c_str(), value);
            named = false;
            continue;
        case kIntegerGroup:
        case kLongIntegerGroup:
            value.set(static_cast<std::int32_t>(item->resval.rlong));
            at = item->rbnext;
            break;
        case kBooleanGroup:
            value.set(item->resval.rint != 0);
            at = item->rbnext;
            break;
        case kTextGroup:
            value.set(KoString(item->resval.rstring ? item->resval.rstring : u""));
            at = item->rbnext;
            break;
        case kRealGroup:
            value.set(item->resval.rreal);
            at = item->rbnext;
            break;
        case kColorIndexGroup:
            if (!named)
                return Tarn::eBadZtxSequence;
            if (const Tarn::ErrorStatus status = readColor(at, value); status != Tarn::eOk)
                return status;
            break;
        default: return Tarn::eBadZtxSequence;
        }
        if (!named)
            return Tarn::eBadZtxSequence;
        table.setElem(pending.c_str(), value);
        named = false;
    }
    return Tarn::eBadZtxSequence;
}

} // namespace
} // namespace kodb

Tarn::ErrorStatus kogiVariantToResbuf(const KoGiVariant& variant, resbuf*& chain)
{
    if (variant.type() == KoGiVariant::kUndefined)
        return Tarn::eOutOfRange;
    kodb::ChainWriter out(chain);
    return kodb::writeVariant(variant, out);
}

// Starts on the table's first name, or on its end marker when the table is empty. A lone scalar,
// which kogiVariantToResbuf also writes, is refused for want of a name; a null at fails like a
// chain without an end marker.
Tarn::ErrorStatus kogiVariantFromResbuf(const resbuf*& at, KoGiVariant& table)
{
    return kodb::readTable(at, table, 0);
}
