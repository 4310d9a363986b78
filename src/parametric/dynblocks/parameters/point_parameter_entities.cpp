// The authoring entities of point parameters: the position's labels and the label point.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>

#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/parameters/parameter_entity_imp.h"

using namespace kodb::dynblocks;

namespace {

KoDbImpBlockPointParameterEntity* pointOf(const KoDbBlockPointParameterEntity* entity)
{
    return static_cast<KoDbImpBlockPointParameterEntity*>(entity->imp());
}

} // namespace

KoString KoDbBlockPointParameterEntity::positionName() const
{
    assertReadEnabled();
    return pointOf(this)->positionName;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::setPositionName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkEntityLabel(this, pointOf(this)->positionName, name);
    if (checked == Tarn::eOk)
        pointOf(this)->positionName = name;
    return checked;
}

KoString KoDbBlockPointParameterEntity::positionDescription() const
{
    assertReadEnabled();
    return pointOf(this)->positionDescription;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::setPositionDescription(const KoString& description)
{
    assertWriteEnabled();
    pointOf(this)->positionDescription = description;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockPointParameterEntity::definitionLabelPoint() const
{
    assertReadEnabled();
    return pointOf(this)->definitionLabelPoint;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::setDefinitionLabelPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    pointOf(this)->definitionLabelPoint = point;
    return Tarn::eOk;
}

double KoDbBlockPointParameterEntity::definitionX() const
{
    return definitionPoint().x;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::setDefinitionX(double x)
{
    KoGePoint3d p = definitionPoint();
    p.x = x;
    return setDefinitionPoint(p);
}

double KoDbBlockPointParameterEntity::definitionY() const
{
    return definitionPoint().y;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::setDefinitionY(double y)
{
    KoGePoint3d p = definitionPoint();
    p.y = y;
    return setDefinitionPoint(p);
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* point = KoDbBlockPointParameter::cast(element);
    if (!point)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    pointOf(this)->positionName = point->positionName();
    status = setPositionDescription(point->positionDescription());
    if (status == Tarn::eOk)
        status = setDefinitionLabelPoint(point->definitionLabelPoint());
    return status;
}

KoRxClass* KoDbBlockPointParameterEntity::getRxElement() const
{
    return KoDbBlockPointParameter::desc();
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    (void)filer->writeString(pointOf(this)->positionName);
    (void)filer->writeString(pointOf(this)->positionDescription);
    (void)filer->writePoint3d(pointOf(this)->definitionLabelPoint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    (void)filer->readString(pointOf(this)->positionName);
    (void)filer->readString(pointOf(this)->positionDescription);
    (void)filer->readPoint3d(&pointOf(this)->definitionLabelPoint);
    return filer->filerStatus();
}
