/*
 * Writes reals, 32-bit integers, points and object ids as text under a format. A formatter first
 * cuts the flag codes out of a working copy of the format; the remainder is free text in which
 * writeUnderPattern replaces one fitting conversion with the value. formatReal converts the value,
 * writes it as a ratio, plain or in units, and then applies the decimal separator, thousands
 * groups, text codes and parentheses, in that order. formatInteger does its own writing but hands
 * over to formatReal when the format needs a real, and formatPoint calls formatReal for the
 * coordinates it shows. The caller's format is kept whole beside the working copy, because the
 * text codes are read from it again at the end.
 */
#include "fields/values/format_codes_imp.h"
#include "fields/values/messages.h"

#include <kodb/fields/values/formatter.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/runtime/host/host_services.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

// Numbers are written under the free text of a format. That text comes from files, so it is never handed to a
// printf engine: it is scanned here, one numeric conversion that fits the value is written, and every other
// percent sign stays as literal text.

namespace fc = kodb::formatcode;

namespace {

// Decides which conversion letters may take the value. Integer and identity accept the same
// letters and differ only in unsigned forms, where an integer is cut to its 32-bit pattern and an
// identity keeps 64 bits.
enum class Argument { integer, real, identity };

// A marker that realInUnits adds to the mode of "%q*" so that writeQ applies the UnitsChoice. It
// lies outside the zero suppression bits, 256 to 2048.
constexpr std::uint32_t kUnitOverride = 0x2000;
// Bounds width and precision alike, and the buffers of writeUnderPattern depend on it: the largest
// double under "%.64f" takes 309 digits, a point and 64 decimals, 374 characters with no sign,
// which fits in 512. Raising it means checking those sizes again.
constexpr std::size_t kWidthLimit = 64;

// The cast to unsigned char stops a byte above 127 from being sign-extended: 0xE9 becomes U+00E9
// and not U+FFE9.
std::u16string widen(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

// Keeps the low byte of each character. That is enough for its callers here, which only pass the
// result to atoi or strtod.
std::string narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

// How "%q" writes a distance or an angle: the units and precision that the codes chose.
struct UnitsChoice
{
    bool angle = false;
    // A negative value here or in the precision leaves the drawing's own setting in force.
    std::int32_t units = -1;
    std::int32_t precision = -1;
};

std::u16string writeQ(double value, std::int32_t mode, std::int32_t maxLength, const UnitsChoice& choice)
{
    // A local copy, so the overrides below last for this one number and the drawing keeps its
    // settings.
    kodb::DrawingUnits drawing = kodb::drawingUnits(nullptr);
    std::int32_t m = mode;
    if (m & kUnitOverride) {
        if (choice.angle) {
            if (choice.units >= 0)
                drawing.aunits = static_cast<std::int16_t>(choice.units);
            if (choice.precision >= 0)
                drawing.auprec = static_cast<std::int16_t>(choice.precision);
        } else {
            if (choice.units >= 0)
                drawing.lunits = static_cast<std::int16_t>(choice.units);
            if (choice.precision >= 0)
                drawing.luprec = static_cast<std::int16_t>(choice.precision);
        }
        // The marker has done its work, and qformatWith gets the mode without it.
        m &= ~kUnitOverride;
    }
    char16_t buffer[256] = {};
    kodb::qformatWith(drawing, kodb::globalUnits(), m, buffer, 256, value, maxLength);
    return buffer;
}

// Filled by readConversion and meaningful only when that returns true, as a failed read may
// already have set the precision. For "%08.3lf" the spec is "%08.3", the letter is f, the
// precision 3 and the end 7 places after the percent sign; the length and the letter are left out
// of the spec.
struct Conversion
{
    std::size_t end = 0; ///< one past the conversion
    std::string spec;    ///< flags, width and precision, as the C library reads them
    char16_t letter = 0;
    // Stays at -1 for other letters, and that is how fits and writeUnderPattern recognise a "%q".
    std::int32_t qMode = -1; ///< the mode digit of "%q", or -2 for "*"
    std::int32_t precision = -1;
};

// Reads "%[flags][width][.precision][length]letter" at `at`; false when it is no conversion of a number.
bool readConversion(const std::u16string& s, std::size_t at, Conversion& c)
{
    std::size_t i = at + 1;
    std::string spec = "%";
    while (i < s.size() && std::u16string_view(u"-+ #0").find(s[i]) != std::u16string_view::npos)
        spec.push_back(static_cast<char>(s[i++]));
    std::size_t width = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        width = width * 10 + (s[i] - u'0');
        spec.push_back(static_cast<char>(s[i++]));
        // Tested after each digit, so a long run of digits ends the reading before the number can
        // overflow. "%100f" is refused here and stays in the output as text.
        if (width > kWidthLimit)
            return false;
    }
    if (i < s.size() && s[i] == u'.') {
        spec.push_back('.');
        ++i;
        std::int32_t precision = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            precision = precision * 10 + (s[i] - u'0');
            spec.push_back(static_cast<char>(s[i++]));
            if (precision > static_cast<std::int32_t>(kWidthLimit))
                return false;
        }
        c.precision = precision;
    }
    // "%d", "%ld" and "%I64d" all arrive at the same letter d; writeUnderPattern adds the length
    // that matches the type it passes.
    while (i < s.size() && (s[i] == u'l' || s[i] == u'h' || s[i] == u'I' || s[i] == u'6' || s[i] == u'4'))
        ++i; // length modifiers: the value's own width decides
    if (i >= s.size())
        return false;
    // The letter is taken as found. Whether it is a conversion at all is settled by fits, so the
    // two calls belong together.
    c.letter = s[i];
    // A "%q" is complete only with the character after it, a digit or "*", so "%.4q" at the end of
    // a pattern is no conversion.
    if (c.letter == u'q' || c.letter == u'Q') {
        if (i + 1 >= s.size())
            return false;
        if (s[i + 1] == u'*')
            c.qMode = -2;
        else if (s[i + 1] >= u'0' && s[i + 1] <= u'9')
            c.qMode = s[i + 1] - u'0';
        else
            return false;
        c.end = i + 2;
    } else {
        c.end = i + 1;
    }
    c.spec = spec;
    return true;
}

