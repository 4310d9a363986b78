#include <kodb/database/header/header_value.h>

#include "database/header/unit_tables.h"

#include <cmath>

namespace kodb {

HeaderValue HeaderValue::ofInt(std::int32_t value)
{
    HeaderValue result;
    result.integer = value;
    return result;
}

HeaderValue HeaderValue::ofReal(double value)
{
    HeaderValue result;
    result.real[0] = value;
    return result;
}

HeaderValue HeaderValue::ofPoint(double x, double y, double z)
{
    HeaderValue result;
    result.real[0] = x;
    result.real[1] = y;
    result.real[2] = z;
    return result;
}

HeaderValue HeaderValue::ofId(KoDbObjectId value)
{
    HeaderValue result;
    result.id = value;
    return result;
}

HeaderValue HeaderValue::ofText(const char16_t* value)
{
    HeaderValue result;
    if (value)
        result.text = value;
    return result;
}

HeaderValue HeaderValue::ofColor(const KoCmColor& value)
{
    HeaderValue result;
    result.color = value;
    return result;
}

HeaderValue HeaderValue::ofDate(const KoDbDate& value)
{
    HeaderValue result;
    result.integer = value.julianDay();
    result.milliseconds = value.msecsPastMidnight();
    return result;
}

KoDbDate HeaderValue::date() const
{
    KoDbDate result;
    result.setJulianDate(integer, milliseconds);
    return result;
}

bool HeaderValue::equals(const HeaderValue& other, HeaderType type) const
{
    switch (type) {
    case HeaderType::kReal: return real[0] == other.real[0];
    case HeaderType::kPoint2d: return real[0] == other.real[0] && real[1] == other.real[1];
    case HeaderType::kPoint3d:
    case HeaderType::kVector3d: return real[0] == other.real[0] && real[1] == other.real[1] && real[2] == other.real[2];
    case HeaderType::kObjectId: return id == other.id;
    case HeaderType::kString: return text == other.text;
    case HeaderType::kColor: return color == other.color;
    case HeaderType::kDate: return integer == other.integer && milliseconds == other.milliseconds;
    default: return integer == other.integer;
    }
}

HeaderValue initialHeaderValue(HeaderKey key)
{
    const HeaderVariable& row = headerVariable(key);
    HeaderValue value;
    value.integer = row.initial.integer;
    for (int i = 0; i < 3; ++i)
        value.real[i] = row.initial.real[i];
    if (row.initial.text)
        value.text = row.initial.text;
    if (row.type == HeaderType::kColor)
        (void)value.color.setColorIndex(static_cast<std::uint16_t>(row.initial.integer));
    if (row.type == HeaderType::kDate)
        value.integer = 0;
    return value;
}

namespace {

bool realPasses(const HeaderCheck& check, double value)
{
    // Every comparison with NaN is false, so NaN fails each of these.
    switch (check.kind) {
    case HeaderCheck::Kind::kRealAbove: return value > check.low;
    case HeaderCheck::Kind::kRealAtLeast: return value >= check.low;
    case HeaderCheck::Kind::kRealRange: return value >= check.low && value <= check.high;
    case HeaderCheck::Kind::kRealNonZero: return value != 0.0 && !std::isnan(value);
    default: return true;
    }
}

// Point shapes 0 to 4, optionally with the circle (32) and the square (64).
bool pointModePasses(std::int32_t mode)
{
    return mode >= 0 && (mode & 7) < 5 && (mode & 0xFF98) == 0 && mode <= 0xFFFF;
}

} // namespace

Tarn::ErrorStatus checkHeaderValue(HeaderKey key, const HeaderValue& value)
{
    const HeaderCheck& check = headerVariable(key).check;
    bool passes = true;
    switch (check.kind) {
    case HeaderCheck::Kind::kNone: break;
    case HeaderCheck::Kind::kIntRange: passes = value.integer >= check.low && value.integer <= check.high; break;
    case HeaderCheck::Kind::kIntOneOf:
        passes = value.integer >= 0 && value.integer < 32 && ((check.mask >> value.integer) & 1u) != 0;
        break;
    case HeaderCheck::Kind::kIntNonZero: passes = value.integer != 0; break;
    case HeaderCheck::Kind::kPointMode: passes = pointModePasses(value.integer); break;
    case HeaderCheck::Kind::kLineWeight: passes = lineWeightIndex(value.integer) != 255; break;
    case HeaderCheck::Kind::kColorIndex: passes = value.color.colorIndex() <= check.high; break;
    case HeaderCheck::Kind::kValidId: passes = value.id.isNull() || value.id.isValid(); break;
    case HeaderCheck::Kind::kTimeZone:
        if (value.integer < check.low || value.integer > check.high)
            return Tarn::eOutOfRange;
        passes = findTimeZone(value.integer, nullptr);
        if (!passes)
            return Tarn::eInvalidInput;
        break;
    default: passes = realPasses(check, value.real[0]); break;
    }
    return passes ? Tarn::eOk : check.failure;
}

} // namespace kodb
