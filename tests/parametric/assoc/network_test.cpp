/*
 * Evaluates a network holding one action that depends on the start vertices of two lines. TwoLines
 * builds the drawing's side, and CountingBody, which the network reaches through the action,
 * records how often it ran and which points it read in static fields that the tests look at. The
 * tests evaluate through a RecordingCallback, or through a subclass that hands over another line
 * in place of the real one, and then compare the counter, the points and the action's status.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_network.h>

#include "parametric/assoc/assoc_fixture.h"
#include "support/drawing_helpers.h"

#include <gtest/gtest.h>

namespace {

using kodb::test::RecordingCallback;

// Counts its evaluations and reads the two lines' edges through its dependencies.
class CountingBody : public KoDbAssocActionBody
{
public:
    // Evaluates the dependencies first and then reads each one's vertex, so the points come from
    // dependencies that are up to date. A failed ASSERT returns early and leaves the list of
    // points incomplete.
    void evaluateOverride() override
    {
        // Counted before any check, so a run that fails later is still counted.
        ++evaluations;
        EXPECT_EQ(evaluateDependencies(), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        ASSERT_EQ(getDependencies(true, true, ids), Tarn::eOk);
        // Keeps the points of the latest run alone; they follow the order of the dependencies, so
        // index 0 is the first line and index 1 the second.
        readPoints.clear();
        for (const KoDbObjectId id : ids) {
            KoDbObjectPointer<KoDbAssocGeomDependency> dependency(id, KoDb::kForRead);
            ASSERT_EQ(dependency.status(), Tarn::eOk);
            KoArray<KoGePoint3d> points;
            ASSERT_EQ(dependency->getVertexSubentityGeometry(points), Tarn::eOk);
            readPoints.push_back(points[0]);
        }
    }

    // Static because the body is made inside TwoLines and then belongs to the drawing, so the
    // tests have no pointer to it. The count outlives a test, which is why each one sets it to 0
    // before evaluating.
    static inline int evaluations = 0;
    static inline std::vector<KoGePoint3d> readPoints;
};

// An action on the start vertices of two lines, in the drawing's top-level network.
struct TwoLines
{
    // Builds from the inside out: lines, network, action with its body, a dependency for each
    // line, and last the action's place in the network. Every object is closed once it is wired
    // up, so that an evaluation can open it.
    explicit TwoLines(KoDbDatabase& drawing)
    {
        first = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {4, 0, 0}));
        second = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 1, 0}, {4, 1, 0}));
        network = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString());
        auto* action = new KoDbAssocAction;
        EXPECT_EQ(drawing.addKoDbObject(actionId, action), Tarn::eOk);
        auto* body = new CountingBody;
        KoDbObjectId bodyId;
        EXPECT_EQ(drawing.addKoDbObject(bodyId, body), Tarn::eOk);
        EXPECT_EQ(action->setActionBody(bodyId), Tarn::eOk);
        (void)body->close();
        // The order of this list decides the order of the points that the body reads.
        for (const KoDbObjectId line : {first, second}) {
            auto* dependency = new KoDbAssocGeomDependency;
            KoDbObjectId id;
            EXPECT_EQ(drawing.addKoDbObject(id, dependency), Tarn::eOk);
            EXPECT_EQ(action->addDependency(id, true), Tarn::eOk);
            EXPECT_EQ(dependency->attachToObject(line), Tarn::eOk);
            EXPECT_EQ(dependency->setSubentity(KoDbSubentId(KoDb::kSubentVertex, -1)), Tarn::eOk);
            dependencies.push_back(id);
            (void)dependency->close();
        }
        (void)action->close();
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        EXPECT_EQ(opened->addAction(actionId, true), Tarn::eOk);
    }

    KoDbAssocStatus actionStatus() const
    {
        KoDbObjectPointer<KoDbAssocAction> action(actionId, KoDb::kForRead);
        return action->status();
    }

    // Opens the network for write just for this call; it is closed on return, so the tests can ask
    // for statuses straight afterwards.
    void evaluate(RecordingCallback& callback) const
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        opened->evaluate(&callback);
    }

    KoDbObjectId first;
    KoDbObjectId second;
    KoDbObjectId network;
    KoDbObjectId actionId;
    std::vector<KoDbObjectId> dependencies;
};

// The count goes 1, 1, 2: the first evaluation runs the new action, the second finds nothing to
// do, and the third runs because the second line moved.
TEST(AssocNetwork, AnActionOnTwoLinesEvaluatesAgainWhenALineMoves)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    TwoLines setup(drawing);
    RecordingCallback callback;
    CountingBody::evaluations = 0;
    setup.evaluate(callback);
    EXPECT_EQ(CountingBody::evaluations, 1);
    EXPECT_EQ(setup.actionStatus(), kAssocStatusUpToDate);

    setup.evaluate(callback);
    EXPECT_EQ(CountingBody::evaluations, 1) << "nothing changed";

    {
        KoDbObjectPointer<KoDbLine> line(setup.second, KoDb::kForWrite);
        ASSERT_EQ(line->setStartPoint({1, 2, 0}), Tarn::eOk);
    }
    // Moving the line has already marked the action, though nothing has evaluated since; the body
    // runs again at the next evaluate.
    EXPECT_EQ(setup.actionStatus(), kAssocStatusChanged);
    {
        KoDbObjectPointer<KoDbAssocNetwork> network(setup.network, KoDb::kForRead);
        EXPECT_EQ(network->getActionsToEvaluate().length(), 1);
    }
    setup.evaluate(callback);
    EXPECT_EQ(CountingBody::evaluations, 2);
    ASSERT_EQ(CountingBody::readPoints.size(), 2u);
    // The second line started at (0, 1, 0), so (1, 2, 0) can only have been read after the move.
    EXPECT_EQ(CountingBody::readPoints[1], KoGePoint3d(1, 2, 0));
    EXPECT_EQ(setup.actionStatus(), kAssocStatusUpToDate);
}

TEST(AssocNetwork, WithoutAnAllowerNothingEvaluates)
{
    kodb::test::AssocHost host;
    // The other tests here evaluate without any such call, so the missing allower is what makes
    // the difference.
    KoDbAssocManager::setEvaluationAllower(nullptr);
    KoDbDatabase drawing;
    TwoLines setup(drawing);
    RecordingCallback callback;
    CountingBody::evaluations = 0;
    setup.evaluate(callback);
    EXPECT_EQ(CountingBody::evaluations, 0);
    // The change stays pending, and the empty log below shows that the callback was not told of
    // anything either.
    EXPECT_EQ(setup.actionStatus(), kAssocStatusChanged);
    EXPECT_TRUE(callback.log.empty());
}

} // namespace

namespace {

// Hands a line that is being dragged in place of the drawing's second line.
class DraggingCallback : public RecordingCallback
{
public:
    // The substitute is a member, so the callback keeps ownership and must outlive the evaluation.
    // Null for any other object makes the evaluation read the real one.
    void getSubstituteObject(const KoDbAssocAction*, KoDbObjectId objectId, bool, bool,
                             KoDbObject*& substitute) override
    {
        substitute = objectId == dragged ? &copy : nullptr;
    }
    // Counts a release only if both the id and the pointer are those that were handed out.
    void releaseSubstituteObject(const KoDbAssocAction*, KoDbObjectId objectId, KoDbObject* substitute) override
    {
        if (objectId == dragged && substitute == &copy)
            ++released;
    }

    KoDbObjectId dragged;
    // Starts at (7, 7, 0), which neither line of the drawing does, so the point read tells which
    // object it came from.
    KoDbLine copy{KoGePoint3d(7, 7, 0), KoGePoint3d(8, 8, 0)};
    int released = 0;
};

TEST(AssocNetwork, AnEvaluationReadsTheSubstituteThatItsCallbackHands)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    TwoLines setup(drawing);
    DraggingCallback callback;
    callback.dragged = setup.second;
    CountingBody::evaluations = 0;
    setup.evaluate(callback);
    ASSERT_EQ(CountingBody::evaluations, 1);
    ASSERT_EQ(CountingBody::readPoints.size(), 2u);
    EXPECT_EQ(CountingBody::readPoints[0], KoGePoint3d(0, 0, 0));
    EXPECT_EQ(CountingBody::readPoints[1], KoGePoint3d(7, 7, 0));
    // Asks for at least one release and leaves open how many times a substitute is fetched and
    // given back.
    EXPECT_GT(callback.released, 0);
}

} // namespace
