#include "storage/container/container_common.h"

namespace kodb::container {

ZsfStatistics narrowStatistics(const ZsfStatisticsLong& l)
{
    return ZsfStatistics{l.fileEnd,
                         l.streamBytes,
                         l.pageBytes,
                         l.gapBytes,
                         std::uint32_t(l.pageCount),
                         std::uint32_t(l.gapCount),
                         std::uint32_t(l.alignment),
                         std::uint32_t(l.minGap),
                         std::uint32_t(l.streamCount),
                         l.flags};
}

kodb::platform::SystemError fileTimes(const kodb::platform::File& file, kodb::platform::FileTime* creation,
                                      kodb::platform::FileTime* access, kodb::platform::FileTime* write)
{
    kodb::platform::FileTimes times;
    if (auto error = file.times(times); !kodb::platform::succeeded(error))
        return error;
    if (creation)
        *creation = times.creation;
    if (access)
        *access = times.lastAccess;
    if (write)
        *write = times.lastWrite;
    return kodb::platform::SystemError::success;
}

std::u16string widenName(const char* name)
{
    std::u16string wide;
    for (const char* c = name; *c; ++c)
        wide.push_back(char16_t(static_cast<unsigned char>(*c)));
    return wide;
}

} // namespace kodb::container
