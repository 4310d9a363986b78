#pragma once

#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/platform/interop/system_time.h>

#include <cstdint>
#include <utility>
#include <vector>

/// The step between two sample values of one data type: a difference of numbers or points, or of dates in
/// calendar months and years or in exact time.
class KODB_API KoValueSeriesStep
{
public:
    static constexpr std::uint32_t kNoSeries = 2;
    static constexpr std::uint32_t kMonthEnds = 4;

    KoValueSeriesStep() = default;

    /// Back to data type 0 with no step.
    void reset();

    /// Each starts from a reset, takes the start value and sets the step from b - a. eOk.
    Tarn::ErrorStatus fromLongs(const KoValue& start, std::int32_t a, std::int32_t b);
    Tarn::ErrorStatus fromDoubles(const KoValue& start, double a, double b);
    Tarn::ErrorStatus fromPoints2d(const KoValue& start, const double (&a)[2], const double (&b)[2]);
    Tarn::ErrorStatus fromPoints3d(const KoValue& start, const double (&a)[3], const double (&b)[3]);
    /// In calendar units when both dates fall on the same day of the month (or both on its last day) at the same
    /// time of day; else in 100-nanosecond ticks.
    Tarn::ErrorStatus fromDates(const KoValue& start, const kodb::platform::SystemTime& a,
                                const kodb::platform::SystemTime& b);

    KoValue::DataType dataType = KoValue::kTypeNone;
    std::uint32_t flags = 0;
    KoValue startValue;
    KoValue stepValue;
    std::int32_t monthStep = 0;
    std::int32_t yearStep = 0;
    std::int64_t tickStep = 0;
    KoString textBefore;
    KoString textAfter;
};

/// Continues the series that seed values form: 1, 2 gives 3, 4; dates step by days or months; "Item 1" gives
/// "Item 2"; seeds that form no series are repeated. The seeds are handed out first, then the continuation.
class KODB_API KoValueSeries
{
public:
    static constexpr std::uint32_t kCountDown = 1;
    static constexpr std::uint32_t kRepeat = 2;
    static constexpr std::uint32_t kMonthEnds = 4;
    static constexpr std::uint32_t kConverted = 8;

    /// eInvalidInput without seeds; counting down applies to a single seed. eOk.
    Tarn::ErrorStatus start(const KoArray<KoValue>& seeds, bool countDown);
    /// The next value: eInvalidContext for a series without data type, eInvalidInput for one that cannot step.
    Tarn::ErrorStatus next(KoValue& value);
    /// Empties the results and studies the seeds again; `full` also drops the seeds, the state and the options.
    void reset(bool full = false);

    std::uint32_t state() const { return mState; }
    KoValue::DataType dataType() const { return mDataType; }

private:
    Tarn::ErrorStatus study();
    Tarn::ErrorStatus studyPair(const KoValue& a, const KoValue& b);
    Tarn::ErrorStatus studyTexts(const KoValue& a, const KoValue& b);
    Tarn::ErrorStatus computed(std::int32_t k, KoValue& value) const;
    static void carryMTextFormat(const KoValue& pattern, KoValue& value);
    void complete(KoValue& value, bool fromSeed) const;

    std::uint32_t mOptions = 0;
    KoValue::DataType mDataType = KoValue::kTypeNone;
    std::uint32_t mState = 0;
    KoValue mBase;
    std::int32_t mSeedCursor = 0;
    std::int32_t mHandedOut = 0;
    KoValue mStep;
    std::int32_t mMonthStep = 0;
    std::int32_t mYearStep = 0;
    std::int64_t mTimeStep = 0;
    KoString mPrefix;
    KoString mSuffix;
    std::vector<KoValue> mSeeds;
    std::vector<std::pair<KoValue, KoValue>> mResults; ///< sequence number and value
    std::int32_t mSequence = 0;
};

namespace kodb {

/// Calendar arithmetic on dates: 31 or 30 days a month, and February 29 in the leap years of the Gregorian
/// calendar, 28 in the others.
KODB_API std::int32_t daysInMonth(std::int32_t month, std::int32_t year);
KODB_API bool isLastDayOfMonth(const platform::SystemTime& date);
/// With `toEnd`, or a day past the month's, the day becomes the month's last.
KODB_API void clampDayToMonth(platform::SystemTime& date, bool toEnd);
/// Adds months, carrying into years, and clamps the day as clampDayToMonth does.
KODB_API void addMonths(platform::SystemTime& date, std::int32_t months, bool toEnd);
/// Adds 100-nanosecond ticks; false, changing nothing, when the result lies outside the dates the platform can
/// express.
KODB_API bool addTicks(platform::SystemTime& date, std::int64_t ticks);
KODB_API std::int64_t ticksBetween(const platform::SystemTime& a, const platform::SystemTime& b);

} // namespace kodb
