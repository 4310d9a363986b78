// The stored layer filters of a drawing: one xrecord per filter in the dictionary "KOLYDICTIONARY" of the layer
// table's extension dictionary, nested filters in the same way below their own records.

#include <kodb/database/core/database.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "symbols/layer_states/layer_filter_imp.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/layer_states/legacy_filters.h"
#include "symbols/layer_states/tree_exchange.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

using namespace kodb::layerstates;

namespace {

// A filter's record in the drawing starts with whether it is the current one, then its class's name.
enum RecordGroup : std::int16_t {
    kGroupCurrent = 290,
    kGroupClassName = 1,
};

// How deep stored filters nest at most, as in the tree container: a tree deeper than this is not stored, and the
// walks below (which recurse) end soon. Records that another program nested deeper are not read; the filter at the
// last level read remembers their dictionary, and a store of the tree moves them below that filter's new record,
// so that they stay in the drawing as they were.
constexpr int kMaxNesting = 64;

constexpr const char16_t* kFilterKey = u"KOLYDICTIONARY";
constexpr const char16_t* kLegacyKey = u"TARN_LAYERFILTERS";
constexpr const char16_t* kReservedApp = u"TARN";

// The filter dictionary below an object's extension dictionary; made when asked.
KoDbObjectId filterDictionaryOf(KoDbObject& owner, bool create)
{
    if (owner.extensionDictionary().isNull()) {
        if (!create || owner.createExtensionDictionary() != Tarn::eOk)
            return KoDbObjectId::kNull;
    }
    auto extension = openAs<KoDbDictionary>(owner.extensionDictionary(), create ? KoDb::kForWrite : KoDb::kForRead);
    if (!extension)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (extension->getAt(kFilterKey, id) == Tarn::eOk)
        return openAs<KoDbDictionary>(id, KoDb::kForRead) ? id : KoDbObjectId::kNull;
    if (!create)
        return KoDbObjectId::kNull;
    auto* made = new KoDbDictionary;
    if (extension->setAt(kFilterKey, made, id) != Tarn::eOk) {
        delete made;
        return KoDbObjectId::kNull;
    }
    (void)made->close();
    return id;
}

// A filter from one stored record; null for a record that cannot be read. Only classes of layer filters are
// made: a record naming any other class, or one this program lacks, keeps its data in a proxy.
KoLyLayerFilter* filterOfRecord(const resbuf* chain, bool& current)
{
    current = false;
    const resbuf* item = chain;
    if (!item)
        return nullptr;
    if (item->restype == kGroupCurrent) {
        current = item->resval.rint != 0;
        item = item->rbnext;
    }
    if (!item || item->restype != kGroupClassName || !item->resval.rstring)
        return nullptr;
    KoRxDictionary* classes = korxSysClasses();
    KoRxClass* type = classes ? KoRxClass::cast(classes->getAt(item->resval.rstring)) : nullptr;
    if (!type || !type->isDerivedFrom(KoLyLayerFilter::desc())) {
        current = false;
        return kodb::newProxyFilter(item);
    }
    KoRxObject* made = type->create();
    auto* filter = KoLyLayerFilter::cast(made);
    if (!filter) {
        delete made;
        current = false;
        return kodb::newProxyFilter(item);
    }
    BagInFiler in(item->rbnext, nullptr);
    const Tarn::ErrorStatus read = filter->readFrom(&in);
    if (read == Tarn::eOk)
        return filter;
    delete filter;
    current = false;
    return read == Tarn::eMakeMeProxy ? kodb::newProxyFilter(item) : nullptr;
}

void readDictionary(KoDbObjectId dictionaryId, KoLyLayerFilter& parent, KoLyLayerFilter*& current, int depth = 1)
{
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForRead);
    if (!dictionary)
        return;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        auto record = openAs<KoDbXrecord>(entries->objectId(), KoDb::kForRead);
        if (!record)
            continue;
        resbuf* raw = nullptr;
        if (record->rbChain(&raw) != Tarn::eOk) {
            (void)koutRelRb(raw);
            continue;
        }
        Chain chain(raw);
        bool isCurrent = false;
        KoLyLayerFilter* filter = filterOfRecord(chain.head, isCurrent);
        if (!filter)
            continue;
        if (parent.addNested(filter) != Tarn::eOk) {
            delete filter;
            continue;
        }
        if (isCurrent)
            current = filter;
        const KoDbObjectId nested = filterDictionaryOf(*record, false);
        if (nested.isNull())
            continue;
        if (depth < kMaxNesting)
            readDictionary(nested, *filter, current, depth + 1);
        else
            filter->imp()->setUnreadNested(nested);
    }
}

