// Reactors that misbehave in their callbacks: each row runs once with a transient reactor and once with a
// persistent one (an object of the drawing that hears through its own operations), while a change to the line is
// closed and its notifications go out.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>

#include "database/api_misuse/misuse_support.h"
#include "database/objects/reactor_list.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kodb::test::MisuseDrawing;

/// Whether the reactors of the row that throws throw now.
bool gThrowing = false;

/// What a misbehaving reactor does: the notifier and the event's name ("modified", "objectClosed").
using Behaviour =
    std::function<void(MisuseDrawing&, const KoDbObject* notifier, KoDbObjectId notifierId, const char* event)>;

/// Hears through the transient reactor operations.
class TransientHearer : public KoDbObjectReactor
{
public:
    TransientHearer(MisuseDrawing& drawing, Behaviour behaviour) : mDrawing(drawing), mBehaviour(std::move(behaviour))
    {}
    void modified(const KoDbObject* object) override
    {
        events.push_back("modified");
        if (mBehaviour)
            mBehaviour(mDrawing, object, object->objectId(), "modified");
    }
    void objectClosed(KoDbObjectId id) override
    {
        events.push_back("objectClosed");
        if (mBehaviour)
            mBehaviour(mDrawing, nullptr, id, "objectClosed");
    }
    std::vector<std::string> events;

private:
    MisuseDrawing& mDrawing;
    Behaviour mBehaviour;
};

/// Hears as a persistent reactor. The behaviour is set on the object in memory, as a host would keep its state.
class PersistentHearer : public KoDbObject
{
public:
    void modified(const KoDbObject* object) override
    {
        events.push_back("modified");
        if (behaviour)
            behaviour(*drawing, object, object->objectId(), "modified");
    }
    void objectClosed(KoDbObjectId id) override
    {
        events.push_back("objectClosed");
        if (behaviour)
            behaviour(*drawing, nullptr, id, "objectClosed");
    }
    MisuseDrawing* drawing = nullptr;
    Behaviour behaviour;
    std::vector<std::string> events;
};

/// Adds a persistent hearer to the named-objects dictionary, so that the drawing owns it.
KoDbObjectId addPersistentHearer(MisuseDrawing& drawing, const char16_t* name, Behaviour behaviour)
{
    auto* hearer = new PersistentHearer;
    hearer->drawing = &drawing;
    hearer->behaviour = std::move(behaviour);
    KoDbObjectPointer<KoDbDictionary> dictionary(drawing.database->namedObjectsDictionaryId(), KoDb::kForWrite);
    KoDbObjectId id;
    EXPECT_EQ(dictionary->setAt(name, hearer, id), Tarn::eOk);
    EXPECT_EQ(hearer->close(), Tarn::eOk);
    return id;
}

PersistentHearer* hearerOf(KoDbObjectId id)
{
    return static_cast<PersistentHearer*>(id.stub()->residentObject());
}

enum class Kind { kTransient, kPersistent };

/// Attaches a reactor of the kind to the line, changes the line and closes it, and answers the events the
/// reactor heard. The transient reactor stays alive until the drawing's end, as a host's would.
struct Attached
{
    std::unique_ptr<TransientHearer> transient;
    KoDbObjectId persistent;
    /// The behaviour waits until the reactor is in place: adding a persistent reactor is itself a change.
    std::shared_ptr<bool> armed = std::make_shared<bool>(false);

    const std::vector<std::string>& events() const
    {
        return transient ? transient->events : hearerOf(persistent)->events;
    }
};

Attached attach(MisuseDrawing& drawing, Kind kind, Behaviour given)
{
    Attached attached;
    Behaviour behaviour = [armed = attached.armed, given](MisuseDrawing& drawing, const KoDbObject* notifier,
                                                          KoDbObjectId id, const char* event) {
        if (*armed && given)
            given(drawing, notifier, id, event);
    };
    if (kind == Kind::kPersistent)
        attached.persistent = addPersistentHearer(drawing, u"HEARER", std::move(behaviour));
    else
        attached.transient = std::make_unique<TransientHearer>(drawing, std::move(behaviour));
    KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForWrite);
    if (attached.transient)
        line->addReactor(attached.transient.get());
    else
        line->addPersistentReactor(attached.persistent);
    EXPECT_EQ(line.close(), Tarn::eOk);
    *attached.armed = true;
    return attached;
}

void detach(MisuseDrawing& drawing, Attached& attached)
{
    KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForWrite, true);
    if (line.status() != Tarn::eOk)
        return;
    if (attached.transient)
        line->removeReactor(attached.transient.get());
    else
        (void)line->removePersistentReactor(attached.persistent);
}

