// A dynamic block replaced by a copy of another drawing's: the references of the block follow the copy.

#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_class.h>

#include "parametric/dynblocks/door_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test;

// The door's block of the source drawing copied into the target's block table by the rule.
void copyDoor(DoorDrawing& source, DoorDrawing& target, KoDb::DuplicateRecordCloning rule)
{
    source.host.setWorkingDatabase(&target.database);
    KoArray<KoDbObjectId> ids;
    ids.append(source.block);
    KoDbIdMapping map;
    ASSERT_EQ(source.database.wblockCloneObjects(ids, target.database.blockTableId(), map, rule), Tarn::eOk);
    target.host.setWorkingDatabase(&target.database);
}

// A reference whose width was set before its block was replaced keeps that width on the new block's entities and
// takes later sets; a new reference of the block does too.
TEST(ReplacedDynamicBlock, AReferenceWithARepresentationFollowsTheNewDefinition)
{
    DoorDrawing target;
    ASSERT_EQ(setProperty(target.reference, u"Distance", KoDbEvalVariant(17.0)), Tarn::eOk);
    ASSERT_NEAR(target.shownWidth(), 17, 1e-9);
    const KoDbObjectId shownBefore = shownBlock(target.reference);
    DoorDrawing source;
    copyDoor(source, target, KoDb::kDupReplace);

    EXPECT_NE(shownBlock(target.reference), shownBefore);
    EXPECT_NEAR(target.shownWidth(), 17, 1e-9);
    ASSERT_EQ(setProperty(target.reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    EXPECT_NEAR(target.shownWidth(), 12, 1e-9);

    const KoDbObjectId fresh =
        appendToBlock(target.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), target.block));
    ASSERT_EQ(setProperty(fresh, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_NEAR(shownWidth(fresh), 15, 1e-9);
    EXPECT_NEAR(target.shownWidth(), 12, 1e-9);
}

// A reference that cannot be opened when the clone ends keeps the representation it had; the clone, done, tells its
// caller of what it could not refresh, and the reference follows the new definition at its next refresh.
TEST(ReplacedDynamicBlock, ARefreshThatFailsAtTheEndOfTheCloneIsReportedToItsCaller)
{
    DoorDrawing target;
    ASSERT_EQ(setProperty(target.reference, u"Distance", KoDbEvalVariant(17.0)), Tarn::eOk);
    const KoDbObjectId shownBefore = shownBlock(target.reference);
    DoorDrawing source;
    source.host.setWorkingDatabase(&target.database);
    KoArray<KoDbObjectId> ids;
    ids.append(source.block);
    KoDbIdMapping map;
    {
        KoDbObjectPointer<KoDbBlockReference> held(target.reference, KoDb::kForWrite);
        ASSERT_EQ(held.status(), Tarn::eOk);
        EXPECT_EQ(source.database.wblockCloneObjects(ids, target.database.blockTableId(), map, KoDb::kDupReplace),
                  Tarn::eWasOpenForWrite);
    }
    target.host.setWorkingDatabase(&target.database);
    EXPECT_EQ(shownBlock(target.reference), shownBefore);

    KoDbBlockRepresentation* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    ASSERT_NE(representation, nullptr);
    ASSERT_EQ(representation->refreshAllRepresentations(target.block), Tarn::eOk);
    EXPECT_NE(shownBlock(target.reference), shownBefore);
    EXPECT_NEAR(target.shownWidth(), 17, 1e-9);
}

// Under the mangling rule the target's block stays, and so does its reference's width.
TEST(ReplacedDynamicBlock, AMangledCopyLeavesTheReferencesOfTheBlock)
{
    DoorDrawing target;
    ASSERT_EQ(setProperty(target.reference, u"Distance", KoDbEvalVariant(17.0)), Tarn::eOk);
    const KoDbObjectId shownBefore = shownBlock(target.reference);
    DoorDrawing source;
    copyDoor(source, target, KoDb::kDupMangleName);
    EXPECT_EQ(shownBlock(target.reference), shownBefore);
    ASSERT_EQ(setProperty(target.reference, u"Distance", KoDbEvalVariant(13.0)), Tarn::eOk);
    EXPECT_NEAR(target.shownWidth(), 13, 1e-9);
}

} // namespace
