/*
 * Turns a constraint into what the solver kit takes: a dimension type, a value and up to four
 * geometry handles, plus a test of the current geometry. KoImpGeomConstraint gives defaults for
 * all but the type and the test; kinds driven by a value build on KoImpExplicitConstraint. Nodes
 * refer to one another by numeric id and are looked up when needed, while kit handles are plain
 * pointers that start null.
 */
#pragma once

// The implementation side of constraints and help parameters: how each kind is handed to the solver, the help
// parameters it needs, and whether the current geometry meets it.

#include <kodb/parametric/constraints/geom_constraint.h>

#include "parametric/constraints/geometry_imp.h"

#include <vector>

// Declared without a body, as the handles are just passed and stored here as pointers.
struct DCM_d_node;
struct DCM_p_node;
class KoImpHelpParameter;

using GeometryList = std::vector<KoImpConstrainedGeometry*>;

// A new kind must define kitDimensionType and isSatisfied. The other virtuals need replacing where
// the kit joins other geometry than the connected one, or where the constraint carries a value or
// help parameters.
class KoImpGeomConstraint : public KoImpConstraintGroupNode
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    virtual int kitDimensionType() const = 0;
    // Kinds that keep no dimension handle replace this and kitDimension() together, one dropping
    // the handle and the other answering null, so callers must accept null.
    virtual void setKitDimension(DCM_d_node* handle) { kitDim = handle; }
    virtual DCM_d_node* kitDimension() const { return kitDim; }
    virtual Tarn::ErrorStatus getConnectedGeometries(GeometryList& out) const;
    /// Makes the help parameters the constraint needs; the default only checks that it may.
    virtual Tarn::ErrorStatus addHelpParameters(KoDbImpAssoc2dConstraintGroup* group, const std::vector<double>* values,
                                                const GeometryList* geometries);
    std::vector<KoImpHelpParameter*> connectedHelpParameters() const;
    KoImpHelpParameter* connectedHelpParameterFor(const KoImpConstrainedGeometry* geometry) const;
    /// The kit handles the dimension joins (at most four), in order; 0 when one is missing.
    virtual int getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const;
    virtual bool isSatisfied() const = 0;
    // The default for kinds without a value; it looks the same as an explicit constraint whose
    // value is 0.
    virtual double kitValue() const { return 0.0; }
    virtual int checkWithKit(KoDbImpAssoc2dConstraintGroup* group, const GeometryList& geometries);
    virtual Tarn::ErrorStatus addOwnedConstraints(KoDbImpAssoc2dConstraintGroup* group, const GeometryList& geometries);

    /// The geometries, given or else connected.
    GeometryList geometriesOr(const GeometryList& given) const;

    DCM_d_node* kitDim = nullptr;
    // Node id of the composite that owns this constraint, 0 for none. A nonzero id makes the
    // default addHelpParameters refuse.
    std::uint32_t owningComposite = 0;
};

// The value is not kept here: it is read through the dependency whenever kitValue() runs, so a
// change shows at the next call.
class KoImpExplicitConstraint : public KoImpGeomConstraint
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    double kitValue() const override;
    /// The value of the value dependency: a real, an integer as a real, else 0.
    double dependencyValue() const;

    KoDbObjectId valueDependency;
    KoDbObjectId dimDependency;
};

class KoImpDistanceConstraint : public KoImpExplicitConstraint
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    int kitDimensionType() const override;
    bool isSatisfied() const override;
    /// The kit handle of the line measured against, or null.
    DCM_g_node* lineKitGeometry() const;

    // Chooses how two points are measured and which of the next two members counts:
    // directionVector for kAlongVector, lineId for kAlongLine and kAcrossLine, neither for
    // kUndirected.
    std::uint8_t directionType = KoDistanceConstraint::kUndirected;
    KoGeVector3d directionVector;
    std::uint32_t lineId = 0;
};

class KoImpAngleConstraint : public KoImpExplicitConstraint
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    int kitDimensionType() const override;
    bool isSatisfied() const override;
    double kitValue() const override;

    // kitValue() turns the angle by this sector, and isSatisfied() compares with the turned value,
    // so solver and test agree on its meaning.
    std::uint8_t sector = KoAngleConstraint::kSameDirectionCounterClockwise;
};

class KoImpRadiusDiameterConstraint : public KoImpExplicitConstraint
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    int kitDimensionType() const override;
    bool isSatisfied() const override;
    double kitValue() const override;

    // Also decides the geometry expected: a circle for radius and diameter, an ellipse for the two
    // ellipse radii.
    std::uint8_t kind = KoRadiusDiameterConstraint::kRadius;
};

