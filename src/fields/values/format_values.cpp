/*
 * Formats values of mixed type: it picks a formatter by the value's data type and does the writing
 * for text, dates and colours itself, while numbers and points go to formatReal, formatInteger and
 * formatPoint. The overload with a format option sits on top: it chooses a replacement format for
 * the value, or full precision through formatPrecise, and then adds brackets or strips markup. The
 * text overload reads the text codes, and the formatters for dates and numbers call it last, on
 * their finished text. A KoValue's format is unescaped once, in the overload that switches on the
 * type, so the formatters below it receive plain format text.
 */
#include "fields/values/format_codes_imp.h"
#include "fields/values/value_imp.h"

#include <kodb/fields/values/formatter.h>
#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/formatting/international.h>
#include <kodb/storage/files/pathname.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/markup/strip_mtext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fc = kodb::formatcode;
using kodb::platform::SystemTime;

namespace {

// Drive, folder, name and extension, by either separator.
struct PathParts
{
    std::u16string drive;
    std::u16string folder;
    std::u16string name;
    std::u16string extension;
};

PathParts splitPath(const std::u16string& path)
{
    PathParts parts;
    std::size_t at = 0;
    if (path.size() >= 2 && path[1] == u':') {
        parts.drive = path.substr(0, 2);
        at = 2;
    }
    const std::size_t slash = path.find_last_of(u"\\/");
    std::size_t nameStart = at;
    if (slash != std::u16string::npos && slash >= at) {
        parts.folder = path.substr(at, slash + 1 - at);
        nameStart = slash + 1;
    }
    const std::u16string file = path.substr(nameStart);
    // Searched in the file name alone, so the point in "a.b/c" belongs to the folder and yields no
    // extension.
    const std::size_t dot = file.find_last_of(u'.');
    if (dot == std::u16string::npos) {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.extension = file.substr(dot);
    }
    return parts;
}

// Parts of a file name: 1 the folder, 2 the name, 4 the extension. A text that reads as a path is taken apart by
// the path object; any other by a plain split.
std::u16string fileNameParts(const std::u16string& text, std::int32_t which)
{
    KoDbPathname path;
    if (path.Parse(text.c_str()) == kPathOk && path.IsPath()) {
        std::u16string name;
        std::u16string extension;
        path.GetFilename(name);
        path.GetExtension(extension);
        KoDbPathname result(path);
        bool hasPath = false;
        std::u16string plain;
        if (which & 1) {
            // The folder is the path without its last component. When it cannot be trimmed there
            // is no folder to build on, and the name and extension are collected in plain.
            hasPath = result.TrimComponent() == kPathOk;
            if (!hasPath)
                result.Empty();
        }
        // Appending goes through the path object while a folder is present, so that object sets
        // the separator.
        if (which & 2) {
            if (hasPath)
                hasPath = result.AppendComponent(name.c_str()) == kPathOk;
            else
                plain = name;
        }
        if (which & 4) {
            if (hasPath)
                (void)result.AddExtensionAlways(extension.c_str());
            else if (!plain.empty())
                plain += u"." + extension;
            else
                plain = extension;
        }
        return hasPath ? std::u16string(result.GetPathString()) : plain;
    }
    const PathParts p = splitPath(text);
    std::u16string out;
    if (which & 1)
        out = p.drive + p.folder;
    if (which & 2) {
        // A folder from splitPath ends in a separator already, so this adds one only after a bare
        // drive.
        if (!out.empty() && out.back() != u'\\' && out.back() != u'/')
            out.push_back(u'\\');
        out += p.name;
    }
    if (which & 4)
        out += p.extension;
    return out;
}

// Writes a date under a pattern of the C library's date conversions, one conversion at a time: unknown
// conversions stay as text.
std::u16string strftimeDate(const std::u16string& pattern, const SystemTime& date)
{
    // Filled by hand, weekday and day of the year included, because strftime takes "%a" and "%j"
    // from these fields and does not work them out from the date.
    std::tm tm{};
    tm.tm_sec = date.second;
    tm.tm_min = date.minute;
    tm.tm_hour = date.hour;
    tm.tm_mday = date.day;
    // The C library counts months from 0 and years from 1900. The caller has already made sure
    // that the month is 1 to 12.
    tm.tm_mon = date.month - 1;
    tm.tm_year = static_cast<int>(date.year) - 1900;
    tm.tm_wday = kodb::dayOfWeek(date.day, date.month, date.year);
    // Days before each month in a common year; the leap day is added from March on. 1 March 2024
    // gives 59 + 1 - 1 + 1 = 60, counting from 0.
    static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int y = date.year;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    tm.tm_yday = kBefore[(date.month - 1) % 12] + date.day - 1 + (leap && date.month > 2 ? 1 : 0);
    tm.tm_isdst = 0;
    // Only these letters reach strftime, whose behaviour for an unknown conversion is undefined.
    static constexpr std::u16string_view kLetters = u"aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        // A percent sign at the very end has no letter and is copied as text.
        if (c != u'%' || i + 1 >= pattern.size()) {
            out.push_back(c);
            continue;
        }
        std::size_t j = i + 1;
        std::string spec = "%";
        if (pattern[j] == u'#' || pattern[j] == u'E' || pattern[j] == u'O')
            ++j; // modifiers of other platforms: the plain conversion serves
        if (j >= pattern.size() || kLetters.find(pattern[j]) == std::u16string_view::npos) {
            // Only the percent sign is written and i stays put, so a skipped modifier and the
            // unknown letter still appear in the text.
            out.push_back(c);
            continue;
        }
        spec.push_back(static_cast<char>(pattern[j]));
        char buffer[512] = {};
        // Each call writes a single conversion. The result 0 stands for an empty text as well as
        // one that does not fit, and in both cases nothing is added.
        const std::size_t n = std::strftime(buffer, sizeof buffer, spec.c_str(), &tm);
        for (std::size_t k = 0; k < n; ++k)
            out.push_back(static_cast<unsigned char>(buffer[k]));
        i = j;
    }
    return out;
}

