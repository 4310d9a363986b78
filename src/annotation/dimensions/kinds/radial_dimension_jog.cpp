// The jog of a jogged radial dimension: where its two ends lie, when it is valid, and the edits of one point of the
// current scale that keep it valid. An edit that would leave an invalid jog puts back what it changed.

#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/radial_dimension_imp.h"

#include <cmath>
#include <numbers>

namespace {

// Finds the two ends of the jog segment from the stored points, and edits one point at a time
// while the others are brought into line. An edit first takes a Jog, a copy of the points with the
// values derived from them, and uses it both to compute the new points and to put the old ones
// back. Where checkJog is used it reads the stored data, so the new points are written before it
// is asked. The radius stays the same in all edits, and refused edits return eOk too.
constexpr double kPi = std::numbers::pi;
constexpr double kNearZero = 1e-6;
// How far along its old distance the text is put when the jog moves under it.
constexpr double kTextShare = 0.9;

// A value counts as zero from -1e-6 up to (not including) 1e-6.
bool countsAsZero(double value)
{
    // The shift by 1e-6 moves the accepted range to start at 0. A value below it turns negative
    // and wraps to almost a full turn, so one comparison covers both ends.
    return kodbNormalizedAngle(value + kNearZero) < 2.0 * kNearZero;
}

KoGeVector3d unitOf(const KoGeVector3d& v)
{
    return v.isZeroLength() ? v : v.normal();
}

KoGePoint3d middle(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return a + (b - a) * 0.5;
}

// The points of the jog at one scale, and what follows from them.
struct Jog
{
    // Copies, not references: they keep the old points after the data has been overwritten.
    KoGePoint3d center;
    double angle = 0.0;
    KoGePoint3d chord;
    KoGePoint3d overrideCenter;
    KoGePoint3d jog;
    double radius = 0.0;
    // Unit vector from the chord point to the centre, or zero when the two coincide.
    KoGeVector3d towardsCenter;
    // True when the displayed centre lies on the centre's side of the chord point. It decides the
    // sign of the steps along the radius throughout this file.
    bool sameSide = false;
    KoGePoint3d chordEnd;
    KoGePoint3d overrideEnd;
    // Set when the ends cannot be computed; both then equal the jog point.
    bool degenerate = false;
};

// A right angle still counts as the centre's side, and so does a missing direction, when either
// centre lies on the chord point.
bool onCenterSide(const KoGeVector3d& towardsCenter, const KoGePoint3d& chord, const KoGePoint3d& overrideCenter)
{
    const KoGeVector3d toOverride = unitOf(overrideCenter - chord);
    if (towardsCenter.isZeroLength() || toOverride.isZeroLength())
        return true;
    return towardsCenter.angleTo(toOverride) <= kPi / 2.0;
}

// The ends of the jog segment: K on the line from the chord point towards the centre, J' on the override side.
void findEnds(Jog& j)
{
    const KoGeVector3d toOverride = unitOf(j.overrideCenter - j.chord);
    const double between =
        j.towardsCenter.isZeroLength() || toOverride.isZeroLength() ? 0.0 : j.towardsCenter.angleTo(toOverride);
    // The sine is near zero at 0 and at half a turn, so a displayed centre on the radius line is
    // caught on either side of the chord point. The test on the jog angle also guards the division
    // below.
    j.degenerate = countsAsZero(std::sin(j.angle)) || countsAsZero(std::sin(between));
    if (j.degenerate) {
        j.chordEnd = j.jog;
        j.overrideEnd = j.jog;
        return;
    }
    const KoGeVector3d toJog = unitOf(j.jog - j.chord);
    const double theta = toJog.isZeroLength() ? 0.0 : toJog.angleTo(j.towardsCenter);
    // Chord point, jog point and K form a triangle with the jog angle at K, so this is the angle
    // left at the jog point. On the far side K lies away from the centre, and theta is replaced by
    // its supplement.
    const double a = kodbNormalizedAngle(kPi - (j.sameSide ? theta : kPi - theta) - j.angle);
    // Law of sines. With the centre at (0,0), chord point (10,0), displayed centre (2,3), jog
    // point (6,1.5) and a jog angle of 90 degrees, the length is 4, so K is (6,0).
    const double length = j.chord.distanceTo(j.jog) * std::sin(a) / std::sin(j.angle);
    j.chordEnd = j.sameSide ? j.chord + j.towardsCenter * length : j.chord - j.towardsCenter * length;
    // The jog point is the middle of the segment, so the other end mirrors K: (6,3) in the example
    // above.
    j.overrideEnd = j.jog + (j.jog - j.chordEnd);
}

Jog jogOf(const KoDbImpRadialDimensionLarge& d, const KoDbRadialDimensionLargeObjectContextData& data)
{
    Jog j;
    j.center = d.center;
    j.angle = d.jogAngle();
    j.chord = data.chordPoint();
    j.overrideCenter = data.overrideCenter();
    j.jog = data.jogPoint();
    j.radius = j.chord.distanceTo(j.center);
    j.towardsCenter = unitOf(j.center - j.chord);
    j.sameSide = onCenterSide(j.towardsCenter, j.chord, j.overrideCenter);
    findEnds(j);
    return j;
}

KoGePoint3d textOf(const KoDbImpRadialDimensionLarge& d, const KoDbDimensionObjectContextData& data)
{
    return d.toWorld(data.textLocation());
}

void placeText(const KoDbImpRadialDimensionLarge& d, KoDbDimensionObjectContextData& data, const KoGePoint3d& world)
{
    const KoGePoint3d inPlane = d.toPlane(world);
    (void)data.setTextLocation(KoGePoint2d(inPlane.x, inPlane.y), false);
}

// Turns the jog about the centre so that the chord point lies along the direction of target. False, changing
// nothing, when the displayed centre would then lie on the other side of the chord point or the target is the
// centre.
bool reaim(KoDbRadialDimensionLargeObjectContextData& data, const Jog& j, const KoGePoint3d& target)
{
    const KoGeVector3d outwards = target - j.center;
    if (outwards.isZeroLength())
        return false;
    const KoGeVector3d direction = outwards.normal();
    const KoGePoint3d chord = j.center + direction * j.radius;
    if (onCenterSide(unitOf(j.center - chord), chord, j.overrideCenter) != j.sameSide)
        return false;
    // The two stretches beside the jog keep their lengths and are laid out along the new
    // direction. In the example both are 4. A target at (0,8) gives the chord point (0,10), the
    // ends (2,7) and (0,6), and the jog point (1,6.5).
    const double overrideShare = j.overrideCenter.distanceTo(j.overrideEnd);
    const double chordShare = j.chordEnd.distanceTo(j.chord);
    const KoGePoint3d overrideEnd =
        j.sameSide ? j.overrideCenter + direction * overrideShare : j.overrideCenter - direction * overrideShare;
    const KoGePoint3d chordEnd = j.sameSide ? chord - direction * chordShare : chord + direction * chordShare;
    (void)data.setChordPoint(chord);
    (void)data.setJogPoint(middle(overrideEnd, chordEnd));
    return true;
}

} // namespace

