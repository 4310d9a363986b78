#pragma once

#include "fields/expressions/expression_value_imp.h"

#include <kodb/fields/expressions/compound_unit.h>
#include <kodb/fields/expressions/evaluator_context.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/foundation/strings/ko_string.h>

#include "foundation/basics/message.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kodb::expr {

/// Kinds of token.
#include "fields/expressions/evaluator_token_kinds.h"

/// Codes of the message table that the evaluator raises.
#include "fields/expressions/evaluator_message_codes.h"

/// The text of a message of the table, "%s" replaced by the arguments in order (missing ones by nothing); other
/// percent signs stay as they are.
std::u16string messageText(std::int32_t code, std::initializer_list<std::u16string> arguments);
/// The text of another message of the evaluator with "%s" replaced by `argument`.
std::u16string substituteMessage(kodb::MessageId id, const KoString& argument);
/// The localized names of square feet, square inches, cubic feet and cubic inches, by marker.
std::u16string unitName(char16_t marker);

struct Span
{
    std::int32_t start = 0;
    std::int32_t length = 0;
};

/// The angle in [0, 2π).
double normalizeAngle(double radians);

} // namespace kodb::expr

class KoDbImpExpressionEvaluator;

/// The state of one evaluation: the text being read, the current token and the result.
class KoDbExpressionEvaluatorData
{
public:
    explicit KoDbExpressionEvaluatorData(const KoString& expression);
    virtual ~KoDbExpressionEvaluatorData();

    /// Empties the lists and the token and goes back to the start of the text; the result stays.
    void resetReading();
    void advance();
    bool atEnd() const { return position >= length(); }
    void setPosition(std::int32_t p);
    std::int32_t length() const { return static_cast<std::int32_t>(expression.size()); }
    char16_t charAt(std::int32_t p) const { return p >= 0 && p < length() ? expression[p] : u' '; }

    bool hasError() const { return result.status != 0; }
    /// Reports an error; the first one of an evaluation stays.
    void setError(std::int32_t code, std::initializer_list<std::u16string> arguments = {});

    KoDbImpExpressionEvaluator* evaluator = nullptr;
    KoDbImpExpressionValue result;
    std::u16string tokenText;
    std::int32_t tokenKind = kodb::expr::kEnd;
    KoDbExpressionCompoundUnit tokenUnit;
    double tokenValue = 0.0;
    std::u16string expression;
    std::vector<kodb::expr::Span> symbolSpans;
    std::vector<int> argumentCounts;
    kodb::expr::Span assignmentSpan;
    std::int32_t position = -1;
    char16_t currentChar = u' ';
    KoString errorMessage;

    /// Where the last name token starts in the text and how long it is there (its text may be cut).
    kodb::expr::Span nameSpan;
    /// For each character of the normalised text, its index in the text as typed (-1 for one that the
    /// normalisation inserted); spans are carried back through it.
    std::vector<std::int32_t> sourceIndex;
    /// For each name that the contexts were asked to resolve, the index of its span, -1 when the text does not
    /// hold it (the host function that getvar calls).
    std::vector<int> querySpans;
    int currentSpan = -1;
    /// How many sums are being read inside one another: parentheses, vector components and arguments nest the
    /// recursive descent, which refuses more than kMaxNesting of them as a syntax error.
    int nesting = 0;
    static constexpr int kMaxNesting = 256;
};

namespace kodb::expr {

/// Rejects a text that holds a marker, else writes the text with feet and inches completed and the unit names
/// replaced by their markers, and for each character of it the index it came from.
bool normalizeExpression(const std::u16string& text, std::u16string& out, std::vector<std::int32_t>& sourceIndex,
                         KoString& message);
/// The distance base unit type that the written marks choose, or `current` when they choose none.
KoDbExpressionCompoundUnit::DistanceBaseUnitType
distanceBaseUnit(const std::u16string& typed, const std::u16string& normalized,
                 KoDbExpressionCompoundUnit::DistanceBaseUnitType current);
bool nextToken(KoDbExpressionEvaluatorData& state);
void readNumber(KoDbExpressionEvaluatorData& state, bool allowExponent);
void readQuantity(KoDbExpressionEvaluatorData& state, bool angleMode, int defaultAngleUnits);
void readBearing(KoDbExpressionEvaluatorData& state);

/// Checks a computed value: not finite gives `code`, an integer outside 32 bits code 3. True when sound.
bool checkValue(KoDbImpExpressionValue& value, std::int32_t code = kOverflow);

} // namespace kodb::expr

/// The evaluator's implementation: its stack of contexts and its grammar.
class KoDbImpExpressionEvaluator
{
public:
    explicit KoDbImpExpressionEvaluator(KoDbExpressionEvaluator* owner);
    virtual ~KoDbImpExpressionEvaluator();

