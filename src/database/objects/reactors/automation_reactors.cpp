#include <kodb/database/objects/automation_reactors.h>

#include <kodb/database/core/database.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbAutomationReactor, KoDbObjectReactor)
KORX_CONS_DEFINE_MEMBERS(KoDbAutomationSubEntReactor, KoDbObjectReactor)
KORX_CONS_DEFINE_MEMBERS(KoDbAutomationDatabaseReactor, KoDbDatabaseReactor)

namespace {

/// Asks the automation object for the events interface and, when it offers it, tells it the event.
template <typename Events, typename Tell>
void tellAutomationObject(IUnknown* object, Tell tell)
{
    if (!object)
        return;
    void* found = nullptr;
    if (object->QueryInterface(Events::kInterfaceId, &found) != kodb::platform::kQuerySucceeded || !found)
        return;
    auto* events = static_cast<Events*>(found);
    tell(*events);
    events->Release();
}

} // namespace

void KoDbAutomationReactor::modified(const KoDbObject*)
{
    tellAutomationObject<KoAxObjectEvents>(mObject, [](KoAxObjectEvents& events) { events.objectModified(); });
}

void KoDbAutomationReactor::goodbye(const KoDbObject*)
{
    tellAutomationObject<KoAxObjectEvents>(mObject, [](KoAxObjectEvents& events) { events.objectGoodbye(); });
}

void KoDbAutomationSubEntReactor::modified(const KoDbObject*)
{
    tellAutomationObject<KoAxSubentEvents>(mObject, [](KoAxSubentEvents& events) { events.subentModified(); });
}

void KoDbAutomationDatabaseReactor::goodbye(const KoDbDatabase* database)
{
    tellAutomationObject<KoAxDatabaseEvents>(mObject, [](KoAxDatabaseEvents& events) {
        void* cookie = nullptr;
        events.databaseGoodbye(&cookie);
    });
    if (KoDbImpDatabase* imp = KoDbImpDatabase::of(database)) {
        if (imp->builtInReactor(0) == this)
            imp->builtInReactor(0) = nullptr;
        // The database tells its list first; an entry left behind would point at a deleted reactor.
        database->removeReactor(this);
    }
    delete this;
}
