// Files written here group by group, as the format describes them, not by the library's writer.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/materials/material.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>

#include "database/proxies/class_map.h"
#include "formats/ztx/ztx_parser.h"
#include "formats/ztx/ztx_reader.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

std::string textForm(const Groups& groups)
{
    std::string out;
    for (const auto& [code, value] : groups)
        out += std::to_string(code) + "\r\n" + value + "\r\n";
    return out;
}

using Folder = kodb::test::TempFolder;

// Groups from lines of "code value": the value is what follows the first blank, and may be empty.
Groups groupsOf(std::string_view lines)
{
    // Each pass takes one line off the front of the view. A line of blanks only, such as the first
    // and last lines of the raw string literals, gives no group, so the literals can be indented
    // and start on a line of their own.
    Groups groups;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        // The last line may come without a line break. find then gives npos, substr takes all that
        // is left, and the view is emptied by hand: npos + 1 wraps round to 0, which would hand
        // back the same text for ever.
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string_view::npos)
            continue;
        line = line.substr(first);
        // Just one blank after the code is taken off. The line "11   4.25" gives the code 11 and a
        // value that still has two blanks before 4.25, so a test can hand the reader a padded
        // number. A lone "3" has no blank and gives an empty value.
        const std::size_t blank = line.find(' ');
        const std::string code(line.substr(0, blank));
        // std::stoi throws where no number starts the code, and drops what follows the digits, so
        // malformed codes such as "x1" or "40x" cannot come through here. The tests that need them
        // put them into the finished text.
        groups.emplace_back(std::stoi(code),
                            blank == std::string_view::npos ? "" : std::string(line.substr(blank + 1)));
    }
    return groups;
}

// Handles are hexadecimal and each is given to one record: 1 to 3 and 5 to A for the tables, 10 to
// 12 and 14 to 16 for their records, 20 and 21 for the two spaces, 22 to 25 for the block markers.
// A record that a test adds needs a free one. The text stops inside an open ENTITIES section, so
// what is appended next is read as entities. $tarnver is in lower case here, and a test that
// patches it must search for that spelling.
constexpr std::string_view kTablesAndBlocks = R"(
    999 written by hand
    0 SECTION
    2 HEADER
    9 $tarnver
    1 RE1021
    9 $HANDSEED
    5 200
    9 $LTSCALE
    40 2.5
    0 ENDSEC
    0 SECTION
    2 TABLES
    0 TABLE
    2 VPORT
    5 8
    330 0
    100 KoDbSymbolTable
    70 0
    0 ENDTAB
    0 TABLE
    2 VIEW
    5 6
    330 0
    100 KoDbSymbolTable
    70 0
    0 ENDTAB
    0 TABLE
    2 UCS
    5 7
    330 0
    100 KoDbSymbolTable
    70 0
    0 ENDTAB
    0 TABLE
    2 APPID
    5 9
    330 0
    100 KoDbSymbolTable
    70 1
    0 APPID
    5 12
    330 9
    100 KoDbSymbolTableRecord
    100 KoDbRegAppTableRecord
    2 TARN
    70 0
    0 ENDTAB
    0 TABLE
    2 DIMSTYLE
    5 A
    330 0
    100 KoDbSymbolTable
    70 0
    100 KoDbDimStyleTable
    71 0
    0 ENDTAB
    0 TABLE
    2 STYLE
    5 3
    330 0
    100 KoDbSymbolTable
    70 0
    0 ENDTAB
    0 TABLE
    2 LTYPE
    5 5
    330 0
    100 KoDbSymbolTable
    70 1
    0 LTYPE
    5 14
    330 5
    100 KoDbSymbolTableRecord
    100 KoDbLinetypeTableRecord
    2 ByBlock
    70 0
    3
    72 65
    73 0
    40 0.0
    0 LTYPE
    5 15
    330 5
    100 KoDbSymbolTableRecord
    100 KoDbLinetypeTableRecord
    2 ByLayer
    70 0
    3
    72 65
    73 0
    40 0.0
    0 LTYPE
    5 16
    330 5
    100 KoDbSymbolTableRecord
    100 KoDbLinetypeTableRecord
    2 Continuous
    70 0
    3 Solid line
    72 65
    73 0
    40 0.0
    0 ENDTAB
    0 TABLE
    2 LAYER
    5 2
    330 0
    100 KoDbSymbolTable
    70 2
    0 LAYER
    5 10
    330 2
    100 KoDbSymbolTableRecord
    100 KoDbLayerTableRecord
    2 0
    70 0
    62 7
    6 Continuous
    370 -3
    390 0
    999 a comment between groups
    0 LAYER
    5 11
    330 2
    100 KoDbSymbolTableRecord
    100 KoDbLayerTableRecord
    2 Walls
    70 0
    62 5
    6 Continuous
    370 -3
    390 0
    0 ENDTAB
    0 TABLE
    2 BLOCK_RECORD
    5 1
    330 0
    100 KoDbSymbolTable
    70 0
    0 BLOCK_RECORD
    5 20
    330 1
    100 KoDbSymbolTableRecord
    100 KoDbBlockTableRecord
    2 *Model_Space
    0 BLOCK_RECORD
    5 21
    330 1
    100 KoDbSymbolTableRecord
    100 KoDbBlockTableRecord
    2 *Paper_Space
    0 ENDTAB
    0 ENDSEC
    0 SECTION
    2 BLOCKS
    0 BLOCK
    5 22
    330 20
    100 KoDbEntity
    8 0
    100 KoDbBlockBegin
    2 *Model_Space
    70 0
    10 0.0
    20 0.0
    30 0.0
    3 *Model_Space
    1
    0 ENDBLK
    5 23
    330 20
    100 KoDbEntity
    8 0
    100 KoDbBlockEnd
    0 BLOCK
    5 24
    330 21
    100 KoDbEntity
    67 1
    8 0
    100 KoDbBlockBegin
    2 *Paper_Space
    70 0
    10 0.0
    20 0.0
    30 0.0
    3 *Paper_Space
    1
    0 ENDBLK
    5 25
    330 21
    100 KoDbEntity
    67 1
    8 0
    100 KoDbBlockEnd
    0 ENDSEC
    0 SECTION
    2 ENTITIES
)";

// A drawing with the tables and blocks that entities need, then the given entities and what follows them.
Groups drawingWith(const Groups& entities, const Groups& after = {})
{
    // The finished list ends with the two groups ENDSEC and EOF, and tests count on it: some drop
    // the last group to append another section, and one inserts its record two places before the
    // end.
    Groups g = groupsOf(kTablesAndBlocks);
    g.insert(g.end(), entities.begin(), entities.end());
    // Closes the ENTITIES section that kTablesAndBlocks leaves open. Without it the objects
    // section would begin in the middle of the entities.
    g.push_back({0, "ENDSEC"});
    g.insert(g.end(), after.begin(), after.end());
    // The named-objects dictionary with the two entries that a drawing must have; the read makes the others.
    const Groups objects = groupsOf(R"(
        0 SECTION
        2 OBJECTS
        0 DICTIONARY
        5 C
        330 0
        100 KoDbDictionary
        3 TARN_GROUP
        350 D
        3 TARN_MLINESTYLE
        350 E
        0 DICTIONARY
        5 D
        330 C
        100 KoDbDictionary
        0 DICTIONARY
        5 E
        330 C
        100 KoDbDictionary
        0 ENDSEC
    )");
    // Dictionary C names its entries by the handles D and E before the records of those handles
    // come, so these references point forward in the file.
    g.insert(g.end(), objects.begin(), objects.end());
    g.push_back({0, "EOF"});
    return g;
}

// The line has handle 30, the model space record 20 as its owner, layer Walls and colour 1. Two
// numbers are spelled unevenly, 4.25 with extra blanks and 1000 as 1e3, so a test that compares
// the end point covers those spellings too. The handle is the second of the thirteen groups, and
// one test changes it by that place.
const Groups kLineOnWalls = groupsOf(R"(
    0 LINE
    5 30
    330 20
    100 KoDbEntity
    8 Walls
    62 1
    100 KoDbLine
    10 1.5
    20 -2
    30 0
    11   4.25
    21 1e3
    31 0.0
)");

// The entities of a space, opened one after another.
template <typename Each>
int eachEntity(KoDbDatabase& database, bool model, Each each)
{
    // The block table is opened just to learn the id of the space, and is closed again before the
    // space itself is opened and walked. Each successful open in this function has its close,
    // whose status is checked.
    KoDbObject* table = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId spaceId;
    if (auto* blocks = KoDbBlockTable::cast(table))
        spaceId = model ? blocks->modelSpaceId() : KoDbObjectId::kNull;
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, spaceId, KoDb::kForRead), Tarn::eOk);
    auto* space = KoDbBlockTableRecord::cast(object);
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(space->newIterator(raw), Tarn::eOk);
    // newIterator hands over a raw pointer that the caller has to delete, and the unique_ptr does
    // so when the function ends.
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    int count = 0;
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        // An entity that cannot be opened is neither given to the callback nor counted, so it
        // shows up as a count that is too low in the tests that compare the result.
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        // The entity is lent for the length of the call and closed right after it, so the callback
        // must neither close it nor keep a reference; the tests keep handles instead. An ASSERT
        // that fails inside the callback leaves the callback alone: the entity is still closed and
        // counted.
        each(*entity);
        ++count;
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_EQ(object->close(), Tarn::eOk);
    return count;
}

// The message is asked for without naming a database, so it has to be taken right after the read
// that it is about. Tests that call readZtxFile get their message through its argument instead.
std::string lastMessage()
{
    return kodb::test::narrow(kodbLastZtxReadMessage());
}

} // namespace

TEST(ZtxHandWritten, ATextFileWithCommentsReadsItsTablesAndEntities)
{
    kodb::test::TestHost host;
    Folder folder;
    // The file has a 999 comment as its very first group and another between two records of the
    // layer table. Neither may disturb the groups around it.
    const std::u16string name = folder.write("lines.ztx", textForm(drawingWith(kLineOnWalls)));
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
    EXPECT_DOUBLE_EQ(database.ltscale(), 2.5);
    // The seed is hexadecimal text, so "200" means 0x200. The read may make objects of its own and
    // move the seed on, which is why a lower bound is all that is asked.
    EXPECT_GE(database.handseed().value(), 0x200u);
    const int count = eachEntity(database, true, [&](KoDbEntity& entity) {
        auto* line = KoDbLine::cast(&entity);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->objectId().handle().value(), 0x30u);
        EXPECT_EQ(line->startPoint(), KoGePoint3d(1.5, -2, 0));
        // The end point is where the uneven spellings of the file come back: the padded 4.25, and
        // 1e3 as 1000.
        EXPECT_EQ(line->endPoint(), KoGePoint3d(4.25, 1000, 0));
        EXPECT_EQ(line->colorIndex(), 1);
        KoDbObjectId walls;
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForRead), Tarn::eOk);
        // The file spells the layer Walls and the lookup asks for WALLS: symbol names match in any
        // case. The id found must be the one that the line took from its group 8.
        EXPECT_EQ(KoDbLayerTable::cast(table)->getAt(u"WALLS", walls), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        EXPECT_EQ(line->layerId(), walls);
    });
    EXPECT_EQ(count, 1);
}

// A block record of the file must come with its block: one without it stops the read and is named.
TEST(ZtxHandWritten, ABlockRecordWithoutItsBlockStopsTheRead)
{
    kodb::test::TestHost host;
    Folder folder;
    // The same drawing without entities is read elsewhere with success, so a refusal here comes
    // from the block record that is added below.
    Groups groups = drawingWith({});
    const Groups orphan = groupsOf(R"(
        0 BLOCK_RECORD
        5 26
        330 1
        100 KoDbSymbolTableRecord
        100 KoDbBlockTableRecord
        2 Orphan
    )");
    // The name *Paper_Space stands first in the block record table and again in the blocks
    // section, and std::find gives the first. There the name is the last group of its record, so a
    // new record put right behind it stands whole, between that record and the end of the table.
    const auto paperSpace = std::find(groups.begin(), groups.end(), std::pair<int, std::string>{2, "*Paper_Space"});
    ASSERT_NE(paperSpace, groups.end());
    groups.insert(paperSpace + 1, orphan.begin(), orphan.end());
    const std::u16string name = folder.write("orphan.ztx", textForm(groups));
    KoDbDatabase database(false, true);
    EXPECT_NE(database.ztxIn(name.c_str()), Tarn::eOk);
    // The name is sought in what the host printed and not in lastMessage, so the test also covers
    // that the refusal reaches the host's output.
    EXPECT_NE(host.output().find(u"Orphan"), std::u16string::npos) << kodb::test::narrow(host.output());
}

TEST(ZtxHandWritten, TheCommonGroupsOfAnEntityCountWhereverTheyStand)
{
    // After the subclass data, and as the group that follows a point without its z.
    kodb::test::TestHost host;
    Folder folder;
    // The start point has no group 30. Where the z could stand the reader meets the layer, group
    // 8: it must take z as 0 and still use that 8 as the layer. Colour, thickness, linetype scale
    // and visibility come after the end point, far behind the entity's own marker.
    const Groups line = {
        {0, "LINE"},  {5, "30"},    {100, "KoDbEntity"}, {100, "KoDbLine"}, {10, "1.5"}, {20, "-2"},  {8, "Walls"},
        {11, "4.25"}, {21, "1000"}, {31, "7"},           {62, "3"},         {39, "2.5"}, {48, "0.5"}, {60, "1"},
    };
    // Here the colour stands where the z of the centre could, and the radius is still to come. A
    // group lost or used twice in the search for z would show in one of the two.
    const Groups circle = {
        {0, "CIRCLE"}, {5, "31"}, {100, "KoDbEntity"}, {100, "KoDbCircle"}, {10, "1"}, {20, "2"}, {62, "5"}, {40, "3"},
    };
    Groups entities = line;
    entities.insert(entities.end(), circle.begin(), circle.end());
    const std::u16string name = folder.write("anywhere.ztx", textForm(drawingWith(entities)));
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
    KoDbObjectId walls;
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLayerTable::cast(table)->getAt(u"WALLS", walls), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    std::vector<std::uint64_t> handles;
    // The callback collects the handles and checks each entity by its class, so an entity of a
    // third class is reported and not silently passed over.
    eachEntity(database, true, [&](KoDbEntity& entity) {
        handles.push_back(entity.objectId().handle().value());
        if (auto* read = KoDbLine::cast(&entity)) {
            EXPECT_EQ(read->startPoint(), KoGePoint3d(1.5, -2, 0));
            EXPECT_EQ(read->endPoint(), KoGePoint3d(4.25, 1000, 7));
            EXPECT_EQ(read->layerId(), walls);
            EXPECT_EQ(read->colorIndex(), 3);
            EXPECT_DOUBLE_EQ(read->thickness(), 2.5);
            EXPECT_DOUBLE_EQ(read->linetypeScale(), 0.5);
            EXPECT_EQ(read->visibility(), KoDb::kInvisible);
        } else if (auto* round = KoDbCircle::cast(&entity)) {
            EXPECT_EQ(round->center(), KoGePoint3d(1, 2, 0));
            EXPECT_EQ(round->colorIndex(), 5);
            EXPECT_DOUBLE_EQ(round->radius(), 3.0);
        } else {
            ADD_FAILURE() << "an entity of another class";
        }
    });
    // Comparing the whole list checks two things at once: that nothing more was read, and that the
    // space gives its entities in the order of the file.
    EXPECT_EQ(handles, (std::vector<std::uint64_t>{0x30, 0x31}));
}

