// Lookup intervals and ranges: sets of numbers that the cells of a lookup table hold as text.

#include <kodb/parametric/dynblocks/lookup_table.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using Interval = KoDbLookupInterval;

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kPlusInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kLongestRangeText = 256;

// The sentinels stand for the infinities wherever ends are compared: a low end of (,0] lies below 0.
double lowValue(const Interval& interval)
{
    return interval.IsBoundedBelow() ? interval.Low() : kMinusInfinity;
}

double highValue(const Interval& interval)
{
    return interval.IsBoundedAbove() ? interval.High() : kPlusInfinity;
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::u16string trimmed(std::u16string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}

double parseNumber(Interval::NumberParser parse, const std::u16string& text)
{
    const KoString value(text.c_str());
    return parse ? parse(value) : Interval::doubleFromString(value);
}

void appendNumber(KoString& text, double value, const char16_t* format)
{
    KoString number;
    if (format)
        number.format(format, value);
    else
        Interval::doubleToString(value, number);
    text.append(number);
}

} // namespace

// Intervals

KoDbLookupInterval::KoDbLookupInterval() : mClosedBelow(true), mClosedAbove(true) {}

void KoDbLookupInterval::Set(double low, double high, bool closedBelow, bool closedAbove)
{
    mLow = low;
    mHigh = high;
    mClosedBelow = closedBelow && low != kUnboundedBelow;
    mClosedAbove = closedAbove && high != kUnboundedAbove;
    if (lowValue(*this) > highValue(*this))
        SetEmpty();
    else if (low == high && !(closedBelow && closedAbove))
        SetEmpty();
}

void KoDbLookupInterval::SetEmpty()
{
    mLow = kUnboundedAbove;
    mHigh = kUnboundedBelow;
    mClosedBelow = true;
    mClosedAbove = true;
}

void KoDbLookupInterval::SetUnbounded()
{
    Set(kUnboundedBelow, kUnboundedAbove, false, false);
}

double KoDbLookupInterval::Low() const
{
    return mLow;
}

double KoDbLookupInterval::High() const
{
    return mHigh;
}

bool KoDbLookupInterval::IsClosedBelow() const
{
    return mClosedBelow;
}

bool KoDbLookupInterval::IsClosedAbove() const
{
    return mClosedAbove;
}

bool KoDbLookupInterval::IsEmpty() const
{
    return mLow == kUnboundedAbove && mHigh == kUnboundedBelow;
}

bool KoDbLookupInterval::IsBoundedBelow() const
{
    return mLow != kUnboundedBelow;
}

bool KoDbLookupInterval::IsBoundedAbove() const
{
    return mHigh != kUnboundedAbove;
}

bool KoDbLookupInterval::IsUnbounded() const
{
    return !IsBoundedBelow() && !IsBoundedAbove();
}

bool KoDbLookupInterval::IsSingleton() const
{
    return mLow == mHigh && IsBoundedBelow() && IsBoundedAbove() && mClosedBelow && mClosedAbove;
}

bool KoDbLookupInterval::operator<(const KoDbLookupInterval& other) const
{
    if (lowValue(*this) != lowValue(other))
        return lowValue(*this) < lowValue(other);
    return highValue(*this) < highValue(other);
}

bool KoDbLookupInterval::IsEqualTo(const KoDbLookupInterval& other, double tolerance) const
{
    if (mClosedBelow != other.mClosedBelow || mClosedAbove != other.mClosedAbove)
        return false;
    if (IsBoundedBelow() != other.IsBoundedBelow() || IsBoundedAbove() != other.IsBoundedAbove())
        return false;
    if (IsBoundedBelow() && std::fabs(mLow - other.mLow) > tolerance)
        return false;
    return !IsBoundedAbove() || std::fabs(mHigh - other.mHigh) <= tolerance;
}

bool KoDbLookupInterval::IsContainedBy(const KoDbLookupInterval& other, double tolerance) const
{
    if (other.IsBoundedBelow()) {
        if (!IsBoundedBelow())
            return false;
        if (other.mClosedBelow) {
            if (mLow < other.mLow - tolerance)
                return false;
        } else if (mLow < other.mLow + (mClosedBelow ? tolerance : 0.0)) {
            return false;
        }
    }
    if (!other.IsBoundedAbove())
        return true;
    if (!IsBoundedAbove())
        return false;
    if (other.mClosedAbove)
        return mHigh <= other.mHigh + tolerance;
    return mHigh <= other.mHigh - (mClosedAbove ? tolerance : 0.0);
}

