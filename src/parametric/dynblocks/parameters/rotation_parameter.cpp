// Rotation parameters: an angle about a base point, measured from a base-angle line and snapped to a value set.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

using namespace kodb::dynblocks;

// Keeps a rotation as base, end and base-angle points and works its angles out on demand instead
// of storing them. The definition points are held apart from the current and updated ones, and a
// proposed updated point first passes through snapAngle so that the angle fits the value set.
// Syncing, filing, transforms and instance data run the two-point base class first and then handle
// what a rotation adds. The value carried by the value set comes from the definition points, so
// these must be in place before it is refreshed.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockRotationParameter, KoDbBlock2PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKROTATIONPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

// The cast is unchecked and rests on the constructors, which install a
// KoDbImpBlockRotationParameter. It hands back a writable object even for a const parameter, so
// const methods have to refrain from writing by themselves.
KoDbImpBlockRotationParameter* rotationOf(const KoDbBlockRotationParameter* parameter)
{
    return static_cast<KoDbImpBlockRotationParameter*>(parameter->imp());
}

// The base-angle point came into instance data after this maintenance release of version 25.
constexpr std::uint32_t kBaseAngleAfter = 70;
// Shared by ztxOutFields and ztxInFields, so the value set is read under the codes it was written
// with. Changing an entry or the order changes the file format.
constexpr std::array<std::int16_t, 6> kSetCodes = {96, 141, 142, 143, 175, 144};

// The plain counter-clockwise angle in the plane.
double flatAngle(const KoGeVector3d& v)
{
    // The fixed vector keeps definition angles independent of the parameter's own normal, which a
    // mirroring transform reverses.
    return planeAngle(v, KoGeVector3d(0.0, 0.0, -1.0));
}

} // namespace

// The four-argument constructor delegates here, so it too starts with the rotation implementation
// object and the default label.
KoDbBlockRotationParameter::KoDbBlockRotationParameter()
    : KoDbBlock2PtParameter(new KoDbImpBlockRotationParameter(this))
{
    (void)setAngleName(kodb::messageText(kodb::msg::angleLabel));
}

// The third point is a position, not an angle: with the base at (0,0) and this point at (1,0),
// angles are measured from the x direction.
KoDbBlockRotationParameter::KoDbBlockRotationParameter(const KoString& name, const KoGePoint3d& basePoint,
                                                       const KoGePoint3d& endPoint, const KoGePoint3d& baseAnglePoint)
    : KoDbBlockRotationParameter()
{
    placeTwoPoints(this, name, basePoint, endPoint);
    (void)setDefinitionBaseAnglePoint(baseAnglePoint);
}

KoDbBlockRotationParameter::~KoDbBlockRotationParameter() = default;

