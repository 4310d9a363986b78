// A plot style name that a clone between drawings copies: by name into the destination's own dictionary of plot
// style names, or as a plain object where the clone copies objects as they stand.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include "database/core/database_imp.h"
#include "operations/cloning/id_mapping_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using kodb::test::appendToBlock;

KoDbObjectId addPlotStyle(KoDbDatabase& database, const char16_t* name)
{
    KoDbDictionaryWithDefault* dictionary = nullptr;
    EXPECT_EQ(database.getPlotStyleNameDictionary(dictionary, KoDb::kForWrite), Tarn::eOk);
    auto* style = new KoDbPlaceHolder;
    KoDbObjectId id;
    EXPECT_EQ(dictionary->setAt(name, style, id), Tarn::eOk);
    EXPECT_EQ(style->close(), Tarn::eOk);
    EXPECT_EQ(dictionary->close(), Tarn::eOk);
    return id;
}

// The entries of a database's plot-style-name dictionary by name.
std::map<std::u16string, KoDbObjectId> plotStyles(KoDbDatabase& database)
{
    std::map<std::u16string, KoDbObjectId> entries;
    KoDbDictionaryWithDefault* dictionary = nullptr;
    EXPECT_EQ(database.getPlotStyleNameDictionary(dictionary, KoDb::kForRead), Tarn::eOk);
    if (!dictionary)
        return entries;
    KoDbDictionaryIterator* iterator = dictionary->newIterator();
    for (; !iterator->done(); iterator->next())
        entries.emplace(iterator->name(), iterator->objectId());
    delete iterator;
    EXPECT_EQ(dictionary->close(), Tarn::eOk);
    return entries;
}

KoDbObjectId addLineWithStyle(KoDbDatabase& database, KoDbObjectId style)
{
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(&database);
    const KoDbObjectId id = appendToBlock(KoDbImpDatabase::of(&database)->modelSpaceId(), line);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(KoDbEntity::cast(object)->setPlotStyleName(KoDb::kPlotStyleNameById, style), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

KoDbObjectId styleOf(KoDbObjectId entity)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, entity, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId style;
    EXPECT_EQ(KoDbEntity::cast(object)->getPlotStyleNameId(style), KoDb::kPlotStyleNameById);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return style;
}

KoDbObjectId ownerOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId owner = object ? object->ownerId() : KoDbObjectId();
    if (object) {
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    return owner;
}

KoDbIdPair pairOf(const KoDbIdMapping& map, KoDbObjectId key)
{
    KoDbIdPair pair(key, KoDbObjectId(), false, false, false);
    EXPECT_TRUE(map.compute(pair));
    return pair;
}

class PlotStyleCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (KoDbDatabase* database : {&source, &target})
            ASSERT_EQ(kodbSetPlotStyleMode(database, false), Tarn::eOk);
        heavy = addPlotStyle(source, u"Heavy");
        light = addPlotStyle(source, u"Light");
        targetLight = addPlotStyle(target, u"Light");
    }

    kodb::test::TestHost host;
    KoDbDatabase source{true, true};
    KoDbDatabase target{true, true};
    KoDbObjectId heavy, light, targetLight;
};

// Whether the style names come with entities that use them (and so are cloned into the destination database) or
// are listed themselves under the destination's dictionary, a name the destination lacks is copied into its own
// dictionary under that name, and a name it has stands for the source's, which makes no object.
TEST_F(PlotStyleCloneTest, AWblockOfObjectsFilesNewNamesInTheDestinationsDictionaryAndMapsKnownOnes)
{
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "the names listed" : "the names brought by entities");
        KoDbDatabase destination(true, true);
        ASSERT_EQ(kodbSetPlotStyleMode(&destination, false), Tarn::eOk);
        const KoDbObjectId known = addPlotStyle(destination, u"Light");
        const std::map<std::u16string, KoDbObjectId> before = plotStyles(destination);

        KoArray<KoDbObjectId> ids;
        KoDbObjectId owner = KoDbImpDatabase::of(&destination)->modelSpaceId();
        if (listed) {
            ids.append(heavy);
            ids.append(light);
            owner = destination.plotStyleNameDictionaryId();
        } else {
            ids.append(addLineWithStyle(source, heavy));
            ids.append(addLineWithStyle(source, light));
            ids.append(addLineWithStyle(source, heavy));
        }
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, owner, map, KoDb::kDupIgnore), Tarn::eOk);

        const std::map<std::u16string, KoDbObjectId> after = plotStyles(destination);
        EXPECT_EQ(after.size(), before.size() + 1) << "only the new name makes an entry";
        ASSERT_EQ(after.count(u"Heavy"), 1u);
        const KoDbObjectId copied = after.at(u"Heavy");
        EXPECT_EQ(copied.database(), &destination);
        EXPECT_EQ(ownerOf(copied), destination.plotStyleNameDictionaryId());
        EXPECT_EQ(after.at(u"Light"), known);

        const KoDbIdPair heavyPair = pairOf(map, heavy);
        EXPECT_EQ(heavyPair.value(), copied);
        EXPECT_TRUE(heavyPair.isCloned());
        const KoDbIdPair lightPair = pairOf(map, light);
        EXPECT_EQ(lightPair.value(), known);
        EXPECT_FALSE(lightPair.isCloned());
        EXPECT_EQ(pairOf(map, source.plotStyleNameDictionaryId()).value(), destination.plotStyleNameDictionaryId());

        if (!listed) {
            EXPECT_EQ(styleOf(pairOf(map, ids[0]).value()), copied);
            EXPECT_EQ(styleOf(pairOf(map, ids[1]).value()), known);
            EXPECT_EQ(styleOf(pairOf(map, ids[2]).value()), copied);
        }
        // A second clone of the same names makes nothing more.
        KoDbIdMapping again;
        ASSERT_EQ(source.wblockCloneObjects(ids, owner, again, KoDb::kDupIgnore), Tarn::eOk);
        EXPECT_EQ(plotStyles(destination), after);
        EXPECT_EQ(pairOf(again, heavy).value(), copied);
    }
    EXPECT_EQ(plotStyles(source).size(), 3u) << "the source keeps its names";
}

