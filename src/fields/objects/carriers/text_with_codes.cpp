// Texts as they are stored: with the code of their field where the field shows its evaluated text.

#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "fields/values/expression_for_object.h"
#include "foundation/strings/text_copy.h"
#include "runtime/host/fatal.h"
#include "text/entities/text_imp.h"

#include <memory>
#include <new>
#include <string>

namespace {

// The code of the object's "TEXT" field with the codes of its children and object references as field codes.
constexpr std::int32_t kCodeWithChildren = 0x11;

bool fieldCodeOf(const KoDbObject& object, std::u16string& code)
{
    KoDbField* field = nullptr;
    if (object.getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk || !field)
        return false;
    const char16_t* read = field->getFieldCode(kCodeWithChildren);
    const bool found = read != nullptr;
    if (found)
        code = read;
    // A field outside a drawing is the object's own and was not opened for us.
    if (!field->objectId().isNull())
        (void)field->close();
    return found;
}

} // namespace

bool kodbGetTextWithFieldCodes(const KoDbEntity* entity, KoString& text)
{
    if (!entity)
        return false;
    std::u16string out;
    if (const auto* mtext = KoDbMText::cast(entity)) {
        const std::unique_ptr<char16_t[]> contents(mtext->contents());
        out = contents ? contents.get() : u"";
    } else if (const auto* single = KoDbText::cast(entity)) {
        const char16_t* shown = single->textStringConst();
        out = shown ? shown : u"";
    } else {
        return false;
    }
    (void)fieldCodeOf(*entity, out);
    text = out.c_str();
    return true;
}

char16_t* kodbTextStringWithFieldCodes(const KoDbText* text)
{
    if (!text)
        return nullptr;
    try {
        std::u16string out;
        if (!fieldCodeOf(*text, out)) {
            const char16_t* shown = text->textStringConst();
            out = shown ? shown : u"";
        }
        return kodb::newTextCopy(out);
    } catch (const std::bad_alloc&) {
        kodb::hostPrint(u"Out of memory in textString()\n");
        return nullptr;
    }
}

bool kodb::fields::expressionForObject(const KoDbObjectId& id, std::u16string& expression)
{
    if (id.isNull())
        return false;
    KoDbEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoString text;
    const bool found = kodbGetTextWithFieldCodes(entity, text);
    (void)entity->close();
    if (found)
        expression = text.kwszPtr();
    return found;
}

Tarn::ErrorStatus kodbGetTextField(const KoDbObject* object, KoDbField*& field, KoDb::OpenMode mode)
{
    field = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = object->getField(u"TEXT", field, mode);
    return status == Tarn::eKeyNotFound ? Tarn::eNotApplicable : status;
}

bool kodbSetFieldTextChecksum(KoDbObject* object, const char16_t* text, bool multibyte)
{
    KoDbField* field = nullptr;
    if (kodbGetTextField(object, field, KoDb::kForWrite) != Tarn::eOk || !field)
        return false;
    const KoValue sum(kodb::fieldTextChecksum(text ? text : u"", !multibyte, 0));
    (void)field->setData(u"KOFD_FIELDTEXT_CHECKSUM", &sum);
    // A field outside a database is its object's own and was not opened for us.
    if (!field->objectId().isNull())
        (void)field->close();
    return true;
}
