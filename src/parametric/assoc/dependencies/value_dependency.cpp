// Value dependencies: a named value of an object, read through its value provider and kept from the last
// successful evaluation.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/parametric/assoc/value_provider.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "objects/dictionaries/partial_undo.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/dependency_imp.h"
#include "parametric/assoc/value_form.h"
#include "parametric/assoc/ztx_items.h"

using namespace kodb::assoc;

// The ztxName is a different string from the subclass marker that ztxOutFields writes and
// ztxInFields expects; the two are not interchangeable.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssocValueDependency, KoDbAssocDependency,
                                           .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = kClassMaintenance,
                                           .proxyFlags = kClassProxyFlags, .ztxName = u"KODBASSOCVALUEDEPENDENCY",
                                           .appName = u"KoDbAssocValueDependency")

KoDbAssocValueDependency::KoDbAssocValueDependency(KoDbAssocCreateImpObject /*createImpObject*/)
    : KoDbAssocDependency(new KoDbImpAssocValueDependency(this))
{}

KoDbAssocValueDependency::~KoDbAssocValueDependency() = default;

KoDbImpAssocValueDependency::~KoDbImpAssocValueDependency() = default;

// The reference points into the implementation object, so a later setValueName changes what the
// caller sees through it.
const KoString& KoDbAssocValueDependency::valueName() const
{
    assertReadEnabled();
    return impOf(this)->valueName;
}

// An unchanged name returns before the write check, so setting the same name again does not need
// the object open for write. The cached value is left alone: until the next evaluate() it is still
// the one read under the old name.
Tarn::ErrorStatus KoDbAssocValueDependency::setValueName(const KoString& newValueName)
{
    KoDbImpAssocValueDependency* imp = impOf(this);
    if (imp->valueName == newValueName)
        return Tarn::eOk;
    assertWriteEnabled();
    imp->valueName = newValueName;
    return Tarn::eOk;
}

const KoDbEvalVariant& KoDbAssocValueDependency::cachedValue() const
{
    assertReadEnabled();
    return impOf(this)->cachedValue;
}

// Asks the object's value provider for the named value, and falls back on the cached value only
// when the object cannot be opened. An object that opens but has no provider gives eNotHandled,
// even if a value is cached.
Tarn::ErrorStatus KoDbAssocValueDependency::getDependentOnObjectValue(KoDbEvalVariant& objectValue) const
{
    objectValue.clear();
    const KoDbImpAssocValueDependency* imp = impOf(this);
    DependentAccess<KoDbObject> object(*this, KoDb::kForRead);
    if (object.status() != Tarn::eOk) {
        // With nothing cached there is nothing to stand in, so the caller gets the error of the
        // failed open.
        if (!imp->hasCachedValue())
            return object.status();
        objectValue = imp->cachedValue;
        return Tarn::eOk;
    }
    auto* provider = static_cast<KoDbAssocValueProviderPE*>(object.object()->queryX(KoDbAssocValueProviderPE::desc()));
    if (!provider)
        return Tarn::eNotHandled;
    return provider->getValue(object.object(), imp->valueName, objectValue);
}

// The type kNone marks a cache that holds no value.
bool KoDbImpAssocValueDependency::hasCachedValue() const
{
    return cachedValue.type() != KoDbEvalVariant::kNone;
}

// Compares the present value with the one kept by the last evaluation. A value that cannot be read
// counts as a change, so that evaluate() gets to run and report the failure. If the object cannot
// be opened but a value is cached, that same value comes back and no change is seen.
bool KoDbImpAssocValueDependency::isRelevantChange() const
{
    KoDbEvalVariant current;
    if (valueDependency()->getDependentOnObjectValue(current) != Tarn::eOk)
        return true;
    return !valuesEqual(current, cachedValue);
}

bool KoDbImpAssocValueDependency::isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const
{
    const KoDbAssocValueDependency* theirs = KoDbAssocValueDependency::cast(other);
    // The null test must stay ahead of impOf(theirs): the cast yields null for a dependency of
    // another class.
    return KoDbImpAssocDependency::isDependentOnTheSameThingAs(other) && theirs &&
           impOf(theirs)->valueName == valueName;
}

bool KoDbImpAssocValueDependency::isEqualTo(const KoDbAssocDependency* other) const
{
    const KoDbAssocValueDependency* theirs = KoDbAssocValueDependency::cast(other);
    return KoDbImpAssocDependency::isEqualTo(other) && theirs && impOf(theirs)->valueName == valueName;
}

