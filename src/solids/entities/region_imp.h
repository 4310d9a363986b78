#pragma once

#include <kodb/solids/entities/region.h>

#include "entities/modeler_base/modeler_geometry_imp.h"

class KoGePoint3d;
class KoGeVector3d;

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
};

/// The body of an entity, copied and taken by a new body entity.
class KoDbImpBody : public KoDbImpModelerGeometry
{
public:
    explicit KoDbImpBody(KoDbEntity* owner);
    ~KoDbImpBody() override;
};
