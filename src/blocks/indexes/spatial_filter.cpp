// The spatial filter of a block reference and the manager that keeps indexes and filters in extension
// dictionaries.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/indexes/clip_boundary_imp.h"
#include "blocks/indexes/spatial_index_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/references/block_reference_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <algorithm>
#include <cmath>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbSpatialFilter, KoDbFilter, .drawingVersion = KoDb::kZsfR13, .ztxName = u"SPATIAL_FILTER",
                         .appName = u"Plexibase Classes")

namespace {

// A clip given as this distance, or beyond it, is off.
// The groups of the "KoDbSpatialFilter" subclass, in the one order in which they come.
enum Group : std::int16_t {
    kGroupPointCount = 70,
    kGroupPoint = 10, // each point of the boundary
    kGroupOrigin = 11,
    kGroupEnabled = 71,
    kGroupFrontClipOn = 72,
    kGroupFrontClip = 40,
    kGroupBackClipOn = 73,
    kGroupBackClip = 41,
    // Code 40 serves twice: once as the front clip distance, when group 72 is not 0, and then for
    // the 24 matrix entries. Position alone tells them apart, so the order in which ztxOutFields
    // writes and ztxInFields reads must not change on one side only.
    kGroupMatrixEntry = 40, // the inverse block transform's and the clip space transform's, row by row
};

// getDefinition reports this value for a clip that is off, so what it returns can be passed to
// setDefinition unchanged.
constexpr double kNoClip = 1e300;

// Clip space: the plane of the normal, at the elevation along it.
KoGeMatrix3d clipSpaceOf(const KoGeVector3d& normal, double elevation)
{
    // The rightmost factor acts first: the point is turned into the plane's axes, then lowered by
    // the elevation. With the z axis as normal and an elevation of 3, a point at height 5 gets a
    // clip space z of 2, and a point on the boundary plane gets 0.
    return KoGeMatrix3d::translation(KoGeVector3d(0, 0, -elevation)) * KoGeMatrix3d::worldToPlane(normal);
}

} // namespace

// The reference a filter belongs to: two owners up, through the filter dictionary and the extension dictionary.
// A chain that leaves the dictionaries earlier belongs to no reference.
KoDbObjectId kodb::indexes::findFilteringOwner(const KoDbFilter& filter)
{
    // For a filter stored by addFilter, the first owner is the filter dictionary. Step 0 opens it
    // and moves to the extension dictionary, step 1 opens that and moves to the reference. The id
    // returned is not checked to be a block reference; setDefinition does that with a cast.
    KoDbObjectId id = filter.ownerId();
    for (int step = 0; step < 2 && !id.isNull(); ++step) {
        // An owner that is no dictionary refuses the open as one.
        KoDbDictionary* owner = nullptr;
        // Opening as a dictionary is itself the test: an owner of another class ends the walk with
        // a null id instead of a wrong owner.
        if (kodbOpenKoDbObject(owner, id, KoDb::kForRead, true) != Tarn::eOk)
            return KoDbObjectId::kNull;
        // The owner id has to be read before the close, since the pointer is not to be used after
        // it.
        id = owner->ownerId();
        (void)owner->close();
    }
    return id;
}

namespace {

// The definition a new filter starts with, so that a filter has a boundary before setDefinition or
// a read gives it one. Two points mean opposite corners of a rectangle, here (0,0) and (1,1). It
// is allocated by the library directly, without asking the host as newDefinition does, and is null
// when the allocation fails.
std::unique_ptr<KoDbAbstractClipBoundaryDefinition> unitSquare()
{
    std::unique_ptr<KoDbAbstractClipBoundaryDefinition> definition(kodbAllocateClipBoundaryDefinition());
    if (!definition)
        return definition;
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(0, 0));
    corners.append(KoGePoint2d(1, 1));
    const KoGeMatrix3d clipSpace = clipSpaceOf(KoGeVector3d::kZAxis, 0.0);
    (void)definition->set(corners, KoGeVector3d::kZAxis, KoGePoint3d::kOrigin, clipSpace, nullptr);
    return definition;
}

} // namespace

// Decides who makes clip boundaries and who keeps their inverted state. Null means the library
// does; this is the answer without a host, without its graphics services, or while the current
// globals are the default ones. newDefinition, isInverted and setInverted all ask here, so they
// agree as long as the answer stays the same.
KoDbHostGraphicsServices* kodb::indexes::hostClipBoundaries()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbHostGraphicsServices* graphics = host ? host->hostGraphicsServices() : nullptr;
    if (!graphics || kodbCurrentGlobals(host) == getDefaultGlobals())
        return nullptr;
    return graphics;
}

// Makes an empty definition to be filled by set. The point count matters just for the host, which
// has one kind for two points, the corners of a rectangle, and another for any other count. The
// result can be null, so callers test it before use.
std::unique_ptr<KoDbAbstractClipBoundaryDefinition> kodb::indexes::newDefinition(std::int32_t pointCount)
{
    std::unique_ptr<KoDbAbstractClipBoundaryDefinition> made;
    if (hostClipBoundaries()) {
        // The host cannot be null here, because hostClipBoundaries has already reached its
        // graphics services through the same call.
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        made.reset(pointCount == 2 ? host->newClipBoundaryRectangular() : host->newClipBoundaryPolygonal());
    } else
        made.reset(kodbAllocateClipBoundaryDefinition());
    return made;
}

KoDbSpatialFilter::KoDbSpatialFilter() : mImp(std::make_unique<KoDbImpSpatialFilter>())
{
    mImp->definition = unitSquare();
}

KoDbSpatialFilter::~KoDbSpatialFilter() = default;

