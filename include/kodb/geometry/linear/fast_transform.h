#pragma once

#include <kodb/geometry/linear/matrix3d.h>

/// A transform that knows what kind it is, so that applying it to many points costs no more than the kind
/// needs: nothing for the identity, an addition for a translation, a multiplication and an addition for a
/// uniform scaling, the full product otherwise.
class KODB_API KoGeFastTransform
{
public:
    enum Kind {
        kIdentity,
        kTranslation,
        kUniformScaling, ///< scaling by one factor about some point, without rotation
        kAffine,
        kPerspective,
    };

    /// The identity.
    KoGeFastTransform() = default;
    explicit KoGeFastTransform(const KoGeMatrix3d& matrix) { set(matrix); }

    void set(const KoGeMatrix3d& matrix);
    const KoGeMatrix3d& matrix() const { return mMatrix; }
    Kind kind() const { return mKind; }
    bool isIdentity() const { return mKind == kIdentity; }
    /// The factor by which lengths grow; the largest such for a transform that is not a uniform scaling.
    double scale() const { return mScale; }

    KoGePoint3d transform(const KoGePoint3d& point) const
    {
        switch (mKind) {
        case kIdentity: return point;
        case kTranslation: return point + mOffset;
        case kUniformScaling: return point * mFactor + mOffset;
        default: return mMatrix * point;
        }
    }
    KoGeVector3d transform(const KoGeVector3d& vector) const
    {
        switch (mKind) {
        case kIdentity:
        case kTranslation: return vector;
        case kUniformScaling: return vector * mFactor;
        default: return mMatrix * vector;
        }
    }
    /// Transforms count points in place.
    void transform(KoGePoint3d* points, int count) const;

private:
    KoGeMatrix3d mMatrix;
    KoGeVector3d mOffset;
    double mScale = 1.0;
    double mFactor = 1.0; // signed, for a uniform scaling
    Kind mKind = kIdentity;
};
