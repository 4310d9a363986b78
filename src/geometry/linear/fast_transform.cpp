/*
 * Sorts a matrix once, in set, so that later transforms can pick a path by its kind. A copy is
 * kept, so set must run again when the matrix changes.
 */
#include <kodb/geometry/linear/fast_transform.h>

void KoGeFastTransform::set(const KoGeMatrix3d& matrix)
{
    mMatrix = matrix;
    mOffset = matrix.translation();
    mScale = matrix.scale();
    const auto& e = matrix.entry;
    if (!matrix.isAffine()) {
        mKind = kPerspective;
        return;
    }
    // The kind is read exactly, so that a fast path gives what the full product would.
    const bool diagonal =
        e[0][1] == 0.0 && e[0][2] == 0.0 && e[1][0] == 0.0 && e[1][2] == 0.0 && e[2][0] == 0.0 && e[2][1] == 0.0;
    const bool uniform = diagonal && e[0][0] == e[1][1] && e[1][1] == e[2][2];
    // A diagonal of 2, 2, 2 gives kUniformScaling with factor 2, whatever the offset; 1, 1, 2
    // gives kAffine.
    if (uniform && e[0][0] == 1.0)
        mKind = mOffset.x == 0.0 && mOffset.y == 0.0 && mOffset.z == 0.0 ? kIdentity : kTranslation;
    else if (uniform)
        mKind = kUniformScaling;
    else
        mKind = kAffine;
    mFactor = uniform ? e[0][0] : 1.0;
}

void KoGeFastTransform::transform(KoGePoint3d* points, int count) const
{
    if (mKind == kIdentity)
        return;
    for (int i = 0; i < count; ++i)
        points[i] = transform(points[i]);
}
