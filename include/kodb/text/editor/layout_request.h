#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/text/entities/text_modes.h>

#include <cstdint>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbHostApplicationProgressMeter;

namespace kodb::text {

/// Which point of the text block the location names. The values are those that drawings store.
enum class Attachment : std::int32_t {
    kTopLeft = 1,
    kTopCenter = 2,
    kTopRight = 3,
    kMiddleLeft = 4,
    kMiddleCenter = 5,
    kMiddleRight = 6,
    kBottomLeft = 7,
    kBottomCenter = 8,
    kBottomRight = 9,
};

/// The direction in which an MText flows, as drawings store it. Left to right lays the text out in lines across;
/// by style follows the text style's vertical setting; every other direction lays it out vertically: characters
/// one under the other, lines from left to right.
enum class FlowDirection : std::int32_t {
    kLeftToRight = 1,
    kRightToLeft = 2,
    kTopToBottom = 3,
    kBottomToTop = 4,
    kByStyle = 5,
};

/// How the line spacing factor is applied between the lines of a paragraph that sets no spacing of its own.
enum class LineSpacingStyle : std::int16_t {
    kAtLeast = 1, ///< the factor times the default pitch, or more where a line holds taller characters
    kExactly = 2, ///< the factor times the default pitch, whatever the lines hold
};

/// The kinds of columns. The values are those that drawings store.
enum class ColumnType : std::int32_t {
    kNone = 0,
    kStatic = 1,  ///< count columns of one height, the defined height
    kDynamic = 2, ///< as many columns as the text needs, of the defined height or of the heights given
};

/// The columns of an MText. Heights are used by dynamic columns without automatic height, one per column.
struct ColumnSettings
{
    ColumnType type = ColumnType::kNone;
    std::int32_t count = 0;
    bool autoHeight = true;
    bool flowReversed = false;
    double width = 0.0;
    double gutter = 0.0;
    std::vector<double> heights;
};

/// The background mask of an MText: a filled box around each column, border (scale - 1) x text height.
struct BackgroundMask
{
    bool enabled = false;
    bool useBackgroundColor = false; ///< fill with the drawing's background instead of the colour
    double scale = 1.5;
    KoCmColor color;
};

/// What a field of the contents shows: the field as the contents hold it, its code between the field markers, and
/// its evaluated text.
struct FieldText
{
    std::u16string code;
    std::u16string shown;
};

/// How a single-line text stands at its location. Its lines are never wrapped; each is placed by the text's
/// justification, its base line through the location for the left, aligned and fitted modes.
struct SingleLineSettings
{
    /// Lay the contents out as single-line text: no stacks, no paragraph values, lines one pitch apart.
    bool enabled = false;
    /// Whether the text may take line breaks while it is edited: only a text that is in no drawing yet may.
    bool multiline = true;
    KoDb::TextHorzMode horizontalMode = KoDb::kTextLeft;
    KoDb::TextVertMode verticalMode = KoDb::kTextBase;
    /// For aligned and fitted text: the length between its two points, that every line is stretched to.
    double alignOrFitLength = 0.0;
    /// The distance from one line's base line to the next, in drawing units. A text edited in place starts at 1;
    /// a host that lets it take several lines sets the pitch they stand at.
    double pitch = 1.0;
    /// The text's own width factor and obliquing angle (radians), which take the place of its style's.
    double widthFactor = 1.0;
    double oblique = 0.0;
    /// A text mirrored in x runs backwards along its direction; one mirrored in y stands upside down.
    bool mirroredInX = false;
    bool mirroredInY = false;
};

/// All that an MText (or a text-bearing entity built on it) hands the engine to be laid out. The engine keeps no
/// pointer into it: a request may go as soon as the layout is made.
struct MTextLayoutRequest
{
    /// The contents with their format codes, as the entity stores them.
    std::u16string contents;
    /// Fields of the contents laid out as the text they show; each keeps its code, so that the contents written of
    /// a column hold that column's share of the code. A field not listed shows its code.
    std::vector<FieldText> fieldTexts;
    /// The drawing whose text styles and fonts are used; null takes the host's working drawing.
    KoDbDatabase* database = nullptr;
    /// Whether the text itself lies in a drawing, not only its style. Without columns, the background mask of a text
    /// in a drawing is as high as its defined height where one is set; that of any other text as high as its lines.
    bool inDrawing = false;
    /// The text style; a null id takes the drawing's current text style.
    KoDbObjectId textStyle;
    /// The height of characters that no format code changes; 0 takes the style's fixed height, else 0.2.
    double textHeight = 0.2;
    /// The width to wrap at; at most a tenth of the text height (0 included) means no wrapping, unless there are
    /// columns.
    double definedWidth = 0.0;
    /// The height that static and automatic dynamic columns break at; 0 is none.
    double definedHeight = 0.0;
    Attachment attachment = Attachment::kTopLeft;
    FlowDirection direction = FlowDirection::kByStyle;
    LineSpacingStyle lineSpacingStyle = LineSpacingStyle::kAtLeast;
    /// Multiplies the default pitch of 5/3 of the text height; kept within 0.25 to 4.
    double lineSpacingFactor = 1.0;
    /// Whether a word longer than the width is cut at the last character that fits; clear, the line breaks after
    /// the word and the word stands whole, wider than the width.
    bool wordBreak = false;
    ColumnSettings columns;
    BackgroundMask mask;
    /// The colour of characters that no format code colours.
    KoCmColor color;
    /// The point that the attachment names, the text plane's normal and the direction of the base line (which
    /// need not be of unit length nor lie in the plane: it is projected and normalised).
    KoGePoint3d location;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    KoGeVector3d xDirection = KoGeVector3d::kXAxis;
    /// Scales every position and size of the result, as an annotation scale does; 1 for none.
    double scale = 1.0;
    /// For the text of a dimension: the first "<>" of the contents shows the measurement, the first "[]" the
    /// measurement in alternate units (each as contents, codes allowed), and the first "\X" breaks the text in two.
    bool dimension = false;
    std::u16string measurement;
    std::u16string alternateMeasurement;
    /// For the text of a dimension that shows alternate units: a stack that holds the measurement and has no "[]"
    /// shows the alternate measurement right after it.
    bool alternateUnits = false;
    /// For the text of a dimension: the part after the first "\X" goes into a second container, the first part
    /// standing above the dimension line and the second below it, each its gap plus half its height from it.
    bool splitAtDimensionBreak = false;
    double dimensionTextGap = 0.0;
    /// A meter of the host that shows the layout's progress, or null: its limit becomes the number of lines, and
    /// it moves on once for every line laid out. It is used only while the layout is made.
    KoDbHostApplicationProgressMeter* progressMeter = nullptr;
    /// Set for a single-line text; its location is then the start point its justification names.
    SingleLineSettings singleLine;
};

} // namespace kodb::text
