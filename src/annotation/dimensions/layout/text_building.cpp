// The dimension text: the measured value in primary and alternate units with its tolerances or limits, joined with
// the user text and the prefixes and suffixes of the style into MText contents, and the text entities made from it.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/foundation/strings/text_split.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "database/objects/object_imp.h"
#include "foundation/formatting/units_text.h"
#include "symbols/dim_styles/dim_style_imp.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/mtext/mtext_size.h"
#include "text/entities/text_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <optional>

namespace {

constexpr std::u16string_view kValueMarker = u"<>";
constexpr std::u16string_view kAlternateMarker = u"[]";
constexpr std::u16string_view kBelowLineMarker = u"\\X";

// The pieces of a number: what its units, precision and zero suppression come from.
enum Piece : std::int32_t { kPrimary = 0, kTolerance = 1, kAlternate = 2, kAlternateTolerance = 3 };

std::u16string ascii(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A real as the shortest text that reads back the same, as "%g" writes it.
std::u16string shortReal(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return ascii(buffer);
}

bool endsWith(std::u16string_view text, std::u16string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Cuts a text at the first marker: what stands before it and after it, and whether it was there.
bool splitAtMarker(std::u16string_view text, std::u16string_view marker, std::u16string& before, std::u16string& after)
{
    const std::size_t at = text.find(marker);
    if (at == std::u16string_view::npos) {
        before = text;
        after.clear();
        return false;
    }
    before = text.substr(0, at);
    after = text.substr(at + marker.size());
    return true;
}

// The legacy over- and underline codes as MText switches, on at the first of a kind and off at the next.
std::u16string convertDimTextLineToggles(std::u16string_view text)
{
    std::u16string out;
    bool over = false;
    bool under = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size() && text[i + 1] == u'%') {
            const char16_t code = text[i + 2];
            if (code == u'o' || code == u'O') {
                out += over ? u"\\o" : u"\\O";
                over = !over;
                i += 2;
                continue;
            }
            if (code == u'u' || code == u'U') {
                out += under ? u"\\l" : u"\\L";
                under = !under;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A "/" inside a stack would split it: the first one is escaped.
std::u16string escapeStackSlash(std::u16string text)
{
    const std::size_t at = text.find(u'/');
    if (at != std::u16string::npos)
        text.insert(at, 1, u'\\');
    return text;
}

// A number in the formatter's text, at most 255 units long and ending at its first null, as a dimension's numbers
// have always been read from it.
std::u16string formattedNumber(const kodb::DrawingUnits& drawing, const kodb::GlobalUnits& globals, std::int32_t mode,
                               double value)
{
    std::u16string text = kodb::formatUnitsWith(drawing, globals, mode, value, 255);
    text.resize(std::min({text.find(u'\0'), text.size(), std::size_t{255}}));
    return text;
}

// What a number of one piece is written in: its units, precision and zero suppression, whether its fractions stack,
// and whether it takes the style's decimal separator.
struct NumberForm
{
    std::int32_t units = 2;
    std::int32_t precision = 4;
    std::int32_t zeros = 0;
    bool stacked = false;
    bool decimal = false;
};

// The value itself and its tolerances: the fractions of the value stack, unless DIMFRAC keeps them in the line; those
// of tolerances and limits never do.
NumberForm primaryForm(const KoDbDimStyleTableRecord& s, std::int32_t piece, bool isValue)
{
    NumberForm form;
    const std::int32_t units = s.dimlunit();
    form.units = units == 6 ? 2 : units;
    form.precision = piece == kPrimary ? s.dimdec() : s.dimtdec();
    form.zeros = piece == kPrimary ? s.dimzin() : s.dimtzin();
    form.stacked = isValue && piece == kPrimary && (units == 4 || units == 5) && s.dimfrac() != 2;
    form.decimal = units == 2;
    return form;
}

// The alternate value and its tolerances. The alternate tolerance maps its units as the alternate value does, so
// that both read alike; only the value's fractions stack.
[[gnu::noinline]] NumberForm alternateForm(const KoDbDimStyleTableRecord& s, std::int32_t piece, bool isValue)
{
    NumberForm form;
    const std::int32_t alternate = s.dimaltu();
    form.units = alternate == 8 ? 2 : alternate == 6 ? 4 : alternate == 7 ? 5 : alternate;
    form.precision = piece == kAlternate ? s.dimaltd() : s.dimalttd();
    form.zeros = piece == kAlternate ? s.dimaltz() : s.dimalttz();
    form.stacked = isValue && piece == kAlternate && (alternate == 4 || alternate == 5);
    form.decimal = alternate == 0 || alternate == 2 || alternate == 3;
    return form;
}

std::u16string stringOf(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// The dimension text is joined from many short pieces, mostly empty: one loop over them is less code than an append
// for each.
[[gnu::noinline]] void appendPieces(std::u16string& text, std::initializer_list<std::u16string_view> pieces)
{
    for (const std::u16string_view piece : pieces)
        if (!piece.empty())
            text.append(piece);
}

} // namespace

// Numbers

std::u16string KoDbDimLayout::formatNumber(double value, std::int32_t piece, bool isValue) const
{
    if (isAngular())
        return formatAngle(value);
    const KoDbDimStyleTableRecord& s = *mStyle;
    const NumberForm form =
        piece == kPrimary || piece == kTolerance ? primaryForm(s, piece, isValue) : alternateForm(s, piece, isValue);
    // The dimension's own settings stand in for the drawing's, so that no header variable changes while it formats:
    // given as the globals' units, with the unit mode ignored, a distance reads nothing of the drawing's settings.
    const kodb::DrawingUnits drawing;
    kodb::GlobalUnits globals;
    globals.lunits = static_cast<std::int16_t>(form.units < 1 || form.units > 5 ? 2 : form.units);
    globals.luprec = static_cast<std::int16_t>(form.precision);
    globals.fractionStyle = s.dimfrac() == 1 ? 1 : 0;
    globals.stackedHeight = s.dimtfac();
    const std::int32_t suppression = cvdimzin(static_cast<char>(form.zeros));
    const std::int32_t mode = kodb::kDrawingDistance | ((suppression | (form.stacked ? 0xB0 : 0x30)) << 8);
    std::u16string text = formattedNumber(drawing, globals, mode, value);
    // Numbers in the desktop's own format take the user's digit groups and decimal separator.
    if (s.dimlunit() == 6) {
        char16_t regrouped[256];
        return IS_ReformatNumber(text.c_str(), regrouped, static_cast<std::int32_t>(std::size(regrouped)));
    }
    const char16_t separator = s.dimdsep();
    if (form.decimal && separator != u'.' && separator != 0)
        for (char16_t& c : text)
            if (c == u'.')
                c = separator;
    return text;
}

// An angle in DIMAUNIT and DIMADEC, its zeros suppressed as DIMAZIN says.
std::u16string KoDbDimLayout::formatAngle(double value) const
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    kodb::DrawingUnits drawing = kodb::drawingUnits(mDatabase);
    drawing.unitmode = 0;
    // The formatter takes the units of an angle from the globals that the flags name.
    kodb::GlobalUnits globals;
    globals.lunits = static_cast<std::int16_t>(s.dimaunit());
    globals.luprec = static_cast<std::int16_t>(s.dimadec());
    const std::int32_t suppression = cvdimzin(static_cast<char>(s.dimazin() * 4));
    // The text is built for a multi-line text, which asks for the degree mark.
    const std::int32_t mode = kodb::kRelativeAngle | ((suppression | 0xB0) << 8);
    std::u16string text = formattedNumber(drawing, globals, mode, value);
    const char16_t separator = s.dimdsep();
    if (separator != u'.' && separator != 0)
        for (char16_t& c : text)
            if (c == u'.')
                c = separator;
    return text;
}

void KoDbDimLayout::formatValue(double value, bool alternate, const std::optional<std::u16string>& suffix,
                                std::u16string& text, std::u16string& upper, std::u16string& lower) const
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // Tolerances and limits are given in the kind's display unit (degrees for angles): the value is not.
    text = formatNumber(value, alternate ? kAlternate : kPrimary, true);
    writeKindPrefix(text, suffix.has_value());
    const std::u16string_view tail = suffix ? std::u16string_view(*suffix) : std::u16string_view();
    text += tail;
    upper.clear();
    lower.clear();
    if (s.dimtol())
        formatTolerances(alternate, tail, upper, lower);
    else if (s.dimlim())
        formatLimits(value, alternate, suffix.has_value(), tail, text, upper, lower);
}

KoDbDimLayout::ToleranceDeviations KoDbDimLayout::toleranceDeviations(bool alternate) const
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double factor = alternate ? s.dimaltf() : 1.0;
    return {alternate ? kAlternateTolerance : kTolerance, displayValue(s.dimtp() * factor),
            displayValue(s.dimtm() * factor)};
}

// The deviations of a toleranced value, in the units of the tolerances: one "±" text when they are equal, else the
// upper and the lower with their signs.
void KoDbDimLayout::formatTolerances(bool alternate, std::u16string_view tail, std::u16string& upper,
                                     std::u16string& lower) const
{
    const ToleranceDeviations deviations = toleranceDeviations(alternate);
    const std::int32_t tolerancePiece = deviations.piece;
    const double plus = deviations.plus;
    const double minus = deviations.minus;
    if (plus == minus) {
        upper = u"\u00b1" + formatNumber(std::fabs(minus), tolerancePiece);
        upper += tail;
        return;
    }
    const auto signed_ = [&](double tolerance, bool isUpper) {
        const char16_t* mark = tolerance == 0.0 ? u" " : (tolerance > 0.0) == isUpper ? u"+" : u"-";
        std::u16string signedText = mark + formatNumber(std::fabs(tolerance), tolerancePiece);
        signedText += tail;
        return signedText;
    };
    upper = signed_(plus, true);
    lower = signed_(minus, false);
}

// Limits show the two bounds stacked in place of the value, behind the kind's prefix alone, in the units, precision
// and zero suppression of the tolerances.
void KoDbDimLayout::formatLimits(double value, bool alternate, bool prefixed, std::u16string_view tail,
                                 std::u16string& text, std::u16string& upper, std::u16string& lower) const
{
    const ToleranceDeviations deviations = toleranceDeviations(alternate);
    text.clear();
    writeKindPrefix(text, prefixed);
    upper = formatNumber(value + deviations.plus, deviations.piece);
    upper += tail;
    lower = formatNumber(value - deviations.minus, deviations.piece);
    lower += tail;
}

// The text

// The pieces joined, each value followed by its tolerances or limits, stacked at their own height.
std::u16string KoDbDimLayout::assembleDimensionText(const std::array<std::u16string, 3>& around,
                                                    const std::array<std::u16string, 3>& first,
                                                    const std::array<std::u16string, 3>& second) const
{
    const std::int32_t justification = mStyle->dimtolj();
    const char16_t alignment[] = {u'\\', u'A', static_cast<char16_t>(u'0' + justification), u';'};
    std::u16string assembled;
    appendPieces(assembled,
                 {justification != 0 ? std::u16string_view(alignment, std::size(alignment)) : std::u16string_view(),
                  around[0], first[0]});
    // The alignment of stacked tolerances is read only for a text that stacks one, and then once.
    std::optional<std::u16string> stackSeparator;
    if (!first[1].empty())
        appendTolerance(assembled, first[1], first[2], stackSeparator);
    appendPieces(assembled, {around[1], second[0]});
    if (!second[1].empty())
        appendTolerance(assembled, second[1], second[2], stackSeparator);
    appendPieces(assembled, {around[2]});
    return assembled;
}

void KoDbDimLayout::appendTolerance(std::u16string& assembled, const std::u16string& up, const std::u16string& down,
                                    std::optional<std::u16string>& stackSeparator) const
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const bool resized = s.dimtfac() != 1.0;
    if (resized)
        assembled += u"{\\H" + shortReal(s.dimtfac() * mNominalTextHeight) + u";";
    if (!down.empty()) {
        if (!stackSeparator)
            stackSeparator = toleranceStackSeparator();
        assembled += u"\\S" + escapeStackSlash(up) + *stackSeparator + escapeStackSlash(down) + u";";
    } else {
        assembled += up;
    }
    if (resized)
        assembled += u"}";
}

// The separator of stacked tolerances, as the dimension's tolerance alignment says, else its style's.
std::u16string KoDbDimLayout::toleranceStackSeparator() const
{
    std::int32_t tolAlign = 0;
    if (!kodbGetDimTolAlign(mDimension.dimension(), tolAlign)) {
        KoDbObject* style = nullptr;
        if (kodbOpenKoDbObject(style, mDimension.dimensionStyle, KoDb::kForRead) == Tarn::eOk) {
            if (!kodbGetDimTolAlign(style, tolAlign))
                tolAlign = 0;
            (void)style->close();
        }
    }
    return tolAlign == 1 ? u"~" + std::u16string(1, mStyle->dimdsep()) : u"^";
}

KoDbDimLayout::TextPieces KoDbDimLayout::parseDimensionText()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    TextPieces pieces;
    mAlternateShown = false;
    // The plain measurement: no user text, no DIMPOST and no alternate units leave nothing around the one value,
    // which takes an empty suffix.
    if (mUserText.empty() && !s.dimalt()) {
        const char16_t* post = s.dimpost();
        if (!post || !*post) {
            pieces.primarySuffix.emplace();
            return pieces;
        }
    }
    parseUserText(pieces);
    return pieces;
}

