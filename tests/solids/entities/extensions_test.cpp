#include <kodb/blocks/records/block_table.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>

#include "solid_support.h"

#include <memory>

namespace {

using namespace kodb::test;

class SolidExtensions : public SolidTest
{};

template <class Protocol>
Protocol* extensionOf(const KoRxObject& object)
{
    return Protocol::cast(object.queryX(Protocol::desc()));
}

// The interference of two solids is the solid of their common volume; solids apart give none, and an entity that
// is no solid is refused.
TEST_F(SolidExtensions, InterferenceMakesTheCommonSolid)
{
    KoDb3dSolid first;
    ASSERT_EQ(first.createBox(2, 2, 2), Tarn::eOk);
    KoDb3dSolid second;
    ASSERT_EQ(second.createSphere(1), Tarn::eOk);
    ASSERT_EQ(second.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    auto* interference = extensionOf<KoDbInterferencePE>(first);
    ASSERT_NE(interference, nullptr);
    KoArray<KoDbEntity*> results;
    ASSERT_EQ(interference->makeInterferenceObjects(results, &first, &second, 0), Tarn::eOk);
    ASSERT_EQ(results.length(), 1);
    EXPECT_GT(volumeOf(*KoDb3dSolid::cast(results[0])), 0.0);
    delete results[0];
    results.setLogicalLength(0);

    ASSERT_EQ(second.transformBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);
    EXPECT_EQ(interference->makeInterferenceObjects(results, &first, &second, 0), Tarn::eOk);
    EXPECT_EQ(results.length(), 0);
    KoDbRegion region;
    EXPECT_EQ(interference->makeInterferenceObjects(results, &first, &region, 0), Tarn::eNotImplementedYet);
    EXPECT_EQ(interference->makeInterferenceObjects(results, nullptr, &second, 0), Tarn::eInvalidInput);
    // A solid without a body shares nothing.
    KoDb3dSolid empty;
    EXPECT_EQ(interference->makeInterferenceObjects(results, &first, &empty, 0), Tarn::eOk);
}

// A solid's system stands at its centroid; a face's at the centre of its box.
TEST_F(SolidExtensions, TheCoordinateSystemOfASolidAndOfItsFaces)
{
    KoDb3dSolid solid;
    ASSERT_EQ(solid.createBox(2, 4, 6), Tarn::eOk);
    ASSERT_EQ(solid.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 3))), Tarn::eOk);
    auto* ecs = extensionOf<KoDbEcsPE>(solid);
    ASSERT_NE(ecs, nullptr);
    KoGePoint3d origin;
    KoGeMatrix3d system;
    ASSERT_EQ(ecs->getEntityEcs(&solid, origin, system), Tarn::eOk);
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d(1, 2, 3)));
    const KoDbSubentId face = subentsOf(solid, KoDb::kSubentFace).front();
    ASSERT_EQ(ecs->getSubentEcs(&solid, KoDbFullSubentPath(KoDbObjectId::kNull, face), origin, system), Tarn::eOk);
    EXPECT_NEAR(origin.distanceTo(KoGePoint3d(1, 2, 3)), 1.0, 3.0);
    KoDbLine line;
    EXPECT_EQ(ecs->getEntityEcs(&line, origin, system), Tarn::eInvalidInput);
}

// A sample solid joins model space for each primitive's identifier; an unknown identifier, or one in lower case,
// adds nothing, and so does a primitive that solids cannot build.
TEST_F(SolidExtensions, SampleSolidsOfThePropertyDisplay)
{
    KoDbDatabase drawing;
    KoDb3dSolid probe;
    auto* customization = extensionOf<KoDbPropertyFilterCustomizationPE>(probe);
    ASSERT_NE(customization, nullptr);
    EXPECT_FALSE(customization->filteringSwitchedOff());
    KoDbObjectId model;
    {
        KoDbBlockTable* blocks = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(blocks, KoDb::kForRead), Tarn::eOk);
        model = blocks->modelSpaceId();
        ASSERT_EQ(blocks->close(), Tarn::eOk);
    }
    const char16_t* made[] = {u"{85F990A3-B999-4B54-B51C-12285EF699A9}", u"{1916D077-D7E8-442D-B801-20A09BE68B76}",
                              u"{B2703319-69D4-4DC9-BEF4-0F53439C440D}", u"{1B25232D-9DD7-46DA-8666-3AF0FB82F44B}"};
    for (const char16_t* id : made) {
        KoDbObjectId sample;
        ASSERT_TRUE(customization->makeSampleObject(&drawing, nullptr, sample, id));
        EXPECT_GT(volumeAt(sample), 0.0);
    }
    const int count = entityCount(model);
    KoDbObjectId none;
    EXPECT_FALSE(customization->makeSampleObject(&drawing, nullptr, none, u"{85f990a3-b999-4b54-b51c-12285ef699a9}"));
    EXPECT_FALSE(customization->makeSampleObject(&drawing, nullptr, none, u"{AFF3D134-574E-4F11-96F2-3204F340B5EA}"));
    EXPECT_FALSE(customization->makeSampleObject(nullptr, nullptr, none, u"{85F990A3-B999-4B54-B51C-12285EF699A9}"));
    EXPECT_EQ(entityCount(model), count);
}

} // namespace
