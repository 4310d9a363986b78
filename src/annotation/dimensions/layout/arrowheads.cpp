// The arrowheads at the ends of a straight dimension line: a block scaled by the arrow size, or the filled
// triangle of the default arrowhead, turned over where the user flipped an end.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "annotation/dimensions/dimension_imp.h"

#include <cmath>
#include <numbers>
#include <string_view>

namespace {

constexpr double kPi = std::numbers::pi;

// Compares two names with the letters a to z folded to capitals, u'a' (97) becoming u'A' (65).
// Other characters, accented letters among them, must match exactly.
bool sameWithoutCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

// Ticks and the integral turn a quarter when flipped; other arrowheads a half.
bool turnsAQuarter(KoDbObjectId block)
{
    // A null id stands for the default filled arrowhead, which has no block and no name, so it
    // turns by a half.
    const char16_t* name = block.isNull() ? nullptr : KoDmUtil::globalArrowName(block);
    if (!name)
        return false;
    return sameWithoutCase(name, u"ArchTick") || sameWithoutCase(name, u"Oblique") ||
           sameWithoutCase(name, u"Integral");
}

} // namespace

// Answers which ends are flipped, 1 for the first, 2 for the second and 3 for both, and carries
// out a waiting flip request on the way. It changes the context data, so the extension lines or
// arrow tips of this run must be set before the first call that finds a request.
std::int32_t KoDbDimLayout::arrowFlipState()
{
    // The context data of the run comes first, then the dimension's current one; with neither, no
    // end counts as flipped.
    KoDbDimensionObjectContextData* data = mData ? mData : mDimension.currentData();
    if (!data)
        return 0;
    const auto state = [data] {
        return (data->getArrowFirstIsFlipped() ? 1 : 0) + (data->getArrowSecondIsFlipped() ? 2 : 0);
    };
    const KoGePoint3d pick = data->getFlipArrowPickPoint();
    if (!data->isFlipArrow() && pick.isEqualTo(KoGePoint3d::kOrigin))
        return state();
    // An ordinate dimension has no end to flip: the request is dropped so that it does not stay
    // waiting.
    if (mKind == kOrdinate) {
        (void)data->setFlipArrow(false);
        return 0;
    }
    // The pick goes the way the ends went: into the plane, by the horizontal rotation, into the frame.
    KoGePoint3d inFrame = mDimension.toPlane(pick);
    if (mHasHorizontalRotation)
        inFrame.transformBy(KoGeMatrix3d::rotation(mHorizontalRotation, KoGeVector3d::kZAxis));
    if (turnsFrame())
        inFrame.transformBy(KoGeMatrix3d::rotation(mFrameAngle, KoGeVector3d::kZAxis));
    double d1 = 0.0;
    double d2 = 0.0;
    if (isLinear()) {
        d1 = inFrame.distanceTo(mExtLineEnd1);
        d2 = inFrame.distanceTo(mExtLineEnd2);
    } else if (mKind == kDiametric) {
        d1 = inFrame.distanceTo(mExtLineEnd2);
        d2 = inFrame.distanceTo(mExtLineEnd1);
    } else if (isAngular() || isArcLength()) {
        d1 = inFrame.distanceTo(mArrowTip1);
        d2 = inFrame.distanceTo(mArrowTip2);
    }
    // The nearer end is the one picked, and a tie goes to the first: d1 = 2 and d2 = 5 give end 1.
    // Jogged radial and radial dimensions have a fixed end whatever the distances, and a tie on a
    // diametric one goes to the second.
    std::int32_t end = d2 >= d1 ? 1 : 2;
    if (mKind == kJoggedRadial)
        end = 1;
    else if (mKind == kRadial || (mKind == kDiametric && d1 == d2))
        end = 2;
    // Clearing the request makes the toggle happen once. The flip state is asked for again with
    // each arrowhead, and a request left standing would turn the end back.
    if (data->isFlipArrow()) {
        (void)data->setFlipArrow(false);
        if (end == 1)
            (void)data->setArrowFirstIsFlipped(!data->getArrowFirstIsFlipped());
        else
            (void)data->setArrowSecondIsFlipped(!data->getArrowSecondIsFlipped());
    }
    return state();
}

