// Moving a block reference, its transformed copies and what it explodes into.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_explode.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "database/entities/exploded_pieces.h"

#include <memory>
#include <vector>

Tarn::ErrorStatus KoDbBlockReference::transformBy(const KoGeMatrix3d& transform)
{
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    assertWriteEnabled();
    Tarn::ErrorStatus status = referenceImp()->applyTransform(transform);
    if (status == Tarn::eOk)
        status = kodb::references::forEachAttribute(
            *this, KoDb::kForWrite, [&](KoDbEntity& attribute) { return attribute.transformBy(transform); });
    // The points and directions kept in extended data follow, the sequence end's too.
    (void)xDataTransformBy(transform);
    KoDbSequenceEnd* end = nullptr;
    if (!referenceImp()->sequenceEndId().isNull() && openSequenceEnd(end, KoDb::kForWrite) == Tarn::eOk) {
        (void)end->xDataTransformBy(transform);
        if (end->close() != Tarn::eOk)
            KODB_FATAL(u"a sequence end could not be closed after its extended data moved");
    }
    return status;
}

Tarn::ErrorStatus KoDbMInsertBlock::transformBy(const KoGeMatrix3d& transform)
{
    return KoDbBlockReference::transformBy(transform);
}

// The copy is of the reference's own class (a multiple insert keeps its grid). It takes the matrix as a whole when
// the matrix times the block transform is still a placement; otherwise the matrix can reach the block's entities
// only one by one, which the caller learns from eExplodeBeforeTransform.
Tarn::ErrorStatus KoDbBlockReference::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    if (!transform.isScaledOrtho())
        return Tarn::eInvalidInput;
    const bool grid = KoDbMInsertBlock::cast(this) != nullptr;
    if ((grid && !transform.isUniScaledOrtho()) || !(transform * blockTransform()).isScaledOrtho())
        return Tarn::eExplodeBeforeTransform;
    // The copy is made without the list, whose entries are the reference's own; the attributes follow it as
    // transformed clones, and one that cannot be appended goes.
    KoDbImpBlockReference* own = referenceImp();
    const bool hadAttributes = own->hasAttributes();
    const KoDbObjectId sequenceEnd = own->sequenceEndId();
    own->setHasAttributes(false);
    auto* made = KoDbBlockReference::cast(clone());
    if (hadAttributes) {
        own->setHasAttributes(true);
        own->setSequenceEndId(sequenceEnd);
    }
    if (!made)
        return Tarn::eCopyFailed;
    std::unique_ptr<KoDbBlockReference> held(made);
    const Tarn::ErrorStatus status = made->referenceImp()->applyTransform(transform);
    if (status != Tarn::eOk)
        return status;
    (void)kodb::references::forEachAttribute(*this, KoDb::kForRead, [&](KoDbEntity& attribute) {
        std::unique_ptr<KoDbEntity> twin(KoDbEntity::cast(attribute.clone()));
        if (!twin || twin->transformBy(transform) != Tarn::eOk)
            return Tarn::eOk;
        KoDbObjectId id;
        if (made->referenceImp()->appendSubEntity(id, twin.get()) == Tarn::eOk) {
            (void)twin.release();
            made->referenceImp()->setHasAttributes(true);
        }
        return Tarn::eOk;
    });
    copy = held.release();
    return Tarn::eOk;
}

namespace kodb::references {
namespace {

// The pieces of one entity of the block carried through a matrix.
Tarn::ErrorStatus addTransformedPieces(const KoDbEntity* entity, const KoGeMatrix3d& matrix,
                                       KoArray<KoDbEntity*>& pieces)
{
    KoDbEntity* copy = nullptr;
    const Tarn::ErrorStatus copied = entity->getTransformedCopy(matrix, copy);
    if (copied == Tarn::eOk)
        return !copy || kodb::appendPiece(pieces, copy) ? Tarn::eOk : Tarn::eOutOfMemory;
    if (copied != Tarn::eExplodeBeforeTransform && copied != Tarn::eCopyFailed)
        return copied;
    KoArray<KoDbEntity*> parts;
    Tarn::ErrorStatus first = Tarn::eOk;
    int at = 0;
    // A shortage let out part-way frees the parts that are no one's yet.
    try {
        first = entity->explode(parts);
        for (; at < parts.length(); ++at) {
            KoDbEntity* part = parts[at];
            Tarn::ErrorStatus status = Tarn::eOk;
            if (copied == Tarn::eCopyFailed) {
                status = part->transformBy(matrix);
                if (status == Tarn::eOk) {
                    if (!kodb::appendPiece(pieces, part) && first == Tarn::eOk)
                        first = Tarn::eOutOfMemory;
                    continue;
                }
            } else
                status = addTransformedPieces(part, matrix, pieces);
            if (first == Tarn::eOk)
                first = status;
            delete part;
        }
    } catch (...) {
        for (; at < parts.length(); ++at)
            delete parts[at];
        throw;
    }
    return first;
}

} // namespace

Tarn::ErrorStatus explodeCells(const KoDbImpBlockReference& reference, KoArray<KoDbEntity*>& pieces, bool guarded)
{
    BlockAccess access(reference.blockId());
    if (access.status() != Tarn::eOk)
        return access.status();
    NestingGuard guard(reference.blockId());
    if (!guarded && !guard.entered())
        return Tarn::eOk;
    const std::vector<KoGeMatrix3d> cells = reference.cellTransforms();
    // The walk goes on past an entity that fails, and the first failure is the answer; a block that cannot be
    // walked is one, not an empty block.
    Tarn::ErrorStatus first = Tarn::eOk;
    for (const KoDbObjectId id : blockEntityIds(access.block(), &first)) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        try {
            for (const KoGeMatrix3d& cell : cells) {
                const Tarn::ErrorStatus status = addTransformedPieces(entity, cell, pieces);
                if (first == Tarn::eOk)
                    first = status;
            }
        } catch (...) {
            (void)entity->close();
            throw;
        }
        if (entity->close() != Tarn::eOk)
            KODB_FATAL(u"Failed KoDbObject::close()");
    }
    return first;
}

} // namespace kodb::references

