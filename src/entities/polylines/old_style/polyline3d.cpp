// The 3D polyline and its vertex: construction, values, the vertex list, copies and the spline fit.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/polylines/old_style/complex_properties.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/polylines/old_style/polyline3d_imp.h"
#include "entities/polylines/old_style/spline_points.h"
#include "entities/polylines/old_style/vertex_groups.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <memory>
#include <vector>

// Keeps a 3D polyline as a header object that owns a list of point vertices, with each public
// class forwarding to an implementation object that holds the data. The polyline's type and the
// control and fit flags on its vertices form one shared state: the point readers decide by both
// which vertices are the curve and which are the frame, so they must change together. A spline fit
// runs from the public call into the implementation, which strips earlier fit vertices, marks the
// remaining ones as control vertices, places the generated points and records the new type last.
// Appending or inserting a vertex by id on a fitted polyline runs the fit again. The vertices also
// read and write themselves through the binary, text and legacy record forms.
KORX_CONS_DEFINE_MEMBERS(KoDb3dPolyline, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"POLYLINE",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDb3dPolylineVertex, KoDbVertex, .drawingVersion = KoDb::kZsfR12, .ztxName = u"VERTEX",
                         .appName = u"Plexibase Classes")

namespace {

using enum kodb::polylines::VertexGroup;
constexpr std::uint8_t kPolylineVertexMark = 32;

} // namespace

// The point vertices

KoDb::Vertex3dType KoDbImpPointVertex::vertexType() const
{
    // The control bit is tested first, so a vertex that carries both bits counts as a control
    // vertex.
    if (mFlags & kControlVertex)
        return KoDb::k3dControlVertex;
    if (mFlags & kFitVertex)
        return KoDb::k3dFitVertex;
    return KoDb::k3dSimpleVertex;
}

// Replaces the whole flag byte rather than the type bits alone, so any other bit held in mFlags is
// lost. A value outside the three types leaves the flags as they were.
void KoDbImpPointVertex::setVertexType(KoDb::Vertex3dType type)
{
    switch (type) {
    case KoDb::k3dSimpleVertex: mFlags = 0; break;
    case KoDb::k3dControlVertex: mFlags = kControlVertex; break;
    case KoDb::k3dFitVertex: mFlags = kFitVertex; break;
    default: break;
    }
}

// Flags come first and the position second; zsfInFields reads in the same order, so the two must
// be changed together.
Tarn::ErrorStatus KoDbImpPointVertex::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeUInt8(vertexFlags());
    return filer->writePoint3d(mPosition);
}

