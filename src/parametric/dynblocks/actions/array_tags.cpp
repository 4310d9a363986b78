// The extended-data tags of dynamic blocks and the array copies of an edited block.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/text/attributes/attribute.h>

#include "database/objects/xdata.h"
#include "parametric/dynblocks/actions/array_tags.h"
#include "parametric/dynblocks/references/representations/representation_tags.h"

#include <memory>

namespace {

// Marks objects with tags in their extended data and repeats the entities of an edited block over
// rows and columns. A tag is a chain of an application item followed by one value; it is built by
// tagChain and append, owned by a Chain while it is applied, and read back by hasEntityTag. The
// array copies are made cell by cell in draw order: copyInto supplies an open copy, which is then
// shifted, tagged and closed, so that it can later be told from the originals.
enum TagGroup : std::int16_t {
    kGroupApplication = 1001,
    kGroupText = 1000,
    kGroupInteger = 1070,
};

// Releases the whole chain, so an item linked on by append needs no freeing of its own.
struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};
using Chain = std::unique_ptr<resbuf, ChainDeleter>;

// Appends a new item of the code after the last; null when memory runs out.
resbuf* append(resbuf*& last, std::int16_t code)
{
    resbuf* item = koutNewRb(code);
    if (item)
        last->rbnext = item;
    // The end moves only when an item was made; after a failure the chain is unchanged and still
    // belongs to its owner. The caller must pass a last that is not null.
    last = item ? item : last;
    return item;
}

// The chain of a tag: its application and the value 1.
Chain tagChain(const char16_t* tag, resbuf*& last)
{
    // Only the application item is made here; the caller appends the value through last, which is
    // set on success alone. A half-made item is freed as chain goes out of scope.
    Chain chain(koutNewRb(kGroupApplication));
    if (!chain || koutNewString(tag, chain->resval.rstring) != Tarn::eOk)
        return nullptr;
    last = chain.get();
    return chain;
}

} // namespace

namespace kodb::dynblocks {

bool hasEntityTag(const KoDbObject* object, const char16_t* tag)
{
    if (!object)
        return false;
    // The first item names the application, so the value is the one after it. The tag counts only
    // when that item is an integer equal to 1; a missing value reads as untagged.
    Chain data(object->xData(tag));
    const resbuf* value = data ? data->rbnext : nullptr;
    return value && value->restype == kGroupInteger && value->resval.rint == 1;
}

Tarn::ErrorStatus inDrawOrder(KoDbObjectIdArray& ids, KoDbObjectId blockId)
{
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(block, blockId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbSortentsTable* sortents = nullptr;
    // A block whose draw order table cannot be had is no failure: the ids keep the order they came
    // in.
    const bool sorted = block->getSortentsTable(sortents, KoDb::kForRead) == Tarn::eOk;
    (void)block->close();
    if (!sorted)
        return Tarn::eOk;
    status = sortents->getRelativeDrawOrder(ids);
    (void)sortents->close();
    return status;
}

} // namespace kodb::dynblocks

Tarn::ErrorStatus kodbiSetEntityTag(KoDbEntity* entity, const char16_t* tag)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    resbuf* last = nullptr;
    Chain chain = tagChain(tag, last);
    resbuf* value = chain ? append(last, kGroupInteger) : nullptr;
    if (!value)
        return Tarn::eOutOfMemory;
    value->resval.rint = 1;
    return kodbApplyBagResult(entity, chain.get());
}

Tarn::ErrorStatus kodbiSetDynamicBlockTrueName(KoDbBlockTableRecord* block)
{
    if (!block)
        return Tarn::eNullObjectPointer;
    KoString name;
    Tarn::ErrorStatus status = block->getName(name);
    if (status != Tarn::eOk)
        return status;
    resbuf* last = nullptr;
    // For a block named Door the chain reads 1001 KoDbDynamicBlockTrueName, then 1000 Door.
    Chain chain = tagChain(u"KoDbDynamicBlockTrueName", last);
    resbuf* text = chain ? append(last, kGroupText) : nullptr;
    if (!text || koutNewString(name.kwszPtr(), text->resval.rstring) != Tarn::eOk)
        return Tarn::eOutOfMemory;
    // The set's own failure is the caller's to know.
    return kodbApplyBagResult(block, chain.get());
}

Tarn::ErrorStatus kodbiSetBlockRepETag(KoDbEntity* entity, std::int32_t tag)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    if (tag < 0)
        return Tarn::eInvalidKey;
    // The representation keeps one writer of its tags.
    return kodb::dynblocks::setEntityTag(*entity, tag);
}

