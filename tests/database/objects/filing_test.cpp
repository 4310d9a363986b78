#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/object_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class Plain : public KoDbObject
{};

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
    source.imp()->setItem(KoDbImpObject::kItemExtensionDictionary, fakeId(0x4000).asValue());

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
    EXPECT_TRUE(filer.controller().baseFieldsFiled());

    Plain copy;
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
    ASSERT_EQ(filer.writeInt16(1), Tarn::eOk); // add the reactor back
    ASSERT_EQ(filer.writeHardPointerId(fakeId(0x2000)), Tarn::eOk);
    ASSERT_EQ(filer.writeInt16(2), Tarn::eOk); // remove it again
    ASSERT_EQ(filer.writeHardPointerId(fakeId(0x2000)), Tarn::eOk);
    filer.rewind();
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
        EXPECT_EQ(object.applyPartialUndo(&other, KoDbObject::desc()), Tarn::eNotApplicable) << unknown;
        EXPECT_FALSE(object.hasPersistentReactor(fakeId(0x2000)));
    }
}

namespace {

class Tagged : public KoDbObject
{
public:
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
    ASSERT_EQ(filer.typeTags().logicalLength(), 1);
    EXPECT_EQ(filer.typeTags()[0], 8u); // the 32-bit integer
}

} // namespace
