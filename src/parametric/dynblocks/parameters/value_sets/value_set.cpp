// Parameter value sets: legality, the nearest legal value, widening, listing and filing.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "foundation/basics/message.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_imp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Decides which distances or angles a block parameter may take, finds the nearest permitted one,
// and stores the restrictions. A set works either by a value list or by limits and an increment;
// the setters call each other to keep the two apart and to settle conflicting limits.
// closestLegalValue asks valueIsLegal first and then picks a search by the same order of
// precedence. Angular sets work in radians on a circle, so a minimum above the maximum means an
// arc through zero. The filing helpers bypass the setters and write the fields directly.
KORX_CONS_DEFINE_MEMBERS(KoDbBlockParamValueSet, KoRxObject)

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Tolerance for lengths and radians alike: numbers closer than this count as equal wherever it is
// used.
constexpr double kZero = 1e-6;

// The flags as they are filed.
constexpr std::uint32_t kFlagMinimum = 1;
constexpr std::uint32_t kFlagMaximum = 2;
constexpr std::uint32_t kFlagIncrement = 4;
constexpr std::uint32_t kFlagValueList = 8;
constexpr std::uint32_t kFlagReversed = 16;

bool isZero(double x)
{
    return std::fabs(x) < kZero;
}

// Takes the shorter way round the circle. In degrees, 350 and 10 are 340 apart directly but 10 +
// 360 - 350 = 20 across zero, so the result is 20. Both angles are expected within one turn.
double angularDistance(double a, double b)
{
    return std::min(std::fabs(a - b), std::fabs(std::min(a, b) + kTwoPi - std::max(a, b)));
}

// Reverses the direction of rotation: 90 degrees becomes 270, and mirroring again gives 90 back.
// Clockwise sets are mirrored so that the same counterclockwise arithmetic serves both directions.
double mirrored(double angle)
{
    return fixangle(kTwoPi - angle);
}

// Both filers store this one word; a minimum with an increment gives 1 + 4 = 5. The angular field
// is not part of it, so reading a set leaves that field as it was.
std::uint32_t packFlags(const KoDbImpBlockParamValueSet& imp)
{
    return (imp.useMinimum ? kFlagMinimum : 0) | (imp.useMaximum ? kFlagMaximum : 0) |
           (imp.useIncrement ? kFlagIncrement : 0) | (imp.useValueList ? kFlagValueList : 0) |
           (imp.angDir ? kFlagReversed : 0);
}

// Assigns the fields directly, because the setters would compare limits that have not been read
// yet and switch flags off. Bits other than these five are ignored.
void unpackFlags(KoDbImpBlockParamValueSet& imp, std::uint32_t flags)
{
    imp.useMinimum = (flags & kFlagMinimum) != 0;
    imp.useMaximum = (flags & kFlagMaximum) != 0;
    imp.useIncrement = (flags & kFlagIncrement) != 0;
    imp.useValueList = (flags & kFlagValueList) != 0;
    imp.angDir = (flags & kFlagReversed) != 0;
}

} // namespace

