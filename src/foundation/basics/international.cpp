/*
 * Reads the user's date, time and number settings from the "intl" section of win.ini and formats
 * times by picture. The settings are read once, on first use, into a shared object that
 * internationalSettings() hands out by reference; IS_WinIniChanged reads them again into the same
 * object. IS_FormatTimePicture lets pictureText build the text and then copies it into the
 * caller's buffer or a new one. internationalProfileText goes round the shared object and loads
 * the file on each call.
 */
#include <kodb/foundation/basics/international.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>

#include "foundation/strings/ascii_case.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// These limits count UTF-16 units, without a terminator.
constexpr std::size_t kProfileBuffer = 254;
constexpr std::size_t kShortPattern = 15;
constexpr std::size_t kLongPattern = 31;
constexpr std::size_t kDesignator = 7;
constexpr std::size_t kWorkArea = 39;
constexpr const char16_t* kSection = u"intl";

// Thread rule: read from the settings store on first use by whichever thread asks first, one at a time under the
// lock, and by IS_WinIniChanged, which the host calls when the system's settings change while no other thread
// formats; any thread reads them between.
kodb::InternationalSettings gSettings;
// Set only after gSettings is filled, so a thread that sees true may read the settings without the
// lock.
std::atomic<bool> gLoaded{false};

std::mutex& loadLock()
{
    static std::mutex lock;
    return lock;
}

std::u16string cut(std::u16string text, std::size_t length)
{
    if (text.size() > length)
        text.resize(length);
    return text;
}

// Runs of two or more d, and of two or more M, become two.
std::u16string collapseDayAndMonthRuns(const std::u16string& pattern)
{
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // "dddd, MMMM yyyy" becomes "dd, MM yyyy"; runs of other characters keep their length.
        out.append((c == u'd' || c == u'M') && run >= 2 ? 2 : run, c);
        i += run;
    }
    return out;
}

// Adds the milliseconds after the seconds. With a 12-hour clock they go before the unit in front
// of "tt", normally a space: "h:mm:ss tt" becomes "h:mm:ss:uuu tt". With a 24-hour clock, a
// leading designator or none, they go at the end.
std::u16string withMilliseconds(const kodb::InternationalSettings& s)
{
    std::u16string pattern = s.timeFormat;
    const std::u16string piece = std::u16string(1, s.timeSeparator) + s.millisecondPattern;
    const std::size_t designator = pattern.find(u"tt");
    if (s.hour24 || (!pattern.empty() && pattern[0] == u't') || designator == std::u16string::npos)
        pattern += piece;
    else
        pattern.insert(designator > 0 ? designator - 1 : 0, piece);
    return cut(pattern, kShortPattern);
}

// The user's profile, which holds the international settings.
std::u16string profilePath()
{
    return kodb::platform::configurationFolder() + u"/win.ini";
}

kodb::InternationalSettings readSettings()
{
    kodb::platform::IniFile profile;
    (void)profile.load(profilePath());
    auto text = [&](const char16_t* key, const char16_t* fallback) {
        return cut(profile.readText(kSection, key, fallback), kProfileBuffer);
    };
    // Takes the first unit of the value; an empty value gives 0.
    auto character = [&](const char16_t* key, const char16_t* fallback) {
        const std::u16string value = text(key, fallback);
        return value.empty() ? char16_t(0) : value[0];
    };

    kodb::InternationalSettings s;
    s.measurement = profile.readInteger(kSection, u"iMeasure", 0);
    s.shortDate = cut(collapseDayAndMonthRuns(text(u"sShortDate", u"")), kShortPattern);
    s.longDate = cut(text(u"sLongDate", u""), kLongPattern);
    s.hour24 = profile.readInteger(kSection, u"iTime", 1) != 0;
    s.timeSeparator = character(u"sTime", u":");
    s.millisecondDigits = profile.readInteger(kSection, u"iMsec", 3);
    // 0 and 3 both show three digits. Any other number outside 1 to 3, such as 7, is stored as 0.
    switch (s.millisecondDigits) {
    case 1: s.millisecondPattern = u"u"; break;
    case 2: s.millisecondPattern = u"uu"; break;
    case 0:
    case 3: s.millisecondPattern = u"uuu"; break;
    default:
        s.millisecondDigits = 0;
        s.millisecondPattern = u"uuu";
        break;
    }
    s.timeFormat = cut(text(u"sTimeFormat", u""), kShortPattern);
    // Must follow the lines that set hour24, timeSeparator, millisecondPattern and timeFormat,
    // since withMilliseconds reads all four.
    s.timeFormatWithMsecs = withMilliseconds(s);
    s.morning = cut(text(u"s1159", u""), kDesignator);
    s.afternoon = cut(text(u"s2359", u""), kDesignator);
    s.thousandSeparator = character(u"sThousand", u"");
    s.decimalSeparator = character(u"sDecimal", u".");
    return s;
}