Tarn::ErrorStatus KoDbBlockReference::explode(KoArray<KoDbEntity*>& pieces) const
{
    return kodb::references::explodeCells(*referenceImp(), pieces, false);
}

// A multiple insert explodes through kodbExplodeBlock, which replicates its cells.
Tarn::ErrorStatus KoDbMInsertBlock::explode(KoArray<KoDbEntity*>&) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockReference::explodeToOwnerSpace() const
{
    if (!database())
        return Tarn::eNotInDatabase;
    kodb::references::BlockAccess access(blockTableRecord());
    if (access.status() != Tarn::eOk)
        return access.status();
    if (!blockTransform().isUniScaledOrtho())
        return Tarn::eInvalidInput;
    // The block's entities are cloned into the space that holds the reference and carried through the block
    // transform; the clones of owned parts (vertices, sequence ends, attributes) follow their owners.
    KoArray<KoDbObjectId> entities;
    {
        KoDbBlockTableRecordIterator* raw = nullptr;
        if (access.block()->newIterator(raw) == Tarn::eOk && raw) {
            for (; !raw->done(); raw->step()) {
                KoDbObjectId id;
                if (raw->getEntityId(id) == Tarn::eOk)
                    entities.append(id);
            }
            delete raw;
        }
    }
    if (entities.length() == 0)
        return Tarn::eOk;
    KoDbIdMapping map;
    Tarn::ErrorStatus status = database()->deepCloneObjects(entities, ownerId(), map);
    if (status != Tarn::eOk)
        return status;
    const KoGeMatrix3d transform = blockTransform();
    for (int at = 0; at < entities.length(); ++at) {
        KoDbIdPair pair(entities[at], KoDbObjectId(), false, false, false);
        if (!map.compute(pair) || !pair.isCloned() || pair.value().isNull())
            continue;
        KoDbObject* object = nullptr;
        if (kodbForceOpenObjectOnLockedLayer(object, pair.value(), KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (auto* entity = KoDbEntity::cast(object); entity && status == Tarn::eOk)
            status = entity->transformBy(transform);
        (void)object->close();
    }
    return status;
}

// The full explode

namespace {

bool isOnFrozenLayer(const KoDbEntity* entity)
{
    KoDbLayerTableRecord* object = nullptr;
    if (kodbOpenKoDbObject(object, entity->layerId(), KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool frozen = object->isFrozen();
    (void)object->close();
    return frozen;
}

// Persistent reactors stand in the list as ids with bit 0 set; they go from the last to the first.
void dropPersistentReactors(KoDbEntity* entity)
{
    for (const KoArray<void*>* list = entity->reactors(); list;) {
        int at = list->length() - 1;
        while (at >= 0 && (reinterpret_cast<std::uintptr_t>((*list)[at]) & 1u) == 0)
            --at;
        if (at < 0)
            return;
        const auto bits = reinterpret_cast<std::uintptr_t>((*list)[at]) & ~std::uintptr_t{1};
        if (entity->removePersistentReactor(KoDbObjectId(reinterpret_cast<KoDbStub*>(bits))) != Tarn::eOk)
            return;
        list = entity->reactors();
    }
}

} // namespace

bool kodbIsOldHatchBlock(const KoDbBlockReference* reference)
{
    if (!reference)
        return false;
    kodb::references::BlockAccess access(reference->blockTableRecord());
    const char16_t* name = nullptr;
    if (!access.block() || access.block()->getName(name) != Tarn::eOk || !name)
        return false;
    return name[0] == u'*' && (name[1] == u'X' || name[1] == u'x');
}

void kodbExplodeBlock(const KoDbBlockReference* reference, KoArray<KoDbEntity*>& pieces, bool removePersistentReactors)
{
    if (!reference)
        return;
    kodb::references::NestingGuard guard(reference->blockTableRecord());
    if (!guard.entered())
        return;
    KoDbDatabase* database = reference->database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    const KoDbObjectId layerZero = database ? database->layerZero() : KoDbObjectId::kNull;
    const bool referenceOnZero = reference->layerId() == layerZero;

    KoArray<KoDbEntity*> made;
    (void)kodb::references::explodeCells(*reference->referenceImp(), made, true);
    // The attributes that show become texts; a multiple insert shows them in every cell, moved with the cell,
    // and they are cleaned up with the other pieces.
    KoArray<KoDbEntity*> texts;
    (void)kodb::references::forEachAttribute(*reference, KoDb::kForRead, [&](KoDbEntity& attribute) {
        if (KoDbEntity* text = kodb::references::explodedAttribute(attribute))
            (void)kodb::appendPiece(texts, text);
        return Tarn::eOk;
    });
    const std::vector<KoGeMatrix3d> cells = reference->referenceImp()->cellTransforms();
    KoGeMatrix3d toFirst;
    const int single = texts.length();
    if (cells.size() > 1 && cells.front().inverse(toFirst) == Tarn::eOk)
        for (std::size_t cell = 1; cell < cells.size(); ++cell)
            for (int at = 0; at < single; ++at) {
                KoDbEntity* copy = nullptr;
                if (texts[at]->getTransformedCopy(cells[cell] * toFirst, copy) == Tarn::eOk && copy)
                    (void)kodb::appendPiece(texts, copy);
            }
    // A piece that a list has no room for is deleted, not lost: this explode has no answer to give.
    for (KoDbEntity* text : texts)
        (void)kodb::appendPiece(made, text);

    KoArray<KoDbEntity*> nested;
    for (KoDbEntity* entity : made) {
        if (removePersistentReactors)
            dropPersistentReactors(entity);
        if (entity->visibility() == KoDb::kInvisible || isOnFrozenLayer(entity) ||
            kodb::space::isAttributeDefinitionEntity(entity)) {
            if (kodb::space::isAttributeDefinitionEntity(entity) && entity->visibility() == KoDb::kVisible &&
                !isOnFrozenLayer(entity))
                if (KoDbEntity* text = kodb::references::explodedConstantDefinition(*entity)) {
                    if (!referenceOnZero && text->layerId() == layerZero)
                        (void)text->setLayer(reference->layerId());
                    (void)kodb::appendPiece(pieces, text);
                }
            delete entity;
            continue;
        }
        if (!referenceOnZero && entity->layerId() == layerZero)
            (void)entity->setLayer(reference->layerId());
        const auto* inner = KoDbBlockReference::cast(entity);
        if (inner && !kodbIsOldHatchBlock(inner)) {
            kodbExplodeBlock(inner, nested, removePersistentReactors);
            delete entity;
            continue;
        }
        (void)kodb::appendPiece(pieces, entity);
    }
    for (KoDbEntity* entity : nested)
        (void)kodb::appendPiece(pieces, entity);
}

Tarn::ErrorStatus kodbExplodeNestedBlockReferences(const KoDbBlockReference* reference, KoArray<KoDbEntity*>& pieces)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    kodb::references::NestingGuard guard(reference->blockTableRecord());
    if (!guard.entered())
        return Tarn::eSelfReference;
    KoDbDatabase* database = reference->database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    const KoDbObjectId layerZero = database ? database->layerZero() : KoDbObjectId::kNull;
    const bool referenceOnZero = reference->layerId() == layerZero;

    KoArray<KoDbEntity*> made;
    Tarn::ErrorStatus first = kodb::references::explodeCells(*reference->referenceImp(), made, true);
    KoArray<KoDbEntity*> nested;
    for (KoDbEntity* entity : made) {
        if (!referenceOnZero && entity->layerId() == layerZero)
            (void)entity->setLayer(reference->layerId(), true, false);
        if (const auto* inner = KoDbBlockReference::cast(entity)) {
            KoArray<KoDbEntity*> innerPieces;
            const Tarn::ErrorStatus exploded = kodbExplodeNestedBlockReferences(inner, innerPieces);
            if (first == Tarn::eOk)
                first = exploded;
            // A reference that gave nothing and failed is kept as it is; one that failed deeper down gave its
            // pieces, the kept reference among them.
            if (exploded == Tarn::eOk || innerPieces.length() > 0) {
                for (KoDbEntity* piece : innerPieces)
                    if (!kodb::appendPiece(nested, piece) && first == Tarn::eOk)
                        first = Tarn::eOutOfMemory;
                delete entity;
                continue;
            }
        }
        if (!kodb::appendPiece(pieces, entity) && first == Tarn::eOk)
            first = Tarn::eOutOfMemory;
    }
    // A piece that finds no room is deleted and answered, as the explode of the cells answers it.
    for (KoDbEntity* entity : nested)
        if (!kodb::appendPiece(pieces, entity) && first == Tarn::eOk)
            first = Tarn::eOutOfMemory;
    return first;
}
