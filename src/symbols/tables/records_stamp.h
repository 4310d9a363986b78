#pragma once

#include <atomic>
#include <cstdint>

namespace kodb {

/// A count that moves on at each change, in any drawing of the process, that can make a symbol table's record
/// answer to another name, leave its table's list or change its erase mark: a record's name written, a table's list
/// or name index changed, a record erased or unerased, a layer's write or undo closed, the layer table opened for
/// write or notify (under which reading it fails), a record or a table deleted. Two equal readings mean that none of
/// these happened in between: what a caller kept of a table under the first still holds, but for an erase mark set
/// where no record was open (an audit's, a salvage's), which it tests itself.
/// Thread rule: any thread moves it as it makes such a change and reads it at any time; a drawing's changes are
/// made on one thread at a time, so what a thread kept of its own drawing holds while the count has not moved.
extern std::atomic<std::uint64_t> gSymbolRecordsStamp;

inline std::uint64_t symbolRecordsStamp()
{
    return gSymbolRecordsStamp.load(std::memory_order_relaxed);
}

inline void advanceSymbolRecordsStamp()
{
    gSymbolRecordsStamp.fetch_add(1, std::memory_order_relaxed);
}

} // namespace kodb
