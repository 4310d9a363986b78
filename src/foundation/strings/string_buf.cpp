/*
 * Rewrites the escapes \U+XXXX and \M+NXXXX as the characters they name, and keeps a string buffer
 * that does so on demand. Assignment stores the raw text as state 0; the first request for a
 * pointer normalises it in place, and a text that needed no decoding is marked 1, or 2 once
 * upper-cased, so that later requests skip the scan. Short texts live in an array inside the
 * object, longer ones in a block from new[] that clear() frees. The pointers handed out lead into
 * that storage, so assigning, clearing or destroying the buffer ends their use.
 */
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>

#include "foundation/strings/ascii_case.h"

#include <cstring>
#include <vector>

namespace {

std::int32_t lengthOf(const char16_t* text)
{
    std::int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

bool startsEscape(const char16_t* p)
{
    return p[0] == u'\\' && (p[1] == u'U' || p[1] == u'u' || p[1] == u'M' || p[1] == u'm');
}

} // namespace

// outSize counts the terminator, so at most outSize - 1 units are written and the rest is dropped
// without notice. The result is the number written: "\U+0041b" gives "Ab" and 2.
std::int32_t kodb::kodbNormalizeEscapes(const char16_t* source, char16_t* out, std::int32_t outSize, bool upper)
{
    if (!out || outSize <= 0)
        return 0;
    std::int32_t w = 0;
    auto put = [&](char16_t c) {
        if (w < outSize - 1)
            out[w++] = upper ? text::toUpper(c) : c;
    };
    for (const char16_t* p = source ? source : u""; *p;) {
        char16_t unit = 0;
        if (getVUD(p, &unit)) {
            put(unit);
            p += 7;
            continue;
        }
        if (p[0] == u'\\' && (p[1] | 0x20) == u'm' && p[2] == u'+' && p[3]) {
            const std::uint32_t page = codePageOfEscapeDigit(p[3]);
            // p[3] is not the terminator here, so p + 4 is at worst the terminator itself, where
            // readHex4 stops with -1.
            const std::int32_t code = page ? readHex4(p + 4) : -1;
            if (code >= 0) {
                const auto first = static_cast<std::uint8_t>(code >> 8);
                const auto second = static_cast<std::uint8_t>(code & 0xFF);
                if (second == 0) { // names no character: dropped
                    p += 8;
                    continue;
                }
                const CodePageTable* table = codePageTable(page);
                // A zero high byte marks a single-byte code: 00E9 is looked up as E9, 8140 as the
                // pair 81 40.
                const char16_t c = !table ? 0 : first == 0 ? table->decode(second) : table->decode(first, second);
                if (c != 0) {
                    put(c);
                    p += 8;
                    continue;
                }
            }
        }
        // An escape that could not be decoded loses nothing: its backslash is copied here and the
        // rest follows as ordinary characters.
        put(*p++);
    }
    out[w] = 0;
    return w;
}

KoStringBuf::KoStringBuf(const char16_t* text) : mText(mInline)
{
    mInline[0] = 0;
    *this = text;
}

KoStringBuf::~KoStringBuf()
{
    clear();
}

void KoStringBuf::clear()
{
    // The inline array is part of the object, so only a block from new[] may be deleted.
    if (mText != mInline)
        delete[] mText;
    mText = mInline;
    mCapacity = kInline;
    mState = 0;
    mInline[0] = 0;
}

KoStringBuf& KoStringBuf::operator=(const char16_t* text)
{
    if (!text || !*text) {
        clear();
        return *this;
    }
    const std::int32_t length = lengthOf(text);
    // The new text may point into this very buffer, for instance past a prefix; that overlap needs
    // the memmove below, while memcpy serves separate memory.
    if (static_cast<std::uint32_t>(length) < mCapacity && (text < mText || text >= mText + mCapacity)) {
        std::memcpy(mText, text, (static_cast<std::size_t>(length) + 1) * sizeof(char16_t));
        mState = 0;
    } else if (static_cast<std::uint32_t>(length) < mCapacity) {
        std::memmove(mText, text, (static_cast<std::size_t>(length) + 1) * sizeof(char16_t));
        mState = 0;
    } else {
        assignInternal(text, length);
    }
    return *this;
}

void KoStringBuf::assignInternal(const char16_t* text, std::int32_t length)
{
    // One unit is for the terminator and eight are spare: a text of 300 units gets 309, so a later
    // one of up to 308 reuses the block. The copy comes before clear(), because the text may lie
    // in the block that clear() deletes.
    auto* block = new char16_t[static_cast<std::size_t>(length) + 9];
    std::memcpy(block, text, static_cast<std::size_t>(length) * sizeof(char16_t));
    block[length] = 0;
    clear();
    mText = block;
    mCapacity = static_cast<std::uint32_t>(length) + 9;
}

std::int32_t KoStringBuf::length() const
{
    return lengthOf(mText);
}

void KoStringBuf::normalizeInternal(bool upper)
{
    bool needsWork = false;
    for (char16_t* p = mText; *p; ++p) {
        if (upper)
            *p = kodb::asciiUpper(*p);
        if (startsEscape(p) || (upper && *p > 127))
            needsWork = true;
    }
    if (!needsWork) {
        mState = upper ? 2 : 1;
        return;
    }
    const std::int32_t length = this->length();
    // Each escape of seven or eight units shrinks to one or none, so the result never outgrows the
    // source and length + 1 units suffice.
    std::vector<char16_t> work(static_cast<std::size_t>(length) + 1);
    const std::int32_t n =
        kodb::kodbNormalizeEscapes(mText, work.data(), static_cast<std::int32_t>(work.size()), upper);
    if (static_cast<std::uint32_t>(n) < mCapacity) {
        std::memcpy(mText, work.data(), (static_cast<std::size_t>(n) + 1) * sizeof(char16_t));
    } else {
        auto* block = new char16_t[static_cast<std::size_t>(n) + 1];
        std::memcpy(block, work.data(), (static_cast<std::size_t>(n) + 1) * sizeof(char16_t));
        clear();
        mText = block;
        mCapacity = static_cast<std::uint32_t>(n) + 1;
    }
    // The state stays raw: a later request normalises again, which is harmless on a normalised text.
}

const char16_t* KoStringBuf::kwszPtr()
{
    if (mState == 0)
        normalizeInternal(false);
    return mText;
}

// Upper-casing overwrites the stored text, so kwszPtr returns the upper-case form from then on.
const char16_t* KoStringBuf::kwszNormalized()
{
    if (mState != 2)
        normalizeInternal(true);
    return mText;
}

// Works on the text as it stands, without decoding escapes first. A text of blanks alone becomes
// empty, because the second loop stops at first.
const char16_t* KoStringBuf::trimWhiteSpace()
{
    const std::int32_t length = this->length();
    std::int32_t first = 0;
    while (first < length && (kodb::text::isSpace(mText[first]) || kodb::text::isBlank(mText[first])))
        ++first;
    std::int32_t last = length;
    while (last > first && (kodb::text::isSpace(mText[last - 1]) || kodb::text::isBlank(mText[last - 1])))
        --last;
    std::memmove(mText, mText + first, static_cast<std::size_t>(last - first) * sizeof(char16_t));
    mText[last - first] = 0;
    return mText;
}

// A text is normal when decoding leaves it unchanged: "\U+0041" becomes "A" and fails. Null counts
// as empty and passes.
bool KoStringBuf::isXStrNorm(const char16_t* text)
{
    KoStringBuf buffer(text);
    return std::u16string_view(buffer.kwszPtr()) == std::u16string_view(text ? text : u"");
}

bool KoStringBuf::isXStrUcase(const char16_t* text)
{
    KoStringBuf buffer(text);
    return std::u16string_view(buffer.kwszNormalized()) == std::u16string_view(text ? text : u"");
}
