#pragma once

// The text engine's state belongs to the thread that draws or measures text: the current text style (ts_rec), the
// store of the current fonts with their caches (shld), the font being loaded (fs_rec), the values kept beside
// them, and the shape interpreter's state. A drawing or measuring of text sets it up and leaves it for the next on
// the same thread.
// Thread rule: each thread has its own (foundation/basics/thread_own.h), so two threads draw, measure and load the
// fonts of text at once, each loading the font files it needs for itself. What the engine shares between threads
// (the font map, the editor's font table and its answers, the outline-font catalogue) is locked or built once and
// then only read, and says so beside it.

#include "fonts/font_record.h"

#include <kodb/platform/files/file.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class KoDbDatabase;

namespace kodb {

/// Where the interpreter reads the bytes of a definition: the shape cache or the open big font file.
class ShapeStream
{
public:
    virtual ~ShapeStream() = default;
    /// Reads up to size bytes; the count read, fewer at the end of the data.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
    /// Moves to an absolute position; false when the position lies outside the data or the seek failed.
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;
};

/// The shape cache: every shape file loaded since it was made, each as its offset table followed by copies of its
/// definitions. It lives in memory and only grows.
class ShapeCache final : public ShapeStream
{
public:
    std::size_t read(std::uint8_t* buffer, std::size_t size) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override { return mPosition; }
    /// Writes at the current position, growing the cache; false when the position lies past its end.
    bool write(const void* data, std::size_t size);

private:
    std::vector<std::uint8_t> mBytes;
    std::uint64_t mPosition = 0;
};

/// The open file of the current big font.
class BigFontStream final : public ShapeStream
{
public:
    std::size_t read(std::uint8_t* buffer, std::size_t size) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override { return mPosition; }

