// What an underlay reference answers about itself: snaps, intersections and sub-entities of its frame and of its
// content, its plane and its transformed copies.

#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>

#include "attachments/listing_units.h"
#include "attachments/underlays/messages.h"
#include "attachments/underlays/underlay_imp.h"
#include "foundation/basics/message.h"

#include <memory>
#include <vector>

namespace {

// The snap mode that getOsnapPoints answers with the reference's position, next to whatever the
// frame's edges give.
constexpr std::int32_t kInsertionSnap = 7;

KoDbImpUnderlayReference* impOf(const KoDbUnderlayReference* reference)
{
    return KoDbImpUnderlayReference::of(reference);
}

/// The outline placed in the drawing, closed by its first point again; empty when there is none.
std::vector<KoGePoint3d> placedOutline(const KoDbUnderlayReference& reference)
{
    // A result that is not empty has at least three points: two or more corners plus the repeated
    // first one. A rectangular outline of 4 corners comes back as 5 points, so a loop over
    // neighbouring pairs visits 4 edges, the closing one included.
    std::vector<KoGePoint3d> points;
    if (impOf(&reference)->outline(points) != Tarn::eOk || points.size() < 2)
        return {};
    // The outline is in the content's coordinates; transform() is what the drawing pushes as well,
    // so the placed points lie where the frame is drawn.
    const KoGeMatrix3d placed = reference.transform();
    for (KoGePoint3d& point : points)
        point = placed * point;
    points.push_back(points.front());
    return points;
}

// Both parts must match: the index alone does not make an edge. The drawing sets one marker for
// all the edges of the frame, so this identifies the frame as a whole and not a single side.
bool isFrame(const KoDbSubentId& id)
{
    return id.type() == KoDb::kSubentEdge && id.index() == KoDbImpUnderlayReference::kFrameMarker;
}

} // namespace

// The host's preferences switch the snapping to each kind's content.
bool KoDbUnderlayReference::isContentSnappable() const
{
    // The choice falls through: a reference that is neither of the first two kinds follows the PDF
    // setting. A setting of 0 means off and any other value on. The result gates the content's
    // snaps, intersections and sub-entities, while the frame is tested apart from it.
    const KoDbHostPreferences* prefs = getPrefsVariable();
    const std::int16_t snap = KoDbDgnReference::cast(this)   ? prefs->snapDgnContent
                              : KoDbZpfReference::cast(this) ? prefs->snapZpfContent
                                                             : prefs->snapPdfContent;
    return snap != 0;
}

// Gathers the frame's points first and the content's after them, both appended to the caller's
// lists. The frame's part depends on the frame being visible, the content's part on the host's
// preference, so either can run without the other.
Tarn::ErrorStatus KoDbUnderlayReference::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                                        const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                                        const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                                        KoArray<std::int32_t>& geometryIds) const
{
    if (isFrameVisible()) {
        // A snap that finds no room fails the request with the lists as they came.
        const int pointsBefore = snapPoints.length();
        // Both lengths are needed for the way back, because the two lists can grow by different
        // amounts: the insertion point below adds a point but no geometry id.
        const int idsBefore = geometryIds.length();
        // Stays true while every append has found room; once false it stops the edge loop and
        // skips the insertion point.
        bool whole = true;
        // The marker names the whole frame, so each of its edges is asked, each as a temporary
        // line in drawing coordinates.
        if (gsSelectionMark == KoDbImpUnderlayReference::kFrameMarker) {
            const std::vector<KoGePoint3d> outline = placedOutline(*this);
            for (std::size_t i = 0; whole && i + 1 < outline.size(); ++i) {
                // Two equal corners would make a line without length, which has no direction to
                // snap along.
                if (outline[i].isEqualTo(outline[i + 1]))
                    continue;
                const KoDbLine edge(outline[i], outline[i + 1]);
                // Only a lack of memory counts as failure. Another status from one edge, such as a
                // mode it does not answer, must not keep the remaining edges from being asked.
                whole = edge.getOsnapPoints(osnapMode, 0, pickPoint, lastPoint, viewTransform, snapPoints,
                                            geometryIds) != Tarn::eOutOfMemory;
            }
        }
        // This does not look at the selection marker: a visible frame is enough for the position
        // to be offered. A negative index from append means that the point was not added.
        if (whole && osnapMode == kInsertionSnap)
            whole = snapPoints.append(position()) >= 0;
        if (!whole) {
            // Cuts off only what this call added; points that the caller already had in the lists
            // stay.
            snapPoints.setLogicalLength(pointsBefore);
            geometryIds.setLogicalLength(idsBefore);
            return Tarn::eOutOfMemory;
        }
    }
    if (!isContentSnappable())
        return Tarn::eOk;
    // The definition stays open until the function returns, since the item that answers is
    // obtained from it. A definition that cannot be opened, or one without an item, adds nothing
    // and is no error.
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(impOf(this)->definitionId, KoDb::kForRead);
    const KoDbUnderlayItem* item = definition.status() == Tarn::eOk ? definition->getUnderlayItem() : nullptr;
    return item ? item->getOsnapPoints(transform(), osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform,
                                       snapPoints, geometryIds)
                : Tarn::eOk;
}

