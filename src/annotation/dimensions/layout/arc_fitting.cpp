// Fitting text and arrowheads on a dimension arc: the fit decision, the text on, beside or away from the arc, the
// arc drawn in pieces around the text and the arrowheads at its ends; the arcs that the arc kinds draw, and the
// angle functions they share.

#include "annotation/dimensions/layout/arc_fitting.h"
#include "annotation/dimensions/layout/gaps.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_imp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Fits text and arrowheads on a dimension arc by turning lengths into the angles they span at the
// arc's radius, so that room, gaps and arrow positions can be compared as angles. fitArc() drives
// the work: it decides what fits, places the text, finds where the text box cuts the arc, then
// draws the remaining pieces and the arrowheads. Its steps share the arrow fit, text fit, text
// anchor and arrow tips, and several of them change these for the next, so their order must be
// kept. Angles run counterclockwise, and a sweep may pass angle 0. The second half makes the arc
// entities, cuts them at breaks and builds the arc-length symbol from three points.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;

double angleOf(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return fixangle(std::atan2(q.y - p.y, q.x - p.x));
}

double xyDistance(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return std::hypot(q.x - p.x, q.y - p.y);
}

// The nearest point of the arc about c of radius r from a1 counterclockwise to a2.
KoGePoint3d closestPointOnArc(const KoGePoint3d& c, double r, double a1, double a2, const KoGePoint3d& p)
{
    const double a = angleOf(c, p);
    const double sweep = fixangle(a2 - a1);
    // A point whose direction falls in the sweep maps straight onto the arc; any other takes the
    // nearer end, and the start on a tie. For a unit arc from 0 to 90 degrees, the point (-5,0) is
    // 6 from the start and about 5.1 from the end, so the end is returned.
    if (fixangle(a - a1) <= sweep)
        return KoGePoint3d(c.x + r * std::cos(a), c.y + r * std::sin(a), c.z);
    const KoGePoint3d s(c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z);
    const KoGePoint3d e(c.x + r * std::cos(a2), c.y + r * std::sin(a2), c.z);
    return xyDistance(p, s) <= xyDistance(p, e) ? s : e;
}

} // namespace

// The angle functions

double kodbChordAngle(double length, double radius)
{
    // The result is the angle that a chord of this length spans on the circle: length 1 on radius
    // 1 gives 60 degrees. A negative length takes no room.
    if (length < 0.0)
        return 0.0;
    // On a radius near zero any length counts as half a turn, which also avoids the division by
    // zero below.
    if (radius < 0.0 || std::fabs(radius) < 1e-6)
        return kPi;
    // A chord longer than the diameter is cut to half a turn; asin() of a value above 1 would give
    // NaN.
    return 2.0 * std::asin(std::min(1.0, length / (2.0 * radius)));
}

std::int32_t kodbCompareFuzzy(double a, double b)
{
    // Values that are equal within tolerance give 0, otherwise the result is 1 or -1. Callers
    // compare two such results to tell on which side a value lies.
    if (fuzzeq(a, b))
        return 0;
    return a > b ? 1 : -1;
}

bool kodbAngleStrictlyBetween(double a, double s, double e)
{
    const double f = fixangle(s);
    double t = fixangle(e);
    // The end and the tested angle are both unrolled to lie at or after the start. For a sweep
    // from 350 to 10 degrees, 5 becomes 365 and lies before 370, so it is inside; 20 becomes 380
    // and is not. On a sweep that is not empty, an angle equal to either end gives 0 against 1 and
    // is rejected.
    while (t < f)
        t += kTwoPi;
    double x = fixangle(a);
    while (x < f)
        x += kTwoPi;
    return kodbCompareFuzzy(x, f) == kodbCompareFuzzy(t, x);
}

void kodbSortAnglesFrom(std::vector<double>& angles, double s, double e)
{
    // A sweep over angle 0 would sort in the wrong order as plain numbers. From 350 to 10 degrees,
    // the angles 5 and 355 are compared as 365 and 355, sorted to 355, 365, and brought back to
    // 355, 5. The input angles must already lie within one turn from 0.
    const bool wraps = s > e;
    if (wraps)
        for (double& a : angles)
            if (a < s)
                a += kTwoPi;
    std::stable_sort(angles.begin(), angles.end());
    if (wraps)
        for (double& a : angles)
            a = fixangle(a);
}

bool kodbPointInBox2d(const KoGePoint3d& p, const KoGePoint3d& lo, const KoGePoint3d& hi)
{
    const auto outside = [](double x, double l, double h) {
        const std::int32_t a = kodbCompareFuzzy(x, l);
        // A value is outside when it compares the same way, and not equal, to both bounds. The
        // bounds may therefore come in either order, which kodbCircleBoxCrossings() needs for
        // edges that run backwards, and a point on the border counts as inside.
        return a != 0 && a == kodbCompareFuzzy(x, h);
    };
    return !outside(p.x, lo.x, hi.x) && !outside(p.y, lo.y, hi.y);
}

