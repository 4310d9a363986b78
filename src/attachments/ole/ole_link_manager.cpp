/*
 * Stores automation pointers as transient reactors attached to the database or object itself, so
 * the manager keeps no table of its own. The getters search the attached reactors for one of the
 * matching class and read the pointer from it. The setters update that reactor, or attach a new
 * one when there is none and the pointer is not null. A null pointer removes the link of an object
 * or subentity, while a database's link stays attached, because it also carries the document's
 * dispatch pointer.
 */
#include <kodb/attachments/ole/ole_link_manager.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/automation_reactors.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"

#include <new>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbOleClienItemReactor, KoDbObjectReactor)

// Thread rule: used on the host's thread only; the instance has no fields.
CKoAxOleLinkManager gOleLinkManager;

namespace {

// Searches in order and stops at the first reactor that casts to the automation class. A null
// result covers both a missing implementation and a database without a link, so the getters answer
// null for either.
KoDbAutomationDatabaseReactor* databaseLink(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return nullptr;
    const KoArray<KoDbDatabaseReactor*>& reactors = imp->reactors();
    for (int i = 0; i < reactors.length(); ++i)
        if (auto* link = KoDbAutomationDatabaseReactor::cast(reactors[i]))
            return link;
    return nullptr;
}

/// The first transient reactor of the object that is of the class and passes the test.
template <typename Reactor, typename Test>
Reactor* objectLink(const KoDbObject* object, Test test)
{
    const KoArray<void*>* entries = object ? object->reactors() : nullptr;
    if (!entries)
        return nullptr;
    for (int i = 0; i < entries->length(); ++i) {
        void* entry = (*entries)[i];
        // Persistent entries share this untyped list but are not reactor pointers, so they must be
        // skipped before the static cast below.
        if (!entry || kodbIsPersistentReactor(entry))
            continue;
        if (auto* link = Reactor::cast(static_cast<KoDbObjectReactor*>(entry)); link && test(*link))
            return link;
    }
    return nullptr;
}

KoDbAutomationReactor* objectLink(const KoDbObject* object)
{
    return objectLink<KoDbAutomationReactor>(object, [](const KoDbAutomationReactor&) { return true; });
}

KoDbAutomationSubEntReactor* subentLink(const KoDbObject* object, const KoDbSubentId& subentId)
{
    // Compares the whole subentity id, so one object can carry several links of this class, one
    // for each subentity.
    return objectLink<KoDbAutomationSubEntReactor>(object, [&](const KoDbAutomationSubEntReactor& link) {
        KoDbSubentId linked;
        link.subentId(linked);
        return linked == subentId;
    });
}

/// Links one of the database's two pointers, making the database's link when it has none.
template <typename Pointer>
int setDatabaseLink(KoDbDatabase* database, Pointer* pointer, void (KoDbAutomationDatabaseReactor::*set)(Pointer*))
{
    if (!database)
        return 0;
    // Both pointers share one link: after SetIUnknown has made it, SetDocIDispatch finds the same
    // link and fills in the other pointer.
    if (KoDbAutomationDatabaseReactor* link = databaseLink(database)) {
        (link->*set)(pointer);
        return 1;
    }
    // Clearing a pointer on a database without a link is already done, so it counts as success and
    // no empty link is made.
    if (!pointer)
        return 1;
    auto* link = new (std::nothrow) KoDbAutomationDatabaseReactor();
    if (!link)
        return 0;
    (link->*set)(pointer);
    database->addReactor(link);
    return 1;
}

/// Replaces, makes or (for a null pointer) removes an object's link.
template <typename Reactor, typename Make>
int setObjectLink(KoDbObject* object, Reactor* found, IUnknown* unknown, Make make)
{
    if (!object)
        return 0;
    // The link leaves the object's list before it is deleted, so the list never holds a freed
    // pointer. Removing a link that does not exist also returns 1.
    if (!unknown) {
        if (found) {
            object->removeReactor(found);
            delete found;
        }
        return 1;
    }
    // Reusing the link keeps a second one from being added, which the lookups would never reach
    // because they stop at the first match.
    if (found) {
        found->setIUnknown(unknown);
        return 1;
    }
    Reactor* link = make();
    if (!link)
        return 0;
    // A link the object has no room for is refused as one that cannot be made.
    try {
        object->addReactor(link);
    } catch (const std::bad_alloc&) {
        delete link;
        return 0;
    }
    return 1;
}

} // namespace

KoAxOleLinkManager::~KoAxOleLinkManager() = default;

IUnknown* CKoAxOleLinkManager::GetIUnknown(KoDbObject* object, const KoDbSubentId& subentId)
{
    const KoDbAutomationSubEntReactor* link = subentLink(object, subentId);
    return link ? link->getIUnknown() : nullptr;
}

IUnknown* CKoAxOleLinkManager::GetIUnknown(KoDbDatabase* database)
{
    const KoDbAutomationDatabaseReactor* link = databaseLink(database);
    return link ? link->getIUnknown() : nullptr;
}

IUnknown* CKoAxOleLinkManager::GetIUnknown(KoDbObject* object)
{
    const KoDbAutomationReactor* link = objectLink(object);
    return link ? link->getIUnknown() : nullptr;
}

int CKoAxOleLinkManager::SetIUnknown(KoDbObject* object, const KoDbSubentId& subentId, IUnknown* unknown)
{
    KoDbAutomationSubEntReactor* found = subentLink(object, subentId);
    if (found && unknown)
        found->setSubentId(subentId);
    // The new link gets its pointer and subentity id through its constructor, since setObjectLink
    // calls setIUnknown only on a link that already exists.
    return setObjectLink(object, found, unknown,
                         [&] { return new (std::nothrow) KoDbAutomationSubEntReactor(unknown, subentId); });
}

int CKoAxOleLinkManager::SetIUnknown(KoDbDatabase* database, IUnknown* unknown)
{
    return setDatabaseLink(database, unknown, &KoDbAutomationDatabaseReactor::setIUnknown);
}

int CKoAxOleLinkManager::SetIUnknown(KoDbObject* object, IUnknown* unknown)
{
    return setObjectLink(object, objectLink(object), unknown,
                         [&] { return new (std::nothrow) KoDbAutomationReactor(unknown); });
}

IDispatch* CKoAxOleLinkManager::GetDocIDispatch(KoDbDatabase* database)
{
    const KoDbAutomationDatabaseReactor* link = databaseLink(database);
    return link ? link->getDocIDispatch() : nullptr;
}

int CKoAxOleLinkManager::SetDocIDispatch(KoDbDatabase* database, IDispatch* dispatch)
{
    return setDatabaseLink(database, dispatch, &KoDbAutomationDatabaseReactor::setDocIDispatch);
}

KoAxOleLinkManager* KoAxGetOleLinkManager()
{
    // The manager has static storage, so the result is never null and callers must not delete it.
    return &gOleLinkManager;
}

void KoDbOleClienItemReactor::OnActivate(const KoDbObjectId&) {}
void KoDbOleClienItemReactor::OnChange(const KoDbObjectId&, int, std::uint32_t) {}
void KoDbOleClienItemReactor::OnDeactivate(const KoDbObjectId&) {}
