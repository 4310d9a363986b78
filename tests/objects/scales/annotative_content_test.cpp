// What model space shows of annotation, and the new graphics asked for it.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/annotative_content.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <kodb/database/core/database_functions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Regens : TarnInternalServices
{
    std::vector<KoDbObjectId> queued;
    std::int32_t queueForRegen(const KoDbObjectId* ids, std::int32_t count) override
    {
        queued.insert(queued.end(), ids, ids + count);
        return count;
    }
};

class AnnotationRegen : public testing::Test
{
protected:
    KoDbObjectId addBlock(const char16_t* name, bool annotative)
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
        auto* record = new KoDbBlockTableRecord;
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        if (annotative) {
            EXPECT_EQ(kodbSetAnnotative(record, true), Tarn::eOk);
        }
        EXPECT_EQ(record->close(), Tarn::eOk);
        return id;
    }
    static KoDbObjectId append(KoDbObjectId blockId, KoDbEntity* entity)
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
        KoDbObjectId id;
        EXPECT_EQ(block->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    }
    KoDbObjectId modelSpace() const { return KoDbImpDatabase::of(&database)->modelSpaceId(); }
    static KoDbEntity* line() { return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)); }
    static KoDbEntity* referenceTo(KoDbObjectId block) { return new KoDbBlockReference(KoGePoint3d(0, 0, 0), block); }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

TEST_F(AnnotationRegen, ModelSpaceQueuesWhatShowsAnnotation)
{
    const KoDbObjectId note = addBlock(u"NOTE", true);
    (void)append(note, line());
    const KoDbObjectId plain = addBlock(u"PLAIN", false);
    (void)append(plain, line());
    // A plain block that holds an annotative reference shows annotation through it.
    const KoDbObjectId holder = addBlock(u"HOLDER", false);
    (void)append(holder, line());
    (void)append(holder, referenceTo(note));

    bool has = true;
    ASSERT_EQ(hasModelSpaceAnnotativeEntities(&database, has), Tarn::eOk);
    EXPECT_FALSE(has);
    EXPECT_FALSE(kodbHasAnnotativeEntities(&database)) << "blocks that no reference uses do not count";
    (void)append(modelSpace(), line());
    const KoDbObjectId plainReference = append(modelSpace(), referenceTo(plain));
    const KoDbObjectId holderReference = append(modelSpace(), referenceTo(holder));
    ASSERT_EQ(hasModelSpaceAnnotativeEntities(&database, has), Tarn::eOk);
    EXPECT_FALSE(has);
    const KoDbObjectId noteReference = append(modelSpace(), referenceTo(note));
    const KoDbObjectId secondHolder = append(modelSpace(), referenceTo(holder));
    ASSERT_EQ(hasModelSpaceAnnotativeEntities(&database, has), Tarn::eOk);
    EXPECT_TRUE(has);
    EXPECT_TRUE(kodbHasAnnotativeEntities(&database));
    EXPECT_FALSE(kodbHasAnnotativeEntities(nullptr));

    Regens regens;
    host.setInternalServices(&regens);
    ASSERT_EQ(kodbQueueAnnotationEntitiesForRegen(&database), Tarn::eOk);
    host.setInternalServices(nullptr);
    EXPECT_EQ(regens.queued, (std::vector<KoDbObjectId>{holderReference, noteReference, secondHolder}));
    EXPECT_EQ(std::count(regens.queued.begin(), regens.queued.end(), plainReference), 0);

    EXPECT_EQ(kodbQueueAnnotationEntitiesForRegen(nullptr), Tarn::eNullObjectPointer);
    EXPECT_EQ(hasModelSpaceAnnotativeEntities(nullptr, has), Tarn::eNullObjectPointer);
}

TEST_F(AnnotationRegen, AnnotativeEntitiesAreGatheredOncePerBlock)
{
    const KoDbObjectId note = addBlock(u"NOTE", true);
    (void)append(note, line());
    const KoDbObjectId holder = addBlock(u"HOLDER", false);
    const KoDbObjectId inner = append(holder, referenceTo(note));
    const KoDbObjectId innerSecond = append(holder, referenceTo(note));
    (void)append(modelSpace(), referenceTo(holder));
    const KoDbObjectId outer = append(modelSpace(), referenceTo(note));
    (void)append(modelSpace(), referenceTo(holder));
    KoArray<KoDbObjectId> all;
    ASSERT_EQ(kodbGetAnnotativeEntities(&database, all), Tarn::eOk);
    std::vector<KoDbObjectId> found(all.asArrayPtr(), all.asArrayPtr() + all.length());
    EXPECT_EQ(found, (std::vector<KoDbObjectId>{inner, innerSecond, outer}));
    // With stop-at-first each block's walk ends at its first hit; the walks above it go on.
    KoArray<KoDbObjectId> first;
    ASSERT_EQ(kodbGetAnnotativeEntities(&database, first, true), Tarn::eOk);
    found.assign(first.asArrayPtr(), first.asArrayPtr() + first.length());
    EXPECT_EQ(found, (std::vector<KoDbObjectId>{inner, outer}));
    EXPECT_EQ(kodbGetAnnotativeEntities(nullptr, first), Tarn::eNullObjectPointer);
}

TEST_F(AnnotationRegen, ABlockThatHoldsItselfEndsTheSearch)
{
    const KoDbObjectId loop = addBlock(u"LOOP", false);
    (void)append(loop, line());
    (void)append(loop, referenceTo(loop));
    KoDbBlockReference reference(KoGePoint3d(0, 0, 0), loop);
    bool has = true;
    EXPECT_EQ(kodb::hasAnnotativeContent(&reference, has), Tarn::eOk);
    EXPECT_FALSE(has);
    EXPECT_EQ(kodb::hasAnnotativeContent(nullptr, has), Tarn::eInvalidInput);
}

} // namespace
