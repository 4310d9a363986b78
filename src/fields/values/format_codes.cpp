/*
 * Reads, edits and builds format strings made of percent codes such as "%lu2%pr3%ps[a,b]".
 * Everything rests on findFormatFlag, which finds the next code by a table of two-letter names.
 * parseRecords calls it repeatedly to cut a format into one record for each code and a last record
 * for the remaining text; the KoFormatter functions filter, replace or reorder those records and
 * join them again. The make functions write single codes with the escapes that the scan undoes. No
 * state is kept between calls, but the host's settings and working drawing feed some defaults.
 */
#include "fields/values/format_codes_imp.h"

#include "fields/values/value_imp.h"
#include "foundation/strings/ascii_case.h"

#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/formatting/format_codes.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fc = kodb::formatcode;

namespace {

// Option bits of a code.
constexpr std::uint32_t kTakesNumber = 1;
// The bracket text is cut at its unescaped commas into several arguments; without this bit the
// whole bracket text is one argument.
constexpr std::uint32_t kSplitsList = 2;
constexpr std::uint32_t kUnescapes = 16;

struct CodeRow
{
    const char16_t* name;
    // Tested as bits against the caller's mask. A row that shares no bit with the mask is passed
    // over, so its name is not recognised in that scan.
    std::uint32_t category;
    std::uint32_t kind;
    std::uint32_t options;
    bool replaced; ///< "%.30q*" takes its place when formatting
};

// The order decides which code a token holds.
constexpr CodeRow kCodes[] = {
    {u"tc", fc::kTextCodes, fc::kTextCase, kTakesNumber, false},
    {u"fn", fc::kTextCodes, fc::kFileName, kTakesNumber, false},
    {u"ps", fc::kTextCodes, fc::kPrefixSuffix, kSplitsList | kUnescapes, false},
    {u"tf", fc::kTextCodes, fc::kMTextPrefix, kTakesNumber, false},
    {u"by", fc::kIntegerCodes, fc::kBytes, kTakesNumber, false},
    {u"th", fc::kIntegerCodes, fc::kThousands, kSplitsList | kUnescapes, false},
    {u"bl", fc::kIntegerCodes, fc::kBoolean, kTakesNumber, false},
    {u"en", fc::kIntegerCodes, fc::kEnumeration, kTakesNumber, false},
    {u"lw", fc::kIntegerCodes, fc::kLineWeight, kTakesNumber, false},
    {u"lu", fc::kRealCodes, fc::kLinearUnits, kTakesNumber, true},
    {u"au", fc::kRealCodes, fc::kAngularUnits, kTakesNumber, true},
    {u"pr", fc::kRealCodes, fc::kPrecision, kTakesNumber, false},
    {u"ct", fc::kRealCodes, fc::kConversion, kTakesNumber, false},
    {u"qf", fc::kRealCodes, fc::kQFlags, kTakesNumber, false},
    {u"ds", fc::kRealCodes, fc::kDecimalSep, kTakesNumber | kUnescapes, false},
    {u"sn", fc::kRealCodes, fc::kNamedRatio, kTakesNumber, false},
    {u"zs", fc::kRealCodes, fc::kZeroSuppress, kTakesNumber, false},
    {u"nn", fc::kRealCodes, fc::kNegative, kTakesNumber, false},
    {u"pt", fc::kPointCodes, fc::kPointCoords, kTakesNumber, false},
    {u"ls", fc::kPointCodes, fc::kListSep, kTakesNumber | kUnescapes, false},
};

// Stays in the format where a unit code stood. A later scan reads the token ".30q" here, which
// holds none of the two-letter names, so the placeholder is never taken for a code again.
constexpr const char16_t* kUnitPlaceholder = u"%.30q*";

bool isTokenCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.';
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Counts the backslashes directly before the position. An odd run escapes the character; in an
// even run the backslashes escape each other, so the comma after two backslashes still separates.
bool escapedAt(const std::u16string& s, std::size_t at)
{
    std::size_t n = 0;
    while (at > n && s[at - n - 1] == u'\\')
        ++n;
    return n % 2 == 1;
}

// The matching closing bracket of the one at `open`, or npos.
std::size_t closingBracket(const std::u16string& s, std::size_t open)
{
    // Nested pairs are counted, so in "[a[b]c]" the depth runs 1, 2, 1, 0 and the last bracket is
    // the match. Escaped brackets do not count. The caller must pass the position of an unescaped
    // opening bracket, which raises the depth to 1 first.
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (escapedAt(s, i))
            continue;
        if (s[i] == u'[')
            ++depth;
        else if (s[i] == u']' && --depth == 0)
            return i;
    }
    return std::u16string::npos;
}

std::u16string lower(std::u16string_view s)
{
    return kodb::asciiLowercase(s);
}

