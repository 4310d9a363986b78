#include <kodb/objects/groups/group.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group_records.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "objects/dictionaries/partial_undo.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbGroupIterator, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbGroup, KoDbObject, .drawingVersion = 19, .maintenanceVersion = 0, .proxyFlags = 0,
                         .ztxName = u"GROUP", .appName = u"Plexibase Classes")

namespace {

constexpr std::uint32_t kRemoved = 1;
constexpr std::uint32_t kErased = 2;
constexpr std::uint32_t kAnonymous = 1;
constexpr std::uint32_t kNotAccessible = 2;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
/// From this size on both sides, membership tests use an ordered set instead of a search per id.
constexpr std::size_t kSetThreshold = 501;

enum UndoStep : std::int16_t {
    kUndoDescription = 2,
    kUndoSelectable = 3,
    kUndoReverse = 4,
    kUndoTransfer = 5,
    kUndoSetRemoved = 6,
    kUndoClearRemoved = 7,
    kUndoSetRemovedList = 8,
    kUndoClearRemovedList = 9,
    kUndoSetRemovedFrom = 10,
    kUndoClearRemovedFrom = 11,
    kUndoAnonymous = 12,
    kUndoNotAccessible = 13,
    kUndoEntries = 14,
    kUndoDeleteEntry = 15,
    kUndoInsertEntry = 16,
    kUndoDeleteEntries = 17,
    kUndoInsertEntries = 18,
    kUndoReplace = 19,
};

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
        return kNone;
    }
    std::size_t visibleCount() const { return static_cast<std::size_t>(std::count(states.begin(), states.end(), 0u)); }
    /// The raw position of the visible member of the index; the raw count when the index is the visible count;
    /// kNone past that.
    std::size_t rawOfVisible(std::size_t index) const
    {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (visible(i) && seen++ == index)
                return i;
        return seen == index ? ids.size() : kNone;
    }
    /// The raw position just after the index-th visible member; kNone when there are fewer.
    std::size_t insertionPoint(std::size_t index) const
    {
        if (index == 0)
            return 0;
        std::size_t seen = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (visible(i) && ++seen == index)
                return i + 1;
        return kNone;
    }

    /// Starts one partial-undo record in an item of its own: a playback applies one record per item, and an
    /// item without a record would not play at all. The operations themselves only check write access.
    KoDbZsfFiler* undo(UndoStep step) const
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
    /// write check. A member gone for good leaves the group; one that cannot be reached now is passed over.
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

KoDbImpGroup::~KoDbImpGroup()
{
    for (KoDbImpGroupIterator* iterator : iterators)
        iterator->detach();
}

KoDbImpGroup* impOf(const KoDbGroup* group)
{
    return static_cast<KoDbImpGroup*>(group->imp());
}

Tarn::ErrorStatus KoDbImpGroup::link(KoDbObjectId id, bool attach, bool requireEntity) const
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite, true);
    if (status != Tarn::eOk)
        return status;
    if (!object->isKindOf(KoDbEntity::desc())) {
        (void)object->close();
        return requireEntity ? Tarn::eNotAnEntity : Tarn::eOk;
    }
    if (attach)
        object->addPersistentReactor(objectId());
    else if (object->hasPersistentReactor(objectId()))
        (void)object->removePersistentReactor(objectId());
    return object->close();
}

void KoDbImpGroup::attachDirectly(const std::vector<KoDbObjectId>& list)
{
    const KoDbObjectId groupId = objectId();
    void* entry = KoDbReactorList::persistentEntry(groupId);
    for (const KoDbObjectId id : list) {
        KoDbStub* stub = id.isNull() ? nullptr : id.stub()->forwarded();
        KoDbObject* member = nullptr;
        const Tarn::ErrorStatus got = stub ? stub->getObject(member) : Tarn::eNullObjectId;
        if (got == Tarn::ePermanentlyErased) {
            const std::size_t position = findVisible(id);
            if (position != kNone)
                setRemoved(position, true);
            continue;
        }
        if (got != Tarn::eOk || !member)
            continue;
        KoDbImpObject* target = member->imp();
        KoDbReactorList* reactors = target->reactorList();
        if (reactors && reactors->contains(entry))
            continue;
        if (!reactors) {
            reactors = new KoDbReactorList;
            target->setItem(KoDbImpObject::kItemTransientReactors, reinterpret_cast<std::uint64_t>(reactors));
        }
        reactors->add(entry);
        // The member is not the file's copy any more: it must be written again.
        stub->setFlag(KoDbStub::kHasTransientReactors, true);
        stub->setFlag(KoDbStub::kFileCopyCurrent, false);
        stub->setFlag(KoDbStub::kModified, true);
        stub->setFlag(KoDbStub::kTouched, true);
    }
}

Tarn::ErrorStatus KoDbImpGroup::insertOne(std::size_t position, KoDbObjectId id)
{
    const Tarn::ErrorStatus status = link(id, true, true);
    if (status != Tarn::eOk)
        return status;
    if (KoDbZsfFiler* filer = undo(kUndoDeleteEntry)) {
        (void)filer->writeHardPointerId(KoDbHardPointerId(id));
        (void)filer->writeUInt32(static_cast<std::uint32_t>(position));
    }
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(position), id);
    states.insert(states.begin() + static_cast<std::ptrdiff_t>(position), id.isErased() ? kErased : 0u);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpGroup::insertList(std::size_t position, const std::vector<KoDbObjectId>& list)
{
    std::vector<KoDbObjectId> attached;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::size_t i = 0; i < list.size() && status == Tarn::eOk; ++i) {
        status = link(list[i], true, true);
        if (status == Tarn::eWasOpenForWrite && std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                                                          list[i]) != list.begin() + static_cast<std::ptrdiff_t>(i))
            status = Tarn::eOk;
        else if (status == Tarn::eOk)
            attached.push_back(list[i]);
    }
    if (status != Tarn::eOk) {
        for (const KoDbObjectId id : attached)
            (void)link(id, false, false);
        return status;
    }
    if (KoDbZsfFiler* filer = undo(kUndoDeleteEntries)) {
        writeIds(filer, list);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(position));
    }
    std::vector<std::uint32_t> newStates;
    for (const KoDbObjectId id : list)
        newStates.push_back(id.isErased() ? kErased : 0u);
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(position), list.begin(), list.end());
    states.insert(states.begin() + static_cast<std::ptrdiff_t>(position), newStates.begin(), newStates.end());
    return Tarn::eOk;
}

