#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;
class KoDbImpLayerStateManager;
class KoDbLayerTableRecord;

/// Hears what happens to the layer states of a database. Every default does nothing.
class KODB_API KoDbLayerStateManagerReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbLayerStateManagerReactor);

public:
    ~KoDbLayerStateManagerReactor() override;

    virtual void layerStateCreated(const char16_t* name, const KoDbObjectId& id);
    virtual void layerStateCompareFailed(const char16_t* name, const KoDbObjectId& id);
    virtual void layerStateToBeRestored(const char16_t* name, const KoDbObjectId& id);
    virtual void layerStateRestored(const char16_t* name, const KoDbObjectId& id);
    virtual void abortLayerStateRestore(const char16_t* name, const KoDbObjectId& id);
    virtual void layerStateToBeDeleted(const char16_t* name, const KoDbObjectId& id);
    virtual void layerStateDeleted(const char16_t* name);
    virtual void abortLayerStateDelete(const char16_t* name, const KoDbObjectId& id);
    virtual void layerStateToBeRenamed(const char16_t* oldName, const char16_t* newName);
    virtual void layerStateRenamed(const char16_t* oldName, const char16_t* newName);
    virtual void abortLayerStateRename(const char16_t* oldName, const char16_t* newName);
};

/// The named snapshots of the layers of one database: their flags, colours, linetypes, line weights and plot
/// styles, kept as xrecords of the dictionary "TARN_LAYERSTATES" in the layer table's extension dictionary.
class KODB_API KoDbLayerStateManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbLayerStateManager);

public:
    /// Which properties a restore applies, and the marks a state carries.
    enum LayerStateMask : std::uint32_t {
        kNone = 0,
        kOn = 0x1,
        kFrozen = 0x2,
        kLocked = 0x4,
        kPlot = 0x8,
        kNewViewport = 0x10,
        kColor = 0x20,
        kLineType = 0x40,
        kLineWeight = 0x80,
        kPlotStyle = 0x100,
        kCurrentViewport = 0x200,
        kHidden = 0x8000,
        kLastRestored = 0x10000,
        kAll = 0x3FF,
    };
    /// What a restore does to the layers that the state does not name, and where it puts the properties.
    enum RestoreFlags : int {
        kUndefDoNothing = 0,
        kUndefTurnOff = 0x1,
        kUndefFreeze = 0x2,
        kRestoreAsOverrides = 0x4,
    };

    KoDbLayerStateManager();
    explicit KoDbLayerStateManager(KoDbDatabase* database);
    ~KoDbLayerStateManager() override;
    KoDbLayerStateManager(const KoDbLayerStateManager&) = delete;
    KoDbLayerStateManager& operator=(const KoDbLayerStateManager&) = delete;

    KoDbDatabase* getDatabase() const;
    bool addReactor(KoDbLayerStateManagerReactor* reactor);
    bool removeReactor(KoDbLayerStateManagerReactor* reactor);

    KoDbObjectId layerStatesDictionaryId(bool createIfNotPresent = false);
    bool hasLayerState(const char16_t* name);
    /// States that an external reference brought cannot be deleted, renamed or exported.
    bool isDependentLayerState(const char16_t* name);
    Tarn::ErrorStatus getLayerStateNames(KoArray<KoString>& names, bool includeHidden = true,
                                         bool includeDependent = true);

    /// eDuplicateKey for a name in use. With a viewport, the viewport's overrides are what is saved.
    Tarn::ErrorStatus saveLayerState(const char16_t* name, LayerStateMask mask);
    Tarn::ErrorStatus saveLayerState(const char16_t* name, LayerStateMask mask, KoDbObjectId viewportId);
    /// eUndefinedLineType or eBadPlotStyleName when a linetype or plot style is gone (all else is applied),
    /// eInvalidLayer when the current layer had to be frozen.
    Tarn::ErrorStatus restoreLayerState(const char16_t* name);
    Tarn::ErrorStatus restoreLayerState(const char16_t* name, KoDbObjectId viewportId, int restoreFlags = 0,
                                        const LayerStateMask* mask = nullptr);
    Tarn::ErrorStatus deleteLayerState(const char16_t* name);
    Tarn::ErrorStatus renameLayerState(const char16_t* oldName, const char16_t* newName);

    Tarn::ErrorStatus getLayerStateMask(const char16_t* name, LayerStateMask& mask);
    Tarn::ErrorStatus setLayerStateMask(const char16_t* name, LayerStateMask mask);
    /// A new copy (delete[]) in `description`.
    Tarn::ErrorStatus getLayerStateDescription(const char16_t* name, char16_t*& description);
    Tarn::ErrorStatus setLayerStateDescription(const char16_t* name, const char16_t* description);
    bool layerStateHasViewportData(const char16_t* name);
    /// The names of the layers the state holds, or with `invert` those of the table it does not hold.
    Tarn::ErrorStatus getLayerStateLayers(KoArray<KoString>& layerNames, const char16_t* name, bool invert = false);
    Tarn::ErrorStatus addLayerStateLayers(const char16_t* name, const KoArray<KoDbObjectId>& layerIds);
    Tarn::ErrorStatus removeLayerStateLayers(const char16_t* name, const KoArray<KoString>& layerNames);
    Tarn::ErrorStatus getLastRestoredLayerState(KoString& name, KoDbObjectId& id);

    /// True when the layers stand as the state has them; the reactors hear of a difference.
    bool compareLayerStateToDb(const char16_t* name, KoDbObjectId viewportId);

    /// Writes one state to a text file, layers, linetypes and plot styles by name.
    Tarn::ErrorStatus exportLayerState(const char16_t* name, const char16_t* fileName);
    /// Reads every state of a text file; `name` receives the last one's name. Layers the states name are made.
    Tarn::ErrorStatus importLayerState(const char16_t* fileName);
    Tarn::ErrorStatus importLayerState(const char16_t* fileName, KoString& name);
    /// Copies a state of another database, by names; eDuplicateKey for a name in use here.
    Tarn::ErrorStatus importLayerStateFromDb(const char16_t* name, KoDbDatabase* source);

    KoDbImpLayerStateManager* imp() const { return mImp; }

protected:
    struct NoImp
    {};
    explicit KoDbLayerStateManager(NoImp) {}

private:
    KoDbImpLayerStateManager* mImp = nullptr;
};

/// The layer-state manager of a database, made on first use; null for a null database.
KODB_API KoDbLayerStateManager* kodbLayerStateManager(KoDbDatabase* database);
/// Deletes the temporary states that the annotative decomposition left (mask with every bit of 0x203FF).
KODB_API Tarn::ErrorStatus kodbPurgeTemporaryLayerStates(KoDbDatabase* database);

/// Makes the states that a reference brought (named with its name and "__") the drawing's own: their own names
/// come back, unless the drawing has a state of that name (then the reference's is dropped); a bind of type 3
/// names them as bound records are named.
KODB_API Tarn::ErrorStatus bindLayerStates(const char16_t* xrefName, KoDbDatabase* database, std::int32_t bindType);
/// Takes away the states that a reference brought, for the update modes 2 and 4.
KODB_API Tarn::ErrorStatus kodbRemoveXrefLayerStates(KoDbDatabase* database, const char16_t* xrefBlockName,
                                                     std::int32_t mode);
