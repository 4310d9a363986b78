#include <kodb/text/entities/attachment_modes.h>

#include <gtest/gtest.h>

TEST(AttachmentModes, EachPointHasItsModesAndBack)
{
    struct Case
    {
        KoDbMText::AttachmentPoint point;
        KoDb::TextHorzMode horizontal;
        KoDb::TextVertMode vertical;
    } cases[] = {
        {KoDbMText::kTopLeft, KoDb::kTextLeft, KoDb::kTextTop},
        {KoDbMText::kTopRight, KoDb::kTextRight, KoDb::kTextTop},
        {KoDbMText::kMiddleCenter, KoDb::kTextCenter, KoDb::kTextVertMid},
        {KoDbMText::kBottomLeft, KoDb::kTextLeft, KoDb::kTextBottom},
        {KoDbMText::kBottomRight, KoDb::kTextRight, KoDb::kTextBottom},
    };
    for (const Case& test : cases) {
        KoDb::TextHorzMode horizontal = KoDb::kTextFit;
        KoDb::TextVertMode vertical = KoDb::kTextBase;
        EXPECT_TRUE(kodbiMTextAttachmentPointToTextHVMode(test.point, horizontal, vertical));
        EXPECT_EQ(horizontal, test.horizontal) << test.point;
        EXPECT_EQ(vertical, test.vertical) << test.point;
        EXPECT_EQ(kodbiTextHVModeToMTextAttachmentPoint(test.horizontal, test.vertical), test.point);
    }
}

TEST(AttachmentModes, ModesThatNoPointDescribesGiveTheTopLeft)
{
    EXPECT_EQ(kodbiTextHVModeToMTextAttachmentPoint(KoDb::kTextCenter, KoDb::kTextBase), KoDbMText::kTopLeft);
    for (KoDb::TextHorzMode horizontal : {KoDb::kTextAlign, KoDb::kTextMid, KoDb::kTextFit})
        EXPECT_EQ(kodbiTextHVModeToMTextAttachmentPoint(horizontal, KoDb::kTextTop), KoDbMText::kTopLeft);
}
