/*
 * Collects the ids of a block's entities that lie on given layers, together with block references
 * and attributes that are annotative but have no scale left. The block's stubs are walked and each
 * one's class and layer are peeked, so that only references and polyface meshes have to be fetched
 * as objects. Those two are then searched one level down for owned entities on the layers. Results
 * are appended to the caller's array, which keeps what it already held.
 */
#include <kodb/objects/scales/annotative_content.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/classes/rx_class.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_records.h"

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// An entity can qualify twice, by its layer and by its lost scales, so duplicates are dropped
// here, as are null ids.
void appendOnce(KoArray<KoDbObjectId>& ids, KoDbObjectId id)
{
    if (!id.isNull() && !ids.contains(id))
        ids.append(id);
}

// An entry that is gone, or whose object is nowhere, is passed over.
bool isLive(KoDbStub& stub)
{
    return !stub.hasFlag(KoDbStub::kUnappended) && !stub.isErased() && !stub.isPermanentlyErased();
}

// The class number and layer of an entity without loading it: the object answers when it is in memory, the
// record in the drawing file otherwise.
bool classAndLayerOf(KoDbStub& stub, KoDbDatabase& database, std::uint16_t& type, KoDbObjectId& layer)
{
    const kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
    return kodb::zsf::peekTypeAndLayer(stub, type, layer, database, state ? state->input.get() : nullptr, false) ==
           Tarn::eOk;
}

// An annotative object left without a scale once its scales were repaired.
bool lostItsScales(KoDbObject* object)
{
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(object);
    if (!contexts)
        return false;
    kodb::repairAnnotationScaleContexts(object);
    return contexts->numContexts(object, KoString(kAnnotationScales)) == 0;
}

// An annotative reference is judged by its own scales alone. Attributes are tested one by one only
// when the reference itself is not annotative, and then the attribute's id is added, not the
// reference's.
void collectUnscaledReference(KoDbObjectId id, KoArray<KoDbObjectId>& ids)
{
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(reference.object());
    if (!annotative)
        return;
    if (annotative->annotative(reference.object())) {
        if (lostItsScales(reference.object()))
            appendOnce(ids, id);
        // Also reached when the reference still has scales: its attributes are not looked at.
        return;
    }
    if (!reference->hasAttributes())
        return;
    const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
    for (attributes->start(); !attributes->done(); attributes->step()) {
        KoDbObjectPointer<KoDbEntity> attribute(attributes->objectId(), KoDb::kForRead);
        if (attribute.status() != Tarn::eOk)
            continue;
        const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(attribute.object());
        if (pe && pe->annotative(attribute.object()) && lostItsScales(attribute.object()))
            appendOnce(ids, attributes->objectId());
    }
}

} // namespace

namespace kodb {

Tarn::ErrorStatus collectBlockEntitiesOnLayers(KoDbBlockTableRecord* block, KoDbDatabase* database,
                                               const KoArray<KoDbObjectId>& layers, KoArray<KoDbObjectId>& ids)
{
    if (!block)
        return Tarn::eInvalidInput;
    // The space is fetched while the block is open. The block is closed on every path from here,
    // so the caller must not close it again.
    KoDbSpace* space = block->imp()->subspace();
    (void)block->close();
    if (!database || !space || space->loanStatus() != KoDbSpace::kNotLent)
        return Tarn::eOk;
    const KoDbImpDatabase& classes = *KoDbImpDatabase::of(database);
    KoDbSpaceIterator walk;
    Tarn::ErrorStatus status = walk.setSpace(space, false, false, 0);
    if (status != Tarn::eOk)
        return status;
    for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, false, 0)) {
        if (!isLive(*stub))
            continue;
        const KoDbObjectId id(stub);
        std::uint16_t type = 0;
        KoDbObjectId layer;
        if (!classAndLayerOf(*stub, *database, type, layer))
            continue;
        // This comes before the class test, so entities of every class are collected by layer.
        // With no layers given, only the scale test can add ids.
        if (layers.contains(layer))
            appendOnce(ids, id);
        const KoRxClass* entityClass = classes.classObj(type);
        const bool reference = entityClass && entityClass->isDerivedFrom(KoDbBlockReference::desc());
        // Classes derived from the block reference pass, but a mesh must be of exactly this class.
        // A class number without a class is skipped here too.
        if (!reference && entityClass != KoDbPolyFaceMesh::desc())
            continue;
        KoDbObject* object = nullptr;
        if (stub->getObject(object) != Tarn::eOk || !object)
            continue;
        if (reference)
            collectUnscaledReference(id, ids);
        KoDbSpace* inner = object->imp()->subspace();
        // The owner's own layer does not matter: with layer A wanted, a reference on B whose
        // attributes lie on A and B adds just the attribute on A.
        if (layers.isEmpty() || !inner)
            continue;
        // The attributes of a reference, the vertices and faces of a mesh: one level only.
        KoDbSpaceIterator subWalk;
        status = subWalk.setSpace(inner, false, false, 0);
        // Ids gathered before a failure stay in the array.
        if (status != Tarn::eOk)
            return status;
        for (KoDbStub* sub = subWalk.getStub(); sub; sub = subWalk.nextStub(false, false, 0)) {
            KoDbObjectId subLayer;
            if (isLive(*sub) && classAndLayerOf(*sub, *database, type, subLayer) && layers.contains(subLayer))
                appendOnce(ids, KoDbObjectId(sub));
        }
    }
    return Tarn::eOk;
}

} // namespace kodb
