// The stored fields of constrained geometry, constraints and help parameters, which the group writes after each
// node's class name and which make up its undo records of the node. Every reader and writer runs its base's first
// and stops at its failure.

#include "parametric/constraints/group_imp.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "parametric/assoc/ztx_items.h"
#include "parametric/constraints/ge_filing.h"

using namespace kodb::assoc;

namespace {

// The small type and kind values are written under this code. It lies in the 270 to 299 range, so
// intOf takes its value from rint, and the readers that check for the code themselves take rint as
// well.
constexpr std::int16_t kGroupInt8 = 280;
// Both dependencies of an explicit constraint are written under this one code, so only their order
// in the record tells them apart.
constexpr std::int16_t kGroupHardPointer = 340;
// Marks the second point of a pair, and also the ellipse's axis vector. The readers of these items
// use nextPoint, which goes by position and does not compare the code.
constexpr std::int16_t kGroupSecondPoint = 11;

// Returns from the enclosing method when the expression fails, so it also leaves a loop it stands
// in. It expands to a bare if without braces: an else written after it would bind to that if, not
// to an outer one.
#define KODB_BASE_OR(EXPR)                                                    \
    if (const Tarn::ErrorStatus baseStatus = (EXPR); baseStatus != Tarn::eOk) \
    return baseStatus

/// The next item, whatever its code: the readers that take values as they come.
Tarn::ErrorStatus nextItem(KoDbZtxFiler* filer, resbuf& item)
{
    // A failed read can leave the filer's own status at eOk. The fallback code makes sure that the
    // caller still gets a failure, and so never uses an item that was not filled.
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eInvalidZtxCode;
    return Tarn::eOk;
}

/// An item's value as an integer, by the kind of value its code carries.
std::int32_t intOf(const resbuf& item)
{
    // The code decides which member of the value holds the number: 90 is read from rlong, 280 and
    // 290 from rint. A code outside the listed ranges, such as 40, gives 0 and no error.
    const int code = item.restype;
    if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429) || (code >= 440 && code <= 449) || code == 1071)
        return item.resval.rlong;
    if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 299) ||
        (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070))
        return item.resval.rint;
    return 0;
}

// Takes the three coordinates without looking at the item's code, so the caller must know that a
// point or vector is due here.
KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

// Accepts an item of any code. One that carries no integer yields 0 with eOk, so only a failed
// read is reported, and then the value keeps what it held before.
Tarn::ErrorStatus nextInt(KoDbZtxFiler* filer, std::int32_t& value)
{
    resbuf item{};
    KODB_BASE_OR(nextItem(filer, item));
    value = intOf(item);
    return Tarn::eOk;
}

// The lenient way to read a point: position in the record alone decides what it is. Use
// expectPoint where the code has to match.
Tarn::ErrorStatus nextPoint(KoDbZtxFiler* filer, KoGePoint3d& point)
{
    resbuf item{};
    KODB_BASE_OR(nextItem(filer, item));
    point = pointOf(item);
    return Tarn::eOk;
}

// Reads rreal whatever the item's code is, since unlike nextInt it has no mapping from code to
// member.
Tarn::ErrorStatus nextReal(KoDbZtxFiler* filer, double& value)
{
    resbuf item{};
    KODB_BASE_OR(nextItem(filer, item));
    value = item.resval.rreal;
    return Tarn::eOk;
}

// The strict counterpart of nextPoint: the code is handed to expectZtxItem, and when that fails
// the point is left unchanged.
Tarn::ErrorStatus expectPoint(KoDbZtxFiler* filer, std::int16_t code, KoGePoint3d& point)
{
    resbuf item{};
    KODB_BASE_OR(expectZtxItem(filer, code, item));
    point = pointOf(item);
    return Tarn::eOk;
}