// Takes ownership: the text must come from malloc or be null, and the caller must not use the
// pointer afterwards. Null gives an empty string.
std::u16string takeMalloced(char16_t* text)
{
    std::u16string out = text ? text : u"";
    std::free(text);
    return out;
}

// The picture function is given no buffer and returns an allocated text, which takeMalloced copies
// and frees; timePicture works the same way.
std::u16string datePicture(const std::u16string& picture, const SystemTime& d)
{
    return takeMalloced(kodb::formatDatePicture(picture.c_str(), d.day, d.month, d.year, nullptr, 0));
}

std::u16string timePicture(const std::u16string& picture, const SystemTime& d)
{
    return takeMalloced(IS_FormatTimePicture(picture.c_str(), d.hour, d.minute, d.second, d.milliseconds, nullptr, 0));
}

// A picture of date letters and time letters, cut into date parts and time parts.
std::u16string pictureDate(std::u16string rest, const SystemTime& d)
{
    std::u16string out;
    while (!rest.empty()) {
        // The two letter sets share no letter, so the positions differ whenever both are found. In
        // "dd/MM/yyyy HH:mm" the date starts at 0 and the time at 11: "dd/MM/yyyy " goes out as a
        // date, then "HH:mm" as a time.
        const std::size_t t = rest.find_first_of(u"hHmst");
        const std::size_t dl = rest.find_first_of(u"dMyg");
        if (t == std::u16string::npos) {
            // A rest with neither kind of letter is plain text and is copied unchanged.
            out += dl != std::u16string::npos ? datePicture(rest, d) : rest;
            break;
        }
        if (dl == std::u16string::npos) {
            out += timePicture(rest, d);
            break;
        }
        // The part cut off ends where the other kind begins, which is never at 0, so each pass
        // shortens the rest and the loop ends.
        if (dl < t) {
            out += datePicture(rest.substr(0, t), d);
            rest.erase(0, t);
        } else {
            out += timePicture(rest.substr(0, dl), d);
            rest.erase(0, dl);
        }
    }
    return out;
}

} // namespace

