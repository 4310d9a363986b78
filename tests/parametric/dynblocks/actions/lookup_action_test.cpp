/*
 * Puts the lookup action through its whole life: a table of cells and column descriptors is set,
 * checked, tied to graph nodes, evaluated, filed in both formats and read back. Most tests start
 * from the three-row width table that doorSizes builds; its node ids are made up (3 and 4) where
 * the action stands outside a graph, and come from addNode where columns are to be tied.
 * setLookupTable has to come before the queries, evaluation or filing that depend on the table.
 * Descriptors stay with whoever made or fetched them, so Table deletes its own and the tests
 * delete those that getLookupTable hands out.
 */
#include <kodb/database/core/database.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/actions/action_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A node that offers one real connection "Width".
class WidthSource : public KoDbEvalConnectable
{
public:
    // Changed by a test between evaluations to steer which row is picked.
    double width = 0.0;

    bool hasConnectionNamed(const KoString& name) const override { return name.compare(u"Width") == 0; }
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override
    {
        // The type is written before the name is checked, so a caller must go by the status and
        // not by the type it got back.
        type = KoDbEvalVariant::kReal;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override
    {
        // As with the type, the value is filled even for an unknown name; the status alone tells
        // whether it counts.
        value = width;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }
};

// A table as setLookupTable takes it. Cells lie row by row in the order of the columns, so with
// two columns the cell at row r and column c is cells[r * 2 + c]; cells[3], for example, is the
// output of the second row.
struct Table
{
    KoArray<KoDbEvalVariant> cells;
    KoArray<KoDbLookupColumnDesc*> columns;

