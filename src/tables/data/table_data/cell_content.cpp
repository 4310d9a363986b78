/*
 * Holds what a table cell shows: a plain value, a field or a block, with mType saying which. A
 * field is held in one of two ways: as an object that the content owns in mField while it is in no
 * database, or as an id in mValue once a database holds it. The setters go through reset or clear
 * mField themselves, so the two forms do not mix. Readers borrow the field with openField and hand
 * it back with closeField, which hides the difference. Custom data by name and the formatted
 * variant of a content are handled here too.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/formatter.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "foundation/strings/ascii_case.h"
#include "tables/data/table_data/table_records.h"

#include <string>

KORX_CONS_DEFINE_MEMBERS(KoCellContent, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoFormattedCellContent, KoCellContent)

namespace {

constexpr const char16_t* kExpressionEvaluator = u"KoExpr";

// A null on either side compares as unequal, so a field without an evaluator id does not pass for
// a formula.
bool equalsNoCase(const char16_t* a, const char16_t* b)
{
    return a && b && kodb::equalsAsciiNoCase(a, b);
}

// The deleter that the constructor gives to mField; it runs only for a field that the content
// still owns.
void deleteField(KoDbField* field)
{
    delete field;
}

} // namespace

// Named custom data

Tarn::ErrorStatus KoDbCustomDataMap::set(const char16_t* name, const KoValue* value)
{
    if (!name)
        return Tarn::eInvalidInput;
    // A null value means removal of the name, and removing a name that is not there is reported as
    // eKeyNotFound.
    if (!value) {
        if (!mValues)
            return Tarn::eKeyNotFound;
        return mValues->erase(name) != 0 ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    if (!mValues)
        mValues = std::make_unique<Map>();
    // For a new name the map first creates an empty pointer, which is filled below. For a known
    // name the stored value is overwritten in place, so its address stays the same.
    std::unique_ptr<KoValue>& slot = (*mValues)[name];
    if (slot)
        *slot = *value;
    else
        slot = std::make_unique<KoValue>(*value);
    return Tarn::eOk;
}

// The output is written only on success; with eKeyNotFound the caller's value keeps what it had.
Tarn::ErrorStatus KoDbCustomDataMap::get(const char16_t* name, KoValue* value) const
{
    if (!name || !value)
        return Tarn::eInvalidInput;
    if (!mValues)
        return Tarn::eKeyNotFound;
    const auto found = mValues->find(name);
    if (found == mValues->end())
        return Tarn::eKeyNotFound;
    *value = *found->second;
    return Tarn::eOk;
}

void KoDbCustomDataMap::assign(const KoDbCustomDataMap& other)
{
    // Without this test the reset below would destroy the values that are about to be copied.
    if (this == &other)
        return;
    mValues.reset();
    if (!other.mValues)
        return;
    for (const auto& [key, value] : *other.mValues)
        (void)set(key.c_str(), value.get());
}

// Cell contents

KoCellContent::KoCellContent() : mField(nullptr, &deleteField) {}

KoCellContent::~KoCellContent() = default;

KoRxObject* KoCellContent::clone() const
{
    auto* copy = new KoCellContent;
    (void)copy->copyFrom(this, 0);
    return copy;
}

Tarn::ErrorStatus KoCellContent::copyFrom(const KoRxObject* source)
{
    const KoCellContent* content = KoCellContent::cast(source);
    if (!content)
        return Tarn::eInvalidInput;
    return copyFrom(content, 0);
}

// Values and blocks are copied as they are. A field cannot be shared between two contents, so it
// is either turned into its current value or duplicated as a new field.
Tarn::ErrorStatus KoCellContent::copyFrom(const KoCellContent* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    reset();
    mAttributes = source->mAttributes;
    mType = source->mType;
    mValue = source->mValue;
    if (source->mType != KoDb::kCellContentTypeField)
        return Tarn::eOk;
    if ((option & KoDb::kTableCopyConvertFieldToValue) != 0) {
        // getValue empties its output first, so a field that does not open or evaluate leaves an
        // empty value and the conversion still succeeds.
        KoValue value;
        (void)source->getValue(value);
        mType = KoDb::kCellContentTypeValue;
        mValue = value;
        return Tarn::eOk;
    }
    KoDbField* from = nullptr;
    // Until here mType and mValue still mirror the source, including its field id. A field that
    // cannot be read must not leave that id behind, so the content becomes an empty value.
    if (source->openField(from, KoDb::kForRead) != Tarn::eOk || !from) {
        mType = KoDb::kCellContentTypeValue;
        mValue = KoValue();
        return Tarn::eOk;
    }
    auto copy = std::make_unique<KoDbField>();
    const Tarn::ErrorStatus copied = kodbCopyField(from, copy.get());
    // The database is read while the field is still open, because the pointer may not be used
    // after closeField.
    KoDbDatabase* database = from->database();
    source->closeField(from);
    if (copied != Tarn::eOk) {
        mType = KoDb::kCellContentTypeValue;
        mValue = KoValue();
        return copied;
    }
    mValue = KoValue();
    // The copy joins the drawing with the copies of the child fields that it holds.
    if (database)
        (void)copy->postInDatabase(database);
    // The id tells whether the copy reached a database. If it did, the database owns it and the
    // content keeps only the id; if there was no database or posting failed, the content keeps the
    // object itself.
    if (const KoDbObjectId id = copy->objectId(); !id.isNull()) {
        KoDbField* added = copy.release();
        (void)added->close();
        setFieldId(id);
    } else {
        setFieldObject(copy.release());
    }
    return Tarn::eOk;
}

bool KoCellContent::isEqualTo(const KoRxObject* other) const
{
    const KoCellContent* content = KoCellContent::cast(other);
    if (!content)
        return false;
    if (content == this)
        return true;
    if (mType != content->mType || mAttributes.size() != content->mAttributes.size())
        return false;
    // Fields owned by the contents are compared by address, so two separate objects with the same
    // code are not equal. Fields held by id are compared through mValue.
    if (mField || content->mField)
        return mField.get() == content->mField.get();
    return mValue == content->mValue;
}

// Returns to an empty value content and deletes an owned field. mAttributes is left alone;
// copyFrom replaces it itself.
void KoCellContent::reset()
{
    mField.reset();
    mValue = KoValue();
    mType = KoDb::kCellContentTypeValue;
}

void KoCellContent::setRawValue(const KoValue& value)
{
    mField.reset();
    mType = KoDb::kCellContentTypeValue;
    mValue = value;
}

void KoCellContent::setFieldId(const KoDbObjectId& fieldId)
{
    reset();
    if (fieldId.isNull())
        return;
    mType = KoDb::kCellContentTypeField;
    mValue = KoValue(fieldId);
}

// Takes ownership of a field that is in no database. For one that is, only the id is stored, and
// closing the object remains the caller's task.
void KoCellContent::setFieldObject(KoDbField* field)
{
    // Setting the field that is already held must stop here, since reset would delete it and the
    // content would then keep a dangling pointer.
    if (field && mField.get() == field)
        return;
    reset();
    if (!field)
        return;
    if (field->objectId().isValid()) {
        setFieldId(field->objectId());
        return;
    }
    mType = KoDb::kCellContentTypeField;
    mField.reset(field);
}

Tarn::ErrorStatus KoCellContent::setBlockId(const KoDbObjectId& blockId)
{
    if (blockId.isNull())
        return Tarn::eInvalidInput;
    reset();
    mType = KoDb::kCellContentTypeBlock;
    mValue = KoValue(blockId);
    return Tarn::eOk;
}

KoDbObjectId KoCellContent::fieldId() const
{
    // An owned field has no id to give, so the result is null although the content is a field.
    if (mType != KoDb::kCellContentTypeField || mField)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    (void)mValue.get(id);
    return id;
}

KoDbObjectId KoCellContent::blockId() const
{
    if (mType != KoDb::kCellContentTypeBlock)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    (void)mValue.get(id);
    return id;
}

// Lends the field for reading or writing; each successful call needs a closeField. An owned field
// is handed out directly, without regard to the mode.
Tarn::ErrorStatus KoCellContent::openField(KoDbField*& field, KoDb::OpenMode mode) const
{
    field = nullptr;
    if (mType != KoDb::kCellContentTypeField)
        return Tarn::eNotApplicable;
    if (mField) {
        field = mField.get();
        return Tarn::eOk;
    }
    const KoDbObjectId id = fieldId();
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* object = nullptr;
    // Asking for the field's class makes the open fail for any other object, which is what allows
    // the static_cast below.
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode, KoDbField::desc());
    field = status == Tarn::eOk ? static_cast<KoDbField*>(object) : nullptr;
    return status;
}

void KoCellContent::closeField(KoDbField* field) const
{
    // An owned field was not opened, so it must not be closed either.
    if (field && field != mField.get())
        (void)field->close();
}

// A formula is a field of the expression evaluator, or a text field whose one child is one.
bool KoCellContent::hasFormula() const
{
    KoDbField* field = nullptr;
    if (openField(field, KoDb::kForRead) != Tarn::eOk)
        return false;
    bool formula = equalsNoCase(field->evaluatorId(), kExpressionEvaluator);
    // A text field that wraps one expression counts as a formula; with two children or more it
    // does not, even if both are expressions.
    if (!formula && field->childCount() == 1) {
        KoDbField* child = nullptr;
        if (field->getChild(0, child, KoDb::kForRead) == Tarn::eOk && child) {
            formula = equalsNoCase(child->evaluatorId(), kExpressionEvaluator);
            // Only a child that lives in a database was opened by getChild and needs closing; one
            // without an id belongs to its parent.
            if (child->objectId().isValid())
                (void)child->close();
        }
    }
    closeField(field);
    return formula;
}

Tarn::ErrorStatus KoCellContent::getValue(KoValue& value, std::uint32_t option) const
{
    (void)value.reset();
    if (mType == KoDb::kCellContentTypeValue) {
        value = mValue;
        const KoValue::DataType type = value.dataType();
        // Formatting codes are stripped only from string and general values, and the value keeps
        // its data type. Numbers, dates and the like pass unchanged even with kPlainText.
        if ((option & KoValue::kPlainText) != 0 && (type == KoValue::kTypeString || type == KoValue::kTypeGeneral)) {
            const char16_t* text = nullptr;
            if (value.get(text) && text) {
                KoString leading;
                const KoString plain = KoFormatter::stripMTextFormatting(text, nullptr, leading);
                (void)value.set(type, plain.kwszPtr() ? plain.kwszPtr() : u"");
            }
        }
        return Tarn::eOk;
    }
    if (mType == KoDb::kCellContentTypeField) {
        KoDbField* field = nullptr;
        const Tarn::ErrorStatus opened = openField(field, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        const Tarn::ErrorStatus status = field->getValue(value);
        closeField(field);
        return status;
    }
    // A block has no value of its own: the caller gets an empty value with this status, which
    // getDataType turns into success.
    return Tarn::eNotApplicable;
}

KoString KoCellContent::getText(std::uint32_t option) const
{
    KoValue value;
    if (getValue(value, option) != Tarn::eOk)
        return KoString();
    return value.format(static_cast<KoValue::FormatOption>(option));
}

KoString KoCellContent::getText() const
{
    if (mType == KoDb::kCellContentTypeValue) {
        const char16_t* text = mValue.format();
        return text ? KoString(text) : KoString();
    }
    if (mType == KoDb::kCellContentTypeField) {
        KoDbField* field = nullptr;
        if (openField(field, KoDb::kForRead) != Tarn::eOk)
            return KoString();
        const char16_t* text = field->getFieldCode(KoDbField::kEvaluatedText);
        // The text is copied before the field is closed, because the pointer comes from the field.
        KoString out = text ? KoString(text) : KoString();
        closeField(field);
        return out;
    }
    return KoString();
}

// Thread rule: the text buffer is written by getTextPointer on the thread that works on the drawings; the pointer
// it hands out stays valid until the next call.
Tarn::ErrorStatus KoCellContent::getTextPointer(const char16_t*& text) const
{
    // One buffer serves all contents, so asking a second cell for its text also ends the life of
    // the pointer got from the first.
    static std::u16string buffer;
    // The caller gets a usable pointer in each case: a block, or a field that does not open, gives
    // the empty text and still eOk.
    text = u"";
    if (mType == KoDb::kCellContentTypeValue) {
        const char16_t* cached = mValue.format();
        buffer = cached ? cached : u"";
        text = buffer.c_str();
    } else if (mType == KoDb::kCellContentTypeField) {
        KoDbField* field = nullptr;
        if (openField(field, KoDb::kForRead) == Tarn::eOk) {
            const char16_t* evaluated = field->getFieldCode(KoDbField::kEvaluatedText);
            buffer = evaluated ? evaluated : u"";
            text = buffer.c_str();
            closeField(field);
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoCellContent::getDataType(KoValue::DataType* dataType, KoValue::UnitType* unitType,
                                             KoString* format) const
{
    if (!dataType && !unitType && !format)
        return Tarn::eInvalidInput;
    KoValue value;
    const Tarn::ErrorStatus status = getValue(value);
    if (dataType)
        *dataType = value.dataType();
    if (unitType)
        *unitType = value.unitType();
    if (format) {
        KoString text;
        // The format is asked of the field itself and not of its evaluated value; for the other
        // contents it comes with the value.
        if (mType == KoDb::kCellContentTypeField) {
            KoDbField* field = nullptr;
            if (openField(field, KoDb::kForRead) == Tarn::eOk) {
                text = field->getFormat() ? KoString(field->getFormat()) : KoString();
                closeField(field);
            }
        } else if (value.getFormat()) {
            text = KoString(value.getFormat());
        }
        *format = text;
    }
    return status == Tarn::eNotApplicable ? Tarn::eOk : status;
}

KoString KoCellContent::getFormat() const
{
    KoString format;
    (void)getDataType(nullptr, nullptr, &format);
    return format;
}

Tarn::ErrorStatus KoCellContent::setAttributeValue(const KoDbObjectId& attributeId, const char16_t* text,
                                                   std::int32_t value)
{
    // An attribute needs an id or a position from 1 on. Unlike setBlockAttributeValue, this
    // neither checks the content type nor looks into the block, and it overwrites the stored
    // position along with the text.
    if (attributeId.isNull() && value < 1)
        return Tarn::eInvalidInput;
    AttributeValue& slot = mAttributes[attributeId];
    slot.text = text ? KoString(text) : KoString();
    slot.value = value;
    return Tarn::eOk;
}

// Formatted contents

KoFormattedCellContent::KoFormattedCellContent() = default;

KoFormattedCellContent::~KoFormattedCellContent() = default;

KoRxObject* KoFormattedCellContent::clone() const
{
    auto* copy = new KoFormattedCellContent;
    (void)copy->copyFrom(this, 0);
    return copy;
}

Tarn::ErrorStatus KoFormattedCellContent::copyFrom(const KoCellContent* source, std::uint32_t option)
{
    const Tarn::ErrorStatus status = KoCellContent::copyFrom(source, option);
    if (status != Tarn::eOk || source == this)
        return status;
    // A source without formatting, that is a plain KoCellContent, leaves this content's format and
    // setMask as they were. From a formatted source the format is copied into an object of its
    // own, so later changes to one do not show in the other.
    if (const KoFormattedCellContent* formatted = KoFormattedCellContent::cast(source)) {
        if (formatted->mFormat)
            makeContentFormat() = *formatted->mFormat;
        else
            mFormat.reset();
        setMask = formatted->setMask;
    }
    return Tarn::eOk;
}

KoContentFormat& KoFormattedCellContent::makeContentFormat()
{
    // The format object is made on first use; until then a null mFormat means that the content has
    // no format of its own.
    if (!mFormat)
        mFormat = std::make_unique<KoContentFormat>();
    return *mFormat;
}

// Moves an owned field into the database. There is nothing to do for a value, a block or a field
// already held by id, and these succeed. If the field gets no id, the content goes on owning it.
Tarn::ErrorStatus KoCellContent::setDatabase(KoDbDatabase* database)
{
    if (!database || !mField)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = mField->postInDatabase(database);
    const KoDbObjectId id = mField->objectId();
    if (id.isNull())
        return status == Tarn::eOk ? Tarn::eNotInDatabase : status;
    // Ownership has to be released before setFieldId, whose reset would otherwise delete the field
    // that the database now holds.
    KoDbField* added = mField.release();
    (void)added->close();
    setFieldId(id);
    return Tarn::eOk;
}
