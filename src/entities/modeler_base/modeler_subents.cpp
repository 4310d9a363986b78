// The faces, edges and vertices of a body held by the modeler: walking them, the markers they are drawn with and
// the paths that a marker leads to, and the materials that faces name.

#include <kodb/database/core/database.h>
#include <kodb/database/core/share_database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/materials/material.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "foundation/basics/whole_append.h"

#include <string_view>
#include <vector>

namespace {

// Faces are asked only of the classes whose bodies have them.
bool hasFaces(const KoRxObject& object)
{
    constexpr std::u16string_view kClasses[] = {u"KoDb3dSolid", u"KoDbRegion", u"KoDbBody"};
    for (KoRxClass* c = object.isA(); c; c = c->parentClass())
        for (std::u16string_view name : kClasses)
            if (name == c->name())
                return true;
    return false;
}

} // namespace

Tarn::ErrorStatus KoDbImpModelerGeometry::startIter(KoDb::SubentType type) const
{
    return kodb::modelerStartSubentIteration(mIndexMap, entity(), static_cast<std::uint32_t>(type));
}

KoDbSubentId KoDbImpModelerGeometry::nextSubentId(KoDb::SubentType type) const
{
    KoDbSubentId id;
    (void)kodb::modelerNextSubentId(mIndexMap, entity(), static_cast<std::uint32_t>(type), id);
    return id;
}

KoDbSubentId KoDbImpModelerGeometry::acisSubentId(ENTITY* subent) const
{
    KoDbSubentId id;
    (void)kodb::modelerSubentIdOf(mIndexMap, entity(), subent, id);
    return id;
}

ENTITY* KoDbImpModelerGeometry::acisSubentPtr(const KoDbSubentId& id) const
{
    // An index that carries a history's primitive index in bits 24 to 31 names a part of a history node's body,
    // never one of the entity's own.
    if ((static_cast<std::uint64_t>(id.index()) & 0xFF000000u) != 0)
        return nullptr;
    return kodb::modelerSubentOfId(mIndexMap, entity(), id);
}

