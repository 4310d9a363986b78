#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kodb {

/// A module file read as data, before anything of it is mapped or run: the symbols that it exports and the bytes
/// of its initialised data. Every offset, size and count in the file is checked against the file's size, so a
/// damaged or hostile file only fails to read.
class ModuleImage
{
public:
    /// Reads a 64-bit little-endian ELF shared object; nothing for any other file.
    static std::optional<ModuleImage> read(std::u16string_view path);
    /// Reads the same from bytes in memory.
    static std::optional<ModuleImage> parse(std::vector<std::uint8_t> bytes);

    enum class SymbolKind {
        function,
        object,
        other,
    };
    struct Symbol
    {
        SymbolKind kind;
        std::uint64_t address;
        std::uint64_t size;
    };

    /// An exported symbol that the module defines itself (not one it takes from another module).
    std::optional<Symbol> definedExport(std::string_view name) const;
    /// The bytes that the file holds at a virtual address, or nothing when the file holds none there.
    std::optional<std::span<const std::uint8_t>> bytesAt(std::uint64_t address, std::uint64_t size) const;

private:
    struct Segment
    {
        std::uint64_t address;
        std::uint64_t offset;
        std::uint64_t fileSize;
    };

    std::vector<std::uint8_t> mBytes;
    std::vector<Segment> mSegments;
    std::vector<std::pair<std::string, Symbol>> mExports;
};

} // namespace kodb
