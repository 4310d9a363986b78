// Id maps, and cloning objects within one database and between two.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/graph.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/purge_targets.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "entities/multilines/mline_imp.h"
#include "operations/cloning/id_mapping_imp.h"
#include "support/document_globals.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/formats/zsf/save.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <string>
#include <thread>
#include <vector>

namespace {

// Draws a line in the model space, or in the paper space when asked. Line and block are closed
// again before the id is returned, so the caller may open or clone either at once.
KoDbObjectId addLine(KoDbDatabase& database, const KoGePoint3d& start, const KoGePoint3d& end, bool paper = false)
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&database);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, paper ? imp.paperSpaceId() : imp.modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* space = KoDbBlockTableRecord::cast(object);
    auto* line = new KoDbLine(start, end);
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
    return id;
}

// Lists a block's entities in the order of its iterator, which tests rely on when they index the
// result or compare it with an ordered list. Erased entities do not appear: after an aborted clone
// the list holds the original alone.
std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId)
{
    std::vector<KoDbObjectId> ids;
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, blockId, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        EXPECT_EQ(iterator->getEntityId(id), Tarn::eOk);
        ids.push_back(id);
    }
    // The iterator belongs to the caller and is deleted while the block it walks is still open.
    delete iterator;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return ids;
}

// Stores a newly made, still open object under the name and closes it with the dictionary. A
// caller that wants to change the entry afterwards has to open it again through the returned id.
KoDbObjectId addEntry(KoDbObjectId dictionaryId, const char16_t* name, KoDbObject* entry)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, dictionaryId, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbDictionary::cast(object)->setAt(name, entry, id), Tarn::eOk);
    EXPECT_EQ(entry->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

// The lookup's status is dropped on purpose: the id starts null, and callers recognise a missing
// name by that.
KoDbObjectId entryOf(KoDbObjectId dictionaryId, const char16_t* name)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId id;
    (void)KoDbDictionary::cast(object)->getAt(name, id);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

KoDbObjectId ownerOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
    const KoDbObjectId owner = object->ownerId();
    EXPECT_EQ(object->close(), Tarn::eOk);
    return owner;
}

// Asks the id and opens no object, so it can be used on clones that an abort has erased.
bool isErased(KoDbObjectId id)
{
    return id.isErased();
}

// For keys that must be in the map: an unmapped key fails the test. Lookups that are expected to
// miss build their own pair and call compute themselves.
KoDbIdPair pairOf(const KoDbIdMapping& map, KoDbObjectId key)
{
    KoDbIdPair pair(key, KoDbObjectId(), false, false, false);
    EXPECT_TRUE(map.compute(pair));
    return pair;
}

// Collects every id that an object files.
class IdCollector : public KoDbZsfCopyFiler
{
public:
    // The four kinds of reference all end in note, so the list does not tell an owner from a
    // pointer.
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) override { return note(id); }
    Tarn::ErrorStatus writeSoftOwnershipId(const KoDbSoftOwnershipId& id) override { return note(id); }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override { return note(id); }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) override { return note(id); }
    std::vector<KoDbObjectId> ids;

private:
    // Notes the id and passes it on to the copy filer as a plain address. Null ids are left out of
    // the list but still written, so the filed data keep their place for them.
    Tarn::ErrorStatus note(KoDbObjectId id)
    {
        if (!id.isNull())
            ids.push_back(id);
        return writeAddress(id.stub());
    }
};

// The ids that the live objects of a database refer to and that lie in another database.
std::vector<KoDbObjectId> foreignIds(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> foreign;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&database)->handleTable());
    // The ids are gathered first and the objects opened afterwards, so that no object is opened
    // while the handle table is being walked.
    std::vector<KoDbObjectId> ids;
    for (iterator.start(true); !iterator.done(); iterator.step(true))
        if (!iterator.stub()->isForwarding() && iterator.stub()->residentObject())
            ids.emplace_back(iterator.stub());
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        // An object that cannot be opened for reading is passed over and adds nothing to the
        // result.
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        IdCollector collector;
        (void)object->zsfOutFields(&collector);
        // The owner is asked for directly, beside the ids that the object files, so that a clone
        // left with an owner in the source drawing is caught as well.
        if (object->ownerId().database() != &database && !object->ownerId().isNull())
            foreign.push_back(object->ownerId());
        (void)object->close();
        // The same foreign id may be listed more than once, once for each reference to it. Tests
        // only ask whether the list is empty.
        for (const KoDbObjectId referenced : collector.ids)
            if (referenced.isValid() && referenced.database() != &database)
                foreign.push_back(referenced);
    }
    return foreign;
}

// A host that keeps the audit's report lines.
class AuditHost : public kodb::test::TestHost
{
public:
    // The base class still gets each call. A null line carries no text and is not kept.
    void auditPrintReport(KoDbAuditInfo* info, const char16_t* line, std::int32_t toCommandLine) override
    {
        KoDbHostApplicationServices::auditPrintReport(info, line, toCommandLine);
        if (line)
            reports.emplace_back(line);
    }
    // Notes the database of each notice, so a test can check both how many came and for which
    // drawing. Tests clear the list before the step they watch.
    void objectsArrived(KoDbDatabase* database) override { arrivals.push_back(database); }
    std::vector<std::u16string> reports;
    std::vector<KoDbDatabase*> arrivals;
};

// Whether the audit of a database finds nothing to report; what it found is shown otherwise.
bool auditsClean(KoDbDatabase& database)
{
    // The cast requires that the current host is an AuditHost, as in CloneTest and the fixtures
    // built on it. A test that sets up another host must not call this.
    auto* host = static_cast<AuditHost*>(kodbHostApplicationServices());
    // Reports of an earlier audit are dropped, so that the failures printed below belong to this
    // one.
    host->reports.clear();
    KoDbAuditInfo info;
    const Tarn::ErrorStatus status = kodbAuditDatabase(&database, &info, false);
    const bool clean = status == Tarn::eOk && info.numErrors() == 0;
    // Each report line becomes a failure of its own, which shows what the audit found beside the
    // caller's bare true or false. The text is narrowed unit by unit, which suits plain ASCII
    // reports.
    if (!clean)
        for (const std::u16string& line : host->reports)
            ADD_FAILURE() << std::string(line.begin(), line.end());
    return clean;
}

// Tests give layers of one name different colors in the two drawings, so that after a merge the
// color tells whose definition survived. The name and linetype are set before the record joins the
// table.
KoDbObjectId addLayer(KoDbDatabase& database, const char16_t* name, std::uint16_t colorIndex)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    EXPECT_EQ(layer->setName(name), Tarn::eOk);
    KoCmColor color;
    EXPECT_EQ(color.setColorIndex(colorIndex), Tarn::eOk);
    layer->setColor(color);
    EXPECT_EQ(layer->setLinetypeObjectId(database.continuousLinetype()), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbSymbolTable::cast(object)->add(id, layer), Tarn::eOk);
    EXPECT_EQ(layer->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

// Gives the null id for a name that the table does not have. Tests use that to show that a layer
// stayed behind or was taken back.
KoDbObjectId layerNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.layerTableId(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId id;
    (void)KoDbSymbolTable::cast(object)->getAt(name, id);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

// Together with layerNamed this separates two questions of a merge: which id a name leads to, and
// whose data that record carries.
std::uint16_t colorOfLayer(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const std::uint16_t index = KoDbLayerTableRecord::cast(object)->color().colorIndex();
    EXPECT_EQ(object->close(), Tarn::eOk);
    return index;
}

KoDbObjectId layerOf(KoDbObjectId entityId)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, entityId, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId layer = KoDbEntity::cast(object)->layerId();
    EXPECT_EQ(object->close(), Tarn::eOk);
    return layer;
}

// Changes the entity in place, so both the entity and its block must be closed when this is
// called.
void putOnLayer(KoDbObjectId entityId, KoDbObjectId layerId)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, entityId, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(KoDbEntity::cast(object)->setLayer(layerId), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// Two full drawings under one host. Most tests clone from source into target and then check both:
// the target for what arrived, the source for having stayed as it was.
class CloneTest : public ::testing::Test
{
protected:
    KoDbObjectId namedObjects(KoDbDatabase& database) { return database.namedObjectsDictionaryId(); }
    KoDbObjectId modelSpace(KoDbDatabase& database) { return KoDbImpDatabase::of(&database)->modelSpaceId(); }

    // Declared first, so the host exists before the databases are made and is destroyed after
    // them. Its type is the one that auditsClean casts to.
    AuditHost host;
    KoDbDatabase source{true, true};
    KoDbDatabase target{true, true};
};

// The map

TEST_F(CloneTest, PairsAreAssignedChangedDeletedAndBroughtBack)
{
    // The map tests need real ids of a drawing but no particular objects. Lines are the simplest
    // things that supply them.
    const KoDbObjectId a = addLine(source, {0, 0, 0}, {1, 0, 0});
    const KoDbObjectId b = addLine(source, {0, 0, 0}, {2, 0, 0});
    KoDbIdMapping map;
    EXPECT_EQ(map.assign(KoDbIdPair(KoDbObjectId(), a, false, false, false)), Tarn::eNullHandle);
    // The three flags are, in order, cloned, primary and owner translated. This pair sets the
    // first two, which the check of pairOf below confirms.
    EXPECT_EQ(map.assign(KoDbIdPair(a, b, true, true, false)), Tarn::eOk);
    // A key that is mapped already refuses a second assign and keeps its value, so the lookup
    // below still gives b. Changing an existing pair is the task of change.
    EXPECT_EQ(map.assign(KoDbIdPair(a, a, false, false, false)), Tarn::eHandleExists);
    EXPECT_EQ(pairOf(map, a).value(), b);
    EXPECT_TRUE(pairOf(map, a).isCloned() && pairOf(map, a).isPrimary() && !pairOf(map, a).isOwnerXlated());

    EXPECT_TRUE(map.del(a));
    // A change needs a live pair; after the deletion it reports false and adds nothing.
    EXPECT_FALSE(map.change(KoDbIdPair(a, a, false, false, false)));
    // The flags start true, so a lookup that cleared them on a miss would be seen.
    KoDbIdPair gone(a, b, true, true, true);
    EXPECT_FALSE(map.compute(gone));
    EXPECT_TRUE(gone.isCloned()) << "an unmapped lookup leaves the flags";
    EXPECT_EQ(map.assign(KoDbIdPair(a, a, false, true, false)), Tarn::eOk) << "a deleted pair is reused";
    EXPECT_EQ(pairOf(map, a).value(), a);
    EXPECT_FALSE(pairOf(map, a).isCloned());
    EXPECT_TRUE(map.change(KoDbIdPair(a, b, true, false, true)));
    EXPECT_EQ(pairOf(map, a).value(), b);

    KoDbIdMapping copy;
    // A copy can be taken from another map alone; a database as the origin is refused.
    EXPECT_EQ(copy.copyFrom(&source), Tarn::eInvalidInput);
    EXPECT_EQ(copy.copyFrom(&map), Tarn::eOk);
    EXPECT_EQ(pairOf(copy, a).value(), b);
}

// An id without a pair is handled in three ways. With no destination it becomes null, in a wblock
// an id of the destination stands while one of the source is cut, and in a clone of objects it
// stays what it was.
TEST_F(CloneTest, UnmappedIdsFollowTheContext)
{
    const KoDbObjectId here = addLine(target, {0, 0, 0}, {1, 0, 0});
    const KoDbObjectId there = addLine(source, {0, 0, 0}, {1, 0, 0});
    // compute returns false for an unmapped id and still sets the pair's value. That value, not
    // the result, is what this test looks at.
    auto valueOf = [](const KoDbIdMapping& map, KoDbObjectId id) {
        KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
        EXPECT_FALSE(map.compute(pair));
        return pair.value();
    };
    KoDbIdMapping none;
    EXPECT_TRUE(valueOf(none, here).isNull()) << "without a destination every unmapped id is cut";

    KoDbIdMapping wblock;
    ASSERT_EQ(KoDbImpDatabase::of(&source)->beginDeepClone(wblock, KoDb::kCloneWblockObjects, &source, &target),
              Tarn::eOk);
    EXPECT_EQ(valueOf(wblock, here), here);
    EXPECT_TRUE(valueOf(wblock, there).isNull());
    KoDbDatabase* database = nullptr;
    EXPECT_EQ(wblock.origDb(database), Tarn::eOk);
    EXPECT_EQ(database, &source);
    // Ends the begun clone without copying anything, so that the source does not stay in its
    // cloning state.
    source.abortDeepClone(wblock);

    KoDbIdMapping objects;
    ASSERT_EQ(KoDbImpDatabase::of(&target)->beginDeepClone(objects, KoDb::kCloneObjects, nullptr, nullptr), Tarn::eOk);
    EXPECT_EQ(valueOf(objects, there), there) << "a clone of objects keeps every unmapped id";
    // A clone of objects has no origin to report, yet the call sets the pointer to the clone's own
    // database. The variable held the source from the check above, so the change is visible.
    EXPECT_EQ(objects.origDb(database), Tarn::eNotApplicable);
    EXPECT_EQ(database, &target);
    target.abortDeepClone(objects);
}

// The lines are created one after another, so their handles rise with their index. Assigning 3, 0,
// 4, 1, 2 and deleting 0 and 4 must leave the walk 1, 2, 3.
TEST_F(CloneTest, TheWalkSkipsDeletedPairsInAFixedOrder)
{
    std::vector<KoDbObjectId> lines;
    for (int index = 0; index < 5; ++index)
        lines.push_back(addLine(source, {0, 0, 0}, {double(index + 1), 0, 0}));
    KoDbIdMapping map;
    // Assigned out of order; walked in handle order.
    for (const int index : {3, 0, 4, 1, 2})
        ASSERT_EQ(map.assign(KoDbIdPair(lines[index], lines[index], false, false, false)), Tarn::eOk);
    // Deleting the lowest and the highest key tests both ends of the walk: start must step over a
    // deleted first pair, and done must hold although a deleted pair follows the last live one.
    EXPECT_TRUE(map.del(lines[0]));
    EXPECT_TRUE(map.del(lines[4]));
    std::vector<KoDbObjectId> walked;
    KoDbIdMappingIter iterator(map);
    for (iterator.start(); !iterator.done(); iterator.next()) {
        KoDbIdPair pair;
        ASSERT_TRUE(iterator.getMap(pair));
        walked.push_back(pair.key());
    }
    EXPECT_EQ(walked, (std::vector<KoDbObjectId>{lines[1], lines[2], lines[3]}));
}

TEST_F(CloneTest, ABeginRefusedChangesNothing)
{
    KoDbIdMapping map;
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&source);
    ASSERT_EQ(map.setDestDb(&target), Tarn::eOk);
    // The map already names the target as its destination, and a begin that names the source
    // contradicts it. The refusal must come before notifications are switched off or the map's
    // context is set.
    EXPECT_EQ(imp.beginDeepClone(map, KoDb::kCloneObjects, nullptr, &source), Tarn::eWrongDatabase);
    EXPECT_FALSE(imp.notificationsDisabled());
    EXPECT_EQ(map.deepCloneContext(), KoDb::kCloneCopy);
    // The map was not taken: a begin with its own destination goes ahead.
    EXPECT_EQ(imp.beginDeepClone(map, KoDb::kCloneObjects, nullptr, &target), Tarn::eOk);
    EXPECT_TRUE(imp.notificationsDisabled());
    // The same map cannot serve two running clones. The context stays that of the first begin, as
    // the next line shows.
    EXPECT_EQ(imp.beginDeepClone(map, KoDb::kCloneInsert, nullptr, &target), Tarn::eInvalidIdMap);
    EXPECT_EQ(map.deepCloneContext(), KoDb::kCloneObjects);
    source.abortDeepClone(map);
    EXPECT_FALSE(imp.notificationsDisabled());

    // Making the map reusable also drops its destination. The pointer below starts at a real
    // database, so that the null it ends with must come from the call.
    EXPECT_EQ(kodbMakeIdMappingReusable(map), Tarn::eOk);
    KoDbDatabase* destination = &source;
    EXPECT_EQ(map.destDb(destination), Tarn::eNullObjectId);
    EXPECT_EQ(destination, nullptr);
}

// Objects of a database that a clone runs on keep their changes to themselves until the end starts translating.
TEST_F(CloneTest, ObjectsTellTheirReactorsNothingWhileACloneRuns)
{
    struct Recorder : KoDbObjectReactor
    {
        void modified(const KoDbObject*) override { events.push_back("modified"); }
        void objectClosed(KoDbObjectId) override { events.push_back("closed"); }
        std::vector<std::string> events;
    };
    const KoDbObjectId line = addLine(source, {0, 0, 0}, {1, 0, 0});
    // Each call uses another end point than the line has at that time, so it is a real change and
    // closing it would normally be told to the reactors.
    auto edit = [&](double x) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbLine::cast(object)->setEndPoint({x, 0, 0}), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    };
    const std::vector<std::string> told{"modified", "closed"};
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&source);
    // Both ways out of a clone must bring the notices back, so the whole sequence runs once with
    // an end and once with an abort.
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "ended" : "aborted");
        Recorder recorder;
        {
            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForRead), Tarn::eOk);
            object->addReactor(&recorder);
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        KoDbIdMapping map;
        ASSERT_EQ(imp.beginDeepClone(map, KoDb::kCloneObjects, nullptr, nullptr), Tarn::eOk);
        EXPECT_TRUE(imp.inDeepClone());
        edit(2);
        EXPECT_TRUE(recorder.events.empty());
        if (ended)
            EXPECT_EQ(source.endDeepClone(map), Tarn::eOk);
        else
            source.abortDeepClone(map);
        EXPECT_FALSE(imp.inDeepClone());
        // The list must now equal exactly one change and one close. Notices held back during the
        // clone and delivered late would make it longer.
        edit(3);
        EXPECT_EQ(recorder.events, told);
        // The recorder lives on the stack of this pass and has to be taken off the line before the
        // pass ends, or the line would keep a pointer to a dead object.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForRead), Tarn::eOk);
        object->removeReactor(&recorder);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}