KoLyLayerFilter* findGenerated(KoLyLayerFilter& filter, const std::u16string& key)
{
    if (filter.dynamicallyGenerated() && key == filter.imp()->keyName())
        return &filter;
    for (int i = 0; i < filter.getNestedFilters().length(); ++i)
        if (KoLyLayerFilter* found = findGenerated(*filter.getNestedFilters()[i], key))
            return found;
    return nullptr;
}

// The chain of one filter's record.
Tarn::ErrorStatus recordChain(const KoLyLayerFilter& filter, bool current, Chain& chain)
{
    BagOutFiler out;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (current)
        status = out.writeBool(kGroupCurrent, true);
    if (status == Tarn::eOk && !filter.isProxy())
        status = out.writeString(kGroupClassName, filter.isA()->name());
    if (status == Tarn::eOk)
        status = filter.writeTo(&out);
    chain = Chain(out.getResBufChain());
    return status;
}

// Writes the old record of a top-level filter that the old form can say, stamped with the expression it gives.
void writeLegacy(KoDbDictionary& legacy, const KoLyLayerFilter& filter)
{
    if (filter.isProxy() || (filter.isA() != KoLyLayerFilter::desc() && filter.isA() != KoLyLayerGroup::desc()))
        return;
    Chain data;
    if (kodb::legacy::exportLegacyRecord(filter, data) != Tarn::eOk || !data.head)
        return;
    auto record = std::make_unique<KoDbXrecord>();
    KoDbObjectId id;
    if (record->setFromRbChain(*data.head) != Tarn::eOk || legacy.setAt(filter.name(), record.get(), id) != Tarn::eOk)
        return;
    KoDbXrecord* added = record.release();
    KoLyLayerFilter scratch;
    KoDbDatabase* database = added->database();
    if (kodb::legacy::importLegacyRecord(scratch, data.head) == Tarn::eOk && database &&
        registerAppID(database, kReservedApp)) {
        ChainBuilder stamp;
        stamp.text(kodb::ztx::kXDataAppName, kReservedApp);
        stamp.text(kodb::ztx::kXDataString, scratch.filterExpression());
        if (stamp.ok())
            (void)added->setXData(stamp.head());
    }
    (void)added->close();
}

// A stored dictionary of filters that were not read, the new record of the filter they belong below, and the filter,
// which learns where they went.
struct UnreadNested
{
    KoDbObjectId record;
    KoDbObjectId dictionary;
    KoLyImpLayerFilter* filter = nullptr;
};

