#pragma once

#include <kodb/platform/files/file.h>
#include <kodb/storage/container/paged_container.h>

#include <string>

// What both layouts do alike.

namespace kodb::container {

/// The short statistics record from the long one.
ZsfStatistics narrowStatistics(const ZsfStatisticsLong& l);

/// The three times of an open file, each into its pointer when given.
kodb::platform::SystemError fileTimes(const kodb::platform::File& file, kodb::platform::FileTime* creation,
                                      kodb::platform::FileTime* access, kodb::platform::FileTime* write);

/// A narrow name read byte for byte (the system code page's ASCII range as it stands).
std::u16string widenName(const char* name);

/// The entries that take narrow names, for both layouts: each widens its name and calls the wide entry.
class ZsfNarrowEntries : public ZsfPagedContainer
{
public:
    ZsfStatus openA(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) final;
    ZsfStatus findStreamA(const char* name, std::uint32_t id, ZsfContainerStream** stream) final;
    ZsfStatus openStreamA(const char* name, std::uint32_t* id, std::uint32_t access, ZsfDisposition disposition,
                          ZsfContainerStream** stream, std::uint32_t method, std::uint32_t pageSize,
                          std::uint32_t flags) final;
    ZsfStatus deleteStreamA(const char* name, std::uint32_t id) final;
};

} // namespace kodb::container
