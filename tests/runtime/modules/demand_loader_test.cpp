/*
 * Drives a loader that opens its module at the first request for an entry and keeps what it
 * resolved by index, then checks two path helpers that refuse a text too long for their buffer.
 */
#include <kodb/runtime/modules/demand_loader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::u16string fixture()
{
    return (std::filesystem::path(KODB_TEST_MODULE_FOLDER) / "kodbtest_ext.krx").u16string();
}

TEST(DemandLoader, LoadsOnFirstUseAndKeepsEntries)
{
    DllDemandLoader loader(fixture().c_str(), 4);
    EXPECT_FALSE(loader.isLoaded());
    void* entry = loader.getEntry(2, "korxEntryPoint");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(loader.isLoaded());
    // Slot 2 is filled already, so the new name is not looked up.
    EXPECT_EQ(loader.getEntry(2, "ignored once resolved"), entry);
    EXPECT_EQ(loader.getEntry(9, "korxGetApiVersion") != nullptr, true);
    // Index 9 lies past the 4 slots asked for, so the cache has grown to 9 + 1 = 10.
    EXPECT_EQ(loader.cacheLength(), 10u);
    EXPECT_EQ(loader.getEntry(3, "noSuchEntry"), nullptr);
    EXPECT_TRUE(loader.unload());
    EXPECT_FALSE(loader.unload());
    // Loading again resolves anew.
    EXPECT_NE(loader.getEntry(2, "korxEntryPoint"), nullptr);

    DllDemandLoader missing(u"/nonexistent/module.so");
    EXPECT_EQ(missing.getEntry(0, "anything"), nullptr);
}

TEST(BoundedPaths, RefuseTextsThatDoNotFit)
{
    char16_t path[260];
    ASSERT_NE(safeCopyMaxPath(path, u"/a/b"), nullptr);
    ASSERT_NE(safeAppendMaxPath(path, u"/c"), nullptr);
    EXPECT_EQ(std::u16string(path), u"/a/b/c");
    const std::u16string tooLong(255, u'x');
    // The path holds 6 units; 6 + 255 = 261 is more than the 259 that fit beside the terminator.
    EXPECT_EQ(safeAppendMaxPath(path, tooLong.c_str()), nullptr);
    EXPECT_EQ(std::u16string(path), u"/a/b/c");
    EXPECT_EQ(safeCopyMaxPath(path, std::u16string(260, u'y').c_str()), nullptr);
    EXPECT_NE(safeCopyMaxPath(path, std::u16string(259, u'y').c_str()), nullptr);
}

} // namespace