    virtual Tarn::ErrorStatus evaluate(const KoString& expression, KoDbExpressionValue& result, KoString& assignedName,
                                       KoString& errorMessage);
    virtual Tarn::ErrorStatus parse(const KoString& expression, KoString& errorMessage);
    virtual Tarn::ErrorStatus getSymbols(const KoString& expression, KoString& assignedName, KoArray<KoString>& symbols,
                                         KoArray<int>& argumentCounts, KoString& errorMessage);
    virtual Tarn::ErrorStatus renameSymbols(KoString& expression, const KoString& newAssignedName,
                                            const KoArray<KoString>& newNames);
    virtual void pushContext(KoDbExpressionEvaluatorContext* context);
    virtual void popContext();
    virtual int angularUnits();
    double toRadians(double value, int units);
    double fromRadians(double value, int units);

    Tarn::ErrorStatus evaluateData(KoDbExpressionEvaluatorData* state, KoString& assignedName, bool parsingOnly);
    Tarn::ErrorStatus callSymbol(KoDbExpressionEvaluatorData* state, const KoString& name,
                                 const KoArray<KoDbExpressionValue>& arguments, bool parsingOnly,
                                 KoDbImpExpressionValue& value, std::int32_t& code, KoString& message);
    Tarn::ErrorStatus assignSymbol(const KoString& name, const KoDbImpExpressionValue& value, KoString& message);
    Tarn::ErrorStatus getSymbolValue(const KoString& name, KoDbImpExpressionValue& value, KoString& message);
    bool isSymbolSupported(const KoString& name);

    virtual void parsePrimary(KoDbExpressionEvaluatorData* state);
    virtual void parsePower(KoDbExpressionEvaluatorData* state);
    virtual void parseTerm(KoDbExpressionEvaluatorData* state);
    virtual void parseSum(KoDbExpressionEvaluatorData* state);
    virtual void parseVector(KoDbExpressionEvaluatorData* state);

    bool parsingOnly() const { return mParsingOnly; }
    /// The length unit of the drawing: length when "LUNITS" is 3 or 4, else unitless.
    KoDbExpressionCompoundUnit drawingLengthUnit();

    int references = 1;

private:
    /// Lists the symbols; the state keeps the spans for a rename.
    Tarn::ErrorStatus listSymbols(KoDbExpressionEvaluatorData& state, KoString& assignedName,
                                  KoArray<KoString>& symbols);
    /// An atom: a number, a constant, a name, a function, the last point, a sum in parentheses or a vector. False,
    /// with the error in the state, when it fails.
    bool parseAtom(KoDbExpressionEvaluatorData* state, KoDbImpExpressionValue& value);
    /// Checks an atom's value and takes its sign.
    bool applySign(KoDbExpressionEvaluatorData* state, KoDbImpExpressionValue& value, bool negate);
    void parseName(KoDbExpressionEvaluatorData* state, KoDbImpExpressionValue& value);
    void parseGetvar(KoDbExpressionEvaluatorData* state, KoDbImpExpressionValue& value);
    void parseCvunit(KoDbExpressionEvaluatorData* state, KoDbImpExpressionValue& value);
    bool readUnitName(KoDbExpressionEvaluatorData* state, std::u16string& name);
    void applySum(KoDbExpressionEvaluatorData* state, std::int32_t op, KoDbImpExpressionValue& left,
                  const KoDbImpExpressionValue& right);
    void applyTerm(KoDbExpressionEvaluatorData* state, std::int32_t op, KoDbImpExpressionValue& left,
                   const KoDbImpExpressionValue& right);
    void applyPower(KoDbExpressionEvaluatorData* state, std::int32_t op, KoDbImpExpressionValue& left,
                    const KoDbImpExpressionValue& right);

    using Level = void (KoDbImpExpressionEvaluator::*)(KoDbExpressionEvaluatorData*);
    using Apply = void (KoDbImpExpressionEvaluator::*)(KoDbExpressionEvaluatorData*, std::int32_t,
                                                       KoDbImpExpressionValue&, const KoDbImpExpressionValue&);
    /// A binary level: operands of the level below joined left to right by the operators it takes; each result
    /// is checked outside parsing.
    void parseLevel(KoDbExpressionEvaluatorData* state, Level lower, bool (*isOperator)(std::int32_t), Apply apply);

    KoDbExpressionEvaluator* mOwner;
    bool mParsingOnly = false;
    bool mOwnsDefaultContext = false;
    std::vector<KoDbExpressionEvaluatorContext*> mContexts;
};
