// The 2D polyline: construction, its values, its vertex list and the walk over it.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/entities/thickness_accessors.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/polylines/lightweight/messages.h"
#include "entities/polylines/old_style/complex_properties.h"
#include "entities/polylines/old_style/messages.h"
#include "entities/polylines/old_style/polyline2d_imp.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

// Implements a planar polyline whose vertices are entities of their own in a list kept by the
// header. Public methods check their arguments, call assertWriteEnabled before a change and pass
// the work to the implementation object, which holds the flags, widths, elevation and list. That
// list has two forms, and most code that touches it branches on them: outside a database it holds
// vertices by pointer, inside one it gives ids that must be opened and closed. Vertices lie in the
// plane of the normal at the header's elevation. A vertex added to a spline-fit polyline in a
// database causes a new fit.
KORX_CONS_DEFINE_MEMBERS(KoDb2dPolyline, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"POLYLINE",
                         .appName = u"Plexibase Classes")

namespace kodb::polylines {

// Visits the entries in order, or in reverse with backward, until visit returns false. Outside a
// database the entity comes with a null id; inside, it is opened in the given mode and closed
// after the visit, so visit must not close it or keep the pointer. An early stop still returns
// eOk, so a visitor that fails has to carry its status out itself, as copyFrom does.
Tarn::ErrorStatus forEachVertex(const KoDbImpComplexHeader& header, KoDb::OpenMode mode,
                                const std::function<bool(KoDbEntity& vertex, KoDbObjectId id)>& visit, bool backward)
{
    KoDbSpace& list = const_cast<KoDbImpComplexHeader&>(header).subEntities();
    KoDbSpaceIterator walk;
    if (!list.isInDatabase()) {
        (void)walk.setSpace(&list, backward, true, 0);
        for (KoDbEntity* entity = walk.getEntry(); entity; entity = walk.nextEntry(backward))
            if (!visit(*entity, KoDbObjectId::kNull))
                break;
        return Tarn::eOk;
    }
    (void)walk.setSpace(&list, backward, true, kodb::space::kSkipErasedMask);
    for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(backward, true, kodb::space::kSkipErasedMask)) {
        KoDbEntity* entity = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(entity, stub, mode);
        if (opened != Tarn::eOk)
            return opened;
        const bool more = visit(*entity, stub);
        // The vertex is closed before the answer is looked at, so the one that stops the walk does
        // not stay open.
        if (const Tarn::ErrorStatus closed = entity->close(); closed != Tarn::eOk)
            KODB_FATAL(closed);
        if (!more)
            break;
    }
    return Tarn::eOk;
}

void transformSequenceEndXData(KoDbImpComplexHeader& header, const KoGeMatrix3d& transform)
{
    KoDbSequenceEnd* end = nullptr;
    // A header with no sequence end, or one that cannot be opened, is passed over without an
    // error.
    if (header.openSequenceEnd(end, KoDb::kForWrite) != Tarn::eOk || !end)
        return;
    (void)end->xDataTransformBy(transform);
    if (const Tarn::ErrorStatus closed = end->close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
}

// The elevation is measured along the normal, so it is set as z before the transform: with the
// normal on +Z and elevation 5, (1, 2) becomes (1, 2, 5).
KoGePoint3d Path2d::toWorld(const KoGePoint2d& point) const
{
    KoGePoint3d world(point.x, point.y, elevation);
    world.transformBy(KoGeMatrix3d::planeToWorld(normal));
    return world;
}

// A direction gets z 0, since the elevation would tilt it out of the plane.
KoGeVector3d Path2d::toWorld(const KoGeVector2d& vector) const
{
    KoGeVector3d world(vector.x, vector.y, 0.0);
    world.transformBy(KoGeMatrix3d::planeToWorld(normal));
    return world;
}

// Drops the height above the plane, so going back with toWorld returns the same point only if it
// lay at the elevation.
KoGePoint2d Path2d::toPlane(const KoGePoint3d& point) const
{
    KoGePoint3d inPlane = point;
    inPlane.transformBy(KoGeMatrix3d::worldToPlane(normal));
    return {inPlane.x, inPlane.y};
}

// Picks one of four messages by the kind of polyline and the count; a count other than 1 takes the
// wording for two.
void reportAddedVertices(const KoDbObject& polyline, int added, bool threeD)
{
    KoDbHandle handle;
    polyline.getKoDbHandle(handle);
    char16_t text[KoDbHandle::kTextCapacity];
    handle.getIntoAsciiBuffer(text);
    const kodb::MessageId message = threeD
                                        ? (added == 1 ? kodb::msg::poly3dAddedVertex : kodb::msg::poly3dAddedVertices)
                                        : (added == 1 ? kodb::msg::plineAddedVertex : kodb::msg::plineAddedVertices);
    (void)aprintf(kodb::messageText(message), text);
}

} // namespace kodb::polylines

