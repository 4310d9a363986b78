// Grips of the radial, diametric and jogged radial dimensions. Only the first index of a call counts; two or more
// move the whole dimension, every scale included. The offset of a single grip is kept in the dimension's plane.

#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/radial_dimension_imp.h"

#include <cmath>

namespace {

// Lists the grip points of three dimension kinds and applies a drag of them to the context data of
// a scale. gripPoints appends the points in a fixed order, and the index that moveGripsInContext
// receives is a position in that order. For the radial and diametric kinds a single grip gives a
// new direction, and the chord points are rebuilt along it at the old radius. The jogged kind
// hands a single grip on to the jog rules of its class. Several grips at once shift the points of
// all scales by the full offset, together with the shared elevation.
constexpr double kFlatHeight = 1e-10;
// How far along its old distance the text follows a chord point that moves.
constexpr double kTextShare = 0.9;

// The offset with its height along the normal dropped.
KoGeVector3d flatOffset(const KoDbImpDimension& d, const KoGeVector3d& offset)
{
    KoGeVector3d inPlane = d.offsetInPlane(offset);
    // A height within 1e-10 counts as none, and the offset goes back untouched, without the
    // rounding of a trip into the plane and out again.
    if (std::fabs(inPlane.z) <= kFlatHeight)
        return offset;
    inPlane.z = 0.0;
    return d.planeToWorld() * inPlane;
}

KoGeVector3d unitOf(const KoGeVector3d& v)
{
    // A zero vector stays zero instead of being normalised, so callers can test the result with
    // isZeroLength before using it as a direction.
    return v.isZeroLength() ? KoGeVector3d() : v.normal();
}

void placeText(const KoDbImpDimension& d, KoDbDimensionObjectContextData& data, const KoGePoint3d& world,
               bool placedByHand)
{
    // The text is stored as two plane coordinates, so any height of the world point is dropped
    // here.
    const KoGePoint3d inPlane = d.toPlane(world);
    (void)data.setTextLocation(KoGePoint2d(inPlane.x, inPlane.y), placedByHand);
}

} // namespace

// The radial kind: the centre, the chord point and the text.

namespace {

// The values are the positions at which gripPoints appends its points. Reordering the one without
// the other would make a drag move the wrong point. The two enums below follow the same rule.
enum RadialGrip : std::int32_t {
    kRadialCenter,
    kRadialChordPoint,
    kRadialText,
};

// The diametric kind's grips.
enum DiametricGrip : std::int32_t {
    kDiametricChordPoint,
    kDiametricFarChordPoint,
    kDiametricText,
};

// The jogged radial kind's grips.
enum JoggedRadialGrip : std::int32_t {
    kJoggedChordPoint,
    kJoggedCenter,
    kJoggedJogPoint,
    kJoggedText,
};

} // namespace

void KoDbImpRadialDimension::gripPoints(const KoDbDimensionObjectContextData* data,
                                        std::vector<KoGePoint3d>& points) const
{
    // Data of another kind fails the cast and adds no points. What the vector already holds is
    // kept.
    const auto* radial = KoDbRadialDimensionObjectContextData::cast(data);
    if (!radial)
        return;
    points.insert(points.end(), {center, radial->chordPoint(), toWorld(radial->textLocation())});
}

