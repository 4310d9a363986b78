#include "fields/values/messages.h"

#include <kodb/fields/values/formatter.h>
#include <kodb/foundation/basics/locale.h>
#include <kodb/foundation/formatting/international.h>
#include <kodb/runtime/host/host_shims.h>

#include <cmath>
#include <string>

// Small text operations of value formatting: digit groups, the number inside a text, case and the words that
// stand for enumerated integers.

namespace {

bool isWhite(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

std::u16string upper(std::u16string text)
{
    if (!text.empty())
        koLocale().StringToUpper(text.data());
    return text;
}

std::u16string lowerCase(std::u16string text)
{
    if (!text.empty())
        koLocale().StringToLower(text.data());
    return text;
}

} // namespace

bool kodbInsertThousandsSeparators(KoString& text, const char16_t* separator, std::int32_t grouping)
{
    if ((grouping < 0 || grouping > 9) && grouping != 32)
        return false;
    if (grouping < 1)
        return true;
    const std::u16string s = text.kwszPtr();
    const std::size_t start = s.find_first_of(u"0123456789.-");
    if (start == std::u16string::npos)
        return false;
    std::size_t end = start;
    while (end < s.size() && (isDigit(s[end]) || s[end] == u'.' || s[end] == u'-'))
        ++end;
    std::u16string number = s.substr(start, end - start);
    if (number.empty())
        return false;
    const std::size_t point = number.find(u'.');
    std::u16string integer = number.substr(0, point);
    const std::u16string fraction = point == std::u16string::npos ? u"" : number.substr(point);
    std::u16string sign;
    if (!integer.empty() && integer[0] == u'-') {
        sign = u"-";
        integer.erase(0, 1);
    }
    const std::u16string sep = separator ? separator : u",";
    std::u16string grouped;
    std::size_t count = 0;
    std::size_t group = grouping == 32 ? 3 : static_cast<std::size_t>(grouping);
    for (std::size_t i = integer.size(); i-- > 0;) {
        grouped.insert(0, 1, integer[i]);
        if (++count == group && i > 0) {
            grouped.insert(0, sep);
            count = 0;
            if (grouping == 32)
                group = 2;
        }
    }
    text = (s.substr(0, start) + sign + grouped + fraction + s.substr(end)).c_str();
    return true;
}

bool kodbReplaceDecimalPoint(KoString& text, const char16_t* separator)
{
    if (!separator || !*separator || std::u16string_view(separator) == u"." || text.isEmpty())
        return false;
    std::u16string s = text.kwszPtr();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool afterDigit = s[i] == u'.' && i > 0 && isDigit(s[i - 1]);
        const bool beforePoint = isDigit(s[i]) && i + 1 < s.size() && s[i + 1] == u'.';
        if (afterDigit || beforePoint) {
            const std::size_t at = afterDigit ? i : i + 1;
            s.replace(at, 1, separator);
            text = s.c_str();
            return true;
        }
    }
    return false;
}

void kodbTrimmedBounds(const char16_t* text, std::int32_t& first, std::int32_t& last)
{
    first = last = -1;
    if (!text)
        return;
    const std::u16string_view s(text);
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!isWhite(s[i])) {
            first = static_cast<std::int32_t>(i);
            break;
        }
    for (std::size_t i = s.size(); i-- > 0;)
        if (!isWhite(s[i])) {
            last = static_cast<std::int32_t>(i);
            break;
        }
}

bool kodbSplitNumberAffixes(const char16_t* text, KoString& prefix, KoString& number, KoString& suffix)
{
    prefix.setEmpty();
    number.setEmpty();
    suffix.setEmpty();
    if (!text)
        return false;
    std::int32_t first = 0;
    std::int32_t last = 0;
    kodbTrimmedBounds(text, first, last);
    const std::u16string s = first < 0 ? std::u16string() : std::u16string(text).substr(first, last - first + 1);
    std::size_t start = 0;
    while (start < s.size()) {
        if (isDigit(s[start]) || s[start] == u'.') {
            std::size_t end = start;
            while (end < s.size() && (isDigit(s[end]) || s[end] == u'.'))
                ++end;
            if (end - start == 1 && s[start] == u'.') {
                start = end;
                continue;
            }
            prefix = s.substr(0, start).c_str();
            number = s.substr(start, end - start).c_str();
            suffix = s.substr(end).c_str();
            if (!prefix.isEmpty() && !suffix.isEmpty()) {
                prefix = text;
                number.setEmpty();
                suffix.setEmpty();
                return false;
            }
            return true;
        }
        ++start;
    }
    prefix = text;
    return false;
}

