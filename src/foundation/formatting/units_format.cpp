/*
 * Turns distances and angles into text under a drawing's and the global unit settings, and reads
 * angle text back into radians. On the way out, formatUnitsWith splits the mode into kind and
 * option bits, calcupWith picks units and precision, and formatAngle or formatDistance builds the
 * text, which copyOut cuts to the caller's buffer. On the way in, getangWith strips markers and
 * sign, tries readCompass and then readDegrees, and applies the drawing's base angle and direction
 * last. Angles are held in radians, counterclockwise from east, and converted at the edges. The
 * flag angleFormatterFullTurn is global state that the degree formatters read at each call.
 */
#include "foundation/formatting/messages.h"

#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/format_codes.h>
#include <kodb/foundation/formatting/units_format.h>

#include "foundation/formatting/fixed_text.h"
#include "foundation/formatting/units_text.h"
#include "foundation/strings/ascii_case.h"

#include <atomic>
#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kGradsPerRadian = 63.66197723675813;

using Text = std::u16string;

/// Formats through the library's engine into a text.
Text format(const char16_t* fmt, ...)
{
    char16_t buffer[400];
    KoBoundedStore store{buffer, 400};
    // Terminated up front, so a call that stores nothing still returns an empty text.
    buffer[0] = 0;
    va_list args;
    va_start(args, fmt);
    (void)_fmtout(alib_store_s, &store, fmt, args);
    va_end(args);
    return buffer;
}

// Wraps an angle into the range from 0 up to, but not including, a full turn.
double normalizeAngle(double a)
{
    // fmod keeps the sign of its argument, so -90 degrees stays -90 here and needs the turn added
    // below to become 270.
    a = std::fmod(a, kTwoPi);
    if (a < 0.0)
        a += kTwoPi;
    // A tiny negative remainder plus a full turn can round to exactly a full turn, which has to
    // read as 0 to keep the range half open.
    if (a >= kTwoPi)
        a = 0.0;
    return a;
}

