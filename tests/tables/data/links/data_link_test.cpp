/*
 * Tests data links, the objects of a drawing that tie table data to an outside source, without any
 * real source: an adapter that counts its calls stands in for it. Links are made through the
 * drawing's manager, which keeps them in a dictionary under their names, and an update goes from
 * the link to the adapter that a registered provider serves for the link's adapter id. The adapter
 * manager is reached without a drawing, so a provider has to be unregistered before it goes away.
 * The later tests write links out, read them back and clone them between drawings.
 */
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/tables/data/data_adapter.h>
#include <kodb/tables/data/data_link.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/drawing_helpers.h"
#include "support/redraw_watch.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "tables/data/links/data_link_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kodb::platform::SystemTime;

// An adapter of the tests: it counts its updates and answers what the test sets.
class CountingAdapter : public KoDbDataAdapter
{
public:
    bool isValid(KoDbDataLink*) override { return valid; }
    // Hands a new object to the caller and keeps no pointer to it, so the link decides whether it
    // joins the drawing. The count shows whether a link asks for a cache more than once.
    KoDbObject* createCache(KoDbDataLink*) override
    {
        ++caches;
        return new KoDbDictionary;
    }
    // Keeps the arguments of the latest call, so a test sees what the link passed on after
    // checking and combining the options. The kept cache pointer is borrowed and good only while
    // the link's cache lives.
    Tarn::ErrorStatus update(KoDbDataLink*, KoDbObject* cache, std::int32_t direction, std::uint32_t option) override
    {
        ++updates;
        lastCache = cache;
        lastDirection = direction;
        lastOption = option;
        return answer;
    }

    bool valid = true;
    // A test sets an error here to play a source that fails; the update is still counted.
    Tarn::ErrorStatus answer = Tarn::eOk;
    int caches = 0;
    int updates = 0;
    KoDbObject* lastCache = nullptr;
    std::int32_t lastDirection = 0;
    std::uint32_t lastOption = 0;
};

// Serves its one adapter under its one id. The adapter is a member, so any pointer handed out dies
// with the provider.
class CountingProvider : public KoDbDataAdapterProvider
{
public:
    explicit CountingProvider(std::u16string id) : id(std::move(id)) {}
    KoDbDataAdapter* dataAdapter(const char16_t* adapterId) override
    {
        // Counted before the id is compared, so questions that find nothing count too. The tests
        // use this to tell a remembered adapter from one asked for again.
        ++asked;
        // The null test comes first because comparing a string with a null pointer is undefined.
        // The comparison minds case: "kotestcache" does not match "KoTestCache".
        return adapterId && id == adapterId ? &adapter : nullptr;
    }

    std::u16string id;
    CountingAdapter adapter;
    int asked = 0;
};

// Registers a provider for the test's lifetime.
struct RegisteredProvider
{
    explicit RegisteredProvider(const char16_t* id) : provider(id)
    {
        EXPECT_EQ(kodbGetDataAdapterManager()->registerAdapterProvider(&provider), Tarn::eOk);
    }
    // The body runs before the members are destroyed, so the manager lets go of the provider while
    // it still exists. Without this the manager would keep a pointer to a dead object for the
    // tests that follow.
    ~RegisteredProvider() { (void)kodbGetDataAdapterManager()->unregisterAdapterProvider(&provider); }
    CountingProvider provider;
};