TEST(ZtxHandWritten, AHandleSeedThatIsNoHandleRefusesTheFile)
{
    kodb::test::TestHost host;
    Folder folder;
    // "$7C" and "G" hold characters that are no hexadecimal digits, while "0" is a proper number
    // but the null handle. All three must end in the same status.
    for (const char* seed : {"$7C", "0", "G"}) {
        SCOPED_TRACE(seed);
        std::string text = textForm(drawingWith(kLineOnWalls));
        // The piece to replace takes in the variable's name and group code, not just the 200, so
        // the seed alone is changed. The ASSERT below reports a fixture that no longer holds this
        // text before the read is tried.
        const std::string sound = "$HANDSEED\r\n5\r\n200\r\n";
        const std::size_t at = text.find(sound);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, sound.size(), std::string("$HANDSEED\r\n5\r\n") + seed + "\r\n");
        const std::u16string name = folder.write("seed.ztx", text);
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.ztxIn(name.c_str()), Tarn::eNullHandle);
    }
}

// A handle seed at or below the file's highest handle still reads: it is raised past every handle read, which the
// read says, and a new object gets a handle above them all.
TEST(ZtxHandWritten, AHandleSeedBelowTheHandlesOfTheFileIsRaised)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string sound = "$HANDSEED\r\n5\r\n200\r\n";
    const std::size_t at = text.find(sound);
    ASSERT_NE(at, std::string::npos);
    // The highest handle of this file is 30, that of the line. The seed 2 is the handle of the
    // layer table, so new objects numbered from it would run into records that are there.
    text.replace(at, sound.size(), "$HANDSEED\r\n5\r\n2\r\n");
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(folder.write("low.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    EXPECT_GT(database.handseed().value(), 0x30u);
    const std::string said = kodb::test::narrow(host.output());
    // The note goes to the host's output, since a read that succeeds has no refusal to report. It
    // gives the seed as the file wrote it.
    EXPECT_NE(said.find("The handle seed 2 was not above every handle of the file"), std::string::npos) << said;
    KoDbObjectId added;
    auto* xrecord = new KoDbXrecord;
    ASSERT_EQ(database.addKoDbObject(added, xrecord), Tarn::eOk);
    // The new object is closed and not deleted, because after a successful add it belongs to the
    // database. Its handle comes from the raised seed and so must lie above 0x30 as well.
    ASSERT_EQ(xrecord->close(), Tarn::eOk);
    EXPECT_GT(added.handle().value(), 0x30u);
}

TEST(ZtxHandWritten, AnglesAreDegreesInTheFileAndAnOwnerlessEntityGoesToTheModelSpace)
{
    kodb::test::TestHost host;
    Folder folder;
    // The groups 50 and 51 hold 90 and 180 degrees, which must come back as pi/2 and pi, since the
    // object gives its angles in radians. The arc has no group 330, so it names no owner, and the
    // walk through the model space below must still meet it.
    const Groups arc = {
        {0, "ARC"}, {5, "31"}, {100, "KoDbEntity"}, {8, "0"},         {100, "KoDbCircle"}, {10, "1"},
        {20, "2"},  {30, "0"}, {40, "3"},           {100, "KoDbArc"}, {50, "90"},          {51, "180.0"},
    };
    const std::u16string name = folder.write("arc.ztx", textForm(drawingWith(arc)));
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
    const int count = eachEntity(database, true, [](KoDbEntity& entity) {
        auto* read = KoDbArc::cast(&entity);
        ASSERT_NE(read, nullptr);
        EXPECT_NEAR(read->startAngle(), 1.5707963267948966, 1e-15);
        EXPECT_NEAR(read->endAngle(), 3.141592653589793, 1e-15);
        EXPECT_DOUBLE_EQ(read->radius(), 3.0);
    });
    EXPECT_EQ(count, 1);
}

TEST(ZtxHandWritten, AnUnknownSectionOrAPreviewIsPassedOverAndTheSectionsAfterItAreRead)
{
    kodb::test::TestHost host;
    Folder folder;
    for (const char* section : {"MYSECTION", "THUMBNAILIMAGE"}) {
        SCOPED_TRACE(section);
        // The entities come after the section that is passed over.
        Groups groups = drawingWith({});
        // The end of file comes off so that more sections can follow the objects; it is put back
        // once they are in.
        groups.pop_back(); // EOF
        const Groups more = {{0, "SECTION"}, {2, section},   {90, "3"},      {310, "A1B2C3"},
                             {0, "ENDSEC"},  {0, "SECTION"}, {2, "ENTITIES"}};
        // The groups 90 and 310 belong to the section that is passed over and must not leak into
        // what follows. The drawing already has an ENTITIES section, which is empty, so the line
        // comes from a second one that stands behind the objects.
        groups.insert(groups.end(), more.begin(), more.end());
        groups.insert(groups.end(), kLineOnWalls.begin(), kLineOnWalls.end());
        groups.push_back({0, "ENDSEC"});
        groups.push_back({0, "EOF"});
        const std::u16string name = folder.write("sections.ztx", textForm(groups));
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
        EXPECT_EQ(eachEntity(database, true, [](KoDbEntity&) {}), 1);
    }
}

TEST(ZtxHandWritten, AMalformedFileGivesItsStatusAndSaysWhere)
{
    kodb::test::TestHost host;
    Folder folder;
    // One way to damage the drawing, with the status and a piece of the message that it must lead
    // to.
    struct Case
    {
        const char* what;
        Groups entities;
        // Empty keeps the whole file. The word "cut" is a signal and not text: the file then stops
        // before the end of its entities with nothing added. Anything else is written in place of
        // that end.
        std::string tail; // replaces the end of the file when given
        Tarn::ErrorStatus status;
        // Just a piece of the message is compared, so the wording around it is free to change.
        const char* message;
    };
    // Each entry breaks one rule. The point without its y is followed by the 0 of ENDSEC, so the
    // end of the section is met where group 20 should stand. In the null handle entry the point's
    // missing z is no fault, but the 5 found in its place must still be seen as a handle. The
    // handle 10 of the duplicate entry is that of layer 0, so the clash is between a table record
    // and an entity.
    const Case cases[] = {
        {"a group code that is no number",
         {{0, "LINE"}, {5, "30"}, {100, "KoDbEntity"}},
         "x1\r\n",
         Tarn::eInvalidZtxCode,
         "line"},
        {"a real that is no number",
         {{0, "LINE"}, {5, "30"}, {100, "KoDbEntity"}, {8, "0"}, {100, "KoDbLine"}, {10, "one"}},
         "",
         Tarn::eInvalidZtxCode,
         "line"},
        {"a real that is no number, named with its record",
         {{0, "LINE"}, {5, "30"}, {100, "KoDbEntity"}, {8, "0"}, {100, "KoDbLine"}, {10, "one"}},
         "",
         Tarn::eInvalidZtxCode,
         "The record LINE on line"},
        {"a point without its y",
         {{0, "LINE"}, {5, "30"}, {100, "KoDbEntity"}, {8, "0"}, {100, "KoDbLine"}, {10, "1"}},
         "",
         Tarn::eInvalidZtxCode,
         "line"},
        {"a record without a handle",
         {{0, "LINE"}, {100, "KoDbEntity"}, {8, "0"}},
         "",
         Tarn::eBrokenHandle,
         "The record LINE has no handle."},
        {"a null handle after a point without its z",
         {{0, "LINE"}, {5, "30"}, {100, "KoDbEntity"}, {100, "KoDbLine"}, {10, "1"}, {20, "2"}, {5, "0"}},
         "",
         Tarn::eBrokenHandle,
         "The handle of 0 is null"},
        {"a plot style given by kind and by id",
         {{0, "LINE"}, {5, "30"}, {100, "KoDbEntity"}, {390, "F"}, {100, "KoDbLine"}, {380, "1"}},
         "",
         Tarn::eAmbiguousInput,
         "plot style"},
        {"two records of one handle",
         {{0, "LINE"}, {5, "10"}, {100, "KoDbEntity"}, {8, "0"}},
         "",
         Tarn::eHandleInUse,
         "The handle 10 of the record LINE belongs to another record already."},
        {"a caret at the end of a text",
         {{0, "LINE"}, {5, "30"}, {100, "KoDbEntity"}, {8, "Walls^"}},
         "",
         Tarn::eInvalidZtxCode,
         "caret"},
        {"a file that ends inside its entities", kLineOnWalls, "cut", Tarn::eBadZtxFile, "end"},
        {"a polyline without its subclass marker",
         {{0, "POLYLINE"}, {5, "30"}, {100, "KoDbEntity"}, {8, "0"}},
         "",
         Tarn::eBadZtxFile,
         "subclass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier sections also end with ENDSEC, so the cut below searches for that word from
        // ENTITIES on. The 3 taken off the position covers the "0\r\n" in front of it, so the
        // whole end group goes and not just its value.
        std::string text = textForm(drawingWith(c.entities));
        if (c.tail == "cut")
            text = text.substr(0, text.find("ENDSEC", text.find("ENTITIES")) - 3);
        else if (!c.tail.empty())
            text = text.substr(0, text.find("ENDSEC", text.find("ENTITIES")) - 3) + c.tail;
        const std::u16string name = folder.write("bad.ztx", text);
        // Each case reads into a database of its own, so nothing left by a failed read can touch
        // the next case.
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.ztxIn(name.c_str()), c.status);
        const std::string message = lastMessage();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(ZtxHandWritten, ANumberWithLettersAfterItsDigitsIsRefusedWithItsLine)
{
    kodb::test::TestHost host;
    Folder folder;
    const std::string head = "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$TARNVER\r\n1\r\nRE1021\r\n9\r\n$LTSCALE\r\n";
    const std::string tail = "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    // A reader that stopped at the first letter would make 40 and 2 of these and hide the damage:
    // the whole line has to be a number. The damage lies in the header, so the files need no
    // tables.
    const std::pair<std::string, const char*> cases[] = {
        {head + "40x\r\n2.5\r\n" + tail, "on line 11"},                            // a code
        {head + "40\r\n2.5\r\n9\r\n$LUNITS\r\n70\r\n2x\r\n" + tail, "on line 16"}, // an integer value
    };
    for (const auto& [text, where] : cases) {
        SCOPED_TRACE(where);
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.ztxIn(folder.write("letters.ztx", text).c_str()), Tarn::eInvalidZtxCode);
        EXPECT_NE(lastMessage().find(where), std::string::npos) << lastMessage();
    }
}

TEST(ZtxHandWritten, AFileCutShortSaysItEndedEarlyAndWhere)
{
    kodb::test::TestHost host;
    Folder folder;
    const std::string whole = textForm(drawingWith(kLineOnWalls));
    // This is the position of the word itself. Three characters before it begins its code line
    // "0\r\n", so a cut there leaves whole groups behind, and a cut at the word leaves a code
    // without its value.
    const std::size_t entities = whole.find("ENDSEC", whole.find("ENTITIES"));
    // Cut after a group, and inside one: after its code, before its value, which is a malformed group.
    const std::pair<std::size_t, Tarn::ErrorStatus> cuts[] = {{entities - 3, Tarn::eBadZtxFile},
                                                              {entities, Tarn::eInvalidZtxCode}};
    for (const auto& [cut, status] : cuts) {
        const std::string text = whole.substr(0, cut);
        // Each line ends in a line feed, so their count is the number of the last line that is
        // there. The message must name this line as the place where the file ends.
        const auto lines = std::count(text.begin(), text.end(), '\n');
        SCOPED_TRACE(lines);
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.ztxIn(folder.write("cut.ztx", text).c_str()), status);
        const std::string message = lastMessage();
        EXPECT_NE(message.find("ends"), std::string::npos) << message;
        EXPECT_NE(message.find("line " + std::to_string(lines)), std::string::npos) << message;
    }
}

// A file that ends right after a section, without its end of file, is refused as a bad file.
TEST(ZtxHandWritten, AFileWithoutItsEndAfterASectionIsRefused)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string end = "0\r\nEOF\r\n";
    // Checking the tail first makes sure that EOF is the last group. The resize then takes off
    // that group and nothing else, and the file stops at the ENDSEC of its objects.
    ASSERT_EQ(text.substr(text.size() - end.size()), end);
    text.resize(text.size() - end.size());
    KoDbDatabase database(false, true);
    EXPECT_EQ(database.ztxIn(folder.write("open.ztx", text).c_str()), Tarn::eBadZtxFile);
}

namespace {

// Counts how often a read is reported as broken off and how often as complete. It is registered by
// its plain address, so it must be taken off the list before it goes out of scope.
struct ReadEnds : KoRxEventReactor
{
    void abortZtxIn(KoDbDatabase*) override { ++aborted; }
    void ztxInComplete(KoDbDatabase*) override { ++completed; }
    int aborted = 0;
    int completed = 0;
};

} // namespace

// A user break that the host answers after the first section stops the read, and the listeners hear it abort.
TEST(ZtxHandWritten, AUserBreakStopsTheReadAfterASection)
{
    kodb::test::TestHost host;
    Folder folder;
    const std::u16string name = folder.write("broken.ztx", textForm(drawingWith(kLineOnWalls)));
    ReadEnds ends;
    // The listener has to be in place before the read starts, or the abort would go unheard.
    KoDbEventImp::koDbEventObj()->addReactor(&ends);
    host.requestBreak(true);
    KoDbDatabase database(false, true);
    // An EXPECT and not an ASSERT: the break request and the listener below must be taken back
    // whatever status the read gives, and an ASSERT would return past them.
    EXPECT_EQ(database.ztxIn(name.c_str()), Tarn::eUserBreak);
    host.requestBreak(false);
    KoDbEventImp::koDbEventObj()->removeReactor(&ends);
    // One abort and no completion: a read that was stopped must not be reported as finished too.
    EXPECT_EQ(ends.aborted, 1);
    EXPECT_EQ(ends.completed, 0);
}