// The implementation

KoDbImp2dPolyline::KoDbImp2dPolyline(KoDb2dPolyline* polyline) : KoDbImpComplexHeader(polyline), mVertices(polyline) {}

// The held entities go in the destructor body, while mVertices still exists; the members are
// destroyed after it.
KoDbImp2dPolyline::~KoDbImp2dPolyline()
{
    deleteHeldSubEntities(mVertices);
}

// The base class closes first, and the polyline's own processing follows only if that worked. Its
// result is dropped, so it cannot fail the close.
Tarn::ErrorStatus KoDbImp2dPolyline::closeHook()
{
    const Tarn::ErrorStatus status = KoDbImpComplexHeader::closeHook();
    if (status == Tarn::eOk)
        (void)processClose();
    return status;
}

// Keeps a move for later while kGripRecording is set and tells the caller so through recorded.
// Without the flag an earlier record is discarded. The first call creates the record and fixes its
// kind; later calls replace the indices and the offset.
Tarn::ErrorStatus KoDbImp2dPolyline::recordPendingMove(std::int32_t kind, const KoArray<std::int32_t>& indices,
                                                       const KoGeVector3d& offset, bool& recorded)
{
    recorded = (flags & kGripRecording) != 0;
    if (!recorded) {
        mPendingMove.reset();
        return Tarn::eOk;
    }
    if (!mPendingMove) {
        mPendingMove.reset(new (std::nothrow) KoDbPendingMove);
        if (!mPendingMove)
            return Tarn::eOutOfMemory;
        mPendingMove->kind = kind;
    }
    mPendingMove->indices.assign(indices.begin(), indices.end());
    mPendingMove->offset = offset;
    return Tarn::eOk;
}

bool KoDbImp2dPolyline::isValidSubEntity(const KoDbObject* object) const
{
    return object && object->isKindOf(KoDb2dVertex::desc());
}

// Derives the type from the flags, a curve fit taking precedence over a spline fit. For a spline
// the low bits of curveType decide: 5 is binary 101, so bit 0 gives quadratic, and 6 is 110, so
// bit 0 is clear and bit 1 gives cubic. With neither bit set the database's spline type decides,
// and without a database the answer is cubic.
KoDb::Poly2dType KoDbImp2dPolyline::polyType() const
{
    if (flags & kCurveFit)
        return KoDb::k2dFitCurvePoly;
    if (!(flags & kSplineFit))
        return KoDb::k2dSimplePoly;
    if (curveType & 1)
        return KoDb::k2dQuadSplinePoly;
    if (curveType & 2)
        return KoDb::k2dCubicSplinePoly;
    const KoDbDatabase* database = polyline()->database();
    if (!database)
        return KoDb::k2dCubicSplinePoly;
    return database->splinetype() == 6 ? KoDb::k2dCubicSplinePoly : KoDb::k2dQuadSplinePoly;
}

