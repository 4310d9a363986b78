#pragma once

#include <kodb/text/markup/rich_text.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// The building blocks that the two rich-text converters share.
namespace dbmtexti {

/// A growing output text. Its capacity grows by 1,024 characters at a time.
class CStringStream
{
public:
    static constexpr std::int32_t kCapacityStep = 1024;

    CStringStream() { mText.reserve(kCapacityStep); }
    virtual ~CStringStream() = default;

    void Append(char16_t character);
    void Append(std::u16string_view text);
    /// The text so far; the stream is empty afterwards.
    std::u16string Finish();

    std::int32_t Length() const { return static_cast<std::int32_t>(mText.size()); }
    const std::u16string& Text() const { return mText; }

private:
    void reserveFor(std::size_t length);

    std::u16string mText;
    std::int32_t mCapacity = kCapacityStep;
};

using IndexToColourHook = KoRichTextIndexToColour;
using ColourToIndexHook = KoRichTextColourToIndex;

/// The colour table of a rich-text document, in table order.
class CRichTextColorTable
{
public:
    virtual ~CRichTextColorTable() = default;

    void SetHooks(IndexToColourHook toColour, ColourToIndexHook toIndex, void* context);

    /// The first equal entry, or -1.
    std::int32_t Find(std::uint32_t colour) const;
    /// The index of an equal entry; with none, or with `force`, a new entry's.
    std::int32_t Add(std::uint32_t colour, bool force);
    /// False, and colour 0, outside the table.
    bool Get(std::int32_t index, std::uint32_t& colour) const;
    /// 0 without a hook.
    std::uint32_t ColourFromIndex(std::int32_t drawingIndex) const;
    std::int32_t IndexFromColour(std::uint32_t colour) const;
    bool GetIndexed(std::int32_t index, std::int32_t& drawingIndex) const;
    std::int32_t AddIndexed(std::int32_t drawingIndex, bool force);

    std::int32_t ColourCount() const { return static_cast<std::int32_t>(mColours.size()); }

private:
    IndexToColourHook mToColour = nullptr;
    ColourToIndexHook mToIndex = nullptr;
    void* mHookContext = nullptr;
    std::vector<std::uint32_t> mColours;
};

struct FontTableEntry
{
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    std::u16string name;
};

/// The font table of a rich-text document by font number. The numbers come from the document, so they are kept
/// in a map rather than as positions in an array.
class CRichTextFontTable
{
public:
    virtual ~CRichTextFontTable() = default;

    /// The first entry, by number, whose name equals `name` ignoring case and whose character set and pitch and
    /// family are equal; -1 when there is none.
    std::int32_t Find(std::u16string_view name, std::int32_t charSet, std::int32_t pitchAndFamily) const;
    /// Stores an entry under `number`, replacing one there. A negative number is ignored: false.
    bool SetAt(std::int32_t number, std::u16string_view name, std::int32_t charSet, std::int32_t pitchAndFamily);
    /// Find, else a new entry under the number after the highest.
    std::int32_t FindOrAdd(std::u16string_view name, std::int32_t charSet, std::int32_t pitchAndFamily);
    /// The entry under `number`, or null.
    const FontTableEntry* Entry(std::int32_t number) const;
    /// The entry's values and true; false with an empty name and zeros when the table has no such font.
    bool GetEntry(std::int32_t number, std::u16string& name, std::int32_t& charSet, std::int32_t& pitchAndFamily) const;

    const std::map<std::int32_t, FontTableEntry>& Fonts() const { return mFonts; }

private:
    std::map<std::int32_t, FontTableEntry> mFonts;
};

/// Converts between drawing lengths and rich-text sizes in twips: the reference size corresponds to the
/// reference height.
class CSizeConverter
{
public:
    void Set(std::int32_t referenceSize, double referenceHeight, bool rounding);

    /// Twips, truncated; a positive value never gives 0. With rounding, whole half points (multiples of 10).
    std::int32_t ToSize(double value) const;
    /// Drawing units of a size in twips.
    double ToValue(double size) const;
    /// Twips of a length, truncated toward zero, without the minimum of one twip.
    std::int32_t ToLength(double value) const;

private:
    double twipsPerUnit() const;

    std::int32_t mReferenceSize = 480;
    double mReferenceHeight = 0.2;
    bool mRounding = false;
};

/// A real truncated toward zero into 32 bits, held at the ends of the range (NaN gives 0).
std::int32_t truncatedToInt(double value);

/// The font of a text style as rich text names it. A style that names a shape font stands for the outline font
/// that the mapped-font table gives, in the system's character set.
struct StyleFont
{
    std::u16string typeface;
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
};

/// False when the style cannot be opened for read.
bool readStyleFont(const KoDbObjectId& style, StyleFont& font);

} // namespace dbmtexti
