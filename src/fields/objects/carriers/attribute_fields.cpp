// The value of an attribute made from its definition, field and all.

#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "text/attributes/attribute_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"

namespace {

/// Closes a field that was opened by id; one held by its object stays as it is.
void release(KoDbField* field)
{
    if (field && !field->objectId().isNull())
        (void)field->close();
}

/// A field copied from one object to another follows its new place: its evaluator translates it, then it is
/// evaluated on demand (the context's first word 35: bits 1, 2 and 32; walk mask 71).
KoFdTranslateFieldContext copiedFieldContext(KoDbDatabase* database)
{
    KoFdTranslateFieldContext context;
    context.flags = 0x1 | KoFd::kTranslateByEvaluator | KoFd::kEvaluateAfterTranslate;
    context.walkMask = KoFd::kWalkTables | KoFd::kWalkBlockReferences | KoFd::kWalkBlocks | KoFd::kWalkAttributes;
    context.database = database;
    return context;
}

/// Whether the field and each of its children evaluated successfully.
bool evaluatedWithChildren(KoDbField& field)
{
    if (field.evaluationStatus() != KoDbField::kSuccess)
        return false;
    for (std::int32_t i = 0; i < field.childCount(); ++i) {
        KoDbField* child = nullptr;
        if (field.getChild(i, child, KoDb::kForRead) != Tarn::eOk || !child)
            return false;
        const bool evaluated = child->evaluationStatus() == KoDbField::kSuccess;
        if (!child->objectId().isNull())
            (void)child->close();
        if (!evaluated)
            return false;
    }
    return true;
}

} // namespace

namespace kodb::attributes {

Tarn::ErrorStatus refreshCopiedField(KoDbObject& object, KoDbField* field, KoDbDatabase* database)
{
    if (!database)
        return Tarn::eOk;
    if (!field)
        return Tarn::eInvalidInput;
    // A field that evaluated, children and all, only follows its new place; any other is evaluated afresh too.
    const bool evaluate = !evaluatedWithChildren(*field);
    KoFdTranslateFieldContext context = copiedFieldContext(database);
    context.flags &= ~KoFd::kEvaluateAfterTranslate;
    const bool downgraded = object.database() && object.isWriteEnabled() && object.downgradeOpen() == Tarn::eOk;
    (void)kodbTranslateFields(field, context);
    if (downgraded)
        (void)object.upgradeOpen();
    return evaluate ? field->evaluate(KoDbField::kDemand, database) : Tarn::eOk;
}

Tarn::ErrorStatus copyValue(KoDbAttribute& attribute, const KoDbAttributeDefinition* definition)
{
    if (!definition)
        return Tarn::eInvalidInput;
    if (!definition->hasFields()) {
        (void)attribute.setTextString(definition->textStringConst());
        if (attribute.hasFields())
            (void)attribute.removeField(u"TEXT");
        return Tarn::eOk;
    }
    KoDbField* source = nullptr;
    if (definition->getField(u"TEXT", source, KoDb::kForWrite) != Tarn::eOk || !source) {
        (void)attribute.setTextString(definition->textStringConst());
        return Tarn::eOk;
    }
    // The attribute of a constant definition shows the definition's own field: that field names the attribute.
    const bool constant = definition->isConstant();
    KoDbDatabase* database = definition->database();
    if (constant) {
        (void)source->setData(u"KOFD_FIELDTEXT_ATTDEF", nullptr);
        if (attribute.database()) {
            const KoValue named(attribute.objectId());
            (void)source->setData(u"_OwnerObjectId", &named, true);
        }
    }
    (void)refreshCopiedField(attribute, source, database);

    KoDbField* own = nullptr;
    const bool held = attribute.hasFields() && attribute.getField(u"TEXT", own, KoDb::kForWrite) == Tarn::eOk && own;
    KoDbField* target = held ? own : new KoDbField;
    Tarn::ErrorStatus status = kodbCopyField(source, target);
    release(source);
    if (status == Tarn::eOk) {
        // The attribute's field is its own, no template of a definition's.
        (void)target->setData(u"KOFD_FIELDTEXT_ATTDEF", nullptr);
        if (!held && constant && attribute.database())
            (void)target->setData(u"_OwnerObjectId", nullptr, true);
        if (!held) {
            KoDbObjectId id;
            status = attribute.setField(u"TEXT", target, id);
        }
    }
    if (!held && target->objectId().isNull()) {
        if (status != Tarn::eOk)
            delete target;
    } else {
        release(target);
    }
    return status;
}

} // namespace kodb::attributes

