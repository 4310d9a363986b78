// The kinds of a 2D polyline: straightening takes a fit away, the curve fit puts a pair of tangent arcs on every
// segment, and the spline fit samples a B-spline whose frame is the user's vertices.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/spline_points.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using kodb::polylines::entriesOf;
using kodb::polylines::Entry;
using Writable = kodb::polylines::WritableVertex<KoDb2dVertex>;

double cross(const KoGeVector2d& a, const KoGeVector2d& b)
{
    return a.x * b.y - a.y * b.x;
}

bool isZero(const KoGeVector2d& v)
{
    return v.isZeroLength(KoGeContext::gTol);
}

KoGeVector2d unit(const KoGeVector2d& v)
{
    return isZero(v) ? KoGeVector2d(0.0, 0.0) : v / v.length();
}

// The lines through p along a and through q along b; false when they are parallel.
bool meet(const KoGePoint2d& p, const KoGeVector2d& a, const KoGePoint2d& q, const KoGeVector2d& b, KoGePoint2d& at)
{
    const double d = cross(a, b);
    if (std::fabs(d) < 1e-6)
        return false;
    const double qb = q.x * b.y - q.y * b.x;
    const double ap = a.x * p.y - a.y * p.x;
    at = KoGePoint2d(0.0, 0.0) + a * (qb / d) + b * (ap / d);
    return true;
}

// The half-angle tangent of the angle from one direction to another.
double halfAngleTangent(const KoGeVector2d& from, const KoGeVector2d& to)
{
    const double y = cross(from, to);
    const double x = from.dotProduct(to);
    const double r = std::sqrt(x * x + y * y) + x;
    if (std::fabs(y) * 1e-6 >= r)
        return 0.0;
    return y / r;
}

// One real vertex of the curve fit with what the fit learns of it.
struct FitRecord
{
    Entry entry;
    KoGePoint2d position;
    KoGeVector2d chord;
    KoGeVector2d unitChord;
    double chordLength = 0.0;
    double weight = 0.0;
    bool hasChord = false;
    KoGeVector2d tangent;
    bool hasTangent = false;
    bool ownTangent = false;
};

class CurveFit
{
public:
    explicit CurveFit(std::vector<FitRecord> records, bool closed) : mRecords(std::move(records)), mClosed(closed) {}

    void computeChords()
    {
        const int n = count();
        for (int i = 0; i < n; ++i) {
            FitRecord& r = mRecords[static_cast<std::size_t>(i)];
            if (!mClosed && i == n - 1)
                continue;
            r.chord = at(i + 1)->position - r.position;
            r.chordLength = r.chord.length();
            r.hasChord = !isZero(r.chord);
            r.unitChord = unit(r.chord);
        }
        for (int i = 0; i < n; ++i) {
            const FitRecord* before = at(i - 1);
            mRecords[static_cast<std::size_t>(i)].weight = std::fabs(cross(
                before ? before->unitChord : KoGeVector2d(0.0, 0.0), mRecords[static_cast<std::size_t>(i)].unitChord));
        }
    }

    void computeTangents()
    {
        const int n = count();
        if (mClosed) {
            for (int i = 0; i < n; ++i)
                tangentInside(i);
            return;
        }
        for (int i = 0; i + 2 < n; ++i)
            tangentInside(i);
        if (n > 1) {
            tangentBeforeLast(n - 2);
            tangentAtLast(n - 1);
        }
    }

    int count() const { return static_cast<int>(mRecords.size()); }
    int segmentCount() const { return mClosed ? (count() > 1 ? count() : 0) : std::max(0, count() - 1); }
    FitRecord& record(int i) { return *at(i); }

private:
    // The record at an index, cyclic for a closed polyline; null outside an open one.
    FitRecord* at(int i)
    {
        const int n = count();
        if (n == 0)
            return nullptr;
        if (mClosed)
            return &mRecords[static_cast<std::size_t>(((i % n) + n) % n)];
        if (i < 0 || i >= n)
            return nullptr;
        return &mRecords[static_cast<std::size_t>(i)];
    }
    bool chord(int i) { return at(i) && at(i)->hasChord; }
    bool tangent(int i) { return at(i) && at(i)->hasTangent; }
    KoGeVector2d unitChordOf(int i) { return at(i) ? at(i)->unitChord : KoGeVector2d(0.0, 0.0); }
    double lengthOf(int i) { return at(i) ? at(i)->chordLength : 0.0; }
    double weightOf(int i) { return at(i) ? at(i)->weight : 0.0; }