// Valid means that the triangle used in findEnds closes: the angle left at the jog point must be
// above zero. With a jog angle of 45 degrees, theta has to stay below 135. A chord point that
// coincides with the jog point or either centre is invalid, while absent data passes.
Tarn::ErrorStatus KoDbImpRadialDimensionLarge::checkJog() const
{
    const KoDbRadialDimensionLargeObjectContextData* data = largeData();
    if (!data)
        return Tarn::eOk;
    const KoGePoint3d chord = data->chordPoint();
    const KoGeVector3d toOverride = data->overrideCenter() - chord;
    if (toOverride.isZeroLength())
        return Tarn::eInvalidInput;
    const KoGeVector3d toJog = unitOf(data->jogPoint() - chord);
    const KoGeVector3d towardsCenter = unitOf(center - chord);
    if (toJog.isZeroLength() || towardsCenter.isZeroLength())
        return Tarn::eInvalidInput;
    double theta = toJog.angleTo(towardsCenter);
    if (towardsCenter.angleTo(toOverride.normal()) > kPi / 2.0)
        theta = kPi - theta;
    return kPi - theta - jogAngle() > 0.0 ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbImpRadialDimensionLarge::setTextPositionPP(const KoGePoint3d& position)
{
    KoDbRadialDimensionLargeObjectContextData* data = largeData();
    if (!data)
        return Tarn::eOk;
    // Taken before the text is written, since putBack restores from it.
    const Jog j = jogOf(*this, *data);
    const KoGePoint2d oldText = data->textLocation();
    const KoGePoint3d inPlane = toPlane(position);
    (void)data->setTextLocation(KoGePoint2d(inPlane.x, inPlane.y), true);
    (void)data->setDefTextLocation(false);
    // Read back from the stored plane coordinates, so the distance to the centre is measured
    // without any height position had.
    const KoGePoint3d wanted = toWorld(data->textLocation());
    const double reach = wanted.distanceTo(j.center);
    // The text must stay inside the circle when the displayed centre is on the centre's side, and
    // outside it otherwise. Text exactly on the circle is refused in both cases.
    const bool crosses = j.sameSide ? reach >= j.radius : reach <= j.radius;
    const auto putBack = [&] {
        (void)data->setChordPoint(j.chord);
        (void)data->setJogPoint(j.jog);
        (void)data->setTextLocation(oldText, false);
    };
    if (crosses || !reaim(*data, j, wanted))
        putBack();
    else if (checkJog() != Tarn::eOk)
        putBack();
    (void)data->setRecomputeDimBlock(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpRadialDimensionLarge::setJogPointPP(const KoGePoint3d& point)
{
    KoDbRadialDimensionLargeObjectContextData* data = largeData();
    if (!data)
        return Tarn::eOk;
    const Jog j = jogOf(*this, *data);
    // The jog point may slide between these two limits. Without proper ends they are the displayed
    // centre and the chord point.
    KoGePoint3d first = j.overrideCenter;
    KoGePoint3d second = j.chord;
    if (!j.degenerate) {
        const double overrideShare = j.overrideEnd.distanceTo(j.overrideCenter);
        const double chordShare = j.chordEnd.distanceTo(j.chord);
        // The limits lie on the line through the old jog point parallel to the radius, where one
        // of the two stretches would shrink to nothing. In the example they are (2,1.5) and
        // (10,1.5).
        first = j.sameSide ? j.jog + j.towardsCenter * overrideShare : j.jog - j.towardsCenter * overrideShare;
        second = j.sameSide ? j.jog - j.towardsCenter * chordShare : j.jog + j.towardsCenter * chordShare;
    }
    const double span = first.distanceTo(second);
    const double fromFirst = point.distanceTo(first);
    const double fromSecond = point.distanceTo(second);
    // The limits themselves are excluded, as is a point at least the whole span away from either
    // one.
    if (fromFirst == 0.0 || fromSecond == 0.0 || fromFirst >= span || fromSecond >= span)
        return Tarn::eOk;
    // The distance from the first limit is kept, not the point itself. In the example (5,5.5) is 5
    // away from (2,1.5), so the jog point becomes (7,1.5).
    const KoGeVector3d outwards = unitOf(j.chord - j.center);
    (void)data->setJogPoint(j.sameSide ? first + outwards * fromFirst : first - outwards * fromFirst);
    markContextsForRecompute(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpRadialDimensionLarge::setOverrideCenterPP(const KoGePoint3d& point)
{
    KoDbRadialDimensionLargeObjectContextData* data = largeData();
    if (!data)
        return Tarn::eOk;
    const Jog before = jogOf(*this, *data);
    // A displayed centre on the chord point would leave no direction between them.
    if ((point - before.chord).isZeroLength())
        return Tarn::eOk;
    (void)data->setOverrideCenter(point);
    (void)data->setJogPoint(middle(before.chord, point));
    // Computed again from the stored data, as both the side and the ends depend on the new
    // displayed centre. A change of side is refused.
    const Jog after = jogOf(*this, *data);
    if (after.sameSide != before.sameSide) {
        (void)data->setOverrideCenter(before.overrideCenter);
        (void)data->setJogPoint(before.jog);
    } else {
        const KoGePoint3d text = textOf(*this, *data);
        const KoGeVector3d outwards = unitOf(before.chord - before.center);
        // The text goes onto the radius line, measured from the new K towards the chord point. At
        // a distance of 5 it is put 4.5 from K.
        const double share = kTextShare * text.distanceTo(after.chordEnd);
        placeText(*this, *data, after.sameSide ? after.chordEnd + outwards * share : after.chordEnd - outwards * share);
    }
    markContextsForRecompute(true);
    return Tarn::eOk;
}

// In contrast to reaim, the displayed centre may change sides here; the steps below then take
// their signs from the new side. The text is left alone until the jog has passed its check.
Tarn::ErrorStatus KoDbImpRadialDimensionLarge::moveJogChord(KoDbRadialDimensionLargeObjectContextData& data,
                                                            const KoGeVector3d& offset)
{
    const Jog j = jogOf(*this, data);
    const KoGePoint3d moved = j.chord + offset;
    if ((moved - j.center).isZeroLength() || (moved - j.overrideCenter).isZeroLength())
        return Tarn::eOk;
    const KoGeVector3d direction = (moved - j.center).normal();
    const KoGePoint3d chord = j.center + direction * j.radius;
    const bool same = onCenterSide(unitOf(j.center - chord), chord, j.overrideCenter);
    const double overrideShare = j.overrideCenter.distanceTo(j.overrideEnd);
    const double chordShare = j.chordEnd.distanceTo(j.chord);
    const KoGePoint3d overrideEnd =
        same ? j.overrideCenter + direction * overrideShare : j.overrideCenter - direction * overrideShare;
    const KoGePoint3d chordEnd = same ? chord - direction * chordShare : chord + direction * chordShare;
    (void)data.setChordPoint(chord);
    (void)data.setJogPoint(middle(overrideEnd, chordEnd));
    if (checkJog() != Tarn::eOk) {
        (void)data.setChordPoint(j.chord);
        (void)data.setJogPoint(j.jog);
        return Tarn::eOk;
    }
    // The text keeps its side of the jog's chord end, at 0.9 of its distance from it.
    const KoGePoint3d text = textOf(*this, data);
    const KoGeVector3d fromEnd = text - j.chordEnd;
    const KoGeVector3d endToChord = j.chord - j.chordEnd;
    // Positive when the text lies from K towards the chord point, negative otherwise. In the
    // example, text at (1,0) is 5 from K on the other side, so share is -4.5. Turning the chord
    // point to (0,10) puts K at (0,6) and the text at (0,1.5).
    const double side = fromEnd.dotProduct(endToChord) > 0.0 ? 1.0 : -1.0;
    const double share = side * kTextShare * fromEnd.length();
    placeText(*this, data, same ? chordEnd + direction * share : chordEnd - direction * share);
    return Tarn::eOk;
}
