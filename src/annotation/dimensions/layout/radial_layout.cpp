// The layouts of radial and diametric dimensions: a straight line that ends on the measured circle, turned towards
// text that the user moved, with the extension arc that joins the chord point to the measured arc and the centre
// mark.

#include "annotation/dimensions/layout/radial_layout.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/kinds/radial_dimension_imp.h"
#include "annotation/dimensions/layout/messages.h"

#include <cmath>
#include <numbers>
#include <string_view>

namespace {

constexpr double kPi = std::numbers::pi;

// The direction from p to q in [0, 2π).
double directionOf(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return fixangle(std::atan2(q.y - p.y, q.x - p.x));
}

// Whether the direction a lies on the arc from start to end, counterclockwise, with 1e-8 to spare at either end;
// an end not past the start means the arc runs through 0.
bool angleWithinRange(double start, double end, double a)
{
    constexpr double kSpare = 1e-8;
    a = fixangle(a);
    // In degrees, an arc from 350 to 10 takes the second test: 5 passes because it is not past the
    // end, 355 because it is not before the start, and 180 fails both.
    if (end > start)
        return a >= start - kSpare && a <= end + kSpare;
    return a >= start - kSpare || a <= end + kSpare;
}

// The point of the circle about centre with the given radius nearest to q (the centre itself for a null radius).
KoGePoint3d nearestOnCircle(const KoGePoint3d& centre, double radius, const KoGePoint3d& q)
{
    if (std::fabs(radius) < 1e-6)
        return centre;
    const double dx = q.x - centre.x;
    const double dy = q.y - centre.y;
    const double d = std::hypot(dx, dy);
    // A point on the centre gives no direction, so the point at angle 0 is taken, which also
    // avoids a division by zero.
    if (d == 0.0)
        return KoGePoint3d(centre.x + radius, centre.y, centre.z);
    return KoGePoint3d(centre.x + radius * dx / d, centre.y + radius * dy / d, centre.z);
}

// Data of another kind is passed over for the dimension's current data. The result may be null,
// and callers then leave the points alone.
KoDbRadialDimensionObjectContextData* radialDataOf(KoDbDimensionObjectContextData* data, const KoDbImpDimension& d)
{
    if (auto* radial = KoDbRadialDimensionObjectContextData::cast(data))
        return radial;
    return KoDbRadialDimensionObjectContextData::cast(d.currentData());
}

// The same fallback as for the radial kind, with the same need to test the result.
KoDbDiametricDimensionObjectContextData* diametricDataOf(KoDbDimensionObjectContextData* data,
                                                         const KoDbImpDimension& d)
{
    if (auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data))
        return diametric;
    return KoDbDiametricDimensionObjectContextData::cast(d.currentData());
}

} // namespace

std::unique_ptr<KoDbDimLayout> KoDbImpRadialDimension::createLayout()
{
    return std::make_unique<KoDbDimRadialLayout>(*this);
}

std::unique_ptr<KoDbDimLayout> KoDbImpRadialDimensionLarge::createLayout()
{
    return std::make_unique<KoDbDimRadialLargeLayout>(*this);
}

std::unique_ptr<KoDbDimLayout> KoDbImpDiametricDimension::createLayout()
{
    return std::make_unique<KoDbDimDiametricLayout>(*this);
}

// The shared frame transforms

void KoDbDimRadialLayoutBase::transformPoints(const KoGeMatrix3d& matrix, bool withText)
{
    // The jogged kind has two more points that are not known here; it moves them in its own
    // overrides of the transforms.
    mPoint1.transformBy(matrix);
    mPoint2.transformBy(matrix);
    if (withText)
        mTextPosition.transformBy(matrix);
}

// The measured arc

bool KoDbDimRadialLayoutBase::arcExtension(const KoGePoint3d& centre, const KoGePoint3d& chord, double& start,
                                           double& end, double& direction, KoGePoint3d& planeCentre) const
{
    std::int32_t on = 0;
    start = end = 0.0;
    (void)kodbGetRadialExtensionAngles(mDimension.dimension(), on, start, end);
    // The extension angles are compared with a direction in the dimension's plane, so the centre
    // and the chord point are first taken from the frame through the world into that plane.
    const KoGeMatrix3d toPlaneMatrix = KoGeMatrix3d::worldToPlane(mNormal) * frameToWorld();
    planeCentre = centre;
    planeCentre.transformBy(toPlaneMatrix);
    KoGePoint3d planeChord = chord;
    planeChord.transformBy(toPlaneMatrix);
    direction = directionOf(planeCentre, planeChord);
    start = fixangle(start);
    end = fixangle(end);
    // An end at 0 stands for a full turn. If both angles are 0 the range becomes 0 to 2π, which
    // holds every direction, so the chord point counts as lying on the arc and no extension arc is
    // drawn.
    if (end == 0.0)
        end = 2.0 * kPi;
    // Equal angles other than 0 leave no arc to extend, and the callers then do nothing further
    // with the angles.
    return start != end;
}

