#pragma once

#include <cstdint>

class KoDbDatabase;
class KoDbGlobals;

namespace kodb {

/// The changes that the calling thread makes to a drawing's modification flags (DBMOD) while it lives, through
/// kodbSetDbmod. The flags live in the document's globals, which every database of the document shares (and every
/// database without a document), so another thread may change them meanwhile: takeBack() undoes this thread's
/// changes and keeps the others. Made and ended on one thread, innermost first.
class DbmodChanges
{
public:
    explicit DbmodChanges(const KoDbDatabase* database);
    ~DbmodChanges();
    DbmodChanges(const DbmodChanges&) = delete;
    DbmodChanges& operator=(const DbmodChanges&) = delete;

    /// Ends the watch and sets back every flag this thread changed since it began; an enclosing watch sees that as
    /// a change of its own.
    void takeBack();

    /// Tells the thread's watches of the same flags that they went from one value to another.
    static void noted(const KoDbGlobals* globals, std::int32_t before, std::int32_t after);

private:
    void stop();

    KoDbDatabase* mDatabase;
    const KoDbGlobals* mGlobals;
    std::int32_t mTurnedOn = 0;
    std::int32_t mTurnedOff = 0;
    DbmodChanges* mOuter = nullptr;
    bool mWatching = true;
};

/// Turns the modification flags on and off in one step, so that what another thread changes meanwhile stays, and
/// tells the thread's watches; answers the flags before, 0 when the database has no globals.
std::int32_t changeDbmod(KoDbDatabase* database, std::int32_t turnOn, std::int32_t turnOff = 0);

} // namespace kodb
