// What the refilling of a block in one go asks of the block: its parts appended with the values they hold, and its
// state brought toward the processor's caches before it is reached.

#include <kodb/blocks/records/block_table_record.h>

#include "blocks/records/block_table/block_record_append.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "foundation/basics/prefetch.h"

Tarn::ErrorStatus kodb::appendGeometryPart(KoDbBlockTableRecord& block, KoDbEntity* entity)
{
    KoDbObjectId id;
    return appendToRecord<true>(*block.blockImp(), id, entity);
}

namespace {

// Hands `take` what the checks of a block and a walk of its list read first: every line of its state, its name
// and its list's first page.
template <typename Take>
void forBlockState(const KoDbBlockTableRecord& block, Take take)
{
    const KoDbImpBlockTableRecord* state = block.blockImp();
    take(state, sizeof(KoDbImpBlockTableRecord));
    take(state->name(), sizeof(char16_t));
    if (const KoDbSpaceChunk* first = state->entities().firstChunk())
        take(first, KoDbSpaceChunk::kHeadBytes);
}

} // namespace

void kodb::prefetchBlockState(const KoDbBlockTableRecord& block)
{
    forBlockState(block, [](const void* start, std::size_t size) { (void)kodb::prefetchBytes(start, size); });
}

void kodb::noteBlockLines(KoDbBlockTableRecord& block, kodb::PrefetchHints& hints)
{
    hints.note(&block, sizeof(KoDbBlockTableRecord));
    forBlockState(block, [&hints](const void* start, std::size_t size) { hints.note(start, size); });
    // The first page's slots after its head, as far as a piece reaches.
    if (KoDbSpaceChunk* first = block.blockImp()->entities().firstChunk())
        hints.note(first->slots(), kodb::PrefetchHints::kPieceBytes);
}
