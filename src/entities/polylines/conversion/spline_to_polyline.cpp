// A spline turned into a polyline of points sampled along it, as close as the precision asks.

#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/splines/spline_to_polyline.h>
#include <kodb/geometry/linear/point2d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Thread rule: the process's, unlocked; the host sets them while no other thread converts splines.
std::int32_t gPlineType = 2;
std::int32_t gPlineConvertMode = 0;

struct Sampling
{
    double start = 0.0;
    double end = 0.0;
    double bend = 0.0;
    int k = 0;
    bool closed = false;
};

// The number of points that a precision asks for: by the chord tolerance 1 / (p^2 c), at least ((p + 1) / 2) K.
std::size_t countFor(const Sampling& s, int precision)
{
    const double p = precision + 1.0;
    const double span = s.end - s.start;
    std::size_t byChord = 2;
    if (s.bend > 0.0) {
        const double tolerance = 1.0 / (p * p * s.bend);
        // A parameter step h leaves a chord error of about c h^2 / 8.
        const double step = std::sqrt(8.0 * tolerance / s.bend);
        byChord = static_cast<std::size_t>(std::ceil(span / std::max(step, 1e-12))) + 1;
    }
    const std::size_t least = static_cast<std::size_t>(((precision + 1 + 1) / 2) * s.k);
    std::size_t count = std::max(byChord, least);
    if (s.closed && count > 2)
        --count;
    return std::min<std::size_t>(count, 1000000);
}

// The largest bend over a first sampling of the spline.
double largestBend(const KoDbSpline& spline, const Sampling& s)
{
    double bend = 0.0;
    const int probes = 20 * s.k;
    for (int i = 0; i <= probes; ++i) {
        KoGeVector3d second;
        if (spline.getSecondDeriv(s.start + (s.end - s.start) * i / probes, second) == Tarn::eOk)
            bend = std::max(bend, second.length());
    }
    return bend;
}

// The highest precision that the segment limit allows, found by halving the range; -1 when it allows them all.
int precisionAllowed(const Sampling& s, std::uint32_t maxSegments)
{
    if (countFor(s, 99) <= maxSegments)
        return -1;
    int low = 0;
    int high = 99;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (countFor(s, middle) <= maxSegments)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// Points at even steps of the parameter, and their parameters.
bool samplePoints(const KoDbSpline& spline, const Sampling& s, std::size_t count, std::vector<KoGePoint3d>& samples,
                  std::vector<double>& params)
{
    const std::size_t last = s.closed ? count : count - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = s.start + (s.end - s.start) * static_cast<double>(i) / static_cast<double>(last);
        KoGePoint3d point;
        if (spline.getPointAtParam(t, point) != Tarn::eOk)
            return false;
        samples.push_back(point);
        params.push_back(t);
    }
    return true;
}

// Fit points of a spline that passes through them stand in for the samples nearest them.
void pinFitPoints(const KoDbSpline& spline, const std::vector<double>& params, std::vector<KoGePoint3d>& samples)
{
    if (!spline.hasFitData() || spline.isRational() || std::fabs(spline.fitTolerance()) > 1e-10)
        return;
    for (int i = 1; i + 1 < spline.numFitPoints(); ++i) {
        KoGePoint3d fit;
        double at = 0.0;
        if (spline.getFitPointAt(i, fit) != Tarn::eOk || spline.getParamAtPoint(fit, at) != Tarn::eOk)
            continue;
        const auto after = std::lower_bound(params.begin(), params.end(), at);
        if (after == params.begin() || after == params.end())
            continue;
        const std::size_t j = static_cast<std::size_t>(after - params.begin());
        const std::size_t nearer = (at - params[j - 1] <= params[j] - at) ? j - 1 : j;
        samples[nearer] = fit;
    }
}

