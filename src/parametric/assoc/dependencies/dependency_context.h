#pragma once

// The expression context through which an associative variable evaluates its expression: the names it uses are
// answered by its value dependencies, by position, or by the variables of its network, by name.

#include <kodb/fields/expressions/evaluator_context.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbObject;
class KoDbObjectId;

class KoDbUseDependenciesExpressionContext : public KoDbExpressionBasicEvaluatorContext
{
public:
    /// The arrays and the owner are not copied: they outlive the context's time on the stack. With positions the
    /// k-th dependency answers the plain name of that position; without, names go to the owner's network.
    KoDbUseDependenciesExpressionContext(const KoArray<KoDbObjectId>* dependencyIds, const KoArray<int>* positions,
                                         const KoDbObject* owner);
    ~KoDbUseDependenciesExpressionContext() override;

    bool evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data) override;
    bool defineSymbol(KoDbExpressionEvaluatorSymbolData& data) override;
    /// ANGBASE, ANGDIR, LUNITS and AUNITS from the owner's database; false for every other name, and for all of
    /// them when the owner has no database, so that the default context answers.
    bool getSystemVariable(KoDbExpressionEvaluatorSymbolData& data) override;
    /// "EXP", "%" and ";".
    bool isSymbolSupported(KoString name) override;

private:
    const KoDbObject* mOwner;
    const KoArray<KoDbObjectId>* mDependencyIds;
    const KoArray<int>* mPositions;
    std::int32_t mOccurrence = -1;
    std::int32_t mNextDependency = 0;
};
