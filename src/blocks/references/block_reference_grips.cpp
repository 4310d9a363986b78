// The grips of a block reference as grip data: its insertion point, once per annotation scale on a layout, the
// grips of its block while the host asks for them, and the points of its clip boundary while clip frames are shown.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/app_entity_grips.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "blocks/indexes/clip_boundary_imp.h"
#include "blocks/indexes/spatial_index_imp.h"
#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "blocks/references/messages.h"

#include <array>
#include <cmath>
#include <memory>

namespace kodb {
bool blockReferenceAnnotative(const KoDbObject* object, bool& annotative);
} // namespace kodb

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
    if (const KoDbAbstractClipBoundaryDefinition* definition = filter ? filter->definition() : nullptr) {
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

// The clip's normal carried into the reference's space; zero without a clip.
KoGeVector3d boundaryNormal(const KoDbBlockReference& reference)
{
    KoGeVector3d normal;
    KoDbFilter* found = nullptr;
    if (KoDbIndexFilterManager::getFilter(&reference, KoDbSpatialFilter::desc(), KoDb::kForRead, found) != Tarn::eOk)
        return normal;
    const auto* filter = KoDbSpatialFilter::cast(found);
    if (const KoDbAbstractClipBoundaryDefinition* definition = filter ? filter->definition() : nullptr) {
        KoGeMatrix3d fromClip;
        if (definition->clipSpaceTransform().inverse(fromClip) == Tarn::eOk) {
            const KoGeMatrix3d toSpace = reference.blockTransform() * definition->inverseBlockTransform() * fromClip;
            normal = (toSpace * KoGeVector3d::kZAxis);
            if (!normal.isZeroLength())
                normal.normalize();
        }
    }
    (void)found->close();
    return normal;
}

bool referenceClipInverted(const KoDbBlockReference& reference)
{
    KoDbFilter* found = nullptr;
    if (KoDbIndexFilterManager::getFilter(&reference, KoDbSpatialFilter::desc(), KoDb::kForRead, found) != Tarn::eOk)
        return false;
    const bool inverted = kodbiIsFilterInverted(KoDbSpatialFilter::cast(found));
    (void)found->close();
    return inverted;
}

// The host's grip colour code, as its preferences give it: 0 by block, 256 by layer, -255 to 255 and -32700 that
// colour index, 257 no colour of its own; any other code, or a host without preferences, keeps the library's blue.
void setGripColor(KoGiSubEntityTraits& traits)
{
    const KoDbHostPreferences* prefs = getPrefsVariable();
    const std::int16_t code = prefs ? prefs->tableGripColor : 1000;
    if (code == 257)
        return;
    if (code == 256 || (code >= -255 && code <= 255) || code == -32700)
        traits.setColor(static_cast<std::uint16_t>(code));
    else
        traits.setTrueColor(KoCmEntityColor(0, 191, 255));
}

void drawFlipGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t, const KoGePoint3d&,
                  std::int32_t size)
{
    const auto* data = grip && draw ? static_cast<const KoDbImpBlockReference::Grip*>(grip->appData()) : nullptr;
    if (data && data->owner)
        kodbDrawClipDirectionGlyph(*data->owner, data->point, size, *draw, false);
}

// The grip that flips the clip tells what a click on it does; the reference's other grips say nothing.
const char16_t* gripToolTip(KoDbGripData* grip)
{
    const auto* data = grip ? static_cast<const KoDbImpBlockReference::Grip*>(grip->appData()) : nullptr;
    if (!data || data->index != kBoundaryMiddleGrip || !(data->flags & 2u))
        return nullptr;
    return kodb::messageText(kodb::msg::flipClipGripTip);
}

} // namespace

