#pragma once

#include <kodb/text/editor/text_editor.h>

#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include <cstdint>
#include <vector>

class KoDbHostApplicationProgressMeter;

namespace kodb::text {

class TextMeasurer;

/// A piece of a laid-out line drawn in one go: characters of one look and one direction, or a tab, or a stack.
struct LaidSegment
{
    enum Kind : std::uint8_t { kText, kTab, kStack, kPlaceholder, kLabel };
    std::int32_t from = 0; ///< first character in the source line
    std::int32_t to = 0;   ///< one past the last
    Kind kind = kText;
    bool rightToLeft = false;
    double x = 0.0;     ///< start along the line from the line's edge (downwards in vertical text), unscaled
    double width = 0.0; ///< advance
    TextEditorCharAttributes attributes;
    std::u16string label; ///< the text of a numbering label
};

/// One line as the layout made it from a line of the editor: a wrapped part of it, or all of it.
struct LaidLine
{
    std::int32_t source = 0; ///< index of the editor's line
    std::int32_t from = 0;
    std::int32_t to = 0; ///< one past the last character, the break mark included
    LineStatus startStatus = LineStatus::kParagraph;
    LineStatus endStatus = LineStatus::kSoftWrap;
    std::int32_t paraIndex = 0;
    std::int32_t container = 0;
    bool brokenInWord = false;
    /// The numbering label and the first word did not fit together: this line holds the label alone, and the text
    /// goes on in the next line, which starts with the list's tab.
    bool numberingOverflow = false;
    bool followsNumberingOverflow = false;
    std::vector<double> labelLevelWidths; ///< how long each level of the label is, the tab after it left out
    double width = 0.0; ///< of the text without its trailing white space; across the line in vertical text
    double trail = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double height = 0.0;    ///< text height / 3 plus the ascent; the length of the line in vertical text
    double inkBottom = 0.0; ///< the lowest and highest ink of horizontal text, from its base line
    double inkTop = 0.0;
    double startIndent = 0.0;
    double endIndent = 0.0;
    double edge = 0.0; ///< offset from the container's left edge by the alignment
    double size = 0.0;
    double widthScale = 1.0;  ///< single-line text fitted between two points: its characters widened by this
    double heightScale = 1.0; ///< single-line text aligned between two points: its characters enlarged by this
    KoGePoint3d drawPos;      ///< start of the base line in the editor's space
    KoGePoint2d offset;       ///< in the container, scaled
    std::vector<LaidSegment> segments;

    bool startOfParagraph() const { return startStatus >= LineStatus::kParagraph; }
    /// How much a stretched line's characters are drawn longer along it than they were measured.
    double stretch() const { return widthScale * heightScale; }
    bool endOfParagraph() const { return endStatus >= LineStatus::kParagraph; }
};

/// One column (or the whole text without columns) as the layout fills it.
struct TextEditorContainer
{
    KoGePoint2d offset;
    double width = 0.0;
    double height = 0.0; ///< 0 is unlimited
    std::int32_t firstLine = -1;
    std::int32_t lastLine = -1;
    double actualWidth = 0.0;
    double actualHeight = 0.0;
    double trailingSize = 0.0;
    double lowExtent = 0.0;
    double highExtent = 0.0;
};

/// How far the parts of a stack move across it: those of a decimal stack so that their decimal characters stand
/// one above the other, the part with less before its decimal character by the difference. Neither moves in a stack
/// of another type, nor when a part lacks the character. The texts are those that the fonts draw, in the stacked look.
struct StackShifts
{
    double top = 0.0;
    double bottom = 0.0;
};
StackShifts decimal_stack_shifts(TextMeasurer& measurer, const TextEditorCharAttributes& stacked,
                                 const TextEditorStack& stack, std::u16string_view top, std::u16string_view bottom);

/// The layout of an editor's text: lines wrapped to the width, distributed over containers, measured and placed.
class EditorLayout
{
public:
    /// What spacing() adds, as a set of bits.
    enum Spacing : std::int32_t {
        kUseAscentDescent = 0x1,
        kSpaceBefore = 0x2,
        kInterlineAndAfter = 0x4,
        kIgnoreParagraph = 0x8,
        kFullPitch = kSpaceBefore | kInterlineAndAfter,
        kTextOnly = kUseAscentDescent | kSpaceBefore,
    };
    static constexpr double kHeightFactor = 0.975;
    static constexpr double kAscentPart = 3.0;
    static constexpr double kDescentPart = 1.0;
    /// The character box in parts: three above the base line and one below, of four.
    static constexpr double kSumOfParts = kAscentPart + kDescentPart;
    static constexpr double kAscentFraction = kAscentPart / kSumOfParts;
    static constexpr double kDescentFraction = kDescentPart / kSumOfParts;
    static constexpr double kLineFactor = 4.0 / 3.0;
    static constexpr double kInterlineFactor = 1.0 / 3.0;
    static constexpr double kTotalFactor = kLineFactor + kInterlineFactor;
    static constexpr std::int32_t kMaxContainers = 99;

