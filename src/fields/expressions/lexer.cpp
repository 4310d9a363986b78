/*
 * Prepares expression text and cuts it into tokens. normalizeExpression runs first: it completes
 * feet and inch notation, puts one-character markers in place of unit names and records where each
 * character came from. nextToken then reads one token at a time from the shared state, trying a
 * surveyor's bearing first, then names, numbers and punctuation. Numbers pass through readNumber
 * and readQuantity, which turn lengths, areas and volumes into inch-based values and angles into
 * the evaluator's current unit. The readers leave their answer in the token fields and their
 * errors in the state.
 */
#include "fields/expressions/evaluator_imp.h"
#include "fields/expressions/messages.h"

#include <kodb/foundation/strings/character_tests.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace kodb::expr {
namespace {

constexpr char16_t kInchMark = u'"';
constexpr char16_t kFeetMark = u'\'';
// Stand for area and volume unit names in the normalized text: "#" and "!" are the feet-based area
// and volume, "?" and "~" the inch-based ones. Typed text may not contain them.
constexpr char16_t kMarkers[] = {u'#', u'!', u'?', u'~'};
// Longer names are cut to this many characters, so two names that differ only later are the same
// symbol.
constexpr std::size_t kNameLimit = 32;

// Accepts ASCII digits only, which lets convertNumber narrow a number to bytes without loss.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isDashOrSpace(char16_t c)
{
    return c == u'-' || c == u' ';
}

bool isLetterDigitOrUnderscore(char16_t c)
{
    return koutIsAlNum(c) != 0 || c == u'_';
}

// Lists what cannot be an ordinary name character. Anything absent from it, including letters
// outside ASCII, can be part of a name.
bool isSpecial(char16_t c)
{
    static constexpr std::u16string_view kSpecial = u" .,;:~`+-*/=\\?_!@#$%^&|()<>{}[]";
    return isDigit(c) || kSpecial.find(c) != std::u16string_view::npos;
}

bool isNameCharacter(char16_t c)
{
    return !isSpecial(c);
}

// Lets "$" and "_" begin a name although they are special; a digit cannot.
bool isNameStart(char16_t c)
{
    return isNameCharacter(c) || c == u'$' || c == u'_';
}

// Digits may continue a name but "$" may not, so a name ends before a later "$".
bool isNamePart(char16_t c)
{
    return isNameCharacter(c) || isDigit(c) || c == u'_';
}

/// A text that remembers where each of its characters came from.
struct TracedText
{
    std::u16string text;
    // Runs parallel to text, one entry per character; -1 marks a character that was inserted and
    // has no origin.
    std::vector<std::int32_t> source;

