/*
 * Reads release 12 exchange files that are written as short strings of groups and checks either
 * the status that ends the read or the drawing that comes of it. The strings pass through a helper
 * that spreads them over lines and another that sets them into sections, and a fixture reads the
 * result as it is constructed and keeps the host, the database and the status for the checks.
 * Tests that need a break, or a file cut short, build the host and the database themselves,
 * because the fixture leaves no moment before the read. Warnings are looked for in the host's
 * output, refusals in the status.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/formats/release12/exchange_descriptors.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "support/drawing_helpers.h"
#include "support/shape_font_builder.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Release 12 exchange files written by hand: what each group does to the entity read, and what the reader refuses.

namespace {

// Groups written a line each as "code value", in the file's form of a line for the code and one for the value.
std::string groups(const std::string& lines)
{
    std::string out;
    std::size_t at = 0;
    while (at < lines.size()) {
        const std::size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A last line without a newline is taken too: it runs to the end of the string, and the
        // position set to the size then ends the loop.
        at = end == std::string::npos ? lines.size() : end + 1;
        // Only the first blank divides, so a value may hold blanks itself. A line with a blank
        // after the code and nothing more gives an empty value, whereas a line without a blank, an
        // empty one included, is left out.
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        out += line.substr(0, blank) + "\r\n" + line.substr(blank + 1) + "\r\n";
    }
    return out;
}

// The sections of a file of release 12: the header's variables after its version, the tables, the blocks and the
// entities, each given as its groups.
struct Sections
{
    // The tests fill this by position, entities first, then header, tables and blocks, since the
    // entities are what most of them give. This is not the order in the file, where the entities
    // come last.
    std::string entities;
    std::string header;
    std::string tables;
    std::string blocks;
};

// Puts the sections in the order header, tables, blocks, entities. Empty tables and blocks are
// left out, while the header and the entities section are written even when nothing was given for
// them.
std::string fileWith(const Sections& sections)
{
    auto section = [](const char* name, const std::string& content) {
        return "0\r\nSECTION\r\n2\r\n" + std::string(name) + "\r\n" + groups(content) + "0\r\nENDSEC\r\n";
    };
    // The version goes before the variables of the test, so the file announces itself as one of
    // release 12. Its text ends in a newline, which lets the given variables follow directly.
    std::string out = section("HEADER", "9 $TARNVER\n1 KO1009\n" + sections.header);
    if (!sections.tables.empty())
        out += section("TABLES", sections.tables);
    if (!sections.blocks.empty())
        out += section("BLOCKS", sections.blocks);
    return out + section("ENTITIES", sections.entities) + "0\r\nEOF\r\n";
}

// Writes the file and reads it during construction, then holds what the checks need. The status is
// kept rather than asserted, because many tests expect a refusal.
struct Read
{
    // The short form for files of entities alone; the other three sections stay empty.
    explicit Read(const std::string& entities) : Read(Sections{entities, "", "", ""}) {}
    explicit Read(const Sections& sections)
    {
        // The text styles' font, for files with tables.
        kodb::test::ShapeFontBuilder::write(folder.path("txt.shx"), kodb::test::ShapeFontBuilder::shapeFile(
                                                                        kodb::test::ShapeFontBuilder::knownTextFont()));
        // The folder must be known to the host before the read, when the font is looked for.
        host.addSearchFolder(folder.path(""));
        status = database.ztxIn(folder.write("hand.ztx", fileWith(sections)).c_str());
        // After a refused read the model space may not be found; the id then stays as constructed,
        // and tests look at the status before they use it.
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        if (table.status() == Tarn::eOk)
            (void)table->getAt(u"*Model_Space", model);
    }
    // Members are built in this order and destroyed in the reverse one, so the host and the folder
    // are there before the database and outlast it.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database{false, true};
    KoDbObjectId model;
    Tarn::ErrorStatus status = Tarn::eOk;
};

// Header variable that makes handles binding: with it, an entity without a handle is refused, and
// so is a second entity with the same one.
constexpr const char* kHandling = "9 $HANDLING\n70 1\n";
// Registers the application WALLS, so that extended data that opens with 1001 WALLS belongs to a
// known name.
constexpr const char* kApplication = "0 TABLE\n2 APPID\n70 1\n0 APPID\n2 WALLS\n70 0\n0 ENDTAB\n";

} // namespace

// Each case is a short file with one thing wrong in it, so the status can be laid to that one
// group or record.
TEST(Release12ExchangeGroups, RefusedEntitiesGiveTheirStatus)
{
    // Color 257 is one past 256, which another test here reads without complaint. A vertex needs
    // an open polyline before it, and a polyline needs its vertices announced by 66 1 and closed
    // by an end of sequence. The line cases leave out the end point, leave out the layer, or add a
    // group 40 that a line does not have. The names with < fail as names, before it matters
    // whether such a record exists.
    const std::pair<const char*, Tarn::ErrorStatus> cases[] = {
        {"0 CIRCLE\n8 0\n10 1\n20 1\n40 1\n62 257", Tarn::eBadColorIndex},
        {"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1\n0 VERTEX\n8 0\n10 0\n20 0", Tarn::eBadZtxSequence},
        {"0 POLYLINE\n8 0\n66 0\n70 0", Tarn::eInvalidZtxCode},
        {"0 LINE\n8 0\n10 0\n20 0", Tarn::eMissingZtxField},
        {"0 LINE\n10 0\n20 0\n11 1\n21 1", Tarn::eLayerGroupCodeMissing},
        {"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1\n40 2", Tarn::eNotZtxHeaderGroupCode},
        {"0 BLOCK\n8 0\n2 DOOR\n70 0\n10 0\n20 0", Tarn::eBlockDefInEntitySection},
        {"0 POLYLINE\n8 0\n66 1\n70 0\n0 VERTEX\n8 0\n10 0\n20 0", Tarn::eIncompleteComplexObject},
        {"0 LINE\n8 0\n6 DA<SH\n10 0\n20 0\n11 1\n21 1", Tarn::eBadLinetypeName},
        {"0 DIMENSION\n8 0\n3 ST<D\n10 0\n20 0\n11 1\n21 1", Tarn::eInvalidDimStyle},
    };
    for (const auto& [entities, status] : cases) {
        SCOPED_TRACE(entities);
        // Each case gets a host, a folder and a database of its own, so nothing left by a refused
        // read reaches the next.
        Read read(entities);
        EXPECT_EQ(read.status, status);
    }
}

// Here a case fills whichever section its defect belongs to, so its strings stand for entities,
// header, tables and blocks in that order.
TEST(Release12ExchangeGroups, RefusedHandlesShapesBlocksAndViews)
{
    // Two refusals look alike but differ: a second group 5 within one entity is eHandleExists,
    // while two entities that share 2A with HANDLING on are eHandleInUse. 1G is refused because G
    // is no hexadecimal digit. A block may be neither named twice in one BLOCK record nor defined
    // by two of them. The application table is given in the 1005 case so that the unknown handle
    // is reached, not an unknown application.
    const std::pair<Sections, Tarn::ErrorStatus> cases[] = {
        {{"0 LINE\n8 0\n5 1F\n5 20\n10 0\n20 0\n11 1\n21 1", "", "", ""}, Tarn::eHandleExists},
        {{"0 LINE\n8 0\n5 1G\n10 0\n20 0\n11 1\n21 1", "", "", ""}, Tarn::eBrokenHandle},
        {{"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1", kHandling, "", ""}, Tarn::eNullHandle},
        {{"0 LINE\n8 0\n5 2A\n10 0\n20 0\n11 1\n21 1\n0 LINE\n8 0\n5 2A\n10 0\n20 0\n11 1\n21 1", kHandling, "", ""},
         Tarn::eHandleInUse},
        {{"0 SHAPE\n8 0\n10 0\n20 0\n40 1\n2 NOSUCH", "", "", ""}, Tarn::eUndefineShapeName},
        {{"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1\n1001 WALLS\n1005 XYZ", "", kApplication, ""}, Tarn::eUnknownHandle},
        {{"0 LINE\n8 0\n8 WALLS\n10 0\n20 0\n11 1\n21 1", "", "", ""}, Tarn::eDuplicateLayerName},
        {{"0 INSERT\n8 0\n2 DO<OR\n10 0\n20 0", "", "", ""}, Tarn::eInvalidSymbolTableName},
        {{"", "", "", "0 BLOCK\n8 0\n2 DOOR\n2 GATE\n70 0\n10 0\n20 0"}, Tarn::eDuplicateBlockName},
        {{"", "", "", "0 BLOCK\n8 0\n2 DOOR\n70 0\n70 0\n10 0\n20 0"}, Tarn::eDuplicateZtxField},
        {{"", "", "", "0 BLOCK\n8 0\n2 DOOR\n70 0\n10 0\n20 0\n0 ENDBLK\n8 0\n0 BLOCK\n8 0\n2 DOOR\n70 0\n10 0\n20 0"},
         Tarn::eDuplicateBlockDefinition},
        {{"", "", "0 TABLE\n2 VIEW\n70 1\n0 VIEW\n2 SHEET\n70 1\n40 5\n10 0\n20 0\n41 5\n42 50\n50 0.5\n0 ENDTAB", ""},
         Tarn::eBadPaperspaceView},
    };
    for (const auto& [sections, status] : cases) {
        SCOPED_TRACE(sections.entities + sections.blocks + sections.tables);
        Read read(sections);
        // The reader's own message is printed on a mismatch and tells which group it stopped at
        // better than the status alone.
        EXPECT_EQ(read.status, status) << kodb::test::narrow(kodbLastZtxReadMessage());
    }
}

TEST(Release12ExchangeGroups, HandlesForwardBlocksAndElevationMessages)
{
    // With HANDLING on an entity keeps its handle; a block named before its definition is filled by it; a circle
    // that lies in 3D and gives an elevation is told about.
    Read read(
        Sections{"0 INSERT\n8 0\n5 7A2A\n2 OUTER\n10 0\n20 0\n0 CIRCLE\n8 0\n5 7A2B\n38 5\n10 5\n20 5\n30 3\n40 1",
                 kHandling, "",
                 "0 BLOCK\n8 0\n2 OUTER\n70 0\n10 0\n20 0\n0 INSERT\n8 0\n2 INNER\n10 1\n20 1\n0 ENDBLK\n8 0\n"
                 "0 BLOCK\n8 0\n2 INNER\n70 0\n10 0\n20 0\n0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1\n0 ENDBLK\n8 0"});
    ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const std::vector<KoDbObjectId> model = kodb::test::entityIds(read.model);
    // The insert and the circle; what lies inside OUTER and INNER belongs to those blocks.
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0].handle().value(), 0x7A2Au);
    EXPECT_EQ(model[1].handle().value(), 0x7A2Bu);
    KoDbObjectPointer<KoDbCircle> circle(model[1], KoDb::kForRead);
    ASSERT_EQ(circle.status(), Tarn::eOk);
    // The z of 3 comes from the center's own group 30. The elevation of 5 from group 38 is not
    // used, which is what the message in the next check tells the user.
    EXPECT_EQ(circle->center(), KoGePoint3d(5, 5, 3));
    EXPECT_NE(read.host.output().find(u"lies in three dimensions gives an elevation too"), std::u16string::npos);
    KoDbObjectPointer<KoDbBlockTable> blocks(read.database.blockTableId(), KoDb::kForRead);
    KoDbObjectId inner;
    ASSERT_EQ(blocks->getAt(u"INNER", inner), Tarn::eOk);
    // OUTER names INNER before INNER is defined. The one line found here shows that the definition
    // filled the record already made for the name.
    EXPECT_EQ(kodb::test::entityIds(inner).size(), 1u);
}

TEST(Release12ExchangeGroups, ElevationsAndRepairedValues)
{
    // A line given flat takes its elevation as z, a face its corners' z of 0 whatever its elevation; a circle of
    // negative radius takes 1.
    Read read("0 LINE\n8 WALLS\n38 2\n10 0\n20 0\n11 1\n21 1\n"
              "0 CIRCLE\n8 0\n10 5\n20 5\n30 3\n40 -2\n62 256\n"
              "0 3DFACE\n8 0\n38 7\n10 0\n20 0\n11 1\n21 0\n12 1\n22 1\n13 0\n23 1\n33 4");
    ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const std::vector<KoDbObjectId> model = kodb::test::entityIds(read.model);
    ASSERT_EQ(model.size(), 3u);
    KoDbObjectPointer<KoDbLine> line(model[0], KoDb::kForRead);
    ASSERT_EQ(line.status(), Tarn::eOk);
    // The points give no z, so the elevation of 2 from group 38 supplies it at both ends.
    EXPECT_EQ(line->startPoint(), KoGePoint3d(0, 0, 2));
    EXPECT_EQ(line->endPoint(), KoGePoint3d(1, 1, 2));
    KoDbObjectPointer<KoDbCircle> circle(model[1], KoDb::kForRead);
    ASSERT_EQ(circle.status(), Tarn::eOk);
    // The radius given is -2. It becomes 1, not 2: the sign is not just dropped.
    EXPECT_DOUBLE_EQ(circle->radius(), 1.0);
    EXPECT_EQ(circle->center(), KoGePoint3d(5, 5, 3));
    EXPECT_NE(read.host.output().find(u"negative radius"), std::u16string::npos);
    KoDbObjectPointer<KoDbFace> face(model[2], KoDb::kForRead);
    ASSERT_EQ(face.status(), Tarn::eOk);
    KoGePoint3d corner;
    ASSERT_EQ(face->getVertexAt(0, corner), Tarn::eOk);
    // The corner gives no z and gets 0, although the face has an elevation of 7 that a line would
    // have taken.
    EXPECT_EQ(corner, KoGePoint3d(0, 0, 0));
    ASSERT_EQ(face->getVertexAt(3, corner), Tarn::eOk);
    // Only the fourth corner has a z of its own, the 4 of group 33.
    EXPECT_EQ(corner, KoGePoint3d(0, 1, 4));
}

TEST(Release12ExchangeGroups, WarningsOfScalesAndExtendedDataThatCannotBeKept)
{
    // The strings belong to the application named before them. It is registered in the tables, so
    // the data is dropped for its size and not for an unknown name.
    std::string data = "1001 WALLS\n";
    // Makes 80 strings of 250 characters, 20000 in all, more than one entity can keep.
    for (int i = 0; i < 80; ++i)
        data += "1000 " + std::string(250, 'x') + "\n";
    Read read(Sections{"0 INSERT\n8 0\n2 DOOR\n10 0\n20 0\n41 0\n0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1\n" + data, "",
                       kApplication, "0 BLOCK\n8 0\n2 DOOR\n70 0\n10 0\n20 0\n0 ENDBLK\n8 0"});
    ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    // Neither defect ends the read: the insert with an x scale of 0 and the line with too much
    // data both arrive, each with a warning.
    EXPECT_NE(read.host.output().find(u"scale of 0"), std::u16string::npos);
    EXPECT_NE(read.host.output().find(u"without it"), std::u16string::npos);
    const std::vector<KoDbObjectId> model = kodb::test::entityIds(read.model);
    ASSERT_EQ(model.size(), 2u);
    KoDbObjectPointer<KoDbLine> line(model[1], KoDb::kForRead);
    ASSERT_EQ(line.status(), Tarn::eOk);
    // The chain belongs to the caller. The check on it does not stop the test, so a chain that
    // came back against expectation is still released below.
    resbuf* kept = line->xData();
    EXPECT_EQ(kept, nullptr);
    (void)koutRelRb(kept);
}

TEST(Release12ExchangeGroups, PaperSpaceViewportsTakeHeaderRecordsByTheirIds)
{
    // Viewports 1 and 2, then viewport 1 again: each takes a record named by its id after the two that stand for no
    // entity, and the one of status 1 is the top viewport.
    auto viewport = [](int id, int status) {
        // Group 67 puts the viewport into paper space, 68 carries its status and 69 its id. The
        // extended data under TARN is accepted though the file registers no application.
        return "0 VIEWPORT\n8 0\n67 1\n10 5\n20 5\n30 0\n40 10\n41 8\n68 " + std::to_string(status) + "\n69 " +
               std::to_string(id) + "\n1001 TARN\n1000 VP\n";
    };
    Read read(Sections{viewport(1, 1) + viewport(2, 2) + viewport(1, 0), "", "", ""});
    ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObjectPointer<KoDbBlockTable> blocks(read.database.blockTableId(), KoDb::kForRead);
    KoDbObjectId paper;
    ASSERT_EQ(blocks->getAt(u"*Paper_Space", paper), Tarn::eOk);
    std::vector<KoDbObjectId> viewports;
    // Paper space is filtered by opening each entity as a viewport: for another kind the status is
    // not eOk and the id is passed over. The order of the file is kept, so position 0 is the first
    // viewport given.
    for (const KoDbObjectId id : kodb::test::entityIds(paper))
        if (KoDbObjectPointer<KoDbViewport>(id, KoDb::kForRead).status() == Tarn::eOk)
            viewports.push_back(id);
    ASSERT_EQ(viewports.size(), 3u);

    KoDbObjectPointer<KoDbSymbolTable> vx(KoDbVXTable::tableIdIn(read.database), KoDb::kForRead);
    ASSERT_EQ(vx.status(), Tarn::eOk);
    // Two records that stand for no entity at 0 and 1, then one for each of the three viewports at
    // 2 to 4.
    ASSERT_EQ(vx->tableImp()->count(), 5);
    // The records are reached by index because the name does not tell them apart: the first and
    // the third viewport both have id 1, so records 2 and 4 are both named 1. Each row gives the
    // index, the name, the position among the viewports found above and whether the viewport is
    // on; the third has status 0 and is off.
    const struct
    {
        int index;
        const char16_t* name;
        std::size_t viewport;
        bool on;
    } expected[] = {{2, u"1", 0, true}, {3, u"2", 1, true}, {4, u"1", 2, false}};
    for (const auto& e : expected) {
        KoDbObjectPointer<KoDbVXTableRecord> record(vx->tableImp()->idAt(e.index), KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        const char16_t* name = nullptr;
        ASSERT_EQ(record->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name), e.name);
        EXPECT_EQ(record->viewportId(), viewports[e.viewport]);
        EXPECT_EQ(record->isOn(), e.on);
    }
    // Record 2 belongs to the first viewport, the only one given with status 1.
    EXPECT_EQ(kodb::headerOf(&read.database).topvpind(), vx->tableImp()->idAt(2));
}

namespace {

// Comes before the layers, so that their 6 CONTINUOUS names a linetype that the file has already
// defined.
constexpr const char* kContinuous = "0 TABLE\n2 LTYPE\n70 1\n0 LTYPE\n2 CONTINUOUS\n70 0\n3 Solid\n72 65\n73 0\n40 0\n"
                                    "0 ENDTAB\n";

// Puts the linetype table before a layer table of the given records. The records must end in a
// newline, because the end of the table is joined on directly: without it "6 CONTINUOUS" would run
// into "0 ENDTAB" and be read as one value.
std::string layerTable(const std::string& records)
{
    return std::string(kContinuous) + "0 TABLE\n2 LAYER\n70 1\n" + records + "0 ENDTAB\n";
}

} // namespace

TEST(Release12ExchangeGroups, TableRecordsAreRefusedAsTheirGroupsSay)
{
    // The opening shared by the text style cases, which go on with the groups of the record
    // itself.
    const std::string style = "0 TABLE\n2 STYLE\n70 1\n0 STYLE\n";
    // A name with a bar needs the reference flag 16: X|WALLS with flags 0 is refused, while X|A
    // with 16 gets past that check and fails at its linetype. A layer's color lies between 1 and
    // 255, so 0 and 256 are both refused. The -7 has a valid size and that case fails for the
    // linetype it lacks. For a linetype, group 73 announces how many 49 groups follow: one given
    // before it, or a second after 73 1, is an error.
    const std::pair<std::string, Tarn::ErrorStatus> cases[] = {
        {"0 TABLE\n1 NAME\n2 LAYER\n0 ENDTAB\n", Tarn::eInvalidZtxCode},
        {"0 TABLE\n70 1\n0 ENDTAB\n", Tarn::eInvalidSymbolTableName},
        {layerTable("0 LINE\n2 A\n70 0\n62 7\n6 CONTINUOUS\n"), Tarn::eInvalidZtxCode},
        {layerTable("0 LAYER\n2 A\n70 0\n62 -7\n"), Tarn::eMissingZtxField},
        {layerTable("0 LAYER\n2 A\n2 B\n70 0\n62 7\n6 CONTINUOUS\n"), Tarn::eDuplicateZtxField},
        {layerTable("0 LAYER\n2 A\n70 0\n62 7\n62 7\n6 CONTINUOUS\n"), Tarn::eDuplicateZtxField},
        {layerTable("0 LAYER\n2 A\n62 7\n6 CONTINUOUS\n"), Tarn::eInvalidSymTableFlag},
        {layerTable("0 LAYER\n2 A<B\n70 0\n62 7\n6 CONTINUOUS\n"), Tarn::eInvalidSymbolTableName},
        {layerTable("0 LAYER\n2 X|WALLS\n70 0\n62 7\n6 CONTINUOUS\n"), Tarn::eInvalidSymTableFlag},
        {layerTable("0 LAYER\n2 A\n70 0\n62 0\n6 CONTINUOUS\n"), Tarn::eBadColorIndex},
        {layerTable("0 LAYER\n2 A\n70 0\n62 256\n6 CONTINUOUS\n"), Tarn::eBadColorIndex},
        {layerTable("0 LAYER\n2 A\n70 0\n62 7\n6 DASHED\n"), Tarn::eUndefinedLineType},
        {layerTable("0 LAYER\n2 X|A\n70 16\n62 7\n6 X|DASHED\n"), Tarn::eUndefinedLineType},
        {layerTable("0 LAYER\n2 A\n70 0\n62 7\n6 CONTINUOUS\n41 1\n"), Tarn::eUndefinedZtxGroupCode},
        {"0 TABLE\n2 LTYPE\n0 LTYPE\n2 D\n49 1\n70 0\n3 x\n72 65\n73 1\n40 1\n0 ENDTAB\n", Tarn::eMissingZtxField},
        {"0 TABLE\n2 LTYPE\n0 LTYPE\n2 D\n70 0\n3 x\n72 65\n73 1\n40 1\n49 1\n49 1\n0 ENDTAB\n",
         Tarn::eDuplicateZtxField},
        {style + "2 \n70 0\n40 0\n41 1\n50 0\n71 0\n42 1\n3 txt\n0 ENDTAB\n", Tarn::eInvalidTextStyle},
        {style + "2 S\n70 0\n41 1\n50 0\n71 0\n42 1\n3 txt\n0 ENDTAB\n", Tarn::eMissingZtxField},
        {"0 TABLE\n2 UCS\n0 UCS\n2 U\n70 0\n20 1\n0 ENDTAB\n", Tarn::eMissingZtxField},
        {"0 TABLE\n2 VIEW\n0 VIEW\n2 V\n70 0\n40 1\n10 0\n20 0\n45 1\n0 ENDTAB\n", Tarn::eUndefinedZtxGroupCode},
        {"0 TABLE\n2 VPORT\n0 VPORT\n2 *ACTIVE\n70 0\n10 0\n20 0\n0 ENDTAB\n", Tarn::eMissingZtxField},
        {"0 TABLE\n2 APPID\n0 APPID\n2 APP\n0 ENDTAB\n", Tarn::eInvalidSymTableFlag},
        {"0 TABLE\n2 APPID\n0 APPID\n2 A|PP\n70 0\n0 ENDTAB\n", Tarn::eInvalidSymbolTableName},
        {"0 TABLE\n2 DIMSTYLE\n0 DIMSTYLE\n2 D\n70 0\n40 1\n0 ENDTAB\n", Tarn::eMissingZtxField},
        {"0 TABLE\n2 XYZ\n0 XYZ\n2 A\n", Tarn::eMissingZtxField},
    };
    for (const auto& [tables, status] : cases) {
        SCOPED_TRACE(tables);
        // Only the tables section is filled, and the entities section is written empty, so a
        // refusal can come from nothing but the table records.
        Read read(Sections{"", "", tables, ""});
        EXPECT_EQ(read.status, status) << kodb::test::narrow(kodbLastZtxReadMessage());
    }
}

TEST(Release12ExchangeGroups, LayersOfReferencesAndShapeFileStyles)
{
    // An entry of this kind stands for a shape file. The blank after the 2 has to stay, since the
    // group would otherwise be left out of the file.
    const std::string shape = "0 STYLE\n2 \n70 1\n40 0\n41 1\n50 0\n71 0\n42 1\n3 txt\n";
    // The linetype X|DASHED is defined nowhere, and the test above sees that refused. Here
    // VISRETAIN is 0, and the layer is read with another linetype instead. CLAYER names the layer
    // whose flag 1 freezes it.
    Read read(Sections{"", "9 $CLAYER\n8 FROZEN\n9 $VISRETAIN\n70 0\n",
                       layerTable("0 LAYER\n2 X|WALLS\n70 16\n62 -3\n6 X|DASHED\n"
                                  "0 LAYER\n2 FROZEN\n70 1\n62 7\n6 CONTINUOUS\n") +
                           "0 TABLE\n2 STYLE\n70 2\n" + shape + shape + "0 ENDTAB\n",
                       ""});
    ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObjectId walls;
    {
        KoDbObjectPointer<KoDbLayerTable> layers(read.database.layerTableId(), KoDb::kForRead);
        ASSERT_EQ(layers->getAt(u"X|WALLS", walls), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLayerTableRecord> layer(walls, KoDb::kForRead);
    // Index 0 is the first record of the linetype table, which takes the place of X|DASHED.
    ASSERT_EQ(layer.status(), Tarn::eOk);
    // A reference's linetype is its own affair while the drawing does not keep what references set.
    EXPECT_EQ(layer->linetypeObjectId(), getIdFromIndex(0, kMemberLinetype, &read.database));
    // The color was given as -3: the sign turns the layer off, and 3 remains as its color.
    EXPECT_TRUE(layer->isOff());
    EXPECT_EQ(layer->color().colorIndex(), 3);
    // The two entries of one shape file share one record.
    KoDbObjectPointer<KoDbSymbolTable> styles(read.database.textStyleTableId(), KoDb::kForRead);
    int shapeFiles = 0;
    // The styles are counted by walking the table by index, as shape file entries have no name to
    // look up.
    for (std::int32_t index = 0; index < styles->tableImp()->count(); ++index) {
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(styles->tableImp()->idAt(index), KoDb::kForRead);
        // The && binds closer than the ?:, so 1 is added only when the record opened and is a
        // shape file.
        shapeFiles += style.status() == Tarn::eOk && style->isShapeFile() ? 1 : 0;
    }
    EXPECT_EQ(shapeFiles, 1);
    // A frozen current layer is told of and kept.
    EXPECT_NE(read.host.output().find(u"FROZEN"), std::u16string::npos);
}

// The layer in this file has the color 0, which otherwise ends the read with eBadColorIndex. That
// eUserBreak comes back instead shows that the break was noticed before the record was judged.
TEST(Release12ExchangeGroups, ABreakStopsTheTablesAtTheirFirstRecord)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database{false, true};
    // The break has to be pending before the read starts, which the fixture cannot offer because
    // it reads in its constructor.
    host.requestBreak();
    const std::string file = fileWith(Sections{"", "", layerTable("0 LAYER\n2 A\n70 0\n62 0\n6 CONTINUOUS\n"), ""});
    EXPECT_EQ(database.ztxIn(folder.write("hand.ztx", file).c_str()), Tarn::eUserBreak);
}

TEST(Release12ExchangeGroups, DimensionStylesOfRelease12TakeTheLaterVariablesDefaults)
{
    // Every group of release 12's records, and none of those that came later.
    std::string record = "0 DIMSTYLE\n2 WIDE\n70 0\n3 \n4 \n5 \n6 \n7 \n140 0.4\n";
    // The groups that release 12 knows must be there: a style with only group 40 is refused for a
    // missing field in the cases above. These 15 codes get 1 and the 17 in the next loop get 0.
    for (const int code : {40, 41, 42, 43, 44, 45, 46, 47, 48, 141, 142, 143, 144, 145, 146})
        record += std::to_string(code) + " 1\n";
    for (const int code : {71, 72, 73, 74, 75, 76, 77, 78, 170, 171, 172, 173, 174, 175, 176, 177, 178})
        record += std::to_string(code) + " 0\n";
    Read read(Sections{"", "", "0 TABLE\n2 DIMSTYLE\n70 1\n" + record + "0 ENDTAB\n", ""});
    ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbDimStyleTable> styles(read.database.dimStyleTableId(), KoDb::kForRead);
        ASSERT_EQ(styles->getAt(u"WIDE", id), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbDimStyleTableRecord> style(id, KoDb::kForRead);
    ASSERT_EQ(style.status(), Tarn::eOk);
    // None of the four values checked here has a group in the record, so they show what the reader
    // fills in for variables it was not given.
    EXPECT_EQ(style->dimdec(), 4);
    EXPECT_EQ(style->dimtolj(), 1);
    EXPECT_EQ(style->dimunit(), 2);
    EXPECT_DOUBLE_EQ(style->dimgap(), 0.2);
}

TEST(Release12ExchangeGroups, TheHeadersCurrentRecordsAreFoundOrMade)
{
    // A text style and a linetype that the file does not define become records of the drawing; the by-block
    // linetype and the standard dimension style are found.
    struct Case
    {
        // The linetype as the header writes it, beside the name of the record it must lead to.
        // BYBLOCK against ByBlock shows that the existing record is found without regard to case,
        // not made anew.
        const char* linetype;
        const char16_t* linetypeName;
    };
    for (const Case& c : {Case{"DASHED", u"DASHED"}, Case{"BYBLOCK", u"ByBlock"}}) {
        SCOPED_TRACE(c.linetype);
        // The tables are left empty on purpose, so TITLES and DASHED cannot come from a definition
        // in the file.
        Read read(
            Sections{"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1",
                     std::string("9 $TEXTSTYLE\n7 TITLES\n9 $CELTYPE\n6 ") + c.linetype + "\n9 $DIMSTYLE\n2 STANDARD\n",
                     "", ""});
        ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        const KoDbHeader& header = kodb::headerOf(&read.database);
        // The header holds object ids, not names. The general record class is enough here, since
        // only the name is asked for.
        KoDbObjectPointer<KoDbSymbolTableRecord> style(header.value(kodb::HeaderKey::kTextstyle).id, KoDb::kForRead);
        ASSERT_EQ(style.status(), Tarn::eOk);
        const char16_t* name = nullptr;
        ASSERT_EQ(style->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name), u"TITLES");
        KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(header.value(kodb::HeaderKey::kCeltype).id, KoDb::kForRead);
        ASSERT_EQ(linetype.status(), Tarn::eOk);
        // Uses the same variable again, so the style's name must have been checked before this
        // point.
        ASSERT_EQ(linetype->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name), c.linetypeName);
        KoDbObjectPointer<KoDbSymbolTableRecord> dimStyle(header.value(kodb::HeaderKey::kDimstyle).id, KoDb::kForRead);
        // For the dimension style it is enough that the id opens: STANDARD was found and the
        // header refers to a living record.
        ASSERT_EQ(dimStyle.status(), Tarn::eOk);
    }
}

// A current record that is missing is made under the name given, as the test above shows, and that
// needs a name a record can bear. Where it is not one, the read ends.
TEST(Release12ExchangeGroups, AHeadersCurrentNameThatIsNoSymbolNameEndsTheRead)
{
    // The text style's check answers for itself; a linetype's is a bad linetype name.
    struct Case
    {
        std::string variables;
        Tarn::ErrorStatus status;
    };
    // The same 256 letters serve twice and give two statuses, eStringTooLong for the text style
    // and eBadLinetypeName for the linetype.
    const std::string longName(256, 'A');
    for (const Case& c : {Case{"9 $TEXTSTYLE\n7 " + longName + "\n", Tarn::eStringTooLong},
                          Case{"9 $TEXTSTYLE\n7 A<B\n", Tarn::eInvalidInput},
                          Case{"9 $CELTYPE\n6 " + longName + "\n", Tarn::eBadLinetypeName}}) {
        // The first 20 characters are enough to tell the cases apart and keep the long name out of
        // the messages.
        SCOPED_TRACE(c.variables.substr(0, 20));
        Read read(Sections{"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1", c.variables, "", ""});
        EXPECT_EQ(read.status, c.status);
    }
}

TEST(Release12ExchangeGroups, TheDescriptorTableGivesEachTypesCodesWithTheirFlags)
{
    const KoDbLegacyExchangeType* types = eztxdArr();
    ASSERT_NE(types, nullptr);
    // Collects the codes of one type up to the 0 that ends its list, so the 0 itself is not part
    // of the result.
    auto codes = [&](int number) {
        std::vector<std::int32_t> out;
        for (const std::int32_t* code = types[number].codes; *code != 0; ++code)
            out.push_back(*code);
        return out;
    };
    EXPECT_EQ(std::u16string(types[22].name), u"3DFACE");
    // Flags are added above the code's own number: 0x2000 + 10 is stored as 8202. Whoever wants
    // the bare code must take the flag off first, while 210 here carries none.
    EXPECT_EQ(codes(21), (std::vector<std::int32_t>{0x2000 + 10, 0x2000 + 11, 210}));
    EXPECT_EQ(codes(16).front(), 0x8000 + 10);
    // A type without codes still has a list, one that starts with the closing 0, so the walk ends
    // at once and needs no check for null.
    EXPECT_TRUE(codes(0).empty());
    // A shape's list runs on through those of the repeat end, the text and the arc.
    const std::vector<std::int32_t> shape = codes(4);
    // Of the 29 codes the first 8 come before the text's list. The remaining 21 equal that list,
    // and the last 5 of them equal the arc's. A code added to the arc's list would thus show up in
    // the text's and the shape's as well.
    ASSERT_EQ(shape.size(), 29u);
    EXPECT_EQ(std::vector<std::int32_t>(shape.begin() + 8, shape.end()), codes(6));
    EXPECT_EQ(std::vector<std::int32_t>(shape.end() - 5, shape.end()), codes(8));
    // Compares the pointers, not the contents: the two types share one list in memory.
    EXPECT_EQ(types[9].codes, types[11].codes);
}

// A header cut short ends the read as a file that ends inside a section: after a variable's name, after its value,
// and after a group of another code.
TEST(Release12ExchangeGroups, AHeaderCutShortEndsTheRead)
{
    // The pieces are put together by hand, as the helper for whole files closes each section it
    // opens.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::string start = "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$TARNVER\r\n1\r\nKO1009\r\n";
    // The first piece stops after a variable's name with its value still due, the second after a
    // complete variable, the third after a comment group. In none of them does an ENDSEC follow.
    for (const std::string& end : {std::string("9\r\n$LTSCALE\r\n"), std::string("9\r\n$LTSCALE\r\n40\r\n2.5\r\n"),
                                   std::string("999\r\nnote\r\n")}) {
        SCOPED_TRACE(end);
        KoDbDatabase database{false, true};
        EXPECT_EQ(database.ztxIn(folder.write("cut.ztx", start + end).c_str()), Tarn::eBadZtxFile);
        // The status alone could stand for another fault of the file; the message shows that it
        // was the missing end of the section.
        EXPECT_NE(kodb::test::narrow(kodbLastZtxReadMessage()).find("ends inside a section"), std::string::npos)
            << kodb::test::narrow(kodbLastZtxReadMessage());
    }
}
