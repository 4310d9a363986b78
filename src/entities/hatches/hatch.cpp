// The hatch: its registration, construction, plane, pattern settings, loops, seed points and associativity.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/reactors/hatch_oops_watcher.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbHatch, KoDbEntity, .drawingVersion = KoDb::kZsfR13, .maintenanceVersion = 0,
                         .ztxName = u"HATCH", .appName = u"Plexibase Classes")

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

const KoDbObjectContextPE* contextsOf(const KoDbHatch* hatch)
{
    return hatch ? KoDbObjectContextPE::getObjectContextPE(hatch) : nullptr;
}

// The curve matches the edge kind it is given with.
bool curveOfKind(const KoGeCurve2d* curve, std::int32_t kind)
{
    if (!curve)
        return false;
    switch (kind) {
    case KoDbHatch::kLine: return curve->type() == KoGe::kLineSeg2d;
    case KoDbHatch::kCirArc: return curve->type() == KoGe::kCircArc2d;
    case KoDbHatch::kEllArc: return curve->type() == KoGe::kEllipArc2d;
    case KoDbHatch::kSpline: return curve->type() == KoGe::kNurbCurve2d;
    default: return false;
    }
}

} // namespace

// The implementation

KoDbImpHatch::KoDbImpHatch(KoDbHatch* owner) : KoDbImpEntity(owner)
{
    seedPoints.append(KoGePoint2d(0.0, 0.0));
}

KoDbImpHatch::~KoDbImpHatch()
{
    if (watcher && (!databaseImp() || databaseImp()->isTearingDown()))
        watcher->forgetObjects();
    watcher.reset();
    delete mContextManager;
}

KoDbHatchScaleContextData* KoDbImpHatch::currentScaleData() const
{
    const KoDbObjectContextPE* pe = contextsOf(hatch());
    return pe ? KoDbHatchScaleContextData::cast(pe->getCurrentContextData(hatch(), kAnnotationScales, true)) : nullptr;
}

KoDbHatchScaleContextData* KoDbImpHatch::defaultScaleData() const
{
    const KoDbObjectContextPE* pe = contextsOf(hatch());
    return pe ? KoDbHatchScaleContextData::cast(pe->getDefaultContextData(hatch(), kAnnotationScales, true)) : nullptr;
}

KoDbHatchViewContextData* KoDbImpHatch::currentViewData() const
{
    const KoDbObjectContextPE* pe = contextsOf(hatch());
    return pe ? KoDbHatchViewContextData::cast(pe->getCurrentContextData(hatch(), kAnnotationScaleViews, false))
              : nullptr;
}

void KoDbImpHatch::forEachData(const std::function<void(KoDbHatchScaleContextData&)>& visit) const
{
    const KoDbObjectContextPE* pe = contextsOf(hatch());
    KoDbObjectContextDataManager* manager = pe ? pe->contextDataManager(hatch(), false) : nullptr;
    if (!manager)
        return;
    for (int s = 0; s < manager->numSubManagers(); ++s) {
        const KoDbContextDataSubManager* sub = manager->getSubManager(s);
        if (!sub)
            continue;
        // A data listed twice is visited once. The list is looked back over rather than noted, so that a walk needs
        // no memory: a loop is taken from every data when there is none to spare.
        KoDbObjectContextData* const first = sub->getDefaultContextData();
        const auto listedBefore = [sub, first](const KoDbObjectContextData* data, int index) {
            if (data == first)
                return true;
            for (int earlier = 0; earlier < index; ++earlier)
                if (sub->getContextData(earlier, false) == data)
                    return true;
            return false;
        };
        if (auto* hatchData = KoDbHatchScaleContextData::cast(first))
            visit(*hatchData);
        for (int i = 0; i < sub->numContexts(false); ++i) {
            KoDbObjectContextData* data = sub->getContextData(i, false);
            if (auto* hatchData = KoDbHatchScaleContextData::cast(data); hatchData && !listedBefore(data, i))
                visit(*hatchData);
        }
    }
}

KoHatchPattern KoDbImpHatch::currentPattern() const
{
    const KoDbHatchScaleContextData* data = currentScaleData();
    return data ? data->hatchPattern() : KoHatchPattern();
}

void KoDbImpHatch::evaluateHatch1(bool flag) const
{
    forEachData([flag](KoDbHatchScaleContextData& data) {
        if (auto* view = KoDbHatchViewContextData::cast(&data))
            (void)view->setEvaluateHatch(true, flag);
    });
}

