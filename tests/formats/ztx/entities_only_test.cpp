// Exchange files whose entities come without a header: read into a new drawing, with the tables of another
// database merged first, or into another database itself.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/symbols/layers/layer_table.h>

#include "formats/ztx/ztx_reader.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using kodb::test::TempFolder;

using Groups = std::vector<std::pair<int, std::string>>;

// Writes lines of "code value" as a text exchange file and answers its path text.
std::u16string writeGroups(const TempFolder& folder, const std::string& name, const Groups& groups)
{
    std::string text;
    for (const auto& [code, value] : groups)
        text += std::to_string(code) + "\r\n" + value + "\r\n";
    return folder.write(name, text);
}

Groups line(const std::string& handle, const std::string& layer, double x, const Groups& common = {})
{
    Groups groups = {{0, "LINE"}, {5, handle}};
    groups.insert(groups.end(), common.begin(), common.end());
    const Groups rest = {{330, "1F"}, {100, "KoDbEntity"}, {8, layer}, {100, "KoDbLine"}, {10, std::to_string(x)},
                         {20, "0"},   {30, "0"},           {11, "10"}, {21, "5"},         {31, "0"}};
    groups.insert(groups.end(), rest.begin(), rest.end());
    return groups;
}

// A file without a header counts as one of the oldest releases; the version given in a section of its own,
// which the reader passes over, makes its entities newer records.
Groups entitiesFile(const std::vector<Groups>& records)
{
    Groups groups = {{0, "SECTION"}, {2, "FILEVERSION"}, {9, "$TARNVER"}, {1, "RE1021"},
                     {0, "ENDSEC"},  {0, "SECTION"},     {2, "ENTITIES"}};
    for (const Groups& record : records)
        groups.insert(groups.end(), record.begin(), record.end());
    const Groups end = {{0, "ENDSEC"}, {0, "EOF"}};
    groups.insert(groups.end(), end.begin(), end.end());
    return groups;
}

struct Read
{
    KoDbObjectId id;
    KoDbHandle handle;
    double x = 0;
    KoDbObjectId layer;
    std::vector<KoDbObjectId> reactors;
};

// The lines of the model space, in order.
std::vector<Read> linesOf(KoDbDatabase& database)
{
    std::vector<Read> lines;
    KoDbObject* table = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId spaceId = KoDbBlockTable::cast(table)->modelSpaceId();
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, spaceId, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* read = KoDbLine::cast(entity)) {
            Read one{read->objectId(), read->objectId().handle(), read->startPoint().x, read->layerId(), {}};
            for (const Read& earlier : lines)
                if (read->hasPersistentReactor(earlier.id))
                    one.reactors.push_back(earlier.id);
            lines.push_back(one);
        }
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_EQ(object->close(), Tarn::eOk);
    return lines;
}

KoDbObjectId layerNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbObject* table = nullptr;
    KoDbObjectId id;
    if (kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForRead) != Tarn::eOk)
        return id;
    (void)KoDbLayerTable::cast(table)->getAt(name, id);
    (void)table->close();
    return id;
}

// A drawing with a line of its own under handle 30 and a layer WALLS of colour 3.
void prepareTarget(KoDbDatabase& database)
{
    auto* walls = new KoDbLayerTableRecord;
    ASSERT_EQ(walls->setName(u"WALLS"), Tarn::eOk);
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    walls->setColor(green);
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLayerTable::cast(table)->add(walls), Tarn::eOk);
    EXPECT_EQ(walls->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* own = new KoDbLine(KoGePoint3d(-1, 0, 0), KoGePoint3d(0, 0, 0));
    own->setDatabaseDefaults(&database);
    KoDbObjectId ownId;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(ownId, own), Tarn::eOk);
    EXPECT_EQ(own->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// Two lines where the second names the first among its reactors and an object the file does not hold.
const Groups kTwoLines = entitiesFile({
    line("30", "0", 1),
    line("31", "0", 2, {{102, "{TARN_REACTORS"}, {330, "30"}, {330, "FFFF"}, {102, "}"}}),
});

} // namespace

TEST(ZtxEntitiesOnly, AFileWithoutHeaderReadsIntoANewDrawingUnderNewHandles)
{
    kodb::test::TestHost host;
    TempFolder folder;
    const std::u16string name = writeGroups(
        folder, "entities.ztx",
        entitiesFile({line("30", "0", 1), line("31", "0", 2, {{102, "{TARN_REACTORS"}, {330, "30"}, {102, "}"}}),
                      line("31", "0", 3)}));
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const std::vector<Read> lines = linesOf(database);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].x, 1);
    EXPECT_EQ(lines[2].x, 3);
    // The repeated handle gets a handle of its own, and is reported; the reference follows the first line.
    EXPECT_NE(lines[1].handle, lines[2].handle);
    EXPECT_NE(lines[0].handle, lines[1].handle);
    EXPECT_EQ(lines[1].reactors, std::vector<KoDbObjectId>{lines[0].id});
    EXPECT_NE(host.output().find(u"31"), std::u16string::npos);
    EXPECT_NE(host.output().find(u"second record"), std::u16string::npos) << kodb::test::narrow(host.output());
    EXPECT_EQ(lines[0].layer, database.layerZero());
    EXPECT_FALSE(layerNamed(database, u"0").isNull());
}

