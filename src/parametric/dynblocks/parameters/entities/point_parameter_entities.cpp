// The authoring entities of point parameters: the position's labels and the label point.

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>

#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"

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
    chooseOrdinateAxis(pointOf(this));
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

// Grips and snaps

Tarn::ErrorStatus KoDbBlockPointParameterEntity::getGripPoints(KoGePoint3dArray& points,
                                                               KoArray<std::int32_t>& snapModes,
                                                               KoArray<std::int32_t>& geometryIds) const
{
    const int before = points.length();
    const Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::getGripPoints(points, snapModes, geometryIds);
    if (status != Tarn::eOk)
        return status;
    if (points.append(pointOf(this)->definitionLabelPoint) < 0) {
        points.setLogicalLength(before);
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                  const KoGeVector3d& offset)
{
    for (int i = 0; i < indices.length(); ++i) {
        Tarn::ErrorStatus status = Tarn::eOk;
        if (indices[i] == 0) {
            KoArray<std::int32_t> point;
            point.append(0);
            status = KoDbBlock1PtParameterEntity::moveGripPointsAt(point, offset);
        } else if (indices[i] == 1) {
            status = setDefinitionLabelPoint(pointOf(this)->definitionLabelPoint + offset);
        } else {
            return Tarn::eInvalidInput;
        }
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::getOsnapPoints(
    std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
    const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const
{
    const int before = snapPoints.length();
    const Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::getOsnapPoints(
        osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);
    if (status != Tarn::eOk && status != Tarn::eNotImplementedYet)
        return status;
    // A label point that finds no room fails the request with the list as it came.
    if ((osnapMode == KoDb::kOsModeNode || osnapMode == KoDb::kOsModeIns) &&
        snapPoints.append(pointOf(this)->definitionLabelPoint) < 0) {
        snapPoints.setLogicalLength(before);
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPointParameterEntity::transformBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameterEntity::transformBy(transform);
    if (status != Tarn::eOk)
        return status;
    return setDefinitionLabelPoint(KoGePoint3d(pointOf(this)->definitionLabelPoint).transformBy(transform));
}