// Returns false, with the opposite point of the circle in out, only if the extension line is
// suppressed, the chord point is off the measured arc and its opposite is on it; otherwise out is
// the chord point itself. For an arc from 0 to 90 degrees, a chord point at 225 gives the opposite
// at 45 and false, while one at 135 has its opposite at 315, off the arc too, and gives true.
bool KoDbDimRadialLayoutBase::chordPointOnArc(double radius, const KoGePoint3d& centre, const KoGePoint3d& chord,
                                              KoGePoint3d& out) const
{
    out = chord;
    // With the extension line shown, the arc joins the chord point to the measured arc, so the
    // chord point can stay where it is.
    if (!mStyle->dimse1())
        return true;
    double s = 0.0;
    double e = 0.0;
    double a = 0.0;
    KoGePoint3d planeCentre;
    if (!arcExtension(centre, chord, s, e, a, planeCentre))
        return true;
    if (angleWithinRange(s, e, a))
        return true;
    const double b = fixangle(a + kPi);
    if (!angleWithinRange(s, e, b))
        return true;
    // The point of the circle opposite the chord point, carried back into the frame.
    KoGePoint3d opposite(planeCentre.x + radius * std::cos(b), planeCentre.y + radius * std::sin(b), planeCentre.z);
    const KoGeMatrix3d back = (KoGeMatrix3d::worldToPlane(mNormal) * frameToWorld()).inverse();
    opposite.transformBy(back);
    out = opposite;
    return false;
}

// Draws the arc between the nearer end of the measured arc and the chord point, with a gap
// (dimexo) at the measured arc and an overshoot (dimexe) past the chord point. Nothing is drawn if
// the chord point already lies on the measured arc.
void KoDbDimRadialLayoutBase::drawExtensionArc(double radius, const KoGePoint3d& centre, const KoGePoint3d& chord)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    double start = 0.0;
    double end = 0.0;
    double a = 0.0;
    KoGePoint3d planeCentre;
    if (!arcExtension(centre, chord, start, end, a, planeCentre) || angleWithinRange(start, end, a) || radius <= 0.0)
        return;
    // The end of the measured arc next to the chord point (the start when both are as near).
    const KoGePoint3d chordInPlane(planeCentre.x + radius * std::cos(a), planeCentre.y + radius * std::sin(a), 0.0);
    const KoGePoint3d startPoint(planeCentre.x + radius * std::cos(start), planeCentre.y + radius * std::sin(start),
                                 0.0);
    const KoGePoint3d endPoint(planeCentre.x + radius * std::cos(end), planeCentre.y + radius * std::sin(end), 0.0);
    const double m = chordInPlane.distanceTo(startPoint) <= chordInPlane.distanceTo(endPoint) ? start : end;

    // The gap and the overshoot are lengths along the circle, turned into angles by the radius: 1
    // at scale 2 on a radius of 10 gives 0.2 radians. Either one is dropped if it exceeds a
    // quarter turn; the test above has already excluded a radius of 0.
    double o = s.dimexo() * mOverallScale / radius;
    double x = s.dimexe() * mOverallScale / radius;
    if (o > kPi / 2.0)
        o = 0.0;
    if (x > kPi / 2.0)
        x = 0.0;
    // Both plane angles are turned into frame angles. The added 2π cancels out in their difference
    // and is taken off again before drawing.
    const double a1 = mFrameAngle + m + mHorizontalRotation + 2.0 * kPi;
    const double a2 = mFrameAngle + a + mHorizontalRotation + 2.0 * kPi;
    double lo = std::min(a1, a2);
    double hi = std::max(a1, a2);
    // Tells that the chord point is at the low end of the span. The gap and the overshoot trade
    // places with it.
    bool flip = a1 > a2;
    double delta = hi - lo;
    if (o >= delta)
        o = 0.0;
    // In degrees, a measured end at 10 and a chord point at 350 span 340, so the short way of 20
    // is taken: lo becomes 350, hi becomes 10, and flip turns true because the chord point now
    // begins the counterclockwise arc.
    if (delta > kPi) {
        // The arc runs the other way round, the rest of the circle: a gap that fills it goes.
        delta = 2.0 * kPi - delta;
        if (o >= delta)
            o = 0.0;
        flip = !flip;
        std::swap(lo, hi);
    }
    // The overshoot x extends the arc at the chord point and the gap o shortens it at the measured
    // arc, whichever of the two comes first.
    double from = flip ? lo - x : lo + o;
    double to = flip ? hi - o : hi + x;
    from -= 2.0 * kPi;
    to -= 2.0 * kPi;
    // It is the first extension line of this kind: crossings and breaks of that line cut it.
    drawBreakableArc(0, centre, radius, from, to, s.dimclre(), s.dimlwe(), s.dimltex1());
}

