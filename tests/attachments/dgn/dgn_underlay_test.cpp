/*
 * Runs the DGN underlay classes against a fixture reader module that serves made-up design files
 * and counts what is asked of it. The fixture describes plan.dgn to the reader and installs the
 * library's DGN host; from there a test asks the host for a file, the file for an item, and lets
 * the item measure, convert or draw itself. The later tests add references and definitions in a
 * drawing, with the placeholder layers they bring. The reader's counters, the host slot and the
 * internal services are shared state, so counters are compared around a step and replaced hosts or
 * services are put back.
 */
#include <kodb/attachments/underlays/dgn_file.h>
#include <kodb/attachments/underlays/dgn_item.h>
#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "support/drawing_context.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

/// The fixture reader, loaded once more to reach its own entries.
class Reader
{
public:
    // A failed load is recorded but does not stop the constructor. The entries are looked up at
    // each call and tested for null before use.
    Reader()
    {
        EXPECT_EQ(mModule.load(kodb::platform::joinPath(kodb::platform::libraryFolder(), u"kodgnio.pbx")),
                  kodb::platform::SystemError::success);
    }
    // The two lists run in parallel and only the length of models is passed on, so flags needs an
    // entry for each model.
    void describe(const char16_t* file, std::vector<const char16_t*> models, std::vector<std::int32_t> flags) const
    {
        using Describe = void (*)(const char16_t*, const char16_t* const*, const std::int32_t*, std::int32_t);
        if (auto* entry = reinterpret_cast<Describe>(mModule.entry("fixtureDgnFile")))
            entry(file, models.data(), flags.data(), static_cast<std::int32_t>(models.size()));
    }
    std::int32_t loads() const { return counts()[0]; }
    std::int32_t openItems() const { return counts()[1]; }
    std::int32_t repaths() const { return counts()[2]; }

private:
    std::array<std::int32_t, 3> counts() const
    {
        // The counters start at zero and stay so if the entry is not found. Their order, loads,
        // open items, repaths, is what the three accessors index by.
        std::array<std::int32_t, 3> counts{};
        using Counts = void (*)(std::int32_t*, std::int32_t*, std::int32_t*);
        if (auto* entry = reinterpret_cast<Counts>(mModule.entry("fixtureDgnCounts")))
            entry(&counts[0], &counts[1], &counts[2]);
        return counts;
    }
    kodb::platform::Module mModule;
};

class DesignFiles : public ::testing::Test
{
protected:
    DesignFiles()
    {
        // Four models, of which the tests expect three to be offered: Ground at place 0, upper at
        // 1 and the nameless one at 2. Sheet, with flags 0, is left out, and upper, with 3,
        // reports partial content.
        reader.describe(u"plan.dgn", {u"Ground", u"Sheet", u"upper", u""}, {2, 0, 3, 2});
        g_theDgnHost.install();
    }

    // The host hands out a file that the caller owns, so it goes straight into a unique_ptr. The
    // cast relies on the DGN host giving out DGN files.
    std::unique_ptr<KoDbDgnFile> open(const char16_t* name)
    {
        KoDbUnderlayFile* file = nullptr;
        EXPECT_EQ(g_theDgnHost.getFile(name, nullptr, file), Tarn::eOk);
        return std::unique_ptr<KoDbDgnFile>(static_cast<KoDbDgnFile*>(file));
    }
    std::unique_ptr<KoDbDgnItem> item(const char16_t* name)
    {
        KoDbUnderlayItem* found = nullptr;
        // The file is a temporary and is deleted at the end of this statement, so the tests that
        // use this helper work with an item that has outlived its file object.
        EXPECT_EQ(open(u"plan.dgn")->getItem(name, found), Tarn::eOk);
        EXPECT_TRUE(isDgnItem(found));
        return std::unique_ptr<KoDbDgnItem>(static_cast<KoDbDgnItem*>(found));
    }

    // Members are built in this order, so the host is in place before the reader module loads and
    // is still there when the reader is destroyed.
    kodb::test::TestHost host;
    Reader reader;
};

