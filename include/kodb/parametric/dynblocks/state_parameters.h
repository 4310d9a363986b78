#pragma once

#include <kodb/database/ids/object_id_array.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

class KoDbBlockLookupGrip;
class KoDbBlockVisibilityGrip;

/// Named visibility states of a block: each state shows a set of the block's entities and hides the others.
class KODB_API KoDbBlockVisibilityParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockVisibilityParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockVisibilityParameter();
    /// A parameter of the element name at the point: current, updated and definition.
    KoDbBlockVisibilityParameter(const KoString& name, const KoGePoint3d& point);
    ~KoDbBlockVisibilityParameter() override;

    KoString visibilityName() const;
    Tarn::ErrorStatus setVisibilityName(const KoString& name);
    KoString visibilityDescription() const;
    Tarn::ErrorStatus setVisibilityDescription(const KoString& description);
    /// The entities that the parameter governs.
    KoDbObjectIdArray blockEntityList() const;
    Tarn::ErrorStatus setBlockEntityList(const KoDbObjectIdArray& entities);
    std::int32_t numberOfVisibilityStates() const;
    /// The state at the index: its name, and the entities it shows and the elements that stay active in it
    /// appended to the arrays. eInvalidInput outside the list.
    Tarn::ErrorStatus visibilityState(std::int32_t index, KoString& name, KoDbObjectIdArray& visibleEntities,
                                      KoDbObjectIdArray& visibleElements) const;
    /// Replaces the state at the index, or appends one for an index past the end; null ids are left out.
    /// eInvalidInput for a negative index.
    Tarn::ErrorStatus setVisibilityState(std::int32_t index, const KoString& name,
                                         const KoDbObjectIdArray& visibleEntities,
                                         const KoDbObjectIdArray& visibleElements);
    Tarn::ErrorStatus clearListOfVisibilityStates();
    /// -1 while no state is current.
    std::int32_t currentVisibilityState() const;
    /// eInvalidInput for a negative index; another index is kept as it is.
    Tarn::ErrorStatus setCurrentVisibilityState(std::int32_t index);
    /// The entities that the current state shows; eInvalidInput without a current state.
    Tarn::ErrorStatus listVisibleEntities(KoDbObjectIdArray& visible) const;
    bool isInitialized() const;
    void setInitiaized(bool initialized);
    Tarn::ErrorStatus getAssociatedVisibilityGrip(KoDbBlockVisibilityGrip** grip, KoDb::OpenMode mode) const;

    /// "VisibilityState", the current state's name, besides the one-point parameter's.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    /// Marks the elements outside the current state as not members of the current visibility set, and shows
    /// the entities of the state and hides the others. The first failure is reported after the whole walk.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    /// The state under the label; its values are the state names.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    /// Marks a parameter with fewer than two states.
    void auditAlertState() override;
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// The point, then the current state's name.
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    using KoDbBlock1PtParameter::loadInstanceData;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// 281 initialized (readers take 291), 301 label, 302 description, 91 current state, the entities under 93
    /// and 331, and the states under 92, each with 303, 94 and 332, 95 and 333, in this order.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};

/// A row chooser of a lookup action's table, published as a text property.
class KODB_API KoDbBlockLookupParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockLookupParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLookupParameter();
    /// A parameter of the element name at the point: current, updated and definition.
    KoDbBlockLookupParameter(const KoString& name, const KoGePoint3d& point);
    ~KoDbBlockLookupParameter() override;

    KoString lookupName() const;
    Tarn::ErrorStatus setLookupName(const KoString& name);
    KoString lookupDescription() const;
    Tarn::ErrorStatus setLookupDescription(const KoString& description);
    /// The name of the lookup action whose table the parameter reads.
    KoString lookupActionName() const;
    Tarn::ErrorStatus setLookupActionName(const KoString& name);
    /// The text shown when no row matches.
    KoString unmatchedValue() const;
    KoGePoint3d displayLocation() const;
    Tarn::ErrorStatus setDisplayLocation(const KoGePoint3d& location);
    Tarn::ErrorStatus setUpdatedLocation(const KoGePoint3d& location);
    Tarn::ErrorStatus getAssociatedLookupGrip(KoDbBlockLookupGrip** grip, KoDb::OpenMode mode) const;
    /// What the parameter offers: the texts of its column in the lookup action's table.
    const KoDbBlockLookupEnumInfo* enumInfo() const;

    /// "lookupString", the current value, besides the one-point parameter's.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    /// The value under the label, one of the column's texts.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    /// eNullPtr without a lookup action; eInvalidInput, the value kept, for a text the column does not offer.
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    /// Marks a parameter without a lookup action.
    void auditAlertState() override;
    Tarn::ErrorStatus resetGrips() override;
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// The point, then the value.
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    using KoDbBlock1PtParameter::loadInstanceData;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The marker "KoDbBlockLookUpParameter", then 303 label, 304 description and 94 the action's node.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};
