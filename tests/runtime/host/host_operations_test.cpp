/*
 * Checks library calls that pass through to the current host, with the host's part present and
 * absent: extrusion changes go to its internal services, marker overrides to its graphics
 * services, and the code page falls back to the system's. The tests install local objects by
 * pointer and take them out again before those go out of scope. The last test writes a profile to
 * the configuration folder and reads single keys back through getintl.
 */
#include <kodb/foundation/strings/code_page.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/graphics/interface/marker_overrides.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/host_shims.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class ExtrusionListener : public TarnInternalServices
{
public:
    void extrusionChanged() override { ++told; }
    int told = 0;
};

TEST(HostOperations, TheHostHearsOfEachNewExtrusion)
{
    kodb::test::TestHost host;
    kodb::LegacyGeometryState state;
    kodb::setWorkingLegacyState(&state);
    getextrudir(2.0); // no internal services: nobody to tell
    ExtrusionListener listener;
    host.setInternalServices(&listener);
    // Zero is not taken as a new extrusion, so the count stays at 0; the next call, with -1.5, is
    // announced once and lands in extrusion[2].
    getextrudir(0.0);
    EXPECT_EQ(listener.told, 0);
    getextrudir(-1.5);
    EXPECT_EQ(listener.told, 1);
    EXPECT_EQ(state.extrusion[2], -1.5);
    // This pointer and the legacy state below refer to locals of this test, so both are cleared
    // before listener and state are destroyed.
    host.setInternalServices(nullptr);
    kodb::setWorkingLegacyState(nullptr);
}

TEST(HostOperations, FilersTakeTheHostsCodePageOrTheSystemsWithoutAHost)
{
    ASSERT_EQ(kodbHostApplicationServices(), nullptr);
    const std::uint32_t before = kodb::systemCodePage();
    // A known value shows that the answer without a host follows the system setting. The old value
    // is put back afterwards, because the setting outlives this test and the last branch below
    // compares with it.
    ASSERT_TRUE(kodb::setSystemCodePage(1251));
    EXPECT_EQ(kodbHostSystemCodePage(), 1251u);
    ASSERT_TRUE(kodb::setSystemCodePage(before));
    kodb::test::TestHost host;
    if (host.getSystemCodePage() != CODE_PAGE_UNDEFINED)
        EXPECT_EQ(kodbHostSystemCodePage(), KoCodePage::CodePageIdToCodePage(host.getSystemCodePage()));
    else
        EXPECT_EQ(kodbHostSystemCodePage(), before);
}

// Graphics services that record each request and answer a chosen status.
class RecordingGraphics : public KoDbHostGraphicsServices
{
public:
    Tarn::ErrorStatus pushMarkerOverride(KoGiSubEntityTraits* traits, bool flag, std::int64_t marker) override
    {
        calls += "push ";
        lastTraits = traits;
        lastFlag = flag;
        lastMarker = marker;
        return answer;
    }
    Tarn::ErrorStatus popMarkerOverride(KoGiSubEntityTraits* traits) override
    {
        calls += "pop ";
        lastTraits = traits;
        return answer;
    }
    Tarn::ErrorStatus clearMarkerOverride(KoGiSubEntityTraits* traits) override
    {
        calls += "clear ";
        lastTraits = traits;
        return answer;
    }
    std::string calls;
    KoGiSubEntityTraits* lastTraits = nullptr;
    bool lastFlag = false;
    std::int64_t lastMarker = 0;
    // Returned by all three methods, so a test can check that a status other than eOk comes back
    // to the caller unchanged.
    Tarn::ErrorStatus answer = Tarn::eOk;
};

TEST(HostOperations, MarkerOverridesGoToTheHostsGraphics)
{
    auto* traits = reinterpret_cast<KoGiSubEntityTraits*>(0x40);
    EXPECT_EQ(kogiPushMarkerOverride(traits, true, 5), Tarn::eInvalidContext); // no host
    kodb::test::TestHost host;
    EXPECT_EQ(kogiPopMarkerOverride(traits), Tarn::eInvalidContext); // no graphics
    EXPECT_EQ(kogiClearMarkerOverride(traits), Tarn::eInvalidContext);
    RecordingGraphics graphics;
    host.setGraphicsServices(&graphics);
    // The marker needs more than 32 bits; cut to 32 it would arrive as 0x23456789 and fail the
    // comparison below.
    EXPECT_EQ(kogiPushMarkerOverride(traits, true, 0x123456789), Tarn::eOk);
    EXPECT_EQ(graphics.lastTraits, traits);
    EXPECT_TRUE(graphics.lastFlag);
    EXPECT_EQ(graphics.lastMarker, 0x123456789);
    graphics.answer = Tarn::eNotApplicable;
    EXPECT_EQ(kogiPopMarkerOverride(traits), Tarn::eNotApplicable);
    EXPECT_EQ(kogiClearMarkerOverride(nullptr), Tarn::eNotApplicable);
    EXPECT_EQ(graphics.lastTraits, nullptr);
    EXPECT_EQ(graphics.calls, "push pop clear ");
    host.setGraphicsServices(nullptr);
}

} // namespace

// A key of the profile's international section, as the profile holds it now.
TEST(HostOperations, InternationalKeysOfTheProfile)
{
    kodb::platform::IniFile profile;
    profile.write(u"intl", u"sCountry", u"Ruritania");
    profile.write(u"intl", u"sList", u"");
    // Sixty characters go in and the first 49 come out, so getintl shortens long values. An empty
    // value such as sList reads as null, just like a missing key.
    profile.write(u"intl", u"sLong", std::u16string(60, u'x'));
    ASSERT_EQ(profile.save(kodb::platform::configurationFolder() + u"/win.ini"), kodb::platform::SystemError::success);
    EXPECT_EQ(std::u16string(getintl(u"sCountry")), u"Ruritania");
    EXPECT_EQ(getintl(u"sList"), nullptr);
    EXPECT_EQ(getintl(u"sMissing"), nullptr);
    EXPECT_EQ(std::u16string(getintl(u"sLong")), std::u16string(49, u'x'));
    // An empty profile is saved over the file so that later tests do not find these keys.
    ASSERT_EQ(kodb::platform::IniFile().save(kodb::platform::configurationFolder() + u"/win.ini"),
              kodb::platform::SystemError::success);
}
