// The live section: while a section plane is a drawing's live section, solids, regions, bodies and surfaces draw
// themselves cut by it, the part behind as usual, the part in front, the cut outline and its fill with the live
// settings.

#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_manager.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/region.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "attachments/sections/section_generation.h"
#include "attachments/sections/section_imp.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solids/modeler/modeler_wrappers.h"
#include "symbols/layers/layer_record_imp.h"

#include <cmath>
#include <memory>

namespace {

using Settings = KoDbSectionSettings;

// Takes the pointer by reference and leaves it null, so a second call on the same body does
// nothing. drawLiveSection relies on this: its final cleanup runs over bodies that an earlier
// branch may already have erased.
void erase(BODY*& body)
{
    if (body)
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
    body = nullptr;
}

/// What the live settings give the drawing of one kind of geometry.
struct Look
{
    KoCmColor color;
    KoDbObjectId linetype;
    double linetypeScale = 1.0;
    std::int32_t lineWeight = -1;
};

// Settings hold the linetype by name, while the traits need an id, so the name is looked up in the
// given database. When the table cannot be opened or the name is absent, the id stays null and
// applyLook treats that as "no linetype to set".
Look lookOf(const KoDbSectionSettings& settings, Settings::Geometry kind, KoDbDatabase* database)
{
    Look look;
    look.color = settings.color(Settings::kTypeLive, kind);
    look.linetypeScale = settings.linetypeScale(Settings::kTypeLive, kind);
    look.lineWeight = settings.lineWeight(Settings::kTypeLive, kind);
    KoDbSymbolTable* table = nullptr;
    if (database && database->getLinetypeTable(table, KoDb::kForRead) == Tarn::eOk) {
        if (table->getAt(settings.linetype(Settings::kTypeLive, kind), look.linetype) != Tarn::eOk)
            look.linetype = KoDbObjectId::kNull;
        (void)table->close();
    }
    return look;
}

void applyLook(KoGiSubEntityTraits& traits, const Look& look)
{
    traits.setLineWeight(look.lineWeight);
    // The scale goes with the linetype: without a resolved linetype, both traits keep what they
    // had.
    if (!look.linetype.isNull()) {
        traits.setLineType(look.linetype);
        traits.setLineTypeScale(look.linetypeScale);
    }
    traits.setTrueColor(look.color.entityColor());
}

void restoreLook(KoGiSubEntityTraits& traits, const KoDbEntity& entity)
{
    traits.setLineType(entity.linetypeId());
    traits.setLineTypeScale(entity.linetypeScale());
    traits.setTrueColor(entity.entityColor());
}

/// The live section of the working drawing, open for read; null when there is none or it cannot be used.
KoDbSection* liveSectionOf(KoDbDatabase* working)
{
    // The manager is closed here once it has been opened, but the section is returned open, so
    // drawLiveSection has to close it on every path that follows.
    KoDbSectionManager* manager = nullptr;
    if (kodbGetSectionManager(working, manager, KoDb::kForRead, false) != Tarn::eOk)
        return nullptr;
    KoDbSection* live = nullptr;
    if (manager->getLiveSection(live, KoDb::kForRead) != Tarn::eOk)
        live = nullptr;
    (void)manager->close();
    return live;
}

// A layer record that cannot be opened counts as not frozen, so the section stays in effect.
bool onFrozenLayer(const KoDbEntity& entity)
{
    KoDbObjectPointer<KoDbLayerTableRecord> layer(entity.layerId(), KoDb::kForRead);
    return layer.status() == Tarn::eOk && layer->isFrozen();
}

// Approximates each curve by a polyline through points evenly spaced in parameter, not in length.
// Entities that are not curves, or that give no parameter range, are passed over.
void drawCurves(KoGiWorldDraw& draw, const KoArray<KoDbEntity*>& curves)
{
    for (int i = 0; i < curves.length(); ++i) {
        const KoDbCurve* curve = KoDbCurve::cast(curves[i]);
        double from = 0.0;
        double to = 0.0;
        if (!curve || curve->getStartParam(from) != Tarn::eOk || curve->getEndParam(to) != Tarn::eOk)
            continue;
        std::vector<KoGePoint3d> points;
        constexpr int kSteps = 32;
        // Both ends are included, giving up to 33 points: for parameters 0 to 8, step 1 is at 0.25
        // and step 32 is at 8. A point that cannot be evaluated is left out, and fewer than two
        // points draw nothing.
        for (int s = 0; s <= kSteps; ++s) {
            KoGePoint3d point;
            if (curve->getPointAtParam(from + (to - from) * s / kSteps, point) == Tarn::eOk)
                points.push_back(point);
        }
        if (points.size() >= 2)
            (void)draw.geometry().polyline(static_cast<std::uint32_t>(points.size()), points.data());
    }
}

} // namespace

