// The listing of action entities: the kind and name, the parameter that drives the action, and the settings that
// the block editor shows for each kind.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/lookup_table.h>

#include "foundation/basics/message.h"
#include "parametric/dynblocks/actions/action_entity_imp.h"
#include "parametric/dynblocks/actions/messages.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/messages.h"

#include <memory>

using namespace kodb::dynblocks;

namespace {

// The parameter of the entity's action, open for read for the time of a scope.
class DrivingParameter
{
public:
    explicit DrivingParameter(const KoDbBlockActionEntity* entity)
    {
        KoDbObjectPointer<KoDbBlockAction> action(entity->getElement(), KoDb::kForRead);
        if (action.status() == Tarn::eOk && action->getAssociatedParameter(&mParameter, KoDb::kForRead) != Tarn::eOk)
            mParameter = nullptr;
    }
    ~DrivingParameter() { closeResident(mParameter); }
    DrivingParameter(const DrivingParameter&) = delete;
    DrivingParameter& operator=(const DrivingParameter&) = delete;

    const KoDbBlockParameter* get() const { return mParameter; }
    template <class T>
    bool is() const
    {
        return T::cast(mParameter) != nullptr;
    }

private:
    KoDbBlockParameter* mParameter = nullptr;
};

// The parameters that a lookup action writes, named in the order of its columns.
KoString outputColumnNames(const KoDbBlockLookupAction* action)
{
    KoArray<KoDbEvalVariant> cells;
    KoArray<KoDbLookupColumnDesc*> columns;
    if (action->getLookupTable(cells, columns) != Tarn::eOk)
        return KoString();
    std::vector<std::unique_ptr<KoDbLookupColumnDesc>> owned;
    for (int i = 0; i < columns.length(); ++i)
        owned.emplace_back(columns[i]);
    OpenedGraph graph;
    if (graph.open(action, KoDb::kForRead) != Tarn::eOk)
        return KoString();
    KoString joined;
    bool first = true;
    for (const auto& column : owned) {
        if (!column->isOutputColumn())
            continue;
        OpenedNode node;
        const KoDbBlockParameter* parameter =
            node.open(graph.get(), column->connectableId(), KoDb::kForRead) == Tarn::eOk ? node.as<KoDbBlockParameter>()
                                                                                         : nullptr;
        if (!first)
            joined += u";";
        first = false;
        if (parameter)
            joined += parameter->name();
    }
    return joined;
}

const char16_t* xyTypeText(KoDbBlockActionXYType type)
{
    switch (type) {
    case kActionX: return kodb::messageText(kodb::msg::actionListXYOnlyX);
    case kActionY: return kodb::messageText(kodb::msg::actionListXYOnlyY);
    default: return kodb::messageText(kodb::msg::actionListXYBoth);
    }
}

void listDisplacement(double multiplier, double angleOffset)
{
    (void)koutPrintf(kodb::messageText(kodb::msg::actionListMultiplier), multiplier);
    (void)koutPrintf(kodb::messageText(kodb::msg::actionListAngleOffset), angleOffset);
}

void listXYType(const DrivingParameter& parameter, KoDbBlockActionXYType type)
{
    if (parameter.is<KoDbBlockXYParameter>())
        (void)koutPrintf(kodb::messageText(kodb::msg::actionListXYType), xyTypeText(type));
}

} // namespace

KoString kodb::dynblocks::actionEntityParameterName(const KoDbBlockActionEntity* entity)
{
    KoDbObjectPointer<KoDbBlockAction> action(entity->getElement(), KoDb::kForRead);
    if (action.status() != Tarn::eOk)
        return KoString();
    if (const auto* lookup = KoDbBlockLookupAction::cast(action.object()))
        return outputColumnNames(lookup);
    KoDbBlockParameter* parameter = nullptr;
    if (action->getAssociatedParameter(&parameter, KoDb::kForRead) != Tarn::eOk)
        return KoString();
    const KoString name = parameter->name();
    closeResident(parameter);
    return name;
}

void KoDbBlockActionEntity::list() const
{
    assertReadEnabled();
    KoDbBlockElementEntity::list();
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListType), type().kwszPtr());
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListName), name().kwszPtr());
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListParameter), actionEntityParameterName(this).kwszPtr());
    const KoGePoint3d location = displayLocation();
    (void)koutPrintf(kodb::messageText(kodb::msg::actionListLocation), location.x, location.y, location.z);

    const DrivingParameter parameter(this);
    if (const auto* move = KoDbBlockMoveActionEntity::cast(this)) {
        listDisplacement(move->distanceMultiplier(), move->angleOffset());
        listXYType(parameter, move->distanceType());
    } else if (const auto* stretch = KoDbBlockStretchActionEntity::cast(this)) {
        listDisplacement(stretch->distanceMultiplier(), stretch->angleOffset());
        listXYType(parameter, stretch->distanceType());
    } else if (const auto* polar = KoDbBlockPolarStretchActionEntity::cast(this)) {
        listDisplacement(polar->distanceMultiplier(), polar->angleOffset());
    } else if (const auto* array = KoDbBlockArrayActionEntity::cast(this)) {
        // A linear or polar parameter drives the columns only.
        const bool columnsOnly = parameter.is<KoDbBlockLinearParameter>() || parameter.is<KoDbBlockPolarParameter>();
        (void)koutPrintf(kodb::messageText(kodb::msg::actionListRowOffset), columnsOnly ? 0.0 : array->rowOffset());
        (void)koutPrintf(kodb::messageText(kodb::msg::actionListColumnOffset), array->columnOffset());
    } else if (const auto* based = KoDbBlockActionEntityWithBasePt::cast(this)) {
        (void)koutPrintf(kodb::messageText(kodb::msg::actionListBaseType),
                         kodb::messageText(kodb::msg::actionListBasePoint));
        const KoGePoint3d base = based->basePoint();
        (void)koutPrintf(kodb::messageText(kodb::msg::entityListBasePoint), base.x, base.y, base.z);
        (void)koutPrintf(kodb::messageText(kodb::msg::entityListOffsets), 0.0, 0.0, 0.0);
        if (const auto* scale = KoDbBlockScaleActionEntity::cast(this))
            listXYType(parameter, scale->scaleType());
    }
}