Tarn::ErrorStatus KoDbImpPointVertex::zsfInFields(KoDbZsfFiler* filer)
{
    // Both values are read into locals, so a failed read of the position leaves the vertex with
    // its old flags and place.
    std::uint8_t flags = 0;
    KoGePoint3d position;
    (void)filer->readUInt8(&flags);
    if (const Tarn::ErrorStatus status = filer->readPoint3d(&position); status != Tarn::eOk)
        return status;
    setVertexFlags(flags);
    mPosition = position;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpPointVertex::ztxOutFields(KoDbZtxFiler* filer, const char16_t* marker) const
{
    // Widths, bulge, tangent and face indices have no storage in a point vertex. They go out as
    // zeros, and only to a filer that wants default values; ztxInFields accepts the same groups
    // and drops them.
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, marker);
    (void)filer->writePoint3d(kVertexPoint, mPosition);
    if (defaults)
        for (const std::int16_t code : {kVertexStartWidth, kVertexEndWidth, kVertexBulge})
            (void)filer->writeDouble(code, 0.0);
    (void)filer->writeInt16(kVertexFlags, static_cast<std::int16_t>(vertexFlags()));
    if (defaults) {
        (void)filer->writeDouble(kVertexTangent, 0.0);
        for (const std::int16_t code :
             {kVertexFirstFaceIndex, kVertexSecondFaceIndex, kVertexThirdFaceIndex, kVertexLastFaceIndex})
            (void)filer->writeInt16(code, 0);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpPointVertex::ztxInFields(KoDbZtxFiler* filer, const char16_t* marker)
{
    // Without the expected subclass marker the vertex stays untouched and the filer's own status
    // is the answer.
    if (!filer->atSubclassData(marker))
        return filer->filerStatus();
    KoGePoint3d position;
    // The position is the one group that must be present; missing flags simply count as 0.
    bool havePoint = false;
    std::int16_t flags = 0;
    resbuf item{};
    Tarn::ErrorStatus read = Tarn::eOk;
    // The loop ends on the first status other than eOk. Running out of groups, eEndOfFile, is the
    // normal end, and anything else is handed back below as a failure.
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kVertexPoint:
            position.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            havePoint = true;
            break;
        case kVertexFlags: flags = item.resval.rint; break;
        // These groups are legal for a vertex but carry nothing that a point vertex keeps. Without
        // these cases the default branch would refuse data that ztxOutFields itself writes.
        case kVertexStartWidth:
        case kVertexEndWidth:
        case kVertexBulge:
        case kVertexTangent:
        case kVertexFirstFaceIndex:
        case kVertexSecondFaceIndex:
        case kVertexThirdFaceIndex:
        case kVertexLastFaceIndex: break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    if (read != Tarn::eEndOfFile)
        return read;
    if (!havePoint) {
        return kodb::refuseMissingZtxGroup(filer, kVertexPoint);
    }
    // The vertex is changed only here, after the whole section has been accepted, so a refused
    // group leaves it as it was.
    mPosition = position;
    setVertexFlags(static_cast<std::uint8_t>(flags));
    return Tarn::eOk;
}

namespace kodb::polylines {

// Works on any vertex whose implementation gives a position, by way of a copy: the point is
// fetched, transformed and stored back.
Tarn::ErrorStatus transformPointVertex(KoDbVertex& vertex, const KoGeMatrix3d& transform)
{
    vertex.assertWriteEnabled();
    KoGePoint3d position = vertex.vertexImp()->position();
    position.transformBy(transform);
    vertex.vertexImp()->setPosition(position);
    // The extended data has to follow the geometry, and an identity transform gives it nothing to
    // follow.
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)vertex.xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus intersectPointVertex(const KoDbVertex& vertex, const KoDbEntity* other, KoDb::Intersect,
                                       const KoGePlane& plane, KoGePoint3dArray& points, std::int64_t, std::int64_t)
{
    // A vertex meets another entity as a single point, so the intersection type and both markers
    // have no influence on the result.
    return intersectAsPoint(vertex.vertexImp()->position(), other, &plane, points);
}

} // namespace kodb::polylines

void KoDbImpPointVertex::fillLegacyVertex(erstruc& record, std::uint8_t flags) const
{
    namespace legacy = kodb::polylines::legacy;
    record.setKind(legacy::kVertexKind);
    // The coordinates are laid out as an array because the record keeps them in three consecutive
    // slots, starting at kPosition.
    const double values[3] = {mPosition.x, mPosition.y, mPosition.z};
    for (int i = 0; i < 3; ++i)
        *record.er3dPoint(legacy::kPosition + i) = values[i];
    // A point vertex belongs to no face, so the four face number slots are cleared rather than
    // left with whatever the record held.
    for (int i = 0; i < 4; ++i)
        *record.erInt(legacy::kFaceNumber + i) = 0;
    *record.erInt(legacy::kVertexFlags) = flags;
}

void KoDbImpPointVertex::setFromLegacyVertex(const erstruc& record, std::uint8_t keptFlags)
{
    namespace legacy = kodb::polylines::legacy;
    // The slot accessors are called on a non-const record; the cast is only for that, and the
    // record is read but not written here.
    auto& slots = const_cast<erstruc&>(record);
    mPosition.set(*slots.er3dPoint(legacy::kPosition), *slots.er3dPoint(legacy::kPosition + 1),
                  *slots.er3dPoint(legacy::kPosition + 2));
    // The mask comes from the caller and decides which legacy bits survive. The polyline vertex
    // passes the fit and control bits, so every other bit of the slot is dropped.
    mFlags = static_cast<std::uint8_t>(*slots.erInt(legacy::kVertexFlags) & keptFlags);
}

KoDb3dPolylineVertex::KoDb3dPolylineVertex() : KoDbVertex(new KoDbImpPointVertex(this, kPolylineVertexMark)) {}

KoDb3dPolylineVertex::KoDb3dPolylineVertex(const KoGePoint3d& position) : KoDb3dPolylineVertex()
{
    pointImp()->setPosition(position);
}

KoDb3dPolylineVertex::KoDb3dPolylineVertex(KoDbImpPointVertex* imp) : KoDbVertex(imp) {}
KoDb3dPolylineVertex::~KoDb3dPolylineVertex() = default;

KoDbImpPointVertex* KoDb3dPolylineVertex::pointImp() const
{
    // The unchecked cast holds because the constructors give the base class a KoDbImpPointVertex;
    // a constructor that passed another implementation would break every accessor here.
    return static_cast<KoDbImpPointVertex*>(imp());
}

KoDb::Vertex3dType KoDb3dPolylineVertex::vertexType() const
{
    return pointImp()->vertexType();
}

KoGePoint3d KoDb3dPolylineVertex::position() const
{
    return pointImp()->position();
}

Tarn::ErrorStatus KoDb3dPolylineVertex::setPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    pointImp()->setPosition(position);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolylineVertex::transformBy(const KoGeMatrix3d& transform)
{
    return kodb::polylines::transformPointVertex(*this, transform);
}

Tarn::ErrorStatus KoDb3dPolylineVertex::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    // Cleared first, so that a failed clone leaves the caller with null instead of a stale
    // pointer.
    copy = nullptr;
    auto* made = KoDb3dPolylineVertex::cast(clone());
    if (!made)
        return Tarn::eCopyFailed;
    (void)made->setPropertiesFrom(this, true);
    // The copy is handed over before it is transformed, so the caller has to dispose of it even
    // when the transform reports an error.
    copy = made;
    return made->transformBy(transform);
}

Tarn::ErrorStatus KoDb3dPolylineVertex::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                      const KoGePlane& plane, KoGePoint3dArray& points,
                                                      std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return kodb::polylines::intersectPointVertex(*this, other, type, plane, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDb3dPolylineVertex::copyFrom(const KoRxObject* other)
{
    // The type is checked before write access is asserted, so a wrong source is refused without
    // touching this vertex.
    const auto* source = KoDb3dPolylineVertex::cast(other);
    if (!source)
        return Tarn::eWrongObjectType;
    assertWriteEnabled();
    (void)setPropertiesFrom(source, false);
    pointImp()->setPosition(source->position());
    pointImp()->setVertexFlags(source->pointImp()->storedFlags());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolylineVertex::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The binary form calls KoDbEntity directly and passes over KoDbVertex, whereas the text form
    // goes through KoDbVertex. zsfInFields makes the same choice, and the two must stay matched.
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    // A filer that is only looking for references can stop here, since flags and a position
    // contain no object ids.
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    return pointImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDb3dPolylineVertex::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    return pointImp()->zsfInFields(filer);
}

Tarn::ErrorStatus KoDb3dPolylineVertex::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbVertex::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The marker text has to be identical in ztxInFields, because a mismatch there makes the
    // reader skip the vertex data.
    return pointImp()->ztxOutFields(filer, u"KoDb3dPolylineVertex");
}

Tarn::ErrorStatus KoDb3dPolylineVertex::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbVertex::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    return pointImp()->ztxInFields(filer, u"KoDb3dPolylineVertex");
}

