/*
 * Reads typed text into values. The toValue() that takes separators strips unit affixes and digit
 * grouping, then tries a whole number, a real number, an angle, a list of coordinates and a date
 * in that order, and keeps the text itself when none fits. The toValue() that takes a wanted type
 * wraps it: it removes MText formatting, supplies the system's separators, checks or adapts the
 * type that was read and derives the format. Distances and angles are read by the host services if
 * there are any, otherwise by the library.
 */
#include "fields/values/value_imp.h"

#include <kodb/fields/values/converter.h>
#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/international.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// Typed texts become values. Lengths and angles are read by the library's own readers: the host brings none.

namespace {

// What may stand in a number besides digits; callers of numberSpan() add their own separators to
// it.
constexpr char16_t kNumberCharacters[] = u"-+.'\"/E";

bool isWhite(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

std::u16string trim(std::u16string_view s)
{
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && isWhite(s[a]))
        ++a;
    while (b > a && isWhite(s[b - 1]))
        --b;
    return std::u16string(s.substr(a, b - a));
}

// The number span: after leading white space, from the first digit or number character up to the first
// character that is neither.
bool numberSpan(const std::u16string& s, const std::u16string& extra, std::size_t& start, std::size_t& end)
{
    // With ",." as the extra characters, "R 1,234.5 m" gives start 2 and end 9, the span
    // "1,234.5". Without them the span would stop at the first comma.
    const std::u16string set = std::u16string(kNumberCharacters) + extra;
    const auto inNumber = [&](char16_t c) { return isDigit(c) || set.find(c) != std::u16string::npos; };
    std::size_t i = 0;
    while (i < s.size() && isWhite(s[i]))
        ++i;
    while (i < s.size() && !inNumber(s[i]))
        ++i;
    if (i >= s.size())
        return false;
    start = i;
    end = i;
    while (end < s.size() && inNumber(s[end]))
        ++end;
    return true;
}

// Cuts the text at each separator that is neither escaped nor inside quotes. A backslash is
// dropped and the character after it taken literally, so 1,2\,3 gives "1" and "2,3"; quotes stay
// in their piece. An empty text gives one empty piece, so callers can rely on at least one.
std::vector<std::u16string> splitList(const std::u16string& text, char16_t separator)
{
    std::vector<std::u16string> pieces(1);
    char16_t quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            pieces.back().push_back(text[++i]);
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            pieces.back().push_back(c);
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            pieces.back().push_back(c);
            continue;
        }
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    return pieces;
}

void setUnit(KoValue& value, std::uint32_t unit)
{
    (void)value.setUnitType(static_cast<KoValue::UnitType>(unit));
}

} // namespace

