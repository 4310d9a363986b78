/*
 * Keeps an ordered list of entity ids with a parallel list of state bits, and ties the group to
 * its members through persistent reactors. A removed or erased member keeps its slot with a bit
 * set, so callers' indexes generally count visible entries while undo records hold raw positions.
 * Inserting or removing goes through link(), which opens the member and adds or drops the reactor,
 * then records the inverse step and changes the lists. Members report back through erased() and
 * goodbye(), and subClose() attaches those given to a group that had no id yet. The group's name
 * is not stored as its own data: it is the key of its entry in the owner dictionary.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/groups/group.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "foundation/strings/text_copy.h"
#include "objects/dictionaries/partial_undo.h"
#include "objects/groups/group_imp.h"

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

using namespace kodb::groups;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbGroupIterator, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbGroup, KoDbObject, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"GROUP", .appName = u"Plexibase Classes")

KoDbImpGroup::~KoDbImpGroup()
{
    // newIterator() hands out a raw pointer that may outlive the group, so the iterators still
    // registered here are detached before the data they walk goes away.
    for (KoDbImpGroupIterator* iterator : iterators)
        iterator->detach();
}

// Adds or drops this group as a persistent reactor of one object, opening it for write and closing
// it again. With requireEntity an object that is no entity is refused with eNotAnEntity, as
// inserts need; without it such an object is left alone and eOk comes back, so that a detach or an
// unerase can pass over it. The group's own lists are not touched here, which lets callers link
// first and change the lists only on success.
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
    // A group holds entities of its own database: one of another would keep a reactor that outlives the group.
    if (attach && database() && object->database() != database()) {
        (void)object->close();
        return Tarn::eWrongDatabase;
    }
    // Attaching adds the reactor without a test, while detaching first asks whether the reactor is
    // there, so a second detach of the same member does nothing. The rollback in insertList() and
    // the removal of lists with repeated ids rely on this.
    if (attach) {
        // A member whose reactor list has no room for the group is refused, closed again and unchanged.
        try {
            object->addPersistentReactor(objectId());
        } catch (const std::bad_alloc&) {
            (void)object->close();
            return Tarn::eOutOfMemory;
        }
    } else if (object->hasPersistentReactor(objectId()))
        (void)object->removePersistentReactor(objectId());
    return object->close();
}

// Gives the members the group's reactor through their stubs and reactor lists, without opening
// them as link() does. It runs in two passes: the first collects the members and makes room in
// their lists, the second adds the entry. The step that can run out of memory is thereby finished
// before the first member changes.
void KoDbImpGroup::attachDirectly(const std::vector<KoDbObjectId>& list)
{
    const KoDbObjectId groupId = objectId();
    void* entry = KoDbReactorList::persistentEntry(groupId);
    // Every member that takes the group has room for it before any of them takes it: a list that finds none
    // refuses the whole attach, as an added reactor is refused, with no member changed.
    struct Member
    {
        KoDbStub* stub;
        KoDbImpObject* target;
        KoDbReactorList* reactors;
        bool madeHere;
    };
    std::vector<Member> members;
    std::vector<KoDbObjectId> goneForGood;
    members.reserve(list.size());
    // Undoes the first pass and throws. Only reactor lists created in this call and still empty
    // are deleted, with the member's item cleared so that it does not point at freed memory.
    // Testing madeHere first matters: for an id listed twice, the second record shares the list
    // but has madeHere false, so the freed list is neither read nor deleted again.
    const auto refuse = [&] {
        for (const Member& member : members)
            if (member.madeHere && member.reactors->length() == 0) {
                delete member.reactors;
                member.target->clearItem(KoDbImpObject::kItemTransientReactors);
            }
        throw std::bad_alloc();
    };
    for (const KoDbObjectId id : list) {
        // A stub may have been forwarded to another one; the flags set in the second pass must
        // land on the stub that stands for the object now.
        KoDbStub* stub = id.isNull() ? nullptr : id.stub()->forwarded();
        KoDbObject* member = nullptr;
        const Tarn::ErrorStatus got = stub ? stub->getObject(member) : Tarn::eNullObjectId;
        if (got == Tarn::ePermanentlyErased) {
            // Marking is put off until the loop is over, so a refusal for lack of memory leaves
            // the group's states and its undo record as they were.
            goneForGood.push_back(id);
            continue;
        }
        // A copy made in another database names the originals until its ids are translated; they must not hear
        // of it, nor the group of itself.
        if (got != Tarn::eOk || !member || member->database() != database() || member->objectId() == groupId)
            continue;
        KoDbImpObject* target = member->imp();
        // A member that already carries the entry is skipped, so it is not flagged as modified for
        // nothing.
        KoDbReactorList* reactors = target->reactorList();
        if (reactors && reactors->contains(entry))
            continue;
        const bool madeHere = !reactors;
        if (madeHere) {
            try {
                reactors = &target->madeReactorList();
            } catch (const std::bad_alloc&) {
                refuse();
            }
        }
        members.push_back({stub, target, reactors, madeHere});
        if (!reactors->makeRoomForOne())
            refuse();
    }
    // An id that can no longer be brought back is marked removed instead of being cut out, which
    // keeps the raw positions of the other entries valid.
    for (const KoDbObjectId id : goneForGood) {
        const std::size_t position = findVisible(id);
        if (position != kNone)
            setRemoved(position, true);
    }
    for (const Member& member : members) {
        // A member listed twice took the group the first time.
        if (!member.reactors->add(entry))
            continue;
        // The member is not the file's copy any more: it must be written again.
        KoDbStub* stub = member.stub;
        stub->setFlag(KoDbStub::kHasTransientReactors, true);
        stub->setFlag(KoDbStub::kFileCopyCurrent, false);
        stub->setFlag(KoDbStub::kModified, true);
        stub->setFlag(KoDbStub::kTouched, true);
    }
}

// Links the member first, so a refused id leaves the lists and the undo record unchanged. The
// position is raw and may equal ids.size(), which appends.
Tarn::ErrorStatus KoDbImpGroup::insertOne(std::size_t position, KoDbObjectId id)
{
    const Tarn::ErrorStatus status = link(id, true, true);
    if (status != Tarn::eOk)
        return status;
    // The undo code names the step that reverses this one: an insert is recorded as a delete of
    // this id at this raw position. When undo() gives no filer, nothing is recorded and the insert
    // goes on.
    if (KoDbZsfFiler* filer = undo(kUndoDeleteEntry)) {
        (void)filer->writeHardPointerId(KoDbHardPointerId(id));
        (void)filer->writeUInt32(static_cast<std::uint32_t>(position));
    }
    // ids and states must stay the same length with matching positions, so each insert or erase on
    // one is repeated on the other. The new entry starts with the erased bit if its object is
    // erased at this moment.
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(position), id);
    states.insert(states.begin() + static_cast<std::ptrdiff_t>(position), id.isErased() ? kErased : 0u);
    return Tarn::eOk;
}

// Inserts the whole list or none of it. The members are linked one by one, and the lists change
// only after the last has succeeded.
Tarn::ErrorStatus KoDbImpGroup::insertList(std::size_t position, const std::vector<KoDbObjectId>& list)
{
    std::vector<KoDbObjectId> attached;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::size_t i = 0; i < list.size() && status == Tarn::eOk; ++i) {
        status = link(list[i], true, true);
        // An id may stand twice in the list. For {A, B, A} the second A can meet an object still
        // open for write; that answer is accepted because A occurs earlier in the list, and A is
        // not noted in attached again. The same answer for an id without an earlier occurrence is
        // a real failure and ends the loop.
        if (status == Tarn::eWasOpenForWrite && std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                                                          list[i]) != list.begin() + static_cast<std::ptrdiff_t>(i))
            status = Tarn::eOk;
        else if (status == Tarn::eOk)
            attached.push_back(list[i]);
    }
    // Takes the reactor back from the members linked so far. Their detach results are ignored,
    // since the caller needs the status that stopped the insert.
    if (status != Tarn::eOk) {
        for (const KoDbObjectId id : attached)
            (void)link(id, false, false);
        return status;
    }
    // One record covers the whole insert: the ids with their count, then the raw position where
    // the block starts.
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

// Drops a raw range from both lists for good, unlike setRemoved(), which keeps the slot. It
// records no undo and does not touch the members' reactors. The caller must pass a range that lies
// inside the lists.
void KoDbImpGroup::deleteEntries(std::size_t position, std::size_t count)
{
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(position),
              ids.begin() + static_cast<std::ptrdiff_t>(position + count));
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(position),
                 states.begin() + static_cast<std::ptrdiff_t>(position + count));
}

// Sets or clears the removed bit of one raw entry. The reactor is a separate matter: removing
// callers detach it through link() themselves.
void KoDbImpGroup::setRemoved(std::size_t position, bool removed)
{
    // The code recorded is the opposite of the change: setting the bit writes kUndoClearRemoved,
    // clearing it writes kUndoSetRemoved. The id goes along with the raw position.
    if (KoDbZsfFiler* filer = undo(removed ? kUndoClearRemoved : kUndoSetRemoved)) {
        (void)filer->writeHardPointerId(KoDbHardPointerId(ids[position]));
        (void)filer->writeUInt32(static_cast<std::uint32_t>(position));
    }
    // Only this bit changes. An entry that is both erased and removed keeps its erased bit when
    // the removal is taken back, and so stays hidden until the object is unerased.
    if (removed)
        states[position] |= kRemoved;
    else
        states[position] &= ~kRemoved;
}

// Writes the count ahead of the ids, so that a reader knows how many to take.
void KoDbImpGroup::writeIds(KoDbZsfFiler* filer, const std::vector<KoDbObjectId>& list) const
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(list.size()));
    for (const KoDbObjectId id : list)
        (void)filer->writeHardPointerId(KoDbHardPointerId(id));
}

namespace {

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
    // A search per id costs about the list length times the group size, which is fine while either
    // side is small. Past the threshold on both sides, one pass builds a set of the visible ids
    // and each lookup becomes cheap.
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

// A null description is stored as an empty string, as in setDescription().
KoDbGroup::KoDbGroup(const char16_t* description, bool selectable) : KoDbGroup()
{
    impOf(this)->description = description ? description : u"";
    impOf(this)->selectable = selectable;
}

KoDbGroup::~KoDbGroup() = default;

// The iterator works on the group's own data, not on a copy of the ids; the caller receives the
// new object.
KoDbGroupIterator* KoDbGroup::newIterator()
{
    return new KoDbImpGroupIterator(impOf(this));
}

const char16_t* KoDbGroup::description() const
{
    return impOf(this)->description.c_str();
}

// The old text must be written to the undo filer before the assignment, because the record holds
// the value to go back to.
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
    // The old flag is recorded as 1 or 0, again before it is overwritten.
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
    // nameAt() hands back an allocated text; it is copied into the string and released with
    // delete[] here.
    char16_t* text = nullptr;
    status = KoDbDictionary::cast(object)->nameAt(group.objectId(), text);
    if (status == Tarn::eOk) {
        key = text;
        delete[] text;
    }
    // The dictionary may have been open already; it is closed only if this function opened it, or
    // another user's open would be ended.
    if (opened)
        (void)object->close();
    return status;
}

/// Gives the group's entry a new key; "*" makes the dictionary generate one.
Tarn::ErrorStatus rekey(const KoDbGroup& group, const char16_t* newKey)
{
    // The dictionary renames by old key, so the present key has to be looked up first. keyOf() has
    // closed any read open of its own by the time the dictionary is opened for write below.
    std::u16string key;
    Tarn::ErrorStatus status = keyOf(group, key);
    if (status != Tarn::eOk)
        return status;
    KoDbDictionary* object = nullptr;
    status = kodbOpenKoDbObject(object, group.ownerId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    const bool renamed = object->setName(key.c_str(), newKey);
    (void)object->close();
    return renamed ? Tarn::eOk : Tarn::eInvalidInput;
}

// A dictionary that cannot be opened also gives false, so false alone does not prove that the key
// is free.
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

// Returns a pointer into a buffer kept with the group. The next call refills the buffer and
// subClose() may clear it, so a caller who needs the name longer should use getName(). Null means
// that the key could not be read.
const char16_t* KoDbGroup::name() const
{
    KoDbImpGroup* imp = impOf(this);
    if (keyOf(*this, imp->cachedName) != Tarn::eOk)
        return nullptr;
    return imp->cachedName.c_str();
}

// Gives the caller a copy of its own. On failure the caller's pointer is not written.
Tarn::ErrorStatus KoDbGroup::getName(char16_t*& name) const
{
    std::u16string key;
    const Tarn::ErrorStatus status = keyOf(*this, key);
    if (status != Tarn::eOk)
        return status;
    name = kodb::newTextCopy(key);
    return Tarn::eOk;
}

// Renames the dictionary entry and keeps the anonymous flag in step with it. An empty name or a
// lone "*" asks for a generated key; "*A1" is refused, since a caller may not choose a key that
// starts with an asterisk.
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
        // Asking again for an anonymous name is an error here, whereas setAnonymous() answers eOk
        // in that case.
        if (isAnonymous())
            return Tarn::eInvalidInput;
        const Tarn::ErrorStatus status = rekey(*this, u"*");
        if (status != Tarn::eOk)
            return status;
        // The flag changes only after the rename has succeeded. The undo record holds its former
        // value, 0 here and 1 on the way back to a named group.
        if (KoDbZsfFiler* filer = imp->undo(kUndoAnonymous))
            (void)filer->writeInt16(0);
        imp->flags |= kAnonymous;
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus status = rekey(*this, name);
    // The new key is looked up after the rename to confirm that it took hold. A failure of any
    // kind on this path comes out as eInvalidInput, while the anonymous path passes on the status
    // from rekey().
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
    // A group without a readable key, such as one not yet in a database, just gets the flag. A key
    // that already starts with an asterisk is kept, so only an ordinary name is exchanged for a
    // generated one.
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

// Adds at the end of the raw list, behind hidden entries too. An id that was removed earlier is
// not visible and may be appended again; it then has two entries, the old one still marked
// removed.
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
    // This is a cheap first bound against the raw size. The index counts visible entries, so
    // insertionPoint() has the final word and gives kNone when there is no such place.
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
    // One id that is already visible refuses the whole list before any member is opened.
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

// Completes the reactors of a newly made group once it has an id. The base class closes first, and
// its failure is returned without touching the members.
Tarn::ErrorStatus KoDbGroup::subClose()
{
    if (const Tarn::ErrorStatus status = KoDbObject::subClose(); status != Tarn::eOk)
        return status;
    KoDbImpGroup* imp = impOf(this);
    // Members given to the group before it had an id could not take its reactor then. A close that ends an open
    // for notify (a member the group is changing tells it of its own close) is no close of the group: the members
    // it would join are those of a change not yet made, such as the one that a replace takes out.
    const bool endsNotify = isNotifyEnabled() || isNotifying();
    // The conditions narrow this to a real close, after writing, of an object that is still new
    // and has an id. Other closes just clear the cached name, so a pointer from name() must not be
    // used past them.
    if (isNewObject() && isWriteEnabled() && !endsNotify && !objectId().isNull()) {
        // An entry removed since is no member; an erased member is, and keeps the reactor that tells the group of
        // its unerase.
        std::vector<KoDbObjectId> members;
        members.reserve(imp->ids.size());
        for (std::size_t i = 0; i < imp->ids.size(); ++i)
            if ((imp->states[i] & kRemoved) == 0)
                members.push_back(imp->ids[i]);
        imp->attachDirectly(members);
    } else {
        imp->cachedName.clear();
    }
    return Tarn::eOk;
}

// The detach result is ignored, so a member that cannot be opened still leaves the group.
// removeAt() with a single index is stricter: it returns that failure and keeps the entry.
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
    // The index counts visible entries and must be below their number before rawOfVisible() may
    // translate it. With raw entries A, B (removed), C, index 1 means C at raw position 2.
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
    // Small sides are searched id by id, which yields positions in the order of the list. The
    // large case below yields them in raw order; callers mark each position on its own, so they
    // must not read a pairing with the list into the result.
    if (group.ids.size() < kSetThreshold || list.size() < kSetThreshold) {
        for (const KoDbObjectId id : list) {
            const std::size_t position = group.findVisible(id);
            if (position == kNone)
                return Tarn::eNotInGroup;
            positions.push_back(position);
        }
        return Tarn::eOk;
    }
    // A multiset counts how often an id is wanted. Each visible entry that matches uses up one
    // occurrence, and whatever is left at the end was not found in the group.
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
    // All ids are matched before the first detach, so an id that is no member refuses the call
    // with nothing changed.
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

// Puts another entity into the slot of a visible member, so the order of the group stays the same.
// Both objects are opened and checked before either changes, and each early return closes what was
// opened up to then.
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
    if (database() && newObject->database() != database()) {
        (void)newObject->close();
        return Tarn::eWrongDatabase;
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
    // A new member whose reactor list has no room for the group leaves the entry as it was.
    try {
        // The new member takes the reactor before the old one loses it. This is the step that can
        // lack memory, and failing here leaves the old member still attached.
        newObject->addPersistentReactor(objectId());
    } catch (const std::bad_alloc&) {
        (void)oldObject->close();
        (void)newObject->close();
        return Tarn::eOutOfMemory;
    }
    if (oldObject->hasPersistentReactor(objectId()))
        (void)oldObject->removePersistentReactor(objectId());
    (void)newObject->close();
    (void)oldObject->close();
    // The ids are written new first, then old: undoing is the same replacement with the roles
    // exchanged.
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
    // The sums are formed in std::size_t. In 32 bits an index of 0xFFFFFFFF plus 2 items would
    // wrap to 1 and pass the check; with a 64-bit size_t it does not.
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
    // Splits the entries into the block to move and the rest, both in their old order. seen is the
    // visible index of the current entry. Hidden entries inside the block's span go to the rest,
    // so only visible ones move.
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        const bool inBlock = imp->visible(i) && seen >= fromIndex && seen < std::size_t{fromIndex} + numItems;
        if (imp->visible(i))
            ++seen;
        (inBlock ? blockIds : restIds).push_back(imp->ids[i]);
        (inBlock ? blockStates : restStates).push_back(imp->states[i]);
    }
    // Finds the raw place in the rest where toIndex visible entries come before it. Moving 1 item
    // from 0 to 2 in A B C D leaves B C D; the entry with visible index 2 is D, so the result is B
    // C A D. Moving 2 items from 1 to 2 leaves A D, no entry has index 2, and the block goes to
    // the end: A D B C.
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
    // The indexes are recorded exchanged, since the way back moves the same number of items from
    // toIndex to fromIndex.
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
    // Reversing twice restores the order, so the undo record needs no data beyond its code. Hidden
    // entries are turned round along with the visible ones, and the states must follow the ids.
    std::reverse(imp->ids.begin(), imp->ids.end());
    std::reverse(imp->states.begin(), imp->states.end());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGroup::clear()
{
    assertWriteEnabled();
    KoDbImpGroup* imp = impOf(this);
    // Erased members are detached as well, because they still carry the reactor; entries marked
    // removed gave theirs up when they were removed. The lists may be emptied only after this
    // loop, which reads them.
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

// Appends to the caller's array without clearing it, so the return value is the number added by
// this call and not the array's length.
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

// Gives the index among visible entries: for A, B (removed), C the answer for C is 1. The index is
// not written when the id is not found.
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

// A position past the end gives 0, the same as an entry with no bit set; rawEntryCount() tells the
// valid range.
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

// Called by a member through its reactor when it is erased or unerased. The entry keeps its slot,
// so an unerase brings the member back at its old place.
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
        // Only the erased bit follows the member. An entry that the user removed keeps that bit
        // and stays hidden after an unerase.
        if (erasing)
            imp->states[i] |= kErased;
        else
            imp->states[i] &= ~kErased;
    }
    if (upgraded)
        (void)downgradeToNotify(wasWritable);
    // An object that the group no longer lists has a left-over reactor, which is dropped so that
    // it stops sending notices here.
    if (!found)
        (void)const_cast<KoDbObject*>(object)->removePersistentReactor(objectId());
}

void KoDbGroup::goodbye(const KoDbObject* object)
{
    if (!object)
        return;
    KoDbImpGroup* imp = impOf(this);
    const KoDbObjectId id = object->objectId();
    // The object itself is going away, so its entries are cut out instead of marked. Walking from
    // the back keeps the positions still to be visited valid after each deletion.
    for (std::size_t i = imp->ids.size(); i-- > 0;)
        if (imp->ids[i] == id)
            imp->deleteEntries(i, 1);
}

// Erasing the group takes its reactor off the members, and unerasing puts it back. The lists are
// left as they are, so the group returns with the same members in the same order.
Tarn::ErrorStatus KoDbGroup::subErase(bool erasing)
{
    Tarn::ErrorStatus status = KoDbObject::subErase(erasing);
    if (status != Tarn::eOk)
        return status;
    KoDbImpGroup* imp = impOf(this);
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        // A copy brought in from another drawing names the originals until its ids are translated, and redo
        // brings it back in that state before it reads its last one: the originals must not hear of it.
        if ((imp->states[i] & kRemoved) != 0 || (!imp->ids[i].isNull() && imp->ids[i].database() != database()))
            continue;
        // The second argument is true for an unerase, which attaches. requireEntity is false, so a
        // listed object that is not an entity is passed over instead of failing the erase.
        status = imp->link(imp->ids[i], !erasing, false);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}
