// Tags of definition entities: a representation finds the copies of a definition entity by them.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/text/attributes/attribute.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"
#include "parametric/dynblocks/actions/array_tags.h"
#include "parametric/dynblocks/references/definition_walk.h"
#include "parametric/dynblocks/references/representations/representation_tags.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace kodb::dynblocks {
namespace {

constexpr const char16_t* kEntityTag = u"KoDbBlockRepETag";

// The items of the tag after the application name: 1070 1, then 1071 the tag, then for an entity its handle.
struct TagRecord
{
    bool present = false;
    bool wellFormed = false;
    std::int32_t value = -1;
    bool hasHandle = false;
    bool nullHandle = true;
    KoDbHandle handle;
};

// The tag is read where the extended data keep it, without a chain of its own: tags are read for every entity of
// a definition and of its copy at each update of a reference.
TagRecord readTag(const XDataChain* block)
{
    TagRecord record;
    if (!block)
        return record;
    record.present = true;
    // The value of the item at offset, if it has the code and the size that the code gives.
    const auto item = [block](std::int32_t& offset, std::int32_t code) -> const std::uint8_t* {
        if (offset >= block->length || ztx::kXDataString + block->data[offset] != code)
            return nullptr;
        const std::int32_t size = packedValueSize(block->data, block->length, offset, false);
        if (size < 0)
            return nullptr;
        const std::uint8_t* value = block->data + offset + 1;
        offset += 1 + size;
        return value;
    };
    std::int32_t offset = 0;
    const std::uint8_t* marker = item(offset, ztx::kXDataInteger16);
    std::int16_t one = 0;
    if (marker)
        std::memcpy(&one, marker, sizeof one);
    if (!marker || one != 1)
        return record;
    const std::uint8_t* tag = item(offset, ztx::kXDataInteger32);
    std::int32_t value = -1;
    if (tag)
        std::memcpy(&value, tag, sizeof value);
    if (!tag || value < 0)
        return record;
    record.value = value;
    record.wellFormed = true;
    if (const std::uint8_t* handle = item(offset, ztx::kXDataHandle)) {
        record.hasHandle = true;
        record.handle = KoDbHandle(kodb::packedHandleValue(handle));
        record.nullHandle = record.handle.isNull();
    }
    return record;
}

TagRecord readTag(const KoDbObject& object)
{
    // The application is known by its record while the definition's walk is watched: a tagging of a block reads
    // the tag of each of its entities.
    const KoDbObjectId application = tagApplication(kodb::xDataNamingDatabase(object), TagApplication::kEntity);
    return readTag(kodb::xDataBlockOf(object, application));
}

// What the tag names after its value: an entity its own handle, an attribute definition, which stands for the
// attributes made from it, the null handle; a block, whose tag keeps the next free value, nothing.
enum class TagHandle { kNone, kOwn, kNull };

TagHandle tagHandleOf(const KoDbObject& entity)
{
    return KoDbAttributeDefinition::cast(&entity) ? TagHandle::kNull : TagHandle::kOwn;
}

// The tag's chain: 1001 the application, 1070 1, 1071 the value, then the handle. Null when memory runs out.
resbuf* tagChain(const KoDbObject& object, std::int32_t value, TagHandle named)
{
    char16_t handle[KoDbHandle::kTextCapacity] = {};
    (named == TagHandle::kOwn ? object.objectId().handle() : KoDbHandle()).getIntoAsciiBuffer(handle);
    return named != TagHandle::kNone ? koutBuildList(ztx::kXDataAppName, kEntityTag, ztx::kXDataInteger16, 1,
                                                     ztx::kXDataInteger32, value, ztx::kXDataHandle, handle, RTNONE)
                                     : koutBuildList(ztx::kXDataAppName, kEntityTag, ztx::kXDataInteger16, 1,
                                                     ztx::kXDataInteger32, value, RTNONE);
}

// Writes the tag on an object of a drawing whose table holds the tag's application already.
Tarn::ErrorStatus writeTag(KoDbObject& object, std::int32_t value, TagHandle named)
{
    // Held from here on, so that a failed allocation while it is set loses nothing.
    const resbufPointer chain(tagChain(object, value, named));
    return chain.get() ? object.setXData(chain.get()) : Tarn::eOutOfMemory;
}

} // namespace