void kodbDrawClipDirectionGlyph(const KoDbBlockReference& reference, const KoGePoint3d& at, std::int32_t pixels,
                                KoGiViewportDraw& draw, bool highlighted)
{
    std::vector<KoGePoint3d> boundary = boundaryPoints(reference);
    const KoGeVector3d normal = boundaryNormal(reference);
    // A polygon given closed ends on its first point again; the side test wants the last point before it.
    if (boundary.size() > 2 && boundary.back().isEqualTo(boundary.front()))
        boundary.pop_back();
    if (boundary.size() < 2 || normal.isZeroLength())
        return;
    KoGePoint3d camera, target;
    draw.viewport().getCameraLocation(camera);
    draw.viewport().getCameraTarget(target);
    const KoGeVector3d view = camera - target;
    if (view.isZeroLength() || std::fabs(view.normal().dotProduct(normal)) < 1e-10)
        return;
    const KoGeVector3d edge = boundary[1] - boundary[0];
    if (edge.isZeroLength())
        return;
    KoGeVector3d across = normal.crossProduct(edge).normal();
    if ((boundary.back() - boundary[0]).dotProduct(across) < 0.0)
        across = -across;
    if (referenceClipInverted(reference))
        across = -across;
    const KoGeVector3d along = edge.normal();

    KoGePoint2d area;
    draw.viewport().getNumPixelsInUnitSquare(at, area);
    const double perPixel = area.x > 0.0 ? 1.0 / area.x : 1.0;
    const double size = std::max(pixels, 1) * perPixel;
    // The arrow, from the back of its shaft round its head: seven corners, seven sides.
    constexpr std::array<std::array<double, 2>, 7> kShape{
        {{-1.0, -0.25}, {0.0, -0.25}, {0.0, -0.6}, {1.0, 0.0}, {0.0, 0.6}, {0.0, 0.25}, {-1.0, 0.25}}};
    std::array<KoGePoint3d, 8> outline;
    for (std::size_t i = 0; i < kShape.size(); ++i)
        outline[i] = at + across * (kShape[i][0] * size) + along * (kShape[i][1] * size);
    outline[7] = outline[0];

    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    const KoDbDatabase* database = reference.database();
    if (!database) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    if (!highlighted && database && database->fillmode()) {
        traits.setColor(251);
        traits.setFillType(kKoGiFillAlways);
        (void)draw.geometry().polygon(7, outline.data());
        traits.setFillType(kKoGiFillNever);
    }
    setGripColor(traits);
    (void)draw.geometry().polyline(8, outline.data());
}

Tarn::ErrorStatus kodbToggleReferenceClip(KoDbBlockReference& reference)
{
    KoDbFilter* found = nullptr;
    if (KoDbIndexFilterManager::getFilter(&reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found) != Tarn::eOk ||
        !found)
        return Tarn::eNullObjectPointer;
    auto* filter = KoDbSpatialFilter::cast(found);
    const Tarn::ErrorStatus set = filter->setInverted(!filter->isInverted());
    if (filter->objectId().isNull())
        delete filter;
    else
        (void)filter->close();
    return set;
}

void KoDbImpBlockReference::releaseGrips()
{
    mGrips.clear();
}

namespace {

// The grips of the block's entities, while the host asks for them, are grips of the reference's position: moving
// one moves the reference. An annotative reference offers none of them. eOutOfMemory for a block that could not
// be walked.
Tarn::ErrorStatus blockGripPoints(const KoDbBlockReference& reference, KoGePoint3dArray& points)
{
    bool annotative = false;
    if (kodb::blockReferenceAnnotative(&reference, annotative) && annotative)
        return Tarn::eOk;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    Tarn::ErrorStatus walked = Tarn::eOk;
    (void)kodb::references::blockGrips(reference, points, modes, ids, &walked);
    return walked;
}

} // namespace