    std::int32_t size() const { return static_cast<std::int32_t>(text.size()); }
    // Positions outside the text give a null character, so the look-ahead and look-back below need
    // no bounds tests of their own.
    char16_t at(std::int32_t i) const { return i >= 0 && i < size() ? text[i] : u'\0'; }
    // Has to change both members, or every later character would point to the wrong origin.
    void insert(std::int32_t at, std::u16string_view inserted)
    {
        text.insert(static_cast<std::size_t>(at), inserted);
        source.insert(source.begin() + at, inserted.size(), -1);
    }
};

/// The first index of the run of digits that ends just before `end`, not looking before `low`; -1 for none.
std::int32_t digitsBefore(const TracedText& t, std::int32_t end, std::int32_t low)
{
    std::int32_t i = end;
    while (i > low && isDigit(t.at(i - 1)))
        --i;
    // An empty run is -1 and not end, so callers can tell a missing number from one.
    return i < end ? i : -1;
}

/// The end of the run of digits that starts at `start`; `start` itself when there is none.
std::int32_t digitsAfter(const TracedText& t, std::int32_t start)
{
    std::int32_t i = start;
    while (i < t.size() && isDigit(t.at(i)))
        ++i;
    return i;
}

/// Calls `visit(mark, pieceStart)` for each `mark` character from left to right; the look-back of each sees only
/// the text after the previous one. `visit` returns how many characters it inserted before the mark.
template <class Visit>
void eachMark(TracedText& t, char16_t mark, Visit visit)
{
    std::int32_t pieceStart = 0;
    // The size is asked for on each turn because visit may lengthen the text.
    for (std::int32_t i = 0; i < t.size(); ++i) {
        if (t.at(i) != mark)
            continue;
        // Skips what was inserted before the mark. Without it the loop would meet the same mark
        // again at its shifted place.
        i += visit(i, pieceStart);
        pieceStart = i + 1;
    }
}

// 6-1/2" and 6 1/2" without feet become 0' 6-1/2" and 0' 6 1/2".
void completeWholeAndFraction(TracedText& t)
{
    eachMark(t, kInchMark, [&](std::int32_t mark, std::int32_t low) -> std::int32_t {
        // Walks backwards from the inch mark. In 6-1/2" it finds the 2, the slash, the 1, the dash
        // and the 6, so s is 0 and the feet go in front of the 6.
        const std::int32_t denominator = digitsBefore(t, mark, low);
        if (denominator < 0 || denominator - 1 < low || t.at(denominator - 1) != u'/')
            return 0;
        const std::int32_t numerator = digitsBefore(t, denominator - 1, low);
        if (numerator < 0 || numerator - 1 < low || !isDashOrSpace(t.at(numerator - 1)))
            return 0;
        const std::int32_t s = digitsBefore(t, numerator - 1, low);
        if (s < 0)
            return 0;
        // Text before the whole number can rule the change out: a letter or underscore makes the
        // digits part of a name, and a feet mark, directly or one character earlier, means that
        // feet are given already.
        if (s != low) {
            if (isLetterDigitOrUnderscore(t.at(s - 1)))
                return 0;
            if (t.at(s - 1) == kFeetMark || (s - 2 >= low && t.at(s - 2) == kFeetMark))
                return 0;
        }
        t.insert(s, u"0' ");
        // The number of characters in the inserted text, which eachMark adds to its position.
        return 3;
    });
}

// 1/2" without feet becomes 0' 1/2".
void completeFraction(TracedText& t)
{
    eachMark(t, kInchMark, [&](std::int32_t mark, std::int32_t low) -> std::int32_t {
        const std::int32_t denominator = digitsBefore(t, mark, low);
        if (denominator < 0 || denominator - 1 < low || t.at(denominator - 1) != u'/')
            return 0;
        const std::int32_t s = digitsBefore(t, denominator - 1, low);
        if (s < 0)
            return 0;
        if (s != low) {
            if (isLetterDigitOrUnderscore(t.at(s - 1)))
                return 0;
            // True when feet stand directly before the position or one dash or blank earlier, as
            // in 3'1/2" and 3'-1/2".
            auto feetBefore = [&](std::int32_t at) {
                return (at - 1 >= low && t.at(at - 1) == kFeetMark) ||
                       (at - 2 >= low && isDashOrSpace(t.at(at - 1)) && t.at(at - 2) == kFeetMark);
            };
            if (feetBefore(s))
                return 0;
            // The fraction may follow whole inches that have feet, as in 0' 6-1/2" left by the
            // previous pass. It must not get feet a second time.
            if (isDashOrSpace(t.at(s - 1))) {
                const std::int32_t whole = digitsBefore(t, s - 1, low);
                if (whole >= 0 && feetBefore(whole))
                    return 0;
            }
        }
        t.insert(s, u"0' ");
        return 3;
    });
}

/// The end of an inches value at `p` (whole and fraction, fraction, or whole inches), or -1.
std::int32_t inchesValueEnd(const TracedText& t, std::int32_t p)
{
    const std::int32_t whole = digitsAfter(t, p);
    if (whole == p)
        return -1;
    // Returns the position after a complete n/d, or -1 when the slash or either number is missing.
    auto fractionEnd = [&](std::int32_t at) -> std::int32_t {
        const std::int32_t numerator = digitsAfter(t, at);
        if (numerator == at || t.at(numerator) != u'/')
            return -1;
        const std::int32_t denominator = digitsAfter(t, numerator + 1);
        return denominator == numerator + 1 ? -1 : denominator;
    };
    // The longest form is tried first. Otherwise 6 1/2 would end after the 6 and the inch mark
    // would land inside the value.
    if (isDashOrSpace(t.at(whole))) {
        const std::int32_t end = fractionEnd(whole + 1);
        if (end >= 0)
            return end;
    }
    const std::int32_t fraction = fractionEnd(p);
    if (fraction >= 0)
        return fraction;
    const char16_t next = t.at(whole);
    // A point or slash shows that the number goes on, so 3'6.5 gets no mark after the 6.
    if (next == u'.' || next == u'/')
        return -1;
    if ((next == u'-' || next == u'/') && fractionEnd(whole + 1) >= 0)
        return -1;
    return whole;
}

// 3'6 and 3'6 1/2 get their inch mark.
void completeInchMarks(TracedText& t)
{
    eachMark(t, kFeetMark, [&](std::int32_t mark, std::int32_t low) -> std::int32_t {
        // Looks back over the feet to find a decimal point; 3.5'6 is left as typed.
        std::int32_t i = mark;
        while (i > low && isDigit(t.at(i - 1)))
            --i;
        if (i - 1 >= low && t.at(i - 1) == u'.')
            return 0;
        std::int32_t end = inchesValueEnd(t, mark + 1);
        // One dash or blank may separate feet and inches, as in 3'-6 and 3' 6.
        if (end < 0 && isDashOrSpace(t.at(mark + 1)))
            end = inchesValueEnd(t, mark + 2);
        // The mark may be there already. A feet mark instead means that the number is feet of its
        // own, as the 6 in 3' 6'.
        if (end < 0 || t.at(end) == kInchMark || t.at(end) == kFeetMark)
            return 0;
        t.insert(end, u"\"");
        // The insertion lies after the feet mark, so the scan position does not shift.
        return 0;
    });
}

// Converts character by character and keeps the length, so a position found in the result is valid
// in the original text as well.
std::u16string upper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = koutToUpper(c);
    return out;
}

