/*
 * Clones a table style into another place. When the mapping merges dictionary entries, the style's
 * owner is first mapped to the destination dictionary, then the shared dictionary entry clone does
 * the work; otherwise the base class clones.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/tables/styles/table_style.h>

Tarn::ErrorStatus KoDbTableStyle::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                              bool isPrimary) const
{
    if (!kodbMergesDictionaryEntries(idMap))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    // A database as the owner stands for its table style dictionary, which takes the place of the style's own.
    KoRxObject* destination = owner;
    if (auto* database = KoDbDatabase::cast(owner)) {
        // The pair serves as a lookup key: an owner that already has a target in the mapping keeps
        // it.
        KoDbIdPair holder(ownerId(), KoDbObjectId(), false, false, false);
        if (!ownerId().isNull() && (!idMap.compute(holder) || holder.value().isNull()))
            (void)idMap.assign(KoDbIdPair(ownerId(), database->tableStyleDictionaryId(), false, false, true));
    } else if (auto* dictionary = KoDbObject::cast(owner)) {
        KoDbIdPair holder(ownerId(), KoDbObjectId(), false, false, false);
        // A dictionary without an object id gives the mapping no target, so nothing is assigned.
        if (!ownerId().isNull() && !dictionary->objectId().isNull() &&
            (!idMap.compute(holder) || holder.value().isNull()))
            (void)idMap.assign(KoDbIdPair(ownerId(), dictionary->objectId(), false, false, true));
    }
    KoDbDictionaryEntryMerge rules;
    rules.replaceKeepsEntry = true;
    rules.bindPrefix = kodbXrefBindPrefix(database());
    return kodbWblockCloneDictionaryEntry(*this, destination, clone, idMap, isPrimary, rules);
}
