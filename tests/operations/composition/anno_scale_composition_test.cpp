// Annotative entities through a save in per-scale form and a read back into annotative form.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/fields/objects/field.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/xdata.h"
#include "objects/scales/scale_imp.h"
#include "operations/composition/anno_scale_composition.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The collection that the tests look scales up in and count them in. An entity may have contexts
// of other collections, so a count taken with this name is a count of annotation scales alone.
constexpr const char16_t* kScales = u"KODB_ANNOTATIONSCALES";

// Hands the caller a scale object of its own. The context is held by a smart pointer first and
// released only to pass through the cast, so one owner follows the other without a gap. Callers
// write `*scaleNamed(...)` inside the call that uses it, which keeps the temporary alive until
// that call returns. They dereference without a check, so the name has to be one that the
// collection holds, such as 1:1 or 1:2.
std::unique_ptr<KoDbAnnotationScale> scaleNamed(KoDbDatabase& database, const char16_t* name)
{
    std::unique_ptr<KoDbObjectContext> context(
        database.objectContextManager()->contextCollection(kScales)->getContext(name));
    return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
}

// Returns the names in the order of the table's iterator. Callers mostly search the list, but the
// test of a plain save compares two whole lists, and there the order counts as well.
std::vector<std::u16string> layerNames(KoDbDatabase& database)
{
    std::vector<std::u16string> names;
    KoDbLayerTable* table = nullptr;
    EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbLayerTableIterator* iterator = nullptr;
    EXPECT_EQ(table->newIterator(iterator), Tarn::eOk);
    for (; !iterator->done(); iterator->step()) {
        KoDbLayerTableRecord* record = nullptr;
        // A record that does not open is left out. The step is in the loop header, so the
        // `continue` still moves on to the next record.
        if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
            continue;
        const char16_t* name = nullptr;
        (void)record->getName(name);
        // The name is copied into a string here because the pointer comes from the record, which
        // is closed on the next line.
        names.emplace_back(name);
        (void)record->close();
    }
    // The iterator was handed over by `newIterator`, so it is deleted here, and before the table
    // that it walks is closed.
    delete iterator;
    (void)table->close();
    return names;
}

// Opens the entity, then the layer its id leads to, and returns a copy of the name that outlives
// both pointers. An id belongs to one drawing, so the answer is about the drawing that the id came
// from. A layer that gives no name yields an empty string.
std::u16string layerOf(KoDbObjectId entityId)
{
    KoDbObjectPointer<KoDbEntity> entity(entityId, KoDb::kForRead);
    KoDbObjectPointer<KoDbLayerTableRecord> layer(entity->layerId(), KoDb::kForRead);
    const char16_t* name = nullptr;
    (void)layer->getName(name);
    return name ? name : u"";
}

// Asks only whether the key is there and does not look at the entry behind it. It is meant for a
// drawing read through `readDecomposed`, where no recomposition has acted on what the file holds.
bool hasRecomposeRecord(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
    return named->has(u"KODB_RECOMPOSE_DATA");
}

// The status of the query is dropped, so a drawing without layer states simply gives an empty list
// as long as nothing was put into the array.
std::vector<std::u16string> stateNames(KoDbDatabase& database)
{
    KoArray<KoString> names;
    (void)kodbLayerStateManager(&database)->getLayerStateNames(names);
    std::vector<std::u16string> result;
    for (int k = 0; k < names.length(); ++k)
        result.emplace_back(names[k].kwszPtr());
    return result;
}