// Draws one arrowhead of a straight dimension line. The triangle's base lies at tip.x + length, so
// the caller chooses the side by the sign of length, while a block is turned by direction instead;
// both values must agree for the two forms to point the same way.
void KoDbDimLayout::drawArrow(const KoGePoint3d& tip, double length, double halfWidth, double direction, bool firstEnd)
{
    const KoDbObjectId block = firstEnd ? mArrowBlock1 : mArrowBlock2;
    // Half turns add up from here: a first end with a negative direction gets pi twice and so
    // stands as it would with no turn, and a flip adds one more, or a quarter for ticks.
    double rotation = -mFrameAngle;
    if (firstEnd)
        rotation += kPi;
    if (direction < 0.0)
        rotation += kPi;
    const std::int32_t flips = arrowFlipState();
    const bool flipped = flips == 3 || (flips == 1 && firstEnd) || (flips == 2 && !firstEnd);
    if (flipped)
        rotation += turnsAQuarter(block) ? kPi / 2.0 : kPi;
    // A flipped triangle is mirrored across the tip: with a length of 3 its base moves from tip.x
    // + 3 to tip.x - 3.
    const double side = flipped ? -1.0 : 1.0;
    const KoGePoint3d a(tip.x + side * length, tip.y + halfWidth, tip.z);
    const KoGePoint3d b(tip.x + side * length, tip.y - halfWidth, tip.z);
    const bool inserted = insertArrowBlock(block, tip, rotation);
    if (!inserted && length != 0.0 && halfWidth != 0.0)
        drawFilledTriangle(a, b, tip);
    if (flipped && length != 0.0 && halfWidth != 0.0)
        drawFlippedArrowTail(a, b, tip);
}

// Puts a block reference at the tip. The result tells the caller whether the arrowhead is settled:
// false asks for the filled triangle instead, as for a null block.
bool KoDbDimLayout::insertArrowBlock(KoDbObjectId block, const KoGePoint3d& tip, double rotation)
{
    if (mRunMode == kCollectLines || block.isNull() || mArrowSize == 0.0)
        return false;
    // The "none" arrowhead counts as inserted although nothing is added; false would make the
    // caller draw the default triangle in its place.
    if (isNoneBlock(block))
        return true;
    KoGePoint3d at(tip.x, tip.y, mElevation);
    placeInWorld({&at, 1});
    auto reference = std::make_unique<KoDbBlockReference>(at, block);
    // This goes before the setters below, so that the style's colour and lineweight are the ones
    // that stand.
    takeProperties(*reference);
    (void)reference->setNormal(mNormal);
    (void)reference->setPosition(at);
    (void)reference->setRotation(rotation - mHorizontalRotation);
    (void)reference->setScaleFactors(KoGeScale3d(mArrowSize, mArrowSize, mArrowSize));
    (void)reference->setColor(mStyle->dimclrd());
    (void)reference->setLineWeight(static_cast<KoDb::LineWeight>(mStyle->dimlwd()));
    addEntity(std::move(reference));
    return true;
}

