/*
 * Tests an id set that lives in a database and takes a member of that database once. The set is
 * then written through two kinds of filer, which treat its members differently, and finally
 * changed by a hand-written undo step. A filer has to be rewound between writing and reading,
 * because both use the same position.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_set.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/filers/in_process/copy_filer.h"
#include "database/undo/undo_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class Plain : public KoDbObject
{};

} // namespace

TEST(IdSet, KeepsMembersOfItsDatabaseOnce)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* set = new KoDbIdSet;
    KoDbObjectId setId;
    ASSERT_EQ(database.addKoDbObject(setId, set), Tarn::eOk);
    auto* member = new Plain;
    KoDbObjectId memberId;
    ASSERT_EQ(database.addKoDbObject(memberId, member), Tarn::eOk);
    ASSERT_EQ(member->close(), Tarn::eOk);

    EXPECT_TRUE(set->add(memberId));
    EXPECT_FALSE(set->add(memberId));
    // The made-up id belongs to no database, and add() answers false just as it does for a
    // duplicate.
    EXPECT_FALSE(set->add(KoDbObjectId(reinterpret_cast<KoDbStub*>(0x10000))));
    EXPECT_EQ(set->first(), memberId);
    EXPECT_TRUE(set->next(memberId).isNull());

    // Copies carry no members, and reading a copy expects none: the two sides agree.
    KoDbZsfCopyFiler copy;
    ASSERT_EQ(set->zsfOutFields(&copy), Tarn::eOk);
    copy.rewind();
    KoDbIdSet copied;
    ASSERT_EQ(copied.zsfInFields(&copy), Tarn::eOk);
    EXPECT_EQ(copied.count(), 0);

    // Unlike the copy filer, the undo filer carries the members, since undoing must bring them
    // back.
    KoDbZsfUndoFiler undo;
    ASSERT_EQ(set->zsfOutFields(&undo), Tarn::eOk);
    undo.rewind();
    KoDbIdSet restored;
    ASSERT_EQ(restored.zsfInFields(&undo), Tarn::eOk);
    EXPECT_TRUE(restored.contains(memberId));

    // A replayed step adds or removes the member again.
    KoDbZsfCopyFiler step;
    // The step is a 16-bit 1 followed by the member's id. Here the 1 means removal: memberId is in
    // the set before the replay and gone after it.
    ASSERT_EQ(step.writeInt16(1), Tarn::eOk);
    ASSERT_EQ(step.writeSoftPointerId(memberId), Tarn::eOk);
    step.rewind();
    ASSERT_EQ(set->applyPartialUndo(&step, KoDbIdSet::desc()), Tarn::eOk);
    EXPECT_FALSE(set->contains(memberId));
    ASSERT_EQ(set->close(), Tarn::eOk);
}
