/*
 * Exercises a lookup parameter through its property interface, its instance data and its record
 * filing. Table builds the graph a lookup works in: a parameter node tied to an action node whose
 * single column holds the given texts. The tests set a value under the label that lookupName
 * returns, read it back and ask enumInfo for the texts on offer. One test edits the saved instance
 * data before loading it, and the filing test spoils one group of a written record to see the read
 * refuse it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

KoDbEvalVariant text(const char16_t* value)
{
    KoDbEvalVariant result;
    result = value;
    return result;
}

// A lookup parameter whose column of a lookup action holds the texts given, row by row.
struct Table
{
    KoDbEvalGraph graph;
    // Both nodes are handed to the graph in the constructor; Table itself never deletes them.
    KoDbBlockLookupParameter* parameter = new KoDbBlockLookupParameter;
    KoDbBlockLookupAction* action = new KoDbBlockLookupAction;

    // The checks here are EXPECT and not ASSERT because a fatal gtest assertion returns from its
    // function in a way a constructor does not allow.
    explicit Table(std::initializer_list<const char16_t*> cells, bool invertible = false)
    {
        std::uint32_t parameterId = 0;
        std::uint32_t actionId = 0;
        // The ids come from addNode, so both nodes must join the graph before the column and the
        // parameter can refer to them.
        EXPECT_EQ(graph.addNode(parameter, parameterId), Tarn::eOk);
        EXPECT_EQ(graph.addNode(action, actionId), Tarn::eOk);
        KoDbLookupColumnDesc column;
        column.setConnectableId(parameterId);
        column.setConnectionName(u"lookupString");
        column.setPropertyType(KoDbEvalVariant::kText);
        column.setIsOutputColumn(true);
        column.setIsInvertible(invertible);
        KoArray<KoDbLookupColumnDesc*> columns;
        columns.append(&column);
        KoArray<KoDbEvalVariant> values;
        for (const char16_t* cell : cells)
            values.append(text(cell));
        EXPECT_EQ(action->setLookupTable(values, columns), Tarn::eOk);
        // This id ties the parameter to its action. It is written straight into the implementation
        // object, after the table is in place.
        static_cast<KoDbImpBlockLookupParameter*>(parameter->imp())->lookupActionNode = actionId;
    }
};

// Texts that differ only in case count as one and the first spelling wins: A, b, a, B gives A and
// b, and the unmatched text Custom follows as the third value.
TEST(LookupParameter, ItOffersTheDistinctTextsOfItsColumn)
{
    Table table({u"A", u"b", u"a", u"B"});
    KoArray<KoDbEvalVariant> values;
    ASSERT_EQ(table.parameter->enumInfo()->getValueList(values), Tarn::eOk);
    ASSERT_EQ(values.length(), 3);
    EXPECT_EQ(KoString(values[0].text()), KoString(u"A"));
    EXPECT_EQ(KoString(values[1].text()), KoString(u"b"));
    EXPECT_EQ(KoString(values[2].text()), KoString(u"Custom"));
    const KoString label = table.parameter->lookupName();
    // Setting B matches the row b, and the value read back has the table's spelling, not the
    // caller's.
    ASSERT_EQ(table.parameter->setPropertyValue(label, text(u"B")), Tarn::eOk);
    KoDbEvalVariant value;
    ASSERT_EQ(table.parameter->getPropertyValue(label, value), Tarn::eOk);
    EXPECT_EQ(KoString(value.text()), KoString(u"b"));
    // A text in no row is refused, and the value set before it stays.
    EXPECT_EQ(table.parameter->setPropertyValue(label, text(u"C")), Tarn::eInvalidInput);
    ASSERT_EQ(table.parameter->getPropertyValue(label, value), Tarn::eOk);
    EXPECT_EQ(KoString(value.text()), KoString(u"b"));

    // With an invertible column the list reports itself settable, and even the unmatched text is
    // accepted, again without regard to case.
    Table settable({u"A"}, true);
    EXPECT_TRUE(settable.parameter->enumInfo()->isSettable());
    EXPECT_EQ(settable.parameter->setPropertyValue(settable.parameter->lookupName(), text(u"custom")), Tarn::eOk);
}

// The parameter stands alone here, in no graph and with no action id, so setting and listing both
// report eNullPtr instead of an empty result.
TEST(LookupParameter, WithoutAnActionItHasNoValues)
{
    KoDbBlockLookupParameter parameter;
    EXPECT_TRUE(parameter.lookupActionName().isEmpty());
    EXPECT_EQ(parameter.setPropertyValue(parameter.lookupName(), text(u"A")), Tarn::eNullPtr);
    KoArray<KoDbEvalVariant> values;
    EXPECT_EQ(parameter.enumInfo()->getValueList(values), Tarn::eNullPtr);
}

TEST(LookupParameter, AStoredValueOutsideTheTableStaysOffered)
{
    Table table({u"A"});
    ASSERT_EQ(table.parameter->setPropertyValue(table.parameter->lookupName(), text(u"a")), Tarn::eOk);
    resbuf* raw = nullptr;
    ASSERT_EQ(table.parameter->saveInstanceData(raw), Tarn::eOk);
    // The chain is owned from here on, so an ASSERT that leaves the test early still releases it;
    // raw stays usable for walking it.
    const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(raw, [](resbuf* c) { koutRelRb(c); });
    // The stored value is one the table does not hold.
    for (resbuf* item = raw; item; item = item->rbnext) {
        // Only the last group is changed, and only if it is a text of code 1: that is where the
        // stored value sits.
        if (item->restype == 1 && item->rbnext == nullptr) {
            ASSERT_EQ(koutUpdString(u"Z", item->resval.rstring), Tarn::eOk);
        }
    }
    const resbuf* at = raw;
    // The load moves the pointer past what it reads, so null afterwards shows that the whole chain
    // was consumed.
    ASSERT_EQ(table.parameter->loadInstanceData(at, false), Tarn::eOk);
    EXPECT_EQ(at, nullptr);
    KoDbEvalVariant value;
    ASSERT_EQ(table.parameter->getPropertyValue(table.parameter->lookupName(), value), Tarn::eOk);
    EXPECT_EQ(KoString(value.text()), KoString(u"A")); // loading without applying keeps the value
    // The pointer is set back to the head because the first load ran it to the end.
    at = raw;
    ASSERT_EQ(table.parameter->loadInstanceData(at, true), Tarn::eOk);
    KoArray<KoDbEvalVariant> values;
    ASSERT_EQ(table.parameter->enumInfo()->getValueList(values), Tarn::eOk);
    EXPECT_EQ(KoString(values[values.length() - 1].text()), KoString(u"Z"));
}

// The record is read once as written and once with its 304 group recoded; the second read must
// fail with eMissingZtxField.
TEST(LookupParameterFiling, TheExchangeFormRequiresAllThreeGroups)
{
    KoDbBlockLookupParameter written;
    ASSERT_EQ(written.setLookupDescription(u"Sizes"), Tarn::eOk);
    KoDbDatabase database(false, true);
    for (const bool dropDescription : {false, true}) {
        BagOutFiler out;
        ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
        const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(), [](resbuf* c) { koutRelRb(c); });
        bool marked = false;
        for (resbuf* item = chain.get(); item; item = item->rbnext) {
            // Each 100 group sets the mark anew, so it is true only inside this class's section.
            // The marker spells LookUp with a capital U, unlike the C++ class name.
            if (item->restype == 100)
                marked = KoString(item->resval.rstring) == KoString(u"KoDbBlockLookUpParameter");
            if (dropDescription && marked && item->restype == 304)
                item->restype = 1000;
        }
        // Still true after the last group, which shows the section was found and that no other
        // section follows it.
        EXPECT_TRUE(marked);
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBlockLookupParameter read;
        EXPECT_EQ(read.ztxInFields(&in), dropDescription ? Tarn::eMissingZtxField : Tarn::eOk);
    }
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written.zsfOutFields(&binary), Tarn::eOk);
    // Writing leaves the filer at the end of the data, so it is rewound before the read.
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockLookupParameter read;
    ASSERT_EQ(read.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(read.lookupDescription(), KoString(u"Sizes"));
}

} // namespace