TEST(ZtxEntitiesOnly, TheTablesOfAnotherDatabaseAreMergedBeforeTheEntities)
{
    kodb::test::TestHost host;
    TempFolder folder;
    const std::u16string name = writeGroups(folder, "walls.ztx", entitiesFile({line("30", "WALLS", 1)}));
    KoDbDatabase other(true, true);
    prepareTarget(other);
    KoDbDatabase database(false, true);
    std::u16string message;
    ASSERT_EQ(kodb::ztx::readZtxFile(database, name, message, &other, false), Tarn::eOk) << kodb::test::narrow(message);
    const KoDbObjectId walls = layerNamed(database, u"WALLS");
    ASSERT_FALSE(walls.isNull());
    KoDbObject* layer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(layer, walls, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLayerTableRecord::cast(layer)->color().colorIndex(), 3);
    EXPECT_EQ(layer->close(), Tarn::eOk);
    const std::vector<Read> lines = linesOf(database);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].layer, walls);
    // The other database is left as it was.
    EXPECT_EQ(linesOf(other).size(), 1u);
}

TEST(ZtxEntitiesOnly, EntitiesReadIntoAnotherDatabaseJoinItsOwn)
{
    kodb::test::TestHost host;
    TempFolder folder;
    const std::u16string name = writeGroups(folder, "two.ztx", kTwoLines);
    KoDbDatabase target(true, true);
    prepareTarget(target);
    const KoDbHandle ownHandle = linesOf(target).front().handle;
    KoDbDatabase scratch(false, true);
    std::u16string message;
    ASSERT_EQ(kodb::ztx::readZtxFile(scratch, name, message, &target, true), Tarn::eOk) << kodb::test::narrow(message);
    const std::vector<Read> lines = linesOf(target);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].handle, ownHandle);
    EXPECT_EQ(lines[1].x, 1);
    EXPECT_EQ(lines[2].x, 2);
    for (const Read& read : {lines[1], lines[2]})
        EXPECT_NE(read.handle, ownHandle);
    EXPECT_GT(target.handseed(), lines[2].handle);
    // The reactor to the first line of the file now names that line; the one outside the file is gone.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lines[2].id, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(object->hasPersistentReactor(lines[1].id));
    EXPECT_FALSE(object->hasPersistentReactor(lines[0].id));
    EXPECT_FALSE(object->hasPersistentReactor(KoDbObjectId::kNull));
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(linesOf(scratch).empty());
}

TEST(ZtxEntitiesOnly, AFailedReadIntoAnotherDatabaseTakesItsEntitiesOutAgain)
{
    kodb::test::TestHost host;
    TempFolder folder;
    Groups broken = line("31", "0", 2);
    broken[std::size(broken) - 6].second = "two"; // the start point's x
    const std::u16string name = writeGroups(folder, "broken.ztx", entitiesFile({line("30", "0", 1), broken}));
    KoDbDatabase target(true, true);
    prepareTarget(target);
    KoDbDatabase scratch(false, true);
    std::u16string message;
    EXPECT_NE(kodb::ztx::readZtxFile(scratch, name, message, &target, true), Tarn::eOk);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(linesOf(target).size(), 1u);
}

// A file without a header leaves the blocks of the database it went into to be checked: an anonymous block of a
// kind that the drawing does not know becomes a "*U" block, the known kinds keep their names.
TEST(ZtxEntitiesOnly, AnonymousBlocksOfAnUnknownKindBecomeUnnamedBlocks)
{
    kodb::test::TestHost host;
    TempFolder folder;
    const std::u16string name = writeGroups(folder, "two.ztx", kTwoLines);
    KoDbDatabase target(true, true);
    prepareTarget(target);
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, target.blockTableId(), KoDb::kForWrite), Tarn::eOk);
    std::vector<KoDbObjectId> ids;
    for (const char16_t* blockName : {u"*A", u"*D"}) {
        auto* block = new KoDbBlockTableRecord;
        ASSERT_EQ(block->setName(blockName), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTable::cast(table)->add(id, block), Tarn::eOk);
        EXPECT_EQ(block->close(), Tarn::eOk);
        ids.push_back(id);
    }
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbDatabase scratch(false, true);
    std::u16string message;
    ASSERT_EQ(kodb::ztx::readZtxFile(scratch, name, message, &target, true), Tarn::eOk) << kodb::test::narrow(message);
    std::vector<std::u16string> names;
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        const char16_t* text = nullptr;
        ASSERT_EQ(KoDbBlockTableRecord::cast(object)->getName(text), Tarn::eOk);
        names.emplace_back(text);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(names[0].substr(0, 2), u"*U");
    EXPECT_EQ(names[1].substr(0, 2), u"*D");
}
