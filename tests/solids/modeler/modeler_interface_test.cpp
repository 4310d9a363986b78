#include <kodb/solids/modeler/modeler_interface.h>

#include "solids/modeler/modeler_support.h"

namespace {

using kodb::test::SolidModelerTest;

// The module offers a part of the interface only (the entries that the library's callers reach), so the check of
// the whole table says no.
TEST_F(SolidModelerTest, TheModuleDoesNotOfferTheWholeInterface)
{
    EXPECT_NE(kodb::modelerEntry(244, "modelerGetDeleteBulletins"), nullptr);
    EXPECT_FALSE(kodbValidateModelerInterface());
}

} // namespace