// Writes one filter and its nested ones: a record in the dictionary, an old record when a legacy dictionary is
// offered, and a node in the tree container when there is one. Records left unread below the filter are listed,
// to be moved below its new record once the whole tree was written.
Tarn::ErrorStatus writeFilter(KoDbDictionary& dictionary, const KoLyLayerFilter& filter, const KoLyLayerFilter* current,
                              KoDbDictionary* legacy, kodb::tree::Node* container, std::vector<UnreadNested>& unread,
                              int depth = 1)
{
    if (depth > kMaxNesting)
        return Tarn::eExcessiveItemCount;
    kodb::tree::Node* node = nullptr;
    if (container) {
        if (std::unique_ptr<kodb::tree::Node> made = kodb::tree::nodeFor(filter)) {
            node = made.get();
            container->children.push_back(std::move(made));
        }
    }
    auto writeNested = [&](KoDbDictionary& into) {
        Tarn::ErrorStatus status = Tarn::eOk;
        for (int i = 0; status == Tarn::eOk && i < filter.getNestedFilters().length(); ++i) {
            const KoLyLayerFilter* child = filter.getNestedFilters()[i];
            if (!child->dynamicallyGenerated())
                status = writeFilter(into, *child, current, nullptr, node, unread, depth + 1);
        }
        return status;
    };
    // A proxy of a tree node keeps no record: only its node goes back, and its nested filters beside it.
    if (filter.isProxy() && static_cast<const KoLyImpFilterProxy*>(filter.imp())->kind() == 1)
        return writeNested(dictionary);
    Chain chain;
    Tarn::ErrorStatus status = recordChain(filter, &filter == current, chain);
    if (status != Tarn::eOk)
        return status;
    if (!chain.head)
        return Tarn::eInvalidResBuf;
    auto record = std::make_unique<KoDbXrecord>();
    if ((status = record->setFromRbChain(*chain.head)) != Tarn::eOk)
        return status;
    KoDbObjectId id;
    if ((status = dictionary.setAt(u"*", record.get(), id)) != Tarn::eOk)
        return status;
    KoDbXrecord* added = record.release();
    if (const KoDbObjectId left = filter.imp()->unreadNested(); !left.isNull())
        unread.push_back({id, left, filter.imp()});
    if (legacy)
        writeLegacy(*legacy, filter);
    bool anyNested = false;
    for (int i = 0; i < filter.getNestedFilters().length(); ++i)
        anyNested = anyNested || !filter.getNestedFilters()[i]->dynamicallyGenerated();
    if (anyNested) {
        const KoDbObjectId nestedId = filterDictionaryOf(*added, true);
        auto nested = openAs<KoDbDictionary>(nestedId, KoDb::kForWrite, &status);
        if (!nested) {
            (void)added->close();
            return nestedId.isNull() ? Tarn::eKeyNotFound : status;
        }
        status = writeNested(*nested);
    }
    const Tarn::ErrorStatus closed = added->close();
    return status != Tarn::eOk ? status : closed;
}

// Merges the old records below the root: a new name is added; a filter whose old record another program changed
// gives way to the record, keeping its nested filters. The names replaced so are collected.
void mergeLegacy(KoDbObjectId legacyId, KoLyLayerFilter& root, KoLyLayerFilter*& current,
                 std::set<std::u16string>& replaced)
{
    auto legacy = openAs<KoDbDictionary>(legacyId, KoDb::kForRead);
    if (!legacy)
        return;
    std::vector<KoLyLayerFilter*> before;
    for (int i = 0; i < root.getNestedFilters().length(); ++i)
        before.push_back(root.getNestedFilters()[i]);
    std::unique_ptr<KoDbDictionaryIterator> entries(legacy->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        auto record = openAs<KoDbXrecord>(entries->objectId(), KoDb::kForRead);
        if (!record)
            continue;
        resbuf* raw = nullptr;
        (void)record->rbChain(&raw);
        Chain data(raw);
        auto made = std::make_unique<KoLyLayerFilter>();
        if (kodb::legacy::importLegacyRecord(*made, data.head) != Tarn::eOk)
            continue;
        const auto found = std::find_if(before.begin(), before.end(), [&](KoLyLayerFilter* filter) {
            return !filter->dynamicallyGenerated() && !KoLyLayerGroup::cast(filter) &&
                   std::u16string_view(filter->name()) == made->name();
        });
        if (found == before.end()) {
            if (root.addNested(made.get()) == Tarn::eOk)
                (void)made.release();
            continue;
        }
        Chain stamp(record->xData(kReservedApp));
        const resbuf* text = stamp.head ? stamp.head->rbnext : nullptr;
        const bool unchanged = text && text->restype == kodb::ztx::kXDataString && text->resval.rstring &&
                               kodb::compareNames(text->resval.rstring, made->filterExpression()) == 0;
        if (unchanged)
            continue;
        KoLyLayerFilter* old = *found;
        if (root.imp()->replaceNested(old, made.get()) != Tarn::eOk)
            continue;
        old->imp()->handOverNested(made.get());
        if (current == old)
            current = made.get();
        replaced.insert(made->name());
        before.erase(found);
        delete old;
        (void)made.release();
    }
}

