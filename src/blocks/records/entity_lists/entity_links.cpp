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

} // namespace

namespace kodb {

struct EntityLinks
{
    bool active = false;
    std::unordered_map<const KoDbStub*, Links> links;
    std::int32_t failures = 0;
};

void EntityLinksDeleter::operator()(EntityLinks* links) const
{
    delete links;
}

} // namespace kodb

namespace {

// A database that reads such a drawing holds its links from the start of the read until it dies, so that a
// database made later in its place starts without them.
kodb::EntityLinks* linksOf(const KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return imp ? imp->entityLinksSlot().get() : nullptr;
}

kodb::EntityLinks& linksMadeFor(const KoDbDatabase& database)
{
    auto& slot = KoDbImpDatabase::of(&database)->entityLinksSlot();
    if (!slot)
        slot.reset(new kodb::EntityLinks);
    return *slot;
}

kodb::EntityLinks* activeLinksOf(const KoDbDatabase* database)
{
    kodb::EntityLinks* links = linksOf(database);
    return links && links->active ? links : nullptr;
}

using ConversionFailedHook = bool (*)(KoDbDatabase* database, std::int32_t reserved);

} // namespace

namespace kodb::space {

void beginEntityLinks(const KoDbDatabase& database)
{
    kodb::EntityLinks& entry = linksMadeFor(database);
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
    if (kodb::EntityLinks* links = linksOf(&database)) {
        links->active = false;
        links->links.clear();
    }
}

bool entityLinksActive(const KoDbDatabase& database)
{
    return activeLinksOf(&database) != nullptr;
}

void noteEntityLinks(const KoDbStub* stub, KoDbObjectId previous, KoDbObjectId next)
{
    if (!stub)
        return;
    if (kodb::EntityLinks* links = activeLinksOf(stub->database()))
        links->links[stub] = Links{previous, next};
}

bool nextInOldChain(const KoDbDatabase& database, const KoDbStub* stub, KoDbObjectId& next)
{
    next.setNull();
    kodb::EntityLinks* links = activeLinksOf(&database);
    const auto link = links ? links->links.find(stub) : decltype(links->links)::iterator{};
    if (!links || link == links->links.end())
        return false;
    next = link->second.next;
    return true;
}

bool previousInOldChain(const KoDbDatabase& database, const KoDbStub* stub, KoDbObjectId& previous)
{
    previous.setNull();
    kodb::EntityLinks* links = activeLinksOf(&database);
    const auto link = links ? links->links.find(stub) : decltype(links->links)::iterator{};
    if (!links || link == links->links.end())
        return false;
    previous = link->second.previous;
    return true;
}

bool entityAfterLost(const KoDbDatabase& database, const KoDbStub* lost, KoDbObjectId& next)
{
    next.setNull();
    kodb::EntityLinks* links = activeLinksOf(&database);
    if (!links || !lost)
        return false;
    for (const auto& [stub, link] : links->links)
        if (link.previous == KoDbObjectId(const_cast<KoDbStub*>(lost))) {
            next = KoDbObjectId(const_cast<KoDbStub*>(stub));
            return true;
        }
    return false;
}

std::int32_t conversionFailures(const KoDbDatabase& database)
{
    const kodb::EntityLinks* links = linksOf(&database);
    return links ? links->failures : 0;
}

void reportConversionFailure(KoDbDatabase* database)
{
    if (!database)
        return;
    ++linksMadeFor(*database).failures;
    // The host hears of the loss when it asks to; without a hook, or when it declines, the list keeps what was
    // converted and the drawing goes on: a damaged file never ends the process.
    if (TarnHostFunction hook = kodbHostCallback(KoDbHostCallback::kConversionFailed))
        (void)reinterpret_cast<ConversionFailedHook>(hook)(database, 0);
}

} // namespace kodb::space
