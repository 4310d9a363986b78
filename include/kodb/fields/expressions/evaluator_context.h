#pragma once

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

class KoDbExpressionEvaluatorSymbolData;

/// A source of names for the expression evaluator: functions, named values and system variables. The evaluator
/// asks the contexts on its stack from the top down; the first that answers true ends the search.
class KODB_API KoDbExpressionEvaluatorContext
{
public:
    virtual ~KoDbExpressionEvaluatorContext();
    /// Resolves a name or a call; true when this context answered (the answer may be an error).
    virtual bool evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data) = 0;
    /// Stores a function or a named value; true when stored.
    virtual bool defineSymbol(KoDbExpressionEvaluatorSymbolData& data) = 0;
    /// Answers a system variable such as "AUNITS"; true when answered.
    virtual bool getSystemVariable(KoDbExpressionEvaluatorSymbolData& data) = 0;
    /// Whether this context claims a name that the lexer would otherwise read as something else ("%", ";", "E",
    /// "N", "S", "W", "EXP"). False for every name here.
    virtual bool isSymbolSupported(KoString name);
};

/// A context with a table of functions and one of named values, both keyed by the name in upper case, so that
/// names that differ only in case are one symbol. The tables only grow.
class KODB_API KoDbExpressionBasicEvaluatorContext : public KoDbExpressionEvaluatorContext
{
public:
    KoDbExpressionBasicEvaluatorContext(const KoDbExpressionBasicEvaluatorContext& other);
    KoDbExpressionBasicEvaluatorContext& operator=(const KoDbExpressionBasicEvaluatorContext& other);
    ~KoDbExpressionBasicEvaluatorContext() override;

    /// Calls the function of that name (also with no arguments: the function reports its own arity), or gives the
    /// value of that name as the result; false when it has neither.
    bool evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data) override;
    /// Stores the result under the name: a function (type 9999) or, without its unit, an integer, real or point,
    /// replacing one of that name. An unset result stores nothing and answers true; a name with arguments sets
    /// eInvalidInput with a message and answers false, as does a value of another kind (without a message).
    bool defineSymbol(KoDbExpressionEvaluatorSymbolData& data) override;

    /// Registers a function under a name. A name that is empty or holds one of the characters $()[]{},.=+-/*!^%#
    /// @&\'"?<>, blank, ~, back quote, |, ; and : gives eInvalidInput with the message in `message` and stores
    /// nothing. A second function of a name replaces the first.
    Tarn::ErrorStatus addFunction(const KoString& name, KoDbEvalVariant::Function function, KoString& message);

protected:
    KoDbExpressionBasicEvaluatorContext();

private:
    struct Tables;
    Tables* mTables;
};

/// The context that every evaluator keeps at the bottom of its stack: the functions SIN, COS, ASIN, ACOS, ATAN,
/// SQRT, EXP, ROUND, ABS, LN and LOG, and the system variables LASTPOINT (the origin), ANGBASE (0.0), ANGDIR (0),
/// LUNITS (2) and AUNITS (0, degrees). It defines nothing.
class KODB_API KoDbExpressionDefaultEvaluatorContext : public KoDbExpressionBasicEvaluatorContext
{
public:
    KoDbExpressionDefaultEvaluatorContext();
    bool evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data) override;
    bool defineSymbol(KoDbExpressionEvaluatorSymbolData& data) override;
    bool getSystemVariable(KoDbExpressionEvaluatorSymbolData& data) override;
};

/// Appends every name it is asked to resolve, as written and with repeats, to an array that the caller owns, and
/// answers false so that the contexts below still resolve it. The evaluator puts one on its stack to list the
/// symbols of an expression.
class KODB_API KoDbSymbolCollectorExpressionEvaluatorContext : public KoDbExpressionBasicEvaluatorContext
{
public:
    explicit KoDbSymbolCollectorExpressionEvaluatorContext(KoArray<KoString>* names);
    bool evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data) override;
    bool defineSymbol(KoDbExpressionEvaluatorSymbolData& data) override;
    bool getSystemVariable(KoDbExpressionEvaluatorSymbolData& data) override;

private:
    KoArray<KoString>* mNames;
};

/// The built-in functions, by the name under which they are registered. The default context registers the
/// first eleven; the context of associative dependencies registers the other fourteen (TAN, COSH, SINH, TANH,
/// ACOSH, ASINH, ATANH, SIGN, FLOOR, CEIL, MAX, MIN, POW, RANDOM), which are here for it and for hosts.
struct KoDbExpressionFunctionEntry
{
    const char16_t* name;
    KoDbEvalVariant::Function function;
};
KODB_API const KoDbExpressionFunctionEntry* kodbDefaultExpressionFunctions(int& count);
KODB_API const KoDbExpressionFunctionEntry* kodbDependencyExpressionFunctions(int& count);