// Moves the records that a read left unread into the filter dictionaries of the new records of their filters,
// before the stored filters they hung from are erased. A dictionary already erased, or of another drawing, loses
// nothing of this one.
Tarn::ErrorStatus keepUnread(const KoDbDatabase* database, const std::vector<UnreadNested>& unread)
{
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const UnreadNested& left : unread) {
        auto from = openAs<KoDbDictionary>(left.dictionary, KoDb::kForWrite);
        if (!from || from->database() != database)
            continue;
        // An entry that the dictionary does not own (a damaged drawing's loop back to a record read already) is left
        // where it is.
        std::vector<KoDbObjectId> ids;
        {
            std::unique_ptr<KoDbDictionaryIterator> entries(from->newIterator());
            for (; entries && !entries->done(); entries->next())
                if (auto owned = openAs<KoDbObject>(entries->objectId(), KoDb::kForRead);
                    owned && owned->ownerId() == left.dictionary)
                    ids.push_back(entries->objectId());
        }
        if (ids.empty())
            continue;
        Tarn::ErrorStatus status = Tarn::eOk;
        auto record = openAs<KoDbXrecord>(left.record, KoDb::kForWrite, &status);
        const KoDbObjectId intoId = record ? filterDictionaryOf(*record, true) : KoDbObjectId::kNull;
        auto into = openAs<KoDbDictionary>(intoId, KoDb::kForWrite, &status);
        if (!into) {
            result = status != Tarn::eOk ? status : Tarn::eKeyNotFound;
            continue;
        }
        // The filter's tree may be stored again: the records it did not read are now found below its new record,
        // when they are all that dictionary holds.
        if (into->numEntries() == 0)
            left.filter->setUnreadNested(intoId);
        for (const KoDbObjectId entry : ids) {
            if ((status = from->remove(entry)) != Tarn::eOk) {
                result = status;
                continue;
            }
            KoDbObject* object = nullptr;
            if ((status = kodbOpenKoDbObject(object, entry, KoDb::kForWrite)) == Tarn::eOk) {
                KoDbObjectId placed;
                status = into->setAt(u"*", object, placed);
                (void)object->close();
            }
            if (status != Tarn::eOk)
                result = status;
        }
    }
    return result;
}

// Erases a dictionary of stored filters with its records and the dictionaries below them. A list of what is still
// to be erased stands in for recursion: a damaged drawing may nest its records without end, or in a loop, which
// ends since an erased object does not open again.
void eraseWithContents(KoDbObjectId id)
{
    std::vector<KoDbObjectId> pending{id};
    while (!pending.empty()) {
        const KoDbObjectId next = pending.back();
        pending.pop_back();
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, next, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (auto* dictionary = KoDbDictionary::cast(object)) {
            std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
            std::vector<KoDbObjectId> ids;
            for (; entries && !entries->done(); entries->next())
                ids.push_back(entries->objectId());
            entries.reset();
            for (const KoDbObjectId entry : ids) {
                KoDbObject* record = nullptr;
                if (kodbOpenKoDbObject(record, entry, KoDb::kForRead) == Tarn::eOk) {
                    const KoDbObjectId nested = record->extensionDictionary();
                    (void)record->close();
                    if (!nested.isNull())
                        pending.push_back(nested);
                }
                pending.push_back(entry);
            }
        }
        (void)object->erase();
        (void)object->close();
    }
}

Tarn::ErrorStatus storeCurrentKey(KoDbObjectId dictionaryId, const char16_t* key)
{
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForWrite);
    if (!dictionary)
        return Tarn::eInvalidInput;
    KoDbDatabase* database = dictionary->database();
    if (database && !registerAppID(database, kReservedApp))
        return Tarn::eRegappIdNotFound;
    ChainBuilder data;
    data.text(kodb::ztx::kXDataAppName, kReservedApp);
    data.text(kodb::ztx::kXDataString, key);
    return data.ok() ? dictionary->setXData(data.head()) : Tarn::eOutOfMemory;
}

} // namespace

KoLyLayerFilterManager::~KoLyLayerFilterManager() = default;

