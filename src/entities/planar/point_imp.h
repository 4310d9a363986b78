#pragma once

#include <kodb/entities/planar/point.h>
#include <kodb/graphics/interface/graphics_types.h>

#include "database/entities/entity_imp.h"
#include "entities/curves/curve/simple_entity_values.h"

class KoGiGeometry;
class KoGiSubEntityTraits;
class KoGiViewportDraw;

/// The fields of a point: its position in world coordinates and the rotation of its figure. Thickness and normal
/// live in the entity's optional slots, by the rules of the circle.
class KoDbImpPoint : public KoDbImpEntity
{
public:
    explicit KoDbImpPoint(KoDbPoint* point);

    KoGePoint3d position;
    double ecsRotation = 0.0;

    KoGeVector3d normalVector() const { return kodb::storedNormal(*this); }
    /// 2 for a point itself, 26 for an object of a class derived from it.
    std::int16_t tcode() const;

    /// The figure of the drawing's point mode, sized by PDSIZE; without a viewport a size taken from the view
    /// draws a dot.
    void drawFigure(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, KoDbDatabase* database,
                    KoGiViewportDraw* viewportDraw, KoGiRegenType regen) const;
    /// Pushes the transform from the figure's plane to the world when the figure needs one, and gives the
    /// position in that plane; false when nothing was pushed.
    bool pushFigureTransform(KoGiGeometry& geometry, KoGePoint3d& at) const;
    /// The figure's size for a share of the view's height: of the viewport drawn while the host plots, else of
    /// the document's current viewport (0 without one); sets dot when the view gives no size.
    double viewSize(KoGiViewportDraw& viewportDraw, const KoDbDatabase* database, double share, bool& dot) const;
    /// The mode that the point draws with: a dot on the layer of definition points.
    std::int16_t effectiveMode(const KoDbDatabase* database) const;
};
