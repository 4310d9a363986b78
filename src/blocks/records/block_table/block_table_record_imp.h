#pragma once

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/geometry/linear/point3d.h>

#include "blocks/records/entity_lists/space.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class KoDbBlockBegin;
class KoDbBlockEnd;
class KoDbEntity;
class KoGeMatrix3d;
class KoGsNode;
class KoDbXrefGraphNode;

/// The state of a block table record behind its public KoDbBlockTableRecord.
class KoDbImpBlockTableRecord : public KoDbImpSymbolTableRecord
{
public:
    /// Transient marks of the record.
    enum StateBit : std::uint16_t {
        kOpeningMarker = 0x0001,          // the block begin or end is being opened or made
        kXrefFileNotFound = 0x0010,       // the file of an external reference was not found
        kLargeBlock = 0x0020,             // the reference walk found the block large
        kReachesExternalDrawing = 0x0040, // the block holds an external drawing, or a reference that leads to one
        kWalkVisited = 0x0080,            // visited by the walk of referencing blocks
        kUnloadedState = 0x0100,          // the block is unloaded
        kFieldsUpdating = 0x1000,         // the objects of the block take the values of their evaluated fields
    };
    /// The kinds of an entry of the reference list, held in the two low bits of its id.
    enum ReferenceKind : std::uint8_t {
        kRemovedEntry = 0,   // in memory only: the gap a removal leaves in the list, which walks pass over
        kPlainReference = 1, // a block reference in this database
        kGhostReference = 2, // the record of an external drawing that refers to this block
        kPhantomEntry = 3,   // an entry only an exchange file made, kept and written back as it came
    };
    /// The partial-undo op codes of the record, beside those of its entity list.
    enum UndoCode : std::int16_t {
        kUndoRestoreEntity = 3,
        kUndoRestoreEntityAgain = 4,
        kUndoResetList = 5,
        kUndoCleanupRedo = 8,
        kUndoCleanup = 9,
        kUndoRemoveReference = 10,
        kUndoAddReference = 11,
        kUndoSwapLists = 12,
        kUndoMarkA = 13,
        kUndoMarkB = 14,
    };

    explicit KoDbImpBlockTableRecord(KoDbBlockTableRecord* owner);
    ~KoDbImpBlockTableRecord() override;

    KoDbBlockTableRecord* blockRecord() const { return static_cast<KoDbBlockTableRecord*>(publicObject()); }

    // The entity list and its frame

    KoDbBlockSpace& entities() { return mEntities; }
    const KoDbBlockSpace& entities() const { return mEntities; }
    KoDbSpace* subspace() const override { return const_cast<KoDbBlockSpace*>(&mEntities); }
    /// The block begin and end ids; null while they are pending.
    KoDbObjectId blockBeginId() const { return isPending(mBlockBegin) ? KoDbObjectId::kNull : mBlockBegin; }
    KoDbObjectId blockEndId() const { return isPending(mBlockEnd) ? KoDbObjectId::kNull : mBlockEnd; }
    KoDbObjectId sequenceEndId() const override { return blockEndId(); }
    KoDbObjectId secondMarkerId() const override { return blockBeginId(); }
    void setSequenceEndId(KoDbObjectId id) override { mBlockEnd = id; }
    void setSecondMarkerId(KoDbObjectId id) override { mBlockBegin = id; }
    /// Stores the ids unchecked.
    void setSubBlkDefId(KoDbObjectId id) { mBlockBegin = id; }
    void setSubEntEndId(KoDbObjectId id) { mBlockEnd = id; }
    /// Marks both markers as coming later (an exchange file links them itself).
    void setMarkersPending();
    bool markersPending() const { return isPending(mBlockBegin) || isPending(mBlockEnd); }
    /// Links a marker: owned by the record from now on.
    void setBlockBegin(KoDbEntity* blockBegin);
    void setBlockEnd(KoDbEntity* blockEnd);
    Tarn::ErrorStatus openBlockBegin(KoDbBlockBegin*& blockBegin, KoDb::OpenMode mode);
    Tarn::ErrorStatus openBlockEnd(KoDbBlockEnd*& blockEnd, KoDb::OpenMode mode);

