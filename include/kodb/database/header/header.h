#pragma once

#include <kodb/database/header/header_value.h>
#include <kodb/database/header/header_variable.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <optional>
#include <utility>
#include <vector>

class KoDbAuditInfo;
class KoDbDatabase;
class KoDbDocumentGlobals;
class KoDbHostDocument;
class KoDbObject;
class KoDbZsfFiler;

namespace kodb {
class HeaderSection;
}
class KoDbZtxFiler;

/// The header block of a drawing: one value of every header variable and of the dimension-variable set, each
/// described by its row of the variable tables (kodb::headerVariable). Every database has one; a header without
/// a database stands alone (nothing is locked, notified or recorded for it).
///
/// Every change made through setValue takes the common path: the write test of the database (eLockViolation),
/// the variable's check (its status), the will-change notification, the undo record of the old value, the store
/// and the changed notification. The row's flags move the check before the write test, drop the write test,
/// undo or notifications, or answer eOk at once for an unchanged value. Readers of files store with storeValue,
/// which does none of that.
class KODB_API KoDbHeader
{
public:
    explicit KoDbHeader(KoDbDatabase* database = nullptr);
    ~KoDbHeader();
    KoDbHeader(const KoDbHeader&) = delete;
    KoDbHeader& operator=(const KoDbHeader&) = delete;

    KoDbDatabase* database() const { return mDatabase; }

    /// Gives every variable its initial value again.
    void initializeData();

    /// The stored value of a variable.
    const kodb::HeaderValue& value(kodb::HeaderKey key) const { return mValues[static_cast<std::size_t>(key)]; }
    /// The value as the accessors see it: for the variables that the application keeps, the host's value (the
    /// initial one while the host gives none); for the others the stored value.
    kodb::HeaderValue current(kodb::HeaderKey key) const;
    /// The same value without a copy where it is the stored one; where it is not, it is kept in `scratch`.
    const kodb::HeaderValue& current(kodb::HeaderKey key, std::optional<kodb::HeaderValue>& scratch) const;
    /// Changes a variable through the common path, with the behaviour its row and its own rules add.
    Tarn::ErrorStatus setValue(kodb::HeaderKey key, const kodb::HeaderValue& value);
    /// Stores a value as it stands, for readers and copies: no check, write test, notification or undo.
    void storeValue(kodb::HeaderKey key, const kodb::HeaderValue& value);
    /// Stores values as they stand once the database may be written (eLockViolation, changing nothing), handing
    /// each that the host's document keeps to it first: no check, notification or undo. The setters of a whole
    /// coordinate system take this path, elevation included.
    Tarn::ErrorStatus storeWritable(const std::vector<std::pair<kodb::HeaderKey, kodb::HeaderValue>>& values);

    /// Tell the database's reactors, unless its notifications are off, that a variable will change or changed.
    /// Other code that changes a variable outside a setter calls them too.
    void hdrVarWillChange(const char16_t* name) const;
    void hdrVarChanged(const char16_t* name) const;

    /// Applies a value recorded for undo: the recorded bytes (a string's characters, a colour object) are
    /// converted by the variable's type and set through setValue, with its checks and notifications. False when
    /// the descriptor names no variable or the value is refused.
    bool applyRecordedValue(const SysVarUndoDescriptor* descriptor, const void* value, std::int32_t length);

