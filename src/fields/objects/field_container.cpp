#include <kodb/fields/objects/field_container.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/value.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/text/attributes/attribute.h>

#include "fields/objects/table_formulas.h"

#include "fields/objects/owner_chain.h"

#include <algorithm>

namespace {

using kodb::fields::kMaxOwnerDepth;

constexpr const char16_t* kOwnerObjectId = u"_OwnerObjectId";
constexpr const char16_t* kOwnerBlockRefId = u"_OwnerBlockRefId";

/// The object id a field keeps under a data key; null when it keeps none.
KoDbObjectId idData(const KoDbObject* object, const char16_t* key)
{
    const auto* field = KoDbField::cast(object);
    KoValue value;
    KoDbObjectId id;
    if (field && field->getData(key, &value) == Tarn::eOk)
        (void)value.get(id);
    return id;
}

void closeOpened(KoDbObject*& object)
{
    if (object)
        (void)object->close();
    object = nullptr;
}

/// The owner named by a field outside a drawing: through fields that are themselves held, to the object.
Tarn::ErrorStatus namedOwner(const KoDbObject* object, KoDbObject*& container, int depth)
{
    const KoDbObjectId id = idData(object, kOwnerObjectId);
    if (id.isNull() || depth > kMaxOwnerDepth)
        return Tarn::eKeyNotFound;
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(owner, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    if (!owner->isKindOf(KoDbField::desc())) {
        container = owner;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus status = Tarn::eKeyNotFound;
    if (owner->database()) {
        KoDbObjectId above;
        status = KoFdImp::getFieldOwnerId(owner, above);
        if (status == Tarn::eOk)
            status = kodbOpenKoDbObject(container, above, KoDb::kForRead);
    } else {
        status = namedOwner(owner, container, depth + 1);
    }
    (void)owner->close();
    return status;
}

bool passes(const KoDbBlockTableRecord& block, std::uint32_t mask)
{
    using namespace KoFdImp;
    constexpr std::uint32_t kTests = kOwnerLayout | kOwnerNamedBlock | kOwnerAnonymousBlock | kOwnerXrefLayout;
    if (!(mask & kTests))
        return true;
    const KoDbDatabase* database = block.database();
    const bool xrefDrawing = database && !database->xrefBlockId().isNull();
    return ((mask & kOwnerLayout) && block.isLayout() && !xrefDrawing) ||
           ((mask & kOwnerNamedBlock) && !block.isAnonymous()) ||
           ((mask & kOwnerAnonymousBlock) && block.isAnonymous()) ||
           ((mask & kOwnerXrefLayout) && block.isLayout() && xrefDrawing);
}

void appendOnce(KoArray<KoDbObjectId>& ids, KoDbObjectId id)
{
    if (id.isNull() || id.isErased())
        return;
    for (std::int32_t i = 0; i < ids.length(); ++i)
        if (ids[i] == id)
            return;
    ids.append(id);
}

} // namespace

namespace KoFdImp {

Tarn::ErrorStatus getFieldOwnerId(const KoDbObject* object, KoDbObjectId& id)
{
    id.setNull();
    if (!object)
        return Tarn::eInvalidInput;
    KoDbObjectId at = object->ownerId();
    for (int depth = 0; !at.isNull() && depth < kMaxOwnerDepth; ++depth) {
        KoDbObject* owner = nullptr;
        if (kodbOpenKoDbObject(owner, at, KoDb::kForRead) != Tarn::eOk)
            break;
        const bool passOver = owner->isKindOf(KoDbField::desc()) || owner->isKindOf(KoDbDictionary::desc());
        const KoDbObjectId above = owner->ownerId();
        (void)owner->close();
        if (!passOver) {
            id = at;
            return Tarn::eOk;
        }
        at = above;
    }
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus getOwnerObject(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode)
{
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    if (object->database()) {
        KoDbObjectId id;
        const Tarn::ErrorStatus status = getFieldOwnerId(object, id);
        if (status != Tarn::eOk)
            return status;
        return kodbOpenKoDbObject(container, id, mode);
    }
    if (!object->isKindOf(KoDbField::desc()))
        return Tarn::eKeyNotFound;
    return namedOwner(object, container, 0);
}

Tarn::ErrorStatus getOwnerTable(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode /*mode*/)
{
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    // TODO(tables/entity): in a drawing, the one table that refers to the anonymous block holding the object
    // (or, for a field, its holding object when that is a table); outside one, the first table among the field's
    // holding objects (eNullObjectPointer when one is missing). Without tables no object lies in one.
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus getOwnerTableContent(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode)
{
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    KoDbObject* table = nullptr;
    if (getOwnerTable(object, table, KoDb::kForRead) == Tarn::eOk) {
        // TODO(tables/entity): the content of the table (its linked and formatted table data) is the container.
        closeOpened(table);
        return Tarn::eKeyNotFound;
    }
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus status = getOwnerObject(object, owner, mode);
    if (status != Tarn::eOk)
        return status;
    if (kodb::isTableData(owner)) {
        container = owner;
        return Tarn::eOk;
    }
    closeOpened(owner);
    return Tarn::eNotThatKindOfClass;
}

Tarn::ErrorStatus getOwnerBlockReference(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode)
{
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    KoDbObject* found = nullptr;
    if (getOwnerObject(object, found, mode) != Tarn::eOk) {
        const KoDbObjectId id = idData(object, kOwnerBlockRefId);
        if (id.isNull())
            return Tarn::eKeyNotFound;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(found, id, mode);
        if (opened != Tarn::eOk)
            return opened;
    }
    if (found->isKindOf(KoDbAttribute::desc())) {
        const KoDbObjectId reference = found->ownerId();
        closeOpened(found);
        if (reference.isNull() || kodbOpenKoDbObject(found, reference, mode) != Tarn::eOk)
            return Tarn::eKeyNotFound;
    }
    if (found->isKindOf(KoDbBlockReference::desc())) {
        container = found;
        return Tarn::eOk;
    }
    closeOpened(found);
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus getOwnerBlock(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode)
{
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    KoDbObjectId at = object->ownerId();
    if (!object->database()) {
        KoDbObject* owner = nullptr;
        const Tarn::ErrorStatus status = getOwnerObject(object, owner, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        at = owner->ownerId();
        closeOpened(owner);
    }
    // Up the owners to the block: an attribute lies in its reference, a field in the object that holds it.
    for (int depth = 0; !at.isNull() && depth < kMaxOwnerDepth; ++depth) {
        KoRxClass* type = at.objectClass();
        if (type && type->isDerivedFrom(KoDbBlockTableRecord::desc())) {
            KoDbBlockTableRecord* block = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, at, mode);
            container = block;
            return opened;
        }
        KoDbObject* owner = nullptr;
        if (kodbOpenKoDbObject(owner, at, KoDb::kForRead) != Tarn::eOk)
            break;
        at = owner->ownerId();
        closeOpened(owner);
    }
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus collectFieldContainerIds(const KoDbField* field, KoArray<KoDbObjectId>& ids)
{
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus status = getOwnerObject(field, owner, KoDb::kForRead);
    if (status == Tarn::eKeyNotFound || !owner)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    appendOnce(ids, owner->objectId());
    KoDbObject* table = nullptr;
    if (getOwnerTable(owner, table, KoDb::kForRead) == Tarn::eOk && table) {
        appendOnce(ids, table->objectId());
        closeOpened(owner);
        owner = table;
    }
    KoDbObject* block = nullptr;
    if (kodbGetContainer(owner, block, KoDb::kForRead, kOwnerNamedBlock | kOwnerAnonymousBlock) == Tarn::eOk) {
        appendOnce(ids, block->objectId());
        closeOpened(block);
    }
    closeOpened(owner);
    return Tarn::eOk;
}

} // namespace KoFdImp

Tarn::ErrorStatus kodbGetContainer(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode,
                                   std::uint32_t mask)
{
    using namespace KoFdImp;
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eKeyNotFound;
    if (mask & kOwnerTable)
        status = getOwnerTable(object, container, mode);
    if ((mask & kOwnerTableContent) && !container)
        // A pointer to a table's content that a field carries is never followed: only the lookup counts.
        status = getOwnerTableContent(object, container, mode);
    if ((mask & kOwnerBlockReference) && status == Tarn::eKeyNotFound)
        status = getOwnerBlockReference(object, container, mode);
    constexpr std::uint32_t kBlocks =
        kOwnerBlock | kOwnerLayout | kOwnerNamedBlock | kOwnerAnonymousBlock | kOwnerXrefLayout;
    if ((mask & kBlocks) && status == Tarn::eKeyNotFound) {
        status = getOwnerBlock(object, container, mode);
        // TODO(tables/entity): without kOwnerAnonymousBlock, the anonymous block of a table (one direct reference,
        // a table) gives way to the block that holds the table.
        const auto* block = KoDbBlockTableRecord::cast(container);
        if (status == Tarn::eOk && (!block || !passes(*block, mask))) {
            closeOpened(container);
            status = Tarn::eKeyNotFound;
        }
    }
    if ((mask & kOwnerObject) && status == Tarn::eKeyNotFound && object->isKindOf(KoDbField::desc()))
        status = getOwnerObject(object, container, mode);
    if (status != Tarn::eOk)
        closeOpened(container);
    return status;
}
