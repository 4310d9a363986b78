/*
 * Loads a unicode shape font into a two-level table of byte records, answers lookups on it, and
 * draws text with it through the shape interpreter. Each record holds a name, a zero and then the
 * definition; the record of code 0 describes the font, and a byte of it sets the encoding. That
 * encoding decides whether single character codes are taken as they are or decoded through the
 * system code page first. Text drawing takes its characters as they are, expands the percent codes
 * and keeps overline and underline state between pen positions.
 */
#include "fonts/unicode_font.h"

#include "fonts/messages.h"
#include "fonts/shape_interpreter.h"
#include "foundation/basics/little_endian.h"
#include "runtime/host/fatal.h"

#include <kodb/platform/text/code_page_table.h>

#include <cstring>

using kodb::platform::File;
using kodb::platform::SystemError;

namespace {

// The 25 bytes that open a unicode font, all of which must match (the literal's closing zero is not one of them).
constexpr char kUnicodeHeader[] = "Tarnkit-86 unifont 1.0\r\n\x1a";
// Ties the literal to the 25 written out in loadFont's buffer and comparison, so a changed header
// text stops the build.
static_assert(sizeof kUnicodeHeader == 26);

// A short read counts as a failure, even when the file itself reports success.
bool readExactly(File& file, void* out, std::size_t size)
{
    std::size_t count = 0;
    return file.read(out, size, count) == SystemError::success && count == size;
}

// The value is left as it was when the read fails.
bool readU16(File& file, std::uint16_t& value)
{
    std::uint8_t b[2];
    if (!readExactly(file, b, 2))
        return false;
    value = kodb::loadLe16(b);
    return true;
}

} // namespace

void CShFont::clear()
{
    for (auto& page : mPages)
        page.reset();
    mRecordCount = 0;
    mLoaded = false;
}

// The old contents go first, and any failure clears the table again, so a font that did not load
// offers no glyphs.
bool CShFont::loadFont(File& file)
{
    clear();
    char header[25];
    std::uint16_t count = 0;
    bool ok = readExactly(file, header, sizeof header) && std::memcmp(header, kUnicodeHeader, 25) == 0 &&
              readU16(file, count);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        std::uint16_t code = 0, length = 0;
        if (!readU16(file, code) || !readU16(file, length)) {
            ok = false;
            break;
        }
        // The high byte picks the page and the low byte the slot: code 0x2205 lands in page 0x22,
        // slot 0x05. Pages are made when the first code needs them.
        std::unique_ptr<Page>& page = mPages[code >> 8];
        if (!page)
            page = std::make_unique<Page>();
        auto& entry = (*page)[code & 0xFF];
        // The first record of a code wins. The later one's bytes must still be skipped, or the
        // next code and length would be read from the middle of its data.
        if (entry) {
            kodb::printMessage(kodb::msg::glyphDuplicate, static_cast<int>(code));
            ok = file.seek(length, kodb::platform::SeekOrigin::current) == SystemError::success;
            continue;
        }
        // A record of length 0 is still stored as an empty vector, so its code counts as present
        // and a repeat of it as a duplicate.
        auto record = std::make_unique<std::vector<std::uint8_t>>(length);
        if (!readExactly(file, record->data(), length)) {
            ok = false;
            break;
        }
        entry = std::move(record);
    }
    if (!ok) {
        clear();
        return false;
    }
    // This is the count from the file, so skipped duplicates are included.
    mRecordCount = count;
    // Must come after the loop, because it looks up the record of code 0. Without that record, or
    // when it is too short, the encoding is 0.
    mEncoding = descriptionByte(3);
    mLoaded = true;
    return true;
}

const std::vector<std::uint8_t>* CShFont::glyph(std::uint16_t code) const
{
    const std::unique_ptr<Page>& page = mPages[code >> 8];
    return page ? (*page)[code & 0xFF].get() : nullptr;
}

