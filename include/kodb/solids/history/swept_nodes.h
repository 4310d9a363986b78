#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/history/history_node.h>

#include <cstdint>

class KoDbEntity;
class KoDbLoftOptions;
class KoDbRevolveOptions;
class KoDbSweepOptions;

// The primitive nodes made from profiles: each keeps private copies of the entities it was made from (in no
// database, owned by the node) with its options, and makes its body from them through the modeler whenever it is
// evaluated without a body, or with one that carries no persistent names. Profiles, paths and axes stay in world
// coordinates; the node's transform gathers every transformation since the node was made, and evaluation builds
// in the node's own frame and places the result by it. The setters that change the options evaluate at once and,
// when that fails, put back what was there with the old body and answer the failure; the setters of the entities
// only store them, for the next evaluation.

/// A profile extruded along a direction vector, whose length is the height.
class KODB_API KoDbShExtrusion : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShExtrusion);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShExtrusion();
    ~KoDbShExtrusion() override;

    /// The profile and the path (null for an extrusion), still owned by the node.
    KoDbEntity* sweepEntity() const;
    /// Takes the entity over; the one held before is deleted.
    Tarn::ErrorStatus setSweepEntity(KoDbEntity* entity);
    KoDbEntity* pathEntity() const;
    Tarn::ErrorStatus setPathEntity(KoDbEntity* entity);
    /// The extrusion vector and the options. A change builds the body again at once; a build that fails brings
    /// the old values back and answers its status.
    KoGeVector3d direction() const;
    Tarn::ErrorStatus setDirection(const KoGeVector3d& direction);
    Tarn::ErrorStatus getSweepOptions(KoDbSweepOptions& options) const;
    Tarn::ErrorStatus setSweepOptions(const KoDbSweepOptions& options);
    /// The one way in which direction and options change: a change of the options' align angle turns the profile
    /// by the difference while the body is built.
    Tarn::ErrorStatus setExtrude(const KoGeVector3d& direction, const KoDbSweepOptions& options);
    double height() const;
    /// Keeps the direction and gives it the length.
    Tarn::ErrorStatus setHeight(double height);

    /// eInvalidInput without a profile; the builder's or the placement's failure otherwise.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    /// Profile, path, direction and options follow the body; the profile's or the options' failure, else the
    /// path's.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    KoRxObject* clone() const override;
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The grips of the inputs the body is made from, tagged with the node's id.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and evaluates the node again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    void list() const override;
};

/// A profile swept along a path.
class KODB_API KoDbShSweep : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShSweep);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShSweep();
    ~KoDbShSweep() override;

    /// The profile and the path, still owned by the node. A setter takes the entity over and deletes the one held
    /// before; eOk.
    KoDbEntity* sweepEntity() const;
    Tarn::ErrorStatus setSweepEntity(KoDbEntity* entity);
    KoDbEntity* pathEntity() const;
    Tarn::ErrorStatus setPathEntity(KoDbEntity* entity);
    /// The direction and the options, changed as the extrusion's are: the body is built again at once, and a
    /// build that fails brings the old values back and answers its status.
    KoGeVector3d direction() const;
    Tarn::ErrorStatus setDirection(const KoGeVector3d& direction);
    Tarn::ErrorStatus getSweepOptions(KoDbSweepOptions& options) const;
    Tarn::ErrorStatus setSweepOptions(const KoDbSweepOptions& options);
    /// The length of the path over its whole parameter range; eGeneralModelingFailure, with 0, without a path
    /// curve.
    Tarn::ErrorStatus getPathLength(double& length) const;

    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    KoRxObject* clone() const override;
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The grips of the inputs the body is made from, tagged with the node's id.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and evaluates the node again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    void list() const override;
};

/// A profile turned about an axis by the revolve angle, whose sign gives the sense of turning. The start angle is
/// kept and filed; it plays no part in the body.
class KODB_API KoDbShRevolve : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShRevolve);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShRevolve();
    ~KoDbShRevolve() override;

    /// The profile, still owned by the node; the setter takes the entity over, deletes the one held before and
    /// answers eOk. Then the axis (a point and its direction), the angle revolved and the options: setRevolve and
    /// the setters of each build the body again at once, and a build that fails brings the old values back and
    /// answers its status.
    KoDbEntity* sweepEntity() const;
    Tarn::ErrorStatus setSweepEntity(KoDbEntity* entity);
    KoGePoint3d axisPoint() const;
    KoGeVector3d direction() const;
    double revolveAngle() const;
    double startAngle() const;
    Tarn::ErrorStatus getRevolveOptions(KoDbRevolveOptions& options) const;
    Tarn::ErrorStatus setRevolve(const KoGePoint3d& axisPoint, const KoGeVector3d& direction, double revolveAngle,
                                 const KoDbRevolveOptions& options);
    Tarn::ErrorStatus setRevolveOptions(const KoDbRevolveOptions& options);
    Tarn::ErrorStatus setRevolveAngle(double angle);
    Tarn::ErrorStatus setDirection(const KoGeVector3d& direction);
    Tarn::ErrorStatus setAxisPoint(const KoGePoint3d& point);
    /// Stores the angle, recorded for undo; the body stays as it is.
    Tarn::ErrorStatus setStartAngle(double angle);

    /// eInvalidInput without a profile; the profile check's failure for a profile the axis does not fit.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    KoRxObject* clone() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The grips of the inputs the body is made from, tagged with the node's id.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and evaluates the node again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    void list() const override;
};

/// A solid lofted through cross sections, optionally steered by guides or a path.
class KODB_API KoDbShLoft : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShLoft);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShLoft();
    ~KoDbShLoft() override;

    /// How many cross sections and guide curves the node holds.
    std::int32_t numCrossSections() const;
    std::int32_t numGuideCurves() const;
    /// The entities held, still owned by the node; the index must lie below the count.
    KoDbEntity* getCrossSection(std::int32_t index) const;
    KoDbEntity* getGuideCurve(std::int32_t index) const;
    KoDbEntity* getPathEntity() const;
    /// Replace the held entities by private copies of the given ones (the profile conversion's first result, else
    /// a clone). A null entry ends the call with eInvalidInput, keeping the copies made so far. No evaluation.
    Tarn::ErrorStatus setCrossSectionCurves(const KoArray<KoDbEntity*>& entities);
    Tarn::ErrorStatus setGuideCurves(const KoArray<KoDbEntity*>& entities);
    /// A private copy of the path, or none for null.
    Tarn::ErrorStatus setPathCurve(const KoDbEntity* entity);
    Tarn::ErrorStatus getLoftOptions(KoDbLoftOptions& options) const;
    Tarn::ErrorStatus setLoftOptions(const KoDbLoftOptions& options);

    /// The loft check's failure for curves it refuses; the builder's or the placement's otherwise.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    /// Cross sections and guides first (their failure ends it), then the path and the options, whose failure is
    /// the answer.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    KoRxObject* clone() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The grips of the inputs the body is made from, tagged with the node's id.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips and evaluates the node again; a failed move leaves body and inputs as they were.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    void gripStatus(std::int32_t status) override;
    void list() const override;
};
