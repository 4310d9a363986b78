// The region: its class, its plane and measures, its booleans, filing and the entity operations that reach its
// body.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/entity_conversion.h>

#include "database/entities/exploded_pieces.h"
#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/modeler_base/modeler_calls.h"
#include "foundation/basics/whole_append.h"
#include "solids/entities/drag_interrupts.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/regions/region_imp.h"
#include "solids/modeler/region_curves.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbRegion, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"REGION",
                         .appName = u"Plexibase Classes")

namespace {

// The listing's areas come out in the drawing's units as decimals.
constexpr std::int32_t kAreaMode = 16384;

} // namespace

KoDbImpRegion::KoDbImpRegion(KoDbRegion* owner) : KoDbImpModelerGeometry(owner, true)
{
    setRegionDrawFlag(true);
}

KoDbImpRegion::~KoDbImpRegion() = default;

// The null test comes first, so the modeler is not asked about an empty region. Callers that treat
// empty and foreign bodies differently test isNull themselves before this.
bool KoDbImpRegion::holdsRegion() const
{
    return !isNull() && kodb::isRegion(entity()) != 0;
}

// The outputs count when the answer is true; an empty region answers false here, whereas
// KoDbRegion::getPlane gives it a default plane.
bool KoDbImpRegion::planeOf(KoGePoint3d& point, KoGeVector3d& normal) const
{
    return holdsRegion() && kodb::modelerGetRegionPlane(regionBody(), point, normal) == Tarn::eOk;
}

// Fills curves and edges in step: curves[i] is made from edges[i], and edgesPerLoop cuts both into
// loops. The edges are the region's own and must not be deleted; the curves are new and the
// caller's. After a failure the curves made so far are still in the list, and the caller must
// delete them too.
Tarn::ErrorStatus collectRegionLoops(const KoDbImpRegion& region, KoArray<std::int32_t>& edgesPerLoop,
                                     KoArray<std::int32_t>& faceStarts, KoArray<std::int32_t>& edgeData,
                                     KoArray<KoDbEntity*>& curves, Darray& edges)
{
    if (!region.holdsRegion())
        return Tarn::eInvalidInput;
    Darray found;
    if (const Tarn::ErrorStatus status =
            kodb::modelerGetRegionCurves(region.regionBody(), edgesPerLoop, faceStarts, edgeData, found);
        status != Tarn::eOk)
        return status;
    if (found.length() == 0)
        return Tarn::eInvalidInput;
    KoGePoint3d point;
    // The Z axis stands in when the plane cannot be had, so the conversion below has a normal in
    // either case.
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    (void)region.planeOf(point, normal);
    for (std::int32_t i = 0; i < found.length(); ++i) {
        auto* edge = static_cast<ENTITY*>(found[i]);
        KoDbEntity* curve = acisEntity2KoDbEntity(true, edge, false, false, &normal, false);
        if (!curve)
            return Tarn::eInvalidInput;
        // Reading the entry back at the index that add returned shows whether the list took it.
        if (!kodb::appendPiece(curves, curve) || edges.at(edges.add(edge)) != edge)
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// The same walk for callers that have no use for the modeler's edges. The curves are the caller's
// even when the status is an error.
Tarn::ErrorStatus KoDbImpRegion::getAllLoopsCurves(KoArray<std::int32_t>& edgesPerLoop,
                                                   KoArray<std::int32_t>& faceStarts, KoArray<std::int32_t>& edgeData,
                                                   KoArray<KoDbEntity*>& curves) const
{
    Darray edges;
    return collectRegionLoops(*this, edgesPerLoop, faceStarts, edgeData, curves, edges);
}

// Leaves all four outputs as they came when the region has no plane, so a caller must set them
// beforehand. The first argument is not read.
void KoDbImpRegion::coordinateSystem(const double*, double* origin, double* normal, double& distance) const
{
    KoGePoint3d point;
    KoGeVector3d axis;
    if (!planeOf(point, axis))
        return;
    origin[0] = point.x;
    origin[1] = point.y;
    origin[2] = point.z;
    normal[0] = axis.x;
    normal[1] = axis.y;
    normal[2] = axis.z;
    distance = 0.0;
}

// An empty region is coplanar with nothing, not even with another empty one.
bool KoDbImpRegion::isCoplanarWith(const KoDbImpRegion* other) const
{
    return other && holdsRegion() && other->holdsRegion() &&
           kodb::modelerIsCoplanar(regionBody(), other->regionBody()) != 0;
}

// On failure both corners are set to the origin, so a caller that ignores the answer reads a box
// of no size at the origin.
bool KoDbImpRegion::getRegionExtents(KoGePoint3d& low, KoGePoint3d& high) const
{
    if (holdsRegion() && kodb::modelerGetExtents(entity(), low, high) == Tarn::eOk)
        return true;
    low = KoGePoint3d::kOrigin;
    high = KoGePoint3d::kOrigin;
    return false;
}

// An empty region is an error here; KoDbRegion::getAreaProp answers for it before it gets this
// far.
Tarn::ErrorStatus KoDbImpRegion::areaProps(ModelerAreaProps& props) const
{
    if (!holdsRegion())
        return Tarn::eInvalidInput;
    return kodb::modelerGetAreaProps(regionBody(), props);
}

KoDbRegion::KoDbRegion() : KoDbEntity(new KoDbImpRegion(this)) {}

KoDbRegion::~KoDbRegion() = default;

// The cast rests on the constructor, which installs a KoDbImpRegion as the implementation.
KoDbImpRegion* KoDbRegion::regionImp() const
{
    return static_cast<KoDbImpRegion*>(imp());
}

Tarn::ErrorStatus KoDbRegion::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the answer is still eOk.
    if (classId)
        *classId = kodb::platform::Guid{0x38C8B14E, 0x7879, 0x4DA9, {0x8C, 0x3F, 0x8C, 0xAA, 0xC3, 0x59, 0x29, 0x3A}};
    return Tarn::eOk;
}

bool KoDbRegion::isNull() const
{
    return regionImp()->isNull();
}

// Hands out the entity itself, not a copy, so the caller must not delete it or keep it past a
// change of the region's body.
void* KoDbRegion::body() const
{
    return regionImp()->entity();
}

// Takes over the given body rather than a copy, so after eOk it is the region's and the caller
// must not delete it. After eInvalidInput it is still the caller's. Null is refused, so this is no
// way to empty a region.
Tarn::ErrorStatus KoDbRegion::setBody(const void* newBody)
{
    auto* given = static_cast<ENTITY*>(const_cast<void*>(newBody));
    if (!given || !kodb::isRegion(given))
        return Tarn::eInvalidInput;
    (void)kodb::modelerAdoptBody(reinterpret_cast<BODY*>(given));
    regionImp()->setEntity(given);
    return Tarn::eOk;
}

std::uint32_t KoDbRegion::numChanges() const
{
    return regionImp()->changeCount();
}

// An empty region measures 0 with eOk; a body that is not a region is an error. getArea keeps the
// same rule.
Tarn::ErrorStatus KoDbRegion::getPerimeter(double& perimeter) const
{
    perimeter = 0.0;
    if (isNull())
        return Tarn::eOk;
    if (!regionImp()->holdsRegion())
        return Tarn::eInvalidInput;
    return kodb::modelerGetLength(regionImp()->entity(), perimeter);
}

Tarn::ErrorStatus KoDbRegion::getArea(double& area) const
{
    area = 0.0;
    if (isNull())
        return Tarn::eOk;
    if (!regionImp()->holdsRegion())
        return Tarn::eInvalidInput;
    return kodb::modelerGetArea(regionImp()->entity(), area);
}

// An empty region answers with the XY plane and eOk. Code that needs a real plane must therefore
// test isNull as well, as explode and list do.
Tarn::ErrorStatus KoDbRegion::getPlane(KoGePlane& plane) const
{
    if (isNull()) {
        plane = KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis);
        return Tarn::eOk;
    }
    if (!regionImp()->holdsRegion())
        return Tarn::eInvalidInput;
    KoGePoint3d point;
    KoGeVector3d normal;
    if (!regionImp()->planeOf(point, normal))
        return Tarn::eGeneralModelingFailure;
    plane = KoGePlane(point, normal);
    return Tarn::eOk;
}