namespace kodb::dynblocks {

// Lists the angles start + k * step that lie on the arc from lo to hi, in the direction of travel.
// In degrees, start 0, step 30, lo 300 and hi 60 give 300, 330, 0, 30, 60. The result is empty for
// a step that is zero, negative or a whole number of turns.
std::vector<double> legalAngles(const KoDbBlockParamValueSet& set, double start, double step, double lo, double hi)
{
    std::vector<double> angles;
    const bool reversed = set.angDir();
    // The limits are mirrored but not swapped: a clockwise sweep from lo to hi becomes a
    // counterclockwise one from the mirrored lo to the mirrored hi.
    if (reversed) {
        start = mirrored(start);
        lo = mirrored(lo);
        hi = mirrored(hi);
    }
    if (step <= kZero)
        return angles;
    // Folding can turn a positive step into zero, as a full turn does. The second test is needed
    // because the loops below would never end with a zero step.
    const double t = fixangle(step);
    if (t <= kZero)
        return angles;
    double s = fixangle(start);
    lo = fixangle(lo);
    hi = fixangle(hi);
    if (s < lo)
        s += kTwoPi;
    // Walks back to the first step at or below lo, then moves one step forward if that landed
    // clearly outside. The tolerance keeps a step that misses lo only by rounding.
    while (s > lo)
        s -= t;
    if (s < lo - kZero)
        s += t;
    // An arc that passes zero, or whose ends coincide, gets its end one turn later so that s can
    // simply count upwards. With lo 300 and hi 60 degrees the loop runs to 420; coinciding ends
    // mean the full circle.
    if (lo > hi || isZero(hi - lo))
        hi += kTwoPi;
    for (; s <= hi + kZero; s += t) {
        const double angle = fixangle(s);
        angles.push_back(reversed ? mirrored(angle) : angle);
    }
    return angles;
}

// Turns the base and both limits by the same offset, so the whole pattern of steps rotates as one.
// A limit not in use falls back to 0 or a full turn.
std::vector<double> legalAnglesFrom(const KoDbBlockParamValueSet& set, double base, double offset)
{
    if (!set.angular() || !set.useIncrement() || set.increment() == 0.0)
        return {};
    const double lo = (set.useMinimum() ? set.minimum() : 0.0) + offset;
    const double hi = (set.useMaximum() ? set.maximum() : kTwoPi) + offset;
    return legalAngles(set, base + offset, set.increment(), lo, hi);
}

} // namespace kodb::dynblocks

KoDbBlockParamValueSet::KoDbBlockParamValueSet() : mImp(new KoDbImpBlockParamValueSet) {}

KoDbBlockParamValueSet::KoDbBlockParamValueSet(const KoDbBlockParamValueSet& other)
    : KoRxObject(), mImp(new KoDbImpBlockParamValueSet(*other.mImp))
{}

KoDbBlockParamValueSet& KoDbBlockParamValueSet::operator=(const KoDbBlockParamValueSet& other)
{
    if (this != &other)
        *mImp = *other.mImp;
    return *this;
}

KoDbBlockParamValueSet::~KoDbBlockParamValueSet()
{
    delete mImp;
}

// Legality

bool KoDbBlockParamValueSet::valueIsLegal(double value, double base) const
{
    const KoDbImpBlockParamValueSet& set = *mImp;
    // A list overrides all other restrictions. The base value is legal even when the list does not
    // contain it, and the comparison is exact.
    if (set.useValueList)
        return value == base || std::find(set.valueList.begin(), set.valueList.end(), value) != set.valueList.end();
    bool wraps = false;
    if (set.useMinimum && set.useMaximum) {
        if (set.angular) {
            // Equal angular limits leave no arc, so nothing is legal; the same goes for linear
            // limits in the wrong order further down.
            if (set.minimum == set.maximum)
                return false;
            // With a minimum of 300 and a maximum of 60 degrees, only values strictly between 60
            // and 300 are rejected. The plain limit test below must then be skipped, since it
            // would reject 330 for exceeding 60.
            wraps = set.minimum > set.maximum;
            if (wraps && value > set.maximum && value < set.minimum)
                return false;
        } else if (set.minimum > set.maximum) {
            return false;
        }
    }
    if (!wraps && ((set.useMinimum && set.minimum > value) || (set.useMaximum && set.maximum < value)))
        return false;
    // Steps are counted from the base, not from zero: with base 1 and increment 2, 5 leaves no
    // remainder and is legal, while 4 leaves 1. The zero test keeps fmod away from a zero divisor.
    if (set.useIncrement && set.increment != 0.0 && std::fmod(value - base, set.increment) != 0.0)
        return false;
    return value >= 0.0;
}