// The user text cut at its markers, and the post texts and brackets of the values placed in it.
void KoDbDimLayout::parseUserText(TextPieces& pieces)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    std::u16string before;
    std::u16string after;
    if (!splitAtMarker(mUserText, kValueMarker, before, after) && !before.empty()) {
        mFormattedText = before;
        pieces.around[0] = before;
        pieces.valuePlaced = false;
        return;
    }
    // The user text around the values: "<>" the primary value, "[]" the alternate one.
    std::u16string between;
    bool bracket = false;
    if (!isAngular()) {
        std::u16string x;
        std::u16string y;
        if (splitAtMarker(before, kAlternateMarker, x, y)) {
            before = x;
            between = y;
            pieces.primaryFirst = false;
            bracket = true;
        } else if (splitAtMarker(after, kAlternateMarker, x, y)) {
            between = x;
            after = y;
            bracket = true;
        }
        mAlternateShown = bracket || s.dimalt();
    }

    // DIMPOST places the value at its "<>"; without one it is the suffix of every number, and a "\X" at its end
    // puts what follows below the line. Without alternate units a closing "\X" has nothing to put there.
    std::u16string post = stringOf(s.dimpost());
    if (!mAlternateShown && post.size() > 1 && endsWith(post, kBelowLineMarker))
        post.resize(post.size() - 2);
    std::u16string primaryPrefix;
    std::u16string primaryAfter;
    if (!splitAtMarker(post, kValueMarker, primaryPrefix, primaryAfter)) {
        primaryPrefix.clear();
        primaryAfter.clear();
        if (post.size() > 1 && (endsWith(post, u"\\X") || endsWith(post, u"\\x"))) {
            primaryAfter = post.substr(post.size() - 2);
            post.resize(post.size() - 2);
        }
        pieces.primarySuffix = post;
    }
    std::u16string alternatePrefix;
    std::u16string alternateAfter;
    std::u16string open;
    std::u16string close;
    if (mAlternateShown) {
        const std::u16string apost = convertDimTextLineToggles(stringOf(s.dimapost()));
        if (!splitAtMarker(apost, kAlternateMarker, alternatePrefix, alternateAfter)) {
            alternatePrefix.clear();
            alternateAfter.clear();
            pieces.alternateSuffix = apost;
        }
        double factor = 1.0;
        if (s.dimtol())
            factor = fuzzeq(s.dimtp(), s.dimtm()) ? s.dimtfac() : s.dimtfac() * 2.4;
        else if (s.dimlim())
            factor = s.dimtfac() * 2.4;
        factor = std::max(factor, 1.0);
        const double bracketHeight = factor * mNominalTextHeight;
        if (fuzzeq(bracketHeight, mNominalTextHeight)) {
            open = u" [";
            close = u"]";
        } else {
            open = u" {\\o\\l\\H" + shortReal(bracketHeight) + u";[}";
            close = u"{\\o\\l\\H" + shortReal(bracketHeight) + u";]}";
        }
    }
    if (pieces.primaryFirst) {
        pieces.around = {before + primaryPrefix,
                         primaryAfter + between + (mAlternateShown ? open + alternatePrefix : u""),
                         (mAlternateShown ? alternateAfter + close : u"") + after};
    } else {
        pieces.around = {before + open + alternatePrefix, alternateAfter + close + between + primaryPrefix,
                         primaryAfter + after};
    }
}

