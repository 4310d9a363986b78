#pragma once

#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/platform/export.h>

class KoDbBlockXYGrip;

/// A position, published as its x and its y, with a label placed beside it.
class KODB_API KoDbBlockPointParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockPointParameter);

public:
    KoDbBlockPointParameter();
    ~KoDbBlockPointParameter() override;

    KoString positionName() const;
    Tarn::ErrorStatus setPositionName(const KoString& name);
    KoString positionDescription() const;
    Tarn::ErrorStatus setPositionDescription(const KoString& description);
    KoGePoint3d definitionLabelPoint() const;
    Tarn::ErrorStatus setDefinitionLabelPoint(const KoGePoint3d& point);
    double definitionX() const;
    Tarn::ErrorStatus setDefinitionX(double x);
    double definitionY() const;
    Tarn::ErrorStatus setDefinitionY(double y);
    double updatedX() const;
    Tarn::ErrorStatus setUpdatedX(double x);
    double updatedY() const;
    Tarn::ErrorStatus setUpdatedY(double y);
    Tarn::ErrorStatus setX(double x);
    Tarn::ErrorStatus setY(double y);
    Tarn::ErrorStatus getAssociatedXYGrip(KoDbBlockXYGrip** grip, KoDb::OpenMode mode) const;
};

/// The base point of a dynamic block: where its references are inserted, moved by the actions that select it.
class KODB_API KoDbBlockBasepointParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockBasepointParameter);

public:
    KoDbBlockBasepointParameter();
    ~KoDbBlockBasepointParameter() override;

    double definitionX() const;
    double definitionY() const;
    double updatedX() const;
    Tarn::ErrorStatus setUpdatedX(double x);
    double updatedY() const;
    Tarn::ErrorStatus setUpdatedY(double y);
};
