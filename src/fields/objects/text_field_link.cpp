// How texts and MTexts reach the field that gives them their text: the fields install this link as they load.

#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/values/value.h>

#include "text/editor/field_reference.h"
#include "text/entities/text_field_link.h"

namespace {

class FieldLink final : public kodb::TextFieldLink
{
public:
    KoDbField* open(const KoDbObject& object, bool forWrite) override
    {
        KoDbField* field = nullptr;
        if (object.getField(u"TEXT", field, forWrite ? KoDb::kForWrite : KoDb::kForRead) != Tarn::eOk)
            return nullptr;
        return field;
    }

    void close(KoDbField* field) override
    {
        if (field)
            (void)field->close();
    }

    bool text(KoDbField* field, std::int32_t flags, std::u16string& text) override
    {
        const char16_t* code = field->getFieldCode(flags);
        if (!code)
            return false;
        text = code;
        return true;
    }

    Tarn::ErrorStatus rewriteCode(KoDbField* field, std::int32_t readFlags, std::int32_t setFlags,
                                  const std::function<void(std::u16string&)>& edit) override
    {
        // The field's own children stand for the references that the code keeps, so none are handed over.
        const char16_t* code = field->getFieldCode(readFlags);
        if (!code || !*code)
            return Tarn::eOk;
        std::u16string text(code);
        if (edit)
            edit(text);
        return field->setFieldCode(text.c_str(), setFlags);
    }

    Tarn::ErrorStatus setCode(KoDbField* field, const std::u16string& code, std::int32_t flags) override
    {
        return field->setFieldCode(code.c_str(), flags);
    }

    bool isTextField(KoDbField* field) override { return field->isTextField(); }
    std::int32_t childCount(KoDbField* field) override { return field->childCount(); }
    std::int32_t evaluationStatus(KoDbField* field) override { return field->evaluationStatus(); }

    std::int32_t intData(KoDbField* field, const char16_t* key) override
    {
        KoValue value;
        if (field->getData(key, &value) != Tarn::eOk)
            return 0;
        return static_cast<std::int32_t>(value);
    }

    Tarn::ErrorStatus setRealData(KoDbField* field, const char16_t* key, double value) override
    {
        const KoValue real(value);
        return field->setData(key, &real);
    }

    Tarn::ErrorStatus setIntData(KoDbField* field, const char16_t* key, const std::int32_t* value) override
    {
        if (!value)
            return field->setData(key, nullptr);
        const KoValue integer(*value);
        return field->setData(key, &integer);
    }

    bool takeRealData(KoDbField* field, const char16_t* key, double& value) override
    {
        KoValue stored;
        if (field->getData(key, &stored) != Tarn::eOk)
            return false;
        value = static_cast<double>(stored);
        (void)field->setData(key, nullptr);
        return true;
    }

    bool holdsFieldCode(const std::u16string& text) override
    {
        std::int32_t begin = 0;
        std::int32_t end = 0;
        return kodbFindField(text.c_str(), 0, begin, end);
    }

    Tarn::ErrorStatus attachNew(KoDbObject& object, const std::u16string& code) override
    {
        auto* field = new KoDbField;
        Tarn::ErrorStatus status = field->setFieldCode(code.c_str(), KoDbField::kTextField);
        KoDbObjectId id;
        if (status == Tarn::eOk)
            status = object.setField(u"TEXT", field, id);
        if (field->objectId().isNull())
            delete field;
        else
            (void)field->close();
        return status;
    }
};

FieldLink link;

// The link is in place as soon as the library is loaded, and out again before the link goes.
struct Installer
{
    Installer() { kodb::setTextFieldLink(&link); }
    ~Installer() { kodb::setTextFieldLink(nullptr); }
} installer;

} // namespace

bool kodb::text::fieldCodeIsReference(std::u16string_view code)
{
    const std::u16string text(code);
    return kodbIsReferenceField(text.c_str());
}