std::int32_t kodbCircleBoxCrossings(const KoGePoint3d& lo, const KoGePoint3d& hi, const KoGePoint3d& centre, double r,
                                    double s1, double s2, std::vector<double>& angles, bool keepEnds)
{
    if (lo.isEqualTo(hi) || r < 1e-12)
        return 0;
    // The corners go round the box, so each one and the next form an edge.
    const KoGePoint3d corners[4] = {lo, KoGePoint3d(hi.x, lo.y, lo.z), hi, KoGePoint3d(lo.x, hi.y, lo.z)};
    std::vector<double> found;
    for (int k = 0; k < 4; ++k) {
        const KoGePoint3d& a = corners[k];
        const KoGePoint3d& b = corners[(k + 1) % 4];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double fx = a.x - centre.x;
        const double fy = a.y - centre.y;
        // Each edge is put into the circle's equation as a + t(b - a), which gives a quadratic in
        // t. An edge without length has no such equation and is skipped, and a negative
        // discriminant means that the circle misses the edge's line.
        const double qa = dx * dx + dy * dy;
        if (qa == 0.0)
            continue;
        const double qb = 2.0 * (fx * dx + fy * dy);
        const double qc = fx * fx + fy * fy - r * r;
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc < 0.0)
            continue;
        const double root = std::sqrt(disc);
        const KoGePoint3d p1(a.x + dx * (-qb - root) / (2.0 * qa), a.y + dy * (-qb - root) / (2.0 * qa), centre.z);
        const KoGePoint3d p2(a.x + dx * (-qb + root) / (2.0 * qa), a.y + dy * (-qb + root) / (2.0 * qa), centre.z);
        // A contact in one point is no crossing.
        if (p1.isEqualTo(p2))
            continue;
        for (const KoGePoint3d& p : {p1, p2}) {
            const KoGePoint3d ka(a.x, a.y, centre.z);
            const KoGePoint3d kb(b.x, b.y, centre.z);
            // The roots belong to the endless line through the edge, so points off the edge are
            // dropped, and so are hits on a corner. For a circle of radius 2 about the origin and
            // a box from (1,-1) to (3,1), the bottom edge has roots at x = 1.73 and -1.73; the
            // first lies on it and gives 330 degrees.
            if (!kodbPointInBox2d(p, a, b) || p.isEqualTo(ka) || p.isEqualTo(kb))
                continue;
            const double angle = angleOf(centre, p);
            if (kodbAngleStrictlyBetween(angle, s1, s2))
                found.push_back(angle);
        }
    }
    if (found.size() > 1)
        kodbSortAnglesFrom(found, s1, s2);
    // An end of the arc that lies in the box leaves a crossing without a partner. It is removed,
    // so that the caller can read the rest as pairs of entering and leaving. The list must be
    // sorted by now, since the last and first elements stand for the ends of the sweep.
    if (!keepEnds && !found.empty()) {
        const auto inBox = [&](double a) {
            return kodbPointInBox2d(KoGePoint3d(centre.x + r * std::cos(a), centre.y + r * std::sin(a), centre.z), lo,
                                    hi);
        };
        if (inBox(s2))
            found.pop_back();
        if (!found.empty() && inBox(s1))
            found.erase(found.begin());
    }
    // The crossings are added to what the caller's list already holds, and the count returned
    // covers just the new ones.
    angles.insert(angles.end(), found.begin(), found.end());
    return static_cast<std::int32_t>(found.size());
}

// The angular measurement

double KoDbDimArcBaseLayout::displayValue(double value) const
{
    // The value comes in the style's angular unit and goes out in radians, within one turn. A
    // tolerance of -0.5 degrees stays a small negative angle; wrapped directly, it would show as
    // nearly a full turn.
    const std::int32_t units = mStyle->dimaunit();
    if (units == 0 || units == 1)
        value *= 0.017453292519943295;
    else if (units == 2)
        value *= 0.015707963267948967;
    // A negative tolerance keeps its sign: it says on which side of the value the bound lies.
    return value < 0.0 ? -fixangle(-value) : fixangle(value);
}

// An angle does not change with a linear scale, so the measurement is left as it is.
void KoDbDimArcBaseLayout::applyLinearScale() {}

double KoDbDimArcBaseLayout::arcSymbolWidth() const
{
    // The sum is the room that drawArcSymbol() uses beside the text: an arc 1.6 text heights wide
    // and a space of 0.2. With a text height of 1 the box grows by 1.8.
    return isArcLength() && mArcSymbol == 0 ? 1.6 * mTextHeight + 0.2 * mTextHeight : 0.0;
}

double KoDbDimArcBaseLayout::arcSymbolHeight() const
{
    return isArcLength() && mArcSymbol == 1 ? 0.3 * mTextHeight : 0.0;
}

double KoDbDimArcBaseLayout::farthestDefiningPointDistance(const KoGePoint3d& p) const
{
    double d = std::max(xyDistance(p, mWorkPoint1), xyDistance(p, mWorkPoint2));
    // In the two-line kind all four work points define the legs. In the three-point kind the third
    // and fourth hold the vertex and the arc point, so they are left out.
    if (mKind == kTwoLineAngular)
        d = std::max({d, xyDistance(p, mWorkPoint3), xyDistance(p, mWorkPoint4)});
    return d;
}

// The fit decision

void KoDbDimArcBaseLayout::decideArcFit(double e1, double e2, double g, double span, double r)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // Text on an extension line takes no room on the arc. Text set into the line needs a gap on
    // either side as well.
    double text = textOverExtensionLine() ? 0.0 : kodbChordAngle(2.0 * mBoxHalfWidth, r);
    if (mTextInLine != 0)
        text += 2.0 * g;
    const double arrows = e1 + e2;
    mTextFit = kTextInside;
    mArrowFit = kArrowsInside;
    if (span > arrows + text)
        return;
    // From here on text and arrowheads do not fit together. These two flags tell whether each
    // would fit alone.
    const bool textFits = span > text;
    const bool arrowsFit = span > arrows;
    // Text forced inside, or a dimension line with both halves suppressed, skips the choice below
    // and keeps the text between the legs.
    if (!s.dimtix() && !(s.dimsd1() && s.dimsd2())) {
        switch (s.dimatfit()) {
        case 3:
            // The bigger of the two stays inside if it fits alone, otherwise the smaller. In a
            // span of 40 degrees, arrows of 30 and text of 20 move the text out, and arrows of 10
            // with text of 35 move the arrows out. Arrows of 10 with text of 50 move the text out.
            // When even the smaller needs the whole span, both go.
            if (std::min(text, arrows) >= span) {
                mTextFit = kTextOutside;
                mArrowFit = kArrowsOutside;
            } else if ((arrows > text && arrowsFit) || (arrows <= text && !textFits)) {
                mTextFit = kTextOutside;
            } else {
                mArrowFit = kArrowsOutside;
            }
            break;
        case 2:
            // The text leaves first, and the arrowheads follow if they do not fit even alone. Case
            // 1 is the same with the roles exchanged.
            mTextFit = kTextOutside;
            if (!arrowsFit)
                mArrowFit = kArrowsOutside;
            break;
        case 1:
            mArrowFit = kArrowsOutside;
            if (!textFits)
                mTextFit = kTextOutside;
            break;
        default:
            mTextFit = kTextOutside;
            mArrowFit = kArrowsOutside;
            break;
        }
        return;
    }
    mTextFit = kTextInside;
    // Arrowheads that do not fit are dropped when DIMSOXD asks for it, and otherwise stay inside
    // although they overfill the sweep. drawArcPieces() allows for that case.
    mArrowFit = s.dimsoxd() && !arrowsFit ? kArrowsSuppressed : kArrowsInside;
}

