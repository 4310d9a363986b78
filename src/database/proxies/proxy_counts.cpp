/*
 * Keeps a tally of a database's proxies for each application name, in four counters: 0 for proxy
 * objects and 1 to 3 for proxy entities by the graphics they have. countProxy is the way in: it
 * takes the real class number from the proxy's guts and the array from the database's globals,
 * then adds or removes one. An entry appears with the first proxy of an application and goes when
 * its four counters are back at zero. Arrival and departure must see the same class and kind, or
 * the tally drifts.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/proxies/proxy_counts.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zombie_guts.h>

#include "database/core/database_imp.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_records.h"

void KoDbAppProxyInfo::raiseCount(std::int32_t kind)
{
    // The kind is used directly as an index into the four counters, so a value outside 0 to 3 is
    // ignored.
    if (kind >= 0 && kind < 4)
        ++counts[kind];
}

void KoDbAppProxyInfo::lowerCount(std::int32_t kind)
{
    // A departure without a matching arrival leaves the counter at zero and does not drive it
    // negative.
    if (kind >= 0 && kind < 4 && counts[kind] > 0)
        --counts[kind];
}

bool KoDbAppProxyInfo::isEmpty() const
{
    return counts[0] == 0 && counts[1] == 0 && counts[2] == 0 && counts[3] == 0;
}

KoDbZombieArray::KoDbZombieArray() = default;
KoDbZombieArray::~KoDbZombieArray() = default;

std::int32_t KoDbZombieArray::length() const
{
    return static_cast<std::int32_t>(mEntries.size());
}

KoDbAppProxyInfo* KoDbZombieArray::operator[](std::int32_t index) const
{
    // The array keeps ownership of the entry; the pointer dies when that entry is removed.
    return index >= 0 && index < length() ? mEntries[static_cast<std::size_t>(index)].get() : nullptr;
}

void KoDbZombieArray::remove(std::int32_t index)
{
    // Later entries move down by one, so a caller that removes while walking upwards has to stay
    // at the same index.
    if (index >= 0 && index < length())
        mEntries.erase(mEntries.begin() + index);
}

void KoDbZombieArray::removeAllEntries()
{
    mEntries.clear();
}

namespace {

const KoDbClassInfo* recordOf(std::uint32_t classNumber, KoDbDatabase* database)
{
    if (!database)
        return nullptr;
    return kodb::classMapOf(*database).classInfo(static_cast<std::int32_t>(classNumber));
}

bool countsSuspended(const KoDbZombieArray& array, KoDbDatabase* database)
{
    return array.isSuspended() || !database || KoDbImpDatabase::of(database)->suspendsProxyCounts();
}

} // namespace

void KoDbZombieArray::addProxyObject(std::uint32_t classNumber, KoDbDatabase* database, std::int32_t kind)
{
    if (countsSuspended(*this, database) || kind < 0 || kind > 3)
        return;
    const KoDbClassInfo* info = recordOf(classNumber, database);
    if (!info)
        return;
    // Entries are matched by application, not by class: two classes of one application share the
    // entry, which keeps the class number and names of whichever came first.
    for (const auto& entry : mEntries)
        if (entry->appName == info->appName) {
            entry->raiseCount(kind);
            return;
        }
    auto entry = std::make_unique<KoDbAppProxyInfo>();
    entry->classNumber = classNumber;
    entry->ztxName = info->ztxName;
    entry->className = info->className;
    entry->appName = info->appName;
    // This points into the entry's own string, so it has to be set after appName, and appName must
    // not change afterwards.
    entry->name = entry->appName.c_str();
    entry->proxyFlags = info->proxyFlags;
    entry->raiseCount(kind);
    mEntries.push_back(std::move(entry));
}

void KoDbZombieArray::removeProxyObject(std::uint32_t classNumber, KoDbDatabase* database, std::int32_t kind)
{
    if (mEntries.empty() || countsSuspended(*this, database))
        return;
    const KoDbClassInfo* info = recordOf(classNumber, database);
    if (!info)
        return;
    for (auto entry = mEntries.begin(); entry != mEntries.end(); ++entry) {
        if ((*entry)->appName != info->appName)
            continue;
        (*entry)->lowerCount(kind);
        if ((*entry)->isEmpty())
            mEntries.erase(entry);
        // Erasing invalidates the iterator, so the loop must end here.
        return;
    }
}

namespace kodb {

void deleteZombieArray(KoDbZombieArray* counts)
{
    delete counts;
}

KoDbZombieArray* newZombieArray()
{
    return new KoDbZombieArray;
}

std::int32_t proxyCountKind(const KoDbObject& proxy)
{
    const auto* entity = KoDbZombieEntity::cast(&proxy);
    if (!entity)
        return 0;
    switch (entity->graphicsKind()) {
    case KoDbProxyEntity::kNoGraphics: return 1;
    case KoDbProxyEntity::kBoundingBox: return 2;
    default: return 3;
    }
}

void countProxy(const KoDbObject& proxy, bool arriving, KoDbDatabase* database)
{
    if (!database)
        database = proxy.database();
    const KoDbZombieGuts* guts = gutsOf(proxy);
    // An erased proxy is not counted either way, so its departure has to be reported before it is
    // marked as erased.
    if (!database || !guts || proxy.isErased())
        return;
    KoDbGlobals* globals = getGlobalsOf(database);
    KoDbZombieArray* array = globals ? globals->GetZombieArrayPtr() : nullptr;
    if (!array)
        return;
    if (arriving)
        array->addProxyObject(guts->realClassNumber(), database, proxyCountKind(proxy));
    else
        array->removeProxyObject(guts->realClassNumber(), database, proxyCountKind(proxy));
}

} // namespace kodb
