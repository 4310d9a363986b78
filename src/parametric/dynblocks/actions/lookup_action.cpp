// Lookup actions: a table whose input columns follow parameters and whose matching row sets the output columns.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/variant_conversion.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/actions/lookup_rows.h"
#include "parametric/dynblocks/actions/move_filing.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/whole_lists.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>

// Holds the table as one flat run of cells, row after row, with a descriptor for each column, and
// ties the columns to nodes of the evaluation graph by edges. Which of these edges are active
// decides in each evaluation whether inputs choose the outputs, one changed output chooses the
// other columns, or the first row is taken. setLookupTable unties the old columns, stores the new
// ones and ties them if the action has a node id. The connected flag orders this work: connectTo
// runs only while it is false and disconnectFrom only while it is true. The reading methods fill
// the table and the flag directly, without going through connectTo.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLookupAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"BLOCKLOOKUPACTION", .appName = u"Plexibase Classes")

using namespace kodb::dynblocks;

namespace {

using Imp = KoDbImpBlockLookupAction;

Imp* lookupImp(const KoDbBlockLookupAction* action)
{
    // The unchecked cast rests on the constructor, which gives the base class an object of this
    // type.
    return static_cast<Imp*>(action->imp());
}

std::vector<const KoDbLookupColumnDesc*> columnsOf(const Imp* imp)
{
    // The pointers are borrowed from the implementation, so the result must not outlive a change
    // to its columns.
    std::vector<const KoDbLookupColumnDesc*> columns;
    for (const auto& column : imp->columns)
        columns.push_back(column.get());
    return columns;
}

std::vector<KoDbEvalVariant> cellsOf(const KoArray<KoDbEvalVariant>& array)
{
    return std::vector<KoDbEvalVariant>(array.begin(), array.end());
}

// The name under which a column offers its connection: its connection name, a blank and its node id.
KoString connectionNameOf(const KoDbLookupColumnDesc& column)
{
    // Connection "Width" of node 12 becomes "Width 12". The id keeps apart columns that use the
    // same connection name on different nodes.
    std::u16string name(column.connectionName().kwszPtr());
    name += u' ';
    for (const char c : std::to_string(column.connectableId()))
        name += static_cast<char16_t>(c);
    return KoString(name.c_str());
}

// The column that a connection name stands for; null when the name does not resolve.
const KoDbLookupColumnDesc* columnNamed(const Imp* imp, const KoString& name)
{
    const std::u16string text(name.kwszPtr());
    // The split is at the last blank because a connection name may hold blanks itself: "Door Width
    // 12" gives "Door Width" and 12.
    const std::size_t blank = text.rfind(u' ');
    // Refuses a text with no blank, with nothing ahead of the blank, or with nothing after it.
    if (blank == std::u16string::npos || blank == 0 || blank + 1 == text.size())
        return nullptr;
    // Summed in 64 bits so that an id too large for 32 bits is noticed and not wrapped: 4294967295
    // passes, 4294967296 is refused at its last digit.
    std::uint64_t nodeId = 0;
    for (std::size_t i = blank + 1; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return nullptr;
        nodeId = nodeId * 10 + (text[i] - u'0');
        if (nodeId > std::numeric_limits<std::uint32_t>::max())
            return nullptr;
    }
    // Zero stands for no node throughout this class, so it never resolves to a column.
    if (nodeId == 0)
        return nullptr;
    const KoString columnName(text.substr(0, blank).c_str());
    // Letter case does not count, and the first of several equal columns is the one found.
    for (const auto& column : imp->columns)
        if (column->connectableId() == nodeId && column->connectionName().compareNoCase(columnName) == 0)
            return column.get();
    return nullptr;
}

// Empties the table; the columns are untied first when asked.
void clearTable(KoDbBlockLookupAction* action, bool disconnect)
{
    Imp* imp = lookupImp(action);
    // The edges must go first: disconnectFrom needs the flag still set and looks the column up in
    // the list that is emptied below. The reading methods pass false, which drops the table and
    // leaves the graph's edges alone.
    if (disconnect && imp->connected) {
        for (const auto& column : imp->columns)
            (void)action->disconnectFrom(connectionNameOf(*column), column->connectableId(), column->connectionName());
    }
    imp->connected = false;
    imp->connecting = false;
    imp->cells.clear();
    imp->rows = 0;
    imp->columns.clear();
}

// The answer holds for the table as a whole: without such an output, connectColumns makes no
// invertible edge at all, not even for the inputs.
bool hasInvertibleOutput(const Imp* imp)
{
    for (const auto& column : imp->columns)
        if (column->isOutputColumn() && column->isInvertible())
            return true;
    return false;
}

// Ties each column to its parameter; a failure after the first column unties them all again.
Tarn::ErrorStatus connectColumns(KoDbBlockLookupAction* action)
{
    Imp* imp = lookupImp(action);
    // A table already tied is left alone, so its edges are not added a second time.
    if (imp->connected)
        return Tarn::eOk;
    const bool invertible = hasInvertibleOutput(imp);
    for (std::size_t i = 0; i < imp->columns.size(); ++i) {
        const KoDbLookupColumnDesc& column = *imp->columns[i];
        Tarn::ErrorStatus status = Tarn::eOk;
        // The node of an output column must be a lookup parameter, and it is given this action's
        // node id before the edge is made. The graph and the node go out of scope at the end of
        // this block, ahead of connectTo, which opens the graph for writing.
        if (column.isOutputColumn()) {
            OpenedGraph graph;
            status = graph.open(action, KoDb::kForRead);
            OpenedNode node;
            if (status == Tarn::eOk)
                status = node.open(graph.get(), column.connectableId(), KoDb::kForWrite);
            if (status == Tarn::eOk) {
                auto* parameter = node.as<KoDbBlockLookupParameter>();
                if (parameter)
                    static_cast<KoDbImpBlockLookupParameter*>(parameter->imp())->lookupActionNode = action->nodeId();
                else
                    status = Tarn::eInvalidInput;
            }
        }
        if (status == Tarn::eOk) {
            // connectTo has no argument for this, so the flag tells it whether the edge may be
            // turned round. With one invertible and one plain output, the inputs and the
            // invertible output get invertible edges and the plain output does not. The flag is
            // lowered at once so that it cannot reach a later call.
            imp->connecting = invertible && (!column.isOutputColumn() || column.isInvertible());
            status = action->connectTo(KoString(), column.connectableId(), column.connectionName());
            imp->connecting = false;
        }
        if (status != Tarn::eOk) {
            // At i = 0 no edge has been made yet. Otherwise the flag is raised for the length of
            // the loop, because disconnectFrom refuses to work without it. The loop runs over the
            // columns not yet reached as well, and the results are dropped.
            if (i > 0) {
                imp->connected = true;
                for (const auto& tied : imp->columns)
                    (void)action->disconnectFrom(connectionNameOf(*tied), tied->connectableId(),
                                                 tied->connectionName());
                imp->connected = false;
            }
            return status;
        }
    }
    // Set only after the last column, since connectTo turns down every call once the flag is up.
    imp->connected = true;
    return Tarn::eOk;
}

// The current value of a column from its parameter's connection.
Tarn::ErrorStatus refreshColumn(const KoDbBlockLookupAction* action, KoDbLookupColumnDesc& column)
{
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(action, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    OpenedNode node;
    status = node.open(graph.get(), column.connectableId(), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const auto* connectable = node.as<KoDbEvalConnectable>();
    if (!connectable)
        return Tarn::eInvalidInput;
    // Read into a local first, so a failed read leaves the column's current value as it was. The
    // conversion to the column's type is left to setColumnValue, whose failure is returned too.
    KoDbEvalVariant value;
    status = connectable->getConnectionValue(column.connectionName(), value);
    return status != Tarn::eOk ? status : setColumnValue(column, value);
}

} // namespace

KoDbBlockLookupAction::KoDbBlockLookupAction() : KoDbBlockAction(new Imp(this)) {}

KoDbBlockLookupAction::KoDbBlockLookupAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockLookupAction()
{
    impOf(this)->name = name;
    impOf(this)->displayLocation = displayLocation;
}

KoDbBlockLookupAction::~KoDbBlockLookupAction() = default;

std::uint32_t KoDbBlockLookupAction::numberOfRows() const
{
    assertReadEnabled();
    return lookupImp(this)->rows;
}

std::uint32_t KoDbBlockLookupAction::numberOfInputColumns() const
{
    assertReadEnabled();
    std::uint32_t count = 0;
    for (const auto& column : lookupImp(this)->columns)
        count += column->isOutputColumn() ? 0 : 1;
    return count;
}

std::uint32_t KoDbBlockLookupAction::numberOfOutputColumns() const
{
    assertReadEnabled();
    // A column is either an output or an input, so the outputs are what the inputs leave over.
    return static_cast<std::uint32_t>(lookupImp(this)->columns.size()) - numberOfInputColumns();
}

Tarn::ErrorStatus KoDbBlockLookupAction::getLookupTable(KoArray<KoDbEvalVariant>& cells,
                                                        KoArray<KoDbLookupColumnDesc*>& columns) const
{
    assertReadEnabled();
    const Imp* imp = lookupImp(this);
    // An action without columns succeeds and leaves both arrays as the caller passed them; they
    // are not emptied.
    if (imp->columns.empty())
        return Tarn::eOk;
    // The copies go to the caller only once the whole table is in them: a table cut short would send a reader of
    // its rows past the cells' end, and a descriptor the list could not take would be lost.
    KoArray<KoDbLookupColumnDesc*> copies;
    KoArray<KoDbEvalVariant> values;
    // Frees the descriptors gathered so far and gives the status to return, so both ways out below
    // clean up alike.
    const auto dropCopies = [&copies] {
        for (KoDbLookupColumnDesc* copy : copies)
            delete copy;
        return Tarn::eOutOfMemory;
    };
    for (const auto& column : imp->columns) {
        // The unique_ptr owns the copy until the list has taken it. If append fails, this copy is
        // freed by the pointer and the earlier ones by dropCopies; release comes only after
        // success, so none is deleted twice.
        auto copy = std::make_unique<KoDbLookupColumnDesc>(*column);
        if (copies.append(copy.get()) < 0)
            return dropCopies();
        copy.release();
    }
    for (const KoDbEvalVariant& cell : imp->cells)
        if (values.append(cell) < 0)
            return dropCopies();
    // From here on the descriptors belong to the caller, who has to delete them.
    columns = std::move(copies);
    cells = std::move(values);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLookupAction::setLookupTable(const KoArray<KoDbEvalVariant>& cells,
                                                        const KoArray<KoDbLookupColumnDesc*>& columns)
{
    assertWriteEnabled();
    // Without descriptions there is nothing to divide the cells among.
    if (columns.isEmpty() && !cells.isEmpty())
        return Tarn::eInvalidInput;
    // The cells must fill whole rows: 6 cells under 3 columns make 2 rows, 7 are refused. Columns
    // without any cells pass and make a table of no rows.
    if (!columns.isEmpty() && cells.length() % columns.length() != 0)
        return Tarn::eInvalidInput;
    for (int i = 0; i < columns.length(); ++i)
        if (!columns[i])
            return Tarn::eInvalidInput;
    // All the input has been checked by now, so a refused call leaves the old table and its edges
    // untouched.
    clearTable(this, true);
    if (columns.isEmpty()) {
        refreshAlertState();
        return Tarn::eOk;
    }
    Imp* imp = lookupImp(this);
    imp->cells = cellsOf(cells);
    imp->rows = static_cast<std::uint32_t>(cells.length() / columns.length());
    // The descriptors are copied, so the caller keeps its own and may delete them afterwards.
    for (int i = 0; i < columns.length(); ++i)
        imp->columns.push_back(std::make_unique<KoDbLookupColumnDesc>(*columns[i]));
    // An action with node id 0 has no place in a graph to tie from, so its table is stored
    // unconnected. If the tying fails, the new table stays, also unconnected, and the failure is
    // returned after the alert state has been brought up to date.
    const Tarn::ErrorStatus status = nodeId() == 0 ? Tarn::eOk : connectColumns(this);
    refreshAlertState();
    return status;
}

bool KoDbBlockLookupAction::nullsInInputColumns() const
{
    assertReadEnabled();
    // The full qualification is needed here and in the three checks below: inside the class the
    // bare name finds the method itself and hides the function of the namespace.
    return kodb::dynblocks::nullsInInputColumns(lookupImp(this)->cells, columnsOf(lookupImp(this)), nullptr);
}

bool KoDbBlockLookupAction::duplicateCellsInLookupColumn(std::uint32_t column) const
{
    assertReadEnabled();
    return kodb::dynblocks::duplicateCellsInLookupColumn(lookupImp(this)->cells, columnsOf(lookupImp(this)), column,
                                                         nullptr);
}

bool KoDbBlockLookupAction::duplicateRowsOverInputColumns() const
{
    assertReadEnabled();
    return kodb::dynblocks::duplicateRowsOverInputColumns(lookupImp(this)->cells, columnsOf(lookupImp(this)), nullptr);
}

bool KoDbBlockLookupAction::nonSingletonRangeInInputColumns() const
{
    assertReadEnabled();
    return kodb::dynblocks::nonSingletonRangeInInputColumns(lookupImp(this)->cells, columnsOf(lookupImp(this)),
                                                            nullptr);
}

bool KoDbBlockLookupAction::isActivatable()
{
    return true;
}

std::uint32_t KoDbBlockLookupAction::drivingParameterNodeId() const
{
    // Only an output that can be read backward can drive the action. The first such column in
    // table order counts, and 0 means there is none.
    for (const auto& column : lookupImp(this)->columns)
        if (column->isOutputColumn() && column->isInvertible())
            return column->connectableId();
    return 0;
}

KoRxClass* KoDbBlockLookupAction::getRxEntity() const
{
    return KoDbBlockLookupActionEntity::desc();
}

// Connections

Tarn::ErrorStatus KoDbBlockLookupAction::getConnectionNames(KoArray<KoString>& names) const
{
    const Imp* imp = lookupImp(this);
    // An unconnected table offers no names, which is a success and leaves the array as it came.
    if (!imp->connected)
        return Tarn::eOk;
    // Listed with the blank, the form in which names resolve.
    kodb::dynblocks::WholeAppend add(names);
    for (const auto& column : imp->columns)
        if (!add.add(connectionNameOf(*column)))
            break;
    return add.status();
}

bool KoDbBlockLookupAction::hasConnectionNamed(const KoString& name) const
{
    const Imp* imp = lookupImp(this);
    // A name resolves only while the table is tied, even if a column of that name is present.
    return imp->connected && columnNamed(imp, name) != nullptr;
}

Tarn::ErrorStatus KoDbBlockLookupAction::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    const Imp* imp = lookupImp(this);
    const KoDbLookupColumnDesc* column = imp->connected ? columnNamed(imp, name) : nullptr;
    // The type is set on failure as well, to kNone, so the caller never keeps an old one.
    type = column ? column->propertyType() : KoDbEvalVariant::kNone;
    return column ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlockLookupAction::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    const Imp* imp = lookupImp(this);
    const KoDbLookupColumnDesc* column = imp->connected ? columnNamed(imp, name) : nullptr;
    if (!column)
        return Tarn::eInvalidInput;
    // This is the value that the last evaluation left in the descriptor; the parameter is not
    // asked again. On failure the caller's value is not touched.
    value = column->currentValue();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLookupAction::getConnectedObjects(const KoString&, KoArray<std::uint32_t>& nodeIds) const
{
    // The connection name plays no part: the node of every column is listed, and a node that
    // serves two columns appears twice.
    const Imp* imp = lookupImp(this);
    kodb::dynblocks::WholeAppend add(nodeIds);
    if (imp->connected)
        for (const auto& column : imp->columns)
            if (!add.add(column->connectableId()))
                break;
    return add.status();
}

Tarn::ErrorStatus KoDbBlockLookupAction::getConnectedNames(const KoString&, std::uint32_t,
                                                           KoArray<KoString>& names) const
{
    const Imp* imp = lookupImp(this);
    kodb::dynblocks::WholeAppend add(names);
    if (imp->connected)
        for (const auto& column : imp->columns)
            if (!add.add(column->connectionName()))
                break;
    return add.status();
}

namespace {

// Takes the node id and the connection name apart, where columnNamed takes them joined in one
// text. Letter case does not count here either.
const KoDbLookupColumnDesc* columnFor(const Imp* imp, std::uint32_t nodeId, const KoString& connection)
{
    for (const auto& column : imp->columns)
        if (column->connectableId() == nodeId && column->connectionName().compareNoCase(connection) == 0)
            return column.get();
    return nullptr;
}

} // namespace

namespace {

// The value types that a column can carry: text, real and both integers.
bool isColumnType(KoDbEvalVariant::Type type)
{
    return type == KoDbEvalVariant::kText || type == KoDbEvalVariant::kReal || type == KoDbEvalVariant::kInt16 ||
           type == KoDbEvalVariant::kInt32;
}

// Whether the column's node offers the column's connection with the column's type.
bool nodeOffersColumn(const KoDbBlockLookupAction* action, const KoDbLookupColumnDesc& column)
{
    // Tested first, so a column of any other type is turned down without opening the graph.
    if (!isColumnType(column.propertyType()))
        return false;
    OpenedGraph graph;
    return graph.open(action, KoDb::kForRead) == Tarn::eOk &&
           offersConnection(graph.get(), column.connectableId(), column.connectionName(), column.propertyType());
}

} // namespace

Tarn::ErrorStatus KoDbBlockLookupAction::connectTo(const KoString&, std::uint32_t otherNodeId,
                                                   const KoString& otherName)
{
    assertWriteEnabled();
    // Ties are made for the table as a whole; once that is done, no single column can be added.
    if (lookupImp(this)->connected)
        return Tarn::eInvalidInput;
    if (nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    if (otherName.isEmpty())
        return Tarn::eInvalidInput;
    // The column must already stand in the table: this method adds an edge and never a column. The
    // node must also still offer the connection with the type that the descriptor names.
    const KoDbLookupColumnDesc* column = columnFor(lookupImp(this), otherNodeId, otherName);
    if (!column || !nodeOffersColumn(this, *column))
        return Tarn::eInvalidInput;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    // Raised by connectColumns around its own call, and false for a call from elsewhere. The edge
    // follows the data: from this action to the node of an output, and from the node of an input
    // to this action.
    const bool invertible = lookupImp(this)->connecting;
    // A column tied twice keeps its one edge, counted up; either way the column is tied.
    (void)(column->isOutputColumn() ? graph->addEdge(nodeId(), otherNodeId, invertible)
                                    : graph->addEdge(otherNodeId, nodeId(), invertible));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLookupAction::disconnectFrom(const KoString&, std::uint32_t otherNodeId,
                                                        const KoString& otherName)
{
    assertWriteEnabled();
    // The flag is only tested here and stays up, so a caller can untie column after column and
    // lower it at the end, as clearTable does.
    if (!lookupImp(this)->connected)
        return Tarn::eKeyNotFound;
    if (nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    if (otherName.isEmpty())
        return Tarn::eInvalidInput;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    const KoDbLookupColumnDesc* column = columnFor(lookupImp(this), otherNodeId, otherName);
    if (!column)
        return Tarn::eInvalidInput;
    // An action that lives in a database is lowered to read access while the edge is removed, then
    // raised again, because callers such as clearTable go on to change it. One without an object
    // id keeps the access it has.
    const bool resident = !objectId().isNull();
    if (resident)
        (void)downgradeOpen();
    (void)(column->isOutputColumn() ? graph->removeEdge(nodeId(), otherNodeId)
                                    : graph->removeEdge(otherNodeId, nodeId()));
    if (resident)
        (void)upgradeOpen();
    return Tarn::eOk;
}

bool KoDbBlockLookupAction::connectionAllowed(const KoString&, std::uint32_t otherNodeId,
                                              const KoString& otherName) const
{
    const Imp* imp = lookupImp(this);
    if (imp->connected || nodeId() == 0 || otherNodeId == 0)
        return false;
    // Looks up the column and asks its node as connectTo does, but makes no edge and opens the
    // graph for reading only.
    const KoDbLookupColumnDesc* column = columnFor(imp, otherNodeId, otherName);
    return column && nodeOffersColumn(this, *column);
}

// The element protocol

void KoDbBlockLookupAction::adjacentNodeRemoved(std::uint32_t removed)
{
    {
        // The inner braces end the guard before the base class method is called. If the guard gets
        // no write access, the method returns with the table unchanged and without that call.
        KoDbBlockActionWriteGuard guard(this);
        if (!guard.isWriteEnabled())
            return;
        Imp* imp = lookupImp(this);
        // Runs from the last column to the first, so an erasure does not shift the columns still
        // to be visited. It goes on after a hit because one node may serve several columns.
        for (std::size_t c = imp->columns.size(); c-- > 0;) {
            if (imp->columns[c]->connectableId() != removed)
                continue;
            // With its last column the table loses everything, the connected flag included. As
            // long as another column remains, the flag and the number of rows stay as they are.
            if (imp->columns.size() == 1) {
                imp->columns.clear();
                imp->cells.clear();
                imp->rows = 0;
                imp->connected = false;
            } else {
                // Cell i belongs to column i % width. With width 3 and c = 1, six cells lose
                // numbers 1 and 4, which leaves two rows of two. The cells must be sifted before
                // the column is erased, while the old width still describes them.
                const std::size_t width = imp->columns.size();
                std::vector<KoDbEvalVariant> kept;
                for (std::size_t i = 0; i < imp->cells.size(); ++i)
                    if (i % width != c)
                        kept.push_back(imp->cells[i]);
                imp->cells = std::move(kept);
                imp->columns.erase(imp->columns.begin() + static_cast<std::ptrdiff_t>(c));
            }
            auditAlertState();
        }
    }
    KoDbBlockAction::adjacentNodeRemoved(removed);
}

void KoDbBlockLookupAction::auditAlertState()
{
    KoDbBlockElement::auditAlertState();
    constexpr std::uint32_t kNoOutputColumn = 0x2;
    constexpr std::uint32_t kNoRows = 0x8;
    const Imp* imp = lookupImp(this);
    // The bits are added to what the base class found and are not cleared here. A table without
    // columns gets both, 0x2 and 0x8; a table without inputs is no reason for an alert.
    if (numberOfOutputColumns() == 0)
        impOf(this)->alertState |= kNoOutputColumn;
    if (imp->rows == 0)
        impOf(this)->alertState |= kNoRows;
}

Tarn::ErrorStatus KoDbBlockLookupAction::sync(const KoDbBlockElementEntity* entity)
{
    assertWriteEnabled();
    // An entity is refused for its class only when it is open for reading; a null one goes on to
    // the base class.
    if (entity && entity->isReadEnabled() && !KoDbBlockLookupActionEntity::cast(entity))
        return Tarn::eInvalidInput;
    return KoDbBlockAction::sync(entity);
}

// Evaluation

namespace {

// Forward reads the inputs and offers the outputs, reverse reads one changed output and offers all
// the other columns, and reset takes the first row without a search. With kNothing the evaluation
// succeeds and changes no column.
enum class LookupMode {
    kNothing,
    kForward,
    kReverse,
    kReset,
};

bool isEmptyValue(const KoDbEvalVariant& value)
{
    // A text without characters counts as empty, but a number never does, not even zero.
    return value.type() == KoDbEvalVariant::kNone ||
           (value.type() == KoDbEvalVariant::kText && (!value.text() || !*value.text()));
}

// An edge carries the flow of this evaluation when it is there, not suppressed, and not cancelled by a live
// edge back.
bool isEdgeActive(const KoDbEvalGraph* graph, std::uint32_t from, std::uint32_t to)
{
    KoDbEvalEdgeInfo info;
    if (graph->getEdgeInfo(from, to, info) != Tarn::eOk || info.isSuppressed())
        return false;
    // Of a pair of edges between two nodes only one can carry the flow. If both are live, neither
    // counts as active; if the edge back is suppressed or absent, this one does.
    KoDbEvalEdgeInfo back;
    return graph->getEdgeInfo(to, from, back) != Tarn::eOk || back.isSuppressed();
}

// A column without a matching row: a text column offers its unmatched value, any other nothing.
void resetColumn(KoDbLookupColumnDesc& column)
{
    // A fresh variant, so a column that does not hold text ends up with type kNone.
    KoDbEvalVariant value;
    if (column.propertyType() == KoDbEvalVariant::kText)
        value = column.unmatchedValue().kwszPtr();
    column.setCurrentValue(value);
}

// Which way the table is read in this evaluation, and for a reverse lookup the column that was changed.
LookupMode lookupModeOf(const KoDbBlockLookupAction* action, const KoDbEvalContext* context, int& changed)
{
    const Imp* imp = lookupImp(action);
    // Set ahead of the early returns, so -1 reliably means that no column was found.
    changed = -1;
    const std::uint32_t self = action->nodeId();
    bool anyInput = false;
    bool anyOutput = false;
    // The conditional picks which of the two flags is set. Inputs alone give nothing to look up,
    // so a table without outputs ends at the test below.
    for (const auto& column : imp->columns)
        (column->isOutputColumn() ? anyOutput : anyInput) = true;
    if (self == 0 || !anyOutput)
        return LookupMode::kNothing;
    OpenedGraph graph;
    if (graph.open(action, KoDb::kForRead) != Tarn::eOk)
        return LookupMode::kNothing;
    const auto intoAction = [&](const KoDbLookupColumnDesc& column) {
        return isEdgeActive(graph.get(), column.connectableId(), self);
    };
    const auto outOfAction = [&](const KoDbLookupColumnDesc& column) {
        return isEdgeActive(graph.get(), self, column.connectableId());
    };
    bool inputChanged = false;
    for (const auto& column : imp->columns)
        inputChanged |= !column->isOutputColumn() && intoAction(*column);
    // One active input is enough for a forward lookup, but then the edge to every output must be
    // active too. A single output that cannot be reached stops the whole lookup, so no table is
    // offered in part.
    if (inputChanged) {
        for (const auto& column : imp->columns)
            if (column->isOutputColumn() && !outOfAction(*column))
                return LookupMode::kNothing;
        return LookupMode::kForward;
    }
    // Takes the first invertible output whose edge leads into the action. A second one need not be
    // looked for: its edge out is then not active, and the reverse test below ends with kNothing.
    for (std::size_t c = 0; c < imp->columns.size() && changed < 0; ++c) {
        const KoDbLookupColumnDesc& column = *imp->columns[c];
        if (column.isOutputColumn() && column.isInvertible() && intoAction(column))
            changed = static_cast<int>(c);
    }
    // Without a context there is no mode to ask, and the evaluation counts as an ordinary one.
    const bool reloading = context && kodbHasEvalMode(*context, kEvalModeReload);
    if (anyInput || !reloading) {
        if (changed < 0)
            return LookupMode::kNothing;
        // In a reverse lookup the inputs are offered as well, so their edges must lead out of the
        // action just like those of the other outputs.
        for (std::size_t c = 0; c < imp->columns.size(); ++c)
            if (static_cast<int>(c) != changed && !outOfAction(*imp->columns[c]))
                return LookupMode::kNothing;
        return LookupMode::kReverse;
    }
    // A table of outputs only, brought back with its reference: it starts from its first row when nothing holds
    // a value yet.
    if (changed >= 0) {
        KoDbLookupColumnDesc& column = *imp->columns[static_cast<std::size_t>(changed)];
        // The parameter may hold a value that the descriptor does not have yet, so it is asked
        // before the column is judged empty. If that fails, the value stays empty and the table is
        // reset.
        if (isEmptyValue(column.currentValue()))
            (void)refreshColumn(action, column);
        return isEmptyValue(column.currentValue()) ? LookupMode::kReset : LookupMode::kNothing;
    }
    // One column with a value is enough to keep the table as it is.
    for (const auto& column : imp->columns)
        if (!isEmptyValue(column->currentValue()))
            return LookupMode::kNothing;
    return LookupMode::kReset;
}

// The first row whose cells match the current values of the columns picked; -1 for none.
std::int32_t firstRowMatching(const Imp* imp, const std::vector<bool>& picked)
{
    const std::size_t width = imp->columns.size();
    // The rows are tried from the top, so the first of several equal rows wins. With width 3,
    // column 1 of row 2 is cell 2 * 3 + 1 = 7. Cells are compared through their text and the
    // column's type. If no column were picked, row 0 would match at once, but both callers' modes
    // pick at least one.
    for (std::uint32_t r = 0; r < imp->rows; ++r) {
        bool matches = true;
        for (std::size_t c = 0; c < width && matches; ++c)
            if (picked[c])
                matches = cellMatches(imp->columns[c]->propertyType(), cellText(imp->cells[r * width + c]),
                                      imp->columns[c]->currentValue());
        if (matches)
            return static_cast<std::int32_t>(r);
    }
    return -1;
}

} // namespace

Tarn::ErrorStatus KoDbBlockLookupAction::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled();
    int changed = -1;
    const LookupMode mode = lookupModeOf(this, context, changed);
    if (mode == LookupMode::kNothing)
        return Tarn::eOk;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    Imp* imp = lookupImp(this);
    const std::size_t width = imp->columns.size();
    // The cells of the first row are simply cells[0] to cells[width - 1]. A table without rows
    // falls back to the unmatched values.
    if (mode == LookupMode::kReset) {
        for (std::size_t c = 0; c < width; ++c) {
            if (imp->rows > 0)
                (void)setColumnValue(*imp->columns[c], imp->cells[c]);
            else
                resetColumn(*imp->columns[c]);
        }
        return Tarn::eOk;
    }
    // The columns that were read from their parameters choose the row; the others are offered from it.
    std::vector<bool> read(width, false);
    // In a reverse lookup the inputs are not read. With three columns and changed = 1 the result
    // is false, true, false, so only the changed output takes part in the search.
    for (std::size_t c = 0; c < width; ++c)
        read[c] = mode == LookupMode::kForward ? !imp->columns[c]->isOutputColumn() : static_cast<int>(c) == changed;
    for (std::size_t c = 0; c < width; ++c) {
        if (!read[c]) {
            // Done before the search, so that a column does not keep the value of an earlier row
            // when no row matches.
            resetColumn(*imp->columns[c]);
            continue;
        }
        // A column that cannot be read ends the evaluation with its status, since a search on an
        // old value could pick the wrong row.
        const Tarn::ErrorStatus status = refreshColumn(this, *imp->columns[c]);
        if (status != Tarn::eOk)
            return status;
    }
    const std::int32_t row = firstRowMatching(imp, read);
    // No match is not an error: the offered columns keep the reset values from the loop above.
    if (row < 0)
        return Tarn::eOk;
    // The columns that chose the row keep the values read from their parameters and are not
    // overwritten by the cells.
    for (std::size_t c = 0; c < width; ++c)
        if (!read[c])
            (void)setColumnValue(*imp->columns[c], imp->cells[static_cast<std::size_t>(row) * width + c]);
    return Tarn::eOk;
}

// Filing

namespace {

// Writing uses kGroupConnected alone; reading accepts kGroupConnectedOld for the same flag.
enum LookupGroup : std::int16_t {
    kGroupRows = 92,
    kGroupColumns = 93,
    kGroupCellsStart = 301,
    kGroupCell = 302,
    kGroupColumnStart = 303,
    kGroupConnected = 280,
    kGroupConnectedOld = 290,
};

} // namespace

Tarn::ErrorStatus KoDbBlockLookupAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::zsfOutFields(filer);
    // For some kinds of filer the plain fields are left out, and the table is not written at all.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const Imp* imp = lookupImp(this);
    (void)filer->writeUInt32(imp->rows);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->columns.size()));
    // Whatever its type, a cell goes out as text and comes back as text. That is why a search
    // compares the cell's text under the type of its column. Nothing separates the parts, so
    // zsfInFields must keep this order: counts, cells, descriptors, flag.
    for (const KoDbEvalVariant& cell : imp->cells)
        (void)filer->writeString(cellText(cell));
    for (const auto& column : imp->columns)
        writeColumn(filer, *column);
    (void)filer->writeBool(imp->connected);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLookupAction::zsfInFields(KoDbZsfFiler* filer)
{
    // An id translation pass must stop before the table is cleared, since it brings no table to
    // put in its place.
    if (KoDbBlockAction::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    clearTable(this, false);
    Imp* imp = lookupImp(this);
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    (void)filer->readUInt32(&rows);
    if (filer->readUInt32(&columns) != Tarn::eOk)
        return filer->filerStatus();
    // The counts come from the file: a table of more cells than a count can name is refused, and the cells are
    // made only as their texts are read, so a count beyond the data ends at the first failed read.
    const std::uint64_t count = static_cast<std::uint64_t>(rows) * columns;
    // The product is formed in 64 bits, where two 32-bit counts cannot wrap. 65536 rows of 65536
    // columns make 4294967296 cells, one more than the limit, and are refused.
    if (count > std::numeric_limits<std::uint32_t>::max())
        return Tarn::eOutOfRange;
    for (std::uint64_t i = 0; i < count; ++i) {
        KoString text;
        if (filer->readString(text) != Tarn::eOk)
            return filer->filerStatus();
        imp->cells.emplace_back(text.kwszPtr());
    }
    for (std::uint32_t c = 0; c < columns; ++c) {
        auto column = std::make_unique<KoDbLookupColumnDesc>();
        if (readColumn(filer, *column) != Tarn::eOk)
            return filer->filerStatus();
        imp->columns.push_back(std::move(column));
    }
    // Set only after all cells and descriptors are in. A read that breaks off leaves the count at
    // 0 from clearTable, so a search never runs over half a table. Rows announced without columns
    // also count as 0.
    imp->rows = columns == 0 ? 0 : rows;
    (void)filer->readBool(&imp->connected);
    imp->connecting = false;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLookupAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const Imp* imp = lookupImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockLookupAction");
    (void)filer->writeUInt32(kGroupRows, imp->rows);
    (void)filer->writeUInt32(kGroupColumns, static_cast<std::uint32_t>(imp->columns.size()));
    (void)filer->writeString(kGroupCellsStart, u"");
    // The cells share one start group, while each descriptor below gets a start group of its own.
    // The counts go out ahead of both, because the reader passes them on when it meets these
    // groups.
    for (const KoDbEvalVariant& cell : imp->cells)
        (void)filer->writeString(kGroupCell, cellText(cell));
    for (const auto& column : imp->columns) {
        (void)filer->writeString(kGroupColumnStart, u"");
        writeZtxColumn(filer, *column);
    }
    (void)filer->writeBool(kGroupConnected, imp->connected);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLookupAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockAction::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // Tested before clearTable, so an object without this subclass data keeps the table it has.
    if (!filer->atSubclassData(u"KoDbBlockLookupAction"))
        return filer->filerStatus();
    clearTable(this, false);
    Imp* imp = lookupImp(this);
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    bool haveRows = false;
    bool haveColumns = false;
    bool any = false;
    resbuf item{};
    // The loop ends at the end of the object, at a failed read or at a group that is not of this
    // table. The flags record which counts have come, as zero is a valid count and could not show
    // that one is absent.
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        Tarn::ErrorStatus run = Tarn::eOk;
        bool done = false;
        switch (item.restype) {
        case kGroupRows:
            rows = static_cast<std::uint32_t>(item.resval.rlong);
            haveRows = true;
            break;
        case kGroupColumns:
            columns = static_cast<std::uint32_t>(item.resval.rlong);
            haveColumns = true;
            break;
        case kGroupConnected:
        // Only the value 1 means connected; any other number reads as false.
        case kGroupConnectedOld: imp->connected = item.resval.rint == 1; break;
        // The reader learns whether both counts have come and puts the cells straight into the
        // implementation. Its failure ends the method at once, with the row count still 0.
        case kGroupCellsStart: run = readZtxCells(filer, haveRows && haveColumns, rows, columns, imp->cells); break;
        case kGroupColumnStart: run = readZtxColumns(filer, haveColumns, columns, imp->columns); break;
        // A group that is not of this table goes back to the filer, so that whoever reads next
        // still finds it.
        default:
            (void)filer->pushBackItem();
            done = true;
            break;
        }
        if (run != Tarn::eOk)
            return run;
        if (done)
            break;
        any = true;
    }
    // Catches the failed read that broke the loop, before the counts are compared.
    if (filer->filerStatus() != Tarn::eOk)
        return Tarn::eInvalidResBuf;
    // The cells and descriptions read must make the table that the counts announce.
    const std::uint64_t expected = static_cast<std::uint64_t>(rows) * columns;
    // Counts of 2 rows and 3 columns call for exactly 6 cells and 3 descriptors. Fewer or more of
    // either is refused, and so is data without one of the counts.
    if (!any || !haveRows || !haveColumns || imp->cells.size() != expected || imp->columns.size() != columns) {
        filer->setError(Tarn::eMissingZtxField, u"%d", 1);
        // Takes away what was read in part, along with the connected flag that the loop may
        // already have set.
        clearTable(this, false);
        return Tarn::eMissingZtxField;
    }
    imp->rows = columns == 0 ? 0 : rows;
    return Tarn::eOk;
}
