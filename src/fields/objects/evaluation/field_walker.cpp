#include "fields/objects/field_walker.h"

#include "database/core/held_table_content.h"
#include "fields/objects/field_imp.h"
#include "fields/objects/table_formulas.h"

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/field_codes.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/tables/symbol_table.h>

#include <algorithm>
#include <memory>

namespace {

/// The class of the object behind an id, taken from its stub so that an object open for write still tells it.
bool isOf(KoDbObjectId id, KoRxClass* type)
{
    KoRxClass* own = id.objectClass();
    return own && own->isDerivedFrom(type);
}

/// The deepest nesting of child fields that a walk follows; deeper codes come only from damaged files.
constexpr int kMaxChildDepth = 64;

} // namespace

Tarn::ErrorStatus KoDbFieldWalker::visit(KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    if (mNesting >= kMaxNesting)
        return Tarn::eOk;
    struct Nested
    {
        explicit Nested(int& nesting) : count(nesting) { ++count; }
        ~Nested() { --count; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        int& count;
    } nested(mNesting);
    return visitByClass(id);
}

Tarn::ErrorStatus KoDbFieldWalker::visitByClass(KoDbObjectId id)
{
    // A table is visited cell by cell: the field of every cell's content is collected before the table itself is
    // visited.
    if (walks(KoFd::kWalkTables))
        if (KoDbObject* table = nullptr; kodbOpenKoDbObject(table, id, KoDb::kForRead) == Tarn::eOk) {
            const std::vector<KoDbObjectId> fields = kodb::cellFieldIds(kodbHeldTableContent(table));
            (void)table->close();
            for (const KoDbObjectId& field : fields)
                (void)collect(field);
        }
    if (walks(KoFd::kWalkBlockReferences) && isOf(id, KoDbBlockReference::desc()))
        return visitBlockReference(id);
    if (walks(KoFd::kWalkBlocks) && isOf(id, KoDbBlockTableRecord::desc()))
        return visitBlock(id);
    if (walks(KoFd::kWalkDictionaries) && isOf(id, KoDbDictionary::desc()))
        return visitDictionary(id);
    if (walks(KoFd::kWalkSymbolTables) && isOf(id, KoDbSymbolTable::desc()))
        return visitSymbolTable(id);
    return visitObject(id);
}

Tarn::ErrorStatus KoDbFieldWalker::visitObject(KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    if (object->isKindOf(KoDbField::desc()))
        (void)collect(id);
    KoDbObjectId dictionary;
    if (walks(KoFd::kWalkExtensionDictionary))
        dictionary = object->extensionDictionary();
    else
        dictionary = object->getFieldDictionary();
    (void)object->close();
    if (dictionary.isNull())
        return Tarn::eOk;
    return visitDictionary(dictionary);
}

Tarn::ErrorStatus KoDbFieldWalker::visitDictionary(KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    // An object of another class does not open as a dictionary: eNotThatKindOfClass.
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(dictionary, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // Counted as visited before its entries are: a damaged drawing can hold a dictionary inside itself.
    if (!mVisited.insert(id).second) {
        (void)dictionary->close();
        return Tarn::eOk;
    }
    std::unique_ptr<KoDbDictionaryIterator> it(dictionary->newIterator());
    if (!it) {
        (void)dictionary->close();
        return Tarn::eOk;
    }
    // The entries are taken first: visiting them opens other objects, and the dictionary is closed meanwhile.
    std::vector<std::pair<KoDbObjectId, bool>> entries;
    const char16_t* filter = keyFilter();
    for (; !it->done(); it->next()) {
        const KoDbObjectId entry = it->objectId();
        if (entry.isNull())
            continue;
        KoDbObject* element = nullptr;
        if (it->getObject(element, KoDb::kForRead) != Tarn::eOk || !element)
            continue;
        const bool field = element->isKindOf(KoDbField::desc());
        const bool match = field && (!filter || KoString(it->name()).compareNoCase(filter) == 0);
        (void)element->close();
        entries.emplace_back(entry, match);
    }
    it.reset();
    (void)dictionary->close();
    for (const auto& [entry, match] : entries) {
        if (match)
            (void)collect(entry);
        // A field is taken by the key it stands under, not again by visiting it as an object: the key filter
        // would not hold otherwise. Its own field dictionary, should it have one, is still walked.
        if (isOf(entry, KoDbField::desc())) {
            KoDbObject* field = nullptr;
            if (kodbOpenKoDbObject(field, entry, KoDb::kForRead) != Tarn::eOk)
                continue;
            const KoDbObjectId own =
                walks(KoFd::kWalkExtensionDictionary) ? field->extensionDictionary() : field->getFieldDictionary();
            (void)field->close();
            if (!own.isNull())
                (void)visitDictionary(own);
            continue;
        }
        (void)visit(entry);
    }
    return visitObject(id);
}

Tarn::ErrorStatus KoDbFieldWalker::visitBlock(KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    if (mVisited.count(id) != 0)
        return Tarn::eOk;
    KoDbBlockTableRecord* block = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The block counts as visited before its entities are: a block that refers to itself, directly or through
    // others, is walked once and not without end.
    mVisited.insert(id);
    std::vector<KoDbObjectId> entities;
    KoDbBlockTableRecordIterator* it = nullptr;
    if (block->newIterator(it) == Tarn::eOk && it) {
        for (; !it->done(); it->step()) {
            KoDbObjectId entity;
            if (it->getEntityId(entity) == Tarn::eOk && !entity.isNull())
                entities.push_back(entity);
        }
        delete it;
    }
    (void)block->close();
    for (KoDbObjectId entity : entities)
        (void)visit(entity);
    return visitObject(id);
}

Tarn::ErrorStatus KoDbFieldWalker::visitBlockReference(KoDbObjectId id)
{
    KoDbBlockReference* reference = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(reference, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // A damaged drawing can list a reference among its own attributes.
    if (!mVisited.insert(id).second) {
        (void)reference->close();
        return Tarn::eOk;
    }
    std::vector<KoDbObjectId> attributes;
    if (walks(KoFd::kWalkAttributes)) {
        std::unique_ptr<KoDbObjectIterator> it(reference->attributeIterator());
        if (it)
            for (it->start(); !it->done(); it->step())
                if (!it->objectId().isNull())
                    attributes.push_back(it->objectId());
    }
    const KoDbObjectId block = reference->blockTableRecord();
    (void)reference->close();
    for (KoDbObjectId attribute : attributes)
        (void)visit(attribute);
    if (walks(KoFd::kWalkBlocks) && !block.isNull())
        (void)visitBlock(block);
    return visitObject(id);
}

Tarn::ErrorStatus KoDbFieldWalker::visitSymbolTable(KoDbObjectId id)
{
    KoDbSymbolTable* table = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(table, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // A damaged drawing can list a table among its own records.
    if (!mVisited.insert(id).second) {
        (void)table->close();
        return Tarn::eOk;
    }
    std::vector<KoDbObjectId> records;
    KoDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it) == Tarn::eOk && it) {
        for (; !it->done(); it->step()) {
            KoDbObjectId record;
            if (it->getRecordId(record) == Tarn::eOk && !record.isNull())
                records.push_back(record);
        }
        delete it;
    }
    (void)table->close();
    for (KoDbObjectId record : records)
        (void)visit(record);
    return visitObject(id);
}

Tarn::ErrorStatus KoFdFieldEnumerator::enumerate(const std::vector<KoDbObjectId>& objects)
{
    Tarn::ErrorStatus first = Tarn::eOk;
    for (KoDbObjectId id : objects) {
        const Tarn::ErrorStatus status = visit(id);
        if (status != Tarn::eOk && first == Tarn::eOk)
            first = status;
    }
    return first;
}

Tarn::ErrorStatus KoFdFieldEnumerator::addField(KoDbObjectId fieldId)
{
    if (fieldId.isNull())
        return Tarn::eNullObjectId;
    if (!mOptions.evaluatorIdFilter) {
        take(fieldId);
        return Tarn::eOk;
    }
    KoDbField* field = nullptr;
    if (kodbOpenKoDbObject(field, fieldId, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eInvalidInput;
    takeMatching(*field, 0);
    (void)field->close();
    return Tarn::eOk;
}

void KoFdFieldEnumerator::take(KoDbObjectId fieldId)
{
    if (fieldId.isNull() || std::find(mFields.begin(), mFields.end(), fieldId) != mFields.end())
        return;
    mFields.push_back(fieldId);
    if (mOptions.callback)
        mOptions.callback(fieldId, *this);
}

void KoFdFieldEnumerator::takeMatching(KoDbField& field, int depth)
{
    if (kodbCompareEvaluatorIds(field.evaluatorId(), mOptions.evaluatorIdFilter, true))
        take(field.objectId());
    if (depth >= kMaxChildDepth)
        return;
    for (std::int32_t i = 0; i < field.childCount(); ++i) {
        KoDbField* child = nullptr;
        if (field.getChild(i, child, KoDb::kForRead) != Tarn::eOk || !child)
            continue;
        takeMatching(*child, depth + 1);
        if (!child->objectId().isNull())
            (void)child->close();
    }
}
