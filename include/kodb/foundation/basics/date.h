#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/platform/interop/system_time.h>

#include <cstdint>

class KoDbZsfFiler;

/// A date and time: a Julian day number and the milliseconds past midnight, kept from 0 to 86,399,999. Day 0 is
/// the zero date. The same value serves as a duration for += and -=.
///
/// Nothing here fails: a time out of range carries into the day, and calendar values out of range enter the
/// arithmetic as they are.
class KODB_API KoDbDate
{
public:
    enum InitialValue {
        kInitZero = 1,
        kInitLocalTime = 2,
        kInitUniversalTime = 3,
    };

    static constexpr std::int32_t kMsecsPerDay = 86400000;

    KoDbDate() = default;
    explicit KoDbDate(InitialValue initial);
    KoDbDate(const KoDbDate&) = default;
    KoDbDate& operator=(const KoDbDate&) = default;
    virtual ~KoDbDate() = default;

    /// Sets the day from a Gregorian date, keeping the time.
    void setDate(std::int16_t month, std::int16_t day, std::int16_t year);
    void getDate(std::int16_t& month, std::int16_t& day, std::int16_t& year) const;
    /// Sets the time of day; a time past midnight moves the day on, a negative one back.
    void setTime(std::int16_t hour, std::int16_t minute, std::int16_t second, std::int16_t millisecond);
    void getTime(std::int16_t& hour, std::int16_t& minute, std::int16_t& second, std::int16_t& millisecond) const;
    void setTime(const kodb::platform::SystemTime& time);
    /// Fills every field but the day of the week, which keeps what it held.
    void getTime(kodb::platform::SystemTime& time) const;

    std::int16_t year() const;
    std::int16_t month() const;
    std::int16_t day() const;
    std::int16_t hour() const;
    std::int16_t minute() const;
    std::int16_t second() const;
    std::int16_t millisecond() const;
    void setYear(std::int16_t year);
    void setMonth(std::int16_t month);
    void setDay(std::int16_t day);
    void setHour(std::int16_t hour);
    void setMinute(std::int16_t minute);
    void setSecond(std::int16_t second);
    void setMillisecond(std::int16_t millisecond);

    /// Set the date to the current moment of the library's clock, in local or in universal time.
    void getLocalTime();
    void getUniversalTime();
    /// Take the value as a local time and make it universal, or the reverse, by the system's time zone rules.
    void localToUniversal();
    void universalToLocal();

    std::int32_t julianDay() const { return mDay; }
    std::int32_t msecsPastMidnight() const { return mMsecs; }
    void setJulianDay(std::int32_t day) { mDay = day; }
    void setJulianDate(std::int32_t day, std::int32_t msecs);
    void setMsecsPastMidnight(std::int32_t msecs);
    /// The day with the time as its fraction.
    double julianFraction() const;
    void setJulianFraction(double value);
    void setToZero();

    bool operator==(const KoDbDate& other) const { return mDay == other.mDay && mMsecs == other.mMsecs; }
    bool operator>(const KoDbDate& other) const;
    bool operator>=(const KoDbDate& other) const;
    bool operator<(const KoDbDate& other) const { return !(*this >= other); }
    KoDbDate& operator+=(const KoDbDate& duration);
    KoDbDate& operator-=(const KoDbDate& duration);

    /// Read or write the day and then the milliseconds as two 32-bit integers; the status is that of the second
    /// transfer. Defined with the binary filer.
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;

private:
    void normalize();

    std::int32_t mDay = 0;
    std::int32_t mMsecs = 0;
};
