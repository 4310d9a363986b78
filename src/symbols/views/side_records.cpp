// The xrecords that views and viewports keep in their extension dictionaries.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/round_trip.h"
#include "objects/dictionaries/extension_xrecords.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/views/side_records.h"

namespace kodb {

Tarn::ErrorStatus readSideRecord(const KoDbObject& owner, const char16_t* key, resbuf*& chain)
{
    return readExtensionXrecord(owner, key, chain);
}

Tarn::ErrorStatus writeSideRecord(KoDbObject& owner, const char16_t* key, const resbuf& chain)
{
    return writeExtensionXrecord(owner, key, chain, false);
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
