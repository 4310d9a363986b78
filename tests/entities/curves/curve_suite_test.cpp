// The suite that every curve class joins through its rows in curve_rows.cpp.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/classes/rx_class.h>

#include "curve_suite.h"
#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace kodb::test {
namespace {

using CurvePtr = std::unique_ptr<KoDbCurve>;

constexpr double kFractions[] = {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0};

double tolerance(double size)
{
    return 1e-9 * std::max(1.0, std::fabs(size));
}

struct Range
{
    double start = 0.0;
    double end = 0.0;
    double at(double fraction) const { return start + fraction * (end - start); }
};

// An unbounded curve is sampled over a stretch of its own.
Range rangeOf(const KoDbCurve& curve)
{
    Range range;
    if (curve.getEndParam(range.end) == Tarn::eNotApplicable) {
        range.start = 0.0;
        range.end = 10.0;
        return range;
    }
    EXPECT_EQ(curve.getStartParam(range.start), Tarn::eOk);
    return range;
}

bool isUnbounded(const KoDbCurve& curve)
{
    double end = 0.0;
    return curve.getEndParam(end) == Tarn::eNotApplicable;
}

KoGePoint3d pointAt(const KoDbCurve& curve, double param)
{
    KoGePoint3d point;
    EXPECT_EQ(curve.getPointAtParam(param, point), Tarn::eOk) << param;
    return point;
}

/// Everything the curve files in the plain form: equal bytes are an equal curve.
std::vector<std::uint8_t> stateOf(const KoDbCurve& curve)
{
    KoDbZsfCopyFiler filer;
    EXPECT_EQ(curve.zsfOutFields(&filer), Tarn::eOk);
    return {filer.data(), filer.data() + filer.size()};
}

/// The shape of the curve, to compare after arithmetic that is exact only within rounding.
std::vector<KoGePoint3d> samplesOf(const KoDbCurve& curve)
{
    const Range range = rangeOf(curve);
    std::vector<KoGePoint3d> points;
    for (double fraction : kFractions)
        points.push_back(pointAt(curve, range.at(fraction)));
    if (isUnbounded(curve))
        return points;
    KoDbExtents box;
    EXPECT_EQ(curve.getGeomExtents(box), Tarn::eOk);
    points.push_back(box.minPoint());
    points.push_back(box.maxPoint());
    return points;
}

void expectSameShape(const std::vector<KoGePoint3d>& a, const std::vector<KoGePoint3d>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_LE(a[i].distanceTo(b[i]), 1e-9 * std::max(1.0, a[i].asVector().length())) << i;
}

// The points of what a curve drew, read back from the recording: the vertices of polylines, and points all
// round the circles and arcs.
std::vector<KoGePoint3d> drawnPoints(const std::vector<std::string>& lines)
{
    auto readPoint = [](std::istringstream& in) {
        std::string token;
        in >> token;
        KoGePoint3d p;
        char comma = 0;
        std::istringstream t(token);
        t >> p.x >> comma >> p.y >> comma >> p.z;
        return p;
    };
    std::vector<KoGePoint3d> points;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "pline") {
            std::string from;
            std::string count;
            in >> from >> count;
            std::string token;
            while (in >> token) {
                std::istringstream again(token);
                points.push_back(readPoint(again));
            }
        } else if (kind == "polyline") {
            std::string token;
            while (in >> token && token != "normal") {
                std::istringstream again(token);
                points.push_back(readPoint(again));
            }
        } else if (kind == "circle" || kind == "arc") {
            const KoGePoint3d center = readPoint(in);
            double radius = 0.0;
            in >> radius;
            const KoGeVector3d normal = readPoint(in).asVector().normal();
            KoGeVector3d from = normal.perpVector();
            double sweep = 2.0 * M_PI;
            if (kind == "arc") {
                from = readPoint(in).asVector().normal();
                in >> sweep;
            }
            for (int i = 0; i <= 64; ++i)
                points.push_back(center + KoGeVector3d(from).rotateBy(sweep * i / 64.0, normal) * radius);
        } else if (kind == "polygon" || kind == "mesh" || kind == "shell" || kind == "xline" || kind == "ray") {
            ADD_FAILURE() << "the suite cannot read " << line;
        }
    }
    return points;
}

