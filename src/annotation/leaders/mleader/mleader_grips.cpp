// Editing a multileader through the entity protocol: grips and their moves, stretch points, snap points,
// sub-entities, crossings, transformations, the plane and the listing.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/messages.h"
#include "annotation/leaders/mleader/mleader_imp.h"
#include "foundation/basics/message.h"
#include "foundation/basics/whole_append.h"
#include "objects/scales/annotation_grip_offer.h"
#include "text/entities/messages.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace {

// Every grip and selectable part is numbered by a group: a leader line is 5001 plus its index, a
// dog-leg 10001 plus its leader's index, the text 15001 and the block 15004. The same numbers
// serve as sub-entity indices and as intersection markers, so a change here reaches the grip,
// snap, crossing and deletion code together.
constexpr std::int32_t kLineGroup = 5001;
constexpr std::int32_t kDoglegGroup = 10001;
constexpr std::int32_t kTextGroup = 15001;
constexpr std::int32_t kBlockGroup = 15004;
constexpr double kTiny = 1e-10;

constexpr std::int32_t gripId(std::int32_t group, std::int32_t subIndex)
{
    return group * 65536 + subIndex;
}

constexpr std::int32_t groupOf(std::int32_t id)
{
    return id / 65536;
}

constexpr std::int32_t subIndexOf(std::int32_t id)
{
    return id % 65536;
}

bool isLineGroup(std::int32_t group)
{
    return group >= kLineGroup && group <= 10000;
}

// Leader indices 0 to 4999 fit here; the next number, 15001, already belongs to the text.
bool isDoglegGroup(std::int32_t group)
{
    return group >= kDoglegGroup && group <= 15000;
}

std::int64_t subentIndexOf(const KoDbFullSubentPath& path)
{
    return path.subentId().index();
}

KoDbDatabase* drawingOf(const KoDbObjectId& id)
{
    // An object that is not yet in a database answers to the working one, so the result can still
    // be null when there is no host or no working database. Callers have to test it.
    if (KoDbDatabase* own = id.database())
        return own;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Whether a dog-leg end's grip shows where it is drawn: in model space at the current annotation scale unless the
// multileader or the drawing shows every scale; in a layout viewport at the viewport's scale, or, where every scale
// shows, for the default data of a multileader that has none of the viewport's scale.
bool doglegGripShows(const AnnotationGripAppData& data, KoGiViewportDraw& draw, KoDbEntity* entity)
{
    KoDbDatabase* database = drawingOf(entity->objectId());
    // With no database or no scale there is nothing to compare against, so the grip is shown
    // rather than hidden.
    if (!database || !data.scale)
        return true;
    const bool forced = forceAnnoAllVisible(entity);
    if (database->tilemode()) {
        if (forced || database->annoAllVisible())
            return true;
        // The record's scale is matched by identifier with the drawing's current annotation scale,
        // so of the grips made for several scales only those of the current one pass.
        return data.scale->uniqueIdentifier() == static_cast<std::int64_t>(database->cannoscaleId().asValue());
    }
    KoDbObjectPointer<KoDbViewport> viewport(draw.viewportObjectId(), KoDb::kForRead);
    // Without an open viewport there is no viewport scale to judge by, and only a multileader that
    // shows at every scale keeps its grip.
    if (viewport.status() != Tarn::eOk)
        return forced;
    return kodbIsAnnotationGripVisibleInViewport(entity, &draw, &data);
}

// The ends of a dog-leg draw as triangles in the multileader's plane, standing on the grip: the start pointing back
// from the dog-leg, the end along it; filled, and outlined in grey for a plain draw while fills show.
void drawDoglegEndGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                       const KoGePoint3d&, std::int32_t gripSize)
{
    // The app data is read as the base record type, although doglegGrips attaches the derived
    // arrow record; only the index and the scale are needed here.
    const auto* data = grip ? static_cast<const AnnotationGripAppData*>(grip->appData()) : nullptr;
    if (!data || !draw)
        return;
    KoDbMLeader* mleader = nullptr;
    if (kodbOpenKoDbObject(mleader, entityId, KoDb::kForRead) != Tarn::eOk)
        return;
    // The multileader is opened by hand, not through a smart pointer, so each way out after this
    // point has to run this close.
    const auto closed = [&mleader] { (void)mleader->close(); };
    if (!doglegGripShows(*data, *draw, mleader)) {
        closed();
        return;
    }
    const std::int32_t position = subIndexOf(data->index);
    const std::int32_t cluster = groupOf(data->index) - kDoglegGroup;
    // The plane and the dog-leg direction are copied out before the close below, because the
    // entity may not be used after it.
    const KoGePlane plane = mleader->plane();
    KoGeVector3d x = plane.axis1();
    KoGeVector3d y = plane.axis2();
    KoGeVector3d along;
    const bool directed = mleader->getDoglegDirection(cluster, along) == Tarn::eOk;
    closed();
    const KoGePoint3d p = grip->gripPoint();
    KoGePoint2d density;
    draw->viewport().getNumPixelsInUnitSquare(p, density, false);
    // A density of zero or less would spoil the divisions below. Only sub-indices 0 and 2, the two
    // ends, have a triangle.
    if (density.x <= 0.0 || density.y <= 0.0 || (position != 0 && position != 2))
        return;
    // The density is in pixels per drawing unit, so dividing by it gives a length that keeps its
    // size on screen at any zoom: a grip size of 10 at 20 pixels per unit makes x and y 0.5 units
    // long.
    x *= gripSize / density.x;
    y *= gripSize / density.y;
    // The plane's x axis may run against the dog-leg, as for a leader on the other side of the
    // content; turning it makes positive x run from the start of the dog-leg to its end.
    if (directed && along.dotProduct(x) < 0.0)
        x = -x;
    // The tip one grip size ahead of the point, the base one behind it.
    const KoGeVector3d ahead = position == 0 ? -x : x;
    // For an end grip at (10, 0) with x = (0.5, 0) and y = (0, 0.5) the tip is at (10.5, 0) and
    // the base corners at (9.5, 0.5) and (9.5, -0.5). A start grip there has its tip at (9.5, 0)
    // instead.
    const KoGePoint3d corners[3] = {p + ahead, p - ahead + y, p - ahead - y};
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    traits.setFillType(kKoGiFillAlways);
    (void)draw->geometry().polygon(3, corners);
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (drawType != 0 || !working || !working->fillmode())
        return;
    traits.setColor(251);
    // The first corner comes again at the end because a polyline, unlike the polygon above, does
    // not close itself.
    const KoGePoint3d outline[4] = {corners[0], corners[1], corners[2], corners[0]};
    (void)draw->geometry().polyline(4, outline, nullptr, -1);
}

} // namespace