// The groups of a class entry stand in the format's order, the instance count only from version 24 on: an entry of
// the newest version without it refuses the file with a message that names what is missing.
TEST(ZtxHandWritten, AClassEntryWithoutItsInstanceCountIsRefused)
{
    kodb::test::TestHost host;
    Folder folder;
    // The head stops after the proxy flags, group 90, and the tail goes on with group 280, so the
    // gap between them is exactly where group 91 belongs. The second file fills it with "91, 0"
    // and differs in nothing else.
    const std::string head = "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$TARNVER\r\n1\r\nRE1021\r\n0\r\nENDSEC\r\n"
                             "0\r\nSECTION\r\n2\r\nCLASSES\r\n0\r\nCLASS\r\n1\r\nMYRECORD\r\n2\r\nMyClass\r\n"
                             "3\r\nMy Application\r\n90\r\n0\r\n";
    const std::string tail = "280\r\n0\r\n281\r\n1\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
    {
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.ztxIn(folder.write("uncounted.ztx", head + tail).c_str()), Tarn::eBadZtxSequence);
        EXPECT_NE(lastMessage().find("no instance count (group 91)"), std::string::npos) << lastMessage();
    }
    // With its count, the entry is read and the file goes on to its end.
    KoDbDatabase database(false, true);
    // This file has a header and a class section and no more, so the test does not ask for eOk. It
    // asks that the complaint about the count is gone and that the status is no longer that of a
    // bad sequence.
    const Tarn::ErrorStatus counted = database.ztxIn(folder.write("counted.ztx", head + "91\r\n0\r\n" + tail).c_str());
    EXPECT_EQ(lastMessage().find("group 91"), std::string::npos) << lastMessage();
    EXPECT_NE(counted, Tarn::eBadZtxSequence) << lastMessage();
}

TEST(ZtxHandWritten, AnEmptyFileIsRefusedAsEmpty)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database(false, true);
    // A file of no bytes shares its status with files that are cut short, so it is the message
    // that tells the two apart.
    EXPECT_EQ(database.ztxIn(folder.write("empty.ztx", "").c_str()), Tarn::eBadZtxFile);
    EXPECT_NE(lastMessage().find("empty"), std::string::npos) << lastMessage();
}

