// Where a block's indexes and a reference's filters are kept.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

// Checks through KoDbIndexFilterManager where filters on a block reference and indexes on a block
// record end up: in a dictionary inside the owner's extension dictionary. Each test adds objects
// through the manager, then opens that inner dictionary directly and compares its keys, ids and
// ownership flag with what the manager reports. The helper here finds the inner dictionary by key;
// it returns a null id when the extension dictionary can't be opened, so the caller's next open is
// what fails. Whatever a test opens it closes again, inner objects before the block that holds
// them.
KoDbObjectId subDictionary(const KoDbObject* owner, const char16_t* key)
{
    KoDbObject* extension = nullptr;
    KoDbObjectId id;
    if (kodbOpenKoDbObject(extension, owner->extensionDictionary(), KoDb::kForRead) != Tarn::eOk)
        return id;
    (void)KoDbDictionary::cast(extension)->getAt(key, id);
    (void)extension->close();
    return id;
}

// The clip stands under "SPATIAL", others under anonymous keys; a second filter of a class replaces the first.
TEST(IndexKeys, FiltersStandUnderTheirKeysAndReplaceTheirOwnClass)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), database.imp()->paperSpaceId());
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, reference), Tarn::eOk);
    auto* first = new KoDbSpatialFilter;
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, first), Tarn::eOk);
    // The id is kept because the second spatial filter will erase this object; the id is then the
    // way to reach it and check the erased flag.
    const KoDbObjectId firstId = first->objectId();
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, new KoDbLayerFilter), Tarn::eOk);
    auto* second = new KoDbSpatialFilter;
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, second), Tarn::eOk);
    const KoDbObjectId secondId = second->objectId();
    // Three filters were added, but the two spatial ones share a class, so one spatial and one
    // layer filter remain.
    EXPECT_EQ(KoDbIndexFilterManager::numFilters(reference), 2);

    KoDbObject* filters = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(filters, subDictionary(reference, u"TARN_FILTER"), KoDb::kForWrite), Tarn::eOk);
    auto* dictionary = KoDbDictionary::cast(filters);
    EXPECT_TRUE(dictionary->isTreatElementsAsHard());
    KoDbObjectId spatial;
    ASSERT_EQ(dictionary->getAt(u"SPATIAL", spatial), Tarn::eOk);
    EXPECT_EQ(spatial, secondId);
    KoDbObject* gone = nullptr;
    // The last argument lets an erased object be opened; the replaced filter is erased, not gone
    // from the database.
    ASSERT_EQ(kodbOpenKoDbObject(gone, firstId, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_TRUE(gone->isErased());
    ASSERT_EQ(gone->close(), Tarn::eOk);
    int anonymous = 0;
    KoDbDictionaryIterator* walk = dictionary->newIterator();
    // Skipping the spatial filter's id leaves the layer filter as the one entry that can be
    // counted, and its key must begin with an asterisk.
    for (; !walk->done(); walk->next())
        if (walk->objectId() != secondId && walk->name()[0] == u'*')
            ++anonymous;
    delete walk;
    EXPECT_EQ(anonymous, 1);

    // Drawings of our earlier releases keyed a filter by its class name; it is found all the same.
    KoDbObjectId moved;
    // Removing the entry hands back the id and leaves the filter itself in the database, so the
    // same object can be put back under another key.
    ASSERT_EQ(dictionary->remove(u"SPATIAL", moved), Tarn::eOk);
    KoDbObject* clip = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(clip, moved, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dictionary->setAt(u"KoDbSpatialFilter", clip, moved), Tarn::eOk);
    ASSERT_EQ(clip->close(), Tarn::eOk);
    ASSERT_EQ(filters->close(), Tarn::eOk);
    KoDbFilter* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForRead, found),
              Tarn::eOk);
    EXPECT_EQ(found->objectId(), secondId);
    ASSERT_EQ(found->close(), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
}

// A block's spatial index is one of the "any other" entries: an anonymous key in a dictionary made on demand.
TEST(IndexKeys, AnIndexMakesTheIndexDictionary)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* record = KoDbBlockTableRecord::cast(space);
    // This one can live on the stack because the call is refused for its null record and the
    // database never takes it over.
    KoDbSpatialIndex refused;
    EXPECT_EQ(KoDbIndexFilterManager::addIndex(nullptr, &refused), Tarn::eInvalidInput);
    ASSERT_EQ(KoDbIndexFilterManager::addIndex(record, new KoDbSpatialIndex), Tarn::eOk);
    ASSERT_EQ(KoDbIndexFilterManager::addIndex(record, new KoDbSpatialIndex), Tarn::eOk);
    // The second index of the same class took the first one's place, so two additions count as
    // one.
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(record), 1);
    KoDbObject* indexes = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(indexes, subDictionary(record, u"TARN_INDEX"), KoDb::kForRead), Tarn::eOk);
    KoDbDictionaryIterator* walk = KoDbDictionary::cast(indexes)->newIterator();
    ASSERT_FALSE(walk->done());
    EXPECT_EQ(walk->name()[0], u'*');
    delete walk;
    // Unlike the filter dictionary above, this one does not own its entries as hard.
    EXPECT_FALSE(KoDbDictionary::cast(indexes)->isTreatElementsAsHard());
    const KoDbObjectId indexesId = indexes->objectId();
    ASSERT_EQ(indexes->close(), Tarn::eOk);

    // By position; an entry that lost its owner gets the dictionary back as its owner.
    KoDbIndex* index = nullptr;
    // With one index, position 0 is the only good one: -1 is invalid input, while 1 is merely past
    // the end and gives key not found.
    EXPECT_EQ(KoDbIndexFilterManager::getIndex(record, -1, KoDb::kForRead, index), Tarn::eInvalidInput);
    EXPECT_EQ(KoDbIndexFilterManager::getIndex(record, 1, KoDb::kForRead, index), Tarn::eKeyNotFound);
    ASSERT_EQ(KoDbIndexFilterManager::getIndex(record, 0, KoDb::kForWrite, index), Tarn::eOk);
    // Clearing the owner breaks the link on purpose; the next getIndex must repair it.
    ASSERT_EQ(index->setOwnerId(KoDbObjectId::kNull), Tarn::eOk);
    ASSERT_EQ(index->close(), Tarn::eOk);
    ASSERT_EQ(KoDbIndexFilterManager::getIndex(record, 0, KoDb::kForRead, index), Tarn::eOk);
    EXPECT_EQ(index->ownerId(), indexesId);
    // The owner was put back although the index was asked for reading, and the caller still gets
    // it without write access.
    EXPECT_FALSE(index->isWriteEnabled());
    ASSERT_EQ(index->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
}

} // namespace