    void setTangent(int e, const KoGeVector2d& t)
    {
        FitRecord& r = *at(e);
        r.tangent = t;
        r.hasTangent = !isZero(t);
        if (r.hasTangent)
            r.tangent = unit(t);
    }

    // The tangent at e of the circle through three records.
    void circleTangent(int e, int q1, int q2, int q3)
    {
        const KoGeVector2d u1 = unitChordOf(q1);
        const KoGeVector2d u2 = unitChordOf(q2);
        const KoGePoint2d m1 = at(q1)->position + (at(q2)->position - at(q1)->position) / 2.0;
        const KoGePoint2d m2 = at(q2)->position + (at(q3)->position - at(q2)->position) / 2.0;
        KoGePoint2d centre;
        if (!meet(m1, KoGeVector2d(-u1.y, u1.x), m2, KoGeVector2d(-u2.y, u2.x), centre)) {
            setTangent(e, (u1 + u2) / 2.0);
            return;
        }
        const KoGeVector2d radius = at(e)->position - centre;
        KoGeVector2d t(-radius.y, radius.x);
        if (cross(u1, u2) <= 0.0)
            t = t * -1.0;
        setTangent(e, t);
    }

    // A neighbour's tangent mirrored about the chord that joins the two vertices.
    void mirroredTangent(int e, int neighbour)
    {
        const int from = std::min(e, neighbour);
        const KoGeVector2d c = unitChordOf(from);
        const KoGeVector2d t = at(neighbour)->tangent;
        setTangent(e, c * (2.0 * t.dotProduct(c)) - t);
    }

    void chordDirection(int e, int from) { setTangent(e, unitChordOf(from)); }

    void weightedMean(int e)
    {
        const KoGeVector2d t =
            unitChordOf(e) * (weightOf(e - 1) * lengthOf(e - 1)) + unitChordOf(e - 1) * (weightOf(e + 1) * lengthOf(e));
        setTangent(e, t);
    }

    bool own(int e)
    {
        FitRecord& r = *at(e);
        if (r.ownTangent && !isZero(r.tangent)) {
            r.hasTangent = true;
            r.tangent = unit(r.tangent);
            return true;
        }
        r.hasTangent = false;
        return false;
    }

    // A vertex with neighbours on both sides, or a closed polyline's.
    void tangentInside(int e)
    {
        if (own(e))
            return;
        if (!chord(e - 1)) {
            if (chord(e)) {
                if (chord(e + 1))
                    circleTangent(e, e, e + 1, e + 2);
                else if (!tangent(e + 1))
                    chordDirection(e, e);
                else
                    mirroredTangent(e, e + 1);
            }
        } else if (!chord(e)) {
            if (chord(e - 2))
                circleTangent(e, e - 2, e - 1, e);
            else if (!tangent(e - 1))
                chordDirection(e, e - 1);
            else
                mirroredTangent(e, e - 1);
        } else {
            if (chord(e - 2) && !chord(e + 1))
                at(e + 1)->weight = 1.0;
            else if (!chord(e - 2) && !chord(e + 1))
                circleTangent(e, e - 1, e, e + 1);
            else if (!chord(e - 2) && chord(e + 1))
                at(e - 1)->weight = 1.0;
        }
        if (!at(e)->hasTangent)
            weightedMean(e);
    }

