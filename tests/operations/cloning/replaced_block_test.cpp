// A block of the destination that a wblock clone under the rule "replace" meets by name: the copy takes its id, its
// extended data and extension dictionary, keeps its own graph, takes its annotative and paper-orientation states, and
// an abort of the clone leaves the destination's block as it was. A replaced dictionary entry takes the entry's data
// as well, and an abort leaves every replaced record in place.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/drc_replace_reactor.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using kodb::test::addBlock;
using kodb::test::appendToBlock;
using kodb::test::entityCount;

// addDoor creates the graph under this key and heldBy looks it up in the extension dictionary
// under the same one, so a graph id read back after a clone can be compared with the one stored in
// Door.
constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";

// A "DOOR" of some lines, with a graph, extended data of its own application and an extension dictionary entry of
// its own; annotative and paper oriented as asked.
struct Door
{
    KoDbObjectId block;
    KoDbObjectId graph;
    KoDbObjectId entry;
};

// The application name does three jobs here: it is registered, it heads the extended data, and it
// is the key of the xrecord in the extension dictionary. One name such as OWNAPP or COPYAPP
// therefore tells whose data a block carries afterwards. The line count does the same for
// entities, so callers give each door a different count. Failures are recorded by EXPECT and the
// helper still returns.
Door addDoor(KoDbDatabase& database, const char16_t* application, int lines, bool annotative, bool paperOriented)
{
    Door door;
    door.block = addBlock(database, u"DOOR");
    for (int line = 0; line < lines; ++line)
        (void)appendToBlock(door.block, new KoDbLine({0, double(line), 0}, {10, double(line), 0}));
    // Extended data names its application by a registered name, so the registration comes before
    // setXData.
    EXPECT_TRUE(kodb::registerApplication(&database, application));
    KoDbObjectPointer<KoDbBlockTableRecord> record(door.block, KoDb::kForWrite);
    // This has to precede the opening of the extension dictionary below: nothing else here asks
    // for that dictionary to be created, and the graph is then expected in it under kGraphKey.
    EXPECT_EQ(KoDbEvalGraph::createGraph(record.object(), kGraphKey), Tarn::eOk);
    resbuf* chain = koutBuildList(1001, application, 1000, application, RTNONE);
    EXPECT_EQ(record->setXData(chain), Tarn::eOk);
    koutRelRb(chain);
    KoDbObjectPointer<KoDbDictionary> extension(record->extensionDictionary(), KoDb::kForWrite);
    EXPECT_EQ(extension->getAt(kGraphKey, door.graph), Tarn::eOk);
    auto* xrecord = new KoDbXrecord;
    EXPECT_EQ(extension->setAt(application, xrecord, door.entry), Tarn::eOk);
    // The new xrecord is still open after setAt and is closed by hand; the pointer objects close
    // theirs when they go out of scope.
    EXPECT_EQ(xrecord->close(), Tarn::eOk);
    // Closed early, so that the two state calls below run with only the block record held open.
    EXPECT_EQ(extension.close(), Tarn::eOk);
    // A false flag leaves the state untouched and does not set it to false, so the door then has
    // whatever a new block starts with.
    if (annotative) {
        EXPECT_EQ(KoDbAnnotativeObjectPE::of(record.object())->setAnnotative(record.object(), true), Tarn::eOk);
    }
    if (paperOriented) {
        EXPECT_EQ(KoDbPaperOrientationPE::of(record.object())->setPaperOrientation(record.object(), true), Tarn::eOk);
    }
    return door;
}

// The reference goes into the model space of the given database, so the block must belong to that
// database too. Its id lets a test ask later which record the reference shows.
KoDbObjectId addReference(KoDbDatabase& database, KoDbObjectId block)
{
    auto* reference = new KoDbBlockReference({0, 0, 0}, block);
    reference->setDatabaseDefaults(&database);
    return appendToBlock(KoDbImpDatabase::of(&database)->modelSpaceId(), reference);
}

// What a block holds that the replacement decides.
struct Held
{
    int entities = 0;
    // Names are kept in chain order, so comparing two snapshots also compares the order of the
    // applications.
    std::vector<std::u16string> applications;
    std::vector<std::u16string> keys;
    // Stays null when the block has no extension dictionary, which
    // ACopyWithoutAGraphTakesNoneFromTheRecord tells apart from a graph that was left behind.
    KoDbObjectId graph;
    bool annotative = false;
    bool paperOriented = false;
    int references = 0;
    bool erased = false;
};