TEST_F(DesignFiles, AFileOffersItsUsableModelsByPlaceAndByName)
{
    KoDbUnderlayFile* missing = nullptr;
    EXPECT_EQ(g_theDgnHost.getFile(u"gone.dgn", nullptr, missing), Tarn::eFileNotFound);
    EXPECT_EQ(g_theDgnHost.getFile(nullptr, nullptr, missing), Tarn::eInvalidInput);
    {
        const std::unique_ptr<KoDbDgnFile> file = open(u"plan.dgn");
        EXPECT_EQ(file->getItemCount(), 3) << "the model that cannot be shown is not offered";
        KoDbUnderlayItem* found = nullptr;
        // Places count usable models only: in the described list place 1 would be Sheet.
        ASSERT_EQ(file->getItem(1, found), Tarn::eOk);
        // Each item found is owned by the caller. It is taken over here before found is used for
        // the next one.
        std::unique_ptr<KoDbUnderlayItem> second(found);
        EXPECT_EQ(std::u16string(second->getName().kwszPtr()), u"upper") << "the second usable model";
        EXPECT_TRUE(second->usingPartialContent());
        ASSERT_EQ(file->getItem(u"GROUND", found), Tarn::eOk);
        std::unique_ptr<KoDbUnderlayItem> byName(found);
        EXPECT_EQ(std::u16string(byName->getName().kwszPtr()), u"Ground");
        EXPECT_FALSE(byName->usingPartialContent());
        EXPECT_EQ(file->getItem(u"Sheet", found), Tarn::eInvalidInput) << "not usable";
        EXPECT_EQ(file->getItem(u"none", found), Tarn::eInvalidInput);
        // Three models make 0 to 2 the valid places, so 3 and -1 are the nearest ones outside.
        EXPECT_EQ(file->getItem(3, found), Tarn::eInvalidInput);
        EXPECT_EQ(file->getItem(-1, found), Tarn::eInvalidInput);
        // The model whose name the reader cannot give goes by the name of every model.
        ASSERT_EQ(file->getItem(2, found), Tarn::eOk);
        // The temporary owner deletes the item at the end of the statement, after the name has
        // been copied into the string.
        EXPECT_EQ(std::u16string(std::unique_ptr<KoDbUnderlayItem>(found)->getName().kwszPtr()), u"Model");
    }
    // Counted after the block has closed, when the file and the items in it have been destroyed.
    EXPECT_EQ(reader.openItems(), 0) << "every item handle taken is given back";
}

TEST_F(DesignFiles, ReferencesAreReadAndRepathedThroughTheLibrarysOwnHostOnly)
{
    KoArray<KoDbDgnRefFileData*> references;
    EXPECT_EQ(kodbGetDgnFileReferences(nullptr, nullptr, references), Tarn::eInvalidInput);
    ASSERT_EQ(kodbGetDgnFileReferences(u"plan.dgn", nullptr, references), Tarn::eOk);
    EXPECT_EQ(references.length(), 2);
    KoDbDgnRefFileRepath repath;
    const KoArray<std::uint64_t> ids(2);
    KoArray<std::uint64_t> two;
    two.append(1);
    two.append(2);
    KoArray<KoString> three;
    for (const char16_t* path : {u"a.dgn", u"b.dgn", u"c.dgn"})
        three.append(KoString(path));
    // The lists do not match in length here either, so this result shows that the missing file is
    // reported before the lengths are compared.
    EXPECT_EQ(repath.rePath(two, three), Tarn::eInvalidContext) << "no file yet";
    ASSERT_EQ(repath.setFile(KoString(u"plan.dgn"), nullptr), Tarn::eOk);
    EXPECT_EQ(repath.rePath(two, three), Tarn::eInvalidInput);
    // Two ids against three paths are refused as a whole: the reader is not called even for the
    // pairs that would match.
    EXPECT_EQ(reader.repaths(), 0);
    three.removeLast();
    EXPECT_EQ(repath.rePath(two, three), Tarn::eOk);
    // One call of the reader for each pair of id and path, so the counter goes from 0 to 2.
    EXPECT_EQ(reader.repaths(), 2);
    // Another host in the slot lends no reader binding: the services fail rather than treat it as ours.
    KoDbUnderlayHost* previous = kodbSetCurrentDgnHost(nullptr);
    // The same file name succeeded above, so only the empty slot can cause the failure. The
    // replaced host is kept in previous and goes back at the end for whatever runs next.
    EXPECT_EQ(kodbGetDgnFileReferences(u"plan.dgn", nullptr, references), Tarn::eNullPtr);
    KoDbDgnRefFileRepath other;
    EXPECT_EQ(other.setFile(KoString(u"plan.dgn"), nullptr), Tarn::eNullPtr);
    (void)kodbSetCurrentDgnHost(previous);
}