    // The second-last vertex of an open polyline.
    void tangentBeforeLast(int e)
    {
        if (own(e))
            return;
        if (!chord(e - 1)) {
            if (chord(e)) {
                if (!tangent(e + 1))
                    chordDirection(e, e);
                else
                    mirroredTangent(e, e + 1);
            }
        } else if (!chord(e)) {
            if (chord(e - 2))
                circleTangent(e, e - 2, e - 1, e);
            else if (!tangent(e - 1))
                chordDirection(e, e - 1);
            else
                mirroredTangent(e, e - 1);
        } else if (!chord(e - 2)) {
            circleTangent(e, e - 1, e, e + 1);
        } else {
            at(e + 1)->weight = 1.0;
        }
        if (!at(e)->hasTangent && at(e - 1))
            weightedMean(e);
    }

    // The last vertex of an open polyline.
    void tangentAtLast(int e)
    {
        if (own(e))
            return;
        if (!chord(e - 1))
            return;
        if (chord(e - 2))
            circleTangent(e, e - 2, e - 1, e);
        else if (!tangent(e - 1))
            chordDirection(e, e - 1);
        else
            mirroredTangent(e, e - 1);
    }

    std::vector<FitRecord> mRecords;
    bool mClosed;
};

// The joint of the two arcs of a segment and their bulges.
struct Biarc
{
    KoGePoint2d joint;
    double first = 0.0;
    double second = 0.0;
};

Biarc fitSegment(const FitRecord& i, const FitRecord& j)
{
    Biarc fit;
    const KoGeVector2d u = i.unitChord;
    const KoGeVector2d ti = i.hasTangent ? i.tangent : KoGeVector2d(0.0, 0.0);
    const KoGeVector2d tj = j.hasTangent ? j.tangent : KoGeVector2d(0.0, 0.0);
    const double s1 = cross(ti, u);
    const double s2 = cross(tj, u);
    fit.joint = i.position;
    if (s1 * s2 < 0.0 && std::fabs(s1) > 1e-6 && std::fabs(s2) > 1e-6) {
        KoGePoint2d j0;
        if (meet(i.position, ti + u, j.position, tj + u, j0))
            fit.joint = j0;
    } else if (std::fabs(s1) >= 1e-6 && std::fabs(s2) >= 1e-6) {
        KoGePoint2d p;
        if (meet(i.position, ti, j.position, tj, p)) {
            KoGeVector2d d = unit(ti + tj);
            if (cross(ti, tj) * s1 < 0.0)
                d = d * -1.0;
            fit.joint = p + d * std::sqrt(p.distanceTo(i.position) * p.distanceTo(j.position));
        } else {
            fit.joint = i.position + (j.position - i.position) / 2.0;
        }
    }
    fit.first = halfAngleTangent(ti, fit.joint - i.position);
    fit.second = halfAngleTangent(j.position - fit.joint, tj);
    return fit;
}

} // namespace

// Generated vertices go: erased in a database, where a later fit may bring them back, and deleted outside one.
namespace {

// Where the host records graphics changes, a vertex that a fit changed is handed over with the mark it should
// carry: the one it had when it was opened, or for the spline fit the polyline's own at the start.
void recordFitGraphics(const KoDbImp2dPolyline& p, KoDbEntity& vertex, bool modified)
{
    if (getGlobalsOf(p.polyline()->database())->GetRecordFitGraphics() != 0)
        vertex.recordGraphicsModified(modified);
}

} // namespace

