#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/core/document_properties.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KoDbAssocEvaluationCallback;
class KoDbAuditInfo;
namespace kodb {
class HeldForOperation;
}
class KoZsfFileHandle;
class KoDbDatabaseReactor;
class CBlob;
class KoDbFieldList;
class KoDbFileDependencyManager;
class KoDbGlobals;
class KoDbHeader;
class KoDbImpDatabaseSummaryInfo;
class KoDbZombieArray;
class KoDbImpLock;
class KoDbBlockElementEntityMgr;
class KoDbLayerStateManager;
class KoDbImpLayerStateManager;
class KoLyLayerFilterManager;
class KoDbObject;
class KoDbSymbolTable;
class KoDbUndoController;
class KoDbZsfUndoFiler;
class KoDbZtxFiler;
class KoGsModel;
class KoRxClassDictionary;

namespace kodb {
namespace xrefs {
/// The last step of letting a drawing's file go: while the drawing tracked which blocks are referenced, the
/// anonymous blocks and the blocks of external references that nothing marked referenced are erased, unless the
/// drawing is an external reference whose symbols are not restored. Defined with the external references.
void eraseAnonymousAndXrefBlocks(KoDbDatabase& database);
} // namespace xrefs
class ObjectReader;
class UndoFile;
/// Makes the linetype table of a new drawing and gives it to the header; the table is closed again. Defined by
/// the linetypes.
Tarn::ErrorStatus createDefaultLinetypeTable(KoDbDatabase& database);
/// Makes the block table of a new drawing (nothing when it has one); defined by the block records.
Tarn::ErrorStatus createDefaultBlockTable(KoDbDatabase& database);
/// Makes the paper space and model space blocks of a new drawing at the two reserved places of the block table
/// (those it lacks, and the table when there is none); defined by the block records.
Tarn::ErrorStatus createDefaultSpaceBlocks(KoDbDatabase& database);
/// Makes the default layout of an index with its block and adds both to the drawing: 0 "Model" for model space,
/// 1 the first paper-space layout, 2 a further one in a new block. With reuse the existing space record serves
/// for 0 and 1. Defined by the layouts.
Tarn::ErrorStatus createDefaultLayout(KoDbDatabase& database, std::int32_t index, bool reuse);
/// After a read: makes the layout and plot-settings dictionaries a drawing lacks, drops what is no layout from
/// the first, and links layouts and their blocks both ways, giving the two spaces a layout when they have none.
/// Defined by the layouts.
Tarn::ErrorStatus repairLayouts(KoDbDatabase& database);
/// The viewport of the database's current layout whose number is the host's current viewport, null for the
/// sheet's own (number 1); `named` tells whether the host names a current viewport that the layout has.
/// Defined with the viewports.
KoDbObjectId hostCurrentViewport(KoDbDatabase& database, bool& named);
/// Puts "ByBlock", "ByLayer" and "Continuous" into the linetype table at their reserved places; the first
/// failure ends it. Defined by the linetypes.
Tarn::ErrorStatus createStandardLinetypes(KoDbDatabase& database);
/// The measurement (0 imperial, 1 metric) that picks a drawing's defaults: while the default build runs under a
/// host with a current document, that of the document's drawing; else the drawing's own.
std::int32_t defaultDrawingMeasurement(KoDbDatabase& database);
/// The number of databases alive in the process.
std::int32_t liveDatabaseCount();
/// Frees the undo controller that the first database of a document made for the process when the host had none.
void releaseDocumentUndoController();
/// Deletes the proxy counts of a document's globals (null is ignored). Defined with the proxies.
void deleteZombieArray(KoDbZombieArray* counts);
/// Gives up a globals list's references to its embedded items' data records, each record forgetting the list.
/// Defined with the frames that make the records.
void releaseOleRecords(std::vector<CBlob*>& records);
/// The same for one record that leaves its list.
void releaseOleRecord(CBlob* record);
/// Makes an empty set of proxy counts. Defined with the proxies.
KoDbZombieArray* newZombieArray();
/// Make the empty view, UCS and VX tables of a new drawing and record them in its header; the viewport table
/// holds one "*Active" record when asked. Defined with the view tables.
Tarn::ErrorStatus createDefaultViewTable(KoDbDatabase& database);
Tarn::ErrorStatus createDefaultUcsTable(KoDbDatabase& database);
Tarn::ErrorStatus createDefaultViewportTable(KoDbDatabase& database, bool makeActive);
Tarn::ErrorStatus createDefaultVXTable(KoDbDatabase& database);
/// Appends a new "*Active" record to the viewport table and closes it. Defined with the view tables.
Tarn::ErrorStatus createActiveViewport(KoDbDatabase& database);
/// Whether an object is a named view, whose events the view reactors hear too. Defined with the view tables.
bool isViewTableRecord(const KoDbObject& object);
/// Fills the database's scale list (the dictionary that the header records, else the named-objects dictionary's
/// "TARN_SCALELIST") with the default scales of the drawing's measurement, under the keys "A0" to "Z9" and then
/// "*", the unit scale marked; CANNOSCALE becomes the first scale while it is null. eNullObjectId without a scale
/// list, or the status of opening it. Defined by the annotation scales.
Tarn::ErrorStatus createDefaultScaleList(KoDbDatabase& database);
/// Puts the multiline style "Standard" into the drawing's multiline style dictionary when it lacks it, and makes
/// CMLSTYLE name it while CMLSTYLE names nothing; the dictionary must exist. Defined by the multilines.
Tarn::ErrorStatus createDefaultMlineStyles(KoDbDatabase& database);
/// The prior size of the drawing's current text style (TEXTSTYLE); false when that names none that opens. Defined
/// by the text styles.
bool currentTextStylePriorSize(const KoDbDatabase& database, double& size);
/// Gives the drawing's current text style the size as its prior size: eWrongObjectType when TEXTSTYLE names no
/// text style, or the status of opening it. Defined by the text styles.
Tarn::ErrorStatus setCurrentTextStylePriorSize(const KoDbDatabase& database, double size);
/// Closes the multiline style that multilines hold open while they read their style, so that it can change.
/// Defined by the multilines.
void closeCachedMLStyle();
/// Adds the sixteen predefined visual styles that the visual style dictionary lacks, in their fixed order; an
/// existing entry of a predefined name stays as it is. eOk whatever happens to single styles. Defined by the
/// visual styles.
Tarn::ErrorStatus createPredefinedVisualStyles(KoDbDatabase& database);
/// The id of the material of that name in the material dictionary, made with the standard mappers when missing;
/// null when the dictionary cannot be read or written. Defined by the materials.
KoDbObjectId createStandardMaterial(KoDbDatabase& database, const char16_t* name);
/// Adds the table style "Standard" to the table style dictionary, metric when the drawing measures in metric
/// units; its id. Defined by the table styles.
Tarn::ErrorStatus createStandardTableStyle(KoDbDatabase& database, KoDbObjectId& id);
/// Adds the multileader style "Standard" to the multileader style dictionary; its id. Defined by the multileader
/// styles.
Tarn::ErrorStatus createStandardMLeaderStyle(KoDbDatabase& database, KoDbObjectId& id);
/// The object-context manager of a database with its two collections; defined by the annotation scales.
struct ObjectContexts;
struct ObjectContextsDeleter
{
    void operator()(ObjectContexts* contexts) const;
};
/// The data link manager of a database (null for none), its deleter, and its list of the tables that wait for an
/// update of their linked data; defined by the data links.
KoDbDataLinkManager* makeDataLinkManager(KoDbDatabase* database);
struct DataLinkManagerDeleter
{
    void operator()(KoDbDataLinkManager* manager) const;
};
void forgetPendingLinkedTables(KoDbDatabase& database);
/// Brings the linked data of the tables that wait for it up to date and empties the list.
void updatePendingLinkedTables(KoDbDatabase& database);
/// Makes the dimension style table of a new drawing and records it in the header; defined by the dimension styles.
Tarn::ErrorStatus createDefaultDimStyleTable(KoDbDatabase& database);
/// Makes the dimension style "Standard" at the first place of the table, every variable at its default and the
/// text style the first of the text style table, and gives back its id; defined by the dimension styles.
Tarn::ErrorStatus createDefaultDimStyle(KoDbDatabase& database, KoDbObjectId& id);
/// Gives a dimension style a text style (only when it names none, with onlyWhenNone) and clears its mark of a
/// change for recompute; defined by the dimension styles.
Tarn::ErrorStatus giveDimStyleTextStyle(KoDbObjectId style, KoDbObjectId textStyle, bool onlyWhenNone);
/// Adds a copy of a dimension style under another name (the annotative twin of "Standard"); defined by the
/// dimension styles.
Tarn::ErrorStatus addDimStyleCopy(KoDbDatabase& database, KoDbObjectId source, const char16_t* name, KoDbObjectId& id);
/// The bytes of the drawing's macro project, which a drawing file of the paged layouts keeps in a stream of its
/// own rather than in the project object's record: the save in progress writes them there, the file the drawing
/// was read from gives them back (eEndOfFile when the stream does not hold them). Defined by the drawing file.
Tarn::ErrorStatus fileOutVbaBlob(KoDbDatabase& database, const std::uint8_t* bytes, std::uint32_t size);
Tarn::ErrorStatus fileInVbaBlob(KoDbDatabase& database, std::vector<std::uint8_t>& bytes, std::uint32_t size);
/// Tells the save in progress that the record being written holds the drawing's macro project, whose data begin
/// at a bit position of the record; the save keeps where that record lies in the file. Called by the project
/// object where it keeps its bytes in its record, and by a proxy that stands for it. Defined by the drawing file.
void noteMacroProjectOffset(KoDbDatabase& database, std::int64_t offsetInRecord);
struct HeaderDeleter
{
    void operator()(KoDbHeader* header) const;
};
struct SummaryInfoDeleter
{
    void operator()(KoDbImpDatabaseSummaryInfo* info) const;
};
struct FileDependencyDeleter
{
    void operator()(KoDbFileDependencyManager* manager) const;
};
/// The class numbers of the drawing; defined with the class map.
struct ClassMapDeleter
{
    void operator()(KoRxClassDictionary* map) const;
};
/// What the database keeps of the drawing file it was read from and of its saves; defined by the drawing-file
/// reader and writer.
struct DrawingFileState;
struct DrawingFileStateDeleter
{
    void operator()(DrawingFileState* state) const;
};
/// Defined with the layer states.
struct LayerStateManagerDeleter
{
    void operator()(KoDbLayerStateManager* manager) const;
};
/// Defined with the dynamic blocks.
struct BlockElementEntityMgrDeleter
{
    void operator()(KoDbBlockElementEntityMgr* manager) const;
};
struct LayerFilterManagerDeleter
{
    void operator()(KoLyLayerFilterManager* manager) const;
};
/// The clip entities of the database's non-rectangular viewports; defined with the layouts.
struct ViewportClips;
struct ViewportClipsDeleter
{
    void operator()(ViewportClips* clips) const;
};
/// The neighbour links of entities that a drawing keeps as chains, while it is read; defined with the entity lists.
struct EntityLinks;
struct EntityLinksDeleter
{
    void operator()(EntityLinks* links) const;
};
} // namespace kodb

