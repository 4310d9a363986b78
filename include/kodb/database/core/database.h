#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/header/header_types.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbAnnotationScale;
class KoDbAuditInfo;
class KoDbDatabaseReactor;
class KoDbDataLinkManager;
class KoDbDictionary;
class KoDbDictionaryWithDefault;
class KoDbImpDatabase;
class KoDbBlockTable;
class KoDbLayerStateManager;
class KoDbDimStyleTable;
class KoDbDimStyleTableRecord;
class KoDbLayerTable;
class KoDbLinetypeTable;
class KoDbObject;
class KoDbObjectContextManager;
class KoDbRegAppTable;
class KoDbSectionManager;
class KoDbSymbolTable;
class KoDbTextStyleTable;
class KoDbUCSTable;
class KoDbUcsPlane;
class KoDbViewTable;
class KoDbViewportTable;
class KoDbTransactionManager;
class KoDbUndoController;
class KoDbObjectIdGraph;
class KoGeMatrix3d;
class KoGePoint3d;
class KoGsModel;
class KoRxClass;
class KoZsfFileHandle;
struct SecurityParams;
namespace KoDb {
enum UpdateDirection : std::int32_t;
enum UpdateOption : std::uint32_t;
} // namespace KoDb
class KoDbSpatialFilter;
class KoDbLayerFilter;

/// One drawing in memory: a database of persistent objects, each reached by its id.
///
/// The database owns its objects from the moment addKoDbObject (or the container that adds them, such as a block
/// table record or a symbol table) gives them a handle and a stub, and deletes them when it dies or when they are
/// permanently erased. It owns one handle table, its header, its undo controller (unless it belongs to a document
/// of the host, whose controller it shares) and one transaction manager per undo controller.
///
/// Writes (open for write, adding objects, setting variables, transactions) are refused with eLockViolation unless
/// the calling context holds the database's document lock or locking is off. Nothing here locks on its own.
class KODB_API KoDbDatabase : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDatabase);

