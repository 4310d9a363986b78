#pragma once

#include <kodb/graphics/interface/geometry.h>

namespace kodb {

/// A geometry that takes only lines, arcs and polygons: meshes, shells, texts, unbounded lines, lightweight
/// polylines, nested drawables and clip boundaries are declined, so that whoever draws falls back to the primitives
/// this geometry keeps. `Base` is the world or the viewport geometry.
template <typename Base>
class LinesOnlyGeometry : public Base
{
public:
    bool mesh(std::uint32_t, std::uint32_t, const KoGePoint3d*, const KoGiEdgeData*, const KoGiFaceData*,
              const KoGiVertexData*) const override
    {
        return false;
    }
    bool shell(std::uint32_t, const KoGePoint3d*, std::uint32_t, const std::int32_t*, const KoGiEdgeData*,
               const KoGiFaceData*, const KoGiVertexData*) const override
    {
        return false;
    }
    bool text(const KoGePoint3d&, const KoGeVector3d&, const KoGeVector3d&, double, double, double,
              const char16_t*) const override
    {
        return false;
    }
    bool text(const KoGePoint3d&, const KoGeVector3d&, const KoGeVector3d&, const char16_t*, std::int32_t, bool,
              const KoGiTextStyle&) const override
    {
        return false;
    }
    bool xline(const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
    bool ray(const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
    bool pline(const KoDbPolyline&, std::uint32_t, std::uint32_t) const override { return false; }
    bool draw(KoGiDrawable*) const override { return false; }
    bool pushClipBoundary(KoGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}
};

} // namespace kodb
