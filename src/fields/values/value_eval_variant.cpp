/*
 * Converts values to and from evaluation variants, using the typed setters in one direction and
 * the conversion operators in the other.
 */
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/values/value.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

// Values of the evaluation graph and of expressions.

KoValue::KoValue(const KoDbEvalVariant& value) : KoValue()
{
    (void)set(value);
}

// An unlisted variant type answers false and leaves the value unchanged.
bool KoValue::set(const KoDbEvalVariant& value)
{
    switch (value.type()) {
    case KoDbEvalVariant::kText: return set(value.text());
    case KoDbEvalVariant::kPoint2d: return set(value.x(), value.y());
    case KoDbEvalVariant::kPoint3d: return set(value.x(), value.y(), value.z());
    case KoDbEvalVariant::kReal: return set(value.real());
    // Widened to 32 bits, so it comes back from get as a 32-bit integer.
    case KoDbEvalVariant::kInt16: return set(static_cast<std::int32_t>(value.int16()));
    case KoDbEvalVariant::kInt32: return set(value.int32());
    default: return false;
    }
}

bool KoValue::get(KoDbEvalVariant& value) const
{
    // Tested before validity: a value without a type clears the variant and counts as success even
    // when null, while a null value of another type answers false.
    if (dataType() == kTypeNone) {
        value.clear();
        return true;
    }
    if (!isValid())
        return false;
    switch (dataType()) {
    case kTypeLong: value = static_cast<std::int32_t>(*this); return true;
    case kTypeDouble: value = static_cast<double>(*this); return true;
    case kTypeString:
    case kTypeGeneral: value = static_cast<const char16_t*>(*this); return true;
    case kTypePoint2d: value = static_cast<KoGePoint2d>(*this); return true;
    case kTypePoint3d: value = static_cast<KoGePoint3d>(*this); return true;
    default: return false;
    }
}
