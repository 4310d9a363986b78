#include "support/test_host.h"

#include <kodb/runtime/modules/rx_app_registry.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SpecialModules, AreFoundByAListedNameOrByTheirPlace)
{
    kodb::test::TestHost host;
    KODB_SPECIAL_MODULE_INFO first{u"/opt/modules/AdapterOne.krx", {u"Spreadsheet", u"Text"}, true, false};
    KODB_SPECIAL_MODULE_INFO second{u"/opt/modules/", {u"text", u"Dates"}, true, false};
    KODB_SPECIAL_MODULE_INFO third{u"C:\\modules\\Late.krx", {u"Late"}, false, false};
    const std::vector<KODB_SPECIAL_MODULE_INFO*> registry = {&first, nullptr, &second, &third};

    // Names compare without case and the first listing wins; a loaded mark is asked again, so a module that is
    // no longer loaded loses it, unless its path names no file.
    EXPECT_EQ(findDataAdapterModule(registry, u"TEXT"), &first);
    EXPECT_FALSE(first.loaded);
    EXPECT_EQ(findDataAdapterModule(registry, u"dates"), &second);
    EXPECT_TRUE(second.loaded);
    EXPECT_EQ(findDataAdapterModule(registry, u"Nothing"), nullptr);
    EXPECT_EQ(findDataAdapterModule(registry, nullptr), nullptr);
    EXPECT_EQ(findDataAdapterModule({}, u"Text"), nullptr);

    EXPECT_EQ(findFieldEvaluatorModule(registry, u"late", 7), &third);
    EXPECT_EQ(findFieldEvaluatorModule(registry, nullptr, 3), &third);
    EXPECT_FALSE(third.loaded);
    // Places outside the registry, and empty places, give nothing.
    for (const std::int32_t index : {-1, 1, 4, 1000})
        EXPECT_EQ(findFieldEvaluatorModule(registry, nullptr, index), nullptr) << index;
}

} // namespace