namespace {

// Calls each reactor that an application attached to block references for grips.
template <class Call>
void forEachGripReactor(Call call)
{
    auto* services = KoRxDictionary::cast(korxSysRegistry()->getAt(u"ServiceDictionary"));
    auto* factory =
        services ? KoRxProtocolReactorManagerFactory::cast(services->getAt(u"ProtocolReactorManager")) : nullptr;
    KoRxProtocolReactorManager* manager = factory ? factory->managerForClass(KoDbBlockReference::desc()) : nullptr;
    KoRxProtocolReactorList* list = manager ? manager->createReactorList(KoDbAppEntityGrips::desc()) : nullptr;
    if (!list)
        return;
    std::unique_ptr<KoRxProtocolReactorIterator> iterator(list->newIterator());
    for (; iterator && !iterator->done(); iterator->next())
        if (auto* reactor = KoDbAppEntityGrips::cast(iterator->object()))
            call(*reactor);
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                                    std::int32_t gripSize, const KoGeVector3d& viewDirection,
                                                    std::int32_t flags) const
{
    KoDbImpBlockReference* r = referenceImp();
    r->releaseGrips();
    // The block's grips are gathered before any grip is handed out, so that a block that cannot be walked fails the
    // request with the caller's list as it came.
    KoGePoint3dArray blockPoints;
    if (const Tarn::ErrorStatus walked = blockGripPoints(*this, blockPoints); walked != Tarn::eOk)
        return walked;
    KoDbDatabase* database = databaseOf(*this);
    // On a layout every annotation scale of the reference has its own insertion point.
    std::vector<std::pair<KoGePoint3d, KoDbObjectId>> positions;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
    if (database && !database->tilemode() && pe && pe->numContexts(this, kAnnotationScales) > 0) {
        const KoDbContextDataSubManager* scales = pe->getContextDataSubManager(this, kAnnotationScales, false, true);
        for (int i = 0; scales && i < scales->numContexts(false); ++i)
            if (const auto* data = KoDbBlkRefObjectContextData::cast(scales->getContextData(i, false)))
                positions.emplace_back(KoGeMatrix3d::planeToWorld(normal()) * data->positionInEcs(), data->scaleId());
    }
    if (positions.empty())
        positions.emplace_back(position(), KoDbObjectId::kNull);
    // A grip that finds no room fails the request: what was handed out goes again, the applications' grips with
    // the reference's own, and the caller's list is as it came.
    const int first = grips.length();
    Tarn::ErrorStatus handed = Tarn::eOk;
    const auto takeBack = [&](Tarn::ErrorStatus status) {
        for (int at = first; at < grips.length(); ++at)
            delete grips[at];
        grips.setLogicalLength(first);
        r->releaseGrips();
        return status;
    };
    // The record is kept before its grip data is handed out, so that no grip data points at a record that is gone.
    const auto hand = [&](const KoGePoint3d& at, std::int32_t index, bool perScale, bool boundary,
                          KoDbObjectId scale = KoDbObjectId::kNull) {
        if (handed != Tarn::eOk)
            return false;
        auto grip = std::make_unique<KoDbImpBlockReference::Grip>();
        grip->index = index;
        grip->point = at;
        grip->flags = (perScale ? 1u : 0u) | (boundary ? 2u : 0u);
        grip->owner = this;
        grip->scale = perScale ? scale : KoDbObjectId::kNull;
        r->mGrips.push_back(std::move(grip));
        auto* data = new KoDbGripData(at, r->mGrips.back().get());
        data->setFlags(kOwnGripFlag);
        data->setToolTipFunc(gripToolTip);
        // The middle grip of the boundary flips the clip, and shows which way it keeps.
        if (index == kBoundaryMiddleGrip)
            data->setViewportDraw(drawFlipGrip);
        if (grips.append(data) < 0) {
            delete data;
            r->mGrips.pop_back();
            handed = Tarn::eOutOfMemory;
            return false;
        }
        return true;
    };
    for (const auto& [at, scale] : positions)
        hand(at, kInsertionGrip, positions.size() > 1, false, scale);
    for (const KoGePoint3d& at : blockPoints)
        hand(at, kInsertionGrip, false, false);
    if (handed != Tarn::eOk)
        return takeBack(handed);
    // The grips that applications add follow the reference's own; a reference that is not theirs they refuse. One
    // that runs out of memory fails the request, since its grips would be missing.
    forEachGripReactor([&](KoDbAppEntityGrips& reactor) {
        if (handed == Tarn::eOk && reactor.getGripPoints(grips, viewUnitSize, gripSize, viewDirection, flags,
                                                         const_cast<KoDbBlockReference*>(this)) == Tarn::eOutOfMemory)
            handed = Tarn::eOutOfMemory;
    });
    if (handed != Tarn::eOk)
        return takeBack(handed);
    if (database && database->xclipFrame()) {
        const std::vector<KoGePoint3d> boundary = boundaryPoints(*this);
        if (boundary.size() >= 2) {
            hand(boundary[0] + (boundary[1] - boundary[0]) / 2, kBoundaryMiddleGrip, false, true);
            for (std::size_t i = 0; i < boundary.size(); ++i)
                hand(boundary[i], static_cast<std::int32_t>(i), false, true);
        }
    }
    if (handed != Tarn::eOk)
        return takeBack(handed);
    // The grips of the attributes follow, numbered on from the reference's own; an attribute whose grips cannot be
    // had for want of memory fails the request.
    std::int32_t next = static_cast<std::int32_t>(r->mGrips.size());
    const Tarn::ErrorStatus walked =
        kodb::references::forEachAttribute(*this, KoDb::kForRead, [&](KoDbEntity& attribute) {
            KoGePoint3dArray points;
            KoArray<std::int32_t> modes;
            KoArray<std::int32_t> ids;
            if (attribute.objectId().isNull())
                return Tarn::eOk;
            if (const Tarn::ErrorStatus listed = attribute.getGripPoints(points, modes, ids); listed != Tarn::eOk)
                return listed == Tarn::eOutOfMemory ? listed : Tarn::eOk;
            for (int i = 0; i < points.length(); ++i) {
                if (!hand(points[i], next++, false, false))
                    return handed;
                KoDbImpBlockReference::Grip& grip = *r->mGrips.back();
                grip.flags |= 4u;
                grip.attribute = attribute.objectId();
                grip.attributeGrip = i;
            }
            return Tarn::eOk;
        });
    return walked == Tarn::eOk ? Tarn::eOk : takeBack(walked);
}

bool kodbIsOwnReferenceGrip(const KoDbBlockReference& reference, const void* appData, KoDbObjectId& scale)
{
    scale = KoDbObjectId::kNull;
    for (const auto& grip : static_cast<const KoDbImpBlockReference*>(reference.imp())->mGrips)
        if (grip.get() == appData) {
            scale = grip->scale;
            return true;
        }
    return false;
}

// The insertion grip moves the reference; a boundary grip moves its point of the clip, the middle grip the whole
// boundary.
Tarn::ErrorStatus KoDbBlockReference::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                       std::int32_t flags)
{
    KoDbImpBlockReference* r = referenceImp();
    bool moveReference = false;
    std::vector<std::int32_t> boundary;
    std::vector<const KoDbImpBlockReference::Grip*> attributeGrips;
    for (void* data : appData)
        for (const auto& grip : r->mGrips)
            if (grip.get() == data) {
                if (grip->flags & 4u)
                    attributeGrips.push_back(grip.get());
                else if (grip->index == kInsertionGrip)
                    moveReference = true;
                else
                    boundary.push_back(grip->index);
            }
    if (!boundary.empty()) {
        KoDbFilter* found = nullptr;
        if (KoDbIndexFilterManager::getFilter(this, KoDbSpatialFilter::desc(), KoDb::kForWrite, found) == Tarn::eOk) {
            auto* filter = KoDbSpatialFilter::cast(found);
            const KoDbAbstractClipBoundaryDefinition* definition = filter ? filter->definition() : nullptr;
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
                std::unique_ptr<KoDbAbstractClipBoundaryDefinition> moved =
                    kodb::indexes::newDefinition(points.length());
                if (moved && kodb::indexes::copyDefinition(*definition, *moved, &points) == Tarn::eOk) {
                    filter->assertWriteEnabled();
                    filter->filterImp()->definition = std::move(moved);
                } else
                    (void)aprintf(kodb::messageText(kodb::msg::invalidClipBoundaryEdit));
            }
            (void)found->close();
        }
    }
    // A grip of an attribute moves that attribute's own grip.
    for (const KoDbImpBlockReference::Grip* grip : attributeGrips) {
        KoDbObject* object = nullptr;
        if (kodbOpenObjectOnLockedLayerForWrite(object, grip->attribute, KoDbEntity::desc()) != Tarn::eOk)
            continue;
        KoArray<std::int32_t> indices;
        indices.append(grip->attributeGrip);
        (void)static_cast<KoDbEntity*>(object)->moveGripPointsAt(indices, offset);
        (void)object->close();
    }
    // The grips that are not the reference's own belong to the reactors that issued them.
    KoArray<void*> others;
    for (void* data : appData) {
        bool own = false;
        for (const auto& grip : r->mGrips)
            own = own || grip.get() == data;
        if (!own)
            others.append(data);
    }
    Tarn::ErrorStatus answer = Tarn::eOk;
    if (!others.isEmpty())
        forEachGripReactor([&](KoDbAppEntityGrips& reactor) {
            if (reactor.moveGripPointsAt(others, offset, flags, this) == Tarn::eNotAllowedForThisProxy)
                answer = Tarn::eNotAllowedForThisProxy;
        });
    if (moveReference)
        return setPosition(position() + offset);
    return answer;
}

