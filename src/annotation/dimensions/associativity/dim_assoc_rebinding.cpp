// Re-binding an association to geometry that replaced what it measured: when a trim, break, join, fillet or
// chamfer puts new objects where the old ones were, each reference that no longer finds its point on its own
// geometry is tried against the new objects, and the first that gives the dimension's present point takes over.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>

#include "annotation/dimensions/associativity/dim_assoc_imp.h"
#include "annotation/dimensions/associativity/point_ref_imp.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr double kSamePoint = 1e-6;

using Present = std::array<std::optional<KoGePoint3d>, KoDbDimAssoc::kMaxPointRefs>;

bool same(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return a.distanceTo(b) <= kSamePoint;
}

// The points the dimension has now, by the meaning of each reference for its kind.
struct Served
{
    Present points;
    bool isTwoLine = false;
    bool chordTest = false;
};

Tarn::ErrorStatus presentPoints(const KoDbDimAssoc& assoc, Served& served)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, assoc.dimObjId(), KoDb::kForRead) != Tarn::eOk)
        return Tarn::eInvalidInput;
    Present& p = served.points;
    if (const auto* rotated = KoDbRotatedDimension::cast(object)) {
        p = {rotated->xLine1Point(), rotated->xLine2Point(), std::nullopt, std::nullopt};
    } else if (const auto* aligned = KoDbAlignedDimension::cast(object)) {
        p = {aligned->xLine1Point(), aligned->xLine2Point(), std::nullopt, std::nullopt};
    } else if (const auto* twoLine = KoDb2LineAngularDimension::cast(object)) {
        served.isTwoLine = true;
        p = {twoLine->xLine1Start(), twoLine->xLine1End(), twoLine->xLine2Start(), twoLine->xLine2End()};
    } else if (const auto* threePoint = KoDb3PointAngularDimension::cast(object)) {
        p = {threePoint->xLine1Point(), threePoint->xLine2Point(), threePoint->centerPoint(), std::nullopt};
    } else if (const auto* arc = KoDbArcDimension::cast(object)) {
        p = {arc->xLine1Point(), arc->xLine2Point(), arc->centerPoint(), std::nullopt};
    } else if (const auto* ordinate = KoDbOrdinateDimension::cast(object)) {
        p = {std::nullopt, ordinate->definingPoint(), std::nullopt, std::nullopt};
    } else if (const auto* jogged = KoDbRadialDimensionLarge::cast(object)) {
        served.chordTest = true;
        p = {jogged->chordPoint(), jogged->center(), jogged->overrideCenter(), jogged->jogPoint()};
    } else if (const auto* radial = KoDbRadialDimension::cast(object)) {
        served.chordTest = true;
        p = {radial->chordPoint(), radial->center(), std::nullopt, std::nullopt};
    } else if (const auto* diametric = KoDbDiametricDimension::cast(object)) {
        served.chordTest = true;
        p = {diametric->chordPoint(), diametric->farChordPoint(), std::nullopt, std::nullopt};
        // Without a reference of the chord point, the far one stands for the centre.
        if (!assoc.pointRef(0) && assoc.pointRef(1))
            p[1] = diametric->chordPoint() + (diametric->farChordPoint() - diametric->chordPoint()) * 0.5;
    }
    (void)object->close();
    return Tarn::eOk;
}

// Whether the chord point lies on the curve at the end of the path.
bool holdsChord(const KoDbFullSubentPath& path, const KoGePoint3d& chord)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.isEmpty())
        return false;
    KoDbObjectPointer<KoDbCurve> curve(ids[ids.length() - 1], KoDb::kForRead);
    double param = 0.0;
    return curve.status() == Tarn::eOk && curve->getParamAtPoint(chord, param) == Tarn::eOk;
}

bool isVertex(KoDbObjectId id, KoDbObjectId* polyline = nullptr, bool openErased = false)
{
    KoDbObjectPointer<KoDbVertex> vertex(id, KoDb::kForRead, openErased);
    if (vertex.status() != Tarn::eOk)
        return false;
    if (polyline)
        *polyline = vertex->ownerId();
    return true;
}