namespace {

double closestListValue(const KoDbImpBlockParamValueSet& set, double value, double base)
{
    // The base competes first, as it is legal too. Only a strictly smaller distance replaces the
    // best, so ties go to the earlier entry: value 3.5 with base 0 and list 2, 5 gives 2.
    const auto distance = [&](double x) { return set.angular ? angularDistance(x, value) : std::fabs(x - value); };
    double best = base;
    double bestDistance = distance(base);
    for (const double candidate : set.valueList)
        if (distance(candidate) < bestDistance) {
            best = candidate;
            bestDistance = distance(candidate);
        }
    return best;
}

// The step of b + k * increment nearest to the value, inside the limits that are in use wherever a step is.
double closestStep(const KoDbImpBlockParamValueSet& set, double value, double base)
{
    // Used as a divisor below, so it must not be zero; closestLegalValue checks this before
    // calling.
    const double increment = set.increment;
    // Below the minimum the answer is the first step not under it. With base 0, increment 3 and
    // minimum 4, q is 1.33 and the result 6. The floor is preferred when that step meets the
    // minimum within tolerance, otherwise rounding could push the result a whole step too far.
    if (set.useMinimum && value < set.minimum) {
        const double q = (set.minimum - base) / increment;
        const double k =
            std::fabs(base + increment * std::floor(q) - set.minimum) < kZero ? std::floor(q) : std::ceil(q);
        return base + increment * k;
    }
    // The mirror image for the maximum: with base 0, increment 3 and maximum 10, q is 3.33 and the
    // last step inside is 9.
    if (set.useMaximum && value > set.maximum) {
        const double q = (set.maximum - base) / increment;
        const double k =
            std::fabs(base + increment * std::ceil(q) - set.maximum) < kZero ? std::ceil(q) : std::floor(q);
        return base + increment * k;
    }
    const double d = value - base;
    // The two steps around the value. With base 1, increment 3 and value 6 they are 4 and 7, and 7
    // is nearer.
    double low = base + increment * std::floor(d / increment);
    double high = base + increment * std::ceil(d / increment);
    // A value practically on the base must yield the base; rounding would otherwise put one of the
    // neighbours a full step away.
    if (std::fabs(d) < kZero)
        low = high = base;
    const double nearer = value - low > high - value ? high : low;
    const bool lowTooSmall = set.useMinimum && set.minimum > low;
    const bool highTooLarge = set.useMaximum && high > set.maximum;
    // A neighbour outside its limit gives way to the other, even if it is nearer: in the example
    // above a maximum of 6.5 rules out 7 and gives 4. When both are outside, the nearer one is
    // returned.
    if (lowTooSmall && !highTooLarge)
        return high;
    if (highTooLarge && !lowTooSmall)
        return low;
    return nearer;
}

double closestStepAngle(const KoDbBlockParamValueSet& owner, const KoDbImpBlockParamValueSet& set, double value,
                        double base)
{
    // legalAngles already applies the limits and the direction, so only the distance is left to
    // compare. Unused limits open the range to the full circle.
    const std::vector<double> angles = kodb::dynblocks::legalAngles(
        owner, base, set.increment, set.useMinimum ? set.minimum : 0.0, set.useMaximum ? set.maximum : kTwoPi);
    double result = 0.0;
    double bestDistance = 0.0;
    // The first angle seeds the search, and later ones must be strictly nearer to replace it. With
    // no angles at all the result stays 0.
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const double distance = angularDistance(angles[i], value);
        if (i == 0 || distance < bestDistance) {
            result = angles[i];
            bestDistance = distance;
        }
    }
    return result;
}

double nearerLimit(const KoDbImpBlockParamValueSet& set, double value)
{
    // A tie goes to the maximum.
    return angularDistance(set.minimum, value) < angularDistance(set.maximum, value) ? set.minimum : set.maximum;
}

} // namespace