// Reads the value into a local first, so a failure leaves the cached value as it was. On success
// the old value goes into an undo record before the new one replaces it.
void KoDbImpAssocValueDependency::evaluate()
{
    KoDbImpAssocDependency::evaluate();
    KoDbEvalVariant current;
    const Tarn::ErrorStatus status = valueDependency()->getDependentOnObjectValue(current);
    if (status != Tarn::eOk) {
        // Without a current callback the error is not reported, but the status is still set to
        // failed below.
        if (KoDbAssocEvaluationCallback* callback = currentCallback(database())) {
            KoDbSmartObjectPointer<KoDbAssocAction> action(ownerId(), KoDb::kForRead);
            // The owning action is passed along if it can be opened, otherwise null, so the
            // callback has to cope with a null action.
            callback->setEvaluationErrorStatus(action.status() == Tarn::eOk ? action.object() : nullptr, status,
                                               objectId(), nullptr, nullptr);
        }
        (void)setStatus(kAssocStatusFailed, true);
        return;
    }
    assertWriteEnabled(0, 1);
    // Must come before the assignment, because the record has to hold the old value. No filer
    // means no record, and the change goes ahead.
    if (KoDbZsfFiler* filer = kodb::startPartialUndo(*this, KoDbAssocValueDependency::desc(), kUndoCachedValue))
        (void)writeValue(filer, cachedValue);
    cachedValue = current;
    (void)setStatus(kAssocStatusUpToDate, false);
}

// Swaps the recorded value with the present one. If evaluate() changed 5 to 7, the record holds 5;
// undoing reads 5, writes 7 into a new record and puts 5 back, and applying that record later
// gives 7 again.
Tarn::ErrorStatus KoDbImpAssocValueDependency::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of other classes belong to the base class, which gets them with nothing read from
    // the filer.
    if (!filer || recordClass != KoDbAssocValueDependency::desc())
        return KoDbImpAssocDependency::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    if (step != kUndoCachedValue)
        return Tarn::eInvalidInput;
    // The old value is read completely before anything changes, so a failed read neither alters
    // the cache nor starts a redo record.
    KoDbEvalVariant old;
    if (const Tarn::ErrorStatus status = readValue(filer, old); status != Tarn::eOk)
        return status;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* redo = kodb::startPartialUndo(*this, KoDbAssocValueDependency::desc(), kUndoCachedValue))
        (void)writeValue(redo, cachedValue);
    cachedValue = old;
    return Tarn::eOk;
}

// Writes the base part, a version, the name and the cached value. The value is filed too, so it
// can still answer after loading when the object cannot be opened. zsfInFields depends on this
// order.
Tarn::ErrorStatus KoDbImpAssocValueDependency::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeString(valueName);
    return writeValue(filer, cachedValue);
}

Tarn::ErrorStatus KoDbImpAssocValueDependency::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    // The name is read straight into the member, so it stays changed if reading the value fails
    // afterwards.
    if (filer->readString(valueName) != Tarn::eOk)
        return filer->filerStatus();
    return readValue(filer, cachedValue);
}

Tarn::ErrorStatus KoDbImpAssocValueDependency::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupSubclass, u"KoDbAssocValueDependency");
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeString(kGroupText, valueName);
    return writeValue(filer, cachedValue);
}

Tarn::ErrorStatus KoDbImpAssocValueDependency::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::ztxInFields(filer); status != Tarn::eOk)
        return status;
    // Without the marker the name and the cached value are not touched.
    if (!filer->atSubclassData(u"KoDbAssocValueDependency"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readZtxString(filer, kGroupText, valueName); status != Tarn::eOk)
        return status;
    return readValue(filer, cachedValue);
}

// The filing overrides from here on, and applyPartialUndo, only pass to the base class; the name
// and the value are handled in KoDbImpAssocValueDependency.
Tarn::ErrorStatus KoDbAssocValueDependency::zsfInFields(KoDbZsfFiler* filer)
{
    return KoDbAssocDependency::zsfInFields(filer);
}

Tarn::ErrorStatus KoDbAssocValueDependency::zsfOutFields(KoDbZsfFiler* filer) const
{
    return KoDbAssocDependency::zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbAssocValueDependency::ztxInFields(KoDbZtxFiler* filer)
{
    return KoDbAssocDependency::ztxInFields(filer);
}

Tarn::ErrorStatus KoDbAssocValueDependency::ztxOutFields(KoDbZtxFiler* filer) const
{
    return KoDbAssocDependency::ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbAssocValueDependency::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    return KoDbAssocDependency::applyPartialUndo(filer, recordClass);
}