TEST_F(DesignFiles, AnItemMeasuresThroughTheReaderUntilItIsConverted)
{
    const std::unique_ptr<KoDbDgnItem> ground = item(u"Ground");
    KoGePoint2d min;
    KoGePoint2d max;
    ASSERT_EQ(ground->getExtents(min, max), Tarn::eOk);
    EXPECT_EQ(min, KoGePoint2d(0, 0));
    EXPECT_EQ(max, KoGePoint2d(100, 50));
    KoGePoint3d moved = KoGePoint3d(10, 20, 5);
    moved.transformBy(ground->modelTransform());
    EXPECT_EQ(moved, KoGePoint3d(0, 0, 0));
    EXPECT_EQ(ground->getUnits(), KoDb::kUnitsMeters);
    // Extents, transform and units have all been answered by now, and none of them may have
    // started a conversion.
    EXPECT_EQ(ground->convertedDatabase(), nullptr);
    ASSERT_EQ(ground->convert(), Tarn::eOk);
    ASSERT_NE(ground->convertedDatabase(), nullptr);
    EXPECT_EQ(reader.openItems(), 0) << "the conversion gives the item handle back";
    const std::int32_t loads = reader.loads();
    // Other units drop the drawing; the next conversion opens the file again.
    ground->setUseMasterUnits(false);
    EXPECT_EQ(ground->convertedDatabase(), nullptr);
    // The item has neither a reader handle nor a drawing at this point, so asking for the extents
    // has to convert it again, which the load counter shows.
    ASSERT_EQ(ground->getExtents(min, max), Tarn::eOk);
    EXPECT_EQ(reader.loads(), loads + 1);
    EXPECT_EQ(ground->getUnits(), KoDb::kUnitsUndefined) << "a converted drawing of no set units";
    const void* bitmap = nullptr;
    EXPECT_EQ(ground->getThumbnail(bitmap), Tarn::eNoThumbnailBitmap);
    EXPECT_EQ(bitmap, nullptr);
}

/// Internal services with the standard palette, so that colours are adjusted.
struct PaletteServices : TarnInternalServices
{};

