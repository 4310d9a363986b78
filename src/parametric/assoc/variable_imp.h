/*
 * Holds the state and the overridable operations behind a KoDbAssocVariable: its name, expression
 * text, value and dependency ids. The public object and this one reach each other through
 * variable() and impOf(), both unchecked static casts. The upkeep of the expression is split into
 * steps of their own, declared after the overrides.
 */
#pragma once

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_variable.h>

#include "parametric/assoc/actions/action_imp.h"

class KoDbImpAssocVariable : public KoDbImpAssocAction
{
public:
    enum VariableUndoStep : std::int16_t {
        kUndoValue = 0,
    };

    explicit KoDbImpAssocVariable(KoDbAssocVariable* owner) : KoDbImpAssocAction(owner) {}
    ~KoDbImpAssocVariable() override;

    // The cast holds because the constructor takes a KoDbAssocVariable as owner and nothing else.
    KoDbAssocVariable* variable() const { return static_cast<KoDbAssocVariable*>(publicObject()); }

    virtual Tarn::ErrorStatus setName(const KoString& newName, bool updateReferencingExpressions);
    virtual Tarn::ErrorStatus setExpression(const KoString& newExpression, bool validate, bool updateDependencies);
    virtual Tarn::ErrorStatus setValue(const KoDbEvalVariant& newValue);
    // Being const, it cannot assign the value member: the result leaves through evaluatedValue,
    // and storing it is a separate act.
    virtual Tarn::ErrorStatus evaluateExpression(KoDbEvalVariant& evaluatedValue) const;
    virtual KoDbObjectId findObjectByName(const KoString& objectName, const KoRxClass* requiredClass) const;

    Tarn::ErrorStatus getDependencies(bool readWanted, bool writeWanted, KoArray<KoDbObjectId>& ids) const override;
    Tarn::ErrorStatus removeAllDependencies(bool alsoEraseThem) override;
    void evaluateStep(KoDbAssocEvaluationCallback* callback) override;
    bool isEqualTo(const KoDbAssocAction* other) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    // Steps of the expression's upkeep.
    Tarn::ErrorStatus collectReferencedVariables(const KoString& text, KoArray<KoDbObjectId>& variables) const;
    Tarn::ErrorStatus rebuildReferenceDependencies();
    Tarn::ErrorStatus renameReference(KoDbObjectId dependencyId, const KoString& newText);
    Tarn::ErrorStatus updateReferencingExpressions();
    Tarn::ErrorStatus replaceErasedReferences();
    void clearExpression();
    void storeValue(const KoDbEvalVariant& newValue);

    // The members are public, so code that gets here through impOf() can write them without
    // passing through setName, setExpression or setValue.
    KoString name;
    KoString expression;
    KoDbEvalVariant value;
    KoArray<KoDbObjectId> referenceDependencies;
    KoArray<int> symbolIndexes;
};

namespace kodb::assoc {

// The pointer must not be null, since imp() is called on it. A const variable still yields a
// writable implementation.
inline KoDbImpAssocVariable* impOf(const KoDbAssocVariable* variable)
{
    return static_cast<KoDbImpAssocVariable*>(variable->imp());
}

} // namespace kodb::assoc
