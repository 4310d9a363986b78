// Lines drawn tangent to curves.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/modeler_curve_imp.h"
#include "entities/splines/tangent_lines.h"
#include "solids/modeler/tangent_solver.h"

#include <memory>

namespace kodb {
namespace {

struct SplineDeleter
{
    void operator()(KoDbSpline* spline) const { delete spline; }
};

// One side of the tangent: a curve as the search takes it (held in its own world, or through the spline copy
// that stands for it), with its point nearest the pick, or the pick point alone.
struct Side
{
    // Owns the spline that curve points into when a copy was needed, so a Side must live as long
    // as its curve is used.
    std::unique_ptr<KoDbSpline, SplineDeleter> copy;
    // Borrowed, from the caller or from copy; null marks a side that is the pick point alone.
    // param has a meaning only when this is set.
    const KoDbImpModelerCurve* curve = nullptr;
    KoGePoint3d pick;
    KoGePoint3d nearest;
    double param = 0.0;

    Tarn::ErrorStatus take(const KoDbImpModelerCurve* given, const KoGePoint3d& pickPoint)
    {
        pick = pickPoint;
        nearest = pickPoint;
        curve = given;
        if (!given)
            return Tarn::eOk;
        // A curve held by the modeler is searched through its spline copy, and curve is then
        // redirected to the copy's implementation object.
        if (given->modeler()) {
            copy.reset(given->toSpline());
            if (!copy)
                return Tarn::eGeneralModelingFailure;
            curve = static_cast<const KoDbImpModelerCurve*>(copy->imp());
        }
        // The parameter found here is the starting guess of the tangent search, so the pick
        // decides which of several tangents is reached.
        curve->closestPointAndParam(pick, nearest, param);
        return Tarn::eOk;
    }
    // Needs a non-null curve, and one whose held curve belongs to the geometry library;
    // lineTangentTo2Curves asks modeler() before it takes the road that calls this.
    const KoGeCurve3d* geCurve() const { return reinterpret_cast<const KoGeCurve3d*>(curve->reachCurve()); }
};

tangents::Sample sampleOf(const KoGeCurve3d& curve, double param)
{
    tangents::Sample sample;
    KoGeVector3d derivative;
    // Order 1 yields the point and the first derivative. The derivative keeps its length, as the
    // search needs its direction alone.
    curve.evaluate(param, 1, sample.point, &derivative);
    sample.tangent = derivative;
    return sample;
}

// The geometry library's road: its segment tangent to two curves, or the search for one through a point.
Tarn::ErrorStatus geometryTangent(Side& first, Side& second, KoGePoint3d& start, KoGePoint3d& end)
{
    if (first.curve && second.curve) {
        KoGeLineSeg3d segment;
        bool success = false;
        // Two separate circles have four common tangents; the parameters nearest the picks steer
        // the search to one of them.
        segment.set(*first.geCurve(), *second.geCurve(), first.param, second.param, success);
        if (!success)
            return Tarn::eGeneralModelingFailure;
        start = segment.startPoint();
        end = segment.endPoint();
        return Tarn::eOk;
    }
    // One curve is present here: the caller has turned away the case of none, and the branch above
    // has taken the case of two.
    Side& touched = first.curve ? first : second;
    const KoGePoint3d through = first.curve ? second.pick : first.pick;
    const KoGeCurve3d& curve = *touched.geCurve();
    double param = touched.param;
    // param goes in as the guess and comes back as the parameter of the touching point.
    if (!tangents::tangentThroughPoint([&curve](double t) { return sampleOf(curve, t); }, through, param))
        return Tarn::eGeneralModelingFailure;
    const KoGePoint3d touch = curve.evalPoint(param);
    // start belongs to the first side and end to the second, whichever of them is the curve.
    start = first.curve ? touch : through;
    end = first.curve ? through : touch;
    return Tarn::eOk;
}

Tarn::ErrorStatus addLineToCurrentSpace(const KoGePoint3d& start, const KoGePoint3d& end)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectPointer<KoDbBlockTableRecord> space(database->currentSpaceId(), KoDb::kForWrite);
    if (space.status() != Tarn::eOk)
        return space.status();
    auto* line = new KoDbLine(start, end);
    // Until the append succeeds the line belongs to this function and is deleted; afterwards it
    // belongs to the database and must be closed instead.
    if (const Tarn::ErrorStatus status = space->appendKoDbEntity(line); status != Tarn::eOk) {
        delete line;
        return status;
    }
    return line->close();
}

} // namespace

Tarn::ErrorStatus lineTangentTo2Curves(const KoDbImpModelerCurve* first, const KoDbImpModelerCurve* second,
                                       const KoGePoint3d& firstPick, const KoGePoint3d& secondPick, std::int32_t value,
                                       KoGePoint3d& start, KoGePoint3d& end, bool addLine)
{
    // Two bare points leave nothing to touch: the answer is eOk, and start and end keep their
    // values.
    if (!first && !second)
        return Tarn::eOk;
    Side one;
    Side two;
    if (one.take(first, firstPick) != Tarn::eOk || two.take(second, secondPick) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    const bool modeler = (one.curve ? one.curve : two.curve)->modeler();
    // The results are gathered in locals, so start and end stay unchanged when the search fails.
    KoGePoint3d from;
    KoGePoint3d to;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (modeler) {
        const auto held = [](const Side& side) {
            return side.curve ? const_cast<ENTITY*>(side.curve->reachCurve()) : nullptr;
        };
        status = modelerLineTangentToCurves(held(one), one.param, one.nearest, held(two), two.param, two.nearest, value,
                                            from, to);
    } else {
        status = geometryTangent(one, two, from, to);
    }
    if (status != Tarn::eOk)
        return status;
    start = from;
    end = to;
    // start and end are already set here, so they hold the tangent even when adding the line
    // fails.
    if (addLine)
        return addLineToCurrentSpace(start, end);
    return Tarn::eOk;
}

} // namespace kodb