// The definition is made whole before it replaces the old one: a refused boundary or clip keeps what the filter
// had. A filter kept with a reference remembers where the reference placed its block, so that the clip stays
// with the block.
Tarn::ErrorStatus KoDbSpatialFilter::setDefinition(const KoGePoint2dArray& points, const KoGeVector3d& normal,
                                                   double elevation, double frontClip, double backClip, bool enabled)
{
    // The squared length is compared, so normals shorter than 1e-10 are refused; they have no
    // direction that could be trusted after scaling to length 1. Two points are the least that
    // bound an area, as the corners of a rectangle.
    if (points.length() < 2 || normal.lengthSqrd() < 1e-20)
        return Tarn::eInvalidInput;
    const KoGeVector3d unit = normal.normal();
    std::unique_ptr<KoDbAbstractClipBoundaryDefinition> made = kodb::indexes::newDefinition(points.length());
    if (!made)
        return Tarn::eOutOfMemory;
    // Stays unused unless hasBlock becomes true. A filter outside the database, one whose owner is
    // no block reference, or a reference whose transform has no inverse leads to a null pointer in
    // the call of set below.
    KoGeMatrix3d inverseBlock;
    bool hasBlock = false;
    // The reference is read where it stands; its caller may hold it open for write.
    const KoDbObjectId referenceId =
        objectId().isNull() ? KoDbObjectId::kNull : kodb::indexes::findFilteringOwner(*this);
    KoDbObject* object = nullptr;
    if (!referenceId.isNull() && referenceId.stub()->getObject(object) == Tarn::eOk)
        if (const auto* reference = KoDbBlockReference::cast(object)) {
            // The legacy form takes a zero z scale as 1, so that a flat reference keeps its clip.
            flagmat legacy;
            if (reference->referenceImp()->getBlockRefXform(&legacy))
                hasBlock = flagmatToGemat(legacy).inverse(inverseBlock) == Tarn::eOk;
            else
                hasBlock = reference->blockTransform().inverse(inverseBlock) == Tarn::eOk;
        }
    if (made->set(points, unit, KoGePoint3d::kOrigin, clipSpaceOf(unit, elevation),
                  hasBlock ? &inverseBlock : nullptr) != Tarn::eOk)
        return Tarn::eInvalidInput;
    // The comparison is "at or beyond", so 1e300 and infinity both switch the clip off. The same
    // holds for the back clip.
    if (frontClip >= kNoClip)
        made->clearFrontClip();
    else if (made->setFrontClip(frontClip) != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (backClip >= kNoClip)
        made->clearBackClip();
    else if (made->setBackClip(backClip) != Tarn::eOk)
        return Tarn::eInvalidInput;
    made->setEnabled(enabled);
    // From here on nothing can be refused: the checks above return while the filter still holds
    // its old definition.
    assertWriteEnabled();
    mImp->definition = std::move(made);
    // The volume kept by clipVolume was built from the former definition. Without this call,
    // intersection tests would go on using the old boundary.
    mImp->dropVolume();
    return Tarn::eOk;
}

// The inverse of setDefinition: its outputs are what that method takes. Without a definition the
// arguments are left as the caller passed them, so the status has to be checked first.
Tarn::ErrorStatus KoDbSpatialFilter::getDefinition(KoGePoint2dArray& points, KoGeVector3d& normal, double& elevation,
                                                   double& frontClip, double& backClip, bool& enabled) const
{
    const KoDbAbstractClipBoundaryDefinition* d = mImp->definition.get();
    if (!d)
        return Tarn::eNullObjectPointer;
    points = d->points();
    normal = d->normal();
    // The elevation is not stored and is worked out from the clip space transform. Turning plane
    // axes to world and back cancels the rotation, which leaves the translation by the negated
    // elevation. For an elevation of 3 the entry in row 2, column 3 is -3, and the sign change
    // gives 3 again.
    const KoGeMatrix3d inPlane = d->clipSpaceTransform() * KoGeMatrix3d::planeToWorld(normal);
    elevation = -inPlane(2, 3);
    frontClip = d->frontClipOn() ? d->frontClipDistance() : kNoClip;
    backClip = d->backClipOn() ? d->backClipDistance() : kNoClip;
    enabled = d->isEnabled();
    return Tarn::eOk;
}

// Builds a separate filter outside the database. The caller owns the copy and gets null on every
// failure, since the pointer is set after all steps have succeeded. As the new filter has no
// object id, setDefinition looks for no reference and passes no inverse block transform.
Tarn::ErrorStatus KoDbSpatialFilter::getTransformedCopy(const KoGeMatrix3d& xform, KoDbSpatialFilter*& copy) const
{
    copy = nullptr;
    if (!mImp->definition || xform.isSingular())
        return Tarn::eInvalidInput;
    KoGePoint2dArray points;
    KoGeVector3d normal;
    double elevation = 0.0, front = kNoClip, back = kNoClip;
    bool enabled = true;
    const Tarn::ErrorStatus read = getDefinition(points, normal, elevation, front, back, enabled);
    if (read != Tarn::eOk)
        return read;
    const KoGeVector3d newNormal = (xform * normal).normal();
    // Two points describe a rectangle along the plane's axes, and a rotation or shear would not
    // keep it so. The other two corners are therefore added before the points are moved: (0,0) and
    // (2,1) become (0,0), (2,0), (2,1), (0,1). The copy then has a boundary of four points.
    if (points.length() == 2) {
        const KoGePoint2d a = points[0], b = points[1];
        points.setLogicalLength(0);
        points.append(a);
        points.append(KoGePoint2d(b.x, a.y));
        points.append(b);
        points.append(KoGePoint2d(a.x, b.y));
    }
    // Read from the right: old plane coordinates to world, the given transform, world to the
    // coordinates of the new plane. The boundary points can thus be moved as plane points with z
    // 0.
    const KoGeMatrix3d carry = KoGeMatrix3d::worldToPlane(newNormal) * xform * KoGeMatrix3d::planeToWorld(normal);
    KoGePoint2dArray moved;
    double lift = 0.0;
    for (int i = 0; i < points.length(); ++i) {
        const KoGePoint3d p = carry * KoGePoint3d(points[i].x, points[i].y, 0.0);
        if (i == 0)
            lift = p.z;
        moved.append(KoGePoint2d(p.x, p.y));
    }
    elevation += lift;
    if (front < kNoClip)
        front += lift;
    if (back < kNoClip)
        back += lift;
    auto made = std::make_unique<KoDbSpatialFilter>();
    const Tarn::ErrorStatus set = made->setDefinition(moved, newNormal, elevation, front, back, enabled);
    if (set != Tarn::eOk)
        return set;
    // The camera is a point in space and is carried by the transform itself, not by the plane to
    // plane matrix. It is set after setDefinition, which does not touch it.
    if (mImp->perspectiveCamera)
        (void)made->setPerspectiveCamera(xform * mImp->camera);
    copy = made.release();
    return Tarn::eOk;
}

// Succeeds in every case. When there is no definition, or the definition has no extents to give,
// the answer is the cube from (0,0,0) to (1,1,1), so a caller cannot tell that from a real
// boundary by the status.
Tarn::ErrorStatus KoDbSpatialFilter::queryBounds(KoDbExtents& extents, const KoDbBlockReference* reference) const
{
    if (!mImp->definition || !mImp->definition->getExtents(extents, reference))
        extents = KoDbExtents(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 1));
    return Tarn::eOk;
}

