#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KoDbDatabase;
struct flagmat;

namespace kodb {

/// The passwords that opened protected drawings in this process, newest first. They live in memory only, each in
/// a block of its own that never moves as others join, and each is wiped before its block is freed: when it
/// leaves, when the cache is emptied and when the cache ends with its host.
class PasswordCache
{
public:
    PasswordCache() = default;
    ~PasswordCache();
    PasswordCache(const PasswordCache&) = delete;
    PasswordCache& operator=(const PasswordCache&) = delete;

    /// Enters a password at the front unless it is there already.
    void remember(std::u16string_view password);
    /// Wipes and forgets every password.
    void clear();
    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    /// The password at a place, 0 the newest; valid until it leaves the cache.
    std::u16string_view at(std::size_t index) const;

    std::int32_t cursor = -1;
    bool flag = false;

private:
    struct Entry;
    struct EntryWiper
    {
        void operator()(Entry* entry) const;
    };
    std::vector<std::unique_ptr<Entry, EntryWiper>> mEntries;
};

/// Keeps the space blocks of a new working database in its globals. Defined with the database's tables.
void rememberWorkingSpaces(KoDbDatabase* database);

/// Takes a database that ends out of the working databases of every thread and host, wherever it ends.
void forgetWorkingDatabase(KoDbDatabase* database);

/// The transform that the working globals keep for what is being drawn (their third matrix-stack record), by
/// which entity coordinates reach the world. Defined with the globals.
const flagmat& workingGlobalsTransform();

/// The library's own maker of selection sets, as the internal variable "newKoDbImpSSet" holds it. Defined with the
/// selection sets.
void* librarySelectionSetFactory();

/// The named pointers through which the library and the host share process-wide variables.
class InternalVariables
{
public:
    InternalVariables() = default;
    // The preferences' place lies in this map, which a copy would not share.
    InternalVariables(const InternalVariables&) = delete;
    InternalVariables& operator=(const InternalVariables&) = delete;

    /// Enters the variables that the library reads, each pointing at its library-wide default.
    void seed();
    void* get(std::u16string_view name);
    void set(std::u16string_view name, void* value);
    bool empty() const { return mValues.empty(); }

private:
    // Read once an object is read or written: hashed, and found by a view of the name with no key made for it.
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>{}(name); }
    };
    std::unordered_map<std::u16string, void*, NameHash, std::equal_to<>> mValues;
    // The preferences are asked for once every object is read: their entry is found without hashing the name.
    static constexpr std::u16string_view kPreferencesName = u"prefs";
    void** mPreferences = nullptr;
};

} // namespace kodb
