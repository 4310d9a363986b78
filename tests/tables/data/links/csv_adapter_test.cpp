// Data links served by an adapter that a module declared in the settings supplies: the tests' module reads and
// writes files of comma-separated values.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/tables/data/data_adapter.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/data/linked_table_data.h>

#include "runtime/modules/app_info.h"
#include "support/fresh_process.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace kodb::platform;

namespace {

using kodb::test::inFreshProcess;

/// Declares the tests' adapter module in the settings for the ids "KoTestCsv" and "KoTestNone", which its provider
/// does not serve.
void declareTestModule()
{
    // The folder reaches the test as narrow text while settings hold UTF-16, so it is converted
    // before the module's file name is joined to it.
    const std::u16string folder = utf16FromUtf8(KODB_TEST_MODULE_FOLDER);
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, kodb::productApplicationsPath() + u"/TestAdapters", key),
              SystemError::success);
    // One value lists both ids with a comma between them, and both share the one loader below, so
    // asking for either can bring in the same module.
    ASSERT_EQ(key.write(u"DATAADAPTERS", SettingValue::ofText(u"kotestcsv,KoTestNone")), SystemError::success);
    ASSERT_EQ(key.write(u"LOADER", SettingValue::ofText(folder + u"/kodbtest_csvadapter.krx")), SystemError::success);
}

/// A host that loads extension modules.
class LoadingHost : public kodb::test::TestHost
{
public:
    LoadingHost() { setProductCode(1); }
};

// Reads the whole file into a string, to compare what a link wrote back. A file that cannot be
// opened gives an empty string, so the comparison fails instead of the reading.
std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies the cell's text into a string of its own, so that the tests compare characters and not
// pointers.
std::u16string textAt(const KoDbLinkedTableData& data, std::int32_t row, std::int32_t column)
{
    return data.getText(row, column).kwszPtr();
}

// The order of the steps is the point: the first lookup comes before the declaration and makes the
// manager read the settings, so the second lookup still finds nothing. Declaring first would load
// the module and fail the test.
void loadTheDeclaredModule()
{
    LoadingHost host;
    KoDbDataAdapterManager* manager = kodbGetDataAdapterManager();
    KoDbDataAdapter* adapter = nullptr;
    EXPECT_EQ(manager->getDataAdapter(u"KoTestCsv", adapter), Tarn::eDataLinkAdapterNotFound)
        << "nothing declared yet, and the settings are read now";
    declareTestModule();
    EXPECT_EQ(manager->getDataAdapter(u"KoTestCsv", adapter), Tarn::eDataLinkAdapterNotFound)
        << "the settings were read once";
    // A lookup that finds no declaration also has no side effect: the module's file is named in
    // the settings by now, yet it was not loaded.
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_csvadapter.krx"));
}

