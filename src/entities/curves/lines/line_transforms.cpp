// Moving, scaling and copying a line.

#include <kodb/geometry/legacy/matrix_columns.h>
#include <kodb/geometry/linear/fast_transform.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/curves/lines/line_imp.h"

#include <cmath>

Tarn::ErrorStatus KoDbLine::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbImpLine* l = lineImp();
    l->start.transformBy(transform);
    l->end.transformBy(transform);
    l->setNormalVector(transformedUnitVector(l->normalVector(), transform));
    const double height = l->thickness();
    if (std::fabs(height) > 1e-10)
        l->storeThickness(height * transform.scale());
    // The extended data follows; a failure there leaves the line's own transform in place.
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::transformBy(const KoGeFastTransform&)
{
    assertWriteEnabled(0, 0);
    return Tarn::eNotApplicable;
}

// The copy takes any transform: its thickness follows the transformed thickness vector. The thickness keeps its
// sign, so that the identity gives the line back as it was and a negative thickness extrudes to the same side.
Tarn::ErrorStatus KoDbLine::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    KoDbLine* line = KoDbLine::cast(clone());
    if (!line)
        return Tarn::eOutOfMemory;
    const KoDbImpLine* l = lineImp();
    const double height = l->thickness();
    KoGeVector3d normal = l->normalVector();
    KoGeVector3d raised = normal * height;
    normal.transformBy(transform);
    raised.transformBy(transform);
    auto* c = static_cast<KoDbImpLine*>(line->imp());
    c->start = KoGePoint3d(l->start).transformBy(transform);
    c->end = KoGePoint3d(l->end).transformBy(transform);
    const KoGeVector3d unit = normal.normal();
    (void)line->setNormal(unit);
    const double length = raised.length();
    (void)line->setThickness(raised.dotProduct(unit) < 0.0 ? -length : length);
    copy = line;
    return Tarn::eOk;
}