// The fields of multi-line attributes and definitions.

namespace {

constexpr const char16_t* kText = u"TEXT";
constexpr const char16_t* kKept = u"MATT_ATTR_FIELDS";
constexpr const char16_t* kOwnerObjectId = u"_OwnerObjectId";
constexpr const char16_t* kDefinitionMark = u"KOFD_FIELDTEXT_ATTDEF";

/// The field and every child of it, however deep, take the evaluation option.
void setOptionDeep(KoDbField& field, std::int32_t option)
{
    if (field.isWriteEnabled())
        (void)field.setEvaluationOption(option);
    for (std::int32_t i = 0; i < field.childCount(); ++i) {
        KoDbField* child = nullptr;
        if (field.getChild(i, child, KoDb::kForWrite) != Tarn::eOk || !child)
            continue;
        setOptionDeep(*child, option);
        if (!child->objectId().isNull())
            (void)child->close();
    }
}

/// Stores a field under "TEXT" of an MText and brings the MText's contents up from it; a field that cannot be
/// stored is deleted.
Tarn::ErrorStatus storeInMText(KoDbMText& mtext, KoDbField* copy)
{
    KoDbObjectId id;
    const Tarn::ErrorStatus status = mtext.setField(kText, copy, id);
    if (status != Tarn::eOk) {
        delete copy;
        return status;
    }
    (void)kodb::updateContentsFromField(mtext, false, false);
    return Tarn::eOk;
}

/// The object that the fields of its MText name as theirs ("_OwnerObjectId"): itself; null outside a database.
KoDbObjectId ownerOf(const KoDbImpAttribute& a)
{
    const KoDbText* self = a.text();
    return self->database() ? self->objectId() : KoDbObjectId::kNull;
}

// The field's references are translated for the drawing it now serves, and it is evaluated there on demand.
void translateFor(KoDbField& field, KoDbDatabase* database)
{
    KoFdTranslateFieldContext context = copiedFieldContext(database);
    (void)kodbTranslateFields(&field, context);
}

/// The copy of an object's field that its MText takes names the object, children and all, and follows the drawing
/// the object is in. Nothing outside a drawing.
void followOwner(KoDbField& copy, KoDbObjectId owner, KoDbDatabase* database)
{
    if (owner.isNull() || !database)
        return;
    const KoValue value(owner);
    (void)copy.setData(kOwnerObjectId, &value, true);
    translateFor(copy, database);
}

} // namespace