// A block begin marker names a block that the table holds; where a damaged table gives for that name a record that
// cannot be opened as a block, the read ends with the open's status and names the block, and nothing stops.
TEST(ZtxHandWritten, ABlockMarkerWhoseBlockCannotBeOpenedGivesTheOpensStatus)
{
    kodb::test::TestHost host;
    Folder folder;
    // This repeats a record of the fixture group by group. It serves as a search text: the layer
    // record goes in right behind it, and so stands inside the block table. If the fixture's
    // record changes, this one has to change with it.
    const std::string paperRecord = textForm(groupsOf(R"(
        0 BLOCK_RECORD
        5 21
        330 1
        100 KoDbSymbolTableRecord
        100 KoDbBlockTableRecord
        2 *Paper_Space
    )"));
    // A layer record standing in the block table, and the block that the marker names by its name.
    const std::string layerRecord = textForm(groupsOf(R"(
        0 LAYER
        5 26
        330 1
        100 KoDbSymbolTableRecord
        100 KoDbLayerTableRecord
        2 Odd
        70 0
        62 7
        6 Continuous
        370 -3
        390 0
    )"));
    // The block names Odd and gives 26 as its owner, the name and the handle of the layer record
    // above. If the block table had taken that record, the marker would find something that is no
    // block.
    const std::string oddBlock = textForm(groupsOf(R"(
        0 BLOCK
        5 27
        330 26
        100 KoDbEntity
        8 0
        100 KoDbBlockBegin
        2 Odd
        70 0
        10 0.0
        20 0.0
        30 0.0
        3 Odd
        1
        0 ENDBLK
        5 28
        330 26
        100 KoDbEntity
        8 0
        100 KoDbBlockEnd
    )"));
    // Both insert positions are searched in this unchanged text. The first insert moves everything
    // behind it by the length of the layer record, which is why that length is added to the second
    // position.
    const std::string sound = textForm(drawingWith({}));
    const struct
    {
        const char* what;
        std::string text;
        Tarn::ErrorStatus status;
        const char* message;
    } cases[] = {
        // The block table takes no record of another kind, so the marker never comes to ask for it.
        {"a block table whose record of that name is of another class",
         std::string(sound)
             .insert(sound.find(paperRecord) + paperRecord.size(), layerRecord)
             .insert(sound.find("0\r\nENDSEC", sound.find("BLOCKS")) + layerRecord.size(), oddBlock),
         Tarn::eBadZtxSequence, "LAYER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string name = folder.write("bad.ztx", c.text);
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.ztxIn(name.c_str()), c.status);
        const std::string message = lastMessage();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(ZtxHandWritten, AClassRecordCutShortFailsWithoutTouchingTheGroupBeforeIt)
{
    // The class reader goes on from the last group it holds; a read that fails must not leave that group's text
    // behind after the filer has let it go.
    kodb::test::TestHost host;
    Folder folder;
    // The text ends right after the group that opens a class entry, so the reader is inside the
    // entry, holding that group, when the next one fails to come.
    const std::string start = textForm({{0, "SECTION"},
                                        {2, "HEADER"},
                                        {9, "$TARNVER"},
                                        {1, "RE1021"},
                                        {0, "ENDSEC"},
                                        {0, "SECTION"},
                                        {2, "CLASSES"},
                                        {0, "CLASS"}});
    // Elsewhere a code that is no number gives eInvalidZtxCode. Inside a class entry the end of
    // the file, the bad codes x1 and x2 and the unknown code 109 all come out as eBadZtxFile.
    const std::pair<std::string, Tarn::ErrorStatus> cases[] = {
        {start, Tarn::eBadZtxFile},
        {start + "x1\r\n", Tarn::eBadZtxFile},
        {start + "1\r\nKODBTHING\r\nx2\r\n", Tarn::eBadZtxFile},
        // A code that no group type knows keeps no text that could be lost.
        {start + "109\r\nstray\r\n", Tarn::eBadZtxFile},
    };
    for (const auto& [text, status] : cases) {
        SCOPED_TRACE(text);
        const std::u16string name = folder.write("classes.ztx", text);
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.ztxIn(name.c_str()), status);
    }
}

TEST(ZtxHandWritten, FilesThatCannotBeReadGiveTheirStatusBeforeAnythingIsRead)
{
    kodb::test::TestHost host;
    Folder folder;
    // One database takes all the calls of this test. The last of them succeeds, which shows that
    // the refusals before it leave the database fit for a read.
    KoDbDatabase database(false, true);
    // A null name is answered with a status of its own, apart from that of a name that leads to no
    // file.
    EXPECT_EQ(database.ztxIn(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(database.ztxIn(u"/no/such/folder/x.ztx"), Tarn::eFileNotFound);
    const Groups unknown = {{0, "SECTION"}, {2, "HEADER"}, {9, "$TARNVER"}, {1, "XX9999"}, {0, "ENDSEC"}, {0, "EOF"}};
    EXPECT_EQ(database.ztxIn(folder.write("unknown.ztx", textForm(unknown)).c_str()), Tarn::eUnknownZtxFileFormat);
    // A version name that means nothing and the name KO1010 are turned away with the same status,
    // while the lower KO1009 below is read. The versions that are taken are therefore not one
    // unbroken range.
    const Groups refused = {{0, "SECTION"}, {2, "HEADER"}, {9, "$TARNVER"}, {1, "KO1010"}, {0, "ENDSEC"}, {0, "EOF"}};
    EXPECT_EQ(database.ztxIn(folder.write("refused.ztx", textForm(refused)).c_str()), Tarn::eUnknownZtxFileFormat);
    // Release 12 files come without the later sections; their own reader takes them.
    const Groups old = {{0, "SECTION"}, {2, "HEADER"}, {9, "$TARNVER"}, {1, "KO1009"}, {0, "ENDSEC"}, {0, "EOF"}};
    EXPECT_EQ(database.ztxIn(folder.write("old.ztx", textForm(old)).c_str()), Tarn::eOk);
}

TEST(ZtxHandWritten, ABinaryFileWithOneByteCodesReads)
{
    kodb::test::TestHost host;
    Folder folder;
    // The oldest binary form: one byte per code, 255 before a code above 254.
    std::string bytes("Tarnkit Binary ZTX\r\n\x1a", 22);
    // The mark at the head is 22 bytes long: 18 letters and blanks, CR, LF, 0x1A and a zero. The
    // literal has 21 characters of its own, and the 22nd byte copied is its closing zero, which is
    // written out here as well.
    bytes[21] = '\0';
    // Code 62 becomes the single byte 3E. Code 330 is 0x014A and becomes FF 4A 01, with the low
    // byte first. The byte 255 can never be a code by itself, so 255 as a code takes the long form
    // too.
    auto code = [&](int value) {
        if (value < 255) {
            bytes.push_back(static_cast<char>(value));
        } else {
            bytes.push_back(static_cast<char>(255));
            bytes.push_back(static_cast<char>(value & 0xFF));
            bytes.push_back(static_cast<char>(value >> 8));
        }
    };
    for (const auto& [c, value] : drawingWith(kLineOnWalls)) {
        if (c == 999)
            continue;
        code(c);
        // The range of the code alone decides how its value is stored. The file holds neither a
        // type nor a length, so a range treated as the wrong kind here would shift every byte
        // behind it.
        const int decade = c / 10;
        // These decades are the codes 60 to 79, 170 to 179, 270 to 289, 370 to 389 and 400 to 409,
        // whose values take two bytes. The reals tested below are 10 to 59, 110 to 149 and 210 to
        // 239; what is left is written as text.
        const bool isShort = decade == 6 || decade == 7 || decade == 17 || decade == 27 || decade == 28 ||
                             decade == 37 || decade == 38 || decade == 40;
        if ((decade >= 1 && decade <= 5) || (decade >= 11 && decade <= 14) || (decade >= 21 && decade <= 23)) {
            // strtod skips leading blanks, so the padded 4.25 of the line comes out as the plain
            // number. Its eight bytes are then copied in the byte order of the machine that runs
            // the test.
            const double real = std::strtod(value.c_str(), nullptr);
            char raw[8];
            std::memcpy(raw, &real, 8);
            bytes.append(raw, 8);
        } else if (isShort) {
            // The low byte goes first: the 7 of group 62 becomes 07 00, and the -3 of group 370
            // becomes FD FF.
            const auto number = static_cast<std::int16_t>(std::stoi(value));
            bytes.push_back(static_cast<char>(number & 0xFF));
            bytes.push_back(static_cast<char>(number >> 8));
        } else {
            // Texts, handles among them, run up to a zero byte. An empty value, such as that of
            // group 3 in a linetype, is that one byte.
            bytes += value;
            bytes.push_back('\0');
        }
    }
    const std::u16string name = folder.write("old-binary.ztx", bytes);
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
    // The line stands behind all tables and blocks, so its end point comes out right only if every
    // value before it was taken with its proper width.
    EXPECT_EQ(eachEntity(database, true,
                         [](KoDbEntity& entity) {
                             EXPECT_EQ(KoDbLine::cast(&entity)->endPoint(), KoGePoint3d(4.25, 1000, 0));
                         }),
              1);
}

TEST(ZtxHandWritten, ALinetypeIsBroughtInFromTheGroupsOfItsRecord)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database;
    // The import is given no database: it puts the linetype into the one that the host has as its
    // working database.
    host.setWorkingDatabase(&database);
    // The file holds the bare groups of one record, with no section or table around them and no
    // EOF at the end.
    const std::u16string name = folder.write("dashed.ztx", textForm(groupsOf(R"(
        100 KoDbSymbolTableRecord
        100 KoDbLinetypeTableRecord
        2 Dashed
        70 0
        3 Dashed __ __ __
        72 65
        73 2
        40 0.75
        49 0.5
        74 0
        49 -0.25
        74 0
    )")));
    KoDbObjectId id;
    ASSERT_EQ(DimImportSidekitHelper(name.c_str(), u"Dashed", id), Tarn::eOk);
    KoDbObjectId found;
    // The lookup uses capitals while the file says Dashed, and it must give the very id that the
    // import handed out.
    EXPECT_EQ(kodbFindWorkingLinetype(u"DASHED", found), Tarn::eOk);
    EXPECT_EQ(found, id);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    auto* linetype = KoDbLinetypeTableRecord::cast(object);
    ASSERT_NE(linetype, nullptr);
    // The two groups 49 are the dashes, 0.5 drawn and 0.25 left open, the gap marked by its minus
    // sign. The pattern length 0.75 is the sum of the two sizes.
    EXPECT_EQ(linetype->numDashes(), 2);
    EXPECT_DOUBLE_EQ(linetype->patternLength(), 0.75);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // A second import of the name answers the linetype that is there.
    KoDbObjectId again;
    EXPECT_EQ(DimImportSidekitHelper(name.c_str(), u"Dashed", again), Tarn::eOk);
    EXPECT_EQ(again, id);
    // A file that does not hold a linetype adds nothing.
    KoDbObjectId none;
    EXPECT_NE(DimImportSidekitHelper(folder.write("empty.ztx", "999\r\nnothing\r\n").c_str(), u"Other", none),
              Tarn::eOk);
    // The failed import must leave no record behind under the name that was asked for.
    EXPECT_NE(kodbFindWorkingLinetype(u"Other", none), Tarn::eOk);
    EXPECT_EQ(DimImportSidekitHelper(u"/no/such/file.ztx", u"Other", none), Tarn::eFileNotFound);
    // The working database is a local of this test, so the host has to let go of it before it is
    // destroyed at the end of the function.
    host.setWorkingDatabase(nullptr);
}

TEST(ZtxHandWritten, APreviewWhoseChunksComeBeforeItsSizeOrPassItIsRefused)
{
    kodb::test::TestHost host;
    Folder folder;
    struct Case
    {
        const char* what;
        const char* groups;
        Tarn::ErrorStatus status;
        // The size that must come back: the byte count on success, and 0 for each refusal.
        std::uint32_t size;
    };
    // In the first case A1B2 and c3D give the bytes A1 B2 C3 D0: hexadecimal digits count in
    // either case, and the lone D is the high half of a byte whose low half is 0. That makes the
    // four bytes that group 90 announces. The last case has a size and bytes that agree, and fails
    // just for the length of its file.
    const Case cases[] = {
        {"a size then its chunks, one of an odd digit count", "90 4\n310 A1B2\n310 c3D", Tarn::eOk, 4},
        {"a chunk before the size", "310 A1B2\n90 2", Tarn::eNoThumbnailBitmap, 0},
        {"chunks beyond the size", "90 1\n310 A1B2", Tarn::eNoThumbnailBitmap, 0},
        {"fewer bytes than the size", "90 9\n310 A1B2", Tarn::eNoThumbnailBitmap, 0},
        {"a file too small to carry a preview", "90 4\n310 A1B2C3D0", Tarn::eNoThumbnailBitmap, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Groups groups = drawingWith(kLineOnWalls);
        // EOF comes off so that the preview and the filler can follow the objects. A filler group
        // takes 2007 bytes, 5 for its code line and 2002 for its text, so the 21 of them add 42147
        // bytes to the file.
        groups.pop_back();
        const Groups preview = groupsOf(std::string("0 SECTION\n2 THUMBNAILIMAGE\n") + c.groups + "\n0 ENDSEC\n");
        groups.insert(groups.end(), preview.begin(), preview.end());
        // Comments bring the file to the size of a drawing that carries a preview.
        if (std::string_view(c.what) != "a file too small to carry a preview")
            for (int i = 0; i < 21; ++i)
                groups.push_back({999, std::string(2000, 'x')});
        groups.push_back({0, "EOF"});
        const std::u16string name = folder.write("preview.ztx", textForm(groups));
        void* bitmap = nullptr;
        std::uint32_t size = 0;
        EXPECT_EQ(kodbGetThumbnailBitmapFromZtxFile(name.c_str(), bitmap, size), c.status);
        EXPECT_EQ(size, c.size);
        // On success the buffer belongs to the caller, who gives it back with std::free. Bytes 2
        // and 3 come from the second chunk, which is the one with the odd digit.
        if (bitmap) {
            const auto* bytes = static_cast<const std::uint8_t*>(bitmap);
            EXPECT_EQ(bytes[2], 0xC3);
            EXPECT_EQ(bytes[3], 0xD0);
            std::free(bitmap);
        }
    }
}

TEST(ZtxHandWritten, LookingAheadForACodeStopsAtTheRecordsEnd)
{
    Folder folder;
    const std::u16string name = folder.write("ahead.ztx", textForm(groupsOf(R"(
        0 LINE
        5 30
        8 0
        999 a comment is no end
        62 1
        1001 TARN
        40 2
        0 EOF
    )")));
    // The parser works here by itself, without a host or a database. create opens the file, and
    // each readGroup then hands out the next group.
    kodb::ztx::KoDbZtxinParser parser;
    ASSERT_EQ(parser.create(name), Tarn::eOk);
    kodb::ztx::RawGroup group;
    // The group that opens the record is read first, so each look ahead starts inside the record.
    ASSERT_TRUE(parser.readGroup(group));
    struct Case
    {
        std::int16_t code;
        int found;
    };
    // Extended data ends the record's own groups as a group 0 does.
    for (const Case c : {Case{62, 1}, Case{8, 1}, Case{40, 0}, Case{10, 0}}) {
        // 62 is found behind the comment, and 8 before it, so both give 1. 40 stands behind the
        // 1001 and counts as outside the record, and 10 stands nowhere, so both give 0.
        EXPECT_EQ(parser.peekForCode(c.code), c.found) << c.code;
        // The place is kept: the group after LINE comes next.
        const kodb::ztx::KoDbZtxinParser::Mark at = parser.mark();
        ASSERT_TRUE(parser.readGroup(group));
        EXPECT_EQ(group.code, 5);
        // Back to the place right after LINE, so that each code is looked for from the same start.
        parser.returnTo(at);
    }
    while (parser.readGroup(group) && !(group.code == 0 && group.text == u"EOF")) {
    }
    // With the EOF group read there is no record left to look into, which gives -1 and not the 0
    // of a record without that code.
    EXPECT_EQ(parser.peekForCode(62), -1);
}

// The named-objects dictionary lists a table-style dictionary whose record the file never gives: the standard
// table style cannot be added to it, and the read says so instead of ending the program.
TEST(ZtxHandWritten, AStandardDictionaryThatTheFileLosesFailsTheReadAfterIt)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    // The pair of groups that makes one dictionary entry. The new entry goes in right behind it,
    // so it stands inside the named-objects dictionary and the entries around it stay whole.
    const std::string entry = "3\r\nTARN_MLINESTYLE\r\n350\r\nE\r\n";
    const std::size_t at = text.find(entry);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + entry.size(), "3\r\nTARN_TABLESTYLE\r\n350\r\n6B\r\n");
    const std::u16string name = folder.write("lost.ztx", text);
    KoDbDatabase database(false, true);
    // The exact status is left open, and the message is what must tell the user which part of the
    // read failed.
    EXPECT_NE(database.ztxIn(name.c_str()), Tarn::eOk);
    EXPECT_NE(lastMessage().find("standard dictionaries"), std::string::npos) << lastMessage();
}

// The message of a refused record names what the file gave, however long.
TEST(ZtxHandWritten, AMessageKeepsALongNameFromTheFileWhole)
{
    kodb::test::TestHost host;
    Folder folder;
    // The name has 1004 characters: 700, the "<", 300 and the closing "end". The search asks for
    // all of it, so a message that was cut anywhere on the way fails the test.
    const std::string longName = std::string(700, 'D') + "<" + std::string(300, 'E') + "end";
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string before = "0\r\nTABLE\r\n2\r\nVIEW\r\n";
    const std::size_t at = text.find(before);
    ASSERT_NE(at, std::string::npos);
    // The dimension style gives its handle, 2A, in group 105, where the other records here use
    // group 5. The table is put in front of the views, and so comes before the fixture's own
    // DIMSTYLE table.
    text.insert(at, textForm(groupsOf(R"(
        0 TABLE
        2 DIMSTYLE
        5 A
        330 0
        100 KoDbSymbolTable
        70 1
        100 KoDbDimStyleTable
        0 DIMSTYLE
        105 2A
        330 A
        100 KoDbSymbolTableRecord
        100 KoDbDimStyleTableRecord
        2 )" + longName + R"(
        70 0
        0 ENDTAB
    )")));
    const std::u16string name = folder.write("long.ztx", text);
    KoDbDatabase database(false, true);
    EXPECT_NE(database.ztxIn(name.c_str()), Tarn::eOk);
    EXPECT_NE(lastMessage().find(longName), std::string::npos) << lastMessage();
}

// The current layer, linetype and text style that the header names are made when the tables lack them; a name
// that the file's release cannot hold, or axes that are no coordinate system, fail the read.
TEST(ZtxHandWritten, TheHeadersCurrentRecordsAreMadeWhenTheTablesLackThem)
{
    kodb::test::TestHost host;
    Folder folder;
    // With 32 characters the name is refused in a file of version KO1014 and kept whole in one of
    // KO1500.
    const std::string longName(32, 'L');
    struct Case
    {
        const char* what;
        const char* release;
        std::string variables;
        Tarn::ErrorStatus status;
    };
    const Case cases[] = {
        {"a layer and a linetype the file never defines", "RE1021",
         "9\r\n$CLAYER\r\n8\r\nPlan\r\n9\r\n$CELTYPE\r\n6\r\nDASHDOT\r\n9\r\n$TEXTSTYLE\r\n7\r\nNotes\r\n", Tarn::eOk},
        {"by layer in capitals", "RE1021", "9\r\n$CELTYPE\r\n6\r\nBYLAYER\r\n", Tarn::eOk},
        {"a long layer name in a newer file", "KO1500", "9\r\n$CLAYER\r\n8\r\n" + longName + "\r\n", Tarn::eOk},
        {"a long layer name in an older file", "KO1014", "9\r\n$CLAYER\r\n8\r\n" + longName + "\r\n",
         Tarn::eInvalidLayer},
        {"axes that are not of unit length", "RE1021", "9\r\n$UCSXDIR\r\n10\r\n2\r\n20\r\n0\r\n30\r\n0\r\n",
         Tarn::eBadUCS},
        {"drawing units without a factor", "RE1021", "9\r\n$UXZSF\r\n40\r\n0\r\n9\r\n$UXLENO\r\n40\r\n3\r\n",
         Tarn::eOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = textForm(drawingWith(kLineOnWalls));
        const std::string release = "RE1021\r\n";
        // The header's version is the first match for this text, and the text ends with the line
        // break so that the whole value is replaced.
        text.replace(text.find(release), release.size(), std::string(c.release) + "\r\n");
        const std::string after = "$LTSCALE\r\n40\r\n2.5\r\n";
        text.insert(text.find(after) + after.size(), c.variables);
        const std::u16string name = folder.write("current.ztx", text);
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.ztxIn(name.c_str()), c.status) << lastMessage();
        if (c.status != Tarn::eOk)
            continue;
        // Gives an empty string where the record cannot be opened or has no name, so a failure
        // shows as a plain difference in the comparison. The name is copied before the close, as
        // the pointer comes from the open record.
        auto nameOf = [](KoDbObjectId id) {
            KoDbObject* object = nullptr;
            std::string found;
            if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
                return found;
            const char16_t* text = nullptr;
            if (KoDbSymbolTableRecord::cast(object)->getName(text) == Tarn::eOk && text)
                found = kodb::test::narrow(text);
            EXPECT_EQ(object->close(), Tarn::eOk);
            return found;
        };
        // The checks are chosen by the text of `what`. A case that is reworded or added falls
        // through to the last branch, which expects the long layer name, so the two have to be
        // changed together.
        if (std::string(c.what).rfind("a layer and", 0) == 0) {
            EXPECT_EQ(nameOf(database.clayer()), "Plan");
            EXPECT_EQ(nameOf(database.celtype()), "DASHDOT");
            EXPECT_EQ(nameOf(database.textstyle()), "Notes");
            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, database.celtype(), KoDb::kForRead), Tarn::eOk);
            const char16_t* comments = nullptr;
            // The file gives DASHDOT by name alone, without a pattern. The record made for it is
            // described as a solid line in spite of its name.
            EXPECT_EQ(KoDbLinetypeTableRecord::cast(object)->comments(comments), Tarn::eOk);
            EXPECT_EQ(kodb::test::narrow(comments ? comments : u""), "Solid line");
            EXPECT_EQ(object->close(), Tarn::eOk);
        } else if (std::string(c.what) == "by layer in capitals") {
            // The capitals must lead to the linetype that is there already, and not to a new
            // record named BYLAYER.
            EXPECT_EQ(database.celtype(), database.byLayerLinetype());
        } else if (std::string(c.what) == "drawing units without a factor") {
            // A factor of 0 is replaced by 412148564080, and the output length 3 from the file
            // does not survive. With the inch as the unit the length becomes 412148564080 /
            // 0.0254, about 1.62e13; the input value is its reciprocal and the area its square.
            const double output = 412148564080.0 / 0.0254;
            EXPECT_EQ(database.uxzsf(), 412148564080.0);
            EXPECT_DOUBLE_EQ(database.uxleno(), output);
            EXPECT_DOUBLE_EQ(database.uxleni(), 1.0 / output);
            EXPECT_DOUBLE_EQ(database.uxarea(), output * output);
            char16_t* unit = nullptr;
            ASSERT_EQ(database.getUnleno(unit), Tarn::eOk);
            EXPECT_EQ(kodb::test::narrow(unit ? unit : u""), "inch");
            // getUnleno hands the caller a string of its own, which koutDelBuffer releases.
            void* owned = unit;
            koutDelBuffer(owned);
        } else {
            EXPECT_EQ(nameOf(database.clayer()), longName);
        }
    }
}

// What the read passes over goes to the log that the caller names; a log that cannot be made stops the read before
// it begins.
TEST(ZtxHandWritten, TheNotesGoToTheLogAndALogThatCannotBeMadeStopsTheRead)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string tables = "2\r\nTABLES\r\n";
    ASSERT_NE(text.find(tables), std::string::npos);
    // The unknown table comes first in the section, ahead of all the real ones. The read must skip
    // it up to its ENDTAB and then find each of the others.
    text.insert(text.find(tables) + tables.size(), "0\r\nTABLE\r\n2\r\nNOSUCH\r\n70\r\n1\r\n0\r\nENDTAB\r\n");
    const std::u16string name = folder.write("logged.ztx", text);

    KoDbDatabase unread(false, true);
    // The log's folder does not exist, so the log cannot be made. The drawing itself is sound, as
    // the second read shows, so this status is about the log.
    EXPECT_EQ(unread.ztxIn(name.c_str(), folder.file("no/such/folder/read.log").c_str()), Tarn::eFileAccessErr);

    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str(), folder.file("read.log").c_str()), Tarn::eOk) << lastMessage();
    // The drawing knows the file it came from.
    const char16_t* read = nullptr;
    ASSERT_EQ(database.getFilename(read), Tarn::eOk);
    EXPECT_EQ(std::u16string(read), name);
    ASSERT_NE(database.originalFileName(), nullptr);
    EXPECT_EQ(std::u16string(database.originalFileName()), name);
    // The log is read while the database still lives: its notes must be in the file by the time
    // ztxIn returns.
    std::ifstream log(folder.path("read.log"));
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("NOSUCH"), std::string::npos) << logged;
}

// A file without "ByBlock" is refused with a message that names the record and its table.
TEST(ZtxHandWritten, AFileWithoutARequiredLinetypeIsRefused)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string name = "2\r\nByBlock\r\n";
    ASSERT_NE(text.find(name), std::string::npos);
    // The search text includes the line end, so it matches the whole value. The record keeps its
    // handle 14 and its place in the table, and loses nothing but the name that the read asks for.
    text.replace(text.find(name), name.size(), "2\r\nByBlockOld\r\n");
    KoDbDatabase database(false, true);
    EXPECT_EQ(database.ztxIn(folder.write("byblock.ztx", text).c_str()), Tarn::eMissingSymbolTableRec);
    const std::string message = lastMessage();
    EXPECT_NE(message.find("ByBlock"), std::string::npos) << message;
    EXPECT_NE(message.find("LTYPE"), std::string::npos) << message;

    // The required records are asked for before the text-style table: a file that lacks both is refused for the
    // record.
    const std::string styles = "0\r\nTABLE\r\n2\r\nSTYLE\r\n";
    ASSERT_NE(text.find(styles), std::string::npos);
    // The text already lacks ByBlock, and now it has no STYLE table either. The status tells which
    // of the two is looked for first.
    text.replace(text.find(styles), styles.size(), "0\r\nTABLE\r\n2\r\nSTYLES_OF_ANOTHER_KIND\r\n");
    KoDbDatabase neither(false, true);
    EXPECT_EQ(neither.ztxIn(folder.write("neither.ztx", text).c_str()), Tarn::eMissingSymbolTableRec) << lastMessage();
}

// A named-objects dictionary without its group dictionary refuses the file with a message that names the entry.
TEST(ZtxHandWritten, AFileWhoseNamedObjectsLackTheGroupsIsRefused)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string key = "3\r\nTARN_GROUP\r\n";
    ASSERT_NE(text.find(key), std::string::npos);
    // Just the key changes. The entry still points to dictionary D, which is still in the file, so
    // it is the name that counts and not what stands behind it.
    text.replace(text.find(key), key.size(), "3\r\nTARN_GROUPS_OF_ANOTHER_KIND\r\n");
    KoDbDatabase database(false, true);
    EXPECT_EQ(database.ztxIn(folder.write("groups.ztx", text).c_str()), Tarn::eMissingSymbolTable);
    const std::string message = lastMessage();
    EXPECT_NE(message.find("TARN_GROUP entry"), std::string::npos) << message;
}

TEST(ZtxHandWritten, ALinetypeScaleOfNoughtAndExtentsUpsideDownAreMended)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string scale = "$LTSCALE\r\n40\r\n2.5\r\n";
    // The extents are turned round in z alone, with 1 as the minimum and -1 as the maximum. Both z
    // values become 0, while x and y stay as the file gives them. The scale 0 becomes 1.
    text.replace(text.find(scale), scale.size(),
                 "$LTSCALE\r\n40\r\n0.0\r\n9\r\n$EXTMIN\r\n10\r\n-1\r\n20\r\n-2\r\n30\r\n1\r\n9\r\n$EXTMAX\r\n10\r\n"
                 "3\r\n20\r\n4\r\n30\r\n-1\r\n");
    const std::u16string name = folder.write("mended.ztx", text);
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
    EXPECT_DOUBLE_EQ(database.ltscale(), 1.0);
    EXPECT_EQ(database.extmin(), KoGePoint3d(-1, -2, 0));
    EXPECT_EQ(database.extmax(), KoGePoint3d(3, 4, 0));
}

// A header variable that the reader does not know is passed over with a note that says where; the files that the
// library writes give none, in any version.
TEST(ZtxHandWritten, AnUnknownHeaderVariableIsNotedWithItsPlace)
{
    kodb::test::TestHost host;
    Folder folder;
    // Reads the file into a database of its own and keeps just the notes about header variables,
    // since a read may have others to give. The status goes out through an argument because the
    // result is the list.
    auto headerNotes = [](const std::u16string& name, Tarn::ErrorStatus& status) {
        KoDbDatabase database(false, true);
        std::u16string message;
        std::vector<std::u16string> notes;
        status = kodb::ztx::readZtxFile(database, name, message, nullptr, false, &notes);
        std::vector<std::string> found;
        for (const std::u16string& note : notes)
            if (note.find(u"header variable") != std::u16string::npos)
                found.push_back(kodb::test::narrow(note));
        return found;
    };
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string after = "$LTSCALE\r\n40\r\n2.5\r\n";
    text.insert(text.find(after) + after.size(), "9\r\n$NOSUCHVARIABLE\r\n70\r\n1\r\n9\r\n$AXISMODE\r\n70\r\n0\r\n");
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::vector<std::string> notes = headerNotes(folder.write("unknown.ztx", text), status);
    EXPECT_EQ(status, Tarn::eOk);
    // Two variables were added and one note is expected: $AXISMODE is known to the reader and
    // passes without a word.
    ASSERT_EQ(notes.size(), 1u) << notes[0] << " / " << notes.back();
    EXPECT_NE(notes[0].find("$NOSUCHVARIABLE"), std::string::npos);
    EXPECT_NE(notes[0].find("line"), std::string::npos);

    KoDbDatabase drawing;
    for (const KoDb::KoDbZsfVersion version :
         {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        // Writing an empty file is a short way to get a path inside the folder; the library then
        // writes its drawing over it.
        const std::u16string name = folder.write("ours.ztx", "");
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing, name.c_str(), 16, version, KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
        const std::vector<std::string> ours = headerNotes(name, status);
        EXPECT_EQ(status, Tarn::eOk);
        EXPECT_TRUE(ours.empty()) << ours.front();
    }
}

TEST(ZtxHandWritten, TheOlderNameOfTheProxyGraphicsSwitchCountsOnlyInItsRelease)
{
    kodb::test::TestHost host;
    Folder folder;
    for (const char* release : {"KO1012", "KO1015"}) {
        SCOPED_TRACE(release);
        std::string text = textForm(drawingWith(kLineOnWalls));
        text.replace(text.find("RE1021"), 6, release);
        const std::string after = "$LTSCALE\r\n40\r\n2.5\r\n";
        text.insert(text.find(after) + after.size(), "9\r\n$SAVEIMAGES\r\n70\r\n2\r\n");
        const std::u16string name = folder.write("images.ztx", text);
        KoDbDatabase database(false, true);
        std::u16string message;
        std::vector<std::u16string> notes;
        ASSERT_EQ(kodb::ztx::readZtxFile(database, name, message, nullptr, false, &notes), Tarn::eOk)
            << kodb::test::narrow(message);
        const bool older = std::string(release) == "KO1012";
        // In KO1012 the 2 of the file leaves the setting at 0. In KO1015 the old name means
        // nothing: the variable is noted, and the setting stands at 1 whatever the file says.
        EXPECT_EQ(database.saveproxygraphics(), older ? 0 : 1);
        bool noted = false;
        for (const std::u16string& note : notes)
            noted = noted || note.find(u"$SAVEIMAGES") != std::u16string::npos;
        EXPECT_EQ(noted, !older);
    }
}

namespace {

// The line drawing with a proxy-object wrapper of handle 40 after its objects; the classes section names the
// wrapper's class after `otherClasses`, and the wrapper's record ends with `wrapperTail`.
std::string drawingWithWrapper(std::string_view otherClasses, std::string_view wrapperTail)
{
    std::string text = textForm(drawingWith(kLineOnWalls));
    // The section is left open here and gets its ENDSEC with the groups of the wrapper's class
    // below. The other classes go between, so they must be whole entries that start with a group
    // 0.
    Groups classes = groupsOf("0 SECTION\n2 CLASSES");
    for (const auto& group : groupsOf(otherClasses))
        classes.push_back(group);
    for (const auto& group : groupsOf(R"(
        0 CLASS
        1 TARN_PROXY_OBJECT_WRAPPER
        2 KoDbProxyObjectWrapper
        3 Plexibase Classes
        90 0
        91 1
        280 0
        281 0
        0 ENDSEC
    )"))
        classes.push_back(group);
    Groups wrapper = groupsOf(R"(
        0 TARN_PROXY_OBJECT_WRAPPER
        5 40
        330 C
        100 KoDbProxyObjectWrapper
        90 7
        1 kept as it stands
    )");
    // The tail joins the same record, so it must not hold a group 0, which would begin a new one.
    for (const auto& group : groupsOf(wrapperTail))
        wrapper.push_back(group);
    // The classes go in front of the tables, so that they are known before any record of theirs
    // comes. Building the search text with textForm keeps it in step with the form of the file.
    text.insert(text.find(textForm({{0, "SECTION"}, {2, "TABLES"}})), textForm(classes));
    // ENDSEC closes every section, but the one followed directly by EOF closes the objects. The
    // wrapper goes in before it and so becomes the last object.
    text.insert(text.rfind(textForm({{0, "ENDSEC"}, {0, "EOF"}})), textForm(wrapper));
    return text;
}

// Reads such a drawing and opens its wrapper's object for read.
KoDbObject* readWrapper(KoDbDatabase& database, Folder& folder, const std::string& text)
{
    EXPECT_EQ(database.ztxIn(folder.write("wrapper.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    KoDbObjectId id;
    // The handle is given as hexadecimal text here, so this is 0x40. The object is returned open
    // for read, and the caller has to close it.
    EXPECT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(u"40")), Tarn::eOk);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    return object;
}

} // namespace

// A record whose class asks to be kept as a proxy is read once more, from its start, into a proxy of that class.
TEST(ZtxHandWritten, ARecordWhoseClassAsksForAProxyIsReadAgainAsOne)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase database(false, true);
    KoDbObject* object = readWrapper(database, folder, drawingWithWrapper("", ""));
    ASSERT_NE(object, nullptr);
    // The record's class is named as a wrapper, and what stands in the database must be a proxy
    // object.
    EXPECT_NE(KoDbProxyObject::cast(object), nullptr);
    // The line after it is read as before.
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(eachEntity(database, true, [](KoDbEntity&) {}), 1);
}

// An entity whose class asks to be kept as a proxy is read once more as one, and the entities after it read their
// own groups.
TEST(ZtxHandWritten, AnEntityReadAgainAsAProxyLeavesTheEntitiesAfterItTheirOwnGroups)
{
    kodb::test::TestHost host;
    Folder folder;
    Groups entities = groupsOf(R"(
        0 TARN_PROXY_ENTITY_WRAPPER
        5 40
        330 20
        100 KoDbEntity
        8 0
        100 KoDbProxyEntityWrapper
        90 7
    )");
    // The wrapper stands in front of the line, so if reading it twice left the reader at a wrong
    // place, the groups of the line would show it.
    entities.insert(entities.end(), kLineOnWalls.begin(), kLineOnWalls.end());
    std::string text = textForm(drawingWith(entities));
    // The class has a 1 in group 281, where the object wrapper above has 0: it declares an entity.
    Groups classes = groupsOf(R"(
        0 SECTION
        2 CLASSES
        0 CLASS
        1 TARN_PROXY_ENTITY_WRAPPER
        2 KoDbProxyEntityWrapper
        3 Plexibase Classes
        90 0
        91 1
        280 0
        281 1
        0 ENDSEC
    )");
    text.insert(text.find(textForm({{0, "SECTION"}, {2, "TABLES"}})), textForm(classes));
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(folder.write("entity_wrapper.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    std::vector<std::uint64_t> handles;
    eachEntity(database, true, [&](KoDbEntity& entity) {
        handles.push_back(entity.objectId().handle().value());
        if (auto* line = KoDbLine::cast(&entity)) {
            EXPECT_EQ(line->startPoint(), KoGePoint3d(1.5, -2, 0));
            EXPECT_EQ(line->endPoint(), KoGePoint3d(4.25, 1000, 0));
            EXPECT_EQ(line->colorIndex(), 1);
        } else {
            EXPECT_NE(KoDbProxyEntity::cast(&entity), nullptr);
        }
    });
    // The proxy keeps the handle and the place of its record, so it comes before the line as it
    // does in the file.
    EXPECT_EQ(handles, (std::vector<std::uint64_t>{0x40, 0x30}));
}

// A wrapper names the real class of its data in its own round-trip items, in a file of any version: the proxy
// takes that class, and the items are used up.
TEST(ZtxHandWritten, AWrapperRecordTakesTheRealClassFromItsOwnData)
{
    kodb::test::TestHost host;
    Folder folder;
    // The door class has an entry of its own in the class section, ahead of the wrapper's, and the
    // items under TARN close the wrapper's record. The record itself goes by the wrapper's class
    // name, so the name ExDoorStyle can come just through those items.
    const std::string text = drawingWithWrapper(R"(
        0 CLASS
        1 EXDOORSTYLE
        2 ExDoorStyle
        3 Door module
        90 1
        91 1
        280 0
        281 0
    )",
                                                R"(
        1001 TARN
        1000 TarnProxyRoundTripData
        1071 500
        1071 3473435
        1070 1
    )");
    KoDbDatabase database(false, true);
    KoDbObject* object = readWrapper(database, folder, text);
    ASSERT_NE(object, nullptr);
    const auto* proxy = KoDbProxyObject::cast(object);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(std::u16string(proxy->realClassName()), u"ExDoorStyle");
    // The items have served their purpose, so they must not stay on the object as ordinary
    // extended data.
    EXPECT_EQ(object->xData(u"TARN"), nullptr);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// After the read the variables that the drawing's version does not hold are set up as every read of that version
// sets them up; those that the exchange file's header carries stand as the file gives them.
TEST(ZtxHandWritten, TheVariablesOfTheHeaderOutliveTheSetUpForTheVersion)
{
    kodb::test::TestHost host;
    Folder folder;
    struct Case
    {
        const char* groups;
        std::int32_t fieldEval, hpInherit;
    };
    // Without the variables the version's set-up leaves 31 and 0. With them the file's 5 and 1
    // must stand, which fails if the set-up writes over values that the header has already given.
    const Case cases[] = {
        {"", 31, 0},
        {"9\r\n$HPINHERIT\r\n290\r\n1\r\n9\r\n$FIELDEVAL\r\n280\r\n5\r\n", 5, 1},
    };
    for (const Case& c : cases) {
        std::string text = textForm(drawingWith(kLineOnWalls));
        const std::string after = "$LTSCALE\r\n40\r\n2.5\r\n";
        text.insert(text.find(after) + after.size(), c.groups);
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.ztxIn(folder.write("variables.ztx", text).c_str()), Tarn::eOk) << lastMessage();
        const KoDbHeader& header = kodb::headerOf(&database);
        EXPECT_EQ(header.value(kodb::HeaderKey::kFieldeval).integer, c.fieldEval) << c.groups;
        EXPECT_EQ(header.value(kodb::HeaderKey::kHpinherit).integer, c.hpInherit) << c.groups;
        // The scale is in the file in both cases and must come through the set-up unchanged.
        EXPECT_DOUBLE_EQ(header.value(kodb::HeaderKey::kLtscale).real[0], 2.5);
    }
}

TEST(ZtxHandWritten, ALinetypeTableWithoutContinuousGainsItBeforeItsOtherLinetypes)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string continuous = "2\r\nContinuous\r\n70\r\n0\r\n3\r\nSolid line\r\n";
    const std::size_t at = text.find(continuous);
    ASSERT_NE(at, std::string::npos);
    // The record stays in the table under another name, and the layers go on naming Continuous as
    // their linetype, so the read has to make that one itself.
    text.replace(at, continuous.size(), "2\r\nDashed\r\n70\r\n0\r\n3\r\nDashed __ __\r\n");
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(folder.write("dashed.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.linetypeTableId(), KoDb::kForRead), Tarn::eOk);
    KoDbSymbolTableIterator* raw = nullptr;
    ASSERT_EQ(KoDbSymbolTable::cast(table)->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbSymbolTableIterator> walk(raw);
    std::vector<std::u16string> names;
    for (; !walk->done(); walk->step()) {
        KoDbSymbolTableRecord* record = nullptr;
        ASSERT_EQ(walk->getRecord(record, KoDb::kForRead), Tarn::eOk);
        const char16_t* name = nullptr;
        EXPECT_EQ(record->getName(name), Tarn::eOk);
        // The name is copied while the record is still open, as it is needed after the close.
        names.emplace_back(name);
        if (names.back() == u"Continuous") {
            // The id that the database keeps for its continuous linetype must lead to this very
            // record.
            EXPECT_EQ(record->objectId(), database.continuousLinetype());
        }
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    EXPECT_EQ(table->close(), Tarn::eOk);
    // ByBlock and ByLayer are left out because the rule is about the others: the linetype that was
    // made must come before the one from the file, although it was made later.
    std::vector<std::u16string> ordinary;
    for (const std::u16string& name : names)
        if (name != u"ByBlock" && name != u"ByLayer")
            ordinary.push_back(name);
    EXPECT_EQ(ordinary, (std::vector<std::u16string>{u"Continuous", u"Dashed"}));
}

// A seed below the file's handles moves past all of them before the read makes anything of its own, and a record
// of a class that nothing declares is passed over.
TEST(ZtxHandWritten, ASeedBelowTheFilesHandlesAndAnUndeclaredRecordDoNotStopTheRead)
{
    kodb::test::TestHost host;
    Folder folder;
    const Groups unknown = groupsOf(R"(
        0 NOSUCHTHING
        5 301
        100 KoDbEntity
        8 0
    )");
    Groups entities = unknown;
    entities.insert(entities.end(), kLineOnWalls.begin(), kLineOnWalls.end());
    // The list holds the 4 groups of the unknown record and the 13 of the line, so the index is 17
    // - 13 + 1 = 5, the line's handle group. The line moves from 30 to 300, above the seed 200.
    entities[entities.size() - kLineOnWalls.size() + 1].second = "300";
    // The file's seed, 200, lies below its line; the read makes Continuous after the tables.
    std::string text = textForm(drawingWith(entities));
    const std::string continuous = "2\r\nContinuous\r\n70\r\n0\r\n3\r\nSolid line\r\n";
    text.replace(text.find(continuous), continuous.size(), "2\r\nDashed\r\n70\r\n0\r\n3\r\nDashed __ __\r\n");
    KoDbDatabase database(false, true);
    std::u16string message;
    std::vector<std::u16string> notes;
    ASSERT_EQ(kodb::ztx::readZtxFile(database, folder.write("seed.ztx", text), message, nullptr, false, &notes),
              Tarn::eOk)
        << kodb::test::narrow(message);
    bool seedNoted = false;
    bool skipNoted = false;
    for (const std::u16string& note : notes) {
        // The blank after 200 closes the number, so a note about a longer seed that begins with
        // the same digits does not match.
        seedNoted = seedNoted || note.find(u"seed 200 ") != std::u16string::npos;
        skipNoted = skipNoted || note.find(u"NOSUCHTHING") != std::u16string::npos;
    }
    EXPECT_TRUE(seedNoted) << (notes.empty() ? std::string() : kodb::test::narrow(notes.front()));
    EXPECT_TRUE(skipNoted);
    // The highest handle, 301, belongs to the record that was passed over, and it counts all the
    // same. The linetype made by the read and the next seed must lie above it, not just above the
    // line's 300.
    EXPECT_GT(database.continuousLinetype().handle().value(), 0x301u);
    EXPECT_GT(database.handseed().value(), 0x301u);
    // The line after the passed-over record is read.
    EXPECT_EQ(eachEntity(database, true, [](KoDbEntity& entity) { EXPECT_NE(KoDbLine::cast(&entity), nullptr); }), 1);
}

// Version 23 writes the data-table class under a record name of its own; the current version keeps it.
TEST(ZtxHandWritten, Version23NamesTheDataTableClassItsOwnWay)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string tables = "0\r\nSECTION\r\n2\r\nTABLES\r\n";
    // The class entry has no instances, with 0 in group 91, which is what the two versions write
    // in different ways below.
    text.insert(text.find(tables),
                std::string("0\r\nSECTION\r\n2\r\nCLASSES\r\n0\r\nCLASS\r\n1\r\nDATATABLE\r\n2\r\n") +
                    "KoProbeTable\r\n3\r\nProbe\r\n90\r\n0\r\n91\r\n0\r\n280\r\n0\r\n281\r\n0\r\n" + "0\r\nENDSEC\r\n");
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(folder.write("table.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    // Writes the database in the given version and gives back the bytes of the file. The stream is
    // binary, so line ends arrive as they were written.
    const auto written = [&](const char* name, KoDb::KoDbZsfVersion version) {
        const std::u16string file = kodb::test::widen(folder.path(name).string());
        EXPECT_EQ(kodbZtxOutAsVersion(&database, file.c_str(), 16, version, KoDb::kMReleaseCurrent), Tarn::eOk);
        std::ifstream in(folder.path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The entry's groups: version 23 marks a class without instances in its proxy flags and has no count.
    const auto entryOf = [](const std::string& text, const std::string& recordName) {
        // Leading blanks and the carriage return are taken off, so padded codes compare as plain
        // numbers. A blank line is kept as an empty string: dropping it would put every code and
        // value after it out of step.
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::size_t first = line.find_first_not_of(" \r");
            lines.push_back(first == std::string::npos ? std::string() : line.substr(first, line.find('\r') - first));
        }
        std::string entry;
        // Codes stand at the even places. The entry is known by the value three lines after its 0,
        // which is the record name as long as group 1 comes first in the entry. The groups are
        // then joined up to the next 0.
        for (std::size_t at = 0; at + 3 < lines.size(); at += 2)
            if (lines[at] == "0" && lines[at + 1] == "CLASS" && lines[at + 3] == recordName)
                for (std::size_t group = at + 2; group + 1 < lines.size() && lines[group] != "0"; group += 2)
                    entry += lines[group] + "=" + lines[group + 1] + ";";
        return entry;
    };
    const std::string older = written("older.ztx", KoDb::kZsf2004);
    // 32768 is bit 15 alone: the flags are 0 and the mark says that the class has no instances.
    // The current version writes the same fact as 91=0.
    EXPECT_EQ(entryOf(older, "KODBDATATABLE"), "1=KODBDATATABLE;2=KoProbeTable;3=Probe;90=32768;280=0;281=0;");
    const std::string current = written("current.ztx", KoDb::kZsfCurrent);
    EXPECT_EQ(current.find("KODBDATATABLE"), std::string::npos);
    EXPECT_EQ(entryOf(current, "DATATABLE"), "1=DATATABLE;2=KoProbeTable;3=Probe;90=0;91=0;280=0;281=0;");
}

// Version 19 counts a class's proxy flags only with bit 15 set, and then its low 15 bits; version 23 from its fourth
// maintenance release takes bit 15 off as the mark of a class without instances, which later versions give as an
// instance count of 0. The class map keeps that mark.
TEST(ZtxHandWritten, TheProxyFlagsOfAClassAreReadAsItsVersionFilesThem)
{
    kodb::test::TestHost host;
    Folder folder;
    struct Case
    {
        const char* version;
        int maintenance;
        const char* flags;
        const char* instances; ///< the 91 group, or null where the version has none
        int flagsRead;
        bool withoutInstances;
    };
    // 32771 is 32768 + 3, bit 15 with the flags 3. KO1012 drops a plain 3 for lack of the bit.
    // KO1015 takes the bit off from maintenance 4 on, and at 3 still keeps the number whole.
    // RE1021 has a count of its own, so a 0 there sets the mark and a 2 does not.
    const Case cases[] = {
        {"KO1012", 0, "3", nullptr, 0, false},
        {"KO1012", 0, "32771", nullptr, 3, false},
        {"KO1015", 4, "32771", nullptr, 3, true},
        {"KO1015", 4, "3", nullptr, 3, false},
        {"KO1015", 3, "32771", nullptr, 32771, false},
        {"RE1021", 0, "3", "0", 3, true},
        {"RE1021", 0, "3", "2", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "." << c.maintenance << " flags " << c.flags);
        std::string text = textForm(drawingWith(kLineOnWalls));
        const std::string version = "$tarnver\r\n1\r\nRE1021\r\n";
        // The maintenance number goes in right behind the version, as a variable of its own. The
        // search text is in lower case, as the fixture spells it.
        text.replace(text.find(version), version.size(),
                     std::string("$tarnver\r\n1\r\n") + c.version + "\r\n9\r\n$TARNMAINTVER\r\n70\r\n" +
                         std::to_string(c.maintenance) + "\r\n");
        const std::string tables = "0\r\nSECTION\r\n2\r\nTABLES\r\n";
        text.insert(text.find(tables),
                    std::string("0\r\nSECTION\r\n2\r\nCLASSES\r\n0\r\nCLASS\r\n1\r\nPROBE\r\n2\r\n") +
                        "KoProbe\r\n3\r\nProbe\r\n90\r\n" + c.flags + "\r\n" +
                        (c.instances ? std::string("91\r\n") + c.instances + "\r\n" : "") +
                        "280\r\n0\r\n281\r\n0\r\n0\r\nENDSEC\r\n");
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.ztxIn(folder.write("flags.ztx", text).c_str()), Tarn::eOk) << lastMessage();
        // The entry is looked up by its record name, PROBE, and not by the class name KoProbe.
        const KoDbClassInfo* info = kodb::classMapOf(database).classInfo(u"PROBE");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(static_cast<int>(info->proxyFlags), c.flagsRead);
        EXPECT_EQ(info->filedWithoutInstances, c.withoutInstances);
    }
}

namespace {

// A table of an unknown kind is passed over with a note, and the rest of the file is read.
TEST(ZtxHandWritten, UnknownTablesArePassedOverWithANote)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string tables = "2\r\nTABLES\r\n";
    ASSERT_NE(text.find(tables), std::string::npos);
    // The table has a record of its own kind inside, so the reader has to pass over everything up
    // to ENDTAB and not just the table's first groups.
    text.insert(text.find(tables) + tables.size(),
                "0\r\nTABLE\r\n2\r\nNOSUCH\r\n70\r\n1\r\n0\r\nNOSUCH\r\n2\r\nX\r\n0\r\nENDTAB\r\n");

    KoDbDatabase database(false, true);
    std::u16string message;
    std::vector<std::u16string> notes;
    ASSERT_EQ(kodb::ztx::readZtxFile(database, folder.write("unknown.ztx", text), message, nullptr, false, &notes),
              Tarn::eOk)
        << kodb::test::narrow(message);
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::u16string& note) { return note.find(u"NOSUCH") != std::u16string::npos; }));
    EXPECT_EQ(eachEntity(database, true, [](KoDbEntity&) {}), 1) << "the entities after it are read";
}

// What cannot stand where the file puts it refuses the file with its status and a message that says so.
TEST(ZtxHandWritten, ARecordOfTheWrongKindRefusesTheFile)
{
    kodb::test::TestHost host;
    Folder folder;
    struct Case
    {
        const char* what;
        const char* find;
        const char* insert;
        Tarn::ErrorStatus status;
        const char16_t* said;
        bool before = false; // the insert goes in front of what is found
    };
    // The head runs through the record count, so a record inserted behind it becomes the first one
    // of the layer table.
    const char* const kLayerTableHead = "2\r\nLAYER\r\n5\r\n2\r\n330\r\n0\r\n100\r\nKoDbSymbolTable\r\n70\r\n2\r\n";
    // The handles AB and 31 are free in the fixture, so each refusal comes from the kind of the
    // record and not from a clash. The message has to name the culprit: the class, the record
    // name, the group code or the block it stands in.
    const Case cases[] = {
        {"an object among the entities", "2\r\nENTITIES\r\n", "0\r\nXRECORD\r\n5\r\nAB\r\n100\r\nKoDbXrecord\r\n",
         Tarn::eNotAnEntity, u"KoDbXrecord"},
        {"a first object that is no dictionary", "2\r\nOBJECTS\r\n",
         "0\r\nXRECORD\r\n5\r\nAB\r\n100\r\nKoDbXrecord\r\n", Tarn::eBadZtxSequence, u"no dictionary"},
        {"a stray record between the tables", "2\r\nTABLES\r\n", "0\r\nJUNK\r\n", Tarn::eBadZtxSequence, u"JUNK"},
        {"a group between the tables", "2\r\nTABLES\r\n", "70\r\n1\r\n", Tarn::eBadZtxSequence, u"group 70"},
        {"a table without its name after the applications", "0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nBLOCKS",
         "0\r\nTABLE\r\n70\r\n1\r\n0\r\nENDTAB\r\n", Tarn::eBadZtxSequence, u"group 2 was expected", true},
        {"a stray record between the block definitions", "2\r\nBLOCKS\r\n", "0\r\nSTRAY\r\n8\r\n0\r\n",
         Tarn::eBadZtxSequence, u"STRAY"},
        {"a stray record among the classes", "0\r\nSECTION\r\n2\r\nTABLES\r\n",
         "0\r\nSECTION\r\n2\r\nCLASSES\r\n0\r\nCLASS\r\n1\r\nMYCLASS\r\n2\r\nKoDbMyClass\r\n3\r\nApp\r\n"
         "90\r\n0\r\n91\r\n0\r\n280\r\n0\r\n281\r\n0\r\n0\r\nKLASS\r\n1\r\nX\r\n0\r\nENDSEC\r\n",
         Tarn::eBadZtxSequence, u"KLASS", true},
        {"an entity inside the model space's block definition", "0\r\nENDBLK\r\n5\r\n23\r\n",
         "0\r\nLINE\r\n5\r\n31\r\n330\r\n20\r\n100\r\nKoDbEntity\r\n8\r\n0\r\n100\r\nKoDbLine\r\n10\r\n0\r\n"
         "20\r\n0\r\n30\r\n0\r\n11\r\n1\r\n21\r\n1\r\n31\r\n0\r\n",
         Tarn::eBadZtxSequence, u"*Model_Space", true},
        {"a linetype record inside the layer table", kLayerTableHead,
         "0\r\nLTYPE\r\n5\r\n31\r\n330\r\n2\r\n100\r\nKoDbSymbolTableRecord\r\n100\r\nKoDbLinetypeTableRecord\r\n"
         "2\r\nDASHED\r\n70\r\n0\r\n3\r\n\r\n72\r\n65\r\n73\r\n0\r\n40\r\n0.0\r\n",
         Tarn::eBadZtxSequence, u"LTYPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = textForm(drawingWith(kLineOnWalls));
        ASSERT_NE(text.find(c.find), std::string::npos);
        // The insert goes behind the text that was found, or in front of it where `before` is set,
        // as for whatever has to stand just ahead of the end of a section or block.
        text.insert(text.find(c.find) + (c.before ? 0 : std::strlen(c.find)), c.insert);
        KoDbDatabase database(false, true);
        std::u16string message;
        EXPECT_EQ(kodb::ztx::readZtxFile(database, folder.write("wrong.ztx", text), message, nullptr, false, nullptr),
                  c.status);
        EXPECT_NE(message.find(c.said), std::u16string::npos) << kodb::test::narrow(message);
    }
}

} // namespace

// A point of the header whose third coordinate is missing reads with z 0 for the insertion base and the extents,
// and refuses the file for any other point; variable names count in any case.
TEST(ZtxHandWritten, AHeaderPointWithoutItsDepthCountsOnlyWhereTheFormatAllowsIt)
{
    kodb::test::TestHost host;
    struct Case
    {
        const char* variables;
        Tarn::ErrorStatus status;
    };
    // The first point leaves out group 30, and its z becomes 0. The second spells the name in
    // lower case and must fill the same variable. The UCS origin may not leave out its z, and the
    // whole read fails.
    const Case cases[] = {
        {"$INSBASE\r\n10\r\n1\r\n20\r\n2\r\n", Tarn::eOk},
        {"$insbase\r\n10\r\n1\r\n20\r\n2\r\n30\r\n0\r\n", Tarn::eOk},
        {"$UCSORG\r\n10\r\n1\r\n20\r\n2\r\n", Tarn::eInvalidZtxCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variables);
        Folder folder;
        std::string text = textForm(drawingWith(kLineOnWalls));
        const std::string scale = "$LTSCALE\r\n40\r\n2.5\r\n";
        text.replace(text.find(scale), scale.size(), scale + "9\r\n" + c.variables);
        const std::u16string name = folder.write("point.ztx", text);
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.ztxIn(name.c_str()), c.status) << lastMessage();
        if (c.status == Tarn::eOk) {
            const kodb::HeaderValue& base = kodb::headerOf(&database).value(kodb::HeaderKey::kInsbase);
            EXPECT_EQ(base.point3d(), KoGePoint3d(1, 2, 0));
        }
    }
}

// A file that brings a header and entities but no tables: the tables and their standard records are made before
// the entities, and the header's current records by its names; a name that the release refuses fails the read.
TEST(ZtxHandWritten, AFileWithoutTablesGetsThemBeforeItsEntities)
{
    kodb::test::TestHost host;
    Folder folder;
    const Groups line = groupsOf(R"(
        0 LINE
        5 30
        100 KoDbEntity
        8 Plan
        100 KoDbLine
        10 1
        20 2
        30 0
        11 3
        21 4
        31 0
    )");
    std::string text = textForm(drawingWith(line));
    const std::size_t tables = text.find("0\r\nSECTION\r\n2\r\nTABLES\r\n");
    const std::size_t entities = text.find("0\r\nSECTION\r\n2\r\nENTITIES\r\n");
    ASSERT_LT(tables, entities);
    // The stretch from the start of TABLES to the start of ENTITIES also holds the blocks section,
    // so the file loses its tables and its blocks together.
    text.erase(tables, entities - tables);
    const std::string after = "$LTSCALE\r\n40\r\n2.5\r\n";
    const std::string current = "9\r\n$CLAYER\r\n8\r\nPlan\r\n9\r\n$CELTYPE\r\n6\r\nDASHDOT\r\n";
    // The header names Plan and DASHDOT, which no table defines now. The line stands on Plan too,
    // so that layer must exist before the entities are read.
    text.insert(text.find(after) + after.size(), current);
    {
        const std::u16string name = folder.write("untabled.ztx", text);
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
        // Answers false both for a table that cannot be opened and for a name that it does not
        // hold.
        const auto has = [](KoDbObjectId tableId, const char16_t* name) {
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, tableId, KoDb::kForRead) != Tarn::eOk)
                return false;
            KoDbObjectId id;
            const bool found = KoDbSymbolTable::cast(object)->getAt(name, id) == Tarn::eOk;
            EXPECT_EQ(object->close(), Tarn::eOk);
            return found;
        };
        EXPECT_TRUE(has(database.layerTableId(), u"0"));
        EXPECT_TRUE(has(database.layerTableId(), u"Plan"));
        for (const char16_t* linetype : {u"ByBlock", u"ByLayer", u"Continuous", u"DASHDOT"})
            EXPECT_TRUE(has(database.linetypeTableId(), linetype));
        EXPECT_TRUE(has(database.textStyleTableId(), u"Standard"));
        EXPECT_TRUE(has(database.dimStyleTableId(), u"Standard"));
        EXPECT_TRUE(has(database.regAppTableId(), u"TARN"));
        EXPECT_TRUE(has(database.viewportTableId(), u"*Active"));
        EXPECT_FALSE(database.viewTableId().isNull());
        EXPECT_FALSE(database.UCSTableId().isNull());
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, database.clayer(), KoDb::kForRead), Tarn::eOk);
        const char16_t* layer = nullptr;
        EXPECT_EQ(KoDbSymbolTableRecord::cast(object)->getName(layer), Tarn::eOk);
        EXPECT_EQ(kodb::test::narrow(layer ? layer : u""), "Plan");
        EXPECT_EQ(object->close(), Tarn::eOk);
        EXPECT_FALSE(database.textstyle().isNull());
        EXPECT_FALSE(database.dimstyle().isNull());
        // What was made took no handle of the file: the line keeps its own.
        const int count = eachEntity(database, true, [&](KoDbEntity& entity) {
            EXPECT_NE(KoDbLine::cast(&entity), nullptr);
            // The records made by the read need handles while the line's 30 has not been read yet,
            // and none of them may take it.
            EXPECT_EQ(entity.objectId().handle().value(), 0x30u);
            EXPECT_EQ(entity.layerId(), database.clayer());
        });
        EXPECT_EQ(count, 1);
    }
    const std::string release = "RE1021\r\n";
    text.replace(text.find(release), release.size(), "KO1014\r\n");
    const std::string layer = "$CLAYER\r\n8\r\n";
    // The 4 is the length of "Plan", which gives way to 32 letters that KO1014 refuses. Where a
    // file has its tables, such a name ends in eInvalidLayer; here the status is eBadZsfHeader,
    // because the header is what cannot be completed.
    text.replace(text.find(layer) + layer.size(), 4, std::string(32, 'L'));
    const std::u16string name = folder.write("untabled-older.ztx", text);
    KoDbDatabase database(false, true);
    EXPECT_EQ(database.ztxIn(name.c_str()), Tarn::eBadZsfHeader);
    EXPECT_NE(lastMessage().find("header cannot be completed"), std::string::npos) << lastMessage();
}