TEST_F(DesignFiles, DrawingMeasuresTheColoursOnceAndShowsLayersOnPlaceholders)
{
    PaletteServices internal;
    host.setInternalServices(&internal);
    KoDbDatabase drawing(true, true);
    const std::unique_ptr<KoDbDgnItem> ground = item(u"Ground");
    kodb::test::DrawingDraw draw(&drawing);
    draw.setDrawsNested(true);
    draw.setSetsUpNested(true);
    KoDbUnderlayDrawContext context;
    context.fade = 0;
    ASSERT_EQ(ground->draw(&draw, nullptr, context), Tarn::eOk);
    // Counts the recorded lines that are exactly "draw". It captures by reference, so each call
    // sees the record as it stands, including after clear().
    auto draws = [&] { return std::count(draw.lines().begin(), draw.lines().end(), std::string("draw")); };
    const auto first = draws();
    draw.clear();
    ASSERT_EQ(ground->draw(&draw, nullptr, context), Tarn::eOk);
    // If the second draw records 2 such lines, the first must have recorded 4.
    EXPECT_EQ(first, 2 * draws()) << "the first draw measures the colours in a pass of its own";

    // The line of the content: by-layer colour from its layer, by-block weight drawn as 0, layer on a placeholder.
    KoDbObjectId lineId;
    {
        // The draws above have converted the item, so there is a drawing whose current space can
        // be opened.
        KoDbObjectPointer<KoDbBlockTableRecord> model(ground->convertedDatabase()->currentSpaceId(), KoDb::kForRead);
        KoDbBlockTableRecordIterator* walk = nullptr;
        ASSERT_EQ(model->newIterator(walk), Tarn::eOk);
        ASSERT_EQ(walk->getEntityId(lineId), Tarn::eOk);
        // The iterator belongs to the caller. It is not stepped, so lineId is the first entity of
        // the space.
        delete walk;
    }
    KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForRead);
    kodb::test::RecordingDraw sink;
    auto* traits = KoGiDrawableTraits::cast(&sink.subEntityTraits());
    ASSERT_NE(traits, nullptr);
    // The traits go to a fresh sink, so its record holds nothing from the draws above.
    ground->resolveEntityTraits(line.object(), traits, &drawing);
    KoDbObjectId normal;
    KoDbObjectId frozen;
    {
        KoDbSymbolTable* layers = nullptr;
        ASSERT_EQ(drawing.getLayerTable(layers, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(layers->getAt(u"*DgnUnderlayNormalLayer", normal), Tarn::eOk);
        (void)layers->close();
    }
    const std::vector<std::string>& lines = sink.lines();
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("lineWeight 0", 0) == 0; }),
        lines.end());
    // The id passed in belongs to the converted drawing, the one returned to the host drawing:
    // content layers are mapped onto a placeholder there.
    EXPECT_EQ(ground->resolveLayer(&drawing, line->layerId()), normal);
    // A reference's layer list that keeps the layer off puts its content on the frozen placeholder.
    KoUnderlayLayer off;
    off.setName(KoString(u"Walls"));
    off.setState(KoUnderlayLayer::kOff);
    // The list ends with a null pointer. Its entry is a heap copy because the item deletes it; the
    // array itself stays on the stack and remains the test's.
    KoUnderlayLayer* list[] = {new KoUnderlayLayer(off), nullptr};
    context.layers = list;
    ASSERT_EQ(ground->draw(&draw, nullptr, context), Tarn::eOk);
    EXPECT_EQ(list[0], nullptr) << "the item deletes the layer states it is given";
    {
        KoDbSymbolTable* layers = nullptr;
        ASSERT_EQ(drawing.getLayerTable(layers, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(layers->getAt(u"*DgnUnderlayFrozenLayer", frozen), Tarn::eOk);
        (void)layers->close();
    }
    KoDbObjectPointer<KoDbLayerTableRecord> placeholder(frozen, KoDb::kForRead);
    EXPECT_TRUE(placeholder->isFrozen());
    EXPECT_TRUE(placeholder->isHidden());
    // The services are a local of this test while the host lives on in the fixture, so the host
    // must let go of them before they are destroyed.
    host.setInternalServices(nullptr);
}

TEST_F(DesignFiles, ReadDrawingsGetThePlaceholderLayersAndSaveNone)
{
    KoDbDatabase drawing(true, true);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbDgnReference);
    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId backId;
    // Object ids belong to one drawing, so the reference is found again in the read drawing by its
    // handle.
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    // Reading the reference makes them.
    ASSERT_EQ(KoDbObjectPointer<KoDbDgnReference>(backId, KoDb::kForRead).status(), Tarn::eOk);
    // The reference was opened through a temporary and is closed again by now. Nothing has been
    // drawn, so the layers can only come from reading it.
    KoDbSymbolTable* layers = nullptr;
    ASSERT_EQ(back.getLayerTable(layers, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId layer;
    EXPECT_EQ(layers->getAt(u"*DgnUnderlayNormalLayer", layer), Tarn::eOk);
    EXPECT_EQ(layers->getAt(u"*DgnUnderlayFrozenLayer", layer), Tarn::eOk);
    (void)layers->close();
    const std::u16string name = folder.path("back.ztx").u16string();
    ASSERT_EQ(back.ztxOut(name.c_str()), Tarn::eOk);
    std::ifstream in(folder.path("back.ztx"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The word searched for is part of both placeholder names, so one search covers the normal and
    // the frozen layer.
    EXPECT_EQ(text.find("DgnUnderlay"), std::string::npos) << "the placeholder layers are never saved";
}

} // namespace

namespace {

TEST_F(DesignFiles, AReferenceListsTheConvertedModelsLayersAndStartsItsListWithThePlaceholder)
{
    // The definition finds its source file on disk before the reader opens it.
    kodb::test::TempFolder folder;
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the definition looks for it.
    std::ofstream(folder.path("site.dgn")) << "design";
    const std::u16string path = folder.file("site.dgn");
    // Described under its full path, since that is the name the definition is given as its source.
    reader.describe(path.c_str(), {u"Ground"}, {2});
    KoDbDatabase drawing(true, true);
    auto* definition = new KoDbDgnDefinition;
    KoDbObjectId definitionId;
    {
        KoDbDictionary* named = nullptr;
        ASSERT_EQ(drawing.getNamedObjectsDictionary(named, KoDb::kForWrite), Tarn::eOk);
        // From here the drawing owns the definition, which is still open for writing. After the
        // close below it is reached through definitionId only.
        ASSERT_EQ(named->setAt(u"TARN_DGNDEFINITIONS_TEST", definition, definitionId), Tarn::eOk);
        (void)named->close();
        ASSERT_EQ(definition->setSourceFileName(path.c_str()), Tarn::eOk);
        // The model is called "Ground": the item name is matched without regard to case.
        ASSERT_EQ(definition->setItemName(u"ground"), Tarn::eOk);
        ASSERT_EQ(definition->load(nullptr), Tarn::eOk);
        EXPECT_TRUE(isDgnItem(definition->getUnderlayItem()));
        (void)definition->close();
    }
    auto* reference = new KoDbDgnReference;
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), reference);
    KoDbObjectPointer<KoDbDgnReference> open(id, KoDb::kForWrite);
    ASSERT_EQ(open->setDefinitionId(definitionId), Tarn::eOk);
    // The converted drawing has the layers of a new drawing and "Walls".
    const std::uint32_t count = open->underlayLayerCount();
    // "Walls" and at least one layer of a new drawing. The exact number is left open, as it
    // depends on what a new drawing contains.
    ASSERT_GE(count, 2u);
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        KoUnderlayLayer layer;
        ASSERT_EQ(open->getUnderlayLayer(static_cast<int>(i), layer), Tarn::eOk);
        names.emplace_back(layer.name().kwszPtr());
        EXPECT_EQ(layer.state(), KoUnderlayLayer::kOn);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), u"Walls"), names.end());
    KoUnderlayLayer layer;
    // Valid indexes run from 0 to count - 1; both neighbours of that range give an error instead
    // of a layer.
    EXPECT_EQ(open->getUnderlayLayer(static_cast<int>(count), layer), Tarn::eInvalidIndex);
    EXPECT_EQ(open->getUnderlayLayer(-1, layer), Tarn::eInvalidIndex);
    // The first count started the reference's list with the placeholder name.
    KoUnderlayLayer** overrides = nullptr;
    // The caller receives an array that ends with null and owns both the array and its entries,
    // hence the two kinds of delete below.
    ASSERT_EQ(open->getLayerOverrides(overrides), Tarn::eOk);
    ASSERT_NE(overrides, nullptr);
    EXPECT_EQ(std::u16string(overrides[0]->name().kwszPtr()), u"???DGN_Placeholder???");
    for (KoUnderlayLayer** at = overrides; *at; ++at)
        delete *at;
    delete[] overrides;
}

} // namespace
