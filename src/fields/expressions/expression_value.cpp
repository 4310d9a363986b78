/*
 * Holds the value of an expression as a type code with three doubles, a text, a function pointer
 * and a unit, and converts it to and from KoDbEvalVariant. Each KoDbExpressionValue owns one heap
 * record, made by the default constructor that the other constructors go through and freed by the
 * destructor. Values enter by set, leave by variant and pass between objects by copyValue, while
 * the unit is set separately.
 */
#include "fields/expressions/expression_value_imp.h"

#include <cmath>
#include <limits>

// The type code is stored as it comes, so a 5 that arrives as RTSHORT sits in d[0] but does not
// count as isInteger(). Unit and status keep what they had.
void KoDbImpExpressionValue::set(const KoDbEvalVariant& value)
{
    clear();
    type = value.type();
    switch (value.type()) {
    case KoDbEvalVariant::kInt32: d[0] = value.int32(); break;
    case KoDbEvalVariant::kInt16:
    case RTSHORT: d[0] = value.int16(); break;
    case RTLONG: d[0] = value.int32(); break;
    case KoDbEvalVariant::kText:
    // A null string is stored as an empty text.
    case RTSTR: text = value.payload().rstring ? value.payload().rstring : u""; break;
    case KoDbEvalVariant::kFunction: function = value.function(); break;
    // Reals also land here, having no case of their own, with the number in the first slot.
    default:
        d[0] = value.payload().rpoint[0];
        d[1] = value.payload().rpoint[1];
        d[2] = value.payload().rpoint[2];
        break;
    }
}

KoDbEvalVariant KoDbImpExpressionValue::variant() const
{
    switch (type) {
    case KoDbEvalVariant::kNone: return KoDbEvalVariant();
    case KoDbEvalVariant::kInt32: {
        const double t = std::trunc(d[0]);
        // Converting a double outside the 32-bit range to an integer is undefined, so the range is
        // tested first: 3.9 gives 3, while 2147483648.0 or a NaN gives the smallest integer,
        // -2147483648.
        const bool fits = t >= -2147483648.0 && t <= 2147483647.0;
        return KoDbEvalVariant(fits ? static_cast<std::int32_t>(t) : std::numeric_limits<std::int32_t>::min());
    }
    case KoDbEvalVariant::kReal: return KoDbEvalVariant(d[0]);
    case KoDbEvalVariant::kText: return KoDbEvalVariant(text.kwszPtr());
    case KoDbEvalVariant::kFunction: return KoDbEvalVariant(function);
    default: {
        resbuf node{};
        node.restype = type;
        if (type == RTSTR) {
            node.resval.rstring = const_cast<char16_t*>(text.kwszPtr());
        } else if (type == RTSHORT || type == KoDbEvalVariant::kInt16) {
            node.resval.rint = static_cast<std::int16_t>(d[0]);
        } else if (type == RTLONG) {
            node.resval.rlong = static_cast<std::int32_t>(d[0]);
        } else {
            node.resval.rpoint[0] = d[0];
            node.resval.rpoint[1] = d[1];
            node.resval.rpoint[2] = d[2];
        }
        return KoDbEvalVariant(node);
    }
    }
}

// The owner is left alone because it must keep pointing at the object that holds this record.
void KoDbImpExpressionValue::copyValue(const KoDbImpExpressionValue& other)
{
    status = other.status;
    type = other.type;
    d[0] = other.d[0];
    d[1] = other.d[1];
    d[2] = other.d[2];
    text = other.text;
    function = other.function;
    unit = other.unit;
}

void KoDbImpExpressionValue::clear()
{
    type = KoDbEvalVariant::kNone;
    d[0] = d[1] = d[2] = 0.0;
    text.setEmpty();
    function = nullptr;
}

namespace kodb::expr {

KoDbImpExpressionValue pointValue(double x, double y, double z, const KoDbExpressionCompoundUnit& unit)
{
    KoDbImpExpressionValue out;
    out.type = KoDbEvalVariant::kPoint3d;
    out.d[0] = x;
    out.d[1] = y;
    out.d[2] = z;
    out.unit = unit;
    return out;
}

KoDbImpExpressionValue realValue(double value, const KoDbExpressionCompoundUnit& unit)
{
    // Going through pointValue leaves the second and third slots zero; only the type code is then
    // changed.
    KoDbImpExpressionValue out = pointValue(value, 0.0, 0.0, unit);
    out.type = KoDbEvalVariant::kReal;
    return out;
}

KoDbImpExpressionValue integerValue(double value, const KoDbExpressionCompoundUnit& unit)
{
    // No rounding or range test happens here, so the caller passes a whole number that fits 32
    // bits.
    KoDbImpExpressionValue out = pointValue(value, 0.0, 0.0, unit);
    out.type = KoDbEvalVariant::kInt32;
    return out;
}

} // namespace kodb::expr

KoDbExpressionValue::KoDbExpressionValue() : mImp(new KoDbImpExpressionValue)
{
    mImp->owner = this;
}

KoDbExpressionValue::KoDbExpressionValue(const KoDbEvalVariant& value, const KoDbExpressionCompoundUnit& unit)
    : KoDbExpressionValue()
{
    mImp->set(value);
    mImp->unit = unit;
}

KoDbExpressionValue::KoDbExpressionValue(const KoDbEvalVariant& value)
    : KoDbExpressionValue(value, KoDbExpressionCompoundUnit::kUnitless)
{}

KoDbExpressionValue::KoDbExpressionValue(const KoDbExpressionValue& other) : KoDbExpressionValue()
{
    mImp->copyValue(*other.mImp);
}

KoDbExpressionValue& KoDbExpressionValue::operator=(const KoDbExpressionValue& other)
{
    if (this != &other)
        mImp->copyValue(*other.mImp);
    return *this;
}

KoDbExpressionValue::~KoDbExpressionValue()
{
    delete mImp;
}

std::int16_t KoDbExpressionValue::type() const
{
    return mImp->type;
}

KoDbEvalVariant KoDbExpressionValue::value() const
{
    return mImp->variant();
}

void KoDbExpressionValue::setValue(const KoDbEvalVariant& value)
{
    mImp->set(value);
}

double KoDbExpressionValue::real() const
{
    // A point gives its x; a text, a function or an empty value gives 0.
    return mImp->isNumeric() ? mImp->d[0] : 0.0;
}

void KoDbExpressionValue::getCoordinates(double& x, double& y, double& z) const
{
    x = mImp->isNumeric() ? mImp->d[0] : 0.0;
    y = mImp->isPoint() ? mImp->d[1] : 0.0;
    z = mImp->isPoint() ? mImp->d[2] : 0.0;
}

const KoDbExpressionCompoundUnit& KoDbExpressionValue::unit() const
{
    return mImp->unit;
}

void KoDbExpressionValue::setUnit(const KoDbExpressionCompoundUnit& unit)
{
    mImp->unit = unit;
}

std::int32_t KoDbExpressionValue::status() const
{
    return mImp->status;
}