// Within one database

TEST_F(CloneTest, DeepCloneCopiesEntitiesIntoTheOwner)
{
    const KoDbObjectId a = addLine(source, {0, 0, 0}, {1, 2, 3});
    const KoDbObjectId b = addLine(source, {4, 5, 6}, {7, 8, 9});
    KoArray<KoDbObjectId> ids;
    ids.append(a);
    ids.append(b);
    KoDbIdMapping map;
    ASSERT_EQ(source.deepCloneObjects(ids, modelSpace(source), map), Tarn::eOk);

    const std::vector<KoDbObjectId> inSpace = entitiesOf(modelSpace(source));
    // Two originals and two copies, with the copies appended behind in the order of the list. The
    // copy of b is therefore the fourth entry, index 3.
    ASSERT_EQ(inSpace.size(), 4u);
    const KoDbIdPair pair = pairOf(map, b);
    EXPECT_TRUE(pair.isCloned() && pair.isPrimary());
    EXPECT_EQ(inSpace[3], pair.value());
    EXPECT_EQ(ownerOf(pair.value()), modelSpace(source));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, pair.value(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(4, 5, 6));
    EXPECT_EQ(KoDbLine::cast(object)->endPoint(), KoGePoint3d(7, 8, 9));
    EXPECT_EQ(object->close(), Tarn::eOk);
}

TEST_F(CloneTest, DeepCloneTakesOwnedObjectsAndPointsAtTheirClones)
{
    // D owns the record X and the dictionary E, which owns the record Y.
    auto* inner = new KoDbDictionary;
    // The dictionary is entered first and filled afterwards through its id, so each entry is added
    // to an object that already belongs to the drawing.
    const KoDbObjectId dictionary = addEntry(namedObjects(source), u"D", new KoDbDictionary);
    const KoDbObjectId x = addEntry(dictionary, u"X", new KoDbXrecord);
    const KoDbObjectId e = addEntry(dictionary, u"E", inner);
    const KoDbObjectId y = addEntry(e, u"Y", new KoDbXrecord);

    KoArray<KoDbObjectId> ids;
    ids.append(dictionary);
    KoDbIdMapping map;
    ASSERT_EQ(source.deepCloneObjects(ids, namedObjects(source), map), Tarn::eOk);
    // Counts over the whole map. D, X, E and Y are cloned, which gives 4, while D alone was asked
    // for and is the 1 primary pair; the others came because D owns them.
    int cloned = 0;
    int primary = 0;
    KoDbIdMappingIter iterator(map);
    for (iterator.start(); !iterator.done(); iterator.next()) {
        KoDbIdPair pair;
        ASSERT_TRUE(iterator.getMap(pair));
        cloned += pair.isCloned();
        primary += pair.isPrimary();
    }
    EXPECT_EQ(cloned, 4);
    EXPECT_EQ(primary, 1);
    const KoDbObjectId dictionaryClone = pairOf(map, dictionary).value();
    const KoDbObjectId eClone = pairOf(map, e).value();
    // The names inside the copies must lead to copies: an entry that still named X or E of the
    // original would mean an id left untranslated.
    EXPECT_EQ(entryOf(dictionaryClone, u"X"), pairOf(map, x).value());
    EXPECT_EQ(entryOf(dictionaryClone, u"E"), eClone);
    EXPECT_EQ(entryOf(eClone, u"Y"), pairOf(map, y).value());
    EXPECT_EQ(ownerOf(pairOf(map, y).value()), eClone);
    EXPECT_EQ(ownerOf(eClone), dictionaryClone);
    // The source still holds its own objects.
    EXPECT_EQ(entryOf(dictionary, u"E"), e);
    EXPECT_EQ(entryOf(e, u"Y"), y);
}

TEST_F(CloneTest, DeferredTranslationLeavesClonesOnTheirSources)
{
    const KoDbObjectId dictionary = addEntry(namedObjects(source), u"D", new KoDbDictionary);
    const KoDbObjectId x = addEntry(dictionary, u"X", new KoDbXrecord);
    KoArray<KoDbObjectId> ids;
    ids.append(dictionary);
    KoDbIdMapping map;
    // The last argument puts the translation off. The copies exist and are in the map, but the
    // copied dictionary still names the original X until endDeepClone runs with the same map.
    ASSERT_EQ(source.deepCloneObjects(ids, namedObjects(source), map, true), Tarn::eOk);
    const KoDbObjectId clone = pairOf(map, dictionary).value();
    EXPECT_EQ(entryOf(clone, u"X"), x);
    ASSERT_EQ(source.endDeepClone(map), Tarn::eOk);
    EXPECT_EQ(entryOf(clone, u"X"), pairOf(map, x).value());
}

// Refuses a clone at the point where its copies are made but their ids not yet translated, which
// is the latest stage with something to take back. While it is registered it refuses each clone,
// so tests remove it as soon as the refused call returns.
class Vetoer : public KoRxEventReactor
{
public:
    void beginDeepCloneXlation(KoDbIdMapping&, Tarn::ErrorStatus* status) override { *status = Tarn::eVetoed; }
    void abortDeepClone(KoDbIdMapping&) override { ++aborts; }
    void endDeepClone(KoDbIdMapping&) override { ++ends; }
    int aborts = 0;
    int ends = 0;
};

TEST_F(CloneTest, AnAbortedCloneLeavesTheSourceAndNoLiveClone)
{
    const KoDbObjectId a = addLine(source, {0, 0, 0}, {1, 0, 0});
    const KoDbObjectId dictionary = addEntry(namedObjects(source), u"D", new KoDbDictionary);
    (void)addEntry(dictionary, u"X", new KoDbXrecord);
    Vetoer vetoer;
    // Registered with the global event object, not with one database, so it hears clones of either
    // drawing. It must be removed before it goes out of scope.
    KoDbEventImp::koDbEventObj()->addReactor(&vetoer);
    KoArray<KoDbObjectId> lines;
    lines.append(a);
    KoDbIdMapping lineMap;
    EXPECT_EQ(source.deepCloneObjects(lines, modelSpace(source), lineMap), Tarn::eVetoed);
    // The second clone differs from the first in that its copies own one another: the abort must
    // erase the nested record X along with its dictionary.
    KoArray<KoDbObjectId> dictionaries;
    dictionaries.append(dictionary);
    KoDbIdMapping dictionaryMap;
    EXPECT_EQ(source.deepCloneObjects(dictionaries, namedObjects(source), dictionaryMap), Tarn::eVetoed);
    KoDbEventImp::koDbEventObj()->removeReactor(&vetoer);
    EXPECT_EQ(vetoer.aborts, 2);
    EXPECT_EQ(vetoer.ends, 0);

    // After the abort the map still answers, and its values are the ids of erased copies. That
    // lets a caller see what had been made.
    EXPECT_TRUE(isErased(pairOf(lineMap, a).value()));
    std::vector<KoDbObjectId> live;
    for (const KoDbObjectId id : entitiesOf(modelSpace(source)))
        live.push_back(id);
    EXPECT_EQ(live, std::vector<KoDbObjectId>{a});
    for (KoDbIdMappingIter iterator(dictionaryMap); !iterator.done(); iterator.next()) {
        KoDbIdPair pair;
        ASSERT_TRUE(iterator.getMap(pair));
        EXPECT_TRUE(isErased(pair.value()));
        EXPECT_FALSE(isErased(pair.key()));
    }
    EXPECT_FALSE(KoDbImpDatabase::of(&source)->notificationsDisabled());
}

/// The objects of a drawing that are not erased, by handle.
std::vector<std::uint64_t> liveHandlesOf(KoDbDatabase& database)
{
    // Handles identify the objects within the drawing, and the table is walked in a fixed order,
    // so two such lists are equal exactly when the same objects are live. Any object made or lost
    // in between shows.
    std::vector<std::uint64_t> handles;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&database)->handleTable());
    for (walk.start(); !walk.done(); walk.step())
        if (!walk.stub()->isForwarding() && !walk.stub()->isErased())
            handles.push_back(KoDbObjectId(walk.stub()).handle().value());
    return handles;
}

// A clone into another drawing that is refused at the start of its translation leaves that drawing no object,
// also none made on the way outside its pairs: neither the "Defpoints" layer that a source with one has the
// destination make, nor the list of fields that a field's copy would make at its close (the end of a clone makes
// it when it brings fields).
TEST_F(CloneTest, AnAbortedCloneLeavesTheDestinationNoObjectMadeOnTheWay)
{
    (void)addLayer(source, u"Defpoints", 7);
    // The layer and the field list must both be absent at the start, or finding them absent after
    // the refusal would prove something else.
    ASSERT_TRUE(layerNamed(target, u"Defpoints").isNull());
    auto* holder = new KoDbDictionary;
    // Treating the entries as hard makes the field part of what a wblock clone of D takes along.
    // The second half of the test depends on this when it looks up F in the map.
    holder->setTreatElementsAsHard(true);
    const KoDbObjectId dictionary = addEntry(namedObjects(source), u"D", holder);
    auto* field = new KoDbField;
    ASSERT_EQ(field->setFieldCode(u"plain"), Tarn::eOk);
    (void)addEntry(dictionary, u"F", field);
    KoDbFieldList* fields = nullptr;
    ASSERT_EQ(kodbGetFieldList(&target, fields, KoDb::kForRead, false), Tarn::eKeyNotFound);
    // Taken right before the refused clone, so that the comparison afterwards covers all objects
    // of the target and not just the two kinds named here.
    const std::vector<std::uint64_t> before = liveHandlesOf(target);
    KoArray<KoDbObjectId> ids;
    ids.append(dictionary);
    {
        // The braces end the lives of the reactor and the map before the state of the target is
        // compared.
        Vetoer vetoer;
        KoDbEventImp::koDbEventObj()->addReactor(&vetoer);
        KoDbIdMapping map;
        EXPECT_EQ(source.wblockCloneObjects(ids, namedObjects(target), map, KoDb::kDupIgnore), Tarn::eVetoed);
        KoDbEventImp::koDbEventObj()->removeReactor(&vetoer);
    }
    EXPECT_EQ(liveHandlesOf(target), before);
    EXPECT_EQ(kodbGetFieldList(&target, fields, KoDb::kForRead, false), Tarn::eKeyNotFound);
    EXPECT_TRUE(layerNamed(target, u"Defpoints").isNull());
    EXPECT_TRUE(auditsClean(target));

    // The clone that goes through makes the list, with the field's copy in it; the next one finds it and joins it.
    for (int round = 0; round < 2; ++round) {
        // Mangling names lets the second round copy D again; under the ignoring rule the entry of
        // the first round would be kept instead. The list therefore holds 1 field after round 0
        // and 2 after round 1.
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, namedObjects(target), map, KoDb::kDupMangleName), Tarn::eOk);
        ASSERT_EQ(kodbGetFieldList(&target, fields, KoDb::kForRead, false), Tarn::eOk);
        EXPECT_TRUE(fields->contains(pairOf(map, entryOf(dictionary, u"F")).value())) << "round " << round;
        EXPECT_EQ(fields->count(), round + 1);
        EXPECT_EQ(fields->close(), Tarn::eOk);
        EXPECT_FALSE(layerNamed(target, u"Defpoints").isNull());
    }
}

/// Hears every object of a drawing that is opened for a change or changed.
struct ChangeWatcher : KoDbDatabaseReactor
{
    // Two lists, since an object may be opened for a change and closed without one. A source left
    // alone leaves both empty.
    std::vector<KoDbObjectId> opened;
    std::vector<KoDbObjectId> changed;
    void objectOpenedForModify(const KoDbDatabase*, const KoDbObject* object) override
    {
        opened.push_back(object->objectId());
    }
    void objectModified(const KoDbDatabase*, const KoDbObject* object) override
    {
        changed.push_back(object->objectId());
    }
};