// Adds the triangle as a 2D solid. In a run that only collects lines it adds nothing.
void KoDbDimLayout::drawFilledTriangle(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c)
{
    if (mRunMode == kCollectLines)
        return;
    // A 2D solid keeps its corners in its own plane.
    KoGePoint3d corners[3] = {{a.x, a.y, mElevation}, {b.x, b.y, mElevation}, {c.x, c.y, mElevation}};
    if (mInXYPlane) {
        placeInWorld(corners);
    } else {
        // The right-hand matrix applies first: frame to world, then world to the plane of the
        // normal. In the XY plane the second step is not needed.
        const KoGeMatrix3d toEntity = KoGeMatrix3d::worldToPlane(mNormal) * frameToWorld();
        for (KoGePoint3d& corner : corners)
            corner.transformBy(toEntity);
    }
    // Repeating the third corner as the fourth makes the four-cornered solid a triangle.
    auto solid = std::make_unique<KoDbSolid>(corners[0], corners[1], corners[2], corners[2]);
    const KoCmColor color = mStyle->dimclrd();
    // Three ways to dress the solid, tried from the shortest: the look kept in mSolidLook, then a
    // carried look, then setting each property. The last two refresh mSolidLook, so that the next
    // triangle of the same colour can take the first way.
    if (copyLook(*solid, mSolidLook, color, 0, KoDbObjectId::kNull)) {
        if (!givePlusZNormal(*solid))
            (void)solid->setNormal(mNormal);
    } else if (const bool carried = takesDefaultsAlone(*solid, color, KoDbObjectId::kNull);
               carried && copyCarriedLook(*solid, CarriedKind::kSolid, color, 0)) {
        if (!givePlusZNormal(*solid))
            (void)solid->setNormal(mNormal);
        rememberLook(*solid, mSolidLook, color, 0, KoDbObjectId::kNull);
    } else {
        takeProperties(*solid);
        (void)solid->setNormal(mNormal);
        (void)solid->setColor(color);
        rememberLook(*solid, mSolidLook, color, 0, KoDbObjectId::kNull);
        // The variable declared in the condition of the else-if is still in scope in this last
        // branch, so the look is offered for carrying only where takesDefaultsAlone held.
        if (carried)
            carryLook(*solid, CarriedKind::kSolid, color, 0);
    }
    addEntity(std::move(solid));
}

// Draws the line on both sides of a flipped arrowhead, each piece as long as the head. With the
// tip at 0 and the base at -3, one piece runs from -3 to -6 and the other from 0 to 3. The half
// widths cancel in the midpoint m, so both lie on the axis.
void KoDbDimLayout::drawFlippedArrowTail(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& tip)
{
    const KoGePoint3d m((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, tip.z);
    const KoGePoint3d away(m.x + (m.x - tip.x), m.y + (m.y - tip.y), tip.z);
    const KoGePoint3d beyond(tip.x + (tip.x - m.x), tip.y + (tip.y - m.y), tip.z);
    emitLine(m, away, mStyle->dimclrd(), mStyle->dimlwd(), KoDbObjectId());
    emitLine(tip, beyond, mStyle->dimclrd(), mStyle->dimlwd(), mStyle->dimltype());
}

// Draws an arrowhead at the end of a dimension arc. The angle comes with the frame angle already
// taken off, as drawLeader passes it.
void KoDbDimLayout::drawArcArrow(const KoGePoint3d& tip, double length, double halfWidth, double angle, bool firstEnd)
{
    // Needed before mArrowBlock1 and mArrowBlock2 are read below.
    setupArrows();
    if (length == 0.0 || halfWidth == 0.0)
        return;
    const KoDbObjectId block = firstEnd ? mArrowBlock1 : mArrowBlock2;
    const std::int32_t flips = arrowFlipState();
    const bool flipped = flips == 3 || (flips == 1 && firstEnd) || (flips == 2 && !firstEnd);
    double rotation = angle;
    // The arc fitting reverses flipped arrowheads itself; ticks keep crossing the arc.
    if (flipped && turnsAQuarter(block))
        rotation += firstEnd ? kPi / 2.0 : -kPi / 2.0;
    const bool inserted = insertArrowBlock(block, tip, rotation);
    // For a moment the frame stands at the arrowhead's own direction, so that toFrame turns the
    // two base corners, given behind a tip at the origin. The frame angle taken off by the caller
    // is put back here.
    setFrameRotation(rotation + mFrameAngle);
    const KoGePoint3d back1 = toFrame(KoGePoint3d(-length, halfWidth, 0.0));
    const KoGePoint3d back2 = toFrame(KoGePoint3d(-length, -halfWidth, 0.0));
    const KoGePoint3d a(tip.x + back1.x, tip.y + back1.y, tip.z);
    const KoGePoint3d b(tip.x + back2.x, tip.y + back2.y, tip.z);
    if (!inserted)
        drawFilledTriangle(a, b, tip);
    // Restores the dimension's frame; without it later toFrame calls would still turn by this
    // arrowhead's angle.
    setFrameRotation(mFrameAngle);
    if (flipped)
        drawFlippedArcArrowTail(a, b, tip, firstEnd);
}
