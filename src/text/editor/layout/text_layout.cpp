/*
 * Turns a layout request into placed lines and answers what callers ask of them: boxes, extents,
 * drawing, text fragments and contents with format codes. TextLayoutImp does the work once, in its
 * constructor, by setting up the editor, reading the contents, wrapping, placing and collecting
 * the lines; the TextLayout methods then read that result. Drawing, fragments, field highlights
 * and line segments share one walk, DrawWalk, and differ in the callbacks they hand it, so a
 * change there reaches all four. Layout coordinates are relative to the text's location and become
 * world points through TextLayoutImp::world. The free functions at the end convert contents
 * through an editor, and just one of them needs a layout for it.
 */
#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"

#include "text/editor/layout/columns.h"
#include "text/editor/line_conversion.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"
#include "text/editor/script_service.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/traits_state.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/editor/mtext_contents.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

/// What the fonts draw for the characters of a segment: symbols as their characters, marks left out.
std::u16string drawnText(std::u16string_view chars)
{
    // The result can be shorter than the input, so positions in it do not match positions in the
    // source line.
    std::u16string out;
    for (char16_t c : chars) {
        if (c == marks::kDegree)
            out += u'\u00B0';
        else if (c == marks::kPlusMinus)
            out += u'\u00B1';
        else if (c == marks::kDiameter)
            out += u'\u2205';
        else if (c == TextEditor::kNonBreakSpaceCode)
            out += u' ';
        else if (c != marks::kPlaceholder && !marks::isBreak(c))
            out += c;
    }
    return out;
}

// The corners run around the box from (x0, y0) by way of (x1, y0). Callers pass the lower edge as
// y0, and draw hands the corners to polygon in this order.
TextBox box(const TextLayoutImp& t, double x0, double y0, double x1, double y1)
{
    TextBox b;
    b.corners[0] = t.world(x0, y0);
    b.corners[1] = t.world(x1, y0);
    b.corners[2] = t.world(x1, y1);
    b.corners[3] = t.world(x0, y1);
    return b;
}

/// Whether a line draws anything: a line of white space only does not.
bool hasInk(const TextEditor& editor, const LaidLine& l)
{
    // Tabs do not count as ink, so a line of tabs alone is skipped by the walk even when it is
    // underlined.
    const TextEditorLine& source = editor.lines()[static_cast<std::size_t>(l.source)];
    for (const LaidSegment& seg : l.segments)
        if (seg.kind == LaidSegment::kStack || seg.kind == LaidSegment::kLabel ||
            (seg.kind == LaidSegment::kText &&
             std::any_of(source.chars.begin() + seg.from, source.chars.begin() + seg.to,
                         [](char16_t c) { return c != u' ' && c != u'\t' && c != marks::kPlaceholder; })))
            return true;
    return false;
}

/// One past the last character of a line that is drawn: the spaces that end it draw nothing and stand in no run.
/// A space of a right-to-left run is part of that run's text.
std::int32_t drawnEnd(const TextEditor& editor, const LaidLine& l)
{
    const TextEditorLine& source = editor.lines()[static_cast<std::size_t>(l.source)];
    // For "ab" followed by two spaces in one run the result is two past the line's start. When a
    // tab follows the spaces, the tab's end counts, so those spaces stay part of their run.
    std::int32_t end = l.from;
    for (const LaidSegment& seg : l.segments) {
        if (seg.kind == LaidSegment::kLabel)
            continue;
        std::int32_t last = seg.to;
        if (seg.kind == LaidSegment::kText && !seg.rightToLeft) {
            while (last > seg.from && source.chars[static_cast<std::size_t>(last - 1)] == u' ')
                --last;
            // A run of spaces alone holds no text: the spaces before it end the line too.
            if (last == seg.from)
                continue;
        }
        // Taking the largest end keeps the result right even if the segments do not stand in the
        // order of their characters.
        end = std::max(end, last);
    }
    return end;
}

} // namespace

namespace {

/// Makes the request's drawing the host's working drawing while the text is laid out, when the host has none:
/// fonts are found and measured through it.
class WorkingDrawing
{
public:
    // The host is remembered only when this object set the drawing. A nested object finds a
    // working drawing in place, does nothing and leaves it alone at its end.
    explicit WorkingDrawing(KoDbDatabase* database)
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (host && database && !host->workingDatabase()) {
            host->setWorkingDatabase(database);
            mHost = host;
        }
    }
    ~WorkingDrawing()
    {
        if (mHost)
            mHost->setWorkingDatabase(nullptr);
    }
    // A copy would clear the host's working drawing in its own destructor while the first object
    // still needs it.
    WorkingDrawing(const WorkingDrawing&) = delete;
    WorkingDrawing& operator=(const WorkingDrawing&) = delete;

private:
    KoDbHostApplicationServices* mHost = nullptr;
};

} // namespace

// For single-line text the request's dimension flag plays no part in the editor's support.
TextEditor::Support TextLayoutImp::editorSupport(const MTextLayoutRequest& request)
{
    if (!request.singleLine.enabled)
        return TextEditor::Support{.dimension = request.dimension};
    return TextEditor::Support{.multiline = request.singleLine.multiline, .advanced = false, .singleLine = true};
}

// The order of the steps matters: the editor needs its style, sizes and field texts before the
// contents are read into it, numbering before the lines are wrapped, and wrapping before placing.
// collectLines comes last because it copies the finished positions.
TextLayoutImp::TextLayoutImp(const MTextLayoutRequest& request, const TextEditor* paragraphs)
    : mRequest(request), mEditor(editorSupport(request)), mLayout(mEditor, mMeasure)
{
    // Stands first in the body so that the style loading in initialize and the measuring during
    // the layout both find the drawing.
    const WorkingDrawing drawing(request.database);
    initialize();
    mEditor.setDimensionStrings(request.measurement, request.alternateMeasurement);
    mEditor.setDimaltEnabled(request.dimension && request.alternateUnits);
    mEditor.setDimCanSplit(request.dimension && request.splitAtDimensionBreak);
    mEditor.setDimTextGap(std::isfinite(request.dimensionTextGap) ? request.dimensionTextGap : 0.0);
    std::vector<std::pair<std::u16string, std::u16string>> fieldTexts;
    for (const FieldText& f : request.fieldTexts)
        fieldTexts.emplace_back(f.code, f.shown);
    mEditor.setFieldTexts(std::move(fieldTexts));
    TextEditorInputState state;
    if (request.dimension)
        state.flags |= TextEditorInputState::kDimensionPlaceholders;
    read_mtext(mEditor, mRequest.contents, state, &mEditor.initial_char_attributes());
    // Numbering lives in the editor that holds the text, not in its contents: it is taken over line by line.
    if (paragraphs) {
        std::vector<TextEditorLine>& lines = mEditor.lines();
        const std::vector<TextEditorLine>& model = paragraphs->lines();
        // Lines are paired by index, and lines without a partner keep what reading gave them. This
        // is right only when both editors hold the same paragraphs in the same order.
        for (std::size_t i = 0; i < lines.size() && i < model.size(); ++i) {
            TextEditorParaAttributes p = paragraphs->para_attributes_from_index(model[i].paraIndex);
            // The indices in p point into the other editor's numbering table. Each level in use is
            // looked up there and entered in this editor's table, since the same index could name
            // another numbering here.
            for (std::int32_t l = 0; l < p.numbering.level && l < TextEditorParaNumbering::kMaxLevels; ++l)
                p.numbering.index[l] = static_cast<std::uint16_t>(
                    mEditor.numbering_index_from_numbering(paragraphs->numbering_from_index(p.numbering.index[l])));
            lines[i].paraIndex = mEditor.para_attributes_index_from_para_attributes(p);
            lines[i].restart = model[i].restart;
        }
    }
    mEditor.number_lines();
    // The host's meter follows this layout only: the layout keeps no pointer to it.
    mLayout.set_progress_meter(request.progressMeter);
    mLayout.rewrap_lines();
    mLayout.readjust_lines();
    mLayout.set_progress_meter(nullptr);
    // The stored request is a copy that lives as long as the layout, so its pointer to the host's
    // meter is cleared too.
    mRequest.progressMeter = nullptr;
    collectLines();
}

