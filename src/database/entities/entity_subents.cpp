#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

// What an entity without sub-entities answers. Classes with faces, edges or vertices override the operations they
// give meaning to; highlighting is the host's and works for every class through the markers of the path.

void KoDbEntity::saveAs(KoGiWorldDraw* draw, KoDb::SaveType)
{
    (void)worldDraw(draw);
}

void KoDbEntity::dragStatus(KoDb::DragStat) {}

Tarn::ErrorStatus KoDbEntity::getCompoundObjectTransform(KoGeMatrix3d& transform) const
{
    transform.setToIdentity();
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getGripEntityUCS(const void*, KoGeVector3d&, KoGePoint3d&, KoGeVector3d&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEntity::addSubentPaths(const KoArray<KoDbFullSubentPath>&)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::deleteSubentPaths(const KoArray<KoDbFullSubentPath>&)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getSubentClassId(const KoDbFullSubentPath&, kodb::platform::Guid*) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::transformSubentPathsBy(const KoArray<KoDbFullSubentPath>&, const KoGeMatrix3d&)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getGripPointsAtSubentPath(const KoDbFullSubentPath&, KoArray<KoDbGripData*>&, double,
                                                        std::int32_t, const KoGeVector3d&, std::int32_t) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>&, const KoArray<void*>&,
                                                          const KoGeVector3d&, std::int32_t)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getSubentPathGeomExtents(const KoDbFullSubentPath&, KoDbExtents&) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getSubentPathsAtGsMarker(KoDb::SubentType, std::int64_t, const KoGePoint3d&,
                                                       const KoGeMatrix3d&, std::int32_t& pathCount,
                                                       KoDbFullSubentPath*& paths, std::int32_t,
                                                       const KoDbObjectId*) const
{
    pathCount = 0;
    paths = nullptr;
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getSubentPathsAtGsMarker(KoDb::SubentType, std::int64_t, const KoGePoint3d&,
                                                       const KoGeFastTransform&, std::int32_t& pathCount,
                                                       KoDbFullSubentPath*& paths, std::int32_t,
                                                       const KoDbObjectId*) const
{
    pathCount = 0;
    paths = nullptr;
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getGsMarkersAtSubentPath(const KoDbFullSubentPath&, KoArray<std::int64_t>&) const
{
    return Tarn::eNotApplicable;
}

KoDbEntity* KoDbEntity::subentPtr(const KoDbFullSubentPath&) const
{
    return nullptr;
}

void KoDbEntity::subentGripStatus(std::int32_t, const KoDbFullSubentPath&) {}

namespace {

// Highlighting belongs to the host: the entity only says what to show. A path that names a sub-entity is shown
// through the markers the entity drew it with; any other path shows the whole entity.
Tarn::ErrorStatus showHighlight(const KoDbEntity& entity, const KoDbFullSubentPath& path, bool on, bool passContext)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return Tarn::eNotSupportedInZsfApi;
    const std::int64_t context = internal->highlightContext();
    const std::int64_t passed = passContext ? context : 0;
    if (path.subentId().type() == KoDb::kSubentNone)
        return internal->highlightEntity(on, entity.objectId(), passed);
    KoArray<std::int64_t> markers;
    if (const Tarn::ErrorStatus status = entity.getGsMarkersAtSubentPath(path, markers); status != Tarn::eOk)
        return status;
    const KoDbObjectId id = entity.objectId();
    return internal->highlightMarkers(on, 1, &id, markers.logicalLength(), markers.asArrayPtr(), passed);
}

} // namespace

Tarn::ErrorStatus KoDbEntity::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    return showHighlight(*this, path, true, highlightAll);
}

Tarn::ErrorStatus KoDbEntity::unhighlight(const KoDbFullSubentPath& path, bool) const
{
    return showHighlight(*this, path, false, true);
}