    /// The header variables in binary form, in the order and with the version tests of the drawing format's
    /// header section, on the filer's own operations (the section's framing is its writer's). Older formats
    /// carry the application's values in place of the variables they no longer keep; the reader drops those.
    /// The answer is the filer's status after the last item, so that any failed read is reported; the items
    /// read before a failure keep their values.
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);

    /// The objects whose ids the header section carries besides the variables.
    enum class FiledObject : std::uint8_t {
        kTopViewport,
        kBlockTable,
        kLayerTable,
        kTextStyleTable,
        kLinetypeTable,
        kViewTable,
        kUcsTable,
        kViewportTable,
        kRegAppTable,
        kDimStyleTable,
        kViewportEntityTable,
        kGroupDictionary,
        kMlineStyleDictionary,
        kNamedObjectsDictionary,
        kLayoutDictionary,
        kPlotSettingsDictionary,
        kPlotStyleNameDictionary,
        kMaterialDictionary,
        kColorDictionary,
        kVisualStyleDictionary,
        kPaperSpace,
        kModelSpace,
        kByLayerLinetype,
        kByBlockLinetype,
        kContinuousLinetype,
        kFontTable,
        kTableStyleDictionary,
        kScaleListDictionary,
        kMLeaderStyleDictionary,
        kLayerZero,
        kCount
    };
    KoDbObjectId filedObject(FiledObject which) const { return mObjects[static_cast<std::size_t>(which)]; }
    void setFiledObject(FiledObject which, KoDbObjectId id) { mObjects[static_cast<std::size_t>(which)] = id; }

    /// Owner links: record the id of a table or dictionary that the database owns. With an owner object, one in
    /// no database yet is added to this database first (its failure answered), one of another database gives
    /// eWrongDatabase, and the id recorded is written to id. Without one, a null id gives eNullObjectPointer and
    /// an id of another database eWrongDatabase. Each tests the write access first; none records undo or
    /// notifies.
    Tarn::ErrorStatus setOwnerLink(FiledObject which, KoDbObjectId& id, KoDbObject* owner);
#define KODB_HEADER_OWNER_LINK(setter, which)                               \
    Tarn::ErrorStatus setter(KoDbObjectId& id, KoDbObject* owner = nullptr) \
    {                                                                       \
        return setOwnerLink(FiledObject::which, id, owner);                 \
    }
    KODB_HEADER_OWNER_LINK(setBlockTable, kBlockTable)
    KODB_HEADER_OWNER_LINK(setLayerTable, kLayerTable)
    KODB_HEADER_OWNER_LINK(setTextStyleTable, kTextStyleTable)
    KODB_HEADER_OWNER_LINK(setLinetypeTable, kLinetypeTable)
    KODB_HEADER_OWNER_LINK(setViewTable, kViewTable)
    KODB_HEADER_OWNER_LINK(setUCSTable, kUcsTable)
    KODB_HEADER_OWNER_LINK(setViewportTable, kViewportTable)
    KODB_HEADER_OWNER_LINK(setRegAppTable, kRegAppTable)
    KODB_HEADER_OWNER_LINK(setFontTable, kFontTable)
    KODB_HEADER_OWNER_LINK(setVXTable, kViewportEntityTable)
    KODB_HEADER_OWNER_LINK(setNamedObjectsDictionary, kNamedObjectsDictionary)
    KODB_HEADER_OWNER_LINK(setGroupDictionary, kGroupDictionary)
    KODB_HEADER_OWNER_LINK(setMLStyleDictionary, kMlineStyleDictionary)
    KODB_HEADER_OWNER_LINK(setLayoutDictionary, kLayoutDictionary)
    KODB_HEADER_OWNER_LINK(setPlotSettingsDictionary, kPlotSettingsDictionary)
    KODB_HEADER_OWNER_LINK(setPlotStyleNameDictionary, kPlotStyleNameDictionary)
    KODB_HEADER_OWNER_LINK(setColorDictionary, kColorDictionary)
    KODB_HEADER_OWNER_LINK(setMaterialDictionary, kMaterialDictionary)
    KODB_HEADER_OWNER_LINK(setVisualStyleDictionary, kVisualStyleDictionary)
    KODB_HEADER_OWNER_LINK(setTableStyleDictionary, kTableStyleDictionary)
    KODB_HEADER_OWNER_LINK(setScaleListDictionary, kScaleListDictionary)
    KODB_HEADER_OWNER_LINK(setMLeaderStyleDictionary, kMLeaderStyleDictionary)
    KODB_HEADER_OWNER_LINK(setDimStyleTable, kDimStyleTable)