// The codes act in a fixed order, whatever their order in the format: file name parts, case,
// prefix and suffix, then the multiline-text prefix. Case thus changes the text but not what is
// put around it: upper case with the prefix "no. " turns "plan" into "no. PLAN". A null text
// returns false and leaves the result as it was.
bool KoFormatter::format(const char16_t* text, const char16_t* format, bool isMText, const KoDbObjectId* objectId,
                         KoString& result)
{
    (void)objectId;
    if (!text)
        return false;
    result = text;
    if (!format || !*format)
        return true;
    std::u16string work = format;
    std::int32_t textCase = 0;
    std::int32_t fileParts = 0;
    bool caseRead = false;
    bool fileRead = false;
    bool affixRead = false;
    bool mtextRead = false;
    std::u16string prefix;
    std::u16string suffix;
    std::u16string mtext;
    // The codes are all that is wanted from the format; what remains in work is not used.
    for (const kodb::FormatFlag& f : kodb::takeFormatFlags(work, fc::kTextCodes, false)) {
        switch (f.kind) {
        case fc::kTextCase: caseRead = true, textCase = f.number; break;
        case fc::kFileName: fileRead = true, fileParts = f.number; break;
        case fc::kPrefixSuffix:
            affixRead = true;
            if (!f.arguments.empty())
                prefix = f.arguments[0];
            if (f.arguments.size() > 1)
                suffix = f.arguments[1];
            break;
        case fc::kMTextPrefix:
            mtextRead = true;
            if (!f.arguments.empty())
                mtext = f.arguments[0];
            break;
        default: break;
        }
    }
    std::u16string out = text;
    // The parts are bits, so 7 is folder, name and extension together, the whole text; 0 leaves it
    // whole as well.
    if (fileRead && fileParts != 0 && fileParts != 7)
        out = fileNameParts(out, fileParts);
    if (caseRead) {
        // MText contents change the case of their characters and keep their codes.
        if (isMText && textCase >= 1 && textCase <= 4) {
            out = kodb::text::changeContentsCase(out, static_cast<kodb::text::ContentsCase>(textCase));
        } else {
            KoString changed(out.c_str());
            (void)kodbChangeCase(changed, textCase);
            out = changed.kwszPtr();
        }
    }
    if (affixRead)
        out = prefix + out + suffix;
    // Added last so that it stands before the ordinary prefix too and leads the whole text.
    if (mtextRead)
        out = mtext + out;
    result = out.c_str();
    return true;
}

bool KoFormatter::formatDate(const SystemTime& date, const char16_t* format, KoString& result)
{
    result.setEmpty();
    // Without a format the date is written as the C library's "%x".
    std::u16string work = format && *format ? format : u"%x";
    bool textCode = false;
    // The text codes are only noted here and cut from work. They are applied at the end, when the
    // text overload reads them from the original format.
    for (const kodb::FormatFlag& f : kodb::takeFormatFlags(work, 7, false))
        if (f.category == fc::kTextCodes)
            textCode = true;
    std::u16string out;
    if (!work.empty() && work.find(u'%') != std::u16string::npos) {
        // A date with no day, or a month outside 1 to 12, writes nothing. The test also keeps the
        // month index of strftimeDate in range.
        if (date.day != 0 && date.month != 0 && date.month <= 12)
            out = strftimeDate(work, date);
    } else if (!work.empty()) {
        // A format without a percent sign is a picture of letters such as "dd/MM/yyyy". When only
        // codes were given and nothing is left, the short date is used instead.
        out = pictureDate(work, date);
    } else {
        out = takeMalloced(IS_FormatDateShort(date.day, date.month, date.year, nullptr, 0));
    }
    KoString text(out.c_str());
    // Runs for an empty text as well, so a prefix or suffix still appears when the date could not
    // be written.
    if (textCode) {
        KoString finished;
        (void)KoFormatter::format(text.kwszPtr(), format, false, nullptr, finished);
        text = finished;
    }
    result = text;
    return true;
}

// The format plays no part in how a colour is written, so codes in it have no effect.
bool KoFormatter::format(const KoCmColor& color, const char16_t* /*format*/, KoString& out)
{
    KoCmColor copy(color);
    if (copy.colorMethod() == KoCmEntityColor::kNone)
        out = u"None";
    else
        out = copy.colorNameForDisplay();
    return true;
}

KoString KoFormatter::stripMTextFormatting(const char16_t* text, const KoDbObjectId* textStyle, KoString& leadingFormat)
{
    leadingFormat.setEmpty();
    if (!text)
        return KoString();
    std::u16string plain;
    std::u16string leading;
    // When the markup cannot be read, the caller gets the text back as given, with an empty
    // leading format.
    if (!stripMText(text, textStyle, plain, &leading))
        return KoString(text);
    leadingFormat = KoString(leading.c_str());
    return KoString(plain.c_str());
}

