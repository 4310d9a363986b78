#include <kodb/fields/values/converter.h>
#include <kodb/fields/values/formatter.h>
#include <kodb/fields/values/series.h>
#include <kodb/foundation/formatting/format_codes.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/platform/interop/file_time.h>

#include <algorithm>
#include <cmath>

using kodb::platform::SystemTime;

namespace {

constexpr std::int64_t kTicksPerDay = 864000000000LL;
constexpr const char16_t* kTextNumberFormat = u"%lu2%pr4%zs11";

bool isText(KoValue::DataType t)
{
    return t == KoValue::kTypeString || t == KoValue::kTypeGeneral;
}

bool sameTimeOfDay(const SystemTime& a, const SystemTime& b)
{
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.milliseconds == b.milliseconds;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

namespace kodb {

std::int32_t daysInMonth(std::int32_t month, std::int32_t year)
{
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    case 2: return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    default: return 30;
    }
}

void clampDayToMonth(SystemTime& date, bool monthEnd)
{
    if (monthEnd || (date.month == 2 && date.day >= 29) || date.day >= 31)
        date.day = static_cast<std::uint16_t>(
            std::min<std::int32_t>(daysInMonth(date.month, date.year), monthEnd ? 31 : date.day));
}

void addMonths(SystemTime& date, std::int32_t months, bool monthEnd)
{
    const std::int64_t m = static_cast<std::int64_t>(date.month) + months;
    const std::int64_t years = floorDiv(m - 1, 12);
    date.year = static_cast<std::uint16_t>(date.year + years);
    date.month = static_cast<std::uint16_t>(m - 12 * years);
    clampDayToMonth(date, monthEnd);
}

bool addTicks(SystemTime& date, std::int64_t ticks)
{
    kodb::platform::FileTime time;
    if (!kodb::platform::fileTimeFromSystemTime(date, time))
        return false;
    const std::int64_t sum = static_cast<std::int64_t>(time.ticks) + ticks;
    if (sum < 0)
        return false;
    SystemTime out;
    if (!kodb::platform::systemTimeFromFileTime(kodb::platform::FileTime{static_cast<std::uint64_t>(sum)}, out))
        return false;
    date = out;
    return true;
}

bool isLastDayOfMonth(const SystemTime& date)
{
    return date.day == daysInMonth(date.month, date.year);
}

std::int64_t ticksBetween(const SystemTime& a, const SystemTime& b)
{
    kodb::platform::FileTime ta;
    kodb::platform::FileTime tb;
    if (!kodb::platform::fileTimeFromSystemTime(a, ta) || !kodb::platform::fileTimeFromSystemTime(b, tb))
        return 0;
    return static_cast<std::int64_t>(tb.ticks) - static_cast<std::int64_t>(ta.ticks);
}

} // namespace kodb

using kodb::isLastDayOfMonth;
using kodb::ticksBetween;

// Steps.

void KoValueSeriesStep::reset()
{
    dataType = KoValue::kTypeNone;
    flags = 0;
    startValue.reset();
    stepValue.reset();
    monthStep = yearStep = 0;
    tickStep = 0;
    textBefore.setEmpty();
    textAfter.setEmpty();
}

Tarn::ErrorStatus KoValueSeriesStep::fromLongs(const KoValue& start, std::int32_t a, std::int32_t b)
{
    reset();
    dataType = KoValue::kTypeLong;
    startValue = start;
    stepValue.set(static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a)));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoValueSeriesStep::fromDoubles(const KoValue& start, double a, double b)
{
    reset();
    dataType = KoValue::kTypeDouble;
    startValue = start;
    stepValue.set(b - a);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoValueSeriesStep::fromPoints2d(const KoValue& start, const double (&a)[2], const double (&b)[2])
{
    reset();
    dataType = KoValue::kTypePoint2d;
    startValue = start;
    stepValue.set(b[0] - a[0], b[1] - a[1]);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoValueSeriesStep::fromPoints3d(const KoValue& start, const double (&a)[3], const double (&b)[3])
{
    reset();
    dataType = KoValue::kTypePoint3d;
    startValue = start;
    stepValue.set(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoValueSeriesStep::fromDates(const KoValue& start, const SystemTime& a, const SystemTime& b)
{
    reset();
    dataType = KoValue::kTypeDate;
    startValue = start;
    if (isLastDayOfMonth(a) && isLastDayOfMonth(b))
        flags |= kMonthEnds;
    if ((a.day == b.day || (flags & kMonthEnds)) && sameTimeOfDay(a, b)) {
        monthStep = static_cast<std::int32_t>(b.month) - static_cast<std::int32_t>(a.month);
        yearStep = static_cast<std::int32_t>(b.year) - static_cast<std::int32_t>(a.year);
    } else {
        tickStep = ticksBetween(a, b);
    }
    return Tarn::eOk;
}

// Series.

Tarn::ErrorStatus KoValueSeries::start(const KoArray<KoValue>& seeds, bool countDown)
{
    if (seeds.length() == 0)
        return Tarn::eInvalidInput;
    reset(true);
    for (int i = 0; i < seeds.length(); ++i)
        mSeeds.push_back(seeds[i]);
    if (countDown && mSeeds.size() == 1)
        mOptions |= kCountDown;
    (void)study();
    return Tarn::eOk;
}

void KoValueSeries::reset(bool full)
{
    mResults.clear();
    mHandedOut = 0;
    mSeedCursor = 0;
    if (full) {
        mSeeds.clear();
        mState = 0;
        mOptions = 0;
        mSequence = 0;
        mDataType = KoValue::kTypeNone;
        return;
    }
    (void)study();
}

Tarn::ErrorStatus KoValueSeries::study()
{
    mState = 0;
    mDataType = KoValue::kTypeNone;
    mStep.reset();
    mMonthStep = mYearStep = 0;
    mTimeStep = 0;
    mPrefix.setEmpty();
    mSuffix.setEmpty();
    if (mSeeds.empty())
        return Tarn::eInvalidInput;
    const bool down = (mOptions & kCountDown) != 0;
    if (mSeeds.size() == 1) {
        mBase = mSeeds[0];
        mDataType = mBase.dataType();
        switch (mDataType) {
        case KoValue::kTypeLong: mStep.set(std::int32_t{down ? -1 : 1}); break;
        case KoValue::kTypeDouble: mStep.set(down ? -1.0 : 1.0); break;
        case KoValue::kTypeDate: mTimeStep = down ? -kTicksPerDay : kTicksPerDay; break;
        default: mState = kRepeat; break;
        }
        return Tarn::eOk;
    }
    const KoValue& a = mSeeds[mSeeds.size() - 2];
    const KoValue& b = mSeeds.back();
    mBase = b;
    if (a.dataType() == KoValue::kTypeNone || b.dataType() == KoValue::kTypeNone) {
        mState = kRepeat;
        return Tarn::eOk;
    }
    if (a.dataType() == b.dataType() && !isText(a.dataType()))
        return studyPair(a, b);
    if (isText(a.dataType()) && isText(b.dataType()))
        return studyTexts(a, b);
    const auto numeric = [](KoValue::DataType t) { return t == KoValue::kTypeLong || t == KoValue::kTypeDouble; };
    if (numeric(a.dataType()) && numeric(b.dataType())) {
        KoValue x(a);
        KoValue y(b);
        (void)x.convertTo(KoValue::kTypeDouble, x.unitType());
        (void)y.convertTo(KoValue::kTypeDouble, y.unitType());
        mState |= kConverted;
        mBase = y;
        return studyPair(x, y);
    }
    KoValue x(a);
    KoValue y(b);
    if (isText(a.dataType()))
        (void)KoConverter::toValue(static_cast<const char16_t*>(a), x);
    if (isText(b.dataType()))
        (void)KoConverter::toValue(static_cast<const char16_t*>(b), y);
    if (x.dataType() == y.dataType() && x.dataType() != KoValue::kTypeNone && !isText(x.dataType())) {
        mState |= kConverted;
        mBase = y;
        return studyPair(x, y);
    }
    mState = kRepeat;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoValueSeries::studyPair(const KoValue& a, const KoValue& b)
{
    mDataType = a.dataType();
    KoValueSeriesStep step;
    switch (mDataType) {
    case KoValue::kTypeLong: (void)step.fromLongs(b, a, b); break;
    case KoValue::kTypeDouble: (void)step.fromDoubles(b, a, b); break;
    case KoValue::kTypePoint2d: {
        double p[2];
        double q[2];
        (void)a.get(p[0], p[1]);
        (void)b.get(q[0], q[1]);
        (void)step.fromPoints2d(b, p, q);
        break;
    }
    case KoValue::kTypePoint3d: {
        double p[3];
        double q[3];
        (void)a.get(p[0], p[1], p[2]);
        (void)b.get(q[0], q[1], q[2]);
        (void)step.fromPoints3d(b, p, q);
        break;
    }
    case KoValue::kTypeDate: {
        SystemTime p;
        SystemTime q;
        (void)a.get(p);
        (void)b.get(q);
        (void)step.fromDates(b, p, q);
        if (step.flags & KoValueSeriesStep::kMonthEnds)
            mState |= kMonthEnds;
        break;
    }
    default: mDataType = KoValue::kTypeNone; return Tarn::eInvalidInput;
    }
    mStep = step.stepValue;
    mMonthStep = step.monthStep;
    mYearStep = step.yearStep;
    mTimeStep = step.tickStep;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoValueSeries::studyTexts(const KoValue& a, const KoValue& b)
{
    KoString leading;
    const KoString ta = KoFormatter::stripMTextFormatting(static_cast<const char16_t*>(a), nullptr, leading);
    const KoString tb = KoFormatter::stripMTextFormatting(static_cast<const char16_t*>(b), nullptr, leading);
    KoString pa;
    KoString na;
    KoString sa;
    KoString pb;
    KoString nb;
    KoString sb;
    if (kodbSplitNumberAffixes(ta.kwszPtr(), pa, na, sa) && kodbSplitNumberAffixes(tb.kwszPtr(), pb, nb, sb) &&
        kodbCompareTrimmedNoCase(pa.kwszPtr(), pb.kwszPtr()) == 0 &&
        kodbCompareTrimmedNoCase(sa.kwszPtr(), sb.kwszPtr()) == 0) {
        KoValue x;
        KoValue y;
        if (KoConverter::toValue(na.kwszPtr(), x) && KoConverter::toValue(nb.kwszPtr(), y) &&
            x.dataType() == y.dataType() &&
            (x.dataType() == KoValue::kTypeLong || x.dataType() == KoValue::kTypeDouble)) {
            mBase = y;
            const Tarn::ErrorStatus status = studyPair(x, y);
            mPrefix = pb;
            mSuffix = sb;
            return status;
        }
    }
    mState = kRepeat;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoValueSeries::computed(std::int32_t k, KoValue& value) const
{
    switch (mDataType) {
    case KoValue::kTypeNone: return Tarn::eInvalidContext;
    case KoValue::kTypeLong: {
        std::int32_t base = 0;
        std::int32_t step = 0;
        (void)mBase.get(base);
        (void)mStep.get(step);
        value.set(static_cast<std::int32_t>(static_cast<std::int64_t>(base) + static_cast<std::int64_t>(k) * step));
        return Tarn::eOk;
    }
    case KoValue::kTypeDouble: value.set(static_cast<double>(mBase) + k * static_cast<double>(mStep)); return Tarn::eOk;
    case KoValue::kTypePoint2d: {
        double b[2];
        double s[2];
        (void)mBase.get(b[0], b[1]);
        (void)mStep.get(s[0], s[1]);
        value.set(b[0] + k * s[0], b[1] + k * s[1]);
        return Tarn::eOk;
    }
    case KoValue::kTypePoint3d: {
        double b[3];
        double s[3];
        (void)mBase.get(b[0], b[1], b[2]);
        (void)mStep.get(s[0], s[1], s[2]);
        value.set(b[0] + k * s[0], b[1] + k * s[1], b[2] + k * s[2]);
        return Tarn::eOk;
    }
    case KoValue::kTypeDate: {
        SystemTime date;
        if (!mBase.get(date))
            return Tarn::eInvalidInput;
        const bool ends = (mState & kMonthEnds) != 0;
        if (mTimeStep != 0 || (mMonthStep == 0 && mYearStep == 0)) {
            if (!kodb::addTicks(date, static_cast<std::int64_t>(k) * mTimeStep))
                return Tarn::eInvalidInput;
        } else {
            kodb::addMonths(date, k * mMonthStep, ends);
            kodb::addMonths(date, 12 * k * mYearStep, ends);
        }
        date.dayOfWeek = static_cast<std::uint16_t>(kodbDayOfWeek(date.day, date.month, date.year));
        value.set(date);
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

void KoValueSeries::complete(KoValue& value, bool fromSeed) const
{
    if (fromSeed || mSeeds.empty())
        return;
    const KoValue& pattern = mSeeds[static_cast<std::size_t>(mSeedCursor) % mSeeds.size()];
    const bool textSeries = !mPrefix.isEmpty() || !mSuffix.isEmpty();
    if (textSeries && (value.dataType() == KoValue::kTypeLong || value.dataType() == KoValue::kTypeDouble)) {
        KoString number;
        (void)KoFormatter::format(value, kTextNumberFormat, number);
        value.set(mPrefix.concat(number).concat(mSuffix).kwszPtr());
    } else if (!isText(value.dataType())) {
        (void)value.setUnitType(pattern.unitType());
        value.setFormat(pattern.getFormat());
    }
    carryMTextFormat(pattern, value);
}

// The MText codes in front of a seed's text go to the values computed from it: in front of a text that has none
// of its own, else into the value's format.
void KoValueSeries::carryMTextFormat(const KoValue& pattern, KoValue& value)
{
    if (!isText(pattern.dataType()))
        return;
    KoString leading;
    (void)KoFormatter::stripMTextFormatting(static_cast<const char16_t*>(pattern), nullptr, leading);
    if (leading.isEmpty())
        return;
    if (isText(value.dataType())) {
        const KoString text(static_cast<const char16_t*>(value));
        KoString own;
        (void)KoFormatter::stripMTextFormatting(text.kwszPtr(), nullptr, own);
        if (own.isEmpty())
            value.set(leading.concat(text).kwszPtr());
        return;
    }
    const KoString format =
        KoString(value.getFormat() ? value.getFormat() : u"").concat(kodbMakeMTextFormat(leading.kwszPtr()));
    value.setFormat(format.kwszPtr());
}

Tarn::ErrorStatus KoValueSeries::next(KoValue& value)
{
    const auto seeds = static_cast<std::int32_t>(mSeeds.size());
    if (seeds == 0)
        return Tarn::eInvalidInput;
    bool fromSeed = false;
    if (mHandedOut < seeds) {
        value = mSeeds[static_cast<std::size_t>(mHandedOut)];
        fromSeed = true;
    } else if (mState & kRepeat) {
        value = mSeeds[static_cast<std::size_t>(mHandedOut % seeds)];
        fromSeed = true;
    } else {
        const Tarn::ErrorStatus status = computed(mHandedOut - seeds + 1, value);
        if (status != Tarn::eOk)
            return status;
    }
    complete(value, fromSeed);
    mResults.emplace_back(KoValue(mSequence++), value);
    ++mHandedOut;
    mSeedCursor = (mSeedCursor + 1) % seeds;
    return Tarn::eOk;
}