// Replaces each occurrence of `old`, found without regard to case, by `replacement`, dropping a blank that stands
// directly before it.
void replaceNoCase(TracedText& t, const std::u16string& old, std::u16string_view replacement)
{
    // An empty search text would match at every position without moving on.
    if (old.empty() || upper(old) == upper(replacement))
        return;
    const std::u16string key = upper(old);
    // The search runs over the original text while the output grows apart, so a replacement is
    // never searched again.
    const std::u16string haystack = upper(t.text);
    TracedText out;
    std::size_t from = 0;
    for (std::size_t at = haystack.find(key); at != std::u16string::npos; at = haystack.find(key, from)) {
        std::size_t end = at;
        // readQuantity looks for a marker directly after the number, so the blank between number
        // and unit name has to go.
        if (end > from && t.text[end - 1] == u' ')
            --end;
        out.text.append(t.text, from, end - from);
        out.source.insert(out.source.end(), t.source.begin() + static_cast<std::ptrdiff_t>(from),
                          t.source.begin() + static_cast<std::ptrdiff_t>(end));
        out.text.append(replacement);
        // The replacement takes the origin of the first character of the name it replaces.
        out.source.insert(out.source.end(), replacement.size(), t.source[at]);
        from = at + key.size();
    }
    out.text.append(t.text, from, std::u16string::npos);
    out.source.insert(out.source.end(), t.source.begin() + static_cast<std::ptrdiff_t>(from), t.source.end());
    t = std::move(out);
}

std::u16string without(std::u16string text, char16_t c)
{
    std::erase(text, c);
    return text;
}

std::u16string spacesDoubled(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        out.push_back(c);
        if (c == u' ')
            out.push_back(c);
    }
    return out;
}

void replaceUnitNames(TracedText& t)
{
    for (char16_t marker : {u'#', u'!', u'?', u'~'}) {
        const std::u16string name = unitName(marker);
        if (name.empty() || t.text.empty())
            continue;
        // Tolerates other spellings. For a name such as "sq. ft." these are the name itself, "sq
        // ft", "sq.ft.", and the first two with doubled blanks.
        const std::u16string variants[] = {name, without(name, u'.'), without(name, u' '), spacesDoubled(name),
                                           spacesDoubled(without(name, u'.'))};
        const std::u16string markerText(1, marker);
        for (const std::u16string& variant : variants)
            replaceNoCase(t, variant, markerText);
    }
}

void skipSpaces(KoDbExpressionEvaluatorData& s)
{
    while (s.currentChar == u' ' && !s.atEnd())
        s.advance();
}

bool isBearingLetter(char16_t c)
{
    return c == u'N' || c == u'n' || c == u'S' || c == u's';
}

bool isEastWest(char16_t c)
{
    return c == u'E' || c == u'e' || c == u'W' || c == u'w';
}

