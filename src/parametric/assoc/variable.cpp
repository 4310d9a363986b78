// Associative variables: a named value set directly or computed from an expression that names other variables
// of the same network.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "objects/dictionaries/partial_undo.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/dependency_context.h"
#include "parametric/assoc/value_form.h"
#include "parametric/assoc/variable_imp.h"
#include "parametric/assoc/ztx_items.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace kodb::assoc;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssocVariable, KoDbAssocAction, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = kClassMaintenance, .proxyFlags = kClassProxyFlags,
                                           .ztxName = u"KODBASSOCVARIABLE", .appName = u"KoDbAssocVariable")

namespace {

// The context of one evaluation on the shared evaluator's stack for the time of a scope.
class PushedContext
{
public:
    // The evaluator must not be null, so callers make sure of that first. The context is given the
    // addresses of the variable's own lists, so the variable has to outlive this scope.
    PushedContext(KoDbExpressionEvaluator* evaluator, const KoDbImpAssocVariable& variable)
        : mEvaluator(evaluator),
          mContext(&variable.referenceDependencies, &variable.symbolIndexes, variable.publicObject())
    {
        mEvaluator->pushContext(&mContext);
    }
    // The body runs before mContext is destroyed, so the context is off the evaluator's stack
    // before its address becomes invalid.
    ~PushedContext() { mEvaluator->popContext(); }
    // A copy would pop a context that it never pushed.
    PushedContext(const PushedContext&) = delete;
    PushedContext& operator=(const PushedContext&) = delete;

private:
    KoDbExpressionEvaluator* mEvaluator;
    KoDbUseDependenciesExpressionContext mContext;
};

// The names of an expression as the evaluator reads it; a name without an argument list is one it may not know.
struct Symbols
{
    // names and argumentCounts run in parallel, and a count of -1 marks a name without an argument
    // list. The symbolIndexes of a variable are positions in names.
    KoArray<KoString> names;
    KoArray<int> argumentCounts;
    KoString assigned;
};

// Only reads the names and evaluates nothing. A missing evaluator gives eInvalidInput, so code
// that got eOk from here may use the shared evaluator without a check of its own.
Tarn::ErrorStatus readSymbols(const KoDbImpAssocVariable& variable, const KoString& text, Symbols& symbols)
{
    KoDbExpressionEvaluator* evaluator = KoDbExpressionEvaluator::shared();
    if (!evaluator)
        return Tarn::eInvalidInput;
    PushedContext pushed(evaluator, variable);
    KoString message;
    const Tarn::ErrorStatus status =
        evaluator->getSymbols(text, symbols.assigned, symbols.names, symbols.argumentCounts, message);
    if (status != Tarn::eOk)
        return status;
    // A message counts as a failure even when the evaluator answers eOk.
    return message.isEmpty() ? Tarn::eOk : Tarn::eInvalidInput;
}

// A value as the text that stands for it in an expression: up to 16 significant digits.
KoString textOf(const KoDbEvalVariant& value)
{
    // Sixteen digits turn 0.1 into 0.1 and not into 0.10000000000000001, and 2.0 into 2. A long
    // result such as -1.234567890123456e-300 has 23 characters, so the buffer has room to spare.
    auto real = [](double x) {
        char buffer[40] = {};
        if (std::snprintf(buffer, sizeof buffer, "%.16g", x) <= 0)
            return std::u16string(u"0");
        return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
    };
    switch (value.type()) {
    case KoDbEvalVariant::kText: return KoString(value.text());
    case KoDbEvalVariant::kReal: return KoString(real(value.real()).c_str());
    // A double holds every 32-bit integer exactly, and ten digits at most stay below the sixteen,
    // so the number comes out whole and without an exponent.
    case KoDbEvalVariant::kInt32: return KoString(std::u16string(real(value.int32())).c_str());
    case KoDbEvalVariant::kInt16: return KoString(std::u16string(real(value.int16())).c_str());
    case KoDbEvalVariant::kPoint3d:
        // The point (1, 2.5, 0) becomes "1 2.5 0".
        return KoString((real(value.x()) + u" " + real(value.y()) + u" " + real(value.z())).c_str());
    // replaceErasedReferences takes the empty text as a failure.
    default: return KoString();
    }
}

} // namespace

