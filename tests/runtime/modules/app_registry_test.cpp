#include "support/test_host.h"

#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_app_registry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string textOf(const char16_t* text)
{
    return text ? text : u"";
}

TEST(AppRegistry, NamesLoseTheirQuotesAndABareQuoteIsNoName)
{
    TarnAppInfo app;
    app.setAppName(u"  \"Quoted\" ");
    EXPECT_EQ(textOf(app.appName()), u"Quoted");
    app.setAppName(u"\"");
    EXPECT_EQ(textOf(app.appName()), u"");
    EXPECT_EQ(app.writeToRegistry(false, true), TarnApp::eNoNameToWrite);
    EXPECT_EQ(app.readFromRegistry(), TarnApp::eNoAppName);
    EXPECT_EQ(app.delFromRegistry(false), TarnApp::eNoAppName);
}

// Commands and groups are written only by a record that wrote its entry, and listed or matched only by one that
// read it.
TEST(AppRegistry, RecordsMustBeWrittenOrReadFirst)
{
    kodb::test::TestHost host;
    // A registration writes the load reasons only, which make no entry that can be read.
    ASSERT_EQ(korxRegisterApp(TarnApp::kLoadRequest, u"RegisteredOnly", false), TarnApp::eOk);
    TarnAppInfo registered;
    registered.setAppName(u"RegisteredOnly");
    EXPECT_EQ(registered.readFromRegistry(), TarnApp::eNoEntry);
    EXPECT_EQ(korxUnregisterApp(u"RegisteredOnly", false), TarnApp::eOk);
    EXPECT_NE(korxUnregisterApp(u"RegisteredOnly", false), TarnApp::eOk);

    TarnAppInfo written;
    written.setAppName(u"ReadOnly");
    written.setModuleName(u"readonly.krx");
    written.setLoadReason(TarnApp::kLoadRequest);
    ASSERT_EQ(written.writeToRegistry(false, true), TarnApp::eOk);
    TarnAppInfo read;
    read.setAppName(u"ReadOnly");
    ASSERT_EQ(read.readFromRegistry(), TarnApp::eOk);
    EXPECT_EQ(read.writeCommandNameToRegistry(u"CMD", u"_CMD"), TarnApp::eNotReady);
    std::vector<std::u16string> names;
    EXPECT_EQ(read.getCommandNames(names, true), TarnApp::eNothingFound);
    EXPECT_EQ(read.delFromRegistry(false), TarnApp::eOk);

    TarnAppInfo missing;
    missing.setAppName(u"NeverRegistered");
    EXPECT_EQ(missing.readFromRegistry(), TarnApp::eNoEntry);
    names = {u"kept"};
    EXPECT_EQ(missing.getGroupNames(names), TarnApp::eNotReady);
    EXPECT_EQ(names, std::vector<std::u16string>{u"kept"});
    EXPECT_FALSE(missing.appImplements(u"CMD"));
}

// An entry needs its load reasons as a 32-bit number; a key without them is passed over for the next place.
TEST(AppRegistry, ReadsTheFirstPlaceThatHoldsAnEntry)
{
    using namespace kodb::platform;
    kodb::test::TestHost host;
    const std::u16string key = std::u16string(host.getRegistryProductRootKey()) + u"\\Applications\\Placed";
    SettingsKey user, machine;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, key, user), SystemError::success);
    ASSERT_EQ(user.write(u"LOADER", SettingValue::ofText(u"user.krx")), SystemError::success);
    ASSERT_EQ(user.write(u"LOADCTRLS", SettingValue::ofText(u"2")), SystemError::success);
    ASSERT_EQ(SettingsKey::create(SettingsRoot::localMachine, key, machine), SystemError::success);
    ASSERT_EQ(machine.write(u"LOADER", SettingValue::ofText(u"nowhere/machine.krx")), SystemError::success);
    ASSERT_EQ(machine.write(u"LOADCTRLS", SettingValue::ofNumber32(2)), SystemError::success);
    ASSERT_EQ(machine.write(u"MANAGED", SettingValue::ofText(u"")), SystemError::success);

    TarnAppInfo read;
    read.setAppName(u"Placed");
    ASSERT_EQ(read.readFromRegistry(), TarnApp::eOk);
    EXPECT_EQ(textOf(read.moduleName()), u"nowhere/machine.krx"); // the host cannot find it: kept as it stands
    EXPECT_EQ(read.loadReason(), 2u);
    EXPECT_TRUE(read.managed()); // an empty text marks it as well

    ASSERT_EQ(user.write(u"LOADCTRLS", SettingValue::ofNumber32(4)), SystemError::success);
    ASSERT_EQ(read.readFromRegistry(), TarnApp::eOk);
    EXPECT_EQ(textOf(read.moduleName()), u"user.krx");
    EXPECT_FALSE(read.managed());
    EXPECT_EQ(read.delFromRegistry(false), TarnApp::eOk);
}

} // namespace