// The polyline's implementation

KoDbImp3dPolyline::KoDbImp3dPolyline(KoDb3dPolyline* polyline) : KoDbImpComplexHeader(polyline), mVertices(polyline) {}

KoDbImp3dPolyline::~KoDbImp3dPolyline()
{
    // This must happen in the destructor body, while mVertices still exists; members are destroyed
    // after the body has run.
    deleteHeldSubEntities(mVertices);
}

Tarn::ErrorStatus KoDbImp3dPolyline::closeHook()
{
    const Tarn::ErrorStatus status = KoDbImpComplexHeader::closeHook();
    // The list is processed only when the base class closed without error, and the outcome of that
    // step does not alter the returned status.
    if (status == Tarn::eOk)
        (void)processClose();
    return status;
}

bool KoDbImp3dPolyline::isValidSubEntity(const KoDbObject* object) const
{
    // Classes derived from the 3D polyline vertex are accepted too; null is refused.
    return object && object->isKindOf(KoDb3dPolylineVertex::desc());
}

// Collects the points the curve runs through: the fit vertices of a fitted polyline, or the
// vertices of a simple one. A quadratic polyline with 4 control and 9 fit vertices gives 9 points.
// With check set, a vertex whose type contradicts the polyline's type is an error instead of being
// passed over.
Tarn::ErrorStatus KoDbImp3dPolyline::curvePoints(std::vector<KoGePoint3d>& points, bool check) const
{
    points.clear();
    // The casts are needed because the list queries are not const. A list with no live vertices
    // and no entries gives eNullExtents whether or not check is set.
    if (const_cast<KoDbImp3dPolyline*>(this)->mVertices.liveCount(kodb::space::kSkipErasedMask) == 0 &&
        kodb::polylines::entriesOf(const_cast<KoDbImp3dPolyline&>(*this)).empty())
        return Tarn::eNullExtents;
    const bool fitted = polyType != KoDb::k3dSimplePoly;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*this, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            const auto* vertex = KoDb3dPolylineVertex::cast(&entity);
            if (!vertex)
                return true;
            const KoDb::Vertex3dType type = vertex->vertexType();
            if (!fitted) {
                // Without check, a simple polyline yields the position of every vertex, whatever
                // its flags say.
                if (check && type != KoDb::k3dSimpleVertex) {
                    failure = Tarn::eIllegalEntityType;
                    return false;
                }
                points.push_back(vertex->position());
            } else {
                // A fitted polyline should hold only control and fit vertices, so a simple one
                // among them means that type and flags disagree.
                if (check && type == KoDb::k3dSimpleVertex) {
                    failure = Tarn::eIllegalEntityType;
                    return false;
                }
                if (type == KoDb::k3dFitVertex)
                    points.push_back(vertex->position());
            }
            return true;
        });
    if (walked != Tarn::eOk || failure != Tarn::eOk) {
        // Points gathered before the failure are discarded, so the caller never sees a partial
        // curve. A failure of the walk itself takes precedence over a type mismatch.
        points.clear();
        return walked != Tarn::eOk ? walked : failure;
    }
    // Finding no points is acceptable to a caller that did not ask for checks; with check set the
    // same result is eNullExtents.
    if (points.empty() && !check)
        return Tarn::eOk;
    return points.empty() ? Tarn::eNullExtents : Tarn::eOk;
}

