#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_guards.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class Plain : public KoDbObject
{
public:
    void setValue(int value)
    {
        assertWriteEnabled();
        mValue = value;
    }
    int value() const { return mValue; }

private:
    int mValue = 0;
};

class Shape : public KoDbEntity
{};

/// Writes down what it hears.
class Recorder : public KoDbObjectReactor
{
public:
    void openedForModify(const KoDbObject*) override { events.push_back("openedForModify"); }
    void modified(const KoDbObject*) override { events.push_back("modified"); }
    void erased(const KoDbObject*, bool erasing) override { events.push_back(erasing ? "erased" : "unerased"); }
    void objectClosed(KoDbObjectId) override { events.push_back("closed"); }
    std::vector<std::string> events;
};

class OpenClose : public kodb::test::BareDatabaseTest
{
protected:
    KoDbObject* open(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode, openErased), Tarn::eOk);
        return object;
    }
};

} // namespace

TEST_F(OpenClose, ANewObjectIsOpenForWriteAndBelongsToNoDatabase)
{
    Plain object;
    EXPECT_TRUE(object.isWriteEnabled());
    EXPECT_TRUE(object.isNewObject());
    EXPECT_TRUE(object.objectId().isNull());
    EXPECT_EQ(object.database(), nullptr);
    object.setValue(3); // changes need no database
    EXPECT_EQ(object.close(), Tarn::eNoDatabase);
}

TEST_F(OpenClose, AddingGivesConsecutiveHandlesAndRefusesEntitiesAndSecondAdds)
{
    auto* first = new Plain;
    KoDbObjectId id;
    const KoDbHandle seed = database.handseed();
    ASSERT_EQ(database.addKoDbObject(id, first), Tarn::eOk);
    EXPECT_EQ(id.handle(), seed);
    EXPECT_EQ(first->database(), &database);
    EXPECT_EQ(database.addKoDbObject(first), Tarn::eAlreadyInDb);
    EXPECT_EQ(first->close(), Tarn::eOk);
    EXPECT_FALSE(first->isNewObject());

    Shape shape;
    EXPECT_EQ(database.addKoDbObject(&shape), Tarn::eWrongObjectType);
    EXPECT_EQ(database.addKoDbObject(nullptr), Tarn::eNullObjectPointer);

    const KoDbObjectId second = add(new Plain);
    EXPECT_EQ(second.handle().value(), seed.value() + 2); // the refused add of the same object consumed a handle
    EXPECT_EQ(database.approxNumObjects(), 2);            // but made no stub
}

TEST_F(OpenClose, ReadersAreCountedUpTo255)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* object = nullptr;
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk) << i;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eAtMaxReaders);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(id.stub()->readerCount(), 255);
    KoDbObject* held = id.stub()->residentObject();
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(held->close(), Tarn::eOk);
    EXPECT_FALSE(held->isReadEnabled());
    EXPECT_EQ(id.stub()->readerCount(), 0);
}

namespace {

/// Refuses reads while asked to, and writes down whether its read hook saw the locked layer let through.
class RefusesReads : public KoDbObject
{
public:
    Tarn::ErrorStatus subOpen(KoDb::OpenMode mode) override
    {
        if (mode != KoDb::kForRead)
            return KoDbObject::subOpen(mode);
        pastLock.push_back(imp()->hasFlag(KoDbImpObject::kLockedLayerOpen));
        return refuse ? Tarn::eNotApplicable : KoDbObject::subOpen(mode);
    }
    bool refuse = false;
    std::vector<bool> pastLock;
};

} // namespace

// A read refused by the object's hook, by its erase or by the count of readers leaves the object open as it was,
// with its readers; the locked layer is let through for the hook of the open that asks for it and for no other.
TEST_F(OpenClose, ARefusedReadLeavesTheObjectAsItWas)
{
    auto* refusing = new RefusesReads;
    const KoDbObjectId id = add(refusing);
    KoDbObject* object = nullptr;
    for (const int held : {0, 1, 254}) {
        for (int reader = 0; reader < held; ++reader)
            ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        refusing->refuse = true;
        object = refusing;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eNotApplicable) << held;
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(id.stub()->readerCount(), held);
        EXPECT_EQ(refusing->isReadEnabled(), held > 0);
        refusing->refuse = false;
        for (int reader = 0; reader < held; ++reader)
            ASSERT_EQ(refusing->close(), Tarn::eOk);
        EXPECT_FALSE(refusing->isReadEnabled());
    }

    refusing->pastLock.clear();
    ASSERT_EQ(id.stub()->openKoDbObject(object, KoDb::kForRead, false, true, false), Tarn::eOk);
    EXPECT_FALSE(refusing->imp()->hasFlag(KoDbImpObject::kLockedLayerOpen));
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(refusing->pastLock, (std::vector<bool>{true, false}));
    ASSERT_EQ(refusing->close(), Tarn::eOk);
    ASSERT_EQ(refusing->close(), Tarn::eOk);

    object = open(id, KoDb::kForWrite);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = refusing;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eWasErased);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(id.stub()->readerCount(), 0);
    EXPECT_FALSE(refusing->isReadEnabled());
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_EQ(id.stub()->readerCount(), 1);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(OpenClose, OpenStatesRefuseEachOtherInTheDocumentedWays)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* reader = open(id, KoDb::kForRead);
    KoDbObject* other = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(other, id, KoDb::kForWrite), Tarn::eWasOpenForRead);
    EXPECT_EQ(other, nullptr);

    (void)open(id, KoDb::kForRead);
    EXPECT_EQ(reader->upgradeOpen(), Tarn::eHadMultipleReaders);
    ASSERT_EQ(reader->close(), Tarn::eOk);
    ASSERT_EQ(reader->upgradeOpen(), Tarn::eOk);
    EXPECT_TRUE(reader->isWriteEnabled());
    EXPECT_EQ(id.stub()->readerCount(), 0);
    EXPECT_EQ(kodbOpenKoDbObject(other, id, KoDb::kForRead), Tarn::eWasOpenForWrite);
    EXPECT_EQ(kodbOpenKoDbObject(other, id, KoDb::kForWrite), Tarn::eWasOpenForWrite);

    // A notify open stacks on the write: the first close ends the notify, the second the write.
    ASSERT_EQ(kodbOpenKoDbObject(other, id, KoDb::kForNotify), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbObject(other, id, KoDb::kForWrite), Tarn::eWasOpenForNotify);
    ASSERT_EQ(reader->close(), Tarn::eOk);
    EXPECT_TRUE(reader->isWriteEnabled());
    ASSERT_EQ(reader->close(), Tarn::eOk);
    EXPECT_FALSE(reader->isReadEnabled());

    EXPECT_EQ(reader->downgradeOpen(), Tarn::eWasNotOpenForWrite);
    bool writable = false;
    (void)open(id, KoDb::kForRead);
    EXPECT_EQ(reader->upgradeFromNotify(writable), Tarn::eNotApplicable);
    ASSERT_EQ(reader->close(), Tarn::eOk);
}

