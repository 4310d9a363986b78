#pragma once

#include <kodb/geometry/curves/curve3d.h>

namespace kodb {
struct CompositePieces;
}

/// A chain of curves, each starting where the one before ends. It owns its pieces. Its parameter runs over the
/// pieces' own intervals laid end to end from 0: piece i covers [offset_i, offset_i + its interval's length].
/// A piece may carry the index of the piece of another curve it was made from (an offset knows its source).
class KODB_API KoGeCompositeCurve3d : public KoGeCurve3d
{
public:
    KoGeCompositeCurve3d();
    /// Takes over the curves of the list, which must be bounded; the list keeps its pointers, now owned here.
    explicit KoGeCompositeCurve3d(const KoGeCurve3dArray& curves);
    KoGeCompositeCurve3d(const KoGeCompositeCurve3d& other);
    KoGeCompositeCurve3d& operator=(const KoGeCompositeCurve3d& other);
    ~KoGeCompositeCurve3d() override;

    /// The pieces in order; the pointers stay owned by the composite.
    void getCurveList(KoGeCurve3dArray& curves) const;
    int numCurves() const;
    const KoGeCurve3d* curveAt(int index) const;
    /// Replaces the pieces by those of the list, taking them over. Fails with eInvalidInput, changing nothing
    /// and taking nothing, when a piece is null or unbounded.
    Tarn::ErrorStatus setCurveList(const KoGeCurve3dArray& curves);
    /// Appends a piece, taking it over; `source` is the index of the piece it came from, or -1.
    Tarn::ErrorStatus append(KoGeCurve3d* curve, int source = -1);
    /// The index of the source piece that piece `index` was made from; -1 when it has none.
    int getSourceIndex(int index) const;
    void setSourceIndex(int index, int source);

    /// The piece holding the composite's parameter and the piece's own parameter there.
    double globalToLocalParam(double param, int& index) const;
    /// The composite's parameter of a piece's own parameter.
    double localToGlobalParam(double param, int index) const;

    /// Closes the gaps no wider than tol between pieces that do not quite meet with short segments, so that
    /// every corner of the chain is a real joint; returns the number of links added.
    int addLinksG1Continuity(double tol);

    KoGe::EntityId type() const override { return KoGe::kCompositeCrv3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeCompositeCurve3d* copy() const override { return new KoGeCompositeCurve3d(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// Transforms every piece; eNotApplicable, changing nothing, when a piece would change its kind.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    KoGeCurve3d* transformedCopy(const KoGeMatrix3d& xform) const override;
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    /// Trims the chain: pieces outside are dropped, the end pieces trimmed.
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// Reverses the order of the pieces and each piece.
    void reverseParam() override;
    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
    void appendBreakParams(std::vector<double>& params) const override;
    KoGePoint3d closestPointTo(const KoGePoint3d& point, double& param,
                               const KoGeTol& tol = KoGeContext::gTol) const override;
    using KoGeCurve3d::closestPointTo;
    double length(double fromParam, double toParam, double tol = 1.0e-10) const override;
    using KoGeCurve3d::length;
    Tarn::ErrorStatus getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const override;

private:
    void rebuildOffsets();

    kodb::CompositePieces* mPieces;
};