// Reads in binary mode, so that no translation of line ends can hide or create a difference
// between two files.
std::string bytesOf(const std::u16string& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy into another drawing taken back before its ids are translated: its cloned dictionary still names the
// source's entries, and its erasure must leave no mark of a change on them.
TEST_F(CloneTest, ACopyTakenBackBeforeTranslationLeavesTheSourceUntouched)
{
    // D holds the record X and the dictionary N, which holds Y. The nested level matters because
    // the copy of N also names an object of the source while the clone is being taken back.
    const KoDbObjectId built = addEntry(namedObjects(source), u"D", new KoDbDictionary);
    (void)addEntry(built, u"X", new KoDbXrecord);
    (void)addEntry(addEntry(built, u"N", new KoDbDictionary), u"Y", new KoDbXrecord);
    kodb::test::TempFolder folder;
    const std::u16string original = folder.file("original.zsf");
    ASSERT_EQ(source.saveAs(original.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    // Two drawings read from that file, their objects unchanged copies of what it holds; only one takes part in
    // the clone. Written under a clock that stands still, their exchange files must agree byte for byte.
    kodb::platform::ScopedTestClock clock{kodb::platform::FileTime{133'500'000'000'000'000}, 60};
    // One drawing stays out of the clone as a control. Any difference between the two exchange
    // files must then come from the refused clone.
    KoDbDatabase untouched(false, true);
    KoDbDatabase read(false, true);
    for (KoDbDatabase* drawing : {&untouched, &read}) {
        ASSERT_EQ(drawing->readZsfFile(original.c_str()), Tarn::eOk);
        // A new version GUID at save would differ between the two drawings and spoil the
        // comparison, so its update is switched off for both.
        kodbiSetUpdateVersionGuidInSaveHook(drawing, false);
    }
    const KoDbObjectId dictionary = entryOf(namedObjects(read), u"D");
    const KoDbObjectId nested = entryOf(dictionary, u"N");
    // Listed as D, X, N, Y; the check further down uses entries[3] for Y.
    const std::vector<KoDbObjectId> entries{dictionary, entryOf(dictionary, u"X"), nested, entryOf(nested, u"Y")};
    // Reads the change marks from the stubs and opens nothing, since opening the objects could
    // itself disturb what is being measured.
    const auto marksOf = [&] {
        std::vector<std::uint32_t> marks;
        for (const KoDbObjectId id : entries)
            marks.push_back(id.stub()->flags() & (KoDbStub::kModified | KoDbStub::kTouched));
        return marks;
    };
    const std::vector<std::uint32_t> marks = marksOf();
    const std::int32_t dbmod = kodbGetDbmod(&read);

    ChangeWatcher watcher;
    read.addReactor(&watcher);
    Vetoer vetoer;
    KoDbEventImp::koDbEventObj()->addReactor(&vetoer);
    KoArray<KoDbObjectId> ids;
    ids.append(dictionary);
    KoDbIdMapping map;
    EXPECT_EQ(read.wblockCloneObjects(ids, namedObjects(target), map, KoDb::kDupIgnore), Tarn::eVetoed);
    KoDbEventImp::koDbEventObj()->removeReactor(&vetoer);
    // The watcher is removed before the saves below, so it has heard the refused clone and nothing
    // else.
    read.removeReactor(&watcher);
    EXPECT_EQ(vetoer.aborts, 1);

    EXPECT_EQ(marksOf(), marks) << "the source's objects carry a change mark";
    EXPECT_TRUE(watcher.opened.empty()) << watcher.opened.size() << " objects of the source opened for a change";
    EXPECT_TRUE(watcher.changed.empty()) << watcher.changed.size() << " objects of the source changed";
    // Erasing the copy of N must not take Y out of the original N, although the untranslated copy
    // named the same record.
    EXPECT_EQ(entryOf(nested, u"Y"), entries[3]);
    EXPECT_EQ(kodbGetDbmod(&read), dbmod);
    // A save first brings in every object of each, so that the two hold the same objects in memory.
    for (KoDbDatabase* drawing : {&untouched, &read})
        ASSERT_EQ(drawing->saveAs(folder.file(drawing == &read ? "read.zsf" : "untouched.zsf").c_str(), false,
                                  KoDb::kZsfCurrent),
                  Tarn::eOk);
    const std::u16string expected = folder.file("untouched.ztx");
    const std::u16string saved = folder.file("read.ztx");
    ASSERT_EQ(untouched.ztxOut(expected.c_str()), Tarn::eOk);
    ASSERT_EQ(read.ztxOut(saved.c_str()), Tarn::eOk);
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the contents
    // of both files.
    EXPECT_TRUE(bytesOf(expected) == bytesOf(saved)) << "the saved files differ";
}

// Between databases

TEST_F(CloneTest, WblockCloneLeavesNoIdOfTheSource)
{
    const KoDbObjectId a = addLine(source, {0, 0, 0}, {1, 0, 0});
    KoArray<KoDbObjectId> ids;
    ids.append(a);
    KoDbIdMapping map;
    // The rule is checked before anything is done with the map, so the same map serves for the
    // valid call that follows.
    EXPECT_EQ(source.wblockCloneObjects(ids, modelSpace(target), map, KoDb::kDupNotApplicable), Tarn::eInvalidInput);
    ASSERT_EQ(source.wblockCloneObjects(ids, modelSpace(target), map, KoDb::kDupIgnore), Tarn::eOk);
    const KoDbObjectId clone = pairOf(map, a).value();
    EXPECT_EQ(clone.database(), &target);
    EXPECT_EQ(entitiesOf(modelSpace(target)), std::vector<KoDbObjectId>{clone});
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, clone, KoDb::kForRead), Tarn::eOk);
    auto* entity = KoDbEntity::cast(object);
    EXPECT_EQ(entity->ownerId(), modelSpace(target));
    // The line lies on layer "0" of the source. The copy must name the target's own layer "0", and
    // the next line checks the database of the id as well.
    EXPECT_EQ(entity->layerId(), target.layerZero());
    EXPECT_EQ(entity->layerId().database(), &target);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // The fixed objects were paired, not cloned.
    EXPECT_FALSE(pairOf(map, source.layerZero()).isCloned());
    // The map also pairs the fixed objects of the two drawings. That is how an id such as the
    // source's model space finds its counterpart without being copied.
    EXPECT_EQ(pairOf(map, modelSpace(source)).value(), modelSpace(target));
}

// The host hears of objects that a wblock brought into the drawing it works on, and only of those.
TEST_F(CloneTest, TheHostHearsOfObjectsThatArriveInItsWorkingDrawing)
{
    const KoDbObjectId a = addLine(source, {0, 0, 0}, {1, 0, 0});
    KoArray<KoDbObjectId> ids;
    ids.append(a);
    // The clone is the same in both passes, from source into target; only the host's working
    // drawing changes. A notice is expected when that drawing is the destination and none when it
    // is the source.
    for (KoDbDatabase* working : {&source, &target}) {
        host.setWorkingDatabase(working);
        host.arrivals.clear();
        KoDbIdMapping map;
        ASSERT_EQ(source.wblockCloneObjects(ids, modelSpace(target), map, KoDb::kDupIgnore), Tarn::eOk);
        EXPECT_EQ(host.arrivals,
                  working == &target ? std::vector<KoDbDatabase*>{&target} : std::vector<KoDbDatabase*>{});
        // A refused clone brings nothing.
        KoDbIdMapping refused;
        host.arrivals.clear();
        EXPECT_EQ(source.wblockCloneObjects(ids, modelSpace(target), refused, KoDb::kDupNotApplicable),
                  Tarn::eInvalidInput);
        EXPECT_TRUE(host.arrivals.empty());
    }
    // The databases are destroyed before the host, so the host is made to let go of its working
    // drawing first.
    host.setWorkingDatabase(nullptr);
}

TEST_F(CloneTest, WblockMergesNamedRecordsByTheRule)
{
    // One case of a merge: the rule, whether the target has a layer of the name, and then the
    // name, color and identity of the layer that the copied line ends up on.
    struct Row
    {
        KoDb::DuplicateRecordCloning rule;
        bool targetHasLayer;
        const char16_t* expectedName;
        std::uint16_t expectedColor;
        bool reusesTargetId;
    };
    // Color 3 is the source's layer and 5 the target's. Ignoring keeps the target's record if
    // there is one, replacing puts the source's data under the target's id, mangling makes a new
    // record with a "$0$" prefix even when the name is free, and unmangling joins the existing
    // record.
    const Row rows[] = {
        {KoDb::kDupIgnore, false, u"Walls", 3, false},        {KoDb::kDupIgnore, true, u"Walls", 5, true},
        {KoDb::kDupReplace, true, u"Walls", 3, true},         {KoDb::kDupMangleName, true, u"$0$Walls", 3, false},
        {KoDb::kDupMangleName, false, u"$0$Walls", 3, false}, {KoDb::kDupUnmangleName, true, u"Walls", 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.rule) * 10 + row.targetHasLayer);
        // Fresh drawings for each row, so that layers made by one rule cannot meet the next.
        KoDbDatabase from(true, true);
        KoDbDatabase to(true, true);
        const KoDbObjectId sourceLayer = addLayer(from, u"Walls", 3);
        // Null when the target has no such layer, which makes the comparison with the layer's id
        // below false, as those rows expect.
        const KoDbObjectId targetLayer = row.targetHasLayer ? addLayer(to, u"Walls", 5) : KoDbObjectId();
        const KoDbObjectId line = addLine(from, {0, 0, 0}, {1, 0, 0});
        putOnLayer(line, sourceLayer);
        KoArray<KoDbObjectId> ids;
        ids.append(line);
        KoDbIdMapping map;
        ASSERT_EQ(from.wblockCloneObjects(ids, modelSpace(to), map, row.rule), Tarn::eOk);

        const KoDbObjectId clone = pairOf(map, line).value();
        const KoDbObjectId layer = layerOf(clone);
        EXPECT_EQ(layer, layerNamed(to, row.expectedName));
        EXPECT_EQ(colorOfLayer(layer), row.expectedColor);
        EXPECT_EQ(layer == targetLayer, row.reusesTargetId);
        EXPECT_TRUE(foreignIds(to).empty());
        EXPECT_TRUE(auditsClean(to));
        // The source is as it was.
        EXPECT_EQ(layerOf(line), sourceLayer);
        EXPECT_EQ(colorOfLayer(sourceLayer), 3);
    }
}

// The record that a replacing copy takes the place of goes, also where it is one that no caller may erase: the
// first text style or layer "0" of a drawing that a wblock made, met by name.
TEST_F(CloneTest, AReplacedRecordGoesEvenWhereACallerCouldNotEraseIt)
{
    KoDbDatabase drawing(true, true);
    KoDbDatabase* written = nullptr;
    // The wblock hands over a new database that the caller must delete. The smart pointer takes it
    // at once, so a later failed assertion does not leak it.
    ASSERT_EQ(drawing.wblock(written), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> from(written);
    // Text styles and layers are tried in turn, each against a new target, because the first
    // replacement would change what the second meets.
    for (const KoDbObjectId table : {from->textStyleTableId(), from->layerTableId()}) {
        KoDbDatabase to(true, true);
        KoArray<KoDbObjectId> ids;
        {
            // The inner scope closes the table before the clone runs. The iterator is deleted by
            // hand, and the ids gathered remain usable after both are gone.
            KoDbObjectPointer<KoDbSymbolTable> records(table, KoDb::kForRead);
            KoDbSymbolTableIterator* iterator = nullptr;
            ASSERT_EQ(records->newIterator(iterator), Tarn::eOk);
            for (; !iterator->done(); iterator->step()) {
                KoDbObjectId id;
                ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
                ids.append(id);
            }
            delete iterator;
        }
        // The copies go into the table of the same kind in the other drawing.
        const KoDbObjectId owner = table == from->textStyleTableId() ? to.textStyleTableId() : to.layerTableId();
        KoDbIdMapping map;
        ASSERT_EQ(from->wblockCloneObjects(ids, owner, map, KoDb::kDupReplace), Tarn::eOk);
        EXPECT_TRUE(auditsClean(to));
    }
}

// Adds a style that stands for a shape file and has no name given to it, so that the file is what
// identifies it. On request it is marked as dependent on an external reference and resolved, which
// is written directly to the implementation since the record is not the result of a real
// reference.
KoDbObjectId addShapeFileStyle(KoDbDatabase& database, const char16_t* file, bool dependent)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.textStyleTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* style = new KoDbTextStyleTableRecord;
    style->setIsShapeFile(1);
    EXPECT_EQ(style->setFileName(file), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbSymbolTable::cast(object)->add(id, style), Tarn::eOk);
    if (dependent) {
        style->recordImp()->setXrefDependentFlag(true);
        style->recordImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    }
    EXPECT_EQ(style->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

// True when either mark is set, so the caller's expectation of false means that both are gone.
bool isDependentRecord(KoDbObjectId id)
{
    KoDbSymbolTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, id, KoDb::kForRead), Tarn::eOk);
    const bool dependent = record->isDependent() || record->isResolved();
    EXPECT_EQ(record->close(), Tarn::eOk);
    return dependent;
}

// Reads the stored name from the implementation, so that it comes out exactly as the record holds
// it, including a form such as "|Walls".
std::u16string nameOf(KoDbObjectId id)
{
    KoDbSymbolTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, id, KoDb::kForRead), Tarn::eOk);
    const std::u16string name = record->recordImp()->name();
    EXPECT_EQ(record->close(), Tarn::eOk);
    return name;
}

TEST_F(CloneTest, AShapeFileMeetsTheStyleOfItsFileAndMakesItTheDrawingsOwn)
{
    const KoDbObjectId own = addShapeFileStyle(source, u"marks.shx", false);
    // The same file in capitals: the match must disregard case. The style of another file added
    // next must not be taken for it.
    const KoDbObjectId referenced = addShapeFileStyle(target, u"MARKS.SHX", true);
    (void)addShapeFileStyle(target, u"other.shx", false);
    KoArray<KoDbObjectId> ids;
    ids.append(own);
    KoDbIdMapping map;
    ASSERT_EQ(target.wblockCloneObjects(ids, target.textStyleTableId(), map, KoDb::kDupReplace), Tarn::eOk);
    const KoDbIdPair pair = pairOf(map, own);
    // Although the rule is to replace, nothing is copied. The source's style is paired with the
    // target's existing one, and that style loses its dependence on the external reference.
    EXPECT_EQ(pair.value(), referenced);
    EXPECT_FALSE(pair.isCloned());
    EXPECT_FALSE(isDependentRecord(referenced));
}

TEST_F(CloneTest, AMergedNameIsTakenAsItStands)
{
    // A name from an older drawing that today's checks refuse keeps its form through the mangling.
    const KoDbObjectId layer = addLayer(source, u"Walls", 3);
    {
        KoDbLayerTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, layer, KoDb::kForWrite), Tarn::eOk);
        // The trailing blank is put in with assignName because setName applies the checks that
        // this name is meant to escape.
        record->recordImp()->assignName(u"Walls ");
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    (void)addLayer(target, u"Walls", 5);
    KoArray<KoDbObjectId> ids;
    ids.append(layer);
    KoDbIdMapping map;
    ASSERT_EQ(target.wblockCloneObjects(ids, target.layerTableId(), map, KoDb::kDupMangleName), Tarn::eOk);
    const KoDbObjectId copy = pairOf(map, layer).value();
    // The prefix is added and the blank kept, so the result is "$0$Walls " and not the name
    // without its last character.
    EXPECT_EQ(copy, layerNamed(target, u"$0$Walls "));
    EXPECT_EQ(colorOfLayer(copy), 3);
}

// A record wblocked under a name of its own into a table takes the name, numbered where the table has it.
TEST_F(CloneTest, ANamedWblockGivesTheRecordTheNameAsked)
{
    const KoDbObjectId walls = addLayer(source, u"Walls", 3);
    (void)addLayer(target, u"Doors", 5);
    // The name asked for, whether it may be made unique, and the name that the copy must then
    // have.
    struct Row
    {
        const char16_t* name;
        std::int32_t unique;
        const char16_t* given;
    };
    // The rows build on one another in a single target. Row 2 finds Doors taken and gives Doors$0,
    // so row 3, which asks for the same, must go on to Doors$1. Reordering them changes the
    // expected names.
    const Row rows[] = {
        {u"Windows", 1, u"Windows"}, // a free name as it stands
        {u"Doors", 1, u"Doors$0"},   // a taken one numbered until it is free
        {u"Doors", 1, u"Doors$1"},   // past the numbers taken already
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)) +
                     std::to_string(row.unique));
        // A new map for each row, since the same source layer is cloned each time and one map
        // could hold only one value for it.
        KoDbIdMapping map;
        ASSERT_EQ(kodbWblockCloneNamedObject(&source, walls, target.layerTableId(), row.name, row.unique, map,
                                             KoDb::kDupIgnore, false),
                  Tarn::eOk);
        const KoDbObjectId copy = pairOf(map, walls).value();
        EXPECT_EQ(copy, layerNamed(target, row.given));
        EXPECT_EQ(colorOfLayer(copy), 3);
    }
    // The layer whose name was asked for keeps its data, and the source's layer keeps its name:
    // the new name belongs to the copy alone.
    EXPECT_EQ(colorOfLayer(layerNamed(target, u"Doors")), 5);
    EXPECT_EQ(nameOf(walls), u"Walls");
}

TEST_F(CloneTest, ARecordMergedIntoItsOwnTableStepsAsideForItsCopy)
{
    // A merge whose destination is the record's own table, as a wblock within one drawing makes it.
    const KoDbObjectId layer = addLayer(source, u"Walls", 3);
    KoDbIdMapping map;
    // The map is set up by hand, without a begin, because the test calls the record's own
    // wblockClone and not a whole clone. Context, rule, destination and the owner's pair are what
    // that call finds in it.
    map.imp()->context = KoDb::kCloneWblockObjects;
    map.imp()->rule = KoDb::kDupReplace;
    ASSERT_EQ(map.setDestDb(&source), Tarn::eOk);
    // The layer table is mapped to itself, which makes the record's own table the place where its
    // copy goes. Without this pair the copy would have no mapped owner.
    ASSERT_EQ(map.assign(KoDbIdPair(source.layerTableId(), source.layerTableId(), false, false, true)), Tarn::eOk);
    KoDbLayerTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, layer, KoDb::kForRead), Tarn::eOk);
    KoDbObject* clone = nullptr;
    // The copy comes back open and the caller closes it; its id is read before that.
    ASSERT_EQ(record->wblockClone(nullptr, clone, map, true), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);
    ASSERT_NE(clone, nullptr);
    const KoDbObjectId copy = clone->objectId();
    ASSERT_EQ(clone->close(), Tarn::eOk);
    EXPECT_EQ(pairOf(map, layer).value(), copy);
    EXPECT_EQ(layerNamed(source, u"Walls"), copy);
    // Two records of one table cannot share a name, so the original gives up "Walls" to its copy
    // and lives on as "|Walls". It is renamed and not erased, so references to its id still find
    // it.
    EXPECT_EQ(nameOf(layer), u"|Walls");
    EXPECT_EQ(layerNamed(source, u"|Walls"), layer);
}