// The normal is left as it came when the plane cannot be had.
Tarn::ErrorStatus KoDbRegion::getNormal(KoGeVector3d& normal) const
{
    KoGePlane plane;
    if (const Tarn::ErrorStatus status = getPlane(plane); status != Tarn::eOk)
        return status;
    normal = plane.normal();
    return Tarn::eOk;
}

void KoDbRegion::coordinateSystem(const double* unused, double origin[3], double normal[3], double& distance) const
{
    regionImp()->coordinateSystem(unused, origin, normal, distance);
}

bool KoDbRegion::isCoplanarWith(const KoDbRegion* other) const
{
    return other && regionImp()->isCoplanarWith(other->regionImp());
}

// The planarity follows from the status alone, so an empty region counts as planar through its
// default plane.
Tarn::ErrorStatus KoDbRegion::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    const Tarn::ErrorStatus status = getPlane(plane);
    planarity = status == Tarn::eOk ? KoDb::kPlanar : KoDb::kNonPlanar;
    return status;
}

Tarn::ErrorStatus KoDbRegion::getAreaProp(const KoGePoint3d& origin, const KoGeVector3d& xAxis,
                                          const KoGeVector3d& yAxis, double& perimeter, double& area,
                                          KoGePoint2d& centroid, double momInertia[2], double& prodInertia,
                                          double prinMoments[2], KoGeVector2d prinAxes[2], double radiiGyration[2],
                                          KoGePoint2d& extentsLow, KoGePoint2d& extentsHigh) const
{
    // All outputs get their defaults before the first test, so each early return leaves zeros and
    // the unit axes instead of stale values. An empty region returns them with eOk.
    perimeter = area = prodInertia = 0.0;
    centroid = extentsLow = extentsHigh = KoGePoint2d::kOrigin;
    for (int i = 0; i < 2; ++i)
        momInertia[i] = prinMoments[i] = radiiGyration[i] = 0.0;
    prinAxes[0] = KoGeVector2d(1, 0);
    prinAxes[1] = KoGeVector2d(0, 1);
    if (isNull())
        return Tarn::eOk;
    const KoGeTol& tolerance = KoGeContext::gTol;
    // The axes must be unit vectors at right angles, and further down they must lie in the
    // region's plane with the origin on it. The moments are taken in that frame and would mean
    // nothing in a tilted or skewed one.
    if (!regionImp()->holdsRegion() || !xAxis.isUnitLength(tolerance) || !yAxis.isUnitLength(tolerance) ||
        !xAxis.isPerpendicularTo(yAxis, tolerance))
        return Tarn::eInvalidInput;
    KoGePlane plane;
    if (getPlane(plane) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    if (!plane.normal().isPerpendicularTo(xAxis, tolerance) || !plane.normal().isPerpendicularTo(yAxis, tolerance) ||
        !plane.isOn(origin, tolerance))
        return Tarn::eInvalidInput;
    // The modeler's figures come in a frame of its own; they are held in a local and moved to the
    // caller's origin and axes before any output is written.
    ModelerAreaProps own;
    if (regionImp()->areaProps(own) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    ModelerAreaProps props;
    if (kodb::modelerTransformAreaProps(own, origin, xAxis, yAxis, props) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    perimeter = props.perimeter;
    area = props.area;
    centroid = props.centroid;
    extentsLow = props.extentsLow;
    extentsHigh = props.extentsHigh;
    momInertia[0] = props.moments[0];
    momInertia[1] = props.moments[1];
    prodInertia = props.product;
    for (int i = 0; i < 2; ++i)
        radiiGyration[i] = area != 0.0 ? std::sqrt(momInertia[i] / area) : 0.0;
    // The principal moments are those about the centroid.
    const double ixx = momInertia[0] - area * centroid.y * centroid.y;
    // The parallel axis theorem. A rectangle 4 wide and 2 high with a corner at the origin has
    // area 8, centroid (2, 1) and moments 10.667 and 42.667; about the centroid they are 10.667 -
    // 8 = 2.667 and 42.667 - 32 = 10.667, and the product is 16 - 16 = 0.
    const double iyy = momInertia[1] - area * centroid.x * centroid.x;
    const double ixy = prodInertia - area * centroid.x * centroid.y;
    // With no product the given axes are already principal, and the defaults set at the top stand.
    // The moments follow the axes here, x before y, whichever is larger.
    if (ixy == 0.0) {
        prinMoments[0] = ixx;
        prinMoments[1] = iyy;
        return Tarn::eOk;
    }
    // The angle a is twice the turn to the principal axes, hence the halves below. With both
    // moments 5 and a product of 3, a is 90 degrees and the first axis lies at 45 degrees.
    const double a = std::atan2(2 * ixy, iyy - ixx);
    prinAxes[0] = KoGeVector2d(std::cos(a / 2), std::sin(a / 2));
    prinAxes[1] = KoGeVector2d(-std::sin(a / 2), std::cos(a / 2));
    // With this angle s is the root of the squared half difference plus the squared product, so it
    // is not negative and the smaller moment comes first. In the example s = 3 and m = 5, which
    // gives 2 and 8.
    const double s = std::cos(a) * (iyy - ixx) / 2 + std::sin(a) * ixy;
    const double m = (iyy + ixx) / 2;
    prinMoments[0] = m - s;
    prinMoments[1] = m + s;
    return Tarn::eOk;
}

// The result goes into this region, and on success the other one is left empty. A region cannot be
// combined with itself, since it would have to hold the result and be emptied at once.
Tarn::ErrorStatus KoDbRegion::booleanOper(KoDb::BoolOperType operation, KoDbRegion* otherRegion)
{
    if (!otherRegion || otherRegion == this)
        return Tarn::eInvalidInput;
    KoDbImpRegion* mine = regionImp();
    KoDbImpRegion* theirs = otherRegion->regionImp();
    // Empty operands pass and are dealt with below; a body that is not a region stops the
    // operation before anything is changed.
    if ((!mine->isNull() && !mine->holdsRegion()) || (!theirs->isNull() && !theirs->holdsRegion()))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    otherRegion->assertWriteEnabled();
    // An empty operand adds and takes away nothing, and has nothing in common with the other.
    if (theirs->isNull()) {
        // The intersection with nothing is nothing, so this region is emptied; for a union or a
        // subtraction it stays as it is.
        if (operation == KoDb::kBoolIntersect && !mine->isNull())
            mine->setEntity(nullptr);
        return Tarn::eOk;
    }
    if (mine->isNull()) {
        // The other region is used up whatever the operation, as it is when both hold a body.
        if (operation == KoDb::kBoolUnite) {
            // A union with an empty region is the other region. Its body is copied first because
            // the original goes when the other one is emptied below; a failed copy returns with
            // both regions unchanged.
            ENTITY* taken = theirs->copyModelerRep();
            if (!taken)
                return Tarn::eGeneralModelingFailure;
            mine->setEntity(taken);
        }
        theirs->setEntity(nullptr);
        return Tarn::eOk;
    }
    // The modeler consumes its operands: copies of them, so that a refused boolean leaves both regions whole. The
    // faces keep the look of the region they came from; the result shows the drawing's current colour.
    auto* target = reinterpret_cast<BODY*>(mine->copyModelerRep());
    auto* tool = reinterpret_cast<BODY*>(theirs->copyModelerRep());
    // This region's drawing gives the current colour and material, or else the other region's.
    // With neither in a drawing, this region's own values serve and are not set again at the end.
    KoDbDatabase* drawing = database() ? database() : otherRegion->database();
    const KoCmColor current = drawing ? drawing->cecolor() : color();
    const KoDbObjectId material = drawing ? drawing->cmaterial() : materialId();
    // The look must be put on the bodies before they are joined, while it is still known which
    // faces belong to which region.
    if (target && tool) {
        (void)kodb::addColor(tool, otherRegion->color(), current);
        (void)kodb::addColor(target, color(), current);
        (void)kodb::addMaterial(tool, otherRegion->materialId(), material);
        (void)kodb::addMaterial(target, materialId(), material);
    }
    const Tarn::ErrorStatus status =
        target && tool ? kodb::modelerBoolOperRegions(operation, tool, target) : Tarn::eGeneralModelingFailure;
    // The regions still hold their own bodies here, so deleting the two copies is all that is
    // needed to undo the attempt.
    if (status != Tarn::eOk) {
        if (target)
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(target));
        if (tool)
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(tool));
        return status;
    }
    // The result is in target; the copy of the other region has served its purpose.
    if (tool)
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(tool));
    // The calls name KoDbEntity to go round this class's own setColor and setMaterial, which pass
    // the change to the modeler geometry.
    if (drawing) {
        (void)KoDbEntity::setColor(current, true);
        (void)KoDbEntity::setMaterial(material, true);
    }
    // Both regions change after the last step that can fail, so a caller sees either the whole
    // operation or none of it.
    mine->setEntity(reinterpret_cast<ENTITY*>(target));
    theirs->setEntity(nullptr);
    return Tarn::eOk;
}

