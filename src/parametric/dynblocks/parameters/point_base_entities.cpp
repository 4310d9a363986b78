// The authoring entities of one-point and two-point parameters.

#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/parameter_entity_imp.h"

// Supplies the common layer between the general parameter entity and the concrete one-point and
// two-point kinds. Neither class is registered with a constructor, so the runtime creates only
// derived kinds, which pass their implementation object up through the constructors here. At this
// level the queries answer with neutral values, and the operations that return a status answer
// eNotImplementedYet without touching their arguments or the entity.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock1PtParameterEntity, KoDbBlockParameterEntity)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock2PtParameterEntity, KoDbBlockParameterEntity)

KoDbBlock1PtParameterEntity::~KoDbBlock1PtParameterEntity() = default;

KoGePoint3d KoDbBlock1PtParameterEntity::definitionPoint() const
{
    // A default-constructed point, not one read from the implementation object.
    return {};
}

// The entity stays unchanged, and the caller learns this only from the returned status.
Tarn::ErrorStatus KoDbBlock1PtParameterEntity::setDefinitionPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

// The element is not looked at, so a null pointer gives the same answer as a real one.
Tarn::ErrorStatus KoDbBlock1PtParameterEntity::sync(const KoDbBlockElement* element)
{
    (void)element;
    return Tarn::eNotImplementedYet;
}

// A null result means that this level names no element class; callers have to test for it.
KoRxClass* KoDbBlock1PtParameterEntity::getRxElement() const
{
    return nullptr;
}

KoGePoint3d KoDbBlock1PtParameterEntity::anchorPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::transformBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

// None of the three arrays is cleared or extended, so whatever the caller had in them is still
// there afterwards.
Tarn::ErrorStatus KoDbBlock1PtParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                                             KoArray<std::int32_t>& geometryIds) const
{
    (void)points;
    (void)snapModes;
    (void)geometryIds;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                const KoGeVector3d& offset)
{
    (void)indices;
    (void)offset;
    return Tarn::eNotImplementedYet;
}

// Returns before anything is taken from the filer, so its position does not move.
Tarn::ErrorStatus KoDbBlock1PtParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock1PtParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

// The implementation object comes from the derived constructor and is passed straight on to the
// base.
KoDbBlock1PtParameterEntity::KoDbBlock1PtParameterEntity(KoDbImpEntity* imp) : KoDbBlockParameterEntity(imp) {}

KoDbBlock2PtParameterEntity::~KoDbBlock2PtParameterEntity() = default;

KoGePoint3d KoDbBlock2PtParameterEntity::definitionBasePoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionBasePoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

KoGePoint3d KoDbBlock2PtParameterEntity::definitionEndPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionEndPoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

// Answers zero rather than measuring between the two definition points.
double KoDbBlock2PtParameterEntity::definitionDistance() const
{
    return 0.0;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionDistance(double distance)
{
    (void)distance;
    return Tarn::eNotImplementedYet;
}

double KoDbBlock2PtParameterEntity::definitionAngle() const
{
    return 0.0;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setDefinitionAngle(double angle)
{
    (void)angle;
    return Tarn::eNotImplementedYet;
}

KoDbBlock2PtParameter::ParameterBaseLocation KoDbBlock2PtParameterEntity::baseLocation() const
{
    // Value-initializes the enumeration, which yields the enumerator whose value is 0.
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::setBaseLocation(KoDbBlock2PtParameter::ParameterBaseLocation location)
{
    (void)location;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::sync(const KoDbBlockElement* element)
{
    (void)element;
    return Tarn::eNotImplementedYet;
}

KoRxClass* KoDbBlock2PtParameterEntity::getRxElement() const
{
    return nullptr;
}

KoGePoint3d KoDbBlock2PtParameterEntity::anchorPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::transformBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlock2PtParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlock2PtParameterEntity::KoDbBlock2PtParameterEntity(KoDbImpEntity* imp) : KoDbBlockParameterEntity(imp) {}