void KoDbImpMLeader::addGrip(std::int32_t id, const KoGePoint3d& point, const KoDbMLeaderObjectContextData* owner,
                             KoArray<KoDbGripData*>& grips) const
{
    // The context handed out by the owner is held by a unique pointer and freed on return. Without
    // an owner the record is made with no context and not as default data.
    const std::unique_ptr<KoDbObjectContext> context(owner ? owner->context() : nullptr);
    // The record list belongs to the multileader while this method is const, as grips are asked
    // for on an entity open for read; the cast lets the list grow all the same.
    auto& records = const_cast<KoArray<AnnotationGripAppData*>&>(annoAppData);
    std::unique_ptr<AnnotationGripAppData> record(
        createAnnoAppData(id, point, context.get(), owner && owner->isDefaultContextData()));
    // Once one grip has found no room the flag makes the later calls do nothing, so callers can
    // add grips in a loop without testing each one and ask finishGrips at the end. An accepted
    // record is released, since the lists then hold it; a refused one is freed by its unique
    // pointer.
    if (gripShortage || !kodb::offerAnnotationGrip(records, grips, record.get()))
        gripShortage = true;
    else
        (void)record.release();
}

Tarn::ErrorStatus KoDbImpMLeader::finishGrips(KoArray<KoDbGripData*>& grips, int gripsBefore, int recordsBefore) const
{
    if (!gripShortage)
        return Tarn::eOk;
    // The flag is cleared before returning so that this shortage does not fail the next query.
    // Both lists are then cut back to the lengths noted at the start, which leaves grips the
    // caller already had in place.
    gripShortage = false;
    kodb::takeBackAnnotationGrips(const_cast<KoArray<AnnotationGripAppData*>&>(annoAppData), recordsBefore, grips,
                                  gripsBefore);
    return Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbImpMLeader::abandonGrips(KoArray<KoDbGripData*>& grips, int gripsBefore, int recordsBefore,
                                               Tarn::ErrorStatus failure) const
{
    // A shortage met earlier outranks the caller's own failure, so running out of memory is
    // reported as such even if another error ended the query.
    if (gripShortage)
        failure = Tarn::eOutOfMemory;
    gripShortage = false;
    kodb::takeBackAnnotationGrips(const_cast<KoArray<AnnotationGripAppData*>&>(annoAppData), recordsBefore, grips,
                                  gripsBefore);
    return failure;
}

void KoDbImpMLeader::doglegGrips(const KoDbImpMLeaderObjectContextData* data, const KoDbMLeaderObjectContextData* owner,
                                 const MLeaderLeader& leader, KoArray<KoDbGripData*>& grips) const
{
    // Without a set landing point the dog-leg has no place in the drawing, so it offers no grips.
    if (!leader.pointSet)
        return;
    // The dog-leg runs from the leader's point along d. With the point at (0, 0), direction (1, 0)
    // and length 4 the grips stand at (0, 0), (2, 0) and (4, 0), with sub-indices 0, 1 and 2.
    const KoGeVector3d d = leader.doglegDirection * leader.doglegLength;
    const std::int32_t group = kDoglegGroup + leader.leaderIndex;
    const std::unique_ptr<KoDbObjectContext> context(owner ? owner->context() : nullptr);
    auto& records = const_cast<KoArray<AnnotationGripAppData*>&>(annoAppData);
    // The ends of the dog-leg draw as triangles along it, so that a drag shows the way it may go.
    const auto arrowGrip = [&](std::int32_t subIndex, const KoGePoint3d& point, const KoGeVector3d& direction) {
        // An ordinary record is made first so that its id, point and scale are filled in as for
        // other grips, then carried over to the arrow record, which adds a direction. The scale is
        // moved, so the base record no longer holds it when it is freed.
        std::unique_ptr<AnnotationGripAppData> base(
            createAnnoAppData(gripId(group, subIndex), point, context.get(), owner && owner->isDefaultContextData()));
        auto record = std::make_unique<AnnotationArrowGripAppData>();
        record->index = base->index;
        record->point = base->point;
        record->scale = std::move(base->scale);
        record->isDefault = base->isDefault;
        record->direction = direction;
        record->showWithoutViewportScale = record->isDefault;
        if (gripShortage || !kodb::offerAnnotationGrip(records, grips, record.get())) {
            gripShortage = true;
            return;
        }
        (void)record.release();
        // This relies on the offer having just appended the grip, so the draw function may be set
        // only after success; after a refusal the last grip would be another one, or there would
        // be none.
        grips.last()->setViewportDraw(drawDoglegEndGrip);
    };
    // On a dog-leg without length the three points fall together, so only the middle grip is
    // offered, and the whole can still be moved.
    const bool hasLength = !d.isZeroLength(KoGeContext::gTol);
    if (hasLength)
        arrowGrip(0, leader.point, -leader.doglegDirection);
    addGrip(gripId(group, 1), leader.point + d * 0.5, owner, grips);
    if (hasLength)
        arrowGrip(2, leader.point + d, leader.doglegDirection);
    (void)data;
}

void KoDbImpMLeader::moveDoglegGrip(KoDbImpMLeaderObjectContextData* data, std::int32_t leaderIndex,
                                    std::int32_t subIndex, const KoGeVector3d& offset)
{
    MLeaderLeader* leader = data ? data->leaderAt(leaderIndex) : nullptr;
    if (!leader || offset.isZeroLength())
        return;
    const KoGeVector3d along = leader->doglegDirection * leader->doglegLength;
    KoGeVector3d d = offset;
    // An end may slide only along the dog-leg, so the offset is cut down to its part in that
    // direction: with the dog-leg along (4, 0), an offset of (1, 2) becomes (1, 0). The middle
    // grip keeps the full offset because it moves everything.
    if (subIndex != 1 && !along.isZeroLength(KoGeContext::gTol) && !d.isParallelTo(along))
        d = along.normal() * d.dotProduct(along.normal());
    if (!leader->pointSet)
        return;
    if (subIndex == 0) {
        // Moving the start leaves the end in place. With length 4 and d = (1, 0) the rest is (3,
        // 0), so the point moves by 1 and the length becomes 3. An offset of (5, 0) gives (-1, 0),
        // which runs against the dog-leg, and the move is dropped.
        const KoGeVector3d rest = along - d;
        if (!along.isZeroLength(KoGeContext::gTol) && !rest.isZeroLength(KoGeContext::gTol) &&
            rest.dotProduct(along) >= 0.0) {
            leader->point += d;
            leader->doglegLength = rest.length();
            setOverridden(KoDbMLeader::kDoglegLength);
        }
    } else if (subIndex == 1) {
        (void)moveData(data, offset, KoDbMLeader::kMoveContentAndDoglegPoints, false);
        textDirectionUpdate(data);
    } else if (subIndex == 2) {
        // Moving the end carries the content with it while this leader's own point stays. With
        // length 4 and d = (1, 0) the length becomes 5, and the content and the other leaders'
        // points shift by 1. A pull back past the start is dropped before anything changes.
        const KoGeVector3d longer = along + d;
        if (longer.isZeroLength(KoGeContext::gTol) || longer.dotProduct(along) < 0.0)
            return;
        leader->doglegLength = longer.length();
        setOverridden(KoDbMLeader::kDoglegLength);
        const KoGeMatrix3d shift = KoGeMatrix3d::translation(d);
        // The other leaders land on the same content, so their points follow it by the same
        // amount; their own dog-leg lengths stay as they are. This leader is left out because its
        // length has already taken up the move.
        for (const auto& other : data->leaders)
            if (other.get() != leader && other->pointSet)
                other->point += d;
        data->contentBasePoint += d;
        if (data->mtext)
            (void)data->mtext->transformBy(shift);
        if (data->blockReference) {
            (void)data->blockReference->transformBy(shift);
            // The block reference has just been moved directly, so the transform kept beside it is
            // refreshed to agree with it.
            data->refreshBlockTransform();
        }
    }
}

// Serves both grip editing calls. Grip ids are gathered from the records, the offset is brought
// into the multileader's plane, each part is moved, and only then are the leaders regrouped and
// the content shifted if it has changed sides. The flag for sub-entity paths opens two further
// moves: by the visible end of a leader line and by the block.
Tarn::ErrorStatus KoDbImpMLeader::moveGrips(const KoArray<void*>& appData, const KoGeVector3d& offset, bool subentPaths)
{
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    KoDbMLeader* self = mleader();
    self->assertWriteEnabled();
    KoDbMLeaderObjectContextData* owner = currentData();
    KoDbImpMLeaderObjectContextData* data = KoDbImpMLeaderObjectContextData::of(owner);
    if (!data)
        return Tarn::eNullPtr;
    const std::unique_ptr<KoDbObjectContext> context(owner->context());
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    // A set makes a grip handed in twice move once, and gives the ids in rising order: line
    // vertices first, then dog-legs, the text and the block.
    std::set<std::int32_t> ids;
    for (const void* item : appData) {
        const auto* record = static_cast<const AnnotationGripAppData*>(item);
        if (!record)
            continue;
        // In a layout, grips of several scales may be handed in together. Only the current scale's
        // data is edited here, so records of other scales are passed over; a record without a
        // scale counts.
        if (scale && record->scale && !record->scale->matchScaleId(scale->uniqueIdentifier()))
            continue;
        ids.insert(record->index);
    }
    // The part of the offset along the normal is dropped so that the multileader stays flat: with
    // normal (0, 0, 1), an offset of (1, 2, 3) becomes (1, 2, 0). A drag straight along the normal
    // therefore changes nothing.
    const KoGeVector3d inPlane = offset.orthoProject(data->normal());
    if (inPlane.isZeroLength())
        return Tarn::eOk;
    // Kept from before the moves, because moving the text can change its alignment and the last
    // step compares the two.
    const std::int32_t alignmentBefore = data->textAlignmentType;
    std::set<std::int32_t> movedSides;
    bool textMoved = false;
    for (const std::int32_t id : ids) {
        const std::int32_t group = groupOf(id);
        const std::int32_t sub = subIndexOf(id);
        if (isLineGroup(group)) {
            MLeaderLeaderLine* line = data->lineAt(group - kLineGroup);
            // Sub-indices below the vertex count are vertices. One equal to it is the grip that
            // getGripPointsAtSubentPath adds at the visible end: on a line with two vertices, 0
            // and 1 move a vertex, while 2 moves the content and dog-legs, provided the data has
            // the single straight form.
            if (line && sub < static_cast<std::int32_t>(line->vertices.size()))
                line->vertices[static_cast<std::size_t>(sub)] += inPlane;
            else if (line && subentPaths && line->leader && line->leader->pointSet && singleStraightForm(data) &&
                     textAngleType != 1)
                (void)moveData(data, inPlane, KoDbMLeader::kMoveContentAndDoglegPoints, false);
            textDirectionUpdate(data);
        } else if (isDoglegGroup(group)) {
            // The side has to be noted before the move, since the move may put the leader on the
            // other one.
            if (sub == 1)
                if (const MLeaderLeader* leader = data->leaderAt(group - kDoglegGroup))
                    movedSides.insert(data->sideOf(leader));
            moveDoglegGrip(data, group - kDoglegGroup, sub, inPlane);
        } else if (group == kTextGroup) {
            (void)moveData(data, inPlane, KoDbMLeader::kMoveContentAndDoglegPoints, false);
            textDirectionUpdate(data);
            textMoved = true;
        } else if (group == kBlockGroup && subentPaths) {
            (void)moveData(data, inPlane, KoDbMLeader::kMoveContentAndDoglegPoints, false);
        }
    }
    (void)regroup(data);
    // Holds only when the dog-legs dragged by the middle came from a single side and regrouping
    // has left no leader there. If some stayed behind, or leaders of both sides were dragged, the
    // content is not moved across.
    if (movedSides.size() == 1 && !data->hasSide(*movedSides.begin())) {
        // Every leader of the side went over: the content moves across to stay beyond their landings.
        if (!data->leaders.empty()) {
            const MLeaderLeader* first = data->leaders[0].get();
            if (!first)
                return Tarn::eNullPtr;
            // The shift clears the content's width and the dog-leg. Text 10 wide with a landing
            // gap of 1 counts as 12, and with a dog-leg of 2 the content moves 14 along the
            // dog-leg. For a block the diagonal of its extents stands for the width; content that
            // gives no width shifts by the dog-leg alone.
            double width = 0.0;
            if (data->blockReference) {
                KoDbExtents extents;
                if (data->blockReference->getGeomExtents(extents) == Tarn::eOk)
                    width = extents.minPoint().distanceTo(extents.maxPoint());
            } else if (data->mtext) {
                width = textWidth(*data->mtext) + 2.0 * data->landingGap;
            }
            (void)moveData(data, first->doglegDirection * (width + first->doglegLength),
                           KoDbMLeader::kMoveContentAndDoglegPoints, true);
        }
    } else if (textMoved && alignmentBefore != data->textAlignmentType && data->leaders.size() == 1 && data->mtext) {
        // Dragging the text past its only leader has changed its alignment, so the text is moved
        // on by its own width along the dog-leg to lie beyond the landing.
        const MLeaderLeader* first = data->leaders[0].get();
        if (!first)
            return Tarn::eNullPtr;
        (void)moveData(data, first->doglegDirection * textWidth(*data->mtext), KoDbMLeader::kMoveContentAndDoglegPoints,
                       true);
    }
    (void)recomputeBreakPoints();
    return Tarn::eOk;
}

// Grips

Tarn::ErrorStatus KoDbMLeader::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                             std::int32_t) const
{
    assertReadEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    const KoDbDatabase* drawing = m.drawing();
    std::vector<KoDbMLeaderObjectContextData*> owners;
    // Both lengths are noted before the first grip is added, so a shortage or failure can cut the
    // lists back to exactly what the caller passed in.
    const int gripsBefore = grips.length();
    const int recordsBefore = m.annoAppData.length();
    m.gripShortage = false;
    // In model space one scale is shown at a time and the current data is enough. In a layout each
    // viewport may have its own scale, so grips are made for the data of every scale and the
    // choice is left to the time they are drawn.
    if (!drawing || drawing->tilemode()) {
        owners.push_back(m.currentData());
    } else {
        for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
            owners.push_back(static_cast<KoDbMLeaderObjectContextData*>(data->publicObject()));
    }
    for (const KoDbMLeaderObjectContextData* owner : owners) {
        const KoDbImpMLeaderObjectContextData* data = KoDbImpMLeaderObjectContextData::of(owner);
        // A scale without data ends the query: the grips of the scales before it are taken back.
        if (!data)
            return m.abandonGrips(grips, gripsBefore, recordsBefore, Tarn::eNullPtr);
        if (m.leaderLineType == 0)
            continue;
        for (const auto& leader : data->leaders) {
            // With dog-legs off, a single grip stands at the far end of the landing but carries
            // sub-index 1, that of the middle grip. Dragging it therefore moves the content and
            // dog-legs as a whole and does not change a length.
            if (enableDogleg())
                m.doglegGrips(data, owner, *leader, grips);
            else if (leader->pointSet)
                m.addGrip(gripId(kDoglegGroup + leader->leaderIndex, 1),
                          leader->point + leader->doglegDirection * leader->doglegLength, owner, grips);
            // The vertex position becomes the sub-index, which moveGrips uses directly to find the
            // vertex again. The order of the vertices must therefore not change between the two
            // calls.
            for (const auto& line : leader->lines)
                for (std::size_t k = 0; k < line->vertices.size(); ++k)
                    m.addGrip(gripId(kLineGroup + line->lineIndex, static_cast<std::int32_t>(k)), line->vertices[k],
                              owner, grips);
        }
        m.collectTextGripData(data, owner, &grips);
    }
    return m.finishGrips(grips, gripsBefore, recordsBefore);
}

