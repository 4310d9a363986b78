// The authoring entities of linear and polar parameters: their labels, value sets and offsets, kept in step with
// their parameters.

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "foundation/basics/message.h"
#include "foundation/basics/whole_append.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"
#include "parametric/dynblocks/parameters/messages.h"

#include <cmath>

using namespace kodb::dynblocks;

namespace kodb::dynblocks {

// Keeps the labels, descriptions, offsets and value sets that an entity holds for its paired
// parameter, and turns grip moves into new definition points and offsets. Setters, sync and the
// filing calls all work on one implementation object, while the value set getters hand out copies
// refreshed to the current geometry. Label setters first ask checkEntityLabel, which looks into
// the parameter's graph. The geometry near the end supplies the same dimension line points to
// grips and drawing, so the order of the grip points must match the indices handled when they
// move.
KoDbBlockElement* openPairedElement(const KoDbBlockElementEntity* entity)
{
    const KoDbObjectId id = entity->getElement();
    // An unpaired entity and an element that cannot be opened both give null, and callers treat
    // them alike. A non-null result is open for read and must be closed by the caller.
    if (id.isNull())
        return nullptr;
    KoDbBlockElement* element = nullptr;
    if (kodbOpenKoDbObject(element, id, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    return element;
}

// Decides whether a label may be stored but stores nothing itself; the setters do that on eOk. The
// order of the tests matters, since an unchanged label passes before it is looked at more closely.
Tarn::ErrorStatus checkEntityLabel(const KoDbBlockElementEntity* entity, const KoString& present, const KoString& label)
{
    // The comparison ignores case, so changing "Distance" to "DISTANCE" is accepted without a
    // graph lookup, which could otherwise find the entity's own present label there.
    if (present.compareNoCase(label) == 0)
        return Tarn::eOk;
    // "<>" is refused along with the empty label; in dimension text it stands for the measured
    // value, and the labels are drawn as dimension text.
    if (label.isEmpty() || label.compareNoCase(u"<>") == 0)
        return Tarn::eInvalidInput;
    KoDbBlockElement* element = openPairedElement(entity);
    // With no parameter to reach there is no graph to compare with, so the label is accepted.
    if (!element)
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    // An element with node ID 0 is not looked up in a graph. For the others, eInvalidKey needs a
    // graph that opens and reports the label as taken.
    if (element->nodeId() != 0) {
        OpenedGraph graph;
        if (graph.open(element, KoDb::kForRead) == Tarn::eOk &&
            !KoDbBlockParameter::isPropertyLabelUnique(graph.get(), label, nullptr))
            status = Tarn::eInvalidKey;
    }
    // The graph has left its scope by now, so it is released before the element that it was opened
    // through.
    closeResident(element);
    return status;
}

} // namespace kodb::dynblocks

namespace {

KoDbImpBlockLinearParameterEntity* linearOf(const KoDbBlockLinearParameterEntity* entity)
{
    // The downcast is unchecked and gives a writable object even from a const entity, so the read
    // and write asserts in the callers are what guard access.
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
    // The check reads the stored name, so it has to come before the assignment. On failure the old
    // name stays and the status is passed on.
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

// The result is a copy brought up to the current definition distance. The stored set is left as it
// is, so a getter on an entity open for read changes nothing.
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
        // The element is opened only to learn whether it can be reached; nothing is read from it,
        // so it is closed before the update.
        closeResident(element);
        linearOf(this)->valueSet.updateValue(definitionDistance());
    }
    return Tarn::eOk;
}

// Copies the parameter's values into this entity. The element must be open for read and of the
// linear class; both are tested before anything is written, so a wrong element changes nothing.
Tarn::ErrorStatus KoDbBlockLinearParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* linear = KoDbBlockLinearParameter::cast(element);
    if (!linear)
        return Tarn::eInvalidInput;
    // The base class goes first, because setValueSet below measures the definition distance, which
    // rests on the points held there.
    Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    // Assigned directly instead of through setDistanceName: the label comes from the parameter
    // itself, whose graph may already hold it, and the uniqueness check could then refuse it.
    linearOf(this)->distanceName = linear->distanceName();
    status = setDistanceDescription(linear->distanceDescription());
    if (status == Tarn::eOk)
        status = setOffset(linear->offset());
    // Each step runs only if the one before succeeded, and the first failure is what the caller
    // gets.
    if (status == Tarn::eOk)
        status = setValueSet(linear->valueSet());
    return status;
}

// Names the parameter class that this entity stands for, the same one that sync accepts.
KoRxClass* KoDbBlockLinearParameterEntity::getRxElement() const
{
    return KoDbBlockLinearParameter::desc();
}

// The order written here is the format: zsfInFields must read name, description, offset and value
// set in the same sequence, or each later field is read from the wrong place.
Tarn::ErrorStatus KoDbBlockLinearParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfOutFields(filer);
    // For filer types that carry no plain fields, the base class has already written all there is.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    // Names and offset come straight from the stored object, but the value set goes through the
    // getter, so it is filed with the current distance.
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
    // An ID translation filer ends here, and the names, offset and value set keep their present
    // values.
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockLinearParameterEntity* imp = linearOf(this);
    (void)filer->readString(imp->distanceName);
    (void)filer->readString(imp->distanceDescription);
    (void)filer->readDouble(&imp->offset);
    (void)imp->valueSet.zsfInFieldsHelper(filer);
    // The base fields were read first, so the definition points are those of the filed entity when
    // the set is updated. If the parameter cannot be reached, the set stays as it was read.
    if (KoDbBlockElement* element = openPairedElement(this)) {
        closeResident(element);
        imp->valueSet.updateValue(definitionDistance());
    }
    // The single reads ignore their results; a failure among them is reported through the filer
    // status.
    return filer->filerStatus();
}