std::vector<std::u16string> splitList(const std::u16string& text)
{
    // Starting with one piece means that empty text gives one empty argument and "a," gives "a"
    // and an empty one. The backslashes stay in the pieces, because they are removed only after
    // the cut.
    std::vector<std::u16string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u',' && !escapedAt(text, i))
            pieces.emplace_back();
        else
            pieces.back().push_back(text[i]);
    }
    return pieces;
}

} // namespace

namespace kodb {

std::u16string unescape(std::u16string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is copied without being looked at, so two backslashes
        // give one. A single backslash at the very end has nothing to escape and is kept.
        if (text[i] == u'\\' && i + 1 < text.size())
            ++i;
        out.push_back(text[i]);
    }
    return out;
}

std::u16string escape(std::u16string_view text, std::u16string_view special)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // This test has to come before the one below: a pair such as "\," would otherwise get a
        // second backslash when the backslash itself is in `special`. A backslash before an
        // ordinary character is no such pair and is treated like any other character.
        if (c == u'\\' && i + 1 < text.size() && special.find(text[i + 1]) != std::u16string_view::npos) {
            out.push_back(c); // already escaped: keep the pair
            out.push_back(text[++i]);
            continue;
        }
        if (special.find(c) != std::u16string_view::npos)
            out.push_back(u'\\');
        out.push_back(c);
    }
    return out;
}

// Scans from one percent sign to the next until a token holds a name of the wanted categories.
// `flag` is written only on success, and its positions are indexes into `s`, so they no longer
// hold once the caller changes the string.
bool findFormatFlag(const std::u16string& s, std::size_t from, std::uint32_t categories, FormatFlag& flag)
{
    std::size_t at = from;
    while (at < s.size()) {
        const std::size_t percent = s.find(u'%', at);
        if (percent == std::u16string::npos || percent + 1 >= s.size())
            return false;
        // A doubled percent sign is literal text. Both characters are skipped, so that the second
        // one does not start a code: "%%lu2" holds none.
        if (s[percent + 1] == u'%') {
            at = percent + 2;
            continue;
        }
        if (isSpace(s[percent + 1])) {
            at = percent + 1;
            continue;
        }
        // The token: letters, digits and points, with bracket groups.
        std::size_t end = percent + 1;
        std::size_t firstBracket = std::u16string::npos;
        while (end < s.size()) {
            if (isTokenCharacter(s[end])) {
                ++end;
            } else if (s[end] == u'[') {
                const std::size_t close = closingBracket(s, end);
                // A bracket that is never closed does not belong to the token, which then ends in
                // front of it.
                if (close == std::u16string::npos)
                    break;
                if (firstBracket == std::u16string::npos)
                    firstBracket = end;
                end = close + 1;
            } else {
                break;
            }
        }
        // Names are looked for only in front of the first bracket, so letters inside the argument
        // of "%ps[lu,]" are not mistaken for a code.
        const std::size_t nameArea = (firstBracket == std::u16string::npos ? end : firstBracket) - percent - 1;
        const std::u16string token = lower(std::u16string_view(s).substr(percent + 1, nameArea));
        const CodeRow* row = nullptr;
        std::size_t namePos = 0;
        for (const CodeRow& r : kCodes) {
            if (!(r.category & categories))
                continue;
            // The table order wins over the position in the token. In "%prlu2" the row of "lu"
            // comes before that of "pr", so the result is linear units with number 2, and the code
            // still spans from the percent sign to the 2.
            const std::size_t found = token.find(r.name);
            if (found != std::u16string::npos) {
                row = &r;
                namePos = percent + 1 + found;
                break;
            }
        }
        if (!row) {
            // Goes on behind the whole token, bracket groups included. When the mask leaves out
            // "ps", the "%lu2" inside "%ps[%lu2]" is therefore not reported as a code of its own.
            at = end > percent + 1 ? end : percent + 1;
            continue;
        }
        flag = FormatFlag{};
        flag.start = percent;
        flag.category = row->category;
        flag.kind = row->kind;
        std::size_t p = namePos + 2;
        std::int64_t number = 0;
        while (p < s.size() && s[p] >= u'0' && s[p] <= u'9') {
            // Once the value reaches the 32-bit limit, further digits are still consumed but no
            // longer added, so the 64-bit sum cannot overflow; the result is then cut to
            // 0x7FFFFFFF. A name without digits gives 0.
            if (number < 0x7FFFFFFF)
                number = number * 10 + (s[p] - u'0');
            ++p;
        }
        flag.number = static_cast<std::int32_t>(std::min<std::int64_t>(number, 0x7FFFFFFF));
        flag.nameEnd = namePos + 2;
        flag.end = p;
        // The bracket counts as the code's argument only when it follows the digits directly:
        // "%ct8[0.5]" has number 8 and argument "0.5". Without a closing bracket the code ends
        // after the digits.
        if (p < s.size() && s[p] == u'[') {
            const std::size_t close = closingBracket(s, p);
            if (close != std::u16string::npos) {
                const std::u16string inner = s.substr(p + 1, close - p - 1);
                flag.hasBracket = true;
                // The cut must come before the unescaping. In "a\,b,c" it gives "a\,b" and "c",
                // and the first then becomes "a,b"; the other way round there would be three
                // arguments.
                if (row->options & kSplitsList)
                    flag.arguments = splitList(inner);
                else
                    flag.arguments.push_back(inner);
                if (row->options & kUnescapes)
                    for (std::u16string& a : flag.arguments)
                        a = unescape(a);
                flag.end = close + 1;
            }
        }
        return true;
    }
    return false;
}

