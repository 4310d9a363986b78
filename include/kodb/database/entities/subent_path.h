#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoRxClass;

namespace KoDb {

/// The kinds of sub-entity that a KoDbSubentId names.
enum SubentType : std::int32_t {
    kSubentNone = 0,
    kSubentFace = 1,
    kSubentEdge = 2,
    kSubentVertex = 3,
    /// The piece of a multiline that its last pick left in its cache.
    kSubentMlineCache = 4,
    /// A part that the entity's class numbers in its own way (the content of a multileader, for example).
    kSubentOfClass = 5,
};

/// What a drag tells the entity that is dragged.
enum DragStat : std::int32_t {
    kDragBegins = 0,
    kDragEnds = 1,
};

/// What an entity is drawn for when it is drawn for saving: a flat drawing, its lightweight form, or the recorded
/// graphics of a proxy.
enum SaveType : std::int32_t {
    kSaveFlat = 0,
    kSaveLightweight = 1,
    kSaveForProxy = 2,
};

} // namespace KoDb

/// Names a sub-entity within one entity: its kind and an index that the entity's class gives meaning to, and a
/// class for kinds whose numbering belongs to a class (null otherwise). Ids are equal when all three are.
class KODB_API KoDbSubentId
{
public:
    KoDbSubentId() = default;
    KoDbSubentId(KoDb::SubentType type, std::int64_t index) : mType(type), mIndex(index) {}
    KoDbSubentId(KoDb::SubentType type, std::int64_t index, const KoRxClass* subentClass)
        : mType(type), mIndex(index), mClass(subentClass)
    {}

    KoDb::SubentType type() const { return mType; }
    void setType(KoDb::SubentType type) { mType = type; }
    std::int64_t index() const { return mIndex; }
    void setIndex(std::int64_t index) { mIndex = index; }
    const KoRxClass* subentClass() const { return mClass; }
    void setSubentClass(const KoRxClass* subentClass) { mClass = subentClass; }

    bool operator==(const KoDbSubentId& other) const
    {
        return mType == other.mType && mIndex == other.mIndex && mClass == other.mClass;
    }
    bool operator!=(const KoDbSubentId& other) const { return !(*this == other); }

private:
    KoDb::SubentType mType = KoDb::kSubentNone;
    std::int64_t mIndex = 0;
    const KoRxClass* mClass = nullptr;
};

/// The address of a sub-entity: the ids of the objects that lead to it, from the outermost (an entity of a space,
/// then the block references nested in it) to the entity that holds the sub-entity, and the sub-entity within that
/// last one. A path with a null sub-entity id names the last entity as a whole.
class KODB_API KoDbFullSubentPath
{
public:
    KoDbFullSubentPath();
    /// Takes the ids with their lengths and grow length.
    KoDbFullSubentPath(KoArray<KoDbObjectId> objectIds, const KoDbSubentId& subentId);
    KoDbFullSubentPath(KoDbObjectId entity, const KoDbSubentId& subentId);
    KoDbFullSubentPath(KoDbObjectId entity, KoDb::SubentType type, std::int64_t index);
    /// The copy keeps exactly the source's ids, with the default grow length.
    KoDbFullSubentPath(const KoDbFullSubentPath& other);
    KoDbFullSubentPath& operator=(const KoDbFullSubentPath& other);
    ~KoDbFullSubentPath();

    /// Same sub-entity id, and the same ids in the same order.
    bool operator==(const KoDbFullSubentPath& other) const;
    bool operator!=(const KoDbFullSubentPath& other) const { return !(*this == other); }

    KoArray<KoDbObjectId>& objectIds() { return mObjectIds; }
    const KoArray<KoDbObjectId>& objectIds() const { return mObjectIds; }
    KoDbSubentId& subentId() { return mSubentId; }
    const KoDbSubentId& subentId() const { return mSubentId; }

private:
    KoArray<KoDbObjectId> mObjectIds;
    KoDbSubentId mSubentId;
};
