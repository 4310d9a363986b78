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
    // The largest bend over a first sampling.
    const int probes = 20 * s.k;
    for (int i = 0; i <= probes; ++i) {
        KoGeVector3d second;
        if (spline.getSecondDeriv(s.start + (s.end - s.start) * i / probes, second) == Tarn::eOk)
            s.bend = std::max(s.bend, second.length());
    }
    // The precision that the segment limit allows, by halving the range.
    int limit = -1;
    if (countFor(s, 99) > maxSegments) {
        int low = 0;
        int high = 99;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (countFor(s, middle) <= maxSegments)
                low = middle;
            else
                high = middle - 1;
        }
        limit = low;
    }
    if (precisionLimit)
        *precisionLimit = limit;
    if (precision < 0)
        precision = limit < 0 ? 99 : limit;
    precision = std::min(precision, 99);

    const std::size_t count = std::max<std::size_t>(countFor(s, precision), 2);
    const std::size_t last = s.closed ? count : count - 1;
    std::vector<KoGePoint3d> samples;
    std::vector<double> params;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = s.start + (s.end - s.start) * static_cast<double>(i) / static_cast<double>(last);
        KoGePoint3d point;
        if (spline.getPointAtParam(t, point) != Tarn::eOk)
            return Tarn::eInvalidInput;
        samples.push_back(point);
        params.push_back(t);
    }
    // Fit points of a spline that passes through them stand in for the samples nearest them.
    if (spline.hasFitData() && !spline.isRational() && std::fabs(spline.fitTolerance()) <= 1e-10) {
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
    KoGePoint3d first;
    (void)spline.getControlPointAt(0, first);
    bool flat = true;
    for (int i = 1; i < spline.numControlPoints(); ++i) {
        KoGePoint3d point;
        if (spline.getControlPointAt(i, point) == Tarn::eOk && std::fabs(point.z - first.z) > 1e-10)
            flat = false;
    }
    if (!flat) {
        KoArray<KoGePoint3d> points;
        for (const KoGePoint3d& point : samples)
            points.append(point);
        polyline = new KoDb3dPolyline(KoDb::k3dSimplePoly, points, s.closed);
        return Tarn::eOk;
    }
    auto made = std::make_unique<KoDbPolyline>(static_cast<unsigned int>(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double bulge = 0.0;
        if (gPlineConvertMode == 1 && i + 1 < samples.size()) {
            KoGeVector3d a;
            KoGeVector3d b;
            if (spline.getFirstDeriv(params[i], a) == Tarn::eOk &&
                spline.getFirstDeriv(params[i + 1], b) == Tarn::eOk) {
                double turn = std::atan2(b.y, b.x) - std::atan2(a.y, a.x);
                while (turn > M_PI)
                    turn -= 2.0 * M_PI;
                while (turn <= -M_PI)
                    turn += 2.0 * M_PI;
                bulge = std::tan(turn / 4.0);
            }
        }
        (void)made->addVertexAt(made->numVerts(), KoGePoint2d(samples[i].x, samples[i].y), bulge, 0.0, 0.0);
    }
    made->setElevation(first.z);
    made->setClosed(s.closed);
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