// Polar parameter entities

namespace {

KoDbImpBlockPolarParameterEntity* polarOf(const KoDbBlockPolarParameterEntity* entity)
{
    return static_cast<KoDbImpBlockPolarParameterEntity*>(entity->imp());
}

// Brings both stored sets to the current geometry, whichever of them was just changed. When the
// parameter cannot be reached they stay as stored, and the getters still refresh the copies they
// return.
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
    // Compared with the present angle name only; the distance name has a check of its own.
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
    // Updated on a copy, so the stored set stays untouched while the entity is open for read.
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
    // The assignment replaces the whole set, so the angular mark is set after it; set before, it
    // could be lost. It must also precede the refresh, which passes the set an angle.
    polarOf(this)->angleValueSet.setAngular(true);
    refreshPolarSets(this);
    return Tarn::eOk;
}

// Works as the linear sync does, for two labels and two value sets. The class test lets only polar
// parameters through.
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
    // Both names bypass their setters, because the check could find the parameter's own labels in
    // the graph and refuse them.
    polarOf(this)->distanceName = polar->distanceName();
    status = setDistanceDescription(polar->distanceDescription());
    polarOf(this)->angleName = polar->angleName();
    if (status == Tarn::eOk)
        status = setAngleDescription(polar->angleDescription());
    if (status == Tarn::eOk)
        status = setOffset(polar->offset());
    // Each of these setters refreshes both sets, so after the last one the distance and the angle
    // are both current if the parameter can be reached.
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

// Both names and descriptions come before the offset, then the distance set and the angle set;
// zsfInFields relies on this sequence.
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
    imp->angleValueSet.setAngular(true);
    (void)imp->angleValueSet.zsfInFieldsHelper(filer);
    // Done once after both sets are in, since an update made earlier would be overwritten by the
    // reading.
    refreshPolarSets(this);
    return filer->filerStatus();
}

// XY parameter entities

