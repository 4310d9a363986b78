#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

struct resbuf;

/// A state number; -1 means none.
class KODB_API fsmState
{
public:
    explicit fsmState(std::int32_t state = -1) : mState(state) {}
    virtual ~fsmState() = default;

    std::int32_t state() const { return mState; }
    /// Writes the number as "%3d".
    void print(std::FILE* out = stdout) const;

private:
    std::int32_t mState;
};

/// An input number; -1 means none.
class KODB_API fsmInput
{
public:
    explicit fsmInput(std::int32_t input = -1) : mInput(input) {}
    virtual ~fsmInput() = default;

    std::int32_t input() const { return mInput; }

protected:
    std::int32_t mInput;
};

/// A table of transitions, state by input to the next state, all 0 at first. A target marked with 0x70000000
/// ends a sequence: its unmarked value is a result for the caller, not a state to go on from.
class KODB_API fsmEngine
{
public:
    static constexpr std::int32_t kMarker = 0x70000000;
    /// Ends the lists of defTransition and statesList::defStates.
    static constexpr std::int32_t kEndOfList = 999;

    fsmEngine() = default;
    fsmEngine(std::int32_t states, std::int32_t inputs);
    fsmEngine(const fsmEngine& other);
    fsmEngine& operator=(const fsmEngine& other);
    virtual ~fsmEngine();

    static bool isMarked(std::int32_t target) { return (target & kMarker) != 0; }
    static std::int32_t marked(std::int32_t state) { return state + kMarker; }
    static std::int32_t unmarked(std::int32_t target) { return target ^ kMarker; }

    std::int32_t states() const { return mStates; }
    std::int32_t inputs() const { return mInputs; }
    bool isValidState(std::int32_t state) const { return state >= 0 && state < mStates; }
    bool isValidInput(std::int32_t input) const { return input >= 0 && input < mInputs; }

    /// Stores from x input -> to (which may be marked); false, storing nothing, when any of them is out of range.
    bool defTransition(std::int32_t from, std::int32_t input, std::int32_t to);
    /// Defines from x 1 -> the first target, from x 2 -> the second and so on, up to kEndOfList; false at the
    /// first that fails, leaving the earlier ones defined.
    bool defTransition(std::int32_t from, std::initializer_list<std::int32_t> targets);
    /// Defines from x inputs[k] -> targets[k] for each k below count; false at the first that fails.
    bool defTransition(std::int32_t from, std::int32_t count, const std::int32_t inputs[],
                       const std::int32_t targets[]);
    /// The stored target, or -1 out of range.
    std::int32_t transition(std::int32_t from, std::int32_t input) const;

    /// Writes the table: a heading of the inputs, then a row for each state, marked targets with a star.
    void print(std::FILE* out = stdout) const;

private:
    void copyTable(const fsmEngine& other);
    void freeTable();

    std::int32_t mStates = 0;
    std::int32_t mInputs = 0;
    std::int32_t* mTable = nullptr;
};

/// An engine with a current state, -1 until initialState sets one.
class KODB_API fsm : public fsmEngine
{
public:
    /// The state in which the readers take a sequence to be complete.
    static constexpr std::int32_t kEndState = 13;

    fsm() = default;
    fsm(std::int32_t states, std::int32_t inputs) : fsmEngine(states, inputs) {}
    explicit fsm(const fsmEngine& engine) : fsmEngine(engine) {}
    fsm(const fsm&) = default;
    fsm& operator=(const fsm&) = default;
    ~fsm() override;

    /// Makes a valid state current; false, changing nothing, otherwise.
    bool initialState(std::int32_t state);
    /// Follows the transition of the input from the current state. False, changing nothing, for an input out of
    /// range or when there is no valid current state: none was set, or the last transition was marked and the
    /// machine was not restarted.
    bool stateChange(std::int32_t input);
    bool stateChange(const fsmInput& input) { return stateChange(input.input()); }
    fsmState currentState() const { return fsmState(mCurrent); }
    bool isAtEndState() const { return mCurrent == kEndState; }

private:
    std::int32_t mCurrent = -1;
};

/// The input that a record of an old drawing gives: by its type and sub-kind; -1 for a record of no input.
class KODB_API fsmInputTcode : public fsmInput
{
public:
    fsmInputTcode(std::int32_t type, std::int32_t subKind);
    explicit fsmInputTcode(const fsmInput& other) : fsmInput(other.input()) {}
};

/// The input that a node of an extended-data chain gives, by its kind and the nesting level of braces.
class KODB_API fsmInputResbuf : public fsmInput
{
public:
    /// A node of a chain, or null for its end. Defined with the result buffers.
    fsmInputResbuf(const resbuf* node, std::int32_t level);
    /// The same from what the node holds: atEnd for the end of the chain, else its group code and, for a
    /// control string, its text.
    fsmInputResbuf(bool atEnd, std::int32_t groupCode, const char16_t* text, std::int32_t level);
};

/// Unlinks node from the chain that starts at first and frees it with what it owns. Nothing for a null chain or
/// node, for a node not in the chain, or for the first node itself, which the caller holds. Defined with the
/// result buffers.
KODB_API void fsmRemoveChainNode(resbuf* first, resbuf* node);

/// A list of state numbers.
class KODB_API statesList
{
public:
    explicit statesList(std::int32_t states);
    statesList(const statesList&) = delete;
    statesList& operator=(const statesList&) = delete;
    ~statesList();

    /// Stores the numbers up to kEndOfList in order; false at the first outside 0 to states - 1, keeping those
    /// stored before it.
    bool defStates(std::initializer_list<std::int32_t> states);
    std::int32_t count() const { return mCount; }
    std::int32_t at(std::int32_t index) const { return mList[index]; }

private:
    std::int32_t mStates;
    std::int32_t mCount = 0;
    std::int32_t* mList;
};