const KoDbAbstractClipBoundaryDefinition* KoDbSpatialFilter::definition() const
{
    return mImp->definition.get();
}

// Looks in the object's extension dictionary for the round trip record and in it for an
// application group of the given name. Anything missing or not openable on the way counts as "not
// held", so the caller sees no difference between an absent record and a failed read.
bool kodb::indexes::holdsRoundTripSection(const KoDbObject& object, const char16_t* name)
{
    if (object.extensionDictionary().isNull())
        return false;
    KoDbDictionary* extension = nullptr;
    if (kodbOpenKoDbObject(extension, object.extensionDictionary(), KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbObject* entry = nullptr;
    const bool found = extension && extension->getAt(u"TARN_XREC_ROUNDTRIP", entry, KoDb::kForRead) == Tarn::eOk;
    (void)extension->close();
    if (!found)
        return false;
    // The names are compared while the chain still exists; the strings belong to it and are gone
    // once it is released. The walk ends at the first match.
    bool held = false;
    resbuf* chain = nullptr;
    if (auto* xrecord = KoDbXrecord::cast(entry); xrecord && xrecord->rbChain(&chain) == Tarn::eOk)
        for (const resbuf* item = chain; item && !held; item = item->rbnext)
            held = item->restype == kodb::ztx::kAppGroup && item->resval.rstring &&
                   std::u16string_view(item->resval.rstring) == name;
    koutRelRb(chain);
    (void)entry->close();
    return held;
}

// With host clip boundaries the host keeps the inverted state of its definitions; the library's own flag stands
// in while there is no definition to keep it, and a boundary kept for a file stands in until it is taken back.
bool KoDbSpatialFilter::isInverted() const
{
    // The own flag comes first and overrides the host. It may have been set while there was no
    // definition, and a host asked first would know nothing of it.
    if (mImp->inverted)
        return true;
    if (KoDbHostGraphicsServices* host = kodb::indexes::hostClipBoundaries(); host && mImp->definition)
        return host->isClipBoundaryInverted(mImp->definition.get());
    return kodb::indexes::holdsRoundTripSection(*this, kodb::indexes::kInvertedRoundTrip);
}

Tarn::ErrorStatus KoDbSpatialFilter::setInverted(bool inverted)
{
    assertWriteEnabled();
    if (KoDbHostGraphicsServices* host = kodb::indexes::hostClipBoundaries()) {
        if (mImp->definition) {
            host->setClipBoundaryInverted(mImp->definition.get(), inverted);
            // Once the host holds the state, the own flag has to go. If it had been set to true
            // earlier, without a definition, isInverted would go on answering true even after this
            // method told the host false.
            mImp->inverted = false;
        } else
            mImp->inverted = inverted;
        return Tarn::eOk;
    }
    if (!kodb::indexes::holdsRoundTripSection(*this, kodb::indexes::kInvertedRoundTrip))
        mImp->inverted = inverted;
    return Tarn::eOk;
}

bool KoDbSpatialFilter::hasPerspectiveCamera() const
{
    return mImp->perspectiveCamera;
}

Tarn::ErrorStatus KoDbSpatialFilter::setPerspectiveCamera(const KoGePoint3d& camera)
{
    assertWriteEnabled();
    mImp->camera = camera;
    mImp->perspectiveCamera = true;
    // Both the camera point and the perspective flag go into the clip volume, so a volume already
    // built no longer fits.
    mImp->dropVolume();
    return Tarn::eOk;
}

// Without a definition the caller's own matrix comes back, so the argument serves as the default,
// not as an input to the result.
KoGeMatrix3d KoDbSpatialFilter::getOriginalInverseBlockXform(const KoGeMatrix3d& given) const
{
    return mImp->definition ? mImp->definition->inverseBlockTransform() : given;
}

KoGeMatrix3d KoDbSpatialFilter::getClipSpaceToWCSMatrix(const KoGeMatrix3d& given) const
{
    KoGeMatrix3d inverse;
    // The definition stores the way from world to clip space; callers want the way back. A
    // transform that cannot be inverted is treated like a missing definition and yields the given
    // matrix.
    if (!mImp->definition || mImp->definition->clipSpaceTransform().inverse(inverse) != Tarn::eOk)
        return given;
    return inverse;
}

// The definition supplies the whole view volume, and a perspective camera then replaces just the
// start point. Target, up vector and field stay those of the boundary. A missing definition and
// one without a view volume give the same error.
Tarn::ErrorStatus KoDbSpatialFilter::getVolume(KoGePoint3d& from, KoGePoint3d& to, KoGeVector3d& up,
                                               KoGeVector2d& field) const
{
    if (!mImp->definition || !mImp->definition->getViewVolume(from, to, up, field))
        return Tarn::eNullObjectPointer;
    if (mImp->perspectiveCamera)
        from = mImp->camera;
    return Tarn::eOk;
}

// Builds the volume at the first request and keeps it in the filter's implementation, which
// retains ownership; the pointer is valid until the volume is dropped. Whatever changes the
// boundary or the camera must therefore call dropVolume.
const KoDbClipVolume* KoDbImpSpatialFilter::clipVolume(const KoDbSpatialFilter& filter) const
{
    if (!volumeBuilt) {
        // Set before the attempt, so a boundary that yields no volume is tried once and not at
        // every test. The null kept then makes clipVolumeIntersectsExtents answer true.
        volumeBuilt = true;
        KoGePoint3d from, to;
        KoGeVector3d up;
        KoGeVector2d field;
        if (filter.getVolume(from, to, up, field) == Tarn::eOk)
            volume = std::make_unique<KoDbClipVolume>(perspectiveCamera, from, to, up, field.x, field.y);
    }
    return volume.get();
}

// Whether a box in the block's coordinates can meet the clip: the volume that the boundary sweeps along its normal
// (kept from the first test on), and in clip space the front and back clips. A filter without a boundary meets
// everything.
bool KoDbSpatialFilter::clipVolumeIntersectsExtents(const KoDbExtents& extents) const
{
    const KoDbAbstractClipBoundaryDefinition* d = mImp->definition.get();
    // Where no decision is possible the answer is true: a box kept needlessly costs time, while
    // one dropped wrongly would lose geometry.
    if (!d || !d->hasBoundary() || !extents.isValid())
        return true;
    const KoDbClipVolume* volume = mImp->clipVolume(*this);
    if (!volume)
        return true;
    if (volume->intersectsExtents(extents) == 0)
        return false;
    // Without these clips the swept volume has decided already, and the corner transforms below
    // are spared.
    if (!d->frontClipOn() && !d->backClipOn())
        return true;
    // The box is in block coordinates while clip distances are measured in clip space, so the way
    // leads through the block transform, recovered by inverting the stored inverse. Example with z
    // as normal: a block placed at z 10 and an elevation of 4 turn a box from z 0 to 2 into 6 to
    // 8. A front clip at 5 then rejects it, as its lowest point lies beyond.
    KoGeMatrix3d toClip = d->clipSpaceTransform();
    KoGeMatrix3d block;
    if (d->inverseBlockTransform().inverse(block) == Tarn::eOk)
        toClip = toClip * block;
    KoDbExtents inClip;
    // All eight corners are needed: after a rotation the box's minimum and maximum points need not
    // be the extremes in clip space.
    const KoGePoint3d low = extents.minPoint(), high = extents.maxPoint();
    for (const double x : {low.x, high.x})
        for (const double y : {low.y, high.y})
            for (const double z : {low.z, high.z})
                inClip.addPoint(toClip * KoGePoint3d(x, y, z));
    const KoGePoint3d a = inClip.minPoint(), b = inClip.maxPoint();
    if (d->frontClipOn() && a.z > d->frontClipDistance())
        return false;
    // The back clip keeps what lies at or above its distance, so the box is out when even its
    // highest point is below. A box that touches a clip distance exactly still meets it.
    return !(d->backClipOn() && b.z < d->backClipDistance());
}

namespace {

// On each axis the larger minimum and the smaller maximum; a maximum left below its minimum is raised to it.
KoDbExtents intersected(const KoDbExtents& a, const KoDbExtents& b)
{
    const KoGePoint3d a0 = a.minPoint(), a1 = a.maxPoint(), b0 = b.minPoint(), b1 = b.maxPoint();
    KoGePoint3d low(std::max(a0.x, b0.x), std::max(a0.y, b0.y), std::max(a0.z, b0.z));
    KoGePoint3d high(std::min(a1.x, b1.x), std::min(a1.y, b1.y), std::min(a1.z, b1.z));
    high.set(std::max(high.x, low.x), std::max(high.y, low.y), std::max(high.z, low.z));
    return KoDbExtents(low, high);
}

// The box around the eight corners carried through the matrix.
KoDbExtents carried(const KoDbExtents& box, const KoGeMatrix3d& matrix)
{
    KoDbExtents result;
    const KoGePoint3d low = box.minPoint(), high = box.maxPoint();
    for (const double x : {low.x, high.x})
        for (const double y : {low.y, high.y})
            for (const double z : {low.z, high.z})
                result.addPoint(matrix * KoGePoint3d(x, y, z));
    return result;
}

// Where what the clips of the levels around a reference leave of its block can lie, in the block's coordinates:
// the box of the level that draws it (all space when there is none), cut by the reference's own clip unless that
// is inverted, carried into its block.
void keepClipBox(KoDbFilterStack& stack, const KoDbBlockReference& reference, const KoDbSpatialFilter& filter)
{
    constexpr double kEverywhere = 1e20;
    KoDbExtents box = stack.clipBox().value_or(KoDbExtents(KoGePoint3d(-kEverywhere, -kEverywhere, -kEverywhere),
                                                           KoGePoint3d(kEverywhere, kEverywhere, kEverywhere)));
    KoGeMatrix3d toBlock;
    // With a transform that has no inverse there is no way into the block's coordinates. The box
    // is cleared rather than kept, because a box left in the outer coordinates would be read as
    // one of the block.
    if (reference.blockTransform().inverse(toBlock) != Tarn::eOk) {
        stack.setClipBox(std::nullopt);
        return;
    }
    // An inverted clip hides what lies inside its boundary: what it leaves has no box of its own.
    if (!filter.objectId().isNull() && !filter.isInverted()) {
        KoDbExtents own;
        if (filter.queryBounds(own, &reference) == Tarn::eOk && own.isValid())
            box = intersected(box, own);
    }
    stack.setClipBox(carried(box, toBlock));
}

// Returns the reference's own filter, open for read, or else a new one derived from the first
// spatial filter at the top of the stack. The new one is outside the database and belongs to the
// caller. The two must be disposed of differently, closed or deleted, and the object id tells them
// apart. Null means that no clip applies.
KoDbSpatialFilter* findSpatialFilter(const KoDbBlockReference* reference, const KoDbFilterStack* stack)
{
    KoDbFilter* own = nullptr;
    if (KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForRead, own) == Tarn::eOk)
        return KoDbSpatialFilter::cast(own);
    if (!stack)
        return nullptr;
    const KoDbSpatialFilter* outer = nullptr;
    for (const KoDbFilter* filter : stack->top())
        if ((outer = KoDbSpatialFilter::cast(filter)) != nullptr)
            break;
    if (!outer || !outer->definition())
        return nullptr;
    KoGeMatrix3d toBlock;
    if (reference->blockTransform().inverse(toBlock) != Tarn::eOk)
        return nullptr;
    // The copy keeps every part of the outer clip, so that it answers for the nested block as the outer one did.
    std::unique_ptr<KoDbAbstractClipBoundaryDefinition> inherited(outer->definition()->cloneTransforms());
    // The outer inverse leads from the outer space into the outer block, the reference's inverse
    // from there into the nested block. With the outer block placed at x 10 and the nested one at
    // x 5, a point at x 17 becomes 7 and then 2.
    const KoGeMatrix3d placed = toBlock * outer->definition()->inverseBlockTransform();
    if (!inherited || kodb::indexes::copyDefinition(*outer->definition(), *inherited, nullptr, &placed) != Tarn::eOk)
        return nullptr;
    auto* filter = new KoDbSpatialFilter;
    filter->filterImp()->definition = std::move(inherited);
    // The inverted state is not part of what the definition is asked for here; it is read from the
    // outer filter and kept in the new filter's own flag, which isInverted looks at first.
    filter->filterImp()->inverted = outer->isInverted();
    return filter;
}

} // namespace

// A reference without a clip of its own, inside a clipped one, is clipped by the outer clip carried into its own
// block: the new filter's definition places the outer clip through the reference's inverse block transform.
KoDbSpatialFilter* acquireSpatialFilter(const KoDbBlockReference* reference, KoDbFilterStack* stack)
{
    if (!reference)
        return nullptr;
    // The stack is searched before its clip box is changed below. A null stack is allowed: then
    // just the reference's own filter is looked for and no box is kept.
    KoDbSpatialFilter* filter = findSpatialFilter(reference, stack);
    if (!stack)
        return filter;
    // At the outermost level a box may be left from an earlier traversal. Clearing it makes
    // keepClipBox start from all space.
    if (stack->depth() == 0)
        stack->setClipBox(std::nullopt);
    if (filter)
        keepClipBox(*stack, *reference, *filter);
    else
        stack->setClipBox(std::nullopt);
    return filter;
}

bool kodbiIsFilterInverted(const KoDbSpatialFilter* filter)
{
    return filter && filter->isReadEnabled() && filter->definition() && filter->isInverted();
}

// Turns the inversion on and never off. A filter that is null, not open for write, without a
// definition or already inverted is left as it is, without any report to the caller.
void kodbiSetFilterInverted(KoDbSpatialFilter* filter)
{
    if (filter && filter->isWriteEnabled() && filter->definition() && !filter->isInverted())
        (void)filter->setInverted(true);
}

KoRxClass* KoDbSpatialFilter::indexClass() const
{
    return KoDbSpatialIndex::desc();
}

// Filing

namespace {

// Twelve numbers go out, three rows of four. The last row is left out because it is the same for
// every affine transform; readTransform leaves that row as it finds it in the matrix it fills.
void writeTransform(KoDbZsfFiler* filer, const KoGeMatrix3d& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            (void)filer->writeDouble(m(row, column));
}

Tarn::ErrorStatus readTransform(KoDbZsfFiler* filer, KoGeMatrix3d& m)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    for (int row = 0; row < 3 && status == Tarn::eOk; ++row)
        for (int column = 0; column < 4 && status == Tarn::eOk; ++column)
            status = filer->readDouble(&m(row, column));
    return status;
}

// What the binary and the exchange record hold, before it becomes a definition.
struct FiledDefinition
{
    KoGePoint2dArray points;
    bool inverted = false;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    KoGePoint3d origin;
    bool enabled = true;
    bool frontOn = false;
    double front = 0.0;
    bool backOn = false;
    double back = 0.0;
    KoGeMatrix3d inverseBlock;
    KoGeMatrix3d clipSpace;

    // Turns the values into a definition. No points means no definition, and that is a success.
    // Unlike setDefinition it discards the old definition first, so a refused boundary or clip
    // distance leaves the filter with none.
    Tarn::ErrorStatus make(std::unique_ptr<KoDbAbstractClipBoundaryDefinition>& definition) const
    {
        definition.reset();
        if (points.isEmpty())
            return Tarn::eOk;
        std::unique_ptr<KoDbAbstractClipBoundaryDefinition> made = kodb::indexes::newDefinition(points.length());
        if (!made)
            return Tarn::eOutOfMemory;
        Tarn::ErrorStatus status = made->set(points, normal, origin, clipSpace, &inverseBlock);
        // A distance is applied just when its flag is on. The value 0 kept for a clip that is off
        // would otherwise become a real clip through the boundary plane.
        if (status == Tarn::eOk && frontOn)
            status = made->setFrontClip(front);
        if (status == Tarn::eOk && backOn)
            status = made->setBackClip(back);
        if (status != Tarn::eOk)
            return status;
        made->setEnabled(enabled);
        definition = std::move(made);
        return Tarn::eOk;
    }
};

} // namespace

