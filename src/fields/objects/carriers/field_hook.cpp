/*
 * Passes news about a field to the object that shows it. The base hook accepts a non-null object
 * and does nothing more; the text hook forwards each call to the KoDbText or KoDbMText behind the
 * object. kodbNotifyFieldChanged starts from the other end: it climbs from a field to its carrier
 * and calls the hook which that carrier's queryX yields.
 */
#include <kodb/fields/objects/field_hook.h>

#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "fields/objects/owner_chain.h"

KORX_CONS_DEFINE_MEMBERS(KoDbFieldHook, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbFieldHookObject, KoDbFieldHook)
KORX_CONS_DEFINE_MEMBERS(KoDbFieldHookText, KoDbFieldHook)

KoDbFieldHook::KoDbFieldHook() = default;
KoDbFieldHook::~KoDbFieldHook() = default;

Tarn::ErrorStatus KoDbFieldHook::updateFields(KoDbObject* object, std::int32_t /*context*/)
{
    return object ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbFieldHook::convertFieldsToText(KoDbObject* object)
{
    return object ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbFieldHook::fieldChanged(KoDbObject* object, KoDbField* /*field*/, std::int32_t /*flag*/)
{
    return object ? Tarn::eOk : Tarn::eInvalidInput;
}

KoDbFieldHookObject::KoDbFieldHookObject() = default;
KoDbFieldHookObject::~KoDbFieldHookObject() = default;

KoDbFieldHookText::KoDbFieldHookText() = default;
KoDbFieldHookText::~KoDbFieldHookText() = default;

Tarn::ErrorStatus KoDbFieldHookText::updateFields(KoDbObject* object, std::int32_t context)
{
    if (!object)
        return Tarn::eInvalidInput;
    if (auto* text = KoDbText::cast(object))
        return text->fieldEvaluated();
    // An MText takes its contents from its field again in the context of the evaluation.
    if (auto* mtext = KoDbMText::cast(object))
        return mtext->fieldConvertedToText(context);
    // Reached when both casts fail, so a non-null object of another class gets an error here,
    // where the base hook would report success.
    return Tarn::eNotThatKindOfClass;
}

Tarn::ErrorStatus KoDbFieldHookText::convertFieldsToText(KoDbObject* object)
{
    // For texts this is the same work as an update, with 0 as the context.
    return updateFields(object, 0);
}

Tarn::ErrorStatus KoDbFieldHookText::fieldChanged(KoDbObject* object, KoDbField* field, std::int32_t flag)
{
    if (!object)
        return Tarn::eInvalidInput;
    if (auto* text = KoDbText::cast(object))
        return text->fieldModified(field, flag);
    if (auto* mtext = KoDbMText::cast(object))
        return mtext->fieldModified(field, flag);
    return Tarn::eNotThatKindOfClass;
}

Tarn::ErrorStatus kodbNotifyFieldChanged(KoDbField* field)
{
    if (!field)
        return Tarn::eInvalidInput;
    KoDbObjectId at = field->ownerId();
    // The depth limit ends the walk even if the owners form a ring.
    for (int depth = 0; !at.isNull() && depth < kodb::fields::kMaxOwnerDepth; ++depth) {
        KoDbObject* owner = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(owner, at, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        if (owner->isKindOf(KoDbDictionary::desc())) {
            // The next owner must be read before the close, as the pointer is not to be used
            // afterwards.
            at = owner->ownerId();
            (void)owner->close();
            continue;
        }
        // Stays eOk when the owner offers no hook: nobody to tell is no error.
        Tarn::ErrorStatus status = Tarn::eOk;
        // A field inside another field has no carrier of its own to notify, so the walk stops at
        // the parent.
        if (owner->isKindOf(KoDbField::desc()))
            status = Tarn::eNotApplicable;
        else if (auto* hook = KoDbFieldHook::cast(owner->queryX(KoDbFieldHook::desc())))
            status = hook->fieldChanged(owner, field, 1);
        (void)owner->close();
        return status;
    }
    return Tarn::eInvalidOwnerObject;
}