// The arc

void KoDbDimArcBaseLayout::fitArc(const KoGePoint3d& centre, double a1, double a2, double r)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    mArcCentre = centre;
    ArcAngles k;
    // A length spans a smaller angle on a larger circle, so each size is turned into an angle at
    // the arc's own radius.
    k.arrow = kodbChordAngle(mArrowSize, r);
    k.extent1 = kodbChordAngle(mArrowExtent1, r);
    k.extent2 = kodbChordAngle(mArrowExtent2, r);
    k.gap = kodbChordAngle(mGap, r);
    double span = fixangle(a2 - a1);
    // With legs that coincide, rounding can leave the difference a hair below zero, which
    // fixangle() would turn into almost a full circle.
    if ((mDimension.flags & KoDbImpDimension::kDynamic) && std::fabs(a2 - a1) < 1e-12)
        span = 0.0;
    // Text that the user placed may stand at another distance from the centre. A half width of 1
    // spans about 5.7 degrees at radius 10 but 2.9 at radius 20.
    const double textRadius = mTextAtUserPosition ? xyDistance(centre, mTextPosition) : r;
    k.halfText = kodbChordAngle(mBoxHalfWidth, textRadius);
    decideArcFit(k.extent1, k.extent2, k.gap, span, r);

    bool sd1 = s.dimsd1();
    bool sd2 = s.dimsd2();
    // A single suppressed half is ignored when the text does not stand between the halves. With
    // both suppressed the setting holds.
    if (!(sd1 && sd2) && ((!mTextAtUserPosition && mTextFit == kTextOutside) || textOverExtensionLine()))
        sd1 = sd2 = false;
    computeTextBox();
    const double middle = span / 2.0 + a1;
    // This is read before placeArcText(), which takes sd1 and sd2 by reference and may clear them.
    const bool both = sd1 && sd2;
    const double theta = placeArcText(centre, a1, a2, r, middle, k, sd1, sd2);
    mTextAnchor.z = centre.z;
    mTextAngleOffset = fixangle(theta - middle);
    // The box is computed again because the placement may have changed the text fit and has just
    // set the turn of the text.
    computeTextBox();
    if (both)
        return;

    // The tips must be set before textGapsOnArc(), which tests whether the text box covers them,
    // and the arrowheads are drawn at them later.
    mArrowTip1 = polarPoint(centre, a1, r);
    mArrowTip2 = polarPoint(centre, a2, r);
    std::vector<double> gaps;
    if (mTextInLine != 0 && !textOverExtensionLine() && mTextWidth != 0.0) {
        // textGapsOnArc() can overwrite mArrowFit, so the earlier decision is kept to go back to.
        const std::int32_t decided = mArrowFit;
        textGapsOnArc(centre, a1, a2, r, mTextAngleOffset, gaps, false);
        // Text beside the arc over an arrow tip calls the arrowheads in, but only where they have room: on a
        // sweep they overfill, the arc between them would run backwards round the whole circle.
        if (mArrowFit == kArrowsInside && decided != kArrowsInside && span <= k.extent1 + k.extent2)
            mArrowFit = decided;
    }
    // The first and last crossings are the edges of the text nearest the two ends. If either falls
    // in the stretch that an arrowhead occupies, both arrowheads move outside. A suppressed half
    // has no arrowhead to protect.
    if (mArrowFit == kArrowsInside && gaps.size() > 1) {
        // The text reaches into an arrowhead.
        const auto inFirst = [&](double a) { return kodbAngleStrictlyBetween(a, a1, a1 + k.extent1); };
        const auto inSecond = [&](double a) { return kodbAngleStrictlyBetween(a, a2 - k.extent2, a2); };
        if ((!sd1 && (inFirst(gaps.front()) || inFirst(gaps.back()))) ||
            (!sd2 && (inSecond(gaps.front()) || inSecond(gaps.back()))))
            mArrowFit = kArrowsOutside;
    }
    drawArcPieces(centre, a1, a2, r, k, gaps, sd1, sd2);
    drawArcArrowheads(a1, a2, k, sd1, sd2);
}

// Tries the cases in a fixed order: user position, over an extension line, inside, movable, beyond
// the arc. The result is the angle at which the text stands, and fitArc() keeps its difference
// from the middle as the turn of the text. Text at a user position returns the middle, so its turn
// is 0.
double KoDbDimArcBaseLayout::placeArcText(const KoGePoint3d& centre, double a1, double a2, double r, double middle,
                                          const ArcAngles& k, bool& sd1, bool& sd2)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const bool both = sd1 && sd2;
    double theta = middle;
    if (mTextAtUserPosition) {
        mTextAnchor = mTextPosition;
        if (mTextMovement == 1) {
            leaderToUserText(centre, a1, a2, r, middle, both);
            // The leader starts at the middle of the arc, so an arc with one half missing is drawn
            // whole.
            if (mTextFit == kTextOutside && !both)
                sd1 = sd2 = false;
        }
    } else if (textOverExtensionLine()) {
        // On the extension line's continuation beyond the arc, or inside it when the arc lies inside the line's
        // origin.
        const bool first = s.dimjust() == 3;
        const KoGePoint3d& reference = first ? mWorkPoint1 : mWorkPoint2;
        const double angle = first ? a1 : a2;
        // The text goes on from the end of the extension line. With radius 5, extension 0.18, gap
        // 0.09 and text width 1, its centre is 5.77 from the arc's centre when the leg point is
        // nearer than the arc, and 4.23 when it is farther.
        const double side = r > xyDistance(centre, reference) ? 1.0 : -1.0;
        mTextAnchor = polarPoint(centre, angle, r + side * (s.dimexe() * mOverallScale + mGap + mTextWidth / 2.0));
        theta = angle;
    } else if (mTextFit == kTextInside) {
        // Justified text keeps clear of the arrowhead by its own half angle, plus two gaps when it
        // is set into the line. Values other than 1 and 2 leave it in the middle.
        const double w = mTextInLine != 0 ? k.halfText + 2.0 * k.gap : k.halfText;
        if (s.dimjust() == 2)
            theta = a1 + k.extent1 + w;
        else if (s.dimjust() == 1)
            theta = a2 - k.extent2 - w;
        mTextAnchor = polarPoint(centre, theta, r);
    } else if (textMayMove()) {
        moveTextFromArc(centre, a1, a2, r, middle, theta, both);
        if (mTextMovement == 1)
            sd1 = sd2 = false;
    } else {
        placeTextBeyondArc(centre, a1, a2, r, middle, theta, both);
    }
    return theta;
}