namespace {

// A copy of the object: cloned alone into the block when it lives in a database, else copied and appended.
Tarn::ErrorStatus copyInto(KoDbEntity* source, KoDbObjectId blockId, KoDbEntity*& copy, bool& blockFailed)
{
    copy = nullptr;
    if (KoDbDatabase* database = source->database()) {
        // The id is taken before the close. The source is closed on either path, so the caller
        // must not use it after this call.
        const KoDbObjectId id = source->objectId();
        (void)source->close();
        KoDbIdMapping map;
        KoDbObjectIdArray one;
        one.append(id);
        Tarn::ErrorStatus status = database->deepCloneObjects(one, blockId, map, false);
        if (status != Tarn::eOk)
            return status;
        // The mapping pairs the id of the source with that of its clone; a pair that is not found
        // or has no value leaves nothing to open.
        KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
        if (!map.compute(pair) || pair.value().isNull())
            return Tarn::eKeyNotFound;
        return kodbOpenKoDbObject(copy, pair.value(), KoDb::kForWrite);
    }
    auto* made = KoDbEntity::cast(source->clone());
    (void)source->close();
    if (!made)
        return Tarn::eOutOfMemory;
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(block, blockId, KoDb::kForWrite);
    if (status != Tarn::eOk) {
        delete made;
        // Set in this one place: a block that cannot be opened would fail every further copy too,
        // so the caller stops at once instead of going on to the next entity.
        blockFailed = true;
        return status;
    }
    status = block->appendKoDbEntity(made);
    (void)block->close();
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbiMakeArrayActionCopies(const KoDbObjectIdArray& ids, KoDbObjectId ownerBlock, std::uint32_t rows,
                                             std::uint32_t columns, double columnSpacing,
                                             const KoGeVector3d& columnDirection, double rowSpacing,
                                             const KoGeVector3d& rowDirection)
{
    KoGeVector3d columnStep = columnDirection;
    KoGeVector3d rowStep = rowDirection;
    // Only the direction is taken from the argument, the length comes from the spacing. A zero
    // vector stays zero and adds nothing to the offset.
    if (!columnStep.isZeroLength())
        columnStep.normalize();
    if (!rowStep.isZeroLength())
        rowStep.normalize();
    KoDbObjectIdArray ordered = ids;
    Tarn::ErrorStatus status = kodb::dynblocks::inDrawOrder(ordered, ownerBlock);
    if (status != Tarn::eOk)
        return status;
    // The first failure is kept: a later copy that succeeds does not hide it.
    Tarn::ErrorStatus first = Tarn::eOk;
    // Cell (0, 0) holds the originals. With rows or columns at 0 nothing is copied and the result
    // is eOk.
    for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::uint32_t column = 0; column < columns; ++column) {
            if (row == 0 && column == 0)
                continue;
            // With column spacing 3 along x and row spacing 2 along y, row 1 and column 2 give (6,
            // 0, 0) + (0, 2, 0) = (6, 2, 0).
            const KoGeVector3d offset = columnStep * (column * columnSpacing) + rowStep * (row * rowSpacing);
            for (int i = 0; i < ordered.length(); ++i) {
                if (!ordered[i].isValid())
                    continue;
                KoDbEntity* source = nullptr;
                // Opened anew in each cell, because copyInto closes the source.
                status = kodbOpenKoDbObject(source, ordered[i], KoDb::kForRead);
                if (status != Tarn::eOk) {
                    first = first == Tarn::eOk ? status : first;
                    continue;
                }
                if (KoDbAttribute::cast(source)) {
                    (void)source->close();
                    continue;
                }
                KoDbEntity* copy = nullptr;
                bool blockFailed = false;
                status = copyInto(source, ownerBlock, copy, blockFailed);
                if (blockFailed)
                    return status;
                if (status != Tarn::eOk) {
                    first = first == Tarn::eOk ? status : first;
                    continue;
                }
                (void)copy->transformBy(KoGeMatrix3d::translation(offset));
                // eraseEditorCopies finds the copies by this tag; one without it would stay in the
                // block.
                status = kodbiSetEntityTag(copy, kodb::dynblocks::kArrayEditTag);
                if (status != Tarn::eOk && first == Tarn::eOk)
                    first = status;
                (void)copy->close();
            }
        }
    }
    return first;
}
