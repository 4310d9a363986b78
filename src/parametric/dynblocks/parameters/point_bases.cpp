// One-point and two-point parameters.

#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock1PtParameter, KoDbBlockParameter)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock2PtParameter, KoDbBlockParameter)

KoDbBlock1PtParameter::~KoDbBlock1PtParameter() = default;

KoGePoint3d KoDbBlock1PtParameter::point() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock1PtParameter::setPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

KoGePoint3d KoDbBlock1PtParameter::updatedPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock1PtParameter::setUpdatedPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

KoGePoint3d KoDbBlock1PtParameter::definitionPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock1PtParameter::setDefinitionPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

KoDbBlock1PtParameter::KoDbBlock1PtParameter(KoDbImpObject* imp) : KoDbBlockParameter(imp) {}

KoDbBlock2PtParameter::~KoDbBlock2PtParameter() = default;

bool KoDbBlock2PtParameter::parameterComponentHasAction(ParameterComponent component,
                                                        const KoDbBlockElement* action) const
{
    (void)component;
    (void)action;
    return false;
}

KoGePoint3d KoDbBlock2PtParameter::basePoint() const
{
    return {};
}

KoGePoint3d KoDbBlock2PtParameter::endPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setBasePoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setEndPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

double KoDbBlock2PtParameter::distance() const
{
    return 0.0;
}

double KoDbBlock2PtParameter::angle() const
{
    return 0.0;
}

KoDbBlock2PtParameter::ParameterBaseLocation KoDbBlock2PtParameter::baseLocation() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setBaseLocation(ParameterBaseLocation location)
{
    (void)location;
    return Tarn::eNotImplementedYet;
}

KoGePoint3d KoDbBlock2PtParameter::updatedBasePoint() const
{
    return {};
}

KoGePoint3d KoDbBlock2PtParameter::updatedEndPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setUpdatedBasePoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setUpdatedEndPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

double KoDbBlock2PtParameter::updatedDistance() const
{
    return 0.0;
}

double KoDbBlock2PtParameter::updatedAngle() const
{
    return 0.0;
}

KoGePoint3d KoDbBlock2PtParameter::definitionBasePoint() const
{
    return {};
}

KoGePoint3d KoDbBlock2PtParameter::definitionEndPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setDefinitionBasePoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setDefinitionEndPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

double KoDbBlock2PtParameter::definitionDistance() const
{
    return 0.0;
}

double KoDbBlock2PtParameter::definitionAngle() const
{
    return 0.0;
}

KoGeVector3d KoDbBlock2PtParameter::normal() const
{
    return {};
}

KoDbBlock2PtParameter::KoDbBlock2PtParameter(KoDbImpObject* imp) : KoDbBlockParameter(imp) {}
