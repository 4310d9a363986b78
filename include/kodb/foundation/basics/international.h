#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kodb {

/// The user's conventions for measurement, dates, times and numbers, from the "intl" section of the profile
/// file "win.ini" in the configuration folder. Keys that are missing take the defaults of a new profile.
struct InternationalSettings
{
    std::int32_t measurement = 0;       ///< "iMeasure": 0 metric, 1 U.S.
    std::u16string shortDate;           ///< "sShortDate", runs of d and of M cut to two, at most 15 characters
    std::u16string longDate;            ///< "sLongDate", at most 31 characters
    bool hour24 = true;                 ///< "iTime"
    char16_t timeSeparator = u':';      ///< "sTime"
    std::int32_t millisecondDigits = 3; ///< "iMsec": 1 to 3, or 0 for all three
    std::u16string millisecondPattern = u"uuu";
    std::u16string timeFormat;          ///< "sTimeFormat", at most 15 characters
    std::u16string timeFormatWithMsecs; ///< the time pattern with the milliseconds in it
    std::u16string morning;             ///< "s1159", at most 7 characters
    std::u16string afternoon;           ///< "s2359", at most 7 characters
    char16_t thousandSeparator = 0;     ///< "sThousand"; 0 for none
    char16_t decimalSeparator = u'.';   ///< "sDecimal"
};

/// The settings, read on first use and kept until the profile is read again.
KODB_API const InternationalSettings& internationalSettings();
/// The text of a key of the profile's "intl" section as it stands now; empty when there is none.
KODB_API std::u16string internationalProfileText(std::u16string_view key);

} // namespace kodb

/// The measurement system: 0 metric, 1 U.S.
KODB_API std::int32_t IS_GetMeasurementUnits();
/// Reads the international settings again, after the profile changed.
KODB_API void IS_WinIniChanged();

/// Writes a time by a picture: h hours (24 or 12 as the settings say; hh with two digits), m minutes, s seconds,
/// t the morning or afternoon designator, u tenths, uu hundredths, uuu milliseconds, text in single quotes as
/// it stands, any other character in lower case. The text goes into the buffer, cut to size - 1 characters;
/// with no buffer and size 0 a new copy is returned, which the caller frees with free(); with no buffer and any
/// other size, null.
KODB_API char16_t* IS_FormatTimePicture(const char16_t* picture, std::int32_t hour, std::int32_t minute,
                                        std::int32_t second, std::int32_t milliseconds, char16_t* buffer,
                                        std::int32_t size);
