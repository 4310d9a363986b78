/*
 * Sends drawings through exchange files and back, and checks the text of the files themselves.
 * Most tests follow one path: build a database, write it with a version and a precision, read the
 * file into a new database and compare the two by handles, names and values, since object ids do
 * not carry over. A precision of 16 gives a text file with full digits and -1 a binary one.
 * Objects opened by hand must be closed before the database is written or the object is opened
 * again for another use. Further tests look for groups in the written text, call the number
 * formatting directly or make file operations fail.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/header/app_system_variables.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy_entity_data.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/formats/zsf/preview.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/entities/mtext.h>

#include <kodb/platform/files/file_faults.h>

#include "formats/ztx/ztx_out_filer.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Folder = kodb::test::TempFolder;
using kodb::test::bytesOf;

// A drawing with one layer of colour 3 and three lines on it, ready once constructed. The ids in
// lines stand in the order of appending, which is also the order in which linesOf returns the
// lines.
struct Drawing
{
    // Checks here are of the EXPECT kind because googletest's fatal assertions return from the
    // function and cannot be used in a constructor. A failed step is therefore reported while the
    // construction goes on.
    Drawing()
    {
        KoDbObject* table = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(layerName.c_str()), Tarn::eOk);
        KoCmColor color;
        EXPECT_EQ(color.setColorIndex(3), Tarn::eOk);
        layer->setColor(color);
        EXPECT_EQ(KoDbLayerTable::cast(table)->add(layerId, layer), Tarn::eOk);
        EXPECT_EQ(layer->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);

        KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForWrite);
        for (int i = 0; i < 3; ++i) {
            // The coordinates need many digits: for i = 1 the line runs from (1, 0.1, -2.5) to
            // (3.333..., 0.0000001, 12345.6789). Neither 0.1 nor 10/3 has an exact double, and a
            // short precision would lose the small y of the end point.
            auto* line = new KoDbLine(KoGePoint3d(i, 0.1 * i, -2.5), KoGePoint3d(10.0 / 3.0, 1e-7 * i, 12345.6789));
            EXPECT_EQ(line->setLayer(layerId), Tarn::eOk);
            KoDbObjectId id;
            EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
            lines.push_back(id);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        EXPECT_EQ(space->close(), Tarn::eOk);
    }

    // The block table is open just long enough to learn the id of model space. The returned record
    // is left open in the mode asked for, and the caller has to close it; a caller that wants to
    // survive a failed open must test for null, as linesOf does.
    static KoDbBlockTableRecord* openModelSpace(KoDbDatabase& database, KoDb::OpenMode mode)
    {
        KoDbObject* table = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId id = KoDbBlockTable::cast(table)->modelSpaceId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        KoDbObject* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, id, mode), Tarn::eOk);
        return KoDbBlockTableRecord::cast(space);
    }

    // Members are constructed in the order of declaration and destroyed in reverse, so the host
    // exists before the database is made and outlives it. Moving it below the database would break
    // that.
    kodb::test::TestHost host;
    KoDbDatabase database;
    // Holds a space, which releases up to 14 replace, one accented Latin letter and one Chinese
    // character, so the name tests both the renaming and the character encoding of each version.
    std::u16string layerName = u"Walls \u00e9\u4e2d";
    KoDbObjectId layerId;
    std::vector<KoDbObjectId> lines;
};

// What a line is compared by across two databases: the handle as a plain number and the layer by
// its name, as both keep their meaning outside the drawing they came from.
struct LineValues
{
    std::uint64_t handle;
    KoGePoint3d start, end;
    std::u16string layer;
};

// Walks model space in order and keeps the lines, passing over entities of other classes. Each
// entity is closed before the next step, also when it is no line. If model space cannot be opened
// the result is empty, which the size checks of the tests catch.
std::vector<LineValues> linesOf(KoDbDatabase& database)
{
    std::vector<LineValues> found;
    KoDbBlockTableRecord* space = Drawing::openModelSpace(database, KoDb::kForRead);
    if (!space)
        return found;
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(space->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* line = KoDbLine::cast(entity)) {
            std::u16string layerName;
            KoDbObject* layer = nullptr;
            // The layer id means nothing in another drawing, so it is followed to the record and
            // the name is copied before the layer is closed. If the layer cannot be opened the
            // name stays empty and will not match the expected one.
            if (kodbOpenKoDbObject(layer, line->layerId(), KoDb::kForRead) == Tarn::eOk) {
                const char16_t* name = nullptr;
                if (KoDbLayerTableRecord::cast(layer)->getName(name) == Tarn::eOk && name)
                    layerName = name;
                EXPECT_EQ(layer->close(), Tarn::eOk);
            }
            found.push_back({line->objectId().handle().value(), line->startPoint(), line->endPoint(), layerName});
        }
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
    return found;
}

// Returns the colour as constructed when the table or the layer cannot be found; that case gives
// no error of its own, so callers compare the colour index with the one they expect.
KoCmColor layerColor(KoDbDatabase& database, const std::u16string& name)
{
    KoCmColor color;
    KoDbObject* table = nullptr;
    if (kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForRead) != Tarn::eOk)
        return color;
    KoDbObjectId id;
    if (KoDbLayerTable::cast(table)->getAt(name.c_str(), id) == Tarn::eOk) {
        KoDbObject* layer = nullptr;
        if (kodbOpenKoDbObject(layer, id, KoDb::kForRead) == Tarn::eOk) {
            color = KoDbLayerTableRecord::cast(layer)->color();
            EXPECT_EQ(layer->close(), Tarn::eOk);
        }
    }
    EXPECT_EQ(table->close(), Tarn::eOk);
    return color;
}

} // namespace

// Writes the same drawing ten times, in five versions as text and as binary, and reads each file
// into a fresh database. Handles, layer names, end points and the layer colour are compared with
// the values taken from the original before the first write.
TEST(ZtxRoundTrip, LayersAndLinesComeBackFromTextAndBinaryInEveryVersion)
{
    Folder folder;
    Drawing drawing;
    const std::vector<LineValues> expected = linesOf(drawing.database);
    ASSERT_EQ(expected.size(), 3u);
    // The first number of each pair is cast to the file version and the second to the maintenance
    // release.
    const std::pair<int, int> versions[] = {{27, 53}, {25, 104}, {23, 18}, {21, 0}, {18, 0}};
    for (const auto& [version, maintenance] : versions) {
        for (const int precision : {16, -1}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " precision " << precision);
            const std::u16string name = folder.file("drawing.ztx");
            ASSERT_EQ(kodbZtxOutAsVersion(&drawing.database, name.c_str(), precision,
                                          static_cast<KoDb::KoDbZsfVersion>(version),
                                          static_cast<KoDb::MaintenanceReleaseVersion>(maintenance)),
                      Tarn::eOk);
            const std::vector<std::uint8_t> bytes = bytesOf(folder.path("drawing.ztx"));
            // Makes sure that the 18 bytes taken below exist before they are compared.
            ASSERT_GT(bytes.size(), 22u);
            // The mark is 18 characters long. The comparison works both ways: a binary file must
            // begin with it and a text file must not.
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 18) == "Tarnkit Binary ZTX", precision < 0);
            KoDbDatabase back(false, true);
            ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << std::string(kodb::test::narrow(kodbLastZtxReadMessage()));
            // The seed may have grown, because a read can add objects that take new handles. A
            // smaller seed would let new objects collide with handles already in use.
            EXPECT_GE(back.handseed(), drawing.database.handseed());
            // Releases up to 14 knew no spaces in record names: the layer comes back under its short legal form.
            std::u16string layerName = drawing.layerName;
            if (version <= 21)
                std::replace(layerName.begin(), layerName.end(), u' ', u'_');
            EXPECT_EQ(layerColor(back, layerName).colorIndex(), 3);
            const std::vector<LineValues> found = linesOf(back);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].handle, expected[i].handle);
                EXPECT_EQ(found[i].layer, layerName);
                EXPECT_EQ(found[i].start, expected[i].start);
                EXPECT_EQ(found[i].end, expected[i].end);
            }
        }
    }
}

// Polylines between lines and each other each take their own vertices along, whichever kind came before them.
TEST(ZtxRoundTrip, EachPolylineAmongOtherEntitiesKeepsItsOwnVertices)
{
    Folder folder;
    KoDbDatabase database;
    const KoDbObjectId space = database.currentSpaceId();
    // The polyline joins the space first and is then opened again through its id to take its
    // vertices. Vertex i lies at (i, 2i), at height 0 for the flat kind and 3 for the other. Each
    // vertex is closed at once, the polyline when the pointer goes out of scope at the end.
    const auto addPolyline = [&](bool flat, int vertices) {
        KoDbEntity* polyline = flat ? static_cast<KoDbEntity*>(new KoDb2dPolyline) : new KoDb3dPolyline;
        const KoDbObjectId id = kodb::test::appendToBlock(space, polyline);
        KoDbObjectPointer<KoDbEntity> opened(id, KoDb::kForWrite);
        EXPECT_EQ(opened.status(), Tarn::eOk);
        for (int i = 0; i < vertices; ++i) {
            KoDbObjectId vertexId;
            if (flat) {
                auto* vertex = new KoDb2dVertex(KoGePoint3d(i, 2 * i, 0));
                EXPECT_EQ(KoDb2dPolyline::cast(opened.object())->appendVertex(vertexId, vertex), Tarn::eOk);
                EXPECT_EQ(vertex->close(), Tarn::eOk);
            } else {
                auto* vertex = new KoDb3dPolylineVertex(KoGePoint3d(i, 2 * i, 3));
                EXPECT_EQ(KoDb3dPolyline::cast(opened.object())->appendVertex(vertexId, vertex), Tarn::eOk);
                EXPECT_EQ(vertex->close(), Tarn::eOk);
            }
        }
    };
    const auto addLine = [&] {
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    };
    // The order mixes the kinds so that a polyline follows a line as well as a polyline of the
    // other kind, and a line follows both kinds. With -1 for a line, the expected counts below
    // read off these calls: -1, 2, -1, 3, 1, -1, 4.
    addLine();
    addPolyline(true, 2);
    addLine();
    addPolyline(false, 3);
    addPolyline(true, 1);
    addLine();
    addPolyline(false, 4);
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        const std::u16string name = folder.file("polylines.ztx");
        ASSERT_EQ(database.ztxOut(name.c_str(), precision), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << std::string(kodb::test::narrow(kodbLastZtxReadMessage()));
        std::vector<int> counts;
        for (const KoDbObjectId& id : kodb::test::entityIds(back.currentSpaceId())) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            ASSERT_EQ(entity.status(), Tarn::eOk);
            // The iterator is handed over to the caller, so it is owned here and freed with each
            // turn. It stays null for an entity that is no polyline.
            std::unique_ptr<KoDbObjectIterator> vertices;
            if (auto* flat = KoDb2dPolyline::cast(entity.object()))
                vertices.reset(flat->vertexIterator());
            else if (auto* spatial = KoDb3dPolyline::cast(entity.object()))
                vertices.reset(spatial->vertexIterator());
            // -1 tells an entity without vertices by nature from a polyline that came back empty,
            // which would count 0.
            int count = -1;
            if (vertices)
                for (count = 0; !vertices->done(); vertices->step())
                    ++count;
            counts.push_back(count);
        }
        EXPECT_EQ(counts, (std::vector<int>{-1, 2, -1, 3, 1, -1, 4}));
    }
}

// Each entity comes back with its own colour: a full colour read for one record is never left to the records
// after it that give an index alone or no colour at all.
TEST(ZtxRoundTrip, EachEntityKeepsItsOwnColourWhateverTheOneBeforeItHad)
{
    Folder folder;
    KoDbDatabase database;
    const KoDbObjectId space = database.currentSpaceId();
    const auto full = [](std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        KoCmColor color;
        EXPECT_EQ(color.setRGB(red, green, blue), Tarn::eOk);
        return color;
    };
    const auto indexed = [](std::uint16_t index) {
        KoCmColor color;
        EXPECT_EQ(color.setColorIndex(index), Tarn::eOk);
        return color;
    };
    // The order covers the changes that could leak a colour: a full colour followed by an index
    // (10, 20, 30 then 5), by a by-layer entity (1, 2, 3 then 256) and by another full colour
    // (200, 100, 0 then 1, 2, 3), besides the ways back from an index to a full colour.
    const std::vector<KoCmColor> colors = {full(10, 20, 30),  indexed(5),      indexed(256),
                                           full(200, 100, 0), full(1, 2, 3),   indexed(256),
                                           indexed(7),        full(9, 9, 250), indexed(256)};
    for (const KoCmColor& color : colors) {
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
        EXPECT_EQ(line->setColor(color), Tarn::eOk);
        kodb::test::appendToBlock(space, line);
    }
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        const std::u16string name = folder.file("colours.ztx");
        ASSERT_EQ(database.ztxOut(name.c_str(), precision), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << std::string(kodb::test::narrow(kodbLastZtxReadMessage()));
        std::vector<KoCmColor> read;
        for (const KoDbObjectId& id : kodb::test::entityIds(back.currentSpaceId())) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            ASSERT_EQ(entity.status(), Tarn::eOk);
            read.push_back(entity->color());
        }
        // Entities are matched to colours by position alone, so the counts have to agree before
        // the loop may index both lists.
        ASSERT_EQ(read.size(), colors.size());
        for (std::size_t i = 0; i < colors.size(); ++i) {
            // The whole colour is compared, not just its index. The message shows the method as
            // well, since a leaked full colour could differ in the method while the index looks
            // right.
            EXPECT_TRUE(read[i] == colors[i])
                << i << ": method " << static_cast<int>(read[i].colorMethod()) << ", index " << read[i].colorIndex();
        }
    }
}

// A file in UTF-8 holds every character as itself: the code of a character that a user typed into MText is text
// like any other and comes back as it was written, in either form.
TEST(ZtxRoundTrip, MTextContentsOfTheNewestVersionComeBackWithTheirCharacterCodes)
{
    Folder folder;
    const std::u16string contents = u"\\U+00B0 and \\u+0041, \u00e9t\u00e9";
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        // Declared outside the inner block because the drawing is gone by the time the file is
        // read; the handle is all that is needed to find the text again.
        KoDbHandle handle;
        const std::u16string name = folder.file("mtext.ztx");
        {
            KoDbDatabase drawing;
            auto* text = new KoDbMText();
            ASSERT_EQ(text->setContents(contents.c_str()), 0);
            handle = kodb::test::appendToBlock(drawing.currentSpaceId(), text).handle();
            ASSERT_EQ(kodbZtxOutAsVersion(&drawing, name.c_str(), precision, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent),
                      Tarn::eOk);
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbMText> read(id, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        // contents returns a new array that the caller has to release with delete[], so it is
        // copied into a string for the comparison first.
        char16_t* got = read->contents();
        EXPECT_EQ(std::u16string(got), contents);
        delete[] got;
    }
}

// The first write uses six decimals and the attempts after it sixteen or an invalid value. A write
// that went through by mistake would therefore change the bytes, for instance 3.333333 into
// 3.333333333333333, and not pass unnoticed.
TEST(ZtxWrite, AFailedWriteIsReportedAndLeavesTheEarlierFile)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("kept.ztx");
    ASSERT_EQ(drawing.database.ztxOut(name.c_str(), 6), Tarn::eOk);
    const std::vector<std::uint8_t> before = bytesOf(folder.path("kept.ztx"));
    // The two faults hit different stages: one while the contents go out, the other when the
    // finished file is to take the name of the earlier one. The fault object lives for one turn of
    // the loop, so the faults do not add up.
    for (const auto operation : {kodb::platform::FileOperation::write, kodb::platform::FileOperation::rename}) {
        kodb::platform::ScopedFileFault fault(operation, 1, kodb::platform::SystemError::diskFull);
        EXPECT_NE(drawing.database.ztxOut(name.c_str(), 16), Tarn::eOk);
    }
    EXPECT_EQ(bytesOf(folder.path("kept.ztx")), before);
    // Nothing but the target is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")), {}), 1);
    // Arguments that no file can be written for change nothing.
    EXPECT_EQ(drawing.database.ztxOut(name.c_str(), 17), Tarn::eInvalidInput);
    // With the 17 above, this marks the ends of the accepted range: -1, which means binary, up to
    // 16.
    EXPECT_EQ(drawing.database.ztxOut(name.c_str(), -2), Tarn::eInvalidInput);
    EXPECT_EQ(drawing.database.ztxOut(nullptr, 16), Tarn::eInvalidInput);
    EXPECT_EQ(kodbZtxOutAsR12(&drawing.database, name.c_str(), 17), Tarn::eInvalidInput);
    EXPECT_EQ(kodbZtxOutAsR12(&drawing.database, nullptr, 16), Tarn::eInvalidInput);
    {
        // A release 12 write that fails keeps the earlier file as well.
        kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::write, 1,
                                              kodb::platform::SystemError::diskFull);
        EXPECT_NE(kodbZtxOutAsR12(&drawing.database, name.c_str(), 16), Tarn::eOk);
    }
    // Compared a second time because the release 12 writer is another entry point, with its own
    // refused arguments and its own failed write since the first comparison.
    EXPECT_EQ(bytesOf(folder.path("kept.ztx")), before);
}

// A write shows one meter: a step for each object written, the file's name in its text; it is stopped also when
// the write fails.
TEST(ZtxWrite, OneMeterCountsTheObjectsWrittenAndStops)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("progress.ztx");
    // The host collects the records of all meters, so the test counts from where the list stands
    // now.
    const std::size_t before = drawing.host.progress().size();
    ASSERT_EQ(drawing.database.ztxOut(name.c_str(), 6), Tarn::eOk);
    ASSERT_EQ(drawing.host.progress().size(), before + 1);
    const kodb::test::ProgressRecord& meter = drawing.host.progress().back();
    EXPECT_TRUE(meter.started);
    EXPECT_TRUE(meter.stopped);
    // The steps must exceed the three lines, since tables, dictionaries and other objects of the
    // drawing are written as well. The exact number is left open.
    EXPECT_GT(meter.steps, static_cast<std::int32_t>(drawing.lines.size()));
    EXPECT_LE(meter.steps, meter.limit);
    EXPECT_NE(meter.title.find(name), std::u16string::npos);

    // The folder in this path does not exist, so the file cannot be written.
    EXPECT_NE(drawing.database.ztxOut(folder.file("missing/progress.ztx").c_str(), 6), Tarn::eOk);
    // Compares the two flags with each other and does not ask for both to be true: a write that
    // fails early may have a meter that was not started, but one that was started must also have
    // been stopped.
    for (const kodb::test::ProgressRecord& record : drawing.host.progress())
        EXPECT_EQ(record.started, record.stopped);
}

// The precision is the largest number of decimals. Trailing zeros go, but one decimal stays unless
// the precision is 0: 2.0 gives "2.0" at six and "2" at none. A value that rounds to nothing loses
// its sign, so -0.00001 at three decimals is "0.0".
TEST(ZtxWrite, RealsHaveTheDigitsOfTheirPrecision)
{
    struct Case
    {
        double value;
        int precision;
        const char* text;
    };
    // Very large values switch to an exponent with as many decimals as the precision asks for:
    // 1e25 at six gives "1.000000E+25", while 123456789012.5 stays in plain notation. Very small
    // ones do so at the full precision; at a lower one they become zero, as -2.5e-30 shows at 16
    // and at 0.
    const Case cases[] = {
        {1.5, 6, "1.5"},
        {2.0, 6, "2.0"},
        {2.0, 0, "2"},
        {-3.0, 16, "-3.0"},
        {0.1, 16, "0.1"},
        {10.0 / 3.0, 16, "3.333333333333333"},
        {10.0 / 3.0, 4, "3.3333"},
        {-0.00001, 3, "0.0"},
        {1e-7, 16, "0.0000001"},
        {123456789012.5, 2, "123456789012.5"},
        {1e25, 6, "1.000000E+25"},
        {-2.5e-30, 16, "-2.500000000000000E-30"}, // sixteen decimals would keep nothing of it
        {-2.5e-30, 0, "0"},
        {-1.25e30, 2, "-1.25E+30"},
        {1e150, 3, "1.000E+150"},
        {-std::numeric_limits<double>::max(), 16, "-1.7976931348623157E+308"},
        {4294967296.0, 16, "4294967296.0"},
    };
    for (const Case& c : cases) {
        char text[64];
        // The length comes back as the result, and the string is built from it, so nothing here
        // relies on a terminating zero in the buffer.
        const std::size_t length = kodb::ztx::formatReal(c.value, c.precision, text);
        EXPECT_EQ(std::string(text, length), c.text) << c.value << " at " << c.precision;
        // What is written reads back as the value rounded to its digits.
        if (std::string(c.text).find('E') == std::string::npos && c.precision == 16 && std::fabs(c.value) > 1e-9) {
            // This comparison allows four units in the last place, which is needed:
            // "3.333333333333333" reads back as the double just below 10.0 / 3.0.
            EXPECT_DOUBLE_EQ(std::stod(std::string(text, length)), c.value);
        }
    }
}

// At the full precision a value too small for sixteen decimals goes out in the exponent form, with the digits that
// read back as itself: the smallest normal double, which marks a point as unset, the denormals and every other tiny
// value come back to the bit, as do the largest doubles. A minus zero comes back as zero, as the format writes it.
TEST(ZtxRoundTrip, AtTheFullPrecisionTheMarkersAndTheExtremesComeBackToTheBit)
{
    constexpr double kMin = std::numeric_limits<double>::min();
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kLeast = std::numeric_limits<double>::denorm_min();
    // Includes the neighbours of the smallest normal double on both sides: the step towards 0 is
    // the largest denormal, the step towards 1 the next normal value. The largest double and its
    // neighbour below do the same at the upper end.
    const double values[] = {kMin,
                             -kMin,
                             std::nextafter(kMin, 0.0),
                             std::nextafter(kMin, 1.0),
                             kLeast,
                             -kLeast,
                             3 * kLeast,
                             1e-310,
                             1e-300,
                             -2.5e-30,
                             1.2345678901234567e-200,
                             4.9e-17,
                             -1.0000000000000001e-17,
                             kMax,
                             -kMax,
                             std::nextafter(kMax, 0.0),
                             1e300,
                             1e20,
                             -1e20,
                             0.0,
                             -0.0};
    Folder folder;
    KoDbDatabase database;
    const KoDbObjectId space = database.currentSpaceId();
    // Each value is stored as x of the start, with its sign turned as y, and as z of the end, so
    // one line tests both signs and three different groups.
    for (const double value : values)
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(value, -value, 0), KoGePoint3d(1, 1, value)));
    const std::u16string name = folder.file("extremes.ztx");
    ASSERT_EQ(database.ztxOut(name.c_str(), 16), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << std::string(kodb::test::narrow(kodbLastZtxReadMessage()));
    const std::vector<LineValues> lines = linesOf(back);
    ASSERT_EQ(lines.size(), std::size(values));
    // Both zeros compare equal to 0.0, so a minus zero is expected as the bits of plus zero; other
    // values pass unchanged. The value that was read is not treated this way below, so a minus
    // zero coming out of the file would fail.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double value = values[i];
        EXPECT_EQ(std::bit_cast<std::uint64_t>(lines[i].start.x), bits(value)) << std::hexfloat << value;
        // For the value 0.0 the stored y is -0.0, and here too plus zero is expected.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(lines[i].start.y), bits(-value)) << std::hexfloat << value;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(lines[i].end.z), bits(value)) << std::hexfloat << value;
    }
}

// An angle whose degrees no double holds is written as the angle of the same direction, in text and binary files;
// every other angle keeps its value.
TEST(ZtxRoundTrip, AnAngleBeyondWhatDegreesHoldComesBackAsTheSameDirection)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase database;
    // A radian is about 57.3 degrees, so the degrees overflow once an angle exceeds about kMax /
    // 57.3 = 3.14e306. -4e306 is beyond that in size, while 3e306 gives about 1.72e308 and still
    // fits.
    constexpr double kMax = std::numeric_limits<double>::max();
    // The last one's degrees still fit.
    const double angles[] = {kMax, -kMax, 1e307, -4e306, 3e306};
    // Kept in the order of the angles, so that the same index finds an angle and its viewport
    // after the read.
    std::vector<std::uint64_t> handles;
    KoDbBlockTableRecord* space = Drawing::openModelSpace(database, KoDb::kForWrite);
    for (const double angle : angles) {
        auto* viewport = new KoDbViewport;
        EXPECT_EQ(viewport->setTwistAngle(angle), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(space->appendKoDbEntity(id, viewport), Tarn::eOk);
        handles.push_back(id.handle().value());
        EXPECT_EQ(viewport->close(), Tarn::eOk);
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(testing::Message() << "precision " << precision);
        const std::u16string name = folder.file("angles.ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), precision, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        for (std::size_t i = 0; i < handles.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "twist " << angles[i]);
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, KoDbHandle(handles[i])), Tarn::eOk);
            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, KoDbViewport::desc()), Tarn::eOk);
            const double rotation = KoDbViewport::cast(object)->twistAngle();
            // The last angle keeps its value. The tolerance is relative, about 3e291 here, because
            // the way through degrees and back rounds in the last digits of a very large number.
            if (i + 1 == handles.size()) {
                EXPECT_NEAR(rotation, angles[i], angles[i] * 1e-15);
            } else {
                // The other angles come back reduced to one turn around zero; the bound lies just
                // above pi to leave room for rounding. Sine and cosine are both compared because
                // the sine alone would also accept the mirrored angle, pi minus the true one.
                EXPECT_LE(std::fabs(rotation), 3.141592653589794);
                EXPECT_NEAR(std::sin(rotation), std::sin(angles[i]), 1e-14);
                EXPECT_NEAR(std::cos(rotation), std::cos(angles[i]), 1e-14);
            }
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
    }
}

// Compares fixedDecimal with std::to_chars for 0 to 16 decimals. With 21 chosen values and 4000
// random ones that makes 4021 * 17 = 68357 comparisons, and the first mismatch ends the test.
TEST(ZtxWrite, FixedNotationHasTheDigitsOfTheStandardConversion)
{
    // The first values are exact ties at some number of decimals, where the even digit wins: 0.125
    // gives "0.12" at two decimals and 0.375 gives "0.38"; 2.5 gives "2" at none and 3.5 gives
    // "4". Negative values keep their sign even when they round to zero, so -0.5 gives "-0",
    // unlike the result of formatReal.
    std::vector<double> values = {0.125,
                                  0.375,
                                  2.5,
                                  3.5,
                                  -0.5,
                                  0.0,
                                  -0.0,
                                  1e-20,
                                  -1e-20,
                                  5e-324,
                                  0.1,
                                  123.456,
                                  -57848.10818239378,
                                  9007199254740993.0,
                                  4503599627370495.5,
                                  1e18 + 0.5,
                                  1.5e-7,
                                  0.9999999999999999,
                                  99999.99999999999,
                                  1e300,
                                  2.2250738585072014e-308};
    // Random bit patterns over a wide range of magnitudes, the small ones among them.
    std::mt19937_64 random(11);
    // The generator has a fixed seed, so each run tests the same values and a failure can be
    // repeated.
    for (int i = 0; i < 4000; ++i) {
        const std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
        // The biased exponent runs from 943 to 1082, which covers sizes from 2^-80 to just below
        // 2^60. That stays clear of 0 and 2047, so no denormal, infinity or NaN is made; the
        // denormal in the test comes from the list above.
        const std::uint64_t exponent = 1023 - 80 + random() % 140;
        const std::uint64_t sign = random() & 1;
        values.push_back(std::bit_cast<double>((sign << 63) | (exponent << 52) | mantissa));
    }
    for (const double value : values) {
        for (int decimals = 0; decimals <= 16; ++decimals) {
            // The longest result is 1e300 with 301 digits before the point; with the point and 16
            // decimals that is 318 characters, so 400 are enough.
            char expected[400];
            const auto end =
                std::to_chars(expected, expected + sizeof expected, value, std::chars_format::fixed, decimals);
            ASSERT_EQ(end.ec, std::errc());
            char text[400];
            const std::size_t length = kodb::ztx::fixedDecimal(value, decimals, text);
            ASSERT_EQ(std::string(text, length), std::string(expected, end.ptr)) << value << " with " << decimals;
        }
    }
}

// Stores a preview in the drawing, writes it with the file and fetches it through two functions,
// then reads the drawing too. A file written without a preview must report that it has none, and a
// null name is refused with a status of its own.
TEST(ZtxWrite, ThePreviewGoesOutInChunksAndComesBack)
{
    Folder folder;
    Drawing drawing;
    // A device-independent bitmap: a 40-byte header of a 16 by 16 image of 24 bits, then its pixels.
    std::vector<std::uint8_t> bitmap(40 + 16 * 16 * 3, 0x5A);
    // These three numbers fill bytes 0 to 11: header size, width and height. Bytes 12 and 13 then
    // hold the one plane and 14 and 15 the 24 bits per pixel, low byte first.
    const std::uint32_t header[] = {40, 16, 16};
    std::memcpy(bitmap.data(), header, sizeof header);
    bitmap[12] = 1;
    bitmap[13] = 0;
    bitmap[14] = 24;
    bitmap[15] = 0;
    // Clears bytes 16 to 39, the rest of the header, which would otherwise hold the fill value
    // 0x5A meant for the pixels. A row takes 16 * 3 = 48 bytes, a multiple of four, so no padding
    // is needed and the whole bitmap has 40 + 768 = 808 bytes.
    std::memset(bitmap.data() + 16, 0, 24);
    ASSERT_EQ(drawing.database.setThumbnailBitmaps(bitmap.data(), nullptr), Tarn::eOk);
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        const std::u16string name = folder.file("preview.ztx");
        ASSERT_EQ(drawing.database.ztxOut(name.c_str(), precision, true), Tarn::eOk);
        void* read = nullptr;
        std::uint32_t size = 0;
        ASSERT_EQ(kodbGetThumbnailBitmapFromZtxFile(name.c_str(), read, size), Tarn::eOk);
        ASSERT_GE(size, 40u);
        // Compares the first 16 bytes, that is the sizes, planes and bits per pixel; the pixels
        // are not looked at.
        EXPECT_EQ(std::memcmp(read, bitmap.data(), 16), 0);
        std::free(read);
        // The preview functions of drawing files find it too.
        std::uint8_t* preview = kodbGetPreviewBitmap(name.c_str());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(std::memcmp(preview, bitmap.data(), 16), 0);
        // The two functions hand over their buffers differently: this one is released with
        // delete[], the one before with std::free. Mixing them up would be undefined behaviour.
        delete[] preview;
        // The drawing after the preview is still read.
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        EXPECT_EQ(linesOf(back).size(), 3u);
    }
    const std::u16string bare = folder.file("bare.ztx");
    ASSERT_EQ(drawing.database.ztxOut(bare.c_str(), 16, false), Tarn::eOk);
    void* none = nullptr;
    std::uint32_t size = 0;
    EXPECT_EQ(kodbGetThumbnailBitmapFromZtxFile(bare.c_str(), none, size), Tarn::eNoThumbnailBitmap);
    EXPECT_EQ(kodbGetThumbnailBitmapFromZtxFile(nullptr, none, size), Tarn::eNoFileName);
}

// Puts the first line into a group, writes versions 19 and 27 and checks after each read that the
// line has the group as a persistent reactor. The check starts from the line, so a group that
// merely lists its member would not pass.
TEST(ZtxRoundTrip, GroupsOfVersion19FilesAreJoinedToTheirMembersAfterTheRead)
{
    Folder folder;
    Drawing drawing;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, drawing.database.groupDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* group = new KoDbGroup(u"walls");
    KoDbObjectId groupId;
    // The group is placed in its dictionary, which gives it an id, before it takes a member. The
    // id's handle is what finds the group in the drawings read later.
    ASSERT_EQ(KoDbDictionary::cast(object)->setAt(u"WALLS", group, groupId), Tarn::eOk);
    ASSERT_EQ(group->append(drawing.lines[0]), Tarn::eOk);
    ASSERT_EQ(group->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    for (const int version : {19, 27}) {
        SCOPED_TRACE(version);
        const std::u16string name = folder.file("groups.ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing.database, name.c_str(), 16, static_cast<KoDb::KoDbZsfVersion>(version),
                                      static_cast<KoDb::MaintenanceReleaseVersion>(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        KoDbObjectId line;
        // Line and group are both found through their handles, since the ids in drawing belong to
        // the original database.
        ASSERT_EQ(back.getKoDbObjectId(line, false, drawing.lines[0].handle()), Tarn::eOk);
        KoDbObjectId readGroup;
        ASSERT_EQ(back.getKoDbObjectId(readGroup, false, groupId.handle()), Tarn::eOk);
        KoDbObject* member = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(member, line, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(member->hasPersistentReactor(readGroup));
        EXPECT_EQ(member->close(), Tarn::eOk);
    }
}

// Sends the drawing through three files: a drawing file, an exchange file written from what was
// read, and a drawing file again. Original and last result alone are compared, so a loss at any
// stage shows up there. Each stage reads into a new database, so nothing is carried over in
// memory.
TEST(ZtxRoundTrip, ADrawingFileThroughAnExchangeFileKeepsItsLayersAndLines)
{
    Folder folder;
    Drawing drawing;
    const std::u16string first = folder.file("first.zsf");
    ASSERT_EQ(drawing.database.saveAs(first.c_str()), Tarn::eOk);
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(first.c_str()), Tarn::eOk);
    const std::u16string exchange = folder.file("middle.ztx");
    ASSERT_EQ(read.ztxOut(exchange.c_str(), 16), Tarn::eOk);
    KoDbDatabase middle(false, true);
    ASSERT_EQ(middle.ztxIn(exchange.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const std::u16string last = folder.file("last.zsf");
    ASSERT_EQ(middle.saveAs(last.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(last.c_str()), Tarn::eOk);

    const std::vector<LineValues> expected = linesOf(drawing.database);
    const std::vector<LineValues> found = linesOf(back);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].handle, expected[i].handle);
        EXPECT_EQ(found[i].start, expected[i].start);
        EXPECT_EQ(found[i].end, expected[i].end);
        // The layer is expected under its full name with the space, as no release that renames
        // layers takes part.
        EXPECT_EQ(found[i].layer, drawing.layerName);
    }
    EXPECT_EQ(layerColor(back, drawing.layerName).colorIndex(), 3);
}

TEST(ZtxRoundTrip, TheCurrentMultilineAndTableStylesComeBackByTheirNames)
{
    // The header names both current styles by their keys in their dictionaries, not by a table record's name.
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    // Stores the style under the key and returns its new id, which is needed to make the style
    // current. The style and the dictionary are both closed before the return, so the caller must
    // not use the style pointer afterwards.
    auto addStyle = [&](KoDbObjectId dictionaryId, KoDbObject* style, const char16_t* key) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, dictionaryId, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(KoDbDictionary::cast(object)->setAt(key, style, id), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    };
    // This style has a name of its own besides its key. The table style below is given a key
    // alone, which makes the key the one thing it can be found by.
    auto* walls = new KoDbMlineStyle;
    ASSERT_EQ(walls->setName(u"WALLS"), Tarn::eOk);
    const KoDbObjectId wallsId = addStyle(database.mLStyleDictionaryId(), walls, u"WALLS");
    const KoDbObjectId scheduleId = addStyle(database.tableStyleDictionaryId(), new KoDbTableStyle, u"Schedule");
    ASSERT_EQ(database.setCmlstyleID(wallsId), Tarn::eOk);
    ASSERT_EQ(database.setTablestyle(scheduleId), Tarn::eOk);

    const std::u16string name = folder.file("styles.ztx");
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    // Goes from the style to its owner, the dictionary, and asks that for the key. Any step that
    // fails leaves the key empty, so a current style that was not restored shows as an empty
    // string in the comparison and not as a crash.
    auto keyOf = [](KoDbObjectId id) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            return std::u16string();
        KoDbObject* owner = nullptr;
        std::u16string key;
        if (kodbOpenKoDbObject(owner, object->ownerId(), KoDb::kForRead) == Tarn::eOk) {
            KoString text;
            if (KoDbDictionary::cast(owner)->nameAt(id, text) == Tarn::eOk)
                key = text.kwszPtr();
            (void)owner->close();
        }
        (void)object->close();
        return key;
    };
    EXPECT_EQ(keyOf(back.cmlstyleID()), u"WALLS");
    EXPECT_EQ(keyOf(back.tablestyle()), u"Schedule");
}

namespace {

// The buffer is passed through a local void pointer, and the caller's pointer arrives by value: it
// keeps its old address after the call and must not be used again.
void freeText(char16_t* text)
{
    void* buffer = text;
    koutDelBuffer(buffer);
}

} // namespace

// Fills in title, author and two custom properties, writes them in three versions, one of them as
// binary, and compares the title, the number of custom properties and the second of these after
// each read.
TEST(ZtxRoundTrip, TheDocumentPropertiesComeBackFromTheReleasesThatCarryThem)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    {
        KoDbDatabaseSummaryInfo* raw = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&database, raw), Tarn::eOk);
        std::unique_ptr<KoDbDatabaseSummaryInfo> info(raw);
        ASSERT_EQ(info->setTitle(u"Ground floor \u00e9"), Tarn::eOk);
        ASSERT_EQ(info->setAuthor(u"Planning"), Tarn::eOk);
        ASSERT_EQ(info->addCustomProperty(u"Sheet", u"A-101"), Tarn::eOk);
        // A property with an empty value is still a property: it has to be counted after the read
        // and must not be dropped as unset.
        ASSERT_EQ(info->addCustomProperty(u"Checked", u""), Tarn::eOk);
        ASSERT_EQ(kodbPutSummaryInfo(info.get(), &database), Tarn::eOk);
    }
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        KoDb::MaintenanceReleaseVersion maintenance;
        std::int32_t precision;
        bool carried;
    };
    const Case cases[] = {{KoDb::kZsf2010, KoDb::MaintenanceReleaseVersion(53), 16, true},
                          {KoDb::kZsf2007, KoDb::MaintenanceReleaseVersion(104), -1, true},
                          // Older versions carry it as a record of the named objects instead.
                          {KoDb::kZsf2004, KoDb::MaintenanceReleaseVersion(15), 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const std::u16string name = folder.file("properties.ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), c.precision, c.version, c.maintenance), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        KoDbDatabaseSummaryInfo* raw = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&back, raw), Tarn::eOk);
        std::unique_ptr<KoDbDatabaseSummaryInfo> info(raw);
        char16_t* title = nullptr;
        ASSERT_EQ(info->getTitle(title), Tarn::eOk);
        // The title may come back as a null pointer, which is treated as an empty text so that the
        // comparison does not read through null.
        EXPECT_EQ(std::u16string(title ? title : u""), c.carried ? u"Ground floor \u00e9" : u"");
        freeText(title);
        ASSERT_EQ(info->customPropertyCount(), c.carried ? 2 : 0);
        if (!c.carried)
            continue;
        char16_t* key = nullptr;
        char16_t* value = nullptr;
        // Properties are counted from 0 in the order of adding, so 1 is "Checked" and not "Sheet".
        ASSERT_EQ(info->getCustomProperty(1, key, value), Tarn::eOk);
        EXPECT_EQ(std::u16string(key), u"Checked");
        EXPECT_EQ(std::u16string(value ? value : u""), u"");
        freeText(key);
        freeText(value);
    }
}

// A transform that an older release left unapplied in the entity's extension dictionary is applied by the read.
TEST(ZtxRoundTrip, ATransformLeftInAnEntitysExtensionDictionaryIsAppliedOnRead)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    KoDbBlockTableRecord* space = Drawing::openModelSpace(database, KoDb::kForWrite);
    auto* line = new KoDbLine(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 2, 0));
    KoDbObjectId lineId;
    ASSERT_EQ(space->appendKoDbEntity(lineId, line), Tarn::eOk);
    ASSERT_EQ(line->createExtensionDictionary(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, line->extensionDictionary(), KoDb::kForWrite), Tarn::eOk);
    auto* data = new KoDbProxyEntityData;
    // Moves by 5 along x, so the line from (1, 2) to (4, 2) has to come back from (6, 2) to (9,
    // 2). If the transform were applied twice, it would begin at x = 11.
    data->setTransform(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)));
    KoDbObjectId dataId;
    // The key decides whether the data is found: the read looks for the transform under this name,
    // and the check at the end asks for the same one.
    ASSERT_EQ(KoDbDictionary::cast(object)->setAt(KoDbProxyEntityData::kKey, data, dataId), Tarn::eOk);
    EXPECT_EQ(data->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);

    const std::u16string name = folder.file("moved.ztx");
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const std::vector<LineValues> lines = linesOf(back);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].start, KoGePoint3d(6, 2, 0));
    EXPECT_EQ(lines[0].end, KoGePoint3d(9, 2, 0));
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, lineId.handle()), Tarn::eOk);
    KoDbObject* read = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(read, backId, KoDb::kForRead), Tarn::eOk);
    KoDbObject* dictionary = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, read->extensionDictionary(), KoDb::kForRead), Tarn::eOk);
    // The data has to be gone once it was applied. If it stayed, writing and reading the drawing
    // again would move the line a second time.
    EXPECT_FALSE(KoDbDictionary::cast(dictionary)->has(KoDbProxyEntityData::kKey));
    EXPECT_EQ(dictionary->close(), Tarn::eOk);
    EXPECT_EQ(read->close(), Tarn::eOk);
}

// The settings of the application that releases before 2000 keep in the header are written to their files from
// the host's values (the object snaps to their twelve bits), else from the header's own, each at its place among
// the others, as are the older forms of two dimension settings and the handle seed; newer releases get none of
// them but the seed, at the same place.
TEST(ZtxWrite, OlderReleasesCarryTheApplicationsSettingsAtTheirPlaces)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    // These four settings are the newer forms. In the older file the pair 1 and 2 for fit and text
    // movement becomes $DIMFIT 5, and the pair 4 and 2 for unit and fraction becomes $DIMUNIT 6.
    ASSERT_EQ(database.setDimatfit(1), Tarn::eOk);
    ASSERT_EQ(database.setDimtmove(2), Tarn::eOk);
    ASSERT_EQ(database.setDimlunit(4), Tarn::eOk);
    ASSERT_EQ(database.setDimfrac(2), Tarn::eOk);
    // Writes the drawing in the given version and returns the file as a string. The stream is
    // binary so that the line ends stay as "\r\n", which the searches below depend on. Each call
    // overwrites the same file.
    const auto written = [&](KoDb::KoDbZsfVersion version) {
        const std::u16string name = folder.file("settings.ztx");
        EXPECT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, version, KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
        std::ifstream in(folder.path("settings.ztx"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Each variable directly follows the one that the releases put before it.
    const auto follows = [](const std::string& text, const std::string& before, const std::string& variable) {
        const std::size_t at = text.find("$" + before + "\r\n");
        if (at == std::string::npos)
            return false;
        // Finds the next group with code 9, which begins a header variable. The pattern has eight
        // characters and its last is the dollar sign, so next + 7 is where the name begins; the
        // compared length is the name plus three, for the dollar sign and the line end.
        const std::size_t next = text.find("\r\n  9\r\n$", at);
        return next != std::string::npos && text.compare(next + 7, variable.size() + 3, "$" + variable + "\r\n") == 0;
    };
    // Written before the host has any settings to offer, so the drag mode 2 comes from the header.
    const std::string defaults = written(KoDb::kZsfR14);
    EXPECT_NE(defaults.find("$DRAGMODE\r\n 70\r\n     2\r\n"), std::string::npos);
    KoDbAppSystemVariables values;
    // Twelve bits of this value go to the file: 0x5027 without its upper bits is 0x027, which is
    // the 39 looked for below.
    values.osmode = 0x5027;
    values.pickstyle = 3;
    host.setWorkingAppSysvars(&values);
    const std::string r14 = written(KoDb::kZsfR14);
    EXPECT_NE(r14.find("$OSMODE\r\n 70\r\n    39\r\n"), std::string::npos);
    EXPECT_NE(r14.find("$PICKSTYLE\r\n 70\r\n     3\r\n"), std::string::npos);
    EXPECT_NE(r14.find("$DIMFIT\r\n 70\r\n     5\r\n"), std::string::npos);
    EXPECT_NE(r14.find("$DIMUNIT\r\n 70\r\n     6\r\n"), std::string::npos);
    const std::pair<const char*, const char*> places[] = {
        {"MIRRTEXT", "DRAGMODE"}, {"LTSCALE", "OSMODE"},      {"CELTSCALE", "DELOBJ"}, {"LIMCHECK", "BLIPMODE"},
        {"PLINEWID", "COORDS"},   {"SPLINESEGS", "ATTDIA"},   {"ATTDIA", "ATTREQ"},    {"ATTREQ", "HANDLING"},
        {"HANDLING", "HANDSEED"}, {"TREEDEPTH", "PICKSTYLE"}, {"DIMALTTZ", "DIMFIT"},  {"DIMUPT", "DIMUNIT"},
    };
    for (const auto& [before, variable] : places)
        EXPECT_TRUE(follows(r14, before, variable)) << variable << " after " << before;
    const std::string r2004 = written(KoDb::kZsf2004);
    for (const char* dropped : {"$OSMODE", "$DRAGMODE", "$DIMFIT", "$DIMUNIT", "$HANDLING"})
        EXPECT_EQ(r2004.find(dropped), std::string::npos) << dropped;
    // In a newer file the seed follows SPLINESEGS directly, because ATTDIA, ATTREQ and HANDLING,
    // which stand between them in the older one, are not written.
    EXPECT_TRUE(follows(r2004, "SPLINESEGS", "HANDSEED"));
    // Read back, the older forms alone give the dimension settings of their newer forms.
    std::string older = r14;
    // An X behind the dollar sign turns "$DIMATFIT" into "$XDIMATFIT", a name that stands for no
    // setting. The four newer forms are thus hidden, and the values 1, 2, 4 and 2 below can come
    // from $DIMFIT and $DIMUNIT alone.
    for (const std::string newer : {"$DIMATFIT\r\n", "$DIMTMOVE\r\n", "$DIMLUNIT\r\n", "$DIMFRAC\r\n"}) {
        const std::size_t at = older.find(newer);
        ASSERT_NE(at, std::string::npos) << newer;
        older.insert(at + 1, "X");
    }
    {
        std::ofstream out(folder.path("back.ztx"), std::ios::binary | std::ios::trunc);
        out << older;
    }
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.ztxIn(folder.file("back.ztx").c_str()), Tarn::eOk);
    EXPECT_EQ(back.dimatfit(), 1);
    EXPECT_EQ(back.dimtmove(), 2);
    EXPECT_EQ(back.dimlunit(), 4);
    EXPECT_EQ(back.dimfrac(), 2);
    // The host was given the address of a local object that is destroyed before the host is, so
    // the address is withdrawn first.
    host.setWorkingAppSysvars(nullptr);
}

// The header keeps the origins and axes of the coordinate systems with every digit, whatever the precision of the
// file; its other points take that precision.
TEST(ZtxWrite, TheCoordinateSystemsOfTheHeaderKeepEveryDigit)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    // One third needs as many digits as the file will give, so the number of threes in the text
    // shows which precision was used.
    const double third = 1.0 / 3.0;
    ASSERT_EQ(database.setUcsorg(KoGePoint3d(third, 0, 0)), Tarn::eOk);
    ASSERT_EQ(database.setPucsorg(KoGePoint3d(third, 0, 0)), Tarn::eOk);
    ASSERT_EQ(database.setInsbase(KoGePoint3d(third, 0, 0)), Tarn::eOk);
    const std::u16string name = folder.file("digits.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 6, KoDb::kZsf2010, KoDb::MaintenanceReleaseVersion(0)),
              Tarn::eOk);
    std::ifstream in(folder.path("digits.ztx"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("$UCSORG\r\n 10\r\n0.3333333333333333"), std::string::npos);
    EXPECT_NE(text.find("$PUCSORG\r\n 10\r\n0.3333333333333333"), std::string::npos);
    // The line end belongs to the pattern: it shows that the number stops after six decimals.
    // Without it the full form would match as well, since it begins with the same digits.
    EXPECT_NE(text.find("$INSBASE\r\n 10\r\n0.333333\r\n"), std::string::npos);
}

// Releases before the 2000 series carry the handle switch, and the release 13 series the older name of the
// proxy-graphics switch; a newer file carries neither. Each reads back.
TEST(ZtxWrite, OlderReleasesCarryTheHeaderNamesTheyKnew)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    ASSERT_EQ(database.setSaveproxygraphics(0), Tarn::eOk);
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        bool handling;
        bool savedImages;
    };
    // The three cases cover the combinations: release 12 has the handle switch and $SAVEIMAGES,
    // release 14 has the handle switch and $PROXYGRAPHICS, and 2004 has $PROXYGRAPHICS without the
    // handle switch.
    for (const Case c :
         {Case{KoDb::kZsfR12, true, true}, Case{KoDb::kZsfR14, true, false}, Case{KoDb::kZsf2004, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const std::u16string name = folder.file("names.ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, c.version, KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
        std::ifstream in(folder.path("names.ztx"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("$HANDLING\r\n") != std::string::npos, c.handling);
        EXPECT_EQ(text.find("$SAVEIMAGES\r\n") != std::string::npos, c.savedImages);
        // Exactly one of the two names of the switch is expected in a file. Whichever it is, the
        // value 0 must arrive in the same setting after the read.
        EXPECT_EQ(text.find("$PROXYGRAPHICS\r\n") != std::string::npos, !c.savedImages);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        EXPECT_EQ(back.saveproxygraphics(), 0);
    }
}

namespace {

// The groups of a text exchange file as lines "code value", without the values that every write stamps anew
// (the handle seed and the times) and with the classes in the order of their texts: the class numbers of a
// drawing follow the order in which its classes were first met.
// With renumbered, every handle is replaced by the order in which it first appears: the objects that an older
// version's write makes for what the version cannot hold take new handles each time, and are then compared by
// their place.
std::vector<std::string> comparableGroups(const std::filesystem::path& path, bool entitiesOnly, bool renumbered = false)
{
    // Maps a handle as written to its replacement. A handle that occurs again gets the same
    // replacement, so references between objects are still compared, just not by their actual
    // numbers.
    std::map<std::string, std::string> numbers;
    // The codes that carry a handle: an object's own, the two ranges of references and the one in
    // extended data. 330 counts, for example, and 370 does not, as it lies between the ranges.
    auto isHandle = [](int code) {
        return code == 5 || code == 105 || (code >= 320 && code <= 369) || (code >= 390 && code <= 399) || code == 1005;
    };
    std::ifstream in(path, std::ios::binary);
    std::vector<std::pair<std::string, std::string>> pairs;
    // A group is two lines, code then value, so the file is read in pairs; a single line left at
    // the end would be dropped. The leading spaces of the code are removed below, which makes "
    // 9" equal to "9", while the spaces of a value are kept.
    for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
        for (std::string* line : {&code, &value})
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
        code.erase(0, code.find_first_not_of(' '));
        pairs.emplace_back(code, value);
    }
    std::vector<std::string> lines;
    std::vector<std::string> classes;
    bool inEntities = false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [code, value] = pairs[i];
        // The group after "0 SECTION" names the section. The flag is set before the skip below, so
        // "2 ENTITIES" is kept, and it stays set until the name of the next section is read. The
        // end mark and the opening of that next section are therefore included, in the same way
        // for both files compared.
        if (code == "2" && i > 0 && pairs[i - 1] == std::pair<std::string, std::string>("0", "SECTION"))
            inEntities = value == "ENTITIES";
        if (entitiesOnly && !inEntities)
            continue;
        if (code == "9" && (value == "$HANDSEED" || value == "$TDUPDATE" || value == "$TDUUPDATE" ||
                            value == "$TDINZSF" || value == "$TDUSRTIMER")) {
            // Steps over the single value group of the variable; the loop then moves past it. Both
            // the name and the value are left out.
            ++i;
            continue;
        }
        if (code == "0" && value == "CLASS") {
            std::string entry;
            for (++i; i < pairs.size() && pairs[i].first != "0"; ++i)
                entry += pairs[i].first + " " + pairs[i].second + "\n";
            // The inner loop stops on the "0" group that starts the next record. Going one back
            // lets the outer loop arrive at that group and not skip it.
            --i;
            classes.push_back(entry);
            continue;
        }
        if (renumbered && isHandle(std::atoi(code.c_str()))) {
            // emplace leaves an existing entry alone and returns it. The first handle met becomes
            // "#0" and the next different one "#1"; when the first comes again it is "#0" once
            // more.
            const auto [at, added] = numbers.emplace(value, "#" + std::to_string(numbers.size()));
            lines.push_back(code + " " + at->second);
            continue;
        }
        lines.push_back(code + " " + value);
    }
    // Classes are added at the end in sorted order, so two files that list the same classes in a
    // different order give the same result.
    std::sort(classes.begin(), classes.end());
    lines.insert(lines.end(), classes.begin(), classes.end());
    return lines;
}

} // namespace

// A new drawing with an entity of many classes goes out as text and as binary in each version and comes back as
// it went: written again at full precision, it gives the same groups, but for what a write stamps anew. A release
// before 2000 holds names in capitals and dictionary keys short, with no room for the long ones: what it reads
// back gains the standard entries under their long keys, so there the entities are compared.
TEST(ZtxRoundTrip, ADrawingComesBackGroupByGroupFromTextAndBinaryInEveryVersion)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    {
        KoDbBlockTableRecord* space = Drawing::openModelSpace(drawing, KoDb::kForWrite);
        auto* line = new KoDbLine(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 6, 0));
        EXPECT_EQ(line->setColorIndex(3), Tarn::eOk);
        auto* polyline = new KoDbPolyline;
        EXPECT_EQ(polyline->addVertexAt(0, KoGePoint2d(0, 0), 0.5), Tarn::eOk);
        EXPECT_EQ(polyline->addVertexAt(1, KoGePoint2d(3, 1)), Tarn::eOk);
        std::vector<KoDbEntity*> entities = {
            line,
            new KoDbCircle(KoGePoint3d(5, 5, 0), KoGeVector3d::kZAxis, 2),
            new KoDbArc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 3, 0.5, 2.0),
            new KoDbEllipse(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5, 0.25, 3.0),
            new KoDbPoint(KoGePoint3d(7, 8, 9)),
            new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 1), KoGePoint3d(0, 1, 1)),
            polyline,
        };
        // A normal that was never set is written in full and reads back as one set to +Z, which the next write
        // leaves out: the solid here has its normal set, and the never-set case has a test of its own.
        auto* solid =
            new KoDbSolid(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0), KoGePoint3d(2, 2, 0));
        EXPECT_EQ(solid->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
        entities.push_back(solid);
        for (KoDbEntity* entity : entities) {
            EXPECT_EQ(space->appendKoDbEntity(entity), Tarn::eOk);
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
        EXPECT_EQ(space->close(), Tarn::eOk);
    }
    const std::pair<int, int> versions[] = {{27, 53}, {25, 104}, {23, 18}, {22, 0}, {21, 0}, {19, 0}};
    for (const auto& [version, maintenance] : versions) {
        const auto asVersion = static_cast<KoDb::KoDbZsfVersion>(version);
        const auto asMaintenance = static_cast<KoDb::MaintenanceReleaseVersion>(maintenance);
        // This text file is the reference for both turns below. The binary file is judged through
        // it too: it is read, and what was read is written again as text.
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing, folder.file("expected.ztx").c_str(), 16, asVersion, asMaintenance),
                  Tarn::eOk);
        // Version 27 is compared whole with its real handles, versions 25, 23 and 22 whole with
        // renumbered handles, and versions 21 and 19 by their entities alone, also renumbered.
        const bool entitiesOnly = version < 22;
        const bool renumbered = version < 27;
        const std::vector<std::string> expected =
            comparableGroups(folder.path("expected.ztx"), entitiesOnly, renumbered);
        for (const int precision : {16, -1}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " precision " << precision);
            ASSERT_EQ(
                kodbZtxOutAsVersion(&drawing, folder.file("out.ztx").c_str(), precision, asVersion, asMaintenance),
                Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(back.ztxIn(folder.file("out.ztx").c_str()), Tarn::eOk)
                << kodb::test::narrow(kodbLastZtxReadMessage());
            ASSERT_EQ(kodbZtxOutAsVersion(&back, folder.file("again.ztx").c_str(), 16, asVersion, asMaintenance),
                      Tarn::eOk);
            const std::vector<std::string> found = comparableGroups(folder.path("again.ztx"), entitiesOnly, renumbered);
            // A difference in length is reported without ending the test, so that the loop can
            // still show where the files part. The loop stops at the shorter list.
            EXPECT_EQ(found.size(), expected.size());
            int shown = 0;
            for (std::size_t i = 0; i < std::min(found.size(), expected.size()) && shown < 5; ++i)
                if (found[i] != expected[i]) {
                    // At most five differences are printed for a file, because one extra group
                    // shifts all that follow and would flood the output.
                    ADD_FAILURE() << "group " << i << ": " << found[i] << " where " << expected[i] << " was written";
                    ++shown;
                }
        }
    }
}

// A solid whose normal was never set writes it in full; read back, the normal is +Z as it was, held as set to +Z,
// so the next write leaves the group out and every later one gives the same groups.
TEST(ZtxRoundTrip, ASolidsNormalNeverSetIsWrittenOnceAndThenLeftOut)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    {
        KoDbBlockTableRecord* space = Drawing::openModelSpace(drawing, KoDb::kForWrite);
        auto* solid = new KoDbSolid(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0));
        EXPECT_EQ(space->appendKoDbEntity(solid), Tarn::eOk);
        EXPECT_EQ(solid->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
    }
    // Counts the entity groups with code 210, which holds the normal. rfind with position 0 tests
    // whether the line begins with that text; the blank behind the number keeps other codes out.
    auto normalGroups = [&](const std::string& name) {
        const std::vector<std::string> groups = comparableGroups(folder.path(name), true);
        return std::count_if(groups.begin(), groups.end(),
                             [](const std::string& g) { return g.rfind("210 ", 0) == 0; });
    };
    ASSERT_EQ(drawing.ztxOut(folder.file("first.ztx").c_str(), 16), Tarn::eOk);
    EXPECT_EQ(normalGroups("first.ztx"), 1);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(folder.file("first.ztx").c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbBlockTableRecord* space = Drawing::openModelSpace(back, KoDb::kForRead);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(space->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    KoDbEntity* entity = nullptr;
    // The solid is the one entity of the drawing, so the first entity of the walk must be it; the
    // cast is checked before it is used.
    ASSERT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk);
    ASSERT_NE(KoDbSolid::cast(entity), nullptr);
    EXPECT_EQ(KoDbSolid::cast(entity)->normal(), KoGeVector3d::kZAxis);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
    ASSERT_EQ(back.ztxOut(folder.file("second.ztx").c_str(), 16), Tarn::eOk);
    EXPECT_EQ(normalGroups("second.ztx"), 0);
    KoDbDatabase again(false, true);
    ASSERT_EQ(again.ztxIn(folder.file("second.ztx").c_str()), Tarn::eOk);
    ASSERT_EQ(again.ztxOut(folder.file("third.ztx").c_str(), 16), Tarn::eOk);
    // From the second file on nothing may change. The files are compared whole and with their real
    // handles, so handles must survive the round trip as well.
    EXPECT_EQ(comparableGroups(folder.path("third.ztx"), false), comparableGroups(folder.path("second.ztx"), false));
}

// A drawing without summary information gains none from a file that carries none, so a rewrite in a release
// that keeps the summary as a record of the named objects adds no such record; one that has it keeps it.
TEST(ZtxRoundTrip, ARewriteAddsNoSummaryRecordTheFirstWriteLeftOut)
{
    Folder folder;
    kodb::test::TestHost host;
    auto text = [&](const std::string& name) {
        std::ifstream in(folder.path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const bool titled : {false, true}) {
        SCOPED_TRACE(titled);
        KoDbDatabase drawing;
        if (titled) {
            KoDbDatabaseSummaryInfo* raw = nullptr;
            ASSERT_EQ(kodbGetSummaryInfo(&drawing, raw), Tarn::eOk);
            std::unique_ptr<KoDbDatabaseSummaryInfo> info(raw);
            ASSERT_EQ(info->setTitle(u"Plan"), Tarn::eOk);
            ASSERT_EQ(kodbPutSummaryInfo(info.get(), &drawing), Tarn::eOk);
        }
        for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2010, KoDb::kZsf2000}) {
            SCOPED_TRACE(static_cast<int>(version));
            ASSERT_EQ(kodbZtxOutAsVersion(&drawing, folder.file("first.ztx").c_str(), 16, version,
                                          KoDb::MaintenanceReleaseVersion(0)),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(back.ztxIn(folder.file("first.ztx").c_str()), Tarn::eOk);
            // Checked on the drawing itself and not just in the text, since a read that created
            // empty summary information would count as having it.
            EXPECT_EQ(hasSummaryInfo(&back), titled);
            ASSERT_EQ(kodbZtxOutAsVersion(&back, folder.file("second.ztx").c_str(), 16, version,
                                          KoDb::MaintenanceReleaseVersion(0)),
                      Tarn::eOk);
            // Of the four combinations just one has the record: a titled drawing written as
            // version 2000. In 2010 the title does not go out as such a record, and without a
            // title there is nothing to record.
            const bool recorded = version < KoDb::kZsf2004 && titled;
            EXPECT_EQ(text("first.ztx").find("ZSFPROPS\r\n") != std::string::npos, recorded);
            EXPECT_EQ(text("second.ztx").find("ZSFPROPS\r\n") != std::string::npos, recorded);
        }
    }
}

// A release before 2000 knew record names in capitals only: the viewport configuration on the screen reads back
// as "*ACTIVE", still found under its usual name; from the 2000 series on it keeps its case.
TEST(ZtxRoundTrip, TheActiveViewportReadsBackInCapitalsFromAReleaseBefore2000)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    for (const auto& [version, expected] :
         {std::pair{KoDb::kZsfR14, u"*ACTIVE"}, std::pair{KoDb::kZsf2000, u"*Active"}}) {
        SCOPED_TRACE(static_cast<int>(version));
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing, folder.file("views.ztx").c_str(), 16, version,
                                      KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(folder.file("views.ztx").c_str()), Tarn::eOk);
        KoDbViewportTable* table = nullptr;
        ASSERT_EQ(back.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbViewportTableRecord* record = nullptr;
        // The search uses the usual spelling for both versions and must succeed for the record in
        // capitals too; the name it really holds is read afterwards.
        ASSERT_EQ(table->getAt(u"*Active", record, KoDb::kForRead), Tarn::eOk);
        KoString name;
        EXPECT_EQ(record->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name.kwszPtr()), expected);
        EXPECT_EQ(record->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
    }
}

// Reading a file uses no dimension style: the recent styles come back as the file lists them, even where the
// current style is not the most recent one, and a file too old to list them gives an empty list.
TEST(ZtxRoundTrip, TheRecentDimensionStylesComeBackInTheirOrder)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    std::vector<std::u16string> names = {u"B", u"A"};
    {
        KoDbObjectPointer<KoDbDimStyleTable> table(database.dimStyleTableId(), KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        // Goes through the names backwards because the style added last comes first in the recent
        // list: A is added, then B, which gives the order B, A.
        for (auto at = names.rbegin(); at != names.rend(); ++at) {
            auto* record = new KoDbDimStyleTableRecord;
            ASSERT_EQ(record->setName(at->c_str()), Tarn::eOk);
            KoDbObjectId id;
            ASSERT_EQ(table->add(id, record), Tarn::eOk);
            ASSERT_EQ(record->close(), Tarn::eOk);
            ASSERT_EQ(table->addRecentStyle(id), Tarn::eOk);
        }
    }
    // Follows each id of the recent list to its name, so that lists of two drawings can be
    // compared. A record that does not open is left out, which makes the list shorter and the
    // comparison fail.
    auto recentNames = [](KoDbDatabase& drawing) {
        std::vector<std::u16string> found;
        KoDbObjectPointer<KoDbDimStyleTable> table(drawing.dimStyleTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return found;
        for (const KoDbObjectId id : table->recentStyles()) {
            KoDbObjectPointer<KoDbDimStyleTableRecord> record(id, KoDb::kForRead);
            const char16_t* name = nullptr;
            if (record.status() == Tarn::eOk && record->getName(name) == Tarn::eOk)
                found.emplace_back(name);
        }
        return found;
    };
    const std::vector<std::u16string> made = recentNames(database);
    // The list has at least one more entry than the two added here, a style that the new drawing
    // already had. The later comparisons use the full list, whatever that style is called.
    ASSERT_GE(made.size(), 3u);
    ASSERT_EQ((std::vector<std::u16string>{made[0], made[1]}), names);

    const struct
    {
        KoDb::KoDbZsfVersion version;
        bool listed;
    } cases[] = {{KoDb::kZsf2010, true}, {KoDb::kZsf2000, true}, {KoDb::kZsfR14, false}};
    for (const auto& each : cases) {
        const std::u16string name = folder.file("recent" + std::to_string(each.version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, each.version,
                                      static_cast<KoDb::MaintenanceReleaseVersion>(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << each.version;
        // The file of release 14 must give an empty list: if reading counted as using a style, the
        // current one would turn up here.
        EXPECT_EQ(recentNames(back), each.listed ? made : std::vector<std::u16string>{}) << each.version;
    }
}