    void attachToStub(KoDbStub* stub, bool newObject) override;

    // Names

    const char16_t* displayName() const override;
    /// The name under which an exchange file writes the record and refers to it: the name as shown, except in
    /// files before version 22. Those leave out the blocks of numbered layouts, and a reader finds an anonymous
    /// block by the number after its name as its place among the records it read; so there the number counts
    /// only the records the file holds.
    std::u16string exchangeName(const KoDbZtxFiler* filer) const;
    /// Whether the filer's file writes this named dynamic block as an anonymous one.
    bool writtenAsAnonymous(const KoDbZtxFiler* filer) const;
    bool writtenAsAnonymous(const KoDbZsfFiler* filer) const;
    /// "*U" for a named dynamic block that the file writes as anonymous, else the stored name.
    const char16_t* filedName(const KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus setName(const char16_t* name) override;
    /// The common report, and a line for a new name that is neither a space's nor anonymous and fails the
    /// symbol-name check.
    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                  const char16_t* newName) const override;
    bool isAnonymous() const { return mIsAnonymous; }
    void setAnonymous(bool anonymous) { mIsAnonymous = anonymous; }
    bool isModelSpace() const { return index() == -3; }
    bool isPaperSpace() const { return index() == -2; }
    bool isSpace() const { return isModelSpace() || isPaperSpace(); }
    /// Whether the name begins with "*Model_Space" or "*Paper_Space" (case ignored).
    bool isLayoutName() const;

    // Properties

    std::uint16_t stateFlags() const { return mStateFlags; }
    void setStateFlag(StateBit bit, bool on)
    {
        mStateFlags = static_cast<std::uint16_t>(on ? (mStateFlags | bit) : (mStateFlags & ~bit));
    }
    bool hasStateFlag(StateBit bit) const { return (mStateFlags & bit) != 0; }

    bool isFromExternalReference() const { return mIsFromExternalReference; }
    bool filedWhileDependent() const override { return mIsFromExternalReference; }
    bool isExternalReference() const override { return mIsFromExternalReference; }
    bool isFromOverlayReference() const { return mIsFromOverlayReference; }
    void setXrefFlags(bool external, bool overlay)
    {
        mIsFromExternalReference = external;
        mIsFromOverlayReference = overlay;
    }
    bool isUnloaded() const { return hasStateFlag(kUnloadedState) || mIsUnloaded; }
    void setUnloadedFlag(bool unloaded) { mIsUnloaded = unloaded; }
    bool hasAttributeDefinitions() const { return mHasAttributeDefinitions; }
    void setHasAttributeDefinitions(bool has) { mHasAttributeDefinitions = has; }
    /// While an old drawing file is read: where the block's definition lies in it.
    std::uint32_t legacyDefinitionAddress() const { return mLegacyDefinitionAddress; }
    void setLegacyDefinitionAddress(std::uint32_t address) { mLegacyDefinitionAddress = address; }
    /// The record's form of the old procedural table interface (an s_block): the common part, the block flags
    /// and the address words, which are −1 while the block begin and end are pending.
    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override;
    bool hasPreviewIcon() const { return mHasPreviewIcon; }
    const std::vector<std::uint8_t>& previewIcon() const { return mPreviewIcon; }
    void setPreviewIconBytes(std::vector<std::uint8_t> bytes);