    platform::File file;

private:
    std::uint64_t mPosition = 0;
};

/// One escape range of a big font: codes first to last, both inclusive, are lead bytes.
struct EscapeRange
{
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

/// The process-wide store of the shape engine: the current text font and big font, and the shape cache.
struct shld_struc
{
    std::vector<EscapeRange> escapes;
    std::uint16_t slotCount = 0;
    std::uint32_t indexStart = 0;
    /// What the big font's index answered for each code asked so far, while its file stays loaded: the length
    /// and offset of the definition, an offset of 0 when the code is not there. Characters that call the same
    /// subshape many times would otherwise probe the file's index again each time.
    std::unordered_map<std::uint16_t, std::pair<std::uint16_t, std::uint32_t>> bigFontLookups;
    std::uint32_t cacheEnd = 0;
    std::uint32_t writePosition = 0;
    /// One cache position per shape number from first to last of the text font; empty when there is none.
    std::vector<std::uint32_t> offsets;
    bool hasOffsets = false;
    std::unique_ptr<ShapeCache> cache;
    std::u16string fileName;
    fs_ent textFont;
    fs_ent bigFont;
    std::u16string secondName;
    BigFontStream bigFontFile;
};

/// The store, the loading slot and the values kept beside them.
shld_struc& shld();
fs_ent& fs_rec();
std::int32_t& bigFontCodePage();
double extFontWidth();
void setExtFontWidth(double width);
std::u16string& fontSearchFolder();
/// The above value of the font in which the last lookup found its definition; the interpreter divides by it.
double charScale();
void setCharScale(double value);

/// What the caller wants a font for.
enum FontUse : std::uint32_t {
    kUseTextFont = 1,
    kUseShapeLibrary = 2,
    kUseBigFont = 4,
    kUseNoAlternate = 8,
};

/// The kinds of compiled font file, told apart by their header text.
enum class FontFileKind { bad, shapeFile, bigFont, unicodeFont };

/// Reads the header of a compiled font file from its start up to and including the 0x1A byte. For a shape file
/// version is 1 for "1.0", 2 for "1.1" and -1 for anything else.
FontFileKind readFontFileHeader(platform::File& file, std::int32_t& version);
/// The version of a shape file from bytes 18 to 20: 1 for "1.0", 2 for "1.1", else -1.
std::int32_t shapeFileVersion(platform::File& file);

/// Set while a font that the host named in answer to a missing font is loaded: the drawing's record of a font
/// of that name is then not used.
bool& hostSuppliedFont();
/// The name asked for while a substitute for it is loaded; empty otherwise. A font loaded meanwhile is recorded
/// under it, so that a later request for that name finds the file that stood in for it.
std::u16string& substitutedFontName();
/// Finds a compiled font file through the host's file search and loads it: 1 when loaded, 0 when not.
std::int32_t loadFontFile(const std::u16string& name, std::uint32_t useMask, KoDbDatabase* database);

/// Whether a font of these type flags may serve the use; shows why not when it may not.
std::int32_t checkFontUse(std::uint32_t useMask, std::uint32_t typeFlags, const std::u16string& fileName);

/// The loaders. The file stands after its header; a big font keeps it open as the big font file.
std::int32_t loadShapeFile(const std::u16string& requestedName, platform::File& file, std::uint32_t useMask,
                           std::int32_t version, KoDbDatabase* database);
std::int32_t loadBigFont(const std::u16string& requestedName, platform::File&& file, std::uint32_t useMask,
                         KoDbDatabase* database);
std::int32_t loadUnicodeFont(const std::u16string& requestedName, platform::File& file, std::uint32_t useMask,
                             KoDbDatabase* database);
bool activateFont(const fs_ent& record);
void unloadBigFont();
/// At shut-down: unloads the font substitution maps, closes the shape cache and the big font's file, forgets the
/// current fonts and the search folder, and empties the outline-font cache.
void releaseShapeFontState();
void openShapeCache();
/// Frees the current offset table of the text font.
void freeOffsetTable();
/// The file name as recorded: ".shx" added when the name has no extension.
std::u16string withShapeExtension(const std::u16string& name);

bool bfResident();
bool ufResident();
std::uint64_t tt_font_handle();

/// Positions a stream at the definition of a character or shape (its name first) and returns it, or null.
ShapeStream* seekShape(std::uint16_t code);
/// The same lookup under the name the shape interpreter knows it by.
inline ShapeStream* shfind(std::int32_t code)
{
    return seekShape(static_cast<std::uint16_t>(code));
}
/// The first slot that the big font's hash lookup probes: the code with its bytes swapped, modulo the size (1 or
/// more).
std::int32_t shhash(std::uint32_t code, std::int32_t size);
bool shape_find(std::uint16_t number);
bool bigfont_find(std::uint16_t code);
bool findShape(std::uint16_t code);
bool findGlyph(std::uint16_t code);
bool findUCGlyph(std::uint16_t code);
/// A language of 0 means the big font's own.
bool shfindUC(char16_t character, std::uint16_t language);
bool shescp(std::uint16_t code);
bool bigfont_escape(std::uint16_t code);
std::int32_t getShapeName(std::uint16_t number, std::u16string& name);
std::int32_t findShape(const std::u16string& name);

/// The hash lookup of a big font: the number of probes when found, 0 or minus the probes when not.
struct hashent
{
    std::uint16_t code = 0;
    std::uint16_t length = 0;
    std::uint32_t offset = 0;
};
std::int32_t shseek(std::uint16_t code, hashent& entry, ShapeStream& stream, std::uint32_t indexStart,
                    std::int16_t slotCount);

/// Reads a font description into a record: the definition's name, then above, below, modes and, for a big font,
/// its width. False, with nothing read, when the name has no end or the three bytes after it are missing.
bool parseFontDescription(fs_ent& record, const std::uint8_t* definition, std::size_t length, bool bigFont);

/// The code-page index of a big font, from its file name.
std::int32_t bigFontCodePageOf(const std::u16string& fileName);
/// The code-page index that the text engine's big-font map gives a big-font file name (without folder), or 0 when
/// the map has none for it. Defined with the text engine.
std::int32_t bigFontMapCodePageIndex(const std::u16string& fileName);

} // namespace kodb
