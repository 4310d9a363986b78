/*
 * Implements a door entity whose whole state is a hinge point, a closed leaf vector and a signed
 * swing angle; the open leaf, the arc and the extents are worked out from these when asked for.
 * The setters and both readers keep two rules: the leaf has a length above zero, and the swing is
 * finite and at most a half turn either way. Both readers gather values in locals and assign the
 * members only after all checks pass. Each writer and its reader must agree on the order or the
 * group numbers of the values.
 */
#include "door.h"

#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <algorithm>
#include <cmath>
#include <numbers>

KORX_CONS_DEFINE_MEMBERS(ExDoor, KoDbEntity, .ztxName = u"EXDOOR", .appName = u"KoDb door example")

namespace {

// Exchange groups of the door's own values.
constexpr std::int16_t kGroupHinge = 10;
// ztxOutFields writes these numbers and ztxInFields switches on them, so a changed number makes
// files written before it unreadable here.
constexpr std::int16_t kGroupLeaf = 11;
constexpr std::int16_t kGroupSwing = 40;

// The leaf turned about the hinge's axis (the drawing's z axis) by an angle.
KoGeVector3d turned(const KoGeVector3d& leaf, double angle)
{
    // A leaf of (0.9, 0, 0) turned by a quarter becomes (0, 0.9, 0); z passes through unchanged.
    return {leaf.x * std::cos(angle) - leaf.y * std::sin(angle), leaf.x * std::sin(angle) + leaf.y * std::cos(angle),
            leaf.z};
}

bool validSwing(double swing)
{
    return std::isfinite(swing) && std::fabs(swing) <= std::numbers::pi;
}

} // namespace

ExDoor::ExDoor() = default;
ExDoor::~ExDoor() = default;

KoGePoint3d ExDoor::hinge() const
{
    assertReadEnabled();
    return mHinge;
}

KoGeVector3d ExDoor::leaf() const
{
    assertReadEnabled();
    return mLeaf;
}

double ExDoor::swing() const
{
    assertReadEnabled();
    return mSwing;
}

Tarn::ErrorStatus ExDoor::setHinge(const KoGePoint3d& hinge)
{
    assertWriteEnabled();
    mHinge = hinge;
    return Tarn::eOk;
}

Tarn::ErrorStatus ExDoor::setLeaf(const KoGeVector3d& leaf)
{
    // Written as a negated comparison so that a length that is not a number is refused too. The
    // check comes before assertWriteEnabled, so a refused leaf never gets that far.
    if (!(leaf.length() > 0))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    mLeaf = leaf;
    return Tarn::eOk;
}

Tarn::ErrorStatus ExDoor::setSwing(double swing)
{
    if (!validSwing(swing))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    mSwing = swing;
    return Tarn::eOk;
}

// The base files first; every filer (drawing file, undo, copy) takes the same three values.
Tarn::ErrorStatus ExDoor::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writePoint3d(mHinge);
    (void)filer->writeVector3d(mLeaf);
    (void)filer->writeDouble(mSwing);
    // The results of the single writes are dropped because the filer's status is asked once here
    // for all of them.
    return filer->filerStatus();
}

// A damaged record leaves the door as it was.
Tarn::ErrorStatus ExDoor::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoGePoint3d hinge;
    KoGeVector3d leaf;
    double swing = 0;
    (void)filer->readPoint3d(&hinge);
    (void)filer->readVector3d(&leaf);
    (void)filer->readDouble(&swing);
    // The values carry no tags in this format, so they are read in the order zsfOutFields wrote
    // them. The status is checked first, since after a failed read the locals may hold only their
    // starting values.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (!(leaf.length() > 0) || !validSwing(swing))
        return Tarn::eInvalidInput;
    mHinge = hinge;
    mLeaf = leaf;
    mSwing = swing;
    return Tarn::eOk;
}

Tarn::ErrorStatus ExDoor::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(100, u"ExDoor");
    (void)filer->writePoint3d(kGroupHinge, mHinge);
    (void)filer->writeVector3d(kGroupLeaf, mLeaf);
    (void)filer->writeDouble(kGroupSwing, mSwing);
    return filer->filerStatus();
}