// The value of the field attached to the dimension's text, or else the stored text. A field held open elsewhere
// (as while it hands its value to the dimension) leaves the stored text, which then holds that value.
std::u16string KoDbDimLayout::userTextOfDimension() const
{
    KoDbDimension* dimension = mDimension.dimension();
    KoDbField* field = nullptr;
    // Most dimensions have no fields at all, which is known without looking for the one of the text.
    if (!dimension || !dimension->hasFields() || dimension->getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk ||
        !field)
        return mDimension.dimensionText;
    const char16_t* value = field->getValue();
    std::u16string text = value ? std::u16string(value) : mDimension.dimensionText;
    if (!field->objectId().isNull())
        (void)field->close();
    return text;
}

void KoDbDimLayout::buildText()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    if (!mHasUserText) {
        mUserText = userTextOfDimension();
        mHasUserText = true;
    }
    // An empty user text has no line codes to convert.
    if (!mUserText.empty() && mUserText != u" ")
        mUserText = convertDimTextLineToggles(mUserText);

    const bool dynamic = (mDimension.flags & KoDbImpDimension::kDynamic) != 0;
    if (s.dimtxsty().isNull() || dynamic || mUserText == u" ") {
        leaveWithoutText(dynamic);
        return;
    }
    // The text style stays open for read until the text is measured, which reads it again.
    std::optional<KoDbObjectPointer<KoDbTextStyleTableRecord>> opened;
    const KoDbTextStyleTableRecord* textStyle = openTextStyle(opened);
    mNominalTextHeight = 0.0;
    if (textStyle)
        mNominalTextHeight = textStyle->textSize() * (mAnnotative ? mOverallScale : 1.0);
    if (mNominalTextHeight == 0.0)
        mNominalTextHeight = s.dimtxt() * mOverallScale;

    applyLinearScale();
    formatDimensionText();
    if (mRunMode == kFormatText)
        return;
    makeDimensionText(textStyle);
}

