#include "symbols/layer_states/layer_state_store.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reserved_names.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "symbols/layer_states/layer_state_groups.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <cstdlib>
#include <cstring>

namespace kodb::layerstates {

resbuf* ChainBuilder::add(std::int16_t code)
{
    if (!mOk)
        return nullptr;
    resbuf* node = koutNewRb(code);
    if (!node) {
        mOk = false;
        return nullptr;
    }
    (mTail ? mTail->rbnext : mChain.head) = node;
    mTail = node;
    return node;
}

bool ChainBuilder::text(std::int16_t code, const char16_t* value)
{
    resbuf* node = add(code);
    if (!node)
        return false;
    const char16_t* source = value ? value : u"";
    const std::size_t length = std::char_traits<char16_t>::length(source);
    auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (!copy)
        return mOk = false;
    std::char_traits<char16_t>::copy(copy, source, length + 1);
    node->resval.rstring = copy;
    return true;
}

bool ChainBuilder::int16(std::int16_t code, std::int16_t value)
{
    resbuf* node = add(code);
    if (node)
        node->resval.rint = value;
    return node != nullptr;
}

bool ChainBuilder::int32(std::int16_t code, std::int32_t value)
{
    resbuf* node = add(code);
    if (node)
        node->resval.rlong = value;
    return node != nullptr;
}

bool ChainBuilder::id(std::int16_t code, KoDbObjectId value)
{
    resbuf* node = add(code);
    if (!node)
        return false;
    node->resval.rlname[0] = static_cast<std::int64_t>(value.asValue());
    kodbSetKey(node->resval.rlname);
    return true;
}

bool ChainBuilder::copy(const resbuf& item)
{
    const KoDbGroupCodeType type = kodbGroupCodeToType(item.restype);
    if (type == kKoDbTypeText)
        return text(item.restype, item.resval.rstring);
    resbuf* node = add(item.restype);
    if (!node)
        return false;
    node->resval = item.resval;
    return true;
}

void ChainBuilder::append(resbuf* chain)
{
    if (!chain)
        return;
    (mTail ? mTail->rbnext : mChain.head) = chain;
    mTail = chain;
    while (mTail->rbnext)
        mTail = mTail->rbnext;
}

void ChainBuilder::prepend(resbuf* chain)
{
    if (!chain)
        return;
    resbuf* last = chain;
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = mChain.head;
    mChain.head = chain;
    if (!mTail)
        mTail = last;
}

KoDbObjectId idOf(const resbuf& item)
{
    return KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(item.resval.rlname[0]));
}

std::u16string textOf(const resbuf& item)
{
    return item.resval.rstring ? std::u16string(item.resval.rstring) : std::u16string();
}

KoDbObjectId layerTableOf(const KoDbDatabase* database)
{
    return database ? headerOf(database).filedObject(KoDbHeader::FiledObject::kLayerTable) : KoDbObjectId::kNull;
}

KoDbObjectId linetypeTableOf(const KoDbDatabase* database)
{
    return linetypeTableId(database);
}

KoDbObjectId continuousLinetypeOf(const KoDbDatabase* database)
{
    return database ? headerOf(database).filedObject(KoDbHeader::FiledObject::kContinuousLinetype)
                    : KoDbObjectId::kNull;
}

bool recordName(KoDbObjectId id, std::u16string& name)
{
    auto record = openAs<KoDbSymbolTableRecord>(id, KoDb::kForRead, nullptr, true);
    if (!record)
        return false;
    name = record->recordImp()->name();
    return true;
}

Tarn::ErrorStatus plotStyleByName(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    id.setNull();
    if (!database || !name)
        return Tarn::eInvalidInput;
    if (database->plotStyleMode())
        return Tarn::ePlotStyleInColorDependentMode;
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(
        headerOf(database).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary), KoDb::kForRead, &status);
    if (!dictionary)
        return status;
    // The local spelling of "Normal" is kept under the global one.
    return dictionary->getAt(kodbIsReservedString(name, KoDb::kNormal) ? u"Normal" : name, id);
}

Tarn::ErrorStatus plotStyleName(KoDbDatabase* database, KoDbObjectId id, std::u16string& name)
{
    name.clear();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId ownerId;
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        KoDbObject* entry = nullptr;
        if ((status = kodbOpenKoDbObject(entry, id, KoDb::kForRead)) != Tarn::eOk)
            return status;
        ownerId = entry->ownerId();
        (void)entry->close();
    }
    if (ownerId.isNull())
        ownerId = headerOf(database).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(ownerId, KoDb::kForRead, &status);
    if (!dictionary)
        return status;
    KoString found;
    if ((status = dictionary->nameAt(id, found)) != Tarn::eOk)
        return status;
    name = found.kwszPtr();
    return Tarn::eOk;
}