class CurveSuite : public testing::TestWithParam<CurveRow>
{
protected:
    CurvePtr make() const { return CurvePtr(GetParam().make()); }
    TestHost host;
};

TEST_P(CurveSuite, ParameterPointAndDistanceAgreeBothWays)
{
    const CurvePtr curve = make();
    const Range range = rangeOf(*curve);
    double previous = -1.0;
    for (double fraction : kFractions) {
        const double param = range.at(fraction);
        const KoGePoint3d point = pointAt(*curve, param);
        double back = 0.0;
        ASSERT_EQ(curve->getParamAtPoint(point, back), Tarn::eOk) << fraction;
        // A closed curve meets its start again at the end parameter.
        const bool wrapped = curve->isClosed() && fraction == 1.0;
        EXPECT_NEAR(wrapped ? back + (range.end - range.start) : back, param, tolerance(param));
        double dist = 0.0;
        ASSERT_EQ(curve->getDistAtParam(param, dist), Tarn::eOk);
        EXPECT_GT(dist, previous);
        previous = dist;
        double fromDist = 0.0;
        ASSERT_EQ(curve->getParamAtDist(dist, fromDist), Tarn::eOk);
        EXPECT_NEAR(fromDist, param, tolerance(param));
        KoGePoint3d atDist;
        ASSERT_EQ(curve->getPointAtDist(dist, atDist), Tarn::eOk);
        EXPECT_LE(atDist.distanceTo(point), tolerance(dist));
        double distAtPoint = 0.0;
        ASSERT_EQ(curve->getDistAtPoint(point, distAtPoint), Tarn::eOk);
        if (!wrapped) {
            EXPECT_NEAR(distAtPoint, dist, tolerance(dist));
        }
    }
    if (GetParam().unbounded)
        return;
    // The distance to the end is the length along the curve.
    double chords = 0.0;
    KoGePoint3d last = pointAt(*curve, range.start);
    for (int i = 1; i <= 4000; ++i) {
        const KoGePoint3d next = pointAt(*curve, range.at(i / 4000.0));
        chords += next.distanceTo(last);
        last = next;
    }
    EXPECT_NEAR(previous, chords, 1e-6 * std::max(1.0, chords));
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(curve->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(curve->getEndPoint(end), Tarn::eOk);
    EXPECT_LE(start.distanceTo(pointAt(*curve, range.start)), tolerance(0.0));
    EXPECT_LE(end.distanceTo(pointAt(*curve, range.end)), tolerance(0.0));
}

TEST_P(CurveSuite, DerivativesAgreeWithDifferences)
{
    const CurvePtr curve = make();
    const Range range = rangeOf(*curve);
    const double h = 1e-5 * (range.end - range.start);
    for (double fraction : {0.2, 0.5, 0.8}) {
        const double param = range.at(fraction);
        KoGeVector3d first;
        KoGeVector3d second;
        ASSERT_EQ(curve->getFirstDeriv(param, first), Tarn::eOk);
        ASSERT_EQ(curve->getSecondDeriv(param, second), Tarn::eOk);
        const KoGeVector3d difference = (pointAt(*curve, param + h) - pointAt(*curve, param - h)) / (2.0 * h);
        EXPECT_LE((difference - first).length(), 1e-5 * std::max(1.0, first.length())) << fraction;
        KoGeVector3d before;
        KoGeVector3d after;
        ASSERT_EQ(curve->getFirstDeriv(param - h, before), Tarn::eOk);
        ASSERT_EQ(curve->getFirstDeriv(param + h, after), Tarn::eOk);
        EXPECT_LE(((after - before) / (2.0 * h) - second).length(), 1e-4 * std::max(1.0, second.length()));
        // By point, the same as by parameter.
        KoGeVector3d byPoint;
        ASSERT_EQ(curve->getFirstDeriv(pointAt(*curve, param), byPoint), Tarn::eOk);
        EXPECT_LE((byPoint - first).length(), 1e-9 * std::max(1.0, first.length()));
    }
}

// A point off the curve has no derivative: the failure to find its parameter passes through (a spline's is a modeling
// failure), and the result stays as it was, but for the lightweight polyline, which leaves the zero vector. An
// unbounded curve answers its direction and the zero vector wherever the point lies.
TEST_P(CurveSuite, APointOffTheCurveHasNoDerivative)
{
    const CurvePtr curve = make();
    const KoGePoint3d away(1000.0, -1000.0, 777.0);
    const KoGeVector3d before(3.0, 5.0, 7.0);
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        const auto derivative = [&](const auto& where, KoGeVector3d& deriv) {
            return order == 1 ? curve->getFirstDeriv(where, deriv) : curve->getSecondDeriv(where, deriv);
        };
        KoGeVector3d deriv = before;
        const Tarn::ErrorStatus status = derivative(away, deriv);
        if (GetParam().unbounded) {
            KoGeVector3d atStart;
            ASSERT_EQ(status, Tarn::eOk);
            ASSERT_EQ(derivative(0.0, atStart), Tarn::eOk);
            EXPECT_EQ(deriv, atStart);
            continue;
        }
        EXPECT_EQ(status, KoDbSpline::cast(curve.get()) ? Tarn::eGeneralModelingFailure : Tarn::eInvalidInput);
        EXPECT_EQ(deriv, KoDbPolyline::cast(curve.get()) ? KoGeVector3d::kIdentity : before);
    }
}