public:
    /// An empty database: with buildDefaultDrawing its default contents, else bare (for reading a file into it).
    /// noDocument makes it a stand-alone database with its own undo controller.
    explicit KoDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
    ~KoDbDatabase() override;
    KoDbDatabase(const KoDbDatabase&) = delete;
    KoDbDatabase& operator=(const KoDbDatabase&) = delete;

    /// Adds a non-entity object, which must not be in a database yet: it gets the next handle (HANDSEED, which
    /// stays consumed even on failure) and a stub, and the database owns it from then on. The object stays open
    /// for write; the caller closes it. eNullObjectPointer, eWrongObjectType for an entity (entities go to a
    /// block table record), eAlreadyInDb, eLockViolation, eHandleInUse.
    Tarn::ErrorStatus addKoDbObject(KoDbObjectId& id, KoDbObject* object);
    Tarn::ErrorStatus addKoDbObject(KoDbObject* object);

    /// The id of a handle: without create, eUnknownHandle for a handle never issued or read; with create, the
    /// stub is made when missing (eNullHandle for the null handle). The last argument is not used.
    Tarn::ErrorStatus getKoDbObjectId(KoDbObjectId& id, bool createIfNotFound, const KoDbHandle& handle,
                                      std::uint32_t reserved = 0);

    /// The next handle to issue, and its setter.
    KoDbHandle handseed() const;
    Tarn::ErrorStatus setHandseed(const KoDbHandle& handle);

    /// The number of stubs of the handle table.
    std::int32_t approxNumObjects() const;

    /// Deletes the erased objects of the list from memory for good, with everything they own; cleans the entity
    /// lists of the block records that held erased entities. The first failure is answered, after every id was
    /// tried.
    Tarn::ErrorStatus reclaimMemoryFromErasedObjects(const KoArray<KoDbObjectId>& erasedIds);

    /// Undo. undoRecording tells whether changes are recorded; the controller and the transaction manager are
    /// those in use (the external-reference controller while an attach records).
    bool undoRecording() const;
    void disableUndoRecording(bool disable);
    KoDbUndoController* undoController() const;
    KoDbTransactionManager* transactionManager() const;

    /// Database reactors hear of every object change; the database does not own them. A reactor is added once.
    void addReactor(KoDbDatabaseReactor* reactor) const;
    void removeReactor(KoDbDatabaseReactor* reactor) const;

    // The symbol tables and named dictionaries. Each id is the one the header holds: none fails, none opens
    // anything, and a table or dictionary that the drawing lacks gives the null id.

    /// The named-objects dictionary, root of the ownership tree of non-entity objects.
    KoDbObjectId namedObjectsDictionaryId() const;
    /// The registered-application table; a new drawing holds the application "TARN" at its first place.
    KoDbObjectId regAppTableId() const;
    KoDbObjectId blockTableId() const;
    KoDbObjectId layerTableId() const;
    KoDbObjectId textStyleTableId() const;
    KoDbObjectId linetypeTableId() const;
    KoDbObjectId viewTableId() const;
    KoDbObjectId UCSTableId() const;
    KoDbObjectId viewportTableId() const;
    KoDbObjectId dimStyleTableId() const;
    KoDbObjectId groupDictionaryId() const;
    KoDbObjectId mLStyleDictionaryId() const;
    KoDbObjectId layoutDictionaryId() const;
    KoDbObjectId plotSettingsDictionaryId() const;
    KoDbObjectId plotStyleNameDictionaryId() const;
    KoDbObjectId materialDictionaryId() const;
    KoDbObjectId visualStyleDictionaryId() const;
    KoDbObjectId colorDictionaryId() const;
    KoDbObjectId scaleListDictionaryId() const;
    /// The three standard linetypes.
    KoDbObjectId byLayerLinetype() const;
    KoDbObjectId byBlockLinetype() const;
    KoDbObjectId continuousLinetype() const;
    /// The block table record through which this database is attached as an external reference; null for one
    /// that is not attached.
    KoDbObjectId xrefBlockId() const;
    /// Whether the block table record through which this database is attached still takes its contents from
    /// this database. A record open for write or notify elsewhere is looked at without opening it; any other
    /// failure to open it answers false.
    bool isAnActiveXref() const;
    /// Set when an attach, an overlay, a resolve of every reference or a reload has run to its end; it stays set
    /// until the host clears it.
    bool xrefsChanged() const;
    void setXrefsChanged(bool changed);
    /// Bits that an attach, a resolve or a reload that read a drawing into this one sets: kXrefsInserted and
    /// kXrefsToRedraw. The attaches that take no undo set none. They stay until the host clears them.
    enum XrefChangeFlag : std::int32_t { kXrefsInserted = 0x1, kXrefsToRedraw = 0x4 };
    std::int32_t xrefChangeFlags() const;
    void setXrefChangeFlags(std::int32_t flags);
    /// Whether the layers, linetypes and text styles that a reference brought stay, unresolved, when it is
    /// unloaded or reloaded (a detach always removes them), so that the host's changes to them are met again when
    /// it comes back. Off for a new drawing; not saved.
    bool keepXrefDependents() const;
    void setKeepXrefDependents(bool keep);
    /// Whether the drawing is marked as not to be mixed with others through references: a host that does not take
    /// such a mix as it is asks the user before the drawing is read as a reference, or a reference is read for it.
    /// Off for a new drawing; not saved.
    bool isXrefIncompatible() const;
    void setXrefIncompatible(bool incompatible);
    /// For the database of a loaded external reference, for editing it in place: the host's records that stand for
    /// the drawing's own take their own names back ("REF|WALL" becomes "WALL") and stop being dependent.
    /// eNotApplicable for a database that is no loaded reference, eAlreadyInDb when they are back already.
    /// Defined with the external references.
    Tarn::ErrorStatus restoreOriginalXrefSymbols();
    /// The reverse: the records take the reference's names and dependence again, and what the drawing gained
    /// meanwhile is carried into the host. eNotApplicable when the names were not given back,
    /// eIllegalReplacement for a database that is no loaded reference.
    Tarn::ErrorStatus restoreForwardingXrefSymbols();
    /// Audits the ten symbol tables, block, layer, linetype, text style, view, viewport, registered application,
    /// dimension style, UCS and viewport-entity tables in that order, each opened for write when the audit fixes
    /// errors (else for read); a table that does not open is passed over. eOk.
    Tarn::ErrorStatus auditSymbolTables(KoDbAuditInfo* auditInfo);

    /// The table-style and multileader-style dictionaries: looked up under "TARN_TABLESTYLE" and
    /// "TARN_MLEADERSTYLE" in the named-objects dictionary on first use and then remembered by the header; null
    /// when the named-objects dictionary does not open or lacks the key.
    KoDbObjectId tableStyleDictionaryId() const;
    KoDbObjectId mleaderStyleDictionaryId() const;
    /// The dictionary "TARN_DATALINK" of the named-objects dictionary; null when it is missing or the
    /// named-objects dictionary does not open. Nothing is made.
    KoDbObjectId dataLinkDictionaryId() const;
    /// The manager of the drawing's data links, made with the database, which owns it.
    KoDbDataLinkManager* getDataLinkManager() const;
    /// Updates every data link of the drawing; with KoDb::kUpdateOptionIncludeXrefs also those of the loaded
    /// external references, whose blocks the host then refreshes. eNullObjectPointer without manager. Defined with
    /// the data links.
    Tarn::ErrorStatus updateDataLink(KoDb::UpdateDirection direction, KoDb::UpdateOption updateOption);
    /// Evaluates every field of the drawing in a context (a KoDbField::EvalOption), only those of the evaluator id
    /// when one is given, in `database` (this drawing when null): each object that carries fields, with everything
    /// inside it, as kodbEvaluateFields evaluates the fields of objects. The counters are zeroed, then given what
    /// was found and evaluated. eOk when the drawing holds no field; else the status of kodbEvaluateFields, such as
    /// eInvalidContext while the field engine evaluates nothing. Defined with the fields.
    Tarn::ErrorStatus evaluateFields(std::int32_t context, const char16_t* evaluatorId = nullptr,
                                     KoDbDatabase* database = nullptr, std::int32_t* found = nullptr,
                                     std::int32_t* evaluated = nullptr);
    /// The materials "Global", "ByLayer" and "ByBlock", looked up in the material dictionary until found and then
    /// remembered; null while the drawing has none of that name.
    KoDbObjectId globalMaterial() const;
    KoDbObjectId byLayerMaterial() const;
    KoDbObjectId byBlockMaterial() const;
    /// The names of the drawing's visual styles, pointers into the dictionary's own keys: a reserved style name
    /// stands in its reserved form, names beginning with "*" are left out. The open's status, or eInvalidInput at
    /// an empty name.
    Tarn::ErrorStatus getVisualStyleList(KoArray<const char16_t*>& names) const;
    /// The visual styles of interference objects and of the interference viewport. While INTERFEREOBJVS or
    /// INTERFEREVPVS holds no style, the style "Realistic" or "3dWireframe" is looked up and recorded there; the
    /// null id when the drawing has none of that name.
    KoDbObjectId interfereObjVisStyle() const;
    KoDbObjectId interfereVpVisStyle() const;
    /// The section manager "TARN_SECTION_MANAGER" of the named-objects dictionary; null when it is missing or the
    /// dictionary does not open. Nothing is made.
    KoDbObjectId getSectionManager() const;
    /// The section manager opened in the mode, never made; eKeyNotFound without one, eNotThatKindOfClass for an
    /// entry of another class. The caller closes it.
    Tarn::ErrorStatus getSectionManager(KoDbSectionManager*& manager, KoDb::OpenMode mode) const;
    /// The viewports of every layout's block, in list order; each layout's first one, its overall viewport, only
    /// with includeOverall. The first failure of opening an entity ends the walk.
    Tarn::ErrorStatus getViewportArray(KoArray<KoDbObjectId>& ids, bool includeOverall) const;
    /// Recomputes EXTMIN and EXTMAX from model space (see KoDbHeader::updateExt).
    Tarn::ErrorStatus updateExt(bool bestFit = false);
    /// The layer named "0", looked up in the layer table; null without one.
    KoDbObjectId layerZero() const;
    /// The exchange-format name that the drawing records for a class beyond the built-in ones; null for a class
    /// that it records nothing of.
    const char16_t* classZtxName(const KoRxClass* aClass) const;
    /// Whether the drawing keeps a record of the class (classes beyond the built-in ones, once filed or read).
    bool hasClass(const KoRxClass* aClass) const;
    /// The block that new entities go to: model space with TILEMODE on; with it off model space too while a
    /// viewport of the layout is active, else the paper-space block of the current layout. Null when the
    /// viewport-entity table does not open.
    KoDbObjectId currentSpaceId() const;
    /// The viewport entity of the layout's paper space itself (the second record of the viewport-entity table);
    /// null without one.
    KoDbObjectId paperSpaceVportId() const;

    // Openers. Each opens its table or dictionary in the mode asked for, requiring its class, and hands it to the
    // caller, who closes it. eNullObjectId when the drawing lacks it, else the open's status
    // (eNotThatKindOfClass, eWasErased, eWasOpenForWrite ...); the pointer is null after every failure.

    Tarn::ErrorStatus getSymbolTable(KoDbBlockTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbLayerTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbTextStyleTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbLinetypeTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbRegAppTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbViewTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbUCSTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbViewportTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getSymbolTable(KoDbDimStyleTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getBlockTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getLayerTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getTextStyleTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getLinetypeTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getViewTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getUCSTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getViewportTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getRegAppTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getDimStyleTable(KoDbSymbolTable*& table, KoDb::OpenMode mode) const;

    Tarn::ErrorStatus getNamedObjectsDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getGroupDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getMLStyleDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getLayoutDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getPlotSettingsDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getPlotStyleNameDictionary(KoDbDictionaryWithDefault*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getColorDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getMaterialDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getVisualStyleDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getScaleListDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getTableStyleDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getMLeaderStyleDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    /// The data-link dictionary, made on the first request for write (its elements held as owned) and answered
    /// with eKeyNotFound for read while there is none. eInvalidContext while the ids of the named-objects dictionary
    /// are being exchanged.
    Tarn::ErrorStatus getDataLinkDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode);

    /// The manager of the drawing's layer states, made on first use and kept while the database lives; defined
    /// with the layer states.
    KoDbLayerStateManager* getLayerStateManager() const;

    /// Loads the definitions of a linetype file whose names match the pattern; defined with the linetypes.
    Tarn::ErrorStatus loadLineTypeFile(const char16_t* pattern, const char16_t* fileName);

    /// Audits the extended data of every object in memory with the context's switches; defined with the audit.
    Tarn::ErrorStatus auditXData(KoDbAuditInfo* info);

    /// Vetoes the partial open that is being announced: a listener of the notice calls it.
    void disablePartialOpen();
    /// Makes a wblock of the whole database copy it instead of handing the database itself over.
    void forceWblockDatabaseCopy();

    // Cloning (defined with the cloning operations)

    /// Copies objects of this database, with everything they own, under an owner of the same database (a block
    /// table record, which gets the entities appended, or a dictionary). Without deferXlation the clone ends
    /// here: every reference among the copies points at copies. A map already in use joins its running clone.
    /// eInvalidOwnerObject, eWrongDatabase, eInvalidInput, or what a clone reported (the clone is then aborted).
    /// A clone that ends here and stands answers what its end could not complete: making again the representations
    /// of the references of a block it replaced.
    Tarn::ErrorStatus deepCloneObjects(const KoArray<KoDbObjectId>& objectIds, const KoDbObjectId& owner,
                                       KoDbIdMapping& idMap, bool deferXlation = false);
    /// Copies objects of other databases, with what they own and hard-point to, under an owner of this
    /// database, applying the duplicate-record rule (1, 2, 4 or 5) to named records. As deepCloneObjects.
    Tarn::ErrorStatus wblockCloneObjects(const KoArray<KoDbObjectId>& objectIds, const KoDbObjectId& owner,
                                         KoDbIdMapping& idMap, KoDb::DuplicateRecordCloning drc,
                                         bool deferXlation = false);
    /// Ends a clone whose translation was deferred, or gives it up, erasing the clones made so far. A clone that
    /// stands answers what its end could not complete, as deepCloneObjects.
    Tarn::ErrorStatus endDeepClone(KoDbIdMapping& idMap);
    void abortDeepClone(KoDbIdMapping& idMap);

    /// Inserts the model space of another database as the block blockName of this one (a block of that name is
    /// redefined, its id kept); blockId receives the block. Records of the source whose names this database has
    /// are mapped onto its own. preserveSourceDatabase keeps the source as it was. eSelfReference when the source
    /// holds a block of that name, eVetoed by the insertion rule, or what the clone reported (nothing changed).
    Tarn::ErrorStatus insert(KoDbObjectId& blockId, const char16_t* blockName, KoDbDatabase* source,
                             bool preserveSourceDatabase = true);
    /// The same with the source's block sourceBlockName.
    Tarn::ErrorStatus insert(KoDbObjectId& blockId, const char16_t* sourceBlockName,
                             const char16_t* destinationBlockName, KoDbDatabase* source,
                             bool preserveSourceDatabase = true);
    /// Inserts the model space of another database into this one's current space, transformed.
    Tarn::ErrorStatus insert(const KoGeMatrix3d& transform, KoDbDatabase* source, bool preserveSourceDatabase = true);

    /// Filters candidate ids down to those that nothing in the database uses: an object counts as used when a
    /// hard pointer or hard ownership reaches it from the header or from anything owned from there. A walk that
    /// cannot be completed answers its failure and leaves the list empty.
    Tarn::ErrorStatus purge(KoArray<KoDbObjectId>& ids);
    /// The same on a graph of candidates: the used ones go, and an unused candidate gets an edge to each other
    /// unused candidate that it (or something it owns) uses.
    Tarn::ErrorStatus purge(KoDbObjectIdGraph& graph);
    /// Adds to counts[i] the number of hard references that the header and every object make to ids[i].
    Tarn::ErrorStatus countHardReferences(const KoArray<KoDbObjectId>& ids, std::uint32_t* counts);

    /// Writes the whole database out as a new one, which the caller owns; null on failure.
    Tarn::ErrorStatus wblock(KoDbDatabase*& output);
    /// Writes the entities of one block out as the model space (for a layout block, the paper space) of a new
    /// database whose insertion base is the block's origin.
    Tarn::ErrorStatus wblock(KoDbDatabase*& output, KoDbObjectId blockId);
    /// Writes entities of this database out into a new database, with basePoint as its insertion base.
    Tarn::ErrorStatus wblock(KoDbDatabase*& output, const KoArray<KoDbObjectId>& ids, const KoGePoint3d& basePoint);
    /// Writes entities of this database into the model space of an existing one, merging named records by the
    /// rule (1, 2, 4 or 5; else eInvalidInput).
    Tarn::ErrorStatus wblock(KoDbDatabase* output, const KoArray<KoDbObjectId>& ids, const KoGePoint3d& basePoint,
                             KoDb::DuplicateRecordCloning rule);

    // Objects that a save leaves out.

    /// Whether the object is marked non-persistent in its own database; true for a null id.
    static bool isObjectNonPersistent(KoDbObjectId id);
    /// Marks or unmarks the object in its database's collection of non-persistent objects, which the first mark
    /// makes. eNullObjectId for a null id; unmarking in a database without a collection does nothing.
    static Tarn::ErrorStatus markObjectNonPersistent(KoDbObjectId id, bool mark);

    /// Entities of the layouts that show nothing: with bit 0 of the flags curves of no length (rays and
    /// construction lines aside), with bit 1 texts of blanks; none on locked layers, none inside block
    /// definitions. Counts them, or erases them and counts those erased.
    std::int32_t countEmptyObjects(std::uint32_t flags);
    std::int32_t eraseEmptyObjects(std::uint32_t flags);

    // The file behind the drawing and its save history.

    /// The file the database was last read from or saved to, and eOk; null and eNotApplicable without one.
    Tarn::ErrorStatus getFilename(const char16_t*& name) const;
    /// The file first read into the database (the database owns the text); null for a new drawing.
    const char16_t* originalFileName() const;
    /// Format and maintenance version of the file first read: those of this release for a new drawing.
    KoDb::KoDbZsfVersion originalFileVersion() const;
    KoDb::MaintenanceReleaseVersion originalFileMaintenanceVersion() const;
    /// The release that last saved that file.
    KoDb::KoDbZsfVersion originalFileSavedByVersion() const;
    KoDb::MaintenanceReleaseVersion originalFileSavedByMaintenanceVersion() const;
    /// The format of the last save of this database, and how many saves it had since it was made or read.
    KoDb::KoDbZsfVersion lastSavedAsVersion() const;
    KoDb::MaintenanceReleaseVersion lastSavedAsMaintenanceVersion() const;
    std::int32_t numberOfSaves() const;
    /// The maintenance release of this library: always 53.
    KoDb::MaintenanceReleaseVersion maintenanceReleaseVersion() const;
    /// Whether the file was saved by this family of products; true for a new drawing.
    bool zsfFileWasSavedByCorvanexSoftware() const;
    /// Whether a save keeps the preview that was read with the file.
    bool retainOriginalThumbnailBitmap() const;
    void setRetainOriginalThumbnailBitmap(bool retain);

    /// The host's graphics models of the drawing and of its highlighting; the database does not own them.
    KoGsModel* gsModel() const;
    void setGsModel(KoGsModel* model);
    KoGsModel* gsHighlightModel() const;
    void setGsHighlightModel(KoGsModel* model);

    /// The preview images: each is replaced by a copy of a device-independent bitmap (40-byte header, palette,
    /// pixels), or emptied for null. eInvalidInput, with nothing changed, when a header does not describe a
    /// bitmap whose size can be computed.
    Tarn::ErrorStatus setThumbnailBitmaps(const void* first, const void* second);

    /// The registry of the database's object-context collections, with the annotation scales and their views
    /// registered; the database owns it.
    KoDbObjectContextManager* objectContextManager() const;
    /// Makes the scale the current annotation scale (CANNOSCALE): the annotative objects that carry the previous
    /// scale get the new one as the auto-scale mode asks, and the annotation-scale reactors hear of it.
    /// eInvalidInput for null. Defined with the annotation scales.
    Tarn::ErrorStatus setCannoscale(KoDbAnnotationScale* scale);
    // Drawing files of the binary format; defined with the format's reader and writer.

    /// How a read shares the drawing file with others, and whether the file stays attached afterwards.
    enum OpenMode : std::int32_t {
        kOpenReadShareRead = 1,      ///< others may read; the file stays attached
        kOpenReadWriteExclusive = 2, ///< opened for writing too; others nothing; refused beside a lock file
        kOpenReadShareAll = 3,       ///< others may read and write; everything is loaded and the file let go
        kOpenTryReadShare = 4,       ///< as kOpenReadShareRead, retried with write sharing when refused
    };

    /// Reads a drawing file into this database, which must have been made without default contents (a handle of
    /// the file that an object in memory holds gives eHandleInUse, the objects staying) and must not have been
    /// read into before (eRepeatedZsfRead). Objects stay in the file until they are first opened,
    /// unless the mode loads everything. Besides the statuses of opening and reading the file: eInvalidInput for
    /// a null name or a mode outside 1 to 4; eZsfNeedsRecovery for a file whose last save did not finish;
    /// eInvalidZsfVersion for a file of a later release. A protected file opens with the password (tried
    /// upper-cased unless kodbUseMixedCasePswd was called), one that opened another drawing, or one the host asks
    /// for: eSecErrorDecryptingData when none fits, eSecErrorCipherNotSupported for a cipher this build lacks.
    /// A failed read keeps what it read so far and no file.
    Tarn::ErrorStatus readZsfFile(const char16_t* fileName, OpenMode mode = kOpenReadShareRead,
                                  bool allowCPConversion = false, const char16_t* password = nullptr);
    /// The same by a share mode: 0x10 deny read and write, 0x20 deny write, 0x40 deny none, 0xB0DE2004 deny
    /// write with a retry sharing writes; others give eInvalidInput.
    Tarn::ErrorStatus readZsfFile(const char16_t* fileName, std::int32_t shareMode, bool allowCPConversion,
                                  const char16_t* password);
    /// Reads from a handle the caller opened; the database owns it after a successful read.
    Tarn::ErrorStatus readZsfFile(KoZsfFileHandle* file, bool allowCPConversion = false,
                                  const char16_t* password = nullptr);
    /// Lets the drawing file go: with loadAll, every object still in it is read first, for this database as the
    /// working one when the host has none. An object that does not load is counted among the drawing's load
    /// failures and the others are read all the same; it is lost with the file, so that a later save of the
    /// drawing fails on it. eOk when there is no file. A call made while a call lets the file go (by an object
    /// as it is read, or by the host it asks) changes nothing and answers eIsReading: the first call does the work.
    Tarn::ErrorStatus closeInput(bool loadAll = true);

    /// Saves in the current format (version 27) through a file written beside the target and renamed over it, so
    /// that a failed save leaves the file that was there. Every object still in the drawing's own file is read
    /// first and that file let go, since the target may be it. A file names each object's class by its three names
    /// (its own, its exchange name and its application's): an object of a host's class that declares no class of
    /// its own (it answers an abstract class), or of a class registered without all three names, cannot be named,
    /// and the save answers eNotThatKindOfClass.
    Tarn::ErrorStatus saveAs(const char16_t* fileName, const SecurityParams* security = nullptr);
    /// Saves in a format version: 21, 23, 25 or 27 (eInvalidInput for any other, before the target is touched).
    /// Protection is refused (eSecErrorEncryptingData) where it cannot be applied: parameters given for 21 or 23,
    /// or refused parameters. A drawing saved in 21 or 23 without parameters loses its protection. closeInputFirst
    /// reads every object and lets the input file go first.
    Tarn::ErrorStatus saveAs(const char16_t* fileName, bool closeInputFirst, KoDb::KoDbZsfVersion version,
                             const SecurityParams* security = nullptr);
    /// Writes into a handle opened for writing; the caller closes it.
    Tarn::ErrorStatus saveAs(KoZsfFileHandle* file, const SecurityParams* security = nullptr,
                             bool emergencySave = false);
    /// Saves over the file the drawing was read from and attaches it again. eNoInputFiler without one.
    Tarn::ErrorStatus save();

    /// Sets how the drawing's next saves protect it (see SecurityParams). False, changing nothing, for null or
    /// refused parameters. With markModified the drawing counts as changed. A drawing opened with its password
    /// keeps that protection until this replaces it.
    bool setSecurityParams(const SecurityParams* params, bool markModified = true);
    /// A copy of the protection the drawing's saves apply, freed by disposeSecurityParams; null without one.
    SecurityParams* cloneSecurityParams();
    /// Frees a copy of cloneSecurityParams and wipes its password; null is ignored.
    static void disposeSecurityParams(SecurityParams* params);

    /// Writes the drawing as an exchange file of the current version: reals with `precision` decimals (0 to 16) in
    /// the text form, or the binary form for -1 (anything else is eInvalidInput); the preview section when asked
    /// for and the drawing has a preview. The file is written beside the target and renamed over it, so that a
    /// failed write leaves the file that was there. Nothing in the drawing changes. An object whose class has no
    /// exchange name (a host's class that declares no class of its own, or one registered without that name)
    /// cannot be named in the file: the write answers eNotThatKindOfClass.
    Tarn::ErrorStatus ztxOut(const char16_t* fileName, std::int32_t precision = 16, bool saveThumbnailImage = false);
    /// Reads an exchange file, text or binary, into a database made without its default contents. eInvalidInput
    /// for a null name; eFileNotFound when the file or its folder does not exist; eBadZtxFile when the file does
    /// not open; for a file that is malformed or ends early, the status of what the read found, such as
    /// eInvalidZtxCode or eBadZtxFile. Files older than the 2000 series are read by the release 12 series' own
    /// reader of exchange files. The file, the status with its meaning, and what failed where are told by
    /// kodbLastZtxReadMessage, and also written to the log file when one is named, else shown through the host's
    /// displayString. What was read before a failure stays.
    Tarn::ErrorStatus ztxIn(const char16_t* fileName, const char16_t* logFileName = nullptr);
    /// Opens a drawing read from a file partially: of model space's entities, only those on the filter's layers and
    /// inside the spatial filter's volume (each when given) stay loaded; the others stay in the file, passed over by
    /// iterators with the vertices, attributes and sequence end they own, and load when opened by id. Applied again it
    /// loads more. eOk doing nothing without filters; eWrongDatabase without a file; eVetoed when a listener of the
    /// partial-open notice disabled it; eInvalidLayer when the layer table does not open. A filter that has nothing to
    /// filter by (a spatial filter without a usable boundary, a layer filter without names) loads none on a first
    /// partial open.
    Tarn::ErrorStatus applyPartialOpenFilters(const KoDbSpatialFilter* spatial, const KoDbLayerFilter* layers);
    /// Whether the database was opened partially.
    bool isPartiallyOpened() const;

    /// The first preview image as stored (not a copy); null without one.
    const void* thumbnailBitmap() const;
    /// Replaces both preview images by a copy of the bitmap as the first; as setThumbnailBitmaps.
    Tarn::ErrorStatus setThumbnailBitmap(const void* bitmap);

    KoDbImpDatabase* imp() const { return mImp; }

    // The header variables, one getter and setter each.
#include <kodb/database/header/database_accessors.inc>

    // The dimension variables and the dimension style records. Defined with the dimension styles.

    /// The arrowheads by name: an empty name or "." is the default arrowhead; the block of a predefined one is
    /// made when missing. A failure to find or make the block is answered and nothing is set.
    Tarn::ErrorStatus setDimblk(const char16_t* name);
    Tarn::ErrorStatus setDimblk1(const char16_t* name);
    Tarn::ErrorStatus setDimblk2(const char16_t* name);
    Tarn::ErrorStatus setDimldrblk(const char16_t* name);
    /// New copies for the caller to free with koutDelBuffer: the arrowhead names, DIMPOST and DIMAPOST.
    Tarn::ErrorStatus getDimblk(char16_t*& name) const;
    Tarn::ErrorStatus getDimblk1(char16_t*& name) const;
    Tarn::ErrorStatus getDimblk2(char16_t*& name) const;
    Tarn::ErrorStatus getDimpost(char16_t*& text) const;
    Tarn::ErrorStatus getDimapost(char16_t*& text) const;
    /// Copies the current dimension variables into a record (nothing is sent or recorded).
    Tarn::ErrorStatus getDimstyleData(KoDbDimStyleTableRecord*& record) const;
    /// Takes a record's values as the current ones, each differing variable through its setter; every one is
    /// tried and the first refusal is answered. eLockViolation, eNullObjectPointer for no record.
    Tarn::ErrorStatus setDimstyleData(KoDbDimStyleTableRecord* record);
    Tarn::ErrorStatus setDimstyleData(KoDbObjectId styleId);
    /// The child style "NAME$n" that a class of dimension uses under a style, or the style itself.
    KoDbObjectId getDimstyleChildId(const KoRxClass* dimensionClass, KoDbObjectId parentId) const;
    /// Fills a record with the current variables as the current style's child for the class gives them, and
    /// names that child (or the current style). eWrongObjectType for a class without a child style.
    Tarn::ErrorStatus getDimstyleChildData(const KoRxClass* dimensionClass, KoDbDimStyleTableRecord*& record,
                                           KoDbObjectId& childId) const;
    /// The parent of a child style, or the id itself.
    KoDbObjectId getDimstyleParentId(KoDbObjectId childId) const;
    /// The dimension styles used most recently, newest first.
    Tarn::ErrorStatus getDimRecentStyleList(KoArray<KoDbObjectId>& styles) const;

private:
    KoDbImpDatabase* mImp;
};

/// Every live database, in the order of construction: a database is in it from the end of its constructor to the
/// start of its destructor. Code that keeps a database pointer asks it whether that database still exists.
KODB_API KoArray<KoDbDatabase*>& kodbActiveDatabaseArray();

/// The run-time id of a database: unlike its address, never given twice in a process. 0 for null.
KODB_API std::uint64_t kodbRuntimeId(const KoDbDatabase* database);

/// A new database with the default drawing, belonging to the host's documents; the caller deletes it with
/// delKoDbDatabase. Null when it cannot be made.
KODB_API KoDbDatabase* newKoDbDatabase();
/// Deletes a database made by newKoDbDatabase; null is ignored.
KODB_API void delKoDbDatabase(KoDbDatabase* database);
