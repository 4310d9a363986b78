/*
 * Works out, for UTF-16 text, where a caret, a word or a line may stop, in which runs
 * mixed-direction text is shown, and how text reads reversed or in another case, with ICU
 * supplying the Unicode rules. Flags and runs are indexed by code unit, so a surrogate pair takes
 * two entries. The flag passes start from zeroed bytes and OR in their own bits, and the selection
 * pass reads bits set by earlier ones. Break iterators belong to a thread and are pointed at each
 * text in turn. An ICU failure yields a plain result, not an error.
 */
#include "text/editor/script_service.h"

#include "text/editor/char_classes.h"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <bitset>
#include <memory>

namespace kodb::text::script {

namespace {

const UChar* icu(std::u16string_view text)
{
    // A view has no terminating zero, so the pointer is only good together with the view's length.
    return reinterpret_cast<const UChar*>(text.data());
}

/// A break iterator of each kind for each thread, set to each text in turn: opening one costs far more than
/// pointing it at another text.
struct Iterators
{
    UBreakIterator* character = nullptr;
    UBreakIterator* word = nullptr;
    UBreakIterator* line = nullptr;
    Iterators()
    {
        UErrorCode status = U_ZERO_ERROR;
        character = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        // ICU calls do nothing when handed a failed status, so without the reset one failed open
        // would stop the next ones too. A kind that fails stays null, and eachBoundary then marks
        // nothing for it.
        status = U_ZERO_ERROR;
        word = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
        status = U_ZERO_ERROR;
        line = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    }
    ~Iterators()
    {
        for (UBreakIterator* i : {character, word, line})
            if (i)
                ubrk_close(i);
    }
    // The destructor closes the handles; a copy would close them a second time.
    Iterators(const Iterators&) = delete;
    Iterators& operator=(const Iterators&) = delete;
};

// Thread rule: each thread's own.
Iterators& iterators()
{
    thread_local Iterators instance;
    return instance;
}

// Calls mark with each boundary that has a code unit after it. The boundary at the end of the text
// is dropped because the flag arrays have no entry there: "ab" has character boundaries 0, 1 and
// 2, and mark gets 0 and 1.
template <typename Mark>
void eachBoundary(UBreakIterator* iterator, std::u16string_view text, Mark mark)
{
    if (!iterator)
        return;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, icu(text), static_cast<std::int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return;
    for (std::int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
        if (at < static_cast<std::int32_t>(text.size()))
            mark(at, iterator);
}

/// The code units that form a cluster of their own whatever stands beside them (no mark, joiner, jamo, regional
/// indicator, control or surrogate): between two of them the cluster rules always break.
const std::bitset<0x10000>& clusterAlone()
{
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> t;
        // The counter is wider than 16 bits; a char16_t would wrap to 0 and never end the loop.
        for (UChar32 c = 0; c < 0x10000; ++c)
            t[static_cast<std::size_t>(c)] =
                !U16_IS_SURROGATE(c) && u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
        return t;
    }();
    return table;
}

/// Marks where a caret may stop. Most text is made only of characters that stand alone, and stops before every
/// one of them; the others take the cluster iterator.
void markCharacterStops(std::u16string_view text, std::vector<std::uint8_t>& out)
{
    const std::bitset<0x10000>& alone = clusterAlone();
    if (std::all_of(text.begin(), text.end(), [&](char16_t c) { return alone[c]; })) {
        for (std::uint8_t& v : out)
            v |= kCharacterStop;
        return;
    }
    eachBoundary(iterators().character, text, [&](std::int32_t at, UBreakIterator*) { out[at] |= kCharacterStop; });
}

void markSoftBreaks(std::u16string_view text, std::vector<std::uint8_t>& out)
{
    eachBoundary(iterators().line, text, [&](std::int32_t at, UBreakIterator*) {
        // The start of a text is a boundary to ICU but no place to wrap. "ab cd" has line
        // boundaries 0, 3 and 5, and only 3 gets the flag.
        if (at > 0)
            out[at] |= kSoftBreak;
    });
}

} // namespace

std::vector<std::uint8_t> breakTraits(std::u16string_view text)
{
    std::vector<std::uint8_t> out(text.size(), 0);
    if (text.empty())
        return out;
    markCharacterStops(text, out);
    markSoftBreaks(text, out);
    return out;
}

std::vector<std::uint8_t> traits(std::u16string_view text)
{
    std::vector<std::uint8_t> out(text.size(), 0);
    if (text.empty())
        return out;
    Iterators& its = iterators();
    markCharacterStops(text, out);
    eachBoundary(its.word, text, [&](std::int32_t at, UBreakIterator*) {
        // ICU also reports a boundary before the space between words. In "ab cd" the boundaries
        // are 0, 2, 3 and 5, and the stops are 0 and 3.
        if (!u_isUWhiteSpace(text[static_cast<std::size_t>(at)]))
            out[at] |= kWordStop;
    });
    markSoftBreaks(text, out);
    // Words for selection change only where white space, ideographs, characters of no kind and the rest meet:
    // punctuation and apostrophes stay with the word they touch, and a run of ideographs is one word.
    auto group = [&](std::size_t i) {
        // Reads the flag that the next loop sets, so the group may be asked for only after that
        // loop has run.
        if (out[i] & kWhiteSpace)
            return 2;
        const std::int32_t kind = chars::CharType(text[i]);
        return kind == chars::kIdeograph ? 3 : kind == chars::kOther ? 0 : 4;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (u_isUWhiteSpace(c) || c == u'\t')
            out[i] |= kWhiteSpace;
        // A surrogate without its partner is invalid: in D800 D800 DC00 only the first unit is
        // marked, as the other two form a pair.
        if (U16_IS_TRAIL(c) && !(i > 0 && U16_IS_LEAD(text[i - 1])))
            out[i] |= kInvalid;
        if (U16_IS_LEAD(c) && !(i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])))
            out[i] |= kInvalid;
    }
    // Equal to no group, so a text that opens with a word gets a stop at 0.
    int previous = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Units inside a cluster neither get a stop nor change the group, so a combining mark
        // cannot split a word.
        if (!(out[i] & kCharacterStop))
            continue;
        const int g = group(i);
        if (g != previous && g != 2)
            out[i] |= kSelectionWordStop;
        // White space gets no stop but is remembered, so the second word of "ab cd" gets one at 3
        // though its group is that of the first.
        previous = g;
    }
    return out;
}