// A point off the curve has no distance: the failure to find its parameter passes through (a spline's is a modeling
// failure) and the result stays as it was, but for the line, whose distance is its parameter and keeps the value
// projected onto the line, and the lightweight polyline, which answers zero.
TEST_P(CurveSuite, APointOffTheCurveHasNoDistance)
{
    const CurvePtr curve = make();
    const KoGePoint3d away(1000.0, -1000.0, 777.0);
    double param = 0.0;
    const Tarn::ErrorStatus status = curve->getParamAtPoint(away, param);
    EXPECT_EQ(status, KoDbSpline::cast(curve.get()) ? Tarn::eGeneralModelingFailure : Tarn::eInvalidInput);
    double dist = 12345.0;
    EXPECT_EQ(curve->getDistAtPoint(away, dist), status);
    if (KoDbLine::cast(curve.get()))
        EXPECT_EQ(dist, param);
    else
        EXPECT_EQ(dist, KoDbPolyline::cast(curve.get()) ? 0.0 : 12345.0);
}

// A distance finds its point through its parameter, and the first step that fails passes its status through with the
// point as it was (the lightweight polyline leaves the origin). A curve that stops at its ends has no point before
// the start or past the end; a circle wraps round, an ellipse measures a full turn from its start or back from its
// end, a spline stops at the end it reaches, and an unbounded curve runs on.
TEST_P(CurveSuite, ADistanceFindsItsPointThroughItsParameter)
{
    const CurvePtr curve = make();
    double total = 10.0;
    if (!GetParam().unbounded) {
        ASSERT_EQ(curve->getDistAtParam(rangeOf(*curve).end, total), Tarn::eOk);
    }
    const bool runsOn = GetParam().unbounded || KoDbCircle::cast(curve.get()) || KoDbEllipse::cast(curve.get()) ||
                        KoDbSpline::cast(curve.get());
    const KoGePoint3d before(3.0, 5.0, 7.0);
    for (double dist : {-1.0, 0.4 * total, total + 1.0}) {
        SCOPED_TRACE(dist);
        double param = 0.0;
        Tarn::ErrorStatus expected = curve->getParamAtDist(dist, param);
        KoGePoint3d atParam = before;
        if (expected == Tarn::eOk)
            expected = curve->getPointAtParam(param, atParam);
        KoGePoint3d point = before;
        const Tarn::ErrorStatus status = curve->getPointAtDist(dist, point);
        EXPECT_EQ(status, expected);
        if (runsOn || (dist >= 0.0 && dist <= total)) {
            EXPECT_EQ(status, Tarn::eOk);
            EXPECT_EQ(point, atParam);
        } else {
            EXPECT_EQ(status, Tarn::eInvalidInput);
            EXPECT_EQ(point, KoDbPolyline::cast(curve.get()) ? KoGePoint3d::kOrigin : before);
        }
    }
}

