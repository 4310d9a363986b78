// Whether the code of a field is a single field alone, as the MText editor reads it.

#include <kodb/fields/objects/field.h>

#include "text/entities/mtext/mtext_field_finder.h"

#include <string_view>

bool kodbHasSingleFieldWithoutText(KoDbField* field, const KoDbObjectId* objectId, const char16_t** evaluatorId)
{
    if (evaluatorId)
        *evaluatorId = nullptr;
    if (!field)
        return false;
    constexpr std::int32_t kCodeWithMarkers = 0x11;
    const char16_t* code = field->getFieldCode(kCodeWithMarkers);
    if (!code || !*code)
        return false;
    kodb::MTextFieldFinder finder(objectId ? *objectId : KoDbObjectId::kNull);
    if (!finder.singleField(code))
        return false;
    if (evaluatorId && field->childCount() > 0) {
        KoDbField* child = nullptr;
        if (field->getChild(0, child, KoDb::kForRead) == Tarn::eOk && child) {
            *evaluatorId = child->evaluatorId();
            // A child outside a drawing is the field's own object, not opened for the caller.
            if (!child->objectId().isNull())
                (void)child->close();
        }
    }
    return true;
}
