#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbEntity;
class KoGiDrawable;

namespace floorplan {

/// A world draw that turns what entities draw into SVG: lines, polylines, polygons, circles and arcs as paths, filled
/// polygons and shells (solids, arrowheads, hatches) as filled paths, and texts as text elements, in the colour and
/// linetype of the entity or its layer. Drawn in plan: z is dropped and y points up in the picture.
class SvgDraw : public KoGiWorldDraw
{
public:
    explicit SvgDraw(KoDbDatabase& database);
    ~SvgDraw() override;

    /// Sets the entity's traits, then has it draw itself, and what its world draw leaves to the view in the plan
    /// view; answers false for an entity that is invisible.
    bool drawEntity(KoDbEntity& entity);
    /// The picture of everything drawn so far, framed around it.
    std::string svg(const std::string& title) const;
    std::size_t pathCount() const { return mPaths.size(); }

    KoGiSubEntityTraits& subEntityTraits() const override;
    KoRxObject* rawGeometry() const override { return nullptr; }
    KoGiContext* context() override;
    bool regenAbort() const override { return false; }
    KoGiRegenType regenType() const override { return kKoGiStandardDisplay; }
    bool isDragging() const override { return false; }
    std::uint32_t numberOfIsolines() const override { return 4; }
    double deviation(KoGiDeviationType, const KoGePoint3d&) const override { return 0.01; }
    KoGiWorldGeometry& geometry() const override;

private:
    class Context;
    class Geometry;
    class Traits;
    class PlanViewport;
    class ViewportGeometry;
    class PlanDraw;
    friend class Geometry;

    struct Path
    {
        std::string data;
        std::string stroke;
        std::string dashes;
        bool filled = false;
        std::string element; ///< a whole element of its own, such as a text, in place of a path
    };

    /// Draws a drawable inside another one, such as an entity of a block that a reference draws.
    void drawNested(KoGiDrawable& drawable) const;
    /// Adds a path in the current colour and linetype; the points widen the frame.
    void addPath(std::string data, const std::vector<KoGePoint3d>& frame, bool filled) const;
    /// Adds a whole SVG element in drawing units; the points widen the frame.
    void addElement(std::string element, const std::vector<KoGePoint3d>& frame) const;
    std::string currentStroke() const;
    std::string currentDashes() const;

    KoDbDatabase& mDatabase;
    std::unique_ptr<Context> mContext;
    std::unique_ptr<Geometry> mGeometry;
    std::unique_ptr<Traits> mTraits;
    std::unique_ptr<PlanDraw> mPlanDraw;
    mutable std::vector<Path> mPaths;
    mutable int mNesting = 0; ///< how many blocks deep the drawable being drawn lies
    mutable double mLow[2] = {1e300, 1e300};
    mutable double mHigh[2] = {-1e300, -1e300};
};

} // namespace floorplan
