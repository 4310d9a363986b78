// Between the lightweight polyline and the 2D polyline: the same planar curve in its two storage forms, with the
// object's identity handed over when asked.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/foundation/basics/fatal.h>

#include "database/objects/object_imp.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"

#include <memory>
#include <optional>
#include <vector>

Tarn::ErrorStatus KoDbPolyline::convertTo(KoDb2dPolyline*& polyline2d, bool transferIdentity)
{
    polyline2d = nullptr;
    // Held until the end, so that a failed allocation on the way loses nothing.
    const resbufPointer held(xData());
    resbuf* data = held.get();
    auto made = std::make_unique<KoDb2dPolyline>();
    (void)made->setPropertiesFrom(this, true);
    KoDbImpPolyline* p = plineImp();
    double uniform = 0.0;
    const bool isUniform = p->widthsUniform(uniform);
    if (isUniform)
        p->foldUniformWidths();
    double defaultStart = isUniform ? uniform : 0.0;
    double defaultEnd = defaultStart;
    bool anyWidth = false;
    for (unsigned int i = 0; i < p->numVerts() && !isUniform; ++i)
        anyWidth = anyWidth || p->widthsAt(i).start != 0.0 || p->widthsAt(i).end != 0.0;
    if (!isUniform && anyWidth) {
        defaultStart = p->widthsAt(0).start;
        defaultEnd = p->widthsAt(0).end;
    }
    KoDbImp2dPolyline* q = made->poly2dImp();
    q->defaultStartWidth = defaultStart;
    q->defaultEndWidth = defaultEnd;
    q->storeThickness(p->thicknessValue());
    (void)q->storeNormal(p->normalValue());
    q->elevation = p->elevationValue();
    q->setFlag(KoDbImp2dPolyline::kPlinegen, hasPlinegen());
    q->setFlag(KoDbImp2dPolyline::kClosed, isClosed());
    Tarn::ErrorStatus result = Tarn::eOk;
    if (transferIdentity) {
        result = handOverTo(made.get(), true, true);
        if (result != Tarn::eObjectToBeDeleted)
            return result;
    }
    for (unsigned int i = 0; i < p->numVerts(); ++i) {
        const KoDbPlineWidths pair = isUniform ? KoDbPlineWidths{defaultStart, defaultEnd} : p->widthsAt(i);
        auto* vertex = new KoDb2dVertex(KoGePoint3d(p->points[i].x, p->points[i].y, 0.0), p->bulgeAt(i), pair.start,
                                        pair.end, 0.0);
        (void)vertex->setPropertiesFrom(this, false);
        if (const Tarn::ErrorStatus appended = made->appendVertex(vertex); appended != Tarn::eOk) {
            delete vertex;
            return appended;
        }
    }
    const unsigned int before = p->numVerts();
    KoGePoint3d last =
        before ? KoGePoint3d(p->points[before - 1].x, p->points[before - 1].y, 0.0) : KoGePoint3d::kOrigin;
    for (unsigned int i = before; i < 2; ++i)
        (void)made->appendVertex(new KoDb2dVertex(last));
    if (before < 2)
        kodb::polylines::reportAddedVertices(*made, static_cast<int>(2 - before), false);
    if (data)
        (void)made->setXData(data);
    polyline2d = made.release();
    return result;
}

Tarn::ErrorStatus KoDbPolyline::convertFrom(KoDbEntity*& entity, bool transferIdentity)
{
    if (objectId())
        return Tarn::eAlreadyInDb;
    KoDb2dPolyline* source = KoDb2dPolyline::cast(entity);
    if (!source)
        return Tarn::eIllegalEntityType;
    const KoDb::Poly2dType type = source->polyType();
    if (type != KoDb::k2dSimplePoly && type != KoDb::k2dFitCurvePoly)
        return Tarn::eNotApplicable;
    const Tarn::ErrorStatus status = plineImp()->convertFrom(source, transferIdentity, false, false);
    if (!source)
        entity = nullptr;
    return status;
}

