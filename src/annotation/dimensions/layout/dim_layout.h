#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/classes/rx_object.h>

#include "database/entities/dimension_types.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class KoDbBreakData;
class KoDbBreakPointRef;
class KoDbDatabase;
class KoDbDimStyleTableRecord;
class KoDbDimension;
class KoDbDimensionObjectContextData;
struct KoDbDimensionFormattedText;
class KoDbEntity;
class KoDbImpDimension;
class KoDbLine;
class KoDbMText;
class KoDbMTextObjectContextData;
class KoDbTextStyleTableRecord;
template <class T>
class KoDbObjectPointer;

/// One run of the engine that turns a dimension and its effective dimension variables into the entities of its
/// block, answers its measured value, or formats the text that a value would show. A layout lives for one
/// operation: the dimension makes the layout of its kind, runs one entry operation and drops it. Everything a
/// kind computes happens in the canonical frame, where the dimension line runs along X.
///
/// The eight working points have names; each kind says which of them it uses.
class KoDbDimLayout : public KoRxObject
{
public:
    KORX_DECLARE_MEMBERS(KoDbDimLayout);
    /// What a run produces.
    enum RunMode : std::int32_t {
        kMeasure = 0,
        kFormatText = 1,
        kGraphics = 2,
        kGraphicsWithDefinitionPoints = 3,
        kCollectLines = 4,
    };
    /// The kind codes, as files and break data know them.
    using Kind = kodb::DimensionTypes::Kind;
    using enum kodb::DimensionTypes::Kind;
    /// Where the text went and where the arrowheads went.
    enum TextFit : std::int32_t { kTextInside = 0, kTextOutside = 1, kTextOnLeader = 4, kTextUndecided = 5 };
    enum ArrowFit : std::int32_t { kArrowsInside = 0, kArrowsOutside = 1, kArrowsSuppressed = 2, kArrowsUndecided = 3 };

    /// A line that a collecting run found, with the index of the part it draws.
    struct LineRecord
    {
        std::int32_t index = 0;
        KoGePoint3d start;
        KoGePoint3d end;
        /// An arc about start (its centre) with this radius, counterclockwise between the two angles.
        bool isArc = false;
        double radius = 0.0;
        double startAngle = 0.0;
        double endAngle = 0.0;
    };

    /// The effective dimension variables of a run. While nothing overrides the dimension's own style, the run
    /// reads that record itself; a dimension with overrides, one whose style cannot be read and a run that sets a
    /// variable work on a scratch record of the shared pool instead. The own style, once read, stays open for read
    /// until the layout ends, with a scratch record or without: what the run reads cannot change under it, nor can
    /// a change of the style rebuild the dimension again from inside its own run.
    class RunVariables
    {
    public:
        RunVariables() = default;
        ~RunVariables();
        RunVariables(const RunVariables&) = delete;
        RunVariables& operator=(const RunVariables&) = delete;

        explicit operator bool() const { return read() != nullptr; }
        const KoDbDimStyleTableRecord* operator->() const { return read(); }
        const KoDbDimStyleTableRecord& operator*() const { return *read(); }
        /// The record read, for the readers that take one by pointer.
        KoDbDimStyleTableRecord* get() const { return read(); }
        /// Whether the run reads the dimension's own style record, unchanged.
        bool readsOwnStyle() const { return mOwn && !mScratch; }
        /// Reads the dimension's own style record, which the caller opened for read and which this closes.
        void readOwnStyle(KoDbDimStyleTableRecord* record);
        /// The scratch record, made first from the own style when the run reads that; it is the run's to fill
        /// otherwise.
        KoDbDimStyleTableRecord& writable();
        /// Closes the own style and gives the scratch record back.
        void release();

    private:
        KoDbDimStyleTableRecord* read() const { return mScratch ? mScratch : mOwn; }

        KoDbDimStyleTableRecord* mOwn = nullptr;
        KoDbDimStyleTableRecord* mScratch = nullptr;
    };

    KoDbDimLayout(KoDbImpDimension& dimension, std::int32_t kind);
    virtual ~KoDbDimLayout();
    /// A layout lives for one run, and a rebuild of many dimensions makes one after the other: the memory of the
    /// last one a thread gave back serves its next of the same size.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;
    KoDbDimLayout(const KoDbDimLayout&) = delete;
    KoDbDimLayout& operator=(const KoDbDimLayout&) = delete;

    // The entry operations

