#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/grips/grip_imp.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A node that offers the reals "PX" and "PY".
class PointSource : public KoDbEvalConnectable
{
public:
    bool hasConnectionNamed(const KoString& name) const override
    {
        return name.compare(u"PX") == 0 || name.compare(u"PY") == 0;
    }
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override
    {
        type = KoDbEvalVariant::kReal;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override
    {
        value = name.compare(u"PX") == 0 ? 4.0 : 5.0;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }
};

// A graph of a class of its own, whose edge lists can be made to fail as a full heap fails them.
class RefusingGraph : public KoDbEvalGraph
{
    KORX_DECLARE_MEMBERS(RefusingGraph);

public:
    bool refuse = false;
    Tarn::ErrorStatus getIncomingEdges(std::uint32_t nodeId, KoArray<KoDbEvalEdgeInfo*>& edges) const override
    {
        return refuse ? Tarn::eOutOfMemory : KoDbEvalGraph::getIncomingEdges(nodeId, edges);
    }
    Tarn::ErrorStatus getOutgoingEdges(std::uint32_t nodeId, KoArray<KoDbEvalEdgeInfo*>& edges) const override
    {
        return refuse ? Tarn::eOutOfMemory : KoDbEvalGraph::getOutgoingEdges(nodeId, edges);
    }
};

} // namespace

KORX_CONS_DEFINE_MEMBERS(RefusingGraph, KoDbEvalGraph)