Tarn::ErrorStatus KoDbMLeader::getGripPointsAtSubentPath(const KoDbFullSubentPath& path, KoArray<KoDbGripData*>& grips,
                                                         double, std::int32_t, const KoGeVector3d&, std::int32_t) const
{
    assertReadEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    const KoDbMLeaderObjectContextData* owner = m.currentData();
    const KoDbImpMLeaderObjectContextData* data = KoDbImpMLeaderObjectContextData::of(owner);
    if (!data)
        return Tarn::eNullPtr;
    // The index is read as a group number only for class-defined sub-entities; for other types it
    // would mean something else.
    if (path.subentId().type() != KoDb::kSubentOfClass)
        return Tarn::eNotApplicable;
    const auto index = static_cast<std::int32_t>(subentIndexOf(path));
    const int gripsBefore = grips.length();
    const int recordsBefore = m.annoAppData.length();
    m.gripShortage = false;
    if (isLineGroup(index)) {
        const MLeaderLeaderLine* line = data->lineAt(index - kLineGroup);
        if (!line)
            return Tarn::eNotApplicable;
        for (std::size_t k = 0; k < line->vertices.size(); ++k)
            m.addGrip(gripId(index, static_cast<std::int32_t>(k)), line->vertices[k], owner, grips);
        // One grip more than there are vertices, at the line's visible end. Its sub-index equals
        // the vertex count, which tells moveGrips that it is not a vertex.
        if (line->leader && line->leader->pointSet)
            m.addGrip(gripId(index, static_cast<std::int32_t>(line->vertices.size())), m.visibleEnd(*line->leader),
                      owner, grips);
    } else if (isDoglegGroup(index)) {
        // A leader that is no longer there yields no grips and no error, unlike a missing line,
        // which is answered as not applicable.
        if (const MLeaderLeader* leader = data->leaderAt(index - kDoglegGroup))
            m.doglegGrips(data, owner, *leader, grips);
    } else if (index == kTextGroup) {
        m.collectTextGripData(data, owner, &grips);
    } else if (index == kBlockGroup && data->blockReference) {
        // The block's grip is offered only for a picked sub-entity, and moveGrips accepts its id
        // only on that path.
        m.addGrip(gripId(kBlockGroup, 0), data->blockReference->position(), owner, grips);
    }
    return m.finishGrips(grips, gripsBefore, recordsBefore);
}

