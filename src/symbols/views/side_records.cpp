// The xrecords that views and viewports keep in their extension dictionaries.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/filers/round_trip.h"
#include "database/filers/ztx_in_filer.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/views/side_records.h"

namespace kodb {

Tarn::ErrorStatus readSideRecord(const KoDbObject& owner, const char16_t* key, resbuf*& chain)
{
    chain = nullptr;
    const KoDbObjectId dictionaryId = owner.extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId recordId;
    const Tarn::ErrorStatus found = dictionary->getAt(key, recordId);
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return record.status();
    return record->rbChain(&chain);
}

Tarn::ErrorStatus writeSideRecord(KoDbObject& owner, const char16_t* key, const resbuf& chain)
{
    if (owner.extensionDictionary().isNull()) {
        const Tarn::ErrorStatus made = owner.createExtensionDictionary();
        if (made != Tarn::eOk && made != Tarn::eAlreadyInDb)
            return made;
    }
    const KoDbObjectId dictionaryId = owner.extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId recordId;
    KoDbObjectPointer<KoDbXrecord> record;
    if (dictionary->getAt(key, recordId) == Tarn::eOk) {
        if (record.open(recordId, KoDb::kForWrite) != Tarn::eOk)
            return record.status();
    } else {
        auto* made = new KoDbXrecord;
        const Tarn::ErrorStatus added = dictionary->setAt(key, made, recordId);
        if (added != Tarn::eOk) {
            delete made;
            return added;
        }
        (void)record.acquire(made);
    }
    return record->setFromRbChain(chain);
}

resbuf* appendGroup(resbuf**& tail, short code)
{
    resbuf* item = koutNewRb(code);
    if (!item)
        return nullptr;
    *tail = item;
    tail = &item->rbnext;
    return item;
}

} // namespace kodb

namespace kodb {

void putRoundTripSection(KoDbObject& object, const char16_t* name, ChainBuilder& chain)
{
    resbufPointer items(chain.take());
    if (items.get())
        (void)KoXrecRoundTrip::putSection(*items.get(), &object, name);
}

bool appendChain(ChainBuilder& builder, resbuf* chain)
{
    resbufPointer owned(chain);
    for (const resbuf* item = chain; item; item = item->rbnext) {
        if (resbuf* made = builder.node(item->restype))
            made->resval = kodbCopyGroup(*item).resval;
    }
    return chain != nullptr;
}

} // namespace kodb
