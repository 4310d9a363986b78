/*
 * Checks the links that tie an automation object to a drawing object, a sub-entity or a whole
 * database, and the lock that holds a host's document while code works on its database. Recording
 * doubles write each call they get as a string, so the tests compare which calls arrived and in
 * what order. Links are set and cleared through one shared manager and sit as reactors on the
 * object they watch. The doubles are locals of the tests while the drawing belongs to the fixture,
 * so links and host services are taken off again before those locals go. The two tests about
 * failing allocations skip themselves where allocations are not counted.
 */
#include <kodb/attachments/ole/ole_frame.h>
#include <kodb/attachments/ole/ole_link_manager.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/doc_lock.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/automation_reactors.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/host/internal_services.h>

#include "attachments/ole/ole_frame_imp.h"
#include "database/core/database_imp.h"
#include "support/allocations/grip_sweep.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// An automation object that offers the events interfaces and writes down what it hears.
struct Wrapper : KoAxObjectEvents, KoAxSubentEvents, KoAxDatabaseEvents, IDispatch
{
    std::vector<std::string> heard;
    // Starts at one for the test's own hold, so a count back at 1 means that each reference taken
    // through AddRef or QueryInterface was given back.
    std::uint32_t references = 1;
    // Turned off, the same object answers like one without any events interface, which lets a test
    // change the answer between two notifications.
    bool offersEvents = true;

    virtual ~Wrapper() = default;

    // Each cast selects its own base part of the object, since the caller uses the untyped result
    // as exactly the interface it asked for. An unknown id leaves null in out, returns -1 and does
    // not touch the count, so there is nothing to release after a refusal.
    std::int32_t QueryInterface(const kodb::platform::Guid& id, void** out) override
    {
        *out = nullptr;
        if (offersEvents && id == KoAxObjectEvents::kInterfaceId)
            *out = static_cast<KoAxObjectEvents*>(this);
        else if (offersEvents && id == KoAxSubentEvents::kInterfaceId)
            *out = static_cast<KoAxSubentEvents*>(this);
        else if (offersEvents && id == KoAxDatabaseEvents::kInterfaceId)
            *out = static_cast<KoAxDatabaseEvents*>(this);
        if (!*out)
            return -1;
        ++references;
        return kodb::platform::kQuerySucceeded;
    }
    std::uint32_t AddRef() override { return ++references; }
    // Reaching zero deletes nothing, because the wrappers are locals of the tests.
    std::uint32_t Release() override { return --references; }
    void objectGoodbye() override { heard.push_back("goodbye"); }
    void objectModified() override { heard.push_back("modified"); }
    void subentModified() override { heard.push_back("subent modified"); }
    // The text shows whether a cookie address came with the call, so a goodbye without one fails
    // the comparison instead of passing unnoticed.
    void databaseGoodbye(void** cookie) override { heard.push_back(cookie ? "database goodbye" : "no cookie"); }

    // Goes through one fixed base so that the same address results each time. The tests compare
    // this pointer with what the manager hands back.
    IUnknown* unknown() { return static_cast<KoAxObjectEvents*>(this); }
};

// Counts the links on an object by walking its reactor list and trying both automation reactor
// classes on each entry. The persistence test has to come first: the list holds untyped pointers,
// and a persistent entry must not be cast to a reactor object. An object without a list counts as
// 0.
int automationReactors(const KoDbObject& object)
{
    int count = 0;
    if (const KoArray<void*>* entries = object.reactors())
        for (int i = 0; i < entries->length(); ++i)
            if (!kodbIsPersistentReactor((*entries)[i]) &&
                (KoDbAutomationReactor::cast(static_cast<KoDbObjectReactor*>((*entries)[i])) ||
                 KoDbAutomationSubEntReactor::cast(static_cast<KoDbObjectReactor*>((*entries)[i]))))
                ++count;
    return count;
}

// Members are built in this order and destroyed in reverse, so the host is there before the
// database and outlasts it. The manager is the process's own, reached by reference, and is not
// made anew for each test.
class OleLinks : public ::testing::Test
{
protected:
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoAxOleLinkManager& links = *KoAxGetOleLinkManager();