// Takes a snapshot by value, so that a test can hold the state from before a clone and compare it
// after the record has been replaced, undone or aborted.
Held heldBy(KoDbObjectId block)
{
    Held held;
    // The last argument admits erased records; without it an erased block would fail to open and
    // the erased flag could not be reported.
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead, true);
    EXPECT_EQ(record.status(), Tarn::eOk);
    held.erased = record->isErased();
    held.entities = entityCount(block);
    resbuf* chain = record->xData();
    // In extended data, group 1001 carries an application name and the groups after it are that
    // application's values. Only the names are collected: a door built with OWNAPP gives the
    // single entry OWNAPP, although its chain also holds a 1000 string of the same text.
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1001)
            held.applications.emplace_back(item->resval.rstring);
    // The chain is the caller's to release. The names were copied into strings before this, so the
    // snapshot does not point into it.
    koutRelRb(chain);
    if (!record->extensionDictionary().isNull()) {
        KoDbObjectPointer<KoDbDictionary> extension(record->extensionDictionary(), KoDb::kForRead);
        // The iterator is allocated for the caller and deleted below. The loop accepts a null one
        // and then leaves the keys empty.
        KoDbDictionaryIterator* walk = extension->newIterator();
        for (; walk && !walk->done(); walk->next())
            held.keys.emplace_back(walk->name());
        delete walk;
        (void)extension->getAt(kGraphKey, held.graph);
    }
    held.annotative = KoDbAnnotativeObjectPE::of(record.object())->annotative(record.object());
    held.paperOriented = KoDbPaperOrientationPE::of(record.object())->paperOrientation(record.object());
    KoArray<KoDbObjectId> references;
    EXPECT_EQ(record->getBlockReferenceIds(references, true, false), Tarn::eOk);
    held.references = references.length();
    return held;
}

bool has(const std::vector<std::u16string>& names, const char16_t* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An object without the context extension counts as having no scales. Tests compare with a count
// from before the clone or with zero, and do not depend on how many scales a new drawing has in
// use.
int scalesOf(KoDbObjectId referenceId)
{
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference.object());
    return pe ? pe->numContexts(reference.object(), KoString(u"KODB_ANNOTATIONSCALES")) : 0;
}

// The status of the lookup is dropped on purpose: a missing name shows up in the caller as an id
// that is not the expected one.
KoDbObjectId blockNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbSymbolTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId id;
    (void)table->getAt(name, id);
    return id;
}

// An audit that cannot run fails here; errors that it finds are returned, so that the caller's
// comparison with zero reports them at the place where they matter.
int auditErrors(KoDbDatabase& database)
{
    KoDbAuditInfo info;
    EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk);
    return info.numErrors();
}

// An id that cannot be opened even with erased objects admitted gives false. EXPECT_TRUE on this
// therefore proves that the object still exists in the erased state, while EXPECT_FALSE alone does
// not prove that the object is there.
bool isErased(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead, true);
    return object.status() == Tarn::eOk && object->isErased();
}

class ReplacedBlockTest : public ::testing::Test
{
protected:
    // Declared before the database, so it is constructed first and destroyed last, and the host is
    // there for the whole life of the database.
    kodb::test::TestHost host;
    KoDbDatabase destination{true, true};

    ReplacedBlockTest() { host.setWorkingDatabase(&destination); }

    // Wblocks the source's door into the destination's block table under the rule "replace"; with defer the clone
    // is left for its end or abort.
    Tarn::ErrorStatus replaceDoor(KoDbDatabase& source, const Door& door, KoDbIdMapping& map, bool defer = false)
    {
        // Only the block is listed. Its graph comes along as something the block owns, which is
        // why tests can look up the graph's id in the same map.
        KoArray<KoDbObjectId> ids;
        ids.append(door.block);
        return source.wblockCloneObjects(ids, destination.blockTableId(), map, KoDb::kDupReplace, defer);
    }

    // Translates a source id into the id it has in the destination. For a replaced record the
    // answer depends on how the clone ended: once completed it is the id of the destination's own
    // record, after an abort it is still the id of the erased copy. A key that the map does not
    // know fails the test.
    static KoDbObjectId valueOf(const KoDbIdMapping& map, KoDbObjectId key)
    {
        KoDbIdPair pair(key, KoDbObjectId(), false, false, false);
        EXPECT_TRUE(map.compute(pair));
        return pair.value();
    }
};

