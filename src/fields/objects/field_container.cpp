/*
 * Finds what holds a field or another object: its owner, or the table, block reference or block it
 * lies in. Objects in a drawing are followed through owner ids, fields outside one through the ids
 * they keep as data. kodbGetContainer combines the single lookups under a mask, and
 * collectFieldContainerIds gathers ids instead of objects. A container found by opening it is
 * handed over open for the caller to close, while objects opened on the way are closed here; the
 * content held by a table is reached through the table and not opened.
 */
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

#include "database/core/held_table_content.h"
#include "fields/objects/table_formulas.h"

#include "fields/objects/owner_chain.h"

#include <algorithm>

namespace {

using kodb::fields::kMaxOwnerDepth;

// A field outside a drawing names its holder under these keys. The block reference key is read
// only when no owner can be opened.
constexpr const char16_t* kOwnerObjectId = u"_OwnerObjectId";
constexpr const char16_t* kOwnerBlockRefId = u"_OwnerBlockRefId";

/// The object id a field keeps under a data key; null when it keeps none.
KoDbObjectId idData(const KoDbObject* object, const char16_t* key)
{
    // The cast gives null for anything that is not a field, so such an object ends with a null id,
    // just like a field without the key.
    const auto* field = KoDbField::cast(object);
    KoValue value;
    KoDbObjectId id;
    if (field && field->getData(key, &value) == Tarn::eOk)
        (void)value.get(id);
    return id;
}

// Resetting the pointer makes a second call do nothing and lets callers see from it whether
// something is still open.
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
    // The depth limit ends a circle of names: two fields that name each other would otherwise
    // recurse without end.
    if (id.isNull() || depth > kMaxOwnerDepth)
        return Tarn::eKeyNotFound;
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(owner, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The first owner that is not a field is the answer, and it is passed on open.
    if (!owner->isKindOf(KoDbField::desc())) {
        container = owner;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus status = Tarn::eKeyNotFound;
    // A field that is in a drawing has real owners, so the search changes over to owner ids. One
    // outside names its own holder in turn, one level deeper.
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
    // A mask that names no kind of block accepts every block.
    if (!(mask & kTests))
        return true;
    const KoDbDatabase* database = block.database();
    const bool xrefDrawing = database && !database->xrefBlockId().isNull();
    // The tests are alternatives, so one hit is enough. A layout block answers to kOwnerLayout or
    // to kOwnerXrefLayout, depending on whether its drawing is an external reference, and it also
    // passes as a named block if it is not anonymous.
    return ((mask & kOwnerLayout) && block.isLayout() && !xrefDrawing) ||
           ((mask & kOwnerNamedBlock) && !block.isAnonymous()) ||
           ((mask & kOwnerAnonymousBlock) && block.isAnonymous()) ||
           ((mask & kOwnerXrefLayout) && block.isLayout() && xrefDrawing);
}

bool isTable(const KoDbObject* object)
{
    // What counts is that the object holds table content, whatever its class.
    return kodbHeldTableContent(object) != nullptr;
}

/// The table that an object of an anonymous block lies in: the block's one direct reference, when that is a table.
Tarn::ErrorStatus tableOfAnonymousBlock(const KoDbBlockTableRecord& block, KoDbObject*& table, KoDb::OpenMode mode)
{
    table = nullptr;
    KoArray<KoDbObjectId> references;
    // With two references there would be no telling which one is meant, so anything but exactly
    // one counts as not found.
    if (block.getBlockReferenceIds(references) != Tarn::eOk || references.length() != 1)
        return Tarn::eKeyNotFound;
    KoDbObject* reference = nullptr;
    if (kodbOpenKoDbObject(reference, references[0], mode) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    if (!isTable(reference)) {
        closeOpened(reference);
        return Tarn::eKeyNotFound;
    }
    table = reference;
    return Tarn::eOk;
}

/// An object that is a table, or the table that it names: eKeyNotFound for another object.
Tarn::ErrorStatus openTable(const KoDbObjectId& id, KoDbObject*& table, KoDb::OpenMode mode)
{
    table = nullptr;
    if (id.isNull())
        return Tarn::eKeyNotFound;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, mode) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    if (!isTable(object)) {
        closeOpened(object);
        return Tarn::eKeyNotFound;
    }
    table = object;
    return Tarn::eOk;
}

void appendOnce(KoArray<KoDbObjectId>& ids, KoDbObjectId id)
{
    if (id.isNull() || id.isErased())
        return;
    // Ids that were in the array before the call count as well, so one array can gather the
    // containers of several fields without repeats.
    for (std::int32_t i = 0; i < ids.length(); ++i)
        if (ids[i] == id)
            return;
    ids.append(id);
}

} // namespace

namespace KoFdImp {

// Climbs the owner ids past fields and dictionaries, as a field hangs below its object through
// them. For the owners field, dictionary, dictionary, text, the answer is the id of the text. The
// id stays null on failure, and the depth limit ends a circle of owners.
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
        // Read before the close, because the pointer must not be used after it.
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
    // Only a field can name its holder, so any other object outside a drawing has no way up.
    if (!object->isKindOf(KoDbField::desc()))
        return Tarn::eKeyNotFound;
    return namedOwner(object, container, 0);
}

// In a drawing the block decides the way: an object in an anonymous block belongs to the table
// that refers to this block, while a field in any other block must have the table itself as its
// owner. Outside a drawing the fields' own data is followed.
Tarn::ErrorStatus getOwnerTable(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode)
{
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    const bool field = object->isKindOf(KoDbField::desc());
    if (object->database()) {
        KoDbObject* found = nullptr;
        if (getOwnerBlock(object, found, KoDb::kForRead) == Tarn::eOk && found) {
            const auto* block = KoDbBlockTableRecord::cast(found);
            Tarn::ErrorStatus status = Tarn::eKeyNotFound;
            // Layouts are left out, since what lies in a layout is not drawn by a table.
            if (block && block->isAnonymous() && !block->isLayout()) {
                status = tableOfAnonymousBlock(*block, container, mode);
            } else if (field) {
                KoDbObjectId owner;
                if (getFieldOwnerId(object, owner) == Tarn::eOk)
                    status = openTable(owner, container, mode);
            }
            closeOpened(found);
            return status;
        }
        // Without a block to start from, the holder that the field names is the last thing to try.
        return field ? openTable(idData(object, kOwnerObjectId), container, mode) : Tarn::eKeyNotFound;
    }
    if (!field)
        return Tarn::eKeyNotFound;
    // Outside a drawing: up the holding objects that the fields name, to the first table.
    const KoDbObject* at = object;
    // The object that the walk stands on. It must stay open until the id of its own holder has
    // been read and that holder opened, so at is not left pointing to a closed object. The
    // caller's object is not put here and therefore not closed.
    KoDbObject* held = nullptr;
    for (int depth = 0; depth <= kMaxOwnerDepth; ++depth) {
        const KoDbObjectId id = idData(at, kOwnerObjectId);
        // This also ends the climb at an owner that is neither a table nor a field, since it has
        // no such data.
        if (id.isNull()) {
            closeOpened(held);
            return Tarn::eKeyNotFound;
        }
        KoDbObject* owner = nullptr;
        if (kodbOpenKoDbObject(owner, id, mode) != Tarn::eOk || !owner) {
            closeOpened(held);
            return Tarn::eNullObjectPointer;
        }
        closeOpened(held);
        if (isTable(owner)) {
            container = owner;
            return Tarn::eOk;
        }
        held = owner;
        at = owner;
    }
    closeOpened(held);
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus getOwnerTableContent(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode)
{
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    KoDbObject* table = nullptr;
    // A table around the object is asked first. Only when there is none does the owner itself have
    // to be table data.
    if (getOwnerTable(object, table, KoDb::kForRead) == Tarn::eOk && table) {
        // The table's content: its linked and formatted table data, held by the table outside the drawing.
        container = kodbHeldTableContent(table);
        closeOpened(table);
        return container ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus status = getOwnerObject(object, owner, mode);
    if (status != Tarn::eOk)
        return status;
    // Here the owner is the container, so it stays open for the caller.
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
    // The owner comes first; the block reference id kept in the field counts only when no owner
    // can be opened.
    if (getOwnerObject(object, found, mode) != Tarn::eOk) {
        const KoDbObjectId id = idData(object, kOwnerBlockRefId);
        if (id.isNull())
            return Tarn::eKeyNotFound;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(found, id, mode);
        if (opened != Tarn::eOk)
            return opened;
    }
    // An attribute is owned by its block reference, so a field in an attribute needs one step
    // more. The id is read before the attribute is closed.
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
    // Outside a drawing the climb starts above the holder: for a field that names a text, at the
    // owner of that text.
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
        // The class is read from the id, so the block is opened just once and in the caller's
        // mode, while the owners on the way are opened only for read.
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

// Adds the owner, then the table around it, then the block, in that order.
Tarn::ErrorStatus collectFieldContainerIds(const KoDbField* field, KoArray<KoDbObjectId>& ids)
{
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus status = getOwnerObject(field, owner, KoDb::kForRead);
    // A field that nothing holds adds no id and still counts as success.
    if (status == Tarn::eKeyNotFound || !owner)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    appendOnce(ids, owner->objectId());
    KoDbObject* table = nullptr;
    if (getOwnerTable(owner, table, KoDb::kForRead) == Tarn::eOk && table) {
        appendOnce(ids, table->objectId());
        closeOpened(owner);
        // The table takes the owner's place, so the search for the block starts at the table and
        // not inside the anonymous block that belongs to it.
        owner = table;
    }
    KoDbObject* block = nullptr;
    // The two kinds together let every block pass. Naming the anonymous kind also keeps such a
    // block from giving way to the one that holds its table.
    if (kodbGetContainer(owner, block, KoDb::kForRead, kOwnerNamedBlock | kOwnerAnonymousBlock) == Tarn::eOk) {
        appendOnce(ids, block->objectId());
        closeOpened(block);
    }
    closeOpened(owner);
    return Tarn::eOk;
}

} // namespace KoFdImp

// Tries the kinds that the mask names in a fixed order: table, table content, block reference,
// block, owner. From the block reference on, a step runs only while the status is eKeyNotFound, so
// another error, such as a failed open, ends the search and is returned. On failure the container
// is null.
Tarn::ErrorStatus kodbGetContainer(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode,
                                   std::uint32_t mask)
{
    using namespace KoFdImp;
    container = nullptr;
    if (!object)
        return Tarn::eInvalidInput;
    // A step that the mask leaves out counts as not found, which lets the next one run.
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
        // Without kOwnerAnonymousBlock, the anonymous block of a table gives way to the block that holds the table.
        if (const auto* anonymous = KoDbBlockTableRecord::cast(container);
            status == Tarn::eOk && anonymous && anonymous->isAnonymous() && !(mask & kOwnerAnonymousBlock)) {
            KoDbObject* table = nullptr;
            if (tableOfAnonymousBlock(*anonymous, table, KoDb::kForRead) == Tarn::eOk && table) {
                // Closed before the next lookup resets the pointer, or the open of the anonymous
                // block could no longer be ended. The table stays open until that lookup has read
                // its owners.
                closeOpened(container);
                status = getOwnerBlock(table, container, mode);
                closeOpened(table);
            }
        }
        const auto* block = KoDbBlockTableRecord::cast(container);
        // Tests the block finally settled on, which may be the one around the table. A block of
        // the wrong kind counts as not found, so kOwnerObject may still apply.
        if (status == Tarn::eOk && (!block || !passes(*block, mask))) {
            closeOpened(container);
            status = Tarn::eKeyNotFound;
        }
    }
    // The plain owner is the last resort, and for fields only.
    if ((mask & kOwnerObject) && status == Tarn::eKeyNotFound && object->isKindOf(KoDbField::desc()))
        status = getOwnerObject(object, container, mode);
    if (status != Tarn::eOk)
        closeOpened(container);
    return status;
}