double KoDbBlockParamValueSet::closestLegalValue(double value, double base) const
{
    if (valueIsLegal(value, base))
        return value;
    // The order matters: a list excludes the rest, and an increment search handles the limits
    // itself. Plain clamping is left for sets without either.
    const KoDbImpBlockParamValueSet& set = *mImp;
    if (set.useValueList)
        return closestListValue(set, value, base);
    if (set.useIncrement && set.increment != 0.0)
        return set.angular ? closestStepAngle(*this, set, value, base) : closestStep(set, value, base);
    if (set.useMinimum && set.useMaximum) {
        if (set.angular) {
            // For limits in ascending order the outside lies beyond either end; for an arc through
            // zero it is the gap between maximum and minimum.
            const bool outside = set.minimum <= set.maximum ? value < set.minimum || value > set.maximum
                                                            : value > set.maximum && value < set.minimum;
            if (outside)
                return nearerLimit(set, value);
        } else {
            if (value < set.minimum)
                return set.minimum;
            if (value > set.maximum)
                return set.maximum;
        }
    } else if (set.useMinimum && set.minimum > value) {
        return set.minimum;
    } else if (set.useMaximum && set.maximum < value) {
        return set.maximum;
    }
    // Reached when no limit has moved the value; negative values are still not legal, so they
    // become 0.
    return value < 0.0 ? 0.0 : value;
}

// The setters keep the kinds of restriction apart and the limits in order.

bool KoDbBlockParamValueSet::angular() const
{
    return mImp->angular;
}

// Changes only the flag and does not convert stored numbers. Call it before setting limits or the
// increment, since those setters fold their argument into one turn only when the flag is set.
void KoDbBlockParamValueSet::setAngular(bool angular)
{
    mImp->angular = angular;
}

bool KoDbBlockParamValueSet::angDir() const
{
    return mImp->angDir;
}

void KoDbBlockParamValueSet::setAngDir(bool clockwise)
{
    mImp->angDir = clockwise;
}

bool KoDbBlockParamValueSet::useMinimum() const
{
    return mImp->useMinimum;
}

void KoDbBlockParamValueSet::setUseMinimum(bool use)
{
    KoDbImpBlockParamValueSet& set = *mImp;
    // setMinimum calls back into this method with its default use argument, which has to be true
    // for the recursion to end. Sets with a list in use are exempt, so that setUseValueList can
    // really switch the minimum off.
    if (!use && !set.angular && !set.useValueList) {
        // A distance is never negative: its minimum stays, at 0.
        setMinimum(0.0);
        return;
    }
    set.useMinimum = use;
    // The limit being switched on wins. With a maximum of 5 in use, setMinimum(8) turns the
    // maximum off, while an excess within tolerance just snaps the minimum onto it. Angular limits
    // conflict only when equal, since a minimum above the maximum is a valid arc.
    if (set.useMinimum && set.useMaximum) {
        if (set.angular) {
            if (set.minimum == set.maximum)
                setUseMaximum(false);
        } else if (set.minimum > set.maximum) {
            if (set.minimum - set.maximum < kZero)
                set.minimum = set.maximum;
            else
                setUseMaximum(false);
        }
    }
    if (use)
        setUseValueList(false);
}

double KoDbBlockParamValueSet::minimum() const
{
    return mImp->minimum;
}

void KoDbBlockParamValueSet::setMinimum(double value, bool use)
{
    // Angles are folded into one turn; a negative distance is refused, and then the use flag stays
    // unchanged as well.
    if (mImp->angular)
        value = fixangle(value);
    else if (value < 0.0)
        return;
    // The number is stored before the flag is handled, because setUseMinimum compares it with the
    // maximum.
    mImp->minimum = value;
    setUseMinimum(use);
}

bool KoDbBlockParamValueSet::useMaximum() const
{
    return mImp->useMaximum;
}

void KoDbBlockParamValueSet::setUseMaximum(bool use)
{
    KoDbImpBlockParamValueSet& set = *mImp;
    set.useMaximum = use;
    // Here the maximum wins. A linear minimum cannot be switched off, so it drops to 0 instead:
    // setting a maximum of 3 against a minimum of 5 leaves the range 0 to 3.
    if (set.useMinimum && set.useMaximum) {
        if (set.angular) {
            if (set.minimum == set.maximum)
                setUseMinimum(false);
        } else if (set.minimum > set.maximum) {
            if (set.minimum - set.maximum < kZero)
                set.maximum = set.minimum;
            else
                setMinimum(0.0);
        }
    }
    if (use)
        setUseValueList(false);
}