// The binds of an external drawing copy no record of the destination's own. A record of the host's working drawing
// stands for itself in the map, and so does what it points to (the layer's linetype); in a drawing that is not the
// working one nothing is paired; a record of another drawing is refused.
TEST_F(CloneTest, ABindLeavesTheDestinationsOwnRecordsStandingForThemselves)
{
    const KoDbObjectId walls = addLayer(target, u"Walls", 3);
    KoDbLayerTableRecord* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, walls, KoDb::kForRead), Tarn::eOk);
    // The linetype is noted because the map must also cover what the record points to, and the
    // loop over both ids below checks it.
    const KoDbObjectId linetype = opened->linetypeObjectId();
    ASSERT_EQ(opened->close(), Tarn::eOk);
    ASSERT_FALSE(linetype.isNull());
    const KoDbObjectId foreign = addLayer(source, u"Doors", 5);
    // A bind to try: context, working drawing and record, then the status expected and whether the
    // map should hold pairs afterwards.
    struct Row
    {
        KoDb::DeepCloneType context;
        KoDbDatabase* working;
        KoDbObjectId record;
        Tarn::ErrorStatus status;
        bool paired;
    };
    // The third row succeeds and still pairs nothing, as the destination is not the working
    // drawing. The last fails because its record belongs to the source, and there too no pair may
    // remain.
    const Row rows[] = {
        {KoDb::kCloneXrefBind, &target, walls, Tarn::eOk, true},
        {KoDb::kCloneXrefInsert, &target, walls, Tarn::eOk, true},
        {KoDb::kCloneXrefBind, &source, walls, Tarn::eOk, false},
        {KoDb::kCloneXrefBind, &target, foreign, Tarn::eWrongDatabase, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.context << (row.working == &target ? " working" : " other"));
        host.setWorkingDatabase(row.working);
        KoDbIdMapping map;
        map.imp()->context = row.context;
        ASSERT_EQ(map.setDestDb(&target), Tarn::eOk);
        KoDbLayerTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, row.record, KoDb::kForRead), Tarn::eOk);
        // Starts at a non-null pointer, so that the null expected after the call shows that the
        // call itself cleared it.
        KoDbObject* clone = record;
        EXPECT_EQ(record->wblockClone(&target, clone, map, true), row.status);
        EXPECT_EQ(clone, nullptr);
        ASSERT_EQ(record->close(), Tarn::eOk);
        // Both the layer and its linetype are looked up. In the refused row too neither may be
        // paired, although the linetype belongs to the destination.
        for (const KoDbObjectId id : {row.record, linetype}) {
            KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
            ASSERT_EQ(map.compute(pair), row.paired);
            if (!row.paired)
                continue;
            // The id stands for itself with all three flags set, as a finished copy would have
            // them, although no copy was made.
            EXPECT_EQ(pair.value(), id);
            EXPECT_TRUE(pair.isCloned());
            EXPECT_TRUE(pair.isPrimary());
            EXPECT_TRUE(pair.isOwnerXlated());
        }
        // Nothing was copied.
        EXPECT_EQ(layerNamed(target, u"Walls"), walls);
        EXPECT_TRUE(layerNamed(target, u"Doors").isNull());
    }
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// A record that cannot join the destination's table refuses the whole clone, and what the clone had copied
// before it goes again: here a shape file style meets no style of its file but a plain style of its name. The
// refused record comes first in the walk of the map, the layer copied before it after.
TEST_F(CloneTest, ARefusedRecordTakesBackWhatTheCloneHadCopied)
{
    const KoDbObjectId shapes = addShapeFileStyle(source, u"symbols.shx", false);
    {
        // The pointer object closes the style at the end of its scope. The clone below therefore
        // finds it closed.
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(shapes, KoDb::kForWrite);
        ASSERT_EQ(style->setName(u"Notes"), Tarn::eOk);
    }
    const KoDbObjectId walls = addLayer(source, u"Walls", 3);
    {
        // A plain text style of the same name, without a shape file. The arriving shape style
        // finds no match by file and cannot be added under a name already taken.
        KoDbObjectPointer<KoDbTextStyleTable> table(target.textStyleTableId(), KoDb::kForWrite);
        auto* style = new KoDbTextStyleTableRecord;
        ASSERT_EQ(style->setName(u"Notes"), Tarn::eOk);
        ASSERT_EQ(table->add(style), Tarn::eOk);
        ASSERT_EQ(style->close(), Tarn::eOk);
    }
    KoArray<KoDbObjectId> ids;
    // The layer is listed before the style, so its copy already exists when the style is refused.
    // That makes the take-back worth testing.
    ids.append(walls);
    ids.append(shapes);
    KoDbIdMapping map;
    EXPECT_EQ(source.wblockCloneObjects(ids, target.layerTableId(), map, KoDb::kDupIgnore), Tarn::eDuplicateRecordName);
    EXPECT_TRUE(layerNamed(target, u"Walls").isNull());
    EXPECT_TRUE(auditsClean(target));

    // The same refusal inside a wblock of an entity that names both records.
    auto* text = new KoDbText({0, 0, 0}, u"N", shapes);
    text->setDatabaseDefaults(&source);
    ASSERT_EQ(text->setLayer(walls), Tarn::eOk);
    KoArray<KoDbObjectId> entities;
    entities.append(kodb::test::appendToBlock(modelSpace(source), text));
    // Recorded before the second attempt, so that a copy of the text left in the target's model
    // space would show.
    const std::vector<KoDbObjectId> before = entitiesOf(modelSpace(target));
    EXPECT_EQ(source.wblock(&target, entities, KoGePoint3d(), KoDb::kDupIgnore), Tarn::eDuplicateRecordName);
    EXPECT_TRUE(layerNamed(target, u"Walls").isNull());
    EXPECT_EQ(entitiesOf(modelSpace(target)), before);
    EXPECT_TRUE(auditsClean(target));
}

class InsertTest : public CloneTest
{};

TEST_F(InsertTest, ANamedInsertMapsKnownRecordsAndMovesTheBase)
{
    // Walls exists in both drawings with different colors and Doors in the source alone. One
    // insert thus shows a record that is mapped to an existing one and a record that is copied.
    const KoDbObjectId walls = addLayer(source, u"Walls", 3);
    const KoDbObjectId doors = addLayer(source, u"Doors", 4);
    const KoDbObjectId targetWalls = addLayer(target, u"Walls", 5);
    const KoDbObjectId a = addLine(source, {1, 1, 0}, {2, 1, 0});
    const KoDbObjectId b = addLine(source, {1, 1, 0}, {1, 3, 0});
    putOnLayer(a, walls);
    putOnLayer(b, doors);
    // The base equals the start point of the lines, so in the block they must start at (1, 1, 0)
    // minus (1, 1, 0), the origin.
    ASSERT_EQ(source.setInsbase(KoGePoint3d(1, 1, 0)), Tarn::eOk);

    KoDbObjectId block;
    ASSERT_EQ(target.insert(block, u"Plan", &source), Tarn::eOk);
    const std::vector<KoDbObjectId> inBlock = entitiesOf(block);
    ASSERT_EQ(inBlock.size(), 2u);
    // The copies stand in the order of the originals, so entry 0 is the line on Walls and entry 1
    // the line on Doors.
    EXPECT_EQ(layerOf(inBlock[0]), targetWalls) << "the destination's record of the name wins";
    EXPECT_EQ(colorOfLayer(targetWalls), 5);
    const KoDbObjectId newDoors = layerOf(inBlock[1]);
    EXPECT_EQ(newDoors, layerNamed(target, u"Doors"));
    EXPECT_EQ(colorOfLayer(newDoors), 4);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, inBlock[0], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(0, 0, 0)) << "the insertion base lies at the origin";
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(foreignIds(target).empty());
    EXPECT_TRUE(auditsClean(target));
    // The source keeps what it had.
    EXPECT_EQ(entitiesOf(modelSpace(source)), (std::vector<KoDbObjectId>{a, b}));
    EXPECT_EQ(layerOf(b), doors);
}

// Adds a plot style name to the drawing's plot-style dictionary, as its default when asked.
KoDbObjectId addPlotStyle(KoDbDatabase& database, const char16_t* name, bool makeDefault)
{
    // The dictionary is opened for writing by the getter and must be closed here. The default is
    // set by id, so the style has to be entered first.
    KoDbDictionaryWithDefault* dictionary = nullptr;
    EXPECT_EQ(database.getPlotStyleNameDictionary(dictionary, KoDb::kForWrite), Tarn::eOk);
    auto* style = new KoDbPlaceHolder;
    KoDbObjectId id;
    EXPECT_EQ(dictionary->setAt(name, style, id), Tarn::eOk);
    EXPECT_EQ(style->close(), Tarn::eOk);
    if (makeDefault) {
        EXPECT_EQ(dictionary->setDefaultId(id), Tarn::eOk);
    }
    EXPECT_EQ(dictionary->close(), Tarn::eOk);
    return id;
}

// An entity that took its drawing's default plot style keeps that style, by name, in the block it is inserted as.
TEST_F(InsertTest, AnEntityOnTheDefaultPlotStyleKeepsItsStyleByName)
{
    for (KoDbDatabase* database : {&source, &target})
        ASSERT_EQ(kodbSetPlotStyleMode(database, false), Tarn::eOk);
    (void)addPlotStyle(source, u"Heavy", true);
    // The target has a style of the same name that is not its default. A copy that merely kept
    // "use the default" would then take another style in the target.
    const KoDbObjectId heavy = addPlotStyle(target, u"Heavy", false);
    const KoDbObjectId line = addLine(source, {0, 0, 0}, {1, 0, 0});
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbEntity::cast(object)->setPlotStyleName(KoDb::kPlotStyleNameIsDictDefault), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    KoDbObjectId block;
    ASSERT_EQ(target.insert(block, u"Plan", &source), Tarn::eOk);
    const std::vector<KoDbObjectId> inBlock = entitiesOf(block);
    ASSERT_EQ(inBlock.size(), 1u);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, inBlock[0], KoDb::kForRead), Tarn::eOk);
    KoDbObjectId style;
    // The reference has turned from the default into an explicit id, and that id is the target's
    // Heavy.
    EXPECT_EQ(KoDbEntity::cast(object)->getPlotStyleNameId(style), KoDb::kPlotStyleNameById);
    EXPECT_EQ(style, heavy);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// A record resolved against an external reference of the source is resolved anew where it arrives.
TEST_F(InsertTest, AResolvedRecordArrivesUnresolved)
{
    const KoDbObjectId walls = addLayer(source, u"Walls", 3);
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, walls, KoDb::kForWrite), Tarn::eOk);
        // The status is set on the implementation directly, since the layer did not come from a
        // real external reference.
        static_cast<KoDbImpSymbolTableRecord*>(object->imp())->setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    putOnLayer(addLine(source, {0, 0, 0}, {1, 0, 0}), walls);
    KoDbObjectId block;
    ASSERT_EQ(target.insert(block, u"Plan", &source), Tarn::eOk);
    const KoDbObjectId arrived = layerNamed(target, u"Walls");
    ASSERT_FALSE(arrived.isNull());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, arrived, KoDb::kForRead), Tarn::eOk);
    // The copied record must not carry over the status: it speaks of a reference of the source
    // drawing, and the target has to resolve the name for itself.
    EXPECT_EQ(static_cast<KoDbImpSymbolTableRecord*>(object->imp())->resolutionStatus(),
              KoDbImpSymbolTableRecord::kUnresolved);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// The host hears of an insert that went through into the drawing it works on, and only of that.
TEST_F(InsertTest, TheHostHearsOfAnInsertIntoItsWorkingDrawing)
{
    (void)addLine(source, {0, 0, 0}, {1, 0, 0});
    for (KoDbDatabase* working : {&source, &target}) {
        host.setWorkingDatabase(working);
        host.arrivals.clear();
        KoDbObjectId block;
        // The second pass inserts under the same name again and so redefines the block. The notice
        // is expected for a redefinition just as for a new block.
        ASSERT_EQ(target.insert(block, u"Part", &source), Tarn::eOk);
        EXPECT_EQ(host.arrivals,
                  working == &target ? std::vector<KoDbDatabase*>{&target} : std::vector<KoDbDatabase*>{});
        // A vetoed insert brings nothing.
        Vetoer vetoer;
        KoDbEventImp::koDbEventObj()->addReactor(&vetoer);
        // Cleared after the successful insert, so that a notice found below can come only from the
        // vetoed one.
        host.arrivals.clear();
        EXPECT_EQ(target.insert(block, u"Part", &source), Tarn::eVetoed);
        KoDbEventImp::koDbEventObj()->removeReactor(&vetoer);
        EXPECT_TRUE(host.arrivals.empty());
    }
    host.setWorkingDatabase(nullptr);
}

TEST_F(InsertTest, ARedefinedBlockKeepsItsIdAndLosesItsOldContentsOnlyOnSuccess)
{
    (void)addLine(source, {0, 0, 0}, {1, 0, 0});
    KoDbObjectId block;
    ASSERT_EQ(target.insert(block, u"Part", &source), Tarn::eOk);
    const std::vector<KoDbObjectId> first = entitiesOf(block);
    ASSERT_EQ(first.size(), 1u);

    // A failing insert leaves the old definition.
    Vetoer vetoer;
    KoDbEventImp::koDbEventObj()->addReactor(&vetoer);
    KoDbObjectId again;
    // The veto falls after the new contents have been copied. The old ones must still be there,
    // which means that they may go only once the insert can no longer fail.
    EXPECT_EQ(target.insert(again, u"Part", &source), Tarn::eVetoed);
    KoDbEventImp::koDbEventObj()->removeReactor(&vetoer);
    EXPECT_EQ(entitiesOf(block), first);

    (void)addLine(source, {0, 0, 0}, {0, 1, 0});
    ASSERT_EQ(target.insert(again, u"Part", &source), Tarn::eOk);
    // Existing references name the block by its id, so a redefinition fills the same record again.
    // The old line is erased and the two of the source take its place.
    EXPECT_EQ(again, block);
    const std::vector<KoDbObjectId> second = entitiesOf(block);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_TRUE(isErased(first[0]));
}

// The layer states travel with an insert; a state of a name that the destination has keeps the destination's.
// Under the default rule an insert joins the source's marker flags to the destination's; undo takes them back
// and redo joins them again. The rule that refuses them leaves the destination as it was.
TEST_F(InsertTest, TheSourcesMarkerFlagsAreJoinedUndoneAndRedone)
{
    (void)addLine(source, {0, 0, 0}, {1, 0, 0});
    KoDbImpDatabase& to = *KoDbImpDatabase::of(&target);
    // The flags have no bit in common: 0x6 joined with 0x1 gives 0x7, and both the loss of the
    // target's bit and the absence of the source's would be visible.
    KoDbImpDatabase::of(&source)->setMarkerFlags(0x6);
    to.setMarkerFlags(0x1);
    // This rule is not tied to a drawing, so it is set back to 0 right after the refused insert
    // and before the rest of the test.
    ASSERT_EQ(kodbSetInsertionRule(1), Tarn::eOk);
    KoDbObjectId block;
    EXPECT_EQ(target.insert(block, u"Refused", &source), Tarn::eVetoed);
    EXPECT_EQ(to.markerFlags(), 0x1u);
    ASSERT_EQ(kodbSetInsertionRule(0), Tarn::eOk);

    // Undo has to be running before the insert, otherwise there would be no controller and nothing
    // recorded to take back.
    ASSERT_EQ(kodbiForceUndo(&target), Tarn::eOk);
    auto* controller = static_cast<KoDbImpUndoController*>(target.undoController());
    ASSERT_NE(controller, nullptr);
    // Marks the start of a command, so that undoing one command takes back the whole insert. The
    // flags then go from 0x7 to 0x1 and with the redo to 0x7 again.
    controller->writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(target.insert(block, u"Joined", &source), Tarn::eOk);
    EXPECT_EQ(to.markerFlags(), 0x7u);
    ASSERT_EQ(controller->undoCommand(1), Tarn::eOk);
    EXPECT_EQ(to.markerFlags(), 0x1u);
    ASSERT_EQ(controller->redo(), Tarn::eOk);
    EXPECT_EQ(to.markerFlags(), 0x7u);
}

TEST_F(InsertTest, LayerStatesAreMergedByName)
{
    addLayer(source, u"Walls", 3);
    KoDbLayerStateManager* from = kodbLayerStateManager(&source);
    KoDbLayerStateManager* to = kodbLayerStateManager(&target);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // The state named Both is saved with the color mask here and with the frozen mask in the
    // target, so the mask found afterwards tells whose state survived.
    ASSERT_EQ(from->saveLayerState(u"Both", KoDbLayerStateManager::kColor), Tarn::eOk);
    ASSERT_EQ(from->saveLayerState(u"SourceOnly", KoDbLayerStateManager::kOn), Tarn::eOk);
    ASSERT_EQ(to->saveLayerState(u"Both", KoDbLayerStateManager::kFrozen), Tarn::eOk);
    KoDbObjectId block;
    ASSERT_EQ(target.insert(block, u"Plan", &source), Tarn::eOk);
    EXPECT_TRUE(to->hasLayerState(u"SourceOnly"));
    KoDbLayerStateManager::LayerStateMask mask = KoDbLayerStateManager::kNone;
    ASSERT_EQ(to->getLayerStateMask(u"Both", mask), Tarn::eOk);
    // Only the two telling bits are compared. The result must be the frozen bit alone, which means
    // that the states were neither replaced nor joined.
    EXPECT_EQ(mask & (KoDbLayerStateManager::kFrozen | KoDbLayerStateManager::kColor), KoDbLayerStateManager::kFrozen);
    EXPECT_TRUE(from->hasLayerState(u"SourceOnly"));
    EXPECT_TRUE(foreignIds(target).empty());
    EXPECT_TRUE(auditsClean(target));
}

// The names of a drawing's blocks.
std::vector<std::u16string> blockNames(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    return kodb::test::recordNames(table.object());
}

TEST_F(InsertTest, RefusedInsertsChangeNothing)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, source.blockTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* record = new KoDbBlockTableRecord;
    ASSERT_EQ(record->setName(u"Door"), Tarn::eOk);
    // The source itself has a block named Door. Inserting the whole source as Door would make that
    // block part of its own definition, hence the refusal.
    ASSERT_EQ(KoDbSymbolTable::cast(object)->add(record), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    KoDbObjectId block;
    EXPECT_EQ(target.insert(block, u"Door", &source), Tarn::eSelfReference);
    EXPECT_TRUE(block.isNull());
    // Here the block to be copied is named as well, and the source has none called "*Nothing".
    EXPECT_EQ(target.insert(block, u"*Nothing", u"Door", &source), Tarn::eKeyNotFound);
    // A block needs a name: the empty one makes no block, which the audit and the exchange files would refuse.
    (void)addLine(source, {0, 0, 0}, {1, 0, 0});
    // The list of names is taken before the call and compared after it, so that a block left
    // behind under whatever name would be found.
    const std::vector<std::u16string> names = blockNames(target);
    EXPECT_EQ(target.insert(block, u"", &source), Tarn::eInvalidInput);
    EXPECT_TRUE(block.isNull());
    EXPECT_EQ(blockNames(target), names);
    EXPECT_TRUE(auditsClean(target));
}