void KoDbImpGroup::deleteEntries(std::size_t position, std::size_t count)
{
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(position),
              ids.begin() + static_cast<std::ptrdiff_t>(position + count));
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(position),
                 states.begin() + static_cast<std::ptrdiff_t>(position + count));
}

void KoDbImpGroup::setRemoved(std::size_t position, bool removed)
{
    if (KoDbZsfFiler* filer = undo(removed ? kUndoClearRemoved : kUndoSetRemoved)) {
        (void)filer->writeHardPointerId(KoDbHardPointerId(ids[position]));
        (void)filer->writeUInt32(static_cast<std::uint32_t>(position));
    }
    if (removed)
        states[position] |= kRemoved;
    else
        states[position] &= ~kRemoved;
}

void KoDbImpGroup::writeIds(KoDbZsfFiler* filer, const std::vector<KoDbObjectId>& list) const
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(list.size()));
    for (const KoDbObjectId id : list)
        (void)filer->writeHardPointerId(KoDbHardPointerId(id));
}

std::vector<KoDbObjectId> toVector(const KoArray<KoDbObjectId>& ids)
{
    std::vector<KoDbObjectId> list;
    list.reserve(static_cast<std::size_t>(ids.length()));
    for (int i = 0; i < ids.length(); ++i)
        list.push_back(ids[i]);
    return list;
}

/// Whether any listed id is a visible member, by a search per id or, for large sides, through a set.
bool anyVisible(const KoDbImpGroup& group, const std::vector<KoDbObjectId>& list)
{
    if (group.ids.empty())
        return false;
    if (group.ids.size() < kSetThreshold || list.size() < kSetThreshold)
        return std::any_of(list.begin(), list.end(), [&](KoDbObjectId id) { return group.findVisible(id) != kNone; });
    std::set<std::uint64_t> members;
    for (std::size_t i = 0; i < group.ids.size(); ++i)
        if (group.visible(i))
            members.insert(group.ids[i].asValue());
    return std::any_of(list.begin(), list.end(), [&](KoDbObjectId id) { return members.contains(id.asValue()); });
}

} // namespace

KoDbGroupIterator::~KoDbGroupIterator() = default;

KoDbGroup::KoDbGroup() : KoDbObject(new KoDbImpGroup(this)) {}

KoDbGroup::KoDbGroup(const char16_t* description, bool selectable) : KoDbGroup()
{
    impOf(this)->description = description ? description : u"";
    impOf(this)->selectable = selectable;
}

KoDbGroup::~KoDbGroup() = default;

KoDbGroupIterator* KoDbGroup::newIterator()
{
    return new KoDbImpGroupIterator(impOf(this));
}

const char16_t* KoDbGroup::description() const
{
    return impOf(this)->description.c_str();
}

Tarn::ErrorStatus KoDbGroup::setDescription(const char16_t* description)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    if (KoDbZsfFiler* filer = imp->undo(kUndoDescription))
        (void)filer->writeString(imp->description.c_str());
    imp->description = description ? description : u"";
    return Tarn::eOk;
}

bool KoDbGroup::isSelectable() const
{
    return impOf(this)->selectable;
}

Tarn::ErrorStatus KoDbGroup::setSelectable(bool selectable)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    if (KoDbZsfFiler* filer = imp->undo(kUndoSelectable))
        (void)filer->writeInt16(imp->selectable ? 1 : 0);
    imp->selectable = selectable;
    return Tarn::eOk;
}

bool KoDbGroup::isAnonymous() const
{
    return (impOf(this)->flags & kAnonymous) != 0;
}

bool KoDbGroup::isNotAccessible() const
{
    return (impOf(this)->flags & kNotAccessible) != 0;
}