int kodbCompareTrimmedNoCase(const char16_t* a, const char16_t* b)
{
    const auto trimmed = [](const char16_t* t) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        kodbTrimmedBounds(t, first, last);
        return first < 0 ? std::u16string() : std::u16string(t).substr(first, last - first + 1);
    };
    return KoString(trimmed(a).c_str()).compareNoCase(trimmed(b).c_str());
}

void kodbUpperCaseAt(KoString& text, std::int32_t index)
{
    if (index < 0 || index >= text.length())
        return;
    std::u16string s = text.kwszPtr();
    s.replace(static_cast<std::size_t>(index), 1, upper(s.substr(static_cast<std::size_t>(index), 1)));
    text = s.c_str();
}

bool kodbChangeCase(KoString& text, std::int32_t mode)
{
    if (text.isEmpty())
        return true;
    switch (mode) {
    case 1: text = upper(text.kwszPtr()).c_str(); break;
    case 2: text = lowerCase(text.kwszPtr()).c_str(); break;
    case 3: kodbUpperCaseAt(text, 0); break;
    case 4: {
        const std::u16string s = text.kwszPtr();
        for (std::size_t i = 0; i < s.size(); ++i)
            if (!isWhite(s[i]) && (i == 0 || isWhite(s[i - 1])))
                kodbUpperCaseAt(text, static_cast<std::int32_t>(i));
        break;
    }
    default: return false;
    }
    return true;
}

bool kodbSplitSystemTime(const kodb::platform::SystemTime& date, std::int32_t (&fields)[8])
{
    fields[0] = date.second;
    fields[1] = date.minute;
    fields[2] = date.hour;
    fields[3] = date.day;
    fields[4] = date.month - 1;
    fields[5] = date.year < 1900 ? 0 : date.year - 1900;
    fields[6] = kodbDayOfWeek(date.day, date.month, date.year);
    fields[7] = 0;
    return true;
}

bool kodbHasQConversion(const char16_t* text)
{
    if (!text)
        return false;
    const std::u16string_view s(text);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'%')
            continue;
        std::size_t j = i + 1;
        if (j < s.size() && s[j] == u'%') {
            i = j;
            continue;
        }
        while (j < s.size() && (isDigit(s[j]) || std::u16string_view(u"-+#. ").find(s[j]) != std::u16string_view::npos))
            ++j;
        if (j < s.size() && (s[j] == u'q' || s[j] == u'Q'))
            return true;
    }
    return false;
}

bool kodbGetEnumWord(std::uint32_t kind, std::int32_t style, std::int32_t value, KoString& word)
{
    struct Entry
    {
        std::uint32_t kind;
        std::int32_t style;
        std::int32_t first;
        std::int32_t last;
        std::int32_t message; ///< of the first value
    };
    // Booleans list the true word first.
    static constexpr Entry kEntries[] = {
        {128, 1, 0, 1, 9101}, {128, 2, 0, 1, 9103}, {128, 3, 0, 1, 9105}, {128, 4, 0, 1, 9107}, {256, 1, 0, 14, 9123},
        {256, 2, 1, 2, 9138}, {256, 3, 0, 1, 9140}, {256, 4, 0, 2, 9142}, {256, 5, 0, 2, 9145}, {256, 6, 0, 2, 9120},
    };
    for (const Entry& e : kEntries) {
        if (e.kind != kind || e.style != style || value < e.first || value > e.last)
            continue;
        std::int32_t number = e.message + (value - e.first);
        if (kind == 128)
            number = e.message - value; // 1 is the word before 0
        word = kodb::messageText(static_cast<kodb::MessageId>(number));
        return true;
    }
    return false;
}

bool kodbFindNamedRatio(double value, KoString& name)
{
    std::u16string found;
    if (!kodbScaleName(value, found, 1e-6)) {
        name.setEmpty();
        return false;
    }
    name = found.c_str();
    return true;
}

std::int32_t kodbDayOfWeek(std::int32_t day, std::int32_t month, std::int32_t year)
{
    return kodb::dayOfWeek(day, month, year);
}
