#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObject;

// The field of a text-bearing object stands under the key "TEXT". These hand it from one object to another.

/// A copy of the source's "TEXT" field becomes the target's "TEXT" field. eOk when the source has none; else the
/// first failing step's status (eInvalidInput for null).
KODB_API Tarn::ErrorStatus kodbCopyTextField(const KoDbObject* source, KoDbObject* target);
/// The same, the copy evaluated on demand first when the source is in a drawing. False when the source has no
/// field or it could not be given to the target.
KODB_API bool kodbCopyTextFieldAndEvaluate(const KoDbObject* source, KoDbObject* target);

/// Gives the target a new "TEXT" field for an edited text: a copy of the source's field whose code is the new
/// text, each field code of the text taking in turn the place of the next field code of the source's field (from
/// its second line on, after the first "\X", unless `fromStart`), the source's children kept as the copy's. A text
/// without fields takes the target's field away. eOk, or the status of the first step that failed.
KODB_API Tarn::ErrorStatus kodbRebuildTextField(const KoDbObject* source, KoDbObject* target, const char16_t* text,
                                                bool fromStart);

/// A text or MText takes its text from its "TEXT" field again; with `check`, a field left without child fields is
/// then taken off the object and erased, the text staying as it shows. eInvalidInput for null, eNotThatKindOfClass
/// for an object that is neither; else eOk.
KODB_API Tarn::ErrorStatus kodbDropEmptyTextField(KoDbObject* object, bool check);

/// Gives an object without "TEXT" field a new text field of the code: eAlreadyInDb when it has one, else the
/// status of storing the field (eInvalidInput for null).
KODB_API Tarn::ErrorStatus kodbSetTextFieldFromCode(KoDbObject* object, const char16_t* code);

/// Evaluates the fields that an object outside a drawing keeps, all of them or the one under `key` (case
/// ignored), adds up what they found and evaluated, and has the object's field hook bring it up to date.
/// eKeyNotFound for an object in a drawing, eOk for one without fields, eInvalidInput for null.
KODB_API Tarn::ErrorStatus kodbEvaluatePendingFields(KoDbObject* object, std::int32_t context, const char16_t* key,
                                                     KoDbDatabase* database, std::int32_t* found = nullptr,
                                                     std::int32_t* evaluated = nullptr);

/// A copy of the field, evaluated on demand where it was never evaluated, added to the drawing; its id goes to
/// `copyId`. False for a null id or drawing, or a field that does not open or cannot be added.
KODB_API bool kodbCopyFieldToDatabase(KoDbObjectId fieldId, KoDbObjectId& copyId, KoDbDatabase* database);
