/*
 * Converts evaluation variants to and from their two filed forms, one untagged and one with group
 * codes, and compares two variants. Both writers go through storedType and integerOf, so the two
 * forms keep the same kinds of value. The untagged form puts the type code before the value, while
 * in the other the group code of a single item tells the type. Both readers empty the target first
 * and assign only what was read, so a failed read never leaves the earlier value behind.
 */
#include "parametric/assoc/value_form.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point3d.h>

#include "parametric/assoc/ztx_items.h"

#include <cmath>
#include <string_view>

namespace kodb::assoc {

namespace {

// The type code under which a value is stored: a 16-bit integer goes as a 32-bit one.
std::int16_t storedType(const KoDbEvalVariant& value)
{
    switch (value.type()) {
    case KoDbEvalVariant::kText:
    case KoDbEvalVariant::kPoint3d:
    case KoDbEvalVariant::kReal:
    case KoDbEvalVariant::kInt32: return value.type();
    case KoDbEvalVariant::kInt16: return KoDbEvalVariant::kInt32;
    // A type not listed, like the empty one, is stored as kNone, and its value is not kept.
    default: return KoDbEvalVariant::kNone;
    }
}

// Call it only where storedType gives kInt32: any type but kInt16 is read as a 32-bit integer.
std::int32_t integerOf(const KoDbEvalVariant& value)
{
    return value.type() == KoDbEvalVariant::kInt16 ? value.int16() : value.int32();
}

} // namespace

Tarn::ErrorStatus writeValue(KoDbZsfFiler* filer, const KoDbEvalVariant& value)
{
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The code goes first, since readValue chooses by it what to read next.
    const std::int16_t type = storedType(value);
    (void)filer->writeInt16(type);
    switch (type) {
    // A null text is written as an empty one and so comes back as an empty text.
    case KoDbEvalVariant::kText: (void)filer->writeString(value.text() ? value.text() : u""); break;
    case KoDbEvalVariant::kPoint3d: (void)filer->writePoint3d(KoGePoint3d(value.x(), value.y(), value.z())); break;
    case KoDbEvalVariant::kReal: (void)filer->writeDouble(value.real()); break;
    case KoDbEvalVariant::kInt32: (void)filer->writeInt32(integerOf(value)); break;
    default: break;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus readValue(KoDbZsfFiler* filer, KoDbEvalVariant& value)
{
    value.clear();
    std::int16_t type = 0;
    if (filer->readInt16(&type) != Tarn::eOk)
        return filer->filerStatus();
    switch (type) {
    case KoDbEvalVariant::kText: {
        KoString text;
        if (filer->readString(text) == Tarn::eOk)
            value = text.kwszPtr() ? text.kwszPtr() : u"";
        break;
    }
    case KoDbEvalVariant::kPoint3d: {
        KoGePoint3d point;
        if (filer->readPoint3d(&point) == Tarn::eOk)
            value = point;
        break;
    }
    case KoDbEvalVariant::kReal: {
        double real = 0.0;
        if (filer->readDouble(&real) == Tarn::eOk)
            value = real;
        break;
    }
    case KoDbEvalVariant::kInt32: {
        std::int32_t integer = 0;
        if (filer->readInt32(&integer) == Tarn::eOk)
            value = integer;
        break;
    }
    // Nothing more is read here, so the filer stays just behind the type code.
    default: break;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus writeValue(KoDbZtxFiler* filer, const KoDbEvalVariant& value)
{
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    switch (storedType(value)) {
    case KoDbEvalVariant::kText: (void)filer->writeString(kGroupText, value.text() ? value.text() : u""); break;
    case KoDbEvalVariant::kPoint3d:
        (void)filer->writePoint3d(kGroupEvalPoint, KoGePoint3d(value.x(), value.y(), value.z()));
        break;
    case KoDbEvalVariant::kReal: (void)filer->writeDouble(kGroupReal, value.real()); break;
    case KoDbEvalVariant::kInt32: (void)filer->writeInt32(kGroupInt32, integerOf(value)); break;
    // An empty value still takes up one item; without it readValue would take the item of the next
    // field for the value. The reader looks only at the group, not at the -1.
    default: (void)filer->writeInt16(kGroupInt16, -1); break;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus readValue(KoDbZtxFiler* filer, KoDbEvalVariant& value)
{
    value.clear();
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    switch (item.restype) {
    case kGroupText: value = item.resval.rstring ? item.resval.rstring : u""; break;
    case kGroupEvalPoint:
        value = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        break;
    case kGroupReal: value = item.resval.rreal; break;
    case kGroupInt32: value = item.resval.rlong; break;
    case kGroupInt16: break;
    default: return refuseItem(filer, item);
    }
    return filer->filerStatus();
}

bool valuesEqual(const KoDbEvalVariant& a, const KoDbEvalVariant& b)
{
    // Nothing is converted: an integer 2 and a real 2.0 are unequal.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case KoDbEvalVariant::kNone: return true;
    case KoDbEvalVariant::kText:
        // Must come before the string views, which cannot be built from null. Two null texts are
        // equal, a null and an empty one are not.
        if (!a.text() || !b.text())
            return !a.text() && !b.text();
        return std::u16string_view(a.text()) == std::u16string_view(b.text());
    case KoDbEvalVariant::kPoint3d: return KoGePoint3d(a.x(), a.y(), a.z()).isEqualTo(KoGePoint3d(b.x(), b.y(), b.z()));
    // The limit is absolute, whatever the size of the numbers: 0 and 5e-11 are equal, 1 and
    // 1.000000001 are not.
    case KoDbEvalVariant::kReal: return std::fabs(a.real() - b.real()) < 1e-10;
    case KoDbEvalVariant::kInt32: return a.int32() == b.int32();
    default: return false;
    }
}

} // namespace kodb::assoc