/// A list of node ids from a binary record, appended as read, so that a damaged count allocates nothing.
Tarn::ErrorStatus readIds(KoDbZsfFiler* filer, std::uint32_t count, std::vector<std::uint32_t>& ids)
{
    // The node may already hold a list, for instance when its fields are read again, so the old
    // ids go first. If a read fails later, the ids read up to then stay in the list.
    ids.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        if (filer->readUInt32(&id) != Tarn::eOk)
            return filer->filerStatus();
        ids.push_back(id);
    }
    // A count of 0 skips the loop and gives an empty list with the filer's current status.
    return filer->filerStatus();
}

} // namespace

// Geometry

Tarn::ErrorStatus KoImpConstrainedGeometry::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The base writes the node id and the connections, which must come first because zsfInFields
    // reads them in that order. The results of the single writes are dropped; the filer's status
    // at the end answers for them.
    KODB_BASE_OR(KoImpConstraintGroupNode::zsfOutFields(filer));
    (void)filer->writeSoftPointerId(KoDbSoftPointerId(geomDependency));
    (void)filer->writeUInt32(owningRigidSet);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedGeometry::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstraintGroupNode::zsfInFields(filer));
    KoDbSoftPointerId id;
    // The second read is skipped when the first fails. The dependency goes through a local id and
    // is stored only after both reads succeed, while owningRigidSet is read straight into the
    // field.
    if (filer->readSoftPointerId(&id) != Tarn::eOk || filer->readUInt32(&owningRigidSet) != Tarn::eOk)
        return filer->filerStatus();
    geomDependency = id;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedGeometry::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstraintGroupNode::ztxOutFields(filer));
    (void)filer->writeObjectId(kGroupSoftPointer, geomDependency);
    (void)filer->writeUInt32(kGroupInt32, owningRigidSet);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedGeometry::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstraintGroupNode::ztxInFields(filer));
    KODB_BASE_OR(readZtxId(filer, kGroupSoftPointer, geomDependency));
    // The helper reads signed values but node ids are unsigned. The cast below keeps the bits, so
    // a value read as -1 becomes 4294967295.
    std::int32_t set = 0;
    KODB_BASE_OR(readZtxInt32(filer, kGroupInt32, set));
    owningRigidSet = static_cast<std::uint32_t>(set);
    return filer->filerStatus();
}

// Adds the position after the geometry's dependency and rigid set id, and the point's three other
// methods keep this same place for it.
Tarn::ErrorStatus KoImpConstrainedPoint::zsfOutFields(KoDbZsfFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfOutFields(filer));
    (void)filer->writePoint3d(position);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedPoint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfInFields(filer));
    (void)filer->readPoint3d(&position);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedPoint::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxOutFields(filer));
    (void)filer->writePoint3d(kGroupPoint, position);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedPoint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxInFields(filer));
    // The point checks its item's code, unlike the bounded curves below, which take their points
    // as they come.
    KODB_BASE_OR(expectPoint(filer, kGroupPoint, position));
    return filer->filerStatus();
}

// An implicit point keeps no position: its fields follow the geometry's directly.
Tarn::ErrorStatus KoImpConstrainedImplicitPoint::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The order is type, index, curve id. Both readers depend on it, and in the ztx form index and
    // curve id share one code, so swapping them would go unnoticed.
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfOutFields(filer));
    (void)filer->writeUInt8(type);
    (void)filer->writeInt32(index);
    (void)filer->writeUInt32(curveId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedImplicitPoint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfInFields(filer));
    // Type and index have to read before the curve id is tried. A failure of that last read shows
    // only in the status returned at the end.
    if (filer->readUInt8(&type) != Tarn::eOk || filer->readInt32(&index) != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->readUInt32(&curveId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedImplicitPoint::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxOutFields(filer));
    (void)filer->writeUInt8(kGroupInt8, type);
    (void)filer->writeInt32(kGroupInt32, index);
    (void)filer->writeUInt32(kGroupInt32, curveId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedImplicitPoint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxInFields(filer));
    // Holds type, index and curve id in the order written. The fields are assigned only after all
    // three items have arrived, so a failure halfway leaves the node's own three values as they
    // were.
    std::int32_t values[3] = {0, -1, 0};
    for (std::int32_t& v : values)
        KODB_BASE_OR(nextInt(filer, v));
    // The cast keeps the low eight bits, so an item holding 258 would give type 2.
    type = static_cast<std::uint8_t>(values[0]);
    index = values[1];
    curveId = static_cast<std::uint32_t>(values[2]);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedLine::zsfOutFields(KoDbZsfFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfOutFields(filer));
    // The geometry library's filer helper writes the line, and its status is the result. Derived
    // classes append their fields after it.
    return KoGeZsfIO::outFields(filer, line);
}