// Collects the vertices a user would edit rather than the curve: control vertices when the
// polyline is fitted, otherwise everything that is not a control vertex. The optional ids and held
// arrays grow in step with points, so one index addresses the same vertex in all three.
Tarn::ErrorStatus KoDbImp3dPolyline::framePoints(std::vector<KoGePoint3d>& points, std::vector<KoDbObjectId>* ids,
                                                 std::vector<KoDbEntity*>* held) const
{
    points.clear();
    const bool fitted = polyType != KoDb::k3dSimplePoly;
    return kodb::polylines::forEachVertex(*this, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
        const auto* vertex = KoDb3dPolylineVertex::cast(&entity);
        if (!vertex)
            return true;
        const bool control = vertex->vertexType() == KoDb::k3dControlVertex;
        // Returning true here skips the vertex and lets the walk go on.
        if (fitted ? !control : control)
            return true;
        points.push_back(vertex->position());
        if (ids)
            ids->push_back(id);
        if (held)
            held->push_back(&entity);
        return true;
    });
}

namespace {

// Where the host records graphics changes, a vertex that a fit changed is handed over with the mark it should
// carry.
void recordFitGraphics(const KoDbImp3dPolyline& p, KoDbEntity& vertex, bool modified)
{
    if (getGlobalsOf(p.polyline()->database())->GetRecordFitGraphics() != 0)
        vertex.recordGraphicsModified(modified);
}

} // namespace

