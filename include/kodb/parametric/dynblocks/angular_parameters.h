#pragma once

#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockAlignmentGrip;
class KoDbBlockFlipGrip;
class KoDbBlockRotationGrip;

/// An angle about a base point, measured from a base angle, published as one property with a value set.
class KODB_API KoDbBlockRotationParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockRotationParameter);

public:
    KoDbBlockRotationParameter();
    ~KoDbBlockRotationParameter() override;

    KoString angleName() const;
    Tarn::ErrorStatus setAngleName(const KoString& name);
    KoString angleDescription() const;
    Tarn::ErrorStatus setAngleDescription(const KoString& description);
    KoGePoint3d baseAnglePoint() const;
    double definitionBaseAngle() const;
    KoGePoint3d definitionBaseAnglePoint() const;
    Tarn::ErrorStatus setDefinitionBaseAnglePoint(const KoGePoint3d& point);
    Tarn::ErrorStatus setUpdatedAngle(double angle);
    double offset() const;
    Tarn::ErrorStatus setOffset(double offset);
    KoDbBlockParamValueSet valueSet() const;
    Tarn::ErrorStatus setValueSet(const KoDbBlockParamValueSet& valueSet);
    Tarn::ErrorStatus getAssociatedRotationGrip(KoDbBlockRotationGrip** grip, KoDb::OpenMode mode) const;
};

/// A mirror line between two points and the state, flipped or not, about it, with a label for each state.
class KODB_API KoDbBlockFlipParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockFlipParameter);

public:
    enum FlipState : std::int16_t {
        kNotFlipped = 0,
        kFlipped = 1,
    };

    KoDbBlockFlipParameter();
    ~KoDbBlockFlipParameter() override;

    KoString flipLabel() const;
    Tarn::ErrorStatus setFlipLabel(const KoString& label);
    KoString flipLabelDescription() const;
    Tarn::ErrorStatus setFlipLabelDescription(const KoString& description);
    KoString baseStateLabel() const;
    Tarn::ErrorStatus setBaseStateLabel(const KoString& label);
    KoString flippedStateLabel() const;
    Tarn::ErrorStatus setFlippedStateLabel(const KoString& label);
    KoGePoint3d definitionLabelPoint() const;
    Tarn::ErrorStatus setDefinitionLabelPoint(const KoGePoint3d& point);
    FlipState flipState() const;
    Tarn::ErrorStatus setFlipState(FlipState state);
    FlipState updatedFlipState() const;
    Tarn::ErrorStatus setUpdatedFlipState(FlipState state);
    Tarn::ErrorStatus getAssociatedFlipGrip(KoDbBlockFlipGrip** grip, KoDb::OpenMode mode) const;
};

/// A direction that a reference turns to, at insertion or by its grip, to align with the geometry under it.
class KODB_API KoDbBlockAlignmentParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockAlignmentParameter);

public:
    KoDbBlockAlignmentParameter();
    ~KoDbBlockAlignmentParameter() override;

    /// Whether the reference turns perpendicular to the geometry rather than along it.
    bool alignPerpendicular() const;
    Tarn::ErrorStatus setAlignPerpendicular(bool perpendicular);
    Tarn::ErrorStatus getAssociatedAlignmentGrip(KoDbBlockAlignmentGrip** grip, KoDb::OpenMode mode) const;
};
