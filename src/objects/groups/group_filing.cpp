// The filing of a group in both formats, and the replay of its partial undo records.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/groups/group.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"
#include "objects/dictionaries/partial_undo.h"
#include "objects/groups/group_imp.h"
#include "runtime/host/fatal.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

using namespace kodb::groups;

// Filing

Tarn::ErrorStatus KoDbGroup::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpGroup* imp = impOf(this);
    (void)filer->writeString(imp->description.c_str());
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->flags));
    (void)filer->writeInt16(imp->selectable ? 1 : 0);
    // Two layouts share this record. Undo and page filers get the raw entries, hidden ones
    // included, each followed by its state, because partial undo records name raw positions that
    // must still match after the group is read back. Other filers get just the visible ids. With
    // states 0, 1, 0 the first layout writes a count of 3 and three pairs of id and state, the
    // second a count of 2 and two ids.
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kUndoFiler || type == KoDb::kPageFiler) {
        (void)filer->writeInt32(static_cast<std::int32_t>(imp->ids.size()));
        for (std::size_t i = 0; i < imp->ids.size(); ++i) {
            (void)filer->writeHardPointerId(KoDbHardPointerId(imp->ids[i]));
            (void)filer->writeInt16(static_cast<std::int16_t>(imp->states[i]));
        }
    } else {
        (void)filer->writeInt32(static_cast<std::int32_t>(imp->visibleCount()));
        // This test has to agree with visibleCount(): the reader takes as many ids as the count
        // announces, so a loop that wrote more or fewer would shift whatever is filed next.
        for (std::size_t i = 0; i < imp->ids.size(); ++i)
            if (imp->visible(i))
                (void)filer->writeHardPointerId(KoDbHardPointerId(imp->ids[i]));
    }
    // The results of the single writes are dropped, so a failure among them is reported through
    // the filer's own status.
    return filer->filerStatus();
}

// Reads the fields in the order zsfOutFields writes them. Description, flags, selectable and count
// go into locals first, so a failed count or a negative one leaves those fields and the entries as
// they were. After that the old entries are dropped and rebuilt one by one, and a failure among
// the ids returns with the entries read up to then.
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
    // The status is set on the filer as well as returned, so that code asking the filer later also
    // sees the refusal.
    if (count < 0) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return Tarn::eInvalidInput;
    }
    // A null pointer must not reach the string assignment, which would read through it; it becomes
    // an empty description.
    imp->description = description.kwszPtr() ? description.kwszPtr() : u"";
    // The way through the unsigned type keeps the sign from spreading into the upper half: 0x8000
    // arrives as -32768 and is stored as 32768, not as 0xFFFF8000.
    imp->flags = static_cast<std::uint16_t>(flags);
    imp->selectable = selectable != 0;
    // ids and states run in parallel, one state for each id at the same index. visible() indexes
    // states unchecked, so both are cleared together here and grow together in the loop.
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
        // Without states the positions carry no meaning and a null id is dropped. With states a
        // null entry is kept, since dropping it would move the raw positions of the entries behind
        // it.
        if (!withStates && id.isNull())
            continue;
        imp->ids.push_back(id);
        imp->states.push_back(static_cast<std::uint16_t>(state));
    }
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    if (version == KoDb::kZsfR12 && type == KoDb::kFileFiler) {
        // The members in drawings of that release keep no reactor of their group: the group attaches itself to
        // those it can reach now.
        if (objectId().isNull()) {
            kodb::hostPrint(u"Group:" + imp->description + u": was not defined in GroupTable");
            return Tarn::eNullObjectId;
        }
        // attachDirectly reports lack of memory by an exception, while this method answers with a
        // status, so it is translated here. The fields and entries read above stay in the group.
        try {
            imp->attachDirectly(imp->ids);
        } catch (const std::bad_alloc&) {
            return Tarn::eOutOfMemory;
        }
    }
    // Must come after the flags were taken from the filer, as that assignment would wipe the two
    // bits again.
    if (type == KoDb::kIdXlateFiler)
        imp->flags |= kAnonymous | kNotAccessible;
    return filer->filerStatus();
}

namespace {

// The groups of the "KoDbGroup" subclass.
enum Group : std::int16_t {
    kGroupDescription = 300,
    kGroupFlags = 70,
    kGroupSelectable = 71,
    // Written once for each member filed; the order of these items is the order of the members.
    kGroupMember = 340,
};

} // namespace

