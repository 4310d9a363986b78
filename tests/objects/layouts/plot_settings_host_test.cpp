#include <kodb/objects/layouts/plot_settings.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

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
    const char16_t* refused = u"A<B>";
    ASSERT_NE(settings.setPlotSettingsName(refused), Tarn::eOk);
    EXPECT_EQ(settings.getPlotSettingsName(), nullptr);
    settings.addPlotSettingsName(refused);
    ASSERT_NE(settings.getPlotSettingsName(), nullptr);
    EXPECT_EQ(std::u16string(settings.getPlotSettingsName()), refused);
    settings.addPlotSettingsName(nullptr);
    EXPECT_EQ(settings.getPlotSettingsName(), nullptr);
}

} // namespace