// No single grip changes the radius: the chord point is turned about the centre or carried along
// with it. An empty index list succeeds without a change, an unknown index gives eInvalidInput,
// and stretch matters to the text grip alone, which then stays put.
Tarn::ErrorStatus KoDbImpRadialDimension::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                             const std::vector<std::int32_t>& indices,
                                                             const KoGeVector3d& offset, bool stretch)
{
    auto* radial = KoDbRadialDimensionObjectContextData::cast(data);
    if (!radial)
        return Tarn::eInvalidInput;
    if (indices.empty())
        return Tarn::eOk;
    if (indices.size() >= 2) {
        // The centre belongs to the dimension and moves once, outside the loop, while each scale
        // has its own chord point. The offset is not flattened here, so the dimension may leave
        // its old plane height.
        center += offset;
        for (KoDbDimensionObjectContextData* scale : everyScale())
            if (auto* each = KoDbRadialDimensionObjectContextData::cast(scale))
                (void)each->setChordPoint(each->chordPoint() + offset);
        // A text location has no height of its own, so the height of the moved centre has to go
        // into the elevation.
        elevation = toPlane(center).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    const KoGeVector3d move = flatOffset(*this, offset);
    const KoGePoint3d oldChord = radial->chordPoint();
    // Measured before the switch, because the centre grip changes center and the radius could no
    // longer be read from the old chord point.
    const double radius = center.distanceTo(oldChord);
    const KoGePoint3d text = toWorld(radial->textLocation());
    switch (indices[0]) {
    case kRadialCenter: {
        center += move;
        // The text stays and the chord point turns to face it. With the centre at (0,0), radius 5
        // and text at (10,0), moving the centre to (10,5) gives the direction (0,-1) and the chord
        // point (10,0). Text lying on the new centre gives no direction, so the plane's x axis
        // serves instead.
        const KoGeVector3d towardsText = unitOf(text - center);
        const KoGeVector3d direction = towardsText.isZeroLength() ? planeToWorld() * KoGeVector3d::kXAxis : towardsText;
        (void)radial->setChordPoint(center + direction * radius);
        markContextsForRecompute(true);
        break;
    }
    case kRadialChordPoint: {
        // Only the direction of the dragged point counts. With the centre at (0,0), radius 5 and
        // the text 10 away, dragging the chord point from (5,0) to (0,8) puts it at (0,5) and the
        // text at (0,9). A drag onto the centre changes nothing.
        const KoGeVector3d direction = unitOf(oldChord + move - center);
        if (direction.isZeroLength())
            break;
        (void)radial->setChordPoint(center + direction * radius);
        placeText(*this, *radial, center + direction * (kTextShare * text.distanceTo(center)), false);
        break;
    }
    case kRadialText: {
        if (stretch)
            break;
        const KoGePoint2d oldText = radial->textLocation();
        moveText(*radial, move, true);
        // The chord point follows the text round the circle. Text dropped on the centre gives no
        // direction, so the old text location is put back.
        const KoGeVector3d direction = unitOf(toWorld(radial->textLocation()) - center);
        if (direction.isZeroLength()) {
            (void)radial->setChordPoint(oldChord);
            (void)radial->setTextLocation(oldText, false);
        } else {
            (void)radial->setChordPoint(center + direction * radius);
        }
        break;
    }
    default: return Tarn::eInvalidInput;
    }
    return Tarn::eOk;
}

// The diametric kind: the two chord points and the text, about the middle of the chord points.

void KoDbImpDiametricDimension::gripPoints(const KoDbDimensionObjectContextData* data,
                                           std::vector<KoGePoint3d>& points) const
{
    const auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data);
    if (!diametric)
        return;
    points.insert(points.end(),
                  {diametric->chordPoint(), diametric->farChordPoint(), toWorld(diametric->textLocation())});
}