// Dates as users type them: year-month-day, or month/day/year, each with an optional time of day.
bool kodbParseDateText(const char16_t* text, kodb::platform::SystemTime& date)
{
    std::vector<int> numbers;
    std::vector<char16_t> separators;
    if (!text)
        return false;
    std::u16string t = trim(text);
    if (t.empty())
        return false;
    std::size_t i = 0;
    while (i < t.size()) {
        if (!isDigit(t[i]))
            return false;
        int n = 0;
        std::size_t digits = 0;
        // Five digits are enough for the largest year accepted below, 30827, and keep n far from
        // overflowing.
        while (i < t.size() && isDigit(t[i]) && digits < 5) {
            n = n * 10 + (t[i++] - u'0');
            ++digits;
        }
        numbers.push_back(n);
        if (i < t.size()) {
            // One character after each number is kept as its separator, and white space after that
            // is skipped. "2024-3-5 14:30" gives five numbers and the separators '-', '-', ' ' and
            // ':'.
            separators.push_back(t[i]);
            ++i;
            while (i < t.size() && isWhite(t[i]))
                ++i;
        }
    }
    // A date alone has three numbers, with hour and minute five, with seconds six. Four would be
    // an hour without minutes and is refused. This test also guarantees the two separators that
    // the next loop reads.
    if (numbers.size() != 3 && numbers.size() != 5 && numbers.size() != 6)
        return false;
    for (std::size_t k = 0; k < 2; ++k)
        if (separators[k] != u'-' && separators[k] != u'/' && separators[k] != u'.')
            return false;
    int year = 0;
    int month = 0;
    int day = 0;
    // A first number above 31 can be neither month nor day, so it is taken as the year.
    if (numbers[0] > 31) {
        year = numbers[0], month = numbers[1], day = numbers[2];
    } else {
        month = numbers[0], day = numbers[1], year = numbers[2];
        // Two-digit years turn over at 30: 29 becomes 2029 and 30 becomes 1930. This applies to
        // the month-first order alone; 45-1-1 keeps the year 45 and fails the range test below.
        if (year < 100)
            year += year < 30 ? 2000 : 1900;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1601 || year > 30827)
        return false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (numbers.size() >= 5) {
        hour = numbers[3], minute = numbers[4];
        second = numbers.size() == 6 ? numbers[5] : 0;
        if (hour > 23 || minute > 59 || second > 59)
            return false;
    }
    // The caller's date is written once every test has passed, so a refused text leaves it as it
    // was. The 0 in third place is the day of the week, which is worked out just after.
    date = kodb::platform::SystemTime{static_cast<std::uint16_t>(year),
                                      static_cast<std::uint16_t>(month),
                                      0,
                                      static_cast<std::uint16_t>(day),
                                      static_cast<std::uint16_t>(hour),
                                      static_cast<std::uint16_t>(minute),
                                      static_cast<std::uint16_t>(second),
                                      0};
    date.dayOfWeek = static_cast<std::uint16_t>(kodb::dayOfWeek(day, month, year));
    return true;
}