KoDbObjectId findState(KoDbLayerStateManager& manager, const char16_t* name)
{
    if (!name)
        return KoDbObjectId::kNull;
    auto dictionary = openAs<KoDbDictionary>(manager.layerStatesDictionaryId(false), KoDb::kForRead);
    KoDbObjectId id;
    if (!dictionary || dictionary->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

Tarn::ErrorStatus readState(KoDbObjectId stateId, Chain& data)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    auto record = openAs<KoDbXrecord>(stateId, KoDb::kForRead, &status);
    if (!record)
        return status;
    resbuf* chain = nullptr;
    status = record->rbChain(&chain);
    data = Chain(chain);
    return status;
}

Tarn::ErrorStatus readNamedState(KoDbLayerStateManager& manager, const char16_t* name, KoDbObjectId& stateId,
                                 Chain& data)
{
    stateId = findState(manager, name);
    if (stateId.isNull())
        return Tarn::eKeyNotFound;
    return readState(stateId, data);
}

Tarn::ErrorStatus writeState(KoDbObjectId stateId, const resbuf* data)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    auto record = openAs<KoDbXrecord>(stateId, KoDb::kForWrite, &status);
    if (!record)
        return status;
    if (!data)
        return Tarn::eInvalidResBuf;
    return record->setFromRbChain(*data);
}

Tarn::ErrorStatus addStateRecord(KoDbImpLayerStateManager& manager, const char16_t* name, KoDbXrecord* record)
{
    KoDbDatabase* database = manager.database();
    if (!database || !database->transactionManager())
        return Tarn::eNotInitializedYet;
    KoDbTransactionManager* transactions = database->transactionManager();
    if (!transactions->startTransaction())
        return Tarn::eOutOfMemory;
    // The public half of the database's manager finds the dictionary; this working half has none of its own.
    const KoDbObjectId dictionaryId = kodbLayerStateManager(database)->layerStatesDictionaryId(true);
    if (dictionaryId.isNull()) {
        (void)transactions->abortTransaction();
        return Tarn::eKeyNotFound;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForWrite, &status);
    if (!dictionary) {
        (void)transactions->abortTransaction();
        return status;
    }
    KoDbObjectId id;
    status = dictionary->setAt(name, record, id);
    if (status == Tarn::eOk) {
        manager.notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateCreated(name, id); });
        (void)record->close();
    }
    dictionary.reset();
    if (status == Tarn::eOk)
        (void)transactions->endTransaction();
    else
        (void)transactions->abortTransaction();
    return status;
}

Tarn::ErrorStatus createStateLayers(KoDbDatabase* database, const resbuf* data)
{
    if (!database || !data)
        return Tarn::eNotInitializedYet;
    Tarn::ErrorStatus status = Tarn::eOk;
    auto table = openAs<KoDbLayerTable>(layerTableOf(database), KoDb::kForWrite, &status);
    if (!table)
        return status;
    const resbuf* item = data;
    if (item->restype == kStateMask)
        item = item->rbnext;
    for (; item; item = item->rbnext) {
        switch (item->restype) {
        case kEntryPlotStyleName:
        case kEntryColorIndex:
        case kEntryFlags:
        case kEntryTrueColor:
        case kStateHasViewportData:
        case kEntryColorKey:
        case kStateDescription:
        case kStateCurrentLayer:
        case kEntryLinetypeId:
        case kEntryLineWeight:
        case kEntryPlotStyleId: continue;
        case kEntryLayerName: break;
        default: return Tarn::eBadZtxSequence;
        }
        const std::u16string name = textOf(*item);
        if (name.find(u'|') != std::u16string::npos)
            continue;
        KoDbObjectId found;
        status = table->getAt(name.c_str(), found);
        if (status == Tarn::eOk)
            continue;
        if (status != Tarn::eKeyNotFound)
            return status;
        auto* layer = new (std::nothrow) KoDbLayerTableRecord;
        if (!layer)
            return Tarn::eOutOfMemory;
        KoCmColor white;
        (void)white.setColorIndex(7);
        status = layer->setName(name.c_str());
        if (status == Tarn::eOk) {
            layer->setColor(white);
            (void)layer->setLineWeight(KoDb::kLnWtByLwDefault);
            status = table->add(found, layer);
        }
        if (status != Tarn::eOk) {
            if (layer->objectId().isNull())
                delete layer;
            else
                (void)layer->close();
            return status;
        }
        // The linetype and plot style need the layer in the database.
        (void)layer->setLinetypeObjectId(continuousLinetypeOf(database));
        KoDbObjectId normal;
        if (plotStyleByName(database, u"Normal", normal) == Tarn::eOk)
            (void)layer->setPlotStyleName(normal);
        (void)layer->close();
    }
    return Tarn::eOk;
}

KoDbObjectId mapLayerId(KoDbDatabase* home, KoDbObjectId id)
{
    if (id.isNull() || !home)
        return id;
    if (id.database() == home)
        return id;
    std::u16string name;
    KoDbObjectId mapped;
    if (!id.isErased() && recordName(id, name)) {
        auto table = openAs<KoDbLayerTable>(layerTableOf(home), KoDb::kForRead);
        if (!table || table->getAt(name.c_str(), mapped) != Tarn::eOk)
            mapped.setNull();
    }
    // Layer "0" of another database stands for no layer here.
    if (!mapped.isNull() && recordName(mapped, name) && name == u"0")
        return KoDbObjectId::kNull;
    return mapped;
}

bool everyLayerId(const KoDbLayerTable& table, std::vector<KoDbObjectId>& ids)
{
    ids.clear();
    KoDbLayerTableIterator* raw = nullptr;
    if (table.newIterator(raw) != Tarn::eOk)
        return false;
    std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
    iterator->setSkipHidden(false);
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getRecordId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    return true;
}

} // namespace kodb::layerstates