namespace {

// A parameter whose graph cannot list its edges answers that failure, and is taken to need its history, rather
// than counting no grips and evaluating as though nothing fed it.
TEST(BlockGrip, AParameterWhoseEdgesCannotBeListedAnswersTheFailure)
{
    RefusingGraph::rxInit();
    korxBuildClassHierarchy();
    RefusingGraph graph;
    auto* point = new KoDbBlockPointParameter;
    std::uint32_t id = 0;
    ASSERT_EQ(graph.addNode(point, id), Tarn::eOk);
    ASSERT_EQ(point->setDefinitionPoint(KoGePoint3d(4, 5, 0)), Tarn::eOk);
    // The count of the parameter base, which reads the graph's edges, as the kinds without a count of their own do.
    std::int32_t grips = -1;
    ASSERT_EQ(point->KoDbBlockParameter::getNumberOfGrips(grips), Tarn::eOk);
    EXPECT_EQ(grips, 0);
    EXPECT_EQ(point->evaluate(nullptr), Tarn::eOk);
    EXPECT_FALSE(point->historyRequired());

    graph.refuse = true;
    grips = -1;
    EXPECT_EQ(point->KoDbBlockParameter::getNumberOfGrips(grips), Tarn::eOutOfMemory);
    EXPECT_EQ(grips, -1);
    EXPECT_EQ(point->evaluate(nullptr), Tarn::eOutOfMemory);
    EXPECT_TRUE(point->historyRequired());
    graph.refuse = false;
}

// An action whose graph cannot list the edges it leaves by keeps the selection it had, rather than taking the new
// one with the old selection's edges left in place.
TEST(BlockGrip, AnActionWhoseEdgesCannotBeListedKeepsItsSelection)
{
    RefusingGraph::rxInit();
    korxBuildClassHierarchy();
    RefusingGraph graph;
    auto* action = new KoDbBlockMoveAction;
    std::uint32_t id = 0;
    ASSERT_EQ(graph.addNode(action, id), Tarn::eOk);
    KoDbObjectIdArray one;
    (void)one.append(KoDbObjectId::kNull);
    ASSERT_EQ(action->setSelectionSet(one), Tarn::eOk);
    graph.refuse = true;
    EXPECT_EQ(action->setSelectionSet(KoDbObjectIdArray()), Tarn::eOutOfMemory);
    EXPECT_EQ(action->selectionSet().length(), 1);
    graph.refuse = false;
    EXPECT_EQ(action->setSelectionSet(KoDbObjectIdArray()), Tarn::eOk);
    EXPECT_EQ(action->selectionSet().length(), 0);
}

TEST(BlockGrip, TheLocationLivesInTheGraphWhileTheGripIsInOne)
{
    KoDbEvalGraph graph;
    auto* grip = new KoDbBlockXYGrip(u"Corner", KoGePoint3d(2, 3, 0));
    EXPECT_TRUE(grip->insertionCycling());
    EXPECT_EQ(grip->insertionCyclingWeight(), -1);
    KoDbBlockParameter* parameter = nullptr;
    EXPECT_NE(grip->getAssociatedParameter(&parameter, KoDb::kForRead), Tarn::eOk);
    std::uint32_t gripId = 0;
    std::uint32_t sourceId = 0;
    std::uint32_t pointId = 0;
    ASSERT_EQ(graph.addNode(grip, gripId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(new PointSource, sourceId), Tarn::eOk);
    auto* point = new KoDbBlockPointParameter;
    ASSERT_EQ(graph.addNode(point, pointId), Tarn::eOk);
    ASSERT_EQ(point->setDefinitionPoint(KoGePoint3d(4, 5, 0)), Tarn::eOk);
    const auto* imp = static_cast<const KoDbImpBlockGrip*>(grip->imp());
    ASSERT_NE(imp->xNode, 0u);
    ASSERT_NE(imp->yNode, 0u);
    EXPECT_EQ(kodb::dynblocks::gripExpressionPoint(grip), KoGePoint3d(2, 3, 0));

    // An XY grip takes its coordinates from an XY or a point parameter only.
    EXPECT_FALSE(grip->connectionAllowed(u"X", sourceId, u"PX"));
    EXPECT_EQ(grip->connectTo(u"X", sourceId, u"PX"), Tarn::eInvalidInput);
    EXPECT_EQ(grip->connectTo(u"X", pointId, u"PZ"), Tarn::eInvalidInput);
    EXPECT_TRUE(grip->connectionAllowed(u"X", pointId, u"UpdatedX"));
    EXPECT_EQ(grip->connectTo(u"X", pointId, u"UpdatedX"), Tarn::eOk);
    EXPECT_EQ(grip->connectTo(u"X", pointId, u"UpdatedY"), Tarn::eIllegalReplacement);
    EXPECT_FALSE(grip->connectionAllowed(u"X", pointId, u"UpdatedX"));
    KoDbBlockPointParameter* associated = nullptr;
    ASSERT_EQ(grip->getAssociatedPointParameter(&associated, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(associated, point);
    KoDbBlockXYParameter* wrong = nullptr;
    EXPECT_EQ(grip->getAssociatedXYParameter(&wrong, KoDb::kForRead), Tarn::eWrongObjectType);
    EXPECT_EQ(wrong, nullptr);

    // The displacement is the updated location less the expression point, whatever the case of the name.
    ASSERT_EQ(grip->setUpdatedLocation(KoGePoint3d(7, 7, 0)), Tarn::eOk);
    KoDbEvalVariant value;
    ASSERT_EQ(grip->getConnectionValue(u"displacementx", value), Tarn::eOk);
    EXPECT_DOUBLE_EQ(value.real(), 5.0);
    EXPECT_EQ(grip->getConnectionValue(u"Z", value), Tarn::eInvalidInput);
    KoArray<KoString> names;
    ASSERT_EQ(grip->getConnectionNames(names), Tarn::eOk);
    EXPECT_EQ(names.length(), 4);
}

TEST(BlockGrip, LeavingTheGraphKeepsBothCoordinates)
{
    KoDbEvalGraph graph;
    auto* grip = new KoDbBlockLinearGrip(u"End", KoGePoint3d(6, -1, 0));
    std::uint32_t gripId = 0;
    ASSERT_EQ(graph.addNode(grip, gripId), Tarn::eOk);
    auto* imp = static_cast<KoDbImpBlockGrip*>(grip->imp());
    ASSERT_NE(imp->xNode, 0u);
    grip->removedFromGraph(&graph);
    EXPECT_EQ(imp->xNode, 0u);
    EXPECT_EQ(imp->storedLocation, KoGePoint3d(6, -1, 0));
    grip->addedToGraph(&graph);
    EXPECT_NE(imp->xNode, 0u);
    EXPECT_EQ(kodb::dynblocks::gripExpressionPoint(grip), KoGePoint3d(6, -1, 0));
}

struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};

TEST(BlockGrip, BothFormatsKeepTheNodesDisplayLocationAndCycling)
{
    KoDbDatabase database(false, true);
    KoDbBlockRotationGrip written(u"Turn", KoGePoint3d(1, 2, 0));
    ASSERT_EQ(written.setDisplayLocation(KoGePoint3d(3, 4, 0)), Tarn::eOk);
    ASSERT_EQ(written.setInsertionCycling(true), Tarn::eOk);
    ASSERT_EQ(written.setInsertionCyclingWeight(7), Tarn::eOk);

    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockRotationGrip binary;
    ASSERT_EQ(binary.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(binary.displayLocation(), KoGePoint3d(3, 4, 0));
    EXPECT_TRUE(binary.insertionCycling());
    EXPECT_EQ(binary.insertionCyclingWeight(), 7);

    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> chain(out.getResBufChain());
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockRotationGrip exchange;
    ASSERT_EQ(exchange.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(exchange.displayLocation(), KoGePoint3d(3, 4, 0));
    EXPECT_TRUE(exchange.insertionCycling());
    EXPECT_EQ(exchange.insertionCyclingWeight(), 7);
}

TEST(BlockGrip, ARecordOfARelease58DrawingHasNoCyclingNorWeight)
{
    // Such a record holds the element's name only, then the two nodes and the display location.
    KoDbDatabase database(false, true);
    KoDbBlockXYGrip source(u"Old", KoGePoint3d(0, 0, 0));
    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsf2007, static_cast<KoDb::MaintenanceReleaseVersion>(58));
    ASSERT_EQ(source.KoDbEvalExpr::zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.writeString(KoString(u"Old")), Tarn::eOk);
    ASSERT_EQ(filer.writeUInt32(11), Tarn::eOk);
    ASSERT_EQ(filer.writeUInt32(12), Tarn::eOk);
    ASSERT_EQ(filer.writePoint3d(KoGePoint3d(5, 6, 0)), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);

    KoDbBlockXYGrip read;
    ASSERT_EQ(read.setInsertionCycling(false), Tarn::eOk);
    ASSERT_EQ(read.setInsertionCyclingWeight(3), Tarn::eOk);
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.name(), KoString(u"Old"));
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(5, 6, 0));
    EXPECT_TRUE(read.insertionCycling());
    EXPECT_EQ(read.insertionCyclingWeight(), 0);
    const auto* imp = static_cast<const KoDbImpBlockGrip*>(read.imp());
    EXPECT_EQ(imp->xNode, 11u);
    EXPECT_EQ(imp->yNode, 12u);
}

TEST(BlockGrip, FlipAndAlignmentGripsKeepTheirStatesAsInstanceData)
{
    KoDbBlockFlipGrip flip;
    EXPECT_TRUE(flip.hasInstanceData());
    static_cast<KoDbImpBlockFlipGrip*>(flip.imp())->instanceFlip = 1;
    ASSERT_EQ(flip.setFlipState(1), Tarn::eOk);
    resbuf* chain = nullptr;
    ASSERT_EQ(flip.saveInstanceData(chain), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> owned(chain);
    KoDbBlockFlipGrip read;
    const resbuf* at = chain;
    ASSERT_EQ(read.loadInstanceData(at, true), Tarn::eOk);
    EXPECT_EQ(static_cast<KoDbImpBlockFlipGrip*>(read.imp())->instanceFlip, 1u);
    EXPECT_EQ(read.updatedFlipState(), 1u);

    KoDbBlockXYGrip plain;
    EXPECT_FALSE(plain.hasInstanceData());
    KoDbBlockAlignmentGrip alignment;
    EXPECT_TRUE(alignment.hasInstanceData());
}

} // namespace

namespace {

TEST(BlockFlipGrip, CyclingTurnsTheUpdatedStateOverAndRefusesAnUnknownState)
{
    KoDbBlockFlipGrip grip;
    EXPECT_EQ(grip.cycleFlipState(), Tarn::eOk);
    EXPECT_EQ(grip.updatedFlipState(), 1u);
    ASSERT_EQ(grip.setFlipState(1), Tarn::eOk);
    EXPECT_EQ(grip.cycleFlipState(), Tarn::eOk);
    EXPECT_EQ(grip.updatedFlipState(), 0u);
    static_cast<KoDbImpBlockFlipGrip*>(grip.imp())->flipState = 2;
    EXPECT_EQ(grip.cycleFlipState(), Tarn::eInvalidKey);
    EXPECT_EQ(grip.updatedFlipState(), 0u);
}

TEST(BlockGrip, AnXYGripKeepsTheDragRelativeToItsExpressions)
{
    KoDbEvalGraph graph;
    auto* grip = new KoDbBlockXYGrip(u"Corner", KoGePoint3d(2, 3, 0));
    std::uint32_t gripId = 0;
    ASSERT_EQ(graph.addNode(grip, gripId), Tarn::eOk);
    // Without a parameter the offset is the display location itself.
    const KoGePoint3d at = grip->location();
    ASSERT_EQ(grip->setUpdatedLocation(at + KoGeVector3d(1, -1, 0)), Tarn::eOk);
    ASSERT_EQ(grip->evaluate(nullptr), Tarn::eOk);
    EXPECT_EQ(grip->updatedLocation(), KoGePoint3d(3, 2, 0));
    // The end of the evaluation gives the offset back: the grip wants to be where it was dragged to.
    grip->graphEvalEnd(true);
    EXPECT_EQ(grip->updatedLocation(), at + KoGeVector3d(1, -1, 0));
    // A second end without an evaluation changes nothing.
    grip->graphEvalEnd(true);
    EXPECT_EQ(grip->updatedLocation(), at + KoGeVector3d(1, -1, 0));
}

} // namespace

namespace {

TEST(BlockFlipGrip, ItsParameterGivesItAGripWhoseStateLivesInAFlipExpression)
{
    KoDbEvalGraph graph;
    auto* parameter = new KoDbBlockFlipParameter;
    std::uint32_t id = 0;
    ASSERT_EQ(graph.addNode(parameter, id), Tarn::eOk);
    ASSERT_EQ(parameter->setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(parameter->setDefinitionEndPoint({0, 20, 0}), Tarn::eOk);
    ASSERT_EQ(parameter->setNumberOfGrips(1), Tarn::eOk);
    KoDbBlockFlipGrip* grip = nullptr;
    ASSERT_EQ(parameter->getAssociatedFlipGrip(&grip, KoDb::kForWrite), Tarn::eOk);
    KoDbBlockFlipParameter* associated = nullptr;
    ASSERT_EQ(grip->getAssociatedFlipParameter(&associated, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(associated, parameter);

    KoArray<KoString> names;
    ASSERT_EQ(grip->getConnectionNames(names), Tarn::eOk);
    const char16_t* expected[] = {u"Flip", u"UpdatedFlip", u"X", u"Y", u"DisplacementX", u"DisplacementY"};
    ASSERT_EQ(names.length(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(names[i], KoString(expected[i])) << i;
    KoDbEvalVariant::Type type = KoDbEvalVariant::kNone;
    ASSERT_EQ(grip->getConnectionType(u"updatedflip", type), Tarn::eOk);
    EXPECT_EQ(type, KoDbEvalVariant::kInt16);

    // In the graph the state is the flip expression's; out of it the stored state takes it back.
    auto* imp = static_cast<KoDbImpBlockFlipGrip*>(grip->imp());
    ASSERT_NE(imp->flipNode, 0u);
    ASSERT_EQ(grip->setFlipState(1), Tarn::eOk);
    EXPECT_EQ(imp->flipState, 0u);
    KoDbEvalVariant value;
    ASSERT_EQ(grip->getConnectionValue(u"Flip", value), Tarn::eOk);
    EXPECT_EQ(value.int16(), 1);
    grip->removedFromGraph(&graph);
    EXPECT_EQ(imp->flipNode, 0u);
    EXPECT_EQ(imp->flipState, 1u);
    EXPECT_EQ(grip->flipState(), 1u);
}

TEST(BlockFlipGrip, ItsOffsetFollowsTheFlipStateAndTheInstanceValue)
{
    KoDbEvalGraph graph;
    auto* parameter = new KoDbBlockFlipParameter;
    std::uint32_t id = 0;
    ASSERT_EQ(graph.addNode(parameter, id), Tarn::eOk);
    ASSERT_EQ(parameter->setDefinitionEndPoint({0, 20, 0}), Tarn::eOk);
    ASSERT_EQ(parameter->setNumberOfGrips(1), Tarn::eOk);
    KoDbBlockFlipGrip* grip = nullptr;
    ASSERT_EQ(parameter->getAssociatedFlipGrip(&grip, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(grip->setDisplayLocation({3, 5, 0}), Tarn::eOk);
    EXPECT_EQ(grip->gripOffset(), KoGeVector3d(3, 5, 0));
    // Flipped, the offset is mirrored in the flip line (the y axis).
    ASSERT_EQ(grip->setFlipState(1), Tarn::eOk);
    EXPECT_TRUE(grip->gripOffset().isEqualTo(KoGeVector3d(-3, 5, 0)));
    static_cast<KoDbImpBlockFlipGrip*>(grip->imp())->instanceFlip = 1;
    EXPECT_TRUE(grip->gripOffset().isEqualTo(KoGeVector3d(3, -5, 0)));
}

// Each kind files its own part after the grip's: its marker, the orientation of the oriented kinds and the flip
// expression of the flip grip.
TEST(BlockGrip, TheKindsFileTheirOrientationAndFlipExpressionInBothFormats)
{
    KoDbDatabase database(false, true);
    KoDbBlockFlipGrip written(u"Hand", KoGePoint3d(1, 2, 0));
    EXPECT_EQ(written.orientation(), KoGeVector3d(1, 0, 0));
    ASSERT_EQ(written.setOrientation({0, -1, 0}), Tarn::eOk);
    static_cast<KoDbImpBlockFlipGrip*>(written.imp())->flipNode = 9;

    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockFlipGrip binary;
    ASSERT_EQ(binary.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(binary.orientation(), KoGeVector3d(0, -1, 0));
    EXPECT_EQ(static_cast<KoDbImpBlockFlipGrip*>(binary.imp())->flipNode, 9u);

    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> chain(out.getResBufChain());
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockFlipGrip exchange;
    ASSERT_EQ(exchange.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(exchange.orientation(), KoGeVector3d(0, -1, 0));
    EXPECT_EQ(static_cast<KoDbImpBlockFlipGrip*>(exchange.imp())->flipNode, 9u);

    // The lookup grip's marker is spelt "KoDbBlockLookUpGrip"; the other spelling is not its record.
    KoDbBlockLookupGrip lookup(u"Size", KoGePoint3d(0, 0, 0));
    BagOutFiler lookupOut;
    ASSERT_EQ(lookup.ztxOutFields(&lookupOut), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> lookupChain(lookupOut.getResBufChain());
    bool found = false;
    for (resbuf* item = lookupChain.get(); item; item = item->rbnext)
        if (item->restype == 100 && item->resval.rstring &&
            KoString(item->resval.rstring).compare(u"KoDbBlockLookUpGrip") == 0)
            found = true;
    EXPECT_TRUE(found);
}

} // namespace