namespace {

// Counts the vertices that the polyline keeps (all but spline control vertices). A vertex with extended data, where
// they count, stops the walk: carriesData tells.
Tarn::ErrorStatus countKeptVertices(KoDb2dPolyline& source, bool ignoreXData, std::size_t& count, bool& carriesData)
{
    carriesData = false;
    count = 0;
    return kodb::polylines::forEachVertex(*source.poly2dImp(), KoDb::kForRead, [&](KoDbEntity& e, KoDbObjectId) {
        const KoDb2dVertex* vertex = KoDb2dVertex::cast(&e);
        if (!vertex)
            return true;
        if (!ignoreXData) {
            if (resbuf* data = vertex->xData()) {
                (void)koutRelRb(data);
                carriesData = true;
                return false;
            }
        }
        if (vertex->vertexType() != KoDb::k2dSplineCtlVertex)
            ++count;
        return true;
    });
}

// Copies the kept vertices into the polyline. The id of every vertex walked goes into erased when the identity is
// handed over, and into the remembered ids where they are asked for.
Tarn::ErrorStatus copyVertices(KoDbImpPolyline& p, KoDb2dPolyline& source, bool transferIdentity,
                               bool rememberVertexIds, std::vector<KoDbObjectId>& erased)
{
    return kodb::polylines::forEachVertex(*source.poly2dImp(), KoDb::kForRead, [&](KoDbEntity& e, KoDbObjectId id) {
        const KoDb2dVertex* vertex = KoDb2dVertex::cast(&e);
        if (!vertex)
            return true;
        if (vertex->vertexType() != KoDb::k2dSplineCtlVertex) {
            const KoGePoint3d place = vertex->position();
            (void)p.insertVertex(p.numVerts(), KoGePoint2d(place.x, place.y), vertex->bulge(), vertex->startWidth(),
                                 vertex->endWidth());
        }
        if (transferIdentity && !id.isNull())
            erased.push_back(id);
        if (rememberVertexIds)
            p.sourceVertexIds.push_back(id);
        return true;
    });
}

// The polyline takes the source's id: its vertices go, and the sequence end, which stays behind, stops naming it
// as its owner. Where the source does not hand itself over, the sequence end and the vertices come back and its
// status is answered; else the source is deleted and nothing is answered.
std::optional<Tarn::ErrorStatus> takeIdentity(KoDbPolyline* self, KoDb2dPolyline*& source,
                                              const std::vector<KoDbObjectId>& erased)
{
    for (const KoDbObjectId id : erased) {
        KoDbEntity* vertex = nullptr;
        if (kodbOpenKoDbEntity(vertex, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)vertex->erase(true);
            if (vertex->close() != Tarn::eOk)
                KODB_FATAL(u"a vertex handed over could not be closed");
        }
    }
    KoDbObjectId endId;
    KoDbObjectId endOwner;
    KoDbSequenceEnd* end = nullptr;
    if (source->openSequenceEnd(end, KoDb::kForWrite) == Tarn::eOk) {
        endId = end->objectId();
        endOwner = end->ownerId();
        (void)end->setOwnerId(KoDbObjectId());
        if (end->close() != Tarn::eOk)
            KODB_FATAL(u"the sequence end of a polyline handed over could not be closed");
    }
    const Tarn::ErrorStatus handed = source->handOverTo(self, true, true);
    if (handed != Tarn::eObjectToBeDeleted) {
        KoDbObject* endObject = nullptr;
        if (!endId.isNull() && kodbOpenKoDbObject(endObject, endId, KoDb::kForWrite) == Tarn::eOk) {
            (void)endObject->setOwnerId(endOwner);
            if (endObject->close() != Tarn::eOk)
                KODB_FATAL(u"a sequence end given back could not be closed");
        }
        for (const KoDbObjectId id : erased) {
            KoDbEntity* vertex = nullptr;
            if (kodbOpenKoDbEntity(vertex, id, KoDb::kForWrite, true) == Tarn::eOk) {
                (void)vertex->erase(false);
                if (vertex->close() != Tarn::eOk)
                    KODB_FATAL(u"a vertex given back could not be closed");
            }
        }
        return handed;
    }
    delete source;
    source = nullptr;
    return std::nullopt;
}

} // namespace

// Extended data go with the polyline unless ignored; a vertex with extended data of its own has nowhere to keep
// them here. Remembered vertex ids are every vertex walked, control vertices too, in their order.
Tarn::ErrorStatus KoDbImpPolyline::convertFrom(KoDb2dPolyline*& source, bool transferIdentity, bool ignoreXData,
                                               bool rememberVertexIds)
{
    KoDbPolyline* self = polyline();
    self->assertWriteEnabled();
    if (transferIdentity && !source->objectId())
        return Tarn::eInvalidInput;
    (void)self->setPropertiesFrom(source, true);
    storeElevation(source->elevation());
    (void)storeNormal(source->normal());
    (void)storeConstantWidth(source->defaultStartWidth());
    storeThickness(source->thickness());
    self->setClosed(source->isClosed());
    self->setPlinegen(source->isLinetypeGenerationOn());

    bool carriesData = false;
    std::size_t count = 0;
    Tarn::ErrorStatus walked = countKeptVertices(*source, ignoreXData, count, carriesData);
    if (walked != Tarn::eOk)
        return walked;
    if (carriesData)
        return Tarn::eNotApplicable;
    clearVertices(true, static_cast<unsigned int>(count));
    std::vector<KoDbObjectId> erased;
    walked = copyVertices(*this, *source, transferIdentity, rememberVertexIds, erased);
    if (walked != Tarn::eOk)
        return walked;
    if (!ignoreXData) {
        if (const resbufPointer data(source->xData()); data.get())
            (void)self->setXData(data.get());
    }
    if (transferIdentity) {
        if (const std::optional<Tarn::ErrorStatus> kept = takeIdentity(self, source, erased))
            return *kept;
    }
    if (numVerts() < 2) {
        const unsigned int before = numVerts();
        repairShortPolyline();
        kodb::polylines::reportAddedVertices(*self, static_cast<int>(2 - before), false);
    }
    return Tarn::eOk;
}
