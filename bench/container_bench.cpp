/*
 * Times writing and reading 64 MiB of generated records through two paged container layouts, with
 * plain zlib on the same bytes as the yardstick. The data is made once, deflated and inflated in
 * memory, then sent through a temporary file by each layout in turn. Every timed run opens a
 * container of its own through openOn, so opening and releasing it count towards the figure. A
 * failed container call or a mismatch in the bytes read back ends the process.
 */
#include "harness.h"

#include <kodb/storage/container/paged_container.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace {

using namespace kodbbench;

constexpr std::size_t kBytes = 64u << 20;
// Must divide kBytes evenly, as the copy loops always pass a full chunk: 64 MiB gives 1024 of
// them.
constexpr std::uint32_t kChunk = 1u << 16;

// Records of drawing objects: class names, handles, flags and coordinates that repeat with variations.
std::vector<std::uint8_t> drawingBytes()
{
    // The fixed seed gives the same bytes on each run, so that figures can be compared.
    std::mt19937 random(2026);
    std::vector<std::uint8_t> out;
    // The last record may pass kBytes before the cut below. The longest is 49 bytes (a 12 letter
    // name, 4 of handle, 1 of flags, 32 of coordinates), so the extra room avoids a reallocation.
    out.reserve(kBytes + 256);
    const char* names[] = {"KoDbLine", "KoDbCircle", "KoDbArc", "KoDbText", "KoDbPolyline", "LAYER0", "Standard"};
    std::uint32_t handle = 0x100;
    while (out.size() < kBytes) {
        const char* name = names[random() % 7];
        out.insert(out.end(), name, name + std::strlen(name));
        handle += 1 + random() % 3;
        out.insert(out.end(), reinterpret_cast<std::uint8_t*>(&handle), reinterpret_cast<std::uint8_t*>(&handle) + 4);
        out.push_back(std::uint8_t(random() % 8));
        for (int i = 0; i < 4; ++i) {
            // Sixteenths from 0 to 6249.9375 are exact in a double and leave the low mantissa
            // bytes zero, which gives the compressor something to find.
            const double value = double(random() % 100000) / 16.0;
            out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&value),
                       reinterpret_cast<const std::uint8_t*>(&value) + 8);
        }
    }
    out.resize(kBytes);
    return out;
}

// Counts in units of 2^20 bytes: half a second for the 64 MiB gives 128.
double megabytesPerSecond(double seconds)
{
    return double(kBytes) / (1u << 20) / seconds;
}

struct Released
{
    void operator()(ZsfPagedContainer* c) const { releaseContainer(c); }
};

std::unique_ptr<ZsfPagedContainer, Released> openOn(ZsfPagedContainer* made, const std::filesystem::path& path,
                                                    bool write, std::uint32_t pageSize)
{
    // Takes ownership before anything else, so the container is handed to releaseContainer on
    // every normal way out.
    std::unique_ptr<ZsfPagedContainer, Released> c(made);
    c->setHeaderOffset(128);
    c->setCompression(2);
    c->setLevel(1);
    c->setPageSize(pageSize);
    c->setAlignment(32);
    c->setCacheLimit(0x400000);
    const std::string text = path.string();
    const std::u16string wide(text.begin(), text.end());
    if (!kodb::platform::succeeded(c->open(wide.c_str(), write ? kZsfRead | kZsfWrite : kZsfRead, 0, write ? 2 : 3, 0)))
        std::abort();
    return c;
}

std::vector<Row> measureContainers()
{
    const std::vector<std::uint8_t> data = drawingBytes();
    std::vector<std::uint8_t> packed(compressBound(uLong(data.size())));
    uLongf packedSize = 0;
    const double deflate = bestSeconds([&] {
        // compress2 reads this as the room available and overwrites it with the packed size, so it
        // is set again for every run. The last value is what the inflate below reads.
        packedSize = uLongf(packed.size());
        compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), 1);
    });
    std::vector<std::uint8_t> back(data.size());
    const double inflate = bestSeconds([&] {
        uLongf size = uLongf(back.size());
        uncompress(back.data(), &size, packed.data(), packedSize);
    });
    // The process id keeps benchmarks running at the same time off each other's file.
    const auto path =
        std::filesystem::temp_directory_path() / ("kodb-bench-container-" + std::to_string(getpid()) + ".zsf");
    std::vector<Row> rows;
    struct Layout
    {
        const char* name;
        ZsfPagedContainer* (*make)();
        std::uint32_t pageSize;
    };
    // Both layouts use the same path, so each one's read has to follow its own write before the
    // loop moves on.
    for (const Layout layout :
         {Layout{"container2004", createContainer2004, 29696}, Layout{"container2007", createContainer2007, 63488}}) {
        const double write = bestSeconds([&] {
            auto c = openOn(layout.make(), path, true, layout.pageSize);
            for (std::size_t at = 0; at < data.size(); at += kChunk)
                if (!kodb::platform::succeeded(c->write(data.data() + at, kChunk)))
                    std::abort();
            // Closing is part of the timed write, and its result is checked like that of the
            // writes.
            if (!kodb::platform::succeeded(c->close()))
                std::abort();
        });
        const double read = bestSeconds([&] {
            auto c = openOn(layout.make(), path, false, layout.pageSize);
            for (std::size_t at = 0; at < back.size(); at += kChunk) {
                std::uint32_t length = kChunk;
                if (!kodb::platform::succeeded(c->read(back.data() + at, length)))
                    std::abort();
            }
        });
        if (back != data)
            std::abort();
        // Writing is held against deflate and reading against inflate, as rates, where more is
        // better.
        rows.push_back({std::string(layout.name) + ".write", megabytesPerSecond(write), "MB/s",
                        megabytesPerSecond(deflate), true});
        rows.push_back(
            {std::string(layout.name) + ".read", megabytesPerSecond(read), "MB/s", megabytesPerSecond(inflate), true});
    }
    std::filesystem::remove(path);
    return rows;
}

const bool registered = addMeasurement("container", measureContainers);

} // namespace
