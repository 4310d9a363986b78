/*
 * Turns a polyline's frame into a new spline entity that the caller owns. The degree is chosen
 * first, then the points are padded to suit it, and the knots are laid out last because they
 * depend on the final point count. The number of knots must equal points + degree + 1 in both the
 * closed and the open layout.
 */
#include "entities/polylines/old_style/spline_builder.h"

#include <kodb/database/core/database.h>
#include <kodb/entities/splines/spline.h>

#include <memory>

namespace kodb::polylines {

// Fewer than two points make no spline: the doubling of a cubic's second point needs one to double.
Tarn::ErrorStatus buildSpline(const std::vector<KoGePoint3d>& given, int type, bool closed,
                              const KoDbDatabase* database, KoDbSpline*& spline)
{
    spline = nullptr;
    if (given.size() < 2)
        return Tarn::eInvalidInput;
    int degree = 3;
    if (type == 2)
        degree = 2;
    else if (type == 0 && database && database->splinetype() == 5)
        degree = 2;
    std::vector<KoGePoint3d> points = given;
    // A, B, C becomes A, B, B, C, the four points a cubic needs at least.
    if (degree == 3 && points.size() < 4)
        points.insert(points.begin() + 1, points[1]);
    // Tests the given points, since a cubic pair has already grown to A, B, B; it still becomes
    // straight.
    if (given.size() == 2)
        degree = 1;
    // Wraps the curve: the cubic frame A, B, C, D, A gains B and C.
    if (closed)
        for (int i = 1; i < degree; ++i)
            points.push_back(points[static_cast<std::size_t>(i)]);
    const int n = static_cast<int>(points.size());
    KoGePoint3dArray control;
    for (const KoGePoint3d& point : points)
        control.append(point);
    KoGeDoubleArray knots;
    if (closed) {
        // Seven cubic points take the eleven knots -3 to 7, uniform and without repeated ends.
        for (int k = -degree; k <= n; ++k)
            knots.append(k);
    } else {
        // Five cubic points give 0 0 0 0 1 2 2 2 2; the repeated ends pin the curve to its end
        // points.
        for (int k = 0; k <= degree; ++k)
            knots.append(0.0);
        for (int k = 1; k <= n - degree - 1; ++k)
            knots.append(k);
        for (int k = 0; k <= degree; ++k)
            knots.append(n - degree);
    }
    auto made =
        std::make_unique<KoDbSpline>(degree, false, closed, closed, control, knots, KoGeDoubleArray(), 0.0, 0.0);
    if (made->isNull())
        return Tarn::eGeneralModelingFailure;
    // Until this release a failure frees the spline and leaves the caller's pointer null.
    spline = made.release();
    return Tarn::eOk;
}

} // namespace kodb::polylines