// A conversion of the wrong kind is refused and not cast: a real under "%d" leaves the text "%d",
// and an integer under "%f" leaves "%f".
bool fits(const Conversion& c, Argument kind)
{
    const char16_t l = c.letter;
    const bool integer = l == u'd' || l == u'i' || l == u'u' || l == u'x' || l == u'X' || l == u'o';
    const bool real = l == u'f' || l == u'e' || l == u'E' || l == u'g' || l == u'G' || c.qMode != -1;
    return kind == Argument::real ? real : integer;
}

// Writes one value under a pattern.
//   integer: the C library's conversions; real: the library's engine, "%q" through the units chosen;
//   identity: a 64-bit number.
std::u16string writeUnderPattern(const std::u16string& pattern, Argument kind, double real, std::int64_t integer,
                                 std::int32_t flagWord, const UnitsChoice& units)
{
    std::u16string out;
    // Only the first fitting conversion gets the value, since there is just one to give: 7 under
    // "%d of %d" is written "7 of %d".
    bool used = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t ch = pattern[i];
        if (ch != u'%') {
            out.push_back(ch);
            continue;
        }
        // Must come before the conversion is read, so that "%%d" yields the text "%d" and does not
        // use up the value.
        if (i + 1 < pattern.size() && pattern[i + 1] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Conversion c;
        if (used || !readConversion(pattern, i, c) || !fits(c, kind)) {
            // Only the percent sign is written and the scan goes on with the next character, so
            // the rest of the refused conversion is copied as ordinary text.
            out.push_back(u'%');
            continue;
        }
        used = true;
        if (c.qMode != -1) {
            // A digit is the whole mode and flagWord is ignored, its unit marker included. The
            // units chosen by realInUnits therefore reach the number only through "%q*".
            const std::int32_t mode = c.qMode == -2 ? flagWord : c.qMode;
            // For "%q" the precision is not a count of decimals: it goes on as the length limit of
            // qformatWith, 30 for "%.30q*" and 0 when none is given.
            out += writeQ(real, mode, c.precision > 0 ? c.precision : 0, units);
        } else if (kind == Argument::real) {
            char16_t buffer[512] = {};
            const std::u16string spec = widen(c.spec.c_str()) + c.letter;
            (void)asprintf_s(buffer, 512, spec.c_str(), real);
            out += buffer;
        } else {
            char buffer[160] = {};
            const bool isSigned = c.letter == u'd' || c.letter == u'i';
            // These macros hold both the length and the letter for a 64-bit argument, so they
            // complete a spec such as "%05" and match the variables passed below on any platform.
            const char* length = c.letter == u'd'   ? PRId64
                                 : c.letter == u'i' ? PRIi64
                                 : c.letter == u'u' ? PRIu64
                                 : c.letter == u'x' ? PRIx64
                                 : c.letter == u'X' ? PRIX64
                                                    : PRIo64;
            const std::string spec = c.spec + length;
            // Unsigned conversions of a 32-bit value see its 32-bit pattern; an id is 64 bits in every form.
            const std::uint64_t bits =
                kind == Argument::identity ? static_cast<std::uint64_t>(integer) : static_cast<std::uint32_t>(integer);
            // Signed forms take all 64 bits, so a product from formatInteger that exceeds 32 bits
            // is written whole. Under "%x" the value -1 gives ffffffff as an integer and
            // ffffffffffffffff as an identity.
            if (isSigned)
                std::snprintf(buffer, sizeof buffer, spec.c_str(), integer);
            else
                std::snprintf(buffer, sizeof buffer, spec.c_str(), bits);
            out += widen(buffer);
        }
        // The loop adds one, which puts the scan on the first character after the conversion.
        i = c.end - 1;
    }
    return out;
}