// The point p is expected outside the frame, because the lines are turned into the frame here;
// callers convert the centre with fromFrame first.
void KoDbDimRadialLayoutBase::drawCenterMark(const KoGePoint3d& p, double r)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double k = std::fabs(s.dimcen() * mOverallScale);
    if (k == 0.0)
        return;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        emitLine(toFrame(KoGePoint3d(x1, y1, 0.0)), toFrame(KoGePoint3d(x2, y2, 0.0)), s.dimclre(), s.dimlwe(),
                 KoDbObjectId());
    };
    line(p.x - k, p.y, p.x + k, p.y);
    line(p.x, p.y - k, p.x, p.y + k);
    // A negative dimcen adds centre lines to the cross if the circle has room for them. With k = 1
    // and r = 10 the cross reaches 1 from the centre, and the lines run from 2 to 11, just past
    // the circle.
    if (s.dimcen() < 0.0 && 2.0 * k < r) {
        line(p.x - 2.0 * k, p.y, p.x - r - k, p.y);
        line(p.x + 2.0 * k, p.y, p.x + r + k, p.y);
        line(p.x, p.y - 2.0 * k, p.x, p.y - r - k);
        line(p.x, p.y + 2.0 * k, p.x, p.y + r + k);
    }
}

// The text of a line that ends on a circle

bool KoDbDimRadialLayoutBase::decideRadialText(KoGePoint3d& a, KoGePoint3d& b, double leaderLength, bool repeat)
{
    // Settles the text anchor and the fit for a line from a to b, where b is the chord point. Both
    // are references and may be turned towards moved text on the way, so callers have to read them
    // again afterwards. A result of true, possible only with dimjust 1 and the text inside, tells
    // the caller to lay out the line starting from the chord point.
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double dir = sign(b.x - a.x);
    const bool moved = mTextAtUserPosition;
    // A leader length still stored with the dimension places text that has no position of its own.
    // It is put that far beyond b: with b.x = 10, a length of 3 and dir = 1 the anchor is at 13.
    // The text then counts as placed by the user, but moved keeps its old value for the rest of
    // this pass.
    const bool fromOldLeader = !moved && leaderLength != 0.0;
    mTextAnchor = toFrame(mTextPosition);
    // The anchor has to be set before this, since the line is aimed at it. On a repeat the line
    // has already been turned and this step is skipped.
    if (moved && !repeat)
        reaimAtText(0.0, 0.0, a, b, true);
    if (fromOldLeader) {
        mTextAnchor.x = b.x + dir * leaderLength;
        mTextAnchor.y = b.y;
        (void)mDimension.dimension()->useSetTextPosition();
        mTextAtUserPosition = true;
    }
    mTextFit = moved && textMayMove() ? kTextOutside : kTextInside;
    computeTextBox();
    fitTextAndArrows(a.x, b.x);
    // The jogged kind's arrowhead always stays inside.
    if (mKind == kJoggedRadial)
        mArrowFit = kArrowsInside;
    // Floating text stays exactly where the user put it, so no clearance is added.
    if (textFloats() && moved)
        return s.dimjust() == 1 && mTextFit == kTextInside;

    double along = 0.0;
    double across = 0.0;
    textClearance(along, across);
    if (fromOldLeader) {
        if (mTextFit == kTextOutside) {
            mTextAnchor.x += along;
            mTextAnchor.y += across;
        }
        return false;
    }
    if (!moved)
        return s.dimjust() == 1 && mTextFit == kTextInside;
    if (!(mTextFit == kTextOutside && mTextHorizontal)) {
        if (!textMayMove())
            mDimLineEnd2.y = mTextAnchor.y;
        return false;
    }
    // Moved text outside and horizontal leaves the jogged line where it is.
    if (mKind == kJoggedRadial)
        return false;
    // Multiplying by dir lets the same comparisons serve a line running either way: with a.x = 0,
    // b.x = -10 and an anchor at -4, p is 4 and lies between 0 and 10.
    const double p = dir * mTextAnchor.x;
    // Between the ends the text itself is shifted by the clearance. Beyond either end the line is
    // aimed again instead, with the shift pointing back towards the line.
    if (p >= dir * a.x && p <= dir * b.x) {
        mTextAnchor.x += dir * along;
        mTextAnchor.y += dir * across;
    } else if (p > dir * b.x) {
        reaimAtText(-dir * along, -dir * across, a, b, false);
    } else {
        reaimAtText(dir * along, dir * across, a, b, false);
    }
    return false;
}

