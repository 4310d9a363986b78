// A damaged drawing whose well-known ids name objects of another class: every id that the header, the named-objects
// dictionary and the symbol tables hold is pointed at an object of the wrong class in turn, and every operation on
// whole drawings runs on the result. Each answers a status; none may crash or reach a fatal error.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/operations/cloning/long_transaction.h>
#include <kodb/symbols/tables/purge_targets.h>
#include <kodb/symbols/views/viewport_table.h>

#include "formats/damaged_ids/damaged_drawing.h"
#include "symbols/views/view_records_imp.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test::damaged;

// No drawing exists when the rows are made: each holds a function that runs later on a drawing of
// its own. The functions outlive this call, so they must capture by value whatever they take from
// it.
std::vector<Damage> damages()
{
    // The undamaged row is the control. The test compares its name and demands eOk from every work
    // for this row alone.
    std::vector<Damage> rows{{"Nothing", [](Drawing&) {}}};
    // Each damage twice: with an object of another family, and with an entity.
    const auto both = [&rows](const std::string& name, std::function<void(Drawing&, bool)> apply) {
        // The function is copied into each of the two rows, while rows itself is captured by
        // reference, which holds because this helper is called only inside damages(). The name
        // HeaderLayerTable thus gives HeaderLayerTable and HeaderLayerTableAsLine.
        rows.push_back({name, [apply](Drawing& drawing) { apply(drawing, false); }});
        rows.push_back({name + "AsLine", [apply](Drawing& drawing) { apply(drawing, true); }});
    };
    // The objects that the header files by their place.
    static const char* const filedNames[] = {"TopViewport",
                                             "BlockTable",
                                             "LayerTable",
                                             "TextStyleTable",
                                             "LinetypeTable",
                                             "ViewTable",
                                             "UcsTable",
                                             "ViewportTable",
                                             "RegAppTable",
                                             "DimStyleTable",
                                             "ViewportEntityTable",
                                             "GroupDictionary",
                                             "MlineStyleDictionary",
                                             "NamedObjectsDictionary",
                                             "LayoutDictionary",
                                             "PlotSettingsDictionary",
                                             "PlotStyleNameDictionary",
                                             "MaterialDictionary",
                                             "ColorDictionary",
                                             "VisualStyleDictionary",
                                             "PaperSpace",
                                             "ModelSpace",
                                             "ByLayerLinetype",
                                             "ByBlockLinetype",
                                             "ContinuousLinetype",
                                             "FontTable",
                                             "TableStyleDictionary",
                                             "ScaleListDictionary",
                                             "MLeaderStyleDictionary",
                                             "LayerZero"};
    // The position in the list is cast to the enumerator, so the names must stand in the order of
    // the enumeration. This check catches a missing or extra name but not two that are swapped.
    static_assert(std::size(filedNames) == static_cast<std::size_t>(Filed::kCount));
    for (std::size_t at = 0; at < std::size(filedNames); ++at) {
        // Index 2, for example, gives the row HeaderLayerTable and the enumerator of value 2.
        const auto which = static_cast<Filed>(at);
        both(std::string("Header") + filedNames[at], [which](Drawing& drawing, bool entity) {
            // The present id is read before it is replaced, because wrongFor chooses by what that
            // id names. Only the id in the header changes; the object it named stays where it was.
            KoDbHeader& header = drawing.imp().header();
            header.setFiledObject(which, drawing.wrongFor(header.filedObject(which), entity));
        });
    }
    // The header variables that hold ids (the current layer, styles, scale ...).
    struct Variable
    {
        // The macro below fills these members by position, so their order has to match its braces.
        HeaderKey key;
        const char* name;
        // Decided by comparing the spelling of the type in the list with Id, so a type written in
        // another way is left out.
        bool isId;
    };
    // Both lists are expanded into one array, the dimension variables first. A variable added to
    // either list with the type Id gets its two rows without a change here.
    static const Variable variables[] = {
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) \
    {HeaderKey::key, #getter, std::string_view(#type) == "Id"},
#include <kodb/database/header/dimension_variables.inc>
#include <kodb/database/header/header_variables.inc>
#undef KODB_HEADER_VARIABLE
    };
    for (const Variable& variable : variables) {
        // Variables of other types hold no id that could be pointed elsewhere.
        if (!variable.isId)
            continue;
        const HeaderKey key = variable.key;
        both(std::string("Variable_") + variable.name, [key](Drawing& drawing, bool entity) {
            // The replacement depends on what the variable names now: a current layer is no
            // dictionary, so the first form stores the named-objects dictionary and the AsLine
            // form stores the line.
            KoDbHeader& header = drawing.imp().header();
            header.storeValue(key, kodb::HeaderValue::ofId(drawing.wrongFor(header.value(key).id, entity)));
        });
    }
    // The entries of the named-objects dictionary.
    for (const char16_t* key : {u"TARN_GROUP", u"TARN_LAYOUT", u"TARN_MLINESTYLE", u"TARN_PLOTSETTINGS",
                                u"TARN_PLOTSTYLENAME", u"TARN_MATERIAL", u"TARN_VISUALSTYLE", u"TARN_SCALELIST",
                                u"TARN_TABLESTYLE", u"TARN_MLEADERSTYLE", u"TARN_COLOR"}) {
        // A copy that each row keeps for itself. The keys are plain ASCII, so narrowing them
        // character by character for the row name is exact, and their underscore is allowed in a
        // test name.
        const std::u16string text(key);
        both("Named_" + std::string(text.begin(), text.end()), [text](Drawing& drawing, bool entity) {
            KoDbObjectPointer<KoDbDictionary> named(drawing.imp().namedObjectsDictionaryId(), KoDb::kForWrite);
            // ASSERT returns from this function only. The failure is recorded, and the test still
            // runs the work on the drawing as it stands.
            ASSERT_EQ(named.status(), Tarn::eOk);
            // The status of the lookup is ignored, so a missing key leaves the default id, and
            // wrongFor chooses for that. The next group differs here: it requires the key to be
            // there.
            KoDbObjectId entry;
            (void)named->getAt(text.c_str(), entry);
            auto* imp = static_cast<KoDbImpDictionary*>(named->imp());
            // The entry is replaced through the implementation object; the dictionary that it
            // named is not touched.
            ASSERT_EQ(imp->setEntryId(text.c_str(), drawing.wrongFor(entry, entity)), Tarn::eOk);
        });
    }
    // The first entry of each of those dictionaries, and one entry more, of another class.
    for (const char16_t* key : {u"TARN_GROUP", u"TARN_LAYOUT", u"TARN_MLINESTYLE", u"TARN_PLOTSETTINGS",
                                u"TARN_PLOTSTYLENAME", u"TARN_MATERIAL", u"TARN_VISUALSTYLE", u"TARN_SCALELIST",
                                u"TARN_TABLESTYLE", u"TARN_MLEADERSTYLE", u"TARN_COLOR"}) {
        const std::u16string text(key);
        both("EntryOf_" + std::string(text.begin(), text.end()), [text](Drawing& drawing, bool entity) {
            KoDbObjectPointer<KoDbDictionary> named(drawing.imp().namedObjectsDictionaryId(), KoDb::kForRead);
            ASSERT_EQ(named.status(), Tarn::eOk);
            KoDbObjectId held;
            ASSERT_EQ(named->getAt(text.c_str(), held), Tarn::eOk);
            // Only the id was needed from the named-objects dictionary, so it is let go before the
            // dictionary held under the key is opened for write.
            ASSERT_EQ(named.close(), Tarn::eOk);
            KoDbObjectPointer<KoDbDictionary> dictionary(held, KoDb::kForWrite);
            ASSERT_EQ(dictionary.status(), Tarn::eOk);
            auto* imp = static_cast<KoDbImpDictionary*>(dictionary->imp());
            std::unique_ptr<KoDbDictionaryIterator> first(dictionary->newIterator());
            // An empty dictionary has no first entry to replace and gets only the added one below.
            if (first && !first->done()) {
                // Key and id are copied out first, because the iterator is destroyed before the
                // dictionary it walks is changed.
                const std::u16string firstKey = first->name();
                const KoDbObjectId firstId = first->objectId();
                first.reset();
                ASSERT_EQ(imp->setEntryId(firstKey.c_str(), drawing.wrongFor(firstId, entity)), Tarn::eOk);
            }
            // Ends the iterator of an empty dictionary, which the branch above did not reach;
            // after that branch it is already null and this does nothing.
            first.reset();
            // Adds an entry under a key of its own. No sound id is being replaced, so wrongFor
            // gets a default one; the AsLine form then stores the line.
            ASSERT_EQ(imp->setEntryId(u"Damaged", drawing.wrongFor(KoDbObjectId(), entity)), Tarn::eOk);
        });
    }
    // A record of each symbol table that is no record.
    for (const Filed table : {Filed::kBlockTable, Filed::kLayerTable, Filed::kTextStyleTable, Filed::kLinetypeTable,
                              Filed::kViewTable, Filed::kUcsTable, Filed::kViewportTable, Filed::kRegAppTable,
                              Filed::kDimStyleTable, Filed::kViewportEntityTable}) {
        // The enumerator serves as index into the names above, so the rows of a table share its
        // name: RecordOfLayerTable beside HeaderLayerTable.
        both(std::string("RecordOf") + filedNames[static_cast<std::size_t>(table)],
             [table](Drawing& drawing, bool entity) {
                 // Opened through the common base class, so one function serves every table in the
                 // list.
                 KoDbObjectPointer<KoDbSymbolTable> opened(drawing.imp().header().filedObject(table), KoDb::kForWrite);
                 ASSERT_EQ(opened.status(), Tarn::eOk);
                 auto* imp = static_cast<KoDbImpSymbolTable*>(opened->imp());
                 // Works on a copy of the list and puts it back whole. The sound records keep
                 // their places and the wrong id comes last, so a table of three records ends with
                 // four.
                 std::vector<KoDbObjectId> records = imp->records();
                 records.push_back(drawing.wrongFor(KoDbObjectId(), entity));
                 imp->resetRecords(std::move(records));
             });
    }
    // What a tiled viewport and a layer index own by id: the viewport's sun (parked in a round-trip section for
    // the older versions, and taken back when they are read) and the index's buffer of a layer.
    both("SunOfActiveViewport", [](Drawing& drawing, bool entity) {
        // Reading is enough for the table, which only looks up the active viewport; the record is
        // what gets opened for write.
        KoDbObjectPointer<KoDbViewportTable> table(drawing.database->viewportTableId(), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        KoDbObjectId activeId;
        ASSERT_EQ(table->getAt(kodbActiveViewportName, activeId), Tarn::eOk);
        KoDbObjectPointer<KoDbViewportTableRecord> active(activeId, KoDb::kForWrite);
        ASSERT_EQ(active.status(), Tarn::eOk);
        // Written straight into the view data of the implementation record, where no sound sun is
        // looked up first; hence the default id given to wrongFor.
        static_cast<KoDbImpViewportTableRecord*>(active->recordImp())->view.sun =
            drawing.wrongFor(KoDbObjectId(), entity);
    });
    both("BufferOfLayerIndex", [](Drawing& drawing, bool entity) {
        KoDbObjectPointer<KoDbBlockTableRecord> space(drawing.modelSpace, KoDb::kForWrite);
        ASSERT_EQ(space.status(), Tarn::eOk);
        auto* index = new KoDbLayerIndex;
        // Adding gives the index its id. It is then opened again through that id and not changed
        // through the pointer made here.
        ASSERT_EQ(KoDbIndexFilterManager::addIndex(space.object(), index), Tarn::eOk);
        KoDbObjectPointer<KoDbLayerIndex> opened(index->objectId(), KoDb::kForWrite);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        // The list holds a single buffer, the wrong id, and replaces whatever list the index had.
        KoArray<KoDbObjectId> buffers;
        buffers.append(drawing.wrongFor(KoDbObjectId(), entity));
        ASSERT_EQ(opened->setIdBufs(buffers), Tarn::eOk);
    });
    return rows;
}

// Beside reading, saving and audit, every operation on whole drawings.
const std::vector<Work>& works()
{
    // Built once, on the first call, and shared by all tests. Each function runs again for every
    // damage, so none may keep state between runs.
    static const std::vector<Work> all = [] {
        std::vector<Work> list = readSaveAndAudit();
        list.insert(
            list.end(),
            {
                {"purge",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     // The mask has the low sixteen bits set except those of kVisualStyles. Visual
                     // styles are left to the next call, which takes only the unused anonymous
                     // ones.
                     const Tarn::ErrorStatus status = DbPurgeHelper::purgeDatabase(
                         drawing.database.get(), 2, 0xFFFFu & ~DbPurgeHelper::kVisualStyles);
                     (void)DbPurgeHelper::purgeUnUsedAnonymousVisualStyles(drawing.database.get());
                     // The first purge may already have removed this layer and this block, so the
                     // explicit list can name objects that are gone. Its status is therefore
                     // dropped.
                     KoArray<KoDbObjectId> ids;
                     ids.append(drawing.walls);
                     ids.append(drawing.door);
                     (void)drawing.database->purge(ids);
                     return status;
                 }},
                {"wblock",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     Tarn::ErrorStatus first = Tarn::eOk;
                     // Form 0 writes out the whole drawing, form 1 the block Door, and form 2 a
                     // list of ids with the origin as base point. Only the status of form 0 is
                     // answered.
                     for (int form = 0; form < 3; ++form) {
                         // Starts as null in each round, so a call that makes no database leaves
                         // nothing to delete.
                         KoDbDatabase* output = nullptr;
                         KoArray<KoDbObjectId> ids;
                         ids.append(drawing.door);
                         const Tarn::ErrorStatus status = form == 0 ? drawing.database->wblock(output)
                                                          : form == 1
                                                              ? drawing.database->wblock(output, drawing.door)
                                                              : drawing.database->wblock(output, ids, {0, 0, 0});
                         if (form == 0)
                             first = status;
                         // The drawing owns its own database, so deleting it here would free it
                         // twice should a call hand it back.
                         if (output != drawing.database.get())
                             delete output;
                     }
                     return first;
                 }},
                {"insert from it",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     // A sound receiver for the damaged drawing. The three calls cover the three
                     // forms: the whole drawing as a block, its block Door under the same name,
                     // and the whole drawing under an identity transformation.
                     KoDbDatabase destination(true, true);
                     KoDbObjectId block;
                     const Tarn::ErrorStatus status = destination.insert(block, u"Copy", drawing.database.get(), true);
                     (void)destination.insert(block, u"Door", u"Door", drawing.database.get(), true);
                     (void)destination.insert(KoGeMatrix3d::kIdentity, drawing.database.get(), true);
                     return status;
                 }},
                {"insert into it",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     // The reverse case, with a sound source and the damaged drawing as receiver.
                     // The second name, Door, is one the drawing already has, so that call also
                     // meets an existing block.
                     KoDbDatabase source(true, true);
                     KoDbObjectId block;
                     const Tarn::ErrorStatus status = drawing.database->insert(block, u"Copy", &source, true);
                     (void)drawing.database->insert(block, u"Door", &source, true);
                     (void)drawing.database->insert(KoGeMatrix3d::kIdentity, &source, true);
                     return status;
                 }},
                {"deep clone",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     KoArray<KoDbObjectId> ids;
                     ids.append(drawing.line);
                     KoDbIdMapping map;
                     // Clones the line into the model space that already owns it. This status is
                     // the one answered.
                     const Tarn::ErrorStatus status = drawing.database->deepCloneObjects(ids, drawing.modelSpace, map);
                     KoDbDatabase other(true, true);
                     // The copy into the other database gets a map of its own, so the pairs of the
                     // first clone do not mix with it.
                     KoDbIdMapping wblockMap;
                     (void)drawing.database->wblockCloneObjects(ids, KoDbImpDatabase::of(&other)->modelSpaceId(),
                                                                wblockMap, KoDb::kDupReplace);
                     return status;
                 }},
                {"long transaction",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     auto* transaction = new KoDbLongTransaction;
                     KoDbObjectId id;
                     // On success the database holds the transaction, which is then only closed at
                     // the end; on failure it still belongs to this code and must be deleted.
                     if (const Tarn::ErrorStatus added = drawing.database->addKoDbObject(id, transaction);
                         added != Tarn::eOk) {
                         delete transaction;
                         return added;
                     }
                     // This status is the answer. The steps after it run whatever it is, and their
                     // results only choose the path.
                     const Tarn::ErrorStatus status = transaction->setBlocks(0, drawing.door, drawing.modelSpace);
                     KoDbBlockTableRecord* block = nullptr;
                     KoArray<KoDbObjectId> ids;
                     // If the block cannot be opened, ids stays empty and the clone below is
                     // called with an empty list.
                     if (kodbOpenKoDbObject(block, drawing.door, KoDb::kForRead) == Tarn::eOk) {
                         KoDbBlockTableRecordIterator* iterator = nullptr;
                         if (block->newIterator(iterator) == Tarn::eOk && iterator) {
                             for (; !iterator->done(); iterator->step()) {
                                 KoDbObjectId entity;
                                 if (iterator->getEntityId(entity) == Tarn::eOk)
                                     ids.append(entity);
                             }
                             // The iterator was handed over by newIterator, so it is deleted here,
                             // before the block it walks is closed.
                             delete iterator;
                         }
                         (void)block->close();
                     }
                     // Allocated on the heap because the transaction takes it over once
                     // setActiveIdMap succeeds.
                     auto* map = new KoDbIdMapping;
                     if (drawing.database->deepCloneObjects(ids, drawing.modelSpace, *map) == Tarn::eOk &&
                         transaction->setActiveIdMap(map) == Tarn::eOk) {
                         (void)transaction->createWorkSet(ids, KoArray<KoDbObjectId>());
                         (void)transaction->syncWorkSet();
                         char16_t* name = nullptr;
                         // The name arrives as an array that the caller has to free.
                         if (transaction->getLongTransactionName(name) == Tarn::eOk)
                             delete[] name;
                         (void)transaction->lockBlockReference(true, drawing.door);
                     } else {
                         // Reached if the clone failed or the transaction refused the map. In both
                         // cases nobody else has taken it, so it is freed here.
                         delete map;
                     }
                     (void)transaction->close();
                     return status;
                 }},
            });
        return list;
    }();
    return all;
}

