/*
 * Evaluates networks of actions and checks which action runs when, what is reported, and which
 * statuses are left, also after undo and with damaged links. The fixture's add() builds an action
 * with a LoggingBody and puts it in the network; evaluate() clears the shared log and runs the
 * network, and the bodies write their names into that log in the order they are run. Errors go to
 * the recording callback, which evaluate() does not clear, so they add up over a test. Ready
 * bodies answer priorities above zero and waiting ones -1000.
 */
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_action_body.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_variable.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/assoc/actions/action_imp.h"
#include "parametric/assoc/assoc_fixture.h"
#include "parametric/assoc/dependencies/dependency_imp.h"
#include "support/drawing_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kodb::test::RecordingCallback;

// Logs its evaluation under a name, answers a fixed priority and may leave a status behind.
class LoggingBody : public KoDbAssocActionBody
{
public:
    // The name is logged before any status is set, so an action that ends erased or failed still
    // shows up in the log.
    void evaluateOverride() override
    {
        log.push_back(name);
        if (leaves != kAssocStatusUpToDate)
            (void)setStatus(leaves, true);
    }
    Tarn::ErrorStatus evaluationPriorityOverride(KoDbAssocEvaluationPriority& value) const override
    {
        // A flipping body is ready whenever it is looked at and blocked whenever it is taken.
        value = flips && asked++ % 2 == 1 ? -1000 : priority;
        return Tarn::eOk;
    }

    std::string name;
    KoDbAssocEvaluationPriority priority = 1001;
    bool flips = false;
    // Counts the questions put to a flipping body only, since && skips the increment for the
    // others. The first finds 0 and gets the priority, the second finds 1 and gets -1000, and so
    // on in turn. It is mutable because the override that counts is const.
    mutable int asked = 0;
    // UpToDate stands for leaving the status alone: the body then sets nothing itself.
    KoDbAssocStatus leaves = kAssocStatusUpToDate;
    // Shared by all bodies, which is what records the order between them.
    static inline std::vector<std::string> log;
};

class NetworkEvaluation : public ::testing::Test
{
protected:
    // The action and its body are two database objects joined by setActionBody. Both are closed
    // before the network takes the action in, so that the network can open them itself. The order
    // of the calls to add() is the order of the queue.
    KoDbObjectId add(const std::string& name, KoDbAssocEvaluationPriority priority,
                     KoDbAssocStatus leaves = kAssocStatusUpToDate, bool flips = false)
    {
        auto* action = new KoDbAssocAction;
        KoDbObjectId id;
        EXPECT_EQ(drawing.addKoDbObject(id, action), Tarn::eOk);
        auto* body = new LoggingBody;
        body->name = name;
        body->priority = priority;
        body->leaves = leaves;
        body->flips = flips;
        KoDbObjectId bodyId;
        EXPECT_EQ(drawing.addKoDbObject(bodyId, body), Tarn::eOk);
        EXPECT_EQ(action->setActionBody(bodyId), Tarn::eOk);
        (void)body->close();
        (void)action->close();
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        EXPECT_EQ(opened->addAction(id, true), Tarn::eOk);
        return id;
    }

    void evaluate()
    {
        LoggingBody::log.clear();
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        opened->evaluate(&callback);
    }

    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    // Made from the drawing, so it has to be declared after it.
    KoDbObjectId network = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString());
    RecordingCallback callback;
};

TEST_F(NetworkEvaluation, ReadyActionsGoByPriorityThenByQueue)
{
    add("low", 1001);
    add("high", 1003);
    add("low again", 1001);
    evaluate();
    // 1003 goes first though it was added second; the two with 1001 keep the order in which they
    // were added.
    EXPECT_EQ(LoggingBody::log, (std::vector<std::string>{"high", "low", "low again"}));
    KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForRead);
    EXPECT_EQ(opened->status(), kAssocStatusUpToDate);
    EXPECT_TRUE(opened->getActionsToEvaluate().isEmpty());
}