// A dimension without a text style, a dynamic one and one whose user text is a single space show no text.
void KoDbDimLayout::leaveWithoutText(bool dynamic)
{
    mNoText = true;
    mNominalTextHeight = mTextWidth = mTextHeight = mBoxHalfHeight = mBoxExtent = 0.0;
    if (mRunMode == kFormatText && mUserText == u" ")
        mFormattedText = u" ";
    if (dynamic)
        applyLinearScale();
}

// A style closed in memory is read in place: its open and close for read would change nothing of it (its class does
// nothing of its own for them), and nothing the run does opens it for write. Any other is opened into `opened`.
const KoDbTextStyleTableRecord*
KoDbDimLayout::openTextStyle(std::optional<KoDbObjectPointer<KoDbTextStyleTableRecord>>& opened) const
{
    const KoDbObjectId id = mStyle->dimtxsty();
    if (const KoDbObject* resting = kodb::restingObject(id, KoDbTextStyleTableRecord::desc()))
        return static_cast<const KoDbTextStyleTableRecord*>(resting);
    opened.emplace(id, KoDb::kForRead);
    return opened->status() == Tarn::eOk ? opened->object() : nullptr;
}

// The text of a linear dimension follows from its measurement, its user text, its text height and the variables of
// its run alone, unless it shows tolerances or limits (whose stack reads the dimension's settings) or its numbers
// take the desktop's own format: such a text is kept with what it was made from for the next layout of its scale.
KoDbDimensionFormattedText* KoDbDimLayout::keptFormattedText() const
{
    if (!mData || (mRunMode != kGraphics && mRunMode != kGraphicsWithDefinitionPoints) || !isLinear())
        return nullptr;
    const KoDbDimStyleTableRecord& s = *mStyle;
    if (s.dimtol() || s.dimlim() || s.dimlunit() == 6)
        return nullptr;
    auto& scale = *static_cast<KoDbImpDimensionObjectContextData*>(mData->imp());
    auto& kept = scale.formattedText;
    const std::uint64_t stamp =
        kodb::DimstyleDataStamp::of(static_cast<const KoDbImpDimStyleTableRecord*>(s.recordImp())->data);
    if (!kept || kept->styleStamp != stamp || kept->kind != mKind || kept->measurement != mMeasurement ||
        kept->textHeight != mNominalTextHeight || kept->userText != mUserText) {
        kept.emplace();
        kept->styleStamp = stamp;
        kept->kind = mKind;
        kept->measurement = mMeasurement;
        kept->textHeight = mNominalTextHeight;
        kept->userText = mUserText;
        kept->made = false;
    }
    return &*kept;
}

