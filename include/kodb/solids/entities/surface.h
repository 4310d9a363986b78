#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/entities/modeler_base/modeler.h>

class KoDb3dSolid;
class KoDbImpSurface;
class KoDbRegion;

namespace kodb::platform {
struct Guid;
}

/// An entity whose geometry is one sheet body of the solid modeler, drawn with a number of isolines in each of its
/// two directions. A new surface takes its isoline densities from the working drawing's SURFU and SURFV (0 and 0
/// without one) and holds no body until a creation operation of its kind gives it one.
class KODB_API KoDbSurface : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbSurface);

public:
    KoDbSurface();
    ~KoDbSurface() override;

    /// The surface an entity stands for, new and the caller's: a thick curve, 2D solid or trace extruded by its
    /// thickness along its normal, a closed planar curve, 3D face, trace or 2D solid filled, a region as it is.
    /// eOk without a surface for an entity that stands for none; eInvalidInput for an open curve. A surface is
    /// handed out even when its making fails.
    static Tarn::ErrorStatus createFrom(const KoDbEntity* from, KoDbSurface*& newSurface);

    /// Whether the surface holds no body.
    bool isNull() const;
    /// The modeler's body; null for an empty surface. It stays the surface's.
    void* body() const;
    /// Takes the body over, deleting the one held; eInvalidInput, taking nothing, for a null body.
    Tarn::ErrorStatus setBody(const void* body);
    std::uint32_t numChanges() const;

    /// The regions of a surface whose body is a region, new and the caller's, in place of what the list held. The
    /// list is left empty with eNonPlanarEntity for any other surface, a flat sheet too, and eInvalidInput for an
    /// empty one.
    Tarn::ErrorStatus convertToRegion(KoArray<KoDbEntity*>& regions) const;
    /// A new solid, the caller's, of the surface thickened by the distance, to one side or both.
    Tarn::ErrorStatus thicken(double thickness, bool bothSides, KoDb3dSolid*& solid) const;
    Tarn::ErrorStatus getArea(double& area) const;

    /// How many isolines are drawn in each parameter direction; the setters need the surface open for write, show
    /// the isolines, mark the surface changed and answer eOk.
    std::uint16_t uIsolineDensity() const;
    Tarn::ErrorStatus setUIsolineDensity(std::uint16_t density);
    std::uint16_t vIsolineDensity() const;
    Tarn::ErrorStatus setVIsolineDensity(std::uint16_t density);

    /// The modeler's face, edge or vertex of an id, null when there is none; and back.
    void* internalSubentPtr(const KoDbSubentId& id) const;
    KoDbSubentId internalSubentId(void* subent) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents = true) override;
    Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The release-12 format knows no modeler entities: a block of the exploded pieces stands in.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    void list() const override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbSurface(KoDbImpSurface* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subErase(bool erasing) override;
    KoDbImpSurface* surfaceImp() const;
};

/// A planar surface, made from a region.
class KODB_API KoDbPlaneSurface : public KoDbSurface
{
    KORX_DECLARE_MEMBERS(KoDbPlaneSurface);

public:
    KoDbPlaneSurface();
    ~KoDbPlaneSurface() override;

    /// Takes a copy of the region's body. eInvalidInput for a region without a body.
    Tarn::ErrorStatus createFromRegion(const KoDbRegion* region);
    bool isDependent() const { return false; }
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// One region with the surface's properties; eNotApplicable for an empty surface.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
};

/// A surface held in the modeler's NURBS form.
class KODB_API KoDbNurbSurface : public KoDbSurface
{
    KORX_DECLARE_MEMBERS(KoDbNurbSurface);

public:
    KoDbNurbSurface();
    ~KoDbNurbSurface() override;

    /// Takes the NURBS form of another surface's body, which stays as it was. eInvalidInput for no source, a source
    /// that is a NURBS surface or has no body; the modeler's failure otherwise, changing nothing.
    Tarn::ErrorStatus createNurbSurface(const KoDbSurface* source);
    bool isDependent() const { return false; }
};