void KoDbDimArcBaseLayout::drawArcPieces(const KoGePoint3d& centre, double a1, double a2, double r, const ArcAngles& k,
                                         const std::vector<double>& gaps, bool sd1, bool sd2)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const auto piece = [&](double from, double to) {
        drawBreakableArc(3, centre, r, from, to, s.dimclrd(), s.dimlwd(), s.dimltype());
    };
    const double e1 = k.extent1;
    const double e2 = k.extent2;
    // With arrowheads outside, the tails lie beyond the legs, and the arc between the legs is
    // drawn when DIMTOFL asks for it or the text has been moved off the arc. The text gaps are not
    // used here.
    if (mArrowFit == kArrowsOutside) {
        // A tail of one arrow size beyond each arrowhead.
        if (!s.dimsoxd()) {
            if (!sd1)
                piece(a1 - (e1 + k.arrow), a1 - e1);
            if (!sd2)
                piece(a2 + e2, a2 + e2 + k.arrow);
        }
        if (s.dimtofl() || (mTextMovement != 0 && mTextFit == kTextOutside))
            piece(a1, a2);
        return;
    }
    if (mArrowFit != kArrowsInside)
        return;
    const std::size_t n = gaps.size();
    if (n == 0) {
        // With one half suppressed the other runs to the text's far edge, or is a stub when the text lies
        // beyond its end. The angles are compared along the sweep from a1, which may cross angle 0 (a reflex
        // angle in the frame does): text outside the sweep counts as beyond the end that is nearer.
        const double sweep = fixangle(a2 - a1);
        double b = 0.0;
        if (sd1 != sd2) {
            // The text's angle is measured from a1. On a sweep of 90 degrees, text at 100 is 10
            // past the end and stays 100; text at 350 is nearer the start and becomes -10, so it
            // compares as lying before a1.
            double along = fixangle(angleOf(centre, mTextAnchor) - a1);
            if (along > sweep && along - sweep > kTwoPi - along)
                along -= kTwoPi;
            b = a1 + along;
        }
        // The end is taken as a1 + sweep rather than a2, which can be smaller than a1 when the
        // sweep passes angle 0.
        double start = a1 + e1;
        double end = a1 + sweep - e2;
        // Text beyond the second end leaves a stub of one arrow size there. Otherwise the
        // remaining half starts at the text's far edge, though not before the end of the first
        // arrowhead.
        if (sd1)
            start = a1 + sweep <= b ? end - k.arrow : std::max(start, b - k.halfText);
        if (sd2)
            end = b <= a1 ? (a1 + e1) + k.arrow : std::min(a1 + sweep - e2, b + k.halfText);
        // Arrowheads kept inside a sweep they overfill leave no arc between them: one from start to an end
        // before it would run backwards round the circle.
        if (end > start)
            piece(start, end);
        return;
    }
    if (!sd1) {
        // A crossing within the arrowhead's stretch leaves no room for a piece before it, so none
        // is drawn.
        if (!kodbAngleStrictlyBetween(gaps.front(), a1, a1 + e1))
            piece(a1 + e1, gaps.front());
        if (!sd2)
            for (std::size_t i = 2; i < n; i += 2)
                piece(gaps[i - 1], gaps[i]);
    }
    if (!sd2 && !kodbAngleStrictlyBetween(gaps.back(), a2 - e2, a2))
        piece(gaps.back(), a2 - e2);
}

void KoDbDimArcBaseLayout::drawArcArrowheads(double a1, double a2, const ArcAngles& k, bool sd1, bool sd2)
{
    if (mArrowFit == kArrowsSuppressed || (mArrowFit == kArrowsOutside && mStyle->dimsoxd()))
        return;
    // Inside arrowheads point outward to the extension lines, outside ones inward.
    const double q = mArrowFit == kArrowsInside ? 1.0 : -1.0;
    // An arrowhead is a chord with both ends on the arc, so it makes (180 - extent) / 2 degrees
    // with the radius instead of a right angle: 85 for an extent of 10. Taking off the frame angle
    // turns the direction out of the frame.
    double angle1 = (a1 - mFrameAngle) - q * (kPi - k.extent1) / 2.0;
    double angle2 = (a2 - mFrameAngle) + q * (kPi - k.extent2) / 2.0;
    const std::int32_t flips = arrowFlipState();
    // State 1 flips the first arrowhead, 2 the second and 3 both. On the arc the turn is half a
    // circle less the arrow's own angle, so the flipped arrowhead follows the curve on the other
    // side of its tip.
    if (flips == 1 || flips == 3)
        angle1 += kPi - k.arrow;
    if (flips == 2 || flips == 3)
        angle2 -= kPi - k.arrow;
    if (!sd1)
        drawArcArrow(mArrowTip1, mArrowSize, mArrowSize / 6.0, angle1, true);
    if (!sd2)
        drawArcArrow(mArrowTip2, mArrowSize, mArrowSize / 6.0, angle2, false);
}

