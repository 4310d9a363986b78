#pragma once

#include "annotation/dimensions/layout/dim_layout.h"

/// What the radial and diametric layouts share: the text decision for a line that ends on a circle, turning the
/// line towards moved text, the check of the chord point against the measured arc, the extension arc and the centre
/// mark. Each kind keeps its two points in mPoint1 and mPoint2 (radial: centre, chord point; diametric: chord point,
/// far chord point).
class KoDbDimRadialLayoutBase : public KoDbDimLayout
{
protected:
    KoDbDimRadialLayoutBase(KoDbImpDimension& dimension, std::int32_t kind) : KoDbDimLayout(dimension, kind) {}

    // A radial frame that turns by a whole number of turns does not turn.
    bool turnsFrame() const override { return !isZeroAngle(mFrameAngle); }

    /// Whether the chord point may be used as it is; when not, out is the point of the arc opposite it.
    bool chordPointOnArc(double radius, const KoGePoint3d& centre, const KoGePoint3d& chord, KoGePoint3d& out) const;
    /// Sets the text anchor and the fits for the line from a to b (b on the circle); true when the text goes next
    /// to a.
    bool decideRadialText(KoGePoint3d& a, KoGePoint3d& b, double leaderLength, bool repeat);
    void reaimAtText(double dx, double dy, KoGePoint3d& a, KoGePoint3d& b, bool repeat);
    void drawCenterMark(const KoGePoint3d& point, double radius);
    void drawExtensionArc(double radius, const KoGePoint3d& centre, const KoGePoint3d& chord);
    /// The measured arc's extension angles in the plane, and the direction of the chord point from the centre;
    /// false when the arc is closed (no extension applies).
    bool arcExtension(const KoGePoint3d& centre, const KoGePoint3d& chord, double& start, double& end,
                      double& direction, KoGePoint3d& planeCentre) const;
    void transformPoints(const KoGeMatrix3d& matrix, bool withText) override;

    KoGePoint3d mPoint1;
    KoGePoint3d mPoint2;
};

/// The layout of radial dimensions: a line from the chord point towards the centre, one arrowhead at the chord.
class KoDbDimRadialLayout : public KoDbDimRadialLayoutBase
{
public:
    KORX_DECLARE_MEMBERS(KoDbDimRadialLayout);
    explicit KoDbDimRadialLayout(KoDbImpDimension& dimension);

protected:
    KoDbDimRadialLayout(KoDbImpDimension& dimension, std::int32_t kind) : KoDbDimRadialLayoutBase(dimension, kind) {}

    Tarn::ErrorStatus layout() override;
    void writeKindPrefix(std::u16string& text, bool primary) const override;
    void addDefinitionPoints() override;
    void computeFrameAngle() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    void finish() override;

    KoGePoint3d& centre() { return mPoint1; }
    KoGePoint3d& chord() { return mPoint2; }
};

/// The layout of jogged radial dimensions: the line starts at the override centre, crosses over in the jog whose
/// middle is the jog point and runs on towards the true centre's direction to the chord point.
class KoDbDimRadialLargeLayout : public KoDbDimRadialLayout
{
public:
    KORX_DECLARE_MEMBERS(KoDbDimRadialLargeLayout);
    explicit KoDbDimRadialLargeLayout(KoDbImpDimension& dimension);

protected:
    Tarn::ErrorStatus layout() override;
    void addDefinitionPoints() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    void finish() override;
    void toPlane() override;
    void rotateByHorizontal() override;
    void rotateToFrame() override;
    void rotateFromFrame() override;
    void rotateBackHorizontal() override;
    void toWorld() override;

    void transformJogPoints(const KoGeMatrix3d& matrix);

    KoGePoint3d mOverrideCenter;
    KoGePoint3d mJogPoint;
};

/// The layout of diametric dimensions: a line across the circle between the two chord points.
class KoDbDimDiametricLayout : public KoDbDimRadialLayoutBase
{
public:
    KORX_DECLARE_MEMBERS(KoDbDimDiametricLayout);
    explicit KoDbDimDiametricLayout(KoDbImpDimension& dimension);

protected:
    Tarn::ErrorStatus layout() override;
    void writeKindPrefix(std::u16string& text, bool primary) const override;
    void addDefinitionPoints() override;
    void computeFrameAngle() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    void finish() override;

    KoGePoint3d& chord() { return mPoint1; }
    KoGePoint3d& farChord() { return mPoint2; }
    KoGePoint3d diametricCenter() const { return mPoint1 - (mPoint1 - mPoint2) / 2.0; }
};
