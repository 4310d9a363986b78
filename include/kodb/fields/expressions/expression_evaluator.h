#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbExpressionEvaluatorContext;
class KoDbExpressionValue;
class KoDbImpExpressionEvaluator;

/// Computes short formulas: numbers with units (feet and inches, angles, areas, volumes), vectors, names and
/// functions that its contexts resolve, and an optional assignment "name = expression". Errors are codes of its
/// message table; the first error of an evaluation stays, is printed after the error prefix through the host's
/// text output, and its text is handed back.
///
/// A new evaluator owns a default context at the bottom of its stack. Copies share one implementation (and so
/// one stack of contexts), which the last copy to go frees together with the contexts still on the stack.
/// Contexts that a caller pushes stay the caller's as long as it pops them again.
class KODB_API KoDbExpressionEvaluator
{
public:
    KoDbExpressionEvaluator();
    KoDbExpressionEvaluator(const KoDbExpressionEvaluator& other);
    KoDbExpressionEvaluator& operator=(const KoDbExpressionEvaluator& other);
    virtual ~KoDbExpressionEvaluator();

    /// The evaluator of the process, made on the first call and never destroyed. Angle units and the names that
    /// the lexer asks about come from its stack, whichever evaluator reads the expression.
    static KoDbExpressionEvaluator* shared();

    /// Evaluates. On success `result` is the value and `assignedName` the target of an assignment (or empty); on
    /// failure both are empty. `errorMessage` receives the first error's text. eOk; eInvalidInput for any error
    /// reported; eOutOfRange for an integer result outside 32 bits; the status of a context that refused an
    /// assignment.
    virtual Tarn::ErrorStatus evaluate(const KoString& expression, KoDbExpressionValue& result, KoString& assignedName,
                                       KoString& errorMessage);
    /// Checks syntax and operand kinds without computing or assigning anything.
    virtual Tarn::ErrorStatus parse(const KoString& expression, KoString& errorMessage);
    /// The names that the contexts are asked for while the expression is read, in order and with repeats, and
    /// the argument count of each name written in the text (-1 for one without an argument list). On failure
    /// all three outputs are empty.
    virtual Tarn::ErrorStatus getSymbols(const KoString& expression, KoString& assignedName, KoArray<KoString>& symbols,
                                         KoArray<int>& argumentCounts, KoString& errorMessage);
    /// Rewrites the expression with one new name for each name that getSymbols lists, and the assignment target
    /// with `newAssignedName` (kept when that is empty). eInvalidInput, changing nothing, when the counts differ.
    virtual Tarn::ErrorStatus renameSymbols(KoString& expression, const KoString& newAssignedName,
                                            const KoArray<KoString>& newNames);
    virtual void pushContext(KoDbExpressionEvaluatorContext* context);
    /// Removes the top context without deleting it; the default context stays.
    virtual void popContext();
    /// The current angular units, 0 to 4, from "AUNITS" (0 when no context answers with 1 to 4).
    virtual int angularUnits();
    /// An angle in `units` (-1: the current units) to radians: 2 grads, 3 radians as they are, 0, 1 and 4
    /// degrees; other codes give the value unchanged.
    virtual double toRadians(double value, int units = -1);
    virtual double fromRadians(double value, int units = -1);

    KoDbImpExpressionEvaluator* imp() const { return mImp; }

private:
    KoDbImpExpressionEvaluator* mImp;
};
