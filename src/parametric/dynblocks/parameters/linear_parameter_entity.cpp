// The authoring entity of linear parameters: its labels, value set and offset, kept in step with the parameter.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_entity_imp.h"

using namespace kodb::dynblocks;

namespace kodb::dynblocks {

KoDbBlockElement* openPairedElement(const KoDbBlockElementEntity* entity)
{
    const KoDbObjectId id = entity->getElement();
    if (id.isNull())
        return nullptr;
    KoDbBlockElement* element = nullptr;
    if (kodbOpenKoDbObject(element, id, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    return element;
}

Tarn::ErrorStatus checkEntityLabel(const KoDbBlockElementEntity* entity, const KoString& present, const KoString& label)
{
    if (present.compareNoCase(label) == 0)
        return Tarn::eOk;
    if (label.isEmpty() || label.compareNoCase(u"<>") == 0)
        return Tarn::eInvalidInput;
    KoDbBlockElement* element = openPairedElement(entity);
    if (!element)
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (element->nodeId() != 0) {
        OpenedGraph graph;
        if (graph.open(element, KoDb::kForRead) == Tarn::eOk &&
            !KoDbBlockParameter::isPropertyLabelUnique(graph.get(), label, nullptr))
            status = Tarn::eInvalidKey;
    }
    closeResident(element);
    return status;
}

} // namespace kodb::dynblocks

namespace {

KoDbImpBlockLinearParameterEntity* linearOf(const KoDbBlockLinearParameterEntity* entity)
{
    return static_cast<KoDbImpBlockLinearParameterEntity*>(entity->imp());
}

} // namespace

KoString KoDbBlockLinearParameterEntity::distanceName() const
{
    assertReadEnabled();
    return linearOf(this)->distanceName;
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::setDistanceName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkEntityLabel(this, linearOf(this)->distanceName, name);
    if (checked == Tarn::eOk)
        linearOf(this)->distanceName = name;
    return checked;
}

KoString KoDbBlockLinearParameterEntity::distanceDescription() const
{
    assertReadEnabled();
    return linearOf(this)->distanceDescription;
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::setDistanceDescription(const KoString& description)
{
    assertWriteEnabled();
    linearOf(this)->distanceDescription = description;
    return Tarn::eOk;
}

double KoDbBlockLinearParameterEntity::offset() const
{
    assertReadEnabled();
    return linearOf(this)->offset;
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::setOffset(double offset)
{
    assertWriteEnabled();
    linearOf(this)->offset = offset;
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockLinearParameterEntity::valueSet() const
{
    assertReadEnabled();
    KoDbBlockParamValueSet set = linearOf(this)->valueSet;
    set.updateValue(definitionDistance());
    return set;
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::setValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    linearOf(this)->valueSet = valueSet;
    // The stored set follows the definition distance only while the parameter can be reached.
    if (KoDbBlockElement* element = openPairedElement(this)) {
        closeResident(element);
        linearOf(this)->valueSet.updateValue(definitionDistance());
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* linear = KoDbBlockLinearParameter::cast(element);
    if (!linear)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    linearOf(this)->distanceName = linear->distanceName();
    status = setDistanceDescription(linear->distanceDescription());
    if (status == Tarn::eOk)
        status = setOffset(linear->offset());
    if (status == Tarn::eOk)
        status = setValueSet(linear->valueSet());
    return status;
}

KoRxClass* KoDbBlockLinearParameterEntity::getRxElement() const
{
    return KoDbBlockLinearParameter::desc();
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    const KoDbImpBlockLinearParameterEntity* imp = linearOf(this);
    (void)filer->writeString(imp->distanceName);
    (void)filer->writeString(imp->distanceDescription);
    (void)filer->writeDouble(imp->offset);
    (void)valueSet().zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockLinearParameterEntity* imp = linearOf(this);
    (void)filer->readString(imp->distanceName);
    (void)filer->readString(imp->distanceDescription);
    (void)filer->readDouble(&imp->offset);
    (void)imp->valueSet.zsfInFieldsHelper(filer);
    if (KoDbBlockElement* element = openPairedElement(this)) {
        closeResident(element);
        imp->valueSet.updateValue(definitionDistance());
    }
    return filer->filerStatus();
}
