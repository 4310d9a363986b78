// The authoring entities of linear and polar parameters: their labels, value sets and offsets, kept in step with
// their parameters.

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

// Keeps the labels, descriptions, offsets and value sets of the authoring entities in step with
// their parameters. sync copies them from the parameter, checkEntityLabel guards renaming, and the
// filing methods store them after the base class's fields. A value set takes its current value
// from the definition geometry: getters and writing refresh a copy, while setters and reading
// refresh the stored set if openPairedElement can reach the parameter. That function returns null
// for a null id or a failed open; otherwise the parameter is open for read and the caller has to
// close it.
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

// Decides whether an entity may take a new label. The order of the tests matters: a label that
// equals the present one apart from case passes first, so Width can become WIDTH without being
// reported as taken. If there is no paired parameter, no node id or no graph that opens,
// uniqueness can't be tested and the label is accepted.
Tarn::ErrorStatus checkEntityLabel(const KoDbBlockElementEntity* entity, const KoString& present, const KoString& label)
{
    if (present.compareNoCase(label) == 0)
        return Tarn::eOk;
    // Empty labels are refused, and so is the pair of angle brackets, which dimension text
    // replaces with the measured value; the distance label is drawn as dimension text.
    if (label.isEmpty() || label.compareNoCase(u"<>") == 0)
        return Tarn::eInvalidInput;
    KoDbBlockElement* element = openPairedElement(entity);
    if (!element)
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (element->nodeId() != 0) {
        // The graph is held in this inner scope, so it goes away before the parameter it was
        // opened through is closed.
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

// The name is stored after checkEntityLabel accepts it; on eInvalidInput or eInvalidKey the old
// one stays.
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

// The returned copy gets the current definition distance and the stored set stays as it is, so a
// stored set that lags behind doesn't show here.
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
        // Opening was just the test that the parameter can be reached. Nothing is read from it, so
        // it is closed at once.
        closeResident(element);
        linearOf(this)->valueSet.updateValue(definitionDistance());
    }
    return Tarn::eOk;
}

// Null, unreadable and foreign elements are turned away before anything is written. The base class
// comes first, so that whatever it does to the definition points is done before setValueSet takes
// the definition distance. If a later step fails, the fields copied before it stay changed.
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
    // Assigned directly and not through setDistanceName, so the parameter's own label isn't tested
    // for uniqueness against the graph that may already hold it.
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

// The order of name, description, offset and value set has to match zsfInFields, because these
// calls carry no tags. The set is taken through valueSet, so the record holds the current
// definition distance even where the stored set lags behind.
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
    // The fields read below contain no ids, so an id translation pass is finished after the base
    // class.
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockLinearParameterEntity* imp = linearOf(this);
    (void)filer->readString(imp->distanceName);
    (void)filer->readString(imp->distanceDescription);
    (void)filer->readDouble(&imp->offset);
    (void)imp->valueSet.zsfInFieldsHelper(filer);
    // Comes after the base class and the value set have been read, so that the definition distance
    // replaces the value that the record gave.
    if (KoDbBlockElement* element = openPairedElement(this)) {
        closeResident(element);
        imp->valueSet.updateValue(definitionDistance());
    }
    return filer->filerStatus();
}

// Polar parameter entities

namespace {

KoDbImpBlockPolarParameterEntity* polarOf(const KoDbBlockPolarParameterEntity* entity)
{
    return static_cast<KoDbImpBlockPolarParameterEntity*>(entity->imp());
}

// Both sets are refreshed together, from the definition distance and the definition angle, so
// replacing one set brings the other up to date too. If the parameter can't be reached, neither is
// touched.
void refreshPolarSets(const KoDbBlockPolarParameterEntity* entity)
{
    if (KoDbBlockElement* element = openPairedElement(entity)) {
        closeResident(element);
        polarOf(entity)->distanceValueSet.updateValue(entity->definitionDistance());
        polarOf(entity)->angleValueSet.updateValue(entity->definitionAngle());
    }
}

} // namespace

KoString KoDbBlockPolarParameterEntity::distanceName() const
{
    assertReadEnabled();
    return polarOf(this)->distanceName;
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::setDistanceName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkEntityLabel(this, polarOf(this)->distanceName, name);
    if (checked == Tarn::eOk)
        polarOf(this)->distanceName = name;
    return checked;
}

