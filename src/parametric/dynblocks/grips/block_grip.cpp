// Block grips and their location components.

#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/grips/grip_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBlockGripExpr, KoDbEvalExpr, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 20,
                         .proxyFlags = 1153, .ztxName = u"BLOCKGRIPLOCATIONCOMPONENT", .appName = u"Plexibase Classes")
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockGrip, KoDbBlockElement)

KoDbBlockGripExpr::KoDbBlockGripExpr() = default;

KoDbBlockGripExpr::KoDbBlockGripExpr(std::uint32_t parameterNodeId, const KoString& connectionName)
    : KoDbBlockGripExpr()
{
    (void)parameterNodeId;
    (void)connectionName;
}

KoDbBlockGripExpr::~KoDbBlockGripExpr() = default;

void KoDbBlockGripExpr::setValue(std::int16_t value)
{
    (void)value;
}

void KoDbBlockGripExpr::setValue(double value)
{
    (void)value;
}

Tarn::ErrorStatus KoDbBlockGripExpr::evaluate(const KoDbEvalContext* context)
{
    (void)context;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripExpr::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripExpr::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripExpr::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripExpr::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockGrip::~KoDbBlockGrip() = default;

KoGePoint3d KoDbBlockGrip::location() const
{
    return {};
}

KoGePoint3d KoDbBlockGrip::updatedLocation() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockGrip::setUpdatedLocation(const KoGePoint3d& location)
{
    (void)location;
    return Tarn::eNotImplementedYet;
}

KoGeVector3d KoDbBlockGrip::definitionGripOffset() const
{
    return {};
}

KoGeVector3d KoDbBlockGrip::gripOffset() const
{
    return {};
}

KoGePoint3d KoDbBlockGrip::displayLocation() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockGrip::setDisplayLocation(const KoGePoint3d& location)
{
    (void)location;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockGrip::insertionCycling() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockGrip::setInsertionCycling(bool cycling)
{
    (void)cycling;
    return Tarn::eNotImplementedYet;
}

std::int32_t KoDbBlockGrip::insertionCyclingWeight() const
{
    return 0;
}

Tarn::ErrorStatus KoDbBlockGrip::setInsertionCyclingWeight(std::int32_t weight)
{
    (void)weight;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::setGripDataCallbacks(KoDbGripData* gripData) const
{
    (void)gripData;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus
KoDbBlockGrip::getAssociatedParameterComponent(KoDbBlockParameter::ParameterComponent& component) const
{
    (void)component;
    return Tarn::eNotImplementedYet;
}

void KoDbBlockGrip::addedToGraph(KoDbEvalGraph* graph)
{
    (void)graph;
}

void KoDbBlockGrip::removedFromGraph(KoDbEvalGraph* graph)
{
    (void)graph;
}

KoRxClass* KoDbBlockGrip::getRxEntity() const
{
    return nullptr;
}

Tarn::ErrorStatus KoDbBlockGrip::getConnectionNames(KoArray<KoString>& names) const
{
    (void)names;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockGrip::hasConnectionNamed(const KoString& name) const
{
    (void)name;
    return false;
}

Tarn::ErrorStatus KoDbBlockGrip::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    (void)name;
    (void)type;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    (void)name;
    (void)value;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName)
{
    (void)name;
    (void)otherNodeId;
    (void)otherName;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                const KoString& otherName)
{
    (void)name;
    (void)otherNodeId;
    (void)otherName;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockGrip::connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const
{
    (void)name;
    (void)otherNodeId;
    (void)otherName;
    return false;
}

Tarn::ErrorStatus KoDbBlockGrip::evaluate(const KoDbEvalContext* context)
{
    (void)context;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockGrip::hasInstanceData() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockGrip::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    (void)chain;
    (void)isNewest;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::saveInstanceData(resbuf*& chain) const
{
    (void)chain;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGrip::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockGrip::KoDbBlockGrip(KoDbImpObject* imp) : KoDbBlockElement(imp) {}
