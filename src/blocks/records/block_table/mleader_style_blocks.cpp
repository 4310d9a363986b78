// A multileader style names the block of its block content; the block table finds it.

#include <kodb/database/core/database.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "objects/leader_styles/mleader_style_imp.h"

// Unlike setting the block by id, naming it leaves the mark that tells multileaders of a change as it is.
Tarn::ErrorStatus KoDbMLeaderStyle::setBlockId(const char16_t* name)
{
    assertWriteEnabled();
    KoDbObjectId id;
    KoDbSymbolTable* blocks = nullptr;
    if (name && database() && database()->getBlockTable(blocks, KoDb::kForRead) == Tarn::eOk) {
        // TODO(annotation/leaders): a predefined content block's name (in its global or localized form) finds
        // that block under its global name, and makes it when the drawing lacks it.
        if (blocks->getAt(name, id) != Tarn::eOk)
            id = KoDbObjectId::kNull;
        (void)blocks->close();
    }
    KoDbImpMLeaderStyle::of(this)->blockId = id;
    return Tarn::eOk;
}