// Turns the line about its fixed point until it points at the text: about the true centre for the
// jogged kind, the middle for the diametric one and a for the radial one. The length is kept. Text
// that may move freely leaves the line alone.
void KoDbDimRadialLayoutBase::reaimAtText(double dx, double dy, KoGePoint3d& a, KoGePoint3d& b, bool repeat)
{
    if (textMayMove())
        return;
    // Noted before the turn, because a new frame angle can change whether the text needs a
    // landing.
    const bool landed = textNeedsLanding();
    const bool jogged = mKind == kJoggedRadial;
    // The jogged kind turns its chord point about the true centre; the jog's end (a) is not one of the layout's
    // own points and is turned here.
    const double length = jogged ? b.distanceTo(mPoint1) : b.distanceTo(a);
    const double oldAngle = mFrameAngle;
    // The points are taken out of the old frame while mFrameAngle still holds its angle; once that
    // is recomputed below, the rotation could no longer be undone.
    rotateFromFrame();
    if (jogged && !isZeroAngle(oldAngle))
        a.transformBy(KoGeMatrix3d::rotation(-oldAngle, KoGeVector3d::kZAxis));
    KoGePoint3d q = fromFrame(mTextAnchor);
    q.x += dx * std::cos(oldAngle) + dy * std::sin(oldAngle);
    if (jogged) {
        b = std::fabs(length) < 1e-6 ? mPoint1 : nearestOnCircle(mPoint1, length, q);
    } else if (mKind == kDiametric) {
        const KoGePoint3d m((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
        // The chord points stay opposite each other. With a at (-5, 0), b at (5, 0) and text at
        // (0, 8), b goes to (0, 5) and a to (0, -5).
        b = nearestOnCircle(m, length / 2.0, q);
        a = KoGePoint3d(2.0 * m.x - b.x, 2.0 * m.y - b.y, 2.0 * m.z - b.z);
    } else {
        b = std::fabs(length) < 1e-6 ? a : nearestOnCircle(a, length, q);
    }
    // The anchor is carried over the change of frame in plane coordinates, so it has to be read
    // before the new rotation is set. Otherwise the text would turn along with the line.
    const KoGePoint3d anchorInPlane = fromFrame(mTextAnchor);
    computeFrameAngle();
    (void)normalizeTextAngle(mFrameAngle, false);
    setFrameRotation(mFrameAngle);
    rotateToFrame();
    if (jogged && !isZeroAngle(mFrameAngle))
        a.transformBy(KoGeMatrix3d::rotation(mFrameAngle, KoGeVector3d::kZAxis));
    // The line ends are copies of the points and have to follow the turn.
    mDimLineEnd1 = b;
    mDimLineEnd2 = a;
    mTextAnchor = toFrame(anchorInPlane);
    // If the turn has made a landing necessary, the fit found before no longer holds and the text
    // is decided once more for the turned line.
    if (textNeedsLanding() != landed && !landed && mTextAtUserPosition && !repeat)
        (void)decideRadialText(a, b, 0.0, true);
}

// Radial

KoDbDimRadialLayout::KoDbDimRadialLayout(KoDbImpDimension& dimension) : KoDbDimRadialLayoutBase(dimension, kRadial) {}

void KoDbDimRadialLayout::writeKindPrefix(std::u16string& text, bool primary) const
{
    if (!primary)
        return;
    // The prefix is a text of the language module; like the format buffer, it holds at most 255 characters.
    const std::u16string_view prefix(kodb::messageText(kodb::msg::radiusPrefix));
    text.insert(0, prefix.substr(0, 255));
}

void KoDbDimRadialLayout::addDefinitionPoints()
{
    // In this kind mPoint1 is the centre and mPoint2 the chord point; in the diametric kind
    // mPoint1 is the chord point.
    addDefinitionPointsAt({mPoint2, mPoint1});
}

void KoDbDimRadialLayout::computeFrameAngle()
{
    // Turning by the negated direction from chord point to centre lays the line along the frame's
    // x axis with the centre on the positive side. For a chord point at (10, 10) and a centre at
    // (0, 0) the direction is 225 degrees and the frame angle 135, which puts the chord point at
    // about x = -14.14.
    mFrameAngle = fixangle(-directionOf(mPoint2, mPoint1));
    mDimLinePositive = mFrameAngle < kPi;
}

// The chord point is taken from the scale's data, if there is any, and the centre from the
// dimension itself, once the base step has succeeded.
Tarn::ErrorStatus KoDbDimRadialLayout::prepare(KoDbDimensionObjectContextData* data)
{
    if (const Tarn::ErrorStatus prepared = KoDbDimLayout::prepare(data); prepared != Tarn::eOk)
        return prepared;
    const auto& radial = static_cast<const KoDbImpRadialDimension&>(mDimension);
    if (KoDbRadialDimensionObjectContextData* points = radialDataOf(mData, mDimension))
        chord() = points->chordPoint();
    centre() = radial.center;
    return Tarn::eOk;
}

void KoDbDimRadialLayout::finish()
{
    KoDbDimLayout::finish();
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    auto& radial = static_cast<KoDbImpRadialDimension&>(mDimension);
    mDimension.dimension()->assertWriteEnabled();
    // The leader length has done its work in placing the text. Left in place, it could be used
    // again to place text without a position of its own.
    if (radial.leaderLength != 0.0)
        radial.leaderLength = 0.0;
    radial.center = mPoint1;
    if (KoDbRadialDimensionObjectContextData* points = radialDataOf(mData, mDimension))
        if (!points->chordPoint().isEqualTo(mPoint2))
            (void)points->setChordPoint(mPoint2);
}

Tarn::ErrorStatus KoDbDimRadialLayout::layout()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double leaderLength = static_cast<const KoDbImpRadialDimension&>(mDimension).leaderLength;
    const double r = chord().distanceTo(centre());
    KoGePoint3d t;
    const bool ok = chordPointOnArc(r, centre(), chord(), t);
    setFrameRotation(mFrameAngle);
    // A negative value stands for a measurement not made yet. The run ends early if just the
    // number or just the formatted text is wanted.
    if (mMeasurement < 0.0)
        mMeasurement = r;
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;

    if (ok) {
        mArrowExtent1 = 0.0;
        mDimLineEnd1 = chord();
        mDimLineEnd2 = centre();
        // The two branches differ in the end from which the line is fitted and drawn: the chord
        // point if the text belongs next to it, otherwise the centre.
        if (decideRadialText(centre(), chord(), leaderLength, false)) {
            fitDimensionLine(mExtLineEnd1, chord(), centre(), mExtLineEnd2, true);
            drawDimensionLine(mExtLineEnd1, chord(), centre(), mExtLineEnd2, true);
        } else {
            fitDimensionLine(mExtLineEnd2, centre(), chord(), mExtLineEnd1, false);
            drawDimensionLine(mExtLineEnd2, centre(), chord(), mExtLineEnd1, false);
        }
    } else {
        // The chord point lies off the measured arc and its opposite on it: the line runs across the centre.
        mDimLineEnd1 = t;
        mDimLineEnd2 = centre();
        // Aiming at moved text can turn the chord point, so its opposite is worked out again
        // straight after. The result of that call is not needed, because t is set in either case.
        const bool n = decideRadialText(centre(), chord(), leaderLength, false);
        (void)chordPointOnArc(chord().distanceTo(centre()), centre(), chord(), t);
        mDimLineEnd1 = t;
        mDimLineEnd2 = centre();
        if (n) {
            fitDimensionLine(mExtLineEnd1, chord(), t, mExtLineEnd2, false);
            drawDimensionLine(mExtLineEnd1, chord(), t, mExtLineEnd2, false);
        } else {
            // With dimatfit 0, 1 or 2 the text fit found above stands and the arrow extent goes to
            // 0. With 3 the extent is kept and the text is put outside. The arrowhead is inside in
            // both cases.
            const std::int32_t fit = s.dimatfit();
            if (fit != 3)
                mArrowExtent1 = 0.0;
            if (fit != 0 && fit != 1 && fit != 2)
                mTextFit = kTextOutside;
            mArrowFit = kArrowsInside;
            // The line runs from the opposite point through the centre to the chord point: the break around the
            // text is measured on all of it, not on the half up to the centre.
            mDimLineEnd2 = chord();
            fitDimensionLine(mExtLineEnd2, t, chord(), mExtLineEnd1, true);
            drawDimensionLine(mExtLineEnd2, t, chord(), mExtLineEnd1, true);
        }
    }
    placeText(1);
    // The mark is drawn only where no line passes inside the circle: arrowheads outside and
    // dimtofl off. The centre is taken out of the frame, as drawCenterMark expects.
    if (mArrowFit == kArrowsOutside && !s.dimtofl() && s.dimcen() != 0.0) {
        mExtLineEnd2 = fromFrame(centre());
        drawCenterMark(mExtLineEnd2, r);
    }
    if (!s.dimse1() && ok)
        drawExtensionArc(r, centre(), chord());
    return Tarn::eOk;
}

// Diametric

KoDbDimDiametricLayout::KoDbDimDiametricLayout(KoDbImpDimension& dimension)
    : KoDbDimRadialLayoutBase(dimension, kDiametric)
{}

void KoDbDimDiametricLayout::writeKindPrefix(std::u16string& text, bool primary) const
{
    // Unlike the radial prefix, this sign is fixed here and not taken from the language module.
    if (primary)
        text.insert(0, u"\u2205");
}

void KoDbDimDiametricLayout::addDefinitionPoints()
{
    // Here mPoint1 is the chord point and mPoint2 the far chord point, and the frame angle and the
    // storing in finish rely on the same order.
    addDefinitionPointsAt({mPoint1, mPoint2});
}

void KoDbDimDiametricLayout::computeFrameAngle()
{
    mFrameAngle = fixangle(-directionOf(mPoint1, mPoint2));
    mDimLinePositive = mFrameAngle < kPi;
}

Tarn::ErrorStatus KoDbDimDiametricLayout::prepare(KoDbDimensionObjectContextData* data)
{
    // The base step has to succeed first. Both chord points come from the scale's data; this kind
    // has no stored centre, and the middle is found from the two points.
    if (const Tarn::ErrorStatus prepared = KoDbDimLayout::prepare(data); prepared != Tarn::eOk)
        return prepared;
    if (KoDbDiametricDimensionObjectContextData* points = diametricDataOf(mData, mDimension)) {
        chord() = points->chordPoint();
        farChord() = points->farChordPoint();
    }
    return Tarn::eOk;
}

void KoDbDimDiametricLayout::finish()
{
    KoDbDimLayout::finish();
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    auto& diametric = static_cast<KoDbImpDiametricDimension&>(mDimension);
    if (diametric.leaderLength != 0.0) {
        // The text position is already stored with the scale's data above.
        mDimension.dimension()->assertWriteEnabled();
        diametric.leaderLength = 0.0;
    }
    // Each point is written back only if the layout has moved it, as it does when the line is
    // turned towards the text.
    if (KoDbDiametricDimensionObjectContextData* points = diametricDataOf(mData, mDimension)) {
        if (!points->chordPoint().isEqualTo(mPoint1))
            (void)points->setChordPoint(mPoint1);
        if (!points->farChordPoint().isEqualTo(mPoint2))
            (void)points->setFarChordPoint(mPoint2);
    }
}

Tarn::ErrorStatus KoDbDimDiametricLayout::layout()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double leaderLength = static_cast<const KoDbImpDiametricDimension&>(mDimension).leaderLength;
    KoGePoint3d m = diametricCenter();
    setFrameRotation(mFrameAngle);
    mDimLineEnd1 = chord();
    mDimLineEnd2 = farChord();
    const double d = chord().distanceTo(farChord());
    if (mMeasurement < 0.0)
        mMeasurement = d;
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    KoGePoint3d t;
    // Only the half diameter matters for the arc test, since both chord points lie on the same
    // circle about m.
    const bool ok = chordPointOnArc(d / 2.0, m, chord(), t);
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;

    const bool n = decideRadialText(farChord(), chord(), leaderLength, false);
    // Turning towards moved text may have moved both chord points.
    m = diametricCenter();
    // Two questions make four cases: whether the chord point can stay (ok) and whether the text
    // belongs next to it (n). If it cannot stay, the fit is still made on the whole diameter, but
    // the line drawn is just the half between the centre and t.
    if (!ok && !n) {
        mArrowFit = kArrowsInside;
        fitDimensionLine(mExtLineEnd2, farChord(), chord(), mExtLineEnd1, false);
        // The extent is cleared after the fit, so that fitting still works with its real value,
        // and before the line is drawn.
        if (s.dimatfit() != 3)
            mArrowExtent1 = 0.0;
        drawDimensionLine(mExtLineEnd2, m, t, mExtLineEnd1, false);
    } else if (!ok) {
        fitDimensionLine(mExtLineEnd1, chord(), farChord(), mExtLineEnd2, true);
        drawDimensionLine(mExtLineEnd1, t, m, mExtLineEnd2, true);
    } else if (!n) {
        fitDimensionLine(mExtLineEnd2, farChord(), chord(), mExtLineEnd1, false);
        drawDimensionLine(mExtLineEnd2, farChord(), chord(), mExtLineEnd1, false);
    } else {
        fitDimensionLine(mExtLineEnd1, chord(), farChord(), mExtLineEnd2, true);
        drawDimensionLine(mExtLineEnd1, chord(), farChord(), mExtLineEnd2, true);
    }
    placeText(1);
    // A half line stops at the centre, so a chord point off the arc calls for the mark as well,
    // whatever the arrow fit.
    if ((!ok || mArrowFit == kArrowsOutside) && !s.dimtofl() && s.dimcen() != 0.0)
        drawCenterMark(fromFrame(m), d / 2.0);
    if (!s.dimse1() && ok) {
        // The arc is found through the frame transform and drawn with mFrameAngle, so the two have
        // to agree at this point.
        setFrameRotation(mFrameAngle);
        drawExtensionArc(d / 2.0, diametricCenter(), chord());
    }
    return Tarn::eOk;
}