/// Makes a row's behaviour afresh for each run, so that what it keeps (whether it ran) starts anew.
using MakeBehaviour = std::function<Behaviour()>;

struct ReactorRow
{
    const char* name;
    MakeBehaviour behaviour;
    /// Runs after the reactor is attached: the change whose close notifies, and what must hold after it.
    std::function<void(MisuseDrawing&, Attached&)> check;
};

std::ostream& operator<<(std::ostream& out, const ReactorRow& row)
{
    return out << row.name;
}

/// A behaviour that runs once, on the event named.
MakeBehaviour once(const char* event, Behaviour behaviour)
{
    return [=] {
        auto done = std::make_shared<bool>(false);
        return [=](MisuseDrawing& drawing, const KoDbObject* notifier, KoDbObjectId id, const char* heard) {
            if (*done || std::string(heard) != event)
                return;
            *done = true;
            behaviour(drawing, notifier, id, heard);
        };
    };
}

/// A behaviour that runs on every event.
MakeBehaviour always(Behaviour behaviour)
{
    return [=] { return behaviour; };
}

/// A behaviour that, on objectClosed while a transaction is open, calls the manager's end or abort, which must be
/// refused.
Behaviour transactionCall(Tarn::ErrorStatus (KoDbTransactionManager::*call)())
{
    return [call](MisuseDrawing& drawing, const KoDbObject*, KoDbObjectId, const char* event) {
        KoDbTransactionManager& manager = *drawing.database->transactionManager();
        if (std::string(event) == "objectClosed" && manager.numActiveTransactions() > 0) {
            EXPECT_EQ((manager.*call)(), Tarn::eInProcessOfCommitting);
        }
    };
}