// The type is checked before anything changes: a refused type leaves the fit flags as they were.
Tarn::ErrorStatus KoDbImp2dPolyline::storePolyType(KoDb::Poly2dType type)
{
    if (type < KoDb::k2dSimplePoly || type > KoDb::k2dCubicSplinePoly)
        return Tarn::eInvalidInput;
    // Keeps only the flags that have nothing to do with fitting; the new type then sets its own.
    flags &= kClosed | kPlinegen | kGripRecording | kGripState;
    curveType = 0;
    switch (type) {
    case KoDb::k2dFitCurvePoly: flags |= kCurveFit; break;
    case KoDb::k2dQuadSplinePoly:
        flags |= kSplineFit;
        curveType = 5;
        break;
    case KoDb::k2dCubicSplinePoly:
        flags |= kSplineFit;
        curveType = 6;
        break;
    default: break;
    }
    return Tarn::eOk;
}

KoGeVector3d KoDbImp2dPolyline::normalValue() const
{
    return kodb::storedNormal(*this);
}

Tarn::ErrorStatus KoDbImp2dPolyline::storeNormal(const KoGeVector3d& normal)
{
    // The limit applies to the squared length, so a vector shorter than 1e-5 is refused and the
    // stored normal stays.
    if (normal.lengthSqrd() < 1e-10)
        return Tarn::eDegenerateGeometry;
    kodb::storeSimpleNormal(*this, normal);
    return Tarn::eOk;
}

KoGeMatrix3d KoDbImp2dPolyline::planeToWorld() const
{
    return KoGeMatrix3d::planeToWorld(normalValue());
}

// Copies the header's values and its vertices into a plain path that can be used with no vertex
// open. A vertex's own z is dropped, because the path's elevation stands for all of them. After a
// failure the path holds the vertices read so far.
Tarn::ErrorStatus KoDbImp2dPolyline::collectPath(kodb::polylines::Path2d& path, bool withControlVertices) const
{
    path.vertices.clear();
    path.closed = closed();
    path.elevation = elevation;
    path.normal = normalValue();
    return kodb::polylines::forEachVertex(*this, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
        const KoDb2dVertex* vertex = KoDb2dVertex::cast(&entity);
        if (!vertex)
            return true;
        const KoDbImp2dVertex* v = vertex->vertex2dImp();
        // Spline control vertices shape the curve but are not points on it, so they are included
        // only on request.
        if (!withControlVertices && v->vertexType() == KoDb::k2dSplineCtlVertex)
            return true;
        const KoGePoint3d place = v->position();
        path.vertices.push_back({KoGePoint2d(place.x, place.y), v->bulge(), v->startWidth(), v->endWidth(), id});
        return true;
    });
}

Tarn::ErrorStatus KoDbImp2dPolyline::toLightweight(KoDbPolyline& lightweight) const
{
    kodb::polylines::Path2d path;
    if (const Tarn::ErrorStatus status = collectPath(path); status != Tarn::eOk)
        return status;
    lightweight.reset(false, static_cast<unsigned int>(path.vertices.size()));
    // Inserting at the current count appends, which keeps the order of the path. A refused vertex
    // ends the conversion with the earlier ones already in the target.
    for (const kodb::polylines::PathVertex& v : path.vertices)
        if (const Tarn::ErrorStatus status =
                lightweight.addVertexAt(lightweight.numVerts(), v.point, v.bulge, v.startWidth, v.endWidth);
            status != Tarn::eOk)
            return status;
    lightweight.setClosed(closed());
    lightweight.setElevation(elevation);
    (void)lightweight.setNormal(path.normal);
    (void)lightweight.setThickness(thickness());
    lightweight.setPlinegen((flags & kPlinegen) != 0);
    (void)lightweight.setPropertiesFrom(polyline(), false);
    return Tarn::eOk;
}