Tarn::ErrorStatus KoImpConstrainedLine::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfInFields(filer));
    // The line must be read through the helper that matches the one in zsfOutFields, or a bounded
    // line would start reading its own fields at the wrong place.
    return KoGeZsfIO::inFields(filer, line);
}

Tarn::ErrorStatus KoImpConstrainedLine::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxOutFields(filer));
    return KoGeZtxIO::outFields(filer, line);
}

Tarn::ErrorStatus KoImpConstrainedLine::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxInFields(filer));
    // The status comes from the helper and not from the filer, so a refusal by the helper reaches
    // the caller as it is.
    return KoGeZtxIO::inFields(filer, line);
}

Tarn::ErrorStatus KoImpConstrainedBoundedLine::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The ray flag comes before the points because it decides how many follow: a ray writes flag
    // and start, a bounded segment writes flag, start and end.
    KODB_BASE_OR(KoImpConstrainedLine::zsfOutFields(filer));
    (void)filer->writeBool(ray);
    (void)filer->writePoint3d(start);
    if (!ray)
        (void)filer->writePoint3d(end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedBoundedLine::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedLine::zsfInFields(filer));
    if (filer->readBool(&ray) != Tarn::eOk || filer->readPoint3d(&start) != Tarn::eOk)
        return filer->filerStatus();
    // Tests the flag that was just read, not the one the node had before. For a ray the record
    // holds no end, and the field keeps its earlier value.
    if (!ray)
        (void)filer->readPoint3d(&end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedBoundedLine::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedLine::ztxOutFields(filer));
    (void)filer->writeBool(kGroupBool, ray);
    (void)filer->writePoint3d(kGroupPoint, start);
    // This condition has to match the one in ztxInFields: an end written for a ray would be taken
    // there as the first item of whatever comes next.
    if (!ray)
        (void)filer->writePoint3d(kGroupSecondPoint, end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedBoundedLine::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedLine::ztxInFields(filer));
    // Read as an integer and compared with 0, so any nonzero value means a ray. The flag is stored
    // before the points are read, because the last step branches on it.
    std::int32_t isRay = 0;
    KODB_BASE_OR(nextInt(filer, isRay));
    ray = isRay != 0;
    KODB_BASE_OR(nextPoint(filer, start));
    if (!ray)
        KODB_BASE_OR(nextPoint(filer, end));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedCircle::zsfOutFields(KoDbZsfFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfOutFields(filer));
    // The circle is filed whole by the geometry helper; an arc relies on this and adds only its
    // two end points.
    return KoGeZsfIO::outFields(filer, circle);
}

Tarn::ErrorStatus KoImpConstrainedCircle::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfInFields(filer));
    // Nothing of the circle's own follows the helper's data, so its status can be returned
    // directly.
    return KoGeZsfIO::inFields(filer, circle);
}

Tarn::ErrorStatus KoImpConstrainedCircle::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxOutFields(filer));
    return KoGeZtxIO::outFields(filer, circle);
}

Tarn::ErrorStatus KoImpConstrainedCircle::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxInFields(filer));
    return KoGeZtxIO::inFields(filer, circle);
}

