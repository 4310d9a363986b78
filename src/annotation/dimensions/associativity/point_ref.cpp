// Point references: where a defining point of an associative dimension lies on other geometry, and how that point
// is found again after the geometry changed.

#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "annotation/dimensions/associativity/point_ref_imp.h"
#include "entities/curves/curve/grip_geometry.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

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
    const double tx = (-viewCentre.x + (w / h) * viewHeight / 2.0) * s + centre.x - w / 2.0;
    const double ty = (-viewCentre.y + viewHeight / 2.0) * s + centre.y - h / 2.0;
    return KoGeMatrix3d::translation(KoGeVector3d(tx, ty, 0.0)) * KoGeMatrix3d::scaling(s) * wcsToDcsMatrix(viewport);
}

bool KoDbPointRef::calcTransform(const KoArray<KoDbObjectId>& ids, KoGeMatrix3d& transform)
{
    transform = KoGeMatrix3d();
    for (int i = 0; i + 1 < ids.length(); ++i) {
        KoDbEntity* entity = nullptr;
        if (!ids[i].isValid() || kodbOpenKoDbObject(entity, ids[i], KoDb::kForRead) != Tarn::eOk)
            return false;
        if (const auto* reference = KoDbBlockReference::cast(entity)) {
            KoDbBlockTableRecord* block = nullptr;
            if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) != Tarn::eOk) {
                (void)entity->close();
                return false;
            }
            (void)block->close();
            transform = transform * reference->blockTransform();
        } else if (const auto* viewport = KoDbViewport::cast(entity)) {
            transform = transform * mswcsToPswcs(viewport);
        }
        (void)entity->close();
    }
    return true;
}

namespace {

// A buffer too small gives way to a larger one; when there is no memory for it, the handles stay as they were.
Tarn::ErrorStatus copyHandles(KoArray<KoDbHandle>& kept, const KoArray<KoDbHandle>& handles)
{
    if (kept.physicalLength() < handles.length() &&
        kept.setPhysicalLength(handles.length()).physicalLength() < handles.length())
        return Tarn::eOutOfMemory;
    kept = handles;
    return Tarn::eOk;
}

// The piece of a polyline vertex that the host names, when it names one.
KoDbEntity* hostVertexPiece(const KoDbEntity* vertex)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return nullptr;
    const auto piece = reinterpret_cast<KoDbHostCallback::PointRefSubentity>(
        internal->hostFunction(KoDbHostCallback::kPointRefSubentity));
    return piece ? piece(vertex->objectId()) : nullptr;
}

// An arc segment runs backwards in its polyline when the segment's bulge is negative: the arc itself always turns
// anticlockwise about its normal.
bool runsBackwards(const KoDbEntity* owner, std::int64_t subentIndex)
{
    if (const auto* polyline = KoDbPolyline::cast(owner)) {
        const std::int64_t vertex = subentIndex - 1;
        double bulge = 0.0;
        return vertex >= 0 && vertex < static_cast<std::int64_t>(polyline->numVerts()) &&
               polyline->getBulgeAt(static_cast<unsigned int>(vertex), bulge) == Tarn::eOk && bulge < 0.0;
    }
    if (const auto* vertex = KoDb2dVertex::cast(owner))
        return vertex->bulge() < 0.0;
    return false;
}

