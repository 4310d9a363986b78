#pragma once

#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include <cstdint>

class KoDbDatabase;
class KoGeVector3d;
class KoGiWorldDraw;
class KoGiDefaultContext;

namespace kodb {

/// The text parameters that the text engine fills for a run of single-line text.
struct TextParams
{
    double height = 1.0;
    double widthFactor = 1.0;
    double obliquingAngle = 0.0;
    double rotation = 0.0;
    double trackingFactor = 1.0;
    std::uint16_t flags = 0;

    static constexpr std::uint16_t kBackward = 0x2;
    static constexpr std::uint16_t kUpsideDown = 0x4;
    static constexpr std::uint16_t kUnderlined = 0x8;
    static constexpr std::uint16_t kOverlined = 0x10;
};

/// Receives one underline or overline segment.
using LineSegmentCallback = void (*)(const KoGePoint3d& from, const KoGePoint3d& to, const void* data);

/// Resolves the percent codes of a single-line text in place (the result is never longer) and reports the
/// segments of its underline and overline. length gives the characters to scan and receives the new length.
void process_uc_string(char16_t* text, std::int32_t& length, const TextParams& params, bool draw,
                       LineSegmentCallback callback, const void* data);
/// Reports only the lines that the parameters' flags switch on for the whole text.
void process_underoverline(const char16_t* text, std::int32_t length, const TextParams& params,
                           LineSegmentCallback callback, const void* data);
/// Copies the text, writing the degree, plus-minus and diameter signs (also as \U+ escapes) as percent codes.
/// out must hold three times the input. True when something was replaced.
bool xlateToPercentPercentCodes(char16_t* out, const char16_t* in);

/// The box of a text in the current fonts (a text style's fonts are made current by its caller). 0, or -1 with an
/// empty box when nothing could be measured.
std::int32_t txtbox(const char16_t* text, double height, std::int32_t penUpMode, std::int32_t count, bool raw,
                    std::int32_t generationFlags, std::int32_t styleIndex, double widthFactor, double obliquingAngle,
                    KoGePoint2d& lowerLeft, KoGePoint2d& upperRight, std::int32_t charSet, KoGiWorldDraw* worldDraw);
/// The box of a text in the fonts that are current now, by the outline font when one is current and by the
/// shape fonts otherwise. The outline font is measured by the context, the document's when none is given.
/// -1 when there is nothing to measure with.
std::int32_t uctxtbox(const char16_t* text, double height, std::int32_t penUpMode, std::int32_t count, bool raw,
                      std::int32_t generationFlags, double widthFactor, double obliquingAngle, KoGePoint2d& lowerLeft,
                      KoGePoint2d& upperRight, KoGiDefaultContext* context);
/// The outline-font measure of a context, in the outline font that is current: the box of the text at the height,
/// its percent codes resolved unless raw, its outer spaces trimmed unless includeSpaces; 0, or -1 with an empty
/// box when no outline font is current or nothing is drawn.
std::int32_t outlineTextExtents(KoGiDefaultContext& context, const char16_t* text, double height, bool includeSpaces,
                                std::int32_t length, bool raw, std::uint16_t flags, double widthFactor,
                                double obliquingAngle, KoGePoint2d& min, KoGePoint2d& max);
/// The box of one shape of the current shape file.
void shpbox(std::uint16_t number, std::int32_t styleIndex, double height, KoGePoint2d& lowerLeft,
            KoGePoint2d& upperRight, KoGiWorldDraw* worldDraw);
/// The four corners of a text at height 1 in the current fonts.
std::int32_t qtxtbox(const char16_t* text, KoGePoint3d (&corners)[4], std::int32_t count, bool raw,
                     std::int32_t generationFlags);
/// As qtxtbox, with the height of a tall reference string so that all texts of a font share one height.
std::int32_t qtxtboundingbox(const char16_t* text, KoGePoint3d (&corners)[4], std::int32_t count, bool raw,
                             std::int32_t generationFlags);
/// The four corners of a text placed at the insertion point (in the coordinates of the normal's plane, its Z the
/// elevation), in the style of that index of the database, in world coordinates: with a shape font, its box at height
/// 1 carried through the text's shape transform, so that an obliqued text gives a slanted figure; with an outline
/// font, the box the text engine measures at the text's height, turned and placed. The status of the measuring:
/// -1 when nothing was measured, and the corners are then the insertion point four times.
std::int32_t placedTextCorners(const KoGePoint3d& insertion, const KoGeVector3d& normal, double height,
                               const char16_t* text, double rotation, double widthFactor, double obliquingAngle,
                               std::int32_t generationFlags, std::int32_t styleIndex, KoDbDatabase* database,
                               KoGePoint3d (&corners)[4]);

} // namespace kodb
