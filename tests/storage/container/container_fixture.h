/*
 * Runs any ZsfPagedContainer built by a caller's factory through shared checks, judging it against
 * an in-memory map of byte vectors or against the bytes of another run's file. Content comes from
 * seeded generators, so a failing step can be replayed from its seed. The checks open containers
 * through one helper, write streams, close, then reopen and read back or compare files. Stream
 * pointers belong to one open container and are fetched again after a reopen. The write-failure
 * check relies on fault counters reached through free functions, so it clears them around every
 * round.
 */
#pragma once

#include <kodb/platform/clock/clock.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/storage/container/paged_container.h>

#include "support/busy_cores.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace containertest {

using kodb::platform::SystemError;
using Factory = std::function<ZsfPagedContainer*()>;

// Lets unique_ptr hand the container to releaseContainer instead of deleting it, which also covers
// the early returns that ASSERT macros make.
struct Released
{
    void operator()(ZsfPagedContainer* c) const { releaseContainer(c); }
};
using ContainerPtr = std::unique_ptr<ZsfPagedContainer, Released>;

inline bool ok(ZsfStatus s)
{
    return kodb::platform::succeeded(s);
}

inline std::string errorText(ZsfStatus s)
{
    return std::to_string(kodb::platform::errorNumber(s));
}

