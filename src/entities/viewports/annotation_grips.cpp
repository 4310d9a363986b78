// Grips of annotative entities that belong to one annotation scale: each is drawn only where its scale is the one
// the viewer sees, so that a layout viewport shows the grips of its own scale and model space those of the
// current scale.

#include <kodb/objects/scales/annotation_grips.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "objects/scales/scale_imp.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The colour of the outline drawn round a filled grip.
constexpr std::uint16_t kGripOutlineColor = 251;
// The grip lies in the entity's plane while the view looks at that plane from within this angle of its normal.
constexpr double kFacingAngle = 80.0 * std::numbers::pi / 180.0;

KoDbDatabase* databaseOf(const KoDbObjectId& entityId)
{
    if (KoDbDatabase* database = entityId.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

bool sameScale(const KoDbObjectId& scaleId, const KoDbAnnotationScale& scale)
{
    return !scaleId.isNull() && static_cast<std::int64_t>(scaleId.asValue()) == scale.uniqueIdentifier();
}

bool isForced(const KoDbObjectId& entityId)
{
    KoDbObjectPointer<KoDbObject> entity(entityId, KoDb::kForRead);
    return entity.status() == Tarn::eOk && forceAnnoAllVisible(entity.object());
}

// Where the viewport's scale is not the grip's: whether the entity lacks a representation of the viewport's scale,
// so that the grip of its default representation stands in. An entity without the extension of object contexts
// has no representations to stand in for.
enum class Carries { kScale, kNotScale, kNoEntity };
Carries carriesScale(const KoDbObjectId& entityId, const KoDbObjectId& scaleId)
{
    KoDbObjectPointer<KoDbObject> entity(entityId, KoDb::kForRead);
    if (entity.status() != Tarn::eOk)
        return Carries::kNoEntity;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(entity.object());
    if (!pe)
        return Carries::kScale;
    const std::unique_ptr<KoDbAnnotationScale> shown(kodb::newBoundAnnotationScale(scaleId));
    return pe->hasContext(entity.object(), *shown) ? Carries::kScale : Carries::kNotScale;
}

// The layout case: the viewport that is being drawn decides. `standsIn` is what a grip of the default
// representation gets where the entity lacks the viewport's scale.
bool showsInLayoutViewport(const AnnotationGripAppData& data, KoGiViewportDraw& draw, const KoDbObjectId& entityId,
                           bool forced, bool standsIn)
{
    KoDbObjectPointer<KoDbViewport> viewport(draw.viewportObjectId(), KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return forced;
    const KoDbObjectId scaleId = viewport->annotationScale();
    if (scaleId.isNull())
        return forced;
    if (sameScale(scaleId, *data.scale))
        return true;
    if (!kodbPSLayoutAnnoAllVisible(viewport.object()) && !forced)
        return false;
    switch (carriesScale(entityId, scaleId)) {
    case Carries::kScale: return false;
    case Carries::kNotScale: return standsIn;
    case Carries::kNoEntity: return forced;
    }
    return false;
}

// Whether the grip's scale is the one shown. Without what the test needs the grip simply shows.
bool gripShows(const AnnotationGripAppData* data, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
               bool inLayoutsOnly, bool standsInWithoutScale)
{
    KoDbDatabase* database = databaseOf(entityId);
    if (!database || !draw || !data || !data->scale)
        return true;
    const bool forced = isForced(entityId);
    if (!database->tilemode())
        return showsInLayoutViewport(*data, *draw, entityId, forced, data->isDefault || standsInWithoutScale);
    if (inLayoutsOnly || forced || database->annoAllVisible())
        return true;
    return sameScale(database->cannoscaleId(), *data->scale);
}

// The host's record of the current viewport, when it keeps one.
const KoViewport* currentViewportRecord(const KoDbObjectId& entityId)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    return services ? services->koGetDocsCurVP(getGlobalsOf(databaseOf(entityId))) : nullptr;
}

// How many pixels a unit covers at the point, in x and in y. In a perspective view the flat measure is replaced
// by the grip's depth against the camera distance, over the host's pixel size.
bool pixelDensity(const KoGiViewport& viewport, const KoViewport* record, const KoGePoint3d& at, double& perUnitX,
                  double& perUnitY)
{
    KoGePoint2d density;
    viewport.getNumPixelsInUnitSquare(at, density, false);
    perUnitX = density.x;
    perUnitY = density.y;
    if (record && viewport.isPerspective()) {
        KoGeMatrix3d toEye;
        viewport.getWorldToEyeTransform(toEye);
        KoGePoint3d camera, target;
        viewport.getCameraLocation(camera);
        viewport.getCameraTarget(target);
        const double distance = camera.distanceTo(target);
        if (distance > 0.0 && record->pixelSizeX > 0.0 && record->pixelSizeY > 0.0) {
            const double depth = KoGePoint3d(at).transformBy(toEye).z;
            perUnitX = (depth / distance + 1.0) / record->pixelSizeX;
            perUnitY = (depth / distance + 1.0) / record->pixelSizeY;
        }
    }
    return perUnitX > 0.0 && perUnitY > 0.0;
}

// The screen axes: the host's record gives them; without one the view's own.
void screenAxes(const KoGiViewport& viewport, const KoViewport* record, KoGeVector3d& x, KoGeVector3d& y,
                KoGeVector3d& viewing)
{
    if (record && !record->screenXDirection.isZeroLength() && !record->screenYDirection.isZeroLength()) {
        x = record->screenXDirection.normal();
        y = record->screenYDirection.normal();
        viewing = record->viewDirection;
        return;
    }
    KoGeMatrix3d toWorld;
    viewport.getEyeToWorldTransform(toWorld);
    x = (toWorld * KoGeVector3d::kXAxis).normal();
    y = (toWorld * KoGeVector3d::kYAxis).normal();
    KoGePoint3d camera, target;
    viewport.getCameraLocation(camera);
    viewport.getCameraTarget(target);
    viewing = camera - target;
}

// An entity that the host gives a plane keeps its grips in that plane while the view looks at it, not past it.
void orientToEntity(const KoDbObjectId& entityId, const KoGeVector3d& viewing, KoGeVector3d& x, KoGeVector3d& y)
{
    KoGeVector3d normal;
    double xAngle = 0.0;
    double yAngle = 0.0;
    const TarnGripOrientation told = kodbGripOrientation(entityId, normal, xAngle, yAngle);
    if (told == TarnGripOrientation::kNone || normal.isZeroLength() || viewing.isZeroLength())
        return;
    normal.normalize();
    if (std::fabs(normal.dotProduct(viewing.normal())) < std::cos(kFacingAngle))
        return;
    x = normal.perpVector().normal();
    y = normal.crossProduct(x).normal();
    if (told == TarnGripOrientation::kNormalAndAngles) {
        x.rotateBy(xAngle, normal);
        y.rotateBy(yAngle, normal);
    }
}

// The filled glyph, and for a plain draw (type 0) its grey outline where fills are shown.
void drawGlyph(KoGiViewportDraw& draw, const KoGePoint3d* corners, std::uint32_t count, std::int32_t drawType)
{
    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setFillType(kKoGiFillAlways);
    (void)draw.geometry().polygon(count, corners);
    if (drawType != 0)
        return;
    KoDbDatabase* working = workingDatabase();
    if (!working || !working->fillmode())
        return;
    traits.setColor(kGripOutlineColor);
    KoGePoint3d outline[5];
    for (std::uint32_t i = 0; i < count; ++i)
        outline[i] = corners[i];
    outline[count] = corners[0];
    (void)draw.geometry().polyline(count + 1, outline, nullptr, -1);
}

} // namespace

AnnotationGripAppData::AnnotationGripAppData() = default;

AnnotationGripAppData::~AnnotationGripAppData() = default;

AnnotationArrowGripAppData::AnnotationArrowGripAppData() = default;

AnnotationArrowGripAppData::~AnnotationArrowGripAppData() = default;

AnnotationGripAppData* createAnnoAppData(std::int32_t index, const KoGePoint3d& point, const KoDbObjectContext* context,
                                         bool isDefault)
{
    auto* data = new AnnotationGripAppData;
    data->index = index;
    data->point = point;
    data->isDefault = isDefault;
    // The record's scale stays bound to the scale of the list, as the context is; a copy would only carry
    // its name and units.
    const KoDbAnnotationScale* scale = KoDbAnnotationScale::cast(context);
    if (!scale)
        return data;
    const KoDbObjectId bound = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(scale->uniqueIdentifier()));
    if (!bound.isNull())
        data->scale.reset(kodb::newBoundAnnotationScale(bound));
    else
        data->scale.reset(KoDbAnnotationScale::cast(scale->clone()));
    return data;
}