// Jogged radial

KoDbDimRadialLargeLayout::KoDbDimRadialLargeLayout(KoDbImpDimension& dimension)
    : KoDbDimRadialLayout(dimension, kJoggedRadial)
{}

// The override centre and the jog point are unknown to the base kinds. Each transform override
// below calls the base and then moves these two by the same rotation or change of plane; a step
// left out would separate the jog from the line.
void KoDbDimRadialLargeLayout::transformJogPoints(const KoGeMatrix3d& matrix)
{
    mOverrideCenter.transformBy(matrix);
    mJogPoint.transformBy(matrix);
}

void KoDbDimRadialLargeLayout::toPlane()
{
    KoDbDimRadialLayout::toPlane();
    transformJogPoints(KoGeMatrix3d::worldToPlane(mNormal));
}

void KoDbDimRadialLargeLayout::toWorld()
{
    KoDbDimRadialLayout::toWorld();
    transformJogPoints(KoGeMatrix3d::planeToWorld(mNormal));
}

void KoDbDimRadialLargeLayout::rotateByHorizontal()
{
    // Uses the same angle as the way back below, with the opposite sign, so that the pair cancels
    // out.
    KoDbDimRadialLayout::rotateByHorizontal();
    transformJogPoints(KoGeMatrix3d::rotation(mHorizontalRotation, KoGeVector3d::kZAxis));
}