// An object may be read in place, without an open, only while it is closed, past its first close, of the class
// asked for and not erased: anything else is opened as usual.
TEST_F(OpenClose, OnlyAClosedObjectOfTheClassAskedForIsReadInPlace)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* resting = id.stub()->residentObject();
    EXPECT_EQ(kodb::restingObject(id, resting->isA()), resting);
    EXPECT_EQ(kodb::restingObject(id, KoDbEntity::desc()), nullptr);
    EXPECT_EQ(kodb::restingObject(KoDbObjectId(), resting->isA()), nullptr);
    for (const KoDb::OpenMode mode : {KoDb::kForRead, KoDb::kForWrite, KoDb::kForNotify}) {
        KoDbObject* object = open(id, mode);
        EXPECT_EQ(kodb::restingObject(id, resting->isA()), nullptr) << mode;
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(kodb::restingObject(id, resting->isA()), resting);

    auto* fresh = new Plain;
    KoDbObjectId freshId;
    ASSERT_EQ(database.addKoDbObject(freshId, fresh), Tarn::eOk);
    EXPECT_EQ(kodb::restingObject(freshId, fresh->isA()), nullptr); // open since it was made
    ASSERT_EQ(fresh->close(), Tarn::eOk);
    EXPECT_EQ(kodb::restingObject(freshId, fresh->isA()), fresh);
    KoDbObject* doomed = open(freshId, KoDb::kForWrite);
    ASSERT_EQ(doomed->erase(), Tarn::eOk);
    ASSERT_EQ(doomed->close(), Tarn::eOk);
    EXPECT_EQ(kodb::restingObject(freshId, fresh->isA()), nullptr);
}

TEST_F(OpenClose, ErasedObjectsOpenOnlyWhenAskedAndTheToggleCancelsOut)
{
    const KoDbObjectId id = add(new Plain);
    Recorder recorder;
    KoDbObject* object = open(id, KoDb::kForWrite);
    object->addReactor(&recorder);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    EXPECT_EQ(object->erase(), Tarn::eOk); // already erased: nothing more
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(id.isErased());

    KoDbObject* again = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(again, id, KoDb::kForRead), Tarn::eWasErased);
    object = open(id, KoDb::kForWrite, true);
    recorder.events.clear();
    ASSERT_EQ(object->erase(false), Tarn::eOk);
    ASSERT_EQ(object->erase(true), Tarn::eOk);
    EXPECT_FALSE(object->isEraseStatusToggled());
    ASSERT_EQ(object->close(), Tarn::eOk);
    for (const std::string& event : recorder.events)
        EXPECT_NE(event, "erased");
    object = open(id, KoDb::kForRead, true);
    object->removeReactor(&recorder);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(OpenClose, TheFirstChangeOfAnOpenIsReportedOnceAndTheCloseReportsTheRest)
{
    const KoDbObjectId id = add(new Plain);
    Recorder recorder;
    auto* object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    object->addReactor(&recorder);
    object->setValue(1);
    object->setValue(2);
    EXPECT_TRUE(object->isModified());
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"openedForModify", "modified", "closed"}));
    EXPECT_FALSE(object->isModified());

    // A new object reports no opened-for-modify before its first close.
    auto* fresh = new Plain;
    fresh->addReactor(&recorder);
    recorder.events.clear();
    fresh->setValue(5);
    EXPECT_TRUE(recorder.events.empty());
    fresh->removeReactor(&recorder);
    delete fresh;

    object = static_cast<Plain*>(open(id, KoDb::kForRead));
    object->removeReactor(&recorder);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(OpenClose, WritingAnObjectThatIsNotOpenForWriteIsFatal)
{
    const KoDbObjectId id = add(new Plain);
    auto* object = static_cast<Plain*>(open(id, KoDb::kForRead));
    EXPECT_THROW(object->setValue(1), kodb::test::FatalError);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_THROW(object->addReactor(nullptr), kodb::test::FatalError);
}

namespace {

/// Removes itself, and the reactor after it, from the object it hears.
class SelfRemover : public KoDbObjectReactor
{
public:
    void modified(const KoDbObject* object) override
    {
        ++heard;
        object->removeReactor(this);
    }
    int heard = 0;
};

} // namespace

TEST_F(OpenClose, AReactorThatRemovesItselfDoesNotMakeTheOthersMissTheirTurn)
{
    const KoDbObjectId id = add(new Plain);
    SelfRemover first;
    Recorder second;
    auto* object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    object->addReactor(&first);
    object->addReactor(&first);
    object->addReactor(&second);
    EXPECT_EQ(object->reactors()->length(), 2);
    object->setValue(1);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(second.events, (std::vector<std::string>{"openedForModify", "modified", "closed"}));
    object = static_cast<Plain*>(open(id, KoDb::kForRead));
    object->removeReactor(&second);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

namespace {

class Listener : public Plain
{
public:
    void modified(const KoDbObject* object) override { heardFrom.push_back(object->objectId()); }
    std::vector<KoDbObjectId> heardFrom;
};

} // namespace

TEST_F(OpenClose, PersistentReactorsHearThroughTheirOwnOperationsUntilTheyAreGone)
{
    const KoDbObjectId listenerId = add(new Listener);
    const KoDbObjectId id = add(new Plain);
    auto* object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    object->addPersistentReactor(listenerId);
    object->addPersistentReactor(listenerId);
    object->addPersistentReactor(id);             // its own id is ignored
    object->addPersistentReactor(KoDbObjectId()); // so is the null id
    EXPECT_EQ(object->reactors()->length(), 1);
    EXPECT_TRUE(object->hasPersistentReactor(listenerId));
    object->setValue(1);
    ASSERT_EQ(object->close(), Tarn::eOk);
    auto* listener = static_cast<Listener*>(listenerId.stub()->residentObject());
    EXPECT_EQ(listener->heardFrom, std::vector<KoDbObjectId>{id});

    // Erased and deleted for good, the listener leaves the list at the next notification.
    KoDbObject* doomed = open(listenerId, KoDb::kForWrite);
    ASSERT_EQ(doomed->erase(), Tarn::eOk);
    ASSERT_EQ(doomed->close(), Tarn::eOk);
    ASSERT_EQ(kodbDeleteObject(listenerId), Tarn::eOk);
    object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    object->setValue(2);
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = static_cast<Plain*>(open(id, KoDb::kForRead));
    EXPECT_FALSE(object->hasPersistentReactor(listenerId));
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// A long list answers from its index: duplicates stay out, removals are forgotten, and the order of adding holds.
TEST_F(OpenClose, ALongReactorListKeepsItsOrderAndForgetsWhatLeaves)
{
    std::vector<KoDbObjectId> reactors;
    for (int i = 0; i < 40; ++i)
        reactors.push_back(add(new Plain));
    const KoDbObjectId id = add(new Plain);
    auto* object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    Recorder transient;
    object->addReactor(&transient);
    for (const KoDbObjectId reactor : reactors)
        object->addPersistentReactor(reactor);
    for (const KoDbObjectId reactor : reactors)
        object->addPersistentReactor(reactor);
    object->addReactor(&transient);
    ASSERT_EQ(object->reactors()->length(), 41);
    for (int i = 0; i < 40; i += 3)
        ASSERT_EQ(object->removePersistentReactor(reactors[static_cast<std::size_t>(i)]), Tarn::eOk);
    object->addPersistentReactor(reactors[0]);
    ASSERT_EQ(object->close(), Tarn::eOk);

    std::vector<KoDbObjectId> expected;
    for (int i = 1; i < 40; ++i)
        if (i % 3 != 0)
            expected.push_back(reactors[static_cast<std::size_t>(i)]);
    expected.push_back(reactors[0]);
    object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    const KoArray<void*>& entries = *object->reactors();
    ASSERT_EQ(entries.length(), static_cast<int>(expected.size()) + 1);
    EXPECT_EQ(entries[0], &transient);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(kodbPersistentReactorObjectId(entries[static_cast<int>(i) + 1]), expected[i]) << i;
    EXPECT_FALSE(object->hasPersistentReactor(reactors[3]));
    EXPECT_TRUE(object->hasPersistentReactor(reactors[4]));
    object->addPersistentReactor(reactors[3]);
    EXPECT_TRUE(object->hasPersistentReactor(reactors[3]));
    object->removeReactor(&transient);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// A document may keep the ids of persistent reactors that are gone for good; the notification passes them over.
TEST_F(OpenClose, ADocumentMayKeepTheIdsOfReactorsThatAreGone)
{
    KoDbGlobals* globals = KoDbImpDatabase::of(&database)->handleTable().globals();
    ASSERT_NE(globals, nullptr);
    globals->setKeepsErasedReactorIds(true);
    const KoDbObjectId listenerId = add(new Listener);
    const KoDbObjectId id = add(new Plain);
    auto* object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    object->addPersistentReactor(listenerId);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoDbObject* doomed = open(listenerId, KoDb::kForWrite);
    ASSERT_EQ(doomed->erase(), Tarn::eOk);
    ASSERT_EQ(doomed->close(), Tarn::eOk);
    ASSERT_EQ(kodbDeleteObject(listenerId), Tarn::eOk);
    object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    object->setValue(2);
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = static_cast<Plain*>(open(id, KoDb::kForRead));
    EXPECT_TRUE(object->hasPersistentReactor(listenerId));
    ASSERT_EQ(object->close(), Tarn::eOk);
    globals->setKeepsErasedReactorIds(false);
}

// Marking an object modified without changing it: its close reports a change, with no opened-for-modify first.
// The drawing's notifications being suppressed keeps nothing from the object's reactors.
TEST_F(OpenClose, AnObjectMarkedModifiedReportsAChangeAtItsClose)
{
    EXPECT_EQ(setSendModify(static_cast<KoDbObject*>(nullptr)), Tarn::eInvalidInput);
    const KoDbObjectId listenerId = add(new Listener);
    const KoDbObjectId id = add(new Plain);
    Recorder recorder;
    auto* object = open(id, KoDb::kForWrite);
    object->addReactor(&recorder);
    object->addPersistentReactor(listenerId);
    ASSERT_EQ(object->close(), Tarn::eOk);
    auto* listener = static_cast<Listener*>(listenerId.stub()->residentObject());
    listener->heardFrom.clear();
    recorder.events.clear();

    object = open(id, KoDb::kForRead);
    ASSERT_EQ(setSendModify(object), Tarn::eOk);
    EXPECT_TRUE(object->isWriteEnabled());
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"modified", "closed"}));
    EXPECT_EQ(listener->heardFrom, std::vector<KoDbObjectId>{id});

    recorder.events.clear();
    listener->heardFrom.clear();
    KoDbImpDatabase::of(&database)->suppressNotification();
    ASSERT_EQ(setSendModify(id), Tarn::eOk);
    KoDbImpDatabase::of(&database)->reenableNotification();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"modified", "closed"}));
    EXPECT_EQ(listener->heardFrom, std::vector<KoDbObjectId>{id});
    EXPECT_EQ(setSendModify(KoDbObjectId()), Tarn::eNullObjectId);

    object = open(id, KoDb::kForRead);
    object->removeReactor(&recorder);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

