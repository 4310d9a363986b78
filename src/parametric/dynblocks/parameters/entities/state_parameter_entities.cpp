// The authoring entities of visibility and lookup parameters: their labels and descriptions.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"

using namespace kodb::dynblocks;

namespace {

// Gives the visibility and lookup parameter entities their name and description, both held in the
// imp object that visibilityOf and lookupOf reach with an unchecked cast. The name setters check a
// new name first, while sync copies both texts from the matching block element after the base
// class has synchronized. Filing runs through two templates shared by both classes. They handle
// the base class fields first, then the name, then the description, so writer and reader must keep
// the same order.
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

// The new name replaces the old one only when checkEntityLabel returns eOk. On a refusal the old
// name stays and the caller gets the status of the check.
Tarn::ErrorStatus KoDbBlockVisibilityParameterEntity::setVisibilityName(const KoString& name)
{
    assertWriteEnabled();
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

// A description is stored without the check that a name has to pass, so the result is eOk for any
// text.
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
    lookupOf(this)->description = description;
    return Tarn::eOk;
}

// Synchronization and filing: one routine for both classes.

namespace {

template <class Entity, class Imp>
Tarn::ErrorStatus writeLabels(const Entity* entity, const Imp* imp, KoDbZsfFiler* filer)
{
    // The call names the base class explicitly, which bypasses virtual dispatch. A plain
    // zsfOutFields call would land in the override that called this template and recurse without
    // end.
    const Tarn::ErrorStatus status = entity->KoDbBlock1PtParameterEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    (void)filer->writeString(imp->name);
    (void)filer->writeString(imp->description);
    return filer->filerStatus();
}

template <class Entity, class Imp>
Tarn::ErrorStatus readLabels(Entity* entity, Imp* imp, KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = entity->KoDbBlock1PtParameterEntity::zsfInFields(filer);
    // The id translation pass concerns object ids alone. The two texts are not part of it, so
    // reading them here would take data that is not there.
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    // The name is read into a temporary, so a failed read leaves the stored name as it was.
    KoString text;
    if (filer->readString(text) == Tarn::eOk)
        imp->name = text;
    return filer->readString(imp->description);
}

} // namespace

Tarn::ErrorStatus KoDbBlockVisibilityParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* visibility = KoDbBlockVisibilityParameter::cast(element);
    if (!visibility)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    // The name goes straight into the imp, past the label check that setVisibilityName makes, so a
    // name taken from the element is not refused here.
    visibilityOf(this)->name = visibility->visibilityName();
    return setVisibilityDescription(visibility->visibilityDescription());
}

KoRxClass* KoDbBlockVisibilityParameterEntity::getRxElement() const
{
    return KoDbBlockVisibilityParameter::desc();
}

Tarn::ErrorStatus KoDbBlockVisibilityParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    return writeLabels(this, visibilityOf(this), filer);
}

Tarn::ErrorStatus KoDbBlockVisibilityParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    return readLabels(this, visibilityOf(this), filer);
}

Tarn::ErrorStatus KoDbBlockLookupParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    // An element of another class gives null here. A visibility parameter passed by mistake
    // therefore ends in eInvalidInput before the base class sync can change the entity.
    const auto* lookup = KoDbBlockLookupParameter::cast(element);
    if (!lookup)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    lookupOf(this)->name = lookup->lookupName();
    return setLookupDescription(lookup->lookupDescription());
}

KoRxClass* KoDbBlockLookupParameterEntity::getRxElement() const
{
    return KoDbBlockLookupParameter::desc();
}

Tarn::ErrorStatus KoDbBlockLookupParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    return writeLabels(this, lookupOf(this), filer);
}

Tarn::ErrorStatus KoDbBlockLookupParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    return readLabels(this, lookupOf(this), filer);
}