void KoDbDimRadialLargeLayout::rotateBackHorizontal()
{
    KoDbDimRadialLayout::rotateBackHorizontal();
    transformJogPoints(KoGeMatrix3d::rotation(-mHorizontalRotation, KoGeVector3d::kZAxis));
}

void KoDbDimRadialLargeLayout::rotateToFrame()
{
    // With no frame angle the whole step is skipped, for the base points and the jog points alike.
    if (isZeroAngle(mFrameAngle))
        return;
    KoDbDimRadialLayout::rotateToFrame();
    transformJogPoints(KoGeMatrix3d::rotation(mFrameAngle, KoGeVector3d::kZAxis));
}

void KoDbDimRadialLargeLayout::rotateFromFrame()
{
    // Undoes rotateToFrame, provided mFrameAngle has not changed in between; reaimAtText therefore
    // calls this before it computes a new angle.
    if (isZeroAngle(mFrameAngle))
        return;
    KoDbDimRadialLayout::rotateFromFrame();
    transformJogPoints(KoGeMatrix3d::rotation(-mFrameAngle, KoGeVector3d::kZAxis));
}

void KoDbDimRadialLargeLayout::addDefinitionPoints()
{
    // The true centre is not among these points: the drawn line ends at the override centre.
    addDefinitionPointsAt({chord(), mOverrideCenter, mJogPoint});
}

