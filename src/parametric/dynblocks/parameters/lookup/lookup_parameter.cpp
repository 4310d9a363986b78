// Lookup parameters: a text property whose values are the texts of a column of a lookup action's table.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <memory>

using namespace kodb::dynblocks;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLookupParameter, KoDbBlock1PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKLOOKUPPARAMETER",
                                           .appName = u"Plexibase Classes")

KoDbBlockLookupEnumInfo::~KoDbBlockLookupEnumInfo() = default;

Tarn::ErrorStatus KoDbBlockLookupEnumInfo::getValueList(KoArray<KoDbEvalVariant>& values) const
{
    values.setLogicalLength(0);
    return Tarn::eNotApplicable;
}

bool KoDbBlockLookupEnumInfo::isSettable() const
{
    return false;
}

namespace {

using Imp = KoDbImpBlockLookupParameter;

constexpr const char16_t* kValueConnection = u"lookupString";
constexpr std::uint32_t kAlertNoAction = 0x1;

Imp* lookupOf(const KoDbBlockLookupParameter* parameter)
{
    return static_cast<Imp*>(parameter->imp());
}

KoDbEvalVariant textValue(const char16_t* text)
{
    KoDbEvalVariant value;
    value = text ? text : u"";
    return value;
}

bool listHolds(const KoArray<KoDbEvalVariant>& values, const KoString& text)
{
    for (int i = 0; i < values.length(); ++i)
        if (values[i].type() == KoDbEvalVariant::kText && text.compareNoCase(values[i].text()) == 0)
            return true;
    return false;
}

// The lookup action's table, read through the parameter's graph.
struct Table
{
    KoArray<KoDbEvalVariant> cells;
    std::vector<std::unique_ptr<KoDbLookupColumnDesc>> columns;
};

Tarn::ErrorStatus readTable(const KoDbBlockLookupParameter* parameter, std::uint32_t actionNode, Table& table)
{
    if (actionNode == 0)
        return Tarn::eNullPtr;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(parameter, KoDb::kForRead);
    if (status != Tarn::eOk)
        return Tarn::eNullPtr;
    OpenedNode node;
    if (node.open(graph.get(), actionNode, KoDb::kForRead) != Tarn::eOk || !node.as<KoDbBlockLookupAction>())
        return Tarn::eNullPtr;
    KoArray<KoDbLookupColumnDesc*> columns;
    status = node.as<KoDbBlockLookupAction>()->getLookupTable(table.cells, columns);
    for (int i = 0; i < columns.length(); ++i)
        table.columns.emplace_back(columns[i]);
    return status;
}

// The column that stands for the parameter's value; -1 for none.
int columnOf(const Table& table, std::uint32_t nodeId)
{
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        if (table.columns[c]->connectableId() == nodeId &&
            table.columns[c]->connectionName().compareNoCase(kValueConnection) == 0)
            return static_cast<int>(c);
    return -1;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockLookupParameter::allowedValues(KoArray<KoDbEvalVariant>& values, bool withUnmatched) const
{
    Table table;
    const Tarn::ErrorStatus status = readTable(mParameter, lookupActionNode, table);
    if (status != Tarn::eOk)
        return status;
    const int column = columnOf(table, mParameter->nodeId());
    if (column < 0)
        return Tarn::eInvalidInput;
    const int width = static_cast<int>(table.columns.size());
    for (int cell = column; cell < table.cells.length(); cell += width) {
        const KoDbEvalVariant& value = table.cells[cell];
        const KoString text(value.type() == KoDbEvalVariant::kText && value.text() ? value.text() : u"");
        if (!listHolds(values, text))
            values.append(textValue(text.kwszPtr()));
    }
    if (withUnmatched)
        values.append(textValue(table.columns[static_cast<std::size_t>(column)]->unmatchedValue().kwszPtr()));
    return Tarn::eOk;
}

bool KoDbImpBlockLookupParameter::isSettable() const
{
    Table table;
    if (readTable(mParameter, lookupActionNode, table) != Tarn::eOk)
        return false;
    for (const auto& column : table.columns)
        if (column->connectableId() == mParameter->nodeId())
            return column->isInvertible();
    return false;
}

Tarn::ErrorStatus KoDbImpBlockLookupParameter::getValueList(KoArray<KoDbEvalVariant>& values) const
{
    if (lookupActionNode == 0)
        return Tarn::eNullPtr;
    const Tarn::ErrorStatus status = allowedValues(values, !isSettable());
    // A value that a reference stored stays offered, even when the table no longer holds it.
    if (!lookupValue.isEmpty() && !listHolds(values, lookupValue))
        values.append(textValue(lookupValue.kwszPtr()));
    return status;
}

KoDbBlockLookupParameter::KoDbBlockLookupParameter() : KoDbBlock1PtParameter(new KoDbImpBlockLookupParameter(this))
{
    (void)setLookupName(kodb::messageText(kodb::msg::lookupLabel));
}

KoDbBlockLookupParameter::KoDbBlockLookupParameter(const KoString& name, const KoGePoint3d& point)
    : KoDbBlockLookupParameter()
{
    placeOnePoint(this, name, point);
}

KoDbBlockLookupParameter::~KoDbBlockLookupParameter() = default;

const KoDbBlockLookupEnumInfo* KoDbBlockLookupParameter::enumInfo() const
{
    return lookupOf(this);
}

KoString KoDbBlockLookupParameter::lookupName() const
{
    assertReadEnabled();
    return lookupOf(this)->label;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::setLookupName(const KoString& name)
{
    const Tarn::ErrorStatus checked = checkNewLabel(lookupOf(this)->label, name);
    if (checked != Tarn::eOk)
        return checked;
    assertWriteEnabled();
    lookupOf(this)->label = name;
    return Tarn::eOk;
}

KoString KoDbBlockLookupParameter::lookupDescription() const
{
    assertReadEnabled();
    return lookupOf(this)->description;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::setLookupDescription(const KoString& description)
{
    assertWriteEnabled();
    lookupOf(this)->description = description;
    return Tarn::eOk;
}

KoString KoDbBlockLookupParameter::lookupActionName() const
{
    assertReadEnabled();
    const std::uint32_t actionNode = lookupOf(this)->lookupActionNode;
    if (actionNode == 0)
        return KoString();
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk)
        return KoString();
    OpenedNode node;
    if (node.open(graph.get(), actionNode, KoDb::kForRead) != Tarn::eOk || !node.as<KoDbBlockElement>())
        return KoString();
    return node.as<KoDbBlockElement>()->name();
}

Tarn::ErrorStatus KoDbBlockLookupParameter::setLookupActionName(const KoString&)
{
    // The name is always the action's own.
    assertWriteEnabled();
    return Tarn::eOk;
}

KoString KoDbBlockLookupParameter::unmatchedValue() const
{
    Table table;
    if (readTable(this, lookupOf(this)->lookupActionNode, table) != Tarn::eOk)
        return KoString();
    const int column = columnOf(table, nodeId());
    return column < 0 ? KoString() : table.columns[static_cast<std::size_t>(column)]->unmatchedValue();
}

KoGePoint3d KoDbBlockLookupParameter::displayLocation() const
{
    return definitionPoint();
}

Tarn::ErrorStatus KoDbBlockLookupParameter::setDisplayLocation(const KoGePoint3d& location)
{
    return setDefinitionPoint(location);
}

Tarn::ErrorStatus KoDbBlockLookupParameter::setUpdatedLocation(const KoGePoint3d& location)
{
    return setUpdatedPoint(location);
}

// Connections and properties

Tarn::ErrorStatus KoDbBlockLookupParameter::getConnectionNames(KoArray<KoString>& names) const
{
    const int before = names.length();
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::getConnectionNames(names);
    if (status == Tarn::eOk && names.append(kValueConnection) < 0) {
        names.setLogicalLength(before);
        return Tarn::eOutOfMemory;
    }
    return status;
}

bool KoDbBlockLookupParameter::hasConnectionNamed(const KoString& name) const
{
    return KoDbBlock1PtParameter::hasConnectionNamed(name) || sameName(name, kValueConnection);
}

Tarn::ErrorStatus KoDbBlockLookupParameter::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    if (KoDbBlock1PtParameter::getConnectionType(name, type) == Tarn::eOk)
        return Tarn::eOk;
    if (sameName(name, kValueConnection)) {
        type = KoDbEvalVariant::kText;
        return Tarn::eOk;
    }
    type = KoDbEvalVariant::kNone;
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    if (KoDbBlock1PtParameter::getConnectionValue(name, value) == Tarn::eOk)
        return Tarn::eOk;
    if (sameName(name, kValueConnection)) {
        value = textValue(lookupOf(this)->lookupValue.kwszPtr());
        return Tarn::eOk;
    }
    value = textValue(u"");
    return Tarn::eInvalidInput;
}

void KoDbBlockLookupParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const Imp* imp = lookupOf(this);
    KoDbBlkParamPropertyDescriptor value;
    value.name = imp->label;
    value.connectionName = kValueConnection;
    value.type = KoDbEvalVariant::kText;
    value.readOnly = !imp->isSettable();
    value.visible = imp->showProperties;
    value.description = imp->description;
    (void)imp->getValueList(value.allowedValues);
    value.hasAllowedValues = value.allowedValues.length() != 0;
    descriptors.append(value);
}

Tarn::ErrorStatus KoDbBlockLookupParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    if (name.compareNoCase(lookupOf(this)->label) != 0)
        return Tarn::eInvalidInput;
    value = textValue(lookupOf(this)->lookupValue.kwszPtr());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d&,
                                                             KoDbEvalVariant& value) const
{
    return getPropertyValue(name, value);
}