// The text beside the arc

void KoDbDimArcBaseLayout::textGapsOnArc(const KoGePoint3d& centre, double a1, double a2, double r, double textAngle,
                                         std::vector<double>& angles, bool keepEnds)
{
    // This turn replaces the run's frame until the end of the function. The points and the sweep
    // angles below are all turned by it, so that a plain axis-parallel box can be tested against
    // the arc.
    const double theta = mTextHorizontal ? -mFrameAngle - mTextRotation : -textAngle;
    // In a frame turned by theta the text box is parallel to the axes.
    setFrameRotation(theta);
    const KoGePoint3d o = toFrame(centre);
    const KoGePoint3d tip1 = toFrame(mArrowTip1);
    const KoGePoint3d tip2 = toFrame(mArrowTip2);
    const KoGePoint3d t = toFrame(mTextAnchor);
    const double s1 = fixangle(theta + a1);
    const double s2 = fixangle(theta + a2);
    const double hw = mTextWidth / 2.0 + mGap;
    const double hh = mTextHeight / 2.0 + mGap;
    // The box grows to the left or upward by the arc-length symbol, so the arc is cut for the
    // symbol as well as for the text.
    const KoGePoint3d lo(t.x - hw - arcSymbolWidth(), t.y - hh, t.z);
    const KoGePoint3d hi(t.x + hw, t.y + hh + arcSymbolHeight(), t.z);
    // If the box covers an arrow tip, the direction of the text decides: text within the sweep
    // sends the arrowheads out, text beside it calls them in. This changes mArrowFit for the
    // caller, even where the caller wants just the gaps.
    if (kodbPointInBox2d(tip1, lo, hi) || kodbPointInBox2d(tip2, lo, hi))
        mArrowFit = kodbAngleStrictlyBetween(angleOf(o, t), s1, s2) ? kArrowsOutside : kArrowsInside;
    angles.clear();
    // With the arrowheads not inside, the list stays empty. The angles found are turned back,
    // since callers work in the run's frame.
    if (mArrowFit == kArrowsInside) {
        (void)kodbCircleBoxCrossings(lo, hi, o, r, s1, s2, angles, keepEnds);
        for (double& a : angles)
            a = fixangle(a - theta);
    }
    // The run's frame must be put back, because the drawing that follows uses it again.
    setFrameRotation(mFrameAngle);
}

void KoDbDimArcBaseLayout::placeTextBeyondArc(const KoGePoint3d& centre, double a1, double a2, double r, double,
                                              double& textAngle, bool bothSuppressed)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // The arc is carried past the leg far enough for the arrowhead, and for its tail too when the
    // arrowheads stand outside: one arrow size or two, as an angle.
    const double delta = kodbChordAngle(mArrowFit == kArrowsOutside ? 2.0 * mArrowSize : mArrowSize, r);
    const bool atEnd = s.dimjust() == 1;
    double outward = 0.0;
    if (atEnd) {
        textAngle = fixangle(a2 + delta);
        // This is the direction in which the arc leaves the leg. With a2 at 90 degrees and delta
        // 10, the text angle is 100 and the outward direction 190.
        outward = fixangle(textAngle + kPi / 2.0);
    } else {
        textAngle = fixangle(a1 - delta);
        outward = fixangle(textAngle - kPi / 2.0);
    }
    const KoGePoint3d p0 = polarPoint(centre, textAngle, r);
    KoGePoint3d p1 = p0;
    KoGePoint3d p3 = p0;
    if (mTextHorizontal) {
        const double side = atEnd ? fixangle(a2 + kPi / 2.0) : fixangle(a1 - kPi / 2.0);
        // Level text goes to the side toward which the arc was heading: left when that direction
        // points left, otherwise right. A hook of one arrow size leads to it.
        const double k = side > kPi / 2.0 && side < 3.0 * kPi / 2.0 ? -1.0 : 1.0;
        p1 = polarPoint(p0, mFrameAngle, k * mArrowSize);
        const double e = mTextWidth / 2.0 + mGap + arcSymbolWidth();
        mTextAnchor = polarPoint(p1, mFrameAngle, k * e);
        if (mTextInLine == 0)
            p3 = polarPoint(p1, mFrameAngle, k * (2.0 * mGap + mTextWidth));
    } else {
        mTextAnchor = polarPoint(p0, outward, mTextWidth / 2.0 + mGap);
        if (mTextInLine == 0)
            p3 = polarPoint(p0, outward, 2.0 * mGap + mTextWidth);
    }
    // Arcs are drawn counterclockwise, so the piece beyond the second leg starts at a2 while the
    // one beyond the first ends at a1.
    if (atEnd)
        addDimensionArc(centre, r, a2, textAngle, s.dimclrd(), s.dimlwd(), s.dimltype(), false);
    else
        addDimensionArc(centre, r, textAngle, a1, s.dimclrd(), s.dimlwd(), s.dimltype(), false);
    if (bothSuppressed)
        return;
    // Text above the line gets a line under its full width. Text set into the line gets the hook
    // if it is level; otherwise the arc itself leads up to it.
    if (mTextInLine == 0)
        drawBreakableLine(3, p0, p3, s.dimclrd(), s.dimlwd(), s.dimltype());
    else if (mTextHorizontal)
        drawBreakableLine(3, p0, p1, s.dimclrd(), s.dimlwd(), s.dimltype());
}

