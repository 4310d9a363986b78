// Colours and materials of bodies, faces and edges, and the display cache that the library keeps beside each
// body. The cache holds nothing that the body cannot give again: drawing works from the body itself, so what is
// filed of it is an empty record of our own.

#include "objects.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/materials/material_values.h>

#include <cstring>
#include <new>

class KoDbDatabase;

namespace modeler {
namespace {

struct DisplayCache
{
    static constexpr std::uint32_t kTag = 0x4B6F4463;
    std::uint32_t tag = kTag;
    std::uint32_t color = 0;
    std::uint32_t changes = 0;
    /// The isoline densities of a surface's display, when it gave them.
    bool isolinesGiven = false;
    std::uint16_t uIsolines = 0;
    std::uint16_t vIsolines = 0;
};

DisplayCache* asCache(void* cache)
{
    auto* found = static_cast<DisplayCache*>(cache);
    return found && found->tag == DisplayCache::kTag ? found : nullptr;
}

// The cache record: its kind, version and length, then that many bytes, which this modeler never writes but
// passes over when another writer did, within a bound.
constexpr std::uint32_t kCacheKind = 3;
constexpr std::uint32_t kCacheVersion = 1;
constexpr std::uint32_t kCacheLimit = 1u << 20;

// The attributes of a body, or of a face or edge of one.
// Colours and materials are held by bodies, faces and edges; named values by vertices too.
Attributes* attributesOf(ENTITY* entity, bool create, bool vertices = false)
{
    ENTITY* object = checked(entity);
    if (!object)
        return nullptr;
    if (object->kind == Kind::body)
        return &static_cast<Body*>(object)->attributes;
    if (object->kind != Kind::face && object->kind != Kind::edge && !(vertices && object->kind == Kind::vertex))
        return nullptr;
    auto* part = static_cast<SubEntity*>(object);
    auto& held = part->owner->partAttributes;
    const auto key = std::make_pair(part->kind, part->index);
    auto found = held.find(key);
    if (found == held.end()) {
        if (!create)
            return nullptr;
        found = held.emplace(key, Attributes{}).first;
    }
    return &found->second;
}

} // namespace
} // namespace modeler

using namespace modeler;