Tarn::ErrorStatus KoDbBlockLookupParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    Imp* imp = lookupOf(this);
    if (value.type() != KoDbEvalVariant::kText || name.compareNoCase(imp->label) != 0)
        return Tarn::eInvalidInput;
    if (imp->lookupActionNode == 0)
        return Tarn::eNullPtr;
    KoArray<KoDbEvalVariant> allowed;
    const Tarn::ErrorStatus status = imp->allowedValues(allowed, true);
    if (status != Tarn::eOk)
        return status;
    const KoString wanted(value.text() ? value.text() : u"");
    for (int i = 0; i < allowed.length(); ++i)
        if (wanted.compareNoCase(allowed[i].text()) == 0) {
            imp->lookupValue = allowed[i].text();
            return Tarn::eOk;
        }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d&,
                                                             const KoDbEvalVariant& value)
{
    return setPropertyValue(name, value);
}

void KoDbBlockLookupParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    labels.append(lookupOf(this)->label);
}

KoString KoDbBlockLookupParameter::toolTipText() const
{
    return lookupOf(this)->description;
}

// The element protocol

void KoDbBlockLookupParameter::auditAlertState()
{
    KoDbBlock1PtParameter::auditAlertState();
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForNotify) != Tarn::eOk)
        return;
    Imp* imp = lookupOf(this);
    OpenedNode node;
    const bool found = node.open(graph.get(), imp->lookupActionNode, KoDb::kForNotify) == Tarn::eOk &&
                       node.as<KoDbBlockLookupAction>() && !node.get()->isErased();
    if (found)
        imp->alertState &= ~kAlertNoAction;
    else
        imp->alertState |= kAlertNoAction;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::getAssociatedLookupGrip(KoDbBlockLookupGrip** grip,
                                                                    KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(&opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockLookupGrip::cast(opened);
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::resetGrips()
{
    std::int32_t count = 0;
    const Tarn::ErrorStatus counted = getNumberOfGrips(count);
    if (counted != Tarn::eOk && count != 0)
        return counted;
    if (count == 0)
        return Tarn::eOk;
    KoDbBlockLookupGrip* grip = nullptr;
    Tarn::ErrorStatus status = getAssociatedLookupGrip(&grip, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = placeGrip(grip, definitionPoint());
    closeResident(grip);
    return status;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    if (component != kBase)
        return Tarn::eInvalidInput;
    auto* grip = new KoDbBlockLookupGrip(kodb::messageText(kodb::msg::pointGripName), definitionPoint());
    return addStateGrip(
        this, grip, [this](KoDbBlockGrip* made) { return handOverGrip(made); }, gripNodeId);
}

Tarn::ErrorStatus KoDbBlockLookupParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    return removeStateGrip(this, graph, component);
}

KoRxClass* KoDbBlockLookupParameter::getRxEntity() const
{
    return KoDbBlockLookupParameterEntity::desc();
}

Tarn::ErrorStatus KoDbBlockLookupParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* lookup = KoDbBlockLookupParameterEntity::cast(entity);
    if (!lookup)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock1PtParameter::sync(entity);
    if (status == Tarn::eOk)
        status = setLookupName(lookup->lookupName());
    if (status == Tarn::eOk)
        status = setLookupDescription(lookup->lookupDescription());
    return status;
}

Tarn::ErrorStatus KoDbBlockLookupParameter::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::saveInstanceData(chain);
    if (status != Tarn::eOk || !chain)
        return status;
    return appendText(chain, KoDbEvalVariant::kText, lookupOf(this)->lookupValue.kwszPtr());
}