// The measured value in primary and, when shown, alternate units, set in the user text and the style's post texts.
void KoDbDimLayout::formatDimensionText()
{
    KoDbDimensionFormattedText* kept = keptFormattedText();
    if (kept && kept->made) {
        mFormattedText = kept->text;
        mAlternateShown = kept->alternateShown;
        mFormattedTextPlain = kept->plain;
        return;
    }
    const double primary = roundedMeasurement(true);
    const TextPieces pieces = parseDimensionText();
    std::array<std::u16string, 3> first;
    std::array<std::u16string, 3> second;
    if (pieces.valuePlaced) {
        formatValue(primary, false, pieces.primarySuffix, first[0], first[1], first[2]);
        if (mAlternateShown)
            formatValue(roundedMeasurement(false), true, pieces.alternateSuffix, second[0], second[1], second[2]);
        if (!pieces.primaryFirst)
            std::swap(first, second);
    }
    mFormattedText = assembleDimensionText(pieces.around, first, second);
    // A user text or a post text may bring a null character or a field code: whether it holds either is found once,
    // with the text kept, and the MText made from it is then spared the search.
    mFormattedTextPlain = mFormattedText.find(u'\0') == std::u16string::npos && !kodb::holdsFieldCode(mFormattedText);
    if (kept) {
        kept->text = mFormattedText;
        kept->alternateShown = mAlternateShown;
        kept->plain = mFormattedTextPlain;
        kept->made = true;
    }
}

