#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbImpPoint;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// One position in world coordinates, with a thickness, a normal and an ECS rotation that only orient the figure
/// drawn for it: the drawing's PDMODE chooses the figure (a dot, nothing, a cross, an X, a tick, with a circle or
/// a square around it) and PDSIZE its size, absolute when positive, else a share of the viewport's height.
///
/// What it adds to the promises of the entity:
/// - `getPlane`: Planarity kLinear, the plane through the position with the normal.
/// - `transformBy`: A translation moves only the position; any other transform carries the normal, scales the
/// thickness and turns the rotation with it.
/// - `getGripPoints`: The position, and the position raised by the thickness when there is one.
/// - `moveGripPointsAt`: Any index moves the whole point.
/// - `getOsnapPoints`: Node and nearest give the position; other modes add nothing.
/// - `intersectWith`: Another point meets it where the two coincide (or lie on one line along the projection
/// plane's normal); any other entity is asked with the roles exchanged.
class KODB_API KoDbPoint : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbPoint);

public:
    KoDbPoint();
    explicit KoDbPoint(const KoGePoint3d& position);
    ~KoDbPoint() override;

    KoGePoint3d position() const;
    Tarn::ErrorStatus setPosition(const KoGePoint3d& position);
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    /// Only with a thickness above 0, and when the entity casts shadows at all.
    bool castShadows() const override;
    bool receiveShadows() const override;
    KoGeVector3d normal() const;
    /// eDegenerateGeometry for a vector of squared length below 1e-10; the position stays.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    double ecsRotation() const;
    Tarn::ErrorStatus setEcsRotation(double rotation);

#include <kodb/entities/planar/planar_overrides.inc>
    /// The entity's traits, and a point's figure is drawn with line weight 0.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;

private:
    KoDbImpPoint* pointImp() const;
};
