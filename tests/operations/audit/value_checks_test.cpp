/*
 * Runs one table of vectors through auditUnitVector and compares the return value, the vector left
 * behind, the reports and the error and fix counts with what each row expects.
 */
#include <kodb/database/audit/audit_checks.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/operations/audit/audit_info.h>

#include "support/report_host.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

// A direction that must be of unit length: a length within 1e-6 of 1 passes, any other is reported and, when the
// audit fixes, normalised or, for no length or no number, set to +Z.
TEST(ValueChecks, AUnitVectorIsCheckedAndMended)
{
    struct Case
    {
        const char* what;
        KoGeVector3d given;
        bool fix;
        bool bad;
        KoGeVector3d left;
        // Fragments to look for, one per report and in the order the reports are made; an empty
        // list means the check must stay silent.
        std::vector<std::u16string> said;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"within the tolerance", {0, 0, 0.9999995}, true, false, {0, 0, 0.9999995}, {}},
        {"too long", {0, 0, 2}, true, true, {0, 0, 1}, {u"length 2", u"Normalized."}},
        {"too long, not fixed", {0, 0, 2}, false, true, {0, 0, 2}, {u"length 2"}},
        {"no length", {0, 0, 0}, true, true, {0, 0, 1}, {u"length 0", u"Set to (0,0,1)."}},
        {"no number", {nan, 0, 1}, true, true, {0, 0, 1}, {u"not a valid number", u"Set to (0,0,1)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host and a new info for each row, so reports and counts start from nothing.
        kodb::test::ReportHost host;
        KoDbAuditInfo info;
        info.setFixErrors(c.fix);
        KoGeVector3d vector = c.given;
        EXPECT_EQ(auditUnitVector(&info, vector, nullptr), c.bad);
        EXPECT_EQ(vector.x, c.left.x);
        EXPECT_EQ(vector.y, c.left.y);
        EXPECT_EQ(vector.z, c.left.z);
        // Stops here on a mismatch, since the loop below indexes reports by the position in said.
        ASSERT_EQ(host.reports.size(), c.said.size());
        for (std::size_t i = 0; i < c.said.size(); ++i)
            EXPECT_NE(host.reports[i].find(c.said[i]), std::u16string::npos) << kodb::test::narrow(host.reports[i]);
        // A vector left unfixed still counts as an error: length 2 without fixing gives one error
        // and no fix.
        EXPECT_EQ(info.numErrors(), c.bad ? 1 : 0);
        EXPECT_EQ(info.numFixes(), c.bad && c.fix ? 1 : 0);
    }
}