// The main text measures as it did at the last rebuild of this scale while nothing it depends on changed.
void KoDbDimLayout::measureMainText(const KoDbTextStyleTableRecord* textStyle)
{
    auto* scale = mData ? static_cast<KoDbImpDimensionObjectContextData*>(mData->imp()) : nullptr;
    kodb::MTextCurrentData current(*mMainText, mMainTextData);
    if (scale && scale->measuredText &&
        kodb::adoptMTextSizeIfSame(*mMainText, current, scale->measuredText->key, scale->measuredText->width,
                                   scale->measuredText->height, textStyle)) {
        mTextWidth = scale->measuredText->width;
        mTextHeight = scale->measuredText->height;
        return;
    }
    // The key is made before the layout: a change of the fonts while it runs then shows at the next rebuild.
    std::optional<kodb::MTextSizeKey> key = scale ? kodb::mtextSizeKey(*mMainText, textStyle) : std::nullopt;
    mTextWidth = mMainText->actualWidth();
    mTextHeight = mMainText->actualHeight();
    if (!scale)
        return;
    if (key)
        scale->measuredText = KoDbImpDimensionObjectContextData::MeasuredText{std::move(*key), mTextWidth, mTextHeight};
    else
        scale->measuredText.reset();
}

KoDbDimLayout::TextBackground KoDbDimLayout::textBackground() const
{
    // The run's fill, else the fill of the dimension's own style (which a run without overrides reads already).
    const KoDbDimStyleTableRecord& s = *mStyle;
    TextBackground background{s.dimtfill(), s.dimtfillclr()};
    if (background.fill == 0 && !mStyle.readsOwnStyle()) {
        KoDbDimStyleTableRecord* named = nullptr;
        if (kodbOpenKoDbObject(named, mDimension.dimension()->dimensionStyle(), KoDb::kForRead) == Tarn::eOk) {
            if (named->dimtfill() != 0) {
                background.fill = named->dimtfill();
                background.color = named->dimtfillclr();
            }
            (void)named->close();
        }
    }
    background.scale =
        mDatabase && kodb::headerOf(mDatabase).value(kodb::HeaderKey::kMeasurement).integer == 1 ? 1.1 : 1.25;
    if (isArcLength()) {
        // The arc symbol before the text or above it needs room of its own.
        if (const auto* arc = KoDbArcDimension::cast(mDimension.dimension())) {
            if (arc->arcSymbolType() == 0)
                background.scale = -background.scale;
            else if (arc->arcSymbolType() == 1)
                background.scale *= -2.0;
        }
    }
    return background;
}