Tarn::ErrorStatus KoDbMLeader::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    return mleaderImp()->moveGrips(appData, offset, false);
}

Tarn::ErrorStatus KoDbMLeader::moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>&,
                                                           const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                           std::int32_t)
{
    // The paths themselves are not read: the records in the app data already name the parts, and
    // the flag is what sets this call apart from moveGripPointsAt.
    return mleaderImp()->moveGrips(appData, offset, true);
}

// Stretching

Tarn::ErrorStatus KoDbMLeader::getStretchPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    // A point left out would give the points after it the indices of others.
    kodb::WholeAppend handed(points);
    // With no leader lines to stretch, the content's location is the only point, the text's if it
    // has one and otherwise the block's. moveStretchPointsAt treats this case in the same way.
    if (m.leaderLineType == 0 || data->lineCount() == 0) {
        KoGePoint3d location;
        if (getTextLocation(location) == Tarn::eOk || getBlockPosition(location) == Tarn::eOk)
            handed.add(location);
        return handed.status();
    }
    // The order here is a contract with moveStretchPointsAt. A leader with a dog-leg and one line
    // of two vertices gives 0 for the middle, 1 for the start, 2 for the end, and 3 and 4 for the
    // vertices. With dog-legs off it gives 0 for the far end and 1 and 2 for the vertices. A
    // leader without a set point takes no numbers for its landing.
    for (const auto& leader : data->leaders) {
        if (leader->pointSet) {
            const KoGeVector3d d = leader->doglegDirection * leader->doglegLength;
            if (enableDogleg())
                handed.addAll({leader->point + d * 0.5, leader->point, leader->point + d});
            else
                handed.add(leader->point + d);
        }
        for (const auto& line : leader->lines)
            handed.addAll(line->vertices);
    }
    return handed.status();
}