bool KoDbLookupInterval::Contains(const KoDbLookupInterval& other, double tolerance) const
{
    return other.IsContainedBy(*this, tolerance);
}

bool KoDbLookupInterval::Contains(double value, double tolerance) const
{
    if (IsEmpty())
        return false;
    if (IsUnbounded())
        return true;
    const bool aboveLow = !IsBoundedBelow() || value > mLow - (mClosedBelow ? tolerance : 0.0);
    const bool belowHigh = !IsBoundedAbove() || value < mHigh + (mClosedAbove ? tolerance : 0.0);
    return aboveLow && belowHigh;
}

KoDbLookupInterval KoDbLookupInterval::Intersect(const KoDbLookupInterval& other, double tolerance) const
{
    KoDbLookupInterval result;
    if (IsEmpty() || other.IsEmpty())
        return result;
    if (IsUnbounded())
        return other;
    if (other.IsUnbounded())
        return *this;

    double high = kUnboundedAbove;
    bool closedAbove = false;
    if (IsBoundedAbove() && other.IsBoundedAbove()) {
        if (mClosedAbove == other.mClosedAbove) {
            high = std::min(mHigh, other.mHigh);
            closedAbove = mClosedAbove;
        } else {
            const double closed = mClosedAbove ? mHigh : other.mHigh;
            const double open = mClosedAbove ? other.mHigh : mHigh;
            high = closed >= open ? open : closed;
            closedAbove = closed < open && closed < open - tolerance;
        }
    } else if (IsBoundedAbove() || other.IsBoundedAbove()) {
        const KoDbLookupInterval& bounded = IsBoundedAbove() ? *this : other;
        high = bounded.mHigh;
        closedAbove = bounded.mClosedAbove;
    }

    double low = kUnboundedBelow;
    bool closedBelow = false;
    if (IsBoundedBelow() && other.IsBoundedBelow()) {
        if (mClosedBelow == other.mClosedBelow) {
            low = std::max(mLow, other.mLow);
            closedBelow = mClosedBelow;
        } else {
            const double closed = mClosedBelow ? mLow : other.mLow;
            const double open = mClosedBelow ? other.mLow : mLow;
            low = open >= closed ? open : closed;
            closedBelow = open < closed && closed > open + tolerance;
        }
    } else if (IsBoundedBelow() || other.IsBoundedBelow()) {
        const KoDbLookupInterval& bounded = IsBoundedBelow() ? *this : other;
        low = bounded.mLow;
        closedBelow = bounded.mClosedBelow;
    }

    const bool allBounded = IsBoundedBelow() && IsBoundedAbove() && other.IsBoundedBelow() && other.IsBoundedAbove();
    if (allBounded && low > high - tolerance)
        return result;
    if (low != kUnboundedBelow && high != kUnboundedAbove && std::fabs(low - high) <= tolerance) {
        if (closedBelow && closedAbove)
            result.Set(high, high, true, true);
        return result;
    }
    result.Set(low, high, closedBelow, closedAbove);
    return result;
}

KoDbLookupInterval KoDbLookupInterval::Cover(const KoDbLookupInterval& other, double) const
{
    if (IsEmpty() || other.IsUnbounded())
        return other;
    if (IsUnbounded() || other.IsEmpty())
        return *this;
    double high = kUnboundedAbove;
    bool closedAbove = false;
    if (IsBoundedAbove() && other.IsBoundedAbove()) {
        if (mHigh == other.mHigh) {
            high = mHigh;
            closedAbove = mClosedAbove || other.mClosedAbove;
        } else {
            const KoDbLookupInterval& larger = mHigh > other.mHigh ? *this : other;
            high = larger.mHigh;
            closedAbove = larger.mClosedAbove;
        }
    }
    double low = kUnboundedBelow;
    bool closedBelow = false;
    if (IsBoundedBelow() && other.IsBoundedBelow()) {
        if (mLow == other.mLow) {
            low = mLow;
            closedBelow = mClosedBelow || other.mClosedBelow;
        } else {
            const KoDbLookupInterval& smaller = mLow < other.mLow ? *this : other;
            low = smaller.mLow;
            closedBelow = smaller.mClosedBelow;
        }
    }
    KoDbLookupInterval result;
    result.Set(low, high, closedBelow, closedAbove);
    return result;
}