TEST_P(CurveSuite, SplitPiecesAddUp)
{
    if (GetParam().unbounded)
        GTEST_SKIP() << "the pieces of an unbounded curve have no length to add up";
    const CurvePtr curve = make();
    const Range range = rangeOf(*curve);
    double total = 0.0;
    const auto within = [](double size) {
        return GetParam().regeneratedPieces ? 1e-5 * std::max(1.0, size) : tolerance(size);
    };
    ASSERT_EQ(curve->getDistAtParam(range.end, total), Tarn::eOk);
    KoGeDoubleArray params;
    params.append(range.at(0.3));
    params.append(range.at(0.7));
    KoDbVoidPtrArray pieces;
    ASSERT_EQ(curve->getSplitCurves(params, pieces), Tarn::eOk);
    ASSERT_GE(pieces.length(), 2);
    double sum = 0.0;
    // The pieces follow each other; those of a closed curve start at the first split and come round to it.
    KoGePoint3d expected;
    ASSERT_EQ(curve->getStartPoint(expected), Tarn::eOk);
    if (curve->isClosed()) {
        ASSERT_EQ(static_cast<KoDbCurve*>(pieces[0])->getStartPoint(expected), Tarn::eOk);
    }
    const KoGePoint3d first = expected;
    for (int i = 0; i < pieces.length(); ++i) {
        CurvePtr piece(static_cast<KoDbCurve*>(pieces[i]));
        EXPECT_TRUE(piece->objectId().isNull());
        EXPECT_EQ(piece->colorIndex(), curve->colorIndex());
        KoGePoint3d start;
        KoGePoint3d end;
        ASSERT_EQ(piece->getStartPoint(start), Tarn::eOk);
        ASSERT_EQ(piece->getEndPoint(end), Tarn::eOk);
        EXPECT_LE(start.distanceTo(expected), within(total)) << i;
        expected = end;
        const Range own = rangeOf(*piece);
        double length = 0.0;
        ASSERT_EQ(piece->getDistAtParam(own.end, length), Tarn::eOk);
        sum += length;
    }
    KoGePoint3d end;
    ASSERT_EQ(curve->getEndPoint(end), Tarn::eOk);
    EXPECT_LE(expected.distanceTo(curve->isClosed() ? first : end), within(total));
    EXPECT_NEAR(sum, total, within(total));
}

TEST_P(CurveSuite, ExtentsHoldAllThatIsDrawn)
{
    if (GetParam().unbounded)
        GTEST_SKIP() << "an unbounded curve has no extents";
    const CurvePtr curve = make();
    KoDbExtents box;
    ASSERT_EQ(curve->getGeomExtents(box), Tarn::eOk);
    const double size = box.minPoint().distanceTo(box.maxPoint());
    // The recording keeps 9 significant digits of what is drawn.
    const double far = std::max(box.minPoint().asVector().length(), box.maxPoint().asVector().length());
    box.expandBy(std::max(tolerance(size), 1e-8 * far));
    // Some curves draw by the settings of a drawing, which the host's working one gives them.
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    RecordingDraw draw;
    curve->worldDraw(&draw);
    host.setWorkingDatabase(nullptr);
    std::vector<KoGePoint3d> points = drawnPoints(draw.lines());
    ASSERT_FALSE(points.empty());
    const Range range = rangeOf(*curve);
    for (int i = 0; i <= 50; ++i)
        points.push_back(pointAt(*curve, range.at(i / 50.0)));
    KoGePoint3dArray stretch;
    ASSERT_EQ(curve->getStretchPoints(stretch), Tarn::eOk);
    // The center of an elliptical arc stretches it, but it lies off the arc and is not drawn.
    const int stretched = GetParam().controlPointsStretch ? 0 : stretch.length();
    for (int i = GetParam().centerStretches ? 1 : 0; i < stretched; ++i)
        points.push_back(stretch[i]);
    for (const KoGePoint3d& p : points) {
        KoDbExtents grown = box;
        grown.addPoint(p);
        EXPECT_TRUE(grown.minPoint().isEqualTo(box.minPoint()) && grown.maxPoint().isEqualTo(box.maxPoint()))
            << p.x << "," << p.y << "," << p.z;
    }
}

