#include <kodb/text/entities/attachment_modes.h>

// Attachment points count from the top left, row by row; vertical modes count from the baseline upwards.

bool kodbiMTextAttachmentPointToTextHVMode(KoDbMText::AttachmentPoint attachment, KoDb::TextHorzMode& horizontal,
                                           KoDb::TextVertMode& vertical)
{
    // A value that names no point reads as the top left one.
    const std::int32_t point = static_cast<std::int32_t>(attachment);
    const std::int32_t at = point >= 1 && point <= 9 ? point - 1 : 0;
    horizontal = static_cast<KoDb::TextHorzMode>(at % 3);
    vertical = static_cast<KoDb::TextVertMode>(3 - at / 3);
    return true;
}

KoDbMText::AttachmentPoint kodbiTextHVModeToMTextAttachmentPoint(KoDb::TextHorzMode horizontal,
                                                                 KoDb::TextVertMode vertical)
{
    if (vertical == KoDb::kTextBase || horizontal == KoDb::kTextAlign || horizontal == KoDb::kTextMid ||
        horizontal == KoDb::kTextFit)
        return KoDbMText::kTopLeft;
    return static_cast<KoDbMText::AttachmentPoint>(horizontal - 3 * vertical + 10);
}