// Clears the id first, so a refused call leaves it null. A header outside a database cannot take a
// vertex that already belongs to one.
Tarn::ErrorStatus KoDbImp2dPolyline::appendVertex(KoDbObjectId& id, KoDb2dVertex* vertex)
{
    id.setNull();
    if (!vertex)
        return Tarn::eNullEntityPointer;
    if (!stub())
        return vertex->imp()->stub() ? Tarn::eOwnerNotInDatabase : appendSubEntity(id, vertex);
    return appendSubEntity(id, vertex);
}

// Brings a polyline with fewer than two vertices up to two and reports the repair. Counting stops
// at two, since more makes no difference. Added vertices copy the position and properties of the
// single vertex present; with none they take a default point and the header's properties.
Tarn::ErrorStatus KoDbImp2dPolyline::ensureTwoVertices()
{
    KoDbSpace& list = mVertices;
    std::vector<KoDbEntity*> held;
    std::vector<KoDbObjectId> ids;
    KoDbSpaceIterator walk;
    if (!list.isInDatabase()) {
        (void)walk.setSpace(&list, false, false, 0);
        for (KoDbEntity* entity = walk.getEntry(); entity && held.size() < 2; entity = walk.nextEntry(false))
            held.push_back(entity);
    } else if (list.conversionState() == KoDbSpace::kAwaitingConversion) {
        // A list read from an older file is still linked through its recorded first and last entries.
        if (!list.getOldFirst().isNull())
            ids.push_back(list.getOldFirst());
        // A list of one entry may record it as both first and last, and it must count once.
        if (!list.getOldLast().isNull() && list.getOldLast() != list.getOldFirst())
            ids.push_back(list.getOldLast());
    } else {
        // Erased vertices count: they may come back.
        (void)walk.setSpace(&list, false, false, kodb::space::kDefaultSkipMask);
        for (KoDbStub* s = walk.getStub(); s && ids.size() < 2;
             s = walk.nextStub(false, false, kodb::space::kDefaultSkipMask))
            ids.push_back(s);
    }
    const std::size_t count = list.isInDatabase() ? ids.size() : held.size();
    if (count >= 2)
        return Tarn::eOk;
    // The test is for the exact class, so a short polyline of a derived class is refused and not
    // repaired.
    if (polyline()->isA() != KoDb2dPolyline::desc())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    // A drawing repaired on reading is saved whole next time.
    if (KoDbDatabase* database = polyline()->database())
        database->imp()->setFullSaveRequired(true);
    KoGePoint3d place;
    const KoDbEntity* propertiesFrom = polyline();
    KoDbEntity* first = nullptr;
    if (count == 1) {
        if (list.isInDatabase()) {
            // Opened even if erased, because erased vertices were counted above. If it cannot be
            // opened, the new vertices fall back to the default point and the header's properties.
            if (kodbOpenKoDbEntity(first, ids[0], KoDb::kForRead, true) != Tarn::eOk)
                first = nullptr;
        } else {
            first = held[0];
        }
        if (const KoDb2dVertex* vertex = KoDb2dVertex::cast(first)) {
            place = vertex->position();
            propertiesFrom = first;
        }
    }
    // Runs once when one vertex exists and twice when none does, the same number that is reported
    // below.
    for (std::size_t i = count; i < 2; ++i) {
        auto* made = new KoDb2dVertex(place);
        (void)made->setPropertiesFrom(propertiesFrom, false);
        KoDbObjectId id;
        const Tarn::ErrorStatus appended = appendVertex(id, made);
        // Until the append succeeds the new vertex belongs to this function, so it is deleted
        // here, and the vertex opened as a model is closed before returning.
        if (appended != Tarn::eOk) {
            delete made;
            if (first && list.isInDatabase())
                (void)first->close();
            return appended;
        }
        // In a database the appended vertex is still open and has to be closed; outside, the list
        // simply holds the pointer.
        if (list.isInDatabase() && made->close() != Tarn::eOk)
            KODB_FATAL(u"a vertex added to a short polyline could not be closed");
    }
    if (first && list.isInDatabase() && first->close() != Tarn::eOk)
        KODB_FATAL(u"a vertex of a short polyline could not be closed");
    kodb::polylines::reportAddedVertices(*polyline(), static_cast<int>(2 - count), false);
    return Tarn::eOk;
}