void* KoDbRegion::internalSubentPtr(const KoDbSubentId& id) const
{
    return regionImp()->acisSubentPtr(id);
}

KoDbSubentId KoDbRegion::internalSubentId(void* subent) const
{
    return regionImp()->acisSubentId(static_cast<ENTITY*>(subent));
}

Tarn::ErrorStatus KoDbRegion::setColor(const KoCmColor& color, bool doSubents)
{
    // The base class is named outright, so the call goes to its version without a virtual lookup.
    return regionImp()->KoDbImpModelerGeometry::setColor(color, doSubents);
}

Tarn::ErrorStatus KoDbRegion::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    return kodb::setModelerColorIndex(*regionImp(), colorIndex, doSubents);
}

Tarn::ErrorStatus KoDbRegion::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    return regionImp()->setMaterial(materialId, doSubents);
}

// Moves edges of the region. Paths to other kinds of subentity are passed over, and an edge that
// cannot be found ends the call before the modeler is asked to change anything.
Tarn::ErrorStatus KoDbRegion::transformSubentPathsBy(const KoArray<KoDbFullSubentPath>& paths,
                                                     const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpRegion* imp = regionImp();
    std::vector<ModelerTweakRecord> records;
    for (std::int32_t i = 0; i < paths.length(); ++i) {
        if (paths[i].subentId().type() != KoDb::kSubentEdge)
            continue;
        ENTITY* edge = imp->acisSubentPtr(paths[i].subentId());
        if (!edge)
            return Tarn::eNullObjectPointer;
        records.push_back({edge, transform, 1});
    }
    // The list points into records, so it is filled after the vector is complete; growth of the
    // vector would move the records and leave the pointers dangling.
    Darray list;
    for (ModelerTweakRecord& record : records)
        (void)list.add(&record);
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // A region outside a drawing uses the working drawing's globals, if there is a host to
        // name one. The block ends the life of interrupts right after the modeler call, before the
        // region is marked as changed.
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        KoDbDatabase* drawing = database() ? database() : (host ? host->workingDatabase() : nullptr);
        const kodb::DragInterrupts interrupts(getGlobalsOf(drawing));
        status = kodb::modelerTweakEntities(list, 0, interrupts.mode(), 0, 0);
    }
    if (status == Tarn::eOk)
        imp->modified(true, false);
    return status;
}

Tarn::ErrorStatus KoDbRegion::getGeomExtents(KoDbExtents& extents) const
{
    return regionImp()->geomExtents(extents);
}

Tarn::ErrorStatus KoDbRegion::transformBy(const KoGeMatrix3d& transform)
{
    return regionImp()->KoDbImpModelerGeometry::transformBy(transform);
}

KoDbObject* KoDbRegion::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    if (KoDbObject* standIn = kodb::decomposeModelerEntityForSave(*this, version, replaceId, exchangeXData))
        return standIn;
    return KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
}

Tarn::ErrorStatus KoDbRegion::explode(KoArray<KoDbEntity*>& pieces) const
{
    KoGeVector3d normal;
    // getNormal succeeds with the Z axis for an empty region, so the null test is needed to keep
    // that made-up normal from being passed on.
    const bool planar = getNormal(normal) == Tarn::eOk && !isNull();
    return kodb::explodeModelerEntity(*this, *regionImp(), planar ? &normal : nullptr, pieces);
}