void KoDbLookupInterval::ToString(KoString& text, const char16_t* format) const
{
    text.setEmpty();
    if (IsEmpty())
        return;
    if (IsUnbounded()) {
        text = u"--";
        return;
    }
    if (IsSingleton()) {
        appendNumber(text, mLow, format);
        return;
    }
    text.append(IsBoundedBelow() && mClosedBelow ? u'[' : u'(');
    if (IsBoundedBelow())
        appendNumber(text, mLow, format);
    text.append(u',');
    if (IsBoundedAbove())
        appendNumber(text, mHigh, format);
    text.append(IsBoundedAbove() && mClosedAbove ? u']' : u')');
}

bool KoDbLookupInterval::FromString(const KoString& source, NumberParser parse, KoString* rest)
{
    const std::u16string text = trimmed(source.kwszPtr());
    if (text.empty()) {
        SetEmpty();
        return true;
    }
    if (text == u"--") {
        SetUnbounded();
        return true;
    }
    if (text[0] == u']' || text[0] == u')')
        return false;
    if (text[0] == u'[' || text[0] == u'(') {
        const std::size_t comma = text.find(u',');
        const std::size_t square = text.find(u']');
        const std::size_t round = text.find(u')');
        const bool closedAbove = square != std::u16string::npos && (round == std::u16string::npos || round > square);
        const std::size_t close = closedAbove ? square : round;
        if (close == std::u16string::npos || close < 3 || comma == std::u16string::npos || comma < 1 || comma > close)
            return false;
        const std::u16string lowText = trimmed(std::u16string_view(text).substr(1, comma - 1));
        const std::u16string highText = trimmed(std::u16string_view(text).substr(comma + 1, close - comma - 1));
        double low = kUnboundedBelow;
        double high = kUnboundedAbove;
        if (!lowText.empty() && std::isnan(low = parseNumber(parse, lowText)))
            return false;
        if (!highText.empty() && std::isnan(high = parseNumber(parse, highText)))
            return false;
        const bool closedBelow = text[0] == u'[' && !lowText.empty();
        if ((lowText.empty() ? kMinusInfinity : low) > (highText.empty() ? kPlusInfinity : high))
            return false;
        Set(low, high, closedBelow, closedAbove && !highText.empty());
        if (rest)
            *rest = KoString(text.substr(close + 1).c_str());
        return true;
    }
    const std::size_t end = text.find_first_of(u",[(");
    const double value = parseNumber(parse, trimmed(std::u16string_view(text).substr(0, end)));
    if (std::isnan(value))
        return false;
    Set(value, value, true, true);
    if (rest)
        *rest = end == std::u16string::npos ? KoString() : KoString(text.substr(end).c_str());
    return true;
}

void KoDbLookupInterval::doubleToString(double value, KoString& text)
{
    // The C library's shortest form: 1 prints as 1, not with a fixed count of digits.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.18g", value);
    text = buffer;
}

double KoDbLookupInterval::doubleFromString(const KoString& text)
{
    if (text.isEmpty())
        return 0.0;
    return std::strtod(text.kszPtr(), nullptr);
}

// Ranges

KoDbLookupRange::KoDbLookupRange() = default;

void KoDbLookupRange::SetEmpty()
{
    mIntervals.setLogicalLength(0);
}

void KoDbLookupRange::SetUnbounded()
{
    SetEmpty();
    KoDbLookupInterval all;
    all.SetUnbounded();
    mIntervals.append(all);
}

void KoDbLookupRange::SetToSingleNumber(double value)
{
    SetEmpty();
    KoDbLookupInterval single;
    single.Set(value, value, true, true);
    mIntervals.append(single);
}

bool KoDbLookupRange::IsEmpty() const
{
    return mIntervals.length() == 0;
}

bool KoDbLookupRange::IsUnbounded() const
{
    return mIntervals.length() == 1 && mIntervals[0].IsUnbounded();
}

bool KoDbLookupRange::IsSingleNumber() const
{
    return mIntervals.length() == 1 && mIntervals[0].IsSingleton();
}

bool KoDbLookupRange::Contains(double value) const
{
    if (IsEmpty())
        return false;
    if (IsUnbounded())
        return true;
    for (int i = 0; i < mIntervals.length(); ++i)
        if (mIntervals[i].Contains(value, mTolerance))
            return true;
    return false;
}