// Whether the text at the current character (N or S) reads as a surveyor's bearing.
bool looksLikeBearing(KoDbExpressionEvaluatorData& s)
{
    // Looks ahead through charAt without moving. The letter could just as well begin a name, so
    // the text must show an angle with more evidence behind it.
    const std::int32_t start = s.position;
    std::int32_t p = start + 1;
    auto at = [&](std::int32_t i) { return s.charAt(i); };
    auto endOfAngle = [&](std::int32_t i) {
        while (isDigit(at(i)) || at(i) == u'.')
            ++i;
        return i;
    };
    auto eastWestEnds = [&](std::int32_t i) {
        if (!isEastWest(at(i)))
            return false;
        const std::int32_t next = i + 1;
        // A letter or underscore after E or W makes it the start of a longer word and not the end
        // of a bearing.
        return next >= s.length() || (!isNameCharacter(at(next)) && at(next) != u'_');
    };
    // A blank followed by a number settles it, since a name is not followed by a number.
    if (at(p) == u' ' && p + 1 < s.length() && (isDigit(at(p + 1)) || at(p + 1) == u'.'))
        return true;
    if (at(p) == u' ')
        ++p;
    const std::int32_t run = endOfAngle(p);
    // No angle follows, as in a lone N or in SIN(1), so this is a name.
    if (run == p)
        return false;
    if (at(run) == kFeetMark || at(run) == kInchMark)
        return true;
    std::int32_t q = run;
    // The degree letter is optional: N45E and N45dE both pass through here. N45 alone fails all
    // the tests and stays a name.
    const bool degreeMark = at(q) == u'd' || at(q) == u'D';
    if (degreeMark)
        ++q;
    if (q < s.length() && at(q) == u' ' && eastWestEnds(q + 1))
        return true;
    if (eastWestEnds(q))
        return true;
    // Minutes or seconds after the degrees are enough, as in N45d30'; readBearing reports whatever
    // is wrong after that.
    if (degreeMark) {
        const std::int32_t second = endOfAngle(q);
        if (second > q && (at(second) == kFeetMark || at(second) == kInchMark))
            return true;
    }
    return false;
}

/// Converts the characters of a number; false when the value does not fit a double.
bool convertNumber(const std::u16string& text, double& value)
{
    std::string narrow(text.begin(), text.end());
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    if (*first == '.' && narrow.size() == 1)
        return false;
    // The whole text has to be used up; a number followed by leftovers is no number.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last)
        return std::isfinite(value);
    if (error != std::errc::result_out_of_range || end != last)
        return false;
    // Out of range: too large is an error, too small is zero. The decimal magnitude tells them apart.
    const std::size_t e = narrow.find('E');
    const std::string mantissa = narrow.substr(0, e);
    std::int64_t exponent = 0;
    if (e != std::string::npos) {
        const char* digits = narrow.data() + e + 1;
        // std::from_chars does not accept a plus sign.
        if (*digits == '+')
            ++digits;
        // An exponent too long for 64 bits is at least that far in its direction.
        const auto parsed = std::from_chars(digits, last, exponent);
        if (parsed.ec == std::errc::result_out_of_range)
            exponent = *digits == '-' ? -(std::int64_t{1} << 40) : (std::int64_t{1} << 40);
    }
    const std::size_t point = mantissa.find('.');
    const std::string integer = mantissa.substr(0, point);
    const std::size_t significant = integer.find_first_not_of('0');
    // Estimates the power of ten as if the number were written 0.d times 10 to the magnitude:
    // 1234.5 gives 4, leading zeros not counted.
    std::int64_t magnitude =
        significant == std::string::npos ? 0 : static_cast<std::int64_t>(integer.size() - significant);
    // With no digits before the point, the zeros after it count downwards: 0.001 gives -2.
    if (magnitude == 0 && point != std::string::npos) {
        const std::size_t firstDigit = mantissa.find_first_not_of('0', point + 1);
        if (firstDigit == std::string::npos)
            magnitude = -(std::int64_t{1} << 40);
        else
            magnitude = -static_cast<std::int64_t>(firstDigit - point - 1);
    }
    // 1E400 gives 1+400 and is refused as too large; 1E-400 gives 1-400 and becomes zero.
    if (magnitude + exponent > 0)
        return false;
    value = 0.0;
    return true;
}

/// The number at the current character; false when no digit stands there or the number was wrong.
bool readDigitNumber(KoDbExpressionEvaluatorData& s, double& value)
{
    // False without an error means just that no digit is here, so callers that must tell the cases
    // apart ask hasError.
    if (!isDigit(s.currentChar))
        return false;
    // This overwrites the token's kind and value, so whoever reads a compound number sets both
    // again at the end.
    readNumber(s, true);
    value = s.tokenValue;
    return !s.hasError();
}