namespace {

/// The key of the group in its owner dictionary.
Tarn::ErrorStatus keyOf(const KoDbGroup& group, std::u16string& key)
{
    if (!group.database())
        return Tarn::eNotInDatabase;
    KoDbObject* object = nullptr;
    bool opened = false;
    Tarn::ErrorStatus status = accessKoDbObjectForRead(object, group.ownerId(), KoDbDictionary::desc(), opened);
    if (status != Tarn::eOk)
        return status;
    char16_t* text = nullptr;
    status = KoDbDictionary::cast(object)->nameAt(group.objectId(), text);
    if (status == Tarn::eOk) {
        key = text;
        delete[] text;
    }
    if (opened)
        (void)object->close();
    return status;
}

/// Gives the group's entry a new key; "*" makes the dictionary generate one.
Tarn::ErrorStatus rekey(const KoDbGroup& group, const char16_t* newKey)
{
    std::u16string key;
    Tarn::ErrorStatus status = keyOf(group, key);
    if (status != Tarn::eOk)
        return status;
    KoDbObject* object = nullptr;
    status = kodbOpenKoDbObject(object, group.ownerId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    const bool renamed = KoDbDictionary::cast(object)->setName(key.c_str(), newKey);
    (void)object->close();
    return renamed ? Tarn::eOk : Tarn::eInvalidInput;
}

bool dictionaryHas(const KoDbGroup& group, const char16_t* key)
{
    KoDbObject* object = nullptr;
    bool opened = false;
    if (accessKoDbObjectForRead(object, group.ownerId(), KoDbDictionary::desc(), opened) != Tarn::eOk)
        return false;
    const bool found = KoDbDictionary::cast(object)->has(key);
    if (opened)
        (void)object->close();
    return found;
}

} // namespace

const char16_t* KoDbGroup::name() const
{
    KoDbImpGroup* imp = impOf(this);
    if (keyOf(*this, imp->cachedName) != Tarn::eOk)
        return nullptr;
    return imp->cachedName.c_str();
}

Tarn::ErrorStatus KoDbGroup::getName(char16_t*& name) const
{
    std::u16string key;
    const Tarn::ErrorStatus status = keyOf(*this, key);
    if (status != Tarn::eOk)
        return status;
    name = new char16_t[key.size() + 1];
    std::copy(key.c_str(), key.c_str() + key.size() + 1, name);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::setName(const char16_t* name)
{
    if (!name || (name[0] == u'*' && name[1] != 0))
        return Tarn::eInvalidInput;
    if (!database())
        return Tarn::eNotInDatabase;
    assertWriteEnabled(0, 0);
    const bool toAnonymous = name[0] == 0 || name[0] == u'*';
    if (!toAnonymous && dictionaryHas(*this, name))
        return Tarn::eDuplicateKey;
    KoDbImpGroup* imp = impOf(this);
    if (toAnonymous) {
        if (isAnonymous())
            return Tarn::eInvalidInput;
        const Tarn::ErrorStatus status = rekey(*this, u"*");
        if (status != Tarn::eOk)
            return status;
        if (KoDbZsfFiler* filer = imp->undo(kUndoAnonymous))
            (void)filer->writeInt16(0);
        imp->flags |= kAnonymous;
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus status = rekey(*this, name);
    if (status != Tarn::eOk || !dictionaryHas(*this, name))
        return Tarn::eInvalidInput;
    if (isAnonymous()) {
        if (KoDbZsfFiler* filer = imp->undo(kUndoAnonymous))
            (void)filer->writeInt16(1);
        imp->flags &= ~kAnonymous;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::setAnonymous()
{
    if (isAnonymous())
        return Tarn::eOk;
    assertWriteEnabled(0, 0);
    std::u16string key;
    if (keyOf(*this, key) == Tarn::eOk && !key.empty() && key.front() != u'*') {
        const Tarn::ErrorStatus status = rekey(*this, u"*");
        if (status != Tarn::eOk)
            return status;
    }
    KoDbImpGroup* imp = impOf(this);
    if (KoDbZsfFiler* filer = imp->undo(kUndoAnonymous))
        (void)filer->writeInt16(0);
    imp->flags |= kAnonymous;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::append(KoDbObjectId id)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    if (imp->findVisible(id) != kNone)
        return Tarn::eAlreadyInGroup;
    return imp->insertOne(imp->ids.size(), id);
}

Tarn::ErrorStatus KoDbGroup::prepend(KoDbObjectId id)
{
    return insertAt(0, id);
}

Tarn::ErrorStatus KoDbGroup::insertAt(std::uint32_t index, KoDbObjectId id)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    if (index > imp->ids.size())
        return Tarn::eInvalidIndex;
    if (imp->findVisible(id) != kNone)
        return Tarn::eAlreadyInGroup;
    const std::size_t position = imp->insertionPoint(index);
    if (position == kNone)
        return Tarn::eInvalidIndex;
    return imp->insertOne(position, id);
}

Tarn::ErrorStatus KoDbGroup::append(const KoArray<KoDbObjectId>& ids)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    const std::vector<KoDbObjectId> list = toVector(ids);
    if (anyVisible(*imp, list))
        return Tarn::eAlreadyInGroup;
    return imp->insertList(imp->ids.size(), list);
}

Tarn::ErrorStatus KoDbGroup::prepend(const KoArray<KoDbObjectId>& ids)
{
    return insertAt(0, ids);
}

Tarn::ErrorStatus KoDbGroup::insertAt(std::uint32_t index, const KoArray<KoDbObjectId>& ids)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    if (index > imp->ids.size())
        return Tarn::eInvalidIndex;
    const std::vector<KoDbObjectId> list = toVector(ids);
    if (anyVisible(*imp, list))
        return Tarn::eAlreadyInGroup;
    const std::size_t position = imp->insertionPoint(index);
    if (position == kNone)
        return Tarn::eInvalidIndex;
    return imp->insertList(position, list);
}

Tarn::ErrorStatus KoDbGroup::subClose()
{
    if (const Tarn::ErrorStatus status = KoDbObject::subClose(); status != Tarn::eOk)
        return status;
    KoDbImpGroup* imp = impOf(this);
    // Members given to the group before it had an id could not take its reactor then.
    if (isNewObject() && isWriteEnabled() && !objectId().isNull()) {
        const std::vector<KoDbObjectId> members = imp->ids;
        imp->attachDirectly(members);
    } else {
        imp->cachedName.clear();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::remove(KoDbObjectId id)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    const std::size_t position = imp->findVisible(id);
    if (position == kNone)
        return Tarn::eNotInGroup;
    (void)imp->link(id, false, false);
    imp->setRemoved(position, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::removeAt(std::uint32_t index)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    if (index >= imp->ids.size() || index >= imp->visibleCount())
        return Tarn::eInvalidIndex;
    const std::size_t position = imp->rawOfVisible(index);
    const Tarn::ErrorStatus status = imp->link(imp->ids[position], false, false);
    if (status != Tarn::eOk)
        return status;
    imp->setRemoved(position, true);
    return Tarn::eOk;
}

namespace {

/// The raw positions of the listed ids among the visible members; eNotInGroup when one has none.
Tarn::ErrorStatus matchVisible(const KoDbImpGroup& group, const std::vector<KoDbObjectId>& list,
                               std::vector<std::size_t>& positions)
{
    positions.clear();
    if (group.ids.size() < kSetThreshold || list.size() < kSetThreshold) {
        for (const KoDbObjectId id : list) {
            const std::size_t position = group.findVisible(id);
            if (position == kNone)
                return Tarn::eNotInGroup;
            positions.push_back(position);
        }
        return Tarn::eOk;
    }
    std::multiset<std::uint64_t> wanted;
    for (const KoDbObjectId id : list)
        wanted.insert(id.asValue());
    for (std::size_t i = 0; i < group.ids.size(); ++i) {
        if (!group.visible(i))
            continue;
        auto found = wanted.find(group.ids[i].asValue());
        if (found != wanted.end()) {
            positions.push_back(i);
            wanted.erase(found);
        }
    }
    return wanted.empty() ? Tarn::eOk : Tarn::eNotInGroup;
}

} // namespace

Tarn::ErrorStatus KoDbGroup::remove(const KoArray<KoDbObjectId>& ids)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    const std::vector<KoDbObjectId> list = toVector(ids);
    std::vector<std::size_t> positions;
    const Tarn::ErrorStatus status = matchVisible(*imp, list, positions);
    if (status != Tarn::eOk)
        return status;
    for (const KoDbObjectId id : list)
        (void)imp->link(id, false, false);
    // Each marked entry is recorded with its raw position, so that undo clears exactly the entries marked here.
    for (const std::size_t position : positions)
        imp->setRemoved(position, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::removeAt(std::uint32_t index, const KoArray<KoDbObjectId>& ids)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    const std::vector<KoDbObjectId> list = toVector(ids);
    std::vector<std::size_t> positions;
    for (const KoDbObjectId id : list) {
        const std::size_t position = imp->findVisible(id);
        if (position == kNone)
            return Tarn::eNotInGroup;
        positions.push_back(position);
    }
    if (std::any_of(positions.begin(), positions.end(), [&](std::size_t p) { return p < index; }))
        return Tarn::eInvalidInput;
    for (const KoDbObjectId id : list)
        (void)imp->link(id, false, false);
    for (const std::size_t position : positions)
        imp->setRemoved(position, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::replace(KoDbObjectId oldId, KoDbObjectId newId)
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    if (imp->findVisible(newId) != kNone)
        return Tarn::eAlreadyInGroup;
    const std::size_t position = imp->findVisible(oldId);
    if (position == kNone)
        return Tarn::eNotInGroup;
    KoDbObject* newObject = nullptr;
    Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(newObject, newId, KoDb::kForWrite, true);
    if (status != Tarn::eOk)
        return status;
    if (!newObject->isKindOf(KoDbEntity::desc())) {
        (void)newObject->close();
        return Tarn::eInvalidInput;
    }
    KoDbObject* oldObject = nullptr;
    status = kodbForceOpenObjectOnLockedLayer(oldObject, oldId, KoDb::kForWrite, true);
    if (status != Tarn::eOk) {
        (void)newObject->close();
        return status;
    }
    if (!oldObject->isKindOf(KoDbEntity::desc())) {
        (void)oldObject->close();
        (void)newObject->close();
        return Tarn::eInvalidInput;
    }
    newObject->addPersistentReactor(objectId());
    if (oldObject->hasPersistentReactor(objectId()))
        (void)oldObject->removePersistentReactor(objectId());
    (void)newObject->close();
    (void)oldObject->close();
    if (KoDbZsfFiler* filer = imp->undo(kUndoReplace)) {
        (void)filer->writeHardPointerId(KoDbHardPointerId(newId));
        (void)filer->writeHardPointerId(KoDbHardPointerId(oldId));
    }
    imp->ids[position] = newId;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::transfer(std::uint32_t fromIndex, std::uint32_t toIndex, std::uint32_t numItems)
{
    if (toIndex == fromIndex)
        return Tarn::eOk;
    KoDbImpGroup* imp = impOf(this);
    // The block starts at visible index toIndex after the move, in either direction; the whole move is checked
    // before anything is recorded or changed.
    const std::size_t visibleCount = imp->visibleCount();
    if (std::size_t{fromIndex} + numItems > visibleCount || std::size_t{toIndex} + numItems > visibleCount)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 0);
    if (numItems == 0)
        return Tarn::eOk;
    std::vector<KoDbObjectId> blockIds;
    std::vector<std::uint32_t> blockStates;
    std::vector<KoDbObjectId> restIds;
    std::vector<std::uint32_t> restStates;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        const bool inBlock = imp->visible(i) && seen >= fromIndex && seen < std::size_t{fromIndex} + numItems;
        if (imp->visible(i))
            ++seen;
        (inBlock ? blockIds : restIds).push_back(imp->ids[i]);
        (inBlock ? blockStates : restStates).push_back(imp->states[i]);
    }
    std::size_t at = restIds.size();
    seen = 0;
    for (std::size_t i = 0; i < restIds.size(); ++i) {
        if (restStates[i] == 0 && seen++ == toIndex) {
            at = i;
            break;
        }
    }
    restIds.insert(restIds.begin() + static_cast<std::ptrdiff_t>(at), blockIds.begin(), blockIds.end());
    restStates.insert(restStates.begin() + static_cast<std::ptrdiff_t>(at), blockStates.begin(), blockStates.end());
    imp->ids = std::move(restIds);
    imp->states = std::move(restStates);
    if (KoDbZsfFiler* filer = imp->undo(kUndoTransfer)) {
        (void)filer->writeUInt32(toIndex);
        (void)filer->writeUInt32(fromIndex);
        (void)filer->writeUInt32(numItems);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::reverse()
{
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    (void)imp->undo(kUndoReverse);
    std::reverse(imp->ids.begin(), imp->ids.end());
    std::reverse(imp->states.begin(), imp->states.end());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::clear()
{
    assertWriteEnabled();
    KoDbImpGroup* imp = impOf(this);
    for (std::size_t i = 0; i < imp->ids.size(); ++i)
        if ((imp->states[i] & kRemoved) == 0)
            (void)imp->link(imp->ids[i], false, false);
    imp->ids.clear();
    imp->states.clear();
    return Tarn::eOk;
}

std::uint32_t KoDbGroup::numEntities() const
{
    return static_cast<std::uint32_t>(impOf(this)->visibleCount());
}

bool KoDbGroup::has(const KoDbEntity* entity) const
{
    return entity && impOf(this)->findVisible(entity->objectId()) != kNone;
}

std::uint32_t KoDbGroup::allEntityIds(KoArray<KoDbObjectId>& ids) const
{
    const KoDbImpGroup* imp = impOf(this);
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        if (imp->visible(i)) {
            ids.append(imp->ids[i]);
            ++count;
        }
    }
    return count;
}

Tarn::ErrorStatus KoDbGroup::getIndex(KoDbObjectId id, std::uint32_t& index) const
{
    const KoDbImpGroup* imp = impOf(this);
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        if (!imp->visible(i))
            continue;
        if (imp->ids[i] == id) {
            index = seen;
            return Tarn::eOk;
        }
        ++seen;
    }
    return Tarn::eNotInGroup;
}

std::uint32_t KoDbGroup::rawEntryCount() const
{
    return static_cast<std::uint32_t>(impOf(this)->ids.size());
}

std::uint32_t KoDbGroup::rawState(std::uint32_t position) const
{
    return position < impOf(this)->states.size() ? impOf(this)->states[position] : 0;
}

Tarn::ErrorStatus KoDbGroup::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kGroup{
        0x08A60FF7, 0xBB37, 0x44F4, {0x97, 0x59, 0x0A, 0xDA, 0x6C, 0x7B, 0x9C, 0xC9}};
    if (classId)
        *classId = kGroup;
    return Tarn::eOk;
}

void KoDbGroup::erased(const KoDbObject* object, bool erasing)
{
    if (!object)
        return;
    KoDbImpGroup* imp = impOf(this);
    const KoDbObjectId id = object->objectId();
    bool found = false;
    bool wasWritable = false;
    const bool upgraded = upgradeFromNotify(wasWritable) == Tarn::eOk;
    // Every entry of the id follows the erase: an id that was removed and appended again has two entries.
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        if (imp->ids[i] != id)
            continue;
        found = true;
        if (erasing)
            imp->states[i] |= kErased;
        else
            imp->states[i] &= ~kErased;
    }
    if (upgraded)
        (void)downgradeToNotify(wasWritable);
    if (!found)
        (void)const_cast<KoDbObject*>(object)->removePersistentReactor(objectId());
}

void KoDbGroup::goodbye(const KoDbObject* object)
{
    if (!object)
        return;
    KoDbImpGroup* imp = impOf(this);
    const KoDbObjectId id = object->objectId();
    for (std::size_t i = imp->ids.size(); i-- > 0;)
        if (imp->ids[i] == id)
            imp->deleteEntries(i, 1);
}

Tarn::ErrorStatus KoDbGroup::subErase(bool erasing)
{
    Tarn::ErrorStatus status = KoDbObject::subErase(erasing);
    if (status != Tarn::eOk)
        return status;
    KoDbImpGroup* imp = impOf(this);
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        if ((imp->states[i] & kRemoved) != 0)
            continue;
        status = imp->link(imp->ids[i], !erasing, false);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// Filing

// TODO(operations/xrefs): when a reference is bound or bound as an insert (clone contexts 3 and 9), a group is
// copied only once every visible member stands in the map, into the destination's group dictionary under "*";
// other contexts keep the base clone of a named-dictionary entry.
Tarn::ErrorStatus KoDbGroup::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpGroup* imp = impOf(this);
    (void)filer->writeString(imp->description.c_str());
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->flags));
    (void)filer->writeInt16(imp->selectable ? 1 : 0);
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kUndoFiler || type == KoDb::kPageFiler) {
        (void)filer->writeInt32(static_cast<std::int32_t>(imp->ids.size()));
        for (std::size_t i = 0; i < imp->ids.size(); ++i) {
            (void)filer->writeHardPointerId(KoDbHardPointerId(imp->ids[i]));
            (void)filer->writeInt16(static_cast<std::int16_t>(imp->states[i]));
        }
    } else {
        (void)filer->writeInt32(static_cast<std::int32_t>(imp->visibleCount()));
        for (std::size_t i = 0; i < imp->ids.size(); ++i)
            if (imp->visible(i))
                (void)filer->writeHardPointerId(KoDbHardPointerId(imp->ids[i]));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbGroup::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpGroup* imp = impOf(this);
    KoString description;
    std::int16_t flags = 0;
    std::int16_t selectable = 1;
    std::int32_t count = 0;
    (void)filer->readString(description);
    (void)filer->readInt16(&flags);
    (void)filer->readInt16(&selectable);
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return Tarn::eInvalidInput;
    }
    imp->description = description.kwszPtr() ? description.kwszPtr() : u"";
    imp->flags = static_cast<std::uint16_t>(flags);
    imp->selectable = selectable != 0;
    imp->ids.clear();
    imp->states.clear();
    const KoDb::FilerType type = filer->filerType();
    const bool withStates = type == KoDb::kUndoFiler || type == KoDb::kPageFiler;
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbHardPointerId id;
        std::int16_t state = 0;
        if (filer->readHardPointerId(&id) != Tarn::eOk)
            return filer->filerStatus();
        if (withStates && filer->readInt16(&state) != Tarn::eOk)
            return filer->filerStatus();
        if (!withStates && id.isNull())
            continue;
        imp->ids.push_back(id);
        imp->states.push_back(static_cast<std::uint16_t>(state));
    }
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    if (version == KoDb::kZsfR12 && type == KoDb::kFileFiler) {
        // TODO(formats/release12): the oldest drawings keep no group reactors in the members; the group attaches
        // itself to its members once the reader of those drawings can reach them while the file is read.
    }
    if (type == KoDb::kIdXlateFiler)
        imp->flags |= kAnonymous | kNotAccessible;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbGroup::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpGroup* imp = impOf(this);
    (void)filer->writeString(100, u"KoDbGroup");
    (void)filer->writeString(300, imp->description.c_str());
    (void)filer->writeInt16(70, static_cast<std::int16_t>(imp->flags));
    (void)filer->writeInt16(71, imp->selectable ? 1 : 0);
    for (std::size_t i = 0; i < imp->ids.size(); ++i)
        if (imp->visible(i) && !imp->ids[i].objectLeftOnDisk())
            (void)filer->writeObjectId(340, imp->ids[i]);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbGroup::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbGroup"))
        return filer->filerStatus();
    KoDbImpGroup* imp = impOf(this);
    std::int32_t flags = static_cast<std::int32_t>(imp->flags);
    bool selectable = imp->selectable;
    std::u16string description = imp->description;
    std::vector<KoDbObjectId> members;
    bool readAny = false;
    resbuf item{};
    while (true) {
        const Tarn::ErrorStatus status = filer->readResBuf(&item);
        if (status == Tarn::eEndOfFile)
            break;
        if (status != Tarn::eOk)
            return Tarn::eFilerError;
        if (item.restype == 70) {
            flags = static_cast<std::uint16_t>(item.resval.rint);
        } else if (item.restype == 71) {
            selectable = item.resval.rint != 0;
        } else if (item.restype == 300) {
            description = item.resval.rstring ? item.resval.rstring : u"";
        } else if (item.restype == 340) {
            members.emplace_back(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
        } else {
            (void)filer->pushBackItem();
            break;
        }
        readAny = true;
    }
    if (!readAny && !objectId().isNull())
        return Tarn::eOk;
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kFileFiler) {
        // Exchange files of version 19 and older keep no group reactors in the members; the exchange reader
        // attaches every group to its members once the whole file is read.
        imp->ids = members;
        imp->states.assign(members.size(), 0);
        imp->selectable = selectable;
        imp->description = description;
        imp->flags = static_cast<std::uint32_t>(flags);
    } else if (type == KoDb::kBagFiler) {
        // The list modifies the group in place: kept members stay where they are, new ones go to the end, the
        // others are removed.
        const std::size_t existing = imp->ids.size();
        std::vector<bool> kept(existing, false);
        std::vector<KoDbObjectId> added;
        for (const KoDbObjectId id : members) {
            bool matched = false;
            for (std::size_t i = 0; i < existing && !matched; ++i) {
                if (imp->visible(i) && imp->ids[i] == id && !kept[i]) {
                    kept[i] = true;
                    matched = true;
                }
            }
            if (!matched)
                added.push_back(id);
        }
        for (const KoDbObjectId id : added) {
            const Tarn::ErrorStatus status = imp->insertOne(imp->ids.size(), id);
            if (status != Tarn::eOk)
                return status;
        }
        for (std::size_t i = 0; i < existing; ++i) {
            if (!imp->visible(i) || kept[i])
                continue;
            const Tarn::ErrorStatus status = imp->link(imp->ids[i], false, true);
            if (status != Tarn::eOk)
                return status;
            imp->setRemoved(i, true);
        }
        (void)setSelectable(selectable);
        (void)setDescription(description.c_str());
        for (const std::uint32_t bit : {kAnonymous, kNotAccessible}) {
            const bool on = (flags & static_cast<std::int32_t>(bit)) != 0;
            if (((imp->flags & bit) != 0) == on)
                continue;
            if (KoDbZsfFiler* filer2 = imp->undo(bit == kAnonymous ? kUndoAnonymous : kUndoNotAccessible))
                (void)filer2->writeInt16(on ? 0 : 1);
            imp->flags = on ? (imp->flags | bit) : (imp->flags & ~bit);
        }
    }
    return filer->filerStatus();
}

