#include "runtime/modules/module_image.h"

#include <kodb/platform/files/file.h>

#include <cstring>

namespace kodb {
namespace {

constexpr std::uint64_t kMaxImageSize = 512ull << 20;

constexpr std::uint16_t kSharedObject = 3;
constexpr std::uint32_t kLoadSegment = 1;
constexpr std::uint32_t kDynamicSymbols = 11;
constexpr std::uint16_t kUndefinedSection = 0;
constexpr std::uint8_t kObjectSymbol = 1;
constexpr std::uint8_t kFunctionSymbol = 2;
constexpr std::uint8_t kGlobalBinding = 1;
constexpr std::uint8_t kWeakBinding = 2;
constexpr std::uint8_t kDefaultVisibility = 0;
constexpr std::uint8_t kProtectedVisibility = 3;

// Little-endian fields read from checked places of the file.
class Reader
{
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : mBytes(bytes) {}

    bool holds(std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= mBytes.size() && size <= mBytes.size() - offset;
    }

    template <class T>
    T at(std::uint64_t offset) const
    {
        T value{};
        std::memcpy(&value, mBytes.data() + offset, sizeof(T));
        return value;
    }

private:
    const std::vector<std::uint8_t>& mBytes;
};

} // namespace

std::optional<ModuleImage> ModuleImage::read(std::u16string_view path)
{
    using namespace platform;
    File file;
    if (file.open(path, FileAccess::read, FileShare::readWrite, FileDisposition::openExisting) != SystemError::success)
        return std::nullopt;
    std::uint64_t size = 0;
    if (file.size(size) != SystemError::success || size > kMaxImageSize)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (file.readAt(0, bytes.data(), bytes.size(), got) != SystemError::success || got != bytes.size())
        return std::nullopt;
    return parse(std::move(bytes));
}

std::optional<ModuleImage> ModuleImage::parse(std::vector<std::uint8_t> bytes)
{
    const Reader in(bytes);
    static constexpr std::uint8_t kMagic[] = {0x7F, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */};
    if (!in.holds(0, 64) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        in.at<std::uint16_t>(16) != kSharedObject)
        return std::nullopt;

    ModuleImage image;
    const auto programOffset = in.at<std::uint64_t>(32);
    const auto sectionOffset = in.at<std::uint64_t>(40);
    const auto programEntrySize = in.at<std::uint16_t>(54);
    const auto programCount = in.at<std::uint16_t>(56);
    const auto sectionEntrySize = in.at<std::uint16_t>(58);
    const auto sectionCount = in.at<std::uint16_t>(60);
    if (programEntrySize < 56 || sectionEntrySize < 64 ||
        !in.holds(programOffset, std::uint64_t{programCount} * programEntrySize) ||
        !in.holds(sectionOffset, std::uint64_t{sectionCount} * sectionEntrySize))
        return std::nullopt;

    for (std::uint16_t i = 0; i < programCount; ++i) {
        const std::uint64_t entry = programOffset + std::uint64_t{i} * programEntrySize;
        if (in.at<std::uint32_t>(entry) != kLoadSegment)
            continue;
        const Segment segment{in.at<std::uint64_t>(entry + 16), in.at<std::uint64_t>(entry + 8),
                              in.at<std::uint64_t>(entry + 32)};
        if (!in.holds(segment.offset, segment.fileSize))
            return std::nullopt;
        image.mSegments.push_back(segment);
    }

    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t section = sectionOffset + std::uint64_t{i} * sectionEntrySize;
        if (in.at<std::uint32_t>(section + 4) != kDynamicSymbols)
            continue;
        const auto symbolsOffset = in.at<std::uint64_t>(section + 24);
        const auto symbolsSize = in.at<std::uint64_t>(section + 32);
        const auto namesIndex = in.at<std::uint32_t>(section + 40);
        const auto symbolSize = in.at<std::uint64_t>(section + 56);
        if (symbolSize < 24 || namesIndex >= sectionCount || !in.holds(symbolsOffset, symbolsSize))
            return std::nullopt;
        const std::uint64_t names = sectionOffset + std::uint64_t{namesIndex} * sectionEntrySize;
        const auto namesOffset = in.at<std::uint64_t>(names + 24);
        const auto namesSize = in.at<std::uint64_t>(names + 32);
        if (!in.holds(namesOffset, namesSize))
            return std::nullopt;
        for (std::uint64_t symbol = symbolsOffset; symbol + symbolSize <= symbolsOffset + symbolsSize;
             symbol += symbolSize) {
            const auto nameOffset = in.at<std::uint32_t>(symbol);
            const auto info = in.at<std::uint8_t>(symbol + 4);
            const auto visibility = static_cast<std::uint8_t>(in.at<std::uint8_t>(symbol + 5) & 0x3);
            const auto sectionIndex = in.at<std::uint16_t>(symbol + 6);
            const std::uint8_t binding = info >> 4;
            if (sectionIndex == kUndefinedSection || (binding != kGlobalBinding && binding != kWeakBinding) ||
                (visibility != kDefaultVisibility && visibility != kProtectedVisibility) || nameOffset >= namesSize)
                continue;
            const char* start = reinterpret_cast<const char*>(bytes.data() + namesOffset + nameOffset);
            const void* end = std::memchr(start, 0, namesSize - nameOffset);
            if (!end)
                continue;
            const std::uint8_t type = info & 0xF;
            const SymbolKind kind = type == kFunctionSymbol ? SymbolKind::function
                                    : type == kObjectSymbol ? SymbolKind::object
                                                            : SymbolKind::other;
            image.mExports.emplace_back(
                std::string(start, static_cast<const char*>(end)),
                Symbol{kind, in.at<std::uint64_t>(symbol + 8), in.at<std::uint64_t>(symbol + 16)});
        }
    }
    image.mBytes = std::move(bytes);
    return image;
}

std::optional<ModuleImage::Symbol> ModuleImage::definedExport(std::string_view name) const
{
    for (const auto& [exported, symbol] : mExports)
        if (exported == name)
            return symbol;
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> ModuleImage::bytesAt(std::uint64_t address, std::uint64_t size) const
{
    for (const Segment& segment : mSegments) {
        if (address < segment.address || address - segment.address > segment.fileSize ||
            size > segment.fileSize - (address - segment.address))
            continue;
        return std::span<const std::uint8_t>(mBytes.data() + segment.offset + (address - segment.address), size);
    }
    return std::nullopt;
}

} // namespace kodb
