// Point parameters: the position of one point of a block, published as its x and its y.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <memory>

using namespace kodb::dynblocks;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPointParameter, KoDbBlock1PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKPOINTPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

KoDbImpBlockPointParameter* pointOf(const KoDbBlockPointParameter* parameter)
{
    return static_cast<KoDbImpBlockPointParameter*>(parameter->imp());
}

KoString propertyName(const KoString& position, kodb::MessageId suffix)
{
    KoString name = position;
    name.append(kodb::messageText(suffix));
    return name;
}

} // namespace

KoDbBlockPointParameter::KoDbBlockPointParameter() : KoDbBlock1PtParameter(new KoDbImpBlockPointParameter(this))
{
    (void)setPositionName(kodb::messageText(kodb::msg::positionLabel));
}

KoDbBlockPointParameter::KoDbBlockPointParameter(const KoString& name, const KoGePoint3d& point,
                                                 const KoGePoint3d& labelPoint)
    : KoDbBlockPointParameter()
{
    placeOnePoint(this, name, point);
    static_cast<KoDbImpBlockPointParameter*>(imp())->definitionLabelPoint = labelPoint;
}

KoDbBlockPointParameter::~KoDbBlockPointParameter() = default;

KoString KoDbBlockPointParameter::positionName() const
{
    assertReadEnabled();
    return pointOf(this)->positionName;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setPositionName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkNewLabel(pointOf(this)->positionName, name);
    if (checked == Tarn::eOk)
        pointOf(this)->positionName = name;
    return checked;
}

