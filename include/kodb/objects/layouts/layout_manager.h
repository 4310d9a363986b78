#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;
class KoDbLayout;

/// Hears of the changes that the layout manager makes. Every notification does nothing by default; they come
/// on the thread that made the change, in the order in which the reactors were added.
class KODB_API KoDbLayoutManagerReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbLayoutManagerReactor);

public:
    KoDbLayoutManagerReactor() = default;
    ~KoDbLayoutManagerReactor() override = default;

    virtual void layoutCreated(const char16_t* name, const KoDbObjectId& layoutId);
    virtual void layoutToBeRemoved(const char16_t* name, const KoDbObjectId& layoutId);
    virtual void layoutRemoved(const char16_t* name, const KoDbObjectId& layoutId);
    virtual void abortLayoutRemoved(const char16_t* name, const KoDbObjectId& layoutId);
    virtual void layoutToBeCopied(const char16_t* name, const KoDbObjectId& layoutId);
    virtual void layoutCopied(const char16_t* oldName, const KoDbObjectId& oldId, const char16_t* newName,
                              const KoDbObjectId& newId);
    virtual void abortLayoutCopied(const char16_t* name, const KoDbObjectId& layoutId);
    virtual void layoutToBeRenamed(const char16_t* oldName, const char16_t* newName, const KoDbObjectId& layoutId);
    virtual void layoutRenamed(const char16_t* oldName, const char16_t* newName, const KoDbObjectId& layoutId);
    virtual void abortLayoutRename(const char16_t* oldName, const char16_t* newName, const KoDbObjectId& layoutId);
    virtual void layoutSwitched(const char16_t* name, const KoDbObjectId& layoutId);
    virtual void plotStyleTableChanged(const char16_t* styleSheetName, const KoDbObjectId& settingsId);
    virtual void layoutsReordered();
};

/// Creates, copies, renames, deletes, finds and activates the layouts of a drawing. The library's own manager is
/// kodbLayoutManager(); a host may hand out its own through KoDbHostApplicationServices::layoutManager, which
/// the global functions below use for the drawings that it shows in documents. The operations that take no
/// database work on the host's working database.
///
/// Limits: at most 256 layouts (the model layout counts) and names of at most 255 characters.
class KODB_API KoDbLayoutManager : public KoRxObject
{
public:
    ~KoDbLayoutManager() override = default;

