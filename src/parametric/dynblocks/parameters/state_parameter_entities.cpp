// The authoring entities of visibility and lookup parameters: their labels and descriptions.

#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "parametric/dynblocks/parameters/parameter_entity_imp.h"

using namespace kodb::dynblocks;

namespace {

// Stores a label and a description for visibility and lookup entities in their implementation
// objects, reached through an unchecked cast for each kind. Getters assert read access and setters
// write access. A label must pass checkEntityLabel before it is stored, while a description is
// taken as given.
KoDbImpBlockVisibilityParameterEntity* visibilityOf(const KoDbBlockVisibilityParameterEntity* entity)
{
    return static_cast<KoDbImpBlockVisibilityParameterEntity*>(entity->imp());
}

KoDbImpBlockLookupParameterEntity* lookupOf(const KoDbBlockLookupParameterEntity* entity)
{
    return static_cast<KoDbImpBlockLookupParameterEntity*>(entity->imp());
}

} // namespace

KoString KoDbBlockVisibilityParameterEntity::visibilityName() const
{
    assertReadEnabled();
    return visibilityOf(this)->name;
}

Tarn::ErrorStatus KoDbBlockVisibilityParameterEntity::setVisibilityName(const KoString& name)
{
    assertWriteEnabled();
    // The check sees the entity, the present label and the wanted one. If it refuses, the old
    // label stays and the caller gets the reason.
    const Tarn::ErrorStatus checked = checkEntityLabel(this, visibilityOf(this)->name, name);
    if (checked == Tarn::eOk)
        visibilityOf(this)->name = name;
    return checked;
}

KoString KoDbBlockVisibilityParameterEntity::visibilityDescription() const
{
    assertReadEnabled();
    return visibilityOf(this)->description;
}

Tarn::ErrorStatus KoDbBlockVisibilityParameterEntity::setVisibilityDescription(const KoString& description)
{
    assertWriteEnabled();
    visibilityOf(this)->description = description;
    return Tarn::eOk;
}

KoString KoDbBlockLookupParameterEntity::lookupName() const
{
    assertReadEnabled();
    return lookupOf(this)->name;
}

Tarn::ErrorStatus KoDbBlockLookupParameterEntity::setLookupName(const KoString& name)
{
    assertWriteEnabled();
    // Same rule as for the visibility label: nothing is stored unless the check returns eOk.
    const Tarn::ErrorStatus checked = checkEntityLabel(this, lookupOf(this)->name, name);
    if (checked == Tarn::eOk)
        lookupOf(this)->name = name;
    return checked;
}

KoString KoDbBlockLookupParameterEntity::lookupDescription() const
{
    assertReadEnabled();
    return lookupOf(this)->description;
}

Tarn::ErrorStatus KoDbBlockLookupParameterEntity::setLookupDescription(const KoString& description)
{
    assertWriteEnabled();
    // No check here, so an empty description is accepted.
    lookupOf(this)->description = description;
    return Tarn::eOk;
}
