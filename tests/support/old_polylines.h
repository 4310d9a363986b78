#pragma once

// Old-style 2D polylines for tests, made from a list of vertices.

#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/geometry/linear/point3d.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace kodb::test {

/// A vertex: its place, bulge and start and end widths.
struct V
{
    double x;
    double y;
    double bulge = 0.0;
    double start = 0.0;
    double end = 0.0;
};

/// A polyline of the vertices, closed when asked.
inline std::unique_ptr<KoDb2dPolyline> make(std::initializer_list<V> vertices, bool closed = false)
{
    auto polyline = std::make_unique<KoDb2dPolyline>();
    for (const V& v : vertices)
        EXPECT_EQ(polyline->appendVertex(new KoDb2dVertex(KoGePoint3d(v.x, v.y, 0.0), v.bulge, v.start, v.end)),
                  Tarn::eOk);
    if (closed) {
        EXPECT_EQ(polyline->makeClosed(), Tarn::eOk);
    }
    return polyline;
}

} // namespace kodb::test
