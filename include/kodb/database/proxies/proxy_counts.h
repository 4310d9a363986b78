#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;

/// How many proxies of one application's classes a document's drawings hold, by kind: 0 proxy objects, 1 proxy
/// entities without graphics, 2 those whose graphics are a bounding box, 3 those with full graphics. The entry
/// takes its names and flags from the drawing's record of the class that first counted in it.
struct KODB_API KoDbAppProxyInfo
{
    /// The entry's key: the same text as appName.
    const char16_t* name = nullptr;
    std::uint32_t counts[4] = {0, 0, 0, 0};
    std::uint32_t classNumber = 0;
    std::u16string ztxName;
    std::u16string className;
    std::u16string appName;
    std::uint32_t proxyFlags = 0;

    /// One more, or one less, of a kind 0 to 3; any other kind changes nothing.
    void raiseCount(std::int32_t kind);
    void lowerCount(std::int32_t kind);
    bool isEmpty() const;
};

/// The proxies of a document's drawings counted by application (see KoDbGlobals::GetZombieArrayPtr), so that a
/// host can tell the user whose data a drawing carries. At most one entry per application name (compared exactly,
/// case counting); an entry whose counts all return to 0 is removed. While suspended, nothing is counted.
class KODB_API KoDbZombieArray
{
public:
    KoDbZombieArray();
    ~KoDbZombieArray();
    KoDbZombieArray(const KoDbZombieArray&) = delete;
    KoDbZombieArray& operator=(const KoDbZombieArray&) = delete;

    std::int32_t length() const;
    /// The entry at an index; null outside the array. The entry stays the array's.
    KoDbAppProxyInfo* operator[](std::int32_t index) const;
    /// Takes out and deletes one entry; a negative or too large index does nothing.
    void remove(std::int32_t index);
    void removeAllEntries();

    bool isSuspended() const { return mSuspended; }
    void setSuspended(bool suspended) { mSuspended = suspended; }

    /// One proxy of a class number and kind came into, or went from, a database: counted under the application
    /// of the database's record of the class. Nothing happens while the array or the database suspends counting,
    /// or when the database has no record of the number.
    void addProxyObject(std::uint32_t classNumber, KoDbDatabase* database, std::int32_t kind);
    void removeProxyObject(std::uint32_t classNumber, KoDbDatabase* database, std::int32_t kind);

private:
    std::vector<std::unique_ptr<KoDbAppProxyInfo>> mEntries;
    bool mSuspended = false;
};
