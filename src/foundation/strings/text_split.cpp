/*
 * Splits text into tokens and rewrites the separators in numbers. The splitter makes one pass,
 * collecting characters in a token that is stored at a delimiter, at a closing quote or at the
 * end; flags remember what came just before, so that empty tokens appear where they should. The
 * number functions share one routine, which builds its result apart and then copies it to the
 * caller's buffer or to memory from malloc.
 */
#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/strings/text_split.h>
#include <kodb/platform/text/characters.h>

#include <cstdlib>
#include <cstring>

namespace {

// text must be the start of the whole string, because the run of backslashes is counted back from
// the character at position at.
bool oddBackslashesBefore(const char16_t* text, const char16_t* at)
{
    return kodbIsEscapedChar(text, static_cast<std::int32_t>(at - text), u'\\');
}

bool isDelimiter(char16_t c, const char16_t* delimiters)
{
    for (const char16_t* d = delimiters; *d; ++d)
        if (*d == c)
            return true;
    return false;
}

void trim(std::u16string& token)
{
    std::size_t first = 0;
    while (first < token.size() && kodb::text::isSpace(token[first]))
        ++first;
    std::size_t last = token.size();
    while (last > first && kodb::text::isSpace(token[last - 1]))
        --last;
    token = token.substr(first, last - first);
}

} // namespace

// Returns the number of tokens; old contents of tokens are discarded even for null text. Without
// merging "a,,b" gives "a", "" and "b"; with merging the empty one disappears.
std::int32_t kodbSplitText(const char16_t* text, const char16_t* delimiters, std::vector<std::u16string>& tokens,
                           std::uint32_t options)
{
    using namespace kodb;
    tokens.clear();
    if (!text)
        return 0;
    if (!delimiters)
        delimiters = u"";
    const bool merge = (options & split::kMergeDelimiters) != 0;
    // Dropping empty tokens takes effect only together with merging.
    const bool dropEmpty = merge && (options & split::kDropEmpty) != 0;
    const bool quotes = (options & split::kQuotes) != 0;
    const bool escapes = (options & split::kEscapes) != 0;

    std::u16string token;
    auto store = [&]() {
        // Trimming comes before the test for emptiness, so a token of spaces alone can be dropped
        // too. Quoted tokens are trimmed as well.
        if (options & split::kTrim)
            trim(token);
        if (!(dropEmpty && token.empty()))
            tokens.push_back(token);
        token.clear();
    };
    const char16_t* p = text;
    if (merge)
        while (*p && isDelimiter(*p, delimiters))
            ++p;
    char16_t openQuote = 0;
    bool afterDelimiter = false;
    bool justClosed = false; // a closing quote stored the token; the delimiter after it only separates
    for (; *p; ++p) {
        const char16_t c = *p;
        const bool escaped = oddBackslashesBefore(text, p);
        // An escaped quote is plain data, and its backslash stays in the token. This holds without
        // the escape option, which concerns delimiters only.
        if (quotes && !escaped && (c == u'"' || c == u'\'')) {
            if (openQuote == 0) {
                // Opening a quote stores nothing, so text before it joins the quoted part: ab"cd"
                // is the one token abcd. The other kind of quote inside is an ordinary character.
                openQuote = c;
                afterDelimiter = false;
                justClosed = false;
                continue;
            }
            if (openQuote == c) {
                openQuote = 0;
                store();
                afterDelimiter = false;
                justClosed = true;
                continue;
            }
        }
        if (openQuote == 0 && isDelimiter(c, delimiters) && !(escapes && escaped)) {
            // For "a",b the closing quote has already stored a, so the comma must not add an empty
            // token.
            if (!justClosed || !token.empty())
                store();
            justClosed = false;
            afterDelimiter = true;
            if (merge)
                while (p[1] && isDelimiter(p[1], delimiters))
                    ++p;
            continue;
        }
        token.push_back(c);
        afterDelimiter = false;
        justClosed = false;
    }
    // A delimiter at the end leaves one more empty token, so "a," gives "a" and "". An unclosed
    // quote is stored with what it has gathered.
    if (!token.empty() || openQuote != 0 || afterDelimiter)
        store();
    return static_cast<std::int32_t>(tokens.size());
}