Tarn::ErrorStatus KoDbImp2dPolyline::straightenVertices(bool resetControlVertices, int& kept)
{
    assertWriteEnabled(1, 1);
    flags &= kClosed | kPlinegen | kGripRecording | kGripState;
    curveType = 0;
    kept = 0;
    KoDb2dVertex* lastKept = nullptr;
    KoDbObjectId lastKeptId;
    std::vector<KoDbEntity*> gone;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*this, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId id) {
            KoDb2dVertex* vertex = KoDb2dVertex::cast(&entity);
            if (!vertex)
                return true;
            KoDbImp2dVertex* v = vertex->vertex2dImp();
            const KoDb::Vertex2dType type = v->vertexType();
            const bool modified = vertex->isModifiedGraphics();
            if (type == KoDb::k2dSplineFitVertex || type == KoDb::k2dCurveFitVertex) {
                // The curve fit moved the user's end width onto its vertex; it goes back.
                if (type == KoDb::k2dCurveFitVertex && (lastKept || !lastKeptId.isNull())) {
                    const double end = v->endWidth();
                    if (lastKept) {
                        lastKept->vertex2dImp()->storeEndWidth(end);
                    } else {
                        KoDb2dVertex* object = nullptr;
                        if (kodbOpenKoDbObject(object, lastKeptId, KoDb::kForWrite) == Tarn::eOk) {
                            const bool keptModified = object->isModifiedGraphics();
                            object->vertex2dImp()->storeEndWidth(end);
                            recordFitGraphics(*this, *object, keptModified);
                            if (object->close() != Tarn::eOk)
                                KODB_FATAL(u"a straightened vertex could not be closed");
                        }
                    }
                }
                if (id.isNull()) {
                    gone.push_back(&entity);
                } else {
                    failure = entity.erase(true);
                    if (failure != Tarn::eOk)
                        return false;
                    recordFitGraphics(*this, entity, modified);
                }
                return true;
            }
            ++kept;
            if (resetControlVertices && type == KoDb::k2dSplineCtlVertex)
                v->setVertexType(KoDb::k2dVertex);
            v->storeBulge(0.0);
            recordFitGraphics(*this, *vertex, modified);
            if (id.isNull())
                lastKept = vertex;
            else
                lastKeptId = id;
            return true;
        });
    for (KoDbEntity* entity : gone) {
        (void)removeSubEntity(entity);
        delete entity;
    }
    if (walked != Tarn::eOk)
        return walked;
    return failure;
}