/// A folder of the test's own.
class TempFolder
{
public:
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    // The resulting name is unique, which keeps concurrent test runs apart.
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kodb-container-XXXXXX").string();
        mPath = mkdtemp(pattern.data());
    }
    // Locals are destroyed in reverse order, so a folder declared before a container is removed
    // only after that container is released.
    ~TempFolder() { std::filesystem::remove_all(mPath); }
    std::filesystem::path file(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

// Each byte becomes one UTF-16 unit with no decoding, which is exact for ASCII paths only.
inline std::u16string wide(const std::filesystem::path& p)
{
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

// A file that cannot be opened gives an empty vector, not an error, so callers that need content
// must check for emptiness.
inline std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeWholeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// Bytes that look like drawing records: names, small numbers and doubles.
inline std::vector<std::uint8_t> drawingBytes(std::size_t n, unsigned seed)
{
    // The standard fixes the sequence of mt19937, and plain remainders are used on it, so a seed
    // names the same numbers with any standard library.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    // The last record may run past n. A record is at most 10 + 4 + 24 = 38 bytes, so the spare 64
    // avoid a reallocation.
    out.reserve(n + 64);
    const char* names[] = {"LAYER0", "CONTINUOUS", "Standard", "ByLayer", "KoDbLine", "KoDbCircle"};
    while (out.size() < n) {
        const char* name = names[random() % 6];
        out.insert(out.end(), name, name + std::strlen(name));
        std::uint32_t handle = random() % 4096;
        out.insert(out.end(), reinterpret_cast<std::uint8_t*>(&handle), reinterpret_cast<std::uint8_t*>(&handle) + 4);
        for (int i = 0; i < 3; ++i) {
            // Values are quarters from 0 to 499.75, which doubles hold exactly and with many zero
            // bytes, so the data compresses well.
            double value = double(random() % 2000) / 4.0;
            auto* bytes = reinterpret_cast<std::uint8_t*>(&value);
            out.insert(out.end(), bytes, bytes + 8);
        }
    }
    // Cuts the last record wherever n falls; for n of zero the loop never ran and the result is
    // empty.
    out.resize(n);
    return out;
}

/// Opens a container of a layout on a path with the settings a drawing uses.
inline ContainerPtr openContainer(const Factory& make, const std::filesystem::path& path, bool write,
                                  std::uint32_t pageSize, ZsfStatus* status = nullptr)
{
    // The settings are all applied before open, and the same ones are used for writing and reading
    // back.
    ContainerPtr c(make());
    c->setHeaderOffset(128);
    c->setCompression(2);
    c->setLevel(1);
    c->setPageSize(pageSize);
    c->setAlignment(32);
    c->setCacheLimit(0x400000);
    const std::uint32_t access = write ? (kZsfRead | kZsfWrite) : kZsfRead;
    // The write form serves both a missing file and an existing one whose streams must survive, as
    // the reopen step of runModel needs.
    const ZsfStatus s = c->open(wide(path).c_str(), access, 0, write ? 4 : 3, 0);
    // Stored before the early return, so a caller can still learn why it got a null container.
    if (status)
        *status = s;
    if (!ok(s))
        return nullptr;
    return c;
}

/// The plain model: each stream is a byte vector.
using Model = std::map<std::u16string, std::vector<std::uint8_t>>;

inline ZsfStatus readStream(ZsfContainerStream* stream, std::vector<std::uint8_t>& out)
{
    std::uint64_t size = 0;
    if (auto s = stream->getSize(&size); !ok(s))
        return s;
    // The filler makes a byte that a successful read left untouched show up as 0xEE instead of
    // passing for a plausible zero.
    out.assign(size, 0xEE);
    // The stream may have been left at another position by earlier writes or seeks.
    if (auto s = stream->seek(0, 0); !ok(s))
        return s;
    std::uint64_t at = 0;
    while (at < size) {
        // Reads in pieces and relies on each read moving the position on: 250000 bytes take
        // 100000, 100000 and 50000. read gives back no count, so success is taken to mean the full
        // length.
        std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(size - at, 100000));
        if (auto s = stream->read(out.data() + at, length); !ok(s))
            return s;
        at += length;
    }
    return SystemError::success;
}

/// Reads every stream of the model back; the first failure, or success with the bytes compared.
inline ZsfStatus readAll(ZsfPagedContainer& c, const Model& model, bool& same)
{
    // Meaningful only when the returned status is success, because a failing stream ends the loop
    // before the remaining ones are compared.
    same = true;
    for (const auto& [name, bytes] : model) {
        ZsfContainerStream* stream = nullptr;
        if (auto s = c.findStream(name.c_str(), 0, &stream); !ok(s))
            return s;
        std::vector<std::uint8_t> got;
        if (auto s = readStream(stream, got); !ok(s))
            return s;
        // A mismatch is recorded without stopping, so the other streams are still compared. The
        // function then returns success, which is why callers test both the status and the flag.
        if (got != bytes) {
            same = false;
            std::size_t i = 0;
            // Stops at the shorter length, so when one side is a prefix of the other the reported
            // offset is that length.
            while (i < std::min(got.size(), bytes.size()) && got[i] == bytes[i])
                ++i;
            ADD_FAILURE() << "stream of " << bytes.size() << " bytes read " << got.size() << ", first difference at "
                          << i;
        }
    }
    return SystemError::success;
}

/// Random sequences of writes, seeks, truncates, discards, deletes, commits and reopens against the model.
inline void runModel(const Factory& make, std::uint32_t pageSize, unsigned seed, int steps)
{
    TempFolder folder;
    const auto path = folder.file("model.zsf");
    std::mt19937 random(seed);
    Model model;
    std::map<std::u16string, std::uint64_t> positions;
    ContainerPtr c = openContainer(make, path, true, pageSize);
    ASSERT_TRUE(c);
    const std::u16string names[] = {u"KoDb:Header", u"KoDb:Classes", u"KoDb:Objects", u"KoDb:Preview"};
    // Opens the stream, creating it if absent, and adds an empty model entry only when there is
    // none. Container and model thus gain a name together, and existing bytes are kept.
    auto openNamed = [&](const std::u16string& name) {
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a lambda that
        // returns a pointer.
        EXPECT_TRUE(
            ok(c->openStream(name.c_str(), &id, kZsfRead | kZsfWrite, ZsfDisposition::openAlways, &stream, 0, 0, 0)));
        model.try_emplace(name);
        return stream;
    };
    for (int step = 0; step < steps; ++step) {
        const std::u16string& name = names[random() % 4];
        // Out of 100 draws, about 45 write, 15 read, 8 truncate, 6 discard, 4 delete, 10 commit
        // and 12 reopen.
        const int action = int(random() % 100);
        if (action < 45) {
            ZsfContainerStream* stream = openNamed(name);
            auto& bytes = model[name];
            // One write in three or more starts at the end. The others may start up to three pages
            // beyond it: with 100 bytes present and pages of 4096, the offset lies between 0 and
            // 12388.
            std::uint64_t at = random() % 3 == 0 ? bytes.size() : random() % (bytes.size() + pageSize * 3 + 1);
            // A quarter of the writes can span several pages and the rest stay below 300 bytes. A
            // length of zero is possible in both cases.
            const std::size_t length = random() % 4 == 0 ? random() % (pageSize * 3) : random() % 300;
            const auto data = drawingBytes(length, random());
            ASSERT_TRUE(ok(stream->seek(std::int64_t(at), 0)));
            ASSERT_TRUE(ok(stream->write(data.data(), std::uint32_t(length))));
            // A gap before the written data must read as zeros: 50 bytes at 500 in a stream of 100
            // give 550 bytes, with 100 to 499 zero. Even an empty write past the end lengthens the
            // model.
            if (bytes.size() < at + length)
                bytes.resize(at + length, 0);
            std::copy(data.begin(), data.end(), bytes.begin() + std::ptrdiff_t(at));
        } else if (action < 60) {
            ZsfContainerStream* stream = openNamed(name);
            auto& bytes = model[name];
            std::vector<std::uint8_t> got;
            ASSERT_TRUE(ok(readStream(stream, got)));
            ASSERT_EQ(got, bytes) << "step " << step;
        } else if (action < 68) {
            ZsfContainerStream* stream = openNamed(name);
            auto& bytes = model[name];
            // The cut may lie up to a page past the end, in which case the model expects truncate
            // to grow the stream with zeros.
            const std::uint64_t at = random() % (bytes.size() + pageSize + 1);
            ASSERT_TRUE(ok(stream->seek(std::int64_t(at), 0)));
            ASSERT_TRUE(ok(stream->truncate()));
            bytes.resize(at, 0);
        } else if (action < 74) {
            ZsfContainerStream* stream = openNamed(name);
            auto& bytes = model[name];
            const std::uint64_t from = random() % (bytes.size() + 1);
            // The range may be empty or run past the end of the stream.
            const std::uint64_t to = from + random() % (pageSize * 2 + 1);
            ASSERT_TRUE(ok(stream->discardRange(from, to)));
            // Discarded bytes read as zeros and the stream keeps its length, so only the part
            // inside it is cleared.
            for (std::uint64_t i = from; i < std::min<std::uint64_t>(to, bytes.size()); ++i)
                bytes[i] = 0;
        } else if (action < 78) {
            // Names the model lacks are skipped, so deleting an absent stream is not exercised
            // here.
            if (model.count(name)) {
                ASSERT_TRUE(ok(c->deleteStream(name.c_str(), 0)));
                model.erase(name);
            }
        } else if (action < 88) {
            ASSERT_TRUE(ok(c->commit()));
        } else {
            // The explicit close matters: the assignment below opens the new container before the
            // old one is released.
            ASSERT_TRUE(ok(c->close())) << "step " << step;
            c = openContainer(make, path, true, pageSize);
            ASSERT_TRUE(c);
            bool same = false;
            ASSERT_TRUE(ok(readAll(*c, model, same))) << "step " << step;
            ASSERT_TRUE(same) << "step " << step;
        }
    }
    ASSERT_TRUE(ok(c->close()));
    // The last check opens for reading only, so the content must be complete in the file after the
    // close.
    c = openContainer(make, path, false, pageSize);
    ASSERT_TRUE(c);
    bool same = false;
    ASSERT_TRUE(ok(readAll(*c, model, same)));
    EXPECT_TRUE(same);
}

/// Writes a small drawing-like container and gives its model.
inline Model writeSample(const Factory& make, const std::filesystem::path& path, std::uint32_t pageSize)
{
    Model model;
    ContainerPtr c = openContainer(make, path, true, pageSize);
    EXPECT_TRUE(c);
    // With pages of 4096 the middle stream has 12788 bytes and so spans several pages, while the
    // other two fit within one.
    const std::pair<std::u16string, std::size_t> streams[] = {
        {u"KoDb:Header", 900}, {u"KoDb:Objects", pageSize * 3 + 500}, {u"KoDb:Handles", 2000}};
    unsigned seed = 1;
    for (const auto& [name, size] : streams) {
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        EXPECT_TRUE(
            ok(c->openStream(name.c_str(), &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
        // Seeds count up from 1 on every call, so each call with the same page size writes the
        // same content.
        model[name] = drawingBytes(size, seed++);
        EXPECT_TRUE(ok(stream->write(model[name].data(), std::uint32_t(size))));
    }
    EXPECT_TRUE(ok(c->close()));
    return model;
}

/// The same sequence of writes every time, into a new file: streams written front to back, pieces written again
/// in place and past the end, stretches discarded, a stream cut short, commits in between. Many pages are coded at
/// once, so that the workers' timing would show in the file if it could.
inline void writeWorkload(const Factory& make, const std::filesystem::path& path, std::uint32_t pageSize)
{
    ContainerPtr c = openContainer(make, path, true, pageSize);
    ASSERT_TRUE(c);
    std::mt19937 random(77);
    const std::u16string names[] = {u"KoDb:Objects", u"KoDb:Handles", u"KoDb:Header"};
    // The pointers are kept for the whole run, across commits, since the container is never
    // reopened here.
    ZsfContainerStream* streams[3] = {};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t id = 0;
        ASSERT_TRUE(ok(c->openStream(names[i].c_str(), &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew,
                                     &streams[i], i == 2 ? 1 : 0, 0, 0)));
    }
    // Only lengths are tracked, to choose valid offsets; the content is judged later by comparing
    // whole files.
    std::uint64_t sizes[3] = {};
    for (int step = 0; step < 600; ++step) {
        const int which = int(random() % 3);
        ZsfContainerStream* stream = streams[which];
        const int action = int(random() % 100);
        if (action < 70) {
            // Mostly appends, sometimes a patch of what is there.
            const bool append = random() % 4 != 0 || sizes[which] == 0;
            // An empty stream always appends, which also avoids a remainder by zero.
            const std::uint64_t at = append ? sizes[which] : random() % sizes[which];
            const std::size_t length = 1 + random() % (pageSize * 2);
            const auto data = drawingBytes(length, random());
            ASSERT_TRUE(ok(stream->seek(std::int64_t(at), 0)));
            ASSERT_TRUE(ok(stream->write(data.data(), std::uint32_t(length))));
            // A patch may run over the end: 300 bytes at 900 in a stream of 1000 make it 1200,
            // while 50 bytes at 100 leave it at 1000.
            sizes[which] = std::max<std::uint64_t>(sizes[which], at + length);
        } else if (action < 80 && sizes[which] > 0) {
            const std::uint64_t from = random() % sizes[which];
            ASSERT_TRUE(ok(stream->discardRange(from, from + random() % (pageSize * 3))));
        } else if (action < 84 && sizes[which] > 0) {
            // Removes at most a quarter: a stream of 1000 bytes keeps between 750 and 1000.
            sizes[which] -= random() % (sizes[which] / 4 + 1);
            ASSERT_TRUE(ok(stream->seek(std::int64_t(sizes[which]), 0)));
            // Truncation cuts at the current position, so the seek has to come first.
            ASSERT_TRUE(ok(stream->truncate()));
        } else if (action < 90) {
            // Draws from 70 to 83 on an empty stream also fall through to this commit, and draws
            // of 90 and above do nothing.
            ASSERT_TRUE(ok(c->commit()));
        }
    }
    ASSERT_TRUE(ok(c->close()));
}

/// Runs the workload three times under a clock that stands still while other threads keep every core busy, and
/// expects the same file each time.
inline void expectRepeatableFiles(const Factory& make, std::uint32_t pageSize)
{
    // Both objects live until the function returns, so every run sees the same time and the same
    // kind of load. Any time stored in the file is then equal between runs.
    const kodb::platform::ScopedTestClock clock(kodb::platform::FileTime{133'500'000'000'000'000}, 0);
    const kodb::test::BusyCores busy;
    TempFolder folder;
    std::vector<std::uint8_t> first;
    for (int run = 0; run < 3; ++run) {
        const auto path = folder.file("repeat" + std::to_string(run) + ".zsf");
        writeWorkload(make, path, pageSize);
        const std::vector<std::uint8_t> bytes = readWholeFile(path);
        // Without this, three runs that wrote nothing would compare as equal.
        ASSERT_FALSE(bytes.empty());
        // The first run is the reference. Comparing inside EXPECT_TRUE keeps a mismatch from
        // printing the contents of both files.
        if (run == 0)
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "run " << run << " wrote another file of " << bytes.size() << " bytes";
    }
}

/// Flips bytes all over a sample file: every open and read either fails or gives the original bytes. A layout
/// without correction must notice at least leastNoticed of the flips.
inline void flipEveryWhere(const Factory& make, std::uint32_t pageSize, std::size_t from, int rounds, int leastNoticed)
{
    TempFolder folder;
    const auto path = folder.file("sample.zsf"), damaged = folder.file("damaged.zsf");
    const Model model = writeSample(make, path, pageSize);
    const auto original = readWholeFile(path);
    std::mt19937 random(77);
    int failedOpens = 0, failedReads = 0;
    for (int round = 0; round < rounds; ++round) {
        // Every round starts from the intact bytes, so exactly one byte is damaged at a time.
        auto bytes = original;
        // Bytes before from are never touched, and from must be below the file size. With from 128
        // and 10000 bytes, offsets run from 128 to 9999.
        const std::size_t at = from + random() % (bytes.size() - from);
        // The mask is between 1 and 255, never zero, so the byte always changes.
        bytes[at] ^= std::uint8_t(1 + random() % 255);
        writeWholeFile(damaged, bytes);
        ContainerPtr c = openContainer(make, damaged, false, pageSize);
        // A refused open counts as noticing the damage, and there is nothing to read in that
        // round.
        if (!c) {
            ++failedOpens;
            continue;
        }
        bool same = false;
        const ZsfStatus s = readAll(*c, model, same);
        if (!ok(s))
            ++failedReads;
        else
            ASSERT_TRUE(same) << "a flip at " << at << " gave wrong bytes with success";
    }
    // A flip that goes unnoticed but leaves all stream bytes right is allowed, so the caller sets
    // how many must be detected.
    EXPECT_GE(failedOpens + failedReads, leastNoticed);
}

inline const char* operation_name(kodb::platform::FileOperation operation)
{
    return operation == kodb::platform::FileOperation::write ? "write" : "flush";
}

/// Makes the nth write (or flush) fail while a sample is written: some operation must report it.
inline void failEachWrite(const Factory& make, std::uint32_t pageSize, kodb::platform::FileOperation operation)
{
    using namespace kodb::platform;
    TempFolder folder;
    const auto path = folder.file("faults.zsf");
    clearFileFaults();
    writeSample(make, path, pageSize);
    // Counts the operations of a whole undisturbed sample, which sets how many rounds follow.
    const std::uint64_t total = fileOperationCount(operation);
    ASSERT_GT(total, 0u);
    for (std::uint64_t n = 1; n <= total; ++n) {
        // Each round must start with a new file, because createNew is used for the streams below.
        std::filesystem::remove(path);
        clearFileFaults();
        ContainerPtr c = openContainer(make, path, true, pageSize);
        ASSERT_TRUE(c);
        // Armed only after the open has succeeded, so the failure falls on the stream work, the
        // commit or the close.
        failFileOperation(operation, std::uint32_t(n), SystemError::diskFull);
        bool reported = false;
        for (int s = 0; s < 3; ++s) {
            ZsfContainerStream* stream = nullptr;
            std::uint32_t id = 0;
            const std::u16string name = u"S" + std::u16string(1, char16_t(u'0' + s));
            // The |= form still evaluates the call once reported is true, so the sequence carries
            // on after the first error.
            reported |= !ok(
                c->openStream(name.c_str(), &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0));
            // Creating the stream may itself be what failed, leaving the pointer null.
            if (stream) {
                // Sizes grow past one, two and three pages: 4196, 8292 and 12388 bytes for pages
                // of 4096.
                const auto data = drawingBytes(pageSize * (s + 1) + 100, unsigned(s));
                reported |= !ok(stream->write(data.data(), std::uint32_t(data.size())));
            }
        }
        // A write error may surface only here or in close, so both results count as reports.
        reported |= !ok(c->commit());
        reported |= !ok(c->close());
        // Read before the faults are cleared, while the count still belongs to this round.
        const std::uint64_t used = fileOperationCount(operation);
        clearFileFaults();
        // These streams differ from the sample and may need fewer operations. If the round made
        // 15, a fault set for the 16th never happened and no report is expected.
        if (used >= n) {
            EXPECT_TRUE(reported) << "failure of " << operation_name(operation) << " " << n << " went unreported";
        }
    }
}

} // namespace containertest

namespace containertest {

/// A page transform that flips every byte, and counts its calls.
class FlipTransform final : public KoFsStreamCallBack
{
public:
    int encodes = 0, decodes = 0, finishes = 0;
    ZsfStatus encode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                     std::size_t& outSize) override
    {
        ++encodes;
        return flip(data, size, out, outSize);
    }
    ZsfStatus decode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                     std::size_t& outSize) override
    {
        ++decodes;
        return flip(data, size, out, outSize);
    }
    ZsfStatus finish() override
    {
        ++finishes;
        return SystemError::success;
    }

private:
    // Flipping all bits twice restores them, so encode and decode share this code. The output
    // keeps the input size and points into mBuffer, so it holds only until the next call refills
    // the buffer.
    ZsfStatus flip(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out, std::size_t& outSize)
    {
        std::lock_guard lock(mLock);
        mBuffer.assign(data, data + size);
        for (auto& b : mBuffer)
            b ^= 0xFF;
        out = mBuffer.data();
        outSize = size;
        return SystemError::success;
    }
    std::mutex mLock;
    std::vector<std::uint8_t> mBuffer;
};

/// Pages written through a transform read back through it, and are stored transformed.
inline void transformRoundTrip(const Factory& make)
{
    TempFolder folder;
    const auto path = folder.file("transformed.zsf");
    const auto data = drawingBytes(20000, 5);
    // Declared outside the block because streams of both containers are given its address, and it
    // must outlive them.
    FlipTransform transform;
    {
        ContainerPtr c = openContainer(make, path, true, 4096);
        ASSERT_TRUE(c);
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        ASSERT_TRUE(ok(c->openStream(u"T", &id, kZsfRead | kZsfWrite, ZsfDisposition::createNew, &stream, 0, 0, 0)));
        // Set before the first write, so that no page is stored untransformed.
        stream->setTransform(&transform);
        ASSERT_TRUE(ok(stream->write(data.data(), std::uint32_t(data.size()))));
        ASSERT_TRUE(ok(c->close()));
    }
    // Checked after the close, by which time all pages have had to be written out.
    EXPECT_GT(transform.encodes, 0);
    EXPECT_GT(transform.finishes, 0);
    ContainerPtr c = openContainer(make, path, false, 4096);
    ASSERT_TRUE(c);
    ZsfContainerStream* stream = nullptr;
    ASSERT_TRUE(ok(c->findStream(u"T", 0, &stream)));
    // The reopened stream is given the transform again before anything is read from it.
    stream->setTransform(&transform);
    std::vector<std::uint8_t> back;
    const ZsfStatus read = readStream(stream, back);
    ASSERT_TRUE(ok(read)) << errorText(read);
    EXPECT_EQ(back, data);
    EXPECT_GT(transform.decodes, 0);
    // Without the transform the pages do not pass their checks.
    c.reset();
    c = openContainer(make, path, false, 4096);
    ASSERT_TRUE(ok(c->findStream(u"T", 0, &stream)));
    // Either a failed read or different bytes will do. The comparison runs only after a successful
    // read, so the earlier contents of back cannot mislead it.
    EXPECT_FALSE(ok(readStream(stream, back)) && back == data);
}

} // namespace containertest