bool startsWith(const Text& text, const char16_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

/// Zero suppression of a decimal text that holds a point and no exponent.
void suppressZeros(Text& text, std::int32_t options)
{
    // Without a point the zeros at the end are significant: "100" would shrink to "1". With an
    // exponent they belong to the exponent.
    if (text.find(u'.') == Text::npos || text.find(u'E') != Text::npos)
        return;
    // Trailing zeros sit in front of a unit suffix, so the suffix is set aside, the digits trimmed
    // and the suffix put back: "50.00g" becomes "50g" and "1.500" becomes "1.5".
    if (options & 0x08) {
        Text suffix;
        const Text mark = kodb::degreeMark();
        // The mark may be several characters long, so it is compared as a whole before the single
        // letter or inch quote is tried.
        if (text.size() > 9 && text.size() >= mark.size() &&
            text.compare(text.size() - mark.size(), mark.size(), mark) == 0) {
            suffix = mark;
        } else if (!text.empty()) {
            const char16_t last = text.back();
            if (((last | 0x20) >= u'a' && (last | 0x20) <= u'z') || last == u'"')
                suffix = Text(1, last);
        }
        text.resize(text.size() - suffix.size());
        // From the end, zeros and then a point give way to terminators.
        kodb::NumberCursor cursor{text.data() + text.size() - 1, 0};
        // The cursor's count is the number of characters removed so far; testing it against the
        // size keeps the walk from passing the front of the text.
        while (cursor.count < static_cast<std::int64_t>(text.size()) && *cursor.position == u'0')
            *kodb::qformatCursorStep(cursor).position = 0;
        if (cursor.count < static_cast<std::int64_t>(text.size()) && *cursor.position == u'.')
            *kodb::qformatCursorStep(cursor).position = 0;
        text.resize(text.size() - static_cast<std::size_t>(cursor.count));
        text += suffix;
    }
    // Leading zeros go after trailing ones. "0.00" has become "0" by now and no longer matches
    // "0.", so a zero value keeps its digit; in the other order nothing would be left of it.
    // "-0.5" becomes "-.5".
    if (options & 0x04) {
        if (startsWith(text, u"0."))
            text.erase(0, 1);
        else if (startsWith(text, u"-0."))
            text.erase(1, 1);
    }
}

/// Degrees, minutes and seconds of an angle in radians, for a maximum length.
struct Dms
{
    Text text;
    // The numbers are filled in even when their part is not shown, so shownParts must be checked
    // before minutes is given a meaning.
    int degrees = 0;
    int minutes = 0;
    Text seconds; // empty when not shown
    int shownParts = 1;
};

// Splits an angle into whole degrees, minutes and seconds, prints the parts the precision asks
// for, and repeats the printing until rounding no longer carries into a larger part. Precision 0
// or less shows degrees, 1 and 2 add minutes, 3 and up add seconds. The angle is expected to be
// non-negative; callers take the sign off first.
Dms formatDms(double angle, int maxLength, int precision, bool adjust, bool degreeMark)
{
    // The precision that fits the permitted length: 12 characters leave 5, 10 leave 4, 7 leave 2,
    // and fewer than 7 leave degrees alone.
    const int room = maxLength > 11    ? maxLength - 7
                     : maxLength >= 10 ? maxLength - 6
                     : maxLength >= 7  ? maxLength - 5
                                       : 0;
    const int p = precision < room ? precision : room;
    double degrees = angle * kDegreesPerRadian;
    // The parts are cut, not rounded, so half of the smallest shown unit is added beforehand:
    // 1/120 degree is half a minute, 0.5 is half a degree. Seconds get no such addition because
    // the number formatting rounds them.
    if (p == 1 || p == 2)
        degrees += 1.0 / 120.0;
    else if (p <= 0)
        degrees += 0.5;
    Dms out;
    out.degrees = static_cast<int>(degrees);
    const double minutes = (degrees - out.degrees) * 60.0;
    out.minutes = static_cast<int>(minutes);
    double seconds = (minutes - out.minutes) * 60.0;
    // Precisions 3 and 4 both give whole seconds; each step above 4 adds a decimal, so 6 gives
    // two.
    const int secondDecimals = p - 4 > 0 ? p - 4 : 0;
    // Each pass prints the current parts and then looks for a carry. With 29 degrees 59 minutes
    // 59.7 seconds at precision 4, the seconds print as 60, minutes go to 60 and then to 0,
    // degrees go to 30, and the second pass gives 30d0'0".
    for (;;) {
        out.text = degreeMark ? format(u"%d%s", out.degrees, kodb::degreeMark()) : format(u"%dd", out.degrees);
        out.shownParts = 1;
        out.seconds.clear();
        if (p > 0) {
            out.text += format(u"%d'", out.minutes);
            out.shownParts = 2;
        }
        if (p > 2) {
            out.seconds = format(u"%.*f\"", secondDecimals, seconds);
            out.text += out.seconds;
            out.shownParts = 3;
        }
        bool again = false;
        // Tested on the printed text, since only that shows whether rounding at this number of
        // decimals reached 60.
        if (p > 2 && startsWith(out.seconds, u"60")) {
            seconds = 0.0;
            ++out.minutes;
            again = true;
        }
        if (out.minutes >= 60) {
            out.minutes = 0;
            ++out.degrees;
            again = true;
        }
        // An angle just under a full turn can round up to 360, which is shown as 0 unless the
        // full-turn flag is set.
        if (adjust && !kodb::angleFormatterFullTurn && out.degrees == 360) {
            out.degrees = 0;
            again = true;
        }
        if (!again)
            return out;
    }
}

// Formats an angle given in radians. With adjust, an absolute angle is first measured from the
// drawing's base angle in the drawing's direction. The unit then selects the notation; all but
// bearings are formatted as a magnitude with the minus sign put in front at the end.
Text formatAngle(int kind, bool adjust, double value, int units, int precision, int maxLength, std::int32_t options,
                 const kodb::DrawingUnits& drawing, int unitMode)
{
    double a = value;
    // With a base of 90 degrees and a clockwise drawing, a stored 60 degrees is shown as 90 - 60 =
    // 30. getangWith does the reverse.
    if (kind == kodb::kAbsoluteAngle && adjust)
        a = normalizeAngle(drawing.angdir ? drawing.angbase - value : value - drawing.angbase);
    // A bearing names a direction, and a relative angle has none, so it is shown in degrees,
    // minutes and seconds.
    if (kind == kodb::kRelativeAngle && units == kodb::kSurveyorUnits)
        units = kodb::kDegreesMinutesSecondsUnits;
    Text prefix;
    const bool bearing = units == kodb::kSurveyorUnits;
    if (!bearing && a < 0.0) {
        prefix = u"-";
        a = -a;
        // The sign takes one of the permitted characters.
        --maxLength;
    }
    const bool markOption = (options & 0x80) != 0;
    // Four characters are kept back for what is not a decimal: a maximum length of 8 permits at
    // most 4 decimals, and below 5 there are none.
    const int decimals = maxLength < 5 ? 0 : (precision < maxLength - 4 ? precision : maxLength - 4);
    Text text;
    switch (units) {
    case kodb::kDegreeUnits: {
        const double degrees = a * kDegreesPerRadian;
        text =
            markOption ? format(u"%.*f%s", decimals, degrees, kodb::degreeMark()) : kodb::fixedText(degrees, decimals);
        // Catches a value such as 359.99 that prints as "360.0" at one decimal. The fourth
        // character must not be a digit, or a number like 3600 would match as well.
        if (adjust && !kodb::angleFormatterFullTurn && startsWith(text, u"360") &&
            (text.size() == 3 || !(text[3] >= u'0' && text[3] <= u'9')))
            text = markOption ? format(u"%.*f%s", decimals, 0.0, kodb::degreeMark()) : kodb::fixedText(0.0, decimals);
        suppressZeros(text, options);
        break;
    }
    case kodb::kGradUnits:
        text = format(u"%.*fg", decimals, a * kGradsPerRadian);
        suppressZeros(text, options);
        break;
    case kodb::kRadianUnits:
        text = format(u"%.*fr", decimals, a);
        suppressZeros(text, options);
        break;
    case kodb::kSurveyorUnits: {
        // Starts from the value as passed in, not from a, so the base angle and direction of the
        // drawing do not enter a bearing.
        double raw = adjust ? normalizeAngle(value) : value;
        const char16_t* first = nullptr;
        const char16_t* second = nullptr;
        double deviation = 0.0;
        // The upper half turn is measured from north at 90 degrees, the lower from south at 270.
        // For 30 degrees, 30 - 90 = -60 gives north, 60 degrees, toward east.
        if (raw >= 0.0 && raw < kPi) {
            first = kodb::compassLetter(u'N');
            raw -= kPi / 2.0;
            second = kodb::compassLetter(raw < 0.0 ? u'E' : u'W');
        } else {
            first = kodb::compassLetter(u'S');
            raw -= 3.0 * kPi / 2.0;
            second = kodb::compassLetter(raw < 0.0 ? u'W' : u'E');
        }
        deviation = std::fabs(raw);
        // Four characters are reserved for the two compass letters and the two spaces. Adjust is
        // off because a deviation does not wrap.
        const Dms dms = formatDms(deviation, maxLength - 4, precision, false, markOption);
        bool zeroSeconds = true;
        for (char16_t c : dms.seconds)
            zeroSeconds &= c == u'0' || c == u'.' || c == u'"';
        // Minutes that are not printed may hold the remainder of the rounding addition, so they
        // count only when shown.
        const bool whole = (dms.shownParts < 2 || dms.minutes == 0) && zeroSeconds;
        // A deviation that prints as zero is the pole itself and one that prints as 90 is due east
        // or west, so a single letter is returned. The test comes after rounding, so it agrees
        // with the digits that would have been shown.
        if (whole && dms.degrees == 0)
            return first;
        if (whole && dms.degrees == 90)
            return second;
        text = first;
        if (unitMode == 0)
            text += u' ';
        text += dms.text;
        if (unitMode == 0)
            text += u' ';
        text += second;
        return text;
    }
    default: text = formatDms(a, maxLength, precision, adjust, markOption).text; break;
    }
    return prefix + text;
}

// The decimals are limited so that the usual form fits: leading digit, point and an exponent like
// E+05 take 6 characters, leaving 4 decimals for a length of 10.
Text scientific(double value, int precision, int maxLength)
{
    const int room = maxLength - 6 > 0 ? maxLength - 6 : 0;
    Text text = format(u"%.*e", precision < room ? precision : room, value);
    const std::size_t e = text.find(u'E');
    // Three exponent digits become two when the first is a zero; a larger exponent keeps all three.
    if (e != Text::npos && e + 2 < text.size() && text[e + 2] == u'0')
        text.erase(e + 2, 1);
    return text;
}

// Builds the inline code for a stacked fraction, scoped by braces so that the height ends with it.
// With a height of 0.7, 1 over 2 gives {\H0.7x;\S1/2;}, or # in place of the slash when
// fractionStyle is positive.
Text stackedFraction(int numerator, int denominator, const kodb::GlobalUnits& globals)
{
    return format(u"%s%s%gx;%s%d%c%d;%s", u"{", u"\\H", globals.stackedHeight, u"\\S", numerator,
                  globals.fractionStyle > 0 ? u'#' : u'/', denominator, u"}");
}

// Formats a non-negative length in inches as engineering, architectural or fractional text;
// formatUnitsWith has taken the sign off. It sets stacked when the text contains formatting codes,
// so that the caller does not judge it by its length.
Text formatFeetAndInches(double value, int units, int precision, std::int32_t options, int unitMode,
                         const kodb::GlobalUnits& globals, bool& stacked)
{
    const bool fractional = units == kodb::kFractionalUnits;
    double feet = (fractional || value < 2.6700886302086417e-307) ? 0.0 : std::trunc(value / 12.0);
    double inches = value - 12.0 * feet;
    // A pass is repeated when the inches round up to 12. For 23.99 in engineering units at one
    // decimal, feet is 1 and the inches print as "12.0", so feet becomes 2, inches 0, and the next
    // pass gives 2'-0.0". The restarted pass has zero inches and cannot carry again.
    for (int guard = 0; guard < 4; ++guard) {
        Text text;
        bool feetShown = false;
        if (!fractional && !(feet == 0.0 && (options & 0x01))) {
            text = format(u"%D'%s", static_cast<std::int32_t>(feet), unitMode == 0 ? u"-" : u"");
            feetShown = true;
        }
        bool inchesShown = true;
        Text inchText;
        if (units == kodb::kEngineeringUnits) {
            inchText = kodb::fixedText(inches, precision);
            bool onlyZero = true;
            for (char16_t c : inchText)
                onlyZero &= c == u'0' || c == u'.';
            // Must be decided before zeros are suppressed, on the full printed form: the inches
            // are dropped only if every printed digit is zero and feet stand before them.
            if (feetShown && (options & 0x02) && onlyZero)
                inchesShown = false;
            else
                suppressZeros(inchText, options);
            if (inchesShown && startsWith(inchText, u"12")) {
                ++feet;
                inches = 0.0;
                continue;
            }
            if (inchesShown)
                text += inchText;
        } else {
            // The precision is a power of two for the denominator, so 4 means sixteenths. The cap
            // of 30 keeps the denominator within the 32-bit numbers it is printed as.
            const int p = precision < 0 ? 0 : (precision > 30 ? 30 : precision);
            const std::int64_t denominatorFull = std::int64_t{1} << p;
            std::int64_t whole = static_cast<std::int64_t>(std::trunc(inches));
            std::int64_t numerator =
                static_cast<std::int64_t>(std::trunc((inches - static_cast<double>(whole)) * denominatorFull + 0.5));
            // Rounding to the nearest fraction can fill the whole inch: 3.98 in sixteenths gives
            // 16/16, which becomes 4 with no fraction.
            if (numerator == denominatorFull) {
                numerator = 0;
                ++whole;
            }
            // A zero is left out in two cases: before a fraction with no feet, so 0.5 reads 1/2,
            // and after feet when option 0x02 drops zero inches.
            const bool wholeShown = !((whole == 0 && numerator != 0 && !feetShown) ||
                                      (whole == 0 && numerator == 0 && feetShown && (options & 0x02)));
            if (wholeShown) {
                inchText = format(u"%D", static_cast<std::int32_t>(whole));
                if (!fractional && startsWith(inchText, u"12")) {
                    ++feet;
                    inches = 0.0;
                    continue;
                }
                text += inchText;
            }
            if (numerator != 0) {
                std::int64_t denominator = denominatorFull;
                // Reduces the fraction, 8/16 to 1/2. Halving is enough because the denominator is
                // a power of two, and the loop ends only because the numerator is not zero.
                while (numerator % 2 == 0) {
                    numerator /= 2;
                    denominator /= 2;
                }
                if (options & 0x80) {
                    text += stackedFraction(static_cast<int>(numerator), static_cast<int>(denominator), globals);
                    stacked = true;
                } else {
                    if (wholeShown)
                        text += unitMode == 0 ? u" " : u"-";
                    text += format(u"%d/%d", static_cast<int>(numerator), static_cast<int>(denominator));
                }
            }
            inchesShown = wholeShown || numerator != 0;
        }
        if (inchesShown) {
            if (!fractional)
                text += u'"';
        } else if (!text.empty() && text.back() == u'-') {
            // The dash written after the feet has nothing to join when the inches are dropped, so
            // 2'- becomes 2'.
            text.pop_back();
        }
        return text;
    }
    return Text();
}

// Whether a value is shown in feet and inches: none above 1.19999e11, and none whose count of feet (of whole
// inches in fractional units) would not fit the 32-bit number it is printed as; those go to scientific notation.
bool showsInFeetAndInches(double value, int units)
{
    constexpr double kLargestCount = 2147483647.0;
    const double limit = units == kodb::kFractionalUnits ? kLargestCount : 12.0 * kLargestCount;
    return value <= 1.19999e11 && std::fabs(value) < limit;
}

// An empty text stands for "no form chosen": a length too large for feet and inches, or units
// handled by no branch, falls through to scientific notation.
Text formatDistance(double value, int units, int precision, int maxLength, std::int32_t options, int unitMode,
                    const kodb::GlobalUnits& globals)
{
    bool stacked = false;
    Text text;
    const bool inFeetAndInches =
        units == kodb::kEngineeringUnits || units == kodb::kArchitecturalUnits || units == kodb::kFractionalUnits;
    if (inFeetAndInches && showsInFeetAndInches(value, units))
        text = formatFeetAndInches(value, units, precision, options, unitMode, globals, stacked);
    else if (units == kodb::kDecimalUnits)
        text = kodb::fixedText(value, precision);
    // A text longer than permitted also goes to scientific notation, except a stacked fraction,
    // whose codes add characters that are not displayed.
    if (units == kodb::kScientificUnits || text.empty() || (!stacked && static_cast<int>(text.size()) > maxLength))
        text = scientific(value, precision, maxLength);
    // The feet and inches path has applied the zero options itself, where they have separate
    // meanings for feet and inches.
    if (!inFeetAndInches)
        suppressZeros(text, options);
    return text;
}

// Copies as much as fits and always terminates: "12.345" into a buffer of 5 gives "12.3". A null
// buffer or a size of 0 or less is left alone.
void copyOut(const Text& text, char16_t* buffer, std::int32_t size)
{
    if (!buffer || size <= 0)
        return;
    const std::size_t n =
        text.size() < static_cast<std::size_t>(size - 1) ? text.size() : static_cast<std::size_t>(size - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
}

} // namespace

namespace kodb {

// While true, an angle that rounds to 360 degrees is printed as 360 and not as 0.
bool angleFormatterFullTurn = false;

// Without the language resource module the untranslated letters and mark stand in.
const char16_t* compassLetter(char16_t direction)
{
    const char16_t* text = u"";
    const char16_t* untranslated = u"S";
    switch (direction) {
    case u'E':
        text = messageText(msg::compassEast);
        untranslated = u"E";
        break;
    case u'N':
        text = messageText(msg::compassNorth);
        untranslated = u"N";
        break;
    case u'W':
        text = messageText(msg::compassWest);
        untranslated = u"W";
        break;
    default: text = messageText(msg::compassSouth); break;
    }
    return text && *text ? text : untranslated;
}

const char16_t* degreeMark()
{
    const char16_t* text = messageText(msg::degreeMark);
    return text && *text ? text : u"\\U+00B0";
}

} // namespace kodb

// Chooses units and precision for a kind of value. Angles use the drawing's angular settings and
// drawing distances its linear ones, unless option 0x20 asks for the global linear settings; other
// kinds take the global settings. Either output pointer may be null.
void kodb::calcupWith(const DrawingUnits& drawing, const GlobalUnits& globals, std::int32_t kind, std::int32_t options,
                      std::int32_t* unitsOut, std::int32_t* precisionOut)
{
    std::int32_t units = globals.lunits;
    std::int32_t precision = globals.luprec;
    if (kind == kodb::kAbsoluteAngle || kind == kodb::kRelativeAngle) {
        if (options & 0x20) {
            units = globals.lunits;
            precision = globals.luprec;
        } else {
            units = drawing.aunits;
            precision = drawing.auprec;
        }
    } else if (kind == kodb::kDrawingDistance) {
        // Option 0x40 takes the global settings but keeps feet and inches out: architectural and
        // engineering units become decimal. An architectural precision counts powers of two, so it
        // is scaled to decimals, 4 giving (4 + 2) / 3 = 2.
        if (options & 0x40) {
            units = globals.lunits;
            precision = globals.luprec;
            if (units == kodb::kArchitecturalUnits)
                precision = (precision + 2) / 3;
            if (units == kodb::kEngineeringUnits || units == kodb::kArchitecturalUnits)
                units = kodb::kDecimalUnits;
        } else if (!(options & 0x20)) {
            units = drawing.lunits;
            precision = drawing.luprec;
        }
    }
    if (precision < 0)
        precision = 0;
    if (unitsOut)
        *unitsOut = units;
    if (precisionOut)
        *precisionOut = precision;
}

void calcup(std::int32_t kind, std::int32_t options, std::int32_t* unitsOut, std::int32_t* precisionOut)
{
    kodb::calcupWith(kodb::drawingUnits(nullptr), kodb::globalUnits(), kind, options, unitsOut, precisionOut);
}

// Formats with the current settings; a null value is formatted as 0.
void qformat(std::int32_t mode, char16_t* buffer, std::int32_t size, const double* value, std::int32_t /*flag*/,
             std::int32_t maxLength)
{
    kodb::qformatWith(kodb::drawingUnits(nullptr), kodb::globalUnits(), mode, buffer, size, value ? *value : 0.0,
                      maxLength);
}

void kodb::qformatWith(const DrawingUnits& drawing, const GlobalUnits& globals, std::int32_t mode, char16_t* buffer,
                       std::int32_t size, double v, std::int32_t maxLength)
{
    copyOut(formatUnitsWith(drawing, globals, mode, v, maxLength), buffer, size);
}

// The low byte of the mode is the kind and the next byte the options, so 0x0801 is kind 1 with
// trailing zeros suppressed. Option 0x10 overrides the drawing's unitmode with 0.
std::u16string kodb::formatUnitsWith(const DrawingUnits& drawing, const GlobalUnits& globals, std::int32_t mode,
                                     double v, std::int32_t maxLength)
{
    int kind = mode & 0xFF;
    const std::int32_t options = (mode >> 8) & 0xFF;
    const int unitMode = (options & 0x10) ? 0 : (drawing.unitmode & 1);
    bool negative = false;
    // Distances lose their sign here, with one character reserved for it, because the feet and
    // inches code works on magnitudes. Angles keep theirs, since wrapping and bearings depend on
    // it.
    if (kind < kodb::kAbsoluteAngle || kind > kodb::kPlainRelative) {
        if (v < 0.0) {
            negative = true;
            v = -v;
            --maxLength;
        }
    }
    bool adjust = true;
    // The plain kinds give the angle as stored, without base, direction or wrapping. The
    // subtraction relies on each plain kind being numbered two above its adjusted one.
    if (kind == kodb::kPlainAngle || kind == kodb::kPlainRelative) {
        kind -= 2;
        adjust = false;
    }
    std::int32_t units = 0;
    std::int32_t precision = 0;
    calcupWith(drawing, globals, kind, options, &units, &precision);
    if (kind == kodb::kAbsoluteAngle || kind == kodb::kRelativeAngle)
        return formatAngle(kind, adjust, v, units, precision, maxLength, options, drawing, unitMode);
    Text text = formatDistance(v, units, precision, maxLength, options, unitMode, globals);
    if (negative)
        text.insert(0, 1, u'-');
    return text;
}

namespace {

// Matches a single character, ignoring ASCII case. A compass name that is empty or longer than one
// character matches nothing.
bool letterIs(char16_t c, const char16_t* letter)
{
    return letter[0] && !letter[1] && kodb::asciiUpper(c) == kodb::asciiUpper(letter[0]);
}

/// The compass letter a character stands for (localized, or untranslated after "_"), or 0.
char16_t compassOf(char16_t c, bool untranslated)
{
    // The order decides when two translated names share a letter: the first direction in this list
    // wins.
    for (char16_t d : {u'E', u'N', u'W', u'S'}) {
        const char16_t name[2] = {d, 0};
        if (letterIs(c, untranslated ? name : kodb::compassLetter(d)))
            return d;
    }
    return 0;
}

/// Reads the degrees of a number followed by up to two unit characters. False when malformed.
bool readDegrees(const Text& body, int mode, int aunits, bool bearing, double& degrees, bool& radiansOut)
{
    double number = 0.0;
    char16_t first = 0;
    char16_t second = 0;
    const std::int32_t read = asscanf(body.c_str(), u"%le%c%c", &number, &first, &second);
    radiansOut = false;
    if (read < 1)
        return false;
    if (read == 1) {
        // Mode 2 reads a bare number as degrees whatever the drawing uses. Otherwise the drawing's
        // angular unit decides, so 100 in grads gives 90 degrees.
        if (mode == 2) {
            degrees = number;
        } else if (aunits == kodb::kGradUnits) {
            degrees = number * 0.9;
        } else if (aunits == kodb::kRadianUnits) {
            degrees = number;
            radiansOut = true;
        } else {
            degrees = number;
        }
        return true;
    }
    if (read == 2) {
        if (mode == 2) {
            degrees = number / (first == u'"' ? 3600.0 : first == u'\'' ? 60.0 : 1.0);
            return true;
        }
        switch (first) {
        case u'"': degrees = number / 3600.0; return true;
        case u'\'': degrees = number / 60.0; return true;
        case u'd':
        case u'D': degrees = number; return true;
        case u'g':
        case u'G':
            // Grads and radians are refused inside a bearing.
            if (bearing)
                return false;
            degrees = number * 0.9;
            return true;
        case u'r':
        case u'R':
            if (bearing)
                return false;
            degrees = number;
            radiansOut = true;
            return true;
        default: return false;
        }
    }
    // Degrees, minutes and seconds: only the last part may have a fraction.
    const char16_t* cursor = body.c_str();
    while (*cursor == u' ' || *cursor == u'\t')
        ++cursor;
    // The composite form is read again from the start, now with a whole-number first part. For
    // 45d30'15" the parts are 45, 30 / 60 and 15 / 3600, together about 45.504 degrees.
    const double whole = scannat(&cursor);
    if (whole < 0.0 || *cursor == u'.' || !*cursor)
        return false;
    const char16_t unit = *cursor++;
    if (unit == u'"')
        return false;
    // A text may begin with minutes, as in 30'15"; then only seconds may follow.
    const bool firstIsMinutes = unit == u'\'';
    double total = firstIsMinutes ? whole / 60.0 : whole;
    const Text rest(cursor);
    double part = 0.0;
    char16_t partUnit = 0;
    char16_t after = 0;
    const std::int32_t got = asscanf(rest.c_str(), u"%le%c%c", &part, &partUnit, &after);
    if (got < 2)
        return false;
    if (got == 2) {
        if (partUnit == u'\'' && !firstIsMinutes)
            total += part / 60.0;
        else if (partUnit == u'"')
            total += part / 3600.0;
        else
            return false;
        degrees = total;
        return true;
    }
    // A third part follows: the second must be whole minutes after degrees, the third seconds.
    if (firstIsMinutes || partUnit != u'\'')
        return false;
    const char16_t* minutesCursor = rest.c_str();
    const double minutes = scannat(&minutesCursor);
    if (minutes < 0.0 || *minutesCursor != u'\'')
        return false;
    total += minutes / 60.0;
    const Text secondsText(minutesCursor + 1);
    double seconds = 0.0;
    char16_t quote = 0;
    char16_t extra = 0;
    // Exactly two items must be read, so anything after the closing quote makes the text
    // malformed.
    if (asscanf(secondsText.c_str(), u"%le%c%c", &seconds, &quote, &extra) != 2 || quote != u'"')
        return false;
    degrees = total + seconds / 3600.0;
    return true;
}

// What a text of compass letters came to.
enum class CompassReading {
    kNone,    // no compass letters: a number
    kAngle,   // a point or a bearing
    kRefused, // letters that make no angle
};

// One letter: a point of the compass, else the start of a number.
CompassReading readCompassPoint(char16_t letter, bool untranslated, double& result)
{
    switch (compassOf(letter, untranslated)) {
    case u'E': result = 0.0; return CompassReading::kAngle;
    case u'N': result = kPi / 2.0; return CompassReading::kAngle;
    case u'W': result = kPi; return CompassReading::kAngle;
    case u'S': result = 3.0 * kPi / 2.0; return CompassReading::kAngle;
    default: break;
    }
    // A lone digit is a number and is left to readDegrees; any other unmatched character is
    // refused at once.
    return letter >= u'0' && letter <= u'9' ? CompassReading::kNone : CompassReading::kRefused;
}

// A bearing: north or south, an angle of at most a right angle, then east or west ("N45d30'E").
CompassReading readBearing(const Text& letters, bool untranslated, double& result)
{
    const char16_t first = compassOf(letters[0], untranslated);
    char16_t last = compassOf(letters.back(), untranslated);
    std::size_t lastAt = letters.size() - 1;
    // The last letter may carry its own underscore, as in N45d_E, even when the first is a
    // translated one.
    if (last == 0 && untranslated == false && letters.size() > 3 && letters[lastAt - 1] == u'_') {
        last = compassOf(letters.back(), true);
    }
    if ((first != u'N' && first != u'S') || (last != u'E' && last != u'W'))
        return CompassReading::kNone;
    std::size_t begin = 1;
    if (letters[begin] == u' ')
        ++begin;
    std::size_t end = lastAt;
    if (end > 0 && letters[end - 1] == u'_')
        --end;
    if (end > begin && letters[end - 1] == u' ')
        --end;
    if (end <= begin)
        return CompassReading::kRefused;
    const Text middle = letters.substr(begin, end - begin);
    double degrees = 0.0;
    bool radians = false;
    if (!readDegrees(middle, 0, 0, true, degrees, radians))
        return CompassReading::kRefused;
    const double deviation = radians ? degrees : degrees / kDegreesPerRadian;
    // The deviation is measured from the pole and may not pass a right angle, or it would leave
    // the quadrant the letters name.
    if (deviation > kPi / 2.0 || deviation < 0.0)
        return CompassReading::kRefused;
    // N45d30'E is 90 - 45.5 = 44.5 degrees; S30dW is 270 - 30 = 240.
    if (first == u'N')
        result = last == u'E' ? kPi / 2.0 - deviation : kPi / 2.0 + deviation;
    else
        result = last == u'W' ? 3.0 * kPi / 2.0 - deviation : 3.0 * kPi / 2.0 + deviation;
    return CompassReading::kAngle;
}

// Compass letters, translated or, after an underscore, as they stand.
CompassReading readCompass(const Text& body, double& result)
{
    bool untranslated = false;
    Text letters = body;
    if (letters[0] == u'_') {
        untranslated = true;
        letters.erase(0, 1);
    }
    if (letters.size() == 1)
        return readCompassPoint(letters[0], untranslated, result);
    if (letters.size() > 2)
        return readBearing(letters, untranslated, result);
    return CompassReading::kNone;
}

} // namespace

bool getang(const char16_t* text, std::int32_t mode, double* normalized, double* angle, const KoDbDatabase* database)
{
    return kodb::getangWith(kodb::drawingUnits(database), text, mode, normalized, angle);
}

// Returns false for malformed text and writes the outputs only on success; either output may be
// null. Modes 0 and 1 apply the drawing's base angle and direction, 2 and 3 do not, and 2 also
// skips compass letters and the drawing's angular unit.
bool kodb::getangWith(const DrawingUnits& drawing, const char16_t* text, std::int32_t mode, double* normalized,
                      double* angle)
{
    if (!text)
        return false;
    const char16_t* p = text;
    while (*p == u' ')
        ++p;
    // Each < raises the mode by one, so <<90 passed with mode 0 is read in mode 2 as plain 90
    // degrees.
    while (*p == u'<') {
        ++mode;
        ++p;
    }
    if (mode >= 4 || mode < 0)
        return false;
    bool negate = false;
    if (*p == u'-' || *p == u'+') {
        negate = *p == u'-';
        ++p;
    }
    Text body(p);
    while (!body.empty() && body.back() == u' ')
        body.pop_back();
    if (body.empty())
        return false;

    double result = 0.0;
    bool done = false;
    if (mode != 2) {
        const CompassReading compass = readCompass(body, result);
        if (compass == CompassReading::kRefused)
            return false;
        done = compass == CompassReading::kAngle;
    }
    if (!done) {
        double degrees = 0.0;
        bool radians = false;
        if (!readDegrees(body, mode, drawing.aunits, false, degrees, radians))
            return false;
        result = radians ? degrees : degrees / kDegreesPerRadian;
    }
    if (mode <= 1) {
        // A minus sign and a clockwise drawing cancel each other. With a base of 90 degrees, 30
        // typed in a clockwise drawing becomes -30 + 90 = 60.
        if (negate != drawing.angdir)
            result = -result;
        result += drawing.angbase;
    } else if (negate) {
        result = -result;
    }
    // Checked before either output is written, so a result that is huge or not a number leaves
    // both untouched.
    if (std::fabs(result) > 1e8 || std::isnan(result))
        return false;
    if (angle)
        *angle = result;
    if (normalized)
        *normalized = normalizeAngle(result);
    return true;
}