KoGeMatrix3d KoDbImpHatch::planeToWorld() const
{
    KoGeMatrix3d m = KoGeMatrix3d::planeToWorld(normal);
    return m;
}

KoGePoint3d KoDbImpHatch::toWorld(const KoGePoint2d& point) const
{
    KoGePoint3d p(point.x, point.y, elevation);
    if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 1.0)
        p.transformBy(planeToWorld());
    return p;
}

KoGePoint2d KoDbImpHatch::toPlane(const KoGePoint3d& point) const
{
    KoGePoint3d p = point;
    if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 1.0)
        p.transformBy(KoGeMatrix3d::worldToPlane(normal));
    return {p.x, p.y};
}

// The public class

KoDbHatch::KoDbHatch() : KoDbEntity(new KoDbImpHatch(this))
{
    // Every hatch has its default pattern data and view from the start, also outside any database.
    (void)hatchImp()->defaultScaleData();
}

KoDbHatch::~KoDbHatch() = default;

KoDbImpHatch* KoDbHatch::hatchImp() const
{
    return static_cast<KoDbImpHatch*>(imp());
}

Tarn::ErrorStatus KoDbHatch::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xFE718E8F, 0xC3AA, 0x4F30, {0x91, 0x03, 0x43, 0x24, 0x50, 0xCF, 0x1D, 0xA1}};
    return Tarn::eOk;
}

double KoDbHatch::elevation() const
{
    return hatchImp()->elevation;
}

Tarn::ErrorStatus KoDbHatch::setElevation(double elevation)
{
    assertWriteEnabled();
    hatchImp()->elevation = elevation;
    return Tarn::eOk;
}

KoGeVector3d KoDbHatch::normal() const
{
    return hatchImp()->normal;
}