Tarn::ErrorStatus KoImpConstrainedArc::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The arc's end points are stored beside its full circle, start first. Neither is derived from
    // the other data when reading.
    KODB_BASE_OR(KoImpConstrainedCircle::zsfOutFields(filer));
    (void)filer->writePoint3d(start);
    (void)filer->writePoint3d(end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedArc::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedCircle::zsfInFields(filer));
    // The end is tried only after the start has read; either failure is reported by the filer's
    // status below.
    if (filer->readPoint3d(&start) == Tarn::eOk)
        (void)filer->readPoint3d(&end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedArc::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedCircle::ztxOutFields(filer));
    (void)filer->writePoint3d(kGroupPoint, start);
    (void)filer->writePoint3d(kGroupSecondPoint, end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedArc::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedCircle::ztxInFields(filer));
    // Start and end are told apart by their order alone, since nextPoint ignores the two different
    // codes they were written with.
    KODB_BASE_OR(nextPoint(filer, start));
    KODB_BASE_OR(nextPoint(filer, end));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedEllipse::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Center, axis and ratio are filed one by one here instead of through a geometry helper, so
    // the four methods of this class must agree on the order.
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfOutFields(filer));
    (void)filer->writePoint3d(center);
    (void)filer->writeVector3d(axis);
    (void)filer->writeDouble(ratio);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedEllipse::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfInFields(filer));
    // The chain stops at the first read that fails, and the values read before it stay in the
    // node.
    if (filer->readPoint3d(&center) == Tarn::eOk && filer->readVector3d(&axis) == Tarn::eOk)
        (void)filer->readDouble(&ratio);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedEllipse::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxOutFields(filer));
    (void)filer->writePoint3d(kGroupPoint, center);
    (void)filer->writeVector3d(kGroupSecondPoint, axis);
    (void)filer->writeDouble(kGroupReal, ratio);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedEllipse::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxInFields(filer));
    // The axis was written as a vector but arrives as an ordinary three-coordinate item, so it is
    // read as a point and then converted.
    KoGePoint3d a;
    KODB_BASE_OR(nextPoint(filer, center));
    KODB_BASE_OR(nextPoint(filer, a));
    axis = KoGeVector3d(a.x, a.y, a.z);
    KODB_BASE_OR(nextReal(filer, ratio));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedBoundedEllipse::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The whole ellipse record comes first, then start and end, the same layout that the arc has
    // on top of its circle.
    KODB_BASE_OR(KoImpConstrainedEllipse::zsfOutFields(filer));
    (void)filer->writePoint3d(start);
    (void)filer->writePoint3d(end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedBoundedEllipse::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedEllipse::zsfInFields(filer));
    // On a failed start the end is not read and keeps its old value.
    if (filer->readPoint3d(&start) == Tarn::eOk)
        (void)filer->readPoint3d(&end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedBoundedEllipse::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedEllipse::ztxOutFields(filer));
    (void)filer->writePoint3d(kGroupPoint, start);
    (void)filer->writePoint3d(kGroupSecondPoint, end);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedBoundedEllipse::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedEllipse::ztxInFields(filer));
    // By now the base has consumed center, axis and ratio. The next two points are therefore start
    // and end, although they carry the same codes as center and axis.
    KODB_BASE_OR(nextPoint(filer, start));
    KODB_BASE_OR(nextPoint(filer, end));
    return filer->filerStatus();
}

// A spline returns its base's failure, refuses a negative count and appends the define points as they are read.
Tarn::ErrorStatus KoImpConstrainedSpline::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The curve comes before the count and the ids. The count is written signed, while the rigid
    // set and the composite write theirs unsigned, and the readers follow suit.
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfOutFields(filer));
    (void)KoGeZsfIO::outFields(filer, spline);
    (void)filer->writeInt32(static_cast<std::int32_t>(definePoints.size()));
    for (const std::uint32_t id : definePoints)
        (void)filer->writeUInt32(id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedSpline::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfInFields(filer));
    // Without this stop a spline that failed to read would leave the filer at an unknown place,
    // and the count would be taken from the wrong data.
    KODB_BASE_OR(KoGeZsfIO::inFields(filer, spline));
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // A count such as -1 would turn into 4294967295 in the cast below. It is refused first, by
    // setting the filer's status, so that the filer itself also reports the failure.
    if (count < 0) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    return readIds(filer, static_cast<std::uint32_t>(count), definePoints);
}

