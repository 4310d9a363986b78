/*
 * Answers questions about viewports and changes their frozen layers through functions that deal in
 * KoDbObject references and ids. Functions that take an open object cast it first and treat
 * anything but a viewport as nothing to do. Functions that take an id open the viewport for
 * reading only and leave the caller's outputs untouched when that fails.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "foundation/basics/whole_append.h"
#include "symbols/views/viewport_facts.h"

namespace kodb {

KoRxClass* viewportEntityClass()
{
    return KoDbViewport::desc();
}

bool isViewportEntity(const KoDbObject& object)
{
    return object.isKindOf(KoDbViewport::desc());
}

bool isLayerFrozenInOpenViewport(const KoDbObject& viewport, KoDbObjectId layerId)
{
    const KoDbViewport* entity = KoDbViewport::cast(&viewport);
    return entity && entity->isLayerFrozenInViewport(layerId);
}

Tarn::ErrorStatus thawAndFreezeInOpenViewport(KoDbObject& viewport, const std::vector<KoDbObjectId>& thaw,
                                              const std::vector<KoDbObjectId>& freeze)
{
    KoDbViewport* entity = KoDbViewport::cast(&viewport);
    // An object that is not a viewport counts as success, with nothing changed.
    if (!entity)
        return Tarn::eOk;
    // Both lists are whole before the viewport changes, so that a shortage leaves it as it was.
    KoArray<KoDbObjectId> thawed;
    KoArray<KoDbObjectId> frozen;
    if (!WholeAppend(thawed).addAll(thaw) || !WholeAppend(frozen).addAll(freeze))
        return Tarn::eOutOfMemory;
    // Thawing comes first, so a layer named in both lists ends up frozen. A failed thaw returns
    // before any freezing.
    if (thawed.length() > 0)
        if (const Tarn::ErrorStatus status = entity->thawLayersInViewport(thawed); status != Tarn::eOk)
            return status;
    if (frozen.length() > 0)
        return entity->freezeLayersInViewport(frozen);
    return Tarn::eOk;
}

KoDbObjectId viewportAnnotationScale(KoDbObjectId viewportId)
{
    KoDbViewport* object = nullptr;
    if (kodbOpenKoDbObject(object, viewportId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // Copied out before the close, after which the pointer must not be used.
    const KoDbObjectId scale = object->annotationScale();
    (void)object->close();
    return scale;
}

bool viewportPaperAxes(KoDbObjectId viewportId, KoGeVector3d& view, KoGeVector3d& paperX)
{
    KoDbViewport* viewport = nullptr;
    if (kodbOpenKoDbObject(viewport, viewportId, KoDb::kForRead) != Tarn::eOk)
        return false;
    view = viewport->viewDirection().normal();
    // With a twist of 0 the rotation changes nothing and paperX is the perpendicular vector
    // itself.
    paperX = KoGeMatrix3d::rotation(-viewport->twistAngle(), view) * view.perpVector();
    (void)viewport->close();
    return true;
}

Tarn::ErrorStatus layerFrozenInViewport(KoDbObjectId viewportId, KoDbObjectId layerId, bool& frozen)
{
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return viewport.status();
    frozen = viewport->isLayerFrozenInViewport(layerId);
    return Tarn::eOk;
}

} // namespace kodb
