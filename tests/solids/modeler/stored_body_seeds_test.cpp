// The stored-body target's seeds restore as the target restores them, each one body or the empty record: a seed
// that the modeler refuses, for a record of two bodies or a text an older modeler wrote, leaves the target fuzzing
// the refusal only. One such text is kept for the paths of the refusal that it reaches.

#include <kodb/foundation/basics/darray.h>
#include <kodb/solids/modeler/modeler_interface.h>

#include "database/filers/binary/memory_filer.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/stored_bodies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kodb::test::SolidModelerTest;

const KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2007,
                                          KoDb::kZsf2010};

// The first byte picks the version, and whether the target writes the header of a streamed (bit 7) or a chunked
// (bit 6) record before the rest.
void fill(KoDbMemoryZsfFiler& filer, const std::vector<std::uint8_t>& seed)
{
    const std::uint8_t form = seed[0];
    filer.setVersion(kVersions[(form & 0x3F) % std::size(kVersions)], KoDb::kMReleaseCurrent);
    if ((form & 0xC0) != 0) {
        const bool streamed = (form & 0x80) != 0;
        (void)filer.writeBoolean(0);
        (void)filer.writeBoolean(streamed ? 0 : 1);
        (void)filer.writeInt16(streamed ? 2 : 1);
    }
    (void)filer.writeBytes(seed.data() + 1, static_cast<std::uint32_t>(seed.size() - 1));
    (void)filer.seek(0, 0);
}

} // namespace

TEST_F(SolidModelerTest, EveryStoredBodySeedRestoresAsTheTargetRestoresIt)
{
    const std::string refused = "chunked_box";
    std::size_t seeds = 0;
    std::size_t bodies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KODB_STORED_BODY_SEEDS)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("crash_", 0) == 0 || name.rfind("leak_", 0) == 0 || name.rfind("hang_", 0) == 0 ||
            name.rfind("slow_", 0) == 0)
            continue;
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(seed.empty());
        KoDbMemoryZsfFiler filer;
        fill(filer, seed);
        ENTITY* entity = nullptr;
        EXPECT_EQ(kodbAcisRestoreEntityFromZsfFiler(&filer, entity),
                  name == refused ? Tarn::eGeneralModelingFailure : Tarn::eOk);
        if (entity) {
            ++bodies;
            (void)kodb::modelerDeleteEntity(entity);
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 10u);
    // All but the empty record and the refused text are bodies.
    EXPECT_EQ(bodies, seeds - 2);
}