// Gives the index of the first match regardless of case, or -1 for no match and for a null or
// empty argument. A unit without a name therefore matches nothing.
std::int32_t kodbFindNoCase(const char16_t* text, const char16_t* pattern)
{
    if (!text || !pattern || !*text || !*pattern)
        return -1;
    const std::u16string t = text;
    const std::u16string p = pattern;
    // Adding to i, rather than subtracting the sizes, avoids unsigned wrap-around when the pattern
    // is longer than the text.
    for (std::size_t i = 0; i + p.size() <= t.size(); ++i)
        if (KoString(t.substr(i, p.size()).c_str()).compareNoCase(p.c_str()) == 0)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::uint32_t kodbDetectUnitFormat(const char16_t* text)
{
    double d = 0.0;
    if (!KoConverter::toDouble(text, 4, d))
        return 0;
    const std::u16string t = trim(text ? text : u"");
    if (t.find_first_of(u"'\"") != std::u16string::npos)
        return t.find(u'.') != std::u16string::npos ? 4u : 8u;
    if (t.find_first_of(u"Ee") != std::u16string::npos)
        return 1;
    if (t.find(u'/') != std::u16string::npos)
        return 16;
    return 2;
}

// Removes digit grouping if it is written correctly, and otherwise returns false with the text
// unchanged. "1,234,567.8" becomes "1234567.8", whereas "1,23" stays, so that toValue() can still
// read it as a list. Text around the number is kept.
bool kodbRemoveThousandsSeparator(KoString& text, char16_t separator, char16_t decimal)
{
    if (separator == 0 || separator == decimal)
        return false;
    const std::u16string s = text.kwszPtr();
    std::size_t start = 0;
    std::size_t end = 0;
    if (!numberSpan(s, std::u16string{separator, decimal}, start, end))
        return false;
    std::u16string number = s.substr(start, end - start);
    if (number.find(separator) == std::u16string::npos)
        return false;
    const std::size_t decimals = std::count(number.begin(), number.end(), decimal);
    if (decimals > 1)
        return false;
    const std::size_t point = number.find(decimal);
    const std::u16string integer = number.substr(0, point);
    // A separator to the right of the decimal point cannot be grouping: with ',' and '.',
    // "1.234,5" is refused.
    if (point != std::u16string::npos && number.find(separator, point) != std::u16string::npos)
        return false;
    if (integer.find(separator) == std::u16string::npos)
        return false;
    // Counts from the right, so each separator must have exactly three characters between it and
    // the next one or the end. In "1,234" the run is 3 at the comma; in "1,23" it is 2 and the
    // text is refused. The leading group's length is not tested.
    std::size_t run = 0;
    for (std::size_t i = integer.size(); i-- > 0;) {
        if (integer[i] == separator) {
            if (run != 3)
                return false;
            run = 0;
        } else {
            ++run;
        }
    }
    std::u16string cleaned;
    for (char16_t c : number)
        if (c != separator)
            cleaned.push_back(c);
    text = (s.substr(0, start) + cleaned + s.substr(end)).c_str();
    return true;
}

// Splits a text into prefix, number and suffix by the names of the given units. Without a match it
// returns false, and the outputs then hold the trimmed text as number, no affixes, zero unit type
// and format, and a factor of 1, so they are usable either way.
bool kodbStripUnitAffixes(const KoString& text, const KoArray<KoUnit>& units, KoString& prefix, KoString& suffix,
                          KoString& number, std::uint32_t& unitType, std::uint32_t& unitFormat, double& factor)
{
    prefix.setEmpty();
    suffix.setEmpty();
    const std::u16string t = trim(text.kwszPtr());
    number = t.c_str();
    unitType = 0;
    unitFormat = 0;
    factor = 1.0;
    const KoUnit* before = nullptr;
    const KoUnit* after = nullptr;
    std::size_t beforeLength = 0;
    std::size_t afterLength = 0;
    for (int i = 0; i < units.length() && !(before && after); ++i) {
        const KoUnit& unit = units[i];
        std::u16string name = trim(unit.name.kwszPtr());
        std::int32_t at = kodbFindNoCase(t.c_str(), name.c_str());
        // The translated name gets its turn when the unit's plain name is not in the text and the
        // two differ.
        if (at < 0 && unit.translatedName.compare(unit.name) != 0) {
            name = trim(unit.translatedName.kwszPtr());
            at = kodbFindNoCase(t.c_str(), name.c_str());
        }
        if (at < 0 || name.empty())
            continue;
        // A later unit of the same kind takes the place of an earlier one.
        if (at == 0 && (unit.position & KoUnit::kBefore)) {
            before = &unit;
            beforeLength = name.size();
        } else if (static_cast<std::size_t>(at) + name.size() == t.size() && (unit.position & KoUnit::kAfter)) {
            after = &unit;
            afterLength = name.size();
        }
    }
    if (!before && !after)
        return false;
    // White space between an affix and the number goes to the affix, so that showing it again
    // keeps the spacing: "12 mm" gives the number "12" and the suffix " mm".
    std::size_t from = 0;
    std::size_t to = t.size();
    if (before) {
        from = beforeLength;
        while (from < to && isWhite(t[from]))
            ++from;
        prefix = t.substr(0, from).c_str();
    }
    if (after) {
        to = t.size() - afterLength;
        while (to > from && isWhite(t[to - 1]))
            --to;
        suffix = t.substr(to).c_str();
    }
    // Prefix and suffix can cover the same characters when the text is nothing but a unit name.
    // Then to lies before from, and the number is empty.
    number = t.substr(from, to > from ? to - from : 0).c_str();
    // Type, format and factor come from one unit together. A suffix with a unit type wins over the
    // prefix; a suffix without one counts if there is no prefix.
    const KoUnit* source = after && after->unitType != 0 ? after : (before ? before : after);
    unitType = source->unitType;
    unitFormat = source->unitFormat;
    factor = source->factor;
    return true;
}

// Reading a distance or an angle is the host's; the base host reads every form that the units are shown in, and
// without a host the library reads them the same way.
bool KoConverter::toDouble(const char16_t* text, std::int32_t unit, double& out)
{
    out = 0.0;
    if (!text)
        return false;
    // The reader fills a local variable, so a failed reading leaves 0.0 in out, whatever the
    // reader wrote.
    double d = 0.0;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!(host ? host->readDistance(text, unit, d) : kodb::readDistance(text, &d)))
        return false;
    out = d;
    return true;
}