    /// eSetFailed when no layout has the name; nothing when it is current already; otherwise it becomes current
    /// and layoutSwitched is sent.
    virtual Tarn::ErrorStatus setCurrentLayout(const char16_t* name) = 0;
    virtual Tarn::ErrorStatus setCurrentLayoutId(KoDbObjectId layoutId) = 0;
    /// The name of the current layout (the model's only with allowModel and TILEMODE on), a copy (new[]) that
    /// the caller frees; an empty text when there is none.
    virtual char16_t* getActiveLayoutName(bool allowModel) = 0;
    virtual KoDbObjectId getActiveLayoutBlockId() = 0;
    /// The layout of the name ("Model" in any of its forms stands for the model layout); with leaveOpenForWrite
    /// it comes back open for write, else the answer only says whether it exists (null).
    virtual KoDbLayout* findLayoutNamed(const char16_t* name, bool leaveOpenForWrite, KoDbDatabase* database,
                                        Tarn::ErrorStatus* status = nullptr) = 0;
    /// Copies a paper-space layout with its block and entities: eMaxLayouts, eRenameInvalidLayoutName,
    /// eCopyNameExists, eCopyDoesNotExist, eCopyIsModelSpace, eCopyFailed (also for a layout dictionary that does
    /// not open). A source block that does not open refuses the copy with its open's status. Both refusals come
    /// before the reactors hear of the copy; a copy that fails after that (eCopyFailed, or a thrown shortage)
    /// tells them it was given up and leaves neither its block nor its layout behind.
    virtual Tarn::ErrorStatus copyLayout(const char16_t* copyName, const char16_t* newName,
                                         KoDbDatabase* database = nullptr) = 0;
    /// eDelDoesNotExist, eDelIsModelSpace, eDelLastLayout, eDelUnableToSetCurrent, eDelUnableToFind. A current
    /// layout hands over to the next one first.
    virtual Tarn::ErrorStatus deleteLayout(const char16_t* name, KoDbDatabase* database = nullptr) = 0;
    /// An empty paper-space layout in a new block. eMaxLayouts, the name check's failure,
    /// eRenameInvalidLayoutName, eDuplicateKey.
    virtual Tarn::ErrorStatus createLayout(const char16_t* name, KoDbObjectId& layoutId,
                                           KoDbObjectId& blockTableRecordId, KoDbDatabase* database = nullptr) = 0;
    /// eRenameDoesNotExist, eRenameIsModelSpace, eRenameInvalidLayoutName, eRenameLayoutAlreadyExists.
    virtual Tarn::ErrorStatus renameLayout(const char16_t* oldName, const char16_t* newName,
                                           KoDbDatabase* database = nullptr) = 0;
    /// Copies the layout given under a new name with a tab order (0: the source's); fails as copyLayout does, and
    /// with eInvalidInput without a layout.
    virtual Tarn::ErrorStatus cloneLayout(KoDbLayout* layout, const char16_t* newName, std::int32_t newTabOrder,
                                          KoDbDatabase* database = nullptr) = 0;
    /// The viewport that an entity clips; null when none.
    virtual KoDbObjectId viewportOfClipEntity(KoDbObjectId clipEntityId) = 0;
    virtual bool isViewportNumberClipped(std::int32_t number) = 0;
    /// Sets the frozen value of the registration of a clip entity; nothing when it has none.
    void setFrozenClipId(KoDbObjectId clipEntityId, std::int16_t value);
    /// Says, through the host's text output, which viewport the clip entity clips.
    void listVPBeforeClipEnt(KoDbObjectId clipEntityId);
    /// Clears the page set-up name of a layout of a drawing when it no longer names a set-up with the layout's
    /// values: a name is looked up among the drawing's page set-ups (names compared too), a name in asterisks
    /// ("*Layout1*") among its layouts.
    void syncPageSetupName(KoDbLayout* layout);
    /// The number of layouts; 0 without a database.
    virtual std::int32_t countLayouts(KoDbDatabase* database = nullptr) = 0;
    virtual void addReactor(KoDbLayoutManagerReactor* reactor) = 0;
    virtual void removeReactor(KoDbLayoutManagerReactor* reactor) = 0;
    virtual Tarn::ErrorStatus setCurrentLayoutId(KoDbObjectId layoutId, KoDbDatabase* database) = 0;
};

/// The library's layout manager, made on the first call.
KODB_API KoDbLayoutManager* kodbLayoutManager();

/// The layout of the current space of the database (model space with TILEMODE on); null when it does not open.
KODB_API KoDbObjectId kodbCurrentLayoutId(const KoDbDatabase* database);
/// Makes a layout of a database current. eNotInDatabase for a layout of another database, eWrongDatabase for the
/// database of the host's current document, whose layouts the host switches.
KODB_API Tarn::ErrorStatus kodbSetCurrentLayout(KoDbDatabase* database, KoDbObjectId layoutId);
/// Copy, delete and rename through the host's manager for a drawing it shows, else the library's own (null
/// database: the working one; eNoDatabase without one).
KODB_API Tarn::ErrorStatus kodbCopyLayout(const char16_t* copyName, const char16_t* newName, KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbDeleteLayout(const char16_t* name, KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbRenameLayout(const char16_t* oldName, const char16_t* newName, KoDbDatabase* database);
/// Makes the database's document (or, without documents, the database itself) the working one for layout work;
/// the token keeps what was before and goes to kodbClearSetupForLayouts. eInvalidInput for null.
KODB_API Tarn::ErrorStatus kodbDoSetupForLayouts(KoDbDatabase* database, std::uintptr_t& token);
KODB_API Tarn::ErrorStatus kodbClearSetupForLayouts(std::uintptr_t token);