Tarn::ErrorStatus KoDbHatch::setNormal(const KoGeVector3d& normal)
{
    assertWriteEnabled();
    hatchImp()->normal = normal.normal();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    const KoDbImpHatch& h = *hatchImp();
    plane = KoGePlane(h.toWorld(KoGePoint2d(0.0, 0.0)), h.normal);
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

void KoDbHatch::getEcs(KoGeMatrix3d& ecs) const
{
    ecs = hatchImp()->planeToWorld();
}

KoDbHatch::HatchObjectType KoDbHatch::hatchObjectType() const
{
    return hatchImp()->objectType;
}

Tarn::ErrorStatus KoDbHatch::setHatchObjectType(HatchObjectType type)
{
    if (type != kHatchObject && type != kGradientObject)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpHatch& h = *hatchImp();
    h.objectType = type;
    if (type == kGradientObject) {
        h.solidFill = true;
        h.setSolidPatternName();
    }
    h.evaluateHatch1(false);
    // A new gradient runs straight across until it is given another.
    if (type == kGradientObject && h.gradient.name.empty())
        return setGradient(kPreDefinedGradient, u"LINEAR");
    return Tarn::eOk;
}

bool KoDbHatch::isGradient() const
{
    return hatchImp()->objectType == kGradientObject;
}

bool KoDbHatch::isHatch() const
{
    return hatchImp()->objectType == kHatchObject;
}

bool KoDbHatch::isSolidFill() const
{
    return hatchImp()->solidFill;
}

KoDbHatch::HatchPatternType KoDbHatch::patternType() const
{
    return hatchImp()->patternType;
}

const char16_t* KoDbHatch::patternName() const
{
    return hatchImp()->patternName.c_str();
}

Tarn::ErrorStatus KoDbHatch::setPattern(HatchPatternType type, const char16_t* name)
{
    if (isGradient())
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    return hatchImp()->setPattern(type, name);
}

Tarn::ErrorStatus KoDbHatch::setHatchPattern(const pd_pat* table, double angle)
{
    if (!table)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    return hatchImp()->setHatchPattern(table, angle);
}

double KoDbHatch::patternAngle() const
{
    return hatchImp()->patternAngle;
}

Tarn::ErrorStatus KoDbHatch::setPatternAngle(double angle)
{
    if (isGradient())
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    hatchImp()->patternAngle = angle;
    return Tarn::eOk;
}

double KoDbHatch::patternScale() const
{
    return hatchImp()->patternScale;
}

Tarn::ErrorStatus KoDbHatch::setPatternScale(double scale)
{
    if (isGradient())
        return Tarn::eNotApplicable;
    if (!(scale > 0.0))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    hatchImp()->patternScale = scale;
    return Tarn::eOk;
}

double KoDbHatch::patternSpace() const
{
    return hatchImp()->patternScale;
}

Tarn::ErrorStatus KoDbHatch::setPatternSpace(double space)
{
    return setPatternScale(space);
}

bool KoDbHatch::patternDouble() const
{
    return hatchImp()->patternDouble;
}

Tarn::ErrorStatus KoDbHatch::setPatternDouble(bool isDouble)
{
    if (isGradient())
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    hatchImp()->patternDouble = isDouble;
    return Tarn::eOk;
}

KoDbHatch::HatchStyle KoDbHatch::hatchStyle() const
{
    return hatchImp()->style;
}

Tarn::ErrorStatus KoDbHatch::setHatchStyle(HatchStyle style)
{
    if (style < kNormal || style > kIgnore)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    hatchImp()->style = style;
    if (hatchImp()->solidFill)
        hatchImp()->setSolidPatternName();
    hatchImp()->evaluateHatch1(false);
    return Tarn::eOk;
}

int KoDbHatch::numPatternDefinitions() const
{
    return hatchImp()->currentPattern().length();
}

Tarn::ErrorStatus KoDbHatch::getPatternDefinitionAt(int index, double& angle, double& baseX, double& baseY,
                                                    double& offsetX, double& offsetY, KoGeDoubleArray& dashes) const
{
    if (!isHatch())
        return Tarn::eNotApplicable;
    const KoHatchPattern pattern = hatchImp()->currentPattern();
    if (index < 0 || index >= pattern.length())
        return Tarn::eInvalidInput;
    const KoHatchPatLine& line = pattern[index];
    angle = line.angle;
    baseX = line.baseX;
    baseY = line.baseY;
    offsetX = line.offsetX;
    offsetY = line.offsetY;
    for (int i = 0; i < line.dashes.length(); ++i)
        dashes.append(line.dashes[i]);
    return Tarn::eOk;
}

KoGePoint2d KoDbHatch::originPoint() const
{
    return hatchImp()->originPoint();
}

Tarn::ErrorStatus KoDbHatch::setOriginPoint(const KoGePoint2d& origin)
{
    assertWriteEnabled();
    return hatchImp()->setOriginPoint(origin);
}

// The loops

int KoDbHatch::numLoops() const
{
    return static_cast<int>(hatchImp()->loops.size());
}

std::int32_t KoDbHatch::loopTypeAt(int index) const
{
    if (index < 0 || index >= numLoops())
        return 0;
    return hatchImp()->loops[index].type();
}

Tarn::ErrorStatus KoDbHatch::getLoopAt(int index, std::int32_t& loopType, KoGePoint2dArray& vertices,
                                       KoGeDoubleArray& bulges) const
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    // A loop kept per scale answers as the current data holds it.
    std::int32_t type = 0;
    const KoHatchBoundaryLoop& loop = *hatchImp()->getRawLoopDataAt(index, type);
    if ((loop.type() & kPolyline) == 0)
        return Tarn::eNotApplicable;
    loopType = type | kPolyline;
    const KoHatchPolyline* p = loop.polyline();
    if (!p)
        return Tarn::eOk;
    // A vertex or bulge left out would shift the rest: both lists are given whole or as they came.
    const int firstVertex = vertices.length();
    const int firstBulge = bulges.length();
    kodb::WholeAppend placed(vertices);
    kodb::WholeAppend curved(bulges);
    placed.addAll(p->vertices);
    curved.addAll(p->bulges);
    // A closed loop always ends on its first vertex again, so that the loop given back closes as it was, even one
    // of a single vertex or one that keeps its first vertex at its end.
    if (p->closed && placed.whole() && vertices.length() > firstVertex) {
        placed.add(KoGePoint2d(vertices[firstVertex]));
        if (curved.whole() && bulges.length() > firstBulge)
            curved.add(double(bulges[firstBulge]));
    }
    return kodb::finishAll(placed, curved);
}

Tarn::ErrorStatus KoDbHatch::getLoopAt(int index, std::int32_t& loopType, KoArray<const KoGeCurve2d*>& edges,
                                       KoArray<std::int32_t>& edgeTypes) const
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    std::int32_t type = 0;
    const KoHatchBoundaryLoop& loop = *hatchImp()->getRawLoopDataAt(index, type);
    if ((loop.type() & kPolyline) != 0)
        return Tarn::eNotApplicable;
    loopType = type & ~kPolyline;
    kodb::WholeAppend curves(edges);
    kodb::WholeAppend kinds(edgeTypes);
    if (const KoHatchEdgeList* e = loop.edges())
        for (int i = 0; i < e->numEdges() && curves.whole() && kinds.whole(); ++i) {
            curves.add(e->edges[i]);
            kinds.add(e->kinds[i]);
        }
    return kodb::finishAll(curves, kinds);
}

