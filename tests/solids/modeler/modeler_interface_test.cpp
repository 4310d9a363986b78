#include <kodb/solids/modeler/modeler_interface.h>

#include "solids/modeler/modeler_interface_check.h"
#include "solids/modeler/modeler_support.h"

#include <algorithm>
#include <vector>

namespace {

using kodb::test::SolidModelerTest;

// The check of the whole table finds the entries that the loader calls itself, and those of the stored form, the
// placement and cutting of bodies and the wrappers; the entries that nothing in the library calls have no name,
// and so they are missing and the check of the whole table says no.
TEST_F(SolidModelerTest, TheCheckOfTheInterfaceFindsTheEntriesThatTheLibraryCalls)
{
    const std::vector<std::int32_t> missing = missingModelerInterfaceEntries();
    const std::int32_t called[] = {
        33, 34,  36,  209, 210, 211, 212, 213, 214, 215, 217, 218,                // the loader's own
        60, 61,  64,  96,  97,  100, 101, 103, 104, 106, 124, 226, 501, 502,      // the stored form
        39, 40,  46,  52,  81,  117, 208,                                         // placing and cutting bodies
        55, 108, 113, 128, 130, 140, 141, 142, 143, 144, 145, 146, 148, 529, 572, // the wrappers
        58, 503, 544, 563, // section fix-up, drawing options, finding sub-entities by index
    };
    for (const std::int32_t number : called)
        EXPECT_EQ(std::count(missing.begin(), missing.end(), number), 0) << number;
    EXPECT_NE(std::count(missing.begin(), missing.end(), 62), 0); // nothing calls it
    EXPECT_FALSE(kodbValidateModelerInterface());
}

} // namespace