Tarn::ErrorStatus KoDbDimRadialLargeLayout::prepare(KoDbDimensionObjectContextData* data)
{
    const Tarn::ErrorStatus prepared = KoDbDimRadialLayout::prepare(data);
    // This comes before the status is tested, so the style may be missing and is checked here.
    // With dimsah on, the second arrow extent is a copy of the first.
    if (mStyle && mStyle->dimsah())
        mArrowExtent2 = mArrowExtent1;
    if (prepared != Tarn::eOk)
        return prepared;
    const auto& d = static_cast<const KoDbImpRadialDimensionLarge&>(mDimension);
    const KoDbRadialDimensionLargeObjectContextData* large = KoDbRadialDimensionLargeObjectContextData::cast(mData);
    // Data that is not of the jogged kind gives way to the dimension's own. If there is none
    // either, the two points keep their values.
    if (!large)
        large = d.largeData();
    if (large) {
        mOverrideCenter = large->overrideCenter();
        mJogPoint = large->jogPoint();
    }
    return Tarn::eOk;
}

void KoDbDimRadialLargeLayout::finish()
{
    // The radial step stores the centre and the chord point. What follows adds the two jogged
    // points, again only where they differ and only if the dimension is open for writing.
    KoDbDimRadialLayout::finish();
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    const auto& d = static_cast<const KoDbImpRadialDimensionLarge&>(mDimension);
    KoDbRadialDimensionLargeObjectContextData* large = KoDbRadialDimensionLargeObjectContextData::cast(mData);
    if (!large)
        large = d.largeData();
    if (!large)
        return;
    if (!large->jogPoint().isEqualTo(mJogPoint))
        (void)large->setJogPoint(mJogPoint);
    if (!large->overrideCenter().isEqualTo(mOverrideCenter))
        (void)large->setOverrideCenter(mOverrideCenter);
}

