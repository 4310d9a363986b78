// The texts of the attribute definitions of a block that a cell content shows.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "tables/data/table_data/table_records.h"

#include <memory>
#include <vector>

namespace {

// The block's attribute definitions in the order of its entities; none when the block does not open or has none.
std::vector<KoDbObjectId> attributeDefinitionsOf(const KoDbObjectId& blockId)
{
    std::vector<KoDbObjectId> definitions;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    // The block's own flag spares the walk through all its entities when there are no definitions
    // to find.
    if (block.status() != Tarn::eOk || !block->hasAttributeDefinitions())
        return definitions;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (block->newIterator(walk) != Tarn::eOk || !walk)
        return definitions;
    const std::unique_ptr<KoDbBlockTableRecordIterator> entities(walk);
    for (; !entities->done(); entities->step()) {
        KoDbObjectId id;
        // The class is read from the id, so entities need not be opened to be sorted out. Classes
        // derived from the attribute definition count as well.
        if (entities->getEntityId(id) == Tarn::eOk && id.objectClass() &&
            id.objectClass()->isDerivedFrom(KoDbAttributeDefinition::desc()))
            definitions.push_back(id);
    }
    return definitions;
}

// What an attribute definition shows by itself.
KoString defaultTextOf(const KoDbObjectId& definitionId)
{
    KoDbObjectPointer<KoDbAttributeDefinition> definition(definitionId, KoDb::kForRead);
    if (definition.status() != Tarn::eOk)
        return KoString();
    // A multiline definition keeps its text in an MText. The array that contents() returns is
    // owned here and freed after KoString has copied it; without an MText the result is an empty
    // string.
    if (definition->isMTextAttributeDefinition()) {
        const KoDbMText* mtext = definition->getMTextAttributeDefinitionConst();
        const std::unique_ptr<char16_t[]> contents(mtext ? mtext->contents() : nullptr);
        return KoString(contents.get());
    }
    return KoString(definition->textStringConst());
}

} // namespace

// A text stored in this content wins over the definition's own text. The default is given only for
// an id among the definitions of the shown block, so an id from another block yields an empty
// string.
KoString KoCellContent::blockAttributeValue(const KoDbObjectId& attributeId) const
{
    if (mType != KoDb::kCellContentTypeBlock || attributeId.isNull())
        return KoString();
    if (const auto found = mAttributes.find(attributeId); found != mAttributes.end())
        return found->second.text;
    const std::vector<KoDbObjectId> definitions = attributeDefinitionsOf(blockId());
    for (const KoDbObjectId& definition : definitions)
        if (definition == attributeId)
            return defaultTextOf(definition);
    return KoString();
}

// Names the attribute by id, by position counted from 1, or by both; the id wins when it is given.
// The block is opened only when one of the two has to be worked out from the other.
Tarn::ErrorStatus KoCellContent::setBlockAttributeValue(const KoDbObjectId& attributeId, std::int32_t position,
                                                        const char16_t* text)
{
    if (mType != KoDb::kCellContentTypeBlock)
        return Tarn::eNotApplicable;
    if ((attributeId.isNull() && position < 1) || !text)
        return Tarn::eInvalidInput;
    KoDbObjectId id = attributeId;
    if (id.isNull() || position < 1) {
        const std::vector<KoDbObjectId> definitions = attributeDefinitionsOf(blockId());
        if (id.isNull()) {
            // A position that the block does not have names nothing: the text would be kept where no one reads it.
            if (static_cast<std::size_t>(position) > definitions.size())
                return Tarn::eInvalidInput;
            // Positions start at 1 and the vector at 0: in a block with three definitions position
            // 2 picks definitions[1], while position 4 was turned away just above. Position 0 or
            // less cannot get here with a null id.
            id = definitions[static_cast<std::size_t>(position) - 1];
        } else {
            for (std::size_t i = 0; i < definitions.size(); ++i)
                if (definitions[i] == id)
                    position = static_cast<std::int32_t>(i + 1);
        }
    }
    // The position is written only when the record is new. A later call for the same attribute
    // replaces its text and keeps the position stored first.
    const auto [record, made] = mAttributes.try_emplace(id);
    if (made)
        record->second.value = position;
    record->second.text = text;
    return Tarn::eOk;
}
