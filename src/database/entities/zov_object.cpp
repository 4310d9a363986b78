/*
 * Drives the filing of an object. zsfIn and zsfOut clear the marks on the filer's controller, run
 * the field method, and answer with the status the filer itself holds. The base field methods move
 * no data and only mark the controller.
 */
#include <kodb/database/entities/zov_object.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoZoVObject, KoRxObject)

KoZoVObject::~KoZoVObject() = default;

Tarn::ErrorStatus KoZoVObject::audit(KoDbAuditInfo*)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoZoVObject::zsfInFields(KoDbZsfFiler* filer)
{
    filer->controller().flags |= KoDbFilerController::kBaseFieldsFiled;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoZoVObject::zsfOutFields(KoDbZsfFiler* filer) const
{
    filer->controller().flags |= KoDbFilerController::kBaseFieldsFiled;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoZoVObject::ztxInFields(KoDbZtxFiler*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoZoVObject::ztxOutFields(KoDbZtxFiler*) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoZoVObject::zsfIn(KoDbZsfFiler* filer)
{
    // Clearing comes before the fields, since zsfInFields sets kBaseFieldsFiled anew; a mark left
    // from an earlier filing would otherwise look like this one's.
    filer->controller().clearFiledMarks();
    (void)zsfInFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoZoVObject::zsfOut(KoDbZsfFiler* filer) const
{
    filer->controller().clearFiledMarks();
    (void)zsfOutFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoZoVObject::ztxIn(KoDbZtxFiler* filer)
{
    resbuf item{};
    // One item is consumed and dropped ahead of the fields; if it cannot be read, ztxInFields is
    // not called.
    const Tarn::ErrorStatus status = filer->readResBuf(&item);
    if (status != Tarn::eOk)
        return status;
    return ztxInFields(filer);
}

Tarn::ErrorStatus KoZoVObject::ztxOut(KoDbZtxFiler* filer) const
{
    return ztxOutFields(filer);
}