/// Seconds at the current character, which must end with an inch mark; adds their degrees. False after an error.
bool readSeconds(KoDbExpressionEvaluatorData& s, double& degrees)
{
    double seconds = 0.0;
    if (!readDigitNumber(s, seconds))
        return false;
    if (s.currentChar != kInchMark) {
        s.setError(kAngleFormat);
        return false;
    }
    // 36 seconds add 0.01 degrees.
    degrees += seconds / 3600.0;
    s.advance();
    return true;
}

/// After the minutes and their feet mark: seconds when a digit follows. False after an error.
bool readSecondsAfterMinutes(KoDbExpressionEvaluatorData& s, double& degrees)
{
    s.advance();
    // Seconds are optional after minutes: 45d30' is complete.
    return !isDigit(s.currentChar) || readSeconds(s, degrees);
}

/// Minutes and seconds after degrees (the number at the current character is minutes when a feet mark follows,
/// else seconds, which need an inch mark). Adds their degrees to `degrees`; false after an error.
bool readMinutesAndSeconds(KoDbExpressionEvaluatorData& s, double& degrees)
{
    if (!isDigit(s.currentChar))
        return true;
    // Which part the number is shows only in the mark behind it, so it is read once to look and,
    // without a feet mark, read again as seconds.
    const std::int32_t start = s.position;
    double first = 0.0;
    if (!readDigitNumber(s, first))
        return false;
    if (s.currentChar == kFeetMark) {
        // 45d30'36" becomes 45 + 0.5 + 0.01 = 45.51 degrees.
        degrees += first / 60.0;
        return readSecondsAfterMinutes(s, degrees);
    }
    s.setPosition(start);
    return readSeconds(s, degrees);
}

// Converts by way of radians into the unit selected by -1. The callers pass 0 for degrees, 2 for a
// number marked G and 3 for one marked R.
double convertAngle(KoDbExpressionEvaluatorData& s, double value, int fromUnits)
{
    KoDbImpExpressionEvaluator* e = s.evaluator;
    return e->fromRadians(e->toRadians(value, fromUnits), -1);
}

// Expects the first number to be read and its feet or inch mark to be current. Feet may be
// followed by whole inches, a fraction or both, ended by an inch mark.
void readFeetAndInches(KoDbExpressionEvaluatorData& s, double number)
{
    double feet = 0.0;
    double inches = 0.0;
    double numerator = 0.0;
    // Starts at 1 so that a missing fraction adds 0/1.
    double denominator = 1.0;
    if (s.currentChar == kInchMark) {
        inches = number;
        s.advance();
    } else {
        feet = number;
        // The way back if no inches follow. In 3'-x the dash is skipped on trial, no digit comes,
        // and the return makes it a minus again.
        const std::int32_t afterMark = s.position + 1;
        s.advance();
        if (s.currentChar == u' ' && !s.atEnd())
            s.advance();
        else if (s.currentChar == u'-')
            s.advance();
        bool read = false;
        double w = 0.0;
        if (readDigitNumber(s, w)) {
            // The character after the first number decides: a slash makes it a numerator, a blank
            // or dash makes it whole inches before a fraction, anything else whole inches alone.
            if (s.currentChar == u'/') {
                numerator = w;
                s.advance();
                read = readDigitNumber(s, denominator);
            } else if ((s.currentChar == u' ' && !s.atEnd()) || s.currentChar == u'-') {
                inches = w;
                s.advance();
                read = readDigitNumber(s, numerator) && s.currentChar == u'/';
                if (read) {
                    s.advance();
                    read = readDigitNumber(s, denominator);
                }
            } else {
                inches = w;
                read = true;
            }
            // Without the closing inch mark the numbers are not inches at all.
            read = read && s.currentChar == kInchMark;
        }
        if (s.hasError())
            return;
        if (read) {
            s.advance();
        } else {
            s.setPosition(afterMark);
            // Drops what was read on trial. Otherwise the 6.5 in 3'6.5 would count here and then
            // be read again as the next token.
            inches = 0.0;
            numerator = 0.0;
            denominator = 1.0;
        }
    }
    if (std::fabs(denominator) < 1e-10) {
        s.setError(kDivisionByZero);
        return;
    }
    // 3'6-1/2" is 36 + 6 + 0.5 = 42.5 inches. All three token fields are set here because reading
    // the parts changed them.
    s.tokenValue = feet * 12.0 + inches + numerator / denominator;
    s.tokenKind = kRealNumber;
    s.tokenUnit = KoDbExpressionCompoundUnit::kLength;
}

} // namespace