    const KoGePoint3d& origin() const { return mOrigin; }
    Tarn::ErrorStatus setOrigin(const KoGePoint3d& origin);
    const char16_t* pathName() const { return mPathName ? mPathName->c_str() : u""; }
    Tarn::ErrorStatus setPathName(const char16_t* path);
    /// The path by which the drawing that nests this reference names it, when the reference came with that
    /// drawing; "" when it did not. Kept while the host is open; the next read of that drawing gives it again.
    const char16_t* pathNameFromParent() const { return mPathFromParent.c_str(); }
    void setPathNameFromParent(const char16_t* path) { mPathFromParent = path ? path : u""; }
    /// A temporary path of an external reference, kept by paging only.
    const char16_t* tempXrefPath() const { return mTempXrefPath ? mTempXrefPath->c_str() : u""; }
    void setTempXrefPath(const char16_t* path);
    void removeTempXrefPath() { mTempXrefPath.reset(); }

    /// What the resolution of external references keeps of the block between its passes.
    enum XrefFlag : std::uint32_t {
        kXrefSkipResolve = 0x04,     // resolution passes leave the block alone
        kXrefResolveCreated = 0x08,  // a resolve made the block, or a reload is to read it
        kXrefMarked = 0x10,          // the mark that kodbiSetXrefFlags sets and clears
        kXrefFoundElsewhere = 0x200, // its file was found at another path than the stored one
        kXrefFileChanged = 0x400,    // reloaded, or its file is newer than the drawing loaded
        kXrefReloadPending = 0x800,  // cleared by a reload
    };
    bool hasXrefFlag(XrefFlag flag) const { return (mXrefFlags & flag) != 0; }
    void setXrefFlag(XrefFlag flag, bool on) { mXrefFlags = on ? (mXrefFlags | flag) : (mXrefFlags & ~flag); }
    // Whether a resolve made the block (or a reload is to read it).
    void setXrefResolvedFlag(bool on) { setXrefFlag(kXrefResolveCreated, on); }
    /// How the last read of the reference's drawing ended: eOk, the open's failure, or eZsfNeedsRecovery.
    Tarn::ErrorStatus xrefReadSubstatus() const { return mXrefReadSubstatus; }
    void setXrefReadSubstatus(Tarn::ErrorStatus status) { mXrefReadSubstatus = status; }
    /// The ghost entries, in order, become the block ids of the node's nested references (defined with the
    /// external references).
    Tarn::ErrorStatus transferGhostReferencesFrom(const KoDbXrefGraphNode* node);
    /// The node gets an edge to the node of each ghost entry; an entry without a node makes one when create is
    /// set, and is passed over otherwise.
    Tarn::ErrorStatus transferGhostReferencesTo(KoDbXrefGraphNode* node, bool create);

    KoDbObjectId layoutId() const { return mLayout; }
    void setLayoutIdDirect(KoDbObjectId id) { mLayout = id; }
    KoDb::UnitsValue insertUnits() const { return static_cast<KoDb::UnitsValue>(mInsertUnits); }
    Tarn::ErrorStatus setInsertUnits(KoDb::UnitsValue units);
    KoDbBlockTableRecord::BlockScaling blockScaling() const
    {
        return static_cast<KoDbBlockTableRecord::BlockScaling>(mBlockScaling);
    }
    Tarn::ErrorStatus setBlockScaling(KoDbBlockTableRecord::BlockScaling scaling);
    bool explodable() const { return mExplodable; }
    Tarn::ErrorStatus setExplodable(bool explodable);
    KoGsNode* graphicsNode() const { return mGraphicsNode; }
    void setGraphicsNode(KoGsNode* node) { mGraphicsNode = node; }

    // The reference list

    /// An entry: the id and its kind.
    struct ReferenceEntry
    {
        KoDbObjectId id;
        ReferenceKind kind;
    };
    /// The entries in the order they were listed. A removal leaves a gap that walks pass over (one at either
    /// end goes at once, except that a removal by slot keeps the slots as they are), and the gaps are closed once they
    /// outnumber the entries. A long list finds the first plain entry of an id through an index that its first search
    /// builds and that appends and removals keep; any other change drops it. So asking whether a reference is listed,
    /// adding and removing it cost the same however many references a block has.
    class ReferenceList
    {
    public:
        /// Walks the entries, passing over the gaps.
        class const_iterator
        {
        public:
            using iterator_category = std::bidirectional_iterator_tag;
            using value_type = ReferenceEntry;
            using difference_type = std::ptrdiff_t;
            using pointer = const ReferenceEntry*;
            using reference = const ReferenceEntry&;

