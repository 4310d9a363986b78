// Counts and lengths that a file claims and cannot back. Small sound files of every version, written by our own
// writer, have each value that looks like a count, a length or an offset (a 16- or 32-bit value no larger than
// the file) replaced in turn by 0x7fffffff, 0xffffffff and a value just past the bytes left after it; then each
// reader takes the file: the drawing-file reader loading every object, the partial open, the recovery, and the
// exchange reader of both forms. Every read must answer a status, and no single request to the allocator may pass
// a small multiple of the file's size: a reader asks for memory as the data it reads backs it, never as a count
// says. Requests past a limit fail, so that a blind reader is seen without taking the memory it asks for.
//
// The drawing files are read without checking their checks, as a host may ask, so that the patched values reach
// the sections and records behind them. Shape fonts of the three kinds (text, big and unicode) go through the
// same patches and are loaded and drawn.
//
// KODB_HOSTILE_SIZE_SAMPLES sets how many places of each file are patched (0 for every one).

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/preview.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/entities/text.h>

#include "fonts/shape_font_fixture.h"
#include "storage/container/container_2004.h"
#include "support/allocations/counting_allocator.h"
#include "support/drawing_helpers.h"
#include "support/small_drawing.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using kodb::test::bytesOf;
using kodb::test::TempFolder;
using kodb::test::writeBytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010};

/// No request of a read may pass this many times the file's size, nor the floor below, which covers the fixed
/// buffers of the readers (read-ahead windows, page buffers, scan pieces).
constexpr std::size_t kTimesFileSize = 16;
constexpr std::size_t kFloor = std::size_t{4} << 20;
/// Requests past this fail outright.
constexpr std::size_t kRefused = std::size_t{64} << 20;

std::size_t sampleLimit()
{
    if (const char* asked = std::getenv("KODB_HOSTILE_SIZE_SAMPLES"))
        return static_cast<std::size_t>(std::strtoul(asked, nullptr, 10));
    return 60;
}