// An object that a dictionary of the objects section lists, and that names no owner itself, belongs to that
// dictionary once the section is read.
TEST(ZtxHandWritten, AnEntryWithoutOwnerGroupsBelongsToItsDictionary)
{
    kodb::test::TestHost host;
    Folder folder;
    Groups groups = drawingWith({});
    const auto listed = std::find(groups.begin(), groups.end(), std::pair<int, std::string>{350, "E"});
    ASSERT_NE(listed, groups.end());
    // The new pair goes in behind the last entry of the named-objects dictionary. The insert makes
    // the iterator invalid, so it is not used again.
    groups.insert(listed + 1, {{3, "NOTE"}, {350, "7A"}});
    const Groups note = groupsOf(R"(
        0 XRECORD
        5 7A
        100 KoDbXrecord
        1 no owner of its own
    )");
    // Before the objects section's end and the end of the file.
    groups.insert(groups.end() - 2, note.begin(), note.end());
    const std::u16string name = folder.write("ownerless.ztx", textForm(groups));
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << lastMessage();
    KoDbObjectId id;
    ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(0x7A)), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->ownerId(), database.namedObjectsDictionaryId());
    // The dictionary has to be a reactor of the object as well as its owner, because that is how
    // it learns of the erase below.
    EXPECT_TRUE(object->hasPersistentReactor(database.namedObjectsDictionaryId()));
    EXPECT_EQ(object->close(), Tarn::eOk);
    // The dictionary hears of its erase as of any entry's, and lists it no more.
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->erase(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(KoDbDictionary::cast(named)->has(u"NOTE"));
    EXPECT_EQ(named->close(), Tarn::eOk);
}

