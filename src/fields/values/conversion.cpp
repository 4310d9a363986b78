/*
 * Changes the data type of a value in place. convertTo() masks the unit, keeps a copy of the
 * value, lets convertDatum() pick the route from the pair of types and puts the copy back when
 * that route fails; then unit and format are brought into line with the new type. Texts go through
 * KoConverter, chains through convertResbufValue(). kodbCanConvertTo() answers from a table of
 * masks and, for texts the table does not settle, by trying the conversion on a copy.
 */
#include "fields/values/value_imp.h"

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/values/converter.h>

#include <cmath>
#include <cstring>

// Conversions of a value to another data type in place.

namespace {

using Type = KoValue::DataType;

// The results are sets of target types: kodbCanConvertTo() tests them with allowed & type, using
// the data types as bits. A type without a case gives 0, an empty set.
std::uint32_t allowedTargets(Type from)
{
    switch (from) {
    case KoValue::kTypeNone: return 2047;
    case KoValue::kTypeLong: return 566;
    case KoValue::kTypeDouble: return 564;
    case KoValue::kTypeString:
    case KoValue::kTypeDate:
    case KoValue::kTypePoint3d:
    case KoValue::kTypeGeneral: return 516;
    case KoValue::kTypePoint2d: return 548;
    default: return 0;
    }
}

bool isText(Type t)
{
    return t == KoValue::kTypeString || t == KoValue::kTypeGeneral;
}

// The value, written as a chain, becomes a chain value.
bool toChain(KoValue& value)
{
    resbuf* chain = nullptr;
    if (!value.get(&chain) || !chain)
        return false;
    resbufPointer owner(chain);
    KoImpValue& v = *value.imp();
    // The chain has been built from the value by now, so its old storage can go. The pointer holds
    // the chain until v.chain takes it over, which leaves one owner.
    v.freeStorage();
    v.dataType = KoValue::kTypeResbuf;
    v.chain = owner.release();
    v.markSet();
    return true;
}

// Stores the bytes as they lie in memory, so a long gives 4 bytes in the machine's own order.
bool toBuffer(KoValue& value, const void* data, std::uint32_t count)
{
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + count);
    return value.set(copy.data(), count);
}

// One conversion between two data types; false leaves the value to be restored by the caller.
bool convertDatum(KoValue& value, Type to, KoValue::UnitType unit)
{
    KoImpValue& v = *value.imp();
    const Type from = v.dataType;
    if (to == KoValue::kTypeResbuf)
        return from != KoValue::kTypeDate && from != KoValue::kTypeBuffer && from != KoValue::kTypeColor &&
               from != KoValue::kTypeObjectId && !isText(from) && toChain(value);
    // This has to come before the test for texts, which would otherwise format a buffer or a
    // colour into a string.
    if (from == KoValue::kTypeBuffer || from == KoValue::kTypeColor)
        return false; // they keep their own type
    // Other types become text by way of the value's own format. Chains are left to the switch
    // below, where convertResbufValue() takes them.
    if (isText(to) && !isText(from) && from != KoValue::kTypeResbuf) {
        KoString text;
        (void)KoFormatter::format(value, v.format.kwszPtr(), text);
        return value.set(to, text.kwszPtr());
    }
    switch (from) {
    case KoValue::kTypeLong: {
        const std::int32_t n = v.longValue;
        switch (to) {
        case KoValue::kTypeDouble: return value.set(static_cast<double>(n));
        case KoValue::kTypeDate: return value.set(static_cast<std::int64_t>(n));
        case KoValue::kTypePoint2d: return value.set(static_cast<double>(n), 0.0);
        case KoValue::kTypePoint3d: return value.set(static_cast<double>(n), 0.0, 0.0);
        case KoValue::kTypeBuffer: return toBuffer(value, &n, sizeof(n));
        default: return false;
        }
    }
    case KoValue::kTypeDouble: {
        const double d = v.doubleValue;
        switch (to) {
        case KoValue::kTypeLong:
            // Casting a double that is infinite, not a number or beyond 32 bits is undefined in
            // C++, so these are refused first. What passes loses its fraction towards zero: -3.7
            // gives -3 and 2147483647.5 gives 2147483647.
            if (!std::isfinite(d) || std::fabs(d) >= 2147483648.0)
                return false;
            return value.set(static_cast<std::int32_t>(std::trunc(d)));
        case KoValue::kTypePoint2d: return value.set(d, 0.0);
        case KoValue::kTypePoint3d: return value.set(d, 0.0, 0.0);
        case KoValue::kTypeBuffer: return toBuffer(value, &d, sizeof(d));
        default: return false;
        }
    }
    case KoValue::kTypeDate: {
        kodb::platform::SystemTime date;
        std::int64_t t = 0;
        // The date is fetched in two forms: the number targets use t, the buffer stores the
        // SystemTime structure.
        if (!value.get(date) || !value.get(t))
            return false;
        switch (to) {
        case KoValue::kTypeLong:
            if (t > 0x7FFFFFFF)
                return false;
            return value.set(static_cast<std::int32_t>(t));
        case KoValue::kTypeDouble: return value.set(static_cast<double>(t));
        case KoValue::kTypeBuffer: return toBuffer(value, &date, sizeof(date));
        default: return false;
        }
    }
    case KoValue::kTypePoint2d:
    case KoValue::kTypePoint3d: {
        // A 2D point leaves the third number at 0.0, so a buffer holds three doubles for either
        // point type. A number target keeps x alone: (2.9, 7) gives the long 2.
        double xyz[3] = {0.0, 0.0, 0.0};
        if (from == KoValue::kTypePoint2d)
            (void)value.get(xyz[0], xyz[1]);
        else
            (void)value.get(xyz[0], xyz[1], xyz[2]);
        switch (to) {
        case KoValue::kTypeLong:
            if (!std::isfinite(xyz[0]) || std::fabs(xyz[0]) >= 2147483648.0)
                return false;
            return value.set(static_cast<std::int32_t>(std::trunc(xyz[0])));
        case KoValue::kTypeDouble: return value.set(xyz[0]);
        case KoValue::kTypePoint2d: return value.set(xyz[0], xyz[1]);
        case KoValue::kTypePoint3d: return value.set(xyz[0], xyz[1], xyz[2]);
        case KoValue::kTypeBuffer: return toBuffer(value, xyz, sizeof(xyz));
        default: return false;
        }
    }
    case KoValue::kTypeObjectId:
        // The id's own number is what a buffer keeps; nothing is read through the id.
        if (to == KoValue::kTypeBuffer) {
            KoDbObjectId id;
            (void)value.get(id);
            const std::uint64_t number = id.asValue();
            return toBuffer(value, &number, sizeof(number));
        }
        return false;
    case KoValue::kTypeString:
    case KoValue::kTypeGeneral: {
        const KoString text(v.text.c_str());
        const KoString format = v.format;
        // Parsing into a separate value leaves this one whole until the result has been accepted.
        KoValue parsed;
        if (!KoConverter::toValue(text.kwszPtr(), parsed, KoDataType{to, unit}, format.kwszPtr(),
                                  KoValue::kSetDefaultFormat, nullptr, nullptr))
            return false;
        // The converter accepts a point of either dimension when a point is wanted, so its success
        // alone does not prove the type. The two text types count as equal here.
        if (parsed.dataType() != to && !(isText(to) && isText(parsed.dataType())))
            return false;
        value = parsed;
        return true;
    }
    case KoValue::kTypeResbuf: return v.convertResbufValue(to);
    default: return false; // buffers and colours keep their type
    }
}

} // namespace

