#pragma once

// The state of a group, shared by the files of its topics.

#include <kodb/database/objects/open.h>
#include <kodb/objects/groups/group.h>

#include "database/objects/object_imp.h"
#include "objects/dictionaries/partial_undo.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kodb::groups {

inline constexpr std::uint32_t kRemoved = 1;
inline constexpr std::uint32_t kErased = 2;
inline constexpr std::uint32_t kAnonymous = 1;
inline constexpr std::uint32_t kNotAccessible = 2;
inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);
/// From this size on both sides, membership tests use an ordered set instead of a search per id.
inline constexpr std::size_t kSetThreshold = 501;

// The steps that the undo file of a group records.
#include "objects/groups/group_undo_steps.h"

} // namespace kodb::groups

class KoDbImpGroupIterator;

class KoDbImpGroup : public KoDbImpObject
{
public:
    explicit KoDbImpGroup(KoDbGroup* owner) : KoDbImpObject(owner) {}
    ~KoDbImpGroup() override;

    KoDbGroup* group() const { return static_cast<KoDbGroup*>(publicObject()); }
    bool visible(std::size_t raw) const { return states[raw] == 0; }
    std::size_t findVisible(KoDbObjectId id) const
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (visible(i) && ids[i] == id)
                return i;
        return kodb::groups::kNone;
    }
    std::size_t visibleCount() const { return static_cast<std::size_t>(std::count(states.begin(), states.end(), 0u)); }
    /// The raw position of the visible member of the index; the raw count when the index is the visible count;
    /// kodb::groups::kNone past that.
    std::size_t rawOfVisible(std::size_t index) const
    {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (visible(i) && seen++ == index)
                return i;
        return seen == index ? ids.size() : kodb::groups::kNone;
    }
    /// The raw position just after the index-th visible member; kodb::groups::kNone when there are fewer.
    std::size_t insertionPoint(std::size_t index) const
    {
        if (index == 0)
            return 0;
        std::size_t seen = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (visible(i) && ++seen == index)
                return i + 1;
        return kodb::groups::kNone;
    }

    /// Starts one partial-undo record in an item of its own: a playback applies one record per item, and an
    /// item without a record would not play at all. The operations themselves only check write access.
    KoDbZsfFiler* undo(kodb::groups::UndoStep step) const
    {
        group()->assertWriteEnabled(0);
        return kodb::startPartialUndo(*this, KoDbGroup::desc(), step);
    }

    /// Puts the group among the entity's reactors, or takes it off; the open's status.
    Tarn::ErrorStatus link(KoDbObjectId id, bool attach, bool requireEntity) const;
    Tarn::ErrorStatus insertOne(std::size_t position, KoDbObjectId id);
    Tarn::ErrorStatus insertList(std::size_t position, const std::vector<KoDbObjectId>& list);
    void deleteEntries(std::size_t position, std::size_t count);
    void setRemoved(std::size_t position, bool removed);
    void writeIds(KoDbZsfFiler* filer, const std::vector<KoDbObjectId>& list) const;
    /// Puts the group among the reactors of the listed members without opening them: no notification, undo or
    /// write check. A member gone for good leaves the group; one that cannot be reached now is passed over. A
    /// member whose list has no room for the group throws std::bad_alloc before any member or the group changes.
    void attachDirectly(const std::vector<KoDbObjectId>& list);

    std::vector<KoDbImpGroupIterator*> iterators;
    std::u16string description;
    bool selectable = true;
    std::uint32_t flags = 0;
    std::vector<std::uint32_t> states;
    std::vector<KoDbObjectId> ids;
    std::u16string cachedName;
};

class KoDbImpGroupIterator : public KoDbGroupIterator
{
public:
    explicit KoDbImpGroupIterator(KoDbImpGroup* group) : mGroup(group)
    {
        group->iterators.push_back(this);
        mPosition = -1;
        seek(0);
    }
    ~KoDbImpGroupIterator() override
    {
        if (mGroup)
            std::erase(mGroup->iterators, this);
    }

    Tarn::ErrorStatus getObject(KoDbObject*& object, KoDb::OpenMode mode) override
    {
        object = nullptr;
        if (!mGroup)
            return Tarn::eNullObjectPointer;
        if (mPosition < 0 || static_cast<std::size_t>(mPosition) >= mGroup->ids.size())
            return Tarn::eInvalidIndex;
        return kodbForceOpenObjectOnLockedLayer(object, mGroup->ids[static_cast<std::size_t>(mPosition)], mode, false);
    }
    KoDbObjectId objectId() const override
    {
        if (!mGroup || mPosition < 0 || static_cast<std::size_t>(mPosition) >= mGroup->ids.size())
            return KoDbObjectId();
        return mGroup->ids[static_cast<std::size_t>(mPosition)];
    }
    bool done() override
    {
        if (!mGroup || mPosition < 0)
            return true;
        for (std::size_t i = static_cast<std::size_t>(mPosition); i < mGroup->ids.size(); ++i)
            if (mGroup->visible(i))
                return false;
        return true;
    }
    bool next() override
    {
        if (!mGroup)
            return false;
        return seek(mPosition < 0 ? mGroup->ids.size() : static_cast<std::size_t>(mPosition) + 1);
    }
    void detach() { mGroup = nullptr; }

private:
    bool seek(std::size_t from)
    {
        for (std::size_t i = from; i < mGroup->ids.size(); ++i) {
            if (mGroup->visible(i)) {
                mPosition = static_cast<std::int32_t>(i);
                return true;
            }
        }
        mPosition = mGroup->ids.empty() && from == 0 ? -1 : static_cast<std::int32_t>(mGroup->ids.size());
        return false;
    }

    KoDbImpGroup* mGroup;
    std::int32_t mPosition;
};

namespace kodb::groups {

inline KoDbImpGroup* impOf(const KoDbGroup* group)
{
    return static_cast<KoDbImpGroup*>(group->imp());
}

} // namespace kodb::groups
