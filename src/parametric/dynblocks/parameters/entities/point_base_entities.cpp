// The authoring entities of one-point and two-point parameters: the definition points that they show and edit.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"

#include <cmath>

using namespace kodb::dynblocks;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock1PtParameterEntity, KoDbBlockParameterEntity)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock2PtParameterEntity, KoDbBlockParameterEntity)

namespace {

KoDbImpBlock1PtParameterEntity* onePointOf(const KoDbBlock1PtParameterEntity* entity)
{
    return static_cast<KoDbImpBlock1PtParameterEntity*>(entity->imp());
}

KoDbImpBlock2PtParameterEntity* twoPointOf(const KoDbBlock2PtParameterEntity* entity)
{
    return static_cast<KoDbImpBlock2PtParameterEntity*>(entity->imp());
}

} // namespace

// One point

KoDbBlock1PtParameterEntity::KoDbBlock1PtParameterEntity(KoDbImpEntity* imp) : KoDbBlockParameterEntity(imp) {}

KoDbBlock1PtParameterEntity::~KoDbBlock1PtParameterEntity() = default;

KoGePoint3d KoDbBlock1PtParameterEntity::definitionPoint() const
{
    assertReadEnabled();
    return onePointOf(this)->definitionPoint;
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::setDefinitionPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    onePointOf(this)->definitionPoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::sync(const KoDbBlockElement* element)
{
    const auto* parameter = KoDbBlock1PtParameter::cast(element);
    if (element && !parameter)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlockParameterEntity::sync(element);
    return status != Tarn::eOk ? status : setDefinitionPoint(parameter->definitionPoint());
}

KoRxClass* KoDbBlock1PtParameterEntity::getRxElement() const
{
    return KoDbBlock1PtParameter::desc();
}

KoGePoint3d KoDbBlock1PtParameterEntity::anchorPoint() const
{
    return onePointOf(this)->definitionPoint;
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::transformBy(const KoGeMatrix3d& transform)
{
    KoGePoint3d point = definitionPoint();
    point.transformBy(transform);
    return setDefinitionPoint(point);
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                             KoArray<std::int32_t>&) const
{
    return points.append(definitionPoint()) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                const KoGeVector3d& offset)
{
    if (indices.isEmpty())
        return Tarn::eOk;
    return setDefinitionPoint(definitionPoint() + offset);
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                                              const KoGePoint3d&, const KoGeMatrix3d&,
                                                              KoGePoint3dArray& snapPoints,
                                                              KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    if ((osnapMode == KoDb::kOsModeNode || osnapMode == KoDb::kOsModeIns) &&
        snapPoints.append(onePointOf(this)->definitionPoint) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockParameterEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    (void)filer->writePoint3d(onePointOf(this)->definitionPoint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockParameterEntity::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    (void)filer->readPoint3d(&onePointOf(this)->definitionPoint);
    return filer->filerStatus();
}

// Two points

KoDbBlock2PtParameterEntity::KoDbBlock2PtParameterEntity(KoDbImpEntity* imp) : KoDbBlockParameterEntity(imp) {}

KoDbBlock2PtParameterEntity::~KoDbBlock2PtParameterEntity() = default;

KoGePoint3d KoDbBlock2PtParameterEntity::definitionBasePoint() const
{
    assertReadEnabled();
    return twoPointOf(this)->definitionBasePoint;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpBlock2PtParameterEntity* imp = twoPointOf(this);
    if (point == imp->definitionEndPoint)
        return Tarn::eMustBePositive;
    imp->definitionBasePoint = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlock2PtParameterEntity::definitionEndPoint() const
{
    assertReadEnabled();
    return twoPointOf(this)->definitionEndPoint;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpBlock2PtParameterEntity* imp = twoPointOf(this);
    if (point == imp->definitionBasePoint)
        return Tarn::eMustBePositive;
    imp->definitionEndPoint = point;
    return Tarn::eOk;
}

double KoDbBlock2PtParameterEntity::definitionDistance() const
{
    return definitionBasePoint().distanceTo(definitionEndPoint());
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionDistance(double distance)
{
    if (distance < 1e-6)
        return Tarn::eMustBePositive;
    const KoGePoint3d base = definitionBasePoint();
    KoGeVector3d direction = definitionEndPoint() - base;
    direction = direction.isZeroLength() ? KoGeVector3d::kXAxis : direction.normal();
    return setDefinitionEndPoint(base + direction * distance);
}

double KoDbBlock2PtParameterEntity::definitionAngle() const
{
    const KoGeVector3d along = definitionEndPoint() - definitionBasePoint();
    return std::atan2(along.y, along.x);
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionAngle(double angle)
{
    KoGePoint3d end = definitionEndPoint();
    end.rotateBy(angle - definitionAngle(), KoGeVector3d::kZAxis, definitionBasePoint());
    return setDefinitionEndPoint(end);
}

KoDbBlock2PtParameter::ParameterBaseLocation KoDbBlock2PtParameterEntity::baseLocation() const
{
    assertReadEnabled();
    return twoPointOf(this)->baseLocation;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setBaseLocation(KoDbBlock2PtParameter::ParameterBaseLocation location)
{
    assertWriteEnabled();
    twoPointOf(this)->baseLocation = location;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::sync(const KoDbBlockElement* element)
{
    const auto* parameter = KoDbBlock2PtParameter::cast(element);
    if (element && !parameter)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlockParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    // Without the check: a parameter may hold two equal points.
    KoDbImpBlock2PtParameterEntity* imp = twoPointOf(this);
    imp->definitionBasePoint = parameter->basePoint();
    imp->definitionEndPoint = parameter->endPoint();
    return setBaseLocation(parameter->baseLocation());
}

KoRxClass* KoDbBlock2PtParameterEntity::getRxElement() const
{
    return KoDbBlock2PtParameter::desc();
}

KoGePoint3d KoDbBlock2PtParameterEntity::anchorPoint() const
{
    return twoPointOf(this)->definitionBasePoint;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpBlock2PtParameterEntity* imp = twoPointOf(this);
    imp->definitionBasePoint.transformBy(transform);
    imp->definitionEndPoint.transformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockParameterEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlock2PtParameterEntity* imp = twoPointOf(this);
    (void)filer->writePoint3d(imp->definitionBasePoint);
    (void)filer->writePoint3d(imp->definitionEndPoint);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->baseLocation));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockParameterEntity::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlock2PtParameterEntity* imp = twoPointOf(this);
    std::int16_t location = 0;
    (void)filer->readPoint3d(&imp->definitionBasePoint);
    (void)filer->readPoint3d(&imp->definitionEndPoint);
    (void)filer->readInt16(&location);
    imp->baseLocation = location == KoDbBlock2PtParameter::kBaseLocationMiddle
                            ? KoDbBlock2PtParameter::kBaseLocationMiddle
                            : KoDbBlock2PtParameter::kBaseLocationStart;
    return filer->filerStatus();
}