    /// The measured value, scaled by DIMLFAC; nothing is written back.
    Tarn::ErrorStatus measurement(double& value);
    /// The text that the value shows with the given user text (null: the dimension's).
    Tarn::ErrorStatus formatMeasurement(std::u16string* text, double value, const char16_t* userText);
    /// Computes the graphics of one scale's data (null: the current) and hands them to that data.
    Tarn::ErrorStatus generate(bool withDefinitionPoints, KoDbDimensionObjectContextData* data);
    /// Whether the dimension is annotative, as its caller has just asked it while the dimension's own style was
    /// readable: a run that reads that style finds the same answer and takes this one.
    void knowAnnotative(bool annotative) { mKnownAnnotative = annotative; }
    /// The lines that a graphics run would draw, with their part indices; nothing is made.
    Tarn::ErrorStatus collectLines(std::vector<LineRecord>& lines);
    /// Places the frame of the last run, in which collected lines lie, in the world. The matrix is the layout's
    /// own, made again when it is asked after the frame has moved.
    const KoGeMatrix3d& frameToWorld() const;
    /// Carries points of the frame into the world as frameToWorld's matrix does, to the bit.
    void placeInWorld(std::span<KoGePoint3d> points) const;
    /// The frame's turn about Z through the origin: the general rotation about that axis, to the bit.
    static KoGeMatrix3d turnAboutZ(double angle);
    /// The cosine and sine of an angle, as std::cos and std::sin answer them.
    static void cosineAndSine(double angle, double& cosine, double& sine);
    /// Whether an angle is a whole number of turns, within a millionth of a radian.
    static bool isZeroAngle(double angle);
    /// The linetype and material that a part names in the drawing it is made for: its own answer, or, for a part
    /// outside any drawing that holds the mode of a standard record (one made to join the drawing), that record of
    /// the drawing.
    static KoDbObjectId linetypeIn(const KoDbEntity& part, const KoDbDatabase* drawing);
    static KoDbObjectId materialIn(const KoDbEntity& part, const KoDbDatabase* drawing);
    /// A part made to join the drawing that stays outside it, as a move into the block failed, names the drawing's
    /// standard records again, as every part made outside a drawing does.
    static void keepStandardRecords(KoDbEntity& part, const KoDbDatabase* drawing);

    /// An angle of the style's angular unit in radians: the base takes it as it is; the angular layouts turn
    /// degrees (units 0 and 1) and grads (2) into radians in [0, 2 pi) and take any other unit as radians.
    virtual double angleToRadians(double angle) const;

    KoDbImpDimension& dimension() const { return mDimension; }
    std::int32_t kind() const { return mKind; }
    const KoDbDimStyleTableRecord& style() const { return *mStyle; }

protected:
    // What the kinds give bodies of their own