std::vector<FormatFlag> takeFormatFlags(std::u16string& work, std::uint32_t categories, bool replace)
{
    std::vector<FormatFlag> flags;
    const std::size_t limit = work.size();
    std::size_t at = 0;
    FormatFlag flag;
    while (flags.size() <= limit && findFormatFlag(work, at, categories, flag)) {
        const bool placeholder = replace && (flag.kind == fc::kLinearUnits || flag.kind == fc::kAngularUnits);
        const std::u16string put = placeholder ? kUnitPlaceholder : u"";
        work.replace(flag.start, flag.end - flag.start, put);
        // Goes on behind the inserted text. With `replace`, "%lu2%pr3" becomes "%.30q*%pr3" and
        // the next search starts at 6, right at the second code. Nothing before this position is
        // read again, even when a removal brings characters together.
        at = flag.start + put.size();
        flags.push_back(std::move(flag));
    }
    return flags;
}

// The codes are copied as they stand and only the stretches between them are unescaped. Unescaping
// the whole format would also strip the backslashes inside brackets and change where the arguments
// are cut.
std::u16string unescapeFreeText(const std::u16string& format)
{
    std::u16string out;
    std::size_t at = 0;
    FormatFlag flag;
    while (findFormatFlag(format, at, 0xFFFFFFFF, flag)) {
        out += unescape(std::u16string_view(format).substr(at, flag.start - at));
        out += format.substr(flag.start, flag.end - flag.start);
        at = flag.end;
    }
    out += unescape(std::u16string_view(format).substr(at));
    return out;
}

} // namespace kodb

// Records.

namespace {

using Records = std::vector<KOFD_FORMAT>;

// Takes the codes out in order and leaves what lies between them as one last free text record:
// "a%lu2 b%pr3" gives "%lu2", "%pr3" and "a b". Joining the records therefore moves free text to
// the end, which is why callers keep the original string when they changed nothing. A null or
// empty format gives no records.
Records parseRecords(const char16_t* format)
{
    Records records;
    std::u16string work = format ? format : u"";
    const std::u16string original = work;
    std::size_t at = 0;
    kodb::FormatFlag flag;
    std::size_t guard = 0;
    while (guard++ <= original.size() && kodb::findFormatFlag(work, at, 0xFFFFFFFF, flag)) {
        KOFD_FORMAT record;
        record.text = work.substr(flag.start, flag.end - flag.start).c_str();
        record.kind = flag.kind;
        record.argument = flag.number;
        for (const std::u16string& a : flag.arguments)
            record.arguments.append(KoString(a.c_str()));
        records.push_back(std::move(record));
        work.erase(flag.start, flag.end - flag.start);
        at = flag.start;
    }
    if (!work.empty()) {
        KOFD_FORMAT rest;
        rest.text = work.c_str();
        rest.kind = fc::kFreeText;
        records.push_back(std::move(rest));
    }
    return records;
}

KoString join(const Records& records)
{
    KoString out;
    for (const KOFD_FORMAT& r : records)
        out += r.text;
    return out;
}

// Tells which kinds of code a data type may carry. validFormats takes the first row that fits, so
// the order of the rows for one data type matters.
struct ValidRow
{
    std::uint32_t types;
    std::uint32_t units; ///< 0: only unit type 0; all bits: any
    std::uint32_t valid;
};

constexpr std::uint32_t kAnyUnit = 0xFFFFFFFF;

constexpr ValidRow kValid[] = {
    {KoValue::kTypeLong, kAnyUnit,
     fc::kPrefixSuffix | fc::kMTextPrefix | fc::kBytes | fc::kThousands | fc::kBoolean | fc::kEnumeration |
         fc::kLineWeight | fc::kConversion},
    {KoValue::kTypeDouble, 0,
     fc::kPrefixSuffix | fc::kMTextPrefix | fc::kThousands | fc::kLinearUnits | fc::kPrecision | fc::kQFlags |
         fc::kConversion | fc::kDecimalSep | fc::kZeroSuppress | fc::kNegative},
    {KoValue::kTypeDouble, 13,
     fc::kPrefixSuffix | fc::kMTextPrefix | fc::kThousands | fc::kLinearUnits | fc::kPrecision | fc::kQFlags |
         fc::kConversion | fc::kDecimalSep | fc::kZeroSuppress | fc::kNegative},
    {KoValue::kTypeDouble, 2,
     fc::kPrefixSuffix | fc::kMTextPrefix | fc::kAngularUnits | fc::kPrecision | fc::kQFlags | fc::kDecimalSep |
         fc::kZeroSuppress | fc::kNegative},
    {KoValue::kTypeDouble, 48,
     fc::kPrefixSuffix | fc::kMTextPrefix | fc::kThousands | fc::kLinearUnits | fc::kPrecision | fc::kConversion |
         fc::kDecimalSep | fc::kZeroSuppress | fc::kNegative},
    {KoValue::kTypePoint2d | KoValue::kTypePoint3d, kAnyUnit,
     fc::kPrefixSuffix | fc::kMTextPrefix | fc::kLinearUnits | fc::kPrecision | fc::kQFlags | fc::kDecimalSep |
         fc::kPointCoords | fc::kListSep | fc::kZeroSuppress | fc::kNegative},
    {KoValue::kTypeString, kAnyUnit, fc::kTextCase | fc::kFileName},
    {KoValue::kTypeDate, kAnyUnit, fc::kMTextPrefix | fc::kFreeText},
};

std::u16string textOf(const char16_t* text)
{
    return text ? text : u"";
}

// The first character of a separator text, written as a bracket code.
KoString separatorCode(KoString (*make)(std::int32_t, const char16_t*), const char16_t* separator)
{
    return make(0, separator);
}

} // namespace

