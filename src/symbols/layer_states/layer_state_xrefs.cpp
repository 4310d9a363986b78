// The layer states that external references bring: states turned into name form before they travel, the
// linetypes they need, and the states that binding makes the drawing's own or that a detach takes away.

#include <kodb/database/core/database.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/lock_service.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "symbols/layer_states/layer_state_groups.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/layer_states/messages.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <vector>

using namespace kodb::layerstates;

namespace {

using enum kodb::layerstates::StateGroup;

// Turns an id item into a text item in place. The text is copied with its terminating zero into
// memory of its own, since the item outlives the caller's string. Only an item that holds no
// string may be passed, because the old value is overwritten without being released. When the
// allocation fails, the item keeps its old code and value.
void setText(resbuf& item, std::int16_t code, const std::u16string& text)
{
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return;
    std::char_traits<char16_t>::copy(copy, text.c_str(), text.size() + 1);
    item.restype = code;
    item.resval.rstring = copy;
}

// The entries of the drawing's states whose names begin with the reference's name and "__".
std::vector<KoDbObjectId> statesOf(KoDbDictionary& dictionary, const std::u16string& prefix)
{
    std::vector<KoDbObjectId> ids;
    // The caller owns the iterator that newIterator returns, hence the unique_ptr. Without an
    // iterator the list stays empty.
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary.newIterator());
    // With a start position of 0, rfind can match only at the beginning, so this is a plain test
    // for the prefix.
    for (; entries && !entries->done(); entries->next())
        if (std::u16string_view(entries->name()).rfind(prefix, 0) == 0)
            ids.push_back(entries->objectId());
    return ids;
}

} // namespace

// Works on a copy of the state's data: each layer or linetype id whose record still gives a name
// becomes a text item, and the whole chain is then written back. Ids whose name can't be read stay
// as they are. States that depend on a reference are refused with eXRefDependent.
Tarn::ErrorStatus KoDbImpLayerStateManager::makeLayerStateNameBased(const char16_t* name)
{
    if (!mDatabase)
        return Tarn::eNotInitializedYet;
    KoDbLayerStateManager& manager = *kodbLayerStateManager(mDatabase);
    if (manager.isDependentLayerState(name))
        return Tarn::eXRefDependent;
    if (manager.layerStatesDictionaryId(false).isNull())
        return Tarn::eNullObjectId;
    KoDbObjectId stateId;
    Chain data;
    Tarn::ErrorStatus status = readNamedState(manager, name, stateId, data);
    if (status != Tarn::eOk)
        return status;
    if (!data.head)
        return Tarn::eInvalidResBuf;
    bool changed = false;
    for (resbuf* item = data.head; item; item = item->rbnext) {
        if (item->restype != kEntryLayerId && item->restype != kEntryLinetypeId)
            continue;
        std::u16string recordName;
        // The local string hides the function of the same name, so the call has to be qualified.
        if (!kodb::layerstates::recordName(idOf(*item), recordName) || recordName.empty())
            continue;
        // Code 8 carries a layer name and code 6 a linetype name, as in DXF.
        setText(*item, item->restype == kEntryLayerId ? 8 : 6, recordName);
        changed = true;
    }
    // A state that is already in name form is not written at all and still gives eOk.
    return changed ? writeState(stateId, data.head) : Tarn::eOk;
}

// Collects linetypes from both forms of entry, by name and by id, each once and in the order of
// first use. The array is emptied before anything can fail, so an error never leaves the caller's
// old ids in it.
Tarn::ErrorStatus KoDbImpLayerStateManager::getLayerStateLinetypes(const char16_t* name, KoArray<KoDbObjectId>& ids)
{
    ids.setLogicalLength(0);
    if (!mDatabase)
        return Tarn::eNotInitializedYet;
    KoDbObjectId stateId;
    Chain data;
    const Tarn::ErrorStatus status = readNamedState(*kodbLayerStateManager(mDatabase), name, stateId, data);
    if (status != Tarn::eOk)
        return status;
    // If the table does not open, entries by name are passed over, while those by id are still
    // collected.
    auto linetypes = openAs<KoDbLinetypeTable>(linetypeTableOf(mDatabase), KoDb::kForRead);
    auto add = [&](KoDbObjectId id) {
        for (int i = 0; i < ids.length(); ++i)
            if (ids[i] == id)
                return;
        ids.append(id);
    };
    for (const resbuf* item = data.head; item; item = item->rbnext) {
        KoDbObjectId id;
        // A name counts only when the table finds it and its record also opens. An id needs only
        // to be valid.
        if (item->restype == kEntryLinetypeName && linetypes &&
            linetypes->getAt(item->resval.rstring, id) == Tarn::eOk &&
            openAs<KoDbLinetypeTableRecord>(id, KoDb::kForRead))
            add(id);
        else if (item->restype == kEntryLinetypeId && idOf(*item).isValid())
            add(idOf(*item));
    }
    return Tarn::eOk;
}

