/*
 * Keeps the draw order of the entities of one block as a map from entity to sort handle, where an
 * entity without an entry sorts by its own handle. Reordering hands the existing sort handles out
 * again among the entities, so the rest of the block keeps its place. Changes of sort handles run
 * between beginBatch and endBatch, which frame them as one undo item that applyPartialUndo reads
 * back. The table lives in the extension dictionary of its block; the functions near the end find
 * it there, create it on request and walk the block's entities for it.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"

#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"
#include <string>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbSortentsTable, KoDbObject, .drawingVersion = KoDb::kZsfR13, .ztxName = u"SORTENTSTABLE",
                         .appName = u"Plexibase Classes")

namespace {

// The groups of the "KoDbSortentsTable" subclass: the block, then each entity with the handle that it sorts by.
enum Group : std::int16_t {
    kGroupBlock = 330,
    kGroupEntity = 331,
    kGroupSortHandle = 5,
};

// The lookups and the creation of the table share this key in the extension dictionary of the
// block; a table stored under another key would not be found by them.
constexpr const char16_t* kSortentsKey = u"TARN_SORTENTS";

// The opcode follows the class descriptor in an undo record and tells applyPartialUndo how to read
// the rest. Writer and reader must agree on the layout: a list of id and handle pairs ended by a
// null id for sort handles, a single id for the block and for the two entry steps.
enum SortentsUndo : std::int16_t {
    kUndoBothSteps = 0,
    kUndoSortHandles = 2,
    kUndoBlock = 3,
    kUndoInsertOwn = 4,
    kUndoRemoveEntry = 5,
};

std::uint64_t handleOf(KoDbObjectId id)
{
    return id.isNull() ? 0 : id.handle().value();
}

} // namespace

/// The state of a draw-order table: the entries by entity, and the block.
class KoDbImpSortentsTable
{
public:
    explicit KoDbImpSortentsTable(KoDbSortentsTable* owner) : mPublic(owner) {}

    KoDbSortentsTable* mPublic;
    // Holds only the exceptions: an entity missing here sorts by its own handle. Most changes drop
    // an entry that equals the own handle, but a swap or a replayed insert can leave one, so the
    // presence of an entry does not prove a changed order. The iteration order is that of the
    // hash, so code that writes or reports sorts first.
    std::unordered_map<KoDbStub*, std::uint64_t> mEntries;
    KoDbObjectId mBlock;

    // The batch of sort-handle changes of one operation, written as one undo item.
    int mBatchDepth = 0;
    // Set only while a batch is open and undo is being recorded; null means that changes go into
    // the map without a record.
    KoDbZsfFiler* mBatchFiler = nullptr;

    KoDbImpObject& object() const { return *mPublic->imp(); }

    // The effective sort handle, which all comparisons of draw order by sort handle rest on. An
    // entity with own handle 0x20 and no entry answers 0x20; with an entry of 0x35 it answers
    // 0x35. A null id without an entry answers 0.
    std::uint64_t sortHandle(KoDbObjectId id) const
    {
        const auto found = mEntries.find(id.stub());
        return found != mEntries.end() ? found->second : handleOf(id);
    }

    // Tells whether an entity may take part in this table: its stub must be alive, not erased, and
    // standing in the list of the table's block. The tests run from the cheapest precondition on,
    // since the later ones follow the stub that the first has established.
    Tarn::ErrorStatus validate(KoDbObjectId id) const
    {
        // An id whose database is gone has no stub left to ask.
        if (id.isNull() || !id.isValid() || !kodb::space::slotOf(id.stub()))
            return Tarn::eInvalidInput;
        if (id.isErased())
            return Tarn::eWasErased;
        // The forwarded stub is asked here, since the stub of the id itself may pass on to another
        // one that carries the state.
        if (id.stub()->forwarded()->isPermanentlyErased())
            return Tarn::ePermanentlyErased;
        if (mBlock.isNull())
            return Tarn::eInvalidOwnerObject;
        // Membership is decided by the list that the entity stands in: the header stub of that
        // list must be the block of this table. An entity of another block is refused even when an
        // entry for it exists.
        KoDbSpace* holder = id.stub()->space();
        if (!holder || KoDbObjectId(holder->getHeaderStub()) != mBlock)
            return Tarn::eInvalidInput;
        return Tarn::eOk;
    }

    // Checks each id first and then looks for repeats on a sorted copy, so the caller's order is
    // untouched. An empty list passes; callers that need at least one entity have to test for that
    // themselves.
    Tarn::ErrorStatus validateList(const KoArray<KoDbObjectId>& ids) const
    {
        for (const KoDbObjectId id : ids)
            if (const Tarn::ErrorStatus status = validate(id); status != Tarn::eOk)
                return status;
        std::vector<KoDbObjectId> sorted(ids.begin(), ids.end());
        std::sort(sorted.begin(), sorted.end());
        return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ? Tarn::eDuplicateKey : Tarn::eOk;
    }

    // Opens a batch, or joins the one already open. Only the outermost call writes the head of the
    // undo item, so an operation can call another that batches and still leave a single item. Each
    // call needs its endBatch.
    void beginBatch()
    {
        mPublic->assertWriteEnabled(0, 0);
        if (mBatchDepth++ > 0)
            return;
        // While the object is cancelling its changes nothing is recorded, as with single items in
        // recordItem; the changes to the map still take place.
        mBatchFiler = object().hasFlag(KoDbImpObject::kCancelling) ? nullptr : kodb::space::undoFilerFor(object());
        if (mBatchFiler) {
            (void)mBatchFiler->writeAddress(KoDbSortentsTable::desc());
            (void)mBatchFiler->writeInt16(kUndoSortHandles);
        }
    }

    void endBatch()
    {
        if (--mBatchDepth > 0)
            return;
        // The null id ends the list of pairs. The replay reads pairs until it meets this id, so
        // without it the reader would run on into whatever follows in the undo data.
        if (mBatchFiler)
            (void)mBatchFiler->writeSoftPointerId(KoDbObjectId::kNull);
        mBatchFiler = nullptr;
    }

    // Gives an entity a sort handle and keeps the map small: a handle equal to the entity's own
    // removes the entry instead of storing it. Undo is recorded only inside a batch, so callers
    // that need it must have called beginBatch.
    void setSortHandle(KoDbObjectId id, std::uint64_t handle)
    {
        const auto found = mEntries.find(id.stub());
        if (found != mEntries.end() && found->second == handle)
            return;
        // The record holds the value from before the change, so it must be written before the
        // entry is erased; afterwards sortHandle would answer the entity's own handle.
        if (mBatchFiler) {
            (void)mBatchFiler->writeSoftPointerId(id);
            (void)mBatchFiler->writeKoDbHandle(KoDbHandle(sortHandle(id)));
        }
        if (found != mEntries.end())
            mEntries.erase(found);
        // With own handle 0x20, setting 0x35 stores an entry, and setting 0x20 later leaves none,
        // which brings the entity back to its default place.
        if (handle != handleOf(id))
            mEntries.emplace(id.stub(), handle);
    }

    // Writes an undo item that carries a single id, for the block and for entries inserted or
    // removed. Replaying such an item calls this again with the opposite step, which lets the step
    // be taken back in the other direction.
    void recordItem(std::int16_t opcode, KoDbObjectId id)
    {
        if (object().hasFlag(KoDbImpObject::kCancelling))
            return;
        if (KoDbZsfFiler* filer = kodb::space::undoFilerFor(object())) {
            (void)filer->writeAddress(KoDbSortentsTable::desc());
            (void)filer->writeInt16(opcode);
            (void)filer->writeSoftPointerId(id);
        }
    }

    // The block's entities in list order, erased ones too when asked.
    Tarn::ErrorStatus blockEntities(std::vector<KoDbObjectId>& ids, bool withErased)
    {
        ids.clear();
        return kodb::space::walkSortentsBlock(
            *this,
            [&ids](KoDbObjectId id) {
                ids.push_back(id);
                return 0;
            },
            !withErased);
    }

    // Equal sort handles are spread out: each that is not above the one before it takes that one plus one. An
    // audit reports each run of such entities once, by the pair that starts it, and changes them only when it
    // fixes. Answers the number of runs found.
    std::int32_t repairDuplicates(KoDbAuditInfo* audit = nullptr)
    {
        // Works on the effective handles, so an entry can collide with the own handle of an entity
        // that has no entry. Handles 10, 10, 10, 11, 20 become 10, 11, 12, 13, 20: the 11 has to
        // move too, because the values before it have grown past it, while 20 stays and ends the
        // run.
        std::vector<KoDbObjectId> ids;
        if (blockEntities(ids, false) != Tarn::eOk)
            return 0;
        std::vector<std::pair<std::uint64_t, KoDbObjectId>> pairs;
        for (const KoDbObjectId id : ids) {
            if (validate(id) != Tarn::eOk)
                break;
            pairs.emplace_back(sortHandle(id), id);
        }
        if (pairs.size() < 2)
            return 0;
        // The stable sort keeps list order among equal handles, so the entity that comes first in
        // the block keeps its handle and the later ones are raised above it.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // A table that is not open for write is only reported on, even when the audit asks for
        // fixes, since setSortHandle would change it.
        const bool writable = mPublic->isWriteEnabled();
        const bool change = !audit || audit->fixErrors();
        std::int32_t runs = 0;
        bool inRun = false;
        std::uint64_t previous = pairs.front().first;
        for (std::size_t at = 1; at < pairs.size(); ++at) {
            std::uint64_t handle = pairs[at].first;
            if (handle > previous) {
                inRun = false;
                previous = handle;
                continue;
            }
            handle = previous + 1;
            // Only the first collision of a run is reported; the following entities of the same
            // run are raised without another message. The count of runs rises only with an audit,
            // so a call without one answers 0 whatever it changed.
            if (audit && !inRun) {
                ++runs;
                audit->errorsFound(1);
                const std::u16string value =
                    u"Error for Entry (" + hexHandle(pairs[at - 1].second) + u"," + hexHandle(pairs[at].second) + u")";
                audit->printError(mPublic, value.c_str(), tarnErrorStatusText(Tarn::eDuplicateKey),
                                  audit->fixErrors() ? u"fixed" : u"");
                if (audit->fixErrors() && writable)
                    audit->errorsFixed(1);
            }
            inRun = true;
            if (change && writable) {
                setSortHandle(pairs[at].second, handle);
                // The handles rise along the list, so the last one is the highest and the only one
                // to compare. If it reaches the next handle the database would give out, that seed
                // moves behind it; otherwise a new entity could get an own handle equal to this
                // sort handle. A last handle of 50 with a seed of 50 makes the seed 51.
                if (at + 1 == pairs.size())
                    if (KoDbDatabase* database = mPublic->database();
                        database && database->handseed().value() <= handle)
                        (void)database->setHandseed(KoDbHandle(handle + 1));
            }
            // The planned handle counts as taken even when nothing was written, so a pass that
            // only reports meets the same runs as one that changes them.
            previous = handle;
        }
        return runs;
    }

    static std::u16string hexHandle(KoDbObjectId id)
    {
        // The buffer has the capacity that the handle class names for its text form, and starts as
        // a valid string.
        char16_t text[KoDbHandle::kTextCapacity] = u"0";
        id.handle().getIntoAsciiBuffer(text);
        return text;
    }

    Tarn::ErrorStatus move(const KoArray<KoDbObjectId>& moving, KoDbObjectId target, bool above, bool toEnd);
    /// A change of the order of a space goes to the host's hook, and to the graphics when DRAWORDERCTL asks.
    void tellHostOfMove(const std::vector<KoDbObjectId>& ids) const;
    void tellGraphics(const std::vector<KoDbObjectId>& ids) const;
};

// Places the moving entities directly above or below the target, or at one end of the block, by
// building the wanted order and dealing the sorted handles out along it. With A, B, C, D at 10,
// 20, 30, 40, moving A above C gives the order B, C, A, D and thus B 10, C 20, A 30, D 40. With
// toEnd the target given is ignored and found here.
Tarn::ErrorStatus KoDbImpSortentsTable::move(const KoArray<KoDbObjectId>& moving, KoDbObjectId target, bool above,
                                             bool toEnd)
{
    const Tarn::ErrorStatus valid = validateList(moving);
    if (valid != Tarn::eOk)
        return valid;
    std::vector<KoDbObjectId> all;
    // Erased entities are asked for too, so that their entries can be dropped from the map before
    // the handles are dealt out.
    if (const Tarn::ErrorStatus walked = blockEntities(all, true); walked != Tarn::eOk)
        return walked;
    if (toEnd) {
        // The top is the last entity drawn, the bottom the first.
        std::vector<KoDbObjectId> live;
        // Only live entities may serve as the end of the order. A block without any has no target,
        // and the call ends before a batch is opened.
        for (const KoDbObjectId id : all)
            if (!id.isErased())
                live.push_back(id);
        if (live.empty())
            return Tarn::eInvalidInput;
        target = above
                     ? *std::max_element(live.begin(), live.end(),
                                         [&](KoDbObjectId a, KoDbObjectId b) { return sortHandle(a) < sortHandle(b); })
                     : *std::min_element(live.begin(), live.end(),
                                         [&](KoDbObjectId a, KoDbObjectId b) { return sortHandle(a) < sortHandle(b); });
    }
    // From here on each way out must close the batch and clear away the entries added below only
    // for the move.
    beginBatch();
    // Every entity of the block gets an entry for the time of the move; erased ones lose theirs.
    for (const KoDbObjectId id : all) {
        if (id.isErased())
            mEntries.erase(id.stub());
        else if (mEntries.find(id.stub()) == mEntries.end())
            mEntries.emplace(id.stub(), handleOf(id));
    }
    // Only ids that have an entry by now can move, and the set lets the placement loop test for a
    // mover without searching the list.
    std::vector<KoDbObjectId> movers;
    std::unordered_set<KoDbStub*> moverSet;
    for (const KoDbObjectId id : moving)
        if (mEntries.count(id.stub()) && moverSet.insert(id.stub()).second)
            movers.push_back(id);
    // The target is not checked by validateList; this is where a null one, or one that has no
    // entry, is refused. The map goes back to holding only real differences before the batch is
    // closed, and the status tells whether the movers or the target were at fault.
    if (movers.empty() || target.isNull() || !mEntries.count(target.stub())) {
        // Back to entries only where they differ from the own handles.
        for (auto at = mEntries.begin(); at != mEntries.end();)
            at = at->second == handleOf(at->first) ? mEntries.erase(at) : std::next(at);
        endBatch();
        return movers.empty() ? Tarn::eInvalidInput : Tarn::eInvalidKey;
    }
    // This list is both the present order and the supply of handles: its first half is dealt out
    // again below, and the ids are regrouped around the target. No new handle values are made in
    // that step.
    std::vector<std::pair<std::uint64_t, KoDbObjectId>> sorted;
    for (const auto& [stub, handle] : mEntries)
        sorted.emplace_back(handle, stub);
    // Equal handles are ordered by id, because the map yields them in hash order and the result
    // would otherwise depend on it.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    // The movers keep the draw order they had among themselves, whatever order the caller listed
    // them in. Listing C before A, with A at 10 and C at 30, still puts A below C.
    std::stable_sort(movers.begin(), movers.end(),
                     [&](KoDbObjectId a, KoDbObjectId b) { return sortHandle(a) < sortHandle(b); });
    // Noted before any handle changes. Movers that share a handle show that the supply contains
    // repeats, so the dealt handles need spreading afterwards.
    bool shared = false;
    for (std::size_t at = 1; at < movers.size(); ++at)
        shared = shared || sortHandle(movers[at]) == sortHandle(movers[at - 1]);
    const std::uint64_t targetHandle = sortHandle(target);
    std::vector<KoDbObjectId> order;
    bool placed = false;
    for (const auto& [handle, id] : sorted) {
        // Movers are left out at their old places; they enter the order as a group when the loop
        // comes to the target.
        if (moverSet.count(id.stub()) && id != target)
            continue;
        if (!placed && handle == targetHandle && id == target) {
            if (!above)
                order.insert(order.end(), movers.begin(), movers.end());
            order.push_back(target);
            if (above)
                order.insert(order.end(), movers.begin(), movers.end());
            placed = true;
            continue;
        }
        if (moverSet.count(id.stub()))
            continue;
        order.push_back(id);
    }
    // A moving target was placed with the others.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    // The handle at each position stays and only the entity that holds it changes. Entities
    // outside the span between the movers and the target get the handle they already had, and
    // setSortHandle returns early for them.
    for (std::size_t at = 0; at < order.size() && at < sorted.size(); ++at)
        setSortHandle(order[at], sorted[at].first);
    // Takes out the entries that were made only for the move. An entity that ends up with its own
    // handle needs none, and erase answers the next position so that the walk can go on.
    for (auto at = mEntries.begin(); at != mEntries.end();)
        at = at->second == handleOf(at->first) ? mEntries.erase(at) : std::next(at);
    // Runs inside the same batch, so the spreading joins the undo item of the move.
    if (shared)
        repairDuplicates();
    endBatch();
    tellHostOfMove(order);
    tellGraphics(order);
    return Tarn::eOk;
}

// The hook is called for the model space and the paper space that the database names, and not for
// other blocks. Its last argument is true for paper space. The ids are passed as a plain array,
// which is valid for the time of the call only.
void KoDbImpSortentsTable::tellHostOfMove(const std::vector<KoDbObjectId>& ids) const
{
    KoDbDatabase* database = mPublic->database();
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp || ids.empty() || (mBlock != imp->modelSpaceId() && mBlock != imp->paperSpaceId()))
        return;
    using DrawOrderChanged = void (*)(const KoDbObjectId* ids, std::int32_t count, bool paperSpace);
    if (TarnHostFunction hook = kodbHostCallback(KoDbHostCallback::kDrawOrderChanged))
        reinterpret_cast<DrawOrderChanged>(hook)(ids.data(), static_cast<std::int32_t>(ids.size()),
                                                 mBlock != imp->modelSpaceId());
}

// Marks the entities as modified in the graphics model so that they can be drawn in their new
// order. This happens only when the lowest bit of drawOrderCtl is set and the database has a
// model.
void KoDbImpSortentsTable::tellGraphics(const std::vector<KoDbObjectId>& ids) const
{
    KoDbDatabase* database = mPublic->database();
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    KoGsModel* model = imp ? imp->graphicsModel() : nullptr;
    if (!model || (database->drawOrderCtl() & 1) == 0)
        return;
    for (const KoDbObjectId id : ids) {
        // An entity without an object in memory, or without a drawable, is passed over; it is not
        // loaded for this.
        KoDbObject* object = id.isNull() ? nullptr : id.stub()->forwarded()->residentObject();
        if (KoGiDrawable* drawable = object ? object->drawable() : nullptr)
            model->onModified(drawable, mBlock);
    }
}

// The public table

KoDbSortentsTable::KoDbSortentsTable() : mSort(new KoDbImpSortentsTable(this)) {}

// The state object is made with the table and belongs to it alone.
KoDbSortentsTable::~KoDbSortentsTable()
{
    delete mSort;
}

Tarn::ErrorStatus KoDbSortentsTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x048ED0E0, 0x12CF, 0x4C0F, {0x9F, 0xFA, 0x94, 0x7C, 0x2F, 0xBE, 0x8C, 0x8E}};
    return Tarn::eOk;
}

KoDbObjectId KoDbSortentsTable::blockId() const
{
    return mSort->mBlock;
}

Tarn::ErrorStatus KoDbSortentsTable::setBlockId(KoDbObjectId blockId)
{
    // Checked by class before the table is touched, so a refused id leaves neither a change nor an
    // undo record.
    if (blockId.isNull() || !blockId.objectClass() ||
        !blockId.objectClass()->isDerivedFrom(KoDbBlockTableRecord::desc()))
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 0);
    // The old block goes into the record, so it must be written before the field is overwritten.
    mSort->recordItem(kUndoBlock, mSort->mBlock);
    mSort->mBlock = blockId;
    return Tarn::eOk;
}

// The table must be its dictionary owner's, each entry must name a live entity of that block, and no two
// entities may share a sort handle.
Tarn::ErrorStatus KoDbSortentsTable::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    if (!auditInfo)
        return base;
    // The block is settled first, because validate compares each entity with it; entries checked
    // against a wrong block would all be reported and removed.
    KoDbImpSortentsTable& state = *mSort;
    const bool fix = auditInfo->fixErrors();
    const bool writable = isWriteEnabled();
    std::int32_t found = 0;
    KoDbObject* dictionary = nullptr;
    if (!ownerId().isNull() && ownerId().stub()->getObject(dictionary) == Tarn::eOk && dictionary) {
        // The table hangs in the extension dictionary of its block, so the owner of the dictionary
        // is the block that the table should name.
        const KoDbObjectId block = dictionary->ownerId();
        if (!block.isNull() && block != state.mBlock) {
            ++found;
            auditInfo->errorsFound(1);
            if (fix && writable && setBlockId(block) == Tarn::eOk)
                auditInfo->errorsFixed(1);
            auditInfo->printError(this, u"KoDbSortEntsTable Block Id", u"not valid", fix ? u"fixed." : u"");
        }
    }
    // The ids are gathered before the check because removing an entry changes the map, which must
    // not happen while it is being walked. Entries of erased entities are passed over and not
    // counted as errors.
    std::vector<KoDbObjectId> entries;
    for (const auto& [stub, handle] : state.mEntries)
        if (!KoDbObjectId(stub).isErased())
            entries.emplace_back(stub);
    // The report follows the handles, not the order of the hash.
    std::sort(entries.begin(), entries.end(),
              [](KoDbObjectId a, KoDbObjectId b) { return a.handle().value() < b.handle().value(); });
    bool batch = false;
    for (const KoDbObjectId id : entries) {
        const Tarn::ErrorStatus valid = state.validate(id);
        if (valid == Tarn::eOk)
            continue;
        ++found;
        auditInfo->errorsFound(1);
        const std::u16string value = u"Error for Entry (" + KoDbImpSortentsTable::hexHandle(id) + u")";
        auditInfo->printError(this, value.c_str(), tarnErrorStatusText(valid), fix ? u"was Removed." : u"");
        if (fix && writable) {
            // The batch opens at the first entry to remove, so an audit that finds all entries in
            // order writes no empty undo item here.
            if (!batch) {
                state.beginBatch();
                batch = true;
            }
            // An entry that gives the entity its own handle is no entry: setting that takes it out, with undo.
            state.setSortHandle(id, id.handle().value());
            auditInfo->errorsFixed(1);
        }
    }
    if (batch)
        state.endBatch();
    // Runs after the bad entries are gone, so handles are spread only among what is left.
    if (fix && writable) {
        state.beginBatch();
        found += state.repairDuplicates(auditInfo);
        state.endBatch();
    }
    if (found == 0)
        return base;
    return fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}

// Answers 1 and the handle only for an entity with an entry of its own; otherwise 0, with the
// handle left as it was. getSortHandle differs in falling back to the entity's own handle.
std::int32_t KoDbSortentsTable::sortAs(KoDbObjectId id, KoDbHandle& handle) const
{
    const auto found = mSort->mEntries.find(id.stub());
    if (found == mSort->mEntries.end())
        return 0;
    handle = KoDbHandle(found->second);
    return 1;
}

Tarn::ErrorStatus KoDbSortentsTable::getSortHandle(KoDbObjectId id, KoDbHandle& handle) const
{
    handle = KoDbHandle(mSort->sortHandle(id));
    return Tarn::eOk;
}

// Exchanges the effective handles of two entities: with 10 and 20 the first then holds 20 and the
// second 10. Both are validated before the batch opens, so a refused id leaves the table as it
// was.
Tarn::ErrorStatus KoDbSortentsTable::swapOrder(KoDbObjectId first, KoDbObjectId second)
{
    for (const KoDbObjectId id : {first, second})
        if (const Tarn::ErrorStatus valid = mSort->validate(id); valid != Tarn::eOk)
            return valid;
    mSort->beginBatch();
    const std::uint64_t a = mSort->sortHandle(first);
    const std::uint64_t b = mSort->sortHandle(second);
    // The map is written directly below, past setSortHandle, so the old values are recorded here
    // in the same pair layout that the replay reads.
    if (mSort->mBatchFiler) {
        (void)mSort->mBatchFiler->writeSoftPointerId(second);
        (void)mSort->mBatchFiler->writeKoDbHandle(KoDbHandle(b));
        (void)mSort->mBatchFiler->writeSoftPointerId(first);
        (void)mSort->mBatchFiler->writeKoDbHandle(KoDbHandle(a));
    }
    if (first != second) {
        // The swap keeps both entries, also where one now holds its entity's own handle.
        mSort->mEntries[first.stub()] = b;
        mSort->mEntries[second.stub()] = a;
        mSort->tellGraphics({first, second});
    }
    mSort->endBatch();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSortentsTable::firstEntityIsDrawnBeforeSecond(KoDbObjectId first, KoDbObjectId second,
                                                                    bool& result) const
{
    for (const KoDbObjectId id : {first, second})
        if (const Tarn::ErrorStatus valid = mSort->validate(id); valid != Tarn::eOk)
            return valid;
    const std::uint64_t a = mSort->sortHandle(first);
    const std::uint64_t b = mSort->sortHandle(second);
    // Two equal handles give false together with eDuplicateKey, since neither entity can be said
    // to come first by its handle.
    result = a < b;
    return a == b ? Tarn::eDuplicateKey : Tarn::eOk;
}

// Puts the given entities in the order of the list by sharing out the handles they already hold.
// With A, B, C at 30, 10, 20 the sorted handles are 10, 20, 30, so A gets 10, B 20 and C 30. Other
// entities stay where they are between them. Fewer than two ids change nothing and are not
// validated.
Tarn::ErrorStatus KoDbSortentsTable::setRelativeDrawOrder(const KoArray<KoDbObjectId>& ids)
{
    if (ids.length() < 2)
        return Tarn::eOk;
    const Tarn::ErrorStatus valid = mSort->validateList(ids);
    if (valid != Tarn::eOk)
        return valid;
    auto handles = [&]() {
        std::vector<std::uint64_t> taken;
        for (const KoDbObjectId id : ids)
            taken.push_back(mSort->sortHandle(id));
        std::sort(taken.begin(), taken.end());
        return taken;
    };
    std::vector<std::uint64_t> taken = handles();
    mSort->beginBatch();
    // Two entities with one handle could not be put in order, so repeats are spread over the whole
    // block first. That can change the handles of the given entities, which is why they are read
    // again.
    if (std::adjacent_find(taken.begin(), taken.end()) != taken.end()) {
        mSort->repairDuplicates();
        taken = handles();
    }
    // The handles were copied out beforehand; reading them from the map in this loop would pick up
    // values already dealt.
    for (int at = 0; at < ids.length(); ++at)
        mSort->setSortHandle(ids[at], taken[static_cast<std::size_t>(at)]);
    mSort->endBatch();
    mSort->tellGraphics(std::vector<KoDbObjectId>(ids.begin(), ids.end()));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSortentsTable::getRelativeDrawOrder(KoArray<KoDbObjectId>& ids, std::uint32_t mask) const
{
    const Tarn::ErrorStatus valid = mSort->validateList(ids);
    if (valid != Tarn::eOk || ids.length() < 2)
        return valid;
    const KoDbDatabase* database = this->database();
    const std::uint32_t sortEnts = database ? static_cast<std::uint32_t>(database->sortEnts()) : 0;
    // Each bit of the mask must be set in sortEnts for the sort handles to count; otherwise the
    // entities are ordered by their own handles. With mask 3 and a setting of 1 the own handles
    // decide. Without a database the setting is taken as 0.
    const bool bySortHandle = (sortEnts & mask) == mask;
    // Entities that share a sort handle (one a file names with the handle of another it does not name) keep the
    // order they were given in, as the regeneration walk keeps list order among them.
    std::stable_sort(ids.begin(), ids.end(), [&](KoDbObjectId a, KoDbObjectId b) {
        return bySortHandle ? mSort->sortHandle(a) < mSort->sortHandle(b) : handleOf(a) < handleOf(b);
    });
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSortentsTable::getFullDrawOrder(KoArray<KoDbObjectId>& ids, std::uint32_t mask) const
{
    ids.setLogicalLength(0);
    std::vector<KoDbObjectId> all;
    // The live entities come in list order, and the sort that follows keeps that order among equal
    // handles.
    if (const Tarn::ErrorStatus walked = mSort->blockEntities(all, false); walked != Tarn::eOk)
        return walked;
    ids.setPhysicalLength(static_cast<int>(all.size()));
    for (const KoDbObjectId id : all)
        ids.append(id);
    return getRelativeDrawOrder(ids, mask);
}

Tarn::ErrorStatus KoDbSortentsTable::moveAbove(const KoArray<KoDbObjectId>& ids, KoDbObjectId target)
{
    return mSort->move(ids, target, true, false);
}

Tarn::ErrorStatus KoDbSortentsTable::moveBelow(const KoArray<KoDbObjectId>& ids, KoDbObjectId target)
{
    return mSort->move(ids, target, false, false);
}

Tarn::ErrorStatus KoDbSortentsTable::moveToTop(const KoArray<KoDbObjectId>& ids)
{
    // No target is passed; move looks for the live entity with the highest sort handle itself.
    return mSort->move(ids, KoDbObjectId::kNull, true, true);
}

Tarn::ErrorStatus KoDbSortentsTable::moveToBottom(const KoArray<KoDbObjectId>& ids)
{
    return mSort->move(ids, KoDbObjectId::kNull, false, true);
}

Tarn::ErrorStatus KoDbSortentsTable::remove(KoDbObjectId)
{
    return Tarn::eInvalidInput;
}

// Filing

namespace {

// The entries in the order of their entities' handles: what is written does not depend on addresses.
std::vector<std::pair<KoDbStub*, std::uint64_t>> entriesInHandleOrder(const KoDbImpSortentsTable& table)
{
    std::vector<std::pair<KoDbStub*, std::uint64_t>> entries(table.mEntries.begin(), table.mEntries.end());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return handleOf(a.first) < handleOf(b.first); });
    return entries;
}

} // namespace

// Writes the block, the number of entries and then a pair of entity and sort handle for each, the
// layout that zsfInFields expects.
Tarn::ErrorStatus KoDbSortentsTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeSoftPointerId(mSort->mBlock);
    const KoDb::FilerType type = filer->filerType();
    // A clone gets the block but no entries. The count of 0 is still written, so that the reader
    // finds the same layout.
    if (type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler) {
        (void)filer->writeUInt32(0);
        return filer->filerStatus();
    }
    const auto entries = entriesInHandleOrder(*mSort);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& [stub, handle] : entries) {
        (void)filer->writeSoftPointerId(stub);
        (void)filer->writeKoDbHandle(KoDbHandle(handle));
    }
    return filer->filerStatus();
}

// Reads into local containers and hands them to the table only at the end, so a read that fails or
// meets a repeated entity leaves the block and the entries as they were.
Tarn::ErrorStatus KoDbSortentsTable::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    KoDbSoftPointerId block;
    std::uint32_t count = 0;
    (void)filer->readSoftPointerId(&block);
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The count comes from the file: the map grows as entries arrive, and the first read that fails ends it.
    std::unordered_map<KoDbStub*, std::uint64_t> entries;
    std::unordered_set<std::uint64_t> handles;
    for (std::uint32_t at = 0; at < count; ++at) {
        KoDbSoftPointerId id;
        KoDbHandle handle;
        if (filer->readSoftPointerId(&id) != Tarn::eOk || filer->readKoDbHandle(&handle) != Tarn::eOk)
            return filer->filerStatus();
        // Pairs with a null entity or handle are dropped, and of several pairs with the same sort
        // handle only the first is kept. An entity that comes up twice with different handles is
        // an error instead, since nothing tells which of them holds.
        if (id.isNull() || handle.isNull() || !handles.insert(handle.value()).second)
            continue;
        if (!entries.emplace(id.stub(), handle.value()).second)
            return Tarn::eDuplicateKey;
    }
    mSort->mBlock = block;
    mSort->mEntries = std::move(entries);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSortentsTable::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSortentsTable");
    (void)filer->writeObjectId(kGroupBlock, mSort->mBlock);
    for (const auto& [stub, handle] : entriesInHandleOrder(*mSort)) {
        // An erased entity is left out, so the text form names only entities that are still there.
        if (KoDbObjectId(stub).isErased())
            continue;
        (void)filer->writeObjectId(kGroupEntity, stub);
        (void)filer->writeKoDbHandle(kGroupSortHandle, KoDbHandle(handle));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSortentsTable::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    if (!filer->atSubclassData(u"KoDbSortentsTable"))
        return filer->filerStatus();
    std::unordered_map<KoDbStub*, std::uint64_t> entries;
    // Starts from the present block, so data without a block group keeps it.
    KoDbObjectId block = mSort->mBlock;
    KoDbObjectId current;
    // An entity group sets the current entity and the sort-handle group after it makes the entry,
    // so the order of the groups matters. A handle that comes before the first entity is ignored.
    // A second handle for the same entity ends the read with eDuplicateKey, before the table is
    // changed.
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype == kGroupBlock) {
            (void)kodbGetObjectId(block, item.resval.rlname);
        } else if (item.restype == kGroupEntity) {
            (void)kodbGetObjectId(current, item.resval.rlname);
        } else if (item.restype == kGroupSortHandle) {
            KoDbHandle handle;
            // A group without a string is read as an empty one, so that no null pointer reaches
            // the handle.
            handle = item.resval.rstring ? item.resval.rstring : u"";
            if (!current.isNull() && !handle.isNull() && !entries.emplace(current.stub(), handle.value()).second)
                return Tarn::eDuplicateKey;
        } else {
            (void)filer->pushBackItem();
            break;
        }
    }
    mSort->mBlock = block;
    mSort->mEntries = std::move(entries);
    return filer->filerStatus();
}

// Replays one undo item of this class; records of other classes go to the base. Each replay
// records in turn, by a batch or a single item, so that the step can itself be reversed. An opcode
// outside the switch changes nothing.
Tarn::ErrorStatus KoDbSortentsTable::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbSortentsTable::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    std::int16_t opcode = 0;
    if (filer->readInt16(&opcode) != Tarn::eOk)
        return filer->filerStatus();
    auto replayHandles = [&]() {
        mSort->beginBatch();
        while (true) {
            KoDbSoftPointerId id;
            KoDbHandle handle;
            // A null id is the regular end of the list written by endBatch; a failed read ends it
            // as well.
            if (filer->readSoftPointerId(&id) != Tarn::eOk || id.isNull() ||
                filer->readKoDbHandle(&handle) != Tarn::eOk)
                break;
            mSort->setSortHandle(id, handle.value());
        }
        mSort->endBatch();
    };
    auto replayInsertOwn = [&]() {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) != Tarn::eOk)
            return;
        // The opposite step is recorded first: taking back this insert means removing the entry.
        mSort->recordItem(kUndoRemoveEntry, id);
        mSort->mEntries[id.stub()] = handleOf(id);
    };
    switch (opcode) {
    case kUndoBothSteps:
        replayHandles();
        replayInsertOwn();
        break;
    case kUndoSortHandles: replayHandles(); break;
    case kUndoBlock: {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) == Tarn::eOk) {
            mSort->recordItem(kUndoBlock, mSort->mBlock);
            mSort->mBlock = id;
        }
        break;
    }
    case kUndoInsertOwn: replayInsertOwn(); break;
    case kUndoRemoveEntry: {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) == Tarn::eOk) {
            mSort->recordItem(kUndoInsertOwn, id);
            mSort->mEntries.erase(id.stub());
        }
        break;
    }
    default: break;
    }
    return filer->filerStatus();
}

// The draw-order table of a block

namespace {

// The table of a block, opened in the mode asked; null without one.
KoDbSortentsTable* openSortentsOf(KoDbObjectId blockId, KoDb::OpenMode mode)
{
    // A block that is open for write is read without a claim of its own.
    KoDbObject* block = nullptr;
    bool opened = false;
    if (accessKoDbObjectForRead(block, blockId, nullptr, opened, false) != Tarn::eOk)
        return nullptr;
    // The id is copied while the block is accessible; afterwards the block is closed, but only if
    // it was this access that opened it.
    const KoDbObjectId dictionaryId = block->extensionDictionary();
    if (opened)
        (void)block->close();
    KoDbDictionary* dictionary = nullptr;
    if (dictionaryId.isNull() || kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    KoDbObject* entry = nullptr;
    // The entry is opened in the caller's mode and stays open when the dictionary is closed. On
    // success the caller has to close the table.
    const Tarn::ErrorStatus found = dictionary->getAt(kSortentsKey, entry, mode);
    (void)dictionary->close();
    if (found != Tarn::eOk)
        return nullptr;
    // Another kind of object may stand under the key, so the class is tested before the cast, and
    // a stranger is closed again.
    if (!entry->isKindOf(KoDbSortentsTable::desc())) {
        (void)entry->close();
        return nullptr;
    }
    return static_cast<KoDbSortentsTable*>(entry);
}

} // namespace

Tarn::ErrorStatus KoDbBlockTableRecord::getSortentsTable(KoDbSortentsTable*& table, KoDb::OpenMode mode,
                                                         bool createIfNecessary)
{
    // The output is null on each failure, so a caller can test it as well as the status. A table
    // that is returned is open in the mode asked.
    table = nullptr;
    KoDbObjectId id;
    const Tarn::ErrorStatus found = blockImp()->getSortentsTableId(id, createIfNecessary);
    if (found != Tarn::eOk)
        return found;
    KoDbSortentsTable* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode);
    if (opened == Tarn::eOk)
        table = object;
    return opened;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::getSortentsTableId(KoDbObjectId& id, bool createIfMissing)
{
    id.setNull();
    KoDbBlockTableRecord* record = blockRecord();
    // A borrowed list keeps its order with the lender.
    if (mEntities.loanStatus() == KoDbSpace::kBorrows) {
        // The request goes to the record that lends the list, and with creation turned off: a
        // borrower asks for the lender's table but does not make one there.
        KoDbSpace* lender = mEntities.loanPartner();
        KoDbObject* object = nullptr;
        if (!lender || !lender->getHeaderStub() || lender->getHeaderStub()->getObject(object) != Tarn::eOk ||
            !kodb::blockRecordImpOf(object))
            return Tarn::eNullObjectId;
        return kodb::blockRecordImpOf(object)->getSortentsTableId(id, false);
    }
    KoDbObjectId dictionaryId = record->extensionDictionary();
    if (!dictionaryId.isNull()) {
        KoDbDictionary* dictionary = nullptr;
        if (kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead) == Tarn::eOk) {
            (void)dictionary->getAt(kSortentsKey, id);
            (void)dictionary->close();
        }
    }
    if (!id.isNull() || !createIfMissing)
        return id.isNull() ? Tarn::eNullObjectId : Tarn::eOk;
    // Making a table may give the record an extension dictionary, so the record has to be writable
    // first. A plain lookup returns above and needs no such upgrade.
    if (!record->isWriteEnabled() && record->upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    if (dictionaryId.isNull()) {
        const Tarn::ErrorStatus made = record->createExtensionDictionary();
        if (made != Tarn::eOk)
            return made;
        dictionaryId = record->extensionDictionary();
    }
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    auto* table = new KoDbSortentsTable;
    // The field is set directly, without setBlockId and its undo record, because the table is new
    // and not yet in the dictionary.
    table->sortImp()->mBlock = objectId();
    // On success the dictionary has taken the table and the id is filled in, so the table is only
    // closed. On failure nothing else holds it and it is deleted here.
    const Tarn::ErrorStatus added = dictionary->setAt(kSortentsKey, table, id);
    if (added != Tarn::eOk)
        delete table;
    else
        (void)table->close();
    (void)dictionary->close();
    return added;
}

Tarn::ErrorStatus sortIdsByDrawOrder(const KoArray<KoDbObjectId>& ids, KoArray<KoDbObjectId>& sorted,
                                     KoDbObjectId blockId)
{
    KoDbSortentsTable* table = blockId.isNull() ? nullptr : openSortentsOf(blockId, KoDb::kForRead);
    if (!table) {
        // A buffer too small gives way to a larger one; when there is no memory for it, the output stays as it was.
        if (sorted.physicalLength() < ids.length() &&
            sorted.setPhysicalLength(ids.length()).physicalLength() < ids.length())
            return Tarn::eOutOfMemory;
        sorted = ids;
        return Tarn::eOk;
    }
    // Sorts a copy and reads the handles while the table is still open; entities without an entry
    // take part with their own handles.
    std::vector<KoDbObjectId> work(ids.begin(), ids.end());
    const KoDbImpSortentsTable& state = *table->sortImp();
    std::sort(work.begin(), work.end(),
              [&](KoDbObjectId a, KoDbObjectId b) { return state.sortHandle(a) < state.sortHandle(b); });
    (void)table->close();
    // The ids go in all together or, when there is no memory for them, not at all.
    const int before = sorted.length();
    for (const KoDbObjectId id : work) {
        if (sorted.append(id) < 0) {
            sorted.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

bool hasDrawOrderEntries(KoDbObjectId blockId)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    // The setting comes from the host's working database. Without a host, a working database or
    // bit 16 in its sortEnts the answer is false, and the block is not opened at all.
    if (!working || (working->sortEnts() & 16) == 0)
        return false;
    KoDbSortentsTable* table = openSortentsOf(blockId, KoDb::kForRead);
    if (!table)
        return false;
    // Tells only that entries exist, not that they change the order.
    const bool any = !table->sortImp()->mEntries.empty();
    (void)table->close();
    return any;
}

namespace kodb::space {

// Points the table at the id the record has now. A block without a table is left alone, as the
// lookup is told not to make one. The field is written directly, so no undo item arises.
void retargetSortents(KoDbImpBlockTableRecord& record)
{
    KoDbObjectId id;
    if (record.getSortentsTableId(id, false) != Tarn::eOk)
        return;
    KoDbObject* object = nullptr;
    if (id.stub()->getObject(object) == Tarn::eOk && object && object->isKindOf(KoDbSortentsTable::desc()))
        static_cast<KoDbSortentsTable*>(object)->sortImp()->mBlock = record.objectId();
}

} // namespace kodb::space

namespace kodb::space {

// Calls back for the entities of the table's block in list order; an answer other than 0 ends the
// walk early, still with eOk. The block is closed again only if it was opened here.
Tarn::ErrorStatus walkSortentsBlock(KoDbImpSortentsTable& table, const std::function<int(KoDbObjectId)>& callback,
                                    bool skipErased)
{
    // A table that does not know its block yet takes the owner of its dictionary, open or not.
    if (table.mBlock.isNull()) {
        KoDbObject* dictionary = nullptr;
        const KoDbObjectId owner = table.mPublic->ownerId();
        if (!owner.isNull() && owner.stub()->getObject(dictionary) == Tarn::eOk && dictionary)
            table.mBlock = dictionary->ownerId();
        if (table.mBlock.isNull())
            return Tarn::eNullObjectId;
    }
    // A block that is open already (for write, undo or notify) is walked as it is and stays open.
    KoDbObject* object = nullptr;
    bool opened = false;
    const Tarn::ErrorStatus reached =
        accessKoDbObjectForRead(object, table.mBlock, KoDbBlockTableRecord::desc(), opened, true);
    if (reached != Tarn::eOk)
        return reached;
    KoDbSpace& space = static_cast<KoDbBlockTableRecord*>(object)->blockImp()->entities();
    // A list that is not in a database yields no entities, and the walk still succeeds.
    if (space.isInDatabase()) {
        KoDbSpaceIterator walk;
        // The mask goes to the start and to each step alike, so the first entity is chosen by the
        // same rule as those after it.
        const std::uint32_t mask = skipErased ? kodb::space::kSkipErasedMask : kodb::space::kDefaultSkipMask;
        (void)walk.setSpace(&space, false, false, mask);
        for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, skipErased, mask))
            if (callback(KoDbObjectId(stub)) != 0)
                break;
    }
    if (opened)
        (void)object->close();
    return Tarn::eOk;
}

} // namespace kodb::space

bool isNoneBlock(KoDbObjectId blockId)
{
    KoDbBlockTableRecord* object = nullptr;
    if (blockId.isNull() || kodbOpenKoDbObject(object, blockId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const char16_t* name = nullptr;
    (void)object->getName(name);
    // The name is compared before the record is closed, since the pointer came from the open
    // record.
    const bool none = kodb::compareNames(name, u"_NONE") == 0;
    (void)object->close();
    return none;
}
