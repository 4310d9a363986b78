// A dimension whose text comes from a field: the field's evaluated text is the dimension's text.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/objects/text_fields.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/working_database.h"
#include "text/entities/text_fields.h"

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/array.h>

#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbFieldHookDim, KoDbFieldHook)

namespace {

/// Writes to the dimension for the length of one change: a dimension open for read is upgraded, and downgraded
/// again afterwards.
class WritableDimension
{
public:
    explicit WritableDimension(KoDbDimension& dimension) : mDimension(dimension)
    {
        if (dimension.isWriteEnabled())
            return;
        mStatus = dimension.upgradeOpen();
        mUpgraded = mStatus == Tarn::eOk;
    }
    ~WritableDimension()
    {
        if (mUpgraded)
            (void)mDimension.downgradeOpen();
    }
    WritableDimension(const WritableDimension&) = delete;
    WritableDimension& operator=(const WritableDimension&) = delete;
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    KoDbDimension& mDimension;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mUpgraded = false;
};

Tarn::ErrorStatus takeText(KoDbDimension& dimension, KoDbField& field)
{
    const std::u16string text = field.getValue();
    WritableDimension writable(dimension);
    if (writable.status() != Tarn::eOk)
        return writable.status();
    // The field keeps its code: only the text that the dimension shows changes.
    dimension.assertWriteEnabled();
    auto* imp = static_cast<KoDbImpDimension*>(dimension.imp());
    imp->dimensionText = text;
    imp->markContextsForRecompute(true);
    return dimension.recomputeDimBlock(true);
}

void closeField(KoDbField* field)
{
    if (!field->objectId().isNull())
        (void)field->close();
}

/// The dimension shows its field's text anew, and the MTexts of its current scale take theirs from their own
/// fields, which they give up.
Tarn::ErrorStatus updateFromField(KoDbObject* object)
{
    if (!object)
        return Tarn::eInvalidInput;
    auto* dimension = KoDbDimension::cast(object);
    if (!dimension)
        return Tarn::eNotThatKindOfClass;
    WritableDimension writable(*dimension);
    if (writable.status() != Tarn::eOk)
        return writable.status();
    dimension->assertWriteEnabled();
    KoDbField* field = nullptr;
    if (dimension->getField(u"TEXT", field, KoDb::kForRead) == Tarn::eOk) {
        const Tarn::ErrorStatus status = takeText(*dimension, *field);
        closeField(field);
        if (status != Tarn::eOk)
            return status;
    }
    KoDbDimensionObjectContextData* data = getDimensionCurrentContextData(dimension);
    if (!data)
        return Tarn::eInvalidInput;
    (void)data->updateContentsFromField(true);
    return Tarn::eOk;
}

/// Evaluates the field of one MText and, with removeField, puts its text in the field's place.
void updateMTextFromField(KoDbMText& mtext, bool removeField)
{
    if (!mtext.hasFields())
        return;
    KoDbField* field = nullptr;
    if (mtext.getField(u"TEXT", field, KoDb::kForWrite) != Tarn::eOk || !field)
        return;
    KoDbDatabase* database = mtext.database() ? mtext.database() : kodb::dimensions::workingDatabase();
    (void)field->evaluate(KoDbField::kDemand, database);
    if (!removeField) {
        closeField(field);
        return;
    }
    const KoDbObjectId id = field->objectId();
    const char16_t* value = field->getValue();
    const std::u16string text = value ? value : u"";
    closeField(field);
    const bool upgraded = !mtext.isWriteEnabled() && mtext.upgradeOpen() == Tarn::eOk;
    // A field that waits with an MText outside any drawing has no id yet: it goes by its name.
    const Tarn::ErrorStatus removed = !mtext.isWriteEnabled() ? Tarn::eNotOpenForWrite
                                      : id.isNull()           ? mtext.removeField(u"TEXT")
                                                              : mtext.removeField(id);
    if (removed == Tarn::eOk) {
        // Removing the field empties the contents: they become the text the field last gave.
        (void)mtext.setContents(text.c_str());
        KoDbObject* old = nullptr;
        if (!id.isNull() && kodbOpenKoDbObject(old, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)old->erase();
            (void)old->close();
        }
    }
    if (upgraded)
        (void)mtext.downgradeOpen();
}

} // namespace

KoDbFieldHookDim::KoDbFieldHookDim() = default;
KoDbFieldHookDim::~KoDbFieldHookDim() = default;

Tarn::ErrorStatus KoDbFieldHookDim::updateFields(KoDbObject* object, std::int32_t /*context*/)
{
    return updateFromField(object);
}

Tarn::ErrorStatus KoDbFieldHookDim::convertFieldsToText(KoDbObject* object)
{
    return updateFromField(object);
}

Tarn::ErrorStatus KoDbFieldHookDim::fieldChanged(KoDbObject* object, KoDbField* field, std::int32_t flag)
{
    if (!object)
        return Tarn::eInvalidInput;
    if (flag != 1)
        return Tarn::eNotImplementedYet;
    if (!field)
        return Tarn::eInvalidInput;
    auto* dimension = KoDbDimension::cast(object);
    if (!dimension)
        return Tarn::eNotThatKindOfClass;
    // The code is set again with its escapes resolved. The field's own children stand for the references that the
    // code keeps, so none are handed over: setting the code tells the dimension again, and children held open
    // here could not be taken then.
    const std::int32_t read =
        field->isTextField() ? KoDbField::kObjectReference | KoDbField::kAddMarkers : KoDbField::kAddMarkers;
    std::u16string code = field->getFieldCode(read);
    kodb::resolveFieldEscapes(code);
    const Tarn::ErrorStatus status = field->setFieldCode(code.c_str(), KoDbField::kTextField);
    if (status != Tarn::eOk)
        return status;
    return takeText(*dimension, *field);
}

Tarn::ErrorStatus KoDbDimension::fieldFromMText(KoDbMText* mtext)
{
    if (!mtext)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbField* field = nullptr;
    Tarn::ErrorStatus status = mtext->getField(u"TEXT", field, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // The MText doubles the backslash of its line breaks inside field codes; the dimension's text takes them
    // single.
    std::u16string code = field->getFieldCode(KoDbField::kObjectReference | KoDbField::kAddMarkers);
    for (std::size_t at = code.find(u"\\\\X"); at != std::u16string::npos; at = code.find(u"\\\\X", at + 2))
        code.erase(at, 1);
    status = field->setFieldCode(code.c_str(), KoDbField::kTextField);
    if (status == Tarn::eOk) {
        auto* copy = new KoDbField;
        status = kodbCopyField(field, copy);
        KoDbObjectId id;
        if (status == Tarn::eOk)
            status = setField(u"TEXT", copy, id);
        if (!copy->objectId().isNull())
            (void)copy->close();
        else if (status != Tarn::eOk)
            delete copy;
    }
    if (!field->objectId().isNull())
        (void)field->close();
    return status;
}

Tarn::ErrorStatus KoDbDimension::fieldToMText(KoDbMText* mtext) const
{
    if (!mtext)
        return Tarn::eInvalidInput;
    assertReadEnabled();
    return kodbCopyTextField(this, mtext);
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::updateContentsFromField(bool removeField)
{
    KoArray<KoDbEntity*> entities;
    bool opened = false;
    const Tarn::ErrorStatus status = getEntityList(entities, opened);
    for (int i = 0; i < entities.length(); ++i) {
        KoDbEntity* entity = entities[i];
        if (auto* mtext = KoDbMText::cast(entity))
            updateMTextFromField(*mtext, removeField);
        if (opened)
            (void)entity->close();
    }
    (void)setModified(true);
    return status;
}
