#include <kodb/database/objects/database_reactor.h>

#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbDatabaseReactor, KoRxObject)

void KoDbDatabaseReactor::objectAppended(const KoDbDatabase*, const KoDbObject*) {}
void KoDbDatabaseReactor::objectUnAppended(const KoDbDatabase*, const KoDbObject*) {}
void KoDbDatabaseReactor::objectReAppended(const KoDbDatabase*, const KoDbObject*) {}
void KoDbDatabaseReactor::objectOpenedForModify(const KoDbDatabase*, const KoDbObject*) {}
void KoDbDatabaseReactor::objectModified(const KoDbDatabase*, const KoDbObject*) {}
void KoDbDatabaseReactor::objectErased(const KoDbDatabase*, const KoDbObject*, bool) {}
void KoDbDatabaseReactor::headerSysVarWillChange(const KoDbDatabase*, const char16_t*) {}
void KoDbDatabaseReactor::headerSysVarChanged(const KoDbDatabase*, const char16_t*, bool) {}
void KoDbDatabaseReactor::proxyResurrectionCompleted(const KoDbDatabase*, const char16_t*, KoArray<KoDbObjectId>&) {}
void KoDbDatabaseReactor::goodbye(const KoDbDatabase*) {}

bool kodbAddViewReactor(KoDbDatabase* database, KoDbDatabaseReactor* reactor)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp || !reactor)
        return false;
    KoArray<KoDbDatabaseReactor*>* reactors = imp->viewReactors(true);
    if (!reactors || reactors->contains(reactor))
        return false;
    reactors->append(reactor);
    return true;
}

bool kodbRemoveViewReactor(KoDbDatabase* database, KoDbDatabaseReactor* reactor)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    KoArray<KoDbDatabaseReactor*>* reactors = imp ? imp->viewReactors(false) : nullptr;
    return reactors && reactors->remove(reactor);
}
