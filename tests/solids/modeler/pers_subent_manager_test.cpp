#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/pers_subent_manager_imp.h"

#include <memory>
#include <string>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

class PersSubentManagerTest : public SolidModelerTest
{
protected:
    KoDbDatabase database{true, true};

    KoDbPersSubentManager* open(KoDb::OpenMode mode = KoDb::kForWrite)
    {
        return kodbGetPersSubentManager(&database, mode, true);
    }

    static std::uint32_t firstFaceName(BODY* body, ENTITY*& face)
    {
        Darray faces;
        EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
        face = faces.length() > 0 ? static_cast<ENTITY*>(faces[0]) : nullptr;
        return face ? kodb::modelerSubentName(face) : 0;
    }
};

// No manager until one is asked for with create; the second call finds the same one under its key.
TEST_F(PersSubentManagerTest, TheManagerIsMadeOnceUnderItsKey)
{
    EXPECT_EQ(kodbGetPersSubentManager(&database, KoDb::kForRead, false), nullptr);
    EXPECT_EQ(kodbGetPersSubentManager(nullptr, KoDb::kForRead, true), nullptr);
    KoDbPersSubentManager* made = open(KoDb::kForRead);
    ASSERT_NE(made, nullptr);
    const KoDbObjectId id = made->objectId();
    EXPECT_EQ(made->status(), KoDbPersSubentManager::kStatusOn);
    ASSERT_EQ(made->close(), Tarn::eOk);
    KoDbDictionary* dictionary = nullptr;
    ASSERT_EQ(database.getNamedObjectsDictionary(dictionary, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId kept;
    EXPECT_EQ(dictionary->getAt(u"TARN_PERSUBENTMGR", kept), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    EXPECT_EQ(kept, id);
    KoDbPersSubentManager* found = kodbGetPersSubentManager(&database, KoDb::kForRead, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->objectId(), id);
    ASSERT_EQ(found->close(), Tarn::eOk);

    KoDbPersSubentManager* of = nullptr;
    ASSERT_EQ(kodbGetPersSubentManagerOf(found, KoDb::kForRead, of), Tarn::eOk);
    EXPECT_EQ(of->objectId(), id);
    ASSERT_EQ(of->close(), Tarn::eOk);
}

// Steps are made only while everything is on; the persistent id of a face finds that face again in the body made
// again by the same step.
TEST_F(PersSubentManagerTest, PersistentIdsFindTheirFacesAfterReevaluation)
{
    KoDbPersSubentManager* manager = open();
    ASSERT_NE(manager, nullptr);
    manager->setStatus(KoDbPersSubentManager::kStatusReevaluateOnly);
    EXPECT_EQ(manager->createNewStep(), KoDbPersSubentManager::kNullId);
    manager->setStatus(KoDbPersSubentManager::kStatusOn);
    const std::uint32_t step = manager->createNewStep();
    EXPECT_NE(step, KoDbPersSubentManager::kNullId);
    EXPECT_NE(manager->createNewStep(), step);

    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, box.out()), Tarn::eOk);
    EXPECT_FALSE(manager->doesBodyHavePersSubentNamingData(box.get()));
    const std::uint32_t previous = kodb::modelerSetNamingStep(step);
    manager->convertToPrimitive(box.get(), step);
    EXPECT_TRUE(manager->doesBodyHavePersSubentNamingData(box.get()));
    ENTITY* face = nullptr;
    ASSERT_NE(firstFaceName(box.get(), face), 0u);
    const std::uint32_t id = manager->createNewPersSubent(box.get(), face);
    (void)kodb::modelerSetNamingStep(previous);
    ASSERT_NE(id, KoDbPersSubentManager::kNullId);

    KoArray<ENTITY*> found;
    manager->getEntitiesFromPersSubentId(id, box.get(), found);
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(found[0], face);
    KoArray<std::uint32_t> steps;
    manager->getStepIdsFromEntity(face, true, steps);
    ASSERT_EQ(steps.length(), 1);
    EXPECT_EQ(steps[0], step);

    OwnedBody again;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, again.out()), Tarn::eOk);
    manager->reevaluatePrimitive(step, again.get());
    manager->getEntitiesFromPersSubentId(id, again.get(), found);
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(kodb::modelerSubentName(found[0]), kodb::modelerSubentName(face));
    // The step named every face and edge of the box it made again; the first alone without all.
    manager->findEntitiesWithStepId(again.get(), step, true, found);
    EXPECT_EQ(found.length(), 6 + 12);
    manager->findEntitiesWithStepId(again.get(), step, false, found);
    EXPECT_EQ(found.length(), 1);
    OwnedBody other;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, other.out()), Tarn::eOk);
    const std::uint32_t otherStep = manager->createNewStep();
    manager->reevaluatePrimitive(otherStep, other.get());
    manager->findEntitiesWithStepId(other.get(), step, true, found);
    EXPECT_EQ(found.length(), 0);
    KoArray<ENTITY*> otherParts;
    manager->findEntitiesWithStepId(other.get(), otherStep, true, otherParts);
    ASSERT_EQ(otherParts.length(), 6 + 12);
    manager->getStepIdsFromEntity(otherParts[0], true, steps);
    ASSERT_EQ(steps.length(), 1);
    EXPECT_EQ(steps[0], otherStep);
    manager->findEntitiesInOtherBody(face, again.get(), found);
    EXPECT_EQ(found.length(), 1);

    // A deleted step takes its persistent ids with it.
    manager->deleteStep(step);
    manager->getEntitiesFromPersSubentId(id, again.get(), found);
    EXPECT_EQ(found.length(), 0);
    manager->removePersSubentNamingDataFromBody(again.get());
    EXPECT_FALSE(manager->doesBodyHavePersSubentNamingData(again.get()));
    ASSERT_EQ(manager->close(), Tarn::eOk);
}