// Whether every control point lies at the height of the first, which it answers.
bool controlPointsLevel(const KoDbSpline& spline, double& elevation)
{
    KoGePoint3d first;
    (void)spline.getControlPointAt(0, first);
    elevation = first.z;
    bool flat = true;
    for (int i = 1; i < spline.numControlPoints(); ++i) {
        KoGePoint3d point;
        if (spline.getControlPointAt(i, point) == Tarn::eOk && std::fabs(point.z - first.z) > 1e-10)
            flat = false;
    }
    return flat;
}

// In the arc mode, the bulge of the segment that starts at sample i: a quarter of the turn of the tangent along it.
double segmentBulge(const KoDbSpline& spline, const std::vector<double>& params, std::size_t i)
{
    KoGeVector3d a;
    KoGeVector3d b;
    if (spline.getFirstDeriv(params[i], a) != Tarn::eOk || spline.getFirstDeriv(params[i + 1], b) != Tarn::eOk)
        return 0.0;
    double turn = std::atan2(b.y, b.x) - std::atan2(a.y, a.x);
    while (turn > M_PI)
        turn -= 2.0 * M_PI;
    while (turn <= -M_PI)
        turn += 2.0 * M_PI;
    return std::tan(turn / 4.0);
}

// A level spline becomes a lightweight polyline at its height, or an old-style one where the setting asks.
Tarn::ErrorStatus makeLevelPolyline(const KoDbSpline& spline, const std::vector<KoGePoint3d>& samples,
                                    const std::vector<double>& params, double elevation, bool closed,
                                    KoDbCurve*& polyline)
{
    auto made = std::make_unique<KoDbPolyline>(static_cast<unsigned int>(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double bulge = gPlineConvertMode == 1 && i + 1 < samples.size() ? segmentBulge(spline, params, i) : 0.0;
        (void)made->addVertexAt(made->numVerts(), KoGePoint2d(samples[i].x, samples[i].y), bulge, 0.0, 0.0);
    }
    made->setElevation(elevation);
    made->setClosed(closed);
    if (gPlineType == 0) {
        KoDb2dPolyline* converted = nullptr;
        if (const Tarn::ErrorStatus status = made->convertTo(converted, false); status != Tarn::eOk)
            return status;
        polyline = converted;
        return Tarn::eOk;
    }
    polyline = made.release();
    return Tarn::eOk;
}

} // namespace

std::int32_t& kodbPlineType()
{
    return gPlineType;
}

std::int32_t& kodbPlineConvertMode()
{
    return gPlineConvertMode;
}

Tarn::ErrorStatus kodbSplineToPolyline(const KoDbSpline& spline, KoDbCurve*& polyline, int precision,
                                       int* precisionLimit, std::uint32_t maxSegments)
{
    polyline = nullptr;
    if (spline.isNull())
        return Tarn::eInvalidInput;
    Sampling s;
    s.k = std::max(spline.numControlPoints() - 2, 1);
    if (maxSegments < static_cast<std::uint32_t>(s.k))
        return Tarn::eInvalidInput;
    if (spline.getStartParam(s.start) != Tarn::eOk || spline.getEndParam(s.end) != Tarn::eOk)
        return Tarn::eInvalidInput;
    s.closed = spline.isClosed();
    s.bend = largestBend(spline, s);
    const int limit = precisionAllowed(s, maxSegments);
    if (precisionLimit)
        *precisionLimit = limit;
    if (precision < 0)
        precision = limit < 0 ? 99 : limit;
    precision = std::min(precision, 99);

    std::vector<KoGePoint3d> samples;
    std::vector<double> params;
    if (!samplePoints(spline, s, std::max<std::size_t>(countFor(s, precision), 2), samples, params))
        return Tarn::eInvalidInput;
    pinFitPoints(spline, params, samples);
    double elevation = 0.0;
    if (controlPointsLevel(spline, elevation))
        return makeLevelPolyline(spline, samples, params, elevation, s.closed, polyline);
    KoArray<KoGePoint3d> points;
    for (const KoGePoint3d& point : samples)
        points.append(point);
    polyline = new KoDb3dPolyline(KoDb::k3dSimplePoly, points, s.closed);
    return Tarn::eOk;
}