TEST_F(NetworkEvaluation, WhenAllWaitTheEarliestGoesWithOneReport)
{
    add("first", -1000);
    add("second", -1000);
    evaluate();
    ASSERT_FALSE(LoggingBody::log.empty());
    // Neither is ready at -1000, so the one queued first is run all the same and the evaluation
    // does not stand still.
    EXPECT_EQ(LoggingBody::log.front(), "first");
    EXPECT_FALSE(callback.errors.empty());
    EXPECT_EQ(callback.errors.front(), Tarn::eInvalidInput);
}

// An action that was ready when looked at but is blocked when taken goes back to the queue, ten times at most, with a
// report naming it each time; the others evaluate meanwhile and the loop ends.
TEST_F(NetworkEvaluation, AnActionBlockedWhenTakenIsRequeuedAtMostTenTimes)
{
    add("steady", 1001);
    add("fickle", 1002, kAssocStatusUpToDate, true);
    evaluate();
    // The flipping action never gets to run: its name is missing from the log, though its priority
    // of 1002 beats the 1001 of the other.
    EXPECT_EQ(LoggingBody::log, (std::vector<std::string>{"steady"}));
    EXPECT_EQ(callback.errors, std::vector<Tarn::ErrorStatus>(11, Tarn::eInvalidInput))
        << "the first time and ten retries";
    KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForRead);
    // Giving up on the blocked action does not hold the network back: it ends up to date.
    EXPECT_EQ(opened->status(), kAssocStatusUpToDate);
}

TEST_F(NetworkEvaluation, AnActionLeftErasedIsErasedAndAFailureStays)
{
    const KoDbObjectId erased = add("erased", 1002, kAssocStatusErased);
    const KoDbObjectId failed = add("failed", 1001, kAssocStatusFailed);
    evaluate();
    {
        // The last argument lets an erased object be opened; without it the pointer would have no
        // object to ask.
        KoDbObjectPointer<KoDbAssocAction> action(erased, KoDb::kForRead, true);
        EXPECT_TRUE(action->isErased());
    }
    KoDbObjectPointer<KoDbAssocAction> action(failed, KoDb::kForRead);
    EXPECT_EQ(action->status(), kAssocStatusFailed);
    KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForRead);
    // Two actions went in. The failed one stays a member, so a failure does not remove an action
    // as the erased status does.
    EXPECT_EQ(opened->getActions().length(), 1) << "the erased action left the network";
}

TEST_F(NetworkEvaluation, AddingAndRemovingKeepOneEntryAndRefuseAnotherNetworksAction)
{
    const KoDbObjectId action = add("one", 1001);
    KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
    // The action is already a member from add(). Adding it again is answered with eOk, but the
    // list stays at one entry.
    EXPECT_EQ(opened->addAction(action, true), Tarn::eOk);
    EXPECT_EQ(opened->getActions().length(), 1);
    const KoDbObjectId other = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString(u"OTHER"));
    KoDbObjectPointer<KoDbAssocNetwork> second(other, KoDb::kForWrite);
    // The action belongs to the first network. The second refuses to take it over and, on removal,
    // does not find it.
    EXPECT_EQ(second->addAction(action, true), Tarn::eInvalidInput);
    EXPECT_EQ(second->removeAction(action, false), Tarn::eKeyNotFound);
    // The flag set to true has the action erased as it leaves the network, which is why it is
    // opened below with erased objects allowed.
    EXPECT_EQ(opened->removeAction(action, true), Tarn::eOk);
    EXPECT_TRUE(opened->getActions().isEmpty());
    KoDbObjectPointer<KoDbAssocAction> gone(action, KoDb::kForRead, true);
    EXPECT_TRUE(gone->isErased());
}

