// The attributes of the block reference that shows a block content: one per non-constant attribute definition of
// the block, each with the value that the cell keeps for it, or the definition's own text.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "blocks/references/block_reference_imp.h"
#include "tables/entity/table_imp.h"

#include <memory>
#include <vector>

namespace {

void removeAttributes(KoDbBlockReference& reference)
{
    std::vector<KoDbObjectId> ids;
    if (!reference.hasAttributes())
        return;
    std::unique_ptr<KoDbObjectIterator> walk(reference.attributeIterator());
    for (walk->start(); !walk->done(); walk->step())
        if (walk->entity() == nullptr)
            ids.push_back(walk->objectId());
    for (const KoDbObjectId& id : ids) {
        KoDbObjectPointer<KoDbAttribute> attribute(id, KoDb::kForWrite);
        if (attribute.status() == Tarn::eOk)
            (void)attribute->erase();
    }
    if (!reference.database())
        reference.referenceImp()->cleanUpNDBRAttributes();
}

} // namespace

bool KoDbImpTable::buildCellAttributes(std::int32_t row, std::int32_t column, std::int32_t content,
                                       KoDbBlockReference* reference, const KoDbObjectId& blockId) const
{
    if (!reference || blockId.isNull())
        return false;
    std::vector<KoDbObjectId> entities;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return false;
        removeAttributes(*reference);
        if (!block->hasAttributeDefinitions())
            return false;
        entities = kodb::references::blockEntityIds(block.object());
    }
    const KoGeMatrix3d transform = reference->blockTransform();
    for (const KoDbObjectId& id : entities) {
        KoDbObjectPointer<KoDbAttributeDefinition> definition(id, KoDb::kForRead);
        if (definition.status() != Tarn::eOk || definition->isConstant())
            continue;
        auto attribute = std::make_unique<KoDbAttribute>();
        if (reference->database())
            attribute->setDatabaseDefaults(reference->database());
        if (attribute->setAttributeFromBlock(definition.object(), transform) != Tarn::eOk)
            continue;
        const KoString text = mContent->getBlockAttributeValue(row, column, content, id);
        if (attribute->isMTextAttribute()) {
            if (KoDbMText* value = attribute->getMTextAttribute()) {
                (void)value->setContents(text.kwszPtr());
                (void)attribute->setMTextAttribute(value);
            }
        } else {
            (void)attribute->setTextString(text.kwszPtr());
        }
        (void)copyObjXData(*definition.object(), *attribute);
        // A reference in a drawing adds the attribute to it; one outside keeps it until it joins one.
        if (reference->objectId().isNull()) {
            if (reference->appendAttribute(attribute.get()) == Tarn::eOk)
                (void)attribute.release();
        } else {
            KoDbObjectId made;
            if (reference->appendAttribute(made, attribute.get()) == Tarn::eOk)
                (void)attribute.release()->close();
        }
    }
    return true;
}