double KoDbBlockParamValueSet::maximum() const
{
    return mImp->maximum;
}

void KoDbBlockParamValueSet::setMaximum(double value, bool use)
{
    if (mImp->angular) {
        // One full turn stays a full turn rather than becoming 0.
        const double normalized = fixangle(value);
        mImp->maximum = !isZero(value) && isZero(normalized) ? kTwoPi : normalized;
    } else {
        if (value < 0.0)
            return;
        mImp->maximum = value;
    }
    setUseMaximum(use);
}

bool KoDbBlockParamValueSet::useIncrement() const
{
    return mImp->useIncrement;
}

void KoDbBlockParamValueSet::setUseIncrement(bool use)
{
    mImp->useIncrement = use;
    if (use)
        setUseValueList(false);
}

double KoDbBlockParamValueSet::increment() const
{
    return mImp->increment;
}

void KoDbBlockParamValueSet::setIncrement(double value, bool use)
{
    if (mImp->angular)
        value = fixangle(value);
    // Tested after folding, so an angular increment of a full turn is refused like zero. A refused
    // value leaves both the old increment and the flag in place.
    if (value <= 0.0)
        return;
    mImp->increment = value;
    setUseIncrement(use);
}

bool KoDbBlockParamValueSet::useValueList() const
{
    return mImp->useValueList;
}

void KoDbBlockParamValueSet::setUseValueList(bool use)
{
    // Must be set before the calls below: setUseMinimum(false) clears a linear minimum only while
    // a list is in use. Those calls pass false and therefore never switch the list off again.
    mImp->useValueList = use;
    if (use) {
        setUseIncrement(false);
        setUseMinimum(false);
        setUseMaximum(false);
    }
}

KoArray<double> KoDbBlockParamValueSet::valueList() const
{
    KoArray<double> values;
    for (const double value : mImp->valueList)
        values.append(value);
    return values;
}

void KoDbBlockParamValueSet::setValueList(const KoArray<double>& values, bool use)
{
    // Replaces the stored list even if use is false, keeping the order and any duplicates.
    mImp->valueList.assign(values.asArrayPtr(), values.asArrayPtr() + values.length());
    setUseValueList(use);
}

// Widening, so that a definition value stays legal