bool normalizeExpression(const std::u16string& text, std::u16string& out, std::vector<std::int32_t>& sourceIndex,
                         KoString& message)
{
    // Has to come first: once unit names are replaced, a typed marker could not be told from a
    // unit.
    for (char16_t marker : kMarkers) {
        if (text.find(marker) != std::u16string::npos) {
            const std::u16string prefix = kodb::messageText(kodb::msg::exprErrorPrefix);
            message = (prefix + messageText(kIllegalCharacter, {std::u16string(1, marker)}) + u".\n").c_str();
            return false;
        }
    }
    TracedText t;
    t.text = text;
    t.source.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        t.source[i] = static_cast<std::int32_t>(i);
    // The order matters. If lone fractions went first, 6-1/2" would become 6-0' 1/2", which is six
    // minus half an inch.
    completeWholeAndFraction(t);
    completeFraction(t);
    completeInchMarks(t);
    replaceUnitNames(t);
    out = std::move(t.text);
    sourceIndex = std::move(t.source);
    return true;
}

// Picks the unit from the notation used. Feet win over inches, so 1'6" counts as feet, and without
// either sign the current unit stays.
KoDbExpressionCompoundUnit::DistanceBaseUnitType
distanceBaseUnit(const std::u16string& typed, const std::u16string& normalized,
                 KoDbExpressionCompoundUnit::DistanceBaseUnitType current)
{
    // Quote marks are looked for in the typed text because normalizing 6-1/2" adds a feet mark
    // that nobody typed. The markers exist only in the normalized text.
    if (typed.find(kFeetMark) != std::u16string::npos || normalized.find_first_of(u"#!") != std::u16string::npos)
        return KoDbExpressionCompoundUnit::kFeet;
    if (typed.find(kInchMark) != std::u16string::npos || normalized.find_first_of(u"?~") != std::u16string::npos)
        return KoDbExpressionCompoundUnit::kInches;
    return current;
}

// Puts the next token into the state, from which the grammar reads its kind, value, unit and text.
// At the end of the text it gives kEnd and returns true.
bool nextToken(KoDbExpressionEvaluatorData& s)
{
    if (s.hasError())
        return false;
    // Cleared for every token, so a unit cannot carry over from an earlier quantity.
    s.tokenUnit = KoDbExpressionCompoundUnit::kUnitless;
    skipSpaces(s);
    // Tried before names, since N and S could start one and N45E would be read as a name.
    if (isBearingLetter(s.currentChar) && !s.atEnd()) {
        const std::int32_t start = s.position;
        const bool bearing = looksLikeBearing(s);
        s.setPosition(start);
        if (bearing) {
            readBearing(s);
            return !s.hasError();
        }
    }
    // skipSpaces leaves a blank only at the end of the text, so either condition means that
    // nothing is left.
    if (s.currentChar == u' ' || s.atEnd()) {
        s.tokenKind = kEnd;
        return true;
    }
    const char16_t c = s.currentChar;
    if (isNameStart(c)) {
        const std::int32_t start = s.position;
        s.advance();
        while (!s.atEnd() && isNamePart(s.currentChar))
            s.advance();
        const std::int32_t end = s.atEnd() ? s.length() : s.position;
        std::u16string name =
            s.expression.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        // Only the text is cut; the span still covers the name as written.
        if (name.size() > kNameLimit)
            name.resize(kNameLimit);
        s.tokenText = name;
        s.nameSpan = Span{start, end - start};
        // Keywords are matched without regard to case, while tokenText keeps the spelling.
        const std::u16string key = upper(name);
        s.tokenKind = kName;
        KoDbImpExpressionEvaluator* e = s.evaluator;
        // The letter has two uses: the constant where the evaluator supports EXP, else the
        // direction east where it supports E, else a plain name.
        if (key == u"E") {
            if (e->isSymbolSupported(u"EXP"))
                s.tokenKind = kConstantE;
            else if (e->isSymbolSupported(u"E"))
                s.tokenKind = kEast;
        } else if (key == u"S" || key == u"W" || key == u"N") {
            if (e->isSymbolSupported(key.c_str()))
                s.tokenKind = key == u"S" ? kSouth : key == u"W" ? kWest : kNorth;
        } else if (key == u"PI") {
            s.tokenKind = kPi;
        } else if (key == u"GETVAR") {
            s.tokenKind = kGetvar;
        } else if (key == u"CVUNIT") {
            s.tokenKind = kCvunit;
        }
        return true;
    }
    // These two are operators only for evaluators that list them as symbols; for others they are
    // illegal characters.
    if (c == u'%' || c == u';') {
        const std::u16string text(1, c);
        if (!s.evaluator->isSymbolSupported(text.c_str())) {
            s.setError(kIllegalCharacter, {text});
            return false;
        }
        s.tokenText = text;
        s.tokenKind = c == u'%' ? kModulo : kSemicolon;
        s.advance();
        return true;
    }
    if (isDigit(c) || c == u'.') {
        // A sign is never read with the number, so 3-2 gives three tokens. An exponent is allowed
        // in this mode.
        readQuantity(s, false, -1);
        return true;
    }
    static constexpr struct
    {
        char16_t c;
        TokenKind kind;
    } kPunctuation[] = {{u'[', kOpenBracket}, {u']', kCloseBracket}, {u',', kComma},  {u'-', kMinus},
                        {u'+', kPlus},        {u'*', kTimes},        {u'/', kDivide}, {u'(', kOpenParen},
                        {u')', kCloseParen},  {u'^', kPower},        {u'@', kAt},     {u'<', kLess},
                        {u'&', kCross},       {u'=', kAssign}};
    for (const auto& p : kPunctuation) {
        if (p.c == c) {
            s.tokenKind = p.kind;
            s.advance();
            return true;
        }
    }
    s.tokenText = std::u16string(1, c);
    // A marker comes here when no number stands before it. The message gives the unit names,
    // because that is what the user typed.
    if (c == u'#' || c == u'!' || c == u'?' || c == u'~')
        s.setError(kReserved, {unitName(u'#'), unitName(u'!'), unitName(u'?'), unitName(u'~')});
    else
        s.setError(kIllegalCharacter, {s.tokenText});
    return false;
}

