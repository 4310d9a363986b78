/*
 * Spreads a property change from a complex header to its list entries, once the header's own
 * change has succeeded. The entries are gathered first and changed afterwards, so the walk is over
 * before a setter touches them.
 */
#include "entities/polylines/old_style/complex_properties.h"

#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"

#include <vector>

namespace kodb::polylines {

Tarn::ErrorStatus passOn(KoDbEntity& header, Tarn::ErrorStatus own, bool doSubents,
                         const AbstractComplexEntityPropertySetter& setter)
{
    auto* complex = dynamic_cast<KoDbImpComplexHeader*>(header.imp());
    // A failed header change goes back unchanged and leaves the entries alone.
    if (own != Tarn::eOk || !doSubents || !complex)
        return own;
    KoDbSpace& list = complex->subEntities();
    KoDbSpaceIterator walk;
    // Outside a database the list holds entities by pointer; inside, ids are collected and the
    // sequence end goes along by its id.
    if (!list.isInDatabase()) {
        std::vector<KoDbEntity*> held;
        (void)walk.setSpace(&list, false, false, 0);
        for (KoDbEntity* entity = walk.getEntry(); entity; entity = walk.nextEntry(false))
            held.push_back(entity);
        return applyToSubEntities(own, doSubents, setter, held);
    }
    std::vector<KoDbObjectId> ids;
    (void)walk.setSpace(&list, false, false, kodb::space::kDefaultSkipMask);
    for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, false, kodb::space::kDefaultSkipMask))
        ids.push_back(stub);
    return applyToSubEntities(own, doSubents, setter, ids, complex->sequenceEndId());
}

} // namespace kodb::polylines