Tarn::ErrorStatus KoDbSpatialFilter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdFiler)
        return status;
    const KoDbAbstractClipBoundaryDefinition* d = mImp->definition.get();
    // The count and the loop use the same 16 bit value, so the number of points written agrees
    // with the count a reader will find first.
    const auto count = static_cast<std::uint16_t>(d ? d->points().length() : 0);
    (void)filer->writeUInt16(count);
    for (std::uint16_t i = 0; i < count; ++i)
        (void)filer->writePoint2d(d->points()[i]);
    // Only copies and undo keep the inverted state here.
    if (count != 0 && !filer->isFileFiler())
        (void)filer->writeUInt16(mImp->inverted ? 1 : 0);
    (void)filer->writeVector3d(d ? d->normal() : KoGeVector3d::kZAxis);
    (void)filer->writePoint3d(d ? d->origin() : KoGePoint3d::kOrigin);
    (void)filer->writeUInt16(!d || d->isEnabled() ? 1 : 0);
    (void)filer->writeUInt16(d && d->frontClipOn() ? 1 : 0);
    // The distance is present in the record just when its flag is 1. zsfInFields tests the flag in
    // the same way; a value written without that condition would shift everything after it.
    if (d && d->frontClipOn())
        (void)filer->writeDouble(d->frontClipDistance());
    (void)filer->writeUInt16(d && d->backClipOn() ? 1 : 0);
    if (d && d->backClipOn())
        (void)filer->writeDouble(d->backClipDistance());
    // Without a definition the record still has its full layout, with default transforms, so the
    // reader needs no separate path for it.
    writeTransform(filer, d ? d->inverseBlockTransform() : KoGeMatrix3d());
    writeTransform(filer, d ? d->clipSpaceTransform() : KoGeMatrix3d());
    return filer->filerStatus();
}