// Carries neither flags nor units, so a "%q*" in the pattern runs with mode 0 and the drawing's
// own units.
std::u16string writeReal(const std::u16string& pattern, double value)
{
    return writeUnderPattern(pattern.empty() ? u"%f" : pattern, Argument::real, value, 0, 0, UnitsChoice{});
}

std::u16string writeInteger(const std::u16string& pattern, std::int64_t value)
{
    return writeUnderPattern(pattern.empty() ? u"%d" : pattern, Argument::integer, 0.0, value, 0, UnitsChoice{});
}

// The separator of "ds", "th" and "ls": 1 the system's, 0 the bracket text, any other the character of that code.
std::u16string separatorOf(const kodb::FormatFlag& flag)
{
    // The word is a marker that isSystem recognises later, when the separator is used. Bracket
    // text reading "System" therefore has the same effect as the number 1.
    if (flag.number == 1)
        return u"System";
    if (flag.number == 0)
        return flag.arguments.empty() ? u"" : flag.arguments[0];
    // The number 46, for example, gives ".". Only the low 16 bits count, as one UTF-16 unit is
    // made.
    return std::u16string(1, static_cast<char16_t>(flag.number & 0xFFFF));
}

bool isSystem(const std::u16string& text)
{
    if (text.size() != 6)
        return false;
    return KoString(text.c_str()).compareNoCase(u"System") == 0;
}

// The grouping stays as text because it may be the "System" marker, which groupingOf resolves. The
// read mark tells a code with an empty separator from no code.
struct Thousands
{
    bool read = false;
    std::u16string separator;
    std::u16string grouping;
};