bool isPolyline(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool any = object->isKindOf(KoDbPolyline::desc()) || object->isKindOf(KoDb2dPolyline::desc()) ||
                     object->isKindOf(KoDb3dPolyline::desc());
    (void)object->close();
    return any;
}

// The candidates among the new objects: alive, of a live polyline when a vertex, and new unless a polyline.
std::vector<KoDbObjectId> candidatesOf(const KoArray<KoDbObjectId>& ids, const KoArray<KoDbObjectId>& present)
{
    std::vector<KoDbObjectId> candidates;
    for (int i = 0; i < ids.length(); ++i) {
        const KoDbObjectId id = ids[i];
        if (id.isNull() || id.isErased())
            continue;
        KoDbObjectId owner;
        if (isVertex(id, &owner) && owner.isErased())
            continue;
        if (!isPolyline(id) && present.contains(id))
            continue;
        candidates.push_back(id);
    }
    return candidates;
}

// Whether the reference evaluates to the point; a shortage is answered, as it tells nothing of the geometry.
Tarn::ErrorStatus evaluatesTo(KoDbOsnapPointRef& ref, const KoGePoint3d& wanted, bool& equal)
{
    KoGePoint3d point;
    const Tarn::ErrorStatus status = ref.evalPoint(point);
    equal = status == Tarn::eOk && same(point, wanted);
    return status == Tarn::eOutOfMemory ? status : Tarn::eOk;
}

// The copy of a reference that a re-binding works on; null when memory ran out.
std::unique_ptr<KoDbOsnapPointRef> workingCopy(const KoDbOsnapPointRef& held, Tarn::ErrorStatus& status)
{
    auto copy = std::make_unique<KoDbOsnapPointRef>();
    status = copy->copyFrom(&held);
    return status == Tarn::eOk ? std::move(copy) : nullptr;
}

// A 2D or 3D polyline (not a lightweight one), or the polyline of one of its vertices: the polyline.
std::optional<KoDbObjectId> heavyPolylineOf(KoDbObjectId id, bool openErased)
{
    KoDbObjectId owner;
    if (isVertex(id, &owner, openErased))
        return owner;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead, openErased) != Tarn::eOk)
        return std::nullopt;
    const bool heavy = object->isKindOf(KoDb2dPolyline::desc()) || object->isKindOf(KoDb3dPolyline::desc());
    (void)object->close();
    return heavy ? std::optional<KoDbObjectId>(id) : std::nullopt;
}

// The one entity that all the new objects lead to: each itself, a vertex its polyline. None when they lead apart.
std::optional<KoDbObjectId> commonEntity(const std::vector<KoDbObjectId>& candidates)
{
    std::optional<KoDbObjectId> common;
    for (const KoDbObjectId id : candidates) {
        KoDbObjectId owner = id;
        if (!isVertex(id, &owner))
            owner = id;
        if (common && *common != owner)
            return std::nullopt;
        common = owner;
    }
    return common;
}

std::optional<KoGePoint3d> endOf(KoDbObjectId curveId, bool start, bool openErased)
{
    KoDbObjectPointer<KoDbCurve> curve(curveId, KoDb::kForRead, openErased);
    KoGePoint3d point;
    if (curve.status() != Tarn::eOk || (start ? curve->getStartPoint(point) : curve->getEndPoint(point)) != Tarn::eOk)
        return std::nullopt;
    return point;
}

// The end of the new polyline that stands where the old one ended: the new objects (the second paths) must all lead
// to one entity, and the old path must end at a 2D or 3D polyline, or a vertex of one, whose start or end is the
// point. True with the new polyline's same end, or with the end untouched when the new entity is of another kind.
bool matchPolylineEnd(const KoGePoint3d& point, const KoDbFullSubentPath& first,
                      const std::vector<KoDbObjectId>& second, KoGePoint3d& end)
{
    const std::optional<KoDbObjectId> newEntity = commonEntity(second);
    if (!newEntity || first.objectIds().isEmpty())
        return false;
    const std::optional<KoDbObjectId> oldPolyline =
        heavyPolylineOf(first.objectIds()[first.objectIds().length() - 1], true);
    if (!oldPolyline)
        return false;
    const bool newIsPolyline = heavyPolylineOf(*newEntity, false) == newEntity;
    for (const bool start : {true, false})
        if (const std::optional<KoGePoint3d> oldEnd = endOf(*oldPolyline, start, true);
            oldEnd && same(*oldEnd, point)) {
            if (const std::optional<KoGePoint3d> newEnd =
                    newIsPolyline ? endOf(*newEntity, start, false) : std::nullopt)
                end = *newEnd;
            return true;
        }
    return false;
}