namespace {

// What a bind did to a state is told only to a host that locks its documents, which shows such lines to the user.
void tellWhileLocked(kodb::MessageId message, const std::u16string& name)
{
    if (kodbHostLockService())
        (void)koutPrintf(kodb::messageText(message), kodb::messageText(kodb::msg::layerStateKind), name.c_str());
}

} // namespace

// Renames the states of a bound reference from "SITE__Walls" to a name of the drawing's own. With
// bindType 3 each state gets a free name made by makeXrefDependentName; with other values it
// becomes plain "Walls", unless the drawing already has that name. A drawing without a states
// dictionary has nothing to bind and gives eOk.
Tarn::ErrorStatus bindLayerStates(const char16_t* xrefName, KoDbDatabase* database, std::int32_t bindType)
{
    if (!xrefName || !*xrefName || !database)
        return Tarn::eInvalidInput;
    KoDbLayerStateManager* manager = kodbLayerStateManager(database);
    if (!manager)
        return Tarn::eNullObjectPointer;
    auto dictionary = openAs<KoDbDictionary>(manager->layerStatesDictionaryId(false), KoDb::kForWrite);
    if (!dictionary)
        return Tarn::eOk;
    const std::u16string prefix = std::u16string(xrefName) + u"__";
    // The ids are gathered before anything changes, because the loop below renames and removes
    // entries of the same dictionary.
    const std::vector<KoDbObjectId> ids = statesOf(*dictionary, prefix);
    // Clears the non-persistent mark, so that the states are saved with the drawing from now on.
    for (const KoDbObjectId id : ids)
        (void)KoDbDatabase::markObjectNonPersistent(id, false);
    for (const KoDbObjectId id : ids) {
        KoString entry;
        if (dictionary->nameAt(id, entry) != Tarn::eOk || entry.isEmpty())
            continue;
        const std::u16string full = entry.kwszPtr();
        const std::size_t split = full.find(u"__");
        // "SITE__Walls" gives "Walls". A name with nothing after the underscores gives an empty
        // string, and its entry is left alone.
        const std::u16string own = split == std::u16string::npos ? std::u16string() : full.substr(split + 2);
        if (own.empty())
            continue;
        std::u16string wanted = own;
        if (bindType != 3) {
            // The reference's state gives way to the drawing's own of the same name.
            if (dictionary->has(own.c_str())) {
                // The record is closed again at the end of this if statement, before its entry
                // leaves the dictionary. The entry goes even when the record could not be opened.
                if (auto stale = openAs<KoDbXrecord>(id, KoDb::kForWrite))
                    (void)stale->erase();
                (void)dictionary->remove(id);
                tellWhileLocked(kodb::msg::layerStateKeptOwn, own);
                continue;
            }
        } else {
            bool found = false;
            // Counts up until the dictionary lacks the name that was made. When no name can be
            // made, the user is told and the state keeps its prefixed name.
            for (std::uint32_t number = 0; number < 100000 && !found; ++number) {
                if (!kodb::makeXrefDependentName(wanted, xrefName, own.c_str(), number)) {
                    tellWhileLocked(kodb::msg::layerStateNameTooLong, own);
                    break;
                }
                found = !dictionary->has(wanted.c_str());
            }
            if (!found)
                continue;
        }
        (void)dictionary->setName(full.c_str(), wanted.c_str());
    }
    return Tarn::eOk;
}

// Erases the state records of a reference, for modes 2 and 4 only; other modes change nothing and
// give eOk. In contrast to bindLayerStates, a missing dictionary is reported, as eNullObjectId,
// and entries are not removed from the dictionary here.
Tarn::ErrorStatus kodbRemoveXrefLayerStates(KoDbDatabase* database, const char16_t* xrefBlockName, std::int32_t mode)
{
    if (!database)
        return Tarn::eNoDatabase;
    if (!xrefBlockName)
        return Tarn::eNullObjectPointer;
    if (mode != 2 && mode != 4)
        return Tarn::eOk;
    KoDbLayerStateManager* manager = kodbLayerStateManager(database);
    const KoDbObjectId dictionaryId = manager ? manager->layerStatesDictionaryId(false) : KoDbObjectId::kNull;
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForRead, &status);
    if (!dictionary)
        return status;
    const std::vector<KoDbObjectId> ids = statesOf(*dictionary, std::u16string(xrefBlockName) + u"__");
    // The dictionary is opened for reading and upgraded only when the reference has states, so a
    // call that finds none asks for no write access.
    if (!ids.empty() && (status = dictionary->upgradeOpen()) != Tarn::eOk)
        return status;
    for (const KoDbObjectId id : ids)
        if (auto state = openAs<KoDbXrecord>(id, KoDb::kForWrite))
            (void)state->erase();
    return Tarn::eOk;
}