std::int32_t groupingOf(const Thousands& t)
{
    if (isSystem(t.grouping))
        return kodbGetSystemGrouping();
    if (!t.grouping.empty()) {
        // Text that does not begin with a number makes atoi return 0, which counts as groups of 3,
        // just like an empty grouping.
        const std::int32_t n = std::atoi(narrow(t.grouping).c_str());
        return n == 0 ? 3 : n;
    }
    return 3;
}

// Resolves both system markers just before use. An empty separator becomes a comma, so a bare code
// still groups the digits.
void putThousands(KoString& text, const Thousands& t)
{
    const KoString separator = isSystem(t.separator) ? kodbGetSystemThousandsSeparator()
                                                     : KoString(t.separator.empty() ? u"," : t.separator.c_str());
    (void)kodbInsertThousandsSeparators(text, separator.kwszPtr(), groupingOf(t));
}

// The decimal separator takes the place of the first point that follows a digit, else of the first point that a
// digit follows.
void putDecimalSeparator(std::u16string& text, const std::u16string& separator)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    std::size_t at = std::u16string::npos;
    // With a comma as separator, "approx. 3.5" becomes "approx. 3,5": the first point follows a
    // letter and is passed over. The second loop serves numbers written without a leading zero,
    // such as ".5".
    for (std::size_t i = 1; i < text.size() && at == std::u16string::npos; ++i)
        if (text[i] == u'.' && digit(text[i - 1]))
            at = i;
    for (std::size_t i = 0; i + 1 < text.size() && at == std::u16string::npos; ++i)
        if (text[i] == u'.' && digit(text[i + 1]))
            at = i;
    if (at != std::u16string::npos)
        text.replace(at, 1, separator);
}

Thousands thousandsOf(const kodb::FormatFlag& flag)
{
    Thousands t;
    t.read = true;
    t.separator = separatorOf(flag);
    // The bracket text holds the separator and then the grouping, and it is consulted only when
    // the number is 0.
    if (flag.number == 0 && flag.arguments.size() > 1)
        t.grouping = flag.arguments[1];
    return t;
}

// The text codes of a format finish what the number formatters wrote.
void finishWithTextCodes(KoString& out, const char16_t* format, std::uint32_t categories)
{
    // The format is the caller's whole one, number codes included; the text overload of format
    // picks out the text codes and uses nothing else of it.
    if (!(categories & fc::kTextCodes))
        return;
    KoString finished;
    (void)KoFormatter::format(out.kwszPtr(), format, false, nullptr, finished);
    out = finished;
}

// What the flags of a real's format ask for.
struct RealFlags
{
    std::optional<std::int32_t> linearUnits;
    std::optional<std::int32_t> angularUnits;
    std::optional<std::int32_t> precision;
    // The flags of the unit conversion: 2 for an angle, the q flags, and the zero suppression at 256 to 2048.
    std::int32_t conversionFlags = 0;
    bool decimalUnits = false;
    // Kept apart from conversionFlags because q flags of 0 or 1 add no bits there, yet the
    // presence of the code alone changes the path in realWithoutUnits.
    bool qFlagsRead = false;
    bool namedRatio = false;
    std::int32_t conversion = 0;
    double factor = 1.0;
    std::u16string decimal;
    Thousands thousands;
    std::int32_t negativeStyle = 0;
    std::uint32_t categories = 0;
};