namespace {

KoDbImpBlockXYParameterEntity* xyOf(const KoDbBlockXYParameterEntity* entity)
{
    return static_cast<KoDbImpBlockXYParameterEntity*>(entity->imp());
}

// The XY counterpart of refreshPolarSets: the x set follows the horizontal distance and the y set
// the vertical one.
void refreshXYSets(const KoDbBlockXYParameterEntity* entity)
{
    if (KoDbBlockElement* element = openPairedElement(entity)) {
        closeResident(element);
        xyOf(entity)->xValueSet.updateValue(entity->definitionHorzDistance());
        xyOf(entity)->yValueSet.updateValue(entity->definitionVertDistance());
    }
}

// The end coordinate d away from the base, on the side where the end now lies.
double alongDirection(double base, double end, double d)
{
    // With base 2 and d 4, an end at 5 moves to 6 and an end at -1 moves to -2. An end level with
    // the base has no side and takes the minus branch, giving -2 as well.
    return end - base > 0.0 ? base + d : base - d;
}

} // namespace

KoString KoDbBlockXYParameterEntity::horzName() const
{
    assertReadEnabled();
    return xyOf(this)->horzName;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setHorzName(const KoString& name)
{
    assertWriteEnabled();
    // Each label is compared with its own stored name, so an unchanged one passes even though the
    // parameter already uses it.
    const Tarn::ErrorStatus checked = checkEntityLabel(this, xyOf(this)->horzName, name);
    if (checked == Tarn::eOk)
        xyOf(this)->horzName = name;
    return checked;
}

KoString KoDbBlockXYParameterEntity::vertName() const
{
    assertReadEnabled();
    return xyOf(this)->vertName;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setVertName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkEntityLabel(this, xyOf(this)->vertName, name);
    if (checked == Tarn::eOk)
        xyOf(this)->vertName = name;
    return checked;
}

KoString KoDbBlockXYParameterEntity::horzDescription() const
{
    assertReadEnabled();
    return xyOf(this)->horzDescription;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setHorzDescription(const KoString& description)
{
    assertWriteEnabled();
    xyOf(this)->horzDescription = description;
    return Tarn::eOk;
}

KoString KoDbBlockXYParameterEntity::vertDescription() const
{
    assertReadEnabled();
    return xyOf(this)->vertDescription;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setVertDescription(const KoString& description)
{
    assertWriteEnabled();
    xyOf(this)->vertDescription = description;
    return Tarn::eOk;
}

// Unsigned: an end left of the base gives the same distance as one equally far to the right. The
// side is kept only in the points themselves.
double KoDbBlockXYParameterEntity::definitionHorzDistance() const
{
    return std::fabs(definitionEndPoint().x - definitionBasePoint().x);
}

// Only the x of the end moves; the base stays, and y and z of the end are carried over. With base
// x 0 and end x -3, a distance of 5 gives end x -5.
Tarn::ErrorStatus KoDbBlockXYParameterEntity::setDefinitionHorzDistance(double distance)
{
    KoGePoint3d end = definitionEndPoint();
    end.x = alongDirection(definitionBasePoint().x, end.x, distance);
    return setDefinitionEndPoint(end);
}

double KoDbBlockXYParameterEntity::definitionVertDistance() const
{
    return std::fabs(definitionEndPoint().y - definitionBasePoint().y);
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setDefinitionVertDistance(double distance)
{
    KoGePoint3d end = definitionEndPoint();
    // The base is the fixed point here too, and the end stays above or below it as before.
    end.y = alongDirection(definitionBasePoint().y, end.y, distance);
    return setDefinitionEndPoint(end);
}

double KoDbBlockXYParameterEntity::XOffset() const
{
    assertReadEnabled();
    return xyOf(this)->xOffset;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setXOffset(double offset)
{
    assertWriteEnabled();
    xyOf(this)->xOffset = offset;
    return Tarn::eOk;
}

double KoDbBlockXYParameterEntity::YOffset() const
{
    assertReadEnabled();
    return xyOf(this)->yOffset;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setYOffset(double offset)
{
    assertWriteEnabled();
    xyOf(this)->yOffset = offset;
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockXYParameterEntity::xValueSet() const
{
    assertReadEnabled();
    KoDbBlockParamValueSet set = xyOf(this)->xValueSet;
    // The stored x set may be older than the geometry, so the copy takes the horizontal distance
    // measured now.
    set.updateValue(definitionHorzDistance());
    return set;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setXValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    xyOf(this)->xValueSet = valueSet;
    // Both axes are refreshed, although only the x set was replaced.
    refreshXYSets(this);
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockXYParameterEntity::yValueSet() const
{
    assertReadEnabled();
    KoDbBlockParamValueSet set = xyOf(this)->yValueSet;
    set.updateValue(definitionVertDistance());
    return set;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::setYValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    xyOf(this)->yValueSet = valueSet;
    refreshXYSets(this);
    return Tarn::eOk;
}

// The element is checked, then the base class is synced, then the values are copied. A status
// other than eOk after that point means the earlier values have already been taken over.
Tarn::ErrorStatus KoDbBlockXYParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* xy = KoDbBlockXYParameter::cast(element);
    if (!xy)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    // Written past the setters for the same reason as in the linear and polar entities: the
    // parameter's own labels may already stand in its graph.
    xyOf(this)->horzName = xy->horzName();
    xyOf(this)->vertName = xy->vertName();
    status = setHorzDescription(xy->horzDescription());
    if (status == Tarn::eOk)
        status = setVertDescription(xy->vertDescription());
    if (status == Tarn::eOk)
        status = setXOffset(xy->XOffset());
    if (status == Tarn::eOk)
        status = setYOffset(xy->YOffset());
    if (status == Tarn::eOk)
        status = setXValueSet(xy->xValueSet());
    if (status == Tarn::eOk)
        status = setYValueSet(xy->yValueSet());
    return status;
}

KoRxClass* KoDbBlockXYParameterEntity::getRxElement() const
{
    return KoDbBlockXYParameter::desc();
}

// The vertical label and description are written ahead of the horizontal ones, while the offsets
// and value sets go x before y. zsfInFields follows this mixed order, so the two must be changed
// together.
Tarn::ErrorStatus KoDbBlockXYParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    const KoDbImpBlockXYParameterEntity* imp = xyOf(this);
    (void)filer->writeString(imp->vertName);
    (void)filer->writeString(imp->horzName);
    (void)filer->writeString(imp->vertDescription);
    (void)filer->writeString(imp->horzDescription);
    (void)filer->writeDouble(imp->xOffset);
    (void)filer->writeDouble(imp->yOffset);
    (void)xValueSet().zsfOutFieldsHelper(filer);
    (void)yValueSet().zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockXYParameterEntity* imp = xyOf(this);
    (void)filer->readString(imp->vertName);
    (void)filer->readString(imp->horzName);
    (void)filer->readString(imp->vertDescription);
    (void)filer->readString(imp->horzDescription);
    (void)filer->readDouble(&imp->xOffset);
    (void)filer->readDouble(&imp->yOffset);
    (void)imp->xValueSet.zsfInFieldsHelper(filer);
    (void)imp->yValueSet.zsfInFieldsHelper(filer);
    // Must follow the reading of both sets, or the values just read would replace the updated
    // ones.
    refreshXYSets(this);
    return filer->filerStatus();
}

// Grips and snaps of the entities that draw a distance as a dimension

KoGePoint3d kodb::dynblocks::dimensionLinePoint(const KoDbBlock2PtParameterEntity* entity, double offset)
{
    const KoGePoint3d base = entity->definitionBasePoint();
    const KoGePoint3d end = entity->definitionEndPoint();
    // Half the vector from the base is added to the base: (0,0) and (10,4) give (5,2).
    const KoGePoint3d middle = base + (end - base) * 0.5;
    const KoGeVector3d along = end - base;
    // The Z axis crossed with the unit direction points to the left of the way from base to end.
    // From (0,0) to (10,0) it is (0,1), so an offset of 2 puts the line point at (5,2) and -2 puts
    // it at (5,-2). Coincident points have no direction to normalize, and then the offset shifts
    // nothing.
    const KoGeVector3d across =
        along.isZeroLength() ? KoGeVector3d() : KoGeVector3d::kZAxis.crossProduct(along.normal());
    return middle + across * offset;
}

namespace {

// Moves the definition points and the dimension line by the grips of the indices; the offset of the line is the
// signed distance of its moved point from the line through the base.
Tarn::ErrorStatus moveDimensionGrips(KoDbBlock2PtParameterEntity* entity, const KoArray<std::int32_t>& indices,
                                     const KoGeVector3d& offset, double& lineOffset)
{
    // Taken before the loop, since moving a definition point would shift the line point and the
    // grip would then be moved from the wrong place. With points (0,0) and (10,0), offset 2 and
    // indices 0, 1, 2 moved by (3,4), the line point goes from (5,2) to (8,6) and the base to
    // (3,4), so the sideways distance is still 2.
    const KoGePoint3d linePoint = dimensionLinePoint(entity, lineOffset);
    for (int i = 0; i < indices.length(); ++i) {
        Tarn::ErrorStatus status = Tarn::eOk;
        switch (indices[i]) {
        // Reads the current point, so an index listed twice moves it twice.
        case 0: status = entity->setDefinitionBasePoint(entity->definitionBasePoint() + offset); break;
        case 1: status = entity->setDefinitionEndPoint(entity->definitionEndPoint() + offset); break;
        case 2: {
            const KoGePoint3d moved = linePoint + offset;
            // Measured from the definition points as they stand now, including moves made earlier
            // in this loop. The product with the perpendicular drops the part of the move that
            // runs along the line, so only a sideways drag changes the offset.
            const KoGeVector3d along = entity->definitionEndPoint() - entity->definitionBasePoint();
            // Without a direction the line keeps its distance from the base, whichever way it was moved.
            lineOffset = along.isZeroLength()
                             ? moved.distanceTo(entity->definitionBasePoint())
                             : (moved - entity->definitionBasePoint()).dotProduct(along.normal().perpVector());
            break;
        }
        // Only the three grips from getGripPoints are known. Moves made for earlier indices stay
        // when a later one is refused.
        default: return Tarn::eInvalidInput;
        }
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// Insertion snap gives the base alone and node snap gives both ends. Other modes add no points and
// are not an error.
Tarn::ErrorStatus dimensionSnaps(const KoDbBlock2PtParameterEntity* entity, std::int32_t mode, KoGePoint3dArray& points)
{
    kodb::WholeAppend snaps(points);
    if (mode == KoDb::kOsModeIns)
        snaps.add(entity->definitionBasePoint());
    else if (mode == KoDb::kOsModeNode)
        snaps.addAll({entity->definitionBasePoint(), entity->definitionEndPoint()});
    return snaps.status();
}

} // namespace

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                                KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    kodb::WholeAppend grips(points);
    // The positions in this list are the indices that moveDimensionGrips switches on: 0 base, 1
    // end, 2 dimension line.
    grips.addAll({definitionBasePoint(), definitionEndPoint(), dimensionLinePoint(this, linearOf(this)->offset)});
    return grips.status();
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                   const KoGeVector3d& offset)
{
    assertWriteEnabled();
    // The stored offset is passed by reference, so a move of grip 2 writes straight into the
    // implementation object.
    return moveDimensionGrips(this, indices, offset, linearOf(this)->offset);
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t,
                                                                 const KoGePoint3d&, const KoGePoint3d&,
                                                                 const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                                                 KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    return dimensionSnaps(this, osnapMode, snapPoints);
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                               KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    kodb::WholeAppend grips(points);
    // The same order as for linear entities, because both share moveDimensionGrips; the angle has
    // no grip in this list.
    grips.addAll({definitionBasePoint(), definitionEndPoint(), dimensionLinePoint(this, polarOf(this)->offset)});
    return grips.status();
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                  const KoGeVector3d& offset)
{
    assertWriteEnabled();
    return moveDimensionGrips(this, indices, offset, polarOf(this)->offset);
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t,
                                                                const KoGePoint3d&, const KoGePoint3d&,
                                                                const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                                                KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    return dimensionSnaps(this, osnapMode, snapPoints);
}

// Grips and snaps of XY parameter entities

namespace {

// The rectangle of an XY entity: its corners, the middles of its two sides and the points of the two dimension
// lines.
struct XYFrame
{
    // Members are initialized in the order of this declaration, and p and q are built from b and
    // e, so b and e must stay in front.
    KoGePoint3d b, e, p, q, mh, mv, horizontalLine, verticalLine;

    // Built from the current definition points and never updated, so a frame is a snapshot. For b
    // (0,0) and e (10,6), p is (10,0) and q is (0,6); both take their z from the end.
    XYFrame(const KoDbBlockXYParameterEntity* entity, double xOffset, double yOffset)
        : b(entity->definitionBasePoint()), e(entity->definitionEndPoint()), p(e.x, b.y, e.z), q(b.x, e.y, e.z)
    {
        // The horizontal dimension measures the side from b to p and the vertical one the side
        // from p to e. For b (0,0) and e (10,6) the middles are (5,0) and (10,3).
        mh = b + (p - b) * 0.5;
        mv = p + (e - p) * 0.5;
        // A side without length is passed on as it is, because a zero vector cannot be normalized.
        const KoGeVector3d nh = awayFromX((p - b).isZeroLength() ? p - b : (p - b).normal());
        const KoGeVector3d nv = awayFromX((e - p).isZeroLength() ? e - p : (e - p).normal());
        // Compensates for the direction of nh, which turns over when the end is left of the base.
        // With b (0,0) and xOffset 2, an end at (10,6) puts the line at (5,-2) and an end at
        // (10,-6) puts it at (5,2): a positive offset lies outside the rectangle.
        const bool diagonal = (e.x > b.x && e.y > b.y) || (b.x > e.x && b.y > e.y);
        horizontalLine = diagonal ? mh - nh * xOffset : mh + nh * xOffset;
        // nv points to negative x, so the sign is chosen to lead away from the base. With b (0,0)
        // and yOffset 3, an end at (10,6) gives (13,3) and an end at (-10,6) gives (-13,3).
        verticalLine = b.x >= e.x ? mv + nv * yOffset : mv - nv * yOffset;
    }

    // Turns a direction a quarter turn about Z and flips the result if it leans towards positive
    // x. An upward and a downward side therefore both give (-1,0,0), while a horizontal side has
    // no x part to flip and keeps its sign.
    static KoGeVector3d awayFromX(const KoGeVector3d& direction)
    {
        KoGeVector3d across = KoGeVector3d::kZAxis.crossProduct(direction);
        if (across.dotProduct(KoGeVector3d::kXAxis) > 0.0)
            across = -across;
        return across;
    }

    // True only when the rectangle has width as well, since without it the horizontal side has no
    // length.
    bool endAbove() const { return e.y > b.y && e.x != b.x; }
};

} // namespace

kodb::dynblocks::XYDimensionPoints kodb::dynblocks::xyDimensionPoints(const KoDbBlockXYParameterEntity* entity,
                                                                      double xOffset, double yOffset)
{
    const XYFrame frame(entity, xOffset, yOffset);
    // Drawing gets its points from the same frame that the grips use, which keeps each grip on the
    // dimension line it moves.
    return {frame.p, frame.q, frame.horizontalLine, frame.verticalLine};
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                            KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    const XYFrame frame(this, xyOf(this)->xOffset, xyOf(this)->yOffset);
    kodb::WholeAppend grips(points);
    // The order fixes the indices used in moveGripPointsAt: 0 base, 1 end, 2 and 3 the dimension
    // lines, 4 and 5 the corners p and q. A change here needs the same change there.
    grips.addAll({frame.b, frame.e, frame.horizontalLine, frame.verticalLine, frame.p, frame.q});
    return grips.status();
}

// Moves definition points for grips 0, 1, 4 and 5, and offsets for grips 2 and 3. The loop stops
// at the first failure, and what earlier indices changed remains.
Tarn::ErrorStatus KoDbBlockXYParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                               const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpBlockXYParameterEntity* imp = xyOf(this);
    // Every grip is where it stood before the first move.
    const XYFrame frame(this, imp->xOffset, imp->yOffset);
    for (int i = 0; i < indices.length(); ++i) {
        Tarn::ErrorStatus status = Tarn::eOk;
        switch (indices[i]) {
        case 0: status = setDefinitionBasePoint(frame.b + offset); break;
        case 1: status = setDefinitionEndPoint(frame.e + offset); break;
        case 2: {
            const KoGePoint3d q = frame.horizontalLine + offset;
            // Only the y of the moved point counts. With b (0,0), e (10,6) and xOffset 2, the line
            // point (5,-2) moved by (4,-1) becomes (9,-3), which is below the side at y = 0, so
            // the offset becomes 3. Moved up to y = 1 it would lie inside the rectangle and give
            // -1.
            const bool outer = frame.endAbove() ? q.y < frame.mh.y : q.y >= frame.mh.y;
            imp->xOffset = outer ? std::fabs(q.y - frame.mh.y) : -std::fabs(q.y - frame.mh.y);
            break;
        }
        case 3: {
            const KoGePoint3d q = frame.verticalLine + offset;
            // The same rule along x. With b (0,0), e (10,6) and yOffset 3, the line point (13,3)
            // moved by (2,0) lands at x = 15, beyond the side at x = 10, so the offset becomes 5;
            // at x = 8 it would be -2.
            const bool outer = frame.b.x > frame.e.x && frame.b.y != frame.e.y ? q.x < frame.mv.x : q.x >= frame.mv.x;
            imp->yOffset = outer ? std::fabs(q.x - frame.mv.x) : -std::fabs(q.x - frame.mv.x);
            break;
        }
        case 4:
        case 5: {
            // Read afresh instead of from the frame, so that both corner grips, or a corner after
            // a definition point, add up in one call.
            KoGePoint3d base = definitionBasePoint();
            KoGePoint3d end = definitionEndPoint();
            // A corner shares one coordinate with each definition point, so dragging it changes x
            // of one and y of the other, and the opposite corner stays put. With b (0,0) and e
            // (10,6), moving p by (1,-2) gives end (11,6) and base (0,-2), so p lands on (11,-2)
            // and q stays at (0,6).
            if (indices[i] == 4) {
                end.x += offset.x;
                base.y += offset.y;
            } else {
                base.x += offset.x;
                end.y += offset.y;
            }
            // The base is set first, and if that is refused the end is not touched.
            status = setDefinitionBasePoint(base);
            if (status == Tarn::eOk)
                status = setDefinitionEndPoint(end);
            break;
        }
        default: return Tarn::eInvalidInput;
        }
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                                             const KoGePoint3d&, const KoGeMatrix3d&,
                                                             KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    // The snaps use only corners of the frame, so the offsets passed here do not affect them.
    const XYFrame frame(this, xyOf(this)->xOffset, xyOf(this)->yOffset);
    kodb::WholeAppend snaps(snapPoints);
    // Insertion snap gives the base only, while node snap gives all four corners; the dimension
    // line points are grips but not snaps.
    if (osnapMode == KoDb::kOsModeIns)
        snaps.add(frame.b);
    else if (osnapMode == KoDb::kOsModeNode)
        snaps.addAll({frame.b, frame.e, frame.p, frame.q});
    return snaps.status();
}