// Takes one code out of `format` and moves `position` behind it, so a caller can repeat the call
// until it returns false. From position 0, "%lu2%pr3" yields "%lu2", the format becomes
// "%.30q*%pr3" and the position 6. With `keepText` no placeholder is put in: the format becomes
// "%pr3" and the position stays 0.
bool KoFormatter::parseNextFormatFlag(KoString& format, std::uint32_t classMask, KoString& flagText,
                                      std::uint32_t& category, std::uint32_t& kind, std::int32_t& number,
                                      KoArray<KoString>& arguments, std::int32_t& position, bool keepText)
{
    arguments.removeAll();
    std::u16string work = format.kwszPtr();
    // A position outside the text ends the call with only `arguments` cleared, while a search that
    // finds nothing sets `position` to -1. After a code at the very end the position equals the
    // length, so the return value and not the position tells that the codes are used up.
    if (position < 0 || static_cast<std::size_t>(position) >= work.size())
        return false;
    category = 0;
    kind = 0;
    number = -1;
    kodb::FormatFlag flag;
    if (!kodb::findFormatFlag(work, static_cast<std::size_t>(position), classMask, flag)) {
        position = -1;
        return false;
    }
    category = flag.category;
    kind = flag.kind;
    number = flag.number;
    for (const std::u16string& a : flag.arguments)
        arguments.append(KoString(a.c_str()));
    flagText = work.substr(flag.start, flag.end - flag.start).c_str();
    const bool placeholder = !keepText && (kind == fc::kLinearUnits || kind == fc::kAngularUnits);
    const std::u16string put = placeholder ? kUnitPlaceholder : u"";
    work.replace(flag.start, flag.end - flag.start, put);
    format = work.c_str();
    position = static_cast<std::int32_t>(flag.start + put.size());
    return true;
}

// Each record goes to one of the two outputs, in record order. Free text goes to `matched` only
// when `kinds` includes its bit. False is returned only for a null format, not when nothing
// matched.
bool KoFormatter::extract(const char16_t* format, std::uint32_t kinds, KoString& matched, KoString& rest)
{
    matched.setEmpty();
    rest.setEmpty();
    if (!format)
        return false;
    for (const KOFD_FORMAT& r : parseRecords(format))
        ((r.kind & kinds) ? matched : rest) += r.text;
    return true;
}

KoString KoFormatter::extractFormat(std::uint32_t kinds, const char16_t* format, KoString* rest)
{
    KoString matched;
    KoString others;
    if (rest)
        rest->setEmpty();
    if (kinds == 0 || !format || !*format)
        return matched;
    (void)extract(format, kinds, matched, others);
    // Without a match the original text is handed back, because the joined records would have the
    // free text moved to the end: "a%lu2" would come back as "%lu2a".
    if (rest)
        *rest = matched.isEmpty() ? KoString(format) : others;
    return matched;
}

bool KoFormatter::hasFormat(const char16_t* format, std::uint32_t kinds)
{
    if (!format || kinds == 0)
        return false;
    for (const KOFD_FORMAT& r : parseRecords(format))
        if (r.kind != fc::kFreeText && (r.kind & kinds))
            return true;
    return false;
}

// Removes the records of the given kinds, or with `keepOnly` all others: taking precision out of
// "%lu2%pr3" leaves "%lu2", and with `keepOnly` it leaves "%pr3". Free text is a kind like the
// others here, so `keepOnly` drops it unless its bit is given.
Tarn::ErrorStatus KoFormatter::deleteFormat(std::uint32_t kinds, KoString& format, bool keepOnly)
{
    if (kinds == 0)
        return Tarn::eInvalidInput;
    Records records = parseRecords(format.kwszPtr());
    const std::size_t before = records.size();
    std::erase_if(records, [&](const KOFD_FORMAT& r) { return ((r.kind & kinds) != 0) != keepOnly; });
    // The text is rebuilt only if a record went away; otherwise joining could reorder a format in
    // which nothing was to change.
    if (records.size() != before)
        format = join(records);
    return Tarn::eOk;
}

