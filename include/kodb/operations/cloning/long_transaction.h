#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbGlobals;
class KoDbImpLongTransWorkSetIterator;
struct KoDbLongTransactionState;

/// A walk over the work set of a long transaction, in the fixed order of its map.
class KODB_API KoDbLongTransWorkSetIterator
{
public:
    ~KoDbLongTransWorkSetIterator();
    KoDbLongTransWorkSetIterator(const KoDbLongTransWorkSetIterator&) = delete;
    KoDbLongTransWorkSetIterator& operator=(const KoDbLongTransWorkSetIterator&) = delete;

    /// To the first object that qualifies: removed ones only with includeRemoved, those pulled in along with
    /// others only with includeSecondary.
    void start(bool includeRemoved = false, bool includeSecondary = false);
    bool done() const;
    void step();
    KoDbObjectId objectId() const;
    bool isErased() const;
    bool isRemoved() const;
    bool isPrimary() const;

private:
    friend class KoDbLongTransaction;
    explicit KoDbLongTransWorkSetIterator(const KoDbIdMapping& map);
    KoDbImpLongTransWorkSetIterator* mImp;
};

/// The in-place editing of a block: objects of an origin block copied out into a destination block are edited
/// there as a work set and later written back by the host. The object keeps the work set (which objects take
/// part, which the user picked, which left it), marks the objects that take part, hides the origin objects
/// while their copies are edited, and locks the reference through which the editing began. Only undo records
/// carry its state: it never reaches a drawing file.
class KODB_API KoDbLongTransaction : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbLongTransaction);

public:
    KoDbLongTransaction();
    ~KoDbLongTransaction() override;

    /// -1 when made; 0 for an origin block in the same drawing, 1 for one of an external reference.
    std::int32_t type() const;
    KoDbObjectId originBlock() const;
    KoDbObjectId destinationBlock() const;
    /// The host sets the type and the two blocks when it makes the transaction.
    Tarn::ErrorStatus setBlocks(std::int32_t type, KoDbObjectId originBlock, KoDbObjectId destinationBlock);
    /// The map of the clone that copied the objects out (or writes them back); the transaction owns it.
    KoDbIdMapping* activeIdMap() const;
    Tarn::ErrorStatus setActiveIdMap(KoDbIdMapping* map);

    /// Makes the work set from the clones of the active map (those whose sources are in primaryIds are primary,
    /// and their sources are hidden) and the extra ids. eInvalidIdMap, eInvalidInput, eNotNewlyCreated,
    /// eNullObjectId.
    Tarn::ErrorStatus createWorkSet(const KoArray<KoDbObjectId>& primaryIds, const KoArray<KoDbObjectId>& extraIds);
    /// Adds an entity of the destination or origin block as a primary object, with what it owns as secondary
    /// ones. eNoActiveTransactions, eNullObjectId, eWasErased, eWrongDatabase, eNotAnEntity, eInvalidOwnerObject.
    Tarn::ErrorStatus addToWorkSet(KoDbObjectId id);
    /// Takes an object and what it owns out of the work set; eKeyNotFound for one that is not in it.
    Tarn::ErrorStatus removeFromWorkSet(KoDbObjectId id);
    /// Brings the work set in line with what its primary members own now (or hard-point to, for an external
    /// reference's block): members no longer reached leave it and lose their mark, those reached again return.
    Tarn::ErrorStatus syncWorkSet();
    /// Opens the object for read and marks it as part of the long transaction (on) or not, when the destination
    /// or the origin block owns it (objects owned elsewhere keep their mark); the host redraws an entity of a
    /// graphical block that was not made in this session. The status of the open, else of the close.
    Tarn::ErrorStatus setLongTransBit(KoDbObjectId id, bool on);
    bool workSetHas(KoDbObjectId id, bool includeErased = false) const;
    /// The origin object of a work-set object; null when it has none.
    KoDbObjectId originObject(KoDbObjectId id) const;
    /// A new iterator the caller deletes; eNoWorkSet (iterator null) before the work set is made.
    Tarn::ErrorStatus newWorkSetIterator(KoDbLongTransWorkSetIterator*& iterator, bool includeRemoved = false,
                                         bool includeSecondary = false) const;
    /// Puts the reference on a locked layer of its own ("layer-RefEditN") or back on its layer, purging the
    /// locked layer when nothing else uses it. eIllegalReplacement for another reference, eWrongDatabase.
    Tarn::ErrorStatus lockBlockReference(bool lock, KoDbObjectId blockReference);
    /// Shows the origin objects that the work set hid.
    Tarn::ErrorStatus resetVisibility();
    /// Has the host redraw the entities of the work set in the draw order of their block, when that block is
    /// re-sorted at all.
    void regenWorkSetWithDrawOrder();
    /// The name the editing shows: the origin block's (for a layout, the layout's).
    Tarn::ErrorStatus getLongTransactionName(char16_t*& name) const;
    bool disallowDrawOrder() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Plays back one change of the work set and records its reverse, so that redo can replay it.
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

protected:
    Tarn::ErrorStatus subErase(bool erasing) override;

private:
    Tarn::ErrorStatus addObject(KoDbObjectId id, bool primary);
    Tarn::ErrorStatus removeObject(KoDbObjectId id, bool primary);
    /// Records how to undo one change of a work-set pair: dropping a new pair, or restoring an existing one.
    void recordPairUndo(KoDbObjectId key, bool known, const KoDbIdPair& before);
    KoDbLongTransactionState* mState;
};

/// Whether an object takes part in the work set of a long transaction.
KODB_API bool kodbIsInLongTransaction(KoDbObjectId id);

/// Whether the current document edits a block in place, and whether that editing restricts what may be picked;
/// the host keeps both in the document's globals.
KODB_API bool kodbIsLongTransactionActive();
KODB_API bool kodbIsLongTransSelectionRestricted();