TEST_F(ReplacedBlockTest, TheCopyTakesTheRecordsPlaceDataAndStatesAndKeepsItsOwnGraph)
{
    struct Row
    {
        bool ownAnnotative;
        bool copyAnnotative;
        bool ownPaperOriented;
    };
    // The first row has no annotative state on either side, the second has it only on the record,
    // the third only on the copy. The copy's paper orientation is set to the opposite of the
    // record's in each row, so a state that leaked over from the copy would show in all three.
    for (const Row row : {Row{false, false, false}, Row{true, false, true}, Row{false, true, false}}) {
        // Each row needs its own target, because addDoor creates a block of the same name every
        // time.
        KoDbDatabase target(true, true);
        host.setWorkingDatabase(&target);
        const Door own = addDoor(target, u"OWNAPP", 1, row.ownAnnotative, row.ownPaperOriented);
        const KoDbObjectId first = addReference(target, own.block);
        const KoDbObjectId second = addReference(target, own.block);
        // Has to be read before the clone, since the clone itself may add scales to the existing
        // references.
        const int scalesBefore = scalesOf(first);
        KoDbDatabase source(true, true);
        const Door copy = addDoor(source, u"COPYAPP", 3, row.copyAnnotative, !row.ownPaperOriented);

        KoArray<KoDbObjectId> ids;
        ids.append(copy.block);
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, target.blockTableId(), map, KoDb::kDupReplace), Tarn::eOk);

        // Name and map both lead to the old id. That is what lets the two references made earlier
        // go on showing the block without being changed.
        EXPECT_EQ(blockNamed(target, u"DOOR"), own.block);
        EXPECT_EQ(valueOf(map, copy.block), own.block);
        const Held held = heldBy(own.block);
        EXPECT_FALSE(held.erased);
        EXPECT_EQ(held.entities, 3) << "the copy's entities";
        EXPECT_TRUE(has(held.applications, u"OWNAPP"));
        EXPECT_FALSE(has(held.applications, u"COPYAPP"));
        EXPECT_TRUE(has(held.keys, u"OWNAPP"));
        EXPECT_FALSE(has(held.keys, u"COPYAPP"));
        // The graph is the exception to the record's dictionary winning over the copy's: it
        // describes the entities, and those are now the copy's. The record's own graph is erased
        // with its line.
        EXPECT_EQ(held.graph, valueOf(map, copy.graph)) << "the copy's graph";
        EXPECT_TRUE(isErased(own.graph)) << "the graph of the entities that went";
        EXPECT_EQ(held.annotative, row.ownAnnotative);
        EXPECT_EQ(held.paperOriented, row.ownPaperOriented);
        EXPECT_EQ(held.references, 2);
        for (const KoDbObjectId reference : {first, second}) {
            KoDbObjectPointer<KoDbBlockReference> shown(reference, KoDb::kForRead);
            EXPECT_EQ(shown->blockTableRecord(), own.block);
        }
        // The copy became annotative by taking the record's state: its references got the scales in use.
        if (row.ownAnnotative && !row.copyAnnotative) {
            EXPECT_GT(scalesOf(first), scalesBefore);
        }
        // The reactor is a shared instance, so a replacement left pending here would be carried
        // into later clones.
        EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 0U);
        EXPECT_EQ(auditErrors(target), 0);
        // The target is destroyed at the end of this pass, so the host is pointed back at the
        // fixture's database first.
        host.setWorkingDatabase(&destination);
    }
}

