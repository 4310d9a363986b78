#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KoDbDatabase;
struct flagmat;

namespace kodb {

/// The passwords that opened protected drawings in this process, newest first. They live in memory only.
struct PasswordCache
{
    std::int32_t cursor = -1;
    bool flag = false;
    std::vector<std::u16string> passwords;

    /// Enters a password at the front unless it is there already.
    void remember(std::u16string_view password);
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
    /// Enters the variables that the library reads, each pointing at its library-wide default.
    void seed();
    void* get(std::u16string_view name);
    void set(std::u16string_view name, void* value);
    bool empty() const { return mValues.empty(); }

private:
    std::map<std::u16string, void*, std::less<>> mValues;
};

} // namespace kodb