// Gives the index just past the name's closing zero. A record without a zero gives size() + 1, so
// callers must check the result against the size before they index with it.
std::size_t CShFont::definitionStart(const std::vector<std::uint8_t>& record)
{
    std::size_t at = 0;
    while (at < record.size() && record[at] != 0)
        ++at;
    return at + 1;
}

// Counts from the byte after the name: with a two-letter name the definition starts at 3, so index
// 3 reads byte 6 of the record.
std::uint8_t CShFont::descriptionByte(std::size_t index) const
{
    const std::vector<std::uint8_t>* description = glyph(0);
    if (!description)
        return 0;
    const std::size_t at = definitionStart(*description) + index;
    return at < description->size() ? (*description)[at] : 0;
}

// The name is left unchanged when the code has no record. A record without a closing zero is taken
// whole as the name.
bool CShFont::getName(std::uint16_t code, std::string& name) const
{
    const std::vector<std::uint8_t>* record = glyph(code);
    if (!record)
        return false;
    const std::size_t end = definitionStart(*record) - 1;
    name.assign(record->begin(), record->begin() + static_cast<std::ptrdiff_t>(std::min(end, record->size())));
    return true;
}

// With encoding 0 the code belongs to the system code page. A high byte that is a lead byte is
// decoded together with the low byte; otherwise the low byte alone is decoded, so 0x0041 is looked
// up as byte 0x41.
bool CShFont::hasGlyph(std::uint16_t code) const
{
    if (mEncoding != 0)
        return hasGlyphCode(code);
    const kodb::CodePageTable* table = kodb::codePageTable(kodb::systemCodePage());
    if (!table)
        return false;
    const auto high = static_cast<std::uint8_t>(code >> 8);
    const char16_t wide = (high != 0 && table->isLeadByte(high)) ? table->decode(high, static_cast<std::uint8_t>(code))
                                                                 : table->decode(static_cast<std::uint8_t>(code));
    // A decoded 0 means that there is no such character, unless 0 was asked for.
    return (wide != 0 || code == 0) && hasGlyphCode(wide);
}

// Both ends are 0 for an empty font. The record of code 0 counts as well, so a font that has it
// starts its range at 0.
void CShFont::codeRange(std::uint16_t& first, std::uint16_t& last) const
{
    first = 0;
    last = 0;
    bool any = false;
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop.
    for (std::uint32_t code = 0; code < 0x10000; ++code) {
        if (!mPages[code >> 8]) {
            // Jumps to the last code of the missing page; the loop's increment then enters the
            // next one.
            code |= 0xFF;
            continue;
        }
        if (glyph(static_cast<std::uint16_t>(code))) {
            if (!any)
                first = static_cast<std::uint16_t>(code);
            last = static_cast<std::uint16_t>(code);
            any = true;
        }
    }
}

namespace {

/// An open overline or underline of a unicode font's text.
struct FontLine
{
    bool open = false;
    KoGePoint3d start;
};

// The line is moved back by 0.15 and up or down by dy, in the units of the shape transform.
void closeFontLine(FontLine& line, double dy)
{
    CShFont::controlCode1(line.open, line.start, -0.15, dy);
}

// The first call notes the pen position and the second draws from there to the pen's position by
// then. Vertical text gets no such lines.
void toggleFontLine(FontLine& line, double dy)
{
    if (kodb::shapeStyleState().vertical)
        return;
    if (line.open) {
        closeFontLine(line, dy);
    } else {
        line.open = true;
        line.start = kodb::getfontcurpos();
    }
}

} // namespace

// Both ends are moved by the same offset, which is transformed as a vector and so turns and scales
// with the text. Clearing the flag makes a second call do nothing.
void CShFont::controlCode1(bool& flag, const KoGePoint3d& start, double dx, double dy)
{
    if (!flag)
        return;
    const KoGeVector3d offset = KoGeVector3d(dx, dy, 0).transformBy(kodb::shapeTransform());
    kodb::shapeLine(start + offset, kodb::getfontcurpos() + offset);
    flag = false;
}

void CShFont::doTracking()
{
    kodb::trackCharacter();
}

