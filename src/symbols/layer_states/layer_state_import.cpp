// Copying a layer state from another database, by names, and repairing the states of a database afterwards.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "symbols/layer_states/layer_state_groups.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/layers/messages.h"

#include <cstdlib>
#include <string>

using namespace kodb::layerstates;

namespace {

using enum kodb::layerstates::StateGroup;

// Gives an item a new group code and a text of its own. The copy is made before the old value is
// touched, so an item keeps its old code and value when memory runs out. It comes from malloc to
// match the std::free that a later setText or setId does on a text item.
void setText(resbuf& item, std::int16_t code, const std::u16string& text)
{
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return;
    std::char_traits<char16_t>::copy(copy, text.c_str(), text.size() + 1);
    // The old code tells whether resval holds a text to free, so it is tested before restype
    // changes. An item of group 330 that becomes group 8 holds an id and has nothing to free.
    if (kodbGroupCodeToType(item.restype) == kKoDbTypeText)
        std::free(item.resval.rstring);
    item.restype = code;
    item.resval.rstring = copy;
}

// Turns an item into an id item whatever it held before. A text, such as a linetype's name in
// group 6, is freed first, because the id overwrites the pointer to it.
void setId(resbuf& item, std::int16_t code, KoDbObjectId id)
{
    if (kodbGroupCodeToType(item.restype) == kKoDbTypeText)
        std::free(item.resval.rstring);
    item.restype = code;
    item.resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
    kodbSetKey(item.resval.rlname);
}

// The linetype of the name in the receiving database, copied from the source when it lacks it.
Tarn::ErrorStatus findOrCopyLinetype(KoDbDatabase* target, KoDbDatabase* source, const std::u16string& name,
                                     KoDbObjectId& id)
{
    if (!target || !source)
        return Tarn::eNotInitializedYet;
    // A linetype of that name in the target wins even when the source defines it otherwise:
    // nothing but the name is compared.
    auto here = openAs<KoDbLinetypeTable>(linetypeTableOf(target), KoDb::kForRead);
    if (here && here->getAt(name.c_str(), id) == Tarn::eOk)
        return Tarn::eOk;
    auto there = openAs<KoDbLinetypeTable>(linetypeTableOf(source), KoDb::kForRead);
    KoDbObjectId sourceId;
    Tarn::ErrorStatus status = there ? there->getAt(name.c_str(), sourceId) : Tarn::eNullObjectId;
    if (status != Tarn::eOk)
        return status;
    // The linetype comes over under the table's duplicate rule "ignore" and is then found by its name.
    KoArray<KoDbObjectId> ids;
    ids.append(sourceId);
    KoDbIdMapping map;
    status = source->wblockCloneObjects(ids, linetypeTableOf(target), map, KoDb::kDupIgnore);
    if (status != Tarn::eOk)
        return status;
    KoDbIdPair pair(sourceId, KoDbObjectId(), false, false, false);
    // The map gives the target's counterpart of the source id. A missing or null counterpart
    // counts as an undefined linetype, although the clone call itself succeeded.
    if (!map.compute(pair) || pair.value().isNull())
        return Tarn::eUndefinedLineType;
    id = pair.value();
    return Tarn::eOk;
}

// The plot style of the name in the receiving database, copied from the source when it lacks it.
Tarn::ErrorStatus findOrCopyPlotStyle(KoDbDatabase* target, KoDbDatabase* source, const std::u16string& name,
                                      KoDbObjectId& id)
{
    if (!target || !source)
        return Tarn::eNotInitializedYet;
    if (plotStyleByName(target, name.c_str(), id) == Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectId sourceId;
    Tarn::ErrorStatus status = plotStyleByName(source, name.c_str(), sourceId);
    if (status != Tarn::eOk)
        return status;
    // The plot style comes over into the plot-style name dictionary under its name.
    KoArray<KoDbObjectId> ids;
    ids.append(sourceId);
    KoDbIdMapping map;
    // This clone is ended separately by endDeepClone below, which leaves room to rename the new
    // dictionary entry in between.
    status = source->wblockCloneObjects(ids, target->plotStyleNameDictionaryId(), map, KoDb::kDupIgnore, true);
    if (status != Tarn::eOk)
        return status;
    KoDbIdPair pair(sourceId, KoDbObjectId(), false, false, false);
    // The rename is done just for an object that this clone made. The dictionary is closed again
    // before the clone ends and the style is looked up.
    if (map.compute(pair) && !pair.value().isNull() && pair.isCloned()) {
        // An entry comes in anonymous: it takes the style's own name before the clone ends.
        KoDbDictionary* dictionary = nullptr;
        if (kodbOpenKoDbObject(dictionary, target->plotStyleNameDictionaryId(), KoDb::kForWrite) == Tarn::eOk) {
            KoString key;
            if (dictionary->nameAt(pair.value(), key) == Tarn::eOk)
                (void)dictionary->setName(key.kwszPtr(), name.c_str());
            (void)dictionary->close();
        }
    }
    status = target->endDeepClone(map);
    if (status != Tarn::eOk)
        return status;
    // The id is found by name and not taken from the map, so a rename that did not take effect
    // shows here as eBadPlotStyleName.
    return plotStyleByName(target, name.c_str(), id) == Tarn::eOk ? Tarn::eOk : Tarn::eBadPlotStyleName;
}

// Turns the ids of a source database in a state's data into names and ids of the receiving one.
Tarn::ErrorStatus translate(KoDbDatabase* target, KoDbDatabase* source, resbuf* data, bool& linetypeReplaced,
                            bool& plotStyleReplaced)
{
    // The chain is walked once and its items are rewritten in place: layer ids become names,
    // linetypes and plot styles become ids of the target. An id without a name stops the walk with
    // earlier items already changed, and the caller then gives the chain up.
    if (!data)
        return Tarn::eNotInitializedYet;
    const bool targetByColor = target->plotStyleMode();
    const bool sourceByColor = source->plotStyleMode();
    // The entry's colour is followed along the way, because a target that styles by colour names
    // the plot style after the colour index.
    KoCmColor colorA;
    std::u16string key;
    bool trueColorSeen = false;
    for (resbuf* item = data; item; item = item->rbnext) {
        switch (item->restype) {
        case kStateMask:
            // The mark of the last restored state speaks of the source drawing, so the copy starts
            // without it. The other bits are kept.
            item->resval.rlong =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(item->resval.rlong) &
                                          ~static_cast<std::uint32_t>(KoDbLayerStateManager::kLastRestored));
            break;
        case kEntryLayerId: {
            key.clear();
            trueColorSeen = false;
            std::u16string name;
            if (!recordName(idOf(*item), name))
                return Tarn::eNullObjectPointer;
            // The target may not have this layer yet, so the entry is keyed by name for now. The
            // later repair turns the name into an id of the target.
            setText(*item, 8, name);
            break;
        }
        case kEntryLinetypeId:
        case kEntryLinetypeName: {
            std::u16string name;
            if (item->restype == kEntryLinetypeName)
                name = textOf(*item);
            else if (!recordName(idOf(*item), name))
                return Tarn::eNullObjectPointer;
            KoDbObjectId linetype;
            // Whether the entry gave a name or an id, it ends as an id in group 331. A linetype
            // that can be neither found nor copied gives way to the continuous one, and the flag
            // lets the import report that and still go through.
            if (findOrCopyLinetype(target, source, name, linetype) != Tarn::eOk || linetype.isNull()) {
                linetype = continuousLinetypeOf(target);
                linetypeReplaced = true;
            }
            setId(*item, 331, linetype);
            break;
        }
        case kEntryColorIndex: (void)colorA.setColorIndex(static_cast<std::uint16_t>(item->resval.rint)); break;
        case kEntryTrueColor:
            (void)colorA.setColor(static_cast<std::uint32_t>(item->resval.rlong));
            trueColorSeen = true;
            if (!key.empty())
                (void)colorA.setNamesFromDictionaryKey(key.c_str());
            break;
        case kEntryColorKey:
            key = textOf(*item);
            if (trueColorSeen)
                (void)colorA.setNamesFromDictionaryKey(key.c_str());
            break;
        case kEntryPlotStyleName:
            // A target with named styles needs an id here. A source that styles by colour has no
            // named style to copy, so the entry takes Normal. When Normal is missing too, the item
            // stays as it is. A target that styles by colour keeps the name.
            if (!targetByColor) {
                KoDbObjectId style;
                if (sourceByColor || findOrCopyPlotStyle(target, source, textOf(*item), style) != Tarn::eOk)
                    (void)plotStyleByName(target, u"Normal", style);
                if (!style.isNull())
                    setId(*item, 390, style);
            }
            break;
        case kEntryPlotStyleId:
            if (targetByColor) {
                KoString name;
                // In the entries that makeEntry builds, the colour index stands before the plot
                // style, so colorA already holds it: an entry of index 7 gets the name formatted
                // from 7.
                setText(*item, 1,
                        name.format(kodb::messageText(kodb::msg::colorPlotStyleName), colorA.colorIndex()).kwszPtr());
            } else if (!sourceByColor) {
                // With named styles on both sides, the source's id goes by way of the style's
                // name, since an id has no meaning in another database.
                std::u16string name;
                const Tarn::ErrorStatus named = plotStyleName(source, idOf(*item), name);
                if (named != Tarn::eOk)
                    return named;
                if (name.empty())
                    return Tarn::eNullObjectPointer;
                KoDbObjectId style;
                if (findOrCopyPlotStyle(target, source, name, style) != Tarn::eOk) {
                    (void)plotStyleByName(target, u"Normal", style);
                    plotStyleReplaced = true;
                }
                if (!style.isNull())
                    setId(*item, 390, style);
            }
            break;
        default: break;
        }
    }
    // Both error codes here mean that the walk reached the end of the chain. A replaced linetype
    // hides a replaced plot style in the status, but the two flags tell the caller of both.
    return linetypeReplaced ? Tarn::eUndefinedLineType : plotStyleReplaced ? Tarn::eBadPlotStyleName : Tarn::eOk;
}

// Unlinks the entry that starts at *link, up to the next key group.
void dropEntry(resbuf** link)
{
    // For groups 330, 90, 62, 330, 90 with *link at the first 330, last stops at 62 and *link then
    // leads to the second 330. The caller's link thus already stands at the next entry.
    resbuf* item = *link;
    resbuf* last = item;
    while (last->rbnext && last->rbnext->restype != kEntryLayerName && last->rbnext->restype != kEntryLayerId)
        last = last->rbnext;
    *link = last->rbnext;
    // koutRelRb frees a whole chain, so the entry is first cut off from what follows it.
    last->rbnext = nullptr;
    (void)koutRelRb(item);
}

// Keys every entry of a state by its layer's id, drops the entries of layers that are gone and replaces linetypes
// and plot styles that are gone by the defaults. Whether anything is to be written back.
bool repair(KoDbDatabase* database, KoDbLayerTable& table, resbuf*& data)
{
    bool changed = false;
    bool anyEntry = false;
    // link is the address of the pointer that leads to the current item, so the head of the chain
    // can be dropped in the same way as a later entry.
    resbuf** link = &data;
    while (*link) {
        resbuf* item = *link;
        switch (item->restype) {
        case kEntryLayerId: {
            const KoDbObjectId id = idOf(*item);
            if (id.isNull() || !openAs<KoDbLayerTableRecord>(id, KoDb::kForRead)) {
                dropEntry(link);
                changed = true;
                // dropEntry has freed item and moved *link on, so the step at the end of the loop,
                // which uses item, must be skipped.
                continue;
            }
            anyEntry = true;
            break;
        }
        case kEntryLayerName: {
            KoDbObjectId id;
            if (table.getAt(item->resval.rstring, id) != Tarn::eOk) {
                dropEntry(link);
                changed = true;
                continue;
            }
            // An id follows its layer through a rename, which the name in the entry would not.
            setId(*item, 330, id);
            anyEntry = changed = true;
            break;
        }
        case kEntryLinetypeId:
            if (idOf(*item).isNull() || !openAs<KoDbLinetypeTableRecord>(idOf(*item), KoDb::kForRead)) {
                setId(*item, 331, continuousLinetypeOf(database));
                changed = true;
            }
            break;
        case kEntryPlotStyleId: {
            std::u16string name;
            KoDbObjectId normal;
            // A drawing that styles by colour is left alone. Otherwise an id without a style name
            // is taken as gone, and it stays in place when the drawing has no Normal to put there.
            if (!database->plotStyleMode() && plotStyleName(database, idOf(*item), name) != Tarn::eOk &&
                plotStyleByName(database, u"Normal", normal) == Tarn::eOk) {
                setId(*item, 390, normal);
                changed = true;
            }
            break;
        }
        default: break;
        }
        link = &item->rbnext;
    }
    // A state with a surviving entry is written back even if nothing in it was altered.
    return changed || anyEntry;
}

} // namespace