// An invalid value gives an empty text and true, and a value that cannot be read as its type gives
// an empty text for a date or a colour. True therefore does not promise that there is text.
bool KoFormatter::format(const KoValue& value, const char16_t* format, bool isMText, const KoDbObjectId* objectId,
                         KoString& result)
{
    result.setEmpty();
    std::u16string fmt = format ? format : u"";
    // Done here once. The formatters called below do not unescape, so code that calls them
    // directly has to pass plain text.
    if (!fmt.empty())
        fmt = kodb::unescapeFreeText(fmt);
    if (!value.isValid())
        return true;
    const KoImpValue& v = *value.imp();
    KoString out;
    switch (v.dataType) {
    case KoValue::kTypeLong: (void)formatInteger(v.longValue, fmt.c_str(), out); break;
    case KoValue::kTypeDouble: (void)formatReal(v.doubleValue, fmt.c_str(), out); break;
    case KoValue::kTypePoint2d:
    case KoValue::kTypePoint3d: {
        double xyz[3] = {0.0, 0.0, 0.0};
        const int n = v.dataType == KoValue::kTypePoint2d ? 2 : 3;
        // Copies no more than the value holds and no more than the point needs, 16 bytes for two
        // coordinates and 24 for three; coordinates that are missing stay 0.
        std::memcpy(xyz, v.bytes.data(), std::min<std::size_t>(v.bytes.size(), n * sizeof(double)));
        (void)formatPoint(xyz, fmt.c_str(), out, n);
        break;
    }
    case KoValue::kTypeString:
    case KoValue::kTypeGeneral: (void)KoFormatter::format(v.text.c_str(), fmt.c_str(), isMText, objectId, out); break;
    case KoValue::kTypeDate: {
        SystemTime date;
        if (value.get(date))
            (void)formatDate(date, fmt.c_str(), out);
        break;
    }
    case KoValue::kTypeObjectId: {
        KoDbObjectId id;
        (void)value.get(id);
        out = kodb::writeIdentity(fmt, static_cast<std::int64_t>(id.asValue())).c_str();
        break;
    }
    case KoValue::kTypeBuffer: {
        std::u16string text;
        // Reads pairs of bytes as UTF-16 units up to a null or the end, and ignores an odd last
        // byte. The copy avoids reading through a pointer that may not be aligned.
        for (std::size_t i = 0; i + 1 < v.bytes.size(); i += 2) {
            char16_t c = 0;
            std::memcpy(&c, v.bytes.data() + i, 2);
            if (c == 0)
                break;
            text.push_back(c);
        }
        out = text.c_str();
        break;
    }
    case KoValue::kTypeColor: {
        KoCmColor color;
        if (value.get(color))
            (void)KoFormatter::format(color, fmt.c_str(), out);
        break;
    }
    default: break;
    }
    result = out;
    return true;
}

bool KoFormatter::format(const KoValue& value, const char16_t* format, KoString& result)
{
    return KoFormatter::format(value, format, false, nullptr, result);
}

// On success the caller owns the text and must release it with free. On any failure, the
// allocation included, the pointer is null.
bool KoFormatter::format(const KoValue& value, const char16_t* format, char16_t*& text)
{
    text = nullptr;
    KoString out;
    const bool done = KoFormatter::format(value, format, out);
    if (done) {
        // The extra unit is the terminating null, which is copied along with the text.
        const std::size_t n = static_cast<std::size_t>(out.length()) + 1;
        text = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
        if (!text)
            return false;
        std::memcpy(text, out.kwszPtr(), n * sizeof(char16_t));
    }
    return done;
}

bool KoFormatter::formatByUnits(const KoValue& value, std::uint32_t unitFormat, KoString& result)
{
    const auto type = value.dataType();
    // Units mean nothing to other types, which are written without a format.
    if (type != KoValue::kTypeLong && type != KoValue::kTypeDouble)
        return KoFormatter::format(value, nullptr, result);
    // Compares the whole number and not single bits, so a combination of unit formats matches no
    // case and is written with 24 digits.
    switch (unitFormat) {
    case KoFdImp::kScientific: return KoFormatter::format(value, u"%lu1%pr15%zs11", result);
    case KoFdImp::kEngineering: return KoFormatter::format(value, u"%lu3%pr15%zs11", result);
    case KoFdImp::kArchitectural: return KoFormatter::format(value, u"%lu4%pr15%zs11", result);
    case KoFdImp::kFractional: return KoFormatter::format(value, u"%lu5%pr15%zs11", result);
    default: (void)formatPrecise(value, 24, result, nullptr); return true;
    }
}