Tarn::ErrorStatus ExDoor::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"ExDoor"))
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eBadZtxSequence;
    // Starts from the door's present values, so a group that the record leaves out keeps what the
    // door had.
    KoGePoint3d hinge = mHinge;
    KoGeVector3d leaf = mLeaf;
    double swing = mSwing;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        const double* p = item.resval.rpoint;
        switch (item.restype) {
        case kGroupHinge: hinge = KoGePoint3d(p[0], p[1], p[2]); break;
        case kGroupLeaf: leaf = KoGeVector3d(p[0], p[1], p[2]); break;
        case kGroupSwing: swing = item.resval.rreal; break;
        // An unknown group is handed back to the filer before the error is returned, so the item
        // is not lost to whoever reads next.
        default: (void)filer->pushBackItem(); return Tarn::eInvalidZtxCode;
        }
    }
    // Running out of items is the normal end of the loop; any other status is a real failure.
    if (status != Tarn::eEndOfFile)
        return status;
    if (!(leaf.length() > 0) || !validSwing(swing))
        return Tarn::eInvalidInput;
    mHinge = hinge;
    mLeaf = leaf;
    mSwing = swing;
    return Tarn::eOk;
}

bool ExDoor::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoGePoint3d points[] = {mHinge, mHinge + turned(mLeaf, mSwing)};
    // The arc gets a sweep without sign, so the direction lies in the normal: a swing of minus a
    // quarter turn is drawn as a quarter turn about the downward axis, which is clockwise from
    // above.
    const KoGeVector3d up(0, 0, mSwing < 0 ? -1 : 1);
    (void)draw->geometry().polyline(2, points, nullptr, -1);
    (void)draw->geometry().circularArc(mHinge, mLeaf.length(), up, mLeaf, std::fabs(mSwing));
    return true;
}

Tarn::ErrorStatus ExDoor::getGeomExtents(KoDbExtents& extents) const
{
    assertReadEnabled();
    // A box made from two corners takes them as its lower and upper corner; the door's corners lie any way round.
    extents = KoDbExtents();
    extents.addPoint(mHinge);
    extents.addPoint(mHinge + turned(mLeaf, mSwing));
    extents.addPoint(mHinge + mLeaf);
    // The swing reaches furthest where it passes a quarter turn.
    const double from = std::atan2(mLeaf.y, mLeaf.x), to = from + mSwing;
    const double low = std::min(from, to), high = std::max(from, to);
    // The start angle lies within a half turn of zero and the swing adds at most another, so
    // quarters -4 to 4 would do and this range has room to spare. With a leaf along x and a swing
    // of 3/4 pi, only quarter 1 lies inside, and it adds the point straight above the hinge.
    for (int quarter = -8; quarter <= 8; ++quarter) {
        const double angle = quarter * std::numbers::pi / 2;
        // The ends are left out because the closed and the open leaf have added them already.
        if (angle > low && angle < high)
            extents.addPoint(mHinge + turned(mLeaf, angle - from));
    }
    return Tarn::eOk;
}

// Moves, turns, scales and mirrors; a mirror turns the swing the other way.
Tarn::ErrorStatus ExDoor::transformBy(const KoGeMatrix3d& transform)
{
    KoGeVector3d leaf = mLeaf;
    leaf.transformBy(transform);
    // The transform is tried on a copy, so one that flattens the leaf to nothing is refused with
    // the door unchanged.
    if (!(leaf.length() > 0))
        return Tarn::eCannotScaleNonUniformly;
    assertWriteEnabled();
    mHinge.transformBy(transform);
    mLeaf = leaf;
    // Mirrored in x, a leaf (0.9, 0, 0) with a quarter turn becomes (-0.9, 0, 0) with minus a
    // quarter. Both open to (0, 0.9, 0), as the mirror image should; with the old sign the leaf
    // would open downwards.
    if (transform.isMirroring())
        mSwing = -mSwing;
    return Tarn::eOk;
}