namespace {

/// A persistent reactor that writes down what it hears.
class Hearer : public Plain
{
public:
    void openedForModify(const KoDbObject*) override { events.push_back("openedForModify"); }
    void modified(const KoDbObject*) override { events.push_back("modified"); }
    void objectClosed(KoDbObjectId) override { events.push_back("closed"); }
    std::vector<std::string> events;
};

/// Changes the object once more when it hears it close, the first time only.
class ChangesAgain : public Recorder
{
public:
    void objectClosed(KoDbObjectId id) override
    {
        Recorder::objectClosed(id);
        if (std::exchange(done, true))
            return;
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        static_cast<Plain*>(object)->setValue(7);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    bool done = false;
};

} // namespace

// A change of the reactor list alone: the persistent reactors hear nothing of the whole write open, the transient
// ones all of it. What a reactor changes while it hears, and the next open, reach everyone again, and a reactor
// that changes the object as it hears it close leaves the others to hear that close once.
TEST_F(OpenClose, AChangeUnheardByPersistentReactorsReachesTheTransientOnes)
{
    const KoDbObjectId hearerId = add(new Hearer);
    const KoDbObjectId joinerId = add(new Plain);
    const KoDbObjectId id = add(new Plain);
    auto* object = open(id, KoDb::kForWrite);
    object->addPersistentReactor(hearerId);
    ASSERT_EQ(object->close(), Tarn::eOk);
    auto* hearer = static_cast<Hearer*>(hearerId.stub()->residentObject());
    hearer->events.clear();

    // The reactor changes the object at this close, which the persistent one hears as well.
    ChangesAgain recorder;
    object = open(id, KoDb::kForWrite);
    object->addReactor(&recorder);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(hearer->events, (std::vector<std::string>{"closed", "openedForModify", "modified", "closed"}));

    hearer->events.clear();
    recorder.events.clear();
    object = open(id, KoDb::kForWrite);
    {
        const kodb::UnheardByPersistentReactors quiet(*object);
        object->addPersistentReactor(joinerId);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"openedForModify", "modified", "closed"}));
    EXPECT_TRUE(hearer->events.empty());

    // A reactor's own change made while it hears the quiet close.
    recorder.done = false;
    recorder.events.clear();
    object = open(id, KoDb::kForWrite);
    {
        const kodb::UnheardByPersistentReactors quiet(*object);
        (void)object->removePersistentReactor(joinerId);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(hearer->events, (std::vector<std::string>{"openedForModify", "modified", "closed"}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"openedForModify", "modified", "closed", "openedForModify",
                                                         "modified", "closed"}));

    // A quiet scope that ends before the close: the close is heard by all.
    hearer->events.clear();
    object = open(id, KoDb::kForWrite);
    {
        const kodb::UnheardByPersistentReactors quiet(*object);
    }
    static_cast<Plain*>(object)->setValue(9);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(hearer->events, (std::vector<std::string>{"openedForModify", "modified", "closed"}));

    object = open(id, KoDb::kForRead);
    object->removeReactor(&recorder);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// A pass for a change of the reactor list alone goes from one entry that hears it to the next: the transient ones
// and the persistent ones not marked, in list order, however entries come, go and are marked.
TEST_F(OpenClose, AChangeOfTheReactorListAloneFindsTheEntriesThatHearItInOrder)
{
    std::vector<KoDbObjectId> ids;
    for (int at = 0; at < 40; ++at)
        ids.push_back(add(new Plain));
    Recorder transients[4];
    KoDbReactorList list;
    const auto expectWalk = [&list](int step) {
        std::vector<int> expected;
        for (int at = 0; at < list.length(); ++at)
            if (!KoDbReactorList::isPersistent(list.at(at)) || !list.unheardOfListChangesAt(at))
                expected.push_back(at);
        std::vector<int> walked;
        for (int at = list.nextHearingListChangesFrom(0); at < list.length();
             at = list.nextHearingListChangesFrom(at + 1))
            walked.push_back(at);
        EXPECT_EQ(walked, expected) << "step " << step;
    };
    std::uint32_t dice = 12345;
    const auto roll = [&dice](int below) {
        dice = dice * 1103515245u + 12345u;
        return static_cast<int>((dice >> 16) % static_cast<std::uint32_t>(below));
    };
    for (int step = 0; step < 400; ++step) {
        const int what = roll(10);
        if (what < 4 || list.length() == 0) {
            void* entry = roll(8) == 0 ? static_cast<void*>(&transients[roll(4)])
                                       : KoDbReactorList::persistentEntry(ids[static_cast<std::size_t>(roll(40))]);
            (void)list.add(entry);
        } else if (what < 7) {
            list.markUnheardOfListChangesAt(roll(list.length()));
        } else if (what < 9) {
            (void)list.remove(list.at(roll(list.length())));
        } else if (roll(20) == 0) {
            list.removePersistent();
        }
        expectWalk(step);
    }
}

