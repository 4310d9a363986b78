// What the annotation scales ask of a single-line text: whether its annotative state may change, its style's
// annotative settings, and the heights that an exchange read left at the size of their default scale.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "objects/leader_styles/template_text.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_heights.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kodb {

namespace {

// The MText takes its style's annotative state, paper orientation and fixed height.
Tarn::ErrorStatus mtextSetFromStyle(KoDbMText& mtext, bool& changed)
{
    // Cleared first, so that the early returns report no change.
    changed = false;
    KoDbImpMText& m = *mtext.mtextImp();
    const KoDbAnnotativeObjectPE* annotativePe = KoDbAnnotativeObjectPE::of(&mtext);
    const KoDbPaperOrientationPE* paperPe = KoDbPaperOrientationPE::of(&mtext);
    // A text without a style, or without the two protocols, has nothing to take over. That is not
    // an error.
    if (m.textStyle.isNull() || !annotativePe || !paperPe)
        return Tarn::eOk;
    KoDbObject* opened = nullptr;
    const Tarn::ErrorStatus status =
        kodbOpenKoDbObject(opened, m.textStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc());
    if (status != Tarn::eOk)
        return status;
    // What is needed is copied out of the style while it is open, so that it is closed again
    // before the MText changes.
    const bool annotative = kodbAnnotative(opened);
    const KoDbPaperOrientationPE* stylePaper = KoDbPaperOrientationPE::of(opened);
    // Paper orientation counts only for an annotative style, so a style that is not annotative
    // reads as false here.
    const bool paper = annotative && stylePaper && stylePaper->paperOrientation(opened);
    const double fixedHeight = KoDbTextStyleTableRecord::cast(opened)->textSize();
    (void)opened->close();
    // The annotative state is set ahead of the paper orientation, which is touched only for
    // annotative text. A setter that fails does not count as a change.
    if (annotativePe->annotative(&mtext) != annotative && annotativePe->setAnnotative(&mtext, annotative) == Tarn::eOk)
        changed = true;
    if (annotative && paperPe->paperOrientation(&mtext) != paper &&
        paperPe->setPaperOrientation(&mtext, paper) == Tarn::eOk)
        changed = true;
    // A height still waiting for its scale has to be settled before it is compared with the fixed
    // height, as the two would otherwise be sizes of different kinds.
    m.settlePendingHeight();
    // A fixed height of 0 means that the style prescribes none, and the MText keeps its own. The
    // tolerant comparison avoids reporting a change for rounding alone.
    if (fixedHeight != 0.0 && !fuzzeq(fixedHeight, m.textHeight)) {
        mtext.assertWriteEnabled();
        m.textHeight = fixedHeight;
        // The cached layout was made with the old height and must be told of the new one.
        m.markChanged(kodb::text::TextLayoutCache::kTextHeight);
        changed = true;
    }
    return Tarn::eOk;
}

} // namespace

// The return value says whether the object is a single-line text at all; the answer itself is in
// keep, which is untouched for other objects. Turning the annotative state on is held back for
// aligned and fitted text, whose height or width follows from their two points. Turning it off is
// not held back.
bool textKeepsAnnotativeState(const KoDbObject* object, bool annotative, bool& keep)
{
    const auto* text = KoDbText::cast(object);
    if (!text)
        return false;
    const KoDb::TextHorzMode mode = text->horizontalMode();
    keep = annotative && (mode == KoDb::kTextAlign || mode == KoDb::kTextFit);
    return true;
}

// The return value only says that the object is a text of one of the two kinds. A style that fails
// to open therefore still returns true, with the failure in status. For other objects neither
// status nor changed is written.
bool textSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    if (auto* mtext = KoDbMText::cast(object)) {
        status = mtextSetFromStyle(*mtext, changed);
        return true;
    }
    auto* text = KoDbText::cast(object);
    if (!text)
        return false;
    changed = false;
    status = Tarn::eOk;
    KoDbImpText& t = *text->textImp();
    const KoDbAnnotativeObjectPE* annotativePe = KoDbAnnotativeObjectPE::of(text);
    const KoDbPaperOrientationPE* paperPe = KoDbPaperOrientationPE::of(text);
    // Status is already eOk and changed is false, so a text with nothing to take over ends as a
    // success.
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
    // A style that failed the cast counts as one without a fixed height.
    const double fixedHeight = style ? style->textSize() : 0.0;
    (void)opened->close();
    if (annotativePe->annotative(text) != annotative && annotativePe->setAnnotative(text, annotative) == Tarn::eOk)
        changed = true;
    if (annotative && paperPe->paperOrientation(text) != paper &&
        paperPe->setPaperOrientation(text, paper) == Tarn::eOk)
        changed = true;
    // The fixed height is a height at scale 1: a height that a read left at the size of the default scale is
    // brought there first.
    t.settlePendingHeight();
    // Zero again stands for no fixed height. The write check comes only when there is a height to
    // store, so a text that already agrees is not asked to be open for write on this account.
    if (fixedHeight != 0.0 && !fuzzeq(fixedHeight, t.height)) {
        text->assertWriteEnabled();
        t.height = fixedHeight;
        changed = true;
    }
    return true;
}

