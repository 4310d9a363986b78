// The authoring entities of point parameters: the position's labels and the label point.

#include <kodb/parametric/dynblocks/parameter_entities.h>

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