void appendToAnnoArrays(KoArray<AnnotationGripAppData*>& appData, KoArray<KoDbGripData*>& grips,
                        AnnotationGripAppData* data)
{
    if (!data)
        return;
    auto grip = std::make_unique<KoDbGripData>(data->point, data);
    grip->setViewportDraw(&kodbDrawAnnotationGripSquare);
    grip->setFlagBit8();
    // Both lists take their entry or neither does: the record then stays the caller's, who sees the grips no longer.
    if (grips.append(grip.get()) < 0)
        return;
    if (appData.append(data) < 0) {
        grips.setLogicalLength(grips.length() - 1);
        return;
    }
    (void)grip.release();
}

void kodbDrawAnnotationGripSquare(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                                  std::int32_t drawType, const KoGePoint3d&, std::int32_t gripSize)
{
    if (!grip || !draw)
        return;
    const auto* data = static_cast<const AnnotationGripAppData*>(grip->appData());
    if (!gripShows(data, draw, entityId, false, false))
        return;
    const KoGePoint3d centre = grip->gripPoint();
    const KoGiViewport& viewport = draw->viewport();
    const KoViewport* record = currentViewportRecord(entityId);
    double perUnitX = 0.0;
    double perUnitY = 0.0;
    if (!pixelDensity(viewport, record, centre, perUnitX, perUnitY))
        return;
    KoGeVector3d x, y, viewing;
    screenAxes(viewport, record, x, y, viewing);
    orientToEntity(entityId, viewing, x, y);
    x *= gripSize / perUnitX;
    y *= gripSize / perUnitY;
    const KoGePoint3d corners[4] = {centre - x - y, centre + x - y, centre + x + y, centre - x + y};
    drawGlyph(*draw, corners, 4, drawType);
}