RealFlags readRealFlags(const std::vector<kodb::FormatFlag>& flags)
{
    RealFlags r;
    for (const kodb::FormatFlag& f : flags) {
        r.categories |= f.category;
        switch (f.kind) {
        case fc::kLinearUnits: r.linearUnits = f.number; break;
        case fc::kAngularUnits:
            r.angularUnits = f.number;
            r.conversionFlags |= 2;
            break;
        case fc::kPrecision: r.precision = f.number; break;
        case fc::kQFlags:
            r.qFlagsRead = true;
            // Bit 1 is no flag of the conversion: it asks for decimal in place of architectural or
            // engineering units and is kept in decimalUnits.
            r.conversionFlags |= f.number & ~1;
            r.decimalUnits = (f.number & 1) != 0;
            break;
        case fc::kZeroSuppress:
            // Moves the four low bits up by eight places: 11, which is 1 + 2 + 8, becomes 256 +
            // 512 + 2048 = 2816.
            r.conversionFlags |= ((f.number & 1) ? 256 : 0) | ((f.number & 2) ? 512 : 0) | ((f.number & 4) ? 1024 : 0) |
                                 ((f.number & 8) ? 2048 : 0);
            break;
        case fc::kConversion:
            r.conversion = f.number;
            // The bracket counts only with bit 8 set; without it the factor stays 1. Text that is
            // no number makes strtod return 0, and the value with it.
            if ((f.number & 8) && f.hasBracket && !f.arguments.empty())
                r.factor = std::strtod(narrow(f.arguments[0]).c_str(), nullptr);
            break;
        case fc::kDecimalSep: r.decimal = separatorOf(f); break;
        case fc::kThousands: r.thousands = thousandsOf(f); break;
        case fc::kNegative: r.negativeStyle = f.number; break;
        case fc::kNamedRatio: r.namedRatio = true; break;
        default: break;
        }
    }
    return r;
}

// The value after the conversion: its inverse (bit 1), feet to inches (2), inches to feet (3), square inches to
// square feet (4), times the factor given (bit 8). A negative value loses its sign when a style shows it otherwise.
double convertedValue(double value, const RealFlags& r, bool& negative)
{
    // A value this close to zero is left as it is, which avoids an infinite or huge inverse.
    if ((r.conversion & 1) && std::fabs(value) > 1e-6)
        value = 1.0 / value;
    if (r.conversion == 2)
        value *= 12.0;
    else if (r.conversion == 3)
        value /= 12.0;
    else if (r.conversion == 4)
        value /= 144.0;
    if (r.conversion & 8)
        value *= r.factor;
    negative = false;
    // Looks at the sign after the factor, so a negative factor can set or clear it. With style 1,
    // -5 goes on as 5 with the negative mark set, and formatReal later writes "(5.000000)".
    if (value < 0.0 && r.negativeStyle != 0) {
        value = -value;
        negative = true;
    }
    return value;
}

// A real without units: by the rest of the format, or as the q flags ask (through the preset form of linear units
// at precision 6), or plain.
std::u16string realWithoutUnits(double value, const std::u16string& work, const RealFlags& r)
{
    if (!work.empty() || r.qFlagsRead) {
        // This pattern has a fixed mode of 0, which would drop the flags. Writing it with "*"
        // makes them the mode.
        if (r.conversionFlags != 0 && KoString(work.c_str()).compareNoCase(u"%.30q0") == 0)
            return writeUnderPattern(u"%.30q*", Argument::real, value, 0, r.conversionFlags, UnitsChoice{});
        return writeReal(work, value);
    }
    if (r.conversionFlags == 0)
        return writeReal(u"%f", value);
    // Flags of 2816 build "%lu2%pr6%qf2816". The call back into formatReal ends there, because the
    // preset names linear units and so does not come to this function again. The value is already
    // converted, and the preset asks for no second conversion.
    KoString built;
    KoString preset(u"%lu2%pr6%qf");
    preset += std::to_string(r.conversionFlags).c_str();
    (void)KoFormatter::formatReal(value, preset.kwszPtr(), built);
    return built.isEmpty() ? writeReal(u"%f", value) : std::u16string(built.kwszPtr());
}

