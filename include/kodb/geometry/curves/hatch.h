#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector2d.h>

#include <memory>

class KoGeCurve2d;

/// A family of parallel lines cut against curves in the plane: the iterator behind hatch patterns and inside tests.
///
/// Line k of the family passes through base + k * spacing * n, where n = (d.y, -d.x) is the unit direction d turned
/// a quarter clockwise, and runs along d. A point P lies on the positive side of line k when n . (P - base) exceeds
/// k * spacing. Each line gives its crossings with the curves ordered by their distance along d, each with a code
/// and the index of the curve it meets. Crossings are found from the signed distance of the curve to the line, so
/// their accuracy does not depend on the length of the line or of the curve; points lie on the line exactly.
///
/// The codes (`Crossing`):
/// - kCrossingUp, kCrossingDown: the curve crosses the line at an inner point, going from the negative to the
///   positive side, or back.
/// - kStartAbove, kEndAbove: the curve's start or end lies on the line and the curve lies on the positive side
///   next to it; kStartBelow, kEndBelow the same on the negative side. Two curves that meet at a point of the line
///   give two of these there: of the same side the line only touches the boundary, of opposite sides it crosses.
/// - kTouchBegin, kTouchEnd: the curve touches the line at an inner point without crossing it. They come as a
///   pair at one point.
/// - kAlongBegin, kAlongEnd: the curve runs along the line; the pair marks where the common run begins and ends
///   in the order of the line. The curves that meet it there give their own end crossings.
/// kReserved1 and kReserved2 are never given.
/// Closed curves (full circles and ellipses, closed splines) have no ends.
class KODB_API KoGeHatch
{
public:
    enum Crossing : int {
        kCrossingUp = 4,
        kCrossingDown = 8,
        kStartAbove = 16,
        kStartBelow = 32,
        kEndAbove = 64,
        kEndBelow = 128,
        kTouchBegin = 256,
        kTouchEnd = 512,
        kAlongBegin = 1024,
        kAlongEnd = 2048,
        kReserved1 = 4096,
        kReserved2 = 8192,
    };

    /// The curves are the caller's and must outlive the iterator; supported are line segments, circular and
    /// elliptical arcs and NURBS curves (other kinds are taken as NURBS approximations). The direction need not
    /// be of unit length. isValid() is false for a spacing that is not greater than 0 or a zero direction.
    KoGeHatch(const KoGePoint2d& base, const KoGeVector2d& direction, double spacing,
              const KoArray<const KoGeCurve2d*>& curves);
    ~KoGeHatch();
    KoGeHatch(const KoGeHatch&) = delete;
    KoGeHatch& operator=(const KoGeHatch&) = delete;

    bool isValid() const;
    /// The lowest and highest index of the lines that can meet the curves; 0 when there are none (or the
    /// iterator is not valid), else 1. It also rewinds getNextLine to the lowest index.
    int getIndexRange(int& lo, int& hi);
    /// The next line of the range: its index, its crossing points in order along the direction, one code and one
    /// curve index per point (the arrays are emptied first). False after the last line. Arrays that cannot be had
    /// whole for want of memory are left empty and std::bad_alloc is thrown, here and in getLine.
    bool getNextLine(int& index, KoGePoint2dArray& points, KoGeIntArray& codes, KoGeIntArray& curveIndexes);
    /// The crossings of line `index`, whether or not it lies in the range.
    void getLine(int index, KoGePoint2dArray& points, KoGeIntArray& codes, KoGeIntArray& curveIndexes) const;

    /// The class of a crossing code, as pattern evaluation sorts them: 3 a crossing inside a curve, 2 a curve end
    /// on the positive side, 1 one on the negative side, 0 a touch or run along the line (and unknown codes).
    static int crossingClass(int code);

private:
    struct Data;
    std::unique_ptr<Data> mData;
};