// The triangle's base stands across the grip's direction, in the plane of the block that holds the grip; its apex
// lies along the direction, twice as far as the base is half wide.
void kodbDrawAnnotationGripTriangle(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                                    std::int32_t drawType, const KoGePoint3d&, std::int32_t gripSize)
{
    if (!grip || !draw)
        return;
    const auto* data = static_cast<const AnnotationArrowGripAppData*>(grip->appData());
    if (!gripShows(data, draw, entityId, true, data && data->showWithoutViewportScale))
        return;
    const KoGePoint3d at = grip->gripPoint();
    double perUnitX = 0.0;
    double perUnitY = 0.0;
    if (!pixelDensity(draw->viewport(), currentViewportRecord(entityId), at, perUnitX, perUnitY))
        return;
    const KoGeMatrix3d block = data ? data->blockTransform : KoGeMatrix3d::kIdentity;
    KoGeVector3d along = block * (data ? data->direction : KoGeVector3d::kXAxis);
    KoGeVector3d normal = block * KoGeVector3d::kZAxis;
    if (along.isZeroLength() || normal.isZeroLength() || along.isParallelTo(normal))
        return;
    along.normalize();
    const KoGeVector3d across = normal.crossProduct(along).normal() * (gripSize / perUnitY);
    along *= gripSize / perUnitX;
    const KoGePoint3d corners[3] = {at - across, at + along * 2.0, at + across};
    drawGlyph(*draw, corners, 3, drawType);
}

bool kodbIsAnnotationGripVisibleInViewport(KoDbEntity* entity, KoGiViewportDraw* draw,
                                           const AnnotationGripAppData* data)
{
    if (!entity || !draw || !data || !data->scale)
        return false;
    KoDbObjectPointer<KoDbViewport> viewport(draw->viewportObjectId(), KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return false;
    const KoDbObjectId scaleId = viewport->annotationScale();
    if (scaleId.isNull())
        return false;
    if (sameScale(scaleId, *data->scale))
        return true;
    if (!forceAnnoAllVisible(entity) && !kodbPSLayoutAnnoAllVisible(viewport.object()))
        return false;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(entity);
    if (!pe || !data->isDefault)
        return false;
    const std::unique_ptr<KoDbAnnotationScale> shown(kodb::newBoundAnnotationScale(scaleId));
    return !pe->hasContext(entity, *shown);
}