void KoDbBlockParamValueSet::updateValue(double value)
{
    KoDbImpBlockParamValueSet& set = *mImp;
    // A linear set just moves the limit that the value breaks: limits 2 to 8 become 2 to 10 for a
    // value of 10. List and increment are not adjusted.
    if (!set.angular) {
        if (set.useMinimum && set.minimum > value)
            set.minimum = value;
        if (set.useMaximum && set.maximum < value)
            set.maximum = value;
        return;
    }
    double v = value;
    double lo = set.minimum;
    double hi = set.maximum;
    // Only the local copies are mirrored for comparing. The setters further down receive the
    // original value, because the stored limits are not mirrored.
    if (set.angDir) {
        v = mirrored(v);
        lo = mirrored(lo);
        hi = mirrored(hi);
        if (isZero(hi - lo) || isZero(hi))
            hi += kTwoPi;
    }
    // With one limit in use, the other is set too. In degrees, minimum 90 and value 45 give
    // maximum 45, an arc through zero; for value 120 the maximum becomes a full turn. The next
    // branch does the same for a lone maximum.
    if (set.useMinimum && !set.useMaximum) {
        setMaximum(lo > v ? value : kTwoPi);
        return;
    }
    if (set.useMaximum && !set.useMinimum) {
        setMinimum(v > hi ? value : 0.0);
        return;
    }
    if (!set.useMinimum || !set.useMaximum)
        return;
    // A full circle has no room to widen, and limits that both equal the value are left alone.
    if ((lo == 0.0 && hi == kTwoPi) || (lo == v && hi == v))
        return;
    // Rotates everything so that the lower limit lands on zero, which turns the arc into a plain
    // interval. In degrees, limits 300 and 60 shift to 0 and 120; value 350 shifts to 50 and is
    // inside, value 100 shifts to 160 and is not.
    const double offset = (lo > std::numbers::pi ? kTwoPi : 0.0) - lo;
    const double shiftedValue = fixangle(offset + v);
    const double shiftedLow = fixangle(offset + lo);
    const double shiftedHigh = fixangle(offset + hi);
    if (shiftedValue >= std::min(shiftedLow, shiftedHigh) && shiftedValue <= std::max(shiftedLow, shiftedHigh))
        return;
    const auto direction = [](double angle) {
        KoGeVector3d vector = KoGeVector3d::kXAxis;
        vector.rotateBy(angle, KoGeVector3d::kZAxis);
        return vector;
    };
    // Comparing directions instead of numbers makes angles on both sides of zero come out close
    // together. The nearer limit moves to the value: for limits 300 and 60 degrees and value 100,
    // the maximum is 40 away and becomes 100. A tie moves the maximum.
    const KoGeVector3d toValue = direction(v);
    const KoGeVector3d toLow = direction(lo);
    const KoGeVector3d toHigh = direction(hi);
    if (toHigh.angleTo(toValue) > toLow.angleTo(toValue))
        setMinimum(value);
    else
        setMaximum(value);
}

KoArray<double> KoDbBlockParamValueSet::sortedValueListIncluding(double value) const
{
    std::vector<double> values = mImp->valueList;
    // Entries within tolerance of the value are dropped first, so it appears once: 5, 1 with value
    // 3 gives 1, 3, 5. If the list is not in use, it is returned as stored, unsorted and without
    // the value. The set itself is not changed.
    if (mImp->useValueList) {
        std::erase_if(values, [&](double x) { return std::fabs(x - value) < kZero; });
        values.push_back(value);
        std::sort(values.begin(), values.end());
    }
    KoArray<double> result;
    for (const double x : values)
        result.append(x);
    return result;
}

void KoDbBlockParamValueSet::list(const char16_t* label, const char16_t* minimumFormat, const char16_t* maximumFormat,
                                  const char16_t* incrementFormat) const
{
    const KoDbImpBlockParamValueSet& set = *mImp;
    const kodb::MessageId kind = set.useIncrement   ? kodb::msg::valueSetListIncrement
                                 : set.useValueList ? kodb::msg::valueSetListList
                                                    : kodb::msg::valueSetListOther;
    // The label format receives the text for the kind of set, and the other formats one double
    // each. A null format suppresses its line, as does a limit or increment not in use.
    if (label)
        (void)koutPrintf(label, kodb::messageText(kind));
    if (set.useMinimum && minimumFormat)
        (void)koutPrintf(minimumFormat, set.minimum);
    if (set.useMaximum && maximumFormat)
        (void)koutPrintf(maximumFormat, set.maximum);
    if (set.useIncrement && incrementFormat)
        (void)koutPrintf(incrementFormat, set.increment);
}

// Filing