Tarn::ErrorStatus KoDbImpModelerGeometry::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                                   KoArray<std::int64_t>& markers) const
{
    const KoDbSubentId& id = path.subentId();
    const auto index = static_cast<std::int32_t>(id.index());
    // Every marker, or none: a part left out would stay unhighlighted.
    kodb::WholeAppend listed(markers);
    switch (id.type()) {
    case KoDb::kSubentFace: {
        (void)listed.add(kodb::modelerFaceIndexToGsMarker(index, 0));
        auto* face = reinterpret_cast<FACE*>(acisSubentPtr(id));
        Darray edges;
        const Tarn::ErrorStatus listedEdges = face ? kodb::getAllFaceEdges(face, edges, 0) : Tarn::eInvalidInput;
        // Edges the modeler could not list for want of memory would leave the face's outline unhighlighted.
        if (listedEdges == Tarn::eOutOfMemory) {
            listed.undo();
            return Tarn::eOutOfMemory;
        }
        if (listedEdges == Tarn::eOk)
            for (std::int32_t i = 0; i < edges.length(); ++i) {
                const KoDbSubentId edge = acisSubentId(static_cast<ENTITY*>(edges[i]));
                (void)listed.add(kodb::modelerEdgeIndexToGsMarker(static_cast<std::int32_t>(edge.index()), 0));
            }
        break;
    }
    case KoDb::kSubentEdge: (void)listed.add(kodb::modelerEdgeIndexToGsMarker(index, 0)); break;
    case KoDb::kSubentVertex: (void)listed.add(kodb::modelerVertexIndexToGsMarker(index, 0)); break;
    default: return Tarn::eWrongSubentityType;
    }
    return listed.whole() ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t marker,
                                                                   std::int32_t& pathCount,
                                                                   KoDbFullSubentPath*& paths) const
{
    pathCount = 0;
    paths = nullptr;
    if (drawnBySection())
        return Tarn::eNotApplicable;
    const std::int32_t kind = kodb::modelerGsMarkerType(marker);
    if (kind == 0 || !kodb::modelerIsGsMarker(marker))
        return Tarn::eInvalidInput;
    std::vector<KoDbSubentId> found;
    if (type == KoDb::kSubentFace) {
        if (!hasFaces(*publicObject()))
            return Tarn::eInvalidInput;
        if (kind == KoDb::kSubentFace) {
            found.emplace_back(KoDb::kSubentFace, kodb::modelerGsMarkerFaceIndex(marker));
        } else if (kind == KoDb::kSubentEdge) {
            // The faces on either side of the edge.
            const KoDbSubentId edgeId(KoDb::kSubentEdge, kodb::modelerGsMarkerEdgeIndex(marker));
            Darray faces;
            if (auto* edge = reinterpret_cast<EDGE*>(acisSubentPtr(edgeId)))
                if (kodb::getAllEdgeFaces(edge, faces, 0) == Tarn::eOk)
                    for (std::int32_t i = 0; i < faces.length(); ++i)
                        found.push_back(acisSubentId(static_cast<ENTITY*>(faces[i])));
            if (found.empty())
                return Tarn::eWrongSubentityType;
        } else {
            return Tarn::eWrongSubentityType;
        }
    } else if (type == KoDb::kSubentEdge && kind == KoDb::kSubentEdge) {
        found.emplace_back(KoDb::kSubentEdge, kodb::modelerGsMarkerEdgeIndex(marker));
    } else if (type == KoDb::kSubentVertex && kind == KoDb::kSubentVertex) {
        found.emplace_back(KoDb::kSubentVertex, kodb::modelerGsMarkerVertexIndex(marker));
    } else {
        return Tarn::eWrongSubentityType;
    }
    // A path whose id found no room would name no entity: then none is handed out.
    paths = new KoDbFullSubentPath[found.size()];
    for (std::size_t i = 0; i < found.size(); ++i) {
        paths[i] = KoDbFullSubentPath(objectId(), found[i]);
        if (paths[i].objectIds().length() != 1) {
            delete[] paths;
            paths = nullptr;
            return Tarn::eOutOfMemory;
        }
    }
    pathCount = static_cast<std::int32_t>(found.size());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::getSubentPathsOfGsMarker(std::int64_t marker, std::int32_t& pathCount,
                                                                   KoDbFullSubentPath*& paths) const
{
    pathCount = 0;
    paths = nullptr;
    const std::int32_t kind = kodb::modelerGsMarkerType(marker);
    if (kind < KoDb::kSubentFace || kind > KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    return getSubentPathsAtGsMarker(static_cast<KoDb::SubentType>(kind), marker, pathCount, paths);
}

Tarn::ErrorStatus KoDbImpModelerGeometry::getSubentColor(const KoDbSubentId& id, KoCmColor& color) const
{
    if (isNull())
        return Tarn::eNoRepresentation;
    if (id.type() != KoDb::kSubentFace && id.type() != KoDb::kSubentEdge)
        return Tarn::eInvalidInput;
    ENTITY* subent = acisSubentPtr(id);
    if (!subent)
        return Tarn::eNullObjectPointer;
    KoCmEntityColor given;
    if (const Tarn::ErrorStatus read = kodb::modelerGetColor(subent, given); read != Tarn::eOk)
        return read;
    return color.setColor(given.color());
}

Tarn::ErrorStatus KoDbImpModelerGeometry::getSubentColorIndex(const KoDbSubentId& id, std::uint16_t& index) const
{
    KoCmColor color;
    if (const Tarn::ErrorStatus read = getSubentColor(id, color); read != Tarn::eOk)
        return read;
    index = color.colorIndex();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::forwardSubentQuery(void* first, void* second, void* third) const
{
    return kodb::modelerForwardSubentQuery(mIndexMap, entity(), first, second, third);
}

namespace {

// The material that a face's key names in a drawing: its handle, validated as a material.
Tarn::ErrorStatus materialOfKey(KoDbDatabase* database, std::uint64_t key, bool allowErased, KoDbObjectId& material)
{
    KoDbObjectId id;
    if (const Tarn::ErrorStatus found = database->getKoDbObjectId(id, false, KoDbHandle(key)); found != Tarn::eOk)
        return found;
    if (const Tarn::ErrorStatus valid =
            DbUtil::validateId(id, KoDbMaterial::desc(), allowErased ? 0u : DbUtil::kRejectErased);
        valid != Tarn::eOk)
        return valid;
    material = id;
    return Tarn::eOk;
}

KoDbDatabase* drawingOf(const KoDbImpModelerGeometry& geometry)
{
    if (KoDbDatabase* own = geometry.database())
        return own;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

// The setters of a face's colour and material, the copy of a face as an entity, the region made from a face (a face
// id found by acisSubentPtr, then the copy: a region is handed out, any other entity deleted with eNonPlanarEntity)
// and the release 12 decomposition are reached through the solid classes.
Tarn::ErrorStatus KoDbImpModelerGeometry::getSubentMaterial(const KoDbSubentId& id, KoDbObjectId& material) const
{
    if (id.type() != KoDb::kSubentFace)
        return Tarn::eInvalidInput;
    auto* face = reinterpret_cast<FACE*>(acisSubentPtr(id));
    if (!face)
        return Tarn::eNullObjectPointer;
    std::uint64_t key = 0;
    if (const Tarn::ErrorStatus read = kodb::modelerGetFaceMaterialKey(face, key); read != Tarn::eOk)
        return read;
    KoDbDatabase* database = drawingOf(*this);
    if (!database)
        return Tarn::eNullObjectPointer;
    return materialOfKey(database, key, isUndoing(), material);
}

Tarn::ErrorStatus KoDbImpModelerGeometry::collectFaceMaterials(std::map<std::uint64_t, KoDbObjectId>& materials,
                                                               KoDbDatabase* database, bool allowErased) const
{
    materials.clear();
    if (isNull())
        return Tarn::eOk;
    if (!database)
        database = this->database();
    if (!database)
        return Tarn::eNullObjectPointer;
    (void)startIter(KoDb::kSubentFace);
    for (KoDbSubentId id = nextSubentId(KoDb::kSubentFace); id.type() != KoDb::kSubentNone;
         id = nextSubentId(KoDb::kSubentFace)) {
        auto* face = reinterpret_cast<FACE*>(acisSubentPtr(id));
        if (!face)
            return Tarn::eNullObjectPointer;
        std::uint64_t key = 0;
        KoDbObjectId material;
        if (kodb::modelerGetFaceMaterialKey(face, key) == Tarn::eOk && key != 0 &&
            materialOfKey(database, key, allowErased, material) == Tarn::eOk)
            materials[key] = material;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::remapFaceMaterials(const std::map<std::uint64_t, KoDbObjectId>& materials,
                                                             bool clearInvalid)
{
    if (isNull() || !hasFaces(*publicObject()))
        return Tarn::eOk;
    (void)startIter(KoDb::kSubentFace);
    for (KoDbSubentId id = nextSubentId(KoDb::kSubentFace); id.type() != KoDb::kSubentNone;
         id = nextSubentId(KoDb::kSubentFace)) {
        auto* face = reinterpret_cast<FACE*>(acisSubentPtr(id));
        if (!face)
            return Tarn::eNullObjectPointer;
        std::uint64_t key = 0;
        if (kodb::modelerGetFaceMaterialKey(face, key) != Tarn::eOk || key == 0)
            continue;
        if (const auto mapped = materials.find(key); mapped != materials.end()) {
            (void)kodb::modelerSetFaceMaterialKey(face, mapped->second.handle().value(), 1);
            continue;
        }
        KoDbObjectId current;
        if (clearInvalid && getSubentMaterial(id, current) != Tarn::eOk)
            (void)kodb::modelerSetFaceMaterialKey(face, 0, 1);
    }
    return Tarn::eOk;
}