Tarn::ErrorStatus KoDbHatch::getLoopAt(int index, KoHatchBoundaryLoop& loop) const
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    // A loop kept per scale is copied as the current data holds it, with the hatch's boundary ids.
    std::int32_t type = 0;
    const KoHatchBoundaryLoop& raw = *hatchImp()->getRawLoopDataAt(index, type);
    loop = raw;
    loop.setType((type & ~kPolyline) | (raw.type() & kPolyline));
    loop.ids = hatchImp()->loops[static_cast<std::size_t>(index)].ids;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::appendLoop(std::int32_t loopType, const KoGePoint2dArray& vertices,
                                        const KoGeDoubleArray& bulges)
{
    return insertLoopAt(numLoops(), loopType, vertices, bulges);
}

Tarn::ErrorStatus KoDbHatch::insertLoopAt(int index, std::int32_t loopType, const KoGePoint2dArray& vertices,
                                          const KoGeDoubleArray& bulges)
{
    if (vertices.isEmpty())
        return Tarn::eInvalidInput;
    return kodb::insertPolylineLoop(*this, index, loopType, vertices, bulges);
}

Tarn::ErrorStatus kodb::insertPolylineLoop(KoDbHatch& hatch, int index, std::int32_t loopType,
                                           const KoGePoint2dArray& vertices, const KoGeDoubleArray& bulges)
{
    if (index < 0 || index > hatch.numLoops())
        return Tarn::eInvalidIndex;
    hatch.assertWriteEnabled();
    // Copies that find no memory come out empty: such a loop is not made.
    auto polyline = std::make_unique<KoHatchPolyline>();
    polyline->vertices = vertices;
    polyline->bulges = bulges;
    if (polyline->vertices.length() != vertices.length() || polyline->bulges.length() != bulges.length())
        return Tarn::eOutOfMemory;
    // A polyline loop is closed when its last vertex repeats its first; the repeat is kept as the closed flag, so
    // that a loop read out with getLoopAt and given back stays as it was.
    if (polyline->vertices.length() >= 2 && polyline->vertices[0].isEqualTo(polyline->vertices.last())) {
        polyline->vertices.removeLast();
        if (polyline->bulges.length() > polyline->vertices.length())
            polyline->bulges.removeLast();
        polyline->closed = true;
    }
    if (polyline->bulges.length() != polyline->vertices.length())
        polyline->bulges.setLogicalLength(0);
    KoHatchBoundaryLoop loop;
    loop.setType(loopType);
    loop.setPolyline(polyline.release());
    return hatch.hatchImp()->insertLoop(index, std::move(loop));
}

Tarn::ErrorStatus KoDbHatch::appendLoop(std::int32_t loopType, const KoArray<KoGeCurve2d*>& edges,
                                        const KoArray<std::int32_t>& edgeTypes)
{
    return insertLoopAt(numLoops(), loopType, edges, edgeTypes);
}

Tarn::ErrorStatus KoDbHatch::insertLoopAt(int index, std::int32_t loopType, const KoArray<KoGeCurve2d*>& edges,
                                          const KoArray<std::int32_t>& edgeTypes)
{
    if (edges.isEmpty() || edges.length() != edgeTypes.length())
        return Tarn::eInvalidInput;
    for (int i = 0; i < edges.length(); ++i)
        if (!curveOfKind(edges[i], edgeTypes[i]))
            return Tarn::eInvalidInput;
    // From here on the hatch owns the curves: a refused index destroys them, and so does a list without room for
    // them.
    std::unique_ptr<KoHatchEdgeList> list;
    int taken = 0;
    try {
        list = std::make_unique<KoHatchEdgeList>();
        for (; taken < edges.length(); ++taken)
            list->append(edgeTypes[taken], edges[taken]);
    } catch (...) {
        // The list freed the curves it took and the one it refused.
        for (int k = taken + (list ? 1 : 0); k < edges.length(); ++k)
            delete edges[k];
        throw;
    }
    if (index < 0 || index > numLoops())
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoHatchBoundaryLoop loop;
    loop.setType(loopType);
    loop.setEdges(list.release());
    return hatchImp()->insertLoop(index, std::move(loop));
}

