/*
 * Finds which class an entity belongs to by trying one cast after another, and hands the thickness
 * to the first that matches. The status returned is the class's own, except for the lightweight
 * polyline. A null entity, one not open for write and one of an unlisted class give eInvalidInput.
 */
#include <kodb/database/entities/entity.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>

// The entities that have a thickness of their own; every other entity refuses one.
Tarn::ErrorStatus kodbSetEntityThickness(KoDbEntity* entity, double thickness)
{
    if (!entity || !entity->isWriteEnabled())
        return Tarn::eInvalidInput;
    if (auto* arc = KoDbArc::cast(entity))
        return arc->setThickness(thickness);
    if (auto* circle = KoDbCircle::cast(entity))
        return circle->setThickness(thickness);
    if (auto* polyline = KoDb2dPolyline::cast(entity))
        return polyline->setThickness(thickness);
    if (auto* polyline = KoDbPolyline::cast(entity)) {
        // The lightweight polyline's own answer is not passed on.
        (void)polyline->setThickness(thickness);
        // A value that the polyline turned down still comes back as eOk, so success here does not
        // prove a change.
        return Tarn::eOk;
    }
    if (auto* line = KoDbLine::cast(entity))
        return line->setThickness(thickness);
    if (auto* solid = KoDbSolid::cast(entity))
        return solid->setThickness(thickness);
    if (auto* trace = KoDbTrace::cast(entity))
        return trace->setThickness(thickness);
    return Tarn::eInvalidInput;
}
