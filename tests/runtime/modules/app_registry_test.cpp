#include "support/test_host.h"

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

} // namespace