namespace {

// Intersects the other entity with each edge of the placed frame, on the given plane when there is
// one. The status of a single edge is dropped, so one that yields nothing does not end the loop.
Tarn::ErrorStatus intersectFrame(const KoDbUnderlayReference& reference, const KoDbEntity* other, KoDb::Intersect type,
                                 const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t otherMarker)
{
    const std::vector<KoGePoint3d> outline = placedOutline(reference);
    // placedOutline returns either nothing or at least 3 points, so this catches exactly the frame
    // without an outline.
    if (outline.size() < 3)
        return Tarn::eInvalidInput;
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
        if (outline[i].isEqualTo(outline[i + 1]))
            continue;
        const KoDbLine edge(outline[i], outline[i + 1]);
        (void)(plane ? edge.intersectWith(other, type, *plane, points, 0, otherMarker)
                     : edge.intersectWith(other, type, points, 0, otherMarker));
    }
    return Tarn::eOk;
}

// Leaves the points alone and reports eOk when there is nothing to ask: content snapping is off,
// the caller picked the frame by its marker, or no item is available. A null plane is passed on to
// the item as it is.
Tarn::ErrorStatus intersectContent(const KoDbUnderlayReference& reference, const KoDbEntity* other,
                                   KoDb::Intersect type, const KoGePlane* plane, KoGePoint3dArray& points,
                                   std::int64_t thisMarker, std::int64_t otherMarker)
{
    if (!reference.isContentSnappable() || thisMarker == KoDbImpUnderlayReference::kFrameMarker)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(impOf(&reference)->definitionId, KoDb::kForRead);
    const KoDbUnderlayItem* item = definition.status() == Tarn::eOk ? definition->getUnderlayItem() : nullptr;
    return item ? item->intersectWith(reference.transform(), other, type, plane, points, thisMarker, otherMarker)
                : Tarn::eOk;
}

} // namespace

// Frame first, then content, with the points of both in one list. A visible frame without an
// outline ends the call with its status before the content is asked. With the reference itself as
// the other entity the frame is skipped, but the content's part still runs.
Tarn::ErrorStatus KoDbUnderlayReference::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                       KoGePoint3dArray& points, std::int64_t thisMarker,
                                                       std::int64_t otherMarker) const
{
    if (isFrameVisible() && other != this)
        if (const Tarn::ErrorStatus status = intersectFrame(*this, other, type, nullptr, points, otherMarker);
            status != Tarn::eOk)
            return status;
    return intersectContent(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

// The same order as without a plane: the frame's status is checked before the content is asked,
// and the plane goes to both parts by address.
Tarn::ErrorStatus KoDbUnderlayReference::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                       const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                                       std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (isFrameVisible())
        if (const Tarn::ErrorStatus status = intersectFrame(*this, other, type, &projectionPlane, points, otherMarker);
            status != Tarn::eOk)
            return status;
    return intersectContent(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}

// Builds one path for a picked edge. The frame's marker is accepted whatever the preferences say;
// another marker needs snappable content. With snapping off, marker 32767 gives a path and marker
// 12 gives eWrongSubentityType.
Tarn::ErrorStatus KoDbUnderlayReference::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                                                  const KoGePoint3d&, const KoGeMatrix3d&,
                                                                  std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                                                  std::int32_t insertCount,
                                                                  const KoDbObjectId* inserts) const
{
    // Cleared before the checks, so that a refused call leaves a count of 0 and a null pointer.
    pathCount = 0;
    paths = nullptr;
    if (insertCount < 0 || (insertCount > 0 && !inserts))
        return Tarn::eInvalidInput;
    if (type != KoDb::kSubentEdge || (gsMarker != KoDbImpUnderlayReference::kFrameMarker && !isContentSnappable()))
        return Tarn::eWrongSubentityType;
    // The path runs from the containers down to the reference, whose own id comes last: 2 inserts
    // give 3 ids. getGsMarkersAtSubentPath relies on this order when it compares the last id.
    KoArray<KoDbObjectId> ids;
    for (std::int32_t i = 0; i < insertCount; ++i)
        (void)ids.append(inserts[i]);
    (void)ids.append(objectId());
    // Allocated as an array even for a single path and handed to the caller, who has to release it
    // with delete[].
    paths = new KoDbFullSubentPath[1];
    paths[0] = KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, gsMarker));
    pathCount = 1;
    return Tarn::eOk;
}