Tarn::ErrorStatus KoImpConstrainedSpline::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxOutFields(filer));
    (void)KoGeZtxIO::outFields(filer, spline);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(definePoints.size()));
    for (const std::uint32_t id : definePoints)
        (void)filer->writeUInt32(kGroupInt32, id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedSpline::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxInFields(filer));
    KODB_BASE_OR(KoGeZtxIO::inFields(filer, spline));
    std::int32_t count = 0;
    KODB_BASE_OR(nextInt(filer, count));
    // Here the error is returned directly and the filer's status is not set, unlike in
    // zsfInFields. The earlier define points are still in place, because the list is cleared only
    // afterwards.
    if (count < 0)
        return Tarn::eInvalidInput;
    definePoints.clear();
    // Each id is read before it is appended, so a failure returns with just the ids that arrived;
    // a count of 0 leaves the list empty.
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t id = 0;
        KODB_BASE_OR(nextInt(filer, id));
        definePoints.push_back(static_cast<std::uint32_t>(id));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedRigidSet::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The record is the flag, the member count and the ids. Members are stored as node ids, never
    // as pointers.
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfOutFields(filer));
    (void)filer->writeBool(scalable);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(members.size()));
    for (const std::uint32_t id : members)
        (void)filer->writeUInt32(id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstrainedRigidSet::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::zsfInFields(filer));
    transform = KoGeMatrix3d::kIdentity; // the motion is never stored
    std::uint32_t count = 0;
    // Both values must be there before the member list is touched, so when either read fails the
    // old members remain.
    if (filer->readBool(&scalable) != Tarn::eOk || filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    return readIds(filer, count, members);
}

Tarn::ErrorStatus KoImpConstrainedRigidSet::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxOutFields(filer));
    (void)filer->writeBool(kGroupBool, scalable);
    (void)filer->writeUInt32(kGroupInt32, static_cast<std::uint32_t>(members.size()));
    for (const std::uint32_t id : members)
        (void)filer->writeUInt32(kGroupInt32, id);
    return filer->filerStatus();
}

// The member list grows as the ids are read and ends at the first item that does not read.
Tarn::ErrorStatus KoImpConstrainedRigidSet::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstrainedGeometry::ztxInFields(filer));
    // A node that is read again, by undo for instance, must not keep an earlier motion on top of
    // its restored data, so the transform is reset here as well.
    transform = KoGeMatrix3d::kIdentity;
    std::int32_t flag = 0;
    std::int32_t count = 0;
    KODB_BASE_OR(nextInt(filer, flag));
    scalable = flag != 0;
    KODB_BASE_OR(nextInt(filer, count));
    members.clear();
    // The count was written unsigned and is compared unsigned here. Nothing is reserved from it,
    // so memory grows only with ids that were really read.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        std::int32_t id = 0;
        KODB_BASE_OR(nextInt(filer, id));
        members.push_back(static_cast<std::uint32_t>(id));
    }
    return filer->filerStatus();
}

// Constraints