            const_iterator() = default;
            reference operator*() const { return *mAt; }
            pointer operator->() const { return mAt; }
            const_iterator& operator++()
            {
                do
                    ++mAt;
                while (mAt != mEnd && mAt->kind == kRemovedEntry);
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator was = *this;
                ++*this;
                return was;
            }
            const_iterator& operator--()
            {
                do
                    --mAt;
                while (mAt->kind == kRemovedEntry);
                return *this;
            }
            const_iterator operator--(int)
            {
                const_iterator was = *this;
                --*this;
                return was;
            }
            friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.mAt == b.mAt; }

        private:
            friend class ReferenceList;
            const_iterator(pointer at, pointer end) : mAt(at), mEnd(end)
            {
                while (mAt != mEnd && mAt->kind == kRemovedEntry)
                    ++mAt;
            }
            pointer mAt = nullptr;
            pointer mEnd = nullptr;
        };
        using const_reverse_iterator = std::reverse_iterator<const_iterator>;

        ReferenceList() = default;
        ReferenceList(const ReferenceList&) = delete;
        ReferenceList& operator=(const ReferenceList&) = delete;

        const_iterator begin() const { return {mSlots.data() + mFront, mSlots.data() + mSlots.size()}; }
        const_iterator end() const { return {mSlots.data() + mSlots.size(), mSlots.data() + mSlots.size()}; }
        const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
        const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
        bool empty() const { return mSlots.size() == mGaps; }
        std::size_t size() const { return mSlots.size() - mGaps; }
        /// The entry at a place of the walk (a walk of its own: for checks, not for loops).
        const ReferenceEntry& operator[](std::size_t at) const
        {
            return *std::next(begin(), static_cast<std::ptrdiff_t>(at));
        }

        void push_back(const ReferenceEntry& entry);
        /// Makes room for that many more entries, so that pushing them takes no memory while no index is kept.
        void reserve(std::size_t more) { mSlots.reserve(mSlots.size() + more); }
        void clear();
        /// Whether a plain entry names the id.
        bool holdsPlain(KoDbObjectId id) const { return firstPlain(id) != kNotFound; }
        /// Removes the first plain entry of the id; false when there is none.
        bool removePlain(KoDbObjectId id);
        /// Removes every entry that the test picks, keeping the order of the rest; the number removed.
        template <class Test>
        std::size_t removeIf(Test test)
        {
            std::size_t removed = 0;
            for (ReferenceEntry& entry : mSlots)
                if (entry.kind != kRemovedEntry && test(static_cast<const ReferenceEntry&>(entry))) {
                    // Counted at once, so that a test that throws leaves the list whole.
                    mIndex.reset();
                    entry.kind = kRemovedEntry;
                    ++mGaps;
                    ++removed;
                }
            if (removed != 0)
                closeGaps();
            return removed;
        }
        /// The places of the list, gaps included, for walks that remove the entry they stand on with
        /// removeSlot; a removal by slot leaves every other slot where it is.
        std::size_t slotCount() const { return mSlots.size(); }
        const ReferenceEntry& slot(std::size_t at) const { return mSlots[at]; }
        void removeSlot(std::size_t at);

    private:
        static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
        // Below this length a search walks the list: cheaper than an index, and it takes no memory.
        static constexpr std::size_t kIndexFrom = 32;
        struct Listed
        {
            std::size_t first; // the slot of the first plain entry of the id
            std::size_t count; // how many plain entries name it
        };
        std::size_t firstPlain(KoDbObjectId id) const;
        void buildIndex() const;
        void leaveGap(std::size_t at, bool dropGapsAtEnd);
        void closeGaps();