KoString KoDbBlockPointParameter::positionDescription() const
{
    assertReadEnabled();
    return pointOf(this)->positionDescription;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setPositionDescription(const KoString& description)
{
    assertWriteEnabled();
    pointOf(this)->positionDescription = description;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockPointParameter::definitionLabelPoint() const
{
    assertReadEnabled();
    return pointOf(this)->definitionLabelPoint;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setDefinitionLabelPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    pointOf(this)->definitionLabelPoint = point;
    return Tarn::eOk;
}

double KoDbBlockPointParameter::X() const
{
    return point().x;
}

double KoDbBlockPointParameter::Y() const
{
    return point().y;
}

double KoDbBlockPointParameter::updatedX() const
{
    return updatedPoint().x;
}

double KoDbBlockPointParameter::updatedY() const
{
    return updatedPoint().y;
}

double KoDbBlockPointParameter::definitionX() const
{
    return definitionPoint().x;
}

double KoDbBlockPointParameter::definitionY() const
{
    return definitionPoint().y;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setX(double x)
{
    KoGePoint3d p = point();
    p.x = x;
    (void)setPoint(p);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setY(double y)
{
    KoGePoint3d p = point();
    p.y = y;
    (void)setPoint(p);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setUpdatedX(double x)
{
    KoGePoint3d p = updatedPoint();
    p.x = x;
    (void)setUpdatedPoint(p);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setUpdatedY(double y)
{
    KoGePoint3d p = updatedPoint();
    p.y = y;
    (void)setUpdatedPoint(p);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setDefinitionX(double x)
{
    KoGePoint3d p = definitionPoint();
    p.x = x;
    (void)setDefinitionPoint(p);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setDefinitionY(double y)
{
    KoGePoint3d p = definitionPoint();
    p.y = y;
    (void)setDefinitionPoint(p);
    return Tarn::eOk;
}

// Grip and connections

Tarn::ErrorStatus KoDbBlockPointParameter::getAssociatedXYGrip(KoDbBlockXYGrip** grip, KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(&opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockXYGrip::cast(opened);
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    if (component != kBase)
        return Tarn::eInvalidInput;
    KoDbImpBlockPointParameter* imp = pointOf(this);
    if (imp->gripId != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    auto* grip = new KoDbBlockXYGrip(kodb::messageText(kodb::msg::pointGripName), imp->definitionPoint);
    return addOnePointGrip(
        this, grip, [this](KoDbBlockGrip* made) { return handOverGrip(made); }, gripNodeId);
}

Tarn::ErrorStatus KoDbBlockPointParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                     const KoString& otherName)
{
    Tarn::ErrorStatus status = checkFeedingNode(this, otherNodeId, otherName);
    if (status == Tarn::eOk)
        status = checkGripClass(this, otherNodeId, KoDbBlockXYGrip::desc());
    return status == Tarn::eOk ? KoDbBlock1PtParameter::connectTo(name, otherNodeId, otherName) : status;
}

Tarn::ErrorStatus KoDbBlockPointParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                          const KoString& otherName)
{
    const Tarn::ErrorStatus status = checkGripClass(this, otherNodeId, KoDbBlockXYGrip::desc());
    return status == Tarn::eOk ? KoDbBlock1PtParameter::disconnectFrom(name, otherNodeId, otherName) : status;
}

bool KoDbBlockPointParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                                const KoString& otherName) const
{
    return checkGripClass(this, otherNodeId, KoDbBlockXYGrip::desc()) == Tarn::eOk &&
           KoDbBlock1PtParameter::connectionAllowed(name, otherNodeId, otherName);
}

// Properties

void KoDbBlockPointParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const KoDbImpBlockPointParameter* imp = pointOf(this);
    const bool readOnly = !drivesAnAction();
    const KoDbBlockParamValueSet unrestricted;
    descriptors.append(quantityDescriptor(propertyName(imp->positionName, kodb::msg::positionXSuffix), u"UpdatedX",
                                          imp->positionDescription, unrestricted, 0.0, readOnly, imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kDistance));
    descriptors.append(quantityDescriptor(propertyName(imp->positionName, kodb::msg::positionYSuffix), u"UpdatedY",
                                          imp->positionDescription, unrestricted, 0.0, readOnly, imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kDistance));
}

namespace {

// Which coordinate a property name stands for: 0 x, 1 y, -1 neither.
int coordinateOf(const KoDbImpBlockPointParameter* imp, const KoString& name)
{
    if (name.compareNoCase(propertyName(imp->positionName, kodb::msg::positionXSuffix)) == 0)
        return 0;
    if (name.compareNoCase(propertyName(imp->positionName, kodb::msg::positionYSuffix)) == 0)
        return 1;
    return -1;
}

} // namespace

Tarn::ErrorStatus KoDbBlockPointParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    const int coordinate = coordinateOf(pointOf(this), name);
    if (coordinate < 0)
        return Tarn::eInvalidInput;
    value = coordinate == 0 ? X() : Y();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                            KoDbEvalVariant& value) const
{
    const Tarn::ErrorStatus status = getPropertyValue(name, value);
    if (status == Tarn::eOk)
        value = value.real() * transform.scale();
    return status;
}

Tarn::ErrorStatus KoDbBlockPointParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    if (value.type() != KoDbEvalVariant::kReal)
        return Tarn::eInvalidInput;
    const int coordinate = coordinateOf(pointOf(this), name);
    if (coordinate < 0)
        return Tarn::eInvalidInput;
    return coordinate == 0 ? setUpdatedX(value.real()) : setUpdatedY(value.real());
}

Tarn::ErrorStatus KoDbBlockPointParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                            const KoDbEvalVariant& value)
{
    const double scale = transform.scale();
    if (value.type() != KoDbEvalVariant::kReal || !usableScale(scale))
        return Tarn::eInvalidInput;
    return setPropertyValue(name, KoDbEvalVariant(value.real() / scale));
}

void KoDbBlockPointParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    labels.append(pointOf(this)->positionName);
}

KoString KoDbBlockPointParameter::toolTipText() const
{
    return pointOf(this)->positionDescription;
}

// The element protocol

Tarn::ErrorStatus KoDbBlockPointParameter::evaluate(const KoDbEvalContext* context)
{
    if (loadingInstanceData(context))
        return Tarn::eOk;
    return KoDbBlock1PtParameter::evaluate(context);
}

KoRxClass* KoDbBlockPointParameter::getRxEntity() const
{
    return KoDbBlockPointParameterEntity::desc();
}

Tarn::ErrorStatus KoDbBlockPointParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* point = KoDbBlockPointParameterEntity::cast(entity);
    if (!point)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock1PtParameter::sync(entity);
    if (status == Tarn::eOk)
        status = setPositionName(point->positionName());
    if (status == Tarn::eOk)
        status = setPositionDescription(point->positionDescription());
    if (status == Tarn::eOk)
        status = setDefinitionX(point->definitionX());
    if (status == Tarn::eOk)
        status = setDefinitionY(point->definitionY());
    if (status == Tarn::eOk)
        status = setDefinitionLabelPoint(point->definitionLabelPoint());
    return status;
}

// Filing

Tarn::ErrorStatus KoDbBlockPointParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    const KoDbImpBlockPointParameter* imp = pointOf(this);
    (void)filer->writeString(imp->positionName);
    (void)filer->writeString(imp->positionDescription);
    (void)filer->writePoint3d(imp->definitionLabelPoint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPointParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockPointParameter* imp = pointOf(this);
    (void)filer->readString(imp->positionName);
    (void)filer->readString(imp->positionDescription);
    (void)filer->readPoint3d(&imp->definitionLabelPoint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPointParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockPointParameter* imp = pointOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockPointParameter");
    (void)filer->writeString(303, imp->positionName);
    (void)filer->writeString(304, imp->positionDescription);
    (void)filer->writePoint3d(1011, imp->definitionLabelPoint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPointParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock1PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockPointParameter"))
        return filer->filerStatus();
    KoDbImpBlockPointParameter* imp = pointOf(this);
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readKindSection(filer,
                                                   {{.code = 303, .bit = 1, .text = &imp->positionName},
                                                    {.code = 304, .bit = 2, .text = &imp->positionDescription},
                                                    {.code = 1011, .bit = 4, .point = &imp->definitionLabelPoint}},
                                                   met);
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met, {{303, 1, true}, {304, 2, true}, {1011, 4, true}});
}