/// The host changes the line in a transaction and ends it; the line closes during that and the reactor hears it.
void endHostTransaction(MisuseDrawing& drawing, Attached& attached)
{
    KoDbTransactionManager& manager = *drawing.database->transactionManager();
    ASSERT_NE(manager.startTransaction(), nullptr);
    KoDbObject* object = nullptr;
    ASSERT_EQ(manager.getObject(object, drawing.line, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->setStartPoint(KoGePoint3d(2, 0, 0)), Tarn::eOk);
    const auto heard = std::count(attached.events().begin(), attached.events().end(), "objectClosed");
    EXPECT_EQ(manager.endTransaction(), Tarn::eOk);
    EXPECT_GT(std::count(attached.events().begin(), attached.events().end(), "objectClosed"), heard);
    EXPECT_EQ(manager.numActiveTransactions(), 0);
    EXPECT_EQ(drawing.lineStart(), KoGePoint3d(2, 0, 0));
}

const ReactorRow kRows[] = {
    {"EraseTheNotifierInModified",
     once("modified",
          [](MisuseDrawing&, const KoDbObject*, KoDbObjectId id, const char*) {
              // The notifier is closing: an open of it is refused, so the erase cannot happen.
              KoDbObject* object = nullptr;
              EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eWasNotifying);
              EXPECT_EQ(object, nullptr);
          }),
     [](MisuseDrawing& drawing, Attached&) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_FALSE(drawing.line.isErased());
     }},
    {"OpenTheNotifierInModified",
     once("modified",
          [](MisuseDrawing&, const KoDbObject*, KoDbObjectId id, const char*) {
              // A read rides along with the notification; notify and write are refused.
              KoDbObject* object = nullptr;
              ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
              EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(2, 0, 0));
              EXPECT_EQ(object->close(), Tarn::eOk);
              KoDbObject* again = nullptr;
              EXPECT_EQ(kodbOpenKoDbObject(again, id, KoDb::kForNotify), Tarn::eWasNotifying);
              EXPECT_EQ(kodbOpenKoDbObject(again, id, KoDb::kForWrite), Tarn::eWasNotifying);
          }),
     [](MisuseDrawing& drawing, Attached&) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(2, 0, 0));
     }},
    {"ChangeTheNotifierThroughItsPointerInModified",
     once("modified",
          [](MisuseDrawing&, const KoDbObject* notifier, KoDbObjectId, const char*) {
              // A notifying object is not write-enabled: the change is the fatal report of write enabling.
              auto* line = const_cast<KoDbLine*>(KoDbLine::cast(notifier));
              EXPECT_THROW((void)line->setStartPoint(KoGePoint3d(9, 9, 0)), kodb::test::FatalError);
          }),
     [](MisuseDrawing& drawing, Attached&) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(2, 0, 0));
     }},
    {"RemoveItselfDuringTheNotification",
     always([](MisuseDrawing&, const KoDbObject* notifier, KoDbObjectId, const char* event) {
         if (std::string(event) != "modified")
             return;
         // Only a transient reactor can leave without write enabling the notifier.
         for (int i = 0; i < notifier->reactors()->length(); ++i)
             if (!(reinterpret_cast<std::uintptr_t>((*notifier->reactors())[i]) & 1))
                 notifier->removeReactor(static_cast<KoDbObjectReactor*>((*notifier->reactors())[i]));
     }),
     [](MisuseDrawing& drawing, Attached& attached) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         const std::size_t heard = attached.events().size();
         drawing.setLineStart(KoGePoint3d(3, 0, 0));
         if (attached.transient) {
             EXPECT_EQ(attached.events().size(), heard); // it left and hears nothing more
         }
     }},
    {"AddAnotherReactorDuringTheNotification",
     always([](MisuseDrawing&, const KoDbObject* notifier, KoDbObjectId, const char* event) {
         static class : public KoDbObjectReactor
         {
         } latecomer;
         if (std::string(event) == "modified")
             notifier->addReactor(&latecomer);
     }),
     [](MisuseDrawing& drawing, Attached& attached) {
         const auto before = std::count(attached.events().begin(), attached.events().end(), "modified");
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         drawing.setLineStart(KoGePoint3d(3, 0, 0));
         EXPECT_EQ(std::count(attached.events().begin(), attached.events().end(), "modified"), before + 2);
         KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForWrite);
         EXPECT_EQ(line->reactors()->length(), 2); // added once, though asked twice
     }},
    {"ChangePersistentReactorsDuringTheNotification",
     once("modified",
          [](MisuseDrawing& drawing, const KoDbObject* notifier, KoDbObjectId, const char*) {
              // The persistent reactors of an object are part of its data, so adding one is a change: on a
              // notifying object, the fatal report of write enabling. Removing one says eWasNotifying.
              const KoDbObjectId other = drawing.database->layerZero();
              auto* object = const_cast<KoDbObject*>(notifier);
              EXPECT_THROW(object->addPersistentReactor(other), kodb::test::FatalError);
              EXPECT_FALSE(notifier->hasPersistentReactor(other));
              for (int i = 0; i < notifier->reactors()->length(); ++i) {
                  void* entry = (*notifier->reactors())[i];
                  if (reinterpret_cast<std::uintptr_t>(entry) & 1) {
                      EXPECT_EQ(object->removePersistentReactor(KoDbReactorList::persistentId(entry)),
                                Tarn::eWasNotifying);
                  }
              }
          }),
     [](MisuseDrawing& drawing, Attached& attached) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         if (attached.persistent.isNull())
             return;
         KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForRead);
         EXPECT_TRUE(line->hasPersistentReactor(attached.persistent));
     }},
    // A host's reactor that throws: the close is done all the same (every reactor hears the events of the close,
    // no reactor is left open for notify), the first exception goes on to the host, and the line opens for write
    // again.
    {"ThrowInModifiedAndObjectClosed", always([](MisuseDrawing&, const KoDbObject*, KoDbObjectId, const char* event) {
         if (gThrowing)
             throw std::runtime_error(event);
     }),
     [](MisuseDrawing& drawing, Attached& attached) {
         const auto closes = [&] {
             return std::count(attached.events().begin(), attached.events().end(), "objectClosed");
         };
         const auto before = closes();
         auto* line = drawing.open<KoDbLine>(drawing.line, KoDb::kForWrite);
         ASSERT_NE(line, nullptr);
         EXPECT_EQ(line->setStartPoint(KoGePoint3d(2, 0, 0)), Tarn::eOk);
         gThrowing = true;
         try {
             (void)line->close();
             ADD_FAILURE() << "the reactor's exception did not reach the host";
         } catch (const std::runtime_error& thrown) {
             EXPECT_STREQ(thrown.what(), "modified");
         }
         gThrowing = false;
         EXPECT_EQ(closes(), before + 1);
         if (!attached.persistent.isNull()) {
             KoDbObjectPointer<KoDbObject> hearer(attached.persistent, KoDb::kForWrite);
             EXPECT_EQ(hearer.status(), Tarn::eOk);
         }
         drawing.setLineStart(KoGePoint3d(3, 0, 0));
         EXPECT_EQ(drawing.lineStart(), KoGePoint3d(3, 0, 0));
     }},
    {"StartAndEndATransactionInObjectClosed",
     once("objectClosed",
          [](MisuseDrawing& drawing, const KoDbObject*, KoDbObjectId id, const char*) {
              KoDbTransactionManager& manager = *drawing.database->transactionManager();
              ASSERT_NE(manager.startTransaction(), nullptr);
              KoDbObject* object = nullptr;
              ASSERT_EQ(manager.getObject(object, id, KoDb::kForWrite), Tarn::eOk);
              EXPECT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(4, 4, 0)), Tarn::eOk);
              EXPECT_EQ(manager.endTransaction(), Tarn::eOk);
          }),
     [](MisuseDrawing& drawing, Attached&) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForRead);
         EXPECT_EQ(line->startPoint(), KoGePoint3d(2, 0, 0));
         EXPECT_EQ(line->endPoint(), KoGePoint3d(4, 4, 0));
     }},
    {"AbortATransactionInObjectClosed",
     once("objectClosed",
          [](MisuseDrawing& drawing, const KoDbObject*, KoDbObjectId id, const char*) {
              KoDbTransactionManager& manager = *drawing.database->transactionManager();
              ASSERT_NE(manager.startTransaction(), nullptr);
              KoDbObject* object = nullptr;
              ASSERT_EQ(manager.getObject(object, id, KoDb::kForWrite), Tarn::eOk);
              EXPECT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(4, 4, 0)), Tarn::eOk);
              EXPECT_EQ(manager.abortTransaction(), Tarn::eOk);
          }),
     [](MisuseDrawing& drawing, Attached&) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForRead);
         EXPECT_EQ(line->startPoint(), KoGePoint3d(2, 0, 0));
         EXPECT_EQ(line->endPoint(), KoGePoint3d(1, 1, 0));
     }},
    // While the host's transaction ends, the line closes and the reactor hears it. Another end or an abort then
    // would work on the transaction being taken down: each is refused, and the host's own end finishes as it
    // would have.
    {"AbortTheHostsTransactionInObjectClosed", always(transactionCall(&KoDbTransactionManager::abortTransaction)),
     [](MisuseDrawing& drawing, Attached& attached) { endHostTransaction(drawing, attached); }},
    {"EndTheHostsTransactionInObjectClosed", always(transactionCall(&KoDbTransactionManager::endTransaction)),
     [](MisuseDrawing& drawing, Attached& attached) { endHostTransaction(drawing, attached); }},
    {"EraseAndDeleteTheNotifierInObjectClosed",
     once("objectClosed",
          [](MisuseDrawing&, const KoDbObject*, KoDbObjectId id, const char*) {
              // The close has ended, so the line can be erased; but its reactors are still being told, so it
              // cannot leave memory yet.
              KoDbObject* object = nullptr;
              ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
              EXPECT_EQ(object->erase(), Tarn::eOk);
              EXPECT_EQ(object->close(), Tarn::eOk);
              EXPECT_EQ(kodbDeleteObject(id), Tarn::eInvalidOpenState);
          }),
     [](MisuseDrawing& drawing, Attached& attached) {
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_TRUE(drawing.line.isErased());
         detach(drawing, attached);
         EXPECT_EQ(kodbDeleteObject(drawing.line), Tarn::eOk);
     }},
    {"TakeTheNextReactorAwayWhileTheListWalksToIt",
     once("modified",
          [](MisuseDrawing&, const KoDbObject* notifier, KoDbObjectId, const char*) {
              // The reactor after this one leaves the list: a transient one is removed, a persistent one is erased
              // and deleted for good. The walk goes on without it.
              ASSERT_EQ(notifier->reactors()->length(), 2);
              void* next = (*notifier->reactors())[1];
              if (!(reinterpret_cast<std::uintptr_t>(next) & 1)) {
                  notifier->removeReactor(static_cast<KoDbObjectReactor*>(next));
                  return;
              }
              const KoDbObjectId id = KoDbReactorList::persistentId(next);
              KoDbObject* object = nullptr;
              ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
              EXPECT_EQ(object->erase(), Tarn::eOk);
              EXPECT_EQ(object->close(), Tarn::eOk);
              EXPECT_EQ(kodbDeleteObject(id), Tarn::eOk);
          }),
     [](MisuseDrawing& drawing, Attached& attached) {
         TransientHearer transient(drawing, nullptr);
         *attached.armed = false;
         {
             KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForWrite);
             if (attached.transient)
                 line->addReactor(&transient);
             else
                 line->addPersistentReactor(addPersistentHearer(drawing, u"NEXT", nullptr));
         }
         transient.events.clear(); // what it heard of its own adding
         *attached.armed = true;
         drawing.setLineStart(KoGePoint3d(2, 0, 0));
         EXPECT_TRUE(transient.events.empty());
         drawing.setLineStart(KoGePoint3d(3, 0, 0));
         KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForRead);
         EXPECT_EQ(line->reactors()->length(), 1); // only the first is left
     }},
};