// Reads digits, a decimal point and, if allowed, an exponent. The number stays an integer until a
// point or exponent appears, so 5. and 5E0 are real.
void readNumber(KoDbExpressionEvaluatorData& s, bool allowExponent)
{
    const std::int32_t start = s.position;
    s.tokenKind = kIntegerNumber;
    while (isDigit(s.currentChar) && !s.atEnd())
        s.advance();
    if (s.currentChar == u'.' && !s.atEnd()) {
        s.tokenKind = kRealNumber;
        s.advance();
        while (isDigit(s.currentChar) && !s.atEnd())
            s.advance();
    }
    // Angles are read without an exponent, or the E of N45E would be taken for one.
    if (allowExponent && (s.currentChar == u'E' || s.currentChar == u'e') && !s.atEnd()) {
        s.tokenKind = kRealNumber;
        s.advance();
        if ((s.currentChar == u'+' || s.currentChar == u'-') && !s.atEnd())
            s.advance();
        // An exponent letter commits: 2E without digits is an error and not 2 followed by a name.
        if (!isDigit(s.currentChar) || s.atEnd()) {
            s.setError(kExponent);
            return;
        }
        while (isDigit(s.currentChar) && !s.atEnd())
            s.advance();
    }
    const std::int32_t end = s.atEnd() ? s.length() : s.position;
    // The whole number text is converted: cutting it would lose digits or the exponent.
    const std::u16string text =
        upper(s.expression.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    double value = 0.0;
    if (!convertNumber(text, value)) {
        s.setError(kWrongRealNumber, {text});
        return;
    }
    s.tokenValue = value;
    // Only integers are limited to 32 bits: 3000000000 is an error, 3000000000.0 is not.
    if (s.tokenKind == kIntegerNumber && (value > 2147483647.0 || value < -2147483648.0))
        s.setError(kIntegerRange);
}

// Reads a number and the mark after it. In angle mode quote marks mean minutes and seconds and a
// bare number is converted from defaultAngleUnits; otherwise quote marks mean feet and inches and
// a bare number stays as it is.
void readQuantity(KoDbExpressionEvaluatorData& s, bool angleMode, int defaultAngleUnits)
{
    readNumber(s, !angleMode);
    if (s.hasError())
        return;
    s.tokenUnit = KoDbExpressionCompoundUnit::kUnitless;
    const bool more = !s.atEnd();
    if (more && (s.currentChar == u'#' || s.currentChar == u'!')) {
        const bool area = s.currentChar == u'#';
        // A square foot has 144 square inches and a cubic foot 1728 cubic inches, so 2# becomes an
        // area of 288.
        s.tokenValue *= area ? 144.0 : 1728.0;
        s.tokenKind = kRealNumber;
        s.tokenUnit = area ? KoDbExpressionCompoundUnit::kArea : KoDbExpressionCompoundUnit::kVolume;
        s.advance();
    }
    if (s.atEnd()) {
        if (angleMode) {
            s.tokenKind = kRealNumber;
            s.tokenValue = convertAngle(s, s.tokenValue, defaultAngleUnits);
        }
        return;
    }
    const char16_t c = s.currentChar;
    // Already inch-based, so only the unit is set and the value needs no factor.
    if (c == u'?' || c == u'~') {
        s.tokenUnit = c == u'?' ? KoDbExpressionCompoundUnit::kArea : KoDbExpressionCompoundUnit::kVolume;
        s.tokenKind = kRealNumber;
        s.advance();
    } else if (c == u'G' || c == u'g' || c == u'R' || c == u'r') {
        s.tokenKind = kRealNumber;
        s.tokenValue = convertAngle(s, s.tokenValue, c == u'G' || c == u'g' ? 2 : 3);
        s.advance();
    } else if (c == u'D' || c == u'd') {
        // Copied out because reading minutes and seconds overwrites tokenValue.
        double degrees = s.tokenValue;
        s.advance();
        if (!readMinutesAndSeconds(s, degrees))
            return;
        s.tokenKind = kRealNumber;
        s.tokenValue = convertAngle(s, degrees, 0);
    } else if ((c == kFeetMark || c == kInchMark) && angleMode) {
        // The number already read is the minutes (before a feet mark) or the seconds.
        double degrees = 0.0;
        if (c == kFeetMark) {
            // In a bearing such as N30'36"E the degrees are left out: 30/60 + 36/3600 gives 0.51.
            degrees = s.tokenValue / 60.0;
            if (!readSecondsAfterMinutes(s, degrees))
                return;
        } else {
            degrees = s.tokenValue / 3600.0;
            s.advance();
        }
        s.tokenKind = kRealNumber;
        s.tokenValue = convertAngle(s, degrees, 0);
    } else if (c == kFeetMark || c == kInchMark) {
        readFeetAndInches(s, s.tokenValue);
    } else if (angleMode) {
        s.tokenKind = kRealNumber;
        s.tokenValue = convertAngle(s, s.tokenValue, defaultAngleUnits);
    }
}

// Reads north or south, an angle and east or west, and leaves the direction as a real number
// without a unit.
void readBearing(KoDbExpressionEvaluatorData& s)
{
    const char16_t first = s.currentChar;
    if (!isBearingLetter(first)) {
        s.setError(kExpectNorthSouth);
        return;
    }
    const bool north = first == u'N' || first == u'n';
    s.advance();
    if (s.currentChar == u' ' && !s.atEnd())
        s.advance();
    // The 0 makes a bare number count as degrees, so the 45 in N45E does not depend on the current
    // angle unit.
    readQuantity(s, true, 0);
    if (s.hasError())
        return;
    if (s.currentChar == u' ' && !s.atEnd())
        s.advance();
    const char16_t last = s.currentChar;
    if (!isEastWest(last) || s.atEnd()) {
        s.setError(kExpectEastWest);
        return;
    }
    const bool east = last == u'E' || last == u'e';
    s.advance();
    // A bearing has to end after its last letter; N45d30'East is refused.
    if (!s.atEnd() && (isNameCharacter(s.currentChar) || s.currentChar == u'_')) {
        s.setError(kSurveyorFormat);
        return;
    }
    KoDbImpExpressionEvaluator* e = s.evaluator;
    // readQuantity left the angle in the current unit, while the sums below are in radians.
    const double a = e->toRadians(s.tokenValue, -1);
    constexpr double kHalfPi = std::numbers::pi / 2.0;
    // The angle is measured from north or south towards east or west. For 30 degrees, N30E is
    // 90-30 = 60, N30W is 120, S30E is 270+30 = 300 and S30W is 240, counterclockwise from east.
    double direction = 0.0;
    if (north)
        direction = east ? kHalfPi - a : kHalfPi + a;
    else
        direction = east ? 3.0 * kHalfPi + a : 3.0 * kHalfPi - a;
    s.tokenValue = e->fromRadians(normalizeAngle(direction), -1);
    s.tokenKind = kRealNumber;
    s.tokenUnit = KoDbExpressionCompoundUnit::kUnitless;
}

} // namespace kodb::expr