/// Keeps the ids of the hatches whose graphics depend on the view; it listens to the database while it holds one.
namespace kodb {
/// Drops what the caches of table indices remember of a database that goes, on every thread (each thread keeps
/// caches of its own). Defined by the symbol tables.
void forgetIndexCaches(const KoDbDatabase* database);
/// Makes every thread forget the text style it keeps loaded, which may be the going database's. Defined with the
/// fonts.
void forgetCachedTextStyles(const KoDbDatabase* database);
/// Empties what the arrowhead lookups remember, leaving them on or off as they were: a database that goes takes
/// its ids along. Defined with the dimension styles.
void clearArrowIdCache();
/// Takes every group of a database that goes off the reactor lists of its members, in place: nothing is opened
/// for write or recorded, so that the teardown that follows tells no group of its members' goodbyes. Defined by
/// the groups.
void removeGroupReactorsFromMembers(KoDbDatabase* database);
} // namespace kodb

/// Joins the source's marker flags to the destination's, the destination's old flags recorded for undo.
void kodbiMergeMarkerFlags(KoDbDatabase& destination, const KoDbDatabase& source);

class KoHatchViewDbReactor : public KoDbDatabaseReactor
{
public:
    std::vector<KoDbObjectId>& hatchIds() { return mHatchIds; }
    /// Tells the host of each listed hatch that its drawing goes. Defined with the hatches.
    void goodbye(const KoDbDatabase* database) override;

private:
    std::vector<KoDbObjectId> mHatchIds;
};

/// The state of a database behind its public KoDbDatabase. The object model reaches it through the named
/// accessors below; the database's own subsystems (header, tables, files) add theirs.
class KoDbImpDatabase
{
public:
    KoDbImpDatabase(KoDbDatabase* publicDatabase, bool noDocument);
    ~KoDbImpDatabase();
    KoDbImpDatabase(const KoDbImpDatabase&) = delete;
    KoDbImpDatabase& operator=(const KoDbImpDatabase&) = delete;

    KoDbDatabase* publicDatabase() const { return mPublic; }
    static KoDbImpDatabase* of(const KoDbDatabase* database) { return database ? database->imp() : nullptr; }

    // Objects and handles

    KoDbHandleTable& handleTable() { return mHandleTable; }
    /// Adds a non-entity object at the next handle.
    Tarn::ErrorStatus addKoDbObject(KoDbObjectId& id, KoDbObject* object);
    /// Places an object (or only a stub, when object is null) at a chosen handle, as the readers and cloning do.
    Tarn::ErrorStatus addKoDbObjectAtKoDbHandle(KoDbObjectId* id, KoDbObject* object, KoDbHandle handle,
                                                bool newObject);
    KoDbHandle handseed() const { return mHandseed; }
    void setHandseed(KoDbHandle handle) { mHandseed = handle; }
    /// Hands out the handle seed and advances it by one.
    KoDbHandle issueKoDbHandle();

    /// Closes every object that is still open (skipping those left on disk and those a transaction holds).
    Tarn::ErrorStatus closeAllObjects();

