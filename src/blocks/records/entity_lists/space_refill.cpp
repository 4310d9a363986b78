// What the refilling of a block in one go asks of its list: the parts appended with the values they hold, and the
// blocks of the list that hold erased entries only marked, so that later walks pass them whole.

#include <kodb/foundation/basics/fatal.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_append.h"
#include "database/ids/stub_livening.h"

Tarn::ErrorStatus KoDbSpace::appendKeepingValues(KoDbStub*& stub, KoDbEntity* entity, KoDbHandle handle)
{
    return appendAtHandle<false>(stub, entity, handle);
}

namespace kodb::space {

void markErasedChunks(KoDbSpace& space, KoDbSpaceChunk* from)
{
    if (!space.isInDatabase())
        KODB_FATAL(Tarn::eNoDatabase);
    const std::uint32_t livenings = kodb::stubs::liveningCount();
    KoDbSpaceChunk* first = space.firstUnmarkedChunk();
    for (KoDbSpaceChunk* chunk = from ? from : first; chunk; chunk = chunk->next) {
        // A block that is not full still takes appends.
        if (!chunk->isFull() || chunk->markedErased(livenings))
            continue;
        bool erasedOnly = true;
        for (int index = 0; index <= chunk->lastUsed && erasedOnly; ++index) {
            const auto* stub = static_cast<const KoDbStub*>(chunk->slot(index));
            erasedOnly = !stub || (!stub->isForwarding() && stub->hasFlag(KoDbStub::kErased));
        }
        if (erasedOnly)
            chunk->setErasedMark(livenings);
    }
    // The marked blocks at the front now reach up to the first one left unmarked, or take in the last.
    KoDbSpaceChunk* last = nullptr;
    while (first && first->markedErased(livenings)) {
        last = first;
        first = first->next;
    }
    space.notePassedUpTo(first ? first : last);
}

} // namespace kodb::space