// A second replace works on the survivor of the first as on any record: the record keeps its id and data, and the
// latest copy's entities and graph.
TEST_F(ReplacedBlockTest, ASecondReplaceKeepsTheRecordsIdAndData)
{
    // Line counts of 1, 2 and 4 keep the record and the two copies apart: 4 entities at the end
    // can only come from the second copy.
    const Door own = addDoor(destination, u"OWNAPP", 1, false, false);
    (void)addReference(destination, own.block);
    KoDbDatabase firstSource(true, true);
    const Door firstCopy = addDoor(firstSource, u"COPYAPP", 2, false, false);
    KoDbDatabase secondSource(true, true);
    const Door secondCopy = addDoor(secondSource, u"COPYAPP", 4, false, false);
    KoDbIdMapping firstMap;
    ASSERT_EQ(replaceDoor(firstSource, firstCopy, firstMap), Tarn::eOk);
    // Read between the two clones, because after the second the dictionary names another graph and
    // this id could no longer be found through the block.
    const KoDbObjectId firstGraph = heldBy(own.block).graph;
    KoDbIdMapping secondMap;
    ASSERT_EQ(replaceDoor(secondSource, secondCopy, secondMap), Tarn::eOk);
    const Held held = heldBy(own.block);
    EXPECT_EQ(blockNamed(destination, u"DOOR"), own.block);
    EXPECT_EQ(held.entities, 4);
    EXPECT_TRUE(has(held.applications, u"OWNAPP"));
    EXPECT_FALSE(has(held.applications, u"COPYAPP"));
    EXPECT_TRUE(has(held.keys, u"OWNAPP"));
    EXPECT_EQ(held.graph, valueOf(secondMap, secondCopy.graph));
    EXPECT_TRUE(isErased(firstGraph));
    EXPECT_EQ(held.references, 1);
}

// A copy without a graph does not take the graph of the record's entities, which went with the record.
TEST_F(ReplacedBlockTest, ACopyWithoutAGraphTakesNoneFromTheRecord)
{
    const Door own = addDoor(destination, u"OWNAPP", 1, false, false);
    KoDbDatabase source(true, true);
    const Door copy = addDoor(source, u"COPYAPP", 2, false, false);
    {
        // The inner scope closes the source's record before the clone has to read it.
        KoDbObjectPointer<KoDbBlockTableRecord> record(copy.block, KoDb::kForWrite);
        ASSERT_EQ(KoDbEvalGraph::removeGraph(record.object(), kGraphKey), Tarn::eOk);
    }
    KoDbIdMapping map;
    ASSERT_EQ(replaceDoor(source, copy, map), Tarn::eOk);
    const Held held = heldBy(own.block);
    EXPECT_EQ(held.entities, 2);
    // The record's dictionary survives with its OWNAPP entry, but without a graph entry, as the
    // one it had belonged to the erased line.
    EXPECT_TRUE(held.graph.isNull());
    EXPECT_TRUE(has(held.keys, u"OWNAPP"));
    EXPECT_TRUE(isErased(own.graph));
}

TEST_F(ReplacedBlockTest, UndoGivesTheRecordBackAsItWasAndRedoAsItBecame)
{
    // The record is annotative and the copy is not, so the state seen after redo can only have
    // come from the record.
    const Door own = addDoor(destination, u"OWNAPP", 1, true, false);
    const KoDbObjectId reference = addReference(destination, own.block);
    KoDbDatabase source(true, true);
    const Door copy = addDoor(source, u"COPYAPP", 3, false, false);
    const Held before = heldBy(own.block);
    ASSERT_EQ(kodbiForceUndo(&destination), Tarn::eOk);
    auto* controller = static_cast<KoDbImpUndoController*>(destination.undoController());
    // The command mark is written after both doors and the snapshot are made. Undoing one command
    // then takes back the replacement alone and not the block or its reference.
    controller->writeControl(KoDbImpUndoController::kCommand);
    KoDbIdMapping map;
    ASSERT_EQ(replaceDoor(source, copy, map), Tarn::eOk);
    ASSERT_EQ(heldBy(own.block).entities, 3);
    ASSERT_EQ(controller->undoCommand(1), Tarn::eOk);
    const Held after = heldBy(own.block);
    EXPECT_FALSE(after.erased);
    EXPECT_EQ(after.entities, before.entities);
    EXPECT_EQ(after.applications, before.applications);
    EXPECT_EQ(after.keys, before.keys);
    // Compared by id and then checked as not erased: undo must bring back the same graph object,
    // not merely some graph under the key.
    EXPECT_EQ(after.graph, own.graph);
    EXPECT_FALSE(isErased(own.graph));
    EXPECT_EQ(after.annotative, before.annotative);
    EXPECT_EQ(after.references, 1);
    {
        KoDbObjectPointer<KoDbBlockReference> shown(reference, KoDb::kForRead);
        EXPECT_EQ(shown->blockTableRecord(), own.block);
    }
    ASSERT_EQ(controller->redo(), Tarn::eOk);
    const Held again = heldBy(own.block);
    EXPECT_EQ(again.entities, 3);
    EXPECT_EQ(again.applications, before.applications);
    // The map was filled by the first run of the clone, so this also shows that redo brings the
    // copied graph back under the same id.
    EXPECT_EQ(again.graph, valueOf(map, copy.graph));
    EXPECT_TRUE(again.annotative);
}