TEST_F(InsertTest, ATransformingInsertPlacesTheClonesInTheCurrentSpace)
{
    (void)addLine(source, {0, 0, 0}, {1, 0, 0});
    // This form makes no block: the copies go straight into the target's current space, moved by
    // the matrix. The start point (0, 0, 0) becomes (10, 0, 0).
    ASSERT_EQ(target.insert(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0)), &source), Tarn::eOk);
    const std::vector<KoDbObjectId> placed = entitiesOf(modelSpace(target));
    ASSERT_EQ(placed.size(), 1u);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, placed[0], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(10, 0, 0));
    EXPECT_EQ(object->ownerId(), modelSpace(target));
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(foreignIds(target).empty());
    EXPECT_TRUE(auditsClean(target));
}

} // namespace

namespace {

class WblockTest : public CloneTest
{
protected:
    /// The listed entities of a drawing written into a new drawing, or into an existing one that keeps its own
    /// records where names meet; null, with the failure reported, when the wblock fails.
    static std::unique_ptr<KoDbDatabase> wblockListed(KoDbDatabase& drawing, const KoArray<KoDbObjectId>& ids,
                                                      bool intoExisting)
    {
        std::unique_ptr<KoDbDatabase> owned;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (intoExisting) {
            // For an existing drawing the caller owns the output from the start and a rule for
            // meeting names is needed. In the other branch the wblock makes the database and
            // returns it through the pointer, and the rule is left out.
            owned = std::make_unique<KoDbDatabase>();
            status = drawing.wblock(owned.get(), ids, KoGePoint3d(0, 0, 0), KoDb::kDupIgnore);
        } else {
            KoDbDatabase* output = nullptr;
            status = drawing.wblock(output, ids, KoGePoint3d(0, 0, 0));
            owned.reset(output);
        }
        EXPECT_EQ(status, Tarn::eOk) << "the wblock";
        // After a failure even a database made here is dropped, so callers need to check only for
        // null.
        if (status != Tarn::eOk)
            owned.reset();
        return owned;
    }
};

TEST_F(WblockTest, AWholeDatabaseBecomesACompleteDrawingOfItsOwn)
{
    const KoDbObjectId walls = addLayer(source, u"Walls", 3);
    (void)addLayer(source, u"Unused", 4);
    const KoDbObjectId line = addLine(source, {0, 0, 0}, {1, 0, 0});
    putOnLayer(line, walls);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output), Tarn::eOk);
    ASSERT_NE(output, nullptr);
    std::unique_ptr<KoDbDatabase> owned(output);
    // The layer is looked up by name in the output, because ids of the source mean nothing there.
    const std::vector<KoDbObjectId> placed = entitiesOf(modelSpace(*output));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(layerOf(placed[0]), layerNamed(*output, u"Walls"));
    EXPECT_FALSE(layerNamed(*output, u"0").isNull());
    EXPECT_TRUE(layerNamed(*output, u"Unused").isNull()) << "what nothing uses stays behind";
    EXPECT_TRUE(foreignIds(*output).empty());
    EXPECT_TRUE(auditsClean(*output));
    EXPECT_EQ(entitiesOf(modelSpace(source)), std::vector<KoDbObjectId>{line});

    // The output saves and reads back as any drawing.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kodb-wblock-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::u16string name = kodb::test::widen((folder / "out.zsf").string());
    EXPECT_EQ(output->saveAs(name.c_str()), Tarn::eOk);
    // Reading the file into a second database shows that the output is complete on its own and
    // does not lean on objects of the source still in memory.
    KoDbDatabase read(false, true);
    EXPECT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(entitiesOf(modelSpace(read)).size(), 1u);
    std::filesystem::remove_all(folder);
}

// The spaces travel with their entities, each cloned once, and the source's spaces keep their own.
TEST_F(WblockTest, BothSpacesKeepTheirEntitiesAndTheOutputHoldsOneCloneOfEach)
{
    const KoDbObjectId model = addLine(source, {0, 0, 0}, {1, 0, 0});
    // The last argument puts this line in the paper space, so each space has one entity and a
    // mix-up of the two would change a count or an id.
    const KoDbObjectId paper = addLine(source, {0, 0, 0}, {2, 0, 0}, true);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(output);
    EXPECT_EQ(entitiesOf(modelSpace(source)), std::vector<KoDbObjectId>{model});
    EXPECT_EQ(entitiesOf(source.imp()->paperSpaceId()), std::vector<KoDbObjectId>{paper});
    for (const KoDbObjectId space : {modelSpace(*output), output->imp()->paperSpaceId()}) {
        const std::vector<KoDbObjectId> placed = entitiesOf(space);
        ASSERT_EQ(placed.size(), 1u);
        // The count shows that no entity came twice, the database that none is still the source's
        // own object.
        EXPECT_EQ(placed[0].database(), output);
    }
    EXPECT_TRUE(auditsClean(*output));
}

// The wblock brings the drawing's dictionary variables up to date first, as a save does.
TEST_F(WblockTest, AWblockWritesTheDictionaryVariablesOfItsSourceAsTheyNowStand)
{
    (void)addLine(source, {0, 0, 0}, {1, 0, 0});
    // Changes the value in the drawing itself. The dictionary variable of the same name is brought
    // into line by the wblock, and the lookup in the source afterwards shows that.
    ASSERT_EQ(source.setDrawOrderCtl(1), Tarn::eOk);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(output);
    char16_t* text = nullptr;
    ASSERT_EQ(getDictionaryVariable(&source, u"DRAWORDERCTL", text), 1);
    EXPECT_EQ(std::u16string(text), u"1");
    // The text was allocated for the caller and is released here, after the comparison has copied
    // it.
    delete[] text;
    EXPECT_EQ(output->drawOrderCtl(), 1);
}

