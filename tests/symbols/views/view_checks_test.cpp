// The checks that the audit makes of view and viewport values.

#include <kodb/symbols/views/viewport_table.h>

#include "support/test_host.h"
#include "symbols/views/view_checks.h"
#include "symbols/views/view_records_imp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// collect writes through this pointer without a null test, so each test points it at its own local
// list before the first check.
std::vector<std::u16string>* gSeen = nullptr;

void collect(void*, const char16_t* name, const char16_t* fault, const char16_t*)
{
    // Drops the fourth text and joins the other two, as in "Lens Length: <= 0.0".
    gSeen->push_back(std::u16string(name) + u": " + fault);
}

} // namespace

TEST(ViewChecks, BrightnessIsReportedOnlyOutsideItsRange)
{
    kodb::test::TestHost host;
    std::vector<std::u16string> seen;
    gSeen = &seen;
    KoDbViewDefinition view;
    view.brightness = -5; // the setter takes it, so the audit does too
    // 6.0 lies below a full turn of about 6.283 and passes; the 2 pi + 0.5 further down lies
    // beyond it.
    view.viewTwist = 6.0;
    EXPECT_EQ(kodb::checkViewDefinition(view, true, collect, nullptr), 0);
    view.brightness = -11;
    view.viewTwist = 2 * std::numbers::pi + 0.5;
    view.lensLength = 0;
    view.viewDirection.set(0, 0, 0);
    EXPECT_EQ(kodb::checkViewDefinition(view, true, collect, nullptr), 4);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"View Direction: Invalid", u"View Twist: Out of Range",
                                                 u"Lens Length: <= 0.0", u"Brightness: Out of Range"}));
    // A bad value gives way to a fixed one: brightness -11 becomes 1.0 and lens length 0 becomes
    // 50.0.
    EXPECT_DOUBLE_EQ(view.brightness, 1.0);
    EXPECT_DOUBLE_EQ(view.lensLength, 50.0);
    EXPECT_EQ(kodb::checkViewDefinition(view, false, nullptr, nullptr), 0);
}

TEST(ViewChecks, ViewportCornersDependOnTheConfiguration)
{
    kodb::test::TestHost host;
    std::vector<std::u16string> seen;
    gSeen = &seen;
    KoDbViewportTableRecord record;
    auto& state = *static_cast<KoDbImpViewportTableRecord*>(record.recordImp());
    state.upperRight.set(0.5, 1.0);
    bool erase = false;
    // With the first flag off the corners must fill the screen, and (0.5, 1.0) leaves the right
    // half bare. The second flag is off too, so nothing is repaired and the same corners meet the
    // next call.
    EXPECT_EQ(kodb::checkViewportFields(state, false, false, erase, collect, nullptr), 1);
    EXPECT_EQ(seen.back(), u"Tilemode Viewport Corners: Not filling up whole screen");
    EXPECT_EQ(kodb::checkViewportFields(state, true, false, erase, collect, nullptr), 0);

    state.lowerLeft.set(0.6, 0.0);
    // The lower left x of 0.6 now lies right of the upper right x of 0.5. With the first flag on,
    // such corners ask for the record to be erased; with it off, below, they are set back to the
    // full screen and erase is cleared.
    EXPECT_EQ(kodb::checkViewportFields(state, true, true, erase, collect, nullptr), 1);
    EXPECT_TRUE(erase);
    state.gridIncrements.set(-1, 2);
    EXPECT_EQ(kodb::checkViewportFields(state, false, true, erase, collect, nullptr), 2);
    EXPECT_FALSE(erase);
    EXPECT_EQ(state.upperRight, KoGePoint2d(1, 1));
    EXPECT_EQ(state.gridIncrements.x, 0.0);
}