Tarn::ErrorStatus KoLyLayerFilterManager::getFilterTree(KoLyLayerFilter*& root, KoLyLayerFilter*& current)
{
    root = nullptr;
    current = nullptr;
    if (!mDatabase)
        return Tarn::eNotApplicable;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId dictionaryId;
    KoDbObjectId legacyId;
    {
        auto table = openAs<KoDbLayerTable>(layerTableOf(mDatabase), KoDb::kForRead, &status);
        if (!table)
            return status;
        dictionaryId = filterDictionaryOf(*table, false);
        auto extension = openAs<KoDbDictionary>(table->extensionDictionary(), KoDb::kForRead);
        if (!extension || extension->getAt(kLegacyKey, legacyId) != Tarn::eOk)
            legacyId.setNull();
    }
    std::unique_ptr<KoLyLayerFilter> tree(kodb::newRootFilter());
    std::u16string currentKey;
    if (!dictionaryId.isNull()) {
        readDictionary(dictionaryId, *tree, current);
        if (!current) {
            auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForRead);
            Chain data(dictionary ? dictionary->xData(kReservedApp) : nullptr);
            const resbuf* item = data.head ? data.head->rbnext : nullptr;
            if (item && item->restype == kodb::ztx::kXDataString && item->resval.rstring)
                currentKey = item->resval.rstring;
        }
    }
    std::set<std::u16string> replaced;
    if (!legacyId.isNull())
        mergeLegacy(legacyId, *tree, current, replaced);
    bool foreign = false;
    if (std::unique_ptr<kodb::tree::Node> nodes = kodb::tree::readTreeState(mDatabase, foreign))
        kodb::tree::mergeTree(*tree, *nodes, foreign, foreign ? &replaced : nullptr, current);
    (void)tree->generateNested();
    if (!currentKey.empty())
        current = findGenerated(*tree, currentKey);
    root = tree.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoLyLayerFilterManager::setFilterTree(KoLyLayerFilter* root, KoLyLayerFilter* current)
{
    if (!mDatabase)
        return Tarn::eNotApplicable;
    if (!root)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    auto table = openAs<KoDbLayerTable>(layerTableOf(mDatabase), KoDb::kForWrite, &status);
    if (!table)
        return status;
    if (table->extensionDictionary().isNull() && (status = table->createExtensionDictionary()) != Tarn::eOk)
        return status;
    auto extension = openAs<KoDbDictionary>(table->extensionDictionary(), KoDb::kForWrite, &status);
    if (!extension)
        return status;
    // The new tree is written into dictionaries of its own; the stored ones are replaced only when all of it was
    // written, so that a failure keeps the filters that were there.
    auto newDictionary = [&](KoDbObjectId& id) -> KoDbDictionary* {
        auto* made = new KoDbDictionary;
        if (mDatabase->addKoDbObject(id, made) != Tarn::eOk) {
            delete made;
            return nullptr;
        }
        // The extension dictionary opened, so it is live, and it is of this drawing: the owner cannot be refused.
        (void)made->setOwnerId(extension->objectId());
        return made;
    };
    KoDbObjectId freshId, legacyId;
    KoDbDictionary* fresh = newDictionary(freshId);
    if (!fresh)
        return Tarn::eOutOfMemory;
    KoDbDictionary* legacy = newDictionary(legacyId);
    if (!legacy) {
        (void)fresh->close();
        eraseWithContents(freshId);
        return Tarn::eOutOfMemory;
    }
    std::unique_ptr<kodb::tree::Node> container;
    if (kodb::tree::treePresent(mDatabase))
        container = std::make_unique<kodb::tree::Node>(kodb::tree::NodeKind::all);
    std::vector<std::u16string> offered;
    std::vector<UnreadNested> unread;
    for (int i = 0; status == Tarn::eOk && i < root->getNestedFilters().length(); ++i) {
        const KoLyLayerFilter* filter = root->getNestedFilters()[i];
        if (filter->dynamicallyGenerated())
            continue;
        // Only the first of the names that differ in case alone gets an old record.
        const bool first = std::none_of(offered.begin(), offered.end(), [&](const std::u16string& name) {
            return kodb::compareNames(name.c_str(), filter->name()) == 0;
        });
        offered.push_back(filter->name());
        status = writeFilter(*fresh, *filter, current, first ? legacy : nullptr, container.get(), unread);
    }
    (void)fresh->close();
    (void)legacy->close();
    if (status != Tarn::eOk) {
        eraseWithContents(freshId);
        eraseWithContents(legacyId);
        return status;
    }
    const Tarn::ErrorStatus kept = keepUnread(mDatabase, unread);
    for (const char16_t* key : {kFilterKey, kLegacyKey}) {
        KoDbObjectId old;
        if (extension->getAt(key, old) == Tarn::eOk) {
            (void)extension->remove(key);
            eraseWithContents(old);
        }
    }
    for (const auto& [key, id] : {std::pair{kFilterKey, freshId}, std::pair{kLegacyKey, legacyId}}) {
        KoDbObject* object = nullptr;
        if ((status = kodbOpenKoDbObject(object, id, KoDb::kForWrite)) != Tarn::eOk)
            return status;
        KoDbObjectId placed;
        status = extension->setAt(key, object, placed);
        (void)object->close();
        if (status != Tarn::eOk)
            return status;
    }
    extension.reset();
    table.reset();
    if (current && current->dynamicallyGenerated())
        (void)storeCurrentKey(freshId, current->imp()->keyName());
    if (container)
        (void)kodb::tree::writeTreeState(mDatabase, *container);
    return kept;
}