// In place, with a world UCS, the database itself is the output until its save: the file takes the wblock of the
// drawing as it then is, and the drawing goes back to what it was before the wblock.
TEST_F(WblockTest, AWholeDatabaseInPlaceIsWrittenByItsSaveAndTakenBack)
{
    const KoDbObjectId walls = addLayer(source, u"Walls", 3);
    (void)addLayer(source, u"Unused", 4);
    putOnLayer(addLine(source, {0, 0, 0}, {1, 0, 0}), walls);
    // Undo recording and the number of objects are noted beforehand, since the save has to bring
    // both back.
    const bool undo = source.undoRecording();
    const std::int32_t objects = source.approxNumObjects();
    KoDbDatabase* output = nullptr;
    EXPECT_EQ(kodbWblockDatabase(nullptr, output, true), Tarn::eInvalidInput);
    ASSERT_EQ(kodbWblockDatabase(&source, output, true), Tarn::eOk);
    // No new database is made: the returned pointer is the source, and so it must not be deleted
    // here as other outputs are.
    EXPECT_EQ(output, &source);
    EXPECT_FALSE(source.undoRecording());
    // The open transaction is what allows the drawing to be taken back later. Undo recording stays
    // off for as long as it runs.
    EXPECT_EQ(source.transactionManager()->numActiveTransactions(), 1);
    KoDbDatabase* second = nullptr;
    // A second wblock is refused while the first waits for its save, whether it asks for a copy or
    // for another one in place.
    EXPECT_EQ(source.wblock(second), Tarn::eInvalidInput);
    EXPECT_EQ(source.imp()->wblock(second, true), Tarn::eInvalidInput);
    // What is done before the save is in the file, and taken back afterwards.
    const KoDbObjectId later = addLine(source, {5, 5, 0}, {6, 6, 0});

    const auto folder = std::filesystem::temp_directory_path() /
                        ("kodb-inplace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::u16string name = kodb::test::widen((folder / "out.zsf").string());
    // The save ends the state: it writes the file, then undoes what the wblock and the work since
    // have done. The drawing has 1 line again while the file has 2.
    ASSERT_EQ(output->saveAs(name.c_str()), Tarn::eOk);
    EXPECT_EQ(source.transactionManager()->numActiveTransactions(), 0);
    EXPECT_EQ(source.undoRecording(), undo);
    EXPECT_EQ(entitiesOf(modelSpace(source)).size(), 1u) << later.handle().value();
    EXPECT_EQ(source.approxNumObjects(), objects);
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(entitiesOf(modelSpace(read)).size(), 2u);
    EXPECT_FALSE(layerNamed(read, u"Walls").isNull());
    // Unused is absent from the file although the drawing still has it.
    EXPECT_TRUE(layerNamed(read, u"Unused").isNull()) << "the file holds the wblock, not the drawing";
    // The state is over: a wblock may run again.
    ASSERT_EQ(source.wblock(second), Tarn::eOk);
    delete second;
    std::filesystem::remove_all(folder);
}

// The drawing the user works in keeps some of its values with the host's document: a wblock of it copies them as
// the document holds them, not as the header had them when the drawing last became the working one.
TEST(WblockOfTheWorkingDrawing, TheOutputTakesWhatTheHostsDocumentHolds)
{
    kodb::test::DocumentHost host;
    KoDbDatabase source;
    // The drawing becomes the working one before the document's value is changed, so its header
    // cannot have picked up the new menu name at that moment.
    host.setWorkingDatabase(&source);
    host.document.globals.menuName = u"document.mnu";
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(output);
    // Released before the local databases are destroyed, while the host still exists.
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(KoDbImpDatabase::of(output)->header().value(kodb::HeaderKey::kMenu).text, u"document.mnu");
}

// A UCS other than world, or a reactor that asks for it during the notice, makes the wblock copy.
TEST_F(WblockTest, AWblockInPlaceCopiesWhenItMust)
{
    addLine(source, {0, 0, 0}, {1, 0, 0});
    // Asks for a copy from inside the notice, which comes early enough for the wblock to give up
    // working in place.
    struct Copier : KoRxEventReactor
    {
        void wblockNotice(KoDbDatabase* database) override { database->forceWblockDatabaseCopy(); }
    } copier;
    KoDbEventImp::koDbEventObj()->addReactor(&copier);
    KoDbDatabase* output = nullptr;
    EXPECT_EQ(source.imp()->wblock(output, true), Tarn::eOk);
    KoDbEventImp::koDbEventObj()->removeReactor(&copier);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output, &source);
    delete output;
    // The copying way must not leave the transaction open that working in place would have
    // started.
    EXPECT_EQ(source.transactionManager()->numActiveTransactions(), 0);

    // The second cause is tested without a reactor: an origin at (1, 0, 0) is enough for the UCS
    // to differ from the world's.
    ASSERT_EQ(source.setUcsorg(KoGePoint3d(1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(source.imp()->wblock(output, true), Tarn::eOk);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output, &source);
    EXPECT_EQ(entitiesOf(modelSpace(*output)).size(), 1u);
    delete output;
}

TEST_F(WblockTest, ABlockBecomesTheModelSpaceWithItsOriginAsBase)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, source.blockTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* block = new KoDbBlockTableRecord;
    ASSERT_EQ(block->setName(u"Part"), Tarn::eOk);
    // The block's origin must turn up as the insertion base of the output, while the lines keep
    // their coordinates.
    ASSERT_EQ(block->setOrigin(KoGePoint3d(5, 5, 0)), Tarn::eOk);
    KoDbObjectId blockId;
    ASSERT_EQ(KoDbSymbolTable::cast(object)->add(blockId, block), Tarn::eOk);
    for (int index = 0; index < 2; ++index) {
        auto* line = new KoDbLine({0, 0, 0}, {double(index + 1), 0, 0});
        ASSERT_EQ(block->appendKoDbEntity(line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
    }
    EXPECT_EQ(block->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    (void)addLine(source, {0, 0, 0}, {9, 9, 0});
    // The source is switched to its layout and also has a line in model space. Neither may show in
    // the output, which takes its entities from the block alone.
    ASSERT_EQ(source.setTilemode(false), Tarn::eOk);

    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output, blockId), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(output);
    EXPECT_EQ(entitiesOf(modelSpace(*output)).size(), 2u) << "only the block's entities";
    EXPECT_EQ(output->insbase(), KoGePoint3d(5, 5, 0));
    EXPECT_TRUE(output->tilemode()) << "a block opens in model space";
    EXPECT_TRUE(foreignIds(*output).empty());
    EXPECT_TRUE(auditsClean(*output));
}

// A block of a drawing that was itself written out: the spaces of the new drawing come with their frames, which
// stand on its own layer, never on one of the drawing written from.
TEST_F(WblockTest, ABlockOfAWrittenOutDrawingGivesSpacesFramedInTheOutput)
{
    const KoDbObjectId door = kodb::test::addBlock(source, u"Door");
    (void)kodb::test::appendToBlock(door, new KoDbLine({0, 0, 0}, {1, 0, 0}));
    // The reference keeps Door in use, so that the first wblock, which leaves unused records
    // behind, brings the block along.
    auto* reference = new KoDbBlockReference({0, 0, 0}, door);
    reference->setDatabaseDefaults(&source);
    (void)kodb::test::appendToBlock(modelSpace(source), reference);
    KoDbDatabase* whole = nullptr;
    ASSERT_EQ(source.wblock(whole), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> first(whole);
    KoDbObjectId copied;
    {
        // The copy of Door has another id in the first output, so it is found again by its name.
        KoDbObjectPointer<KoDbBlockTable> table(first->blockTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(u"Door", copied), Tarn::eOk);
    }
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(first->wblock(output, copied), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> second(output);
    EXPECT_TRUE(foreignIds(*second).empty());
    for (const KoDbObjectId space : {modelSpace(*second), second->imp()->paperSpaceId()}) {
        KoDbObjectPointer<KoDbBlockTableRecord> record(space, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        KoDbBlockBegin* begin = nullptr;
        ASSERT_EQ(record->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
        // The beginning marker of each space must lie on a layer of the second output. A marker
        // carried over from the first would still name a layer there.
        EXPECT_EQ(begin->layerId().database(), second.get());
        EXPECT_EQ(begin->close(), Tarn::eOk);
    }
    EXPECT_TRUE(auditsClean(*second));
}

// A dimension written out brings its style, and the style its arrow block: the copy of the style names the copy
// of the block.
TEST_F(WblockTest, AStyleWrittenOutKeepsItsArrowBlock)
{
    const KoDbObjectId arrow = kodb::test::addBlock(source, u"Arrow");
    (void)kodb::test::appendToBlock(arrow, new KoDbLine({-1, 0.2, 0}, {0, 0, 0}));
    KoDbObjectId plan;
    {
        KoDbObjectPointer<KoDbDimStyleTable> table(source.dimStyleTableId(), KoDb::kForWrite);
        auto* style = new KoDbDimStyleTableRecord;
        ASSERT_EQ(style->setName(u"Plan"), Tarn::eOk);
        // The style joins its table before the arrow is set, since the arrow is given by name and
        // has to be found among the blocks of the style's drawing. The check two lines on confirms
        // the id it was resolved to.
        ASSERT_EQ(table->add(plan, style), Tarn::eOk);
        ASSERT_EQ(style->setDimblk(u"Arrow"), Tarn::eOk);
        ASSERT_EQ(style->dimblk(), arrow);
        ASSERT_EQ(style->close(), Tarn::eOk);
    }
    auto* dimension = new KoDbAlignedDimension({0, 0, 0}, {4, 0, 0}, {2, 3, 0});
    dimension->setDatabaseDefaults(&source);
    ASSERT_EQ(dimension->setDimensionStyle(plan), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    ids.append(kodb::test::appendToBlock(modelSpace(source), dimension));
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output, ids, KoGePoint3d(0, 0, 0)), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> owned(output);
    KoDbObjectId copiedStyle;
    {
        KoDbObjectPointer<KoDbDimStyleTable> table(output->dimStyleTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(u"Plan", copiedStyle), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbDimStyleTableRecord> style(copiedStyle, KoDb::kForRead);
    ASSERT_EQ(style.status(), Tarn::eOk);
    EXPECT_FALSE(style->dimblk().isNull());
    // Being non-null is not enough: an untranslated id would still name the block in the source.
    EXPECT_EQ(style->dimblk().database(), output);
    EXPECT_TRUE(foreignIds(*output).empty());
}

TEST_F(WblockTest, EntitiesGoIntoANewOrAnExistingDrawing)
{
    const KoDbObjectId line = addLine(source, {0, 0, 0}, {1, 0, 0});
    KoArray<KoDbObjectId> ids;
    ids.append(line);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output, ids, KoGePoint3d(2, 3, 0)), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(output);
    EXPECT_EQ(entitiesOf(modelSpace(*output)).size(), 1u);
    // The base point handed to the wblock becomes the insertion base of the new drawing.
    EXPECT_EQ(output->insbase(), KoGePoint3d(2, 3, 0));

    // Modules are not loaded on demand while the output's skeleton is made, and may be again afterwards.
    auto* control = static_cast<std::int32_t*>(kodbHostApplicationServices()->tarnInternalGetvar(u"krxalctl"));
    ASSERT_NE(control, nullptr);
    const std::int32_t kept = *control;
    *control = 3;
    // Looks at the host's control variable during the notice, which falls within the wblock. At
    // that time it must read 2, and once the call is over 3 again.
    struct Watcher : KoRxEventReactor
    {
        const std::int32_t* control = nullptr;
        std::int32_t seen = -1;
        void wblockNotice(KoDbDatabase*) override { seen = *control; }
    } watcher;
    watcher.control = control;
    KoDbEventImp::koDbEventObj()->addReactor(&watcher);
    KoDbDatabase* second = nullptr;
    EXPECT_EQ(source.wblock(second, ids, KoGePoint3d()), Tarn::eOk);
    KoDbEventImp::koDbEventObj()->removeReactor(&watcher);
    delete second;
    EXPECT_EQ(watcher.seen, 2);
    EXPECT_EQ(*control, 3);
    *control = kept;
    EXPECT_TRUE(foreignIds(*output).empty());
    EXPECT_TRUE(auditsClean(*output));

    KoArray<KoDbObjectId> foreign;
    foreign.append(addLine(target, {0, 0, 0}, {1, 0, 0}));
    // The pointer still names the first output here, and the failing call sets it to null. The
    // database itself is not lost, as the smart pointer owns it.
    EXPECT_EQ(source.wblock(output, foreign, KoGePoint3d()), Tarn::eWrongDatabase);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(source.wblock(&target, ids, KoGePoint3d(), KoDb::kDupNotApplicable), Tarn::eInvalidInput);
}

TEST_F(WblockTest, IntoAnExistingDrawingOnlyTheClonesLeaveTheUcs)
{
    const KoDbObjectId own = addLine(target, {0, 0, 0}, {1, 0, 0});
    // The target's UCS lies at x = 10. A copied point at x = 0 must arrive at -10, while the line
    // that the target already had stays at 0.
    ASSERT_EQ(target.setUcsorg(KoGePoint3d(10, 0, 0)), Tarn::eOk);
    const KoDbObjectId line = addLine(source, {0, 0, 0}, {1, 0, 0});
    KoArray<KoDbObjectId> ids;
    ids.append(line);
    ASSERT_EQ(source.wblock(&target, ids, KoGePoint3d(), KoDb::kDupIgnore), Tarn::eOk);
    const std::vector<KoDbObjectId> placed = entitiesOf(modelSpace(target));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], own);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, own, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(0, 0, 0)) << "the drawing's own entity stays";
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, placed[1], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(-10, 0, 0));
    EXPECT_EQ(object->close(), Tarn::eOk);
    // After the wblock the target is back in the world UCS.
    EXPECT_EQ(target.ucsorg(), KoGePoint3d(0, 0, 0));
    EXPECT_TRUE(foreignIds(target).empty());
}

} // namespace

namespace {

class PurgeTest : public CloneTest
{};

TEST_F(PurgeTest, OnlyWhatNothingUsesIsOffered)
{
    const KoDbObjectId walls = addLayer(source, u"Walls", 1);
    const KoDbObjectId unused = addLayer(source, u"Unused", 2);
    const KoDbObjectId current = addLayer(source, u"Current", 3);
    ASSERT_EQ(source.setClayer(current), Tarn::eOk);
    putOnLayer(addLine(source, {0, 0, 0}, {1, 0, 0}), walls);
    // The list serves both ways: it goes in with the candidates and comes back with those that
    // nothing needs. Walls is used by a line, Current is the drawing's current layer, and layer
    // "0" must stay, which leaves Unused.
    KoArray<KoDbObjectId> ids;
    for (const KoDbObjectId id : {walls, unused, current, source.layerZero()})
        ids.append(id);
    const std::size_t metersBefore = host.progress().size();
    ASSERT_EQ(source.purge(ids), Tarn::eOk);
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(ids[0], unused);
    // Each walk of the drawing shows on a meter of its own.
    ASSERT_EQ(host.progress().size(), metersBefore + 1);
    EXPECT_TRUE(host.progress().back().started && host.progress().back().stopped);
    EXPECT_EQ(host.progress().back().limit, source.approxNumObjects());

    KoArray<KoDbObjectId> counted;
    counted.append(walls);
    counted.append(unused);
    // One counter for each id, in the order of the list. The first is compared with at least 1, as
    // other objects besides the line may refer to Walls.
    std::uint32_t counts[2] = {0, 0};
    ASSERT_EQ(source.countHardReferences(counted, counts), Tarn::eOk);
    EXPECT_GE(counts[0], 1u);
    EXPECT_EQ(counts[1], 0u);
}

// Only hard references count: a layer that an xrecord names by a soft pointer is offered, one that it names by a
// hard pointer is not. A block's list leaves its erased entities out of a purge, so a layer that only an erased
// line uses is offered too.
TEST_F(PurgeTest, SoftPointersAndErasedEntitiesKeepNothing)
{
    const KoDbObjectId soft = addLayer(source, u"Soft", 1);
    const KoDbObjectId hard = addLayer(source, u"Hard", 2);
    const KoDbObjectId underErased = addLayer(source, u"UnderErased", 3);
    const KoDbObjectId line = addLine(source, {0, 0, 0}, {1, 0, 0});
    putOnLayer(line, underErased);
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(object->erase(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    // Two linked items on the stack, 330 for the soft pointer and 340 for the hard one. The ids
    // travel as integers in the first slot of the value.
    resbuf items[2] = {};
    items[0].restype = 330;
    items[0].resval.rlname[0] = static_cast<std::int64_t>(soft.asValue());
    items[0].rbnext = &items[1];
    items[1].restype = 340;
    items[1].resval.rlname[0] = static_cast<std::int64_t>(hard.asValue());
    auto* xrecord = new KoDbXrecord;
    const KoDbObjectId xrecordId = addEntry(namedObjects(source), u"LINKS", xrecord);
    {
        // addEntry has closed the record, so it is opened again to be filled. Its data can name
        // ids of the drawing now that it belongs to it.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, xrecordId, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbXrecord::cast(object)->setFromRbChain(items[0], &source), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    KoArray<KoDbObjectId> ids;
    for (const KoDbObjectId id : {soft, hard, underErased})
        ids.append(id);
    ASSERT_EQ(source.purge(ids), Tarn::eOk);
    // Hard is struck from the list and the other two keep the order in which they went in.
    ASSERT_EQ(ids.length(), 2);
    EXPECT_EQ(ids[0], soft);
    EXPECT_EQ(ids[1], underErased);
}

// Makes a block that is not referenced by anything and holds the only use of the layer. The line
// is moved to the layer last, when line, block and table are closed again.
KoDbObjectId addBlockWithLineOn(KoDbDatabase& database, const char16_t* name, KoDbObjectId layer)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.blockTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* block = new KoDbBlockTableRecord;
    EXPECT_EQ(block->setName(name), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbSymbolTable::cast(object)->add(id, block), Tarn::eOk);
    auto* line = new KoDbLine({0, 0, 0}, {1, 0, 0});
    KoDbObjectId lineId;
    EXPECT_EQ(block->appendKoDbEntity(lineId, line), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(block->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    putOnLayer(lineId, layer);
    return id;
}

TEST_F(PurgeTest, PassesFreeWhatTheLastPassStillNeeded)
{
    const KoDbObjectId inner = addLayer(source, u"Inner", 1);
    const KoDbObjectId block = addBlockWithLineOn(source, u"Spare", inner);
    // One pass frees the block only: its line still holds the layer.
    bool purged = false;
    // The 1 limits the purge to a single pass. The layer counts as used at the time the block is
    // found unused, because the block's line still names it, so it takes the second call to free
    // it.
    ASSERT_EQ(DbPurgeHelper::purgeDatabase(&source, 1, DbPurgeHelper::kBlocks | DbPurgeHelper::kLayers, &purged),
              Tarn::eOk);
    EXPECT_TRUE(purged);
    EXPECT_TRUE(isErased(block));
    EXPECT_FALSE(isErased(inner));
    ASSERT_EQ(DbPurgeHelper::purgeDatabase(&source, 1, DbPurgeHelper::kLayers), Tarn::eOk);
    EXPECT_TRUE(isErased(inner));
    // Layer "0" and the model space survive both calls, although the flags cover layers and
    // blocks.
    EXPECT_FALSE(isErased(source.layerZero()));
    EXPECT_FALSE(isErased(modelSpace(source)));
}

TEST_F(PurgeTest, AHeaderIdNamingAnObjectOfAnotherClassIsPassedOver)
{
    // A damaged drawing can name a table where the named-objects dictionary belongs.
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&source);
    const KoDbObjectId named = imp->namedObjectsDictionaryId();
    // The header now names the layer table as the dictionary. The purge must notice the wrong
    // class and go on with the layers instead of failing.
    imp->setNamedObjectsDictionaryId(source.layerTableId());
    const KoDbObjectId inner = addLayer(source, u"Inner", 1);
    EXPECT_EQ(DbPurgeHelper::purgeDatabase(&source, 1, DbPurgeHelper::kLayers), Tarn::eOk);
    EXPECT_TRUE(isErased(inner));
    // The right id is put back before the fixture destroys the drawing.
    imp->setNamedObjectsDictionaryId(named);
}

// Of the visual styles only those of the user's own kind are offered; the standard ones stay.
TEST_F(PurgeTest, OnlyCustomVisualStylesAreCandidates)
{
    KoDbObjectId mine;
    {
        KoDbDictionary* styles = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(styles, source.visualStyleDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* style = new KoDbVisualStyle;
        ASSERT_EQ(style->setType(KoGiVisualStyle::kCustom), Tarn::eOk);
        ASSERT_EQ(styles->setAt(u"Mine", style, mine), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
        // Makes sure that there are standard styles besides the new one. Without them the check
        // that only one is offered would prove nothing.
        EXPECT_GT(styles->numEntries(), 1u);
        EXPECT_EQ(styles->close(), Tarn::eOk);
    }
    KoArray<KoDbObjectId> ids;
    std::uint32_t kept = 0;
    ASSERT_EQ(DbPurgeHelper::collectIdsForPurging(&source, DbPurgeHelper::kVisualStyles, KoArray<KoDbObjectId>(),
                                                  nullptr, ids, kept),
              Tarn::eOk);
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(ids[0], mine);
}

TEST_F(PurgeTest, TheGraphTellsWhichCandidateKeepsWhichAlive)
{
    const KoDbObjectId inner = addLayer(source, u"Inner", 1);
    const KoDbObjectId block = addBlockWithLineOn(source, u"Spare", inner);
    const KoDbObjectId used = addLayer(source, u"Used", 2);
    putOnLayer(addLine(source, {0, 0, 0}, {1, 0, 0}), used);
    KoDbObjectIdGraph graph;
    // The nodes are kept in plain pointers because the test reads their edges after the purge.
    // Both stay in the graph; the node of the used layer is the one removed, which brings the
    // count from 3 to 2.
    auto* blockNode = new KoDbObjectIdGraphNode(block);
    auto* innerNode = new KoDbObjectIdGraphNode(inner);
    ASSERT_EQ(graph.addNode(blockNode), Tarn::eOk);
    ASSERT_EQ(graph.addNode(innerNode), Tarn::eOk);
    ASSERT_EQ(graph.addNode(new KoDbObjectIdGraphNode(used)), Tarn::eOk);
    const std::size_t metersBefore = host.progress().size();
    ASSERT_EQ(source.purge(graph), Tarn::eOk);
    ASSERT_EQ(graph.numNodes(), 2);
    ASSERT_EQ(blockNode->numOut(), 1);
    // An edge leads from the candidate that refers to the one referred to. Block to layer means
    // that the layer can go once the block has gone.
    EXPECT_EQ(blockNode->out(0), innerNode);
    EXPECT_EQ(innerNode->numOut(), 0);
    // The walk shows its progress over the drawing's objects.
    ASSERT_EQ(host.progress().size(), metersBefore + 1);
    const kodb::test::ProgressRecord& meter = host.progress().back();
    EXPECT_TRUE(meter.started && meter.stopped);
    EXPECT_FALSE(meter.title.empty());
    // The meter has to move, but may not run past the limit it announced.
    EXPECT_GT(meter.steps, 0);
    EXPECT_LE(meter.steps, meter.limit);
}

} // namespace

namespace {

TEST_F(CloneTest, AReferenceExplodesIntoItsSpace)
{
    const KoDbObjectId inner = addLayer(source, u"Inner", 1);
    const KoDbObjectId block = addBlockWithLineOn(source, u"Part", inner);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, modelSpace(source), KoDb::kForWrite), Tarn::eOk);
    // The reference stands at (10, 20, 0) and the block's line starts at the origin, so the
    // exploded line must start at (10, 20, 0).
    auto* reference = new KoDbBlockReference(KoGePoint3d(10, 20, 0), block);
    KoDbObjectId referenceId;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(referenceId, reference), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForRead), Tarn::eOk);
    // Opening the reference for reading is enough, since the explosion adds to the space and
    // leaves the reference where it is. The space must be closed by then, because it receives the
    // new line.
    EXPECT_EQ(KoDbBlockReference::cast(object)->explodeToOwnerSpace(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    const std::vector<KoDbObjectId> inSpace = entitiesOf(modelSpace(source));
    ASSERT_EQ(inSpace.size(), 2u);
    // The reference remains as entry 0 and the new line follows it, still on the layer it had in
    // the block.
    EXPECT_EQ(inSpace[0], referenceId);
    EXPECT_EQ(layerOf(inSpace[1]), inner);
    ASSERT_EQ(kodbOpenKoDbObject(object, inSpace[1], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->startPoint(), KoGePoint3d(10, 20, 0));
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(entitiesOf(block).size(), 1u) << "the block keeps its own";
}

} // namespace

namespace {

TEST_F(CloneTest, StylesKeptInDictionariesMergeByTheRule)
{
    const KoDbObjectId standard = entryOf(source.mleaderStyleDictionaryId(), u"Standard");
    ASSERT_FALSE(standard.isNull());
    const KoDbObjectId targetStandard = entryOf(target.mleaderStyleDictionaryId(), u"Standard");
    KoArray<KoDbObjectId> ids;
    ids.append(standard);
    KoDbIdMapping ignore;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.mleaderStyleDictionaryId(), ignore, KoDb::kDupIgnore), Tarn::eOk);
    // Under the ignoring rule both drawings' own Standard styles are paired and nothing is added.
    // Mangling copies the style beside the existing one.
    EXPECT_EQ(pairOf(ignore, standard).value(), targetStandard);
    KoDbIdMapping mangle;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.mleaderStyleDictionaryId(), mangle, KoDb::kDupMangleName),
              Tarn::eOk);
    const KoDbObjectId copy = entryOf(target.mleaderStyleDictionaryId(), u"$0$Standard");
    EXPECT_FALSE(copy.isNull());
    EXPECT_EQ(pairOf(mangle, standard).value(), copy);
    EXPECT_EQ(entryOf(target.mleaderStyleDictionaryId(), u"Standard"), targetStandard);
    EXPECT_TRUE(foreignIds(target).empty());
}

TEST_F(CloneTest, AnOwnersCounterpartIsRecordedOnce)
{
    KoDbIdMapping map;
    // The second call offers another counterpart for the same key on purpose. If the helper
    // overwrote pairs, the material dictionary would be found below.
    addIdPairIfAbsent(source.visualStyleDictionaryId(), target.visualStyleDictionaryId(), map);
    addIdPairIfAbsent(source.visualStyleDictionaryId(), target.materialDictionaryId(), map);
    const KoDbIdPair pair = pairOf(map, source.visualStyleDictionaryId());
    EXPECT_EQ(pair.value(), target.visualStyleDictionaryId()) << "the first counterpart stays";
    EXPECT_FALSE(pair.isCloned());
    EXPECT_FALSE(pair.isPrimary());
    // The pair marks an owner that exists in both drawings: its place is settled, yet it counts
    // neither as a copy nor as something asked for.
    EXPECT_TRUE(pair.isOwnerXlated());
}

} // namespace

namespace {

// An object that owns an id of a drawing that is gone: a walk over it cannot be completed.
class Dangling : public KoDbXrecord
{
public:
    // Files itself as a normal xrecord and adds the stray id for the purge's filer alone, so that
    // saving or cloning the object is not affected. A failure of the base comes first and stops
    // the addition.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        const Tarn::ErrorStatus status = KoDbXrecord::zsfOutFields(filer);
        if (status == Tarn::eOk && filer->filerType() == KoDb::kPurgeFiler)
            (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(gone));
        return status;
    }
    KoDbObjectId gone;
};

TEST_F(PurgeTest, AWalkThatCannotEndOffersNothing)
{
    const KoDbObjectId unused = addLayer(source, u"Unused", 2);
    auto* dangling = new Dangling;
    {
        // The other database dies at the end of this scope, and the id kept in the object then
        // belongs to no living drawing.
        KoDbDatabase elsewhere(true, true);
        dangling->gone = addLine(elsewhere, {0, 0, 0}, {1, 0, 0});
    }
    (void)addEntry(namedObjects(source), u"Dangling", dangling);
    KoArray<KoDbObjectId> ids;
    ids.append(unused);
    // The layer really is unused, but a walk that broke off cannot know that. The list is emptied,
    // so a caller that erases what it gets back erases nothing.
    EXPECT_EQ(source.purge(ids), Tarn::eZsfNeedsRecovery);
    EXPECT_EQ(ids.length(), 0) << "nothing is called unused from an incomplete walk";
}

} // namespace

namespace {

TEST_F(InsertTest, AnInsertThatMayUseUpItsSourceMovesTheObjects)
{
    const KoDbObjectId walls = addLayer(source, u"Walls", 3);
    const KoDbObjectId line = addLine(source, {1, 0, 0}, {2, 0, 0});
    putOnLayer(line, walls);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForRead), Tarn::eOk);
    // Kept only to compare addresses later; it is not used to reach the object after the close.
    const KoDbObject* moved = object;
    EXPECT_EQ(object->close(), Tarn::eOk);

    KoDbObjectId block;
    // The last argument gives up the source, so its objects are moved and not copied. The insert
    // in the other tests leaves it out and the source stays whole.
    ASSERT_EQ(target.insert(block, u"Moved", &source, false), Tarn::eOk);
    const std::vector<KoDbObjectId> inBlock = entitiesOf(block);
    ASSERT_EQ(inBlock.size(), 1u);
    ASSERT_EQ(kodbOpenKoDbObject(object, inBlock[0], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object, moved) << "the object itself changed drawings";
    EXPECT_EQ(KoDbLine::cast(object)->endPoint(), KoGePoint3d(2, 0, 0));
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(layerOf(inBlock[0]), layerNamed(target, u"Walls"));
    // The old id has not become empty: its stub now forwards, which is why walks over a handle
    // table here pass such stubs over.
    EXPECT_TRUE(line.stub()->isForwarding());
    EXPECT_TRUE(foreignIds(target).empty());
    EXPECT_TRUE(auditsClean(target));
}

} // namespace

namespace {

// Uppercase hexadecimal without leading zeros, the form that extended data use for handles. A
// 64-bit value takes at most 16 digits, so the buffer is large enough.
std::u16string handleText(KoDbObjectId id)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(id.handle().value()));
    return kodb::test::widen(text);
}