// The segments of a lightweight polyline are its edges: a path that named a whole curve names one of them.
void asSegments(KoDbFullSubentPath& path)
{
    if (path.subentId().type() == KoDb::kSubentNone)
        path.subentId() = KoDbSubentId(KoDb::kSubentEdge, path.subentId().index());
}

// Tries the candidates in turn on the reference's path; found when one gives the point (and holds the chord). A
// path or a point that finds no memory is a failure.
Tarn::ErrorStatus findOnCandidates(KoDbOsnapPointRef& ref, const std::vector<KoDbObjectId>& candidates,
                                   const KoGePoint3d& wanted, const std::optional<KoGePoint3d>& chord, bool& found)
{
    found = false;
    KoDbFullSubentPath original;
    if (!kodb::copyWholePath(ref.imp()->mainPath, original))
        return Tarn::eOutOfMemory;
    // A path to a vertex passes through its polyline, which a candidate of another kind does not stand in.
    const KoArray<KoDbObjectId>& held = original.objectIds();
    KoDbObjectId heldOwner;
    const bool throughPolyline = held.length() >= 2 && isVertex(held[held.length() - 1], &heldOwner, true) &&
                                 held[held.length() - 2] == heldOwner;
    for (const KoDbObjectId candidate : candidates) {
        KoDbFullSubentPath path;
        if (!kodb::copyWholePath(original, path))
            return Tarn::eOutOfMemory;
        KoArray<KoDbObjectId>& ids = path.objectIds();
        ids[ids.length() - 1] = candidate;
        KoDbObjectId owner;
        if (isVertex(candidate, &owner)) {
            if (ids.length() >= 2)
                ids[ids.length() - 2] = owner;
        } else if (throughPolyline) {
            ids.removeAt(ids.length() - 2);
        }
        std::vector<std::int64_t> indices{path.subentId().index()};
        if (std::uint32_t count = 0; lightweightPolylineVertexCount(candidate, count)) {
            indices.clear();
            for (std::uint32_t k = 1; k <= count; ++k)
                indices.push_back(k);
            asSegments(path);
        }
        for (const std::int64_t index : indices) {
            path.subentId().setIndex(index);
            if (const Tarn::ErrorStatus set = ref.setIdPath(path); set != Tarn::eOk) {
                if (set == Tarn::eOutOfMemory)
                    return set;
                continue;
            }
            bool equal = false;
            if (const Tarn::ErrorStatus evaluated = evaluatesTo(ref, wanted, equal); evaluated != Tarn::eOk)
                return evaluated;
            if (equal && (!chord || holdsChord(path, *chord))) {
                found = true;
                return Tarn::eOk;
            }
        }
    }
    return Tarn::eOk;
}

