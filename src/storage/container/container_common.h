#pragma once

#include <kodb/platform/files/file.h>
#include <kodb/storage/container/paged_container.h>

#include <cstddef>
#include <string>
#include <string_view>

// What both layouts do alike.

namespace kodb::container {

/// The short statistics record from the long one.
ZsfStatistics narrowStatistics(const ZsfStatisticsLong& l);

/// The three times of an open file, each into its pointer when given.
kodb::platform::SystemError fileTimes(const kodb::platform::File& file, kodb::platform::FileTime* creation,
                                      kodb::platform::FileTime* access, kodb::platform::FileTime* write);

/// A narrow name read in the system code page; a byte that stands for no character refuses the name (1113).
kodb::platform::SystemError widenName(const char* name, std::u16string& wide);

/// A wide name in the system code page, zero-terminated in at most room bytes; a character the code page lacks
/// becomes a question mark.
void narrowName(std::u16string_view name, std::uint8_t* out, std::size_t room);

/// True when every character of the name has a code in the system code page and the name fits room bytes with
/// its zero, so that it reads back as it stands.
bool storableName(std::u16string_view name, std::size_t room);

/// A stored narrow name of at most room bytes, up to its zero; a byte that stands for no character reads as the
/// replacement character.
std::u16string widenStoredName(const std::uint8_t* stored, std::size_t room);

/// In a container derived from ZsfPagedContainer: the overrides of opening, closing and committing the file, its
/// times, and the default stream's operations.
#define ZSF_CONTAINER_FILE_OVERRIDES                                                                           \
    ZsfStatus open(const char16_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition, \
                   std::uint32_t flags) override;                                                              \
    ZsfStatus openOnStream(ZsfClientStream* stream, std::uint32_t access) override;                            \
    ZsfStatus openOnHandle(kodb::platform::File* file, std::uint32_t access) override;                         \
    ZsfStatus setFileTime(const kodb::platform::FileTime* creation, const kodb::platform::FileTime* access,    \
                          const kodb::platform::FileTime* write) override;                                     \
    ZsfStatus getFileTime(kodb::platform::FileTime* creation, kodb::platform::FileTime* access,                \
                          kodb::platform::FileTime* write) override;                                           \
    ZsfStatus getFileInformation(ZsfFileInformation* info) override;                                           \
    ZsfStatus close() override;                                                                                \
    ZsfStatus commit() override;                                                                               \
    ZsfStatus write(const void* buffer, std::uint32_t length) override;                                        \
    ZsfStatus read(void* buffer, std::uint32_t& length) override;                                              \
    ZsfStatus seek(std::int64_t offset, std::uint32_t origin) override;                                        \
    ZsfStatus truncate() override;                                                                             \
    ZsfStatus discardRange(std::uint64_t from, std::uint64_t to) override;                                     \
    ZsfStatus tell(std::uint64_t* position) override;                                                          \
    ZsfStatus getSize(std::uint64_t* size) override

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