// Follows one link through its life: load, fill, update, refused write, permitted write, unload.
// Here the declaration has to come before the first lookup, since the settings are read at that
// lookup.
void serveALinkThroughTheModule()
{
    LoadingHost host;
    kodb::test::TempFolder folder;
    declareTestModule();
    KoDbDataAdapterManager* manager = kodbGetDataAdapterManager();

    // A declared id that the module's provider does not serve loads the module for nothing, then finds it loaded.
    KoDbDataAdapter* adapter = nullptr;
    EXPECT_EQ(manager->getDataAdapter(u"KoTestNone", adapter), Tarn::eDataLinkAdapterNotFound);
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_csvadapter.krx"));
    // Taken after the load, so the module's provider is included. The second lookup must leave the
    // count alone, and the unload at the end must bring it to one less.
    const std::int32_t providers = manager->adapterProviderCount();
    EXPECT_EQ(manager->getDataAdapter(u"KoTestNone", adapter), Tarn::eDataLinkAdapterNotFound);
    EXPECT_EQ(manager->adapterProviderCount(), providers);

    // The path that the write returns becomes the link's connection string. The two lines of two
    // values each are what the linked range is measured against later.
    const std::u16string source = folder.write("prices.csv", "item,price\nbolt,2\n");
    KoDbDatabase database(true, true);
    KoDbObjectId linkId;
    ASSERT_EQ(database.getDataLinkManager()->createDataLink(u"KoTestCsv", u"Prices", nullptr, source.c_str(), linkId),
              Tarn::eOk);
    {
        // The braces end the pointer's life, and with it its hold on the link, before the table
        // needs the same link.
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForRead);
        EXPECT_TRUE(link->isValid());
        KoArray<KoString> names;
        ASSERT_EQ(link->getSourceFiles(KoDb::kDataLinkGetSourceContextUnknown, names), Tarn::eOk);
        ASSERT_EQ(names.length(), 1);
        EXPECT_EQ(std::u16string(names[0].kwszPtr()), source);
    }

    auto* made = new KoDbLinkedTableData;
    KoDbObjectId dataId;
    ASSERT_EQ(database.addKoDbObject(dataId, made), Tarn::eOk);
    // The table is larger than the 2 by 2 source, so a range that merely took the table's size
    // would be noticed.
    ASSERT_EQ(made->setSize(3, 3), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbLinkedTableData> data(dataId, KoDb::kForWrite);
        // The range names one cell only. Filling it widens the range to the source: two rows and
        // two columns from (0, 0) end at (1, 1).
        ASSERT_EQ(data->setDataLink(KoCellRange{0, 0, 0, 0}, linkId, true), Tarn::eOk);
        EXPECT_EQ(textAt(*data, 0, 0), u"item");
        EXPECT_EQ(textAt(*data, 1, 1), u"2");
        EXPECT_EQ(data->getDataLinkRange(0, 0), (KoCellRange{0, 0, 1, 1}));
    }
    {
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForRead);
        KoArray<KoDbObjectId> targets;
        // Nobody adds a target by hand here; setting the link on the table's cells made the table
        // its target.
        EXPECT_EQ(link->getTargets(targets), 1);
        EXPECT_EQ(link->getUpdateStatus(nullptr, nullptr, nullptr), Tarn::eOk);
    }

    // The source changes; an update of the link brings the change into its range.
    (void)folder.write("prices.csv", "item,price\nbolt,3\n");
    {
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForWrite);
        ASSERT_EQ(link->update(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbLinkedTableData> data(dataId, KoDb::kForWrite);
        EXPECT_EQ(textAt(*data, 1, 1), u"3");
        // Linked cells are locked against edits until the user unlocks them; writing back needs the link's
        // permission.
        EXPECT_EQ(data->setText(1, 1, u"4"), Tarn::eIsWriteProtected);
        // The mask clears the two lowest bits and keeps the others: a state of 7 would become 4.
        // The cast is needed because the masking yields a plain number.
        const auto unlocked = static_cast<KoDb::CellState>(data->cellState(1, 1) & ~3);
        ASSERT_EQ(data->setCellState(1, 1, unlocked), Tarn::eOk);
        ASSERT_EQ(data->setText(1, 1, u"4"), Tarn::eOk);
        // The permission is passed by the caller here and is still refused, because the link
        // itself does not carry it yet.
        EXPECT_EQ(data->updateDataLink(1, 1, KoDb::kUpdateDirectionDataToSource, KoDb::kUpdateOptionAllowSourceUpdate),
                  Tarn::eDataLinkSourceUpdateNotAllowed);
    }
    // The refusal leaves the file alone, although the cell already holds 4.
    EXPECT_EQ(contentsOf(folder.path("prices.csv")), "item,price\nbolt,3\n");
    {
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForWrite);
        ASSERT_EQ(link->setUpdateOption(KoDb::kUpdateOptionAllowSourceUpdate), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbLinkedTableData> data(dataId, KoDb::kForWrite);
        // The reverse of the refused call: the link now has the permission and the caller passes
        // no option.
        ASSERT_EQ(data->updateDataLink(1, 1, KoDb::kUpdateDirectionDataToSource, KoDb::kUpdateOptionNone), Tarn::eOk);
    }
    // The 4 is the edit made before the refusal; the failed update did not set the cell back.
    EXPECT_EQ(contentsOf(folder.path("prices.csv")), "item,price\nbolt,4\n");

    // The module takes its provider away as it unloads, and the adapter is forgotten with it.
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_csvadapter.krx", true));
    EXPECT_EQ(manager->adapterProviderCount(), providers - 1);
}

TEST(DataAdapterModules, TheDeclaredModulesAreReadOnce)
{
    // A process of its own, because the settings are read once: a lookup made by an earlier test
    // would decide the outcome of this one.
    inFreshProcess(loadTheDeclaredModule);
}

TEST(DataAdapterModules, ServeALinkThatFillsUpdatesAndWritesBackARange)
{
    inFreshProcess(serveALinkThroughTheModule);
}

} // namespace
