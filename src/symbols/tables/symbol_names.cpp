/*
 * Checks symbol names character by character, repairs them on request, and makes names that are
 * unique within the process. The validators funnel into checkSymbolName, which asks characterValid
 * about each character and itself applies the rules that depend on position. Length is a separate
 * question, answered by checkNameLength and by kodbValidateName. The name maker shares a time
 * stamp and a counter between calls, both guarded by one lock.
 */
#include <kodb/symbols/tables/symbol_names.h>

#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/string_buf.h>

#include "database/header/symbol_name_hook.h"
#include "fonts/text_style_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace kodb {
namespace {

// Japanese iteration and sound marks and the prolonged-sound marks count as letters whatever the tables say.
bool isExtraLetter(char16_t c)
{
    return c == 0x3005 || (c >= 0x309B && c <= 0x309E) || (c >= 0x30FC && c <= 0x30FE) || c == 0xFF70 || c == 0xFF9E ||
           c == 0xFF9F;
}

bool isAlwaysInvalid(char16_t c)
{
    switch (c) {
    case u'"':
    case u'*':
    case u',':
    case u'/':
    case u':':
    case u';':
    case u'<':
    case u'=':
    case u'>':
    case u'?':
    case u'\\':
    case u'`': return true;
    default: return false;
    }
}

// A bar passes here under any rules, because only the caller knows its position and whether bars
// are allowed. seenNonSpace is what tells a leading space from an inner one.
bool characterValid(char16_t c, bool seenNonSpace, std::int32_t rules)
{
    const bool strict = (rules & kNameStrictRules) != 0;
    const bool letter = koutIsAlpha(c) != 0 || isExtraLetter(c);
    if (letter && c >= 0x2001 && c <= 0x2FFF && c != 0x226A && c != 0x226B && !(rules & kNameAllowWideLetters))
        return false;
    // Lower-case letters and the brace after z skip this block. The punctuation accepted inside it
    // returns early, so it passes under strict rules too, where the last test admits only letters
    // and digits.
    if (c >= 0x20 && c <= 0x7C && !(c >= u'a' && c <= u'{')) {
        if (c == u' ')
            return !strict && seenNonSpace;
        if (isAlwaysInvalid(c))
            return false;
        if (c == u'$' || c == u'-' || c == u'_' || c == u'|')
            return true;
    }
    // The soft hyphen is exempt, so a character table that classes it as a control cannot refuse
    // it.
    if (c != 0x00AD && koutIsCntrl(c))
        return false;
    if (strict)
        return letter || koutIsDigit(c) != 0;
    return true;
}

} // namespace

// Without repaired, the check stops at the first bad character, and examined includes that one.
// With repaired, it runs to the end and swaps each bad character for an underscore, so the length
// stays the same. The status still reports the fault: " a|" without allowBar gives "_a_" and
// eInvalidInput.
Tarn::ErrorStatus checkSymbolName(const char16_t* name, bool allowBar, bool strictRules, bool allowWideLetters,
                                  std::u16string* repaired, std::int32_t* examined)
{
    if (examined)
        *examined = 0;
    if (repaired)
        repaired->clear();
    if (!name || !name[0])
        return Tarn::eInvalidInput;
    const std::int32_t rules = (strictRules ? kNameStrictRules : 0) | (allowBar ? kNameAllowBar : 0) |
                               (allowWideLetters ? kNameAllowWideLetters : 0);
    std::size_t length = 0;
    while (name[length])
        ++length;
    bool seenNonSpace = false;
    bool faulty = false;
    for (std::size_t at = 0; at < length; ++at) {
        const char16_t c = name[at];
        bool valid = characterValid(c, seenNonSpace, rules);
        // A bar must stand between other characters: with allowBar "A|B" passes, "|B" and "A|" do
        // not.
        if (valid && c == u'|' && (!allowBar || at == 0 || at + 1 == length))
            valid = false;
        if (c != u' ')
            seenNonSpace = true;
        if (examined)
            ++*examined;
        if (!valid) {
            faulty = true;
            if (!repaired)
                return Tarn::eInvalidInput;
        }
        if (repaired)
            repaired->push_back(valid ? c : u'_');
    }
    // Trailing spaces are refused; a repair turns them into underscores.
    if (name[length - 1] == u' ') {
        faulty = true;
        if (repaired) {
            // Walks back from the end to the last character that is not a space, so "AB  " becomes
            // "AB__".
            for (std::size_t at = repaired->size(); at-- > 0 && (*repaired)[at] == u' ';)
                (*repaired)[at] = u'_';
        }
    }
    return faulty ? Tarn::eInvalidInput : Tarn::eOk;
}

Tarn::ErrorStatus validateSymbolName(const char16_t* name, std::int32_t rules)
{
    return checkSymbolName(name, (rules & kNameAllowBar) != 0, (rules & kNameStrictRules) != 0,
                           (rules & kNameAllowWideLetters) != 0, nullptr, nullptr);
}

// A null name counts as length 0 and passes.
Tarn::ErrorStatus checkNameLength(const char16_t* name, bool currentRules)
{
    const std::size_t length = name ? std::char_traits<char16_t>::length(name) : 0;
    if (!currentRules && length > 31)
        return Tarn::eStringTooLong;
    return length > 255 ? Tarn::eStringTooLong : Tarn::eOk;
}

Tarn::ErrorStatus checkViewCategoryName(const char16_t* name)
{
    return validateSymbolName(name, 0);
}

bool isValidSymbolName(const char16_t* name)
{
    return validateSymbolName(name, kNameAllowBar) == Tarn::eOk;
}

char16_t* uniqueRecordName(const char16_t* base)
{
    // One time stamp serves every name of the process; the counter tells them apart. Thread rule: taken under the
    // lock, so that two threads never give one name.
    static std::mutex lock;
    static std::tm stamp{};
    static std::int32_t counter = 0;
    char suffix[64];
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (counter == 0) {
            const std::time_t now = std::time(nullptr);
            localtime_r(&now, &stamp);
        }
        // tm_year counts from 1900 and tm_mon from 0, hence the remainder and the added one.
        std::snprintf(suffix, sizeof suffix, "_%02d%02d%02d%02d%02d%02d-%d", stamp.tm_year % 100, stamp.tm_mon + 1,
                      stamp.tm_mday, stamp.tm_hour, stamp.tm_min, stamp.tm_sec, counter++);
    }
    std::u16string name = base ? base : u"";
    for (const char* at = suffix; *at; ++at)
        name.push_back(static_cast<char16_t>(*at));
    // The caller owns the returned string.
    return copyName(name.c_str()).release();
}

} // namespace kodb

Tarn::ErrorStatus kodbValidateName(const char16_t* name, std::int32_t rules)
{
    constexpr std::int32_t kKnown = kNameShortLimit | kNameStrictRules | kNameAllowBar | kNameAllowWideLetters;
    if (!name || (rules & ~kKnown) != 0)
        return Tarn::eInvalidInput;
    KoStringBuf copy(name);
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(copy.kwszPtr(), rules);
    if (valid != Tarn::eOk)
        return valid;
    // kNameShortLimit takes effect only here, since validateSymbolName ignores it. A name that is
    // both too long and malformed therefore reports eInvalidInput.
    const std::int32_t limit = (rules & kNameShortLimit) ? 31 : 255;
    return copy.length() > limit ? Tarn::eStringTooLong : Tarn::eOk;
}
