/*
 * Collects output text, numbers colours and fonts, scales drawing lengths to twips and resolves a
 * text style to a font. Both tables look for an equal entry before adding one, and give a defined
 * result for a number they do not hold. Calls that take a drawing colour index go through the
 * hooks, so SetHooks has to come first. The classes here take no lock of their own.
 */
#include "text/markup/rich_text_primitives.h"

#include "text/markup/mapped_fonts.h"

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include <cmath>
#include <limits>

namespace dbmtexti {

namespace {

bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    // The loop indexes `b` by the size of `a`, so unequal lengths must be ruled out first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kodb::text::toLower(a[i]) != kodb::text::toLower(b[i]))
            return false;
    return true;
}

} // namespace

std::int32_t truncatedToInt(double value)
{
    // The comparison is negated so that NaN, which compares false with everything, lands in this
    // branch. Both range tests must precede the cast, which is undefined for a value that does not
    // fit.
    if (!(value > std::numeric_limits<std::int32_t>::min()))
        return std::isnan(value) ? 0 : std::numeric_limits<std::int32_t>::min();
    if (!(value < std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

void CStringStream::reserveFor(std::size_t length)
{
    // Grows in whole steps: from 1024, a needed length of 2500 gives 3072.
    while (static_cast<std::size_t>(mCapacity) < length)
        mCapacity += kCapacityStep;
    mText.reserve(static_cast<std::size_t>(mCapacity));
}

void CStringStream::Append(char16_t character)
{
    reserveFor(mText.size() + 1);
    mText += character;
}

void CStringStream::Append(std::u16string_view text)
{
    reserveFor(mText.size() + text.size());
    mText += text;
}

std::u16string CStringStream::Finish()
{
    std::u16string text = std::move(mText);
    // A moved-from string has an unspecified value, so it is cleared explicitly. The capacity
    // count restarts too, because the buffer may have left with the text.
    mText.clear();
    mCapacity = kCapacityStep;
    return text;
}

// The context is handed unchanged to both hooks and is not owned here, so it must outlive their
// use.
void CRichTextColorTable::SetHooks(IndexToColourHook toColour, ColourToIndexHook toIndex, void* context)
{
    mToColour = toColour;
    mToIndex = toIndex;
    mHookContext = context;
}

std::int32_t CRichTextColorTable::Find(std::uint32_t colour) const
{
    for (std::size_t i = 0; i < mColours.size(); ++i)
        if (mColours[i] == colour)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t CRichTextColorTable::Add(std::uint32_t colour, bool force)
{
    if (!force)
        if (const std::int32_t found = Find(colour); found >= 0)
            return found;
    // Forcing can store duplicates: adding one colour twice to an empty table gives indexes 0 and
    // 1, while Find keeps returning 0.
    mColours.push_back(colour);
    return static_cast<std::int32_t>(mColours.size()) - 1;
}

bool CRichTextColorTable::Get(std::int32_t index, std::uint32_t& colour) const
{
    if (index < 0 || index >= ColourCount()) {
        colour = 0;
        return false;
    }
    colour = mColours[static_cast<std::size_t>(index)];
    return true;
}

std::uint32_t CRichTextColorTable::ColourFromIndex(std::int32_t drawingIndex) const
{
    return mToColour ? mToColour(mHookContext, drawingIndex) : 0;
}

std::int32_t CRichTextColorTable::IndexFromColour(std::uint32_t colour) const
{
    return mToIndex ? mToIndex(mHookContext, colour) : 0;
}

bool CRichTextColorTable::GetIndexed(std::int32_t index, std::int32_t& drawingIndex) const
{
    std::uint32_t colour = 0;
    const bool found = Get(index, colour);
    // For an unknown index the hook still runs, on colour 0, so `drawingIndex` means something
    // only when the result is true.
    drawingIndex = IndexFromColour(colour);
    return found;
}

std::int32_t CRichTextColorTable::AddIndexed(std::int32_t drawingIndex, bool force)
{
    // Without a hook each drawing index becomes colour 0, and unforced calls then share one entry.
    return Add(ColourFromIndex(drawingIndex), force);
}

std::int32_t CRichTextFontTable::Find(std::u16string_view name, std::int32_t charSet, std::int32_t pitchAndFamily) const
{
    for (const auto& [number, font] : mFonts)
        if (font.charSet == charSet && font.pitchAndFamily == pitchAndFamily && equalsNoCase(font.name, name))
            return number;
    return -1;
}

bool CRichTextFontTable::SetAt(std::int32_t number, std::u16string_view name, std::int32_t charSet,
                               std::int32_t pitchAndFamily)
{
    if (number < 0)
        return false;
    // Overwrites in place, so a pointer obtained from Entry for this number sees the new values.
    mFonts[number] = FontTableEntry{charSet, pitchAndFamily, std::u16string(name)};
    return true;
}

std::int32_t CRichTextFontTable::FindOrAdd(std::u16string_view name, std::int32_t charSet, std::int32_t pitchAndFamily)
{
    if (const std::int32_t found = Find(name, charSet, pitchAndFamily); found >= 0)
        return found;
    // The map is ordered, so its last key is the highest. With fonts 0 and 7 the next number is 8;
    // gaps are not filled.
    const std::int32_t number = mFonts.empty() ? 0 : mFonts.rbegin()->first + 1;
    if (number < 0 || !SetAt(number, name, charSet, pitchAndFamily))
        return -1;
    return number;
}

const FontTableEntry* CRichTextFontTable::Entry(std::int32_t number) const
{
    const auto found = mFonts.find(number);
    return found == mFonts.end() ? nullptr : &found->second;
}

bool CRichTextFontTable::GetEntry(std::int32_t number, std::u16string& name, std::int32_t& charSet,
                                  std::int32_t& pitchAndFamily) const
{
    const FontTableEntry* font = Entry(number);
    name = font ? font->name : std::u16string();
    charSet = font ? font->charSet : 0;
    pitchAndFamily = font ? font->pitchAndFamily : 0;
    return font != nullptr;
}

void CSizeConverter::Set(std::int32_t referenceSize, double referenceHeight, bool rounding)
{
    mReferenceSize = referenceSize;
    mReferenceHeight = referenceHeight;
    mRounding = rounding;
}

double CSizeConverter::twipsPerUnit() const
{
    // The defaults, 480 over 0.2, give 2400 twips per unit. A zero reference height gives 0, which
    // makes the conversions return 0 instead of dividing by zero.
    return mReferenceHeight != 0.0 ? mReferenceSize / mReferenceHeight : 0.0;
}

std::int32_t CSizeConverter::ToSize(double value) const
{
    std::int32_t size = truncatedToInt(twipsPerUnit() * value);
    // This has to precede the rounding: at 2400 twips per unit, 0.0001 truncates to 0, is raised
    // to 1 and then rounds to 10.
    if (size == 0 && value > 0.0)
        size = 1;
    // Positive sizes round up, so 480 stays and 481 becomes 490. Sizes within 9 of the maximum are
    // left alone because the addition would overflow.
    if (mRounding && size <= std::numeric_limits<std::int32_t>::max() - 9)
        size = (size + 9) / 10 * 10;
    return size;
}

std::int32_t CSizeConverter::ToLength(double value) const
{
    return truncatedToInt(twipsPerUnit() * value);
}

double CSizeConverter::ToValue(double size) const
{
    const double perUnit = twipsPerUnit();
    // Truncation and rounding in ToSize are not undone, so a round trip may return a slightly
    // different value.
    return perUnit != 0.0 ? size / perUnit : 0.0;
}

bool readStyleFont(const KoDbObjectId& style, StyleFont& font)
{
    // Reset first, so a failed open leaves default values and nothing from an earlier call.
    font = StyleFont{};
    KoDbObjectPointer<KoDbTextStyleTableRecord> record(style, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return false;
    char16_t* typeface = nullptr;
    int bold = 0;
    int italic = 0;
    int charSet = 0;
    int pitchAndFamily = 0;
    if (record->font(typeface, bold, italic, charSet, pitchAndFamily) == Tarn::eOk && typeface) {
        // The typeface is copied before its buffer, which this function must release, is freed.
        font.typeface = typeface;
        void* buffer = typeface;
        koutDelBuffer(buffer);
    }
    // An outline typeface takes precedence over the file names. The flags are copied only here, so
    // a shape font keeps bold and italic false.
    if (!font.typeface.empty()) {
        font.bold = bold != 0;
        font.italic = italic != 0;
        font.charSet = charSet;
        font.pitchAndFamily = pitchAndFamily;
        return true;
    }
    const char16_t* file = nullptr;
    const char16_t* bigFont = nullptr;
    (void)record->fileName(file);
    (void)record->bigFontFileName(bigFont);
    // This lookup can add a proxy entry for a new pair of fonts. A single shape font that is not
    // in the table gives an empty typeface, and the function still returns true.
    font.typeface = MapShapeFont(file ? file : u"", bigFont ? bigFont : u"", font.pitchAndFamily);
    font.charSet = KoCodePage::CodePageToCharSet(kodb::systemCodePage());
    return true;
}

} // namespace dbmtexti
