/*
 * Checks the values a host reads and writes on a plot set-up through its public class and two free
 * functions. Each test starts a TestHost before it makes a set-up. The first three work on a
 * set-up that stays on the stack and outside a database. The last follows one heap set-up from
 * free object to dictionary entry, then reopens it by id for write and for read, so the same
 * device data and resolution are read at each stage.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/layouts/plot_settings.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The values a host keeps on a set-up of its own, through the set-up's public class.
TEST(PlotSettingsForTheHost, KeepsTheModelTypeImageOriginAndPaperMark)
{
    kodb::test::TestHost host;
    KoDbPlotSettings settings;
    ASSERT_FALSE(settings.modelType());
    ASSERT_EQ(settings.setModelType(true), Tarn::eOk);
    EXPECT_TRUE(settings.modelType());
    ASSERT_EQ(settings.setModelType(false), Tarn::eOk);
    EXPECT_FALSE(settings.modelType());

    // Both start at 9.0, so the zeros below must have been written by the call and cannot be left
    // over.
    double x = 9.0, y = 9.0;
    ASSERT_EQ(kodbGetPaperImageOrigin(&settings, x, y), Tarn::eOk);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    ASSERT_EQ(settings.setPaperImageOrigin(-2.5, 0.75), Tarn::eOk);
    ASSERT_EQ(kodbGetPaperImageOrigin(&settings, x, y), Tarn::eOk);
    EXPECT_EQ(x, -2.5);
    EXPECT_EQ(y, 0.75);

    EXPECT_FALSE(settings.updatePaper());
    settings.setUpdatePaper(true);
    EXPECT_TRUE(settings.updatePaper());
    settings.setUpdatePaper(false);
    EXPECT_FALSE(settings.updatePaper());
}

// Adding a name stores what the checked setter would refuse, and null clears the name.
TEST(PlotSettingsForTheHost, AddingANameStoresItAsItIs)
{
    kodb::test::TestHost host;
    KoDbPlotSettings settings;
    // The checked setter refuses this name and leaves the stored name null, so the text read back
    // later can only come from the add.
    const char16_t* refused = u"A<B>";
    ASSERT_NE(settings.setPlotSettingsName(refused), Tarn::eOk);
    EXPECT_EQ(settings.getPlotSettingsName(), nullptr);
    settings.addPlotSettingsName(refused);
    ASSERT_NE(settings.getPlotSettingsName(), nullptr);
    EXPECT_EQ(std::u16string(settings.getPlotSettingsName()), refused);
    settings.addPlotSettingsName(nullptr);
    EXPECT_EQ(settings.getPlotSettingsName(), nullptr);
}

// The marks a host keeps while it sets up a plot, which the end of the set-up clears.
TEST(PlotSettingsForTheHost, KeepsThePlotInitializingMarksUntilTheEnd)
{
    kodb::test::TestHost host;
    KoDbPlotSettings settings;
    EXPECT_FALSE(settings.initializing());
    EXPECT_FALSE(settings.prevPlotInit());
    settings.setInitializing(true);
    EXPECT_TRUE(settings.initializing());
    // The two marks are independent: raising the first leaves the second down.
    EXPECT_FALSE(settings.prevPlotInit());
    settings.setPrevPlotInit(true);
    EXPECT_TRUE(settings.prevPlotInit());
    kodbEndPlotInitialize(&settings);
    EXPECT_FALSE(settings.initializing());
    EXPECT_FALSE(settings.prevPlotInit());
}

// Takes ownership of an array that getDeviceData handed out: copies it, then frees it with
// delete[]. The caller's pointer dangles afterwards, so pass an array once only. Null becomes
// "(null)", which keeps it apart from an empty string.
std::u16string taken(char16_t* text)
{
    std::u16string kept = text ? std::u16string(text) : u"(null)";
    delete[] text;
    return kept;
}

// Device data and resolution set outside a database, then on the same set-up once it is in one.
TEST(PlotSettingsForTheHost, KeepsDeviceDataAndRasterResolution)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Made on the heap because the database holds it once it is added; from then on it is closed,
    // not deleted.
    auto* settings = new KoDbPlotSettings;
    char16_t* d[4] = {};
    std::int16_t dpi = 7;
    EXPECT_EQ(settings->getDeviceData(d[0], d[1], d[2], d[3]), Tarn::eKeyNotFound);
    EXPECT_EQ(settings->getRasterDPI(dpi), Tarn::eKeyNotFound);

    const struct
    {
        std::int16_t dpi;
        Tarn::ErrorStatus expected;
    } resolutions[] = {{99, Tarn::eInvalidInput}, {-1, Tarn::eInvalidInput}, {100, Tarn::eOk}, {32767, Tarn::eOk}};
    std::int16_t kept = 0;
    for (const auto& c : resolutions) {
        EXPECT_EQ(settings->setRasterDPI(c.dpi), c.expected) << c.dpi;
        if (c.expected == Tarn::eOk)
            kept = c.dpi;
        // Nothing is stored yet, so a read would still give eKeyNotFound. 99 and -1 end here; 100
        // and 32767 go on and are read back.
        if (kept == 0)
            continue;
        ASSERT_EQ(settings->getRasterDPI(dpi), Tarn::eOk) << c.dpi;
        EXPECT_EQ(dpi, kept) << c.dpi;
    }
    // A null string refuses the whole call, while an empty one is a valid value and reads back as
    // the gap in "one;two;;four".
    EXPECT_EQ(settings->setDeviceData(u"a", u"b", nullptr, u"d"), Tarn::eInvalidInput);
    ASSERT_EQ(settings->setDeviceData(u"one", u"two", u"", u"four"), Tarn::eOk);
    ASSERT_EQ(settings->getDeviceData(d[0], d[1], d[2], d[3]), Tarn::eOk);
    EXPECT_EQ(taken(d[0]) + u";" + taken(d[1]) + u";" + taken(d[2]) + u";" + taken(d[3]), u"one;two;;four");

    ASSERT_EQ(settings->setPlotSettingsName(u"Device"), Tarn::eOk);
    ASSERT_EQ(settings->addToPlotSettingsDict(&database), Tarn::eOk);
    // A change before the first close in the database keeps the values given before and is not undone by it.
    ASSERT_EQ(settings->setRasterDPI(300), Tarn::eOk);
    // The id is taken while the set-up is open, as it is the way back to it after the close.
    const KoDbObjectId id = settings->objectId();
    ASSERT_EQ(settings->close(), Tarn::eOk);
    {
        // The block ends the open for write before the open for read below.
        KoDbObjectPointer<KoDbPlotSettings> write(id, KoDb::kForWrite);
        ASSERT_EQ(write.status(), Tarn::eOk);
        ASSERT_EQ(write->getRasterDPI(dpi), Tarn::eOk);
        EXPECT_EQ(dpi, 300);
        ASSERT_EQ(write->getDeviceData(d[0], d[1], d[2], d[3]), Tarn::eOk);
        EXPECT_EQ(taken(d[0]) + u";" + taken(d[1]) + u";" + taken(d[2]) + u";" + taken(d[3]), u"one;two;;four");
        ASSERT_EQ(write->setDeviceData(u"w", u"x", u"y", u"z"), Tarn::eOk);
    }

    KoDbObjectPointer<KoDbPlotSettings> read(id, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    ASSERT_EQ(read->getRasterDPI(dpi), Tarn::eOk);
    EXPECT_EQ(dpi, 300);
    ASSERT_EQ(read->getDeviceData(d[0], d[1], d[2], d[3]), Tarn::eOk);
    EXPECT_EQ(taken(d[0]) + u";" + taken(d[1]) + u";" + taken(d[2]) + u";" + taken(d[3]), u"w;x;y;z");
    // Open for read, both setters refuse, and the resolution stays 300 instead of becoming 200.
    EXPECT_EQ(read->setRasterDPI(200), Tarn::eNotOpenForWrite);
    EXPECT_EQ(read->setDeviceData(u"p", u"q", u"r", u"s"), Tarn::eNotOpenForWrite);
    ASSERT_EQ(read->getRasterDPI(dpi), Tarn::eOk);
    EXPECT_EQ(dpi, 300);
}

} // namespace
