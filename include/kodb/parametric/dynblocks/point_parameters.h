#pragma once

#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

class KoDbBlockXYGrip;

/// A position, published as its x and its y, with a label placed beside it.
class KODB_API KoDbBlockPointParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockPointParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockPointParameter();
    /// A parameter of the element name at the point (current, updated and definition) whose label ends at the
    /// label point.
    KoDbBlockPointParameter(const KoString& name, const KoGePoint3d& point, const KoGePoint3d& labelPoint);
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
    /// The current point's coordinates.
    double X() const;
    double Y() const;
    Tarn::ErrorStatus setX(double x);
    Tarn::ErrorStatus setY(double y);
    Tarn::ErrorStatus getAssociatedXYGrip(KoDbBlockXYGrip** grip, KoDb::OpenMode mode) const;

    /// An XY grip on the point.
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    /// Only XY grips feed the parameter.
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// The x and the y, named after the position; the names compare without regard to case, and another name is
    /// eInvalidInput.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// After the point: 303 name, 304 description, 1011 label point.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};

/// The base point of a dynamic block: where its references are inserted, moved by the actions that select it.
class KODB_API KoDbBlockBasepointParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockBasepointParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockBasepointParameter();
    ~KoDbBlockBasepointParameter() override;

    double definitionX() const;
    double definitionY() const;
    double updatedX() const;
    Tarn::ErrorStatus setUpdatedX(double x);
    double updatedY() const;
    Tarn::ErrorStatus setUpdatedY(double y);
    Tarn::ErrorStatus setDefinitionX(double x);
    Tarn::ErrorStatus setDefinitionY(double y);

    /// Moves the reference by the moved point and the representation back by it, so that nothing moves on the
    /// drawing while the point becomes the block's origin.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    KoRxClass* getRxEntity() const override;
    /// A base point reports no alert.
    void auditAlertState() override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// While the block is edited its definition stands with the point at the origin.
    void OnBeginEditEnded(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnEndEditStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnBeginSaveStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnBeginSaveEnded(KoDbObjectId blockId, KoDbObjectId otherId) override;
    /// After the point: the current and the updated point (1011, 1012).
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};