Tarn::ErrorStatus KoDbImp2dPolyline::curveFitVertices(bool markFitVertices)
{
    assertWriteEnabled(1, 1);
    const bool spline = (flags & kSplineFit) != 0;
    const bool mark = spline || markFitVertices;
    std::vector<FitRecord> records;
    Tarn::ErrorStatus walked = Tarn::eOk;
    {
        std::vector<Entry> entries = entriesOf(*this);
        for (const Entry& entry : entries) {
            if (entry.erased)
                continue;
            const KoDb2dVertex* vertex = nullptr;
            KoDb2dVertex* object = nullptr;
            if (entry.held) {
                vertex = KoDb2dVertex::cast(entry.held);
            } else {
                walked = kodbOpenKoDbObject(object, entry.id, KoDb::kForRead);
                if (walked != Tarn::eOk)
                    return walked;
                vertex = object;
            }
            if (vertex) {
                const KoDb::Vertex2dType type = vertex->vertexType();
                if (type == KoDb::k2dVertex || type == KoDb::k2dSplineFitVertex) {
                    FitRecord r;
                    r.entry = entry;
                    r.position = KoGePoint2d(vertex->position().x, vertex->position().y);
                    r.ownTangent = vertex->isTangentUsed();
                    if (r.ownTangent)
                        r.tangent = KoGeVector2d(std::cos(vertex->tangent()), std::sin(vertex->tangent()));
                    records.push_back(r);
                }
            }
            if (object && object->close() != Tarn::eOk)
                KODB_FATAL(u"a vertex read for a curve fit could not be closed");
        }
    }
    CurveFit fit(std::move(records), closed());
    fit.computeChords();
    fit.computeTangents();
    const int segments = fit.segmentCount();
    for (int k = 0; k < segments; ++k) {
        const FitRecord& from = fit.record(k);
        const FitRecord& to = fit.record(k + 1);
        const Biarc arcs = fitSegment(from, to);
        if (arcs.joint.x == from.position.x && arcs.joint.y == from.position.y)
            continue;
        Writable start(from.entry, false);
        if (!start.get())
            return start.status();
        const bool startModified = start->isModifiedGraphics();
        KoDbImp2dVertex* s = start->vertex2dImp();
        const double startWidth = s->startWidth();
        const double endWidth = s->endWidth();
        const double l1 =
            kodb::polylines::segmentLength(from.position, arcs.joint, arcs.first, kodb::polylines::kBulgeZero2d);
        const double l2 =
            kodb::polylines::segmentLength(arcs.joint, to.position, arcs.second, kodb::polylines::kBulgeZero2d);
        const double jointWidth = l1 + l2 > 0.0 ? (startWidth * l2 + endWidth * l1) / (l1 + l2) : startWidth;
        s->storeBulge(arcs.first);
        s->storeEndWidth(jointWidth);
        auto* made = new KoDb2dVertex(KoGePoint3d(arcs.joint.x, arcs.joint.y, 0.0), arcs.second, jointWidth, endWidth,
                                      s->tangent());
        (void)made->setPropertiesFrom(start.get(), true);
        if (mark)
            made->vertex2dImp()->setVertexType(KoDb::k2dCurveFitVertex);
        recordFitGraphics(*this, *start.get(), startModified);
        recordFitGraphics(*this, *made, false);
        Tarn::ErrorStatus inserted = Tarn::eOk;
        if (from.entry.held) {
            inserted = insertSubEntityAfter(from.entry.held, made);
        } else {
            KoDbObjectId madeId;
            inserted = insertSubEntityAt(madeId, from.entry.id, made);
            if (inserted == Tarn::eOk && made->close() != Tarn::eOk)
                KODB_FATAL(u"a curve-fit vertex could not be closed");
        }
        if (inserted != Tarn::eOk) {
            delete made;
            return inserted;
        }
    }
    if (!spline)
        setFlag(kCurveFit, markFitVertices);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImp2dPolyline::splineFitVertices(KoDb::Poly2dType type, std::int16_t segments,
                                                       bool wasGraphicsModified)
{
    if (segments == 0 || (type != KoDb::k2dQuadSplinePoly && type != KoDb::k2dCubicSplinePoly))
        return Tarn::eInvalidInput;
    // The frame is counted before anything changes: a refused fit keeps the arcs it would have straightened.
    int frame = 0;
    if (const Tarn::ErrorStatus counted = kodb::polylines::forEachVertex(
            *this, KoDb::kForRead,
            [&](KoDbEntity& entity, KoDbObjectId) {
                const KoDb2dVertex* v = KoDb2dVertex::cast(&entity);
                if (v && v->vertexType() != KoDb::k2dSplineFitVertex && v->vertexType() != KoDb::k2dCurveFitVertex)
                    ++frame;
                return true;
            });
        counted != Tarn::eOk)
        return counted;
    if (frame < 3)
        return Tarn::eNotApplicable;
    assertWriteEnabled(1, 1);
    int kept = 0;
    if (const Tarn::ErrorStatus straightened = straightenVertices(false, kept); straightened != Tarn::eOk)
        return straightened;

    std::vector<KoGePoint3d> control;
    double w0 = 0.0;
    double w1 = 0.0;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*this, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            KoDb2dVertex* vertex = KoDb2dVertex::cast(&entity);
            if (!vertex)
                return true;
            KoDbImp2dVertex* v = vertex->vertex2dImp();
            v->setVertexType(KoDb::k2dSplineCtlVertex);
            if (control.empty())
                w0 = v->startWidth();
            w1 = v->endWidth();
            control.push_back(v->position());
            recordFitGraphics(*this, *vertex, wasGraphicsModified);
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;

    const int order = type == KoDb::k2dQuadSplinePoly ? 3 : 4;
    double length = 0.0;
    const std::vector<KoGePoint3d> points =
        kodb::polylines::splinePoints(control, closed(), order, std::abs(segments), length);
    if (std::fabs(length) < 1e-10)
        length = 1.0;

    // The widths run from the first start width to the last end width along the chain of points.
    std::vector<double> starts(points.size(), w0);
    std::vector<double> ends(points.size(), w1);
    double run = 0.0;
    double width = w0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        starts[i] = width;
        if (i + 1 < points.size()) {
            run += std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
            width = w0 + (w1 - w0) * run / length;
        } else {
            width = w1;
        }
        ends[i] = width;
    }
    // Fit vertices stand after the first control vertex; erased ones left there by an earlier fit come back.
    const Tarn::ErrorStatus placed = kodb::polylines::placeGenerated<KoDb2dVertex>(
        *this, points.size(),
        [&] {
            auto* made = new KoDb2dVertex;
            (void)made->setPropertiesFrom(polyline(), true);
            return made;
        },
        [&](KoDb2dVertex& vertex, std::size_t i) {
            KoDbImp2dVertex* v = vertex.vertex2dImp();
            v->setPosition(points[i]);
            v->setVertexType(KoDb::k2dSplineFitVertex);
            v->storeStartWidth(starts[i]);
            v->storeEndWidth(ends[i]);
            v->storeBulge(0.0);
            v->storeTangent(0.0);
            v->setTangentUsed(false);
            recordFitGraphics(*this, vertex, wasGraphicsModified);
        });
    if (placed != Tarn::eOk)
        return placed;
    flags |= kSplineFit;
    curveType = type == KoDb::k2dQuadSplinePoly ? 5 : 6;
    if (segments < 0)
        if (const Tarn::ErrorStatus fitted = curveFitVertices(false); fitted != Tarn::eOk)
            return fitted;
    return Tarn::eOk;
}