class ReactorMisuse : public testing::TestWithParam<std::tuple<ReactorRow, Kind>>
{};

TEST_P(ReactorMisuse, EndsSoundly)
{
    const auto& [row, kind] = GetParam();
    MisuseDrawing drawing;
    Attached attached = attach(drawing, kind, row.behaviour());
    row.check(drawing, attached);
    detach(drawing, attached);
    kodb::test::expectWhole(*drawing.database);
    drawing.database.reset(); // while the transient reactor still lives, in case it is still attached
}

INSTANTIATE_TEST_SUITE_P(Rows, ReactorMisuse,
                         testing::Combine(testing::ValuesIn(kRows),
                                          testing::Values(Kind::kTransient, Kind::kPersistent)),
                         [](const testing::TestParamInfo<std::tuple<ReactorRow, Kind>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Kind::kTransient ? "Transient" : "Persistent");
                         });

} // namespace

namespace {

/// A database reactor that appends a line to the model space of the database it hears, at most a few times, from
/// whatever it hears while it is armed, and keeps the statuses of its appends.
class Appender : public KoDbDatabaseReactor
{
public:
    void objectAppended(const KoDbDatabase* database, const KoDbObject*) override { append(database); }
    void objectOpenedForModify(const KoDbDatabase* database, const KoDbObject*) override { append(database); }
    void objectModified(const KoDbDatabase* database, const KoDbObject*) override { append(database); }
    void headerSysVarChanged(const KoDbDatabase* database, const char16_t*, bool) override { append(database); }