// While a read places the objects of a file, a change of the reactor list alone passes over the reactors the read
// has not reached yet; one that the read places is told again from then on, and once the read ends, one it never
// placed is found gone and leaves the list.
TEST_F(OpenClose, AReactorThatAReadHasNotReachedYetIsToldOnceItIsPlaced)
{
    KoDbImpDatabase& drawing = *KoDbImpDatabase::of(&database);
    const KoDbObjectId earlyId = add(new Hearer);
    const KoDbObjectId id = add(new Plain);
    std::vector<KoDbHandle> handles;
    drawing.setReadsObjectsIn(true);
    auto* object = static_cast<Plain*>(open(id, KoDb::kForWrite));
    object->addPersistentReactor(earlyId);
    for (std::uint64_t at = 0; at < 3; ++at) {
        handles.emplace_back(database.handseed().value() + 100 + at);
        KoDbObjectId awaited;
        ASSERT_EQ(database.getKoDbObjectId(awaited, true, handles.back()), Tarn::eOk);
        // As a file's reader lists it: the list takes an id whose object is still to come.
        (void)object->imp()->madeReactorList().add(KoDbReactorList::persistentEntry(awaited));
    }
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(object->reactors()->length(), 4);
    auto* early = static_cast<Hearer*>(earlyId.stub()->residentObject());

    // A change of the list alone, with a change of the object so that the change itself is heard too.
    const auto changeAlone = [&](int value) {
        auto* changed = static_cast<Plain*>(open(id, KoDb::kForWrite));
        const kodb::ChangeOfReactorsAlone alone(*changed);
        changed->setValue(value);
        EXPECT_EQ(changed->close(), Tarn::eOk);
    };
    changeAlone(1);
    changeAlone(2);
    auto* late = new Hearer;
    KoDbObjectId lateId;
    ASSERT_EQ(drawing.addKoDbObjectAtKoDbHandle(&lateId, late, handles[1], false), Tarn::eOk);
    ASSERT_EQ(late->close(), Tarn::eOk);
    early->events.clear();
    changeAlone(3);
    EXPECT_FALSE(early->events.empty());
    EXPECT_EQ(late->events, early->events);
    drawing.setReadsObjectsIn(false);
    kodb::endPlacingObjects(drawing);

    early->events.clear();
    late->events.clear();
    changeAlone(4);
    EXPECT_EQ(late->events, early->events);
    object = static_cast<Plain*>(open(id, KoDb::kForRead));
    ASSERT_EQ(object->reactors()->length(), 2);
    EXPECT_EQ(kodbPersistentReactorObjectId(object->reactors()->at(0)), earlyId);
    EXPECT_EQ(kodbPersistentReactorObjectId(object->reactors()->at(1)), lateId);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// Entries put aside in passes, many from the front as a read's first pass does or a few, and told again in any
// order, leave the walk that a change of the list alone takes over exactly the entries not marked.
TEST_F(OpenClose, EntriesPutAsideAndToldAgainLeaveTheWalkOverTheEntriesNotMarked)
{
    std::vector<KoDbObjectId> ids;
    for (int at = 0; at < 400; ++at)
        ids.push_back(add(new Plain));
    KoDbReactorList list;
    for (const KoDbObjectId id : ids)
        (void)list.add(KoDbReactorList::persistentEntry(id));
    std::uint32_t dice = 777;
    const auto roll = [&dice](int below) {
        dice = dice * 1103515245u + 12345u;
        return static_cast<int>((dice >> 16) % static_cast<std::uint32_t>(below));
    };
    for (int step = 0; step < 300; ++step) {
        const int what = roll(10);
        if (what < 2) {
            list.beginPass();
            for (int at = roll(list.length() + 1); at < list.length(); at += 1 + roll(3))
                list.markUnplacedAt(at);
            list.endPass();
        } else if (what < 6 && list.length() > 0) {
            list.restorePlacedAt(roll(list.length()));
        } else if (what < 8 && list.length() > 0) {
            list.markUnheardOfListChangesAt(roll(list.length()));
        } else if (what < 9 && list.length() > 0) {
            (void)list.remove(list.at(roll(list.length())));
        } else {
            (void)list.add(KoDbReactorList::persistentEntry(ids[static_cast<std::size_t>(roll(400))]));
        }
        std::vector<int> expected;
        int hearing = 0;
        for (int at = 0; at < list.length(); ++at)
            if (!list.unheardOfListChangesAt(at)) {
                expected.push_back(at);
                ++hearing;
            }
        std::vector<int> walked;
        for (int at = list.nextHearingListChangesFrom(0); at < list.length();
             at = list.nextHearingListChangesFrom(at + 1))
            walked.push_back(at);
        ASSERT_EQ(walked, expected) << "step " << step;
        ASSERT_EQ(list.hasPersistentHearingListChanges(), hearing > 0) << "step " << step;
    }
}

// A quiet close still reaches a transient reactor that joined after the last one left, and no longer one that left.
TEST_F(OpenClose, AQuietCloseFindsTheTransientReactorsAsTheyComeAndGo)
{
    const KoDbObjectId joinerId = add(new Plain);
    const KoDbObjectId id = add(new Plain);
    Recorder first;
    Recorder second;
    auto* object = open(id, KoDb::kForWrite);
    object->addReactor(&first);
    object->removeReactor(&first);
    object->addReactor(&second);
    ASSERT_EQ(object->close(), Tarn::eOk);
    second.events.clear();

    object = open(id, KoDb::kForWrite);
    {
        const kodb::UnheardByPersistentReactors quiet(*object);
        object->addPersistentReactor(joinerId);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(second.events, (std::vector<std::string>{"openedForModify", "modified", "closed"}));

    object = open(id, KoDb::kForRead);
    object->removeReactor(&second);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

namespace {

/// Leaves the object's reactors when it hears it modified.
class LeavesWhenModified : public Recorder
{
public:
    void modified(const KoDbObject* object) override
    {
        Recorder::modified(object);
        const_cast<KoDbObject*>(object)->removeReactor(this);
    }
};

} // namespace

// A reactor's change starts a notification within the one it hears; a reactor before it that leaves in that inner
// notification must not make the outer one skip the reactor after it.
TEST_F(OpenClose, AReactorLeavingInANestedNotificationLeavesTheOthersTheirTurn)
{
    const KoDbObjectId id = add(new Plain);
    LeavesWhenModified leaver;
    ChangesAgain changer;
    Recorder last;
    auto* object = open(id, KoDb::kForWrite);
    object->addReactor(&leaver);
    object->addReactor(&changer);
    object->addReactor(&last);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(leaver.events, (std::vector<std::string>{"closed", "openedForModify", "modified"}));
    EXPECT_EQ(changer.events, (std::vector<std::string>{"closed", "openedForModify", "modified", "closed"}));
    EXPECT_EQ(last.events, (std::vector<std::string>{"openedForModify", "modified", "closed", "closed"}));

    object = open(id, KoDb::kForRead);
    object->removeReactor(&changer);
    object->removeReactor(&last);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

namespace {

/// Writes down what the drawing's reactors hear, in order.
class DrawingRecorder : public KoDbDatabaseReactor
{
public:
    void objectOpenedForModify(const KoDbDatabase*, const KoDbObject*) override { events.push_back("openedForModify"); }
    void objectModified(const KoDbDatabase*, const KoDbObject*) override { events.push_back("modified"); }
    void objectErased(const KoDbDatabase*, const KoDbObject*, bool erased) override
    {
        events.push_back(erased ? "erased" : "unerased");
    }
    std::vector<std::string> events;
};

} // namespace

// An object whose reactors have all left, whether taken off from outside or leaving as they hear, is closed as
// one that never had any: the drawing's reactors hear each change once and in order, the reactors that left hear
// nothing, and one that joins again hears the next change and its close.
TEST_F(OpenClose, AnObjectWhoseReactorsAllLeftClosesAsOneThatNeverHadAny)
{
    DrawingRecorder drawing;
    database.addReactor(&drawing);
    Recorder takenOff;
    SelfRemover leaving;
    const KoDbObjectId never = add(new Plain);
    const KoDbObjectId emptied = add(new Plain);
    const KoDbObjectId leftItself = add(new Plain);

    auto* object = static_cast<Plain*>(open(emptied, KoDb::kForWrite));
    object->addReactor(&takenOff);
    object->removeReactor(&takenOff);
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = static_cast<Plain*>(open(leftItself, KoDb::kForWrite));
    object->addReactor(&leaving);
    object->setValue(1);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(leaving.heard, 1);
    ASSERT_NE(object->reactors(), nullptr);
    ASSERT_EQ(object->reactors()->length(), 0);

    std::vector<std::vector<std::string>> heard;
    for (const KoDbObjectId id : {never, emptied, leftItself}) {
        drawing.events.clear();
        object = static_cast<Plain*>(open(id, KoDb::kForWrite));
        object->setValue(2);
        ASSERT_EQ(object->close(), Tarn::eOk);
        object = static_cast<Plain*>(open(id, KoDb::kForWrite));
        ASSERT_EQ(object->erase(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        object = static_cast<Plain*>(open(id, KoDb::kForWrite, true));
        ASSERT_EQ(object->erase(false), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        heard.push_back(drawing.events);
        object = static_cast<Plain*>(open(id, KoDb::kForRead));
        EXPECT_EQ(object->value(), 2);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    const std::vector<std::string> expected{"openedForModify", "modified",        "openedForModify",
                                            "erased",          "openedForModify", "unerased"};
    EXPECT_EQ(heard[0], expected);
    EXPECT_EQ(heard[1], expected);
    EXPECT_EQ(heard[2], expected);
    EXPECT_TRUE(takenOff.events.empty());
    EXPECT_EQ(leaving.heard, 1);

    object = static_cast<Plain*>(open(emptied, KoDb::kForWrite));
    object->addReactor(&takenOff);
    object->setValue(3);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(takenOff.events, (std::vector<std::string>{"openedForModify", "modified", "closed"}));
    object = static_cast<Plain*>(open(emptied, KoDb::kForRead));
    object->removeReactor(&takenOff);
    ASSERT_EQ(object->close(), Tarn::eOk);
    database.removeReactor(&drawing);
}

// Passes nested deeper than the few whose cursors the list keeps beside it each go on at their own entry once the
// passes inside them end, when entries before, at and after the cursors have left meanwhile.
TEST_F(OpenClose, NestedPassesGoOnAtTheirOwnEntriesAtAnyDepth)
{
    std::vector<KoDbObjectId> ids;
    for (int at = 0; at < 24; ++at)
        ids.push_back(add(new Plain));
    for (int depth = 1; depth <= 6; ++depth) {
        KoDbReactorList list;
        for (const KoDbObjectId id : ids)
            (void)list.add(KoDbReactorList::persistentEntry(id));
        std::vector<int> cursors; // of the passes, the outermost first
        for (int level = 0; level < depth; ++level) {
            list.beginPass();
            EXPECT_EQ(list.cursor(), 0);
            list.setCursor(2 + 3 * level);
            cursors.push_back(list.cursor());
        }
        EXPECT_TRUE(list.walked());
        for (int at : {0, cursors.back(), 4, -1}) {
            at = at < 0 ? list.length() - 1 : at;
            ASSERT_TRUE(list.remove(list.at(at)));
            for (int& cursor : cursors)
                if (at <= cursor)
                    --cursor;
        }
        for (int level = depth - 1; level >= 0; --level) {
            EXPECT_EQ(list.cursor(), cursors[static_cast<std::size_t>(level)])
                << "depth " << depth << ", pass " << level;
            list.endPass();
        }
        EXPECT_EQ(list.cursor(), -1);
        EXPECT_FALSE(list.walked());
    }
}

TEST_F(OpenClose, ClassAndEntityFormsCloseAWrongObjectAgain)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, KoDbEntity::desc()), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(object, nullptr);
    KoDbEntity* entity = nullptr;
    EXPECT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eNotAnEntity);
    entity = reinterpret_cast<KoDbEntity*>(&entity); // the typed form clears what the caller left there
    EXPECT_EQ(kodbOpenKoDbObject(entity, id, KoDb::kForRead), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(entity, nullptr);
    const KoDbObject* typed = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(typed, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(typed->objectId(), id);
    ASSERT_EQ(const_cast<KoDbObject*>(typed)->close(), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbEntity(entity, KoDbObjectId(), KoDb::kForRead), Tarn::eNullObjectId);
    EXPECT_EQ(id.stub()->readerCount(), 0);
    EXPECT_EQ(kodbOpenKoDbObject(object, KoDbObjectId(), KoDb::kForRead), Tarn::eNullObjectId);
}

namespace {

// Entities and an object of classes of their own, below the base classes.
class Wheel : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(Wheel);
};

class Spoke : public Wheel
{
    KORX_DECLARE_MEMBERS(Spoke);
};

class Tag : public Plain
{
    KORX_DECLARE_MEMBERS(Tag);
};

} // namespace

KORX_CONS_DEFINE_MEMBERS(Wheel, KoDbEntity)
KORX_CONS_DEFINE_MEMBERS(Spoke, Wheel)
KORX_CONS_DEFINE_MEMBERS(Tag, KoDbObject)

TEST_F(OpenClose, AnOpenForAnEntityTakesEveryClassBelowTheEntityAndNothingElse)
{
    Wheel::rxInit();
    Spoke::rxInit();
    Tag::rxInit();
    korxBuildClassHierarchy();
    const auto addEntity = [this](KoDbEntity* entity) {
        KoDbObjectId id;
        const KoDbHandle handle = database.handseed();
        EXPECT_EQ(database.setHandseed(KoDbHandle(handle.value() + 1)), Tarn::eOk);
        EXPECT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&id, entity, handle, true), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    };
    const KoDbObjectId entities[] = {addEntity(new Shape), addEntity(new Wheel), addEntity(new Spoke)};
    for (const KoDbObjectId id : entities) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, KoDbEntity::desc()), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc()), Tarn::eOk);
        EXPECT_TRUE(object->isWriteEnabled());
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    const KoDbObjectId tag = add(new Tag);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, tag, KoDb::kForRead, KoDbEntity::desc()), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(kodbOpenObjectOnLockedLayerForWrite(object, tag, KoDbEntity::desc()), Tarn::eWrongObjectType);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(tag.stub()->residentObject()->isReadEnabled(), false);
    // A class below the entity still asks by its own class.
    ASSERT_EQ(kodbOpenKoDbObject(object, entities[2], KoDb::kForRead, Wheel::desc()), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbObject(object, entities[1], KoDb::kForRead, Spoke::desc()), Tarn::eNotThatKindOfClass);
    (void)korxSysClasses()->remove(u"Tag");
    (void)korxSysClasses()->remove(u"Spoke");
    (void)korxSysClasses()->remove(u"Wheel");
}

namespace {

/// Writes down its open and close hooks; its write hook may refuse.
class Hooked : public KoDbObject
{
public:
    Tarn::ErrorStatus subOpen(KoDb::OpenMode mode) override
    {
        if (mode != KoDb::kForWrite)
            events.emplace_back("read");
        else
            events.emplace_back(imp()->hasFlag(KoDbImpObject::kLockedLayerOpen) ? "write past lock" : "write");
        return mode == KoDb::kForWrite && refuseWrite ? Tarn::eOnLockedLayer : KoDbObject::subOpen(mode);
    }
    Tarn::ErrorStatus subClose() override
    {
        events.emplace_back(isWriteEnabled() ? "close write" : "close read");
        return KoDbObject::subClose();
    }
    std::vector<std::string> events;
    bool refuseWrite = false;
};

/// A lock that another context holds for writing: the test's own context may not write.
KoDbImpLock* othersLock()
{
    static KoDbImpLock* lock = [] {
        static int otherContext;
        void* const mine = KoDbImpLock::m_pCurProc;
        KoDbImpLock::m_pCurProc = &otherContext;
        auto* made = new KoDbImpLock;
        const bool locked = made->setLocked(KoAp::kWrite, u"OTHER", false) == Tarn::eOk;
        KoDbImpLock::m_pCurProc = mine;
        return locked ? made : nullptr;
    }();
    return lock;
}

} // namespace

TEST_F(OpenClose, AForcedOpenForWriteIsAReadOpenUpgradedPastTheLockedLayer)
{
    using Events = std::vector<std::string>;
    auto* hooked = new Hooked;
    const KoDbObjectId id = add(hooked);
    KoDbObject* object = nullptr;

    // Closed: the read hook, then the write hook with the locked layer let through, which is not kept after.
    hooked->events.clear();
    ASSERT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object, hooked);
    EXPECT_TRUE(hooked->isWriteEnabled());
    EXPECT_FALSE(hooked->imp()->hasFlag(KoDbImpObject::kLockedLayerOpen));
    EXPECT_EQ(id.stub()->readerCount(), 0);
    ASSERT_EQ(hooked->close(), Tarn::eOk);
    EXPECT_EQ(hooked->events, (Events{"read", "write past lock", "close write"}));

    // A refused upgrade closes the read open again and answers the refusal.
    hooked->events.clear();
    hooked->refuseWrite = true;
    object = hooked;
    EXPECT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eOnLockedLayer);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(hooked->isReadEnabled());
    EXPECT_EQ(id.stub()->readerCount(), 0);
    EXPECT_EQ(hooked->events, (Events{"read", "write past lock", "close read"}));
    hooked->refuseWrite = false;

    // Held open for read: the second reader cannot upgrade, and the first keeps its open.
    KoDbObject* reader = open(id, KoDb::kForRead);
    hooked->events.clear();
    EXPECT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eHadMultipleReaders);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(reader->isReadEnabled());
    EXPECT_EQ(id.stub()->readerCount(), 1);
    EXPECT_EQ(hooked->events, (Events{"read", "close read"}));
    ASSERT_EQ(reader->close(), Tarn::eOk);

    // A drawing that another holds locked is not written: the read open is closed again.
    KoDbImpDatabase* drawing = KoDbImpDatabase::of(&database);
    drawing->setDocumentLock(othersLock());
    hooked->events.clear();
    object = hooked;
    EXPECT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eLockViolation);
    drawing->setDocumentLock(nullptr);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(hooked->isReadEnabled());
    EXPECT_EQ(id.stub()->readerCount(), 0);
    EXPECT_EQ(hooked->events, (Events{"read", "close read"}));

    // An erased object opens only when asked, and without any hook when not.
    ASSERT_EQ(open(id, KoDb::kForWrite)->erase(), Tarn::eOk);
    ASSERT_EQ(hooked->close(), Tarn::eOk);
    hooked->events.clear();
    EXPECT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eWasErased);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(hooked->events.empty());
    ASSERT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite, true), Tarn::eOk);
    EXPECT_TRUE(object->isWriteEnabled());
    ASSERT_EQ(object->close(), Tarn::eOk);

    // An id whose link leads nowhere is refused, as the plain open refuses it.
    KoDbStub* stub = id.stub();
    const std::uint64_t target = stub->targetWord();
    ASSERT_EQ(stub->changeForwardingStub(nullptr), Tarn::eOk);
    object = hooked;
    EXPECT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eInvalidInput);
    EXPECT_EQ(object, nullptr);
    stub->setFlag(KoDbStub::kForwarding, false);
    stub->setTargetWord(target);
}