// Merges codes into a format: a given record replaces the one of the same kind in its place, and
// the others are added. "%pr4%zs8" applied to "%lu2%pr2 m" gives "%lu2%pr4%zs8 m".
Tarn::ErrorStatus KoFormatter::applyFormat(const char16_t* flags, KoString& format)
{
    if (!flags)
        return Tarn::eInvalidInput;
    Records target = parseRecords(format.kwszPtr());
    Records given = parseRecords(flags);
    bool changed = false;
    for (KOFD_FORMAT& item : target) {
        const auto match =
            std::find_if(given.begin(), given.end(), [&](const KOFD_FORMAT& g) { return g.kind == item.kind; });
        if (match == given.end())
            continue;
        item = std::move(*match);
        // A given record is used once. With two records of one kind in the target, the second
        // takes the next given record of that kind or stays unchanged, and whatever is left over
        // is appended below.
        given.erase(match);
        changed = true;
    }
    for (KOFD_FORMAT& g : given) {
        target.push_back(std::move(g));
        changed = true;
    }
    if (changed) {
        // Free text stays behind the codes.
        std::stable_partition(target.begin(), target.end(),
                              [](const KOFD_FORMAT& r) { return r.kind != fc::kFreeText; });
        format = join(target);
    }
    return Tarn::eOk;
}

std::uint32_t KoFormatter::validFormats(const KoDataType& type)
{
    for (const ValidRow& row : kValid) {
        if (!(row.types & type.dataType))
            continue;
        // A row with 0 accepts only values without a unit type; other rows accept a shared unit
        // bit. The scan stops at the first fit, so a double without units gets the first double
        // row. A type that fits no row gets 0, which updateFormat reads as "no codes allowed".
        if (row.units == kAnyUnit ||
            (row.units == 0 ? type.unitType == 0 : (type.unitType == 0 || (type.unitType & row.units))))
            return row.valid;
    }
    return 0;
}

KoString KoFormatter::getDefaultFormat(const KoDataType& type, std::uint32_t unitFormat)
{
    const bool inches = (unitFormat & KoFdImp::kInches) != 0;
    if (type.dataType == KoValue::kTypeDate)
        return KoString(u"%x");
    if (type.dataType != KoValue::kTypeDouble)
        return KoString();
    switch (type.unitType) {
    case KoValue::kUnitAngle: return KoString(u"%au5");
    case KoValue::kUnitArea:
        // The factors 0.00694… and 0.000578… are 1/144 and 1/1728, which turn square and cubic
        // inches into feet. The inch formats need no conversion and leave the code out.
        return KoString(inches ? u"%lu2%ps[, SQ. IN.]" : u"%lu2%ps[, SQ. FT.]%ct8[0.006944444444444444]");
    case KoValue::kUnitVolume:
        return KoString(inches ? u"%lu2%ps[, CU. IN.]" : u"%lu2%ps[, CU. FT.]%ct8[0.0005787037037037037]");
    case KoValue::kUnitCurrency: {
        KoString out(u"%lu2%pr2");
        // The symbol goes through the make function so that commas or brackets in it are escaped.
        // With "$" the result is "%lu2%pr2%ps[$,]".
        out += kodbMakePrefixSuffixFormat(kodbGetSystemCurrencySymbol().kwszPtr(), u"");
        return out;
    }
    case KoValue::kUnitPercentage: return KoString(u"%lu2%pr2%ps[,%]");
    default: return KoString(u"%lu6");
    }
}

std::uint32_t KoFormatter::lUnitToFormatType(std::int32_t lunits)
{
    switch (lunits) {
    case kodb::kScientificUnits: return KoFdImp::kScientific;
    case kodb::kDecimalUnits: return KoFdImp::kDecimal;
    case kodb::kEngineeringUnits: return KoFdImp::kEngineering;
    case kodb::kArchitecturalUnits: return KoFdImp::kArchitectural;
    case kodb::kFractionalUnits: return KoFdImp::kFractional;
    default: return 0;
    }
}