// The common ground of the save and read tests: a drawing in memory, a folder for its files and
// the preference that makes a save write scales apart. The helpers divide the work: `addReference`
// has to run before `makeAnnotative`, which uses the block it leaves in `blockId`, and
// `readDecomposed` shows what a file holds where a plain `readZsfFile` shows what recomposition
// makes of it.
class AnnoScaleComposition : public ::testing::Test
{
protected:
    AnnoScaleComposition()
    {
        // The folder is named after the seed of the run and not after the test. Tests of one run
        // therefore use the same path one after another: the destructor deletes it with its files,
        // and the next constructor makes it again.
        folder = std::filesystem::temp_directory_path() /
                 ("kodb-anno-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(folder);
        // The preference belongs to the host and not to a drawing, so it reaches every save made
        // while it is set. Tests about saves without kept representations set it back to 0 in
        // their first line.
        getPrefsVariable()->keepAnnotationRepresentations = 1;
    }
    ~AnnoScaleComposition() override
    {
        // This body runs before the members are destroyed, so `database` and `host` still exist
        // here. The preference is set to 0, not to the value it had before, which also covers the
        // tests that changed it themselves.
        getPrefsVariable()->keepAnnotationRepresentations = 0;
        std::filesystem::remove_all(folder);
    }
    std::u16string file(const char* name) const { return kodb::test::widen((folder / name).string()); }

    // A block "MARK" with one line, and a reference to it in model space.
    KoDbObjectId addReference()
    {
        // The table is opened for write because a record is added to it. It stays open until the
        // record has its line and is closed.
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        EXPECT_EQ(record->setName(u"MARK"), Tarn::eOk);
        // The call also fills the fixture's `blockId`. `makeAnnotative` and the test of a block
        // that cannot be shown depend on it, and it is null until this point.
        EXPECT_EQ(table->add(blockId, record), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        EXPECT_EQ(record->appendKoDbEntity(line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        // The reference can be made only now, since it needs the id that the block table gave the
        // record. Both objects made with `new` stay open after they are appended, which is why
        // each one is closed explicitly while the space closes with its pointer.
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        auto* reference = new KoDbBlockReference(KoGePoint3d(10, 0, 0), blockId);
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, reference), Tarn::eOk);
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return id;
    }

    // Makes the block annotative and gives the reference the scales named.
    void makeAnnotative(KoDbObjectId id, std::vector<const char16_t*> scales)
    {
        {
            // The mark is set on the block, and the reference to it then answers as annotative
            // without being marked itself, as the check below shows. The inner scope closes the
            // block before the reference is opened. A failed ASSERT in this helper leaves the
            // helper only; the test that called it goes on.
            KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
            ASSERT_EQ(KoDbAnnotativeObjectPE::of(block)->setAnnotative(block, true), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        ASSERT_TRUE(KoDbAnnotativeObjectPE::of(entity)->annotative(entity));
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity);
        for (const char16_t* name : scales)
            ASSERT_EQ(contexts->addContext(entity, *scaleNamed(database, name)), Tarn::eOk);
        // The count has to equal the number of names given, which also shows that an annotative
        // block brings its reference no scale of its own. MText and dimensions differ here: for
        // them `setAnnotative` already supplies one scale, and tests that want two add just one
        // more.
        ASSERT_EQ(contexts->numContexts(entity, kScales), static_cast<int>(scales.size()));
    }

    // Reads a file as a release without annotation scaling sees it: nothing is recomposed.
    void readDecomposed(const std::u16string& name, KoDbDatabase& read)
    {
        // With the reactor out of the manager, the read leaves layers, marks and anonymous blocks
        // just as the file has them. The status is kept and checked only after the reactor is
        // registered again: a check straight after the read would return on failure and leave
        // later tests without the reactor.
        ASSERT_EQ(kodbCompositionManager()->unregisterReactor(kodb::annoScaleCompositionReactor()), Tarn::eOk);
        const Tarn::ErrorStatus status = read.readZsfFile(name.c_str());
        ASSERT_EQ(kodbCompositionManager()->registerReactor(kodb::annoScaleCompositionReactor()), Tarn::eOk);
        ASSERT_EQ(status, Tarn::eOk);
    }

    // Saves as a release without annotation scaling would: as the drawing stands.
    void saveAsOlderRelease(KoDbDatabase& old, const std::u16string& name)
    {
        // The reactor is absent for the save only, so entities on decomposition layers go to the
        // file as plain entities and nothing is split or merged on the way. As in
        // `readDecomposed`, the status is checked last so that the reactor is back in any case.
        ASSERT_EQ(kodbCompositionManager()->unregisterReactor(kodb::annoScaleCompositionReactor()), Tarn::eOk);
        const Tarn::ErrorStatus status = old.saveAs(name.c_str(), true, KoDb::kZsf2004);
        ASSERT_EQ(kodbCompositionManager()->registerReactor(kodb::annoScaleCompositionReactor()), Tarn::eOk);
        ASSERT_EQ(status, Tarn::eOk);
    }

    // Members are built in this order and destroyed in reverse, so the host is there before the
    // drawing is made and is still there when the drawing goes.
    kodb::test::TestHost host;
    // This drawing is ready for use at once, with its spaces and tables. Drawings that are to be
    // filled by a read are made with `false` as the first argument instead.
    KoDbDatabase database{true, true};
    KoDbObjectId blockId;
    std::filesystem::path folder;
};

TEST(DecompositionLayerNames, FactorsLoseTrailingZerosAndThePoint)
{
    // The factor is printed with four decimals and then cut: 50.0 gives "50.0000", which becomes
    // "50" and must not lose the zero before the point; 0.5 gives "0.5000", then "0.5"; 1.0 loses
    // the point too. One third is printed as "0.3333" and has no zero to lose.
    for (const auto& [factor, text] : {std::pair{50.0, u"50"}, std::pair{0.5, u"0.5"}, std::pair{1.0, u"1"},
                                       std::pair{0.125, u"0.125"}, std::pair{1.0 / 3.0, u"0.3333"}}) {
        KoString formatted;
        formatted.format(u"Text @ %.4f", factor);
        EXPECT_EQ(kodb::anno::withoutTrailingZeros(formatted), std::u16string(u"Text @ ") + text);
    }
}

// A fit value that an older format kept aside as an override of a dimension's scale comes back on recomposition,
// and the dimension's graphics do not count as changed by it.
TEST_F(AnnoScaleComposition, ADimensionTakesBackTheFitValuesKeptAside)
{
    ASSERT_TRUE(kodb::registerApplication(&database, u"Tarn"));
    KoDbDatabase* working = host.workingDatabase();
    // The test makes its own drawing the working one and puts the former one back at the end. The
    // fixture destroys `database` before `host`, so the host must not be left with a pointer to
    // it.
    host.setWorkingDatabase(&database);
    // The dimension stays open from here to its `close` near the end, and only the space is closed
    // after the append. That lets the test change the scale's data and call the reactor on the
    // same object without opening it again.
    auto* dimension = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0));
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(space->appendKoDbEntity(dimension), Tarn::eOk);
    }
    auto* imp = static_cast<KoDbImpDimension*>(dimension->imp());
    ASSERT_FALSE(imp->everyScale().empty());
    // This is a reference to the dimension's own data for its first scale, not a copy. The
    // reactor's change to that data is thus visible through `data` after the call.
    KoDbDimensionObjectContextData& data = *imp->everyScale().front();
    // The value takes three steps: 3 is set and kept aside, 1 overwrites it as a read of the older
    // file would, and recomposition has to bring 3 back. If the kept value were lost, the check
    // below would find 1.
    ASSERT_EQ(data.setDimatfit(3), Tarn::eOk);
    ASSERT_TRUE(kodb::keepFitOverridesForOlderRelease(*dimension));
    ASSERT_EQ(data.setDimatfit(1), Tarn::eOk); // as the older file gives it back
    // Clears the flag that the steps above may have left, so that a set flag after the next call
    // can come only from the recomposition.
    kodbClearGraphicsModified(dimension);
    KoDbRecompositionSet set;
    // The reactor is called directly, with no save or read and no composition manager in between,
    // so the result is that of this one step.
    EXPECT_EQ(kodb::annoScaleCompositionReactor()->recomposeObject(&database, dimension, set), Tarn::eOk);
    EXPECT_EQ(data.dimatfit(), 3);
    EXPECT_FALSE(dimension->isModifiedGraphics());
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    host.setWorkingDatabase(working);
}

// The blocks that a dimension's scales name, by handle: the dimension's own first, then each scale's.
std::vector<std::uint64_t> dimensionBlocks(KoDbDatabase& database, std::uint64_t handle)
{
    // The dimension is found by handle because object ids hold for one drawing only, while the
    // handle is the same in memory and in the file read back. The same function can thus describe
    // both, and the two lists can be compared.
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk);
    KoDbObjectPointer<KoDbAlignedDimension> dimension(id, KoDb::kForRead);
    EXPECT_EQ(dimension.status(), Tarn::eOk);
    // A function that returns a value cannot use ASSERT, so it leaves by hand before the pointer
    // is used. The empty list then differs from the expected one, which holds three handles.
    if (dimension.status() != Tarn::eOk)
        return {};
    std::vector<std::uint64_t> blocks{dimension->dimBlockId().handle().value()};
    for (KoDbDimensionObjectContextData* data : static_cast<KoDbImpDimension*>(dimension->imp())->everyScale())
        blocks.push_back(data->blockIndex().handle().value());
    return blocks;
}

// Without kept representations a save makes the current scale the default. That changes the graphics of no scale:
// a dimension whose scales name blocks that they do not own (as a copy's, or as a file may give them) is written
// with those blocks, as the drawing holds them, and is not laid out anew into blocks of the file's own.
TEST_F(AnnoScaleComposition, ASaveWritesTheBlocksThatTheScalesOfADimensionName)
{
    // Undoes what the fixture's constructor set. With 0 the save takes the other path, in which
    // the scales are not split into layers and copies.
    getPrefsVariable()->keepAnnotationRepresentations = 0;
    KoDbDatabase* working = host.workingDatabase();
    host.setWorkingDatabase(&database);
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        auto* made = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0));
        ASSERT_EQ(space->appendKoDbEntity(id, made), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(entity)->setAnnotative(entity, true), Tarn::eOk);
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity);
        ASSERT_EQ(contexts->addContext(entity, *scaleNamed(database, u"1:2")), Tarn::eOk);
        // Only one scale was added, yet there are two: `setAnnotative` gave the dimension its
        // first. With the dimension's own block this makes the three entries expected below.
        ASSERT_EQ(contexts->numContexts(entity, kScales), 2);
    }
    {
        KoDbObjectPointer<KoDbAlignedDimension> dimension(id, KoDb::kForWrite);
        // Tells each scale's data that its block is not its own. This is the state under test: a
        // save that took such blocks for missing or stale would lay the dimension out into new
        // ones, and the handles would change.
        for (KoDbDimensionObjectContextData* data : static_cast<KoDbImpDimension*>(dimension->imp())->everyScale())
            ASSERT_EQ(data->setOwnDimBlock(false), Tarn::eOk);
    }
    const std::vector<std::uint64_t> before = dimensionBlocks(database, id.handle().value());
    ASSERT_EQ(before.size(), 3u);
    // A zero handle means that no block is named. Two lists of zeros would compare equal and say
    // nothing about what the save did.
    for (const std::uint64_t block : before)
        ASSERT_NE(block, 0u);

    const std::u16string name = file("dimension-scales.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    // The drawing in memory is checked before the file, so a failure tells whether the save
    // already changed the dimension or only the written form is different.
    EXPECT_EQ(dimensionBlocks(database, id.handle().value()), before) << "in memory";
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(dimensionBlocks(read, id.handle().value()), before) << "in the file";
    host.setWorkingDatabase(working);
}