// An aborted clone applies nothing: the record keeps its id, entities, data and graph, and the copy is erased.
TEST_F(ReplacedBlockTest, AnAbortedCloneLeavesTheRecordAsItWas)
{
    const Door own = addDoor(destination, u"OWNAPP", 1, false, false);
    const KoDbObjectId reference = addReference(destination, own.block);
    KoDbDatabase source(true, true);
    const Door copy = addDoor(source, u"COPYAPP", 3, false, false);
    const Held before = heldBy(own.block);
    KoDbIdMapping map;
    ASSERT_EQ(replaceDoor(source, copy, map, true), Tarn::eOk);
    // A deferred clone only notes the replacement. One block was cloned onto an existing name, so
    // one is waiting, and the abort must drop it.
    EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 1U);
    destination.abortDeepClone(map);
    EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 0U);

    EXPECT_EQ(blockNamed(destination, u"DOOR"), own.block);
    const Held after = heldBy(own.block);
    EXPECT_FALSE(after.erased);
    EXPECT_EQ(after.entities, 1);
    EXPECT_EQ(after.applications, before.applications);
    EXPECT_EQ(after.keys, before.keys);
    EXPECT_EQ(after.graph, own.graph);
    EXPECT_EQ(after.references, 1);
    KoDbObjectPointer<KoDbBlockReference> shown(reference, KoDb::kForRead);
    EXPECT_EQ(shown->blockTableRecord(), own.block);
    // The map still answers after the abort. It gives the copy's own id, because the exchange with
    // the record, which would have made it the record's id, did not take place.
    const KoDbObjectId copied = valueOf(map, copy.block);
    EXPECT_NE(copied, own.block);
    EXPECT_TRUE(isErased(copied));
    EXPECT_EQ(auditErrors(destination), 0);
}

// The dictionary key is the same in each database, which makes the source's material collide with
// the destination's. The extended data is set after setAt, when the material is already in the
// database where the application was registered.
KoDbObjectId addMaterial(KoDbDatabase& database, const char16_t* application)
{
    EXPECT_TRUE(kodb::registerApplication(&database, application));
    KoDbObjectPointer<KoDbDictionary> materials(database.materialDictionaryId(), KoDb::kForWrite);
    auto* material = new KoDbMaterial;
    EXPECT_EQ(material->setName(KoString(u"Brick")), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(materials->setAt(u"Brick", material, id), Tarn::eOk);
    resbuf* chain = koutBuildList(1001, application, 1000, application, RTNONE);
    EXPECT_EQ(material->setXData(chain), Tarn::eOk);
    koutRelRb(chain);
    EXPECT_EQ(material->close(), Tarn::eOk);
    return id;
}

// Reads the names as heldBy does, but for an object of any class, erased ones included.
std::vector<std::u16string> applicationsOf(KoDbObjectId id)
{
    std::vector<std::u16string> applications;
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead, true);
    resbuf* chain = object->xData();
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1001)
            applications.emplace_back(item->resval.rstring);
    koutRelRb(chain);
    return applications;
}

KoDbObjectId materialNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbDictionary> materials(database.materialDictionaryId(), KoDb::kForRead);
    KoDbObjectId id;
    (void)materials->getAt(name, id);
    return id;
}