class DamagedIds : public ::testing::TestWithParam<Damage>
{
protected:
    // gtest makes a new fixture for each test, so each damage has a host of its own that is in
    // place before the first drawing is built.
    kodb::test::ReportHost host;
};

TEST_P(DamagedIds, EveryOperationAnswersAStatus)
{
    for (const Work& work : works()) {
        // Adds the name of the work to every failure in this round, including those from the
        // building and the damaging of the drawing.
        SCOPED_TRACE(work.name);
        // A new plain drawing for each work, so what one operation changes or repairs is not met
        // by the next.
        Drawing drawing;
        GetParam().apply(drawing);
        kodb::test::TempFolder folder;
        // The try stands inside the loop, so a fatal error in one work is reported and the
        // remaining works still run.
        try {
            const Tarn::ErrorStatus status = work.run(drawing, folder);
            // With a damage in place the status may be anything, as long as one is answered. The
            // undamaged row shows that a work does not fail for reasons of its own.
            if (GetParam().name == "Nothing") {
                EXPECT_EQ(status, Tarn::eOk);
            }
        } catch (const kodb::test::FatalError& fatal) {
            ADD_FAILURE() << "fatal error: " << std::string(fatal.message().begin(), fatal.message().end());
        }
    }
}

// The row name becomes the end of the test name, as in
// Ids/DamagedIds.EveryOperationAnswersAStatus/HeaderLayerTable. gtest therefore requires it to be
// unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Ids, DamagedIds, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

} // namespace