// Partial undo

Tarn::ErrorStatus KoDbGroup::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbGroup::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    auto readIds = [&](std::vector<KoDbObjectId>& list) -> bool {
        std::uint32_t count = 0;
        if (filer->readUInt32(&count) != Tarn::eOk)
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            KoDbHardPointerId id;
            if (filer->readHardPointerId(&id) != Tarn::eOk)
                return false;
            list.push_back(id);
        }
        return true;
    };
    switch (step) {
    case kUndoDescription: {
        KoString text;
        if (filer->readString(text) != Tarn::eOk)
            return filer->filerStatus();
        return setDescription(text.kwszPtr());
    }
    case kUndoSelectable: {
        std::int16_t value = 0;
        if (filer->readInt16(&value) != Tarn::eOk)
            return filer->filerStatus();
        return setSelectable(value != 0);
    }
    case kUndoReverse: return reverse();
    case kUndoTransfer: {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        std::uint32_t count = 0;
        if (filer->readUInt32(&from) != Tarn::eOk || filer->readUInt32(&to) != Tarn::eOk ||
            filer->readUInt32(&count) != Tarn::eOk)
            return filer->filerStatus();
        return transfer(from, to, count);
    }
    case kUndoSetRemoved:
    case kUndoClearRemoved: {
        KoDbHardPointerId id;
        std::uint32_t position = 0;
        if (filer->readHardPointerId(&id) != Tarn::eOk || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        if (position >= imp->ids.size() || imp->ids[position] != id)
            return Tarn::eInvalidInput;
        const bool removing = step == kUndoSetRemoved;
        (void)imp->link(id, !removing, false);
        imp->setRemoved(position, removing);
        return Tarn::eOk;
    }
    case kUndoSetRemovedList:
    case kUndoClearRemovedList: {
        std::vector<KoDbObjectId> list;
        if (!readIds(list))
            return filer->filerStatus();
        const bool removing = step == kUndoSetRemovedList;
        for (const KoDbObjectId id : list) {
            for (std::size_t i = 0; i < imp->ids.size(); ++i) {
                if (imp->ids[i] == id) {
                    (void)imp->link(id, !removing, false);
                    imp->setRemoved(i, removing);
                    break;
                }
            }
        }
        return Tarn::eOk;
    }
    case kUndoSetRemovedFrom:
    case kUndoClearRemovedFrom: {
        // The record names the raw positions themselves, which need not follow one another.
        std::vector<KoDbObjectId> list;
        std::uint32_t start = 0;
        if (!readIds(list) || filer->readUInt32(&start) != Tarn::eOk)
            return filer->filerStatus();
        const bool removing = step == kUndoSetRemovedFrom;
        for (const KoDbObjectId id : list) {
            std::uint32_t position = 0;
            if (filer->readUInt32(&position) != Tarn::eOk)
                return filer->filerStatus();
            if (position < start || position >= imp->ids.size() || imp->ids[position] != id)
                return Tarn::eInvalidInput;
            (void)imp->link(id, !removing, false);
            imp->setRemoved(position, removing);
        }
        return Tarn::eOk;
    }
    case kUndoAnonymous:
    case kUndoNotAccessible: {
        std::int16_t value = 0;
        if (filer->readInt16(&value) != Tarn::eOk)
            return filer->filerStatus();
        const std::uint32_t bit = step == kUndoAnonymous ? kAnonymous : kNotAccessible;
        if (KoDbZsfFiler* inverse = imp->undo(static_cast<UndoStep>(step)))
            (void)inverse->writeInt16(value != 0 ? 0 : 1);
        imp->flags = value != 0 ? (imp->flags | bit) : (imp->flags & ~bit);
        return Tarn::eOk;
    }
    case kUndoEntries: {
        std::vector<KoDbObjectId> list;
        if (!readIds(list))
            return filer->filerStatus();
        std::vector<std::uint32_t> states;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::int16_t state = 0;
            if (filer->readInt16(&state) != Tarn::eOk)
                return filer->filerStatus();
            states.push_back(static_cast<std::uint16_t>(state));
        }
        if (KoDbZsfFiler* inverse = imp->undo(kUndoEntries)) {
            imp->writeIds(inverse, imp->ids);
            for (const std::uint32_t state : imp->states)
                (void)inverse->writeInt16(static_cast<std::int16_t>(state));
        }
        imp->ids = std::move(list);
        imp->states = std::move(states);
        return Tarn::eOk;
    }
    case kUndoDeleteEntry: {
        KoDbHardPointerId id;
        std::uint32_t position = 0;
        if (filer->readHardPointerId(&id) != Tarn::eOk || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        if (position >= imp->ids.size() || imp->ids[position] != id)
            return Tarn::eInvalidInput;
        (void)imp->link(id, false, false);
        if (KoDbZsfFiler* inverse = imp->undo(kUndoInsertEntry)) {
            (void)inverse->writeHardPointerId(id);
            (void)inverse->writeUInt32(position);
        }
        imp->deleteEntries(position, 1);
        return Tarn::eOk;
    }
    case kUndoInsertEntry: {
        KoDbHardPointerId id;
        std::uint32_t position = 0;
        if (filer->readHardPointerId(&id) != Tarn::eOk || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        if (position > imp->ids.size())
            return Tarn::eInvalidIndex;
        return imp->insertOne(position, id);
    }
    case kUndoDeleteEntries: {
        std::vector<KoDbObjectId> list;
        std::uint32_t position = 0;
        if (!readIds(list) || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        if (std::size_t{position} + list.size() > imp->ids.size() ||
            !std::equal(list.begin(), list.end(), imp->ids.begin() + position))
            return Tarn::eInvalidInput;
        for (const KoDbObjectId id : list)
            (void)imp->link(id, false, false);
        if (KoDbZsfFiler* inverse = imp->undo(kUndoInsertEntries)) {
            imp->writeIds(inverse, list);
            (void)inverse->writeUInt32(position);
        }
        imp->deleteEntries(position, list.size());
        return Tarn::eOk;
    }
    case kUndoInsertEntries: {
        std::vector<KoDbObjectId> list;
        std::uint32_t position = 0;
        if (!readIds(list) || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        if (position > imp->ids.size())
            return Tarn::eInvalidIndex;
        return imp->insertList(position, list);
    }
    case kUndoReplace: {
        KoDbHardPointerId current;
        KoDbHardPointerId restore;
        if (filer->readHardPointerId(&current) != Tarn::eOk || filer->readHardPointerId(&restore) != Tarn::eOk)
            return filer->filerStatus();
        return replace(current, restore);
    }
    default: return Tarn::eInvalidInput;
    }
}

// The record interface

namespace {

constexpr std::uint32_t kItemSize = 12;
constexpr std::size_t kRecordDescription = 512;

struct RecordItem
{
    KoDbHandle handle;
    std::int32_t state = 0;
};

std::int32_t recordState(std::uint32_t entryState)
{
    if ((entryState & kErased) != 0)
        return kGroupRecordRemoved | kGroupRecordErased;
    return (entryState & kRemoved) != 0 ? kGroupRecordRemoved : 0;
}

std::uint32_t entryState(std::int32_t itemState)
{
    if ((itemState & kGroupRecordRemoved) != 0 && (itemState & kGroupRecordErased) != 0)
        return kErased;
    return (itemState & kGroupRecordRemoved) != 0 ? kRemoved : 0u;
}

std::vector<RecordItem> itemsOf(const gp_ent& record)
{
    std::vector<RecordItem> items;
    if (!record.members)
        return items;
    lstdsc* list = record.members;
    const std::uint32_t bytes = list->end - static_cast<std::uint32_t>(sizeof(lstdsc));
    for (std::uint32_t i = 0; i < bytes / kItemSize; ++i) {
        const auto* item = static_cast<const std::uint8_t*>(lstgetnth(list, kItemSize, i));
        if (!item)
            break;
        RecordItem entry;
        entry.handle.copyFromOldType(item);
        std::memcpy(&entry.state, item + 8, sizeof(entry.state));
        items.push_back(entry);
    }
    rwdlst(&list);
    return items;
}

} // namespace

namespace kodb {

void groupToRecord(const KoDbGroup& group, gp_ent& record)
{
    const KoDbImpGroup* imp = impOf(&group);
    frelst(&record.members);
    newlst(&record.members, static_cast<std::uint32_t>(std::max<std::size_t>(imp->ids.size(), 1)) * kItemSize,
           kItemSize);
    std::int32_t visible = 0;
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        std::uint8_t item[kItemSize] = {};
        KoDbObjectId id = imp->ids[i];
        id.convertToRedirectedId();
        id.handle().copyToOldType(item);
        const std::int32_t state = recordState(imp->states[i]);
        std::memcpy(item + 8, &state, sizeof(state));
        wrlst(&record.members, item, kItemSize);
        if (state == 0)
            ++visible;
    }
    rwdlst(&record.members);
    record.memberCount = visible;
    std::fill(std::begin(record.description), std::end(record.description), u'\0');
    if (imp->description.size() <= kRecordDescription)
        std::copy(imp->description.begin(), imp->description.end(), record.description);
    record.flags = static_cast<std::int32_t>(imp->flags);
    record.selectable = imp->selectable ? 1 : 0;
    record.groupId = group.objectId();
}

Tarn::ErrorStatus recordToGroup(KoDbGroup& group, const gp_ent& record, KoDb::GroupOperType operation)
{
    KoDbImpGroup* imp = impOf(&group);
    gp_ent current;
    groupToRecord(group, current);
    const std::vector<RecordItem> before = itemsOf(current);
    frelst(&current.members);
    if (operation == KoDb::kGroupFlags && record.flags == current.flags)
        return Tarn::eOk;
    KoDbDatabase* database = group.database();
    const std::vector<RecordItem> after = itemsOf(record);
    std::vector<KoDbObjectId> ids;
    std::vector<std::uint32_t> states;
    for (const RecordItem& item : after) {
        KoDbObjectId id;
        if (!database || database->getKoDbObjectId(id, false, item.handle) != Tarn::eOk)
            return Tarn::eInvalidInput;
        ids.push_back(id);
        states.push_back(entryState(item.state));
    }
    group.assertWriteEnabled(0, 0);
    auto stateAt = [](const std::vector<RecordItem>& items, std::size_t i) {
        return i < items.size() ? items[i].state : kGroupRecordRemoved;
    };
    switch (operation) {
    case KoDb::kGroupMembersAdded:
    case KoDb::kGroupMembersRemoved:
        if (KoDbZsfFiler* filer =
                imp->undo(operation == KoDb::kGroupMembersAdded ? kUndoSetRemovedList : kUndoClearRemovedList)) {
            std::vector<KoDbObjectId> changed;
            for (std::size_t i = 0; i < after.size(); ++i) {
                const bool wasMember = i < before.size() && stateAt(before, i) == 0;
                const bool isMember = after[i].state == 0;
                if (operation == KoDb::kGroupMembersAdded ? (isMember && !wasMember) : (wasMember && !isMember))
                    changed.push_back(ids[i]);
            }
            imp->writeIds(filer, changed);
        }
        break;
    case KoDb::kGroupMembersRewritten:
        if (KoDbZsfFiler* filer = imp->undo(kUndoEntries)) {
            imp->writeIds(filer, imp->ids);
            for (const std::uint32_t state : imp->states)
                (void)filer->writeInt16(static_cast<std::int16_t>(state));
        }
        break;
    case KoDb::kGroupDescription:
        if (KoDbZsfFiler* filer = imp->undo(kUndoDescription))
            (void)filer->writeString(imp->description.c_str());
        break;
    case KoDb::kGroupSelectable:
        if (KoDbZsfFiler* filer = imp->undo(kUndoSelectable))
            (void)filer->writeInt16(imp->selectable ? 1 : 0);
        break;
    case KoDb::kGroupFlags: {
        const std::uint32_t changed = static_cast<std::uint32_t>(record.flags) ^ imp->flags;
        const std::uint32_t bit = (changed & kAnonymous) != 0 ? kAnonymous : kNotAccessible;
        if ((changed & bit) != 0)
            if (KoDbZsfFiler* filer = imp->undo(bit == kAnonymous ? kUndoAnonymous : kUndoNotAccessible))
                (void)filer->writeInt16((imp->flags & bit) != 0 ? 1 : 0);
        break;
    }
    default: break;
    }
    if (operation == KoDb::kGroupMembersAdded || operation == KoDb::kGroupNew) {
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].state != kGroupRecordRemoved)
                (void)imp->link(ids[i], true, false);
    }
    imp->ids = std::move(ids);
    imp->states = std::move(states);
    // A description too long for the record comes back empty: unless the caller wrote one, the group keeps its own.
    const std::u16string given(record.description);
    if (given != std::u16string(current.description) || imp->description.size() <= kRecordDescription)
        imp->description = given;
    imp->flags = static_cast<std::uint32_t>(record.flags);
    imp->selectable = record.selectable != 0;
    return Tarn::eOk;
}

} // namespace kodb

Tarn::ErrorStatus getGroupAtObjectId(KoDbObjectId groupId, gp_ent& record)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, groupId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const auto* group = KoDbGroup::cast(object);
    if (group)
        kodb::groupToRecord(*group, record);
    const Tarn::ErrorStatus closed = object->close();
    return group ? closed : Tarn::eIllegalEntityType;
}
