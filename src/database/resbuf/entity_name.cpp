/*
 * Turns object ids into the two-number names of the procedural interface and back, and into 32-bit
 * numbers and back. A name carries the stub's address in its first number and, in the second, that
 * address combined with a key of this process, which is checked before the name becomes an id
 * again. The 32-bit numbers come from one shared table that watches its databases and drops their
 * entries when they go. Handles are resolved in the host's working database.
 */
#include <kodb/database/resbuf/entity_name.h>

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace {

/// The two values of this process that seal entity names, taken once from the clock.
struct ProcessKey
{
    std::uint64_t key;
    ProcessKey()
    {
        const std::uint64_t now = kodb::platform::universalNow().ticks;
        const std::uint64_t low = now & 0xFFFFFFFF;
        const std::uint64_t high = now >> 32;
        // This puts now together again, and the next step mixes in its halves swapped:
        // 0x0000000100000002 gives 0x0000000300000003.
        key = (high << 32) | low;
        key ^= (low << 32) | high;
    }
};

std::uint64_t processKey()
{
    // Built on the first call and constant from then on, so a name sealed earlier still checks
    // later in the same process.
    static const ProcessKey instance;
    return instance.key;
}

/// Hands out 32-bit numbers for ids and forgets those of a database that goes away. One per process.
// Thread rule: every number is handed out, looked up and forgotten under the manager's lock, since two threads at
// work on two databases may each ask.
class KoProxyIdManager : public KoDbDatabaseReactor
{
public:
    KoProxyIdManager()
    {
        std::random_device random;
        mBase = static_cast<std::int32_t>(random() % 1235u);
    }

    std::int32_t numberOf(KoDbObjectId id)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        KoDbDatabase* database = id.database();
        // An id without a database gets 0, the number that idOf turns back into the null id.
        if (!database)
            return 0;
        // With the first id of a database the manager signs up as its reactor, which is how
        // goodbye learns that its slots can go.
        auto found = mSlotsOf.find(database);
        if (found == mSlotsOf.end()) {
            found = mSlotsOf.emplace(database, std::vector<std::int32_t>{}).first;
            database->addReactor(this);
        }
        // An id asked for again gets its earlier number. With a base of 100, slot 0 gives 101, and
        // idOf takes 101 - 100 - 1 back to slot 0.
        for (std::int32_t slot : found->second)
            if (mIds[static_cast<std::size_t>(slot)] == id)
                return slot + 1 + mBase;
        std::int32_t slot;
        if (!mFree.empty()) {
            // The slot freed last is taken first.
            slot = mFree.back();
            mFree.pop_back();
            mIds[static_cast<std::size_t>(slot)] = id;
        } else {
            slot = static_cast<std::int32_t>(mIds.size());
            mIds.push_back(id);
        }
        found->second.push_back(slot);
        return slot + 1 + mBase;
    }

    KoDbObjectId idOf(std::int32_t number) const
    {
        if (number == 0)
            return KoDbObjectId::kNull;
        const std::lock_guard<std::mutex> hold(mLock);
        // Widened to 64 bits, as a very low number less the base would overflow 32. A number
        // outside the table gives the unknown marker.
        const std::int64_t slot = static_cast<std::int64_t>(number) - mBase - 1;
        if (slot < 0 || slot >= static_cast<std::int64_t>(mIds.size()))
            return KoDbObjectId(KoDbObjectId::Marker::kUnknown);
        return mIds[static_cast<std::size_t>(slot)];
    }

    void goodbye(const KoDbDatabase* database) override
    {
        const std::lock_guard<std::mutex> hold(mLock);
        auto found = mSlotsOf.find(database);
        if (found == mSlotsOf.end())
            return;
        for (std::int32_t slot : found->second) {
            // Nulled so that an old number does not lead to a stub of the departed database while
            // the slot waits for reuse.
            mIds[static_cast<std::size_t>(slot)].setNull();
            mFree.push_back(slot);
        }
        mSlotsOf.erase(found);
        database->removeReactor(this);
    }

private:
    mutable std::mutex mLock;
    std::int32_t mBase;
    /// The slots of each database, in the order they were handed out.
    std::map<const KoDbDatabase*, std::vector<std::int32_t>> mSlotsOf;
    std::vector<KoDbObjectId> mIds;
    std::vector<std::int32_t> mFree;
};

KoProxyIdManager& proxyIds()
{
    static KoProxyIdManager* instance = new KoProxyIdManager; // lives until the process ends
    return *instance;
}

} // namespace

Tarn::ErrorStatus kodbGetKdsName(std::int64_t name[2], KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    name[0] = static_cast<std::int64_t>(id.asValue());
    // The first number must be in place by now, because the second is derived from it.
    kodbSetKey(name);
    return Tarn::eOk;
}

void kodbSetKey(std::int64_t name[2])
{
    name[1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(name[0]) ^ processKey());
}

bool kodbValKey(const std::int64_t name[2])
{
    return static_cast<std::uint64_t>(name[1]) == (static_cast<std::uint64_t>(name[0]) ^ processKey());
}

Tarn::ErrorStatus kodbGetObjectId(KoDbObjectId& id, const std::int64_t name[2])
{
    if (!kodbValKey(name))
        return Tarn::eInvalidKdsName;
    id = KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(name[0])));
    return Tarn::eOk;
}

std::int32_t koutGetObjectId32(KoDbObjectId id)
{
    return proxyIds().numberOf(id);
}

KoDbObjectId koutGetObjectId64(std::int32_t number)
{
    return proxyIds().idOf(number);
}

bool hxfind(const std::uint8_t* bytes8, std::int64_t name[2])
{
    // Zeroed first, so a failure leaves no stale name. Success fills only the first number; the
    // caller must seal it, as kodbHandEnt does.
    name[0] = 0;
    name[1] = 0;
    KoDbHandle handle;
    handle.copyFromOldType(bytes8);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return false;
    KoDbObjectId id;
    if (database->getKoDbObjectId(id, false, handle) != Tarn::eOk || id.stub()->hasFlag(KoDbStub::kUnappended))
        return false;
    KoDbObject* object = nullptr;
    // The open only tests that the object can be reached. One already open for write or notify
    // counts as found too, but only an open made here is closed.
    const Tarn::ErrorStatus opened = id.stub()->openKoDbObject(object, KoDb::kForRead, true, true);
    if (opened == Tarn::eOk)
        (void)object->close();
    else if (opened != Tarn::eWasOpenForWrite && opened != Tarn::eWasOpenForNotify)
        return false;
    name[0] = static_cast<std::int64_t>(id.asValue());
    return name[0] != 0;
}

std::int32_t kodbHandEnt(const char16_t* text, std::int64_t name[2])
{
    const KoDbHandle handle(text);
    std::uint8_t bytes[8];
    handle.copyToOldType(bytes);
    // A null handle is turned away before hxfind, so name then stays as the caller passed it.
    if (!handle.isNull() && hxfind(bytes, name)) {
        kodbSetKey(name);
        return RTNORM;
    }
    // The error number that the procedural interface reports for a handle that names no object.
    constexpr std::int32_t kNoObjectForHandle = 13;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr)
        internal->setErrorNumber(kNoObjectForHandle);
    return RTERROR;
}