// Writes down the notices in the order they come. Each notice adds to the events and the links,
// but only those about targets add to the targets: one change and one added and removed target
// give 3 events, 3 links and 2 targets.
class RecordingReactor : public KoDbDataLinkManagerReactor
{
public:
    Tarn::ErrorStatus dataLinkModified(const KoDbObjectId& link) override
    {
        events.push_back(u"modified");
        links.push_back(link);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus targetAdded(const KoDbObjectId& link, const KoDbObjectId& target) override
    {
        events.push_back(u"added");
        links.push_back(link);
        targets.push_back(target);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus targetRemoved(const KoDbObjectId& link, const KoDbObjectId& target) override
    {
        events.push_back(u"removed");
        links.push_back(link);
        targets.push_back(target);
        return Tarn::eOk;
    }

    std::vector<std::u16string> events;
    std::vector<KoDbObjectId> links;
    std::vector<KoDbObjectId> targets;
};

// Makes a link through the manager of the drawing. The adapter id need not be served by anyone at
// this point: the tests of the dictionary register no provider. A failure is reported but does not
// stop the caller.
KoDbObjectId makeLink(KoDbDatabase& database, const char16_t* name, const char16_t* adapter = u"KoTestCounting",
                      const char16_t* connection = u"source")
{
    KoDbObjectId id;
    EXPECT_EQ(database.getDataLinkManager()->createDataLink(adapter, name, u"about", connection, id), Tarn::eOk);
    return id;
}

// Any object of the drawing, to stand as a target.
KoDbObjectId someObject(KoDbDatabase& database)
{
    // This dictionary is there in a new drawing and is easy to find again in one read back from a
    // file, where the id itself is another.
    return database.namedObjectsDictionaryId();
}

TEST(DataLinkManager, KeepsTheLinksInTheDataLinkDictionary)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbDataLinkManager* manager = database.getDataLinkManager();
    ASSERT_NE(manager, nullptr);
    // The count is asked before the dictionary's id is looked at, so that a count that made the
    // dictionary would show in the next check.
    EXPECT_EQ(manager->dataLinkCount(), 0);
    EXPECT_TRUE(database.dataLinkDictionaryId().isNull()) << "counting makes no dictionary";

    const KoDbObjectId first = makeLink(database, u"Prices");
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(database.dataLinkDictionaryId().isNull());
    EXPECT_EQ(manager->dataLinkCount(), 1);
    {
        KoDbDataLink* link = nullptr;
        ASSERT_EQ(manager->getDataLink(u"Prices", link, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(std::u16string(link->name()), u"Prices");
        EXPECT_EQ(std::u16string(link->description()), u"about");
        EXPECT_EQ(std::u16string(link->dataAdapterId()), u"KoTestCounting");
        EXPECT_EQ(std::u16string(link->connectionString()), u"source");
        // Once a link is in the dictionary its own name field is empty and name() answers from the
        // key, so code that reads the field directly sees nothing.
        EXPECT_EQ(KoDbImpDataLink::of(link)->name, u"") << "the key is the name now";
        // The manager gave a bare open pointer, so the link must be closed by hand; there is no
        // object pointer here to do it.
        EXPECT_EQ(link->close(), Tarn::eOk);
    }

    // A second link under a taken name stays outside the drawing.
    auto* twin = new KoDbDataLink;
    // A link outside a drawing has no key, so the name is kept in the link until it is added.
    ASSERT_EQ(twin->setName(u"Prices"), Tarn::eOk);
    KoDbObjectId twinId;
    EXPECT_EQ(manager->addDataLink(twin, twinId), Tarn::eDuplicateKey);
    EXPECT_TRUE(twinId.isNull());
    EXPECT_TRUE(twin->objectId().isNull());
    // The refused add did not take the link over, so it still belongs to the test.
    delete twin;

    KoDbObjectId none;
    // A null name and an empty adapter id are both refused before anything is stored: the id stays
    // null and the count stays 1.
    EXPECT_EQ(manager->createDataLink(u"KoTestCounting", nullptr, nullptr, nullptr, none), Tarn::eInvalidInput);
    EXPECT_EQ(manager->createDataLink(u"", u"Empty", nullptr, nullptr, none), Tarn::eInvalidInput);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(manager->dataLinkCount(), 1);

    const KoDbObjectId second = makeLink(database, u"Costs");
    KoArray<KoDbObjectId> ids;
    // A null id is put in beforehand to show that the ids are appended: the call answers 2, the
    // number it found, while the array grows to 3.
    ids.append(KoDbObjectId());
    EXPECT_EQ(manager->getDataLink(ids), 2);
    EXPECT_EQ(ids.length(), 3) << "the array is not emptied first";

    KoDbObjectId found;
    EXPECT_EQ(manager->getDataLink(u"Costs", found), Tarn::eOk);
    EXPECT_EQ(found, second);
    KoDbObjectId removed;
    EXPECT_EQ(manager->removeDataLink(u"Costs", removed), Tarn::eOk);
    EXPECT_EQ(removed, second);
    // The variable still holds the link found above, so the null check after this shows that a
    // failed lookup clears its result.
    EXPECT_EQ(manager->getDataLink(u"Costs", found), Tarn::eKeyNotFound);
    EXPECT_TRUE(found.isNull());
    EXPECT_EQ(manager->removeDataLink(first), Tarn::eOk);
    EXPECT_EQ(manager->dataLinkCount(), 0);
}

// Renaming a link in a drawing changes its key in the dictionary, so the rules for keys apply: no
// name already taken, no null, no forbidden character.
TEST(DataLinkManager, RenamesALinkThroughItsDictionary)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = makeLink(database, u"Prices");
    (void)makeLink(database, u"Costs");
    KoDbObjectPointer<KoDbDataLink> link(id, KoDb::kForWrite);
    ASSERT_EQ(link.status(), Tarn::eOk);
    EXPECT_EQ(link->setName(u"Costs"), Tarn::eDuplicateKey);
    EXPECT_EQ(link->setName(nullptr), Tarn::eInvalidInput);
    // The refused names must leave the old one in place, and this one fails for the sign "<"
    // alone.
    EXPECT_EQ(link->setName(u"a<b"), Tarn::eInvalidInput);
    EXPECT_EQ(link->setName(u"Rates"), Tarn::eOk);
    EXPECT_EQ(std::u16string(link->name()), u"Rates");
    KoDbObjectId found;
    // Looking up the new name gives the same id, so the link kept its identity and only its key
    // moved.
    EXPECT_EQ(database.getDataLinkManager()->getDataLink(u"Rates", found), Tarn::eOk);
    EXPECT_EQ(found, id);
}

TEST(DataLinkManager, ReactorsHearOfConnectionsAndTargets)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbDataLinkManager* manager = database.getDataLinkManager();
    RecordingReactor reactor;
    EXPECT_EQ(kodbAddReactor(manager, &reactor), Tarn::eOk);
    // Adding the same reactor again succeeds but changes nothing. The single notices and the
    // failing second removal below both depend on that.
    EXPECT_EQ(kodbAddReactor(manager, &reactor), Tarn::eOk);
    EXPECT_EQ(kodbAddReactor(nullptr, &reactor), Tarn::eInvalidInput);
    EXPECT_EQ(kodbAddReactor(manager, nullptr), Tarn::eInvalidInput);

    const KoDbObjectId id = makeLink(database, u"Prices");
    // Only the events are emptied. The links are expected to hold exactly three ids at the end, so
    // creating a link must send none of these notices.
    reactor.events.clear();
    const KoDbObjectId target = someObject(database);
    {
        KoDbObjectPointer<KoDbDataLink> link(id, KoDb::kForWrite);
        ASSERT_EQ(link->setConnectionString(u"other"), Tarn::eOk);
        // Setting the string the link already has is no change, so it brings no second "modified".
        ASSERT_EQ(link->setConnectionString(u"other"), Tarn::eOk);
        EXPECT_TRUE(link->isWriteEnabled()) << "the link is open for write again after the reactors ran";
        KoDbImpDataLink& imp = *KoDbImpDataLink::of(link.object());
        imp.addTarget(target, true);
        // A target already known is not announced again, and one removal is enough to take it
        // away, so adding twice does not count up.
        imp.addTarget(target, true);
        EXPECT_EQ(imp.removeTarget(target), Tarn::eOk);
        EXPECT_EQ(imp.removeTarget(target), Tarn::eKeyNotFound);
    }
    EXPECT_EQ(reactor.events, (std::vector<std::u16string>{u"modified", u"added", u"removed"}))
        << "one registration, one notice per change";
    EXPECT_EQ(reactor.links, (std::vector<KoDbObjectId>{id, id, id}));
    EXPECT_EQ(reactor.targets, (std::vector<KoDbObjectId>{target, target}));

    EXPECT_EQ(kodbRemoveReactor(manager, &reactor), Tarn::eOk);
    EXPECT_EQ(kodbRemoveReactor(manager, &reactor), Tarn::eKeyNotFound);
    EXPECT_EQ(kodbRemoveReactor(nullptr, &reactor), Tarn::eInvalidInput);
}

TEST(DataAdapterManager, RemembersTheAdaptersOfItsProviders)
{
    KoDbDataAdapterManager* manager = kodbGetDataAdapterManager();
    // A junk value that is never followed. It is there so that the check below can tell a pointer
    // set to null from one left alone.
    KoDbDataAdapter* adapter = reinterpret_cast<KoDbDataAdapter*>(1);
    EXPECT_EQ(manager->getDataAdapter(nullptr, adapter), Tarn::eInvalidInput);
    EXPECT_EQ(adapter, nullptr);
    EXPECT_EQ(manager->getDataAdapter(u"", adapter), Tarn::eInvalidInput);
    EXPECT_EQ(manager->registerAdapterProvider(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(manager->unregisterAdapterProvider(nullptr), Tarn::eInvalidInput);

    // Other providers may be registered already, so the counts and indexes are taken relative to
    // this number.
    const std::int32_t before = manager->adapterProviderCount();
    CountingProvider provider(u"KoTestCache");
    ASSERT_EQ(manager->registerAdapterProvider(&provider), Tarn::eOk);
    ASSERT_EQ(manager->registerAdapterProvider(&provider), Tarn::eOk);
    EXPECT_EQ(manager->adapterProviderCount(), before + 1);
    // A new provider goes to the end, so its index is the former count. The indexes just past the
    // end and below zero give null, not an error.
    EXPECT_EQ(manager->getAdapterProvider(before), &provider);
    EXPECT_EQ(manager->getAdapterProvider(before + 1), nullptr);
    EXPECT_EQ(manager->getAdapterProvider(-1), nullptr);

    ASSERT_EQ(manager->getDataAdapter(u"KoTestCache", adapter), Tarn::eOk);
    EXPECT_EQ(adapter, &provider.adapter);
    // Read after the first lookup, since how often that one asks is not what is tested; the
    // repeated lookup must add nothing.
    const int asked = provider.asked;
    ASSERT_EQ(manager->getDataAdapter(u"KoTestCache", adapter), Tarn::eOk);
    EXPECT_EQ(provider.asked, asked) << "a found adapter is remembered";
    // The cache is keyed with case: another spelling asks the providers again and finds nothing here.
    EXPECT_EQ(manager->getDataAdapter(u"kotestcache", adapter), Tarn::eDataLinkAdapterNotFound);
    EXPECT_EQ(adapter, nullptr);
    EXPECT_GT(provider.asked, asked);

    // The provider is a local, and the manager holds its address and a pointer to its adapter, so
    // both must be given up before the function ends.
    ASSERT_EQ(manager->unregisterAdapterProvider(&provider), Tarn::eOk);
    EXPECT_EQ(manager->unregisterAdapterProvider(&provider), Tarn::eKeyNotFound);
    EXPECT_EQ(manager->getDataAdapter(u"KoTestCache", adapter), Tarn::eDataLinkAdapterNotFound)
        << "an unregistered provider's adapters are forgotten";
    EXPECT_EQ(manager->adapterProviderCount(), before);
}

// Takes one link through its possible outcomes in turn: never updated, nothing to do, refused,
// succeeded, failed and without an adapter. Each step starts from the state the one before it
// left, so the order matters.
TEST(DataLinks, UpdateThroughTheirAdapterAndRecordTheOutcome)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    RegisteredProvider registered(u"KoTestCounting");
    CountingAdapter& adapter = registered.provider.adapter;
    const KoDbObjectId id = makeLink(database, u"Prices");
    KoDbObjectPointer<KoDbDataLink> link(id, KoDb::kForWrite);
    ASSERT_EQ(link.status(), Tarn::eOk);
    KoDbImpDataLink& imp = *KoDbImpDataLink::of(link.object());

    // The three results start with values that are not expected back, so the checks show that a
    // link never updated still writes each of them.
    KoDb::UpdateDirection direction = KoDb::kUpdateDirectionDataToSource;
    SystemTime time{1, 1, 1, 1, 1, 1, 1, 1};
    KoString message(u"stale");
    EXPECT_EQ(link->getUpdateStatus(&direction, &time, &message), Tarn::eDataLinkNotUpdatedYet);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(time, (SystemTime{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(message.isEmpty());

    // Without targets nothing happens, unless the update is asked to run anyway.
    EXPECT_EQ(link->update(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), Tarn::eOk);
    // The call succeeded without reaching the adapter, so success alone does not mean that data
    // was moved.
    EXPECT_EQ(adapter.updates, 0);
    // This link has no targets, which would have made the call succeed, so the direction is
    // checked before the targets are.
    EXPECT_EQ(link->update(static_cast<KoDb::UpdateDirection>(3), KoDb::kUpdateOptionNone), Tarn::eInvalidInput);

    // Writing back needs the link's own permission; the caller's option does not give it.
    EXPECT_EQ(imp.update(KoDb::kUpdateDirectionDataToSource, KoDb::kUpdateOptionAllowSourceUpdate,
                         KoDbImpDataLink::kUpdateWithoutTargets),
              Tarn::eDataLinkSourceUpdateNotAllowed);
    // The refusal is returned to the caller but not recorded as an outcome: the link still counts
    // as not updated.
    EXPECT_EQ(link->getUpdateStatus(nullptr, nullptr, nullptr), Tarn::eDataLinkNotUpdatedYet);
    EXPECT_EQ(adapter.updates, 0);

    // Puts a message in the link, so that the empty one after the successful update proves that it
    // was cleared.
    ASSERT_EQ(link->setUpdateStatus(u"by hand"), Tarn::eOk);
    ASSERT_EQ(link->setUpdateOption(KoDb::kUpdateOptionAllowSourceUpdate), Tarn::eOk);
    {
        // Holds the clock still, so that the recorded time and the one computed below are equal to
        // the last digit. The comparison of times has to stay inside these braces.
        const kodb::platform::ScopedTestClock clock(kodb::platform::FileTime{133500000000000000ull}, 0);
        EXPECT_EQ(imp.update(KoDb::kUpdateDirectionDataToSource, KoDb::kUpdateOptionUpdateRowHeight,
                             KoDbImpDataLink::kUpdateWithoutTargets),
                  Tarn::eOk);
        SystemTime expected{};
        // The expected time is made from the universal time, not the local one, which is the form
        // the link records.
        ASSERT_TRUE(kodb::platform::systemTimeFromFileTime(kodb::platform::universalNow(), expected));
        EXPECT_EQ(link->getUpdateStatus(&direction, &time, &message), Tarn::eOk);
        EXPECT_EQ(time, expected);
    }
    EXPECT_EQ(direction, KoDb::kUpdateDirectionDataToSource);
    EXPECT_TRUE(message.isEmpty()) << "a success empties the message";
    EXPECT_EQ(adapter.updates, 1);
    EXPECT_EQ(adapter.lastDirection, KoDb::kUpdateDirectionDataToSource);
    // The adapter receives the link's own options joined with the caller's: the permission came
    // from the link, the row height from the call.
    EXPECT_EQ(adapter.lastOption, KoDb::kUpdateOptionAllowSourceUpdate | KoDb::kUpdateOptionUpdateRowHeight);
    // The cache joined the drawing, owned by the link, and is made once.
    ASSERT_NE(adapter.lastCache, nullptr);
    EXPECT_FALSE(imp.cache().id().isNull());
    EXPECT_EQ(adapter.lastCache->objectId(), imp.cache().id());
    EXPECT_EQ(adapter.lastCache->ownerId(), id);
    // From here the adapter fails, which shows that a failure is recorded with its direction as
    // well as returned.
    adapter.answer = Tarn::eDataLinkConnectionFailed;
    EXPECT_EQ(imp.update(KoDb::kUpdateDirectionSourceToData, 0, KoDbImpDataLink::kUpdateWithoutTargets),
              Tarn::eDataLinkConnectionFailed);
    // Two updates reached the adapter and one cache was made: the second update found the first
    // one's cache, even though it failed.
    EXPECT_EQ(adapter.caches, 1);
    EXPECT_EQ(link->getUpdateStatus(&direction, nullptr, nullptr), Tarn::eDataLinkConnectionFailed);
    EXPECT_EQ(direction, KoDb::kUpdateDirectionSourceToData);
    // The adapter gave only an error code; the sentence is made from that code.
    EXPECT_EQ(std::u16string(imp.updateStatusText().kwszPtr()), u"The source of the data link cannot be connected to.");

    // A link whose adapter nobody serves records that, with the time of the attempt.
    ASSERT_EQ(link->setDataAdapterId(u"KoTestNobody"), Tarn::eOk);
    // The refused empty id leaves "KoTestNobody" in place, which the update below relies on to
    // find no adapter.
    EXPECT_EQ(link->setDataAdapterId(u""), Tarn::eInvalidInput);
    // The update below goes through the public call, which does nothing for a link without
    // targets, so one is needed to reach the search for the adapter.
    imp.addTarget(someObject(database), false);
    {
        // Another moment than that of the earlier update, so a time left over from it would not
        // pass.
        const kodb::platform::ScopedTestClock clock(kodb::platform::FileTime{133600000000000000ull}, 0);
        EXPECT_EQ(link->update(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone),
                  Tarn::eDataLinkAdapterNotFound);
        SystemTime expected{};
        ASSERT_TRUE(kodb::platform::systemTimeFromFileTime(kodb::platform::universalNow(), expected));
        EXPECT_EQ(link->getUpdateStatus(nullptr, &time, nullptr), Tarn::eDataLinkAdapterNotFound);
        EXPECT_EQ(time, expected);
    }
    EXPECT_FALSE(link->isValid());
    KoArray<KoString> names;
    EXPECT_EQ(link->getSourceFiles(KoDb::kDataLinkGetSourceContextUnknown, names), Tarn::eDataLinkAdapterNotFound);
}

// The link keeps no answer of its own about its source: each question goes to the adapter, so
// changing the adapter's flag changes the link's answer at once.
TEST(DataLinks, AskTheirAdapterOfTheirSource)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    RegisteredProvider registered(u"KoTestCounting");
    KoDbObjectPointer<KoDbDataLink> link(makeLink(database, u"Prices"), KoDb::kForWrite);
    EXPECT_TRUE(link->isValid());
    registered.provider.adapter.valid = false;
    EXPECT_FALSE(link->isValid());
    KoArray<KoString> names;
    // The tests' adapter does not override this or the next call, so the answers are those of the
    // base class, passed on unchanged by the link.
    EXPECT_EQ(link->getSourceFiles(KoDb::kDataLinkGetSourceContextUnknown, names), Tarn::eNotImplementedYet);
    EXPECT_EQ(link->repathSourceFiles(u"/base", KoDb::kPathOptionNone), Tarn::eNotImplementedYet);
    KoDbDataAdapter::UpdateAction action{};
    // Asked of the adapter directly. The base class accepts the notice and leaves the choice at
    // the default action.
    EXPECT_EQ(registered.provider.adapter.sourceFileModified(link.object(), u"file", action), Tarn::eOk);
    EXPECT_EQ(action, KoDbDataAdapter::kUpdateActionDefault);
}

TEST(DataLinks, KeepACacheOutsideTheDrawingWhenAskedTo)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    RegisteredProvider registered(u"KoTestCounting");
    KoDbObjectPointer<KoDbDataLink> link(makeLink(database, u"Prices"), KoDb::kForWrite);
    // Clears all options. With the options a new link starts with, the cache becomes an object of
    // the drawing, as the update test above shows; without them it stays with the link.
    ASSERT_EQ(link->setOption(0), Tarn::eOk);
    KoDbImpDataLink& imp = *KoDbImpDataLink::of(link.object());
    ASSERT_EQ(imp.update(KoDb::kUpdateDirectionSourceToData, 0, KoDbImpDataLink::kUpdateWithoutTargets), Tarn::eOk);
    ASSERT_NE(imp.cache().object(), nullptr);
    // A cache kept this way has no id, so it can be reached only through the pointer the link
    // holds.
    EXPECT_TRUE(imp.cache().object()->objectId().isNull());
    EXPECT_EQ(registered.provider.adapter.lastCache, imp.cache().object());
}

TEST(DataLinkManager, UpdatesEachLinkOnce)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    RegisteredProvider registered(u"KoTestCounting");
    const KoDbObjectId first = makeLink(database, u"Prices");
    const KoDbObjectId second = makeLink(database, u"Costs");
    // A link without targets would be skipped and the adapter's count would stay at zero. Each
    // pointer is gone at the end of its turn, so the links are closed before the manager updates
    // them.
    for (const KoDbObjectId& id : {first, second}) {
        KoDbObjectPointer<KoDbDataLink> link(id, KoDb::kForWrite);
        KoDbImpDataLink::of(link.object())->addTarget(someObject(database), false);
    }
    KoArray<KoDbObjectId> ids;
    ids.append(first);
    ids.append(second);
    // The list now gets a repeated id, and a null one after it. Neither may cause an update or an
    // error: four entries make two updates.
    ids.append(first);
    ids.append(KoDbObjectId());
    EXPECT_EQ(database.getDataLinkManager()->update(ids, KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone),
              Tarn::eOk);
    EXPECT_EQ(registered.provider.adapter.updates, 2);
    // Without a list the drawing updates all its links, so the count goes from 2 to 4.
    EXPECT_EQ(database.updateDataLink(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), Tarn::eOk);
    EXPECT_EQ(registered.provider.adapter.updates, 4);
    EXPECT_EQ(database.updateDataLink(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionIncludeXrefs), Tarn::eOk);
    // There are no external references here, so asking for them adds only the drawing's own two
    // links again, and none twice.
    EXPECT_EQ(registered.provider.adapter.updates, 6);
}

// Updating the links of the external references too has the host redraw the references of each such block.
TEST(DataLinkManager, UpdatingTheLinksOfExternalReferencesRedrawsTheirReferences)
{
    kodb::test::TestHost host;
    kodb::test::RedrawRecorder graphics;
    // The host keeps this pointer, so it is taken back at the end: the recorder was declared after
    // the host and is destroyed before it.
    host.setGraphicsServices(&graphics);
    kodb::test::TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    {
        // The part has no data links at all. The redraw below follows from asking for external
        // references, not from anything in them having changed.
        KoDbDatabase part(true, true);
        ASSERT_EQ(part.saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase database(true, true);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&database, path.c_str(), nullptr, block), Tarn::eOk);
    const KoDbObjectId placed =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    ASSERT_TRUE(placed.isValid());
    // Attaching and placing the block may have caused redraws of their own, which must not be
    // counted.
    graphics.redrawn.clear();
    EXPECT_EQ(database.updateDataLink(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), Tarn::eOk);
    // The plain update leaves the reference alone, although it is in the drawing.
    EXPECT_TRUE(graphics.redrawn.empty());
    EXPECT_EQ(database.updateDataLink(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionIncludeXrefs), Tarn::eOk);
    ASSERT_EQ(graphics.redrawn.size(), 1u);
    EXPECT_EQ(graphics.redrawn[0]->objectId(), placed);
    host.setGraphicsServices(nullptr);
}

TEST(DataLinks, ResetTheirUpdateTime)
{
    // The link lives on the stack and in no drawing: the update time can be reset without either a
    // database or an adapter.
    KoDbDataLink link;
    EXPECT_EQ(kodbResetUpdateTime(&link), Tarn::eOk);
    SystemTime time{};
    (void)link.getUpdateStatus(nullptr, &time, nullptr);
    // Resetting gives a fixed date, not zeros, so it differs from the time of a link never
    // updated. The filing tests use it as a known value.
    EXPECT_EQ(time, (SystemTime{2004, 9, 3, 1, 21, 0, 0, 0}));
    EXPECT_EQ(kodbResetUpdateTime(nullptr), Tarn::eInvalidInput);
}

TEST(DataLinks, KeepCustomData)
{
    KoDbDataLink link;
    KoValue value;
    EXPECT_EQ(link.getCustomData(u"rate", &value), Tarn::eKeyNotFound);
    // A null value means removal, so for a key that is not there the answer is that it was not
    // found. The same call succeeds further down, when the key exists.
    EXPECT_EQ(link.setCustomData(u"rate", nullptr), Tarn::eKeyNotFound);
    const KoValue rate(2.5);
    ASSERT_EQ(link.setCustomData(u"rate", &rate), Tarn::eOk);
    ASSERT_EQ(link.getCustomData(u"rate", &value), Tarn::eOk);
    EXPECT_EQ(value, rate);
    EXPECT_EQ(link.getCustomData(u"Rate", &value), Tarn::eKeyNotFound) << "keys keep their case";
    EXPECT_EQ(link.getCustomData(nullptr, &value), Tarn::eInvalidInput);
    EXPECT_EQ(link.getCustomData(u"rate", nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(link.setCustomData(nullptr, &rate), Tarn::eInvalidInput);
    EXPECT_EQ(link.setCustomData(u"rate", nullptr), Tarn::eOk);
    EXPECT_EQ(link.getCustomData(u"rate", &value), Tarn::eKeyNotFound);
}

// The exchange record of a link, from its subclass marker on.
struct Record
{
    // Writes the link into a chain of groups and walks to the marker of the link's own class,
    // passing over what the base classes wrote. If the marker is missing, start is null and no
    // groups are listed.
    explicit Record(const KoDbDataLink& link)
    {
        EXPECT_EQ(link.ztxOutFields(&out), Tarn::eOk);
        chain = out.getResBufChain();
        start = chain;
        // The code is tested before the string is read, because only some groups hold a string.
        while (start && !(start->restype == 100 && std::u16string(start->resval.rstring) == u"KoDbDataLink"))
            start = start->rbnext;
    }
    // Releases from the head, not from start, which points into the middle of the same chain. A
    // filer reading from start must be done before the record goes.
    ~Record() { koutRelRb(chain); }
    std::vector<std::pair<std::int16_t, std::u16string>> connectionGroups() const
    {
        std::vector<std::pair<std::int16_t, std::u16string>> groups;
        // Keeps the order of the groups, since the order tells the pieces of a string apart from
        // its end. The texts are copied and do not depend on the chain.
        for (resbuf* item = start; item; item = item->rbnext)
            if (item->restype == 302 || item->restype == 303)
                groups.emplace_back(item->restype, item->resval.rstring);
        return groups;
    }
    BagOutFiler out;
    resbuf* chain = nullptr;
    resbuf* start = nullptr;
};

// A string is cut into pieces of 250 characters: all but the last are written as group 303, and
// the last as 302, which tells the reader that the string is complete.
TEST(DataLinks, WriteLongConnectionStringsInPieces)
{
    const std::u16string exact(250, u'a');
    const std::u16string longer = exact + u"b";
    struct Case
    {
        std::u16string text;
        std::vector<std::pair<std::int16_t, std::u16string>> groups;
    };
    // The lengths sit on the edges of the cut: 0 still writes one empty 302, 250 fits in one
    // piece, 251 leaves a single character over, and 500 makes two full pieces with no empty one
    // after them.
    const Case cases[] = {
        {u"", {{302, u""}}},
        {exact, {{302, exact}}},
        {longer, {{303, exact}, {302, u"b"}}},
        {exact + exact, {{303, exact}, {302, exact}}},
    };
    for (const Case& c : cases) {
        KoDbDataLink link;
        ASSERT_EQ(link.setConnectionString(c.text.c_str()), Tarn::eOk);
        Record record(link);
        EXPECT_EQ(record.connectionGroups(), c.groups) << c.text.size();
        // Reading starts at the class marker, because only the link's own fields are read here and
        // not those of its bases.
        BagInFiler in(record.start, nullptr);
        in.haltAtClassBoundries(true);
        KoDbDataLink read;
        ASSERT_EQ(read.ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(std::u16string(read.connectionString()), c.text);
    }
}

// Gives every field that is filed a value that can be recognised. The name is left out, since in a
// drawing it is the dictionary's key. A field added here needs its check in expectFilled.
void fillLink(KoDbDataLink& link)
{
    ASSERT_EQ(link.setDataAdapterId(u"KoTestCounting"), Tarn::eOk);
    ASSERT_EQ(link.setDescription(u"about"), Tarn::eOk);
    ASSERT_EQ(link.setToolTip(u"tip"), Tarn::eOk);
    ASSERT_EQ(link.setConnectionString(u"source"), Tarn::eOk);
    ASSERT_EQ(link.setOption(0x22), Tarn::eOk);
    ASSERT_EQ(link.setUpdateOption(KoDb::kUpdateOptionAllowSourceUpdate), Tarn::eOk);
    ASSERT_EQ(link.setUpdateStatus(u"said"), Tarn::eOk);
    ASSERT_EQ(kodbResetUpdateTime(&link), Tarn::eOk);
    const KoValue rate(2.5);
    // Set after the options, so a mark that this adds to them would show when 0x22 is expected
    // back.
    ASSERT_EQ(link.setCustomData(u"rate", &rate), Tarn::eOk);
}

// The counterpart of fillLink, used for each form of filing, so it may check only what all of them
// and all the versions tried can carry.
void expectFilled(const KoDbDataLink& link)
{
    EXPECT_EQ(std::u16string(link.dataAdapterId()), u"KoTestCounting");
    EXPECT_EQ(std::u16string(link.description()), u"about");
    EXPECT_EQ(std::u16string(link.getToolTip().kwszPtr()), u"tip");
    EXPECT_EQ(std::u16string(link.connectionString()), u"source");
    EXPECT_EQ(link.option(), 0x22) << "the custom data mark is not kept";
    EXPECT_EQ(link.updateOption(), KoDb::kUpdateOptionAllowSourceUpdate);
    SystemTime time{};
    KoString message;
    // The link was given a message and a time but never updated, so the status must still say so
    // after reading.
    EXPECT_EQ(link.getUpdateStatus(nullptr, &time, &message), Tarn::eDataLinkNotUpdatedYet);
    EXPECT_EQ(time, (SystemTime{2004, 9, 3, 1, 21, 0, 0, 0}));
    EXPECT_EQ(std::u16string(message.kwszPtr()), u"said");
    KoValue value;
    ASSERT_EQ(link.getCustomData(u"rate", &value), Tarn::eOk);
    // Formats of values travel from version 26 on; the number in every version.
    double rate = 0.0;
    // The number is taken out and compared by itself; comparing whole values would also compare
    // formats, which the older versions drop.
    EXPECT_TRUE(value.get(rate));
    EXPECT_EQ(rate, 2.5);
}

TEST(DataLinks, FileTheirFieldsInTheBinaryForm)
{
    KoDbDataLink link;
    fillLink(link);
    kodb::test::TestHost host;
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(link.zsfOutFields(&filer), Tarn::eOk);
    // Filing must not alter the link that is written, so its options are checked again after the
    // write.
    EXPECT_EQ(link.option(), 0x22);
    // The filer is both written and read, so it must go back to the start before the second link
    // reads from it.
    filer.rewind();
    KoDbDataLink read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    expectFilled(read);
}

TEST(DataLinks, SurviveDrawingAndExchangeFiles)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = makeLink(database, u"Prices");
    const KoDbObjectId target = someObject(database);
    KoDbHandle handle;
    {
        KoDbObjectPointer<KoDbDataLink> link(id, KoDb::kForWrite);
        fillLink(*link);
        KoDbImpDataLink::of(link.object())->addTarget(target, false);
        link->getKoDbHandle(handle);
    }
    // The checks after each reading. A failed assertion leaves only this function, so the loops go
    // on to the next version.
    const auto expectBack = [&](KoDbDatabase& back) {
        KoDbObjectId found;
        ASSERT_EQ(back.getDataLinkManager()->getDataLink(u"Prices", found), Tarn::eOk);
        KoDbObjectPointer<KoDbDataLink> link(found, KoDb::kForRead);
        ASSERT_EQ(link.status(), Tarn::eOk);
        expectFilled(*link);
        KoArray<KoDbObjectId> targets;
        EXPECT_EQ(link->getTargets(targets), 1);
        // The target must be the dictionary of the drawing that was read, so the stored reference
        // was translated and does not point into the first drawing.
        EXPECT_EQ(targets[0], back.namedObjectsDictionaryId());
    };
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        expectBack(back);
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2010, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        // The version is part of the name, so each pass reads the file it has just written.
        const std::u16string name = folder.file("links" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, version, KoDb::kMReleaseCurrent), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        expectBack(back);
    }
}

// Cloning under the mangling rule puts "$", a number and "$" before the name, and the number is
// the first one that gives a free name. The ignoring rule makes no clone when the name is taken.
TEST(DataLinks, MangleTheirNamesWhenClonedIntoAnotherDrawing)
{
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    const KoDbObjectId id = makeLink(source, u"A");
    KoArray<KoDbObjectId> ids;
    ids.append(id);
    // Follows the mapping from a source link to its clone and gives the clone's name. If the clone
    // cannot be opened the result is empty, so a check fails and no null pointer is followed.
    const auto nameOf = [](const KoDbIdMapping& map, KoDbObjectId key) {
        KoDbIdPair pair(key, KoDbObjectId(), false, false, false);
        EXPECT_TRUE(map.compute(pair));
        KoDbObjectPointer<KoDbDataLink> clone(pair.value(), KoDb::kForRead);
        EXPECT_EQ(clone.status(), Tarn::eOk);
        return clone.status() == Tarn::eOk ? std::u16string(clone->name()) : std::u16string();
    };
    // Without a link of the name the clone is still renamed.
    KoDbDatabase empty(true, true);
    {
        KoDbDictionary* links = nullptr;
        // A new drawing has no dictionary of links, and its id is needed as the destination below.
        // Opening it for write makes it.
        ASSERT_EQ(empty.getDataLinkDictionary(links, KoDb::kForWrite), Tarn::eOk);
        (void)links->close();
    }
    KoDbIdMapping first;
    ASSERT_EQ(source.wblockCloneObjects(ids, empty.dataLinkDictionaryId(), first, KoDb::kDupMangleName), Tarn::eOk);
    EXPECT_EQ(nameOf(first, id), u"$0$A");

    KoDbDatabase target(true, true);
    (void)makeLink(target, u"A");
    (void)makeLink(target, u"$0$A");
    KoDbIdMapping second;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.dataLinkDictionaryId(), second, KoDb::kDupMangleName), Tarn::eOk);
    // Both "A" and "$0$A" are taken in this drawing, so the number moves on to 1.
    EXPECT_EQ(nameOf(second, id), u"$1$A");
    KoDbIdMapping ignored;
    // A new mapping for each cloning, because the source link is the same and its pair would
    // otherwise already be there.
    ASSERT_EQ(source.wblockCloneObjects(ids, target.dataLinkDictionaryId(), ignored, KoDb::kDupIgnore), Tarn::eOk);
    KoDbObjectId existing;
    ASSERT_EQ(target.getDataLinkManager()->getDataLink(u"A", existing), Tarn::eOk);
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(ignored.compute(pair));
    EXPECT_EQ(pair.value(), existing) << "the ignore rule maps the link onto the one of its name";
}

// Inserting a whole drawing brings its links without their being listed, both into a drawing that
// has links already and into one that has none.
TEST(DataLinks, ComeAlongWhenADrawingIsInserted)
{
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    (void)makeLink(source, u"Prices");
    KoDbDatabase target(true, true);
    (void)makeLink(target, u"Costs");
    ASSERT_EQ(target.insert(KoGeMatrix3d(), &source), Tarn::eOk);
    KoDbObjectId found;
    ASSERT_EQ(target.getDataLinkManager()->getDataLink(u"Prices", found), Tarn::eOk);
    // The id must belong to the target, which shows that the link was cloned and is not a
    // reference to the source.
    EXPECT_EQ(found.database(), &target);
    // The target's own link is kept beside the new one: 1 + 1 = 2.
    EXPECT_EQ(target.getDataLinkManager()->dataLinkCount(), 2);
    KoDbDatabase empty(true, true);
    ASSERT_EQ(empty.insert(KoGeMatrix3d(), &source), Tarn::eOk);
    EXPECT_EQ(empty.getDataLinkManager()->dataLinkCount(), 1) << "the dictionary is made for them";
}

} // namespace