TEST_F(OpenClose, AccessForReadBorrowsAWriterAndAccessForWriteClosesSurplusReaders)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* writer = open(id, KoDb::kForWrite);
    KoDbObject* object = nullptr;
    bool opened = true;
    ASSERT_EQ(accessKoDbObjectForRead(object, id, KoDbObject::desc(), opened), Tarn::eOk);
    EXPECT_EQ(object, writer);
    EXPECT_FALSE(opened);
    EXPECT_EQ(accessKoDbObjectForRead(object, id, KoDbEntity::desc(), opened), Tarn::eWrongObjectType);
    ASSERT_EQ(writer->erase(), Tarn::eOk);
    EXPECT_EQ(accessKoDbObjectForRead(object, id, nullptr, opened), Tarn::eWasErased);
    ASSERT_EQ(writer->erase(false), Tarn::eOk);
    ASSERT_EQ(writer->close(), Tarn::eOk);

    for (int i = 0; i < 3; ++i)
        object = open(id, KoDb::kForRead);
    bool wasNotify = true;
    bool wasWritable = true;
    int closed = -1;
    ASSERT_EQ(accessKoDbObjectForWrite(object, wasNotify, wasWritable, closed), Tarn::eOk);
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(wasNotify);
    EXPECT_FALSE(wasWritable);
    EXPECT_TRUE(object->isWriteEnabled());
    ASSERT_EQ(revertKoDbObjectFromWrite(object, Tarn::eOk, wasNotify, wasWritable, closed), Tarn::eOk);
    EXPECT_EQ(id.stub()->readerCount(), 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(OpenClose, ScopedPointersPutEverythingBack)
{
    {
        KoDbObjectPointer<Plain> pointer;
        auto* loose = new Plain;
        ASSERT_EQ(pointer.acquire(loose), Tarn::eOk);
    } // an object that never reached a database is deleted, not leaked

    const KoDbObjectId id = add(new Plain);
    {
        KoDbObjectPointer<Plain> pointer(id, KoDb::kForWrite);
        ASSERT_EQ(pointer.status(), Tarn::eOk);
        pointer->setValue(7);
        KoDbObjectPointer<KoDbEntity> wrong(id, KoDb::kForRead);
        EXPECT_EQ(wrong.status(), Tarn::eWasOpenForWrite);
        EXPECT_EQ(wrong.object(), nullptr);
    }
    EXPECT_EQ(id.stub()->objectOpenState(), 0);

    KoDbObject* first = open(id, KoDb::kForRead);
    (void)open(id, KoDb::kForRead);
    {
        KoDbSmartObjectPointer<Plain> smart(id, KoDb::kForWrite);
        ASSERT_EQ(smart.status(), Tarn::eOk);
        EXPECT_TRUE(smart->isWriteEnabled());
        smart->setValue(8);
    }
    EXPECT_EQ(id.stub()->readerCount(), 2);
    EXPECT_FALSE(first->isWriteEnabled());
    ASSERT_EQ(first->close(), Tarn::eOk);
    ASSERT_EQ(first->close(), Tarn::eOk);

    KoDbObject* writer = open(id, KoDb::kForWrite);
    {
        KoDbSmartObjectPointer<Plain> smart(id, KoDb::kForRead);
        ASSERT_EQ(smart.status(), Tarn::eOk);
        EXPECT_EQ(smart->value(), 8);
    }
    EXPECT_TRUE(writer->isWriteEnabled()); // borrowed, not closed
    ASSERT_EQ(writer->close(), Tarn::eOk);
}

TEST_F(OpenClose, EntitiesTakeWorkingBlocksFromThePoolAndGiveThemBack)
{
    const int freeBefore = KoDbImpObject::freeWorkingBlocks();
    ASSERT_EQ(freeBefore, KoDbImpObject::kWorkingBlockPool);
    std::vector<Shape*> shapes;
    for (int i = 0; i <= KoDbImpObject::kWorkingBlockPool; ++i)
        shapes.push_back(new Shape);
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), 0);
    for (Shape* shape : shapes)
        delete shape;
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), KoDbImpObject::kWorkingBlockPool);
}

