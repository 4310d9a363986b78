#pragma once

#include "annotation/dimensions/layout/dim_layout.h"

/// What the kinds whose dimension line is an arc share: fitting text and arrowheads on the arc, text beside it,
/// the extension arc to text beyond the sweep. The first four working points are the kind's defining points as
/// its layout uses them (three-point and arc length: the two leg or extension-line points, the centre and the arc
/// point; two-line: the two lines' four points). The arrow tips are mArrowTip1 and mArrowTip2.
class KoDbDimArcBaseLayout : public KoDbDimLayout
{
protected:
    KoDbDimArcBaseLayout(KoDbImpDimension& dimension, std::int32_t kind) : KoDbDimLayout(dimension, kind) {}

    double displayValue(double value) const override;
    void applyLinearScale() override;

    /// The dimension arc with its text and arrowheads, once the extension lines are drawn.
    void fitArc(const KoGePoint3d& centre, double a1, double a2, double r);
    void decideArcFit(double e1, double e2, double g, double span, double r);
    /// The angles that an arrowhead, the arrow extents, the gap and half the text take on the arc.
    struct ArcAngles
    {
        double arrow = 0.0;
        double extent1 = 0.0;
        double extent2 = 0.0;
        double gap = 0.0;
        double halfText = 0.0;
    };
    /// Places the text on, beside or away from the arc; its angle about the centre. May lift the suppression of
    /// the halves of the dimension line.
    double placeArcText(const KoGePoint3d& centre, double a1, double a2, double r, double middle, const ArcAngles& k,
                        bool& sd1, bool& sd2);
    /// The pieces of the dimension arc between and around the text's gaps, or the tails beyond the arrowheads.
    void drawArcPieces(const KoGePoint3d& centre, double a1, double a2, double r, const ArcAngles& k,
                       const std::vector<double>& gaps, bool sd1, bool sd2);
    void drawArcArrowheads(double a1, double a2, const ArcAngles& k, bool sd1, bool sd2);
    /// The angles at which the text box cuts the arc's circle within the sweep, in order along the arc.
    void textGapsOnArc(const KoGePoint3d& centre, double a1, double a2, double r, double textAngle,
                       std::vector<double>& angles, bool keepEnds);
    void placeTextBeyondArc(const KoGePoint3d& centre, double a1, double a2, double r, double middle, double& textAngle,
                            bool bothSuppressed);
    void moveTextFromArc(const KoGePoint3d& centre, double a1, double a2, double r, double middle, double& textAngle,
                         bool bothSuppressed);
    void leaderToUserText(const KoGePoint3d& centre, double a1, double a2, double r, double middle,
                          bool bothSuppressed);
    double farthestDefiningPointDistance(const KoGePoint3d& p) const;
    /// The arc that reaches from the dimension arc to text beyond its sweep.
    void addAngularExtensionArc(double r, const KoGePoint3d& centre, double a1, double a2, const KoGePoint3d& text);
    /// The extra width before the text and height above it that the arc-length symbol takes.
    double arcSymbolWidth() const;
    double arcSymbolHeight() const;

    KoGePoint3d mWorkPoint1;
    KoGePoint3d mWorkPoint2;
    KoGePoint3d mWorkPoint3;
    KoGePoint3d mWorkPoint4;
};

// The angle functions of the arc layouts (angles in radians, counterclockwise in the XY plane).

/// The angle that a chord of the given length spans on a circle of the radius.
double kodbChordAngle(double length, double radius);
/// 0 when a equals b (relative), 1 when a > b, -1 otherwise.
std::int32_t kodbCompareFuzzy(double a, double b);
/// Whether a lies strictly inside the counterclockwise sweep from s to e.
bool kodbAngleStrictlyBetween(double a, double s, double e);
/// Sorts angles into the order in which the counterclockwise sweep from s to e meets them.
void kodbSortAnglesFrom(std::vector<double>& angles, double s, double e);
/// Whether p lies in the axis-parallel box between lo and hi, boundaries included.
bool kodbPointInBox2d(const KoGePoint3d& p, const KoGePoint3d& lo, const KoGePoint3d& hi);
/// Appends the angles at which the circle crosses the box's edges within the sweep from s1 to s2; their number.
std::int32_t kodbCircleBoxCrossings(const KoGePoint3d& lo, const KoGePoint3d& hi, const KoGePoint3d& centre, double r,
                                    double s1, double s2, std::vector<double>& angles, bool keepEnds);
/// The legs' angles about the vertex, swapped with the legs when the arc point is not in the sweep between them.
void kodbOrientAngularSweep(const KoGePoint3d& vertex, KoGePoint3d& p1, KoGePoint3d& p2, const KoGePoint3d& arcPoint,
                            double& a1, double& a2);
/// Moves q along its direction from the centre to the distance of t.
void kodbMoveToRadius(KoGePoint3d& q, const KoGePoint3d& centre, const KoGePoint3d& t);
/// The point at a third or two thirds of the arc that lies farther from t.
void kodbArcThirdPoint(double a1, double a2, double r, const KoGePoint3d& t, const KoGePoint3d& centre, KoGePoint3d& q);
/// The sector of two lines about v that holds q: its angles, and its sweep as the result.
double kodbSectorOfLines(const KoGePoint3d& q, const KoGePoint3d& v, const KoGePoint3d& a1, const KoGePoint3d& b1,
                         const KoGePoint3d& a2, const KoGePoint3d& b2, double& start, double& end);
/// The distance of p from the infinite line through a and b (from a when they coincide), in the XY plane.
double kodbDistanceToLine2d(const KoGePoint3d& p, const KoGePoint3d& a, const KoGePoint3d& b);
/// A vertex for two lines of the XY plane that do not cross; false when there is none.
bool kodbParallelLinesVertex(const KoGePoint3d& p, const KoGePoint3d& q, const KoGePoint3d& g, const KoGePoint3d& h,
                             KoGePoint3d& vertex);