TEST_F(ReplacedBlockTest, AReplacedEntryTakesTheEntrysDataAndAnAbortKeepsTheEntry)
{
    const KoDbObjectId own = addMaterial(destination, u"OWNAPP");
    KoDbDatabase source(true, true);
    const KoDbObjectId copy = addMaterial(source, u"COPYAPP");
    KoArray<KoDbObjectId> ids;
    ids.append(copy);
    {
        // The scope ends the aborted clone's map before the second clone starts with a fresh one.
        // The same source and id list serve both, so the second clone also shows that the abort
        // left the destination fit for another replacement.
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, destination.materialDictionaryId(), map, KoDb::kDupReplace, true),
                  Tarn::eOk);
        destination.abortDeepClone(map);
        EXPECT_EQ(materialNamed(destination, u"Brick"), own);
        EXPECT_FALSE(isErased(own));
        EXPECT_EQ(applicationsOf(own), std::vector<std::u16string>{u"OWNAPP"});
        EXPECT_TRUE(isErased(valueOf(map, copy)));
    }
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(ids, destination.materialDictionaryId(), map, KoDb::kDupReplace), Tarn::eOk);
    // Here the value is the entry's id, while after the abort above it was the id of an erased
    // copy.
    EXPECT_EQ(valueOf(map, copy), own);
    EXPECT_EQ(materialNamed(destination, u"Brick"), own);
    EXPECT_FALSE(isErased(own));
    EXPECT_EQ(applicationsOf(own), std::vector<std::u16string>{u"OWNAPP"});
    EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 0U);
    EXPECT_EQ(auditErrors(destination), 0);
}

// The graphics node of a replaced material or visual style goes with its id: to the copy that takes its place, and
// back to the entry when the clone is aborted.
TEST_F(ReplacedBlockTest, AReplacedEntryHandsItsGraphicsNodeToTheCopy)
{
    // Neither this lambda nor the next captures anything, so the unary plus in the case table can
    // turn them into the plain function pointers that Case holds.
    const auto addMaterialNamed = [](KoDbDatabase& database) {
        KoDbObjectPointer<KoDbDictionary> materials(database.materialDictionaryId(), KoDb::kForWrite);
        auto* material = new KoDbMaterial;
        EXPECT_EQ(material->setName(KoString(u"Brick")), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(materials->setAt(u"Brick", material, id), Tarn::eOk);
        EXPECT_EQ(material->close(), Tarn::eOk);
        return id;
    };
    const auto addStyle = [](KoDbDatabase& database) {
        KoDbObjectPointer<KoDbDictionary> styles(database.visualStyleDictionaryId(), KoDb::kForWrite);
        auto* style = new KoDbVisualStyle;
        KoDbObjectId id;
        EXPECT_EQ(styles->setAt(u"Sketchy", style, id), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
        return id;
    };
    struct Case
    {
        const char* name;
        KoDbObjectId (*add)(KoDbDatabase&);
        KoDbObjectId (KoDbDatabase::*dictionary)() const;
    };
    const Case cases[] = {{"material", +addMaterialNamed, &KoDbDatabase::materialDictionaryId},
                          {"visual style", +addStyle, &KoDbDatabase::visualStyleDictionaryId}};
    // Two integers supply two distinct addresses to stand for graphics nodes. The test only hands
    // the pointers over and compares them, and never reads through them.
    int nodes[2] = {};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The index is the distance from the start of the array: 0 for the material, 1 for the
        // visual style. This needs the loop variable to be a reference, as a copy would not lie
        // inside the array.
        auto* node = reinterpret_cast<KoGsNode*>(&nodes[&entry - cases]);
        const KoDbObjectId own = entry.add(destination);
        // The object's address is kept beside its id, since the id alone cannot tell whether the
        // object behind it was exchanged.
        KoDbObject* held = nullptr;
        {
            KoDbObjectPointer<KoDbObject> opened(own, KoDb::kForWrite);
            opened->setGsNode(node);
            held = opened.object();
        }
        KoDbDatabase source(true, true);
        KoArray<KoDbObjectId> ids;
        ids.append(entry.add(source));
        {
            KoDbIdMapping map;
            ASSERT_EQ(source.wblockCloneObjects(ids, (destination.*entry.dictionary)(), map, KoDb::kDupReplace, true),
                      Tarn::eOk);
            destination.abortDeepClone(map);
            const KoDbObjectPointer<KoDbObject> kept(own, KoDb::kForRead);
            // After the abort the id must open the very same object, with its node back in place.
            EXPECT_EQ(kept.object(), held);
            EXPECT_EQ(kept->gsNode(), node);
        }
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, (destination.*entry.dictionary)(), map, KoDb::kDupReplace), Tarn::eOk);
        const KoDbObjectPointer<KoDbObject> survivor(own, KoDb::kForRead);
        // After a completed clone the id is unchanged but opens a different object, the copy, and
        // the node is found there.
        EXPECT_NE(survivor.object(), held);
        EXPECT_EQ(survivor->gsNode(), node);
        // The replaced object has to be found through the id it carries now, because its former id
        // opens the copy. It is erased, hence the last argument, and must no longer hold the node,
        // so that one node is not shared by two objects.
        const KoDbObjectPointer<KoDbObject> replaced(held->objectId(), KoDb::kForRead, true);
        ASSERT_EQ(replaced.status(), Tarn::eOk);
        EXPECT_TRUE(replaced->isErased());
        EXPECT_EQ(replaced->gsNode(), nullptr);
    }
}

