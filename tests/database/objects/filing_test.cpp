/*
 * Sends the data that objects have in common (owner, persistent reactors, extension dictionary)
 * through several filers and checks what arrives at the other end. In most cases one object writes
 * itself to a filer, the filer is set back to its start, and a second object reads from it. Other
 * cases write the filer's content by hand, to replay undo steps or to imitate a drawing file's
 * owner reference. The position of the filer is the state to watch: writing leaves it at the end,
 * so each read needs a rewind or a seek first.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/object_imp.h"
#include "support/bare_database.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Adds nothing to the base class, so whatever it files is the common data alone.
class Plain : public KoDbObject
{};

// The result wraps a number, not the address of a real stub. It may be stored, filed and compared,
// but nothing may follow it to an object.
KoDbObjectId fakeId(std::uintptr_t value)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(value));
}

} // namespace

TEST(CommonData, TravelsThroughACopyFilerWithoutDuplicatingReactors)
{
    kodb::test::TestHost host;
    Plain source;
    // A made-up owner, which only the object's own store takes: the public setter refuses an id that names no object.
    ASSERT_EQ(source.imp()->setOwnerId(fakeId(0x1000)), Tarn::eOk);
    source.addPersistentReactor(fakeId(0x2000));
    source.addPersistentReactor(fakeId(0x3000));
    // Written straight into the object's item store as a plain number, since the id names no
    // dictionary that could be opened.
    source.imp()->setItem(KoDbImpObject::kItemExtensionDictionary, fakeId(0x4000).asValue());

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
    EXPECT_TRUE(filer.controller().baseFieldsFiled());

    Plain copy;
    // The second round reads the same record into an object that already holds it. Reading must
    // replace the reactor list: if it appended, the length would be 4 after two rounds, not 2.
    for (int round = 0; round < 2; ++round) {
        filer.rewind();
        ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    }
    EXPECT_EQ(copy.ownerId(), fakeId(0x1000));
    ASSERT_NE(copy.reactors(), nullptr);
    EXPECT_EQ(copy.reactors()->length(), 2);
    EXPECT_TRUE(copy.hasPersistentReactor(fakeId(0x3000)));
    EXPECT_EQ(copy.extensionDictionary(), fakeId(0x4000));
    source.imp()->clearItem(KoDbImpObject::kItemExtensionDictionary);
}

TEST(CommonData, ATruncatedRecordFailsWithTheFilersStatus)
{
    kodb::test::TestHost host;
    Plain source;
    source.addPersistentReactor(fakeId(0x2000));
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);

    KoDbZsfCopyFiler truncated;
    // The last byte is left out, so the read starts well and runs out of data near the end. The
    // error has to come back to the caller and not be swallowed.
    ASSERT_EQ(truncated.writeBytes(filer.data(), filer.size() - 1), Tarn::eOk);
    truncated.rewind();
    Plain copy;
    EXPECT_EQ(copy.zsfInFields(&truncated), Tarn::eFilerError);
}

TEST(CommonData, CopyFromTakesTheContentsAndKeepsTheOwner)
{
    kodb::test::TestHost host;
    Plain source;
    source.addPersistentReactor(fakeId(0x2000));
    ASSERT_EQ(source.imp()->setOwnerId(fakeId(0x1000)), Tarn::eOk);
    Plain target;
    // Source and target get different owners, so the later check can tell a kept owner (0x5000)
    // from a copied one (0x1000).
    ASSERT_EQ(target.imp()->setOwnerId(fakeId(0x5000)), Tarn::eOk);
    ASSERT_EQ(target.copyFrom(&source), Tarn::eOk);
    EXPECT_TRUE(target.hasPersistentReactor(fakeId(0x2000)));
    EXPECT_EQ(target.ownerId(), fakeId(0x5000));
    EXPECT_EQ(target.copyFrom(nullptr), Tarn::eWrongObjectType);
}

TEST(CommonData, PartialUndoStepsOfTheObjectReplay)
{
    kodb::test::TestHost host;
    Plain object;
    KoDbZsfCopyFiler filer;
    // An undo step is a 16-bit operation code followed by that operation's data. Two steps are
    // written back to back: code 1 with the reactor's id, then code 2 with the same id.
    ASSERT_EQ(filer.writeInt16(1), Tarn::eOk); // add the reactor back
    ASSERT_EQ(filer.writeHardPointerId(fakeId(0x2000)), Tarn::eOk);
    ASSERT_EQ(filer.writeInt16(2), Tarn::eOk); // remove it again
    ASSERT_EQ(filer.writeHardPointerId(fakeId(0x2000)), Tarn::eOk);
    filer.rewind();
    // Each call consumes exactly one step and leaves the filer at the next, so the filer is not
    // rewound between the calls.
    ASSERT_EQ(object.applyPartialUndo(&filer, KoDbObject::desc()), Tarn::eOk);
    EXPECT_TRUE(object.hasPersistentReactor(fakeId(0x2000)));
    ASSERT_EQ(object.applyPartialUndo(&filer, KoDbObject::desc()), Tarn::eOk);
    EXPECT_FALSE(object.hasPersistentReactor(fakeId(0x2000)));
    EXPECT_EQ(object.applyPartialUndo(&filer, KoDbObject::desc()), Tarn::eFilerError); // nothing left

    // A step that the object base does not know is not applicable and changes nothing.
    for (const std::int16_t unknown : {0, 5}) {
        KoDbZsfCopyFiler other;
        ASSERT_EQ(other.writeInt16(unknown), Tarn::eOk);
        ASSERT_EQ(other.writeHardPointerId(fakeId(0x2000)), Tarn::eOk);
        other.rewind();
        // The id after the code is the reactor removed above. If an unknown code were taken for an
        // addition, the reactor would be back and the next check would fail.
        EXPECT_EQ(object.applyPartialUndo(&other, KoDbObject::desc()), Tarn::eNotApplicable) << unknown;
        EXPECT_FALSE(object.hasPersistentReactor(fakeId(0x2000)));
    }
}

namespace {

// Gives the object one field of its own behind the common data, so that the two parts can be told
// apart in the filer.
class Tagged : public KoDbObject
{
public:
    // The base part goes first, and its failure ends the filing before the class's own field is
    // written.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
        if (status != Tarn::eOk)
            return status;
        return filer->writeInt32(7);
    }
};

// A filer that keeps value types records those of the class's own fields, after the common data.
TEST(CommonData, AFilerThatKeepsTypesTakesThoseOfTheClassFields)
{
    kodb::test::TestHost host;
    Tagged object;
    KoDbMemoryZsfFilerWithTypeInfo filer;
    ASSERT_EQ(object.zsfOutFields(&filer), Tarn::eOk);
    // The common data was written through the same filer, yet there is a single tag: the one for
    // the integer that Tagged adds.
    ASSERT_EQ(filer.typeTags().logicalLength(), 1);
    EXPECT_EQ(filer.typeTags()[0], 8u); // the 32-bit integer
}

} // namespace

// A drawing file may give an object's owner relative to the object's own handle (one more or one less, or a
// distance above or below it), or as the owner's handle itself; files this library writes take the last form.
TEST(CommonData, ADrawingFilesOwnerReadsAgainstTheObjectsOwnHandle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    // Puts an object into the database at a chosen handle, because the relative forms depend on
    // the distance between two handles. The object stays open, and the caller has to close it.
    auto place = [&database](KoDbObject* object, std::uint64_t handle) {
        KoDbObjectId id;
        EXPECT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&id, object, KoDbHandle(handle), true), Tarn::eOk);
        return id;
    };
    auto* owned = new Plain;
    place(owned, 0x100);
    // Seen from the object at 0x100 these are one more, one less, 0x80 above, 0x10 below and 0xC0
    // below.
    for (const std::uint64_t at : {0x101u, 0xFFu, 0x180u, 0xF0u, 0x40u}) {
        SCOPED_TRACE(at);
        auto* owner = new Plain;
        const KoDbObjectId ownerId = place(owner, at);
        ASSERT_EQ(owner->close(), Tarn::eOk);
        for (const bool relative : {true, false}) {
            KoDbMemoryZsfFiler filer(&database);
            filer.setVersion(static_cast<KoDb::KoDbZsfVersion>(21), KoDb::kMReleaseCurrent);
            ASSERT_EQ(relative ? filer.writeRelativeReference(ownerId, KoDbHandle(0x100))
                               : filer.writeSoftPointerId(KoDbSoftPointerId(ownerId.stub())),
                      Tarn::eOk);
            // A zero and a null hard ownership id complete the record after the owner, so the read
            // does not run out of data.
            ASSERT_EQ(filer.writeInt32(0), Tarn::eOk);
            ASSERT_EQ(filer.writeHardOwnershipId(KoDbHardOwnershipId()), Tarn::eOk);
            ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
            // Both passes expect the same owner. Without this reset, the second would succeed on
            // the value left by the first even if nothing were read.
            ASSERT_EQ(owned->imp()->setOwnerId(KoDbObjectId()), Tarn::eOk);
            ASSERT_EQ(owned->zsfInFields(&filer), Tarn::eOk);
            EXPECT_EQ(owned->ownerId(), ownerId) << (relative ? "relative" : "as the handle");
        }
    }
    ASSERT_EQ(owned->close(), Tarn::eOk);
}