KoString KoDbBlockPolarParameterEntity::distanceDescription() const
{
    assertReadEnabled();
    return polarOf(this)->distanceDescription;
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::setDistanceDescription(const KoString& description)
{
    assertWriteEnabled();
    polarOf(this)->distanceDescription = description;
    return Tarn::eOk;
}

KoString KoDbBlockPolarParameterEntity::angleName() const
{
    assertReadEnabled();
    return polarOf(this)->angleName;
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::setAngleName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkEntityLabel(this, polarOf(this)->angleName, name);
    if (checked == Tarn::eOk)
        polarOf(this)->angleName = name;
    return checked;
}

KoString KoDbBlockPolarParameterEntity::angleDescription() const
{
    assertReadEnabled();
    return polarOf(this)->angleDescription;
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::setAngleDescription(const KoString& description)
{
    assertWriteEnabled();
    polarOf(this)->angleDescription = description;
    return Tarn::eOk;
}

double KoDbBlockPolarParameterEntity::offset() const
{
    assertReadEnabled();
    return polarOf(this)->offset;
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::setOffset(double offset)
{
    assertWriteEnabled();
    polarOf(this)->offset = offset;
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockPolarParameterEntity::distanceValueSet() const
{
    assertReadEnabled();
    KoDbBlockParamValueSet set = polarOf(this)->distanceValueSet;
    set.updateValue(definitionDistance());
    return set;
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::setDistanceValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    polarOf(this)->distanceValueSet = valueSet;
    refreshPolarSets(this);
    return Tarn::eOk;
}

// Refreshed from the definition angle, where distanceValueSet uses the distance; here too the
// stored set isn't changed.
KoDbBlockParamValueSet KoDbBlockPolarParameterEntity::angleValueSet() const
{
    assertReadEnabled();
    KoDbBlockParamValueSet set = polarOf(this)->angleValueSet;
    set.updateValue(definitionAngle());
    return set;
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::setAngleValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    polarOf(this)->angleValueSet = valueSet;
    // The assignment above overwrites the whole set, so the angular mark has to be put on after
    // it, and it is in place before the refresh hands over the angle.
    polarOf(this)->angleValueSet.setAngular(true);
    refreshPolarSets(this);
    return Tarn::eOk;
}

// Works like the linear sync, with both names assigned directly. The angle set goes through
// setAngleValueSet, so it ends up angular whatever the parameter's copy says.
Tarn::ErrorStatus KoDbBlockPolarParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* polar = KoDbBlockPolarParameter::cast(element);
    if (!polar)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    polarOf(this)->distanceName = polar->distanceName();
    status = setDistanceDescription(polar->distanceDescription());
    polarOf(this)->angleName = polar->angleName();
    if (status == Tarn::eOk)
        status = setAngleDescription(polar->angleDescription());
    if (status == Tarn::eOk)
        status = setOffset(polar->offset());
    if (status == Tarn::eOk)
        status = setDistanceValueSet(polar->distanceValueSet());
    if (status == Tarn::eOk)
        status = setAngleValueSet(polar->angleValueSet());
    return status;
}

KoRxClass* KoDbBlockPolarParameterEntity::getRxElement() const
{
    return KoDbBlockPolarParameter::desc();
}

// Four strings, the offset, then the distance set and the angle set, in the order in which
// zsfInFields reads them. The two sets are written by the same helper, so a swap on one side would
// put distances into the angle set.
Tarn::ErrorStatus KoDbBlockPolarParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    const KoDbImpBlockPolarParameterEntity* imp = polarOf(this);
    (void)filer->writeString(imp->distanceName);
    (void)filer->writeString(imp->distanceDescription);
    (void)filer->writeString(imp->angleName);
    (void)filer->writeString(imp->angleDescription);
    (void)filer->writeDouble(imp->offset);
    (void)distanceValueSet().zsfOutFieldsHelper(filer);
    (void)angleValueSet().zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockPolarParameterEntity* imp = polarOf(this);
    (void)filer->readString(imp->distanceName);
    (void)filer->readString(imp->distanceDescription);
    (void)filer->readString(imp->angleName);
    (void)filer->readString(imp->angleDescription);
    (void)filer->readDouble(&imp->offset);
    (void)imp->distanceValueSet.zsfInFieldsHelper(filer);
    // Marked before its fields are read, so the set is already angular when the helper fills it.
    imp->angleValueSet.setAngular(true);
    (void)imp->angleValueSet.zsfInFieldsHelper(filer);
    // Has to come after both helpers, which fill the sets from the record; the refresh then
    // replaces their current values with the definition distance and angle.
    refreshPolarSets(this);
    return filer->filerStatus();
}