std::unique_ptr<KoDbMText> KoDbDimLayout::newDimensionMText(std::u16string contents, const TextBackground& background,
                                                            const KoDbTextStyleTableRecord* textStyle,
                                                            KoDbMTextObjectContextData** currentData, bool plain)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    auto text = std::make_unique<KoDbMText>();
    // Its scale data are looked up once for its height and attachment: what comes between (its style, common
    // properties and line weight) adds, removes or switches none of them.
    kodb::MTextCurrentData current(*text);
    // The style's text style and height go first: the drawing's defaults, which they replace, are then not read.
    // A dimension without a text style makes no text.
    if (textStyle && textStyle->objectId() == s.dimtxsty())
        kodb::setMTextStyleOfRecord(*text, *textStyle);
    else
        (void)text->setTextStyle(s.dimtxsty());
    if (mNominalTextHeight > 0.0)
        (void)kodb::setMTextTextHeight(*text, mNominalTextHeight, current);
    // The common properties: the drawing's defaults, the dimension's, its line weight and the text colour. A text
    // that takes the defaults alone ends with those a run before gave it from the same defaults, line weight and
    // colour.
    const KoCmColor& color = s.dimclrt();
    const KoDb::LineWeight weight = mDimension.dimension()->lineWeight();
    const bool carried = takesDefaultsAlone(*text, color, KoDbObjectId::kNull);
    if (!carried || !copyCarriedLook(*text, CarriedKind::kText, color, weight)) {
        takeProperties(*text);
        // The dimension's line weight is mostly the drawing's, which the text has already.
        if (text->lineWeight() != weight)
            (void)text->setLineWeight(weight);
        (void)text->setColor(color);
        if (carried)
            carryLook(*text, CarriedKind::kText, color, weight);
    }
    (void)kodb::setMTextAttachment(*text, KoDbMText::kMiddleCenter, current);
    // Its size does not depend on its direction, which it is given only as it is placed.
    putInDimensionPlane(*text);
    (void)text->setFlowDirection(KoDbMText::kLtoR);
    if (background.fill != 0)
        fillTextBackground(*text, background);
    // The dimension's line spacing is mostly the spacing a new text has already.
    const auto spacing = static_cast<KoDb::LineSpacingStyle>(mDimension.textLineSpacingStyle);
    if (text->lineSpacingStyle() != spacing)
        (void)text->setLineSpacingStyle(spacing);
    if (text->lineSpacingFactor() != mDimension.textLineSpacingFactor)
        (void)text->setLineSpacingFactor(mDimension.textLineSpacingFactor);
    (void)kodb::setMTextContents(*text, std::move(contents), plain);
    if (currentData)
        *currentData = current.get();
    return text;
}

void KoDbDimLayout::fillTextBackground(KoDbMText& text, const TextBackground& background)
{
    (void)text.setBackgroundFill(background.fill > 0);
    (void)text.setUseBackgroundColor(background.fill == 1);
    if (background.fill > 0)
        (void)text.setBackgroundScaleFactor(background.scale);
    if (background.fill > 1)
        (void)text.setBackgroundFillColor(background.color);
}

