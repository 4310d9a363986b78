// Point references: where a defining point of an associative dimension lies on other geometry, and how that point
// is found again after the geometry changed.

#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/point_ref_imp.h"
#include "entities/curves/curve/grip_geometry.h"

#include <cmath>
#include <limits>

// A point reference stores an object snap as a path of object ids, a snap type, a curve parameter
// and a stored point, and works out the point anew from the geometry's present state. The
// constructor fills these in from a pick, and evalPoint later reads them back through
// evalPointGuts, which branches on the snap type. Both reach the geometry through subentPtr, which
// opens the last id of the path and brings it through the block references and viewports before
// it. The parameter and the stored point change meaning with the snap type and the curve, so the
// writing and the reading side must change together.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbPointRef, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbOsnapPointRef, KoDbPointRef, .drawingVersion = KoDb::kZsf2004, .maintenanceVersion = 12,
                         .proxyFlags = 0, .ztxName = u"OSNAPPOINTREF", .appName = u"Plexibase Classes")

KoDbPointRef::~KoDbPointRef() = default;

// Opening the geometry

KoGeMatrix3d KoDbPointRef::wcsToDcsMatrix(const KoDbViewport* viewport)
{
    KoGeMatrix3d matrix = KoGeMatrix3d::worldToPlane(viewport->viewDirection());
    if (viewport->twistAngle() != 0.0)
        matrix = KoGeMatrix3d::rotation(viewport->twistAngle(), KoGeVector3d::kZAxis) * matrix;
    // The target is carried through the view rotation and twist first, because the translation is
    // applied after them. The result puts the view target at the origin of display coordinates.
    KoGePoint3d target = viewport->viewTarget();
    target.transformBy(matrix);
    if (target != KoGePoint3d::kOrigin)
        matrix = KoGeMatrix3d::translation(KoGePoint3d::kOrigin - target) * matrix;
    return matrix;
}

KoGeMatrix3d KoDbPointRef::mswcsToPswcs(const KoDbViewport* viewport)
{
    const double h = viewport->height();
    const double w = viewport->width();
    const double viewHeight = viewport->viewHeight();
    const KoGePoint3d centre = viewport->centerPoint();
    const KoGePoint2d viewCentre = viewport->viewCenter();
    // The view's centre lands on the window's centre, the view's height filling the window's height.
    const double s = h / viewHeight;
    // The terms with w cancel, so tx equals centre.x - viewCentre.x * s. With h = 100, w = 200, a
    // view height of 50, a view centre x of 10 and a window centre x of 300, s is 2 and tx is (-10
    // + 100) * 2 + 300 - 200 / 2 = 380 - 100 = 280; the view centre then lands on 10 * 2 + 280 =
    // 300.
    const double tx = (-viewCentre.x + (w / h) * viewHeight / 2.0) * s + centre.x - w / 2.0;
    const double ty = (-viewCentre.y + viewHeight / 2.0) * s + centre.y - h / 2.0;
    return KoGeMatrix3d::translation(KoGeVector3d(tx, ty, 0.0)) * KoGeMatrix3d::scaling(s) * wcsToDcsMatrix(viewport);
}

// The ids run from the outermost container to the entity itself, and the last one is left out
// because it is the geometry to be transformed. An empty path or one with a single id gives the
// identity. On false the transform may hold only part of the chain and must not be used.
bool KoDbPointRef::calcTransform(const KoArray<KoDbObjectId>& ids, KoGeMatrix3d& transform)
{
    transform = KoGeMatrix3d();
    for (int i = 0; i + 1 < ids.length(); ++i) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, ids[i], KoDb::kForRead) != Tarn::eOk)
            return false;
        if (const auto* reference = KoDbBlockReference::cast(entity)) {
            // The definition is opened only to learn whether it can be; a reference whose
            // definition cannot be opened fails the whole path.
            KoDbBlockTableRecord* block = nullptr;
            if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) != Tarn::eOk) {
                (void)entity->close();
                return false;
            }
            (void)block->close();
            // Multiplying on the right makes the innermost container act first on a point: for a
            // viewport followed by a block reference, the block transform is applied before the
            // viewport's mapping to the sheet.
            transform = transform * reference->blockTransform();
        } else if (const auto* viewport = KoDbViewport::cast(entity)) {
            transform = transform * mswcsToPswcs(viewport);
        }
        (void)entity->close();
    }
    return true;
}

