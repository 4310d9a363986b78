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

ZsfStatus ZsfNarrowEntries::openA(const char* path, std::uint32_t access, std::uint32_t share,
                                  std::uint32_t disposition, std::uint32_t flags)
{
    if (!path)
        return kodb::platform::SystemError::invalidParameter;
    return open(widenName(path).c_str(), access, share, disposition, flags);
}

ZsfStatus ZsfNarrowEntries::findStreamA(const char* name, std::uint32_t id, ZsfContainerStream** stream)
{
    return name ? findStream(widenName(name).c_str(), id, stream) : findStream(nullptr, id, stream);
}

ZsfStatus ZsfNarrowEntries::openStreamA(const char* name, std::uint32_t* id, std::uint32_t access,
                                        ZsfDisposition disposition, ZsfContainerStream** stream, std::uint32_t method,
                                        std::uint32_t pageSize, std::uint32_t flags)
{
    if (!name)
        return openStream(nullptr, id, access, disposition, stream, method, pageSize, flags);
    return openStream(widenName(name).c_str(), id, access, disposition, stream, method, pageSize, flags);
}

ZsfStatus ZsfNarrowEntries::deleteStreamA(const char* name, std::uint32_t id)
{
    return name ? deleteStream(widenName(name).c_str(), id) : deleteStream(nullptr, id);
}

} // namespace kodb::container
