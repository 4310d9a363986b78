#pragma once

#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include <cstdint>

namespace kodb {

/// A stub lies in a page of its handle table, 2048 bytes aligned on 2048, whose header holds the table at this
/// offset (checked against the page's layout where the table is built).
inline constexpr std::uintptr_t kStubPageSize = 2048;
inline constexpr std::uintptr_t kStubPageTableOffset = 1952;

/// The handle table of a stub, in line: every open and close of an object asks for its database several times.
inline KoDbHandleTable* tableOfStub(const KoDbStub* stub) noexcept
{
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(stub) & ~(kStubPageSize - 1);
    return *reinterpret_cast<KoDbHandleTable* const*>(page + kStubPageTableOffset);
}

/// The database of a stub through the whole forwarding chain, as KoDbStub::database answers it; a stub that does
/// not forward, as nearly every one, answers from its own page.
inline KoDbDatabase* databaseOfStub(const KoDbStub* stub) noexcept
{
    return stub->isForwarding() ? stub->database() : tableOfStub(stub)->database();
}

} // namespace kodb