#undef KODB_HEADER_OWNER_LINK

    /// The linetypes ByLayer (0), ByBlock (1) and Continuous (2); eInvalidIndex for another index.
    Tarn::ErrorStatus setLinetypeArray(std::int32_t index, KoDbObjectId id);
    /// The linetypes "ByLayer" and "ByBlock": the recorded ids, looked up by name in the linetype table when none
    /// is recorded yet and then kept. eOk with the id, or the lookup's failure with a null id.
    Tarn::ErrorStatus byLayerLinetypeId(KoDbObjectId& id);
    Tarn::ErrorStatus byBlockLinetypeId(KoDbObjectId& id);
    /// Layer 0; once recorded, another layer does not replace it (eInvalidInput).
    Tarn::ErrorStatus setLayerZero(KoDbObjectId id);

    /// Whether the header is the master of its document's headers.
    bool isMaster() const
    {
        return mMaster;
    }
    void setMaster(bool master)
    {
        mMaster = master;
    }

    /// The viewport entity header of the top paper-space viewport.
    KoDbObjectId topvpind() const
    {
        return filedObject(FiledObject::kTopViewport);
    }
    void setTopvpind(KoDbObjectId id)
    {
        setFiledObject(FiledObject::kTopViewport, id);
    }
    /// Derives the dimension variables that drawings of release 12 and older lack from the header values that
    /// they hold (the units, precisions, zero suppression and current text style), each through its setter.
    void setR13DataFromHeader();
    /// TDCREATE and TDUPDATE in universal time, stored as they stand (for readers of files).
    void setTduCreate(const KoDbDate& universal)
    {
        storeValue(kodb::HeaderKey::kTducreate, kodb::HeaderValue::ofDate(universal));
    }
    void setTduUpdate(const KoDbDate& universal)
    {
        storeValue(kodb::HeaderKey::kTduupdate, kodb::HeaderValue::ofDate(universal));
    }
    /// The time of the last crash, kept for the file only.
    const KoDbDate& ctdCrash() const
    {
        return mCrashTime;
    }
    void setCtd_crash(const KoDbDate& time)
    {
        mCrashTime = time;
    }
    /// Whether the drawing's pen settings must become plot styles; set after reading an older format.
    bool requirePenTableConversion() const
    {
        return mPenTableConversion;
    }
    void setRequirePenTableConversion(bool on)
    {
        mPenTableConversion = on;
    }

    /// The header section in the exchange format: for each filed variable a group 9 with "$" and its name, then
    /// its value. Reading takes the variables by name, skips those it does not know and stops at group 0.
    /// A value that a variable refuses is left at what it was, and the first such refusal is answered after the
    /// whole section was read.
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);

    /// Checks HANDSEED against the handles in use and CLAYER as a layer of the drawing, reporting each through the
    /// audit and repairing it when the audit fixes errors (HANDSEED to the largest handle plus 1, CLAYER to the
    /// layer "$AUDIT-BAD-LAYER", made when missing); then makes sure of the standard dictionaries. eOk without an
    /// error, else eFixedAllErrors or eLeftErrorsUnfixed. Defined with the audit.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo);

    /// Sets EXTMIN and EXTMAX to the box of model space's entities that are not erased (with bestFit, block
    /// references give their best-fit box); entities without extents are left out, and an empty model space gives
    /// the inverted box from 1e20 to -1e20. eLockViolation when the database may not be written. Defined with the
    /// block references.
    Tarn::ErrorStatus updateExt(bool bestFit);

    /// Adds the time since the last update to TDINZSF, and to TDUSRTIMER while USRTIMER is on; with
    /// setUpdateTime also sets TDUUPDATE to now.
    void updateTimes(bool setUpdateTime);
    /// TDCREATE and TDUPDATE: the creation and last update of the drawing in local time. They are kept in
    /// universal time (TDUCREATE, TDUUPDATE), through whose setters the local value goes.
    KoDbDate tdlCreate() const;
    KoDbDate tdlUpdate() const;
    Tarn::ErrorStatus setTdlCreate(const KoDbDate& local);
    Tarn::ErrorStatus setTdlUpdate(const KoDbDate& local);
    /// TDINZSF and TDUSRTIMER, brought up to date first (the user timer only while USRTIMER is on). The setters
    /// test the lock and store, without undo; the user timer's first brings the timers up to date.
    KoDbDate tddInZsf();
    KoDbDate tddUsrTimer();
    Tarn::ErrorStatus setTddInZsf(const KoDbDate& time);
    Tarn::ErrorStatus setTddUsrTimer(const KoDbDate& time);

    /// Give VERSIONGUID or FINGERPRINTGUID a new GUID text through the common path. eLockViolation, or
    /// eGuidNoAddress (nothing changed) when no GUID can be made.
    Tarn::ErrorStatus newVersionGuid();
    Tarn::ErrorStatus newFingerprintGuid();

    /// DIMUNIT and DIMFIT of older releases, derived from DIMLUNIT and DIMFRAC, and from DIMATFIT and DIMTMOVE.
    /// The setters convert (an unknown value gives DIMLUNIT 2, or DIMATFIT 3 and DIMTMOVE 0) and store the newer
    /// variables directly, with one undo record and one notification under the old name.
    std::int32_t dimunit() const;
    std::int32_t dimfit() const;
    Tarn::ErrorStatus setDimunit(std::int32_t value);
    Tarn::ErrorStatus setDimfit(std::int32_t value);

    /// Before a save to a format version and maintenance version, copies the header variables that the target
    /// keeps no field for into dictionary variables (kodb::dictionaryVariableWrites). Failures are silent.
    void writeDictionaryVariables(std::int32_t version, std::int32_t maintenance);

    /// After a drawing of a format version and maintenance version was read: gives every variable that the
    /// format lacks its default, then takes over the values kept in the drawing's variable dictionary.
    void setupNewerVariables(std::int32_t version, std::int32_t maintenance);
    /// After a read: CANNOSCALE from the dictionary variable of that name when the scale list has that scale,
    /// else the unit scale while CANNOSCALE is null; automatic annotation scaling stays off meanwhile. Defined with
    /// the annotation scales.
    void restoreCannoscale();
    /// The current table style from the dictionary variable CTABLESTYLE (the style "Standard" when it is empty
    /// or names none); defined by the table styles.
    void restoreCtablestyle();
    /// The current multileader style from the dictionary variable CMLEADERSTYLE, as for CTABLESTYLE; defined by
    /// the multileaders.
    void restoreCmleaderstyle();

    /// Before a save to an older format, parks the values it has no place for in the named-objects dictionary;
    /// after a read, takes them back (kodb/database/header/round_trip.h).
    void createRoundTripData(std::int32_t version);
    void processRoundTripData(std::int32_t version);
    /// Whether the values parked by an older format were found after the last read.
    bool hasRoundTripData() const
    {
        return mRoundTrip;
    }
    void setHasRoundTripData(bool found)
    {
        mRoundTrip = found;
    }

    /// Whether a zone code is one of the time-zone table's.
    static bool isValidTimeZone(std::int32_t code);

    /// The host's document of the database, asked of the host once, when the header is made; null for none.
    KoDbHostDocument* hostDocument() const
    {
        return mHostDocument;
    }

    /// Exchange the values that the host's document keeps (each space's coordinate system, elevation and
    /// insertion base, then TILEMODE and MENU) with its document globals: toGlobals hands paper space, then model
    /// space, then the two others over; fromGlobals takes them back in the same order, MENU only when the host
    /// has one. Both stop at the first space that fails, with its status, and answer eOk at once when the header
    /// has no host document or the document keeps no globals.
    Tarn::ErrorStatus toGlobals() const;
    Tarn::ErrorStatus fromGlobals();

    /// Stores TILEMODE as the host's switch of spaces gives it: the write test (eLockViolation), the document
    /// globals of the host's current document take the value, and with notify the value is announced around the
    /// store. No undo is recorded.
    Tarn::ErrorStatus setTilemodeImp(bool value, bool notify);

    /// Copies every value from another header (no notification, no undo).
    void copyFrom(const KoDbHeader& other);