namespace {

// Adds to a list of the modeler's objects; false when the list has no room.
bool listed(Darray& list, void* entity)
{
    // add returns the index of the new entry. Reading that entry back is the test, so a list
    // without room shows itself by giving something else.
    return list.at(list.add(entity)) == entity;
}

// The modeler entities made for one intersection, deleted when it ends.
class MadeForNow
{
public:
    MadeForNow() = default;
    // Two copies of the list would delete the same entities twice.
    MadeForNow(const MadeForNow&) = delete;
    MadeForNow& operator=(const MadeForNow&) = delete;
    ~MadeForNow()
    {
        for (std::int32_t i = 0; i < mList.length(); ++i)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(mList.at(i)));
    }

    /// Keeps the entity to delete it at the end; false, the entity deleted now, when there is no room for it.
    bool keep(ENTITY* entity)
    {
        if (listed(mList, entity))
            return true;
        (void)kodb::modelerDeleteEntity(entity);
        return false;
    }
    // Open to the modeler's calls, which append what they make straight to the list; those
    // entities are deleted at the end like the ones given to keep.
    Darray& list() { return mList; }

private:
    Darray mList;
};

// The edges of a region: the one that its marker names, or all of them.
Tarn::ErrorStatus regionEdges(const KoDbImpRegion& region, std::int64_t marker, Darray& edges)
{
    // A marker of 0, one of another kind, or one whose edge cannot be found falls through to all
    // the edges of the region, so a stale marker widens the search rather than failing it.
    if (marker != 0 && kodb::modelerIsGsMarker(marker) && kodb::modelerGsMarkerType(marker) == KoDb::kSubentEdge) {
        const KoDbSubentId id(KoDb::kSubentEdge, kodb::modelerGsMarkerEdgeIndex(marker));
        if (ENTITY* edge = region.acisSubentPtr(id))
            return listed(edges, edge) ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    return kodb::getAllEdges(region.regionBody(), edges, 0);
}

} // namespace

// The points where the region meets another entity, both seen along a projection direction when one is given:
// the other side's edges (a curve made the modeler's for the occasion, or a region's own) are projected onto the
// region's plane, and a region seen edge-on stands as the line it projects to. An edge, a point or a temporary
// entity that finds no room fails the whole with the caller's list as it came, and so does a region whose edges
// cannot be had, or a shortage the modeler met where it answers only with what it made.
Tarn::ErrorStatus KoDbImpRegion::intersectWithEntity(const KoDbEntity* other, KoDb::Intersect type,
                                                     const KoGeVector3d* projection, std::int64_t thisMarker,
                                                     std::int64_t otherMarker, KoGePoint3dArray& points) const
{
    // An empty region or a missing entity meets nothing: eOk, with the points as they came.
    if (isNull() || !other)
        return Tarn::eOk;
    if (!holdsRegion())
        return Tarn::eInvalidInput;
    // Must be in place before the first modeler call. planeOf and getRegionExtents answer no more
    // than yes or no, and the watch tells a shortage of memory from a region without a plane.
    const kodb::ModelerShortageWatch shortage;
    KoGePoint3d origin;
    KoGeVector3d normal;
    KoGePoint3d low;
    KoGePoint3d high;
    if (!planeOf(origin, normal) || !getRegionExtents(low, high))
        return shortage.met() ? Tarn::eOutOfMemory : Tarn::eOk;
    MadeForNow made;
    Darray theirs;
    // Extension concerns the other entity alone, and has an effect just when that is a curve; the
    // edges of a region are used as they are.
    const bool extend = type == KoDb::kExtendArg || type == KoDb::kExtendBoth;
    if (const auto* region = KoDbRegion::cast(other)) {
        // Another region that is empty or holds some other body counts as meeting nothing, not as
        // an error.
        const auto* held = static_cast<const KoDbImpRegion*>(region->imp());
        if (!held->holdsRegion())
            return Tarn::eOk;
        if (const Tarn::ErrorStatus status = regionEdges(*held, otherMarker, theirs); status != Tarn::eOk)
            return status;
    } else {
        const double box[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
        // The plane as coefficients with normal . p + d = 0: a normal (0, 0, 1) through a point at
        // z = 5 gives {0, 0, 1, -5}.
        const double plane[4] = {normal.x, normal.y, normal.z, -normal.dotProduct(origin - KoGePoint3d())};
        const double along[3] = {projection ? projection->x : 0.0, projection ? projection->y : 0.0,
                                 projection ? projection->z : 0.0};
        // Any answer but a shortage stands for a curve the modeler cannot take: it meets nothing.
        if (kodb::curveToModelerEntity(other, extend ? 1u : 0u, box, plane, projection ? along : nullptr,
                                       made.list()) == kodb::RegionCurveResult::kNoRoom)
            return Tarn::eOutOfMemory;
        // theirs borrows the entities; made stays the owner and deletes them on each way out of
        // the function.
        for (std::int32_t i = 0; i < made.list().length(); ++i)
            if (!listed(theirs, made.list().at(i)))
                return Tarn::eOutOfMemory;
    }
    Darray ours;
    MadeForNow temporary;
    // A normal at right angles to the projection means the plane is seen as a line. Projecting the
    // other side's curves along a direction that lies in the plane would give no point on it.
    if (projection && std::abs(normal.dotProduct(*projection)) <= 1e-7) {
        // Seen edge-on the region is the line across its plane.
        const KoGeVector3d across = normal.crossProduct(*projection);
        // The diagonal of the region's box is laid off to both sides of the plane's point. With
        // normal Z and projection X the line runs along Y.
        const double length = low.distanceTo(high);
        if (ENTITY* line = kodb::modelerMakeLineEdge(origin + across * length, origin - across * length, 0))
            if (!temporary.keep(line) || !listed(ours, line))
                return Tarn::eOutOfMemory;
    } else if (const Tarn::ErrorStatus status = regionEdges(*this, thisMarker, ours); status != Tarn::eOk) {
        return status;
    }
    Darray projected;
    if (projection) {
        // Each curve is given to temporary before it is listed, so that it has an owner even when
        // the list then has no room.
        for (std::int32_t i = 0; i < theirs.length(); ++i) {
            // A region's edge gives its curve as a new entity; a curve made for the occasion stands as it is.
            ENTITY* curve = kodb::modelerCurveOfEdge(static_cast<EDGE*>(theirs.at(i)));
            if (curve && !temporary.keep(curve))
                return Tarn::eOutOfMemory;
            if (!curve)
                curve = static_cast<ENTITY*>(theirs.at(i));
            // A curve that gives no projection is left out, and the others still count.
            if (ENTITY* flat = kodb::modelerProjectCurve(curve, origin, normal, projection))
                if (!temporary.keep(flat) || !listed(projected, flat))
                    return Tarn::eOutOfMemory;
        }
    }
    // Without a projection the edges meet as they stand in space.
    Darray& others = projection ? projected : theirs;
    CurveIntxnPtList found;
    for (std::int32_t i = 0; i < ours.length(); ++i)
        for (std::int32_t j = 0; j < others.length(); ++j)
            (void)kodb::modelerIntersectEdges(static_cast<EDGE*>(ours.at(i)), static_cast<EDGE*>(others.at(j)), found);
    // The result of each single intersection is passed over in the loop, so a shortage during any
    // of them is caught here, before a partial set of points is handed out.
    if (found.ranShort() || shortage.met())
        return Tarn::eOutOfMemory;
    kodb::WholeAppend fill(points);
    // The loop stops at the first point that cannot be added, and the status below reports it.
    for (std::int32_t i = 0; i < found.count() && fill.add(KoGePoint3d(found[i].x, found[i].y, found[i].z)); ++i)
        ;
    return fill.status();
}

Tarn::ErrorStatus KoDbRegion::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                            std::int64_t thisMarker, std::int64_t otherMarker) const
{
    // No direction means a true intersection in space, with nothing projected.
    return regionImp()->intersectWithEntity(other, type, nullptr, thisMarker, otherMarker, points);
}