void KoDbDimArcBaseLayout::moveTextFromArc(const KoGePoint3d& centre, double a1, double a2, double r, double middle,
                                           double& textAngle, bool bothSuppressed)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double x = s.dimexe() * mOverallScale;
    const double span = fixangle(a2 - a1);
    if (mTextMovement == 2) {
        // The least distance clears the arc by two arrow sizes, or by the extension and gap if
        // that is more. With 0.18 and 0.27 the text stands 0.36 beyond the radius.
        double d = std::max(2.0 * mArrowSize, x + mGap) + r;
        const double half = std::sin(span / 2.0);
        if (half != 0.0) {
            // Where the text's width fits between the two sides of the angle, within bounds.
            double q = std::cos(span / 2.0) * mBoxHalfWidth / half;
            q = std::min(q, farthestDefiningPointDistance(centre));
            q = std::max(q, x + r);
            q += mBoxHalfHeight;
            if (q - r < 15.0 * mArrowSize && q >= d)
                d = q;
        }
        mTextAnchor = polarPoint(centre, middle, d);
        textAngle = middle;
        mTextTurnedOver = false;
        return;
    }
    const KoGePoint3d p0 = polarPoint(centre, middle, r);
    double length = 2.0 * mArrowSize;
    if (mTextTurnedOver && s.dimtad() != 0)
        length += mTextHeight;
    const double rho = a1 - mFrameAngle;
    textAngle =
        rho < kPi / 2.0 || (kPi <= rho && rho < 3.0 * kPi / 2.0) ? a1 + (middle - a1) / 2.0 : a2 - (middle - a1) / 2.0;
    const double f = farthestDefiningPointDistance(centre);
    KoGePoint3d p1;
    // When a defining point lies as far out as the arc or farther, the leader runs along the
    // middle until it has passed that point. Otherwise its length counts from the arc.
    if (r <= f) {
        textAngle = middle;
        p1 = polarPoint(centre, middle, f + length);
    } else {
        if (!s.dimtoh())
            textAngle = middle;
        p1 = polarPoint(p0, textAngle, length);
    }
    KoGePoint3d p2 = p1;
    if (s.dimtoh()) {
        const double a = angleOf(p0, p1) - mFrameAngle;
        const double k = a < kPi / 2.0 || a >= 3.0 * kPi / 2.0 ? 1.0 : -1.0;
        // Level text is easier to place in unturned coordinates, so the leader's end leaves the
        // frame, is shifted along x, and goes back.
        KoGePoint3d level = fromFrame(p1);
        KoGePoint3d anchor = level;
        // Text above the line starts at the leader's end and the level line runs beneath it. Text
        // set into the line is pushed on by a tail of one arrow size and a gap.
        anchor.x += k * (mTextInLine == 0 ? mTextWidth / 2.0 + mGap : mTextWidth / 2.0 + mArrowSize + mGap);
        level.x += k * (mTextInLine == 0 ? mTextWidth + mGap : mArrowSize);
        mTextAnchor = toFrame(anchor);
        p2 = toFrame(level);
    } else {
        mTextAnchor = polarPoint(centre, textAngle, xyDistance(p1, centre) + mTextHeight / 2.0 + mGap);
    }
    // With both halves suppressed the text is still placed, but without a leader.
    if (!bothSuppressed) {
        drawBreakableLine(3, p0, p1, s.dimclrd(), s.dimlwd(), s.dimltype());
        if (s.dimtoh())
            drawBreakableLine(3, p1, p2, s.dimclrd(), s.dimlwd(), s.dimltype());
    }
    mTextTurnedOver = false;
}

void KoDbDimArcBaseLayout::leaderToUserText(const KoGePoint3d& centre, double, double, double r, double middle,
                                            bool bothSuppressed)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const KoGePoint3d p0 = polarPoint(centre, middle, r);
    const KoGePoint3d t = mTextAnchor;
    const double rho = angleOf(p0, t) - mFrameAngle;
    // k is 1 when the text lies to the right of the arc's middle and -1 when it lies to the left;
    // the leader meets the text on the side that faces the arc.
    const double k = rho < kPi / 2.0 || rho >= 3.0 * kPi / 2.0 ? 1.0 : -1.0;
    double symbol = 0.0;
    if (isArcLength() && (k > 0.0 || mTextInLine == 0))
        symbol = arcSymbolWidth();
    // The leader's bend is worked out in unturned coordinates, where the text's width runs along
    // x. For in-line text at x = 10 with width 1, gap 0.09 and arrow size 0.18 on the right side,
    // l1 is at 9.23 and l2 at 9.41, one gap short of the text's edge at 9.5.
    KoGePoint3d l1 = fromFrame(t);
    if (mTextInLine == 0) {
        // The arc-length symbol stands to the left of the text, so it moves l1 when the leader
        // arrives from the left. When it arrives from the right, the symbol lengthens the line
        // under the text at its far end instead.
        l1.x -= k * (mTextWidth / 2.0 + mGap + (isArcLength() && k < 0.0 ? 0.0 : symbol));
        l1.y -= mTextHeight / 2.0 + mGap;
    } else {
        l1.x -= k * (mTextWidth / 2.0 + mGap + mArrowSize + symbol);
    }
    KoGePoint3d l2 = l1;
    l2.x += k * (mTextInLine == 0 ? mGap + mTextWidth + symbol : mArrowSize);
    const double k2 = rho < 0.0 || rho >= kPi ? 1.0 : -1.0;
    KoGePoint3d e = l1;
    e.y += k2 * mTextHeight / 2.0;
    l1 = toFrame(l1);
    l2 = toFrame(l2);
    e = toFrame(e);
    const KoGePoint3d onCircle = polarPoint(centre, angleOf(centre, e), r);
    // Text this close to the circle needs no leader and counts as inside. placeArcText() reads the
    // outcome from mTextFit afterwards.
    if (xyDistance(t, onCircle) <= s.dimexe() * mOverallScale + mGap + mTextWidth / 2.0 + mArrowSize) {
        mTextFit = kTextInside;
    } else {
        mTextFit = kTextOutside;
        if (!bothSuppressed) {
            drawBreakableLine(3, p0, l1, s.dimclrd(), s.dimlwd(), s.dimltype());
            drawBreakableLine(3, l1, l2, s.dimclrd(), s.dimlwd(), s.dimltype());
        }
    }
    mTextTurnedOver = false;
}

// The extension arc to text beyond the sweep

