// The values of a face's look that reach a solid's history: each stamps itself on a face, reads itself back from
// one, and makes the history node that records the change.

#include <kodb/database/core/database.h>
#include <kodb/database/core/share_database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "entities/modeler_base/modeler_calls.h"
#include "objects/materials/material_imp.h"
#include "solids/history/history_imp.h"

#include <memory>

namespace {

// The projection that a mapper node made of the default mapper holds.
constexpr KoGiMapper::Projection kEmptyMapperProjection = 4;

// A node refused after naming its face leaves no persistent sub-entity behind in the manager that named it.
void releaseNamedFace(KoDbDatabase* database, const KoDbShSubentMaterial& node)
{
    kodb::history::ManagerAccess manager(
        node.persSubentId() != 0 ? kodbGetPersSubentManager(database, KoDb::kForWrite, false) : nullptr);
    if (manager.get())
        manager->deletePersSubent(node.persSubentId());
}

} // namespace

KoDbShSubentDisplayData::~KoDbShSubentDisplayData() = default;

Tarn::ErrorStatus KoDbShColorProperty::applyTo(KoDbShSubents& subents) const
{
    ENTITY* first = subents.entityAt(0);
    const KoCmEntityColor color = mColor.entityColor();
    Tarn::ErrorStatus status = kodb::modelerSetColorEntry(first, color, 1);
    if (status != Tarn::eOk || !subents.edgesToo())
        return status;
    Darray edges;
    if (const Tarn::ErrorStatus found = kodb::getAllFaceEdges(reinterpret_cast<FACE*>(first), edges, 0);
        found != Tarn::eOk)
        return found;
    for (std::int32_t i = 0; i < edges.length() && status == Tarn::eOk; ++i)
        status = kodb::modelerSetColorEntry(static_cast<ENTITY*>(edges[i]), color, 1);
    return status;
}

Tarn::ErrorStatus KoDbShColorProperty::getFrom(ENTITY* entity, KoDbDatabase*, bool)
{
    KoCmEntityColor carried;
    if (const Tarn::ErrorStatus status = kodb::modelerGetColor(entity, carried); status != Tarn::eOk)
        return status;
    return mColor.setColor(carried.color());
}

KoDbShHistoryNode* KoDbShColorProperty::createNode(KoDbDatabase* database, KoDbShSubents& subents) const
{
    if (!database)
        return nullptr;
    auto node = std::make_unique<KoDbShSubentColor>();
    if (node->setSubent(database, subents.resolvedBody(), subents.entityAt(0), subents.edgesToo()) != Tarn::eOk)
        return nullptr;
    (void)node->setColorValue(mColor);
    (void)node->setNodeMaterialId(database->cmaterial());
    return node.release();
}

Tarn::ErrorStatus KoDbShMaterialProperty::applyTo(KoDbShSubents& subents) const
{
    if (subents.resolve() != Tarn::eOk)
        return Tarn::eInvalidInput;
    std::uint64_t key = 0;
    if (!mMaterial.isNull()) {
        if (const Tarn::ErrorStatus status = DbUtil::validateId(mMaterial, KoDbMaterial::desc(), DbUtil::kRejectErased);
            status != Tarn::eOk)
            return status;
        key = mMaterial.handle().value();
    }
    return kodb::modelerSetFaceMaterialKey(reinterpret_cast<FACE*>(subents.entityAt(0)), key, 1);
}

Tarn::ErrorStatus KoDbShMaterialProperty::getFrom(ENTITY* face, KoDbDatabase* database, bool forRead)
{
    std::uint64_t key = 0;
    if (const Tarn::ErrorStatus status = kodb::modelerGetFaceMaterialKey(reinterpret_cast<FACE*>(face), key);
        status != Tarn::eOk)
        return status;
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status = database->getKoDbObjectId(id, false, KoDbHandle(key)); status != Tarn::eOk)
        return status;
    KoDbMaterial* material = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(material, id, forRead ? KoDb::kForRead : KoDb::kForWrite);
        status != Tarn::eOk)
        return status;
    (void)material->close();
    mMaterial = id;
    return Tarn::eOk;
}

KoDbShHistoryNode* KoDbShMaterialProperty::createNode(KoDbDatabase* database, KoDbShSubents& subents) const
{
    if (!database)
        return nullptr;
    auto node = std::make_unique<KoDbShSubentMaterial>();
    if (node->setSubent(database, subents.resolvedBody(), subents.entityAt(0)) != Tarn::eOk)
        return nullptr;
    if (!mMaterial.isNull() && node->setMaterial(mMaterial) != Tarn::eOk) {
        releaseNamedFace(database, *node);
        return nullptr;
    }
    (void)node->setColor(database->cecolor());
    (void)node->setNodeMaterialId(database->cmaterial());
    return node.release();
}

KoDbShMaterialMapperProperty::KoDbShMaterialMapperProperty(const KoGiMapper& mapper)
    : KoDbShSubentDisplayData(kMaterialMapper), mMapper(std::make_unique<KoGiMapper>(mapper))
{}

KoDbShMaterialMapperProperty::~KoDbShMaterialMapperProperty() = default;

bool KoDbShMaterialMapperProperty::isEmpty() const
{
    return *mMapper == KoGiMapper();
}

Tarn::ErrorStatus KoDbShMaterialMapperProperty::applyTo(KoDbShSubents& subents) const
{
    return kodb::modelerSetEntityMapper(reinterpret_cast<FACE*>(subents.entityAt(0)), *mMapper, 1);
}

Tarn::ErrorStatus KoDbShMaterialMapperProperty::getFrom(ENTITY* face, KoDbDatabase*, bool)
{
    return kodb::modelerGetEntityMapper(reinterpret_cast<FACE*>(face), *mMapper);
}

KoDbShHistoryNode* KoDbShMaterialMapperProperty::createNode(KoDbDatabase* database, KoDbShSubents& subents) const
{
    if (!database)
        return nullptr;
    auto node = std::make_unique<KoDbShSubentMaterial>();
    if (node->setSubent(database, subents.resolvedBody(), subents.entityAt(0)) != Tarn::eOk)
        return nullptr;
    // An id that names no material: the node stamps its mapper.
    kodb::history::setMapperOnlyMaterial(*node, database->namedObjectsDictionaryId());
    (void)node->setColor(database->cecolor());
    (void)node->setNodeMaterialId(database->cmaterial());
    KoGiMapper held = *mMapper;
    if (isEmpty())
        held.setProjection(kEmptyMapperProjection);
    if (kodb::materials::setMapperXData(*node, held, database) != Tarn::eOk ||
        kodb::materials::setMapperTilingXData(*node, held, database) != Tarn::eOk) {
        releaseNamedFace(database, *node);
        return nullptr;
    }
    return node.release();
}
