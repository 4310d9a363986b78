#pragma once

#include <kodb/entities/polylines/polyline3d.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"
#include "entities/polylines/old_style/polyline2d_imp.h"

#include <vector>

/// The fields of a 3D polyline after the complex header's. Its curve points are gathered afresh for every query,
/// so that no change of a vertex, in a database or not, leaves them stale.
class KoDbImp3dPolyline : public KoDbImpComplexHeader
{
public:
    explicit KoDbImp3dPolyline(KoDb3dPolyline* polyline);
    ~KoDbImp3dPolyline() override;
    /// After the header's close, the host redraws a changed polyline and its reactors hear of it.
    Tarn::ErrorStatus closeHook() override;

    KoDb3dPolyline* polyline() const { return static_cast<KoDb3dPolyline*>(publicEntity()); }
    KoDbSpace& subEntities() override { return mVertices; }
    bool isValidSubEntity(const KoDbObject* object) const override;

    KoDb::Poly3dType polyType = KoDb::k3dSimplePoly;
    bool closed = false;

    /// The points the curve runs through: every vertex of a simple polyline, the fit vertices of a fitted one.
    /// With checking, a vertex of the wrong kind gives eIllegalEntityType; an empty list gives eNullExtents.
    Tarn::ErrorStatus curvePoints(std::vector<KoGePoint3d>& points, bool check = true) const;
    /// The frame of a fit (its control vertices), or every vertex that is not a control vertex of a simple
    /// polyline: what the grips and the spline show.
    Tarn::ErrorStatus framePoints(std::vector<KoGePoint3d>& points, std::vector<KoDbObjectId>* ids = nullptr,
                                  std::vector<KoDbEntity*>* held = nullptr) const;

    Tarn::ErrorStatus straightenVertices(bool resetControlVertices);
    /// The vertices that the fit changes take `wasGraphicsModified`, the polyline's graphics mark before the
    /// fit, where the host records graphics changes.
    Tarn::ErrorStatus splineFitVertices(KoDb::Poly3dType type, std::int16_t segments, bool wasGraphicsModified);
    Tarn::ErrorStatus ensureTwoVertices();

private:
    KoDbPolylineSpace mVertices;
};
