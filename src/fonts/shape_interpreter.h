#pragma once

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

class KoGiWorldDraw;

namespace kodb {

/// Where the shape interpreter sends what it draws, in drawing space.
class ShapeOutput
{
public:
    virtual ~ShapeOutput() = default;
    virtual void line(const KoGePoint3d& from, const KoGePoint3d& to) = 0;
    virtual void circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) = 0;
    virtual void arc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                     const KoGeVector3d& startVector, double sweep) = 0;
};

// The interpreter keeps its state for the thread: shpset sets it up for one text or shape and shpunset ends it;
// what is set between (the output, the size-only mode, the tracking counter, the style state below) holds until
// it is set again on that thread. It belongs to the thread's text engine, with the fonts it draws from (see
// fonts/shape_store.h).

/// What the interpreter takes from the current text style and the drawing's globals.
struct ShapeStyleState
{
    /// The current text style draws vertically: code 14 executes the command after it.
    bool vertical = false;
    /// The factor by which tracking stretches each character's advance.
    double trackingFactor = 1.0;
};

ShapeStyleState& shapeStyleState();

/// Draws one character or shape of the current fonts: 0 when drawn, -1 when it failed (after a message).
std::int32_t shdraw(std::uint16_t code, bool unicode);

/// 0 draws; 1 only gathers the extents of drawn segments; 2 gathers pen-up moves too.
void setSizeOnlyMode(std::int32_t mode);
std::int32_t sizeOnlyMode();
void getShxExtents(KoGePoint2d& lowerLeft, KoGePoint2d& upperRight);
/// A counter that each completed character raises, with tracking applied to its advance; null to stop.
void setTrackingData(std::int32_t* counter);
/// Applies tracking to the character just finished, as each character of a shape font has it applied.
void trackCharacter();
/// Moves the shape transform by an offset in drawing space.
void mp_trans(const KoGeVector3d& offset);
/// Sets the tracking counter, when there is one, to 0; with fromCursor the next character starts at the cursor.
void restartTracking(bool fromCursor);

/// Prepares drawing: resets the interpreter and builds the transform from shape space to drawing space. Returns 1
/// when the shape interpreter is to be used, 0 when only a unicode font without a big font is current.
std::int32_t shpset(double rotation, double height, const double insertion[2], double widthFactor,
                    double obliquingAngle, std::int32_t generationFlags, const KoGeVector3d* normal, double elevation,
                    KoGiWorldDraw* worldDraw, std::int32_t unused, const double* thickness);
void shpunset();

/// Sends drawn geometry somewhere other than the world draw (a segment receiver, or a test's recorder), or back to
/// the world draw with null.
void setShapeOutput(ShapeOutput* output);
/// The world draw that shpset gave, while drawing goes to it and not to another receiver; else null.
KoGiWorldDraw* shapeWorldDraw();

/// The current pen position in drawing space, and setting it (a text's next character starts there).
KoGePoint3d getfontcurpos();
void setfontcurpos(const KoGePoint3d& position);

/// Whether a transform set up by shpset is in force.
bool shapeTransformActive();
/// The transform from shape space to drawing space that shpset built.
const KoGeMatrix3d& shapeTransform();

/// Draws a pen-down segment in drawing space, or merges it into the extents while measuring.
void shapeLine(const KoGePoint3d& from, const KoGePoint3d& to);

/// One displacement: axis-parallel ones along the mapped directions, others through the transform.
void shpDisplace(std::int32_t dx, std::int32_t dy);
/// Code 9 from its opcode byte: displacements until (0, 0), which is a zero move too. Returns the last byte
/// consumed, the second byte of that pair, or null when the definition ends first.
const std::uint8_t* shpDisplacements(const std::uint8_t* opcode, const std::uint8_t* end);
/// A full circle and an arc in shape space: drawn, or merged into the extents while measuring.
void shpCircle(const KoGePoint3d& center, double radius);
void shpArc(const KoGePoint3d& center, double radius, double startAngle, double endAngle);
/// Code 10 with its radius and octant bytes.
void shapeOctantArc(std::int32_t radius, std::int32_t octantByte);

/// The deepest nesting of subshapes that a shape may use.
inline constexpr int kMaxSubshapeDepth = 16;
/// The most shape bytes that one character may read, its own and those of all the subshapes it calls: as many as
/// the longest definition that a font file can hold. Subshapes that call others many times over would otherwise
/// multiply the work at each level of nesting.
inline constexpr std::uint32_t kMaxCharacterBytes = 65535;

} // namespace kodb