private:
    Tarn::ErrorStatus setThroughProtocol(kodb::HeaderKey key, const kodb::HeaderValue& value, bool notify);
    Tarn::ErrorStatus checkReferencedObject(kodb::HeaderKey key, const kodb::HeaderValue& value) const;
    bool writeAllowed() const;
    bool recordUndo(kodb::HeaderKey key) const;
    Tarn::ErrorStatus setNewGuid(kodb::HeaderKey key);
    void keepSymbolTablesVisible(bool keep) const;
    void recordSummaryProperty(kodb::HeaderKey key, const kodb::HeaderValue& value) const;
    void recordDerived(const SysVarUndoDescriptor* descriptor, std::int32_t old) const;
    // The document globals that the accessors go through while the database is the host's working one; null
    // otherwise.
    KoDbDocumentGlobals* workingDocumentGlobals() const;
    bool isCurrentDocument() const;
    bool documentHeldValue(kodb::HeaderKey key, kodb::HeaderValue& value) const;
    // Whether the document globals can take the variable's value (documentHeldValue may give one).
    static bool isDocumentHeld(kodb::HeaderKey key);
    void handToDocumentGlobals(kodb::HeaderKey key, const kodb::HeaderValue& value) const;
    void tellHostDocumentBefore(kodb::HeaderKey key, const kodb::HeaderValue& value) const;
    void tellHostDocumentAfter(kodb::HeaderKey key, const kodb::HeaderValue& value) const;
    Tarn::ErrorStatus setTilemode(bool value);

    KoDbDatabase* mDatabase;
    KoDbHostDocument* mHostDocument = nullptr;
    std::vector<kodb::HeaderValue> mValues;
    // While undo gives a variable its recorded value back: the value it held, which a setter may refuse anew.
    bool mRestoringRecorded = false;
    // The universal time from which elapsed drawing time is counted.
    KoDbDate mLastUpdate;
    KoDbObjectId mObjects[static_cast<std::size_t>(FiledObject::kCount)];
    KoDbDate mCrashTime;
    bool mPenTableConversion = false;
    bool mRoundTrip = false;
    bool mMaster = false;
    // The application that saved the file, as three numbers; 0 until the first save fills them.
    std::uint32_t mApplicationIds[3] = {0, 0, 0};
    // Values that newer formats carry and the header only keeps.
    std::uint8_t mFormatByte = 0;
    std::uint32_t mFormatWord = 10;
    double mFormatReal = 1.0;

    friend class kodb::HeaderSection;
};