// Works in three stages: with kSetDefaultFormat a new format is built from the type and the
// separators; then a change to or from currency or percentage overrides it, or the old format
// fills in if the result is still empty; last, the MText prefix is set, kept or removed. The order
// matters, since each stage looks at the result of the one before. The return value is true in
// every case.
bool KoFormatter::updateFormat(const KoDataType& newType, const KoDataType& oldType, std::uint32_t unitFormat,
                               const KoValue* value, const char16_t* oldFormat, const char16_t* mtextFormat,
                               const char16_t* decimalSeparator, const char16_t* thousandsSeparator,
                               const char16_t* listSeparator, const char16_t* prefix, const char16_t* suffix,
                               std::uint32_t parseOption, KoString& result)
{
    result.setEmpty();
    const KoString old(textOf(oldFormat).c_str());
    const std::uint32_t valid = validFormats(newType);
    const auto nt = newType.dataType;
    const auto nu = newType.unitType;
    const bool number = nt == KoValue::kTypeLong || nt == KoValue::kTypeDouble;
    const bool point = nt == KoValue::kTypePoint2d || nt == KoValue::kTypePoint3d;
    auto isMoney = [](std::uint32_t u) { return u == KoValue::kUnitCurrency || u == KoValue::kUnitPercentage; };

    if (parseOption & KoValue::kSetDefaultFormat) {
        if (nt == KoValue::kTypeDouble && nu == KoValue::kUnitAngle) {
            result = getDefaultFormat(newType, 0);
        } else if (!number && !point) {
            if (nt == KoValue::kTypeDate) {
                kodb::platform::SystemTime d;
                // A value that is absent or gives no date gets date and time. Midnight is taken as
                // a plain date, and the day 1899-12-30, day zero of OLE dates, as a plain time.
                // Midnight is tested first, so that day at 0:00:00 counts as a date.
                if (!value || !value->get(d))
                    result = u"%c";
                else if (d.hour == 0 && d.minute == 0 && d.second == 0)
                    result = u"%x";
                else if (d.year == 1899 && d.month == 12 && d.day == 30)
                    result = u"%X";
                else
                    result = u"%c";
            }
        } else {
            if (number && (nu == KoValue::kUnitArea || nu == KoValue::kUnitVolume || isMoney(nu))) {
                result = getDefaultFormat(newType, unitFormat);
            } else if (nt != KoValue::kTypeLong) {
                // The working drawing's linear units; without one, no unit system is the current one.
                const KoDbHostApplicationServices* host = kodbHostApplicationServices();
                const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
                const std::uint32_t u = working ? lUnitToFormatType(kodb::drawingUnits(working).lunits) : 0;
                const std::uint32_t systems = unitFormat & 31u;
                // "%lu6" follows the drawing, so it is chosen when no system is asked for or when
                // the drawing's own is among those asked for. Otherwise the lowest set bit
                // decides: 10 has bits 1 and 3 set, which gives "%lu2". Without a working drawing
                // `u` is 0 and any requested system leads to a fixed code.
                if (systems == 0 || (systems & u)) {
                    result = u"%lu6";
                } else {
                    const char16_t* codes[] = {u"%lu1", u"%lu2", u"%lu3", u"%lu4", u"%lu5"};
                    for (int bit = 0; bit < 5; ++bit)
                        if (systems & (1u << bit)) {
                            result = codes[bit];
                            break;
                        }
                }
            }
            if ((unitFormat & KoFdImp::kThousands) && (valid & fc::kThousands)) {
                const KoString sep = thousandsSeparator && *thousandsSeparator ? KoString(thousandsSeparator)
                                                                               : kodbGetSystemThousandsSeparator();
                result += separatorCode(kodbMakeThousandSeparatorFormat, sep.kwszPtr());
            }
            if (decimalSeparator && *decimalSeparator && std::u16string_view(decimalSeparator) != u".")
                result += separatorCode(kodbMakeDecimalSeparatorFormat, decimalSeparator);
            const bool hasPrefix = prefix && *prefix;
            const bool hasSuffix = suffix && *suffix;
            if (hasPrefix || (hasSuffix && (valid & fc::kPrefixSuffix))) {
                // The default for areas and volumes already carries its unit as a suffix, and the
                // caller's prefix and suffix do not replace it. For currency and percentage they
                // do, and applyFormat swaps the code in place instead of adding a second one.
                if (isMoney(nu) || !hasFormat(result.kwszPtr(), fc::kPrefixSuffix))
                    (void)applyFormat(kodbMakePrefixSuffixFormat(prefix, suffix).kwszPtr(), result);
            }
            if (point && listSeparator && *listSeparator && std::u16string_view(listSeparator) != u",")
                result += separatorCode(kodbMakeListSeparatorFormat, listSeparator);
        }
    }

    const bool bothNumbers =
        number && (oldType.dataType == KoValue::kTypeLong || oldType.dataType == KoValue::kTypeDouble);
    // Here the default replaces whatever the first stage built, separators included, because the
    // codes of a plain number do not suit an amount of money or a percentage, nor the reverse.
    // Only the old MText prefix can be carried over.
    if (oldType.unitType != nu && bothNumbers && (isMoney(oldType.unitType) || isMoney(nu))) {
        result = getDefaultFormat(newType, unitFormat);
        if (parseOption & KoValue::kPreserveMtextFormat)
            result += extractFormat(fc::kMTextPrefix, old.kwszPtr());
    } else if (result.isEmpty() && !old.isEmpty()) {
        result = old;
        // The empty mask needs its own branch: deleteFormat rejects 0 and would leave the old
        // codes in place. Otherwise only the kinds valid for the new type survive, and free text
        // stays only for dates.
        if (valid == 0)
            result.setEmpty();
        else
            (void)deleteFormat(valid, result, true);
    }

    if (mtextFormat && *mtextFormat && nt != KoValue::kTypeString && nt != KoValue::kTypeGeneral &&
        (valid & fc::kMTextPrefix)) {
        (void)applyFormat(kodbMakeMTextFormat(mtextFormat).kwszPtr(), result);
    } else if (!(parseOption & KoValue::kPreserveMtextFormat)) {
        (void)deleteFormat(fc::kMTextPrefix, result, false);
    }
    return true;
}