// The book goes through both drawing formats; without the full modeler a record is kept as a proxy, and an
// exchange record without the subclass marker reads without data and without error.
TEST_F(PersSubentManagerTest, TheBookGoesThroughBothFormats)
{
    KoDbPersSubentManager* manager = open();
    ASSERT_NE(manager, nullptr);
    const std::uint32_t first = manager->createNewStep();
    const std::uint32_t second = manager->createNewStep();
    manager->deleteStep(first);

    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(manager->zsfOutFields(&filer), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(manager->ztxOutFields(&out), Tarn::eOk);
    ASSERT_EQ(manager->close(), Tarn::eOk);

    const auto stepsOf = [](KoDbPersSubentManager& read) {
        // What a new step gets tells that the book came back: the next id after the second.
        return read.createNewStep();
    };
    {
        KoDbPersSubentManager read;
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(stepsOf(read), second + 1);
    }
    resbuf* chain = out.getResBufChain();
    ASSERT_NE(chain, nullptr);
    // The reader of the drawing has read the object's base data; the manager's own part starts at its marker.
    resbuf* marker = chain;
    while (marker && marker->restype != 100)
        marker = marker->rbnext;
    ASSERT_NE(marker, nullptr);
    {
        KoDbPersSubentManager read;
        BagInFiler in(marker, &database);
        in.haltAtClassBoundries(true);
        ASSERT_EQ(read.ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(stepsOf(read), second + 1);
    }
    {
        // The values are groups 90 after the subclass marker.
        EXPECT_EQ(std::u16string(marker->resval.rstring), u"KoDbPersSubentManager");
        for (const resbuf* item = marker->rbnext; item; item = item->rbnext)
            EXPECT_EQ(item->restype, 90);
    }
    (void)koutRelRb(chain);

    {
        // Another class's marker: the book is not asked to read.
        resbuf* other = koutBuildList(100, u"KoDbOther", 90, std::int32_t{1}, RTNONE);
        KoDbPersSubentManager read;
        BagInFiler in(other, &database);
        in.haltAtClassBoundries(true);
        (void)read.ztxInFields(&in);
        EXPECT_EQ(stepsOf(read), 1u);
        (void)koutRelRb(other);
    }

    class RegionsOnlyHost : public kodb::test::TestHost
    {
    public:
        std::int32_t modelerKind() override { return 1; }
    };
    KoDbPersSubentManager read;
    RegionsOnlyHost regionsOnly;
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    EXPECT_EQ(read.zsfInFields(&filer), Tarn::eMakeMeProxy);
    EXPECT_EQ(kodbGetPersSubentManager(&database, KoDb::kForRead, true), nullptr);
}

// A manager that only re-evaluates makes no steps; mirroring flips the mark of the ids given; the dump lists steps
// and persistent sub-entities apart.
TEST_F(PersSubentManagerTest, StatusMirrorAndDump)
{
    KoDbPersSubentManager* manager = open();
    ASSERT_NE(manager, nullptr);
    const std::uint32_t step = manager->createNewStep();
    const std::uint32_t other = manager->createNewStep();
    const auto& book = *static_cast<const KoDbImpPersSubentManager*>(manager->imp())->naming();
    KoArray<std::uint32_t> ids;
    ids.append(step);
    manager->mirror(ids);
    EXPECT_TRUE(book.object(step)->mirrored);
    EXPECT_FALSE(book.object(other)->mirrored);
    manager->mirror(ids);
    EXPECT_FALSE(book.object(step)->mirrored);

    manager->setStatus(KoDbPersSubentManager::kStatusReevaluateOnly);
    EXPECT_EQ(manager->createNewStep(), KoDbPersSubentManager::kNullId);
    manager->deleteStep(step);
    EXPECT_NE(book.object(step), nullptr);
    manager->setStatus(KoDbPersSubentManager::kStatusOff);
    manager->mirror(ids);
    EXPECT_FALSE(book.object(step)->mirrored);

    const std::size_t before = mHost.output().size();
    manager->dump();
    const std::u16string printed = mHost.output().substr(before);
    EXPECT_EQ(printed, u"\n---------------------------\nKoDbPersSubentManager:\nSteps(count=2):\n   " +
                           std::u16string(1, static_cast<char16_t>(u'0' + step)) + u" Step\n   " +
                           std::u16string(1, static_cast<char16_t>(u'0' + other)) +
                           u" Step\nPersSubents(count=0):\n---------------------------\n");
    ASSERT_EQ(manager->close(), Tarn::eOk);
}

// A damaged record is refused and leaves the book as it was.
TEST_F(PersSubentManagerTest, ADamagedBookIsRefused)
{
    KoDbPersSubentManager manager;
    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(manager.KoDbObject::zsfOutFields(&filer), Tarn::eOk);
    for (const std::uint32_t value : {1u, 2u, 5u, 0xFFFFFFFFu})
        ASSERT_EQ(filer.writeUInt32(value), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    EXPECT_NE(manager.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(manager.createNewStep(), 1u);
}

// A change made while the drawing records undo is undone by its record.
TEST_F(PersSubentManagerTest, UndoGivesADeletedStepBack)
{
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbPersSubentManager* manager = open();
    ASSERT_NE(manager, nullptr);
    const std::uint32_t step = manager->createNewStep();
    ASSERT_EQ(manager->close(), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    manager = open();
    manager->deleteStep(step);
    ASSERT_EQ(manager->close(), Tarn::eOk);

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    manager = open(KoDb::kForRead);
    ASSERT_NE(manager, nullptr);
    const auto* imp = static_cast<const KoDbImpPersSubentManager*>(manager->imp());
    EXPECT_NE(imp->naming()->object(step), nullptr);
    ASSERT_EQ(manager->close(), Tarn::eOk);

    // A manager that does not record undo gets no stream for a partial record; one that does gets one.
    controller.writeControl(KoDbImpUndoController::kCommand);
    manager = open();
    ASSERT_NE(manager, nullptr);
    auto& writable = *static_cast<KoDbImpPersSubentManager*>(manager->imp());
    manager->disableUndoRecording(true);
    {
        KoDbPersSubentManagerPartialUndoStreamProvider provider(writable, nullptr);
        EXPECT_EQ(provider.outputStream(), nullptr);
    }
    manager->disableUndoRecording(false);
    {
        KoDbPersSubentManagerPartialUndoStreamProvider provider(writable, nullptr);
        EXPECT_NE(provider.outputStream(), nullptr);
    }
    ASSERT_EQ(manager->close(), Tarn::eOk);
}

// Cloning within one drawing copies steps inside the same manager and ties copied ids to the copied steps; the
// ids that nothing reported after a read are purged.
TEST_F(PersSubentManagerTest, ClonesAndPurges)
{
    KoDbPersSubentManager* manager = open();
    ASSERT_NE(manager, nullptr);
    const std::uint32_t step = manager->createNewStep();
    const std::uint32_t unused = manager->createNewStep();
    {
        KoDbPersSubentManager::KoCloner cloner(manager, manager);
        cloner.setNotClonedIdHandling(0, false);
        const std::uint32_t copy = cloner.cloneStep(step, KoDbObjectId());
        EXPECT_NE(copy, step);
        EXPECT_NE(copy, KoDbPersSubentManager::kNullId);
        EXPECT_EQ(cloner.cloneStep(step, KoDbObjectId()), copy);
        cloner.setNotClonedIdHandling(1, true);
        cloner.performCloning();
        EXPECT_EQ(cloner.mapped(step), copy);
    }
    ASSERT_EQ(manager->close(), Tarn::eOk);

    reportPersSubentIdInUse(step);
    kodbSendInitialZsfFileOpenComplete(&database);
    manager = open(KoDb::kForRead);
    const auto* imp = static_cast<const KoDbImpPersSubentManager*>(manager->imp());
    EXPECT_NE(imp->naming()->object(step), nullptr);
    EXPECT_EQ(imp->naming()->object(unused), nullptr);
    ASSERT_EQ(manager->close(), Tarn::eOk);
}

} // namespace

namespace {

// The audit counts an id that the book does not hold as what it was asked for, and repairs nothing.
TEST_F(PersSubentManagerTest, TheAuditCountsIdsTheBookLacks)
{
    KoDbPersSubentManager manager;
    const std::uint32_t step = manager.createNewStep();
    KoDbAuditInfo info;
    EXPECT_EQ(manager.auditStep(step, &info), Tarn::eOk);
    EXPECT_EQ(info.numErrors(), 0);
    EXPECT_EQ(manager.auditStep(step + 1, &info), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(manager.auditPersSubent(step, &info), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(info.numErrors(), 2);
    info.setFixErrors(true);
    EXPECT_EQ(manager.auditStep(step + 1, &info), Tarn::eUnrecoverableErrors);

    kodb::test::OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    EXPECT_EQ(manager.auditBody(box.get(), &info), Tarn::eOk);
    EXPECT_EQ(info.numErrors(), 3);
    EXPECT_EQ(manager.auditBody(nullptr, &info), Tarn::eUnrecoverableErrors);
    EXPECT_EQ(info.numErrors(), 4);
}

} // namespace