// Stands for a set of constraints, not for one kit dimension, so a handle given to it is dropped.
class KoImpCompositeConstraint : public KoImpGeomConstraint
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    void setKitDimension(DCM_d_node*) override {}
    DCM_d_node* kitDimension() const override { return nullptr; }
    std::vector<KoImpGeomConstraint*> ownedConstraints() const;

    // Node ids, not pointers: ownedConstraints() resolves them anew on each call.
    std::vector<std::uint32_t> owned;
};

class KoImpG2SmoothConstraint : public KoImpCompositeConstraint
{
public:
    int kitDimensionType() const override { return 5; }
    Tarn::ErrorStatus getConnectedGeometries(GeometryList& out) const override;
    Tarn::ErrorStatus addHelpParameters(KoDbImpAssoc2dConstraintGroup* group, const std::vector<double>* values,
                                        const GeometryList* geometries) override;
    bool isSatisfied() const override;
    int checkWithKit(KoDbImpAssoc2dConstraintGroup* group, const GeometryList& geometries) override;
    Tarn::ErrorStatus addOwnedConstraints(KoDbImpAssoc2dConstraintGroup* group,
                                          const GeometryList& geometries) override;
};

class KoImpParallelConstraint : public KoImpGeomConstraint
{
public:
    int kitDimensionType() const override;
    bool isSatisfied() const override;
};

// Goes to the kit as a parallel between a datum line and one other line, with the inherited
// dimension type. Two points therefore need a line that runs through both.
class KoImpHorizontalVerticalConstraint : public KoImpParallelConstraint
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    int getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const override;
    bool isSatisfied() const override;

    // Node id of the datum line that gives the direction. Neither the kit nodes nor the test asks
    // whether the constraint is horizontal or vertical: the line named here makes the difference.
    std::uint32_t datumLineId = 0;
};

// For kinds that add just a dimension type and a test. The closing semicolon belongs to the macro,
// so its uses carry none.
#define KODB_SIMPLE_CONSTRAINT_IMP(CLASS)      \
    class CLASS : public KoImpGeomConstraint   \
    {                                          \
    public:                                    \
        int kitDimensionType() const override; \
        bool isSatisfied() const override;     \
    };

KODB_SIMPLE_CONSTRAINT_IMP(KoImpPerpendicularConstraint)
KODB_SIMPLE_CONSTRAINT_IMP(KoImpNormalConstraint)
KODB_SIMPLE_CONSTRAINT_IMP(KoImpCoincidentConstraint)
KODB_SIMPLE_CONSTRAINT_IMP(KoImpConcentricConstraint)
KODB_SIMPLE_CONSTRAINT_IMP(KoImpEqualRadiusConstraint)
KODB_SIMPLE_CONSTRAINT_IMP(KoImpEqualCurvatureConstraint)
KODB_SIMPLE_CONSTRAINT_IMP(KoImpSymmetricConstraint)
KODB_SIMPLE_CONSTRAINT_IMP(KoImpEqualHelpParameterConstraint)

#undef KODB_SIMPLE_CONSTRAINT_IMP

class KoImpTangentConstraint : public KoImpGeomConstraint
{
public:
    int kitDimensionType() const override;
    bool isSatisfied() const override;
    // Replaced because isSatisfied() finds a spline's joint through a help parameter and fails
    // without one.
    Tarn::ErrorStatus addHelpParameters(KoDbImpAssoc2dConstraintGroup* group, const std::vector<double>* values,
                                        const GeometryList* geometries) override;
};

class KoImpEqualLengthConstraint : public KoImpGeomConstraint
{
public:
    int kitDimensionType() const override;
    bool isSatisfied() const override;
    int getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const override;
};

class KoImpMidPointConstraint : public KoImpGeomConstraint
{
public:
    int kitDimensionType() const override;
    bool isSatisfied() const override { return true; }
    int getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const override;
};

class KoImpFixedConstraint : public KoImpGeomConstraint
{
public:
    int kitDimensionType() const override { return 5; }
    bool isSatisfied() const override { return true; }
    void setKitDimension(DCM_d_node*) override {}
    DCM_d_node* kitDimension() const override { return nullptr; }
    int getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const override;
};

// Marks a place on a curve for a constraint. It is tied to both by connection, so geometry() and
// constraint() search the connected nodes on each call.
class KoImpHelpParameter : public KoImpConstraintGroupNode
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoImpConstrainedGeometry* geometry() const;
    KoImpGeomConstraint* constraint() const;

    // A curve parameter. For a spline it counts just whether this equals the start of the range;
    // for an ellipse it enters the curvature formula as an angle.
    double value = 0.0;
    DCM_p_node* kitParameter = nullptr;
    bool fixed = false;
};