// Two threads that make entities for two drawings share the pool without losing a block or taking one twice.
TEST_F(OpenClose, TwoThreadsShareThePoolOfWorkingBlocks)
{
    ASSERT_EQ(KoDbImpObject::freeWorkingBlocks(), KoDbImpObject::kWorkingBlockPool);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 2; ++thread)
        threads.emplace_back([] {
            for (int round = 0; round < 20000; ++round) {
                Shape* first = new Shape;
                Shape* second = new Shape;
                delete first;
                delete second;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), KoDbImpObject::kWorkingBlockPool);
}

TEST_F(OpenClose, DeletingAnErasedObjectLeavesItsStubEmpty)
{
    const KoDbObjectId id = add(new Plain);
    EXPECT_EQ(kodbDeleteObject(id), Tarn::eWasNotErased);
    KoDbObject* object = open(id, KoDb::kForWrite);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    EXPECT_EQ(kodbDeleteObject(id), Tarn::eInvalidOpenState); // still open
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbDeleteObject(id), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::ePermanentlyErased);
    EXPECT_EQ(kodbDeleteObject(id), Tarn::ePermanentlyErased);
    EXPECT_TRUE(id.isValid()); // the stub lives on with its handle
}

TEST_F(OpenClose, ReclaimingDeletesTheErasedAndReportsTheFirstFailure)
{
    const KoDbObjectId kept = add(new Plain);
    const KoDbObjectId gone = add(new Plain);
    KoDbObject* object = open(gone, KoDb::kForWrite);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    EXPECT_EQ(database.reclaimMemoryFromErasedObjects(ids), Tarn::eOk);
    ids.append(kept);
    ids.append(gone);
    EXPECT_EQ(database.reclaimMemoryFromErasedObjects(ids), Tarn::eWasNotErased);
    EXPECT_TRUE(gone.stub()->isPermanentlyErased());
    EXPECT_TRUE(kept.isResident());
}