// A replaced layer keeps the copy as it came, and an abort gives the drawing its own layer back.
TEST_F(ReplacedBlockTest, AnAbortGivesAReplacedLayerBack)
{
    // The color index marks whose layer is seen: 5 for the drawing's own, 3 for the source's. The
    // linetype is taken from the same database as the layer, so the record holds no id of another
    // drawing.
    const auto addLayer = [](KoDbDatabase& database, std::uint16_t color) {
        KoDbObjectPointer<KoDbSymbolTable> layers(database.layerTableId(), KoDb::kForWrite);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(u"Walls"), Tarn::eOk);
        KoCmColor shade;
        EXPECT_EQ(shade.setColorIndex(color), Tarn::eOk);
        layer->setColor(shade);
        EXPECT_EQ(layer->setLinetypeObjectId(database.continuousLinetype()), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(layers->add(id, layer), Tarn::eOk);
        EXPECT_EQ(layer->close(), Tarn::eOk);
        return id;
    };
    const auto colorOf = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        return layer->color().colorIndex();
    };
    const KoDbObjectId own = addLayer(destination, 5);
    KoDbDatabase source(true, true);
    const KoDbObjectId copy = addLayer(source, 3);
    KoArray<KoDbObjectId> ids;
    ids.append(copy);
    {
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, destination.layerTableId(), map, KoDb::kDupReplace, true), Tarn::eOk);
        destination.abortDeepClone(map);
        EXPECT_FALSE(isErased(own));
        EXPECT_EQ(colorOf(own), 5);
    }
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(ids, destination.layerTableId(), map, KoDb::kDupReplace), Tarn::eOk);
    EXPECT_FALSE(isErased(own));
    // The id is the old one but the color is the copy's. A block keeps its own extended data in a
    // replacement; a layer does not keep its own color.
    EXPECT_EQ(colorOf(own), 3);
    EXPECT_EQ(auditErrors(destination), 0);
}

// References that come with the clone and name the copy show the record that the copy replaced, beside the
// drawing's own; aborted, the clone leaves only the drawing's own. The source's block keeps its dictionary, so that
// a clone after an aborted one finds it as the first did.
TEST_F(ReplacedBlockTest, ReferencesThatComeWithTheCloneShowTheReplacedRecord)
{
    const Door own = addDoor(destination, u"OWNAPP", 1, true, false);
    const KoDbObjectId kept = addReference(destination, own.block);
    KoDbDatabase source(true, true);
    const Door copy = addDoor(source, u"COPYAPP", 3, false, false);
    KoArray<KoDbObjectId> ids;
    // The reference is cloned and not the block, which follows because the reference needs it. The
    // replacement is thus reached through a dependency, with model space as the owner of the
    // clone.
    ids.append(addReference(source, copy.block));
    const KoDbObjectId space = KoDbImpDatabase::of(&destination)->modelSpaceId();
    // The aborted pass comes first, so the completed one also shows that neither the source nor
    // the destination was left changed by it.
    for (const bool abort : {true, false}) {
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, space, map, KoDb::kDupReplace, abort), Tarn::eOk);
        if (abort)
            destination.abortDeepClone(map);
        const KoDbObjectId brought = valueOf(map, ids[0]);
        const Held held = heldBy(own.block);
        EXPECT_FALSE(held.erased) << abort;
        EXPECT_EQ(held.entities, abort ? 1 : 3) << abort;
        // On the completed pass both the drawing's reference and the brought one count, which
        // makes 2; after an abort the brought one is erased and 1 is left.
        EXPECT_EQ(held.references, abort ? 1 : 2) << abort;
        EXPECT_EQ(held.graph, abort ? own.graph : valueOf(map, copy.graph)) << abort;
        EXPECT_EQ(isErased(brought), abort);
        for (const KoDbObjectId reference : {kept, brought}) {
            // Erased objects are admitted because the brought reference is erased on the aborted
            // pass. Where it points is then not checked.
            KoDbObjectPointer<KoDbBlockReference> shown(reference, KoDb::kForRead, true);
            if (reference == kept || !abort) {
                EXPECT_EQ(shown->blockTableRecord(), own.block) << abort;
            }
        }
        if (!abort) {
            // The source's block was not annotative when its reference was made. The scales on the
            // brought reference therefore come from the state that the copy took over from the
            // record.
            EXPECT_TRUE(held.annotative);
            EXPECT_GT(scalesOf(brought), 0);
        }
        // The source is as it was: its block's dictionary is still its own.
        KoDbObjectPointer<KoDbBlockTableRecord> original(copy.block, KoDb::kForRead);
        KoDbObjectPointer<KoDbDictionary> extension(original->extensionDictionary(), KoDb::kForRead);
        // A dictionary that had been handed to the destination's record would name another owner
        // here, and the next pass would find the source's block without it.
        EXPECT_EQ(extension->ownerId(), copy.block) << abort;
        EXPECT_EQ(auditErrors(destination), 0) << abort;
    }
}