    // Write access

    /// Whether the calling context may write: it holds the document lock, or the database has none, or locking
    /// is off.
    bool writeAllowed() const;
    KoDbImpLock* documentLock() const { return mDocumentLock; }
    /// Set when the document's current viewport changed: the next annotation-scale check compares with it.
    bool currentViewportChanged() const { return mCurrentViewportChanged; }
    void setCurrentViewportChanged(bool changed) { mCurrentViewportChanged = changed; }
    void setDocumentLock(KoDbImpLock* lock) { mDocumentLock = lock; }
    /// The drawing's summary information, null when it has none; the database owns it.
    KoDbImpDatabaseSummaryInfo* summaryInfo() const { return mSummaryInfo.get(); }
    /// The first byte of a database-level undo record: what the record holds.
    enum DatabaseUndoRecord : std::uint8_t {
        kUndoSummaryInfo = 1,
        kUndoMarkerFlags = 2,
        kUndoSaveCounter = 3,
    };
    /// Records the summary information as it is now, when undo is recorded: a database-level undo record whose
    /// first byte marks it as the summary information's, then 1 and the information, or 2 when there is none.
    void recordSummaryInfoUndo();
    /// Records the marker flags as they are now, when undo is recorded, before they change.
    void recordMarkerFlagsUndo();
    /// Records the first save counter as it is now, when undo is recorded, before it changes.
    void recordSaveCounterUndo();
    /// Plays a database-level record back: what it names is recorded as it is now first, for redo, then the
    /// record's value comes back. eInvalidInput for a record of no known kind or one that runs short.
    Tarn::ErrorStatus handleUndoSpecial(kodb::UndoFile& file, std::uint16_t code);
    /// The playback of a record of the summary information, after its first byte: the information as it is now
    /// is recorded first, then the record's comes back or the information goes.
    Tarn::ErrorStatus undoSummaryInfo(kodb::UndoFile& file);
    /// The playback of a record of a 32-bit value, after its first byte: record (the value's own recording) keeps
    /// the value as it is now, then word takes the record's. eInvalidInput when the record runs short.
    Tarn::ErrorStatus undoWord(kodb::UndoFile& file, std::uint32_t& word, void (KoDbImpDatabase::*record)());
    /// What the drawing keeps of its template, made on first use.
    KoDbDocumentProperties& documentProperties();
    void setSummaryInfo(KoDbImpDatabaseSummaryInfo* info) { mSummaryInfo.reset(info); }
    // Attaching and reloading an external reference record its file's full path, size and load time here.
    /// What the database remembers of the file it was attached from as an external reference.
    const char16_t* originalXrefFullPath() const { return mOriginalXrefPath ? mOriginalXrefPath->c_str() : nullptr; }
    void setOriginalXrefFullPath(const char16_t* path)
    {
        mOriginalXrefPath = path ? std::optional<std::u16string>(path) : std::nullopt;
    }
    std::int32_t XreffileSize() const { return mXrefFileSize; }
    void setXreffileSize(std::int32_t size) { mXrefFileSize = size; }
    std::int32_t XreffileLdTd() const { return mXrefFileLoadTime; }
    void setXreffileLdTd(std::int32_t time) { mXrefFileLoadTime = time; }
    /// The file's last write time as read, in the platform's file-time ticks: finer than the whole seconds above.
    std::int64_t xrefFileWriteTicks() const { return mXrefFileWriteTicks; }
    void setXrefFileWriteTicks(std::int64_t ticks) { mXrefFileWriteTicks = ticks; }
    /// The layers of a drawing lent through a reference, each as the drawing had it when its id began to forward
    /// to the host's record: copies outside any database, by the drawing's id of the layer.
    using XrefLayerCopies = std::vector<std::pair<KoDbObjectId, std::shared_ptr<const KoDbObject>>>;
    XrefLayerCopies& xrefLayerCopies() { return mXrefLayerCopies; }
    /// What the commands on external references leave for the host to see (see KoDbDatabase).
    bool xrefsChanged() const { return mXrefsChanged; }
    void setXrefsChanged(bool changed) { mXrefsChanged = changed; }
    std::int32_t xrefChangeFlags() const { return mXrefChangeFlags; }
    void setXrefChangeFlags(std::int32_t flags) { mXrefChangeFlags = flags; }
    bool keepsXrefDependents() const { return mKeepXrefDependents; }
    void setKeepsXrefDependents(bool keep) { mKeepXrefDependents = keep; }
    bool isXrefIncompatible() const { return mXrefIncompatible; }
    void setXrefIncompatible(bool incompatible) { mXrefIncompatible = incompatible; }
    /// The stored preview images, first and second; empty when none.
    const std::vector<std::uint8_t>& previewImage(int index) const { return mPreviewImages[index]; }
    std::vector<std::uint8_t>& previewImage(int index) { return mPreviewImages[index]; }

    // Undo

    enum UndoFlag : std::uint32_t {
        kUndoRecordingOn = 0x1,
        kXrefControllerInUse = 0x2,
        kUndoRecordingEverOn = 0x4,
    };
    bool undoRecording() const { return (mUndoFlags & kUndoRecordingOn) != 0; }
    void disableUndoRecording(bool disable);
    bool usesXrefUndoController() const { return (mUndoFlags & kXrefControllerInUse) != 0; }
    KoDbUndoController* activeUndoController() const;
    KoDbUndoController* ownUndoController() const { return mUndoController; }
    bool ownsUndoController() const { return mOwnsUndoController; }
    /// Installs the database's own controller; the database deletes the one it made itself.
    void setOwnUndoController(KoDbUndoController* controller, bool owned);
    /// The controller that records what attaching the database as an external reference changes of it, apart from
    /// its ordinary undo; the database owns it. Null until an attach was recorded.
    KoDbUndoController* xrefUndoController() const { return mXrefUndoController; }
    /// Whether that controller serves the database now; it stays the database's when it does not.
    void setXrefUndoControllerInUse(bool inUse)
    {
        mUndoFlags = inUse ? (mUndoFlags | kXrefControllerInUse) : (mUndoFlags & ~kXrefControllerInUse);
    }
    void adoptXrefUndoController(KoDbUndoController* controller);
    /// Brackets the attach of the database as an external reference. The start takes the database's tables and
    /// standard dictionaries out of the transactions that hold them and, the first time, gives the database a
    /// controller of its own that records the attach; eInvalidInput when the database is attached already or
    /// records undo, eOutOfMemory when the controller cannot be made. The end opens what the start took out again
    /// and closes the controller's files, keeping them for a later undo or redo of the attach; eInvalidInput when
    /// no recording was started or the database was not attached. Defined with the external references.
    Tarn::ErrorStatus recordXrefAttach(bool start);
    /// Lets go of the drawing file that a database loaded on demand still reads from, loading what is only in
    /// the file first, so that the file is not held open. eOk without an input file. Defined with the external
    /// references.
    Tarn::ErrorStatus releaseLockIfDemandLoadingOriginal() const;
    /// Installs a controller that someone else owns; eNotFromThisDocument, changing nothing, for one made for
    /// other globals than the database's. The database joins the databases the controller serves.
    Tarn::ErrorStatus setUndoController(KoDbUndoController* controller);