Tarn::ErrorStatus KoImpGeomConstraint::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Constraints derive from the group node directly, so no geometry dependency or rigid set id
    // stands in their records; the composite's id is their first own field.
    KODB_BASE_OR(KoImpConstraintGroupNode::zsfOutFields(filer));
    (void)filer->writeUInt32(owningComposite);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpGeomConstraint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstraintGroupNode::zsfInFields(filer));
    (void)filer->readUInt32(&owningComposite);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpGeomConstraint::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstraintGroupNode::ztxOutFields(filer));
    (void)filer->writeUInt32(kGroupInt32, owningComposite);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpGeomConstraint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstraintGroupNode::ztxInFields(filer));
    std::int32_t composite = 0;
    // The constraints check the item's code through this helper, where most geometry readers
    // accept any code.
    KODB_BASE_OR(readZtxInt32(filer, kGroupInt32, composite));
    owningComposite = static_cast<std::uint32_t>(composite);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpExplicitConstraint::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The value dependency always precedes the dimension dependency. Both are written as hard
    // pointers, whereas the geometry's dependency is a soft one.
    KODB_BASE_OR(KoImpGeomConstraint::zsfOutFields(filer));
    (void)filer->writeHardPointerId(KoDbHardPointerId(valueDependency));
    (void)filer->writeHardPointerId(KoDbHardPointerId(dimDependency));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpExplicitConstraint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpGeomConstraint::zsfInFields(filer));
    KoDbHardPointerId value;
    KoDbHardPointerId dimension;
    // Both ids go into locals first, so the node gets either both dependencies or neither.
    if (filer->readHardPointerId(&value) != Tarn::eOk || filer->readHardPointerId(&dimension) != Tarn::eOk)
        return filer->filerStatus();
    valueDependency = value;
    dimDependency = dimension;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpExplicitConstraint::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpGeomConstraint::ztxOutFields(filer));
    (void)filer->writeObjectId(kGroupHardPointer, valueDependency);
    (void)filer->writeObjectId(kGroupHardPointer, dimDependency);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpExplicitConstraint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpGeomConstraint::ztxInFields(filer));
    // Here each dependency is filled as it is read: if the second fails, the first has already
    // been replaced.
    KODB_BASE_OR(readZtxId(filer, kGroupHardPointer, valueDependency));
    KODB_BASE_OR(readZtxId(filer, kGroupHardPointer, dimDependency));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpCompositeConstraint::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Lists the owned constraints by node id after the count. The owned nodes' own fields are not
    // part of this record.
    KODB_BASE_OR(KoImpGeomConstraint::zsfOutFields(filer));
    (void)filer->writeUInt32(static_cast<std::uint32_t>(owned.size()));
    for (const std::uint32_t id : owned)
        (void)filer->writeUInt32(id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpCompositeConstraint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpGeomConstraint::zsfInFields(filer));
    std::uint32_t count = 0;
    // Returning here leaves the owned list as it was, since readIds clears it only once there is a
    // count.
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    return readIds(filer, count, owned);
}

Tarn::ErrorStatus KoImpCompositeConstraint::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpGeomConstraint::ztxOutFields(filer));
    (void)filer->writeUInt32(kGroupInt32, static_cast<std::uint32_t>(owned.size()));
    for (const std::uint32_t id : owned)
        (void)filer->writeUInt32(kGroupInt32, id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpCompositeConstraint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpGeomConstraint::ztxInFields(filer));
    std::int32_t count = 0;
    KODB_BASE_OR(readZtxInt32(filer, kGroupInt32, count));
    owned.clear();
    // A count of 0 or below runs no round and leaves the list empty with eOk.
    for (std::int32_t i = 0; i < count; ++i) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break; // a list that ends early keeps what it read
        // An item of another code is not the same as a list that ends early: it means that the
        // record holds something else here, so the read fails with the result of refuseItem.
        if (item.restype != kGroupInt32)
            return refuseItem(filer, item);
        owned.push_back(static_cast<std::uint32_t>(item.resval.rlong));
    }
    // Returns eOk and not the filer's status, because after the break above the filer may still
    // hold the failure that ended the list.
    return Tarn::eOk;
}

