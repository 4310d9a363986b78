/*
 * Converts automation variants to and from the value's own data types. On the way in, set first
 * asks isValidDataType whether the shape is acceptable, then narrows or scales the payload and
 * passes it to the typed set overload for a number, text, date or point. On the way out, get
 * switches on the stored data type and builds a matching variant. Dates cross in both directions
 * through file-time ticks, with the two helpers in the unnamed namespace converting between ticks
 * and fractional days.
 */
#include "fields/values/value_imp.h"

#include <kodb/platform/clock/clock.h>
#include <kodb/platform/interop/file_time.h>
#include <kodb/platform/interop/variant.h>

#include <cmath>

// Automation values. References carry their value in the record itself, so a reference without a value cannot
// arise here.

using kodb::platform::Variant;
using kodb::platform::VariantType;

namespace {

// Automation dates count days from 30 December 1899, so 25569.0 is midnight on 1 January 1970.
constexpr double kDaysFrom1899To1970 = 25569.0;
constexpr double kMillisecondsPerDay = 86400000.0;

bool dateOfAutomationDate(double days, kodb::platform::SystemTime& date)
{
    if (!std::isfinite(days))
        return false;
    // Rounding to whole milliseconds absorbs the binary error of the day fraction. For example,
    // 25569.5 gives 43200000 ms, noon on 1 January 1970.
    const double ms = std::round((days - kDaysFrom1899To1970) * kMillisecondsPerDay);
    const double ticks = static_cast<double>(kodb::platform::kFileTimeAtUnixEpoch) + ms * 10000.0;
    // Ticks are 100 ns steps from 1601. The bounds must be tested before the cast below, because
    // converting a negative or too large double to an unsigned integer is undefined.
    if (ticks < 0.0 || ticks > 9.2e18)
        return false;
    return kodb::platform::systemTimeFromFileTime(kodb::platform::FileTime{static_cast<std::uint64_t>(ticks)}, date);
}

bool automationDateOf(const kodb::platform::SystemTime& date, double& days)
{
    kodb::platform::FileTime time;
    if (!kodb::platform::fileTimeFromSystemTime(date, time))
        return false;
    // Both operands become doubles before the subtraction, so a date before 1970 gives a negative
    // count instead of wrapping round as unsigned.
    const double ms =
        (static_cast<double>(time.ticks) - static_cast<double>(kodb::platform::kFileTimeAtUnixEpoch)) / 10000.0;
    days = ms / kMillisecondsPerDay + kDaysFrom1899To1970;
    return true;
}

bool isScalarKind(VariantType t)
{
    switch (t) {
    case VariantType::int16:
    case VariantType::int32:
    case VariantType::integer:
    case VariantType::unsignedInteger:
    case VariantType::uint16:
    case VariantType::uint32:
    case VariantType::int8:
    case VariantType::boolean:
    case VariantType::real32:
    case VariantType::real64:
    case VariantType::date:
    case VariantType::text: return true;
    default: return false;
    }
}

} // namespace

// Accepts an array only by value, with real elements and a length of two or three, which set turns
// into a 2d or 3d point. Currency is accepted by value but not by reference.
bool KoValue::isValidDataType(const Variant& variant)
{
    const VariantType element = variant.elementType();
    const bool reference = (variant.type & kodb::platform::kVariantByReference) != 0;
    if (variant.isArray()) {
        if (reference || (element != VariantType::real64 && element != VariantType::real32))
            return false;
        return variant.elements.size() == 2 || variant.elements.size() == 3;
    }
    if (reference)
        return isScalarKind(element);
    return isScalarKind(element) || element == VariantType::currency;
}

bool KoValue::set(const Variant& variant)
{
    // Refusing here leaves the present value untouched, and it also guarantees that an array fits
    // the three coordinates below.
    if (!isValidDataType(variant))
        return false;
    const bool reference = (variant.type & kodb::platform::kVariantByReference) != 0;
    if (variant.isArray()) {
        double xyz[3] = {0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < variant.elements.size(); ++i) {
            const Variant& e = variant.elements[i];
            xyz[i] = e.elementType() == VariantType::real32 || e.elementType() == VariantType::real64
                         ? e.real
                         : static_cast<double>(e.integer);
        }
        return variant.elements.size() == 2 ? set(xyz[0], xyz[1]) : set(xyz[0], xyz[1], xyz[2]);
    }
    switch (variant.elementType()) {
    // The payload is cut to its declared width before widening, so the bits 0xFFFF give -1 here
    // and 65535 for uint16.
    case VariantType::int16: return set(static_cast<std::int32_t>(static_cast<std::int16_t>(variant.integer)));
    case VariantType::uint16: return set(static_cast<std::int32_t>(static_cast<std::uint16_t>(variant.integer)));
    case VariantType::int8: return set(static_cast<std::int32_t>(static_cast<std::uint8_t>(variant.integer)));
    case VariantType::boolean:
        // A referenced boolean keeps its stored -1 for true.
        if (reference)
            return set(static_cast<std::int32_t>(static_cast<std::int16_t>(variant.integer)));
        return set(static_cast<std::int32_t>(variant.integer != 0 ? 1 : 0));
    case VariantType::int32:
    case VariantType::integer:
    case VariantType::uint32:
    case VariantType::unsignedInteger:
        // Keeps the low 32 bits, so an unsigned 4294967295 is stored as -1.
        return set(static_cast<std::int32_t>(static_cast<std::uint32_t>(variant.integer)));
    case VariantType::real32:
    case VariantType::real64: return set(variant.real);
    // Currency is an integer scaled by 10000: 12500 becomes 1.25.
    case VariantType::currency: return set(static_cast<double>(variant.integer) / 10000.0);
    case VariantType::date: {
        kodb::platform::SystemTime date;
        // The typed setter runs only if the conversion succeeded, so an unrepresentable date does
        // not reach it.
        return dateOfAutomationDate(variant.real, date) && set(date);
    }
    case VariantType::text: return set(variant.text.c_str());
    default: return false;
    }
}

bool KoValue::get(Variant& variant) const
{
    // Cleared first, so that every false return leaves the caller an empty variant rather than its
    // earlier content.
    variant = Variant{};
    if (!isValid())
        return false;
    switch (mImp->dataType) {
    case kTypeNone: return true;
    case kTypeLong: variant = Variant::ofInt32(mImp->longValue); return true;
    case kTypeDouble: variant = Variant::ofReal(mImp->doubleValue); return true;
    case kTypeString:
    case kTypeGeneral: variant = Variant::ofText(mImp->text); return true;
    case kTypeDate: {
        kodb::platform::SystemTime date;
        double days = 0.0;
        if (!get(date) || !automationDateOf(date, days))
            return false;
        // Type and number are written only once both conversions have succeeded.
        variant.type = static_cast<std::uint16_t>(VariantType::date);
        variant.real = days;
        return true;
    }
    case kTypePoint2d:
    case kTypePoint3d: {
        const std::size_t n = mImp->dataType == kTypePoint2d ? 2 : 3;
        variant = Variant::arrayOf(VariantType::real64, n);
        // Zeros stand in for the coordinates, since the results of the getters are ignored.
        double xyz[3] = {0.0, 0.0, 0.0};
        if (n == 2)
            (void)get(xyz[0], xyz[1]);
        else
            (void)get(xyz[0], xyz[1], xyz[2]);
        for (std::size_t i = 0; i < n; ++i)
            variant.elements[i] = Variant::ofReal(xyz[i]);
        return true;
    }
    default: return false;
    }
}
