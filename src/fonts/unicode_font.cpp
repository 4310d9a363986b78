/*
 * Loads a font file into a table of pages and answers lookups from memory. loadFont checks the
 * header and then stores counted records one by one; a failure on the way empties the table again.
 * Every other lookup goes through glyph, which splits a code into page and entry, and the record
 * of code 0 doubles as the font's description. hasGlyph depends on the encoding that loadFont
 * takes from that description.
 */
#include "fonts/unicode_font.h"

#include "fonts/messages.h"
#include "runtime/host/fatal.h"

#include <kodb/platform/text/code_page_table.h>

#include <cstring>

using kodb::platform::File;
using kodb::platform::SystemError;

namespace {

constexpr char kUnicodeHeader[25] = {'T', 'a', 'r', 'n', 'k', 'i', 't', '-', '8', '6',  ' ',  'u', 'n',
                                     'i', 'f', 'o', 'n', 't', ' ', '1', '.', '0', '\r', '\n', 0x1A};

bool readExactly(File& file, void* out, std::size_t size)
{
    std::size_t count = 0;
    return file.read(out, size, count) == SystemError::success && count == size;
}

bool readU16(File& file, std::uint16_t& value)
{
    std::uint8_t b[2];
    if (!readExactly(file, b, 2))
        return false;
    // The low byte comes first: 0x34 0x12 gives 0x1234.
    value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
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
        std::unique_ptr<Page>& page = mPages[code >> 8];
        if (!page)
            page = std::make_unique<Page>();
        auto& entry = (*page)[code & 0xFF];
        // The duplicate's bytes must still be skipped, or the next code would be read from the
        // middle of this record. It counts in mRecordCount all the same.
        if (entry) {
            kodb::printMessage(kodb::msg::glyphDuplicate, static_cast<int>(code));
            ok = file.seek(length, kodb::platform::SeekOrigin::current) == SystemError::success;
            continue;
        }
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
    mRecordCount = count;
    // Read only now because the record of code 0 may stand anywhere among the records.
    mEncoding = descriptionByte(3);
    mLoaded = true;
    return true;
}

const std::vector<std::uint8_t>* CShFont::glyph(std::uint16_t code) const
{
    const std::unique_ptr<Page>& page = mPages[code >> 8];
    return page ? (*page)[code & 0xFF].get() : nullptr;
}

// For a record of 'A', 0, 7 the result is 2. Without a zero byte it is the size plus 1, past the
// end, so callers must check it against the size.
std::size_t CShFont::definitionStart(const std::vector<std::uint8_t>& record)
{
    std::size_t at = 0;
    while (at < record.size() && record[at] != 0)
        ++at;
    return at + 1;
}

std::uint8_t CShFont::descriptionByte(std::size_t index) const
{
    const std::vector<std::uint8_t>* description = glyph(0);
    if (!description)
        return 0;
    const std::size_t at = definitionStart(*description) + index;
    return at < description->size() ? (*description)[at] : 0;
}

bool CShFont::getName(std::uint16_t code, std::string& name) const
{
    const std::vector<std::uint8_t>* record = glyph(code);
    if (!record)
        return false;
    const std::size_t end = definitionStart(*record) - 1;
    name.assign(record->begin(), record->begin() + static_cast<std::ptrdiff_t>(std::min(end, record->size())));
    return true;
}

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
    // A decoded 0 means no character, except for code 0 itself, so a failed conversion does not
    // find the description record.
    return (wide != 0 || code == 0) && hasGlyphCode(wide);
}

void CShFont::codeRange(std::uint16_t& first, std::uint16_t& last) const
{
    first = 0;
    last = 0;
    bool any = false;
    for (std::uint32_t code = 0; code < 0x10000; ++code) {
        if (!mPages[code >> 8]) {
            // Jumps to the last code of the missing page, and the loop's increment then enters the
            // next: 0x100 becomes 0x1FF, then 0x200.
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