namespace kodb::attributes {

Tarn::ErrorStatus copyFieldToMText(KoDbImpAttribute& a, const char16_t* name, bool force)
{
    if (!a.isMultiline() || !a.mtext)
        return Tarn::eInvalidInput;
    KoDbText* self = a.text();
    if (!self->hasFields())
        return Tarn::eOk;
    if (!name)
        return Tarn::eInvalidInput;
    KoDbField* source = nullptr;
    if (self->getField(name, source, KoDb::kForRead) != Tarn::eOk || !source)
        return Tarn::eOk;
    KoDbMText& mtext = *a.mtext;
    KoDbField* present = nullptr;
    if (mtext.hasFields() && mtext.getField(kText, present, KoDb::kForRead) == Tarn::eOk && present) {
        const KoString own(present->getFieldCode(KoDbField::kAddMarkers));
        const KoString given(source->getFieldCode(KoDbField::kAddMarkers));
        release(present);
        if (!force && own.compareNoCase(given) == 0) {
            release(source);
            return Tarn::eOk;
        }
        a.mtext->mtextImp()->contents.clear();
        (void)mtext.removeField(kText);
    }
    auto* copy = new KoDbField;
    const Tarn::ErrorStatus copied = kodbCopyField(source, copy);
    release(source);
    if (copied != Tarn::eOk) {
        delete copy;
        return copied;
    }
    followOwner(*copy, ownerOf(a), self->database());
    return storeInMText(mtext, copy);
}

Tarn::ErrorStatus copyFieldFromMText(KoDbImpAttribute& a)
{
    if (!a.isMultiline() || !a.mtext)
        return Tarn::eInvalidInput;
    KoDbText* self = a.text();
    KoDbMText& mtext = *a.mtext;
    KoDbField* field = nullptr;
    if (!mtext.hasFields() || mtext.getField(kText, field, KoDb::kForWrite) != Tarn::eOk || !field) {
        if (self->hasFields())
            (void)self->removeField(kText);
        a.mtextToPlainText();
        return Tarn::eOk;
    }
    // An attribute's field is its own: not a definition's template, and it names the attribute's owner.
    if (!a.isDefinition()) {
        (void)field->setData(kDefinitionMark, nullptr);
        if (const KoDbObjectId owner = ownerOf(a); !owner.isNull()) {
            const KoValue value(owner);
            (void)field->setData(kOwnerObjectId, &value);
        }
    }
    if (KoDbDatabase* database = self->database())
        translateFor(*field, database);
    auto* copy = new KoDbField;
    Tarn::ErrorStatus status = kodbCopyField(field, copy);
    release(field);
    if (status == Tarn::eOk && !a.isDefinition() && self->database())
        (void)copy->setData(kOwnerObjectId, nullptr);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = self->setField(kText, copy, id);
    if (status != Tarn::eOk) {
        if (copy->objectId().isNull())
            delete copy;
        else
            (void)copy->close();
        return status;
    }
    release(copy);
    // Storing a field empties a text's string: the multi-line object's string is its MText's plain text.
    a.mtextToPlainText();
    return Tarn::eOk;
}

void copyMTextField(const KoDbObject& from, KoDbMText& to, const KoDbObject& owner)
{
    KoDbField* field = nullptr;
    if (!from.hasFields() || from.getField(kText, field, KoDb::kForRead) != Tarn::eOk || !field)
        return;
    auto* copy = new KoDbField;
    const Tarn::ErrorStatus copied = kodbCopyField(field, copy);
    release(field);
    if (copied != Tarn::eOk) {
        delete copy;
        return;
    }
    followOwner(*copy, owner.database() ? owner.objectId() : KoDbObjectId::kNull, owner.database());
    (void)storeInMText(to, copy);
}

void keepFieldForFile(KoDbImpAttribute& a)
{
    KoDbText* self = a.text();
    KoDbField* field = nullptr;
    if (!self->hasFields() || self->getField(kText, field, KoDb::kForWrite) != Tarn::eOk || !field)
        return;
    setOptionDeep(*field, 0);
    release(field);
    KoDbDictionary* fields = nullptr;
    if (self->getFieldDictionary(fields, KoDb::kForWrite) != Tarn::eOk)
        return;
    (void)fields->remove(kKept);
    (void)fields->setName(kText, kKept);
    (void)fields->close();
}

void restoreKeptField(KoDbImpAttribute& a, bool dropOnly)
{
    KoDbText* self = a.text();
    if (!self->hasFields())
        return;
    KoDbObjectId kept;
    if (self->getField(kKept, kept) != Tarn::eOk)
        return;
    if (dropOnly) {
        (void)self->removeField(kKept);
        return;
    }
    (void)self->removeField(kText);
    KoDbDictionary* fields = nullptr;
    if (self->getFieldDictionary(fields, KoDb::kForWrite) == Tarn::eOk) {
        (void)fields->setName(kKept, kText);
        (void)fields->close();
    }
    KoDbField* field = nullptr;
    if (self->getField(kText, field, KoDb::kForWrite) == Tarn::eOk && field) {
        setOptionDeep(*field, KoDbField::kAutomatic);
        release(field);
    }
    a.mtextToPlainText();
}

} // namespace kodb::attributes
