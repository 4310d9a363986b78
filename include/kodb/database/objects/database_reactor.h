#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbDatabase;
class KoDbObject;

/// Hears of the changes of a whole database: objects added, taken out and put back by undo, opened for a change,
/// changed, erased; header variables before and after they change; the end of a proxy resurrection; and the
/// database's end. Register it with KoDbDatabase::addReactor; the database does not own it, and it removes itself
/// before it dies. Every default does nothing. Nothing is sent while the database's notifications are off.
class KODB_API KoDbDatabaseReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDatabaseReactor);

    virtual void objectAppended(const KoDbDatabase* database, const KoDbObject* object);
    virtual void objectUnAppended(const KoDbDatabase* database, const KoDbObject* object);
    virtual void objectReAppended(const KoDbDatabase* database, const KoDbObject* object);
    virtual void objectOpenedForModify(const KoDbDatabase* database, const KoDbObject* object);
    virtual void objectModified(const KoDbDatabase* database, const KoDbObject* object);
    virtual void objectErased(const KoDbDatabase* database, const KoDbObject* object, bool erased = true);
    virtual void headerSysVarWillChange(const KoDbDatabase* database, const char16_t* name);
    virtual void headerSysVarChanged(const KoDbDatabase* database, const char16_t* name, bool success);
    virtual void proxyResurrectionCompleted(const KoDbDatabase* database, const char16_t* appName,
                                            KoArray<KoDbObjectId>& objects);
    virtual void goodbye(const KoDbDatabase* database);

protected:
    KoDbDatabaseReactor() = default;
};

/// Adds a reactor to the view reactors of a database, which hear the appended, unappended, reappended,
/// opened-for-modify and modified notifications of view table records. False when it is listed already.
KODB_API bool kodbAddViewReactor(KoDbDatabase* database, KoDbDatabaseReactor* reactor);
/// False when the database has no view reactors or this one is not among them.
KODB_API bool kodbRemoveViewReactor(KoDbDatabase* database, KoDbDatabaseReactor* reactor);