    /// The swaps of ids recorded for undo: the filer that recorded each, and the two ids.
    struct IdSwap
    {
        KoDbZsfUndoFiler* filer;
        KoDbObjectId first;
        KoDbObjectId second;
    };
    std::vector<IdSwap>& idSwaps() { return mIdSwaps; }
    /// Follows the recorded swaps from the last to the first.
    KoDbObjectId resolveSwappedId(KoDbObjectId id) const;
    void removeIdSwapsOf(const KoDbZsfUndoFiler* filer);

    // Reactors and notifications

    KoArray<KoDbDatabaseReactor*>& reactors() { return mReactors; }
    KoArray<KoDbDatabaseReactor*>* viewReactors(bool create);
    KoDbDatabaseReactor*& builtInReactor(int index) { return mBuiltInReactors[index]; }
    /// Entries of a caller's array of 64-bit slots (the built-in reactor entries are one): store, clear and read
    /// entry index; the setters answer the index.
    static std::int32_t setDataSlot(std::uint64_t value, std::uint64_t* slots, std::int32_t index)
    {
        slots[index] = value;
        return index;
    }
    static std::int32_t clearDataSlot(std::uint64_t* slots, std::int32_t index) { return setDataSlot(0, slots, index); }
    static std::uint64_t dataSlot(const std::uint64_t* slots, std::int32_t index) { return slots[index]; }
    bool notificationsDisabled() const { return mNotificationsDisabled; }
    void setNotificationsDisabled(bool disabled) { mNotificationsDisabled = disabled; }
    void suppressNotification() { mNotificationsDisabled = true; }
    void reenableNotification() { mNotificationsDisabled = false; }
    /// Whether a deep clone runs: objects then send no modification notifications.
    bool inDeepClone() const { return mInDeepClone; }
    void setInDeepClone(bool inClone) { mInDeepClone = inClone; }
    /// The associative evaluations under way: how deeply they nest (0 when none runs) and the callback of the
    /// innermost one, which may be null. The associative framework opens and closes the scopes.
    std::int32_t assocEvaluationDepth() const { return mAssocEvaluationDepth; }
    KoDbAssocEvaluationCallback* assocEvaluationCallback() const { return mAssocEvaluationCallback; }
    void setAssocEvaluationScope(std::int32_t depth, KoDbAssocEvaluationCallback* callback)
    {
        mAssocEvaluationDepth = depth;
        mAssocEvaluationCallback = callback;
    }
    /// The bookkeeping of a clone operation on this database (defined with the cloning). begin refuses a map in
    /// use (eInvalidIdMap) and answers eWrongDatabase for a map bound to another destination, changing nothing;
    /// end translates every clone's references through the map (aborting on a failure); abort erases the clones.
    /// A listener that throws in begin leaves the map as it was; in end before the clones are translated, the
    /// clone is aborted; the exception then goes on.
    Tarn::ErrorStatus beginDeepClone(KoDbIdMapping& idMap, KoDb::DeepCloneType context, KoDbDatabase* sourceDb,
                                     KoDbDatabase* destinationDb);
    Tarn::ErrorStatus endDeepClone(KoDbIdMapping& idMap, bool translateReactors = true);
    void abortDeepClone(KoDbIdMapping& idMap);

private:
    Tarn::ErrorStatus translateDeepClone(KoDbIdMapping& idMap, const kodb::HeldForOperation& held);
    /// The translation itself, without taking the clone back when it fails.
    Tarn::ErrorStatus translateClones(KoDbIdMapping& idMap, const kodb::HeldForOperation& held);

public:
    /// Whether persistent reactor ids are validated before every notification (always before goodbye).
    bool validatesPersistentReactors() const { return mValidatePersistentReactors; }
    /// Whether a read is placing the objects of a file into the database. A stub without an object may then stand
    /// for one that the read has not reached yet: a notification leaves such a reactor in its list, where the first
    /// notification after the read removes it if the file held no object for it.
    bool readsObjectsIn() const { return mReadsObjectsIn; }
    void setReadsObjectsIn(bool reading) { mReadsObjectsIn = reading; }

    enum class DatabaseEvent { kAppended, kUnAppended, kReAppended, kOpenedForModify, kModified, kErased, kUnerased };
    /// Tells every database reactor (and the view reactors, for view table records) of an object's event.
    void notifyReactors(DatabaseEvent event, const KoDbObject* object);
    /// The same, answering false when none listened, so that nothing can have run meanwhile.
    bool notifyReactorsHeard(DatabaseEvent event, const KoDbObject* object);
    /// Whether any reactor would hear that an object was opened for modify or erased: the reactor list, the view
    /// reactors or an internal slot that hears erasures.
    bool hearsModifyOrErase() const;
    /// Tells the database reactors that a closed object was modified: the reactor list, then the internal slots
    /// that hear modifications, then, for a view table record, the view reactors. Nothing while notifications are
    /// suppressed.
    void sendObjectModified(const KoDbObject* object);
    /// Tells the database reactors that an object was erased or unerased: the reactor list, the internal slots
    /// that hear erasures, then, for a view table record, the view reactors. Nothing while a deep clone runs.
    void sendObjectErased(const KoDbObject* object, bool erased);
    /// The internal reactor slots: eight that hear modifications and eight that hear erasures, each null or a
    /// reactor that the library keeps there for itself, told after the reactor list.
    enum class InternalReactors { kModified, kErased };
    static constexpr int kInternalReactorSlots = 8;
    KoDbDatabaseReactor*& internalReactor(InternalReactors table, int index)
    {
        return (table == InternalReactors::kModified ? mModifiedSlots : mErasedSlots)[index];
    }
    void notifyGoodbye();

private:
    void tellReactors(DatabaseEvent event, const KoDbObject* object, KoDbDatabaseReactor* const* slots);

public:
    // Files and partial open

    /// Reads objects from the drawing file the database was read from; null when it has none.
    kodb::ObjectReader* objectReader() const { return mObjectReader; }
    void setObjectReader(kodb::ObjectReader* reader) { mObjectReader = reader; }
    bool openingLeftBehindObject() const { return mOpeningLeftBehind; }
    void setOpeningLeftBehindObject(bool opening) { mOpeningLeftBehind = opening; }
    bool isPartiallyOpened() const { return mPartiallyOpened; }
    void setPartiallyOpened(bool partial) { mPartiallyOpened = partial; }
    /// Whether a partial open is filtering the entities of model space, loading those that it keeps.
    bool isFilteringPartialOpen() const { return mFilteringPartialOpen; }
    void setFilteringPartialOpen(bool filtering) { mFilteringPartialOpen = filtering; }
    /// What the partial opens of the database showed: the entities, and every id shown, the entities with what
    /// complex ones own; the handle seed is the one of the first partial open, which makes the record.
    struct PartialOpenRecord
    {
        std::vector<KoDbObjectId> shownEntities;
        std::vector<KoDbObjectId> shownIds;
        std::uint64_t handseed = 0;
    };
    /// Null until the first partial open.
    PartialOpenRecord* partialOpenRecord() const { return mPartialOpenRecord.get(); }
    /// Makes the record, noting the present handle seed, unless there is one.
    void makePartialOpenRecord();
    /// Set: the next update of the block indexes builds every index in full, whatever changed. The update clears
    /// it.
    bool indexesNeedFullRebuild() const { return mIndexesNeedFullRebuild; }
    void setIndexesNeedFullRebuild(bool full) { mIndexesNeedFullRebuild = full; }