namespace kodb::section {

// Shifts a fill's elevation by a small distance, so that the hatch does not lie exactly in the
// plane of the cut. The direction depends on which side of the section the plane belongs to, and
// the sign is always worked out against the normal, because the same plane may come with its
// normal pointing either way.
double nudgedElevation(double elevation, const KoGeVector3d& normal, const Nudge& nudge)
{
    const double size = std::fabs(elevation);
    double eps = size >= 1.0 ? 0.00025 * size : 0.00025;
    // The shift follows the elevation unless the section's diagonal is smaller. An elevation of
    // 400 gives 0.1, but with a diagonal of 100 it gives 0.025; an elevation of 0.5 without a
    // diagonal gives 0.00025.
    if (nudge.diagonal != 0.0 && nudge.diagonal < size)
        eps = 0.00025 * nudge.diagonal;
    const KoGePoint3d q = KoGePoint3d::kOrigin + normal * elevation;
    bool moved = false;
    // A plane across the vertical is a top or bottom cap of the volume. One above the first vertex
    // moves up and any other moves down. With the first vertex at height 0, vertical +z, normal -z
    // and elevation -10, the plane is at height 10 and the elevation becomes -10.0025, which is
    // height 10.0025.
    if (nudge.state == KoDbSection::kStateVolume && normal.isParallelTo(nudge.vertical) && nudge.kept) {
        const double up = nudge.vertical.dotProduct(normal);
        if ((q - nudge.first).dotProduct(nudge.vertical) > 0.0)
            elevation += up > 0.0 ? eps : -eps;
        else
            elevation += up >= 0.0 ? -eps : eps;
        moved = true;
    }
    if (nudge.state != KoDbSection::kStatePlane && nudge.kept) {
        const KoGePlane plane(q, normal);
        const KoGeTol tolerance(1e-6, 1e-6);
        // Moves the plane towards v whichever way the normal points, by adding eps when the two
        // agree and subtracting it otherwise.
        auto along = [&](const KoGeVector3d& v) { elevation += v.dotProduct(normal) > 0.0 ? eps : -eps; };
        // The last vertices describe the sides of the boundary, so a plane holding two of them is
        // one of those sides. The first matching pair decides the direction, and the later pairs
        // are not tried.
        if (plane.isOn(nudge.secondLast, tolerance) && plane.isOn(nudge.last, tolerance)) {
            along(nudge.viewing);
            moved = true;
        } else if (plane.isOn(nudge.secondLast, tolerance) && plane.isOn(nudge.thirdLast, tolerance)) {
            along(nudge.lastDirection);
            moved = true;
        } else if (plane.isOn(nudge.last, tolerance) && plane.isOn(nudge.first, tolerance)) {
            along(nudge.firstDirection);
            moved = true;
        }
    }
    // Any other plane moves against the viewing direction. Viewing along +y, elevation 10 with
    // normal +y becomes 9.9975, and elevation -10 with normal -y becomes -9.9975, which is the
    // same plane.
    if (!moved)
        elevation += nudge.viewing.dotProduct(normal) >= 0.0 ? -eps : eps;
    return elevation;
}

} // namespace kodb::section

namespace kodb {

// Marks the live section's graphics as modified when it lies on the given layer. The layer matters
// because drawLiveSection ignores a section whose layer is frozen.
void redrawLiveSectionOnLayer(KoDbDatabase* database, const KoDbObjectId& layerId)
{
    KoDbSectionManager* manager = nullptr;
    if (kodbGetSectionManager(database, manager, KoDb::kForRead, false) != Tarn::eOk)
        return;
    KoDbObjectId live;
    // Only the id is fetched here, so the manager can be closed before the section is opened for
    // write.
    const bool found = manager->getLiveSection(live) == Tarn::eOk;
    (void)manager->close();
    if (!found)
        return;
    KoDbObjectPointer<KoDbSection> section(live, KoDb::kForWrite);
    if (section.status() == Tarn::eOk && section->layerId() == layerId)
        section->recordGraphicsModified(true);
}

} // namespace kodb