void KoDbBlockReference::gripStatus(std::int32_t status)
{
    // The grip framework is done with the grips: what was made for them goes, and the attributes, whose grips the
    // reference offered too, hear the same.
    forEachGripReactor([&](KoDbAppEntityGrips& reactor) { reactor.gripStatus(status, this); });
    if (status != 1)
        return;
    referenceImp()->releaseGrips();
    (void)kodb::references::forEachAttribute(*this, KoDb::kForRead, [status](KoDbEntity& attribute) {
        attribute.gripStatus(status);
        return Tarn::eOk;
    });
}

// Highlighting and the sub-entities of the block

namespace {

// While the host highlights an annotative reference, the reference shows the representations of all its scales:
// the first highlight marks it and has it drawn again; taking the highlight away first clears the mark.
void queueAllScales(const KoDbBlockReference& reference, TarnInternalServices& internal, const KoDbFullSubentPath& path,
                    bool on)
{
    bool annotative = false;
    if (!reference.database() || !kodb::blockReferenceAnnotative(&reference, annotative) || !annotative)
        return;
    KoDbImpBlockReference& r = *reference.referenceImp();
    if (on) {
        if (r.mRegenQueued || !internal.isHighlightActive() || internal.isPathHighlighted(path))
            return;
        r.mRegenQueued = true;
        r.mRegenViewport = KoDbObjectId::kNull;
        internal.currentViewport(r.mRegenViewport);
    } else {
        r.mRegenQueued = false;
        r.mRegenViewport = KoDbObjectId::kNull;
    }
    const KoDbObjectId id = reference.objectId();
    (void)kodbQueueForRegen(&id, 1);
}

Tarn::ErrorStatus showReference(const KoDbBlockReference& reference, const KoDbFullSubentPath& path, bool on,
                                bool passContext)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return Tarn::eNotSupportedInZsfApi;
    queueAllScales(reference, *internal, path, on);
    const std::int64_t context = passContext ? internal->highlightContext() : 0;
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    const auto showAttribute = [on](KoDbObjectId id) {
        KoDbEntity* attribute = nullptr;
        if (kodbOpenKoDbEntity(attribute, id, KoDb::kForRead) != Tarn::eOk)
            return;
        (void)(on ? attribute->highlight() : attribute->unhighlight());
        (void)attribute->close();
    };
    if (path.subentId().type() != KoDb::kSubentNone || ids.length() > 1) {
        // A path of the reference and one of its attributes shows the attribute first.
        if (reference.hasAttributes() && ids.length() == 2)
            showAttribute(ids[1]);
        KoArray<std::int64_t> markers;
        if (const Tarn::ErrorStatus status = reference.getGsMarkersAtSubentPath(path, markers); status != Tarn::eOk)
            return status;
        return internal->highlightMarkers(on, ids.length(), ids.asArrayPtr(), markers.logicalLength(),
                                          markers.asArrayPtr(), context);
    }
    // The index of a path of a plain reference alone names its n-th attribute; past the last one nothing is shown.
    const std::int64_t index = path.subentId().index();
    if (reference.hasAttributes() && index > 0 && reference.isA() == KoDbBlockReference::desc()) {
        KoDbObjectId named;
        std::int64_t ordinal = 0;
        (void)kodb::references::forEachAttribute(reference, KoDb::kForRead, [&](KoDbEntity& attribute) {
            if (++ordinal != index)
                return Tarn::eOk;
            named = attribute.objectId();
            return Tarn::eNotApplicable;
        });
        if (named.isNull())
            return Tarn::eOk;
        showAttribute(named);
        const KoDbObjectId both[2] = {reference.objectId(), named};
        return internal->highlightMarkers(on, 2, both, 1, &index, context);
    }
    return internal->highlightEntity(on, reference.objectId(), context);
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    return showReference(*this, path, true, highlightAll);
}