void KoDbDimLayout::makeDimensionText(const KoDbTextStyleTableRecord* textStyle)
{
    const TextBackground background = textBackground();
    // The part after "\X" goes below the dimension line. A text without one is the main text as it is.
    const std::size_t marker = mFormattedText.find(kBelowLineMarker);
    mTextSplit = marker != std::u16string::npos;
    bool mainHasContents = !mFormattedText.empty();
    if (mTextSplit)
        mainHasContents = makeSplitText(marker, background, textStyle);
    else if (mainHasContents)
        mMainText =
            newDimensionMText(std::move(mFormattedText), background, textStyle, &mMainTextData, mFormattedTextPlain);
    const KoDbDimension& dimension = *mDimension.dimension();
    mInspection = dimension.inspection();
    mInspectionFlags = 0;
    if (mInspection)
        makeInspectionTexts(dimension, background, textStyle);
    measureDimensionText(mainHasContents, textStyle);
}

// The part below the line is a text of its own where the text stands level at its default place; elsewhere it is
// the main text's second line. Whether the main text has contents.
bool KoDbDimLayout::makeSplitText(std::size_t marker, const TextBackground& background,
                                  const KoDbTextStyleTableRecord* textStyle)
{
    std::u16string mainPart = mFormattedText.substr(0, marker);
    std::u16string lowerPart = mFormattedText.substr(marker + kBelowLineMarker.size());
    const double level = std::fmod(mTextRotation + 1e-6, 2.0 * std::numbers::pi);
    const bool ownLowerText = !mTextAtUserPosition && (level < 0.0 ? level + 2.0 * std::numbers::pi : level) < 2e-6 &&
                              !isAngular() && !isArcLength();
    if (!ownLowerText) {
        mainPart += u"\\P" + lowerPart;
        lowerPart.clear();
    }
    const bool mainHasContents = !mainPart.empty();
    mMainText = newDimensionMText(std::move(mainPart), background, textStyle, &mMainTextData);
    const std::size_t start = lowerPart.find_first_not_of(u' ');
    if (ownLowerText && start != std::u16string::npos) {
        std::u16string lower = lowerPart.substr(start);
        if (const std::int32_t justification = mStyle->dimtolj(); justification != 0)
            lower = KoDbMText::alignChange() + std::u16string(1, static_cast<char16_t>(u'0' + justification)) + u";" +
                    lower;
        mLowerText = newDimensionMText(std::move(lower), background, textStyle);
    }
    return mainHasContents;
}

// An inspection dimension's label and rate stand beside its value, in the same properties.
void KoDbDimLayout::makeInspectionTexts(const KoDbDimension& dimension, const TextBackground& background,
                                        const KoDbTextStyleTableRecord* textStyle)
{
    mInspectionFlags = dimension.inspectionFrame();
    if (mInspectionFlags & 16)
        if (const char16_t* label = dimension.inspectionLabel())
            mInspectionLabel = newDimensionMText(label, background, textStyle);
    if (mInspectionFlags & 32)
        if (const char16_t* rate = dimension.inspectionRate())
            mInspectionRate = newDimensionMText(rate, background, textStyle);
}

void KoDbDimLayout::measureDimensionText(bool mainHasContents, const KoDbTextStyleTableRecord* textStyle)
{
    mTextWidth = mTextHeight = 0.0;
    if (mMainText) {
        measureMainText(textStyle);
        if (mTextWidth == 0.0 && mainHasContents)
            mTextWidth = 0.001;
    }
    if (mLowerText) {
        mTextWidth = std::max(mTextWidth, mLowerText->actualWidth());
        mTextHeight += mLowerText->actualHeight() + 2.0 * mGap;
    }
    if (mInspection) {
        // Room for the label and the rate, each a gap off the value; framed ends take a text height more.
        const bool framedEnds = hasFramedEnds();
        const auto addPart = [&](std::int32_t flag, const std::unique_ptr<KoDbMText>& part) {
            if (!(mInspectionFlags & flag))
                return;
            const double width = part ? part->actualWidth() : 0.0;
            if (framedEnds || width > 0.0)
                mTextWidth += 2.0 * mGap;
            if (width > 0.0)
                mTextWidth += width;
        };
        addPart(16, mInspectionLabel);
        addPart(32, mInspectionRate);
        if (framedEnds)
            mTextWidth += mTextHeight;
    }
    mNoText = mTextWidth == 0.0;
}