Tarn::ErrorStatus KoDbMLeader::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    const KoGeVector3d inPlane = offset.orthoProject(data->normal());
    if (inPlane.isZeroLength())
        return Tarn::eOk;
    const std::set<std::int32_t> chosen(indices.begin(), indices.end());
    if (m.leaderLineType == 0 || data->lineCount() == 0) {
        // There is one point to choose in this case, so exactly one index moves the content; an
        // empty selection leaves it where it is.
        if (indices.length() == 1)
            (void)m.moveData(data, inPlane, kMoveContentAndDoglegPoints, false);
        (void)m.regroup(data);
        return Tarn::eOk;
    }
    // The points are numbered as getStretchPoints gives them; moves are gathered first, as the dog-leg moves
    // shift what the later numbers stand for.
    std::int32_t number = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> doglegMoves;
    std::vector<std::pair<MLeaderLeaderLine*, std::size_t>> vertexMoves;
    const bool dogleg = enableDogleg();
    for (const auto& leader : data->leaders) {
        if (leader->pointSet) {
            if (dogleg) {
                const bool middle = chosen.count(number) != 0;
                const bool start = chosen.count(number + 1) != 0;
                const bool end = chosen.count(number + 2) != 0;
                // The middle carries the whole, so the ends are ignored when it is chosen too.
                // Start and end chosen without it come to the same for the dog-leg: at length 4
                // and an offset of 1 along it, the start move cuts the length to 3 and shifts the
                // point by 1, and the end move brings it back to 4.
                if (middle) {
                    doglegMoves.emplace_back(leader->leaderIndex, 1);
                } else {
                    if (start)
                        doglegMoves.emplace_back(leader->leaderIndex, 0);
                    if (end)
                        doglegMoves.emplace_back(leader->leaderIndex, 2);
                }
                // The count goes up by three whether or not anything was chosen, or the numbers of
                // the following points would no longer match those handed out.
                number += 3;
            } else {
                if (chosen.count(number) != 0)
                    doglegMoves.emplace_back(leader->leaderIndex, 1);
                ++number;
            }
        }
        for (const auto& line : leader->lines)
            for (std::size_t k = 0; k < line->vertices.size(); ++k)
                if (chosen.count(number++) != 0)
                    vertexMoves.emplace_back(line.get(), k);
    }
    // The gathered line pointers and leader indices are used up before the leaders are regrouped
    // at the end, since regrouping may rearrange what they refer to.
    for (const auto& [line, k] : vertexMoves)
        line->vertices[k] += inPlane;
    for (const auto& [leader, sub] : doglegMoves)
        m.moveDoglegGrip(data, leader, sub, inPlane);
    m.textDirectionUpdate(data);
    (void)m.regroup(data);
    return Tarn::eOk;
}

// Snapping, sub-entities and crossings