void TextLayoutImp::initialize()
{
    // Settings that are not finite or lie out of range are replaced by defaults or limits here, so
    // that the layout starts from usable numbers.
    const MTextLayoutRequest& r = mRequest;
    // Without a style the drawing's current one is taken.
    KoDbDatabase* database = r.database;
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    // A style named in the request comes first, then the drawing's current style. Without a
    // drawing the id stays null.
    const KoDbObjectId styleId = !r.textStyle.isNull() ? r.textStyle
                                 : database            ? database->textstyle()
                                                       : KoDbObjectId();
    // A layout without a height of its own takes its style's, else the usual default.
    const bool ownHeight = r.textHeight > 0.0 && std::isfinite(r.textHeight);
    Attr initial;
    initial.fontIndex = 0;
    // The comparison with 0 also turns down a height that is not a number, and the finite test an
    // endless one.
    initial.height = ownHeight ? r.textHeight : 0.2;
    mEditor.setInitialCharAttributes(initial);
    mEditor.setFlowDirection(static_cast<std::int32_t>(r.direction));
    mEditor.load_initial_style(styleId);
    // The last argument is true when the style's height may take the place of the one just set:
    // for dimension text, and for a request without a usable height.
    mEditor.set_initial_char_attributes_from_style(mEditor.style_from_index(mEditor.style_index_from_style_id(styleId)),
                                                   r.dimension || !ownHeight);
    // Read back because loading the style may have changed the attributes. They are checked again
    // here, as a style can bring a height of 0.
    initial = mEditor.initial_char_attributes();
    // Written as a negated comparison so that a height that is not a number takes the default as
    // well.
    if (!(initial.height > 0.0) || !std::isfinite(initial.height))
        initial.height = 0.2;
    initial.widthFactor = std::clamp(initial.widthFactor > 0.0 ? initial.widthFactor : 1.0, TextEditor::kMinWidthScale,
                                     TextEditor::kMaxWidthScale);
    const SingleLineSettings& single = r.singleLine;
    // Comes after the style has been applied, because the text's own width and slant replace the
    // style's, and before the attributes go back into the editor.
    if (single.enabled)
        applySingleLine(initial);
    mEditor.setInitialCharAttributes(initial);
    mMeasure.setVertical(mEditor.vertical());
    mEditor.set_text_color(r.color);
    // Single-line text has no defined size: it takes the length and height of its lines.
    const auto defined = [&](double v) { return !single.enabled && std::isfinite(v) ? std::max(v, 0.0) : 0.0; };
    // Negative widths and heights become 0, which the code below reads as no defined size.
    mEditor.set_defined_width(defined(r.definedWidth));
    mEditor.set_defined_height(defined(r.definedHeight));
    const std::int32_t attachment = static_cast<std::int32_t>(r.attachment);
    // Attachments are numbered 1 to 9; any other value falls back to 1 rather than reaching the
    // attachment factors.
    mEditor.set_attachment(attachment >= 1 && attachment <= 9 ? attachment : 1);
    mEditor.set_line_spacing_style(!single.enabled && r.lineSpacingStyle == LineSpacingStyle::kExactly ? 2 : 1);
    // Single-line text keeps its pitch in the factor, in drawing units.
    if (single.enabled)
        mEditor.set_line_spacing_factor(single.pitch > 0.0 && std::isfinite(single.pitch) ? single.pitch : 1.0);
    else
        mEditor.set_line_spacing_factor(
            std::isfinite(r.lineSpacingFactor)
                ? std::clamp(r.lineSpacingFactor, TextEditor::kMinSpacingFactor, TextEditor::kMaxSpacingFactor)
                : 1.0);
    mEditor.set_global_scale(r.scale > 0.0 && std::isfinite(r.scale) ? r.scale : 1.0);
    mEditor.setSupportWordbreak(!single.enabled && r.wordBreak);
    if (r.columns.type != ColumnType::kNone && !single.enabled) {
        TextEditorColumns columns;
        columns.set_type(static_cast<std::int32_t>(r.columns.type));
        columns.set_count(r.columns.count);
        columns.set_auto_height(r.columns.autoHeight);
        columns.set_flow_reversed(r.columns.flowReversed);
        columns.set_width(r.columns.width);
        columns.set_gutter(r.columns.gutter);
        for (std::size_t i = 0; i < r.columns.heights.size() && i < TextEditorColumns::kMaxCount; ++i)
            columns.set_height(static_cast<std::int32_t>(i), r.columns.heights[i]);
        // Columns take effect only when validate accepts them; otherwise the text is laid out
        // without columns. The defined width and height must be set by now, since they are passed
        // in. A text without a width of its own is checked against the width of one column.
        if (columns.validate(mEditor.defined_width() > 0.0 ? mEditor.defined_width() : columns.width(),
                             mEditor.defined_height(), initial.height))
            mEditor.set_columns(columns);
    }
    TextEditorWipeout mask;
    // The mask's settings are stored even when it is off; maskBoxes and draw look at enabled
    // themselves.
    mask.enabled = r.mask.enabled;
    mask.useBackground = r.mask.useBackgroundColor;
    mask.color = r.mask.color;
    mask.set_stored_scale(r.mask.scale);
    mEditor.set_wipeout(mask);

    mOrigin = r.location;
    mNormal = r.normal.isZeroLength() ? KoGeVector3d::kZAxis : r.normal.normal();
    // Takes out the part of the direction that points along the normal, so the text lies in its
    // plane. With the normal (0, 0, 1), a direction of (3, 0, 4) becomes (3, 0, 0). A direction
    // along the normal leaves nothing, and a perpendicular one is chosen instead.
    KoGeVector3d x = r.xDirection - mNormal * r.xDirection.dotProduct(mNormal);
    if (x.isZeroLength())
        x = mNormal.perpVector();
    mX = x.normal();
    // Worked out before the mirroring below. From an already reversed x axis the cross product
    // would come out reversed too, and one mirroring would turn the text by half a circle instead.
    mY = mNormal.crossProduct(mX).normal();
    // A mirrored single-line text runs backwards, or stands upside down, about its start point.
    if (single.enabled && single.mirroredInX)
        mX = -mX;
    if (single.enabled && single.mirroredInY)
        mY = -mY;
}