KoString KoDbBlockRotationParameter::angleName() const
{
    assertReadEnabled();
    return rotationOf(this)->angleName;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setAngleName(const KoString& name)
{
    assertWriteEnabled();
    // A refused label leaves the old one in place and its status goes to the caller. The label is
    // also the property name that getPropertyValue and setPropertyValue compare with, so a rename
    // changes the key callers must use.
    const Tarn::ErrorStatus checked = checkNewLabel(rotationOf(this)->angleName, name);
    if (checked == Tarn::eOk)
        rotationOf(this)->angleName = name;
    return checked;
}

KoString KoDbBlockRotationParameter::angleDescription() const
{
    assertReadEnabled();
    return rotationOf(this)->angleDescription;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setAngleDescription(const KoString& description)
{
    assertWriteEnabled();
    rotationOf(this)->angleDescription = description;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockRotationParameter::baseAnglePoint() const
{
    assertReadEnabled();
    return rotationOf(this)->baseAnglePoint;
}

KoGePoint3d KoDbBlockRotationParameter::definitionBaseAnglePoint() const
{
    assertReadEnabled();
    return rotationOf(this)->definitionBaseAnglePoint;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setDefinitionBaseAnglePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    // Both copies are written, so a new definition point also discards what transformBy had done
    // to the current one.
    rotationOf(this)->definitionBaseAnglePoint = rotationOf(this)->baseAnglePoint = point;
    return Tarn::eOk;
}

double KoDbBlockRotationParameter::baseAngle() const
{
    // Taken with the same normal as angle() and updatedAngle(), so that subtracting it from their
    // readings compares angles of the same turning sense.
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    return planeAngle(imp->baseAnglePoint - imp->basePoint, imp->normal);
}

double KoDbBlockRotationParameter::definitionBaseAngle() const
{
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    return flatAngle(imp->definitionBaseAnglePoint - imp->definitionBasePoint);
}

double KoDbBlockRotationParameter::angle() const
{
    // Directions of 1.5 for the end and 0.5 for the base-angle line give 1.0. Turning both lines
    // together therefore leaves the result alone.
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    return fixangle(planeAngle(imp->endPoint - imp->basePoint, imp->normal) - baseAngle());
}

double KoDbBlockRotationParameter::updatedAngle() const
{
    // There is no updated copy of the base-angle point, so the updated angle is taken against the
    // same line as angle().
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    return fixangle(planeAngle(imp->updatedEndPoint - imp->updatedBasePoint, imp->normal) - baseAngle());
}

double KoDbBlockRotationParameter::definitionAngle() const
{
    // Reads the definition points alone and ignores the normal, unlike the two angles above.
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    return fixangle(flatAngle(imp->definitionEndPoint - imp->definitionBasePoint) - definitionBaseAngle());
}

double KoDbBlockRotationParameter::offset() const
{
    assertReadEnabled();
    return rotationOf(this)->offset;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setOffset(double offset)
{
    assertWriteEnabled();
    rotationOf(this)->offset = offset;
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockRotationParameter::valueSet() const
{
    assertReadEnabled();
    // Works on a copy: the caller sees a value that matches the present definition angle, while
    // the stored set stays as it was.
    KoDbBlockParamValueSet set = rotationOf(this)->valueSet;
    set.updateValue(definitionAngle());
    return set;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    KoDbImpBlockRotationParameter* imp = rotationOf(this);
    imp->valueSet = valueSet;
    // Marked after the assignment so that the set is angular whatever the incoming one carried.
    // The refresh uses definitionAngle(), so a caller who changes the definition points as well
    // should set those first.
    imp->valueSet.setAngular(true);
    imp->valueSet.updateValue(definitionAngle());
    return Tarn::eOk;
}

// Snapping to the legal angles

namespace {

// The point turned about the centre onto the nearest legal angle; eMustBePositive when it lies on the centre.
Tarn::ErrorStatus snapAngle(const KoDbBlockRotationParameter* parameter, const KoGePoint3d& center,
                            const KoGeVector3d& direction, KoGePoint3d& point)
{
    // The squared length is compared, so 1e-20 stands for a length of 1e-10. Just x and y count: a
    // point straight above the centre is refused too, since it has no direction in the plane.
    if (direction.x * direction.x + direction.y * direction.y < 1e-20)
        return Tarn::eMustBePositive;
    const double a = fixangle(planeAngle(direction, parameter->normal()) - parameter->baseAngle());
    const KoDbBlockParamValueSet set = parameter->valueSet();
    const double definition = parameter->definitionAngle();
    // A legal angle leaves the point untouched. Otherwise it is turned by the difference: with a =
    // 0.8 and 1.0 as the closest legal value, delta is 0.2. The point is turned and not rebuilt,
    // so its distance from the centre is kept.
    if (!set.valueIsLegal(a, definition)) {
        const double delta = set.closestLegalValue(a, definition) - a;
        point = turnedAbout(point, turnAboutZ(delta, parameter->normal()), center);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbBlockRotationParameter::setUpdatedEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    const KoGePoint3d center = rotationOf(this)->updatedBasePoint;
    KoGePoint3d snapped = point;
    // The direction runs from the updated base to the proposed end. When it is too short the
    // status is returned and the updated end stays where it was.
    const Tarn::ErrorStatus status = snapAngle(this, center, point - center, snapped);
    return status == Tarn::eOk ? KoDbBlock2PtParameter::setUpdatedEndPoint(snapped) : status;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setUpdatedBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    const KoGePoint3d center = rotationOf(this)->updatedEndPoint;
    KoGePoint3d snapped = point;
    // Here the end is the centre of the turn, yet the direction must still run from base to end,
    // hence center - point. A proposed base (2,0) with the end at (5,0) gives (3,0); the opposite
    // order would read an angle half a turn off.
    const Tarn::ErrorStatus status = snapAngle(this, center, center - point, snapped);
    return status == Tarn::eOk ? KoDbBlock2PtParameter::setUpdatedBasePoint(snapped) : status;
}

// The turned end goes through setUpdatedEndPoint, so a requested angle is snapped to the value set
// just as a moved end point is.
Tarn::ErrorStatus KoDbBlockRotationParameter::setUpdatedAngle(double angle)
{
    assertWriteEnabled();
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    const double delta = turnAboutZ(angle - this->angle(), imp->normal);
    (void)setUpdatedEndPoint(turnedAbout(imp->updatedEndPoint, delta, imp->updatedBasePoint));
    return Tarn::eOk;
}

// Grip and connections

Tarn::ErrorStatus KoDbBlockRotationParameter::getAssociatedRotationGrip(KoDbBlockRotationGrip** grip,
                                                                        KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(kEnd, &opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockRotationGrip::cast(opened);
    // getAssociatedGrip has already opened the grip, so one of another class must be closed here.
    // The caller then gets a null *grip and has nothing to close.
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    if (component != kEnd)
        return Tarn::eInvalidInput;
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    // addTwoPointGrip makes the same two tests. Making them here as well avoids building a grip
    // that would be thrown away at once.
    if (imp->gripIds[kEnd] != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    auto* grip = new KoDbBlockRotationGrip(kodb::messageText(kodb::msg::pointGripName), imp->definitionEndPoint);
    // Ownership of the new grip passes to addTwoPointGrip, which deletes it if it refuses before
    // wiring starts. The lambda lets that free function reach this object's handOverGrip.
    return addTwoPointGrip(
        this, kEnd, grip, [this](KoDbBlockGrip* made) { return handOverGrip(made); }, gripNodeId);
}

Tarn::ErrorStatus KoDbBlockRotationParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    if (component != kEnd)
        return Tarn::eInvalidInput;
    return KoDbBlock2PtParameter::removeGripFromGraph(graph, component);
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setNumberOfGrips(std::int32_t count)
{
    // The base class also accepts 2 and 4, but those need grips at components that addGrip refuses
    // here.
    if (count != 0 && count != 1)
        return Tarn::eInvalidInput;
    return KoDbBlock2PtParameter::setNumberOfGrips(count);
}

Tarn::ErrorStatus KoDbBlockRotationParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                        const KoString& otherName)
{
    // Both checks come before the base class records anything, so a node that is not a rotation
    // grip leaves the feeds unchanged.
    Tarn::ErrorStatus status = checkFeedingNode(this, otherNodeId, otherName);
    if (status == Tarn::eOk)
        status = checkGripClass(this, otherNodeId, KoDbBlockRotationGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::connectTo(name, otherNodeId, otherName) : status;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                             const KoString& otherName)
{
    const Tarn::ErrorStatus status = checkGripClass(this, otherNodeId, KoDbBlockRotationGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::disconnectFrom(name, otherNodeId, otherName) : status;
}

bool KoDbBlockRotationParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                                   const KoString& otherName) const
{
    return checkGripClass(this, otherNodeId, KoDbBlockRotationGrip::desc()) == Tarn::eOk &&
           KoDbBlock2PtParameter::connectionAllowed(name, otherNodeId, otherName);
}

// Properties

void KoDbBlockRotationParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    // The property appears under the user's label but is tied to the UpdatedAngle connection. It
    // is appended before the base class adds Origin, which fixes the order in which callers meet
    // them.
    descriptors.append(quantityDescriptor(imp->angleName, u"UpdatedAngle", imp->angleDescription, imp->valueSet,
                                          definitionAngle(), !drivesAnAction(), imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kAngular));
    KoDbBlock2PtParameter::getPropertyDescription(descriptors);
}

Tarn::ErrorStatus KoDbBlockRotationParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    return getPropertyValue(name, KoGeMatrix3d(), value);
}

Tarn::ErrorStatus KoDbBlockRotationParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                               KoDbEvalVariant& value) const
{
    // The transform is passed on for other names but plays no part in the angle.
    if (name != rotationOf(this)->angleName)
        return KoDbBlock2PtParameter::getPropertyValue(name, transform, value);
    value = angle();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    if (name != rotationOf(this)->angleName)
        return KoDbBlock2PtParameter::setPropertyValue(name, KoGeMatrix3d(), value);
    // An integer variant is refused as well; the value must already be a real.
    if (value.type() != KoDbEvalVariant::kReal)
        return Tarn::eInvalidInput;
    return setUpdatedAngle(value.real());
}

Tarn::ErrorStatus KoDbBlockRotationParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                               const KoDbEvalVariant& value)
{
    if (name != rotationOf(this)->angleName)
        return KoDbBlock2PtParameter::setPropertyValue(name, transform, value);
    // The transform is tested for a usable scale and then dropped. The two-argument overload does
    // not come back here for the angle label, so the overloads cannot call each other endlessly.
    if (!usableScale(transform.scale()))
        return Tarn::eInvalidInput;
    return setPropertyValue(name, value);
}

void KoDbBlockRotationParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    labels.append(rotationOf(this)->angleName);
}

KoString KoDbBlockRotationParameter::toolTipText() const
{
    return rotationOf(this)->angleDescription;
}

// The element protocol

KoRxClass* KoDbBlockRotationParameter::getRxEntity() const
{
    return KoDbBlockRotationParameterEntity::desc();
}

Tarn::ErrorStatus KoDbBlockRotationParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* rotation = KoDbBlockRotationParameterEntity::cast(entity);
    if (!rotation)
        return Tarn::eInvalidInput;
    // The base class takes over the definition base and end points first. The value set comes last
    // because setValueSet computes definitionAngle() from those points and the base-angle point.
    // The first failure stops the chain, and steps already done stay applied.
    Tarn::ErrorStatus status = KoDbBlock2PtParameter::sync(entity);
    if (status == Tarn::eOk)
        status = setAngleName(rotation->angleName());
    if (status == Tarn::eOk)
        status = setAngleDescription(rotation->angleDescription());
    if (status == Tarn::eOk)
        status = setOffset(rotation->offset());
    if (status == Tarn::eOk)
        status = setDefinitionBaseAnglePoint(rotation->definitionBaseAnglePoint());
    if (status == Tarn::eOk)
        status = setValueSet(rotation->valueSet());
    return status;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::transformDefinitionBy(transform);
    if (status != Tarn::eOk)
        return status;
    KoDbImpBlockRotationParameter* imp = rotationOf(this);
    // This point must follow the same matrix as the other two definition points, or
    // definitionBaseAngle() would drift away from them. The current point then starts again from
    // the definition.
    imp->definitionBaseAnglePoint.transformBy(transform);
    imp->baseAnglePoint = imp->definitionBaseAnglePoint;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::transformBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::transformBy(transform);
    // When the base class moves the current base and end as well, the base-angle line turns with
    // them: a turn of 0.5 adds 0.5 to both readings and angle() keeps its value.
    rotationOf(this)->baseAnglePoint.transformBy(transform);
    return status;
}

Tarn::ErrorStatus KoDbBlockRotationParameter::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::saveInstanceData(chain);
    // A null chain is left alone, so the point is added only behind what the base class has
    // written. loadInstanceData must take the entries in the same order.
    if (status != Tarn::eOk || !chain)
        return status;
    return appendPoint(chain, KoDbEvalVariant::kPoint2d, rotationOf(this)->baseAnglePoint);
}

Tarn::ErrorStatus KoDbBlockRotationParameter::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::loadInstanceData(chain, isNewest);
    // Older data holds no such entry, and asking for one would misread the chain. The current
    // point then keeps the value it had.
    if (status != Tarn::eOk || !instanceNewerThan(this, kBaseAngleAfter))
        return status;
    return takePoint(chain, KoDbEvalVariant::kPoint2d, rotationOf(this)->baseAnglePoint);
}

// Filing

Tarn::ErrorStatus KoDbBlockRotationParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    // The order of the writes is the format: point, label, description, offset, value set, and
    // zsfInFields reads them in that order. valueSet() is written instead of the stored member so
    // that its value agrees with the definition angle.
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    (void)filer->writePoint3d(imp->definitionBaseAnglePoint);
    (void)filer->writeString(imp->angleName);
    (void)filer->writeString(imp->angleDescription);
    (void)filer->writeDouble(imp->offset);
    (void)valueSet().zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRotationParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockRotationParameter* imp = rotationOf(this);
    KoGePoint3d baseAnglePoint;
    // Read into a local first, so a failed read leaves the present points alone. The setter then
    // keeps the definition and current copies equal.
    if (filer->readPoint3d(&baseAnglePoint) == Tarn::eOk)
        (void)setDefinitionBaseAnglePoint(baseAnglePoint);
    KoString text;
    // Stored directly, without the checkNewLabel test of setAngleName, so the label is taken as
    // the data gives it.
    if (filer->readString(text) == Tarn::eOk)
        imp->angleName = text;
    if (filer->readString(text) == Tarn::eOk)
        imp->angleDescription = text;
    (void)filer->readDouble(&imp->offset);
    imp->valueSet.setAngular(true);
    (void)imp->valueSet.zsfInFieldsHelper(filer);
    // Set again after reading so that the set ends up angular whatever the helper did to it.
    imp->valueSet.setAngular(true);
    // Has to come last: definitionAngle() needs the base and end read by the base class and the
    // base-angle point read above.
    imp->valueSet.updateValue(definitionAngle());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRotationParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockRotationParameter* imp = rotationOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockRotationParameter");
    (void)filer->writeString(305, imp->angleName);
    (void)filer->writeString(306, imp->angleDescription);
    (void)filer->writePoint3d(1011, imp->definitionBaseAnglePoint);
    (void)filer->writeDouble(140, imp->offset);
    writeValueSet(filer, 307, valueSet(), kSetCodes);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRotationParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock2PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // When the data is not positioned at this class's section, nothing is read and the filer's
    // status becomes the result.
    if (!filer->atSubclassData(u"KoDbBlockRotationParameter"))
        return filer->filerStatus();
    KoDbImpBlockRotationParameter* imp = rotationOf(this);
    // Collects one bit for each code found: 305 and 1011 alone give 1 + 4 = 5, the complete
    // section gives 31. The bits in the two lists below have to agree, since checkRequired looks
    // for the ones that readKindSection sets.
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read =
        readKindSection(filer,
                        {{.code = 305, .bit = 1, .text = &imp->angleName},
                         {.code = 306, .bit = 2, .text = &imp->angleDescription},
                         {.code = 1011, .bit = 4, .point = &imp->definitionBaseAnglePoint},
                         {.code = 140, .bit = 8, .real = &imp->offset},
                         {.code = 307, .bit = 16, .set = &imp->valueSet, .setCodes = kSetCodes, .angular = true}},
                        met);
    if (read != Tarn::eOk)
        return read;
    const Tarn::ErrorStatus required =
        checkRequired(filer, met, {{305, 1, true}, {306, 2, true}, {1011, 4, true}, {140, 8, true}, {307, 16, true}});
    if (required != Tarn::eOk)
        return required;
    imp->valueSet.setAngular(true);
    imp->valueSet.updateValue(definitionAngle());
    return Tarn::eOk;
}
