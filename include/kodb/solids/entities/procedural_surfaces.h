#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/solids/entities/sweep_options.h>

class KoDbImpExtrudedSurface;
class KoDbImpLoftedSurface;
class KoDbImpRevolvedSurface;
class KoDbImpSweptSurface;

// Surfaces that remember how they were made: each keeps private copies of the entities it was made from (which
// belong to the surface and to no drawing) beside its options, and makes its body again from them when a
// parameter changes. A creation or setter that fails leaves the surface as it was.

/// A profile extruded along a vector, whose length is the height.
class KODB_API KoDbExtrudedSurface : public KoDbSurface
{
    KORX_DECLARE_MEMBERS(KoDbExtrudedSurface);

public:
    KoDbExtrudedSurface();
    ~KoDbExtrudedSurface() override;

    /// eInvalidInput for no profile or a vector shorter than the modeler's resolution; the modeler's failure.
    Tarn::ErrorStatus createExtrudedSurface(const KoDbEntity* profile, const KoGeVector3d& sweepVector,
                                            const KoDbSweepOptions& options);
    /// The surface's own copy of the profile; null before a creation.
    KoDbEntity* getSweepEntity() const;
    KoGeVector3d getSweepVec() const;
    double getHeight() const;
    void getSweepOptions(KoDbSweepOptions& options) const;

    Tarn::ErrorStatus setExtrude(const KoGeVector3d& sweepVector, const KoDbSweepOptions& options);
    Tarn::ErrorStatus setSweepOptions(const KoDbSweepOptions& options);
    /// The vector keeps its direction and takes the height as its length.
    Tarn::ErrorStatus setHeight(double height);
    Tarn::ErrorStatus setSweepVec(const KoGeVector3d& sweepVector);

    /// Saved into an older version, the surface notes that its options are written in the current layout.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    using KoDbSurface::getGripPoints;
    using KoDbSurface::moveGripPointsAt;
    /// The grips that edit what the surface was made from; eNotImplementedYet, for the plain grip points, while
    /// the host runs a reduced modeler or when the grips cannot be made.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and builds the body again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    void list() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpExtrudedSurface* extrudedImp() const;
};

/// A profile revolved about an axis, from a start angle through a revolve angle (radians).
class KODB_API KoDbRevolvedSurface : public KoDbSurface
{
    KORX_DECLARE_MEMBERS(KoDbRevolvedSurface);

public:
    KoDbRevolvedSurface();
    ~KoDbRevolvedSurface() override;

    /// eInvalidInput for no profile or an angle below the modeler's resolution; the revolve check's refusal of
    /// profile and axis; the modeler's failure.
    Tarn::ErrorStatus createRevolvedSurface(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                            const KoGeVector3d& axisVector, double revolveAngle, double startAngle,
                                            const KoDbRevolveOptions& options);
    KoDbEntity* getRevolveEntity() const;
    KoGePoint3d getAxisPnt() const;
    KoGeVector3d getAxisVec() const;
    double getRevolveAngle() const;
    double getStartAngle() const;
    void getRevolveOptions(KoDbRevolveOptions& options) const;

    /// A zero angle or axis is stored without making the body again.
    Tarn::ErrorStatus setRevolve(const KoGePoint3d& axisPoint, const KoGeVector3d& axisVector, double revolveAngle,
                                 const KoDbRevolveOptions& options);
    Tarn::ErrorStatus setRevolveOptions(const KoDbRevolveOptions& options);
    Tarn::ErrorStatus setRevolveAngle(double revolveAngle);
    Tarn::ErrorStatus setAxisVec(const KoGeVector3d& axisVector);
    Tarn::ErrorStatus setAxisPnt(const KoGePoint3d& axisPoint);

    using KoDbSurface::getGripPoints;
    using KoDbSurface::moveGripPointsAt;
    /// The grips that edit what the surface was made from; eNotImplementedYet, for the plain grip points, while
    /// the host runs a reduced modeler or when the grips cannot be made.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and builds the body again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    void list() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpRevolvedSurface* revolvedImp() const;
};

/// A profile swept along a path.
class KODB_API KoDbSweptSurface : public KoDbSurface
{
    KORX_DECLARE_MEMBERS(KoDbSweptSurface);

public:
    KoDbSweptSurface();
    ~KoDbSweptSurface() override;

    /// eInvalidInput for no profile or path; the path check's refusal; the modeler's failure.
    Tarn::ErrorStatus createSweptSurface(const KoDbEntity* profile, const KoDbEntity* path,
                                         const KoDbSweepOptions& options);
    KoDbEntity* getSweepEntity() const;
    KoDbEntity* getPathEntity() const;
    void getSweepOptions(KoDbSweepOptions& options) const;
    /// The length of the path; eGeneralModelingFailure without a path that is a curve.
    Tarn::ErrorStatus getPathLength(double& length) const;

    Tarn::ErrorStatus setSweepOptions(const KoDbSweepOptions& options);

    /// Saved into an older version, the surface notes that its options are written in the current layout.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    using KoDbSurface::getGripPoints;
    using KoDbSurface::moveGripPointsAt;
    /// The grips that edit what the surface was made from; eNotImplementedYet, for the plain grip points, while
    /// the host runs a reduced modeler or when the grips cannot be made.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and builds the body again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    void list() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpSweptSurface* sweptImp() const;
};

/// A surface lofted through cross sections, led by guides or a path.
class KODB_API KoDbLoftedSurface : public KoDbSurface
{
    KORX_DECLARE_MEMBERS(KoDbLoftedSurface);

public:
    KoDbLoftedSurface();
    ~KoDbLoftedSurface() override;

    /// The loft check's refusal of the curves, changing nothing; the modeler's failure.
    Tarn::ErrorStatus createLoftedSurface(const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                          const KoDbEntity* path, const KoDbLoftOptions& options);
    std::int32_t numCrossSections() const;
    /// The index runs from 0 to numCrossSections() - 1.
    KoDbEntity* getCrossSection(std::int32_t index) const;
    std::int32_t numGuideCurves() const;
    KoDbEntity* getGuideCurve(std::int32_t index) const;
    KoDbEntity* getPathEntity() const;
    void getLoftOptions(KoDbLoftOptions& options) const;

    /// The options' own check first; with two or more cross sections the body is made again.
    Tarn::ErrorStatus setLoftOptions(const KoDbLoftOptions& options);

    using KoDbSurface::getGripPoints;
    using KoDbSurface::moveGripPointsAt;
    /// The grips that edit what the surface was made from; eNotImplementedYet, for the plain grip points, while
    /// the host runs a reduced modeler or when the grips cannot be made.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and builds the body again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    void list() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpLoftedSurface* loftedImp() const;
};
