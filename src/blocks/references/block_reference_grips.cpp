// The grips of a block reference as grip data: its insertion point, once per annotation scale on a layout, and
// the points of its clip boundary while clip frames are shown.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/indexes/spatial_index_imp.h"
#include "blocks/references/block_reference_imp.h"

#include <memory>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
// Grip data of the grips that an entity itself hands out.
constexpr std::uint32_t kOwnGripFlag = 0x80;
enum GripIndex : std::int32_t {
    kInsertionGrip = -1,
    kBoundaryMiddleGrip = -2,
};

KoDbDatabase* databaseOf(const KoDbBlockReference& reference)
{
    if (KoDbDatabase* database = reference.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The points of the clip boundary in the reference's space: a rectangle's four corners, or the polygon.
std::vector<KoGePoint3d> boundaryPoints(const KoDbBlockReference& reference)
{
    std::vector<KoGePoint3d> points;
    KoDbFilter* found = nullptr;
    if (KoDbIndexFilterManager::getFilter(&reference, KoDbSpatialFilter::desc(), KoDb::kForRead, found) != Tarn::eOk)
        return points;
    const auto* filter = KoDbSpatialFilter::cast(found);
    if (const KoDbClipBoundaryDefinition* definition = filter ? filter->definition() : nullptr) {
        KoGePoint3dArray drawn;
        if (definition->points().length() == 2)
            definition->getRectanglePoints(drawn);
        else
            definition->getPolygonPoints(drawn);
        const KoGeMatrix3d toSpace = reference.blockTransform() * definition->inverseBlockTransform();
        for (const KoGePoint3d& p : drawn)
            points.push_back(toSpace * p);
    }
    (void)found->close();
    return points;
}

} // namespace

void KoDbImpBlockReference::releaseGrips()
{
    mGrips.clear();
}

Tarn::ErrorStatus KoDbBlockReference::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                                    const KoGeVector3d&, std::int32_t) const
{
    KoDbImpBlockReference* r = referenceImp();
    r->releaseGrips();
    KoDbDatabase* database = databaseOf(*this);
    // On a layout every annotation scale of the reference has its own insertion point.
    std::vector<KoGePoint3d> positions;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
    if (database && !database->tilemode() && pe && pe->numContexts(this, kAnnotationScales) > 0) {
        const KoDbContextDataSubManager* scales = pe->getContextDataSubManager(this, kAnnotationScales, false, true);
        for (int i = 0; scales && i < scales->numContexts(false); ++i)
            if (const auto* data = KoDbBlkRefObjectContextData::cast(scales->getContextData(i, false)))
                positions.push_back(KoGeMatrix3d::planeToWorld(normal()) * data->positionInEcs());
    }
    if (positions.empty())
        positions.push_back(position());
    const auto hand = [&](const KoGePoint3d& at, std::int32_t index, bool perScale, bool boundary) {
        auto grip = std::make_unique<KoDbImpBlockReference::Grip>();
        grip->index = index;
        grip->point = at;
        grip->flags = (perScale ? 1u : 0u) | (boundary ? 2u : 0u);
        auto* data = new KoDbGripData(at, grip.get());
        data->setFlags(kOwnGripFlag);
        grips.append(data);
        r->mGrips.push_back(std::move(grip));
    };
    for (const KoGePoint3d& at : positions)
        hand(at, kInsertionGrip, positions.size() > 1, false);
    if (database && database->xclipFrame()) {
        const std::vector<KoGePoint3d> boundary = boundaryPoints(*this);
        if (boundary.size() >= 2) {
            hand(boundary[0] + (boundary[1] - boundary[0]) / 2, kBoundaryMiddleGrip, false, true);
            for (std::size_t i = 0; i < boundary.size(); ++i)
                hand(boundary[i], static_cast<std::int32_t>(i), false, true);
        }
    }
    // TODO(text/attributes): the grips of the attributes follow, numbered on from the reference's own.
    return Tarn::eOk;
}

// The insertion grip moves the reference; a boundary grip moves its point of the clip, the middle grip the whole
// boundary.
Tarn::ErrorStatus KoDbBlockReference::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                       std::int32_t)
{
    KoDbImpBlockReference* r = referenceImp();
    bool moveReference = false;
    std::vector<std::int32_t> boundary;
    for (void* data : appData)
        for (const auto& grip : r->mGrips)
            if (grip.get() == data) {
                if (grip->index == kInsertionGrip)
                    moveReference = true;
                else
                    boundary.push_back(grip->index);
            }
    if (!boundary.empty()) {
        KoDbFilter* found = nullptr;
        if (KoDbIndexFilterManager::getFilter(this, KoDbSpatialFilter::desc(), KoDb::kForWrite, found) == Tarn::eOk) {
            auto* filter = KoDbSpatialFilter::cast(found);
            const KoDbClipBoundaryDefinition* definition = filter ? filter->definition() : nullptr;
            KoGeMatrix3d toSpace;
            if (definition && (blockTransform() * definition->inverseBlockTransform()).inverse(toSpace) == Tarn::eOk) {
                KoGePoint2dArray points = definition->points();
                const KoGeMatrix3d toClip = definition->clipSpaceTransform() * toSpace;
                const KoGeVector3d step = toClip * offset;
                // A rectangle's grips are its four corners, each moving the two sides it joins.
                const bool rectangle = points.length() == 2;
                for (const std::int32_t index : boundary) {
                    if (index == kBoundaryMiddleGrip) {
                        for (KoGePoint2d& p : points)
                            p += KoGeVector2d(step.x, step.y);
                    } else if (rectangle && index >= 0 && index < 4) {
                        KoGePoint2d& xSide =
                            (index == 0 || index == 3) == (points[0].x <= points[1].x) ? points[0] : points[1];
                        KoGePoint2d& ySide = (index <= 1) == (points[0].y <= points[1].y) ? points[0] : points[1];
                        xSide.x += step.x;
                        ySide.y += step.y;
                    } else if (!rectangle && index >= 0 && index < points.length())
                        points[index] += KoGeVector2d(step.x, step.y);
                }
                // The clip keeps the block placement it was drawn for: only its points change.
                auto moved = std::make_unique<KoDbClipBoundaryDefinition>();
                const KoGeMatrix3d inverseBlock = definition->inverseBlockTransform();
                Tarn::ErrorStatus set = moved->set(points, definition->normal(), definition->origin(),
                                                   definition->clipSpaceTransform(), &inverseBlock);
                if (set == Tarn::eOk && definition->frontClipOn())
                    set = moved->setFrontClip(definition->frontClipDistance());
                if (set == Tarn::eOk && definition->backClipOn())
                    set = moved->setBackClip(definition->backClipDistance());
                if (set == Tarn::eOk) {
                    moved->setEnabled(definition->isEnabled());
                    moved->setMode(definition->mode());
                    filter->assertWriteEnabled();
                    filter->filterImp()->definition = std::move(moved);
                }
            }
            (void)found->close();
        }
    }
    if (moveReference)
        return setPosition(position() + offset);
    return Tarn::eOk;
}

void KoDbBlockReference::gripStatus(std::int32_t status)
{
    // The grip framework is done with the grips: what was made for them goes.
    if (status == 1)
        referenceImp()->releaseGrips();
}