// Where the clone copies objects as they stand, a plot style name is copied as any object is: a whole drawing
// written out keeps the names that its entities use as its own objects, and a place holder filed elsewhere than
// among the plot style names is copied, not taken for the destination's plot style name of the same name.
TEST_F(PlotStyleCloneTest, OtherClonesCopyAPlaceHolderAsAnyObject)
{
    (void)addLineWithStyle(source, heavy);
    KoDbDatabase* written = nullptr;
    ASSERT_EQ(source.wblock(written), Tarn::eOk);
    ASSERT_NE(written, nullptr);
    const std::map<std::u16string, KoDbObjectId> names = plotStyles(*written);
    ASSERT_EQ(names.count(u"Heavy"), 1u);
    EXPECT_EQ(names.at(u"Heavy").database(), written);
    EXPECT_NE(names.at(u"Heavy"), heavy);
    EXPECT_EQ(ownerOf(names.at(u"Heavy")), written->plotStyleNameDictionaryId());
    delete written;

    // A place holder of another dictionary, listed into the destination's dictionary of plot style names.
    KoDbObjectId elsewhere;
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, source.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* holder = new KoDbPlaceHolder;
        EXPECT_EQ(KoDbDictionary::cast(object)->setAt(u"Marker", holder, elsewhere), Tarn::eOk);
        EXPECT_EQ(holder->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    // The destination's plot style names have that name, which only a copy by name would take for the place holder.
    const KoDbObjectId taken = addPlotStyle(target, u"Marker");
    KoArray<KoDbObjectId> ids;
    ids.append(elsewhere);
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.plotStyleNameDictionaryId(), map, KoDb::kDupIgnore), Tarn::eOk);
    const KoDbIdPair pair = pairOf(map, elsewhere);
    EXPECT_TRUE(pair.isCloned());
    EXPECT_EQ(pair.value().database(), &target);
    EXPECT_NE(pair.value(), taken);
}

// The place holder's own steps, called as a clone calls them: the binds of an external drawing copy no plot style
// name, a name that the destination has makes no copy, and an owner that is neither a database nor a dictionary is
// refused.
TEST_F(PlotStyleCloneTest, TheStepsOfThePlaceHolderByContextAndOwner)
{
    KoDbPlaceHolder* holder = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(holder, heavy, KoDb::kForRead), Tarn::eOk);
    const auto before = plotStyles(target);
    for (const KoDb::DeepCloneType context : {KoDb::kCloneXrefBind, KoDb::kCloneXrefInsert}) {
        KoDbIdMapping map;
        map.imp()->context = context;
        KoDbObject* clone = holder;
        EXPECT_EQ(holder->wblockClone(&target, clone, map, false), Tarn::eOk);
        EXPECT_EQ(clone, nullptr);
        KoDbIdPair pair(heavy, KoDbObjectId(), false, false, false);
        EXPECT_FALSE(map.compute(pair));
    }
    {
        // A name the database has: the source's stands for it, and its dictionary for the source's dictionary.
        KoDbPlaceHolder* known = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(known, light, KoDb::kForRead), Tarn::eOk);
        KoDbIdMapping map;
        map.imp()->context = KoDb::kCloneWblockObjects;
        KoDbObject* clone = known;
        EXPECT_EQ(known->wblockClone(&target, clone, map, false), Tarn::eOk);
        EXPECT_EQ(clone, nullptr);
        EXPECT_EQ(known->close(), Tarn::eOk);
        const KoDbIdPair pair = pairOf(map, light);
        EXPECT_EQ(pair.value(), targetLight);
        EXPECT_FALSE(pair.isCloned());
        const KoDbIdPair names = pairOf(map, source.plotStyleNameDictionaryId());
        EXPECT_EQ(names.value(), target.plotStyleNameDictionaryId());
        EXPECT_FALSE(names.isCloned());
        EXPECT_TRUE(names.isOwnerXlated());
    }
    {
        KoDbIdMapping map;
        map.imp()->context = KoDb::kCloneWblockObjects;
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, KoDbImpDatabase::of(&target)->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        KoDbObject* clone = holder;
        EXPECT_EQ(holder->wblockClone(space, clone, map, false), Tarn::eNullObjectPointer);
        EXPECT_EQ(clone, nullptr);
        EXPECT_EQ(space->close(), Tarn::eOk);
    }
    EXPECT_EQ(holder->close(), Tarn::eOk);
    EXPECT_EQ(plotStyles(target), before);
}

} // namespace
