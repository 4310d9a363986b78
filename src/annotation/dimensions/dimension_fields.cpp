// A dimension whose text comes from a field: the field's evaluated text is the dimension's text.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/objects/text_fields.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"
#include "text/entities/text_fields.h"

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
    imp->markAllContexts();
    return dimension.recomputeDimBlock(true);
}

Tarn::ErrorStatus updateFromField(KoDbObject* object)
{
    if (!object)
        return Tarn::eInvalidInput;
    auto* dimension = KoDbDimension::cast(object);
    if (!dimension)
        return Tarn::eNotThatKindOfClass;
    KoDbField* field = nullptr;
    if (dimension->getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = takeText(*dimension, *field);
    if (!field->objectId().isNull())
        (void)field->close();
    return status;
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
