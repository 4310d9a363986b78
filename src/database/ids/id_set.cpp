/*
 * Keeps a set of object ids without duplicates or nulls, searched by address and walked in handle
 * order through a sorted copy made on demand. Adding and removing first write an undo step that
 * names the opposite action, and partial undo carries such a step out through the same two
 * methods. Binary filing passes the members on for some filer types only, while exchange filing
 * always does. Reading replaces the members directly, without the database check and the undo
 * steps of a normal add.
 */
#include <kodb/database/ids/id_set.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/ids/handle_order.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"

#include <algorithm>
#include <set>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbIdSet, KoDbObject, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 20,
                         .proxyFlags = KoDbProxyFlags::kCloningAllowed | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"IDSET", .appName = u"Plexibase Classes")

namespace {

// Says what undo has to do, not what was done: add() records kRemoveAgain and remove() records
// kAddBack.
enum Step : std::int16_t {
    kAddBack = 0,
    kRemoveAgain = 1,
};

// The exchange record: the count, then each member in a group of its own.
enum Group : std::int16_t {
    kMemberCountGroup = 90,
    kMemberGroup = 330,
};

} // namespace

/// The members by id, and the same in handle order for what reaches a file or a caller: an id is an address, and
/// the order of addresses changes from run to run.
struct KoDbIdSet::Members
{
    // Change it only through the methods below, which also empty the sorted copy.
    std::set<std::uint64_t> ids;

    void insert(KoDbObjectId id)
    {
        ids.insert(id.asValue());
        ordered.clear();
    }
    void erase(KoDbObjectId id)
    {
        ids.erase(id.asValue());
        ordered.clear();
    }
    void clear()
    {
        ids.clear();
        ordered.clear();
    }

    // The reference is to the stored copy, which the next change empties, so a loop over it must
    // not add or remove members.
    const std::vector<KoDbObjectId>& inHandleOrder() const
    {
        // Comparing sizes is enough only because every change empties the copy, leaving it either
        // empty or complete. Otherwise, swapping B for C in {A, B} would keep the size at 2 and go
        // unnoticed.
        if (ordered.size() != ids.size()) {
            ordered.clear();
            for (const std::uint64_t id : ids)
                ordered.emplace_back(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(id)));
            std::sort(ordered.begin(), ordered.end(), kodb::ByHandle{});
        }
        return ordered;
    }

private:
    mutable std::vector<KoDbObjectId> ordered;
};

namespace {

class KoDbImpIdSet : public KoDbImpObject
{
public:
    explicit KoDbImpIdSet(KoDbIdSet* owner) : KoDbImpObject(owner) {}
    // Owned by the KoDbIdSet, whose constructor makes it and whose destructor deletes it; this
    // class does not free it.
    KoDbIdSet::Members* members = nullptr;
};

} // namespace

KoDbIdSet::KoDbIdSet() : KoDbObject(new KoDbImpIdSet(this))
{
    static_cast<KoDbImpIdSet*>(imp())->members = new Members;
}

KoDbIdSet::~KoDbIdSet()
{
    // Done in the destructor's body, while the base part that gives access to the implementation
    // object still exists.
    delete static_cast<KoDbImpIdSet*>(imp())->members;
}

KoDbIdSet::Members& KoDbIdSet::members() const
{
    return *static_cast<KoDbImpIdSet*>(imp())->members;
}

void KoDbIdSet::recordStep(std::int16_t step, KoDbObjectId id)
{
    // Without a filer nothing is recorded and the caller's change goes ahead. The step and the id
    // must be written in the order in which applyPartialUndo() reads them.
    KoDbZsfUndoFiler* filer = kodb::undo::recordItem(*imp(), false, KoDbImpObject::kUndoModify);
    if (!filer)
        return;
    (void)filer->writeAddress(KoDbIdSet::desc());
    (void)filer->writeInt16(step);
    (void)filer->writeSoftPointerId(id);
}