bool KoConverter::toAngle(const char16_t* text, std::int32_t unit, double& out)
{
    out = 0.0;
    if (!text)
        return false;
    const std::u16string t = trim(text);
    if (t.empty())
        return false;
    double angle = 0.0;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host) {
        if (!host->readAngle(t.c_str(), unit, angle))
            return false;
    } else {
        // getang() gives two results; the first is discarded and the second becomes the angle.
        double normalized = 0.0;
        if (!getang(t.c_str(), 3, &normalized, &angle, nullptr))
            return false;
    }
    out = angle;
    return true;
}

bool KoConverter::toAngle(const char16_t* text, KoValue& value, char16_t decimalSeparator)
{
    // The value is emptied before anything is read, so after a failure it holds nothing from
    // earlier.
    value.reset();
    if (!text)
        return false;
    KoString t(text);
    if (decimalSeparator != u'.') {
        // A separator of 0 makes this an empty string, which convertDecimalSeparatorToDot()
        // declines, and the text is read as it stands.
        const char16_t separators[2] = {decimalSeparator, 0};
        (void)convertDecimalSeparatorToDot(t, separators);
    }
    double angle = 0.0;
    if (!toAngle(t.kwszPtr(), -1, angle))
        return false;
    value.set(angle);
    setUnit(value, KoValue::kUnitAngle);
    return true;
}

bool KoConverter::toLong(const char16_t* text, std::int32_t& out)
{
    if (!text)
        return false;
    out = 0;
    const std::u16string t = trim(text);
    if (t.empty())
        return false;
    std::size_t i = 0;
    if (t[0] == u'-' || t[0] == u'+') {
        if (t.size() < 2)
            return false;
        i = 1;
    }
    if (!isDigit(t[i]))
        return false;
    std::int64_t n = 0;
    for (std::size_t k = i; k < t.size(); ++k) {
        if (!isDigit(t[k]))
            return false;
        if (n <= 0x7FFFFFFFLL)
            n = n * 10 + (t[k] - u'0');
    }
    // The negative side reaches one further than the positive: "-2147483648" is accepted,
    // "2147483648" is not.
    if (n > 0x80000000LL || (n == 0x80000000LL && t[0] != u'-'))
        return false; // beyond 32 bits: left to the real reader
    out = static_cast<std::int32_t>(t[0] == u'-' ? -n : n);
    return true;
}

// Here separators is a set of characters, not a sequence. The first of them inside the number span
// becomes a point, so "12,5" turns into "12.5" while "1,2,3" turns into "1.2,3". A span that
// already has a point is left alone and gives false.
bool KoConverter::convertDecimalSeparatorToDot(KoString& text, const char16_t* separators)
{
    if (!separators || !*separators)
        return false;
    std::u16string s = text.kwszPtr();
    std::size_t start = 0;
    std::size_t end = 0;
    if (!numberSpan(s, separators, start, end))
        return false;
    const std::u16string span = s.substr(start, end - start);
    if (span.find(u'.') != std::u16string::npos)
        return false;
    const std::size_t at = span.find_first_of(separators);
    if (at == std::u16string::npos)
        return false;
    s[start + at] = u'.';
    text = s.c_str();
    return true;
}

