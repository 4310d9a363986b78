#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/runtime/classes/rx_service.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using DimensionUpdate = kodb::test::BareDatabaseTest;

// The dimension module is loaded on first need, and its regeneration is given the database and 0.
TEST_F(DimensionUpdate, TheDimensionModuleIsLoadedAndAskedToRegenerate)
{
    host.setProductCode(1); // a host that loads extension modules
    ASSERT_FALSE(korxServiceIsRegistered(u"TarnDim"));
    EXPECT_EQ(kodbUpdateAllDimensions(&database), Tarn::eOk);
    ASSERT_TRUE(korxServiceIsRegistered(u"TarnDim"));
    using Count = std::int32_t (*)(const KoDbDatabase**, std::int32_t*);
    const auto count = reinterpret_cast<Count>(korxGetServiceSymbolAddr(u"TarnDim", u"fixtureDimRegenerations"));
    ASSERT_NE(count, nullptr);
    const KoDbDatabase* given = nullptr;
    std::int32_t flag = -1;
    EXPECT_EQ(count(&given, &flag), 1);
    EXPECT_EQ(given, &database);
    EXPECT_EQ(flag, 0);

    // Loaded once, it is asked again without another load.
    EXPECT_EQ(kodbUpdateAllDimensions(nullptr), Tarn::eOk);
    EXPECT_EQ(count(&given, &flag), 2);
    EXPECT_EQ(given, nullptr);
    EXPECT_TRUE(korxUnloadModule(u"KoDim.krx", true));
}

} // namespace