Tarn::ErrorStatus KoImpHorizontalVerticalConstraint::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The datum line is stored as a node id within the group and is written whatever its value, so
    // the record has the same length with or without one.
    KODB_BASE_OR(KoImpGeomConstraint::zsfOutFields(filer));
    (void)filer->writeUInt32(datumLineId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpHorizontalVerticalConstraint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpGeomConstraint::zsfInFields(filer));
    (void)filer->readUInt32(&datumLineId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpHorizontalVerticalConstraint::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpGeomConstraint::ztxOutFields(filer));
    (void)filer->writeUInt32(kGroupInt32, datumLineId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpHorizontalVerticalConstraint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpGeomConstraint::ztxInFields(filer));
    std::int32_t id = 0;
    // The id goes through a signed local, so datumLineId changes only when the item was read.
    KODB_BASE_OR(readZtxInt32(filer, kGroupInt32, id));
    datumLineId = static_cast<std::uint32_t>(id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpDistanceConstraint::zsfOutFields(KoDbZsfFiler* filer) const
{
    KODB_BASE_OR(KoImpExplicitConstraint::zsfOutFields(filer));
    (void)filer->writeUInt8(directionType);
    // The direction type decides what follows: kAlongVector adds the vector, the two line types
    // add the line's id, and any other type adds nothing. The same branches stand in all four
    // methods, so a type that gains data needs a branch in each.
    if (directionType == KoDistanceConstraint::kAlongVector)
        (void)filer->writeVector3d(directionVector);
    else if (directionType == KoDistanceConstraint::kAcrossLine || directionType == KoDistanceConstraint::kAlongLine)
        (void)filer->writeUInt32(lineId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpDistanceConstraint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpExplicitConstraint::zsfInFields(filer));
    // The type must be known before anything else is read, because it alone tells whether a
    // vector, an id or nothing comes next.
    if (filer->readUInt8(&directionType) != Tarn::eOk)
        return filer->filerStatus();
    // Only the field belonging to the type is read. The other one keeps the value it had, so use
    // directionVector or lineId only after checking the type.
    if (directionType == KoDistanceConstraint::kAlongVector)
        (void)filer->readVector3d(&directionVector);
    else if (directionType == KoDistanceConstraint::kAcrossLine || directionType == KoDistanceConstraint::kAlongLine)
        (void)filer->readUInt32(&lineId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpDistanceConstraint::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpExplicitConstraint::ztxOutFields(filer));
    (void)filer->writeUInt8(kGroupInt8, directionType);
    // The vector goes out under the point code, which is the code ztxInFields asks expectPoint
    // for.
    if (directionType == KoDistanceConstraint::kAlongVector)
        (void)filer->writeVector3d(kGroupPoint, directionVector);
    else if (directionType == KoDistanceConstraint::kAcrossLine || directionType == KoDistanceConstraint::kAlongLine)
        (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(lineId));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpDistanceConstraint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpExplicitConstraint::ztxInFields(filer));
    resbuf item{};
    KODB_BASE_OR(expectZtxItem(filer, kGroupInt8, item));
    directionType = static_cast<std::uint8_t>(item.resval.rint);
    if (directionType == KoDistanceConstraint::kAlongVector) {
        // A vector item has the same three coordinates as a point, so it is read as one and
        // converted once the code has been accepted.
        KoGePoint3d d;
        KODB_BASE_OR(expectPoint(filer, kGroupPoint, d));
        directionVector = KoGeVector3d(d.x, d.y, d.z);
    } else if (directionType == KoDistanceConstraint::kAcrossLine ||
               directionType == KoDistanceConstraint::kAlongLine) {
        std::int32_t id = 0;
        KODB_BASE_OR(readZtxInt32(filer, kGroupInt32, id));
        lineId = static_cast<std::uint32_t>(id);
    }
    return filer->filerStatus();
}

namespace {

// Writes the explicit constraint's fields and then one byte. The qualified call bypasses virtual
// dispatch; a plain c.zsfOutFields would call the override that called writeKind and recurse
// without end.
template <typename Imp>
Tarn::ErrorStatus writeKind(const Imp& c, KoDbZsfFiler* filer, std::uint8_t kind)
{
    KODB_BASE_OR(c.KoImpExplicitConstraint::zsfOutFields(filer));
    (void)filer->writeUInt8(kind);
    return filer->filerStatus();
}

// The overload for the other filer, chosen by the type of the filer argument. It needs the same
// qualified base call and writes the byte under the code that readKind expects.
template <typename Imp>
Tarn::ErrorStatus writeKind(const Imp& c, KoDbZtxFiler* filer, std::uint8_t kind)
{
    KODB_BASE_OR(c.KoImpExplicitConstraint::ztxOutFields(filer));
    (void)filer->writeUInt8(kGroupInt8, kind);
    return filer->filerStatus();
}

// Reads only the byte, not the base fields that writeKind writes before it, so the caller has to
// run the base reader first.
Tarn::ErrorStatus readKind(KoDbZtxFiler* filer, std::uint8_t& kind)
{
    resbuf item{};
    KODB_BASE_OR(expectZtxItem(filer, kGroupInt8, item));
    kind = static_cast<std::uint8_t>(item.resval.rint);
    return filer->filerStatus();
}

} // namespace