Tarn::ErrorStatus KoDbRegion::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                            const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                            std::int64_t thisMarker, std::int64_t otherMarker) const
{
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    projectionPlane.getCoefficients(a, b, c, d);
    // The direction of view is the normal of the projection plane. The plane's offset d plays no
    // part, so parallel planes give the same points.
    const KoGeVector3d direction(a, b, c);
    return regionImp()->intersectWithEntity(other, type, &direction, thisMarker, otherMarker, points);
}

Tarn::ErrorStatus KoDbImpRegion::intersectWithLine(const koline& line, CurveIntxnPtList& list, std::int32_t& count,
                                                   const double* projDir, bool clipToBox) const
{
    // Nothing is added to list or count for an empty region. count is raised from the value it
    // came with and not reset, so the caller must set it to start with.
    if (isNull())
        return Tarn::eOk;
    KoGePoint3d origin;
    KoGeVector3d normal;
    if (!holdsRegion() || !planeOf(origin, normal))
        return Tarn::eGeneralModelingFailure;
    KoGeVector3d direction;
    if (projDir) {
        direction = KoGeVector3d(projDir[0], projDir[1], projDir[2]);
        // The region must be seen face-on: normal and direction have to be parallel, either way
        // round, to within about 0.026 degrees. A direction of zero length gives 0 and is refused
        // without being normalised.
        const double facing =
            std::abs(normal.normal().dotProduct(direction.isZeroLength() ? direction : direction.normal()));
        if (facing < 0.9999999 || facing > 1.0000001)
            return Tarn::eGeneralModelingFailure;
    }
    KoGePoint3d start = line.start;
    KoGePoint3d end = line.end;
    if (clipToBox) {
        KoGePoint3d low;
        KoGePoint3d high;
        if (!getRegionExtents(low, high))
            return Tarn::eOk;
        // Slabs of the box, widened a little, cut the segment.
        double from = 0.0;
        double to = 1.0;
        // The segment is start + run * t for t from 0 to 1, and each axis narrows the range
        // from..to. A segment from x = -10 to 10 against a box from -1 to 1 keeps t from about
        // 0.45 to 0.55.
        const KoGeVector3d run = end - start;
        for (unsigned k = 0; k < 3; ++k) {
            // The widening matters because the region is flat: in the XY plane its box has no
            // height, and a rounding error in z would put a segment of that plane outside.
            const double lo = low[k] - 1e-7;
            const double hi = high[k] + 1e-7;
            // A segment that does not move along this axis cannot be divided by its run. It is
            // either within the slab for its whole length or misses the box.
            if (std::abs(run[k]) <= 1e-300) {
                if (start[k] < lo || start[k] > hi)
                    return Tarn::eOk;
                continue;
            }
            double t0 = (lo - start[k]) / run[k];
            double t1 = (hi - start[k]) / run[k];
            // A segment that runs towards smaller coordinates reaches the high side first, so the
            // two values change places.
            if (t0 > t1)
                std::swap(t0, t1);
            from = std::max(from, t0);
            to = std::min(to, t1);
            if (from > to)
                return Tarn::eOk;
        }
        // Both points are computed from line.start, which does not change; working from start
        // would shift the second one by the cut of the first.
        end = line.start + run * to;
        start = line.start + run * from;
    }
    Darray edges;
    (void)kodb::getAllEdges(regionBody(), edges, 0);
    // Each edge adds its own hits to the shared list, and the counts are summed over all edges.
    for (std::int32_t i = 0; i < edges.length(); ++i)
        count += kodb::modelerIntersectEdgeWithLine(static_cast<EDGE*>(edges[i]), start, end, list,
                                                    projDir ? &direction : nullptr);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRegion::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                            KoArray<std::int32_t>&) const
{
    // The geometry ids are not filled, so the caller's array comes back as it was.
    return kodb::modelerGripPoints(*regionImp(), points, snapModes);
}

Tarn::ErrorStatus KoDbRegion::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds) const
{
    return kodb::modelerOsnapPoints(*regionImp(), osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform,
                                    snapPoints, geometryIds);
}

Tarn::ErrorStatus KoDbRegion::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker, const KoGePoint3d&,
                                                       const KoGeMatrix3d&, std::int32_t& pathCount,
                                                       KoDbFullSubentPath*& paths, std::int32_t insertCount,
                                                       const KoDbObjectId* inserts) const
{
    // The outputs are cleared before the type is tested, so a caller that frees paths after an
    // error finds null. Edges are the one kind of subentity a region offers here.
    pathCount = 0;
    paths = nullptr;
    if (type != KoDb::kSubentEdge)
        return Tarn::eWrongSubentityType;
    return kodb::modelerPathsAtMarker(*regionImp(), type, gsMarker, pathCount, paths, insertCount, inserts);
}

Tarn::ErrorStatus KoDbRegion::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                       KoArray<std::int64_t>& markers) const
{
    // The same restriction to edges as in getSubentPathsAtGsMarker, so that markers and paths lead
    // back to each other.
    if (path.subentId().type() != KoDb::kSubentEdge)
        return Tarn::eWrongSubentityType;
    return regionImp()->getGsMarkersAtSubentPath(path, markers);
}

KoDbEntity* KoDbRegion::subentPtr(const KoDbFullSubentPath& path) const
{
    return kodb::modelerSubentPtr(*regionImp(), path);
}

