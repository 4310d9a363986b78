#pragma once

#include <kodb/solids/entities/surface.h>

#include "entities/modeler_base/modeler_geometry_imp.h"

#include <cstdint>

/// A surface's body beside the numbers of isolines drawn on it in its two directions.
class KoDbImpSurface : public KoDbImpModelerGeometry
{
public:
    explicit KoDbImpSurface(KoDbSurface* owner);
    ~KoDbImpSurface() override;

    /// Hands both densities to the display cache.
    void showIsolines();

    std::uint16_t uIsolines = 0;
    std::uint16_t vIsolines = 0;
};

/// A planar surface holds nothing beyond the surface's own state.
class KoDbImpPlaneSurface : public KoDbImpSurface
{
public:
    explicit KoDbImpPlaneSurface(KoDbPlaneSurface* owner) : KoDbImpSurface(owner) {}
};

/// A surface in NURBS form holds nothing beyond the surface's own state.
class KoDbImpNurbSurface : public KoDbImpSurface
{
public:
    explicit KoDbImpNurbSurface(KoDbNurbSurface* owner) : KoDbImpSurface(owner) {}
};