Tarn::ErrorStatus KoImpAngleConstraint::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Passes the sector as the byte; the base fields are written inside writeKind, so calling the
    // base here as well would store them twice.
    return writeKind(*this, filer, sector);
}
Tarn::ErrorStatus KoImpAngleConstraint::ztxOutFields(KoDbZtxFiler* filer) const
{
    return writeKind(*this, filer, sector);
}
Tarn::ErrorStatus KoImpAngleConstraint::zsfInFields(KoDbZsfFiler* filer)
{
    // Reading is split where writing is not: the base reader runs here, then the byte is read
    // directly into the field.
    KODB_BASE_OR(KoImpExplicitConstraint::zsfInFields(filer));
    (void)filer->readUInt8(&sector);
    return filer->filerStatus();
}
Tarn::ErrorStatus KoImpAngleConstraint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpExplicitConstraint::ztxInFields(filer));
    // The base call above has taken the two dependencies, which leaves the byte as the next item.
    return readKind(filer, sector);
}

Tarn::ErrorStatus KoImpRadiusDiameterConstraint::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Same layout as the angle constraint, with the kind in the place of the sector. The class
    // name written before the record tells the two apart.
    return writeKind(*this, filer, kind);
}
Tarn::ErrorStatus KoImpRadiusDiameterConstraint::ztxOutFields(KoDbZtxFiler* filer) const
{
    return writeKind(*this, filer, kind);
}
Tarn::ErrorStatus KoImpRadiusDiameterConstraint::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpExplicitConstraint::zsfInFields(filer));
    (void)filer->readUInt8(&kind);
    return filer->filerStatus();
}
Tarn::ErrorStatus KoImpRadiusDiameterConstraint::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpExplicitConstraint::ztxInFields(filer));
    // The value is stored as read, narrowed to eight bits, and is not compared with the known
    // kinds.
    return readKind(filer, kind);
}

// Help parameters

Tarn::ErrorStatus KoImpHelpParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    // A help parameter is a plain node of the group: its value and fixed flag follow the node id
    // and connections at once.
    KODB_BASE_OR(KoImpConstraintGroupNode::zsfOutFields(filer));
    (void)filer->writeDouble(value);
    (void)filer->writeBool(fixed);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpHelpParameter::zsfInFields(KoDbZsfFiler* filer)
{
    KODB_BASE_OR(KoImpConstraintGroupNode::zsfInFields(filer));
    // The flag is read only after the value, and it keeps its old state if the value fails.
    if (filer->readDouble(&value) == Tarn::eOk)
        (void)filer->readBool(&fixed);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpHelpParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    KODB_BASE_OR(KoImpConstraintGroupNode::ztxOutFields(filer));
    (void)filer->writeDouble(kGroupReal, value);
    (void)filer->writeBool(kGroupBool, fixed);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpHelpParameter::ztxInFields(KoDbZtxFiler* filer)
{
    KODB_BASE_OR(KoImpConstraintGroupNode::ztxInFields(filer));
    resbuf item{};
    // Both items are checked for their codes. The value is stored before the flag is read, so a
    // failure on the flag leaves the new value with the old flag.
    KODB_BASE_OR(expectZtxItem(filer, kGroupReal, item));
    value = item.resval.rreal;
    KODB_BASE_OR(readZtxBool(filer, kGroupBool, fixed));
    return filer->filerStatus();
}

#undef KODB_BASE_OR