void KoDbDimArcBaseLayout::addAngularExtensionArc(double r, const KoGePoint3d& centre, double a1, double a2,
                                                  const KoGePoint3d& text)
{
    std::int32_t on = 0;
    // The setting must be present, and its bit of value 2 (no arc) clear: a stored 0 draws the arc, as the grip
    // edits read it when they keep the text's angle.
    if (!kodbGetDimAngExtOn(mDimension.dimension(), on) || (on & 2) != 0)
        return;
    const double direction = angleOf(centre, text);
    // Text whose direction lies within the sweep is already served by the dimension arc.
    if (kodbAngleStrictlyBetween(direction, a1, a2))
        return;
    const KoGePoint3d nearest = closestPointOnArc(centre, r, a1, a2, text);
    // The arc goes from the nearest end of the dimension arc to the text by the shorter way. From
    // 350 degrees to text at 20, the first swap gives 20 to 350; as that is more than half a turn,
    // the second restores 350 to 20. textIsHigh follows each swap and marks the text's end.
    double lo = angleOf(centre, nearest);
    double hi = direction;
    bool textIsHigh = true;
    if (lo > hi) {
        std::swap(lo, hi);
        textIsHigh = false;
    }
    if (hi - lo > kPi) {
        std::swap(lo, hi);
        textIsHigh = !textIsHigh;
    }
    // textGapsOnArc() reads the text's place from mTextAnchor, so it must be set before the call.
    mTextAnchor = text;
    std::vector<double> gaps;
    // The arc ends at the text's centre, inside the box, so one crossing is expected. keepEnds is
    // true because trimming would remove just that one. Any other count, also none, leaves the arc
    // undrawn.
    textGapsOnArc(centre, lo, hi, r, mTextAngleOffset, gaps, true);
    if (gaps.size() != 1)
        return;
    if (textIsHigh)
        hi = gaps.front();
    else
        lo = gaps.front();
    const KoDbDimStyleTableRecord& s = *mStyle;
    drawBreakableArc(0, centre, r, lo, hi, s.dimclrd(), s.dimlwd(), s.dimltype());
}

// The arcs of a layout

std::unique_ptr<KoDbEntity> KoDbDimLayout::makeDimensionArc(const KoGePoint3d& centre, double radius, double startAngle,
                                                            double endAngle, const KoCmColor& color,
                                                            std::int32_t lineWeight, KoDbObjectId linetype) const
{
    // A radius this small makes no arc; the caller gets null instead of an entity.
    if (radius < 1e-10)
        return nullptr;
    // Made in the frame and carried to world with the rest of the block.
    auto arc = std::make_unique<KoDbArc>(KoGePoint3d(centre.x, centre.y, mElevation), radius, startAngle, endAngle);
    // The colour, weight and linetype are set after the general properties, so they have the last
    // word. A null linetype leaves the one already there.
    takeProperties(*arc);
    (void)arc->transformBy(frameToWorld());
    (void)arc->setColor(color);
    (void)arc->setLineWeight(static_cast<KoDb::LineWeight>(lineWeight));
    if (!linetype.isNull())
        (void)arc->setLinetype(linetype);
    return arc;
}

void KoDbDimLayout::addDimensionArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                                    const KoCmColor& color, std::int32_t lineWeight, KoDbObjectId linetype,
                                    bool continuous)
{
    // While lines are being collected, no entity may be made.
    if (mRunMode == kCollectLines || radius < 1e-10)
        return;
    // This replaces the linetype passed in. Without a database the id is null, and
    // makeDimensionArc() then sets no linetype.
    if (continuous)
        linetype = mDatabase ? mDatabase->continuousLinetype() : KoDbObjectId();
    addEntity(makeDimensionArc(centre, radius, startAngle, endAngle, color, lineWeight, linetype));
}

void KoDbDimLayout::addBrokenDimensionArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                                          const std::vector<KoGePoint3d>& breaks, const KoCmColor& color,
                                          std::int32_t lineWeight, KoDbObjectId linetype)
{
    if (radius < 1e-10)
        return;
    double from = startAngle;
    // The breaks are read in pairs, each the start and end of a gap, and must be ordered along the
    // arc. An arc from 0 to 90 degrees with breaks at 30 and 40 is drawn from 0 to 30 and from 40
    // to 90. A last point without a partner is ignored.
    for (std::size_t i = 0; i + 1 < breaks.size(); i += 2) {
        addDimensionArc(centre, radius, from, angleOf(centre, breaks[i]), color, lineWeight, linetype, false);
        from = angleOf(centre, breaks[i + 1]);
    }
    addDimensionArc(centre, radius, from, endAngle, color, lineWeight, linetype, false);
}

void KoDbDimLayout::drawBreakableArc(std::int32_t index, const KoGePoint3d& centre, double radius, double startAngle,
                                     double endAngle, const KoCmColor& color, std::int32_t lineWeight,
                                     KoDbObjectId linetype)
{
    if (radius < 1e-10)
        return;
    // In the collecting run the arc is recorded instead of drawn. The centre fills both point
    // fields, and the radius and angles carry the shape.
    if (mRunMode == kCollectLines) {
        LineRecord record;
        record.index = index;
        record.start = record.end = centre;
        record.isArc = true;
        record.radius = radius;
        record.startAngle = startAngle;
        record.endAngle = endAngle;
        mLines.push_back(record);
        return;
    }
    std::vector<KoGePoint3d> gaps;
    // Gaps come from three sources: fixed points, which are stored in world coordinates and turned
    // into the frame here, the references of this line's index, and those in slot 4, which are
    // used whatever the index is. Without breaks the list stays empty and the arc is drawn in one
    // piece.
    if (mHasBreaks) {
        std::vector<KoGePoint3d> raw;
        for (const KoGePoint3d& p : staticBreaksOf(index))
            raw.push_back(worldToFrame(p));
        (void)gapsOnArc(centre, radius, startAngle, endAngle, breakRefsOf(index), raw);
        (void)gapsOnArc(centre, radius, startAngle, endAngle, mBreakRefs[4], raw);
        (void)kodbGapsOnArc(centre, radius, startAngle, endAngle, raw, gaps);
    }
    addBrokenDimensionArc(centre, radius, startAngle, endAngle, gaps, color, lineWeight, linetype);
}