    bool armed = false;
    int heard = 0;
    std::vector<Tarn::ErrorStatus> appends;

private:
    void append(const KoDbDatabase* database)
    {
        ++heard;
        if (!armed || mInside || appends.size() >= 3)
            return;
        mInside = true;
        KoDbBlockTableRecord* space = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(space, database->currentSpaceId(), KoDb::kForWrite);
        if (status == Tarn::eOk) {
            auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 5, 0));
            KoDbObjectId id;
            status = space->appendKoDbEntity(id, line);
            if (status == Tarn::eOk)
                (void)line->close();
            else
                delete line;
            (void)space->close();
        }
        appends.push_back(status);
        mInside = false;
    }
    bool mInside = false;
};

/// Throws when it hears that an object is about to change; counts what it heard.
class ThrowingDatabaseReactor : public KoDbDatabaseReactor
{
public:
    explicit ThrowingDatabaseReactor(bool throws) : mThrows(throws) {}
    void objectOpenedForModify(const KoDbDatabase*, const KoDbObject*) override
    {
        ++heard;
        if (mThrows)
            throw std::runtime_error("objectOpenedForModify");
    }
    int heard = 0;

private:
    bool mThrows;
};

// A database reactor that throws when an object is about to change: every reactor still hears it, the exception
// goes on to the host before the change is made, and the object can be changed and closed afterwards.
TEST(DatabaseReactorMisuse, ThrowWhenAnObjectIsAboutToChange)
{
    MisuseDrawing drawing;
    ThrowingDatabaseReactor thrower(true);
    ThrowingDatabaseReactor counter(false);
    drawing.database->addReactor(&thrower);
    drawing.database->addReactor(&counter);
    auto* line = drawing.open<KoDbLine>(drawing.line, KoDb::kForWrite);
    ASSERT_NE(line, nullptr);
    EXPECT_THROW((void)line->setStartPoint(KoGePoint3d(2, 0, 0)), std::runtime_error);
    EXPECT_EQ(counter.heard, 1);
    drawing.database->removeReactor(&thrower);
    EXPECT_EQ(line->setStartPoint(KoGePoint3d(3, 0, 0)), Tarn::eOk);
    EXPECT_EQ(counter.heard, 2) << "the change that did not happen is told again";
    EXPECT_EQ(line->close(), Tarn::eOk);
    drawing.database->removeReactor(&counter);
    EXPECT_EQ(drawing.lineStart(), KoGePoint3d(3, 0, 0));
    drawing.setLineStart(KoGePoint3d(4, 0, 0));
    kodb::test::expectWhole(*drawing.database);
}

/// Throws when it hears of a change that an object's close reports; counts what it heard.
class ThrowingChangeHearer : public KoDbDatabaseReactor
{
public:
    void objectModified(const KoDbDatabase*, const KoDbObject* object) override { hear("objectModified", object); }
    void objectErased(const KoDbDatabase*, const KoDbObject* object, bool) override { hear("objectErased", object); }
    std::vector<std::string> heard;

private:
    void hear(const char* event, const KoDbObject* object)
    {
        heard.push_back(event);
        EXPECT_TRUE(object->isReadEnabled() && !object->isWriteEnabled()) << event;
        throw std::runtime_error(event);
    }
};

