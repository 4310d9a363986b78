#include "foundation/formatting/messages.h"

#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/international.h>

#include <cstdlib>
#include <cstring>

namespace {

/// Hands a finished text to the caller's buffer, or in a new one.
char16_t* deliver(const std::u16string& text, char16_t* buffer, std::int32_t size)
{
    if (!buffer) {
        if (size != 0)
            return nullptr;
        auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
        if (!copy)
            return nullptr;
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        return copy;
    }
    if (size <= 0)
        return buffer;
    const std::size_t n = text.size() < static_cast<std::size_t>(size - 1) ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return buffer;
}

std::u16string number(const char16_t* format, unsigned value)
{
    char16_t out[24];
    asprintf(out, format, static_cast<std::int32_t>(value));
    return out;
}

std::u16string messageOf(std::int32_t number)
{
    return kodb::messageText(static_cast<kodb::MessageId>(number));
}

} // namespace

void IS_ReadIntlSettings()
{
    (void)kodb::internationalSettings();
}

std::int32_t kodb::dayOfWeek(std::int32_t day, std::int32_t month, std::int32_t year)
{
    // Julian day numbers, by the Gregorian calendar from its start and the Julian calendar before it.
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = static_cast<std::int64_t>(year) + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    const bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
    const std::int64_t jdn = gregorian ? day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045
                                       : day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
    const std::int64_t weekday = (jdn + 1) % 7;
    return static_cast<std::int32_t>(weekday < 0 ? weekday + 7 : weekday);
}

char16_t* kodb::formatDatePicture(const char16_t* picture, std::int32_t day, std::int32_t month, std::int32_t year,
                                  char16_t* buffer, std::int32_t size)
{
    std::u16string out;
    const std::u16string p = picture ? picture : u"";
    for (std::size_t i = 0; i < p.size();) {
        const char16_t c = p[i];
        std::size_t run = 1;
        while (i + run < p.size() && p[i + run] == c)
            ++run;
        if (c == u'd') {
            if (run == 1)
                out += number(u"%u", static_cast<unsigned>(day));
            else if (run == 2)
                out += number(u"%02u", static_cast<unsigned>(day));
            else
                out += messageOf((run == 3 ? 6955 : 6962) + dayOfWeek(day, month, year));
        } else if (c == u'M') {
            if (run == 1)
                out += number(u"%u", static_cast<unsigned>(month));
            else if (run == 2)
                out += number(u"%02u", static_cast<unsigned>(month));
            else if (month >= 1 && month <= 12)
                out += messageOf((run == 3 ? 6969 : 6981) + month - 1);
        } else if (c == u'y') {
            const unsigned shortYear = static_cast<unsigned>(year < 0 ? -year : year) % 100;
            if (run == 1)
                out += number(u"%u", shortYear);
            else if (run <= 3 || year < 100)
                out += number(u"%02u", shortYear);
            else
                out += number(u"%04u", static_cast<unsigned>(year));
        } else if (c == u'\'') {
            const std::size_t close = p.find(u'\'', i + 1);
            out += p.substr(i + 1, close == std::u16string::npos ? std::u16string::npos : close - i - 1);
            i = close == std::u16string::npos ? p.size() : close + 1;
            continue;
        } else {
            out.append(run, c);
        }
        i += run;
    }
    // The writer's work area holds 63 characters; longer dates are cut.
    return deliver(out.substr(0, 63), buffer, size);
}

char16_t* IS_FormatDateShort(std::int32_t day, std::int32_t month, std::int32_t year, char16_t* buffer,
                             std::int32_t size)
{
    return kodb::formatDatePicture(kodb::internationalSettings().shortDate.c_str(), day, month, year, buffer, size);
}

char16_t* IS_FormatDateLong(std::int32_t day, std::int32_t month, std::int32_t year, char16_t* buffer,
                            std::int32_t size)
{
    return kodb::formatDatePicture(kodb::internationalSettings().longDate.c_str(), day, month, year, buffer, size);
}

char16_t* IS_FormatTimeShort(std::int32_t hour, std::int32_t minute, char16_t* buffer, std::int32_t size)
{
    return IS_FormatTimePicture(kodb::internationalSettings().timeFormat.c_str(), hour, minute, 0, 0, buffer, size);
}

char16_t* IS_FormatTimeLong(std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t milliseconds,
                            char16_t* buffer, std::int32_t size)
{
    IS_WinIniChanged();
    const kodb::InternationalSettings& s = kodb::internationalSettings();
    if (s.millisecondDigits != 0)
        return IS_FormatTimePicture(s.timeFormatWithMsecs.c_str(), hour, minute, second, milliseconds, buffer, size);
    return IS_FormatTimePicture(s.timeFormat.c_str(), hour, minute, second, 0, buffer, size);
}
