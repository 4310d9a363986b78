// A map that goes while its clone runs, begun and never ended nor aborted: the clone is taken back and the drawings
// are as before it, whichever of the map and the drawings goes first.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_event.h>

#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kodb::test::appendToBlock;
using kodb::test::entityCount;

KoDbObjectId modelSpace(KoDbDatabase& database)
{
    return KoDbImpDatabase::of(&database)->modelSpaceId();
}

KoDbObjectId addLine(KoDbDatabase& database)
{
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(&database);
    return appendToBlock(modelSpace(database), line);
}

// Begins a clone of the line into the destination's model space and leaves it for its end, which never comes.
void beginAndLeave(KoDbDatabase& source, KoDbObjectId line, KoDbDatabase& destination, KoDbIdMapping& map)
{
    KoArray<KoDbObjectId> ids;
    ids.append(line);
    ASSERT_EQ(source.wblockCloneObjects(ids, modelSpace(destination), map, KoDb::kDupIgnore, true), Tarn::eOk);
    ASSERT_TRUE(KoDbImpDatabase::of(&destination)->receivesClone());
}

// Whether a drawing is marked by no clone: its notifications flow and nothing waits for a clone's end.
void expectFree(KoDbDatabase& database)
{
    const KoDbImpDatabase& imp = *KoDbImpDatabase::of(&database);
    EXPECT_FALSE(imp.inDeepClone());
    EXPECT_FALSE(imp.notificationsDisabled());
    EXPECT_FALSE(imp.receivesClone());
}

// A field added to the drawing finds the drawing's list of fields made for it, as it does outside a clone.
bool aFieldMakesItsList(KoDbDatabase& database)
{
    // Not straight under the drawing's dictionary, which the list joins when the field closes.
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* holder = new KoDbDictionary;
    KoDbObjectId holderId;
    EXPECT_EQ(KoDbDictionary::cast(object)->setAt(u"Holder", holder, holderId), Tarn::eOk);
    EXPECT_EQ(holder->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbObject(object, holderId, KoDb::kForWrite), Tarn::eOk);
    auto* field = new KoDbField;
    EXPECT_EQ(field->setFieldCode(u"plain"), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbDictionary::cast(object)->setAt(u"F", field, id), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    KoDbFieldList* list = nullptr;
    if (kodbGetFieldList(&database, list, KoDb::kForRead, false) != Tarn::eOk)
        return false;
    const bool listed = list->contains(id);
    EXPECT_EQ(list->close(), Tarn::eOk);
    return listed;
}

// Hears the changes of one object.
struct ChangeHearer : KoDbObjectReactor
{
    void modified(const KoDbObject*) override { ++changes; }
    int changes = 0;
};

// A reactor hears of a change of the line, as it does outside a clone.
bool aChangeIsHeard(KoDbObjectId line)
{
    ChangeHearer hearer;
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
    object->addReactor(&hearer);
    EXPECT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(2, 0, 0)), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForRead), Tarn::eOk);
    object->removeReactor(&hearer);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return hearer.changes == 1;
}

struct AbortCounter : KoRxEventReactor
{
    void abortDeepClone(KoDbIdMapping&) override { ++aborts; }
    int aborts = 0;
};

class AbandonedCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        line = addLine(source);
        KoDbEventImp::koDbEventObj()->addReactor(&counter);
    }
    void TearDown() override { KoDbEventImp::koDbEventObj()->removeReactor(&counter); }

    kodb::test::TestHost host;
    AbortCounter counter;
    KoDbDatabase source{true, true};
    KoDbObjectId line;
};

TEST_F(AbandonedCloneTest, AMapThatGoesFirstTakesItsCloneBack)
{
    KoDbDatabase destination(true, true);
    {
        KoDbIdMapping map;
        beginAndLeave(source, line, destination, map);
        ASSERT_EQ(entityCount(modelSpace(destination)), 1);
    }
    EXPECT_EQ(counter.aborts, 1);
    EXPECT_EQ(entityCount(modelSpace(destination)), 0) << "the copy that was never translated goes";
    expectFree(source);
    expectFree(destination);
    EXPECT_TRUE(aFieldMakesItsList(destination));
    EXPECT_TRUE(aChangeIsHeard(line));
    // The destination takes a clone again, and the clone ends as any other.
    KoArray<KoDbObjectId> ids;
    ids.append(line);
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(ids, modelSpace(destination), map, KoDb::kDupIgnore), Tarn::eOk);
    EXPECT_EQ(entityCount(modelSpace(destination)), 1);
    expectFree(destination);
}

TEST_F(AbandonedCloneTest, ADrawingThatGoesFirstIsLeftAloneByTheMap)
{
    // The destination goes, and the map lets go of the source only.
    {
        KoDbIdMapping map;
        auto destination = std::make_unique<KoDbDatabase>(true, true);
        beginAndLeave(source, line, *destination, map);
        destination.reset();
    }
    EXPECT_EQ(counter.aborts, 0) << "nothing is left to take back";
    expectFree(source);
    EXPECT_TRUE(aChangeIsHeard(line));

    // The source goes, and the map takes the clone back from the destination.
    KoDbDatabase destination(true, true);
    {
        KoDbIdMapping map;
        auto from = std::make_unique<KoDbDatabase>(true, true);
        beginAndLeave(*from, addLine(*from), destination, map);
        from.reset();
    }
    EXPECT_EQ(counter.aborts, 1);
    EXPECT_EQ(entityCount(modelSpace(destination)), 0);
    expectFree(destination);
    EXPECT_TRUE(aFieldMakesItsList(destination));
}

// An object of the source that hears of the changes of the objects it reacts to.
struct SourceListener : KoDbObject
{
    void openedForModify(const KoDbObject*) override { ++heard; }
    void erased(const KoDbObject*, bool) override { ++heard; }
    int heard = 0;
};

// Gives the line an extension dictionary, whose owner reacts to it, and an object of its drawing as a reactor.
KoDbObjectId addReactorsTo(KoDbDatabase& database, KoDbObjectId line)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* listener = new SourceListener;
    KoDbObjectId listenerId;
    EXPECT_EQ(KoDbDictionary::cast(object)->setAt(u"Listener", listener, listenerId), Tarn::eOk);
    EXPECT_EQ(listener->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->createExtensionDictionary(), Tarn::eOk);
    object->addPersistentReactor(listenerId);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return listenerId;
}

// A copy taken back before its translation still names its source's objects as its reactors: they hear nothing
// of its erasure, and a source that went first is not reached through them.
TEST_F(AbandonedCloneTest, TheSourcesReactorsHearNothingOfACopyTakenBack)
{
    KoDbDatabase destination(true, true);
    const KoDbObjectId listenerId = addReactorsTo(source, line);
    {
        KoDbIdMapping map;
        beginAndLeave(source, line, destination, map);
    }
    EXPECT_EQ(entityCount(modelSpace(destination)), 0);
    KoDbObject* listener = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(listener, listenerId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(static_cast<SourceListener*>(listener)->heard, 0);
    EXPECT_EQ(listener->close(), Tarn::eOk);
    EXPECT_TRUE(aChangeIsHeard(line));

    {
        KoDbIdMapping map;
        auto from = std::make_unique<KoDbDatabase>(true, true);
        const KoDbObjectId doomed = addLine(*from);
        (void)addReactorsTo(*from, doomed);
        beginAndLeave(*from, doomed, destination, map);
        from.reset();
    }
    EXPECT_EQ(entityCount(modelSpace(destination)), 0);
    expectFree(destination);
}

} // namespace
