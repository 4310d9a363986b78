#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// The dash pattern of a linetype as its record holds it.
struct KoGiLinetypePattern
{
    static constexpr int kMaxElements = 12;

    struct Element
    {
        /// Positive a dash, 0 a dot, negative a gap of that absolute length.
        double length = 0.0;
        /// Where the element's shape or text goes: the first three scale with the linetype scale, the fourth not.
        double placing[4] = {0.0, 0.0, 0.0, 0.0};
        /// Above 0 when the element carries a shape or text.
        std::int16_t shapeCode = 0;
    };

    /// 'A' aligned: the path starts and ends with a whole dash; 'S' scaled to fit whole patterns.
    std::uint8_t alignment = 'A';
    std::int32_t elementCount = 0;
    /// The sum of the absolute element lengths.
    double patternLength = 0.0;
    Element elements[kMaxElements];
};

/// Where the pieces of a patterned path go: each dash as a piece from one point to another (a dot as a piece of
/// no length), and the place of each element that carries a shape or text as it ends.
class KODB_API KoGiPatternSink
{
public:
    virtual ~KoGiPatternSink();
    virtual void piece(const KoGePoint3d& from, const KoGePoint3d& to) = 0;
    /// An element with a shape or text ends at a point; direction is the path's, side its perpendicular in the
    /// plane of the extrusion direction. The default ignores it.
    virtual void shape(std::int32_t element, const KoGePoint3d& at, const KoGeVector3d& direction,
                       const KoGeVector3d& side);
    /// Ends the pieces of one walk (a piece drawer may join them); the default does nothing.
    virtual void flush();
};

/// How far a path's pattern has got. It lives for one path; set it up with kogiSetupLinetypePattern and walk the
/// path's segments in order.
struct KODB_API KoGiPatternState
{
    bool continuous = true;
    bool dotsOnly = false;
    bool complex = false;
    std::uint8_t alignment = 0;
    KoGiLinetypePattern pattern;
    /// For 'A': the whole patterns still to draw (-1 when the path is done), and the opening and closing dash.
    std::int32_t patternsLeft = 0;
    double openingLength = 0.0;
    /// The current element: an index, -1 the opening dash of an aligned pattern, -2 its closing dash.
    std::int32_t element = 0;
    double consumed = 0.0;
    double walked = 0.0;
    double totalLength = 0.0;
    double startOffset = 0.0;
    KoGeVector3d direction{1.0, 0.0, 0.0};
    /// The extrusion direction that places shapes; the z axis by default.
    KoGeVector3d extrusion{0.0, 0.0, 1.0};
};

/// Sets a state up for a path of a total length, starting the pattern at an offset into it, with a linetype's
/// pattern scaled by scale. A missing pattern, one of no length (dots only) and one that cannot be laid out make
/// the state continuous: the path is drawn as plain lines.
KODB_API void kogiSetupLinetypePattern(double totalLength, double startOffset, const KoGiLinetypePattern* pattern,
                                       double scale, KoGiPatternState& state);

/// The length of a polyline of count points, and the state set up over it with offset 0.
KODB_API double kogiSetupPolylinePattern(std::uint32_t count, const KoGePoint3d* points,
                                         const KoGiLinetypePattern* pattern, double scale, KoGiPatternState& state);

/// Lays the pattern along one straight segment, from where the previous segment of the path left off.
KODB_API void kogiWalkPatternSegment(const KoGePoint3d& from, const KoGePoint3d& to, KoGiPatternState& state,
                                     KoGiPatternSink& sink);

/// Draws a polyline with a pattern: continuing it around the vertices, or starting it again on every segment.
KODB_API void kogiDrawPatternedPolyline(std::uint32_t count, const KoGePoint3d* points,
                                        const KoGiLinetypePattern* pattern, double scale, bool continuePattern,
                                        KoGiPatternSink& sink);
