/*
 * Answers questions about a database's plot style names: the default entry, the entry for a name
 * and the name for an entry. Each lookup opens the dictionary for reading and closes it again
 * before returning. A dictionary that cannot be opened gives false, a null id or an empty string.
 */
#include <kodb/database/core/database.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include "database/entities/facts/plot_style_facts.h"

namespace kodb {

KoRxClass* plotStyleNameEntryClass()
{
    return KoDbPlaceHolder::desc();
}

bool defaultPlotStyleName(KoDbDatabase* database, KoDbObjectId& id)
{
    KoDbDictionaryWithDefault* names = nullptr;
    if (!database || database->getPlotStyleNameDictionary(names, KoDb::kForRead) != Tarn::eOk || !names)
        return false;
    id = names->defaultId();
    if (names->close() != Tarn::eOk)
        KODB_FATAL();
    return true;
}

// The database must not be null here; the other two lookups check for that.
KoDbObjectId plotStyleNameEntry(KoDbDatabase* database, const char16_t* name)
{
    KoDbDictionaryWithDefault* names = nullptr;
    KoDbObjectId id;
    if (database->getPlotStyleNameDictionary(names, KoDb::kForRead) != Tarn::eOk || !names)
        return id;
    (void)names->getAt(name, id);
    (void)names->close();
    return id;
}

std::u16string plotStyleNameOf(KoDbDatabase* database, KoDbObjectId id)
{
    KoDbDictionaryWithDefault* names = nullptr;
    if (!database || id.isNull() || database->getPlotStyleNameDictionary(names, KoDb::kForRead) != Tarn::eOk || !names)
        return {};
    KoString name;
    (void)names->nameAt(id, name);
    if (names->close() != Tarn::eOk)
        KODB_FATAL();
    // A null pointer is replaced, because a string cannot be built from one.
    return name.kwszPtr() ? name.kwszPtr() : u"";
}

} // namespace kodb