void KoDbRegion::list() const
{
    kodb::listModelerEntity(*this, *regionImp());
    // The measures take the drawing's units and precision; square feet show more places, as a foot is 144 of the
    // units squared. The document's settings are the drawing's again afterwards.
    const kodb::DrawingUnits units = kodb::drawingUnits(database());
    // There may be no current globals. Each use below is guarded, and the listing then goes out in
    // whatever units are set.
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    if (globals)
        globals->setLinearUnits(units.lunits, units.luprec);
    double area = 0.0;
    double perimeter = 0.0;
    // An empty region lists an area and perimeter of 0.
    if (!isNull()) {
        (void)getArea(area);
        (void)getPerimeter(perimeter);
    }
    (void)aprintf(kodb::messageText(kodb::msg::listRegionArea), u"", kodb::messageText(kodb::msg::listRegionAreaLabel),
                  kAreaMode, area);
    if (units.lunits == kodb::kEngineeringUnits || units.lunits == kodb::kArchitecturalUnits) {
        // An area of 288 prints as 2 square feet; with a precision of 4 it gets 6 places in
        // engineering units and 10 in architectural ones.
        const std::int16_t extra = units.lunits == kodb::kEngineeringUnits ? 2 : 6;
        if (globals)
            globals->setLinearUnits(units.lunits, static_cast<std::int16_t>(units.luprec + extra));
        (void)aprintf(kodb::messageText(kodb::msg::listRegionAreaFeet), kAreaMode, area / 144.0);
        // The wider precision is taken back before the perimeter is printed, which would otherwise
        // show the extra places too.
        if (globals)
            globals->setLinearUnits(units.lunits, units.luprec);
    } else {
        (void)aprintf(u"\n");
    }
    (void)aprintf(kodb::messageText(kodb::msg::listRegionPerimeter), u"",
                  kodb::messageText(kodb::msg::listRegionPerimeterLabel), perimeter);
    // The box in the current UCS, at the height of the region's plane there.
    KoGePoint3d box[2];
    kodb::ucsBoundingBox(*regionImp(), box);
    // Stays 0 for an empty region or one without a plane. Both corners are printed with this one
    // height in place of the z of the box.
    double elevation = 0.0;
    KoGePlane plane;
    if (!isNull() && getPlane(plane) == Tarn::eOk) {
        const KoGePoint3d onPlane = plane.pointOnPlane();
        double point[3] = {onPlane.x, onPlane.y, onPlane.z};
        // The conversion reads and writes the same array.
        cvwtu(point, point);
        elevation = point[2];
    }
    (void)aprintf(u"%16s %s\n", kodb::messageText(kodb::msg::listRegionBoxHeading),
                  kodb::messageText(kodb::msg::listRegionBoxColumn));
    (void)aprintf(kodb::messageText(kodb::msg::listRegionLower), box[0].x, box[0].y, elevation);
    (void)aprintf(u"%16s %s\n", u"", kodb::messageText(kodb::msg::listRegionUpperLabel));
    (void)aprintf(kodb::messageText(kodb::msg::listRegionUpper), box[1].x, box[1].y, elevation);
}

Tarn::ErrorStatus KoDbRegion::copyFrom(const KoRxObject* other)
{
    return kodb::copyModelerEntity(*this, *regionImp(), other);
}

Tarn::ErrorStatus KoDbRegion::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    return kodb::applyModelerUndo(*this, *regionImp(), filer, recordClass);
}

bool KoDbRegion::subWorldDraw(KoGiWorldDraw* draw)
{
    return regionImp()->worldDraw(draw);
}

void KoDbRegion::subViewportDraw(KoGiViewportDraw* draw)
{
    regionImp()->viewportDraw(draw);
}

Tarn::ErrorStatus KoDbRegion::subErase(bool erasing)
{
    // The entity's own erase comes first; when it is refused, the modeler geometry is not told and
    // the two stay in step.
    if (const Tarn::ErrorStatus status = KoDbEntity::subErase(erasing); status != Tarn::eOk)
        return status;
    return regionImp()->subErase(erasing);
}

Tarn::ErrorStatus KoDbRegion::zsfOutFields(KoDbZsfFiler* filer) const
{
    return kodb::zsfOutModelerEntity(*this, *regionImp(), filer);
}

Tarn::ErrorStatus KoDbRegion::zsfInFields(KoDbZsfFiler* filer)
{
    return kodb::zsfInModelerEntity(*this, *regionImp(), filer);
}

Tarn::ErrorStatus KoDbRegion::ztxOutFields(KoDbZtxFiler* filer) const
{
    return kodb::ztxOutModelerEntity(*this, *regionImp(), filer);
}

Tarn::ErrorStatus KoDbRegion::ztxInFields(KoDbZtxFiler* filer)
{
    return kodb::ztxInModelerEntity(*this, *regionImp(), filer);
}

namespace {

/// The geometry curve of a loop's curve entity (a line, arc, circle, ellipse or spline), new and the caller's; null for
/// any other kind.
std::unique_ptr<KoGeCurve3d> loopGeCurve(const KoDbEntity* entity)
{
    // The general conversion is tried first. Ellipses and splines that it gives nothing for are
    // built here from their own data.
    if (std::unique_ptr<KoGeCurve3d> curve = kodb::geCurveOf(entity, false))
        return curve;
    if (const KoDbEllipse* ellipse = KoDbEllipse::cast(entity)) {
        double from = 0.0;
        double to = 0.0;
        if (ellipse->getStartParam(from) != Tarn::eOk || ellipse->getEndParam(to) != Tarn::eOk)
            return nullptr;
        // The entity's axes carry the radii as their lengths, while the geometry curve wants unit
        // directions and radii apart. An axis of no length has no direction to normalise, so it
        // ends the conversion.
        const KoGeVector3d major = ellipse->majorAxis();
        const KoGeVector3d minor = ellipse->minorAxis();
        if (major.isZeroLength() || minor.isZeroLength())
            return nullptr;
        return std::make_unique<KoGeEllipArc3d>(ellipse->center(), major.normal(), minor.normal(), major.length(),
                                                minor.length(), from, to);
    }
    if (const KoDbSpline* spline = KoDbSpline::cast(entity)) {
        int degree = 0;
        bool rational = false;
        bool closed = false;
        bool periodic = false;
        KoGePoint3dArray points;
        KoGeDoubleArray knots;
        KoGeDoubleArray weights;
        double pointTolerance = 0.0;
        double knotTolerance = 0.0;
        if (spline->getNurbsData(degree, rational, closed, periodic, points, knots, weights, pointTolerance,
                                 knotTolerance) != Tarn::eOk)
            return nullptr;
        // An emptied weight list makes the curve non-rational, whatever the spline put into the
        // array.
        if (!rational)
            weights.setLogicalLength(0);
        auto curve = std::make_unique<KoGeNurbCurve3d>(degree, KoGeKnotVector(knots), points, weights, periodic);
        // A curve that its own class finds invalid is dropped here, so a non-null result can be
        // used without another test.
        return curve->isValid() ? std::move(curve) : nullptr;
    }
    return nullptr;
}

// One loop of a face while its boundaries are sorted out: the curve and the wire of the same
// edges, and the box that boxHolds compares. It owns both curve and wire until finishFace hands
// them out.
struct ChainedLoop
{
    ChainedLoop() = default;
    // The source gives up its wire, or its destructor would delete what the new object holds. A
    // vector of loops depends on this when it grows.
    ChainedLoop(ChainedLoop&& other) noexcept
        : curve(std::move(other.curve)), wire(std::exchange(other.wire, nullptr)), low(other.low), high(other.high),
          start(other.start)
    {}
    ChainedLoop& operator=(ChainedLoop&& other) noexcept
    {
        // Swapping rather than overwriting leaves the old curve and wire with other, whose
        // destructor deletes them.
        std::swap(curve, other.curve);
        std::swap(wire, other.wire);
        low = other.low;
        high = other.high;
        start = other.start;
        return *this;
    }
    // A loop that is neither handed out nor dropped takes its wire with it, as when a throw ends the walk.
    ~ChainedLoop()
    {
        if (wire)
            (void)kodb::modelerDeleteEntity(wire);
    }