bool KoImpValue::convertResbufValue(KoValue::DataType type)
{
    if (dataType == type)
        return true;
    resbuf* out = nullptr;
    if (!owner->get(&out) || !out)
        return false;
    resbufPointer chain(out);
    // The copy is taken before the reset, and the pointer above keeps the fetched chain alive
    // while the owner is set from it.
    KoValue kept(*owner);
    owner->reset();
    (void)owner->set(*chain.get());
    // Setting from the chain may give a chain value again; then nothing was converted and the kept
    // copy goes back.
    if (dataType != KoValue::kTypeResbuf)
        return true;
    *owner = kept;
    return false;
}

bool KoValue::convertTo(DataType type, UnitType unit)
{
    return convertTo(type, unit, false);
}

// With resetIfImpossible a failed conversion empties the value to the wanted type and still
// returns true; without it the value is restored and the result is false.
bool KoValue::convertTo(DataType type, UnitType unit, bool resetIfImpossible)
{
    KoImpValue& v = *mImp;
    const KoString keep = v.format;
    if (v.dataType == type && v.unitType == unit) {
        v.dropCachedText();
        return true;
    }
    const KoDataType before{v.dataType, v.unitType};
    // Unit bits that the new type does not admit are dropped without making the conversion fail.
    const auto newUnit = static_cast<UnitType>(unit & kodb::admissibleUnits(type));
    // Has to be noted before the conversion, which changes the data type that it looks at.
    const bool fromText = isText(v.dataType) && v.isValid();
    bool done = true;
    // An invalid value has no datum to convert, so it just takes the new type.
    if (!v.isValid()) {
        v.freeStorage();
        v.dataType = type;
    } else if (v.dataType != type) {
        // Some routes overwrite the value before they can fail, so the copy is what makes a
        // failure harmless to the caller.
        KoValue copy(*this);
        done = convertDatum(*this, type, newUnit);
        if (!done)
            *this = copy;
    }
    if (done)
        v.unitType = newUnit;
    if (!done) {
        if (!resetIfImpossible)
            return false;
        reset(type);
        return true;
    }
    // A valid text has had its format worked out by KoConverter during parsing. For the rest, the
    // format from before the conversion is adapted from the old type and unit to the new ones.
    if (!fromText) {
        KoString result;
        (void)KoFormatter::updateFormat(KoDataType{type, newUnit}, before, 0, this, keep.kwszPtr(), nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, kPreserveMtextFormat, result);
        // A format that was not set and comes out empty keeps its "not set" flag; any other result
        // counts as set from here on.
        if (result.isEmpty() && (v.flags & KoImpValue::kFormatNotSet)) {
            v.format.setEmpty();
        } else {
            v.format = result;
            v.flags &= ~KoImpValue::kFormatNotSet;
        }
    }
    v.dropCachedText();
    return true;
}

bool kodbCanConvertTo(const KoValue& value, KoValue::DataType type, KoValue::UnitType unit)
{
    if (value.dataType() == type || !value.isValid())
        return true;
    const std::uint32_t allowed = allowedTargets(value.dataType());
    if (allowed & type)
        return true;
    if (!isText(value.dataType()))
        return false;
    // Whether a text converts depends on its content, so the conversion is tried on a copy and the
    // caller's value stays as it is.
    KoValue trial(value);
    return trial.convertTo(type, unit);
}