// Straightening and spline fitting are no change of graphics the caller made: the polyline's graphics mark is
// what it was before, and clearing it tells the reactors.
Tarn::ErrorStatus KoDb2dPolyline::straighten()
{
    const bool wasGraphicsModified = poly2dImp()->hasFlag(KoDbImpObject::kGraphicsModified);
    assertWriteEnabled();
    int kept = 0;
    const Tarn::ErrorStatus status = poly2dImp()->straightenVertices(true, kept);
    if (status == Tarn::eOk)
        recordGraphicsModified(wasGraphicsModified);
    return status;
}

Tarn::ErrorStatus KoDb2dPolyline::curveFit()
{
    assertWriteEnabled();
    return poly2dImp()->curveFitVertices(true);
}

namespace {

KoDbDatabase* settingsDatabase(const KoDb2dPolyline& polyline)
{
    if (KoDbDatabase* database = polyline.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDb2dPolyline::splineFit()
{
    KoDbDatabase* database = settingsDatabase(*this);
    if (!database)
        return Tarn::eNoDatabase;
    const std::int16_t segments = database->splinesegs();
    return splineFit(database->splinetype() == 5 ? KoDb::k2dQuadSplinePoly : KoDb::k2dCubicSplinePoly,
                     segments == 0 ? 8 : segments);
}

Tarn::ErrorStatus KoDb2dPolyline::splineFit(KoDb::Poly2dType splineType, std::int16_t segments)
{
    const bool wasGraphicsModified = poly2dImp()->hasFlag(KoDbImpObject::kGraphicsModified);
    assertWriteEnabled();
    const Tarn::ErrorStatus status = poly2dImp()->splineFitVertices(splineType, segments, wasGraphicsModified);
    if (status == Tarn::eOk)
        recordGraphicsModified(wasGraphicsModified);
    return status;
}

Tarn::ErrorStatus KoDb2dPolyline::convertToPolyType(KoDb::Poly2dType type)
{
    switch (type) {
    case KoDb::k2dSimplePoly: return straighten();
    case KoDb::k2dFitCurvePoly: {
        if (const Tarn::ErrorStatus status = straighten(); status != Tarn::eOk)
            return status;
        return curveFit();
    }
    case KoDb::k2dQuadSplinePoly:
    case KoDb::k2dCubicSplinePoly: {
        KoDbDatabase* database = settingsDatabase(*this);
        if (!database)
            return Tarn::eNoDatabase;
        const std::int16_t segments = database->splinesegs();
        return splineFit(type, segments == 0 ? 8 : segments);
    }
    default: return Tarn::eInvalidInput;
    }
}