Tarn::ErrorStatus KoDbBlockParamValueSet::zsfOutFieldsHelper(KoDbZsfFiler* filer) const
{
    // The fields carry no codes, so their order is the format: flags, minimum, maximum, increment,
    // count, values. zsfInFieldsHelper has to read in exactly this order and with these widths.
    const KoDbImpBlockParamValueSet& set = *mImp;
    (void)filer->writeUInt32(packFlags(set));
    (void)filer->writeDouble(set.minimum);
    (void)filer->writeDouble(set.maximum);
    (void)filer->writeDouble(set.increment);
    (void)filer->writeUInt16(static_cast<std::uint16_t>(set.valueList.size()));
    for (const double value : set.valueList)
        (void)filer->writeDouble(value);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockParamValueSet::zsfInFieldsHelper(KoDbZsfFiler* filer)
{
    KoDbImpBlockParamValueSet& set = *mImp;
    // Starts from the current flags, so a read that leaves the variable untouched keeps the
    // present restrictions.
    std::uint32_t flags = packFlags(set);
    (void)filer->readUInt32(&flags);
    unpackFlags(set, flags);
    (void)filer->readDouble(&set.minimum);
    (void)filer->readDouble(&set.maximum);
    (void)filer->readDouble(&set.increment);
    std::uint16_t count = 0;
    (void)filer->readUInt16(&count);
    set.valueList.clear();
    // The filer status ends the loop once reading has failed, instead of filling the list up to
    // the count.
    for (std::uint16_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        double value = 0.0;
        (void)filer->readDouble(&value);
        set.valueList.push_back(value);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockParamValueSet::ztxOutFieldsHelper(KoDbZtxFiler* filer, std::int16_t flagsCode,
                                                             std::int16_t minimumCode, std::int16_t maximumCode,
                                                             std::int16_t incrementCode, std::int16_t countCode,
                                                             std::int16_t valueCode) const
{
    // The caller supplies the group codes. The count must directly precede its values, because the
    // reader takes that many items right after it.
    const KoDbImpBlockParamValueSet& set = *mImp;
    (void)filer->writeInt32(flagsCode, static_cast<std::int32_t>(packFlags(set)));
    (void)filer->writeDouble(minimumCode, set.minimum);
    (void)filer->writeDouble(maximumCode, set.maximum);
    (void)filer->writeDouble(incrementCode, set.increment);
    (void)filer->writeInt16(countCode, static_cast<std::int16_t>(set.valueList.size()));
    for (const double value : set.valueList)
        (void)filer->writeDouble(valueCode, value);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockParamValueSet::ztxInFieldsHelper(KoDbZtxFiler* filer, std::int16_t flagsCode,
                                                            std::int16_t minimumCode, std::int16_t maximumCode,
                                                            std::int16_t incrementCode, std::int16_t countCode,
                                                            std::int16_t valueCode)
{
    KoDbImpBlockParamValueSet& set = *mImp;
    resbuf item{};
    // Items are recognised by code, so flags, limits and increment may come in any order or be
    // absent; absent ones keep their current values.
    while (!filer->atEndOfObject()) {
        // The end of the record, or the marker of the next class, ends the set as well.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype == flagsCode) {
            unpackFlags(set, static_cast<std::uint32_t>(item.resval.rlong));
        } else if (item.restype == minimumCode) {
            set.minimum = item.resval.rreal;
        } else if (item.restype == maximumCode) {
            set.maximum = item.resval.rreal;
        } else if (item.restype == incrementCode) {
            set.increment = item.resval.rreal;
        } else if (item.restype == countCode) {
            // Saved before the loop, as reading the values overwrites item.
            const int count = item.resval.rint;
            // Collected separately so that a broken sequence leaves the old list intact. Fields
            // read before it have already been changed by then.
            std::vector<double> values;
            for (int i = 0; i < count; ++i) {
                if (filer->readResBuf(&item) != Tarn::eOk)
                    return Tarn::eInvalidResBuf;
                // An item with another code means fewer values than announced. It is pushed back
                // so that the next reader sees it.
                if (item.restype != valueCode) {
                    (void)filer->pushBackItem();
                    return Tarn::eBadZtxSequence;
                }
                values.push_back(item.resval.rreal);
            }
            // Catches a negative count, for which the loop above does not run at all.
            if (count < 0 || static_cast<int>(values.size()) != count)
                return Tarn::eBadZtxSequence;
            set.valueList = std::move(values);
        } else {
            (void)filer->pushBackItem();
            break;
        }
    }
    // Whatever ended the loop, the filer's own status decides the result, and any failure is
    // reported as eInvalidResBuf.
    return filer->filerStatus() == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidResBuf;
}