// The point count comes from the file: points are read one by one and the read stops at the first failure.
Tarn::ErrorStatus KoDbSpatialFilter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdFiler)
        return status;
    FiledDefinition read;
    std::uint16_t count = 0;
    Tarn::ErrorStatus got = filer->readUInt16(&count);
    for (std::uint16_t i = 0; got == Tarn::eOk && i < count; ++i) {
        KoGePoint2d p;
        got = filer->readPoint2d(&p);
        if (got == Tarn::eOk)
            read.points.append(p);
    }
    if (got == Tarn::eOk)
        got = filer->filerStatus();
    std::uint16_t flag = 0;
    // The condition has to mirror the one in zsfOutFields. Reading the flag from a file, or after
    // a count of 0, would take the first bytes of the normal instead.
    if (got == Tarn::eOk && count != 0 && !filer->isFileFiler() && (got = filer->readUInt16(&flag)) == Tarn::eOk)
        read.inverted = flag != 0;
    // The results of the single reads are not looked at here; the filer's status is tested once
    // after the transforms. Until then the values stay in the local record, so a failure among
    // them does not reach the filter.
    if (got == Tarn::eOk) {
        (void)filer->readVector3d(&read.normal);
        (void)filer->readPoint3d(&read.origin);
        (void)filer->readUInt16(&flag);
        read.enabled = flag != 0;
        (void)filer->readUInt16(&flag);
        read.frontOn = flag != 0;
        if (read.frontOn)
            (void)filer->readDouble(&read.front);
        (void)filer->readUInt16(&flag);
        read.backOn = flag != 0;
        if (read.backOn)
            (void)filer->readDouble(&read.back);
        got = readTransform(filer, read.inverseBlock);
        if (got == Tarn::eOk)
            got = readTransform(filer, read.clipSpace);
    }
    if (got != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return got != Tarn::eOk ? got : filer->filerStatus();
    assertWriteEnabled();
    const Tarn::ErrorStatus made = read.make(mImp->definition);
    mImp->dropVolume();
    // A file carries no inverted flag, so reading from one leaves the state as it is. For copies
    // and undo the flag is taken over even when it is false, which also clears an earlier true.
    if (made == Tarn::eOk && !filer->isFileFiler())
        mImp->inverted = read.inverted;
    return made;
}