KoDbAssocVariable::KoDbAssocVariable() : KoDbAssocAction(new KoDbImpAssocVariable(this)) {}

KoDbAssocVariable::~KoDbAssocVariable() = default;

KoDbImpAssocVariable::~KoDbImpAssocVariable() = default;

// This getter and the four after it return references into the implementation, not copies. A
// caller that needs the old state across a change has to copy it first.
const KoString& KoDbAssocVariable::name() const
{
    assertReadEnabled();
    return impOf(this)->name;
}

const KoString& KoDbAssocVariable::expression() const
{
    assertReadEnabled();
    return impOf(this)->expression;
}

const KoDbEvalVariant& KoDbAssocVariable::value() const
{
    assertReadEnabled();
    return impOf(this)->value;
}

const KoArray<KoDbObjectId>& KoDbAssocVariable::referenceDependencies() const
{
    assertReadEnabled();
    return impOf(this)->referenceDependencies;
}

const KoArray<int>& KoDbAssocVariable::symbolIndexes() const
{
    assertReadEnabled();
    return impOf(this)->symbolIndexes;
}

// The setters do not assert write access here. The implementation does so, and for a name or an
// expression only after it has found that something changes.
Tarn::ErrorStatus KoDbAssocVariable::setName(const KoString& newName, bool updateReferencingExpressions)
{
    return impOf(this)->setName(newName, updateReferencingExpressions);
}

Tarn::ErrorStatus KoDbAssocVariable::setExpression(const KoString& newExpression, bool validate,
                                                   bool updateDependencies)
{
    return impOf(this)->setExpression(newExpression, validate, updateDependencies);
}

Tarn::ErrorStatus KoDbAssocVariable::setValue(const KoDbEvalVariant& newValue)
{
    return impOf(this)->setValue(newValue);
}

Tarn::ErrorStatus KoDbAssocVariable::evaluateExpression(KoDbEvalVariant& evaluatedValue) const
{
    assertReadEnabled();
    return impOf(this)->evaluateExpression(evaluatedValue);
}

KoDbObjectId KoDbAssocVariable::findObjectByName(const KoString& objectName, const KoRxClass* requiredClass) const
{
    assertReadEnabled();
    return impOf(this)->findObjectByName(objectName, requiredClass);
}

// Names