// The circle through three points of the XY plane: false when two coincide or the bisectors are nearly parallel.
namespace {

bool circleThrough(const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3, KoGePoint3d& centre,
                   double& radius)
{
    // The other two points are taken relative to the first, so the solution is the offset of the
    // centre from p1 and its length is the radius.
    const double bx = p2.x - p1.x;
    const double by = p2.y - p1.y;
    const double cx = p3.x - p1.x;
    const double cy = p3.y - p1.y;
    const double d = 2.0 * (bx * cy - by * cx);
    const double scale = (bx * bx + by * by) * std::sqrt(cx * cx + cy * cy);
    if (bx * bx + by * by == 0.0 || cx * cx + cy * cy == 0.0 ||
        std::fabs(d) * std::sqrt(bx * bx + by * by) <= 1e-10 * scale)
        return false;
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    // For (0,0), (1,1) and (2,0), d is -4 and the squares are 2 and 4, which gives the offset
    // (1,0) and radius 1.
    const double ux = (cy * b2 - by * c2) / d;
    const double uy = (bx * c2 - cx * b2) / d;
    // The points lie in one plane: the centre takes its height.
    centre = KoGePoint3d(p1.x + ux, p1.y + uy, p1.z);
    radius = std::hypot(ux, uy);
    return std::isfinite(radius);
}

} // namespace

bool KoDbDimLayout::addArcThrough3Points(const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3,
                                         const KoCmColor& color)
{
    KoGePoint3d centre;
    double radius = 0.0;
    if (!circleThrough(p1, p2, p3, centre, radius))
        return false;
    // The arc is drawn counterclockwise, so its ends may need swapping. For (0,0), (1,1), (2,0)
    // about (1,0) the angles are 180, 90 and 0: the middle point is 270 past the start but the end
    // just 180, so the arc is drawn from 0 to 180.
    double start = angleOf(centre, p1);
    double end = angleOf(centre, p3);
    // The arc is the one that passes through the middle point.
    if (fixangle(angleOf(centre, p2) - start) > fixangle(end - start))
        std::swap(start, end);
    addDimensionArc(centre, radius, start, end, color, mStyle->dimlwd(), KoDbObjectId(), true);
    return true;
}

bool KoDbDimLayout::addDimensionArcThrough3Points(const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3)
{
    return addArcThrough3Points(p1, p2, p3, mStyle->dimclrd());
}

void KoDbDimLayout::drawArcSymbol(const KoGePoint3d& at, double textAngle, std::int32_t alignment)
{
    if (mKind != kArcLength || (mArcSymbol != 0 && mArcSymbol != 1))
        return;
    const double h = mTextHeight;
    const double w = mTextWidth;
    KoGePoint3d local[3];
    if (mArcSymbol == 0) {
        // x is the text's left edge for centred (1), right-aligned (2) and left-aligned text. With
        // height 1 the symbol runs from 1.8 to 0.2 left of it, which matches arcSymbolWidth().
        const double x = alignment == 1 ? -w / 2.0 : alignment == 2 ? -w : 0.0;
        const double y = -h / 2.0 + 0.1 * h;
        local[0] = KoGePoint3d(x - 1.8 * h, y, 0.0);
        local[1] = KoGePoint3d(x - h, y + 0.8 * h, 0.0);
        local[2] = KoGePoint3d(x - 0.2 * h, y, 0.0);
    } else {
        // Above the text the symbol is centred on it, so x is the middle of the text for the same
        // three alignments.
        const double x = alignment == 1 ? 0.0 : alignment == 2 ? -w / 2.0 : w / 2.0;
        const double y = h / 2.0 + 0.3 * h;
        local[0] = KoGePoint3d(x - 0.75 * h, y, 0.0);
        local[1] = KoGePoint3d(x, y + 0.3 * h, 0.0);
        local[2] = KoGePoint3d(x + 0.75 * h, y, 0.0);
    }
    // The point is in the horizontal frame, as the text is: the symbol turns with the text about it and is
    // drawn without the frame's turn.
    const double c = std::cos(textAngle);
    const double sn = std::sin(textAngle);
    KoGePoint3d p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = KoGePoint3d(at.x + local[i].x * c - local[i].y * sn, at.y + local[i].x * sn + local[i].y * c, at.z);
    const double savedFrame = mFrameAngle;
    mFrameAngle = 0.0;
    (void)addArcThrough3Points(p[0], p[1], p[2], mStyle->dimclrt());
    // The saved angle has to return, since the parts drawn later still belong to the turned frame.
    mFrameAngle = savedFrame;
}

void KoDbDimLayout::drawFlippedArcArrowTail(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& tip,
                                            bool firstEnd)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const KoGePoint3d& o = mArcCentre;
    const double r = xyDistance(o, tip);
    // m is the middle of the arrowhead's base. Mirroring the tip at m, and m at the tip, gives a
    // point one arrow length beyond either end: with the tip at 0 and m at 1 they lie at 2 and -1.
    const KoGePoint3d m((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, tip.z);
    const KoGePoint3d beyondBase(2.0 * m.x - tip.x, 2.0 * m.y - tip.y, tip.z);
    const KoGePoint3d beyondTip(2.0 * tip.x - m.x, 2.0 * tip.y - m.y, tip.z);
    const double am = angleOf(o, m);
    const double ad = angleOf(o, beyondBase);
    const double aw = angleOf(o, tip);
    const double ae = angleOf(o, beyondTip);
    // The two ends of the dimension arc run in opposite directions. Each pair of angles is
    // therefore given in the order that keeps the short piece counterclockwise instead of the rest
    // of the circle.
    if (firstEnd) {
        addDimensionArc(o, r, ad, am, s.dimclrd(), s.dimlwd(), KoDbObjectId(), false);
        addDimensionArc(o, r, aw, ae, s.dimclrd(), s.dimlwd(), s.dimltype(), false);
    } else {
        addDimensionArc(o, r, am, ad, s.dimclrd(), s.dimlwd(), KoDbObjectId(), false);
        addDimensionArc(o, r, ae, aw, s.dimclrd(), s.dimlwd(), s.dimltype(), false);
    }
}
