/*
 * Checks a module record by itself, without a linker: its reference and busy counts, status bits,
 * file name and logical names.
 */
#include <kodb/runtime/modules/rx_gen_hand.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ModuleRecord, CountsAndFlags)
{
    KoRxGenHand record;
    EXPECT_TRUE(record.isLocked());
    // Clearing a busy mark that was not set leaves the count at zero, not below it.
    record.setAppBusy(false);
    EXPECT_EQ(record.busyCount(), 0);
    EXPECT_FALSE(record.safeToUnloadFromUI());
    EXPECT_TRUE(record.uiAddRef());
    // The UI may unload once it holds a reference itself, until a program holds one too.
    EXPECT_TRUE(record.safeToUnloadFromUI());
    record.apiAddRef();
    EXPECT_FALSE(record.safeToUnloadFromUI());
    // The second value is a mask: bits 0x6 become 0x4, and bit 0x1, set before, stays, which gives
    // 0x5.
    record.appStatusFlags(0x4, 0x6);
    EXPECT_EQ(record.statusFlags(), 0x5u);
    EXPECT_EQ(record.FileName(), nullptr);
    record.setfileName(u"first.krx");
    EXPECT_EQ(std::u16string(record.FileName()), u"first.krx");
}

TEST(ModuleRecord, LogicalNamesAreOneWithoutCaseAndOutliveRemovals)
{
    KoRxGenHand record;
    record.addLogicalAppName(u"MyApp");
    record.addLogicalAppName(u"MYAPP");
    record.addLogicalAppName(u"Other");
    EXPECT_EQ(std::u16string(record.logicalAppName()), u"MyApp");
    EXPECT_TRUE(record.hasLogicalAppName(u"myapp"));
    // The name given first goes; the record names itself by one that remains.
    record.removeLogicalAppName(u"myapp");
    EXPECT_FALSE(record.hasLogicalAppName(u"MyApp"));
    ASSERT_NE(record.logicalAppName(), nullptr);
    EXPECT_EQ(std::u16string(record.logicalAppName()), u"Other");
    record.removeLogicalAppName(u"Other");
    EXPECT_EQ(record.logicalAppName(), nullptr);
}

} // namespace
