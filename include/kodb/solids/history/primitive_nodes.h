#pragma once

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/history/history_node.h>

#include <cstdint>

// The primitive nodes of a solid's history. Each builds its body about the origin of its own coordinates and
// places it by the node's transform, whose origin is the middle of the primitive. Setters store their values
// unchecked; evaluation refuses a value out of range against the modeler's resolution with eOutOfRange, leaving
// the node without a body. A transformation keeps the transform free of scaling: a scale goes into the lengths,
// all multiplied by the matrix's x scale factor.

/// A box of length × width × height.
class KODB_API KoDbShBox : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShBox);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShBox();
    ~KoDbShBox() override;

    /// The sizes of the primitive about its own origin. Each setter needs the node open for write, stores what it
    /// is given and answers eOk; an evaluation with sizes that give no solid sets eOutOfRange on its scope.
    double length() const;
    Tarn::ErrorStatus setLength(double length);
    double width() const;
    Tarn::ErrorStatus setWidth(double width);
    double height() const;
    Tarn::ErrorStatus setHeight(double height);

    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The Z axis, the X axis and the base centre for exactly one grip.
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    /// Eleven grips: the base centre moves the whole, four corners and four faces resize the base, and the top
    /// and bottom grips the height. The base grips are left out while the base is seen edge-on, the height grips
    /// while the Z axis is seen end-on.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grip of the first application data by the offset: the transform and lengths change, the body
    /// follows when the history is evaluated again. A corner pushed onto or past the opposite side: eInvalidInput.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void list() const override;
};

/// A box whose top slopes down from its edge at x = -xLength/2 to the bottom edge at x = +xLength/2. Negative
/// lengths are handed to the modeler as they are.
class KODB_API KoDbShWedge : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShWedge);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShWedge();
    ~KoDbShWedge() override;

    /// The sizes of the primitive about its own origin. Each setter needs the node open for write, stores what it
    /// is given and answers eOk; an evaluation with sizes that give no solid sets eOutOfRange on its scope.
    double xLength() const;
    Tarn::ErrorStatus setXLength(double length);
    double yLength() const;
    Tarn::ErrorStatus setYLength(double length);
    double zLength() const;
    Tarn::ErrorStatus setZLength(double length);

    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void list() const override;
};

/// A right pyramid or pyramid frustum of 3 to 64 sides about the Z axis; the first vertex of the base lies at
/// -π/sides from the X axis. A top radius of 0 makes it pointed.
class KODB_API KoDbShPyramid : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShPyramid);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShPyramid();
    ~KoDbShPyramid() override;

    /// The sizes of the primitive about its own origin. Each setter needs the node open for write, stores what it
    /// is given and answers eOk; an evaluation with sizes that give no solid sets eOutOfRange on its scope.
    double height() const;
    Tarn::ErrorStatus setHeight(double height);
    std::int32_t sides() const;
    Tarn::ErrorStatus setSides(std::int32_t sides);
    double radius() const;
    Tarn::ErrorStatus setRadius(double radius);
    double topRadius() const;
    Tarn::ErrorStatus setTopRadius(double radius);

    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void list() const override;
};

/// A cylinder of elliptical base about the Z axis; its top has the same radii.
class KODB_API KoDbShCylinder : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShCylinder);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShCylinder();
    ~KoDbShCylinder() override;

    /// The sizes of the primitive about its own origin. Each setter needs the node open for write, stores what it
    /// is given and answers eOk; an evaluation with sizes that give no solid sets eOutOfRange on its scope.
    double height() const;
    Tarn::ErrorStatus setHeight(double height);
    double xRadius() const;
    /// A cylinder's top x radius follows its x radius; a cone's does not.
    virtual Tarn::ErrorStatus setXRadius(double radius);
    double yRadius() const;
    Tarn::ErrorStatus setYRadius(double radius);
    /// Whether the side does not lean.
    bool isCylindrical() const;
    bool isElliptical() const;

    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The Z axis, the X axis and the base centre for exactly one grip.
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void list() const override;

protected:
    explicit KoDbShCylinder(KoDbImpObject* imp);
};

/// A cone or frustum: its top is an ellipse like the base, of x radius topXRadius (0 for a point).
class KODB_API KoDbShCone : public KoDbShCylinder
{
    KORX_DECLARE_MEMBERS(KoDbShCone);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShCone();
    ~KoDbShCone() override;

    /// The sizes of the primitive about its own origin. Each setter needs the node open for write, stores what it
    /// is given and answers eOk; an evaluation with sizes that give no solid sets eOutOfRange on its scope.
    double topXRadius() const;
    Tarn::ErrorStatus setTopXRadius(double radius);
    Tarn::ErrorStatus setXRadius(double radius) override;

    /// The cylinder's grips and one more, at the top's radius.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void list() const override;
};

/// A sphere about its origin.
class KODB_API KoDbShSphere : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShSphere);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShSphere();
    ~KoDbShSphere() override;

    /// The sizes of the primitive about its own origin. Each setter needs the node open for write, stores what it
    /// is given and answers eOk; an evaluation with sizes that give no solid sets eOutOfRange on its scope.
    double radius() const;
    Tarn::ErrorStatus setRadius(double radius);

    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void list() const override;
};

/// A torus about the Z axis. A negative major radius is taken while its size stays below the minor radius.
class KODB_API KoDbShTorus : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShTorus);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShTorus();
    ~KoDbShTorus() override;

    /// The sizes of the primitive about its own origin. Each setter needs the node open for write, stores what it
    /// is given and answers eOk; an evaluation with sizes that give no solid sets eOutOfRange on its scope.
    double majorRadius() const;
    Tarn::ErrorStatus setMajorRadius(double radius);
    double minorRadius() const;
    Tarn::ErrorStatus setMinorRadius(double radius);

    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void list() const override;
};

/// A finished body in place of parameters: the source of a history started from a body, or of a node that an
/// edit turned into plain geometry. Unlike the other nodes it files its body, and hands out copies of it.
class KODB_API KoDbShBrep : public KoDbShPrimitive
{
    KORX_DECLARE_MEMBERS(KoDbShBrep);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShBrep();
    ~KoDbShBrep() override;

    /// Holds a copy of the body; the caller keeps the one given. eCopyFailed, with the body held kept, when the
    /// modeler cannot copy it.
    Tarn::ErrorStatus setBody(BODY* body) override;
    /// A copy of the body; the node keeps its own.
    BODY* bodyForTaking() override;
    /// Names the body for the step unless it carries persistent names already.
    Tarn::ErrorStatus nameBodySubents(BODY* body) override;
    /// One grip, at the middle of the underside of the body's box, which moves the whole body.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the body by the offset of exactly one grip; any other move changes nothing.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};