// Public functions.

bool kodbParseFormat(const char16_t* format, KoArray<KOFD_FORMAT*>& records)
{
    if (!format)
        return false;
    // The records are allocated here and belong to the caller, who releases them with
    // kodbDeleteArray. They are appended, so entries already in the array stay.
    for (KOFD_FORMAT& r : parseRecords(format))
        records.append(new KOFD_FORMAT(std::move(r)));
    return true;
}

void kodbDeleteArray(KoArray<KOFD_FORMAT*>& records)
{
    for (int i = 0; i < records.length(); ++i)
        delete records[i];
    records.removeAll();
}

// Unlike lUnitToFormatType, which gives 0 for an unknown number, this one falls back to decimal,
// so the result always names a unit system.
std::uint32_t kodbTarnkitUnitToUnitType(std::int32_t lu)
{
    switch (lu) {
    case kodb::kScientificUnits: return KoFdImp::kScientific;
    case kodb::kEngineeringUnits: return KoFdImp::kEngineering;
    case kodb::kArchitecturalUnits: return KoFdImp::kArchitectural;
    case kodb::kFractionalUnits: return KoFdImp::kFractional;
    case 6: return KoFdImp::kCurrent; // the unit number of the format codes that follows the drawing's own
    default: return KoFdImp::kDecimal;
    }
}

namespace {

// A suffix as compared: trimmed, without blanks and points, upper case.
std::u16string suffixKey(std::u16string_view text)
{
    // Blanks and points are dropped everywhere, not only at the ends, so " SQ. FT." and "sq ft"
    // both become "SQFT".
    std::u16string out;
    for (char16_t c : text) {
        if (c == u' ' || c == u'.' || c == u'\t')
            continue;
        out.push_back(kodb::asciiUpper(c));
    }
    return out;
}

bool suffixUnits(const std::u16string& suffix, std::uint32_t& unitType, std::uint32_t& unitFormat)
{
    struct Known
    {
        const char16_t* english;
        std::uint32_t message;
        std::uint32_t type;
        std::uint32_t format;
    };
    static constexpr Known kKnown[] = {
        {u"SQ. FT.", 9247, KoValue::kUnitArea, 130},
        {u"SQ. IN.", 9248, KoValue::kUnitArea, 66},
        {u"CU. FT.", 9249, KoValue::kUnitVolume, 130},
        {u"CU. IN.", 9250, KoValue::kUnitVolume, 66},
    };
    const std::u16string key = suffixKey(suffix);
    for (const Known& k : kKnown)
        if (key == suffixKey(k.english)) {
            unitType = k.type;
            unitFormat = k.format;
            return true;
        }
    // The translated names are loaded only after all the English ones failed, so a format written
    // with English suffixes is recognised in any language. Without a match the outputs are not
    // touched, and the caller relies on that.
    for (const Known& k : kKnown) {
        KoString translated;
        if (translated.loadString(k.message) && !translated.isEmpty() && key == suffixKey(translated.kwszPtr())) {
            unitType = k.type;
            unitFormat = k.format;
            return true;
        }
    }
    return false;
}

} // namespace

Tarn::ErrorStatus kodbGetUnitTypeFromDoubleFormat(const char16_t* format, std::uint32_t& unitType,
                                                  std::uint32_t& unitFormat)
{
    unitType = 0;
    unitFormat = 0;
    for (const KOFD_FORMAT& r : parseRecords(format)) {
        if (r.kind == fc::kConversion && r.argument == 4) {
            unitType = KoValue::kUnitArea;
            unitFormat = 130;
            break;
        }
        if (r.kind == fc::kPrefixSuffix && r.arguments.length() >= 2 &&
            suffixUnits(r.arguments[1].kwszPtr(), unitType, unitFormat))
            break;
        // There is no break here, because a later record can be more exact. In "%lu2%ps[, SQ.
        // FT.]" the first code sets distance and decimal, then the suffix overwrites both with
        // area and 130 and ends the search. A suffix that is not known leaves the distance in
        // place.
        if (r.kind == fc::kLinearUnits) {
            unitType = KoValue::kUnitDistance;
            unitFormat = kodbTarnkitUnitToUnitType(r.argument);
        }
        if (r.kind == fc::kAngularUnits) {
            unitType = KoValue::kUnitAngle;
            break;
        }
    }
    return Tarn::eOk;
}

