#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/symbols/layers/layer_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Folder
{
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kodb-ztx-XXXXXX").string();
        mPath = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(mPath); }
    std::u16string file(const std::string& name) const { return kodb::test::widen((mPath / name).string()); }
    std::filesystem::path path(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

struct Drawing
{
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
            auto* line = new KoDbLine(KoGePoint3d(i, 0.1 * i, -2.5), KoGePoint3d(10.0 / 3.0, 1e-7 * i, 12345.6789));
            EXPECT_EQ(line->setLayer(layerId), Tarn::eOk);
            KoDbObjectId id;
            EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
            lines.push_back(id);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        EXPECT_EQ(space->close(), Tarn::eOk);
    }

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

    kodb::test::TestHost host;
    KoDbDatabase database;
    std::u16string layerName = u"Walls \u00e9\u4e2d";
    KoDbObjectId layerId;
    std::vector<KoDbObjectId> lines;
};

struct LineValues
{
    std::uint64_t handle;
    KoGePoint3d start, end;
    std::u16string layer;
};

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

TEST(ZtxRoundTrip, LayersAndLinesComeBackFromTextAndBinaryInEveryVersion)
{
    Folder folder;
    Drawing drawing;
    const std::vector<LineValues> expected = linesOf(drawing.database);
    ASSERT_EQ(expected.size(), 3u);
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
            if (version == 27 && precision == 16)
                std::filesystem::copy_file(folder.path("drawing.ztx"), "/tmp/ztx_dump.ztx",
                                           std::filesystem::copy_options::overwrite_existing);
            ASSERT_GT(bytes.size(), 22u);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 18) == "Tarnkit Binary ZTX", precision < 0);
            KoDbDatabase back(false, true);
            ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << std::string(kodb::test::narrow(kodbLastZtxReadMessage()));
            EXPECT_GE(back.handseed(), drawing.database.handseed());
            EXPECT_EQ(layerColor(back, drawing.layerName).colorIndex(), 3);
            const std::vector<LineValues> found = linesOf(back);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].handle, expected[i].handle);
                EXPECT_EQ(found[i].layer, drawing.layerName);
                EXPECT_EQ(found[i].start, expected[i].start);
                EXPECT_EQ(found[i].end, expected[i].end);
            }
        }
    }
}
