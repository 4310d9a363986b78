/*
 * Resolves the symbols of an expression to the values of dependencies or variables. When positions
 * are given, evaluateSymbol counts the symbols without parameters and gives those at the listed
 * positions the value of the dependency with the same index. Without positions it looks the name
 * up as a variable through the owner. Names that neither way resolves go to the basic evaluator
 * context. The two counters move forward with each symbol, so the symbols must be evaluated in the
 * order the positions were counted in.
 */
#include "parametric/assoc/dependencies/dependency_context.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/expressions/compound_unit.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/fields/expressions/symbol_data.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>

#include <string>

namespace {

std::u16string upper(const KoString& text)
{
    // A string without a buffer becomes an empty name, since constructing from a null pointer is
    // not allowed.
    std::u16string result = text.kwszPtr() ? text.kwszPtr() : u"";
    for (char16_t& c : result)
        c = koutToUpper(c);
    return result;
}

void answer(KoDbExpressionEvaluatorSymbolData& data, const KoDbEvalVariant& value)
{
    data.setResult(KoDbExpressionValue(value, KoDbExpressionCompoundUnit()));
}

} // namespace

// Keeps the pointers and copies nothing: the two arrays and the owner must outlive the context.
KoDbUseDependenciesExpressionContext::KoDbUseDependenciesExpressionContext(const KoArray<KoDbObjectId>* dependencyIds,
                                                                           const KoArray<int>* positions,
                                                                           const KoDbObject* owner)
    : mOwner(owner), mDependencyIds(dependencyIds), mPositions(positions)
{
    int count = 0;
    const KoDbExpressionFunctionEntry* functions = kodbDependencyExpressionFunctions(count);
    KoString message;
    for (int i = 0; i < count; ++i)
        (void)addFunction(KoString(functions[i].name), functions[i].function, message);
}

KoDbUseDependenciesExpressionContext::~KoDbUseDependenciesExpressionContext() = default;

bool KoDbUseDependenciesExpressionContext::evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data)
{
    // A symbol with parameters is a function call. It goes on before the counter, so it takes up
    // no position.
    if (!data.inputParameters().isEmpty())
        return KoDbExpressionBasicEvaluatorContext::evaluateSymbol(data);
    if (mPositions && !mPositions->isEmpty()) {
        // Every position bound: the name is no reference, and the basic look-up (the functions first) answers.
        if (mNextDependency >= mPositions->length())
            return KoDbExpressionBasicEvaluatorContext::evaluateSymbol(data);
        // With mOccurrence starting at 0, positions 1 and 3 and ids a and b, the first symbol
        // takes a, the second goes to the basic look-up and the third takes b. After that every
        // position is bound and counting stops.
        ++mOccurrence;
        if (mOccurrence == (*mPositions)[mNextDependency] && mDependencyIds &&
            mNextDependency < mDependencyIds->length()) {
            // The index moves on before the dependency is opened, so one that fails still uses up
            // its position and the next keeps its own.
            const KoDbObjectId id = (*mDependencyIds)[mNextDependency++];
            KoDbSmartObjectPointer<KoDbAssocValueDependency> dependency(id, KoDb::kForRead, true);
            if (dependency.status() != Tarn::eOk) {
                // True means the symbol was dealt with, here by an error. Returning false or
                // falling through could let another meaning of the name hide the failure.
                data.setError(dependency.status(), KoString());
                return true;
            }
            KoDbEvalVariant value;
            const Tarn::ErrorStatus status = dependency->getDependentOnObjectValue(value);
            if (status != Tarn::eOk)
                data.setError(status, KoString());
            else
                answer(data, value);
            return true;
        }
        return KoDbExpressionBasicEvaluatorContext::evaluateSymbol(data);
    }
    const KoDbAssocVariable* owner = KoDbAssocVariable::cast(mOwner);
    if (owner) {
        const KoDbObjectId found = owner->findObjectByName(data.symbolName(), KoDbAssocVariable::desc());
        if (!found.isNull()) {
            KoDbSmartObjectPointer<KoDbAssocVariable> variable(found, KoDb::kForRead);
            // Once a variable is found the name is settled: if it does not open, its error is
            // reported and the basic look-up is not tried.
            data.setError(variable.status(), KoString());
            if (variable.status() == Tarn::eOk)
                answer(data, variable->value());
            return true;
        }
    }
    return KoDbExpressionBasicEvaluatorContext::evaluateSymbol(data);
}

// Refuses every definition, so an expression can read symbols through this context but not create
// them.
bool KoDbUseDependenciesExpressionContext::defineSymbol(KoDbExpressionEvaluatorSymbolData&)
{
    return false;
}

bool KoDbUseDependenciesExpressionContext::getSystemVariable(KoDbExpressionEvaluatorSymbolData& data)
{
    // The settings belong to the owner's drawing. Without an owner, or with one outside a
    // database, no system variable is known.
    const KoDbDatabase* database = mOwner ? mOwner->database() : nullptr;
    if (!database)
        return false;
    const std::u16string name = upper(data.symbolName());
    if (name == u"ANGBASE")
        answer(data, KoDbEvalVariant(database->angbase()));
    else if (name == u"ANGDIR")
        answer(data, KoDbEvalVariant(static_cast<std::int32_t>(database->angdir() ? 1 : 0)));
    else if (name == u"LUNITS")
        answer(data, KoDbEvalVariant(static_cast<std::int32_t>(database->lunits())));
    else if (name == u"AUNITS")
        answer(data, KoDbEvalVariant(static_cast<std::int32_t>(database->aunits())));
    else
        return false;
    return true;
}

bool KoDbUseDependenciesExpressionContext::isSymbolSupported(KoString name)
{
    // Compared in upper case, so exp and Exp count as EXP.
    const std::u16string text = upper(name);
    return text == u"EXP" || text == u"%" || text == u";";
}
