#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/solids/entities/region.h>

#include "entities/modeler_base/modeler_area_props.h"
#include "entities/modeler_base/modeler_geometry_imp.h"

class CurveIntxnPtList;
class Darray;
class KoGeMatrix3d;
class KoDbEntity;
class KoGeVector3d;

/// A line given by its two ends.
struct koline
{
    KoGePoint3d start;
    KoGePoint3d end;
};

/// A region's body is drawn as a region: its faces filled where the drawing fills them.
class KoDbImpRegion : public KoDbImpModelerGeometry
{
public:
    explicit KoDbImpRegion(KoDbRegion* owner);
    ~KoDbImpRegion() override;

    BODY* regionBody() const { return reinterpret_cast<BODY*>(entity()); }
    /// Whether the body is a planar region of the modeler.
    bool holdsRegion() const;
    /// A point of the plane and its normal; false for an empty region or a body that is not one.
    bool planeOf(KoGePoint3d& point, KoGeVector3d& normal) const;
    /// The plane's point as origin and its normal, and 0 as the distance, for a region with a body; nothing is
    /// written for an empty one. The first argument is not read.
    void coordinateSystem(const double* unused, double* origin, double* normal, double& distance) const;
    /// Whether the other region lies in this one's plane; false when either has no region body.
    bool isCoplanarWith(const KoDbImpRegion* other) const;
    /// The region's box, its corners in low and high; false, with both corners at the origin, without a region body.
    bool getRegionExtents(KoGePoint3d& low, KoGePoint3d& high) const;
    /// The points where the region meets another entity (seen along the projection when one is given). eInvalidInput
    /// for a body that is not a region.
    Tarn::ErrorStatus intersectWithEntity(const KoDbEntity* other, KoDb::Intersect type, const KoGeVector3d* projection,
                                          std::int64_t thisMarker, std::int64_t otherMarker,
                                          KoGePoint3dArray& points) const;
    /// The points where the region's edges meet the line (clipped to the region's box when asked), seen along the
    /// projection direction when one is given, which must be the region's normal either way; count grows by their
    /// number. eGeneralModelingFailure for a body that is not a region or another direction.
    Tarn::ErrorStatus intersectWithLine(const koline& line, CurveIntxnPtList& list, std::int32_t& count,
                                        const double* projDir, bool clipToBox) const;
    /// The area properties in the region's own frame. eInvalidInput for an empty region or a body that is not one.
    Tarn::ErrorStatus areaProps(ModelerAreaProps& props) const;
    /// The loops of the region, face by face with the outer loop first: the number of edges of each loop, 1 for
    /// a loop that begins a face and 0 for a hole, the modeler's word on each edge, and a new curve entity for
    /// each edge (the caller's), in the order of its loop. eInvalidInput for a body that is not a region or has no
    /// edges, or an edge that makes no curve (the curves made so far stay the caller's).
    Tarn::ErrorStatus getAllLoopsCurves(KoArray<std::int32_t>& edgesPerLoop, KoArray<std::int32_t>& faceStarts,
                                        KoArray<std::int32_t>& edgeData, KoArray<KoDbEntity*>& curves) const;
};

/// The same, with the modeler's edge of each curve beside it (the edges stay the body's).
Tarn::ErrorStatus collectRegionLoops(const KoDbImpRegion& region, KoArray<std::int32_t>& edgesPerLoop,
                                     KoArray<std::int32_t>& faceStarts, KoArray<std::int32_t>& edgeData,
                                     KoArray<KoDbEntity*>& curves, Darray& edges);

/// The outer boundary of each face of a region, moved by the transform: a geometry curve (the loop's one curve, or a
/// composite of its curves chained end to end) and a modeler wire of the loop's edges, both new and the caller's.
/// The outer boundary is the loop whose box holds the face's other loops; loopsDropped tells whether a face had
/// holes. eInvalidInput for a body that is no region, loop data that does not add up, or a loop curve that gives no
/// geometry curve; the modeler's status when it cannot make a wire.
Tarn::ErrorStatus getRegionFaceBoundaries(const KoDbRegion& region, const KoGeMatrix3d& transform,
                                          KoArray<void*>& boundaryCurves, KoArray<void*>& boundaryWires,
                                          bool& loopsDropped);
/// The same, keeping only the wires, or only the curves.
Tarn::ErrorStatus getRegionBoundaryWires(const KoDbRegion& region, const KoGeMatrix3d& transform, KoArray<void*>& wires,
                                         bool& loopsDropped);
Tarn::ErrorStatus getRegionBoundaryCurves(const KoDbRegion& region, const KoGeMatrix3d& transform,
                                          KoArray<void*>& curves, bool& loopsDropped);

/// The body of an entity, copied and taken by a new body entity.
class KoDbImpBody : public KoDbImpModelerGeometry
{
public:
    explicit KoDbImpBody(KoDbEntity* owner);
    ~KoDbImpBody() override;
};
