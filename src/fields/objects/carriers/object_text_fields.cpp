/*
 * Works on the one field that stands for an object's whole text, kept under the key "TEXT". It
 * copies that field to another object or database, creates it from a code, rebuilds it for a
 * changed text and refreshes the text cached from it. New fields follow one pattern: they are
 * filled in first, then offered to the target, and afterwards closed or deleted depending on
 * whether they got an object id and whether the target took them.
 */
#include <kodb/fields/objects/text_fields.h>

#include "fields/objects/field_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <string>

namespace {

constexpr const char16_t* kTextKey = u"TEXT";

/// The object's "TEXT" field for the length of one step: a field held in memory is handed out as it is, one in a
/// drawing is opened and closed again.
class TextField
{
public:
    TextField(const KoDbObject& object, KoDb::OpenMode mode)
    {
        // On failure the pointer is null and the status says why, so users need test only get().
        mStatus = object.getField(kTextKey, mField, mode);
        if (mStatus != Tarn::eOk)
            mField = nullptr;
    }
    ~TextField()
    {
        // A null id marks a field held in memory: it was not opened and still belongs to its
        // object.
        if (mField && !mField->objectId().isNull())
            (void)mField->close();
    }
    // A copy would close the same field a second time.
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    KoDbField* get() const { return mField; }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    KoDbField* mField = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

/// Gives the target a new field: a deep copy of the source field, evaluated on demand first in `evaluateIn` when
/// that is given. The copy is closed, or deleted when the target refused it.
Tarn::ErrorStatus giveCopy(const KoDbField& source, KoDbObject& target, KoDbDatabase* evaluateIn)
{
    auto* copy = new KoDbField;
    Tarn::ErrorStatus status = kodbCopyField(&source, copy);
    if (status == Tarn::eOk && evaluateIn)
        (void)copy->evaluate(KoDbField::kDemand, evaluateIn);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = target.setField(kTextKey, copy, id);
    // There are three outcomes: with an id the copy is in a database and is closed; without one
    // but with eOk the target holds it as pending and it must be left alone; without one after a
    // failure nobody owns it and it is deleted.
    if (!copy->objectId().isNull())
        (void)copy->close();
    else if (status != Tarn::eOk)
        delete copy;
    return status;
}

// A text field is judged by its direct children, and one child not yet evaluated is enough. A text
// field without children gives false; any other field answers for itself.
bool neverEvaluated(KoDbField& field)
{
    if (!field.isTextField())
        return field.evaluationStatus() == KoDbField::kNotYetEvaluated;
    for (std::int32_t i = 0; i < field.childCount(); ++i) {
        KoDbField* child = nullptr;
        // A child that cannot be opened does not count as pending.
        if (field.getChild(i, child, KoDb::kForRead) != Tarn::eOk || !child)
            continue;
        const bool pending = child->evaluationStatus() == KoDbField::kNotYetEvaluated;
        if (!child->objectId().isNull())
            (void)child->close();
        if (pending)
            return true;
    }
    return false;
}

} // namespace

Tarn::ErrorStatus kodbCopyTextField(const KoDbObject* source, KoDbObject* target)
{
    if (!source || !target)
        return Tarn::eInvalidInput;
    const TextField field(*source, KoDb::kForRead);
    if (!field.get())
        return field.status() != Tarn::eOk ? field.status() : Tarn::eKeyNotFound;
    return giveCopy(*field.get(), *target, nullptr);
}

bool kodbCopyTextFieldAndEvaluate(const KoDbObject* source, KoDbObject* target)
{
    if (!source || !target)
        return false;
    const TextField field(*source, KoDb::kForRead);
    if (!field.get())
        return false;
    // A source outside a database passes null here, and the copy is then made without evaluation.
    return giveCopy(*field.get(), *target, source->database()) == Tarn::eOk;
}

Tarn::ErrorStatus kodbDropEmptyTextField(KoDbObject* object, bool check)
{
    if (!object)
        return Tarn::eInvalidInput;
    auto* text = KoDbText::cast(object);
    auto* mtext = KoDbMText::cast(object);
    if (!text && !mtext)
        return Tarn::eNotThatKindOfClass;
    object->assertWriteEnabled();
    if (mtext) {
        // The contents are the cache of the field's text.
        (void)kodb::updateContentsFromField(*mtext, false, check);
        return Tarn::eOk;
    }
    // The string is the cache of the field's text: emptied, it is read from the field again.
    KoDbImpText& t = *text->textImp();
    t.string.clear();
    (void)kodb::displayedText(t);
    // Comes after the string has been read again, and only on request.
    if (check)
        (void)kodb::dissolveTextField(t);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbSetTextFieldFromCode(KoDbObject* object, const char16_t* code)
{
    if (!object)
        return Tarn::eInvalidInput;
    KoDbObjectId existing;
    // An existing field is never replaced, whereas setField alone would displace it. The status is
    // tested and not the id, which is null for a pending field.
    if (object->getField(kTextKey, existing) == Tarn::eOk)
        return Tarn::eAlreadyInDb;
    auto* field = new KoDbField;
    Tarn::ErrorStatus status = field->setFieldCode(code, KoDbField::kTextField);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = object->setField(kTextKey, field, id);
    // Closed with an id, left to the object when it is pending, deleted after a refusal.
    if (!field->objectId().isNull())
        (void)field->close();
    else if (status != Tarn::eOk)
        delete field;
    return status;
}

// Gives `target` a copy of the source's field adapted to `text`: the field codes in the text are
// replaced, in order, by the codes of the copy, and the words between them are kept.
Tarn::ErrorStatus kodbRebuildTextField(const KoDbObject* source, KoDbObject* target, const char16_t* text,
                                       bool fromStart)
{
    if (!source || !target)
        return Tarn::eInvalidInput;
    // A text without field codes needs no field, so the target's is removed; having had none is
    // fine.
    if (!text || !kodbHasFields(text, KoFdImp::kSkipObjectReferences | KoFdImp::kSkipChildReferences)) {
        KoDbObjectId dropped;
        const Tarn::ErrorStatus removed = target->removeField(kTextKey, dropped);
        return removed == Tarn::eKeyNotFound ? Tarn::eOk : removed;
    }
    const TextField field(*source, KoDb::kForRead);
    if (!field.get())
        return field.status();
    auto* copy = new KoDbField;
    Tarn::ErrorStatus status = kodbCopyField(field.get(), copy);
    if (status != Tarn::eOk) {
        delete copy;
        return status;
    }
    // The copy's own codes, by reference, stand in for the codes of the new text one after the other.
    const std::u16string reference = copy->getFieldCode(KoDbField::kObjectReference | KoDbField::kAddMarkers);
    std::u16string rebuilt = text;
    std::size_t from = 0;
    // Otherwise the codes are taken from the first "\X" of the reference on. Without one, `from`
    // is its full length, no code is found and the text's own codes stay.
    if (!fromStart) {
        const std::size_t lineBreak = reference.find(u"\\X");
        from = lineBreak == std::u16string::npos ? reference.size() : lineBreak;
    }
    std::int32_t textBegin = 0;
    std::int32_t textEnd = 0;
    std::int32_t refBegin = 0;
    std::int32_t refEnd = 0;
    // Pairs the first code with the first, the second with the second, and stops as soon as either
    // side runs out; surplus codes in the text remain as they are.
    for (std::int32_t at = 0, refAt = static_cast<std::int32_t>(from);
         kodbFindField(rebuilt.c_str(), at, textBegin, textEnd) &&
         kodbFindField(reference.c_str(), refAt, refBegin, refEnd);) {
        // The end positions are inclusive, hence the + 1: a code from 4 to 9 is 6 characters long.
        const std::u16string code =
            reference.substr(static_cast<std::size_t>(refBegin), static_cast<std::size_t>(refEnd - refBegin + 1));
        rebuilt.replace(static_cast<std::size_t>(textBegin), static_cast<std::size_t>(textEnd - textBegin + 1), code);
        // Goes on behind the inserted code, whose length may differ from the old one: put in at 4
        // with 10 characters, the search resumes at 14. Using the old end could skip text or find
        // the inserted code again.
        at = textBegin + static_cast<std::int32_t>(code.size());
        refAt = refEnd + 1;
    }
    status = copy->setFieldCode(rebuilt.c_str(), KoDbField::kTextField);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = target->setField(kTextKey, copy, id);
    if (!copy->objectId().isNull())
        (void)copy->close();
    else if (status != Tarn::eOk)
        delete copy;
    return status;
}

bool kodbCopyFieldToDatabase(KoDbObjectId fieldId, KoDbObjectId& copyId, KoDbDatabase* database)
{
    if (fieldId.isNull() || !database)
        return false;
    KoDbField* source = nullptr;
    if (kodbOpenKoDbObject(source, fieldId, KoDb::kForRead) != Tarn::eOk)
        return false;
    auto* copy = new KoDbField;
    const Tarn::ErrorStatus copied = kodbCopyField(source, copy);
    (void)source->close();
    // The source is closed by now, so the failure path has only the copy to get rid of.
    if (copied != Tarn::eOk) {
        delete copy;
        return false;
    }
    // A copy that already has values keeps them; only one still waiting is evaluated, in the
    // database it is about to join.
    if (neverEvaluated(*copy))
        (void)copy->evaluate(KoDbField::kDemand, database);
    // Success without an object id also counts as failure. The copy is then deleted if it has no
    // id, and closed if it has one.
    if (copy->postInDatabase(database) != Tarn::eOk || copy->objectId().isNull()) {
        if (copy->objectId().isNull())
            delete copy;
        else
            (void)copy->close();
        return false;
    }
    // Written only on success, so after a false result the caller's id is unchanged.
    copyId = copy->objectId();
    (void)copy->close();
    return true;
}

namespace kodb {

// Yields the field's value when `text` is just the field's code with its markers, ignoring case.
// In all other cases it returns false and leaves `shown` untouched.
bool legacyFieldText(const KoDbEntity& entity, const char16_t* text, std::u16string& shown)
{
    if (!text || !kodbHasFields(text))
        return false;
    const TextField field(entity, KoDb::kForRead);
    if (!field.get())
        return false;
    const char16_t* code = field.get()->getFieldCode(KoDbField::kAddMarkers);
    if (!code || KoString(code).compareNoCase(text) != 0)
        return false;
    shown = field.get()->getValue();
    return true;
}

Tarn::ErrorStatus copyTextFieldInto(const KoDbObject& source, KoDbMText& target)
{
    return kodbCopyTextField(&source, &target);
}

Tarn::ErrorStatus copyTextFieldFrom(const KoDbMText& source, KoDbObject& target)
{
    return kodbCopyTextField(&source, &target);
}

} // namespace kodb