    // Hands back the id and not the pointer, so each test opens the line with the access it needs
    // and decides when it is closed.
    KoDbObjectId addLine()
    {
        return kodb::test::appendToBlock(database.currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    }
};

TEST_F(OleLinks, AnObjectKeepsOneLinkThatHearsItsChangesAndGoesWithANullPointer)
{
    EXPECT_EQ(KoAxGetOleLinkManager(), &gOleLinkManager);
    const KoDbObjectId id = addLine();
    Wrapper first;
    Wrapper second;
    {
        KoDbObjectPointer<KoDbLine> line(id, KoDb::kForWrite);
        EXPECT_EQ(links.SetIUnknown(line.object(), first.unknown()), 1);
        // The second pointer takes the place of the first on the same object: the count stays at
        // 1, and the change made below reaches second alone.
        EXPECT_EQ(links.SetIUnknown(line.object(), second.unknown()), 1);
        EXPECT_EQ(automationReactors(*line), 1);
        EXPECT_EQ(links.GetIUnknown(line.object()), second.unknown());
        ASSERT_EQ(line->setStartPoint(KoGePoint3d(0, 1, 0)), Tarn::eOk);
    }
    EXPECT_EQ(second.heard, std::vector<std::string>{"modified"});
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(second.references, 1u) << "the queried interface is released again";
    // Opened again because the block above closed the line before the recorded notifications were
    // compared.
    KoDbObjectPointer<KoDbLine> line(id, KoDb::kForWrite);
    // Null removes the whole link, not just its pointer, so the reactor count falls to 0. It also
    // keeps the fixture's database from holding a link to a wrapper that ends with this test.
    EXPECT_EQ(links.SetIUnknown(line.object(), nullptr), 1);
    EXPECT_EQ(automationReactors(*line), 0);
    EXPECT_EQ(links.GetIUnknown(line.object()), nullptr);
}

TEST_F(OleLinks, SubEntityLinksAreFoundByTheirOwnSubEntityOnly)
{
    const KoDbObjectId id = addLine();
    Wrapper edge;
    Wrapper vertex;
    const KoDbSubentId edgeId(KoDb::kSubentEdge, 1);
    // Shares index 1 with the edge, so a lookup that compared the index without the type would mix
    // the two up. The query for edge 2 further down covers the opposite case, same type and
    // different index.
    const KoDbSubentId vertexId(KoDb::kSubentVertex, 1);
    KoDbObjectPointer<KoDbLine> line(id, KoDb::kForWrite);
    EXPECT_EQ(links.SetIUnknown(line.object(), edgeId, edge.unknown()), 1);
    EXPECT_EQ(links.SetIUnknown(line.object(), vertexId, vertex.unknown()), 1);
    EXPECT_EQ(links.GetIUnknown(line.object(), edgeId), edge.unknown());
    EXPECT_EQ(links.GetIUnknown(line.object(), vertexId), vertex.unknown());
    EXPECT_EQ(links.GetIUnknown(line.object(), KoDbSubentId(KoDb::kSubentEdge, 2)), nullptr);
    EXPECT_EQ(links.GetIUnknown(line.object()), nullptr) << "a sub-entity link is no link of the object";
    EXPECT_EQ(links.SetIUnknown(line.object(), edgeId, nullptr), 1);
    EXPECT_EQ(links.GetIUnknown(line.object(), edgeId), nullptr);
    // Of the two links made above, clearing the edge leaves the vertex link in place: 2 - 1 = 1.
    EXPECT_EQ(automationReactors(*line), 1);
    // The database outlives the wrappers of this test, so the last link is cleared while its
    // wrapper still exists.
    EXPECT_EQ(links.SetIUnknown(line.object(), vertexId, nullptr), 1);
}

TEST_F(OleLinks, ADatabaseLinkKeepsBothPointersAndGoesWithTheDatabase)
{
    struct BuiltIn : KoDbDatabaseReactor
    {
        int goodbyes = 0;
        void goodbye(const KoDbDatabase*) override { ++goodbyes; }
    } builtIn;
    // Declared outside the block so that it is still alive when the drawing is destroyed and sends
    // its goodbye.
    Wrapper wrapper;
    {
        auto drawing = std::make_unique<KoDbDatabase>(true, true);
        EXPECT_EQ(links.SetIUnknown(drawing.get(), nullptr), 1);
        EXPECT_EQ(links.GetIUnknown(drawing.get()), nullptr) << "clearing no link adds none";
        // The dispatch pointer is set first and the other one after it, which shows that either
        // can start the link. Both end up in a single link, as the one goodbye at the end proves.
        EXPECT_EQ(links.SetDocIDispatch(drawing.get(), &wrapper), 1);
        EXPECT_EQ(links.SetIUnknown(drawing.get(), wrapper.unknown()), 1);
        EXPECT_EQ(links.GetIUnknown(drawing.get()), wrapper.unknown());
        EXPECT_EQ(links.GetDocIDispatch(drawing.get()), &wrapper);
        // Clearing one pointer keeps the link and the other pointer.
        EXPECT_EQ(links.SetIUnknown(drawing.get(), nullptr), 1);
        EXPECT_EQ(links.GetIUnknown(drawing.get()), nullptr);
        EXPECT_EQ(links.GetDocIDispatch(drawing.get()), &wrapper);
        EXPECT_EQ(links.SetIUnknown(drawing.get(), wrapper.unknown()), 1);
        // A link belongs to the database it was set on; the fixture's own database has none.
        EXPECT_EQ(links.GetIUnknown(&database), nullptr);
        // The link leaves another reactor that holds the first built-in entry to hear the goodbye after it.
        KoDbImpDatabase::of(drawing.get())->builtInReactor(0) = &builtIn;
    }
    // A single entry although two pointers were set, and its text shows that a cookie address was
    // passed.
    EXPECT_EQ(wrapper.heard, std::vector<std::string>{"database goodbye"});
    EXPECT_EQ(builtIn.goodbyes, 1);
}

TEST_F(OleLinks, AutomationReactorsStaySilentForObjectsWithoutTheEventsInterface)
{
    const KoDbObjectId id = addLine();
    Wrapper wrapper;
    wrapper.offersEvents = false;
    // Both reactors are built by hand and called directly, without being attached to the line, so
    // what is recorded depends on nothing but the answer of QueryInterface.
    KoDbAutomationReactor reactor(wrapper.unknown());
    KoDbAutomationSubEntReactor subent(wrapper.unknown(), KoDbSubentId(KoDb::kSubentEdge, 1));
    KoDbObjectPointer<KoDbLine> line(id, KoDb::kForRead);
    reactor.modified(line.object());
    reactor.goodbye(line.object());
    subent.modified(line.object());
    EXPECT_TRUE(wrapper.heard.empty());
    // The same two reactors speak up once the interface is offered, so they ask for it at each
    // notification and do not settle the matter when they are built.
    wrapper.offersEvents = true;
    subent.modified(line.object());
    reactor.goodbye(line.object());
    EXPECT_EQ(wrapper.heard, (std::vector<std::string>{"subent modified", "goodbye"}));
}

/// A host's documents that writes down how they were locked and switched.
struct Documents : TarnDocumentManager
{
    // These two serve as document handles: their addresses are compared and their values are never
    // read.
    int drawing = 0;
    int other = 0;
    // Begins on the other document, so a lock that asks for the drawing to be current has
    // something to switch and to restore.
    void* current = &other;
    bool hasDocument = true;
    Tarn::ErrorStatus lockAnswer = Tarn::eOk;
    std::vector<std::string> calls;

