// Whether a block reference is annotative: its block decides.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/scales/annotative.h>

#include "blocks/references/block_reference_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <string_view>

namespace kodb::references {

// A reference whose data of "TARN" holds "_DRAW_ANNO" is drawn as it is, never per annotation scale.
bool drawsAnnotatively(const KoDbBlockReference& reference)
{
    resbuf* data = reference.xData(u"TARN");
    bool plain = false;
    for (const resbuf* item = data; item && !plain; item = item->rbnext)
        plain = item->restype == kodb::ztx::kXDataString && item->resval.rstring &&
                std::u16string_view(item->resval.rstring) == u"_DRAW_ANNO";
    if (data)
        (void)koutRelRb(data);
    return !plain;
}

} // namespace kodb::references

namespace kodb {

// A multiple insert is never annotative; a reference is when it draws annotatively and its block is.
bool blockReferenceAnnotative(const KoDbObject* object, bool& annotative)
{
    const auto* reference = KoDbBlockReference::cast(object);
    if (!reference)
        return false;
    annotative = false;
    if (KoDbMInsertBlock::cast(object) || !kodb::references::drawsAnnotatively(*reference))
        return true;
    // A dynamic block reference follows the block that its representation was made from.
    kodb::references::BlockAccess access(kodbiDynamicBlockOf(reference));
    annotative = access.block() && kodbAnnotative(access.block());
    return true;
}

} // namespace kodb
