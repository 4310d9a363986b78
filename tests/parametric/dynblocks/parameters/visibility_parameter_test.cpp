/*
 * Checks a block visibility parameter from its empty start, through choosing a state, to filing.
 * States go in through addState and are picked by index or by a property value that text wraps;
 * the picked index then decides whether evaluation in a graph succeeds. The filing test writes one
 * parameter and reads it back through a binary filer, a resbuf chain and instance data.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

KoDbEvalVariant text(const char16_t* value)
{
    KoDbEvalVariant result;
    result = value;
    return result;
}

// Passes one null id as the entity list and no elements, so the stored state ends up empty. A
// failed ASSERT_EQ returns from this helper, not from the test that called it.
void addState(KoDbBlockVisibilityParameter& parameter, std::int32_t index, const char16_t* name)
{
    KoDbObjectIdArray entities;
    KoDbObjectIdArray elements;
    entities.append(KoDbObjectId::kNull);
    ASSERT_EQ(parameter.setVisibilityState(index, name, entities, elements), Tarn::eOk);
}

TEST(VisibilityParameter, ANewParameterHasNoCurrentState)
{
    KoDbBlockVisibilityParameter parameter;
    // -1 stands for no current state; the two queries below then fail with eInvalidInput instead
    // of giving an empty result.
    EXPECT_EQ(parameter.currentVisibilityState(), -1);
    KoDbObjectIdArray visible;
    EXPECT_EQ(parameter.listVisibleEntities(visible), Tarn::eInvalidInput);
    KoDbEvalVariant value;
    EXPECT_EQ(parameter.getPropertyValue(parameter.visibilityName(), value), Tarn::eInvalidInput);
    parameter.auditAlertState();
    EXPECT_NE(parameter.alertState() & 0x10, 0u);
}

TEST(VisibilityParameter, StatesAreAppendedAndChosenByTheirLastName)
{
    KoDbBlockVisibilityParameter parameter;
    addState(parameter, 0, u"Open");
    // Index 5 lies past the end of a list of one, so the state is appended at index 1. Names that
    // differ in case alone stay two separate states.
    addState(parameter, 5, u"OPEN");
    ASSERT_EQ(parameter.numberOfVisibilityStates(), 2);
    KoString name;
    KoDbObjectIdArray entities;
    KoDbObjectIdArray elements;
    ASSERT_EQ(parameter.visibilityState(1, name, entities, elements), Tarn::eOk);
    EXPECT_EQ(name, KoString(u"OPEN"));
    EXPECT_EQ(entities.length(), 0); // the null id was left out
    EXPECT_EQ(parameter.setVisibilityState(-1, u"x", entities, elements), Tarn::eInvalidInput);

    // The name is matched without regard to case and the last match wins: "open" fits both index 0
    // and index 1, and 1 is chosen.
    ASSERT_EQ(parameter.setPropertyValue(parameter.visibilityName(), text(u"open")), Tarn::eOk);
    EXPECT_EQ(parameter.currentVisibilityState(), 1);
    // An unknown name still returns eOk and leaves the current index as it was, so the status does
    // not tell whether a state was found.
    ASSERT_EQ(parameter.setPropertyValue(parameter.visibilityName(), text(u"Closed")), Tarn::eOk);
    EXPECT_EQ(parameter.currentVisibilityState(), 1);
    EXPECT_EQ(parameter.setCurrentVisibilityState(-2), Tarn::eInvalidInput);
    // The index is not held against the number of states: 7 is stored although there are two.
    ASSERT_EQ(parameter.setCurrentVisibilityState(7), Tarn::eOk);
    EXPECT_EQ(parameter.currentVisibilityState(), 7);

    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    parameter.getPropertyDescription(descriptors);
    ASSERT_EQ(descriptors.length(), 1);
    EXPECT_EQ(descriptors[0].allowedValues.length(), 2);
}

TEST(VisibilityParameter, EvaluationNeedsACurrentStateAndMarksTheOtherElements)
{
    KoDbEvalGraph graph;
    auto* parameter = new KoDbBlockVisibilityParameter;
    auto* other = new KoDbBlockVisibilityParameter;
    std::uint32_t id = 0;
    std::uint32_t otherId = 0;
    ASSERT_EQ(graph.addNode(parameter, id), Tarn::eOk);
    ASSERT_EQ(graph.addNode(other, otherId), Tarn::eOk);
    ASSERT_EQ(other->setVisibilityName(u"Second"), Tarn::eOk);
    KoDbEvalContext context;
    EXPECT_EQ(parameter->evaluate(&context), Tarn::eInvalidInput);
    addState(*parameter, 0, u"Only");
    ASSERT_EQ(parameter->setCurrentVisibilityState(0), Tarn::eOk);
    kodbSetEvalMode(context, 1);
    ASSERT_EQ(parameter->evaluate(&context), Tarn::eOk);
    // The chosen state lists no elements, so the other parameter in the graph falls outside the
    // current set.
    EXPECT_FALSE(other->isMemberOfCurrentVisibilitySet());
}

TEST(VisibilityParameterFiling, BothFormatsKeepTheStatesAndTheCurrentOne)
{
    KoDbBlockVisibilityParameter written;
    addState(written, 0, u"Open");
    addState(written, 1, u"Closed");
    ASSERT_EQ(written.setCurrentVisibilityState(1), Tarn::eOk);
    written.setInitiaized(true);
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written.zsfOutFields(&binary), Tarn::eOk);
    // The same filer is written and then read, so it must go back to the start first.
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockVisibilityParameter fromBinary;
    ASSERT_EQ(fromBinary.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(fromBinary.numberOfVisibilityStates(), 2);
    EXPECT_EQ(fromBinary.currentVisibilityState(), 1);
    EXPECT_TRUE(fromBinary.isInitialized());

    // Each pass puts flagCode in place of the 281 that stands right before a 301. 281 leaves the
    // chain as written, 291 is read as well, and 90 breaks the sequence. The chain is altered in
    // place, so each pass writes a new one.
    for (const std::int16_t flagCode : {281, 291, 90}) {
        SCOPED_TRACE(flagCode);
        BagOutFiler out;
        ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
        const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(), [](resbuf* c) { koutRelRb(c); });
        for (resbuf* item = chain.get(); item; item = item->rbnext)
            if (item->restype == 281 && item->rbnext && item->rbnext->restype == 301)
                item->restype = flagCode;
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBlockVisibilityParameter fromExchange;
        const Tarn::ErrorStatus status = fromExchange.ztxInFields(&in);
        EXPECT_EQ(status, flagCode == 90 ? Tarn::eBadZtxSequence : Tarn::eOk);
        if (status == Tarn::eOk) {
            EXPECT_EQ(fromExchange.numberOfVisibilityStates(), 2);
            EXPECT_TRUE(fromExchange.isInitialized());
        }
    }

    resbuf* raw = nullptr;
    ASSERT_EQ(written.saveInstanceData(raw), Tarn::eOk);
    const std::unique_ptr<resbuf, void (*)(resbuf*)> data(raw, [](resbuf* c) { koutRelRb(c); });
    const resbuf* at = data.get();
    // Moved to 0 first, so that the 1 found afterwards can come from nothing but the instance
    // data.
    ASSERT_EQ(fromBinary.setCurrentVisibilityState(0), Tarn::eOk);
    ASSERT_EQ(fromBinary.loadInstanceData(at, true), Tarn::eOk);
    EXPECT_EQ(fromBinary.currentVisibilityState(), 1);
}

} // namespace
