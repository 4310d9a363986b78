#pragma once

#include <kodb/entities/splines/helix.h>

#include "entities/curves/round/arc_imp.h"
#include "entities/splines/spline_imp.h"

#include <array>
#include <memory>

class KoGeHelix;

/// What the helix attaches to each of its five grips: the arc's grip data, the point the grip stood for, and
/// whether the last one-grip move turned the axis round.
class KoGripHelixAppData : public KoGripArcAppData
{
public:
    explicit KoGripHelixAppData(std::int32_t index) : KoGripArcAppData(index) {}

    KoGePoint3d appPoint;
    bool axisChanged = false;
};

/// The defining values of a helix beside the spline curve they generate.
class KoDbImpHelix : public KoDbImpSpline
{
public:
    /// The most turns a setter accepts, and the most that the curve and the drawing are made for.
    static constexpr double kMostTurns = 500.0;

    explicit KoDbImpHelix(KoDbHelix* owner);
    ~KoDbImpHelix() override;

    KoGePoint3d axisPoint;
    KoGePoint3d start;
    KoGeVector3d axisVector{0.0, 0.0, 1.0};
    double topRadius = 1.0;
    double turns = 1.0;
    double turnHeight = 1.0;
    std::int32_t twist = 1;
    std::int32_t constrain = 0;
    /// The resolution of the modeler, or of the geometry library; always positive.
    double tolerance = 1e-6;
    /// 0 no scope; 1 a creation scope is open; 2 a regeneration was asked for inside it.
    std::int32_t scopeState = 0;
    std::array<std::unique_ptr<KoGripHelixAppData>, 5> gripData;

    double height() const { return turns * turnHeight; }
    double baseRadius() const { return axisPoint.distanceTo(start); }
    KoGePoint3d topCenter() const { return axisPoint + axisVector * height(); }
    /// The start point that the modeler is given for a start on the axis.
    KoGePoint3d startOffAxis() const;

    /// Whether, with the constrain value, setting one value may recompute another (0 turn height, 1 turns, 2
    /// height).
    bool isFreeToChange(std::int32_t changed, std::int32_t other) const;
    /// x / y, with y raised to the tolerance when it is smaller.
    double quotient(double x, double y) const;

    /// Generates the curve when the helix holds one, else leaves the values for later; a creation scope defers
    /// it.
    Tarn::ErrorStatus regenerate();
    Tarn::ErrorStatus createHelix();
    void beginCreateHelixScope() { scopeState = 1; }
    Tarn::ErrorStatus endCreateHelixScope();
    /// The exact helix of the geometry library.
    Tarn::ErrorStatus toGeHelix(KoGeHelix& helix) const;

    Tarn::ErrorStatus setHeight(double height);
    Tarn::ErrorStatus setTurns(double turns);
    Tarn::ErrorStatus setTurnHeight(double height);
    Tarn::ErrorStatus setTopRadius(double radius);
    Tarn::ErrorStatus setBaseRadius(double radius);
    Tarn::ErrorStatus setStartPoint(const KoGePoint3d& point);
    KoGePoint3d projectOntoBase(const KoGePoint3d& point) const;

    KoGePoint3d startPoint() const override { return start; }

    // Grip edits.
    void moveAll(const KoGeVector3d& offset);
    void moveStartGrip(const KoGeVector3d& offset);
    void moveEndGrip(const KoGeVector3d& offset);
    void moveTopGrip(const KoGeVector3d& offset);
    void moveBottomGrip(const KoGeVector3d& offset);
    /// How far a grip is dragged relative to a fixed point, negative past it.
    double dragFactor(const KoGePoint3d& moving, const KoGePoint3d& fixed, const KoGeVector3d& offset) const;
    /// Makes the dimensions of the one grip dragged follow the helix: before is the value the grip changed (base
    /// radius, top radius or height) as it was before the drag, axisTurned whether the drag turned the axis round.
    /// Defined with the dimensions.
    void updateGripDimensions(KoGripHelixAppData& grip, double before, const KoGeVector3d& offset, bool axisTurned);
};

namespace kodb {

/// Whether helixes stay as they were stored: the host runs a reduced modeler. Decided once for the process.
bool helixRegenerationOff();

/// The two dimension callbacks of the start grip and the arrow grips, built with the dimensions: what the grip
/// changes while it is hovered; while it is dragged, that and its change, which follow the grip and take values.
void helixHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& helixId, double dimensionScale,
                              KoArray<void*>& dimensionData);
void helixHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& helixId, double dimensionScale,
                            KoArray<void*>& dimensionData);

} // namespace kodb