// Changes the attributes it is given and the editor's single-line modes. The caller stores the
// attributes afterwards, so a change to initial does not take effect in here.
void TextLayoutImp::applySingleLine(Attr& initial)
{
    const SingleLineSettings& single = mRequest.singleLine;
    // The text's own width and slant stand for its style's.
    if (single.widthFactor > 0.0 && std::isfinite(single.widthFactor))
        initial.widthFactor = std::clamp(single.widthFactor, TextEditor::kMinWidthScale, TextEditor::kMaxWidthScale);
    initial.obliqueAngle = std::isfinite(single.oblique) ? TextEditor::normalize_oblique_angle(single.oblique) : 0.0;
    // An unknown mode falls back to left or to the base line, so the casts below store modes from
    // the known range.
    const bool knownHorizontal = single.horizontalMode >= KoDb::kTextLeft && single.horizontalMode <= KoDb::kTextFit;
    const KoDb::TextHorzMode horizontal = knownHorizontal ? single.horizontalMode : KoDb::kTextLeft;
    const bool knownVertical = single.verticalMode >= KoDb::kTextBase && single.verticalMode <= KoDb::kTextTop;
    // Aligned text is laid out at height 1 and enlarged until it is as long as its two points are apart.
    if (horizontal == KoDb::kTextAlign)
        initial.height = 1.0;
    mEditor.setDtextHorzMode(static_cast<std::int16_t>(horizontal));
    mEditor.setDtextVertMode(static_cast<std::int16_t>(knownVertical ? single.verticalMode : KoDb::kTextBase));
    const bool stretched = horizontal == KoDb::kTextAlign || horizontal == KoDb::kTextFit;
    // For the other modes the length is 0, which align_dtext and fit_dtext take as a sign to leave
    // the line as it is.
    mEditor.setDtextAlignOrFitLength(
        stretched && std::isfinite(single.alignOrFitLength) ? std::max(single.alignOrFitLength, 0.0) : 0.0);
}

// Copies the laid lines into the form callers see, with sizes multiplied by the scale. It must run
// after the lines are placed, as it reads drawPos.
void TextLayoutImp::collectLines()
{
    const double s = mEditor.global_scale();
    std::int32_t paragraph = -1;
    lines.reserve(mLayout.lines().size());
    for (const LaidLine& l : mLayout.lines()) {
        // Lines that a wrap made keep the number of their paragraph. Counting from -1 gives the
        // first paragraph number 0, and the lower limit further down covers a first line that
        // starts no paragraph.
        if (l.startOfParagraph())
            ++paragraph;
        LaidOutLine out;
        out.baseline = world(l.drawPos.x, l.drawPos.y);
        out.width = s * l.width;
        out.ascent = s * l.ascent;
        out.descent = s * l.descent;
        out.column = l.container;
        out.paragraph = std::max(paragraph, 0);
        const TextEditorLine& source = mEditor.lines()[static_cast<std::size_t>(l.source)];
        out.text.reserve(static_cast<std::size_t>(std::max(l.to - l.from, 0)));
        // The characters between breaks and placeholders go over a stretch at a time.
        const auto shown = [](char16_t c) { return !marks::isBreak(c) && c != marks::kPlaceholder; };
        for (std::int32_t i = l.from; i < l.to;) {
            std::int32_t end = i;
            while (end < l.to && shown(source.chars[static_cast<std::size_t>(end)]))
                ++end;
            out.text.append(source.chars, static_cast<std::size_t>(i), static_cast<std::size_t>(end - i));
            // Steps over the one hidden character that ended the stretch. For "ab", a break and
            // "c", the first stretch ends at 2 and the next starts at 3.
            i = end + 1;
        }
        lines.push_back(std::move(out));
    }
}

TextLayout::TextLayout(std::unique_ptr<TextLayoutImp> imp) : mImp(std::move(imp)) {}
// Defined here, where TextLayoutImp is a complete type, because the unique_ptr needs that to
// delete it.
TextLayout::~TextLayout() = default;

