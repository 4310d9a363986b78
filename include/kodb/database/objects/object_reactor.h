#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbEntity;
class KoDbObject;

/// Hears of the changes of the objects it is added to. A transient reactor is an object of this class that the
/// caller owns and adds with KoDbObject::addReactor; it must remove itself before it dies. A persistent reactor is
/// another database object, added by id with addPersistentReactor, which hears the same notifications through the
/// KoDbObject operations of the same names. Every default does nothing.
///
/// Notifications come synchronously, while the object is open. A reactor may open the object again (it then
/// counts one reader and is not writable), and may add or remove reactors of it: the running notification then
/// neither skips nor repeats one.
class KODB_API KoDbObjectReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectReactor);

    virtual void cancelled(const KoDbObject* object);
    virtual void copied(const KoDbObject* object, const KoDbObject* newObject);
    /// Sent at the close after an erase (erased true) or an unerase (false).
    virtual void erased(const KoDbObject* object, bool erased = true);
    /// The object is about to be deleted: with its database, or for good after a permanent erase.
    virtual void goodbye(const KoDbObject* object);
    /// The first change of an open for write.
    virtual void openedForModify(const KoDbObject* object);
    /// Sent at the close of an open that changed the object.
    virtual void modified(const KoDbObject* object);
    virtual void subObjModified(const KoDbObject* object, const KoDbObject* subObject);
    /// Undo changed the object back.
    virtual void modifyUndone(const KoDbObject* object);
    virtual void modifiedXData(const KoDbObject* object);
    /// Undo took the object out of its database, or put it back.
    virtual void unappended(const KoDbObject* object);
    virtual void reappended(const KoDbObject* object);
    /// The object's last open for write has ended; only its id is safe to use.
    virtual void objectClosed(KoDbObjectId objectId);

protected:
    KoDbObjectReactor() = default;
};

/// A reactor of entities: adds the graphics notifications.
class KODB_API KoDbEntityReactor : public KoDbObjectReactor
{
    KORX_DECLARE_MEMBERS(KoDbEntityReactor);

    virtual void modifiedGraphics(const KoDbEntity* entity);
    virtual void dragCloneToBeDeleted(const KoDbEntity* entity, const KoDbEntity* clone);

protected:
    KoDbEntityReactor() = default;
};

/// What changed in an object, for the reactors that want to know. This library adds no content of its own.
class KODB_API KoDbChangeInformation : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbChangeInformation);

protected:
    KoDbChangeInformation() = default;
};

/// Reactors whose modified notification also carries the object's change-information list.
class KODB_API KoDbObjectReactor2 : public KoDbObjectReactor
{
    KORX_DECLARE_MEMBERS(KoDbObjectReactor2);
    using KoDbObjectReactor::modified;

    virtual void modified(const KoDbObject* object, const KoArray<KoDbChangeInformation*>* changes, bool reserved);

protected:
    KoDbObjectReactor2() = default;
};

class KODB_API KoDbEntityReactor2 : public KoDbEntityReactor
{
    KORX_DECLARE_MEMBERS(KoDbEntityReactor2);
    using KoDbObjectReactor::modified;

    virtual void modified(const KoDbObject* object, const KoArray<KoDbChangeInformation*>* changes, bool reserved);

protected:
    KoDbEntityReactor2() = default;
};

/// Tells a reactor entry of an object's list that stands for a persistent reactor (an id with its lowest bit set)
/// from one that is a transient reactor's address.
KODB_API bool kodbIsPersistentReactor(const void* entry) noexcept;

/// The id of a persistent-reactor entry; the null id for a transient one.
KODB_API KoDbObjectId kodbPersistentReactorObjectId(const void* entry) noexcept;
