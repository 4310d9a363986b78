#pragma once

#include <kodb/entities/curves/arc.h>

#include "entities/curves/round/circle_imp.h"

class KoDbGripData;
class KoDbImpArc;
class KoGiViewportDraw;

namespace kodb {

/// The arrow glyph of arc and helix grips, drawn in the viewport in place of the grip square: a filled triangle
/// of the grip size in pixels, in the frame of the first and second direction of the grip's application data
/// (a KoGripArcAppData; the x and y axes without one), at the grip point.
void drawArcArrowGlyph(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                       const KoGePoint3d& imagePoint, std::int32_t gripSize);

/// The world points of an arc that its grips stand on.
struct ArcKeyPoints
{
    KoGePoint3d center;
    KoGePoint3d start;
    KoGePoint3d middle;
    KoGePoint3d end;
};
ArcKeyPoints arcKeyPoints(const KoDbImpArc& arc);

/// The two callbacks that show the radius and angle dimensions of an arc's grip while it is hovered and while it
/// is dragged, and the dimensions shrunk to the center when a move finds no arc; built with the dimensions.
void arcHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& arcId, double viewUnitSize,
                            KoArray<void*>& dimensionData);
void arcHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& arcId, double viewUnitSize,
                          KoArray<void*>& dimensionData);
void collapseArcGripDimensions(const KoDbImpArc& arc, const KoArray<void*>& dimensionData);

} // namespace kodb

/// What an arc attaches to each grip it hands out: the kind of grip (0 start, 1 middle, 2 end, 3 center, 4 to 6
/// the arrows beside start, middle and end), the axes of an arrow, the values typed into the grip's dimensions,
/// whether the associative framework drives the arc, and which grip the last move dragged.
class KoGripArcAppData : public KoGripAppData
{
public:
    explicit KoGripArcAppData(std::int32_t kind) : KoGripAppData(kind) {}

    /// A value is kept only with its flag.
    void setGivenRadius(bool given, double radius)
    {
        radiusGiven = given;
        if (given)
            this->radius = radius;
    }
    void setGivenStartAngle(bool given, double angle)
    {
        startAngleGiven = given;
        if (given)
            startAngle = angle;
    }
    void setGivenEndAngle(bool given, double angle)
    {
        endAngleGiven = given;
        if (given)
            endAngle = angle;
    }

    KoGeVector3d firstDirection;
    KoGeVector3d secondDirection;
    bool radiusGiven = false;
    bool startAngleGiven = false;
    bool endAngleGiven = false;
    double radius = 0.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    bool constrained = false;
    bool startMoved = false;
    bool middleMoved = false;
    bool endMoved = false;
    bool centerMoved = false;
};

/// The fields of an arc: the circle's and the two angles, in radians about the normal.
class KoDbImpArc : public KoDbImpCircle
{
public:
    explicit KoDbImpArc(KoDbArc* arc);

    double startAngle = 0.0;
    double endAngle = 0.0;

    /// Makes the dimensions of the one grip moved follow the arc, unless the center moved; defined with the
    /// dimensions.
    void updateGripDimensions(const KoArray<void*>& appData) override;
    /// The host's request for the same, after it changed the arc.
    void updateDynamicDimensions(const KoArray<void*>& appData) override { updateGripDimensions(appData); }

    /// The parameters: the start angle, and the end angle raised by whole turns to be no smaller.
    double startParam() const { return startAngle; }
    double endParam() const;
    /// The arc as the geometry library's arc over the parameter range; with fullCircle, the whole circle.
    KoGeCircArc3d workingArc(bool fullCircle = false) const;
    Tarn::ErrorStatus getGeCurve(KoGeCurve3d*& curve) const override;
    KoGePoint3d startPoint() const;
    KoGePoint3d endPoint() const;

    /// 8 for an arc itself, 26 for an object of a class derived from it.
    std::int16_t tcode() const override;
};

namespace kodb {

/// An angle brought into [0, 2π) by whole turns; 0 for an infinite angle or one too large to have a fraction.
double normalizedArcAngle(double angle);
/// The arc of a bulge (the tangent of a quarter of its angle) from one point to another in the XY plane: its
/// center (z 0), radius and angles, the angles exchanged for a negative bulge.
void bulgeArc(double bulge, const double first[2], const double second[2], KoGePoint3d& center, double& radius,
              double& startAngle, double& endAngle);

/// The end raised by whole turns until it is no smaller than the start; a non-finite end stays as it is.
double raisedEndAngle(double start, double end);

} // namespace kodb
