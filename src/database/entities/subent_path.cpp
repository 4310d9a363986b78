/*
 * Names a part of an entity by a list of object ids and a sub-entity id. The constructors for a
 * single entity make a list of one id, and copies and comparisons go through the list in order.
 */
#include <kodb/database/entities/subent_path.h>

#include <utility>

KoDbFullSubentPath::KoDbFullSubentPath() = default;

KoDbFullSubentPath::KoDbFullSubentPath(KoArray<KoDbObjectId> objectIds, const KoDbSubentId& subentId)
    : mObjectIds(std::move(objectIds)), mSubentId(subentId)
{}

KoDbFullSubentPath::KoDbFullSubentPath(KoDbObjectId entity, const KoDbSubentId& subentId) : mSubentId(subentId)
{
    mObjectIds.append(entity);
}

KoDbFullSubentPath::KoDbFullSubentPath(KoDbObjectId entity, KoDb::SubentType type, std::int64_t index)
    : KoDbFullSubentPath(entity, KoDbSubentId(type, index))
{}

// The length given to the array only makes room; the ids themselves come from the appends.
KoDbFullSubentPath::KoDbFullSubentPath(const KoDbFullSubentPath& other)
    : mObjectIds(other.mObjectIds.logicalLength(), 8), mSubentId(other.mSubentId)
{
    for (int i = 0; i < other.mObjectIds.logicalLength(); ++i)
        mObjectIds.append(other.mObjectIds[i]);
}

KoDbFullSubentPath& KoDbFullSubentPath::operator=(const KoDbFullSubentPath& other)
{
    // Without this test, assigning a path to itself would empty the list before it is read.
    if (this == &other)
        return *this;
    mObjectIds.setLogicalLength(0);
    for (int i = 0; i < other.mObjectIds.logicalLength(); ++i)
        mObjectIds.append(other.mObjectIds[i]);
    mSubentId = other.mSubentId;
    return *this;
}

KoDbFullSubentPath::~KoDbFullSubentPath() = default;

bool KoDbFullSubentPath::operator==(const KoDbFullSubentPath& other) const
{
    if (mSubentId != other.mSubentId || mObjectIds.logicalLength() != other.mObjectIds.logicalLength())
        return false;
    // Order counts: the ids A, B and B, A make different paths.
    for (int i = 0; i < mObjectIds.logicalLength(); ++i)
        if (mObjectIds[i] != other.mObjectIds[i])
            return false;
    return true;
}