    /// Appends the ids of the objects that carry fields, each once, from the field list; without a usable list,
    /// the ids of every live object in memory. Defined with the fields.
    Tarn::ErrorStatus getObjectsWithFields(KoArray<KoDbObjectId>& ids);
    /// The field list, the entry "TARN_FIELDLIST" of the named-objects dictionary, opened in `mode`; with `create`
    /// it is made, flagged for rebuild, when missing. Defined with the fields.
    Tarn::ErrorStatus getFieldList(KoDbFieldList*& list, KoDb::OpenMode mode, bool create);
    /// Refills a list flagged for rebuild from the field objects; with `create` a database with fields gets a
    /// list. Defined with the fields.
    Tarn::ErrorStatus updateFieldList(bool create);

    // Well-known objects. The ids live in the header, which the drawing files carry.

    KoDbObjectId namedObjectsDictionaryId() const;
    void setNamedObjectsDictionaryId(KoDbObjectId id);
    KoDbObjectId regAppTableId() const;
    void setRegAppTableId(KoDbObjectId id);
    /// The applications made to stand in for the missing applications of extended data read from a file, and the
    /// number the next such name takes.
    std::vector<KoDbObjectId>& replacementApplications() { return mReplacementApplications; }
    std::int32_t& replacementApplicationCounter() { return mReplacementApplicationCounter; }
    KoDbObjectId modelSpaceId() const;
    KoDbObjectId paperSpaceId() const;
    void setSpaceIds(KoDbObjectId modelSpace, KoDbObjectId paperSpace);
    /// The block table record through which the database is attached as an external reference.
    KoDbObjectId xrefBlockId() const { return mXrefBlock; }
    void setXrefBlockId(KoDbObjectId id) { mXrefBlock = id; }
    /// The empty blocks of the reference code: the one that broken cycles are redirected to, and the one that
    /// nested references which must not be carried are pointed at. Null until needed.
    KoDbObjectId& xrefPlaceholderBlock() { return mXrefPlaceholder; }
    KoDbObjectId& xrefTerminatorBlock() { return mXrefTerminator; }
    /// Whether the records that stand for this reference's drawing in its host have their own names back.
    bool& xrefSymbolsRestored() { return mXrefSymbolsRestored; }
    /// The two tables that only the library opens: the loaded fonts and the viewport entities. As the openers
    /// of KoDbDatabase.
    Tarn::ErrorStatus getFontTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getVXTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    /// The handle seed of the drawing as the default build left it: what a save of an untouched drawing starts
    /// from.
    KoDbHandle emptyDrawingHandseed() const { return mEmptyDrawingHandseed; }

    // The working database

    /// Makes this the host's working database, taking the role from the one that had it; with copyToGlobals the
    /// header hands its per-document values to the globals. A broken hand-over is fatal.
    void toCurrent(bool copyToGlobals);
    /// Gives the role up again; fatal when this is not the working database.
    void fromCurrent();
    /// Takes the host's globals (the default ones without a host) and is listed with them as a database without
    /// a document; without any globals the host makes them and the database owns them.
    void resetDocGlobals(KoDbGlobals* unused);

    // Databases of external references, chained through their own links.

    /// Appends a database at the end of the chain, unless it is this database's owner or already in a chain.
    void addXDb(KoDbDatabase* database);
    /// Whether kodbSetReferenced marks stubs: on while a pass gathers what the drawing refers to.
    bool tracksReferencedObjects() const { return mTracksReferenced; }
    void setTracksReferencedObjects(bool on) { mTracksReferenced = on; }
    /// The first database of the chain, null for none; the next of each is its own xDbs().
    KoDbDatabase* xDbs() const { return mNextXref; }
    void resetXDbs() { mNextXref = nullptr; }
    /// Every forwarding stub loses its forwarding and its target.
    void nullOutForwardingStubs();

    // Viewports, hatches, plot styles and checks

    /// The viewports cached by index; two null entries at first.
    std::int32_t viewportCacheLength() const { return static_cast<std::int32_t>(mViewportCache.size()); }
    /// Null from the cache length on (and below 0).
    KoDbObjectId getViewportIdFromIndex(std::int16_t index) const;
    /// -1 when the id is not cached.
    std::int32_t getIndexFromViewportId(KoDbObjectId id) const;
    std::vector<KoDbObjectId>& viewportCache() { return mViewportCache; }
    void resetViewportCache() { mViewportCache.assign(2, KoDbObjectId::kNull); }
    /// The hatch view reactor joins the database's reactors with its first hatch and leaves with its last; an id
    /// is held once.
    void addHatchViewDbReactor(KoDbObjectId id);
    void removeHatchViewDbReactor(KoDbObjectId id);
    KoHatchViewDbReactor& hatchViewReactor() { return mHatchViewReactor; }
    /// Records the plot-style-name dictionary in the header, without a dictionary object.
    void setPlotStyleNameDictionaryId(KoDbObjectId id);
    /// Copies the handle seed into the empty-drawing handle seed.
    void setEmptyDrawing() { mEmptyDrawingHandseed = mHandseed; }
    /// True for eOk; any other status counts an error of the database and answers false.
    bool tally(Tarn::ErrorStatus status);
    /// The language groups met in texts that the system cannot show: none here, since every group is available.
    std::uint32_t getMissingLanguageFlags() const { return 0; }
    /// Whether every character of a text can be shown: always, without a record of missing groups.
    bool examineString(const char16_t*) const { return true; }

    // Audit; defined with the audit.

    /// Audits every object in handle order for the pass that the context runs: each failure is reported and, when
    /// fixing, the object erased unless it is a symbol table, a record or a dictionary. Always eOk.
    Tarn::ErrorStatus auditObjects(KoDbAuditInfo* info);
    /// Audits the extended data of every object in memory. Always eOk.
    Tarn::ErrorStatus auditXData(KoDbAuditInfo* info);
    /// Reads a damaged drawing file into this new database section by section, rebuilding the object map from
    /// the objects, the header's links from the objects found, and the entity lists, and leaving out what cannot
    /// be read; every repair is counted in the context and reported. The database then holds the file as its
    /// input. eSecErrorDecryptingData for an encrypted drawing, eZsfNotRecoverable when no named objects
    /// dictionary or model space could be found. Defined with the recovery.
    Tarn::ErrorStatus salvage(KoZsfFileHandle* file, KoDbAuditInfo* info, const char16_t* password);
    /// The wblock of the whole database. With allowInPlace, a world UCS and no reactor that asks for a copy during
    /// the wblock notice, the database itself is handed out as the output: its next save writes the wblock, and
    /// ends that state with everything the database did meanwhile taken back. Until then every wblock of it is
    /// refused with eInvalidInput. Otherwise a new database, the caller's to delete. Defined with the cloning.
    Tarn::ErrorStatus wblock(KoDbDatabase*& outputDb, bool allowInPlace);
    /// Drops what a wblock of the whole database left with it: its id map and its hold on the database, so that
    /// wblocks are taken again. Nothing of the database is changed back. Defined with the cloning.
    void clearWblockData();

