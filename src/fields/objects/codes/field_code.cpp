/*
 * Reads and writes the text form of field codes: it finds the fields marked by %< and >% in a
 * text, splits a code into evaluator, options and rest, and puts one together again. The field
 * searches rest on one scan by depth that yields the outermost closed field, with its first and
 * last character both inclusive. Parsing takes options out of the code one by one, and references
 * to objects and child fields are recognised through that same parser. The conversions go on
 * behind what they have put in, so nothing is converted twice. No state is kept between calls.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/text_split.h>

#include "fields/objects/field_imp.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char16_t kOpen[] = u"%<";
constexpr char16_t kClose[] = u">%";

using Text = std::u16string;

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// Text of blanks alone gives an empty string: the first loop runs to the end, and the second stops
// at once because `last` may not pass `first`.
Text trimmed(const Text& text)
{
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

Text upper(Text text)
{
    for (char16_t& c : text)
        c = koutToUpper(c);
    return text;
}

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The digits and the minus sign are plain ASCII, so each char widens to the same UTF-16 character.
std::u16string decimal(std::int64_t n)
{
    const std::string digits = std::to_string(n);
    return Text(digits.begin(), digits.end());
}

/// The field at or after `start` by depth alone.
bool findAnyField(std::u16string_view text, std::size_t start, std::size_t& begin, std::size_t& end)
{
    std::size_t from = start;
    while (true) {
        const std::size_t open = text.find(kOpen, from);
        if (open == Text::npos)
            return false;
        // Both marks are stepped over whole, so in ">%<" the percent sign belongs to the closing
        // mark and opens nothing.
        int depth = 0;
        for (std::size_t i = open; i + 1 < text.size();) {
            if (text[i] == u'%' && text[i + 1] == u'<') {
                ++depth;
                i += 2;
            } else if (text[i] == u'>' && text[i + 1] == u'%') {
                if (depth > 0)
                    --depth;
                i += 2;
                if (depth == 0) {
                    begin = open;
                    // `i` is already past the closing mark, so the last character of the field is
                    // one before it: in "a%<b>%c" the field is 1 to 5.
                    end = i - 1;
                    return true;
                }
            } else {
                ++i;
            }
        }
        from = open + 2; // never closed: look again after it
    }
}

/// The argument of an option that ends at `optionEnd`: its start and end (exclusive) in the text, and its value
/// with one pair of quotes removed. False when the option has none.
bool findArgument(const Text& text, std::size_t optionEnd, std::size_t& argumentEnd, Text& value)
{
    // A blank must part the option from its argument, and a backslash there starts the next option
    // instead. For `\f "%lu2" x` with `optionEnd` 2, the value is %lu2 and `argumentEnd` is 9,
    // just past the closing quote.
    std::size_t p = optionEnd;
    if (p >= text.size() || !isBlank(text[p]))
        return false;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    if (p >= text.size() || text[p] == u'\\')
        return false;
    std::size_t end = p;
    if (text[p] == u'"') {
        end = p + 1;
        // A quote after a backslash doesn't end the argument, and the backslash stays in the
        // value. An argument never closed runs to the end of the text.
        while (end < text.size() && !(text[end] == u'"' && text[end - 1] != u'\\'))
            ++end;
        if (end < text.size())
            ++end; // the closing quote
    } else {
        while (end < text.size() && text[end] != u'\\' && !isBlank(text[end]))
            ++end;
    }
    // Trimmed before the quotes go, so blanks inside the quotes are kept.
    value = trimmed(text.substr(p, end - p));
    if (!value.empty() && value.front() == u'"')
        value.erase(0, 1);
    if (!value.empty() && value.back() == u'"')
        value.pop_back();
    argumentEnd = end;
    return true;
}

// Splits name#subLocation#description#flags, the order in which kodbMakeFieldCode writes them. At
// most three hashes split, so the fourth part takes all that is left. Trailing parts may be
// absent; the link is cleared first, so they come out empty or 0.
void parseHyperlink(const Text& value, KoHyperlink& link)
{
    std::vector<Text> parts;
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t hash = value.find(u'#', from);
        if (hash == Text::npos)
            break;
        parts.push_back(value.substr(from, hash - from));
        from = hash + 1;
    }
    parts.push_back(value.substr(from));
    link.clear();
    link.name = parts[0].c_str();
    if (parts.size() > 1)
        link.subLocation = parts[1].c_str();
    if (parts.size() > 2)
        link.description = parts[2].c_str();
    std::int64_t flags = 0;
    if (parts.size() > 3 && kodbFieldCodeInteger(parts[3].c_str(), flags))
        link.flags = static_cast<std::int32_t>(flags);
}

/// Applies a known option with its value; false for a word that is no known option.
bool applyOption(const Text& word, const Text& value, KoFdParsedFieldCode& parsed)
{
    // Option words are compared without regard to case, so `\_ObjId` and `\_OBJID` are the same.
    const Text key = upper(word);
    if (key == u"F") {
        parsed.format = value.c_str();
        return true;
    }
    if (key == u"HREF") {
        parseHyperlink(value, parsed.hyperlink);
        return true;
    }
    static constexpr struct
    {
        const char16_t* name;
        std::int32_t kind;
    } kReferences[] = {{u"_FLDID", KoFdImp::kFieldId},
                       {u"_FLDPTR", KoFdImp::kFieldPointer},
                       {u"_FLDIDX", KoFdImp::kFieldIndex},
                       {u"_OBJID", KoFdImp::kObjectId},
                       {u"_OBJIDX", KoFdImp::kObjectIndex}};
    for (const auto& r : kReferences) {
        if (key != r.name)
            continue;
        std::int64_t n = 0;
        (void)kodbFieldCodeInteger(value.c_str(), n);
        parsed.isReference = true;
        parsed.referenceValue = n;
        // Ids and pointers must not be 0, indexes must not be negative, and an object id may be
        // any number: `\_FldIdx 0` is a reference, `\_FldId 0` is not. A number that fails leaves
        // `isReference` true with the kind kNoReference, so readers must look at both.
        const bool meets = r.kind == KoFdImp::kFieldId || r.kind == KoFdImp::kFieldPointer ? n != 0
                           : r.kind == KoFdImp::kObjectId                                  ? true
                                                                                           : n >= 0;
        parsed.referenceKind = meets ? r.kind : KoFdImp::kNoReference;
        return true;
    }
    return false;
}

bool isKnownOption(const Text& word)
{
    // Asks applyOption itself, so the known words are listed in one place; what it sets goes into
    // a scratch result.
    KoFdParsedFieldCode scratch;
    return applyOption(word, Text(), scratch);
}

// Gives eOk for any code with a reference option that has an argument, even when its number was
// refused and the kind is kNoReference. Otherwise kind and value are both 0.
Tarn::ErrorStatus parseReference(const Text& code, std::int32_t& kind, std::int64_t& value)
{
    KoFdParsedFieldCode parsed;
    if (kodbParseFieldCode(code.c_str(), parsed) && parsed.isReference) {
        kind = parsed.referenceKind;
        value = parsed.referenceValue;
        return Tarn::eOk;
    }
    kind = 0;
    value = 0;
    return Tarn::eInvalidInput;
}

/// Backslashes of a code read as stored text: doubled ones made single.
Text singleBackslashes(const Text& code)
{
    // Works pair by pair: a single backslash stays, two become one, three become two.
    Text out;
    for (std::size_t i = 0; i < code.size(); ++i) {
        out.push_back(code[i]);
        if (code[i] == u'\\' && i + 1 < code.size() && code[i + 1] == u'\\')
            ++i;
    }
    return out;
}

// A character is escaped by an odd run of backslashes before it: the bracket in `\(` is, the one
// in `\\(` is not, since there the first backslash escapes the second.
bool isEscapedAt(const Text& text, std::size_t position)
{
    std::size_t count = 0;
    while (position > count && text[position - count - 1] == u'\\')
        ++count;
    return count % 2 == 1;
}

/// The bracket that matches the one at `at`, or npos.
std::size_t matchingBracket(const Text& text, std::size_t at, bool quotes)
{
    static constexpr std::u16string_view kOpens = u"([{";
    static constexpr std::u16string_view kCloses = u")]}";
    const char16_t c = text[at];
    std::size_t pair = kOpens.find(c);
    const bool forward = pair != std::u16string_view::npos;
    // An opening bracket is matched forward and a closing one backward. For a backward search the
    // two roles are swapped, so that the walk below counts depth the same way in both directions.
    if (!forward)
        pair = kCloses.find(c);
    if (pair == std::u16string_view::npos)
        return Text::npos;
    const char16_t opening = forward ? kOpens[pair] : kCloses[pair];
    const char16_t closing = forward ? kCloses[pair] : kOpens[pair];
    // Quotes are judged from the start of the text, so a backward search knows them as well.
    std::vector<bool> quoted(text.size(), false);
    if (quotes) {
        // Only the kind of quote that opened a stretch closes it, so the apostrophe in "it's" ends
        // nothing.
        char16_t inside = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t q = text[i];
            if ((q == u'"' || q == u'\'') && !isEscapedAt(text, i)) {
                if (inside == 0)
                    inside = q;
                else if (inside == q)
                    inside = 0;
                continue;
            }
            quoted[i] = inside != 0;
        }
    }
    // Only brackets of the same kind are counted: in "(a]b)" the square one is passed over.
    int depth = 0;
    for (std::size_t i = at;; forward ? ++i : --i) {
        if (i >= text.size())
            return Text::npos;
        if (!quoted[i] && !isEscapedAt(text, i)) {
            if (text[i] == opening)
                ++depth;
            else if (text[i] == closing && --depth == 0)
                return i;
        }
        // Ends the backward walk at the first character, before the unsigned `i` would be stepped
        // below zero.
        if (!forward && i == 0)
            return Text::npos;
    }
}

// Where each round bracket that counts is closed, found in one walk: brackets inside quotes or after an odd run of
// backslashes do not count. The closing bracket's position stands at each opening one, npos elsewhere; nothing
// when an opening bracket is never closed.
std::optional<std::vector<std::size_t>> roundBracketMatches(const Text& text)
{
    std::vector<std::size_t> match(text.size(), Text::npos);
    // Positions of brackets still open, the innermost last, so a closing bracket always belongs to
    // the last entry: "f(a(b))" gives 5 at position 3 and 6 at position 1.
    std::vector<std::size_t> open;
    char16_t inside = 0;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Taken from the run that ended before this character, so it must be read before the count
        // is changed.
        const bool escaped = backslashes % 2 == 1;
        backslashes = c == u'\\' ? backslashes + 1 : 0;
        if ((c == u'"' || c == u'\'') && !escaped) {
            if (inside == 0)
                inside = c;
            else if (inside == c)
                inside = 0;
            continue;
        }
        if (inside != 0 || escaped)
            continue;
        if (c == u'(') {
            // A closing bracket with nothing open is passed over; only an opening one left over
            // makes the whole result void.
            open.push_back(i);
        } else if (c == u')' && !open.empty()) {
            match[open.back()] = i;
            open.pop_back();
        }
    }
    if (!open.empty())
        return std::nullopt;
    return match;
}

} // namespace

void KoHyperlink::clear()
{
    name.setEmpty();
    subLocation.setEmpty();
    description.setEmpty();
    flags = 0;
}

// The position must not lie beyond the terminating zero. The second character is read only when
// the first is a percent sign, so a text that ends there is not overrun.
bool kodbIsFieldStart(const char16_t* text, std::int32_t position)
{
    return text && position >= 0 && text[position] == u'%' && text[position + 1] == u'<';
}

bool kodbIsFieldEnd(const char16_t* text, std::int32_t position)
{
    return text && position >= 0 && text[position] == u'>' && text[position + 1] == u'%';
}

// True for a backslash, U or M in either case, a plus sign and then 4 or 5 hex digits, as in
// `\U+00B0`. What follows the digits doesn't matter. The terminating zero is no hex digit, so a
// short code ends the loop.
bool kodbIsCharacterCode(const char16_t* text)
{
    // Each character is looked at only when the one before it was there: a text may end right after the backslash.
    if (!text || text[0] != u'\\')
        return false;
    int digits = 0;
    if (text[1] == u'U' || text[1] == u'u')
        digits = 4;
    else if (text[1] == u'M' || text[1] == u'm')
        digits = 5;
    else
        return false;
    if (text[2] != u'+')
        return false;
    for (int i = 0; i < digits; ++i)
        if (!isHex(text[3 + i]))
            return false;
    return true;
}

// Reads a sign and digits from the very first character and ignores what follows them: "12abc"
// gives 12. Empty text counts as 0 and is a success; null, a leading blank or a plus sign fails.
// `value` is 0 on every failure.
bool kodbFieldCodeInteger(const char16_t* text, std::int64_t& value)
{
    value = 0;
    if (!text)
        return false;
    if (!*text)
        return true;
    if (!((*text >= u'0' && *text <= u'9') || *text == u'-'))
        return false;
    std::string narrow;
    for (const char16_t* p = text; *p && (p == text ? true : (*p >= u'0' && *p <= u'9')); ++p)
        narrow.push_back(static_cast<char>(*p));
    std::int64_t n = 0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), n);
    // A lone minus sign has no digits to convert but is accepted as 0; a number too large for 64
    // bits fails.
    if (result.ec != std::errc())
        return narrow == "-";
    value = n;
    return true;
}

// Finds the next backslash option and gives the positions of its backslash and of the last letter
// of its word: for `\KoExpr (1+2)` they are 0 and 6. Both are -1 when there is none. Quotes are
// not looked at, which is why kodbParseFieldCode takes an option out together with its argument
// before it searches on.
bool kodbFindFieldOption(const char16_t* text, std::int32_t start, std::int32_t& first, std::int32_t& last)
{
    first = -1;
    last = -1;
    if (!text || start < 0)
        return false;
    Text masked = text;
    if (static_cast<std::size_t>(start) > masked.size())
        return false;
    std::size_t begin = 0;
    std::size_t end = 0;
    // Nested fields are painted over, since their options are their own. Each character is
    // replaced by one other, so positions in the masked text are valid in the original.
    for (std::size_t from = static_cast<std::size_t>(start); findAnyField(masked, from, begin, end); from = end + 1)
        for (std::size_t i = begin; i <= end; ++i)
            masked[i] = u'#';
    for (std::size_t i = static_cast<std::size_t>(start); i < masked.size(); ++i) {
        if (masked[i] != u'\\')
            continue;
        // Only a backslash at the start of the text or after a blank can begin an option, so one
        // within a word, such as in a path, is left alone.
        if (i > 0 && !isBlank(masked[i - 1]))
            continue;
        if (i + 1 >= masked.size())
            return false;
        const char16_t next = masked[i + 1];
        if (isBlank(next))
            continue;
        // A doubled backslash stands for a literal one; both are passed over.
        if (next == u'\\') {
            ++i;
            continue;
        }
        // A character code such as `\U+00B0` has the look of an option but is part of the text.
        if (kodbIsCharacterCode(masked.c_str() + i))
            continue;
        std::size_t j = i + 1;
        while (j < masked.size() && masked[j] != u'\\' && !isBlank(masked[j]))
            ++j;
        first = static_cast<std::int32_t>(i);
        last = static_cast<std::int32_t>(j - 1);
        return true;
    }
    return false;
}

// Takes a code apart: `%<\KoExpr (1+2) \f "%lu2">%` gives the evaluator KoExpr, the format %lu2
// and the rest (1+2). The markers may be absent. When an option is given twice the later one
// holds. Only a null code returns false; a code without options comes back as the rest.
bool kodbParseFieldCode(const char16_t* code, KoFdParsedFieldCode& parsed)
{
    parsed = KoFdParsedFieldCode();
    if (!code)
        return false;
    Text text = trimmed(code);
    std::size_t begin = 0;
    std::size_t end = 0;
    // The markers go only when one field spans the whole text; in "%<a>% + %<b>%" the first field
    // ends early, so both keep theirs and stay in the rest.
    if (findAnyField(text, 0, begin, end) && begin == 0 && end + 1 == text.size())
        text = text.substr(2, text.size() - 4);
    bool haveId = false;
    std::int32_t from = 0;
    std::int32_t first = -1;
    std::int32_t last = -1;
    while (kodbFindFieldOption(text.c_str(), from, first, last)) {
        const Text word = text.substr(static_cast<std::size_t>(first) + 1, static_cast<std::size_t>(last - first));
        const std::size_t optionEnd = static_cast<std::size_t>(last) + 1;
        if (!isKnownOption(word)) {
            // The first unknown option word is the evaluator's name. Later ones are not ours to
            // read and stay in the rest.
            if (haveId) {
                from = static_cast<std::int32_t>(optionEnd);
                continue;
            }
            haveId = true;
            parsed.evaluatorId = word.c_str();
            text.erase(static_cast<std::size_t>(first), optionEnd - static_cast<std::size_t>(first));
            from = first;
            continue;
        }
        std::size_t argumentEnd = 0;
        Text value;
        // A known option without an argument has no effect and stays in the rest; the search moves
        // past it so that the loop ends.
        if (!findArgument(text, optionEnd, argumentEnd, value)) {
            from = static_cast<std::int32_t>(optionEnd);
            continue;
        }
        (void)applyOption(word, value, parsed);
        // The text has become shorter, so the search goes on where the option stood, not behind
        // it.
        text.erase(static_cast<std::size_t>(first), argumentEnd - static_cast<std::size_t>(first));
        from = first;
    }
    parsed.rest = trimmed(text).c_str();
    return true;
}

// Finds the next outermost field from `start` on; `begin` and `end` are inclusive, and -1 when
// nothing is found. With mode 0 any field will do. Otherwise fields that are themselves object or
// child references are passed over as the mode's bits say, and the search goes on behind them.
bool kodbFindField(const char16_t* text, std::int32_t start, std::int32_t& begin, std::int32_t& end, std::int32_t mode)
{
    begin = -1;
    end = -1;
    if (!text || start < 0)
        return false;
    // Searched where it lies, without a copy.
    const std::u16string_view t = text;
    std::size_t b = 0;
    std::size_t e = 0;
    for (std::size_t from = static_cast<std::size_t>(start); from <= t.size() && findAnyField(t, from, b, e);
         from = e + 1) {
        if (mode != 0) {
            std::int32_t kind = 0;
            std::int64_t value = 0;
            // The text may hold the code with its backslashes doubled, and `\\_ObjId` would not be
            // read as an option, so they are made single first.
            const bool reference =
                parseReference(singleBackslashes(Text(t.substr(b, e - b + 1))), kind, value) == Tarn::eOk;
            const bool objectReference = kind == KoFdImp::kObjectId || kind == KoFdImp::kObjectIndex;
            const bool childReference =
                kind == KoFdImp::kFieldId || kind == KoFdImp::kFieldPointer || kind == KoFdImp::kFieldIndex;
            if (reference && (((mode & KoFdImp::kSkipObjectReferences) && objectReference) ||
                              ((mode & KoFdImp::kSkipChildReferences) && childReference)))
                continue;
        }
        begin = static_cast<std::int32_t>(b);
        end = static_cast<std::int32_t>(e);
        return true;
    }
    return false;
}

bool kodbHasFields(const char16_t* text, std::int32_t mode)
{
    if (!text)
        return false;
    const Text t = text;
    // An opening mark with a closing one anywhere after it is enough for mode 0: the opening mark
    // nearest before that closing one is closed by it. Other modes need the real search, since the
    // only fields there may be references that are to be skipped.
    const std::size_t open = t.find(kOpen);
    if (open == Text::npos || t.find(kClose, open) == Text::npos)
        return false;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    return mode == 0 || kodbFindField(text, 0, begin, end, mode);
}

bool kodbIsReferenceField(const char16_t* text, std::int32_t* kind, std::int64_t* value)
{
    if (!text)
        return false;
    std::int32_t k = 0;
    std::int64_t v = 0;
    // The kind is tested as well because parseReference accepts a refused number. `kind` and
    // `value` are written on a false answer too: `\_FldIdx -1` gives false with the value -1.
    const bool ok = parseReference(text, k, v) == Tarn::eOk && k != KoFdImp::kNoReference;
    if (kind)
        *kind = k;
    if (value)
        *value = v;
    return ok;
}

Tarn::ErrorStatus kodbGetObjectIdFromFieldReference(const char16_t* text, KoDbObjectId& id)
{
    id = KoDbObjectId();
    if (!text)
        return Tarn::eInvalidInput;
    std::int32_t kind = 0;
    std::int64_t value = 0;
    if (parseReference(text, kind, value) != Tarn::eOk)
        return Tarn::eInvalidInput;
    // A reference to 0 is a success with a null id, so a caller that needs an object must test the
    // id as well as the status.
    if (value == 0)
        return Tarn::eOk;
    // A number from a code is no address to follow: only the id of a live object is taken.
    id = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(value));
    return id.isNull() ? Tarn::eInvalidInput : Tarn::eOk;
}

// Puts a code together in the order evaluator, body, format, link: the body "(1+2)" with KoExpr
// and %lu2 gives `%<\KoExpr (1+2) \f "%lu2">%`. An empty body is allowed, a null one is not. On
// success `code` is a new buffer that the caller releases with koutDelBuffer.
Tarn::ErrorStatus kodbMakeFieldCode(const char16_t* body, char16_t*& code, const char16_t* evaluatorId,
                                    const char16_t* format, const KoHyperlink* hyperlink)
{
    code = nullptr;
    if (!body)
        return Tarn::eInvalidInput;
    // Every part starts with a blank, because kodbFindFieldOption takes a backslash for an option
    // only after a blank or at the start; the one too many at the front is trimmed in the end.
    Text evaluatorPart;
    if (evaluatorId && *evaluatorId)
        evaluatorPart = Text(u" \\") + evaluatorId;
    Text formatPart;
    if (format && *format)
        formatPart = Text(u" \\f \"") + format + u"\"";
    Text linkPart;
    // A link needs a name or a place within it; a description alone is not written.
    if (hyperlink && (!hyperlink->name.isEmpty() || !hyperlink->subLocation.isEmpty()))
        linkPart = Text(u" \\href \"") + hyperlink->name.kwszPtr() + u"#" + hyperlink->subLocation.kwszPtr() + u"#" +
                   hyperlink->description.kwszPtr() + u"#" + decimal(hyperlink->flags) + u"\"";
    Text bodyPart;
    if (*body) {
        // The conversion's status is dropped on purpose: a body with an unclosed bracket is left
        // unchanged and goes into the code as it is.
        KoString converted(body);
        (void)kodbConvertFieldReferences(converted, KoFdImp::kFunctionsToReferences);
        bodyPart = Text(u" ") + converted.kwszPtr();
    }
    const Text whole = Text(kOpen) + trimmed(evaluatorPart + bodyPart + formatPart + linkPart) + kClose;
    return koutNewString(whole.c_str(), code);
}

// Goes either way between a reference and a bare number: kObjectIdsToNumbers makes
// `OBJECT(%<\_ObjId 42>%)` into `OBJECT(42)`, and kFunctionsToReferences does the reverse without
// asking whether the object is alive. Another option is eInvalidInput and leaves the text alone.
Tarn::ErrorStatus kodbConvertFieldReferences(KoString& text, std::int32_t option)
{
    Text t = text.kwszPtr();
    if (option == KoFdImp::kObjectIdsToNumbers) {
        std::size_t from = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        while (findAnyField(t, from, begin, end)) {
            std::int32_t kind = 0;
            std::int64_t value = 0;
            const Text field = t.substr(begin, end - begin + 1);
            if (parseReference(field, kind, value) == Tarn::eOk && kind == KoFdImp::kObjectId) {
                const Text number = decimal(value);
                t.replace(begin, end - begin + 1, number);
                // The number has another length than the field it replaces, so the next search
                // starts from its own end.
                from = begin + number.size();
            } else {
                from = end + 1;
            }
        }
        text = t.c_str();
        return Tarn::eOk;
    }
    if (option != KoFdImp::kFunctionsToReferences)
        return Tarn::eInvalidInput;
    return kodb::fields::convertFunctionsToReferences(text, false);
}

Tarn::ErrorStatus kodb::fields::convertFunctionsToReferences(KoString& text, bool liveObjectsOnly)
{
    Text t = text.kwszPtr();
    // Every bracket's match and every next comma are found in one walk each, and the result is put together piece by
    // piece, so that the work grows with the length of the text however deep its functions nest.
    const std::optional<std::vector<std::size_t>> matches = roundBracketMatches(t);
    // An opening bracket without its partner makes the call fail with the text unchanged.
    if (!matches)
        return Tarn::eInvalidInput;
    // Holds for each position the next comma at or after it. The one extra entry lets `open + 1`
    // be looked up even when the bracket is the last character.
    std::vector<std::size_t> nextComma(t.size() + 1, Text::npos);
    for (std::size_t i = t.size(); i-- > 0;)
        nextComma[i] = t[i] == u',' ? i : nextComma[i + 1];
    Text converted;
    converted.reserve(t.size());
    std::size_t copied = 0;
    for (std::size_t open = 0; open < t.size(); ++open) {
        const std::size_t close = (*matches)[open];
        if (close == Text::npos)
            continue;
        // Blanks may stand between the function's name and its bracket, as in `Object (42)`.
        std::size_t wordEnd = open;
        while (wordEnd > 0 && isBlank(t[wordEnd - 1]))
            --wordEnd;
        std::size_t wordStart = wordEnd;
        while (wordStart > 0 && (koutIsAlNum(t[wordStart - 1]) || t[wordStart - 1] == u'_'))
            --wordStart;
        // TABLE has 5 letters and OBJECT 6; any other length is dropped before a copy is made. The
        // word is taken whole, so MYTABLE, with 7, is not mistaken for TABLE.
        if (wordEnd - wordStart != 5 && wordEnd - wordStart != 6)
            continue;
        const Text word = upper(t.substr(wordStart, wordEnd - wordStart));
        if (word != u"TABLE" && word != u"OBJECT")
            continue;
        // The first argument ends at the comma or at the function's own bracket, whichever comes
        // first; a comma behind the bracket belongs to something else.
        const std::size_t comma = nextComma[open + 1];
        const std::size_t argumentEnd = comma != Text::npos && comma < close ? comma : close;
        // The argument is read as a number from its first character that is not blank; only its sign and digits
        // are looked at, so that no argument is copied whole.
        std::size_t first = open + 1;
        while (first < argumentEnd && isBlank(t[first]))
            ++first;
        std::size_t last = first < argumentEnd && t[first] == u'-' ? first + 1 : first;
        while (last < argumentEnd && t[last] >= u'0' && t[last] <= u'9')
            ++last;
        std::int64_t value = 0;
        // An argument that is already a reference starts with a percent sign and is passed over
        // here, so converting a text again changes nothing. A number too large for 64 bits is left
        // as it is.
        if (first == argumentEnd || !((t[first] >= u'0' && t[first] <= u'9') || t[first] == u'-') ||
            !kodbFieldCodeInteger(t.substr(first, last - first).c_str(), value))
            continue;
        // The number becomes a reference as it stands, and an id it names is checked where the reference is
        // followed; a field in a drawing keeps only references to live objects, since a freed stub's address can
        // come back as another object's.
        if (liveObjectsOnly && KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(value)).isNull())
            continue;
        // In `Object(42, 1)` the bracket is at 6 and the argument ends at 9: "Object(" is copied,
        // the reference is added, and ", 1)" follows later from `copied` on. Blanks about the
        // number are dropped with it.
        converted.append(t, copied, open + 1 - copied);
        converted += Text(kOpen) + u"\\_ObjId " + decimal(value) + kClose;
        copied = argumentEnd;
        // The loop's own step then lands on the comma or bracket that ended the argument.
        open = argumentEnd - 1;
    }
    converted.append(t, copied, Text::npos);
    t = std::move(converted);
    text = t.c_str();
    return Tarn::eOk;
}

// Doubles or halves the backslashes within fields and leaves the text between them alone; fields
// that the mode passes over stay unchanged too. Halving undoes doubling, but doubling after
// halving need not give the old text back, since a single backslash would come out as two.
Tarn::ErrorStatus kodbConvertBackslashesInFields(KoString& text, bool doubleThem, std::int32_t mode)
{
    Text t = text.kwszPtr();
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t from = 0; kodbFindField(t.c_str(), from, begin, end, mode);) {
        const Text inside = t.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin + 1));
        Text changed;
        if (doubleThem) {
            for (char16_t c : inside) {
                changed.push_back(c);
                if (c == u'\\')
                    changed.push_back(c);
            }
        } else {
            changed = singleBackslashes(inside);
        }
        t.replace(static_cast<std::size_t>(begin), inside.size(), changed);
        // Counted with the new length, as the field may have grown or shrunk; otherwise the search
        // could start inside it again or miss the next one.
        from = begin + static_cast<std::int32_t>(changed.size());
    }
    text = t.c_str();
    return Tarn::eOk;
}

// Splits a call into its name and arguments: `Sum(A1, B2)` gives the name Sum and the argument
// text "A1, B2". Each output may be null, and those given are emptied first. Only null or empty
// text returns false; text without a bracket is all name, and empty brackets give no arguments.
bool kodbParseFunction(const char16_t* text, KoString* name, KoString* argumentText, KoArray<KoString>* arguments,
                       bool quotes)
{
    if (name)
        name->setEmpty();
    if (argumentText)
        argumentText->setEmpty();
    if (arguments)
        arguments->setLogicalLength(0);
    if (!text || !*text)
        return false;
    const Text t = text;
    std::size_t open = t.find(u'(');
    // A bracket after an odd run of backslashes is part of the name.
    while (open != Text::npos && isEscapedAt(t, open))
        open = t.find(u'(', open + 1);
    if (name)
        *name = trimmed(open == Text::npos ? t : t.substr(0, open)).c_str();
    if (open == Text::npos)
        return true;
    const std::size_t close = matchingBracket(t, open, quotes);
    // Without a closing bracket everything after the opening one counts as arguments; text behind
    // a closing one is ignored.
    const Text inner = trimmed(close == Text::npos ? t.substr(open + 1) : t.substr(open + 1, close - open - 1));
    if (inner.empty())
        return true;
    if (argumentText)
        *argumentText = inner.c_str();
    if (arguments) {
        std::vector<Text> pieces;
        (void)kodbSplitText(inner.c_str(), u",", pieces,
                            kodb::split::kTrim | kodb::split::kEscapes | (quotes ? kodb::split::kQuotes : 0u));
        for (Text& piece : pieces) {
            // Takes off at most one quote at each end; the emptiness is tested again because a
            // piece may have been a single quote.
            if (!piece.empty() && piece.front() == u'"')
                piece.erase(0, 1);
            if (!piece.empty() && piece.back() == u'"')
                piece.pop_back();
            arguments->append(piece.c_str());
        }
    }
    return true;
}
