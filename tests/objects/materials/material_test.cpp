#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

TEST(MaterialValues, CopiesFollowTheirRules)
{
    KoGiMaterialMap plain;
    EXPECT_EQ(plain, KoGiMaterialMap::kNull);
    const KoGiMaterialMap copy = plain;
    EXPECT_EQ(copy.source(), KoGiMaterialMap::kNoTexture);
    EXPECT_NE(copy, KoGiMaterialMap::kNull);

    KoGiWoodTexture wood;
    KoGiMaterialMap woody;
    woody.setTexture(&wood);
    EXPECT_EQ(woody.source(), KoGiMaterialMap::kProcedural);
    wood.setGrainThickness(3.0);
    EXPECT_EQ(KoGiWoodTexture::cast(woody.texture())->grainThickness(), 7.0);
    EXPECT_TRUE(woody.sourceFileName().isEmpty());
    woody.setSource(KoGiMaterialMap::kFile);
    EXPECT_EQ(woody.texture(), nullptr);

    KoGiImageFileTexture upper;
    upper.setSourceFileName(u"BRICK.PNG");
    KoGiImageFileTexture lower;
    lower.setSourceFileName(u"brick.png");
    EXPECT_TRUE(static_cast<const KoGiMaterialTexture&>(upper) == lower);
    KoGiMarbleTexture marble;
    EXPECT_FALSE(static_cast<const KoGiMaterialTexture&>(wood) == marble);
    EXPECT_EQ(wood.copyFrom(&marble), Tarn::eInvalidInput);

    KoGiMaterialColor a;
    a.setFactor(0.5);
    KoGiMaterialColor b;
    b.setFactor(0.5 + 1e-6);
    EXPECT_NE(a, b);
    b.setFactor(0.5 + 5e-7);
    EXPECT_EQ(a, b);
}

TEST(Materials, SettersGuardTheirRanges)
{
    kodb::test::TestHost host;
    KoDbMaterial material;
    EXPECT_EQ(material.channelFlags(), KoDbMaterial::kUseAll);
    EXPECT_EQ(material.shininess(), 0.5);
    EXPECT_EQ(material.setChannelFlags(128), Tarn::eInvalidInput);
    EXPECT_EQ(material.setChannelFlags(64), Tarn::eOk);
    EXPECT_EQ(material.setTranslucence(1.0), Tarn::eOk);
    EXPECT_EQ(material.setTranslucence(1.0000001), Tarn::eInvalidInput);
    EXPECT_EQ(material.translucence(), 1.0);
    EXPECT_EQ(material.setIlluminationModel(2), Tarn::eInvalidInput);
    KoGiMaterialColor color;
    KoGiMaterialMap map;
    double index = 0.0;
    material.refraction(index, map);
    EXPECT_EQ(map.source(), KoGiMaterialMap::kNoTexture);
    EXPECT_EQ(material.globalIllumination(), 3u);
    EXPECT_EQ(material.colorBleedScale(), 100.0);
}

TEST(StandardMaterials, ANewDrawingHoldsThemWithScaledMappers)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId byLayer = database.byLayerMaterial();
    ASSERT_FALSE(byLayer.isNull());
    EXPECT_EQ(database.cmaterial(), byLayer);
    EXPECT_FALSE(database.byBlockMaterial().isNull());
    const KoDbObjectId global = database.globalMaterial();
    EXPECT_EQ(kodb::createStandardMaterial(database, u"Global"), global);

    KoDbObjectPointer<KoDbMaterial> material(global, KoDb::kForWrite);
    ASSERT_EQ(material.status(), Tarn::eOk);
    KoGiMaterialColor color;
    KoGiMaterialMap map;
    double gloss = 0.0;
    material->specular(color, map, gloss);
    EXPECT_DOUBLE_EQ(map.mapper().transform().entry[0][0], 1.0 / 48.0);
    EXPECT_EQ(material->setName(u"Other"), Tarn::eInvalidKey);
    EXPECT_EQ(material->erase(), Tarn::eCannotBeErasedByCaller);
    EXPECT_EQ(material->name(), u"Global");
}

} // namespace