// The handle that a line's extended data of the application names, "" for none.
std::u16string xdataHandleOf(KoDbObjectId lineId)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForRead), Tarn::eOk);
    // The chain belongs to the caller: it can be read after the object is closed and is released
    // once the text has been copied out of it. If there are several handles, the last one counts.
    resbuf* chain = object->xData(u"LINKS");
    EXPECT_EQ(object->close(), Tarn::eOk);
    std::u16string handle;
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1005)
            handle = item->resval.rstring;
    koutRelRb(chain);
    return handle;
}

TEST_F(CloneTest, HandlesInExtendedDataFollowTheClones)
{
    // Extended data are kept under an application name, which is registered in the drawing before
    // they are set.
    ASSERT_TRUE(kodb::registerApplication(&source, u"LINKS"));
    const KoDbObjectId first = addLine(source, {0, 0, 0}, {1, 0, 0});
    const KoDbObjectId second = addLine(source, {0, 0, 0}, {2, 0, 0});
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, first, KoDb::kForWrite), Tarn::eOk);
    const std::u16string secondHandle = handleText(second);
    // The chain names the application and then one handle, that of the second line. It is released
    // after setXData, which does not take it over.
    resbuf* chain = koutBuildList(1001, u"LINKS", 1005, secondHandle.c_str(), RTNONE);
    ASSERT_EQ(object->setXData(chain), Tarn::eOk);
    koutRelRb(chain);
    EXPECT_EQ(object->close(), Tarn::eOk);

    KoArray<KoDbObjectId> both;
    both.append(first);
    both.append(second);
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(both, modelSpace(target), map, KoDb::kDupIgnore), Tarn::eOk);
    // The two drawings number their objects on their own, so the handle in the copy must be that
    // of the second line's copy and cannot simply be carried over.
    EXPECT_EQ(xdataHandleOf(pairOf(map, first).value()), handleText(pairOf(map, second).value()));

    KoArray<KoDbObjectId> alone;
    // Without the second line in the list there is no copy to name, and the handle becomes "0" so
    // that it cannot hit an unrelated object of the new drawing.
    alone.append(first);
    KoDbDatabase other(true, true);
    KoDbIdMapping cut;
    ASSERT_EQ(source.wblockCloneObjects(alone, modelSpace(other), cut, KoDb::kDupIgnore), Tarn::eOk);
    EXPECT_EQ(xdataHandleOf(pairOf(cut, first).value()), u"0") << "a handle of an object left behind is cut";
    EXPECT_TRUE(auditsClean(target));
}

} // namespace

namespace {

TEST_F(CloneTest, EntriesOfTheDrawingsDictionaryAreNamedByTheRule)
{
    const KoDbObjectId entry = addEntry(namedObjects(source), u"A", new KoDbXrecord);
    (void)addEntry(namedObjects(target), u"A", new KoDbXrecord);
    (void)addEntry(namedObjects(target), u"$0$A", new KoDbXrecord);
    KoArray<KoDbObjectId> ids;
    ids.append(entry);
    KoDbIdMapping mangle;
    ASSERT_EQ(source.wblockCloneObjects(ids, namedObjects(target), mangle, KoDb::kDupMangleName), Tarn::eOk);
    // The target already has "A" and "$0$A", so the number in the prefix has to rise to the first
    // free name, "$1$A".
    EXPECT_EQ(entryOf(namedObjects(target), u"$1$A"), pairOf(mangle, entry).value());

    // A second target, since the first now holds the results of the mangling.
    KoDbDatabase other(true, true);
    const KoDbObjectId own = addEntry(namedObjects(other), u"A", new KoDbXrecord);
    KoDbIdMapping ignore;
    ASSERT_EQ(source.wblockCloneObjects(ids, namedObjects(other), ignore, KoDb::kDupIgnore), Tarn::eOk);
    EXPECT_EQ(entryOf(namedObjects(other), u"A"), own) << "the destination keeps its own entry";
}

} // namespace

namespace {

TEST(AuditStatus, TheLinesKeepTheirLengthAndUnknownModesChangeNothing)
{
    kodb::test::TestHost host;
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    ASSERT_NE(globals, nullptr);
    ausethd(0, nullptr);
    const std::u16string first = globals->auditStatusLine(0);
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(globals->auditStatusLine(1).empty());
    // Mode 8 is one that the function does not know: its text must be ignored and the line stay as
    // the reset above left it.
    ausethd(8, u"ignored");
    EXPECT_EQ(globals->auditStatusLine(0), first);
    const std::u16string longText(200, u'x');
    ausethd(6, longText.c_str());
    // A text of 200 characters has to be cut to fit a line of at most 132, while the next check
    // makes sure that part of it is still shown.
    EXPECT_LE(globals->auditStatusLine(0).size(), 132u);
    EXPECT_NE(globals->auditStatusLine(0).find(u"xxx"), std::u16string::npos);
}

} // namespace