KoDbObjectId KoDbImpAssocVariable::findObjectByName(const KoString& objectName, const KoRxClass* requiredClass) const
{
    // Names are looked up only within the network that owns this variable; when it cannot be
    // opened, nothing is found.
    KoDbSmartObjectPointer<KoDbAssocNetwork> network(owningNetwork, KoDb::kForRead);
    if (network.status() != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbAssocNetworkIterator actions(network.object());
    while (actions.moveNext()) {
        const KoDbObjectId id = actions.current();
        const KoRxClass* actionClass = id.objectClass();
        // Sorts out other classes by id before anything is opened. An id without a known class
        // goes on to the open below, which accepts variables only, so even a null requiredClass
        // finds nothing but variables.
        if (actionClass && requiredClass && !actionClass->isDerivedFrom(requiredClass))
            continue;
        KoDbSmartObjectPointer<KoDbAssocVariable> variable(id, KoDb::kForRead);
        if (variable.status() != Tarn::eOk)
            continue;
        // Case does not count, so "width" finds "Width". Of several matches the first in the order
        // of the iterator wins.
        if (variable->name().compareNoCase(objectName) == 0)
            return id;
    }
    return KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbImpAssocVariable::setName(const KoString& newName, bool updateReferences)
{
    // The same name again leaves the status and the referencing expressions alone.
    if (name == newName)
        return Tarn::eOk;
    assertWriteEnabled(1, 1);
    // Has to be set before the expressions are updated, because updateReferencingExpressions
    // writes the member name into them. The new name stays even if one of those updates fails.
    name = newName;
    const Tarn::ErrorStatus result = updateReferences ? updateReferencingExpressions() : Tarn::eOk;
    (void)setStatus(kAssocStatusChanged, true, false);
    return result;
}

// Finds the value dependencies that read this variable and has the variable owning each of them
// rewrite its expression. One failure does not stop the others; the last one is returned.
Tarn::ErrorStatus KoDbImpAssocVariable::updateReferencingExpressions()
{
    KoArray<KoDbObjectId> readers;
    if (const Tarn::ErrorStatus status = KoDbAssocDependency::getDependenciesOnObject(variable(), true, false, readers);
        status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const KoDbObjectId id : readers) {
        // Only the owner's id leaves the inner scope. The dependency is closed by then, which
        // matters because renameReference may clear the expression and remove its dependencies.
        KoDbObjectId owner;
        {
            KoDbSmartObjectPointer<KoDbAssocValueDependency> dependency(id, KoDb::kForRead);
            // Other kinds of dependency have no name in an expression, so they are passed over
            // without an error.
            if (dependency.status() == Tarn::eNotThatKindOfClass)
                continue;
            if (dependency.status() != Tarn::eOk) {
                result = dependency.status();
                continue;
            }
            owner = dependency->owningAction();
        }
        // Only variables have an expression to rewrite. An owner of unknown class is not skipped,
        // so that the open below reports what is wrong with it.
        const KoRxClass* ownerClass = owner.objectClass();
        if (ownerClass && !ownerClass->isDerivedFrom(KoDbAssocVariable::desc()))
            continue;
        KoDbSmartObjectPointer<KoDbAssocVariable> reader(owner, KoDb::kForWrite);
        if (reader.status() != Tarn::eOk) {
            result = reader.status();
            continue;
        }
        if (const Tarn::ErrorStatus status = impOf(reader.object())->renameReference(id, name); status != Tarn::eOk)
            result = status;
    }
    return result;
}

// Replaces the one symbol that belongs to the dependency by a new text, either a new name or, from
// replaceErasedReferences, a value. The dependency leads to its place k in the list, and
// symbolIndexes[k] to the symbol. If a step fails, the expression is cleared and the variable
// keeps its last value.
Tarn::ErrorStatus KoDbImpAssocVariable::renameReference(KoDbObjectId dependencyId, const KoString& newText)
{
    assertWriteEnabled(1, 1);
    if (expression.isEmpty())
        return Tarn::eOk;
    Symbols symbols;
    const Tarn::ErrorStatus parsed = readSymbols(*this, expression, symbols);
    const int k = referenceDependencies.find(dependencyId);
    const int at = k >= 0 ? symbolIndexes[k] : -1;
    // Also catches an index that does not fit the expression, such as one read from a file, before
    // it is used on names.
    if (parsed != Tarn::eOk || k < 0 || at < 0 || at >= symbols.names.length()) {
        clearExpression();
        return parsed != Tarn::eOk ? parsed : Tarn::eInvalidInput;
    }
    symbols.names[at] = newText;
    KoString rebuilt = expression;
    // Not null here, since readSymbols has succeeded with it above.
    KoDbExpressionEvaluator* evaluator = KoDbExpressionEvaluator::shared();
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    {
        PushedContext pushed(evaluator, *this);
        // Works on a copy, so the member changes only after success. The whole list of names is
        // passed, with only the entry at the index changed.
        status = evaluator->renameSymbols(rebuilt, KoString(), symbols.names);
    }
    if (status != Tarn::eOk) {
        clearExpression();
        return status;
    }
    expression = rebuilt;
    return Tarn::eOk;
}

// Expressions

void KoDbImpAssocVariable::clearExpression()
{
    (void)setExpression(KoString(), false, true);
}

// Gathers the variables that a text names and all those they depend on in turn, so that
// setExpression can detect a cycle before it changes anything. Names that match no variable are
// left out and are no error.
Tarn::ErrorStatus KoDbImpAssocVariable::collectReferencedVariables(const KoString& text,
                                                                   KoArray<KoDbObjectId>& variables) const
{
    variables.removeAll();
    if (text.isEmpty())
        return Tarn::eOk;
    Symbols symbols;
    if (const Tarn::ErrorStatus status = readSymbols(*this, text, symbols); status != Tarn::eOk)
        return status;
    for (int i = 0; i < symbols.names.length(); ++i) {
        // A name with an argument list is a function call, not a variable.
        if (symbols.argumentCounts[i] != -1)
            continue;
        const KoDbObjectId found = findObjectByName(symbols.names[i], KoDbAssocVariable::desc());
        if (!found.isNull() && !variables.contains(found))
            variables.append(found);
    }
    // The closure: the variables that the found ones refer to, as their reference dependencies say.
    constexpr int kMaxVariables = 1000000;
    // The list grows while it is walked, so the length is read anew on each pass. As contains
    // keeps out duplicates, the walk ends even if the variables already form a cycle.
    for (int i = 0; i < variables.length() && i < kMaxVariables; ++i) {
        KoArray<KoDbObjectId> reads;
        {
            KoDbSmartObjectPointer<KoDbAssocVariable> found(variables[i], KoDb::kForRead);
            if (found.status() != Tarn::eOk)
                continue;
            (void)found->getDependencies(true, false, reads);
        }
        for (const KoDbObjectId id : reads) {
            KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
            if (dependency.status() != Tarn::eOk)
                continue;
            const KoDbObjectId object = dependency->dependentOnObject();
            const KoRxClass* objectClass = object.objectClass();
            if (objectClass && objectClass->isDerivedFrom(KoDbAssocVariable::desc()) && !variables.contains(object))
                variables.append(object);
        }
    }
    return Tarn::eOk;
}

// With validate, a bad or circular expression is refused before anything changes. With
// updateDependencies, the dependencies are rebuilt to match the new text. The stored value stays
// as it is until the next evaluation.
Tarn::ErrorStatus KoDbImpAssocVariable::setExpression(const KoString& newExpression, bool validate,
                                                      bool updateDependencies)
{
    if (newExpression == expression)
        return Tarn::eOk;
    if (validate) {
        KoArray<KoDbObjectId> referenced;
        if (const Tarn::ErrorStatus status = collectReferencedVariables(newExpression, referenced); status != Tarn::eOk)
            return status;
        // If y reads x, then giving x the expression "y+1" collects y first and x through it, and
        // is refused. "x+1" finds x at once.
        if (referenced.contains(objectId()))
            return Tarn::eInvalidInput;
    }
    assertWriteEnabled(1, 1);
    expression = newExpression;
    const Tarn::ErrorStatus result = updateDependencies ? rebuildReferenceDependencies() : Tarn::eOk;
    (void)setStatus(kAssocStatusChanged, true, false);
    return result;
}

// Drops the old dependencies and makes one for each symbol that names a variable. If the names
// come back as w, sin, h with the counts -1, 1, -1, and both variables exist, symbolIndexes
// becomes 0, 2.
Tarn::ErrorStatus KoDbImpAssocVariable::rebuildReferenceDependencies()
{
    if (const Tarn::ErrorStatus status = removeAllDependencies(true); status != Tarn::eOk)
        return status;
    if (expression.isEmpty())
        return Tarn::eOk;
    assertWriteEnabled(1, 1);
    Symbols symbols;
    if (const Tarn::ErrorStatus status = readSymbols(*this, expression, symbols); status != Tarn::eOk) {
        // Comes back into this function once, with an empty expression, and ends at the check
        // above.
        clearExpression();
        return status;
    }
    KoDbDatabase* db = database();
    for (int i = 0; i < symbols.names.length(); ++i) {
        if (symbols.argumentCounts[i] != -1)
            continue;
        const KoDbObjectId found = findObjectByName(symbols.names[i], KoDbAssocVariable::desc());
        // An unknown name is passed over here, so it comes to light only when the expression is
        // evaluated.
        if (found.isNull())
            continue;
        auto made = std::make_unique<KoDbAssocValueDependency>();
        KoDbObjectId madeId;
        // Until the database has taken the object, the unique_ptr owns it and deletes it on
        // failure. After that it must be released, and closed on every path.
        Tarn::ErrorStatus status = db ? db->addKoDbObject(madeId, made.get()) : Tarn::eNoDatabase;
        if (status == Tarn::eOk) {
            KoDbAssocValueDependency* dependency = made.release();
            status = dependency->attachToObject(found);
            if (status == Tarn::eOk) {
                // Both lists grow together, so that entry k of one belongs to entry k of the
                // other.
                symbolIndexes.append(i);
                referenceDependencies.append(madeId);
                status = addDependency(madeId, true);
            }
            (void)dependency->close();
        }
        // Runs after the close above, so the dependency is no longer open when clearing the
        // expression removes the listed ones.
        if (status != Tarn::eOk) {
            clearExpression();
            return status;
        }
    }
    return Tarn::eOk;
}

// Computes without storing. Without an expression the result is the stored value, and after a
// failure it is empty.
Tarn::ErrorStatus KoDbImpAssocVariable::evaluateExpression(KoDbEvalVariant& evaluatedValue) const
{
    evaluatedValue.clear();
    if (expression.isEmpty()) {
        evaluatedValue = value;
        return Tarn::eOk;
    }
    KoDbExpressionEvaluator* evaluator = KoDbExpressionEvaluator::shared();
    if (!evaluator)
        return Tarn::eInvalidInput;
    KoDbExpressionValue result;
    KoString assigned;
    KoString message;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        PushedContext pushed(evaluator, *this);
        status = evaluator->evaluate(expression, result, assigned, message);
    }
    if (status == Tarn::eOk)
        evaluatedValue = result.value();
    return status;
}

// Values

void KoDbImpAssocVariable::storeValue(const KoDbEvalVariant& newValue)
{
    // The first argument is 0 because the change writes its own undo record; changes without one,
    // as in setName, pass 1.
    assertWriteEnabled(0, 1);
    // The old value has to be written before it is overwritten. applyPartialUndo reads it back.
    if (KoDbZsfFiler* filer = kodb::startPartialUndo(*this, KoDbAssocVariable::desc(), kUndoValue))
        (void)writeValue(filer, value);
    value = newValue;
}

// An expression is not removed, so the next successful evaluation replaces the value set here.
Tarn::ErrorStatus KoDbImpAssocVariable::setValue(const KoDbEvalVariant& newValue)
{
    storeValue(newValue);
    return setStatus(kAssocStatusChanged, true, false);
}

// The action operations a variable overrides

Tarn::ErrorStatus KoDbImpAssocVariable::getDependencies(bool readWanted, bool writeWanted,
                                                        KoArray<KoDbObjectId>& ids) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::getDependencies(readWanted, writeWanted, ids);
        status != Tarn::eOk)
        return status;
    // Ids that the base class has already listed are not added a second time.
    if (readWanted)
        for (const KoDbObjectId id : referenceDependencies)
            if (!ids.contains(id))
                ids.append(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAssocVariable::removeAllDependencies(bool alsoEraseThem)
{
    const Tarn::ErrorStatus status = KoDbImpAssocAction::removeAllDependencies(alsoEraseThem);
    // The lists are emptied even if the base class reports a failure, and always together, so that
    // they stay of one length.
    if (!referenceDependencies.isEmpty()) {
        assertWriteEnabled(1, 1);
        referenceDependencies.removeAll();
        symbolIndexes.removeAll();
    }
    return status;
}

bool KoDbImpAssocVariable::isEqualTo(const KoDbAssocAction* other) const
{
    if (!KoDbImpAssocAction::isEqualTo(other))
        return false;
    const KoDbAssocVariable* theirs = KoDbAssocVariable::cast(other);
    if (!theirs)
        return false;
    const KoDbImpAssocVariable* their = impOf(theirs);
    // The ids of the dependencies are left out, as is the value: two variables that differ only in
    // their values are equal here.
    return their->name == name && their->expression == expression && their->symbolIndexes == symbolIndexes;
}

// Puts the last known value into the expression for each reference whose dependency has the erased
// status, so that the expression can still be computed. With a = 3 gone, "a*2" becomes "3*2", and
// since no name is left, the variable takes the value 6 and loses its expression.
Tarn::ErrorStatus KoDbImpAssocVariable::replaceErasedReferences()
{
    // Needed for expressions that never had a reference: without this return, "2*3" would be
    // turned into a plain value by the step at the end.
    if (referenceDependencies.isEmpty())
        return Tarn::eOk;
    Tarn::ErrorStatus result = Tarn::eOk;
    for (int k = 0; k < referenceDependencies.length() && result == Tarn::eOk;) {
        const KoDbObjectId id = referenceDependencies[k];
        KoDbSmartObjectPointer<KoDbAssocValueDependency> dependency(id, KoDb::kForRead, true);
        if (dependency.status() != Tarn::eOk) {
            result = dependency.status();
            break;
        }
        if (dependency->status() != kAssocStatusErased) {
            ++k;
            continue;
        }
        // Without a cached value there is nothing to put in place of the name.
        if (dependency->cachedValue().type() == KoDbEvalVariant::kNone) {
            result = Tarn::eInvalidInput;
            break;
        }
        KoDbEvalVariant last;
        (void)dependency->getDependentOnObjectValue(last);
        const KoString text = textOf(last);
        if (text.isEmpty()) {
            result = Tarn::eInvalidResBuf;
            break;
        }
        if ((result = renameReference(id, text)) != Tarn::eOk)
            break;
        assertWriteEnabled(1, 1);
        // The replaced symbol is no longer a name, so those behind it move down by one. This
        // relies on the ascending order in which rebuildReferenceDependencies adds the entries. In
        // "a+b+c" with the indexes 0, 1, 2, replacing b by 2.5 gives "a+2.5+c", and c goes from 2
        // to 1.
        for (int later = k + 1; later < symbolIndexes.length(); ++later)
            symbolIndexes[later] = symbolIndexes[later] - 1;
        {
            KoDbSmartObjectPointer<KoDbAssocValueDependency> erasable(id, KoDb::kForWrite, true);
            if (erasable.status() == Tarn::eOk)
                (void)erasable->erase();
        }
        // The next entry moves into place k, so k is not advanced.
        referenceDependencies.removeAt(k);
        symbolIndexes.removeAt(k);
    }
    if (referenceDependencies.isEmpty()) {
        // A failed renameReference has already cleared the expression and the lists, so usually
        // nothing is left to clear here.
        if (result != Tarn::eOk) {
            clearExpression();
            return result;
        }
        Symbols symbols;
        // A name that is left, such as that of a function, keeps the expression alive.
        if (!expression.isEmpty() && readSymbols(*this, expression, symbols) == Tarn::eOk && symbols.names.isEmpty()) {
            KoDbEvalVariant computed;
            if (evaluateExpression(computed) == Tarn::eOk) {
                storeValue(computed);
                assertWriteEnabled(1, 1);
                // Set directly: the lists are already empty, and setExpression would also mark the
                // variable as changed.
                expression = KoString();
            }
        }
    } else if (result != Tarn::eOk) {
        // Reached when the loop stopped before renameReference, with references still listed. The
        // expression goes and the last value stays.
        clearExpression();
    }
    return result;
}

// One evaluation: settle erased references, evaluate the dependencies, compute, store. The result
// of the first step is not looked at, because after its failures the expression is gone and
// evaluateExpression returns the stored value.
void KoDbImpAssocVariable::evaluateStep(KoDbAssocEvaluationCallback* /*callback*/)
{
    (void)replaceErasedReferences();
    Tarn::ErrorStatus status = action()->evaluateDependencies();
    KoDbEvalVariant computed;
    if (status == Tarn::eOk)
        status = evaluateExpression(computed);
    if (status == Tarn::eOk) {
        // Store first and set the status last, so that the variable counts as up to date only with
        // its new value in place.
        storeValue(computed);
        (void)setStatus(kAssocStatusUpToDate, true, false);
        return;
    }
    // On failure the old value stays. The error goes to the callback that currentCallback gives
    // for the database, not to the parameter.
    if (KoDbAssocEvaluationCallback* current = currentCallback(database()))
        current->setEvaluationErrorStatus(action(), status, KoDbObjectId::kNull, nullptr, nullptr);
    (void)setStatus(kAssocStatusFailed, true, false);
}

// Filing and undo

Tarn::ErrorStatus KoDbImpAssocVariable::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The fields of the base class come first, and zsfInFields must read everything in the same
    // order, as nothing in the record names a field.
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeString(name);
    (void)filer->writeString(expression);
    (void)writeValue(filer, value);
    (void)filer->writeUInt16(static_cast<std::uint16_t>(referenceDependencies.length()));
    for (int i = 0; i < referenceDependencies.length(); ++i) {
        (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(referenceDependencies[i]));
        (void)filer->writeUInt16(static_cast<std::uint16_t>(symbolIndexes[i]));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocVariable::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    // The object may already hold entries, and the loop below only appends.
    referenceDependencies.removeAll();
    symbolIndexes.removeAll();
    std::uint16_t count = 0;
    // The conditions run from left to right and stop at the first failure, so this is also the
    // order of the fields in the record.
    if (filer->readString(name) != Tarn::eOk || filer->readString(expression) != Tarn::eOk ||
        readValue(filer, value) != Tarn::eOk || filer->readUInt16(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The two lists stay of one length: a pair goes in only when both halves were read.
    for (std::uint16_t i = 0; i < count; ++i) {
        KoDbHardOwnershipId id;
        std::uint16_t index = 0;
        if (filer->readHardOwnershipId(&id) != Tarn::eOk || filer->readUInt16(&index) != Tarn::eOk)
            break;
        referenceDependencies.append(id);
        symbolIndexes.append(index);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocVariable::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupSubclass, u"KoDbAssocVariable");
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeString(kGroupText, name);
    (void)filer->writeString(kGroupText, expression);
    (void)writeValue(filer, value);
    (void)filer->writeInt32(kGroupInt32, referenceDependencies.length());
    // The version, the count and the indexes share one group code, as do name and expression, so
    // only their order tells them apart.
    for (int i = 0; i < referenceDependencies.length(); ++i) {
        (void)filer->writeObjectId(kGroupHardOwnership, referenceDependencies[i]);
        (void)filer->writeInt32(kGroupInt32, symbolIndexes[i]);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocVariable::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::ztxInFields(filer); status != Tarn::eOk)
        return status;
    // The marker must be the same text that ztxOutFields writes. Without it, the fields of the
    // variable keep what they held.
    if (!filer->atSubclassData(u"KoDbAssocVariable"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    referenceDependencies.removeAll();
    symbolIndexes.removeAll();
    std::int32_t count = 0;
    Tarn::ErrorStatus status = readZtxString(filer, kGroupText, name);
    if (status == Tarn::eOk)
        status = readZtxString(filer, kGroupText, expression);
    if (status == Tarn::eOk)
        status = readValue(filer, value);
    if (status == Tarn::eOk)
        status = readZtxInt32(filer, kGroupInt32, count);
    if (status != Tarn::eOk)
        return status;
    // A count of zero or less reads no pair. A failure within a pair ends the reading before
    // either half is added, so the lists stay of one length.
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbObjectId id;
        std::int32_t index = 0;
        if ((status = readZtxId(filer, kGroupHardOwnership, id)) != Tarn::eOk ||
            (status = readZtxInt32(filer, kGroupInt32, index)) != Tarn::eOk)
            return status;
        referenceDependencies.append(id);
        symbolIndexes.append(index);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocVariable::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of other classes, and a missing filer, are left to the base class.
    if (!filer || recordClass != KoDbAssocVariable::desc())
        return KoDbImpAssocAction::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    if (step != kUndoValue)
        return Tarn::eInvalidInput;
    // Read into a local first, so that a failed read leaves the present value alone.
    KoDbEvalVariant old;
    if (const Tarn::ErrorStatus status = readValue(filer, old); status != Tarn::eOk)
        return status;
    // Storing the old value records the present one in turn, which is what makes redo possible.
    storeValue(old);
    return Tarn::eOk;
}

// This and the four functions after it only pass the call to the base class. The fields of a
// variable are handled by the functions of the same names in KoDbImpAssocVariable above, so a new
// field belongs there.
Tarn::ErrorStatus KoDbAssocVariable::zsfInFields(KoDbZsfFiler* filer)
{
    return KoDbAssocAction::zsfInFields(filer);
}

Tarn::ErrorStatus KoDbAssocVariable::zsfOutFields(KoDbZsfFiler* filer) const
{
    return KoDbAssocAction::zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbAssocVariable::ztxInFields(KoDbZtxFiler* filer)
{
    return KoDbAssocAction::ztxInFields(filer);
}

Tarn::ErrorStatus KoDbAssocVariable::ztxOutFields(KoDbZtxFiler* filer) const
{
    return KoDbAssocAction::ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbAssocVariable::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    return KoDbAssocAction::applyPartialUndo(filer, recordClass);
}