KoString kodbGetDefaultFormat(const KoDataType& type, std::uint32_t unitFormat)
{
    return KoFormatter::getDefaultFormat(type, unitFormat);
}

KoString kodbExtractFormat(std::uint32_t kinds, const char16_t* format, KoString* rest)
{
    return KoFormatter::extractFormat(kinds, format, rest);
}

namespace {

KoString separatorFormat(const char16_t* name, std::int32_t code, const char16_t* text)
{
    KoString out(name);
    // Only a null text selects the number form, such as "%th44" for code 44; an empty text still
    // writes a pair of brackets.
    if (text) {
        out += u"[";
        out += kodb::escape(text, u",'\"\\").c_str();
        out += u"]";
    } else {
        std::u16string n;
        for (char c : std::to_string(code))
            n.push_back(static_cast<char16_t>(c));
        out += n.c_str();
    }
    return out;
}

} // namespace

KoString kodbMakeListSeparatorFormat(std::int32_t code, const char16_t* text)
{
    return separatorFormat(u"%ls", code, text);
}

KoString kodbMakeThousandSeparatorFormat(std::int32_t code, const char16_t* text)
{
    return separatorFormat(u"%th", code, text);
}

KoString kodbMakeDecimalSeparatorFormat(std::int32_t code, const char16_t* text)
{
    return separatorFormat(u"%ds", code, text);
}

KoString kodbMakePrefixSuffixFormat(const char16_t* prefix, const char16_t* suffix)
{
    const std::u16string p = textOf(prefix);
    const std::u16string s = textOf(suffix);
    // With nothing to write the result is empty and not "%ps[,]", so applying it to a format adds
    // no record.
    if (p.empty() && s.empty())
        return KoString();
    // Brackets are escaped as well, so the scan does not end the argument early. Prefix "a,b" and
    // suffix "]" give "%ps[a\,b,\]]", which reads back as the same two texts.
    constexpr std::u16string_view kSpecial = u",'\"\\[]";
    KoString out(u"%ps[");
    out += kodb::escape(p, kSpecial).c_str();
    out += u",";
    out += kodb::escape(s, kSpecial).c_str();
    out += u"]";
    return out;
}

Tarn::ErrorStatus kodbApplyFormat(const char16_t* format, KoString& value)
{
    return KoFormatter::applyFormat(format, value);
}

Tarn::ErrorStatus kodbDeleteFormat(std::uint32_t kinds, KoString& value)
{
    return KoFormatter::deleteFormat(kinds, value, false);
}

// The locale's conventions come from the user's international settings.

KoString kodbGetSystemDecimalSeparator()
{
    const char16_t c = kodb::internationalSettings().decimalSeparator;
    return KoString(c ? c : u'.');
}

KoString kodbGetSystemThousandsSeparator()
{
    const char16_t c = kodb::internationalSettings().thousandSeparator;
    return KoString(c ? c : u',');
}

namespace {

// An item of the user's international profile as the locale gives it: at most 63 characters, or the fallback
// when the profile has none.
std::u16string localeItem(std::u16string_view key, std::u16string_view fallback)
{
    constexpr std::size_t kItemLength = 63;
    std::u16string item = kodb::internationalProfileText(key);
    if (item.size() > kItemLength)
        item.resize(kItemLength);
    return item.empty() ? std::u16string(fallback) : item;
}

} // namespace

KoString kodbGetSystemListSeparator()
{
    return KoString(localeItem(u"sList", u",").c_str());
}

KoString kodbGetSystemCurrencySymbol()
{
    return KoString(localeItem(u"sCurrency", u"$").c_str());
}

// The grouping item lists group sizes separated by ";" and ends with a 0 when the last size does not repeat:
// "3;0" is 3 and "3;2;0" is the Indian grouping 32.
std::int32_t kodbGetSystemGrouping()
{
    const std::u16string item = localeItem(u"sGrouping", u"");
    std::u16string joined;
    std::size_t at = 0;
    while (at <= item.size()) {
        std::size_t end = item.find(u';', at);
        if (end == std::u16string::npos)
            end = item.size();
        std::u16string piece = item.substr(at, end - at);
        const std::size_t first = piece.find_first_not_of(u" \t");
        const std::size_t last = piece.find_last_not_of(u" \t");
        piece = first == std::u16string::npos ? std::u16string() : piece.substr(first, last - first + 1);
        // Only a piece that is exactly "0" after trimming ends the list; a zero inside a longer
        // piece is an ordinary digit.
        if (piece == u"0")
            break;
        joined += piece;
        at = end + 1;
    }
    std::int32_t number = 0;
    for (char16_t c : joined) {
        // Stops at the first character that is not a digit, and also once the number is above
        // 100000. The largest possible result is 1000009, so a long profile text cannot overflow
        // it.
        if (c < u'0' || c > u'9' || number > 100000)
            break;
        number = number * 10 + (c - u'0');
    }
    // An empty item, a list that starts with "0" or text without leading digits all end up as 0
    // and give the usual groups of three.
    return number == 0 ? 3 : number;
}