// The handles of the entities of the block that a dimension shows.
std::vector<std::uint64_t> dimensionBlockEntities(KoDbDatabase& database, std::uint64_t handle)
{
    // Collects the handles of the entities and not that of the block. A block that is emptied and
    // drawn again could keep its own handle, but its new entities would have new ones, and the
    // comparison would notice.
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk);
    KoDbObjectPointer<KoDbAlignedDimension> dimension(id, KoDb::kForRead);
    EXPECT_EQ(dimension.status(), Tarn::eOk);
    std::vector<std::uint64_t> handles;
    if (dimension.status() == Tarn::eOk)
        for (const KoDbObjectId entity : kodb::test::entityIds(dimension->dimBlockId()))
            handles.push_back(entity.handle().value());
    return handles;
}

// An older format keeps a scale's fit value above 1 aside, which changes nothing that the dimension's block shows:
// the save writes the block as the drawing holds it, and the file gives back the same entities and the value.
TEST_F(AnnoScaleComposition, AFitValueKeptAsideForAnOlderFormatKeepsTheDimensionBlock)
{
    getPrefsVariable()->keepAnnotationRepresentations = 0;
    ASSERT_TRUE(kodb::registerApplication(&database, u"Tarn"));
    KoDbDatabase* working = host.workingDatabase();
    host.setWorkingDatabase(&database);
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        auto* made = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0));
        ASSERT_EQ(space->appendKoDbEntity(id, made), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    {
        // No further scale is added after `setAnnotative`, so the dimension has exactly one, and
        // the list of fit values is {3} from here on.
        KoDbObjectPointer<KoDbAlignedDimension> dimension(id, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(dimension)->setAnnotative(dimension, true), Tarn::eOk);
        for (KoDbDimensionObjectContextData* data : static_cast<KoDbImpDimension*>(dimension->imp())->everyScale())
            ASSERT_EQ(data->setDimatfit(3), Tarn::eOk);
    }
    // Takes a drawing and a handle so that it can read the values in memory as well as from the
    // file. If the dimension does not open, the list stays empty and does not match {3}.
    const auto fitValues = [](KoDbDatabase& drawing, KoDbHandle handle) {
        std::vector<std::int32_t> values;
        KoDbObjectId found;
        EXPECT_EQ(drawing.getKoDbObjectId(found, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbAlignedDimension> dimension(found, KoDb::kForRead);
        EXPECT_EQ(dimension.status(), Tarn::eOk);
        if (dimension.status() == Tarn::eOk)
            for (KoDbDimensionObjectContextData* data : static_cast<KoDbImpDimension*>(dimension->imp())->everyScale())
                values.push_back(data->dimatfit());
        return values;
    };
    const std::vector<std::uint64_t> before = dimensionBlockEntities(database, id.handle().value());
    // An empty block would pass every later comparison, so it is ruled out first.
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(fitValues(database, id.handle()), std::vector<std::int32_t>{3});
    // The same drawing is saved three times under one file name. The check in memory therefore
    // also covers the earlier turns: a save that altered the drawing would show at once or in the
    // next turn. The trace adds the format to a failure message.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        const std::u16string name = file("fit-aside.zsf");
        ASSERT_EQ(database.saveAs(name.c_str(), true, version), Tarn::eOk);
        EXPECT_EQ(dimensionBlockEntities(database, id.handle().value()), before) << "in memory";
        // Read with the reactor registered, so that what the save kept aside can be put back as
        // the fit value. The block and the value are checked separately because either could
        // survive without the other.
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(dimensionBlockEntities(read, id.handle().value()), before) << "in the file";
        EXPECT_EQ(fitValues(read, id.handle()), std::vector<std::int32_t>{3});
    }
    host.setWorkingDatabase(working);
}

TEST(AnnoScaleCompositionReactor, ItIsARuntimeClassThatMakesNewReactors)
{
    // This test does not use the fixture, so it brings a host of its own.
    kodb::test::TestHost host;
    KoRxClass* reactorClass = KoDbAnnoScaleCompositionReactor::desc();
    ASSERT_NE(reactorClass, nullptr);
    EXPECT_TRUE(reactorClass->isDerivedFrom(KoDbCompositionReactor::desc()));
    // `create` makes an object through the class description alone, and the caller owns it. The
    // registered reactor is a different object that the library keeps, so it is compared here but
    // never deleted.
    std::unique_ptr<KoRxObject> made(reactorClass->create());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made.get(), kodb::annoScaleCompositionReactor()) << "a new reactor, not the registered one";
    EXPECT_EQ(made->isA(), reactorClass);
}

// What a class rewrites for older releases is learnt again by each decomposition: the class dictionary changes
// between saves, as modules load, connect the classes that waited for their parent and unload (another class may
// then be made where a removed one was).
TEST(AnnoScaleCompositionReactor, EachDecompositionLearnsTheOlderFormsOfClassesAgain)
{
    kodb::test::TestHost host;
    auto* reactor = static_cast<KoDbAnnoScaleCompositionReactor*>(kodb::annoScaleCompositionReactor());
    // The parent is named but not yet made, so the class is in the dictionary without a link to
    // any known text class.
    KoRxClass* waiting = newKoRxClass(u"TestWaitingText", u"TestLaterText");
    ASSERT_NE(waiting, nullptr);
    // Asked before the hierarchy is complete on purpose: the answer "none" is now one that the
    // reactor may have remembered. The test has a point only if there is such an early answer for
    // the next decomposition to replace.
    EXPECT_EQ(reactor->imp()->olderForms.of(waiting), kodb::anno::OlderForm::kNone);
    ASSERT_NE(newKoRxClass(u"TestLaterText", u"KoDbMText"), nullptr);
    // Connects the waiting class to the parent made a line above. Its line of descent is now
    // TestWaitingText, TestLaterText, KoDbMText, so the right answer has changed from `kNone` to
    // `kMText`.
    korxBuildClassHierarchy();
    ASSERT_TRUE(waiting->isDerivedFrom(KoDbMText::desc()));
    {
        KoDbDatabase drawing;
        KoDbRecompositionSet set;
        KoArray<KoDbObjectId> pending;
        // An empty drawing is enough, since it is the start of a decomposition that discards what
        // was learnt. The end is called as well, so that the reactor, which outlives this test, is
        // not left in the middle of one.
        EXPECT_EQ(reactor->beginDecompose(&drawing, set, pending), Tarn::eOk);
        EXPECT_EQ(reactor->imp()->olderForms.of(waiting), kodb::anno::OlderForm::kMText);
        EXPECT_EQ(reactor->endDecompose(&drawing, set, pending), Tarn::eOk);
    }
    // The class dictionary outlives the test, so both classes are taken out again. `remove` hands
    // the class back and `delete` frees it; the derived class goes before its parent.
    delete korxSysClasses()->remove(u"TestWaitingText");
    delete korxSysClasses()->remove(u"TestLaterText");
}