// A file may hold its linetypes after its layers: a layer takes the linetype it names once everything is read.
TEST(ZtxHandWritten, ALayerTakesItsLinetypeAlsoFromALinetypeTableAfterIt)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    // Stops with the missing text if it is not there. The ASSERT leaves just this lambda, but the
    // failure is recorded for the test.
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("2\r\nWalls\r\n70\r\n0\r\n62\r\n5\r\n6\r\nContinuous\r\n",
            "2\r\nWalls\r\n70\r\n0\r\n62\r\n5\r\n6\r\nDashed\r\n");
    // These groups end the record of Continuous, the last of its table, so the new linetype 1F
    // goes in before ENDTAB.
    const std::string solid = "3\r\nSolid line\r\n72\r\n65\r\n73\r\n0\r\n40\r\n0.0\r\n";
    replace(solid, solid + "0\r\nLTYPE\r\n5\r\n1F\r\n330\r\n5\r\n100\r\nKoDbSymbolTableRecord\r\n100\r\n"
                           "KoDbLinetypeTableRecord\r\n2\r\nDashed\r\n70\r\n0\r\n3\r\nDashed\r\n72\r\n65\r\n73\r\n0\r\n"
                           "40\r\n0.0\r\n");
    // The linetype table moves behind the layer table.
    const std::string endTable = "0\r\nENDTAB\r\n";
    const std::size_t linetypes = text.find("0\r\nTABLE\r\n2\r\nLTYPE\r\n");
    ASSERT_NE(linetypes, std::string::npos);
    // The table is cut out with its ENDTAB and put back behind the ENDTAB of the layer table. The
    // layers are searched for after the erase, since their position has moved by then.
    const std::size_t linetypesEnd = text.find(endTable, linetypes) + endTable.size();
    const std::string table = text.substr(linetypes, linetypesEnd - linetypes);
    text.erase(linetypes, table.size());
    const std::size_t layers = text.find("0\r\nTABLE\r\n2\r\nLAYER\r\n");
    ASSERT_NE(layers, std::string::npos);
    text.insert(text.find(endTable, layers) + endTable.size(), table);

    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(folder.write("late-linetypes.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    // Gives a null id where the table does not open or lacks the name, and the ASSERT on the
    // result catches that.
    const auto idIn = [](KoDbObjectId tableId, const char16_t* name) {
        KoDbObject* table = nullptr;
        KoDbObjectId id;
        if (kodbOpenKoDbObject(table, tableId, KoDb::kForRead) == Tarn::eOk) {
            (void)KoDbSymbolTable::cast(table)->getAt(name, id);
            (void)table->close();
        }
        return id;
    };
    const KoDbObjectId dashed = idIn(database.linetypeTableId(), u"Dashed");
    ASSERT_FALSE(dashed.isNull());
    KoDbObject* walls = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(walls, idIn(database.layerTableId(), u"Walls"), KoDb::kForRead), Tarn::eOk);
    // Walls named Dashed before any linetype had been read, and the link must lead to the record
    // that came later.
    EXPECT_EQ(KoDbLayerTableRecord::cast(walls)->linetypeObjectId(), dashed);
    EXPECT_EQ(walls->close(), Tarn::eOk);
}