// A status never gives way to a weaker need of evaluation; an action with nothing to wait for is ready by its level;
// one whose body cannot be opened fails.
TEST_F(NetworkEvaluation, StatusesPrioritiesAndALostBody)
{
    auto* plain = new KoDbAssocAction;
    KoDbObjectId plainId;
    ASSERT_EQ(drawing.addKoDbObject(plainId, plain), Tarn::eOk);
    // A new action starts as Changed, so the NeedsCheck set next is weaker and leaves it as it is.
    EXPECT_EQ(plain->status(), kAssocStatusChanged);
    EXPECT_EQ(plain->setStatus(kAssocStatusNeedsCheck, false), Tarn::eOk);
    EXPECT_EQ(plain->status(), kAssocStatusChanged);
    // Without dependencies or a body the status alone gives the level: 1003 for Changed, and 1002
    // for ChangedUpstream further down.
    EXPECT_EQ(plain->evaluationPriority(), 1003);
    // The step down to UpToDate is needed, as ChangedUpstream would not replace the stronger
    // Changed.
    EXPECT_EQ(plain->setStatus(kAssocStatusUpToDate, false), Tarn::eOk);
    EXPECT_EQ(plain->setStatus(kAssocStatusChangedUpstream, false), Tarn::eOk);
    EXPECT_EQ(plain->evaluationPriority(), 1002);
    EXPECT_EQ(plain->addDependency(KoDbObjectId::kNull, true), Tarn::eNullObjectId);
    (void)plain->close();

    const KoDbObjectId lost = add("lost", 1001);
    {
        KoDbObjectPointer<KoDbAssocAction> action(lost, KoDb::kForRead);
        KoDbObjectPointer<KoDbObject> body(action->actionBody(), KoDb::kForWrite);
        // The action keeps the id of the erased body, so its next evaluation has a body to look
        // for and cannot open it.
        ASSERT_EQ(body->erase(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbAssocAction> action(lost, KoDb::kForWrite);
    // Evaluated directly and not through the network, so the status checked next is the action's
    // own answer.
    action->evaluate(&callback);
    EXPECT_EQ(action->status(), kAssocStatusFailed);
}

TEST_F(NetworkEvaluation, UnerasingIsRefused)
{
    const KoDbObjectId action = add("one", 1001);
    KoDbObjectPointer<KoDbAssocAction> opened(action, KoDb::kForWrite);
    ASSERT_EQ(opened->erase(), Tarn::eOk);
    EXPECT_EQ(opened->erase(false), Tarn::eCannotBeErasedByCaller);
}

// Erasing a network erases its actions, and it cannot be unerased by a caller; a network with nothing queued is up
// to date after one evaluation.
TEST_F(NetworkEvaluation, ANetworkErasesItsActionsAndCannotBeUnerased)
{
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        // The network asks for evaluation but has no action queued, so the run has only its own
        // status to settle.
        ASSERT_EQ(opened->setStatus(kAssocStatusChanged, false), Tarn::eOk);
    }
    evaluate();
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForRead);
        EXPECT_EQ(opened->status(), kAssocStatusUpToDate);
    }
    const KoDbObjectId action = add("one", 1001);
    KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
    ASSERT_EQ(opened->erase(), Tarn::eOk);
    EXPECT_EQ(opened->erase(false), Tarn::eCannotBeErasedByCaller);
    // Opened without asking for erased objects, so the erasure shows in the pointer's status and
    // there is no object to read.
    KoDbObjectPointer<KoDbAssocAction> erased(action, KoDb::kForRead);
    EXPECT_EQ(erased.status(), Tarn::eWasErased);
}

// A variable's value and an action's status come back through their own undo records, and go again on redo.
TEST_F(NetworkEvaluation, UndoGivesBackTheValueAndTheStatus)
{
    auto* variable = new KoDbAssocVariable;
    KoDbObjectId id;
    ASSERT_EQ(drawing.addKoDbObject(id, variable), Tarn::eOk);
    ASSERT_EQ(variable->setValue(KoDbEvalVariant(1.5)), Tarn::eOk);
    (void)variable->close();
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        ASSERT_EQ(opened->addAction(id, true), Tarn::eOk);
    }
    // Brings the variable to UpToDate before the recording starts, so that undo has a status to
    // return to that differs from Changed.
    evaluate();
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    // Marks the start of a command. Undoing one command goes back to this point, so the value of
    // 1.5 set earlier is kept.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbAssocVariable> opened(id, KoDb::kForWrite);
        // One call changes two things, the value from 1.5 to 4.0 and the status to Changed, and
        // both must come back with a single undo.
        ASSERT_EQ(opened->setValue(KoDbEvalVariant(4.0)), Tarn::eOk);
        EXPECT_EQ(opened->status(), kAssocStatusChanged);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbAssocVariable> opened(id, KoDb::kForRead);
        EXPECT_DOUBLE_EQ(opened->value().real(), 1.5);
        EXPECT_EQ(opened->status(), kAssocStatusUpToDate);
    }
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    KoDbObjectPointer<KoDbAssocVariable> opened(id, KoDb::kForRead);
    EXPECT_DOUBLE_EQ(opened->value().real(), 4.0);
    EXPECT_EQ(opened->status(), kAssocStatusChanged);
}

} // namespace