// Removes the fit vertices and makes the polyline simple. With resetControlVertices the frame
// becomes simple vertices as well; splineFitVertices passes false because it is about to use the
// same frame again.
Tarn::ErrorStatus KoDbImp3dPolyline::straightenVertices(bool resetControlVertices)
{
    assertWriteEnabled(1, 1);
    // With the reset requested the walk runs even on a simple polyline, so that leftover control
    // flags are cleared.
    if (polyType == KoDb::k3dSimplePoly && !resetControlVertices)
        return Tarn::eOk;
    // Vertices without an id are collected and removed after the walk, so the list does not change
    // while it is being traversed.
    std::vector<KoDbEntity*> gone;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*this, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId id) {
            auto* vertex = KoDb3dPolylineVertex::cast(&entity);
            if (!vertex)
                return true;
            const KoDb::Vertex3dType type = vertex->vertexType();
            // The mark is read before the vertex is erased or retyped, so that the earlier value
            // can be handed on afterwards.
            const bool modified = vertex->isModifiedGraphics();
            if (type == KoDb::k3dFitVertex) {
                if (id.isNull()) {
                    gone.push_back(&entity);
                    return true;
                }
                // A vertex with an id is erased as a database object, not deleted; the first
                // refusal ends the walk.
                failure = entity.erase(true);
                if (failure != Tarn::eOk)
                    return false;
            } else if (resetControlVertices && type == KoDb::k3dControlVertex) {
                vertex->pointImp()->setVertexType(KoDb::k3dSimpleVertex);
            }
            if (!id.isNull())
                recordFitGraphics(*this, entity, modified);
            return true;
        });
    // This runs before the statuses are examined, so the collected vertices are disposed of even
    // if the walk broke off. Each one leaves the list before it is deleted, or the list would keep
    // a dangling pointer.
    for (KoDbEntity* entity : gone) {
        (void)removeSubEntity(entity);
        delete entity;
    }
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    // Reached only when every vertex was handled; after a failure the polyline keeps its former
    // type.
    polyType = KoDb::k3dSimplePoly;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImp3dPolyline::splineFitVertices(KoDb::Poly3dType type, std::int16_t segments,
                                                       bool wasGraphicsModified)
{
    // Zero segments cannot be fitted and are refused here; the callers that read the setting
    // replace 0 with 8 first. A negative count is allowed.
    if (segments == 0 || (type != KoDb::k3dQuadSplinePoly && type != KoDb::k3dCubicSplinePoly))
        return Tarn::eInvalidInput;
    // Counted first: a refused fit leaves the polyline as it was.
    int frame = 0;
    if (const Tarn::ErrorStatus counted =
            kodb::polylines::forEachVertex(*this, KoDb::kForRead,
                                           [&](KoDbEntity& entity, KoDbObjectId) {
                                               const auto* v = KoDb3dPolylineVertex::cast(&entity);
                                               // Fit vertices are left out because they are about
                                               // to be replaced. With 5 control and 17 fit vertices
                                               // the frame counts 5.
                                               if (v && v->vertexType() != KoDb::k3dFitVertex)
                                                   ++frame;
                                               return true;
                                           });
        counted != Tarn::eOk)
        return counted;
    // Both spline types need at least three frame vertices.
    if (frame < 3)
        return Tarn::eNotApplicable;
    assertWriteEnabled(1, 1);
    // The old curve goes first. The control flags are kept, and what remains in the list is
    // exactly the new frame.
    if (const Tarn::ErrorStatus straightened = straightenVertices(false); straightened != Tarn::eOk)
        return straightened;
    std::vector<KoGePoint3d> control;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*this, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            auto* vertex = KoDb3dPolylineVertex::cast(&entity);
            if (!vertex)
                return true;
            // Every remaining vertex joins the frame, in list order, which is also the order in
            // which the spline takes its control points.
            vertex->pointImp()->setVertexType(KoDb::k3dControlVertex);
            control.push_back(vertex->position());
            recordFitGraphics(*this, *vertex, wasGraphicsModified);
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    double length = 0.0;
    // The spline order is 3 for quadratic and 4 for cubic, one more than the degree. The sign of
    // segments is dropped, so -8 gives the same points as 8.
    const std::vector<KoGePoint3d> points = kodb::polylines::splinePoints(
        control, closed, type == KoDb::k3dQuadSplinePoly ? 3 : 4, std::abs(segments), length);

    const Tarn::ErrorStatus placed = kodb::polylines::placeGenerated<KoDb3dPolylineVertex>(
        *this, points.size(),
        [&] {
            auto* made = new KoDb3dPolylineVertex;
            (void)made->setPropertiesFrom(polyline(), true);
            return made;
        },
        [&](KoDb3dPolylineVertex& vertex, std::size_t i) {
            // Generated vertices start out as simple ones, so both position and fit flag must be
            // set; without the flag curvePoints would not count them.
            vertex.pointImp()->setPosition(points[i]);
            vertex.pointImp()->setVertexType(KoDb::k3dFitVertex);
            recordFitGraphics(*this, vertex, wasGraphicsModified);
        });
    if (placed != Tarn::eOk)
        return placed;
    // The type is stored only once the generated vertices are in place, because curvePoints looks
    // for fit vertices as soon as it is set.
    polyType = type;
    return Tarn::eOk;
}