Tarn::ErrorStatus KoLyLayerFilterManager::setCurrentFilter(const KoLyLayerFilter* filter)
{
    if (!mDatabase)
        return Tarn::eNotApplicable;
    if (!filter)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId dictionaryId;
    {
        auto table = openAs<KoDbLayerTable>(layerTableOf(mDatabase), KoDb::kForWrite, &status);
        if (!table)
            return status;
        dictionaryId = filterDictionaryOf(*table, true);
    }
    if (dictionaryId.isNull())
        return Tarn::eKeyNotFound;
    bool marked = false;
    const std::u16string wanted = filter->name();
    // Walks the records of the dictionary and of the dictionaries below them, depth first: the mark leaves every
    // record, and goes to the first record of the filter's name. A list of the dictionaries being walked stands in
    // for recursion, as stored filters may nest deeper than a read goes (another program's), and each dictionary is
    // walked once, as a damaged drawing may nest them in a loop.
    struct Level
    {
        std::vector<KoDbObjectId> entries;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    std::set<KoDbObjectId> walked;
    auto enter = [&](KoDbObjectId id) {
        if (!walked.insert(id).second)
            return;
        auto dictionary = openAs<KoDbDictionary>(id, KoDb::kForRead);
        if (!dictionary)
            return;
        Level level;
        std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
        for (; entries && !entries->done(); entries->next())
            level.entries.push_back(entries->objectId());
        levels.push_back(std::move(level));
    };
    enter(dictionaryId);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const KoDbObjectId entry = level.entries[level.next++];
        KoDbObjectId nested;
        {
            auto record = openAs<KoDbXrecord>(entry, KoDb::kForWrite);
            if (!record)
                continue;
            resbuf* raw = nullptr;
            if (record->rbChain(&raw) != Tarn::eOk) {
                (void)koutRelRb(raw);
                continue;
            }
            Chain chain(raw);
            bool changed = false;
            if (chain.head && chain.head->restype == kGroupCurrent) {
                resbuf* mark = chain.head;
                chain.head = mark->rbnext;
                mark->rbnext = nullptr;
                (void)koutRelRb(mark);
                changed = true;
            }
            bool current = false;
            std::unique_ptr<KoLyLayerFilter> stored(filterOfRecord(chain.head, current));
            if (!marked && stored && !stored->isProxy() && wanted == stored->name()) {
                ChainBuilder lead;
                lead.int16(290, 1);
                if (lead.ok()) {
                    lead.append(chain.release());
                    chain = Chain(lead.release());
                    changed = marked = true;
                }
            }
            if (changed && chain.head)
                (void)record->setFromRbChain(*chain.head);
            nested = filterDictionaryOf(*record, false);
        }
        if (!nested.isNull())
            enter(nested);
    }
    if (!marked)
        return storeCurrentKey(dictionaryId, filter->imp()->keyName());
    return Tarn::eOk;
}

// The manager of a database

namespace kodb {

void LayerFilterManagerDeleter::operator()(KoLyLayerFilterManager* manager) const
{
    delete manager;
}

} // namespace kodb

KoLyLayerFilterManager* kolyGetLayerFilterManager(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return nullptr;
    if (!imp->layerFilterManager())
        imp->setLayerFilterManager(new KoLyLayerFilterManager(database));
    return imp->layerFilterManager();
}