TEST_F(OpenClose, AnEntityCutsItsWorkingBlockToSizeAtItsFirstClose)
{
    auto* shape = new Shape;
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&id, shape, database.handseed(), true), Tarn::eOk);
    const int freeBefore = KoDbImpObject::freeWorkingBlocks();
    ASSERT_EQ(shape->close(), Tarn::eOk);
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), freeBefore + 1); // back to the pool
    EXPECT_EQ(shape->imp()->objectDataCount(), 1);
    EXPECT_FALSE(shape->isReadEnabled());
}

namespace {

/// Writes down what the database tells the host's graphics.
class RecordingModel : public KoGsModel
{
public:
    void onAdded(KoGiDrawable*, KoDbObjectId) override { events.push_back("added"); }
    void onModified(KoGiDrawable*, KoDbObjectId) override { events.push_back("modified"); }
    void onErased(KoGiDrawable*, KoDbObjectId) override { events.push_back("erased"); }
    std::vector<std::string> events;
};

} // namespace

TEST_F(OpenClose, TheGraphicsModelHearsOfNewAndChangedDrawablesAtTheirClose)
{
    RecordingModel model;
    database.imp()->setGraphicsModel(&model);
    auto* shape = new Shape;
    KoDbObjectId id;
    const KoDbHandle handle = database.handseed();
    ASSERT_EQ(database.setHandseed(KoDbHandle(handle.value() + 1)), Tarn::eOk);
    ASSERT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&id, shape, handle, true), Tarn::eOk);
    ASSERT_EQ(shape->close(), Tarn::eOk);
    KoDbObject* object = open(id, KoDb::kForWrite);
    object->assertWriteEnabled();
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = open(id, KoDb::kForWrite);
    ASSERT_EQ(object->close(), Tarn::eOk); // unchanged: nothing to tell
    object = open(id, KoDb::kForWrite);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk); // an erase is no change of the drawing's contents
    EXPECT_EQ(model.events, (std::vector<std::string>{"added", "modified"}));

    (void)add(new Plain); // objects that draw nothing are not reported
    EXPECT_EQ(model.events.size(), 2u);
    database.imp()->setGraphicsModel(nullptr);
}

namespace {

// Internal services that count what they were told of reclaimed objects and answer a chosen status.
class ReclaimListener : public TarnInternalServices
{
public:
    Tarn::ErrorStatus objectsReclaimed(KoDbDatabase* database, const KoDbObjectId* ids, std::int32_t count) override
    {
        told.assign(ids, ids + count);
        toldDatabase = database;
        return answer;
    }
    std::vector<KoDbObjectId> told;
    KoDbDatabase* toldDatabase = nullptr;
    Tarn::ErrorStatus answer = Tarn::eOk;
};

} // namespace