TEST_P(CurveSuite, ATransformAndItsInverseCancel)
{
    const CurvePtr curve = make();
    const std::vector<KoGePoint3d> before = samplesOf(*curve);
    const KoGeMatrix3d transform = KoGeMatrix3d::translation(KoGeVector3d(3.0, -2.0, 5.0)) *
                                   KoGeMatrix3d::rotation(0.7, KoGeVector3d(1.0, 2.0, 3.0).normal()) *
                                   KoGeMatrix3d::scaling(2.5, KoGePoint3d(1.0, 1.0, 1.0));
    ASSERT_EQ(curve->transformBy(transform), Tarn::eOk);
    const std::vector<KoGePoint3d> moved = samplesOf(*curve);
    // The transformed points lie on the transformed curve (a closed curve may start elsewhere now).
    (void)moved;
    for (std::size_t i = 0; i < std::size(kFractions); ++i) {
        const KoGePoint3d expected = KoGePoint3d(before[i]).transformBy(transform);
        KoGePoint3d onCurve;
        ASSERT_EQ(curve->getClosestPointTo(expected, onCurve, false), Tarn::eOk);
        EXPECT_LE(onCurve.distanceTo(expected), 1e-8) << i;
    }
    ASSERT_EQ(curve->transformBy(transform.inverse()), Tarn::eOk);
    expectSameShape(samplesOf(*curve), before);

    KoDbEntity* copy = nullptr;
    ASSERT_EQ(curve->getTransformedCopy(KoGeMatrix3d(), copy), Tarn::eOk);
    CurvePtr kept(KoDbCurve::cast(copy));
    ASSERT_TRUE(kept);
    expectSameShape(samplesOf(*kept), samplesOf(*curve));
}

std::vector<KoGePoint3d> meet(const KoDbCurve& a, const KoDbCurve& b, KoDb::Intersect type, const KoGePlane* plane)
{
    KoGePoint3dArray points;
    const Tarn::ErrorStatus status =
        plane ? a.intersectWith(&b, type, *plane, points) : a.intersectWith(&b, type, points);
    EXPECT_EQ(status, Tarn::eOk);
    std::vector<KoGePoint3d> out(points.asArrayPtr(), points.asArrayPtr() + points.length());
    std::sort(out.begin(), out.end(), [](const KoGePoint3d& p, const KoGePoint3d& q) {
        return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
    });
    return out;
}

TEST_P(CurveSuite, IntersectionsAreTheSameFromEitherSide)
{
    const CurvePtr curve = make();
    int met = 0;
    for (const CurveRow& row : curveRows()) {
        // A curve meets a copy of itself all along, which no list of points describes.
        if (row.name == GetParam().name)
            continue;
        const CurvePtr other(row.make());
        for (const auto& [mine, theirs] :
             {std::pair{KoDb::kOnBothOperands, KoDb::kOnBothOperands}, std::pair{KoDb::kExtendThis, KoDb::kExtendArg},
              std::pair{KoDb::kExtendBoth, KoDb::kExtendBoth}}) {
            const std::vector<KoGePoint3d> ours = meet(*curve, *other, mine, nullptr);
            const std::vector<KoGePoint3d> theirsPoints = meet(*other, *curve, theirs, nullptr);
            ASSERT_EQ(ours.size(), theirsPoints.size()) << row.name << " " << mine;
            for (const KoGePoint3d& p : ours) {
                const bool matched = std::any_of(theirsPoints.begin(), theirsPoints.end(),
                                                 [&](const KoGePoint3d& q) { return p.distanceTo(q) <= 1e-7; });
                EXPECT_TRUE(matched) << row.name;
            }
            met += static_cast<int>(ours.size());
            // Every point lies on both curves as they were taken.
            for (const KoGePoint3d& p : ours) {
                KoGePoint3d closest;
                ASSERT_EQ(curve->getClosestPointTo(p, closest, mine != KoDb::kOnBothOperands), Tarn::eOk);
                EXPECT_LE(closest.distanceTo(p), 1e-7) << row.name;
            }
        }
    }
    EXPECT_GT(met, 0) << "the table holds no curve that meets this one";
}

