// How a circle draws, where it lies and how it lists itself.

#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/curves/curve/messages.h"
#include "entities/curves/round/circle_imp.h"

#include <cmath>
#include <numbers>

namespace {

// The listing's areas come out in the drawing's units as decimals.
constexpr std::int32_t kAreaMode = 16384;

// Hidden, shaded and rendered views fill what can be filled; the others never.
void chooseFill(KoGiWorldDraw* draw)
{
    // Regeneration types not named here keep the fill type that is already set.
    switch (draw->regenType()) {
    case kKoGiStandardDisplay:
    case kKoGiForExplode:
    case kKoGiSaveWorldDrawForProxy: draw->subEntityTraits().setFillType(kKoGiFillNever); break;
    case kKoGiHideOrShadeCommand:
    case kKoGiRenderCommand: draw->subEntityTraits().setFillType(kKoGiFillAlways); break;
    default: break;
    }
}

} // namespace

bool KoDbCircle::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImpCircle* c = circleImp();
    // The traits belong to the draw context and outlive this call, so the fill type is saved here
    // and put back after drawing. Otherwise whatever is drawn next would inherit the circle's
    // choice.
    const KoGiFillType saved = draw->subEntityTraits().fillType();
    chooseFill(draw);
    // With the normal along +Z, plane and world coordinates are the same, so the stored center can
    // be drawn without building a transform. Any other normal needs worldCenter.
    if (c->normalState() != KoDbImpEntity::kNormalPlusZ)
        (void)draw->geometry().circle(c->worldCenter(), c->radius, c->normalVector());
    else
        (void)draw->geometry().circle(c->ecsCenter, c->radius, KoGeVector3d::kZAxis);
    draw->subEntityTraits().setFillType(saved);
    return true;
}

Tarn::ErrorStatus KoDbCircle::getGeomExtents(KoDbExtents& extents) const
{
    return circleImp()->extentsOf(circleImp()->workingCircle(), extents);
}

// The curve comes by value because its center is moved further down, and the caller's curve must
// not follow. The box covers the base and, with a thickness, the raised copy: a circle in the XY
// plane at z 0 with thickness 5 gets a box from z 0 to z 5.
Tarn::ErrorStatus KoDbImpCircle::extentsOf(KoGeCircArc3d curve, KoDbExtents& extents) const
{
    KoGePoint3d low;
    KoGePoint3d high;
    if (const Tarn::ErrorStatus status = curve.getGeomExtents(low, high); status != Tarn::eOk)
        return status;
    extents = KoDbExtents(low, high);
    const double height = thickness();
    if (std::fabs(height) > 1e-10) {
        // The thickness runs along the normal, which is the z axis of the plane's coordinates. So
        // it is added to z before the conversion to world; adding it afterwards would be right
        // only for a normal along +Z.
        KoGePoint3d raised = ecsCenter;
        raised.z += height;
        ecs2wcs(normalVector(), raised);
        curve.setCenter(raised);
        if (const Tarn::ErrorStatus status = curve.getGeomExtents(low, high); status != Tarn::eOk)
            return status;
        // The sides between both circles are straight along the normal, so the union of the two
        // boxes holds them too.
        extents.addExt(KoDbExtents(low, high));
    }
    return Tarn::eOk;
}

void KoDbCircle::list() const
{
    KoDbEntity::list();
    const KoDbImpCircle* c = circleImp();
    const KoGePoint3d world = c->worldCenter();
    // The listing shows the center in the user's coordinates; cvwtu converts in place, with the
    // same array as input and output.
    double center[3] = {world.x, world.y, world.z};
    cvwtu(center, center);
    (void)aprintf(u"  %16s %s", kodb::messageText(kodb::msg::listCenterPoint),
                  kodb::messageText(kodb::msg::listCenterAt));
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", center[0], center[1], center[2]);
    (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::listRadius), c->radius);

    const KoGeVector3d n = c->normalVector();
    double normal[3] = {n.x, n.y, n.z};
    // The normal takes two conversions to reach the user's coordinates, and both treat it as a
    // direction rather than a point. The extrusion line is then printed only if it differs from
    // that system's own Z axis.
    cvwtlv(normal, normal);
    cvltuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    if (!sameplane(normal, plusZ)) {
        (void)aprintf(kodb::messageText(kodb::msg::listCircleExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }
    (void)aprintf(kodb::messageText(kodb::msg::listCircumference), u"", 2.0 * std::numbers::pi * c->radius, u"");
    const double area = std::numbers::pi * c->radius * c->radius;
    // The areas take the drawing's units and precision; square feet show more places, as a foot is 144 of the
    // units squared. The document's settings are the drawing's again afterwards.
    const kodb::DrawingUnits units = kodb::drawingUnits(database());
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    globals->setLinearUnits(units.lunits, units.luprec);
    (void)aprintf(kodb::messageText(kodb::msg::listCircleArea), u"", kAreaMode, area);
    // Only these two unit kinds get the second figure. An area of 288 lists as 2 square feet, and
    // a precision of 4 is raised to 6 places for engineering and 10 for architectural units during
    // that one line.
    if (units.lunits == kodb::kEngineeringUnits || units.lunits == kodb::kArchitecturalUnits) {
        const std::int16_t extra = units.lunits == kodb::kEngineeringUnits ? 2 : 6;
        globals->setLinearUnits(units.lunits, static_cast<std::int16_t>(units.luprec + extra));
        (void)aprintf(kodb::messageText(kodb::msg::listCircleAreaFeet), kAreaMode, area / 144.0);
        globals->setLinearUnits(units.lunits, units.luprec);
    }
    (void)aprintf(u"\n");
}