// The members follow without a count, since the reader collects member items until it meets
// another code. States are not written: hidden entries are skipped, as are ids whose
// objectLeftOnDisk() holds, and a file reader gives each member the state 0.
Tarn::ErrorStatus KoDbGroup::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpGroup* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbGroup");
    (void)filer->writeString(kGroupDescription, imp->description.c_str());
    (void)filer->writeInt16(kGroupFlags, static_cast<std::int16_t>(imp->flags));
    (void)filer->writeInt16(kGroupSelectable, imp->selectable ? 1 : 0);
    for (std::size_t i = 0; i < imp->ids.size(); ++i)
        if (imp->visible(i) && !imp->ids[i].objectLeftOnDisk())
            (void)filer->writeObjectId(kGroupMember, imp->ids[i]);
    return filer->filerStatus();
}

// Collects the items in locals, whatever their order, until a code that is not the group's own,
// then applies them by filer type. A file filer replaces the contents outright; a bag filer edits
// the existing group and records undo. For other filer types the items are consumed and the group
// keeps its contents.
Tarn::ErrorStatus KoDbGroup::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbGroup"))
        return filer->filerStatus();
    KoDbImpGroup* imp = impOf(this);
    // The locals start from the present values, so a field whose item is absent stays as it is.
    // The member list starts empty instead: a bag that holds a description but no member item
    // removes all visible members.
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
        if (item.restype == kGroupFlags) {
            flags = static_cast<std::uint16_t>(item.resval.rint);
        } else if (item.restype == kGroupSelectable) {
            selectable = item.resval.rint != 0;
        } else if (item.restype == kGroupDescription) {
            description = item.resval.rstring ? item.resval.rstring : u"";
        } else if (item.restype == kGroupMember) {
            members.emplace_back(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
        } else {
            (void)filer->pushBackItem();
            // The item just handed back belongs to the next reader. Leaving here, before readAny
            // is set, keeps it from counting as data of the group.
            break;
        }
        readAny = true;
    }
    // An object that already has an id and got no item of its own is left untouched, rather than
    // emptied by the empty member list.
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
        // One flag per raw entry, so that an entry answers for one listed id at most. With entries
        // A, B, C and the list C, A, D, the flags of A and C are set, D is added and B is removed,
        // leaving A, C, D. An id listed twice but present once goes to the added ones the second
        // time.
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
        // Additions come before removals and go to the end, so the raw positions below existing,
        // by which kept is indexed, do not move.
        for (const KoDbObjectId id : added) {
            const Tarn::ErrorStatus status = imp->insertOne(imp->ids.size(), id);
            if (status != Tarn::eOk)
                return status;
        }
        for (std::size_t i = 0; i < existing; ++i) {
            if (!imp->visible(i) || kept[i])
                continue;
            // Here the member has to be opened: a failure returns before the entry is marked, so
            // the mark and the member's reactor list stay in step.
            const Tarn::ErrorStatus status = imp->link(imp->ids[i], false, true);
            if (status != Tarn::eOk)
                return status;
            // The entry is marked, not taken out of ids, which keeps the raw positions behind it
            // valid for this loop and for the undo records.
            imp->setRemoved(i, true);
        }
        (void)setSelectable(selectable);
        (void)setDescription(description.c_str());
        // Just these two bits are taken from the list, and a bit that already agrees records
        // nothing. The record holds the old value: going from flags 1 to 2 writes 1 for kAnonymous
        // and 0 for kNotAccessible.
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

namespace {

// A list of ids as the undo records keep them: the count, then each id.
bool readIds(KoDbZsfFiler* filer, std::vector<KoDbObjectId>& list)
{
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        KoDbHardPointerId id;
        if (filer->readHardPointerId(&id) != Tarn::eOk)
            return false;
        // On a failed read the list keeps the ids read so far; the callers return without using
        // them.
        list.push_back(id);
    }
    return true;
}

