#pragma once

#include <kodb/entities/planar/shape.h>

#include "database/entities/entity_imp.h"

/// The fields of a shape, all plain: the position in the coordinate system of the normal, the placing values, the
/// shape number and the style that holds the shape file.
class KoDbImpShape : public KoDbImpEntity
{
public:
    explicit KoDbImpShape(KoDbShape* shape) : KoDbImpEntity(shape) {}

    KoGePoint3d position;
    double size = 0.0;
    double rotation = 0.0;
    double widthFactor = 0.0;
    double oblique = 0.0;
    std::int16_t shapeNumber = 0;
    KoDbObjectId styleId;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    double shapeThickness = 0.0;

    KoGePoint3d worldPosition() const;
    /// 4 for a shape itself, 26 for an object of a class derived from it.
    std::int16_t tcode() const;
    /// Makes the fonts of the shape's style current in the shape engine: the engine's answer, positive when
    /// they loaded.
    std::int32_t loadStyleFonts(KoDbDatabase* database) const;
};
