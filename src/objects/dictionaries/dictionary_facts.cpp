/*
 * Looks up an entry's id by name in a dictionary held open for read only during the call.
 */
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/objects/dictionary_facts.h"

Tarn::ErrorStatus kodb::dictionaryEntryNamed(KoDbObjectId dictionaryId, const char16_t* name, KoDbObjectId& id)
{
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead);
        opened != Tarn::eOk)
        return opened;
    // Kept past the close, so the caller gets the lookup's status.
    const Tarn::ErrorStatus found = dictionary->getAt(name, id);
    (void)dictionary->close();
    return found;
}