// This kind stores no centre: the middle of the two chord points takes its place and stays fixed
// while a single grip is dragged. Both chord points are rewritten together, which keeps them
// opposite each other and the diameter unchanged.
Tarn::ErrorStatus KoDbImpDiametricDimension::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                                const std::vector<std::int32_t>& indices,
                                                                const KoGeVector3d& offset, bool stretch)
{
    auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data);
    if (!diametric)
        return Tarn::eInvalidInput;
    if (indices.empty())
        return Tarn::eOk;
    if (indices.size() >= 2) {
        for (KoDbDimensionObjectContextData* scale : everyScale())
            if (auto* each = KoDbDiametricDimensionObjectContextData::cast(scale)) {
                (void)each->setChordPoint(each->chordPoint() + offset);
                (void)each->setFarChordPoint(each->farChordPoint() + offset);
            }
        elevation = toPlane(diametric->chordPoint()).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    const KoGeVector3d move = flatOffset(*this, offset);
    const KoGePoint3d chord = diametric->chordPoint();
    const KoGePoint3d farChord = diametric->farChordPoint();
    // Middle, radius and text distance come from the old points, before a case below overwrites
    // any of them.
    const KoGePoint3d middle = chord + (farChord - chord) * 0.5;
    const double radius = chord.distanceTo(farChord) / 2.0;
    const double textDistance = middle.distanceTo(toWorld(diametric->textLocation()));
    switch (indices[0]) {
    case kDiametricChordPoint:
    case kDiametricFarChordPoint: {
        const bool first = indices[0] == kDiametricChordPoint;
        // The direction runs from the middle to whichever end is dragged. For chord points (0,0)
        // and (10,0), dragging the far one to (5,5) gives (0,1), so the far point lands on (5,5)
        // and the first on (5,-5).
        const KoGeVector3d direction = unitOf((first ? chord : farChord) + move - middle);
        if (direction.isZeroLength())
            break;
        // Turned to point at the first chord point whichever end was dragged, so the text below
        // lands on the first point's side in both cases.
        const KoGeVector3d towardsChord = first ? direction : -direction;
        (void)diametric->setChordPoint(middle + towardsChord * radius);
        (void)diametric->setFarChordPoint(middle - towardsChord * radius);
        placeText(*this, *diametric, middle + towardsChord * (kTextShare * textDistance), false);
        break;
    }
    case kDiametricText: {
        if (stretch)
            break;
        const KoGePoint2d oldText = diametric->textLocation();
        moveText(*diametric, move, false);
        (void)diametric->setDefTextLocation(false);
        // The first chord point goes to the text's side and the far one opposite. With the middle
        // at (5,0) and radius 5, text at (5,8) gives (5,5) and (5,-5). Text on the middle gives no
        // direction and is put back.
        const KoGeVector3d direction = unitOf(toWorld(diametric->textLocation()) - middle);
        if (direction.isZeroLength()) {
            (void)diametric->setChordPoint(chord);
            (void)diametric->setTextLocation(oldText, false);
        } else {
            (void)diametric->setChordPoint(middle + direction * radius);
            (void)diametric->setFarChordPoint(middle - direction * radius);
        }
        break;
    }
    default: return Tarn::eInvalidInput;
    }
    return Tarn::eOk;
}

// The jogged radial kind: the chord point, the displayed centre, the jog point and the text.

void KoDbImpRadialDimensionLarge::gripPoints(const KoDbDimensionObjectContextData* data,
                                             std::vector<KoGePoint3d>& points) const
{
    const auto* large = KoDbRadialDimensionLargeObjectContextData::cast(data);
    if (!large)
        return;
    points.insert(points.end(),
                  {large->chordPoint(), large->overrideCenter(), large->jogPoint(), toWorld(large->textLocation())});
}

// Unlike the other two kinds, a single grip is not worked out here. A jog edit that is refused
// still returns eOk, so the result does not tell whether anything moved.
Tarn::ErrorStatus KoDbImpRadialDimensionLarge::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                                  const std::vector<std::int32_t>& indices,
                                                                  const KoGeVector3d& offset, bool stretch)
{
    auto* large = KoDbRadialDimensionLargeObjectContextData::cast(data);
    if (!large)
        return Tarn::eInvalidInput;
    if (indices.empty())
        return Tarn::eOk;
    if (indices.size() >= 2) {
        // Centre, chord point, displayed centre and jog point shift by the same offset, so the
        // shape of the jog is unchanged and needs no check.
        center += offset;
        for (KoDbDimensionObjectContextData* scale : everyScale())
            if (auto* each = KoDbRadialDimensionLargeObjectContextData::cast(scale)) {
                (void)each->setChordPoint(each->chordPoint() + offset);
                (void)each->setOverrideCenter(each->overrideCenter() + offset);
                (void)each->setJogPoint(each->jogPoint() + offset);
            }
        elevation = toPlane(large->jogPoint()).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    const KoGeVector3d move = flatOffset(*this, offset);
    switch (indices[0]) {
    // The chord grip passes the offset, whereas the other grips pass the point they should reach.
    case kJoggedChordPoint: return moveJogChord(*large, move);
    case kJoggedCenter: return setOverrideCenterPP(large->overrideCenter() + move);
    case kJoggedJogPoint: return setJogPointPP(large->jogPoint() + move);
    case kJoggedText:
        if (stretch)
            return Tarn::eOk;
        return setTextPositionPP(toWorld(large->textLocation()) + move);
    default: return Tarn::eInvalidInput;
    }
}