Tarn::ErrorStatus KoDbBlockReference::unhighlight(const KoDbFullSubentPath& path, bool) const
{
    return showReference(*this, path, false, true);
}

// The attributes as sub-entities: a path of the reference alone with index n names the n-th attribute.

namespace {

// The attribute that a path's index names, counted from 1 over the attributes that are not erased; null for a path
// of another kind, index 0, or an index past the last attribute.
KoDbObjectId attributeOfPath(const KoDbBlockReference& reference, const KoDbFullSubentPath& path)
{
    const std::int64_t ordinal = path.subentId().index();
    if (path.subentId().type() != KoDb::kSubentNone || ordinal <= 0 || !reference.hasAttributes())
        return KoDbObjectId::kNull;
    KoDbObjectId named;
    std::int64_t at = 0;
    (void)kodb::references::forEachAttribute(reference, KoDb::kForRead, [&](KoDbEntity& attribute) {
        if (++at != ordinal)
            return Tarn::eOk;
        named = attribute.objectId();
        return Tarn::eNotApplicable;
    });
    return named;
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::getSubentClassId(const KoDbFullSubentPath& path,
                                                       kodb::platform::Guid* classId) const
{
    if (attributeOfPath(*this, path).isNull())
        return Tarn::eInvalidInput;
    // The automation class of an attribute.
    if (classId)
        *classId = kodb::platform::Guid{0x40770568, 0x0D5E, 0x49D4, {0xBE, 0x47, 0xBC, 0x47, 0xA4, 0xF0, 0xB0, 0xA4}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockReference::getGripPointsAtSubentPath(const KoDbFullSubentPath& path,
                                                                KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                                                std::int32_t gripSize,
                                                                const KoGeVector3d& viewDirection,
                                                                std::int32_t flags) const
{
    if (path.subentId().type() != KoDb::kSubentNone || path.subentId().index() == 0 || !hasAttributes())
        return KoDbEntity::getGripPointsAtSubentPath(path, grips, viewUnitSize, gripSize, viewDirection, flags);
    const KoDbObjectId named = attributeOfPath(*this, path);
    if (named.isNull())
        return Tarn::eInvalidInput;
    KoDbEntity* attribute = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(attribute, named, KoDb::kForRead); opened != Tarn::eOk)
        return opened;
    KoGePoint3dArray points;
    KoArray<std::int32_t> snapModes;
    KoArray<std::int32_t> geometryIds;
    const Tarn::ErrorStatus status = attribute->getGripPoints(points, snapModes, geometryIds);
    (void)attribute->close();
    KoDbImpBlockReference& r = *referenceImp();
    for (int i = 0; status == Tarn::eOk && i < points.length(); ++i) {
        r.mSubentGrips.push_back(std::make_unique<std::int32_t>(i));
        grips.append(new KoDbGripData(points[i], r.mSubentGrips.back().get()));
    }
    return status;
}

Tarn::ErrorStatus KoDbBlockReference::moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths,
                                                                  const KoArray<void*>& appData,
                                                                  const KoGeVector3d& offset, std::int32_t)
{
    if (!hasAttributes())
        return Tarn::eOk;
    // Only data that this reference handed out, and still keeps, name grips.
    const KoDbImpBlockReference& r = *referenceImp();
    KoArray<std::int32_t> indices;
    for (int i = 0; i < appData.length(); ++i)
        for (const auto& kept : r.mSubentGrips)
            if (kept.get() == appData[i]) {
                indices.append(*kept);
                break;
            }
    if (indices.isEmpty())
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (int i = 0; i < paths.length(); ++i) {
        const KoDbObjectId named = attributeOfPath(*this, paths[i]);
        if (named.isNull())
            continue;
        KoDbObject* object = nullptr;
        status = kodbForceOpenObjectOnLockedLayer(object, named, KoDb::kForWrite);
        if (status != Tarn::eOk)
            continue;
        if (auto* attribute = KoDbEntity::cast(object))
            status = attribute->moveGripPointsAt(indices, offset);
        (void)object->close();
    }
    return status;
}

void KoDbBlockReference::subentGripStatus(std::int32_t status, const KoDbFullSubentPath&)
{
    if (status == 1)
        referenceImp()->mSubentGrips.clear();
}

// A sub-entity of an entity of the block is drawn with the markers which that entity gives it.
Tarn::ErrorStatus KoDbBlockReference::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                               KoArray<std::int64_t>& markers) const
{
    if (path.subentId().type() == KoDb::kSubentNone) {
        if (!hasAttributes())
            return KoDbEntity::getGsMarkersAtSubentPath(path, markers);
        // Index 0 names the attribute last in the path by the marker it was drawn with; any other index is the
        // marker itself.
        const std::int64_t index = path.subentId().index();
        if (index != 0) {
            markers.append(index);
            return Tarn::eOk;
        }
        const KoArray<KoDbObjectId>& ids = path.objectIds();
        if (ids.isEmpty())
            return Tarn::eInvalidInput;
        KoDbEntity* attribute = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(attribute, ids.last(), KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        markers.append(kodb::references::attributeSelectionMarker(*attribute));
        (void)attribute->close();
        return Tarn::eOk;
    }
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.isEmpty())
        return Tarn::eInvalidInput;
    KoDbEntity* last = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(last, ids.last(), KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    Tarn::ErrorStatus status = Tarn::eIllegalEntityType;
    if (!KoDbBlockReference::cast(last)) {
        KoArray<KoDbObjectId> own;
        own.append(last->objectId());
        status = last->getGsMarkersAtSubentPath(KoDbFullSubentPath(own, path.subentId()), markers);
    }
    (void)last->close();
    return status;
}

namespace {

// The inserts lead from the outermost reference down to the entity picked, which is the last of them: it answers
// for itself, or stands for the path when it is a reference, and the others lead every path. Both forms of the
// view transform go the same way.
template <typename ViewTransform>
Tarn::ErrorStatus pathsThroughInserts(KoDb::SubentType type, std::int64_t gsMarker, const KoGePoint3d& pickPoint,
                                      const ViewTransform& viewTransform, std::int32_t& pathCount,
                                      KoDbFullSubentPath*& paths, std::int32_t insertCount, const KoDbObjectId* inserts)
{
    pathCount = 0;
    paths = nullptr;
    if (insertCount <= 0 || !inserts)
        return Tarn::eInvalidInput;
    KoDbEntity* picked = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(picked, inserts[insertCount - 1], KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    std::int32_t count = 0;
    KoDbFullSubentPath* found = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (KoDbBlockReference::cast(picked)) {
        found = new (std::nothrow) KoDbFullSubentPath[1];
        if (found) {
            KoArray<KoDbObjectId> own;
            own.append(picked->objectId());
            found[0] = KoDbFullSubentPath(own, KoDbSubentId());
            count = 1;
        } else
            status = Tarn::eOutOfMemory;
    } else
        status = picked->getSubentPathsAtGsMarker(type, gsMarker, pickPoint, viewTransform, count, found);
    (void)picked->close();
    if (status != Tarn::eOk) {
        delete[] found;
        return status;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        KoArray<KoDbObjectId> ids;
        for (std::int32_t at = 0; at < insertCount - 1; ++at)
            ids.append(inserts[at]);
        for (const KoDbObjectId id : found[i].objectIds())
            ids.append(id);
        found[i] = KoDbFullSubentPath(ids, found[i].subentId());
    }
    pathCount = count;
    paths = found;
    return Tarn::eOk;
}

// The attribute that a marker names: the one of that ordinal, or for a marker of 2,000,000,000 or more the first
// whose box holds the pick point in the plane of the view.
KoDbObjectId attributeAtMarker(const KoDbBlockReference& reference, std::int64_t marker, const KoGePoint3d& pick)
{
    constexpr std::int64_t kAnyAttribute = 2000000000;
    if (!reference.hasAttributes() || marker <= 0)
        return KoDbObjectId::kNull;
    KoDbObjectId hit;
    std::int64_t ordinal = 0;
    (void)kodb::references::forEachAttribute(reference, KoDb::kForRead, [&](KoDbEntity& attribute) {
        ++ordinal;
        bool found = ordinal == marker;
        if (marker >= kAnyAttribute) {
            KoDbExtents box;
            found = attribute.getGeomExtents(box) == Tarn::eOk && pick.x >= box.minPoint().x &&
                    pick.y >= box.minPoint().y && pick.x <= box.maxPoint().x && pick.y <= box.maxPoint().y;
        }
        if (!found)
            return Tarn::eOk;
        hit = attribute.objectId();
        return Tarn::eNotApplicable;
    });
    return hit;
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::getSubentPathsAtGsMarker(
    KoDb::SubentType type, std::int64_t gsMarker, const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
    std::int32_t& pathCount, KoDbFullSubentPath*& paths, std::int32_t insertCount, const KoDbObjectId* inserts) const
{
    if (type == KoDb::kSubentNone) {
        if (const KoDbObjectId hit = attributeAtMarker(*this, gsMarker, pickPoint); !hit.isNull()) {
            auto* found = new (std::nothrow) KoDbFullSubentPath[1];
            if (!found)
                return Tarn::eOutOfMemory;
            KoArray<KoDbObjectId> ids;
            for (std::int32_t at = 0; inserts && at < insertCount; ++at)
                ids.append(inserts[at]);
            if (ids.isEmpty() || ids.last() != objectId())
                ids.append(objectId());
            ids.append(hit);
            found[0] = KoDbFullSubentPath(ids, KoDbSubentId());
            pathCount = 1;
            paths = found;
            return Tarn::eOk;
        }
        return KoDbEntity::getSubentPathsAtGsMarker(type, gsMarker, pickPoint, viewTransform, pathCount, paths,
                                                    insertCount, inserts);
    }
    return pathsThroughInserts(type, gsMarker, pickPoint, viewTransform, pathCount, paths, insertCount, inserts);
}

Tarn::ErrorStatus KoDbBlockReference::getSubentPathsAtGsMarker(
    KoDb::SubentType type, std::int64_t gsMarker, const KoGePoint3d& pickPoint, const KoGeFastTransform& viewTransform,
    std::int32_t& pathCount, KoDbFullSubentPath*& paths, std::int32_t insertCount, const KoDbObjectId* inserts) const
{
    if (type == KoDb::kSubentNone)
        return KoDbEntity::getSubentPathsAtGsMarker(type, gsMarker, pickPoint, viewTransform, pathCount, paths,
                                                    insertCount, inserts);
    return pathsThroughInserts(type, gsMarker, pickPoint, viewTransform, pathCount, paths, insertCount, inserts);
}
