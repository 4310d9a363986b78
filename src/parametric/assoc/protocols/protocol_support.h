#pragma once

// What the persistent sub-entity protocols of the entity classes share.

#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/assoc/pers_subent_id_pe.h>

#include "foundation/basics/whole_append.h"

#include <cstdint>
#include <utility>

namespace kodb::assoc {

// The stable vertex indices.
inline constexpr std::int64_t kStartVertex = -1;
inline constexpr std::int64_t kSecondVertex = -2;
inline constexpr std::int64_t kEndVertex = -3;
inline constexpr std::int64_t kSecondToLastVertex = -4;
inline constexpr std::int64_t kCentreVertex = -5;
inline constexpr std::int64_t kMiddleVertex = -6;
inline constexpr std::int64_t kCurveEdge = 1;

inline KoDbSubentId vertexId(std::int64_t index)
{
    return KoDbSubentId(KoDb::kSubentVertex, index);
}

inline KoDbSubentId edgeId(std::int64_t index)
{
    return KoDbSubentId(KoDb::kSubentEdge, index);
}

/// The sub-entity ids that a query lists for its caller, gathered apart: the caller's list is replaced by them
/// whole, or, when one found no room, left as it came with eOutOfMemory, since a query changes nothing when it fails.
class SubentIdListing
{
public:
    SubentIdListing() = default;
    SubentIdListing(const SubentIdListing&) = delete;
    SubentIdListing& operator=(const SubentIdListing&) = delete;

    bool add(const KoDbSubentId& id) { return mAppend.add(id); }
    bool addAll(const KoArray<KoDbSubentId>& ids) { return mAppend.addAll(ids); }

    /// Hands the ids over in place of what the list held; eOutOfMemory, the list untouched, when one was left out.
    Tarn::ErrorStatus giveTo(KoArray<KoDbSubentId>& list)
    {
        if (!mAppend.whole())
            return Tarn::eOutOfMemory;
        list = std::move(mIds);
        return Tarn::eOk;
    }

private:
    KoArray<KoDbSubentId> mIds;
    kodb::WholeAppend<KoDbSubentId> mAppend{mIds};
};

/// Appends a record that moves the sub-entity by the translation (identity holds it in place).
inline void appendMove(KoArray<KoDbAssocSubentTransInfo>& infos, const KoDbSubentId& id, const KoGeMatrix3d& move)
{
    KoDbAssocSubentTransInfo info;
    info.subentId = id;
    info.transform = move;
    infos.append(info);
}

/// Appends a record of a radius or axis change of the edge.
inline void appendRadiusChange(KoArray<KoDbAssocSubentTransInfo>& infos, int transType, double value)
{
    KoDbAssocSubentTransInfo info;
    info.transType = transType;
    info.value = value;
    info.subentId = edgeId(kCurveEdge);
    infos.append(info);
}

/// The grip kinds of the grip records, null ones skipped.
inline KoArray<int> gripKinds(const KoArray<void*>& gripAppData)
{
    KoArray<int> kinds;
    for (void* data : gripAppData)
        if (data)
            kinds.append(static_cast<const KoGripAppData*>(data)->index());
    return kinds;
}

} // namespace kodb::assoc