    virtual Tarn::ErrorStatus layout() { return Tarn::eOk; }
    /// Writes the kind's prefix (radius, diameter) before the value; the base writes none.
    virtual void writeKindPrefix(std::u16string& text, bool primary) const;
    virtual double displayValue(double value) const { return value; }
    virtual void applyLinearScale();
    virtual void addDefinitionPoints();
    virtual void computeFrameAngle() {}
    virtual Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data);
    virtual void finish();
    // The steps between the world and the frame of the text: into the dimension's plane, by its horizontal rotation,
    // into the frame, and back. Each kind moves its own points through transformPoints; the text's position goes
    // along into the plane and the horizontal, not into the frame.
    virtual void toPlane();
    virtual void rotateByHorizontal();
    virtual void rotateToFrame();
    virtual void rotateFromFrame();
    virtual void rotateBackHorizontal();
    virtual void toWorld();
    /// Moves the kind's points by a matrix, the text's position too with `withText`; the base has none to move.
    virtual void transformPoints(const KoGeMatrix3d&, bool) {}
    /// Whether the frame turns from the plane's horizontal, so that the frame steps move the points.
    virtual bool turnsFrame() const { return mFrameAngle != 0.0; }

    Tarn::ErrorStatus run(KoDbDimensionObjectContextData* data);

    // Numbers

    double roundedMeasurement(bool primary) const;
    /// The primary or alternate text of a value with its tolerance or limit texts (the upper and lower texts stay
    /// empty without them).
    /// A suffix is appended to every number and asks for the kind's prefix before the value; without one (the
    /// user's post text placed the value itself) there is no prefix.
    void formatValue(double value, bool alternate, const std::optional<std::u16string>& suffix, std::u16string& text,
                     std::u16string& upper, std::u16string& lower) const;
    /// A number of one piece of the text; `value` marks the measured value itself, whose fractions may stack.
    std::u16string formatNumber(double value, std::int32_t piece, bool isValue = false) const;
    /// The piece that formats the tolerances of the primary or the alternate value, and the upper and lower
    /// deviations in the units they are shown in.
    struct ToleranceDeviations
    {
        std::int32_t piece;
        double plus;
        double minus;
    };
    ToleranceDeviations toleranceDeviations(bool alternate) const;
    /// The upper and lower texts of a toleranced value; each ends in the tail. Kept apart from formatValue, whose
    /// plain case is by far the most common, so that it stays small.
    [[gnu::noinline]] void formatTolerances(bool alternate, std::u16string_view tail, std::u16string& upper,
                                            std::u16string& lower) const;
    /// The bounds of a value given as limits: the text keeps only the kind's prefix (when `prefixed`).
    [[gnu::noinline]] void formatLimits(double value, bool alternate, bool prefixed, std::u16string_view tail,
                                        std::u16string& text, std::u16string& upper, std::u16string& lower) const;
    std::u16string formatAngle(double value) const;

    // The frame

    bool isLinear() const { return mKind == kRotated || mKind == kAligned; }
    bool isAngular() const { return mKind == kTwoLineAngular || mKind == kThreePointAngular; }
    bool isRadial() const { return mKind == kDiametric || mKind == kRadial; }
    bool isArcLength() const { return mKind == kArcLength; }
    void setFrameRotation(double angle);
    KoGePoint3d toFrame(const KoGePoint3d& p) const;
    KoGePoint3d fromFrame(const KoGePoint3d& p) const;
    static KoGePoint3d polarPoint(const KoGePoint3d& p, double angle, double distance);
    static double sign(double x) { return x < 0.0 ? -1.0 : 1.0; }
    /// Brings an angle between -π/2 and π/2 (to π/2 for a vertical one when upward); true when it turned over.
    static bool normalizeTextAngle(double& angle, bool upward);
    static double roundToInteger(double x);
    /// The obliquing angle that the extension lines follow: π/2 for none.
    double effectiveOblique() const;

    // Decisions shared by the kinds

    bool isBoxed() const;
    /// An inspection dimension whose frame has round (bit 1) or angular (bit 2) ends.
    bool hasFramedEnds() const { return mInspection && (mInspectionFlags & 3) != 0; }
    /// The frame, dividers, label and rate of an inspection dimension around the frame point.
    void drawInspectionFrame(const KoGePoint3d& framePoint, std::int32_t alignment, double textAngle);
    /// Where the value, label and rate of an inspection dimension go along the text, from the anchor.
    void layoutInspectionTexts(KoGePoint3d& value, const KoGePoint3d& anchor, KoGePoint3d& label, KoGePoint3d& rate,
                               std::int32_t alignment, double textAngle) const;
    bool textOverExtensionLine() const;
    bool textMayMove() const;
    bool textFloats() const { return textMayMove() && !textOverExtensionLine(); }
    bool isSplit() const;
    bool oneDimLineSuppressed() const;
    bool textNeedsLanding() const;
    bool textHalfReach(double& half) const;
    void textClearance(double& along, double& across) const;
    void effectiveSuppression(bool reversed, bool& sd1, bool& sd2) const;

    // The fit decisions

    void computeTextBox();
    void fitTextAndArrows(double x1, double x2);

    // The text

    void buildText();
    void leaveWithoutText(bool dynamic);
    /// The dimension's text style, read in place or opened for read into `opened`; null when it cannot be opened.
    const KoDbTextStyleTableRecord*
    openTextStyle(std::optional<KoDbObjectPointer<KoDbTextStyleTableRecord>>& opened) const;
    /// Builds the formatted text from the measurement, the user text and the style.
    void formatDimensionText();
    /// The text this run's scale keeps from its last layout, made ready for what this run formats from; null when
    /// the text is not kept.
    KoDbDimensionFormattedText* keptFormattedText() const;
    std::u16string userTextOfDimension() const;
    /// The user text cut around its value markers, with the style's post texts and the alternate brackets.
    struct TextPieces
    {
        std::array<std::u16string, 3> around;
        bool primaryFirst = true;
        std::optional<std::u16string> primarySuffix;
        std::optional<std::u16string> alternateSuffix;
        /// False, with the user text as the formatted text and the only piece, when it has no place for the value.
        bool valuePlaced = true;
    };
    TextPieces parseDimensionText();
    [[gnu::noinline]] void parseUserText(TextPieces& pieces);
    /// The main and lower texts, an inspection dimension's label and rate, and the room they take. The text style is
    /// the dimension's, open for read (null when it could not be opened).
    void makeDimensionText(const KoDbTextStyleTableRecord* textStyle);
    /// The background the dimension's texts take: the style's fill value (0 none, 1 the background colour, 2 a
    /// colour of its own), the colour and the scale.
    struct TextBackground
    {
        std::int32_t fill = 0;
        KoCmColor color;
        double scale = 1.25;
    };
    TextBackground textBackground() const;
    /// A text of the dimension, in its properties and the look of its style.
    /// The text style is the dimension's, open for read (null when it could not be opened). With `currentData`, the
    /// text's current scale data are given there, for the steps after that hand them on. With `plain` the contents
    /// are known to hold neither a null character nor a field code.
    std::unique_ptr<KoDbMText> newDimensionMText(std::u16string contents, const TextBackground& background,
                                                 const KoDbTextStyleTableRecord* textStyle,
                                                 KoDbMTextObjectContextData** currentData = nullptr,
                                                 bool plain = false);
    /// Gives a text the background of a dimension whose style fills it.
    [[gnu::noinline]] static void fillTextBackground(KoDbMText& text, const TextBackground& background);
    /// The main and lower texts of a formatted text that holds the below-the-line marker at `marker`.
    [[gnu::noinline]] bool makeSplitText(std::size_t marker, const TextBackground& background,
                                         const KoDbTextStyleTableRecord* textStyle);
    /// The label and rate texts of an inspection dimension.
    [[gnu::noinline]] void makeInspectionTexts(const KoDbDimension& dimension, const TextBackground& background,
                                               const KoDbTextStyleTableRecord* textStyle);
    /// Gives a text the dimension's normal, unless it has it to the bit already (as a new text has that of the XY
    /// plane). The direction that a new normal gives goes for the one the text is placed with.
    void putInDimensionPlane(KoDbMText& text) const;
    /// The room the texts take; the main text keeps a little room when it has contents but measures nothing.
    void measureDimensionText(bool mainHasContents, const KoDbTextStyleTableRecord* textStyle);
    /// Measures the main text into the text width and height.
    void measureMainText(const KoDbTextStyleTableRecord* textStyle);
    /// The text of the three pieces around the values and of the values (each with its upper and lower tolerance
    /// or limit, empty without them), in the order they show.
    std::u16string assembleDimensionText(const std::array<std::u16string, 3>& around,
                                         const std::array<std::u16string, 3>& first,
                                         const std::array<std::u16string, 3>& second) const;
    /// Appends a value's tolerance or limit texts: the upper alone, or both stacked with the separator (found on
    /// first use and kept in `stackSeparator`), at the tolerances' height.
    [[gnu::noinline]] void appendTolerance(std::u16string& assembled, const std::u16string& up,
                                           const std::u16string& down,
                                           std::optional<std::u16string>& stackSeparator) const;
    std::u16string toleranceStackSeparator() const;
    void positionTextOnLine(const KoGePoint3d& end1, const KoGePoint3d& end2, double dir, double a1, double a2);
    std::int32_t measureTextBreak(double e1, double e2);
    void applyVerticalTextOffset(bool reverse);
    void placeText(std::int32_t alignment);

    // The dimension line

    void fitDimensionLine(KoGePoint3d& limit1, const KoGePoint3d& end1, const KoGePoint3d& end2, KoGePoint3d& limit2,
                          bool reversed);
    void limitAtOutsideText(KoGePoint3d& limit2, KoGePoint3d& limit1, const KoGePoint3d& end1, const KoGePoint3d& end2,
                            double dir, bool q, bool oneSuppressed);
    void limitsOfOneHalf(KoGePoint3d& limit1, KoGePoint3d& limit2, const KoGePoint3d& end1, const KoGePoint3d& end2,
                         double dir, bool sd1, bool sd2, bool q);
    void drawDimensionLine(KoGePoint3d& limit1, const KoGePoint3d& end1, const KoGePoint3d& end2, KoGePoint3d& limit2,
                           bool reversed);
    /// The leader of free radial or diametric text from beside the near end; nothing is drawn with no lines.
    void drawFreeRadialLeader(KoGePoint3d& nearEnd, const KoGePoint3d& farEnd, bool noLines);
    bool drawTextLeader(const KoGePoint3d& end1, const KoGePoint3d& end2, KoGePoint3d& anchor, bool sd1, bool sd2);
    /// The level leader of horizontal text beside a turned line's extension; false when it does not apply.
    bool leaderBesideLine(const KoGePoint3d& end1, const KoGePoint3d& end2, KoGePoint3d& anchor, bool sd1, bool sd2,
                          double near, double dy, double hw, double a, bool& result);
    /// What the drawing of one straight dimension line works with: its limits and ends, the effective suppression,
    /// the direction and the arrowheads' insets.
    struct DimLineRun
    {
        KoGePoint3d& limit1;
        const KoGePoint3d& end1;
        const KoGePoint3d& end2;
        KoGePoint3d& limit2;
        bool reversed = false;
        bool sd1 = false;
        bool sd2 = false;
        double dir = 1.0;
        double i1 = 0.0;
        double i2 = 0.0;
        bool diametricOut = false;
    };
    void drawLinePieces(const DimLineRun& run);
    bool drawLeaderOrLanding(const DimLineRun& run);
    void drawInnerLine(const DimLineRun& run);
    void drawLineEnds(const DimLineRun& run);
    /// One piece of the dimension line, through the jog while it waits to be drawn.
    void drawDimLinePiece(const KoGePoint3d& from, const KoGePoint3d& to, bool useJogPosition);
    /// Reads whether a linear dimension's line carries a jog and how high it is.
    void setupJog();
    /// Draws a piece of the dimension line with the jog; false when it was drawn plainly for want of room or of a
    /// usable position (the next piece then tries).
    bool drawJog(const KoGePoint3d& from, const KoGePoint3d& to, bool useStoredPosition);

    // Arrowheads

    void setupArrows();
    std::int32_t arrowFlipState();
    void drawArrow(const KoGePoint3d& tip, double length, double halfWidth, double direction, bool firstEnd);
    bool insertArrowBlock(KoDbObjectId block, const KoGePoint3d& tip, double rotation);
    void drawFilledTriangle(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c);
    void drawFlippedArrowTail(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& tip);
    /// An arrowhead at an end of a dimension arc, pointing in the given direction.
    void drawArcArrow(const KoGePoint3d& tip, double length, double halfWidth, double angle, bool firstEnd);
    /// The two pieces of a flipped arrowhead on an arc, on the circle through the tip about the arc's centre.
    void drawFlippedArcArrowTail(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& tip, bool firstEnd);

    // Making entities

    /// The colour, line weight and linetype that the layout last gave a line or a solid through the setters, and
    /// that part while the run's data holds it (null otherwise). A new part of the same class and look takes the
    /// common properties that part ended with: the values the same setters give it from the same start.
    ///
    /// The part is not owned here. It is kept only once the run has data, and every line and solid is handed to
    /// that data as soon as it is made; the data holds its parts until they move into the block or are let go,
    /// and neither happens while a run is under way. Each run starts with no part kept, so that a layout run again
    /// never reaches a part of the run before.
    struct PartLook
    {
        const KoDbEntity* part = nullptr;
        KoCmColor color;
        std::int32_t lineWeight = 0;
        KoDbObjectId linetype;
    };
    mutable PartLook mLineLook;
    mutable PartLook mSolidLook;
    /// Gives a new part outside the drawing the common properties of the last part of the same look; false, with
    /// nothing done, when there is none or the part has values of its own.
    bool copyLook(KoDbEntity& part, const PartLook& look, const KoCmColor& color, std::int32_t lineWeight,
                  KoDbObjectId linetype) const;
    /// Gives a new part outside the drawing the common properties of another part, as the setters go: write enabled,
    /// the values, then what the part's class adds.
    void copyCommonLook(KoDbEntity& part, const KoDbEntity& from) const;
    /// The kinds of part whose first look of a run may come from a run before.
    enum class CarriedKind : std::int32_t { kLine = 0, kSolid = 1, kDefinitionPoint = 2, kText = 3 };
    /// Whether a new part would end with the drawing's defaults and the given colour and line weight alone: it takes
    /// the defaults from the shared copy, the dimension has no layer, linetype, material or linetype scale that
    /// differs from them, it is given no linetype, and its colour is looked up in no drawing. Such a look is the same
    /// in every run that starts from the same defaults.
    bool takesDefaultsAlone(const KoDbEntity& part, const KoCmColor& color, KoDbObjectId linetype) const;
    /// Gives a part that takes the defaults alone the look that a run before worked out for its kind, colour and line
    /// weight from the same defaults; false, with nothing done, when no run did.
    /// A look of a kind that ends on a layer of its own (the definition points) is found only for that layer.
    bool copyCarriedLook(KoDbEntity& part, CarriedKind kind, const KoCmColor& color, std::int32_t lineWeight,
                         KoDbObjectId layer = KoDbObjectId::kNull) const;
    /// Keeps the look of a part that took the defaults alone, just given through the setters, for the runs after.
    void carryLook(const KoDbEntity& part, CarriedKind kind, const KoCmColor& color, std::int32_t lineWeight,
                   KoDbObjectId layer = KoDbObjectId::kNull) const;
    /// Gives the first definition point of a run its look: the drawing's defaults and the dimension's properties,
    /// colour ByBlock and the definition points' layer, by the setters or as a run before worked them out.
    void giveDefinitionPointLook(KoDbEntity& marker) const;
    /// Gives a simple entity that is new and write enabled in this open the layout's normal when that is +Z, as its
    /// class's setNormal stores it; false, with nothing done, for any other normal, which the setter must store.
    bool givePlusZNormal(KoDbEntity& part) const;
    /// Keeps the part, which has just been given the look through the setters, as the last of it, when the run's
    /// data is sure to take it. A colour with a name is not kept: its setter looks it up in the drawing.
    void rememberLook(const KoDbEntity& part, PartLook& look, const KoCmColor& color, std::int32_t lineWeight,
                      KoDbObjectId linetype) const;
    /// A line of the frame with the dimension's properties, for the run's data to take at once (a later line of the
    /// same look copies it); null when its ends coincide.
    std::unique_ptr<KoDbLine> makeLine(const KoGePoint3d& start, const KoGePoint3d& end, const KoCmColor& color,
                                       std::int32_t lineWeight, KoDbObjectId linetype) const;
    /// A plain line of the dimension, not cut by breaks.
    void emitLine(const KoGePoint3d& start, const KoGePoint3d& end, const KoCmColor& color, std::int32_t lineWeight,
                  KoDbObjectId linetype);
    /// A line of a part that breaks may cut (0 and 1 the extension lines, 3 the dimension line).
    void drawBreakableLine(std::int32_t index, const KoGePoint3d& start, const KoGePoint3d& end, const KoCmColor& color,
                           std::int32_t lineWeight, KoDbObjectId linetype);
    void drawLineWithGaps(const KoGePoint3d& start, const KoGePoint3d& end, const std::vector<KoGePoint3d>& gaps,
                          const KoCmColor& color, std::int32_t lineWeight, KoDbObjectId linetype);
    /// An arc of the frame with the dimension's properties (angles in the frame); null for a radius below 1e-10.
    std::unique_ptr<KoDbEntity> makeDimensionArc(const KoGePoint3d& centre, double radius, double startAngle,
                                                 double endAngle, const KoCmColor& color, std::int32_t lineWeight,
                                                 KoDbObjectId linetype) const;
    /// A plain arc of the dimension, not cut by breaks; with `continuous` it takes the continuous linetype.
    void addDimensionArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                         const KoCmColor& color, std::int32_t lineWeight, KoDbObjectId linetype, bool continuous);
    /// The arc with the stretches between each pair of break points left open.
    void addBrokenDimensionArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                               const std::vector<KoGePoint3d>& breaks, const KoCmColor& color, std::int32_t lineWeight,
                               KoDbObjectId linetype);
    /// The arc through three points of the frame, from the first to the third, in the dimension line's colour;
    /// false when the points give no circle.
    bool addDimensionArcThrough3Points(const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3);
    bool addArcThrough3Points(const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3,
                              const KoCmColor& color);
    /// The arc-length symbol before or above text at the point, drawn at the text's angle.
    void drawArcSymbol(const KoGePoint3d& at, double textAngle, std::int32_t alignment);
    /// Dimension breaks: loaded at preparation and let go with the layout. eOutOfMemory when their references find
    /// no room in a list: the run would draw the dimension without some of them.
    Tarn::ErrorStatus collectBreakData();
    void releaseBreaks();
    KoGePoint3d worldToFrame(const KoGePoint3d& p) const;
    /// Appends the gaps that the references' objects leave on the segment of the frame; false for no references
    /// or a segment without length.
    bool gapsOnSegment(const KoGePoint3d& start, const KoGePoint3d& end, const std::vector<KoDbBreakPointRef*>& refs,
                       std::vector<KoGePoint3d>& gaps) const;
    bool gapsOnArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                   const std::vector<KoDbBreakPointRef*>& refs, std::vector<KoGePoint3d>& gaps) const;
    /// The static break points of a part (world) and the references that break it: 0 to 2 their own, 3 the rest.
    const std::vector<KoGePoint3d>& staticBreaksOf(std::int32_t index) const;
    const std::vector<KoDbBreakPointRef*>& breakRefsOf(std::int32_t index) const;
    /// An arc of a part that breaks may cut (0 the first extension line, 3 the dimension line).
    void drawBreakableArc(std::int32_t index, const KoGePoint3d& centre, double radius, double startAngle,
                          double endAngle, const KoCmColor& color, std::int32_t lineWeight, KoDbObjectId linetype);
    /// Takes a part of the text over: its position (in the horizontal frame) and direction go to the plane, it is
    /// anchored at the requested attachment and then given the dimension's own without moving, and it joins the
    /// layout's entities.
    /// The text's current scale data are looked up here unless `currentData` gives them.
    void placeDimensionText(KoDbMText* text, std::int32_t attachment, const KoGePoint3d& position, double angle,
                            KoDbMTextObjectContextData* currentData = nullptr);
    /// The definition points of a kind, on "Defpoints" in colour ByBlock. They end alike: the first takes the
    /// properties through the setters, the others copy what it ended with.
    void addDefinitionPointsAt(std::initializer_list<KoGePoint3d> points);
    /// Gives the entity the dimension's common properties.
    void takeProperties(KoDbEntity& entity) const;
    /// What every part takes from the dimension: its layer and linetype (when valid), material and linetype scale.
    struct SharedProperties
    {
        KoDbObjectId layer;
        KoDbObjectId linetype;
        KoDbObjectId material;
        double linetypeScale = 1.0;
    };
    mutable std::optional<SharedProperties> mShared;
    /// Which of the shared properties a part that took its defaults from `mDefaults` must still be given: such a
    /// part holds the defaults' values, so this is decided once a run.
    struct SharedSetters
    {
        bool layer = false;
        bool linetype = false;
        bool material = false;
        bool linetypeScale = false;
    };
    mutable std::optional<SharedSetters> mSettersAfterDefaults;
    /// Which of the shared properties differ from those of the entity.
    SharedSetters settersFor(const KoDbEntity& entity) const;
    /// The shared properties, read from the dimension the first time they are asked for.
    const SharedProperties& sharedProperties() const;
    /// The shared properties that a part which took the defaults must still be given; the defaults are found the
    /// first time.
    const SharedSetters& settersAfterDefaults() const;
    /// Whether the part stores the dimension's layer, linetype, material and linetype scale as the dimension stores
    /// them, so that none of the shared properties differs from its own; false may also mean that the ids must be
    /// compared.
    bool storesSharedProperties(const KoDbEntity& part) const;
    /// Whether a part is outside any drawing and none of its common properties has been set: only such a part may
    /// take its common properties by a copy.
    static bool isUnsetNewPart(const KoDbEntity& part);
    /// Whether a part takes the drawing's defaults from the shared copy: the layout has a drawing and the part is new
    /// and unset. The carried looks hold only for such parts, so both ask this one question.
    bool takesSharedDefaults(const KoDbEntity& part) const;
    /// Gives a new part the drawing's defaults: the common ones are worked out on a part of their own, again only
    /// when the drawing's current values have changed, and copied; the class adds its own. True when the part took
    /// them from that copy.
    bool applyDatabaseDefaults(KoDbEntity& entity) const;
    /// Whether the run's parts move into the dimension's block, and so join the layout's drawing, as it ends.
    bool partsJoinDrawing() const { return mRunMode == kGraphicsWithDefinitionPoints; }
    /// The part that holds the drawing's defaults for this run, found the first time it is asked. For parts that join
    /// the drawing it holds the standard linetype and material as the modes that name them, as they hold them once
    /// they have joined, so that joining finds nothing to change; other parts, which stay outside, hold the records.
    const KoDbEntity& defaultsPart() const;
    mutable std::shared_ptr<const KoDbEntity> mDefaults;
    /// Whether mDefaults is the part for parts that join the drawing.
    mutable bool mDefaultsJoin = false;
    /// The last frame placed in the world, with what it was made from.
    struct FrameMatrix
    {
        bool valid = false;
        double angle = 0.0;
        bool inXYPlane = true;
        KoGeVector3d normal;
        KoGeMatrix3d matrix;
        /// The matrix is the identity to the bit: ones on the diagonal and +0 elsewhere.
        bool identity = false;
    };
    mutable FrameMatrix mFrameMatrix;
    /// Hands a finished entity to the scale's data; it is deleted when there is none.
    void addEntity(std::unique_ptr<KoDbEntity> entity);

    KoDbImpDimension& mDimension;
    KoDbDatabase* mDatabase = nullptr;
    RunVariables mStyle;
    std::unique_ptr<KoDbMText> mMainText;
    /// The main text's current scale data, looked up as it was made and handed on to its measure and its placement:
    /// nothing between adds, removes or switches the scale data of a text that lies outside any drawing.
    KoDbMTextObjectContextData* mMainTextData = nullptr;
    std::unique_ptr<KoDbMText> mLowerText;
    std::unique_ptr<KoDbMText> mInspectionLabel;
    std::unique_ptr<KoDbMText> mInspectionRate;
    bool mInspection = false;
    std::int32_t mInspectionFlags = 0;
    std::int32_t mRunMode = kGraphics;
    std::int32_t mKind = kRotated;
    double mCos = 1.0;
    double mSin = 0.0;
    KoGePoint3d mTextPosition;
    KoGePoint3d mTextAnchor;

    // The working points
    KoGePoint3d mDimLineEnd1;
    KoGePoint3d mDimLineEnd2;
    KoGePoint3d mExtLineStart1;
    KoGePoint3d mExtLineStart2;
    KoGePoint3d mExtLineEnd1;
    KoGePoint3d mExtLineEnd2;
    KoGePoint3d mArrowTip1;
    KoGePoint3d mArrowTip2;

    std::int32_t mTextFit = kTextUndecided;
    std::int32_t mArrowFit = kArrowsUndecided;
    std::int32_t mTextInLine = 2;
    double mFrameAngle = 0.0;
    double mOverallScale = 1.0;
    double mMeasurement = -1.0;
    bool mNoText = false;
    bool mAlternateShown = false;
    bool mTextTurnedOver = false;
    bool mDimLinePositive = true;
    bool mTextHorizontal = false;
    bool mTextAtUserPosition = false;
    bool mAnnotative = false;
    std::optional<bool> mKnownAnnotative;
    bool mInXYPlane = true;
    bool mHasHorizontalRotation = false;
    double mTextHeight = 0.0;
    double mTextWidth = 0.0;
    double mBoxHalfHeight = 0.0;
    double mBoxExtent = 0.0;
    double mBoxHalfWidth = 0.0;
    double mNominalTextHeight = 0.0;
    double mObliqueAngle = 0.0;
    double mTextRotation = 0.0;
    double mHorizontalRotation = 0.0;
    std::u16string mFormattedText;
    bool mTextSplit = false;
    /// Set by the formatting: the formatted text holds neither a null character nor a field code.
    bool mFormattedTextPlain = false;
    std::u16string mUserText;
    bool mHasUserText = false;
    KoDbObjectId mArrowBlock1;
    KoDbObjectId mArrowBlock2;
    KoDbObjectId mDefpointsLayer;
    bool mDefpointsLooked = false;
    double mArrowSize = 0.0;
    double mArrowExtent1 = 0.0;
    double mArrowExtent2 = 0.0;
    double mGap = 0.0;
    std::int32_t mTextMovement = 0;
    double mElevation = 0.0;
    KoGeVector3d mNormal = KoGeVector3d::kZAxis;
    double mTextAngleOffset = 0.0;
    /// Where the arc-length symbol goes: 0 before the text, 1 above it, 2 none (the arc-length kind only).
    std::int32_t mArcSymbol = 2;
    /// The centre of the dimension arc being fitted.
    KoGePoint3d mArcCentre;
    // The breaks of the run: the static pairs of lines 0, 1, 2 and 3 to 5; the references of lines 0, 1, 2, 3 to
    // 5 and of every line. The references belong to the break data, open while the layout lives.
    KoDbBreakData* mBreakData = nullptr;
    bool mHasBreaks = false;
    double mBreakSize = 0.0;
    std::array<std::vector<KoGePoint3d>, 4> mStaticBreaks;
    std::array<std::vector<KoDbBreakPointRef*>, 5> mBreakRefs;
    bool mJogPending = false;
    double mJogHeight = 0.0;
    std::vector<LineRecord> mLines;
    KoDbDimensionObjectContextData* mData = nullptr;
};

class KoGiCommonDraw;
class KoGiGeometry;
/// Draws one scale's graphics of a dimension through the draw's geometry; always 1.
std::int32_t kodbDrawDimensionBlock(KoDbImpDimension& dimension, KoGiCommonDraw& draw, KoGiGeometry& geometry,
                                    bool isWorldDraw, KoDbDimensionObjectContextData* data);

/// Whether a dimension lies in a layout's block other than model space.
bool kodbIsPaperSpaceDimension(const KoDbImpDimension& dimension);
