// What the annotation scales ask of a single-line text: whether its annotative state may change, its style's
// annotative settings, and the heights that an exchange read left at the size of their default scale.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "text/entities/text_heights.h"
#include "text/entities/text_imp.h"

#include <memory>

namespace kodb {

bool textKeepsAnnotativeState(const KoDbObject* object, bool annotative, bool& keep)
{
    const auto* text = KoDbText::cast(object);
    if (!text)
        return false;
    const KoDb::TextHorzMode mode = text->horizontalMode();
    keep = annotative && (mode == KoDb::kTextAlign || mode == KoDb::kTextFit);
    return true;
}

bool textSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    auto* text = KoDbText::cast(object);
    if (!text)
        return false;
    changed = false;
    status = Tarn::eOk;
    KoDbImpText& t = *text->textImp();
    const KoDbAnnotativeObjectPE* annotativePe = KoDbAnnotativeObjectPE::of(text);
    const KoDbPaperOrientationPE* paperPe = KoDbPaperOrientationPE::of(text);
    if (t.textStyle.isNull() || !annotativePe || !paperPe)
        return true;
    KoDbObject* opened = nullptr;
    status = kodbOpenKoDbObject(opened, t.textStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc());
    if (status != Tarn::eOk)
        return true;
    const auto* style = KoDbTextStyleTableRecord::cast(opened);
    const bool annotative = kodbAnnotative(opened);
    const KoDbPaperOrientationPE* stylePaper = KoDbPaperOrientationPE::of(opened);
    const bool paper = annotative && stylePaper && stylePaper->paperOrientation(opened);
    const double fixedHeight = style ? style->textSize() : 0.0;
    (void)opened->close();
    if (annotativePe->annotative(text) != annotative && annotativePe->setAnnotative(text, annotative) == Tarn::eOk)
        changed = true;
    if (annotative && paperPe->paperOrientation(text) != paper &&
        paperPe->setPaperOrientation(text, paper) == Tarn::eOk)
        changed = true;
    if (fixedHeight != 0.0 && !fuzzeq(fixedHeight, t.height)) {
        text->assertWriteEnabled();
        t.height = fixedHeight;
        changed = true;
    }
    return true;
}

void applyPendingTextHeights(KoDbDatabase& database)
{
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbBlockTableIterator* walk = nullptr;
    const Tarn::ErrorStatus made = table->newIterator(walk);
    (void)table->close();
    if (made != Tarn::eOk || !walk)
        return;
    const std::unique_ptr<KoDbBlockTableIterator> blocks(walk);
    for (; !blocks->done(); blocks->step()) {
        KoDbObjectId blockId;
        KoDbObject* block = nullptr;
        if (blocks->getRecordId(blockId) != Tarn::eOk ||
            kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbBlockTableRecordIterator* inner = nullptr;
        if (const auto* record = KoDbBlockTableRecord::cast(block); record && record->newIterator(inner) == Tarn::eOk) {
            const std::unique_ptr<KoDbBlockTableRecordIterator> entities(inner);
            for (; !entities->done(); entities->step()) {
                KoDbEntity* entity = nullptr;
                if (entities->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                    continue;
                auto* text = KoDbText::cast(entity);
                if (text && text->textImp()->heightPendingScaling && text->upgradeOpen() == Tarn::eOk) {
                    text->assertWriteEnabled();
                    KoDbImpText& t = *text->textImp();
                    t.height *= KoDbImpText::scaleOf(t.defaultData());
                    t.heightPendingScaling = false;
                }
                // TODO(text/entities): a multiline text does the same with its own mark.
                // TODO(text/attributes): the attributes of a block reference do the same.
                (void)entity->close();
            }
        }
        (void)block->close();
    }
}

} // namespace kodb
