#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_event.h>

#include <cstdint>

/// The one broadcaster of database-wide events. Operations across the library call its send operations at fixed
/// points of their work; each relays the call to every registered listener, in the order of the listener list.
/// The list does not own its listeners: a listener removes itself before it goes.
class KODB_API KoDbEventImp : public KoRxEvent
{
public:
    /// The value 4 of the flags word: a save-begin notice is being sent; the value 8: a listener vetoed the save.
    enum Flags : std::uint32_t { kSaveBegin = 4, kSaveVetoed = 8 };

    KoDbEventImp() = default;
    ~KoDbEventImp() override;

    /// The broadcaster, null before start-up and after tear-down.
    static KoDbEventImp* koDbEventObj();
    static void setKoDbEventObj(KoDbEventImp* broadcaster);

    /// Registers a listener once; it takes the last free entry, or goes to the end.
    virtual void addReactor(KoRxEventReactor* reactor);
    /// Frees the listener's entry; the list keeps its length.
    virtual void removeReactor(KoRxEventReactor* reactor);

    /// Lets a listener veto the save while beginSave is sent on the calling thread: eOk then, eNotApplicable at any
    /// other time.
    Tarn::ErrorStatus vetoSave();
    /// The calling thread's flags.
    std::uint32_t flags() const;

    virtual void sendBeginZtxIn(KoDbDatabase* database);
    virtual void sendAbortZtxIn(KoDbDatabase* database);
    virtual void sendZtxInComplete(KoDbDatabase* database);
    virtual void sendBeginZtxOut(KoDbDatabase* database);
    virtual void sendAbortZtxOut(KoDbDatabase* database);
    virtual void sendZtxOutComplete(KoDbDatabase* database);
    virtual void sendZsfFileOpened(KoDbDatabase* database, const char16_t* fileName);
    virtual void sendDatabaseConstructed(KoDbDatabase* database);
    virtual void sendDatabaseToBeDestroyed(KoDbDatabase* database);
    /// eVetoed when a listener vetoed; the listeners that heard beginSave, the vetoing one included, then hear
    /// abortSave.
    virtual Tarn::ErrorStatus sendBeginSave(KoDbDatabase* database, const char16_t* intendedName);
    virtual void sendSaveComplete(KoDbDatabase* database, const char16_t* actualName);
    virtual void sendAbortSave(KoDbDatabase* database);
    virtual void sendBeginInsert(KoDbDatabase* to, const KoGeMatrix3d& transform, KoDbDatabase* from);
    virtual void sendBeginInsert(KoDbDatabase* to, const char16_t* blockName, KoDbDatabase* from);
    virtual void sendOtherInsert(KoDbDatabase* to, KoDbIdMapping& idMap, KoDbDatabase* from);
    virtual void sendAbortInsert(KoDbDatabase* to);
    virtual void sendEndInsert(KoDbDatabase* to);
    virtual void sendWblockNotice(KoDbDatabase* database);
    virtual void sendBeginWblock(KoDbDatabase* to, KoDbDatabase* from);
    virtual void sendBeginWblock(KoDbDatabase* to, KoDbDatabase* from, const KoDbObjectId& blockId);
    virtual void sendBeginWblock(KoDbDatabase* to, KoDbDatabase* from, const KoGePoint3d& basePoint);
    virtual void sendOtherWblock(KoDbDatabase* to, KoDbIdMapping& idMap, KoDbDatabase* from);
    virtual void sendAbortWblock(KoDbDatabase* to);
    virtual void sendEndWblock(KoDbDatabase* to);
    virtual void sendBeginDeepClone(KoDbDatabase* to, KoDbIdMapping& idMap);
    virtual void sendBeginDeepCloneXlation(KoDbIdMapping& idMap, Tarn::ErrorStatus* status);
    virtual void sendAbortDeepClone(KoDbIdMapping& idMap);
    virtual void sendEndDeepClone(KoDbIdMapping& idMap);
    virtual void sendPartialOpenNotice(KoDbDatabase* database);
    virtual void sendInitialZsfFileOpenComplete(KoDbDatabase* database);
    virtual void sendBeginWblockObjects(KoDbDatabase* database, KoDbIdMapping& idMap);
    virtual void sendBeginAttach(KoDbDatabase* to, const char16_t* fileName, KoDbDatabase* from);
    virtual void sendOtherAttach(KoDbDatabase* to, KoDbDatabase* from);
    virtual void sendAbortAttach(KoDbDatabase* from);
    virtual void sendEndAttach(KoDbDatabase* to);
    virtual void sendRedirected(const KoDbObjectId& newId, const KoDbObjectId& oldId);
    virtual void sendComandeered(KoDbDatabase* to, const KoDbObjectId& id, KoDbDatabase* from);
    // The xref items are told to nobody; their activity codes belong to the xref code.
    virtual Tarn::ErrorStatus sendXrefSubcommandAttachItem(KoDbDatabase* database, std::int32_t activity,
                                                           const char16_t* path);
    virtual Tarn::ErrorStatus sendXrefSubcommandOverlayItem(KoDbDatabase* database, std::int32_t activity,
                                                            const char16_t* path);
    virtual Tarn::ErrorStatus sendXrefSubcommandDetachItem(KoDbDatabase* database, std::int32_t activity,
                                                           const KoDbObjectId& blockId);
    virtual Tarn::ErrorStatus sendXrefSubcommandBindItem(KoDbDatabase* database, std::int32_t activity,
                                                         const KoDbObjectId& blockId);
    virtual Tarn::ErrorStatus sendXrefSubcommandReloadItem(KoDbDatabase* database, std::int32_t activity,
                                                           const KoDbObjectId& blockId);
    virtual void sendBeginRestore(KoDbDatabase* to, const char16_t* blockName, KoDbDatabase* from);
    virtual void sendAbortRestore(KoDbDatabase* to);
    virtual void sendEndRestore(KoDbDatabase* to);
    virtual Tarn::ErrorStatus sendXrefSubcommandUnloadItem(KoDbDatabase* database, std::int32_t activity,
                                                           const KoDbObjectId& blockId);
    /// Every listener hears it, with one veto value shared among them; eVetoed when any set it.
    virtual Tarn::ErrorStatus sendXrefSubCommandStart(KoDbDatabase* host, std::int32_t subCommand,
                                                      const KoDbObjectIdArray& blockIds, const char16_t* const* names,
                                                      const char16_t* const* paths);
    virtual void sendXrefSubCommandAborted(KoDbDatabase* host, std::int32_t subCommand,
                                           const KoDbObjectIdArray& blockIds, const char16_t* const* names,
                                           const char16_t* const* paths);
    virtual void sendXrefPreXrefLockFile(KoDbDatabase* database, const KoDbObjectId& blockId);
};

/// Tells the listeners that an xref sub-command starts; eVetoed when one vetoed, eOk also without a broadcaster.
KODB_API Tarn::ErrorStatus sendSubCommandStartNotification(KoDbDatabase* host, std::int32_t subCommand,
                                                           const KoDbObjectIdArray& blockIds,
                                                           const char16_t* const* names, const char16_t* const* paths);
/// Tells the listeners that the first open of a drawing file is complete.
KODB_API void kodbSendInitialZsfFileOpenComplete(KoDbDatabase* database);