// A second application of a name is left out of the table with a note, and the first one of the name takes the
// groups of both: the read goes on with the rest of the file.
TEST(ZtxHandWritten, ASecondApplicationOfANameIsLeftOutAndTheReadGoesOn)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string first = "2\r\nTARN\r\n70\r\n0\r\n";
    ASSERT_NE(text.find(first), std::string::npos);
    // The second record differs from the first in its handle alone, 13 in place of 12, so the
    // handle tells later which of the two stayed.
    text.insert(text.find(first) + first.size(),
                "0\r\nAPPID\r\n5\r\n13\r\n330\r\n9\r\n100\r\nKoDbSymbolTableRecord\r\n100\r\nKoDbRegAppTableRecord\r\n"
                "2\r\nTARN\r\n70\r\n0\r\n");
    KoDbDatabase database(false, true);
    std::u16string message;
    std::vector<std::u16string> notes;
    ASSERT_EQ(kodb::ztx::readZtxFile(database, folder.write("twice.ztx", text), message, nullptr, false, &notes),
              Tarn::eOk)
        << kodb::test::narrow(message);
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::u16string& note) { return note.find(u"TARN") != std::u16string::npos; }));
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.regAppTableId(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId application;
    EXPECT_EQ(KoDbRegAppTable::cast(table)->getAt(u"TARN", application), Tarn::eOk);
    // 0x12 is the first record; the second, 0x13, must not have taken over the name.
    EXPECT_EQ(application.handle().value(), 0x12u);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(eachEntity(database, true, [](KoDbEntity&) {}), 1) << "the entities after it are read";
}

// The applications that follow a repeated name are made and read as well: a repeated name costs the file only its
// second record.
TEST(ZtxHandWritten, TheApplicationsAfterARepeatedNameAreRead)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string first = "2\r\nTARN\r\n70\r\n0\r\n";
    ASSERT_NE(text.find(first), std::string::npos);
    // The first %s is the handle and the second the name. Once the first is replaced, the same
    // search finds the other, so the order of the two replacements matters.
    const std::string record = "0\r\nAPPID\r\n5\r\n%s\r\n330\r\n9\r\n100\r\nKoDbSymbolTableRecord\r\n100\r\n"
                               "KoDbRegAppTableRecord\r\n2\r\n%s\r\n70\r\n0\r\n";
    std::string added;
    for (const auto& [handle, name] : {std::pair{"13", "TARN"}, std::pair{"3F", "LATER"}}) {
        std::string one = record;
        one.replace(one.find("%s"), 2, handle);
        one.replace(one.find("%s"), 2, name);
        added += one;
    }
    text.insert(text.find(first) + first.size(), added);
    KoDbDatabase database(false, true);
    std::u16string message;
    ASSERT_EQ(kodb::ztx::readZtxFile(database, folder.write("later.ztx", text), message, nullptr, false, nullptr),
              Tarn::eOk)
        << kodb::test::narrow(message);
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.regAppTableId(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId application;
    EXPECT_EQ(KoDbRegAppTable::cast(table)->getAt(u"LATER", application), Tarn::eOk);
    // The record after the repeated name keeps its own handle, 3F, so the skip ended exactly at
    // the end of the repeated record.
    EXPECT_EQ(application.handle().value(), 0x3Fu);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(eachEntity(database, true, [](KoDbEntity&) {}), 1);
}