// Draws the entity cut by the live section: it gathers the section's geometry and settings, splits
// the body, then draws the back, the front, the outlines and the fills in that order. Every false
// return comes before the first draw call, so a caller can still draw the entity whole.
bool KoDbImpModelerGeometry::drawLiveSection(KoGiWorldDraw* draw)
{
    KoDbEntity* entity = KoDbEntity::cast(publicObject());
    if (!draw || !entity || !database() || kodbIsTarnSectionDisabled() || isNull())
        return false;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->modelerKind() != 0)
        return false;
    // The live section, its linetypes and its visual styles come from the working database, which
    // need not be the entity's own.
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (!working || (stub() && stub()->vpVis() == 1))
        return false;
    KoDbSection* live = liveSectionOf(working);
    if (!live)
        return false;
    if (onFrozenLayer(*live)) {
        (void)live->close();
        return false;
    }

    // The section in the entity's coordinates.
    kodb::section::LiveCut cut;
    KoGePoint3dArray points;
    (void)live->getVertices(points);
    for (int i = 0; i < points.length(); ++i)
        cut.vertices.push_back(points[i]);
    cut.vertical = live->verticalDirection();
    cut.viewing = live->viewingDirection();
    cut.normal = live->normal();
    cut.state = live->state();
    cut.top = live->height(KoDbSection::kHeightTop);
    cut.bottom = live->height(KoDbSection::kHeightBottom);
    KoGeMatrix3d toModel;
    draw->geometry().getWorldToModelTransform(toModel);
    if (!toModel.isEqualTo(KoGeMatrix3d::kIdentity)) {
        // A transform with a scale changes the length of directions, so they are made unit length
        // again: under a scale of 0.5, a unit vector comes out 0.5 long. A zero vector is left
        // alone because it has no direction to normalize.
        for (KoGeVector3d* direction : {&cut.vertical, &cut.viewing, &cut.normal}) {
            direction->transformBy(toModel);
            if (!direction->isZeroLength())
                direction->normalize();
        }
        for (KoGePoint3d& point : cut.vertices)
            point = toModel * point;
    }
    kodb::section::Nudge nudge;
    KoDbExtents extents;
    // Empty extents have their minimum beyond their maximum, and a distance taken from them would
    // be meaningless as a size.
    if (live->getGeomExtents(extents) == Tarn::eOk && extents.minPoint().x <= extents.maxPoint().x)
        nudge.diagonal = extents.minPoint().distanceTo(extents.maxPoint());
    nudge.state = cut.state;
    nudge.vertical = cut.vertical;
    nudge.viewing = cut.viewing;
    const std::size_t n = cut.vertices.size();
    // Four vertices are the least that the index n - 4 allows. For the corners (0,0), (10,0),
    // (10,5), (0,5), lastDirection is +x and firstDirection is -x, so fills on the sides x = 10
    // and x = 0 both move outwards.
    if (cut.state != KoDbSection::kStatePlane && n >= 4) {
        nudge.kept = true;
        nudge.first = cut.vertices[0];
        nudge.thirdLast = cut.vertices[n - 3];
        nudge.secondLast = cut.vertices[n - 2];
        nudge.last = cut.vertices[n - 1];
        nudge.firstDirection = cut.vertices[0] - cut.vertices[1];
        nudge.lastDirection = cut.vertices[n - 3] - cut.vertices[n - 4];
    }
    KoDbSectionSettings* settings = nullptr;
    // A null id means the settings were not opened as a database object, so closeSettings must
    // leave them open. It is read before the section is closed.
    const bool heldSettings = live->getSettings().isNull();
    const Tarn::ErrorStatus opened = live->getSettings(settings, KoDb::kForRead);
    (void)live->close();
    if (opened != Tarn::eOk)
        return false;
    const bool foregroundShown = settings->visibility(Settings::kTypeLive, Settings::kGeomForeground);
    const bool fillShown = settings->visibility(Settings::kTypeLive, Settings::kGeomFill);
    const Look foregroundLook = lookOf(*settings, Settings::kGeomForeground, working);
    const Look boundaryLook = lookOf(*settings, Settings::kGeomBoundary, working);
    const Look fillLook = lookOf(*settings, Settings::kGeomFill, working);
    cut.foreground = foregroundShown;

    // Every exit from here on must run this, and not before the fills are made, since
    // makeSectionFillHatch still reads the settings.
    auto closeSettings = [&]() {
        if (!heldSettings)
            (void)settings->close();
    };
    std::vector<BODY*> faces;
    BODY* back = nullptr;
    BODY* front = nullptr;
    Tarn::ErrorStatus split = Tarn::eOk;
    // Two results come back: the return value tells whether the call worked at all, and split
    // tells how the section met the body. From here on, back, front and the faces are this
    // method's to erase.
    if (kodb::section::cutForDisplay(static_cast<BODY*>(static_cast<void*>(this->entity())), cut, faces, back, front,
                                     split) != Tarn::eOk) {
        closeSettings();
        return false;
    }
    auto dropFaces = [&]() {
        for (BODY*& face : faces)
            erase(face);
    };
    if (split == Tarn::eEmbeddedIntersections) {
        erase(back);
        erase(front);
        dropFaces();
        closeSettings();
        return false;
    }
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    KoDbDatabase* drawing = database();
    const KoCmEntityColor ownColor = entity->entityColor();
    const KoDbObjectId material = entity->materialId();
    if (split == Tarn::eNoIntersections) {
        // Wholly in front: only the foreground shows it.
        erase(back);
        erase(front);
        dropFaces();
        if (foregroundShown) {
            ENTITY* whole = nullptr;
            // The front is a copy because it is erased at the end, and erasing the entity's own
            // body would destroy the model. With the foreground hidden nothing is copied, so the
            // entity is not drawn, yet the method still returns true.
            if (kodb::modelerCopyEntity(this->entity(), whole, true) == Tarn::eOk && whole)
                front = reinterpret_cast<BODY*>(whole);
        }
    } else if (split != Tarn::eOk) {
        erase(back);
        erase(front);
        dropFaces();
        closeSettings();
        return false;
    }
    // The part behind keeps the entity's own colour and material; only the other parts take the
    // live settings.
    if (back)
        (void)kodb::modelerDrawBody(back, draw, ownColor, material, nullptr, nullptr, 0, drawing);
    if (front && foregroundShown) {
        applyLook(traits, foregroundLook);
        const KoDbObjectId style =
            kodb::getOrCreateSectionVisualStyle(working, u"KoLiveSectionForeground", -50, -50, false);
        if (!style.isNull())
            traits.setVisualStyle(style);
        (void)kodb::modelerDrawBody(front, draw, foregroundLook.color.entityColor(), material, nullptr, nullptr, 0,
                                    drawing);
        // The style and the look are put back at once, so that the foreground's traits do not
        // carry over to the outlines.
        traits.setVisualStyle(KoDbObjectId::kNull);
        restoreLook(traits, *entity);
    }
    // The outline of the cut faces, and their fill.
    KoArray<KoDbEntity*> hatches;
    applyLook(traits, boundaryLook);
    for (BODY*& face : faces) {
        auto region = std::make_unique<KoDbRegion>();
        if (region->setBody(face) != Tarn::eOk)
            continue;
        // The region now owns the body, so the slot is cleared to keep dropFaces from deleting it
        // a second time. A face the region refused stays in the list and is erased at the end.
        face = nullptr;
        KoArray<KoDbEntity*> curves;
        // A shortage draws fewer curves; those taken are drawn and deleted.
        (void)kodb::section::boundaryCurves(*region, curves);
        drawCurves(*draw, curves);
        for (int i = 0; i < curves.length(); ++i)
            delete curves[i];
        // Fills collect across all the faces and are drawn after the last outline, under a visual
        // style of their own.
        if (fillShown)
            (void)kodb::section::makeSectionFillHatch(*region, *settings, nullptr, true, hatches);
    }
    restoreLook(traits, *entity);
    if (hatches.length() > 0) {
        const KoDbObjectId style = kodb::getOrCreateSectionVisualStyle(working, u"KoLiveSectionFill", -50, -50, false);
        if (!style.isNull())
            traits.setVisualStyle(style);
        for (int i = 0; i < hatches.length(); ++i) {
            auto* hatch = KoDbHatch::cast(hatches[i]);
            // An entity that is not a hatch is only skipped for drawing; the loop below still
            // deletes it.
            if (!hatch)
                continue;
            (void)hatch->setElevation(kodb::section::nudgedElevation(hatch->elevation(), hatch->normal(), nudge));
            (void)hatch->setColor(fillLook.color, true);
            (void)hatch->setLineWeight(static_cast<KoDb::LineWeight>(fillLook.lineWeight), true);
            applyLook(traits, fillLook);
            (void)draw->geometry().draw(hatch->drawable());
        }
        traits.setVisualStyle(KoDbObjectId::kNull);
        restoreLook(traits, *entity);
        for (int i = 0; i < hatches.length(); ++i)
            delete hatches[i];
    }
    // Bodies already erased or handed to a region are null by now, so only what is left gets
    // deleted.
    erase(back);
    erase(front);
    dropFaces();
    closeSettings();
    setDrawnBySection(true);
    return true;
}
