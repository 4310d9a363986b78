#pragma once

#include <kodb/graphics/interface/draw.h>

#include <cstdint>

class KoGeMatrix3d;
class KoGePoint2d;
class KoGePoint3d;

namespace kodb {
struct TextParams;
struct OutlineFontMetrics;
} // namespace kodb

/// The drawing context the library uses when no host context is at hand, for one: laying out and measuring text
/// by itself. It draws for the host's working drawing, and measures outline text with the current outline font of
/// the shape engine.
class KODB_API KoGiDefaultContext : public KoGiContext
{
public:
    KORX_DECLARE_MEMBERS(KoGiDefaultContext);

    KoGiDefaultContext();
    ~KoGiDefaultContext() override;
    KoGiDefaultContext(const KoGiDefaultContext&) = delete;
    KoGiDefaultContext& operator=(const KoGiDefaultContext&) = delete;

    KoDbDatabase* database() const override;
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }

    /// The four corners of a run's cell box in the current outline font, offset by the position; with widths,
    /// each character's advance and then the font's design size. 0.
    std::int32_t getTextBox(const KoGePoint3d& position, const char16_t* text, std::int32_t length,
                            const kodb::TextParams& params, KoGePoint3d (&corners)[4], float* widths) const;
    /// The extents of a run in the current outline font: 0 with them, -1 without. A length of -1 measures to
    /// the end, below -1 exactly ~length characters; without includeSpaces the spaces at either end do not count.
    std::int32_t getTextExtents(const char16_t* text, std::int32_t unused, double height, bool includeSpaces,
                                std::int32_t length, bool raw, std::uint16_t flags, std::uint16_t styleIndex,
                                double widthFactor, double obliquingAngle, KoGePoint2d& min, KoGePoint2d& max);
    /// Sets the shape transform up for a text at a position; 1.
    std::int32_t setupTextTransform(const double position[3], const double direction[3], double rotation,
                                    double widthFactor, double obliquingAngle, bool backward, bool upsideDown);
    std::int32_t restoreTextTransform();
    /// The key of the cached outline font that answers the request, 0 when none could be made.
    std::uint64_t findTrueTypeFont(const char16_t* face, bool bold, bool italic, std::int32_t charSet,
                                   std::int32_t pitchAndFamily, kodb::OutlineFontMetrics* metrics) const;

    /// Multiplies the current model transform by one and makes the product current; pop undoes it.
    void pushModelTransform(const KoGeMatrix3d& transform);
    void popModelTransform();
    const KoGeMatrix3d& modelTransform() const;

private:
    struct Stack;
    Stack* mStack;
};