// The public class

KoDb2dPolyline::KoDb2dPolyline() : KoDbCurve(new KoDbImp2dPolyline(this)) {}

KoDb2dPolyline::KoDb2dPolyline(KoDbImp2dPolyline* imp) : KoDbCurve(imp) {}

KoDb2dPolyline::KoDb2dPolyline(KoDb::Poly2dType type, const KoArray<KoGePoint3d>& vertices, double elevation,
                               bool closed, double defaultStartWidth, double defaultEndWidth,
                               const KoArray<double>* bulges)
    : KoDb2dPolyline()
{
    KoDbImp2dPolyline* p = poly2dImp();
    // A bulge array of another length than the vertices leaves an empty polyline with default
    // values.
    if (bulges && bulges->length() != vertices.length())
        return;
    for (int i = 0; i < vertices.length(); ++i)
        (void)appendVertex(
            new KoDb2dVertex(vertices[i], bulges ? (*bulges)[i] : 0.0, defaultStartWidth, defaultEndWidth, 0.0));
    p->elevation = elevation;
    p->setFlag(KoDbImp2dPolyline::kClosed, closed);
    // A negative width keeps the header's default as it is.
    if (defaultStartWidth >= 0.0)
        p->defaultStartWidth = defaultStartWidth;
    if (defaultEndWidth >= 0.0)
        p->defaultEndWidth = defaultEndWidth;
    // Converting comes last, when the vertices, the closed flag and the widths it may work from
    // are in place.
    if (type != KoDb::k2dSimplePoly)
        (void)convertToPolyType(type);
}

KoDb2dPolyline::~KoDb2dPolyline() = default;

KoDbImp2dPolyline* KoDb2dPolyline::poly2dImp() const
{
    return static_cast<KoDbImp2dPolyline*>(imp());
}

Tarn::ErrorStatus KoDb2dPolyline::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x0C3393F8, 0x94F5, 0x4B79, {0x8C, 0x01, 0x49, 0xA2, 0xD0, 0xCC, 0x0F, 0xE9}};
    return Tarn::eOk;
}

KoDb::Poly2dType KoDb2dPolyline::polyType() const
{
    return poly2dImp()->polyType();
}

// Changes the flags and the curve type only; no vertex is added, removed or fitted. The range is
// checked before assertWriteEnabled, so a refused type leaves the object untouched.
Tarn::ErrorStatus KoDb2dPolyline::setPolyType(KoDb::Poly2dType type)
{
    if (type < KoDb::k2dSimplePoly || type > KoDb::k2dCubicSplinePoly)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    return poly2dImp()->storePolyType(type);
}

bool KoDb2dPolyline::isClosed() const
{
    return poly2dImp()->closed();
}

// False for a closed polyline too.
bool KoDb2dPolyline::isPeriodic() const
{
    return false;
}

Tarn::ErrorStatus KoDb2dPolyline::makeOpen()
{
    assertWriteEnabled();
    poly2dImp()->setFlag(KoDbImp2dPolyline::kClosed, false);
    return Tarn::eOk;
}

// Closing only sets a flag; the first vertex is not repeated at the end.
Tarn::ErrorStatus KoDb2dPolyline::makeClosed()
{
    assertWriteEnabled();
    poly2dImp()->setFlag(KoDbImp2dPolyline::kClosed, true);
    return Tarn::eOk;
}

bool KoDb2dPolyline::isLinetypeGenerationOn() const
{
    return (poly2dImp()->flags & KoDbImp2dPolyline::kPlinegen) != 0;
}