// The references found again, set in place of the old ones only once every slot has been worked out: a slot that
// cannot take its new reference for want of memory gives the slots before it their old references back.
Tarn::ErrorStatus replaceReferences(KoDbDimAssoc& assoc, std::array<std::unique_ptr<KoDbOsnapPointRef>, 4>& found)
{
    std::array<std::unique_ptr<KoDbOsnapPointRef>, 4> old;
    for (int i = 0; i < KoDbDimAssoc::kMaxPointRefs; ++i)
        if (found[static_cast<std::size_t>(i)]) {
            Tarn::ErrorStatus copied = Tarn::eOk;
            old[static_cast<std::size_t>(i)] = workingCopy(*KoDbOsnapPointRef::cast(assoc.pointRef(i)), copied);
            if (copied != Tarn::eOk)
                return copied;
        }
    for (int i = 0; i < KoDbDimAssoc::kMaxPointRefs; ++i) {
        std::unique_ptr<KoDbOsnapPointRef>& made = found[static_cast<std::size_t>(i)];
        if (!made)
            continue;
        const Tarn::ErrorStatus set = assoc.setPointRef(i, made.get());
        if (set == Tarn::eOk) {
            (void)made.release();
            continue;
        }
        // A reference the association refuses stays ours and goes with the list.
        if (set != Tarn::eOutOfMemory)
            continue;
        for (int j = 0; j < i; ++j)
            if (std::unique_ptr<KoDbOsnapPointRef>& back = old[static_cast<std::size_t>(j)];
                back && !found[static_cast<std::size_t>(j)] && assoc.setPointRef(j, back.get()) == Tarn::eOk)
                (void)back.release();
        return set;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbDimAssoc::updateAssociativity(const KoArray<KoDbObjectId>& ids)
{
    assertWriteEnabled();
    if (ids.isEmpty())
        return Tarn::eInvalidInput;
    // Without every present id, geometry the association holds already could pass for new.
    KoArray<KoDbObjectId> present;
    if (const Tarn::ErrorStatus gathered = getDimAssocGeomIds(present); gathered != Tarn::eOk)
        return gathered;
    const std::vector<KoDbObjectId> candidates = candidatesOf(ids, present);
    if (candidates.empty())
        return Tarn::eInvalidInput;
    Served served;
    if (presentPoints(*this, served) != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (served.isTwoLine)
        return Tarn::eOk;
    const std::optional<KoGePoint3d> chord = served.chordTest ? served.points[0] : std::nullopt;
    std::array<std::unique_ptr<KoDbOsnapPointRef>, kMaxPointRefs> found;
    for (int i = 0; i < kMaxPointRefs; ++i) {
        const auto* held = KoDbOsnapPointRef::cast(pointRef(i));
        std::optional<KoGePoint3d> wanted = served.points[static_cast<std::size_t>(i)];
        if (!held || !wanted)
            continue;
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<KoDbOsnapPointRef> clone = workingCopy(*held, status);
        if (!clone)
            return status;
        KoDbFullSubentPath path;
        if (!kodb::copyWholePath(clone->imp()->mainPath, path))
            return Tarn::eOutOfMemory;
        if (path.objectIds().isEmpty())
            continue;
        bool erased = false;
        if (const Tarn::ErrorStatus told = kodb::geometryErased(*clone, erased); told != Tarn::eOk)
            return told;
        if (!erased) {
            KoGePoint3d point;
            if (const Tarn::ErrorStatus evaluated = clone->evalPoint(point); evaluated != Tarn::eOk) {
                if (evaluated == Tarn::eOutOfMemory)
                    return evaluated;
                continue;
            }
            if (same(point, *wanted) && (!chord || holdsChord(path, *chord)))
                continue;
        } else if (KoGePoint3d end = *wanted; matchPolylineEnd(*wanted, path, candidates, end)) {
            *wanted = end;
        }
        bool matched = false;
        if (const Tarn::ErrorStatus searched = findOnCandidates(*clone, candidates, *wanted, chord, matched);
            searched != Tarn::eOk)
            return searched;
        if (matched)
            found[static_cast<std::size_t>(i)] = std::move(clone);
    }
    return replaceReferences(*this, found);
}

Tarn::ErrorStatus KoDbDimAssoc::updateFillet(const KoArray<KoDbObjectId>& ids)
{
    assertWriteEnabled();
    std::vector<KoDbObjectId> candidates;
    for (int i = 0; i < ids.length(); ++i)
        if (!ids[i].isErased() && isLightweightPolyline(ids[i]) &&
            std::find(candidates.begin(), candidates.end(), ids[i]) == candidates.end())
            candidates.push_back(ids[i]);
    if (candidates.empty())
        return Tarn::eInvalidInput;
    Served served;
    if (presentPoints(*this, served) != Tarn::eOk)
        return Tarn::eInvalidInput;
    std::array<std::unique_ptr<KoDbOsnapPointRef>, kMaxPointRefs> matches;
    for (int i = 0; i < kMaxPointRefs; ++i) {
        const auto* held = KoDbOsnapPointRef::cast(pointRef(i));
        const std::optional<KoGePoint3d> wanted = served.points[static_cast<std::size_t>(i)];
        if (!held || !wanted)
            continue;
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<KoDbOsnapPointRef> clone = workingCopy(*held, status);
        if (!clone)
            return status;
        bool found = false;
        switch (clone->osnapType()) {
        case KoDbPointRef::kSnapCenter:
        case KoDbPointRef::kSnapQuadrant:
        case KoDbPointRef::kSnapNearest:
            status = findOnCandidates(*clone, candidates, *wanted, std::nullopt, found);
            break;
        case KoDbPointRef::kSnapIntersection:
        case KoDbPointRef::kSnapApparentIntersection: {
            KoDbFullSubentPath main;
            KoDbFullSubentPath crossing;
            if (!kodb::copyWholePath(clone->imp()->mainPath, main) ||
                !kodb::copyWholePath(clone->imp()->intPath, crossing)) {
                status = Tarn::eOutOfMemory;
                break;
            }
            if (main.objectIds().isEmpty() || crossing.objectIds().isEmpty())
                break;
            const auto lastOf = [](const KoDbFullSubentPath& p) { return p.objectIds()[p.objectIds().length() - 1]; };
            const auto livePolyline = [](KoDbObjectId id) { return !id.isErased() && isLightweightPolyline(id); };
            // The fillet joined one of the two objects into the polyline that the other already is.
            bool whole = true;
            if (livePolyline(lastOf(crossing)) && lastOf(main).isErased()) {
                main.objectIds() = crossing.objectIds();
                whole = main.objectIds().length() == crossing.objectIds().length();
            } else if (livePolyline(lastOf(main)) && lastOf(crossing).isErased()) {
                crossing.objectIds() = main.objectIds();
                whole = main.objectIds().length() == crossing.objectIds().length();
            }
            if (!whole) {
                status = Tarn::eOutOfMemory;
                break;
            }
            std::uint32_t mainCount = 0;
            std::uint32_t crossingCount = 0;
            (void)lightweightPolylineVertexCount(lastOf(main), mainCount);
            (void)lightweightPolylineVertexCount(lastOf(crossing), crossingCount);
            asSegments(main);
            asSegments(crossing);
            for (std::uint32_t a = 1; a <= mainCount && !found && status == Tarn::eOk; ++a)
                for (std::uint32_t b = 1; b <= crossingCount && !found && status == Tarn::eOk; ++b) {
                    main.subentId().setIndex(a);
                    crossing.subentId().setIndex(b);
                    status = clone->setIdPath(main);
                    if (status == Tarn::eOk)
                        status = clone->setIntIdPath(crossing);
                    if (status == Tarn::eOk)
                        status = evaluatesTo(*clone, *wanted, found);
                }
            break;
        }
        default: break;
        }
        if (status != Tarn::eOk)
            return status;
        if (found)
            matches[static_cast<std::size_t>(i)] = std::move(clone);
    }
    return replaceReferences(*this, matches);
}

Tarn::ErrorStatus KoDbDimAssoc::updateXrefSubentPath()
{
    assertWriteEnabled();
    for (const std::unique_ptr<KoDbPointRef>& ref : assocImp()->refs)
        if (ref)
            (void)ref->updateXrefSubentPath();
    return Tarn::eOk;
}

void KoDbDimAssoc::updateDueToMirror(bool mirrored)
{
    assertWriteEnabled();
    for (const std::unique_ptr<KoDbPointRef>& ref : assocImp()->refs)
        if (ref)
            ref->updateDueToMirror(mirrored);
}

Tarn::ErrorStatus KoDbDimAssoc::updateSubentPath(const KoDbIdMapping& idMap)
{
    Tarn::ErrorStatus answer = Tarn::eOk;
    for (const std::unique_ptr<KoDbPointRef>& ref : assocImp()->refs)
        if (ref)
            if (const Tarn::ErrorStatus mapped = ref->updateSubentPath(idMap); mapped != Tarn::eOk)
                answer = mapped;
    return answer;
}
