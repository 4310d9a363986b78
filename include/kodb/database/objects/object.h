#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbObject;
class KoDbDatabase;
class KoDbDictionary;
class KoDbField;
class KoDbIdMapping;
class KoDbImpObject;
class KoDbObjectReactor;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeMatrix3d;
struct resbuf;

namespace kodb::platform {
struct Guid;
}

/// Erases an object even when its class forbids erasing (a proxy of a class whose module allows no edits):
/// eNullObjectPointer, eNotOpenForWrite, or the status of the erase.
KODB_API Tarn::ErrorStatus kodbForceErase(KoDbObject* object);
/// Gives the target the whole extended data of the source. A target outside a database names the applications in
/// the source's database. The target's status of setting it; eOk when the source has none.
KODB_API Tarn::ErrorStatus copyObjXData(const KoDbObject& source, KoDbObject& target);
/// Names the applications of the extended data of an object outside any database in that database (rather than the
/// host's working one) from now on; nothing for an object in a database or one that has extended data already.
KODB_API void bindXDataToDatabase(KoDbObject& object, KoDbDatabase* database);

/// The root of every persistent object of a drawing.
///
/// An object is a pair: this public object, which callers hold and call, and an implementation object (a
/// KoDbImpObject) that holds the state; the public object keeps only the pointer to it. A new object is open for
/// write and belongs to whoever made it. KoDbDatabase::addKoDbObject (or the owner that adds it, such as a block
/// table record) gives it a handle and a stub; from then on the database owns it and deletes it, and the maker
/// closes it. An object that never reaches a database is deleted by its maker (the scoped pointers do so); it
/// still opens, closes, files, carries extended data and clones.
///
/// Callers hold ids, open the object for as long as they need it (kodbOpenKoDbObject) and close it. Open, close
/// and notifications are re-entrant: a close hook may open and change other objects or refuse the close, a
/// reactor may open the object again, and an object open for write may be opened again for notify.
///
/// Every setter of a persistent class calls assertWriteEnabled first: it refuses (fatally) an object that is not
/// open for write, sends the opened-for-modify notification on the first change of an open, marks the object
/// modified and records its state for undo. Every class files its own fields by overriding the four *Fields
/// operations and calling its base first; undo, copy, clone, purge and id translation all run through
/// zsfOutFields and zsfInFields, told apart by the filer's type.
///
/// Misuse that breaks the object model (deleting an object that is still in a database, changing or adding
/// reactors to a closed object) is a fatal error; everything else is a status.
class KODB_API KoDbObject : public KoGiDrawable
{
    KORX_DECLARE_MEMBERS(KoDbObject);

public:
    ~KoDbObject() override;
    KoDbObject(const KoDbObject&) = delete;
    KoDbObject& operator=(const KoDbObject&) = delete;

    // Identity

    /// The stub, which is the object's id; null while the object belongs to no database.
    KoDbObjectId objectId() const;
    KoDbObjectId id() const override;
    KoDbObjectId ownerId() const;
    /// Stores the owner without write enabling; the owning container calls it.
    virtual Tarn::ErrorStatus setOwnerId(KoDbObjectId ownerId);
    /// The database of the stub; null outside a database.
    KoDbDatabase* database() const;
    /// The handle of the stub; the null handle outside a database.
    void getKoDbHandle(KoDbHandle& handle) const;
    bool isPersistent() const override;

    /// The automation class identifier of the class.
    virtual Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const;
    /// The drawing and maintenance versions in which the object's class appeared.
    Tarn::ErrorStatus getObjectBirthVersion(KoDb::KoDbZsfVersion& version,
                                            KoDb::MaintenanceReleaseVersion& maintenance) const;

    // Open state. See kodbOpenKoDbObject for opening.

    /// Ends one open. A write close sends the modified notifications, finishes the undo record, trims the
    /// object's storage and tells the graphics system; eOk, eNoDatabase for an object outside a database, or a
    /// close hook's refusal (the object then stays open as it was, unless it is erased).
    Tarn::ErrorStatus close();
    /// The same; the argument is not used.
    Tarn::ErrorStatus closeAndPage(bool onlyWhenClean = true);
    /// Ends an open and undoes the changes made under it from the undo record.
    Tarn::ErrorStatus cancel();
    /// Read to write: eHadMultipleReaders while another reader holds the object, eWasNotifying, eWasOpenForUndo,
    /// eWasOpenForWrite, eInvalidOpenState when it is not open for read, or the open's refusal.
    Tarn::ErrorStatus upgradeOpen();
    /// Write to read, with all the notifications of a write close; eWasNotOpenForWrite.
    Tarn::ErrorStatus downgradeOpen();
    /// Notify to write, telling whether it was writable already; eWasNotifying, eNotApplicable.
    Tarn::ErrorStatus upgradeFromNotify(bool& wasWritable);
    /// Back to notify after upgradeFromNotify.
    Tarn::ErrorStatus downgradeToNotify(bool wasWritable);

