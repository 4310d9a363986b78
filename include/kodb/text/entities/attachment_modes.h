#pragma once

#include <kodb/platform/export.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text_modes.h>

/// The horizontal and vertical modes of a single-line text that stand where an MText attachment point stands:
/// left, center or right, and top, middle or bottom. Always true.
KODB_API bool kodbiMTextAttachmentPointToTextHVMode(KoDbMText::AttachmentPoint attachment,
                                                    KoDb::TextHorzMode& horizontal, KoDb::TextVertMode& vertical);
/// The attachment point of a pair of modes; the top left one for a text on its baseline or an aligned, middle or
/// fit text, which no attachment point describes.
KODB_API KoDbMText::AttachmentPoint kodbiTextHVModeToMTextAttachmentPoint(KoDb::TextHorzMode horizontal,
                                                                          KoDb::TextVertMode vertical);