namespace {

// Damaged links of a file end the walks and evaluations that follow them.
TEST_F(NetworkEvaluation, ANetworkThatHoldsItselfEndsItsEvaluation)
{
    add("one", 1001);
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        // The entries are planted in the implementation object, past addAction, to stand for what
        // a damaged file would load.
        KoDbImpAssocNetwork* imp = kodb::assoc::impOf(opened.object());
        imp->actions.append(network);
        // The flags run alongside the list of actions, so the planted entry gets a flag too and
        // the two stay the same length.
        imp->ownedActionFlags.push_back(false);
        // Being listed is not enough: the network is queued as well, so that its own evaluation
        // comes upon itself.
        imp->actionsToEvaluate.append(network);
    }
    // That this call returns at all is the main check; the report to the callback comes on top of
    // it.
    evaluate();
    EXPECT_FALSE(callback.errors.empty());
}

TEST_F(NetworkEvaluation, AChainThatClosesOnItselfGivesNoPriority)
{
    const KoDbObjectId actionId = add("one", 1001);
    const KoDbObjectId target =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // A reader of another action, up to date, before this action's writer; its link back closes the chain.
    auto* reader = new KoDbAssocAction;
    KoDbObjectId readerId;
    ASSERT_EQ(drawing.addKoDbObject(readerId, reader), Tarn::eOk);
    ASSERT_EQ(reader->setStatus(kAssocStatusUpToDate, false), Tarn::eOk);
    (void)reader->close();
    std::vector<KoDbObjectId> made;
    // The first dependency reads and the second writes. Their priorities are equal, so the chain
    // keeps the order in which they are made: reader, then writer.
    for (int i = 0; i < 2; ++i) {
        auto* dependency = new KoDbAssocDependency;
        KoDbObjectId id;
        ASSERT_EQ(drawing.addKoDbObject(id, dependency), Tarn::eOk);
        dependency->setIsWriteDependency(i == 1);
        ASSERT_EQ(dependency->attachToObject(target), Tarn::eOk);
        (void)dependency->close();
        made.push_back(id);
    }
    {
        KoDbObjectPointer<KoDbAssocAction> action(actionId, KoDb::kForWrite);
        ASSERT_EQ(action->addDependency(made[1], true), Tarn::eOk);
        KoDbObjectPointer<KoDbAssocAction> other(readerId, KoDb::kForWrite);
        ASSERT_EQ(other->addDependency(made[0], true), Tarn::eOk);
        // The body answers no priority of its own here: the walk decides.
        ASSERT_EQ(action->setActionBody(KoDbObjectId::kNull), Tarn::eOk);
        KoDbObjectPointer<KoDbAssocDependency> first(made[0], KoDb::kForWrite);
        // Going back from the writer, the walk meets the reader, and the reader's link leads to
        // the writer again. Without an end to that walk the question below would never be
        // answered.
        kodb::assoc::impOf(first.object())->prev = made[1];
    }
    KoDbObjectPointer<KoDbAssocAction> action(actionId, KoDb::kForRead);
    // 0 is neither one of the ready levels, such as 1001, nor the -1000 of a waiting body.
    EXPECT_EQ(action->evaluationPriority(), 0);
}

} // namespace