// Two scales: the reference becomes, under its own handle, a reference to an anonymous block with one copy per
// scale, each on the layer of its scale; a read takes it all back.
TEST_F(AnnoScaleComposition, AReferenceWithTwoScalesIsWrittenPerScaleAndReadBackWhole)
{
    // The test looks at three things in turn: the drawing in memory after the save, the file as it
    // was written, and the file after recomposition. The handle of this reference is what links
    // the three.
    const KoDbObjectId referenceId = addReference();
    makeAnnotative(referenceId, {u"1:1", u"1:2"});
    // With every scale shown, no per-scale layer state would be written.
    ASSERT_EQ(database.setAnnoAllVisible(false), Tarn::eOk);
    const std::u16string name = file("two-scales.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_EQ(layerOf(referenceId), u"0") << "the drawing in memory is rolled back";

    {
        KoDbDatabase old(false, true);
        readDecomposed(name, old);
        const std::vector<std::u16string> layers = layerNames(old);
        // A decomposition layer is named after the source layer and the factor of the scale. The
        // reference is on layer 0, so 1:1 gives "0 @ 1" and 1:2 gives "0 @ 2".
        EXPECT_NE(std::find(layers.begin(), layers.end(), u"0 @ 1"), layers.end());
        EXPECT_NE(std::find(layers.begin(), layers.end(), u"0 @ 2"), layers.end());
        KoDbObjectId shownId;
        // The object at the old handle is still a block reference, but it now shows another block.
        // Keeping the handle is what lets recomposition give the reference back as the same
        // object.
        ASSERT_EQ(old.getKoDbObjectId(shownId, false, referenceId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockReference> shown(shownId, KoDb::kForRead);
        ASSERT_EQ(shown.status(), Tarn::eOk);
        // The mark tells a reference that stands for split scales from one that a user made.
        // Recomposition has to remove it again, which is checked after the second read.
        EXPECT_TRUE(kodbAnnotative(shown, kodb::anno::kDecomposition));
        const KoDbObjectId anonymous = shown->blockTableRecord();
        (void)shown.close();
        {
            KoDbObjectPointer<KoDbBlockTableRecord> block(anonymous, KoDb::kForRead);
            EXPECT_TRUE(block->isAnonymous());
        }
        // One copy for each scale, in the order in which the scales were added: 1:1 first, then
        // 1:2. The two layer checks rely on that order.
        const std::vector<KoDbObjectId> copies = kodb::test::entityIds(anonymous);
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(layerOf(copies[0]), u"0 @ 1");
        EXPECT_EQ(layerOf(copies[1]), u"0 @ 2");

        // The layer state of the current scale (1:1) shows the 1:1 copy and freezes the other.
        const std::vector<std::u16string> states = stateNames(old);
        // Only the beginning and the end of the state's name are compared. What stands between
        // them is left open, so the test does not depend on it.
        const auto perScale = std::find_if(states.begin(), states.end(), [](const std::u16string& state) {
            return state.starts_with(u"2008 Model_") && state.ends_with(u"_Scale 1");
        });
        ASSERT_NE(perScale, states.end());
        for (const auto& [layerName, frozen] : {std::pair{u"0 @ 1", false}, std::pair{u"0 @ 2", true}}) {
            // The record is a local one that is in no drawing. The stored properties are read into
            // it, so the layers of `old` are not changed by looking at the state.
            KoDbLayerTableRecord stored;
            // A drawing of colour-dependent plot styles has no plot style of the stored name.
            const Tarn::ErrorStatus status = kodb::anno::readStoredLayerProperties(kodbLayerStateManager(&old), &stored,
                                                                                   perScale->c_str(), layerName);
            ASSERT_TRUE(status == Tarn::eOk || status == Tarn::eBadPlotStyleName) << status;
            EXPECT_EQ(stored.isFrozen(), frozen) << std::string(layerName, layerName + 6);
        }
    }

    // The same file again, this time with the reactor registered, so the read also recomposes.
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(read.getKoDbObjectId(backId, false, referenceId.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbBlockReference> back(backId, KoDb::kForRead);
    ASSERT_EQ(back.status(), Tarn::eOk);
    EXPECT_FALSE(back->isErased());
    // The two checks are about different marks: the one for a decomposed reference must be gone,
    // while the reference must still be annotative.
    EXPECT_FALSE(kodbAnnotative(back, kodb::anno::kDecomposition));
    EXPECT_TRUE(KoDbAnnotativeObjectPE::of(back)->annotative(back));
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(back)->numContexts(back, kScales), 2);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(back->blockTableRecord(), KoDb::kForRead);
        const char16_t* blockName = nullptr;
        ASSERT_EQ(block->getName(blockName), Tarn::eOk);
        // The name shows that the reference points to its own block again and not to the anonymous
        // one that held the copies.
        EXPECT_EQ(std::u16string(blockName), u"MARK");
    }
    (void)back.close();
    EXPECT_EQ(layerOf(backId), u"0");
    for (const std::u16string& layer : layerNames(read))
        EXPECT_EQ(layer.find(u" @ "), std::u16string::npos) << "decomposition layers are gone";
    for (const std::u16string& state : stateNames(read))
        EXPECT_FALSE(state.starts_with(u"2008 Model_"));
}

// One scale: the reference keeps itself and only changes layer for the file.
TEST_F(AnnoScaleComposition, AReferenceWithOneScaleMovesToTheLayerOfItsScale)
{
    const KoDbObjectId referenceId = addReference();
    makeAnnotative(referenceId, {u"1:1"});
    const std::u16string name = file("one-scale.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    {
        KoDbDatabase old(false, true);
        readDecomposed(name, old);
        KoDbObjectId shownId;
        ASSERT_EQ(old.getKoDbObjectId(shownId, false, referenceId.handle()), Tarn::eOk);
        // With a single scale there is nothing to keep apart, so the test expects no more than the
        // change of layer: under the same handle, the reference is on "0 @ 1" in the file and on
        // "0" after a normal read.
        EXPECT_EQ(layerOf(shownId), u"0 @ 1");
    }
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(read.getKoDbObjectId(backId, false, referenceId.handle()), Tarn::eOk);
    EXPECT_EQ(layerOf(backId), u"0");
    KoDbObjectPointer<KoDbBlockReference> back(backId, KoDb::kForRead);
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(back)->numContexts(back, kScales), 1);
}

// A drawing that shows an annotative reference of another drawing gets, when written for an older release, the
// layers of that reference's scales, named after the reference.
TEST_F(AnnoScaleComposition, AResolvedReferenceGetsTheLayersOfItsAnnotativeEntities)
{
    // The drawing is given only the scale 1:2, so the name that the host drawing must contain is a
    // single one, ending in "@ 2".
    makeAnnotative(addReference(), {u"1:2"});
    const std::u16string part = file("part.zsf");
    ASSERT_EQ(database.saveAs(part.c_str()), Tarn::eOk);
    KoDbDatabase hostDrawing(true, true);
    KoDbObjectId block;
    // No name is passed for the reference. It goes by that of the file, "part", which is the
    // prefix in the layer name expected below.
    ASSERT_EQ(kodbAttachXref(&hostDrawing, part.c_str(), nullptr, block), Tarn::eOk);
    const std::u16string old = file("host-old.zsf");
    // The host drawing has no annotative entity of its own. Whatever scale layer turns up in the
    // file must therefore come from the attached drawing.
    ASSERT_EQ(hostDrawing.saveAs(old.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    KoDbDatabase read(false, true);
    readDecomposed(old, read);
    const std::vector<std::u16string> names = layerNames(read);
    EXPECT_NE(std::find(names.begin(), names.end(), u"part|0 @ 2"), names.end()) << names.size();
}

// A line that the older release drew on the layer of the scale 1:2 comes back on the source layer, in an annotative
// block of that scale at paper size; the layer it made current gives way to its source layer.
TEST_F(AnnoScaleComposition, WhatAnOlderReleaseDrewOnADecompositionLayerIsBlockedAtItsScale)
{
    // The test passes through three files: the first is written per scale, the second is the first
    // with additions made as an older release would make them, and the third is what a new save
    // makes of the recomposed second.
    makeAnnotative(addReference(), {u"1:1", u"1:2"});
    const std::u16string first = file("first.zsf");
    ASSERT_EQ(database.saveAs(first.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    const std::u16string second = file("second.zsf");
    KoDbObjectId dimension;
    {
        KoDbDatabase old(false, true);
        readDecomposed(first, old);
        KoDbLayerTable* table = nullptr;
        ASSERT_EQ(old.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId layer;
        ASSERT_EQ(table->getAt(u"0 @ 2", layer), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTableRecord> space(old.imp()->modelSpaceId(), KoDb::kForWrite);
        // The line is 4 units long in model space. On the layer of 1:2 that is 2 units on paper,
        // the length the line must have inside its annotative block.
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0));
        ASSERT_EQ(line->setLayer(layer), Tarn::eOk);
        KoDbObjectId lineId;
        ASSERT_EQ(space->appendKoDbEntity(lineId, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
        // A dimension that measures the line loses its association when the line moves into a block.
        auto* measure = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 1, 0));
        ASSERT_EQ(space->appendKoDbEntity(dimension, measure), Tarn::eOk);
        ASSERT_EQ(measure->close(), Tarn::eOk);
        ASSERT_EQ(space.close(), Tarn::eOk);
        auto* assoc = new KoDbDimAssoc;
        ASSERT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
        // Ties the dimension's first point to the start of the line by the line's id. The
        // association is therefore to an entity of model space, which the line ceases to be once
        // it is in a block.
        const KoDbFullSubentPath path(lineId, KoDb::kSubentNone, 0);
        ASSERT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr)),
                  Tarn::eOk);
        KoDbObjectId assocId;
        ASSERT_EQ(kodbPostDimAssoc(dimension, assoc, assocId), Tarn::eOk);
        // The older release leaves a decomposition layer current. Recomposition erases such
        // layers, so it first has to make another one current; the test looks for layer 0 at the
        // end.
        ASSERT_EQ(old.setClayer(layer), Tarn::eOk);
        saveAsOlderRelease(old, second);
    }

    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(second.c_str()), Tarn::eOk);
    std::vector<KoDbObjectId> lines;
    KoDbObjectId holder;
    // Looks for the reference that recomposition made around the line. The reference to MARK is
    // passed over because its block has a name, and the line and dimension types fail to open as
    // block references.
    for (const KoDbObjectId id : kodb::test::entityIds(read.imp()->modelSpaceId())) {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        if (reference.status() != Tarn::eOk)
            continue;
        KoDbObjectPointer<KoDbBlockTableRecord> block(reference->blockTableRecord(), KoDb::kForRead);
        if (!block->isAnonymous())
            continue;
        holder = id;
        EXPECT_TRUE(KoDbAnnotativeObjectPE::of(block)->annotative(block));
        lines = kodb::test::entityIds(reference->blockTableRecord());
    }
    ASSERT_FALSE(holder.isNull()) << "an anonymous block holds the line";
    EXPECT_EQ(layerOf(holder), u"0");
    {
        KoDbObjectPointer<KoDbBlockReference> reference(holder, KoDb::kForRead);
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(reference);
        EXPECT_EQ(contexts->numContexts(reference, kScales), 1);
        // Just one scale, and it is the one of the layer the line was drawn on, although the
        // drawing uses 1:1 as well.
        EXPECT_TRUE(contexts->hasContext(reference, *scaleNamed(read, u"1:2")));
    }
    ASSERT_EQ(lines.size(), 1u);
    KoDbObjectPointer<KoDbLine> line(lines[0], KoDb::kForRead);
    ASSERT_EQ(line.status(), Tarn::eOk);
    // 4 drawing units divided by the factor 2 of the scale 1:2. Shown through the reference at
    // that scale, the line has its drawn length again.
    EXPECT_DOUBLE_EQ(line->endPoint().x, 2.0);
    (void)line.close();
    EXPECT_EQ(layerOf(lines[0]), u"0");
    int dimensions = 0;
    for (const KoDbObjectId id : kodb::test::entityIds(read.imp()->modelSpaceId())) {
        // The pointer is a temporary that is closed as soon as its status has been read, so the
        // dimension is not held open when its association is asked for.
        if (KoDbObjectPointer<KoDbAlignedDimension>(id, KoDb::kForRead).status() != Tarn::eOk)
            continue;
        ++dimensions;
        KoDbObjectId assocId;
        EXPECT_NE(kodbGetDimAssocId(id, assocId), Tarn::eOk) << "the dimension keeps no association";
    }
    // Makes sure that the check in the loop ran for the one dimension. With none found, the loop
    // would pass without having tested anything.
    EXPECT_EQ(dimensions, 1);
    KoDbObjectPointer<KoDbLayerTableRecord> current(read.clayer(), KoDb::kForRead);
    const char16_t* currentName = nullptr;
    ASSERT_EQ(current->getName(currentName), Tarn::eOk);
    EXPECT_EQ(std::u16string(currentName), u"0");
    (void)current.close();

    // Written for an older release again, the block is taken apart: the line is back in model space on the layer
    // of its scale, at its drawn size, and no block holds it.
    const std::u16string third = file("third.zsf");
    ASSERT_EQ(read.saveAs(third.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    KoDbDatabase again(false, true);
    readDecomposed(third, again);
    int lengths = 0;
    for (const KoDbObjectId id : kodb::test::entityIds(again.imp()->modelSpaceId())) {
        // `other` lives only as long as this statement, so the object is closed before it is
        // opened as a line below. The inner loop looks through the contents of the references that
        // remain, which must not include a line.
        if (KoDbObjectPointer<KoDbBlockReference> other(id, KoDb::kForRead); other.status() == Tarn::eOk) {
            for (const KoDbObjectId inside : kodb::test::entityIds(other->blockTableRecord()))
                EXPECT_NE(KoDbObjectPointer<KoDbLine>(inside, KoDb::kForRead).status(), Tarn::eOk)
                    << "no block holds the line any more";
        }
        KoDbObjectPointer<KoDbLine> piece(id, KoDb::kForRead);
        if (piece.status() != Tarn::eOk)
            continue;
        ++lengths;
        // The paper length 2 times the factor 2 is 4 again. The distance is compared and not the
        // end point, so the check is on the size alone.
        EXPECT_DOUBLE_EQ(piece->endPoint().distanceTo(piece->startPoint()), 4.0);
        (void)piece.close();
        EXPECT_EQ(layerOf(id), u"0 @ 2");
    }
    // Exactly one line: a second would mean that it was copied out of the block more than once,
    // and none that it was lost.
    EXPECT_EQ(lengths, 1);
}

// A layer of one scale is frozen in the viewports of another scale, and not in those that show no scale.
TEST_F(AnnoScaleComposition, ALayerOfOneScaleIsFrozenInViewportsOfAnother)
{
    makeAnnotative(addReference(), {u"1:1", u"1:2"});
    std::vector<KoDbObjectId> viewports;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(database.imp()->paperSpaceId(), KoDb::kForWrite);
        // The order of the viewports matters, because the expected result is a list in the same
        // order. An empty string stands for a viewport that is given no scale.
        for (const char16_t* scale : {u"", u"1:1", u"1:2", u""}) {
            auto* viewport = new KoDbViewport;
            KoDbObjectId id;
            ASSERT_EQ(paper->appendKoDbEntity(id, viewport), Tarn::eOk);
            if (*scale) {
                ASSERT_EQ(viewport->setAnnotationScale(scaleNamed(database, scale)->imp()->scaleId()), Tarn::eOk);
            }
            ASSERT_EQ(viewport->close(), Tarn::eOk);
            viewports.push_back(id);
        }
    }
    // The decomposition is run directly and not by a save, because a save would undo it before the
    // test could look. The transaction takes the part of the undoing: its abort below gives the
    // drawing back its former state.
    KoDbTransactionManager* transactions = database.transactionManager();
    ASSERT_NE(transactions->startTransaction(), nullptr);
    ASSERT_EQ(kodbCompositionManager()->decompose(&database), Tarn::eOk);
    KoDbLayerTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId half;
    ASSERT_EQ(table->getAt(u"0 @ 2", half), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    std::vector<bool> frozen;
    // The answers are collected while the transaction is open, since the layer "0 @ 2" exists only
    // until the abort. In the order of the list, the viewport at 1:1 is the one that freezes the
    // layer, the one at 1:2 shows it, and the two without a scale do not freeze it.
    for (const KoDbObjectId id : viewports) {
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForRead);
        frozen.push_back(viewport->isLayerFrozenInViewport(half));
    }
    ASSERT_EQ(transactions->abortTransaction(), Tarn::eOk);
    // The first viewport shows the layout itself and is left alone.
    EXPECT_EQ(frozen, (std::vector<bool>{false, true, false, false}));
}

// Without annotative objects nothing is added to the file: no layer, no layer state, no recomposition record.
TEST_F(AnnoScaleComposition, ADrawingWithoutAnnotativeObjectsSavesAsBefore)
{
    (void)addReference();
    // Taken before the save, so that they describe the drawing as it was. The preference is still
    // 1 here: the lists stay equal because nothing is annotative and not because decomposition is
    // turned off.
    const std::vector<std::u16string> layersBefore = layerNames(database);
    const std::vector<std::u16string> statesBefore = stateNames(database);
    const std::u16string name = file("plain.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    KoDbDatabase old(false, true);
    // Read without recomposition, because a normal read could take added layers and records away
    // again and hide that they had been written.
    readDecomposed(name, old);
    EXPECT_EQ(layerNames(old), layersBefore);
    EXPECT_EQ(stateNames(old), statesBefore);
    EXPECT_FALSE(hasRecomposeRecord(old));
}

} // namespace

namespace {

// An annotative MText of two scales whose contents need a later version: each copy is written in the file's form
// and takes its whole contents back, the reference is marked as one that replaces an MText, and a read gives the
// one MText back.
TEST_F(AnnoScaleComposition, TheReferenceThatShowsTheScalesOfATaggedEntityTakesItsElementTag)
{
    auto* made = new KoDbMText;
    ASSERT_EQ(made->setContents(u"AB"), 0);
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(space->appendKoDbEntity(id, made), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        // Annotative with a first scale, and the next statement adds the second. Two scales are
        // needed, as with only one the entity would not be replaced by a reference that could
        // carry the tag.
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(entity)->setAnnotative(entity, true), Tarn::eOk);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(entity)->addContext(entity, *scaleNamed(database, u"1:2")),
                  Tarn::eOk);
        // The tag is put on the MText. In the file the object with this handle is a block
        // reference, so the tag is found there only if the decomposition carries it over.
        ASSERT_EQ(kodbiSetBlockRepETag(entity, 7), Tarn::eOk);
    }
    const std::u16string name = file("tagged-scales.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase old(false, true);
    readDecomposed(name, old);
    KoDbObjectId shownId;
    ASSERT_EQ(old.getKoDbObjectId(shownId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbBlockReference> shown(shownId, KoDb::kForRead);
    ASSERT_EQ(shown.status(), Tarn::eOk);
    // Starts at a value other than the expected 7, so a call that succeeds without writing the tag
    // cannot pass.
    std::int32_t tag = -1;
    KoDbObjectId named;
    ASSERT_EQ(kodbiGetBlockRepETag(shown, tag, named), Tarn::eOk);
    EXPECT_EQ(tag, 7);
}

TEST_F(AnnoScaleComposition, AnAnnotativeMTextOfTwoScalesComesBackWhole)
{
    auto* made = new KoDbMText;
    // The doubled backslash is C++ escaping. The MText receives AB\NCD, where \N is the MText code
    // that starts a new paragraph.
    const std::u16string contents = u"AB\\NCD";
    ASSERT_EQ(made->setContents(contents.c_str()), 0);
    ASSERT_EQ(made->setWidth(10.0), Tarn::eOk);
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(space->appendKoDbEntity(id, made), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(entity)->setAnnotative(entity, true), Tarn::eOk);
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity);
        ASSERT_EQ(contexts->addContext(entity, *scaleNamed(database, u"1:2")), Tarn::eOk);
        ASSERT_EQ(contexts->numContexts(entity, kScales), 2);
    }
    const std::u16string name = file("mtext-scales.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    {
        KoDbDatabase old(false, true);
        readDecomposed(name, old);
        KoDbObjectId shownId;
        ASSERT_EQ(old.getKoDbObjectId(shownId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockReference> shown(shownId, KoDb::kForRead);
        ASSERT_EQ(shown.status(), Tarn::eOk);
        // A mark of its own kind, different from the one of a split block reference. It says that
        // the object to be rebuilt from this reference is an MText.
        EXPECT_TRUE(kodbAnnotative(shown, kodb::anno::kMTextDecomposition));
    }
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(read.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbMText> back(backId, KoDb::kForRead);
    ASSERT_EQ(back.status(), Tarn::eOk);
    // `contents` returns a buffer that the caller owns, so it is copied into a string for the
    // comparison and then freed with `delete[]`.
    char16_t* text = back->contents();
    EXPECT_EQ(std::u16string(text), contents);
    delete[] text;
    EXPECT_TRUE(KoDbAnnotativeObjectPE::of(back)->annotative(back));
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(back)->numContexts(back, kScales), 2);
}

} // namespace

namespace {

// An erased record does not count as registered: the test below erases the record and then expects
// `false` here.
bool isRegistered(KoDbDatabase& database, const char16_t* application)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
    return table->has(application);
}

} // namespace

// The last step of a recomposition runs only in a drawing that names the annotative application: without it, a
// decomposition layer stays where it is.
TEST_F(AnnoScaleComposition, TheDecompositionLayersLeaveOnlyADrawingThatNamesTheAnnotativeApplication)
{
    ASSERT_TRUE(kodb::registerApplication(&database, kodb::anno::kDecomposition));
    KoDbObjectId layerId;
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"0 @ 2"), Tarn::eOk);
        ASSERT_EQ(table->add(layerId, layer), Tarn::eOk);
        ASSERT_EQ(kodbSetAnnotative(layer, true, kodb::anno::kDecomposition, &database), Tarn::eOk);
        ASSERT_EQ(layer->close(), Tarn::eOk);
    }
    // The id is kept outside the block because the record, once erased, is to be opened again and
    // restored.
    KoDbObjectId annotative;
    {
        KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(kodbAnnotativeApplication, annotative), Tarn::eOk);
        KoDbObjectPointer<KoDbRegAppTableRecord> record(annotative, KoDb::kForWrite);
        ASSERT_EQ(record->erase(), Tarn::eOk);
    }
    ASSERT_FALSE(isRegistered(database, kodbAnnotativeApplication));
    KoDbRecompositionSet set;
    // The call succeeds and yet leaves the layer alone, although the layer carries the
    // decomposition mark. The missing application is no error; the step is just not taken.
    EXPECT_EQ(kodb::annoScaleCompositionReactor()->endRecompose(&database, set), Tarn::eOk);
    EXPECT_FALSE(layerId.isErased());

    {
        // The last argument asks for an object even if it is erased, which this record is.
        // `erase(false)` then brings it back to life.
        KoDbObjectPointer<KoDbRegAppTableRecord> record(annotative, KoDb::kForWrite, true);
        ASSERT_EQ(record->erase(false), Tarn::eOk);
    }
    // The same call on the same drawing, with nothing but the application record changed in
    // between. That the layer is now erased shows that the record was the condition.
    EXPECT_EQ(kodb::annoScaleCompositionReactor()->endRecompose(&database, set), Tarn::eOk);
    EXPECT_TRUE(layerId.isErased());
}

