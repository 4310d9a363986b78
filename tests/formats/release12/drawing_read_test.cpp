/*
 * Builds small drawings of release 12 and older, saves them in a temporary folder, has the library
 * read them and compares the resulting drawing with what was put into the file. A test starts
 * either from the ready sample, whose writer it may adjust, or from a writer it fills with table
 * and entity records itself. Such adjustments must come before the save, which fixes the bytes
 * that the read will see. Some tests carry the drawing further, writing it out as a drawing or
 * exchange file and reading that again, or opening the file through a handle to recover or copy
 * it.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "sample_drawing.h"
#include "support/drawing_helpers.h"
#include "support/shape_font_builder.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Drawings of release 12 and older, built byte by byte, read into drawings that hold what the file holds.

using namespace r12test;

// Goes through the sample's model space by position: line, circle, arc, text, polyline, face,
// block reference, dimension at 0 to 7. Adding or moving a record in the sample shifts these
// indexes, and the typed opens below would then meet other entities.
TEST(Release12Read, ReadsTablesEntitiesAndBlocks)
{
    // Declared first so that it is destroyed last: the database and the folder go away while the
    // host still stands.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    const std::u16string name = sample.save(folder);
    // The databases that a file is read into are made with these two arguments; the one that is
    // drawn into by hand further down uses the default constructor instead.
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);

    EXPECT_DOUBLE_EQ(database.textsize(), 0.25);
    // The layer table is open only inside the lambda, so it is closed again before the entities
    // are looked at. An ASSERT cannot stand here, because it returns without a value and the
    // lambda must return an id; if the lookup fails, the id stays as constructed and the test goes
    // on.
    const KoDbObjectId walls = [&] {
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForRead);
        KoDbObjectId id;
        EXPECT_EQ(layers->getAt(u"WALLS", id), Tarn::eOk);
        return id;
    }();
    const std::vector<KoDbObjectId> model = entitiesOf(blockNamed(database, u"*Model_Space"));
    // Has to stop the test on a mismatch, since the fixed indexes 0 to 7 below would otherwise run
    // past the end of the vector.
    ASSERT_EQ(model.size(), 8u);

    // The typed pointer checks the kind of entity as well: its status is eOk only when the object
    // could be opened as a line. That is why the status is asserted before the first use of the
    // arrow.
    KoDbObjectPointer<KoDbLine> line(model[0], KoDb::kForRead);
    ASSERT_EQ(line.status(), Tarn::eOk);
    EXPECT_EQ(line->startPoint(), KoGePoint3d(1, 2, 3));
    EXPECT_EQ(line->endPoint(), KoGePoint3d(4, 5, 6));
    EXPECT_EQ(line->colorIndex(), 1);
    // Layers are compared by object id, so the line must refer to the very record found under
    // WALLS and not merely to one of a like name.
    EXPECT_EQ(line->layerId(), walls);

    KoDbObjectPointer<KoDbCircle> circle(model[1], KoDb::kForRead);
    ASSERT_EQ(circle.status(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(circle->radius(), 5.0);
    EXPECT_EQ(circle->center(), KoGePoint3d(10, 20, 2.5));

    KoDbObjectPointer<KoDbArc> arc(model[2], KoDb::kForRead);
    ASSERT_EQ(arc.status(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(arc->radius(), 2.0);
    EXPECT_DOUBLE_EQ(arc->startAngle(), 0.5);
    EXPECT_DOUBLE_EQ(arc->endAngle(), 1.5);

    KoDbObjectPointer<KoDbText> words(model[3], KoDb::kForRead);
    ASSERT_EQ(words.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(words->textStringConst()), u"HELLO");
    EXPECT_DOUBLE_EQ(words->height(), 0.5);

    KoDbObjectPointer<KoDb2dPolyline> polyline(model[4], KoDb::kForRead);
    ASSERT_EQ(polyline.status(), Tarn::eOk);
    EXPECT_TRUE(polyline->isClosed());
    {
        KoDbObjectIterator* raw = polyline->vertexIterator();
        ASSERT_NE(raw, nullptr);
        // The caller owns the iterator. Holding it here frees it even when an ASSERT inside the
        // loop leaves the test early.
        std::unique_ptr<KoDbObjectIterator> it(raw);
        std::vector<KoGePoint3d> points;
        std::vector<double> bulges;
        // Each vertex is an object of its own and is closed at the end of its turn; points and
        // bulges grow together, so equal indexes belong to the same vertex.
        for (; !it->done(); it->step()) {
            KoDbObjectPointer<KoDb2dVertex> vertex(it->objectId(), KoDb::kForRead);
            ASSERT_EQ(vertex.status(), Tarn::eOk);
            points.push_back(vertex->position());
            bulges.push_back(vertex->bulge());
        }
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[1], KoGePoint3d(4, 0, 0));
        // A bulge is the tangent of a quarter of the arc's included angle. A value of 1 therefore
        // means 4 x 45 = 180 degrees, a half circle from the first vertex to the second.
        EXPECT_DOUBLE_EQ(bulges[0], 1.0);
    }

    KoDbObjectPointer<KoDbFace> face(model[5], KoDb::kForRead);
    ASSERT_EQ(face.status(), Tarn::eOk);
    KoGePoint3d corner;
    // Corners count from 0, so 2 asks for the third one.
    ASSERT_EQ(face->getVertexAt(2, corner), Tarn::eOk);
    EXPECT_EQ(corner, KoGePoint3d(1, 1, 1));

    KoDbObjectPointer<KoDbBlockReference> insert(model[6], KoDb::kForRead);
    ASSERT_EQ(insert.status(), Tarn::eOk);
    EXPECT_EQ(insert->position(), KoGePoint3d(7, 8, 0));
    // The reference must lead to the same record that a lookup by name gives, not to a second
    // DOOR.
    EXPECT_EQ(insert->blockTableRecord(), blockNamed(database, u"DOOR"));
    KoDbObjectPointer<KoDbRotatedDimension> dimension(model[7], KoDb::kForRead);
    ASSERT_EQ(dimension.status(), Tarn::eOk);
    EXPECT_EQ(dimension->xLine1Point(), KoGePoint3d(0, 0, 0));
    EXPECT_EQ(dimension->xLine2Point(), KoGePoint3d(5, 0, 0));
    EXPECT_EQ(dimension->dimLinePoint(), KoGePoint3d(5, 5, 0));
    // The dimension keeps the block the file gave it until it is edited.
    const KoDbDimensionObjectContextData* scale = getDimensionCurrentContextData(dimension.object());
    // The pointer is used in the next check, so a dimension without such data has to end the test
    // here.
    ASSERT_NE(scale, nullptr);
    EXPECT_FALSE(scale->recomputeDimBlock());
    const std::vector<KoDbObjectId> door = entitiesOf(blockNamed(database, u"DOOR"));
    ASSERT_EQ(door.size(), 1u);
    KoDbObjectPointer<KoDbLine> inDoor(door[0], KoDb::kForRead);
    ASSERT_EQ(inDoor.status(), Tarn::eOk);
    EXPECT_EQ(inDoor->endPoint(), KoGePoint3d(1, 2, 0));
}

TEST(Release12Read, OldControlCodesOfDimensionBlocksBecomeLetters)
{
    // Before release 11 the degree, plus-minus and diameter signs of a dimension's texts were numbers.
    kodb::test::TestHost host;
    // Unlike the sample, this file is put together by hand: a layer, one block record and the
    // definition that the record leads to.
    kodb::test::TempFolder folder;
    Writer writer(13, "KO1006");
    // The first argument picks the table that takes the record: in these tests 1 receives the
    // layer and 0 the block.
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    Bytes block = writer.tableHead(1, "*D1");
    // The first of the two words after the head is the address of the block's definition. It is 0
    // here, which leads to the first definition put into the writer's blocks.
    put32(block, 0);
    put32(block, 0);
    writer.addTableRecord(0, block);
    // A definition is a run of records held between a begin of kind 12 and an end of kind 13; the
    // text of kind 7 between them is what the read must find in the block.
    Record begin;
    begin.kind = 12;
    begin.data = reals({0.0, 0.0});
    Record words;
    words.kind = 7;
    words.data = join({reals({3, 4, 0.5}), text("45%%127 %%128")});
    Record end;
    end.kind = 13;
    // The order of the list is the order in the file, so the begin must come first and the end
    // last.
    appendRecords(writer, writer.blocks, {begin, words, end});
    // The folder gives the same file in two forms: path for the file system calls of the test, and
    // file as the UTF-16 name that the library's read takes.
    kodb::test::writeBytes(folder.path("old.zsf"), writer.build());
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(folder.file("old.zsf").c_str()), Tarn::eOk);
    // An anonymous block takes the next free number of its kind.
    KoDbObjectId dimensionBlock;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        KoDbBlockTableIterator* raw = nullptr;
        ASSERT_EQ(table->newIterator(raw), Tarn::eOk);
        // Owns the iterator that newIterator handed out through the raw pointer, so that each way
        // out of this scope frees it.
        std::unique_ptr<KoDbBlockTableIterator> it(raw);
        // The block is searched by its prefix, as its number need not still be 1. This file holds
        // one such block; with several, the last one met would be kept.
        for (; !it->done(); it->step()) {
            KoDbObjectId id;
            (void)it->getRecordId(id);
            KoDbObjectPointer<KoDbBlockTableRecord> record(id, KoDb::kForRead);
            const char16_t* name = nullptr;
            if (record->getName(name) == Tarn::eOk && std::u16string_view(name).starts_with(u"*D"))
                dimensionBlock = id;
        }
    }
    const std::vector<KoDbObjectId> inBlock = entitiesOf(dimensionBlock);
    ASSERT_EQ(inBlock.size(), 1u);
    KoDbObjectPointer<KoDbText> read(inBlock[0], KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    // Only the numbers after the double percent signs change: %%127 becomes %%d and %%128 becomes
    // %%p, while the plain 45 and the blank stay as they are.
    EXPECT_EQ(std::u16string(read->textStringConst()), u"45%%d %%p");
}

// Checks two things through one block record: the text found in the block shows that the address
// led to its definition, and the traits of the record show that the flags were taken over.
TEST(Release12Read, ABlockRecordTakesItsFlagsAndTheLowBitsOfItsAddress)
{
    // The top three bits of a block record's address word are not part of where its definition lies.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    Writer writer(13, "KO1006");
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    Bytes block = writer.tableHead(0x02, "PLATE");
    // In 0xE0000000 just the top three bits are set. Dropping them leaves 0 in the lower 29 bits,
    // the same address that the test above writes outright.
    put32(block, 0xE0000000u);
    put32(block, 0);
    writer.addTableRecord(0, block);
    Record begin;
    begin.kind = 12;
    begin.data = reals({0.0, 0.0});
    Record words;
    words.kind = 7;
    words.data = join({reals({3, 4, 0.5}), text("PLATE")});
    Record end;
    end.kind = 13;
    appendRecords(writer, writer.blocks, {begin, words, end});
    kodb::test::writeBytes(folder.path("old.zsf"), writer.build());
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(folder.file("old.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId plate = blockNamed(database, u"PLATE");
    const std::vector<KoDbObjectId> inBlock = entitiesOf(plate);
    // Finding the one text proves that the top bits were dropped: taken whole, the address would
    // be 3758096384, far beyond the end of this small file.
    ASSERT_EQ(inBlock.size(), 1u);
    KoDbObjectPointer<KoDbText> read(inBlock[0], KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(read->textStringConst()), u"PLATE");
    KoDbObjectPointer<KoDbBlockTableRecord> record(plate, KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    // This comes from the 0x02 in the record's head, not from the contents, for the block holds
    // nothing but a text.
    EXPECT_TRUE(record->hasAttributeDefinitions());
    EXPECT_FALSE(record->isFromExternalReference());
}

namespace {

// The records of a text exchange file's entities, and of the block "DOOR", that name their linetype "ByLayer".
std::vector<std::string> recordsNamingByLayer(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty list, just as a file without such records does,
    // so the success of the write must be asserted before this is called.
    std::ifstream in(path);
    std::vector<std::string> named;
    std::string code, value, record, section, block;
    // Removes the blanks that pad a group code on the left and the carriage return that getline
    // leaves at the end of a CRLF line. For a line of blanks alone the search gives npos, and
    // erase then empties the string, hence the check before back().
    const auto trimmed = [](std::string& text) {
        text.erase(0, text.find_first_not_of(' '));
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    };
    // Groups come as pairs of lines, code then value. Reading both in the condition keeps the two
    // in step and ends the loop at a lone last line.
    while (std::getline(in, code) && std::getline(in, value)) {
        trimmed(code);
        trimmed(value);
        // A 0 group starts a new record, and the groups after it belong to that record until the
        // next 0. A 2 group counts as a name only directly within SECTION or BLOCK, so the block
        // name of an INSERT does not change the state. The block name stays in force until the
        // next BLOCK gives its own or the section ends, which is how the entities between are
        // assigned to DOOR.
        if (code == "0") {
            record = value;
            if (record == "ENDSEC")
                section = block = "";
        } else if (code == "2" && record == "SECTION")
            section = value;
        else if (code == "2" && record == "BLOCK")
            block = value;
        else if (code == "6" && value == "ByLayer" && (section == "ENTITIES" || block == "DOOR"))
            named.push_back(record);
    }
    return named;
}

} // namespace

// An entity of a release 12 drawing without a linetype of its own is by layer, as one made now is: written again,
// it names no linetype, where a by-name reference to the "ByLayer" record would be one of its own.
TEST(Release12Read, EntitiesByLayerAreWrittenBackByLayer)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    // The exchange reader loads the text style's font, one of the test's own here.
    kodb::test::ShapeFontBuilder::write(
        folder.path("txt.shx"), kodb::test::ShapeFontBuilder::shapeFile(kodb::test::ShapeFontBuilder::knownTextFont()));
    host.addSearchFolder(folder.path(""));
    SampleFile sample;
    const std::u16string drawingFile = sample.save(folder);
    const std::u16string text = folder.file("old.ztx");
    const std::u16string binary = folder.file("old_binary.ztx");
    {
        // The exchange files of release 12 hold the sample's entities, drawn again in a drawing of now.
        KoDbDatabase database;
        // The new drawing already has its model space; only DOOR has to be added before something
        // can refer to it.
        const KoDbObjectId model = blockNamed(database, u"*Model_Space");
        const KoDbObjectId door = kodb::test::addBlock(database, u"DOOR");
        (void)kodb::test::appendToBlock(door, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0)));
        (void)kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(1, 2, 3), KoGePoint3d(4, 5, 6)));
        (void)kodb::test::appendToBlock(model, new KoDbCircle(KoGePoint3d(10, 20, 5), KoGeVector3d::kZAxis, 2.5));
        (void)kodb::test::appendToBlock(model, new KoDbArc(KoGePoint3d(0, 0, 2), 0.5, 1.5, 2.0));
        (void)kodb::test::appendToBlock(model, new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0),
                                                            KoGePoint3d(1, 1, 1), KoGePoint3d(0, 1, 1)));
        (void)kodb::test::appendToBlock(model, new KoDbBlockReference(KoGePoint3d(7, 8, 0), door));
        // The last argument chooses the form of the exchange file: 16 writes text here and -1
        // writes binary.
        ASSERT_EQ(kodbZtxOutAsR12(&database, text.c_str(), 16), Tarn::eOk);
        ASSERT_EQ(kodbZtxOutAsR12(&database, binary.c_str(), -1), Tarn::eOk);
    }
    // The loop runs over pointers so that the source can be told by its address: the drawing file
    // goes through readZsfFile, the two exchange files through ztxIn.
    for (const std::u16string* source : {&drawingFile, &text, &binary}) {
        SCOPED_TRACE(kodb::test::narrow(*source));
        KoDbDatabase database(false, true);
        ASSERT_EQ(source == &drawingFile ? database.readZsfFile(source->c_str()) : database.ztxIn(source->c_str()),
                  Tarn::eOk);
        const std::vector<KoDbObjectId> model = entitiesOf(blockNamed(database, u"*Model_Space"));
        // The sample has eight entities in model space. The drawing made above has five there, a
        // line, a circle, an arc, a face and a block reference; the line of DOOR lies in the block
        // and is not counted.
        ASSERT_EQ(model.size(), source == &drawingFile ? 8u : 5u);
        for (const KoDbObjectId id : model) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            ASSERT_EQ(entity.status(), Tarn::eOk);
            EXPECT_EQ(entity->linetypeId(), database.byLayerLinetype());
        }
        // The passes share one output name, so each overwrites the file of the pass before and
        // must look at it before the next begins.
        ASSERT_EQ(database.ztxOut(folder.file("new.ztx").c_str(), 16), Tarn::eOk);
        EXPECT_THAT(recordsNamingByLayer(folder.path("new.ztx")), testing::IsEmpty());
    }
}

namespace {

// Counts the goodbyes of the object it is attached to. It has to outlive the drawing, because the
// goodbye comes when the drawing is destroyed.
struct GoodbyeCounter : KoDbObjectReactor
{
    void goodbye(const KoDbObject*) override { ++goodbyes; }
    int goodbyes = 0;
};

} // namespace

// A drawing whose handle seed lies above 2^32 gives every object a high handle, and so do its drawing file and its
// exchange file written again: each read of them saves every object, and at the drawing's end each object hears its
// goodbye and is freed.
TEST(Release12Read, DrawingsOfHighHandlesOnlyAreSavedAndFreedWhole)
{
    kodb::test::TestHost host;
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    kodb::test::TempFolder folder;
    SampleFile sample;
    sample.writer.hasHandles = true;
    // The upper half is 0x1440C1B7. A handle cut to 32 bits anywhere on the way would start again
    // from 0x08003200 and fall below the seed, which the comparison of the block table's handle
    // notices.
    sample.writer.handseed = 0x1440C1B708003200;
    const std::u16string old = sample.save(folder);
    const std::u16string drawing = folder.file("new.zsf");
    const std::u16string exchange = folder.file("new.ztx");
    enum Read { kRelease12, kDrawing, kRecovered, kExchange };
    // The order matters: the first pass writes the drawing and the exchange file, the second and
    // third read that drawing plainly and by recovery, and the last reads the exchange file.
    for (const Read read : {kRelease12, kDrawing, kRecovered, kExchange}) {
        SCOPED_TRACE(read);
        // Stands outside the inner scope, so it is still alive when the database is destroyed
        // there and can be checked afterwards.
        GoodbyeCounter counter;
        {
            std::unique_ptr<KoDbDatabase> database;
            if (read == kRecovered) {
                Tarn::ErrorStatus status = Tarn::eOk;
                KoZsfFileHandle* file = KoZsfFileHandle::open(drawing.c_str(), KoZsfFileHandle::kOpenRejected, &status);
                ASSERT_NE(file, nullptr);
                KoDbAuditInfo info;
                info.setFixErrors(true);
                KoDbDatabase* recovered = nullptr;
                // The recovering read makes the database itself and gives it out through its first
                // argument; 0 means success. The unique_ptr takes it over so that it ends in the
                // same scope as in the other passes.
                ASSERT_EQ(kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr), 0);
                database.reset(recovered);
            } else {
                database = std::make_unique<KoDbDatabase>(false, true);
                ASSERT_EQ(read == kExchange ? database->ztxIn(exchange.c_str())
                                            : database->readZsfFile((read == kRelease12 ? old : drawing).c_str()),
                          Tarn::eOk);
            }
            EXPECT_GE(database->blockTableId().handle().value(), sample.writer.handseed);
            const std::vector<KoDbObjectId> model = entitiesOf(blockNamed(*database, u"*Model_Space"));
            ASSERT_EQ(model.size(), 8u);
            {
                // This scope closes the line again before the drawing is saved and before it ends.
                // Opening for read is enough to attach the reactor.
                KoDbObjectPointer<KoDbLine> line(model[0], KoDb::kForRead);
                ASSERT_EQ(line.status(), Tarn::eOk);
                line->addReactor(&counter);
            }
            if (read == kRelease12) {
                ASSERT_EQ(database->saveAs(drawing.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
                ASSERT_EQ(database->ztxOut(exchange.c_str(), 16), Tarn::eOk);
            }
        }
        // One goodbye in each pass: 0 would mean that the line was never freed with its drawing, 2
        // that it was told twice.
        EXPECT_EQ(counter.goodbyes, 1);
    }
}

// TEXTSIZE may be negative; the default text styles made before the file's tables take its size without the sign,
// and the file's own record keeps its size.
TEST(Release12Read, ANegativeTextSizeIsReadAndTheDefaultStylesTakeItWithoutTheSign)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    Bytes textSize;
    putReal(textSize, -0.25);
    // Lays the bytes of -0.25 over the place where the sample keeps its text size, which the first
    // test reads as 0.25. The patch has to be in the list before the save inside the read call.
    sample.writer.patches.emplace_back(314, textSize);
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(sample.save(folder).c_str()), Tarn::eOk);
    EXPECT_DOUBLE_EQ(database.textsize(), -0.25);
    KoDbObjectPointer<KoDbTextStyleTable> styles(database.textStyleTableId(), KoDb::kForRead);
    ASSERT_EQ(styles.status(), Tarn::eOk);
    // Standard is a record of the file and keeps 0.2, while Annotative is one of the default
    // styles and takes 0.25, the size -0.25 without its sign.
    for (const auto& [name, size] : {std::pair{u"Standard", 0.2}, std::pair{u"Annotative", 0.25}}) {
        KoDbObjectId id;
        ASSERT_EQ(styles->getAt(name, id), Tarn::eOk) << kodb::test::narrow(name);
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
        ASSERT_EQ(style.status(), Tarn::eOk);
        EXPECT_DOUBLE_EQ(style->priorSize(), size) << kodb::test::narrow(name);
    }
}

// A handle seed that leaves too few handles for the drawing's objects is refused by the read and by the recover,
// where the default drawing ran out of handles and stopped with a fatal error.
TEST(Release12Read, AHandleSeedNextToTheLargestHandleIsRefused)
{
    kodb::test::TestHost host;
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    kodb::test::TempFolder folder;
    SampleFile sample;
    sample.writer.hasHandles = true;
    // Sets all 64 bits, giving 18446744073709551615, so no larger handle is left to give out.
    sample.writer.handseed = ~std::uint64_t{0};
    const std::u16string name = sample.save(folder);
    {
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.readZsfFile(name.c_str()), Tarn::eZsfNotRecoverable);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    ASSERT_NE(file, nullptr);
    KoDbAuditInfo info;
    info.setFixErrors(true);
    KoDbDatabase* recovered = nullptr;
    // The recovering read reports failure by a result other than 0 and leaves the output pointer
    // null, so there is no database to free.
    EXPECT_NE(kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr), 0);
    EXPECT_EQ(recovered, nullptr);
    // After the refused read the handle still belongs to the caller.
    delete file;
}

// Copying a release-12 file by its handle reads the file the handle holds open, though its name now names another.
TEST(Release12Read, ACopyByTheHandleIsTakenFromTheFileItHoldsOpen)
{
    kodb::test::TempFolder folder;
    SampleFile sample;
    const std::u16string name = sample.save(folder);
    // The bytes are taken before the rename, while old.zsf is still the name of the sample, to
    // have the true contents for the comparison at the end.
    const std::vector<std::uint8_t> bytes = kodb::test::bytesOf(folder.path("old.zsf"));
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), 0, &status);
    ASSERT_NE(file, nullptr) << status;
    (void)folder.write("other.zsf", std::string(300, 'Z'));
    // The rename puts 300 bytes of Z in the place of the sample's name, while the open handle
    // keeps its hold on the sample. A copy made by name would therefore hold the 300 bytes.
    std::filesystem::rename(folder.path("other.zsf"), folder.path("old.zsf"));
    // The call takes the pointer by reference, closes the handle and sets the pointer to null, so
    // nothing is deleted here afterwards.
    ASSERT_EQ(KoZsfFileHandle::copyCloseAndDelete(file, folder.file("copy.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(kodb::test::bytesOf(folder.path("copy.zsf")), bytes);
    // What is deleted is the handle, not a file: the one that now bears the old name is still
    // there, unchanged.
    EXPECT_EQ(kodb::test::bytesOf(folder.path("old.zsf")), std::vector<std::uint8_t>(300, 'Z'));
}