bool KoDbLookupRange::ArbitraryMember(double& value) const
{
    if (IsEmpty())
        return false;
    if (IsUnbounded()) {
        value = 0.0;
        return true;
    }
    const KoDbLookupInterval& first = mIntervals[0];
    value = first.IsBoundedAbove() ? first.High() : first.Low();
    return true;
}

bool KoDbLookupRange::operator<=(const KoDbLookupRange& other) const
{
    if (mTolerance != other.mTolerance)
        return false;
    if (IsEmpty())
        return true;
    if (other.IsEmpty())
        return false;
    if (other.IsUnbounded())
        return true;
    if (IsUnbounded())
        return false;
    int j = 0;
    for (int i = 0; i < mIntervals.length(); ++i) {
        while (j < other.mIntervals.length() && !mIntervals[i].IsContainedBy(other.mIntervals[j], mTolerance))
            ++j;
        if (j == other.mIntervals.length())
            return false;
    }
    return true;
}

bool KoDbLookupRange::operator==(const KoDbLookupRange& other) const
{
    if (mTolerance != other.mTolerance)
        return false;
    if (IsEmpty())
        return other.IsEmpty();
    if (IsUnbounded())
        return other.IsUnbounded();
    if (mIntervals.length() != other.mIntervals.length())
        return false;
    for (int i = 0; i < mIntervals.length(); ++i)
        if (!mIntervals[i].IsEqualTo(other.mIntervals[i], mTolerance))
            return false;
    return true;
}

KoDbLookupRange KoDbLookupRange::operator*(const KoDbLookupRange& other) const
{
    KoDbLookupRange result;
    if (mTolerance != other.mTolerance)
        return result;
    if (*this <= other)
        return *this;
    if (other <= *this)
        return other;
    for (int i = 0; i < mIntervals.length(); ++i)
        for (int j = 0; j < other.mIntervals.length(); ++j) {
            const KoDbLookupInterval common = mIntervals[i].Intersect(other.mIntervals[j], mTolerance);
            if (!common.IsEmpty())
                result.mIntervals.append(common);
        }
    result.resolve();
    return result;
}

void KoDbLookupRange::ToString(KoString& text, const char16_t* format) const
{
    text.setEmpty();
    if (IsEmpty())
        return;
    if (IsUnbounded()) {
        text = u"--";
        return;
    }
    for (int i = 0; i < mIntervals.length(); ++i) {
        if (i > 0)
            text.append(u',');
        KoString part;
        mIntervals[i].ToString(part, format);
        text.append(part);
    }
}

bool KoDbLookupRange::FromString(const KoString& source, KoDbLookupInterval::NumberParser parse)
{
    if (source.length() > static_cast<std::int32_t>(kLongestRangeText))
        return false;
    std::u16string text = trimmed(source.kwszPtr());
    if (text.empty()) {
        SetEmpty();
        return true;
    }
    if (text == u"--") {
        SetUnbounded();
        return true;
    }
    KoArray<KoDbLookupInterval> read;
    while (!text.empty()) {
        if (isBlank(text[0]) || text[0] == u',') {
            text.erase(0, 1);
            continue;
        }
        KoDbLookupInterval interval;
        KoString rest;
        if (!interval.FromString(KoString(text.c_str()), parse, &rest))
            return false;
        read.append(interval);
        text = rest.kwszPtr();
    }
    mIntervals = read;
    resolve();
    return true;
}

const KoArray<KoDbLookupInterval>& KoDbLookupRange::intervals() const
{
    return mIntervals;
}

void KoDbLookupRange::resolve()
{
    std::vector<KoDbLookupInterval> list;
    for (int i = 0; i < mIntervals.length(); ++i) {
        if (mIntervals[i].IsEmpty())
            continue;
        if (mIntervals[i].IsUnbounded()) {
            SetUnbounded();
            return;
        }
        list.push_back(mIntervals[i]);
    }
    std::stable_sort(list.begin(), list.end());
    // One merge can make an interval overlap one that lay beyond its neighbour, so merging runs until none does.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t k = list.size(); k-- > 1;) {
            if (list[k - 1].Intersect(list[k], mTolerance).IsEmpty())
                continue;
            list[k - 1] = list[k - 1].Cover(list[k], mTolerance);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
            merged = true;
        }
    }
    mIntervals.setLogicalLength(0);
    for (const KoDbLookupInterval& interval : list)
        mIntervals.append(interval);
}
