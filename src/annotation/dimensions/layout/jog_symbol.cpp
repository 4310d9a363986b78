// The jog (a zigzag) in the dimension line of an aligned or rotated dimension: where it goes on the piece of line
// that carries it, how its stored position is kept on the line, and the piece drawn with it.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_imp.h"

#include <cmath>

namespace {

// Works out the height of the jog from the dimension or its style, picks its place on a piece of
// the dimension line and draws that piece with the zigzag in it. The setup has to run first,
// because drawing reads the height it leaves and falls back to a plain line when that is zero. The
// place is kept in the dimension in world coordinates, while all the placing is done in the frame
// of the layout, where the line runs along x.
constexpr std::int32_t kJogOn = 1;
constexpr std::int32_t kJogPlaced = 2;

} // namespace

// The jog of a linear dimension whose record switches it on, its height a factor of the text height.
void KoDbDimLayout::setupJog()
{
    // Both are reset first, so an early return leaves no jog from a previous setup.
    mJogPending = false;
    mJogHeight = 0.0;
    if (!isLinear())
        return;
    KoDbDimension* dimension = mDimension.dimension();
    std::int32_t flags = 0;
    KoGePoint3d position;
    if (!kodbGetDimJogSymbolPosition(dimension, flags, position) || !(flags & kJogOn))
        return;
    std::int32_t sizeFlag = 0;
    double factor = 0.0;
    if (!kodbGetDimJogSymbolSize(dimension, sizeFlag, factor)) {
        // The style's setting; a dimension without a style of its own takes that of the variables it lays out with.
        factor = 0.0;
        KoDbObject* style = nullptr;
        if (kodbOpenKoDbObject(style, mDimension.dimensionStyle, KoDb::kForRead) == Tarn::eOk) {
            if (!kodbGetDimJogSymbolSize(style, sizeFlag, factor))
                factor = 0.0;
            (void)style->close();
        } else if (!kodbGetDimJogSymbolSize(mStyle.get(), sizeFlag, factor)) {
            factor = 0.0;
        }
    }
    // A text height of 2.5 and a factor of 1.5 give 3.75. If no size was found the factor is 0,
    // and the piece is later drawn plain.
    mJogHeight = factor * mTextHeight;
    mJogPending = true;
}

bool KoDbDimLayout::drawJog(const KoGePoint3d& from, const KoGePoint3d& to, bool useStoredPosition)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const auto plain = [&](const KoGePoint3d& a, const KoGePoint3d& b) {
        drawBreakableLine(3, a, b, s.dimclrd(), s.dimlwd(), s.dimltype());
    };
    KoDbDimension* dimension = mDimension.dimension();
    if (mJogHeight <= 0.0 || !dimension) {
        plain(from, to);
        return false;
    }
    KoGePoint3d p1(from.x, from.y, 0.0);
    KoGePoint3d p2(to.x, to.y, 0.0);
    // The zigzag is as long as it is high, so a piece no longer than that cannot hold it.
    if (p1.distanceTo(p2) <= mJogHeight) {
        plain(from, to);
        return false;
    }
    double h = mJogHeight / 2.0;
    double w = mJogHeight / 3.0;
    const bool mirrored = p1.x > p2.x;
    // On a piece that runs towards smaller x the steps change sign, so the same sums serve both
    // directions.
    if (mirrored) {
        h = -h;
        w = -w;
    }
    std::int32_t flags = 0;
    KoGePoint3d stored;
    if (!kodbGetDimJogSymbolPosition(dimension, flags, stored))
        flags = 0;
    const bool mayWrite = dimension->isWriteEnabled();
    const KoGeMatrix3d toWorldMatrix = frameToWorld();
    const KoGeMatrix3d toFrameMatrix = toWorldMatrix.inverse();
    const auto store = [&](const KoGePoint3d& inFrame, bool placed) {
        // The layout may run on a dimension open only for reading; the jog is then drawn but its
        // place is not kept.
        if (!mayWrite)
            return;
        std::int32_t written = placed ? (flags | kJogPlaced) : (flags & ~kJogPlaced);
        KoGePoint3d world(inFrame.x, inFrame.y, mElevation);
        world.transformBy(toWorldMatrix);
        (void)kodbSetDimJogSymbolPosition(dimension, written, world);
    };

    KoGePoint3d jog;
    if (!(flags & kJogPlaced) && !useStoredPosition) {
        // On a piece from 0 to 20 the jog goes to 5, or to 10 when the text cuts the line. It is
        // stored without the placed flag, so a later layout can work it out afresh.
        const double part = mTextInLine == 0 ? 0.25 : 0.5;
        jog = KoGePoint3d(p1.x + (p2.x - p1.x) * part, p1.y + (p2.y - p1.y) * part, 0.0);
        store(jog, false);
    } else {
        KoGePoint3d at = stored;
        at.transformBy(toFrameMatrix);
        at.z = 0.0;
        // The line has moved since the place was stored: x is kept and y is brought back to the
        // line.
        if (!fuzzeq(at.y, p1.y)) {
            at.y = p1.y;
            store(at, true);
        }
        // The limits for the middle of the jog, half its length from each end: 3 and 17 on a piece
        // from 0 to 20 with height 6.
        const KoGePoint3d a(p1.x + h, p1.y, p1.z);
        const KoGePoint3d b(p2.x - h, p2.y, p2.z);
        const double span = b.x - a.x;
        if (span == 0.0) {
            plain(from, to);
            return false;
        }
        const double t = (at.x - a.x) / span;
        if (t >= 0.0 && t <= 1.0) {
            jog = at;
        } else if (t < 0.0) {
            jog = a;
            store(a, true);
        } else {
            // Past the far limit the place may lie over the text. With a text width of 10 and a
            // gap of 1, the text reaches 12 beyond 20: a place at 25 pulls the jog back to 17,
            // while one at 40 lies beyond the text and leaves this piece plain.
            const double e = (2.0 * mGap + mTextWidth) * (mirrored ? -1.0 : 1.0);
            const double reach = p2.x + e - a.x;
            const double u = reach == 0.0 ? -1.0 : (at.x - a.x) / reach;
            if (mTextInLine == 0 || u < 0.0 || u > 1.0) {
                plain(from, to);
                return false;
            }
            jog = b;
        }
    }
    if (!(flags & kJogOn)) {
        plain(from, to);
        return true;
    }
    // With height 6 and the middle at 10, the strokes run through (7, 0), (9, 3), (11, -3) and
    // (13, 0), relative to the line.
    const KoGePoint3d j1(jog.x - h, jog.y, jog.z);
    const KoGePoint3d k1(j1.x + w, jog.y + h, 0.0);
    const KoGePoint3d k2(k1.x + w, jog.y - h, 0.0);
    const KoGePoint3d j2(jog.x + h, jog.y, jog.z);
    plain(p1, j1);
    // The three strokes are emitted directly, so breaks can cut the straight parts on either side
    // but not the zigzag.
    emitLine(j1, k1, s.dimclrd(), s.dimlwd(), s.dimltype());
    emitLine(k1, k2, s.dimclrd(), s.dimlwd(), s.dimltype());
    emitLine(k2, j2, s.dimclrd(), s.dimlwd(), s.dimltype());
    plain(j2, p2);
    return true;
}
