/*
 * Tests where the tick marks of a value set fall. Two tests ask for the list of increment
 * distances directly; the last draws the marks beside a grip into a sink that collects the lines,
 * which needs a host, a database and a current viewport. Increments that would yield endless or
 * invisible marks are covered as well.
 */
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/runtime/host/internal_services.h>

#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

namespace {

using kodb::dynblocks::incrementMarkDistances;

TEST(ValueSetMarks, IncrementMarksStartAtTheFirstStepAboveTheMinimum)
{
    KoDbBlockParamValueSet set;
    set.setIncrement(3);
    set.setMinimum(2);
    set.setMaximum(10);
    // Steps count from 0 at 3, 6, 9 and 12; the limits 2 and 10 leave the middle three out of 0 to
    // 12. A minimum that is itself a step, as 3 is below, gets a mark.
    const std::vector<double> marks = incrementMarkDistances(set, 0, 100);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0], 3);
    EXPECT_EQ(marks[2], 9);
    set.setMinimum(3);
    EXPECT_EQ(incrementMarkDistances(set, 0, 100).front(), 3);

    // Without a maximum they run for the width beyond the first step.
    KoDbBlockParamValueSet open;
    open.setIncrement(2);
    // Steps count from 1 and run for a width of 5, up to 6, which gives 1, 3 and 5.
    const std::vector<double> run = incrementMarkDistances(open, 1, 5);
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[0], 1);
    EXPECT_EQ(run[2], 5);
}

TEST(ValueSetMarks, StepsTooFineToSeeOrLostInTheValuesDrawNothing)
{
    KoDbBlockParamValueSet fine;
    // Walking to 10 in such steps would take about 1e301 marks.
    fine.setIncrement(1e-300);
    fine.setMaximum(10);
    EXPECT_TRUE(incrementMarkDistances(fine, 0, 10).empty());
    KoDbBlockParamValueSet lost;
    lost.setIncrement(1e-3);
    // Doubles near 1e17 lie 16 apart, so adding 0.001 changes nothing and a loop that adds the
    // step would never advance.
    lost.setMinimum(1e17);
    lost.setMaximum(1e17 + 1);
    EXPECT_TRUE(incrementMarkDistances(lost, 1e17, 10).empty());
}

// The marks beside a reference's grip run through the current value, however far it lies from the limits: one
// mark for each step between them.
TEST(ValueSetMarks, GripMarksDoNotWalkFromAFarValue)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    TarnInternalServices services;
    host.setInternalServices(&services);
    KoViewport view;
    view.sheetMaxX = view.sheetMaxY = 100.0;
    KoDbGlobals* globals = getGlobalsOf(&database);
    ASSERT_NE(globals, nullptr);
    globals->SetCurrentViewport(&view);
    ASSERT_NE(kodbGetCurrentViewport(), nullptr);

    KoDbBlockParamValueSet set;
    set.setIncrement(1);
    set.setMinimum(0);
    set.setMaximum(10);
    const KoDbBlockReference reference;
    // At 1e15 doubles still represent whole numbers exactly, so steps of 1 remain distinct.
    for (const double current : {3.0, 1e15, -1e15}) {
        SCOPED_TRACE(current);
        kodb::test::ViewportSink sink;
        drawGripLinearValueSetMarks(&reference, &sink, set, KoGePoint3d::kOrigin, KoGeVector3d::kXAxis,
                                    KoGeVector3d::kYAxis, 1.0, 1.0, current, kodb::dynblocks::GripMarkFrame{}, false);
        // One line for each step from 0 to 10, limits included.
        EXPECT_EQ(sink.lines.polylines.size(), 11u);
    }
    // The viewport, services and database are locals that are destroyed before the host, so the
    // pointers to them are cleared first.
    globals->SetCurrentViewport(nullptr);
    host.setInternalServices(nullptr);
    host.setWorkingDatabase(nullptr);
}

} // namespace
