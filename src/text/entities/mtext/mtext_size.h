#pragma once

#include <kodb/database/ids/object_id.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class KoDbDatabase;
class KoDbMText;
class KoDbTextStyleTableRecord;

namespace kodb {

class MTextCurrentData;

/// Everything the measured size of a plain MText depends on: its contents, height, line spacing, flow direction
/// and plane, the drawing and the text style that it is laid out with (every value of the style that the layout
/// reads), the host's kind and the state of the fonts. Two MText of equal keys measure the same.
struct MTextSizeKey
{
    std::u16string contents;
    KoDbDatabase* database = nullptr;
    std::int32_t productCode = 0;
    double textHeight = 0.0;
    double lineSpacingFactor = 0.0;
    std::int32_t lineSpacingStyle = 0;
    std::int32_t flowDirection = 0;
    double normal[3] = {0.0, 0.0, 0.0};
    KoDbObjectId textStyle;
    std::u16string styleName;
    std::u16string typeface;
    std::int32_t bold = 0;
    std::int32_t italic = 0;
    std::int32_t charset = 0;
    std::int32_t pitchAndFamily = 0;
    std::u16string fileName;
    std::u16string bigFontFileName;
    double styleTextSize = 0.0;
    double widthFactor = 0.0;
    double obliqueAngle = 0.0;
    bool vertical = false;
    bool annotativeStyle = false;
    std::uint64_t fontState = 0;
    /// The text style's change stamp when its values above were taken or last found equal, 0 for none.
    std::uint64_t styleStamp = 0;
};

/// The key of the MText's size at its current scale. None when the size depends on more than the key holds (a
/// defined width or height, columns, a text without a style record of its own) or there is no data to measure.
/// A caller that holds the text style open already may give it, so that it is not opened again.
std::optional<MTextSizeKey> mtextSizeKey(const KoDbMText& mtext, const KoDbTextStyleTableRecord* openStyle = nullptr);

/// When the MText has a key now and it equals `key` (the same answer as comparing `mtextSizeKey` with it, found
/// without making a key, and so without copying the contents and the style's names), gives its current data the
/// size measured for that key, as its own layout would have stored it, and answers true; the MText still lays itself
/// out when it is drawn or asked for more than its size. Otherwise false, the MText left as it was. The style's values
/// are not compared while it gives the stamp the key holds; a comparison that finds them equal gives the key the
/// style's stamp now.
bool adoptMTextSizeIfSame(KoDbMText& mtext, MTextSizeKey& key, double width, double height,
                          const KoDbTextStyleTableRecord* openStyle = nullptr);
/// The same, with the MText's current scale data handed on.
bool adoptMTextSizeIfSame(KoDbMText& mtext, MTextCurrentData& current, MTextSizeKey& key, double width, double height,
                          const KoDbTextStyleTableRecord* openStyle = nullptr);

/// Asks the processor for the key's own lines and for the texts it keeps outside itself, only reading, so that a
/// comparison with it soon after (adoptMTextSizeIfSame) does not wait for them one after the other. Answers the lines
/// asked for.
std::size_t prefetchSizeKey(const MTextSizeKey& key);

} // namespace kodb
