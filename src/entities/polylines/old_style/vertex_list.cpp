/*
 * Flattens a complex header's entity list into a vector, walking by object pointer outside a
 * database and by stub inside one.
 */
#include "entities/polylines/old_style/vertex_list.h"

#include <kodb/database/ids/stub.h>

#include "blocks/records/entity_lists/space_iterator.h"

namespace kodb::polylines {

std::vector<Entry> entriesOf(KoDbImpComplexHeader& header)
{
    std::vector<Entry> entries;
    KoDbSpace& list = header.subEntities();
    KoDbSpaceIterator walk;
    // Outside a database no ids exist, so the entry carries the object itself and is never marked
    // erased; callers tell the two cases apart by a null held pointer.
    if (!list.isInDatabase()) {
        (void)walk.setSpace(&list, false, false, 0);
        for (KoDbEntity* entity = walk.getEntry(); entity; entity = walk.nextEntry(false))
            entries.push_back({KoDbObjectId::kNull, entity, false});
        return entries;
    }
    (void)walk.setSpace(&list, false, false, kodb::space::kDefaultSkipMask);
    for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, false, kodb::space::kDefaultSkipMask))
        entries.push_back({stub, nullptr, stub->isErased()});
    return entries;
}

} // namespace kodb::polylines