// Returns null when memory runs out. Other exceptions from the layout pass through to the caller.
std::unique_ptr<TextLayout> TextLayout::create(const MTextLayoutRequest& request)
{
    try {
        return std::unique_ptr<TextLayout>(new TextLayout(std::make_unique<TextLayoutImp>(request)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Unscaled, unlike the widths in LaidOutLine: blockBox multiplies this value by the global scale
// itself.
double TextLayout::actualWidth() const
{
    return mImp->layout().actual_width();
}

double TextLayout::actualHeight() const
{
    return mImp->layout().actual_height();
}

std::int32_t TextLayout::lineCount() const
{
    return static_cast<std::int32_t>(mImp->lines.size());
}

// An index out of range gives a shared empty line instead of failing, so the reference can be read
// in either case. A reference to a real line holds as long as the layout does.
const LaidOutLine& TextLayout::line(std::int32_t index) const
{
    static const LaidOutLine none;
    return index >= 0 && index < lineCount() ? mImp->lines[static_cast<std::size_t>(index)] : none;
}

std::int32_t TextLayout::columnCount() const
{
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(mImp->layout().containers().size()));
}

// Unscaled, and 0 both for an index out of range and for a column without text height, so 0 does
// not tell the two apart.
double TextLayout::columnHeight(std::int32_t index) const
{
    const auto& k = mImp->layout().containers();
    return index >= 0 && index < static_cast<std::int32_t>(k.size()) ? k[static_cast<std::size_t>(index)].actualHeight
                                                                     : 0.0;
}

// Taken from the first line, while descent takes the last: together they are what the block has
// above its first base line and below its last. Both are unscaled.
double TextLayout::ascent() const
{
    const auto& l = mImp->layout().lines();
    return l.empty() ? 0.0 : l.front().ascent;
}

double TextLayout::descent() const
{
    const auto& l = mImp->layout().lines();
    return l.empty() ? 0.0 : l.back().descent;
}

// The box grows with the text but does not shrink below a defined size. The attachment point is
// its origin: with factors of 0.5, W = 10 and H = 4 it reaches from -5 to 5 across and from -2 to
// 2 upwards.
TextBox TextLayout::blockBox() const
{
    const TextEditor& e = mImp->editor();
    const double s = e.global_scale();
    const double W =
        s * (e.defined_width() > 0.0 && !e.zero_width() ? std::max(e.defined_width(), actualWidth()) : actualWidth());
    const double H = s * (e.defined_height() > 0.0 ? std::max(e.defined_height(), actualHeight()) : actualHeight());
    const double hf = EditorLayout::horz_attach_factor(e.attachment());
    const double vf = EditorLayout::vert_attach_factor(e.attachment());
    const double left = -hf * W, top = vf * H;
    return box(*mImp, left, top - H, left + W, top);
}

// Gives the location that keeps the block where it is when its attachment changes. Attachments
// outside 1 to 9 give back the present location.
KoGePoint3d TextLayout::locationForAttachment(Attachment attachment) const
{
    const TextEditor& e = mImp->editor();
    const MTextLayoutRequest& r = mImp->request();
    const auto next = static_cast<std::int32_t>(attachment);
    if (next < 1 || next > 9)
        return r.location;
    const double s = e.global_scale();
    // Vertical text runs down its defined width and across its defined height.
    const double across = e.vertical() ? e.defined_height() : e.defined_width();
    const double down = e.vertical() ? e.defined_width() : e.defined_height();
    // A side without a defined size is measured by the text itself.
    const double width = across != 0.0 ? across : actualWidth();
    const double height = down != 0.0 ? down : actualHeight();
    // A block narrower than a tenth of its text height along its lines keeps its location.
    const bool noColumns = !e.columns() || e.columns()->type() == TextEditorColumns::kNone;
    if (noColumns && (e.vertical() ? height : width) <= e.text_height() / TextEditor::kMaxWidthScale)
        return r.location;
    const double W = s * width, H = s * height;
    // From the point named now to the top left corner, and from there to the point named next.
    const auto offset = [&](std::int32_t a) {
        return mImp->xAxis() * (EditorLayout::horz_attach_factor(a) * W) -
               mImp->yAxis() * (EditorLayout::vert_attach_factor(a) * H);
    };
    // With W = 10 and H = 4, going from factors 0, 0 to 0.5, 0.5 moves the location by 5 along the
    // x axis and 2 against the y axis.
    return r.location - offset(e.attachment()) + offset(next);
}

// Gives one box per container, so columns without text get theirs too. The box is the column's
// room, or the text's size where a side has none, widened by the margins.
std::vector<TextBox> TextLayout::columnBoxes() const
{
    std::vector<TextBox> out;
    const TextEditor& e = mImp->editor();
    const double s = e.global_scale();
    const double hf = EditorLayout::horz_attach_factor(e.attachment());
    const double vf = EditorLayout::vert_attach_factor(e.attachment());
    for (const TextEditorContainer& k : mImp->layout().containers()) {
        const double across = e.vertical() ? k.height : k.width, down = e.vertical() ? k.width : k.height;
        const double W = s * (across != 0.0 ? across : k.actualWidth);
        const double H = s * (down != 0.0 ? down : k.actualHeight);
        const double x = s * k.offset.x - hf * W - e.horz_margin() * s;
        const double y = s * k.offset.y + vf * H + e.vert_margin() * s;
        // The margin was already taken off x and added to y above, so both sides add it twice here
        // to reach the opposite edge.
        out.push_back(box(*mImp, x, y - (H + 2 * e.vert_margin() * s), x + W + 2 * e.horz_margin() * s, y));
    }
    return out;
}

std::vector<TextBox> TextLayout::lineBoxes() const
{
    std::vector<TextBox> out;
    const double s = mImp->editor().global_scale();
    for (const LaidLine& l : mImp->layout().lines()) {
        if (!hasInk(mImp->editor(), l))
            continue;
        // Vertical lines hang down from their position and spread to the right of it. Horizontal
        // lines have their base line at the position: at y = 10, descent 1 and ascent 3 give a box
        // from 9 to 13 at scale 1.
        if (mImp->editor().vertical())
            out.push_back(box(*mImp, l.drawPos.x, l.drawPos.y - s * l.height, l.drawPos.x + s * l.width, l.drawPos.y));
        else
            out.push_back(box(*mImp, l.drawPos.x, l.drawPos.y - s * l.descent, l.drawPos.x + s * l.width,
                              l.drawPos.y + s * l.ascent));
    }
    return out;
}

// Works out where the mask of each container lies. In the three cases below y0 is the top edge and
// height is negative, so y0 + height is the bottom edge when the box is made.
std::vector<TextBox> TextLayout::maskBoxes() const
{
    std::vector<TextBox> out;
    const TextEditor& e = mImp->editor();
    const TextEditorWipeout* mask = e.wipeout();
    if (!mask || !mask->enabled)
        return out;
    const double s = e.global_scale();
    // The border around the text in unscaled units: a scale of 1.5 with a text height of 2 gives 1
    // on each side, and a scale of 1 gives none.
    const double b = (mask->scale - 1.0) * e.text_height();
    const double hf = EditorLayout::horz_attach_factor(e.attachment());
    const double vf = EditorLayout::vert_attach_factor(e.attachment());
    for (const TextEditorContainer& K : mImp->layout().containers()) {
        double x0 = 0, y0 = 0, width = 0, height = 0;
        if (K.width == 0.0 && e.vertical()) {
            // The extents run down the lines; the lines stand across.
            const double H = std::max(K.actualWidth, K.height);
            const double L = K.lowExtent, R = K.highExtent;
            const double a = hf * H;
            x0 = s * (-(a + K.offset.x) - b);
            y0 = s * (R + b);
            width = s * (2 * b + H);
            height = s * ((L - R) - 2 * b);
        } else if (K.width == 0.0) {
            const double H = std::max(K.actualHeight, K.height);
            // A container without a width is covered from its lowest to its highest extent, as
            // reposition or the single-line path left them. With extents -3 and 3 and a border of
            // 1, the mask starts at -4 and is 8 wide.
            const double L = K.lowExtent, R = K.highExtent;
            const double a = vf * H;
            x0 = s * (L - b);
            y0 = s * (a + K.offset.y + b);
            width = s * ((R - L) + 2 * b);
            height = -s * (2 * b + H);
        } else {
            // Without columns only a text in a drawing keeps its defined height.
            const double Hk = e.columns() || mImp->request().inDrawing ? K.height : 0.0;
            double w = K.width, h = Hk != 0.0 ? Hk : K.actualHeight;
            if (e.vertical()) {
                h = K.width;
                w = Hk != 0.0 ? Hk : K.actualWidth;
            }
            x0 = s * (K.offset.x - (hf * w + b));
            y0 = s * (vf * h + b + K.offset.y);
            width = s * (2 * b + w);
            height = -s * (2 * b + h);
        }
        const double extent = s * K.actualHeight;
        if (mask->horzFactor != 0.0) {
            // Moving the left edge and widening by the same amount leaves the right edge where it
            // was.
            x0 -= mask->horzFactor * extent;
            width += mask->horzFactor * extent;
        }
        if (mask->vertFactor != 0.0) {
            // The top edge rises while the bottom stays: y0 = 5 and height = -4 with an addition
            // of 2 become 7 and -6, and both pairs end at 1.
            y0 += mask->vertFactor * extent;
            height -= mask->vertFactor * extent;
        }
        out.push_back(box(*mImp, x0, y0 + height, x0 + width, y0));
    }
    return out;
}

namespace {

/// Walks what a layout draws: text runs, lines beside them and stacks, in world coordinates.
class DrawWalk
{
public:
    static constexpr std::int32_t kUpper = TextFragment::kUpperStackPart;
    static constexpr std::int32_t kLower = TextFragment::kLowerStackPart;

    explicit DrawWalk(TextLayoutImp& t, KoDbHostApplicationProgressMeter* meter = nullptr)
        : mT(t), mEd(t.editor()), mScale(t.editor().global_scale()), mMeter(meter)
    {}

    /// Takes no highlight boxes.
    struct NoHighlight
    {
        void operator()(double, double, double, double, const Attr&) const {}
    };

    /// Hands each run to text, each line beside the runs to line, and for each run of a field's characters the two
    /// ends of its advance along the base line (down the line for vertical text) to highlight, before the run.
    template <typename Text, typename Line, typename Highlight = NoHighlight>
    void walk(Text text, Line line, Highlight highlight = {})
    {
        for (const LaidLine& l : mT.layout().lines()) {
            // Counts before the test for ink, so lines that draw nothing also move the meter on.
            if (mMeter)
                mMeter->meterProgress();
            const TextEditorLine& source = mEd.lines()[static_cast<std::size_t>(l.source)];
            if (!hasInk(mEd, l))
                continue;
            // Characters from here on are spaces at the end of the line. They get no run, no
            // highlight and no rule.
            const std::int32_t drawn = drawnEnd(mEd, l);
            const bool vertical = mEd.vertical();
            // Where the text drawn so far ends along the line, unscaled.
            double reached = 0.0;
            for (const LaidSegment& seg : l.segments) {
                const double before = reached;
                // A tab's x is its stop, where the text after it begins, so no width is added to
                // it.
                reached = seg.kind == LaidSegment::kTab ? seg.x : seg.x + seg.width;
                // Vertical runs start at their place down the line; the fonts draw them downwards.
                // A line fitted or aligned between two points draws its characters wider or larger.
                const double along = mScale * seg.x * l.stretch();
                const double x = vertical ? l.drawPos.x : l.drawPos.x + along;
                const double y = vertical ? l.drawPos.y - along : l.drawPos.y;
                Attr a = seg.attributes;
                // Changes the copy for drawing only. The flow adjustment and the stacks below read
                // seg.attributes, which must stay unscaled because they apply the scale
                // themselves.
                a.height *= mScale * l.heightScale;
                a.widthFactor *= l.widthScale;
                if (vertical && seg.kind == LaidSegment::kStack) {
                    verticalStack(seg, x, y, text);
                    continue;
                }
                // A run aligned to the middle or the top of its line is raised within it; in a line of exact
                // pitch whose characters rise above the pitch, it is lowered again by the excess.
                const double global = vertical ? 0.0 : mT.layout().global_flow_adjustment(l, seg.attributes);
                if (seg.kind == LaidSegment::kStack) {
                    // A stack gets the line's global adjustment but not the local one, because it
                    // works out its own rise from the flow alignment.
                    stack(l, seg, x, y + global, text, line);
                    continue;
                }
                const double raised =
                    vertical ? y : y + global + mT.layout().local_flow_adjustment(l, a.flowAlignment, a.height);
                // A label leaves the loop before the rules are drawn, so it has no line under or
                // over it.
                if (seg.kind == LaidSegment::kLabel) {
                    const std::u16string label = drawnText(seg.label);
                    text(label, x + verticalBearing(a, label), raised - verticalRise(a, label), a, 0, seg.label);
                    continue;
                }
                // The lines under and over a run or a tab, from one place along the line to another.
                const auto rule = [&](double from, double to) {
                    // Both distances go by the scaled height: for a height of 10 the line under
                    // the text lies 2 below the base line and the one over it 12 above.
                    if (a.underlined())
                        line(from, raised - 0.2 * a.height, to, raised - 0.2 * a.height, a);
                    if (a.overlined())
                        line(from, raised + 1.2 * a.height, to, raised + 1.2 * a.height, a);
                };
                // The lines go on across a tab, from where the text before it ends to the tab's stop, where the
                // text after it starts.
                if (seg.kind == LaidSegment::kTab) {
                    // Nothing is ruled when the tab's stop does not lie beyond the end of the text
                    // before it.
                    if (!vertical && seg.x > before)
                        rule(l.drawPos.x + mScale * before * l.stretch(), x);
                    continue;
                }
                if (seg.kind != LaidSegment::kText || seg.from >= drawn)
                    continue;
                // Holds the characters as the source has them, cut at the drawn end. The callbacks
                // get it beside the drawn text, since symbols and placeholders can no longer be
                // told from the latter.
                const std::u16string_view held =
                    std::u16string_view(source.chars)
                        .substr(static_cast<std::size_t>(seg.from),
                                static_cast<std::size_t>(std::min(seg.to, drawn) - seg.from));
                std::u16string chars = drawnText(held);
                // The glyphs are placed from left to right, so a right-to-left run is handed over
                // in reverse. held keeps the source order.
                if (seg.rightToLeft)
                    chars = script::reversed(chars);
                // The run that the line's drawn text ends in is ruled only as far as the line's width reaches.
                const bool last = &seg == &l.segments.back() || seg.to >= drawn;
                if (a.fieldIndex != 0) {
                    // Uses the segment's full width, including spaces that a cut at the drawn end
                    // took out of the text.
                    const double advance = mScale * seg.width * l.stretch();
                    if (vertical)
                        highlight(x, y, x, y - advance, a);
                    else
                        highlight(x, raised, x + advance, raised, a);
                }
                text(chars, x + verticalBearing(a, chars), raised - verticalRise(a, chars), a, 0, held);
                // The fonts draw no lines beside vertical text.
                if (vertical)
                    continue;
                // l.width limits the last rule: a run at x = 2 of width 5 in a line of width 6 is
                // ruled for 4, so the rule does not run on under the spaces that end the line.
                const double w = mScale * (last ? std::min(seg.width * l.stretch(), l.width - seg.x * l.stretch())
                                                : seg.width * l.stretch());
                rule(x, x + w);
            }
        }
    }

private:
    // The fonts draw vertical characters around the pen; the line's room starts at its position, so each run of
    // vertical text moves across by its ink's left edge. Right-to-left text keeps the pen where it is.
    double verticalBearing(const Attr& a, const std::u16string& chars)
    {
        if (!mEd.vertical() || chars.empty() || KoCodePage::LanguageIsRtoL(a.language))
            return 0.0;
        return -mT.measurer().measure(a, chars, false).min.x;
    }

    // A font that draws only across puts its characters above the pen, where a font that draws downwards puts
    // them below it. In a vertical line the pen of such a run goes down by that rise, so that the run stands in
    // the room the line keeps for it below its place rather than over the run before it.
    double verticalRise(const Attr& a, const std::u16string& chars)
    {
        if (!mEd.vertical() || chars.empty())
            return 0.0;
        return std::max(0.0, mT.measurer().measure(a, chars, true).max.y);
    }

    // Sets the two parts one below the other, both from the same place across the line and without
    // a bar.
    template <typename Text>
    void verticalStack(const LaidSegment& seg, double x, double y, Text text)
    {
        const TextEditorStack& s = mEd.stack_from_index(seg.attributes.stackIndex);
        Attr a = seg.attributes;
        // The parts are plain runs from here on, so the stack's index is taken out before the
        // attributes reach the measurer and the callbacks.
        a.stackIndex = 0;
        a.height = seg.attributes.height * s.scale * mScale;
        const std::u16string top = drawnText(s.shownTop(true)), bottom = drawnText(s.shownBottom(true));
        const RunBox tb = mT.measurer().measure(a, top, true);
        const double gap = s.type == TextEditorStack::kDiagonal ? 0.0 : a.height / EditorLayout::kAscentPart;
        text(top, x + verticalBearing(a, top), y, a, kUpper, top);
        // The lower part starts below the ink of the upper one: with y = 10, ink reaching down to
        // -4 and a gap of 1 it is placed at 5.
        text(bottom, x + verticalBearing(a, bottom), y - std::max(0.0, -tb.min.y) - gap, a, kLower, bottom);
    }

    // Places a stack in a horizontal line; x is its left edge and y the line's base line after the
    // global adjustment.
    template <typename Text, typename Line>
    void stack(const LaidLine& l, const LaidSegment& seg, double x, double y, Text text, Line line)
    {
        const TextEditorStack& s = mEd.stack_from_index(seg.attributes.stackIndex);
        Attr a = seg.attributes;
        a.stackIndex = 0;
        a.height = seg.attributes.height * s.scale * mScale;
        const double g = a.height / EditorLayout::kAscentPart;
        const std::u16string top = drawnText(s.shownTop(true)), bottom = drawnText(s.shownBottom(true));
        const RunBox tb = mT.measurer().measure(a, top, false);
        const RunBox bb = mT.measurer().measure(a, bottom, false);
        // hb is the lower part's height including what hangs below its base line. If its ink stays
        // above the base line, the height counts from the base line.
        const double wt = tb.max.x, wb = bb.max.x, hb = bb.max.y - std::min(bb.min.y, 0.0);
        const bool diagonal = s.type == TextEditorStack::kDiagonal;
        const double W = diagonal ? wt + wb + g : std::max(wt, wb);
        // Without another alignment the rise equals what the lower part is lowered by: with hb = 3
        // and g = 1 the upper part stands at y + 4 and the lower one at y + 4 - 3 - 1 = y, on the
        // line's base line.
        double rise = hb + (diagonal ? 0.0 : g);
        if (seg.attributes.flowAlignment == 1)
            rise = (l.ascent * mScale + (diagonal ? 0.0 : g)) / 2.0;
        else if (seg.attributes.flowAlignment == 2)
            rise = l.ascent * mScale - a.height;
        const double py = y + rise;
        if (s.type == TextEditorStack::kHorizontal) {
            text(top, x + (W - wt) / 2.0, py, a, kUpper, top);
            text(bottom, x + (W - wb) / 2.0, py - hb - g, a, kLower, bottom);
            // The bar is as wide as the wider part and runs through the middle of the gap below
            // the upper part's base line.
            line(x, py - g / 2.0, x + W, py - g / 2.0, a);
        } else if (diagonal) {
            text(top, x, py, a, kUpper, top);
            text(bottom, x + wt + g, py - hb, a, kLower, bottom);
            // The bar leans at 55 degrees through the middle of the gap.
            const double cx = x + wt + g / 2.0, cy = py - g / 2.0;
            // The bar is as long as the parts are high: for a height of 10 it spans about 5.74
            // across and 8.19 upwards, half of each on either side of the middle.
            const double dx = std::cos(0.9599310885968813) * a.height, dy = std::sin(0.9599310885968813) * a.height;
            line(cx - dx / 2.0, cy - dy / 2.0, cx + dx / 2.0, cy + dy / 2.0, a);
        } else {
            // The remaining kind has no bar. Its parts are moved sideways by the shifts worked out
            // for it instead of being centred.
            const StackShifts shifts = decimal_stack_shifts(mT.measurer(), a, s, top, bottom);
            text(top, x + shifts.top, py, a, kUpper, top);
            text(bottom, x + shifts.bottom, py - hb - g, a, kLower, bottom);
        }
    }

    TextLayoutImp& mT;
    TextEditor& mEd;
    double mScale;
    KoDbHostApplicationProgressMeter* mMeter;
};

void setColor(KoGiSubEntityTraits& traits, const KoCmColor& color)
{
    if (color.isByColor())
        traits.setTrueColor(color.entityColor());
    else
        traits.setColor(color.colorIndex());
}

// The markers that tell a pick on a field's characters from one on the rest of the text.
constexpr std::int64_t kFieldMarker = 2000000000;
// Markers between the two values count as a field's own when the marker in force is looked at;
// draw itself sets just the first.
constexpr std::int64_t kLastFieldMarker = 2000100000;

// Graphics kept for a proxy stand alone: a colour by block or by layer would mean nothing there.
void setRunColor(KoGiWorldDraw& sink, const KoCmColor& color)
{
    // Returning here leaves the colour that the traits had before.
    if (sink.regenType() == kKoGiSaveWorldDrawForProxy && (color.isByBlock() || color.isByLayer()))
        return;
    setColor(sink.subEntityTraits(), color);
}

} // namespace

// Draws the mask first, so that the text lies over it, and then the runs and lines in the order of
// the walk. Although the method is const, it writes savedMarker in the TextLayoutImp.
void TextLayout::draw(KoGiWorldDraw& sink, const TextDrawing& how) const
{
    TextLayoutImp& t = *mImp;
    const WorkingDrawing drawing(t.request().database);
    KoGiWorldGeometry& geometry = sink.geometry();
    const TextEditorWipeout* mask = t.editor().wipeout();
    if (mask && mask->enabled) {
        sink.subEntityTraits().setFillType(kKoGiFillAlways);
        if (!mask->useBackground)
            setColor(sink.subEntityTraits(), mask->color);
        for (const TextBox& b : maskBoxes())
            static_cast<void>(geometry.polygon(4, b.corners));
        // Filling is switched off again so that it does not carry over to what is drawn after the
        // mask.
        sink.subEntityTraits().setFillType(kKoGiFillNever);
    }
    // Remembers the colour last set, so the traits are changed only when the index changes. The
    // start value of -1 matches no ordinary index and makes the first run set its colour, even
    // after the mask has set another.
    std::int32_t colour = -1;
    auto useColor = [&](const Attr& a) {
        if (a.colorIndex == colour)
            return;
        colour = a.colorIndex;
        const KoCmColor& color = t.editor().color_from_index(a.colorIndex).color;
        // Faded text gets a plain RGB value: its colour is first resolved against the layer and
        // then weakened, which also covers colours that depend on the layer.
        if (how.faded)
            sink.subEntityTraits().setTrueColor(
                kocmAttenuateRGB(kocmResolveEffectiveColorToRGB(color.entityColor(), how.layer)));
        else
            setRunColor(sink, color);
    };
    // A field's characters are drawn under a marker of their own, when the drawing in progress tells the marker
    // in force; the text around takes back the one it had.
    const KoDbGlobals* globals = getGlobalsOf(t.request().database);
    const KoGiContext* context = globals ? globals->koGiContext() : nullptr;
    const auto useMarker = [&](const Attr& a) {
        if (how.faded)
            return;
        const KoDbTraitsState* state = context ? context->drawingState() : nullptr;
        if (!state)
            return;
        // With marker 7 in force, a field's run saves 7 and sets 2000000000. The next run outside
        // a field finds a field marker in force and sets 7 again. Further runs of the same field
        // find their marker there and change nothing.
        const std::int64_t marker = state->selectionMarker;
        const bool fieldMarker = marker >= kFieldMarker && marker <= kLastFieldMarker;
        if (a.fieldIndex != 0 && !fieldMarker) {
            t.savedMarker = marker;
            sink.subEntityTraits().setSelectionMarker(kFieldMarker);
        } else if (a.fieldIndex == 0 && fieldMarker) {
            sink.subEntityTraits().setSelectionMarker(t.savedMarker);
        }
    };
    DrawWalk(t, how.progressMeter)
        .walk(
            [&](const std::u16string& text, double x, double y, const Attr& a, std::int32_t, std::u16string_view) {
                if (text.empty())
                    return;
                useMarker(a);
                useColor(a);
                const KoGiTextStyle& style = t.measurer().style(a);
                static_cast<void>(geometry.text(t.world(x, y), t.normal(), t.xAxis(), text.c_str(),
                                                static_cast<std::int32_t>(text.size()), true, style));
            },
            [&](double x0, double y0, double x1, double y1, const Attr& a) {
                // A line sets a colour but no marker, so it stays under the marker in force from
                // the text drawn before it.
                useColor(a);
                // Under-, over- and strike-through lines are solid, whatever the text's linetype.
                if (t.request().database)
                    sink.subEntityTraits().setLineType(t.request().database->continuousLinetype());
                const KoGePoint3d points[2] = {t.world(x0, y0), t.world(x1, y1)};
                static_cast<void>(geometry.polyline(2, points, nullptr, -1));
            });
}

// Gives one fragment for each text run, label or stack part that is not empty. Lines beside the
// text are left out; segments gives those.
std::vector<TextFragment> TextLayout::fragments() const
{
    constexpr std::uint32_t kFragmentContents = TextEditorOutputState::kEscapeBackslash |
                                                TextEditorOutputState::kEscapeBraces |
                                                TextEditorOutputState::kNoParagraphs;
    TextLayoutImp& t = *mImp;
    std::vector<TextFragment> out;
    DrawWalk(t).walk(
        [&](const std::u16string& text, double x, double y, const Attr& a, std::int32_t stackPart,
            std::u16string_view held) {
            if (text.empty())
                return;
            TextFragment f;
            // The writer gets the following character along with each one, and 0 after the last,
            // so it can look one ahead.
            for (std::size_t i = 0; i < text.size(); ++i)
                output_dtext_character(f.text, text[i], i + 1 < text.size() ? text[i + 1] : char16_t(0), t.editor(), a);
            // The run's characters as contents, without format codes; a part of a stack is its text alone.
            if (stackPart == 0) {
                TextEditorLine run;
                Attr look = a;
                // Without overrides the run is written as bare characters; its look is told by the
                // fragment's other members.
                look.overrideMask = 0;
                run.append(held, look);
                f.contents = write_mtext(t.editor(), {run}, 4, kFragmentContents, false);
            } else {
                f.contents = std::u16string(held);
            }
            f.position = t.world(x, y);
            f.direction = t.xAxis();
            f.normal = t.normal();
            // The attributes come from the walk, so height and width factor already include the
            // scale and any fitting of the line.
            f.height = a.height;
            f.widthFactor = a.widthFactor;
            f.obliqueAngle = a.obliqueAngle;
            f.trackingFactor = a.trackingFactor;
            const RunBox box = t.measurer().measure(a, text, false);
            // The width counts from the run's start unless the ink begins later: ink from 0.5 to 4
            // is 3.5 wide, ink from -0.5 to 4 counts as 4.
            f.extents = KoGePoint2d(box.max.x - std::max(box.min.x, 0.0), box.max.y - box.min.y);
            f.underlined = a.underlined();
            f.overlined = a.overlined();
            f.color = t.editor().color_from_index(a.colorIndex).color;
            const TextEditorFont font = TextEditor::font_from_index(a.fontIndex);
            f.fontFile = font.fileName;
            f.bigFontFile = font.bigFontName;
            f.typeface = font.typeface;
            f.bold = a.bold();
            f.italic = a.italic();
            f.textStyle = t.request().textStyle;
            f.stackPart = stackPart;
            out.push_back(std::move(f));
        },
        [](double, double, double, double, const Attr&) {});
    return out;
}

// The first two callbacks do nothing: the walk is made for the highlights alone, one for each
// drawn run of a field's characters.
std::vector<TextHighlight> TextLayout::fieldHighlights() const
{
    TextLayoutImp& t = *mImp;
    std::vector<TextHighlight> out;
    DrawWalk(t).walk([](const std::u16string&, double, double, const Attr&, std::int32_t, std::u16string_view) {},
                     [](double, double, double, double, const Attr&) {},
                     [&](double x0, double y0, double x1, double y1, const Attr& a) {
                         out.push_back({t.world(x0, y0), t.world(x1, y1), a.height});
                     });
    return out;
}

// Collects the lines under and over the text and the bars of stacks, in the colour of the run they
// belong to.
std::vector<TextSegment> TextLayout::segments() const
{
    TextLayoutImp& t = *mImp;
    std::vector<TextSegment> out;
    DrawWalk(t).walk(
        [](const std::u16string&, double, double, const Attr&, std::int32_t, std::u16string_view) {},
        [&](double x0, double y0, double x1, double y1, const Attr& a) {
            out.push_back({t.world(x0, y0), t.world(x1, y1), t.editor().color_from_index(a.colorIndex).color});
        });
    return out;
}

// Adds to the extents it is given without resetting them, so a caller can gather several texts. If
// nothing is drawn they stay as they were, and the result is eInvalidExtents.
Tarn::ErrorStatus TextLayout::extents(KoDbExtents& extents) const
{
    bool any = false;
    for (const TextBox& b : lineBoxes())
        for (const KoGePoint3d& p : b.corners) {
            extents.addPoint(p);
            any = true;
        }
    for (const TextBox& b : maskBoxes())
        for (const KoGePoint3d& p : b.corners) {
            extents.addPoint(p);
            any = true;
        }
    // Lines are added on their own because they can reach outside the line boxes, as a rule over
    // the text does when it lies above the ascent.
    for (const TextSegment& s : segments()) {
        extents.addPoint(s.from);
        extents.addPoint(s.to);
        any = true;
    }
    return any ? Tarn::eOk : Tarn::eInvalidExtents;
}

namespace {

// The laid lines from `first` to `last` written as contents with their format codes. With keepBreaks the break
// that ends the last of them stays; a column break then stays too.
std::u16string contentsOfLines(TextLayoutImp& imp, std::int32_t first, std::int32_t last, bool keepBreaks)
{
    std::vector<TextEditorLine> lines;
    const auto& laid = imp.layout().lines();
    for (std::int32_t i = first; i <= last; ++i) {
        const LaidLine& l = laid[static_cast<std::size_t>(i)];
        const TextEditorLine& source = imp.editor().lines()[static_cast<std::size_t>(l.source)];
        TextEditorLine part;
        part.paraIndex = source.paraIndex;
        part.startStatus = l.startStatus;
        // A laid line that stops before its source line does was cut by a wrap, so it must not
        // take over the source's closing break.
        part.endStatus = l.to == source.length() ? source.endStatus : LineStatus::kSoftWrap;
        // The characters go over one at a time, each with its own attributes, so changes of format
        // within the line are kept.
        for (std::int32_t c = l.from; c < l.to; ++c)
            part.append(std::u16string_view(source.chars).substr(static_cast<std::size_t>(c), 1),
                        source.char_attributes(c));
        // The column break is the line's last character and is taken out by hand. The count of the
        // last command goes down with it, since the counts have to add up to the number of
        // characters; a command left with none is removed.
        if (part.endStatus == LineStatus::kColumn && !keepBreaks) {
            part.chars.pop_back();
            if (!part.commands.empty() && --part.commands.back().count == 0)
                part.commands.pop_back();
            part.endStatus = LineStatus::kSoftWrap;
        }
        lines.push_back(std::move(part));
    }
    return write_mtext(imp.editor(), lines, 4,
                       keepBreaks ? TextEditorOutputState::kStored
                                  : TextEditorOutputState::kStored | TextEditorOutputState::kNoTrailingBreak);
}

} // namespace

// An index out of range and a column without lines both give an empty string.
std::u16string TextLayout::columnContents(std::int32_t index, bool keepBreaks) const
{
    const auto& containers = mImp->layout().containers();
    if (index < 0 || index >= static_cast<std::int32_t>(containers.size()))
        return {};
    const TextEditorContainer& k = containers[static_cast<std::size_t>(index)];
    if (k.firstLine < 0)
        return {};
    return contentsOfLines(*mImp, k.firstLine, k.lastLine, keepBreaks);
}

// The index counts laid lines, not paragraphs, so a line in the middle of a paragraph gives just
// its own part. Its closing break is left out.
std::u16string TextLayout::lineContents(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(mImp->layout().lines().size()))
        return {};
    return contentsOfLines(*mImp, index, index, false);
}

TextLayoutCache::TextLayoutCache() = default;
TextLayoutCache::~TextLayoutCache() = default;

// The request is looked at only when the cache is stale; until then a changed request still gets
// the old layout. The cache owns the result, and the pointer holds until the next rebuild or
// clear.
const TextLayout* TextLayoutCache::layout(const MTextLayoutRequest& request)
{
    if (isStale()) {
        mLayout = TextLayout::create(request);
        // After a failed layout everything stays marked as changed, so the next call tries again
        // instead of returning null for good.
        mChanges = mLayout ? 0u : static_cast<std::uint32_t>(kEverything);
    }
    return mLayout.get();
}

void TextLayoutCache::clear()
{
    mLayout.reset();
    mChanges = kEverything;
}

MTextVersion mtextVersionForFormat(std::int32_t formatVersion)
{
    return static_cast<MTextVersion>(TextEditor::MtextVerFromZsfVer(formatVersion));
}

// Reads the contents and writes them again in the form of the wanted version, without laying
// anything out. A height that is not usable becomes 0.2.
std::u16string rewriteContents(std::u16string_view contents, MTextVersion version, double textHeight)
{
    TextEditor editor{TextEditor::Support{}};
    editor.set_text_height(textHeight > 0.0 && std::isfinite(textHeight) ? textHeight : 0.2);
    read_mtext(editor, contents);
    const auto v = static_cast<std::int32_t>(version);
    return write_mtext(editor, v, v < 3 ? TextEditorOutputState::kStoredOld : TextEditorOutputState::kStored);
}

// Builds a full layout, because converting to a version below 4 goes by how the lines were laid
// out and measured. An empty result can also mean that memory ran out.
std::u16string contentsForOlderVersion(const MTextLayoutRequest& request, MTextVersion version)
{
    // The version is held between 0 and 4, so later versions are written like 4 and need no
    // conversion.
    const auto v = std::max(0, std::min(static_cast<std::int32_t>(version), 4));
    const std::uint32_t flags = v < 3 ? TextEditorOutputState::kStoredOld : TextEditorOutputState::kStored;
    try {
        TextLayoutImp imp(request);
        if (v >= 4)
            return write_mtext(imp.editor(), v, flags);
        std::vector<TextEditorLine> converted =
            convert_lines(imp.editor(), imp.layoutForUpdate(), imp.measurer(), v, false);
        // An empty line after the last break is not written.
        if (converted.size() > 1 && converted.back().length() == 0)
            converted.pop_back();
        // If the conversion leaves no lines, the editor's own text is written instead.
        if (converted.empty())
            return write_mtext(imp.editor(), v, flags);
        return write_mtext(imp.editor(), converted, v, flags);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::u16string contentsForSystemCodePage(std::u16string_view contents)
{
    return prepare_for_multibyte_mtext(contents, TextEditorCharAttributes());
}

std::string singleLineTextForSystemCodePage(std::u16string_view text)
{
    TextEditor editor{TextEditor::Support{.singleLine = true}};
    read_dtext(editor, text);
    return write_multibyte_dtext(editor, editor.lines(), TextEditorOutputState::kWholeText);
}

std::u16string changeContentsCase(std::u16string_view contents, ContentsCase mode)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, contents);
    bool first = true;
    for (TextEditorLine& line : editor.lines()) {
        // Found once from the unchanged line. Since the changed characters go to a new line, these
        // positions stay valid even if a change of case alters the length.
        const std::vector<std::uint8_t> traits = script::traits(line.chars);
        TextEditorLine changed;
        changed.paraIndex = line.paraIndex;
        changed.startStatus = line.startStatus;
        changed.endStatus = line.endStatus;
        for (std::int32_t i = 0; i < line.length(); ++i) {
            const Attr& a = line.char_attributes(i);
            // c gathers one visible character: a letter followed by two combining marks moves i on
            // by 2 and gives c three units.
            std::u16string c = line.chars.substr(static_cast<std::size_t>(i), 1);
            // A character and the marks that follow it change together.
            while (i + 1 < line.length() && !(traits[static_cast<std::size_t>(i + 1)] & kCharacterStop)) {
                c += line.chars[static_cast<std::size_t>(++i)];
            }
            // Special runs and breaks keep their characters as they are, whatever the mode.
            const bool special = a.is_special(Attr::kSpecial) || marks::isBreak(c[0]);
            // The position of c's first unit is worked back from i: for three units starting at 4,
            // i is now 6, and 6 + 1 - 3 = 4.
            const bool wordStart =
                (traits[static_cast<std::size_t>(i + 1 - static_cast<std::int32_t>(c.size()))] & kWordStop) != 0;
            if (!special) {
                switch (mode) {
                case ContentsCase::kUpper: c = script::toUpper(c); break;
                case ContentsCase::kLower: c = script::toLower(c); break;
                case ContentsCase::kFirstUpper:
                    if (first)
                        c = script::toUpper(c);
                    break;
                case ContentsCase::kWordsUpper:
                    if (wordStart)
                        c = script::toUpper(c);
                    break;
                }
            }
            // Once a character other than a space, break or placeholder has been passed, first
            // stays false for the rest of the contents, not just for the line. In "1abc" the digit
            // uses it up, and the "a" stays small.
            if (c[0] != u' ' && !marks::isBreak(c[0]) && c[0] != marks::kPlaceholder)
                first = false;
            changed.append(c, a);
        }
        line = std::move(changed);
    }
    return write_mtext(editor, 4, TextEditorOutputState::kStored | TextEditorOutputState::kNoTrailingBreak);
}

std::u16string plainText(std::u16string_view contents, bool keepFieldCodes)
{
    static_cast<void>(keepFieldCodes);
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, contents);
    return write_unicode_text(editor);
}

} // namespace kodb::text
