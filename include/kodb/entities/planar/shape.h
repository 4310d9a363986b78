#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbImpShape;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// One shape of a compiled shape file, placed in the drawing: the shape is chosen by its number in the shape file
/// of a text style, and drawn at a position (kept in the coordinate system of the normal) with a size, rotation,
/// width factor, obliquing angle and thickness.
///
/// What it adds to the promises of the entity:
/// - `getPlane`: The plane through the position with the normal, planarity kPlanar.
/// - `transformBy`: As text: a translation moves only the position; otherwise the size, width factor, rotation and
/// obliquing angle follow the transformed axes of the shape, a rigid motion keeping size and width factor.
/// - `getGeomExtents`: The box of the shape's strokes; eInvalidExtents when its style's fonts do not load.
/// - `getGripPoints`: The position, and the position raised by the thickness when there is one.
/// - `moveGripPointsAt`: eInvalidInput for an empty list or a first index other than 0 or 1.
/// - `getOsnapPoints`: Insertion gives the position; other modes add nothing.
/// - `intersectWith`: The edges of the extents box meet the other entity.
class KODB_API KoDbShape : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbShape);

public:
    KoDbShape();
    KoDbShape(const KoGePoint3d& position, double size, double rotation = 0.0, double widthFactor = 0.0);
    ~KoDbShape() override;

    /// The world position.
    KoGePoint3d position() const;
    Tarn::ErrorStatus setPosition(const KoGePoint3d& position);
    double size() const;
    Tarn::ErrorStatus setSize(double size);
    /// The name of the shape in its style's shape file, a new string that the caller frees; null when the shape
    /// is not in the host's working database or has no name.
    char16_t* name() const;
    /// Finds the shape by name in the shape-file styles of the database: eNotInDatabase, eFileNotFound when a
    /// style's shape file does not load, eRecordNotInTable when no style has the name.
    Tarn::ErrorStatus setName(const char16_t* name);
    double rotation() const;
    /// The rotation is brought into [0, 2π).
    Tarn::ErrorStatus setRotation(double rotation);
    double widthFactor() const;
    Tarn::ErrorStatus setWidthFactor(double widthFactor);
    double oblique() const;
    Tarn::ErrorStatus setOblique(double oblique);
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    KoGeVector3d normal() const;
    /// eDegenerateGeometry for a vector of squared length below 1e-10; the stored position stays.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    std::int16_t shapeNumber() const;
    Tarn::ErrorStatus setShapeNumber(std::int16_t number);
    KoDbObjectId styleId() const;
    Tarn::ErrorStatus setStyleId(KoDbObjectId styleId);

#include <kodb/entities/planar/planar_overrides.inc>

    void getEcs(KoGeMatrix3d& ecs) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpShape* shapeImp() const;
};
