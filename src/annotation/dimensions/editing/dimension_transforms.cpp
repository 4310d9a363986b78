// Moving, turning, scaling and mirroring dimensions: the plane and the text of every scale, then the kind's points.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/kinds/aligned_dimension_imp.h"

#include <cmath>

namespace {

constexpr double kAngleTolerance = 1e-6;

// A point of a plane at a height, carried through the transform into the plane of the new normal.
KoGePoint3d throughPlanes(const KoGePoint3d& inOldPlane, const KoGeVector3d& oldNormal, const KoGeVector3d& newNormal,
                          const KoGeMatrix3d& transform)
{
    const KoGePoint3d world = KoGeMatrix3d::planeToWorld(oldNormal) * inOldPlane;
    return KoGeMatrix3d::worldToPlane(newNormal) * (transform * world);
}

double angleInPlane(const KoGePoint3d& from, const KoGePoint3d& to, const KoGeVector3d& normal)
{
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    const KoGePoint3d a = toPlane * from;
    const KoGePoint3d b = toPlane * to;
    return kodbNormalizedAngle(std::atan2(b.y - a.y, b.x - a.x));
}

// An angle whose cosine or sine is (almost) 0 is a right angle, for which the extension lines need no obliquing.
double snappedOblique(double angle)
{
    if (std::fabs(std::cos(angle)) < kAngleTolerance || std::fabs(std::sin(angle)) < kAngleTolerance)
        return 0.0;
    return angle;
}

KoGeVector3d mappedNormal(const KoGeMatrix3d& transform, const KoGeVector3d& normal)
{
    const KoGeVector3d mapped = transform * normal;
    return mapped.isZeroLength() ? normal : mapped.normal();
}

// Under a matrix that does not keep angles the normal of the mapped plane is not the mapped normal: it is found
// from two directions of the plane.
KoGeVector3d planeNormal(const KoGeMatrix3d& transform, const KoGeVector3d& normal)
{
    const KoGeVector3d first = normal.perpVector();
    const KoGeVector3d second = normal.crossProduct(first);
    const KoGeVector3d mapped = (transform * first).crossProduct(transform * second);
    return mapped.isZeroLength() ? normal : mapped.normal();
}

// The direction at an angle in the old plane, mapped and measured in the new plane.
double angleThrough(double angle, const KoGeVector3d& oldNormal, const KoGeVector3d& newNormal,
                    const KoGeMatrix3d& transform)
{
    const KoGeMatrix3d fromOld = KoGeMatrix3d::planeToWorld(oldNormal);
    const KoGeVector3d direction = transform * (fromOld * KoGeVector3d(std::cos(angle), std::sin(angle), 0.0));
    const KoGeVector3d inNew = KoGeMatrix3d::worldToPlane(newNormal) * direction;
    return std::atan2(inNew.y, inNew.x);
}

} // namespace