// A database reactor that throws as it hears of the change at the close of an object without reactors of its own:
// the close is done all the same and the object closed, the exception goes on to the host once, and the change is
// kept; for a modification and for an erase.
TEST(DatabaseReactorMisuse, ThrowAtTheCloseOfAnObjectWithoutReactors)
{
    for (const bool erasing : {false, true}) {
        SCOPED_TRACE(erasing ? "erase" : "modify");
        MisuseDrawing drawing;
        ThrowingChangeHearer thrower;
        drawing.database->addReactor(&thrower);
        auto* line = drawing.open<KoDbLine>(drawing.line, KoDb::kForWrite);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(erasing ? line->erase() : line->setStartPoint(KoGePoint3d(2, 0, 0)), Tarn::eOk);
        try {
            (void)line->close();
            ADD_FAILURE() << "the reactor's exception did not reach the host";
        } catch (const std::runtime_error& thrown) {
            EXPECT_STREQ(thrown.what(), erasing ? "objectErased" : "objectModified");
        }
        EXPECT_EQ(thrower.heard.size(), 1u);
        EXPECT_FALSE(line->isReadEnabled());
        EXPECT_EQ(drawing.line.stub()->readerCount(), 0);
        drawing.database->removeReactor(&thrower);
        EXPECT_EQ(drawing.line.isErased(), erasing);
        if (!erasing) {
            EXPECT_EQ(drawing.lineStart(), KoGePoint3d(2, 0, 0));
        }
        kodb::test::expectWhole(*drawing.database);
    }
}

/// Throws when an object open for write closes.
class ThrowingDocumentListener : public KoDbHostDocumentListener
{
public:
    void objectClosedForWrite(const KoDbObject*) override { throw std::runtime_error("objectClosedForWrite"); }
};

/// Throws when it is asked to redraw an entity; counts the requests.
class ThrowingGraphics : public KoDbHostGraphicsServices
{
public:
    Tarn::ErrorStatus pushMarkerOverride(KoGiSubEntityTraits*, bool, std::int64_t) override { return Tarn::eOk; }
    Tarn::ErrorStatus popMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    Tarn::ErrorStatus clearMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    void redrawEntity(const KoDbEntity*) override
    {
        ++redraws;
        throw std::runtime_error("redrawEntity");
    }
    int redraws = 0;
};

// The host's services that hear of a close throw: the entity's close is done all the same (the graphics are still
// asked to redraw it after the listener threw), and the first exception goes on to the host.
TEST(HostServicesMisuse, AListenerAndGraphicsThatThrowOnACloseLeaveTheEntityClosed)
{
    MisuseDrawing drawing;
    ThrowingDocumentListener listener;
    ThrowingGraphics graphics;
    drawing.host.setDocumentListener(&listener);
    drawing.host.setGraphicsServices(&graphics);
    drawing.host.setWorkingDatabase(drawing.database.get());
    KoDbGlobals* globals = getGlobalsOf(drawing.database.get());
    ASSERT_NE(globals, nullptr);
    const bool reported = globals->reportsWriteCloses();
    globals->setReportsWriteCloses(true);
    auto* line = drawing.open<KoDbLine>(drawing.line, KoDb::kForWrite);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->setStartPoint(KoGePoint3d(2, 0, 0)), Tarn::eOk);
    try {
        (void)line->close();
        ADD_FAILURE() << "the listener's exception did not reach the host";
    } catch (const std::runtime_error& thrown) {
        EXPECT_STREQ(thrown.what(), "objectClosedForWrite");
    }
    EXPECT_EQ(graphics.redraws, 1);
    globals->setReportsWriteCloses(reported);
    drawing.host.setDocumentListener(nullptr);
    drawing.host.setGraphicsServices(nullptr);
    drawing.setLineStart(KoGePoint3d(3, 0, 0));
    EXPECT_EQ(drawing.lineStart(), KoGePoint3d(3, 0, 0));
    drawing.host.setWorkingDatabase(nullptr);
    kodb::test::expectWhole(*drawing.database);
}