        std::vector<ReferenceEntry> mSlots;
        std::size_t mGaps = 0;
        // Every slot before it is a gap: a walk starts there, and gaps at the end are dropped at once, so that
        // the references taken from either end of a long list do not lengthen the walks that remain.
        std::size_t mFront = 0;
        // Built by the first search of a long list, kept by push_back and removePlain, dropped by other changes.
        // The record's own state: read and written on the thread that uses its database, as the record is.
        mutable std::unique_ptr<std::unordered_map<std::uint64_t, Listed>> mIndex;
    };
    const ReferenceList& referenceEntries() const { return mReferences; }
    ReferenceList& referenceEntries() { return mReferences; }
    /// Whether a plain entry names the reference.
    bool listsReference(KoDbObjectId id) const { return mReferences.holdsPlain(id); }
    /// Adds a plain entry; with checkDuplicate eDuplicateKey when it is listed, with undo its undo record.
    Tarn::ErrorStatus addBlkRefId(KoDbObjectId id, bool checkDuplicate, bool recordUndo);
    /// Removes the first equal plain entry; eKeyNotFound.
    Tarn::ErrorStatus removeBlkRefId(KoDbObjectId id, bool recordUndo);
    bool hasBlkRefs() const;
    /// Removes every plain entry whose reference belongs to the database.
    void removeBlkRefIdsFrom(const KoDbDatabase* database);
    /// Marks this block and every block that holds references to it, each once (state bits 0x40 and 0x80); the
    /// walk marks a block before it descends, so blocks that refer to each other in a circle end it.
    Tarn::ErrorStatus markReferencingBlocks();
    /// Marks the block large when it holds more entities than the threshold; once per block (bit 0x80).
    Tarn::ErrorStatus checkLargeBlock(std::int32_t threshold = 1500);
    /// Marks every reference of the block, nested ones too, for a graphics update.
    Tarn::ErrorStatus queueBlkRefsForRegen();
    /// Erases the record's index of the class (or of one derived from it), and the index dictionary when that
    /// leaves it empty; eOk when there is none. The record must be open for write.
    Tarn::ErrorStatus removeIndexObject(const KoRxClass* cls);
    /// Appends an entity that has an id already.
    Tarn::ErrorStatus appendExistingEntity(KoDbEntity* entity);
    Tarn::ErrorStatus copyBlkRefIdsFrom(const KoDbImpBlockTableRecord& other);
    Tarn::ErrorStatus getBlockReferenceIds(KoArray<KoDbObjectId>& ids, bool directOnly, bool forceValidity) const;
    std::int32_t xrefStatus() const;
    /// The references that place this block with, for each, the matrix that carries the reference's space into
    /// the block (the given matrix times the inverses of the block transforms on the way); the caller owns the
    /// matrices. Nested, a reference met again is passed over and the walk goes on; blocks that hold each
    /// other end the path. With modelSpaceOnly, references outside model space are left out and `skipped` set.
    Tarn::ErrorStatus getBlockReferenceIdsAndTransforms(KoArray<KoDbObjectId>& ids, KoArray<KoGeMatrix3d*>* transforms,
                                                        const KoGeMatrix3d& given, bool directOnly, bool modelSpaceOnly,
                                                        bool& skipped) const;
    /// Whether the reference list names every reference: not while a file older than KO1500 is still read
    /// (external references of KO1012 to KO1014 excepted).
    bool referenceListComplete() const;
    /// Removes the comments, the icon and the units group of older formats from the record.
    void purgeDescriptionIconAndUnits();
    /// The pieces of 255 characters of a path that older formats cut (a block that is not an external
    /// reference, a path of 256 characters or more); empty otherwise. The record keeps its path whole.
    std::vector<std::u16string> splitLongPathName() const;

    // Filing and close

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    /// After an exchange read: a block without its markers is refused, and the number of an anonymous or
    /// layout name is dropped.
    Tarn::ErrorStatus cleanupAfterExchangeRead();
    Tarn::ErrorStatus closeHook() override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer);
    /// Compacts the entity list, undoably.
    Tarn::ErrorStatus cleanupDeletedObjs();
    /// Exchanges the entity list with another record's, undoably.
    Tarn::ErrorStatus swapSpaces(KoDbImpBlockTableRecord& other);

    /// Shortens the path of a block that is not an external reference for a format whose paths end at 255
    /// characters; with keep the pieces are kept in the record's round-trip data. The path in memory stays whole.
    const char16_t* pathForVersion(std::int32_t version) const;

    /// The draw-order table under "TARN_SORTENTS" of the extension dictionary (of the lender's record for a
    /// borrowed list); eNullObjectId without one unless it is to be made.
    Tarn::ErrorStatus getSortentsTableId(KoDbObjectId& id, bool createIfMissing);

    /// The stores of older formats: the insert units in the extended data of "TARN", and for KO1014 and older
    /// the comments and the icon in the data of their applications.
    Tarn::ErrorStatus setLegacyInsertUnits(KoDb::UnitsValue units);
    /// The edit data of older formats: an xrecord "Edit" under "KoDbBlockTableRecordData" of the extension
    /// dictionary with 0, the scaling rule and the explodable flag. A default value makes no xrecord.
    Tarn::ErrorStatus setLegacyExplodable(bool explodable);
    Tarn::ErrorStatus setLegacyBlockScaling(KoDbBlockTableRecord::BlockScaling scaling);
    Tarn::ErrorStatus getBlockRecordDataEditId(KoDbObjectId& id) const;
    Tarn::ErrorStatus createBlockRecordDataEdit(std::int16_t value, bool scaling);
    Tarn::ErrorStatus writeLegacyStores(std::int32_t version);
    /// Takes the values of those stores back after a drawing of an older format was read, and removes them.
    /// The reference list kept in id buffers for older formats, and read back from them.
    Tarn::ErrorStatus writeLegacyReferenceStores(std::int32_t version);
    Tarn::ErrorStatus writeLayoutSelfReference();
    void readLegacyReferenceStores(std::int32_t version);
    bool hasLegacyStore(const char16_t* key) const;
    Tarn::ErrorStatus readLegacyStores(std::int32_t version);
    /// Takes the units group out of the extended data of "TARN" and answers its units; 0 without one.
    std::int32_t takeLegacyUnitsGroup();
    /// After an exchange file of an older version is read whole: the legacy stores come back into the fields
    /// (ztxInVersionFixup).
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;
    Tarn::ErrorStatus ztxInVersionFixup(std::int32_t version, std::int32_t maintenance);

    // External references

    /// Redirects the path to another record's for a time, keeping the present one as the saved path; nothing
    /// while a saved path exists or when the paths are the same.
    void setTempXrefPath(const KoDbImpBlockTableRecord& other);
    /// Exchanges the path and the saved path; false without a saved path.
    bool swapTempXrefPath();
    /// Takes over the path and origin of a freshly read definition and forgets the entities of the list (the
    /// entities stay); nothing while state bit 0x0001 is set.
    void adoptXrefDefinition(const KoDbImpBlockTableRecord& other);
    /// Erases or unerases the references that the drawing of the external reference holds to the blocks of its
    /// ghost entries. eNoDatabase without that drawing.
    Tarn::ErrorStatus eraseBlkRefIds(bool erase);
    /// Gives the record another list: it borrows the given one (borrow), or takes over its entries; without a
    /// list the record gets a new empty one (borrow) or its list is emptied, its entities erased.
    Tarn::ErrorStatus setSubspace(KoDbBlockSpace* space, bool borrow);

    /// Writes a partial-undo record of the record itself.
    void recordUndo(std::int16_t opcode, KoDbObjectId id);

