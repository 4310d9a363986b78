// The value of an attribute made from its definition, field and all.

#include <kodb/fields/objects/field.h>
#include <kodb/text/attributes/attribute.h>

#include "text/attributes/attribute_imp.h"

namespace kodb::attributes {

// The definition's "TEXT" field becomes the attribute's own, without the mark that it belongs to a definition.
void copyValue(KoDbAttribute& attribute, const KoDbAttributeDefinition& definition)
{
    KoDbField* source = nullptr;
    if (!definition.hasFields() || definition.getField(u"TEXT", source, KoDb::kForRead) != Tarn::eOk) {
        (void)attribute.setTextString(definition.textStringConst());
        return;
    }
    char16_t* code = nullptr;
    const bool hasCode = source->getFieldCode(code) == Tarn::eOk && code;
    (void)source->close();
    (void)attribute.setTextString(definition.textStringConst());
    if (!hasCode)
        return;
    auto* copy = new KoDbField;
    KoDbObjectId id;
    if (copy->setFieldCode(code) == Tarn::eOk && attribute.setField(u"TEXT", copy, id) == Tarn::eOk) {
        (void)copy->setData(u"KOFD_FIELDTEXT_ATTDEF", nullptr);
        (void)copy->close();
    } else {
        delete copy;
    }
    delete[] code;
}

} // namespace kodb::attributes
