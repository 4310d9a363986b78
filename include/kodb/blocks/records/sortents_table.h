#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbImpSortentsTable;

/// The draw order of a block: a table kept under "TARN_SORTENTS" in the block's extension dictionary that gives
/// some of its entities a sort handle. Entities are drawn by ascending sort handle; an entity without an entry
/// sorts by its own handle. Every change of the order hands out sort handles that the block's entities have
/// already, so the order of the rest stays; undo restores all handles one operation changed together.
class KODB_API KoDbSortentsTable : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbSortentsTable);

public:
    KoDbSortentsTable();
    ~KoDbSortentsTable() override;

    KoDbObjectId blockId() const;
    /// eInvalidInput for a null id or one that is no block table record.
    Tarn::ErrorStatus setBlockId(KoDbObjectId blockId);

    /// Nonzero, with the entry's sort handle, when the entity has an entry; 0, the handle untouched, otherwise.
    std::int32_t sortAs(KoDbObjectId id, KoDbHandle& handle) const;
    /// The entity's sort handle: its entry's, or its own.
    Tarn::ErrorStatus getSortHandle(KoDbObjectId id, KoDbHandle& handle) const;

    /// The operations below refuse an id that is null or in no block (eInvalidInput), erased (eWasErased), gone
    /// (ePermanentlyErased) or of another block (eInvalidInput), and a table without block (eInvalidOwnerObject).

    Tarn::ErrorStatus swapOrder(KoDbObjectId first, KoDbObjectId second);
    /// eDuplicateKey when both sort alike (the same entity too).
    Tarn::ErrorStatus firstEntityIsDrawnBeforeSecond(KoDbObjectId first, KoDbObjectId second, bool& result) const;
    /// Gives the entities the sort handles they have among them, in the order of the array.
    Tarn::ErrorStatus setRelativeDrawOrder(const KoArray<KoDbObjectId>& ids);
    /// Sorts the ids into draw order: by sort handle when SORTENTS holds every bit of the mask, else by handle; ids
    /// that share a sort handle keep their order.
    Tarn::ErrorStatus getRelativeDrawOrder(KoArray<KoDbObjectId>& ids, std::uint32_t mask = 0) const;
    /// Every entity of the block that is not erased, in draw order.
    Tarn::ErrorStatus getFullDrawOrder(KoArray<KoDbObjectId>& ids, std::uint32_t mask = 0) const;
    /// Moves entities just above or below a target (eInvalidKey for a target without sort handle), or above or
    /// below all others; their order among themselves stays.
    Tarn::ErrorStatus moveAbove(const KoArray<KoDbObjectId>& ids, KoDbObjectId target);
    Tarn::ErrorStatus moveBelow(const KoArray<KoDbObjectId>& ids, KoDbObjectId target);
    Tarn::ErrorStatus moveToTop(const KoArray<KoDbObjectId>& ids);
    Tarn::ErrorStatus moveToBottom(const KoArray<KoDbObjectId>& ids);
    /// Entries go only with their entities: always eInvalidInput.
    Tarn::ErrorStatus remove(KoDbObjectId id);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    /// Checks that the table is its dictionary owner's ("KoDbSortEntsTable Block Id"), that every entry names a
    /// live entity of the block (an entry that does not is removed when fixing) and, when fixing, that no two
    /// entities share a sort handle ("Error for Entry (a,b)", spread out).
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    KoDbImpSortentsTable* sortImp() const { return mSort; }

private:
    KoDbImpSortentsTable* mSort;
};

/// Puts ids into the draw order of a block: without a draw-order table the output becomes a copy of the input;
/// with one the sorted ids are appended to it. eOk; eOutOfMemory, the output as it was, when there is no memory
/// for the ids.
KODB_API Tarn::ErrorStatus sortIdsByDrawOrder(const KoArray<KoDbObjectId>& ids, KoArray<KoDbObjectId>& sorted,
                                              KoDbObjectId blockId);
/// Whether the block has re-sorted entities (only when the working database's SORTENTS holds bit value 16).
KODB_API bool hasDrawOrderEntries(KoDbObjectId blockId);

/// Whether a block is the arrowhead block "_NONE" (case ignored).
KODB_API bool isNoneBlock(KoDbObjectId blockId);