Tarn::ErrorStatus KoDbMLeader::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                              const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                              const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                              KoArray<std::int32_t>& geometryIds) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    constexpr std::int32_t kEnd = 1;
    constexpr std::int32_t kQuadrant = 4;
    constexpr std::int32_t kInsertion = 7;
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    // End snaps are given for all lines and landings whatever part was picked. The landing's start
    // counts only with dog-legs on; its far end is given either way.
    if (osnapMode == kEnd) {
        for (const auto& leader : data->leaders) {
            for (const auto& line : leader->lines)
                snaps.addAll(line->vertices);
            if (leader->pointSet) {
                const KoGeVector3d d = leader->doglegDirection * leader->doglegLength;
                if (enableDogleg())
                    snaps.add(leader->point);
                snaps.add(leader->point + d);
            }
        }
    }
    if (gsSelectionMark == kTextGroup && m.contentType == 2 && data->mtext) {
        // For alignment 1 the content's centre serves as the text's anchor, and its insertion
        // point otherwise.
        const KoGePoint3d anchor = data->textAlignmentType == 1 ? m.contentCentre(data) : data->mtext->location();
        if (osnapMode == kQuadrant) {
            KoGePoint3dArray corners;
            const Tarn::ErrorStatus bounded = data->mtext->getBoundingPoints(corners);
            if (bounded == Tarn::eOutOfMemory) {
                snaps.undo();
                return bounded;
            }
            // A corner that falls on the text's insertion point is left out, since that point has
            // its own snap mode. A failure other than lack of memory just means no corners.
            if (bounded == Tarn::eOk)
                for (const KoGePoint3d& corner : corners)
                    if (!corner.isEqualTo(data->mtext->location()))
                        snaps.add(corner);
            if (data->textAlignmentType == 1)
                snaps.add(anchor);
        } else if (osnapMode == kInsertion) {
            snaps.add(anchor);
        }
    }
    // Checked before the block is asked, because the block appends to the same list directly and
    // its points should not follow an incomplete set.
    if (!snaps.whole())
        return Tarn::eOutOfMemory;
    if (m.contentType == 1 && data->blockReference &&
        data->blockReference->getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform,
                                             snapPoints, geometryIds) == Tarn::eOutOfMemory) {
        snaps.undo();
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// The block, line and dog-leg branches release a freshly built entity, and the 15002 branch makes
// one with new, so for these the caller has to delete the result. An index that matches no part
// gives null.
KoDbEntity* KoDbMLeader::subentPtr(const KoDbFullSubentPath& path) const
{
    assertReadEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return nullptr;
    const auto index = static_cast<std::int32_t>(subentIndexOf(path));
    if (index == kBlockGroup)
        return m.explodedBlock(data).release();
    if (index == kTextGroup)
        return mtext();
    if (index == 15002) {
        // The sides are tried in turn and the first that has leaders and yields a two-point
        // underline is returned, so with underlines on both sides the answer is that of side 1.
        for (const std::int32_t side : {1, 2}) {
            KoGePoint3dArray points;
            if (data->hasSide(side) && m.underlinePoints(data, side, points) == Tarn::eOk && points.length() == 2) {
                auto* polyline = new KoDbPolyline;
                (void)polyline->setNormal(data->normal());
                for (int i = 0; i < 2; ++i) {
                    KoGePoint3d own = points[i];
                    // A polyline stores flat vertices in its own coordinate system plus one
                    // elevation, so each world point is converted first: x and y make the vertex,
                    // z the elevation. Both ends lie in a plane with the same normal, so the
                    // second setting of the elevation repeats the first.
                    wcs2ecs(data->normal(), own);
                    polyline->setElevation(own.z);
                    (void)polyline->addVertexAt(static_cast<unsigned>(i), KoGePoint2d(own.x, own.y), 0.0, -1.0, -1.0);
                }
                return polyline;
            }
        }
        return nullptr;
    }
    if (isLineGroup(index))
        if (const MLeaderLeaderLine* line = data->lineAt(index - kLineGroup))
            return m.lineCurve(data, *line).release();
    if (isDoglegGroup(index))
        if (const MLeaderLeader* leader = data->leaderAt(index - kDoglegGroup))
            return m.doglegLine(data, *leader).release();
    return nullptr;
}

namespace {

// The crossings of the multileader's parts that the marker picks (0: every part) with the other entity.
Tarn::ErrorStatus crossMLeader(const KoDbMLeader& self, const KoDbEntity* other, KoDb::Intersect type,
                               const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                               std::int64_t otherMarker)
{
    if (!other)
        return Tarn::eNullEntityPointer;
    KoDbImpMLeader& m = *self.mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    // A part whose points found no room fails the whole request, the list as it came.
    const int before = points.length();
    bool whole = true;
    // Answers true once memory has run out, and the list is cut back only at the first such
    // failure. Other errors count as no crossings, so a part that cannot be crossed does not stop
    // the rest.
    const auto noRoom = [&](Tarn::ErrorStatus status) {
        if (status == Tarn::eOutOfMemory && whole) {
            points.setLogicalLength(before);
            whole = false;
        }
        return !whole;
    };
    // Each part is an entity of its own, so it is given marker 0 and not the multileader's marker,
    // which would mean nothing to it. The other entity's marker is passed on unchanged.
    const auto cross = [&](const KoDbEntity& part) {
        return noRoom(plane ? part.intersectWith(other, type, *plane, points, 0, otherMarker)
                            : part.intersectWith(other, type, points, 0, otherMarker));
    };
    if ((thisMarker == 0 || thisMarker == kBlockGroup) && data->blockReference &&
        noRoom(m.intersectBlock(data, other, type, plane, points, otherMarker)))
        return Tarn::eOutOfMemory;
    if (m.contentType == 2 && (thisMarker == 0 || thisMarker == kTextGroup) && data->mtext && cross(*data->mtext))
        return Tarn::eOutOfMemory;
    if (thisMarker == 0 || thisMarker == 15002) {
        KoGePoint3dArray frame;
        if (m.enableFrameText) {
            const Tarn::ErrorStatus framed = m.framePoints(data, frame);
            if (noRoom(framed))
                return Tarn::eOutOfMemory;
            // Neighbouring frame points are joined by segments, so five points make four lines;
            // with fewer than two points, or a frame that could not be made, the loop does not
            // run.
            for (int i = 0; framed == Tarn::eOk && i + 1 < frame.length(); ++i)
                if (cross(KoDbLine(frame[i], frame[i + 1])))
                    return Tarn::eOutOfMemory;
        }
        for (const std::int32_t side : {1, 2}) {
            KoGePoint3dArray line;
            if (!data->hasSide(side))
                continue;
            const Tarn::ErrorStatus lined = m.underlinePoints(data, side, line);
            if (noRoom(lined) || (lined == Tarn::eOk && line.length() == 2 && cross(KoDbLine(line[0], line[1]))))
                return Tarn::eOutOfMemory;
        }
    }
    // The content, frame and underlines have been dealt with by now; only dog-legs and lines are
    // left, and without a leader line type neither is crossed.
    if (m.leaderLineType == 0)
        return Tarn::eOk;
    for (const auto& leader : data->leaders) {
        if (thisMarker == 0 || thisMarker == kDoglegGroup + leader->leaderIndex)
            if (std::unique_ptr<KoDbLine> dogleg = m.doglegLine(data, *leader); dogleg && cross(*dogleg))
                return Tarn::eOutOfMemory;
        for (const auto& line : leader->lines)
            if (thisMarker == 0 || thisMarker == kLineGroup + line->lineIndex) {
                // A missing curve can mean either that the line has none or that there was no
                // memory for it, so the status is asked for separately.
                Tarn::ErrorStatus made = Tarn::eOk;
                const std::unique_ptr<KoDbCurve> curve = m.lineCurve(data, *line, made);
                if (noRoom(made) || (curve && cross(*curve)))
                    return Tarn::eOutOfMemory;
            }
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbMLeader::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    assertReadEnabled();
    // The null plane selects the crossing in space; the other overload passes its projection plane
    // to the same function.
    return crossMLeader(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbMLeader::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                             const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    assertReadEnabled();
    return crossMLeader(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbMLeader::deleteSubentPaths(const KoArray<KoDbFullSubentPath>& paths)
{
    assertWriteEnabled();
    for (const KoDbFullSubentPath& path : paths) {
        const KoArray<KoDbObjectId>& ids = path.objectIds();
        // A path must end at this multileader; one that ends elsewhere names a part of another
        // object and is passed over.
        if (ids.isEmpty() || ids.last() != objectId())
            continue;
        const auto index = static_cast<std::int32_t>(subentIndexOf(path));
        // Only leader lines can be deleted this way. Paths to a dog-leg, the text or the block are
        // ignored, and the call still succeeds.
        if (isLineGroup(index))
            (void)removeLeaderLine(index - kLineGroup);
    }
    return Tarn::eOk;
}

// Transformations

Tarn::ErrorStatus KoDbImpMLeader::transformData(KoDbImpMLeaderObjectContextData* data, const KoGeMatrix3d& transform)
{
    if (!data)
        return Tarn::eNullPtr;
    for (const auto& leader : data->leaders) {
        if (leader->pointSet)
            leader->point.transformBy(transform);
        // Direction and length are transformed as one vector and then taken apart again, so a
        // scale reaches the length: direction (1, 0) with length 4, scaled by 2, gives (8, 0),
        // that is (1, 0) and 8. A vector of no length has no direction to take, so the old one is
        // kept.
        KoGeVector3d d = leader->doglegDirection * leader->doglegLength;
        d.transformBy(transform);
        if (!d.isZeroLength(KoGeContext::gTol))
            leader->doglegDirection = d.normal();
        leader->doglegLength = d.length();
        for (const auto& line : leader->lines)
            for (KoGePoint3d& vertex : line->vertices)
                vertex.transformBy(transform);
    }
    KoGePoint3d origin = data->plane.pointOnPlane();
    origin.transformBy(transform);
    KoGeVector3d normal = data->normal();
    normal.transformBy(transform);
    normal = normal.normal(KoGeContext::gTol);
    const KoGeVector3d xBefore = data->xAxis();
    KoGeVector3d x = xBefore;
    x.transformBy(transform);
    KoGeVector3d y = data->plane.axis2();
    bool mirrored = false;
    bool swapped = false;
    // A negative determinant means a mirror, which would leave the content reading backwards. If x
    // now points against its old direction it is turned round again, and y is rebuilt from the
    // normal and x so that the plane stays right-handed. Mirrored across the y axis, x goes from
    // (1, 0, 0) to (-1, 0, 0) and back to (1, 0, 0), with y still (0, 1, 0).
    if (transform.det() < 0.0) {
        if (x.dotProduct(xBefore) < 0.0) {
            x = -x;
            if (textAlignmentType != 1) {
                KoDbObjectPointer<KoDbMLeaderStyle> style(mleaderStyle, KoDb::kForRead);
                // A style that always aligns text left keeps the alignment through a mirror.
                // Otherwise 0 and 2 change places through 2 - type, while 1 stays as it is.
                if (style.status() == Tarn::eOk && !style->textAlignAlwaysLeft()) {
                    if (data->textAlignmentType == 0 || data->textAlignmentType == 2) {
                        data->textAlignmentType = 2 - data->textAlignmentType;
                        swapped = true;
                    }
                    setOverridden(KoDbMLeader::kTextAlignmentType);
                }
            }
            textDirectionNegative = !textDirectionNegative;
            if (data->textLeftAttachmentType == 8)
                (void)attachmentUpdate(data, 8, 1);
            if (data->textRightAttachmentType == 8)
                (void)attachmentUpdate(data, 8, 2);
            mirrored = true;
        }
        x = x.normal(KoGeContext::gTol);
        y = normal.crossProduct(x);
    } else {
        y.transformBy(transform);
    }
    data->plane = KoGePlane(origin, x.normal(KoGeContext::gTol), y.normal(KoGeContext::gTol));
    if (data->mtext) {
        (void)data->mtext->transformBy(transform);
    } else if (data->blockReference) {
        (void)data->blockReference->transformBy(transform);
        data->refreshBlockTransform();
    }
    const double scale = transform.scale();
    // A pure move or rotation has a scale of 1 up to rounding. The tolerance keeps such a
    // transform from touching the sizes and from marking the scale as overridden.
    if (std::fabs(scale - 1.0) > kTiny) {
        data->landingGap *= scale;
        data->arrowSize *= scale;
        data->textHeight *= scale;
        setOverridden(KoDbMLeader::kScale);
    }
    KoGePoint3d base;
    // The content's base is worked out from the first leader when possible, which needs the leader
    // points already transformed above.
    if (basePointFromFirstLeader(data, base) == Tarn::eOk) {
        data->contentBasePoint = base;
    } else {
        data->contentBasePoint.transformBy(transform);
        // A mirror turns the content's near edge into its far one. With base (10, 0), width 6 and
        // text along (1, 0), the content spans 10 to 16; mirrored across the y axis it spans -16
        // to -10. The transformed base of -10 is therefore moved back by 6 to -16.
        if (mirrored) {
            const KoGeVector3d along = data->mtext ? data->mtext->direction() : data->xAxis();
            data->contentBasePoint -= along * contentWidth(data);
        }
    }
    if (data->mtext) {
        const std::int32_t wanted = mleaderAttachmentOfAlignment(data->textAlignmentType);
        // The text's own attachment has to agree with the alignment, which a mirror may have
        // swapped. A mismatch is put right through setDataAlignment; if the two agree but the
        // alignment was swapped, the text is only placed anew.
        if (data->mtext->attachment() != wanted)
            (void)setDataAlignment(data, data->textAlignmentType);
        else if (swapped)
            placeText(data);
        // Taken from the text itself once it has its final place, so this replaces the value
        // flipped earlier for a mirror.
        textDirectionNegative = data->mtext->direction().dotProduct(data->xAxis()) < 0.0;
    }
    return placeConnectionPoints(data);
}

Tarn::ErrorStatus KoDbMLeader::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    // A transform within 1e-6 of identity leaves everything untouched, the xdata and break points
    // included.
    if (transform.isEqualTo(KoGeMatrix3d::kIdentity, KoGeTol(1e-6, 1e-6)))
        return Tarn::eOk;
    KoDbImpMLeader& m = *mleaderImp();
    // A context data whose connection points ran short is moved all the same; the answer tells of it.
    Tarn::ErrorStatus result = Tarn::eOk;
    // The data of every scale is moved, not just the current one, so the multileader stays in one
    // place when the annotation scale changes.
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        const Tarn::ErrorStatus status = m.transformData(data, transform);
        if (status == Tarn::eOutOfMemory)
            result = status;
        else if (status != Tarn::eOk)
            return status;
    }
    (void)xDataTransformBy(transform);
    (void)m.recomputeBreakPoints();
    return result;
}

Tarn::ErrorStatus KoDbMLeader::setPlane(const KoGePlane& plane)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eOk;
    // The right-hand factor acts first: points are expressed in the old plane and then laid out in
    // the new one. A vertex 3 along x and 2 along y of the old plane ends up 3 and 2 along those
    // of the new.
    const KoGeMatrix3d onto = KoGeMatrix3d::planeToWorld(plane) * KoGeMatrix3d::worldToPlane(data->plane);
    const Tarn::ErrorStatus status = transformBy(onto);
    // The plane is stored again as given, because transformBy does nothing for a difference below
    // its tolerance and otherwise normalises the axes it derives. The data is fetched anew and may
    // be null.
    if (KoDbImpMLeaderObjectContextData* after = m.current())
        after->plane = plane;
    return status;
}

// The listing

void KoDbMLeader::list() const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return;
    KoDbEntity::list();
    using namespace kodb::msg;
    const auto say = [](kodb::MessageId message) { (void)aprintf(kodb::messageText(message)); };
    switch (m.leaderLineType) {
    case 0: say(listMLeaderNoLines); break;
    case 1: say(listMLeaderStraightLines); break;
    case 2: say(listMLeaderSplineLines); break;
    // An unknown line type ends the listing here, as an unknown content type does below, with what
    // was printed so far left standing.
    default: return;
    }
    switch (m.contentType) {
    case 0: say(listMLeaderNoContent); break;
    case 1: say(listMLeaderBlockContent); break;
    case 2: say(listMLeaderMTextContent); break;
    case 3: say(listMLeaderToleranceContent); break;
    default: return;
    }
    say(m.enableDogleg ? listMLeaderDoglegOn : listMLeaderDoglegOff);
    // The number runs on across leaders: with two lines on the first leader and one on the second,
    // they are listed as 0, 1 and 2.
    std::int32_t number = 0;
    const auto point = [](const KoGePoint3d& p) {
        const double world[3] = {p.x, p.y, p.z};
        double user[3] = {0.0, 0.0, 0.0};
        // Coordinates are listed in the user coordinate system, so the figures follow the one in
        // force when the listing is made.
        cvwtu(world, user);
        (void)aprintf(kodb::messageText(listMLeaderPoint), user[0], user[1], user[2]);
    };
    for (const auto& leader : data->leaders)
        for (const auto& line : leader->lines) {
            (void)aprintf(kodb::messageText(listMLeaderLine), number++);
            for (const KoGePoint3d& vertex : line->vertices)
                point(vertex);
            // The landing point closes each line's list of points, so a leader with several lines
            // shows it once for each.
            if (leader->pointSet)
                point(leader->point);
        }
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    KoDbDictionary* styles = nullptr;
    // The dictionary comes back open for read and has to be closed here once the style's name has
    // been looked up by its id; a name that is not found just leaves the line out.
    if (working && working->getMLeaderStyleDictionary(styles, KoDb::kForRead) == Tarn::eOk) {
        KoString name;
        if (styles->nameAt(m.mleaderStyle, name) == Tarn::eOk)
            (void)aprintf(kodb::messageText(listMLeaderStyle), name.kwszPtr());
        (void)styles->close();
    }
    // Without the annotative protocol extension the question does not apply, so neither of the two
    // annotative answers is printed.
    if (!KoDbAnnotativeObjectPE::of(this))
        return;
    if (!m.isAnnotative()) {
        say(listMLeaderNotAnnotative);
        return;
    }
    say(listMLeaderAnnotative);
    // The context is owned here and freed on return. When there is none, the name stays empty, and
    // the null test at the print puts an empty string in its place.
    const std::unique_ptr<KoDbObjectContext> context(m.currentData()->context());
    KoString name;
    if (context)
        (void)context->getName(name);
    (void)aprintf(u"%s%s %s\n", u"", kodb::messageText(listMTextAnnotativeScale),
                  name.kwszPtr() ? name.kwszPtr() : u"");
}
