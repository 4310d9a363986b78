/*
 * Tests how a drawing keeps named colours, and how entities carry them along with materials and
 * plot styles. Setting a named colour on an entity of the drawing files it once in the colour
 * dictionary under the book, a dollar sign and the name, and the entity then refers to that entry.
 * The tests strain this link with a conflicting value, an erased entry, undo, file round trips,
 * the extended data used for older formats, cloning and id translation. The fixture's helpers open
 * an object, take what is needed and mostly close it before returning.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/color_object.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/groups/group.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/entities/entity_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Green and blue are fixed, so two colours made here differ in value exactly when red differs.
// That lets a test use one name with two values.
KoCmColor named(std::uint8_t red, const char16_t* name, const char16_t* book = u"BOOK")
{
    KoCmColor color;
    EXPECT_EQ(color.setRGB(red, 20, 30), Tarn::eOk);
    EXPECT_EQ(color.setNames(name, book), Tarn::eOk);
    return color;
}

class NamedColors : public testing::Test
{
protected:
    // The colour is set after the append, when the line already belongs to the drawing and a named
    // colour has a dictionary to go into. The line and the space are closed before the id is
    // returned, so a test can open the line in the mode it needs.
    KoDbObjectId addLine(const KoCmColor& color)
    {
        KoDbObject* table = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
        // The id is read while the table is open and remains usable after the table is closed.
        const KoDbObjectId spaceId = KoDbBlockTable::cast(table)->modelSpaceId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        KoDbObject* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, spaceId, KoDb::kForWrite), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
        KoDbObjectId id;
        EXPECT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, line), Tarn::eOk);
        EXPECT_EQ(line->setColor(color), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    }
    // The entity is still open on return, and closing it is up to the caller.
    KoDbEntity* open(KoDbObjectId id, KoDb::OpenMode mode = KoDb::kForRead)
    {
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(kodbOpenKoDbEntity(entity, id, mode), Tarn::eOk);
        return entity;
    }
    // The colour is copied out before the close, after which the entity pointer must not be used.
    KoCmColor colorOf(KoDbObjectId id)
    {
        KoDbEntity* entity = open(id);
        const KoCmColor color = entity->color();
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return color;
    }
    std::uint32_t entries()
    {
        KoDbDictionary* colors = nullptr;
        EXPECT_EQ(database.getColorDictionary(colors, KoDb::kForRead), Tarn::eOk);
        const std::uint32_t count = colors->numEntries();
        EXPECT_EQ(colors->close(), Tarn::eOk);
        return count;
    }
    // The status of getAt is dropped, so a caller has to judge the lookup by the id it gets, as
    // the isNull check in the first test does.
    KoDbObjectId entryOf(const char16_t* key)
    {
        KoDbDictionary* colors = nullptr;
        EXPECT_EQ(database.getColorDictionary(colors, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId id;
        (void)colors->getAt(key, id);
        EXPECT_EQ(colors->close(), Tarn::eOk);
        return id;
    }

    // Declared before the drawing, so it is built first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database;
};

TEST_F(NamedColors, ANamedColourIsKeptOnceAndEntitiesShareIt)
{
    // Counting before and after keeps the test independent of how many colours a new drawing
    // starts with.
    const std::uint32_t before = entries();
    const KoDbObjectId first = addLine(named(10, u"RED 1"));
    // An equal name and value find the entry made for the first line, so the count grows by one
    // and not by two.
    const KoDbObjectId second = addLine(named(10, u"RED 1"));
    EXPECT_EQ(entries(), before + 1);
    const KoDbObjectId entry = entryOf(u"BOOK$RED 1");
    ASSERT_FALSE(entry.isNull());

    for (const KoDbObjectId id : {first, second}) {
        KoDbEntity* line = open(id);
        const KoCmColor color = line->color();
        ASSERT_TRUE(color.hasColorName());
        EXPECT_EQ(std::u16string(color.colorName()), u"RED 1");
        EXPECT_EQ(std::u16string(color.bookName()), u"BOOK");
        EXPECT_EQ(color.red(), 10);
        // The entity's own colour value agrees with the named colour, so code that reads just
        // entityColor(), or asks kodbGetExtendedColor, gets the same RGB as code that follows the
        // reference.
        EXPECT_EQ(line->entityColor().color(), named(10, u"RED 1").entityColor().color());
        EXPECT_EQ(kodbGetExtendedColor(*line).color(), line->entityColor().color());
        EXPECT_EQ(line->close(), Tarn::eOk);
    }
}

TEST_F(NamedColors, AnEntryOfAnotherValueLeavesThePlainColour)
{
    (void)addLine(named(10, u"SHADE"));
    // BOOK$SHADE is already taken by a colour with red 10. A colour with red 99 cannot share that
    // entry, so the line keeps its RGB value and goes without the names.
    const KoDbObjectId other = addLine(named(99, u"SHADE"));
    const KoCmColor color = colorOf(other);
    EXPECT_FALSE(color.hasColorName());
    EXPECT_EQ(color.red(), 99);
}

TEST_F(NamedColors, AnErasedColourObjectGivesTheIndexColour)
{
    const KoCmColor given = named(200, u"GONE");
    const KoDbObjectId id = addLine(given);
    KoDbObject* object = nullptr;
    // The line goes on referring to the entry while it is erased. With nothing left to supply name
    // and value, the colour is answered by index, the same index that the given colour reports for
    // its RGB value.
    ASSERT_EQ(kodbOpenKoDbObject(object, entryOf(u"BOOK$GONE"), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(true), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    const KoCmColor color = colorOf(id);
    EXPECT_FALSE(color.hasColorName());
    EXPECT_TRUE(color.isByTCI());
    EXPECT_EQ(color.colorIndex(), given.colorIndex());
}

TEST_F(NamedColors, UndoGivesTheNamedColourBack)
{
    const KoDbObjectId id = addLine(named(40, u"UNDONE"));
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Recording has to be on before the change, and the command mark opens the span that
    // undoCommand(1) takes back. The line was added before the mark, so the undo reverts its
    // colour and leaves the line itself in place.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbEntity* line = open(id, KoDb::kForWrite);
    // An index colour takes the place of the named one, so the undo has to bring back the
    // reference to the colour object as well as the value.
    ASSERT_EQ(line->setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(line->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    const KoCmColor color = colorOf(id);
    ASSERT_TRUE(color.hasColorName());
    EXPECT_EQ(std::u16string(color.colorName()), u"UNDONE");
    EXPECT_EQ(color.red(), 40);
}

TEST_F(NamedColors, AnOlderFormatKeepsValueAndKeyInTheExtendedData)
{
    auto* source = new KoDbColor;
    source->setColor(named(77, u"OLD"));
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, source), Tarn::eOk);
    KoDbObjectId replaced;
    bool exchange = true;
    // The colour object gets no replacement for this format: the call returns null and leaves the
    // id null. What it does instead is put its value and key into the object's own extended data
    // under TARN, which the next step reads.
    EXPECT_EQ(source->decomposeForSave(KoDb::kZsf2004, replaced, exchange), nullptr);
    EXPECT_TRUE(replaced.isNull());

    // The reader of the older format finds the three items, takes them out and keeps what else was there.
    resbuf* data = source->xData(u"TARN");
    ASSERT_NE(data, nullptr);
    resbuf* extra = koutNewRb(1000);
    ASSERT_EQ(koutNewString(u"kept", extra->resval.rstring), Tarn::eOk);
    // Joins the extra string to the end of the chain, so the one koutRelRb(data) further down
    // frees it too.
    kds_catrb(&data, extra);
    // Stands for the plain colour in the older file. Its red is 1 and not 77, so a 77 after the
    // read can only have come from the extended data.
    KoCmColor plain;
    ASSERT_EQ(plain.setRGB(1, 2, 3), Tarn::eOk);

    auto* back = new KoDbColor;
    KoDbObjectId backId;
    ASSERT_EQ(database.addKoDbObject(backId, back), Tarn::eOk);
    ASSERT_EQ(back->setXData(data), Tarn::eOk);
    koutRelRb(data);
    KoDbMemoryZsfFiler base(&database);
    base.setVersion(KoDb::kZsf2004, KoDb::kMReleaseCurrent);
    // The older layout is put together by hand: the base class's fields first, then the plain
    // colour. Calling the KoDbObject version by name skips what KoDbColor itself would write. The
    // filer then goes back to the start, and back reads the whole with its own zsfInFields.
    ASSERT_EQ(back->KoDbObject::zsfOutFields(&base), Tarn::eOk);
    ASSERT_EQ(plain.zsfOut(&base), Tarn::eOk);
    (void)base.seek(0, 0);
    ASSERT_EQ(back->zsfInFields(&base), Tarn::eOk);
    KoCmColor color;
    back->getColor(color);
    EXPECT_EQ(color.red(), 77);
    EXPECT_EQ(std::u16string(color.colorName()), u"OLD");
    EXPECT_EQ(back->entityColor().color(), color.entityColor().color());
    // The first item of the chain names the application, so the count begins at the one after it.
    // One string left means that the value and key items were taken out and the extra one was not.
    resbuf* left = back->xData(u"TARN");
    ASSERT_NE(left, nullptr);
    int items = 0;
    for (const resbuf* item = left->rbnext; item; item = item->rbnext, ++items)
        EXPECT_EQ(std::u16string(item->resval.rstring), u"kept");
    EXPECT_EQ(items, 1);
    koutRelRb(left);
    EXPECT_EQ(source->close(), Tarn::eOk);
    EXPECT_EQ(back->close(), Tarn::eOk);
}

TEST_F(NamedColors, NamedColoursSurviveBothFileFormats)
{
    const KoDbObjectId id = addLine(named(123, u"FILED"));
    // The process id in the name keeps runs that go on at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("kodb-colors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::u16string zsf = kodb::test::widen((folder / "a.zsf").string());
    const std::u16string ztx = kodb::test::widen((folder / "a.ztx").string());
    ASSERT_EQ(database.saveAs(zsf.c_str()), Tarn::eOk);
    ASSERT_EQ(database.ztxOut(ztx.c_str()), Tarn::eOk);
    // Pass 0 reads the zsf file and pass 1 the ztx file; both must give the same answers, and the
    // number in a failure message tells which one did not.
    for (int kind = 0; kind < 2; ++kind) {
        KoDbDatabase back(false, true);
        ASSERT_EQ(kind == 0 ? back.readZsfFile(zsf.c_str()) : back.ztxIn(ztx.c_str()), Tarn::eOk) << kind;
        KoDbObjectId same;
        // An object id belongs to one drawing, but the handle is kept in the file, so the handle
        // leads from the source line to its copy in the new drawing.
        ASSERT_EQ(back.getKoDbObjectId(same, false, id.handle()), Tarn::eOk);
        KoDbEntity* line = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(line, same, KoDb::kForRead), Tarn::eOk);
        const KoCmColor color = line->color();
        EXPECT_EQ(line->close(), Tarn::eOk);
        ASSERT_TRUE(color.hasColorName()) << kind;
        EXPECT_EQ(std::u16string(color.colorName()), u"FILED");
        EXPECT_EQ(std::u16string(color.bookName()), u"BOOK");
        EXPECT_EQ(color.red(), 123);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// An older format carries a polyline's full colour and material in its own extended data, and each vertex's in
// the vertex's: a read gives the polyline back what it had without handing it to vertices that kept their own.
TEST_F(NamedColors, AnOlderFormatGivesAPolylineItsColourAndMaterialAndLeavesItsVerticesTheirOwn)
{
    KoDbDictionary* materials = nullptr;
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId global;
    ASSERT_EQ(materials->getAt(u"Global", global), Tarn::eOk);
    ASSERT_EQ(materials->close(), Tarn::eOk);
    KoCmColor green, blue;
    ASSERT_EQ(green.setRGB(10, 200, 33), Tarn::eOk);
    ASSERT_EQ(blue.setRGB(5, 6, 250), Tarn::eOk);

    KoDbBlockTableRecord* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reinterpret_cast<KoDbObject*&>(space), database.currentSpaceId(), KoDb::kForWrite),
              Tarn::eOk);
    // Three groups of source ids: polylines get green and the Global material, byLayer takes
    // vertex 0 of each polyline, which is given no colour, and own takes vertex 1, which is given
    // blue. After the reload their handles find the same objects again.
    std::vector<KoDbObjectId> polylines, byLayer, own;
    // Both kinds of polyline go through the same steps, the 2D one first, and each has two
    // vertices.
    for (const bool flat : {true, false}) {
        KoDbEntity* polyline = flat ? static_cast<KoDbEntity*>(new KoDb2dPolyline) : new KoDb3dPolyline;
        polyline->setDatabaseDefaults(&database);
        KoDbObjectId id;
        ASSERT_EQ(space->appendKoDbEntity(id, polyline), Tarn::eOk);
        polylines.push_back(id);
        for (int i = 0; i < 2; ++i) {
            KoDbEntity* vertex = flat ? static_cast<KoDbEntity*>(new KoDb2dVertex(KoGePoint3d(i, 2 * i, 0)))
                                      : new KoDb3dPolylineVertex(KoGePoint3d(i, 2 * i, 3));
            KoDbObjectId vertexId;
            ASSERT_EQ(flat ? KoDb2dPolyline::cast(polyline)->appendVertex(vertexId, KoDb2dVertex::cast(vertex))
                           : KoDb3dPolyline::cast(polyline)->appendVertex(vertexId, KoDb3dPolylineVertex::cast(vertex)),
                      Tarn::eOk);
            if (i == 1) {
                ASSERT_EQ(vertex->setColor(blue, false), Tarn::eOk);
            }
            (i == 0 ? byLayer : own).push_back(vertexId);
            ASSERT_EQ(vertex->close(), Tarn::eOk);
        }
        // The vertices are already in place here. Passing false for both properties leaves them
        // alone, so vertex 0 is still expected by layer at the end, neither green nor with the
        // Global material.
        ASSERT_EQ(polyline->setColor(green, false), Tarn::eOk);
        ASSERT_EQ(polyline->setMaterial(global, false), Tarn::eOk);
        ASSERT_EQ(polyline->close(), Tarn::eOk);
    }
    ASSERT_EQ(space->close(), Tarn::eOk);

    const auto folder = std::filesystem::temp_directory_path() / ("kodb-vertices-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::u16string file = kodb::test::widen((folder / "old.zsf").string());
    ASSERT_EQ(database.saveAs(file.c_str(), false, KoDb::kZsf2004), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(file.c_str()), Tarn::eOk);
    // Removed before the checks, so an ASSERT that fails further down leaves no folder behind.
    std::filesystem::remove_all(folder);

    struct Expected
    {
        const std::vector<KoDbObjectId>* ids;
        // Zero stands for a colour by layer and picks the isByLayer check below; green and blue
        // both have values other than zero.
        std::uint32_t color;
        bool material;
    };
    for (const Expected& expected : {Expected{&polylines, green.color(), true}, Expected{&byLayer, 0, false},
                                     Expected{&own, blue.color(), false}}) {
        for (const KoDbObjectId& made : *expected.ids) {
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, made.handle()), Tarn::eOk);
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
            const KoCmColor color = entity->color();
            const KoDbObjectId material = entity->materialId();
            EXPECT_EQ(entity->close(), Tarn::eOk);
            char16_t handle[17] = {};
            made.handle().getIntoAsciiBuffer(handle);
            // The same checks run over several objects, so each failure message carries the handle
            // of the one at fault. Copying character by character from the wide buffer works
            // because a handle's hex digits are plain ASCII.
            SCOPED_TRACE("handle " + std::string(handle, handle + std::char_traits<char16_t>::length(handle)));
            if (expected.color)
                EXPECT_EQ(color.color(), expected.color);
            else
                EXPECT_TRUE(color.isByLayer());
            // The two ids belong to different drawings and could never be equal, so the handles
            // are compared. This counts on the Global material keeping its handle through the save
            // and the read.
            EXPECT_EQ(material.handle() == global.handle(), expected.material);
        }
    }
}

TEST_F(NamedColors, OldFormatsCarryTheColourBookKeyInTheEntitysExtendedData)
{
    const KoDbObjectId id = addLine(named(66, u"LEGACY"));
    KoDbEntity* line = open(id, KoDb::kForWrite);
    // The two legacy steps are called on the implementation object itself, so the test can look at
    // the extended data between them with no file involved.
    auto* imp = static_cast<KoDbImpEntity*>(line->imp());
    imp->addLegacyRenderXData(21);
    resbuf* data = line->xData(u"TARN");
    bool keyed = false;
    // Any string item equal to the key will do; its place in the chain does not matter.
    for (const resbuf* item = data; item; item = item->rbnext)
        keyed = keyed || (item->restype == 1000 && std::u16string(item->resval.rstring) == u"BOOK$LEGACY");
    koutRelRb(data);
    EXPECT_TRUE(keyed);
    // An older program keeps only the index; reading back gives the colour its names again.
    imp->storeColorIndex(imp->colorIndex());
    // The extended data written above is still on the line. The restore takes the key from it and
    // ties the line to the dictionary entry again, which gives back the name along with red 66.
    imp->restoreLegacyRenderXData();
    const KoCmColor color = line->color();
    EXPECT_EQ(line->close(), Tarn::eOk);
    ASSERT_TRUE(color.hasColorName());
    EXPECT_EQ(std::u16string(color.colorName()), u"LEGACY");
    EXPECT_EQ(color.red(), 66);
}

} // namespace

namespace {

// The output is cleared first, so the returned text holds what this one call printed and an
// earlier listing cannot satisfy a search.
std::u16string listing(const KoDbEntity& entity, kodb::test::TestHost& host)
{
    host.clearOutput();
    entity.list();
    return host.output();
}

TEST_F(NamedColors, PlotStylesByIdNamePlaceholdersOfThePlotStyleNames)
{
    ASSERT_EQ(database.setPlotStyleMode(false), Tarn::eOk);
    KoDbDictionaryWithDefault* names = nullptr;
    ASSERT_EQ(database.getPlotStyleNameDictionary(names, KoDb::kForWrite), Tarn::eOk);
    // Read while the dictionary is open, to be compared later with the id the line reports.
    const KoDbObjectId normal = names->defaultId();
    auto* thick = new KoDbPlaceHolder;
    KoDbObjectId thickId;
    // After setAt the placeholder belongs to the drawing but is still open, so it needs a close of
    // its own besides the dictionary's.
    ASSERT_EQ(names->setAt(u"Thick", thick, thickId), Tarn::eOk);
    ASSERT_EQ(thick->close(), Tarn::eOk);
    ASSERT_EQ(names->close(), Tarn::eOk);

    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const KoDbObjectId id = addLine(red);
    KoDbEntity* line = open(id, KoDb::kForWrite);
    // The layer table is no placeholder, so its id is turned down. The line keeps the style it
    // had, and its listing has no plot style line.
    EXPECT_EQ(line->setPlotStyleName(KoDb::kPlotStyleNameById, database.layerTableId()), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(listing(*line, host).find(u"Plot style"), std::u16string::npos);

    // The dictionary default answers as the default entry by id.
    ASSERT_EQ(line->setPlotStyleName(KoDb::kPlotStyleNameIsDictDefault), Tarn::eOk);
    KoDbObjectId style;
    EXPECT_EQ(line->getPlotStyleNameId(style), KoDb::kPlotStyleNameById);
    EXPECT_EQ(style, normal);
    // The listing prints the entry's key in the dictionary, which is Normal for the default entry.
    EXPECT_NE(listing(*line, host).find(u"Plot style: Normal\n"), std::u16string::npos);

    ASSERT_EQ(line->setPlotStyleName(KoDb::kPlotStyleNameById, thickId), Tarn::eOk);
    EXPECT_EQ(line->getPlotStyleNameId(style), KoDb::kPlotStyleNameById);
    EXPECT_EQ(style, thickId);
    const std::u16string text = listing(*line, host);
    EXPECT_NE(text.find(u"Plot style: Thick\n"), std::u16string::npos) << std::string(text.begin(), text.end());
    // The line's material was never set, and a material by layer gets no line in the listing.
    EXPECT_EQ(text.find(u"Material"), std::u16string::npos);
    EXPECT_EQ(line->close(), Tarn::eOk);
}

TEST_F(NamedColors, MaterialsOtherThanByLayerAreListedByName)
{
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    KoDbEntity* line = open(addLine(red), KoDb::kForWrite);
    KoDbDictionary* materials = nullptr;
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId global;
    ASSERT_EQ(materials->getAt(u"Global", global), Tarn::eOk);
    ASSERT_EQ(materials->close(), Tarn::eOk);
    ASSERT_EQ(line->setMaterial(global), Tarn::eOk);
    // The search text ends with the line break, so a longer name that merely begins with Global
    // would not match.
    EXPECT_NE(listing(*line, host).find(u"Material: Global\n"), std::u16string::npos);
    EXPECT_EQ(line->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(NamedColors, OldFormatsCarryThePlotStyleByName)
{
    ASSERT_EQ(database.setPlotStyleMode(false), Tarn::eOk);
    KoDbDictionaryWithDefault* names = nullptr;
    ASSERT_EQ(database.getPlotStyleNameDictionary(names, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId normal = names->defaultId();
    auto* thin = new KoDbPlaceHolder;
    KoDbObjectId thinId;
    ASSERT_EQ(names->setAt(u"Thin", thin, thinId), Tarn::eOk);
    ASSERT_EQ(thin->close(), Tarn::eOk);
    ASSERT_EQ(names->close(), Tarn::eOk);

    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    KoDbEntity* line = open(addLine(red), KoDb::kForWrite);
    auto* imp = static_cast<KoDbImpEntity*>(line->imp());
    // Thin is set by id, yet the older formats carry its name, so the chain is searched for the
    // dictionary key and not for a handle.
    ASSERT_EQ(line->setPlotStyleName(KoDb::kPlotStyleNameById, thinId), Tarn::eOk);
    imp->addLegacyRenderXData(21);
    resbuf* data = line->xData(u"TARN");
    bool named = false;
    for (const resbuf* item = data; item; item = item->rbnext)
        named = named || (item->restype == 1000 && std::u16string(item->resval.rstring) == u"Thin");
    koutRelRb(data);
    EXPECT_TRUE(named);

    // With the stored id cleared, the name in the extended data is the one trace of Thin left. The
    // restore has to look it up among the drawing's plot style names to reach thinId again.
    imp->storePlotStyle(KoDbObjectId::kNull);
    imp->restoreLegacyRenderXData();
    KoDbObjectId style;
    EXPECT_EQ(line->getPlotStyleNameId(style), KoDb::kPlotStyleNameById);
    EXPECT_EQ(style, thinId);

    // A style by id that names nothing takes the style of its colour.
    imp->storePlotStyle(KoDbObjectId::kNull);
    // The mode now says explicit while the id is null, a style by id that points nowhere. The
    // restore settles on the dictionary's default entry, and Thin does not come back a second
    // time.
    imp->storeMode(KoDbImpEntity::kPlotStyleModeShift, KoDbImpEntity::kModeExplicit, KoDbImpEntity::kSlotPlotStyle);
    imp->restoreLegacyRenderXData();
    EXPECT_EQ(line->getPlotStyleNameId(style), KoDb::kPlotStyleNameById);
    EXPECT_EQ(style, normal);
    EXPECT_EQ(line->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(NamedColors, AListOfGroupsGivesAnEntityNoGroupAsReactor)
{
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const KoDbObjectId group = kodb::test::addObject(database, new KoDbGroup);
    const KoDbObjectId other = addLine(red);
    // Builds by hand what an exchange file holds for an object's reactors: an opening 102 item,
    // two 330 references and a closing 102 item. The first reference is a group, the second an
    // ordinary line.
    resbuf* chain = koutBuildList(102, u"{TARN_REACTORS", RTNONE);
    resbuf* first = koutNewRb(330);
    resbuf* second = koutNewRb(330);
    ASSERT_EQ(kodbGetKdsName(first->resval.rlname, group), Tarn::eOk);
    ASSERT_EQ(kodbGetKdsName(second->resval.rlname, other), Tarn::eOk);
    // Links the four pieces into one chain, so a single koutRelRb at the end frees them all.
    chain->rbnext = first;
    first->rbnext = second;
    second->rbnext = koutBuildList(102, u"}", RTNONE);
    KoDbEntity* line = open(addLine(red), KoDb::kForWrite);
    {
        // The filer reads from the chain, so it lives in a block of its own and is gone before the
        // chain is freed.
        BagInFiler in(chain, &database);
        in.haltAtClassBoundries(true);
        // Calls the base class's reader by name, so just the part that KoDbObject handles, the
        // reactor list included, is read into the line.
        ASSERT_EQ(line->KoDbObject::ztxInFields(&in), Tarn::eOk);
    }
    // Both ids name objects of this drawing and arrive in the same list, so the class of the
    // object alone decides that the group is left out.
    EXPECT_FALSE(line->hasPersistentReactor(group));
    EXPECT_TRUE(line->hasPersistentReactor(other));
    EXPECT_EQ(line->close(), Tarn::eOk);
    (void)koutRelRb(chain);
}

} // namespace

namespace {

// Looks for the string RTMaterial with a 1005 item right after it whose handle is "0". The test of
// rbnext comes before the next item is read, because RTMaterial could be the last item of the
// chain.
bool hasMaterialItem(KoDbEntity& line)
{
    resbuf* data = line.xData(u"TARN");
    bool found = false;
    for (const resbuf* item = data; item; item = item->rbnext)
        found =
            found || (item->restype == 1000 && std::u16string(item->resval.rstring) == u"RTMaterial" && item->rbnext &&
                      item->rbnext->restype == 1005 && std::u16string(item->rbnext->resval.rstring) == u"0");
    koutRelRb(data);
    return found;
}

TEST_F(NamedColors, AByLayerMaterialIsNamedOnlyBesideALegacyFinish)
{
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_TRUE(registerAppID(&database, u"OTHER"));
    // The pass without the finish has to come first, since the name registered in the second pass
    // stays in the drawing. The line's own data is the same both times, under OTHER, so the
    // registration alone makes the RTMaterial item appear.
    for (const bool finish : {false, true}) {
        if (finish) {
            ASSERT_TRUE(registerAppID(&database, u"QVE_FINISH"));
        }
        KoDbEntity* line = open(addLine(red), KoDb::kForWrite);
        resbuf* own = koutBuildList(1001, u"OTHER", 1000, u"kept", RTNONE);
        ASSERT_EQ(line->setXData(own), Tarn::eOk);
        koutRelRb(own);
        static_cast<KoDbImpEntity*>(line->imp())->addLegacyRenderXData(25);
        EXPECT_EQ(hasMaterialItem(*line), finish);
        EXPECT_EQ(line->close(), Tarn::eOk);
    }
}

} // namespace

namespace {

TEST_F(NamedColors, ANamedWblockKeysColoursByTheDuplicateRule)
{
    (void)addLine(named(90, u"X"));
    const KoDbObjectId source = entryOf(u"BOOK$X");
    KoDbDatabase target;
    KoDbDictionary* colors = nullptr;
    ASSERT_EQ(target.getColorDictionary(colors, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId colorsId = colors->objectId();
    // Both the plain key and the first mangled one are taken in the target, so a clone that
    // mangles its key has to go on to $1$BOOK$X.
    for (const char16_t* key : {u"$0$BOOK$X", u"BOOK$X"}) {
        auto* existing = new KoDbColor;
        existing->setColor(named(90, u"X"));
        KoDbObjectId id;
        ASSERT_EQ(colors->setAt(key, existing, id), Tarn::eOk);
        ASSERT_EQ(existing->close(), Tarn::eOk);
    }
    const std::uint32_t before = colors->numEntries();
    // Closed before cloning, because the clones add to this dictionary; colorsId still names it
    // afterwards.
    ASSERT_EQ(colors->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    ids.append(source);
    {
        KoDbIdMapping map;
        ASSERT_EQ(database.wblockCloneObjects(ids, colorsId, map, KoDb::kDupIgnore), Tarn::eOk);
    }
    {
        // A fresh map, so nothing recorded by the first clone is carried into the second.
        KoDbIdMapping map;
        ASSERT_EQ(database.wblockCloneObjects(ids, colorsId, map, KoDb::kDupMangleName), Tarn::eOk);
    }
    ASSERT_EQ(target.getColorDictionary(colors, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(colors->numEntries(), before + 1) << "the rule that ignores keeps the entry there";
    EXPECT_TRUE(colors->has(u"$1$BOOK$X"));
    ASSERT_EQ(colors->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(NamedColors, AnOldRenderFinishGivesTheEntityItsMaterial)
{
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_TRUE(registerAppID(&database, u"QVE_FINISH"));
    ASSERT_TRUE(registerAppID(&database, u"QVE_MATERIAL"));
    // Makes the entity that a finish points to: its extended data names the material, and its
    // handle comes back as text because the finish refers to it by handle.
    auto holderNamed = [&](const char16_t* material) {
        KoDbEntity* holder = open(addLine(red), KoDb::kForWrite);
        resbuf* data = koutBuildList(1001, u"QVE_MATERIAL", 1000, material, RTNONE);
        EXPECT_EQ(holder->setXData(data), Tarn::eOk);
        koutRelRb(data);
        char16_t handle[20] = {};
        holder->objectId().handle().getIntoAsciiBuffer(handle);
        EXPECT_EQ(holder->close(), Tarn::eOk);
        return std::u16string(handle);
    };
    // The line comes back open for write, unlike the holder above, and each use below closes it.
    auto finishedLine = [&](const std::u16string& handle) {
        KoDbEntity* line = open(addLine(red), KoDb::kForWrite);
        resbuf* data = koutBuildList(1001, u"QVE_FINISH", 1005, handle.c_str(), RTNONE);
        EXPECT_EQ(line->setXData(data), Tarn::eOk);
        koutRelRb(data);
        return line;
    };

    KoDbObjectId material;
    // The cases work along the chain from entity to finish to holder to material: no entity, an
    // entity without a finish, a holder whose material the drawing lacks, and last one that leads
    // to Global. Each break has its own status.
    EXPECT_EQ(materialFromLegacyFinish(material, nullptr), Tarn::eNullObjectPointer);
    KoDbEntity* plain = open(addLine(red), KoDb::kForWrite);
    EXPECT_EQ(materialFromLegacyFinish(material, plain), Tarn::eNotApplicable);
    EXPECT_EQ(plain->close(), Tarn::eOk);

    KoDbEntity* missing = finishedLine(holderNamed(u"NoSuchMaterial"));
    EXPECT_EQ(materialFromLegacyFinish(material, missing), Tarn::eKeyNotFound);
    EXPECT_EQ(missing->close(), Tarn::eOk);

    // Read back from an older format without a material item, the entity takes the finish's material.
    KoDbEntity* line = finishedLine(holderNamed(u"Global"));
    ASSERT_EQ(materialFromLegacyFinish(material, line), Tarn::eOk);
    EXPECT_EQ(material, database.globalMaterial());
    // Set to by layer first, so that finding Global afterwards shows the restore put it there.
    ASSERT_EQ(line->setMaterial(database.byLayerMaterial()), Tarn::eOk);
    static_cast<KoDbImpEntity*>(line->imp())->restoreLegacyRenderXData();
    EXPECT_EQ(line->materialId(), database.globalMaterial());
    EXPECT_EQ(line->close(), Tarn::eOk);
}

} // namespace

namespace {

// The clone of an entity names the clone of its colour object, not the source drawing's entry.
TEST_F(NamedColors, AWblockedEntityNamesItsColourInTheTargetDrawing)
{
    const KoDbObjectId line = addLine(named(70, u"CLONED"));
    KoDbDatabase target;
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, target.blockTableId(), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId targetSpace = KoDbBlockTable::cast(table)->modelSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    ids.append(line);
    KoDbIdMapping map;
    ASSERT_EQ(database.wblockCloneObjects(ids, targetSpace, map, KoDb::kDupIgnore), Tarn::eOk);
    // A lookup key: just the source line's id is filled in, and compute supplies the clone's id as
    // the pair's value.
    KoDbIdPair pair(line, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map.compute(pair));
    KoDbEntity* clone = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(clone, pair.value(), KoDb::kForRead), Tarn::eOk);
    const auto* imp = static_cast<const KoDbImpEntity*>(clone->imp());
    ASSERT_TRUE(imp->hasColorObject());
    // A reference back into the source drawing could still give the right name, so the test checks
    // which drawing the id belongs to as well.
    EXPECT_EQ(imp->colorObjectId().database(), &target);
    EXPECT_EQ(std::u16string(clone->color().colorName()), u"CLONED");
    EXPECT_EQ(clone->close(), Tarn::eOk);
}

} // namespace

namespace {

/// A filer that calls itself an id translation and keeps every hard pointer written through it.
class XlateIdLog : public KoDbZsfCopyFiler
{
public:
    KoDb::FilerType filerType() const override { return KoDb::kIdXlateFiler; }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override
    {
        // Logged first, then passed on to the base class, which stores it; without that the filer
        // could not be read back later in the test.
        ids.push_back(id);
        return KoDbZsfCopyFiler::writeHardPointerId(id);
    }
    std::vector<KoDbObjectId> ids;
};

// An id translation meets an entity's references in one order: layer, linetype, material, colour object, plot style.
TEST_F(NamedColors, AnIdTranslationTakesTheColourObjectBeforeThePlotStyle)
{
    ASSERT_EQ(database.setPlotStyleMode(false), Tarn::eOk);
    KoDbDictionaryWithDefault* names = nullptr;
    ASSERT_EQ(database.getPlotStyleNameDictionary(names, KoDb::kForWrite), Tarn::eOk);
    auto* thin = new KoDbPlaceHolder;
    KoDbObjectId thinId;
    ASSERT_EQ(names->setAt(u"Thin", thin, thinId), Tarn::eOk);
    ASSERT_EQ(thin->close(), Tarn::eOk);
    ASSERT_EQ(names->close(), Tarn::eOk);

    // A named colour and a plot style by id together make the line write all five references, so
    // the order can be checked in one go.
    KoDbEntity* line = open(addLine(named(40, u"ORDERED")), KoDb::kForWrite);
    ASSERT_EQ(line->setPlotStyleName(KoDb::kPlotStyleNameById, thinId), Tarn::eOk);
    const auto* imp = static_cast<const KoDbImpEntity*>(line->imp());
    ASSERT_TRUE(imp->hasColorObject());
    XlateIdLog filer;
    ASSERT_EQ(imp->zsfOutFields(&filer), Tarn::eOk);
    // Comparing whole vectors checks the number of references as well as their order, so an extra
    // or missing hard pointer fails too.
    const std::vector<KoDbObjectId> expected{line->layerId(), imp->linetypeId(), imp->materialId(),
                                             imp->colorObjectId(), thinId};
    EXPECT_EQ(filer.ids, expected);

    // Read back through the same layout, the colour object and the plot style come back in their places.
    filer.rewind();
    ASSERT_EQ(static_cast<KoDbImpEntity*>(line->imp())->zsfInFields(&filer), Tarn::eOk);
    // imp is the same object that was just read into, so this sees the new state; expected[3] is
    // the colour object's id noted before the read.
    EXPECT_EQ(imp->colorObjectId(), expected[3]);
    KoDbObjectId style;
    EXPECT_EQ(line->getPlotStyleNameId(style), KoDb::kPlotStyleNameById);
    EXPECT_EQ(style, thinId);
    EXPECT_EQ(line->close(), Tarn::eOk);
}

} // namespace
