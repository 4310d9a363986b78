#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

/// A door in plan, as an entity of its own: the hinge, the direction in which the closed leaf lies (its length is
/// the door's width), and how far the leaf swings open, counter-clockwise, in radians (negative: clockwise). It
/// draws the open leaf and its swing, files its four values, and moves, turns and mirrors with its references.
///
/// The class lives in the extension module that registers it: hosts make doors through the class, by its name.
class ExDoor : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(ExDoor);

public:
    ExDoor();
    ~ExDoor() override;

    KoGePoint3d hinge() const;
    KoGeVector3d leaf() const;
    double swing() const;
    Tarn::ErrorStatus setHinge(const KoGePoint3d& hinge);
    /// eInvalidInput for a leaf of zero length; nothing changes then.
    Tarn::ErrorStatus setLeaf(const KoGeVector3d& leaf);
    /// eInvalidInput for a swing of more than a half turn either way.
    Tarn::ErrorStatus setSwing(double swing);

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoGePoint3d mHinge;
    KoGeVector3d mLeaf{0.9, 0, 0};
    double mSwing = 1.5707963267948966;
};