namespace kodb {

/// The header of a database, made on first use.
KODB_API KoDbHeader& headerOf(const KoDbDatabase* database);

/// The header-variable registry: a variable found by its name (exact, in capitals), with its type code.
struct HdrMethodInfo
{
    HeaderKey key;
    HeaderType type;
};

class KODB_API KoNameToHdrMethod
{
public:
    /// The entry of a name, or null for a null or unregistered name.
    const HdrMethodInfo* lookupHdrMethod(const char16_t* name) const;
    /// The number of registered names.
    std::size_t size() const;
};

} // namespace kodb

/// The check value of a record: with the bytes taken as signed, the length XOR-ed with each byte plus its
/// position, shifted left by the position modulo 32 and right (keeping the sign) by the position modulo 4. A
/// length below 1 is its own check value.
KODB_API std::int32_t getCheckSum(const char* data, std::int32_t length);

/// Converts a zero-suppression value (DIMZIN and its kin) between the two encodings of its feet-and-inches
/// bits: the low two bits map 0 to 3, 1 to 0, 2 to 2 and 3 to 1; the bits 4 and 8 stay; higher bits go.
KODB_API std::int32_t cvdimzin(char value);

/// The header of the state without documents: one per process, with no database.
KODB_API KoDbHeader* kodbGetZeroDocDefaultHeader();

/// The process-wide registry of header-variable names, filled from the variable tables.
KODB_API const kodb::KoNameToHdrMethod& kodbName2HdrMethod();

/// The undo replay's way back into a header: applies a recorded value to the variable that the descriptor names
/// in the given database, through the variable's setter. False when nothing was set.
KODB_API bool kodbInvokeHdrClassMethod(KoDbDatabase* database, const SysVarUndoDescriptor* descriptor,
                                       const void* value, std::int32_t length);
