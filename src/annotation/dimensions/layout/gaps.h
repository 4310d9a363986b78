#pragma once

#include <kodb/geometry/linear/point3d.h>

#include <vector>

// Gap lists hold pairs of points: points 2k and 2k + 1 are the two ends of gap k, in the frame of the line or arc.

/// The gaps of a raw list that fall on the line from start to end, clipped to it, in order and without overlaps.
/// False, leaving out alone, when out is not empty or the line has no length.
bool kodbGapsOnLine(const KoGePoint3d& start, const KoGePoint3d& end, const std::vector<KoGePoint3d>& raw,
                    std::vector<KoGePoint3d>& out);
/// The same for the arc about centre from startAngle to endAngle (counterclockwise); false when out is not empty.
bool kodbGapsOnArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                   const std::vector<KoGePoint3d>& raw, std::vector<KoGePoint3d>& out);
/// Sorts the pairs by their keys, equal keys keeping their order; false unless there are two points per key.
bool kodbSortGaps(std::vector<KoGePoint3d>& gaps, std::vector<double>& keys);
/// Joins overlapping gaps of a sorted list; false for an empty or odd list or a line without length.
bool kodbMergeLineGaps(const KoGePoint3d& start, const KoGePoint3d& end, const std::vector<KoGePoint3d>& sorted,
                       std::vector<KoGePoint3d>& out);
bool kodbMergeArcGaps(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                      const std::vector<KoGePoint3d>& sorted, std::vector<KoGePoint3d>& out);
