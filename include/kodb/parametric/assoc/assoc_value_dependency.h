#pragma once

#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

class KoDbEvalVariant;
class KoDbImpAssocValueDependency;
class KoString;

/// A dependency on one named value of an object, read through the object's value provider. It keeps the value of
/// its last successful evaluation, which stands in while the object cannot be opened.
class KODB_API KoDbAssocValueDependency : public KoDbAssocDependency
{
    KORX_DECLARE_MEMBERS(KoDbAssocValueDependency);

public:
    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);
    explicit KoDbAssocValueDependency(KoDbAssocCreateImpObject createImpObject = kKoDbAssocCreateImpObject);
    ~KoDbAssocValueDependency() override;

    const KoString& valueName() const;
    /// Always eOk.
    Tarn::ErrorStatus setValueName(const KoString& newValueName);
    /// The object's current value of the name; the cached value when the object cannot be opened and there is
    /// one. eNotHandled when the object has no value provider.
    Tarn::ErrorStatus getDependentOnObjectValue(KoDbEvalVariant& objectValue) const;
    /// The value kept at the last successful evaluation; empty (type -9999) for none.
    const KoDbEvalVariant& cachedValue() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
};
