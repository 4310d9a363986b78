#pragma once

#include <kodb/database/ids/object_id_array.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockLookupGrip;
class KoDbBlockVisibilityGrip;

/// Named visibility states of a block: each state shows a set of the block's entities and hides the others.
class KODB_API KoDbBlockVisibilityParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockVisibilityParameter);

public:
    KoDbBlockVisibilityParameter();
    ~KoDbBlockVisibilityParameter() override;

    KoString visibilityName() const;
    Tarn::ErrorStatus setVisibilityName(const KoString& name);
    KoString visibilityDescription() const;
    Tarn::ErrorStatus setVisibilityDescription(const KoString& description);
    /// The entities that the parameter governs.
    KoDbObjectIdArray blockEntityList() const;
    Tarn::ErrorStatus setBlockEntityList(const KoDbObjectIdArray& entities);
    std::int32_t numberOfVisibilityStates() const;
    /// The state at the index: its name and the entities it shows. eInvalidIndex outside the list.
    Tarn::ErrorStatus visibilityState(std::int32_t index, KoString& name, KoDbObjectIdArray& visible) const;
    /// Sets or adds (at the end) the state of the name.
    Tarn::ErrorStatus setVisibilityState(const KoString& name, const KoDbObjectIdArray& visible);
    Tarn::ErrorStatus clearListOfVisibilityStates();
    std::int32_t currentVisibilityState() const;
    Tarn::ErrorStatus setCurrentVisibilityState(std::int32_t index);
    /// The entities that the current state shows.
    Tarn::ErrorStatus listVisibleEntities(KoDbObjectIdArray& visible) const;
    bool isInitialized() const;
    void setInitiaized(bool initialized);
    Tarn::ErrorStatus getAssociatedVisibilityGrip(KoDbBlockVisibilityGrip** grip, KoDb::OpenMode mode) const;
};

/// A row chooser of a lookup action's table, published as a text property.
class KODB_API KoDbBlockLookupParameter : public KoDbBlock1PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockLookupParameter);

public:
    KoDbBlockLookupParameter();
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
};
