// The dictionaries of an inserted database, merged into the destination's.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

#include "operations/cloning/clone_session.h"
#include "operations/cloning/insert_merge.h"

#include <string>
#include <utility>
#include <vector>

namespace kodb::cloning {
namespace {

std::vector<std::pair<std::u16string, KoDbObjectId>> entriesOf(const KoDbDictionary& dictionary)
{
    std::vector<std::pair<std::u16string, KoDbObjectId>> entries;
    KoDbDictionaryIterator* iterator = dictionary.newIterator();
    if (!iterator)
        return entries;
    for (; !iterator->done(); iterator->next())
        entries.emplace_back(iterator->name(), iterator->objectId());
    delete iterator;
    return entries;
}

// Deep-clones one entry into a dictionary under a name; the clone's status.
Tarn::ErrorStatus cloneEntry(KoDbDictionary& destination, KoDbIdMapping& idMap, KoDbObjectId entryId,
                             const std::u16string& key)
{
    KoDbObject* entry = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(entry, entryId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObject* clone = nullptr;
    status = entry->deepClone(&destination, clone, idMap, true);
    if (status == Tarn::eOk && clone) {
        KoDbObjectId added;
        status = destination.setAt(key.c_str(), clone, added);
    }
    if (clone && clone != entry)
        (void)clone->close();
    (void)entry->close();
    return status;
}

KoDb::DuplicateRecordCloning mergeStyleOf(const KoDbObject& object)
{
    if (const auto* dictionary = KoDbDictionary::cast(&object))
        return dictionary->mergeStyle();
    if (const auto* xrecord = KoDbXrecord::cast(&object))
        return xrecord->mergeStyle();
    return KoDb::kDupIgnore;
}

} // namespace

Tarn::ErrorStatus mergeScales(KoDbDatabase& destinationDb, KoDbObjectId destinationId, KoDbIdMapping& idMap,
                              KoDbDatabase& sourceDb, KoDbObjectId sourceId)
{
    KoDbDictionary* destination = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(destination, destinationId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = idMap.assign(KoDbIdPair(sourceId, destinationId, false, false, true));
    if (status == Tarn::eOk || status == Tarn::eHandleExists)
        status = mergeScaleListOnInsert(&destinationDb, destination, idMap, &sourceDb);
    (void)destination->close();
    return status;
}

Tarn::ErrorStatus mergeDictionary(KoDbObjectId destinationId, KoDbIdMapping& idMap, KoDbObjectId sourceId,
                                  bool anonymous, bool rename)
{
    KoDbDictionary* source = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(source, sourceId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const auto entries = entriesOf(*source);
    (void)source->close();
    KoDbDictionary* destination = nullptr;
    status = kodbOpenKoDbObject(destination, destinationId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    (void)idMap.assign(KoDbIdPair(sourceId, destinationId, false, false, true));
    for (const auto& [name, id] : entries) {
        if (anonymous) {
            status = cloneEntry(*destination, idMap, id, u"*");
        } else if (!destination->has(name.c_str())) {
            status = cloneEntry(*destination, idMap, id, name);
        } else if (rename && name != u"Standard") {
            std::u16string free;
            for (std::int32_t number = 1;; ++number) {
                free = name + toU16(number);
                if (!destination->has(free.c_str()))
                    break;
            }
            status = cloneEntry(*destination, idMap, id, free);
        } else {
            KoDbObjectId existing;
            (void)destination->getAt(name.c_str(), existing);
            status = idMap.assign(KoDbIdPair(id, existing, false, false, true));
            if (status == Tarn::eHandleExists)
                status = Tarn::eOk;
        }
        if (status != Tarn::eOk)
            break;
    }
    (void)destination->close();
    return status;
}

Tarn::ErrorStatus mergeByMergeStyle(KoDbObjectId destinationId, KoDbObjectId sourceId, KoDbIdMapping& idMap)
{
    KoDbDictionary* source = nullptr;
    if (kodbOpenKoDbObject(source, sourceId, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    const auto entries = entriesOf(*source);
    (void)source->close();
    KoDbDictionary* destination = nullptr;
    if (kodbOpenKoDbObject(destination, destinationId, KoDb::kForWrite) != Tarn::eOk)
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const auto& [name, id] : entries) {
        KoDbObject* entry = nullptr;
        if (kodbOpenKoDbObject(entry, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDb::DuplicateRecordCloning style = mergeStyleOf(*entry);
        (void)entry->close();
        if (style == KoDb::kDupReplace && name.starts_with(u"*"))
            style = KoDb::kDupMangleName;
        if (style == KoDb::kDupReplace)
            status = cloneEntry(*destination, idMap, id, name);
        else if (style == KoDb::kDupXrefMangle || style == KoDb::kDupMangleName)
            status = cloneEntry(*destination, idMap, id, destination->has(name.c_str()) ? u"*" : name);
        if (status != Tarn::eOk)
            break;
    }
    (void)destination->close();
    return status;
}

Tarn::ErrorStatus mergeStandardDictionaries(KoDbDatabase& destination, KoDbIdMapping& idMap, KoDbDatabase& source)
{
    struct Step
    {
        KoDbObjectId from;
        KoDbObjectId to;
        bool anonymous;
        bool rename;
        bool required; // a source without it ends the merge
    };
    const Step steps[] = {
        {source.groupDictionaryId(), destination.groupDictionaryId(), true, false, true},
        {source.mLStyleDictionaryId(), destination.mLStyleDictionaryId(), false, true, true},
        {source.plotSettingsDictionaryId(), destination.plotSettingsDictionaryId(), false, false, false},
        {source.plotStyleNameDictionaryId(), destination.plotStyleNameDictionaryId(), false, false, false},
        {source.materialDictionaryId(), destination.materialDictionaryId(), false, false, false},
        {source.visualStyleDictionaryId(), destination.visualStyleDictionaryId(), false, false, false},
        {source.colorDictionaryId(), destination.colorDictionaryId(), false, false, false},
        {source.tableStyleDictionaryId(), destination.tableStyleDictionaryId(), false, false, false},
        {source.mleaderStyleDictionaryId(), destination.mleaderStyleDictionaryId(), false, false, false},
    };
    for (const Step& step : steps) {
        if (step.from.isNull()) {
            if (step.required)
                return Tarn::eNullObjectId;
            continue;
        }
        if (step.to.isNull())
            return Tarn::eNullObjectId;
        if (const Tarn::ErrorStatus status = mergeDictionary(step.to, idMap, step.from, step.anonymous, step.rename);
            status != Tarn::eOk)
            return status;
    }
    if (!source.scaleListDictionaryId().isNull() && !destination.scaleListDictionaryId().isNull())
        if (const Tarn::ErrorStatus status = mergeScales(destination, destination.scaleListDictionaryId(), idMap,
                                                         source, source.scaleListDictionaryId());
            status != Tarn::eOk)
            return status;
    // The data links, into the destination's dictionary, made when it has none; a failure here only skips them.
    if (const KoDbObjectId fromLinks = source.dataLinkDictionaryId(); !fromLinks.isNull()) {
        KoDbDictionary* links = nullptr;
        if (destination.getDataLinkDictionary(links, KoDb::kForWrite) == Tarn::eOk) {
            const KoDbObjectId toLinks = links->objectId();
            (void)links->close();
            (void)mergeDictionary(toLinks, idMap, fromLinks, false, false);
        }
    }
    mergeAppDicts(destination, source, idMap);
    // The layer states, kept in the layer table's extension dictionary, which the table merge leaves alone.
    KoDbLayerStateManager* sourceStates = kodbLayerStateManager(&source);
    const KoDbObjectId fromStates = sourceStates ? sourceStates->layerStatesDictionaryId(false) : KoDbObjectId();
    if (fromStates.isNull())
        return Tarn::eOk;
    KoDbLayerStateManager* destinationStates = kodbLayerStateManager(&destination);
    const KoDbObjectId toStates = destinationStates ? destinationStates->layerStatesDictionaryId(true) : KoDbObjectId();
    if (toStates.isNull())
        return Tarn::eNullObjectId;
    return mergeDictionary(toStates, idMap, fromStates, false, false);
}

void mergeAppDicts(KoDbDatabase& destination, KoDbDatabase& source, KoDbIdMapping& idMap)
{
    (void)mergeByMergeStyle(destination.namedObjectsDictionaryId(), source.namedObjectsDictionaryId(), idMap);
}

} // namespace kodb::cloning