TEST(DatabaseReactorMisuse, AppendWhileASaveRuns)
{
    MisuseDrawing drawing;
    Appender appender;
    drawing.database->addReactor(&appender);
    kodb::test::TempFolder folder;
    const std::u16string path = folder.file("drawing.zsf");
    appender.armed = true;
    EXPECT_EQ(drawing.database->saveAs(path.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    appender.armed = false;
    EXPECT_FALSE(appender.appends.empty()); // the save let the reactor in
    drawing.database->removeReactor(&appender);
    kodb::test::expectWhole(*drawing.database);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    kodb::test::expectWhole(back);
}

TEST(DatabaseReactorMisuse, AppendWhileAReadRuns)
{
    kodb::test::TempFolder folder;
    const std::u16string path = folder.file("drawing.zsf");
    {
        MisuseDrawing drawing;
        ASSERT_EQ(drawing.database->saveAs(path.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    kodb::test::TestHost host;
    KoDbDatabase back(false, true);
    Appender appender;
    back.addReactor(&appender);
    appender.armed = true;
    EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    appender.armed = false;
    back.removeReactor(&appender);
    kodb::test::expectWhole(back);
    EXPECT_FALSE(appender.appends.empty()); // the read let the reactor in
}

} // namespace

namespace {

/// Opens the object it hears of, and another object of its database, when told goodbye.
class GoodbyeOpener : public KoDbObjectReactor
{
public:
    explicit GoodbyeOpener(KoDbObjectId other) : mOther(other) {}
    void goodbye(const KoDbObject* object) override
    {
        ++goodbyes;
        for (const KoDbObjectId id : {object->objectId(), mOther}) {
            KoDbObject* opened = nullptr;
            if (kodbOpenKoDbObject(opened, id, KoDb::kForWrite) == Tarn::eOk)
                (void)opened->close();
        }
    }
    int goodbyes = 0;

private:
    KoDbObjectId mOther;
};

// A database that ends with reactors on its objects tells each goodbye once, also a persistent reactor that is
// itself going, and a reactor that opens objects of the ending database meanwhile gets statuses.
TEST(DestroyMisuse, ReactorsHearGoodbyeWhileTheirDatabaseEnds)
{
    MisuseDrawing drawing;
    const KoDbObjectId persistent = addPersistentHearer(drawing, u"HEARER", nullptr);
    GoodbyeOpener opener(drawing.database->layerZero());
    {
        KoDbObjectPointer<KoDbLine> line(drawing.line, KoDb::kForWrite);
        line->addPersistentReactor(persistent);
        line->addReactor(&opener);
    }
    drawing.database.reset();
    EXPECT_EQ(opener.goodbyes, 1);
}

} // namespace

namespace {

/// Hears the save notices; throws in the one it is set to.
class SaveListener : public KoRxEventReactor
{
public:
    explicit SaveListener(std::string throwsIn = {}) : mThrowsIn(std::move(throwsIn)) {}
    void beginSave(KoDbDatabase*, const char16_t*) override { hear("beginSave"); }
    void saveComplete(KoDbDatabase*, const char16_t*) override { hear("saveComplete"); }
    void abortSave(KoDbDatabase*) override { hear("abortSave"); }
    void beginZtxOut(KoDbDatabase*) override { hear("beginZtxOut"); }
    void ztxOutComplete(KoDbDatabase*) override { hear("ztxOutComplete"); }
    void abortZtxOut(KoDbDatabase*) override { hear("abortZtxOut"); }
    void beginZtxIn(KoDbDatabase*) override { hear("beginZtxIn"); }
    void ztxInComplete(KoDbDatabase*) override { hear("ztxInComplete"); }
    void abortZtxIn(KoDbDatabase*) override { hear("abortZtxIn"); }
    std::vector<std::string> heard;

private:
    void hear(const char* event)
    {
        heard.emplace_back(event);
        if (mThrowsIn == event)
            throw std::runtime_error(event);
    }
    std::string mThrowsIn;
};

/// A save, exchange write or exchange read whose listener throws in one notice, by the entry the host calls.
struct SaveNoticeRow
{
    const char* name;
    const char* throwsIn;
    /// save() over the drawing's own file, saveAs (replacing or direct), ztxOut or ztxIn.
    enum class Entry { kSaveAs, kSaveAsDirect, kSave, kZtxOut, kZtxIn } entry;
    bool exchange() const { return entry == Entry::kZtxOut || entry == Entry::kZtxIn; }
    /// What the listener that does not throw hears.
    std::vector<std::string> heard() const
    {
        if (entry == Entry::kZtxOut)
            return {"beginZtxOut", "ztxOutComplete"};
        if (entry == Entry::kZtxIn)
            return {"beginZtxIn", "ztxInComplete"};
        return {"beginSave", "saveComplete"};
    }
};

/// The start point of the line of that handle in the database.
KoGePoint3d lineStartIn(KoDbDatabase& database, const KoDbHandle& handle)
{
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDbLine> line(id, KoDb::kForRead);
    EXPECT_EQ(line.status(), Tarn::eOk);
    return line.status() == Tarn::eOk ? line->startPoint() : KoGePoint3d(-1, -1, -1);
}

const SaveNoticeRow kSaveNoticeRows[] = {
    {"ThrowInBeginSaveAs", "beginSave", SaveNoticeRow::Entry::kSaveAs},
    {"ThrowInBeginSaveAsDirect", "beginSave", SaveNoticeRow::Entry::kSaveAsDirect},
    {"ThrowInBeginSave", "beginSave", SaveNoticeRow::Entry::kSave},
    {"ThrowInSaveCompleteOfSaveAs", "saveComplete", SaveNoticeRow::Entry::kSaveAs},
    {"ThrowInSaveCompleteOfSave", "saveComplete", SaveNoticeRow::Entry::kSave},
    {"ThrowInBeginZtxOut", "beginZtxOut", SaveNoticeRow::Entry::kZtxOut},
    {"ThrowInZtxOutComplete", "ztxOutComplete", SaveNoticeRow::Entry::kZtxOut},
    {"ThrowInBeginZtxIn", "beginZtxIn", SaveNoticeRow::Entry::kZtxIn},
    {"ThrowInZtxInComplete", "ztxInComplete", SaveNoticeRow::Entry::kZtxIn},
};

class SaveNoticeMisuse : public testing::TestWithParam<SaveNoticeRow>
{};

// A listener that throws in a save, write or read notice does not stop the work: the file holds the drawing (or the
// drawing read holds the file's), the other listener hears the begin and the end, no save is left in progress, the
// drawing keeps its own file for the next save, and the exception then reaches the host.
TEST_P(SaveNoticeMisuse, TheSaveIsDoneAndTheExceptionFollows)
{
    const SaveNoticeRow& row = GetParam();
    MisuseDrawing drawing;
    kodb::test::TempFolder folder;
    const std::u16string path = folder.file(row.exchange() ? "drawing.ztx" : "drawing.zsf");
    const KoDbHandle handle = drawing.line.handle();
    if (row.entry == SaveNoticeRow::Entry::kSave) {
        // save() writes over the file that the drawing was read from.
        ASSERT_EQ(drawing.database->saveAs(path.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        drawing.database = std::make_unique<KoDbDatabase>(false, true);
        ASSERT_EQ(drawing.database->readZsfFile(path.c_str()), Tarn::eOk);
        ASSERT_EQ(drawing.database->getKoDbObjectId(drawing.line, false, handle), Tarn::eOk);
    }
    drawing.setLineStart(KoGePoint3d(5, 0, 0));
    if (row.entry == SaveNoticeRow::Entry::kZtxIn) {
        ASSERT_EQ(drawing.database->ztxOut(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase readInto(false, true);
    KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj();
    ASSERT_NE(broadcaster, nullptr);
    SaveListener thrower(row.throwsIn);
    SaveListener counter;
    broadcaster->addReactor(&thrower);
    broadcaster->addReactor(&counter);
    try {
        switch (row.entry) {
        case SaveNoticeRow::Entry::kSaveAs:
            (void)drawing.database->saveAs(path.c_str(), true, KoDb::kZsfCurrent);
            break;
        case SaveNoticeRow::Entry::kSaveAsDirect:
            (void)drawing.database->saveAs(path.c_str(), false, KoDb::kZsfCurrent);
            break;
        case SaveNoticeRow::Entry::kSave: (void)drawing.database->save(); break;
        case SaveNoticeRow::Entry::kZtxOut: (void)drawing.database->ztxOut(path.c_str()); break;
        case SaveNoticeRow::Entry::kZtxIn: (void)readInto.ztxIn(path.c_str()); break;
        }
        ADD_FAILURE() << "the listener's exception did not reach the host";
    } catch (const std::runtime_error& thrown) {
        EXPECT_STREQ(thrown.what(), row.throwsIn);
    }
    broadcaster->removeReactor(&thrower);
    broadcaster->removeReactor(&counter);
    EXPECT_EQ(counter.heard, row.heard());
    EXPECT_EQ(broadcaster->flags(), 0u) << "a save is still being begun";
    EXPECT_EQ(broadcaster->vetoSave(), Tarn::eNotApplicable);
    if (row.entry == SaveNoticeRow::Entry::kZtxIn) {
        EXPECT_EQ(lineStartIn(readInto, handle), KoGePoint3d(5, 0, 0));
        kodb::test::expectWhole(readInto);
    } else {
        KoDbDatabase back(false, true);
        ASSERT_EQ(row.exchange() ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
        EXPECT_EQ(lineStartIn(back, handle), KoGePoint3d(5, 0, 0));
    }
    if (row.entry == SaveNoticeRow::Entry::kSave) {
        drawing.setLineStart(KoGePoint3d(6, 0, 0));
        EXPECT_EQ(drawing.database->save(), Tarn::eOk) << "the drawing lost its own file";
    }
    const auto left = std::distance(std::filesystem::directory_iterator(folder.path("")), {});
    EXPECT_EQ(left, 1) << "a scratch file was left beside the drawing";
    kodb::test::expectWhole(*drawing.database);
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveNoticeMisuse, testing::ValuesIn(kSaveNoticeRows),
                         [](const testing::TestParamInfo<SaveNoticeRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
