#pragma once

#include <kodb/foundation/colors/entity_color.h>

#include <cstdint>
#include <string_view>

class KoCmComplexColor;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// What any colour value answers: its packed colour and its optional colour and book names.
class KODB_API KoCmColorBase
{
public:
    virtual ~KoCmColorBase() = default;

    virtual KoCmEntityColor::ColorMethod colorMethod() const = 0;
    virtual Tarn::ErrorStatus setColorMethod(KoCmEntityColor::ColorMethod method) = 0;
    virtual bool isByColor() const = 0;
    virtual bool isByLayer() const = 0;
    virtual bool isByBlock() const = 0;
    virtual bool isByTCI() const = 0;
    virtual bool isByPen() const = 0;
    virtual bool isForeground() const = 0;
    virtual std::uint32_t color() const = 0;
    virtual Tarn::ErrorStatus setColor(std::uint32_t color) = 0;
    virtual Tarn::ErrorStatus setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
    virtual Tarn::ErrorStatus setRed(std::uint8_t red) = 0;
    virtual Tarn::ErrorStatus setGreen(std::uint8_t green) = 0;
    virtual Tarn::ErrorStatus setBlue(std::uint8_t blue) = 0;
    virtual std::uint8_t red() const = 0;
    virtual std::uint8_t green() const = 0;
    virtual std::uint8_t blue() const = 0;
    virtual std::uint16_t colorIndex() const = 0;
    /// The index is read as a signed 16-bit number.
    virtual Tarn::ErrorStatus setColorIndex(std::uint16_t index) = 0;
    virtual std::uint16_t penIndex() const = 0;
    virtual Tarn::ErrorStatus setPenIndex(std::uint16_t index) = 0;
    virtual Tarn::ErrorStatus setNames(const char16_t* colorName, const char16_t* bookName = nullptr) = 0;
    virtual const char16_t* colorName() const = 0;
    virtual const char16_t* bookName() const = 0;
    virtual const char16_t* colorNameForDisplay() = 0;
    virtual bool hasColorName() const = 0;
    virtual bool hasBookName() const = 0;
};

/// The colour value of the public interface: a packed entity colour with an optional colour name and an optional
/// colour-book name. A named colour comes from a colour book; its names travel as its dictionary key,
/// "book$colour", with "UNNAMED" for a colour without a book.
///
/// A new colour is by layer and has no names. The colour owns copies of its names.
class KODB_API KoCmColor : public KoCmColorBase
{
public:
    KoCmColor() = default;
    KoCmColor(const KoCmColor& other);
    explicit KoCmColor(const KoCmColorBase& other);
    KoCmColor& operator=(const KoCmColor& other);
    KoCmColor& operator=(const KoCmColorBase& other);
    ~KoCmColor() override;

    /// Equal values, equal flags, and equal texts (case counts) of the names that the flags say are there.
    bool operator==(const KoCmColor& other) const;
    bool operator==(const KoCmColorBase& other) const;
    bool operator!=(const KoCmColor& other) const { return !(*this == other); }
    bool operator!=(const KoCmColorBase& other) const { return !(*this == other); }

    KoCmEntityColor::ColorMethod colorMethod() const override;
    Tarn::ErrorStatus setColorMethod(KoCmEntityColor::ColorMethod method) override;
    bool isByColor() const override;
    /// Also true for an index colour of 256, as isByBlock is for index 0 and isForeground for index 7.
    bool isByLayer() const override;
    bool isByBlock() const override;
    bool isByTCI() const override;
    bool isByPen() const override;
    bool isForeground() const override;
    bool isNone() const;
    std::uint32_t color() const override;
    /// Refuses a value whose method is not valid with eInvalidInput, storing nothing. Keeps the names.
    Tarn::ErrorStatus setColor(std::uint32_t color) override;
    Tarn::ErrorStatus setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
    Tarn::ErrorStatus setRed(std::uint8_t red) override;
    Tarn::ErrorStatus setGreen(std::uint8_t green) override;
    Tarn::ErrorStatus setBlue(std::uint8_t blue) override;
    std::uint8_t red() const override;
    std::uint8_t green() const override;
    std::uint8_t blue() const override;
    std::uint16_t colorIndex() const override;
    Tarn::ErrorStatus setColorIndex(std::uint16_t index) override;
    std::uint16_t penIndex() const override;
    Tarn::ErrorStatus setPenIndex(std::uint16_t index) override;
    KoCmEntityColor entityColor() const { return mEntityColor; }

    /// Replaces both names with copies; a null name is absent, an empty one present. eInvalidKey, changing
    /// nothing, for a book name without a colour name.
    Tarn::ErrorStatus setNames(const char16_t* colorName, const char16_t* bookName = nullptr) override;
    /// Null unless the colour has a colour name.
    const char16_t* colorName() const override;
    const char16_t* bookName() const override;
    /// The colour name, or a text built from the value ("12", "0,128,255", the standard name of an index),
    /// which the colour keeps until its names change. Never null.
    const char16_t* colorNameForDisplay() override;
    bool hasColorName() const override;
    bool hasBookName() const override;

    /// The length of the dictionary key without its terminator; 0 without a non-empty colour name.
    int dictionaryKeyLength() const;
    /// Writes the dictionary key, at most size - 1 characters and a terminator; an empty text without a
    /// non-empty colour name; nothing into a null buffer.
    void getDictionaryKey(char16_t* key, std::size_t size) const;
    /// The same without a bound: the buffer must hold dictionaryKeyLength() + 1 characters.
    void getDictionaryKey(char16_t* key) const;
    /// Takes the names from a key "book$colour"; eInvalidKey for a key without "$". A book "UNNAMED" is none.
    Tarn::ErrorStatus setNamesFromDictionaryKey(const char16_t* key);