// A real in linear or angular units: those of the drawing where the format says so (linear 6, angular 5), its
// precision where the format gives none, and decimal for architectural and engineering units when asked.
std::u16string realInUnits(double value, const std::u16string& work, const RealFlags& r)
{
    const kodb::DrawingUnits drawing = kodb::drawingUnits(nullptr);
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const bool hasDatabase = host && host->workingDatabase();
    const std::optional<std::int32_t>& lu = r.linearUnits;
    UnitsChoice choice;
    // The caller guarantees that linear or angular units are set, and the dereference of
    // angularUnits below relies on it. When both are given, linear units win.
    choice.angle = !lu;
    // Without a drawing to take it from, a precision the format does not give is 4, for angles too.
    choice.precision = r.precision ? *r.precision : !hasDatabase ? 4 : lu ? drawing.luprec : drawing.auprec;
    if (choice.precision < 0)
        choice.precision = 4;
    if (lu) {
        choice.units = *lu;
        // The drawing's units are looked up first, so that the decimal request can act on what 6
        // turned out to mean.
        if (*lu == 6) {
            choice.units = drawing.lunits;
            if (r.decimalUnits && (choice.units == 3 || choice.units == 4))
                choice.units = 2;
        }
    } else {
        choice.units = *r.angularUnits == 5 ? drawing.aunits : *r.angularUnits;
    }
    return writeUnderPattern(work, Argument::real, value, 0, r.conversionFlags | kUnitOverride, choice);
}

} // namespace

// Each path returns true; a format that cannot take the value shows in the text. The steps run in
// a fixed order, and the code order in the format does not change it.
bool KoFormatter::formatReal(double value, const char16_t* format, KoString& result)
{
    result.setEmpty();
    const std::u16string caller = format ? format : u"";
    if (caller.empty()) {
        // An empty format means six decimals: 2.5 gives "2.500000".
        result = writeReal(u"%f", value).c_str();
        return true;
    }
    std::u16string work = caller;
    // The call removes the codes it returns from work, so from here on work holds only free text
    // and conversions.
    const RealFlags r = readRealFlags(kodb::takeFormatFlags(work, 7, true));
    bool negative = false;
    // Comes before the ratio lookup, which must see the converted value.
    value = convertedValue(value, r, negative);

    // The number: a named ratio, a plain real, or a real in units; only the last two take thousands groups, and
    // only linear units of those in units.
    std::u16string text;
    bool groups = false;
    KoString ratio;
    const bool units = r.linearUnits || r.angularUnits;
    if (!units && r.namedRatio && kodbFindNamedRatio(value, ratio)) {
        text = ratio.kwszPtr();
    } else if (!units) {
        text = realWithoutUnits(value, work, r);
        groups = r.thousands.read;
    } else {
        text = realInUnits(value, work, r);
        groups = r.linearUnits.has_value() && r.thousands.read;
    }

    // Goes in before the thousands groups. If those came first with "." as their mark, the first
    // point after a digit would be a group mark, and it would be replaced in place of the decimal
    // point.
    const std::u16string separator =
        isSystem(r.decimal) ? std::u16string(kodbGetSystemDecimalSeparator().kwszPtr()) : r.decimal;
    if (!separator.empty() && separator != u".")
        putDecimalSeparator(text, separator);
    KoString out(text.c_str());
    if (groups) {
        const std::u16string th = isSystem(r.thousands.separator)
                                      ? std::u16string(kodbGetSystemThousandsSeparator().kwszPtr())
                                      : r.thousands.separator;
        // Groups are left out when both marks are the same, as the number could not be read back.
        // The comparison uses the resolved system marks, so "System" and a literal comma can
        // match.
        if (separator != th)
            putThousands(out, r.thousands);
    }
    finishWithTextCodes(out, format, r.categories);
    // Placed around the finished text, so a prefix ends up inside: "$" before 5.00 gives
    // "($5.00)".
    if (negative && !out.isEmpty() && r.negativeStyle == 1)
        out = KoString(u"(").concat(out).concat(u")");
    result = out;
    return true;
}

