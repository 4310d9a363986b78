#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbChangeInformation;
class KoDbEntity;
class KoDbObject;
class KoRxClass;

/// Opens the object of an id. The checks meet the caller in this order:
///   eNullObjectId     the id is null (or its object has no stub);
///   eInvalidInput     the stub forwards to nothing;
///   loading           a non-resident object is read from the drawing file: ePermanentlyErased when there is none,
///                     eInvalidObjectId, eNoDatabase, eNoInputFiler or the reader's status;
///   eNoDatabase       the stub has no database;
///   eLockViolation    for write, the calling context does not hold the database's document lock;
///   eWasErased        the object is erased and openErased is false;
///   the open state    eAtMaxReaders (255 readers), eWasOpenForRead, eWasOpenForWrite, eWasOpenForUndo,
///                     eWasOpenForNotify, eWasNotifying; a write needs a closed object, notify adds to either;
///   the class hook    runs last: an entity opened for write on a locked layer gives eOnLockedLayer.
/// A refusal leaves the object as it was and the out pointer null. Every successful open is balanced by one
/// KoDbObject::close. Opening by id never goes through the transaction manager. Opening and closing a resident
/// object allocates nothing.
KODB_API Tarn::ErrorStatus kodbOpenKoDbObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                              bool openErased = false);

/// The same, then the class test: an object whose class does not derive from requiredClass is closed again and
/// gives eNotThatKindOfClass.
KODB_API Tarn::ErrorStatus kodbOpenKoDbObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                              const KoRxClass* requiredClass, bool openErased = false);

/// The class form for an object that is used as a T: the object comes back typed, or null with the status of the
/// open (eNotThatKindOfClass for an object of another class). Every open whose object is then used as a class goes
/// through here or KoDbObjectPointer, so that a damaged id never reaches a cast.
template <class T>
Tarn::ErrorStatus kodbOpenKoDbObject(T*& object, KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
{
    KoDbObject* opened = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, id, mode, T::desc(), openErased);
    object = status == Tarn::eOk ? static_cast<T*>(opened) : nullptr;
    return status;
}

/// A typed pointer carries its class: a class given besides it would only be taken for openErased.
template <class T>
Tarn::ErrorStatus kodbOpenKoDbObject(T*& object, KoDbObjectId id, KoDb::OpenMode mode, const KoRxClass* requiredClass,
                                     bool openErased = false) = delete;

/// Opens for read (erased objects too) an object that others may hold open: while the open is refused with
/// eWasOpenForRead or eWasOpenForWrite, what the holders did to the object is cancelled and the open tried again,
/// at most 256 times. Answers the status of the first try; the object pointer is set exactly when the last try
/// opened the object, which the caller then closes.
KODB_API Tarn::ErrorStatus kodbOpenForReadCancellingOpens(KoDbObject*& object, KoDbObjectId id);

/// The same for entities: any other object is closed again and gives eNotAnEntity.
KODB_API Tarn::ErrorStatus kodbOpenKoDbEntity(KoDbEntity*& entity, KoDbObjectId id, KoDb::OpenMode mode,
                                              bool openErased = false);

/// Reaches an object for reading whatever its state. When it can be opened for read, it is (wasOpened true, and
/// the caller closes it; a class mismatch gives eNotThatKindOfClass). When it is held open for write or notify,
/// or by 255 readers, it is handed out without an open (wasOpened false: do not close it; a class mismatch gives
/// eWrongObjectType, an erased object eWasErased unless openErased). Other failures pass through.
KODB_API Tarn::ErrorStatus accessKoDbObjectForRead(KoDbObject*& object, KoDbObjectId id, const KoRxClass* requiredClass,
                                                   bool& wasOpened, bool openErased = false);

/// Makes an object that the caller holds writable, remembering how to put it back with revertKoDbObjectFromWrite:
/// from notify it upgrades, inside a transaction it asks the transaction manager, otherwise it closes all read
/// claims but one (counting them in closedReaders) and upgrades. eWasNotifying.
KODB_API Tarn::ErrorStatus accessKoDbObjectForWrite(KoDbObject* object, bool& wasNotifyOpen, bool& wasWriteEnabled,
                                                    int& closedReaders);

/// Undoes accessKoDbObjectForWrite: answers a failed status unchanged; otherwise downgrades to notify, or to
/// read and reopens the closed read claims, unless the object was writable before.
KODB_API Tarn::ErrorStatus revertKoDbObjectFromWrite(KoDbObject* object, Tarn::ErrorStatus status, bool wasNotifyOpen,
                                                     bool wasWriteEnabled, int closedReaders);

/// Opens for write even on a locked layer (other modes as kodbOpenKoDbObject).
KODB_API Tarn::ErrorStatus kodbForceOpenObjectOnLockedLayer(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                                            bool openErased = false);

/// Marks an object as changed without changing it, so that its close treats it as modified: the graphics hear of
/// it and its reactors get the modified notification. An object that is not open for write is upgraded first,
/// which sends no opened-for-modify notification; the caller's close then ends the write. eInvalidInput for a
/// null object, or the upgrade's failure (the object is left as it was).
KODB_API Tarn::ErrorStatus setSendModify(KoDbObject* object);
/// The same by id: opens the object for write (on a locked layer too), marks it and closes it. The open's failure.
KODB_API Tarn::ErrorStatus setSendModify(KoDbObjectId id);

/// The forced write open with a class test: a mismatch closes the object and gives eWrongObjectType.
KODB_API Tarn::ErrorStatus kodbOpenObjectOnLockedLayerForWrite(KoDbObject*& object, KoDbObjectId id,
                                                               const KoRxClass* requiredClass, bool openErased = false);

/// For a write-enabled object: asserts write enabling and hands out its change-information list, creating it
/// empty on first request. The list belongs to the object and is deleted at its close. Does nothing for a null
/// object or one that is not write-enabled.
KODB_API void kodbAssertWriteEnabledExtended(KoDbObject* object, KoArray<KoDbChangeInformation*>*& changes,
                                             int autoUndo = 1, int recordModified = 1);