bool KoDbIdSet::add(KoDbObjectId id)
{
    if (id.isNull() || (database() && (!id.isValid() || id.database() != database())))
        return false;
    // A duplicate returns before the undo step is written. A step recorded for it would make undo
    // remove a member that was there before the call.
    if (contains(id))
        return false;
    assertWriteEnabled(0, 0);
    recordStep(kRemoveAgain, id);
    members().insert(id);
    return true;
}

bool KoDbIdSet::remove(KoDbObjectId id)
{
    // An absent id needs no write access and leaves no step, so undo cannot add something that was
    // never a member.
    if (!contains(id))
        return false;
    assertWriteEnabled(0, 0);
    recordStep(kAddBack, id);
    members().erase(id);
    return true;
}

bool KoDbIdSet::contains(KoDbObjectId id) const
{
    return members().ids.contains(id.asValue());
}

// Records no step for the single members, unlike remove().
void KoDbIdSet::clear()
{
    assertWriteEnabled();
    members().clear();
}

std::int32_t KoDbIdSet::count() const
{
    return static_cast<std::int32_t>(members().ids.size());
}

KoDbObjectId KoDbIdSet::first() const
{
    const std::vector<KoDbObjectId>& ordered = members().inHandleOrder();
    return ordered.empty() ? KoDbObjectId::kNull : ordered.front();
}

// The id passed in need not be a member, so a walk can go on after removing the one it stands on:
// with handles 10, 20 and 30, removing 20 and asking for what follows it gives 30. Null marks the
// end, which is unambiguous because null is never a member.
KoDbObjectId KoDbIdSet::next(KoDbObjectId after) const
{
    const std::vector<KoDbObjectId>& ordered = members().inHandleOrder();
    const auto found = std::upper_bound(ordered.begin(), ordered.end(), after, kodb::ByHandle{});
    return found == ordered.end() ? KoDbObjectId::kNull : *found;
}

namespace {

/// Only drawing files and undo records carry the members; reading follows the same rule as writing.
bool carriesMembers(const KoDbZsfFiler& filer)
{
    return filer.filerType() == KoDb::kFileFiler || filer.filerType() == KoDb::kUndoFiler;
}

} // namespace

Tarn::ErrorStatus KoDbIdSet::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk || !carriesMembers(*filer))
        return status;
    (void)filer->writeUInt32(static_cast<std::uint32_t>(members().ids.size()));
    for (const KoDbObjectId id : members().inHandleOrder())
        (void)filer->writeSoftPointerId(id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbIdSet::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk || !carriesMembers(*filer))
        return status;
    // Reached only when the filer carries members; under the other filer types the present ones
    // stay as they are.
    members().clear();
    std::uint32_t count = 0;
    (void)filer->readUInt32(&count);
    // The filer's status is tested on each turn, so a count larger than the data ends at the first
    // failed read. Repeated ids merge, so count() can be lower than the number read.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) == Tarn::eOk && !id.isNull())
            members().insert(id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbIdSet::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbIdSet");
    (void)filer->writeInt32(kMemberCountGroup, count());
    for (const KoDbObjectId id : members().inHandleOrder())
        (void)filer->writeObjectId(kMemberGroup, id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbIdSet::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Cleared before looking for this class's data, so a record without it gives an empty set.
    members().clear();
    if (!filer->atSubclassData(u"KoDbIdSet"))
        return filer->filerStatus();
    // The members are those listed, whatever the count says.
    resbuf item{};
    // Runs until no further group can be read. Groups other than members, the count among them,
    // are passed over, and so are members with a zero value.
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kMemberGroup && item.resval.rlname[0] != 0)
            members().insert(
                KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0]))));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbIdSet::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of other classes are handed on before anything is read, so that the base class finds
    // the filer where it was.
    if (recordClass != KoDbIdSet::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    KoDbSoftPointerId id;
    (void)filer->readInt16(&step);
    (void)filer->readSoftPointerId(&id);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Undoing an add of X calls remove(X), which in turn records kAddBack. A step that changes
    // nothing, such as removing an absent id, is still reported as eOk.
    if (step == kAddBack)
        (void)add(id);
    else
        (void)remove(id);
    return Tarn::eOk;
}