TEST_F(OpenClose, ReclaimingTellsTheHostAndCountsItsFailure)
{
    ReclaimListener listener;
    host.setInternalServices(&listener);
    auto erased = [this] {
        const KoDbObjectId id = add(new Plain);
        KoDbObject* object = open(id, KoDb::kForWrite);
        EXPECT_EQ(object->erase(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    };
    KoArray<KoDbObjectId> ids;
    ids.append(erased());
    EXPECT_EQ(database.reclaimMemoryFromErasedObjects(ids), Tarn::eOk);
    ASSERT_EQ(listener.told.size(), 1u);
    EXPECT_EQ(listener.told[0], ids[0]);
    EXPECT_EQ(listener.toldDatabase, &database);

    listener.told.clear();
    listener.answer = Tarn::eOutOfMemory;
    ids.setLogicalLength(0);
    ids.append(erased());
    EXPECT_EQ(database.reclaimMemoryFromErasedObjects(ids), Tarn::eOutOfMemory);
    EXPECT_TRUE(ids[0].stub()->isPermanentlyErased());

    listener.told.clear();
    ids.setLogicalLength(0);
    ids.append(add(new Plain)); // nothing deleted: the host hears nothing
    EXPECT_EQ(database.reclaimMemoryFromErasedObjects(ids), Tarn::eWasNotErased);
    EXPECT_TRUE(listener.told.empty());
    host.setInternalServices(nullptr);
}

#include <kodb/database/core/globals.h>

namespace {

struct CloseListener : KoDbHostDocumentListener
{
    std::vector<const KoDbObject*> closed;
    void objectClosedForWrite(const KoDbObject* object) override { closed.push_back(object); }
};

struct ListeningHost : kodb::test::TestHost
{
    CloseListener listener;
    KoDbHostDocumentListener* hostDocumentListener() override { return &listener; }
};

TEST(DocumentListener, HearsOfWriteClosesWhileTheGlobalsAskForThem)
{
    ListeningHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(host.listener.closed.empty()); // the globals do not ask by default

    KoDbGlobals* globals = getGlobalsOf(&database);
    globals->setReportsWriteCloses(true);
    KoDbObject* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(opened->close(), Tarn::eOk);
    EXPECT_TRUE(host.listener.closed.empty()); // a read close is not reported
    ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(opened->close(), Tarn::eOk);
    EXPECT_EQ(host.listener.closed, std::vector<const KoDbObject*>{opened});
    globals->setReportsWriteCloses(false);
}

} // namespace

TEST_F(OpenClose, AReadPastAWriterCancelsTheWriterFirst)
{
    const KoDbObjectId id = add(new Plain);
    auto* writer = static_cast<Plain*>(open(id, KoDb::kForWrite));
    writer->setValue(5);
    KoDbObject* reader = nullptr;
    // The first try is refused; the answer is its status, and the pointer shows that a later try opened it.
    EXPECT_EQ(kodbOpenForReadCancellingOpens(reader, id), Tarn::eWasOpenForWrite);
    ASSERT_EQ(reader, writer);
    EXPECT_TRUE(reader->isReadEnabled());
    EXPECT_FALSE(reader->isWriteEnabled());
    EXPECT_EQ(reader->close(), Tarn::eOk);

    // An object that nobody holds opens at once.
    EXPECT_EQ(kodbOpenForReadCancellingOpens(reader, id), Tarn::eOk);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->close(), Tarn::eOk);
    EXPECT_EQ(kodbOpenForReadCancellingOpens(reader, KoDbObjectId()), Tarn::eNullObjectId);
    EXPECT_EQ(reader, nullptr);
}

TEST_F(OpenClose, TheExtendedAssertHandsOutOneChangeListAndLeavesTheChangeMarkAsItWas)
{
    const KoDbObjectId id = add(new Plain);
    KoArray<KoDbChangeInformation*>* changes = reinterpret_cast<KoArray<KoDbChangeInformation*>*>(1);

    KoDbObject* reader = open(id, KoDb::kForRead);
    kodbAssertWriteEnabledExtended(reader, changes, 1, 1);
    EXPECT_EQ(changes, nullptr); // not write-enabled: nothing happens
    ASSERT_EQ(reader->close(), Tarn::eOk);

    KoDbObject* object = open(id, KoDb::kForWrite);
    const auto changedMark = [&] {
        return (object->imp()->transactionMarks() & KoDbImpObject::kChangedSinceOpen) != 0;
    };
    kodbAssertWriteEnabledExtended(object, changes, 1, 1);
    ASSERT_NE(changes, nullptr);
    EXPECT_FALSE(changedMark());
    EXPECT_TRUE(object->isModified());
    KoArray<KoDbChangeInformation*>* again = nullptr;
    kodbAssertWriteEnabledExtended(object, again, 1, 1);
    EXPECT_EQ(again, changes);

    static_cast<Plain*>(object)->setValue(4);
    EXPECT_TRUE(changedMark());
    kodbAssertWriteEnabledExtended(object, again, 1, 1);
    EXPECT_TRUE(changedMark());
    kodbAssertWriteEnabledExtended(nullptr, again, 1, 1);
    EXPECT_EQ(again, nullptr);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

namespace {

/// Throws from the close notice of the object it watches.
class ThrowingCloseWatcher : public KoDbObjectReactor
{
public:
    void objectClosed(KoDbObjectId) override { throw std::runtime_error("objectClosed"); }
};

} // namespace

// A reactor that throws as a scoped pointer closes its object: an explicit close lets the exception go on and
// forgets the closed object; the pointer's end drops the exception instead of ending the process. The same for the
// smart pointer, the holder of a referenced object and the write guard.
TEST_F(OpenClose, AScopedPointerWhoseCloseThrowsClosesOnce)
{
    const KoDbObjectId id = add(new Plain);
    ThrowingCloseWatcher watcher;
    {
        KoDbObject* object = open(id, KoDb::kForWrite);
        object->addReactor(&watcher);
        EXPECT_THROW((void)object->close(), std::runtime_error);
    }
    {
        KoDbObjectPointer<Plain> pointer(id, KoDb::kForWrite);
        ASSERT_EQ(pointer.status(), Tarn::eOk);
        pointer->setValue(1);
        EXPECT_THROW((void)pointer.close(), std::runtime_error);
        EXPECT_EQ(pointer.object(), nullptr);
        EXPECT_EQ(id.stub()->objectOpenState(), 0);
    } // nothing is closed a second time
    {
        KoDbObjectPointer<Plain> pointer(id, KoDb::kForWrite);
        ASSERT_EQ(pointer.status(), Tarn::eOk);
        pointer->setValue(2);
    } // the close throws in the destructor
    EXPECT_EQ(id.stub()->objectOpenState(), 0);
    {
        KoDbSmartObjectPointer<Plain> smart(id, KoDb::kForWrite);
        ASSERT_EQ(smart.status(), Tarn::eOk);
        smart->setValue(3);
    } // the same from the pointer that reaches an object whatever its state
    EXPECT_EQ(id.stub()->objectOpenState(), 0);
    {
        KoDbObjectOpener opener;
        ASSERT_EQ(opener.open(id, KoDb::kForWrite), Tarn::eOk);
        static_cast<Plain*>(opener.object())->setValue(4);
        EXPECT_THROW(opener.close(), std::runtime_error);
        EXPECT_EQ(opener.object(), nullptr);
        ASSERT_EQ(opener.open(id, KoDb::kForWrite), Tarn::eOk);
        static_cast<Plain*>(opener.object())->setValue(5);
    } // and from the holder of a referenced object
    EXPECT_EQ(id.stub()->objectOpenState(), 0);
    {
        KoDbObject* object = open(id, KoDb::kForRead);
        {
            KoDbObjectWriteGuard guard(object);
            ASSERT_EQ(guard.status(), Tarn::eOk);
            static_cast<Plain*>(object)->setValue(6);
        } // and from the guard that raised a read claim to write
        EXPECT_FALSE(object->isWriteEnabled());
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(id.stub()->objectOpenState(), 0);
    KoDbObjectPointer<Plain> last(id, KoDb::kForWrite);
    ASSERT_EQ(last.status(), Tarn::eOk);
    last->removeReactor(&watcher);
}