// With flag set a body's faces and edges take the colour too: their own colours go.
MODELER_EXPORT Tarn::ErrorStatus modelerSetColorEntry(ENTITY* entity, const KoCmEntityColor& color, std::int32_t flag)
{
    Attributes* attributes = attributesOf(entity, true);
    if (!attributes)
        return Tarn::eGeneralModelingFailure;
    attributes->hasColor = true;
    attributes->color = color.color();
    if (flag)
        if (Body* body = asBody(entity))
            for (auto& [key, part] : body->partAttributes)
                part.hasColor = false;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerGetColor(ENTITY* entity, KoCmEntityColor& color)
{
    const Attributes* attributes = attributesOf(entity, false);
    if (!attributes || !attributes->hasColor)
        return Tarn::eGeneralModelingFailure;
    return color.setColor(attributes->color);
}

// Whether a body's faces or edges carry colours of their own.
MODELER_EXPORT std::int32_t modelerHasColor(ENTITY* body)
{
    const Body* object = asBody(body);
    if (!object)
        return 0;
    for (const auto& [key, part] : object->partAttributes)
        if (part.hasColor)
            return 1;
    return 0;
}

// A body's colours go, its own and those of its faces and edges; a face or edge loses its own colour alone.
MODELER_EXPORT Tarn::ErrorStatus modelerRemoveColor(ENTITY* body)
{
    Body* object = asBody(body);
    if (!object) {
        if (!asPart(body, Kind::face) && !asPart(body, Kind::edge))
            return Tarn::eGeneralModelingFailure;
        if (Attributes* attributes = attributesOf(body, false))
            attributes->hasColor = false;
        return Tarn::eOk;
    }
    object->attributes.hasColor = false;
    for (auto& [key, part] : object->partAttributes)
        part.hasColor = false;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerSetFaceMaterialKey(FACE* face, std::uint64_t key, std::int32_t)
{
    Attributes* attributes = attributesOf(reinterpret_cast<ENTITY*>(face), true);
    if (!attributes || !asPart(reinterpret_cast<ENTITY*>(face), Kind::face))
        return Tarn::eGeneralModelingFailure;
    attributes->hasMaterial = true;
    attributes->material = key;
    return Tarn::eOk;
}

// A face keeps the mapper's values; the flag is the library's and changes nothing here.
MODELER_EXPORT Tarn::ErrorStatus modelerSetEntityMapper(FACE* face, const KoGiMapper& mapper, std::int32_t)
{
    if (!asPart(reinterpret_cast<ENTITY*>(face), Kind::face))
        return Tarn::eGeneralModelingFailure;
    Attributes* attributes = attributesOf(reinterpret_cast<ENTITY*>(face), true);
    attributes->hasMapper = true;
    attributes->projection = mapper.projection();
    attributes->uTiling = mapper.uTiling();
    attributes->vTiling = mapper.vTiling();
    attributes->autoTransform = mapper.autoTransform();
    for (unsigned int row = 0; row < 4; ++row)
        for (unsigned int column = 0; column < 4; ++column)
            attributes->mapperMatrix[row * 4 + column] = mapper.transform()(row, column);
    return Tarn::eOk;
}

// Fails, leaving the mapper as it was, for a face that was given none.
MODELER_EXPORT Tarn::ErrorStatus modelerGetEntityMapper(FACE* face, KoGiMapper& mapper)
{
    if (!asPart(reinterpret_cast<ENTITY*>(face), Kind::face))
        return Tarn::eGeneralModelingFailure;
    const Attributes* attributes = attributesOf(reinterpret_cast<ENTITY*>(face), false);
    if (!attributes || !attributes->hasMapper)
        return Tarn::eGeneralModelingFailure;
    mapper.setProjection(attributes->projection);
    mapper.setUTiling(attributes->uTiling);
    mapper.setVTiling(attributes->vTiling);
    mapper.setAutoTransform(attributes->autoTransform);
    KoGeMatrix3d transform;
    for (unsigned int row = 0; row < 4; ++row)
        for (unsigned int column = 0; column < 4; ++column)
            transform(row, column) = attributes->mapperMatrix[row * 4 + column];
    mapper.setTransform(transform);
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerGetFaceMaterialKey(FACE* face, std::uint64_t& key)
{
    const Attributes* attributes = attributesOf(reinterpret_cast<ENTITY*>(face), false);
    if (!attributes || !attributes->hasMaterial)
        return Tarn::eGeneralModelingFailure;
    key = attributes->material;
    return Tarn::eOk;
}

namespace modeler {
namespace {

// Every face of a body in the order of its map.
template <typename Visit>
void forEachFace(Body& body, Visit&& visit)
{
    const std::int32_t count = body.map(Kind::face).Extent();
    for (std::int32_t index = 1; index <= count; ++index)
        visit(body.partAttributes[{Kind::face, index}]);
}

} // namespace
} // namespace modeler

// The faces without a colour of their own take the colour of the body they came from, unless it is the colour
// that the result shows anyway.
MODELER_EXPORT Tarn::ErrorStatus addColor(BODY* body, const KoCmColor& color, const KoCmColor& shown)
{
    Body* object = asBody(body);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    const std::uint32_t packed = color.entityColor().color();
    if (packed == shown.entityColor().color())
        return Tarn::eOk;
    return guarded([&] {
        forEachFace(*object, [packed](Attributes& face) {
            if (!face.hasColor) {
                face.hasColor = true;
                face.color = packed;
            }
        });
        return Tarn::eOk;
    });
}

// Likewise for materials: a face keeps the material's key (its handle) unless it has one or the material is the
// one that the result shows.
MODELER_EXPORT Tarn::ErrorStatus addMaterial(BODY* body, const KoDbObjectId& material, const KoDbObjectId& shown)
{
    Body* object = asBody(body);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    if (material == shown || material.isNull())
        return Tarn::eOk;
    const std::uint64_t key = material.handle().value();
    return guarded([&] {
        forEachFace(*object, [key](Attributes& face) {
            if (!face.hasMaterial) {
                face.hasMaterial = true;
                face.material = key;
            }
        });
        return Tarn::eOk;
    });
}

// Named lists of numbers on faces, edges and vertices.
MODELER_EXPORT Tarn::ErrorStatus modelerAddNamedValue(ENTITY* entity, const char* name, std::int32_t value)
{
    Attributes* attributes = name ? attributesOf(entity, true, true) : nullptr;
    if (!attributes)
        return Tarn::eGeneralModelingFailure;
    attributes->named[name].push_back(value);
    return Tarn::eOk;
}

MODELER_EXPORT std::int32_t modelerGetNamedValues(ENTITY* entity, const char* name, KoArray<std::int32_t>& values)
{
    values.setLogicalLength(0);
    const Attributes* attributes = name ? attributesOf(entity, false, true) : nullptr;
    if (!attributes)
        return 0;
    const auto found = attributes->named.find(name);
    if (found == attributes->named.end())
        return 0;
    // A list that cannot hold every value is no answer: -1, with none listed.
    for (const std::int32_t value : found->second)
        if (values.append(value) < 0) {
            values.setLogicalLength(0);
            return -1;
        }
    return values.length();
}

MODELER_EXPORT std::int32_t modelerRemoveNamedValues(ENTITY* entity, const char* name)
{
    Attributes* attributes = name ? attributesOf(entity, false, true) : nullptr;
    return attributes && attributes->named.erase(name) ? 1 : 0;
}

// The name goes from every face, edge and vertex of the body; how many carried it.
MODELER_EXPORT std::int32_t modelerRemoveNamedValuesFromBody(ENTITY* body, const char* name)
{
    Body* object = asBody(body);
    if (!object || !name)
        return 0;
    std::int32_t removed = 0;
    for (auto& [key, part] : object->partAttributes)
        removed += part.named.erase(name) ? 1 : 0;
    return removed;
}

// The faces and edges of a body that carry the name, in the order of their maps, each with its values one after
// the other and their count.
MODELER_EXPORT void modelerFindNamedValues(ENTITY* body, const char* name, Darray& entities,
                                           KoArray<std::int32_t>& values, KoArray<std::int32_t>& counts)
{
    Body* object = asBody(body);
    if (!object || !name)
        return;
    // The lists take room for all first, and a shortage goes on as std::bad_alloc: lists left short would tell of
    // values that no part carries.
    const auto walk = [&](const auto& visit) {
        try {
            for (const Kind kind : {Kind::face, Kind::edge}) {
                const std::int32_t count = object->map(kind).Extent();
                for (std::int32_t index = 1; index <= count; ++index) {
                    const auto held = object->partAttributes.find({kind, index});
                    if (held == object->partAttributes.end())
                        continue;
                    const auto found = held->second.named.find(name);
                    if (found != held->second.named.end())
                        visit(kind, index, found->second);
                }
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // A kernel failure ends the walk where it stands.
        }
    };
    std::int32_t parts = 0;
    std::int32_t carried = 0;
    walk([&](Kind, std::int32_t, const std::vector<std::int32_t>& each) {
        ++parts;
        carried += static_cast<std::int32_t>(each.size());
    });
    const std::int32_t entityRoom = entities.length() + parts;
    entities.extendArray(entityRoom);
    if (values.physicalLength() < values.length() + carried)
        values.setPhysicalLength(values.length() + carried);
    if (counts.physicalLength() < counts.length() + parts)
        counts.setPhysicalLength(counts.length() + parts);
    if (entities.capacity() < entityRoom || values.physicalLength() < values.length() + carried ||
        counts.physicalLength() < counts.length() + parts)
        throw std::bad_alloc();
    walk([&](Kind kind, std::int32_t index, const std::vector<std::int32_t>& each) {
        (void)entities.add(object->subEntity(kind, index));
        for (const std::int32_t value : each)
            values.append(value);
        counts.append(static_cast<std::int32_t>(each.size()));
    });
}

// The faces, edges and vertices of a body whose named values include the value, in the order of their maps, added
// to the caller's list; they are the body's own. The library names the entry for setting a name, but finds with it
// the sub-entities that carry an index it set before a transformation.
MODELER_EXPORT void modelerSetSubentName(ENTITY* body, const char* name, std::int32_t value, Darray& found)
{
    Body* object = asBody(body);
    if (!object || !name)
        return;
    (void)guarded([&] {
        for (const Kind kind : {Kind::face, Kind::edge, Kind::vertex}) {
            const std::int32_t count = object->map(kind).Extent();
            for (std::int32_t index = 1; index <= count; ++index) {
                const auto held = object->partAttributes.find({kind, index});
                if (held == object->partAttributes.end())
                    continue;
                const auto named = held->second.named.find(name);
                if (named == held->second.named.end())
                    continue;
                for (const std::int32_t carried : named->second)
                    if (carried == value) {
                        (void)found.add(object->subEntity(kind, index));
                        break;
                    }
            }
        }
        return Tarn::eOk;
    });
}

// Whether any face of a body carries a material mapper.
MODELER_EXPORT std::int32_t modelerHasMaterialData(ENTITY* body)
{
    const Body* object = asBody(body);
    if (!object)
        return 0;
    for (const auto& [key, part] : object->partAttributes)
        if (part.hasMapper)
            return 1;
    return 0;
}

// Whether faces or edges of a body carry materials of their own.
MODELER_EXPORT bool modelerHasSubentMaterials(ENTITY* body)
{
    const Body* object = asBody(body);
    if (!object)
        return false;
    for (const auto& [key, part] : object->partAttributes)
        if (part.hasMaterial)
            return true;
    return false;
}

// The faces and edges show the body's material again; a face or edge given alone loses its own material alone.
MODELER_EXPORT Tarn::ErrorStatus modelerRemoveSubentMaterials(ENTITY* body)
{
    Body* object = asBody(body);
    if (!object) {
        if (!asPart(body, Kind::face) && !asPart(body, Kind::edge))
            return Tarn::eGeneralModelingFailure;
        if (Attributes* attributes = attributesOf(body, false))
            attributes->hasMaterial = false;
        return Tarn::eOk;
    }
    for (auto& [key, part] : object->partAttributes)
        part.hasMaterial = false;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerCreateDisplayCache(void*& cache)
{
    cache = new DisplayCache;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerCopyDisplayCache(void* source, void* target)
{
    DisplayCache* from = asCache(source);
    DisplayCache* to = asCache(target);
    if (!from || !to)
        return Tarn::eGeneralModelingFailure;
    *to = *from;
    return Tarn::eOk;
}

// The densities are the surface's own; the second argument asks nothing of this modeler.
MODELER_EXPORT Tarn::ErrorStatus modelerSetDisplayIsolines(void* cache, std::int32_t, std::uint16_t uIsolines,
                                                           std::uint16_t vIsolines)
{
    DisplayCache* found = asCache(cache);
    if (!found)
        return Tarn::eGeneralModelingFailure;
    found->isolinesGiven = true;
    found->uIsolines = uIsolines;
    found->vIsolines = vIsolines;
    return Tarn::eOk;
}

namespace modeler {

bool displayIsolines(void* cache, std::uint32_t& uIsolines, std::uint32_t& vIsolines)
{
    const DisplayCache* found = asCache(cache);
    if (!found || !found->isolinesGiven)
        return false;
    uIsolines = found->uIsolines;
    vIsolines = found->vIsolines;
    return true;
}

} // namespace modeler

MODELER_EXPORT Tarn::ErrorStatus modelerDeleteDisplayCache(void* cache)
{
    DisplayCache* held = asCache(cache);
    if (!held)
        return Tarn::eGeneralModelingFailure;
    held->tag = 0;
    delete held;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerSetDisplayCacheColor(void* cache, const KoCmEntityColor& color)
{
    DisplayCache* held = asCache(cache);
    if (!held)
        return Tarn::eGeneralModelingFailure;
    held->color = color.color();
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerDisplayCacheChanged(void* cache, bool)
{
    DisplayCache* held = asCache(cache);
    if (!held)
        return Tarn::eGeneralModelingFailure;
    ++held->changes;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerResetDisplayCache(void* cache, ENTITY*)
{
    return modelerDisplayCacheChanged(cache, false);
}

MODELER_EXPORT Tarn::ErrorStatus modelerTransformDisplayCache(void* cache, const KoGeMatrix3d&, std::int32_t)
{
    return modelerDisplayCacheChanged(cache, false);
}

MODELER_EXPORT Tarn::ErrorStatus modelerWriteDisplayCache(void* cache, KoDbZsfFiler* filer, std::int32_t, KoDbDatabase*)
{
    if (!asCache(cache) || !filer)
        return Tarn::eGeneralModelingFailure;
    (void)filer->writeUInt32(kCacheKind);
    (void)filer->writeUInt32(kCacheVersion);
    (void)filer->writeUInt32(0);
    return filer->filerStatus();
}

MODELER_EXPORT Tarn::ErrorStatus modelerReadDisplayCache(void* cache, KoDbZsfFiler* filer)
{
    DisplayCache* held = asCache(cache);
    if (!held || !filer)
        return Tarn::eGeneralModelingFailure;
    std::uint32_t kind = 0;
    std::uint32_t version = 0;
    std::uint32_t length = 0;
    if (filer->readUInt32(&kind) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk ||
        filer->readUInt32(&length) != Tarn::eOk || kind != kCacheKind || length > kCacheLimit)
        return Tarn::eGeneralModelingFailure;
    char skipped[256];
    for (std::uint32_t left = length; left > 0;) {
        const std::uint32_t piece = left < sizeof skipped ? left : static_cast<std::uint32_t>(sizeof skipped);
        if (filer->readBytes(skipped, piece) != Tarn::eOk)
            return Tarn::eGeneralModelingFailure;
        left -= piece;
    }
    ++held->changes;
    return Tarn::eOk;
}
