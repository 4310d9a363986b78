// A program that links the library's objects into itself destroys its static objects before the library ends,
// which it does at exit as the program's own finishing step: what the library's end still uses must outlive them.

#include <kodb/database/core/database.h>
#include <kodb/runtime/host/host_services.h>

#include "parametric/dynblocks/references/representations/representation_index.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class Host : public KoDbHostApplicationServices
{
public:
    Host() { (void)kodbSetHostApplicationServices(this); }
    ~Host() override { (void)kodbSetHostApplicationServices(nullptr); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// Thread rule: the test's own thread alone; a drawing left open until the program ends.
KoDbDatabase* gLeftOpen = nullptr;

TEST(StaticLink, TheLibraryEndsCleanlyWithADrawingStillOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Host host;
            gLeftOpen = new KoDbDatabase;
            // The drawing's representation blocks are indexed, and their listeners attached to it.
            std::vector<KoDbObjectId> blocks;
            if (kodb::dynblocks::candidateRepresentations(gLeftOpen->currentSpaceId(), blocks) != Tarn::eOk)
                std::exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