    bool isReadEnabled() const;
    bool isWriteEnabled() const;
    bool isNotifyEnabled() const;
    bool isNotifying() const;
    bool isUndoing() const;
    bool isCancelling() const;
    bool isTransactionResident() const;
    /// Whether the coming close ends the object's last open.
    bool isReallyClosing() const;

    /// Whether the object stands in for an object of a class that no loaded module defines (a proxy object or
    /// a proxy entity of the library).
    bool isAProxy() const;

    bool isNewObject() const;
    bool isModified() const;
    bool isModifiedGraphics() const;
    bool isModifiedXData() const;
    bool isEraseStatusToggled() const;
    bool isErased() const;

    /// Does nothing: reading is allowed in every open state.
    void assertReadEnabled() const;
    /// See the class comment. autoUndo 0 asks the caller to record its own partial undo record.
    void assertWriteEnabled(int autoUndo = 1, int recordModified = 1);
    /// Fatal for a closed object.
    void assertNotifyEnabled() const;

    void disableUndoRecording(bool disable);
    bool isUndoRecordingDisabled() const;
    /// Marks the object as having its id exchanged: close then skips its hook and its modified notifications.
    void setKoDbObjectIdsInFlux();
    bool isKoDbObjectIdsInFlux() const;
    void setHasSaveVersionOverride(bool hasOverride);
    bool hasSaveVersionOverride() const;

    // Erase and identity exchange

    /// Erases or unerases: eOk (also when already so), eNoDatabase, or the class hook's refusal. The object must
    /// be open for write.
    Tarn::ErrorStatus erase(bool erasing = true);
    /// Gives this object's id to newObject, which takes its place: eObjectToBeDeleted on success (the caller then
    /// deletes this object and closes newObject); eInvalidContext inside a transaction; eIllegalReplacement when
    /// this object has no id or newObject has one.
    Tarn::ErrorStatus handOverTo(KoDbObject* newObject, bool keepXData = true, bool keepExtDict = true);
    /// Exchanges ids with the object of otherId in the same database: eNoDatabase, eWrongDatabase, or a status
    /// of opening the other object.
    Tarn::ErrorStatus swapIdWith(KoDbObjectId otherId, bool swapXData = false, bool swapExtDict = false);

    // Reactors

    /// The object's reactor list (transient reactors, and persistent ones as ids with bit 0 set); null without.
    const KoArray<void*>* reactors() const;
    /// Adds or removes a transient reactor, which the caller owns. The object must be open. An add that finds no
    /// room in the object's list of reactors throws std::bad_alloc, with the list as it was.
    void addReactor(KoDbObjectReactor* reactor) const;
    void removeReactor(KoDbObjectReactor* reactor) const;
    /// Adds another object as a persistent reactor (recorded for undo); null ids and the object's own are ignored,
    /// and so, for an object in a database, are ids of another database or of a destroyed one.
    virtual void addPersistentReactor(KoDbObjectId reactorId);
    /// eNullIterator for an object without reactors, eWasNotifying while it notifies.
    virtual Tarn::ErrorStatus removePersistentReactor(KoDbObjectId reactorId);
    bool hasPersistentReactor(KoDbObjectId reactorId) const;

    // Extended data, extension dictionary, binary data

    /// The extended data of one application, or of all when appName is null, as a chain the caller releases with
    /// koutRelRb; null when there is none.
    virtual resbuf* xData(const char16_t* appName = nullptr) const;
    /// Replaces the extended data of the applications named in the chain (group 1001 items). Fails, changing
    /// nothing, with eXdataSizeExceeded past the size limit, eRegappIdNotFound for an application not registered
    /// in the database, or eInvalidInput for a malformed chain.
    virtual Tarn::ErrorStatus setXData(const resbuf* xdata);
    /// Transforms the points, directions, distances and scales of the extended data.
    Tarn::ErrorStatus xDataTransformBy(const KoGeMatrix3d& transform);

    /// The extension dictionary; the null id when there is none.
    KoDbObjectId extensionDictionary() const;
    /// Makes an empty extension dictionary when there is none (eAlreadyInDb when one exists), owned by the object
    /// and owning its entries.
    Tarn::ErrorStatus createExtensionDictionary();
    /// Takes the entry "TARN_PROXY_DATA" (what a proxy kept of the transforms applied to it) out of the
    /// extension dictionary; the entry's object itself is not erased. Nothing happens without the entry.
    void removeProxyDataEntry();
    /// Erases an empty extension dictionary: eContainerNotEmpty when it holds entries, eNullObjectId when there is
    /// none.
    Tarn::ErrorStatus releaseExtensionDictionary();

    /// Binary data kept under a key in the extension dictionary. The caller owns what getBinaryData hands out.
    Tarn::ErrorStatus getBinaryData(const char16_t* key, std::int32_t& size, char*& data) const;
    Tarn::ErrorStatus setBinaryData(const char16_t* key, std::int32_t size, const char* data);

    // Filing

    /// Reads or writes the whole object: clears the filer's controller marks, runs the *Fields chain and then
    /// files the extended data (not for id-translation filers).
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;