// An entity left in an anonymous block on a decomposition layer whose source layer is not known, or erased, stays
// where it is, and its layer is not erased under it; one whose source is live goes back to it.
TEST_F(AnnoScaleComposition, AnEntityWithoutALiveSourceLayerKeepsItsDecompositionLayer)
{
    ASSERT_TRUE(kodb::registerApplication(&database, kodb::anno::kDecomposition));
    // Adds a layer and returns its id. The table is opened inside the lambda and closed when it
    // returns, so each call starts from a closed table. Only layers made with `decomposition` set
    // get the mark that recomposition looks for.
    auto addLayer = [&](const char16_t* name, bool decomposition) {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, layer), Tarn::eOk);
        if (decomposition) {
            EXPECT_EQ(kodbSetAnnotative(layer, true, kodb::anno::kDecomposition, &database), Tarn::eOk);
        }
        EXPECT_EQ(layer->close(), Tarn::eOk);
        return id;
    };
    // Three marked layers for three cases: this one is never given scale information, so its
    // source is unknown; `gone` will name a layer that is then erased; `live` will name layer 0.
    const KoDbObjectId unknown = addLayer(u"0 @ 2", true);
    const KoDbObjectId gone = addLayer(u"0 @ 4", true);
    const KoDbObjectId live = addLayer(u"0 @ 8", true);
    const KoDbObjectId erasedSource = addLayer(u"GONE", false);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(gone, KoDb::kForWrite);
        ASSERT_EQ(kodb::anno::writeScaleInfo(layer, KoDbObjectId::kNull, erasedSource, 0), Tarn::eOk);
        // The same pointer is moved on to the next layer, which releases the one before it.
        ASSERT_EQ(layer.open(live, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(kodb::anno::writeScaleInfo(layer, KoDbObjectId::kNull, database.layerZero(), 0), Tarn::eOk);
        ASSERT_EQ(layer.open(erasedSource, KoDb::kForWrite), Tarn::eOk);
        // Erased only after `gone` has recorded it as its source, so the stored id is a real one
        // that no longer leads to a live layer.
        ASSERT_EQ(layer->erase(), Tarn::eOk);
    }
    std::vector<KoDbObjectId> lines;
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* block = new KoDbBlockTableRecord;
        ASSERT_EQ(block->setName(u"*U"), Tarn::eOk);
        ASSERT_EQ(table->add(block), Tarn::eOk);
        // The order fixes the indices used at the end: `lines[0]` is on the layer of unknown
        // source, `lines[1]` on the one with the erased source, `lines[2]` on the one that leads
        // to layer 0.
        for (const KoDbObjectId layer : {unknown, gone, live}) {
            auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
            ASSERT_EQ(line->setLayer(layer), Tarn::eOk);
            KoDbObjectId id;
            ASSERT_EQ(block->appendKoDbEntity(id, line), Tarn::eOk);
            ASSERT_EQ(line->close(), Tarn::eOk);
            lines.push_back(id);
        }
        ASSERT_EQ(block->close(), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    KoDbRecompositionSet set;
    EXPECT_EQ(kodb::annoScaleCompositionReactor()->endRecompose(&database, set), Tarn::eOk);
    // A layer that still has an entity on it must not go. The first two lines have nowhere to
    // move, so their layers stay; the third line moves to layer 0, which leaves its layer free to
    // be erased.
    EXPECT_FALSE(unknown.isErased());
    EXPECT_FALSE(gone.isErased());
    EXPECT_TRUE(live.isErased());
    EXPECT_EQ(layerOf(lines[0]), u"0 @ 2");
    EXPECT_EQ(layerOf(lines[1]), u"0 @ 4");
    EXPECT_EQ(layerOf(lines[2]), u"0");
}

// A block that was to be shown through a reference and no longer opens is the answer of the recomposition's end,
// when no decomposition layer is left to erase after it.
TEST_F(AnnoScaleComposition, ABlockThatCannotBeShownIsTheAnswer)
{
    addReference();
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
        ASSERT_EQ(block->erase(), Tarn::eOk);
    }
    auto* reactor = static_cast<KoDbAnnoScaleCompositionReactor*>(kodb::annoScaleCompositionReactor());
    // The list is part of the reactor, which is shared by the whole program, and holds the blocks
    // that the end of a recomposition is to show through references. The test puts the erased
    // block into it directly, in place of a recomposition that would have found it.
    reactor->imp()->reblockingList.append(blockId);
    KoDbRecompositionSet set;
    EXPECT_EQ(reactor->endRecompose(&database, set), Tarn::eWasErased);
    // The list is emptied even though the call failed. Otherwise the erased block would be met
    // again at the end of the next recomposition; the second call shows that it is not.
    EXPECT_TRUE(reactor->imp()->reblockingList.isEmpty());
    EXPECT_EQ(reactor->endRecompose(&database, set), Tarn::eOk);
}