    /// A new copy of the description of the colour system, which the caller frees with delete[].
    Tarn::ErrorStatus getDescription(char16_t*& text) const;
    /// Colours of this system are never complex: null.
    const KoCmComplexColor* complexColor() const { return nullptr; }
    /// Does nothing: see complexColor.
    void setComplexColor(const KoCmComplexColor* complexColor);

    /// The binary form in the filer's version. Defined with the binary filer.
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    /// The binary form of the newer versions, in every version. Defined with the binary filer.
    Tarn::ErrorStatus zsfInAsTrueColor(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOutAsTrueColor(KoDbZsfFiler* filer) const;
    /// The exchange form, groups 62, 420 and 430 plus groupCodeOffset (0 to 7). Defined with the exchange filer.
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer, int groupCodeOffset = 0);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer, int groupCodeOffset = 0) const;

    /// Writes the colour as a self-contained block for a drawing of the given format version, or with a null
    /// buffer only measures it. size receives the block's length in bytes.
    Tarn::ErrorStatus serializeOut(void* buffer, std::uint32_t* size, int version) const;
    /// Reads a block that serializeOut wrote; size receives its length. eInvalidInput, changing nothing, for a
    /// null block or size, an unknown format, or a block whose fields run past the length it gives.
    Tarn::ErrorStatus serializeIn(const void* block, std::uint32_t* size);

    /// The name flags: bit 0 a colour name, bit 1 a book name.
    std::uint8_t nameFlags() const { return mNameFlags; }
    /// Sets the flags as a filer read them, keeping the names.
    void setNameFlags(std::uint8_t flags) { mNameFlags = flags; }

private:
    static constexpr std::uint8_t kHasColorName = 1;
    static constexpr std::uint8_t kHasBookName = 2;

    static char16_t* duplicateName(std::u16string_view name);
    /// The copy's names, for a copy made of a colour that has one; the value and flags are copied already.
    void copyNamesOf(const KoCmColor& other);
    KoCmColor& assignWithNames(const KoCmColor& other);
    Tarn::ErrorStatus zsfInValueAndNames(KoDbZsfFiler* filer);
    void takeNames(const char16_t* colorName, const char16_t* bookName);
    void freeNames();

    KoCmEntityColor mEntityColor{KoCmEntityColor::kByLayer};
    char16_t* mColorName = nullptr;
    char16_t* mBookName = nullptr;
    std::uint8_t mNameFlags = 0;
};

/// The colour of a dimension variable; it behaves as KoCmColor.
class KODB_API KoDmColor : public KoCmColor
{
public:
    using KoCmColor::KoCmColor;
    using KoCmColor::operator=;
    KoDmColor() = default;
    explicit KoDmColor(const KoCmColor& color) : KoCmColor(color) {}
    /// From a colour index as old records give it: 0 by block, 256 by layer, 257 none, 1 to 255, -255 to -1 and
    /// -32700 that index; any other index leaves the by-layer colour. Defined with the dimension styles.
    explicit KoDmColor(std::int16_t colorIndex);
    ~KoDmColor() override;
    /// By block: the by-block method, or a colour of index 0. Defined with the dimension styles.
    bool isByBlock() const override;
};

class KoString;

/// Reads a colour from text: "_ByLayer" or "_ByBlock" in their fixed forms, "RGB:r,g,b" (or "rgb:"), a standard
/// colour name, the localised reserved names of by layer and by block, or an index of 0 to 256. False, leaving
/// the colour, for anything else. Defined beside the reserved names.
KODB_API bool kodbStringToKoCmColor(const char16_t* text, KoCmColor& color);
/// The text of a colour: the localised name of by layer or by block, "RGB:r,g,b" for a true colour, else its
/// colour index as an unsigned number. Defined beside the reserved names.
KODB_API KoString kodbKoCmColorToString(const KoCmColor& color);

/// Sets a colour from an index name: a number 0 to 256, or one of the nine standard colour names (case does not
/// count) for the indices 0 to 7 and 256. Leading white space is skipped. Anything else makes the colour none
/// and gives eBadColor.
KODB_API Tarn::ErrorStatus kocmGetColorFromTCIName(KoCmColor& color, const char16_t* name);

/// Sets a true colour from the text "red,green,blue", three numbers of 0 to 255 and nothing after them. Anything
/// else makes the colour none and gives eBadColor.
KODB_API Tarn::ErrorStatus kocmGetColorFromRGBName(KoCmColor& color, const char16_t* text);

/// Fills nine pointers with the standard colour names: by block, the indices 1 to 7, by layer.
KODB_API void kocmGetLocalizedColorNames(const char16_t* names[9]);

namespace kodb {

/// The two tables of standard colour names, each of nine names in the order of kocmGetLocalizedColorNames:
/// table 0 is shown, and text is read against both. The runtime fills them at start-up from the language
/// resources; each text holds the names separated by spaces.
/// Thread rule: the tables are the process's, set by the engine's start-up; names may be read on any thread, also
/// while a table is set again, and a name read stays valid until the process ends.
KODB_API void setStandardColorNames(int table, std::u16string_view names);
KODB_API const char16_t* standardColorName(int table, int entry);

} // namespace kodb
