// The neighbour links of the entities of drawings that keep their lists as chains, while such a drawing is read,
// and what the conversion of a chain into a list does when the chain ends early.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"

#include <unordered_map>
#include <vector>

namespace {

struct Links
{
    KoDbObjectId previous;
    KoDbObjectId next;
};

struct DatabaseLinks
{
    bool active = false;
    std::unordered_map<const KoDbStub*, Links> links;
    std::int32_t failures = 0;
};

// Each database that reads such a drawing has an entry from the start of the read until the database dies.
std::unordered_map<const KoDbDatabase*, DatabaseLinks>& allLinks()
{
    static std::unordered_map<const KoDbDatabase*, DatabaseLinks> links;
    return links;
}

using ConversionFailedHook = bool (*)(KoDbDatabase* database, std::int32_t reserved);

} // namespace

namespace kodb::space {

void beginEntityLinks(const KoDbDatabase& database)
{
    DatabaseLinks& entry = allLinks()[&database];
    entry.active = true;
    entry.links.clear();
}

void convertEntityChains(KoDbDatabase& database)
{
    // The links serve only while they are held: every chain of the drawing becomes a list before they go, else a
    // list used later would find its chain broken and lose its entities.
    if (!entityLinksActive(database) || !database.imp())
        return;
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(database.imp()->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        if (KoDbStub* stub = iterator.stub(); stub && stub->isResident())
            stubs.push_back(stub);
    for (KoDbStub* stub : stubs) {
        KoDbObject* object = nullptr;
        if (stub->getObject(object) != Tarn::eOk || !object)
            continue;
        if (KoDbSpace* list = ownedSpaceOf(object); list && list->conversionState() == KoDbSpace::kAwaitingConversion)
            (void)list->finishConversionGuts();
    }
}

void endEntityLinks(const KoDbDatabase& database)
{
    const auto found = allLinks().find(&database);
    if (found == allLinks().end())
        return;
    found->second.active = false;
    found->second.links.clear();
}

bool entityLinksActive(const KoDbDatabase& database)
{
    const auto found = allLinks().find(&database);
    return found != allLinks().end() && found->second.active;
}

void noteEntityLinks(const KoDbStub* stub, KoDbObjectId previous, KoDbObjectId next)
{
    if (!stub)
        return;
    const auto found = allLinks().find(stub->database());
    if (found == allLinks().end() || !found->second.active)
        return;
    found->second.links[stub] = Links{previous, next};
}

bool nextInOldChain(const KoDbDatabase& database, const KoDbStub* stub, KoDbObjectId& next)
{
    next.setNull();
    const auto found = allLinks().find(&database);
    if (found == allLinks().end() || !found->second.active)
        return false;
    const auto link = found->second.links.find(stub);
    if (link == found->second.links.end())
        return false;
    next = link->second.next;
    return true;
}

bool previousInOldChain(const KoDbDatabase& database, const KoDbStub* stub, KoDbObjectId& previous)
{
    previous.setNull();
    const auto found = allLinks().find(&database);
    if (found == allLinks().end() || !found->second.active)
        return false;
    const auto link = found->second.links.find(stub);
    if (link == found->second.links.end())
        return false;
    previous = link->second.previous;
    return true;
}

std::int32_t conversionFailures(const KoDbDatabase& database)
{
    const auto found = allLinks().find(&database);
    return found == allLinks().end() ? 0 : found->second.failures;
}

void reportConversionFailure(KoDbDatabase* database)
{
    if (!database)
        return;
    ++allLinks()[database].failures;
    // The host hears of the loss when it asks to; without a hook, or when it declines, the list keeps what was
    // converted and the drawing goes on: a damaged file never ends the process.
    if (TarnHostFunction hook = kodbHostCallback(KoDbHostCallback::kConversionFailed))
        (void)reinterpret_cast<ConversionFailedHook>(hook)(database, 0);
}

} // namespace kodb::space