    void* curDocument() override { return current; }
    // With hasDocument off, it answers as a host that has no document open for the database.
    void* document(const KoDbDatabase*) override { return hasDocument ? &drawing : nullptr; }
    Tarn::ErrorStatus lockDocument(void* document, std::int32_t mode, const char16_t* global, const char16_t* local,
                                   bool prompt) override
    {
        // Spells out the arguments in one string: the drawing with mode 20, no names and prompt
        // set gives "lock drawing 20 prompting". A global or local name would add " named" before
        // the last word.
        calls.push_back(std::string("lock ") + (document == &drawing ? "drawing " : "? ") + std::to_string(mode) +
                        (global || local ? " named" : "") + (prompt ? " prompting" : ""));
        return lockAnswer;
    }
    Tarn::ErrorStatus unlockDocument(void* document) override
    {
        calls.push_back(document == &drawing ? "unlock drawing" : "unlock ?");
        return Tarn::eOk;
    }
    // Really changes current, since the lock reads it back through curDocument to decide whether a
    // switch is needed.
    Tarn::ErrorStatus setCurDocument(void* document, std::int32_t, bool activate) override
    {
        calls.push_back(std::string(document == &drawing ? "current drawing" : "current other") +
                        (activate ? " activated" : ""));
        current = document;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus disableDocumentActivation() override
    {
        calls.push_back("activation off");
        return Tarn::eOk;
    }
    Tarn::ErrorStatus enableDocumentActivation() override
    {
        calls.push_back("activation on");
        return Tarn::eOk;
    }
};

struct DocumentHost : TarnInternalServices
{
    Documents documents;
    TarnDocumentManager* documentManager() override { return &documents; }
};

TEST_F(OleLinks, ADocumentLockHoldsTheDocumentAndMakesItCurrentOnRequest)
{
    DocumentHost internal;
    host.setInternalServices(&internal);
    Documents& documents = internal.documents;
    {
        const KoAxDocLock lock(&database, KoAxDocLock::kCurDocument);
        EXPECT_EQ(lock.lockStatus(), Tarn::eOk);
        EXPECT_EQ(documents.current, &documents.drawing);
    }
    // The first three calls come from the constructor and the last three from the destructor. The
    // document is locked before it is made current, and activation is off while the lock is held.
    // On the way out, activation is on again before the earlier document returns. No entry ends in
    // " activated", so both switches are made without activating.
    EXPECT_EQ(documents.calls,
              (std::vector<std::string>{"lock drawing 20 prompting", "current drawing", "activation off",
                                        "unlock drawing", "activation on", "current other"}));
    // On the document that is current already, nothing is switched back at the end.
    documents.calls.clear();
    documents.current = &documents.drawing;
    {
        const KoAxDocLock lock(&database, KoAxDocLock::kCurDocument);
    }
    EXPECT_EQ(documents.calls, (std::vector<std::string>{"lock drawing 20 prompting", "activation off",
                                                         "unlock drawing", "activation on"}));
    documents.calls.clear();
    {
        // Built from an object id, the lock finds the document through the database that owns the
        // object. The normal mode leaves the current document and activation alone, so just a lock
        // and an unlock are recorded.
        const KoAxDocLock lock(database.currentSpaceId(), KoAxDocLock::kNormal);
    }
    EXPECT_EQ(documents.calls, (std::vector<std::string>{"lock drawing 20 prompting", "unlock drawing"}));
    // The services are a local of this test while the host belongs to the fixture, so the host is
    // detached before they are destroyed.
    host.setInternalServices(nullptr);
}

TEST_F(OleLinks, ADocumentLockReportsOnlyARealRefusal)
{
    DocumentHost internal;
    Documents& documents = internal.documents;
    EXPECT_EQ(KoAxDocLock(&database, KoAxDocLock::kNormal).lockStatus(), Tarn::eOk) << "no host documents";
    // A null id leads to no database, which is reported even though no host documents are in place
    // to lock.
    EXPECT_EQ(KoAxDocLock(KoDbObjectId::kNull, KoAxDocLock::kNormal).lockStatus(), Tarn::eNoDatabase);
    host.setInternalServices(&internal);
    // Services are present now but have no document for this database. That counts as success, and
    // the empty call list shows that no lock was attempted.
    documents.hasDocument = false;
    EXPECT_EQ(KoAxDocLock(&database, KoAxDocLock::kNormal).lockStatus(), Tarn::eOk);
    EXPECT_TRUE(documents.calls.empty());
    documents.hasDocument = true;
    documents.lockAnswer = Tarn::eLockViolation;
    {
        const KoAxDocLock lock(&database, KoAxDocLock::kCurDocument);
        EXPECT_EQ(lock.lockStatus(), Tarn::eLockViolation);
    }
    // The refusal stops the constructor before it switches documents or turns activation off, and
    // the destructor then skips the unlock, so the refused request is the single call.
    EXPECT_EQ(documents.calls, std::vector<std::string>{"lock drawing 20 prompting"}) << "nothing to give back";
    host.setInternalServices(nullptr);
}

} // namespace

namespace {

// Has no behaviour of its own; it takes up entries in a reactor list so that the next one added
// needs room.
class Listener : public KoDbObjectReactor
{};

// A frame's corner grips and its snaps into lists that cannot grow: eOk with all of them (the grips with their snap
// modes), or eOutOfMemory with the lists as they came; before, a corner or the insertion point that found no room was
// left out with eOk.
TEST_F(OleLinks, AFramesGripsAndSnapsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto* made = new KoDbOle2Frame;
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), made);
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    const KoDbOleStandInItem item(bytes, u"WordPad Document");
    ASSERT_EQ(frame->setOleClientItem(&item), Tarn::eOk);
    // Corners run upper left, upper right, lower left, lower right, which makes the frame 4 wide
    // and 2 high.
    const CRectangle3d at{KoGePoint3d(0, 2, 0), KoGePoint3d(4, 2, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)};
    ASSERT_EQ(frame->setPosition(at), Tarn::eOk);
    EXPECT_GT(kodb::test::sweepGripPoints(*frame), 0);
    // The snaps on its second edge, and its insertion point.
    const kodb::test::SnapAt edge{2, KoGePoint3d(1, 2.5, 0), KoGePoint3d(3, 4, 0), KoGeMatrix3d()};
    EXPECT_GT(
        kodb::test::sweepSnaps(
            *frame, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModeIns, KoDb::kOsModePerp, KoDb::kOsModeNear}, edge),
        0);
}

} // namespace

