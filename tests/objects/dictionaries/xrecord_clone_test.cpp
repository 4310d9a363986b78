// The references inside an xrecord's data, reported and carried over to clones.
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/core/database_imp.h"
#include "database/filers/id_ref_queue.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Adds a line from the origin to (length, 0, 0) to model space. appendKoDbEntity leaves the line
// open, so it is closed here by hand, while the space record closes when its pointer goes out of
// scope. EXPECT is used because ASSERT returns from the function and needs one that returns void.
KoDbObjectId addLine(KoDbDatabase& database, double length)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite);
    auto* line = new KoDbLine({0, 0, 0}, {length, 0, 0});
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    return id;
}

// Makes one unlinked node whose name slot holds the id's raw value. The node is a plain value, so
// callers link copies on the stack or in a vector and must not pass them to koutRelRb.
resbuf reference(std::int16_t code, KoDbObjectId id)
{
    resbuf item{};
    item.restype = code;
    item.resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
    return item;
}

/// The (code, id) pairs of the reference items of an xrecord.
std::vector<std::pair<int, KoDbObjectId>> referencesOf(KoDbObjectId xrecordId)
{
    std::vector<std::pair<int, KoDbObjectId>> result;
    KoDbObjectPointer<KoDbXrecord> xrecord(xrecordId, KoDb::kForRead);
    EXPECT_EQ(xrecord.status(), Tarn::eOk);
    // EXPECT notes a failure and goes on, so this return keeps a pointer that opened nothing from
    // being used below.
    if (xrecord.status() != Tarn::eOk)
        return result;
    resbuf* chain = nullptr;
    EXPECT_EQ(xrecord->rbChain(&chain), Tarn::eOk);
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype >= 330 && item->restype < 370) {
            // The id starts null and stays so for a zero name, yet the pair is still added. A null
            // reference thus keeps its place in the result, which lets a test tell it from an item
            // that was dropped.
            KoDbObjectId id;
            if (item->resval.rlname[0] != 0) {
                EXPECT_EQ(kodbGetObjectId(id, item->resval.rlname), Tarn::eOk);
            }
            result.emplace_back(item->restype, id);
        }
    koutRelRb(chain);
    return result;
}

// Gives its tests a source drawing with two lines and an xrecord under LINKS that points hard
// (340) at kept and soft (330) at left. The data keep that order, so index 0 in the tests is the
// hard item and index 1 the soft one.
class XrecordReferences : public testing::Test
{
protected:
    void SetUp() override
    {
        host.setWorkingDatabase(&source);
        kept = addLine(source, 1.0);
        left = addLine(source, 2.0);
        KoDbObjectPointer<KoDbDictionary> named(source.namedObjectsDictionaryId(), KoDb::kForWrite);
        auto* xrecord = new KoDbXrecord;
        ASSERT_EQ(named->setAt(u"LINKS", xrecord, xrecordId), Tarn::eOk);
        resbuf hard = reference(340, kept);
        resbuf soft = reference(330, left);
        hard.rbnext = &soft;
        ASSERT_EQ(xrecord->setFromRbChain(hard), Tarn::eOk);
        ASSERT_EQ(xrecord->close(), Tarn::eOk);
    }
    // The host must let go of source here, as the fixture's members are destroyed after TearDown.
    void TearDown() override { host.setWorkingDatabase(nullptr); }

    // The objects given to the cloning calls. left is kept out, so its soft reference is the one
    // that has no clone to go to.
    KoArray<KoDbObjectId> both() const
    {
        KoArray<KoDbObjectId> ids;
        ids.append(xrecordId);
        ids.append(kept);
        return ids;
    }

    // Looks id up as the key of a pair; compute fills in the value when the map knows the key. An
    // id that was not cloned gives the null id.
    static KoDbObjectId cloneOf(const KoDbIdMapping& map, KoDbObjectId id)
    {
        KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
        return map.compute(pair) ? pair.value() : KoDbObjectId::kNull;
    }

    // Declared ahead of source so that it is built first and destroyed last, with the database
    // living in between.
    kodb::test::TestHost host;
    KoDbDatabase source{true, true};
    KoDbObjectId kept, left, xrecordId;
};

TEST_F(XrecordReferences, AreQueuedByKindLeavingErasedObjectsOut)
{
    {
        KoDbObjectPointer<KoDbXrecord> xrecord(xrecordId, KoDb::kForRead);
        KoDbIdRefQueue queue;
        ASSERT_EQ(xrecord->collectReferences(queue), Tarn::eOk);
        ASSERT_EQ(queue.references().size(), 2u);
        EXPECT_EQ(queue.references()[0].id, kept);
        EXPECT_EQ(queue.references()[0].kind, KoDbReferenceKind::kHardPointer);
        EXPECT_EQ(queue.references()[1].id, left);
        EXPECT_EQ(queue.references()[1].kind, KoDbReferenceKind::kSoftPointer);
    }
    {
        KoDbObjectPointer<KoDbObject> line(left, KoDb::kForWrite);
        ASSERT_EQ(line->erase(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbXrecord> xrecord(xrecordId, KoDb::kForRead);
    // A new queue, so the two entries gathered before the erase do not count. The soft item is
    // still in the data; it is passed over because its object is erased.
    KoDbIdRefQueue queue;
    ASSERT_EQ(xrecord->collectReferences(queue), Tarn::eOk);
    ASSERT_EQ(queue.references().size(), 1u);
    EXPECT_EQ(queue.references()[0].id, kept);
}

TEST_F(XrecordReferences, ACloneNamesTheClonesOfWhatItReferredTo)
{
    KoDbDatabase target{true, true};
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(both(), target.namedObjectsDictionaryId(), map, KoDb::kDupIgnore), Tarn::eOk);
    const KoDbObjectId copy = cloneOf(map, xrecordId);
    ASSERT_FALSE(copy.isNull());
    ASSERT_EQ(copy.database(), &target);
    const auto references = referencesOf(copy);
    ASSERT_EQ(references.size(), 2u);
    // Both sides would also match as null ids if kept had no clone; the database check on the next
    // line rules that out.
    EXPECT_EQ(references[0].second, cloneOf(map, kept));
    EXPECT_EQ(references[0].second.database(), &target);
    EXPECT_TRUE(references[1].second.isNull()) << "an object left behind is not named";
}

TEST_F(XrecordReferences, ACloneOfAnXrecordThatDoesNotTranslateKeepsItsReferences)
{
    {
        KoDbObjectPointer<KoDbXrecord> xrecord(xrecordId, KoDb::kForWrite);
        // Needs the xrecord open for writing. With translation off, the copy made below names kept
        // itself although kept has a clone in the map.
        xrecord->setXlateReferences(false);
    }
    KoDbIdMapping map;
    ASSERT_EQ(source.deepCloneObjects(both(), source.namedObjectsDictionaryId(), map), Tarn::eOk);
    const auto references = referencesOf(cloneOf(map, xrecordId));
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0].second, kept);
    EXPECT_EQ(references[1].second, left);
}