    EditorLayout(TextEditor& editor, TextMeasurer& measurer);

    /// Which lines exist and which container each fills.
    void rewrap_lines();
    /// Where each line stands.
    void readjust_mtext_lines();
    /// Single-line text: every line goes into the first container, unwrapped; false always, as such text never
    /// starts another container.
    bool accumulate_dtext_line(std::int32_t line, std::int32_t container);
    /// Places the lines of single-line text by its justification modes, one pitch apart.
    void readjust_dtext_lines();
    /// Single-line text fitted (horizontal mode 5) or aligned (mode 3) between its two points: the line's width
    /// scale, or its height scale with its ascent and descent, brings its length to the length between them.
    void fit_dtext(LaidLine& line) const;
    void align_dtext(LaidLine& line) const;
    /// The placing that the text's kind takes.
    void readjust_lines();

    const std::vector<LaidLine>& lines() const { return mLines; }
    const std::vector<TextEditorContainer>& containers() const { return mContainers; }
    TextEditor& editor() const { return mEd; }
    /// The meter that moves on for every line adjusted, or null.
    void set_progress_meter(KoDbHostApplicationProgressMeter* meter) { mMeter = meter; }

    double spacing(const LaidLine& line, std::int32_t flags) const;
    double spacing(const LaidLine& line, double& before, double& after) const;
    double baseline_adjustment(const LaidLine& line) const;
    /// How far a run aligned to the centre or top of its line moves along y where the line's pitch is set exactly
    /// (by its paragraph, or by the text without a paragraph spacing) and its characters rise above that pitch:
    /// down by half or all of the excess. 0 otherwise. Scaled.
    double global_flow_adjustment(const LaidLine& line, const TextEditorCharAttributes& attributes) const;
    /// How far a run of a height (scaled) rises in its line by its flow alignment: to the middle or the top of
    /// the line's ascent. Scaled.
    double local_flow_adjustment(const LaidLine& line, std::int32_t flow, double height) const;
    double actual_width() const;
    double actual_height() const;
    std::int32_t find_last_line() const;

    /// How far a line is pushed across its column by its alignment: 0 left, 1 right.
    double alignFactor(const LaidLine& line) const;
    static double horz_attach_factor(std::int32_t attachment);
    static double vert_attach_factor(std::int32_t attachment);

private:
    class Adjuster;
    void wrapLine(std::int32_t source, double width);
    void adjust(LaidLine& line, double width, bool record);
    void adjustEmpty(LaidLine& line);
    /// A line of dimension text after its break gives up the spaces and the room before the ink that start it.
    void hangDimensionLead(LaidLine& line, const TextEditorLine& source, std::int32_t end) const;
    void adjustVertical(LaidLine& line);
    void repositionVertical(std::int32_t index);
    double columnsExtent() const;
    void startContainer(std::int32_t line, std::int32_t index);
    bool accumulate(std::int32_t line, std::int32_t index, bool& beforeLast);
    void reposition(std::int32_t index);
    double edgeOffset(const LaidLine& line, double containerWidth) const;
    void justify(LaidLine& line, double breakWidth);
    const TextEditorParaAttributes& para(const LaidLine& line) const;

    TextEditor& mEd;
    TextMeasurer& mMeasure;
    KoDbHostApplicationProgressMeter* mMeter = nullptr;
    std::vector<LaidLine> mLines;
    std::vector<TextEditorContainer> mContainers;
};

} // namespace kodb::text
