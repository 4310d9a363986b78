#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoGePoint2d;
class KoGePoint3d;
class KoGiTextStyle;

/// Turns strings in a graphics text style into plain geometry that a caller draws, fills or exports itself: for
/// shape fonts polylines at the style's unit height, for outline fonts the resolved string and the font, with the
/// segments of underline and overline either way. Results handed to a callback are valid during the call only.
class KODB_API KoGiTextEngine
{
public:
    /// Receives polylines: their number, all their points one after another, and how many points each has.
    using PolylineCallback = void (*)(std::int32_t count, const KoGePoint3d* points, const std::int32_t* counts,
                                      void* userData);
    /// Receives the outline font (a key of the process's font cache), the resolved string and its length.
    using TextCallback = void (*)(std::uint64_t font, const char16_t* text, std::int32_t length, void* userData);

    /// A new engine; null when memory runs out. The caller deletes it.
    static KoGiTextEngine* create();
    virtual ~KoGiTextEngine();

    /// The width and height of a string in the style, when its fonts load.
    virtual void extents(const KoGiTextStyle& style, const char16_t* text, std::int32_t length, bool penups, bool raw,
                         KoGePoint2d& extents) = 0;
    /// For an outline font: the resolved string for the text callback, the line segments for the lines callback.
    virtual void outlineText(const KoGiTextStyle& style, const char16_t* text, std::int32_t length, bool raw,
                             void* userData, TextCallback textCallback, PolylineCallback linesCallback) = 0;
    /// For shape fonts: every stroke as polylines, circles and arcs sampled within the deviation.
    virtual void polylineText(const KoGiTextStyle& style, const char16_t* text, std::int32_t length, bool raw,
                              double deviation, void* userData, PolylineCallback polylineCallback) = 0;
};