Tarn::ErrorStatus KoDbSpatialFilter::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status == Tarn::eOk)
        status = filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbFilter");
    if (status == Tarn::eOk)
        status = filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSpatialFilter");
    const KoDbAbstractClipBoundaryDefinition* d = mImp->definition.get();
    // Without a definition the groups still come out: a count of 0, the default normal and origin,
    // enabled, both clips off and default transforms. ztxInFields, however, accepts no record with
    // fewer than two points.
    const auto count = static_cast<std::int16_t>(d ? d->points().length() : 0);
    if (status == Tarn::eOk)
        status = filer->writeInt16(kGroupPointCount, count);
    for (std::int16_t i = 0; i < count && status == Tarn::eOk; ++i)
        status = filer->writePoint2d(kGroupPoint, d->points()[i]);
    if (status == Tarn::eOk)
        status = filer->writeVector3d(kodb::ztx::kNormal, d ? d->normal() : KoGeVector3d::kZAxis);
    if (status == Tarn::eOk)
        status = filer->writePoint3d(kGroupOrigin, d ? d->origin() : KoGePoint3d::kOrigin);
    if (status == Tarn::eOk)
        status = filer->writeInt16(kGroupEnabled, !d || d->isEnabled() ? 1 : 0);
    if (status == Tarn::eOk)
        status = filer->writeInt16(kGroupFrontClipOn, d && d->frontClipOn() ? 1 : 0);
    if (status == Tarn::eOk && d && d->frontClipOn())
        status = filer->writeDouble(kGroupFrontClip, d->frontClipDistance());
    if (status == Tarn::eOk)
        status = filer->writeInt16(kGroupBackClipOn, d && d->backClipOn() ? 1 : 0);
    if (status == Tarn::eOk && d && d->backClipOn())
        status = filer->writeDouble(kGroupBackClip, d->backClipDistance());
    // The inverse block transform comes first, then the clip space transform. ztxInFields fills
    // them in the same order, and as the entries share one code, a swap would go unnoticed.
    for (const KoGeMatrix3d& m :
         {d ? d->inverseBlockTransform() : KoGeMatrix3d(), d ? d->clipSpaceTransform() : KoGeMatrix3d()})
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4 && status == Tarn::eOk; ++column)
                status = filer->writeDouble(kGroupMatrixEntry, m(row, column));
    return status;
}

// The groups come in one fixed order; the first one missing is named through the filer's error.
Tarn::ErrorStatus KoDbSpatialFilter::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The marker of the base class is optional. When it is missing, the failed test leaves an
    // error in the filer, which has to be cleared before the next marker can be looked for. The
    // marker of this class is required.
    if (!filer->atSubclassData(u"KoDbFilter"))
        filer->resetFilerStatus();
    if (!filer->atSubclassData(u"KoDbSpatialFilter"))
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eWrongObjectType;
    resbuf item{};
    // Reads the next group into item and demands the given code. Each call overwrites the former
    // group, so a value has to be taken from item before the next call. A read that fails and a
    // group with another code are reported alike.
    const auto expect = [&](std::int16_t code) {
        if (filer->readResBuf(&item) == Tarn::eOk && item.restype == code)
            return true;
        filer->setError(Tarn::eInvalidZtxCode, u"\nError: expected group code %d", code);
        return false;
    };
    FiledDefinition read;
    if (!expect(kGroupPointCount))
        return Tarn::eInvalidZtxCode;
    const int count = item.resval.rint;
    // A count of 0 or below skips the loop. It is turned down after the transforms, by the test
    // for at least two points. A count larger than the points present fails at the first group
    // that is no point.
    for (int i = 0; i < count; ++i) {
        if (!expect(kGroupPoint))
            return Tarn::eInvalidZtxCode;
        read.points.append(KoGePoint2d(item.resval.rpoint[0], item.resval.rpoint[1]));
    }
    if (!expect(kodb::ztx::kNormal))
        return Tarn::eInvalidZtxCode;
    read.normal = KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
    if (!expect(kGroupOrigin))
        return Tarn::eInvalidZtxCode;
    read.origin = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
    if (!expect(kGroupEnabled))
        return Tarn::eInvalidZtxCode;
    read.enabled = item.resval.rint != 0;
    if (!expect(kGroupFrontClipOn))
        return Tarn::eInvalidZtxCode;
    read.frontOn = item.resval.rint != 0;
    if (read.frontOn) {
        // Expected just when the flag was on. For a clip that is off the next group is 73, and
        // demanding a 40 here would reject a valid record.
        if (!expect(kGroupFrontClip))
            return Tarn::eInvalidZtxCode;
        read.front = item.resval.rreal;
    }
    if (!expect(kGroupBackClipOn))
        return Tarn::eInvalidZtxCode;
    read.backOn = item.resval.rint != 0;
    if (read.backOn) {
        if (!expect(kGroupBackClip))
            return Tarn::eInvalidZtxCode;
        read.back = item.resval.rreal;
    }
    for (KoGeMatrix3d* m : {&read.inverseBlock, &read.clipSpace})
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column) {
                if (!expect(kGroupMatrixEntry))
                    return Tarn::eInvalidZtxCode;
                (*m)(row, column) = item.resval.rreal;
            }
    // Checked before make, which would take an empty boundary as "no definition" and drop the one
    // the filter has.
    if (read.points.length() < 2)
        return Tarn::eDegenerateGeometry;
    const Tarn::ErrorStatus made = read.make(mImp->definition);
    mImp->dropVolume();
    return made;
}

// The manager