// The way back from a path to a marker, for the frame only. The marker is appended, so entries
// already in the list are kept.
Tarn::ErrorStatus KoDbUnderlayReference::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                                  KoArray<std::int64_t>& markers) const
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.length() == 0 || ids.last() != objectId() || !isFrame(path.subentId()))
        return Tarn::eWrongSubentityType;
    (void)markers.append(KoDbImpUnderlayReference::kFrameMarker);
    return Tarn::eOk;
}

// A path that names no sub-entity stands for the whole reference and is replaced by the path of
// its frame edge. The calls name the base class explicitly; an unqualified one would come back to
// this method.
Tarn::ErrorStatus KoDbUnderlayReference::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    if (path.subentId().type() == KoDb::kSubentNone)
        return KoDbEntity::highlight(
            KoDbFullSubentPath(objectId(), KoDbSubentId(KoDb::kSubentEdge, KoDbImpUnderlayReference::kFrameMarker)),
            highlightAll);
    return KoDbEntity::highlight(path, highlightAll);
}

// The index of the path's sub-entity is the selection marker, as getSubentPathsAtGsMarker stores
// it, and the item looks its geometry up by that number. The result is null when snapping is off
// or no item is available.
KoDbEntity* KoDbUnderlayReference::subentPtr(const KoDbFullSubentPath& path) const
{
    if (!isContentSnappable())
        return nullptr;
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(impOf(this)->definitionId, KoDb::kForRead);
    const KoDbUnderlayItem* item = definition.status() == Tarn::eOk ? definition->getUnderlayItem() : nullptr;
    return item ? item->getSubEntityAtGsMarker(transform(), path.subentId().index()) : nullptr;
}

Tarn::ErrorStatus KoDbUnderlayReference::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    plane = KoGePlane(impOf(this)->position, impOf(this)->normal);
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

