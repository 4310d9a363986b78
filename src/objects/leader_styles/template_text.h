#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>

#include <cstdint>

class KoDbDatabase;
class KoDbMText;

namespace kodb {

/// What a multileader style prescribes for its template text.
struct MLeaderTemplateText
{
    const char16_t* contents = nullptr;
    double height = 0.0;
    KoDbObjectId textStyle;
    KoCmColor color;
    /// An MText attachment point.
    std::int32_t attachment = 1;
    double width = 0.0;
    /// Whose current values the text starts from; none when null.
    KoDbDatabase* database = nullptr;
};

/// Defined with the text entities: a new MText made as prescribed (the colour given to its sub-entities too);
/// null when memory runs out.
KoDbMText* makeTemplateMText(const MLeaderTemplateText& text);
/// Defined with the text entities: the contents and the width of an MText.
KoString templateMTextContents(const KoDbMText& mtext);
double templateMTextWidth(const KoDbMText& mtext);

} // namespace kodb
