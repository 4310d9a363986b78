/*
 * Checks which plot styles entities and layers hold once an exchange file of release 14 or 12 has
 * been read under a host that wants named plot styles. One small class supplies the pen names and
 * another offers or withholds a document listener; both are in place on the host before the
 * drawings that receive a file are made. The first test writes its file with the library and reads
 * an altered copy and the untouched one, the second types its file by hand. After each read the
 * helpers fetch the style ids of entities and layers, which are compared with the ids that the
 * plot style dictionary gives for "Pen n".
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A host whose new drawings use named plot styles, with a pen table that names colour n "Pen n".
class NamedStyleServices : public TarnInternalServices
{
public:
    bool newDrawingsUseColorPlotStyles() override { return false; }
    // Slots count from 0 and colours from 1, so colour 5 is named by slot 4 and colour 7 by slot
    // 6. The array belongs to the caller and must have room for count names.
    bool penTableNames(const KoDbDatabase*, std::u16string* names, std::int32_t count) override
    {
        for (std::int32_t i = 0; i < count; ++i)
            names[i] = kodb::test::widen("Pen " + std::to_string(i + 1));
        return true;
    }
};

class ListeningHost : public kodb::test::TestHost
{
public:
    // Looked at on each call of hostDocumentListener, so a test can turn the listener off between
    // two reads under the same host.
    bool listens = true;
    KoDbHostDocumentListener* hostDocumentListener() override { return listens ? &mListener : nullptr; }

private:
    KoDbHostDocumentListener mListener;
};

// Gives a null id when the dictionary cannot be opened, and drops the status of getAt. Two null
// ids compare equal, so a test that compares this result with a style also has to check that one
// side is not null.
KoDbObjectId styleNamed(KoDbDatabase& database, const std::u16string& name)
{
    KoDbDictionaryWithDefault* names = nullptr;
    KoDbObjectId id;
    if (database.getPlotStyleNameDictionary(names, KoDb::kForRead) != Tarn::eOk)
        return id;
    (void)names->getAt(name.c_str(), id);
    (void)names->close();
    return id;
}

// Model space holds a line of colour 5 and one by layer; the layer WALLS has colour 3.
void fillDrawing(KoDbDatabase& database)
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
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
    // 256 is the colour index for by layer. The order of the two colours fixes the order in which
    // entityStyles later returns them: first the line of colour 5, then the one by layer. The
    // colour also serves as the y coordinate, which keeps the lines apart.
    for (const int color : {5, 256}) {
        auto* line = new KoDbLine(KoGePoint3d(0, color, 0), KoGePoint3d(1, color, 0));
        line->setDatabaseDefaults(&database);
        ASSERT_EQ(line->setColorIndex(static_cast<std::uint16_t>(color)), Tarn::eOk);
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
}

// The plot-style type and id of every entity of model space, in order.
std::vector<std::pair<KoDb::PlotStyleNameType, KoDbObjectId>> entityStyles(KoDbDatabase& database)
{
    std::vector<std::pair<KoDb::PlotStyleNameType, KoDbObjectId>> found;
    KoDbObject* space = nullptr;
    if (kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForRead) != Tarn::eOk)
        return found;
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(KoDbBlockTableRecord::cast(space)->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    // The step stands in the loop header, so an entity that cannot be opened is passed over
    // without stalling the walk. It then lacks an entry, which the size checks of the tests
    // notice.
    for (; walk && !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbObjectId id;
        const KoDb::PlotStyleNameType type = entity->getPlotStyleNameId(id);
        found.emplace_back(type, id);
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
    return found;
}

// A null id can mean that the table did not open, that no layer has this name or that the layer
// holds no style, so the tests check for null apart from comparing.
KoDbObjectId layerStyle(KoDbDatabase& database, const char16_t* name)
{
    KoDbObject* table = nullptr;
    KoDbObjectId style;
    if (kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForRead) != Tarn::eOk)
        return style;
    KoDbLayerTableRecord* layer = nullptr;
    if (KoDbLayerTable::cast(table)->getAt(name, layer, KoDb::kForRead) == Tarn::eOk) {
        style = layer->plotStyleNameId();
        EXPECT_EQ(layer->close(), Tarn::eOk);
    }
    EXPECT_EQ(table->close(), Tarn::eOk);
    return style;
}

} // namespace

// A file of release 14 read by a host whose drawings use named plot styles: entities and layers take the styles
// of their colours by the host's pen table. A host without a document listener leaves the entities as read.
TEST(ZtxPlotStyles, AnOlderFileTakesNamedPlotStylesByItsColours)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-ztx-plot-styles";
    std::filesystem::create_directories(folder);
    const std::filesystem::path written = folder / "written.ztx", file = folder / "release14.ztx";
    ListeningHost host;
    {
        KoDbDatabase drawing;
        fillDrawing(drawing);
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing, kodb::test::widen(written.string()).c_str(), 16, KoDb::kZsfR14,
                                      KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
    }
    // A file of that release from elsewhere does not keep the values that our writer parks for a later read.
    {
        std::ifstream in(written, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        const std::string parked = "KODBHEADERROUNDTRIPXREC";
        // Changing the last letter keeps the length of the file and every offset in it. The next
        // search starts at the same place, where the altered name ending in "XREX" no longer
        // matches, so the loop moves on and ends.
        for (std::size_t at = content.find(parked); at != std::string::npos; at = content.find(parked, at))
            content[at + parked.size() - 1] = 'X';
        std::ofstream(file, std::ios::binary) << content;
    }
    // The drawing above was made and written before these services were set, so the pen names take
    // part in the reads and not in the writing.
    NamedStyleServices services;
    host.setInternalServices(&services);
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens);
        host.listens = listens;
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(kodb::test::widen(file.string()).c_str()), Tarn::eOk)
            << kodb::test::narrow(kodbLastZtxReadMessage());
        // False stands for named plot styles here, in line with what the host answers for new
        // drawings; the untouched file further down gives true.
        EXPECT_FALSE(back.plotStyleMode());
        const auto styles = entityStyles(back);
        ASSERT_EQ(styles.size(), 2u);
        if (listens) {
            EXPECT_EQ(styles[0].first, KoDb::kPlotStyleNameById);
            EXPECT_EQ(styles[0].second, styleNamed(back, u"Pen 5"));
            EXPECT_FALSE(styles[0].second.isNull());
            EXPECT_EQ(styles[1].first, KoDb::kPlotStyleNameByLayer);
        } else {
            EXPECT_NE(styles[0].second, styleNamed(back, u"Pen 5"));
        }
        // The layer is checked in both turns: colour 3 leads to "Pen 3" with or without a
        // listener, while the line of colour 5 gets "Pen 5" with one alone.
        EXPECT_EQ(layerStyle(back, u"WALLS"), styleNamed(back, u"Pen 3"));
        EXPECT_FALSE(layerStyle(back, u"WALLS").isNull());
    }
    // The file as our writer made it keeps the plot-style values it parked.
    {
        // The services are still set and the listener is still off from the last turn, so the
        // other outcome here comes from the file alone.
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(kodb::test::widen(written.string()).c_str()), Tarn::eOk);
        EXPECT_TRUE(back.plotStyleMode());
        EXPECT_TRUE(styleNamed(back, u"Pen 5").isNull());
    }
    std::filesystem::remove_all(folder);
}

// A release 12 exchange file takes them too: a line of colour 5, one by layer, and the layer 0 of colour 7.
TEST(ZtxPlotStyles, ARelease12FileTakesNamedPlotStylesByItsColours)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-ztx-plot-styles-12";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "release12.ztx";
    // Group 62 gives the first line colour 5; the second line has no such group and so is by
    // layer. The file has no tables section, so the colour 7 of layer 0 does not come from it. The
    // temporary stream closes at the end of the statement, which completes the file before it is
    // read.
    std::ofstream(file, std::ios::binary) << "0\nSECTION\n2\nHEADER\n9\n$TARNVER\n1\nKO1009\n0\nENDSEC\n"
                                             "0\nSECTION\n2\nENTITIES\n"
                                             "0\nLINE\n8\n0\n62\n5\n10\n0\n20\n0\n11\n1\n21\n1\n"
                                             "0\nLINE\n8\n0\n10\n0\n20\n1\n11\n1\n21\n1\n"
                                             "0\nENDSEC\n0\nEOF\n";
    ListeningHost host;
    NamedStyleServices services;
    host.setInternalServices(&services);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(kodb::test::widen(file.string()).c_str()), Tarn::eOk)
        << kodb::test::narrow(kodbLastZtxReadMessage());
    EXPECT_FALSE(back.plotStyleMode());
    const auto styles = entityStyles(back);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0].first, KoDb::kPlotStyleNameById);
    EXPECT_FALSE(styles[0].second.isNull());
    EXPECT_EQ(styles[0].second, styleNamed(back, u"Pen 5"));
    EXPECT_EQ(styles[1].first, KoDb::kPlotStyleNameByLayer);
    EXPECT_FALSE(layerStyle(back, u"0").isNull());
    EXPECT_EQ(layerStyle(back, u"0"), styleNamed(back, u"Pen 7"));
    std::filesystem::remove_all(folder);
}