// The entity of a path, as subentPtr gives it; status tells a path whose entity could not be had for want of memory
// from one that names nothing to measure.
KoDbEntity* openSubent(const KoDbFullSubentPath& path, bool& isNew, bool& arcReversed, bool& isArc,
                       Tarn::ErrorStatus& status)
{
    isNew = false;
    arcReversed = false;
    isArc = false;
    status = Tarn::eInvalidInput;
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    // An entity whose database is gone has nothing left to open.
    if (ids.isEmpty() || !ids[ids.length() - 1].isValid())
        return nullptr;
    KoDbEntity* opened = nullptr;
    if (const Tarn::ErrorStatus open = kodbOpenKoDbObject(opened, ids[ids.length() - 1], KoDb::kForRead);
        open != Tarn::eOk) {
        status = open == Tarn::eOutOfMemory ? open : Tarn::eInvalidInput;
        return nullptr;
    }
    isArc = KoDbArc::cast(opened) != nullptr;
    const KoDbFullSubentPath own(opened->objectId(), path.subentId());
    if (own.objectIds().isEmpty()) {
        // The path of the entity itself found no room: the whole entity would stand for its piece.
        (void)opened->close();
        isArc = false;
        status = Tarn::eOutOfMemory;
        return nullptr;
    }
    KoDbEntity* piece = opened->subentPtr(own);
    if (!piece && (KoDb2dVertex::cast(opened) || KoDb3dPolylineVertex::cast(opened)))
        piece = hostVertexPiece(opened);
    if (piece && KoDbArc::cast(piece))
        arcReversed = runsBackwards(opened, path.subentId().index());
    KoDbEntity* result = piece ? piece : opened;
    isNew = piece != nullptr;
    if (ids.length() > 1) {
        KoGeMatrix3d transform;
        if (!KoDbPointRef::calcTransform(ids, transform)) {
            if (isNew)
                delete result;
            (void)opened->close();
            isNew = false;
            return nullptr;
        }
        if (!isNew) {
            result = KoDbEntity::cast(opened->clone());
            isNew = true;
        }
        const Tarn::ErrorStatus moved = result ? result->transformBy(transform) : Tarn::eInvalidInput;
        if (moved != Tarn::eOk) {
            delete result;
            (void)opened->close();
            isNew = false;
            if (moved == Tarn::eOutOfMemory)
                status = moved;
            return nullptr;
        }
    }
    if (isNew)
        (void)opened->close();
    status = Tarn::eOk;
    return result;
}

} // namespace

KoDbEntity* KoDbPointRef::subentPtr(const KoDbFullSubentPath& path, bool& isNew, bool& arcReversed, bool& isArc)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    return openSubent(path, isNew, arcReversed, isArc, status);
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

