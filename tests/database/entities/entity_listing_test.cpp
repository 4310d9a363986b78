/*
 * Checks the text an entity prints about itself: properties that match the by-layer defaults stay
 * out of it, and changed ones show up. One bare shape is listed twice, first plain and then with
 * four properties changed.
 */
#include <kodb/database/entities/entity.h>

#include "database/entities/entity_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Shape : public KoDbEntity
{};

std::u16string listing(const KoDbEntity& entity, kodb::test::TestHost& host)
{
    // The output gathers across calls, so it is emptied first; otherwise the second listing would
    // still hold the text of the first.
    host.clearOutput();
    entity.list();
    return host.output();
}

TEST(EntityListing, ShowsOnlyWhatDiffersFromByLayer)
{
    kodb::test::TestHost host;
    Shape shape;
    // Index 256 stands for by layer, so no Color line may appear; index 30 below prints one.
    ASSERT_EQ(shape.setColorIndex(256), Tarn::eOk);
    static_cast<KoDbImpEntity*>(shape.imp())
        ->storeMode(KoDbImpEntity::kLinetypeModeShift, KoDbImpEntity::kModeByLayer, KoDbImpEntity::kSlotLinetype);
    const std::u16string plain = listing(shape, host);
    EXPECT_NE(plain.find(u"KoDbEntity"), std::u16string::npos) << std::string(plain.begin(), plain.end());
    EXPECT_EQ(plain.find(u"Color"), std::u16string::npos);
    EXPECT_EQ(plain.find(u"Lineweight"), std::u16string::npos);
    EXPECT_EQ(plain.find(u"scale"), std::u16string::npos);

    ASSERT_EQ(shape.setColorIndex(30), Tarn::eOk);
    ASSERT_EQ(shape.setLinetypeScale(2.0), Tarn::eOk);
    ASSERT_EQ(shape.setLineWeight(KoDb::kLnWt025), Tarn::eOk);
    // Casting is turned off and receiving is left alone, which the listing words as receiving
    // only.
    shape.setCastShadows(false);
    const std::u16string full = listing(shape, host);
    EXPECT_NE(full.find(u"Color: 30\n"), std::u16string::npos) << std::string(full.begin(), full.end());
    EXPECT_NE(full.find(u"0.25 mm"), std::u16string::npos);
    EXPECT_NE(full.find(u"Linetype scale: 2"), std::u16string::npos);
    EXPECT_NE(full.find(u"Receives shadows only"), std::u16string::npos);
}

} // namespace