// A clone left for its end whose destination goes before its map: the map takes its records with it, so that a map
// made later where it lay completes its own replacements only.
TEST(ReplacedBlockRecords, AMapThatOutlivesItsDestinationTakesItsRecordsWithIt)
{
    // No fixture here, since the test has to decide itself in which order the databases and the
    // map are destroyed.
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    const Door copy = addDoor(source, u"COPYAPP", 3, false, false);
    KoArray<KoDbObjectId> ids;
    ids.append(copy.block);
    // The optional lets the map be destroyed and built again in the same storage. Each later map
    // has the address of the earlier one, so records found by address alone would be taken for its
    // own.
    std::optional<KoDbIdMapping> map(std::in_place);
    {
        // While the destination lives, the map that goes takes its clone back, replacements too.
        KoDbDatabase kept(true, true);
        host.setWorkingDatabase(&kept);
        const Door own = addDoor(kept, u"OWNAPP", 1, false, false);
        ASSERT_EQ(source.wblockCloneObjects(ids, kept.blockTableId(), *map, KoDb::kDupReplace, true), Tarn::eOk);
        // Destroying the map stands in for an abort: the pending replacement is dropped, and the
        // block still has its single line instead of the copy's three.
        map.reset();
        EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 0U);
        EXPECT_EQ(blockNamed(kept, u"DOOR"), own.block);
        EXPECT_EQ(heldBy(own.block).entities, 1);
        EXPECT_FALSE(heldBy(own.block).erased);
        // The working database is changed before the scope ends, so that the host does not keep a
        // pointer to a destroyed database.
        host.setWorkingDatabase(&source);
        map.emplace();
    }
    {
        KoDbDatabase gone(true, true);
        host.setWorkingDatabase(&gone);
        (void)addDoor(gone, u"OWNAPP", 1, false, false);
        ASSERT_EQ(source.wblockCloneObjects(ids, gone.blockTableId(), *map, KoDb::kDupReplace, true), Tarn::eOk);
        // The replacement is still pending when the scope closes, so the destination is destroyed
        // before the clone has been completed or aborted.
        EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 1U);
        host.setWorkingDatabase(&source);
    }
    // The destination is already gone, so all that is left to do is to drop the records kept for
    // this map.
    map.reset();
    EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 0U);

    map.emplace();
    KoDbDatabase destination(true, true);
    host.setWorkingDatabase(&destination);
    const Door own = addDoor(destination, u"OWNAPP", 1, false, false);
    // This clone is not deferred and completes within the call. Had a record of the destroyed
    // database stayed behind for this address, it would be met here.
    ASSERT_EQ(source.wblockCloneObjects(ids, destination.blockTableId(), *map, KoDb::kDupReplace, false), Tarn::eOk);
    EXPECT_EQ(DrcReplaceReactor::instance().pendingCount(), 0U);
    const Held after = heldBy(own.block);
    EXPECT_EQ(after.entities, 3);
    EXPECT_TRUE(has(after.applications, u"OWNAPP"));
    EXPECT_EQ(auditErrors(destination), 0);
    // The destination was declared last and is destroyed first, while the source lives on after
    // it, so the host is pointed at the source.
    host.setWorkingDatabase(&source);
}

} // namespace
