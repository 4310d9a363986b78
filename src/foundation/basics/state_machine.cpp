/*
 * Keeps a state machine as a flat table of states by inputs and steps through it. The table is
 * filled through the defTransition overloads; fsm then takes a start state from initialState and
 * moves along the table with stateChange. The two fsmInput classes turn a type code or a list node
 * into the input number that such a table is indexed by, and statesList holds a checked set of
 * state numbers.
 */
#include <kodb/foundation/basics/state_machine.h>

#include <algorithm>

void fsmState::print(std::FILE* out) const
{
    std::fprintf(out, "%3d", static_cast<int>(mState));
}

fsmEngine::fsmEngine(std::int32_t states, std::int32_t inputs)
    : mStates(states > 0 ? states : 0), mInputs(inputs > 0 ? inputs : 0)
{
    // The cells start at zero, so a pair that is never defined leads to state 0. With no states or
    // no inputs no table is made.
    if (mStates > 0 && mInputs > 0)
        mTable = new std::int32_t[static_cast<std::size_t>(mStates) * mInputs]();
}

fsmEngine::fsmEngine(const fsmEngine& other)
{
    copyTable(other);
}

fsmEngine& fsmEngine::operator=(const fsmEngine& other)
{
    if (this != &other) {
        // The old table goes first, because copyTable overwrites the pointer without freeing what
        // it held.
        freeTable();
        copyTable(other);
    }
    return *this;
}

fsmEngine::~fsmEngine()
{
    freeTable();
}

void fsmEngine::copyTable(const fsmEngine& other)
{
    mStates = other.mStates;
    mInputs = other.mInputs;
    if (other.mTable) {
        const std::size_t cells = static_cast<std::size_t>(mStates) * mInputs;
        mTable = new std::int32_t[cells];
        std::copy(other.mTable, other.mTable + cells, mTable);
    }
}

void fsmEngine::freeTable()
{
    delete[] mTable;
    mTable = nullptr;
    mStates = 0;
    mInputs = 0;
}

bool fsmEngine::defTransition(std::int32_t from, std::int32_t input, std::int32_t to)
{
    // The mark is taken off only for the range check. The cell keeps the marked value, so
    // transition returns it with its mark and print can show it.
    const std::int32_t target = isMarked(to) ? unmarked(to) : to;
    if (!isValidState(from) || !isValidInput(input) || !isValidState(target))
        return false;
    mTable[static_cast<std::size_t>(from) * mInputs + input] = to;
    return true;
}

// Gives consecutive inputs their targets, starting at input 1: from state 2, the list {4, 5} sets
// input 1 to 4 and input 2 to 5. Input 0 is left alone. Where a target is refused, the cells set
// before it stay set.
bool fsmEngine::defTransition(std::int32_t from, std::initializer_list<std::int32_t> targets)
{
    if (!isValidState(from))
        return false;
    std::int32_t input = 1;
    for (std::int32_t to : targets) {
        if (to == kEndOfList)
            return true;
        if (!defTransition(from, input++, to))
            return false;
    }
    return true;
}

// Reads count pairs, so both arrays must hold at least that many. It stops at the first refused
// pair and keeps those before it.
bool fsmEngine::defTransition(std::int32_t from, std::int32_t count, const std::int32_t inputs[],
                              const std::int32_t targets[])
{
    if (!isValidState(from))
        return false;
    for (std::int32_t k = 0; k < count; ++k) {
        if (!defTransition(from, inputs[k], targets[k]))
            return false;
    }
    return true;
}

std::int32_t fsmEngine::transition(std::int32_t from, std::int32_t input) const
{
    if (!isValidState(from) || !isValidInput(input))
        return -1;
    return mTable[static_cast<std::size_t>(from) * mInputs + input];
}

