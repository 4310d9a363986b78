#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Dates and times written by the patterns of the user's international settings
/// (kodb/foundation/basics/international.h). Each returns the buffer, with the text cut to `size` characters with
/// its terminator; with a null buffer and a size of 0 it returns a new copy (std::malloc) that the caller frees;
/// with a null buffer and any other size, null.

namespace kodb {

/// Writes a date by a picture: d, dd the day; ddd, dddd the weekday's short or full name; M, MM the month; MMM,
/// MMMM its short or full name; y, yy (and yyy) the year in two digits, yyyy all of it; text in single quotes as it
/// stands; any other character as it is. Dates of more than 63 characters are cut there.
KODB_API char16_t* formatDatePicture(const char16_t* picture, std::int32_t day, std::int32_t month, std::int32_t year,
                                     char16_t* buffer, std::int32_t size);

/// The day of the week of a date, 0 for Sunday: Gregorian from 15 October 1582, Julian before.
KODB_API std::int32_t dayOfWeek(std::int32_t day, std::int32_t month, std::int32_t year);

} // namespace kodb

/// Reads the international settings, unless they have been read.
KODB_API void IS_ReadIntlSettings();

/// The date by the short and by the long date pattern.
KODB_API char16_t* IS_FormatDateShort(std::int32_t day, std::int32_t month, std::int32_t year, char16_t* buffer,
                                      std::int32_t size);
KODB_API char16_t* IS_FormatDateLong(std::int32_t day, std::int32_t month, std::int32_t year, char16_t* buffer,
                                     std::int32_t size);
/// The time by the time pattern, without seconds' worth of milliseconds.
KODB_API char16_t* IS_FormatTimeShort(std::int32_t hour, std::int32_t minute, char16_t* buffer, std::int32_t size);
/// The time by the time pattern, with milliseconds when "iMsec" is on; reads the settings again first.
KODB_API char16_t* IS_FormatTimeLong(std::int32_t hour, std::int32_t minute, std::int32_t second,
                                     std::int32_t milliseconds, char16_t* buffer, std::int32_t size);
