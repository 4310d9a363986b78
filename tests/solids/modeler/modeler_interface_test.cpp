#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/files/system_error.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/modules/demand_loader.h>
#include <kodb/solids/modeler/modeler_interface.h>

#include "solids/modeler/modeler_interface_check.h"
#include "solids/modeler/modeler_support.h"

#include <algorithm>
#include <vector>

namespace {

using kodb::platform::SystemError;
using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

// The check of the whole table finds the entries that the loader calls itself, and those of the stored form, the
// placement and cutting of bodies and the wrappers; the entries that nothing in the library calls are not in the
// module, and so the check of the whole table says no, without any entry found one way and not the other.
TEST_F(SolidModelerTest, TheCheckOfTheInterfaceFindsTheEntriesThatTheLibraryCalls)
{
    const std::vector<std::int32_t> missing = missingModelerInterfaceEntries(kodb::modelerLoader());
    const std::int32_t called[] = {
        33,  34,  36,  209, 210, 211, 212, 213, 214, 215, 217, 218,                // the loader's own
        60,  61,  64,  96,  97,  100, 101, 103, 104, 106, 124, 226, 501, 502,      // the stored form
        39,  40,  46,  52,  81,  117, 208,                                         // placing and cutting bodies
        55,  108, 113, 128, 130, 140, 141, 142, 143, 144, 145, 146, 148, 529, 572, // the wrappers
        137, 139, 58,  503, 544, 563, // graphs and matrices, section fix-up, drawing options, sub-entities by index
    };
    for (const std::int32_t number : called)
        EXPECT_EQ(std::count(missing.begin(), missing.end(), number), 0) << number;
    EXPECT_NE(std::count(missing.begin(), missing.end(), 62), 0); // nothing calls it
    for (const bool mode : {false, true}) {
        kodb::platform::setLastSystemError(SystemError::success);
        (void)kodb::modelerLoader().setCheckMode(mode);
        EXPECT_FALSE(kodbValidateModelerInterface());
        EXPECT_EQ(kodb::modelerLoader().checkMode(), mode);
        EXPECT_EQ(kodb::platform::lastSystemError(), SystemError::success);
    }
    (void)kodb::modelerLoader().setCheckMode(false);
}

// The module exports each entry a second time under its name in the table, at the same address.
TEST_F(SolidModelerTest, TheModelerOffersItsEntriesUnderTheirNamesToo)
{
    kodb::platform::Module module;
    ASSERT_EQ(module.load(u"modlr17"), SystemError::success);
    for (const auto& [own, named] :
         {std::pair{"modelerMakeBox", "Func_011"}, std::pair{"modelerDeleteEntity", "Func_003"},
          std::pair{"modelerInitialize", "Func_007"}}) {
        SCOPED_TRACE(own);
        ASSERT_NE(module.entry(own), nullptr);
        EXPECT_EQ(module.entry(named), module.entry(own));
    }
    EXPECT_EQ(module.entry("Func_033"), nullptr); // entry 62, which the module does not offer
}

// A module that offers every entry validates; one that lacks an entry does not, and one that offers an entry by its
// name but not by number, or by a name that leads elsewhere than its number, does not either, and says why in the
// thread's last error. Each leaves the loader's check
// mode as it found it.
TEST(ModelerInterface, AModuleValidatesWhenItOffersEveryEntryByNumber)
{
    struct Case
    {
        const char16_t* module;
        std::vector<std::int32_t> missing;
        SystemError error;
        bool missingByNumber;
    };
    const Case cases[] = {
        {u"kodbtest_interface_whole.so", {}, SystemError::success, false},
        {u"kodbtest_interface_lacking.so", {40}, SystemError::success, true},
        {u"kodbtest_interface_named.so", {40}, SystemError::procedureNotFound, true},
        {u"kodbtest_interface_crossed.so", {40}, SystemError::procedureNotFound, false},
    };
    for (const Case& c : cases) {
        for (const bool mode : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::string(c.module, c.module + 20) << (mode ? " checking" : ""));
            DllDemandLoader loader(c.module, 580);
            (void)loader.setCheckMode(mode);
            // A second check of the same loader finds what the first found.
            for (int round = 0; round < 2; ++round) {
                kodb::platform::setLastSystemError(SystemError::success);
                EXPECT_EQ(missingModelerInterfaceEntries(loader), c.missing) << "round " << round;
                EXPECT_EQ(kodb::platform::lastSystemError(), c.error) << "round " << round;
                EXPECT_EQ(loader.checkMode(), mode);
            }
            // What the check found by name alone is not found by number afterwards.
            if (c.missingByNumber) {
                for (const std::int32_t number : c.missing) {
                    EXPECT_EQ(loader.getEntry(number, "modelerMakeBox"), nullptr) << number;
                }
            }
        }
    }
    // Out of the check mode a lookup is not checked: the entry missing by number is missing, and nothing is said.
    DllDemandLoader loader(u"kodbtest_interface_named.so", 580);
    kodb::platform::setLastSystemError(SystemError::success);
    EXPECT_EQ(loader.getCheckedEntry(40, "modelerMakeBox", "Func_011"), nullptr);
    EXPECT_NE(loader.getCheckedEntry(41, "modelerResabsEntry", "Func_012"), nullptr);
    EXPECT_EQ(kodb::platform::lastSystemError(), SystemError::success);
}

// The first wire of a body's graph: a box's first face is bounded by four edges, a wire of three segments has three;
// a body of nothing and no body have none.
TEST_F(SolidModelerTest, TheFirstWireOfABodysGraphCountsItsEdges)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    EXPECT_EQ(kodb::modelerGetFirstWireEdgeGraphLength(BodyGraphRep{box.get()}), 4);
    const KoGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}};
    const double bulges[4] = {};
    OwnedBody wire;
    ASSERT_EQ(kodb::modelerMakeWire(4, points, bulges, wire.out()), Tarn::eOk);
    EXPECT_EQ(kodb::modelerGetFirstWireEdgeGraphLength(BodyGraphRep{wire.get()}), 3);
    EXPECT_EQ(kodb::modelerGetFirstWireEdgeGraphLength(BodyGraphRep{}), 0);
}

// Three rows of an affine matrix move a body as the matrix does; a missing row leaves it.
TEST_F(SolidModelerTest, ABodyMovesByTheRowsOfAMatrix)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box.out()), Tarn::eOk);
    const double first[] = {0, -1, 0, 10};
    const double second[] = {1, 0, 0, 0};
    const double third[] = {0, 0, 1, 5};
    kodb::modelerApplyMatrix(box.get(), first, second, nullptr);
    KoGePoint3d corners[2];
    kodb::modelerGetBoundingBox(box.get(), nullptr, nullptr, nullptr, corners);
    EXPECT_NEAR(corners[0].x, -1, 1e-6);
    kodb::modelerApplyMatrix(box.get(), first, second, third);
    kodb::modelerGetBoundingBox(box.get(), nullptr, nullptr, nullptr, corners);
    EXPECT_NEAR(corners[0].x, 9, 1e-6);
    EXPECT_NEAR(corners[1].x, 11, 1e-6);
    EXPECT_NEAR(corners[0].z, 4, 1e-6);
    EXPECT_NEAR(corners[1].z, 6, 1e-6);
}

} // namespace