// The steps that mark entries removed or present again: one entry at its position, a list of entries wherever
// they stand, or a list at positions of the record's own. A position that does not hold the entry named is refused.
Tarn::ErrorStatus replayRemovalMark(KoDbImpGroup* imp, KoDbZsfFiler* filer, UndoStep step)
{
    switch (step) {
    case kUndoSetRemoved:
    case kUndoClearRemoved: {
        KoDbHardPointerId id;
        std::uint32_t position = 0;
        if (filer->readHardPointerId(&id) != Tarn::eOk || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        // The range test must come first, as it guards the index in the second test.
        if (position >= imp->ids.size() || imp->ids[position] != id)
            return Tarn::eInvalidInput;
        // One flag steers both halves of the step: marking an entry removed takes the group off
        // the member's reactors, clearing the mark puts it back. The result of link() is dropped,
        // so the mark changes even when the member cannot be opened.
        const bool removing = step == kUndoSetRemoved;
        (void)imp->link(id, !removing, false);
        imp->setRemoved(position, removing);
        return Tarn::eOk;
    }
    case kUndoSetRemovedList:
    case kUndoClearRemovedList: {
        std::vector<KoDbObjectId> list;
        if (!readIds(filer, list))
            return filer->filerStatus();
        const bool removing = step == kUndoSetRemovedList;
        for (const KoDbObjectId id : list) {
            // Without a position in the record, the first raw entry with the id is taken, whatever
            // its state. An id that the group no longer holds is passed over without an error.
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
        // The record holds the ids, then a start, then one position for each id in the same order.
        // For two ids with start 2 and positions 2 and 5, raw entries 2 and 5 are marked and those
        // between stay as they are. The start serves as a lower bound for the positions.
        std::uint32_t start = 0;
        if (!readIds(filer, list) || filer->readUInt32(&start) != Tarn::eOk)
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
    default: return Tarn::eInvalidInput;
    }
}

// The steps that change the list of entries: the whole list with its states, or one entry or a run of them
// deleted or inserted at a position; each records its inverse.
Tarn::ErrorStatus replayEntryChange(KoDbImpGroup* imp, KoDbZsfFiler* filer, UndoStep step)
{
    switch (step) {
    case kUndoEntries: {
        std::vector<KoDbObjectId> list;
        if (!readIds(filer, list))
            return filer->filerStatus();
        // The states follow as a run of their own after all ids, unlike in zsfOutFields, where id
        // and state alternate. Everything is read before the group changes, so a short record
        // leaves it intact.
        std::vector<std::uint32_t> states;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::int16_t state = 0;
            if (filer->readInt16(&state) != Tarn::eOk)
                return filer->filerStatus();
            states.push_back(static_cast<std::uint16_t>(state));
        }
        // The inverse has to be written while ids and states still hold the old list. No reactor
        // is touched in this step; it exchanges the two lists alone.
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
        // Recorded before the deletion, with the id and position that the insertion step reads
        // back in this order.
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
        // A position equal to the size is allowed and appends; the deletion above needs an
        // existing entry and refuses it.
        if (position > imp->ids.size())
            return Tarn::eInvalidIndex;
        return imp->insertOne(position, id);
    }
    case kUndoDeleteEntries: {
        std::vector<KoDbObjectId> list;
        std::uint32_t position = 0;
        if (!readIds(filer, list) || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        // The sum is formed in std::size_t, so where that type has 64 bits a large position cannot
        // wrap round to a small one. The length test also protects std::equal from running past
        // the end: with 5 entries, position 3 and 3 ids, 6 exceeds 5 and the record is refused.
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
        if (!readIds(filer, list) || filer->readUInt32(&position) != Tarn::eOk)
            return filer->filerStatus();
        if (position > imp->ids.size())
            return Tarn::eInvalidIndex;
        // Reactors and the inverse record are left to insertList, so neither is handled here.
        return imp->insertList(position, list);
    }
    default: return Tarn::eInvalidInput;
    }
}

} // namespace

// Plays back one record: a 16-bit step, then the data that step needs. Records of another class go
// to the base. Several steps are replayed through the group's ordinary operations, the others
// through the helpers above.
Tarn::ErrorStatus KoDbGroup::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbGroup::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    assertWriteEnabled(0, 0);
    KoDbImpGroup* imp = impOf(this);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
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
    // The step carries no data, because reversing a second time restores the order.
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
    case kUndoClearRemoved:
    case kUndoSetRemovedList:
    case kUndoClearRemovedList:
    case kUndoSetRemovedFrom:
    case kUndoClearRemovedFrom: return replayRemovalMark(imp, filer, static_cast<UndoStep>(step));
    case kUndoAnonymous:
    case kUndoNotAccessible: {
        std::int16_t value = 0;
        if (filer->readInt16(&value) != Tarn::eOk)
            return filer->filerStatus();
        const std::uint32_t bit = step == kUndoAnonymous ? kAnonymous : kNotAccessible;
        // The inverse carries the opposite value under the same step, so undo and redo share this
        // case: a record with 1 sets the bit and leaves a record with 0.
        if (KoDbZsfFiler* inverse = imp->undo(static_cast<UndoStep>(step)))
            (void)inverse->writeInt16(value != 0 ? 0 : 1);
        imp->flags = value != 0 ? (imp->flags | bit) : (imp->flags & ~bit);
        return Tarn::eOk;
    }
    case kUndoEntries:
    case kUndoDeleteEntry:
    case kUndoInsertEntry:
    case kUndoDeleteEntries:
    case kUndoInsertEntries: return replayEntryChange(imp, filer, static_cast<UndoStep>(step));
    case kUndoReplace: {
        KoDbHardPointerId current;
        KoDbHardPointerId restore;
        if (filer->readHardPointerId(&current) != Tarn::eOk || filer->readHardPointerId(&restore) != Tarn::eOk)
            return filer->filerStatus();
        // The order in the record matters: first the id that stands in the group now, then the one
        // that takes its place.
        return replace(current, restore);
    }
    default: return Tarn::eInvalidInput;
    }
}
