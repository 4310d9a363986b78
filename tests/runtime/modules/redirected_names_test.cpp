// The redirection of registered application names through the settings store.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kodb::platform::SettingsKey;
using kodb::platform::SettingsRoot;
using kodb::platform::SettingValue;
using kodb::platform::SystemError;

void store(SettingsRoot root, const char16_t* path, const char16_t* app, const SettingValue& value)
{
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(root, std::u16string(path) + u"\\" + app, key), SystemError::success);
    ASSERT_EQ(key.write(u"Module", value), SystemError::success);
}

std::u16string redirected(const char16_t* app)
{
    char16_t* name = nullptr;
    if (!korxGetRedirectedAppName(app, u"Module", name))
        return u"(none)";
    const std::u16string text = name;
    void* buffer = name;
    koutDelBuffer(buffer);
    return text;
}

} // namespace

// The product's key comes before the library's, and in each the user's settings before the machine's; a value
// that is not a text is passed over.
TEST(RedirectedAppNames, UserBeforeMachineAndProductBeforeLibrary)
{
    kodb::test::TestHost host;
    store(SettingsRoot::localMachine, tarnRedirectRegPath(), u"Both", SettingValue::ofText(u"machine.krx"));
    store(SettingsRoot::currentUser, tarnRedirectRegPath(), u"Both", SettingValue::ofText(u"user.krx"));
    store(SettingsRoot::localMachine, objectRedirectPbxRegPath(), u"Library", SettingValue::ofText(u"library.krx"));
    store(SettingsRoot::currentUser, tarnRedirectRegPath(), u"Number", SettingValue::ofNumber32(7));
    store(SettingsRoot::localMachine, objectRedirectPbxRegPath(), u"Number", SettingValue::ofText(u"text.krx"));
    EXPECT_EQ(redirected(u"Both"), u"user.krx");
    EXPECT_EQ(redirected(u"Library"), u"library.krx");
    EXPECT_EQ(redirected(u"Number"), u"text.krx");
    EXPECT_EQ(redirected(u"Nowhere"), u"(none)");

    // A text handed in is released first.
    char16_t* name = nullptr;
    ASSERT_TRUE(korxGetRedirectedAppName(u"Both", u"Module", name));
    EXPECT_FALSE(korxGetRedirectedAppName(u"Nowhere", u"Module", name));
    EXPECT_EQ(name, nullptr);
}
