#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbAuditInfo;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// The filing base of run-time objects that are filed like database objects without being ones. It has no data
/// of its own: a subclass files its fields in the four field operations, after calling its base.
class KODB_API KoZoVObject : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoZoVObject);

public:
    ~KoZoVObject() override;

    /// eOk.
    virtual Tarn::ErrorStatus audit(KoDbAuditInfo* info);
    /// Mark in the filer's controller that the base's fields were filed, and answer the filer's status.
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// eNotImplementedYet: the base has no exchange form.
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    /// Clear the controller's marks of filed base fields, file the fields, and answer the filer's status.
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    /// Reads one group (whose failure is the answer), then the fields.
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;
};