namespace {

// The hatches and the marked references of a drawing's model space.
std::vector<KoDbObjectId> modelSpaceOf(KoDbDatabase& drawing, const KoRxClass* kind)
{
    // Returns the entities that are of the class given or of one derived from it. Whether a
    // reference carries a mark is not looked at here; callers check that themselves.
    std::vector<KoDbObjectId> found;
    for (const KoDbObjectId id : kodb::test::entityIds(drawing.imp()->modelSpaceId())) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        if (entity.status() == Tarn::eOk && entity->isKindOf(kind))
            found.push_back(id);
    }
    return found;
}

} // namespace

// A hatch that is not annotative but keeps two scales for its boundary is written as a marked reference to its
// per-scale copies, beside an annotative MText.
TEST_F(AnnoScaleComposition, AHatchWithScalesButNotAnnotativeComesBackAsOne)
{
    {
        auto* text = new KoDbMText;
        ASSERT_EQ(text->setContents(u"A"), 0);
        const KoDbObjectId textId = kodb::test::appendToBlock(database.imp()->modelSpaceId(), text);
        KoDbObjectPointer<KoDbEntity> entity(textId, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(entity)->setAnnotative(entity, true), Tarn::eOk);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(entity)->addContext(entity, *scaleNamed(database, u"1:2")),
                  Tarn::eOk);
    }
    auto* made = new KoDbHatch;
    KoGePoint2dArray vertices;
    // A square with sides of 4 units. The first corner is repeated at the end to close the loop,
    // and the empty array passed with the vertices means that no bulges are given.
    for (const KoGePoint2d& p :
         {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 4), KoGePoint2d(0, 4), KoGePoint2d(0, 0)})
        vertices.append(p);
    ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()), Tarn::eOk);
    ASSERT_EQ(made->setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(database.imp()->modelSpaceId(), made);
    {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity);
        // Both scales are added by hand, because without `setAnnotative` nothing gives the hatch a
        // first one. The check below confirms that having scales does not make it annotative.
        ASSERT_EQ(contexts->addContext(entity, *scaleNamed(database, u"1:1")), Tarn::eOk);
        ASSERT_EQ(contexts->addContext(entity, *scaleNamed(database, u"1:2")), Tarn::eOk);
        ASSERT_FALSE(KoDbAnnotativeObjectPE::of(entity)->annotative(entity));
    }
    const std::u16string name = file("hatch-scales.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    {
        KoDbDatabase old(false, true);
        readDecomposed(name, old);
        // The marks are counted because the hatch's reference is not expected to be alone: the
        // MText has two scales as well and is replaced by a reference with a different mark.
        int marked = 0;
        for (const KoDbObjectId shownId : modelSpaceOf(old, KoDbBlockReference::desc())) {
            KoDbObjectPointer<KoDbBlockReference> shown(shownId, KoDb::kForRead);
            marked += kodbAnnotative(shown, kodb::anno::kNonAnnoHatchDecomposition) ? 1 : 0;
        }
        EXPECT_EQ(marked, 1);
        // The copies of the hatch are inside the block of the reference, so none may be left
        // directly in model space.
        EXPECT_TRUE(modelSpaceOf(old, KoDbHatch::desc()).empty());
    }
}

