#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

KoArray<double> values(std::initializer_list<double> list)
{
    KoArray<double> result;
    for (const double value : list)
        result.append(value);
    return result;
}

std::unique_ptr<KoDbBlockLinearParameter> linear(double length)
{
    auto parameter = std::make_unique<KoDbBlockLinearParameter>();
    EXPECT_EQ(parameter->setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->setDefinitionEndPoint({length, 0, 0}), Tarn::eOk);
    return parameter;
}

TEST(LinearParameter, DraggedEndsSnapToTheValueList)
{
    auto parameter = linear(4);
    KoDbBlockParamValueSet set;
    set.setValueList(values({2, 4, 6}));
    ASSERT_EQ(parameter->setValueSet(set), Tarn::eOk);
    ASSERT_EQ(parameter->setUpdatedEndPoint({4.9, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(4, 0, 0));
    ASSERT_EQ(parameter->setUpdatedEndPoint({5.1, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(6, 0, 0));

    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    auto three = linear(3);
    set.setValueList(values({2, 4}));
    ASSERT_EQ(three->setValueSet(set), Tarn::eOk);
    three->getPropertyDescription(descriptors);
    ASSERT_EQ(descriptors.length(), 2); // the distance, then the origin
    ASSERT_EQ(descriptors[0].allowedValues.length(), 3);
    EXPECT_EQ(descriptors[0].allowedValues[1].real(), 3.0);
    EXPECT_EQ(descriptors[0].connectionName, KoString(u"UpdatedDistance"));
    EXPECT_EQ(descriptors[0].unitsType, KoDbBlkParamPropertyDescriptor::kDistance);
}

TEST(LinearParameter, AMiddleBaseMovesBothEnds)
{
    auto parameter = linear(10);
    ASSERT_EQ(parameter->setBaseLocation(KoDbBlock2PtParameter::kBaseLocationMiddle), Tarn::eOk);
    ASSERT_EQ(parameter->setUpdatedEndPoint({12, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->updatedBasePoint(), KoGePoint3d(-2, 0, 0));
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(12, 0, 0));
}

TEST(LinearParameter, PointsBehindTheBaseAreIgnoredBeyondATinyMargin)
{
    auto parameter = linear(10);
    ASSERT_EQ(parameter->setUpdatedEndPoint({-1e-11, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(0, 0, 0));
    ASSERT_EQ(parameter->setUpdatedEndPoint({5, 0, 0}), Tarn::eOk);
    ASSERT_EQ(parameter->setUpdatedEndPoint({-1e-9, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(5, 0, 0));
}

TEST(LinearParameter, TheDistancePropertyGoesThroughTheReferenceScale)
{
    auto parameter = linear(4);
    const KoString name = parameter->distanceName();
    EXPECT_FALSE(name.isEmpty());
    const KoGeMatrix3d twice = KoGeMatrix3d::scaling(2.0);
    ASSERT_EQ(parameter->setPropertyValue(name, twice, KoDbEvalVariant(10.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(parameter->updatedDistance(), 5.0);
    KoDbEvalVariant value;
    ASSERT_EQ(parameter->getPropertyValue(name, twice, value), Tarn::eOk);
    EXPECT_DOUBLE_EQ(value.real(), 8.0);
    EXPECT_EQ(parameter->setPropertyValue(name, KoDbEvalVariant(KoGePoint3d())), Tarn::eInvalidInput);
    EXPECT_EQ(parameter->setPropertyValue(name, KoGeMatrix3d::scaling(0.0), KoDbEvalVariant(1.0)), Tarn::eInvalidInput);

    // Where the updated points meet, the definition gives the direction.
    KoDbBlockLinearParameter upright;
    ASSERT_EQ(upright.setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(upright.setDefinitionEndPoint({0, 4, 0}), Tarn::eOk);
    ASSERT_EQ(upright.setUpdatedEndPoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(upright.setUpdatedDistance(3), Tarn::eOk);
    EXPECT_EQ(upright.updatedEndPoint(), KoGePoint3d(0, 3, 0));
}

TEST(LinearParameter, GripsNeedAGraphAndOnlyTheTwoEnds)
{
    auto parameter = linear(4);
    std::uint32_t id = 0;
    EXPECT_EQ(parameter->addGrip(KoDbBlockParameter::kBaseXEndY, id), Tarn::eInvalidInput);
    EXPECT_EQ(parameter->addGrip(KoDbBlockParameter::kBase, id), Tarn::eNullNodeId);
    EXPECT_EQ(parameter->setNumberOfGrips(4), Tarn::eInvalidInput);
    KoDbBlockLinearGrip* grip = nullptr;
    EXPECT_EQ(parameter->getAssociatedLinearGrip(KoDbBlockParameter::kEndXBaseY, &grip, KoDb::kForRead),
              Tarn::eInvalidInput);
    EXPECT_FALSE(kodbIsABlockLinearParameter(nullptr));
    EXPECT_TRUE(kodbIsABlockLinearParameter(parameter.get()));
    KoString name;
    EXPECT_EQ(kodbGetBLPDistanceName(parameter.get(), name), Tarn::eOk);
}

struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};
using Chain = std::unique_ptr<resbuf, ChainDeleter>;

TEST(LinearParameterFiling, BothFormatsKeepLabelsOffsetAndValueSet)
{
    auto written = linear(4);
    ASSERT_EQ(written->setDistanceName(u"Width"), Tarn::eOk);
    ASSERT_EQ(written->setDistanceDescription(u"Door width"), Tarn::eOk);
    ASSERT_EQ(written->setOffset(1.5), Tarn::eOk);
    KoDbBlockParamValueSet set;
    set.setIncrement(0.5);
    set.setMaximum(8);
    ASSERT_EQ(written->setValueSet(set), Tarn::eOk);
    KoDbDatabase database(false, true);

    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written->zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockLinearParameter fromBinary;
    ASSERT_EQ(fromBinary.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(fromBinary.distanceName(), KoString(u"Width"));
    EXPECT_EQ(fromBinary.offset(), 1.5);
    EXPECT_EQ(fromBinary.valueSet().increment(), 0.5);
    EXPECT_EQ(fromBinary.definitionEndPoint(), KoGePoint3d(4, 0, 0));

    for (const bool dropOffset : {false, true}) {
        SCOPED_TRACE(dropOffset);
        BagOutFiler out;
        ASSERT_EQ(written->ztxOutFields(&out), Tarn::eOk);
        Chain chain(out.getResBufChain());
        if (dropOffset)
            for (resbuf* item = chain.get(); item; item = item->rbnext)
                if (item->restype == 140)
                    item->restype = 1040; // a group of no class here ends the record
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBlockLinearParameter fromExchange;
        const Tarn::ErrorStatus status = fromExchange.ztxInFields(&in);
        if (dropOffset) {
            EXPECT_EQ(status, Tarn::eMissingZtxField);
            continue;
        }
        ASSERT_EQ(status, Tarn::eOk);
        EXPECT_EQ(fromExchange.distanceDescription(), KoString(u"Door width"));
        EXPECT_EQ(fromExchange.valueSet().maximum(), 8.0);
    }
}

} // namespace

namespace {

TEST(LinearParameter, ItsGripsDriveItsEndsAndPointAlongItsLine)
{
    KoDbEvalGraph graph;
    auto* parameter = new KoDbBlockLinearParameter;
    std::uint32_t id = 0;
    ASSERT_EQ(graph.addNode(parameter, id), Tarn::eOk);
    ASSERT_EQ(parameter->setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(parameter->setDefinitionEndPoint({10, 0, 0}), Tarn::eOk);
    ASSERT_EQ(parameter->setNumberOfGrips(2), Tarn::eOk);
    std::int32_t count = 0;
    ASSERT_EQ(parameter->getNumberOfGrips(count), Tarn::eOk);
    EXPECT_EQ(count, 2);
    std::uint32_t again = 0;
    EXPECT_EQ(parameter->addGrip(KoDbBlockParameter::kBase, again), Tarn::eGraphNodeAlreadyExists);
    KoDbBlockLinearGrip* grip = nullptr;
    ASSERT_EQ(parameter->getAssociatedLinearGrip(KoDbBlockParameter::kBase, &grip, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(grip->orientation(), KoGeVector3d(-10, 0, 0));
    KoDbBlockParameter::ParameterComponent component{};
    ASSERT_EQ(parameter->getComponentForGrip(grip->nodeId(), component), Tarn::eOk);
    EXPECT_EQ(component, KoDbBlockParameter::kBase);
    // A second node may not feed what a grip feeds.
    EXPECT_EQ(parameter->connectTo(u"UpdatedBaseX", grip->nodeId(), u"DisplacementX"), Tarn::eIllegalReplacement);
    ASSERT_EQ(parameter->setNumberOfGrips(0), Tarn::eOk);
    ASSERT_EQ(parameter->getNumberOfGrips(count), Tarn::eOk);
    EXPECT_EQ(count, 0);
}

} // namespace

namespace {

TEST(LinearParameter, ADefinitionInADrawingMakesItsGripsOutsideTheEditor)
{
    KoDbDatabase database(false, true);
    auto* graph = new KoDbEvalGraph;
    ASSERT_EQ(database.addKoDbObject(graph), Tarn::eOk);
    auto* parameter = new KoDbBlockLinearParameter;
    std::uint32_t id = 0;
    ASSERT_EQ(graph->addNode(parameter, id), Tarn::eOk);
    ASSERT_EQ(graph->close(), Tarn::eOk);
    ASSERT_EQ(parameter->setDefinitionEndPoint({10, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->setNumberOfGrips(2), Tarn::eOk);
    std::int32_t count = 0;
    ASSERT_EQ(parameter->getNumberOfGrips(count), Tarn::eOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(parameter->close(), Tarn::eOk);
}

} // namespace

namespace {

// A parameter's edits need the reference's history where an action that scales, rotates, flips or copies shares an
// entity with another action: with one that the parameter drives, or with any other of the graph.
TEST(LinearParameter, HistoryIsNeededWhereASpecialActionSharesAnEntityWithAnother)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing(true, true);
    KoDbObjectId lines[2];
    for (KoDbObjectId& line : lines)
        line = kodb::test::appendToBlock(drawing.currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    enum Kind { kMove, kScale };
    struct Action
    {
        Kind kind;
        bool driven;
        std::vector<int> selected;
    };
    struct Case
    {
        std::vector<Action> actions;
        bool needed;
    };
    const Case cases[] = {
        {{{kMove, true, {0, 1}}}, false},
        {{{kScale, true, {0}}}, false},
        {{{kMove, true, {0}}, {kScale, true, {1}}}, false},
        {{{kMove, true, {0, 1}}, {kScale, true, {1}}}, true},
        {{{kScale, true, {1}}, {kMove, true, {1}}}, true},
        {{{kScale, true, {0}}, {kScale, true, {0, 1}}}, true},
        {{{kScale, true, {0}}, {kMove, false, {0}}}, true},
        {{{kScale, true, {0}}, {kMove, false, {1}}}, false},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        KoDbEvalGraph graph;
        auto* parameter = new KoDbBlockLinearParameter;
        std::uint32_t parameterId = 0;
        ASSERT_EQ(graph.addNode(parameter, parameterId), Tarn::eOk);
        for (const Action& made : cases[c].actions) {
            KoDbBlockAction* action = nullptr;
            if (made.kind == kMove)
                action = new KoDbBlockMoveAction;
            else
                action = new KoDbBlockScaleAction;
            std::uint32_t actionId = 0;
            ASSERT_EQ(graph.addNode(action, actionId), Tarn::eOk);
            KoDbObjectIdArray selection;
            for (const int line : made.selected)
                selection.append(lines[line]);
            ASSERT_EQ(action->setSelectionSet(selection), Tarn::eOk);
            if (made.driven) {
                ASSERT_EQ(graph.addEdge(parameterId, actionId), Tarn::eOk);
            }
        }
        EXPECT_EQ(parameter->historyRequired(), cases[c].needed) << c;
    }
}

} // namespace
