// The edges of a trace or a 2D solid as sub-entities: the trace draws each edge with its number as the selection
// marker, so a marker, an edge index and a graphics marker are one number.

#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>

#include "database/core/database_imp.h"
#include "database/objects/space_services.h"
#include "entities/planar/trace_imp.h"

#include <memory>
#include <new>

namespace {

// The outline has four edges; a thickness adds the raised outline and the four sides.
bool edgeExists(const KoDbImpTrace& trace, std::int64_t edge)
{
    return edge >= 1 && edge <= (trace.thickness() != 0.0 ? 12 : 4);
}

// Whether the trace lies directly in model space or in a paper space of its drawing.
bool inSpace(const KoDbImpTrace& trace, const KoDbDatabase& database)
{
    const KoDbObjectId owner = trace.ownerId();
    return owner == KoDbImpDatabase::of(&database)->modelSpaceId() || kodb::isPaperSpaceBlock(owner);
}

} // namespace

Tarn::ErrorStatus KoDbImpTrace::markersAtPath(const KoDbFullSubentPath& path, KoArray<std::int64_t>& markers) const
{
    const KoDbSubentId& id = path.subentId();
    if (!edgeExists(*this, id.index()))
        return Tarn::eInvalidIndex;
    if (id.type() != KoDb::kSubentEdge)
        return Tarn::eWrongSubentityType;
    return markers.append(id.index()) >= 0 ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbImpTrace::pathsAtMarker(KoDb::SubentType type, std::int64_t marker, std::int32_t& count,
                                              KoDbFullSubentPath*& paths, std::int32_t insertCount,
                                              const KoDbObjectId* inserts) const
{
    if (!edgeExists(*this, marker))
        return Tarn::eInvalidIndex;
    count = 0;
    paths = nullptr;
    KoDbDatabase* drawing = database();
    if (!drawing)
        return Tarn::eNoDatabase;
    if (insertCount < 0 || (insertCount > 0 && !inserts))
        return Tarn::eInvalidInput;
    if (insertCount == 0 && !inSpace(*this, *drawing))
        return Tarn::eInvalidInput;
    if (type != KoDb::kSubentEdge)
        return Tarn::eWrongSubentityType;
    // A path that lost an insert on the way would name another edge.
    KoArray<KoDbObjectId> ids;
    for (std::int32_t i = 0; i < insertCount; ++i)
        if (ids.append(inserts[i]) < 0)
            return Tarn::eOutOfMemory;
    std::unique_ptr<KoDbFullSubentPath[]> made(new (std::nothrow) KoDbFullSubentPath[1]);
    if (!made)
        return Tarn::eOutOfMemory;
    made[0] = KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, marker));
    if (made[0].objectIds().length() != ids.length())
        return Tarn::eOutOfMemory;
    paths = made.release();
    count = 1;
    return Tarn::eOk;
}

KoDbEntity* KoDbImpTrace::edgeEntity(const KoDbFullSubentPath& path) const
{
    KoGePoint3d from;
    KoGePoint3d to;
    if (path.subentId().type() != KoDb::kSubentEdge || edgeEnds(path.subentId().index(), from, to) != Tarn::eOk)
        return nullptr;
    auto* line = new (std::nothrow) KoDbLine(from, to);
    if (line)
        (void)line->setPropertiesFrom(KoDbEntity::cast(publicObject()));
    return line;
}
