// How texts and MTexts reach the field that gives them their text: the fields install this link as they load.

#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/values/value.h>

#include "fields/objects/field_imp.h"
#include "text/editor/character_conversions.h"
#include "text/editor/field_reference.h"
#include "text/entities/text_field_link.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr const char16_t* kSkipModified = u"KOFD_FIELDTEXT_SKIPMODIFIED";
constexpr std::int32_t kInlineCodes = KoDbField::kFieldCode | KoDbField::kAddMarkers;

// A field's code made from a text holds carriage-return line ends.
std::u16string codeOfText(const std::u16string& text)
{
    std::u16string code = text;
    kodb::text::normalizeLineEnds(code);
    return code;
}

/// Runs `step` on each direct child of the field, opened for read when it is known by id.
template <typename Step>
void eachChild(KoDbField* field, Step step)
{
    for (const KoDbFieldChild& record : impOf(field)->children) {
        KoDbField* child = record.field;
        bool opened = false;
        if (!child) {
            if (kodbOpenKoDbObject(child, record.id, KoDb::kForRead) != Tarn::eOk)
                continue;
            opened = true;
        }
        step(child);
        if (opened)
            (void)child->close();
    }
}

/// The piece of code with each child code written in it replaced by the reference form of the field's child it
/// was written from, so that the child, and its value, stay. Children are taken in their order, each once.
std::u16string withChildReferences(KoDbField* field, std::u16string code)
{
    struct Known
    {
        std::u16string code;
        std::u16string reference;
        bool used = false;
    };
    std::vector<Known> known;
    eachChild(field, [&](KoDbField* child) {
        known.push_back({child->getFieldCode(kInlineCodes), kodb::fields::referenceForm(child)});
    });
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t from = 0; kodbFindField(code.c_str(), from, begin, end);) {
        const std::size_t b = static_cast<std::size_t>(begin);
        const std::size_t length = static_cast<std::size_t>(end - begin + 1);
        const std::u16string_view found = std::u16string_view(code).substr(b, length);
        auto match =
            std::find_if(known.begin(), known.end(), [&](const Known& k) { return !k.used && k.code == found; });
        if (match == known.end()) {
            from = end + 1;
            continue;
        }
        match->used = true;
        code.replace(b, length, match->reference);
        from = begin + static_cast<std::int32_t>(match->reference.size());
    }
    return code;
}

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
        return field->setFieldCode(codeOfText(code).c_str(), flags);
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
        Tarn::ErrorStatus status = field->setFieldCode(codeOfText(code).c_str(), KoDbField::kTextField);
        KoDbObjectId id;
        if (status == Tarn::eOk)
            status = object.setField(u"TEXT", field, id);
        // An object outside a drawing keeps the field it took until it gets one; only a refused field goes.
        if (!field->objectId().isNull())
            (void)field->close();
        else if (status != Tarn::eOk)
            delete field;
        return status;
    }

    void layoutCode(KoDbField* field, std::u16string& code, std::vector<kodb::text::FieldText>& children) override
    {
        const char16_t* text = field->getFieldCode(kInlineCodes);
        code = text ? text : u"";
        children.clear();
        eachChild(field, [&](KoDbField* child) {
            std::u16string own = child->getFieldCode(kInlineCodes);
            std::u16string shown = child->getFieldCode(KoDbField::kEvaluatedText);
            children.push_back({std::move(own), std::move(shown)});
        });
    }

    Tarn::ErrorStatus setShare(KoDbField* source, KoDbObject& target, const std::u16string& share,
                               bool inPlace) override
    {
        if (inPlace)
            return source->setFieldCode(withChildReferences(source, share).c_str(), kodb::field_text::kColumnShare);
        auto* copy = new KoDbField;
        Tarn::ErrorStatus status = kodbCopyField(source, copy);
        KoDbObjectId id;
        // The copy is stored first, so that its children are where the piece's references name them.
        if (status == Tarn::eOk)
            status = target.setField(u"TEXT", copy, id);
        if (status != Tarn::eOk) {
            if (copy->objectId().isNull())
                delete copy;
            else
                (void)copy->close();
            return status;
        }
        status = copy->setFieldCode(withChildReferences(copy, share).c_str(), kodb::field_text::kColumnShare);
        if (!copy->objectId().isNull())
            (void)copy->close();
        return status;
    }

    void collectCode(KoDbField* field, std::u16string& code, std::vector<KoDbField*>& children) override
    {
        KoArray<KoDbField*> found;
        if (const char16_t* text = field->getFieldCode(kodb::field_text::kJoinColumns, &found, KoDb::kForWrite))
            code += text;
        for (KoDbField* child : found)
            children.push_back(child);
    }

    Tarn::ErrorStatus setCollected(KoDbObject& object, const std::u16string& code,
                                   std::vector<KoDbField*>& children) override
    {
        KoDbField* field = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (object.getField(u"TEXT", field, KoDb::kForWrite) != Tarn::eOk) {
            // A new field is stored before it takes the code, so that it owns the children it is given.
            field = new KoDbField;
            KoDbObjectId id;
            status = object.setField(u"TEXT", field, id);
            if (status != Tarn::eOk) {
                delete field;
                field = nullptr;
            }
        }
        if (field) {
            KoArray<KoDbField*> given;
            for (KoDbField* child : children)
                given.append(child);
            // The owner must not answer the new code by setting it again while the children are held open here:
            // the caller brings the owner's text up to date.
            const KoValue skip(std::int32_t{1});
            (void)field->setData(kSkipModified, &skip);
            status = field->setFieldCode(code.c_str(), kodb::field_text::kColumnShare, &given);
            (void)field->setData(kSkipModified, nullptr);
            if (!field->objectId().isNull())
                (void)field->close();
        }
        for (KoDbField* child : children)
            if (!child->objectId().isNull())
                (void)child->close();
        children.clear();
        return status;
    }
};

// Thread rule: installed as the library loads and taken out as it unloads; any thread reads it between.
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