bool KoFormatter::formatPrecise(const KoValue& value, std::int32_t digits, KoString& result, const char16_t* format)
{
    result.setEmpty();
    if (!value.isValid())
        return false;
    const auto precise = [digits](double x) {
        KoString out;
        // The two ways count differently: below 16, digits is the precision of decimal units, and
        // from 16 on it is the number of significant digits.
        if (digits < 16) {
            KoString preset(u"%lu2%pr");
            preset += std::to_string(digits).c_str();
            preset += u"%zs8";
            (void)formatReal(x, preset.kwszPtr(), out);
        } else {
            char buffer[128] = {};
            // "%g" drops trailing zeros, so 2.5 stays "2.5" even with 24 digits. The cap of 40
            // keeps the text well within the buffer.
            std::snprintf(buffer, sizeof buffer, "%.*g", digits > 40 ? 40 : digits, x);
            std::u16string wide;
            for (const char* c = buffer; *c; ++c)
                wide.push_back(static_cast<unsigned char>(*c));
            out = wide.c_str();
        }
        return out;
    };
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Tries a single number first, then two coordinates, then three; p2 records which read
    // succeeded, so that an unset z is not written.
    if (value.get(x)) {
        result = precise(x);
        return true;
    }
    const bool p2 = value.get(x, y);
    if (p2 || value.get(x, y, z)) {
        std::int32_t shown = 0;
        std::u16string work = format ? format : u"";
        // From the format only the choice of coordinates is used. The separator is fixed as a
        // comma and a space, and the other codes are ignored.
        for (const kodb::FormatFlag& f : kodb::takeFormatFlags(work, fc::kPointCodes, false))
            if (f.kind == fc::kPointCoords)
                shown = f.number;
        const double xyz[3] = {x, y, z};
        KoString out;
        for (int i = 0; i < (p2 ? 2 : 3); ++i) {
            if (shown != 0 && !(shown & (1 << i)))
                continue;
            if (!out.isEmpty())
                out += u", ";
            out += precise(xyz[i]);
        }
        result = out;
        return true;
    }
    return KoFormatter::format(value, nullptr, result);
}