    // The default contents. Each build is defined with the highest folder, which sees every class it makes.

    /// Fills a new database with what every drawing holds, in the fixed order of its steps; the viewport
    /// "*Active" only with makeActiveViewport. Every failure inside is fatal, so the answer is always eOk.
    Tarn::ErrorStatus buildDefaultZsf(bool makeActiveViewport);
    /// Whether the default build is running.
    bool buildingDefaultDrawing() const { return mBuildingDefaults; }
    /// The font table and the viewport-entity table alone, before an exchange-format read brings the rest.
    /// Failures are fatal.
    Tarn::ErrorStatus buildMinimialZsf();
    /// Repairs the current dimension style, the dimension text style, the cached linetype "Continuous", the
    /// materials and the visual styles after the default build and after a read. Reports nothing; skips what
    /// does not open.
    void fixupHeaderData();
    /// Makes the dimension style "Standard" with the first text style, at place 0 of its table.
    Tarn::ErrorStatus createDefaultDimStyle(KoDbObjectId& id);
    /// The builds of the standard named dictionaries, each with its default contents.
    Tarn::ErrorStatus createDefaultPlotStyleNameTable();
    Tarn::ErrorStatus createDefaultMaterialTable();
    Tarn::ErrorStatus createDefaultVisualStyleTable();
    Tarn::ErrorStatus createDefaultColorTable();
    Tarn::ErrorStatus createDefaultTableStyleTable();
    Tarn::ErrorStatus createDefaultMlineTable();
    /// Whether a multiline of the drawing uses the multiline style of that name; true also when the style is not
    /// in the dictionary, or when the drawing cannot be searched. Defined by the multilines.
    bool isMlStyleReferenced(const char16_t* name) const;
    Tarn::ErrorStatus createDefaultScaleListTable();
    Tarn::ErrorStatus createDefaultMLeaderStyleTable();
    /// The standard materials that the material dictionary lacks, and CMATERIAL while it is null.
    Tarn::ErrorStatus ensureStandardMaterials();
    /// The multileader style "Standard" when missing, and CMLEADERSTYLE while it is null; answers a refusal to add
    /// it.
    Tarn::ErrorStatus ensureStandardMLeaderStyle();
    /// The table style "Standard" when missing, and CTABLESTYLE while it is null; answers a refusal to add it.
    Tarn::ErrorStatus ensureStandardTableStyle();
    Tarn::ErrorStatus createDefaultLayoutTable();
    /// Makes the named-objects dictionary and the header agree on the standard named dictionaries after a read,
    /// making those that are missing with their standard entries and current styles. A file can hold what refuses
    /// a repair (an erased dictionary, say): the first refusal is counted as an error and answered, and the repair
    /// stops there.
    Tarn::ErrorStatus ensureDefaultDictionaries();
    /// Gives an existing but empty scale list its default scales, or makes the scale list when the drawing has
    /// none; used after a read.
    Tarn::ErrorStatus repairScaleListDictionary();
    /// Sets CEPSNTYPE from 3 (by id) to 0 when CEPSNID is not among the drawing's plot-style names.
    void dropUnknownPlotStyle();
    /// The errors counted by repairs after a read.
    std::int32_t errorCount() const { return mErrorCount; }
    void countError() { ++mErrorCount; }
    /// Font records that could not be opened while fonts were looked up.
    std::int32_t missingFontCount() const { return mMissingFontCount; }
    void countMissingFont() { ++mMissingFontCount; }

    // The file and the save history

    std::uint64_t runtimeId() const { return mRuntimeId; }
    const std::optional<std::u16string>& fileName() const { return mFileName; }
    void setFileName(const char16_t* name) { mFileName = name ? std::optional<std::u16string>(name) : std::nullopt; }
    const std::optional<std::u16string>& originalFileName() const { return mOriginalFileName; }
    void setOriginalFileName(const char16_t* name)
    {
        mOriginalFileName = name ? std::optional<std::u16string>(name) : std::nullopt;
    }
    /// The format of the file first read and of the release that saved it; those of this release for a new
    /// drawing.
    struct FileVersions
    {
        KoDb::KoDbZsfVersion original = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion originalMaintenance = KoDb::kMReleaseCurrent;
        KoDb::KoDbZsfVersion savedBy = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion savedByMaintenance = KoDb::kMReleaseCurrent;
        KoDb::KoDbZsfVersion lastSavedAs = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion lastSavedAsMaintenance = KoDb::kMReleaseCurrent;
        std::int32_t saves = 0;
        bool savedByThisFamily = true;
    };
    FileVersions& fileVersions() { return mFileVersions; }
    const FileVersions& fileVersions() const { return mFileVersions; }
    bool retainsOriginalThumbnail() const { return mRetainOriginalThumbnail; }
    void setRetainsOriginalThumbnail(bool retain) { mRetainOriginalThumbnail = retain; }
    /// The linetypes "ByLayer" and "ByBlock" through the header's cache (looked up by name on first use).
    KoDbObjectId byLayerLinetype() const;
    KoDbObjectId byBlockLinetype() const;
    /// The remembered ids of the materials "ByLayer", "ByBlock" and "Global", in that order; null until found.
    KoDbObjectId& standardMaterial(int index) const { return mStandardMaterials[index]; }
    /// The collection of the objects that a save leaves out; null until the first is marked.
    KoDbObjectId nonPersistentObjects() const { return mNonPersistentObjects; }
    void setNonPersistentObjects(KoDbObjectId id) { mNonPersistentObjects = id; }
    /// Whether a partial open may go on (a listener of the partial-open notice vetoes by clearing it), and whether
    /// a wblock must copy the database rather than hand it over.
    bool partialOpenAllowed() const { return mPartialOpenAllowed; }
    void setPartialOpenAllowed(bool allowed) { mPartialOpenAllowed = allowed; }
    bool forcesWblockCopy() const { return mForceWblockCopy; }
    /// While set, proxies that come and go in the database are not counted by application.
    bool suspendsProxyCounts() const { return mSuspendProxyCounts; }
    /// Whether proxies of classes that forbid cloning may still be written into another drawing.
    bool allowsProxyClones() const { return mAllowProxyClones; }
    /// Whether a clone into this database runs, from its begin to its end or abort: what a copy's close would make
    /// of the drawing's own on the way (the list of fields) waits for the end, which an abort then never reaches.
    bool receivesClone() const { return mArrivingClones > 0; }
    void noteArrivingClone(bool arriving) { mArrivingClones += arriving ? 1 : (mArrivingClones > 0 ? -1 : 0); }
    /// Lives as long as the database: what may outlive the database and still holds its address (the map of a
    /// clone that began here) looks at this first, and leaves a database that is gone alone.
    std::weak_ptr<const void> lifetime() const { return mLifetime; }
    /// The map through which the end of a clone into this database translates its clones, while it runs.
    const KoDbIdMapping* runningTranslation() const { return mRunningTranslation; }
    void setRunningTranslation(const KoDbIdMapping* map) { mRunningTranslation = map; }
    /// The plot styles that the colours 1 to 255 of a drawing of an older release take, made from the host's pen
    /// table (defined with the drawing reads): marks the header as needing a pen-table conversion, then enters every
    /// name in the plot-style name dictionary (adding those missing) and clears the mark. eNotApplicable without
    /// the host's internal services, eNoPlotStyleTranslationTable when the host has no pen table, eBadPlotStyleName
    /// (the table emptied) when a name is empty or cannot be entered.
    Tarn::ErrorStatus createPlotStyleTranslationTable();
    /// The plot style of a colour index: by block for 0; through the translation table for 1 to 255 when there is
    /// one; by layer for 256 and, without a table, the default of the plot-style name dictionary.
    KoDb::PlotStyleNameType plotStyleFromColor(std::int32_t colorIndex, KoDbObjectId& id);
    const std::vector<KoDbObjectId>& plotStyleTranslation() const { return mPlotStyleTranslation; }
    /// The entities of an old-release drawing that its reader found bad, counted as each is met.
    std::int32_t badEntityCount() const { return mBadEntityCount; }
    void countBadEntity() { ++mBadEntityCount; }
    /// What every read of a drawing of the given version runs once the objects are in (defined with the drawing
    /// reads; the exchange reader runs it too): the header variables that the version does not hold take their
    /// defaults or their values from the drawing's variable dictionary.
    Tarn::ErrorStatus runPostReadFixups(std::int32_t version, std::int32_t maintenance);
    /// After an exchange read of a file of an older version than the filer writes now: every object of the
    /// drawing (neither erased nor taken out) is opened for write within a transaction and takes back what it
    /// kept elsewhere for that version (defined with the exchange reads). Objects that do not open are passed
    /// over.
    Tarn::ErrorStatus postZtxInObjectsFromVersion(KoDbZtxFiler* filer);
    /// Whether the composition manager is recomposing the database after a read.
    bool recomposing() const { return mRecomposing; }
    void setRecomposing(bool on) { mRecomposing = on; }
    /// The marker flags, which clones between databases carry over by the insertion rule.
    std::uint32_t markerFlags() const { return mMarkerFlags; }
    void setMarkerFlags(std::uint32_t flags) { mMarkerFlags = flags; }
    void setForcesWblockCopy(bool force) { mForceWblockCopy = force; }
    /// Whether the database belongs to no document of the host.
    bool hasNoDocument() const { return mNoDocument; }
    /// The vertical products' flags that the process had when the database was made; saves record them.
    std::uint32_t verticalFlags() const { return mVerticalFlags; }