Tarn::ErrorStatus KoDbHatch::appendLoop(std::int32_t loopType, const KoArray<KoDbObjectId>& ids)
{
    return insertLoopAt(numLoops(), loopType, ids);
}

// The loop made from the objects replaces nothing: an index outside the list is refused, as the forms with
// geometry refuse it. A loop that memory cannot be had for answers eOutOfMemory with the hatch and its boundary
// objects as they were.
Tarn::ErrorStatus KoDbHatch::insertLoopAt(int index, std::int32_t loopType, const KoArray<KoDbObjectId>& ids)
{
    if (ids.isEmpty())
        return Tarn::eInvalidInput;
    for (int i = 0; i < ids.length(); ++i)
        if (!ids[i].isValid())
            return Tarn::eInvalidInput;
    if (index < 0 || index > numLoops())
        return Tarn::eInvalidIndex;
    try {
        KoHatchBoundaryLoop loop;
        if (const Tarn::ErrorStatus status = kodb::loopFromObjects(*hatchImp(), ids, loop); status != Tarn::eOk)
            return status;
        assertWriteEnabled();
        loop.setType(loopType | (loop.type() & (kPolyline | kTextbox)));
        loop.ids = ids;
        if (loop.ids.length() != ids.length())
            return Tarn::eOutOfMemory;
        std::vector<KoDbObjectId> attached;
        if (hatchImp()->associative)
            kodb::attachToBoundary(*this, ids, true, &attached);
        try {
            return hatchImp()->insertLoop(index, std::move(loop));
        } catch (...) {
            kodb::detachFromBoundary(*this, attached);
            throw;
        }
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
}

Tarn::ErrorStatus KoDbHatch::removeLoopAt(int index)
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpHatch& h = *hatchImp();
    if (!h.associative)
        return h.removeLoop(index);
    // The objects that only this loop uses let the hatch go; they are listed before the loop goes, and a list that
    // cannot grow leaves the hatch as it was.
    const KoArray<KoDbObjectId>& gone = h.loops[static_cast<std::size_t>(index)].ids;
    KoArray<KoDbObjectId> detach;
    for (int i = 0; i < gone.length(); ++i) {
        bool kept = false;
        for (std::size_t other = 0; other < h.loops.size() && !kept; ++other)
            kept = static_cast<int>(other) != index && h.loops[other].ids.contains(gone[i]);
        if (!kept && !detach.contains(gone[i]) && detach.append(gone[i]) < 0)
            return Tarn::eOutOfMemory;
    }
    if (const Tarn::ErrorStatus status = h.removeLoop(index); status != Tarn::eOk)
        return status;
    kodb::attachToBoundary(*this, detach, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::getGeomExtents2d(KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const
{
    if (numLoops() == 0)
        return Tarn::eInvalidInput;
    return hatchImp()->extents2d(minPoint, maxPoint) ? Tarn::eOk : Tarn::eInvalidInput;
}

// Associativity

bool KoDbHatch::associative() const
{
    return hatchImp()->associative;
}

Tarn::ErrorStatus KoDbHatch::setAssociative(bool isAssociative)
{
    assertWriteEnabled();
    KoDbImpHatch& h = *hatchImp();
    if (h.associative == isAssociative)
        return Tarn::eOk;
    // A hatch in a drawing that lets its boundary go drops the boundary ids with the reactors.
    if (!isAssociative && !objectId().isNull()) {
        (void)h.removeAssociativity(true);
        h.boundaryAttachPending = false;
        return Tarn::eOk;
    }
    KoArray<KoDbObjectId> ids;
    if (const Tarn::ErrorStatus listed = getAssocObjIds(ids); listed != Tarn::eOk)
        return listed;
    kodb::attachToBoundary(*this, ids, isAssociative);
    if (!isAssociative)
        h.boundaryAttachPending = false;
    h.associative = isAssociative;
    return Tarn::eOk;
}

// A list that cannot grow for want of memory is a failure, with the array as it was: a short list given as whole
// would let a caller detach, or drop, a boundary it never saw.
Tarn::ErrorStatus KoDbHatch::getAssocObjIds(KoArray<KoDbObjectId>& ids) const
{
    const int before = ids.length();
    for (const KoHatchBoundaryLoop& loop : hatchImp()->loops)
        for (int i = 0; i < loop.ids.length(); ++i)
            if (!ids.contains(loop.ids[i]) && ids.append(loop.ids[i]) < 0) {
                ids.setLogicalLength(before);
                return Tarn::eOutOfMemory;
            }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::getAssocObjIdsAt(int loopIndex, KoArray<KoDbObjectId>& ids) const
{
    if (loopIndex < 0 || loopIndex >= numLoops())
        return Tarn::eInvalidIndex;
    const KoArray<KoDbObjectId>& loopIds = hatchImp()->loops[static_cast<std::size_t>(loopIndex)].ids;
    ids = loopIds;
    return ids.length() == loopIds.length() ? Tarn::eOk : Tarn::eOutOfMemory;
}

bool KoDbHatch::getSeedPoint(int loopIndex, KoGePoint2d& point) const
{
    const KoDbImpHatch& h = *hatchImp();
    if (loopIndex < 0 || loopIndex >= numLoops() || !h.associative || h.seedPoints.isEmpty())
        return false;
    int picked = 0;
    for (int i = 0; i <= loopIndex; ++i)
        if ((h.loops[i].type() & kDerived) != 0)
            ++picked;
    if (picked == 0 || picked > h.seedPoints.length())
        return false;
    point = h.seedPoints[picked - 1];
    return true;
}

int KoDbHatch::numSeedPoints() const
{
    return hatchImp()->seedPoints.length();
}

Tarn::ErrorStatus KoDbHatch::setHatchSeedPoints(const KoGePoint2dArray& points)
{
    assertWriteEnabled();
    // A buffer too small gives way to a larger one; when there is no memory for it, the seed points stay as they
    // were.
    KoGePoint2dArray& kept = hatchImp()->seedPoints;
    if (kept.physicalLength() < points.length() &&
        kept.setPhysicalLength(points.length()).physicalLength() < points.length())
        return Tarn::eOutOfMemory;
    kept = points;
    return Tarn::eOk;
}

// A boundary object that moved or changed gives its loops anew; one that is erased ends the association.
void KoDbHatch::modifiedGraphics(const KoDbObject* object)
{
    KoDbEntity::modifiedGraphics(object);
    if (!object || !associative())
        return;
    const KoDbObjectId changed = object->objectId();
    KoDbImpHatch& h = *hatchImp();
    if (isErased() || kodb::undo::isPlayingBack(h.databaseImp()))
        return;
    bool wasWritable = false;
    if (upgradeFromNotify(wasWritable) != Tarn::eOk)
        return;
    // The hatch goes back to notifying however the update ends, a shortage let out among the ways.
    struct Downgrade
    {
        ~Downgrade() { (void)self.downgradeToNotify(wasWritable); }
        KoDbHatch& self;
        bool wasWritable;
    } downgrade{*this, wasWritable};
    // A boundary object that became annotative, or stopped being so, gives its loops the bits it now earns.
    if (h.annoBoundariesHaveChanged()) {
        assertWriteEnabled();
        for (std::size_t i = 0; i < h.loops.size(); ++i) {
            kodb::refreshAnnotativeFlags(h.loops[i]);
            const KoHatchBoundaryLoop& loop = h.loops[i];
            h.forEachData([i, &loop](KoDbHatchScaleContextData& data) {
                if (static_cast<int>(i) < data.numLoops())
                    (void)data.setLoopAt(static_cast<int>(i), loop);
            });
        }
        h.updateAnnoUpdateEntry();
    }
    // The loops of the object are made anew from their objects; the hatch takes the whole set through its boundary
    // update, which also classifies them and makes the lines.
    // A loop traced from a point is traced again from it: made from the objects alone it could take a larger
    // region than the one around the point. Derived loops take the seed points in order.
    std::vector<KoHatchBoundaryLoop> updated;
    bool rebuiltAny = false;
    int derived = 0;
    for (std::size_t i = 0; i < h.loops.size(); ++i) {
        const int seed = (h.loops[i].type() & kDerived) != 0 ? derived++ : -1;
        KoHatchBoundaryLoop rebuilt;
        if (!h.loops[i].ids.contains(changed)) {
            updated.push_back(h.loops[i]);
            continue;
        }
        std::vector<KoHatchBoundaryLoop> traced;
        if (seed >= 0 && seed < h.seedPoints.length() &&
            kodb::traceLoops(h, h.loops[i].ids, h.seedPoints[seed], false, traced, object) == Tarn::eOk) {
            rebuilt = std::move(traced.front());
        } else if (kodb::loopFromObjects(h, h.loops[i].ids, rebuilt, object) != Tarn::eOk) {
            updated.push_back(h.loops[i]);
            continue;
        }
        rebuilt.setType((h.loops[i].type() & ~kPolyline) | (rebuilt.type() & kPolyline));
        rebuilt.ids = h.loops[i].ids;
        // A loop short of its ids would let the objects it runs along go: the shortage goes out instead, the
        // hatch keeping the loops it had.
        if (rebuilt.ids.length() != h.loops[i].ids.length())
            throw std::bad_alloc();
        updated.push_back(std::move(rebuilt));
        rebuiltAny = true;
    }
    if (rebuiltAny)
        (void)h.updateHatchBoundary(std::move(updated));
    else
        h.evaluateHatch1(false);
    h.notifyHost(object);
}

void KoDbHatch::erased(const KoDbObject* object, bool erasing)
{
    KoDbEntity::erased(object, erasing);
    if (!object || !erasing || !associative() || isErased() || kodb::undo::isPlayingBack(hatchImp()->databaseImp()))
        return;
    bool wasWritable = false;
    if (upgradeFromNotify(wasWritable) != Tarn::eOk)
        return;
    (void)hatchImp()->removeAssociativity(true);
    (void)downgradeToNotify(wasWritable);
}

void KoDbImpHatch::attachPendingBoundary()
{
    KoDbHatch& self = *hatch();
    if (!boundaryAttachPending || self.objectId().isNull())
        return;
    if (!associative) {
        boundaryAttachPending = false;
        return;
    }
    // A list that cannot be had keeps the attachment pending for the next close.
    KoArray<KoDbObjectId> ids;
    if (self.getAssocObjIds(ids) != Tarn::eOk)
        return;
    boundaryAttachPending = false;
    setBoundaryReactorsUnderConstruction(true);
    kodb::attachToBoundary(self, ids, true);
    setBoundaryReactorsUnderConstruction(false);
}

namespace {

// The boundary object no longer tells the hatch of its changes: opened for write even on a locked layer and when
// erased; when readers hold it open, the host is asked to let go of its own readers first, and, failing that, the
// object is made writable for the moment. Any other refusal leaves it.
void dropBoundaryReactor(KoDbObjectId id, KoDbObjectId hatch)
{
    KoDbObject* object = nullptr;
    Tarn::ErrorStatus opened = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite, true);
    if (opened == Tarn::eHadMultipleReaders) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr) {
            internal->releaseReaders(id);
            opened = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite, true);
        }
    }
    // The object is closed however the removal ends, a failed allocation among the ways.
    if (opened == Tarn::eOk) {
        try {
            (void)object->removePersistentReactor(hatch);
        } catch (...) {
            (void)object->close();
            throw;
        }
        (void)object->close();
        return;
    }
    if ((opened != Tarn::eWasOpenForRead && opened != Tarn::eHadMultipleReaders) ||
        kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
        return;
    bool wasNotifyOpen = false;
    bool wasWriteEnabled = false;
    int closedReaders = 0;
    const Tarn::ErrorStatus writable = accessKoDbObjectForWrite(object, wasNotifyOpen, wasWriteEnabled, closedReaders);
    const auto giveBack = [&] {
        (void)revertKoDbObjectFromWrite(object, writable, wasNotifyOpen, wasWriteEnabled, closedReaders);
        (void)object->close();
    };
    try {
        if (writable == Tarn::eOk)
            (void)object->removePersistentReactor(hatch);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

} // namespace

Tarn::ErrorStatus KoDbImpHatch::removeAssociativity(bool modify)
{
    if (!associative)
        return Tarn::eOk;
    KoDbHatch& self = *hatch();
    if (modify)
        self.assertWriteEnabled();
    const KoDbObjectId id = self.objectId();
    const KoArray<KoDbObjectId> none;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const KoArray<KoDbObjectId> ids = loops[i].ids;
        if (modify)
            (void)setAssocObjIdsAt(static_cast<int>(i), none);
        if (!id.isNull())
            for (int k = 0; k < ids.length(); ++k)
                if (!ids[k].isNull())
                    dropBoundaryReactor(ids[k], id);
    }
    if (modify)
        associative = false;
    sendLinkNotice(kLinkChanged, KoDbObjectId::kNull);
    if (modify)
        tellOfLostAssociativity();
    return Tarn::eOk;
}

// The pattern lines

Tarn::ErrorStatus KoDbHatch::evaluateHatch(bool now)
{
    hatchImp()->evaluateHatch1(false);
    if (!now)
        return Tarn::eOk;
    KoDbHatchViewContextData* view = hatchImp()->currentViewData();
    if (!view)
        return Tarn::eNotApplicable;
    KoGePoint2dArray starts, ends;
    return view->getHatchLinesData(this, starts, ends);
}

int KoDbHatch::numHatchLines() const
{
    const KoDbImpHatch& h = *hatchImp();
    if (h.solidFill || isGradient())
        return 0;
    KoDbHatchViewContextData* view = h.currentViewData();
    return view ? view->numHatchLines(this) : 0;
}

Tarn::ErrorStatus KoDbHatch::getHatchLineDataAt(int index, KoGePoint2d& start, KoGePoint2d& end) const
{
    if (hatchImp()->solidFill || isGradient())
        return Tarn::eNotApplicable;
    KoDbHatchViewContextData* view = hatchImp()->currentViewData();
    if (!view)
        return Tarn::eInvalidIndex;
    return view->getHatchLineDataAt(this, index, start, end);
}

Tarn::ErrorStatus KoDbHatch::getHatchLinesData(KoGePoint2dArray& starts, KoGePoint2dArray& ends) const
{
    starts.setLogicalLength(0);
    ends.setLogicalLength(0);
    if (hatchImp()->solidFill || isGradient())
        return Tarn::eNotApplicable;
    KoDbHatchViewContextData* view = hatchImp()->currentViewData();
    if (!view)
        return Tarn::eNotApplicable;
    return view->getHatchLinesData(this, starts, ends);
}

bool KoDbHatch::lineGenerationEnabled() const
{
    return hatchImp()->lineGeneration;
}

bool KoDbHatch::setLineGenerationEnabled(bool enabled)
{
    const bool before = hatchImp()->lineGeneration;
    if (before != enabled) {
        assertWriteEnabled();
        hatchImp()->lineGeneration = enabled;
        hatchImp()->evaluateHatch1(false);
    }
    return before;
}

namespace {

// Whether the hatch lies in the block of a layout other than the drawing's model and paper space.
bool onAnotherLayout(const KoDbHatch& hatch, const KoDbDatabase& drawing)
{
    const KoDbObjectId owner = hatch.ownerId();
    if (owner.isNull())
        return false;
    {
        KoDbObjectPointer<KoDbBlockTable> blocks(drawing.blockTableId(), KoDb::kForRead);
        if (blocks.status() != Tarn::eOk || owner == blocks->modelSpaceId() || owner == blocks->paperSpaceId())
            return false;
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(owner, KoDb::kForRead);
    return block.status() == Tarn::eOk && block->isLayout();
}

} // namespace

// The data made before the hatch had an id reach its extension dictionary with the close; the host hears of a
// closing hatch that follows its boundary, or that an undo replays.
Tarn::ErrorStatus KoDbHatch::subClose()
{
    KoDbImpHatch& h = *hatchImp();
    const KoDbDatabase* drawing = database();
    if (isWriteEnabled() && drawing && onAnotherLayout(*this, *drawing))
        recordGraphicsModified(false);
    if (isWriteEnabled() && !isErased() && drawing)
        if (const KoDbObjectContextPE* pe = contextsOf(this))
            (void)pe->saveContextData(this);
    if (isWriteEnabled() && drawing) {
        h.attachPendingBoundary();
        h.registerForViewChanges();
    }
    if (const Tarn::ErrorStatus status = KoDbEntity::subClose(); status != Tarn::eOk)
        return status;
    if (isWriteEnabled() && drawing) {
        const bool followed = (h.associative || h.watcher) && isModified() && (!isErased() || h.isUndoingErased());
        if (followed || h.isUndoing())
            h.notifyHost(this);
    }
    h.moved = false;
    return Tarn::eOk;
}

bool kodbHatchSolidFill(const KoDbHatch* hatch)
{
    return hatch && hatch->isSolidFill();
}

void kodbHatchSeedPoints(const KoDbHatch* hatch, KoGePoint2dArray& points)
{
    if (!hatch)
        return;
    const KoGePoint2dArray& own = hatch->hatchImp()->hatchSeedPoints();
    for (int i = 0; i < own.length(); ++i)
        points.append(own[i]);
}

Tarn::ErrorStatus kodbSetHatchSolidFill(KoDbHatch* hatch, bool solid)
{
    return hatch ? hatch->setHatchSolidFill(solid) : Tarn::eNullObjectPointer;
}

Tarn::ErrorStatus KoDbHatch::setHatchSolidFill(bool solid)
{
    if (isGradient())
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    hatchImp()->solidFill = solid;
    hatchImp()->evaluateHatch1(false);
    return Tarn::eOk;
}
