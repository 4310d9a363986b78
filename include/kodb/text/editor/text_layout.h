#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/platform/export.h>
#include <kodb/text/editor/layout_request.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbExtents;
class KoDbHostApplicationProgressMeter;
class KoGiWorldDraw;

namespace kodb::text {

class TextLayoutImp;

/// One laid-out line: where its base line starts, what it measures and which column it stands in. Points are in
/// world coordinates (the request's location, directions and scale applied); sizes are along the text's own axes.
struct LaidOutLine
{
    KoGePoint3d baseline;       ///< the start of the base line, where its first character (in display order) stands;
                                ///< in vertical text the top of the line, on its centre line
    double width = 0.0;         ///< from the first to the last character drawn, trailing spaces left out; in
                                ///< vertical text the width of the widest character
    double ascent = 0.0;        ///< above the base line
    double descent = 0.0;       ///< below the base line, as a positive length
    std::int32_t column = 0;    ///< 0 for the first column
    std::int32_t paragraph = 0; ///< 0 for the first paragraph
    std::u16string text;        ///< the characters of the line in logical order, without format codes
};

/// A box of four corners in the text's plane: lower left, lower right, upper right, upper left.
struct TextBox
{
    KoGePoint3d corners[4];
};

/// A run of characters of one look, as a single-line text would draw it. Exploding an MText turns each into a
/// text; text holds the run in single-line form, special characters written as percent codes.
struct TextFragment
{
    std::u16string text;
    /// The run's characters as contents would hold them, in logical order: backslashes and braces escaped and
    /// symbols as their percent codes, with no format codes. A part of a stack is its text alone.
    std::u16string contents;
    KoGePoint3d position; ///< the start of the base line
    KoGeVector3d direction;
    KoGeVector3d normal;
    double height = 0.0;
    double widthFactor = 1.0;
    double obliqueAngle = 0.0; ///< radians
    double trackingFactor = 1.0;
    /// The width and height of the box of the run's characters as the fonts measure them, trailing spaces left out
    /// and the lines under and over the run included; the width runs from the box's left edge, or from the start
    /// of the run when the ink starts before it.
    KoGePoint2d extents;
    bool underlined = false;
    bool overlined = false;
    KoCmColor color;
    /// The font: a shape font file with its big font, or an outline typeface.
    std::u16string fontFile;
    std::u16string bigFontFile;
    std::u16string typeface;
    bool bold = false;
    bool italic = false;
    KoDbObjectId textStyle;
    /// Which part of a stack the run is, or 0 for a run of the line.
    enum StackPart : std::int32_t { kUpperStackPart = 1, kLowerStackPart = 2 };
    std::int32_t stackPart = 0;
};

/// How one drawing of a layout goes. A faded text (another scale's representation of an annotative text, say)
/// draws each colour as the colour it shows through the layer, faded as the host fades, and leaves the selection
/// markers of fields alone.
struct TextDrawing
{
    /// A meter of the host that moves on once for every line drawn, or null.
    KoDbHostApplicationProgressMeter* progressMeter = nullptr;
    bool faded = false;
    /// The layer whose colour a colour by layer shows when the text is faded.
    KoDbObjectId layer;
};

/// A line that the text draws beside its characters: an underline, an overline or a stack's bar.
struct TextSegment
{
    KoGePoint3d from;
    KoGePoint3d to;
    KoCmColor color;
};

/// The box that highlights a run of a field's characters: from the start of the run's base line to where its
/// advance ends (for vertical text, down the line's centre), and the height of its characters.
struct TextHighlight
{
    KoGePoint3d from;
    KoGePoint3d to;
    double height = 0.0;
};

/// The laid-out form of an MText's contents. It is made once from a request and then only read: ask it for the
/// sizes, lines, boxes and extents, draw it, or take it apart into fragments. It owns all it holds and keeps no
/// pointer into the request or the entity; the drawing must outlive it only while it draws.
class KODB_API TextLayout
{
public:
    /// Reads the contents and lays them out. Reading never fails: unknown codes stay text, bad values are
    /// clamped. Null only when memory runs out.
    static std::unique_ptr<TextLayout> create(const MTextLayoutRequest& request);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    /// The measured size of all the text, without margins: the widest line and the sum of the line pitches, or
    /// for columns the width of all columns with their gutters and the tallest column. Unscaled by the request's
    /// scale, as the entity stores them.
    double actualWidth() const;
    double actualHeight() const;

    /// The lines, first to last and column by column.
    std::int32_t lineCount() const;
    const LaidOutLine& line(std::int32_t index) const;