// Runs come in visual order from left to right; each holds its first and last logical index, both
// inclusive.
std::vector<BidiRun> visualRuns(std::u16string_view text, bool rightToLeftBase)
{
    std::vector<BidiRun> runs;
    const auto n = static_cast<std::int32_t>(text.size());
    if (n == 0)
        return runs;
    // The shortcut needs a left-to-right base: with a right-to-left one even "abc!" makes two
    // runs, 3 to 3 and then 0 to 2.
    if (!rightToLeftBase && !hasRightToLeft(text)) {
        runs.push_back({0, n - 1, false});
        return runs;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(n, 0, &status), ubidi_close);
    // The base is given as an explicit level, so the first strong character of the text does not
    // choose it. ICU keeps a pointer to the text, which must outlive the bidi object.
    if (U_SUCCESS(status))
        ubidi_setPara(bidi.get(), icu(text), n, rightToLeftBase ? 1 : 0, nullptr, &status);
    const std::int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi.get(), &status) : 0;
    if (U_FAILURE(status) || count <= 0) {
        runs.push_back({0, n - 1, false});
        return runs;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t start = 0, length = 0;
        const UBiDiDirection d = ubidi_getVisualRun(bidi.get(), i, &start, &length);
        runs.push_back({start, start + length - 1, d == UBIDI_RTL});
    }
    return runs;
}

bool hasRightToLeft(std::u16string_view text)
{
    for (char16_t c : text) {
        if (c < 0x0590)
            continue;
        // Embedding, override and isolate controls count as well, since they can reorder text that
        // has no right-to-left letters.
        const UCharDirection d = u_charDirection(c);
        if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_RIGHT_TO_LEFT_EMBEDDING ||
            d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_RIGHT_TO_LEFT_ISOLATE)
            return true;
    }
    return false;
}

std::u16string reversed(std::u16string_view text)
{
    std::u16string out(text.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // Mirroring turns "(ab" into "ba)", and combining marks stay after their base character.
    const std::int32_t n = ubidi_writeReverse(
        icu(text), static_cast<std::int32_t>(text.size()), reinterpret_cast<UChar*>(out.data()),
        static_cast<std::int32_t>(out.size()), UBIDI_DO_MIRRORING | UBIDI_KEEP_BASE_COMBINING, &status);
    if (U_FAILURE(status))
        return std::u16string(text.rbegin(), text.rend());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

namespace {

template <typename Map>
std::u16string mapCase(std::u16string_view text, Map map)
{
    // A mapping can lengthen text: "ß" becomes "SS". The empty locale name is ICU's root locale,
    // so the result does not depend on the user's language.
    std::u16string out(text.size() * 2 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t n = map(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()), icu(text),
                         static_cast<std::int32_t>(text.size()), "", &status);
    // On overflow n is the length needed, so the second call fits exactly. Ten U+0390 take 30
    // units in upper case, and the first buffer holds 24. The missing terminator is then a
    // warning, which U_FAILURE does not count.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(n), u'\0');
        status = U_ZERO_ERROR;
        n = map(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()), icu(text),
                static_cast<std::int32_t>(text.size()), "", &status);
    }
    if (U_FAILURE(status))
        return std::u16string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

std::u16string toUpper(std::u16string_view text)
{
    return mapCase(text, u_strToUpper);
}

std::u16string toLower(std::u16string_view text)
{
    return mapCase(text, u_strToLower);
}

bool isIdeographic(char32_t c)
{
    // Goes by line-break class, so characters that wrap like ideographs, such as the hiragana
    // U+3042, count too.
    const auto lb = static_cast<ULineBreak>(u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK));
    return lb == U_LB_IDEOGRAPHIC;
}

} // namespace kodb::text::script