    /// The host's graphics model of this database, or null.
    KoGsModel* graphicsModel() const { return mGraphicsModel; }
    void setGraphicsModel(KoGsModel* model) { mGraphicsModel = model; }
    KoGsModel* highlightModel() const { return mHighlightModel; }
    void setHighlightModel(KoGsModel* model) { mHighlightModel = model; }

    /// Whether the next incremental save must write the whole file; a full save clears it.
    bool fullSaveRequired() const { return mFullSaveRequired; }
    void setFullSaveRequired(bool on) { mFullSaveRequired = on; }
    /// Whether the host, not the library, decides on the backup of the next save.
    bool backupPolicyFromCaller() const { return mBackupPolicyFromCaller; }
    /// Records what the host knows after it saved or opened the drawing itself: the two save flags, the file's
    /// name, and the file's modification time then (seconds since 1970, 0 when the file cannot be asked), so that
    /// the next incremental save can tell whether another program changed the file since.
    void updateSaveData(const char16_t* fileName, bool fullSaveRequired, bool backupPolicyFromCaller);
    /// The modification time that updateSaveData recorded; a write of the file clears it.
    std::uint32_t recordedFileModTime() const { return mRecordedFileModTime; }
    void clearRecordedFileModTime() { mRecordedFileModTime = 0; }
    /// Whether a modification time was recorded and the database's file now has another one (or is gone).
    bool fileChangedSinceRecorded() const;
    /// Counts an incremental save and answers whether an undo went back past the save counted before: the two
    /// save counters differ then. Both counters take a new equal value, and the undo record of the first lets an
    /// undo past this save make them differ again.
    bool countIncrementalSave();
    /// Whether the next save must bring the spatial and layer indexes up to date; the save clears it.
    bool indexUpdateRequested() const { return mIndexUpdateRequested; }
    void setIndexUpdateRequested(bool on) { mIndexUpdateRequested = on; }

    /// The header variables, made on first use.
    KoDbHeader& header() const;
    /// The file dependency list, made on first use.
    KoDbFileDependencyManager& fileDependencies() const;

    /// The drawing file that objects are still loaded from; null for a new drawing or once the file was let go.
    /// attachInputFile makes a file that a reader opened the database's input, which then owns it, and the file
    /// names the database (eInvalidInput for a handle that is no drawing file of this library); detachInputFile
    /// forgets it without closing it, both ways, and objects still in it can no longer be loaded: the caller,
    /// who asked inputFiler for it first, closes it. Defined with the drawing files.
    KoZsfFileHandle* inputFiler() const;
    Tarn::ErrorStatus attachInputFile(KoZsfFileHandle* file);
    void detachInputFile();
    /// Whether the input file and the path text name the same file; false without the host's internal services
    /// or without an input file.
    bool databaseReflectsFile(const char16_t* fileName) const;

    /// What the drawing's class map records: whether it keeps a record of a class (the built-in classes have
    /// none), the exchange-format name of that record (null without one), the class recorded under an
    /// exchange-format name and the class of a class number (null for none, or for a number that stands for a
    /// class whose module is missing).
    bool hasClass(const KoRxClass* aClass) const;
    const char16_t* classZtxName(const KoRxClass* aClass) const;
    KoRxClass* classObj(const char16_t* ztxName) const;
    KoRxClass* classObj(std::uint32_t number) const;
    /// The layer-state manager, made by the layer states on first use.
    KoDbLayerStateManager* layerStateManager() const { return mLayerStates.get(); }
    /// The implementation of the layer-state manager, made on first use as getLayerStateManager makes it.
    KoDbImpLayerStateManager* getImpLayerStateManager();
    void setLayerStateManager(KoDbLayerStateManager* manager) { mLayerStates.reset(manager); }
    /// The layer-filter manager, made by the layer filters on first use.
    KoLyLayerFilterManager* layerFilterManager() const { return mLayerFilters.get(); }
    void setLayerFilterManager(KoLyLayerFilterManager* manager) { mLayerFilters.reset(manager); }
    /// The pairs of block elements and authoring entities, made by the dynamic blocks on first use.
    std::unique_ptr<KoDbBlockElementEntityMgr, kodb::BlockElementEntityMgrDeleter>& blockElementEntityMgrSlot()
    {
        return mBlockElementEntityMgr;
    }
    /// The clip registrations of non-rectangular viewports, made by the layouts on first use.
    std::unique_ptr<kodb::ViewportClips, kodb::ViewportClipsDeleter>& viewportClipsSlot() { return mViewportClips; }
    /// The entity links of a read, made by the entity lists when a read begins; they die with the database.
    std::unique_ptr<kodb::EntityLinks, kodb::EntityLinksDeleter>& entityLinksSlot() { return mEntityLinks; }

