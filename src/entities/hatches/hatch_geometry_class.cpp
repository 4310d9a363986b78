// How an entity can bound a hatch: by itself as a closed curve or box, only together with others as an open curve,
// through what it holds, or not at all.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "entities/hatches/loops/hatch_boundary.h"

namespace {

// Opens an entity for reading and sorts it by the first test that matches, from the kinds that are
// ruled out, through curves, to boxes and block references. The order of the tests decides the
// answer. An id that does not open gives the same kNone as a ruled-out kind, while an entity that
// no test claims gives kOther.
constexpr double kEndTolerance = 1e-6;

using kodb::isOfClassNamed;

bool takesNoPart(const KoDbEntity& entity)
{
    return KoDbHatch::cast(&entity) || isOfClassNamed(entity, u"KoDb3dSolid") || isOfClassNamed(entity, u"KoDbBody") ||
           isOfClassNamed(entity, u"KoDbLeader") || isOfClassNamed(entity, u"KoDbTable");
}

bool boundsAsBox(const KoDbEntity& entity)
{
    return kodbIsTextBoundaryKind(entity) || KoDbShape::cast(&entity) || KoDbTrace::cast(&entity) ||
           KoDbSolid::cast(&entity) || isOfClassNamed(entity, u"KoDbDimension") || isOfClassNamed(entity, u"KoDbFcf");
}

} // namespace

namespace kodb {

// Looks the class up in the runtime dictionary at each call, so the caller needs no header of that
// class. Derived classes match too, and a name without a registered class answers false.
bool isOfClassNamed(const KoDbEntity& entity, const char16_t* name)
{
    KoRxDictionary* classes = korxSysClasses();
    const auto* found = KoRxClass::cast(classes ? classes->getAt(name) : nullptr);
    return found && entity.isKindOf(found);
}

HatchGeometryClass getGeomType(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbEntity> opened(id, KoDb::kForRead);
    // The status is tested first because the object may be used only after a successful open.
    if (opened.status() != Tarn::eOk || takesNoPart(*opened.object()))
        return HatchGeometryClass::kNone;
    const KoDbEntity& entity = *opened.object();
    // A line is settled here, before the general curve test, which has no answer for a line
    // without length.
    if (const auto* line = KoDbLine::cast(&entity))
        return line->startPoint().isEqualTo(line->endPoint()) ? HatchGeometryClass::kPointLine
                                                              : HatchGeometryClass::kOpenCurve;
    if (KoDbXline::cast(&entity) || KoDbRay::cast(&entity))
        return HatchGeometryClass::kUnbounded;
    if (KoDbViewport::cast(&entity))
        return HatchGeometryClass::kClosedCurve;
    if (const auto* curve = KoDbCurve::cast(&entity)) {
        if (curve->isClosed())
            return HatchGeometryClass::kClosedCurve;
        // A curve that does not report itself closed may still have meeting ends. If either end
        // cannot be had, it counts as open.
        KoGePoint3d start, end;
        if (curve->getStartPoint(start) != Tarn::eOk || curve->getEndPoint(end) != Tarn::eOk)
            return HatchGeometryClass::kOpenCurve;
        // Ends 0.0000005 apart count as meeting, ends 0.001 apart do not.
        const KoGeTol tol(kEndTolerance, kEndTolerance);
        return start.isEqualTo(end, tol) ? HatchGeometryClass::kClosedCurve : HatchGeometryClass::kOpenCurve;
    }
    if (boundsAsBox(entity))
        return HatchGeometryClass::kBox;
    if (KoDbBlockReference::cast(&entity))
        return HatchGeometryClass::kBlockReference;
    return HatchGeometryClass::kOther;
}

} // namespace kodb