// Only an MText keeps a layout to discard here; for other objects the call does nothing.
void paperOrientationChanged(KoDbObject* object)
{
    if (const auto* mtext = KoDbMText::cast(object))
        mtext->mtextImp()->markChanged(kodb::text::TextLayoutCache::kEverything);
}

namespace {

// A height read from an exchange file is at the default scale's size until the scales are known; scales that are
// still to load take it there when they come.
void scalePendingHeight(KoDbText* text)
{
    // Accepts null, so that the result of a cast can be passed straight in.
    if (!text || !text->textImp()->heightPendingScaling)
        return;
    text->textImp()->settlePendingHeight();
}

} // namespace

// Scales count as loaded unless a sub-manager says that it still has an update to make. An object
// without a protocol or a sub-manager, and a null object, have nothing to wait for and answer
// true.
bool scalesLoaded(const KoDbObject* object)
{
    const KoDbObjectContextPE* pe = object ? KoDbObjectContextPE::getObjectContextPE(object) : nullptr;
    const KoDbContextDataSubManager* subManager =
        pe ? pe->getContextDataSubManager(object, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, false,
                                          false)
           : nullptr;
    return !subManager || !subManager->getUpdate();
}

// Falls back to 1 when there are no data, no readable scale or a scale of 0. The caller multiplies
// a height by the result, so 1 leaves that height alone where 0 would wipe it out.
double scaleOfData(const KoDbAnnotScaleObjectContextData* data)
{
    double ratio = 1.0;
    if (!data || data->getScale(ratio) != Tarn::eOk || ratio == 0.0)
        return 1.0;
    return ratio;
}

// Brings a height from the size at its default scale to the size at scale 1, and does so once. A
// height of 50 with a scale of 0.02 becomes 50 * 0.02 = 1.
void settlePendingHeight(const KoDbObject* object, const KoDbAnnotScaleObjectContextData* defaultData, bool& pending,
                         double& height)
{
    // While the scales are still to load the flag stays set, so that a later call can do the work.
    if (!pending || !scalesLoaded(object))
        return;
    // The cleared flag is what keeps a second call from multiplying the height again.
    pending = false;
    height *= scaleOfData(defaultData);
}

// Walks the blocks of the drawing and settles the heights of their texts, MTexts and attributes.
// What cannot be opened is passed over, and the walk goes on.
void applyPendingTextHeights(KoDbDatabase& database)
{
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbBlockTableIterator* walk = nullptr;
    // The table is closed at once, whether or not the iterator was made, so the early return below
    // leaves nothing open.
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
        // The status of newIterator is tested before the pointer is taken over, so a failed call
        // leaves nothing to delete.
        if (const auto* record = KoDbBlockTableRecord::cast(block); record && record->newIterator(inner) == Tarn::eOk) {
            const std::unique_ptr<KoDbBlockTableRecordIterator> entities(inner);
            for (; !entities->done(); entities->step()) {
                KoDbEntity* entity = nullptr;
                if (entities->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                    continue;
                scalePendingHeight(KoDbText::cast(entity));
                // The flag is looked at before and after: when the scales are not loaded yet the
                // height has not changed, and the layout stays valid.
                if (auto* mtext = KoDbMText::cast(entity); mtext && mtext->mtextImp()->heightUnscaled) {
                    KoDbImpMText& m = *mtext->mtextImp();
                    m.settlePendingHeight();
                    if (!m.heightUnscaled)
                        m.markChanged(kodb::text::TextLayoutCache::kTextHeight);
                }
                // Attributes are reached through the reference that carries them, so they are
                // settled from there.
                if (const auto* reference = KoDbBlockReference::cast(entity); reference && reference->hasAttributes()) {
                    const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
                    for (attributes->start(); !attributes->done(); attributes->step()) {
                        KoDbText* attribute = nullptr;
                        if (kodbOpenKoDbObject(attribute, attributes->objectId(), KoDb::kForRead) != Tarn::eOk)
                            continue;
                        scalePendingHeight(attribute);
                        (void)attribute->close();
                    }
                }
                (void)entity->close();
            }
        }
        (void)block->close();
    }
}

} // namespace kodb

namespace kodb {

// Builds an MText from the values of a leader style. The new object belongs to the caller.
KoDbMText* makeTemplateMText(const MLeaderTemplateText& text)
{
    auto* mtext = new KoDbMText;
    // The defaults first, so that what the style prescribes wins over them.
    if (text.database)
        mtext->setDatabaseDefaults(text.database);
    (void)mtext->setContents(text.contents ? text.contents : u"");
    // A height of 0 or less leaves the default in place, while a width of 0 is accepted below and
    // only a negative width is left out.
    if (text.height > 0.0)
        (void)mtext->setTextHeight(text.height);
    (void)mtext->setTextStyle(text.textStyle);
    (void)mtext->setColor(text.color, true);
    (void)mtext->setAttachment(static_cast<KoDbMText::AttachmentPoint>(text.attachment));
    if (text.width >= 0.0)
        (void)mtext->setWidth(text.width);
    return mtext;
}

KoString templateMTextContents(const KoDbMText& mtext)
{
    // The call hands over an array that must be freed here, so the string is copied before the
    // array is deleted.
    char16_t* contents = mtext.contents();
    KoString kept(contents);
    delete[] contents;
    return kept;
}

double templateMTextWidth(const KoDbMText& mtext)
{
    return mtext.width();
}

} // namespace kodb
