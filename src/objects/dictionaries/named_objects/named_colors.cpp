/*
 * Finds the color dictionary's entry for a color and adds a color object under the color's key
 * when there is none. The dictionary is opened for reading and upgraded only to add. The opened
 * flag tells the caller whether a failure came before or after the dictionary was available.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/color_object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/entities/entity_imp.h"
#include "database/entities/facts/named_color_facts.h"

#include <memory>
#include <string>

Tarn::ErrorStatus kodb::namedColorEntry(KoDbDatabase* database, const KoCmColor& color, KoDbObjectId& id, bool& opened)
{
    opened = false;
    KoDbDictionary* held = nullptr;
    Tarn::ErrorStatus status = database->getColorDictionary(held, KoDb::kForRead);
    if (status != Tarn::eOk || !held)
        return status != Tarn::eOk ? status : Tarn::eNullObjectPointer;
    opened = true;
    // The dictionary is closed however the entry ends, a thrown shortage among the ways.
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(held);
    const std::u16string key = kodb::colorDictionaryKey(color);
    status = dictionary->getAt(key.c_str(), id);
    // An invalid key is returned at once, since adding under it could not help.
    if (status == Tarn::eInvalidKey)
        return status;
    if (status != Tarn::eOk || id.isNull()) {
        // The colour object is this routine's until the dictionary takes it.
        auto made = std::make_unique<KoDbColor>();
        made->setColor(color);
        status = dictionary->upgradeOpen();
        if (status == Tarn::eOk) {
            try {
                status = dictionary->setAt(key.c_str(), made.get(), id);
            } catch (...) {
                // A non-null id means the database has taken the object, so the unique_ptr must
                // let go of it and not delete it while the exception passes.
                if (!made->objectId().isNull())
                    (void)made.release()->close();
                throw;
            }
        }
        if (status != Tarn::eOk)
            return status;
        (void)made.release()->close();
    }
    return Tarn::eOk;
}