std::int32_t CShFont::drawUCChar(std::uint16_t code)
{
    // A space counts its advance while a horizontal text is measured.
    if (code == u' ' && kodb::sizeOnlyMode() == 1 && !kodb::shapeStyleState().vertical) {
        kodb::setSizeOnlyMode(2);
        const std::int32_t result = kodb::shdraw(code, true);
        kodb::setSizeOnlyMode(1);
        return result;
    }
    return kodb::shdraw(code, true);
}

// Decodes as hasGlyph does, and returns -1 without drawing when the code page is not available or
// has no such character.
std::int32_t CShFont::drawChar(std::uint16_t character)
{
    if (mEncoding != 0)
        return drawUCChar(character);
    const kodb::CodePageTable* table = kodb::codePageTable(kodb::systemCodePage());
    if (!table)
        return -1;
    const auto high = static_cast<std::uint8_t>(character >> 8);
    const char16_t wide = (high != 0 && table->isLeadByte(high))
                              ? table->decode(high, static_cast<std::uint8_t>(character))
                              : table->decode(static_cast<std::uint8_t>(character));
    if (wide == 0 && character != 0)
        return -1;
    return drawUCChar(wide);
}

// Returns how many characters the text comes to once its codes are expanded. Despite its name,
// percent decides whether anything is drawn; raw is what turns the codes off. With percent false
// the text is just counted.
std::int32_t CShFont::drawText(const char16_t* text, bool percent, std::int32_t count, bool raw)
{
    if (!text || count == 0)
        return 0;
    std::size_t limit = 0;
    if (count < -1) {
        // A count below -1 gives the length as its complement and does not stop at a zero: -6
        // means exactly 5 raw characters, all of which must be readable.
        limit = static_cast<std::size_t>(~count);
        raw = true;
    } else {
        while (text[limit] != 0 && (count < 0 || limit < static_cast<std::size_t>(count)))
            ++limit;
    }
    std::int32_t handled = 0;
    auto draw = [&](char16_t c) {
        ++handled;
        if (percent && drawUCChar(c) != 0)
            kodb::printMessage(kodb::msg::glyphInterrupted, static_cast<int>(c));
    };
    FontLine overline, underline;
    int pending = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        const char16_t c = text[i];
        if (raw) {
            draw(c);
            continue;
        }
        // pending counts the percent signs in a row. Three of them draw one percent sign.
        if (c == u'%') {
            if (++pending == 3) {
                draw(u'%');
                pending = 0;
            }
            continue;
        }
        // A single percent sign was plain text, so it is drawn now, ahead of the character after
        // it.
        if (pending == 1) {
            draw(u'%');
            pending = 0;
            draw(c);
            continue;
        }
        if (pending == 0) {
            draw(c);
            continue;
        }
        pending = 0;
        switch (c) {
        case u'c':
        case u'C': draw(0x2205); break;
        case u'd':
        case u'D': draw(0x00B0); break;
        case u'p':
        case u'P': draw(0x00B1); break;
        case u'o':
        case u'O':
            if (percent)
                toggleFontLine(overline, 1.2);
            break;
        case u'u':
        case u'U':
            if (percent)
                toggleFontLine(underline, -0.2);
            break;
        default:
            if (c >= u'0' && c <= u'9') {
                int value = c - u'0';
                // Takes at most three digits in all: "%%0651" draws character 65 and then an
                // ordinary 1.
                for (int more = 0; more < 2 && i + 1 < limit && text[i + 1] >= u'0' && text[i + 1] <= u'9'; ++more)
                    value = value * 10 + (text[++i] - u'0');
                draw(static_cast<char16_t>(value));
            } else {
                // An unknown code loses its percent signs and keeps its letter: "%%x" draws x.
                draw(c);
            }
        }
    }
    // One percent sign at the end is text; two at the end are an unfinished code and draw nothing.
    if (pending == 1)
        draw(u'%');
    // Lines that the text left open run to the final pen position.
    if (percent) {
        closeFontLine(overline, 1.2);
        closeFontLine(underline, -0.2);
    }
    return handled;
}