// Pads a polyline in a database that has fewer than two live vertices, and does nothing when two
// are already present.
Tarn::ErrorStatus KoDbImp3dPolyline::ensureTwoVertices()
{
    if (!stub())
        return Tarn::eNoDatabase;
    std::vector<KoDbObjectId> live;
    KoDbSpace& list = mVertices;
    // Before conversion only the first and last ids of the list are at hand. Two different ids
    // prove there are at least two vertices; a single shared id is the one live vertex.
    if (list.conversionState() == KoDbSpace::kAwaitingConversion) {
        if (!list.getOldFirst().isNull() && list.getOldFirst() != list.getOldLast())
            return Tarn::eOk;
        if (!list.getOldFirst().isNull())
            live.push_back(list.getOldFirst());
    } else {
        // Two live entries settle the question, so no more than two are collected. Past this block
        // live holds none or one.
        for (const kodb::polylines::Entry& entry : kodb::polylines::entriesOf(*this))
            if (!entry.erased && live.size() < 2)
                live.push_back(entry.id);
        if (live.size() >= 2)
            return Tarn::eOk;
    }
    // The exact class is required, so a derived polyline is not padded with plain vertices.
    if (polyline()->isA() != KoDb3dPolyline::desc())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    // A drawing repaired on reading is saved whole next time.
    if (KoDbDatabase* database = polyline()->database())
        database->imp()->setFullSaveRequired(true);
    // Added vertices take the position of the surviving vertex, so the padding has no length; with
    // no survivor they use the default point.
    KoGePoint3d place;
    KoDbEntity* first = nullptr;
    if (!live.empty()) {
        // If the surviving vertex cannot be opened, nothing is appended and the call still reports
        // eOk.
        if (kodbOpenKoDbEntity(first, live[0], KoDb::kForRead, true) != Tarn::eOk)
            return Tarn::eOk;
        if (const auto* vertex = KoDb3dPolylineVertex::cast(first))
            place = vertex->position();
    }
    // New vertices look like their neighbour when there is one, and otherwise like the polyline
    // itself.
    const KoDbEntity* properties = first ? first : polyline();
    // One live vertex means one pass, none means two.
    for (std::size_t i = live.size(); i < 2; ++i) {
        auto* made = new KoDb3dPolylineVertex(place);
        KoDbObjectId id;
        const Tarn::ErrorStatus appended = appendSubEntity(id, made);
        if (appended != Tarn::eOk) {
            // A vertex that the list did not take still belongs to this function, which has to
            // free it.
            delete made;
            break;
        }
        (void)made->setPropertiesFrom(properties, true);
        if (made->close() != Tarn::eOk)
            KODB_FATAL(u"a vertex added to a short 3D polyline could not be closed");
    }
    // The surviving vertex stays open until here because the loop copies its properties.
    if (first && first->close() != Tarn::eOk)
        KODB_FATAL(u"a vertex of a short 3D polyline could not be closed");
    kodb::polylines::reportAddedVertices(*polyline(), static_cast<int>(2 - live.size()), true);
    return Tarn::eOk;
}

// The public class

KoDb3dPolyline::KoDb3dPolyline() : KoDbCurve(new KoDbImp3dPolyline(this)) {}
KoDb3dPolyline::KoDb3dPolyline(KoDbImp3dPolyline* imp) : KoDbCurve(imp) {}

KoDb3dPolyline::KoDb3dPolyline(KoDb::Poly3dType type, const KoArray<KoGePoint3d>& vertices, bool closed)
    : KoDb3dPolyline()
{
    // Must precede the conversion below, since the spline is computed from the closed flag.
    poly3dImp()->closed = closed;
    // The vertices are added while the polyline is still simple, so the fit runs once over the
    // full set.
    for (int i = 0; i < vertices.length(); ++i)
        (void)appendVertex(new KoDb3dPolylineVertex(vertices[i]));
    // A new polyline has no database, so the segment count comes from the host's working database;
    // without one no fit takes place.
    if (type != KoDb::k3dSimplePoly)
        (void)convertToPolyType(type);
}

KoDb3dPolyline::~KoDb3dPolyline() = default;

KoDbImp3dPolyline* KoDb3dPolyline::poly3dImp() const
{
    return static_cast<KoDbImp3dPolyline*>(imp());
}

Tarn::ErrorStatus KoDb3dPolyline::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is tolerated, and the answer is eOk all the same.
    if (classId)
        *classId = kodb::platform::Guid{0x46C56738, 0x39C6, 0x4240, {0x8B, 0x9B, 0x00, 0x8C, 0xCD, 0x76, 0x9A, 0x84}};
    return Tarn::eOk;
}

KoDb::Poly3dType KoDb3dPolyline::polyType() const
{
    return poly3dImp()->polyType;
}