namespace {

constexpr const char16_t* kIndexDictionary = u"TARN_INDEX";
constexpr const char16_t* kFilterDictionary = u"TARN_FILTER";

// The sub-dictionary of an object's extension dictionary, made when asked; the object must be open for write
// then.
Tarn::ErrorStatus openSubDictionary(const KoDbObject* object, const char16_t* key, bool create, KoDb::OpenMode mode,
                                    KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    if (object->extensionDictionary().isNull()) {
        if (!create)
            return Tarn::eKeyNotFound;
        const Tarn::ErrorStatus made = const_cast<KoDbObject*>(object)->createExtensionDictionary();
        // An extension dictionary that exists already is as good as a new one, so that status is
        // no failure.
        if (made != Tarn::eOk && made != Tarn::eAlreadyInDb)
            return made;
    }
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status =
        kodbOpenKoDbObject(extension, object->extensionDictionary(), create ? KoDb::kForWrite : KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObject* sub = nullptr;
    status = extension->getAt(key, sub, mode);
    if (status != Tarn::eOk && create) {
        auto* made = new KoDbDictionary;
        // A reference's filters belong to it outright: they travel with it when it is copied out.
        if (std::u16string_view(key) == kFilterDictionary)
            made->setTreatElementsAsHard(true);
        KoDbObjectId id;
        status = extension->setAt(key, made, id);
        // Once stored, the dictionary belongs to the database and is closed, then opened again in
        // the mode the caller asked for. If setAt refuses it, it still belongs to this function
        // and has to be deleted.
        if (status == Tarn::eOk) {
            (void)made->close();
            status = extension->getAt(key, sub, mode);
        } else
            delete made;
    }
    (void)extension->close();
    if (status != Tarn::eOk)
        return status;
    dictionary = KoDbDictionary::cast(sub);
    // The key may be taken by an object that is no dictionary. It was opened by getAt, so it is
    // closed here before the error is returned.
    if (!dictionary) {
        (void)sub->close();
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

// The key of an entry: the clip of a reference stands under "SPATIAL", every other index or filter under an
// anonymous key. Drawings of our earlier releases keyed entries by class name; lookups go by class, so they read
// the same.
const char16_t* entryKey(const KoDbObject* entry)
{
    return entry->isKindOf(KoDbSpatialFilter::desc()) ? u"SPATIAL" : u"*I";
}

// Stores a new index or filter, which the caller passes in open. On success the dictionary owns it
// and it is closed here, so the caller must not use the pointer any more. On failure it stays open
// and remains the caller's to delete.
Tarn::ErrorStatus addEntry(KoDbObject* owner, const char16_t* key, KoDbObject* entry)
{
    if (!owner || !entry)
        return Tarn::eInvalidInput;
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = openSubDictionary(owner, key, true, KoDb::kForWrite, dictionary);
    if (opened != Tarn::eOk)
        return opened;
    // An entry of the same class, of a class derived from it or of one of its bases gives way to the new one.
    std::vector<std::pair<std::u16string, KoDbObjectId>> entries;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    for (; walk && !walk->done(); walk->next())
        entries.emplace_back(walk->name(), walk->objectId());
    delete walk;
    const KoRxClass* cls = entry->isA();
    for (const auto& [name, id] : entries) {
        KoDbObject* former = nullptr;
        const Tarn::ErrorStatus read = kodbOpenKoDbObject(former, id, KoDb::kForRead);
        // An entry that cannot be read could be of the same class, so the addition is given up.
        // Nothing has been removed at this point, because the loop ends right after its first
        // removal.
        if (read != Tarn::eOk) {
            (void)dictionary->close();
            return read;
        }
        // Tested in both directions: the former entry may be the more derived one or the more
        // general one. Two classes that merely share a base do not replace each other.
        const bool replaced = former->isKindOf(cls) || entry->isKindOf(former->isA());
        (void)former->close();
        if (!replaced)
            continue;
        (void)dictionary->remove(name.c_str());
        if (kodbOpenKoDbObject(former, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)former->erase();
            (void)former->close();
        }
        break;
    }
    KoDbObjectId id;
    const Tarn::ErrorStatus set = dictionary->setAt(entryKey(entry), entry, id);
    (void)dictionary->close();
    if (set == Tarn::eOk)
        return entry->close();
    return set;
}

// A null owner, a missing dictionary and one that cannot be opened all count as 0 entries. Nothing
// is created by asking.
std::int32_t countEntries(const KoDbObject* owner, const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    if (openSubDictionary(owner, key, false, KoDb::kForRead, dictionary) != Tarn::eOk)
        return 0;
    const auto count = static_cast<std::int32_t>(dictionary->numEntries());
    (void)dictionary->close();
    return count;
}

// Finds the first entry of the class or of one derived from it; a null class accepts the first
// entry that opens. The entry is returned open in the given mode and the caller closes it. Every
// failure, including a null owner, is reported as a missing key.
Tarn::ErrorStatus openEntry(const KoDbObject* owner, const char16_t* key, const KoRxClass* cls, KoDb::OpenMode mode,
                            KoDbObject*& entry)
{
    entry = nullptr;
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = openSubDictionary(owner, key, false, KoDb::kForRead, dictionary);
    if (opened != Tarn::eOk)
        return Tarn::eKeyNotFound;
    std::vector<KoDbObjectId> ids;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    for (; walk && !walk->done(); walk->next())
        ids.push_back(walk->objectId());
    delete walk;
    (void)dictionary->close();
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        // An entry that cannot be opened in the wanted mode is passed over, so the result can be
        // "not found" although an entry of the class exists, for instance when it is open
        // elsewhere.
        if (kodbOpenKoDbObject(object, id, mode) != Tarn::eOk)
            continue;
        if (!cls || object->isKindOf(cls)) {
            entry = object;
            return Tarn::eOk;
        }
        (void)object->close();
    }
    return Tarn::eKeyNotFound;
}

} // namespace

Tarn::ErrorStatus KoDbIndexFilterManager::addIndex(KoDbBlockTableRecord* record, KoDbIndex* index)
{
    return addEntry(record, kIndexDictionary, index);
}

Tarn::ErrorStatus KoDbIndexFilterManager::addFilter(KoDbBlockReference* reference, KoDbFilter* filter)
{
    return addEntry(reference, kFilterDictionary, filter);
}

std::int32_t KoDbIndexFilterManager::numIndexes(const KoDbBlockTableRecord* record)
{
    return countEntries(record, kIndexDictionary);
}

std::int32_t KoDbIndexFilterManager::numFilters(const KoDbBlockReference* reference)
{
    return countEntries(reference, kFilterDictionary);
}

Tarn::ErrorStatus KoDbIndexFilterManager::getIndex(const KoDbBlockTableRecord* record, const KoRxClass* cls,
                                                   KoDb::OpenMode mode, KoDbIndex*& index)
{
    // openEntry works with plain objects for both indexes and filters; the cast brings the result
    // back to the type of this interface. The entry comes from openEntry still open.
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus status = openEntry(record, kIndexDictionary, cls, mode, entry);
    index = KoDbIndex::cast(entry);
    return status;
}

Tarn::ErrorStatus KoDbIndexFilterManager::getFilter(const KoDbBlockReference* reference, const KoRxClass* cls,
                                                    KoDb::OpenMode mode, KoDbFilter*& filter)
{
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus status = openEntry(reference, kFilterDictionary, cls, mode, entry);
    filter = KoDbFilter::cast(entry);
    return status;
}

namespace {

// Opens an entry by its place, counted from 0 in the iterator's order. Places can change when
// entries are added or removed, so a position should not be kept across such a call. The entry is
// returned open and the caller closes it.
Tarn::ErrorStatus openAt(const KoDbObject* owner, const char16_t* key, std::int32_t position, KoDb::OpenMode mode,
                         const KoRxClass* base, KoDbObject*& entry)
{
    entry = nullptr;
    if (!owner || position < 0)
        return Tarn::eInvalidInput;
    KoDbDictionary* dictionary = nullptr;
    if (openSubDictionary(owner, key, false, KoDb::kForRead, dictionary) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    KoDbObjectId id;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    for (std::int32_t at = 0; walk && !walk->done(); walk->next(), ++at)
        if (at == position) {
            id = walk->objectId();
            break;
        }
    delete walk;
    const KoDbObjectId dictionaryId = dictionary->objectId();
    (void)dictionary->close();
    // The id is still null when the walk ended before the position was reached: with two entries,
    // position 2 comes here.
    if (id.isNull())
        return Tarn::eKeyNotFound;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode);
    if (opened != Tarn::eOk)
        return opened;
    // The check guards the casts in the callers: an object of a foreign class is closed here
    // instead of being returned as null while still open.
    if (!object->isKindOf(base)) {
        (void)object->close();
        return Tarn::eWrongObjectType;
    }
    // A damaged drawing may hold an entry that names no owner: the dictionary that holds it is.
    if (object->ownerId().isNull()) {
        // The owner can be set just on an object open for write. One opened for read is raised for
        // this and lowered again, so the caller gets the mode it asked for. If it cannot be
        // raised, the entry is returned without an owner.
        const bool upgrade = !object->isWriteEnabled();
        if (!upgrade || object->upgradeOpen() == Tarn::eOk) {
            (void)object->setOwnerId(dictionaryId);
            if (upgrade)
                (void)object->downgradeOpen();
        }
    }
    entry = object;
    return Tarn::eOk;
}

// Erases the entry of the class; a dictionary left empty goes from the extension dictionary too.
Tarn::ErrorStatus removeEntry(KoDbObject* owner, const char16_t* key, const KoRxClass* cls)
{
    if (!owner || !cls)
        return Tarn::eInvalidInput;
    if (owner->extensionDictionary().isNull())
        return Tarn::eOk;
    KoDbDictionary* dictionary = nullptr;
    if (openSubDictionary(owner, key, false, KoDb::kForWrite, dictionary) != Tarn::eOk)
        return Tarn::eOk;
    std::vector<KoDbObjectId> ids;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    for (; walk && !walk->done(); walk->next())
        ids.push_back(walk->objectId());
    delete walk;
    KoDbObjectId found;
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool matches = object->isKindOf(cls);
        (void)object->close();
        if (matches) {
            found = id;
            break;
        }
    }
    // The entry leaves the dictionary before it is erased, so the dictionary does not go on naming
    // an erased object. If the removal fails, the object is not erased.
    Tarn::ErrorStatus status = found.isNull() ? Tarn::eOk : dictionary->remove(found);
    if (!found.isNull() && status == Tarn::eOk) {
        KoDbObject* object = nullptr;
        status = kodbOpenKoDbObject(object, found, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            status = object->erase();
            (void)object->close();
        }
    }
    // Also true when the dictionary was empty from the start, so a call that finds nothing still
    // clears away an empty dictionary. The id is read now because the pointer is not used after
    // the close.
    const bool empty = dictionary->numEntries() == 0;
    const KoDbObjectId dictionaryId = dictionary->objectId();
    if (empty)
        (void)dictionary->erase();
    (void)dictionary->close();
    if (status != Tarn::eOk || !empty)
        return status;
    KoDbDictionary* extension = nullptr;
    if (kodbOpenKoDbObject(extension, owner->extensionDictionary(), KoDb::kForWrite) != Tarn::eOk)
        return Tarn::eOk;
    const Tarn::ErrorStatus removed = extension->remove(dictionaryId);
    (void)extension->close();
    // Erasing the dictionary may already have taken its key out of the extension dictionary; a key
    // not found is then the state wanted, not an error.
    return removed == Tarn::eKeyNotFound ? Tarn::eOk : removed;
}

} // namespace

Tarn::ErrorStatus KoDbIndexFilterManager::getIndex(const KoDbBlockTableRecord* record, std::int32_t position,
                                                   KoDb::OpenMode mode, KoDbIndex*& index)
{
    KoDbObject* entry = nullptr;
    // The base class is passed along, so an entry in the index dictionary that is no index is
    // refused with eWrongObjectType. The getFilter by position does the same for filters.
    const Tarn::ErrorStatus status = openAt(record, kIndexDictionary, position, mode, KoDbIndex::desc(), entry);
    index = KoDbIndex::cast(entry);
    return status;
}

Tarn::ErrorStatus KoDbIndexFilterManager::getFilter(const KoDbBlockReference* reference, std::int32_t position,
                                                    KoDb::OpenMode mode, KoDbFilter*& filter)
{
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus status = openAt(reference, kFilterDictionary, position, mode, KoDbFilter::desc(), entry);
    filter = KoDbFilter::cast(entry);
    return status;
}

// Stands here because it needs removeEntry and the dictionary key, which are local to this file.
Tarn::ErrorStatus KoDbImpBlockTableRecord::removeIndexObject(const KoRxClass* cls)
{
    return removeEntry(blockRecord(), kIndexDictionary, cls);
}

Tarn::ErrorStatus KoDbIndexFilterManager::removeIndex(KoDbBlockTableRecord* record, const KoRxClass* cls)
{
    // Goes through the record's implementation, so the null test has to come first. removeFilter
    // needs none, as removeEntry tests its owner itself.
    return record ? record->blockImp()->removeIndexObject(cls) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbIndexFilterManager::removeFilter(KoDbBlockReference* reference, const KoRxClass* cls)
{
    return removeEntry(reference, kFilterDictionary, cls);
}