TEST_P(CurveSuite, CopyUndoAndBothFormatsGiveTheCurveBack)
{
    const CurvePtr curve = make();
    const CurvePtr copy(KoDbCurve::cast(curve->clone()));
    ASSERT_TRUE(copy);
    if (GetParam().complex) {
        expectSameShape(samplesOf(*copy), samplesOf(*curve));
    } else {
        const std::vector<std::uint8_t> state = stateOf(*curve);
        EXPECT_EQ(stateOf(*copy), state);

        for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsfCurrent}) {
            KoDbMemoryZsfFiler filer;
            filer.setAllowNoDatabase(true);
            filer.setVersion(version, KoDb::kMReleaseCurrent);
            ASSERT_EQ(curve->zsfOutFields(&filer), Tarn::eOk);
            ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
            const CurvePtr read(KoDbCurve::cast(curve->isA()->create()));
            ASSERT_EQ(read->zsfInFields(&filer), Tarn::eOk) << version;
            EXPECT_EQ(stateOf(*read), state) << version;
        }

        BagOutFiler out;
        ASSERT_EQ(curve->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        // A reader takes the record's type (group 0) before the object reads the rest.
        ASSERT_EQ(chain->restype, 0);
        BagInFiler in(chain->rbnext, nullptr);
        in.haltAtClassBoundries(true);
        const CurvePtr read(KoDbCurve::cast(curve->isA()->create()));
        // The groups of a record end as the reader of records takes either answer: all read, or the end of the
        // class's own groups met and left for the next reader.
        const Tarn::ErrorStatus status = read->ztxInFields(&in);
        EXPECT_TRUE(status == Tarn::eOk || status == Tarn::eEndOfFile) << status;
        // The exchange format gives a new entity's unset references their modes, so only the curve is compared.
        expectSameShape(samplesOf(*read), samplesOf(*curve));
        EXPECT_EQ(read->colorIndex(), curve->colorIndex());
        (void)koutRelRb(chain);
    }

    KoDbDatabase database(true, true);
    KoDbObjectId id;
    KoDbCurve* added = KoDbCurve::cast(curve->clone());
    ASSERT_EQ(database.imp()->addKoDbObject(id, added), Tarn::eOk);
    ASSERT_EQ(added->close(), Tarn::eOk);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbCurve::cast(object)->transformBy(KoGeMatrix3d::scaling(3.0)), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(samplesOf(*KoDbCurve::cast(object)), samplesOf(*curve));
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// Through a drawing file of every format version, from model space back to model space.
TEST_P(CurveSuite, ADrawingFileGivesTheCurveBack)
{
    const CurvePtr curve = make();
    TempFolder folder;
    KoDbDatabase drawing;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    KoDbCurve* added = KoDbCurve::cast(curve->clone());
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, added), Tarn::eOk);
    ASSERT_EQ(added->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(drawing, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObject* read = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(read, backId, KoDb::kForRead), Tarn::eOk);
        const KoDbCurve* readCurve = KoDbCurve::cast(read);
        ASSERT_NE(readCurve, nullptr);
        EXPECT_EQ(readCurve->isA(), curve->isA());
        expectSameShape(samplesOf(*readCurve), samplesOf(*curve));
        EXPECT_EQ(readCurve->colorIndex(), curve->colorIndex());
        EXPECT_EQ(read->close(), Tarn::eOk);
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveSuite, testing::ValuesIn(curveRows()),
                         [](const testing::TestParamInfo<CurveRow>& info) { return info.param.name; });

} // namespace
} // namespace kodb::test