namespace {

// An annotative table of two scales is written as a reference marked as one that replaces a table, one of a single
// scale as the table on its scale's layer; a read, of the drawing file and of the exchange file, gives the one table
// back, annotative, with its scales, its size and its text.
TEST_F(AnnoScaleComposition, AnAnnotativeTableOfOneOrTwoScalesComesBackWhole)
{
    // Both turns use the same drawing. The table is erased at the end of a turn so that the next
    // one saves a drawing with a single live table.
    for (const int scales : {2, 1}) {
        SCOPED_TRACE(scales);
        auto* made = new KoDbTable;
        made->setDatabaseDefaults(&database);
        // Two rows and one column: cell (0, 0) holds the text and cell (1, 0) the field, so both
        // kinds of content are tested in one table.
        ASSERT_EQ(made->setSize(2, 1), Tarn::eOk);
        ASSERT_EQ(made->setTextString(0, 0, u"cell"), Tarn::eOk);
        KoDbObjectId id;
        {
            KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
            ASSERT_EQ(space->appendKoDbEntity(id, made), Tarn::eOk);
            auto* field = new KoDbField;
            ASSERT_EQ(field->setFieldCode(u"in a cell", KoDbField::kTextField), Tarn::eOk);
            KoDbObjectId fieldId;
            // The field is put into the database first because the cell takes an id and not an
            // object. After the read, the owner of the field is expected to be the table.
            ASSERT_EQ(database.addKoDbObject(fieldId, field), Tarn::eOk);
            ASSERT_EQ(field->close(), Tarn::eOk);
            ASSERT_EQ(made->setFieldId(1, 0, fieldId), Tarn::eOk);
            ASSERT_EQ(made->close(), Tarn::eOk);
        }
        double width = 0.0;
        {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
            ASSERT_EQ(kodbSetAnnotative(entity.object(), true), Tarn::eOk);
            KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity);
            ASSERT_EQ(contexts->addCurrentContext(entity.object(), kScales, nullptr), Tarn::eOk);
            if (scales == 2) {
                ASSERT_EQ(contexts->addContext(entity, *scaleNamed(database, u"1:2")), Tarn::eOk);
            }
            ASSERT_EQ(contexts->numContexts(entity, kScales), scales);
            // Measured after the scales are in place, so that it is the width of the table as it
            // is saved, and the value to which both reads are compared.
            width = KoDbTable::cast(entity.object())->width();
        }
        const std::u16string name = file("table-scales.zsf");
        ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        // With one scale the object at this handle is still a table in the file and would not open
        // as a block reference, so the mark is looked for only when there are two.
        if (scales == 2) {
            KoDbDatabase old(false, true);
            readDecomposed(name, old);
            KoDbObjectId shownId;
            ASSERT_EQ(old.getKoDbObjectId(shownId, false, id.handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbBlockReference> shown(shownId, KoDb::kForRead);
            ASSERT_EQ(shown.status(), Tarn::eOk);
            EXPECT_TRUE(kodbAnnotative(shown, kodb::anno::kTableDecomposition));
        }
        const std::u16string exchange = file("table-scales.ztx");
        ASSERT_EQ(database.ztxOut(exchange.c_str()), Tarn::eOk);
        for (const bool fromExchange : {false, true}) {
            SCOPED_TRACE(fromExchange ? "exchange file" : "drawing file");
            KoDbDatabase read(false, true);
            // The two formats go through the same checks. Each turn reads into a new drawing, so
            // nothing from the first read can help the second.
            ASSERT_EQ(fromExchange ? read.ztxIn(exchange.c_str()) : read.readZsfFile(name.c_str()), Tarn::eOk);
            KoDbObjectId backId;
            ASSERT_EQ(read.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbTable> back(backId, KoDb::kForRead);
            ASSERT_EQ(back.status(), Tarn::eOk);
            EXPECT_EQ(std::u16string(back->textString(0, 0)), u"cell");
            EXPECT_TRUE(KoDbAnnotativeObjectPE::of(back.object())->annotative(back.object()));
            EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(back.object())->numContexts(back.object(), kScales),
                      scales);
            // Width is a computed floating-point value that passes through a file and a
            // recomposition, so a difference from rounding is allowed.
            EXPECT_NEAR(back->width(), width, 1e-9);
            const KoDbObjectId cellField = back->fieldId(1, 0);
            KoDbObjectPointer<KoDbField> field(cellField, KoDb::kForRead);
            ASSERT_EQ(field.status(), Tarn::eOk);
            EXPECT_EQ(std::u16string(field->getFieldCode()), u"in a cell");
            // The id is that of the table just read, so the field has to belong to this table and
            // not to a per-scale copy or to the database at large.
            EXPECT_EQ(field->ownerId(), backId);
        }
        // The saves gave the drawing back as it was, field and all.
        KoDbObjectPointer<KoDbTable> gone(id, KoDb::kForWrite);
        ASSERT_EQ(gone.status(), Tarn::eOk);
        EXPECT_TRUE(KoDbAnnotativeObjectPE::of(gone.object())->annotative(gone.object()));
        // A save that had moved the field to a copy and then undone the copy could leave the cell
        // with the id of an erased object. Opening it shows that the field is still live.
        KoDbObjectPointer<KoDbField> kept(gone->fieldId(1, 0), KoDb::kForRead);
        EXPECT_EQ(kept.status(), Tarn::eOk);
        ASSERT_EQ(gone->erase(), Tarn::eOk);
    }
}

} // namespace