private:
    static bool isPending(KoDbObjectId id) { return id.is(KoDbObjectId::Marker::kNone); }
    Tarn::ErrorStatus setLegacyEditValue(int position, std::int16_t value, bool keepDefault);
    Tarn::ErrorStatus repairMarkerOwner(KoDbZsfFiler* filer, KoDbHardOwnershipId& marker);
    // The steps of a binary read.
    Tarn::ErrorStatus readMarkersAndEntities(KoDbZsfFiler* filer);
    void readSessionState(KoDbZsfFiler* filer);
    void readReferences(KoDbZsfFiler* filer);
    bool readPreviewIcon(KoDbZsfFiler* filer);
    Tarn::ErrorStatus openMarker(KoDbObjectId& slot, bool begin, KoDbEntity*& marker, KoDb::OpenMode mode);
    Tarn::ErrorStatus collectTransforms(KoArray<KoDbObjectId>& ids, KoArray<KoGeMatrix3d*>* transforms,
                                        const KoGeMatrix3d& given, bool modelSpaceOnly, bool& skipped,
                                        std::vector<const KoDbImpBlockTableRecord*>& path) const;
    Tarn::ErrorStatus collectNested(KoArray<KoDbObjectId>& ids, int depth) const;

    std::uint16_t mStateFlags = 0;
    std::uint32_t mXrefFlags = 0;
    Tarn::ErrorStatus mXrefReadSubstatus = Tarn::eOk;
    bool mIsAnonymous = false;
    bool mIsFromExternalReference = false;
    bool mIsFromOverlayReference = false;
    bool mIsUnloaded = false;
    bool mHasAttributeDefinitions = false;
    bool mHasPreviewIcon = false;
    bool mIconMark = false;
    KoDbObjectId mBlockBegin;
    KoDbBlockSpace mEntities;
    KoDbObjectId mBlockEnd;
    KoGePoint3d mOrigin;
    std::optional<std::u16string> mPathName;
    mutable std::u16string mDisplayName;
    std::optional<std::u16string> mTempXrefPath;
    std::u16string mPathFromParent;
    std::vector<std::uint8_t> mPreviewIcon;
    ReferenceList mReferences;
    KoGsNode* mGraphicsNode = nullptr;
    KoDbObjectId mLayout;
    std::uint32_t mLegacyDefinitionAddress = 0;
    std::uint32_t mInsertUnits = 0;
    std::uint32_t mBlockScaling = 0;
    bool mExplodable = true;
};