// A second layer of a name is left out with a note and the read goes on; a paper space record before the model
// space's still takes the paper space's place.
TEST(ZtxHandWritten, TheRecordsOfATableTakeTheirPlacesWhateverTheirOrder)
{
    kodb::test::TestHost host;
    Folder folder;
    const std::string walls = "0\r\nLAYER\r\n5\r\n11\r\n";
    const std::string model = textForm(groupsOf(R"(
        0 BLOCK_RECORD
        5 20
        330 1
        100 KoDbSymbolTableRecord
        100 KoDbBlockTableRecord
        2 *Model_Space
    )"));
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::size_t wallsAt = text.find(walls);
    ASSERT_NE(wallsAt, std::string::npos);
    const std::size_t wallsEnd = text.find("0\r\nENDTAB\r\n", wallsAt);
    // A copy of the whole Walls record, made before anything is changed. It gets the free handle
    // 3A and colour 1, so it differs from the first in more than its place. The pieces replaced,
    // "5\r\n11\r\n" and "62\r\n5\r\n", are 7 characters long each.
    std::string twin = text.substr(wallsAt, wallsEnd - wallsAt);
    twin.replace(twin.find("5\r\n11\r\n"), 7, "5\r\n3A\r\n");
    twin.replace(twin.find("62\r\n5\r\n"), 7, "62\r\n1\r\n");
    text.insert(wallsEnd, twin);
    const std::size_t modelAt = text.find(model);
    ASSERT_NE(modelAt, std::string::npos);
    // With the record gone its old position is the start of the paper space's record. The ENDTAB
    // searched from there closes the block table, so the model space goes in last, with its handle
    // 20 as before.
    text.erase(modelAt, model.size());
    text.insert(text.find("0\r\nENDTAB\r\n", modelAt), model);

    KoDbDatabase database(false, true);
    std::u16string message;
    std::vector<std::u16string> notes;
    ASSERT_EQ(kodb::ztx::readZtxFile(database, folder.write("order.ztx", text), message, nullptr, false, &notes),
              Tarn::eOk)
        << kodb::test::narrow(message);
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::u16string& note) { return note.find(u"Walls") != std::u16string::npos; }));
    KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForRead);
    KoDbObjectId kept;
    ASSERT_EQ(layers->getAt(u"Walls", kept), Tarn::eOk);
    // 0x11 is the Walls of the file and 0x3A its twin, so the first record has kept the name.
    EXPECT_EQ(kept.handle(), KoDbHandle(0x11));
    // The current space must be the model space, known by its name and not by being the first
    // record of the table.
    EXPECT_EQ(database.currentSpaceId().handle(), KoDbHandle(0x20));
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId paper;
    ASSERT_EQ(blocks->getAt(u"*Paper_Space", paper), Tarn::eOk);
    EXPECT_EQ(paper.handle(), KoDbHandle(0x21));
}

// A file whose groups begin without a header is of version 16, maintenance 0, with the handle seed 1 and handles
// off; one that names its version in lower case, with a handle seed but no handle variable, has handles on.
TEST(ZtxHandWritten, ThePreHeaderOfAFileWithoutHeaderGivesItsDefaults)
{
    Folder folder;
    kodb::ztx::KoDbZtxinParser bare;
    // The file goes straight into its entities, so each value below comes from the parser and none
    // from the file.
    ASSERT_EQ(bare.create(folder.write("bare.ztx", textForm(groupsOf("0 SECTION\n2 ENTITIES\n0 ENDSEC\n0 EOF")))),
              Tarn::eOk);
    ASSERT_EQ(bare.readInPreHeader(), Tarn::eOk);
    EXPECT_EQ(bare.version(), 16);
    EXPECT_EQ(bare.maintenance(), 0);
    EXPECT_EQ(bare.handleSeed(), u"1");
    EXPECT_FALSE(bare.handling());
    kodb::ztx::RawGroup group;
    // readInPreHeader looks ahead and must go back: the next group read has to be the very first
    // of the file.
    ASSERT_TRUE(bare.readGroup(group)) << "the read goes on where it was";
    EXPECT_EQ(group.text, u"SECTION");

    kodb::ztx::KoDbZtxinParser named;
    ASSERT_EQ(named.create(folder.write("named.ztx", textForm(groupsOf("0 SECTION\n2 HEADER\n9 $tarnver\n1 KO1015\n"
                                                                       "9 $handseed\n5 2A\n0 ENDSEC\n0 EOF")))),
              Tarn::eOk);
    ASSERT_EQ(named.readInPreHeader(), Tarn::eOk);
    // The name KO1015 stands for version 23. No variable says that handles are on, so that follows
    // from the seed.
    EXPECT_EQ(named.version(), 23);
    EXPECT_EQ(named.handleSeed(), u"2A");
    EXPECT_TRUE(named.handling());
}

// The header names its arrowheads by their blocks' names, and a file from elsewhere keeps them so: each comes back as
// its block. A file older than release 2000 has no leader arrowhead of its own: it is the first arrowhead with
// separate arrowheads on, else the arrowhead; a newer file names its own, and so does one of our own older files
// through the values it parks.
TEST(ZtxHandWritten, TheHeadersArrowheadsAreFoundByTheirNames)
{
    kodb::test::TestHost host;
    Folder folder;
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        bool separate;
        bool ours;
    };
    // The two older files without parked values differ in the separate arrowheads alone, which
    // decides the leader arrowhead. The current version names it itself. The last case leaves the
    // parked values in.
    for (const Case c : {Case{KoDb::kZsfR14, true, false}, Case{KoDb::kZsfR14, false, false},
                         Case{KoDb::kZsfCurrent, false, false}, Case{KoDb::kZsfR14, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.version << (c.separate ? " separate" : "") << (c.ours ? " ours" : ""));
        {
            KoDbDatabase drawing;
            // Three different arrowheads, so that each value read back shows which of them it came
            // from.
            ASSERT_EQ(drawing.setDimblk(u"_OPEN"), Tarn::eOk);
            ASSERT_EQ(drawing.setDimblk1(u"_DOT"), Tarn::eOk);
            ASSERT_EQ(drawing.setDimldrblk(u"_OBLIQUE"), Tarn::eOk);
            ASSERT_EQ(drawing.setDimsah(c.separate), Tarn::eOk);
            const std::u16string name = kodb::test::widen(folder.path("arrows.ztx").string());
            ASSERT_EQ(kodbZtxOutAsVersion(&drawing, name.c_str(), 16, c.version, KoDb::MaintenanceReleaseVersion(0)),
                      Tarn::eOk);
        }
        // As a file from elsewhere: without the values that our writer parks for a later read.
        if (!c.ours) {
            std::ifstream in(folder.path("arrows.ztx"), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Changing the last letter makes a name that the reader does not look for, and keeps
            // its length, so nothing else in the file moves. The changed text no longer matches,
            // so the next search from the same place goes on to the next one.
            const std::string parked = "KODBHEADERROUNDTRIPXREC";
            for (std::size_t at = text.find(parked); at != std::string::npos; at = text.find(parked, at))
                text[at + parked.size() - 1] = 'X';
            std::ofstream(folder.path("arrows.ztx"), std::ios::binary) << text;
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(kodb::test::widen(folder.path("arrows.ztx").string()).c_str()), Tarn::eOk)
            << lastMessage();
        KoDbObjectId dot, open, oblique;
        ASSERT_EQ(KoDmUtil::findArrowId(u"_DOT", dot, &back), Tarn::eOk);
        ASSERT_EQ(KoDmUtil::findArrowId(u"_OPEN", open, &back), Tarn::eOk);
        // The ids are looked up in the database that was read, because an id of the drawing that
        // was written means nothing there.
        EXPECT_EQ(back.dimblk1(), dot);
        EXPECT_EQ(back.dimblk(), open);
        if (c.version < KoDb::kZsf2000 && !c.ours) {
            // _OBLIQUE is lost on the way through such a file. The leader takes _DOT, the first
            // arrowhead, with separate ones on, and _OPEN, the common one, with them off.
            EXPECT_EQ(back.dimldrblk(), c.separate ? dot : open);
        } else {
            ASSERT_EQ(KoDmUtil::findArrowId(u"_OBLIQUE", oblique, &back), Tarn::eOk);
            EXPECT_EQ(back.dimldrblk(), oblique);
        }
    }
}

namespace {

// The record of a name in a symbol table, or null.
KoDbObjectId namedRecord(KoDbObjectId tableId, const char16_t* name)
{
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    KoDbObjectId id;
    // A table that does not open and a name that it does not hold are answered alike, so a caller
    // that needs the difference has to look at the table itself.
    if (table.status() != Tarn::eOk || table->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

} // namespace

// The header names the current coordinate system by its record's name, and a dimension text style by its handle:
// a file from elsewhere of each version gives both back.
TEST(ZtxHandWritten, TheHeadersNamedRecordsComeBackFromAFileFromElsewhere)
{
    kodb::test::TestHost host;
    Folder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsfCurrent}) {
        SCOPED_TRACE(static_cast<int>(version));
        {
            KoDbDatabase drawing;
            KoDbObjectId ucs;
            KoDbObjectId style;
            {
                // The two tables are opened in a block of their own, so they are let go before the
                // new record is opened for write below.
                KoDbObjectPointer<KoDbUCSTable> table(drawing.UCSTableId(), KoDb::kForWrite);
                ucs = kodb::test::addNamedRecord<KoDbUCSTableRecord>(*table, u"Side");
                KoDbObjectPointer<KoDbTextStyleTable> styles(drawing.textStyleTableId(), KoDb::kForWrite);
                style = kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*styles, u"Notes");
            }
            {
                KoDbObjectPointer<KoDbUCSTableRecord> record(ucs, KoDb::kForWrite);
                // An origin away from zero makes this coordinate system differ from the default
                // one.
                ASSERT_EQ(record->setOrigin(KoGePoint3d(5, 0, 0)), Tarn::eOk);
            }
            ASSERT_EQ(drawing.setUcsname(ucs), Tarn::eOk);
            ASSERT_EQ(drawing.setDimtxsty(style), Tarn::eOk);
            const std::u16string name = kodb::test::widen(folder.path("named.ztx").string());
            ASSERT_EQ(kodbZtxOutAsVersion(&drawing, name.c_str(), 16, version, KoDb::MaintenanceReleaseVersion(0)),
                      Tarn::eOk);
        }
        {
            std::ifstream in(folder.path("named.ztx"), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string parked = "KODBHEADERROUNDTRIPXREC";
            for (std::size_t at = text.find(parked); at != std::string::npos; at = text.find(parked, at))
                text[at + parked.size() - 1] = 'X';
            std::ofstream(folder.path("named.ztx"), std::ios::binary) << text;
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(kodb::test::widen(folder.path("named.ztx").string()).c_str()), Tarn::eOk) << lastMessage();
        // Both names are looked up in the tables that came from the file, so the header's values
        // must lead to the records that were read and not to new ones.
        EXPECT_EQ(back.ucsname(), namedRecord(back.UCSTableId(), u"Side"));
        EXPECT_EQ(back.dimtxsty(), namedRecord(back.textStyleTableId(), u"Notes"));
    }
}

// The header names the current material by its handle: a file from elsewhere gives it back.
TEST(ZtxHandWritten, TheHeadersCurrentMaterialComesBackFromAFileFromElsewhere)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbHandle handle;
    {
        KoDbDatabase drawing;
        KoDbObjectPointer<KoDbDictionary> materials(drawing.materialDictionaryId(), KoDb::kForWrite);
        auto* material = new KoDbMaterial;
        ASSERT_EQ(material->setName(u"Brick"), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(materials->setAt(u"Brick", material, id), Tarn::eOk);
        // The material and its dictionary are closed before the header is pointed at the new id
        // and the drawing is written.
        ASSERT_EQ(material->close(), Tarn::eOk);
        ASSERT_EQ(materials.close(), Tarn::eOk);
        ASSERT_EQ(drawing.setCmaterial(id), Tarn::eOk);
        // The handle is kept because it outlives the drawing: it is written to the file and read
        // back, while the id belongs to the first database.
        handle = id.handle();
        ASSERT_EQ(drawing.ztxOut(folder.file("material.ztx").c_str()), Tarn::eOk);
    }
    std::ifstream in(folder.path("material.ztx"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stream is closed before folder.write puts the changed text under the same name.
    in.close();
    const std::string parked = "KODBHEADERROUNDTRIPXREC";
    for (std::size_t at = text.find(parked); at != std::string::npos; at = text.find(parked, at))
        text[at + parked.size() - 1] = 'X';
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(folder.write("material.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    EXPECT_EQ(back.cmaterial().handle(), handle);
}

// A dimension style of a file before the 2000 series names its arrowheads by their blocks: a file from elsewhere
// gives them back, the leader arrowhead derived from them.
TEST(ZtxHandWritten, AnOlderStylesArrowheadsComeBackFromAFileFromElsewhere)
{
    kodb::test::TestHost host;
    Folder folder;
    {
        KoDbDatabase drawing;
        KoDbObjectPointer<KoDbDimStyleTable> styles(drawing.dimStyleTableId(), KoDb::kForWrite);
        const KoDbObjectId id = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*styles, u"Arch");
        ASSERT_EQ(styles.close(), Tarn::eOk);
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(id, KoDb::kForWrite);
        ASSERT_EQ(style->setDimblk(u"_OPEN"), Tarn::eOk);
        ASSERT_EQ(style->setDimblk1(u"_DOT"), Tarn::eOk);
        // With separate arrowheads on, the first one, _DOT, is the one that the leader arrowhead
        // must be derived from.
        ASSERT_EQ(style->setDimsah(true), Tarn::eOk);
        ASSERT_EQ(style.close(), Tarn::eOk);
        const std::u16string name = kodb::test::widen(folder.path("styles.ztx").string());
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing, name.c_str(), 16, KoDb::kZsfR14, KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
    }
    std::ifstream in(folder.path("styles.ztx"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The style's arrowheads can be parked in a second place besides the header's, so both names
    // are changed; the style is then left with the groups that any older file has.
    for (const std::string parked : {"KODBHEADERROUNDTRIPXREC", "TARN_XREC_ROUNDTRIP"})
        for (std::size_t at = text.find(parked); at != std::string::npos; at = text.find(parked, at))
            text[at + parked.size() - 1] = 'X';
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(folder.write("styles.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    KoDbObjectId dot, open;
    ASSERT_EQ(KoDmUtil::findArrowId(u"_DOT", dot, &back), Tarn::eOk);
    ASSERT_EQ(KoDmUtil::findArrowId(u"_OPEN", open, &back), Tarn::eOk);
    KoDbObjectPointer<KoDbDimStyleTableRecord> style(namedRecord(back.dimStyleTableId(), u"Arch"), KoDb::kForRead);
    ASSERT_EQ(style.status(), Tarn::eOk);
    EXPECT_EQ(style->dimblk(), open);
    EXPECT_EQ(style->dimblk1(), dot);
    // The style never set a leader arrowhead, so _DOT here can come just from the rule for older
    // files.
    EXPECT_EQ(style->dimldrblk(), dot);
}

// The current plot style by name needs its id: a header that gives the kind by name without an id reads as by layer.
TEST(ZtxHandWritten, ACurrentPlotStyleByNameWithoutItsIdBecomesByLayer)
{
    kodb::test::TestHost host;
    Folder folder;
    std::string text = textForm(drawingWith(kLineOnWalls));
    const std::string seed = "$HANDSEED\r\n5\r\n200\r\n";
    text.insert(text.find(seed), "$CEPSNTYPE\r\n380\r\n3\r\n9\r\n");
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(folder.write("style.ztx", text).c_str()), Tarn::eOk) << lastMessage();
    // The kind 3 came without an id to go with it, so the read falls back to kind 0 with a null id
    // and does not refuse the file.
    EXPECT_TRUE(database.cePlotStyleNameId().isNull());
    EXPECT_EQ(database.getCePlotStyleNameType(), 0);
}
