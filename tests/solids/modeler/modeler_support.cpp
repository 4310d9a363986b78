/*
 * Counts a body's faces, edges and vertices for the tests, getting faces and edges both from the
 * listing calls and from a walk over an index map, and expecting the two to agree.
 */
#include "solids/modeler/modeler_support.h"

#include <kodb/database/entities/subent_path.h>

namespace kodb::test {

namespace {

std::int32_t walk(void* map, BODY* body, KoDb::SubentType type)
{
    ENTITY* entity = reinterpret_cast<ENTITY*>(body);
    EXPECT_EQ(kodb::modelerStartSubentIteration(map, entity, type), Tarn::eOk);
    std::int32_t count = 0;
    for (;;) {
        // Made anew each round, so no id is left over from the last one.
        KoDbSubentId id;
        EXPECT_EQ(kodb::modelerNextSubentId(map, entity, type, id), Tarn::eOk);
        if (id.type() == KoDb::kSubentNone)
            return count;
        // Ids must run from 1 without gaps: with count at 2, the next index is 3.
        EXPECT_EQ(id.index(), count + 1);
        ++count;
    }
}

} // namespace

Counts counts(BODY* body)
{
    Counts found;
    Darray faces;
    Darray edges;
    EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
    EXPECT_EQ(kodb::getAllEdges(body, edges, 0), Tarn::eOk);
    found.faces = faces.length();
    found.edges = edges.length();
    void* map = nullptr;
    EXPECT_EQ(kodb::modelerNewIndexMap(map), Tarn::eOk);
    EXPECT_EQ(walk(map, body, KoDb::kSubentFace), found.faces);
    EXPECT_EQ(walk(map, body, KoDb::kSubentEdge), found.edges);
    // Vertices have no listing to compare with; the walk alone gives their number.
    found.vertices = walk(map, body, KoDb::kSubentVertex);
    EXPECT_EQ(kodb::modelerDeleteIndexMap(map), Tarn::eOk);
    return found;
}

} // namespace kodb::test