bool KoFormatter::formatInteger(std::int32_t value, const char16_t* format, KoString& result)
{
    result.setEmpty();
    const std::u16string caller = format ? format : u"";
    if (caller.empty()) {
        result = writeInteger(u"%d", value).c_str();
        return true;
    }
    std::u16string work = caller;
    const std::vector<kodb::FormatFlag> flags = kodb::takeFormatFlags(work, 7, true);
    std::int32_t bytes = 0;
    std::int32_t boolean = 0;
    std::int32_t enumeration = 0;
    std::int32_t lineWeight = 0;
    // The marks decide the branch taken below. If a format has several of these codes, bytes win
    // over boolean, boolean over enumeration and enumeration over line weight, whatever their
    // order.
    bool byRead = false;
    bool blRead = false;
    bool enRead = false;
    bool lwRead = false;
    bool integerCode = work.empty();
    bool realCode = false;
    std::optional<double> factor;
    Thousands thousands;
    std::uint32_t categories = 0;
    for (const kodb::FormatFlag& f : flags) {
        categories |= f.category;
        // Codes for reals only leave a mark and perhaps a factor. They never set integerCode, so
        // they do not keep a pattern on the integer path.
        if (f.category == fc::kRealCodes) {
            realCode = true;
            if (f.kind == fc::kConversion && (f.number & 8) && f.hasBracket && !f.arguments.empty())
                factor = std::strtod(narrow(f.arguments[0]).c_str(), nullptr);
            continue;
        }
        if (f.category == fc::kIntegerCodes)
            integerCode = true;
        switch (f.kind) {
        case fc::kBytes: byRead = true, bytes = f.number; break;
        case fc::kBoolean: blRead = true, boolean = f.number; break;
        case fc::kEnumeration: enRead = true, enumeration = f.number; break;
        case fc::kLineWeight: lwRead = true, lineWeight = f.number; break;
        case fc::kThousands: thousands = thousandsOf(f); break;
        default: break;
        }
    }
    // A factor of 2.0 is whole and is multiplied in as an integer; 0.5 is not, and sends the value
    // to formatReal.
    const bool fractional = factor && *factor != std::trunc(*factor);
    const std::int64_t whole = factor ? static_cast<std::int64_t>(std::trunc(*factor)) : 1;

    if ((!integerCode && !work.empty()) || kodbHasQConversion(work.c_str()) || fractional) {
        // The value goes over unmultiplied with the caller's whole format, because formatReal
        // reads the factor again and applies it itself.
        if (realCode || fractional || kodbHasQConversion(caller.c_str()))
            return formatReal(static_cast<double>(value), format, result);
        result = writeInteger(work, static_cast<std::int64_t>(value) * whole).c_str();
        return true;
    }

    // Multiplied in 64 bits: 2147483647 times 2 gives 4294967294, which 32 signed bits could not
    // hold.
    const std::int64_t v = static_cast<std::int64_t>(value) * whole;
    std::u16string text;
    if (byRead) {
        const std::u16string pattern = work.empty() ? u"%ld" : work;
        // The numbers 1, 2 and 3 stand for a scale of one, 1/1024 and 1/1048576, so 5242880 under
        // 3 becomes 5. Any other number leaves the text empty.
        const double scale = bytes == 1 ? 1.0 : bytes == 2 ? 0.0009765625 : bytes == 3 ? 9.5367431640625e-07 : 0.0;
        if (scale != 0.0) {
            const double q = static_cast<double>(v) * scale;
            // Skips flags, width and length to find the letter, which decides how the scaled value
            // is passed. 1536 under 2 is 1.5: a "%d" cuts it to 1, while "%.1f" shows 1.5.
            const std::size_t percent = pattern.find(u'%');
            std::size_t end = percent;
            while (end != std::u16string::npos && end + 1 < pattern.size() &&
                   std::u16string_view(u"-+ #0123456789.lhI").find(pattern[end + 1]) != std::u16string_view::npos)
                ++end;
            const bool asInteger =
                percent != std::u16string::npos && end + 1 < pattern.size() && pattern[end + 1] == u'd';
            text = asInteger ? writeInteger(pattern, static_cast<std::int64_t>(q)) : writeReal(pattern, q);
        }
    } else if (blRead) {
        // Any value but 0 looks up the word for 1. If no word is found, the number itself is
        // written, as in the enumeration branch.
        KoString word;
        text = kodbGetEnumWord(fc::kBoolean, boolean, v != 0 ? 1 : 0, word) ? std::u16string(word.kwszPtr())
                                                                            : writeInteger(u"%d", v);
    } else if (enRead) {
        KoString word;
        text = kodbGetEnumWord(fc::kEnumeration, enumeration, static_cast<std::int32_t>(v), word)
                   ? std::u16string(word.kwszPtr())
                   : writeInteger(u"%d", v);
    } else if (lwRead) {
        // The three negative values are names and must be caught before the divisions. Otherwise
        // 25 gives 0.25 under 1, and 2540 gives 1 under 2.
        if (v == -1)
            text = kodb::messageText(kodb::msg::lineWeightByLayer);
        else if (v == -2)
            text = kodb::messageText(kodb::msg::lineWeightByBlock);
        else if (v == -3)
            text = kodb::messageText(kodb::msg::lineWeightDefault);
        else if (lineWeight == 1)
            text = writeReal(work, static_cast<double>(v) / 100.0);
        else if (lineWeight == 2)
            text = writeReal(work, static_cast<double>(v) / 2540.0);
    } else {
        text = writeInteger(work, v);
    }
    KoString out(text.c_str());
    // Words and line weights take no groups; plain integers and byte counts do.
    if (!blRead && !enRead && !lwRead && thousands.read)
        putThousands(out, thousands);
    finishWithTextCodes(out, format, categories);
    result = out;
    return true;
}

