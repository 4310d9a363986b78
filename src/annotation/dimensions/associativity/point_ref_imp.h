#pragma once

#include <kodb/annotation/dimensions/point_ref.h>

#include <memory>
#include <utility>

/// The fields of an object-snap reference.
class KoDbImpOsnapPointRef
{
public:
    KoDbPointRef::OsnapType type = KoDbPointRef::kSnapNone;
    KoDbFullSubentPath mainPath;
    KoDbFullSubentPath intPath;
    double nearPointParam = 0.0;
    /// The picked point for kSnapNone; otherwise it carries the end marker in z.
    KoGePoint3d point;
    std::unique_ptr<KoDbPointRef> previous;
    bool mirrored = false;
    KoArray<KoDbHandle> xrefHandles;
    KoArray<KoDbHandle> xrefIntHandles;
};

/// The z of the point of an end snap that tells which end was meant, kept between these bounds.
constexpr double kEndMarker = 2e50;
inline bool hasEndMarker(const KoGePoint3d& point)
{
    return point.z > 1e50 && point.z < 3e50;
}

/// Whether the type finds the crossing of two curves, the only ones that use the intersection path.
inline bool isCrossing(KoDbPointRef::OsnapType type)
{
    return type == KoDbPointRef::kSnapIntersection || type == KoDbPointRef::kSnapApparentIntersection;
}

namespace kodb {

/// Whether the geometry of the reference is erased, as isGeomErased tells it; eOutOfMemory when its paths cannot be
/// listed to tell, erased then false.
Tarn::ErrorStatus geometryErased(const KoDbOsnapPointRef& ref, bool& erased);

/// Copies the path whole into `to`; false, with `to` as it was, when its ids found no room.
inline bool copyWholePath(const KoDbFullSubentPath& from, KoDbFullSubentPath& to)
{
    KoDbFullSubentPath copy(from);
    if (copy.objectIds().length() != from.objectIds().length())
        return false;
    to.objectIds() = std::move(copy.objectIds());
    to.subentId() = from.subentId();
    return true;
}

} // namespace kodb