// An object whose reactor list has no room for a new link refuses it as a link that cannot be made: 0, no link
// left on the object and the pointer's reference given back. Swept over the growths of a full list.
TEST_F(OleLinks, ALinkThatTheObjectHasNoRoomForIsRefusedAndFreed)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId id = addLine();
    Listener first;
    Listener second;
    KoDbObjectPointer<KoDbLine> line(id, KoDb::kForWrite);
    line->addReactor(&first);
    line->addReactor(&second);
    Wrapper wrapper;
    int refusals = 0;
    // Each round moves the failing allocation one further along, until the call gets through with
    // none of its allocations failing. The bound of 20 ends the loop if that never happens.
    for (int nth = 1; nth < 20; ++nth) {
        SCOPED_TRACE(nth);
        int made = 0;
        {
            // Confined to the one call under test, so that the checks and their messages can
            // allocate normally.
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            made = links.SetIUnknown(line.object(), wrapper.unknown());
        }
        if (made == 1)
            break;
        ++refusals;
        EXPECT_EQ(made, 0);
        EXPECT_EQ(automationReactors(*line), 0);
        EXPECT_EQ(wrapper.references, 1u);
    }
    // Without at least one refusal the sweep would have proved nothing about failure.
    EXPECT_GE(refusals, 1);
    // Also catches a loop that ran out without success, since the count would then still be 0.
    EXPECT_EQ(automationReactors(*line), 1);
    EXPECT_EQ(links.SetIUnknown(line.object(), nullptr), 1);
    EXPECT_EQ(wrapper.references, 1u);
    // The listeners are locals and the line lives on in the fixture's database, so they are taken
    // off its list before they go.
    line->removeReactor(&first);
    line->removeReactor(&second);
}