KoDbOsnapPointRef::KoDbOsnapPointRef(OsnapType type, const KoDbFullSubentPath* mainPath,
                                     const KoDbFullSubentPath* intPath, const KoGePoint3d* pickPoint,
                                     KoDbPointRef* previous)
    : KoDbOsnapPointRef()
{
    mImp->type = type;
    // A path through a dynamic block reference is kept against the dynamic block's own definition, which outlives
    // the reference's representations.
    if (mainPath) {
        mImp->mainPath = *mainPath;
        (void)kodbiConvertDynamicBlockPath(mImp->mainPath.objectIds(), true);
    }
    if (intPath) {
        mImp->intPath = *intPath;
        (void)kodbiConvertDynamicBlockPath(mImp->intPath.objectIds(), true);
    }
    storeXrefHandles();
    if (type == kSnapEnd || type == kSnapStart)
        mImp->point.z = kEndMarker;
    // An end snap means the end nearer to the pick.
    if (type == kSnapEnd && pickPoint) {
        KoGePoint3d start;
        KoGePoint3d end;
        const KoGePoint3d origin = KoGePoint3d::kOrigin;
        const bool hasStart = evalPointGuts(kSnapStart, origin, origin, start) == Tarn::eOk;
        const bool hasEnd = evalPointGuts(kSnapEnd, origin, origin, end) == Tarn::eOk;
        if (hasStart && hasEnd && end.distanceTo(*pickPoint) > start.distanceTo(*pickPoint))
            mImp->type = kSnapStart;
    }
    if (pickPoint) {
        mImp->nearPointParam = findNearPointParam(*pickPoint);
        if (type == kSnapNone)
            mImp->point = *pickPoint;
    }
    // An ellipse keeps the parameter range it had, so that a parameter follows the ellipse when its range changes.
    double start = 0.0;
    double end = 0.0;
    if (type != kSnapNone && getEllipseParams(start, end))
        mImp->point = KoGePoint3d(start, end, kEndMarker);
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

Tarn::ErrorStatus KoDbOsnapPointRef::copyFrom(const KoRxObject* other)
{
    const auto* source = KoDbOsnapPointRef::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    *this = *source;
    // The assignment copies what memory allows: a copy that came out short, such as a clone that would name less
    // geometry than its source, is a failure.
    const KoDbImpOsnapPointRef& to = *mImp;
    const KoDbImpOsnapPointRef& from = *source->mImp;
    if (to.mainPath.objectIds().length() != from.mainPath.objectIds().length() ||
        to.intPath.objectIds().length() != from.intPath.objectIds().length() ||
        to.xrefHandles.length() != from.xrefHandles.length() ||
        to.xrefIntHandles.length() != from.xrefIntHandles.length() || (from.previous && !to.previous))
        return Tarn::eOutOfMemory;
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

// The path is taken whole or not at all: a copy that found no room leaves the path as it was.
Tarn::ErrorStatus KoDbOsnapPointRef::setIdPath(const KoDbFullSubentPath& path)
{
    return kodb::copyWholePath(path, mImp->mainPath) ? Tarn::eOk : Tarn::eOutOfMemory;
}

void KoDbOsnapPointRef::getIntIdPath(KoDbFullSubentPath& path) const
{
    path = mImp->intPath;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setIntIdPath(const KoDbFullSubentPath& path)
{
    return kodb::copyWholePath(path, mImp->intPath) ? Tarn::eOk : Tarn::eOutOfMemory;
}

double KoDbOsnapPointRef::nearPointParam() const
{
    return mImp->nearPointParam;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setNearPointParam(double param)
{
    mImp->nearPointParam = param;
    return Tarn::eOk;
}

KoGePoint3d KoDbOsnapPointRef::point() const
{
    return mImp->point;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setPoint(const KoGePoint3d& point)
{
    mImp->point = point;
    return Tarn::eOk;
}

KoDbPointRef* KoDbOsnapPointRef::lastPointRef() const
{
    return mImp->previous.get();
}

Tarn::ErrorStatus KoDbOsnapPointRef::setLastPointRef(KoDbPointRef* previous)
{
    if (!previous)
        return Tarn::eInvalidInput;
    if (previous != mImp->previous.get())
        mImp->previous.reset(previous);
    if (auto* osnap = KoDbOsnapPointRef::cast(previous))
        osnap->storeXrefHandles();
    return Tarn::eOk;
}

void KoDbOsnapPointRef::getXrefHandles(KoArray<KoDbHandle>& handles) const
{
    handles = mImp->xrefHandles;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setXrefHandles(const KoArray<KoDbHandle>& handles)
{
    return copyHandles(mImp->xrefHandles, handles);
}

void KoDbOsnapPointRef::getXrefIntHandles(KoArray<KoDbHandle>& handles) const
{
    handles = mImp->xrefIntHandles;
}

Tarn::ErrorStatus KoDbOsnapPointRef::setXrefIntHandles(const KoArray<KoDbHandle>& handles)
{
    return copyHandles(mImp->xrefIntHandles, handles);
}

bool KoDbOsnapPointRef::isMirrored() const
{
    return mImp->mirrored;
}

void KoDbOsnapPointRef::updateDueToMirror(bool mirrored)
{
    mImp->mirrored = mirrored;
}

namespace {

// The handles of the objects of a path below the external reference it passes through, none for another path.
KoArray<KoDbHandle> innerHandles(const KoArray<KoDbObjectId>& inner)
{
    KoArray<KoDbHandle> handles;
    for (int i = 0; i < inner.length(); ++i)
        handles.append(inner[i].handle());
    return handles;
}

// The entity of a path, released the way it was obtained when the guard goes.
struct Geometry
{
    explicit Geometry(const KoDbFullSubentPath& path) { entity = openSubent(path, isNew, arcReversed, isArc, status); }
    ~Geometry()
    {
        if (!entity)
            return;
        if (isNew)
            delete entity;
        else
            (void)entity->close();
    }
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    KoDbEntity* entity = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    bool isNew = false;
    bool arcReversed = false;
    bool isArc = false;
};

// A line keeps its parameter as a share of its length.
double lineLength(const KoDbEntity* entity)
{
    const auto* line = KoDbLine::cast(entity);
    return line ? line->startPoint().distanceTo(line->endPoint()) : 0.0;
}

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
    if (ids.isEmpty() || !ids[ids.length() - 1].isValid())
        return 0;
    KoDbPolyline* polyline = nullptr;
    if (kodbOpenKoDbObject(polyline, ids[ids.length() - 1], KoDb::kForRead) != Tarn::eOk)
        return 0;
    int turn = 0;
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
    // A crossing on an elliptical arc may lie beyond its ends, so its parameter is taken on the whole ellipse.
    const auto* ellipse = KoDbEllipse::cast(curve);
    if (ellipse && isCrossing(mImp->type)) {
        const KoDbEllipse whole(ellipse->center(), ellipse->normal(), ellipse->majorAxis(), ellipse->radiusRatio(), 0.0,
                                2.0 * std::numbers::pi);
        KoGePoint3d onCurve = seen;
        (void)whole.getClosestPointTo(seen, onCurve);
        return whole.getParamAtPoint(onCurve, param) == Tarn::eOk ? param : 0.0;
    }
    KoGePoint3d onCurve = seen;
    (void)curve->getClosestPointTo(seen, onCurve);
    if (curve->getParamAtPoint(onCurve, param) != Tarn::eOk)
        return 0.0;
    const double length = lineLength(curve);
    return KoDbLine::cast(curve) && length > 0.0 ? param / length : param;
}

KoGePoint3d KoDbOsnapPointRef::nearPoint()
{
    KoGePoint3d point;
    const KoGePoint3d origin = KoGePoint3d::kOrigin;
    return evalPointGuts(kSnapNearest, origin, origin, point) == Tarn::eOk ? point : mImp->point;
}

bool KoDbOsnapPointRef::isTransSpatial(bool mainPath) const
{
    const KoArray<KoDbObjectId>& ids = (mainPath ? mImp->mainPath : mImp->intPath).objectIds();
    // A path may name objects of a drawing that is gone; such an id is not followed.
    if (ids.isEmpty() || !ids[0].isValid())
        return false;
    KoDbViewport* viewport = nullptr;
    if (kodbOpenKoDbObject(viewport, ids[0], KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)viewport->close();
    return ids.length() > 1 || (mImp->type == kSnapNone && ids.length() == 1);
}

bool KoDbOsnapPointRef::isXrefObj(KoArray<KoDbObjectId>& outer, KoArray<KoDbObjectId>& inner, bool mainPath) const
{
    const KoArray<KoDbObjectId>& ids = (mainPath ? mImp->mainPath : mImp->intPath).objectIds();
    const int at = isTransSpatial(mainPath) ? 1 : 0;
    if (at >= ids.length() || !ids[at].isValid())
        return false;
    KoDbBlockReference* reference = nullptr;
    if (kodbOpenKoDbObject(reference, ids[at], KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbBlockTableRecord* block = nullptr;
    const bool external = kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk &&
                          block->isFromExternalReference();
    if (block)
        (void)block->close();
    (void)reference->close();
    if (!external)
        return false;
    outer.setLogicalLength(0);
    inner.setLogicalLength(0);
    for (int i = 0; i <= at; ++i)
        outer.append(ids[i]);
    for (int i = at + 1; i < ids.length(); ++i)
        inner.append(ids[i]);
    return true;
}

void KoDbOsnapPointRef::storeXrefHandles()
{
    KoArray<KoDbObjectId> outer;
    KoArray<KoDbObjectId> inner;
    if (isXrefObj(outer, inner, true))
        mImp->xrefHandles = innerHandles(inner);
    if (isXrefObj(outer, inner, false))
        mImp->xrefIntHandles = innerHandles(inner);
}

Tarn::ErrorStatus KoDbOsnapPointRef::evalPoint(KoGePoint3d& point)
{
    if (mImp->type == kSnapNone && !isTransSpatial(true)) {
        point = mImp->point;
        return Tarn::eOk;
    }
    // Only the snaps that choose among candidates, or find a crossing, take the point picked on the curve.
    const OsnapType type = mImp->type;
    const bool picks = type == kSnapIntersection || type == kSnapApparentIntersection || type == kSnapPerpendicular ||
                       type == kSnapTangent;
    const KoGePoint3d pick = picks ? nearPoint() : KoGePoint3d::kOrigin;
    KoGePoint3d last = KoGePoint3d::kOrigin;
    if (KoDbPointRef* previous = mImp->previous.get())
        (void)previous->evalPoint(last);
    return evalPointGuts(type, pick, last, point);
}

namespace {

// The point of a text that an insertion snap finds: where the text starts when it is left-aligned on its baseline
// (left, aligned or fitted), else the point it is aligned at.
KoGePoint3d insertionPoint(const KoDbText& text)
{
    const KoDb::TextHorzMode horizontal = text.horizontalMode();
    const bool fromPosition =
        (horizontal == KoDb::kTextLeft || horizontal == KoDb::kTextAlign || horizontal == KoDb::kTextFit) &&
        text.verticalMode() == KoDb::kTextBase;
    return fromPosition ? text.position() : text.alignmentPoint();
}

// The point that a snap of the type finds on the opened geometry. Only the mirror swap of an arc's ends and the
// reset of a near-zero parameter change the reference.
Tarn::ErrorStatus evalOnGeometry(KoDbOsnapPointRef& ref, KoDbImpOsnapPointRef& r, KoDbPointRef::OsnapType type,
                                 const Geometry& geometry, const KoGePoint3d& pick, const KoGePoint3d& last,
                                 KoGePoint3d& point)
{
    const auto* curve = KoDbCurve::cast(geometry.entity);
    const bool isPiece = geometry.isNew && KoDbArc::cast(geometry.entity) && !geometry.isArc;
    // A mirrored arc runs the other way: its end becomes its start, and the reference keeps the swap.
    if (geometry.isArc && r.mirrored && (type == KoDbPointRef::kSnapEnd || type == KoDbPointRef::kSnapStart)) {
        type = type == KoDbPointRef::kSnapEnd ? KoDbPointRef::kSnapStart : KoDbPointRef::kSnapEnd;
        r.type = type;
        r.mirrored = false;
    }
    // A reference made before the end was marked took the ends of a polyline's arc by the segment's turn.
    const bool olderRule = (type == KoDbPointRef::kSnapEnd || type == KoDbPointRef::kSnapStart) &&
                           !hasEndMarker(r.point) && isPiece && !r.mirrored;
    switch (type) {
    case KoDbPointRef::kSnapNone: {
        // A point picked in a viewport is kept in model space and shown where the viewport puts it on the sheet.
        point = r.point;
        if (!ref.isTransSpatial(true))
            return Tarn::eOk;
        KoDbViewport* viewport = nullptr;
        if (kodbOpenKoDbObject(viewport, r.mainPath.objectIds()[0], KoDb::kForRead) == Tarn::eOk) {
            point.transformBy(KoDbPointRef::mswcsToPswcs(viewport));
            (void)viewport->close();
        }
        return Tarn::eOk;
    }
    case KoDbPointRef::kSnapEnd:
    case KoDbPointRef::kSnapStart: {
        if (!curve)
            return Tarn::eInvalidInput;
        if (type == KoDbPointRef::kSnapEnd && KoDbRay::cast(curve))
            return curve->getStartPoint(point);
        bool swapped = geometry.arcReversed;
        if (swapped && olderRule && segmentTurn(r.mainPath) == (type == KoDbPointRef::kSnapEnd ? 2 : 1))
            swapped = false;
        const bool start = (type == KoDbPointRef::kSnapStart) != swapped;
        return start ? curve->getStartPoint(point) : curve->getEndPoint(point);
    }
    case KoDbPointRef::kSnapQuadrant:
    case KoDbPointRef::kSnapNearest: {
        if (!curve)
            return Tarn::eInvalidInput;
        double param = r.nearPointParam;
        if (type == KoDbPointRef::kSnapNearest && KoDbLine::cast(curve)) {
            if (std::fabs(r.nearPointParam) < 1e-6)
                r.nearPointParam = 0.0;
            param = r.nearPointParam * lineLength(curve);
            if (std::fabs(param) < 1e-6)
                param = 0.0;
        } else if (const auto* ellipse = KoDbEllipse::cast(curve); ellipse && hasEndMarker(r.point)) {
            double start = 0.0;
            double end = 0.0;
            if (ellipse->getStartParam(start) == Tarn::eOk && ellipse->getEndParam(end) == Tarn::eOk) {
                const double wasStart = r.point.x;
                const double wasEnd = r.point.y;
                param = wasStart == wasEnd
                            ? start + param - wasStart
                            : start + (end - start) * std::fabs(param - wasStart) / std::fabs(wasEnd - wasStart);
            }
        }
        return curve->getPointAtParam(param, point);
    }
    case KoDbPointRef::kSnapIntersection:
    case KoDbPointRef::kSnapApparentIntersection: {
        const Geometry other(r.intPath);
        if (!other.entity)
            return other.status == Tarn::eOutOfMemory ? other.status : Tarn::eInvalidInput;
        const KoDb::Intersect mode = shareAnEnd(r.mainPath, r.intPath, geometry.entity, other.entity)
                                         ? KoDb::kOnBothOperands
                                         : KoDb::kExtendBoth;
        KoGePoint3dArray crossings;
        const Tarn::ErrorStatus status =
            KoDbOsnapPointRef::getIntPoints(geometry.entity, other.entity, mode, crossings, 0, 0);
        if (status != Tarn::eOk)
            return status;
        if (crossings.isEmpty())
            return Tarn::eInvalidInput;
        point = nearestTo(crossings, pick);
        return Tarn::eOk;
    }
    case KoDbPointRef::kSnapMid:
    case KoDbPointRef::kSnapCenter:
    case KoDbPointRef::kSnapNode:
    case KoDbPointRef::kSnapInsertion:
    case KoDbPointRef::kSnapPerpendicular:
    case KoDbPointRef::kSnapTangent: {
        if (const auto* text = KoDbText::cast(geometry.entity); text && type == KoDbPointRef::kSnapInsertion) {
            point = insertionPoint(*text);
            return Tarn::eOk;
        }
        KoGePoint3dArray snaps;
        KoArray<std::int32_t> ids;
        const Tarn::ErrorStatus status = geometry.entity->getOsnapPoints(type, r.mainPath.subentId().index(), pick,
                                                                         last, KoGeMatrix3d(), snaps, ids);
        if (status != Tarn::eOk)
            return status;
        if (snaps.isEmpty())
            return Tarn::eInvalidInput;
        if (const auto* text = KoDbMText::cast(geometry.entity); text && type == KoDbPointRef::kSnapNode)
            return mtextNode(*text, r.mainPath.subentId().index(), snaps, point);
        point = type == KoDbPointRef::kSnapPerpendicular || type == KoDbPointRef::kSnapTangent ? nearestTo(snaps, pick)
                                                                                               : snaps[0];
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

} // namespace

Tarn::ErrorStatus KoDbOsnapPointRef::evalPointGuts(OsnapType type, const KoGePoint3d& pick, const KoGePoint3d& last,
                                                   KoGePoint3d& point)
{
    // Each path through a dynamic block reference is taken to the reference's current representation while the
    // geometry is measured, and put back afterwards from the copies kept. A copy that came out short, for want of
    // memory, would put back less than the reference held: the paths are then left alone and the evaluation fails.
    struct ShownPaths
    {
        explicit ShownPaths(KoDbImpOsnapPointRef& imp) : imp(imp), main(imp.mainPath), intersecting(imp.intPath)
        {
            whole = main.objectIds().length() == imp.mainPath.objectIds().length() &&
                    intersecting.objectIds().length() == imp.intPath.objectIds().length();
            if (!whole)
                return;
            (void)kodbiConvertDynamicBlockPath(imp.mainPath.objectIds(), false);
            (void)kodbiConvertDynamicBlockPath(imp.intPath.objectIds(), false);
        }
        ~ShownPaths()
        {
            if (!whole)
                return;
            imp.mainPath = main;
            imp.intPath = intersecting;
        }
        KoDbImpOsnapPointRef& imp;
        const KoDbFullSubentPath main;
        const KoDbFullSubentPath intersecting;
        bool whole = false;
    } shown(*mImp);
    if (!shown.whole)
        return Tarn::eOutOfMemory;
    const Geometry geometry(mImp->mainPath);
    if (!geometry.entity) {
        if (geometry.status == Tarn::eOutOfMemory)
            return geometry.status;
        if (type != kSnapNone)
            return Tarn::eInvalidInput;
        point = mImp->point;
        return Tarn::eOk;
    }
    // Of a block reference only its insertion point is a point of its own.
    if (KoDbBlockReference::cast(geometry.entity) && type != kSnapInsertion)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = evalOnGeometry(*this, *mImp, type, geometry, pick, last, point);
    if (status == Tarn::eOk && isTransSpatial(true))
        point.z = 0.0;
    return status;
}

namespace {

// The path of a list when its entity's id is set.
// Appends a path that names an object; false when the list, or the copy of the path's ids, found no room.
bool appendNamed(KoArray<KoDbFullSubentPath>& paths, const KoDbFullSubentPath& path)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.isEmpty() || ids[ids.length() - 1].isNull())
        return true;
    if (paths.append(path) < 0)
        return false;
    if (paths.last().objectIds().length() != ids.length()) {
        paths.removeLast();
        return false;
    }
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbOsnapPointRef::getEntities(KoArray<KoDbFullSubentPath>& paths, bool includePrevious) const
{
    if (!appendNamed(paths, mImp->mainPath) || !appendNamed(paths, mImp->intPath))
        return Tarn::eOutOfMemory;
    if (includePrevious && mImp->previous)
        return mImp->previous->getEntities(paths, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::geometryErased(const KoDbOsnapPointRef& ref, bool& erased)
{
    erased = false;
    KoArray<KoDbFullSubentPath> paths;
    if (const Tarn::ErrorStatus listed = ref.getEntities(paths, true); listed != Tarn::eOk)
        return listed;
    if (paths.isEmpty() || (isCrossing(ref.osnapType()) && paths.length() < 2)) {
        erased = true;
        return Tarn::eOk;
    }
    for (int i = 0; i < paths.length(); ++i) {
        const KoArray<KoDbObjectId>& ids = paths[i].objectIds();
        for (int j = 0; j < ids.length(); ++j)
            if (!ids[j].isValid() || ids[j].isErased()) {
                erased = true;
                return Tarn::eOk;
            }
    }
    return Tarn::eOk;
}

bool KoDbOsnapPointRef::isGeomErased() const
{
    // Paths that cannot be listed for want of memory do not tell the geometry gone: the reference is kept.
    bool erased = false;
    (void)kodb::geometryErased(*this, erased);
    return erased;
}

Tarn::ErrorStatus KoDbOsnapPointRef::updateSubentPathGuts(KoDbFullSubentPath& path, const KoDbIdMapping& idMap)
{
    Tarn::ErrorStatus answer = Tarn::eOk;
    KoArray<KoDbObjectId>& ids = path.objectIds();
    for (int i = 0; i < ids.length(); ++i) {
        KoDbIdPair pair(ids[i], KoDbObjectId(), false, false, false);
        if (!idMap.compute(pair))
            continue;
        ids[i] = pair.value();
        if (pair.value().isNull())
            answer = Tarn::eNullObjectId;
        else if (pair.value().isErased())
            answer = Tarn::eWasErased;
    }
    return answer;
}

Tarn::ErrorStatus KoDbOsnapPointRef::updateSubentPath(const KoDbIdMapping& idMap)
{
    const Tarn::ErrorStatus intersection = updateSubentPathGuts(mImp->intPath, idMap);
    const Tarn::ErrorStatus main = updateSubentPathGuts(mImp->mainPath, idMap);
    return intersection != Tarn::eOk ? intersection : main;
}

namespace {

// The entity of a block reference's block that carries the handle; null when none does.
KoDbObjectId entityOfHandle(const KoDbObjectId& referenceId, const KoDbHandle& handle)
{
    KoDbBlockReference* reference = nullptr;
    if (!referenceId.isValid() || kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead) != Tarn::eOk)
        return {};
    const KoDbObjectId blockId = reference->blockTableRecord();
    (void)reference->close();
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return {};
    KoDbBlockTableRecordIterator* raw = nullptr;
    KoDbObjectId found;
    if (block->newIterator(raw) == Tarn::eOk) {
        const std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        for (; !iterator->done() && found.isNull(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getEntityId(id) == Tarn::eOk && id.handle() == handle)
                found = id;
        }
    }
    (void)block->close();
    return found;
}

// Rebuilds a path below its external reference from the handles of its inner objects; false when one is gone.
bool rebindByHandles(KoDbFullSubentPath& path, const KoArray<KoDbObjectId>& outer, const KoArray<KoDbHandle>& handles)
{
    KoArray<KoDbObjectId> ids = outer;
    KoDbObjectId current = outer[outer.length() - 1];
    for (int i = 0; i < handles.length(); ++i) {
        current = entityOfHandle(current, handles[i]);
        if (current.isNull())
            return false;
        ids.append(current);
    }
    path = KoDbFullSubentPath(ids, path.subentId());
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbOsnapPointRef::updateXrefSubentPath()
{
    for (const bool main : {true, false}) {
        KoArray<KoDbObjectId> outer;
        KoArray<KoDbObjectId> inner;
        const KoArray<KoDbHandle>& handles = main ? mImp->xrefHandles : mImp->xrefIntHandles;
        const int viewports = isTransSpatial(main) ? 1 : 0;
        if (!isXrefObj(outer, inner, main) || handles.isEmpty() || outer.length() <= viewports)
            continue;
        KoDbFullSubentPath& path = main ? mImp->mainPath : mImp->intPath;
        if (!rebindByHandles(path, outer, handles))
            path = KoDbFullSubentPath();
    }
    if (KoDbPointRef* previous = mImp->previous.get())
        (void)previous->updateXrefSubentPath();
    return Tarn::eOk;
}