void fsmEngine::print(std::FILE* out) const
{
    // Three blanks stand over the column of state numbers, since every cell below is three
    // characters wide: target 7 prints as "  7", marked 7 as " *7" and marked 12 as "*12".
    std::fputs("   ", out);
    for (std::int32_t input = 0; input < mInputs; ++input)
        std::fprintf(out, "%3d", static_cast<int>(input));
    std::fputs("\n", out);
    for (std::int32_t state = 0; state < mStates; ++state) {
        fsmState(state).print(out);
        for (std::int32_t input = 0; input < mInputs; ++input) {
            const std::int32_t target = transition(state, input);
            if (!isMarked(target))
                std::fprintf(out, "%3d", static_cast<int>(target));
            else if (unmarked(target) < 10)
                std::fprintf(out, " *%1d", static_cast<int>(unmarked(target)));
            else
                std::fprintf(out, "*%2d", static_cast<int>(unmarked(target)));
        }
        std::fputs("\n", out);
    }
}

fsm::~fsm() = default;

bool fsm::initialState(std::int32_t state)
{
    if (!isValidState(state))
        return false;
    mCurrent = state;
    return true;
}

bool fsm::stateChange(std::int32_t input)
{
    // A refused input leaves the current state as it was.
    if (!isValidInput(input) || !isValidState(mCurrent))
        return false;
    mCurrent = transition(mCurrent, input);
    return true;
}

namespace {

struct TcodeRow
{
    std::int32_t type;
    std::int32_t subKind;
    std::int32_t input;
};

constexpr TcodeRow kTcodeRows[] = {
    {1, 0, 1},   {2, 0, 2},   {3, 0, 3},   {4, 0, 4},   {5, 0, 5},   {6, 0, 6},   {7, 0, 7},
    {8, 0, 8},   {9, 0, 9},   {10, 0, 10}, {11, 0, 11}, {12, 0, 12}, {13, 0, 13}, {14, 0, 14},
    {14, 1, 15}, {15, 0, 16}, {16, 0, 17}, {17, 0, 18}, {18, 0, 19}, {19, 0, 20}, {19, 1, 20},
    {20, 0, 21}, {21, 0, 22}, {22, 0, 23}, {23, 0, 24}, {24, 0, 25}, {25, 0, 26}, {26, 0, 27},
};

constexpr std::int32_t kApplicationName = 1001;
constexpr std::int32_t kControlString = 1002;

} // namespace

fsmInputTcode::fsmInputTcode(std::int32_t type, std::int32_t subKind)
{
    // The sub-kind must match too: type 14 gives input 14 or 15 by its sub-kind, which is why the
    // later types sit one higher. Without a matching row mInput keeps its initial value.
    for (const TcodeRow& row : kTcodeRows) {
        if (row.type == type && row.subKind == subKind) {
            mInput = row.input;
            return;
        }
    }
}

// Five kinds of node, each in three columns by the sign of the nesting level.
fsmInputResbuf::fsmInputResbuf(bool atEnd, std::int32_t groupCode, const char16_t* text, std::int32_t level)
{
    std::int32_t row;
    if (atEnd)
        row = 12;
    else if (groupCode == kApplicationName)
        row = 0;
    else if (groupCode == kControlString)
        row = text && text[0] == u'{' && text[1] == u'\0' ? 3 : 6;
    else
        row = 9;
    // Rows step by three and columns run from 1 to 3, so the inputs fill 1 to 15 without overlap.
    // An opening brace at level 0 gives 3 + 2 = 5; the end at a negative level gives 12 + 1 = 13.
    const std::int32_t column = level < 0 ? 1 : level == 0 ? 2 : 3;
    mInput = row + column;
}

statesList::statesList(std::int32_t states)
    : mStates(states > 0 ? states : 0), mList(new std::int32_t[states > 0 ? states : 1]())
{}

statesList::~statesList()
{
    delete[] mList;
}

bool statesList::defStates(std::initializer_list<std::int32_t> states)
{
    // Each call replaces the earlier list. A refused state ends the fill, with the entries before
    // it kept and counted. Duplicates are not filtered out and each takes up a place.
    mCount = 0;
    for (std::int32_t state : states) {
        if (state == fsmEngine::kEndOfList)
            return true;
        // The list has room for one entry per state.
        if (state < 0 || state >= mStates || mCount >= mStates)
            return false;
        mList[mCount++] = state;
    }
    return true;
}