    /// The common object data: owner, persistent reactors and extension dictionary, filed by filer type; in the
    /// exchange format also the type name and handle. Overrides call this first. Answer the filer's status.
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    /// The version an object is saved in when it chooses its own (see setHasSaveVersionOverride).
    virtual Tarn::ErrorStatus getObjectSaveVersion(const KoDbZsfFiler* filer, KoDb::KoDbZsfVersion& version,
                                                   KoDb::MaintenanceReleaseVersion& maintenance) const;
    virtual Tarn::ErrorStatus getObjectSaveVersion(const KoDbZtxFiler* filer, KoDb::KoDbZsfVersion& version,
                                                   KoDb::MaintenanceReleaseVersion& maintenance) const;
    /// Offers a stand-in object for saving in an older format; null means save this object itself.
    virtual KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData);

    /// Replays one partial-undo record that the object wrote into its undo record; `recordClass` is the class
    /// whose replay reads it. Subclasses handle their own classes and pass others up.
    virtual Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass);

    // Copies and clones

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    virtual Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                        bool isPrimary = true) const;
    virtual Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                          bool isPrimary = true) const;
    /// Makes this object refer through the map: every id of its data that the map holds becomes the pair's value,
    /// and one the map lacks becomes what the map's clone context makes of it. The end of a clone calls it on each
    /// clone (the owner then follows the pair); called otherwise it records the change for undo and leaves the
    /// owner. A class that keeps links of its own around its ids overrides it and calls this one.
    virtual Tarn::ErrorStatus swapReferences(const KoDbIdMapping& idMap);
    virtual Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo);

    // Propagation of changes to owners

    virtual void recvPropagateModify(const KoDbObject* subObject);
    virtual void xmitPropagateModify() const;

    // Fields that compute values of this object's properties. An object in a database keeps them in its field
    // dictionary, the entry "TARN_FIELD" of its extension dictionary. Defined with the fields.

    /// The field dictionary, or null.
    KoDbObjectId getFieldDictionary() const;
    /// The field dictionary opened in `mode`; eKeyNotFound without an extension dictionary or that entry.
    Tarn::ErrorStatus getFieldDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const;
    bool hasFields() const;
    /// The field under a key; eInvalidInput for a null or empty key, eKeyNotFound when there is none.
    Tarn::ErrorStatus getField(const char16_t* key, KoDbObjectId& id) const;
    Tarn::ErrorStatus getField(const char16_t* key, KoDbField*& field, KoDb::OpenMode mode) const;
    /// Stores a field under a key, replacing (and erasing) one there; the field's id comes back. The object must
    /// be in a database (eNoDatabase) and open for write.
    virtual Tarn::ErrorStatus setField(const char16_t* propertyName, KoDbField* field, KoDbObjectId& fieldId);
    virtual Tarn::ErrorStatus removeField(KoDbObjectId fieldId);
    virtual Tarn::ErrorStatus removeField(const char16_t* propertyName, KoDbObjectId& fieldId);
    virtual Tarn::ErrorStatus removeField(const char16_t* propertyName);

    // What an object hears as a persistent reactor of another object. Defaults do nothing.

    virtual void cancelled(const KoDbObject* object);
    virtual void copied(const KoDbObject* object, const KoDbObject* newObject);
    virtual void erased(const KoDbObject* object, bool erasing = true);
    virtual void goodbye(const KoDbObject* object);
    virtual void openedForModify(const KoDbObject* object);
    virtual void modified(const KoDbObject* object);
    virtual void subObjModified(const KoDbObject* object, const KoDbObject* subObject);
    virtual void modifyUndone(const KoDbObject* object);
    virtual void modifiedXData(const KoDbObject* object);
    virtual void unappended(const KoDbObject* object);
    virtual void reappended(const KoDbObject* object);
    virtual void objectClosed(KoDbObjectId objectId);
    virtual void modifiedGraphics(const KoDbObject* object);

    /// The drawable that stands for the object in the graphics system; the object itself for entities, null by
    /// default.
    virtual KoGiDrawable* drawable();

    /// The implementation object, for the library's own classes.
    KoDbImpObject* imp() const { return mImp; }

protected:
    /// A plain object with its own KoDbImpObject.
    KoDbObject();
    /// An object whose class made its own implementation; the object takes it over.
    explicit KoDbObject(KoDbImpObject* imp);

    // Hooks that classes override; a non-eOk status stops the operation before anything changed.

    /// Runs last in an open; an entity refuses a write open on a locked layer with eOnLockedLayer.
    virtual Tarn::ErrorStatus subOpen(KoDb::OpenMode mode);
    /// Runs first in a close; the default tells the graphics system of a new or changed object.
    virtual Tarn::ErrorStatus subClose();
    virtual Tarn::ErrorStatus subCancel();
    virtual Tarn::ErrorStatus subErase(bool erasing);
    virtual Tarn::ErrorStatus subHandOverTo(KoDbObject* newObject);
    virtual Tarn::ErrorStatus subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict);

private:
    friend class KoDbImpObject;

    KoDbImpObject* mImp;
};
