#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbField;
class KoDbObject;

/// How an object that owns fields is brought up to date after they changed, attached to the object's class. The
/// base answers eOk for every object, as the hook of any object does; every hook answers eInvalidInput for null.
class KODB_API KoDbFieldHook : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbFieldHook);

public:
    KoDbFieldHook();
    ~KoDbFieldHook() override;
    /// The fields of the object were evaluated: the object takes their new values.
    virtual Tarn::ErrorStatus updateFields(KoDbObject* object, std::int32_t context);
    /// The object's fields were turned into text: it drops them.
    virtual Tarn::ErrorStatus convertFieldsToText(KoDbObject* object);
    /// One field of the object changed its code (flag 1).
    virtual Tarn::ErrorStatus fieldChanged(KoDbObject* object, KoDbField* field, std::int32_t flag);
};

/// The hook of objects of no other kind: nothing to do.
class KODB_API KoDbFieldHookObject : public KoDbFieldHook
{
    KORX_DECLARE_MEMBERS(KoDbFieldHookObject);

public:
    KoDbFieldHookObject();
    ~KoDbFieldHookObject() override;
};

/// The hook of texts and multiline texts: each takes its string or contents from its field again.
class KODB_API KoDbFieldHookText : public KoDbFieldHook
{
    KORX_DECLARE_MEMBERS(KoDbFieldHookText);

public:
    KoDbFieldHookText();
    ~KoDbFieldHookText() override;
    Tarn::ErrorStatus updateFields(KoDbObject* object, std::int32_t context) override;
    Tarn::ErrorStatus convertFieldsToText(KoDbObject* object) override;
    Tarn::ErrorStatus fieldChanged(KoDbObject* object, KoDbField* field, std::int32_t flag) override;
};

/// The hook of dimensions: the dimension takes the evaluated text of its "TEXT" field as its text. Defined with the
/// dimensions.
class KODB_API KoDbFieldHookDim : public KoDbFieldHook
{
    KORX_DECLARE_MEMBERS(KoDbFieldHookDim);

public:
    KoDbFieldHookDim();
    ~KoDbFieldHookDim() override;
    /// The dimension (upgraded to write for the moment when it is open for read) takes the field's text and
    /// lays itself out again; eOk without a field.
    Tarn::ErrorStatus updateFields(KoDbObject* object, std::int32_t context) override;
    /// The same.
    Tarn::ErrorStatus convertFieldsToText(KoDbObject* object) override;
    /// With flag 1 the field sets its own code again, escapes resolved, and its text becomes the dimension's;
    /// eNotImplementedYet for another flag, eInvalidInput without a field.
    Tarn::ErrorStatus fieldChanged(KoDbObject* object, KoDbField* field, std::int32_t flag) override;
};

/// Tells the object that owns a field (the first owner above it that is no dictionary) that the field's code
/// changed, through the owner's hook, and answers the hook's status: eNotApplicable when that owner is a field,
/// eOk when it has no hook, eInvalidOwnerObject when the field has no such owner.
KODB_API Tarn::ErrorStatus kodbNotifyFieldChanged(KoDbField* field);
