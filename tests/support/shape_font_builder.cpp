/*
 * Builds compiled font files in memory as byte vectors, which write() can then put on disk. The
 * three formats share one record layout, made by record(), and differ in how a reader finds a
 * record: through a table of sizes, through a hashed index of offsets, or by walking from one
 * record to the next. Numbers go out low byte first through put16 and put32.
 */
#include "shape_font_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace kodb::test {

namespace {

// Keeps the low 16 bits and drops the rest silently: 0x12345 goes out as the bytes 45 23.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putText(std::vector<std::uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The size fields cover the name, its terminating 0 and the shape bytes together: the name "A"
// with two shape bytes gives 4.
std::vector<std::uint8_t> record(const ShapeDefinition& d)
{
    std::vector<std::uint8_t> out(d.name.begin(), d.name.end());
    out.push_back(0);
    out.insert(out.end(), d.bytes.begin(), d.bytes.end());
    return out;
}

} // namespace

std::vector<std::uint8_t> ShapeFontBuilder::shapeFile(const std::vector<ShapeDefinition>& definitions,
                                                      const std::string& version, int first, int last)
{
    std::vector<std::uint8_t> out;
    putText(out, "Tarnkit-86 shapes " + version + "\r\n\x1a");
    // Numbers 65, 70 and 0 end as low 0 and high 70. An empty list leaves 65535 and 0, which are
    // written unless first and last are given.
    int low = 65535, high = 0;
    for (const ShapeDefinition& d : definitions) {
        low = std::min<int>(low, d.number);
        high = std::max<int>(high, d.number);
    }
    put16(out, static_cast<std::uint32_t>(first >= 0 ? first : low));
    put16(out, static_cast<std::uint32_t>(last >= 0 ? last : high));
    put16(out, static_cast<std::uint32_t>(definitions.size()));
    for (const ShapeDefinition& d : definitions) {
        put16(out, d.number);
        put16(out, static_cast<std::uint32_t>(record(d).size()));
    }
    // The table above holds sizes but no offsets, so the records must follow in the same order for
    // a reader to find them by adding up.
    for (const ShapeDefinition& d : definitions) {
        const std::vector<std::uint8_t> bytes = record(d);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    putText(out, "EOF");
    return out;
}

std::vector<std::uint8_t> ShapeFontBuilder::bigFont(const std::vector<ShapeDefinition>& definitions,
                                                    std::uint16_t slots,
                                                    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& escapes)
{
    // With more definitions than slots, the search for a free slot below would never end.
    if (slots < definitions.size())
        throw std::invalid_argument("a big font needs a slot for each definition");
    std::vector<std::uint8_t> out;
    putText(out, "Tarnkit-86 bigfont 1.0\r\n\x1a");
    put16(out, static_cast<std::uint32_t>(definitions.size()));
    put16(out, slots);
    put16(out, static_cast<std::uint32_t>(escapes.size()));
    for (const auto& [from, to] : escapes) {
        put16(out, from);
        put16(out, to);
    }
    const std::size_t indexStart = out.size();
    out.resize(indexStart + 8u * slots, 0);
    for (const ShapeDefinition& d : definitions) {
        // The hash is the code with its two bytes swapped: 0x8140 becomes 0x4081, which is 16513,
        // and with 10 slots the search starts at slot 3.
        const auto swapped = static_cast<std::uint16_t>((d.number >> 8) | (d.number << 8));
        std::size_t slot = swapped % slots;
        // Bytes 4 to 7 of a slot hold the record's offset. The header comes before every record,
        // so a stored offset is not 0 and marks the slot as taken; the search steps on by one and
        // wraps to slot 0.
        while (out[indexStart + 8 * slot + 4] || out[indexStart + 8 * slot + 5] || out[indexStart + 8 * slot + 6] ||
               out[indexStart + 8 * slot + 7])
            slot = (slot + 1) % slots;
        const std::vector<std::uint8_t> bytes = record(d);
        std::vector<std::uint8_t> entry;
        put16(entry, d.number);
        put16(entry, static_cast<std::uint32_t>(bytes.size()));
        // Read before the record is appended, so it is the record's start counted from the
        // beginning of the file.
        put32(entry, static_cast<std::uint32_t>(out.size()));
        std::copy(entry.begin(), entry.end(), out.begin() + static_cast<std::ptrdiff_t>(indexStart + 8 * slot));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<std::uint8_t> ShapeFontBuilder::unicodeFont(const std::vector<ShapeDefinition>& definitions)
{
    std::vector<std::uint8_t> out;
    putText(out, "Tarnkit-86 unifont 1.0\r\n\x1a");
    put16(out, static_cast<std::uint32_t>(definitions.size()));
    for (const ShapeDefinition& d : definitions) {
        const std::vector<std::uint8_t> bytes = record(d);
        put16(out, d.number);
        put16(out, static_cast<std::uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

ShapeDefinition ShapeFontBuilder::description(std::uint8_t above, std::uint8_t below, std::uint8_t modes,
                                              std::vector<std::uint8_t> more, const std::string& name)
{
    ShapeDefinition d{0, name, {above, below, modes}};
    d.bytes.insert(d.bytes.end(), more.begin(), more.end());
    d.bytes.push_back(0);
    return d;
}

std::vector<ShapeDefinition> ShapeFontBuilder::knownTextFont()
{
    std::vector<ShapeDefinition> font{description(8, 2, 0)};
    // Takes the bytes by value, so the 0 appended here does not pile up in the shared box.
    auto add = [&](char c, std::vector<std::uint8_t> bytes) {
        bytes.push_back(0);
        font.push_back({static_cast<std::uint16_t>(static_cast<unsigned char>(c)), std::string(1, c), bytes});
    };
    // A box 6 wide and 8 high, drawn from the origin, ending at (6, 0).
    const std::vector<std::uint8_t> box = {0x84, 0x60, 0x8C, 0x68, 2, 0x60, 1};
    add(' ', {2, 0x60});
    for (char c = 'A'; c <= 'Z'; ++c)
        if (c != 'I')
            add(c, box);
    add('I', {0x84, 2, 0x8C, 0x60, 1});
    for (char c = '0'; c <= '9'; ++c)
        add(c, box);
    add('?', box);
    add('%', box);
    // Skips the first element so that the font description stays in front while the characters are
    // ordered by code.
    std::sort(font.begin() + 1, font.end(),
              [](const ShapeDefinition& a, const ShapeDefinition& b) { return a.number < b.number; });
    return font;
}

void ShapeFontBuilder::write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace kodb::test