namespace kodb {

class PrefetchHints;

/// The implementation of a record, or null for another object.
KoDbImpBlockTableRecord* blockRecordImpOf(const KoDbObject* object);

/// Appends a new entity to a block as appendKoDbEntity does, for a part that the caller made of a class that every
/// block's list takes and that is no attribute definition, and gave the drawing's current values and then its own:
/// its class is not asked about, and in a database it keeps every value it holds instead of taking the drawing's
/// current values for those that look unset (a linetype scale of 1.0, a ByLayer line weight among them).
Tarn::ErrorStatus appendGeometryPart(KoDbBlockTableRecord& block, KoDbEntity* entity);

/// Asks the processor to bring a block record that has just been opened toward its caches: every line of its state
/// together, then its name and its list's first page. Checks of the block and a walk of its list that follow wait for
/// the memory once or twice instead of once for each field. It only reads and changes nothing.
void prefetchBlockState(const KoDbBlockTableRecord& block);
/// Keeps in hints the lines of a block that prefetchBlockState asks for, the block's object before them and the first
/// slots of its list after them, to be asked for before the block is next reached. It only reads.
void noteBlockLines(KoDbBlockTableRecord& block, PrefetchHints& hints);

} // namespace kodb

namespace kodb {

/// The exchange name (KoDbImpBlockTableRecord::exchangeName) of the block of that id for the filer's file; empty
/// for a block that does not open.
std::u16string exchangeBlockName(const KoDbObjectId& block, const KoDbZtxFiler* filer);

} // namespace kodb
