#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/procedural_surfaces.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/surfaces/surface_imp.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

/// An extruded surface's profile, vector and options beside its body.
class KoDbImpExtrudedSurface : public KoDbImpSurface
{
public:
    explicit KoDbImpExtrudedSurface(KoDbExtrudedSurface* owner) : KoDbImpSurface(owner) {}
    ~KoDbImpExtrudedSurface() override;

    KoDbImpSweepOptions options;
    KoGeVector3d sweepVector;
    KoGeMatrix3d sweepTransform;
    KoDbEntity* profile = nullptr;
};

class KoDbImpRevolvedSurface : public KoDbImpSurface
{
public:
    explicit KoDbImpRevolvedSurface(KoDbRevolvedSurface* owner) : KoDbImpSurface(owner) {}
    ~KoDbImpRevolvedSurface() override;

    KoDbImpRevolveOptions options;
    KoGePoint3d axisPoint;
    KoGeVector3d axisVector;
    KoGeMatrix3d startTransform;
    double revolveAngle = 0.0;
    double startAngle = 0.0;
    KoDbEntity* profile = nullptr;
};

class KoDbImpSweptSurface : public KoDbImpSurface
{
public:
    explicit KoDbImpSweptSurface(KoDbSweptSurface* owner) : KoDbImpSurface(owner) {}
    ~KoDbImpSweptSurface() override;

    KoDbImpSweepOptions options;
    KoGeMatrix3d sweepTransform;
    KoGeMatrix3d pathTransform;
    KoDbEntity* profile = nullptr;
    KoDbEntity* path = nullptr;
};

class KoDbImpLoftedSurface : public KoDbImpSurface
{
public:
    explicit KoDbImpLoftedSurface(KoDbLoftedSurface* owner) : KoDbImpSurface(owner) {}
    ~KoDbImpLoftedSurface() override;

    /// Deletes the cross sections, guides and path.
    void clearEntities();

    KoDbImpLoftOptions options;
    KoArray<KoDbEntity*> crossSections;
    KoArray<KoDbEntity*> guides;
    KoDbEntity* path = nullptr;
    KoGeMatrix3d loftTransform;
};

namespace kodb {

/// A body built for a surface becomes its own once the modeler has taken it in; a refused body is deleted.
Tarn::ErrorStatus installSurfaceBody(KoDbSurface& surface, BODY* body);

} // namespace kodb