// Changes the stored type only, without creating or removing vertices; convertToPolyType does
// both. The range check relies on the simple type being the lowest enumerator and the cubic spline
// the highest.
Tarn::ErrorStatus KoDb3dPolyline::setPolyType(KoDb::Poly3dType type)
{
    if (type < KoDb::k3dSimplePoly || type > KoDb::k3dCubicSplinePoly)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    poly3dImp()->polyType = type;
    return Tarn::eOk;
}

namespace {

// Finds the database whose spline settings apply: the entity's own, or the host's working one for
// an entity not yet in a database. The result can be null, and the callers test for that.
KoDbDatabase* settingsDatabase(const KoDbEntity& entity)
{
    if (KoDbDatabase* database = entity.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDb3dPolyline::convertToPolyType(KoDb::Poly3dType type)
{
    if (type == KoDb::k3dSimplePoly)
        return straighten();
    if (type != KoDb::k3dQuadSplinePoly && type != KoDb::k3dCubicSplinePoly)
        return Tarn::eInvalidInput;
    KoDbDatabase* database = settingsDatabase(*this);
    if (!database)
        return Tarn::eNoDatabase;
    const std::int16_t segments = database->splinesegs();
    // A setting of 0 would be refused further down, so 8 segments stand in for it.
    return splineFit(type, segments == 0 ? 8 : segments);
}

// A straightening keeps the polyline's graphics mark where the host records graphics changes, a spline fit
// always; clearing the mark tells the reactors.
Tarn::ErrorStatus KoDb3dPolyline::straighten()
{
    // Read before the edit, which may change the mark, so that the earlier value can be restored.
    const bool wasGraphicsModified = poly3dImp()->hasFlag(KoDbImpObject::kGraphicsModified);
    assertWriteEnabled();
    // The reset is requested so that former control vertices become ordinary ones and the frame
    // becomes the polyline.
    const Tarn::ErrorStatus status = poly3dImp()->straightenVertices(true);
    if (status == Tarn::eOk && getGlobalsOf(database())->GetRecordFitGraphics() != 0)
        recordGraphicsModified(wasGraphicsModified);
    return status;
}

Tarn::ErrorStatus KoDb3dPolyline::splineFit()
{
    KoDbDatabase* database = settingsDatabase(*this);
    if (!database)
        return Tarn::eNoDatabase;
    const std::int16_t segments = database->splinesegs();
    // A spline type setting of 5 selects the quadratic spline and any other value the cubic. With
    // settings 5 and 0 the call becomes a quadratic fit with 8 segments.
    return splineFit(database->splinetype() == 5 ? KoDb::k3dQuadSplinePoly : KoDb::k3dCubicSplinePoly,
                     segments == 0 ? 8 : segments);
}

Tarn::ErrorStatus KoDb3dPolyline::splineFit(KoDb::Poly3dType type, std::int16_t segments)
{
    const bool wasGraphicsModified = poly3dImp()->hasFlag(KoDbImpObject::kGraphicsModified);
    assertWriteEnabled();
    const Tarn::ErrorStatus status = poly3dImp()->splineFitVertices(type, segments, wasGraphicsModified);
    if (status == Tarn::eOk)
        recordGraphicsModified(wasGraphicsModified);
    return status;
}

bool KoDb3dPolyline::isClosed() const
{
    return poly3dImp()->closed;
}

bool KoDb3dPolyline::isPeriodic() const
{
    return false;
}

// Only the flag changes. Fit vertices generated while the polyline was closed stay as they are
// until the next fit; makeClosed behaves the same way.
Tarn::ErrorStatus KoDb3dPolyline::makeOpen()
{
    assertWriteEnabled();
    poly3dImp()->closed = false;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::makeClosed()
{
    assertWriteEnabled();
    poly3dImp()->closed = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::appendVertex(KoDbObjectId& vertexId, KoDb3dPolylineVertex* vertex)
{
    vertexId.setNull();
    // This form hands out an id, so the polyline itself must already be in a database.
    if (!objectId())
        return Tarn::eNoDatabase;
    const Tarn::ErrorStatus status = poly3dImp()->appendSubEntity(vertexId, vertex);
    if (status != Tarn::eOk || polyType() == KoDb::k3dSimplePoly)
        return status;
    // The refit takes its spline type from the database setting, not from the polyline's current
    // type. Its status is returned, so an error can arrive together with a valid vertexId.
    return splineFit();
}

Tarn::ErrorStatus KoDb3dPolyline::appendVertex(KoDb3dPolylineVertex* vertex)
{
    if (!vertex)
        return Tarn::eNullEntityPointer;
    KoDbObjectId id;
    if (!objectId()) {
        // A vertex that is already in a database cannot be held by a polyline that is not.
        if (vertex->objectId())
            return Tarn::eOwnerNotInDatabase;
        assertWriteEnabled();
        // The list holds the vertex in memory from here on, and this path runs no refit.
        return poly3dImp()->appendSubEntity(id, vertex);
    }
    const Tarn::ErrorStatus status = appendVertex(id, vertex);
    // The id, not the status, tells whether the vertex went in: it is closed even when only the
    // refit after the append failed.
    if (!id.isNull() && vertex->close() != Tarn::eOk)
        KODB_FATAL(u"an appended vertex could not be closed");
    return status;
}

Tarn::ErrorStatus KoDb3dPolyline::insertVertexAt(KoDbObjectId& newVertexId, const KoDbObjectId& indexVertexId,
                                                 KoDb3dPolylineVertex* newVertex)
{
    const Tarn::ErrorStatus status = poly3dImp()->insertSubEntityAt(newVertexId, indexVertexId, newVertex);
    if (status != Tarn::eOk || polyType() == KoDb::k3dSimplePoly)
        return status;
    // The new vertex changes the frame, so the old fit vertices no longer describe the curve.
    return splineFit();
}

Tarn::ErrorStatus KoDb3dPolyline::insertVertexAt(const KoDb3dPolylineVertex* indexVertex,
                                                 KoDb3dPolylineVertex* newVertex)
{
    if (!newVertex)
        return Tarn::eNullEntityPointer;
    // This form works with pointers and checks only newVertex for null; indexVertex goes on to the
    // list as given.
    assertWriteEnabled();
    const Tarn::ErrorStatus status = poly3dImp()->insertSubEntityAfter(indexVertex, newVertex);
    if (status != Tarn::eOk || polyType() == KoDb::k3dSimplePoly)
        return status;
    return splineFit();
}

Tarn::ErrorStatus KoDb3dPolyline::openVertex(KoDb3dPolylineVertex*& vertex, KoDbObjectId vertexId, KoDb::OpenMode mode,
                                             bool openErased) const
{
    return kodb::openSubEntity(vertex, vertexId, mode, openErased);
}

KoDbObjectIterator* KoDb3dPolyline::vertexIterator() const
{
    // The caller owns the iterator and has to delete it.
    return new KoDbObjectIterator(this);
}

Tarn::ErrorStatus KoDb3dPolyline::openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode)
{
    return poly3dImp()->openSequenceEnd(sequenceEnd, mode);
}

Tarn::ErrorStatus KoDb3dPolyline::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDb3dPolyline::cast(other);
    // A source of a derived class is refused, as its additional data would be lost in the copy.
    if (!source || source->isA() != KoDb3dPolyline::desc())
        return Tarn::eIllegalEntityType;
    (void)setPropertiesFrom(source, false);
    KoDbImp3dPolyline* p = poly3dImp();
    p->polyType = source->polyType();
    p->closed = source->isClosed();
    (void)setXData(nullptr);
    // The old extended data was cleared just before, so a source without any leaves this polyline
    // without any. The holder frees the chain when the block ends.
    if (const resbufPointer data(source->xData()); data.get())
        (void)setXData(data.get());
    // Each copied vertex goes through appendVertex, which chooses between the database path and
    // the in-memory path.
    return kodb::polylines::copyVertices<KoDb3dPolylineVertex>(
        *p, *source->poly3dImp(), [&](KoDb3dPolylineVertex* vertex) { return appendVertex(vertex); });
    return Tarn::eOk;
}

KODB_COMPLEX_PROPERTY_SETTERS(KoDb3dPolyline)

Tarn::ErrorStatus KoDb3dPolylineVertex::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    // The vertex slots are filled only after the common entity part has succeeded.
    if (status == Tarn::eOk)
        pointImp()->fillLegacyVertex(record, pointImp()->vertexFlags());
    return status;
}

Tarn::ErrorStatus KoDb3dPolylineVertex::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    // Only the fit and control bits are taken from the record, which is all that vertexType needs.
    if (status == Tarn::eOk)
        pointImp()->setFromLegacyVertex(record, KoDbImpPointVertex::kFitVertex | KoDbImpPointVertex::kControlVertex);
    return status;
}