// Without an item the model part stays the identity and the result is the reference's transform
// alone. With one, the item's model transform acts on a point first and the placement second, so
// the factors cannot be swapped.
Tarn::ErrorStatus KoDbUnderlayReference::getCompoundObjectTransform(KoGeMatrix3d& compound) const
{
    KoGeMatrix3d model = KoGeMatrix3d::kIdentity;
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(impOf(this)->definitionId, KoDb::kForRead);
    if (definition.status() == Tarn::eOk)
        if (const KoDbUnderlayItem* item = definition->getUnderlayItem())
            model = item->modelTransform();
    compound = transform() * model;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUnderlayReference::getTransformedCopy(const KoGeMatrix3d& matrix, KoDbEntity*& copy) const
{
    // Stays null on every failure; the caller gets a pointer only together with eOk.
    copy = nullptr;
    // The new local has the method's name and is already in scope in its own initializer, hence
    // the explicit this->. The owner deletes the clone when the transform below fails.
    std::unique_ptr<KoDbEntity> clone(KoDbEntity::cast(this->clone()));
    if (!clone)
        return Tarn::eCopyFailed;
    if (const Tarn::ErrorStatus status = clone->transformBy(matrix); status != Tarn::eOk)
        return status;
    // From here on the caller owns the copy.
    copy = clone.release();
    return Tarn::eOk;
}

namespace {

void listUcsPoint(kodb::MessageId message, const KoGePoint3d& world)
{
    // The conversion reads and writes the same array, so the coordinates are first copied out of
    // the constant point.
    double point[3] = {world.x, world.y, world.z};
    cvwtu(point, point);
    (void)aprintf(kodb::messageText(message), u"", point[0], point[1], point[2]);
}

const char16_t* yesNo(bool value)
{
    return kodb::messageText(value ? kodb::msg::underlayYes : kodb::msg::underlayNo);
}

} // namespace

void KoDbUnderlayReference::list() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->readyToDisplayMessages())
        return;
    const KoDbImpUnderlayReference* imp = impOf(this);
    (void)aprintf(
        u"%18s%-8s\n", u"",
        kodb::messageText(KoDbDgnReference::cast(this) ? kodb::msg::underlayDgnKind : kodb::msg::underlayKind));
    KoDbEntity::list();
    KoString name;
    {
        // The name is not kept by the reference: it is the key under which the definition's owner
        // dictionary holds it. The block ends the read access to both objects before the listing
        // goes on.
        KoDbObjectPointer<KoDbUnderlayDefinition> definition(imp->definitionId, KoDb::kForRead);
        if (definition.status() == Tarn::eOk) {
            KoDbObjectPointer<KoDbDictionary> kind(definition->ownerId(), KoDb::kForRead);
            // Any failure leaves an empty name, and the name line is printed all the same.
            if (kind.status() != Tarn::eOk || kind->nameAt(imp->definitionId, name) != Tarn::eOk)
                name = KoString();
        }
    }
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayName), u"", name.kwszPtr());
    listUcsPoint(kodb::msg::listUnderlayPosition, position());
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayScale), u"", imp->scale.sx);
    // Converted as a direction, unlike the points of this listing, so that no origin shift enters.
    double normal[3] = {imp->normal.x, imp->normal.y, imp->normal.z};
    cvwtuv(normal, normal);
    // The rotation is listed only when the normal points straight up the Z axis after the
    // conversion; otherwise the normal is listed in its place. (0, 0, 1) prints the angle, (0, 0,
    // -1) prints the vector. The comparison with zero is exact, so a slight tilt counts as tilted.
    if (normal[0] == 0.0 && normal[1] == 0.0 && normal[2] > 0.0)
        (void)aprintf(kodb::messageText(kodb::msg::listUnderlayRotation), u"", kodb::attachments::kAngleConversion,
                      imp->rotation);
    else
        (void)aprintf(kodb::messageText(kodb::msg::listUnderlayNormal), u"", normal[0], normal[1], normal[2]);
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayFade), u"", static_cast<int>(imp->fade));
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayContrast), u"", static_cast<int>(imp->contrast));
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayMonochrome), u"", yesNo(isMonochrome()));
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayOn), u"", yesNo(isOn()));
    KoGePoint2d min(0, 0);
    KoGePoint2d max(0, 0);
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayFrameHeading), u"");
    // Without extents the heading stands alone. A box from (0, 0) to (4, 3) lists (0, 0), (4, 0),
    // (4, 3) and (0, 3), each placed by the transform before it is converted.
    if (imp->frameExtents(min, max) == Tarn::eOk) {
        const KoGeMatrix3d placed = transform();
        for (const KoGePoint3d& corner : {KoGePoint3d(min.x, min.y, 0), KoGePoint3d(max.x, min.y, 0),
                                          KoGePoint3d(max.x, max.y, 0), KoGePoint3d(min.x, max.y, 0)})
            listUcsPoint(kodb::msg::listUnderlayCorner, placed * corner);
    }
    (void)aprintf(kodb::messageText(kodb::msg::listUnderlayClipped), u"",
                  kodb::messageText(isClipped() ? kodb::msg::underlayClippedYes : kodb::msg::underlayClippedNo));
    // Depends on the stored points and not on the clipped flag, so a boundary that is switched off
    // is still listed.
    if (imp->clipBoundary.length() > 0) {
        const bool rectangle = imp->clipBoundary.length() == 2;
        (void)aprintf(kodb::messageText(kodb::msg::listUnderlayClipBoundary), u"",
                      kodb::messageText(rectangle ? kodb::msg::underlayClipRectangle : kodb::msg::underlayClipPolygon));
        // The count comes from the expanded polygon: a rectangle stored as 2 points is reported
        // with 4 corners.
        const std::vector<KoGePoint3d> polygon = imp->clipPolygon();
        (void)aprintf(kodb::messageText(kodb::msg::listUnderlayClipCount), u"", static_cast<int>(polygon.size()));
        const KoGeMatrix3d placed = transform();
        for (const KoGePoint3d& corner : polygon)
            listUcsPoint(kodb::msg::listUnderlayClipCorner, placed * corner);
    }
}
