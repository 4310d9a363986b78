#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/visual_styles/visual_style.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VisualStyleValues, PresetsGiveTheirBitSets)
{
    struct Row
    {
        KoGiVisualStyle::Type type;
        std::uint32_t faceModifiers;
        std::uint32_t edgeModifiers;
        std::uint32_t edgeStyles;
        std::uint32_t display;
    };
    const Row rows[] = {
        {KoGiVisualStyle::kFlat, 2, 8, 4, 13},          {KoGiVisualStyle::kGouraud, 2, 0, 4, 13},
        {KoGiVisualStyle::kFlatWithEdges, 2, 0, 4, 13}, {KoGiVisualStyle::kGouraudWithEdges, 2, 0, 4, 13},
        {KoGiVisualStyle::kHidden, 0, 0, 2, 1},         {KoGiVisualStyle::kConceptual, 0, 8, 2, 1},
        {KoGiVisualStyle::kRealistic, 0, 8, 0, 13},     {KoGiVisualStyle::kThicken, 0, 12, 4, 1},
        {KoGiVisualStyle::kFacePattern, 0, 8, 4, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const KoGiVisualStyle style(row.type);
        EXPECT_EQ(style.faceStyle().faceModifiers(), row.faceModifiers);
        EXPECT_EQ(style.edgeStyle().edgeModifiers(), row.edgeModifiers);
        EXPECT_EQ(style.edgeStyle().edgeStyles(), row.edgeStyles);
        EXPECT_EQ(style.displayStyle().displaySettings(), row.display);
    }
    EXPECT_EQ(KoGiVisualStyle(KoGiVisualStyle::kCustom), KoGiVisualStyle());
    EXPECT_EQ(KoGiVisualStyle(KoGiVisualStyle::kDim).displayStyle().brightness(), -50.0);

    KoGiVisualStyle changed;
    changed.faceStyle().setLightingModel(0);
    changed.configureForType(KoGiVisualStyle::kCustom);
    EXPECT_EQ(changed.faceStyle().lightingModel(), 0u);
}

TEST(VisualStyleValues, SettersSwitchTheirModifiers)
{
    KoGiFaceStyle face;
    EXPECT_EQ(face.faceModifiers(), 0u);
    face.setFaceColorMode(KoGiFaceStyle::kMono);
    face.setMonoColor(KoCmColor(), false);
    EXPECT_EQ(face.faceColorMode(), KoGiFaceStyle::kObjectColor);
    face.setFaceColorMode(2);
    face.setMonoColor(KoCmColor(), false);
    EXPECT_EQ(face.faceColorMode(), 2u);

    KoGiEdgeStyle edge;
    edge.setOverhangAmount(-3, true);
    EXPECT_EQ(edge.overhangAmount(), 6);
    EXPECT_TRUE(edge.isEdgeModifierFlagSet(KoGiEdgeStyle::kOverhang));
    edge.setEdgeModifierFlag(0, true);
    EXPECT_EQ(edge.edgeModifiers(), 0u);
    EXPECT_TRUE(edge.isEdgeModifierFlagSet(0));
    KoGiEdgeStyle other = edge;
    other.setOpacityLevel(0.25, false);
    EXPECT_EQ(other, edge);
    other.setSilhouetteWidth(9);
    EXPECT_NE(other, edge);
}

std::vector<std::u16string> listedStyles(KoDbDatabase& database)
{
    std::vector<std::u16string> names;
    KoDbDictionary* styles = nullptr;
    EXPECT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbDictionaryIterator> entries(styles->newIterator());
    for (; !entries->done(); entries->next())
        names.emplace_back(entries->name());
    EXPECT_EQ(styles->close(), Tarn::eOk);
    return names;
}

TEST(PredefinedVisualStyles, ANewDrawingHoldsTheSixteenOnce)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const std::vector<std::u16string> names = listedStyles(database);
    EXPECT_EQ(names.size(), 16u);
    ASSERT_EQ(kodb::createPredefinedVisualStyles(database), Tarn::eOk);
    EXPECT_EQ(listedStyles(database), names);

    KoDbDictionary* styles = nullptr;
    ASSERT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId hiddenId;
    ASSERT_EQ(styles->getAt(u"3D Hidden", hiddenId), Tarn::eOk);
    EXPECT_EQ(styles->close(), Tarn::eOk);
    KoDbObjectPointer<KoDbVisualStyle> hidden(hiddenId, KoDb::kForWrite);
    ASSERT_EQ(hidden.status(), Tarn::eOk);
    EXPECT_EQ(hidden->type(), KoGiVisualStyle::kHidden);
    EXPECT_FALSE(hidden->isInternalUseOnly());
    EXPECT_EQ(std::u16string(hidden->description()), u"3D Hidden");
    EXPECT_EQ(hidden->erase(), Tarn::eVSIsPredefined);
    EXPECT_FALSE(kodb::isAnonymousVisualStyle(hiddenId));
}

} // namespace