    /// The object-context manager and its collections, made on first request.
    kodb::ObjectContexts* objectContexts() const { return mObjectContexts.get(); }
    void setObjectContexts(kodb::ObjectContexts* contexts) { mObjectContexts.reset(contexts); }
    KoDbDataLinkManager* dataLinkManager() const { return mDataLinkManager.get(); }
    void setDataLinkManager(KoDbDataLinkManager* manager) { mDataLinkManager.reset(manager); }

    /// Whether the library is tearing the database down: its objects may then be deleted with their stubs.
    bool isTearingDown() const { return mTearingDown; }

    /// The class numbers of the drawing (made by kodb::classMapOf) and the state of its drawing file.
    std::unique_ptr<KoRxClassDictionary, kodb::ClassMapDeleter>& classMapSlot() { return mClassMap; }
    std::unique_ptr<kodb::DrawingFileState, kodb::DrawingFileStateDeleter>& drawingFileSlot() { return mDrawingFile; }

private:
    KoDbDatabase* mPublic;
    KoDbHandleTable mHandleTable;
    KoDbHandle mHandseed{1};
    KoDbImpLock* mDocumentLock = nullptr;
    bool mCurrentViewportChanged = false;
    std::vector<std::uint8_t> mPreviewImages[3];
    std::optional<std::u16string> mOriginalXrefPath;
    std::int32_t mXrefFileSize = 0;
    std::int32_t mXrefFileLoadTime = 0;
    std::int64_t mXrefFileWriteTicks = 0;
    XrefLayerCopies mXrefLayerCopies;
    bool mXrefsChanged = false;
    std::int32_t mXrefChangeFlags = 0;
    bool mKeepXrefDependents = false;
    bool mXrefIncompatible = false;
    std::unique_ptr<KoDbImpDatabaseSummaryInfo, kodb::SummaryInfoDeleter> mSummaryInfo;
    std::unique_ptr<KoDbDocumentProperties> mDocumentProperties;
    std::uint32_t mVerticalFlags = 0;
    std::uint32_t mUndoFlags = 0;
    KoDbUndoController* mUndoController = nullptr;
    bool mOwnsUndoController = false;
    KoDbUndoController* mXrefUndoController = nullptr;
    bool mOwnsXrefUndoController = false;
    std::vector<IdSwap> mIdSwaps;
    KoArray<KoDbDatabaseReactor*> mReactors{0, 8};
    std::unique_ptr<KoArray<KoDbDatabaseReactor*>> mViewReactors;
    KoDbDatabaseReactor* mBuiltInReactors[2] = {nullptr, nullptr};
    KoDbDatabaseReactor* mModifiedSlots[kInternalReactorSlots] = {};
    KoDbDatabaseReactor* mErasedSlots[kInternalReactorSlots] = {};
    kodb::ObjectReader* mObjectReader = nullptr;
    KoGsModel* mGraphicsModel = nullptr;
    KoGsModel* mHighlightModel = nullptr;
    std::uint64_t mRuntimeId = 0;
    bool mNoDocument = false;
    bool mPartialOpenAllowed = true;
    bool mForceWblockCopy = false;
    bool mSuspendProxyCounts = false;
    bool mAllowProxyClones = false;
    std::uint32_t mMarkerFlags = 0;
    bool mRecomposing = false;
    const KoDbIdMapping* mRunningTranslation = nullptr;
    std::int32_t mArrivingClones = 0;
    std::shared_ptr<const void> mLifetime = std::make_shared<const bool>(true);
    std::vector<KoDbObjectId> mPlotStyleTranslation;
    std::int32_t mBadEntityCount = 0;
    std::optional<std::u16string> mFileName;
    std::optional<std::u16string> mOriginalFileName;
    FileVersions mFileVersions;
    bool mRetainOriginalThumbnail = false;
    std::vector<KoDbObjectId> mReplacementApplications;
    std::int32_t mReplacementApplicationCounter = 0;
    KoDbHandle mEmptyDrawingHandseed;
    KoDbObjectId mXrefBlock;
    KoDbObjectId mXrefPlaceholder;
    KoDbObjectId mXrefTerminator;
    bool mXrefSymbolsRestored = false;
    KoDbObjectId mNonPersistentObjects;
    mutable KoDbObjectId mStandardMaterials[3];
    KoDbDatabase* mNextXref = nullptr;
    std::unique_ptr<KoDbGlobals> mOwnGlobals;
    bool mInXrefChain = false;
    bool mTracksReferenced = false;
    std::vector<KoDbObjectId> mViewportCache{2};
    KoHatchViewDbReactor mHatchViewReactor;
    bool mMakesActiveViewport = false;
    bool mBuildingDefaults = false;
    std::int32_t mErrorCount = 0;
    std::int32_t mMissingFontCount = 0;
    bool mNotificationsDisabled = false;
    bool mInDeepClone = false;
    std::int32_t mAssocEvaluationDepth = 0;
    KoDbAssocEvaluationCallback* mAssocEvaluationCallback = nullptr;
    bool mValidatePersistentReactors = false;
    bool mReadsObjectsIn = false;
    bool mOpeningLeftBehind = false;
    bool mPartiallyOpened = false;
    bool mFilteringPartialOpen = false;
    std::unique_ptr<PartialOpenRecord> mPartialOpenRecord;
    bool mIndexesNeedFullRebuild = false;
    bool mTearingDown = false;
    bool mFullSaveRequired = false;
    bool mBackupPolicyFromCaller = false;
    std::uint32_t mRecordedFileModTime = 0;
    std::uint32_t mSaveCounterA = 0;
    std::uint32_t mSaveCounterB = 0;
    bool mIndexUpdateRequested = false;
    mutable std::unique_ptr<KoDbHeader, kodb::HeaderDeleter> mHeader;
    std::unique_ptr<kodb::ObjectContexts, kodb::ObjectContextsDeleter> mObjectContexts;
    std::unique_ptr<KoDbDataLinkManager, kodb::DataLinkManagerDeleter> mDataLinkManager;
    mutable std::unique_ptr<KoDbFileDependencyManager, kodb::FileDependencyDeleter> mFileDependencies;
    std::unique_ptr<KoRxClassDictionary, kodb::ClassMapDeleter> mClassMap;
    std::unique_ptr<kodb::DrawingFileState, kodb::DrawingFileStateDeleter> mDrawingFile;
    std::unique_ptr<KoDbLayerStateManager, kodb::LayerStateManagerDeleter> mLayerStates;
    std::unique_ptr<KoLyLayerFilterManager, kodb::LayerFilterManagerDeleter> mLayerFilters;
    std::unique_ptr<KoDbBlockElementEntityMgr, kodb::BlockElementEntityMgrDeleter> mBlockElementEntityMgr;
    std::unique_ptr<kodb::ViewportClips, kodb::ViewportClipsDeleter> mViewportClips;
    std::unique_ptr<kodb::EntityLinks, kodb::EntityLinksDeleter> mEntityLinks;

    friend class KoDbDatabase;
};
