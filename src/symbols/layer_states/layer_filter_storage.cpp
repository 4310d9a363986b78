// The stored layer filters of a drawing: one xrecord per filter in the dictionary "KOLYDICTIONARY" of the layer
// table's extension dictionary, nested filters in the same way below their own records.

#include <kodb/database/core/database.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/core/database_imp.h"
#include "database/filers/bag_out_filer.h"
#include "database/filers/ztx_in_filer.h"
#include "symbols/layer_states/layer_filter_imp.h"
#include "symbols/layer_states/layer_state_store.h"

#include <cstdlib>
#include <functional>
#include <string>

using namespace kodb::layerstates;

namespace {

constexpr const char16_t* kFilterKey = u"KOLYDICTIONARY";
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
    if (item->restype == 290) {
        current = item->resval.rint != 0;
        item = item->rbnext;
    }
    if (!item || item->restype != 1 || !item->resval.rstring)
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

void readDictionary(KoDbObjectId dictionaryId, KoLyLayerFilter& parent, KoLyLayerFilter*& current)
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
        if (!nested.isNull())
            readDictionary(nested, *filter, current);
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
        status = out.writeBool(290, true);
    if (status == Tarn::eOk && !filter.isProxy())
        status = out.writeString(1, filter.isA()->name());
    if (status == Tarn::eOk)
        status = filter.writeTo(&out);
    chain = Chain(out.getResBufChain());
    return status;
}

Tarn::ErrorStatus writeFilter(KoDbDictionary& dictionary, const KoLyLayerFilter& filter, const KoLyLayerFilter* current)
{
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
    // TODO(symbols/layer_states): the legacy record "TARN_LAYERFILTERS" of an expression filter that the old
    // format can express.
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
        for (int i = 0; status == Tarn::eOk && i < filter.getNestedFilters().length(); ++i) {
            const KoLyLayerFilter* child = filter.getNestedFilters()[i];
            if (!child->dynamicallyGenerated())
                status = writeFilter(*nested, *child, current);
        }
    }
    const Tarn::ErrorStatus closed = added->close();
    return status != Tarn::eOk ? status : closed;
}

void eraseWithContents(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForWrite) != Tarn::eOk)
        return;
    if (auto* dictionary = KoDbDictionary::cast(object)) {
        std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
        std::vector<KoDbObjectId> ids;
        for (; entries && !entries->done(); entries->next())
            ids.push_back(entries->objectId());
        for (KoDbObjectId entry : ids) {
            KoDbObject* record = nullptr;
            if (kodbOpenKoDbObject(record, entry, KoDb::kForRead) == Tarn::eOk) {
                const KoDbObjectId nested = record->extensionDictionary();
                (void)record->close();
                if (!nested.isNull())
                    eraseWithContents(nested);
            }
            eraseWithContents(entry);
        }
    }
    (void)object->erase();
    (void)object->close();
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
    data.text(1001, kReservedApp);
    data.text(1000, key);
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
    {
        auto table = openAs<KoDbLayerTable>(layerTableOf(mDatabase), KoDb::kForRead, &status);
        if (!table)
            return status;
        dictionaryId = filterDictionaryOf(*table, false);
    }
    std::unique_ptr<KoLyLayerFilter> tree(kodb::newRootFilter());
    std::u16string currentKey;
    if (!dictionaryId.isNull()) {
        readDictionary(dictionaryId, *tree, current);
        if (!current) {
            auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForRead);
            Chain data(dictionary ? dictionary->xData(kReservedApp) : nullptr);
            const resbuf* item = data.head ? data.head->rbnext : nullptr;
            if (item && item->restype == 1000 && item->resval.rstring)
                currentKey = item->resval.rstring;
        }
    }
    // TODO(symbols/layer_states): merge the legacy records of "TARN_LAYERFILTERS" below the root.
    // TODO(symbols/layer_states): import the architecture layer-manager tree data of the drawing.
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
    // The new tree is written into a dictionary of its own; the stored one is replaced only when all of it was
    // written, so that a failure keeps the filters that were there.
    auto* fresh = new KoDbDictionary;
    KoDbObjectId freshId;
    if ((status = mDatabase->addKoDbObject(freshId, fresh)) != Tarn::eOk) {
        delete fresh;
        return status;
    }
    (void)fresh->setOwnerId(extension->objectId());
    for (int i = 0; status == Tarn::eOk && i < root->getNestedFilters().length(); ++i) {
        const KoLyLayerFilter* filter = root->getNestedFilters()[i];
        if (!filter->dynamicallyGenerated())
            status = writeFilter(*fresh, *filter, current);
    }
    (void)fresh->close();
    if (status != Tarn::eOk) {
        eraseWithContents(freshId);
        return status;
    }
    KoDbObjectId old;
    if (extension->getAt(kFilterKey, old) == Tarn::eOk) {
        (void)extension->remove(kFilterKey);
        eraseWithContents(old);
    }
    KoDbObject* object = nullptr;
    if ((status = kodbOpenKoDbObject(object, freshId, KoDb::kForWrite)) != Tarn::eOk)
        return status;
    KoDbObjectId placed;
    status = extension->setAt(kFilterKey, object, placed);
    (void)object->close();
    extension.reset();
    table.reset();
    if (status == Tarn::eOk && current && current->dynamicallyGenerated())
        (void)storeCurrentKey(freshId, current->imp()->keyName());
    return status;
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
    // Walks the records of a dictionary and its nested ones: the mark leaves every record, and goes to the record
    // of the filter's name.
    std::function<void(KoDbObjectId)> walk = [&](KoDbObjectId id) {
        auto dictionary = openAs<KoDbDictionary>(id, KoDb::kForRead);
        if (!dictionary)
            return;
        std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
        for (; entries && !entries->done(); entries->next()) {
            auto record = openAs<KoDbXrecord>(entries->objectId(), KoDb::kForWrite);
            if (!record)
                continue;
            resbuf* raw = nullptr;
            if (record->rbChain(&raw) != Tarn::eOk) {
                (void)koutRelRb(raw);
                continue;
            }
            Chain chain(raw);
            bool changed = false;
            if (chain.head && chain.head->restype == 290) {
                resbuf* mark = chain.head;
                chain.head = mark->rbnext;
                mark->rbnext = nullptr;
                (void)koutRelRb(mark);
                changed = true;
            }
            bool current = false;
            std::unique_ptr<KoLyLayerFilter> stored(filterOfRecord(chain.head, current));
            if (stored && !stored->isProxy() && wanted == stored->name()) {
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
            const KoDbObjectId nested = filterDictionaryOf(*record, false);
            if (!nested.isNull())
                walk(nested);
        }
    };
    walk(dictionaryId);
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