namespace {

/// A point written as a list of two or three distances; the unit and format of its first coordinate are the
/// point's. False, with the value untouched, for any other text.
bool pointFromList(const char16_t* text, KoValue& value, std::uint32_t& unitFormat, char16_t decimalSeparator,
                   char16_t thousandsSeparator, char16_t listSeparator)
{
    const char16_t decimal = decimalSeparator ? decimalSeparator : u'.';
    std::vector<std::u16string> pieces = splitList(text, listSeparator ? listSeparator : u',');
    // A text that the list separator does not divide gets a second chance with commas, unless the
    // comma is the decimal separator. With ';' as list separator, "1,2" still gives two pieces.
    if (pieces.size() < 2 && listSeparator != u',' && decimal != u',' && listSeparator != decimal)
        pieces = splitList(text, u',');
    if (pieces.size() != 2 && pieces.size() != 3)
        return false;
    double xyz[3] = {0.0, 0.0, 0.0};
    std::uint32_t firstUnit = 0;
    std::uint32_t firstFormat = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        KoValue part;
        std::uint32_t partFormat = 0;
        // This calls back into toValue(), which may call this function again. It comes to an end
        // because a list needs at least two pieces and each is shorter than the text it was cut
        // from. No units are passed on, so a coordinate cannot carry a unit affix.
        if (!KoConverter::toValue(pieces[i].c_str(), part, &partFormat, nullptr, nullptr, nullptr, decimalSeparator,
                                  thousandsSeparator, listSeparator, nullptr) ||
            (part.unitType() != KoValue::kUnitNone && part.unitType() != KoValue::kUnitDistance) ||
            (part.dataType() != KoValue::kTypeLong && part.dataType() != KoValue::kTypeDouble))
            return false;
        std::int32_t n = 0;
        // A whole number comes out through get(); a real one makes get() fail and is taken by the
        // cast.
        xyz[i] = part.get(n) ? static_cast<double>(n) : static_cast<double>(part);
        if (i == 0) {
            firstUnit = part.unitType();
            // A plain whole number reports no format of its own, so "3,4.5" takes kDecimal from
            // its first coordinate.
            firstFormat = partFormat ? partFormat : static_cast<std::uint32_t>(KoFdImp::kDecimal);
        }
    }
    // A list of two leaves the third coordinate at 0.0.
    value.set(xyz[0], xyz[1], xyz[2]);
    setUnit(value, firstUnit);
    unitFormat = firstFormat;
    return true;
}

} // namespace

// Returns true if the text was recognised as something other than text. False with a text given
// still leaves a usable value, the text itself; a null text leaves the value empty and the other
// outputs unwritten. The separators may be 0: the decimal one then counts as a point, and grouping
// is not looked for.
bool KoConverter::toValue(const char16_t* text, KoValue& value, std::uint32_t* unitFormatOut, KoString* normalized,
                          KoString* prefixOut, KoString* suffixOut, char16_t decimalSeparator,
                          char16_t thousandsSeparator, char16_t listSeparator, const KoArray<KoUnit>* units)
{
    value.reset();
    if (!text)
        return false;
    if (normalized)
        *normalized = text;
    KoString copy(text);
    std::uint32_t unitType = 0;
    std::uint32_t unitFormat = 0;
    double factor = 1.0;
    if (units) {
        KoString prefix;
        KoString suffix;
        KoString number;
        if (kodbStripUnitAffixes(copy, *units, prefix, suffix, number, unitType, unitFormat, factor)) {
            copy = number;
            if (prefixOut)
                *prefixOut = prefix;
            if (suffixOut)
                *suffixOut = suffix;
        }
    }
    const char16_t decimal = decimalSeparator ? decimalSeparator : u'.';
    const bool grouped = thousandsSeparator != 0 && kodbRemoveThousandsSeparator(copy, thousandsSeparator, decimal);

    bool recognised = false;
    std::int32_t whole = 0;
    double real = 0.0;
    const char16_t separators[2] = {decimal, 0};
    KoString dotted(copy);
    if (decimal != u'.')
        (void)convertDecimalSeparatorToDot(dotted, separators);
    if (toLong(copy.kwszPtr(), whole)) {
        // A factor within a millionth of 1 keeps the whole number a long. Any other makes it a
        // double: "5" with a factor of 1000 gives 5000.0.
        const double d = factor - 1.0;
        if (d > -1e-6 && d < 1e-6)
            value.set(whole);
        else
            value.set(static_cast<double>(whole) * factor);
        setUnit(value, unitType);
        recognised = true;
    } else if (toDouble(dotted.kwszPtr(), 4, real)) {
        value.set(real * factor);
        setUnit(value, unitType);
        // Added to the format bits that came with the unit affix, not put in their place.
        unitFormat |= kodbDetectUnitFormat(dotted.kwszPtr());
        recognised = true;
    } else {
        // The angle is read from the original text, because copy may have lost affixes or grouping
        // by now. The same goes for the list and the date below.
        KoString angleText(text);
        if (decimal != u'.')
            (void)convertDecimalSeparatorToDot(angleText, separators);
        if (toAngle(angleText.kwszPtr(), -1, real)) {
            value.set(real);
            setUnit(value, KoValue::kUnitAngle);
            recognised = true;
        }
    }
    if (!recognised) {
        if (pointFromList(text, value, unitFormat, decimalSeparator, thousandsSeparator, listSeparator)) {
            recognised = true;
        } else {
            kodb::platform::SystemTime date;
            if (kodbParseDateText(text, date)) {
                value.set(date);
                recognised = true;
            } else {
                // Nothing fitted, so the text becomes the value and recognised stays false.
                value.set(text);
            }
        }
    }
    if (normalized && recognised)
        (void)KoFormatter::formatByUnits(value, unitFormat, *normalized);
    // Set after the normalized text was made, which is therefore formed without this flag. Points,
    // dates and angles do not take it.
    if (grouped && (value.dataType() == KoValue::kTypeLong || value.dataType() == KoValue::kTypeDouble) &&
        value.unitType() != KoValue::kUnitAngle)
        unitFormat |= KoFdImp::kThousands;
    if (unitFormatOut)
        *unitFormatOut = unitFormat;
    return recognised;
}