/// A preview of 8 by 8 pixels of two colours in run-length rows of 8 bits: the header, the colour table and the
/// runs, each row one run and its end, then the end of the image.
Bytes runLengthPreview()
{
    Bytes runs;
    for (int row = 0; row < 8; ++row)
        runs.insert(runs.end(), {8, static_cast<std::uint8_t>(row % 2), 0, 0});
    runs.insert(runs.end(), {0, 1});
    Bytes bitmap(40, 0);
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bitmap[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put32(0, 40);
    put32(4, 8);
    put32(8, 8);
    bitmap[12] = 1;
    bitmap[14] = 8;
    put32(16, 1);
    put32(20, static_cast<std::uint32_t>(runs.size()));
    put32(32, 2);
    bitmap.insert(bitmap.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    bitmap.insert(bitmap.end(), runs.begin(), runs.end());
    return bitmap;
}

/// The files of the small drawing, written once.
struct Files
{
    Files()
    {
        KoDbDatabase database;
        kodb::test::fillSmallDrawing(database);
        preview = runLengthPreview();
        EXPECT_EQ(database.setThumbnailBitmap(preview.data()), Tarn::eOk);
        for (const KoDb::KoDbZsfVersion version : kVersions) {
            const std::string name = "small_" + std::to_string(version) + ".zsf";
            EXPECT_EQ(database.saveAs(folder.file(name).c_str(), true, version), Tarn::eOk) << version;
            drawings[version] = bytesOf(folder.path(name));
        }
        EXPECT_EQ(database.ztxOut(folder.file("small.ztx").c_str(), 16, true), Tarn::eOk);
        exchangeText = bytesOf(folder.path("small.ztx"));
        EXPECT_EQ(database.ztxOut(folder.file("small_binary.ztx").c_str(), -1, true), Tarn::eOk);
        exchangeBinary = bytesOf(folder.path("small_binary.ztx"));
    }

    TempFolder folder;
    Bytes preview;
    std::map<int, Bytes> drawings;
    Bytes exchangeText;
    Bytes exchangeBinary;
};

Files& files()
{
    static Files made;
    return made;
}

/// One patch: the value to put at a place of the file, in width bytes, low byte first; a width of 8 puts it in two
/// 32-bit words, as for both sides of an image.
struct Patch
{
    std::size_t at;
    int width;
    std::uint32_t value;
};

std::uint32_t valueAt(const Bytes& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

/// The patches of a binary file: at each place whose value of 2 or 4 bytes could be a count, a length or an offset
/// (from 1 to the file's size), the huge values and one just past what is left, spread evenly over the file when
/// there are more places than the sample takes.
std::vector<Patch> binaryPatches(const Bytes& bytes)
{
    std::vector<std::pair<std::size_t, int>> places;
    for (const int width : {4, 2})
        for (std::size_t at = 0; at + static_cast<std::size_t>(width) <= bytes.size(); ++at) {
            const std::uint32_t value = valueAt(bytes, at, width);
            if (value >= 1 && value <= bytes.size())
                places.emplace_back(at, width);
        }
    const std::size_t limit = sampleLimit();
    std::vector<std::pair<std::size_t, int>> picked;
    if (limit == 0 || places.size() <= limit)
        picked = places;
    else
        for (std::size_t step = 0; step < limit; ++step)
            picked.push_back(places[(places.size() - 1) * step / (limit - 1)]);
    std::vector<Patch> patches;
    for (const auto& [at, width] : picked) {
        const std::uint32_t past = static_cast<std::uint32_t>(bytes.size() - at + 1);
        if (width == 4) {
            patches.push_back({at, 4, 0x7fffffffu});
            patches.push_back({at, 4, 0xffffffffu});
            patches.push_back({at, 4, past});
        } else {
            patches.push_back({at, 2, 0x7fffu});
            patches.push_back({at, 2, 0xffffu});
            patches.push_back({at, 2, std::min<std::uint32_t>(past, 0xffffu)});
        }
    }
    return patches;
}

/// The patches of the places of a binary file from a little before the stored preview to its end, every one.
std::vector<Patch> previewPatches(const Bytes& bytes, const Bytes& preview)
{
    std::vector<Patch> patches;
    const auto found = std::search(bytes.begin(), bytes.end(), preview.begin(), preview.begin() + 40);
    if (found == bytes.end())
        return patches;
    const auto at = static_cast<std::size_t>(found - bytes.begin());
    for (std::size_t place = at > 64 ? at - 64 : 0; place + 4 <= at + preview.size() && place + 4 <= bytes.size();
         ++place) {
        const std::uint32_t past = static_cast<std::uint32_t>(bytes.size() - place + 1);
        for (const std::uint32_t value : {0x7fffffffu, 0xffffffffu, past, 0x10000u})
            patches.push_back({place, 4, value});
        for (const std::uint32_t value : {0x7fffu, 0xffffu})
            patches.push_back({place, 2, value});
        if (place + 8 <= bytes.size())
            patches.push_back({place, 8, 0x10000u});
    }
    return patches;
}

Bytes patched(Bytes bytes, const Patch& patch)
{
    for (int i = 0; i < patch.width; ++i)
        bytes[patch.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(patch.value >> (8 * (i % 4)));
    return bytes;
}

/// The exchange files of the text form with each integer value in turn (of a sampled set) made huge, negative or
/// just past the file's size.
std::vector<Bytes> textVariants(const Bytes& file, bool previewOnly = false)
{
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : file) {
        line += static_cast<char>(byte);
        if (byte == '\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    auto integer = [](const std::string& text) {
        std::size_t i = text.find_first_not_of(' ');
        if (i == std::string::npos)
            return false;
        if (text[i] == '-')
            ++i;
        const std::size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > digits && (i == text.size() || text[i] == '\r' || text[i] == '\n');
    };
    std::vector<std::size_t> places;
    bool inPreview = false;
    for (std::size_t i = 1; i < lines.size(); i += 2) {
        const int code = std::atoi(lines[i - 1].c_str());
        inPreview = inPreview || lines[i].rfind("THUMBNAILIMAGE", 0) == 0;
        if (previewOnly && !inPreview)
            continue;
        if (integer(lines[i]) &&
            ((code >= 60 && code <= 99) || (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
             (code >= 370 && code <= 389) || (code >= 400 && code <= 459) || (code >= 1060 && code <= 1071)))
            places.push_back(i);
    }
    const std::size_t limit = sampleLimit();
    std::vector<std::size_t> picked;
    if (limit == 0 || places.size() <= limit)
        picked = places;
    else
        for (std::size_t step = 0; step < limit; ++step)
            picked.push_back(places[(places.size() - 1) * step / (limit - 1)]);
    std::vector<Bytes> variants;
    for (const std::size_t place : picked)
        for (const std::string& value :
             std::vector<std::string>{"2147483647", "4294967295", "-2147483648", std::to_string(file.size() + 1)}) {
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += i == place ? value + "\n" : lines[i];
            variants.emplace_back(text.begin(), text.end());
        }
    return variants;
}

/// The largest request of all the reads of a test so far, with the read that made it, for its log.
struct Largest
{
    std::size_t bytes = 0;
    std::string what;
};

Largest& largestOfTest()
{
    static Largest largest;
    return largest;
}

/// Writes the largest request of the test's reads to its log, and starts again.
void reportLargest(std::size_t fileSize)
{
    if (testing::Test::HasFailure()) {
        largestOfTest() = Largest{};
        return;
    }
    std::cerr << "largest request " << largestOfTest().bytes << " bytes for a file of " << fileSize << " ("
              << largestOfTest().what << ")\n";
    largestOfTest() = Largest{};
}

/// Runs one read of a file of size bytes; fails the test when it throws or asks for more than the file justifies.
void readBounded(const std::string& what, std::size_t size, const std::function<void()>& read)
{
    SCOPED_TRACE(what);
    const std::size_t bound = std::max(kFloor, kTimesFileSize * size);
    std::size_t largest = 0;
    {
        kodb::test::ScopedAllocationLimit limit(kRefused);
        (void)kodb::test::takeLargestRequest();
        try {
            read();
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "the read let an allocation failure out";
        }
        largest = kodb::test::takeLargestRequest();
    }
    if (largest > largestOfTest().bytes)
        largestOfTest() = Largest{largest, what};
    EXPECT_LE(largest, bound) << "a single request of " << largest << " bytes for a file of " << size;
}

enum class Reader { full, partial, recovery };

void readDrawing(const std::u16string& path, Reader reader)
{
    if (reader == Reader::recovery) {
        Tarn::ErrorStatus status = Tarn::eOk;
        KoZsfFileHandle* file = KoZsfFileHandle::open(path.c_str(), KoZsfFileHandle::kOpenRejected, &status);
        if (!file)
            return;
        KoDbAuditInfo info;
        KoDbDatabase* recovered = nullptr;
        if (kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr) != 0) {
            delete file;
            return;
        }
        delete recovered;
        return;
    }
    KoDbDatabase database(false, true);
    if (reader == Reader::full) {
        if (database.readZsfFile(path.c_str()) == Tarn::eOk)
            (void)database.closeInput(true);
        return;
    }
    if (database.readZsfFile(path.c_str(), KoDbDatabase::kOpenReadShareRead) != Tarn::eOk)
        return;
    KoDbLayerFilter layers;
    (void)layers.add(u"Walls");
    (void)database.applyPartialOpenFilters(nullptr, &layers);
}

const char* nameOf(Reader reader)
{
    switch (reader) {
    case Reader::full: return "read";
    case Reader::partial: return "partial open";
    case Reader::recovery: return "recovery";
    }
    return "?";
}

class HostileSizes : public testing::TestWithParam<int>
{};

TEST_P(HostileSizes, DrawingFileReadersAskOnlyForWhatTheFileHolds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    const Bytes& sound = files().drawings.at(GetParam());
    SCOPED_TRACE(testing::Message() << "version " << GetParam() << ", " << sound.size() << " bytes");
    ASSERT_FALSE(sound.empty());
    // A host may read without checking the files' checks; then the patches reach the sections and records
    // themselves.
    struct Checks
    {
        Checks() { getPrefsVariable()->checkCrcs = false; }
        ~Checks() { getPrefsVariable()->checkCrcs = true; }
    } noChecks;
    TempFolder folder;
    const std::vector<Patch> patches = binaryPatches(sound);
    for (const Patch& patch : patches) {
        writeBytes(folder.path("patched.zsf"), patched(sound, patch));
        for (const Reader reader : {Reader::full, Reader::partial, Reader::recovery}) {
            readBounded(std::string(nameOf(reader)) + " with " + std::to_string(patch.value) + " at " +
                            std::to_string(patch.at) + " in " + std::to_string(patch.width) + " bytes",
                        sound.size(), [&] { readDrawing(folder.file("patched.zsf"), reader); });
            if (testing::Test::HasFailure())
                break;
        }
        if (testing::Test::HasFailure())
            break;
    }
    reportLargest(sound.size());
}

// The map of the pages of the version-25 layout is read before any page is known, from the address that the header
// gives: the size it claims is measured against the file, wherever the sampled patches above happen to fall.
TEST(HostilePageMap, AsksOnlyForWhatTheFileHolds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    const Bytes& sound = files().drawings.at(25);
    // The layout keeps its header at 0x80, its pages after the next 128 bytes.
    constexpr std::size_t kContainer = 0x80;
    ASSERT_GE(sound.size(), kContainer + kodb::container::kHeader2004Size);
    kodb::container::Header2004 header;
    ASSERT_TRUE(kodb::platform::succeeded(kodb::container::decodeHeader2004(sound.data() + kContainer, header)));
    const std::size_t storedSize = kContainer + 128 + static_cast<std::size_t>(header.pageMapAddress) + 8;
    ASSERT_LE(storedSize + 4, sound.size());
    TempFolder folder;
    for (const std::uint32_t value : {0x7fffffffu, 0xff000000u, static_cast<std::uint32_t>(sound.size())}) {
        writeBytes(folder.path("map.zsf"), patched(sound, Patch{storedSize, 4, value}));
        for (const Reader reader : {Reader::full, Reader::recovery})
            readBounded(std::string(nameOf(reader)) + " with a map of " + std::to_string(value) + " bytes",
                        sound.size(), [&] { readDrawing(folder.file("map.zsf"), reader); });
    }
}

TEST_P(HostileSizes, PreviewReadersAskOnlyForWhatTheFileHolds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    const Bytes& sound = files().drawings.at(GetParam());
    const std::vector<Patch> patches = previewPatches(sound, files().preview);
    if (patches.empty())
        GTEST_SKIP() << "the preview is not stored as it was given";
    TempFolder folder;
    for (const Patch& patch : patches) {
        writeBytes(folder.path("patched.zsf"), patched(sound, patch));
        readBounded("preview with " + std::to_string(patch.value) + " at " + std::to_string(patch.at) + " in " +
                        std::to_string(patch.width) + " bytes",
                    sound.size(), [&] {
                        delete[] kodbGetPreviewBitmap(folder.file("patched.zsf").c_str());
                        KoDbPreviewBitmap bitmap;
                        (void)kodbGetPreviewBitmapFromZsf(folder.file("patched.zsf").c_str(), bitmap);
                    });
        if (testing::Test::HasFailure())
            break;
    }
    reportLargest(sound.size());
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, HostileSizes, testing::Values(21, 23, 25, 27),
                         [](const testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); });

void readExchange(const std::u16string& path)
{
    KoDbDatabase database(false, true);
    (void)database.ztxIn(path.c_str());
}

TEST(HostileExchangeSizes, TextFormAsksOnlyForWhatTheFileHolds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    TempFolder folder;
    const std::vector<Bytes> variants = textVariants(files().exchangeText);
    ASSERT_FALSE(variants.empty());
    for (std::size_t i = 0; i < variants.size(); ++i) {
        writeBytes(folder.path("patched.ztx"), variants[i]);
        readBounded("text variant " + std::to_string(i), variants[i].size(),
                    [&] { readExchange(folder.file("patched.ztx")); });
        if (testing::Test::HasFailure())
            break;
    }
    reportLargest(files().exchangeText.size());
}

TEST(HostileExchangeSizes, PreviewOfTheTextFormAsksOnlyForWhatTheFileHolds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    TempFolder folder;
    const std::vector<Bytes> variants = textVariants(files().exchangeText, true);
    ASSERT_FALSE(variants.empty());
    for (std::size_t i = 0; i < variants.size(); ++i) {
        writeBytes(folder.path("patched.ztx"), variants[i]);
        readBounded("preview variant " + std::to_string(i), variants[i].size(), [&] {
            void* bitmap = nullptr;
            std::uint32_t size = 0;
            if (kodbGetThumbnailBitmapFromZtxFile(folder.file("patched.ztx").c_str(), bitmap, size) == Tarn::eOk)
                std::free(bitmap);
        });
        if (testing::Test::HasFailure())
            break;
    }
    reportLargest(files().exchangeText.size());
}

TEST(HostileExchangeSizes, BinaryFormAsksOnlyForWhatTheFileHolds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    TempFolder folder;
    const Bytes& sound = files().exchangeBinary;
    for (const Patch& patch : binaryPatches(sound)) {
        writeBytes(folder.path("patched.ztx"), patched(sound, patch));
        readBounded("binary with " + std::to_string(patch.value) + " at " + std::to_string(patch.at), sound.size(),
                    [&] { readExchange(folder.file("patched.ztx")); });
        if (testing::Test::HasFailure())
            break;
    }
    reportLargest(sound.size());
}

class HostileFontSizes : public kodb::test::ShapeFontTest
{};

TEST_F(HostileFontSizes, ShapeFontsAskOnlyForWhatTheFileHolds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    using kodb::test::shape;
    using kodb::test::ShapeFontBuilder;
    const std::vector<kodb::test::ShapeDefinition> shapes = {
        ShapeFontBuilder::description(1, 0, 0), shape(65, {0x2B, 0}), shape(66, {0x10, 2, 0x14, 1, 0x18, 0})};
    const std::vector<std::pair<std::string, Bytes>> fonts = {
        {"text", ShapeFontBuilder::shapeFile(shapes)},
        {"big", ShapeFontBuilder::bigFont(shapes, 4, {{0x81, 0x9F}})},
        {"unicode", ShapeFontBuilder::unicodeFont(shapes)}};
    for (const auto& [kind, sound] : fonts) {
        for (const Patch& patch : binaryPatches(sound)) {
            readBounded(kind + " font with " + std::to_string(patch.value) + " at " + std::to_string(patch.at),
                        sound.size(), [&, bytes = patched(sound, patch)] {
                            kodb::unloadBigFont();
                            kodb::openShapeCache();
                            kodb::freeOffsetTable();
                            kodb::fs_rec() = kodb::fs_ent{};
                            if (load("patched.shx", bytes) == 1) {
                                (void)draw(65);
                                (void)draw(66);
                            }
                        });
            if (testing::Test::HasFailure())
                break;
        }
        reportLargest(sound.size());
    }
}

} // namespace