// While the drawing gathers what it refers to, a new or changed xrecord marks the blocks its hard references name.
TEST(XrecordReferenced, HardReferencesToBlocksAreMarkedWhileTheDrawingTracksThem)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId blocks[4];
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
        for (KoDbObjectId& block : blocks) {
            auto* record = new KoDbBlockTableRecord;
            ASSERT_EQ(record->setName(u"*U"), Tarn::eOk);
            ASSERT_EQ(table->add(block, record), Tarn::eOk);
            ASSERT_EQ(record->close(), Tarn::eOk);
        }
    }
    const KoDbObjectId layer = database.layerZero();
    auto marked = [](KoDbObjectId id) { return id.stub()->hasFlag(KoDbStub::kReferenced); };
    auto newXrecord = [&](const char16_t* key, std::vector<resbuf> items) {
        // items is the lambda's own copy, so the links between its elements stay good until the
        // chain has been read. The last element gets no link, so its null rbnext ends the chain;
        // front() below needs at least one item.
        for (std::size_t i = 0; i + 1 < items.size(); ++i)
            items[i].rbnext = &items[i + 1];
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        auto* xrecord = new KoDbXrecord;
        KoDbObjectId id;
        EXPECT_EQ(named->setAt(key, xrecord, id), Tarn::eOk);
        EXPECT_EQ(xrecord->setFromRbChain(items.front()), Tarn::eOk);
        EXPECT_EQ(xrecord->close(), Tarn::eOk);
        return id;
    };

    // Not tracking: nothing is marked, and kodbSetReferenced itself marks nothing.
    const KoDbObjectId early = newXrecord(u"EARLY", {reference(340, blocks[3])});
    EXPECT_EQ(kodbSetReferenced(blocks[3]), Tarn::eOk);
    EXPECT_FALSE(marked(blocks[3]));
    EXPECT_EQ(kodbSetReferenced(KoDbObjectId::kNull), Tarn::eNullObjectId);

    // Turned on after EARLY was filled, so blocks[3] shows that tracking does not reach back to
    // xrecords written before it.
    KoDbImpDatabase::of(&database)->setTracksReferencedObjects(true);
    (void)newXrecord(u"LINKS", {reference(340, blocks[0]), reference(360, blocks[1]), reference(330, blocks[2]),
                                reference(340, layer)});
    EXPECT_TRUE(marked(blocks[0]));
    EXPECT_TRUE(marked(blocks[1]));
    EXPECT_FALSE(marked(blocks[2])); // a soft reference
    EXPECT_FALSE(marked(layer));     // not a block
    // An xrecord that was only read changes nothing.
    {
        KoDbObjectPointer<KoDbXrecord> unchanged(early, KoDb::kForRead);
        ASSERT_EQ(unchanged.status(), Tarn::eOk);
    }
    EXPECT_FALSE(marked(blocks[3]));
    KoDbImpDatabase::of(&database)->setTracksReferencedObjects(false);
}

} // namespace

// The geographic data of a drawing are found under their key in model space's extension dictionary.
TEST(GeographicData, AreFoundInModelSpacesExtensionDictionary)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId id;
    EXPECT_EQ(kodbGetGeoDataObjId(nullptr, id), Tarn::eNoDatabase);
    EXPECT_NE(kodbGetGeoDataObjId(&database, id), Tarn::eOk) << "model space has no extension dictionary yet";
    EXPECT_TRUE(id.isNull());

    const KoDbObjectId spaceId = KoDbImpDatabase::of(&database)->modelSpaceId();
    KoDbObjectId dictionaryId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(spaceId, KoDb::kForWrite);
        ASSERT_EQ(space->createExtensionDictionary(), Tarn::eOk);
        dictionaryId = space->extensionDictionary();
    }
    EXPECT_EQ(kodbGetGeoDataObjId(&database, id), Tarn::eKeyNotFound);
    KoDbObjectId data;
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
        auto* record = new KoDbXrecord;
        ASSERT_EQ(dictionary->setAt(u"TARN_GEOGRAPHICDATA", record, data), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    // A plain xrecord under the key is enough: the function hands out the id found there without
    // asking for a certain class.
    EXPECT_EQ(kodbGetGeoDataObjId(&database, id), Tarn::eOk);
    EXPECT_EQ(id, data);
}
