#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/curves/entity_kind.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/platform/export.h>

class KoGeMatrix3d;
class KoGePoint3d;

/// The root of every geometric entity in space. Entities are values: copy() gives an independent one that the
/// caller owns, and no entity refers to another unless its class says so.
class KODB_API KoGeEntity3d
{
public:
    virtual ~KoGeEntity3d();

    /// The entity's own kind code.
    virtual KoGe::EntityId type() const = 0;
    /// True when the entity is of the kind or of a kind derived from it (a segment is a linear entity).
    virtual bool isKindOf(KoGe::EntityId kind) const;
    /// A new entity equal to this one, owned by the caller.
    virtual KoGeEntity3d* copy() const = 0;
    /// True when both are of one kind and describe the same geometry within the tolerance, with the same
    /// parameterisation.
    virtual bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const = 0;
    /// Maps the entity through the matrix. Fails with eNotApplicable, changing nothing, when the result is not of
    /// this kind (a circle under a non-uniform scale); transformedCopy of a curve then gives the right kind.
    virtual Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) = 0;
    /// True when the point lies on the entity within the tolerance.
    virtual bool isOn(const KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const = 0;

    bool operator==(const KoGeEntity3d& other) const { return isEqualTo(other); }
    bool operator!=(const KoGeEntity3d& other) const { return !isEqualTo(other); }

protected:
    KoGeEntity3d() = default;
    KoGeEntity3d(const KoGeEntity3d&) = default;
    KoGeEntity3d& operator=(const KoGeEntity3d&) = default;
};