    /// The columns that the text fills (1 without columns) and the measured height of each; 0 for an index out
    /// of range.
    std::int32_t columnCount() const;
    double columnHeight(std::int32_t index) const;

    /// The ascent of the first line and the descent of the last, unscaled.
    double ascent() const;
    double descent() const;

    /// The four corners of the block: its defined size where set, its measured size where not, placed at the
    /// attachment point. For columns, the box around all of them.
    TextBox blockBox() const;
    /// The box of each column, at its defined size where set, its measured size where not.
    std::vector<TextBox> columnBoxes() const;
    /// One box per line that draws something, around its characters from the base line's descent to its ascent.
    std::vector<TextBox> lineBoxes() const;
    /// The box of the background mask of each column; empty when the mask is off.
    std::vector<TextBox> maskBoxes() const;

    /// The location that keeps the text where it stands when its attachment becomes the given one: the block's
    /// defined size, or its measured size where none is defined, decides. A text too narrow to wrap and without
    /// columns keeps its location.
    KoGePoint3d locationForAttachment(Attachment attachment) const;

    /// Adds all that draw() draws to the extents. eInvalidExtents when nothing is drawn.
    Tarn::ErrorStatus extents(KoDbExtents& extents) const;

    /// Draws the text into the sink: each run as a text primitive in its own text style, underlines, overlines
    /// and stack bars as polylines, and the background mask as filled polygons before the text.
    void draw(KoGiWorldDraw& sink, const TextDrawing& how = {}) const;

    /// The runs of one look, in drawing order, with their positions in world coordinates, and the lines drawn
    /// beside them: what exploding the text gives.
    std::vector<TextFragment> fragments() const;
    std::vector<TextSegment> segments() const;
    /// The highlight boxes of the runs of fields, in drawing order, each as long as its run's advance, spaces
    /// included: what a host draws behind fields to tell them from other text.
    std::vector<TextHighlight> fieldHighlights() const;

    /// The contents of one column with their format codes, such that an MText of one column made from them
    /// shows what the column shows; empty for an index out of range. With keepBreaks the break that ends the
    /// column (a paragraph end or a column break) stays, so that the columns joined in order give the whole text.
    std::u16string columnContents(std::int32_t index, bool keepBreaks = false) const;
    /// The contents of one laid-out line with their format codes, its ending break left out; empty for an index
    /// out of range.
    std::u16string lineContents(std::int32_t index) const;

    TextLayoutImp& imp() const { return *mImp; }

private:
    explicit TextLayout(std::unique_ptr<TextLayoutImp> imp);
    std::unique_ptr<TextLayoutImp> mImp;
};

enum class MTextVersion : std::int32_t;

/// The contents as a writer for an older MText version writes them: laid out as the request asks, then, below
/// version 4, with their tabs and indents rewritten for that version (as spaces below 2, as tab stops and
/// paragraph indents at 2 and 3) and the alignment of lines that such a version cannot align turned into leading
/// spaces; codes that the version cannot hold are dropped. Empty when the layout cannot be made.
KODB_API std::u16string contentsForOlderVersion(const MTextLayoutRequest& request, MTextVersion version);

/// A layout kept for an entity, made again only when something it depends on changed. The entity marks each
/// change; the next layout() lays the text out again from the request it is given.
class KODB_API TextLayoutCache
{
public:
    /// What changed since the last layout. The values are those the entity's change word has always used.
    enum Change : std::uint32_t {
        kTextStyle = 0x1,
        kTextHeight = 0x2,
        kRotation = 0x4,
        kDefinedWidth = 0x8,
        kContents = 0x10,
        kFlowDirection = 0x20,
        kAttachment = 0x40,
        kLocation = 0x80,
        kDefinedHeight = 0x100,
        kLineSpacing = 0x200,
        kColumns = 0x400,
        kEverything = 0x7FF,
    };

    TextLayoutCache();
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache&) = delete;
    TextLayoutCache& operator=(const TextLayoutCache&) = delete;

    void markChanged(std::uint32_t changes) { mChanges |= changes; }
    /// True when there is no layout yet or something changed since it was made.
    bool isStale() const { return !mLayout || mChanges != 0; }
    /// The layout, made from the request when it is stale; null only when memory runs out.
    const TextLayout* layout(const MTextLayoutRequest& request);
    /// Forgets the layout (after the entity was copied or read, for example).
    void clear();

private:
    std::unique_ptr<TextLayout> mLayout;
    std::uint32_t mChanges = kEverything;
};

} // namespace kodb::text