    std::unique_ptr<KoGeCurve3d> curve;
    ENTITY* wire = nullptr;
    KoGePoint3d low;
    KoGePoint3d high;
    KoGePoint3d start;
};

void dropLoop(ChainedLoop& loop)
{
    if (loop.wire)
        (void)kodb::modelerDeleteEntity(loop.wire);
    // Clearing the wire lets the destructor, or a second call, find nothing more to delete.
    loop.wire = nullptr;
    loop.curve.reset();
}

// Compares boxes, not the curves themselves. The slack lets a loop that touches the outer one
// still count as inside, and two loops with equal boxes hold each other.
bool boxHolds(const ChainedLoop& outer, const ChainedLoop& inner)
{
    const double slack = KoGeContext::gTol.equalPoint();
    for (unsigned k = 0; k < 3; ++k)
        if (inner.low[k] < outer.low[k] - slack || inner.high[k] > outer.high[k] + slack)
            return false;
    return true;
}

} // namespace

namespace {

// Walks the region's loops in order, joins the edges of each into one curve and one wire, and
// gathers them in face until the next face begins. finishFace then hands out the outer loop. On an
// error the boundaries of faces already finished stay in the output lists, and the caller must
// free them.
Tarn::ErrorStatus faceBoundaries(const KoDbRegion& region, const KoGeMatrix3d& transform,
                                 KoArray<void*>& boundaryCurves, KoArray<void*>& boundaryWires, bool& loopsDropped)
{
    const auto* imp = static_cast<const KoDbImpRegion*>(region.imp());
    KoArray<std::int32_t> edgesPerLoop;
    KoArray<std::int32_t> faceStarts;
    KoArray<std::int32_t> edgeData;
    KoArray<KoDbEntity*> entities;
    Darray edges;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::vector<std::unique_ptr<KoDbEntity>> owned;
    try {
        status = collectRegionLoops(*imp, edgesPerLoop, faceStarts, edgeData, entities, edges);
        // Room is reserved while the raw pointers can still be deleted by the handler below. The
        // transfer that follows then cannot throw, so no curve is left without an owner or deleted
        // twice.
        owned.reserve(static_cast<std::size_t>(entities.length()));
    } catch (...) {
        for (KoDbEntity* entity : entities)
            delete entity;
        throw;
    }
    // The curves are taken over before the status is tested, because a failed collection may have
    // made some.
    for (std::int32_t i = 0; i < entities.length(); ++i)
        owned.emplace_back(entities[i]);
    if (status != Tarn::eOk)
        return status;
    // The four lists are read with one running index, so their lengths must agree: edgesPerLoop
    // {4, 1} calls for 5 curves, 5 edges and 5 entries of edge data.
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < edgesPerLoop.length(); ++i)
        total += edgesPerLoop[i];
    if (edgesPerLoop.length() != faceStarts.length() || total != entities.length() || total != edgeData.length() ||
        total != edges.length())
        return Tarn::eInvalidInput;
    std::vector<ChainedLoop> face;
    auto finishFace = [&]() {
        // The outer boundary holds the face's other loops; with one loop it is that loop.
        std::size_t outer = face.size();
        for (std::size_t i = 0; i < face.size() && outer == face.size(); ++i) {
            bool holds = true;
            for (std::size_t k = 0; k < face.size() && holds; ++k)
                holds = k == i || boxHolds(face[i], face[k]);
            if (holds)
                outer = i;
        }
        if (outer == face.size()) {
            for (ChainedLoop& loop : face)
                dropLoop(loop);
            face.clear();
            return Tarn::eInvalidInput;
        }
        // Lists without room for the outer boundary answer eOutOfMemory; the boundary is dropped with the rest.
        bool room = true;
        for (std::size_t i = 0; i < face.size(); ++i) {
            if (i == outer) {
                // The curve and the wire must land at the same index of their lists. When the wire
                // finds no room, the curve just added is taken out again.
                room = boundaryCurves.append(face[i].curve.get()) >= 0;
                if (room && boundaryWires.append(face[i].wire) < 0) {
                    boundaryCurves.removeLast();
                    room = false;
                }
                if (room) {
                    (void)face[i].curve.release();
                    face[i].wire = nullptr;
                    continue;
                }
            } else {
                // Inner loops are not handed out; the flag tells the caller that the face has
                // holes the boundaries do not show.
                loopsDropped = true;
            }
            dropLoop(face[i]);
        }
        face.clear();
        return room ? Tarn::eOk : Tarn::eOutOfMemory;
    };
    // Runs on across the loops. With edgesPerLoop {4, 1} the first loop takes entries 0 to 3 and
    // the second takes entry 4.
    std::int32_t at = 0;
    for (std::int32_t loop = 0; loop < edgesPerLoop.length() && status == Tarn::eOk; ++loop) {
        std::vector<std::unique_ptr<KoGeCurve3d>> chain;
        Darray loopEdges;
        const kodb::ModelerEntitiesGo loopEdgesGo{loopEdges};
        KoGePoint3d chainStart;
        KoGePoint3d chainEnd;
        for (std::int32_t k = 0; k < edgesPerLoop[loop] && status == Tarn::eOk; ++k, ++at) {
            std::unique_ptr<KoGeCurve3d> curve = loopGeCurve(entities[at]);
            if (!curve) {
                status = Tarn::eInvalidInput;
                break;
            }
            (void)curve->transformBy(transform);
            KoGeInterval range;
            KoGePoint3d start;
            KoGePoint3d end;
            curve->getInterval(range, start, end);
            ENTITY* copy = nullptr;
            // The wire is built from copies, so the region keeps its own edges. The copies are not
            // transformed here, unlike the curves; the finished wire is moved as a whole further
            // down.
            if (const Tarn::ErrorStatus copied = kodb::modelerCopyEntity(static_cast<ENTITY*>(edges[at]), copy, true);
                copied != Tarn::eOk || !copy) {
                status = copied != Tarn::eOk ? copied : Tarn::eGeneralModelingFailure;
                break;
            }
            if (loopEdges.at(loopEdges.add(copy)) != copy) {
                (void)kodb::modelerDeleteEntity(copy);
                status = Tarn::eOutOfMemory;
                break;
            }
            if (chain.empty()) {
                chain.push_back(std::move(curve));
                chainStart = start;
                chainEnd = end;
                continue;
            }
            // Each curve joins the chain at the end it is nearest, turned round when it runs the other way.
            const double d1 = start.distanceTo(chainStart);
            const double d2 = start.distanceTo(chainEnd);
            const double d3 = end.distanceTo(chainStart);
            const double d4 = end.distanceTo(chainEnd);
            const double least = std::min({d1, d2, d3, d4});
            // least is one of the four values unchanged, so the exact comparison is sound. On a
            // tie the earlier case wins: a closing edge that runs with the chain has d2 = d3 = 0
            // and is appended without a turn.
            if (least == d1) {
                // start and end were read before the turn, so the free end of the chain is the
                // curve's former end.
                curve->reverseParam();
                chainStart = end;
                chain.insert(chain.begin(), std::move(curve));
            } else if (least == d2) {
                chainEnd = end;
                chain.push_back(std::move(curve));
            } else if (least == d3) {
                chainStart = start;
                chain.insert(chain.begin(), std::move(curve));
            } else {
                curve->reverseParam();
                chainEnd = start;
                chain.push_back(std::move(curve));
            }
        }
        BODY* wire = nullptr;
        if (status == Tarn::eOk)
            status = kodb::modelerWireFromEdges(loopEdges, wire);
        // The wire gets its owner at once, so the transform, the tests and any throw from here on
        // cannot lose it.
        ChainedLoop made;
        made.wire = reinterpret_cast<ENTITY*>(wire);
        // The identity is skipped, as the wire is then already in place. Otherwise this brings the
        // wire to where the transformed curves are.
        if (status == Tarn::eOk && wire && !transform.isEqualTo(KoGeMatrix3d()))
            status = kodb::modelerTransformBody(wire, transform);
        if (status != Tarn::eOk || !wire) {
            dropLoop(made);
            for (ChainedLoop& pending : face)
                dropLoop(pending);
            face.clear();
            // A call that succeeds without giving a wire is turned into an error, since a boundary
            // needs both its curve and its wire.
            if (status == Tarn::eOk)
                status = Tarn::eGeneralModelingFailure;
            break;
        }
        made.start = chainStart;
        // A loop of one edge, such as a circle, keeps its own curve type instead of being wrapped
        // in a composite.
        if (chain.size() == 1) {
            made.curve = std::move(chain.front());
        } else {
            // The composite takes the pieces over; a list without room for them all leaves them to the chain.
            KoGeCurve3dArray pieces;
            for (std::unique_ptr<KoGeCurve3d>& piece : chain)
                if (pieces.append(piece.get()) < 0)
                    break;
            if (pieces.length() < static_cast<int>(chain.size())) {
                dropLoop(made);
                status = Tarn::eOutOfMemory;
                break;
            }
            made.curve = std::make_unique<KoGeCompositeCurve3d>(pieces);
            // The chain lets go once the composite exists; until then a throw still finds the
            // pieces owned by the chain.
            for (std::unique_ptr<KoGeCurve3d>& piece : chain)
                (void)piece.release();
        }
        // The box is taken from the transformed curve, so all loops of a face are compared in the
        // same position.
        if (made.curve->getGeomExtents(made.low, made.high) != Tarn::eOk) {
            dropLoop(made);
            status = Tarn::eInvalidInput;
            break;
        }
        face.push_back(std::move(made));
        // The last loop is tested first, which keeps faceStarts[loop + 1] within the list. With
        // faceStarts {1, 0, 1} a face is finished after the second loop and another after the
        // third.
        if (loop + 1 == edgesPerLoop.length() || faceStarts[loop + 1] != 0)
            status = finishFace();
    }
    if (status != Tarn::eOk) {
        for (ChainedLoop& pending : face)
            dropLoop(pending);
    }
    return status;
}

} // namespace

