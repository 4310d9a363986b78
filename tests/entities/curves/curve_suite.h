#pragma once

#include <kodb/entities/curves/curve.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kodb::test {

/// One curve of the shared suite: every curve class adds rows for its own shapes, in the XY plane and in tilted
/// planes, and the suite checks each row for what every curve must keep: parameter, point and distance agree
/// both ways, derivatives agree with differences, split pieces add up, the extents hold all that is drawn, a
/// transform and its inverse cancel, intersections are the same from either side, and copy, undo and both
/// formats give the curve back.
struct CurveRow
{
    std::string name;
    /// A new curve outside any database; the caller owns it.
    std::function<KoDbCurve*()> make;
    /// Rays and construction lines have no end: the suite samples them from 0 to 10 and skips what needs extents
    /// and ends.
    bool unbounded = false;
    /// The first stretch point is the center, which need not lie within the extents.
    bool centerStretches = false;
    /// The stretch points are control points, which lie off the curve and need not lie within its extents.
    bool controlPointsStretch = false;
    /// The curve keeps parts of itself in entities of their own (the vertices of an old-style polyline), which
    /// only a database holds: the suite compares its copies by shape and files it only through databases.
    bool complex = false;
    /// The pieces of a split are generated again from defining values (a helix): they follow the curve within
    /// the accuracy of its generation, 1e-5 of its size, rather than to the last digits.
    bool regeneratedPieces = false;
};

/// Every row of every curve class, in one table.
std::vector<CurveRow> curveRows();

} // namespace kodb::test