bool KoConverter::toValue(const char16_t* text, KoValue& value, std::uint32_t* unitFormat, KoString* normalized,
                          char16_t decimalSeparator, char16_t thousandsSeparator, char16_t listSeparator)
{
    return toValue(text, value, unitFormat, normalized, nullptr, nullptr, decimalSeparator, thousandsSeparator,
                   listSeparator, nullptr);
}

// The comma serves here both for grouping and for lists. Grouping is tried first, so "1,234" is
// the number 1234, while "1,23" is not valid grouping and stays open to being read as a list.
bool KoConverter::toValue(const char16_t* text, KoValue& value, std::uint32_t* unitFormat, KoString* normalized)
{
    return toValue(text, value, unitFormat, normalized, u'.', u',', u',');
}

// Reads text as the wanted type, or as whatever it looks like when that is kTypeNone. The work is
// done in a separate result that is assigned at the end, but value is reset at the start, so a
// failure leaves it empty and not as it was. For the same reason text must not point into value's
// own storage.
bool KoConverter::toValue(const char16_t* text, KoValue& value, const KoDataType& wanted, const char16_t* currentFormat,
                          std::uint32_t parseOption, const KoDbObjectId* objectId, const KoArray<KoUnit>* units)
{
    value.reset();
    if (!text)
        return false;
    KoString mtextPrefix;
    const KoString plain = KoFormatter::stripMTextFormatting(text, objectId, mtextPrefix);
    // An empty system setting falls back to the usual character; of a longer one the first
    // character counts.
    const auto firstOf = [](const KoString& s, char16_t fallback) { return s.isEmpty() ? fallback : s.kwszPtr()[0]; };
    const char16_t decimal = firstOf(kodbGetSystemDecimalSeparator(), u'.');
    const char16_t thousands = firstOf(kodbGetSystemThousandsSeparator(), u',');
    const char16_t list = firstOf(kodbGetSystemListSeparator(), u',');
    const auto wantedType = wanted.dataType;
    const auto isText = [](KoValue::DataType t) { return t == KoValue::kTypeString || t == KoValue::kTypeGeneral; };

    KoValue result;
    std::uint32_t unitFormat = 0;
    KoString prefix;
    KoString suffix;
    const std::u16string p = plain.kwszPtr();
    // The original text is stored, MText codes included, not the stripped one.
    if (isText(wantedType)) {
        result.set(wantedType, text);
    } else if (wantedType == KoValue::kTypeDouble && wanted.unitType == KoValue::kUnitAngle) {
        double angle = 0.0;
        if (!toAngle(plain.kwszPtr(), -1, angle))
            return false;
        result.set(angle);
        setUnit(result, KoValue::kUnitAngle);
    } else if (wantedType == KoValue::kTypeNone && p.size() == 1 &&
               std::u16string_view(u"NSEWnsew").find(p[0]) != std::u16string_view::npos) {
        result.set(text); // a compass letter alone is no number
    } else {
        (void)toValue(plain.kwszPtr(), result, &unitFormat, nullptr, &prefix, &suffix, decimal, thousands, list, units);
        const auto got = result.dataType();
        // Text that was not recognised is stored with its MText codes, in place of the stripped
        // form that was read.
        if ((isText(wantedType) || wantedType == KoValue::kTypeNone) && isText(got)) {
            result.set(text);
        } else {
            // Whole areas and volumes are turned into doubles. This has to precede the reading of
            // now, which is compared with the wanted type.
            if (got == KoValue::kTypeLong &&
                (result.unitType() == KoValue::kUnitArea || result.unitType() == KoValue::kUnitVolume))
                (void)result.convertTo(KoValue::kTypeDouble, result.unitType());
            const auto now = result.dataType();
            // Either point type satisfies a wish for the other, and the point is left as read;
            // callers that need one of them check the type themselves, as convertDatum() does.
            const bool points = (now == KoValue::kTypePoint2d || now == KoValue::kTypePoint3d) &&
                                (wantedType == KoValue::kTypePoint2d || wantedType == KoValue::kTypePoint3d);
            const bool money = [&] {
                const auto u = wanted.unitType;
                const auto r = result.unitType();
                return u == KoValue::kUnitCurrency || u == KoValue::kUnitPercentage || r == KoValue::kUnitCurrency ||
                       r == KoValue::kUnitPercentage;
            }();
            if (wantedType == KoValue::kTypeNone || points) {
                // as read
            } else if (now == wantedType) {
                // With currency or percentage on either side the wanted unit replaces the one
                // read; otherwise the unit found in the text stays.
                if (money)
                    setUnit(result, wanted.unitType);
            } else if ((now == KoValue::kTypeLong && wantedType == KoValue::kTypeDouble) ||
                       (now == KoValue::kTypeDouble && wantedType == KoValue::kTypeLong)) {
                // Between the two number types convertTo() does the work, so "12.7" wanted as a
                // long gives 12.
                if (!result.convertTo(wantedType, wanted.unitType))
                    return false;
            } else {
                // Any other mismatch is a failure, such as a date read where a number was wanted.
                return false;
            }
        }
    }
    // updateFormat() gets the separators as null-terminated strings, so each character is wrapped
    // in one.
    const std::u16string decimalText(1, decimal);
    const std::u16string thousandsText(1, thousands);
    const std::u16string listText(1, list);
    KoString format;
    (void)KoFormatter::updateFormat(KoDataType{result.dataType(), result.unitType()}, KoDataType{}, unitFormat, &result,
                                    currentFormat, mtextPrefix.kwszPtr(), decimalText.c_str(), thousandsText.c_str(),
                                    listText.c_str(), prefix.kwszPtr(), suffix.kwszPtr(), parseOption, format);
    // An empty result leaves the format that the value already has.
    if (!format.isEmpty())
        result.setFormat(format.kwszPtr());
    value = result;
    return true;
}

bool KoValue::parse(const char16_t* text, DataType type, UnitType unit, const char16_t* currentFormat,
                    ParseOption option, const KoDbObjectId* objectId)
{
    const bool done =
        KoConverter::toValue(text, *this, KoDataType{type, unit}, currentFormat, option, objectId, nullptr);
    // Runs after a failure too, because toValue() has reset the value by then and a text cached
    // earlier would no longer match it.
    imp()->dropCachedText();
    return done;
}
