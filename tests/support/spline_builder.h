#pragma once

#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/arrays.h>

#include <initializer_list>
#include <memory>

namespace kodb::test {

/// A spline of degree 1 through the points, one knot span from each to the next, so that every crossing of its
/// straight sides can be worked out by hand. It is held in the form that the document's modeler setting gives.
inline std::unique_ptr<KoDbSpline> degreeOneSpline(std::initializer_list<KoGePoint3d> points)
{
    KoGePoint3dArray control;
    KoGeDoubleArray knots;
    knots.append(0.0);
    double k = 0.0;
    for (const KoGePoint3d& point : points) {
        control.append(point);
        knots.append(k++);
    }
    knots.append(k - 1.0);
    return std::make_unique<KoDbSpline>(1, false, false, false, control, knots, KoGeDoubleArray(), 0.0, 0.0);
}

} // namespace kodb::test
