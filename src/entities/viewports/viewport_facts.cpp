#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/linear/matrix3d.h>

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

void thawAndFreezeInOpenViewport(KoDbObject& viewport, const std::vector<KoDbObjectId>& thaw,
                                 const std::vector<KoDbObjectId>& freeze)
{
    KoDbViewport* entity = KoDbViewport::cast(&viewport);
    if (!entity)
        return;
    KoArray<KoDbObjectId> thawed;
    for (const KoDbObjectId id : thaw)
        thawed.append(id);
    KoArray<KoDbObjectId> frozen;
    for (const KoDbObjectId id : freeze)
        frozen.append(id);
    if (thawed.length() > 0)
        (void)entity->thawLayersInViewport(thawed);
    if (frozen.length() > 0)
        (void)entity->freezeLayersInViewport(frozen);
}

KoDbObjectId viewportAnnotationScale(KoDbObjectId viewportId)
{
    KoDbViewport* object = nullptr;
    if (kodbOpenKoDbObject(object, viewportId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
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
