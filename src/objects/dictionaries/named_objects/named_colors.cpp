#include <kodb/database/core/database.h>
#include <kodb/database/entities/color_object.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/entities/entity_imp.h"
#include "database/entities/facts/named_color_facts.h"

#include <string>

Tarn::ErrorStatus kodb::namedColorEntry(KoDbDatabase* database, const KoCmColor& color, KoDbObjectId& id, bool& opened)
{
    opened = false;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = database->getColorDictionary(dictionary, KoDb::kForRead);
    if (status != Tarn::eOk || !dictionary)
        return status != Tarn::eOk ? status : Tarn::eNullObjectPointer;
    opened = true;
    const std::u16string key = kodb::colorDictionaryKey(color);
    status = dictionary->getAt(key.c_str(), id);
    if (status == Tarn::eInvalidKey) {
        (void)dictionary->close();
        return status;
    }
    if (status != Tarn::eOk || id.isNull()) {
        auto* made = new KoDbColor;
        made->setColor(color);
        status = dictionary->upgradeOpen();
        if (status == Tarn::eOk)
            status = dictionary->setAt(key.c_str(), made, id);
        if (status != Tarn::eOk) {
            (void)dictionary->close();
            delete made;
            return status;
        }
        (void)made->close();
    }
    (void)dictionary->close();
    return Tarn::eOk;
}