// -1 for group or decimal takes the user's setting; a group of 0 means no grouping, a decimal of 0
// keeps the point. With ',' and '.', "1234567.891" becomes "1,234,567.891". Without a buffer the
// result comes from malloc and the caller must free it.
char16_t* regroupNumberText(const char16_t* source, std::int32_t group, std::int32_t decimal, char16_t* out,
                            std::int32_t size)
{
    if (!out && size != 0)
        return nullptr;
    // The user's separators are those of the international settings.
    if (group == -1)
        group = kodb::internationalSettings().thousandSeparator;
    if (decimal == -1)
        decimal = kodb::internationalSettings().decimalSeparator;
    std::u16string result;
    bool inFraction = false;
    const char16_t* p = source ? source : u"";
    while (*p) {
        if (!inFraction && kodb::text::isDigit(*p)) {
            std::size_t run = 0;
            while (kodb::text::isDigit(p[run]))
                ++run;
            for (std::size_t i = 0; i < run; ++i) {
                result.push_back(p[i]);
                // Counting the digits still to come puts separators in the right places from the
                // left: with seven digits they follow the first, where six remain, and the fourth,
                // where three remain.
                const std::size_t after = run - i - 1;
                if (group > 0 && after > 0 && after % 3 == 0)
                    result.push_back(static_cast<char16_t>(group));
            }
            p += run;
            continue;
        }
        if (*p == u'.' && kodb::text::isDigit(p[1])) {
            result.push_back(decimal > 0 ? static_cast<char16_t>(decimal) : u'.');
            inFraction = true;
            ++p;
            continue;
        }
        // The first character that is no digit ends the fraction, so a later number in the same
        // text is grouped again.
        if (inFraction && !kodb::text::isDigit(*p))
            inFraction = false;
        result.push_back(*p++);
    }
    if (!out) {
        auto* copy = static_cast<char16_t*>(std::malloc((result.size() + 1) * sizeof(char16_t)));
        if (!copy)
            return nullptr;
        std::memcpy(copy, result.c_str(), (result.size() + 1) * sizeof(char16_t));
        return copy;
    }
    if (size <= 0)
        return out;
    // One unit is kept for the terminator and a longer result is cut. The source is no longer read
    // here, so out may be the same memory.
    const std::size_t n =
        result.size() < static_cast<std::size_t>(size - 1) ? result.size() : static_cast<std::size_t>(size - 1);
    std::memcpy(out, result.data(), n * sizeof(char16_t));
    out[n] = 0;
    return out;
}

char16_t* IS_ReformatNumber(const char16_t* source, char16_t* out, std::int32_t size)
{
    return regroupNumberText(source, -1, -1, out, size);
}

// Takes the separators after the buffer, while regroupNumberText expects them before it.
char16_t* IS_ReformatDimNumber(const char16_t* source, char16_t* out, std::int32_t size, std::int32_t group,
                               std::int32_t decimal)
{
    return regroupNumberText(source, group, decimal, out, size);
}

// An odd run of escape characters just before position escapes it; in an even run they escape one
// another. One backslash before a comma gives true, two give false.
bool kodbIsEscapedChar(const char16_t* text, std::int32_t position, char16_t escape)
{
    if (!text || position <= 0)
        return false;
    int count = 0;
    for (std::int32_t i = position; i > 0 && text[i - 1] == escape; --i)
        ++count;
    return count % 2 == 1;
}

char16_t* IS_ReformatNumberText(const char16_t* source, std::int32_t group, std::int32_t decimal, char16_t* out,
                                std::int32_t size)
{
    return regroupNumberText(source, group, decimal, out, size);
}