// The two lists run in parallel, one curve and one wire for each face, all owned by the caller.
// Earlier contents are forgotten without being freed, so the lists must not own anything on entry.
// After an error status they may still hold boundaries that the caller must free.
Tarn::ErrorStatus getRegionFaceBoundaries(const KoDbRegion& region, const KoGeMatrix3d& transform,
                                          KoArray<void*>& boundaryCurves, KoArray<void*>& boundaryWires,
                                          bool& loopsDropped)
{
    boundaryCurves.setLogicalLength(0);
    boundaryWires.setLogicalLength(0);
    loopsDropped = false;
    try {
        return faceBoundaries(region, transform, boundaryCurves, boundaryWires, loopsDropped);
    } catch (...) {
        // The boundaries handed out so far go with the shortage.
        for (void* curve : boundaryCurves)
            delete static_cast<KoGeCurve3d*>(curve);
        for (void* wire : boundaryWires)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(wire));
        // The lists are emptied after the deletions, so that the caller who catches the rethrown
        // exception does not find dangling pointers.
        boundaryCurves.setLogicalLength(0);
        boundaryWires.setLogicalLength(0);
        throw;
    }
}

Tarn::ErrorStatus getRegionBoundaryWires(const KoDbRegion& region, const KoGeMatrix3d& transform, KoArray<void*>& wires,
                                         bool& loopsDropped)
{
    KoArray<void*> curves;
    const Tarn::ErrorStatus status = getRegionFaceBoundaries(region, transform, curves, wires, loopsDropped);
    // The curves are deleted whatever the status, as an error may leave some from faces that were
    // finished. The wires stay with the caller in both cases.
    for (std::int32_t i = 0; i < curves.length(); ++i)
        delete static_cast<KoGeCurve3d*>(curves[i]);
    return status;
}

Tarn::ErrorStatus getRegionBoundaryCurves(const KoDbRegion& region, const KoGeMatrix3d& transform,
                                          KoArray<void*>& curves, bool& loopsDropped)
{
    KoArray<void*> wires;
    const Tarn::ErrorStatus status = getRegionFaceBoundaries(region, transform, curves, wires, loopsDropped);
    // The counterpart of getRegionBoundaryWires: here the wires go, also after an error, and the
    // curves are the caller's to delete.
    for (std::int32_t i = 0; i < wires.length(); ++i)
        (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(wires[i]));
    return status;
}