Tarn::ErrorStatus KoDbLayerStateManager::importLayerStateFromDb(const char16_t* name, KoDbDatabase* source)
{
    if (!source)
        return Tarn::eNoDatabase;
    KoDbDatabase* database = getDatabase();
    if (!database)
        return Tarn::eNotInitializedYet;
    KoDbLayerStateManager* sourceManager = kodbLayerStateManager(source);
    const KoDbObjectId sourceDictionaryId = sourceManager->layerStatesDictionaryId(false);
    if (sourceDictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectId sourceStateId;
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        auto dictionary = openAs<KoDbDictionary>(sourceDictionaryId, KoDb::kForRead, &status);
        if (!dictionary)
            return status;
        if ((status = dictionary->getAt(name, sourceStateId)) != Tarn::eOk)
            return status;
    }
    KoDbTransactionManager* transactions = database->transactionManager();
    if (!transactions)
        return Tarn::eNotInitializedYet;
    // What is added to the target from here on belongs to one transaction, so a failed import also
    // takes back the linetypes and plot styles it cloned.
    if (!transactions->startTransaction())
        return Tarn::eOutOfMemory;
    Chain data;
    Tarn::ErrorStatus status = readState(sourceStateId, data);
    if (status != Tarn::eOk) {
        (void)transactions->abortTransaction();
        return status;
    }
    bool duplicate = false;
    bool linetypeReplaced = false;
    bool plotStyleReplaced = false;
    if (data.head) {
        // An existing state of the name is left untouched and nothing is cloned for it. The repair
        // below still runs and the transaction is still committed before eDuplicateKey is
        // returned.
        if (hasLayerState(name)) {
            duplicate = true;
        } else {
            status = translate(database, source, data.head, linetypeReplaced, plotStyleReplaced);
            if (status != Tarn::eOk && status != Tarn::eUndefinedLineType && status != Tarn::eBadPlotStyleName) {
                (void)transactions->abortTransaction();
                return status;
            }
            auto record = std::make_unique<KoDbXrecord>();
            status = record->setFromRbChain(*data.head);
            if (status == Tarn::eOk)
                status = addStateRecord(*mImp, name, record.get());
            // The record changes owner only when the add succeeds. Until then the unique_ptr frees
            // it on the way out.
            if (status == Tarn::eOk) {
                (void)record.release();
                status = createStateLayers(database, data.head);
            }
            if (status != Tarn::eOk) {
                (void)transactions->abortTransaction();
                return status;
            }
        }
        // This must follow createStateLayers: the repair drops an entry whose layer name is not in
        // the table.
        mImp->fixupLayerStateDictionary();
    }
    (void)transactions->endTransaction();
    if (duplicate)
        return Tarn::eDuplicateKey;
    // The state is in the drawing by now. This code and the next tell that a default stands in for
    // something that could not be copied.
    if (linetypeReplaced)
        return Tarn::eUndefinedLineType;
    if (plotStyleReplaced)
        return Tarn::eBadPlotStyleName;
    return Tarn::eOk;
}

void KoDbImpLayerStateManager::fixupLayerStateDictionary()
{
    if (!mDatabase)
        return;
    // The repair covers the states of the whole dictionary, not just an imported one. Without a
    // dictionary or a layer table nothing is done.
    auto dictionary =
        openAs<KoDbDictionary>(kodbLayerStateManager(mDatabase)->layerStatesDictionaryId(false), KoDb::kForRead);
    auto table = openAs<KoDbLayerTable>(layerTableOf(mDatabase), KoDb::kForRead);
    if (!dictionary || !table)
        return;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        Chain data;
        if (readState(entries->objectId(), data) != Tarn::eOk)
            continue;
        // The head is passed by reference, because dropping the first item of the chain changes
        // it.
        if (repair(mDatabase, *table, data.head))
            (void)writeState(entries->objectId(), data.head);
    }
}
