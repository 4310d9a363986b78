// Opens any bytes as a paged container of both layouts, the way a drawing file holds one behind its own header,
// lists every stream and reads each to its end; the older layout is also salvaged into a fresh file.

#include <kodb/platform/files/file.h>
#include <kodb/storage/container/paged_container.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using kodb::platform::File;
using kodb::platform::FileAccess;
using kodb::platform::FileDisposition;
using kodb::platform::FileShare;

// The bytes of a drawing file's own header, in front of its container.
constexpr std::int64_t kHeaderBytes = 128;

// Every stream that the container lists, found again by its name and by its id, read through to the end.
void readEveryStream(ZsfPagedContainer& container)
{
    ZsfStatistics statistics;
    (void)container.getStatistics(&statistics);
    std::vector<std::uint8_t> buffer(0x10000);
    for (std::int32_t index = 0;; ++index) {
        ZsfStreamInfo info;
        if (!kodb::platform::succeeded(container.getStreamInfo(index, &info)))
            break;
        ZsfContainerStream* stream = nullptr;
        if (!kodb::platform::succeeded(container.findStream(info.name, info.id, &stream)) || !stream)
            continue;
        ZsfContainerStream* byId = nullptr;
        (void)container.findStream(u"", info.id, &byId);
        std::uint64_t size = 0;
        (void)stream->getSize(&size);
        if (!kodb::platform::succeeded(stream->seek(0, 0)))
            continue;
        for (;;) {
            std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
            const ZsfStatus status = stream->read(buffer.data(), length);
            if (!kodb::platform::succeeded(status) || length == 0)
                break;
        }
        // The raw pages as a stream's transform would meet them; each call answers where the next one starts.
        const std::uint8_t* page = nullptr;
        std::uint32_t pageSize = 0;
        for (std::uint64_t offset = 0;;) {
            std::uint64_t next = offset;
            if (!kodb::platform::succeeded(stream->nextPage(&page, &pageSize, &next)) || !page || next <= offset)
                break;
            offset = next;
        }
    }
    std::uint8_t own[kHeaderBytes];
    (void)container.readRaw(own, static_cast<std::int32_t>(kHeaderBytes), 0);
}

void openAndRead(ZsfPagedContainer* container, const std::u16string& path)
{
    if (!container)
        std::abort();
    File file;
    if (kodb::platform::succeeded(file.open(path, FileAccess::read, FileShare::read, FileDisposition::openExisting))) {
        container->setHeaderOffset(kHeaderBytes);
        if (kodb::platform::succeeded(container->openOnHandle(&file, kZsfRead)))
            readEveryStream(*container);
        (void)container->close();
    }
    releaseContainer(container);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.container", data, size);
    openAndRead(createContainer2004(), input);
    openAndRead(createContainer2007(), input);

    File source;
    File output;
    if (kodb::platform::succeeded(
            source.open(input, FileAccess::read, FileShare::read, FileDisposition::openExisting)) &&
        kodb::platform::succeeded(output.open(kodbfuzz::outputPath("salvaged.container"), FileAccess::readWrite,
                                              FileShare::none, FileDisposition::createAlways))) {
        const std::int32_t salvaged = salvageContainer(&source, &output, kHeaderBytes, nullptr, nullptr);
        (void)output.close();
        if (salvaged == 0)
            openAndRead(createContainer2004(), kodbfuzz::outputPath("salvaged.container"));
    }
    return 0;
}
