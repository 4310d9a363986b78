/*
 * Tests a state machine driven by a table of states and inputs. The engine holds the transitions,
 * and fsm adds a current state, which has to be set before any input is taken. The last test
 * covers the objects that turn typed values into input numbers, and the bounded list of states.
 */
#include <kodb/foundation/basics/state_machine.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(StateMachine, FollowsItsTable)
{
    fsm machine(4, 3);
    EXPECT_FALSE(machine.stateChange(0)); // no state yet
    EXPECT_EQ(machine.currentState().state(), -1);
    ASSERT_TRUE(machine.defTransition(0, 1, 2));
    ASSERT_TRUE(machine.defTransition(2, 2, fsmEngine::marked(3)));
    // States run from 0 to 3 and inputs from 0 to 2. Marking a target does not exempt it from the
    // range check, so marked(4) is refused too.
    EXPECT_FALSE(machine.defTransition(4, 0, 1));
    EXPECT_FALSE(machine.defTransition(0, 3, 1));
    EXPECT_FALSE(machine.defTransition(0, 0, 4));
    EXPECT_FALSE(machine.defTransition(0, 0, fsmEngine::marked(4)));

    EXPECT_FALSE(machine.initialState(4));
    ASSERT_TRUE(machine.initialState(0));
    EXPECT_TRUE(machine.stateChange(0));
    EXPECT_EQ(machine.currentState().state(), 0); // undefined transitions lead to state 0
    EXPECT_TRUE(machine.stateChange(1));
    EXPECT_EQ(machine.currentState().state(), 2);
    // An input outside the table fails and leaves the state as it was.
    EXPECT_FALSE(machine.stateChange(3));
    EXPECT_EQ(machine.currentState().state(), 2);
    EXPECT_TRUE(machine.stateChange(2));
    const std::int32_t result = machine.currentState().state();
    ASSERT_TRUE(fsmEngine::isMarked(result));
    EXPECT_EQ(fsmEngine::unmarked(result), 3);
    // A marked state is a result, not a place to go on from, until the machine is restarted.
    EXPECT_FALSE(machine.stateChange(0));
    // The restart uses the plain state 3. Its row has no transitions defined, so the next input is
    // accepted and leads to 0.
    ASSERT_TRUE(machine.initialState(fsmEngine::unmarked(result)));
    EXPECT_TRUE(machine.stateChange(0));

    fsm copy(machine);
    EXPECT_EQ(copy.transition(0, 1), 2);
    fsm assigned;
    assigned = machine;
    // Assigning through the alias is self-assignment, which must leave the table and current state
    // intact.
    fsm& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.transition(2, 2), fsmEngine::marked(3));
    EXPECT_EQ(assigned.currentState().state(), machine.currentState().state());
}

TEST(StateMachine, TransitionLists)
{
    fsmEngine engine(3, 4);
    EXPECT_TRUE(engine.defTransition(1, {fsmEngine::kEndOfList}));
    EXPECT_EQ(engine.transition(1, 1), 0);
    // The list gives targets for inputs 1, 2, 3 in turn, and input 0 is not part of it: 2, 1, 0
    // sets input 1 to 2 and input 2 to 1.
    EXPECT_TRUE(engine.defTransition(1, {2, 1, 0, fsmEngine::kEndOfList}));
    EXPECT_EQ(engine.transition(1, 0), 0);
    EXPECT_EQ(engine.transition(1, 1), 2);
    EXPECT_EQ(engine.transition(1, 2), 1);
    // Target 7 is out of range and ends the call with false. Input 1 keeps the target set before
    // it, and input 3 is never reached.
    EXPECT_FALSE(engine.defTransition(2, {1, 7, 1, fsmEngine::kEndOfList}));
    EXPECT_EQ(engine.transition(2, 1), 1);
    EXPECT_EQ(engine.transition(2, 3), 0);
    EXPECT_FALSE(engine.defTransition(3, {1, fsmEngine::kEndOfList}));

    // The two arrays run in parallel, so inputs may come in any order: 3 leads to 2, and 0 to the
    // marked 1.
    const std::int32_t inputs[] = {3, 0};
    const std::int32_t targets[] = {2, fsmEngine::marked(1)};
    EXPECT_TRUE(engine.defTransition(0, 2, inputs, targets));
    EXPECT_EQ(engine.transition(0, 3), 2);
    EXPECT_EQ(engine.transition(0, 0), fsmEngine::marked(1));

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    engine.print(out);
    std::rewind(out);
    char text[256] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    // The header shows the inputs and each row starts with its state. An asterisk stands before a
    // marked target, as in *1.
    EXPECT_EQ(std::string(text, length), "     0  1  2  3\n"
                                         "  0 *1  0  0  2\n"
                                         "  1  0  2  1  0\n"
                                         "  2  0  1  0  0\n");
}

TEST(StateMachine, Inputs)
{
    // Type 14 yields 14 or 15 by its sub-kind, so types 15, 19 and 26 come out one higher than
    // their number. Unaccepted combinations give -1.
    const struct
    {
        int type, subKind, input;
    } tcodes[] = {{1, 0, 1},   {14, 0, 14}, {14, 1, 15}, {15, 0, 16}, {19, 0, 20},
                  {19, 1, 20}, {26, 0, 27}, {27, 0, -1}, {1, 1, -1},  {0, 0, -1}};
    for (const auto& c : tcodes)
        EXPECT_EQ(fsmInputTcode(c.type, c.subKind).input(), c.input) << c.type << "/" << c.subKind;

    // The last argument matters too: with the others equal, -1 gives 13 and 0 gives 14.
    EXPECT_EQ(fsmInputResbuf(true, 0, nullptr, -1).input(), 13);
    EXPECT_EQ(fsmInputResbuf(true, 0, nullptr, 0).input(), 14);
    EXPECT_EQ(fsmInputResbuf(false, 1001, nullptr, 2).input(), 3);
    EXPECT_EQ(fsmInputResbuf(false, 1002, u"{", 0).input(), 5);
    EXPECT_EQ(fsmInputResbuf(false, 1002, u"}", -3).input(), 7);
    EXPECT_EQ(fsmInputResbuf(false, 1002, u"{{", 1).input(), 9);
    EXPECT_EQ(fsmInputResbuf(false, 1040, nullptr, 0).input(), 11);

    statesList list(3);
    EXPECT_TRUE(list.defStates({2, 0, fsmEngine::kEndOfList}));
    EXPECT_EQ(list.count(), 2);
    // Each call replaces the earlier list. State 3 is out of range, so the call fails, but the 1
    // before it is kept.
    EXPECT_FALSE(list.defStates({1, 3, fsmEngine::kEndOfList}));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0), 1);
    EXPECT_FALSE(list.defStates({0, 1, 2, 0, fsmEngine::kEndOfList})); // more than the list holds
}