    ~Table()
    {
        // setLookupTable does not take the descriptors over, so they are still the table's to
        // delete after an action was given them.
        for (int i = 0; i < columns.length(); ++i)
            delete columns[i];
    }
    // The order of these calls fixes each column's index, and rows must list their cells in that
    // same order.
    void column(std::uint32_t node, const char16_t* name, KoDbEvalVariant::Type type, bool output)
    {
        auto* column = new KoDbLookupColumnDesc;
        column->setConnectableId(node);
        column->setConnectionName(name);
        column->setPropertyType(type);
        column->setIsOutputColumn(output);
        columns.append(column);
    }
    // Adds exactly two cells, so it fits tables of two columns. Which of them is an input is
    // decided by the descriptors, not by the parameter names here.
    void row(const char16_t* input, const char16_t* output)
    {
        cells.append(KoDbEvalVariant(input));
        cells.append(KoDbEvalVariant(output));
    }
};

// The three ranges meet without overlapping: a square bracket includes its end and a round one
// leaves it out, so 80 belongs to the second row and not to the first, and 100 to the second and
// not to the third. The last range has no upper end.
Table doorSizes(std::uint32_t inputNode, std::uint32_t outputNode)
{
    Table table;
    table.column(inputNode, u"Width", KoDbEvalVariant::kReal, false);
    table.column(outputNode, u"lookupString", KoDbEvalVariant::kText, true);
    table.row(u"[0,80)", u"Narrow");
    table.row(u"[80,100]", u"Standard");
    table.row(u"(100,)", u"Wide");
    return table;
}

TEST(LookupAction, TablesNeedDescriptionsAndWholeRows)
{
    KoDbBlockLookupAction action;
    KoArray<KoDbEvalVariant> cells;
    KoArray<KoDbLookupColumnDesc*> none;
    // No cells and no columns make a valid, empty table; a single cell without a column to
    // describe it does not.
    EXPECT_EQ(action.setLookupTable(cells, none), Tarn::eOk);
    cells.append(KoDbEvalVariant(u"x"));
    EXPECT_EQ(action.setLookupTable(cells, none), Tarn::eInvalidInput);

    Table table = doorSizes(3, 4);
    // Seven cells over two columns leave one over, so the last row is not whole. With the odd cell
    // gone, six cells make the three rows expected below.
    table.cells.append(KoDbEvalVariant(u"odd"));
    EXPECT_EQ(action.setLookupTable(table.cells, table.columns), Tarn::eInvalidInput);
    table.cells.removeLast();
    ASSERT_EQ(action.setLookupTable(table.cells, table.columns), Tarn::eOk);
    EXPECT_EQ(action.numberOfRows(), 3u);
    EXPECT_EQ(action.numberOfInputColumns(), 1u);
    EXPECT_EQ(action.numberOfOutputColumns(), 1u);
    EXPECT_EQ(action.drivingParameterNodeId(), 0u);
    EXPECT_TRUE(action.isActivatable());
}

TEST(LookupAction, TheChecksFindEmptyCellsAndRepeats)
{
    KoDbBlockLookupAction action;
    Table table = doorSizes(3, 4);
    ASSERT_EQ(action.setLookupTable(table.cells, table.columns), Tarn::eOk);
    EXPECT_FALSE(action.nullsInInputColumns());
    // The index counts inputs and outputs together: 0 is the width, 1 the size. Index 2 lies past
    // the last column and answers false instead of failing.
    EXPECT_FALSE(action.duplicateCellsInLookupColumn(1));
    EXPECT_FALSE(action.duplicateCellsInLookupColumn(2));
    // A cell such as "[0,80)" matches more than one value, which is what this check reports.
    EXPECT_TRUE(action.nonSingletonRangeInInputColumns());

    // cells[3] is the second row's output and now repeats cells[1], "Narrow", except for case;
    // cells[2] is the same row's input and becomes empty.
    table.cells[3] = KoDbEvalVariant(u"narrow");
    table.cells[2] = KoDbEvalVariant(u"");
    ASSERT_EQ(action.setLookupTable(table.cells, table.columns), Tarn::eOk);
    EXPECT_TRUE(action.nullsInInputColumns());
    // Output cells compare without regard to case; input columns are not looked at.
    EXPECT_TRUE(action.duplicateCellsInLookupColumn(1));
    EXPECT_FALSE(action.duplicateCellsInLookupColumn(0));

    // Both columns are inputs here. The rows differ as text, yet A = 1 with B = 2.5 matches both,
    // since 2.5 lies within [2,3]; rows therefore count as repeated when their ranges overlap, not
    // just when their cells are equal.
    Table rows;
    rows.column(3, u"A", KoDbEvalVariant::kReal, false);
    rows.column(4, u"B", KoDbEvalVariant::kReal, false);
    rows.row(u"1", u"[2,3]");
    rows.row(u"1", u"2.5");
    ASSERT_EQ(action.setLookupTable(rows.cells, rows.columns), Tarn::eOk);
    EXPECT_TRUE(action.duplicateRowsOverInputColumns());
}

TEST(LookupAction, ConnectedColumnsAreNamedWithABlankAndTheInputsPickTheRow)
{
    // The graph owns the nodes added to it, so this test deletes none of them.
    KoDbEvalGraph graph;
    auto* action = new KoDbBlockLookupAction;
    auto* source = new WidthSource;
    auto* parameter = new KoDbBlockLookupParameter;
    std::uint32_t actionId = 0;
    std::uint32_t sourceId = 0;
    std::uint32_t parameterId = 0;
    ASSERT_EQ(graph.addNode(action, actionId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(source, sourceId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(parameter, parameterId), Tarn::eOk);

    // Before the columns are tied nothing is offered.
    KoArray<KoString> names;
    EXPECT_EQ(action->getConnectionNames(names), Tarn::eOk);
    EXPECT_TRUE(names.isEmpty());

    Table table = doorSizes(sourceId, parameterId);
    ASSERT_EQ(action->setLookupTable(table.cells, table.columns), Tarn::eOk);
    ASSERT_EQ(action->getConnectionNames(names), Tarn::eOk);
    ASSERT_EQ(names.length(), 2);
    // A connection's name is the column's connection name, a blank and the node id; id 3 would
    // give "lookupString 3". Building the id from one character works while ids stay below 10.
    const std::u16string size = u"lookupString " + std::u16string(1, static_cast<char16_t>(u'0' + parameterId));
    EXPECT_EQ(std::u16string(names[1].kwszPtr()), size);
    // Every listed name resolves; a name without its blank or with node 0 does not.
    for (int i = 0; i < names.length(); ++i)
        EXPECT_TRUE(action->hasConnectionNamed(names[i]));
    EXPECT_FALSE(action->hasConnectionNamed(u"lookupString"));
    EXPECT_FALSE(action->hasConnectionNamed(u"lookupString 0"));
    // "lookupString " is 13 characters long, so substr(13) leaves the id. The name resolves in
    // capitals too.
    EXPECT_TRUE(action->hasConnectionNamed(KoString((u"LOOKUPSTRING " + size.substr(13)).c_str())));

    struct Case
    {
        double width;
        const char16_t* expected;
    };
    // 80 is the telling case: it is the excluded end of the first range and the included start of
    // the second, so it must give "Standard".
    for (const Case& c : {Case{60.0, u"Narrow"}, Case{80.0, u"Standard"}, Case{120.0, u"Wide"}}) {
        source->width = c.width;
        // The row is picked during evaluate, so it has to run after each change of the width and
        // before the output is read.
        ASSERT_EQ(action->evaluate(nullptr), Tarn::eOk);
        KoDbEvalVariant value;
        ASSERT_EQ(action->getConnectionValue(KoString(size.c_str()), value), Tarn::eOk);
        ASSERT_EQ(value.type(), KoDbEvalVariant::kText);
        EXPECT_EQ(std::u16string(value.text()), c.expected);
    }
}

TEST(LookupAction, TiedColumnsRefuseATieAndLeaveWithTheirParameter)
{
    KoDbEvalGraph graph;
    auto* action = new KoDbBlockLookupAction;
    auto* source = new WidthSource;
    auto* parameter = new KoDbBlockLookupParameter;
    std::uint32_t actionId = 0;
    std::uint32_t sourceId = 0;
    std::uint32_t parameterId = 0;
    ASSERT_EQ(graph.addNode(action, actionId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(source, sourceId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(parameter, parameterId), Tarn::eOk);
    // Untied, a column cannot be untied; a column whose node lacks its connection or its type cannot be tied.
    EXPECT_EQ(action->disconnectFrom(KoString(), sourceId, u"Width"), Tarn::eKeyNotFound);
    // The source answers kReal for "Width" while the column claims kText. In a graph that mismatch
    // refuses the table, whereas an action outside a graph accepts descriptors whose nodes it
    // cannot look up.
    Table wrong;
    wrong.column(sourceId, u"Width", KoDbEvalVariant::kText, false);
    wrong.column(parameterId, u"lookupString", KoDbEvalVariant::kText, true);
    wrong.row(u"1", u"S");
    EXPECT_EQ(action->setLookupTable(wrong.cells, wrong.columns), Tarn::eInvalidInput);
    EXPECT_FALSE(action->connectionAllowed(KoString(), sourceId, u"Width"));

    Table table = doorSizes(sourceId, parameterId);
    ASSERT_EQ(action->setLookupTable(table.cells, table.columns), Tarn::eOk);
    // setLookupTable has already tied this column, so a second tie to the same connection is
    // refused.
    EXPECT_EQ(action->connectTo(KoString(), sourceId, u"Width"), Tarn::eInvalidInput);
    EXPECT_FALSE(action->connectionAllowed(KoString(), sourceId, u"Width"));
    // The two bits that this mask picks are clear while the columns are tied, and both are set
    // once the table is gone, as checked further down.
    EXPECT_EQ(action->alertState() & 0xA, 0u);

    // The width leaves: its column goes and the sizes stay, one a row.
    ASSERT_EQ(graph.removeNode(sourceId), Tarn::eOk);
    EXPECT_EQ(action->numberOfInputColumns(), 0u);
    EXPECT_EQ(action->numberOfRows(), 3u);
    KoArray<KoDbEvalVariant> cells;
    KoArray<KoDbLookupColumnDesc*> columns;
    ASSERT_EQ(action->getLookupTable(cells, columns), Tarn::eOk);
    // Of the six cells the three outputs remain, so "Wide" has moved from index 5 to index 2.
    ASSERT_EQ(cells.length(), 3);
    EXPECT_EQ(std::u16string(cells[2].text()), u"Wide");
    for (int i = 0; i < columns.length(); ++i)
        delete columns[i];
    // The last column takes the table with it.
    ASSERT_EQ(graph.removeNode(parameterId), Tarn::eOk);
    EXPECT_EQ(action->numberOfRows(), 0u);
    EXPECT_EQ(action->numberOfOutputColumns(), 0u);
    EXPECT_EQ(action->alertState() & 0xA, 0xAu);
    KoArray<KoString> names;
    ASSERT_EQ(action->getConnectionNames(names), Tarn::eOk);
    EXPECT_TRUE(names.isEmpty());
    // A removed node is no longer the graph's, so the test deletes both; the action is still in
    // the graph and must not be deleted here.
    delete source;
    delete parameter;
}

struct ChainDeleter
{
    // Releases the whole chain from its head, which a plain delete of the first buffer would not
    // do.
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};

TEST(LookupAction, BothFormatsKeepTheTableAndRefuseAnIncompleteOne)
{
    KoDbDatabase database(false, true);
    KoDbBlockLookupAction written;
    Table table = doorSizes(3, 4);
    ASSERT_EQ(written.setLookupTable(table.cells, table.columns), Tarn::eOk);

    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    // Reading goes on from the filer's current position, so it is taken back to the start of what
    // was written.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockLookupAction binary;
    ASSERT_EQ(binary.zsfInFields(&filer), Tarn::eOk);
    KoArray<KoDbEvalVariant> cells;
    KoArray<KoDbLookupColumnDesc*> columns;
    ASSERT_EQ(binary.getLookupTable(cells, columns), Tarn::eOk);
    ASSERT_EQ(cells.length(), 6);
    EXPECT_EQ(std::u16string(cells[5].text()), u"Wide");
    ASSERT_EQ(columns.length(), 2);
    EXPECT_TRUE(columns[1]->isOutputColumn());
    EXPECT_EQ(columns[0]->propertyType(), KoDbEvalVariant::kReal);
    for (int i = 0; i < columns.length(); ++i)
        delete columns[i];

    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> chain(out.getResBufChain());
    {
        // The reader is given the chain from its second buffer on, while the unique_ptr keeps the
        // head and with it the ownership. This reader's scope ends before the chain is cut below.
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBlockLookupAction exchange;
        ASSERT_EQ(exchange.ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(exchange.numberOfRows(), 3u);
        EXPECT_EQ(exchange.numberOfOutputColumns(), 1u);
    }
    // Counts without the cells and descriptions they announce are refused.
    resbuf* at = chain.get();
    // Stops one buffer before the first 301, because unlinking from a singly linked chain needs
    // the predecessor. The part taken out runs from that 301 up to, but not including, the next
    // 280; the walk relies on a 301 being there.
    while (at->rbnext && at->rbnext->restype != 301)
        at = at->rbnext;
    resbuf* cut = at->rbnext;
    resbuf* last = cut;
    while (last->rbnext && last->rbnext->restype != 280)
        last = last->rbnext;
    // The cut part must be closed off with a null link before it is released; otherwise the
    // release would run on into the tail, which the chain still owns.
    at->rbnext = last->rbnext;
    last->rbnext = nullptr;
    koutRelRb(cut);
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockLookupAction incomplete;
    EXPECT_EQ(incomplete.ztxInFields(&in), Tarn::eMissingZtxField);
}

TEST(LookupAction, ABinaryCountBeyondTheDataEndsTheRead)
{
    KoDbDatabase database(false, true);
    KoDbBlockLookupAction written;
    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    // The qualified call writes the base class's fields alone, so the two numbers that follow
    // stand where the lookup action reads its counts. Multiplied in 32 bits, 0xFFFFFFFF by
    // 0xFFFFFFFF wraps round to 1, so a check on such a product would let these counts through.
    ASSERT_EQ(written.KoDbBlockAction::zsfOutFields(&filer), Tarn::eOk);
    (void)filer.writeUInt32(0xFFFFFFFFu);
    (void)filer.writeUInt32(0xFFFFFFFFu);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockLookupAction read;
    EXPECT_EQ(read.zsfInFields(&filer), Tarn::eOutOfRange);

    // These counts do not overflow: 100000 by 1000 is 100000000 cells, but none follow in the
    // data. Any failure will do here, as long as the action is left without rows.
    KoDbMemoryZsfFiler small(&database);
    small.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(written.KoDbBlockAction::zsfOutFields(&small), Tarn::eOk);
    (void)small.writeUInt32(100000u);
    (void)small.writeUInt32(1000u);
    ASSERT_EQ(small.seek(0, 0), Tarn::eOk);
    KoDbBlockLookupAction readSmall;
    EXPECT_NE(readSmall.zsfInFields(&small), Tarn::eOk);
    EXPECT_EQ(readSmall.numberOfRows(), 0u);
}

} // namespace