namespace {

// The multiline-text prefix code of a format and its text, which lead what is written; none for an expression's
// operand or plain text.
void findMTextPrefix(const std::u16string& given, KoValue::FormatOption option, std::u16string& mtextCode,
                     std::u16string& mtextPiece)
{
    if (option & (KoValue::kExpressionOperand | KoValue::kPlainText))
        return;
    std::u16string work = given;
    kodb::FormatFlag f;
    std::size_t at = 0;
    // Searches without cutting anything out, so the positions in f stay valid for the substring
    // below. The first such code ends the search, with or without a bracket.
    while (kodb::findFormatFlag(work, at, 7, f)) {
        if (f.kind == fc::kMTextPrefix) {
            if (f.hasBracket) {
                // Kept in two forms: the code itself is put before a format that will be read
                // again, and the bare text before a number that formatPrecise has already written.
                mtextCode = work.substr(f.start, f.end - f.start);
                mtextPiece = f.arguments.empty() ? u"" : f.arguments[0];
            }
            break;
        }
        at = f.end;
    }
}

// A value that is neither a number nor a point: a date as a date, a time or both, a whole number and editable
// text without a format, any other by the format given.
std::u16string formatForOtherValue(const KoValue& value, const std::u16string& given, KoValue::FormatOption option)
{
    const auto type = value.dataType();
    SystemTime date;
    if (type == KoValue::kTypeDate && value.get(date)) {
        // A time of midnight counts as no time. It is tested first, so midnight on 30 December
        // 1899 is written as a date.
        if (date.hour == 0 && date.minute == 0 && date.second == 0)
            return u"%x";
        // 30 December 1899 is day zero of automation dates, the day a value holding only a time
        // falls on.
        if (date.year == 1899 && date.month == 12 && date.day == 30)
            return u"%X";
        return u"%c";
    }
    if (type == KoValue::kTypeLong || (option & KoValue::kEditableText))
        return u"";
    return given;
}

// The full-precision format of a number or a point of the unit and format the given format names; empty where
// the number is written at full precision as it stands.
std::u16string presetForNumber(const std::u16string& given, KoValue::FormatOption option)
{
    std::uint32_t unitType = 0;
    std::uint32_t unitFormat = 0;
    (void)kodbGetUnitTypeFromDoubleFormat(given.c_str(), unitType, unitFormat);
    const bool feet = (unitFormat & KoFdImp::kFeet) != 0;
    // The value is in inches, and the factor turns it into feet: 1/144 for an area, so 288 gives 2
    // SQ. FT., and 1/1728 for a volume below. The suffix must match the factor.
    if (unitType == KoValue::kUnitArea)
        return feet ? u"%lu2%pr15%zs11%ps[, SQ. FT.]%ct8[0.006944444444444444]" : u"%lu2%pr15%zs11%ps[, SQ. IN.]";
    if (unitType == KoValue::kUnitVolume)
        return feet ? u"%lu2%pr15%zs11%ps[, CU. FT.]%ct8[0.0005787037037037037]" : u"%lu2%pr15%zs11%ps[, CU. IN.]";
    if (unitType == KoValue::kUnitAngle)
        return u"%au5%pr15%zs11";
    // These are bits, so several may be set; the first one tested wins.
    if (unitFormat & KoFdImp::kScientific)
        return u"%lu1%pr15%zs11";
    if (unitFormat & KoFdImp::kEngineering)
        return u"%lu3%pr15%zs11";
    if (unitFormat & KoFdImp::kArchitectural)
        return u"%lu4%pr15%zs11";
    if (unitFormat & KoFdImp::kCurrent)
        return u"%lu6%pr15%zs11";
    // Only editable text gets fractions. Otherwise the result is empty, and formatNumber goes on
    // to formatPrecise.
    if ((unitFormat & KoFdImp::kFractional) && (option & KoValue::kEditableText))
        return u"%lu5%pr15%zs11";
    return u"";
}

// A number or a point. Editable text uses the system's decimal and list separators where they differ from the
// ones the format writes.
KoString formatNumber(const KoValue& value, const std::u16string& given, const std::u16string& mtextCode,
                      const std::u16string& mtextPiece, KoValue::FormatOption option, bool point)
{
    std::u16string preset = presetForNumber(given, option);
    std::u16string decimal;
    std::u16string list;
    // A separator equal to the one written anyway is cleared, and an empty one adds no code to the
    // preset. The list separator matters only between coordinates.
    if (option & KoValue::kEditableText) {
        decimal = kodbGetSystemDecimalSeparator().kwszPtr();
        if (decimal == u".")
            decimal.clear();
        if (point) {
            list = kodbGetSystemListSeparator().kwszPtr();
            if (list == u",")
                list.clear();
        }
    }
    KoString out;
    if (!preset.empty()) {
        if (!decimal.empty())
            preset += kodbMakeDecimalSeparatorFormat(0, decimal.c_str()).kwszPtr();
        if (!list.empty())
            preset += kodbMakeListSeparatorFormat(0, list.c_str()).kwszPtr();
        (void)KoFormatter::format(value, (mtextCode + preset).c_str(), out);
    } else {
        const bool editable = (option & KoValue::kEditableText) != 0;
        // 15 digits keep edited text short and take the decimal units path of formatPrecise; 24
        // take its "%g" path.
        const std::int32_t digits = editable && !(option & KoValue::kFullPrecision) ? 15 : 24;
        (void)KoFormatter::formatPrecise(value, digits, out, given.c_str());
        // formatPrecise reads no text codes, so the prefix is put before the number as bare text.
        out = KoString(mtextPiece.c_str()).concat(out);
    }
    return out;
}

} // namespace

bool KoFormatter::format(const KoValue& value, const char16_t* format, KoValue::FormatOption option, KoString& result)
{
    if (option == KoValue::kFormatDefault)
        return KoFormatter::format(value, format, result);
    result.setEmpty();
    const std::u16string given = format ? format : u"";
    std::u16string mtextCode;
    std::u16string mtextPiece;
    findMTextPrefix(given, option, mtextCode, mtextPiece);
    const auto type = value.dataType();
    const bool point = type == KoValue::kTypePoint2d || type == KoValue::kTypePoint3d;
    KoString out;
    if (!value.isValid()) {
        // nothing to write
    } else if (type != KoValue::kTypeDouble && !point) {
        (void)KoFormatter::format(value, (mtextCode + formatForOtherValue(value, given, option)).c_str(), out);
    } else {
        out = formatNumber(value, given, mtextCode, mtextPiece, option, point);
    }
    // Brackets mark a point outside of editable text: "1, 2" becomes "[1, 2]". The comma is the
    // sign of more than one coordinate, so a point reduced to one stays bare.
    if (!(option & KoValue::kEditableText) && point && out.length() > 1 && out.find(u',') > 0)
        out = KoString(u"[").concat(out).concat(u"]");
    // Comes last so that it covers everything added above. The leading format it finds is dropped.
    if ((option & KoValue::kPlainText) && !out.isEmpty()) {
        KoString leading;
        out = stripMTextFormatting(out.kwszPtr(), nullptr, leading);
    }
    result = out;
    return true;
}