bool KoFormatter::formatPoint(const double* coordinates, const char16_t* format, KoString& result, int count)
{
    result.setEmpty();
    std::u16string work = format ? format : u"";
    std::u16string separator = u",";
    std::int32_t shown = 0;
    std::uint32_t categories = 0;
    if (!work.empty()) {
        // Takes out only the point and text codes. Number codes stay in work and are read by
        // formatReal for each coordinate, while the text codes are applied once to the joined
        // text, so a prefix appears once and not per coordinate.
        for (const kodb::FormatFlag& f : kodb::takeFormatFlags(work, fc::kPointCodes | fc::kTextCodes, false)) {
            categories |= f.category;
            if (f.kind == fc::kPointCoords)
                shown = f.number;
            else if (f.kind == fc::kListSep)
                separator = separatorOf(f);
        }
    }
    if (isSystem(separator))
        separator = kodbGetSystemListSeparator().kwszPtr();
    // An empty bracket text or system separator falls back to the comma, so coordinates never run
    // together.
    if (separator.empty())
        separator = u",";
    std::u16string text;
    // Reads at most three coordinates, so the array must hold the smaller of count and 3.
    for (int i = 0; i < count && i < 3; ++i) {
        // The bits 1, 2 and 4 select x, y and z: 5 shows x and z, and 0 shows them all.
        if (shown != 0 && !(shown & (1 << i)))
            continue;
        KoString part;
        (void)formatReal(coordinates[i], work.c_str(), part);
        if (part.isEmpty())
            continue;
        if (!text.empty())
            text += separator + u" ";
        text += part.kwszPtr();
    }
    KoString out(text.c_str());
    finishWithTextCodes(out, format, categories);
    result = out;
    return true;
}

// An object id is written as a number under one integer conversion of its format, 64 bits wide.
std::u16string kodb::writeIdentity(const std::u16string& pattern, std::int64_t number)
{
    // No codes are cut out here: a percent sign that starts no integer conversion is simply kept
    // as text.
    return writeUnderPattern(pattern.empty() ? u"%d" : pattern, Argument::identity, 0.0, number, 0, UnitsChoice{});
}
