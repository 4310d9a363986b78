#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/parametric/dynblocks/context_outline.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test;

// A dimension ten long whose line runs at y = 3: it is picked on its lines and the edges of its arrowheads, and nowhere
// else.
TEST(ContextOutline, ADimensionIsPickedOnItsLinesAndArrowheadEdgesOnly)
{
    TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    const KoDbObjectId id =
        appendToBlock(database.currentSpaceId(),
                      new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    struct Case
    {
        KoGePoint3d point;
        bool picked;
    };
    const Case cases[] = {
        {{2, 3, 0}, true},        // the dimension line
        {{2, 3.004, 0}, true},    // within the tolerance of it
        {{2, 3.02, 0}, false},    // beside it
        {{-2, 3, 0}, false},      // on the line through it, past its end
        {{0.18, 3.02, 0}, true},  // the back of the first arrowhead
        {{0.09, 3.015, 0}, true}, // its side from the tip
        {{0.12, 3, 0}, false},    // inside it, away from its edges and the line
        {{5, -4, 0}, false},      // below everything
        {{0, 0.8, 0}, true},      // the first extension line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(isPointOnContextOutline(dimension, c.point, 0.01), c.picked);
    }
    // The graphics were opened for the test and closed again: each of them opens for write.
    const KoDbObjectId graphics = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    for (const KoDbObjectId piece : entityIds(graphics)) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(entity, piece, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
    }

    // An entity without annotation-scale graphics, and none at all, are never picked.
    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    EXPECT_FALSE(isPointOnContextOutline(&line, KoGePoint3d(5, 0, 0), 0.01));
    EXPECT_FALSE(isPointOnContextOutline(nullptr, KoGePoint3d(5, 0, 0), 0.01));
    host.setWorkingDatabase(nullptr);
}

} // namespace