Tarn::ErrorStatus KoDbBlockLookupParameter::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    if (!chain || chain->restype != KoDbEvalVariant::kText)
        return Tarn::eInvalidInput;
    if (isNewest)
        lookupOf(this)->lookupValue = chain->resval.rstring ? chain->resval.rstring : u"";
    chain = chain->rbnext;
    return Tarn::eOk;
}

// Filing

Tarn::ErrorStatus KoDbBlockLookupParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    const Imp* imp = lookupOf(this);
    (void)filer->writeUInt32(imp->lookupActionNode);
    (void)filer->writeString(imp->label);
    (void)filer->writeString(imp->description);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLookupParameter::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    Imp* imp = lookupOf(this);
    (void)filer->readUInt32(&imp->lookupActionNode);
    (void)filer->readString(imp->label);
    (void)filer->readString(imp->description);
    // The label and the description are the last fields: a failed read of either is the record's failure.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLookupParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const Imp* imp = lookupOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockLookUpParameter");
    (void)filer->writeString(303, imp->label);
    (void)filer->writeString(304, imp->description);
    (void)filer->writeInt32(94, static_cast<std::int32_t>(imp->lookupActionNode));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLookupParameter::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbBlock1PtParameter::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbBlockLookUpParameter"))
        return filer->filerStatus();
    Imp* imp = lookupOf(this);
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readKindSection(filer,
                                                   {{.code = 303, .bit = 1, .text = &imp->label},
                                                    {.code = 304, .bit = 2, .text = &imp->description},
                                                    {.code = 94, .bit = 4, .nodeId = &imp->lookupActionNode}},
                                                   met);
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met, {{303, 1, true}, {304, 2, true}, {94, 4, true}});
}
