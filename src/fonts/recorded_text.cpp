// Text that recorded graphics keep with its style: the style's values going into a record, and a style made of
// them again when the record is played.

#include <kodb/fonts/text_style.h>
#include <kodb/graphics/interface/geometry.h>

#include "fonts/font_catalogue.h"
#include "foundation/strings/ascii_case.h"
#include "graphics/recording/recording_hooks.h"

#include <memory>

namespace kodb {

// The result owns copies of all its text, so it can outlive the style. The file names are copied
// whether or not the style has a typeface, and drawRecordedText relies on them when it sets no
// outline font.
RecordedTextStyle recordedTextStyle(const KoGiTextStyle& style)
{
    RecordedTextStyle values;
    values.textSize = style.textSize();
    values.xScale = style.xScale();
    values.obliquingAngle = style.obliquingAngle();
    values.trackingPercent = style.trackingPercent();
    values.backward = style.isBackward();
    values.upsideDown = style.isUpsideDown();
    values.vertical = style.isVertical();
    values.underlined = style.isUnderlined();
    values.overlined = style.isOverlined();
    // Starts as null because the delete[] below runs on every path, including when font() reports
    // an error and leaves the pointer alone.
    char16_t* typeface = nullptr;
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    // An empty typeface counts as no typeface: the font values then keep the defaults of
    // RecordedTextStyle, and playback goes by the file names instead.
    if (style.font(typeface, bold, italic, charSet, pitchAndFamily) == Tarn::eOk && typeface && *typeface) {
        values.typeface = typeface;
        values.bold = bold;
        values.italic = italic;
        values.charSet = charSet;
        values.pitchAndFamily = pitchAndFamily;
    }
    delete[] typeface;
    // A null pointer must not reach the string assignment, so a missing name is stored as empty
    // text.
    values.fileName = style.fileName() ? style.fileName() : u"";
    values.bigFontFileName = style.bigFontFileName() ? style.bigFontFileName() : u"";
    return values;
}

namespace {

bool endsInTtf(const std::u16string& name)
{
    // A name that is nothing but the extension is refused, so cutting four characters off later
    // always leaves a face name. "a.TTF" has five characters and passes, since the comparison
    // ignores ASCII case.
    if (name.size() <= 4)
        return false;
    return kodb::asciiLowercase(name.substr(name.size() - 4)) == u".ttf";
}

// A code-page record names an outline font by its file, or by its face with ".ttf" behind it.
bool setOutlineFontOfFile(KoGiTextStyle& style, const std::u16string& file)
{
    if (!endsInTtf(file))
        return false;
    std::u16string face;
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    CFontInfoImp& fonts = koFontInfo().imp();
    // A file known to the catalogue settles the matter: if setFont then fails, the face name is
    // not tried.
    if (fonts.FileToFontName(file, face, bold, italic, charSet, pitchAndFamily))
        return style.setFont(face.c_str(), bold, italic, charSet, pitchAndFamily) == Tarn::eOk;
    // "Arial.ttf" has nine characters, so the first five, "Arial", are looked up as a face.
    const std::u16string name = file.substr(0, file.size() - 4);
    CFontInfoItem* item = nullptr;
    if (!fonts.FontInfoFromTypeFaceName(name, &item) || !item)
        return false;
    // Weight and slant come from the catalogue item, as the record's file name carries neither. A
    // weight of 400 is not bold, 700 is.
    return style.setFont(name.c_str(), item->fontWeight() > 400, item->italic() != 0, item->charSet(),
                         item->pitchAndFamily()) == Tarn::eOk;
}

} // namespace

bool drawRecordedText(KoGiWorldGeometry& geometry, const KoGePoint3d& position, const KoGeVector3d& normal,
                      const KoGeVector3d& direction, const char16_t* text, std::int32_t length, bool raw,
                      const RecordedTextStyle& values, bool fromCodePage)
{
    KoGiTextStyle style;
    style.setTextSize(values.textSize);
    style.setXScale(values.xScale);
    style.setObliquingAngle(values.obliquingAngle);
    style.setTrackingPercent(values.trackingPercent);
    style.setBackward(values.backward);
    style.setUpsideDown(values.upsideDown);
    style.setVertical(values.vertical);
    style.setUnderlined(values.underlined);
    style.setOverlined(values.overlined);
    // Stays false when no outline font could be set, which sends the style to its font files
    // below. A code-page record is judged by its file name alone, even if the record also holds a
    // typeface.
    bool outline = false;
    if (fromCodePage)
        outline = setOutlineFontOfFile(style, values.fileName);
    else if (!values.typeface.empty())
        outline = style.setFont(values.typeface.c_str(), values.bold, values.italic, values.charSet,
                                values.pitchAndFamily) == Tarn::eOk;
    if (!outline) {
        style.setFileName(values.fileName.c_str());
        style.setBigFontFileName(values.bigFontFileName.c_str());
    }
    return geometry.text(position, normal, direction, text, length, raw, style);
}

} // namespace kodb