// The result is either a new object the caller deletes (isNew true) or the database entity itself,
// still open for read, which the caller closes. Callers test the pointer before isNew, since isNew
// can still be true beside a null result.
KoDbEntity* KoDbPointRef::subentPtr(const KoDbFullSubentPath& path, bool& isNew, bool& arcReversed, bool& isArc)
{
    isNew = false;
    arcReversed = false;
    isArc = false;
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    // An entity whose database is gone has nothing left to open.
    if (ids.isEmpty() || !ids[ids.length() - 1].isValid())
        return nullptr;
    KoDbEntity* opened = nullptr;
    if (kodbOpenKoDbObject(opened, ids[ids.length() - 1], KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    KoDbEntity* result = opened;
    // When the entity yields no object for the subentity, the whole entity is used in its place
    // and isNew stays false.
    if (path.subentId().type() != KoDb::kSubentNone) {
        if (KoDbEntity* piece = opened->subentPtr(KoDbFullSubentPath(opened->objectId(), path.subentId()))) {
            result = piece;
            isNew = true;
        }
    }
    // The exact class name is compared, so an object of a class derived from KoDbArc does not
    // count as an arc here.
    isArc = result->isA()->name() == std::u16string_view(u"KoDbArc");
    if (ids.length() > 1) {
        KoGeMatrix3d transform;
        if (!calcTransform(ids, transform)) {
            if (isNew)
                delete result;
            (void)opened->close();
            return nullptr;
        }
        if (!isNew) {
            // The entity is open for read only and belongs to the drawing, so the transform goes
            // onto a clone. A piece made by the entity's own subentPtr is already separate and is
            // transformed directly.
            result = KoDbEntity::cast(opened->clone());
            isNew = result != nullptr;
        }
        if (result && result->transformBy(transform) != Tarn::eOk) {
            delete result;
            result = nullptr;
            isNew = false;
        }
    }
    if (isNew)
        (void)opened->close();
    return result;
}

// The object-snap reference

KoDbOsnapPointRef::KoDbOsnapPointRef() : mImp(new KoDbImpOsnapPointRef) {}

KoDbOsnapPointRef::KoDbOsnapPointRef(const KoGePoint3d& point) : KoDbOsnapPointRef()
{
    mImp->point = point;
}

KoDbOsnapPointRef::KoDbOsnapPointRef(const KoDbOsnapPointRef& other) : KoDbOsnapPointRef()
{
    *this = other;
}

// The order of the steps matters: type and paths come first because getEllipseParams, evalPoint
// and findNearPointParam read them from mImp. The reference takes ownership of previous.
KoDbOsnapPointRef::KoDbOsnapPointRef(OsnapType type, const KoDbFullSubentPath* mainPath,
                                     const KoDbFullSubentPath* intPath, const KoGePoint3d* pickPoint,
                                     KoDbPointRef* previous)
    : KoDbOsnapPointRef()
{
    mImp->type = type;
    if (mainPath)
        mImp->mainPath = *mainPath;
    if (intPath)
        mImp->intPath = *intPath;
    // TODO(parametric/dynblocks): a path through a dynamic block reference is stored mapped from the reference's
    // current representation back to the dynamic block's own definition.
    // TODO(operations/xrefs): a path that lies inside an external reference appends the handles of its inner
    // objects to the xref handles (the xref intersection handles for the intersection path).
    if (type == kSnapEnd || type == kSnapStart)
        mImp->point.z = kEndMarker;
    // An ellipse keeps the parameter range it had, so that a parameter follows the ellipse when its range changes.
    double start = 0.0;
    double end = 0.0;
    // For an ellipse the stored point is no position: x and y hold the start and end parameters
    // and z the marker. kSnapNone is left out because its stored point is the picked point itself.
    if (type != kSnapNone && getEllipseParams(start, end))
        mImp->point = KoGePoint3d(start, end, kEndMarker);
    // An end snap means the end nearer to the pick.
    if (type == kSnapEnd && pickPoint) {
        KoGePoint3d start;
        KoGePoint3d end;
        // The type is switched so that evalPoint yields each end in turn, and it stays kSnapEnd
        // unless the start proves strictly nearer. On a line from x = 0 to x = 10 with a pick at x
        // = 2, the distances are 2 and 8, so the type becomes kSnapStart. If either end cannot be
        // evaluated, or both are equally far, the end is kept.
        mImp->type = kSnapStart;
        const bool hasStart = evalPoint(start) == Tarn::eOk;
        mImp->type = kSnapEnd;
        const bool hasEnd = evalPoint(end) == Tarn::eOk;
        if (hasStart && hasEnd && end.distanceTo(*pickPoint) > start.distanceTo(*pickPoint))
            mImp->type = kSnapStart;
    }
    if (pickPoint) {
        mImp->nearPointParam = findNearPointParam(*pickPoint);
        if (type == kSnapNone)
            mImp->point = *pickPoint;
    }
    if (previous)
        (void)setLastPointRef(previous);
}

KoDbOsnapPointRef::~KoDbOsnapPointRef()
{
    delete mImp;
}

// Every field travels, the handles too, and the previous reference becomes a copy of the other's, none when it has
// none.
KoDbOsnapPointRef& KoDbOsnapPointRef::operator=(const KoDbOsnapPointRef& other)
{
    if (this == &other)
        return *this;
    KoDbImpOsnapPointRef& to = *mImp;
    const KoDbImpOsnapPointRef& from = *other.mImp;
    to.type = from.type;
    to.mainPath = from.mainPath;
    to.intPath = from.intPath;
    to.nearPointParam = from.nearPointParam;
    to.point = from.point;
    to.mirrored = from.mirrored;
    to.xrefHandles = from.xrefHandles;
    to.xrefIntHandles = from.xrefIntHandles;
    to.previous.reset(from.previous ? KoDbPointRef::cast(from.previous->clone()) : nullptr);
    return *this;
}

// An object of another class is refused before anything is changed.
Tarn::ErrorStatus KoDbOsnapPointRef::copyFrom(const KoRxObject* other)
{
    const auto* source = KoDbOsnapPointRef::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    *this = *source;
    return Tarn::eOk;
}

KoDbPointRef::OsnapType KoDbOsnapPointRef::osnapType() const
{
    return mImp->type;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setOsnapType(OsnapType type)
{
    mImp->type = type;
    return Tarn::eOk;
}

void KoDbOsnapPointRef::getIdPath(KoDbFullSubentPath& path) const
{
    path = mImp->mainPath;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setIdPath(const KoDbFullSubentPath& path)
{
    mImp->mainPath = path;
    return Tarn::eOk;
}

void KoDbOsnapPointRef::getIntIdPath(KoDbFullSubentPath& path) const
{
    path = mImp->intPath;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setIntIdPath(const KoDbFullSubentPath& path)
{
    mImp->intPath = path;
    return Tarn::eOk;
}

// For a line this is a share of its length, for other curves the curve's own parameter. A pick 2
// units along a line of length 10 is kept as 0.2, so it falls on 5 when the line grows to 25.
double KoDbOsnapPointRef::nearPointParam() const
{
    return mImp->nearPointParam;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setNearPointParam(double param)
{
    mImp->nearPointParam = param;
    return Tarn::eOk;
}

// What this holds depends on the reference: the picked point for kSnapNone, the earlier parameter
// range for an ellipse, and for end snaps a marker in z. It is a position to draw at only in the
// first case; evalPoint gives the position for the others.
KoGePoint3d KoDbOsnapPointRef::point() const
{
    return mImp->point;
}

// This replaces all three coordinates, so a marker or an ellipse's parameter range kept there is
// lost unless the new point carries it.
Tarn::ErrorStatus KoDbOsnapPointRef::setPoint(const KoGePoint3d& point)
{
    mImp->point = point;
    return Tarn::eOk;
}

// The reference keeps ownership: the pointer holds only until the next setLastPointRef or
// assignment, or until this object is destroyed.
KoDbPointRef* KoDbOsnapPointRef::lastPointRef() const
{
    return mImp->previous.get();
}

Tarn::ErrorStatus KoDbOsnapPointRef::setLastPointRef(KoDbPointRef* previous)
{
    // The former reference is destroyed when another takes its place. Handing back the pointer
    // already held must change nothing, as a reset would destroy the very object being set.
    if (previous != mImp->previous.get())
        mImp->previous.reset(previous);
    return Tarn::eOk;
}

void KoDbOsnapPointRef::getXrefHandles(KoArray<KoDbHandle>& handles) const
{
    handles = mImp->xrefHandles;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setXrefHandles(const KoArray<KoDbHandle>& handles)
{
    mImp->xrefHandles = handles;
    return Tarn::eOk;
}

void KoDbOsnapPointRef::getXrefIntHandles(KoArray<KoDbHandle>& handles) const
{
    handles = mImp->xrefIntHandles;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setXrefIntHandles(const KoArray<KoDbHandle>& handles)
{
    mImp->xrefIntHandles = handles;
    return Tarn::eOk;
}

bool KoDbOsnapPointRef::isMirrored() const
{
    return mImp->mirrored;
}

// The flag is stored as given and not toggled, so calling twice with true leaves it true.
// evalPointGuts reads it to swap the ends of an arc.
void KoDbOsnapPointRef::updateDueToMirror(bool mirrored)
{
    mImp->mirrored = mirrored;
}

namespace {

// The entity of a path, released the way it was obtained when the guard goes.
struct Geometry
{
    explicit Geometry(const KoDbFullSubentPath& path)
    {
        entity = KoDbPointRef::subentPtr(path, isNew, arcReversed, isArc);
    }
    ~Geometry()
    {
        if (!entity)
            return;
        if (isNew)
            delete entity;
        else
            (void)entity->close();
    }
    // A copied guard would delete or close the same entity a second time.
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    KoDbEntity* entity = nullptr;
    bool isNew = false;
    bool arcReversed = false;
    bool isArc = false;
};

// A line keeps its parameter as a share of its length.
double lineLength(const KoDbEntity* entity)
{
    const auto* line = KoDbLine::cast(entity);
    // Zero stands for any curve that is not a line, and for a line without length. Callers take it
    // to mean that the parameter is used unscaled, which also avoids a division by zero.
    return line ? line->startPoint().distanceTo(line->endPoint()) : 0.0;
}

// The array must not be empty, so callers check that first. Among equally near points the earliest
// wins.
KoGePoint3d nearestTo(const KoGePoint3dArray& points, const KoGePoint3d& target)
{
    KoGePoint3d best = points[0];
    for (int i = 1; i < points.length(); ++i)
        if (points[i].distanceTo(target) < best.distanceTo(target))
            best = points[i];
    return best;
}

// Which way a segment of a polyline turns, for the end snaps made before they marked their end: 1 when segment k
// turns clockwise about the normal seen from the first vertex, 2 otherwise, 0 when the path names no such segment.
int segmentTurn(const KoDbFullSubentPath& path)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.isEmpty())
        return 0;
    KoDbPolyline* polyline = nullptr;
    if (kodbOpenKoDbObject(polyline, ids[ids.length() - 1], KoDb::kForRead) != Tarn::eOk)
        return 0;
    int turn = 0;
    // The path counts segments from 1, the polyline its vertices from 0. Segment 0 is left out
    // because it starts at the first vertex, where the cross product below would be zero whatever
    // its direction.
    const std::int64_t k = path.subentId().index() - 1;
    KoGePoint3d first;
    KoGePoint3d at;
    KoGePoint3d next;
    if (k >= 1 && k + 1 < static_cast<std::int64_t>(polyline->numVerts()) &&
        polyline->getPointAt(0, first) == Tarn::eOk &&
        polyline->getPointAt(static_cast<unsigned int>(k), at) == Tarn::eOk &&
        polyline->getPointAt(static_cast<unsigned int>(k + 1), next) == Tarn::eOk)
        turn = (at - first).crossProduct(next - first).dotProduct(polyline->normal()) < 0.0 ? 1 : 2;
    (void)polyline->close();
    return turn;
}

// The node of an MText that a graphics marker of 1 to 4 names among its node snaps.
Tarn::ErrorStatus mtextNode(const KoDbMText& text, std::int64_t marker, const KoGePoint3dArray& nodes,
                            KoGePoint3d& point)
{
    if (marker < 1 || marker > 4)
        return Tarn::eInvalidInput;
    const std::int64_t index = kodb::mtextCornerSnapIndex(&text, static_cast<std::int32_t>(marker));
    if (index < 0 || index >= nodes.length())
        return Tarn::eInvalidInput;
    point = nodes[static_cast<int>(index)];
    return Tarn::eOk;
}

// Two curves on the same path that share an end: their crossing is asked on the curves as they are, so that the
// shared end is found rather than where the curves would meet if extended.
bool shareAnEnd(const KoDbFullSubentPath& mainPath, const KoDbFullSubentPath& intPath, const KoDbEntity* first,
                const KoDbEntity* second)
{
    const KoArray<KoDbObjectId>& a = mainPath.objectIds();
    const KoArray<KoDbObjectId>& b = intPath.objectIds();
    if (a.length() != b.length())
        return false;
    // Only the object ids are compared and not the subentities, so two different segments of one
    // polyline pass this test.
    for (int i = 0; i < a.length(); ++i)
        if (a[i] != b[i])
            return false;
    const auto* one = KoDbCurve::cast(first);
    const auto* other = KoDbCurve::cast(second);
    KoGePoint3d ends[4];
    if (!one || !other || one->getStartPoint(ends[0]) != Tarn::eOk || one->getEndPoint(ends[1]) != Tarn::eOk ||
        other->getStartPoint(ends[2]) != Tarn::eOk || other->getEndPoint(ends[3]) != Tarn::eOk)
        return false;
    const KoGeTol within(1e-6, 1e-6);
    for (int i = 0; i < 2; ++i)
        for (int j = 2; j < 4; ++j)
            if (ends[i].isEqualTo(ends[j], within))
                return true;
    return false;
}

} // namespace

// Both outputs are written only when both parameters could be read; on false they keep the
// caller's values.
bool KoDbOsnapPointRef::getEllipseParams(double& start, double& end) const
{
    const Geometry geometry(mImp->mainPath);
    const auto* ellipse = KoDbEllipse::cast(geometry.entity);
    double first = 0.0;
    double last = 0.0;
    if (!ellipse || ellipse->getStartParam(first) != Tarn::eOk || ellipse->getEndParam(last) != Tarn::eOk)
        return false;
    start = first;
    end = last;
    return true;
}

Tarn::ErrorStatus KoDbOsnapPointRef::getIntPoints(const KoDbEntity* first, const KoDbEntity* second,
                                                  KoDb::Intersect mode, KoGePoint3dArray& points,
                                                  std::int32_t firstMarker, std::int32_t secondMarker)
{
    if (!first || !second)
        return Tarn::eInvalidInput;
    return first->intersectWith(second, mode, points, firstMarker, secondMarker);
}

double KoDbOsnapPointRef::findNearPointParam(const KoGePoint3d& point) const
{
    const Geometry geometry(mImp->mainPath);
    const auto* curve = KoDbCurve::cast(geometry.entity);
    if (!curve)
        return 0.0;
    double param = 0.0;
    if (mImp->type == kSnapCenter) {
        (void)curve->getStartParam(param);
        return param;
    }
    KoGePoint3d seen = point;
    // A point of the sheet lies over the geometry: it is carried down onto the curve as seen from above.
    if (isTransSpatial(true) && curve->getClosestPointTo(point, KoGeVector3d::kZAxis, seen, false) != Tarn::eOk)
        seen = point;
    // The second projection puts the point on the curve itself, since getParamAtPoint expects a
    // point that lies on it.
    KoGePoint3d onCurve = seen;
    (void)curve->getClosestPointTo(seen, onCurve);
    if (curve->getParamAtPoint(onCurve, param) != Tarn::eOk)
        return 0.0;
    const double length = lineLength(curve);
    return length > 0.0 ? param / length : param;
}

// This reverses findNearPointParam and gives the place evalPointGuts measures from when a snap has
// several candidates. Without a curve the stored point is returned.
KoGePoint3d KoDbOsnapPointRef::nearPoint() const
{
    const Geometry geometry(mImp->mainPath);
    const auto* curve = KoDbCurve::cast(geometry.entity);
    KoGePoint3d point = mImp->point;
    if (!curve)
        return point;
    const double length = lineLength(curve);
    double param = mImp->nearPointParam;
    if (length > 0.0)
        param *= length;
    (void)curve->getPointAtParam(param, point);
    return point;
}

bool KoDbOsnapPointRef::isTransSpatial(bool mainPath) const
{
    const KoArray<KoDbObjectId>& ids = (mainPath ? mImp->mainPath : mImp->intPath).objectIds();
    if (ids.isEmpty())
        return false;
    // Opening as a viewport fails for any other class, and that failure is the test. A path
    // holding just the viewport crosses spaces only for kSnapNone, a point picked through it; any
    // other snap then lies on the viewport's own frame.
    KoDbViewport* viewport = nullptr;
    if (kodbOpenKoDbObject(viewport, ids[0], KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)viewport->close();
    return ids.length() > 1 || mImp->type == kSnapNone;
}

Tarn::ErrorStatus KoDbOsnapPointRef::evalPoint(KoGePoint3d& point)
{
    const bool transSpatial = isTransSpatial(true);
    if (mImp->type == kSnapNone && !transSpatial) {
        point = mImp->point;
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus status = evalPointGuts(point);
    // Geometry seen through a viewport can keep a height after the mapping, but the dimension
    // point belongs on the sheet, so it is flattened.
    if (status == Tarn::eOk && transSpatial)
        point.z = 0.0;
    return status;
}

// evalPoint calls this with kSnapNone only after isTransSpatial has found a viewport at the head
// of the path, which is why the first id is read below without a check for an empty path.
Tarn::ErrorStatus KoDbOsnapPointRef::evalPointGuts(KoGePoint3d& point)
{
    const OsnapType type = mImp->type;
    if (type == kSnapNone) {
        // A point picked in a viewport is kept in model space and shown where the viewport puts it on the sheet.
        point = mImp->point;
        KoDbViewport* viewport = nullptr;
        if (kodbOpenKoDbObject(viewport, mImp->mainPath.objectIds()[0], KoDb::kForRead) == Tarn::eOk) {
            point.transformBy(mswcsToPswcs(viewport));
            (void)viewport->close();
        }
        return Tarn::eOk;
    }
    // TODO(parametric/dynblocks): each path through a dynamic block reference is mapped from the dynamic block's
    // own definition to the reference's current representation before the geometry is opened.
    const Geometry geometry(mImp->mainPath);
    if (!geometry.entity)
        return Tarn::eInvalidInput;
    const auto* curve = KoDbCurve::cast(geometry.entity);
    // A mirrored arc runs the other way, so its ends swap.
    bool swapped = geometry.isArc && (mImp->mirrored != geometry.arcReversed);
    switch (type) {
    case kSnapEnd:
    case kSnapStart: {
        if (!curve)
            return Tarn::eInvalidInput;
        // A reference made before the end was marked took the ends of a polyline's arc by the segment's turn.
        if (swapped && !hasEndMarker(mImp->point) && !mImp->mirrored && geometry.isNew &&
            segmentTurn(mImp->mainPath) == (type == kSnapEnd ? 2 : 1))
            swapped = false;
        // The comparison acts as an exclusive or: kSnapStart unswapped and kSnapEnd swapped both
        // take the start point, the other two cases the end point.
        const bool start = (type == kSnapStart) != swapped;
        return start ? curve->getStartPoint(point) : curve->getEndPoint(point);
    }
    case kSnapQuadrant:
    case kSnapNearest: {
        if (!curve)
            return Tarn::eInvalidInput;
        const double length = lineLength(curve);
        double param = length > 0.0 ? mImp->nearPointParam * length : mImp->nearPointParam;
        double start = 0.0;
        double end = 0.0;
        if (KoDbEllipse::cast(curve) && hasEndMarker(mImp->point) && getEllipseParams(start, end)) {
            const double wasStart = mImp->point.x;
            const double wasEnd = mImp->point.y;
            // The parameter keeps its relative place in the range. If the ellipse ran from 0 to 2
            // with the parameter at 0.5 and now runs from 1 to 5, the result is 1 + 4 * 0.5 / 2 =
            // 2. An earlier range of no width would divide by zero, so there only the offset from
            // the start is kept.
            param = wasStart == wasEnd
                        ? start + param - wasStart
                        : start + (end - start) * std::fabs(param - wasStart) / std::fabs(wasEnd - wasStart);
        }
        return curve->getPointAtParam(param, point);
    }
    case kSnapIntersection:
    case kSnapApparentIntersection: {
        const Geometry other(mImp->intPath);
        if (!other.entity)
            return Tarn::eInvalidInput;
        const KoDb::Intersect mode = shareAnEnd(mImp->mainPath, mImp->intPath, geometry.entity, other.entity)
                                         ? KoDb::kOnBothOperands
                                         : KoDb::kExtendBoth;
        KoGePoint3dArray crossings;
        const Tarn::ErrorStatus status = getIntPoints(geometry.entity, other.entity, mode, crossings, 0, 0);
        if (status != Tarn::eOk)
            return status;
        if (crossings.isEmpty())
            return Tarn::eInvalidInput;
        // Curves may cross more than once; the crossing nearest the place first picked on the main
        // curve is taken, so the reference stays with the same one as the geometry moves.
        point = nearestTo(crossings, nearPoint());
        return Tarn::eOk;
    }
    case kSnapMid:
    case kSnapCenter:
    case kSnapNode:
    case kSnapInsertion:
    case kSnapPerpendicular:
    case kSnapTangent: {
        KoGePoint3d last = nearPoint();
        // Perpendicular and tangent snaps depend on the point they are drawn from, which the
        // previous reference supplies; its own evaluation may in turn ask the reference before it.
        // Without one the near point serves.
        if (auto* previous = mImp->previous.get())
            (void)previous->evalPoint(last);
        KoGePoint3dArray snaps;
        KoArray<std::int32_t> ids;
        const Tarn::ErrorStatus status = geometry.entity->getOsnapPoints(type, mImp->mainPath.subentId().index(),
                                                                         nearPoint(), last, KoGeMatrix3d(), snaps, ids);
        if (status != Tarn::eOk)
            return status;
        if (snaps.isEmpty())
            return Tarn::eInvalidInput;
        // The nodes of a text are told apart by the marker kept as the subentity index, not by
        // distance, so this must come before the nearest snap is chosen.
        if (const auto* text = KoDbMText::cast(geometry.entity); text && type == kSnapNode)
            return mtextNode(*text, mImp->mainPath.subentId().index(), snaps, point);
        point = nearestTo(snaps, nearPoint());
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

// Paths are appended to what the array already holds. The intersection path counts only for the
// two intersection types, since for others it plays no part in the evaluation.
Tarn::ErrorStatus KoDbOsnapPointRef::getEntities(KoArray<KoDbFullSubentPath>& paths, bool includePrevious) const
{
    paths.append(mImp->mainPath);
    if (mImp->type == kSnapIntersection || mImp->type == kSnapApparentIntersection)
        paths.append(mImp->intPath);
    if (includePrevious && mImp->previous)
        return mImp->previous->getEntities(paths, true);
    return Tarn::eOk;
}

bool KoDbOsnapPointRef::isGeomErased() const
{
    KoArray<KoDbFullSubentPath> paths;
    (void)getEntities(paths, false);
    for (int i = 0; i < paths.length(); ++i) {
        const KoArray<KoDbObjectId>& ids = paths[i].objectIds();
        // Containers count as well as the geometry: an erased block reference or viewport on the
        // path makes the point as lost as an erased curve. An empty path has nothing erased.
        for (int j = 0; j < ids.length(); ++j)
            if (ids[j].isNull() || !ids[j].isValid() || ids[j].isErased())
                return true;
    }
    return false;
}

namespace {

// Replaces the mapped ids of one path: eWasErased or eNullObjectId for a replacement that is erased or null.
Tarn::ErrorStatus mapPath(KoDbFullSubentPath& path, const KoDbIdMapping& idMap)
{
    Tarn::ErrorStatus answer = Tarn::eOk;
    KoArray<KoDbObjectId>& ids = path.objectIds();
    for (int i = 0; i < ids.length(); ++i) {
        KoDbIdPair pair(ids[i], KoDbObjectId(), false, false, false);
        // Ids the mapping does not know stay as they are, so a reference to geometry outside the
        // copied set keeps pointing at it.
        if (!idMap.compute(pair))
            continue;
        // The replacement is stored even when it is null or erased, and the loop goes on. With
        // several such ids in a path, the status tells of the last one.
        ids[i] = pair.value();
        if (pair.value().isNull())
            answer = Tarn::eNullObjectId;
        else if (pair.value().isErased())
            answer = Tarn::eWasErased;
    }
    return answer;
}

} // namespace

Tarn::ErrorStatus KoDbOsnapPointRef::updateSubentPath(const KoDbIdMapping& idMap)
{
    // Both paths are mapped before either status is looked at, so a failure in one does not leave
    // the other with its former ids. When both fail, the intersection path's status is returned.
    const Tarn::ErrorStatus intersection = mapPath(mImp->intPath, idMap);
    const Tarn::ErrorStatus main = mapPath(mImp->mainPath, idMap);
    return intersection != Tarn::eOk ? intersection : main;
}