Tarn::ErrorStatus KoDbDimRadialLargeLayout::layout()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const auto& d = static_cast<const KoDbImpRadialDimensionLarge&>(mDimension);
    setFrameRotation(mFrameAngle);
    // Points that coincide give a zero vector, which has no direction and is passed through
    // instead of being normalized.
    const auto unit = [](const KoGeVector3d& v) { return v.isZeroLength() ? v : v.normal(); };
    const KoGeVector3d u = unit(centre() - chord());
    // An override centre on the chord point gives no direction for the line, so the true centre
    // takes its place.
    if (chord().distanceTo(mOverrideCenter) < 1e-6)
        mOverrideCenter = centre();
    const KoGeVector3d w = unit(mOverrideCenter - chord());
    const double beta = u.angleTo(w);

    // The ends of the jog: K on the line from the chord point towards the centre, Q the other end, the jog point
    // in the middle.
    const double alpha = d.jogAngle();
    KoGePoint3d k = mJogPoint;
    KoGePoint3d q = mJogPoint;
    // The jog cannot be solved if its angle is a multiple of 180 degrees, where the sine rule
    // would divide by 0, or if the override centre lies on the line through chord point and
    // centre. K and Q then both stay at the jog point.
    if (!isZeroAngle(std::sin(alpha)) && !isZeroAngle(std::sin(beta))) {
        const KoGeVector3d v = unit(mJogPoint - chord());
        double theta = v.angleTo(u);
        if (beta > kPi / 2.0)
            theta = kPi - theta;
        const double turn = fixangle(kPi - theta - alpha);
        // The sine rule in the triangle of chord point, K and jog point, with theta at the chord
        // point, alpha at K and the rest at the jog point. For alpha = 90 degrees, theta = 30 and
        // a jog point 10 away, K is 10 · sin 60, about 8.66, along the line.
        const double along = chord().distanceTo(mJogPoint) / std::sin(alpha) * std::sin(turn);
        // If the override centre is more than 90 degrees off the direction to the centre, theta
        // has been replaced by its supplement and K is measured the opposite way.
        k = beta > kPi / 2.0 ? chord() - u * along : chord() + u * along;
        // Q mirrors K in the jog point: for a jog point at (5, 2) and K at (4, 0), Q is (6, 4).
        q = KoGePoint3d(2.0 * mJogPoint.x - k.x, 2.0 * mJogPoint.y - k.y, 2.0 * mJogPoint.z - k.z);
    }
    mExtLineStart1 = q;
    mExtLineStart2 = mOverrideCenter;
    mDimLineEnd1 = chord();
    // The dimension line proper runs just from the chord point to K, so the text and the arrowhead
    // are fitted on that part and not on the jog.
    mDimLineEnd2 = k;
    mArrowExtent1 = 0.0;
    // The radius is measured to the true centre; the override centre affects the drawing and not
    // the number.
    if (mMeasurement < 0.0)
        mMeasurement = chord().distanceTo(centre());
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;

    // The far piece and the jog are drawn here unless dimsd1 suppresses them; the piece from K to
    // the chord point follows once the text has been decided.
    if (!s.dimsd1()) {
        drawBreakableLine(3, mOverrideCenter, q, s.dimclrd(), s.dimlwd(), s.dimltype());
        drawBreakableLine(3, q, k, s.dimclrd(), s.dimlwd(), s.dimltype());
    }
    const double leaderLength = static_cast<const KoDbImpRadialDimension&>(mDimension).leaderLength;
    // Here a is the local K and not a member, so the frame rotations do not reach it and
    // reaimAtText turns it separately.
    if (decideRadialText(k, chord(), leaderLength, false)) {
        fitDimensionLine(mExtLineEnd1, chord(), k, mExtLineEnd2, true);
        drawDimensionLine(k, mExtLineEnd1, chord(), mExtLineEnd2, true);
    } else {
        fitDimensionLine(mExtLineEnd2, k, chord(), mExtLineEnd1, false);
        drawDimensionLine(k, mExtLineEnd2, chord(), mExtLineEnd1, true);
    }
    placeText(1);
    // The arc is drawn about the true centre with the true radius. No test for the chord point is
    // needed here, because drawExtensionArc does nothing when that point is on the measured arc.
    if (!s.dimse1())
        drawExtensionArc(chord().distanceTo(centre()), centre(), chord());
    return Tarn::eOk;
}
