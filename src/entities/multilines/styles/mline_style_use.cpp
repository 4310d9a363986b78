// Whether a multiline style is in use by the multilines of its drawing.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/database_imp.h"
#include "entities/multilines/mline_style_imp.h"

#include <memory>

namespace {

// Whether any multiline of the block refers to the style; true when the block cannot be walked.
bool blockUsesStyle(KoDbObjectId blockId, KoDbObjectId styleId)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return true;
    KoDbBlockTableRecordIterator* raw = nullptr;
    bool used = block->newIterator(raw) != Tarn::eOk;
    std::unique_ptr<KoDbBlockTableRecordIterator> entities(raw);
    for (; !used && entities && !entities->done(); entities->step()) {
        KoDbEntity* entity = nullptr;
        if (entities->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (const KoDbMline* mline = KoDbMline::cast(entity))
            used = mline->style() == styleId;
        (void)entity->close();
    }
    (void)block->close();
    return used;
}

} // namespace

bool KoDbImpDatabase::isMlStyleReferenced(const char16_t* name) const
{
    KoDbDatabase* database = publicDatabase();
    KoDbDictionary* styles = nullptr;
    if (!name || kodbOpenKoDbObject(styles, database->mLStyleDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return true;
    KoDbObjectId styleId;
    const Tarn::ErrorStatus found = styles->getAt(name, styleId);
    (void)styles->close();
    if (found != Tarn::eOk)
        return true;

    // What cannot be looked through counts as a use.
    KoDbBlockTable* table = nullptr;
    if (kodbOpenKoDbObject(table, database->blockTableId(), KoDb::kForRead) != Tarn::eOk)
        return true;
    KoDbSymbolTableIterator* raw = nullptr;
    bool used = table->newIterator(raw) != Tarn::eOk;
    std::unique_ptr<KoDbSymbolTableIterator> blocks(raw);
    for (; !used && blocks && !blocks->done(); blocks->step()) {
        KoDbObjectId blockId;
        used = blocks->getRecordId(blockId) != Tarn::eOk || blockUsesStyle(blockId, styleId);
    }
    (void)table->close();
    return used;
}

namespace kodb {

// A style outside a drawing is used by nothing.
bool isMlineStyleInUse(const KoDbMlineStyle& style)
{
    KoDbDatabase* database = style.database();
    return database && database->imp()->isMlStyleReferenced(style.name());
}

} // namespace kodb