namespace {

// Breaks between two points are held in world coordinates: they move with the dimension. Their references are
// listed before the dimension changes, so that a list without room for them refuses the move; listed again as the
// points move, they fit in the room the first listing made.
struct TwoPointBreaks
{
    KoDbObjectId data;
    KoArray<KoDbBreakPointRef*> refs;
};

Tarn::ErrorStatus listTwoPointBreaks(const KoDbDimension& dimension, TwoPointBreaks& breaks)
{
    const KoDbObjectId extension = dimension.extensionDictionary();
    if (extension.isNull())
        return Tarn::eOk;
    KoDbDictionary* dictionary = nullptr;
    if (kodbOpenKoDbObject(dictionary, extension, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectId dataId;
    const Tarn::ErrorStatus found = dictionary->getAt(u"TARN_BREAKDATA", dataId);
    (void)dictionary->close();
    KoDbBreakData* data = nullptr;
    if (found != Tarn::eOk || kodbOpenKoDbObject(data, dataId, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    const Tarn::ErrorStatus listed = data->getBreakPointRef(breaks.refs);
    (void)data->close();
    if (listed == Tarn::eOk)
        breaks.data = dataId;
    return listed == Tarn::eOutOfMemory ? listed : Tarn::eOk;
}

void moveTwoPointBreaks(TwoPointBreaks& breaks, const KoGeMatrix3d& transform)
{
    KoDbBreakData* data = nullptr;
    if (breaks.data.isNull() || kodbOpenKoDbObject(data, breaks.data, KoDb::kForRead) != Tarn::eOk)
        return;
    KoArray<KoDbBreakPointRef*>& refs = breaks.refs;
    refs.setLogicalLength(0);
    (void)data->getBreakPointRef(refs);
    bool recorded = false;
    for (int i = 0; i < refs.length(); ++i) {
        KoDbBreakPointRef* ref = refs[i];
        if (!ref || ref->pointType() != KoDbBreakPointRef::kTwoPointBreak)
            continue;
        // The break data records what it held before the first point moves, so that undoing the transform takes
        // the stretch back with the dimension. Held open elsewhere, it cannot be written: the points still move.
        if (!recorded) {
            recorded = true;
            if (data->upgradeOpen() == Tarn::eOk)
                data->assertWriteEnabled();
        }
        (void)ref->setBreakPoint(transform * ref->breakPoint());
        (void)ref->setBreakPoint2(transform * ref->breakPoint2());
    }
    (void)data->close();
}

} // namespace

Tarn::ErrorStatus KoDbDimension::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbImpDimension& d = *dimensionImp();
    if (!d.currentData())
        return Tarn::eInvalidInput;
    TwoPointBreaks breaks;
    if (const Tarn::ErrorStatus listed = listTwoPointBreaks(*this, breaks); listed != Tarn::eOk)
        return listed;
    const KoGeVector3d oldNormal = d.normal;
    const double oldElevation = d.elevation;
    // The block goes with the dimension until it is rebuilt, and for good where the dimension keeps it (in a block
    // definition): turned and scaled as well as moved.
    const bool hasBlock = !d.currentData()->blockIndex().isNull();
    const KoGeVector3d newNormal = mappedNormal(transform, oldNormal);
    KoGePoint2d insertion;
    KoGeScale3d blockScale;
    double blockRotation = 0.0;
    if (hasBlock)
        if (const Tarn::ErrorStatus carried =
                d.carriedBlockPlacement(transform, newNormal, insertion, blockScale, blockRotation);
            carried != Tarn::eOk)
            return carried;
    d.transformCommon(transform, newNormal);
    if (hasBlock) {
        d.blockInsertPoint = insertion;
        d.blockScale = blockScale;
        d.blockRotation = blockRotation;
    }
    d.transformKind(transform, oldNormal, oldElevation);
    d.scaleLengths(transform.scale());
    d.markContextsForRecompute(true);
    if (!isUndoing() && !transform.isEqualTo(KoGeMatrix3d()))
        (void)xDataTransformBy(transform);
    moveTwoPointBreaks(breaks, transform);
    return Tarn::eOk;
}

// A transformed copy accepts any matrix: its plane follows the transform, and every scale's points go with it.
// Lengths keep their values, and the horizontal direction of the text is carried into the new plane.
Tarn::ErrorStatus KoDbDimension::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    KoDbDimension* clone = KoDbDimension::cast(this->clone());
    if (!clone || clone->isA() != isA()) {
        delete clone;
        return Tarn::eOutOfMemory;
    }
    KoDbImpDimension& d = *clone->dimensionImp();
    const KoGeVector3d oldNormal = d.normal;
    const double oldElevation = d.elevation;
    const KoGeVector3d newNormal =
        transform.isUniScaledOrtho() ? mappedNormal(transform, oldNormal) : planeNormal(transform, oldNormal);
    d.horizontalRotation = -angleThrough(-d.horizontalRotation, oldNormal, newNormal, transform);
    d.transformCommon(transform, newNormal);
    d.transformKind(transform, oldNormal, oldElevation);
    d.markContextsForRecompute(true);
    copy = clone;
    return Tarn::eOk;
}

void KoDbImpDimension::scaleLengths(double) {}

void KoDbImpDimension::transformCommon(const KoGeMatrix3d& transform, const KoGeVector3d& newNormal)
{
    const KoGeVector3d oldNormal = normal;
    const double oldElevation = elevation;
    const KoGePoint3d origin = throughPlanes(KoGePoint3d(0.0, 0.0, oldElevation), oldNormal, newNormal, transform);
    const KoGePoint3d insertion = throughPlanes(KoGePoint3d(blockInsertPoint.x, blockInsertPoint.y, oldElevation),
                                                oldNormal, newNormal, transform);
    for (KoDbDimensionObjectContextData* data : everyScale()) {
        const KoGePoint2d text = data->textLocation();
        const KoGePoint3d moved =
            throughPlanes(KoGePoint3d(text.x, text.y, oldElevation), oldNormal, newNormal, transform);
        (void)data->setTextLocation(KoGePoint2d(moved.x, moved.y), false);
    }
    normal = newNormal;
    elevation = origin.z;
    blockInsertPoint = KoGePoint2d(insertion.x, insertion.y);
}

void KoDbImpDimension::transformKind(const KoGeMatrix3d&, const KoGeVector3d&, double) {}

double KoDbImpAlignedDimension::mirroredObliqueBase(const KoGeMatrix3d& transform, const KoGeVector3d& plane) const
{
    const auto* data = alignedData();
    const KoGePoint3d line = data ? data->dimLinePoint() : KoGePoint3d();
    return angleInPlane(transform * xLine2Point, transform * line, plane);
}

void KoDbImpAlignedDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double)
{
    // The base of the mirrored obliquing angle is taken before any point moves, in the plane as it was.
    const bool obliqueMirrored = std::fabs(obliqueAngle) > kAngleTolerance && transform.isMirroring();
    const double base = obliqueMirrored ? mirroredObliqueBase(transform, oldNormal) : 0.0;
    xLine1Point = transform * xLine1Point;
    xLine2Point = transform * xLine2Point;
    for (KoDbDimensionObjectContextData* data : everyScale())
        if (auto* aligned = KoDbAlignedDimensionObjectContextData::cast(data))
            (void)aligned->setDimLinePoint(transform * aligned->dimLinePoint());
    // A jog symbol that is recorded goes with the dimension line, keeping whether it was placed by hand.
    std::int32_t jogFlags = 0;
    KoGePoint3d jogPosition;
    if (kodbGetDimJogSymbolPosition(dimension(), jogFlags, jogPosition) && jogFlags != 0)
        (void)kodbSetDimJogSymbolPosition(dimension(), jogFlags, transform * jogPosition);
    if (obliqueMirrored)
        obliqueAngle = snappedOblique(base - angleInPlane(xLine1Point, xLine2Point, oldNormal));
}

void KoDbImpRotatedDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal,
                                            double oldElevation)
{
    const KoGeMatrix3d planeToWorld = KoGeMatrix3d::planeToWorld(oldNormal);
    const KoGePoint3d direction = transform * (planeToWorld * KoGePoint3d(std::cos(rotation), std::sin(rotation), 0.0));
    const KoGePoint3d origin = transform * (planeToWorld * KoGePoint3d(0.0, 0.0, 0.0));
    const bool obliqueMirrored = std::fabs(obliqueAngle) > kAngleTolerance && transform.isMirroring();
    const double base = obliqueMirrored ? mirroredObliqueBase(transform, oldNormal) : 0.0;
    KoDbImpAlignedDimension::transformKind(transform, oldNormal, oldElevation);
    const KoGeMatrix3d toNewPlane = KoGeMatrix3d::worldToPlane(normal);
    const KoGePoint3d a = toNewPlane * origin;
    const KoGePoint3d b = toNewPlane * direction;
    rotation = kodbNormalizedAngle(std::atan2(b.y - a.y, b.x - a.x));
    if (obliqueMirrored)
        obliqueAngle = snappedOblique(base - rotation);
}
