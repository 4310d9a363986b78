/*
 * Runs an expression from typed text to a checked value, an assignment, a list of its symbols or a
 * rewritten text. The public evaluator is a reference-counted handle; the implementation behind it
 * holds a stack of contexts that is searched from the newest to the oldest. Each run has its own
 * state object with the text, reading position, current token, spans and result, and evaluateData
 * drives it: normalise, look for an assignment target, parse, check, assign. Errors are recorded
 * once in that state and end the run. Listing and renaming use the same driver in parsing-only
 * mode, with a collector context on top of the stack.
 */
#include "fields/expressions/evaluator_imp.h"
#include "fields/expressions/messages.h"

#include <kodb/fields/expressions/symbol_data.h>
#include <kodb/foundation/basics/assertions.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kodb::expr {
namespace {

// Error codes are offsets from this message number, so code 1 reads message 15323.
constexpr std::int32_t kFirstMessageText = 15322;
// A printed line longer than this prints as an empty text.
constexpr std::size_t kPrintBuffer = 1024;

// Replaces each %s in turn; other percent signs are copied as they are. A placeholder without an
// argument vanishes, and surplus arguments are ignored.
std::u16string substitute(const char16_t* pattern, std::initializer_list<std::u16string> arguments)
{
    std::u16string out;
    const std::u16string* next = arguments.begin();
    for (const char16_t* p = pattern; *p; ++p) {
        if (p[0] == u'%' && p[1] == u's') {
            if (next != arguments.end())
                out += *next++;
            // Together with the loop's own step this passes both characters of the placeholder.
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

void printLine(const std::u16string& line)
{
    // The longest line shown has 1023 characters. It is passed as an argument and not as the
    // format, so percent signs in an expression or message are printed literally.
    const std::u16string shown = line.size() < kPrintBuffer ? line : std::u16string();
    (void)koutPrintf(u"%s", shown.c_str());
}

std::u16string decimal(std::int32_t n)
{
    // The digits and the minus sign are ASCII, so widening them one by one gives correct UTF-16.
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::u16string messageText(std::int32_t code, std::initializer_list<std::u16string> arguments)
{
    // Code 0 means no error and has no text; codes past the table also give an empty string.
    if (code <= 0 || code >= kMessageCount)
        return {};
    return substitute(kodb::messageText(static_cast<kodb::MessageId>(kFirstMessageText + code)), arguments);
}

std::u16string substituteMessage(kodb::MessageId id, const KoString& argument)
{
    return substitute(kodb::messageText(id), {std::u16string(argument.kwszPtr())});
}

std::u16string unitName(char16_t marker)
{
    switch (marker) {
    case u'#': return kodb::messageText(kodb::msg::exprSquareFeet);
    case u'?': return kodb::messageText(kodb::msg::exprSquareInches);
    case u'!': return kodb::messageText(kodb::msg::exprCubicFeet);
    case u'~': return kodb::messageText(kodb::msg::exprCubicInches);
    default: return {};
    }
}

// Brings an angle into the range from 0 up to but not including a full turn. For -pi/2 the
// truncated turn count is 0, the remainder stays -pi/2, and adding a turn gives 3pi/2.
double normalizeAngle(double radians)
{
    constexpr double kTurn = 2.0 * std::numbers::pi;
    // True for infinities and for magnitudes so large that subtracting 1 is lost in rounding; the
    // position within a turn means nothing there, so the angle becomes 0.
    if (radians - 1.0 == radians)
        return 0.0;
    double a = std::trunc(radians / kTurn);
    a = radians - a * kTurn;
    if (a < 0.0)
        a += kTurn;
    // A tiny negative remainder plus a full turn can round to exactly a full turn, which must come
    // out as 0.
    if (a >= kTurn)
        a -= kTurn;
    return a;
}

// Writes the failure into value.status as well as returning false, so callers that report through
// setError must check a copy and not the state's result.
bool checkValue(KoDbImpExpressionValue& value, std::int32_t code)
{
    // Every number of a result must be finite: infinities and not-a-number are overflows and domain errors.
    const int count = value.isPoint() ? 3
                                      : (value.type == KoDbEvalVariant::kNone || value.type == KoDbEvalVariant::kText ||
                                                 value.type == KoDbEvalVariant::kFunction
                                             ? 0
                                             : 1);
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(value.d[i])) {
            value.status = code;
            return false;
        }
    }
    // Integers are kept as doubles, so a sum such as 2147483647 + 1 is still exact here and can be
    // caught before it is narrowed to 32 bits.
    if (value.isInteger() && (value.d[0] < -2147483648.0 || value.d[0] > 2147483647.0)) {
        value.status = kIntegerRange;
        return false;
    }
    return true;
}

} // namespace kodb::expr

using namespace kodb::expr;

// ---------------------------------------------------------------------------------------------------------------
// The state of one evaluation.

KoDbExpressionEvaluatorData::KoDbExpressionEvaluatorData(const KoString& text)
{
    expression = text.kwszPtr();
    // The text must be in place first, because resetReading loads its first character.
    resetReading();
    evaluator = KoDbExpressionEvaluator::shared()->imp();
}

KoDbExpressionEvaluatorData::~KoDbExpressionEvaluatorData() = default;

// Rewinds to the start of the current text and forgets tokens, spans and the error message. It
// leaves result and sourceIndex alone, so evaluateData can rewind without losing the base unit
// type or the map to the typed text.
void KoDbExpressionEvaluatorData::resetReading()
{
    symbolSpans.clear();
    argumentCounts.clear();
    querySpans.clear();
    currentSpan = -1;
    tokenValue = 0.0;
    assignmentSpan = Span{};
    nameSpan = Span{};
    tokenKind = kEnd;
    tokenUnit = KoDbExpressionCompoundUnit::kUnitless;
    tokenText.clear();
    errorMessage.setEmpty();
    if (expression.empty()) {
        position = -1;
        currentChar = u' ';
    } else {
        position = 0;
        currentChar = expression[0];
    }
}

// Past the last character the reader sees a blank and the position stays at the length. With three
// characters, positions 0 and 1 step on normally and position 2 goes to 3.
void KoDbExpressionEvaluatorData::advance()
{
    if (position <= length() - 2) {
        ++position;
        currentChar = expression[position];
    } else {
        currentChar = u' ';
        position = length();
    }
}

void KoDbExpressionEvaluatorData::setPosition(std::int32_t p)
{
    position = p;
    currentChar = charAt(p);
}

// Records a failure, discards the half-built value and token, and prints the message. Ending the
// token stream with kEnd gives the parser nothing more to read.
void KoDbExpressionEvaluatorData::setError(std::int32_t code, std::initializer_list<std::u16string> arguments)
{
    // The first error wins; later ones are usually consequences of it and would hide the cause. A
    // status already set in result therefore silences this call entirely.
    if (result.status != 0)
        return;
    tokenKind = kEnd;
    tokenUnit = KoDbExpressionCompoundUnit::kUnitless;
    tokenValue = 0.0;
    tokenText.clear();
    result.clear();
    result.unit = KoDbExpressionCompoundUnit::kUnitless;
    // Without arguments this fails silently: the status is set, but nothing is printed and
    // errorMessage is not filled. With arguments it is reported as kUnreported.
    if (code == kNoMessage) {
        result.status = kUnreported;
        if (arguments.size() == 0)
            return;
        code = kUnreported;
    }
    result.status = code;
    const std::u16string prefix = kodb::messageText(kodb::msg::exprErrorPrefix);
    // A code outside the message table is printed as its number, and errorMessage is left
    // unchanged.
    if (code <= 0 || code >= kMessageCount) {
        printLine(prefix + decimal(code) + u"\n");
        return;
    }
    const std::u16string message = kodb::expr::messageText(code, arguments);
    printLine(prefix + message + u"\n");
    errorMessage = message.c_str();
}

// ---------------------------------------------------------------------------------------------------------------
// The public evaluator: a handle on a shared implementation.

KoDbExpressionEvaluator::KoDbExpressionEvaluator() : mImp(new KoDbImpExpressionEvaluator(this)) {}

// Copies share one implementation, so a context pushed through one handle is seen by all its
// copies.
KoDbExpressionEvaluator::KoDbExpressionEvaluator(const KoDbExpressionEvaluator& other) : mImp(other.mImp)
{
    ++mImp->references;
}

KoDbExpressionEvaluator& KoDbExpressionEvaluator::operator=(const KoDbExpressionEvaluator& other)
{
    if (mImp != other.mImp) {
        ++other.mImp->references;
        // The last handle to leave deletes the implementation, and with it the contexts still on
        // its stack.
        if (--mImp->references == 0)
            delete mImp;
        mImp = other.mImp;
    }
    return *this;
}

KoDbExpressionEvaluator::~KoDbExpressionEvaluator()
{
    if (--mImp->references == 0)
        delete mImp;
}

// Thread rule: made once on first use; the field engine's rule holds for its use (objects/field_engine.cpp).
KoDbExpressionEvaluator* KoDbExpressionEvaluator::shared()
{
    // The object is never deleted, so the pointer stays valid even while other static objects are
    // being destroyed.
    static KoDbExpressionEvaluator* evaluator = new KoDbExpressionEvaluator;
    return evaluator;
}

Tarn::ErrorStatus KoDbExpressionEvaluator::evaluate(const KoString& expression, KoDbExpressionValue& result,
                                                    KoString& assignedName, KoString& errorMessage)
{
    return mImp->evaluate(expression, result, assignedName, errorMessage);
}

Tarn::ErrorStatus KoDbExpressionEvaluator::parse(const KoString& expression, KoString& errorMessage)
{
    return mImp->parse(expression, errorMessage);
}

Tarn::ErrorStatus KoDbExpressionEvaluator::getSymbols(const KoString& expression, KoString& assignedName,
                                                      KoArray<KoString>& symbols, KoArray<int>& argumentCounts,
                                                      KoString& errorMessage)
{
    return mImp->getSymbols(expression, assignedName, symbols, argumentCounts, errorMessage);
}

Tarn::ErrorStatus KoDbExpressionEvaluator::renameSymbols(KoString& expression, const KoString& newAssignedName,
                                                         const KoArray<KoString>& newNames)
{
    return mImp->renameSymbols(expression, newAssignedName, newNames);
}

void KoDbExpressionEvaluator::pushContext(KoDbExpressionEvaluatorContext* context)
{
    mImp->pushContext(context);
}

void KoDbExpressionEvaluator::popContext()
{
    mImp->popContext();
}

int KoDbExpressionEvaluator::angularUnits()
{
    return mImp->angularUnits();
}

double KoDbExpressionEvaluator::toRadians(double value, int units)
{
    return mImp->toRadians(value, units);
}

double KoDbExpressionEvaluator::fromRadians(double value, int units)
{
    return mImp->fromRadians(value, units);
}

// ---------------------------------------------------------------------------------------------------------------
// The implementation: contexts.

KoDbImpExpressionEvaluator::KoDbImpExpressionEvaluator(KoDbExpressionEvaluator* owner) : mOwner(owner)
{
    // The default context lies at the bottom of the stack, where it answers only what no pushed
    // context has claimed.
    mContexts.push_back(new KoDbExpressionDefaultEvaluatorContext);
    mOwnsDefaultContext = true;
}

// Deletes whatever is still on the stack. A caller that wants to keep or delete its own context
// must pop it before the last handle goes.
KoDbImpExpressionEvaluator::~KoDbImpExpressionEvaluator()
{
    for (KoDbExpressionEvaluatorContext* context : mContexts)
        delete context;
}

// A null context is not pushed, so it must not be matched by a popContext, which would remove a
// different one.
void KoDbImpExpressionEvaluator::pushContext(KoDbExpressionEvaluatorContext* context)
{
    if (context)
        mContexts.push_back(context);
}

// Takes the newest context off without deleting it, which hands it back to whoever pushed it. The
// default context cannot be popped.
void KoDbImpExpressionEvaluator::popContext()
{
    if (mContexts.empty() || (mContexts.size() == 1 && mOwnsDefaultContext))
        return;
    mContexts.pop_back();
}

// Asks the contexts from the newest down and stops at the first that claims the name, even if that
// one reports an error. The value is written only on success.
Tarn::ErrorStatus KoDbImpExpressionEvaluator::callSymbol(KoDbExpressionEvaluatorData* state, const KoString& name,
                                                         const KoArray<KoDbExpressionValue>& arguments,
                                                         bool parsingOnly, KoDbImpExpressionValue& value,
                                                         std::int32_t& code, KoString& message)
{
    // One span is recorded per query, before anyone answers, so entry i belongs to the i-th name
    // noted by a collector on top of the stack.
    if (state)
        state->querySpans.push_back(state->currentSpan);
    KoDbExpressionEvaluatorSymbolData data;
    data.set(name, arguments, KoDbExpressionValue(), parsingOnly);
    for (auto it = mContexts.rbegin(); it != mContexts.rend(); ++it) {
        if (!(*it)->evaluateSymbol(data))
            continue;
        code = data.errorCode();
        message = data.errorMessage();
        if (data.errorStatus() == Tarn::eOk) {
            const KoDbExpressionValue result = data.result();
            value.copyValue(result.imp());
        }
        return data.errorStatus();
    }
    // An unknown name leaves code 0 and an empty message, which sets it apart from a context that
    // claimed the name and described its own failure.
    code = 0;
    message.setEmpty();
    return Tarn::eInvalidInput;
}

// Offers the value to the contexts from the newest down; the first to claim the definition decides
// the status. The default context refuses, so without a pushed context that accepts definitions an
// assignment fails.
Tarn::ErrorStatus KoDbImpExpressionEvaluator::assignSymbol(const KoString& name, const KoDbImpExpressionValue& value,
                                                           KoString& message)
{
    KoDbExpressionEvaluatorSymbolData data;
    KoDbExpressionValue result;
    result.imp().copyValue(value);
    data.set(name, KoArray<KoDbExpressionValue>(), result, false);
    for (auto it = mContexts.rbegin(); it != mContexts.rend(); ++it) {
        if ((*it)->defineSymbol(data)) {
            message = data.errorMessage();
            return data.errorStatus();
        }
    }
    return Tarn::eInvalidInput;
}

// Reads system variables through getSystemVariable, apart from the symbols that callSymbol looks
// up. The value stays untouched unless a context answers without error.
Tarn::ErrorStatus KoDbImpExpressionEvaluator::getSymbolValue(const KoString& name, KoDbImpExpressionValue& value,
                                                             KoString& message)
{
    KoDbExpressionEvaluatorSymbolData data;
    data.setSymbolName(name);
    for (auto it = mContexts.rbegin(); it != mContexts.rend(); ++it) {
        if (!(*it)->getSystemVariable(data))
            continue;
        message = data.errorMessage();
        if (data.errorStatus() == Tarn::eOk) {
            const KoDbExpressionValue result = data.result();
            value.set(result.value());
        }
        return data.errorStatus();
    }
    return Tarn::eInvalidInput;
}

bool KoDbImpExpressionEvaluator::isSymbolSupported(const KoString& name)
{
    for (auto it = mContexts.rbegin(); it != mContexts.rend(); ++it)
        if ((*it)->isSymbolSupported(name))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Angles and units.

int KoDbImpExpressionEvaluator::angularUnits()
{
    KoDbImpExpressionValue value;
    KoString message;
    if (getSymbolValue(u"AUNITS", value, message) != Tarn::eOk)
        return 0;
    // A 16-bit integer is accepted here beside the scalar kinds, as a context may hold the setting
    // in that form.
    if (!value.isScalar() && value.type != KoDbEvalVariant::kInt16)
        return 0;
    const double units = value.d[0];
    // Settings are whole numbers, so exact comparison works; anything else, such as 5 or 1.5,
    // falls back to 0.
    return units == 1.0 || units == 2.0 || units == 3.0 || units == 4.0 ? static_cast<int>(units) : 0;
}

// A units value of -1 asks for the current AUNITS. Then 2 maps 200 to pi, 3 and values outside the
// range return the number as it is, and 0, 1 and 4 map 180 to pi.
double KoDbImpExpressionEvaluator::toRadians(double value, int units)
{
    if (units == -1)
        units = angularUnits();
    if (units < -1 || units == 3 || units > 4)
        return value;
    if (units == 2)
        return value * (std::numbers::pi / 200.0);
    return value * (std::numbers::pi / 180.0);
}

// Inverse of toRadians with the same choice of cases, which must be kept in step: pi becomes 200
// for units 2 and 180 for 0, 1 and 4.
double KoDbImpExpressionEvaluator::fromRadians(double value, int units)
{
    if (units == -1)
        units = angularUnits();
    if (units < -1 || units == 3 || units > 4)
        return value;
    if (units == 2)
        return value / (std::numbers::pi / 200.0);
    return value / (std::numbers::pi / 180.0);
}

// Only an LUNITS of 3 or 4 makes this a length. Other values, and a setting that cannot be read,
// give unitless.
KoDbExpressionCompoundUnit KoDbImpExpressionEvaluator::drawingLengthUnit()
{
    KoDbImpExpressionValue value;
    KoString message;
    if (getSymbolValue(u"LUNITS", value, message) == Tarn::eOk &&
        (value.isScalar() || value.type == KoDbEvalVariant::kInt16) && (value.d[0] == 3.0 || value.d[0] == 4.0))
        return KoDbExpressionCompoundUnit::kLength;
    return KoDbExpressionCompoundUnit::kUnitless;
}

// ---------------------------------------------------------------------------------------------------------------
// The driver.

Tarn::ErrorStatus KoDbImpExpressionEvaluator::evaluateData(KoDbExpressionEvaluatorData* state, KoString& assignedName,
                                                           bool parsingOnly)
{
    if (!state)
        return Tarn::eInvalidInput;
    mParsingOnly = parsingOnly;
    // An empty expression succeeds at once, leaving the result and assignedName as they were.
    if (state->expression.empty())
        return Tarn::eOk;

    const std::u16string typed = state->expression;
    std::u16string normalized;
    KoString rejection;
    // Also fills sourceIndex, which maps each normalised character to its place in the typed text;
    // renameSymbols needs it to carry spans back.
    if (!normalizeExpression(typed, normalized, state->sourceIndex, rejection)) {
        state->errorMessage = rejection;
        return Tarn::eInvalidInput;
    }
    state->expression = normalized;
    // Must follow the change of text, since the reading position and current character still
    // belong to the typed form.
    state->resetReading();
    KoDbImpExpressionValue start;
    // The unit type is found from both forms of the text and kept in baseType, because unit
    // arithmetic during parsing does not carry it along.
    start.unit.setDistanceBaseUnitType(distanceBaseUnit(typed, normalized, start.unit.getDistanceBaseUnitType()));
    const KoDbExpressionCompoundUnit::DistanceBaseUnitType baseType = start.unit.getDistanceBaseUnitType();
    state->result.copyValue(start);

    if (!nextToken(*state))
        return Tarn::eInvalidInput;
    std::u16string target;
    // A leading name may be a target or the first operand, and only the next token tells. In x=2+3
    // it is the target; in x+3 the reader is rewound and x is parsed again as part of the sum.
    if (state->tokenKind == kName) {
        target = state->tokenText;
        const Span targetSpan = state->nameSpan;
        if (!nextToken(*state))
            return Tarn::eInvalidInput;
        if (state->tokenKind == kAssign) {
            if (!nextToken(*state))
                return Tarn::eInvalidInput;
            // The span was saved before reading on, because nameSpan follows the name read last.
            state->assignmentSpan = targetSpan;
        } else {
            target.clear();
            state->resetReading();
            if (!nextToken(*state))
                return Tarn::eInvalidInput;
        }
    }
    if (state->hasError())
        return Tarn::eInvalidInput;
    parseSum(state);
    if (state->hasError())
        return Tarn::eInvalidInput;
    // Text left over after a complete sum is an error and is not ignored.
    if (state->tokenKind != kEnd) {
        state->setError(kSyntax);
        return Tarn::eInvalidInput;
    }

    // Returning here means that parsing never defines a symbol. The state keeps the normalised
    // text, to which its recorded spans refer.
    if (mParsingOnly) {
        assignedName = target.c_str();
        state->result.clear();
        state->result.unit = KoDbExpressionCompoundUnit::kUnitless;
        return Tarn::eOk;
    }

    // The checks run on a copy because checkValue sets the status of what it checks. On
    // state->result itself that status would make setError return at once, and no message would
    // appear.
    KoDbImpExpressionValue value;
    value.copyValue(state->result);
    // An integer out of range has its own message and returns eOutOfRange; failures of other
    // kinds, such as an infinite real, return eInvalidInput below.
    if (value.isInteger() && !checkValue(value)) {
        state->setError(kIntegerResult);
        return Tarn::eOutOfRange;
    }
    if (!checkValue(value)) {
        state->setError(value.status);
        return Tarn::eInvalidInput;
    }
    value.unit.setDistanceBaseUnitType(baseType);

    if (!target.empty()) {
        KoString message;
        // The context receives the value before the rounding to zero below, and a refused
        // assignment fails the whole evaluation.
        const Tarn::ErrorStatus assigned = assignSymbol(target.c_str(), value, message);
        if (assigned != Tarn::eOk) {
            state->setError(kSymbolAssignment, {message.kwszPtr()});
            return assigned;
        }
    }
    assignedName = target.c_str();
    if (value.type == KoDbEvalVariant::kNone || value.isInteger()) {
        state->result.copyValue(value);
    } else if (value.isScalar() || value.isPoint()) {
        state->result.type = value.type;
        // Removes rounding noise: a sine of pi computed as about 1.2e-16 becomes exactly 0. It
        // applies to each coordinate of a point.
        for (int i = 0; i < 3; ++i)
            state->result.d[i] = std::fabs(value.d[i]) < 1e-15 ? 0.0 : value.d[i];
        state->result.unit.setDistanceBaseUnitType(baseType);
    } else {
        // Text and functions can be values inside an expression but not its final result.
        state->setError(kInputKinds);
    }
    state->expression = typed;
    return state->hasError() ? Tarn::eInvalidInput : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpExpressionEvaluator::evaluate(const KoString& expression, KoDbExpressionValue& result,
                                                       KoString& assignedName, KoString& errorMessage)
{
    KoDbExpressionEvaluatorData state(expression);
    KoString target;
    const Tarn::ErrorStatus status = evaluateData(&state, target, false);
    // Both outputs are reset first, so after a failure the caller finds an empty value and name
    // and not those of an earlier call.
    result = KoDbExpressionValue();
    assignedName.setEmpty();
    if (status == Tarn::eOk) {
        result.imp().copyValue(state.result);
        result.imp().status = 0;
        assignedName = target;
    }
    errorMessage = state.errorMessage;
    return status;
}

Tarn::ErrorStatus KoDbImpExpressionEvaluator::parse(const KoString& expression, KoString& errorMessage)
{
    KoDbExpressionEvaluatorData state(expression);
    KoString target;
    const Tarn::ErrorStatus status = evaluateData(&state, target, true);
    errorMessage = state.errorMessage;
    return status;
}

// Runs the driver in parsing-only mode with a collector on top, so each name is noted before the
// other contexts are asked.
Tarn::ErrorStatus KoDbImpExpressionEvaluator::listSymbols(KoDbExpressionEvaluatorData& state, KoString& assignedName,
                                                          KoArray<KoString>& symbols)
{
    auto* collector = new KoDbSymbolCollectorExpressionEvaluatorContext(&symbols);
    pushContext(collector);
    const Tarn::ErrorStatus status = evaluateData(&state, assignedName, true);
    // The collector must leave the stack before it is deleted, or the next lookup would call a
    // dead object.
    if (!mContexts.empty() && mContexts.back() == collector)
        mContexts.pop_back();
    delete collector;
    return status;
}

// Names are listed once per query, in query order. On failure the lists and the target come back
// empty, though the collector may already have noted some names.
Tarn::ErrorStatus KoDbImpExpressionEvaluator::getSymbols(const KoString& expression, KoString& assignedName,
                                                         KoArray<KoString>& symbols, KoArray<int>& argumentCounts,
                                                         KoString& errorMessage)
{
    KoDbExpressionEvaluatorData state(expression);
    symbols.setLogicalLength(0);
    argumentCounts.setLogicalLength(0);
    assignedName.setEmpty();
    const Tarn::ErrorStatus status = listSymbols(state, assignedName, symbols);
    if (status == Tarn::eOk) {
        for (int count : state.argumentCounts)
            argumentCounts.append(count);
    } else {
        assignedName.setEmpty();
        symbols.setLogicalLength(0);
    }
    errorMessage = state.errorMessage;
    return status;
}

// Expects one new name per listed symbol, in the order getSymbols gives, repeats included; an
// empty newAssignedName keeps the target. The text is replaced only at the end, so a failed call
// leaves it unchanged.
Tarn::ErrorStatus KoDbImpExpressionEvaluator::renameSymbols(KoString& expression, const KoString& newAssignedName,
                                                            const KoArray<KoString>& newNames)
{
    KoDbExpressionEvaluatorData state(expression);
    KoString target;
    KoArray<KoString> symbols;
    const Tarn::ErrorStatus status = listSymbols(state, target, symbols);
    if (status != Tarn::eOk)
        return status;
    // With nothing to rename the call succeeds, whatever the length of newNames.
    if (target.isEmpty() && symbols.isEmpty())
        return Tarn::eOk;
    if (symbols.length() != newNames.length())
        return Tarn::eInvalidInput;

    // The spans were found in the normalised text; the rewrite is of the text as typed, so each span is carried
    // back to the characters it came from.
    const std::u16string typed = expression.kwszPtr();
    // Characters added by normalisation have a negative source index and are skipped. A span whose
    // characters map to 4, 5 and -1 becomes start 4, length 2; one made only of added characters
    // has no typed place and returns false.
    auto typedSpan = [&](const Span& span, Span& out) {
        std::int32_t first = -1;
        std::int32_t last = -1;
        for (std::int32_t i = span.start; i < span.start + span.length; ++i) {
            if (i < 0 || i >= static_cast<std::int32_t>(state.sourceIndex.size()) || state.sourceIndex[i] < 0)
                continue;
            if (first < 0)
                first = state.sourceIndex[i];
            last = state.sourceIndex[i];
        }
        if (first < 0)
            return false;
        out = Span{first, last - first + 1};
        return true;
    };
    struct Replacement
    {
        Span span;
        std::u16string text;
    };
    // A name listed as the normalisation spelled it (an inch mark added after feet) keeps its typed characters
    // when it is not renamed: only a name that changes is written anew.
    std::vector<Replacement> replacements;
    if (!target.isEmpty() && !newAssignedName.isEmpty() && newAssignedName.compare(target) != 0) {
        Span span;
        if (typedSpan(state.assignmentSpan, span))
            replacements.push_back({span, newAssignedName.kwszPtr()});
    }
    // symbols, newNames and querySpans run in parallel; the second bound keeps the index inside
    // the recorded spans.
    for (int i = 0; i < symbols.length() && i < static_cast<int>(state.querySpans.size()); ++i) {
        if (newNames[i].compare(symbols[i]) == 0)
            continue;
        const int spanIndex = state.querySpans[i];
        Span span;
        // A query made without a current span carries -1, so there is no text to replace and it is
        // passed over.
        if (spanIndex < 0 || spanIndex >= static_cast<int>(state.symbolSpans.size()) ||
            !typedSpan(state.symbolSpans[spanIndex], span))
            continue;
        replacements.push_back({span, newNames[i].kwszPtr()});
    }
    // The rewrite copies the text from left to right, and neither the target nor the query order
    // ensures that.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.span.start < b.span.start; });
    std::u16string out;
    std::int32_t from = 0;
    for (const Replacement& r : replacements) {
        // A span that starts inside text already replaced is dropped, so a name queried twice at
        // one place is written once.
        if (r.span.start < from)
            continue;
        // Copies the untouched text before the name. For x=a+b with b renamed to width, the span
        // is start 4, length 1: "x=a+" is copied, "width" added, and from becomes 5.
        out.append(typed, from, r.span.start - from);
        out += r.text;
        from = r.span.start + r.span.length;
    }
    if (from < static_cast<std::int32_t>(typed.size()))
        out.append(typed, from, std::u16string::npos);
    expression = out.c_str();
    return Tarn::eOk;
}