void appendNumber(std::u16string& out, const char* format, unsigned value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, format, value);
    for (const char* d = digits; *d; ++d)
        out += static_cast<char16_t>(*d);
}

// The text of a picture; it stays within the formatter's work area.
std::u16string pictureText(std::u16string_view picture, std::int32_t hour, std::int32_t minute, std::int32_t second,
                           std::int32_t milliseconds)
{
    const kodb::InternationalSettings& s = kodb::internationalSettings();
    std::u16string out;
    std::size_t i = 0;
    // Counts the run that starts at i, whose first letter the caller has already matched. Only h
    // joins both cases in one run: "Hh" is one field, "mM" two.
    auto runOf = [&](char16_t letter, bool eitherCase) {
        std::size_t run = 1;
        while (i + run < picture.size() &&
               (picture[i + run] == letter || (eitherCase && kodb::asciiLower(picture[i + run]) == letter)))
            ++run;
        return run;
    };
    // One step may add several units and pass the limit, so the result is cut once more at the
    // end.
    while (i < picture.size() && out.size() < kWorkArea) {
        const char16_t c = kodb::asciiLower(picture[i]);
        if (c == u'h') {
            const std::size_t run = runOf(u'h', true);
            unsigned shown = s.hour24 ? static_cast<unsigned>(hour % 24) : static_cast<unsigned>(hour % 12);
            // On a 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1.
            if (!s.hour24 && shown == 0)
                shown = 12;
            appendNumber(out, run > 1 ? "%02u" : "%u", shown);
            i += run;
        } else if (c == u'm' || c == u's') {
            const std::size_t run = runOf(c, false);
            appendNumber(out, run > 1 ? "%02u" : "%u", static_cast<unsigned>((c == u'm' ? minute : second) % 60));
            i += run;
        } else if (c == u't') {
            // The length of the run does not matter: "t" and "tt" both give the whole designator.
            out += hour < 12 ? s.morning : s.afternoon;
            i += runOf(u't', false);
        } else if (c == u'u') {
            // Digits are cut off, not rounded: 987 ms shows as 9, 98 or 987, and 47 ms as 0, 04 or
            // 047.
            const std::size_t run = runOf(u'u', false);
            if (run == 1)
                appendNumber(out, "%u", static_cast<unsigned>(milliseconds / 100 % 10));
            else if (run == 2)
                appendNumber(out, "%02u", static_cast<unsigned>(milliseconds / 10 % 100));
            else
                appendNumber(out, "%03u", static_cast<unsigned>(milliseconds % 1000));
            i += run;
        } else if (picture[i] == u'\'') {
            // Text between quotes is copied as it stands, so its letters are not taken for fields.
            // Without a closing quote, the rest of the picture is literal.
            const std::size_t close = picture.find(u'\'', i + 1);
            const std::size_t end = close == std::u16string_view::npos ? picture.size() : close;
            out.append(picture.substr(i + 1, end - i - 1));
            i = close == std::u16string_view::npos ? picture.size() : close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return cut(out, kWorkArea);
}

} // namespace

const kodb::InternationalSettings& kodb::internationalSettings()
{
    if (!gLoaded.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> hold(loadLock());
        // Asked again under the lock, because another thread may have loaded the settings while
        // this one waited.
        if (!gLoaded.load(std::memory_order_relaxed)) {
            gSettings = readSettings();
            gLoaded.store(true, std::memory_order_release);
        }
    }
    return gSettings;
}

std::int32_t IS_GetMeasurementUnits()
{
    return kodb::internationalSettings().measurement;
}

// References handed out earlier show the new values, since the same object is overwritten.
void IS_WinIniChanged()
{
    const std::lock_guard<std::mutex> hold(loadLock());
    gSettings = readSettings();
    gLoaded.store(true, std::memory_order_release);
}

// With a null buffer and size 0 the result is a malloc'd copy that the caller must free, or null
// if memory runs out; a null buffer with any other size gives null. A buffer with a size of 0 or
// less is returned untouched.
char16_t* IS_FormatTimePicture(const char16_t* picture, std::int32_t hour, std::int32_t minute, std::int32_t second,
                               std::int32_t milliseconds, char16_t* buffer, std::int32_t size)
{
    const std::u16string text = pictureText(picture ? picture : u"", hour, minute, second, milliseconds);
    if (!buffer) {
        if (size != 0)
            return nullptr;
        auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
        if (copy)
            std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        return copy;
    }
    if (size <= 0)
        return buffer;
    // Leaves room for the terminator: "12:30:00" in a buffer of 5 becomes "12:3".
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count * sizeof(char16_t));
    buffer[count] = u'\0';
    // The last unit is cleared even when the text is shorter; units between the terminator and it
    // keep their old content.
    buffer[size - 1] = u'\0';
    return buffer;
}

std::u16string kodb::internationalProfileText(std::u16string_view key)
{
    kodb::platform::IniFile profile;
    (void)profile.load(profilePath());
    return profile.readText(kSection, key);
}