namespace {

TEST_F(CloneTest, PointersAreRedirectedThroughoutADrawing)
{
    const KoDbObjectId a = addLayer(source, u"A", 1);
    const KoDbObjectId b = addLayer(source, u"B", 2);
    const KoDbObjectId line = addLine(source, {0, 0, 0}, {1, 0, 0});
    // The layer A is named in three places: by the line, by the header as the current layer, and
    // as a handle in the line's extended data. All three must lead to B afterwards.
    putOnLayer(line, a);
    ASSERT_EQ(source.setClayer(a), Tarn::eOk);
    // The extended data name the layer by its handle, out of the filer's sight.
    ASSERT_TRUE(kodb::registerApplication(&source, u"LINKS"));
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
        const std::u16string layerHandle = handleText(a);
        resbuf* chain = koutBuildList(1001, u"LINKS", 1005, layerHandle.c_str(), RTNONE);
        ASSERT_EQ(object->setXData(chain), Tarn::eOk);
        koutRelRb(chain);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    KoDbIdMapping map;
    ASSERT_EQ(map.setDestDb(&source), Tarn::eOk);
    // Both layers exist already, so the pair is made by hand and is not marked as cloned. No clone
    // takes part in this translation.
    ASSERT_EQ(map.assign(KoDbIdPair(a, b, false, false, true)), Tarn::eOk);
    ASSERT_EQ(kodbXlatePointerIds(&source, map, true, false), Tarn::eOk);
    EXPECT_EQ(layerOf(line), b);
    EXPECT_EQ(source.clayer(), b);
    EXPECT_EQ(xdataHandleOf(line), handleText(b));

    KoDbIdMapping fixed;
    ASSERT_EQ(fixed.setDestDb(&source), Tarn::eOk);
    // One symbol table may not be put in place of another. The pair is refused with an error for
    // the key.
    ASSERT_EQ(fixed.assign(KoDbIdPair(source.layerTableId(), source.linetypeTableId(), false, false, true)), Tarn::eOk);
    EXPECT_EQ(kodbXlatePointerIds(&source, fixed, true, true), Tarn::eInvalidKey);
    EXPECT_EQ(kodbXlatePointerIds(nullptr, fixed, true, true), Tarn::eInvalidInput);
}

// The multiline style that the drawing code holds open does not keep a translation from rewriting it.
TEST_F(CloneTest, AHeldMultilineStyleDoesNotStopAPointerTranslation)
{
    const KoDbObjectId a = addLayer(source, u"A", 1);
    const KoDbObjectId b = addLayer(source, u"B", 2);
    KoDbIdMapping map;
    ASSERT_EQ(map.setDestDb(&source), Tarn::eOk);
    ASSERT_EQ(map.assign(KoDbIdPair(a, b, false, false, true)), Tarn::eOk);
    // The use object lives to the end of the test, and the style fetched through the cache on the
    // next line is therefore still held when the translation wants to write to it.
    const kodb::MlineStyleUse use;
    ASSERT_NE(kodb::cachedMlineStyle(source.cmlstyleID()), nullptr);
    EXPECT_EQ(kodbXlatePointerIds(&source, map, true, true), Tarn::eOk);
}

TEST_F(CloneTest, TheDrawingOrderTravelsWithTheEntities)
{
    const KoDbObjectId first = addLine(source, {0, 0, 0}, {1, 0, 0});
    const KoDbObjectId second = addLine(source, {0, 0, 0}, {2, 0, 0});
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, modelSpace(source), KoDb::kForWrite), Tarn::eOk);
    KoDbSortentsTable* order = nullptr;
    // The last argument creates the order table, which a new drawing does not have yet.
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->getSortentsTable(order, KoDb::kForWrite, true), Tarn::eOk);
    KoArray<KoDbObjectId> top;
    top.append(first);
    // The order was first, second. Moving the first line to the top makes it second, first, the
    // reverse of the order in the block, so a copy that lost the table would be noticed.
    ASSERT_EQ(order->moveToTop(top), Tarn::eOk);
    EXPECT_EQ(order->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    ids.append(first);
    ids.append(second);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output, ids, KoGePoint3d()), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(output);
    ASSERT_EQ(kodbOpenKoDbObject(object, modelSpace(*output), KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->getSortentsTable(order, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbObjectId> drawn;
    ASSERT_EQ(order->getFullDrawOrder(drawn), Tarn::eOk);
    EXPECT_EQ(order->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(drawn.length(), 2);
    // The first line was on top: it is drawn last in the copy too.
    KoDbObject* line = nullptr;
    // Ids differ in the output, so the line is recognised by its end point: (1, 0, 0) belongs to
    // the first one, (2, 0, 0) to the second.
    ASSERT_EQ(kodbOpenKoDbObject(line, drawn[1], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(line)->endPoint(), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(line->close(), Tarn::eOk);
}

// Two threads that clone within and between drawings of their own share the library's kept filers and maps
// without mixing them.
TEST(CloneThreads, TwoThreadsCloneInTheirOwnDrawings)
{
    AuditHost host;
    KoDbDatabase sources[2] = {KoDbDatabase{true, true}, KoDbDatabase{true, true}};
    KoDbDatabase targets[2] = {KoDbDatabase{true, true}, KoDbDatabase{true, true}};
    KoDbObjectId lines[2];
    for (int k = 0; k < 2; ++k)
        lines[k] = addLine(sources[k], {0, 0, 0}, {1.0 + k, 0, 0});
    constexpr int kRounds = 200;
    // One counter for each thread, so neither writes what the other does. The threads only count,
    // and the checks are made after both have been joined.
    int failed[2] = {};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the thread runs;
    // everything else is shared by reference and outlives the threads.
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            const KoDbObjectId sourceSpace = KoDbImpDatabase::of(&sources[k])->modelSpaceId();
            const KoDbObjectId targetSpace = KoDbImpDatabase::of(&targets[k])->modelSpaceId();
            for (int round = 0; round < kRounds; ++round) {
                KoArray<KoDbObjectId> ids;
                ids.append(lines[k]);
                KoDbIdMapping within;
                failed[k] += sources[k].deepCloneObjects(ids, sourceSpace, within) == Tarn::eOk ? 0 : 1;
                KoDbIdMapping between;
                failed[k] +=
                    sources[k].wblockCloneObjects(ids, targetSpace, between, KoDb::kDupIgnore) == Tarn::eOk ? 0 : 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(failed[k], 0) << k;
        // The source holds its own line and one copy per round, 201 in all. The target began empty
        // and holds the 200 that were written to it.
        EXPECT_EQ(entitiesOf(KoDbImpDatabase::of(&sources[k])->modelSpaceId()).size(), std::size_t{kRounds + 1}) << k;
        EXPECT_EQ(entitiesOf(KoDbImpDatabase::of(&targets[k])->modelSpaceId()).size(), std::size_t{kRounds}) << k;
    }
}

// Two threads that write blocks out at once each pause the loading of modules on demand; the host's control comes
// back as it was when both are done, however their pauses overlap.
TEST(CloneThreads, TwoThreadsWriteBlocksOutAtOnce)
{
    AuditHost host;
    auto* control = static_cast<std::int32_t*>(kodbHostApplicationServices()->tarnInternalGetvar(u"krxalctl"));
    ASSERT_NE(control, nullptr);
    // The host's value is remembered and put back at the end, as the variable belongs to the host
    // and not to a drawing.
    const std::int32_t kept = *control;
    *control = 3;
    // Databases are made one thread at a time, so the outputs are made beforehand.
    KoDbDatabase sources[2] = {KoDbDatabase{true, true}, KoDbDatabase{true, true}};
    KoDbDatabase targets[2] = {KoDbDatabase{true, true}, KoDbDatabase{true, true}};
    KoDbObjectId lines[2];
    for (int k = 0; k < 2; ++k)
        lines[k] = addLine(sources[k], {0, 0, 0}, {1.0 + k, 0, 0});
    constexpr int kRounds = 40;
    int failed[2] = {};
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < kRounds; ++round) {
                KoArray<KoDbObjectId> ids;
                ids.append(lines[k]);
                failed[k] += sources[k].wblock(&targets[k], ids, KoGePoint3d(), KoDb::kDupIgnore) == Tarn::eOk ? 0 : 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed[0] + failed[1], 0);
    // If each pause simply restored what it had found, one that began during the other would put
    // back the paused value. The 3 shows that overlapping pauses are counted together.
    EXPECT_EQ(*control, 3);
    *control = kept;
}

} // namespace

namespace {

// A record copied under the replace rule keeps the persistent reactors it brings: they name the source's objects
// until the clone translates them to their copies.
TEST(CloneReplace, AReplacingRecordKeepsItsReactors)
{
    kodb::test::TestHost host;
    KoDbDatabase from(true, true);
    KoDbDatabase to(true, true);
    KoDbObjectId walls;
    KoDbObjectId other;
    {
        // Each table is opened in a scope of its own, so it is closed again before a record in it
        // is opened or the clone runs.
        KoDbObjectPointer<KoDbLayerTable> table(from.layerTableId(), KoDb::kForWrite);
        walls = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table.object(), u"Walls");
        other = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table.object(), u"Other");
    }
    {
        KoDbObjectPointer<KoDbLayerTable> table(to.layerTableId(), KoDb::kForWrite);
        (void)kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table.object(), u"Walls");
    }
    {
        KoDbObjectPointer<KoDbLayerTableRecord> record(walls, KoDb::kForWrite);
        // The reactor is the other layer, an object that is cloned too, so a copy exists for its
        // id to be translated to.
        record->addPersistentReactor(other);
    }
    KoArray<KoDbObjectId> ids;
    ids.append(walls);
    ids.append(other);
    KoDbIdMapping map;
    ASSERT_EQ(from.wblockCloneObjects(ids, to.layerTableId(), map, KoDb::kDupReplace), Tarn::eOk);
    KoDbIdPair pair(other, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map.compute(pair));
    KoDbObjectId copied;
    {
        KoDbObjectPointer<KoDbLayerTable> table(to.layerTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(u"Walls", copied), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLayerTableRecord> copy(copied, KoDb::kForRead);
    // Both directions are checked: the copy must name the other layer's copy, and the source's id
    // must be gone.
    EXPECT_TRUE(copy->hasPersistentReactor(pair.value()));
    EXPECT_FALSE(copy->hasPersistentReactor(other));
}

} // namespace

// A block that the header or one of its own entities names as an arrowhead: the clone of that reference copies the
// record too, but the block's contents belong to the new model space alone; the record's copy stays, empty, for
// what names it.
TEST_F(WblockTest, ABlockThatACloneAlsoReachesWritesItsContentsIntoModelSpaceOnly)
{
    for (const bool byOwnEntity : {false, true}) {
        SCOPED_TRACE(byOwnEntity ? "an entity of the block names it" : "the header names it");
        KoDbDatabase drawing;
        const KoDbObjectId door = kodb::test::addBlock(drawing, u"Door");
        (void)kodb::test::appendToBlock(door, new KoDbLine({0, 0, 0}, {1, 0, 0}));
        if (byOwnEntity) {
            auto* dimension = new KoDbAlignedDimension({0, 0, 0}, {4, 0, 0}, {2, 2, 0});
            dimension->setDatabaseDefaults(&drawing);
            // The dimension is opened again after it was appended, since an arrow block can be
            // named only once the dimension is in the drawing that has the block.
            KoDbObjectPointer<KoDbAlignedDimension> added(kodb::test::appendToBlock(door, dimension), KoDb::kForWrite);
            ASSERT_EQ(added->setDimblk(door), Tarn::eOk);
        } else {
            ASSERT_EQ(drawing.setDimblk(u"Door"), Tarn::eOk);
        }
        // One line when the header names the block, and the line with the dimension when an entity
        // does. The number is taken before the wblock and is what the output and the file read
        // back must hold.
        const std::size_t contents = entitiesOf(door).size();

        KoDbDatabase* output = nullptr;
        ASSERT_EQ(drawing.wblock(output, door), Tarn::eOk);
        const std::unique_ptr<KoDbDatabase> owned(output);
        const std::vector<KoDbObjectId> written = entitiesOf(modelSpace(*output));
        EXPECT_EQ(written.size(), contents);
        for (const KoDbObjectId id : written) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            ASSERT_EQ(entity.status(), Tarn::eOk);
            // The owner is checked beside the list, because an entity could be listed in the model
            // space and still name the copied block as its owner.
            EXPECT_EQ(entity->ownerId(), modelSpace(*output));
        }
        KoDbObjectId copied;
        {
            KoDbObjectPointer<KoDbBlockTable> table(output->blockTableId(), KoDb::kForRead);
            ASSERT_EQ(table->getAt(u"Door", copied), Tarn::eOk);
        }
        // If the copy of Door kept the contents as well, the same entities would be in two blocks
        // or be written twice.
        EXPECT_TRUE(entitiesOf(copied).empty());
        if (!byOwnEntity) {
            EXPECT_EQ(output->dimblk(), copied);
        }
        EXPECT_TRUE(auditsClean(*output));
        kodb::test::TempFolder folder;
        const std::u16string path = folder.file("door.ztx");
        ASSERT_EQ(output->ztxOut(path.c_str()), Tarn::eOk);
        // Reading the exchange file into a new database finds entities that were written under the
        // wrong owner, which the counts in memory might not show.
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
        EXPECT_EQ(entitiesOf(modelSpace(back)).size(), contents);
    }
}

// An entity of a block that the header names as its arrowhead, written out as one of a list: the header's clone
// copies the block with it first, but the written entity belongs to the output's model space, which holds all that
// was written. The block's copy keeps its other entities and its name.
TEST_F(WblockTest, AListedEntityOfABlockThatACloneAlsoReachesIsWrittenIntoModelSpace)
{
    for (const bool intoExisting : {false, true}) {
        SCOPED_TRACE(intoExisting ? "into an existing drawing" : "into a new drawing");
        KoDbDatabase drawing;
        const KoDbObjectId door = kodb::test::addBlock(drawing, u"Door");
        // The end points differ, (1, 0, 0) for the listed line and (0, 1, 0) for the one left in
        // the block, so the output shows which of the two came.
        const KoDbObjectId listed = kodb::test::appendToBlock(door, new KoDbLine({0, 0, 0}, {1, 0, 0}));
        (void)kodb::test::appendToBlock(door, new KoDbLine({0, 0, 0}, {0, 1, 0}));
        ASSERT_EQ(drawing.setDimblk(u"Door"), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        ids.append(listed);

        const std::unique_ptr<KoDbDatabase> owned = wblockListed(drawing, ids, intoExisting);
        ASSERT_NE(owned, nullptr);
        KoDbDatabase& output = *owned;
        const std::vector<KoDbObjectId> written = entitiesOf(modelSpace(output));
        ASSERT_EQ(written.size(), 1U);
        {
            KoDbObjectPointer<KoDbLine> line(written[0], KoDb::kForRead);
            ASSERT_EQ(line.status(), Tarn::eOk);
            EXPECT_EQ(line->ownerId(), modelSpace(output));
            EXPECT_EQ(line->endPoint(), KoGePoint3d(1, 0, 0));
        }
        // A new drawing takes the header, and with it the block.
        if (!intoExisting) {
            KoDbObjectId copied;
            {
                KoDbObjectPointer<KoDbBlockTable> table(output.blockTableId(), KoDb::kForRead);
                ASSERT_EQ(table->getAt(u"Door", copied), Tarn::eOk);
            }
            const std::vector<KoDbObjectId> kept = entitiesOf(copied);
            ASSERT_EQ(kept.size(), 1U);
            // The listed line has left the copied block for the model space. What the block still
            // has must be another entity, not the same one listed twice.
            EXPECT_NE(kept[0], written[0]);
            EXPECT_EQ(output.dimblk(), copied);
        }
        EXPECT_TRUE(auditsClean(output));
        kodb::test::TempFolder folder;
        const std::u16string path = folder.file("listed.ztx");
        ASSERT_EQ(output.ztxOut(path.c_str()), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
        EXPECT_EQ(entitiesOf(modelSpace(back)).size(), 1U);
    }
}

// Under a UCS other than the world's, every written entity is brought to world coordinates of the output, also a
// listed entity of a block that another clone reached first, which moves to model space after the translation.
TEST_F(WblockTest, AListedEntityMovedIntoModelSpaceIsBroughtToWorldLikeTheOthers)
{
    KoDbDatabase drawing;
    const KoDbObjectId door = kodb::test::addBlock(drawing, u"Door");
    KoArray<KoDbObjectId> ids;
    // The first entity lies in the block that the header reaches, the second in the current space.
    // They take different ways into the output but have equal coordinates, so their results must
    // be equal too.
    ids.append(kodb::test::appendToBlock(door, new KoDbLine({0, 0, 0}, {1, 0, 0})));
    ids.append(kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0})));
    ASSERT_EQ(drawing.setDimblk(u"Door"), Tarn::eOk);
    ASSERT_EQ(drawing.setUcsorg(KoGePoint3d(10, 0, 0)), Tarn::eOk);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(drawing.wblock(output, ids, KoGePoint3d(0, 0, 0)), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> owned(output);
    const std::vector<KoDbObjectId> written = entitiesOf(modelSpace(*output));
    ASSERT_EQ(written.size(), 2U);
    for (const KoDbObjectId id : written) {
        KoDbObjectPointer<KoDbLine> line(id, KoDb::kForRead);
        ASSERT_EQ(line.status(), Tarn::eOk);
        // With the UCS origin at x = 10, the points 0 and 1 become -10 and -9. A line brought over
        // twice would be at -20, one that was missed at 0.
        EXPECT_EQ(line->startPoint(), KoGePoint3d(-10, 0, 0));
        EXPECT_EQ(line->endPoint(), KoGePoint3d(-9, 0, 0));
    }
}

// A reactor of the clone's end that holds the output's model space open for write: the listed entities cannot be
// brought to it, and the wblock fails, but its reactors still hear it end.
class SpaceHolder : public KoRxEventReactor
{
public:
    explicit SpaceHolder(KoDbObjectId space) : mSpace(space) {}
    void endDeepClone(KoDbIdMapping&) override
    {
        // Opens the space at the end of the clone, once only, and keeps it open. The wblock, which
        // still has to move the listed entity there, then finds it taken.
        if (!mHeld)
            (void)kodbOpenKoDbObject(mHeld, mSpace, KoDb::kForWrite);
    }
    void abortWblock(KoDbDatabase*) override { release("abortWblock"); }
    void endWblock(KoDbDatabase*) override { release("endWblock"); }
    std::vector<std::string> heard;

private:
    // Notes which notice came and gives the space back. Both notices lead here, so the space is
    // closed whichever way the wblock ends.
    void release(const char* notice)
    {
        heard.emplace_back(notice);
        if (mHeld)
            (void)mHeld->close();
        mHeld = nullptr;
    }
    KoDbObjectId mSpace;
    // Null while nothing is held, which allows release to run without a preceding clone end.
    KoDbObject* mHeld = nullptr;
};

TEST_F(WblockTest, AListWhoseSpaceStaysOpenFailsAndItsReactorsHearTheAbort)
{
    KoDbDatabase drawing;
    const KoDbObjectId door = kodb::test::addBlock(drawing, u"Door");
    KoArray<KoDbObjectId> ids;
    ids.append(kodb::test::appendToBlock(door, new KoDbLine({0, 0, 0}, {1, 0, 0})));
    ASSERT_EQ(drawing.setDimblk(u"Door"), Tarn::eOk);
    KoDbDatabase output;
    SpaceHolder holder(modelSpace(output));
    KoDbEventImp::koDbEventObj()->addReactor(&holder);
    // The status is stored and the holder removed before anything is checked, so that a failed
    // check cannot leave a dead reactor registered.
    const Tarn::ErrorStatus status = drawing.wblock(&output, ids, KoGePoint3d(0, 0, 0), KoDb::kDupIgnore);
    KoDbEventImp::koDbEventObj()->removeReactor(&holder);
    EXPECT_EQ(status, Tarn::eWasOpenForWrite);
    // Exactly one notice, the abort: a wblock that failed must not be announced as ended as well.
    EXPECT_EQ(holder.heard, std::vector<std::string>{"abortWblock"});
    // Nothing stays open, and the source can be written again.
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace(output), KoDb::kForWrite);
    EXPECT_EQ(space.status(), Tarn::eOk);
    KoDbDatabase again;
    EXPECT_EQ(drawing.wblock(&again, ids, KoGePoint3d(0, 0, 0), KoDb::kDupIgnore), Tarn::eOk);
}

// A dictionary that the named-objects dictionary owns without naming it has no entry to merge under: a wblock clone
// that reaches it copies it and succeeds instead of failing, after its work, with eKeyNotFound.
TEST(CloneNamedObjects, AnUnnamedObjectOfTheNamedObjectsDictionaryIsCopied)
{
    kodb::test::TestHost host;
    KoDbDatabase from(true, true);
    KoDbDatabase to(true, true);
    const KoDbObjectId named = KoDbImpDatabase::of(&from)->namedObjectsDictionaryId();
    KoDbObjectId loose;
    {
        auto* dictionary = new KoDbDictionary;
        ASSERT_EQ(from.addKoDbObject(loose, dictionary), Tarn::eOk);
        // The owner is set without an entry being made, so the named-objects dictionary is the
        // owner but knows no name for the object.
        ASSERT_EQ(dictionary->setOwnerId(named), Tarn::eOk);
        ASSERT_EQ(dictionary->close(), Tarn::eOk);
    }
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId holder;
    {
        // The xrecord stays open after it has been entered. It is filled below, when it already
        // belongs to the drawing, and only then closed.
        KoDbObjectPointer<KoDbDictionary> dictionary(named, KoDb::kForWrite);
        ASSERT_EQ(dictionary->setAt(u"HOLDER", xrecord, holder), Tarn::eOk);
    }
    // A hard pointer, code 340, makes the wblock follow the reference. Only this way does the
    // clone reach the loose dictionary, since the list holds nothing but the xrecord.
    resbuf* chain = koutNewRb(340);
    chain->resval.rlname[0] = static_cast<std::int64_t>(loose.asValue());
    ASSERT_EQ(xrecord->setFromRbChain(*chain), Tarn::eOk);
    koutRelRb(chain);
    ASSERT_EQ(xrecord->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    ids.append(holder);
    KoDbIdMapping map;
    ASSERT_EQ(from.wblockCloneObjects(ids, KoDbImpDatabase::of(&to)->namedObjectsDictionaryId(), map, KoDb::kDupIgnore),
              Tarn::eOk);
    KoDbIdPair pair(loose, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map.compute(pair));
    EXPECT_EQ(pair.value().database(), &to);
}

namespace {

// A group that a written entity reaches (here through an xrecord of its extension dictionary) comes with it, but
// brings none of its members: its copy lists those that the wblock writes, as a group's copy does wherever a clone
// meets one. A member left out of the list stays out of the output, instead of landing in its model space
// without being one of its entities.
TEST_F(WblockTest, AGroupReachedByAWrittenEntityListsOnlyTheWrittenMembers)
{
    for (const bool intoExisting : {false, true}) {
        SCOPED_TRACE(intoExisting ? "into an existing drawing" : "into a new drawing");
        KoDbDatabase drawing;
        const KoDbObjectId listed =
            kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0}));
        const KoDbObjectId left =
            kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {0, 1, 0}));
        KoDbObjectId groupId;
        {
            KoDbObjectPointer<KoDbDictionary> groups(drawing.groupDictionaryId(), KoDb::kForWrite);
            auto* group = new KoDbGroup(u"PAIR");
            ASSERT_EQ(groups->setAt(u"PAIR", group, groupId), Tarn::eOk);
            // The group has one member that will be written and one that will not, so its copy
            // must come out with a single entry.
            ASSERT_EQ(group->append(listed), Tarn::eOk);
            ASSERT_EQ(group->append(left), Tarn::eOk);
            ASSERT_EQ(group->close(), Tarn::eOk);
        }
        {
            KoDbObjectPointer<KoDbLine> line(listed, KoDb::kForWrite);
            // The way from the line to the group runs through its extension dictionary and the
            // xrecord's hard pointer. The group is not listed, so it can reach the output only by
            // being referred to.
            ASSERT_EQ(line->createExtensionDictionary(), Tarn::eOk);
            auto* note = new KoDbXrecord;
            resbuf* chain = koutNewRb(340);
            chain->resval.rlname[0] = static_cast<std::int64_t>(groupId.asValue());
            ASSERT_EQ(note->setFromRbChain(*chain), Tarn::eOk);
            koutRelRb(chain);
            (void)addEntry(line->extensionDictionary(), u"NOTE", note);
        }
        KoArray<KoDbObjectId> ids;
        ids.append(listed);
        const std::unique_ptr<KoDbDatabase> owned = wblockListed(drawing, ids, intoExisting);
        ASSERT_NE(owned, nullptr);
        KoDbDatabase& output = *owned;
        const std::vector<KoDbObjectId> written = entitiesOf(modelSpace(output));
        ASSERT_EQ(written.size(), 1U);
        std::vector<KoDbObjectId> lines;
        std::vector<KoDbObjectId> groups;
        // The whole handle table is searched and not just the model space, because a member
        // brought along by mistake might belong to the output without being in the space's list.
        KoDbHandleTableIterator walk(KoDbImpDatabase::of(&output)->handleTable());
        for (walk.start(); !walk.done(); walk.step()) {
            const KoDbObjectId id(walk.stub());
            // Erased objects do not count, and a stub without a class has nothing to be compared
            // with.
            if (id.isErased() || !id.objectClass())
                continue;
            if (id.objectClass()->isDerivedFrom(KoDbLine::desc()))
                lines.push_back(id);
            if (id.objectClass()->isDerivedFrom(KoDbGroup::desc()))
                groups.push_back(id);
        }
        // Equal lists mean that the one line listed in the model space is also the only live line
        // of the output.
        EXPECT_EQ(lines, written) << "the output's lines";
        ASSERT_EQ(groups.size(), 1U);
        KoDbObjectPointer<KoDbGroup> copy(groups[0], KoDb::kForRead);
        ASSERT_EQ(copy.status(), Tarn::eOk);
        KoArray<KoDbObjectId> members;
        (void)copy->allEntityIds(members);
        ASSERT_EQ(members.length(), 1);
        EXPECT_EQ(members[0], written[0]);
        (void)copy.close();
        EXPECT_TRUE(auditsClean(output));
    }
}

} // namespace