Tarn::ErrorStatus KoDb2dPolyline::setLinetypeGenerationOn()
{
    assertWriteEnabled();
    poly2dImp()->setFlag(KoDbImp2dPolyline::kPlinegen, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::setLinetypeGenerationOff()
{
    assertWriteEnabled();
    poly2dImp()->setFlag(KoDbImp2dPolyline::kPlinegen, false);
    return Tarn::eOk;
}

double KoDb2dPolyline::defaultStartWidth() const
{
    return poly2dImp()->defaultStartWidth;
}

// Zero is accepted. Vertices already in the list keep the widths they have.
Tarn::ErrorStatus KoDb2dPolyline::setDefaultStartWidth(double width)
{
    if (width < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    poly2dImp()->defaultStartWidth = width;
    return Tarn::eOk;
}

double KoDb2dPolyline::defaultEndWidth() const
{
    return poly2dImp()->defaultEndWidth;
}

Tarn::ErrorStatus KoDb2dPolyline::setDefaultEndWidth(double width)
{
    if (width < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    poly2dImp()->defaultEndWidth = width;
    return Tarn::eOk;
}

double KoDb2dPolyline::elevation() const
{
    return poly2dImp()->elevation;
}

// Moves the whole polyline along its normal without touching a vertex, since vertexPosition and
// the path take their height from here.
Tarn::ErrorStatus KoDb2dPolyline::setElevation(double elevation)
{
    assertWriteEnabled();
    poly2dImp()->elevation = elevation;
    return Tarn::eOk;
}

KODB_ENTITY_THICKNESS(KoDb2dPolyline, poly2dImp)

double KoDb2dPolyline::drawnThickness() const
{
    return thickness();
}

KoGeVector3d KoDb2dPolyline::normal() const
{
    return poly2dImp()->normalValue();
}

Tarn::ErrorStatus KoDb2dPolyline::setNormal(const KoGeVector3d& normal)
{
    if (normal.lengthSqrd() < 1e-10)
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    return poly2dImp()->storeNormal(normal);
}

// The matrix depends on the normal alone; the elevation is not part of it.
void KoDb2dPolyline::getEcs(KoGeMatrix3d& ecs) const
{
    ecs = poly2dImp()->planeToWorld();
}

// The vertex's own z is ignored in favour of the header's elevation, which keeps the vertices in
// one plane.
KoGePoint3d KoDb2dPolyline::vertexPosition(const KoDb2dVertex& vertex) const
{
    const KoGePoint3d place = vertex.position();
    KoGePoint3d world(place.x, place.y, poly2dImp()->elevation);
    world.transformBy(poly2dImp()->planeToWorld());
    return world;
}

namespace {

// After a vertex joins a spline-fit polyline the fit is made again with the drawing's settings.
Tarn::ErrorStatus refitAfterChange(KoDb2dPolyline& polyline)
{
    // Simple and curve-fit polylines need no refit and leave here.
    if (!(polyline.poly2dImp()->flags & KoDbImp2dPolyline::kSplineFit))
        return Tarn::eOk;
    KoDbDatabase* database = polyline.database();
    // A polyline without a database borrows the settings of the host's working database, if there
    // is one.
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    // Spline type 5 asks for a quadratic curve and any other value for a cubic one. A segment
    // setting of 0 is replaced by 8.
    return polyline.splineFit(database->splinetype() == 5 ? KoDb::k2dQuadSplinePoly : KoDb::k2dCubicSplinePoly,
                              database->splinesegs() == 0 ? 8 : database->splinesegs());
}

} // namespace

// Works only for a polyline in a database. The vertex stays open after success; the overload
// without an id closes it.
Tarn::ErrorStatus KoDb2dPolyline::appendVertex(KoDbObjectId& vertexId, KoDb2dVertex* vertex)
{
    vertexId.setNull();
    if (!objectId())
        return Tarn::eNoDatabase;
    const Tarn::ErrorStatus status = poly2dImp()->appendVertex(vertexId, vertex);
    if (status != Tarn::eOk)
        return status;
    return refitAfterChange(*this);
}

// Serves both forms of the list. Outside a database the vertex must have no id, is then held by
// pointer and causes no refit. Inside one the work goes to the overload above, and the vertex is
// closed once it has joined.
Tarn::ErrorStatus KoDb2dPolyline::appendVertex(KoDb2dVertex* vertex)
{
    KoDbObjectId id;
    if (!vertex)
        return Tarn::eNullEntityPointer;
    if (!objectId()) {
        if (vertex->objectId())
            return Tarn::eOwnerNotInDatabase;
        assertWriteEnabled();
        return poly2dImp()->appendVertex(id, vertex);
    }
    const Tarn::ErrorStatus status = appendVertex(id, vertex);
    if (status == Tarn::eOk && vertex->close() != Tarn::eOk)
        KODB_FATAL(u"an appended vertex could not be closed");
    return status;
}

Tarn::ErrorStatus KoDb2dPolyline::insertVertexAt(KoDbObjectId& newVertexId, const KoDbObjectId& indexVertexId,
                                                 KoDb2dVertex* newVertex)
{
    const Tarn::ErrorStatus status = poly2dImp()->insertSubEntityAt(newVertexId, indexVertexId, newVertex);
    if (status != Tarn::eOk)
        return status;
    return refitAfterChange(*this);
}

// The vertex is named by pointer here, not by id, and a spline-fit polyline is fitted again once
// the new one is in.
Tarn::ErrorStatus KoDb2dPolyline::insertVertexAt(const KoDb2dVertex* indexVertex, KoDb2dVertex* newVertex)
{
    if (!newVertex)
        return Tarn::eNullEntityPointer;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = poly2dImp()->insertSubEntityAfter(indexVertex, newVertex);
    if (status != Tarn::eOk)
        return status;
    return refitAfterChange(*this);
}

Tarn::ErrorStatus KoDb2dPolyline::openVertex(KoDb2dVertex*& vertex, KoDbObjectId vertexId, KoDb::OpenMode mode,
                                             bool openErased) const
{
    return kodb::openSubEntity(vertex, vertexId, mode, openErased);
}

// The iterator is allocated for the caller, who must delete it.
KoDbObjectIterator* KoDb2dPolyline::vertexIterator() const
{
    return new KoDbObjectIterator(this);
}

Tarn::ErrorStatus KoDb2dPolyline::openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode)
{
    return poly2dImp()->openSequenceEnd(sequenceEnd, mode);
}

// The receiving polyline's own vertices are reused in order; new ones are appended when the source has more, and
// the surplus goes.
Tarn::ErrorStatus KoDb2dPolyline::copyFrom(const KoRxObject* other)
{
    // The cast gives null for a null source as well as for one of another class.
    const KoDb2dPolyline* source = KoDb2dPolyline::cast(other);
    assertWriteEnabled();
    if (!source)
        return Tarn::eInvalidInput;
    (void)setPropertiesFrom(source, false);
    KoDbImp2dPolyline* p = poly2dImp();
    const KoDbImp2dPolyline* s = source->poly2dImp();
    (void)p->storeNormal(s->normalValue());
    (void)p->storePolyType(s->polyType());
    // Setting the type leaves the closed and linetype flags alone, so they are copied one by one.
    p->setFlag(KoDbImp2dPolyline::kClosed, s->closed());
    p->setFlag(KoDbImp2dPolyline::kPlinegen, (s->flags & KoDbImp2dPolyline::kPlinegen) != 0);
    p->defaultStartWidth = s->defaultStartWidth;
    p->defaultEndWidth = s->defaultEndWidth;
    p->storeThickness(s->thickness());
    p->elevation = s->elevation;
    (void)setXData(nullptr);
    if (const resbufPointer data(source->xData()); data.get())
        (void)setXData(data.get());

    // The own vertices, in order, to be reused.
    std::vector<KoDbObjectId> ownIds;
    // Collected in full before copying starts, so that appending below cannot disturb the walk.
    std::vector<KoDbEntity*> ownHeld;
    {
        KoDbSpaceIterator walk;
        KoDbSpace& list = p->subEntities();
        if (list.isInDatabase()) {
            (void)walk.setSpace(&list, false, false, kodb::space::kDefaultSkipMask);
            for (KoDbStub* st = walk.getStub(); st; st = walk.nextStub(false, false, kodb::space::kDefaultSkipMask))
                ownIds.push_back(st);
        } else {
            (void)walk.setSpace(&list, false, false, 0);
            for (KoDbEntity* e = walk.getEntry(); e; e = walk.nextEntry(false))
                ownHeld.push_back(e);
        }
    }
    const bool resident = p->subEntities().isInDatabase();
    // Counts the source vertices handled. With five own vertices and three in the source it ends
    // at 3, and own vertices 3 and 4 are surplus; with three own and five in the source, two are
    // made.
    std::size_t next = 0;
    // Holds the visitor's own failure, because the walk reports eOk when a visit stops it.
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*s, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            const KoDb2dVertex* from = KoDb2dVertex::cast(&entity);
            if (!from)
                return true;
            if (resident && next < ownIds.size()) {
                KoDbEntity* own = nullptr;
                failure = kodbOpenKoDbEntity(own, ownIds[next++], KoDb::kForWrite, true);
                if (failure != Tarn::eOk)
                    return false;
                // An erased vertex of this polyline is brought back before it takes the source's
                // values.
                if (own->isErased())
                    (void)own->erase(false);
                failure = own->copyFrom(from);
                if (own->close() != Tarn::eOk)
                    KODB_FATAL(u"a reused vertex could not be closed");
                return failure == Tarn::eOk;
            }
            if (!resident && next < ownHeld.size()) {
                failure = ownHeld[next++]->copyFrom(from);
                return failure == Tarn::eOk;
            }
            auto* made = new KoDb2dVertex;
            (void)made->copyFrom(from);
            failure = appendVertex(made);
            if (failure != Tarn::eOk) {
                delete made;
                return false;
            }
            // Runs past the number of own vertices, so the surplus loops below then find nothing
            // to remove.
            ++next;
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    if (resident) {
        // In a database surplus vertices are erased, not deleted, as the database still owns them.
        // One that cannot be opened is passed over.
        for (std::size_t i = next; i < ownIds.size(); ++i) {
            KoDbEntity* own = nullptr;
            if (kodbOpenKoDbEntity(own, ownIds[i], KoDb::kForWrite, true) != Tarn::eOk)
                continue;
            if (!own->isErased())
                (void)own->erase(true);
            if (own->close() != Tarn::eOk)
                KODB_FATAL(u"a surplus vertex could not be closed");
        }
    } else {
        // Outside a database the vertex is taken off the list before it is deleted, so the list
        // never holds a dangling pointer.
        for (std::size_t i = next; i < ownHeld.size(); ++i) {
            (void)p->removeSubEntity(ownHeld[i]);
            delete ownHeld[i];
        }
    }
    return Tarn::eOk;
}

// Uses the call before a save to bring a short polyline up to two vertices, whatever the target
// version. Null means no other object is saved in its place, and a failed repair does not stop the
// save.
KoDbObject* KoDb2dPolyline::decomposeForSave(KoDb::KoDbZsfVersion, KoDbObjectId&, bool&)
{
    (void)poly2dImp()->ensureTwoVertices();
    return nullptr;
}

// Defines the nine property setters. Each changes the header through KoDbEntity first and then
// hands that status to passOn, so the vertices follow only after a success and only when doSubents
// is set.
KODB_COMPLEX_PROPERTY_SETTERS(KoDb2dPolyline)
