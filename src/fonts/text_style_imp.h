#pragma once

#include <kodb/fonts/text_style.h>

#include <cstdint>
#include <string>

/// The fields of a graphics text style.
class KoGiImpTextStyle
{
public:
    KoGiImpTextStyle();

    double textSize;
    double xScale = 1.0;
    double obliquingAngle = 0.0;
    double trackingPercent = 1.0;
    bool backward = false;
    bool upsideDown = false;
    bool vertical = false;
    bool underlined = false;
    bool overlined = false;
    std::u16string fileName;
    bool hasFileName = false;
    std::u16string bigFontFileName;
    bool hasBigFontFileName = false;
    std::u16string styleName;
    bool hasStyleName = false;
    std::u16string typeface;
    bool hasTypeface = false;
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = 1;
    std::int32_t pitchAndFamily = 0;
    bool preloaded = false;
    /// The counter that tracking other than 1 advances while a string is measured.
    mutable std::int32_t trackingCounter = 0;
};

namespace kodb {

/// Whether a name passes the symbol-name validation of record names. Defined by the symbol tables.
bool isValidSymbolName(const char16_t* name);

} // namespace kodb
