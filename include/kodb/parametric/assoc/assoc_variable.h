#pragma once

#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

class KoDbEvalVariant;
class KoDbImpAssocVariable;
class KoRxClass;
class KoString;

/// A named value that lives in an associative network as an action. Its value is set directly or computed from
/// an expression that may name other variables of the same network; each such name gets a value dependency on its
/// variable, so that the network evaluates variables in the order of their references.
class KODB_API KoDbAssocVariable : public KoDbAssocAction
{
    KORX_DECLARE_MEMBERS(KoDbAssocVariable);

public:
    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbAssocVariable();
    ~KoDbAssocVariable() override;

    const KoString& name() const;
    const KoString& expression() const;
    const KoDbEvalVariant& value() const;
    /// Names are compared without regard to case and not checked for uniqueness. With
    /// `updateReferencingExpressions` the expressions that name this variable are rewritten.
    Tarn::ErrorStatus setName(const KoString& newName, bool updateReferencingExpressions);
    /// With `validate` an expression that refers back to this variable, directly or through others, gives
    /// eInvalidInput and changes nothing; with `updateDependencies` the reference dependencies are made anew.
    Tarn::ErrorStatus setExpression(const KoString& newExpression, bool validate, bool updateDependencies);
    /// Sets the value; the expression stays.
    Tarn::ErrorStatus setValue(const KoDbEvalVariant& newValue);
    /// Computes the expression (or gives the stored value when it is empty) without storing it.
    Tarn::ErrorStatus evaluateExpression(KoDbEvalVariant& evaluatedValue) const;
    /// The variable of the name in the owning network, or null.
    KoDbObjectId findObjectByName(const KoString& objectName, const KoRxClass* requiredClass) const;
    /// The reference dependencies and, for each, the position of its name among the expression's symbols.
    const KoArray<KoDbObjectId>& referenceDependencies() const;
    const KoArray<int>& symbolIndexes() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
};
