#pragma once

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbGlobals;
class KoDbImpLock;

namespace kodb {

/// Loads a font by name for a use, trying in turn the font map, the name itself, its base name, the folder the
/// host last supplied a font from, the host's alternate font and, when allowed, the host's answer. With a
/// typeface an outline font is wanted. 1 when the font was loaded, -1 when a substitute was, 0 when none was.
std::int32_t shpload(const std::u16string& name, std::uint32_t useMask, KoDbDatabase* database, bool askHost,
                     const std::u16string& typeface = {}, bool bold = false, bool italic = false,
                     std::int32_t charSet = 0, std::int32_t pitchAndFamily = 0);

/// Holds the document lock of a drawing while fonts are loaded into it. Only on the library's main thread, and
/// only when the drawing has a lock that the current context does not hold already; held() is false when the
/// lock was wanted and could not be had, and the load is then not to run.
class FontLoadLock
{
public:
    explicit FontLoadLock(KoDbDatabase* database);
    ~FontLoadLock();
    FontLoadLock(const FontLoadLock&) = delete;
    FontLoadLock& operator=(const FontLoadLock&) = delete;

    bool held() const { return mHeld; }

private:
    ::KoDbImpLock* mTaken = nullptr;
    bool mHeld = true;
};

/// The text style whose fonts are current, as the shape engine keeps it.
struct ts_rec_struc
{
    static constexpr std::uint8_t kShapeLibrary = 1;
    static constexpr std::uint8_t kVertical = 4;
    static constexpr std::uint8_t kUnusable = 128;

    std::uint8_t flags = 0;
    std::int32_t generationFlags = 0; ///< 2 backward, 4 upside down
    double textSize = 0.0;
    double widthFactor = 1.0;
    double obliquingAngle = 0.0;
    std::u16string fontFile;
    std::u16string bigFontFile;
    std::u16string typeface;
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
};
/// The current text style: the thread's own, as the text engine's state is (see fonts/shape_store.h).
ts_rec_struc& ts_rec();

/// Loads the fonts that the current text style names: the font map's replacement or the typeface or the font
/// file, then the big font (or none). 1 when the fonts can draw text, 0 when not, -1 when a load failed.
std::int32_t loadStyleFonts(KoDbDatabase* database);

/// The style whose fonts are current and the font-table index found last; -1 when none.
std::int32_t& cachedStyleIndex();
std::int32_t& cachedFontIndex();
/// The drawing of the cached style index: a hit needs the same number in the same drawing.
KoDbDatabase*& cachedStyleDatabase();
/// Forgets both, so that the next style and font are looked up afresh.
void initCachedTextFontIndices();

/// Makes the fonts of text style number index current: 1 when they can draw text, 0 when not, -1 when a load
/// failed or the style could not be read.
std::int32_t getts(std::int32_t styleIndex, KoDbDatabase* database);

/// While it lives its thread is marked as measuring text, so that a text style loaded again on the way (a measure
/// loads its style through the document's context) keeps the fonts the caller made current from its own drawing.
/// The mark that counts for the text engine is the thread's, as those fonts are, or the one a host set on the
/// current globals (KoDbGlobals::setMeasuringText), which marks every thread that works in the document. The
/// globals show the document measuring while any of its threads measures, and the host's own mark again after.
class MeasuringTextScope
{
public:
    MeasuringTextScope();
    ~MeasuringTextScope();
    MeasuringTextScope(const MeasuringTextScope&) = delete;
    MeasuringTextScope& operator=(const MeasuringTextScope&) = delete;

private:
    KoDbGlobals* mGlobals;
};

/// Makes a font of the drawing's font table current from its record; with a kind given, only a record of that
/// kind (shape library or not) counts. False when there is none or it cannot be made current.
bool activateRecordedFont(const std::u16string& fileName, KoDbDatabase* database, int shapeLibrary = -1);

/// Whether the current fonts can draw text: a description (or '?') in the text font, a unicode text font that is
/// not a shape library, or an outline font.
bool currentFontsDrawText();

/// Whether a text font is loaded that gives text: a shape for code 0 (or '?'), a unicode font that is not a shape
/// library, or any other loaded text font.
bool fontIsLoaded();

} // namespace kodb