Tarn::ErrorStatus setEntityTag(KoDbObject& entity, std::int32_t tag)
{
    const resbufPointer chain(tagChain(entity, tag, tagHandleOf(entity)));
    return chain.get() ? kodbApplyBagResult(&entity, chain.get()) : Tarn::eOutOfMemory;
}

std::int32_t entityTag(const KoDbObject& entity)
{
    const TagRecord record = readTag(entity);
    return record.wellFormed ? record.value : -1;
}

std::int32_t TagReader::tagOf(const KoDbObject& entity)
{
    KoDbDatabase* naming = kodb::xDataNamingDatabase(entity);
    if (!mLooked || naming != mNaming) {
        mNaming = naming;
        mLooked = true;
        if (kodb::findRegisteredApplication(naming, kEntityTag, mApplication) != Tarn::eOk)
            mApplication.setNull();
    }
    const TagRecord record = readTag(kodb::xDataBlockOf(entity, mApplication));
    return record.wellFormed ? record.value : -1;
}

Tarn::ErrorStatus tagBlockEntities(KoDbObjectId blockId)
{
    if (blockId.isNull())
        return Tarn::eNullObjectId;
    // The block and each entity are closed on every way out, also when memory runs out midway: a definition left
    // open for write would refuse every later use of the block.
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    Tarn::ErrorStatus status = block.status();
    if (status != Tarn::eOk)
        return status;
    const TagRecord blockTag = readTag(*block);
    if (blockTag.present && !blockTag.wellFormed)
        return Tarn::eInvalidKey;
    if (!kodb::registerApplication(block->database(), kEntityTag))
        return Tarn::eRegappIdNotFound;
    std::int32_t next = blockTag.present ? std::max(blockTag.value, 0) : 0;
    std::set<std::int32_t> seen;
    KoDbBlockTableRecordIterator* raw = nullptr;
    status = block->newIterator(raw);
    const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; status == Tarn::eOk && walk && !walk->done(); walk->step()) {
        // Entities on a locked layer are tagged too: their copies must be found like any other.
        KoDbObjectId id;
        KoDbObject* object = nullptr;
        if (walk->getEntityId(id) != Tarn::eOk ||
            kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc()) != Tarn::eOk)
            continue;
        auto* opened = static_cast<KoDbEntity*>(object);
        KoDbObjectPointer<KoDbEntity> entity;
        (void)entity.acquire(opened);
        const TagRecord own = readTag(*entity);
        const bool definition = KoDbAttributeDefinition::cast(entity) != nullptr;
        const bool keeps =
            blockTag.present && own.wellFormed && !(own.nullHandle && !definition) && seen.count(own.value) == 0;
        const std::int32_t tag = keeps ? own.value : next++;
        seen.insert(tag);
        if (!keeps)
            (void)writeTag(*entity, tag, tagHandleOf(*entity));
    }
    const Tarn::ErrorStatus written = writeTag(*block, next, TagHandle::kNone);
    return status != Tarn::eOk ? status : written;
}

} // namespace kodb::dynblocks

Tarn::ErrorStatus kodbiGetBlockRepETag(const KoDbEntity* entity, std::int32_t& tag, KoDbObjectId& id)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    const kodb::dynblocks::TagRecord record = kodb::dynblocks::readTag(*entity);
    if (!record.wellFormed)
        return Tarn::eInvalidKey;
    tag = record.value;
    id = KoDbObjectId::kNull;
    if (KoDbDatabase* database = entity->database(); database && !record.nullHandle)
        (void)database->getKoDbObjectId(id, false, record.handle);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbBlockRepresentationTagBlockEntities(KoDbObjectId blockId)
{
    return kodb::dynblocks::tagBlockEntities(blockId);
}
